// The option calculator's measures over real market tables (an underlying
// future, futures options and an index option in a temporary program tree)
// and option records written as the quote stream writes them, against the
// values worked out here from S, K, P and R.
#include "../marketdata/market_fixture.h"
#include "foundation/stkinfo.h"
#include "marketdata/market_data.h"
#include "marketdata/options_data_center.h"
#include "marketdata/stock_lookup.h"
#include "options/calc_center.h"
#include "options/data_center.h"
#include "options/option_lookup.h"
#include "views/column_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace market_fixture;

// Instruments of the option market, by index.
enum : uint16_t { kCall, kPut, kIndexCall, kFineCall, kNoDivisor, kNoSide, kIndexPut, kOptionCount };

// Raw prices are integers that become real ones on division by the instrument's own divisor, so
// the tests write a record field or a quote and compare what the calculator makes of it. SetUp
// must build the tables before the option center loads, and the records must exist before a field
// is written. The center and the calculators are process-wide instances, so TearDown empties them
// for the next test.
class OptionMeasures : public MarketTree {
protected:
    void SetUp() override
    {
        MarketSpec futures{2000, 1, "上期所", "SHFE", 10, 900, 1500};
        futures.types = {{100, "CU", {{900, 1130}, {1330, 1500}}}};
        MarketSpec options{2301, 1, "期权", "OPT", 10, 900, 1500};
        options.types = {{110, "CO", {{900, 1130}, {1330, 1500}}}, {112, "IO", {{930, 1130}, {1300, 1500}}}};
        MarketSpec index{1000, 0, "上证", "SH", 10, 930, 1500};
        index.types = {{10, "IDX", {{930, 1130}, {1300, 1500}}}};
        testing_support::WriteBytes(DataFile("SH", "nametbl.vm"), StockRecord(0, "000300", "沪深300", 100));
        testing_support::WriteBytes(DataFile("SHFE", "nametbl.vm"), StockRecord(0, "cu2601", "沪铜2601", 100));
        std::string names, aliases;
        // Appends one option to two parallel files, so position i in both names the same option.
        // The calls below must keep the order of the enum, whose values serve as indexes into the
        // loaded table. An alias takes 21 bytes padded with zeros; a longer code would make the
        // unsigned padding length wrap.
        auto add = [&](uint8_t type, const std::string& code, uint32_t divisor) {
            names += StockRecord(type, code, code, divisor);
            aliases += code + std::string(21 - code.size(), '\0');
        };
        add(0, "C12cu2601", 100);
        add(0, "P12cu2601", 100);
        add(1, "IO1505-C-3800", 1);
        add(0, "C12Fcu2601", 1000);  // the option's own divisor: 1000
        // Divisor 0 and, below, a record of side 0 are the two malformed options on which the
        // measures must fail.
        add(0, "C0cu2601", 0);
        add(0, "X12cu2601", 100);
        add(1, "IO1505-P-3800", 1);
        testing_support::WriteBytes(DataFile("OPT", "nametbl.vm"), names);
        testing_support::WriteBytes(DataFile("OPT", "nametble.vm"), aliases);
        BuildMarkets({futures, options, index});
        for (uint8_t m = 0; m < 3; ++m) ASSERT_TRUE(MarketTable[m]->Load(true, false));
        // Catches an instrument added without its enum value, which would shift the indexes used
        // from here on.
        ASSERT_EQ(MarketTable[1]->stockCount, kOptionCount);
        // The chains give the index option its record and terms (the
        // futures options' aliases name no future the tables can map: their
        // records are made below).
        center = OptionsDataCenter::GetCenter();
        center->Load(nullptr);
        ASSERT_NE(center->GetOptionsData(Option(kIndexCall)), nullptr);
        const STKPTR underlying(&MarketTable[0]->stocks[0]);
        for (uint16_t i = 0; i < kOptionCount; ++i) {
            const STKPTR o = Option(i);
            // Load has already made the index options' records with their expiry dates, which the
            // series test relies on, so they are left as they are.
            if (i == kIndexCall || i == kIndexPut) continue;
            center->AddRecord(o, 2000, 110);
            center->SetUnderlying(o, underlying);
            // The side at offset 52 is -1 for a call, 1 for a put and 0 for neither.
            Put32(o, 52, i == kPut ? 1 : i == kNoSide ? 0 : -1);
            // Offset 76 holds the exercise ratio; 1 keeps it out of the arithmetic until a test
            // changes it.
            Put32(o, 76, 1);
        }
        // Strikes at offset 80 are raw, in the option's own divisor: 1200 / 100 and the fine
        // call's 12000 / 1000 are both 12, and the index call's 3800 / 1 is 3800.
        Put32(Option(kCall), 80, 1200);
        Put32(Option(kPut), 80, 1200);
        Put32(Option(kIndexCall), 80, 3800);
        Put32(Option(kFineCall), 80, 12000);
        Put32(Option(kNoDivisor), 80, 1200);
        Put32(Option(kNoSide), 80, 1200);
        // The cast is unchecked, so calculator 1 has to be the options calculator.
        calc = static_cast<OptionsCalculator*>(CalcCenter::GetInstance()->GetCalculator(1));
    }
    void TearDown() override
    {
        // The records go before the base class takes the market tables down, because their handles
        // were built from addresses of stocks in those tables.
        center->Clear();
        CalcCenter::FreeInstance();
        DataCenter::FreeInstance();
        MarketTree::TearDown();
    }
    static STKPTR Option(uint16_t i) { return STKPTR(&MarketTable[1]->stocks[i]); }
    // A failed ASSERT here returns from this helper only: the test is marked failed, but its body
    // runs on.
    void Put32(const STKPTR& o, int at, int32_t v) { ASSERT_TRUE(center->SetOptionsField(o, &v, at, 4)); }
    void PutF64(const STKPTR& o, int at, double v) { ASSERT_TRUE(center->SetOptionsField(o, &v, at, 8)); }
    // Writes the reference to both the previous close and the previous settlement, so a test need
    // not know which one the calculator falls back on. Leaving it out sets both to 0 and so
    // removes an earlier reference.
    static void Quote(uint8_t market, uint16_t i, int32_t last, int32_t reference = 0)
    {
        STKREAL& r = MarketTable[market]->reals[i];
        r.last = last;
        r.prevClose = r.prevSettle = reference;
    }

