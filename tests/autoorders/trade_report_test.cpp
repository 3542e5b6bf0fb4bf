// The trade report over hand-made statement tables: the page against golden
// files, the close statistics and their matching pass, the mark-to-market
// total, the equity picture by its pixels and its drawing calls, escaping of
// statement texts in the page and the viewer, and a user folder that
// cannot be written. The report writes into the user folder alone.
#include "autoorders/equity_chart.h"
#include "autoorders/report_statistics.h"
#include "autoorders/statement_dialog.h"
#include "autoorders/statement_parsers.h"
#include "autoorders/trade_report.h"
#include "foundation/user_folder.h"
#include "platform/base/gbk.h"
#include "platform/canvas/gdi.h"
#include "platform/files/fileapi.h"
#include "platform/testing.h"
#include "platform/windows/msgbox.h"
#include "build_paths.h"
#include "test_support.h"
#include "vcl/vcl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// Cuts a text longer than N - 1 bytes and ends it with a zero, which strncpy leaves out when the
// text fills the whole count. A shorter text leaves the rest of the field zeroed.
template <size_t N>
void Put(char (&field)[N], const char* text)
{
    std::strncpy(field, text, N - 1);
    field[N - 1] = 0;
}

// Prices come in the order open, close, then the profit, then the previous settlement. The profit
// is given, not worked out from the prices, so a row may hold any figure a test needs.
PingCangMingXi Close(const char* no, const char* closeDate, const char* exchange, const char* contract,
                     const char* openDate, const char* direction, int32_t volume, double openPrice, double closePrice,
                     double profit, double prevSettle)
{
    PingCangMingXi c{};
    Put(c.closeNo, no);
    Put(c.closeDate, closeDate);
    Put(c.exchange, exchange);
    Put(c.contract, contract);
    Put(c.openDate, openDate);
    Put(c.direction, direction);
    c.volume = volume;
    c.openPrice = openPrice;
    c.closePrice = closePrice;
    c.closeProfit = profit;
    c.prevSettle = prevSettle;
    return c;
}

// The profit is 0 unless given. That default matters: the matching pass of the statistics fills in
// closing trades only while they have no profit of their own.
ChengJiaoJiLu Trade(const char* contract, const char* direction, const char* openClose, const char* no, int32_t volume,
                    double profit = 0)
{
    ChengJiaoJiLu t{};
    Put(t.contract, contract);
    Put(t.direction, direction);
    Put(t.openClose, openClose);
    Put(t.tradeNo, no);
    t.volume = volume;
    t.closeProfit = profit;
    return t;
}

StatementEquity Equity(const char* date, double value)
{
    StatementEquity e{};
    Put(e.date, date);
    e.value = value;
    return e;
}

// Two contracts, long and short closes, a win, a loss and a close of exactly
// 0, open positions of both layouts, a deposit.
void FillFixture(StatementTables& t)
{
    // Emptied first, so that filling the same tables again gives the same rows and not twice as
    // many.
    t.Clear();
    Put(t.AccountId, "880001");
    Put(t.AccountName, "张三");
    t.PriceBegin.Add(Equity("20240102", 100000));
    t.PriceBegin.Add(Equity("20240103", 101500.5));
    t.PriceBegin.Add(Equity("20240104", 99800));
    t.PriceEnd.Add(Equity("20240104", 99800));
    t.KeYongZiJin.Add(60000);
    t.BaoZhengJin.Add(39800);
    t.ChuRuJin.Add(5000);
    // Two rows each for fees and realised profit, so that a total taken from one row alone shows:
    // 12.5 + 7.5 = 20 and 1200 - 300 = 900.
    t.ShouXuFei.Add(12.5);
    t.ShouXuFei.Add(7.5);
    t.PingCangYingKui.Add(1200);
    t.PingCangYingKui.Add(-300);
    t.ChiCangYingKui.Add(450);
    // Not in date order: the report sorts them.
    t.PingCangMingXi.Add(Close("C2", "20240104", "SHFE", "cu2405", "20240102", "买", 2, 70000, 69500, 5000.5, 69800));
    // The direction is that of the closing deal: 卖 sells out a long position and 买 buys back a
    // short one. So both m2405 closes count as long and the cu2405 close as short.
    t.PingCangMingXi.Add(Close("C1", "20240103", "DCE", "m2405", "20240103", "卖", 3, 3500, 3480, -600, 3490));
    t.PingCangMingXi.Add(Close("C3", "20240104", "DCE", "m2405", "20240102", "卖", 1, 3450, 3450, 0, 3460));
    // T0 is an opening trade and no close detail has its number. The three closing trades carry
    // the numbers of the details C1 to C3, by which the statistics pair them.
    t.ChengJiaoJiLu.Add(Trade("cu2405", "卖", "开", "T0", 2));
    t.ChengJiaoJiLu.Add(Trade("m2405", "卖", "平", "C1", 3));
    t.ChengJiaoJiLu.Add(Trade("cu2405", "买", "平", "C2", 2));
    t.ChengJiaoJiLu.Add(Trade("m2405", "卖", "平", "C3", 1));
    ChiCangMingXi framed{};
    Put(framed.contract, "cu2405");
    Put(framed.hedge, "投机");
    framed.buyVolume = 1;
    framed.buyPrice = 70100;
    framed.positionProfit = 300;
    framed.margin = 10515;
    t.ChiCangMingXi.Add(framed);
    // Starts from an empty row again, or the bought volume and price of cu2405 would stay in the
    // m2405 row, which is sold only.
    framed = ChiCangMingXi{};
    Put(framed.contract, "m2405");
    Put(framed.hedge, "投机");
    framed.sellVolume = 2;
    framed.sellPrice = 3470.5;
    framed.positionProfit = -80;
    framed.margin = 694.1;
    t.ChiCangMingXi.Add(framed);
    // The same two positions once more in the other layout, which also has a date, an exchange and
    // a settlement price.
    ChiCangMingXiJsd ledger{};
    Put(ledger.date, "20240104");
    Put(ledger.exchange, "SHFE");
    Put(ledger.contract, "cu2405");
    Put(ledger.hedge, "投");
    ledger.buyVolume = 1;
    ledger.buyPrice = 70100;
    ledger.settlePrice = 70400;
    ledger.positionProfit = 300;
    ledger.margin = 10515;
    t.ChiCangMingXiJsd.Add(ledger);
    ledger = ChiCangMingXiJsd{};
    Put(ledger.date, "20240104");
    Put(ledger.exchange, "DCE");
    Put(ledger.contract, "m2405");
    Put(ledger.hedge, "投");
    ledger.sellVolume = 2;
    ledger.sellPrice = 3470.5;
    ledger.settlePrice = 3430.5;
    ledger.positionProfit = -80;
    ledger.margin = 694.1;
    t.ChiCangMingXiJsd.Add(ledger);
}

