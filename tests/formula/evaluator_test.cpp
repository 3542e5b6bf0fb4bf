// The evaluator: operators, full and incremental passes over sentinel-filled
// buffers, whole-series indicators, cross-instrument values, tower records
// and drawing buffers.
#include "formula/formula_columns.h"
#include "formula_fixture.h"
#include "foundation/mem_heap.h"
#include "marketdata/data_agent.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace formula_fixture;

class FormulaEvaluator : public FormulaTest {};

// Dividing by zero gives 0 rather than infinity or an error, so A is 0, B is 0 even where C>O
// holds, and D is simply C>O.
TEST_F(FormulaEvaluator, OperatorsDivisionAndShortCircuits)
{
    std::vector<BARDATA> bars = BarsFromCloses({10, 11, 9, 12});
    // E is 2 + 12 - 3 = 11, which needs "*" and "/" to bind tighter than "+" and "-". F adds
    // comparison results of 1 or 0: 1 + 0 + 1 + 0 = 2.
    Indicator ind("A:1/0;B:(C>O) AND (1/0);D:C>O OR 1/0;E:2+3*4-6/2;F:(C=C)+(1<>1)+(2>=2)+(2<=1);G:-C;");
    ASSERT_TRUE(ind.compiled) << ind.Error();
    ind.Run(bars);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ind.Values(0, 4)[i], 0);
        EXPECT_EQ(ind.Values(1, 4)[i], 0);
        EXPECT_EQ(ind.Values(4, 4)[i], 2);
    }
    EXPECT_EQ(ind.Values(2, 4), (std::vector<double>{0, 1, 0, 1}));
    EXPECT_EQ(ind.Values(3, 4)[0], 11);
    EXPECT_EQ(ind.Values(5, 4)[3], -12);
}

// With a NaN on either side, "=", ">" and ">=" give 1 while "<", "<=" and "<>" give 0, which is
// not what C++ comparisons do. NaN counts as false in AND, and dividing by it gives 0. Rewriting
// an operator with the plain C++ one would break these rules.
TEST_F(FormulaEvaluator, NotANumberFollowsTheComparisonRules)
{
    std::vector<BARDATA> bars = BarsFromCloses({1, 2});
    // SQRT gives 0 for negatives, but ASIN of 2 is not a number. Both
    // evaluators, bar by bar and column by column, and the NaN on either side.
    const char* formula = "N:=ASIN(2);A:N<1;B:N>1;D:N=1;E:N<>1;F:N AND 1;G:1/N;H:N<=1;I:N>=1;"
                          "J:1<N;K:1>N;L:1<=N;M:1>=N;P:1=N;Q:1<>N;";
    const double want[] = {0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 0};
    for (bool columns : {false, true}) {
        // The same formula runs through both evaluators against one list of expected values, so a
        // change to one of them has to be matched in the other.
        SetFormulaColumnsEnabled(columns);
        Indicator ind(formula);
        ASSERT_TRUE(ind.compiled) << ind.Error();
        ind.Run(bars);
        // Variable 0 is N itself, the NaN, so the checks start at 1 and want is read one place
        // lower.
        for (int v = 1; v <= 14; ++v)
            for (double got : ind.Values(v, 2)) EXPECT_EQ(got, want[v - 1]) << "columns " << columns << " variable " << v;
    }
    // The switch is not tied to an indicator and would outlast this test, so it is left on for
    // those that follow.
    SetFormulaColumnsEnabled(true);
}

