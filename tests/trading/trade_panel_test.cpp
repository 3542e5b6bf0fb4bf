// The trade panel over the stand-in trade-log library (a real library loaded
// from a temporary program tree), real settings files and real controls: the
// daily event log, the records it composes, the settings reads before and
// after a login, and the trade-record page.
#include "network/logger_binding.h"
#include "exchange_peer.h"
#include "panel_host.h"
#include "trading/trade_binding.h"
#include "platform/system/library.h"
#include "platform/system/process.h"
#include "platform/windows/msgbox.h"
#include "test_support.h"
#include "trading/trade_book.h"
#include "trading/trade_library.h"
#include "trading/trade_settings.h"

#include "foundation/startup_env.h"
#include "foundation/user_folder.h"
#include "marketdata/market_data.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"
#include "uitoolkit/xptabcontrol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// A trading library of the test's own, answering what each case sets and
// journalling the calls.
struct Library {
    // Load and ServerCount append here; the other calls answer without leaving a trace.
    std::vector<std::string> journal;
    // The position in this list is the index that ServerName is asked for.
    std::vector<std::string> servers{"电信", "联通", "移动"};
    std::string shortName = "DEMO";
    std::string account = "8800001";
    std::string tradeDate = "20240131";
    // ShortName returns this as its result, with or without a buffer to write into.
    int kind = 0;
    int closeToday = 1;
};
// The call table holds plain functions that carry no object, so their answers have to come from a
// global. SetUp assigns a fresh Library, which keeps one case's changes out of the next.
Library lib;

int Load()
{
    lib.journal.push_back("LoadTraderDll");
    return 1;
}
int ServerCount()
{
    lib.journal.push_back("GetServerCount");
    return int(lib.servers.size());
}
// An index outside the list yields an empty text: 3 with the three default servers, and also a
// negative one, which turns into a huge size_t and fails the same comparison.
int ServerName(int i, char* buffer, int size)
{
    std::snprintf(buffer, size_t(size), "%s", size_t(i) < lib.servers.size() ? lib.servers[size_t(i)].c_str() : "");
    return 0;
}
// A null buffer asks for the kind alone. With a buffer, the text is cut to 15 characters and a
// terminator.
int ShortName(char* buffer)
{
    if (buffer) std::snprintf(buffer, 16, "%s", lib.shortName.c_str());
    return lib.kind;
}
int FullName(char* buffer)
{
    std::snprintf(buffer, 256, "演示期货");
    return 0;
}
// Each output may be null and is then skipped. Name and password come back empty, so the account
// is the only answer a case can set.
int Investor(char* name, char* account, char* password)
{
    if (name) name[0] = 0;
    if (account) std::snprintf(account, 16, "%s", lib.account.c_str());
    if (password) password[0] = 0;
    return 0;
}
int TradeDate(char* buffer)
{
    std::snprintf(buffer, 16, "%s", lib.tradeDate.c_str());
    return 0;
}
int CloseToday(const char*) { return lib.closeToday; }
bool HasCFMMC() { return true; }
// The initialiser is positional, so the functions must stand in the order of the table's members.
// Load and ServerCount have the same signature; the compiler would accept them swapped.
const TradeLibraryCalls kLibrary{Load, ServerCount, ServerName, ShortName, FullName,
                                 Investor, TradeDate, CloseToday, HasCFMMC};

// 5 shifted by 30 is 5368709120 bytes, which the disk record shows as 5120M (5 times 1024). The
// ull suffix keeps the shift out of int, where it would overflow.
bool FiveGiB(const char*, uint64_t* bytes)
{
    *bytes = 5ull << 30;
    return true;
}
// Leaves the byte count unwritten; the false result alone says that there is no answer.
bool NoDrive(const char*, uint64_t*) { return false; }

std::string Text(const AnsiString& s) { return std::string(s.c_str()); }

std::vector<std::string> Items(TStrings* items)
{
    std::vector<std::string> out;
    for (int i = 0; i < items->GetCount(); ++i) out.push_back(Text(items->Get(i)));
    return out;
}

