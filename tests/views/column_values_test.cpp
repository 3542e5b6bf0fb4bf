// Column values on fixture markets: the guards that make a column empty,
// the computations of the common columns, and the captions table.
#include "view_fixture.h"
#include "views/column_values.h"

#include "marketdata/bond_info.h"
#include "marketdata/bond_yield.h"
#include "platform/system/clock.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>

using namespace view_fixture;

namespace {
class Columns : public ViewTree {
protected:
    void SetUp() override
    {
        ViewTree::SetUp();
        // SHFE (futures, key 2000): cu2409 (0), al2409 (1).
        // SH (stocks, key 1000): 000300 index (0), 600000 (1), 600001 (2).
        Markets({{0, "cu2409"}, {0, "al2409"}}, {{0, "000300"}, {1, "600000"}, {1, "600001"}});
        futures = MarketTable[0];
        stocks = MarketTable[1];
    }
    // The value, or NAN when the column has none.
    double Value(STKPTR s, int column)
    {
        double v = -12345;
        return GetColumnValue(s, column, &v) ? v : NAN;
    }
    template <class T>
    static void Put(STKREAL& q, size_t at, T v)
    {
        std::memcpy(reinterpret_cast<uint8_t*>(&q) + at, &v, sizeof v);
    }
    TMarketData* futures = nullptr;
    TMarketData* stocks = nullptr;
};

MATCHER_P(Near, expected, "")
{
    if (std::isnan(double(expected))) return std::isnan(arg);
    return std::fabs(arg - expected) < 1e-9 * std::max(1.0, std::fabs(double(expected)));
}
}  // namespace

TEST_F(Columns, PricesAndTheirGuards)
{
    STKPTR cu(0, 0, 0);
    STKREAL& q = futures->reals[0];
    q.prevSettle = 5000;
    q.prevClose = 4900;
    q.open = 5050;
    q.high = 5100;
    q.low = 4950;
    q.last = 0;
    q.volume = 1234;
    q.openInterest = 1200;
    q.prevOpenInterest = 1000;
    const double none = NAN;
    // No last price: no last, change or change percent.
    EXPECT_THAT(Value(cu, 6), Near(none));
    EXPECT_THAT(Value(cu, 10), Near(none));
    EXPECT_THAT(Value(cu, 11), Near(none));
    EXPECT_THAT(Value(cu, 2), Near(50.0));
    EXPECT_THAT(Value(cu, 12), Near((5100 - 4950) * 100.0 / 5000));
    EXPECT_THAT(Value(cu, 30), Near(200.0));  // open-interest change 1200 / 1000
    EXPECT_THAT(Value(cu, 7), Near(1234.0));

    q.last = 5100;
    struct Case {
        int column;
        double expected;
    };
    const Case cases[] = {
        {6, 51.0}, {10, 1.0}, {11, 2.0}, {3, 50.5}, {4, 51.0}, {5, 49.5}, {45, 49.0}, {59, 1200.0}, {61, 1000.0},
        {13, none},  // no volume ratio in a futures market
        {0, none},   {1, none}, {9, none}, {15, none}, {32, none}, {41, none}, {76, none}, {79, none}, {80, none},
        {27, none},  // settlement 0
        {34, none},  // no last trades yet
        {88, none},  {-1, none},
    };
    for (const Case& c : cases) EXPECT_THAT(Value(cu, c.column), Near(c.expected)) << c.column;

    // The no-value marker as last price: last is 0.0, change has none.
    q.last = INT32_MIN;
    EXPECT_THAT(Value(cu, 6), Near(0.0));
    EXPECT_THAT(Value(cu, 10), Near(none));

    // No base price: no percent, and 0.0 written into the value.
    STKPTR al(0, 0, 1);
    futures->reals[1].last = 100;
    double v = 9;
    EXPECT_EQ(GetColumnValue(al, 11, &v), 0);
    EXPECT_EQ(v, 0.0);
    EXPECT_THAT(Value(al, 10), Near(1.0));  // base 0: last / divisor
    EXPECT_THAT(Value(al, 12), Near(none));

    // Handles that name no instrument.
    EXPECT_THAT(Value(STKPTR(0, 0, 2), 6), Near(none));
    EXPECT_THAT(Value(STKPTR(), 6), Near(none));
}

