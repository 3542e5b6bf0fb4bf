// The indicator model, the built-in table and its lookups, the per-call-site
// state nodes and the numeric helpers of the charts.
#include "formula/builtins.h"
#include "formula_fixture.h"
#include "foundation/display_settings.h"
#include "platform/windows/msgbox.h"

#include <cmath>
#include <cstddef>

using namespace formula_fixture;

// Byte layouts are fixed by these checks: a parameter's value takes the last 8 of its 72 bytes,
// and the odd 55 of STKINFO leaves room for no alignment above 1. A new, widened or reordered
// field stops the build here.
static_assert(sizeof(CVmIndexParam) == 72);
static_assert(offsetof(CVmIndexParam, value) == 64);
static_assert(sizeof(BARDATA) == 48);
static_assert(sizeof(STKINFO) == 55);
static_assert(sizeof(TowerRecord) == 20);
// Pool buffers hold their records whatever the pointer width.
static_assert(WINDOW_POOL_BUFFER >= sizeof(WindowStateNode) && WINDOW_POOL_BUFFER >= sizeof(CrossStateNode));
static_assert(STATE_POOL_BUFFER >= sizeof(SarStateNode) && STATE_POOL_BUFFER >= sizeof(ZigStateNode));

TEST(VmIndexModel, ParametersAreUniqueWithoutRegardToCaseAndAtMostSixteen)
{
    CVmIndex ix;
    EXPECT_TRUE(ix.AddParam(Param("N", 5)));
    // The name alone decides what a repeat is: 5 and 6 differ, yet "n" is refused because "N"
    // already has slot 0.
    EXPECT_FALSE(ix.AddParam(Param("n", 6)));
    EXPECT_EQ(ix.FindParam("n"), 0);
    // GBK names: ASCII letters fold, a trail byte that looks like a letter
    // does not ("\xB0\x61" and "\xB0\x41" are two different characters).
    EXPECT_TRUE(ix.AddParam(Param("\xB0\x61x", 1)));
    EXPECT_EQ(ix.FindParam("\xB0\x61X"), 1);
    // A hex escape takes in every hex digit that follows it, so the letter after the trail byte
    // has to lie outside 0-9 and a-f; "x" does.
    EXPECT_TRUE(ix.AddParam(Param("\xB0\x41x", 1)));
    EXPECT_EQ(ix.FindParam("\xB0\x41X"), 2);
    // Slots 0 to 2 are taken, so P3 to P15 add 13 more and fill the table at 16. P16 is a new
    // name, so its refusal below can only come from the limit.
    for (int i = 3; i < 16; ++i) EXPECT_TRUE(ix.AddParam(Param(("P" + std::to_string(i)).c_str(), i)));
    EXPECT_FALSE(ix.AddParam(Param("P16", 16)));
    EXPECT_EQ(ix.paramCount, 16u);
    EXPECT_EQ(ix.GetParam(16), nullptr);
    // P15 is present, so the -1 is due to the length alone. The literal holds just 4 bytes, which
    // means the length has to be rejected before the characters are read.
    EXPECT_EQ(ix.FindParam("P15", 40), -1);  // a span over 31 characters is never a name
}

TEST(VmIndexModel, ReferenceLinesSkipRepeatsAndStopAtSixteen)
{
    CVmIndex ix;
    EXPECT_TRUE(ix.AddRefLine(20, 0));
    // A repeat reports success but adds nothing. The second argument differs (0 against 2), so
    // lines count as equal by their value alone.
    EXPECT_TRUE(ix.AddRefLine(20, 2));
    EXPECT_EQ(ix.refLineCount, 1u);
    // The values 1 to 15 join the 20 and make 16. From then on a new value fails, while one
    // already present still succeeds, so the search for a repeat has to come before the check for
    // room.
    for (int i = 1; i < 16; ++i) EXPECT_TRUE(ix.AddRefLine(i, 0));
    EXPECT_FALSE(ix.AddRefLine(99, 0));
    EXPECT_TRUE(ix.AddRefLine(5, 0));  // present already
    EXPECT_EQ(ix.refLineCount, 16u);
}