// Gives each case its own program tree, a fresh answering library and a panel. Much of what the
// panel works with is process-wide (the user folder, the logger table, the trade settings, the
// book), so whatever SetUp or a case changes there has to be put back in TearDown.
class TradePanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken before SetUserFolder below replaces the global, so that TearDown can restore it.
        saved = UserFolder;
        // copy_file makes no folders; it relies on the tree already having its bin folder.
        fs::copy_file(STANDIN_LOGGER_V1, tree.Path("bin/vmlogger.so"));
        SetLibraryFolder(tree.Path("bin"));
        // Drops the entries an earlier case bound. OpenDay looks at LoggerDll.Open to decide
        // whether it must load the library, and a stale pointer would make it skip that.
        std::memset(&LoggerDll, 0, sizeof LoggerDll);
        // The slash at the end matters: paths are made by appending the account directly to the
        // user folder.
        SetUserFolder((tree.Path("user") + "/").c_str());
        lib = Library();
        InstallTradeLibrary(&kLibrary);
        // Boxes are recorded as "caption|text" and answered with OK, so a case can compare them
        // after the call. The lambda holds this fixture's address and must be replaced before the
        // fixture goes away; TearDown does so through FailOnMessageBox.
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c.caption + "|" + c.text);
            return IDOK;
        });
        // Built last, with the folders, the library and the box answerer already in place.
        host = new PanelHost;
    }
    void TearDown() override
    {
        // The panel goes first, while the library, the folders and the box answerer it was built
        // with are still there.
        delete host;
        InstallTradeLibrary(nullptr);
        SetLibraryFolder("");
        SetUserFolder(saved.c_str());
        SetFreeSpaceQuery(nullptr);
        TradeSettings = TTradeSettings();
        GrapPriceMode = 0;
        TradeBook::Instance().Clear();
        FailOnMessageBox();
    }
    TTradePanel& Panel() { return host->panel; }
    // With the defaults this is user/8800001/tradelog/20240131.phl inside the tree.
    std::string DayFile(const char* account = "8800001", const char* day = "20240131")
    {
        return tree.Path("user/") + account + "/tradelog/" + day + ".phl";
    }
    // Binds the log library only if no earlier call in the case did, then opens the default
    // account's day. The checks are EXPECT and not ASSERT because an ASSERT can't be used in a
    // function that returns a value; after a failure the path is still returned.
    std::string OpenDay()
    {
        EXPECT_TRUE(LoggerDll.Open || LoadLoggerDll() == 1);
        EXPECT_TRUE(Panel().OpenTradeLog("8800001", 20240131));
        return DayFile();
    }

    // Destroyed with the fixture, after TearDown has run, so the files are still there while the
    // panel is being deleted.
    TempTree tree;
    std::string saved;
    // A plain pointer, so that a case can delete the panel and build a new one halfway. Whoever
    // deletes it must assign a new panel or null, as TearDown deletes it again.
    PanelHost* host = nullptr;
    std::vector<std::string> boxes;
};

// The panel over the stand-in trading library (not logged in): three
// servers, a close-today answer, the full name 演示期货.
class StandInPanel : public TradePanelTest {
protected:
    // The base has by now installed kLibrary and built a panel. Its table is taken out again and
    // TraderDll zeroed, so that the answers come from the library file laid into the tree and not
    // from a binding of an earlier case.
    void SetUp() override
    {
        TradePanelTest::SetUp();
        InstallTradeLibrary(nullptr);
        std::memset(&TraderDll, 0, sizeof TraderDll);
        InstallStandIns(tree, 0, STANDIN_TRADER, System(1));
    }
    // The panel is deleted before the table is zeroed. Setting host to null turns the base's
    // second delete into a no-op.
    void TearDown() override
    {
        delete host;
        host = nullptr;
        std::memset(&TraderDll, 0, sizeof TraderDll);
        TradePanelTest::TearDown();
    }
    static std::string System(int closeToday)
    {
        return "Servers=电信,联通,移动\nName=演示期货\nCloseToday=" + std::to_string(closeToday) + "\n";
    }
    // A journal that was not written reads as empty text, so a case can compare with "" without
    // asking first whether the file exists.
    std::string Journal() { return Exists(tree.Path("journal.txt")) ? ReadBytes(tree.Path("journal.txt")) : ""; }
    // Has to list the same names in the same order as the Servers line in System.
    const std::vector<std::string> servers{"电信", "联通", "移动"};
};

}  // namespace