TEST_F(Columns, DepthVolumeRatioAndStrength)
{
    STKPTR stock(1, 1, 1);
    STKREAL& q = stocks->reals[1];
    q.prevClose = 1000;
    q.last = 1100;
    q.volume = 600;
    // Bids only: 100.
    q.bids[0] = {1099, 30};
    q.bids[3] = {1096, 70};
    q.bids[5] = {1094, 900};  // beyond the first five: not counted
    EXPECT_THAT(Value(stock, 20), Near(100.0));
    q.asks[4] = {1105, 300};
    EXPECT_THAT(Value(stock, 20), Near((100.0 - 300.0) * 100.0 / 400.0));
    EXPECT_THAT(Value(stock, 25), Near(10.99));
    EXPECT_THAT(Value(stock, 28), Near(30.0));
    std::memset(q.bids, 0, sizeof q.bids);
    std::memset(q.asks, 0, sizeof q.asks);
    EXPECT_THAT(Value(stock, 20), Near(NAN));

    // Volume ratio: reference 0 gives 1.0; else volume x minutes per day /
    // reference / (elapsed + 1).
    EXPECT_THAT(Value(stock, 13), Near(1.0));
    Put<double>(q, 246, 2400.0);
    MKTTYPE& t = stocks->info.types[1];
    t.minutesPerDay = 240;
    t.elapsedMinutes = 59;
    EXPECT_THAT(Value(stock, 13), Near(600.0 * 240 / 2400.0 / 60));

    // Strength against the market's first instrument.
    STKREAL& index = stocks->reals[0];
    index.prevClose = 2000;
    index.last = 2100;
    EXPECT_THAT(Value(stock, 14), Near(10.0 - 5.0));
    index.prevClose = 0;
    EXPECT_THAT(Value(stock, 14), Near(NAN));
    EXPECT_THAT(Value(stock, 30), Near(NAN));  // no open interest in a stock market

    // The index itself has no depth columns and no bid/ask ratio.
    STKPTR idx(1, 0, 0);
    stocks->reals[0].bids[0] = {2099, 5};
    EXPECT_THAT(Value(idx, 25), Near(NAN));
    EXPECT_THAT(Value(idx, 28), Near(NAN));
    EXPECT_THAT(Value(idx, 20), Near(NAN));

    // Quote time: its four bytes, the rest of the value untouched.
    Put<uint32_t>(q, 78, 0x00ABCDEF);
    double v;
    std::memset(&v, 0x77, sizeof v);
    ASSERT_EQ(GetColumnValue(stock, 31, &v), 1);
    uint8_t bytes[8];
    std::memcpy(bytes, &v, 8);
    EXPECT_EQ(bytes[0], 0xEF);
    EXPECT_EQ(bytes[2], 0xAB);
    EXPECT_EQ(bytes[3], 0x00);
    EXPECT_EQ(bytes[4], 0x77);

    // Fields kept without names: limits, fast change, average.
    Put<int32_t>(q, 24, 1210);
    Put<int32_t>(q, 28, 990);
    Put<float>(q, 74, 1.5f);
    Put<int32_t>(q, 242, 1050);
    EXPECT_THAT(Value(stock, 39), Near(12.1));
    EXPECT_THAT(Value(stock, 40), Near(9.9));
    EXPECT_THAT(Value(stock, 21), Near(1.5));
    EXPECT_THAT(Value(stock, 60), Near(10.5));
}

