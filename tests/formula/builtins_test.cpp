// The built-in function families: per-bar functions from tables of edge
// cases, the full pass against the incremental pass for every stateful
// function, signals, stop-and-reverse and zigzag by hand, the window and
// average functions against an independent implementation, and the bond and
// contract-expiry functions over market tables at fixed dates.
#include "formula/builtins.h"
#include "formula/formula_columns.h"
#include "formula_fixture.h"
#include "marketdata/bond_info.h"
#include "platform/system/clock.h"

#include <cmath>
#include <limits>

using namespace formula_fixture;

namespace {
#include "indicator_ref_table.inc"

// The value of a one-variable formula at every bar of a series.
std::vector<double> Eval(const std::string& formula, const std::vector<BARDATA>& bars, const STKINFO* stock = nullptr)
{
    // The expression becomes the single output X of a one-statement program, so variable 0 is its
    // value at each bar. The column therefore comes from one full pass over the given bars, and
    // functions that look ahead can see later ones.
    Indicator ind("X:" + formula + ";");
    // A fatal ASSERT cannot be used here, because googletest allows it only in functions returning
    // void. The check is therefore non-fatal, and its message carries the compiler's error text.
    EXPECT_TRUE(ind.compiled) << formula << ": " << ind.Error();
    ind.Run(bars, false, stock);
    return ind.Values(0, bars.size());
}

// Evaluates the whole series and then picks one bar, so the result depends on bars after that one
// for functions such as DATACOUNT or REFX. The index is zero-based and unchecked: bar must be
// below bars.size().
double At(const std::string& formula, const std::vector<BARDATA>& bars, size_t bar, const STKINFO* stock = nullptr)
{
    return Eval(formula, bars, stock)[bar];
}

}  // namespace

class Builtins : public FormulaTest {};

TEST_F(Builtins, PerBarFunctions)
{
    // The two bars differ in what the table needs. The first rises (open 10, close 11) before
    // 2000, the second falls (11 to 10.5) after it. DATE counts years from 1900, so 1999-12-31 is
    // 99 x 10000 + 1231 = 991231 and 2010-03-05 is 110 x 10000 + 305 = 1100305.
    std::vector<BARDATA> bars = {MakeBar(MakePackTime(1999, 12, 31, 13, 1), 10, 12, 9, 11, 500),
                                 MakeBar(MakePackTime(2010, 3, 5, 9, 30), 11, 11, 10, 10.5, 600)};
    // Invalid arithmetic such as SQRT(-4), LN(0) or MOD(5,0) must give 0, not NaN or infinity.
    // BETWEEN takes its bounds in either order, and MOD keeps the dividend's sign. For
    // T0TOTIME(-1), the wrapped 4294967295 seconds are 1193046 hours and 1695 seconds, which is 28
    // minutes 15 seconds. The bar column is zero-based while BARPOS starts at 1.
    const struct {
        const char* formula;
        size_t bar;
        double want;
    } cases[] = {
        {"DATE", 0, 991231},          {"DATE", 1, 1100305},         {"TIME", 0, 130100},
        {"TIME0", 0, 46860},          {"T0TOTIME(46860)", 0, 130100}, {"TIMETOT0(130100)", 0, 46860},
        {"YEAR", 1, 2010},            {"MONTH", 1, 3},              {"DAY", 1, 5},
        {"HOUR", 1, 9},               {"MINUTE", 1, 30},            {"WEEKDAY", 1, 5},
        {"C", 0, 11},                 {"O+H+L", 0, 31},             {"V", 1, 600},
        {"BARPOS", 1, 2},             {"DATACOUNT", 0, 2},          {"BARSCOUNT(C)", 0, 2},
        {"BARSTATUS", 0, 1},          {"BARSTATUS", 1, 2},          {"ISLASTBAR", 1, 1},
        {"ISUP", 0, 1},               {"ISDOWN", 1, 1},             {"ISEQUAL", 1, 0},
        {"SQRT(-4)", 0, 0},           {"SQRT(16)", 0, 4},           {"LN(0)", 0, 0},
        {"LOG(-1)", 0, 0},            {"LOG(1000)", 0, 3},          {"MOD(5,0)", 0, 0},
        {"MOD(13,10)", 0, 3},         {"MOD(-13,10)", 0, -3},       {"POW(0,-1)", 0, 0},
        {"POW(0,0)", 0, 1},           {"POW(2,10)", 0, 1024},       {"RANGE(5,5,5)", 0, 1},
        {"RANGE(4,5,6)", 0, 0},       {"BETWEEN(5,6,4)", 0, 1},     {"BETWEEN(7,6,4)", 0, 0},
        {"MAX(1,3,2)", 0, 3},         {"MIN(3,1,2)", 0, 1},         {"MAX(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16)", 0, 16},
        {"COLORRGB(255,0,0)", 0, 255}, {"COLORRGB(0,0,255)", 0, 16711680}, {"COLORRGB(255.4,256,0)", 0, 255},
        {"CEILING(-2.8)", 0, -2},     {"FLOOR(-2.8)", 0, -3},       {"INTPART(-2.8)", 0, -2},
        {"SGN(-3)+SGN(0)", 0, -1},    {"REVERSE(2)", 0, -2},        {"ABS(-2)", 0, 2},
        {"NOT(0)+NOT(5)", 0, 1},      {"IF(C>O,1,2)", 0, 1},        {"IFELSE(C>O,1,2)", 1, 2},
        // Out-of-range seconds wrap or clamp as 32-bit unsigned values.
        {"T0TOTIME(-1)", 0, 1193046 * 10000.0 + 28 * 100 + 15}, {"T0TOTIME(POW(10,30))", 0, 1193046 * 10000.0 + 28 * 100 + 15},
        {"TIMETOT0(0/0)", 0, 0},
    };
    for (auto& c : cases) EXPECT_DOUBLE_EQ(At(c.formula, bars, c.bar), c.want) << c.formula << " at " << c.bar;
    // Kept out of the table because -2.8 has no exact binary form, so its fraction is compared
    // with a tolerance. The fraction keeps the sign of the argument.
    EXPECT_NEAR(At("FRACPART(-2.8)", bars, 0), -0.8, 1e-12);
    // In a one-bar series the bar is both first and last. BARSTATUS must then report 1, the
    // first-bar code, while ISLASTBAR is also 1, giving 1 x 10 + 1 = 11; if the last-bar code 2
    // won, this would be 21.
    std::vector<BARDATA> one(bars.begin(), bars.begin() + 1);
    EXPECT_EQ(At("BARSTATUS*10+ISLASTBAR", one, 0), 11);
}

