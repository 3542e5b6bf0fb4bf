// The login as the main window runs it, against the local server program on
// loopback: the login window answered by clicks, the login thread running the
// main window's two steps, the market tables built from a program tree, and
// the quote login after the window closed.
#include "later.h"
#include "../marketdata/market_fixture.h"
#include "../network/net_peers.h"

#include "foundation/clock_check.h"
#include "foundation/configure_mgr.h"
#include "foundation/startup_env.h"
#include "foundation/user_folder.h"
#include "alerts/alarm.h"
#include "alerts/alarm_win.h"
#include "foundation/stkinfo.h"
#include "marketdata/stock_lookup.h"
#include "vcl/grids.h"
#include "formula/vm_index.h"
#include "formula/vm_index_manager.h"
#include "mainwindow/login_setup.h"
#include "mainwindow/mframe.h"
#include "mainwindow/reconnect.h"
#include "marketdata/blocks.h"
#include "marketdata/data_io.h"
#include "login/account_check.h"
#include "marketdata/date_time.h"
#include "marketdata/info_client_link.h"
#include "marketdata/market_files.h"
#include "network/server_settings.h"
#include "network/http_get.h"
#include "network/login_downloads.h"
#include "login/login_thread.h"
#include "login/login_window.h"
#include "network/net_messages.h"
#include "network/normal_clnt.h"
#include "network/realdata_clnt.h"
#include "network/service_rights.h"
#include "login/speed_test_dialog.h"
#include "marketdata/options_data_center.h"
#include "options/data_center.h"
#include "network/socket_window.h"
#include "platform/files/profile.h"
#include "platform/system/library.h"
#include "platform/system/process.h"
#include "platform/system/clock.h"
#include "platform/system/sysclock.h"
#include "platform/testing.h"
#include "platform/windows/app.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/window.h"
#include "test_support.h"
#include "views/column_values.h"
#include "views/view_host.h"
#include "views/multi_view_main.h"
#include "views/indicator_lookup.h"
#include "views/view_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace market_fixture;
using testing_support::Readable;
using testing_support::WriteBytes;
using testing_support::kFaultOnlyMs;
namespace fs = std::filesystem;

namespace {


TClientRight* OpenLoginWindow()
{
    for (TCustomForm* f : Application->Forms())
        if (auto* w = dynamic_cast<TClientRight*>(f)) return w;
    return nullptr;
}

std::string Frame(int type, const std::string& body)
{
    return "frame " + std::to_string(type) + " " + (body.empty() ? std::string("-") : netpeers::Hex(body)) + "\n";
}
std::string On(int type, const std::string& frames) { return "on " + std::to_string(type) + "\n" + frames + "end\n"; }

// A window still open after a generous time is closed, so a wrong outcome
// fails the test instead of hanging it. The time is well above any wait of
// the tests inside it, which a loaded machine may need in full.
Later Deadline()
{
    return Later(
        [] {
            if (TClientRight* w = OpenLoginWindow()) w->ModalResult = TModalResult(99);
        },
        120000);
}

// Everything a start-up login asks: the login, the update check (refused),
// the market descriptions (current), the nine fixed configuration files
// after the file list (all current), block types and bonds (refused).
std::string FullLoginScript()
{
    std::string current(48, '\0');
    current[0] = 'x';
    std::string s = On(3, Frame(3, std::string(31, '\0'))) + On(70, Frame(2, "busy")) + On(60, Frame(60, ""));
    for (int i = 0; i < 10; ++i) s += On(206, Frame(206, current));
    s += On(113, Frame(2, "none")) + On('y', Frame(2, "none"));
    // The market set-up's own questions (states, code tables) are refused.
    s += "every 61\n" + Frame(2, "none") + "end\nevery 51\n" + Frame(2, "none") + "end\n";
    return s;
}

// The local server in its generated-market mode, on two free ports.
class MarketServer {
public:
    // accountsFile: the server's accounts; unset, demo with password secret1.
    explicit MarketServer(const std::string& folder, std::string accounts = "")
    {
        if (accounts.empty()) {
            accounts = folder + "/accounts.ini";
            WriteBytes(accounts, "[Accounts]\r\ndemo=secret1\r\n");
        }
        logPath = folder + "/server.log";
        started = child.Start(LOCAL_SERVER, {"--market", "--accounts", accounts, "--seed", "11", "--port", "0",
                                             "--quote-port", "0", "--log", logPath, "--exit-on-stdin-eof"});
        const std::string a = child.ReadLine(kFaultOnlyMs), b = child.ReadLine(kFaultOnlyMs);
        if (a.rfind("PORT ", 0) == 0) info = std::atoi(a.c_str() + 5);
        if (b.rfind("QUOTEPORT ", 0) == 0) quote = std::atoi(b.c_str() + 10);
    }
    // The frames of a type the server received, header and body in hex.
    std::vector<std::string> Received(int type) const
    {
        std::vector<std::string> frames;
        char typeHex[3];
        std::snprintf(typeHex, sizeof typeHex, "%02x", type);
        std::istringstream log(testing_support::ReadBytes(logPath));
        for (std::string line; std::getline(log, line);) {
            if (line.rfind("recv ", 0) != 0) continue;
            std::string hex = line.substr(line.find(' ', 5) + 1);
            if (hex.compare(2, 2, typeHex) == 0) frames.push_back(hex);
        }
        return frames;
    }
    bool started = false;
    int info = 0, quote = 0;

private:
    netpeers::Child child;
    std::string logPath;
};

MarketSpec Futures()
{
    MarketSpec m{2000, 1, "上期所", "SF", 100, 900, 1500};
    m.types = {{100, "CU", {{900, 1130}, {1330, 1500}}}};
    return m;
}

class LoginSetup : public MarketTree {
protected:
    void SetUp() override
    {
        InitApplication(nullptr, nullptr);
        CreateSocketWindow();
        savedUser = UserFolder;
        SetUserFolder(tree.Path("user").c_str());
        // The program's own login time-out (5 s) can pass during a healthy
        // login on a loaded machine; here only a fault reaches it, and it
        // stays below the window's deadline. The tests of the time-out write
        // their own.
        WritePrivateProfileStringA("Option", "LoginTimeout", std::to_string(kFaultOnlyMs).c_str(), ".\\Server.ini");
        WriteMkInfo({Futures()});
        WriteBytes(DataFile("SF", "nametbl.vm"), StockRecord(0, "cu2501", "铜2501"));
        WriteBytes(tree.Path("data/ver.id"), std::string("\x02\0\0\0", 4));
        LoginNewsProbe = [] { return 0; };
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c);
            if (onBox) onBox(c);
            return IDOK;
        });
        frame = new TMFrame(nullptr);
        NetNotifyWindow = frame->GetHandle();
        frame->reconnection = new TReconnection(frame->GetHandle());
        ServerSpeedTestDialog = nullptr;  // no speed test at the first showing
    }
    // A program tree without market data: the market comes from the server.
    void EmptyDataFolder()
    {
        fs::remove_all(tree.Path("data"));
        fs::remove(tree.Path("cfg/mkinfo.cfg"));
    }
    // The started server as server 0 of the login, with its quote port.
    void ListAsFirstServer(const MarketServer& server)
    {
        ASSERT_TRUE(server.started && server.info > 0 && server.quote > 0);
        AddServer(0, "本地演示行情", server.info);
        WritePrivateProfileStringA("Server", "Port2", std::to_string(server.quote).c_str(), ".\\Server.ini");
    }
    void TearDown() override
    {
        for (TRealDataClnt* q = CurrentRealDataClnt; q; q = nullptr) {
            CurrentRealDataClnt = nullptr;
            q->Close();
            delete q;
        }
        for (TNormalClnt* c = CurrentNormalClnt; c; c = nullptr) {
            CurrentNormalClnt = nullptr;
            c->Close();
            delete c;
        }
        delete frame;
        NetNotifyWindow = nullptr;
        wintest::RunFor(5);
        LoginNewsProbe = WebNewsProbe;
        ServerSpeedTestDialog = ShowServerSpeedTest;
        LoginStepStartNormalClient = nullptr;
        LoginStepCreateDataClients = nullptr;
        DataSetupState = 0;
        UnbindAccountLibrary();
        SetLibraryFolder("");
        SetUserFolder(savedUser.c_str());
        testing_support::FailOnMessageBox();
        // The login loaded the data centres over this test's tables.
        DataCenter::FreeInstance();
        MarketTree::TearDown();
    }
    void AddServer(int i, const std::string& name, int port, int speed = 0)
    {
        std::string n = std::to_string(i);
        WritePrivateProfileStringA("RIGHT", ("svraddr" + n).c_str(), "127.0.0.1", ".\\Server.ini");
        WritePrivateProfileStringA("RIGHT", ("svrport" + n).c_str(), std::to_string(port).c_str(), ".\\Server.ini");
        WritePrivateProfileStringA("RIGHT", ("company" + n).c_str(), name.c_str(), ".\\Server.ini");
        WritePrivateProfileStringA("RIGHT", ("Speed" + n).c_str(), std::to_string(speed).c_str(), ".\\Server.ini");
    }
    // Types the credentials into the login window once it shows and presses
    // the login button; the window's modal result lands in result.
    Later TypeAndLogIn(const char* user, const char* password)
    {
        return Later([this, user, password] {
            TClientRight* w = OpenLoginWindow();
            ASSERT_NE(w, nullptr);
            editsOnOpen = std::string(AnsiString(w->Edit2->Text).c_str());
            checkCaption = std::string(AnsiString(w->CheckBox1->Caption).c_str());
            w->Edit1->Text = user;
            w->Edit2->Text = password;
            auto close = w->OnClose;
            w->OnClose = [this, w, close](TObject* s, TCloseAction& a) {
                result = w->ModalResult;
                close(s, a);
            };
            auto timeout = w->Timer1->OnTimer;
            w->Timer1->OnTimer = [this, w, timeout](TObject* s) {
                timeout(s);
                timeoutStatus = w->statusText;  // the line shows it with the running dots
                MyLock lock(&CurrentClientsLock());
                TNormalClnt* c = CurrentNormalClnt;
                clientClosedAtTimeout = !c || c->GetHandle() == INVALID_SOCKET;
            };
            wintest::Click(w->XPButton1->Handle, 10, 10);
        }, 20);
    }
    std::string UserIni(const char* key)
    {
        char b[256] = {};
        GetPrivateProfileStringA("Server", key, "<none>", b, sizeof b, UserServerIni().c_str());
        return b;
    }
    std::string InstallIni(const char* section, const char* key)
    {
        char b[256] = {};
        GetPrivateProfileStringA(section, key, "<none>", b, sizeof b, ".\\Server.ini");
        return b;
    }

    TMFrame* frame = nullptr;
    std::string savedUser;
    std::vector<MessageBoxCall> boxes;
    std::function<void(const MessageBoxCall&)> onBox;
    int result = -1;
    std::string editsOnOpen, checkCaption, timeoutStatus;
    bool clientClosedAtTimeout = false;
};

}  // namespace