// After a full pass the stored values are overwritten with a marker, then one bar is added and an
// incremental pass is run. Where the marker is still there, the pass did not write. With 100
// computed bars, 0 to 97 must keep it and 98, 99 and 100 must hold new values.
TEST_F(FormulaEvaluator, IncrementalPassRecomputesOnlyTheLastBars)
{
    const double sentinel = -12345.5;
    for (size_t computed : {size_t(100), size_t(2048)}) {
        std::vector<BARDATA> bars = BarsFromCloses(Walk(computed + 1));
        // All bars but the last, so that the second run has exactly one new bar.
        std::vector<BARDATA> head(bars.begin(), bars.begin() + long(computed));
        Indicator ind("X:MA(C,5);Y:C;STICKLINE(C>O,O,C,1,0);");
        ASSERT_TRUE(ind.compiled);
        ind.Run(head);
        EXPECT_EQ(ind.index.computedBars, computed);
        // A value that no price or average in this series can produce, so an untouched bar is
        // easily told from a recomputed one.
        for (int v = 0; v < 2; ++v)
            for (size_t i = 0; i < computed; ++i) ind.index.GetVariable(v)->SetValue(uint32_t(i), sentinel);
        ind.Run(bars, true);
        EXPECT_EQ(ind.index.computedBars, computed + 1);
        auto y = ind.Values(1, computed + 1);
        auto x = ind.Values(0, computed + 1);
        for (size_t i = 0; i < computed - 2; ++i) ASSERT_EQ(y[i], sentinel) << computed << " bar " << i;
        for (size_t i = computed - 2; i <= computed; ++i) {
            // Bars store prices as integers of a hundredth, while formulas work with the divided
            // price.
            EXPECT_DOUBLE_EQ(y[i], bars[i].close / 100.0) << i;
            double sum = 0;
            // The average at bar 98 needs the closes of bars 94 to 98, of which the first four lie
            // before the recomputed range. It must take them from the bars and not from stored
            // results, which hold the marker there.
            for (size_t k = i - 4; k <= i; ++k) sum += bars[k].close / 100.0;
            EXPECT_NEAR(x[i], sum / 5, 1e-9) << i;
        }
        // The drawing's bits before the recomputed bars survive, the rest follow the bars.
        CVmIndexDraw* d = ind.index.draws;
        for (size_t i = 0; i <= computed; ++i) EXPECT_EQ(d->GetBit(uint32_t(i)), bars[i].close > bars[i].open) << i;
    }
}

namespace {

// Bit for bit: NaN equals NaN, 0 does not equal -0.
bool SameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every variable's values and every drawing's condition bits and values of
// the first n bars of two indicators compiled from the same formula.
void ExpectSameResults(const CVmIndex& got, const CVmIndex& want, uint32_t n, const std::string& where)
{
    // An ASSERT in a helper returns from the helper only, so the calling test goes on with its
    // next step; the text in where tells which step failed.
    ASSERT_EQ(got.computedBars, want.computedBars) << where;
    for (int32_t v = 0; v < want.GetVariableCount(); ++v)
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_TRUE(SameDouble(got.GetVariable(v)->GetValue(i), want.GetVariable(v)->GetValue(i)))
                << where << ", variable " << v << ", bar " << i;
    const CVmIndexDraw* a = got.draws;
    for (const CVmIndexDraw* b = want.draws; b; b = b->next, a = a->next) {
        // Guards the reads below in case the first indicator has fewer drawings than the second.
        ASSERT_NE(a, nullptr) << where;
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_EQ(a->GetBit(i), b->GetBit(i)) << where << ", drawing kind " << int(b->kind) << ", bar " << i;
            for (int k = 0; k < 4; ++k) {
                // A drawing keeps buffers only for the values it needs; an absent one is a null
                // pointer and must not be read.
                if (!b->HasValues(k)) continue;
                ASSERT_TRUE(SameDouble(a->values[k][i], b->values[k][i]))
                    << where << ", drawing kind " << int(b->kind) << ", buffer " << k << ", bar " << i;
            }
        }
    }
}

}  // namespace

