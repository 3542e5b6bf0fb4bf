// The information-server client against the local server program: login
// replies, refusals and redirects, the cached-address fallback, relay and
// proxies (dante, tinyproxy and a scripted proxy), the send buffer and the
// receive loop of the asynchronous phase.
#include "net_peers.h"
#include "test_support.h"

#include "foundation/ewnd.h"
#include "foundation/startup_env.h"
#include "marketdata/market_info.h"
#include "network/net_messages.h"
#include "network/normal_clnt.h"
#include "network/server_settings.h"
#include "network/socket_window.h"
#include "platform/windows/app.h"
#include "platform/files/profile.h"
#include "platform/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

using testing_support::Readable;
using testing_support::TempTree;

namespace {

// One recorded message. Recorder keeps them in arrival order, so a test can check the sequence by
// index as well as the number.
struct Message {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// A hidden window that keeps every WM_USER message it receives.
class Recorder : public EWnd {
public:
    // The window is created with the object, so the fixture's SetUp can hand out mainWindow.window
    // at once.
    Recorder() { Create(0, 0, 0, 0, 0, 0, nullptr); }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // Messages below WM_USER are passed on without being kept; otherwise ordinary system
        // messages would upset the tests that check messages.size() or an index.
        if (msg >= WM_USER) messages.push_back({msg, wParam, lParam});
        return EWnd::WindowProc(msg, wParam, lParam);
    }
    // Matches the message number and wParam; lParam is ignored.
    int Count(UINT msg, WPARAM wParam) const
    {
        int n = 0;
        for (const Message& m : messages) n += m.msg == msg && m.wParam == wParam;
        return n;
    }
    std::vector<Message> messages;
};

// Runs the message loop for a while so that posted messages reach the recorders. Counting without
// it could miss a message, and a check that no second message came would prove little.
void Settle(int ms = 100) { wintest::RunFor(ms); }

// Copies the value's bytes as they lie in memory, with the length given explicitly so that zero
// bytes survive. On a little-endian machine U32(1) is 01 00 00 00.
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string U16(uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }

// A login reply body: not redirected, the fixed fields, the section flags and
// the sections as given (each already a count and its items).
std::string LoginReply(uint32_t session, uint8_t flags, const std::string& sections)
{
    // A first byte of 0 means the login was taken here, where Redirect() puts 1. The fixed part is
    // 1+4+4+4+2+4+1+11 = 31 bytes, and the sections start right after it.
    std::string b(1, '\0');
    b += U32(0);                // address, unused
    b += U32(0x11223344);       // LoginInfo 0
    b += U32(session);          // session id
    // Goes out as 0xFFFB and has to come back as the signed value -5.
    b += U16(uint16_t(-5));     // LoginInfo 1004
    b += U32(20271231);         // account end date
    // One bit for each section that follows: 0x1F announces all five used in these tests, 0x03 the
    // first two. A flag without its section makes the body too short.
    b += std::string(1, char(flags));
    b += std::string(11, '\0');
    return b + sections;
}

std::string Redirect(const char* a)
{
    // Five bytes in all: the flag and the address. There is no port, so the client has to reuse
    // the one it already has.
    std::string b(1, '\1');
    uint32_t ip = WsInetAddr(a);
    return b + U32(ip);
}

// Script for the local server: when a frame of this type arrives, it carries out the lines up to
// "end". Besides Frame() lines these may be other commands, such as "close" or "raw".
std::string On(int type, const std::string& frames) { return "on " + std::to_string(type) + "\n" + frames + "end\n"; }
std::string Frame(int type, const std::string& body)
{
    // The body is written in hex because the script is line-based text, where zero bytes or line
    // breaks would do harm. An empty body becomes "-" so that the line keeps its three fields.
    return "frame " + std::to_string(type) + " " + (body.empty() ? "-" : netpeers::Hex(body)) + "\n";
}

// Sets up the global state the client works on and gives each test a temporary tree and two
// recording windows: mainWindow for connection messages and progress for the login steps. A test
// starts its server first, then calls UseServer() with that server's port, and creates the client
// last.
class InfoClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitApplication(nullptr, nullptr);
        CreateSocketWindow();
        SetUserFolder(tree.Path("user").c_str());
        ProgramVersion = 50000022;
        NetNotifyWindow = mainWindow.window;
        // Two known markets, so index 0 stands for key 7000 and index 1 for 7001. The login
        // replies name markets by key, while HasMarketRight() takes the index.
        MarketCount = 2;
        MarketInfoTable[0].key = 7000;
        MarketInfoTable[1].key = 7001;
        // The rights and the session id are globals and would otherwise carry over from an earlier
        // test.
        ClearLoginRights();
        LoginSessionId = 0;
        WritePrivateProfileStringA("Server", "UserName", "alice", UserServerIni().c_str());
        WriteUserPassword("Server", "secret");
    }
    void TearDown() override
    {
        // Cleared here because TearDown runs before the fixture's members are destroyed, so the
        // global does not keep the handle of a window that is gone.
        NetNotifyWindow = nullptr;
        SetNetCommandLine({});
        MarketCount = 0;
    }
    // Has to be called again for each new LocalServer, since each one has its own port.
    void UseServer(const std::string& address, int port)
    {
        WritePrivateProfileStringA("Server", "Address", address.c_str(), ".\\Server.ini");
        WritePrivateProfileStringA("Server", "Port", std::to_string(port).c_str(), ".\\Server.ini");
    }
    // Mode 1 is SOCKS5, 2 is SOCKS4 and 3 is HTTP CONNECT, as the case tables below use them.
    // certUser decides whether the client offers the user name and password; they are written to
    // the settings either way.
    void UseProxy(int mode, int port, int certUser, const std::string& user = "", const std::string& password = "",
                  const std::string& address = "127.0.0.1")
    {
        const std::string f = UserServerIni();
        WritePrivateProfileStringA("ProxyServer", "UseProxy", std::to_string(mode).c_str(), f.c_str());
        WritePrivateProfileStringA("ProxyServer", "Address", address.c_str(), f.c_str());
        WritePrivateProfileStringA("ProxyServer", "Port", std::to_string(port).c_str(), f.c_str());
        WritePrivateProfileStringA("ProxyServer", "CertUser", std::to_string(certUser).c_str(), f.c_str());
        WritePrivateProfileStringA("ProxyServer", "UserName", user.c_str(), f.c_str());
        WriteUserPassword("ProxyServer", password);
    }

    TempTree tree;
    Recorder mainWindow;
    Recorder progress;
};

