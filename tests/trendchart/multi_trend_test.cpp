// Several days side by side: the live and history days, the shared price,
// volume and open-interest scales, the day columns, the hit tests and the
// cursor steps.
#include "trend_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace trend_fixture;

namespace {

class MultiTrend : public TrendTree {
protected:
    void SetUp() override
    {
        TrendTree::SetUp();
        series.SetOwner(&owner);
    }
    // Minutes at the given prices, volume 10 a minute.
    static std::vector<TRENDDATA> Prices(const std::vector<int32_t>& prices)
    {
        std::vector<TRENDDATA> v;
        for (size_t k = 0; k < prices.size(); ++k) v.push_back(Minute(prices[k], 10.0 * double(k + 1)));
        return v;
    }
    // The usual bands: left 60, right 50, title 18, label 30, bottom 16.
    bool Layout(const STKPTR& stock, uint32_t property = 0)
    {
        VIEW_ATTR_15 a = Attr(stock);
        a.property = property;
        return series.Layout(a, 60, 50, 18, 30, 16);
    }

    CMultiTrend series;
};

TEST_F(MultiTrend, SharedPriceScale)
{
    // The area leaves a 280-pixel price pane: 3 to 4 rows each side.
    struct Case {
        const char* what;
        const char* code;
        uint8_t market;
        int32_t base, low, high;  // quote: previous close or settlement, low, high
        std::vector<int32_t> prices;
        bool history;
        uint32_t property;
        int32_t max, min, ref, step, rows;
    } cases[] = {
        {"nearer bound mirrored", "600000", 0, 1000, 0, 0, {990, 1030}, false, 0, 1030, 970, 1000, 10, 7},
        {"nothing at all", "al2409", 1, 0, 0, 0, {}, false, 0, 11000, 9000, 10000, 0, 9},
        {"quote low over minutes below half", "cu2409", 1, 2100, 2000, 2200, {900, 2200}, false, 0, 2200, 2000,
         2100, 25, 9},
        {"span of 12 units", "600000", 0, 1000, 0, 0, {988, 1012}, false, 0, 1012, 988, 1000, 4, 7},
        {"span of 3 units", "600000", 0, 1000, 0, 0, {997, 1003}, false, 0, 1003, 997, 1000, 1, 9},
        {"centred on the range", "600000", 0, 1000, 0, 0, {990, 1050}, false, 0x8, 1050, 990, 1020, 10, 7},
        {"history day without header", "600000", 0, 500, 0, 0, {1000, 1040}, true, 0, 1040, 960, 1000, 10, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const STKPTR stock = Stock(c.code, c.market);
        STKREAL& q = Quote(stock);
        q.prevClose = q.prevSettle = c.base;
        q.low = c.low, q.high = c.high;
        q.last = c.prices.empty() ? 0 : c.prices.back();
        std::vector<TRENDDATA> minutes = Prices(c.prices);
        series.Clear();
        series.SetArea({0, 0, 700, 452});
        if (c.history)
            ASSERT_TRUE(series.InsertHistoryDay(minutes.data(), int32_t(minutes.size()), Attr(stock)));
        else
            series.SetToday(minutes.data(), int32_t(minutes.size()), Attr(stock));
        ASSERT_TRUE(Layout(stock, c.property));
        EXPECT_EQ(series.GetMaxPrice(), c.max);
        EXPECT_EQ(series.GetMinPrice(), c.min);
        EXPECT_EQ(series.GetRefPrice(), c.ref);
        EXPECT_EQ(series.GetDay(0)->priceStep, c.step);
        EXPECT_EQ(series.GetDay(0)->GetPriceGridCount(), c.rows);
        EXPECT_EQ(series.GetDay(0)->maxPrice, series.GetMaxPrice());
    }
}

TEST_F(MultiTrend, VolumeAndOpenInterestScales)
{
    // A 1000-pixel area: 8 volume rows, so the open-interest step h is 4.
    const STKPTR cu = Stock("cu2409", 1);
    Quote(cu).last = 1000;
    struct Case {
        uint32_t low, high;
        uint32_t min, max;
    } cases[] = {
        {5000, 5000, 5000, 5004},  // one value: a step above it
        {5000, 5001, 4998, 5002},  // narrower than a step: widened about its middle
        {1, 2, 0, 4},              // and kept above 0
        {5000, 5009, 5000, 5012},  // a whole number of steps
    };
    for (const Case& c : cases) {
        std::vector<TRENDDATA> minutes = {Minute(1000, 3, 0, c.low), Minute(1000, 5, 0, c.high)};
        series.Clear();
        series.SetArea({0, 0, 700, 1000});
        series.SetToday(minutes.data(), 2, Attr(cu));
        ASSERT_TRUE(Layout(cu));
        EXPECT_EQ(series.GetMinOpenInterest(), c.min) << c.low << ".." << c.high;
        EXPECT_EQ(series.GetMaxOpenInterest(), c.max) << c.low << ".." << c.high;
        // Fewer lots than rows: one lot a row.
        EXPECT_EQ(series.GetMaxVolume(), 8);
    }
    // A stock market counts in hundreds.
    const STKPTR share = Stock("600000", 0);
    Quote(share).last = 1000;
    std::vector<TRENDDATA> minutes = {Minute(1000, 3), Minute(1001, 5)};
    series.Clear();
    series.SetToday(minutes.data(), 2, Attr(share));
    ASSERT_TRUE(Layout(share));
    EXPECT_EQ(series.GetMaxVolume(), 800);
    // More lots than rows: the top rises to the next multiple of the 8 rows,
    // never below the tallest minute.
    for (const auto& [tallest, top] : std::vector<std::pair<double, double>>{{17, 24}, {16, 16}, {801, 808}}) {
        minutes = {Minute(1000, 3), Minute(1001, 3 + tallest)};  // running totals
        series.Clear();
        series.SetArea({0, 0, 700, 1000});
        series.SetToday(minutes.data(), 2, Attr(cu));
        ASSERT_TRUE(Layout(cu));
        EXPECT_EQ(series.GetMaxVolume(), top) << tallest;
    }
}

TEST_F(MultiTrend, DaysShareTheWidthAndShowTheirOuterTimeLines)
{
    const STKPTR share = Stock("600000", 0);
    Quote(share).prevClose = 1000;
    Quote(share).last = 1000;
    std::vector<TRENDDATA> minutes = Prices({1000, 1002, 998, 1001, 1000});
    series.SetToday(minutes.data(), 5, Attr(share));
    ASSERT_TRUE(series.InsertHistoryDay(minutes.data(), 5, Attr(share)));
    ASSERT_TRUE(series.InsertHistoryDay(minutes.data(), 5, Attr(share)));
    ASSERT_EQ(series.GetDayCount(), 3);
    EXPECT_TRUE(series.GetDay(0)->isHistory);
    EXPECT_FALSE(series.GetDay(2)->isHistory);

    // W = 760 - 60 - 100 = 600.
    series.SetArea({0, 0, 760, 452});
    ASSERT_TRUE(series.Layout(Attr(share), 60, 100, 18, 30, 16));
    const std::vector<DAYCOLUMN>& c = series.GetColumns();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].left, 1);
    EXPECT_EQ(c[0].right, 60 + 200);
    EXPECT_EQ(c[1].left, 60 + 200 + 1);
    EXPECT_EQ(c[1].right, 60 + 400);
    EXPECT_EQ(c[2].left, 60 + 400 + 1);
    EXPECT_EQ(c[2].right, 760);
    EXPECT_EQ(series.GetDay(0)->columnKind, 2);
    EXPECT_EQ(series.GetDay(1)->columnKind, 4);
    EXPECT_EQ(series.GetDay(2)->columnKind, 3);
    for (int32_t d = 0; d < 3; ++d) {
        _TickData* day = series.GetDay(d);
        const int32_t n = day->GetTimeLineCount();
        ASSERT_EQ(n, 9) << d;
        for (int32_t k = 0; k < n; ++k) EXPECT_EQ(day->GetTimeLines()[k].visible, k == 0 || k == n - 1) << d << "/" << k;
    }
    RECT plot;
    series.GetPlotRect(&plot);
    EXPECT_EQ(plot.left, 60);
    EXPECT_EQ(plot.top, 36);
    EXPECT_EQ(plot.right, 660);
    EXPECT_EQ(plot.bottom, 436);