// An indicator evaluated again and again while its series grows past the
// room of its buffers and shrinks, in full and incremental passes, holds
// what a fresh indicator evaluated once over the same bars holds: kept
// buffers carry nothing of an earlier, longer or different pass.
TEST_F(FormulaEvaluator, ReevaluatingAGrowingAndShrinkingSeriesEqualsAFreshPass)
{
    // The first formula leans on functions that look back over earlier bars, some of them over a
    // window that changes from bar to bar, and on several kinds of drawing. The second has
    // POLYLINE and DRAWLINE, which rule out incremental passes.
    struct Formula {
        const char* text;
        bool wholeSeries;  // no incremental pass: every pass is a full one
    } formulas[] = {
        {"DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);M:(DIF-DEA)*2,COLORSTICK;HH:=HHV(H,BARSLAST(C>O)+1);"
        "X:IF(C>O,SMA(C,5,1),REF(L,2))+HH;STICKLINE(C>O,O,C,1,0);DRAWNUMBER(C<O,L,C,1);PARTLINE(C>O,C);"
        "FILLRGN(C>O,H,L);DRAWKLINE(H,O,L,C);DRAWBARLINE(H,O,L,C);DRAWICON(C>REF(C,2),L,1);",
         false},
        {"Y:C;POLYLINE(C>REF(C,3),C);DRAWLINE(C>REF(C,1),H,C<REF(C,1),L,1);", true},
    };
    // Two walks over the same days: a pass over the other one leaves other
    // values and bits behind in the kept buffers.
    const std::vector<BARDATA> walks[2] = {BarsFromCloses(Walk(5000, 99)), BarsFromCloses(Walk(5000, 7))};
    // An incremental step continues the walk of the step before it with more bars, because such a
    // pass trusts the earlier results. A change of walk or a shorter series comes with a full
    // pass, for instance from 4500 bars of walk 1 to 1200 of walk 0.
    struct Step {
        size_t bars;
        bool incremental;
        int walk;
    } steps[] = {{100, false, 0}, {3000, false, 1}, {3001, true, 1}, {4500, true, 1}, {1200, false, 0},
                 {50, false, 1},  {4999, false, 0}, {5000, true, 0},  {4000, false, 1}, {4500, true, 1}};
    for (const Formula& formula : formulas) {
        Indicator reused(formula.text);
        ASSERT_TRUE(reused.compiled) << reused.Error();
        // Checks the table's own column against the compiler, since the choice of pass below
        // relies on it.
        EXPECT_EQ((reused.index.flags & VMINDEX_WHOLE_SERIES) != 0, formula.wholeSeries) << formula.text;
        for (const Step& step : steps) {
            const std::vector<BARDATA>& all = walks[step.walk];
            const std::vector<BARDATA> bars(all.begin(), all.begin() + long(step.bars));
            // An incremental pass would leave a whole-series indicator unchanged, so those steps
            // are run as full passes for it.
            reused.Run(bars, step.incremental && !formula.wholeSeries);
            // The reference is compiled anew at each step and sees one full pass only, so its
            // buffers cannot hold anything older.
            Indicator fresh(formula.text);
            fresh.Run(bars);
            ExpectSameResults(reused.index, fresh.index, uint32_t(step.bars),
                              std::string(formula.text).substr(0, 12) + " at " + std::to_string(step.bars) + " bars of walk " +
                                  std::to_string(step.walk));
        }
    }
}

// An incremental pass over such an indicator does nothing at all. Y could be updated bar by bar,
// but it shares the indicator with ZIG, so its values stay at -1 and the bar count at 100 until a
// full pass runs.
TEST_F(FormulaEvaluator, WholeSeriesIndicatorsAreLeftToFullPasses)
{
    std::vector<BARDATA> bars = BarsFromCloses(Walk(101));
    std::vector<BARDATA> head(bars.begin(), bars.begin() + 100);
    Indicator ind("X:ZIG(3,5);Y:C;");
    ind.Run(head);
    // Marks Y's values so that any write by the incremental pass would be seen.
    for (uint32_t i = 0; i < 100; ++i) ind.index.GetVariable(1)->SetValue(i, -1);
    ind.Run(bars, true);
    EXPECT_EQ(ind.index.computedBars, 100u);
    for (double v : ind.Values(1, 100)) EXPECT_EQ(v, -1);
    ind.Run(bars, false);
    EXPECT_EQ(ind.index.computedBars, 101u);
    EXPECT_DOUBLE_EQ(ind.Values(1, 101)[0], bars[0].close / 100.0);
}

TEST_F(FormulaEvaluator, WithoutAnInstrumentNothingIsComputed)
{
    Indicator ind("X:C;");
    std::vector<BARDATA> bars = BarsFromCloses({1, 2, 3});
    // Three bars are handed over, so the count of 0 comes from the null pointers and not from an
    // empty series.
    ind.index.Calculate(nullptr, nullptr, 7, 1, nullptr, bars.data(), 3, false, false);
    EXPECT_EQ(ind.index.computedBars, 0u);
}

TEST_F(FormulaEvaluator, TowerRecordsFollowTheCloses)
{
    std::vector<BARDATA> bars;
    const double closes[] = {10, 12, 11, 8, 13};
    // Open, high and low stay the same after the first bar, so the changes of state come from the
    // closes alone.
    for (int i = 0; i < 5; ++i) bars.push_back(MakeBar(MakePackTime(2010, 1, 1 + i), i == 0 ? 9 : 10, 14, 7, closes[i]));
    Indicator ind("T:C,TOWERSTICK;");
    ASSERT_TRUE(ind.compiled);
    ind.Run(bars);
    // For this kind the values buffer holds TowerRecord entries and not doubles, hence the cast;
    // GetValue gives 0 instead of reading a record as a number.
    const TowerRecord* t = static_cast<const TowerRecord*>(ind.index.GetVariable(0)->values);
    const int states[] = {1, 1, 2, 3, 6};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t[i].state, states[i]) << i;
    // Records keep the bars' integer prices: a close of 8 is stored as 800 and one of 13 as 1300.
    EXPECT_EQ(t[3].lowerBottom, 800);
    EXPECT_EQ(t[4].upperTop, 1300);
    EXPECT_EQ(ind.index.GetVariable(0)->GetValue(0), 0);  // record kinds read as 0
}