TEST_F(Columns, FinanceColumnsAndContribution)
{
    STKPTR stock(1, 1, 1);
    STKREAL& q = stocks->reals[1];
    q.prevClose = 1000;
    q.last = 1100;
    q.volume = 5000;
    if (!stocks->finance) GTEST_SKIP() << "the stock market keeps no finance records";
    STKFINANCE& f = stocks->finance[1];
    f = {};
    // No finance figures: a contribution needs the index weight.
    EXPECT_THAT(Value(stock, 58), Near(NAN));
    f.netAssets = 2.5f;
    f.forecastEarnings = 0.5f;
    f.circulatingShares = 100.0f;
    f.totalShares = 300.0f;
    f.indexWeight = 0.02f;
    EXPECT_THAT(Value(stock, 22), Near(5000.0 / (100.0 * 100.0)));
    EXPECT_THAT(Value(stock, 23), Near(11.0 / 0.5));
    EXPECT_THAT(Value(stock, 54), Near(11.0 * 100.0 * 10000.0));
    EXPECT_THAT(Value(stock, 55), Near(11.0 * 300.0 * 10000.0));
    EXPECT_THAT(Value(stock, 56), Near(11.0 / 2.5));
    EXPECT_THAT(Value(stock, 57), Near(double(0.02f) * 100.0));

    // Contribution: the index 000300 of market 1000, its base price 3000.
    stocks->reals[0].prevClose = 300000;
    EXPECT_THAT(Value(stock, 58), Near(300000.0 * 100.0 / 1000.0 * double(0.02f) / 100.0));
    stocks->reals[0].prevClose = 0;
    EXPECT_THAT(Value(stock, 58), Near(NAN));
}

TEST_F(Columns, BondColumnsNeedTheirData)
{
    STKPTR cu(0, 0, 0);
    futures->reals[0].last = 10000;
    for (int c : {62, 63, 64, 65, 66, 69, 70, 73}) EXPECT_THAT(Value(cu, c), Near(NAN)) << c;
    // Option columns without the option calculator.
    for (int c : {74, 75, 81, 82, 87}) EXPECT_THAT(Value(cu, c), Near(NAN)) << c;

    OptionMeasureLookup lookup;
    lookup.measure = [](int32_t column, const STKPTR&, double* out) {
        if (column == 74) return false;
        *out = column;
        return true;
    };
    lookup.strike = [](const STKPTR&) { return int32_t(250000); };
    SetOptionMeasureLookup(lookup);
    EXPECT_THAT(Value(cu, 74), Near(NAN));
    EXPECT_THAT(Value(cu, 86), Near(86.0));
    EXPECT_THAT(Value(cu, 81), Near(2500.0));
    SetOptionMeasureLookup({});
}