    OptionsDataCenter* center = nullptr;
    OptionsCalculator* calc = nullptr;
};

// With strike 12, an underlying of 1250 is 12.5: the call is worth 12.5 - 12 = 0.5 and the put
// -0.5. The intrinsic value floors that at 0, while moneyness keeps only its sign: 1, 0 or -1. The
// fine call shows that each price is divided by its own instrument's divisor, since 12000 over the
// future's 100 would give a strike of 120.
TEST_F(OptionMeasures, IntrinsicValueAndMoneynessOfCallsAndPuts)
{
    struct Case {
        int32_t underlying;  // raw, divisor 100
        uint16_t option;
        double signedValue, intrinsic;
        int32_t moneyness;
    } cases[] = {
        {1250, kCall, 0.5, 0.5, 1},     {1250, kPut, -0.5, 0, -1},   {1200, kCall, 0, 0, 0},
        {1200, kPut, 0, 0, 0},          {1150, kPut, 0.5, 0.5, 1},   {1250, kFineCall, 0.5, 0.5, 1},
    };
    for (const Case& c : cases) {
        Quote(0, 0, c.underlying);
        // No case expects -7, so a call that returns true without writing its output is caught.
        double s = -7, v = -7;
        int32_t m = -7;
        ASSERT_TRUE(calc->CalcSignedIntrinsicValue(Option(c.option), &s)) << c.option;
        ASSERT_TRUE(calc->CalcIntrinsicValue(Option(c.option), &v));
        ASSERT_TRUE(calc->GetMoneyness(Option(c.option), &m));
        EXPECT_DOUBLE_EQ(s, c.signedValue) << c.option << " at " << c.underlying;
        EXPECT_DOUBLE_EQ(v, c.intrinsic);
        EXPECT_EQ(m, c.moneyness);
    }
}