TEST_F(LoginSetup, FullLoginWritesBothServerFilesAndLogsTheQuoteClientIn)
{
    netpeers::LocalServer server(FullLoginScript(), tree.Root());
    AddServer(0, "本地主站", server.Port());
    WritePrivateProfileStringA("Server", "Port2", std::to_string(server.Port()).c_str(), ".\\Server.ini");

    Later act = TypeAndLogIn("zhang", "pa55word");
    Later deadline = Deadline();
    EXPECT_EQ(frame->ShowLogin(0), 1);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : Readable(boxes[0].text));

    // The install copy holds the chosen server, the user's copy the
    // credentials, the password only in its protected form.
    EXPECT_EQ(ReadServerStateText("RIGHT", "lastindex", ""), "0");
    EXPECT_EQ(InstallIni("Server", "Address"), "127.0.0.1");
    EXPECT_EQ(InstallIni("Server", "Port"), std::to_string(server.Port()));
    EXPECT_EQ(UserIni("UserName"), "zhang");
    EXPECT_EQ(UserIni("SavePass"), "1");
    EXPECT_TRUE(IsProtectedPassword(UserIni("Password")));
    EXPECT_EQ(UserIni("Password").find("pa55word"), std::string::npos);
    EXPECT_STREQ(frame->QuoteUser, "zhang");
    EXPECT_STREQ(frame->QuotePassword, "pa55word");
    // The information login read them back from there.
    ASSERT_EQ(server.Received(3).size(), 1u);
    const std::string login = server.Received(3)[0];
    EXPECT_EQ(login.substr(20, 12), netpeers::Hex(std::string("zhang\0", 6)));
    // The server's log masks the password's letters; its length and place show.
    EXPECT_EQ(login.substr(20 + 32, 18), netpeers::Hex(std::string("********\0", 9)));

    // The login thread made both clients and the market tables.
    ASSERT_NE(CurrentNormalClnt, nullptr);
    EXPECT_TRUE(CurrentNormalClnt->IsAsync());
    ASSERT_NE(CurrentRealDataClnt, nullptr);
    ASSERT_NE(frame->DataIO, nullptr);
    ASSERT_EQ(+MarketCount, 1);
    ASSERT_NE(MarketTable[0], nullptr);
    // The set-up asked this server for the market's states and code table.
    EXPECT_EQ(server.Received(61).size(), 1u);
    EXPECT_EQ(server.Received(51).size(), 1u);

    // After the window, the quote client logs in with the kept user name.
    frame->ConnectRealTime();
    ASSERT_NE(CurrentRealDataClnt, nullptr);
    EXPECT_EQ(frame->reconnection->ReconnectCountdown, 12);
    ASSERT_TRUE(wintest::RunUntil([](void* s) { return !static_cast<netpeers::LocalServer*>(s)->Received('g').empty(); },
                                  &server, 60000));
    uint8_t expected[kLoginFrameSize];
    char user[16] = "zhang";
    TRealDataClnt::BuildLoginFrame(expected, LoginSessionId, user);
    EXPECT_EQ(server.Received('g')[0], netpeers::Hex(expected, sizeof expected));

    // The first showing's request of the web messages: the system messages,
    // then all real-time messages.
    ConfigureMgr::Instance()->SetInt(4, "Parameter", "EnableWebMsg", 1);
    PostMessageA(frame->GetHandle(), UM_REQUEST_WEB_MESSAGES, 0, 0);
    ASSERT_TRUE(wintest::RunUntil(
        [](void* s) { return static_cast<netpeers::LocalServer*>(s)->Received('x').size() >= 2; }, &server, 60000));
    EXPECT_EQ(server.Received('x')[0].substr(20, 4), "0100");
    EXPECT_EQ(server.Received('x')[1].substr(20, 8), "02000100");
}

