// One day of the minute chart, data side: session stamps, the merged time
// axis of overlays (night sessions, zones, duplicates, the one-day limit),
// minutes turned per-minute, extremes, and the index overlay of index futures.
#include "trend_fixture.h"

#include "foundation/mem_heap.h"
#include "platform/windows/msgbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace trend_fixture;

namespace {

std::string HourMinute(uint32_t hour, uint32_t minute)
{
    char b[16];
    std::snprintf(b, sizeof b, "%02u:%02u", hour, minute);
    return b;
}

std::string AxisText(const AXISTIME& a) { return HourMinute(a.hour, a.minute); }

class TickData : public TrendTree {
protected:
    // A day of the instrument with every given overlay filled with n flat minutes.
    void Fill(_TickData& day, const STKPTR& own, const std::vector<STKPTR>& overlays, int32_t n = 5)
    {
        std::vector<TRENDDATA> minutes = FlatDay(n, 1000);
        ASSERT_TRUE(day.SetMinutes(minutes.data(), n, Attr(own)));
        for (size_t s = 0; s < overlays.size(); ++s)
            ASSERT_TRUE(day.SetOverlayMinutes(minutes.data(), n, overlays[s], int32_t(s)));
        day.owner = &owner;
        day.SetChartRect({0, 0, 600, 400});
        day.SetMargins(60, 50, 18, 30, 16);
    }
};

TEST_F(TickData, StampsCarryTheEndOfTheMinuteBeforeAndOneStepAtTheBreak)
{
    uint32_t stamps[1442];
    const int32_t n = SessionStamps(Stock("000001", 0), false, stamps, 1442);
    ASSERT_EQ(n, 241);
    std::vector<std::string> seen;
    for (int32_t k : {0, 1, 119, 120, 121, 239, 240}) seen.push_back(HourMinute(stamps[k] / 60, stamps[k] % 60));
    EXPECT_EQ(seen, (std::vector<std::string>{"09:30", "09:31", "11:29", "11:30", "13:01", "14:59", "15:00"}));
    for (int32_t k = 1; k < n; ++k) ASSERT_LT(stamps[k - 1], stamps[k]) << k;

    // A day market on a night axis moves past midnight; a night market keeps its minutes.
    ASSERT_EQ(SessionStamps(Stock("IF2409", 2), true, stamps, 1442), 241);
    EXPECT_EQ(HourMinute(stamps[0] / 60, stamps[0] % 60), "33:30");
    ASSERT_EQ(SessionStamps(Stock("cu2409", 1), false, stamps, 1442), 601);
    EXPECT_EQ(HourMinute(stamps[0] / 60, stamps[0] % 60), "21:00");
    EXPECT_EQ(HourMinute(stamps[600] / 60, stamps[600] % 60), "39:00");
    // The room is never overrun.
    EXPECT_EQ(SessionStamps(Stock("cu2409", 1), false, stamps, 100), 100);
}

TEST_F(TickData, MergedAxisOfNightDayZoneAndEqualSessions)
{
    {
        // Day market overlaid on a night market: its 9:30 sorts as hour 33
        // and all its stamps are the night market's own.
        _TickData day;
        Fill(day, Stock("cu2409", 1), {Stock("IF2409", 2)});
        day.Layout(Attr(Stock("cu2409", 1)), 0.7f, 0);  // makes the point buffers
        ASSERT_TRUE(day.BuildTimeAxis(Stock("cu2409", 1)));
        EXPECT_EQ(day.GetAxisCount(), 601u);
        EXPECT_EQ(AxisText(day.GetTimeAxis()[0]), "21:00");
        EXPECT_GE(FindTimeAxisIndex(day.GetTimeAxis(), day.GetAxisCount(), 30, 33), 0);
        EXPECT_EQ(HourMinute(day.GetOverlayPoints(0)[0].hour, day.GetOverlayPoints(0)[0].minute), "33:30");
    }
    {
        // Equal sessions add nothing.
        _TickData day;
        Fill(day, Stock("IF2409", 2), {Stock("IH2409", 3)});
        day.Layout(Attr(Stock("IF2409", 2)), 0.7f, 0);
        EXPECT_EQ(day.GetAxisCount(), 241u);
    }
    {
        // Two zone hours east: the overlay's stamps move two hours earlier.
        _TickData day;
        Fill(day, Stock("IF2409", 2), {Stock("CN2409", 4)});
        day.Layout(Attr(Stock("IF2409", 2)), 0.7f, 0);
        const AXISTIME* axis = day.GetTimeAxis();
        // 7:30..9:30 adds 120, 11:01..13:00 adds the 90 outside 11:01..11:30.
        ASSERT_EQ(day.GetAxisCount(), 451u);
        EXPECT_EQ(AxisText(axis[0]), "07:30");
        EXPECT_EQ(AxisText(axis[450]), "15:00");
        for (uint32_t k = 1; k < day.GetAxisCount(); ++k)
            ASSERT_TRUE(axis[k - 1].hour < axis[k].hour || (axis[k - 1].hour == axis[k].hour && axis[k - 1].minute < axis[k].minute))
                << k;
        EXPECT_EQ(HourMinute(day.GetOverlayPoints(0)[0].hour, day.GetOverlayPoints(0)[0].minute), "07:30");
        // The overlay's first point lies left of the instrument's first point.
        EXPECT_LT(day.GetOverlayPoints(0)[0].x, day.GetPoints()[0].x);
    }
}

TEST_F(TickData, AxisBeyondOneDayIsRefusedOnceAndTheRemovalPosted)
{
    // A round-the-clock market fills a day's 1441 entries; a day market on
    // its night axis would add more.
    _TickData day;
    Fill(day, Stock("fx", 5), {Stock("CN2409", 4)});
    day.Layout(Attr(Stock("fx", 5)), 0.7f, 0);
    EXPECT_FALSE(day.BuildTimeAxis(Stock("fx", 5)));
    EXPECT_FALSE(day.Layout(Attr(Stock("fx", 5)), 0.7f, 0));
    Deliver();
    // The removal is left to the view's message loop; the user hears once.
    EXPECT_EQ(owner.removals, 1);
    EXPECT_EQ(mainWindow.refusals, 1);

    // Once the overlays are gone the chart lays out; a new refusal is told again.
    day.ClearOverlays();
    EXPECT_TRUE(day.Layout(Attr(Stock("fx", 5)), 0.7f, 0));
    std::vector<TRENDDATA> minutes = FlatDay(5, 1000);
    ASSERT_TRUE(day.SetOverlayMinutes(minutes.data(), 5, Stock("CN2409", 4), 0));
    EXPECT_FALSE(day.Layout(Attr(Stock("fx", 5)), 0.7f, 0));
    Deliver();
    EXPECT_EQ(owner.removals, 2);
    EXPECT_EQ(mainWindow.refusals, 2);
}

TEST_F(TickData, MinutesBecomePerMinuteAndLongSourcesAreCut)
{
    const STKPTR cu = Stock("cu2409", 1);
    _TickData day;
    std::vector<TRENDDATA> src = {Minute(1000, 10, 100), Minute(1001, 25, 250), Minute(1002, 20, 200),
                                  Minute(1003, 40, 420)};
    ASSERT_TRUE(day.SetMinutes(src.data(), 4, Attr(cu)));
    ASSERT_EQ(day.GetMinuteCount(), 4);
    std::vector<double> volumes, amounts;
    for (int k = 0; k < 4; ++k) {
        const TRENDDATA m = day.GetMinutes()[k];
        volumes.push_back(double(m.volume));
        amounts.push_back(double(m.amount));
    }
    EXPECT_EQ(volumes, (std::vector<double>{10, 15, 0, 20}));
    EXPECT_EQ(amounts, (std::vector<double>{100, 150, 0, 220}));
    EXPECT_EQ(day.stock, cu);

    // No records: nothing, and the instrument stays.
    ASSERT_TRUE(day.SetMinutes(nullptr, 0, Attr(Stock("al2409", 1))));
    EXPECT_EQ(day.GetMinuteCount(), 0);
    EXPECT_EQ(day.stock, cu);

    // More than a day's room: the copies stop at the buffers' end.
    std::vector<TRENDDATA> longer = FlatDay(1500, 1000);
    ASSERT_TRUE(day.SetMinutes(longer.data(), 1500, Attr(cu)));
    EXPECT_EQ(day.GetMinuteCount(), 1441);
    ASSERT_TRUE(day.SetOverlayMinutes(longer.data(), 1500, Stock("al2409", 1), 6));
    EXPECT_EQ(day.overlayCount, 7u);
    EXPECT_EQ(day.GetOverlayCount(6), 0);  // no points before the first layout
    _TickData history;
    ASSERT_TRUE(history.LoadHistory(longer.data(), 1500, Attr(cu)));
    EXPECT_EQ(history.GetMinuteCount(), 1441);
    EXPECT_EQ(history.GetAxisCount(), 601u);
    // History records are copied as they are (running totals stay).
    const TRENDDATA kept = history.GetMinutes()[1440];
    EXPECT_EQ(double(kept.volume), 14410.0);
}

TEST_F(TickData, ExtremesOfPricesFlatIndexAndOverlays)
{
    const STKPTR idx = Stock("000001", 0);
    _TickData day;
    EXPECT_EQ(day.GetHighPrice(1000), 0);
    EXPECT_EQ(day.GetLowPrice(1000), 0);
    EXPECT_EQ(day.GetMaxVolume(), 0);

    std::vector<TRENDDATA> src = {Minute(1000, 5, 0, 7), Minute(1010, 20, 0, 0), Minute(990, 22, 0, 9)};
    src[1].counter48 = 500;   // flat index 5 % above the base
    src[2].counter48 = -300;  // 3 % below
    ASSERT_TRUE(day.SetMinutes(src.data(), 3, Attr(idx)));
    EXPECT_EQ(day.GetHighPrice(0), 1010);
    EXPECT_EQ(day.GetLowPrice(0), 990);
    EXPECT_EQ(day.GetHighPrice(1000), 1050);
    EXPECT_EQ(day.GetLowPrice(1000), 970);
    EXPECT_EQ(day.GetMaxVolume(), 15);
    EXPECT_EQ(day.GetMaxOpenInterest(), 9u);
    EXPECT_EQ(day.GetMinOpenInterest(), 0u);
    day.FillOpenInterestGaps();
    EXPECT_EQ(day.GetMinutes()[1].openInterest, 9u);
    EXPECT_EQ(day.GetMinOpenInterest(), 7u);

    // An overlay's prices in its own divisor widen the range.
    MarketTable[1]->stocks[Stock("al2409", 1).index].priceDivisor = 1000;
    std::vector<TRENDDATA> other = {Minute(12000), Minute(8000)};
    ASSERT_TRUE(day.SetOverlayMinutes(other.data(), 2, Stock("al2409", 1), 0));
    EXPECT_EQ(day.GetHighPrice(0), 1200);
    EXPECT_EQ(day.GetLowPrice(0), 800);
}

TEST_F(TickData, IndexOverlayOfIndexFutures)
{
    const STKPTR hs300 = Stock("000300", 0);
    struct Case {
        STKPTR chart;
        std::vector<STKPTR> overlays;
        int32_t slot;
    } cases[] = {
        {Stock("IF2409", 2), {Stock("000001", 0), hs300}, 1},
        {Stock("IH2409", 3), {hs300}, 0},
        {Stock("IF2409", 2), {Stock("000001", 0)}, -1},
        {Stock("CN2409", 4), {hs300}, -1},   // market key neither 2300 nor 21004
        {Stock("600000", 0), {hs300}, -1},   // a share
    };
    for (const Case& c : cases) {
        _TickData day;
        Fill(day, c.chart, c.overlays);
        EXPECT_EQ(day.FindIndexOverlay(Attr(c.chart)), c.slot) << c.chart.market << ":" << c.chart.index;
    }
}

TEST_F(TickData, AxisSearches)
{
    const AXISTIME axis[] = {{30, 9}, {31, 9}, {30, 11}, {1, 13}, {0, 15}};
    struct Case {
        uint32_t minute, hour;
        int32_t found, insert;
    } cases[] = {
        {30, 9, 0, 0}, {29, 9, -1, 0}, {31, 9, 1, 1}, {0, 10, -1, 2}, {1, 13, 3, 3},
        {0, 15, 4, 4}, {1, 15, -1, 5}, {30, 33, -1, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindTimeAxisIndex(axis, 5, c.minute, c.hour), c.found) << c.hour << ":" << c.minute;
        EXPECT_EQ(TimeAxisInsertPos(axis, 5, c.minute, c.hour), c.insert) << c.hour << ":" << c.minute;
    }
    EXPECT_EQ(FindTimeAxisIndex(axis, 0, 30, 9), -1);
    EXPECT_EQ(TimeAxisInsertPos(axis, 0, 30, 9), 0);
}

TEST_F(TickData, PriceUnitFromDivisorAndDecimals)
{
    const STKPTR cu = Stock("cu2409", 1);
    STKINFO& s = MarketTable[1]->stocks[cu.index];
    struct Case {
        uint32_t divisor;
        uint8_t decimals;
        int32_t unit;
    } cases[] = {{1000, 2, 10}, {100, 2, 1}, {1, 0, 1}, {10000, 0, 10000}, {100, 3, 1}};
    for (const Case& c : cases) {
        s.priceDivisor = c.divisor;
        s.serverByte = c.decimals;
        EXPECT_EQ(GetPriceUnit(Attr(cu)), c.unit) << c.divisor << "/" << int(c.decimals);
    }
    EXPECT_EQ(GetPriceUnit(Attr(STKPTR::None())), 1);
}

TEST_F(TickData, BufferThatCannotBeHadIsReported)
{
    std::vector<std::string> boxes;
    SetMessageBoxAnswerer([&](const MessageBoxCall& c) {
        boxes.push_back(c.caption + "|" + c.text);
        return IDOK;
    });
    SetHeapRefusal([](int32_t n) { return n == 1441 * int32_t(sizeof(TRENDDATA)); });
    _TickData day;
    std::vector<TRENDDATA> minutes = FlatDay(3, 1000);
    EXPECT_FALSE(day.SetMinutes(minutes.data(), 3, Attr(Stock("cu2409", 1))));
    SetHeapRefusal(nullptr);
    testing_support::FailOnMessageBox();
    EXPECT_EQ(day.GetMinuteCount(), 0);
    EXPECT_EQ(boxes, (std::vector<std::string>{"错误|内存不足，图形无法显示。"}));
}

}  // namespace