    // One day again: every line is shown.
    series.KeepLastDay();
    ASSERT_EQ(series.GetDayCount(), 1);
    ASSERT_TRUE(series.Layout(Attr(share), 60, 100, 18, 30, 16));
    for (int32_t k = 0; k < series.GetDay(0)->GetTimeLineCount(); ++k)
        EXPECT_TRUE(series.GetDay(0)->GetTimeLines()[k].visible) << k;

    // A window narrower than its margins: no column runs off.
    ASSERT_TRUE(series.InsertHistoryDay(minutes.data(), 5, Attr(share)));
    ASSERT_TRUE(series.InsertHistoryDay(minutes.data(), 5, Attr(share)));
    series.SetArea({0, 0, 80, 452});
    series.Layout(Attr(share), 60, 50, 18, 30, 16);
    ASSERT_EQ(series.GetColumns().size(), 3u);
    EXPECT_EQ(series.GetColumns()[1].left, 61);
    EXPECT_EQ(series.GetColumns()[1].right, 60);
    EXPECT_EQ(series.GetColumns()[2].right, 110);
}

TEST_F(MultiTrend, HitTestsAndCursorSteps)
{
    const STKPTR share = Stock("600000", 0);
    Quote(share).prevClose = 1000;
    Quote(share).last = 1000;
    std::vector<TRENDDATA> minutes = Prices({1000, 1002, 998, 1001, 1000});
    series.SetToday(minutes.data(), 5, Attr(share));
    ASSERT_TRUE(series.InsertHistoryDay(minutes.data(), 5, Attr(share)));
    series.SetArea({0, 0, 1360, 452});
    ASSERT_TRUE(series.Layout(Attr(share), 60, 100, 18, 30, 16));  // 600 pixels a day
    _TickData* first = series.GetDay(0);
    _TickData* last = series.GetDay(1);
    const TRENDPOINT* p = last->GetPoints();
    ASSERT_LT(p[1].x + 1, p[2].x);

    // Between two points the right one; on a point that point.
    series.SetCursorAt(p[1].x + 1);
    EXPECT_EQ(series.cursorDay, 1);
    EXPECT_EQ(series.cursorIndex, 2);
    EXPECT_EQ(series.cursorX, p[1].x + 1);
    bool history = true;
    EXPECT_EQ(series.FindPointAt(p[1].x, &history), &p[1]);
    EXPECT_FALSE(history);
    EXPECT_EQ(series.FindPointAt(first->GetPoints()[3].x - 1, &history), &first->GetPoints()[3]);
    EXPECT_TRUE(history);
    EXPECT_EQ(series.FindPointAt(10000, &history), nullptr);
    // Outside every point pair the cursor stays.
    series.SetCursorAt(p[4].x + 5);
    EXPECT_EQ(series.cursorIndex, 2);

    // At the last minute of the last day the cursor stays.
    series.SetCursorAt(p[4].x);
    int32_t x = -1;
    EXPECT_EQ(series.CursorNext(&x), &p[4]);
    EXPECT_EQ(series.cursorDay, 1);
    EXPECT_EQ(series.cursorIndex, 4);
    EXPECT_EQ(x, p[4].x);

    // From a day's first minute back to the day before, and forward again.
    series.SetCursorAt(p[0].x);
    ASSERT_EQ(series.cursorIndex, 0);
    EXPECT_EQ(series.CursorPrev(&x), &first->GetPoints()[4]);
    EXPECT_EQ(series.cursorDay, 0);
    EXPECT_EQ(x, first->GetPoints()[4].x);
    EXPECT_EQ(series.CursorNext(&x), &p[0]);
    EXPECT_EQ(series.cursorDay, 1);
    // At the first minute of the first day it stays.
    series.SetCursorAt(first->GetPoints()[0].x);
    EXPECT_EQ(series.CursorPrev(&x), &first->GetPoints()[0]);
    EXPECT_EQ(series.cursorDay, 0);

    // Without a valid day: no point, the x kept.
    series.cursorDay = 5;
    series.cursorX = 77;
    EXPECT_EQ(series.CursorNext(&x), nullptr);
    EXPECT_EQ(x, 77);
    series.Clear();
    series.cursorDay = -1;
    EXPECT_EQ(series.CursorPrev(&x), nullptr);
    EXPECT_EQ(series.YToPrice(100), -1);
}