TEST(FormulaConversions, HugeNegativeAndNotANumberAreClampedNotUndefined)
{
    // Converting a NaN or an out-of-range double straight to an integer is undefined behaviour in
    // C++, so the helpers must settle these inputs before any cast. Signed results saturate at the
    // INT32 limits, and NaN becomes 0.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(FormulaTrunc(2.9), 2);
    EXPECT_EQ(FormulaTrunc(-2.9), -2);
    EXPECT_EQ(FormulaTrunc(nan), 0);
    EXPECT_EQ(FormulaTrunc(inf), INT32_MAX);
    EXPECT_EQ(FormulaTrunc(-inf), INT32_MIN);
    EXPECT_EQ(FormulaTrunc(1e12), INT32_MAX);
    EXPECT_EQ(FormulaTrunc(-1e12), INT32_MIN);
    EXPECT_EQ(FormulaRound(2.5), 3);
    EXPECT_EQ(FormulaRound(-0.4), 0);
    EXPECT_EQ(FormulaTruncUnsigned(-1), 0xFFFFFFFFu);  // wraps as a 32-bit conversion
    // The unsigned helper has two regimes: moderately large values wrap modulo 2^32, so 2^32 + 5
    // leaves 5, whereas a huge value such as 1e300 saturates at the maximum.
    EXPECT_EQ(FormulaTruncUnsigned(4294967296.0 + 5), 5u);
    EXPECT_EQ(FormulaTruncUnsigned(1e300), 0xFFFFFFFFu);
    EXPECT_EQ(FormulaTruncUnsigned(nan), 0u);
}

TEST_F(Builtins, InstrumentFunctions)
{
    std::vector<BARDATA> bars = BarsFromCloses({1});
    // ISCONTRACT compares the letters before the digits, so CU1009 and bare CU match 'CU' but CUX
    // does not, and an empty text matches only codes without leading letters. ISSTOCK accepts a
    // matching prefix, hence 6001001 passes for '600100'. A numeric argument such as C in place of
    // a text gives 0.
    const struct {
        const char* code;
        const char* formula;
        double want;
    } cases[] = {
        {"CU1009", "ISCONTRACT('CU')", 1}, {"CU", "ISCONTRACT('CU')", 1},       {"CUX", "ISCONTRACT('CU')", 0},
        {"600100", "ISSTOCK('600100')", 1}, {"6001001", "ISSTOCK('600100')", 1}, {"CU1009", "ISCONTRACT('')", 0},
        {"1009", "ISCONTRACT('')", 1},      {"", "ISCONTRACT('')", 1},            {"CU1009", "ISCONTRACT(C)", 0},
        {"CU1009", "ISCONTRACT('cu')", 1},  // texts are upper-cased with the formula
    };
    for (auto& c : cases) {
        STKINFO s = MakeStock(c.code);
        EXPECT_EQ(At(c.formula, bars, 0, &s), c.want) << c.code << " " << c.formula;
    }
    // The answer rests on both the market and the type: market 0 gives 0 for type 0 but 1 for type
    // 3. Market 9 shares the result 5 with market 2.
    const struct {
        uint8_t market, type;
        double want;
    } types[] = {{0, 0, 0}, {1, 0, 0}, {0, 3, 1}, {3, 0, 7}, {4, 1, 6}, {2, 0, 5}, {9, 0, 5}};
    for (auto& t : types) {
        STKINFO s = MakeStock("X", t.market, 0, 100, t.type);
        EXPECT_EQ(At("STKTYPE", bars, 0, &s), t.want) << int(t.market);
    }
}

TEST_F(Builtins, DataPeriodCodes)
{
    std::vector<BARDATA> bars = BarsFromCloses({1});
    // For kinds 5, 6 and 7 the parameter changes the answer: 5/15 gives 15 but 5/2 gives 17. The
    // codes are not unique either, since 7/3 and 10/0 both give 10, so a period cannot be
    // recovered from its code alone.
    const struct {
        uint8_t kind;
        uint32_t param;
        double want;
    } cases[] = {{1, 9, 0},  {3, 0, 12}, {5, 15, 15}, {5, 2, 17}, {6, 60, 5}, {6, 2, 11},
                 {7, 1, 6},  {7, 3, 10}, {8, 0, 7},   {9, 0, 8},  {10, 0, 10}, {11, 0, 9}, {12, 0, 50}};
    for (auto& c : cases) {
        Indicator ind("X:DATAPERIOD;");
        STKINFO s = MakeStock("600000");
        // Calculate is called directly because the period kind and parameter have to vary, and the
        // Eval helper has no way to pass them.
        ind.index.Calculate(nullptr, s.code, c.kind, c.param, &s, bars.data(), 1, false, false);
        EXPECT_EQ(ind.Values(0, 1)[0], c.want) << int(c.kind) << "/" << c.param;
    }
}

// ---- Full pass against incremental passes ----------------------------------------