TEST(VmIndexModel, DefaultColoursWrapFromTenToThreeAndSkipOwnColoursAndSticks)
{
    // Each theme entry gets a value that shows its own index, so 0x109 below can only have come
    // from entry 9.
    for (int i = 0; i < THEME_COLOR_COUNT; ++i) ThemeColors[i] = 0x100 + i;
    Indicator ind("A:C;B:O;S:C,VOLSTICK;R:C,COLORRED;D:H;E:L;");
    ASSERT_TRUE(ind.compiled) << ind.Error();
    // Starting at 9, the outputs A, B, D and E take entries 9, 10, 3 and 4, and the result 5 is
    // the entry the next line would take. S and R use up no entry.
    EXPECT_EQ(ind.index.AssignLineColors(9), 5);
    const int order[] = {0, 1, 4, 5};
    const uint32_t want[] = {0x109, 0x10A, 0x103, 0x104};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(ind.index.GetVariable(order[k])->color, want[k]) << k;
    EXPECT_EQ(ind.index.GetVariable(2)->color, 0u);
    // The low byte is red, as in a COLORREF, so COLORRED reads 0x0000FF.
    EXPECT_EQ(ind.index.GetVariable(3)->color, 0x0000FFu);
}

TEST(VmIndexModel, ThemeColourIsAnIndexAndColourZeroIsInvisible)
{
    Indicator ind("A:C,COLORSYSCOLOR00;B:C,COLORSYSCOLOR5;D:C,COLOR000000;");
    ASSERT_TRUE(ind.compiled) << ind.Error();
    CVmIndexVariable* a = ind.index.GetVariable(0);
    EXPECT_TRUE(a->IsInvisible());
    CVmIndexVariable* b = ind.index.GetVariable(1);
    // Masking with both bits and comparing with both demands that the two are set together, and
    // leaves other flags free. With the theme bit set, the colour field holds an index, here 5,
    // and not an RGB value.
    EXPECT_EQ(b->flags & (VMVAR_OWN_COLOR | VMVAR_THEME_COLOR), VMVAR_OWN_COLOR | VMVAR_THEME_COLOR);
    EXPECT_EQ(b->color, 5u);
    ThemeColors[5] = 0x123456;
    EXPECT_EQ(b->EffectiveColor(), 0x123456u);  // follows the theme
    ThemeColors[5] = 0x654321;
    EXPECT_EQ(b->EffectiveColor(), 0x654321u);
    // An explicit black is a real colour and stays visible; only the theme form with index 0 hides
    // a line.
    EXPECT_FALSE(ind.index.GetVariable(2)->IsInvisible());
    EXPECT_EQ(ind.index.GetVariable(-1), nullptr);
}

// Assign takes over name, formula text and notes but none of the compiled results, so a copy has
// no outputs or reference lines until it is compiled itself. AssignAndCompile does both steps.
TEST(VmIndexModel, AssignCopiesTheSourceSideAndChainsDieWithTheirHead)
{
    CVmIndex src;
    std::snprintf(src.name, sizeof(src.name), "MACD");
    src.AddParam(Param("SHORT", 12));
    src.SetNotes("notes");
    ASSERT_TRUE(src.Compile("DIF:EMA(C,SHORT)-EMA(C,26);REFLINE:0;", 1));
    CVmIndex copy;
    copy.Assign(src);
    EXPECT_STREQ(copy.name, "MACD");
    EXPECT_STREQ(copy.formula, src.formula);
    EXPECT_STREQ(copy.notes, "notes");
    EXPECT_EQ(copy.variables, nullptr);  // not compiled
    EXPECT_EQ(copy.refLineCount, 0u);
    CVmIndex compiled;
    ASSERT_TRUE(compiled.AssignAndCompile(src));
    EXPECT_EQ(compiled.refLineCount, 1u);
    EXPECT_EQ(compiled.FindVariable("dif"), 0);

    // Deleting the head deletes everything reached through next, so a linked overlay must not be
    // deleted separately or owned by anything else.
    auto* head = new CVmIndex;
    head->next = new CVmIndex;
    head->next->next = new CVmIndex;
    delete head;  // the sanitizer reports any overlay left behind
}

