// The account check: the stand-in account library loaded with dlopen from a
// temporary program folder, a loopback account server, tinyproxy for the
// relayed path, and the loopback relay driven by real sockets.
#include "../network/info_peer.h"
#include "../network/net_peers.h"

#include "login/account_check.h"
#include "network/normal_clnt.h"
#include "network/server_settings.h"
#include "platform/net/winsock.h"
#include "platform/system/clock.h"
#include "platform/system/library.h"
#include "platform/windows/msgbox.h"
#include "test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

using namespace info_peer;
namespace fs = std::filesystem;
using Step = netpeers::ScriptedProxy::Step;

namespace {

// The line the stand-in sends for alice / "pa55word" (digest: FNV-1a).
std::string StandinLine()
{
    uint64_t h = 1469598103934665603ull;
    for (char c : std::string("pa55word")) {
        // The cast keeps a byte above 127 from being sign-extended where char is signed, which
        // would flip the upper bits of the digest.
        h ^= uint8_t(c);
        h *= 1099511628211ull;
    }
    // Sixteen hex digits and the closing NUL. The zero padding keeps the width fixed, so the line
    // is always 22 + 16 + 3 = 41 bytes long, the count the scripted servers are given.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", (unsigned long long)h);
    return std::string("BIVerifyAccount|alice|") + hex + "|8\n";
}

// A loopback client of the relay: sends its parts (pausing between them),
// then closes.
int ConnectLoopback(int port)
{
    // Only the connection is made here. The caller sends on the returned descriptor and closes it;
    // after a failed connect nothing is left open and the result is -1.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// Runs AccountRelay on a thread of its own and returns from the constructor only when the relay
// has published a port or an error, so a test can read the port at once. The hook for the peer
// check has to be set before a RelayRun is made, because the relay may use it from then on.
struct RelayRun {
    std::shared_ptr<AccountRelayData> record = std::make_shared<AccountRelayData>();
    std::thread thread;
    RelayRun()
    {
        // The lambda holds its own shared_ptr, so the record stays alive for as long as the thread
        // uses it.
        thread = std::thread([r = record] { AccountRelay(r.get()); });
        while (record->port.load() == 0 && record->error.load() == 0) Sleep(2);
    }
    // join() throws on a thread already joined, and a throw from a destructor ends the process. A
    // test that joins early to read the record therefore puts a new, empty thread in its place.
    ~RelayRun() { thread.join(); }
};

bool RefuseAll(uintptr_t) { return false; }
// The hook is a plain function pointer and can't capture anything, so the count lives outside the
// test. It is set back to 0 before the relay thread starts.
int peerChecks = 0;
// The first peer counts as another user's; later ones get the real check.
bool FirstIsAnotherUser(uintptr_t s)
{
    // The first call sees 0 and refuses; the second sees 1 and falls through to the comparison of
    // user ids.
    if (peerChecks++ == 0) return false;
    return WsPeerUserId(SOCKET(s)) == WsCurrentUserId();
}

// Fixture for the whole path: it records message boxes instead of showing them, and puts the peer
// check, the library binding and the box answerer back after each test, since all of these are
// global and would carry over into the next one.
class AccountCheck : public InfoPeer {
protected:
    void SetUp() override
    {
        InfoPeer::SetUp();
        // The relay's and the reply's waits end on a peer that only a fault
        // keeps silent; the test of the give-up itself sets a short one.
        AccountRelayTimeoutMs = testing_support::kFaultOnlyMs;
        AccountRelayPeerAllowed = defaultCheck;
        // The answerer captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c);
            return IDOK;
        });
    }
    void TearDown() override
    {
        SetMessageBoxAnswerer(nullptr);
        UnbindAccountLibrary();
        SetLibraryFolder("");
        AccountRelayPeerAllowed = defaultCheck;
        InfoPeer::TearDown();
    }
    // A failed ASSERT leaves only this helper; the calling test would go on. Call it once per
    // test, as copy_file throws when the target already exists.
    void InstallLibrary()
    {
        fs::copy_file(STANDIN_ACCOUNT_LIB, tree.Path("bin/RODivazodIde.so"));
        SetLibraryFolder(tree.Path("bin"));
        ASSERT_NE(BindAccountLibrary(), nullptr);
        ASSERT_TRUE(AccountLibraryLoaded);
    }
    // Each scripted server has its own port, so the settings are written again before every
    // CheckAccount.
    void AccountServerAt(int port)
    {
        WritePrivateProfileStringA("Server", "LoginServer", "127.0.0.1", ".\\SERVER.INI");
        WritePrivateProfileStringA("Server", "LoginPort", std::to_string(port).c_str(), ".\\SERVER.INI");
    }
    std::vector<MessageBoxCall> boxes;
    // Initialised when the fixture is constructed, before SetUp or a test can replace the hook, so
    // it holds the real check.
    bool (*const defaultCheck)(uintptr_t) = AccountRelayPeerAllowed;
};

}  // namespace