TEST_F(Builtins, IncrementalPassesEqualTheFullPassForEveryStatefulFunction)
{
    // The lengths cover different window states. A length of 0 means all bars so far, MA(C,1500)
    // never fills its window within 1300 bars, and HHV(H,1100) is already full when the increments
    // begin at 1200. The nested formulas make one stateful call feed another.
    const char* formulas[] = {
        "MA(C,5)",        "MA(C,0)",          "MA(C,1500)",      "SUM(V,3)",          "SUM(C,0)",
        "COUNT(C>O,10)",  "COUNT(C>O,0)",     "WMA(C,7)",        "EMA2(C,0)",         "HHV(H,20)",
        "LLV(L,0)",       "HHV(H,1100)",      "AVEDEV(C,6)",     "DEVSQ(C,6)",        "VAR(C,0)",
        "VARP(C,9)",      "STD(C,10)",        "STDP(C,1)",       "EMA(C,12)",         "SMA(C,3,1)",
        "DMA(C,0.3)",     "VALUEWHEN(C>O,H)", "BARSLAST(C>O)",   "BARSSINCE(C>102)",  "CROSS(C,MA(C,5))",
        "LONGCROSS(C,MA(C,10),3)", "REF(EMA(C,3),2)", "MA(EMA(C,5)-REF(C,1),4)", "HHV(MA(C,3),5)",
        "EMA(EMA(C,3),3)",
    };
    std::vector<BARDATA> all = BarsFromCloses(Walk(1300));
    for (const char* f : formulas) {
        std::vector<double> full = Eval(f, all);
        // The first round lets call sites carry their state from pass to pass. The second makes
        // them lose it before each increment, so they must rebuild it from earlier bars. Both ways
        // must reach the same values.
        for (bool forgetMemo : {false, true}) {
            Indicator ind(std::string("X:") + f + ";");
            std::vector<BARDATA> head(all.begin(), all.begin() + 1200);
            ind.Run(head);
            // The series first grows one bar at a time up to 1210, then in jumps of 37 to 1247 and
            // 1284, so both single-bar and multi-bar increments are exercised. The next jump,
            // 1321, would pass the 1300 available bars.
            for (size_t n = 1201; n <= all.size(); n += (n < 1210 ? 1 : 37)) {
                std::vector<BARDATA> grown(all.begin(), all.begin() + long(n));
                if (forgetMemo) ++ind.index.epoch;  // as if the call sites had lost their values
                ind.Run(grown, true);
            }
            std::vector<double> inc = ind.Values(0, all.size());
            // Repeats the stepping of the loop above to find the length of the last incremental
            // pass, here 1284. Bars from there on were never computed and must stay out of the
            // comparison. A change to the step sizes or the starting length has to be made in both
            // loops.
            size_t last = 1201;
            while (last + 37 <= all.size()) last += (last < 1210 ? 1 : 37);
            // The comparison is exact, without tolerance: an incremental sum that adds or
            // subtracts in a different order from the full pass can differ in the last bit and
            // fail here.
            for (size_t i = 0; i < last; ++i)
                ASSERT_EQ(inc[i], full[i]) << f << " bar " << i << (forgetMemo ? " (no memo)" : "");
        }
    }
}

// ---- Window and recursive functions ---------------------------------------------------

TEST_F(Builtins, WindowEdgeCases)
{
    std::vector<BARDATA> bars = BarsFromCloses({1, 2, 3, 4, 5, 6});
    // Before the window is full the average runs over the bars that exist, so bar 1 gives (1 + 2)
    // / 2 = 1.5 and bar 5 gives (2 + 3 + 4 + 5 + 6) / 5 = 4. With length 0 bar 5 covers
    // everything, 21 / 6 = 3.5. A negative length gives 0, and a fractional one is truncated.
    EXPECT_EQ(Eval("MA(C,5)", bars), (std::vector<double>{1, 1.5, 2, 2.5, 3, 4}));
    EXPECT_EQ(Eval("MA(C,0)", bars), (std::vector<double>{1, 1.5, 2, 2.5, 3, 3.5}));
    EXPECT_EQ(Eval("MA(C,-1)", bars), std::vector<double>(6, 0));
    EXPECT_EQ(Eval("MA(C,2.9)", bars), Eval("MA(C,2)", bars));
    // The newest bar has the largest weight: (1x1 + 2x2 + 3x3) / (1 + 2 + 3) = 14/6. EMA2 with
    // length 0 weights all bars so far, which at bar 2 are the same three.
    EXPECT_DOUBLE_EQ(At("WMA(C,3)", bars, 2), 14.0 / 6);
    EXPECT_DOUBLE_EQ(At("EMA2(C,0)", bars, 2), 14.0 / 6);
    EXPECT_EQ(Eval("SUM(C,0)", bars), (std::vector<double>{1, 3, 6, 10, 15, 21}));
    EXPECT_EQ(Eval("COUNT(C>2,3)", bars), (std::vector<double>{0, 0, 1, 2, 3, 3}));
    // The window 1, 2, 3 has mean 2 and squared deviations adding up to 2. DEVSQ returns that sum,
    // VAR divides it by N - 1 = 2, and VARP divides it by N = 3. AVEDEV averages the absolute
    // deviations, (1 + 0 + 1) / 3.
    EXPECT_DOUBLE_EQ(At("VAR(C,3)", bars, 2), 1);
    EXPECT_DOUBLE_EQ(At("VARP(C,3)", bars, 2), 2.0 / 3);
    EXPECT_DOUBLE_EQ(At("DEVSQ(C,3)", bars, 2), 2);
    EXPECT_DOUBLE_EQ(At("AVEDEV(C,3)", bars, 2), 2.0 / 3);
    // A single value has no spread, and the sample forms would divide by N - 1 = 0; the result
    // must be 0 and not NaN.
    EXPECT_EQ(Eval("VAR(C,1)+VARP(C,1)+STD(C,1)", bars), std::vector<double>(6, 0));
    EXPECT_EQ(Eval("HHV(C,2)", bars), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Eval("LLV(C,0)", bars), std::vector<double>(6, 1));
    std::vector<BARDATA> walk = BarsFromCloses(Walk(2100));
    std::vector<double> hhv = Eval("HHV(H,2000)", walk);
    // Checks sampled bars against a direct scan. Only one sampled bar, 2037, lies past the first
    // full window; there the scan starts at 2037 - 1999 = 38, so it shows that old highs are
    // dropped. Bars store prices in hundredths, hence the division by 100.
    for (size_t t = 0; t < walk.size(); t += 97) {
        double m = 0;
        for (size_t i = t >= 1999 ? t - 1999 : 0; i <= t; ++i) m = std::max(m, walk[i].high / 100.0);
        EXPECT_EQ(hhv[t], m) << t;
    }
}