// Both conditions hold on every bar, yet a bar serves as one point only. Even bars take the first
// point and fill slot 0 with the high; odd bars take the second and fill slots 2 and 3 with the
// low and the 7. Slots that do not belong to a bar's point must be 0.
TEST_F(FormulaEvaluator, DrawLineAlternatesItsTwoPoints)
{
    std::vector<BARDATA> bars = BarsFromCloses({1, 2, 3, 4, 5, 6});
    Indicator ind("DRAWLINE(1,H,1,L,7);VERTLINE(C>3);");
    ASSERT_TRUE(ind.compiled) << ind.Error();
    ind.Run(bars);
    CVmIndexDraw* d = ind.index.draws;
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(d->GetBit(i));
        bool first = i % 2 == 0;
        EXPECT_EQ(d->values[0][i], first ? bars[i].high / 100.0 : 0) << i;
        EXPECT_EQ(d->values[2][i], first ? 0 : bars[i].low / 100.0) << i;
        EXPECT_EQ(d->values[3][i], first ? 0 : 7) << i;
        EXPECT_EQ(d->values[1][i], 0);
    }
    CVmIndexDraw* v = d->next;
    // VERTLINE has a condition and nothing else, so no value buffer exists. The closes are 1 to 6,
    // and C>3 first holds at bar 3.
    EXPECT_EQ(v->values[0], nullptr);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(v->GetBit(i), i >= 3) << i;
}

namespace {

// Records hands out a pointer into this vector without copying, so it must not be changed while a
// pass is reading it.
std::vector<BARDATA> otherSeries;
std::vector<std::pair<int, int32_t>> subscriptions;  // +1 subscribe / -1 unsubscribe, agent
// Stands in for the series pool. The request is logged before it is decided, so a refused one is
// logged with agent 7 as well; only the stock with index 0 gets that agent, and -1 means no
// series.
int32_t Subscribe(const STKPTR& stock, uint8_t, uint32_t, HWND, int32_t)
{
    subscriptions.push_back({+1, 7});
    return stock.index == 0 ? 7 : -1;
}
void Unsubscribe(int32_t agent, HWND, int32_t) { subscriptions.push_back({-1, agent}); }
// Returning false leaves both outputs untouched, so the caller must not use them in that case.
bool Records(int32_t agent, const BARDATA** records, uint32_t* count)
{
    if (agent != 7) return false;
    *records = otherSeries.data();
    *count = uint32_t(otherSeries.size());
    return true;
}

}  // namespace

class CrossReference : public MarketTables {};

// The two series have different days, so values are matched by time and not by position. The chart
// has days 1 to 6 and the other series days 3, 4 and 6: days 1 and 2 have no earlier record and
// read 0, and day 5 takes the 4.5 of day 4.
TEST_F(CrossReference, ValuesComeFromTheRecordAtOrBeforeTheChartBar)
{
    TMarketData* sh = AddMarket(1000, 0);
    AddStock(sh, "600000", 1, 1000);
    FormulaSeriesSource source{Subscribe, Unsubscribe, Records};
    SetFormulaSeriesSource(&source);
    // The log is shared by the whole file, so it is emptied before anything is counted.
    subscriptions.clear();

    std::vector<BARDATA> chart;
    for (int d = 1; d <= 6; ++d) chart.push_back(MakeBar(MakePackTime(2010, 3, d), 1, 1, 1, 1));
    otherSeries.clear();
    for (int d : {3, 4, 6}) {
        BARDATA b{};
        b.time = MakePackTime(2010, 3, d);
        b.close = 1000 * d + 500;  // divisor 1000: d.5
        otherSeries.push_back(b);
    }
    {
        // Lives in an inner block so that it is destroyed while the source is still installed; its
        // last release can then reach Unsubscribe and be checked below.
        Indicator ind("X:\"SH600000$CLOSE\";Y:\"sh600000$date\"+\"SZ000001$C\";");
        ASSERT_TRUE(ind.compiled) << ind.Error();
        ind.Run(chart);
        // Resolved by the full pass.
        EXPECT_TRUE(ind.index.ReferencesStock(STKPTR(0, 0, 0), false));
        EXPECT_FALSE(ind.index.ReferencesStock(STKPTR(0, 0, 1), false));
        EXPECT_EQ(ind.Values(0, 6), (std::vector<double>{0, 0, 3.5, 4.5, 4.5, 6.5}));
        // The referenced instrument's own bar time; the unknown SZ code gives 0.
        EXPECT_EQ(ind.Values(1, 6)[2], 1100303);
        // A second full pass subscribes anew before releasing the old series.
        ind.Run(chart);
        // Needed before reading the entry two from the end, as the unsigned subtraction would wrap
        // on a shorter log.
        ASSERT_GE(subscriptions.size(), 3u);
        EXPECT_EQ(subscriptions[subscriptions.size() - 2].first, +1);
        EXPECT_EQ(subscriptions.back(), (std::pair<int, int32_t>{-1, 7}));
    }
    EXPECT_EQ(subscriptions.back(), (std::pair<int, int32_t>{-1, 7}));  // released with the indicator
    // The source is a local variable that was installed by its address, so it has to be withdrawn
    // before the function returns.
    SetFormulaSeriesSource(nullptr);
}

