// The value range of an indicator pane, the hit test of its lines and the
// value scale drawn for it.
#include "pane_fixture.h"
#include "platform/testing.h"

#include <cmath>

using namespace pane_fixture;
using wintest::CreateRecordingDC;
using wintest::RecordedDrawing;

namespace {

class PaneRange : public FormulaTest {};

struct RangeCase {
    const char* formula;
    std::vector<double> closes;
    uint32_t flags;
    double refLine;  // 0: none
    bool found;
    double min, max;
};

}  // namespace

TEST_F(PaneRange, RangesOfOutputsSticksReferenceLinesAndFlatValues)
{
    const std::vector<double> c4 = {2, 3, 4, 5};
    const RangeCase cases[] = {
        {"A:500;", c4, 0, 0, true, 500, 600},
        {"A:3.14;", c4, 0, 0, true, 3.14, 4.14},
        {"A:0;", c4, 0, 0, true, 0, 1},
        // An overlay on the main chart's own axis stays flat.
        {"A:500;", c4, 1, 0, true, 500, 500},
        {"A:500;", c4, 2, 0, true, 500, 600},
        {"A:20;B:60;", c4, 0, 80, true, 20, 80},
        {"A:20;B:60;", c4, 0, 5, true, 5, 60},
        {"A:C,COLORSTICK;", c4, 0, 0, true, 0, 5},
        {"B:C;A:C,COLORSTICK;", c4, 0, 0, true, 2, 5},
        {"A:-C,STICK;", c4, 0, 0, true, -5, 0},
        // LINETHICK0 takes no part.
        {"A:C*100,LINETHICK0;B:C;", c4, 0, 0, true, 2, 5},
        {"A:C,LINETHICK0;", c4, 0, 0, false, 0, 0},
        {"A:H;B:L;", {10, 11}, 0, 0, true, 10, 11},
        {"DRAWTEXT(C>3,C*2,'X');A:C;", c4, 0, 0, true, 2, 10},
        {"STICKLINE(C>4,0,C,4,0);A:C;", c4, 0, 0, true, 0, 5},
        {"DRAWKLINE(H+1,O,L-1,C);", c4, 0, 0, true, 1, 6},
        {"VERTLINE(C>2);A:C;", c4, 0, 0, true, 2, 5},
    };
    for (const RangeCase& k : cases) {
        Pane p(k.formula, Closes(k.closes), k.flags);
        ASSERT_TRUE(p.ind.compiled) << k.formula << " " << p.ind.Error();
        if (k.refLine != 0) p.ix().AddRefLine(k.refLine, 0);
        double lo = -1, hi = -1;
        EXPECT_EQ(p.ix().GetValueRange(p.Window(0, 0, 100, 217), &lo, &hi, false, false), k.found) << k.formula;
        EXPECT_NEAR(lo, k.min, 1e-9) << k.formula;
        EXPECT_NEAR(hi, k.max, 1e-9) << k.formula;
    }
}

TEST_F(PaneRange, DrawLineEndsCountFromTheFirstChartBar)
{
    // Starts at C=1 and C=3, ends at C=2 and C=4 (values 10x C and 100x C):
    // a window from bar 1 sees the end of the first pair and the second pair.
    Pane p("DRAWLINE(C=1 OR C=3,C*10,C=2 OR C=4,C*100,0);", Closes({1, 2, 3, 4}));
    ASSERT_TRUE(p.ind.compiled) << p.ind.Error();
    double lo, hi;
    ASSERT_TRUE(p.ix().GetValueRange(p.Window(0, 0, 100, 217, 1, 3), &lo, &hi, false, false));
    EXPECT_EQ(lo, 30);
    EXPECT_EQ(hi, 400);
}