TEST_F(Builtins, RecursiveAveragesAndReferences)
{
    std::vector<BARDATA> bars = BarsFromCloses({4, 7, 1, 8, 3});
    // With length 1 the weight of the new value is 2 / (1 + 1) = 1, so nothing of the past
    // remains. The constant inputs below check that a recursion starts at the first value and not
    // at 0, which would make it climb towards 5.
    EXPECT_EQ(Eval("EMA(C,1)", bars), Eval("C", bars));
    for (const char* f : {"EMA(5,7)", "SMA(5,4,2)", "DMA(5,0.5)"}) EXPECT_EQ(Eval(f, bars), std::vector<double>(5, 5)) << f;
    // SMA(X,N,M) is (M x X + (N - M) x previous) / N, here (7 + 2 x 4) / 3 = 5. When M exceeds N,
    // as in the next check, the result is 0. DMA with a factor above 1 instead stays at the first
    // value.
    EXPECT_DOUBLE_EQ(At("SMA(C,3,1)", bars, 1), (7 + 2 * 4) / 3.0);
    EXPECT_EQ(Eval("SMA(C,2,3)", bars), std::vector<double>(5, 0));
    EXPECT_EQ(Eval("DMA(C,1.5)", bars), std::vector<double>(5, 4));
    // EMA is (2 x X + (N - 1) x previous) / (N + 1), so N = 3 gives 22 / 4 = 5.5. Length 0 is not
    // rejected: the same formula gives (14 - 4) / 1 = 10.
    EXPECT_DOUBLE_EQ(At("EMA(C,3)", bars, 1), (2 * 7 + 2 * 4) / 4.0);
    EXPECT_DOUBLE_EQ(At("EMA(C,0)", bars, 1), 2 * 7 - 4);
    // References that reach outside the series stop at its edge: REF falls back to bar 0 and REFX
    // to the last bar. A negative REF offset gives 0 and does not look ahead.
    EXPECT_EQ(Eval("REF(C,1)", bars), (std::vector<double>{4, 4, 7, 1, 8}));
    EXPECT_EQ(At("REF(C,5)", bars, 3), 4);
    EXPECT_EQ(Eval("REF(C,-1)", bars), std::vector<double>(5, 0));
    EXPECT_EQ(Eval("REFX(C,1)", bars), (std::vector<double>{7, 1, 8, 3, 3}));
    EXPECT_EQ(Eval("REF(C,0)", bars), Eval("REFX(C,0)", bars));
}

TEST_F(Builtins, AgainstAnIndependentImplementation)
{
    std::vector<double> closes(ref_closes, ref_closes + 400);
    // The reference columns belong to these exact closes. If the generator produced other prices,
    // the comparisons below would fail for reasons unrelated to the functions, so the test stops
    // here.
    ASSERT_EQ(Walk(400), closes);  // the generator walked the same prices
    std::vector<BARDATA> bars = BarsFromCloses(closes);
    // The starting bar for window functions is N - 1, the first bar with a full window, for
    // example bar 4 for a length of 5. Earlier bars hold averages over shorter windows, which is a
    // convention of this implementation.
    const struct {
        const char* formula;
        const double* ref;
        size_t from;
    } cases[] = {{"MA(C,5)", ref_ma5, 4},      {"WMA(C,7)", ref_wma7, 6}, {"HHV(C,20)", ref_hhv20, 19},
                 {"LLV(C,20)", ref_llv20, 19}, {"STDP(C,10)", ref_stdp10, 9},
                 // The package seeds its EMA with an average; ours with the first
                 // value. The seed's weight has decayed below 1e-30 by bar 300.
                 {"EMA(C,12)", ref_ema12, 300},
                 // Wilder's average is SMA(X,N,1); the same seeding remark holds.
                 {"SMA(C,14,1)", ref_wema14, 300}};
    for (auto& c : cases) {
        std::vector<double> v = Eval(c.formula, bars);
        for (size_t i = c.from; i < 400; ++i) EXPECT_NEAR(v[i], c.ref[i], 1e-9 * std::fabs(c.ref[i])) << c.formula << " " << i;
    }
    // STD is the sample form of STDP.
    std::vector<double> std10 = Eval("STD(C,10)", bars);
    // Both forms share the same squared deviations, divided by 9 in one and by 10 in the other, so
    // the ratio of the roots is sqrt(10 / 9).
    for (size_t i = 9; i < 400; ++i) EXPECT_NEAR(std10[i], ref_stdp10[i] * std::sqrt(10.0 / 9), 1e-9) << i;
}

// ---- Signals ---------------------------------------------------------------------------

