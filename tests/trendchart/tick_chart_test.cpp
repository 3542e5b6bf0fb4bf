// The lightning chart's series: zoom levels, the window that follows the
// newest ticks and its 90 % rule, the price rows, the average and
// open-interest lines, the cursor, and the tick buffer's slack.
#include "trend_fixture.h"

#include "foundation/mem_heap.h"
#include "platform/windows/msgbox.h"
#include "trendchart/tick_chart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace trend_fixture;

namespace {

// The defaults make a one-lot trade on side 1 with no open interest, so a test names just the
// fields it depends on; the braces below zero the rest of the record.
TICKREC Tick(int32_t price, double volume = 1, uint8_t side = 1, uint32_t openInterest = 0)
{
    TICKREC t{};
    t.side = side;
    t.price = price;
    t.volume = volume;
    t.openInterest = openInterest;
    return t;
}

// Prices cycle through five values from the base (1000 to 1004), sides alternate 1 and 2, each
// volume is 1 and open interest climbs from 5000 by one a tick. Ticks five apart share a price, so
// a price alone doesn't identify a tick.
std::vector<TICKREC> Ticks(int32_t n, int32_t price = 1000)
{
    std::vector<TICKREC> v;
    for (int32_t k = 0; k < n; ++k) v.push_back(Tick(price + k % 5, 1, uint8_t(1 + k % 2), 5000 + uint32_t(k)));
    return v;
}

class TickChart : public TrendTree {
protected:
    // Margins L 60, R 40, title band 18, time band 16; a plot 800 pixels
    // wide holds 200 ticks at the default zoom of 4 pixels.
    void Place(_Tick& chart, int32_t plotWidth = 800, int32_t height = 400)
    {
        // The extra 100 pixels are the left and right margins, 60 + 40, so plotWidth is what
        // remains for ticks.
        chart.SetArea({0, 0, plotWidth + 100, height}, 60, 40, 18, 16);
    }
    // Loads first, then lays out; a failed load skips the layout. Zoom, margins, flags and any
    // hand-set window must be in place before the call, since the layout works from them.
    bool Feed(_Tick& chart, const std::vector<TICKREC>& ticks, const STKPTR& stock)
    {
        return chart.SetTicks(ticks.data(), int32_t(ticks.size()), Attr(stock)) && chart.Layout(Attr(stock));
    }
    std::vector<int32_t> PriceRows(const _Tick& chart)
    {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < chart.GetPriceGridCount(); ++i) v.push_back(int32_t(chart.GetPriceGrid()[i].value));
        return v;
    }
};

TEST_F(TickChart, ZoomLevelsGiveQuarterHalfAndLevelLessOnePixels)
{
    for (auto [level, zoom] : std::vector<std::pair<int32_t, float>>{{0, 0.25f}, {1, 0.5f}, {2, 1.0f}, {5, 4.0f}})
        EXPECT_EQ(_Tick::ZoomOfLevel(level), zoom) << level;
    _Tick standard;
    EXPECT_EQ(standard.zoom, 4.0f);
    // The setting must be written before the next chart is constructed, because the zoom level is
    // picked up at construction.
    Cfg("clrfont.ini", "[Parameter]\r\nTickZoomLevel=0\r\n");
    _Tick fine;
    EXPECT_EQ(fine.zoom, 0.25f);
    EXPECT_EQ(fine.firstTick, -1);
    EXPECT_EQ(fine.volumeTop, -1);
    EXPECT_EQ(fine.followEnd, 1);
}

TEST_F(TickChart, WindowFollowsTheNewestTicksAndSnapsBackNearNinetyPercent)
{
    const STKPTR cu = Stock("cu2409", 1);
    _Tick chart;
    Place(chart);
    ASSERT_TRUE(Feed(chart, Ticks(1000), cu));
    EXPECT_EQ(chart.capacity, 200);
    // 90 % of 200 is 180, so the window starts at 1000 - 180 and a tenth of the plot stays free on
    // the right.
    EXPECT_EQ(chart.firstTick, 820);
    EXPECT_EQ(chart.endTick, 1000);
    EXPECT_EQ(chart.GetVisibleCount(), 180);
    EXPECT_EQ(chart.followEnd, 1);

    // Panned back: a full window, no longer following.
    chart.firstTick = 500;
    ASSERT_TRUE(chart.Layout(Attr(cu)));
    EXPECT_EQ(chart.firstTick, 500);
    EXPECT_EQ(chart.endTick, 700);
    EXPECT_EQ(chart.followEnd, 0);

    // 182 shown is more than 1 away from 180: the window stays.
    chart.firstTick = 518;
    ASSERT_TRUE(chart.Layout(Attr(cu)));
    EXPECT_EQ(chart.firstTick, 518);
    EXPECT_EQ(chart.endTick, 718);

    // 179 shown: back to the newest ticks, new ones included.
    chart.firstTick = 521;
    // The layout before moved the end to 718, which would give 197 shown; putting it back to 700
    // makes the count 179, within one of 180.
    chart.endTick = 700;
    ASSERT_TRUE(Feed(chart, Ticks(1100), cu));
    EXPECT_EQ(chart.firstTick, 920);
    EXPECT_EQ(chart.endTick, 1100);
    EXPECT_EQ(chart.followEnd, 1);
}

