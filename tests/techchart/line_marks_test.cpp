// Arrow and text marks and the regression band and channel on a DIB with a
// hand-built frame (line_fixture.h): where arrows are drawn and hit, the
// copy pen, texts cut at the plot, and fits on series whose sums are known.
#include "line_fixture.h"

using namespace line_fixture;

namespace {

class Marks : public LineTest {};

TEST_F(Marks, AnArrowIsDrawnWholeOrNotAtAll)
{
    ThemeColors[1] = int32_t(RGB(0, 0, 255));  // pointing downwards
    ThemeColors[2] = int32_t(RGB(255, 0, 0));  // upwards
    const int x = 150;
    struct Case {
        int kind, x, y;
        bool drawn;
    } cases[] = {
        {LK_UPARROW, x, kPlot.top + 8, false},     {LK_UPARROW, x, kPlot.top + 9, true},
        {LK_UPARROW, kPlot.right - 4, 100, false}, {LK_UPARROW, kPlot.right - 5, 100, true},
        {LK_DOWNARROW, x, kPlot.bottom - 9, false}, {LK_DOWNARROW, x, kPlot.bottom - 10, true},
        {LK_TOPLEFTARROW, kPlot.left + 5, 100, false}, {LK_TOPLEFTARROW, kPlot.left + 6, 100, true},
        {LK_BOTTOMRIGHTARROW, kPlot.right - 6, 100, false}, {LK_BOTTOMRIGHTARROW, kPlot.right - 7, 100, true},
    };
    for (const Case& c : cases) {
        Dib dib;
        auto line = Placed(c.kind, {{c.x, c.y}});
        line->Draw(dib.dc, true);
        const Pixels lit = dib.Changed();
        EXPECT_EQ(!lit.empty(), c.drawn) << "kind " << c.kind << " at " << c.x << "," << c.y;
        for (const auto& [at, colour] : lit) {
            if (c.kind == LK_UPARROW || c.kind == LK_DOWNARROW) {
                EXPECT_LT(at.first, kPlot.right);
            }
            const bool upwards = c.kind == LK_UPARROW || c.kind == LK_BOTTOMRIGHTARROW;
            EXPECT_EQ(colour, upwards ? RGB(255, 0, 0) : RGB(0, 0, 255));
        }
    }
}

TEST_F(Marks, AnUpArrowsOutlineAndBoxAndACopyPenThatStays)
{
    ThemeColors[2] = int32_t(RGB(255, 0, 0));
    Dib dib;
    const int x = 150, y = 100;
    auto up = Placed(LK_UPARROW, {{x, y}});
    up->Draw(dib.dc, true);
    const Pixels once = dib.Changed();
    EXPECT_TRUE(dib.Lit(x, y - 9)) << "the tip";
    EXPECT_TRUE(dib.Lit(x - 4, y - 5));
    EXPECT_TRUE(dib.Lit(x + 2, y + 3));
    EXPECT_FALSE(dib.Lit(x, y)) << "the inside stays";
    EXPECT_EQ(dib.dib.GetPixel(x, y - 9), RGB(255, 0, 0));
    up->Draw(dib.dc, true);
    EXPECT_EQ(dib.Changed(), once) << "drawn twice it stays";
    EXPECT_EQ(up->HitTest(POINT{x + 3, y + 2}), 0);
    EXPECT_EQ(up->HitTest(POINT{x - 4, y - 9}), 0);
    EXPECT_EQ(up->HitTest(POINT{x + 4, y}), -1);
    EXPECT_EQ(up->HitTest(POINT{x, y + 3}), -1);
    auto down = Placed(LK_DOWNARROW, {{x, y}});
    EXPECT_EQ(down->HitTest(POINT{x, y + 8}), 0);
    EXPECT_EQ(down->HitTest(POINT{x, y - 4}), -1);
}

TEST_F(Marks, ATextIsCutAtThePlotsRightSide)
{
    Dib dib;
    auto text = Placed(LK_TEXT, {{kPlot.right - 30, 100}});
    std::strcpy(text->text, "WWWWWWWW");
    text->fontHeight = 16;
    text->color = RGB(0, 255, 0);
    text->Draw(dib.dc, false);
    const Pixels lit = dib.Changed();
    ASSERT_FALSE(lit.empty());
    int rightmost = 0;
    for (const auto& [at, colour] : lit) {
        rightmost = std::max(rightmost, at.first);
        EXPECT_GE(at.second, 100);
    }
    EXPECT_LT(rightmost, kPlot.right);
    EXPECT_GT(rightmost, kPlot.right - 10);
    // Bold italic is measured wider by half the height; the hit box stays
    // the one given.
    text->textWidth = 12;
    text->textHeight = 6;
    EXPECT_EQ(text->HitTest(POINT{kPlot.right - 30 + 11, 105}), 0);
    EXPECT_EQ(text->HitTest(POINT{kPlot.right - 30 + 12, 105}), -1);
    text->MeasureText();
    const int plain = text->textWidth;
    Dib wide;
    auto styled = Placed(LK_TEXT, {{60, 100}});
    std::strcpy(styled->text, "WWWWWWWW");
    styled->fontHeight = 16;
    styled->color = RGB(0, 255, 0);
    styled->fontStyle = 3;
    styled->Draw(wide.dc, false);
    int right = 0;
    for (const auto& [at, colour] : wide.Changed()) right = std::max(right, at.first);
    EXPECT_GT(right, 60 + plain - 1) << "bold italic reaches past the plain width";
    EXPECT_LT(right, 60 + plain + 16 / 2 + 8);
}

// Regression on series whose fit is exact: the close of bar i at price 12 + i
// (heights 20 + 10i above the bottom), so the line has 10 pixels a bar.
class Regression : public LineTest {
protected:
    void Series(int direction)
    {
        for (int i = 0; i < kBars; ++i) {
            BARDATA& b = bars[size_t(i)];
            b.close = direction > 0 ? 1200 + 100 * i : 3400 - 100 * i;
            b.high = b.close + 50;
            b.low = b.close - 50;
        }
    }
    static int Xc(int i) { return kPlot.left + 7 * i + 4; }
};

TEST_F(Regression, TheBandFitsTheClosesAfterAnchorZerosBar)
{
    Series(1);
    bars[2].close = 3000;  // anchor 0's own close is not in the sums
    bars[5].high = bars[7].high = 2500;  // equal highest highs: the earlier one
    bars[4].low = 1000;
    Dib dib;
    auto band = Placed(LK_LRZONE, {{Xc(2), 100}, {Xc(10), 30}});
    Show(*band, dib);
    const LinePoint* p = band->points;
    // c = 40, m = 10 over n = 8 bars.
    EXPECT_EQ(p[4].x, Xc(2));
    EXPECT_EQ(p[4].y, kPlot.bottom - 40);
    EXPECT_EQ(p[5].x, Xc(10));
    EXPECT_EQ(p[5].y, kPlot.bottom - 120);
    EXPECT_EQ(band->anchors[0].y, p[4].y) << "the anchors end on the line";
    EXPECT_EQ(band->anchors[1].y, p[5].y);
    // Upper line through bar 5's high (150 px): intercept 120.
    EXPECT_EQ(p[0].y, kPlot.bottom - 120);
    EXPECT_EQ(p[1].y, kPlot.bottom - 200);
    // Lower line through bar 4's low (0 px): intercept -20, cut one pixel
    // above the bottom.
    EXPECT_EQ(p[2].x, 82);
    EXPECT_EQ(p[2].y, kPlot.bottom - 1);
    EXPECT_EQ(p[3].y, kPlot.bottom - 60);
    EXPECT_FALSE(dib.Changed().empty());
    EXPECT_EQ(band->HitTest(POINT{(Xc(2) + Xc(10)) / 2, kPlot.bottom - 80}), 256);
    EXPECT_EQ(band->HitTest(POINT{(Xc(2) + Xc(10)) / 2, kPlot.bottom - 100}), -1);
}

TEST_F(Regression, TheChannelContinuesToTheSidesItMeetsFirst)
{
    Series(1);
    bars[5].high = 2500;
    bars[4].low = 1000;
    Dib dib;
    auto up = Placed(LK_LRCHANNEL, {{Xc(2), 100}, {Xc(10), 30}});
    Show(*up, dib);
    EXPECT_EQ(up->points[7].x, 208);
    EXPECT_EQ(up->points[7].y, kPlot.top) << "the regression line leaves at the top";
    EXPECT_EQ(up->points[8].x, 250);
    EXPECT_EQ(up->points[8].y, kPlot.top) << "from the uncut lower line";

    Series(-1);
    auto down = Placed(LK_LRCHANNEL, {{Xc(2), 100}, {Xc(10), 30}});
    Show(*down, dib);
    EXPECT_EQ(down->points[4].y, kPlot.top + 20);
    EXPECT_EQ(down->points[5].y, kPlot.top + 100);
    EXPECT_EQ(down->points[7].x, 222);
    EXPECT_EQ(down->points[7].y, kPlot.bottom) << "a continuation ends on the bottom side itself";
    EXPECT_EQ(down->HitTest(POINT{200, kPlot.top + 20 + (200 - Xc(2)) * 80 / 56}), 256);
}

TEST_F(Regression, TheRangeEndsAtTheLastVisibleBarAndNeedsTwoBars)
{
    Series(1);
    ctx.barsShown = 8;
    Dib dib;
    auto band = Placed(LK_LRZONE, {{Xc(2), 100}, {Xc(10), 30}});
    Show(*band, dib);
    EXPECT_EQ(band->points[5].x, Xc(7));
    EXPECT_EQ(band->points[5].y, kPlot.bottom - 90);

    // One bar apart: a range of one bar, nothing computed or drawn.
    Dib none;
    auto narrow = Placed(LK_LRZONE, {{Xc(3), 100}, {Xc(4), 30}});
    Show(*narrow, none);
    EXPECT_TRUE(none.Changed().empty());
    EXPECT_EQ(narrow->anchors[0].y, 100);
    EXPECT_EQ(narrow->HitTest(POINT{Xc(3), kPlot.bottom - 50}), -1);
}

}  // namespace