TEST_F(PaneRange, AWindowWithoutComputedBarsHasNoRangeUnlessTheChainHasOne)
{
    Pane p("A:C;", Closes({1, 2, 3, 4}));
    // The chart has three more bars after the indicator's last.
    for (int i = 0; i < 3; ++i) p.times.push_back(p.times.back() + 1);
    double lo = 7, hi = 7;
    EXPECT_FALSE(p.ix().GetValueRange(p.Window(0, 0, 100, 217, 4, 3), &lo, &hi, false, true));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    EXPECT_FALSE(p.ix().GetValueRange(p.Window(0, 0, 100, 217, 9, 3), &lo, &hi, false, true));

    // A chained indicator on the same axis answers; a relative overlay in the
    // chain is skipped.
    auto* overlay = new CVmIndex;
    ASSERT_TRUE(overlay->Compile("A:1000;", 1));
    overlay->flags = 1 | VMINDEX_RELATIVE_OVERLAY;
    auto* shared = new CVmIndex;
    ASSERT_TRUE(shared->Compile("B:C*10;", 1));
    p.ix().next = overlay;
    overlay->next = shared;
    char block[32] = {};
    overlay->Calculate(nullptr, block, 7, 1, &p.stock, p.bars.data(), uint32_t(p.bars.size()), true, false);
    EXPECT_TRUE(p.ix().GetValueRange(p.Window(0, 0, 100, 217, 0, 4), &lo, &hi, false, true));
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 40);
    // Without the chain, only its own outputs.
    EXPECT_TRUE(p.ix().GetValueRange(p.Window(0, 0, 100, 217, 0, 4), &lo, &hi, false, false));
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 4);
}

TEST_F(PaneRange, RelativeOverlayGetsMarginsOfItsOwn)
{
    std::vector<double> closes;
    for (int i = 10; i <= 20; ++i) closes.push_back(i);
    Pane p("A:C;", Closes(closes), 1 | VMINDEX_RELATIVE_OVERLAY);
    double lo, hi;
    ASSERT_TRUE(p.ix().GetValueRange(p.Window(0, 0, 100, 400), &lo, &hi, false, true));
    EXPECT_NEAR(lo, 9.6296, 1e-4);
    EXPECT_NEAR(hi, 20.2116, 1e-4);
    // Flipped, the 14-pixel margin belongs to the high end.
    ASSERT_TRUE(p.ix().GetValueRange(p.Window(0, 0, 100, 400), &lo, &hi, true, true));
    EXPECT_NEAR(hi - 20, 0.035 * 10 / 0.945, 1e-9);
    EXPECT_NEAR(10 - lo, 0.02 * 10 / 0.945, 1e-9);
}

TEST_F(PaneRange, HitTestNearPointsAndSegmentsOfVisibleLinesOnly)
{
    // Pane 200 x 117 (100 pixels of values), range 0..100, bodies 8 + gap 2:
    // bar k's centre is at 10 k + 6.
    Pane line("A:C;", Closes({50, 50, 80, 80}));
    IndexPaneWindow w = line.Window(0, 0, 200, 117);
    auto hit = [&](Pane& p, int x, int y) { return p.ix().HitTest(FormulaPoint{x, y}, w, 8, 2, 0, 100, false); };
    // The first point (6, 67): 3 pixels off is a hit, 4 is not.
    EXPECT_TRUE(hit(line, 3, 67));
    EXPECT_FALSE(hit(line, 2, 67));
    EXPECT_TRUE(hit(line, 6, 64));
    EXPECT_FALSE(hit(line, 6, 63));
    // On the rising segment from (16, 67) to (26, 37), and beside it.
    EXPECT_TRUE(hit(line, 21, 52));
    EXPECT_FALSE(hit(line, 27, 52));
    EXPECT_FALSE(hit(line, 100, 67));

    for (const char* hidden : {"A:C,LINETHICK0;", "A:C,COLORSYSCOLOR0;", "A:C,POINTFIGURE;"}) {
        Pane p(hidden, Closes({50, 50, 80, 80}));
        ASSERT_TRUE(p.ind.compiled) << hidden;
        EXPECT_FALSE(hit(p, 6, 67)) << hidden;
        EXPECT_FALSE(hit(p, 21, 52)) << hidden;
    }

    // Sticks from the base 0: COLORSTICK at the centre column, VOLSTICK
    // across the body.
    Pane stick("A:C,COLORSTICK;", Closes({50, 50}));
    EXPECT_TRUE(hit(stick, 7, 100));
    EXPECT_FALSE(hit(stick, 8, 100));
    EXPECT_FALSE(hit(stick, 6, 60));
    Pane vol("A:C,VOLSTICK;", Closes({50}));
    EXPECT_TRUE(hit(vol, 11, 100));
    EXPECT_FALSE(hit(vol, 12, 100));

    // Candles: within the body columns (one pixel around) and high..low.
    Pane k("A:C,KSTICK;", Ohlc({{40, 60, 30, 50}}));
    ASSERT_TRUE(k.ind.compiled) << k.ind.Error();
    EXPECT_TRUE(hit(k, 1, 75));
    EXPECT_TRUE(hit(k, 11, 58));
    EXPECT_FALSE(hit(k, 12, 75));
    EXPECT_FALSE(hit(k, 5, 55));
}