// ---- The built-in table ----------------------------------------------------------

TEST(IndexFunctionTable, SortedLookupsFoldAsciiCaseOnly)
{
    // This has to be an ASSERT, since the loop below runs to the same fixed 100 and cannot go on
    // with a shorter table.
    ASSERT_EQ(GetIndexFunctionCount(), 100);
    IndexFunctionEntry e, prev;
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(GetIndexFunctionEntry(i, &e));
        if (i) {
            // The comparison is strict, so it proves both the order and that no two names are
            // equal without regard to case.
            EXPECT_LT(GbkCompareNoCase(prev.name, e.name), 0) << e.name;
        }
        EXPECT_NE(e.function, nullptr) << e.name;
        IndexFunctionEntry found;
        EXPECT_TRUE(FindIndexFunctionEntry(e.name, &found));
        EXPECT_STREQ(found.name, e.name);
        prev = e;
    }
    EXPECT_TRUE(GetIndexFunctionEntry(99, &e));
    EXPECT_STREQ(e.name, "ZIG");
    EXPECT_FALSE(GetIndexFunctionEntry(100, &e));
    for (const char* name : {"ma", "Ma", "MA"}) EXPECT_EQ(FindIndexFunction(name), Fn_MA) << name;
    for (const char* name : {"MA2", "", "AAA", "ZZZ", "MAX_"}) EXPECT_EQ(FindIndexFunction(name), nullptr) << name;
    // Only the given number of characters counts: the first 3 of the long text are "MAX". A length
    // of 16 finds nothing, even where the text begins with a known name such as "MA".
    EXPECT_EQ(FindIndexFunctionN("MAXIMUMXXXXXXXXX", 3), Fn_MAX);
    EXPECT_EQ(FindIndexFunctionN("ABCDEFGHIJKLMNOP", 16), nullptr);
    EXPECT_FALSE(FindIndexFunctionEntryN("MA", 16, &e));
    // Shared routines.
    EXPECT_EQ(FindIndexFunction("C"), FindIndexFunction("CLOSE"));
    // EMA2 runs the routine of WMA, not that of EMA, in spite of its name.
    EXPECT_EQ(FindIndexFunction("EMA2"), FindIndexFunction("WMA"));
    EXPECT_EQ(FindIndexFunction("ISSTOCK"), FindIndexFunction("ISCONTRACT"));
    EXPECT_NE(FindIndexFunction("EMA"), FindIndexFunction("MA"));
}