// Accepts one login (frame type 3) with session 77 and no sections, for tests that need a
// connection but don't care about the reply.
const std::string kPlainLogin = On(3, Frame(3, LoginReply(77, 0, "")));

TEST_F(InfoClient, DirectLoginFillsTheRecordTheRightsAndTheFiles)
{
    // The value of "fix" appears at the very start of the login request, as the "AB" before
    // "alice" in the expected body further down.
    testing_support::WriteBytes(tree.Path("cfg/usersetting.ini"), "[UserInfo]\r\nfix=AB\r\n");
    std::string sections;
    sections += U32(2) + U16(7000) + U32(0x80000001) + U16(7001) + U32(0x40000000);  // market rights
    sections += U32(2) + "\x80\x01";                                                  // function rights
    sections += U32(1) + U32(7);                                                      // u32 list
    sections += U32(1) + U16(9);                                                      // u16 list
    sections += U32(3) + std::string("\x04\x00\x08", 3);                              // service flags
    netpeers::LocalServer server(On(3, Frame(3, LoginReply(0xCAFEBABE, 0x1F, sections))), tree.Root());
    ASSERT_NE(server.Port(), 0);
    UseServer("127.0.0.1", server.Port());

    TNormalClnt client;
    ASSERT_EQ(client.ConnectAndLogin(progress.window), 0) << Readable(client.errorText);
    EXPECT_EQ(+LoginInfo.value0, 0x11223344u);
    EXPECT_EQ(+LoginInfo.sessionId, 0xCAFEBABEu);
    EXPECT_EQ(+LoginInfo.value1004, -5);
    EXPECT_EQ(+LoginInfo.accountEndDate, 20271231u);
    EXPECT_EQ(+LoginInfo.list32[0], 7u);
    EXPECT_EQ(+LoginInfo.list16[0], 9u);
    EXPECT_EQ(LoginSessionId, 0xCAFEBABEu);
    EXPECT_EQ(AccountEndDate, 20271231u);
    // Type 0 is the mask's highest bit, type 31 its lowest.
    EXPECT_TRUE(HasMarketRight(0, 0));
    EXPECT_TRUE(HasMarketRight(0, 31));
    EXPECT_FALSE(HasMarketRight(0, 1));
    EXPECT_TRUE(HasMarketRight(1, 1));
    // The mask has 32 bits, types 0 to 31, so type 32 must be refused rather than wrap round to
    // another bit.
    EXPECT_FALSE(HasMarketRight(1, 32));
    // Functions count from 1, highest bit first: 0x80 in the first byte is function 1, and 0x01 in
    // the second byte is function 8 + 8 = 16.
    EXPECT_TRUE(HasFunctionRight(1));
    EXPECT_TRUE(HasFunctionRight(16));
    EXPECT_FALSE(HasFunctionRight(2));
    EXPECT_FALSE(HasFunctionRight(129));
    EXPECT_TRUE(HasServiceRight(kRightStopOrders));
    EXPECT_TRUE(HasServiceRight(kRightPremiumIndicators));
    EXPECT_FALSE(HasServiceRight(kRightConditionOrders));

    // The login request, byte for byte, as the server's log keeps it: the
    // password's letters masked.
    std::string body = std::string("ABalice") + std::string(9, '\0') + "******" + std::string(6, '\0') + U16(1) +
                       U32(50000022) + std::string("VemoClient", 11) + std::string(1, '\0');
    // The body length of 46 is 16 (prefix and name, zero-padded) + 12 (password) + 2 + 4 + 12
    // (client name with its zeros). A change to a field's width has to change this number too.
    NetFrameHeader h = MakeFrameHead(3, 46, 0);
    auto logins = server.Received(3);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0], netpeers::Hex(&h, sizeof h) + netpeers::Hex(body));

    // The install-wide answer file holds everything but the session id.
    std::string file = testing_support::ReadBytes(tree.Path("cfg/dsinfo.dat"));
    // Checked first because the memcmp below reads sizeof(LOGININFO) bytes from the file's
    // contents.
    ASSERT_EQ(file.size(), sizeof(LOGININFO));
    LOGININFO expected = LoginInfo;
    expected.sessionId = 0;
    EXPECT_EQ(std::memcmp(file.data(), &expected, sizeof expected), 0);
    // Not redirected: the address of the server the login went to.
    EXPECT_EQ(ReadServerStateText("Server", "dsActual", ""), "127.0.0.1");
    EXPECT_EQ(ReadServerStateText("Server", "dsAddr", ""), "127.0.0.1");
    // Nothing is cached here because the configured address is already numeric; the redirect test
    // uses "localhost" and does find an entry.
    EXPECT_EQ(ReadServerStateText("Server", "DirectIP", ""), "");
    Settle();
    // wParam 0 marks the attempt with the configured address. The fallback to the cached address
    // reports 1.
    EXPECT_EQ(progress.Count(WM_LOGIN_CONNECTING, 0), 1);
    client.Close();
}