TEST_F(TickChart, FewTicksKeepFollowingWhenManyArriveAtOnce)
{
    const STKPTR cu = Stock("cu2409", 1);
    _Tick chart;
    Place(chart);
    ASSERT_TRUE(Feed(chart, Ticks(100), cu));
    EXPECT_EQ(chart.firstTick, 0);
    EXPECT_EQ(chart.endTick, 100);
    ASSERT_TRUE(Feed(chart, Ticks(300), cu));
    // The 100 ticks shown before are far from 180, so the 90 % comparison alone would leave the
    // window at 0. A window that already reached the newest tick has to follow: 300 - 180 = 120.
    EXPECT_EQ(chart.firstTick, 120);
    EXPECT_EQ(chart.endTick, 300);
}

TEST_F(TickChart, PriceRowsAreWholeUnitsCoveringTheWindow)
{
    const STKPTR cu = Stock("cu2409", 1);
    // The reference line is drawn from this quote, so it is set before the layout. 1005 falls
    // between two rows of step 2.
    Quote(cu).prevSettle = 1005;
    _Tick chart;
    chart.priceRatio = 1.0f;  // price pane only: 252 - 16 - 36 = 200 plot pixels
    Place(chart, 800, 252);
    std::vector<TICKREC> ticks{Tick(1000), Tick(1004), Tick(1010)};
    ASSERT_TRUE(Feed(chart, ticks, cu));
    EXPECT_EQ(chart.volumeTop, -10);
    EXPECT_EQ(PriceRows(chart), (std::vector<int32_t>{1012, 1010, 1008, 1006, 1004, 1002, 1000}));
    EXPECT_EQ(chart.maxPrice, 1012);
    EXPECT_EQ(chart.minPrice, 1000);
    EXPECT_EQ(chart.GetPriceGrid()[0].kind, 1);
    EXPECT_EQ(chart.GetPriceGrid()[6].kind, 3);
    // The reference line lies between the rows of 1006 and 1004.
    EXPECT_GT(chart.refLine[1], chart.GetPriceGrid()[3].y0);
    EXPECT_LT(chart.refLine[1], chart.GetPriceGrid()[4].y0);

    // A price on a row sits a pixel above it; the lowest price two above the last row.
    const TRENDPOINT* p = chart.GetPricePoints();
    EXPECT_EQ(p[2].y, chart.GetPriceGrid()[1].y0 - 1);
    // On the top row the offset turns round: 1012 lands one pixel below its row, inside the plot.
    EXPECT_EQ(chart.PriceToY(1012, 1), chart.GetPriceGrid()[0].y0 + 1);
    EXPECT_EQ(p[0].y, chart.GetPriceGrid()[6].y0 - 2);
    // Pixels count downwards, so a higher price has a smaller y.
    EXPECT_GT(p[0].y, p[1].y);
    EXPECT_GT(p[1].y, p[2].y);
    EXPECT_EQ(p[1].x - p[0].x, 4);

    // Equal prices open one unit above and below before the rows are chosen.
    std::vector<TICKREC> flat{Tick(1000), Tick(1000)};
    ASSERT_TRUE(Feed(chart, flat, cu));
    // The range 1000 to 1000 has no height to scale by. It opens to 999 to 1001, and the rows go
    // one step further at both ends.
    EXPECT_EQ(PriceRows(chart), (std::vector<int32_t>{1002, 1001, 1000, 999, 998}));
}