// Each row gives the properties shared by all the names in it. A new built-in needs a place in one
// of the rows, and the total of 100 has to change here and in the lookup test.
TEST(IndexFunctionTable, CategoriesFlagsAndArgumentCounts)
{
    struct Row {
        int category, minArgs, maxArgs, flags;
        const char* names;
    };
    const Row rows[] = {
        {1, 0, 0, 0, "AMOUNT C CLOSE H HIGH L LOW O OPEN SETTLE V VOL"},
        {2, 1, 1, 0, "ABS CEILING FLOOR FRACPART INTPART REVERSE SGN"},
        {2, 2, 2, 0, "MOD"},
        {2, 2, 16, 0, "MAX MIN"},
        {3, 1, 1, 0, "ACOS ASIN ATAN COS EXP LN LOG SIN SQRT TAN"},
        {3, 2, 2, 0, "POW"},
        {4, 3, 3, 0, "COLORRGB"},
        {5, 0, 0, 0,
         "BARPOS BARSTATUS CURRENTDATE CURRENTTIME DATE DAY HISEXPDATE HISEXPDAYS HOUR MINUTE MONTH TIME TIME0 WEEKDAY "
         "YEAR"},
        {5, 1, 1, 0, "DAYSTOEXPIRED EXPIREDATE T0TOTIME TIMETOT0"},
        {6, 0, 0, 0, "ISDOWN ISEQUAL ISLASTBAR ISLASTPERIOD ISUP"},
        {6, 1, 1, 0, "NOT"},
        {6, 2, 2, 0, "CROSS VALUEWHEN"},
        {6, 3, 3, 0, "BETWEEN IF IFELSE LONGCROSS RANGE"},
        {7, 2, 2, 0, "AVEDEV DEVSQ STD STDP VAR VARP"},
        {7, 2, 2, 3, "ZIG"},
        {7, 3, 3, 2, "SAR SAR_VEMO"},
        {8, 0, 0, 0, "BONDYIELD DATACOUNT"},
        {8, 0, 1, 0, "BARSCOUNT"},
        {8, 1, 1, 0, "BARSLAST BARSSINCE BONDSINFO"},
        {8, 2, 2, 0, "BONDSINFO2 COUNT DMA EMA EMA2 HHV LLV MA REF SUM WMA"},
        {8, 2, 2, 2, "FILTER"},
        {8, 2, 2, 3, "BACKSET REFX"},
        {8, 3, 3, 0, "SMA"},
        {10, 0, 0, 0, "DATAPERIOD STKTYPE"},
        {10, 1, 1, 0, "ISCONTRACT ISSTOCK"},
    };
    int seen = 0;
    for (const Row& r : rows) {
        std::string names = r.names;
        size_t at = 0;
        // Names are cut at single spaces. For "MAX MIN" the cuts are 0 to 3 and 4 to 7; the last
        // name ends at the string's end, which moves the position to 8, past the size, and stops
        // the loop.
        while (at < names.size()) {
            size_t end = names.find(' ', at);
            if (end == std::string::npos) end = names.size();
            std::string name = names.substr(at, end - at);
            at = end + 1;
            IndexFunctionEntry e;
            ASSERT_TRUE(FindIndexFunctionEntry(name.c_str(), &e)) << name;
            EXPECT_EQ(e.category, r.category) << name;
            EXPECT_EQ(e.minArgs, r.minArgs) << name;
            EXPECT_EQ(e.maxArgs, r.maxArgs) << name;
            EXPECT_EQ(int(e.flags), r.flags) << name;
            // Help texts: a first line ending with the full stop, then the usage.
            std::string help = e.help;
            std::string first = help.substr(0, help.find('\n'));
            const std::string stop = "。";
            // The full stop takes several bytes, so the end of the line is compared over the byte
            // length of the stop and not as one char.
            EXPECT_EQ(first.substr(first.size() - stop.size()), stop) << name;
            EXPECT_EQ(first.find(stop + stop), std::string::npos) << name;
            EXPECT_NE(help.find("\n" + std::string("用法：") + name), std::string::npos) << name;
            if (e.flags & FUNC_LOOKS_AHEAD) {
                EXPECT_NE(first.find("注意：此函数为未来函数。"), std::string::npos) << name;
            }
            ++seen;
        }
    }
    // Together with the table size checked in the lookup test, this shows that no entry is left
    // out, as long as no name is listed twice.
    EXPECT_EQ(seen, 100);
}

// ---- State nodes ---------------------------------------------------------------------

class StateNodes : public FormulaTest {};