TEST_F(MultiTrend, CursorPassesOverDaysStillLoading)
{
    const STKPTR share = Stock("600000", 0);
    Quote(share).prevClose = 1000;
    Quote(share).last = 1000;
    std::vector<TRENDDATA> minutes = Prices({1000, 1002, 998});
    series.SetToday(minutes.data(), 3, Attr(share));
    ASSERT_TRUE(series.InsertHistoryDay(nullptr, 0, Attr(share)));  // not arrived yet
    ASSERT_TRUE(series.InsertHistoryDay(minutes.data(), 3, Attr(share)));
    series.SetArea({0, 0, 1360, 452});
    ASSERT_TRUE(series.Layout(Attr(share), 60, 100, 18, 30, 16));
    const TRENDPOINT* first = series.GetDay(0)->GetPoints();
    const TRENDPOINT* live = series.GetDay(2)->GetPoints();

    series.SetCursorAt(first[2].x);
    ASSERT_EQ(series.cursorIndex, 2);
    int32_t x = -1;
    EXPECT_EQ(series.CursorNext(&x), &live[0]);
    EXPECT_EQ(series.cursorDay, 2);
    EXPECT_EQ(x, live[0].x);
    EXPECT_EQ(series.CursorPrev(&x), &first[2]);
    EXPECT_EQ(series.cursorDay, 0);
    EXPECT_EQ(series.cursorIndex, 2);
}