namespace {

SYSTEMTIME g_today{};
void FakeToday(SYSTEMTIME* st) { *st = g_today; }

std::string Code21(const std::string& text)
{
    std::string b(21, '\0');
    std::memcpy(b.data(), text.data(), text.size());
    return b;
}

// A bond market (key 1000: the coupon bond 010107 and the stock 600000) and
// the bond-futures market (key 2300: TF03's contract 040203, which is
// TF1409, and TF06's 040206, which is TF1412), with both bond files, on
// 2014-06-15.
class BondColumns : public ViewTree {
protected:
    void SetUp() override
    {
        using namespace market_fixture;
        using testing_support::WriteBytes;
        ViewTree::SetUp();
        g_today = SYSTEMTIME{2014, 6, 0, 15, 10, 30, 0, 0};
        SetLocalTimeSource(FakeToday);
        WriteBytes(DataFile("SH", "nametbl.vm"), StockRecord(0, "010107", "21国债(7)") + StockRecord(1, "600000", "s"));
        WriteBytes(DataFile("CFFEX", "nametbl.vm"), StockRecord(0, "040203", "TF03") + StockRecord(0, "040206", "TF06"));
        WriteBytes(DataFile("CFFEX", "nametble.vm"), Code21("TF1409") + Code21("TF1412"));
        MarketSpec sh{1000, 0, "sh", "SH", 10, 930, 1500};
        sh.types = {{202, "B", {{930, 1130}, {1300, 1500}}}, {1, "A", {{930, 1130}, {1300, 1500}}}};
        MarketSpec cffex{2300, 1, "cf", "CFFEX", 10, 915, 1515};
        cffex.types = {{102, "TF", {{915, 1130}, {1300, 1515}}}};
        BuildMarkets({sh, cffex});
        for (uint8_t i = 0; i < MarketCount; ++i) ASSERT_TRUE(MarketTable[i]->Load(true, false));
        // 4% a year, paid twice a year from 2007-08-06 to 2037-08-06.
        std::string info(117, '\0');
        Put16(info, 0, 1000);
        PutText(info, 2, "010107", 21);
        Put32(info, 87, 20070801);
        Put32(info, 91, 20070806);
        Put32(info, 95, 20370806);
        const float term = 30, issue = 100, face = 100, coupon = 4;
        std::memcpy(&info[99], &term, 4);
        std::memcpy(&info[103], &issue, 4);
        std::memcpy(&info[107], &face, 4);
        std::memcpy(&info[111], &coupon, 4);
        Put8(info, 115, BOND_COUPON);
        Put8(info, 116, 2);
        WriteBytes(tree.Path("cfg/BondsInfo.dat"), info);
        // Conversion factors: TF03 1.05, TF06 none, TF09 0.98 (no contract
        // in the market), TF12 none.
        std::string value(59, '\0');
        Put16(value, 0, 1000);
        PutText(value, 2, "010107", 21);
        Put32(value, 43, 1050000);
        Put32(value, 51, 980000);
        WriteBytes(tree.Path("cfg/BondValue.dat"), value);
        LoadBondFiles();
        bonds = MarketTable[0];
        contracts = MarketTable[1];
    }
    void TearDown() override
    {
        SetLocalTimeSource(nullptr);
        ViewTree::TearDown();
    }
    double Value(STKPTR s, int column)
    {
        double v = -12345;
        return GetColumnValue(s, column, &v) ? v : NAN;
    }
    TMarketData* bonds = nullptr;
    TMarketData* contracts = nullptr;
};

}  // namespace

TEST_F(BondColumns, YieldInterestFullPriceBasisPointsNetBasisAndCarryYield)
{
    const STKPTR bond(0, 0, 0), tf03(1, 0, 0), stock(0, 1, 1);
    const BONDENTRY* entry = GetStockBond(bond);
    ASSERT_NE(entry, nullptr);
    double accrued;  // a packed field: copied, never bound
    std::memcpy(&accrued, &entry->accruedInterest, sizeof accrued);
    ASSERT_GT(accrued, 0.0);
    bonds->reals[0].prevClose = 10100;  // base 101.00
    contracts->reals[0].last = 9500;    // TF1409 at 95.00
    // Without a last price the bond's columns take the base price.
    EXPECT_THAT(Value(bond, 64), Near(101.0 + accrued));
    EXPECT_THAT(Value(bond, 65), Near(0.0));
    bonds->reals[0].last = 10150;  // 101.50

    const double y = CalcBondYieldToday(entry, 101.5), yBase = CalcBondYieldToday(entry, 101.0);
    ASSERT_GT(y, 0.0);
    ASSERT_LT(y, yBase);  // a dearer bond yields less
    // TF1409's last trading day is its second Friday, 2014-09-12: 89 days on.
    const int days = 89;
    const double carry = (days + 1) * 4.0 / 365.0;
    const double basis = 101.5 - 95.0 * 1.05 - carry;
    const double none = NAN;
    struct Case {
        int column;
        double expected;
    } cases[] = {
        {62, y * 100.0},
        {63, accrued},
        {64, 101.5 + accrued},
        {65, (y - yBase) * 10000.0},
        {66, basis},
        {70, -basis / (days + 1) * 365.0},
        {67, none}, {71, none},  // TF06: factor 0
        {68, none}, {72, none},  // TF09: no such contract
        {69, none}, {73, none},
    };
    for (const Case& c : cases) EXPECT_THAT(Value(bond, c.column), Near(c.expected)) << c.column;
    // A stock of the same market has none of them.
    bonds->reals[1].last = 1000;
    for (int c = 62; c <= 73; ++c) EXPECT_THAT(Value(stock, c), Near(none)) << c;

    // A bond-futures contract: the yield of its notional bond at its price.
    const BONDENTRY* notional = GetStockBond(tf03);
    ASSERT_NE(notional, nullptr);
    contracts->reals[0].prevSettle = 9400;
    const double f = CalcNotionalBondYield(notional, 95.0);
    EXPECT_THAT(Value(tf03, 62), Near(f * 100.0));
    EXPECT_THAT(Value(tf03, 65), Near((f - CalcNotionalBondYield(notional, 94.0)) * 10000.0));
    // Without any price of the contract the bond has no basis.
    contracts->reals[0].last = 0;
    contracts->reals[0].prevSettle = 0;
    contracts->reals[0].prevClose = 0;
    EXPECT_THAT(Value(bond, 66), Near(none));
    EXPECT_THAT(Value(bond, 70), Near(none));
}