TEST_F(InfoClient, SectionsAreBoundedByTheBody)
{
    // A market-rights section of 120 items keeps 96; the next section is
    // read after all 120.
    std::string rights = U32(120);
    // Each item takes 6 bytes, 720 in all. If the reader stopped after the 96 it keeps, it would
    // take item 96 for the count of the next section.
    for (int i = 0; i < 120; ++i) rights += U16(uint16_t(7000 + i)) + U32(0xFFFFFFFF);
    {
        netpeers::LocalServer server(On(3, Frame(3, LoginReply(5, 0x03, rights + U32(1) + "\x80"))), tree.Root());
        UseServer("127.0.0.1", server.Port());
        TNormalClnt client;
        ASSERT_EQ(client.ConnectAndLogin(nullptr), 0);
        // The last kept slot: 7000 + 95 = 7095.
        EXPECT_EQ(+LoginInfo.marketRights[95].marketKey, 7095);
        EXPECT_EQ(+LoginInfo.functionRights[0], 0x80);
        EXPECT_TRUE(HasFunctionRight(1));
        client.Close();
    }
    // Bodies that claim more than they hold fail the login and take nothing.
    struct Case {
        const char* what;
        std::string body;
    };
    // The first case claims 1000 items of 6 bytes but holds one. The second leaves one byte of the
    // four-byte count, as the literal ends at its zero. The third announces two sections and holds
    // the first. The fourth ends right after the flags byte, at 20 of 31 bytes. The last has two
    // of the four address bytes.
    const Case cases[] = {
        {"count beyond the body", LoginReply(9, 0x01, U32(1000) + U16(7000) + U32(1))},
        {"count field cut", LoginReply(9, 0x10, "\x01\x00")},
        {"second section missing", LoginReply(9, 0x03, U32(1) + U16(7000) + U32(1))},
        {"fixed fields cut", LoginReply(9, 0, "").substr(0, 20)},
        {"redirect address cut", std::string("\x01\x7f\x00", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        netpeers::LocalServer server(On(3, Frame(3, c.body)), tree.Root());
        UseServer("127.0.0.1", server.Port());
        // The login above left 5 here while these replies carry 9, so a session id taken from a
        // bad body would show.
        uint32_t before = LoginSessionId;
        TNormalClnt client;
        EXPECT_EQ(client.ConnectAndLogin(nullptr), 2);
        EXPECT_EQ(Readable(client.errorText), Readable("接收登录请求回应失败。"));
        EXPECT_EQ(LoginSessionId, before);
        EXPECT_FALSE(HasFunctionRight(1));  // a new client starts without rights
        // A failed login has closed its socket by itself, before any call to Close().
        EXPECT_EQ(client.GetHandle(), INVALID_SOCKET);
    }
}

TEST_F(InfoClient, RedirectsRefusalsAndUnknownReplies)
{
    // Sends the client back to the same server, so each redirect that is followed shows up as one
    // more accepted connection and uses up the next block of the script.
    const std::string redirect = On(3, Frame(3, Redirect("127.0.0.1")));
    struct Case {
        const char* what;
        std::string script;
        int code;
        const char* text;
        int connections;
    };
    // Three redirects are followed, which makes 1 + 3 = 4 connections; the fourth ends the login
    // with code 2 and no text. In a refusal the text starts after three bytes and ends at the
    // first zero, so "junk" is dropped, and the two-byte body "ab" gives an empty text.
    const Case cases[] = {
        {"three redirects", redirect + redirect + redirect + kPlainLogin, 0, "", 4},
        {"a fourth redirect", redirect + redirect + redirect + redirect, 2, "", 4},
        {"refused", On(3, Frame(2, std::string("\0\0\0", 3) + "账户已过期" + std::string(1, '\0') + "junk")), 3,
         "账户已过期", 1},
        {"refusal without text", On(3, Frame(2, "ab")), 3, "", 1},
        {"unknown reply", On(3, Frame(9, "x")), 2, "未知错误。", 1},
        {"no reply", On(3, "close\n"), 2, "接收登录请求回应失败。", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        netpeers::LocalServer server(c.script, tree.Root());
        UseServer("localhost", server.Port());
        // The recorder belongs to the fixture, so without this the counts of earlier cases would
        // add up.
        progress.messages.clear();
        TNormalClnt client;
        EXPECT_EQ(client.ConnectAndLogin(progress.window), c.code);
        EXPECT_EQ(Readable(client.errorText), Readable(c.text));
        int accepted = 0;
        // rfind with position 0 tests whether the line starts with "accept".
        for (const std::string& line : server.Log()) accepted += line.rfind("accept", 0) == 0;
        EXPECT_EQ(accepted, c.connections);
        Settle();
        // One notice for each redirect that was followed: 4 connections give 3, a single
        // connection gives none. The fourth redirect, which is not followed, is not reported.
        EXPECT_EQ(progress.Count(WM_LOGIN_REDIRECTING, 0), c.connections - 1);
        if (c.code == 0) {
            EXPECT_EQ(ReadServerStateText("Server", "dsActual", ""), "127.0.0.1");
            // A resolving name is cached as its address.
            EXPECT_EQ(ReadServerStateText("Server", "DirectIP", ""), "127.0.0.1");
            EXPECT_EQ(ReadServerStateText("Server", "dsAddr", ""), "127.0.0.1");
        }
        client.Close();
    }
}

TEST_F(InfoClient, UnresolvedNameFallsBackToTheCachedAddress)
{
    netpeers::LocalServer server(kPlainLogin, tree.Root());
    // Names under .invalid are reserved and do not resolve, so this attempt has to fail at the
    // lookup.
    UseServer("no-such-host.invalid", server.Port());
    WritePrivateProfileStringA("Server", "DirectIP", "127.0.0.1", ".\\Server.ini");
    TNormalClnt client;
    ASSERT_EQ(client.ConnectAndLogin(progress.window), 0) << Readable(client.errorText);
    Settle();
    // One message for the configured name and one for the cached address. The size is asserted
    // first because the lines below index both.
    ASSERT_EQ(progress.messages.size(), 2u);
    EXPECT_EQ(progress.messages[0].wParam, 0u);
    EXPECT_EQ(progress.messages[1].msg, WM_LOGIN_CONNECTING);
    EXPECT_EQ(progress.messages[1].wParam, 1u);
    EXPECT_EQ(ReadServerStateText("Server", "DirectIP", ""), "127.0.0.1");
    EXPECT_EQ(ReadServerStateText("Server", "dsAddr", ""), "127.0.0.1");
    client.Close();
}

TEST_F(InfoClient, CommandLineAddressReplacesTheConfiguredOne)
{
    netpeers::LocalServer server(kPlainLogin, tree.Root());
    UseServer("no-such-host.invalid", server.Port());
    // The switch gives an address without a port, so the port still comes from Server.ini.
    SetNetCommandLine({"/d", "127.0.0.1"});
    TNormalClnt client;
    EXPECT_EQ(client.ConnectAndLogin(nullptr), 0) << Readable(client.errorText);
    client.Close();
}

TEST_F(InfoClient, RelayServer)
{
    struct Case {
        const char* answer;
        int code;
        const char* text;
    };
    // The line ends are escaped twice because a real line break would end the script line; the
    // server gets the characters \r\n and expands them. Both answers have status 200, yet the
    // second fails with code 4: the status alone is not enough for the relay.
    const Case cases[] = {
        {"HTTP/1.0 200 Connection established\\r\\n\\r\\n", 0, ""},
        {"HTTP/1.1 200 OK\\r\\n\\r\\n", 4, "认证失败，无法通过绿色通道中转。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        netpeers::LocalServer server(std::string("relay ") + c.answer + "\n" + kPlainLogin, tree.Root());
        // The configured address is not used while the relay is on.
        UseServer("192.0.2.1", 1);
        WritePrivateProfileStringA("Server", "GC", "127.0.0.1", ".\\Server.ini");
        WritePrivateProfileStringA("Server", "GCPort", std::to_string(server.Port()).c_str(), ".\\Server.ini");
        WritePrivateProfileStringA("ProxyServer", "DuvodOre", "1", UserServerIni().c_str());
        TNormalClnt client;
        EXPECT_EQ(client.ConnectAndLogin(nullptr), c.code);
        EXPECT_EQ(Readable(client.errorText), Readable(c.text));
        std::string request = "CONNECT 127.0.0.1:80 HTTP/1.0\r\nUser-Agent: Vemo/1.0\r\n\r\n";
        EXPECT_EQ(server.Log().at(1), "relay 0 " + netpeers::Hex(request));
        client.Close();
    }
    // The relay switch with an empty relay host leaves the relay off.
    netpeers::LocalServer server(kPlainLogin, tree.Root());
    UseServer("127.0.0.1", server.Port());
    // DuvodOre is still 1 from the loop above, so the empty GC alone must send the client to the
    // configured address.
    WritePrivateProfileStringA("Server", "GC", "", ".\\Server.ini");
    TNormalClnt client;
    EXPECT_EQ(client.ConnectAndLogin(nullptr), 0) << Readable(client.errorText);
    client.Close();
}

TEST_F(InfoClient, RealProxies)
{
    netpeers::Dante dante(tree.Root());
    netpeers::Tinyproxy open(tree.Root(), "", "");
    netpeers::Tinyproxy guarded(tree.Root(), "viewer", "s3cret");
    ASSERT_TRUE(dante.Running()) << "danted did not start";
    // Both the open and the password-protected proxy must be up, or the cases below would fail for
    // a reason of their own.
    ASSERT_TRUE(open.Running() && guarded.Running()) << "tinyproxy did not start";
    struct Case {
        const char* what;
        int mode, port, certUser;
        const char* user;
        const char* password;
        int code;
        const char* text;
    };
    // A missing login and a failed one are told apart: a 407 without credentials gives code 4, any
    // other refusal code 2, and a proxy that can't be reached code 3.
    const Case cases[] = {
        {"SOCKS5", 1, dante.Port(), 0, "", "", 0, ""},
        {"SOCKS4", 2, dante.Port(), 0, "", "", 0, ""},
        {"HTTP CONNECT", 3, open.Port(), 0, "", "", 0, ""},
        {"HTTP CONNECT with credentials", 3, guarded.Port(), 1, "viewer", "s3cret", 0, ""},
        {"HTTP CONNECT wanting credentials", 3, guarded.Port(), 0, "", "", 4, "代理服务器需要身份验证。"},
        // tinyproxy answers wrong credentials with 401, which is no 407.
        {"HTTP CONNECT with wrong credentials", 3, guarded.Port(), 1, "viewer", "nope", 2, "通过代理连接服务器失败。"},
        {"proxy not listening", 1, netpeers::FreePort(), 0, "", "", 3, "无法连接代理服务器。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        netpeers::LocalServer server(kPlainLogin, tree.Root());
        UseServer("127.0.0.1", server.Port());
        UseProxy(c.mode, c.port, c.certUser, c.user, c.password);
        TNormalClnt client;
        EXPECT_EQ(client.ConnectAndLogin(nullptr), c.code) << Readable(client.errorText);
        EXPECT_EQ(Readable(client.errorText), Readable(c.text));
        // Shows that the login frame passes through when the tunnel stands, and that nothing of it
        // reaches the server after a proxy failure.
        EXPECT_EQ(server.Received(3).size(), c.code == 0 ? 1u : 0u);
        client.Close();
    }
}

TEST_F(InfoClient, ScriptedProxyReplies)
{
    using Step = netpeers::ScriptedProxy::Step;
    // SOCKS sends the port high byte first: 8080 is 0x1F90 and becomes 1F 90.
    auto portBytes = [](int port) { return std::string{char(port >> 8), char(port & 255)}; };
    const std::string loopback("\x7f\x00\x00\x01", 4);
    // steps and sent are functions of the port because the server gets its port inside the loop,
    // after this table is built. With tunnel set, the proxy passes the connection on to the server
    // once its steps are done.
    struct Case {
        const char* what;
        int mode, certUser;
        std::function<std::vector<Step>(int port)> steps;
        bool tunnel;
        std::string host;
        int code;
        const char* text;
        std::function<std::string(int port)> sent;  // what the proxy must have received
    };
    // In a step the first number is how many bytes the proxy reads and the string is what it
    // sends. The table also fixes the error codes: a proxy that wants or rejects credentials gives
    // 4, a plain refusal 2, and an HTTP answer too short to hold a status 3. A 407 has its own
    // text when credentials were already sent.
    const Case cases[] = {
        {"SOCKS5 reply split in two", 1, 0,
         [&](int) {
             // The greeting is 3 bytes and the request 4 + 4 + 2 = 10. The 10-byte reply comes as
             // 2 and then 8, so the client has to go on reading until it is complete; bytes left
             // behind would be taken for the start of the login reply.
             return std::vector<Step>{{3, "", 0}, {0, std::string("\x05\x00", 2), 0}, {10, "", 0}, {0, std::string("\x05\x00", 2), 0},
                                      {0, std::string("\x00\x01\x7f\x00\x00\x01\x12\x34", 8), 80}};
         },
         true, "127.0.0.1", 0, "", [&](int port) { return std::string("\x05\x01\x00\x05\x01\x00\x01", 7) + loopback + portBytes(port); }},
        {"SOCKS5 with user name and a long bound name", 1, 1,
         [&](int) {
             // The credentials message is version and length (2), "user" (4), a length (1) and
             // "pass06" (6), 13 bytes. The bound address is a name of 255 characters, the longest
             // one length byte allows, so the reply is 5 + 255 + 2 = 262 bytes, all to be read
             // before the login starts.
             return std::vector<Step>{{3, "", 0}, {0, std::string("\x05\x02", 2), 0}, {2 + 4 + 1 + 6, "", 0},
                                      {0, std::string("\x01\x00", 2), 0}, {10, "", 0},
                                      {0, std::string("\x05\x00\x00\x03\xff", 5) + std::string(255, 'h') + std::string("\x04\x00", 2), 0}};
         },
         true, "127.0.0.1", 0, "",
         [&](int port) {
             // With certUser set the greeting offers method 2 (user name and password) and no
             // other; without it the other cases expect method 0 alone.
             return std::string("\x05\x01\x02", 3) + "\x01\x04" + "user" + "\x06" + "pass06" +
                    std::string("\x05\x01\x00\x01", 4) + loopback + portBytes(port);
         }},
        {"SOCKS5 server wants credentials we do not have", 1, 0,
         [&](int) { return std::vector<Step>{{3, "", 0}, {0, std::string("\x05\x02", 2), 0}}; }, false, "127.0.0.1", 4,
         "代理服务器需要身份验证。", [&](int) { return std::string("\x05\x01\x00", 3); }},
        {"SOCKS5 refusal", 1, 0,
         [&](int) {
             // The second byte of the reply is the result; anything but 0 is a refusal, here 5.
             return std::vector<Step>{{3, "", 0}, {0, std::string("\x05\x00", 2), 0}, {10, "", 0},
                                      {0, std::string("\x05\x05\x00\x01\0\0\0\0\0\0", 10), 0}};
         },
         false, "127.0.0.1", 2, "通过代理连接服务器失败。", nullptr},
        {"SOCKS5 host name", 1, 0,
         [&](int) {
             // The name is passed on for the proxy to resolve: 4 bytes, a length byte and 2 port
             // bytes make 7, plus the 9 letters of "localhost".
             return std::vector<Step>{{3, "", 0}, {0, std::string("\x05\x00", 2), 0}, {7 + 9, "", 0},
                                      {0, std::string("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x50", 10), 0}};
         },
         true, "localhost", 0, "",
         [&](int port) { return std::string("\x05\x01\x00\x05\x01\x00\x03\x09", 8) + "localhost" + portBytes(port); }},
        {"SOCKS4 with a host name", 2, 0, [&](int) { return std::vector<Step>{}; }, false, "localhost", 2,
         "SOCKS4 代理不支持域名。", [&](int) { return std::string(); }},
        {"HTTP answer in lower case", 3, 0,
         [&](int port) {
             // The proxy waits for exactly this many bytes, so an extra header in a request
             // without credentials would break the count.
             std::string request = "CONNECT 127.0.0.1:" + std::to_string(port) + " HTTP/1.0\r\n\r\n";
             // The empty line that ends the answer comes in a later piece, so the client has to
             // wait for it. The status line must be accepted whatever its letter case.
             return std::vector<Step>{{int(request.size()), "", 0},
                                      {0, "http/1.1 200 connection established\r\n", 0},
                                      {0, "\r\n", 50}};
         },
         true, "127.0.0.1", 0, "", nullptr},
        {"HTTP 407 with our credentials", 3, 1,
         [&](int) { return std::vector<Step>{{0, "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", 0}}; }, false,
         "127.0.0.1", 4, "代理服务器认证失败。", nullptr},
        {"HTTP answer too short", 3, 0, [&](int) { return std::vector<Step>{{0, "HTTP/1\r\n\r\n", 0}}; }, false,
         "127.0.0.1", 3, "无法连接代理服务器。", nullptr},
        {"HTTP refusal", 3, 0,
         [&](int) { return std::vector<Step>{{0, "HTTP/1.1 403 Forbidden\r\n\r\n", 0}}; }, false, "127.0.0.1", 2,
         "通过代理连接服务器失败。", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        netpeers::LocalServer server(kPlainLogin, tree.Root());
        // Created after the server, whose port goes into the steps and the tunnel. Port 0 means no
        // tunnel.
        netpeers::ScriptedProxy proxy(c.steps(server.Port()), c.tunnel ? server.Port() : 0);
        UseServer(c.host, server.Port());
        WriteServerState("Server", "DirectIP", "");  // no second attempt
        // The credentials are stored for every case, so the cases with certUser 0 also show that
        // stored ones are not sent unasked.
        UseProxy(c.mode, proxy.Port(), c.certUser, "user", "pass06");
        {
            TNormalClnt client;
            EXPECT_EQ(client.ConnectAndLogin(nullptr), c.code) << Readable(client.errorText);
            EXPECT_EQ(Readable(client.errorText), Readable(c.text));
            client.Close();
        }
        if (c.sent) {
            // Compares the beginning alone, since the login frame follows in the same stream once
            // the tunnel is open.
            const std::string expected = c.sent(server.Port());
            EXPECT_EQ(netpeers::Hex(proxy.Received().substr(0, expected.size())), netpeers::Hex(expected));
        }
        if (c.code == 0) {
            EXPECT_EQ(server.Received(3).size(), 1u);
        }
    }
}

TEST_F(InfoClient, FullSendBufferAndOverfullKeepAlive)
{
    // The server takes the login and then reads nothing more.
    netpeers::LocalServer server("rcvbuf 4096\n" + On(3, Frame(3, LoginReply(1, 0, "")) + "noread\n"), tree.Root());
    // With a small receive buffer and no reader on the other side, the system's buffers fill up
    // and the client's own buffer has to hold the rest.
    UseServer("127.0.0.1", server.Port());
    TNormalClnt client;
    ASSERT_EQ(client.ConnectAndLogin(nullptr), 0);
    ASSERT_TRUE(client.StartAsync());
    NetRequest login;
    login.kind = kReqLogin;
    // Sends until a request is refused. The upper limit keeps the loop from running forever if
    // that never happens.
    int sent = 0;
    while (client.SendRequest(login) >= 0 && sent < 2000000) ++sent;
    int pending = client.PendingLength();
    // A login frame is 10 bytes of head and 46 of body, 56 in all. It is refused when it would
    // push the buffer past 2048, so at least 1993 bytes must be pending here.
    ASSERT_GT(pending + 56, 2048);
    EXPECT_EQ(client.SendRequest(login), -1);
    // A refused request leaves nothing behind: a frame is queued whole or not at all, or the
    // stream would go out of step.
    EXPECT_EQ(client.PendingLength(), pending);
    NetRequest unknown;
    unknown.kind = 99;
    EXPECT_EQ(client.SendRequest(unknown), -1);

    // A heartbeat that no longer fits closes the connection, unlike a request, which is just
    // refused. That ends this loop and drops the pending bytes.
    while (client.SendHeartbeat()) {
    }
    EXPECT_EQ(client.GetHandle(), INVALID_SOCKET);
    EXPECT_EQ(client.PendingLength(), 0);
    EXPECT_FALSE(client.SendHeartbeat());  // closed: nothing more is posted
    Settle();
    // The loss is reported once, although one more heartbeat was tried after the close.
    EXPECT_EQ(mainWindow.Count(WM_NET_CONNECTION_LOST, 0), 1);
}

TEST_F(InfoClient, AsynchronousRepliesAndAProtocolFailure)
{
    // Heartbeats are answered with two replies in one segment, then a broken head.
    std::string script = kPlainLogin + On(1, Frame(40, "first") + Frame(41, "second") + "raw 2a010100000000000000\n");
    netpeers::LocalServer server(script, tree.Root());
    UseServer("127.0.0.1", server.Port());
    // Declared outside the block because the handler refers to it and the results are checked
    // after the client is gone.
    std::vector<std::string> replies;
    {
        TNormalClnt client;
        // The body comes with a length and is not a C string, so the text is built from exactly n
        // bytes.
        client.replyHandler = [&](const NetFrameHeader& h, const uint8_t* b, int n) {
            replies.push_back(std::to_string(h.type) + ":" + std::string(reinterpret_cast<const char*>(b), size_t(n)));
            return 0;
        };
        ASSERT_EQ(client.ConnectAndLogin(nullptr), 0);
        ASSERT_TRUE(client.StartAsync());
        ASSERT_TRUE(client.SendHeartbeat());
        // The broken head makes the client close the socket by itself; the wait has to keep the
        // message loop running, since the receiving depends on it.
        ASSERT_TRUE(wintest::RunUntil([](void* c) { return static_cast<TNormalClnt*>(c)->GetHandle() == INVALID_SOCKET; },
                                      &client, 60000));
        Settle();
        EXPECT_EQ(mainWindow.Count(WM_NET_CONNECTION_LOST, 0), 1);
    }
    Settle();
    EXPECT_EQ(mainWindow.Count(WM_NET_CONNECTION_LOST, 0), 1);  // the destructor of a closed client posts nothing
    EXPECT_EQ(replies, (std::vector<std::string>{"40:first", "41:second"}));
    // A heartbeat is a bare 10-byte head. The raw bytes in the script differ from it in the first
    // byte alone, 2a for 26, and that is enough to end the connection.
    EXPECT_EQ(server.Received(1).at(0), "26010100000000000000");
}

TEST_F(InfoClient, SendsThatGoOutWholeAskForNoWriteNotice)
{
    // Counts the write notices and passes each one on, so the client behaves as usual.
    struct Counting : TNormalClnt {
        void OnWrite(int e) override
        {
            ++writes;
            TNormalClnt::OnWrite(e);
        }
        int writes = 0;
    };
    netpeers::LocalServer server(kPlainLogin, tree.Root());
    UseServer("127.0.0.1", server.Port());
    Counting client;
    ASSERT_EQ(client.ConnectAndLogin(nullptr), 0);
    ASSERT_TRUE(client.StartAsync());
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(client.SendHeartbeat());
    // Waits until the server has logged all 20, which proves that they left the client before the
    // notices are counted.
    ASSERT_TRUE(wintest::RunUntil(
        [](void* s) { return static_cast<netpeers::LocalServer*>(s)->Received(1).size() == 20; }, &server, 60000));
    // A longer wait than usual, so that a late write notice would still be counted.
    Settle(300);
    // The one notice of the selection; none for the sends, which all fit.
    EXPECT_LE(client.writes, 1);
    EXPECT_EQ(client.PendingLength(), 0);
    client.Close();
}

TEST_F(InfoClient, DestroyingAConnectedClientPostsTheLoss)
{
    netpeers::LocalServer server(kPlainLogin, tree.Root());
    UseServer("127.0.0.1", server.Port());
    {
        // Left without Close(), so the loss message has to come from the destructor, even though
        // the asynchronous phase was never started.
        TNormalClnt client;
        ASSERT_EQ(client.ConnectAndLogin(nullptr), 0);
    }
    Settle();
    EXPECT_EQ(mainWindow.Count(WM_NET_CONNECTION_LOST, 0), 1);
}

TEST(ServiceRights, FirstEntryOfAMarketCountsAndNothingBeforeALogin)
{
    // This test has no fixture, so it fills the market table itself and clears the globals at the
    // end.
    MarketCount = 1;
    MarketInfoTable[0].key = 7000;
    {
        TNormalClnt client;  // a new client clears the rights
        EXPECT_FALSE(HasMarketRight(0, 0));
        EXPECT_FALSE(HasFunctionRight(1));
    }
    // Two entries for the same key: the first allows type 31 alone, the second everything. Type 0
    // is refused below, so the search stops at the first match and does not combine them.
    MarketRights[0] = {7000, 0x00000001};
    MarketRights[1] = {7000, 0xFFFFFFFF};
    EXPECT_FALSE(HasMarketRight(0, 0));
    EXPECT_TRUE(HasMarketRight(0, 31));
    // An index beyond MarketCount gives no right.
    EXPECT_FALSE(HasMarketRight(128, 31));
    // The lowest bit of byte 15 is function 15 * 8 + 8 = 128. Function 0 has no bit, as counting
    // starts at 1.
    FunctionRights[15] = 0x01;
    EXPECT_TRUE(HasFunctionRight(128));
    EXPECT_FALSE(HasFunctionRight(0));
    ClearLoginRights();
    MarketCount = 0;
}

}  // namespace