TEST_F(TickChart, AverageLineNeedsVolumeAndOpenInterestNeedsAFuture)
{
    const STKPTR cu = Stock("cu2409", 1);
    _Tick chart;
    chart.showAverage = 1;
    Place(chart);
    std::vector<TICKREC> ticks{Tick(1000, 1), Tick(1010, 3)};
    ASSERT_TRUE(Feed(chart, ticks, cu));
    ASSERT_NE(chart.GetAveragePoints(), nullptr);
    // Weighted by volume: (1000 x 1 + 1010 x 3) / 4 = 1007.5. The lookup by x returns the whole
    // part, 1007.
    EXPECT_FLOAT_EQ(chart.GetAveragePoints()[1].value, 1007.5f);
    EXPECT_EQ(chart.AveragePriceAt(chart.GetPricePoints()[1].x), 1007);
    ASSERT_NE(chart.GetOpenInterestPoints(), nullptr);
    EXPECT_EQ(chart.GetVolumeBars()[0].price, 1);  // the trade side rides with the bar

    std::vector<TICKREC> silent{Tick(1000, 0), Tick(1010, 0)};
    // The same chart is fed again, so the average line built before has to go: with a total volume
    // of zero there is nothing to divide by.
    ASSERT_TRUE(Feed(chart, silent, cu));
    EXPECT_EQ(chart.GetAveragePoints(), nullptr);

    _Tick index;
    Place(index);
    // These are the very ticks the future was given, with open interest 0 in both cases; the
    // instrument decides whether the line exists, not the data.
    ASSERT_TRUE(Feed(index, ticks, Stock("000001", 0)));
    EXPECT_EQ(index.GetOpenInterestPoints(), nullptr);
    EXPECT_EQ(index.GetVisibleCount(), 2);
}

TEST_F(TickChart, CursorSelectsByXAndStepsWithinTheWindow)
{
    const STKPTR cu = Stock("cu2409", 1);
    _Tick chart;
    Place(chart);
    ASSERT_TRUE(Feed(chart, Ticks(10), cu));
    const TRENDPOINT* p = chart.GetPricePoints();
    EXPECT_EQ(chart.SetCursorAt(p[3].x), chart.GetTicks() + 3);
    // An x between two ticks selects the one to its right; one pixel past tick 3 gives tick 4.
    EXPECT_EQ(chart.SetCursorAt(p[3].x + 1), chart.GetTicks() + 4);
    EXPECT_EQ(chart.cursorTick, 4);
    EXPECT_EQ(chart.SetCursorAt(p[0].x - 1), nullptr);
    EXPECT_EQ(chart.SetCursorAt(p[9].x + 1), nullptr);
    // The two misses above returned null but left the cursor on tick 4. With true the price comes
    // from the cursor's tick and the y of 0 plays no part.
    EXPECT_EQ(chart.PriceAt(0, true), double(chart.GetTicks()[4].price));

    int32_t x = 0, y = 0;
    EXPECT_EQ(chart.CursorNext(&x, &y), chart.GetTicks() + 5);
    EXPECT_EQ(x, p[5].x);
    EXPECT_EQ(y, p[5].y);
    chart.cursorTick = 9;
    EXPECT_EQ(chart.CursorNext(&x, &y), chart.GetTicks() + 9);  // stops at the end
    chart.cursorTick = 0;
    EXPECT_EQ(chart.CursorPrev(&x, &y), chart.GetTicks() + 0);

    _Tick empty;
    empty.cursorX = 7;
    empty.cursorY = 8;
    // Without ticks there is no point to report, so the outputs receive the stored cursor position
    // instead.
    EXPECT_EQ(empty.CursorNext(&x, &y), nullptr);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
}

TEST_F(TickChart, RowsOfEqualHeightGiveTheUpperValueAndTallPanesStayInTheGrid)
{
    const STKPTR cu = Stock("cu2409", 1);
    _Tick chart;
    chart.priceRatio = 1.0f;
    chart.SetArea({0, 0, 300, 3}, 0, 0, 0, 0);  // four rows over three pixels
    std::vector<TICKREC> ticks{Tick(1000), Tick(1008)};
    ASSERT_TRUE(Feed(chart, ticks, cu));
    const GRIDROW* g = chart.GetPriceGrid();
    // The next check means something only if two rows really share a y, hence the assertion first.
    ASSERT_EQ(g[0].y0, g[1].y0);
    EXPECT_EQ(chart.PriceAt(g[0].y0, false), g[0].value);
    // A y outside the pane answers -1.
    EXPECT_EQ(chart.PriceAt(100, false), -1);

    _Tick tall;
    tall.priceRatio = 0.1f;
    tall.SetArea({0, 0, 900, 6000}, 60, 40, 18, 16);
    ASSERT_TRUE(Feed(tall, Ticks(10), cu));
    // 61 rows make 60 the last index; the top and bottom rows must both read back their own
    // values.
    EXPECT_EQ(tall.GetVolumeGridCount(), 61);
    const GRIDROW* v = tall.GetVolumeGrid();
    EXPECT_EQ(tall.VolumeAt(v[0].y0), v[0].value);
    EXPECT_EQ(tall.VolumeAt(v[60].y0), v[60].value);
}