TEST_F(TradePanelTest, LogOpensTheDaysFileOfTheAccountAndTakesTheRecords)
{
    ASSERT_EQ(LoadLoggerDll(), 1);
    ASSERT_TRUE(Panel().OpenTradeLog("8800001", 20240131));
    // Opening the log made the account's folder; the case itself creates none.
    EXPECT_TRUE(fs::is_directory(tree.Path("user/8800001/tradelog")));
    Panel().WriteTradeLog(3072, "1|1|");
    // The two texts are joined by a further bar: "0|" and "17" become "0||17", so the line in the
    // file is 3012|0||17.
    Panel().WriteTradeLogTexts(3012, "0|", "17");
    // A second open (the trading day replacing the local date) closes the first.
    ASSERT_TRUE(Panel().OpenTradeLog("8800001", 20240201));
    // Number 0 is written like the others, so the line starts "0|0|": first the number, then the
    // text's own leading 0.
    Panel().WriteTradeLog(0, "0|用户放弃下单");
    Panel().CloseTradeLog();
    Panel().WriteTradeLog(3072, "1|0|");  // closed: lost, as the library ignores handle 0
    EXPECT_EQ(ReadBytes(DayFile()), "3072|1|1|\n3012|0||17\n");
    EXPECT_EQ(ReadBytes(DayFile("8800001", "20240201")), "0|0|用户放弃下单\n");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TradePanelTest, LogThatCannotBeOpenedShowsTheLibrarysTextAndThePath)
{
    ASSERT_EQ(LoadLoggerDll(), 1);
    fs::create_directories(DayFile());  // a folder where the file should be
    EXPECT_FALSE(Panel().OpenTradeLog("8800001", 20240131));
    EXPECT_FALSE(Panel().TradeLogOpen());
    // The box shows the path with backslashes after the user folder, so it can't be compared with
    // DayFile, which uses slashes.
    const std::string path = std::string(UserFolder) + "8800001\\tradelog\\20240131.phl";
    EXPECT_EQ(boxes, (std::vector<std::string>{"错误|无法创建日志，无法创建文件。\n\n" + path}));
}

TEST_F(TradePanelTest, AccountsThatAreNoPlainFolderNameOpenNoLog)
{
    ASSERT_EQ(LoadLoggerDll(), 1);
    // "../x" would lead out of the user folder to x in the tree's root, which is looked for below.
    // The digits are 16 characters long, one more than a 16-byte buffer holds with its terminator.
    // "a\b" is here because a backslash also separates folders in Windows paths.
    for (const char* account : {"../x", "a/b", "..", "", "1234567890123456", "a\\b"}) {
        SCOPED_TRACE(account);
        // Emptied for each account, so the count below speaks of this account alone.
        boxes.clear();
        EXPECT_FALSE(Panel().OpenTradeLog(account, 20240131));
        ASSERT_EQ(boxes.size(), 1u);
        // rfind with position 0 is a test for the beginning only; the wording after the comma is
        // left open.
        EXPECT_EQ(boxes[0].rfind("错误|无法创建日志，", 0), 0u) << boxes[0];
    }
    // Nothing was made beside or inside the user folder.
    EXPECT_FALSE(fs::exists(tree.Path("x")));
    EXPECT_TRUE(fs::is_empty(tree.Path("user")));
    std::set<std::string> top;
    for (const auto& e : fs::directory_iterator(tree.Root())) top.insert(e.path().filename().string());
    EXPECT_EQ(top, (std::set<std::string>{"bin", "cfg", "data", "user"}));
}

