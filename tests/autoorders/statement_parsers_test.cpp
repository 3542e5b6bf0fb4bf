// The statement parsers on hand-made statements of each layout (kept in
// UTF-8 beside this file, turned into the GBK the trading library writes),
// dumped table by table against golden files.
#include "autoorders/statement_parsers.h"
#include "autoorders/statement_text.h"
#include "platform/base/gbk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Returns the file's bytes unchanged, since binary mode leaves line ends alone. A file that cannot
// be opened gives an empty string rather than an error, so a missing golden file shows up as a
// failed comparison: a dump has at least its account line.
std::string ReadFixture(const std::string& name)
{
    std::ifstream in(std::string(STATEMENT_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A statement file as the trading library writes it (the literals of this
// program are GBK already).
std::string Fixture(const std::string& name) { return Utf8ToGbk(ReadFixture(name)); }

// Two decimals keep floating-point tails out of the golden files: 3456.8 becomes "3456.80".
// Differences below that precision do not show in a dump, so tests that need the exact value
// compare the double itself.
std::string Num(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// Every table, record by record, in UTF-8.
std::string Dump(const StatementTables& t)
{
    // The order of tables and of columns within a line is part of the golden format. Adding,
    // moving or renaming anything here changes every dump it appears in, and the golden files have
    // to be written anew.
    std::string out;
    // The tables hold GBK text while the golden files are compared as raw UTF-8 bytes, so each
    // text field has to pass through here before it joins the dump.
    auto text = [](const char* s) { return GbkToUtf8(s); };
    auto line = [&](const std::string& s) { out += s + "\n"; };
    line("account " + text(t.AccountId) + " " + text(t.AccountName));
    for (int i = 0; i < t.TongJiRiQi.GetCount(); ++i) line("date " + text(t.TongJiRiQi.GetData()[i].date));
    for (int i = 0; i < t.PriceBegin.GetCount(); ++i)
        line("begin " + text(t.PriceBegin.GetData()[i].date) + " " + Num(t.PriceBegin.GetData()[i].value));
    for (int i = 0; i < t.PriceEnd.GetCount(); ++i)
        line("end " + text(t.PriceEnd.GetData()[i].date) + " " + Num(t.PriceEnd.GetData()[i].value));
    for (int i = 0; i < t.ChengJiaoJiLu.GetCount(); ++i) {
        const ChengJiaoJiLu& r = t.ChengJiaoJiLu.GetData()[i];
        line("trade " + text(r.date) + "|" + text(r.column1) + "|" + text(r.column2) + "|" + text(r.contract) + "|" +
             text(r.direction) + "|" + text(r.mark) + "|" + text(r.tradeNo) + "|" + Num(r.price) + "|" +
             Num(r.closeProfit) + "|" + std::to_string(r.volume) + "|" + Num(r.amount) + "|" + text(r.openClose) +
             "|" + Num(r.fee));
    }
    for (int i = 0; i < t.PingCangMingXi.GetCount(); ++i) {
        const PingCangMingXi& r = t.PingCangMingXi.GetData()[i];
        line("close " + text(r.date) + "|" + text(r.closeNo) + "|" + text(r.closeDate) + "|" + text(r.exchange) + "|" +
             text(r.contract) + "|" + text(r.openDate) + "|" + text(r.direction) + "|" + std::to_string(r.volume) +
             "|" + Num(r.openPrice) + "|" + Num(r.closePrice) + "|" + Num(r.closeProfit) + "|" + Num(r.prevSettle));
    }
    for (int i = 0; i < t.ChiCangMingXi.GetCount(); ++i) {
        const ChiCangMingXi& r = t.ChiCangMingXi.GetData()[i];
        line("framed position " + text(r.contract) + "|" + text(r.hedge) + "|" + std::to_string(r.buyVolume) + "|" +
             Num(r.buyPrice) + "|" + std::to_string(r.sellVolume) + "|" + Num(r.sellPrice) + "|" +
             Num(r.positionProfit) + "|" + Num(r.margin));
    }
    for (int i = 0; i < t.ChiCangMingXiJsd.GetCount(); ++i) {
        const ChiCangMingXiJsd& r = t.ChiCangMingXiJsd.GetData()[i];
        line("position " + text(r.date) + "|" + text(r.exchange) + "|" + text(r.contract) + "|" + text(r.hedge) + "|" +
             std::to_string(r.buyVolume) + "|" + Num(r.buyPrice) + "|" + std::to_string(r.sellVolume) + "|" +
             Num(r.sellPrice) + "|" + Num(r.settlePrice) + "|" + Num(r.positionProfit) + "|" + Num(r.extra) + "|" +
             Num(r.margin));
    }
    // The name is printed even when the array is empty, so a table without records ("fees")
    // differs from one that holds a zero ("fees 0.00").
    auto values = [&](const char* name, const EArray<double>& a) {
        std::string s = name;
        for (int i = 0; i < a.GetCount(); ++i) s += " " + Num(a.GetData()[i]);
        line(s);
    };
    values("available", t.KeYongZiJin);
    values("money", t.ChuRuJin);
    values("fees", t.ShouXuFei);
    values("closeProfit", t.PingCangYingKui);
    values("margin", t.BaoZhengJin);
    values("positionProfit", t.ChiCangYingKui);
    return out;
}

// Adds one statement to t without emptying it first, which lets a test feed several statements
// into the same tables as a run over several days would. Kind 0 is the framed layout and 1 the
// dated rows; any other number, such as 2, 3 or 7, goes to the ledger parser.
void Parse(int kind, const std::string& gbk, StatementTables& t)
{
    std::istringstream in(gbk);
    if (kind == 0)
        ParseFramedStatement(in, t);
    else if (kind == 1)
        ParseDatedRowStatement(in, t);
    else
        ParseLedgerStatement(in, t);
}

// The name serves three times: as the stem of the .txt input, as the stem of the .golden file and
// as the suffix of the test's name. GoogleTest therefore limits it to letters, digits and
// underscores.
struct GoldenCase {
    const char* name;
    int kind;
};

class StatementGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(StatementGolden, TablesMatchTheGoldenDump)
{
    StatementTables t;
    Parse(GetParam().kind, Fixture(std::string(GetParam().name) + ".txt"), t);
    const std::string golden = std::string(STATEMENT_FIXTURES) + "/" + GetParam().name + ".golden";
    // CL_UPDATE_GOLDEN=1 writes the dump anew (review it before committing).
    if (const char* update = std::getenv("CL_UPDATE_GOLDEN"); update && std::string(update) == "1")
        std::ofstream(golden, std::ios::binary) << Dump(t);
    // After an update this reads back what was just written. The temporary stream above is
    // destroyed at the end of its statement, so the file is already flushed and closed here. An
    // update run thus checks the writing, not the parser.
    EXPECT_EQ(Dump(t), ReadFixture(std::string(GetParam().name) + ".golden"));
}

// The floating fixture is given to the ledger parser too, because Parse has no branch of its own
// for kind 3.
INSTANTIATE_TEST_SUITE_P(Layouts, StatementGolden,
                         ::testing::Values(GoldenCase{"framed", 0}, GoldenCase{"dated_row", 1}, GoldenCase{"ledger", 2},
                                           GoldenCase{"ledger_plain", 7}, GoldenCase{"floating", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StatementParsers, LedgerFundsRowFillsItsTables)
{
    StatementTables t;
    Parse(2, Fixture("ledger.txt"), t);
    // One statement leaves two opening records: its own opening equity, 100000, and then 98000,
    // which equals the closing equity checked below. The count is asserted because the next lines
    // index both records.
    ASSERT_EQ(t.PriceBegin.GetCount(), 2);
    EXPECT_DOUBLE_EQ(t.PriceBegin.GetData()[0].value, 100000);
    EXPECT_DOUBLE_EQ(t.PriceBegin.GetData()[1].value, 98000);
    EXPECT_EQ(t.ChuRuJin.GetCount(), 0);
    ASSERT_EQ(t.ShouXuFei.GetCount(), 1);
    EXPECT_DOUBLE_EQ(t.ShouXuFei.GetData()[0], 15.5);
    ASSERT_EQ(t.PriceEnd.GetCount(), 1);
    EXPECT_DOUBLE_EQ(t.PriceEnd.GetData()[0].value, 98000);
    // Available money and margin add up to the closing equity: 60000 + 38000 = 98000.
    EXPECT_DOUBLE_EQ(t.KeYongZiJin.GetData()[0], 60000);
    EXPECT_DOUBLE_EQ(t.BaoZhengJin.GetData()[0], 38000);
}

TEST(StatementParsers, RepeatedFramedDateStopsTheParse)
{
    StatementTables t;
    const std::string text = Fixture("framed.txt");
    Parse(0, text, t);
    // The same day comes a second time into the same tables. Its date is already listed, so the
    // trades stay at 2 instead of becoming 4.
    Parse(0, text, t);
    EXPECT_EQ(t.TongJiRiQi.GetCount(), 1);
    // The account and sums before the date line are read again; nothing after it.
    EXPECT_EQ(t.ChengJiaoJiLu.GetCount(), 2);
    EXPECT_EQ(t.PingCangMingXi.GetCount(), 1);
    EXPECT_EQ(t.ChiCangMingXi.GetCount(), 1);
}

TEST(StatementParsers, FiftyEmptyLinesEndAStatement)
{
    for (int empties : {49, 50}) {
        StatementTables t;
        // The date line brings its own line end, so the repeated newlines are exactly that many
        // empty lines. After 49 the funds line is still reached and its 5000.00 recorded; after 50
        // the parse is over before it.
        std::string text = std::string("日  期:20250103\n") + std::string(size_t(empties), '\n') +
                           std::string("出入金: 5000.00 客户权益: 1.00 风险度: 1.00\n");
        Parse(1, text, t);
        EXPECT_EQ(t.ChuRuJin.GetCount(), empties == 49 ? 1 : 0) << empties;
    }
}

TEST(StatementParsers, StatementEndingInsideASectionLeavesTheNextOneAlone)
{
    // Mended: the trades section of the first day stayed open, and the
    // next day's close and position rows were taken as trades.
    StatementTables t;
    // The text stops right after a trade row, with no count row to close the section. Its day must
    // differ from the one in framed.txt, or the repeated date would stop the second parse before
    // its trades.
    Parse(0, std::string("日期：20250102\n成交记录\n|20250102|SHFE|铜|cu2502|买|投|75000|1|375000|开|5|0|T0|\n"), t);
    Parse(0, Fixture("framed.txt"), t);
    // One trade from the cut statement and two from framed.txt.
    EXPECT_EQ(t.ChengJiaoJiLu.GetCount(), 3);
    EXPECT_EQ(t.PingCangMingXi.GetCount(), 1);
    EXPECT_EQ(t.ChiCangMingXi.GetCount(), 1);

    StatementTables l;
    Parse(2, std::string("资产帐号\n80001 张三 20250102 人民币\n客户帐单_成交记录\n"
                 "20250102 SHFE cu2502 T0 买 75000.00 1 开 5.00\n"),
          l);
    Parse(2, Fixture("ledger_plain.txt"), l);
    // The same check for the ledger layout: one trade from the cut statement and one from
    // ledger_plain.txt, whose close and position rows must land in their own tables.
    EXPECT_EQ(l.ChengJiaoJiLu.GetCount(), 2);
    EXPECT_EQ(l.PingCangMingXi.GetCount(), 1);
    EXPECT_EQ(l.ChiCangMingXiJsd.GetCount(), 1);
}

TEST(StatementParsers, LongLinesAreReadWholeAndLongColumnsCut)
{
    // Mended: a ledger line over 200 bytes ended the statement, and a
    // column longer than its field ran past it.
    StatementTables t;
    std::string text = std::string("资产帐号\n80001 ") + std::string(100, 'N') + std::string(" 20250103 人民币\n客户帐单_成交记录\n") +
                       "20250103 SHFE " + std::string(280, 'c') + std::string(" T1 买 75000.00 2 开 10.00\n合计\n") +
                       std::string("客户帐单_转让盈亏单\n20250103 SHFE cu2502 卖 75200.00 74000.00 1 74800.00 400.00 投 20250102\n");
    // Guards the test's own input: the trade row is 14 + 280 + 26 = 320 bytes in GBK, well over
    // the old limit of 200. A shorter contract could let the test pass without trying a long line.
    ASSERT_GT(text.find('\n', text.find("SHFE")) - text.find("20250103 SHFE"), 300u);
    Parse(2, text, t);
    EXPECT_EQ(std::string(t.AccountName), std::string(31, 'N'));
    ASSERT_EQ(t.ChengJiaoJiLu.GetCount(), 1);
    EXPECT_EQ(std::string(t.ChengJiaoJiLu.GetData()[0].contract), std::string(31, 'c'));
    // The columns behind the cut contract must keep their places. Cutting applies to the stored
    // field, not to the line, so the trade number and the fee are still found.
    EXPECT_EQ(std::string(t.ChengJiaoJiLu.GetData()[0].tradeNo), "T1");
    EXPECT_DOUBLE_EQ(t.ChengJiaoJiLu.GetData()[0].fee, 10.0);
    // The section after the long row is read as well, down to the last column of the last line.
    ASSERT_EQ(t.PingCangMingXi.GetCount(), 1);
    EXPECT_EQ(std::string(t.PingCangMingXi.GetData()[0].openDate), "20250102");
}

TEST(StatementParsers, DatedRowPreviousSettlementKeepsItsDecimals)
{
    StatementTables t;
    Parse(1, Fixture("dated_row.txt"), t);
    ASSERT_EQ(t.PingCangMingXi.GetCount(), 1);
    // Compared as a double because a value taken as a whole number would come out as 3456.
    EXPECT_DOUBLE_EQ(t.PingCangMingXi.GetData()[0].prevSettle, 3456.8);
}

TEST(StatementParsers, LedgerColumnVariantsLastOneStatement)
{
    StatementTables t;
    Parse(2, Fixture("ledger.txt"), t);
    Parse(2, Fixture("ledger_plain.txt"), t);
    ASSERT_EQ(t.ChengJiaoJiLu.GetCount(), 3);
    // Trades 0 and 1 come from ledger.txt, and 2 is the plain statement's. It has no amount, so
    // that field stays 0, and the open/close mark and the fee must still be read from the right
    // columns although the statement before had another layout.
    const ChengJiaoJiLu& plain = t.ChengJiaoJiLu.GetData()[2];
    EXPECT_EQ(plain.amount, 0);
    EXPECT_STREQ(plain.openClose, "平");
    EXPECT_DOUBLE_EQ(plain.fee, 4.0);
    ASSERT_EQ(t.PingCangMingXi.GetCount(), 2);
    EXPECT_STREQ(t.PingCangMingXi.GetData()[1].closeNo, "");
    EXPECT_DOUBLE_EQ(t.PingCangMingXi.GetData()[1].closeProfit, 1500);
    // Only the last statement's positions stay.
    ASSERT_EQ(t.ChiCangMingXiJsd.GetCount(), 1);
    EXPECT_STREQ(t.ChiCangMingXiJsd.GetData()[0].contract, "m2509");
}

TEST(StatementParsers, FloatingStatementInsideALedgerIsReadByTheFloatingRules)
{
    StatementTables t;
    std::string text = std::string("资产帐号\n80009 王五 20250102 人民币\n客户帐单_资金清单\n"
                           "50000 0 0 1 0 50000 40000 0 10000 5%\n客户帐单_持仓盈亏单\n"
                           "T9 a2505 1 4000 0 0 4000 4000 777 100\n合计\n") +
                       Fixture("floating.txt");
    Parse(2, text, t);
    // The ledger's funds stay; its positions sum is never added. The
    // floating rules read the file from its first line, so they meet the
    // ledger's position row too (777 - 500).
    ASSERT_GE(t.PriceBegin.GetCount(), 1);
    EXPECT_DOUBLE_EQ(t.PriceBegin.GetData()[0].value, 50000);
    ASSERT_EQ(t.ChiCangYingKui.GetCount(), 1);
    EXPECT_DOUBLE_EQ(t.ChiCangYingKui.GetData()[0], 277);
    EXPECT_EQ(t.ChiCangMingXiJsd.GetCount(), 2);
    EXPECT_EQ(t.PingCangYingKui.GetCount(), 1);  // the floating funds' line only
    // The ledger part names account 80009, so 80001 can only come from the floating statement: the
    // account read last replaces the earlier one.
    EXPECT_STREQ(t.AccountId, "80001");
}

TEST(StatementParsers, UnreadableFileAddsNothing)
{
    StatementTables t;
    ParseStatementFile(0, "/nonexistent/statement", t);
    // Fresh tables give the expected dump, so a stray record in any dumped table would show.
    EXPECT_EQ(Dump(t), Dump(StatementTables()));
}

TEST(StatementText, Routines)
{
    EXPECT_EQ(SpacesToSeparator('|', "a  b c   d"), "a|b|c|d");
    // Each run of spaces becomes a single separator, at the ends too, so a line with a leading
    // space gets an empty first column and its other columns move up by one.
    EXPECT_EQ(SpacesToSeparator('|', " a "), "|a|");
    EXPECT_EQ(CopyWithoutSpaces(" a b  c "), "abc");
    // Positions count bytes: the two characters and the full-width colon take 6 in GBK. Asking for
    // 11 when 8 are left returns those 8, and a start past the end returns an empty string.
    EXPECT_EQ(CopyTextFrom("日期：20250103", 6, 11), "20250103");
    EXPECT_EQ(CopyTextFrom("abc", 5, 2), "");
    // Room for three bytes and the terminator. After "ab" one byte is left, but the next character
    // needs two, so it is dropped whole; half of it would leave broken GBK in the field.
    char field[4];
    CopyField(field, std::string("ab铜"));  // the double-byte character does not fit whole
    EXPECT_STREQ(field, "ab");
}

}  // namespace