const std::string kGolden = CL_GOLDEN_DIR;

// A white template of the shipped picture's size.
void WriteTemplate(const TempTree& tree)
{
    // Tests run with the tree's bin as working folder, so the report and the chart reach this file
    // by the relative name images\Sample.bmp.
    std::filesystem::create_directories(tree.Path("bin/images"));
    TBitmap b;
    b.SetSize(400, 220);
    b.SaveToFile(tree.Path("bin/images/Sample.bmp").c_str());
}

// Gives each test its own folder tree, filled tables and a user folder inside the tree. Message
// boxes are answered with OK and kept in boxes, so a test that expects none has to check that the
// list is empty.
class TradeReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each box is kept as caption|text in readable form, which is how the tests below spell
        // the expected failure box.
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(Readable(c.caption + "|" + c.text));
            return IDOK;
        });
        WriteTemplate(tree);
        FillFixture(t);
        // The user folder is a setting of the whole process, so its text is copied here before it
        // is replaced and put back in TearDown.
        savedUser = UserFolder;
        // The closing slash is needed: file names are appended straight to this text, as the check
        // of the viewer's address below shows.
        SetUserFolder((tree.Path("user") + "/").c_str());
    }
    void TearDown() override
    {
        // Done while the tree still exists. The box handler set in SetUp holds a pointer to this
        // object, so it too must be replaced before the object goes away.
        SetUserFolder(savedUser.c_str());
        FailOnMessageBox();
    }
    // Returns the raw bytes, which are GBK. The Chinese literals in this file are searched for in
    // them directly, so they must be compiled to the same encoding; Readable is for comparisons
    // and messages that people read.
    std::string Page() { return ReadBytes(tree.Path("user/toji.txt")); }

    TempTree tree;
    StatementTables t;
    std::vector<std::string> boxes;
    std::string savedUser;
};

// The program folder's files, by name, size and change time.
std::vector<std::string> FolderState(const std::string& folder)
{
    std::vector<std::string> state;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        // The change time goes in down to the nanosecond, so that a file rewritten with the same
        // content still shows as touched.
        state.push_back(e.path().string() + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) +
                        "." + std::to_string(st.st_mtim.tv_nsec));
    }
    // A directory iterator promises no order, so two lists of the same folder can be compared only
    // once sorted.
    std::sort(state.begin(), state.end());
    return state;
}