TEST_F(TradePanelTest, PurgeKeepsTheTradingDayAndThirtyDaysBefore)
{
    // The account is the one lib answers by default. PurgeOldTradeLogs is given only a date, so
    // this folder has to agree with the library's account.
    const std::string folder = tree.Path("user/8800001/tradelog/");
    fs::create_directories(folder + "20200101.phl");  // a folder is never deleted
    for (const char* name : {"20240131.phl", "20240101.phl", "20231231.phl", "abc.phl", "20231231.txt"})
        WriteBytes(folder + name, "x");
    // Thirty days before 20240131 is 20240101, the last day kept; 20231231 is 31 days back and
    // goes. abc.phl goes too, although its name is no date, while 20231231.txt stays because of
    // its ending.
    Panel().PurgeOldTradeLogs(20240131);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(folder)) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"20200101.phl", "20240131.phl", "20240101.phl", "20231231.txt"}));

    // An account the library names that is no folder name purges nothing.
    lib.account = "../8800001";
    // Old enough to be purged under the account's plain name, so its survival shows that the
    // changed account stopped the purge.
    WriteBytes(folder + "20000101.phl", "x");
    Panel().PurgeOldTradeLogs(20240131);
    EXPECT_TRUE(fs::exists(folder + "20000101.phl"));
}

TEST_F(TradePanelTest, RecordsComposedHereHaveTheirGoldenTexts)
{
    const std::string file = OpenDay();

    // Written as 2.30.5012: the last four digits form the third part, and the 2030 before them
    // gives 2 and 30.
    ProgramVersion = 20305012;
    Panel().LogProgramVersion();
    // Process-wide and not restored by TearDown, so it is put back here.
    ProgramVersion = 0;

    SetFreeSpaceQuery(FiveGiB);
    Panel().LogDiskFree();
    SetFreeSpaceQuery(NoDrive);
    Panel().LogDiskFree();  // no answer: no record

    // Prices are whole thousandths: 3512000 is written as 3512.000. In the record the bid comes
    // before the ask, each as price and volume, so this quote gives 3512.000|0.000|0|3513.000|7.
    STKREAL q{};
    q.last = 3512000;
    q.bids[0] = {0, 0};  // no bid
    q.asks[0] = {3513000, 7};
    TICKSNAPSHOT t{};
    // The record walks these arrays by column, as last, bid and ask of each tick:
    // 3511.000|3510.000|3512.000 first. INT32_MIN in the third tick is written as 0.000, just like
    // the real 0 in the fourth, so the record doesn't tell them apart.
    const int32_t last[5] = {3511000, 3510000, INT32_MIN, 0, 3509000};
    const int32_t bid[5] = {3510000, 3509000, 3508000, 0, 3507000};
    const int32_t ask[5] = {3512000, 3511000, 3510000, 0, 3510500};
    std::memcpy(t.last, last, sizeof last);
    std::memcpy(t.bid, bid, sizeof bid);
    std::memcpy(t.ask, ask, sizeof ask);
    char buffer[512];
    Panel().LogQuoteSnapshot("cu2405", q, t, buffer);

    // A reference to the process-wide settings, so the assignments last beyond this case until
    // TearDown assigns a default TTradeSettings.
    TTradeSettings& s = TradeSettings;
    s.ExpressOrder = true;
    s.Autopending1 = 2;
    s.DefaultPrice = 1;
    s.AutoAdjustPrice = 3;
    s.OrderHedgeFlag = '2';
    s.PriceOffset = -2;
    s.TimeOut = 8;
    s.TimeOutS = 6;
    s.ReInputOrder = false;
    s.StopTriggerMethodL = 1;
    // Mostly distinct numbers help to find a field in the long record: the 4 is this one, -2|8 are
    // PriceOffset and TimeOut, and 5|2 are StopTriggerP and StopPPrice.
    s.StopTrigger = 4;
    s.StopLPrice = 3;
    s.StopTriggerP = 5;
    s.StopPPrice = 2;
    s.StopExpiredDefault = 0;
    Panel().LogTradeSettings();
    // Closed before the file is read back and compared as a whole, so an extra record would fail
    // the case as well as a missing one.
    Panel().CloseTradeLog();

    const std::string settings = "1|1|0|1|0|1|0|1|3|2|0|-2|8|0|0|1|4|3|0|6|1|0|1|5|2|0|6|1|0|0|0|0|0|0|";
    // Checks the expected text itself: 34 fields, each closed by a bar. It would catch a slip in
    // the literal before the comparison with the file.
    EXPECT_EQ(std::count(settings.begin(), settings.end(), '|'), 34);
    EXPECT_EQ(ReadBytes(file),
              "3002|0|2.30.5012\n"
              "3001|1|/:|5120M\n"
              "3003|cu2405|3512.000|0.000|0|3513.000|7|3511.000|3510.000|3512.000|3510.000|3509.000|3511.000|"
              "0.000|3508.000|3510.000|0.000|0.000|0.000|3509.000|3507.000|3510.500\n"
              "3004|" + settings + "\n");
}