TEST_F(MultiTrend, OverlayThatStretchesTheAxisIsRefusedOnce)
{
    const STKPTR fx = Stock("fx", 5), cn = Stock("CN2409", 4);
    Quote(fx).last = 1000;
    Quote(cn).last = 1000;
    std::vector<TRENDDATA> minutes = Prices({1000, 1001, 1002});
    series.SetArea({0, 0, 700, 452});
    series.SetToday(minutes.data(), 3, Attr(fx));
    EXPECT_TRUE(series.SetOverlay(minutes.data(), 3, cn, 0));
    EXPECT_FALSE(Layout(fx));
    EXPECT_FALSE(Layout(fx));  // painted again before the removal ran
    Deliver();
    EXPECT_EQ(owner.removals, 1);
    EXPECT_EQ(mainWindow.refusals, 1);

    // The view's removal: the chart lays out again.
    series.ClearOverlays();
    EXPECT_TRUE(Layout(fx));
}

TEST_F(MultiTrend, LiveAndHistoryDays)
{
    const STKPTR cu = Stock("cu2409", 1), al = Stock("al2409", 1), share = Stock("600000", 0);
    std::vector<TRENDDATA> minutes = Prices({1000, 1001, 1002});
    // A night market's Friday belongs to Monday's trading date.
    MarketTable[1]->tradingDay = time_fixture::D(2024, 9, 27);
    MarketTable[0]->tradingDay = time_fixture::D(2024, 9, 27);
    Quote(cu).last = 1000;
    series.SetToday(minutes.data(), 3, Attr(cu));
    ASSERT_EQ(series.GetDayCount(), 1);
    EXPECT_EQ(time_fixture::Show(series.GetDay(0)->tradeDate), "2024-09-30 00:00:00");
    EXPECT_EQ(series.GetDay(0)->GetMinuteCount(), 3);
    // No trade yet: no minutes.
    Quote(share).last = 0;
    series.Clear();
    series.SetToday(minutes.data(), 3, Attr(share));
    EXPECT_EQ(series.GetDay(0)->GetMinuteCount(), 0);
    EXPECT_EQ(time_fixture::Show(series.GetDay(0)->tradeDate), "2024-09-27 00:00:00");

    // Behind history days only the instrument is taken; overlays only mark the days.
    series.Clear();
    ASSERT_TRUE(series.InsertHistoryDay(minutes.data(), 3, Attr(cu)));
    series.SetToday(minutes.data(), 3, Attr(al));
    EXPECT_EQ(series.GetDay(0)->stock, al);
    EXPECT_EQ(series.GetDay(0)->GetMinuteCount(), 3);
    EXPECT_FALSE(series.SetOverlay(minutes.data(), 3, cu, 2));
    EXPECT_EQ(series.GetDay(0)->overlayCount, 3u);
    EXPECT_EQ(series.GetDay(0)->overlayStocks[2], cu);
    series.ClearOverlays();
    EXPECT_EQ(series.GetDay(0)->overlayCount, 0u);
    EXPECT_TRUE(series.GetDay(0)->stock.IsNone());
    EXPECT_EQ(series.GetDay(0)->GetMinuteCount(), 3);

    ASSERT_TRUE(series.InsertHistoryDay(nullptr, 0, Attr(cu)));
    EXPECT_EQ(series.GetDayCount(), 2);
    series.RemoveFirstDay();
    EXPECT_EQ(series.GetDayCount(), 1);
    EXPECT_EQ(series.GetDay(0)->GetMinuteCount(), 3);
    EXPECT_FLOAT_EQ(series.GetPriceRatio(), 0.7f);
}

}  // namespace
