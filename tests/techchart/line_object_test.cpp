// The drawn object's frame: time and price to pixels and back with snapping,
// the second anchor read on the line, clipping onto the plot, the colour
// rule and the handles.
#include "line_fixture.h"

#include <cmath>

using namespace line_fixture;

namespace {

LinePoint At(int x, int y) { return LinePoint{x, y, 0, 0.0f, 0}; }

TEST_F(LineTest, ToPixelPutsATimeOnTheCentreOfItsBarOrTheLaterOne)
{
    struct Case {
        PACKTIME time;
        float price;
        int x, y;
    } cases[] = {
        {1050, 22.0f, Centre(5), 140},  // on bar 5
        {1055, 22.0f, Centre(6), 140},  // between bars 5 and 6: the later
        {500, 10.0f, 48, 260},          // before every bar: one step left of bar 0
        {9999, 34.0f, Centre(40), 20},  // after every bar: one step right of the last
        {1000, 10.04f, Centre(0), 260}, // 0.4 pixel rounds down
        {1000, 10.06f, Centre(0), 259}, // 0.6 pixel rounds up
    };
    for (const Case& c : cases) {
        LinePoint p{0, 0, c.time, c.price, 0};
        EXPECT_TRUE(CLineContext::ToPixel(p, ctx)) << c.time;
        EXPECT_EQ(p.x, c.x) << c.time;
        EXPECT_EQ(p.y, c.y) << c.time;
    }
    // Scrolled by ten bars: the same time sits ten bar steps further left.
    CLineContext scrolled = ctx;
    scrolled.firstBar = 10;
    LinePoint p{0, 0, 1150, 22.0f, 0};
    CLineContext::ToPixel(p, scrolled);
    EXPECT_EQ(p.x, Centre(5));
}

TEST_F(LineTest, ToPixelWithoutBarsOrPriceRange)
{
    CLineContext empty = ctx;
    empty.timeCount = 0;
    LinePoint p{7, 8, 1050, 22.0f, 0};
    EXPECT_FALSE(CLineContext::ToPixel(p, empty));
    EXPECT_EQ(p.x, -1);
    EXPECT_EQ(p.y, -1);
    // Equal edge prices: every point on the bottom side.
    CLineContext flat = ctx;
    flat.topPrice = flat.bottomPrice = 20.0;
    for (float price : {5.0f, 20.0f, 90.0f}) {
        LinePoint q{0, 0, 1050, price, 0};
        EXPECT_TRUE(CLineContext::ToPixel(q, flat));
        EXPECT_EQ(q.y, kPlot.bottom) << price;
    }
    // And a press there takes the pane's one price.
    LinePoint r = At(Centre(3), 100);
    ASSERT_TRUE(CLineContext::FromPixel(r, flat, false));
    EXPECT_FLOAT_EQ(r.price, 20.0f);
}

TEST_F(LineTest, FromPixelSnapsToTheHighAt9PixelsNotAt10)
{
    // Bar 5: high 20.50 at y 155, low 15.00 at y 210.
    LinePoint p = At(Centre(5), 164);
    ASSERT_TRUE(CLineContext::FromPixel(p, ctx, true));
    EXPECT_EQ(p.time, times[5]);
    EXPECT_FLOAT_EQ(p.price, 20.5f);
    EXPECT_EQ(p.x, Centre(5));  // x and y stay
    EXPECT_EQ(p.y, 164);
    p = At(Centre(5), 165);
    ASSERT_TRUE(CLineContext::FromPixel(p, ctx, true));
    EXPECT_FLOAT_EQ(p.price, 19.5f);
    p = At(Centre(5), 201);  // 9 below the low... above it: the low
    ASSERT_TRUE(CLineContext::FromPixel(p, ctx, true));
    EXPECT_FLOAT_EQ(p.price, 15.0f);
    p = At(Centre(5), 164);  // no snap asked: the price under the pointer
    ASSERT_TRUE(CLineContext::FromPixel(p, ctx, false));
    EXPECT_FLOAT_EQ(p.price, 19.6f);
    // Both within reach: the high wins.
    bars[7].high = 1590;  // y 201; the low 15.00 at y 210
    p = At(Centre(7), 205);
    ASSERT_TRUE(CLineContext::FromPixel(p, ctx, true));
    EXPECT_FLOAT_EQ(p.price, 15.9f);
}

TEST_F(LineTest, FromPixelBesideTheVisibleBarsTakesTheEdgeBarWithoutSnapping)
{
    CLineContext c = ctx;
    c.firstBar = 10;
    c.barsShown = 20;  // bars 10 .. 29 visible; bar 29's centre at Centre(19)
    // Right of the last visible bar, 4 pixels from bar 29's high (22.9, y 131).
    LinePoint p = At(kPlot.left + 7 * 25, 135);
    ASSERT_TRUE(CLineContext::FromPixel(p, c, true));
    EXPECT_EQ(p.time, times[29]);
    EXPECT_FLOAT_EQ(p.price, 22.5f);
    // On bar 29 itself the same height snaps.
    p = At(Centre(19), 135);
    ASSERT_TRUE(CLineContext::FromPixel(p, c, true));
    EXPECT_FLOAT_EQ(p.price, 22.9f);
    // Well left of the first visible bar (bar 10, high 21.0 at y 150).
    p = At(kPlot.left - 20, 152);
    ASSERT_TRUE(CLineContext::FromPixel(p, c, true));
    EXPECT_EQ(p.time, times[10]);
    EXPECT_FLOAT_EQ(p.price, 20.8f);
    // Above the plot: a price beyond the pane's range.
    p = At(Centre(3), kPlot.top - 30);
    ASSERT_TRUE(CLineContext::FromPixel(p, ctx, false));
    EXPECT_FLOAT_EQ(p.price, 37.0f);
}

TEST_F(LineTest, FromPixelWithoutBarTimesChangesNothing)
{
    CLineContext empty = ctx;
    empty.timeCount = 0;
    LinePoint p{Centre(3), 100, 77, 5.5f, 0};
    EXPECT_FALSE(CLineContext::FromPixel(p, empty, true));
    EXPECT_FALSE(CLineContext::FromPixelOnLine(p, empty, At(Centre(1), 50), true));
    EXPECT_EQ(p.time, 77u);
    EXPECT_FLOAT_EQ(p.price, 5.5f);
    // A frame that shows more bars than it has: no bar beyond the series.
    CLineContext shortSeries = ctx;
    shortSeries.timeCount = 10;
    p = At(Centre(20), 100);
    EXPECT_FALSE(CLineContext::FromPixel(p, shortSeries, false));
}

TEST_F(LineTest, FromPixelOnLineKeepsTheSlopeShownWhileDragging)
{
    LinePoint other{0, 0, times[2], 20.0f, 1};
    CLineContext::ToPixel(other, ctx);  // (68, 160)
    // Dropped at x 127, 3 pixels right of bar 10's centre: bar 11 (centre 131).
    LinePoint p = At(127, 100);
    ASSERT_TRUE(CLineContext::FromPixelOnLine(p, ctx, other, false));
    EXPECT_EQ(p.time, times[11]);
    double yOnLine = (100.0 - 160) / (127 - 68) * (131 - 68) + 160;
    EXPECT_NEAR(p.price, (260 - yOnLine) / 10 + 10, 1e-4);
    LinePoint plain = At(127, 100);
    CLineContext::FromPixel(plain, ctx, false);
    EXPECT_FLOAT_EQ(plain.price, 26.0f);
    // On screen the anchor keeps the slope seen while dragging.
    CLineContext::ToPixel(p, ctx);
    EXPECT_EQ(p.x, 131);
    EXPECT_NEAR(double(p.y - other.y) / (p.x - other.x), -60.0 / 59, 0.01);
    // At the other anchor's x: the plain price under the pointer.
    LinePoint same = At(other.x, 100);
    ASSERT_TRUE(CLineContext::FromPixelOnLine(same, ctx, other, false));
    EXPECT_FLOAT_EQ(same.price, 26.0f);
    // A snap still wins over the line.
    LinePoint snapped = At(Centre(5), 160);
    ASSERT_TRUE(CLineContext::FromPixelOnLine(snapped, ctx, other, true));
    EXPECT_FLOAT_EQ(snapped.price, 20.5f);
}

TEST_F(LineTest, ClipToPlotMovesAnEndOntoEachSide)
{
    std::unique_ptr<TLine> line(CreateLineObject(LK_DOT_DOT));
    line->context = ctx;
    struct Case {
        const char* what;
        POINT a, b;
        bool clipA;  // else b is clipped
        bool ok;
        POINT end;
    } cases[] = {
        {"left", {0, 100}, {100, 150}, true, true, {50, 125}},
        {"right", {300, 100}, {400, 200}, false, true, {350, 150}},
        {"top", {100, 0}, {200, 100}, true, true, {120, 20}},
        {"bottom", {100, 200}, {200, 300}, false, true, {160, 260}},
        {"corner", {0, 0}, {100, 100}, true, true, {50, 50}},
        {"horizontal left", {0, 100}, {100, 100}, true, true, {50, 100}},
        {"horizontal right", {300, 100}, {500, 100}, false, true, {350, 100}},
        {"horizontal above", {100, 0}, {200, 0}, true, false, {}},
        {"horizontal below", {100, 300}, {200, 300}, false, false, {}},
        {"vertical left", {0, 50}, {0, 100}, true, false, {}},
        {"vertical right", {360, 50}, {360, 100}, false, false, {}},
        {"vertical above", {100, 0}, {100, 100}, true, true, {100, 20}},
        {"vertical below", {100, 100}, {100, 400}, false, true, {100, 260}},
        {"inside", {60, 60}, {70, 70}, true, true, {60, 60}},
    };
    for (const Case& c : cases) {
        LinePoint a = At(c.a.x, c.a.y), b = At(c.b.x, c.b.y);
        LinePoint p = c.clipA ? a : b;
        EXPECT_EQ(line->ClipToPlot(&p, &a, &b), c.ok) << c.what;
        if (!c.ok) continue;
        EXPECT_EQ(p.x, c.end.x) << c.what;
        EXPECT_EQ(p.y, c.end.y) << c.what;
    }
}

TEST_F(LineTest, ClampToPlotEndsAtTheLastVisibleBarsCentre)
{
    std::unique_ptr<TLine> line(CreateLineObject(LK_HORIZONTAL));
    line->context = ctx;
    line->context.barsShown = 20;  // last centre at Centre(19) = 187
    LinePoint p = At(Centre(19), 100);
    EXPECT_FALSE(line->ClampToPlot(&p, true));
    p = At(Centre(19) + 1, kPlot.bottom + 5);
    EXPECT_TRUE(line->ClampToPlot(&p, false));
    EXPECT_EQ(p.x, Centre(19) + 1);  // not moved without the flag
    EXPECT_TRUE(line->ClampToPlot(&p, true));
    EXPECT_EQ(p.x, Centre(19));
    EXPECT_EQ(p.y, kPlot.bottom);
    p = At(kPlot.left - 1, kPlot.top - 1);
    EXPECT_TRUE(line->ClampToPlot(&p, true));
    EXPECT_EQ(p.x, kPlot.left);
    EXPECT_EQ(p.y, kPlot.top);
}

TEST_F(LineTest, PenColourRule)
{
    std::unique_ptr<TLine> line(CreateLineObject(LK_DDLINE));
    struct Case {
        COLORREF background, colour, shown;
    } cases[] = {
        {RGB(0, 0, 0), RGB(23, 23, 23), RGB(255, 255, 255)},    // 23000 from a dark background
        {RGB(0, 0, 0), RGB(24, 24, 24), RGB(24, 24, 24)},       // 24000: stays
        {RGB(127, 127, 127), RGB(120, 120, 120), RGB(255, 255, 255)},  // background 127000: dark
        {RGB(128, 128, 128), RGB(120, 120, 120), RGB(0, 0, 0)},        // 128000: light
        {RGB(200, 200, 200), RGB(210, 210, 210), RGB(0, 0, 0)},
        {RGB(200, 200, 200), RGB(255, 0, 0), RGB(255, 0, 0)},
    };
    for (const Case& c : cases) {
        ThemeColors[0] = int32_t(c.background);
        line->color = c.colour;
        EXPECT_EQ(line->GetPenColor(false), c.shown) << std::hex << c.colour << " on " << c.background;
        EXPECT_EQ(line->GetPenColor(true), c.shown ^ c.background) << std::hex << c.colour;
    }
}

TEST_F(LineTest, ANewObjectsPenIsColour35AndShowsItOnTheChart)
{
    for (COLORREF background : {RGB(0, 0, 0), RGB(0, 0, 128), RGB(255, 255, 255)}) {
        ThemeColors[0] = int32_t(background);
        ThemeColors[34] = int32_t(RGB(255, 0, 0));
        std::unique_ptr<TLine> line(CreateLineObject(LK_HORIZONTAL));
        EXPECT_EQ(line->GetPenColor(true), RGB(255, 0, 0)) << std::hex << background;
        EXPECT_EQ(line->GetPenColor(false), RGB(255, 0, 0) ^ background);
    }
    // On the black chart the line shows as COLOR35 itself.
    ThemeColors[0] = int32_t(kBackground);
    ThemeColors[34] = int32_t(kYellow);
    Dib dib;
    auto line = Placed(LK_HORIZONTAL, {{100, 100}});
    Show(*line, dib);
    EXPECT_EQ(dib.dib.GetPixel(120, 100), kYellow);
}

TEST_F(LineTest, HandlesAreCutAtThePlotAndLeftOutWhollyOutside)
{
    std::unique_ptr<TLine> line(CreateLineObject(LK_DDLINE));
    line->context = ctx;
    Dib dib;
    // Inside: the whole 7 x 7 outline, every corner once.
    line->DrawHandle(100, 100, dib.dc, &kPlot);
    Pixels inside = dib.Changed();
    EXPECT_EQ(inside.size(), 24u);
    for (int d = -3; d <= 3; ++d) {
        EXPECT_TRUE(dib.Lit(97, 100 + d) && dib.Lit(103, 100 + d) && dib.Lit(100 + d, 97) && dib.Lit(100 + d, 103));
    }
    line->DrawHandle(100, 100, dib.dc, &kPlot);
    EXPECT_TRUE(dib.Changed().empty());
    // 2 pixels from the right side: no right side at x + 3.
    const int x = kPlot.right - 2;
    line->DrawHandle(x, 100, dib.dc, &kPlot);
    Pixels cut = dib.Changed();
    EXPECT_FALSE(cut.empty());
    for (int y = 90; y < 110; ++y) EXPECT_FALSE(dib.Lit(x + 3, y)) << y;
    for (int y = 97; y <= 102; ++y) EXPECT_TRUE(dib.Lit(x - 3, y)) << y;  // the left side stays
    line->DrawHandle(x, 100, dib.dc, &kPlot);
    // Wholly outside: nothing.
    line->DrawHandle(kPlot.right + 3, 100, dib.dc, &kPlot);
    line->DrawHandle(kPlot.left - 4, 100, dib.dc, &kPlot);
    line->DrawHandle(100, kPlot.top - 4, dib.dc, &kPlot);
    line->DrawHandle(100, kPlot.bottom + 3, dib.dc, &kPlot);
    EXPECT_TRUE(dib.Changed().empty());
}

}  // namespace