TEST_F(StandInPanel, BeforeLoginReadsTheModeAccountsServersAndSecurityKind)
{
    const std::string defaults = tree.Path("cfg/Consign.ini");
    const std::string login = tree.Path("user/Consign.ini");
    // "SimpleUI": stored value -> mode, and the radio checked.
    for (auto [stored, mode] : {std::pair{"0", 1}, {"1", 0}, {"2", 2}, {"7", 0}, {"-1", 0}}) {
        SCOPED_TRACE(stored);
        WriteBytes(defaults, std::string("[Script]\nSimpleUI=") + stored + "\n");
        Panel().LoadTradeSettings(0);
        EXPECT_EQ(TradeSettings.OrderPanelMode, mode);
        // Looks at all three radios, so a button left checked from the stored value before would
        // show.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(bool(Panel().XPRadioButtonUI[i]->Checked), i == mode) << i;
    }
    // The user's own choice comes before the delivered one.
    WriteBytes(login, "[Script]\nSimpleUI=2\n");
    Panel().LoadTradeSettings(0);
    EXPECT_EQ(TradeSettings.OrderPanelMode, 2);
    fs::remove(login);

    // Saved accounts, the server and the security kind.
    struct Case {
        // The text of cfg/Consign.ini; login below is that of user/Consign.ini. Both files are
        // rewritten for each case, with empty text where it has nothing to say.
        const char* defaults;
        const char* login;
        std::vector<std::string> accounts;
        int server;
        std::vector<std::string> kinds;
        int kind;
    };
    // Without AccountCount the single Account counts. With it the numbered entries do: a count of
    // 3 without Account1 gives A and C, and a count of 0 gives none, even with Account=B there.
    // Server 5 is beyond the three servers and falls back to 0. NoSK=1 removes the second kind, so
    // a stored SecType=1 has nothing to select and becomes 0; NoSK=2 keeps both and starts on the
    // second.
    const Case cases[] = {
        {"", "[DEMO]\nAccount=A1\nserver=1\n", {"A1"}, 1, {"验证码", "动态密码"}, 0},
        {"", "[DEMO]\nAccountCount=3\nAccount0=A\nAccount2=C\nserver=5\n", {"A", "C"}, 0, {"验证码", "动态密码"}, 0},
        {"", "[DEMO]\nAccountCount=0\nAccount0=A\nAccount=B\n", {}, 0, {"验证码", "动态密码"}, 0},
        {"[UI]\nNoSK=1\n", "[UI]\nSecType=1\n", {}, 0, {"验证码"}, 0},
        {"[UI]\nNoSK=2\n", "", {}, 0, {"验证码", "动态密码"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.defaults) + c.login);
        // A new panel for each case, so that the lists and selections seen below can't be left
        // over from the one before.
        delete host;
        host = new PanelHost;
        WriteBytes(defaults, c.defaults);
        WriteBytes(login, c.login);
        Panel().LoadTradeSettings(0);
        EXPECT_EQ(Items(Panel().XPComboBox1->Items), c.accounts);
        // -1 is no selection, which goes with an empty account list; otherwise the first account
        // is selected.
        EXPECT_EQ(Panel().XPComboBox1->ItemIndex, c.accounts.empty() ? -1 : 0);
        EXPECT_EQ(Items(Panel().XPListBox1->Items), servers);
        EXPECT_EQ(Panel().XPListBox1->ItemIndex, c.server);
        EXPECT_EQ(Items(Panel().XPComboBoxSecurityType->Items), c.kinds);
        EXPECT_EQ(Panel().XPComboBoxSecurityType->ItemIndex, c.kind);
        EXPECT_EQ(Text(Panel().Label18->Caption), "请使用演示期货网上交易软件的银期转帐功能。");
        EXPECT_TRUE(Panel().XPButtonCFMMC->Visible);
        // The value when neither file names a QueryInterval.
        EXPECT_EQ(Panel().QueryInterval, 10000);
    }
}