TEST_F(AccountCheck, NextFieldTrimsBlanksAndKeepsTheRest)
{
    // Room for seven characters and the NUL: "0123456789|z" gives the field "0123456", yet the
    // rest still begins after the bar, at "z". Without a bar the rest is an empty string, not
    // null.
    char buffer[8];
    struct Case {
        const char* text;
        const char* field;
        const char* rest;
    } cases[] = {
        {"a|b", "a", "b"},
        {"  -2  | x", "-2", " x"},
        {"last\n", "last\n", ""},
        {"0123456789|z", "0123456", "z"},  // longer than the buffer: cut
        {"|", "", ""},
        {"   ", "", ""},
    };
    for (const Case& c : cases) {
        const char* rest = NextField(c.text, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.field) << c.text;
        EXPECT_STREQ(rest, c.rest) << c.text;
    }
}

TEST_F(AccountCheck, WithoutTheLibraryTheLoginGoesOn)
{
    SetLibraryFolder(tree.Path("bin"));
    EXPECT_EQ(BindAccountLibrary(), nullptr);
    EXPECT_FALSE(AccountLibraryLoaded);
    EXPECT_TRUE(CheckAccount("alice", "pa55word"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(AccountCheck, DirectPathAsksTheLibraryAndShowsItsText)
{
    InstallLibrary();
    // The sign of the second field decides. 0 lets the login go on silently, -2 stops it with an
    // error box, and 7 shows a notice but still goes on.
    struct Case {
        const char* reply;
        bool goesOn;
        const char* caption;  // "" for no box
        const char* text;
    } cases[] = {
        {"x|0|fine\n", true, "", ""},
        {"x|-2|no such account\n", false, "登录失败", "no such account"},
        {"x|7|expires soon\n", true, "提示", "expires soon"},
    };
    for (const Case& c : cases) {
        boxes.clear();
        // The script expects as many bytes as the library's line has before it replies, so the
        // reply can't overtake the request.
        netpeers::ScriptedProxy server({{int(StandinLine().size()), "", 0}, {0, c.reply, 0}}, 0);
        AccountServerAt(server.Port());
        EXPECT_EQ(CheckAccount("alice", "pa55word"), c.goesOn) << c.reply;
        EXPECT_EQ(server.Received(), StandinLine()) << "the password itself never travels";
        if (c.caption[0]) {
            ASSERT_EQ(boxes.size(), 1u) << c.reply;
            EXPECT_EQ(boxes[0].caption, c.caption);
            EXPECT_EQ(boxes[0].text, c.text);
            EXPECT_TRUE(boxes[0].flags & MB_TOPMOST);
        } else {
            EXPECT_TRUE(boxes.empty()) << c.reply;
        }
    }
}

TEST_F(AccountCheck, ProxyTakesTheRelayedPathAndTheServersReplyDecides)
{
    netpeers::Tinyproxy proxy(tree.Root(), "", "");
    ASSERT_TRUE(proxy.Running()) << "tinyproxy did not start";
    InstallLibrary();
    const std::string user = UserServerIni();
    WritePrivateProfileStringA("ProxyServer", "UseProxy", "3", user.c_str());
    WritePrivateProfileStringA("ProxyServer", "Address", "127.0.0.1", user.c_str());
    WritePrivateProfileStringA("ProxyServer", "Port", std::to_string(proxy.Port()).c_str(), user.c_str());
    // Here the reply is split by field. " -2 " is trimmed before it is read as a number, and the
    // text loses its blanks, but an LF in the last field stays, unlike on the direct path above. A
    // field that is no number acts like 0: no box, and the login goes on.
    struct Case {
        const char* reply;
        bool goesOn;
        const char* caption;
        const char* text;
    } cases[] = {
        {"x|0|fine\n", true, "", ""},
        {"x| -2 |  refused here  | more\n", false, "登录失败", "refused here"},
        {"x|7|the last field keeps its LF\n", true, "提示", "the last field keeps its LF\n"},
        {"x|seven|not a number\n", true, "", ""},
    };
    for (const Case& c : cases) {
        boxes.clear();
        netpeers::ScriptedProxy server({{int(StandinLine().size()), "", 0}, {0, c.reply, 0}}, 0);
        AccountServerAt(server.Port());
        EXPECT_EQ(CheckAccount("alice", "pa55word"), c.goesOn) << c.reply;
        EXPECT_EQ(server.Received(), StandinLine()) << "the library's line, forwarded unchanged";
        if (c.caption[0]) {
            ASSERT_EQ(boxes.size(), 1u) << c.reply;
            EXPECT_EQ(boxes[0].caption, c.caption);
            EXPECT_EQ(boxes[0].text, c.text);
        } else {
            EXPECT_TRUE(boxes.empty()) << c.reply;
        }
    }
    // A reply that never ends its line.
    boxes.clear();
    // Unlike an unreadable number, a reply without a line end stops the login: 600 bytes with no
    // LF give false and one error box.
    netpeers::ScriptedProxy longReply({{int(StandinLine().size()), "", 0}, {0, std::string(600, 'r'), 0}}, 0);
    AccountServerAt(longReply.Port());
    EXPECT_FALSE(CheckAccount("alice", "pa55word"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "网络初始化失败(9)，无法登录服务器。  ");
    EXPECT_EQ(boxes[0].caption, "错误");
}

TEST_F(AccountCheck, RelayTakesOneLineFromAPeerOfOurOwnUser)
{
    {
        RelayRun relay;
        const int port = relay.record->port.load();
        EXPECT_GE(port, kAccountRelayFirstPort);
        int s = ConnectLoopback(port);
        ASSERT_GE(s, 0);
        ASSERT_EQ(::send(s, "abcde\n", 6, 0), 6);
        // Joining first means the relay has finished writing the record before its line is read.
        relay.thread.join();
        relay.thread = std::thread([] {});
        ::close(s);
        EXPECT_EQ(relay.record->done.load(), 1);
        EXPECT_EQ(relay.record->error.load(), 0);
        EXPECT_EQ(std::string(relay.record->line), "abcde\n");
    }
    // Each of these must end the relay by the data or the close, since SetUp's time-out is meant
    // for faults only. In "ab\ncd" the LF isn't the last byte received, so it doesn't complete a
    // line.
    struct Case {
        const char* what;
        std::vector<std::string> parts;
    } failures[] = {
        {"three bytes, then closed", {"abc"}},
        {"127 bytes without LF", {std::string(127, 'q')}},
        {"an LF inside a receive does not end the line", {"ab\ncd"}},
    };
    for (const Case& c : failures) {
        RelayRun relay;
        int s = ConnectLoopback(relay.record->port.load());
        ASSERT_GE(s, 0);
        for (const std::string& p : c.parts) ::send(s, p.data(), p.size(), 0);
        Sleep(50);
        ::close(s);
        relay.thread.join();
        relay.thread = std::thread([] {});
        EXPECT_EQ(relay.record->done.load(), 0) << c.what;
        EXPECT_EQ(relay.record->error.load(), 6) << c.what;
        // The number in the text is not the error code: code 6 reads (5).
        EXPECT_EQ(std::string(RelayErrorText(6)), "网络初始化失败(5)，无法登录服务器。  ");
    }
}

TEST_F(AccountCheck, RelayRefusesAPeerOfAnotherUserAndGivesUpInTime)
{
    // The real credential check sees our own user on a loopback connection.
    {
        WSADATA wsa;
        ASSERT_EQ(WSAStartup(0x0202, &wsa), 0);
        SOCKET listener = WsSocket(WS_AF_INET, WS_SOCK_STREAM, WS_IPPROTO_TCP);
        // The port stays zero, so the system picks a free one, and WsGetSockName reads it back for
        // the client.
        SOCKADDR_IN a{};
        a.sin_family = WS_AF_INET;
        a.sin_addr.s_addr = WsInetAddr("127.0.0.1");
        ASSERT_EQ(WsBind(listener, reinterpret_cast<SOCKADDR*>(&a), sizeof a), 0);
        ASSERT_EQ(WsListen(listener, 1), 0);
        int length = sizeof a;
        WsGetSockName(listener, reinterpret_cast<SOCKADDR*>(&a), &length);
        // Connecting before WsAccept on the same thread doesn't block, because the system
        // completes the handshake from the listen queue.
        int s = ConnectLoopback(WsNtohs(a.sin_port));
        SOCKET c = WsAccept(listener, nullptr, nullptr);
        ASSERT_NE(c, INVALID_SOCKET);
        EXPECT_EQ(WsPeerUserId(c), (long long)::geteuid());
        EXPECT_EQ(WsPeerUserId(listener), -1) << "no peer";
        WsCloseSocket(c);
        WsCloseSocket(listener);
        ::close(s);
    }
    // Another user's peer is dropped unheard; ours is still taken.
    {
        peerChecks = 0;
        AccountRelayPeerAllowed = FirstIsAnotherUser;
        RelayRun relay;
        int intruder = ConnectLoopback(relay.record->port.load());
        ASSERT_GE(intruder, 0);
        ::send(intruder, "evil\n", 5, MSG_NOSIGNAL);
        char b;
        // This also sets the order: recv waits until the relay has dropped the first peer, so the
        // next connection meets the second check.
        EXPECT_LE(::recv(intruder, &b, 1, 0), 0) << "closed (or reset) by the relay, nothing answered";
        // Same port as before: a refused peer must not end the relay or close its listener.
        int own = ConnectLoopback(relay.record->port.load());
        ::send(own, "mine\n", 5, 0);
        relay.thread.join();
        relay.thread = std::thread([] {});
        EXPECT_EQ(std::string(relay.record->line), "mine\n");
        EXPECT_EQ(relay.record->done.load(), 1);
        ::close(intruder);
        ::close(own);
    }
    // Nobody acceptable comes: the relay ends by itself.
    AccountRelayTimeoutMs = 200;
    // Run once with no connection and once with a refused one; a refused peer must end in the same
    // error 6 as silence.
    for (bool anyone : {false, true}) {
        AccountRelayPeerAllowed = RefuseAll;
        RelayRun relay;
        int s = anyone ? ConnectLoopback(relay.record->port.load()) : -1;
        relay.thread.join();
        relay.thread = std::thread([] {});
        EXPECT_EQ(relay.record->error.load(), 6);
        EXPECT_EQ(relay.record->done.load(), 0);
        if (s >= 0) ::close(s);
    }
}