// The second argument of Compile decides: with 0 the code must exist in the market tables, with 1
// it is accepted unseen. SZ600000 fails with the first and passes with the second, and a code
// without a market prefix is found as well.
TEST_F(CrossReference, TheInstrumentCheckRefusesUnknownCodes)
{
    TMarketData* sh = AddMarket(1000, 0);
    AddStock(sh, "600000");
    CVmIndex ix;
    EXPECT_TRUE(ix.Compile("X:\"SH600000$C\"", 0));
    EXPECT_FALSE(ix.Compile("X:\"SZ600000$C\"", 0));
    EXPECT_EQ(testing_support::Readable(ix.errorText), testing_support::Readable("错误，指定的品种不存在。"));
    // The span covers the 8 bytes of market and code, behind the opening quote at byte 2.
    EXPECT_EQ(ix.errorStart, 3);
    EXPECT_EQ(ix.errorLength, 8);
    EXPECT_TRUE(ix.Compile("X:\"600000$C\"", 0));
    EXPECT_TRUE(ix.Compile("X:\"SZ600000$C\"", 1));
}

// No source is installed here, so the indicator subscribes in the shared pool by itself. The test
// then puts bars into that pool's agent by hand.
TEST_F(CrossReference, TheSharedSeriesPoolServesByDefault)
{
    TMarketData* sh = AddMarket(1000, 0);
    AddStock(sh, "600000", 1, 1000);
    std::vector<BARDATA> chart;
    for (int d = 1; d <= 3; ++d) chart.push_back(MakeBar(MakePackTime(2010, 3, d), 1, 1, 1, 1));
    {
        Indicator ind("X:\"SH600000$CLOSE\";");
        ind.Run(chart);
        const CVmIndexRefother* r = ind.index.GetVariable(0)->expression->references;
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r->agent, -1);  // subscribed in the pool
        // A subscription without bars is no error; the values are 0 until some arrive.
        EXPECT_EQ(ind.Values(0, 3), std::vector<double>(3, 0));  // no bars stored for it
        // Bars arrive in the pool's series; the next pass reads them.
        CDataAgent* agent = GetDataAgent(r->agent);
        ASSERT_NE(agent, nullptr);
        ASSERT_TRUE(agent->IsBarKind());
        // Taken from MemAlloc because the agent owns its records from here on, and they are
        // released with MemFree, as the old ones are below.
        BARDATA* records = static_cast<BARDATA*>(MemAlloc(int32_t(2 * sizeof(BARDATA))));
        records[0] = MakeBar(MakePackTime(2010, 3, 2), 1, 1, 1, 1);
        // Set directly, since this stock's divisor is 1000 and not the 100 used by the chart:
        // 12345 reads as 12.345.
        records[0].close = 12345;
        records[1] = records[0];
        records[1].time = MakePackTime(2010, 3, 3);
        records[1].close = 23456;
        if (agent->records) MemFree(agent->records);
        agent->records = records;
        agent->recordSize = sizeof(BARDATA);
        // Count and record size must agree with the new buffer, because readers go by them and not
        // by the allocation.
        agent->count = 2;
        // The incremental pass goes back two bars from the 3 already computed, so bars 1 and 2 are
        // read anew from the pool. Bar 0 is older than the first record and is 0 either way.
        ind.Run(chart, true);
        EXPECT_EQ(ind.Values(0, 3), (std::vector<double>{0, 12.345, 23.456}));
    }
    // Comes after the inner block, when the indicator that used the agent is already gone.
    FreeAllDataAgents();
}