// ---- Value scale ----------------------------------------------------------------

namespace {

struct Dotted {
    int y;
    COLORREF colour;
};
std::vector<Dotted> dottedLines;

struct ScaleRun {
    std::vector<std::string> labels;
    std::vector<std::string> calls;
    std::vector<Dotted> lines;
};

ScaleRun Scale(CVmIndex& ix, int height, double min, double max, double reference, int mode, bool flipped = false,
               double factor = 1.0)
{
    HDC dc = CreateRecordingDC(200, height + 40);
    ChartSurface s;
    s.dc = dc;
    s.dottedLine = [](void*, int, int, int y, COLORREF colour) { dottedLines.push_back({y, colour}); };
    dottedLines.clear();
    const int32_t pane[4] = {0, 0, 150, height + HeaderBandHeight};
    const int32_t axis[4] = {150, 0, 200, height + HeaderBandHeight};
    ix.DrawValueScale(&s, pane, axis, min, max, reference, mode, true, flipped, factor);
    ScaleRun run;
    run.calls = RecordedDrawing(dc);
    for (const std::string& line : run.calls) {
        size_t q = line.find('"');
        if (line.rfind("TextOut", 0) == 0 && q != std::string::npos)
            run.labels.push_back(line.substr(q + 1, line.find('"', q + 1) - q - 1));
    }
    run.lines = dottedLines;
    DeleteDC(dc);
    return run;
}

using Labels = std::vector<std::string>;

}  // namespace

TEST_F(PaneRange, ValueScaleSchemes)
{
    ThemeGuard theme;
    ThemeColors[11] = RGB(1, 1, 12);
    ThemeColors[28] = RGB(2, 2, 29);
    CVmIndex ix;

    ScaleRun big = Scale(ix, 300, 0, 100000, 0, 0);
    EXPECT_EQ(big.labels, (Labels{"10万", "8万", "6万", "4万", "2万"}));
    ASSERT_EQ(big.lines.size(), 5u);
    EXPECT_EQ(big.lines[0].y, 17);
    EXPECT_EQ(big.lines[4].y, 257);
    EXPECT_EQ(big.lines[0].colour, RGB(1, 1, 12));

    // The price factor scales the range before anything else.
    EXPECT_EQ(Scale(ix, 300, 0, 1000, 0, 0, false, 100).labels, big.labels);

    ScaleRun zero = Scale(ix, 300, -5, 5, 0, 0);
    EXPECT_EQ(zero.labels, (Labels{"0", "2", "4", "-2", "-4"}));
    EXPECT_EQ(zero.lines[0].y, 167);
    EXPECT_EQ(zero.lines[0].colour, RGB(2, 2, 29));

    // Below zero: ticks walked up from the minimum; the one within 20
    // pixels of the top is dropped.
    EXPECT_EQ(Scale(ix, 300, -100, 0, 0, 0).labels, (Labels{"-100", "-80", "-60", "-40", "-20"}));

    ScaleRun percent = Scale(ix, 300, 8, 12, 10, 1);
    EXPECT_EQ(percent.labels, (Labels{"0%", "6%", "12%", "18%", "-6%", "-12%"}));
    EXPECT_EQ(percent.lines[0].colour, RGB(2, 2, 29));

    CVmIndex withLines;
    withLines.AddRefLine(20, 0);
    withLines.AddRefLine(80, 0);
    ScaleRun refs = Scale(withLines, 300, -1000, 1000, 0, 0);
    EXPECT_EQ(refs.labels, (Labels{"20", "80"}));
    EXPECT_EQ(refs.lines.size(), 2u);
    CVmIndex yi;
    yi.AddRefLine(3e8, 0);
    EXPECT_EQ(Scale(yi, 300, 0, 4e8, 0, 0).labels, (Labels{"3亿"}));
}