TEST_F(OptionMeasures, PremiumLeverageTimeValueAndRealLeverage)
{
    // S and K are both 10 and P is 0.5. The call's premium is ((K + P / R) / S - 1) x 100: 5 at
    // ratio 1, and 0.5 at ratio 10 where P / R is 0.05. Leverage is 10 / 0.5 = 20, then 10 / (0.5
    // x 10) = 2. The time value is P less an intrinsic value of 0, so the ratio does not change
    // it.
    struct Case {
        int32_t ratio, last, reference;
        double premium, leverage, timeValue;
    } cases[] = {
        {1, 50, 0, 5, 20, 0.5},
        {10, 50, 0, 0.5, 2, 0.5},
        {1, 0, 50, 5, 20, 0.5},  // untraded: the reference price
    };
    Quote(0, 0, 1000);
    Put32(Option(kCall), 80, 1000);
    for (const Case& c : cases) {
        Put32(Option(kCall), 76, c.ratio);
        Quote(1, kCall, c.last, c.reference);
        double premium = 0, leverage = 0, timeValue = 0, real = -7;
        ASSERT_TRUE(calc->CalcPremiumRate(Option(kCall), &premium));
        ASSERT_TRUE(calc->CalcLeverage(Option(kCall), &leverage));
        ASSERT_TRUE(calc->CalcTimeValue(Option(kCall), &timeValue));
        EXPECT_NEAR(premium, c.premium, 1e-9) << c.ratio;
        EXPECT_DOUBLE_EQ(leverage, c.leverage);
        EXPECT_DOUBLE_EQ(timeValue, c.timeValue);
        // No delta pushed yet: real leverage 0; then leverage times delta.
        ASSERT_TRUE(calc->CalcRealLeverage(Option(kCall), &real));
        EXPECT_EQ(real, 0);
        PutF64(Option(kCall), 104, 0.25);
        ASSERT_TRUE(calc->CalcRealLeverage(Option(kCall), &real));
        EXPECT_DOUBLE_EQ(real, c.leverage * 0.25);
        // Back to 0, so the next round again starts with no delta and its check for a real
        // leverage of 0 holds.
        PutF64(Option(kCall), 104, 0);
    }
    // A put: (1 - (K - P / R) / S) x 100 with K 12, P 0.5, S 10.
    Quote(1, kPut, 50);
    double premium = 0;
    ASSERT_TRUE(calc->CalcPremiumRate(Option(kPut), &premium));
    // This comes to (1 - 11.5 / 10) x 100 = -15: the premium may be negative, unlike the time
    // value below.
    EXPECT_NEAR(premium, (1 - (12 - 0.5) / 10) * 100, 1e-9);
    // A time value is never negative, even below the intrinsic value.
    Quote(0, 0, 1500);
    Quote(1, kPut, 0, 0);
    // S is now 15 and K still 10, so the intrinsic value is 5 against a price of 0.1; the
    // difference of -4.9 is reported as 0.
    Quote(1, kCall, 10);
    double timeValue = -7;
    ASSERT_TRUE(calc->CalcTimeValue(Option(kCall), &timeValue));
    EXPECT_EQ(timeValue, 0);
}

// Failure is told by the return value alone. The outputs start at -7 and must still hold it
// afterwards, so a caller's earlier value is not overwritten by a half-finished result.
TEST_F(OptionMeasures, MissingInputsFailAndLeaveTheOutputAlone)
{
    Quote(0, 0, 1000);
    Quote(1, kCall, 0, 0);  // neither a last nor a reference price
    double v = -7;
    EXPECT_FALSE(calc->CalcTimeValue(Option(kCall), &v));
    EXPECT_FALSE(calc->CalcLeverage(Option(kCall), &v));
    EXPECT_FALSE(calc->CalcPremiumRate(Option(kCall), &v));
    // The record's delta is 0 here, which alone would give a real leverage of 0 and success; the
    // missing price has to make it fail first.
    EXPECT_FALSE(calc->CalcRealLeverage(Option(kCall), &v));
    EXPECT_EQ(v, -7);
    // Every measure fails on an option of price divisor 0, and on a side 0.
    Quote(1, kNoDivisor, 50);
    Quote(1, kNoSide, 50);
    int32_t m = -7;
    for (uint16_t o : {kNoDivisor, kNoSide}) {
        EXPECT_FALSE(calc->CalcSignedIntrinsicValue(Option(o), &v)) << o;
        EXPECT_FALSE(calc->CalcTimeValue(Option(o), &v)) << o;
        EXPECT_FALSE(calc->CalcPremiumRate(Option(o), &v)) << o;
        EXPECT_FALSE(calc->GetMoneyness(Option(o), &m)) << o;
    }
    // Leverage is asserted for the zero divisor only, as its formula uses S, P and R and not the
    // side.
    EXPECT_FALSE(calc->CalcLeverage(Option(kNoDivisor), &v));
    EXPECT_EQ(v, -7);
    EXPECT_EQ(m, -7);
    // Without an underlying price, an underlying or a record.
    Quote(0, 0, 0, 0);
    // A missing underlying price must be a failure; taken as S = 0 it would pass for a call out of
    // the money with the valid value 0.
    EXPECT_FALSE(calc->CalcIntrinsicValue(Option(kCall), &v));
    EXPECT_FALSE(calc->CalcIntrinsicValue(Option(kIndexCall), &v));
    const STKPTR underlying(&MarketTable[0]->stocks[0]);
    EXPECT_FALSE(calc->GetDelta(underlying, &v));
    // GetStrike returns its value directly and has no failure flag, so 0 stands for no strike.
    EXPECT_EQ(calc->GetStrike(underlying), 0);
    EXPECT_EQ(v, -7);
}