TEST_F(StandInPanel, PositionsSpeakTheBoundTradingSystemsWords)
{
    struct Case {
        const char* shortName;
        std::vector<std::string> columns;  // volume, available, average price
    } cases[] = {
        {"ZHENGDA", {"购货量", "可用", "订立均价"}},
        {"SSEFC", {"购货量", "可用", "订立均价"}},
        {"DEMO", {"订货量", "可转", "订货均价"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortName);
        // Written before the panel is rebuilt and the settings are loaded, since the short name
        // picks the words.
        WriteStandInSettings(tree, 0, System(1) + "ShortName=" + c.shortName + "\n");
        delete host;
        host = new PanelHost;
        Panel().LoadTradeSettings(0);
        // A step of its own after LoadTradeSettings; the captions are checked only once it has
        // run.
        Panel().ShowTradeSystemWords();
        TListColumns* columns = Panel().XPListView3->Columns;
        EXPECT_EQ((std::vector<std::string>{Text(columns->Items(3)->Caption), Text(columns->Items(4)->Caption),
                                            Text(columns->Items(5)->Caption)}),
                  c.columns);
        // The tree's fourth node takes the same word as the volume column.
        EXPECT_EQ(Text(Panel().XPTreeView1->Items->Item(3)->Text), c.columns[0]);
        EXPECT_EQ(Text(columns->Items(2)->Caption), "属性") << "the other columns keep theirs";
    }
}

TEST_F(StandInPanel, BeforeLoginOffsetsQueryButtonsNavigationAndKeypad)
{
    // Process-wide; TearDown sets it back to 0.
    GrapPriceMode = 1;
    WriteBytes(tree.Path("cfg/Trading.ini"), "[Option]\nShowCloseYesday=1\nAllowQuaryMaxVol=0\n");
    WriteBytes(tree.Path("cfg/usersetting.ini"),
               "[treeView]\ntreeItem1=行情:web1\ntreeItem2=资讯:web2\n[chaxun]\nItem0=历史成交\n");
    WriteBytes(tree.Path("cfg/Consign.ini"), "[UI]\nQueryInterval=3\n");
    Panel().LoadTradeSettings(0);
    EXPECT_EQ(Items(Panel().ComboBox1002->Items),
              (std::vector<std::string>{"1.订立", "2.转今", "3.转昨", "4.买开", "5.卖开"}));
    EXPECT_EQ(Panel().ComboBox1002->DropDownCount, 5);
    EXPECT_FALSE(Panel().XPButton1026->Enabled);
    EXPECT_FALSE(Panel().XPButton39->Enabled);
    // The file gives seconds and the panel keeps milliseconds: 3 becomes 3000.
    EXPECT_EQ(Panel().QueryInterval, 3000);
    // Both counts are taken after the first load; the second load below must leave them unchanged.
    const int nodes = Panel().XPTreeView1->Items->GetCount();
    const int tabs = Panel().XPTabControl2->Tabs->GetCount();
    // An ASSERT, because the lines below index from the end and nodes - 2 must not be negative.
    ASSERT_GE(nodes, 2);
    // The two entries are added at the end in the file's order, and only the part before the colon
    // becomes the node's text.
    EXPECT_EQ(Text(Panel().XPTreeView1->Items->Item(nodes - 2)->Text), "行情");
    EXPECT_EQ(Text(Panel().XPTreeView1->Items->Item(nodes - 1)->Text), "资讯");
    EXPECT_EQ(Panel().XPTreeView1->Items->Item(nodes - 1)->ImageIndex, 4);
    EXPECT_EQ(Text(Panel().XPTabControl2->Tabs->Get(tabs - 1)), "历史成交");

    // A library without close-today names both close items 转让.
    WriteStandInSettings(tree, 0, System(0));
    // Joins the captions of the ten keys in key order, so two layouts can be compared as strings.
    auto keypad = [this] {
        std::string digits;
        for (int i = 0; i < 10; ++i) digits += Text(Panel().SoftKeys[i]->Caption);
        return digits;
    };
    // The layout of the first load, taken before the next load shuffles the keys again.
    std::vector<std::string> orders{keypad()};
    Panel().LoadTradeSettings(0);
    orders.push_back(keypad());
    EXPECT_EQ(Items(Panel().ComboBox1002->Items),
              (std::vector<std::string>{"1.订立", "2.转让", "3.转让", "4.买开", "5.卖开"}));
    // The second reset adds no navigation node and no query tab.
    EXPECT_EQ(Panel().XPTreeView1->Items->GetCount(), nodes);
    EXPECT_EQ(Panel().XPTabControl2->Tabs->GetCount(), tabs);
    // Each reset's keypad is a permutation of the ten digits; the orders
    // differ (a repeat within a few resets has odds below one in a million).
    for (int i = 0; i < 3 && orders.back() == orders.front(); ++i) {
        // Runs only while the newest layout equals the first, at most three more times.
        Panel().LoadTradeSettings(0);
        orders.push_back(keypad());
    }
    // Each layout is copied, because sorting in place would destroy the order that the last check
    // still compares.
    for (std::string o : orders) {
        std::sort(o.begin(), o.end());
        EXPECT_EQ(o, "0123456789");
    }
    EXPECT_NE(orders.back(), orders.front());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(StandInPanel, BeforeLoginWithoutTheLogLibraryCallsNothingOfTheTradingLibrary)
{
    // The trade-log library is the condition for binding: without it the set-up stops before it
    // reaches the trading library, whose file is still in the tree.
    fs::remove(tree.Path("bin/vmlogger.so"));
    WriteBytes(tree.Path("cfg/Consign.ini"), "[Script]\nSimpleUI=0\n");
    // A marker that a set-up going further than it should could overwrite.
    Panel().XPButton5->Caption = "form";
    Panel().LoadTradeSettings(0);
    EXPECT_EQ(Journal(), "") << "the trading library is not even loaded";
    EXPECT_FALSE(TradingLibraryBound());
    EXPECT_EQ(TradeSettings.OrderPanelMode, omNormal);
    EXPECT_EQ(Text(Panel().XPButton5->Caption), "form");
    EXPECT_EQ(Panel().XPListBox1->Items->GetCount(), 0);
}

TEST_F(TradePanelTest, TradeRecordPageShowsTheDaysRecordTexts)
{
    const std::string folder = tree.Path("user/8800001/tradelog/");
    fs::create_directories(folder);
    WriteBytes(folder + "20240131traderec.txt", "first record");
    // A numbered page replaces the last letter of "traderec" by its number.
    WriteBytes(folder + "20240131tradere1.txt", "second numbered");
    TXPTabControl* tabs = Panel().XPTabControl5;
    // Tab 0 shows the plain file and tab 2 the one numbered 1. Tab 1 has no file and comes last,
    // when the memo still holds the text before it, so an empty result also shows that the old
    // text was removed.
    const std::pair<int, const char*> cases[] = {{0, "first record"}, {2, "second numbered"}, {1, ""}};
    for (auto [tab, text] : cases) {
        SCOPED_TRACE(tab);
        tabs->TabIndex = tab;
        Panel().XPTabControl5Change(tabs);
        const std::string shown = Text(Panel().XPMemo2->Lines->GetText());
        // The memo may add line ends to the text, so a page is compared by its beginning, and an
        // empty page may still hold carriage returns and line feeds.
        if (*text) EXPECT_EQ(shown.rfind(text, 0), 0u) << shown;
        else EXPECT_EQ(shown.find_first_not_of("\r\n"), std::string::npos) << shown;
    }
    EXPECT_TRUE(boxes.empty());
}