TEST(ColumnCaptions, TableByColumnId)
{
    EXPECT_STREQ(ColumnCaptions[0], "序");
    EXPECT_STREQ(ColumnCaptions[6], "最新");
    EXPECT_STREQ(ColumnCaptions[30], "仓差");
    EXPECT_STREQ(ColumnCaptions[59], "持仓量");
    EXPECT_STREQ(ColumnCaptions[65], "±BP");
    EXPECT_STREQ(ColumnCaptions[66], "TF03净基差");
    EXPECT_STREQ(ColumnCaptions[87], "真实杠杆率");
    for (int i = 0; i < COLUMN_COUNT; ++i) {
        EXPECT_NE(ColumnCaptions[i][0], 0) << i;
        EXPECT_EQ(ColumnCaptions[i][15], 0) << i;
    }
}

namespace {

class StrengthColumn : public ViewTree {
protected:
    void SetUp() override
    {
        ViewTree::SetUp();
        // SHFE: cu2409; SH (key 1000): 000300 (its index), 600000; SZ (key
        // 1001): 399001 (its index), 000001.
        Markets({{0, "cu2409"}}, {{0, "000300"}, {1, "600000"}}, {{0, "399001"}, {1, "000001"}});
    }
};

TEST_F(StrengthColumn, EachStockMarketMeasuresAgainstItsOwnIndex)
{
    ASSERT_EQ(MarketCount, 3);
    auto quote = [](uint8_t market, uint16_t index, int32_t prevClose, int32_t last) {
        MarketTable[market]->reals[index].prevClose = prevClose;
        MarketTable[market]->reals[index].last = last;
    };
    quote(0, 0, 1000, 1300);  // a futures instrument: no strength
    quote(1, 0, 2000, 2100);  // Shanghai's index +5%
    quote(2, 0, 4000, 4080);  // Shenzhen's index +2%
    quote(1, 1, 1000, 1100);  // +10% each
    quote(2, 1, 1000, 1100);
    double v = 0;
    struct Case {
        STKPTR stock;
        double strength;
    };
    for (const Case& c : {Case{STKPTR(1, 1, 1), 10.0 - 5.0}, Case{STKPTR(2, 1, 1), 10.0 - 2.0}}) {
        ASSERT_TRUE(GetColumnValue(c.stock, 14, &v)) << int(c.stock.market);
        EXPECT_NEAR(v, c.strength, 1e-9) << int(c.stock.market);
    }
    EXPECT_FALSE(GetColumnValue(STKPTR(0, 0, 0), 14, &v));
}

}  // namespace