// The index option's name carries the month of its series, 05 from 1505, before side and strike;
// the futures options' names have side and strike only.
TEST_F(OptionMeasures, ShortNamesAndRecordFields)
{
    EXPECT_EQ(calc->GetShortName(Option(kIndexCall)), "05C3800");
    EXPECT_EQ(calc->GetShortName(Option(kCall)), "C12");
    EXPECT_EQ(calc->GetShortName(Option(kPut)), "P12");
    Put32(Option(kCall), 80, 280000);
    // 280000 / 100 = 2800 while the code still reads C12cu2601, so the strike in the name comes
    // from the record and not from the code.
    EXPECT_EQ(calc->GetShortName(Option(kCall)), "C2800");
    EXPECT_EQ(calc->GetShortName(Option(kFineCall)), "C12");  // its own divisor
    EXPECT_EQ(calc->GetShortName(Option(kNoSide)), "");
    EXPECT_EQ(calc->GetShortName(Option(kNoDivisor)), "");  // no division by 0
    EXPECT_EQ(calc->GetShortName(STKPTR(&MarketTable[0]->stocks[0])), "");
    // The record's fields at their places.
    PutF64(Option(kCall), 96, 23.5);
    PutF64(Option(kCall), 136, 0.07);
    const uint8_t one = 1;
    // The flag is one byte at 60 and the date follows unaligned at 61. SetOptionsField takes an
    // untyped pointer and a size, so the variable's width must match the size passed.
    center->SetOptionsField(Option(kCall), &one, 60, 1);
    // Four different bytes, so a read from a shifted offset or of the wrong width cannot give the
    // same number.
    PACKTIME expiry = 0x12345678;
    center->SetOptionsField(Option(kCall), &expiry, 61, 4);
    double implied = 0, vega = 0;
    PACKTIME read = 0;
    int32_t ratio = 0;
    EXPECT_TRUE(calc->GetImpliedVolatility(Option(kCall), &implied));
    EXPECT_TRUE(calc->GetVega(Option(kCall), &vega));
    EXPECT_TRUE(calc->GetExpiryDate(Option(kCall), &read));
    EXPECT_TRUE(calc->GetExerciseRatio(Option(kCall), &ratio));
    EXPECT_EQ(implied, 23.5);
    EXPECT_EQ(vega, 0.07);
    EXPECT_EQ(read, 0x12345678u);
    EXPECT_EQ(ratio, 1);
    EXPECT_EQ(calc->HasExpiryDate(Option(kCall)), 1);
    EXPECT_EQ(calc->GetCallPut(Option(kPut)), 1);
    EXPECT_EQ(calc->GetUnderlying(Option(kCall)), &MarketTable[0]->stocks[0]);
}