TEST_F(TickChart, TheVolumeScaleTopsTheTallestBarAtAWholeStep)
{
    const STKPTR cu = Stock("cu2409", 1);
    _Tick chart;
    Place(chart);
    ASSERT_TRUE(Feed(chart, Ticks(10), cu));
    // The row count follows from the pane's height, so one feed is enough to learn n before
    // volumes are chosen to suit it.
    const int32_t n = chart.GetVolumeGridCount() - 1;  // rows of the volume grid
    ASSERT_GE(n, 2);
    // The tallest bar one lot above a whole number of rows lifts the top to
    // the next step; on a step it stays there.
    for (const auto& [tallest, top] : std::vector<std::pair<double, double>>{{3.0 * n + 1, 4.0 * n}, {3.0 * n, 3.0 * n}}) {
        std::vector<TICKREC> ticks = Ticks(10);
        ticks[4].volume = tallest;
        ASSERT_TRUE(Feed(chart, ticks, cu));
        EXPECT_EQ(chart.maxVolume, top) << tallest;
        EXPECT_EQ(chart.GetVolumeGrid()[0].value, float(top)) << tallest;
        // Bars may not rise into the title band, so the limit is the pane's top plus that band.
        const int32_t plotTop = chart.volumeRect.top + chart.titleHeight;
        EXPECT_GE(chart.GetVolumeBars()[4].y, plotTop) << "the tallest bar stays in its pane, " << tallest;
    }
}

TEST_F(TickChart, TickBufferGrowsWithSlackAndAFailureKeepsTheOldTicks)
{
    const STKPTR cu = Stock("cu2409", 1);
    _Tick chart;
    std::vector<TICKREC> ticks = Ticks(200);
    ASSERT_TRUE(chart.SetTicks(ticks.data(), 100, Attr(cu)));
    TICKREC* first = chart.GetTicks();
    // An unchanged pointer shows that the buffer was reused; one record more, 134, exceeds the
    // room and forces a new one.
    ASSERT_TRUE(chart.SetTicks(ticks.data(), 133, Attr(cu)));  // 100 x 133 %
    EXPECT_EQ(chart.GetTicks(), first);
    ASSERT_TRUE(chart.SetTicks(ticks.data(), 134, Attr(cu)));
    EXPECT_NE(chart.GetTicks(), first);
    EXPECT_EQ(chart.GetCount(), 134);

    _Tick small;
    ASSERT_TRUE(small.SetTicks(ticks.data(), 3, Attr(cu)));
    TICKREC* room = small.GetTicks();
    // 133 % of 3 would leave almost no slack, so small buffers start with room for 120.
    ASSERT_TRUE(small.SetTicks(ticks.data(), 120, Attr(cu)));  // at least 120 records
    EXPECT_EQ(small.GetTicks(), room);

    std::vector<std::string> boxes;
    SetMessageBoxAnswerer([&](const MessageBoxCall& c) {
        boxes.push_back(c.caption + "|" + c.text);
        return IDOK;
    });
    // Just the one request is refused: 150 x 133 / 100 is 199.5, cut to 199 records. Other
    // allocations go through.
    SetHeapRefusal([](int32_t n) { return n == 199 * int32_t(sizeof(TICKREC)); });  // 150 x 133 %
    std::vector<TICKREC> more = Ticks(150, 2000);
    EXPECT_FALSE(small.SetTicks(more.data(), 150, Attr(cu)));
    // Both hooks are put back before the checks; the answerer holds a reference to the local list
    // of boxes and must not outlive it.
    SetHeapRefusal(nullptr);
    testing_support::FailOnMessageBox();
    EXPECT_EQ(boxes, (std::vector<std::string>{"错误|内存不足，图形无法显示。"}));
    EXPECT_EQ(small.GetCount(), 120);
    EXPECT_EQ(small.GetTicks(), room);
    // The refused ticks start at 2000, so tick 119 still reading 1004 proves that the old contents
    // were not overwritten.
    EXPECT_EQ(small.GetTicks()[119].price, ticks[119].price);
}

}  // namespace