TEST_F(LoginSetup, TheLoginInstallsWhatTheViewsAndMarketTablesAskOfTheRoomsAbove)
{
    EmptyDataFolder();
    MarketServer server(tree.Root());
    ASSERT_NO_FATAL_FAILURE(ListAsFirstServer(server));
    SetIndicatorLookup(nullptr);
    SetOptionMeasureLookup({});
    CVmIndexManager* library = CVmIndexManager::GetInstance();
    library->Clear();
    CVmIndex* overlay = new CVmIndex();
    std::strcpy(overlay->name, "BOLL");
    overlay->flags = 1;
    library->AddIndex(library->AddGroup("系统"), overlay);
    ASSERT_EQ(IndicatorPlacement("boll"), -1);  // nothing installed yet

    // The main window's own start: the login, then what it builds on it.
    Later act = TypeAndLogIn("demo", "secret1");
    Later deadline = Deadline();
    delete frame;
    frame = NewForm<TMFrame>(nullptr);
    ASSERT_EQ(result, 1);
    ASSERT_FALSE(frame->QuitWithoutAsking);
    ASSERT_NE(CurrentNormalClnt, nullptr);
    ASSERT_TRUE(MarketCount >= 1 && MarketTable[0]);
    ASSERT_GE(MarketTable[0]->stockCount, 2);
    const STKPTR first(&MarketTable[0]->stocks[0]), second(&MarketTable[0]->stocks[1]);

    // The indicator library, by name without regard to case.
    EXPECT_EQ(IndicatorPlacement("boll"), 1);
    EXPECT_EQ(IndicatorPlacement("NOSUCH"), -1);
    // The option measures the server sent.
    OptionsDataCenter::GetCenter()->AddRecord(first, 2000, 110);
    const double implied = 0.2375;
    OptionsDataCenter::GetCenter()->SetOptionsField(first, &implied, 96, 8);
    double v = 0;
    EXPECT_EQ(GetColumnValue(first, 85, &v), 1);
    EXPECT_EQ(v, implied);
    EXPECT_EQ(GetColumnValue(second, 85, &v), 0);  // not an option the centre knows

    // The block directory answers a block's members from the tables the
    // login downloaded: the generated market's index of 300 instruments.
    ViewBlockDirectory& blocks = ViewBlocks();
    uint16_t blockId = 0;
    ASSERT_TRUE(blocks.IdByName("澄岚300", blockId));
    EXPECT_EQ(Readable(blocks.NameById(blockId) ? blocks.NameById(blockId) : ""), Readable("澄岚300"));
    ASSERT_EQ(blocks.MemberCount(blockId), 300);
    uint8_t memberMarket = 0xFF;
    uint16_t memberIndex = 0xFFFF;
    for (int32_t i : {0, 299}) {
        ASSERT_TRUE(blocks.MemberAt(blockId, i, memberMarket, memberIndex));
        ASSERT_LT(memberMarket, MarketCount);
        ASSERT_NE(MarketTable[memberMarket], nullptr);
        EXPECT_LT(memberIndex, MarketTable[memberMarket]->stockCount);
    }
    EXPECT_FALSE(blocks.MemberAt(blockId, 300, memberMarket, memberIndex));

    // A past day missing from the files is asked of the information server
    // as a packed date with the time of day cleared; its reply goes into the
    // history file, where the next look finds the day's points. The day: a
    // weekday a week or more back, which the generated market has traded.
    std::time_t back = std::time(nullptr) - 7 * 86400;
    std::tm civil{};
    for (;; back -= 86400) {
        gmtime_r(&back, &civil);
        if (civil.tm_wday != 0 && civil.tm_wday != 6) break;
    }
    DATETIME day;
    day.Set(civil.tm_year + 1900, civil.tm_mon + 1, civil.tm_mday, 14, 35, 10);
    HTRENDPOINT points[300];
    int32_t count = 0, base = 0;
    EXPECT_FALSE(LoadHistoryTrend(first, day, points, 300, count, base, nullptr, 7));
    ASSERT_TRUE(wintest::RunUntil([](void* s) { return !static_cast<MarketServer*>(s)->Received(31).empty(); },
                                  &server, 60000));
    const PACKTIME packed = MakePackTime(civil.tm_year + 1900, civil.tm_mon + 1, civil.tm_mday);
    const std::string frameHex = server.Received(31)[0];
    EXPECT_EQ(frameHex.substr((10 + 23) * 2, 8), netpeers::Hex(&packed, 4));
    struct Look {
        STKPTR stock;
        DATETIME day;
        HTRENDPOINT* points;
        int32_t count = 0, base = 0;
    } look{first, day, points};
    ASSERT_TRUE(wintest::RunUntil(
        [](void* p) {
            auto* l = static_cast<Look*>(p);
            return LoadHistoryTrend(l->stock, l->day, l->points, 300, l->count, l->base, nullptr, 0);
        },
        &look, 60000))
        << "the past day's trend never arrived";
    EXPECT_GT(look.count, 0);
    EXPECT_GT(look.points[0].price, 0);
    EXPECT_NE(look.base, 0);
    // Found in the file now: a view's look asks the server no more.
    EXPECT_TRUE(LoadHistoryTrend(first, day, points, 300, count, base, nullptr, 7));
    wintest::RunFor(100);
    EXPECT_EQ(server.Received(31).size(), 1u);

    library->Clear();
    OptionsDataCenter::GetCenter()->Clear();
    SetIndicatorLookup(nullptr);
    SetOptionMeasureLookup({});
}

TEST_F(LoginSetup, WithTheAccountLibraryThePasswordIsNeverStored)
{
    fs::copy_file(STANDIN_ACCOUNT_LIB, tree.Path("bin/RODivazodIde.so"));
    SetLibraryFolder(tree.Path("bin"));
    netpeers::LocalServer server(FullLoginScript(), tree.Root());
    // The account server: reads the library's line, accepts the account.
    netpeers::ScriptedProxy accountServer({{int(std::string("BIVerifyAccount|zhang|0123456789abcdef|8\n").size()), "", 0},
                                           {0, "x|0|fine\n", 0}},
                                          0);
    AddServer(0, "本地主站", server.Port());
    WritePrivateProfileStringA("RIGHT", "login0", "127.0.0.1", ".\\Server.ini");
    WritePrivateProfileStringA("RIGHT", "loginport0", std::to_string(accountServer.Port()).c_str(), ".\\Server.ini");
    WritePrivateProfileStringA("Server", "UserName", "zhang", UserServerIni().c_str());
    WriteUserPassword("Server", "old-secret");  // left by an install without the library

    Later act = TypeAndLogIn("zhang", "pa55word");
    Later deadline = Deadline();
    EXPECT_EQ(frame->ShowLogin(0), 1);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : Readable(boxes[0].text));
    EXPECT_EQ(editsOnOpen, "");  // the password edit is never filled
    EXPECT_EQ(Readable(checkCaption), Readable("保存用户名"));
    // The library was asked (the password itself never travels) ...
    EXPECT_EQ(accountServer.Received().rfind("BIVerifyAccount|zhang|", 0), 0u) << accountServer.Received();
    EXPECT_EQ(accountServer.Received().find("pa55word"), std::string::npos);
    // ... and no password is stored or kept.
    EXPECT_EQ(UserIni("UserName"), "zhang");
    EXPECT_EQ(UserIni("Password"), "");
    EXPECT_STREQ(frame->QuotePassword, "");
    EXPECT_NE(CurrentRealDataClnt, nullptr);
}