TEST_F(StateNodes, OneNodePerCallSiteLivesFromTheFirstBarToTheLast)
{
    Indicator ind("X:MA(C,5);");
    ASSERT_TRUE(ind.compiled);
    std::vector<BARDATA> bars = BarsFromCloses({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    STKINFO stock = MakeStock("600000");
    CVmIndexExpression* e = ind.index.GetVariable(0)->expression;
    // The braces zero every field, so whatever is not set below is null or 0 for the evaluation.
    IndexCalcContext c{};
    c.stockInfo = &stock;
    c.bars = bars.data();
    c.barCount = 10;
    c.priceDivisor = 100;
    c.index = &ind.index;
    // The serial tells one pass over the bars from the next. It is taken once before the loop,
    // because the node may carry its memory from bar to bar only within one pass.
    c.passSerial = NextPassSerial();
    for (uint32_t i = 0; i < 10; ++i) {
        c.current = i;
        double v = e->Evaluate(&c);
        // Closes are 1 to 10, so the average of a run is half of its first plus its last. Bar 6
        // averages 3 to 7 and gives 5; bar 2 has only 1, 2 and 3 and gives 2, since a short window
        // averages the bars there are.
        double lo = i >= 4 ? i - 3.0 : 1.0;
        EXPECT_DOUBLE_EQ(v, (lo + i + 1) / 2) << i;
        // The node is already gone when the evaluation of bar 9, the last one, returns.
        EXPECT_EQ(FormulaStateNodeCount("MA"), i < 9 ? 1 : 0) << i;
    }
    // A new pass drops what an unfinished pass left.
    c.current = 0;
    c.passSerial = NextPassSerial();
    e->Evaluate(&c);
    c.current = 1;
    e->Evaluate(&c);
    EXPECT_EQ(FormulaStateNodeCount("MA"), 1);
    // This pass begins in the middle, at bar 5, while the node left over has seen only bars 0 and
    // 1. The right value is the mean of closes 2 to 6, which is 4, so the old memory must not be
    // used. The count stays at 1 because the old node is not kept beside a new one.
    c.passSerial = NextPassSerial();
    c.current = 5;
    EXPECT_DOUBLE_EQ(e->Evaluate(&c), 4);
    EXPECT_EQ(FormulaStateNodeCount("MA"), 1);
}

TEST_F(StateNodes, WithoutPoolBuffersTheValuesStayCorrect)
{
    std::vector<BARDATA> bars = BarsFromCloses(Walk(300));
    const char* formula = "A:MA(C,5);B:STD(C,10);D:EMA(C,12);E:CROSS(C,MA(C,5));F:HHV(H,20);";
    Indicator with(formula);
    // The run with buffers has to come first, because freeing the pools affects the whole process
    // and not one indicator.
    with.Run(bars);
    FreeFormulaBufferPools();
    Indicator without(formula);
    without.Run(bars);
    for (int v = 0; v < 5; ++v) {
        auto a = with.Values(v, bars.size()), b = without.Values(v, bars.size());
        // Without nodes the rounding may differ, so the tolerance grows with the value: 1.1e-8 for
        // a value of 10, and never under 1e-9.
        for (size_t i = 0; i < bars.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-9 * (1 + std::fabs(a[i]))) << v << " " << i;
    }
}

TEST_F(StateNodes, ZigWithoutANodeWarnsOnceAtTheFirstBar)
{
    FreeFormulaBufferPools();
    int boxes = 0;
    // The lambda holds a reference to the local counter, so it has to be replaced before the test
    // returns; FailOnMessageBox does that right after the run.
    SetMessageBoxAnswerer([&](const MessageBoxCall& call) {
        ++boxes;
        EXPECT_EQ(call.text, "内存不足，无法计算指标。  ");
        EXPECT_EQ(call.caption, "错误");
        EXPECT_TRUE(call.flags & MB_TOPMOST);
        return IDOK;
    });
    Indicator ind("Z:ZIG(3,5);");
    std::vector<BARDATA> bars = BarsFromCloses(Walk(50));
    ind.Run(bars);
    testing_support::FailOnMessageBox();
    EXPECT_EQ(boxes, 1);
    // After the warning the output is 0 at every bar, not a partial result.
    for (double v : ind.Values(0, bars.size())) EXPECT_EQ(v, 0);
}

// ---- Numeric helpers -----------------------------------------------------------------

TEST(FormulaHelpers, DecimalPlaces)
{
    // A negative result counts the trailing zeros of a whole number: 30 gives -1 and 1000 gives
    // -3, with -8 as the floor, so 1e12 gives -8 too. One decimal gives 1, the cases with more all
    // give 5, the sign does not matter, and 1e-8 counts as zero.
    const std::pair<double, int> cases[] = {{0.5, 1},  {0.1, 1},  {2.5, 1},  {3, 0},   {30, -1},     {1000, -3},
                                            {0, 0},    {1e-8, 0}, {1e8, -8}, {0.125, 5}, {0.01, 5}, {123.45, 5},
                                            {-0.5, 1}, {1e12, -8}};
    for (auto [v, want] : cases) EXPECT_EQ(DecimalPlaces(v), want) << v;
}

TEST(FormulaHelpers, AxisSteps)
{
    // The steps cut each of these ranges into 6 to 9 parts: 45 / 5 is 9 and 3.2 / 0.5 is 6.4. The
    // decimals belong to the step, but the last case reports 5 although 0.000005 has six.
    const struct {
        double range, step;
        int decimals;
    } cases[] = {{3.2, 0.5, 1}, {45, 5, 0}, {0.0012, 0.0002, 4}, {1.2, 0.2, 1}, {2, 0.3, 1}, {9, 1, 0}, {0.00003, 0.000005, 5}};
    for (auto c : cases) {
        double step;
        int decimals;
        ChooseAxisStep(c.range, &step, &decimals);
        // The tolerance is relative because the steps run from 0.000005 to 5; one absolute bound
        // would not suit both ends.
        EXPECT_NEAR(step, c.step, c.step * 1e-9) << c.range;
        EXPECT_EQ(decimals, c.decimals) << c.range;
    }
}

TEST(FormulaHelpers, SegmentHitTest)
{
    // A distance of 2 from the segment is a hit and 3 is a miss. Past an end there is less room:
    // (11, 0) misses although it is only 1 away.
    EXPECT_TRUE(IsNearSegment({5, 2}, {0, 0}, {10, 0}));
    EXPECT_FALSE(IsNearSegment({5, 3}, {0, 0}, {10, 0}));
    EXPECT_FALSE(IsNearSegment({11, 0}, {0, 0}, {10, 0}));
    EXPECT_TRUE(IsNearSegment({1, 1}, {0, 0}, {10, 10}));
    // A vertical segment has no slope to divide by, and here its end points also run from the
    // higher y to the lower.
    EXPECT_TRUE(IsNearSegment({2, 8}, {2, 10}, {2, 0}));
    // The point lies within the box around the diagonal but about 5.7 from the line itself, so a
    // test of the box alone would not do.
    EXPECT_FALSE(IsNearSegment({9, 1}, {0, 0}, {10, 10}));
}

TEST(FormulaHelpers, TimeSearches)
{
    std::vector<BARDATA> bars;
    // The last time is negative when read as a signed number, which would break the ascending
    // order the searches are given.
    for (uint32_t t : {10u, 20u, 30u, 40u, 0x80000000u}) {
        BARDATA b{};
        b.time = t;
        bars.push_back(b);
    }
    EXPECT_EQ(FindBarByTime(bars.data(), 5, 10), 0);
    EXPECT_EQ(FindBarByTime(bars.data(), 5, 0x80000000u), 4);  // unsigned keys
    EXPECT_EQ(FindBarByTime(bars.data(), 5, 30), 2);
    EXPECT_EQ(FindBarByTime(bars.data(), 5, 25), -1);
    EXPECT_EQ(FindBarByTime(bars.data(), 0, 10), -1);
    EXPECT_EQ(FindBarByTime(bars.data(), 5, 5), -1);
    const uint32_t times[] = {1, 3, 5, 7};
    EXPECT_EQ(FindTimeIndex(times, 4, 7), 3);
    EXPECT_EQ(FindTimeIndex(times, 4, 4), -1);
    // Time 25 falls between bars 1 and 2 and gives the earlier one, where the exact search above
    // gives -1. Before the first bar there is nothing to return, and past the last the answer is
    // the last bar.
    EXPECT_EQ(FindBarAtOrBefore(bars.data(), 5, 25), 1);
    EXPECT_EQ(FindBarAtOrBefore(bars.data(), 5, 10), 0);
    EXPECT_EQ(FindBarAtOrBefore(bars.data(), 5, 9), -1);
    EXPECT_EQ(FindBarAtOrBefore(bars.data(), 5, 0xFFFFFFFFu), 4);
    EXPECT_EQ(FindBarAtOrBefore(bars.data(), 0, 10), -1);
}

namespace {
std::vector<int32_t> released;
// The three fakes stand in for the data source; only the unsubscribe one records anything, so the
// test can read back the order of release.
int32_t FakeSubscribe(const STKPTR&, uint8_t, uint32_t, HWND, int32_t) { return 0; }
void FakeUnsubscribe(int32_t agent, HWND, int32_t) { released.push_back(agent); }
bool FakeRecords(int32_t, const BARDATA**, uint32_t*) { return false; }
}  // namespace

TEST(FormulaHelpers, OverlayChainsReleaseTheLastFirstAndDeleteEveryIndicator)
{
    FormulaSeriesSource source{FakeSubscribe, FakeUnsubscribe, FakeRecords};
    SetFormulaSeriesSource(&source);
    // The list lives at file scope and has to start empty for the comparison of the order to hold.
    released.clear();
    auto* head = new COverlappedStock;
    head->barAgent = 1;
    head->index = new CVmIndex;
    head->next = new COverlappedStock;
    head->next->barAgent = 2;
    head->next->index = new CVmIndex;
    head->next->next = new COverlappedStock;
    // The third link holds its agent in trendAgent instead of barAgent, so both kinds are covered.
    // Agents left unset must not show up in the list.
    head->next->next->trendAgent = 3;
    head->next->next->index = new CVmIndex;
    EXPECT_EQ(head->mode, 1);
    head->ReleaseData(nullptr);
    EXPECT_EQ(released, (std::vector<int32_t>{3, 2, 1}));
    // Released agents are reset to -1, the mark for no subscription, on the head and further down
    // the chain alike.
    EXPECT_EQ(head->barAgent, -1);
    EXPECT_EQ(head->next->next->trendAgent, -1);
    delete head;  // three indicators go with it (the sanitizer checks)
    // The source is a local object, so its pointer has to be withdrawn before the test returns.
    SetFormulaSeriesSource(nullptr);
}

TEST(FormulaHelpers, PaneGeometry)
{
    const int32_t pane[4] = {0, 100, 50, 300};
    // From the top, the offset starts below a band of 17 rows: 100 + 17 + 10 is 127. From the
    // bottom there is no band: 300 - 10 is 290.
    EXPECT_EQ(OffsetToChartY(true, pane, 10), 127);
    EXPECT_EQ(OffsetToChartY(false, pane, 10), 290);
    const int32_t reversed[4] = {40, 30, 10, 20};
    int32_t r[4];
    NormalizeChartRect(reversed, r);
    // Left and right are swapped to 10 and 40. Top and bottom are swapped and each moves down by
    // one, so 30 and 20 become 21 and 31. A rectangle already in order, as below, gets no such
    // shift.
    EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{10, 21, 40, 31}));
    const int32_t plain[4] = {1, 2, 3, 4};
    NormalizeChartRect(plain, r);
    EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{1, 2, 3, 4}));
}