TEST_F(OptionMeasures, AValueTheServerPushesAsNaNIsNoValue)
{
    // The quote server pushes NaN for a volatility, and the measures at it,
    // that the option's price does not imply: each field reads as none, and
    // so do the columns of the views and the real leverage taken from it.
    InstallOptionMeasures();
    // A failed ASSERT leaves the test early; the destructor still removes the global lookup, which
    // would otherwise stay installed for later tests.
    struct Uninstall {
        ~Uninstall() { SetOptionMeasureLookup({}); }
    } uninstall;
    Quote(0, 0, 1250);
    Quote(1, kCall, 80);
    using Field = bool (OptionsCalculator::*)(const STKPTR&, double*) const;
    // Position is the byte offset in the record and column the view column showing the same value;
    // column 0 marks a field that is not checked through the views here.
    const struct {
        int32_t position, column;
        Field field;
    } fields[] = {
        {88, 84, &OptionsCalculator::GetHistoricalVolatility}, {96, 85, &OptionsCalculator::GetImpliedVolatility},
        {104, 86, &OptionsCalculator::GetDelta},               {112, 0, &OptionsCalculator::GetGamma},
        {120, 0, &OptionsCalculator::GetRho},                  {128, 0, &OptionsCalculator::GetTheta},
        {136, 0, &OptionsCalculator::GetVega},
    };
    for (const auto& f : fields) {
        double v = -7;
        PutF64(Option(kCall), f.position, 0.25);
        // Reading 0.25 back first proves that the getter uses this offset, so the failure that
        // follows can only come from the NaN.
        ASSERT_TRUE((calc->*f.field)(Option(kCall), &v)) << f.position;
        EXPECT_EQ(v, 0.25) << f.position;
        PutF64(Option(kCall), f.position, std::nan(""));
        v = -7;
        EXPECT_FALSE((calc->*f.field)(Option(kCall), &v)) << f.position;
        EXPECT_EQ(v, -7) << f.position;
        if (f.column) {
            EXPECT_EQ(GetColumnValue(Option(kCall), f.column, &v), 0) << f.column;
            EXPECT_EQ(v, -7) << f.column;
        }
        // Leverage needs prices and ratio only, 12.5 / 0.8, and still succeeds. Real leverage,
        // also shown as column 87, multiplies by delta and has to fail instead of passing the NaN
        // on.
        if (f.position == 104) {
            EXPECT_TRUE(calc->CalcLeverage(Option(kCall), &v));
            EXPECT_FALSE(calc->CalcRealLeverage(Option(kCall), &v)) << "leverage x no delta";
            EXPECT_EQ(GetColumnValue(Option(kCall), 87, &v), 0);
        }
    }
}

TEST_F(OptionMeasures, SeriesExpiryFromTheFirstOptionTheStreamDated)
{
    // The index series "IO" / "IO1505" holds the call and the put, in
    // handle order; the chains dated both by the contract's rule.
    ASSERT_EQ(calc->GetSeriesOptions("IO", "IO1505").size(), 2u);
    PACKTIME first = 0, out = 0;
    ASSERT_TRUE(calc->GetExpiryDate(Option(kIndexCall), &first));
    // Neither option carries the stream's mark yet, so the series falls back to the date of its
    // first option.
    EXPECT_TRUE(calc->GetSeriesExpiryDate("IO", "IO1505", &out));
    EXPECT_EQ(out, first);
    // Only the second option has the stream's date: that date.
    const PACKTIME pushed = MakePackTime(2015, 5, 14);
    center->SetExpiryDate(Option(kIndexPut), pushed);
    const uint8_t one = 1;
    // SetExpiryDate stores the date without marking it; the byte at 60 marks it as the stream's.
    // With it the put's date wins, though the call comes first and has a date too.
    ASSERT_TRUE(center->SetOptionsField(Option(kIndexPut), &one, 60, 1));
    EXPECT_TRUE(calc->GetSeriesExpiryDate("IO", "IO1505", &out));
    EXPECT_EQ(out, pushed);
    EXPECT_FALSE(calc->GetSeriesExpiryDate("IO", "IO9999", &out));
    EXPECT_EQ(calc->GetSeriesKeyOfOption(Option(kIndexPut)), "IO|IO1505");
    EXPECT_TRUE(calc->IsOption(Option(kIndexPut)));
}