TEST_F(PaneRange, ValueScaleLabelPlacement)
{
    CVmIndex ix;
    ix.AddRefLine(0, 0);
    ix.AddRefLine(50, 0);
    HDC probe = CreateRecordingDC(10, 10);
    HFONT font = CreateFontA(-ThemeFonts[5].size, 0, 0, 0, ThemeFonts[5].Weight(), ThemeFonts[5].Italic(),
                             ThemeFonts[5].Underline(), ThemeFonts[5].StrikeOut(), DEFAULT_CHARSET, 0, 0, 0, 0,
                             ThemeFonts[5].faceName);
    HGDIOBJ old = SelectObject(probe, font);
    SIZE size{};
    GetTextExtentPoint32A(probe, "50", 2, &size);
    SelectObject(probe, old);
    DeleteObject(font);
    DeleteDC(probe);

    ScaleRun run = Scale(ix, 100, 0, 100, 0, 0);
    ASSERT_EQ(run.labels, (Labels{"0", "50"}));
    // The label of the line at the bottom (y 117) is lifted to end one pixel
    // above the column's bottom; the other is centred on its line (y 67),
    // ending 4 pixels inside the column.
    EXPECT_NE(run.calls[0].find("," + std::to_string(117 - size.cy - 1) + " "), std::string::npos) << run.calls[0];
    std::string want = "TextOut " + std::to_string(200 - 4 - size.cx) + "," + std::to_string(67 - size.cy / 2) + " ";
    EXPECT_EQ(run.calls[1].rfind(want, 0), 0u) << run.calls[1];
}

TEST_F(PaneRange, ValueScaleDrawsNothingForFlatOrBrokenInput)
{
    CVmIndex ix;
    for (auto [min, max, ref, mode, h] : std::vector<std::tuple<double, double, double, int, int>>{
             {5, 5, 0, 0, 300},
             {NAN, 5, 0, 0, 300},
             {0, INFINITY, 0, 0, 300},
             {8, 12, 0, 1, 300},
             {8, 12, -3, 1, 300},
             {0, 10, 0, 2, 300},
             {0, 10, 0, 0, 0},
         }) {
        ScaleRun run = Scale(ix, h, min, max, ref, mode);
        EXPECT_TRUE(run.labels.empty()) << min << " " << max << " " << mode;
        EXPECT_TRUE(run.lines.empty()) << min << " " << max << " " << mode;
    }
    // A huge range and a tiny one end after a bounded number of ticks.
    EXPECT_LE(Scale(ix, 300, -1e300, 1e300, 0, 0).labels.size(), 20u);
    EXPECT_LE(Scale(ix, 300, 1, 1 + 1e-12, 0, 0).labels.size(), 20u);
    EXPECT_LE(Scale(ix, 300, 0, 1e-300, 0, 0).labels.size(), 20u);
    EXPECT_LE(Scale(ix, 300, 8, 12, 1e-300, 1).labels.size(), 20u);
}