TEST_F(TradeReport, PageAndItsCopyEqualTheGoldenPageForBothPositionLayouts)
{
    WriteBytes(tree.Path("bin/style.css"), ".red { color: red }");
    // Taken after the style sheet is written and before the first report, so any later difference
    // comes from the report itself.
    const std::vector<std::string> program = FolderState(tree.Path("bin"));
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        // A report changes its tables: it writes profits into the closing trades and adds
        // statistics. Each layout therefore starts from fresh rows.
        FillFixture(t);
        ASSERT_TRUE(BuildReport(t, {"20240102", "20240105", kind}, nullptr));
        const std::string golden =
            Utf8ToGbk(ReadBytes(kGolden + "/report_kind" + std::to_string(kind) + ".html"));
        // Stops at a golden file that is missing or empty, before the comparisons would blame the
        // page for it.
        ASSERT_FALSE(golden.empty());
        // The readable comparison comes first for the sake of its message; the one after it is the
        // strict check, byte for byte.
        EXPECT_EQ(Readable(Page()), Readable(golden));
        EXPECT_EQ(Page(), golden);
        EXPECT_EQ(ReadBytes(tree.Path("user/toji.html")), golden);
        EXPECT_TRUE(Exists(tree.Path("user/images/Report_05.bmp")));
        // The page's style sheet beside it; the program folder as delivered.
        EXPECT_EQ(ReadBytes(tree.Path("user/style.css")), ".red { color: red }");
        EXPECT_EQ(FolderState(tree.Path("bin")), program);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TradeReport, ShippedTemplateAndStyleSheetServeThePage)
{
    const std::string resources = CL_RESOURCES_DIR;
    TBitmap shipped;
    shipped.LoadFromFile((resources + "/bin/images/Sample.bmp").c_str());
    EXPECT_GE(shipped.Width, 395);
    EXPECT_GE(shipped.Height, 214);
    const std::string css = ReadBytes(resources + "/bin/style.css");
    // The blank after the name is part of the search. Without it .report_contect_bot would be
    // found inside .report_contect_bot_sm even if its own rule were gone.
    for (const char* cls : {".report_main", ".report_bt", ".report_contect_title", ".report_contect_nav",
                            ".report_contect_zi", ".report_tab1", ".report_tab2", ".write", ".red", ".green",
                            ".report_contect_bot", ".report_contect_bot_sm"})
        EXPECT_NE(css.find(std::string(cls) + " "), std::string::npos) << cls;
}

// The statistics of one contract's groups: count, lots, profit.
struct Groups {
    // Expected values are written in this order, each as count, lots and profit: {2, 4, -600} is
    // two closes of four lots in all that lost 600. An empty pair of braces stands for a group of
    // zeros.
    CloseGroup total, longTotal, longWin, longLoss, shortTotal, shortWin, shortLoss;
};

void ExpectGroup(const CloseGroup& got, const CloseGroup& want, const char* what)
{
    EXPECT_EQ(got.count, want.count) << what;
    EXPECT_EQ(got.volume, want.volume) << what;
    EXPECT_DOUBLE_EQ(got.profit, want.profit) << what;
}

void ExpectEntry(const PingCangTongJi& e, const char* name, const Groups& g)
{
    SCOPED_TRACE(name);
    EXPECT_STREQ(e.name, name);
    ExpectGroup(e.total, g.total, "total");
    ExpectGroup(e.longTotal, g.longTotal, "long");
    ExpectGroup(e.longWin, g.longWin, "long win");
    ExpectGroup(e.longLoss, g.longLoss, "long loss");
    ExpectGroup(e.shortTotal, g.shortTotal, "short");
    ExpectGroup(e.shortWin, g.shortWin, "short win");
    ExpectGroup(e.shortLoss, g.shortLoss, "short loss");
}

TEST_F(TradeReport, KindTwoCountsTheCloseDetailsInDateOrder)
{
    // With no trades left, the figures can come only from the close details.
    t.ChengJiaoJiLu.Clear();
    // Must run before the statistics, which list contracts in the order they meet them. Unsorted,
    // the cu2405 close C2 stands first; sorted, C1 of 20240103 puts m2405 ahead. C1 (3 lots, -600)
    // and C3 (1 lot, 0) then add up to {2, 4, -600}.
    SortClosesByDate(t);
    BuildCloseStatistics(t, 2);
    ASSERT_EQ(t.PingCangTongJi.GetCount(), 2);
    // m2405 is met first once the closes are in date order; its close of 0 is a win.
    ExpectEntry(t.PingCangTongJi.GetItems()[0], "m2405",
                {{2, 4, -600}, {2, 4, -600}, {1, 1, 0}, {1, 3, -600}, {}, {}, {}});
    ExpectEntry(t.PingCangTongJi.GetItems()[1], "cu2405",
                {{1, 2, 5000.5}, {}, {}, {}, {1, 2, 5000.5}, {1, 2, 5000.5}, {}});
}