TEST_F(Builtins, Signals)
{
    // A cross needs a value strictly above the line now and one at or below it on the bar before.
    // Touching 2 is therefore not a cross, but rising from 2 to 3 is. The first bar has no
    // predecessor and gives 0, as the series 3, 3 shows.
    EXPECT_EQ(Eval("CROSS(C,2)", BarsFromCloses({1, 2, 2, 3})), (std::vector<double>{0, 0, 0, 1}));
    EXPECT_EQ(Eval("CROSS(C,2)", BarsFromCloses({1, 3})), (std::vector<double>{0, 1}));
    EXPECT_EQ(Eval("CROSS(C,2)", BarsFromCloses({3, 3})), (std::vector<double>{0, 0}));
    // Bar 3 fires because the three bars before it lie below the line. Bar 5 crosses as well, but
    // bar 3 was above, so the required stay below is missing. A length of 0 never fires here, even
    // on a plain cross.
    EXPECT_EQ(Eval("LONGCROSS(C,2,3)", BarsFromCloses({1, 1, 1, 3, 1, 3})), (std::vector<double>{0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(Eval("LONGCROSS(C,2,3)", BarsFromCloses({2, 1, 1, 3})), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(Eval("LONGCROSS(C,2,0)", BarsFromCloses({1, 3})), (std::vector<double>{0, 0}));
    // Equal values between the cross and t - N count as below; equal at
    // t - N itself does not.
    EXPECT_EQ(Eval("LONGCROSS(C,2,3)", BarsFromCloses({1, 2, 2, 3, 2})), (std::vector<double>{0, 0, 0, 1, 0}));
    EXPECT_EQ(Eval("LONGCROSS(C,2,3)", BarsFromCloses({2, 1, 2, 3})), (std::vector<double>{0, 0, 0, 0}));
    std::vector<BARDATA> bars = BarsFromCloses(std::vector<double>(12, 5));
    // After a signal the next two bars are suppressed, so a condition that always holds passes at
    // bars 0, 3, 6 and 9. A negative length suppresses nothing.
    std::vector<double> filter = Eval("FILTER(1,2)", bars);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(filter[i], i % 3 == 0 ? 1 : 0) << i;
    EXPECT_EQ(Eval("FILTER(1,-3)", bars), std::vector<double>(12, 1));
    // BARPOS = 11 is bar index 10, and the length 3 includes the signal bar itself, which marks 8,
    // 9 and 10. The next check places the signal at index 1 with length 5, so the marking must
    // stop at bar 0.
    std::vector<double> backset = Eval("BACKSET(BARPOS=11,3)", bars);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(backset[i], i >= 8 && i <= 10 ? 1 : 0) << i;
    EXPECT_EQ(Eval("BACKSET(BARPOS=2,5)", bars)[0], 1);
    // When the condition has never held, BARSLAST counts from the first bar. BARSSINCE and
    // VALUEWHEN below give 0 until their condition first holds.
    EXPECT_EQ(Eval("BARSLAST(0)", bars), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(Eval("BARSLAST(1)", bars), std::vector<double>(12, 0));
    EXPECT_EQ(Eval("BARSLAST(BARPOS=4)", bars)[6], 3);
    std::vector<double> since = Eval("BARSSINCE(BARPOS>=3)", bars);
    EXPECT_EQ(std::vector<double>(since.begin(), since.begin() + 5), (std::vector<double>{0, 0, 0, 1, 2}));
    std::vector<double> when = Eval("VALUEWHEN(BARPOS>=5,BARPOS*10)", bars);
    EXPECT_EQ(std::vector<double>(when.begin(), when.begin() + 6), (std::vector<double>{0, 0, 0, 0, 50, 60}));
    EXPECT_EQ(Eval("VALUEWHEN(BARPOS=2,C*2)", bars)[7], 10);
}

TEST_F(Builtins, WholeSeriesSignalsOnAnEmptySeries)
{
    std::vector<BARDATA> none;
    for (const char* f : {"FILTER(1,2)", "BACKSET(1,2)", "ZIG(3,5)"}) {
        Indicator ind(std::string("X:") + f + ";");
        ind.Run(none);
        EXPECT_EQ(ind.index.computedBars, 0u) << f;
    }
    // Direct calls with no bars answer 0.
    IndexCalcContext c{};
    // The context is all zero apart from its serial: it has no bars and no instrument, and the
    // second argument is null. The functions must therefore return before they touch either.
    c.passSerial = NextPassSerial();
    EXPECT_EQ(Fn_FILTER(&c, nullptr), 0);
    EXPECT_EQ(Fn_ZIG(&c, nullptr), 0);
    EXPECT_EQ(Fn_BONDYIELD(&c, nullptr), 0);
}

// ---- Stop and reverse, zigzag -------------------------------------------------------------

TEST_F(Builtins, StopAndReverseByHand)
{
    std::vector<BARDATA> bars = {
        MakeBar(MakePackTime(2010, 1, 4), 10, 11, 9, 10.5),  MakeBar(MakePackTime(2010, 1, 5), 10.5, 12, 10, 11.5),
        MakeBar(MakePackTime(2010, 1, 6), 11.5, 13, 11, 12.5), MakeBar(MakePackTime(2010, 1, 7), 12.5, 12.6, 9.5, 10),
        MakeBar(MakePackTime(2010, 1, 8), 10, 10.5, 8, 8.5),
    };
    // A window length of zero or less gives 0 at every bar.
    EXPECT_EQ(Eval("SAR(0,2,20)", bars), std::vector<double>(5, 0));
    EXPECT_EQ(Eval("SAR(-5,2,20)", bars), std::vector<double>(5, 0));
    // SAR(2,10,20): step 0.1, cap 0.2.
    //  bar 0: window {0}, rising start: stop = low0 = 9; low0 >= 9: state 2, AF .1, EP = high0 = 11.
    //  bar 1: stop = 9 + (11 - 9) x .1 = 9.2 <= low1 10: stays 2; high1 12 > 11: AF .2; EP = max high(1) = 12.
    //  bar 2: stop = 9.2 + (12 - 9.2) x .2 = 9.76 <= 11: stays 2; 13 > 12: AF .3 capped .2; EP = max high(1..2) = 13.
    //  bar 3: stop = 9.76 + (13 - 9.76) x .2 = 10.408 > low3 9.5: state -1.
    //  bar 4: window bars 2..3: stop = highest high = 13; high4 10.5 not above: state -2.
    std::vector<double> sar = Eval("SAR(2,10,20)", bars);
    // The fourth value is still the old stop, 10.408, although that bar's low pierced it. The
    // switch shows only one bar later, when the stop jumps to the highest high, 13.
    const double want[] = {9, 9.2, 9.76, 10.408, 13};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(sar[i], want[i], 1e-12) << i;
    // A falling start at bar 0 takes the bar's high.
    std::vector<BARDATA> down = {MakeBar(MakePackTime(2010, 1, 4), 10, 11, 9, 9.5)};
    EXPECT_EQ(Eval("SAR(10,2,20)", down)[0], 11);
    // SAR_VEMO(2,10,20): AF .1; bar 0: H = 11, L = 9, rising start: stop = 9 + .1 x 2 = 9.2,
    //  close 10.5 >= 9.2: state 2. Bar 1: window 0: H 11; high rose: AF .2;
    //  stop = 9.2 + .2 x (11 - 9.2) = 9.56; close 11.5 >= 9.56: 2.
    //  Bar 2: window 0..1: H 12; high rose: AF .2 (capped); stop = 9.56 + .2 x (12 - 9.56) = 10.048.
    std::vector<double> vemo = Eval("SAR_VEMO(2,10,20)", bars);
    EXPECT_NEAR(vemo[0], 9.2, 1e-12);
    EXPECT_NEAR(vemo[1], 9.56, 1e-12);
    EXPECT_NEAR(vemo[2], 10.048, 1e-12);
    // The start AF never exceeds the cap.
    std::vector<BARDATA> two(bars.begin(), bars.begin() + 2);
    // The starting factor 0.3 is cut to the cap 0.2 before its first use, so bar 1 gives 9.4;
    // uncapped it would be 9.6.
    EXPECT_NEAR(Eval("SAR(10,30,20)", two)[1], 9 + (11 - 9) * 0.2, 1e-12);
}

TEST_F(Builtins, ZigzagByHand)
{
    std::vector<BARDATA> one = BarsFromCloses({5});
    std::vector<BARDATA> two = BarsFromCloses({5, 7});
    // The first argument selects the price. Choice 1 reads the high, which the fixture puts half a
    // point above the close, hence 5.5 and 7.5. One or two bars are too few for a turn, so their
    // ends are returned as they are.
    for (const char* f : {"ZIG(3,5)", "ZIG(4,5)", "ZIG(1,5)"}) {
        EXPECT_EQ(Eval(f, one), (std::vector<double>{std::string(f) == "ZIG(1,5)" ? 5.5 : 5})) << f;
        EXPECT_EQ(Eval(f, two)[1], std::string(f) == "ZIG(1,5)" ? 7.5 : 7) << f;
    }
    // Rising by less than 5 % from a start: points at bar 0, the running
    // extreme, and the last bar when it does not extend the extreme.
    std::vector<BARDATA> rise = BarsFromCloses({100, 101, 102, 103, 102});
    EXPECT_EQ(Eval("ZIG(3,5)", rise), (std::vector<double>{100, 101, 102, 103, 102}));
    // Between points the line is interpolated, so the flat closes of 101 do not show: from 100 at
    // bar 0 to 104 at bar 4 it rises by 1 per bar.
    std::vector<BARDATA> flat = BarsFromCloses({100, 101, 101, 101, 104});
    EXPECT_EQ(Eval("ZIG(3,5)", flat), (std::vector<double>{100, 101, 102, 103, 104}));
    // Extremes that do not move on give no point: 100, 110 (peak), 105, 104.
    std::vector<BARDATA> hold = BarsFromCloses({100, 105, 110, 105, 104});
    // The fall from 110 to 104 is about 5.5 %, below the 10 % needed for a turn. The last bar
    // still ends the line, so bar 3 is the midpoint (110 + 104) / 2 = 107 and not its close of
    // 105.
    EXPECT_EQ(Eval("ZIG(3,10)", hold), (std::vector<double>{100, 105, 110, 107, 104}));
    // A reversal of more than 10 %: 110 (peak), 97 (turn), 98 (provisional last point).
    std::vector<BARDATA> turn = BarsFromCloses({100, 105, 110, 97, 98});
    EXPECT_EQ(Eval("ZIG(3,10)", turn), (std::vector<double>{100, 105, 110, 97, 98}));
    // The price choice is rounded first, and a result outside 0 to 4 is treated as 3, the close.
    // That is why 4.6, which rounds to 5, behaves like 3 while 4.4 stays 4.
    EXPECT_EQ(Eval("ZIG(9,10)", turn), Eval("ZIG(3,10)", turn));
    EXPECT_EQ(Eval("ZIG(-2,10)", turn), Eval("ZIG(3,10)", turn));
    EXPECT_EQ(Eval("ZIG(-1,10)", turn), Eval("ZIG(0,10)", turn));  // rounds to 0
    EXPECT_EQ(Eval("ZIG(4.6,10)", turn), Eval("ZIG(3,10)", turn));
    EXPECT_EQ(Eval("ZIG(4.4,10)", turn), Eval("ZIG(4,10)", turn));
    // k = 4 uses highs at peaks: a rising phase whose last bar makes a new
    // high ends at that high.
    std::vector<double> k4 = Eval("ZIG(4,50)", BarsFromCloses({10, 11, 12, 13}));
    EXPECT_EQ(k4.back(), 13.5);
}

// ---- Bonds and contract expiry -----------------------------------------------------------

namespace {
SYSTEMTIME fixedNow{};
// The date lives in a namespace variable because the clock hook is a plain function that takes
// only an output pointer and has no other way to receive it.
void FixedClock(SYSTEMTIME* out) { *out = fixedNow; }
void SetToday(int y, int m, int d)
{
    // Clearing the whole structure leaves the time of day at midnight and the weekday field at 0;
    // only the date is meaningful. A test may call this repeatedly to move the date.
    fixedNow = SYSTEMTIME{};
    fixedNow.wYear = WORD(y);
    fixedNow.wMonth = WORD(m);
    fixedNow.wDay = WORD(d);
    SetLocalTimeSource(FixedClock);
}
}  // namespace

class BondAndExpiry : public MarketTables {
protected:
    void TearDown() override
    {
        // The clock source is process-wide, so it has to be cleared after each test; otherwise
        // tests that run later would still see the fixed date.
        SetLocalTimeSource(nullptr);
        MarketTables::TearDown();
    }
};

TEST_F(BondAndExpiry, BondFields)
{
    TMarketData* sh = AddMarket(1000, 0);
    STKINFO* bond = AddStock(sh, "010107", 1, 100);
    AddStock(sh, "600000", 1, 100);
    // Bond entries are addressed by position in the market, so entry 0 describes the first
    // instrument added, 010107. The plain stock at position 1 gets no bond data, which the zero
    // results further down rely on.
    BONDENTRY* e = GetBondEntry(sh, 0);
    ASSERT_NE(e, nullptr);
    std::snprintf(e->info.code, sizeof e->info.code, "010107");
    e->info.issueDate = 20010620;
    e->info.maturityDate = 20210707;
    e->info.couponRate = 4.26f;
    e->info.interestKind = BOND_COUPON;
    e->info.paymentsPerYear = 1;
    // This count is stored by hand and not derived from the dates above, which is why
    // DAYSTOEXPIRED can be expected to give exactly 1234 without fixing the clock.
    e->daysToMaturity = 1234;
    e->accruedInterest = 1.5;
    TMarketData* tf = AddMarket(2300, 1, 102);
    STKINFO* contract = AddStock(tf, "TF1009", 1, 1000);
    BONDENTRY* te = GetBondEntry(tf, 0);
    std::snprintf(te->info.code, sizeof te->info.code, "TF1009");
    // The factor is stored as an integer in millionths, so 987600 reads back as 0.9876 through
    // field 40.
    GetBondValue(tf, 0)->conversionFactor[0] = 987600;
    GetBondValue(tf, 0)->values[1] = 2.5f;

    std::vector<BARDATA> bars = BarsFromCloses({101.25});
    EXPECT_EQ(At("BONDSINFO(4)", bars, 0, bond), 20210707);
    EXPECT_EQ(At("BONDSINFO(2)", bars, 0, bond), 20010620);
    EXPECT_EQ(At("BONDSINFO(9)+BONDSINFO(10)*0+BONDSINFO(11)", bars, 0, bond), 1235);
    EXPECT_EQ(At("BONDSINFO(30)+BONDSINFO(1)", bars, 0, bond), 0);
    EXPECT_DOUBLE_EQ(At("BONDSINFO(21)", bars, 0, bond), 101.25);
    // Field 20 is the close plus the accrued interest, 101.25 + 1.5 = 102.75, while field 21 is
    // the close alone.
    EXPECT_DOUBLE_EQ(At("BONDSINFO(20)", bars, 0, bond), 102.75);
    // The coupon rate is stored as a float, and 4.26 is not exact in it, so the value widened to
    // double needs a tolerance.
    EXPECT_NEAR(At("BONDSINFO(8)", bars, 0, bond), 4.26, 1e-6);
    EXPECT_DOUBLE_EQ(At("BONDSINFO(40)", bars, 0, contract), 0.9876);
    EXPECT_DOUBLE_EQ(At("BONDSINFO(34)", bars, 0, contract), 2.5);
    // By code, from another instrument's chart; unknown codes and plain stocks give 0.
    STKINFO* stock = &sh->stocks[1];
    EXPECT_EQ(At("BONDSINFO2('010107',4)", bars, 0, stock), 20210707);
    EXPECT_EQ(At("BONDSINFO2('999999',4)", bars, 0, stock), 0);
    EXPECT_EQ(At("BONDSINFO(4)", bars, 0, stock), 0);
    EXPECT_EQ(At("BONDYIELD", bars, 0, stock), 0);
    // A bond's expiry is its maturity date and its days to maturity.
    EXPECT_EQ(At("EXPIREDATE('')", bars, 0, bond), 20210707);
    EXPECT_EQ(At("DAYSTOEXPIRED('010107')", bars, 0, stock), 1234);
}

TEST_F(BondAndExpiry, ContractExpiry)
{
    TMarketData* shfe = AddMarket(2000, 1, 100);
    ASSERT_NE(shfe->aliases, nullptr);
    STKINFO* cu = AddStock(shfe, "CU1009");
    std::snprintf(shfe->aliases[0], STOCK_ALIAS_SIZE, "CU1009");
    STKINFO* odd = AddStock(shfe, "X9");
    std::snprintf(shfe->aliases[1], STOCK_ALIAS_SIZE, "9CU10");

    // The bars are deliberately out of time order: the historical functions must work from each
    // bar's own date and not from its position or from today.
    std::vector<BARDATA> bars = {MakeBar(MakePackTime(2009, 10, 20), 1, 1, 1, 1), MakeBar(MakePackTime(2009, 9, 10), 1, 1, 1, 1),
                                 MakeBar(MakePackTime(2009, 9, 16), 1, 1, 1, 1), MakeBar(MakePackTime(1999, 9, 16), 1, 1, 1, 1)};
    SetToday(2010, 9, 15);
    EXPECT_EQ(At("EXPIREDATE('')", bars, 0, cu), 20100915);
    // The last day itself counts, so the expiry date gives 1 and the day before gives 2. Once the
    // contract has expired, as on 1 October, the result stays at 1 and does not reach 0 or go
    // negative.
    EXPECT_EQ(At("DAYSTOEXPIRED('')", bars, 0, cu), 1);
    SetToday(2010, 9, 14);
    EXPECT_EQ(At("DAYSTOEXPIRED('CU1009')", bars, 0, cu), 2);
    SetToday(2010, 10, 1);
    EXPECT_EQ(At("DAYSTOEXPIRED('')", bars, 0, cu), 1);
    EXPECT_EQ(At("EXPIREDATE('NOSUCH')", bars, 0, cu), 0);

    std::vector<double> his = Eval("HISEXPDATE", bars, cu);
    // Each bar gets the next September expiry on or after its date: 10 September 2009 still
    // belongs to 2009, while 16 September has just missed it and moves on to 2010. The 1999 bar
    // gives 0.
    EXPECT_EQ(his, (std::vector<double>{20100915, 20090915, 20100915, 0}));
    std::vector<double> days = Eval("HISEXPDAYS", bars, cu);
    EXPECT_EQ(days[1], 6);  // 2009-09-10 to 2009-09-15, the last day counted
    // The alias 9CU10 does not have the form of letters followed by a year and month, so no expiry
    // can be derived and every bar gives 0.
    EXPECT_EQ(Eval("HISEXPDATE", bars, odd), std::vector<double>(4, 0));
}

// Whole columns at once give exactly what bar-by-bar evaluation gives, in
// full and in incremental passes.
TEST_F(Builtins, ColumnEvaluationEqualsBarByBarEvaluation)
{
    const char* formulas[] = {
        "DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2;",
        // Recursions over sums and differences of recursions, and over ones
        // that are not all recursions, or named after their use.
        "S:EMA(C,5)+SMA(C,7,2);T:EMA(S,3)+SMA(S,4,1);U:EMA(C,5)-MA(C,5);W:EMA(U,3);",
        "A:EMA(C,4)-EMA(C,9);B:C;D:EMA(A,3)+EMA(B,2);E:EMA(C,9)-EMA(C,4);F:SMA(E,5,2);",
        "A:MA(C,5);B:SUM(V,N);D:MA(C,0)+MA(C,-1)+MA(C,5000);E:A>B OR A/0<>C AND H>=L;",
        "A:EMA(C,N)+EMA(C,-3)+EMA(MA(C,3)*2,4);B:MA(EMA(C,2),3);D:HHV(H,10)-LLV(L,0)+STD(C,5);",
        "A:=C;B:MA(A,3)+REF(A,2)+CROSS(A,MA(A,4))+BARSLAST(A>100)+COUNT(C>O,5);",
        "A:C+ZIG(3,5);B:SAR(5,2,20)+MA(C,5);",
        "RSV:=(C-LLV(L,9))/(HHV(H,9)-LLV(L,9))*100;K:SMA(RSV,3,1);D:SMA(K,3,1);J:3*K-2*D;",
        "LC:=REF(C,1);R:SMA(MAX(C-LC,0),6,1)/SMA(ABS(C-LC),6,1)*100;",
        "M:MA(C,20);U:M+2*STD(C,20);D:AVEDEV(C,5)+DEVSQ(C,3)+VAR(C,4)+VARP(C,4)+STDP(C,6)+STD(C,1);",
        "A:=MA(C,5);B:=MA(C,20);U:IF(CROSS(A,B),C,REF(C,1));Q:BARSLAST(CROSS(A,B));"
        "K:COUNT(C>O,6)+DMA(C,V/10000)+DMA(C,0.3)+SMA(C,N+1,1)+REF(C,Q)+REF(C,N);",
        // Values that are not numbers go through every loop.
        "Z:=ASIN((C-100)/5);A:HHV(Z,3)+LLV(Z,4);B:MAX(Z,C,1)+MIN(C,Z)+IF(Z,1,2)+NOT(Z)+SGN(Z-1);"
        "D:CROSS(Z,0.1)+COUNT(Z,3)+BARSLAST(Z>0.2)+REF(Z,2)+SMA(Z,3,1)+STD(Z,3)+DMA(C,Z);"
        "E:BETWEEN(C,O,H)+RANGE(C,L,O)+SMA(C,2,3)+SMA(C,0,1)+REF(C,-2)+HHV(C,-1)+COUNT(C,-1)+(Z<1)+(Z>=1);",
    };
    std::vector<BARDATA> all = BarsFromCloses(Walk(700));
    for (const char* f : formulas) {
        std::vector<CVmIndexParam> params = {Param("N", 7)};
        // The switch is global, so it is set before each indicator is built and run: off for the
        // bar-by-bar reference, on for the column version.
        SetFormulaColumnsEnabled(false);
        Indicator slow(f, params);
        ASSERT_TRUE(slow.compiled) << f << ": " << slow.Error();
        slow.Run(all);
        SetFormulaColumnsEnabled(true);
        Indicator fast(f, params);
        std::vector<BARDATA> head(all.begin(), all.begin() + 650);
        fast.Run(head);
        // Starting at 651 in steps of 7, the last pass lands exactly on 700, so the incremental
        // run covers the full length being compared. The extra run after the loop repeats that
        // length with no new bar, which must not change anything.
        for (size_t n = 651; n <= all.size(); n += 7) {
            std::vector<BARDATA> grown(all.begin(), all.begin() + long(n));
            fast.Run(grown, true);
        }
        fast.Run(all, true);
        if (fast.index.flags & VMINDEX_WHOLE_SERIES) fast.Run(all);  // left to full passes
        for (int v = 0; v < slow.index.GetVariableCount(); ++v) {
            auto a = slow.Values(v, all.size()), b = fast.Values(v, all.size());
            // Comparing bytes is stricter than ==: two NaNs with the same bits count as equal,
            // whereas 0.0 and -0.0 count as different.
            for (size_t i = 0; i < all.size(); ++i)  // bit for bit, NaN included
                ASSERT_EQ(std::memcmp(&a[i], &b[i], sizeof(double)), 0)
                    << f << " variable " << v << " bar " << i << ": " << a[i] << " " << b[i];
        }
    }
    // Self references read this pass's earlier values inside a call, the
    // previous pass's value at the bar itself.
    const char* self = "X:=X+1;Y:MA(Y,2)+C;";
    SetFormulaColumnsEnabled(false);
    // Both indicators run twice over the same bars because X reads its own value from the previous
    // pass. Starting from 0, it is 1 after the first pass and 2 after the second, at every bar.
    Indicator slow(self);
    slow.Run(all);
    slow.Run(all);
    SetFormulaColumnsEnabled(true);
    Indicator fast(self);
    fast.Run(all);
    fast.Run(all);
    EXPECT_EQ(fast.Values(0, 3), (std::vector<double>{2, 2, 2}));
    EXPECT_EQ(slow.Values(1, all.size()), fast.Values(1, all.size()));
}

class MarketFunctions : public MarketTables {};

TEST_F(MarketFunctions, AmountIsOpenInterestInFuturesMarketsAndAmountElsewhere)
{
    TMarketData* stocks = AddMarket(1000, 0);
    TMarketData* futures = AddMarket(2000, 1, 100);
    STKINFO* share = AddStock(stocks, "600000");
    STKINFO* contract = AddStock(futures, "CU1009");
    std::vector<BARDATA> bars = BarsFromCloses({10});
    bars[0].amount = 1234.5f;
    // The value exceeds the signed 32-bit maximum of 2147483647, so a signed read would turn it
    // negative. Both charts use this same bar, which leaves the instrument's market as the only
    // reason for different answers.
    bars[0].openInterest = 4000000000u;  // read unsigned
    EXPECT_EQ(At("AMOUNT", bars, 0, share), 1234.5);
    EXPECT_EQ(At("AMOUNT", bars, 0, contract), 4000000000.0);
}