// The views reach the calculator through an installed lookup. The loop compares the two routes
// column by column, and the literal checks after it guard against both being wrong in the same
// way.
TEST_F(OptionMeasures, TheInstalledLookupAnswersTheColumnsAsTheCalculatorDoes)
{
    InstallOptionMeasures();
    struct Uninstall {
        ~Uninstall() { SetOptionMeasureLookup({}); }
    } uninstall;
    Quote(0, 0, 1250);
    Quote(1, kCall, 80);
    // Ratio 10 keeps the compared results distinct, so swapped columns show: leverage is 12.5 /
    // (0.8 x 10) = 1.5625 and real leverage 1.5625 x 0.55 = 0.859375.
    Put32(Option(kCall), 76, 10);
    // Offset 84 holds the exercise style; 1 is the American one that the terms below report.
    Put32(Option(kCall), 84, 1);
    const double pushed[] = {21.5, 23.5, 0.55, 0.012, 0.3, -0.8, 0.07};  // 88 .. 136
    // The seven doubles lie side by side: i = 0 is offset 88, i = 2 is delta at 104 and i = 6 is
    // vega at 136.
    for (int i = 0; i < 7; ++i) PutF64(Option(kCall), 88 + 8 * i, pushed[i]);
    // The loaded expiry, before the quote stream marked it.
    const PACKTIME expiry = MakePackTime(2026, 1, 15);
    center->SetExpiryDate(Option(kCall), expiry);
    ASSERT_EQ(calc->HasExpiryDate(Option(kCall)), 0);

    using Calc = bool (OptionsCalculator::*)(const STKPTR&, double*) const;
    const struct {
        int32_t column;
        Calc answer;
    } columns[] = {
        {74, &OptionsCalculator::CalcIntrinsicValue}, {75, &OptionsCalculator::CalcTimeValue},
        {82, &OptionsCalculator::CalcLeverage},       {83, &OptionsCalculator::CalcPremiumRate},
        {84, &OptionsCalculator::GetHistoricalVolatility}, {85, &OptionsCalculator::GetImpliedVolatility},
        {86, &OptionsCalculator::GetDelta},           {87, &OptionsCalculator::CalcRealLeverage},
    };
    for (const auto& c : columns) {
        double expected = 0, value = -7;
        ASSERT_TRUE((calc->*c.answer)(Option(kCall), &expected)) << c.column;
        ASSERT_EQ(GetColumnValue(Option(kCall), c.column, &value), 1) << c.column;
        EXPECT_EQ(value, expected) << c.column;
        EXPECT_EQ(GetColumnValue(STKPTR(&MarketTable[0]->stocks[0]), c.column, &value), 0) << "no record";
    }
    double value = 0;
    EXPECT_EQ(GetColumnValue(Option(kCall), 84, &value), 1);
    EXPECT_EQ(value, 21.5);
    EXPECT_EQ(GetColumnValue(Option(kCall), 86, &value), 1);
    EXPECT_EQ(value, 0.55);
    // Column 81 is the strike already divided: 1200 / 100 = 12.
    ASSERT_EQ(GetColumnValue(Option(kCall), 81, &value), 1);
    EXPECT_EQ(value, 12.0);
    // The terms: expiry, style and the record's exercise ratio; an American
    // option has no first exercise date.
    int32_t term = 0;
    // The numbers given to OptionTermOf are not record offsets, though they overlap: term 76 is
    // the expiry while offset 76 is the ratio, and term 80 is the ratio while offset 80 is the
    // strike. The expiry is returned even though the stream has not marked it.
    ASSERT_TRUE(OptionTermOf(Option(kCall), 76, &term));
    EXPECT_EQ(uint32_t(term), expiry);
    EXPECT_FALSE(OptionTermOf(Option(kCall), 77, &term));
    ASSERT_TRUE(OptionTermOf(Option(kCall), 79, &term));
    EXPECT_EQ(term, 1);
    ASSERT_TRUE(OptionTermOf(Option(kCall), 80, &term));
    EXPECT_EQ(term, 10);
    const struct {
        OptionGreek which;
        double value;
    } greeks[] = {{OptionGreek::Gamma, 0.012}, {OptionGreek::Rho, 0.3}, {OptionGreek::Theta, -0.8}, {OptionGreek::Vega, 0.07}};
    for (const auto& g : greeks) {
        ASSERT_TRUE(OptionGreekOf(Option(kCall), g.which, &value));
        EXPECT_EQ(value, g.value);
    }
    char name[32] = "x";
    OptionShortName(Option(kIndexCall), name, sizeof name);
    EXPECT_STREQ(name, "05C3800");
    // The buffer still holds the previous name, so this shows that an instrument without a record
    // gets an empty string and not a stale one.
    OptionShortName(STKPTR(&MarketTable[0]->stocks[0]), name, sizeof name);
    EXPECT_STREQ(name, "");
}

}  // namespace