TEST_F(TradeReport, ClosingTradesTakeTheirDetailsProfitsUntilOneCarriesItsOwn)
{
    struct Case {
        const char* what;
        std::vector<ChengJiaoJiLu> trades;
        // One entry for each trade, openings included, because the check goes through both lists
        // by the same index.
        std::vector<double> profits;  // of the trades after the statistics
    };
    // In the first case the opening trade has the number of detail C2 and still keeps 0. In the
    // second and third the later trade C2 has a matching detail but stays at 0, since the pass has
    // ended before it. In the last the detail's profit is added to what the trade holds and does
    // not replace it: 0.005 - 600 = -599.995.
    const std::vector<Case> cases = {
        {"every number matched, openings left alone",
         {Trade("cu2405", "卖", "开", "C2", 2), Trade("m2405", "卖", "平", "C1", 3), Trade("cu2405", "买", "平", "C2", 2)},
         {0, -600, 5000.5}},
        {"a trade without a number ends the pass",
         {Trade("m2405", "卖", "平", "", 3), Trade("cu2405", "买", "平", "C2", 2)},
         {0, 0}},
        {"a trade with its own profit ends the pass and keeps it (the dated-row layout)",
         {Trade("m2405", "卖", "平", "C1", 3, -599), Trade("cu2405", "买", "平", "C2", 2)},
         {-599, 0}},
        {"a profit below a cent is no profit of its own",
         {Trade("m2405", "卖", "平", "C1", 3, 0.005), Trade("cu2405", "买", "平", "C2", 2)},
         {-599.995, 5000.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the trades change from case to case; the three close details of the fixture serve
        // them all.
        t.ChengJiaoJiLu.Clear();
        for (const ChengJiaoJiLu& trade : c.trades) t.ChengJiaoJiLu.Add(trade);
        BuildCloseStatistics(t, 1);
        ASSERT_EQ(t.ChengJiaoJiLu.GetCount(), int32_t(c.profits.size()));
        for (size_t i = 0; i < c.profits.size(); ++i)
            EXPECT_NEAR(t.ChengJiaoJiLu.GetItems()[i].closeProfit, c.profits[i], 1e-9) << i;
    }
    // Two details under one number both go to its trade.
    t.PingCangMingXi.Add(Close("C1", "20240105", "DCE", "m2405", "20240103", "卖", 1, 3500, 3490, -100, 3490));
    // The added detail also has number C1, so the single trade gathers -600 and -100, which makes
    // -700.
    t.ChengJiaoJiLu.Clear();
    t.ChengJiaoJiLu.Add(Trade("m2405", "卖", "平", "C1", 4));
    // The entry checked next is the first in the table after several calls, so each call has to
    // start the statistics anew. Its count is 1 although two details were matched: here trades are
    // counted, not details.
    BuildCloseStatistics(t, 0);
    EXPECT_DOUBLE_EQ(t.ChengJiaoJiLu.GetItems()[0].closeProfit, -700);
    ExpectEntry(t.PingCangTongJi.GetItems()[0], "m2405", {{1, 4, -700}, {1, 4, -700}, {}, {1, 4, -700}, {}, {}, {}});
}

TEST_F(TradeReport, AContractOfLossesOnlyShowsZeroAveragesInItsWinRows)
{
    t.ChengJiaoJiLu.Clear();
    // One losing long close leaves the long win group and all short groups with a count of 0, so
    // an average cannot be had by dividing by the count.
    t.ChengJiaoJiLu.Add(Trade("m2405", "卖", "平", "C1", 3));
    ASSERT_TRUE(BuildReport(t, {"20240102", "20240105", 0}, nullptr));
    const std::string page = Page();
    // Three zero figures, then the two averages as 0.0. Rows of long closes have white cells and
    // rows of short closes grey ones, which is how the two otherwise equal texts are told apart.
    const std::string longWin = "<td bgcolor=\"#FFFFFF\"><span class=\"red\">盈利</span></td>\n"
                                "<td bgcolor=\"#FFFFFF\">0</td>\n<td bgcolor=\"#FFFFFF\">0</td>\n"
                                "<td bgcolor=\"#FFFFFF\">0</td>\n<td bgcolor=\"#FFFFFF\">0.0</td>\n"
                                "<td bgcolor=\"#FFFFFF\">0.0</td>\n";
    const std::string shortWin = "<td bgcolor=\"#f5f5f5\"><span class=\"red\">盈利</span></td>\n"
                                 "<td bgcolor=\"#f5f5f5\">0</td>\n<td bgcolor=\"#f5f5f5\">0</td>\n"
                                 "<td bgcolor=\"#f5f5f5\">0</td>\n<td bgcolor=\"#f5f5f5\">0.0</td>\n"
                                 "<td bgcolor=\"#f5f5f5\">0.0</td>\n";
    EXPECT_NE(page.find(longWin), std::string::npos) << Readable(page);
    EXPECT_NE(page.find(shortWin), std::string::npos);
}

// The heading exactly as the page writes it. A section that is left out leaves no heading, so a
// plain search tells whether it is there.
std::string Section(const char* title) { return std::string("<div class=\"report_contect_nav\">") + title + "</div>"; }

TEST_F(TradeReport, MarkToMarketAndEmptyTables)
{
    ComputeMarkToMarketSummary(t);
    ASSERT_EQ(t.DingShiYingKuiHuiZong.GetCount(), 1);
    // 99800 + 20 fees - 100000 - 5000 deposit - 900 realised.
    EXPECT_DOUBLE_EQ(t.DingShiYingKuiHuiZong.GetItems()[0], -6080);

    for (int kind : {0, 2}) {
        SCOPED_TRACE(kind);
        StatementTables empty;
        ASSERT_TRUE(BuildReport(empty, {"20240102", "20240105", kind}, nullptr));
        // The report computes this total itself, and with no equity rows both ends count as 0. The
        // table still gets its one entry, which the page shows as 0.00.
        EXPECT_DOUBLE_EQ(empty.DingShiYingKuiHuiZong.GetItems()[0], 0);
        const std::string page = Page();
        EXPECT_NE(page.find("<td width=\"39%\" bgcolor=\"#FFFFFF\">0</td>"), std::string::npos);
        EXPECT_NE(page.find("<td bgcolor=\"#FFFFFF\">0</td>"), std::string::npos);
        EXPECT_NE(page.find("<td width=\"39%\" bgcolor=\"#FFFFFF\">0.00</td>"), std::string::npos);  // the total
        EXPECT_NE(page.find("<td bgcolor=\"#FFFFFF\"><font color=\"#AAAAAA\">0</font></td>"), std::string::npos);
        // A section without rows is left out together with its heading.
        for (const char* section : {"交易统计", "期末持仓", "转让记录"})
            EXPECT_EQ(page.find(Section(section)), std::string::npos) << Readable(section);
        EXPECT_NE(page.find("</html>\n"), std::string::npos);
    }
    // Closes without trades: kind 2 has statistics but no section for them.
    t.ChengJiaoJiLu.Clear();
    ASSERT_TRUE(BuildReport(t, {"20240102", "20240105", 2}, nullptr));
    // The statistics come from the close details and hold both contracts, while the page's section
    // for them depends on the trades, which are gone.
    EXPECT_EQ(t.PingCangTongJi.GetCount(), 2);
    EXPECT_EQ(Page().find(Section("交易统计")), std::string::npos);
    EXPECT_NE(Page().find(Section("转让记录")), std::string::npos);
}

TEST_F(TradeReport, StatementTextsAreEscapedInThePageAndShownAsText)
{
    // The name holds a ready-made &amp; on purpose: its ampersand must be escaped again, to
    // &amp;amp;, or the viewer would show a bare & in place of the text in the statement.
    Put(t.AccountName, "<b>x&amp;</b>");
    Put(t.PingCangMingXi.GetItems()[0].exchange, "\"S'");
    auto* form = NewForm<TForm>(Application);
    form->ClientWidth = 800;
    form->ClientHeight = 600;
    // The form owns the viewer, so deleting the form at the end frees both.
    auto* web = new TCppWebBrowser(form);
    web->Parent = form;
    web->Align = alClient;
    form->Show();
    ASSERT_TRUE(BuildReport(t, {"20240102", "20240105", 0}, web));
    const std::string page = Page();
    EXPECT_NE(page.find("<td>姓名: &lt;b&gt;x&amp;amp;&lt;/b&gt;</td>"), std::string::npos);
    EXPECT_NE(page.find("&quot;S&#39;"), std::string::npos);
    // This is the text as displayed, after the viewer has resolved the escapes, so it has to match
    // the statement's own characters again.
    const std::string shown = Readable(web->PageText());
    EXPECT_NE(shown.find(Readable("姓名: <b>x&amp;</b>")), std::string::npos) << shown;
    EXPECT_NE(shown.find(Readable("交易账户报告")), std::string::npos);
    EXPECT_NE(shown.find("\"S'"), std::string::npos);
    // A second report under the same names is shown anew.
    Put(t.AccountName, "李四");
    ASSERT_TRUE(BuildReport(t, {"20240102", "20240105", 0}, web));
    EXPECT_NE(Readable(web->PageText()).find(Readable("姓名: 李四")), std::string::npos);
    // The address is the plain file path, made of the user folder and the file name with nothing
    // between them.
    EXPECT_EQ(std::string(web->LocationURL), std::string(UserFolder) + "toji.html");
    delete form;
}

// The check handed to AsOrdinaryUser captures nothing, so it reaches the fixture's list of boxes
// through this pointer.
std::vector<std::string>* childBoxes = nullptr;

TEST_F(TradeReport, AFolderThatCannotBeWrittenGivesTheFailureBox)
{
    childBoxes = &boxes;
    // The ordinary user owns the user folder and makes it read-only.
    ASSERT_EQ(::chown(tree.Path("user").c_str(), 65534, 65534), 0);
    const bool failed = AsOrdinaryUser(tree, [] {
        // Reached from the working folder (the tree's bin): the folders above
        // the tree may be closed to this user, as the tests' own temporary
        // folder is.
        SetUserFolder("../user/");
        // Mode 0555 leaves the folder open for reading and entering but lets no file be created in
        // it. Only the owner or root may set it, which is why the folder was given to this user
        // first.
        if (::geteuid() != 0 && ::chmod("../user", 0555) != 0) return false;
        StatementTables tables;
        FillFixture(tables);
        const bool refused = !BuildReport(tables, {"20240102", "20240105", 0}, nullptr);
        // The whole list is compared, so a second box would fail the check as surely as a missing
        // one.
        const bool told = *childBoxes == std::vector<std::string>{Readable("提示|创建交易成交报告出错，请检查磁盘空间是否足够")};
        // The check runs in a child process: what it saw goes to the log.
        if (!refused || !told) {
            std::fprintf(stderr, "refused %d, boxes:", int(refused));
            for (const std::string& b : *childBoxes) std::fprintf(stderr, " [%s]", b.c_str());
            std::fprintf(stderr, "\n");
        }
        return refused && told;
    });
    // True means that the report was refused and the box was shown, as wanted.
    EXPECT_TRUE(failed);
    EXPECT_FALSE(Exists(tree.Path("user/toji.txt")));
    EXPECT_FALSE(Exists(tree.Path("user/toji.html")));
    ::chmod(tree.Path("user").c_str(), 0755);
}

TEST_F(TradeReport, AMissingTemplateLeavesThePictureOutAndWritesThePage)
{
    // A first complete report puts a picture in place; without it the check that the old one is
    // removed would prove nothing.
    ASSERT_TRUE(BuildReport(t, {"20240102", "20240105", 0}, nullptr));
    ASSERT_TRUE(Exists(tree.Path("user/images/Report_05.bmp")));
    std::filesystem::remove(tree.Path("bin/images/Sample.bmp"));
    // The tables are not refilled, yet the page must equal the golden one. Trade C1 now carries
    // its -600 from the first report, which ends the matching pass at once, so no profit is added
    // a second time.
    ASSERT_TRUE(BuildReport(t, {"20240102", "20240105", 0}, nullptr));
    EXPECT_FALSE(Exists(tree.Path("user/images/Report_05.bmp")));  // no stale curve
    EXPECT_EQ(Page(), Utf8ToGbk(ReadBytes(kGolden + "/report_kind0.html")));
    // A template that exists but cannot be read as a picture is treated like a missing one: no
    // picture, no box, and the report still succeeds.
    WriteBytes(tree.Path("bin/images/Sample.bmp"), "not a picture");
    ASSERT_TRUE(BuildReport(t, {"20240102", "20240105", 0}, nullptr));
    EXPECT_FALSE(Exists(tree.Path("user/images/Report_05.bmp")));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TradeReport, ReportOfAParsedLedgerStatement)
{
    t.Clear();
    // The statement as the trading library writes it: GBK.
    WriteBytes(tree.Path("bin/statement"), Utf8ToGbk(ReadBytes(std::string(STATEMENT_FIXTURES) + "/ledger.txt")));
    // The name is relative to the working folder, the tree's bin, where the file was just written.
    ParseStatementFile(2, "statement", t);
    ASSERT_EQ(t.PingCangMingXi.GetCount(), 1);
    ASSERT_TRUE(BuildReport(t, {"20250103", "20250103", 2}, nullptr));
    ASSERT_EQ(t.PingCangTongJi.GetCount(), 1);
    // One close of one lot with a profit of 400 fills the total, the long total and the long wins
    // alike.
    ExpectEntry(t.PingCangTongJi.GetItems()[0], "cu2502", {{1, 1, 400}, {1, 1, 400}, {1, 1, 400}, {}, {}, {}, {}});
    const std::string page = Page();
    for (const char* part : {"<td width=\"59%\">账号: 80001<br/></td>", "<td>姓名: 张三</td>",
                             "<td width=\"39%\" bgcolor=\"#FFFFFF\">100000.00</td>", "<td bgcolor=\"#f5f5f5\">rb2505</td>",
                             "<td bgcolor=\"#FFFFFF\"><span class=\"red\">400</span></td>"})
        EXPECT_NE(page.find(part), std::string::npos) << Readable(part);
    for (const char* section : {"交易统计", "期末持仓", "转让记录"})
        EXPECT_NE(page.find(Section(section)), std::string::npos) << Readable(section);
}

// The dialog at the end of a run: the report shown in its viewer (or the
// failure box), the tables emptied but for the equity series, and the button
// back to idle.
TEST_F(TradeReport, CollectedStatementsBecomeTheDialogsReport)
{
    // The writable pass must come first: it leaves the toji.txt file that the second pass replaces
    // by a folder.
    for (bool writable : {true, false}) {
        SCOPED_TRACE(writable);
        if (!writable) {
            // A file cannot go where a folder stands.
            std::filesystem::remove(tree.Path("user/toji.txt"));
            // A folder under the page's name makes opening the file fail for root as well, whom a
            // read-only mode would not stop.
            std::filesystem::create_directory(tree.Path("user/toji.txt"));
        }
        auto* dialog = NewForm<TTongJiDlg>(Application);
        // The dialog works on the program's shared tables, not on the fixture's own t.
        FillFixture(Statements());
        std::strcpy(dialog->StartDate, "20240102");
        std::strcpy(dialog->EndDate, "20240105");
        // The button is put in its busy state by hand, so that the checks below can see the
        // handler bring it back.
        dialog->XPButton1->Caption = "查询中，请稍候...";
        dialog->XPButton1->Enabled = false;
        dialog->Show();
        // SendMessage returns only when the handler is done, so the results can be checked
        // straight away.
        SendMessageA(dialog->Handle, StatementsCollected, 0, 0);
        const std::string shown = Readable(dialog->CppWebBrowser1->PageText());
        if (writable) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_NE(shown.find(Readable("姓名: 张三")), std::string::npos) << shown;
            EXPECT_NE(shown.find(Readable("统计区间: 20240102-20240105")), std::string::npos);
        } else {
            EXPECT_EQ(boxes, std::vector<std::string>{Readable("提示|创建交易成交报告出错，请检查磁盘空间是否足够")});
            EXPECT_EQ(shown.find(Readable("姓名")), std::string::npos);
        }
        EXPECT_EQ(Statements().ChengJiaoJiLu.GetCount(), 0);
        EXPECT_EQ(Statements().PingCangTongJi.GetCount(), 0);
        // The equity rows stay although the other tables are emptied.
        EXPECT_EQ(Statements().PriceBegin.GetCount(), 3);
        EXPECT_EQ(std::string(dialog->XPButton1->Caption), "生成报告");
        EXPECT_TRUE(dialog->XPButton1->Enabled);
        delete dialog;
    }
    // The shared tables outlive this test, and the equity rows kept by the dialog would otherwise
    // reach the next one.
    Statements().Clear();
}

// ---- The equity picture ----

std::vector<EquityPoint> Points(std::initializer_list<double> values)
{
    std::vector<EquityPoint> p;
    // Dates run day by day from 20240102, so the second value falls on 20240103. They stay real
    // dates for up to 30 values.
    int day = 2;
    for (double v : values) p.push_back({"202401" + std::string(day < 10 ? "0" : "") + std::to_string(day++), v});
    return p;
}

// The same colour as #FF7F28 in the recorded drawing calls.
const COLORREF kCurve = RGB(255, 127, 40);

TEST(EquityChart, ScaleRoundsToTwoDigitsAndStaysFinite)
{
    struct Case {
        std::initializer_list<double> values;
        // Equal numbers here mark a flat series, which the loop checks by its own rule.
        double top, bottom;
    };
    // The top is rounded up and the bottom down, so the data lies between them: 234567 gives
    // 240000 and 87654 gives 87000. A highest value of 0 or less gives a top of 10000, and -5000.5
    // goes down to -5001. Values below 1 are kept as they are.
    const Case cases[] = {
        {{234567, 87654}, 240000, 87000},
        {{100000, 100000}, 100000, 100000},  // equal ends: the top becomes bottom + 1
        {{-5000, 12000}, 12000, -5000},
        {{-5000.5, -20}, 10000, -5001},
        {{0, 0}, 10000, 0},
        {{0.5, 0.004}, 0.5, 0.004},
    };
    for (const Case& c : cases) {
        const EquityScale s = ScaleOfEquity(Points(c.values));
        SCOPED_TRACE(*c.values.begin());
        EXPECT_TRUE(std::isfinite(s.top) && std::isfinite(s.bottom));
        // Strictly greater, because a point's height is found by dividing by top minus bottom.
        EXPECT_GT(s.top, s.bottom);
        if (c.top == c.bottom) {
            EXPECT_DOUBLE_EQ(s.bottom, c.bottom);
            EXPECT_DOUBLE_EQ(s.top, c.bottom + 1);
        } else {
            EXPECT_NEAR(s.top, c.top, 1e-9);
            EXPECT_NEAR(s.bottom, c.bottom, 1e-9);
        }
    }
}

TEST(EquityChart, LabelsGridAndCurveAsDrawn)
{
    HDC dc = wintest::CreateRecordingDC(380, 220);
    DrawEquityCurve(dc, Points({234567, 87654}));
    const std::vector<std::string> calls = wintest::RecordedDrawing(dc);
    std::vector<std::string> labels, lines;
    for (const std::string& c : calls) {
        // The scale's labels are the texts that start at x 0, which keeps the date texts out. The
        // part from the colour on is cut off, so a change of text colour does not matter here.
        if (c.rfind("DrawText 0,", 0) == 0) labels.push_back(c.substr(0, c.find(" colour")));
        if (c.rfind("LineTo", 0) == 0) lines.push_back(c);
    }
    // (87000 + 153000 * 0.2k) / 10000 from the bottom label up.
    EXPECT_EQ(labels, (std::vector<std::string>{"DrawText 0,149,60,164 format=37 \"11.76\"",
                                                 "DrawText 0,118,60,133 format=37 \"14.82\"",
                                                 "DrawText 0,87,60,102 format=37 \"17.88\"",
                                                 "DrawText 0,56,60,71 format=37 \"20.94\"",
                                                 "DrawText 0,25,60,40 format=37 \"24.00\""}));
    // The last entry (87654, y 181) at x 365, the first (234567: 182 -
    // 147567 / 153000 * 157 = 30.57, y 30) at x 60.
    ASSERT_GE(lines.size(), 4u);
    // A line from a point to itself marks the entry. Its height is 182 - 654 / 153000 * 157 =
    // 181.33, cut to 181.
    EXPECT_EQ(lines[0], "LineTo 365,181 365,181 pen=0/2/#FF7F28");
    // The grid line rises to y 25, the top of the scale; the short black tick after it goes down
    // from the base at y 182.
    EXPECT_EQ(lines[1], "LineTo 365,181 365,25 pen=0/1/#DBD9DA");
    EXPECT_EQ(lines[2], "LineTo 365,182 365,185 pen=0/2/#000000");
    // The curve is drawn backwards, from the newest entry to the oldest.
    EXPECT_EQ(lines[3], "LineTo 365,181 60,30 pen=0/2/#FF7F28");
    bool dated = false;
    for (const std::string& c : calls) dated = dated || c.find("\"20240103\"") != std::string::npos;
    EXPECT_TRUE(dated);
    DeleteDC(dc);
}

TEST(EquityChart, PictureShowsTheCurveFromEndToEnd)
{
    TempTree tree;
    WriteTemplate(tree);
    ASSERT_TRUE(DrawEquityChart(Points({234567, 87654}), "images\\Sample.bmp", "images\\Report_05.bmp"));
    TBitmap out;
    out.LoadFromFile("images\\Report_05.bmp");
    ASSERT_EQ(out.Width, 400);
    HDC dc = out.Canvas->Handle;
    // The segment from (365, 181) up to (60, 30), near both of its ends.
    EXPECT_EQ(GetPixel(dc, 363, 180), kCurve);
    EXPECT_EQ(GetPixel(dc, 62, 31), kCurve);
    // At x 200 the line runs near y 99, so a curve colour up here would mean a stray stroke.
    EXPECT_NE(GetPixel(dc, 200, 30), kCurve);

    // One entry: one point at x 60, nothing across the picture.
    ASSERT_TRUE(DrawEquityChart(Points({150000}), "images\\Sample.bmp", "images\\Report_05.bmp"));
    out.LoadFromFile("images\\Report_05.bmp");
    // Taken again after loading, since the earlier handle belonged to the previous picture.
    dc = out.Canvas->Handle;
    // A single value is a flat series with a top of bottom + 1, so the point sits on the bottom
    // line, y 182.
    const int y = EquityY(150000, ScaleOfEquity(Points({150000})));
    // Looks at the nine pixels around the point, because a pen two pixels wide need not cover one
    // exact pixel.
    bool dot = false;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) dot = dot || GetPixel(dc, 60 + dx, y + dy) == kCurve;
    EXPECT_TRUE(dot);
    for (int x = 70; x < 380; x += 10) EXPECT_NE(GetPixel(dc, x, y), kCurve) << x;
    // One entry leaves no interval to spread over the width, and the point must still land on the
    // left edge.
    EXPECT_EQ(EquityX(0, 1), 60);

    // A negative bottom: every point lies on the picture.
    const std::vector<EquityPoint> negative = Points({-5000, 12000, 3000});
    const EquityScale s = ScaleOfEquity(negative);
    // The lowest value, -5000, lands on y 182 and the highest, 12000, on y 25. The 3000 between
    // them lies at 182 - 8000 / 17000 * 157, about y 108.
    for (const EquityPoint& p : negative) {
        EXPECT_GE(EquityY(p.value, s), 25);
        EXPECT_LE(EquityY(p.value, s), 182);
    }
    ASSERT_TRUE(DrawEquityChart(negative, "images\\Sample.bmp", "images\\Report_05.bmp"));
}

}  // namespace