namespace {
// A login window that notes which server each connection attempt went to.
class RecordingLogin : public TClientRight {
public:
    RecordingLogin() : TClientRight(nullptr, 0) {}
    void WndProc(TMessage& m) override
    {
        if (m.Msg == WM_LOGIN_CONNECTING && m.WParam == 0) attempts.push_back(ListBox1->ItemIndex);
        if (m.Msg == WM_LOGIN_FAILED) {
            codes.push_back(int(m.LParam));
            if (m.WParam) texts.push_back(reinterpret_cast<const char*>(m.WParam));
        }
        if (m.Msg >= WM_LOGIN_FAILED && m.Msg <= WM_LOGIN_DATA_CENTRES)
            progress.push_back(std::to_string(m.Msg - WM_USER) + ":" + std::to_string(m.WParam) + ":" +
                               std::to_string(m.LParam));
        TClientRight::WndProc(m);
    }
    std::vector<int> attempts;
    std::vector<int> codes;
    std::vector<std::string> texts;
    std::vector<std::string> progress;
};
}  // namespace

TEST_F(LoginSetup, FailedLoginsWalkTheRetryQueueThenGiveUp)
{
    // Every server drops the connection at the login: code 2.
    const std::string refuse = "every 3\nclose\nend\n";
    netpeers::LocalServer a(refuse, tree.Root()), b(refuse, tree.Root()), c(refuse, tree.Root()), d(refuse, tree.Root());
    AddServer(0, "A", a.Port(), 0);
    AddServer(1, "B", b.Port(), 35);
    AddServer(2, "C", c.Port(), 2000);
    AddServer(3, "D", d.Port(), 2500);
    RegisterLoginSteps();
    RecordingLogin* w = NewForm<RecordingLogin>();
    onBox = [w](const MessageBoxCall&) { w->ModalResult = mrCancel; };
    Later act([w] {
        w->Edit1->Text = "li";
        w->Button1Click(w->Button1);
    }, 20);
    Later deadline = Deadline();
    EXPECT_EQ(w->ShowModal(), mrCancel);
    EXPECT_EQ(w->attempts, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(w->codes, (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(w->ListBox1->ItemIndex, 0);  // the chosen server again
    EXPECT_EQ(Readable(w->statusText), Readable("所有服务器的连接尝试均已失败"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Readable(boxes[0].text), Readable("无法连接服务器，请检查网络。如需使用交易系统，请点击“脱机浏览”。  "));
    for (netpeers::LocalServer* s : {&a, &b, &c}) EXPECT_FALSE(s->Log().empty());
    for (const std::string& line : d.Log()) EXPECT_EQ(line.rfind("accept", 0), std::string::npos) << line;
    EXPECT_EQ(CurrentNormalClnt, nullptr);  // no half-made client is left
    delete w;
}

TEST_F(LoginSetup, LoginTimeOutClosesTheClientsOfASilentServer)
{
    netpeers::LocalServer silent("", tree.Root());
    AddServer(0, "静默", silent.Port());
    WritePrivateProfileStringA("Option", "LoginTimeout", "200", ".\\Server.ini");
    onBox = [](const MessageBoxCall&) {
        if (TClientRight* w = OpenLoginWindow()) w->ModalResult = mrCancel;
    };
    frame->reconnection->ReconnectCountdown = 12;
    Later act = TypeAndLogIn("li", "pw");
    Later deadline = Deadline();
    // Connecting again by hand: a cancelled window leaves the program running.
    EXPECT_EQ(frame->ShowLogin(1), 0);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(Readable(timeoutStatus), Readable("连接服务器超时"));
    EXPECT_TRUE(clientClosedAtTimeout);
    EXPECT_EQ(CurrentNormalClnt, nullptr);
    EXPECT_EQ(CurrentRealDataClnt, nullptr);
    EXPECT_FALSE(frame->QuitWithoutAsking);
    EXPECT_EQ(frame->reconnection->ReconnectCountdown, -1);
}

TEST_F(LoginSetup, StartUpShowsTheLoginFirstAndACancelEndsTheProgram)
{
    std::vector<int> modes;
    static std::vector<int>* seen;
    seen = &modes;
    LoginDialogRunner = [](int mode) {
        seen->push_back(mode);
        return 2;
    };
    delete frame;
    frame = NewForm<TMFrame>(nullptr);
    LoginDialogRunner = nullptr;
    EXPECT_EQ(modes, (std::vector<int>{0}));
    EXPECT_TRUE(frame->QuitWithoutAsking);
    EXPECT_EQ(frame->BlockGroup, nullptr);  // nothing after the login is built
    frame->Show();
    EXPECT_EQ(frame->PageWindow, nullptr);
    // The posted close hides the window and ends the message loop.
    HWND w = frame->GetHandle();
    wintest::RunFor(20);
    EXPECT_FALSE(IsWindowVisible(w));
    MSG m;
    bool quit = false;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        if (m.message == WM_QUIT) quit = true;
    EXPECT_TRUE(quit);
}

// The program's start: the login window is on the screen before the main
// window is made, the main window is made behind it before the window takes
// any input, and the window's result then ends the start-up or finishes it.
TEST_F(LoginSetup, AtStartUpTheLoginWindowShowsFirstAndTheMainWindowIsMadeBehindIt)
{
    struct Case {
        TModalResult answer;
        bool quits;
    };
    for (const Case c : {Case{2, true}, Case{1, false}}) {
        SCOPED_TRACE(c.answer);
        delete frame;
        frame = nullptr;
        NetNotifyWindow = nullptr;
        ASSERT_EQ(MFrame, nullptr);
        WritePrivateProfileStringA("Server", "UserName", "starter", UserServerIni().c_str());

        // Posted before the start: runs at the login window's first turn.
        bool loginShownFirst = false, frameMadeFirst = true;
        PostCall([&] {
            TClientRight* w = OpenLoginWindow();
            loginShownFirst = w && w->HandleAllocated() && IsWindowVisible(w->Handle);
            frameMadeFirst = MFrame != nullptr;
        });
        // The first timer is the earliest a person can act: the main window
        // is made by then, hidden, and the login has not happened yet.
        bool madeBeforeInput = false, hiddenBehind = false, loginPending = false;
        Later answer([&] {
            madeBeforeInput = MFrame != nullptr;
            hiddenBehind = MFrame && MFrame->HandleAllocated() && !IsWindowVisible(MFrame->Handle);
            loginPending = MFrame && MFrame->BlockGroup == nullptr && GetViewHost() != MFrame;
            if (TClientRight* w = OpenLoginWindow()) w->ModalResult = c.answer;
        }, 1);
        Later deadline = Deadline();
        frame = TMFrame::CreateBehindLogin();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(MFrame, frame);
        EXPECT_TRUE(loginShownFirst);
        EXPECT_FALSE(frameMadeFirst);
        EXPECT_TRUE(madeBeforeInput);
        EXPECT_TRUE(hiddenBehind);
        EXPECT_TRUE(loginPending);
        EXPECT_EQ(OpenLoginWindow(), nullptr);  // the window is gone
        if (!c.quits) {
            EXPECT_STREQ(frame->QuoteUser, "starter");  // read after the window
        }
        EXPECT_EQ(frame->QuitWithoutAsking, c.quits);
        // What follows the login happens only when the program goes on.
        EXPECT_EQ(frame->BlockGroup != nullptr, !c.quits);
        EXPECT_EQ(GetViewHost() == frame, !c.quits);
        EXPECT_EQ(frame->reconnection != nullptr, !c.quits);
        wintest::RunFor(20);  // the posted close of a cancelled start
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    // A program already ending: the login window's loop ends before its
    // first turn, the main window is made all the same, and the call posted
    // for it does nothing when it comes late.
    delete frame;
    frame = nullptr;
    PostQuitMessage(0);
    frame = TMFrame::CreateBehindLogin();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(MFrame, frame);
    EXPECT_EQ(OpenLoginWindow(), nullptr);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    wintest::RunFor(20);
    EXPECT_EQ(MFrame, frame);  // no second frame from the late call
}

TEST_F(LoginSetup, OfflineBrowsingBuildsTheTablesOrEndsTheProgram)
{
    LoginDialogRunner = [](int) { return 3; };
    EXPECT_EQ(frame->ShowLogin(0), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Readable(boxes[0].text), Readable("脱机浏览时不会显示即时数据。  "));
    EXPECT_EQ(Readable(boxes[0].caption), Readable("警告"));
    ASSERT_NE(frame->DataIO, nullptr);
    ASSERT_NE(MarketTable[0], nullptr);
    EXPECT_STREQ(MarketTable[0]->stocks[0].code, "cu2501");
    EXPECT_FALSE(frame->QuitWithoutAsking);
    EXPECT_EQ(CurrentNormalClnt, nullptr);

    // Without usable market descriptions the program ends without asking.
    delete frame->DataIO;
    frame->DataIO = nullptr;
    fs::remove(tree.Path("cfg/mkinfo.cfg"));
    boxes.clear();
    EXPECT_EQ(frame->ShowLogin(0), 0);
    LoginDialogRunner = nullptr;
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(Readable(boxes[1].text), Readable("初始化数据失败。  "));
    EXPECT_TRUE(boxes[1].flags & MB_ICONERROR);
    EXPECT_TRUE(frame->QuitWithoutAsking);
    wintest::RunFor(20);
    MSG m;
    bool quit = false;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        if (m.message == WM_QUIT) quit = true;
    EXPECT_TRUE(quit);
}

TEST_F(LoginSetup, TheThreadStepsReportTheirProgressInOrder)
{
    netpeers::LocalServer server(FullLoginScript(), tree.Root());
    AddServer(0, "本地主站", server.Port());
    WriteBytes(tree.Path("cfg/Setting.ini"), "[Parameter]\r\nEnableUpdate=0\r\n");
    RegisterLoginSteps();
    RecordingLogin* w = NewForm<RecordingLogin>();
    Later act([w] {
        w->Edit1->Text = "li";
        w->Button1Click(w->Button1);
    }, 20);
    Later deadline = Deadline();
    EXPECT_EQ(w->ShowModal(), TModalResult(1));
    // No update check while updates are off; the fixed configuration files
    // after the list; one market; the data centres; done.
    EXPECT_EQ(w->progress, (std::vector<std::string>{"1704:0:0", "1709:0:0", "1707:0:0", "1707:0:1", "1707:0:2",
                                                      "1707:0:3", "1707:0:4", "1707:0:5", "1707:0:6", "1707:0:7",
                                                      "1707:0:8", "1707:0:9", "1707:0:10", "1707:0:11", "1707:0:12",
                                                      "1707:0:13", "1702:1:0", "1712:0:0", "1712:1:0", "1712:2:0",
                                                      "1703:0:0"}));
    EXPECT_EQ(server.Received(70).size(), 0u);
    EXPECT_NE(CurrentNormalClnt, nullptr);
    EXPECT_NE(CurrentRealDataClnt, nullptr);
    delete w;
}

TEST_F(LoginSetup, AConfigurationDownloadFailureDropsTheInformationClient)
{
    netpeers::LocalServer server(On(3, Frame(3, std::string(31, '\0'))) + On(70, Frame(2, "busy")) + On(60, "close\n"),
                                 tree.Root());
    AddServer(0, "本地主站", server.Port());
    RegisterLoginSteps();
    RecordingLogin* w = NewForm<RecordingLogin>();
    onBox = [w](const MessageBoxCall&) { w->ModalResult = mrCancel; };
    Later act([w] {
        w->Edit1->Text = "li";
        w->Button1Click(w->Button1);
    }, 20);
    Later deadline = Deadline();
    EXPECT_EQ(w->ShowModal(), mrCancel);
    EXPECT_EQ(w->codes, (std::vector<int>{2}));
    ASSERT_EQ(w->texts.size(), 1u);
    EXPECT_EQ(Readable(w->texts[0]), Readable("市场信息下载失败"));
    EXPECT_EQ(CurrentNormalClnt, nullptr);
    EXPECT_EQ(CurrentRealDataClnt, nullptr);
    EXPECT_EQ(w->progress.front(), "1704:0:0");
    EXPECT_NE(std::find(w->progress.begin(), w->progress.end(), "1706:0:0"), w->progress.end());
    delete w;
}

// A server that accepts the login and then stops answering: the downloads
// give up after the login's time-out, with its message.
TEST_F(LoginSetup, DownloadsFromAServerThatStopsAnsweringTimeOut)
{
    netpeers::LocalServer server(On(3, Frame(3, std::string(31, '\0'))) + On(70, Frame(2, "busy")), tree.Root());
    AddServer(0, "本地主站", server.Port());
    // The time-out runs on a clock the test holds: it passes only once the
    // file list has been asked for, however slowly the login got there.
    static std::atomic<DWORD> testClock{1000};
    SetTickSource([] { return testClock.load(); });
    struct RealClock {
        ~RealClock() { SetTickSource(nullptr); }
    } realClock;
    WritePrivateProfileStringA("Option", "LoginTimeout", "30000", ".\\Server.ini");
    RegisterLoginSteps();
    RecordingLogin* w = NewForm<RecordingLogin>();
    onBox = [w](const MessageBoxCall&) { w->ModalResult = mrCancel; };
    Later act([w] {
        w->Edit1->Text = "li";
        w->Button1Click(w->Button1);
    }, 20);
    // Once asked, the file list is never answered: from then on the clock
    // runs a second a look until the download gives up.
    bool asked = false;
    TTimer ticking(nullptr);
    ticking.Interval = 10;
    ticking.OnTimer = [&](TObject*) {
        asked = asked || !server.Received(60).empty();
        if (asked) testClock += 1000;
    };
    Later deadline = Deadline();
    // Without a time-out the thread would wait for ever: end it late instead
    // (well after any login, and before the window's own deadline).
    Later unstick([] { LoginThread::CloseClients(); }, 60000);
    EXPECT_EQ(w->ShowModal(), mrCancel);
    ASSERT_EQ(w->texts.size(), 1u);
    EXPECT_EQ(Readable(w->texts[0]), Readable("连接服务器超时"));
    EXPECT_EQ(CurrentNormalClnt, nullptr);
    EXPECT_FALSE(server.Received(60).empty());  // the file list was asked and never answered
    delete w;
}

TEST_F(LoginSetup, AFailedQuoteLoginShowsOneBoxAndDropsTheQuoteClient)
{
    WritePrivateProfileStringA("Server", "dsAddr", "127.0.0.1", ".\\Server.ini");
    WritePrivateProfileStringA("Server", "Port2", std::to_string(netpeers::FreePort()).c_str(), ".\\Server.ini");
    CurrentRealDataClnt = new TRealDataClnt();
    frame->ConnectRealTime();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Readable(boxes[0].text), Readable("连接服务器失败，无法取得即时数据。  "));
    EXPECT_EQ(Readable(boxes[0].caption), Readable("网络错误"));
    EXPECT_TRUE(boxes[0].flags & MB_TOPMOST);
    EXPECT_EQ(CurrentRealDataClnt, nullptr);
    EXPECT_EQ(frame->reconnection->ReconnectCountdown, -1);
}

TEST_F(LoginSetup, LogsInToTheGeneratedMarketAndItsQuotesFlow)
{
    // A fresh program tree: the market comes from the server.
    EmptyDataFolder();
    MarketServer server(tree.Root());
    ASSERT_NO_FATAL_FAILURE(ListAsFirstServer(server));

    Later act = TypeAndLogIn("demo", "secret1");
    Later deadline = Deadline();
    ASSERT_EQ(frame->ShowLogin(0), 1);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : Readable(boxes[0].text));
    ASSERT_GE(+MarketCount, 3);
    int instruments = 0;
    for (uint8_t i = 0; i < MarketCount; ++i) instruments += MarketTable[i] ? MarketTable[i]->stockCount : 0;
    EXPECT_GE(instruments, 300);

    frame->ConnectRealTime();
    ASSERT_NE(CurrentRealDataClnt, nullptr);
    ASSERT_TRUE(boxes.empty());
    auto* list = new EArray<STKMS>;
    for (uint16_t s = 0; s < MarketTable[0]->stockCount && s < 20; ++s) list->Add(STKMS(0, s));
    ASSERT_EQ(CurrentRealDataClnt->Subscribe(list, uint16_t(list->GetCount())), 0);
    // Live quotes reach the market tables (the quote login cleared them).
    ASSERT_TRUE(wintest::RunUntil(
        [](void*) {
            for (uint16_t s = 0; s < MarketTable[0]->stockCount && s < 20; ++s)
                if (MarketTable[0]->reals[s].last != 0) return true;
            return false;
        },
        nullptr, 60000));
}

TEST_F(LoginSetup, TheLoginLinksEveryServedOptionWithItsUnderlyingAndListedTerms)
{
    EmptyDataFolder();
    MarketServer server(tree.Root());
    ASSERT_NO_FATAL_FAILURE(ListAsFirstServer(server));
    Later act = TypeAndLogIn("demo", "secret1");
    Later deadline = Deadline();
    ASSERT_EQ(frame->ShowLogin(0), 1);
    ASSERT_TRUE(boxes.empty()) << Readable(boxes[0].text);
    const TMarketData* om = FindMarketByKey(2301);
    const TMarketData* index = FindMarketByKey(1000);
    ASSERT_TRUE(om && index);
    auto upper = [](std::string t) {
        for (char& c : t) c = char(std::toupper(static_cast<unsigned char>(c)));
        return t;
    };
    auto codeOf = [](const STKINFO& s) { return std::string(s.code, strnlen(s.code, sizeof s.code)); };
    // The futures the options may lie on, by their code in upper case.
    std::map<std::string, const STKINFO*> futures;
    for (int16_t key : {2000, 2100, 2200}) {
        const TMarketData* m = FindMarketByKey(key);
        ASSERT_NE(m, nullptr) << key;
        for (uint16_t s = 0; s < m->stockCount; ++s) futures[upper(codeOf(m->stocks[s]))] = &m->stocks[s];
    }
    const STKINFO* csi300 = nullptr;
    for (uint16_t s = 0; s < index->stockCount; ++s)
        if (codeOf(index->stocks[s]) == "000300") csi300 = &index->stocks[s];
    ASSERT_NE(csi300, nullptr);
    // The terms the server listed: exercise style and ratio by future.
    std::map<std::string, std::pair<int32_t, int32_t>> listed;
    const std::regex item(R"re(<Item Code="([^"]+)" T3003="(\d+)" T3006="(\d+)")re");
    for (const char* market : {"SHFE", "DCE", "CZCE"}) {
        const std::string xml = testing_support::ReadBytes(tree.Path(std::string("data/") + market + "/option.xml"));
        for (std::sregex_iterator i(xml.begin(), xml.end(), item), end; i != end; ++i)
            listed[upper((*i)[1])] = {std::stoi((*i)[2]), std::stoi((*i)[3])};
    }
    ASSERT_FALSE(listed.empty());

    // Each served option as its code writes it: the future (or the index
    // option's month), the side and the strike in whole price units.
    const std::regex sideFirst(R"(([CP])(\d+)([A-Za-z]+\d{4}))"), dashed(R"(([A-Za-z]+\d{4})-([CP])-(\d+))"),
        sideInside(R"(([A-Za-z]+\d{4})([CP])(\d+))");
    const OptionsDataCenter* centre = OptionsDataCenter::GetCenter();
    int linked = 0, indexOptions = 0;
    std::vector<std::string> wrong;
    for (uint16_t s = 0; s < om->stockCount; ++s) {
        const STKINFO& o = om->stocks[s];
        const std::string code = codeOf(o);
        const uint8_t kind = om->info.types[o.type].kind;
        std::smatch p;
        std::string future, side, strike;
        if (std::regex_match(code, p, dashed)) {
            future = p[1], side = p[2], strike = p[3];
        } else if (std::regex_match(code, p, sideFirst)) {
            side = p[1], strike = p[2], future = p[3];
        } else if (std::regex_match(code, p, sideInside)) {
            future = p[1], side = p[2], strike = p[3];
        } else {
            wrong.push_back(code + ": no grammar");
            continue;
        }
        const STKINFO* underlying = kind == 112 ? csi300 : futures.count(upper(future)) ? futures[upper(future)] : nullptr;
        std::pair<int32_t, int32_t> terms{0, 1};  // index options: European, one unit
        if (kind != 112) {
            auto it = listed.find(upper(future));
            if (it == listed.end()) {
                wrong.push_back(code + ": not listed");
                continue;
            }
            terms = it->second;
        } else {
            ++indexOptions;
        }
        const OptionsData* d = centre->GetOptionsData(STKPTR(&o));
        if (!underlying || !d || centre->GetUnderlyingRecord(STKPTR(&o)) != underlying) {
            wrong.push_back(code + ": not linked to " + future);
            continue;
        }
        OptionsData r;
        std::memcpy(&r, d, sizeof r);
        if (r.callPut != (side == "C" ? -1 : 1) || r.strike != std::stoi(strike) * int32_t(o.priceDivisor) ||
            r.exerciseStyle != terms.first || r.exerciseRatio != terms.second || r.kind != kind)
            wrong.push_back(code + ": side " + std::to_string(r.callPut) + ", strike " + std::to_string(r.strike) +
                            ", style " + std::to_string(r.exerciseStyle) + ", ratio " + std::to_string(r.exerciseRatio));
        else
            ++linked;
    }
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " options, the first " << wrong[0];
    EXPECT_EQ(linked, om->stockCount);
    EXPECT_GE(linked, 2000);
    EXPECT_GT(indexOptions, 0);
}

TEST_F(LoginSetup, WhatThePagesQuoteListShowsIsSubscribedAndItsQuotesArrive)
{
    EmptyDataFolder();
    MarketServer server(tree.Root());
    ASSERT_NO_FATAL_FAILURE(ListAsFirstServer(server));
    Later act = TypeAndLogIn("demo", "secret1");
    Later deadline = Deadline();
    ASSERT_EQ(frame->ShowLogin(0), 1);
    frame->ConnectRealTime();
    ASSERT_NE(CurrentRealDataClnt, nullptr);
    ASSERT_EQ(CurrentRealDataClnt->Subscription(), nullptr);

    // The page with a quote list of the first market.
    ResetBlockTables(true);
    const int block = AddMarketBlock("first", 0);
    ASSERT_GE(block, 0);
    SetViewHost(frame);
    frame->FormShow(nullptr);
    ASSERT_NE(frame->PageWindow, nullptr);
    frame->ShowBlock(block);
    // The list asks for the subscription itself; its rows' quotes come in.
    ASSERT_TRUE(wintest::RunUntil(
        [](void*) {
            const EArray<STKMS>* keys = CurrentRealDataClnt ? CurrentRealDataClnt->Subscription() : nullptr;
            if (!keys || keys->GetCount() == 0) return false;
            const STKMS first = keys->GetData()[0];
            return first.market < MarketCount && MarketTable[first.market]->reals[first.index].last != 0;
        },
        nullptr, 60000));
    const EArray<STKMS>* keys = CurrentRealDataClnt->Subscription();
    bool allFirstMarket = true;
    for (int32_t i = 0; i < keys->GetCount(); ++i) allFirstMarket = allFirstMarket && keys->GetData()[i].market == 0;
    EXPECT_TRUE(allFirstMarket);
    EXPECT_GT(keys->GetCount(), 3);
    EXPECT_LE(keys->GetCount(), 256);
    delete frame->PageWindow;
    frame->PageWindow = nullptr;
    SetViewHost(nullptr);
    ResetBlockTables(true);
}

namespace {

bool Subscribed(const STKPTR& stock)
{
    const EArray<STKMS>* keys = CurrentRealDataClnt ? CurrentRealDataClnt->Subscription() : nullptr;
    for (int32_t i = 0; keys && i < keys->GetCount(); ++i)
        if (keys->GetData()[i].market == stock.market && keys->GetData()[i].index == stock.index) return true;
    return false;
}

}  // namespace

TEST_F(LoginSetup, AnAlertAtTheLastPriceFiresAtTheNextQuoteAndLeavesTheSubscription)
{
    EmptyDataFolder();
    MarketServer server(tree.Root());
    ASSERT_NO_FATAL_FAILURE(ListAsFirstServer(server));
    Later act = TypeAndLogIn("demo", "secret1");
    Later deadline = Deadline();
    ASSERT_EQ(frame->ShowLogin(0), 1);
    frame->ConnectRealTime();
    ASSERT_NE(CurrentRealDataClnt, nullptr);
    // The page window the subscription is built with.
    ResetBlockTables(true);
    SetViewHost(frame);
    frame->FormShow(nullptr);
    ASSERT_NE(frame->PageWindow, nullptr);
    if (!Alarm) Alarm = new TAlarm();
    Alarm->alerts.clear();
    frame->O1->Checked = true;

    // An instrument nothing else subscribes, armed with limits no quote
    // reaches: its quotes come in.
    frame->RebuildSubscription(false);
    STKPTR stock;
    for (uint16_t s = 0; s < MarketTable[0]->stockCount && stock.IsNone(); ++s)
        if (!Subscribed(STKPTR(0, 0, s))) stock = STKPTR(0, 0, s);
    ASSERT_FALSE(stock.IsNone());
    AlarmData alert = NewAlarm(stock);
    alert.up = 1e30f;
    ASSERT_EQ(Alarm->AddAlarm(alert), 0);
    frame->RebuildSubscription(false);
    ASSERT_TRUE(Subscribed(stock));
    static STKPTR watched;
    watched = stock;
    ASSERT_TRUE(wintest::RunUntil([](void*) { return MarketTable[0]->reals[watched.index].last != 0; }, nullptr, 60000));

    // Upper and lower limit at the last price: the next quote reaches one.
    const STKINFO* info = GetStockInfo(stock);
    ASSERT_NE(info, nullptr);
    const float price = float(double(MarketTable[0]->reals[stock.index].last) / double(info->priceDivisor));
    Alarm->alerts[0].up = price;
    Alarm->alerts[0].low = price;
    ASSERT_TRUE(wintest::RunUntil(
        [](void*) { return Alarm->alerts[0].flags != 0 && AlarmWindow && AlarmWindow->Visible; }, nullptr, 60000));
    EXPECT_EQ(Alarm->alerts[0].flags & ~(ALARM_UP | ALARM_LOW), 0u);
    ASSERT_EQ(AlarmWindow->rowStocks.size(), 1u);
    EXPECT_EQ(AlarmWindow->rowStocks[0], stock);
    EXPECT_EQ(std::string(AlarmWindow->AlarmGrid->Cells[0][1].Get().c_str()),
              std::string(info->name, strnlen(info->name, sizeof info->name)));
    // The rebuilt subscription no longer holds the fired alert's instrument.
    ASSERT_TRUE(wintest::RunUntil([](void*) { return !Subscribed(watched); }, nullptr, 60000));
    Alarm->alerts.clear();
    delete AlarmWindow;
    AlarmWindow = nullptr;
    delete frame->PageWindow;
    frame->PageWindow = nullptr;
    SetViewHost(nullptr);
    ResetBlockTables(true);
}

TEST_F(LoginSetup, ConnectingByHandLogsBothClientsInAgain)
{
    netpeers::LocalServer server(FullLoginScript(), tree.Root());
    AddServer(0, "本地主站", server.Port());
    WritePrivateProfileStringA("Server", "Port2", std::to_string(server.Port()).c_str(), ".\\Server.ini");
    // Only the information client was left: it goes and both come anew.
    auto* stale = new TNormalClnt();
    CurrentNormalClnt = stale;
    Later act = TypeAndLogIn("zhang", "pa55word");
    Later deadline = Deadline();
    frame->ConnectByHand();
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : Readable(boxes[0].text));
    ASSERT_NE(CurrentNormalClnt, nullptr);
    EXPECT_NE(CurrentNormalClnt, stale);
    ASSERT_NE(CurrentRealDataClnt, nullptr);
    EXPECT_EQ(frame->reconnection->ReconnectCountdown, 12);
    // Mode 1: the market states instead of the configuration downloads.
    EXPECT_EQ(server.Received(61).size(), 1u);
    EXPECT_EQ(server.Received(206).size(), 0u);
    ASSERT_TRUE(wintest::RunUntil([](void* s) { return !static_cast<netpeers::LocalServer*>(s)->Received('g').empty(); },
                                  &server, 60000));
}

namespace {
int speedTests = 0;

// Local time less UTC in minutes, as the program's clock reads them.
int ClockOffsetMinutes()
{
    for (;;) {
        SYSTEMTIME u, l, again;
        GetSystemTime(&u);
        GetLocalTime(&l);
        GetSystemTime(&again);
        if (again.wMinute != u.wMinute) continue;
        const int day = l.wDay == u.wDay ? 0 : (l.wDay == u.wDay + 1 || (l.wDay == 1 && u.wDay >= 28)) ? 1 : -1;
        return (day * 24 + l.wHour - u.wHour) * 60 + l.wMinute - u.wMinute;
    }
}

// What a first start changes in the process, put back afterwards.
struct ProcessState {
    ProcessState() : clock(SetSystemClock(nullptr))  // the real clock: the zone is what this is about
    {
        for (const char* name : {"HOME", "TZ"})
            if (const char* v = std::getenv(name)) saved.emplace_back(name, v);
    }
    ~ProcessState()
    {
        SetTimeServerForTesting(nullptr, 0);
        SetModuleFileNameOverride(nullptr);
        SetSystemClock(clock);
        ::unsetenv("TZ");
        for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
        ::tzset();
    }
    SystemClock* clock;
    std::vector<std::pair<std::string, std::string>> saved;
};
}  // namespace

// The first start of a fresh program tree laid out from the delivered files,
// with an empty home folder and no TZ on a machine in UTC: the speed test runs
// and its OK is pressed, Enter twice on the login window logs in to the local
// server with the delivered account and no typing, the time-zone question
// comes once and its Yes gives the success box; a second start asks nothing,
// runs no speed test and its clock reads UTC+8 from the start.
TEST_F(LoginSetup, AFirstStartFromTheDeliveredFilesLogsInByEnterAndAsksTheZoneOnce)
{
    ProcessState restore;
    ::unsetenv("TZ");
    ::tzset();
    LONG bias = 1;
    if (!GetSystemClock().ZoneBias(&bias) || bias != 0) GTEST_SKIP() << "the machine's own zone is not UTC: " << bias;
    fs::create_directories(tree.Path("home"));
    ::setenv("HOME", tree.Path("home").c_str(), 1);
    SetTimeServerForTesting("127.0.0.1", uint16_t(netpeers::FreePort()));  // the clock check stays on loopback

    // The program tree one level down, so that the default user folder (two
    // levels above the program folder) stays inside the temporary tree.
    const std::string program = tree.Path("inst/bin"), serverIni = program + "/Server.ini";
    fs::create_directories(tree.Path("inst/data"));
    fs::copy(std::string(CL_SOURCE_DIR) + "/resources/bin", program, fs::copy_options::recursive);
    fs::copy(std::string(CL_SOURCE_DIR) + "/resources/cfg", tree.Path("inst/cfg"), fs::copy_options::recursive);
    SetModuleFileNameOverride((program + "/chenglan").c_str());
    MarketServer server(tree.Root(), program + "/LocalServer.ini");
    ASSERT_TRUE(server.started && server.info > 0 && server.quote > 0);
    // Pointed at the local server as the run script does.
    WritePrivateProfileStringA("Server", "Address", "127.0.0.1", serverIni.c_str());
    WritePrivateProfileStringA("Server", "Port", std::to_string(server.info).c_str(), serverIni.c_str());
    WritePrivateProfileStringA("Server", "Port2", std::to_string(server.quote).c_str(), serverIni.c_str());
    WritePrivateProfileStringA("RIGHT", "svrport0", std::to_string(server.info).c_str(), serverIni.c_str());
    // This tree's settings, not the fixture's: the same generous time-out.
    WritePrivateProfileStringA("Option", "LoginTimeout", std::to_string(kFaultOnlyMs).c_str(), serverIni.c_str());

    // Boxes come from the clock check's own thread too.
    struct Boxes {
        std::mutex lock;
        std::vector<std::string> texts;
        // What stood on the screen at each box: it comes alone, first.
        std::vector<std::string> before;
        size_t Count(const std::string& text)
        {
            std::lock_guard<std::mutex> hold(lock);
            return size_t(std::count(texts.begin(), texts.end(), text));
        }
        std::vector<std::string> All()
        {
            std::lock_guard<std::mutex> hold(lock);
            return texts;
        }
    };
    auto seen = std::make_shared<Boxes>();
    SetMessageBoxAnswerer([seen](const MessageBoxCall& c) {
        TClientRight* login = OpenLoginWindow();
        std::lock_guard<std::mutex> hold(seen->lock);
        seen->texts.push_back(c.text);
        seen->before.push_back(std::string(login && login->Visible ? "login " : "") +
                               (speedTests ? "speed test" : ""));
        return (c.flags & 0xF) == MB_YESNO ? IDYES : IDOK;
    });
    const std::string question = "时区设置为东8区（北京）时，澄岚智析才能正常运行。是否调整时区？  ";
    const std::string success = "调整时区成功：澄岚智析已按东8区（北京）时间运行，无需重新启动。  ";
    speedTests = 0;
    ServerSpeedTestDialog = [](HWND owner, int selected, int* chosen) {
        ++speedTests;
        return ShowServerSpeedTest(owner, selected, chosen);
    };

    // The user: presses the speed test's OK once it has measured, and Enter
    // wherever the login window's focus is while a login can start.
    // A person takes a moment between seeing a window and pressing a key.
    int enters = 0, idle = 0;
    TTimer user(nullptr);
    user.Interval = 50;
    user.OnTimer = [&enters, &idle](TObject*) {
        if (++idle < 4) return;
        for (TCustomForm* f : Application->Forms())
            if (auto* test = dynamic_cast<TSrvSpdTestDlg*>(f)) {
                if (test->Visible && test->XPButton1->Enabled) {
                    wintest::Click(test->XPButton1->Handle, 5, 5);
                    idle = 0;
                }
                return;
            }
        TClientRight* w = OpenLoginWindow();
        if (!w || !w->Visible || !w->XPButton1->Enabled) return;
        HWND focus = GetFocus();
        if (focus != w->Edit1->Handle && focus != w->Edit2->Handle) return;
        ++enters;
        idle = 0;
        wintest::PressKey(focus, VK_RETURN);
    };

    {
        TUtilData start;
        Later deadline = Deadline();
        ASSERT_EQ(frame->ShowLogin(0), 1);
        user.Enabled = false;
        EXPECT_EQ(speedTests, 1);
        EXPECT_EQ(enters, 2);  // the user name, then the password
        const std::string tested = ReadServerStateText("SpeedTest", "LastSpeedTestData", "");
        EXPECT_NE(tested, "0");
        EXPECT_STREQ(frame->QuoteUser, "demo");
        ASSERT_NE(CurrentNormalClnt, nullptr);
        ASSERT_TRUE(MarketCount >= 1 && MarketTable[0]);

        ASSERT_TRUE(wintest::RunUntil([](void* b) { return static_cast<Boxes*>(b)->Count("调整时区成功：澄岚智析已按东8区（北京）时间运行，无需重新启动。  ") > 0; },
                                      seen.get(), 60000)) << Readable(seen->All().empty() ? std::string("none") : seen->All()[0]);
        std::vector<std::string> texts = seen->All();
        std::string all;
        for (const std::string& t : texts) all += Readable(t) + " / ";
        ASSERT_EQ(texts.size(), 2u) << all;
        EXPECT_EQ(Readable(texts[0]), Readable(question));
        EXPECT_EQ(Readable(texts[1]), Readable(success));
        EXPECT_EQ(seen->before, (std::vector<std::string>{"", ""}));  // neither login window nor speed test yet
        ASSERT_TRUE(GetSystemClock().ZoneBias(&bias));
        EXPECT_EQ(bias, -480);
        EXPECT_EQ(ClockOffsetMinutes(), 480);
        EXPECT_EQ(SavedZoneChoice(), ZoneChoice::ChinaTime);
    }

    // The second start: a new process, in the machine's zone until the
    // start-up applies the kept choice.
    ::unsetenv("TZ");
    ::tzset();
    ASSERT_EQ(ClockOffsetMinutes(), 0);
    {
        TUtilData start;
        EXPECT_EQ(ClockOffsetMinutes(), 480);
        TClientRight* w = NewForm<TClientRight>(nullptr, 0);
        w->Show();
        wintest::RunFor(300);  // the speed-test check and the clock check have run
        EXPECT_EQ(speedTests, 1);
        EXPECT_EQ(GetFocus(), w->Edit1->Handle);
        EXPECT_EQ(Readable(AnsiString(w->Edit1->Text).c_str()), "demo");
        delete w;
        EXPECT_EQ(seen->All().size(), 2u) << Readable(seen->All().back());
        EXPECT_EQ(ClockOffsetMinutes(), 480);
    }
}
