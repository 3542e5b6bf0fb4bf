// The market clock at fixed instants (UTC wall clock and tick counter set
// by the test): the start-up estimate in night markets and across a Friday
// night, server times and quotes moving the clock, the trading day, and the
// trading-minute index of the sessions.
#include "foundation/startup_env.h"
#include "platform/system/clock.h"
#include "time_fixture.h"

using namespace market_fixture;
using namespace testing_support;
using namespace time_fixture;

namespace {
SYSTEMTIME g_utc{};
DWORD g_tick = 0;
void FakeUtc(SYSTEMTIME* st) { *st = g_utc; }
DWORD FakeTick() { return g_tick; }

// Zone 8. Night market 21:00 to 15:00 of the next day; day market 09:30 to 15:00.
MarketSpec Night()
{
    MarketSpec m{2000, 1, "n", "SHFE", 50, 2100, 3900};
    m.types = {{100, "CU", {{2100, 2630}, {3300, 3530}, {3700, 3900}}}};
    return m;
}
MarketSpec Day()
{
    MarketSpec m{2300, 1, "d", "CFFEX", 50, 930, 1500};
    m.types = {{100, "IF", {{930, 1130}, {1300, 1500}}}, {100, "TF", {{915, 1130}, {1300, 1515}}}, {1, "X", {}}};
    return m;
}

class MarketClock : public TimeTree {
protected:
    void SetUp() override
    {
        TimeTree::SetUp();
        SetUtcTimeSource(FakeUtc);
        SetTickSource(FakeTick);
    }
    void TearDown() override
    {
        SetUtcTimeSource(nullptr);
        SetTickSource(nullptr);
        CurrentPackTime = 0;
        TimeTree::TearDown();
    }
    // The computer's clock at a local time of zone 8, then the estimate.
    DATETIME EstimateAtLocal(TMarketData* m, int y, int mo, int d, int h, int mi)
    {
        DATETIME utc = D(y, mo, d, h, mi);
        for (int i = 0; i < 8; ++i) utc.PrevHour();
        g_utc = SYSTEMTIME{WORD(utc.year), WORD(utc.month), 0, WORD(utc.day), WORD(utc.hour), WORD(utc.minute), 41, 0};
        UpdateCurrentPackTime();
        m->InitMarketClock();
        return m->marketClock;
    }
};
}  // namespace

TEST_F(MarketClock, NightMarketEstimateAtStartUp)
{
    BuildMarkets({Night()});
    TMarketData* m = MarketTable[0];
    // Wednesday 2014-03-12 in market time.
    EXPECT_EQ(Show(EstimateAtLocal(m, 2014, 3, 12, 10, 0)), "2014-03-11 34:00:00");
    EXPECT_EQ(m->currentMinute, 2040);
    EXPECT_EQ(Show(EstimateAtLocal(m, 2014, 3, 12, 21, 30)), "2014-03-12 21:30:00");
    EXPECT_EQ(m->currentMinute, 1290);
    EXPECT_EQ(Show(EstimateAtLocal(m, 2014, 3, 12, 16, 0)), "2014-03-11 40:00:00");
    EXPECT_EQ(Show(EstimateAtLocal(m, 2014, 3, 12, 15, 0)), "2014-03-11 39:00:00");
    EXPECT_EQ(Show(EstimateAtLocal(m, 2014, 3, 1, 2, 0)), "2014-02-28 26:00:00");
}

TEST_F(MarketClock, FridayNightEstimateStopsAtTheLimit)
{
    Cfg("FridayEx.ini", "[SHFE]\r\nFlag=1\r\nValue=230\r\n");
    LoadCalendar();
    BuildMarkets({Night()});
    TMarketData* m = MarketTable[0];
    ASSERT_EQ(m->GetFridayNightLimit(), 1590);
    // Friday 2014-03-14 to Monday 2014-03-17.
    EXPECT_EQ(Show(EstimateAtLocal(m, 2014, 3, 14, 22, 0)), "2014-03-14 22:00:00");
    EXPECT_EQ(Show(EstimateAtLocal(m, 2014, 3, 15, 2, 0)), "2014-03-14 26:00:00");
    EXPECT_EQ(Show(EstimateAtLocal(m, 2014, 3, 15, 3, 0)), "2014-03-14 26:30:00");  // past the limit
    EXPECT_EQ(Show(EstimateAtLocal(m, 2014, 3, 15, 12, 0)), "2014-03-14 26:30:00");  // Saturday
    EXPECT_EQ(Show(EstimateAtLocal(m, 2014, 3, 16, 10, 0)), "2014-03-14 26:30:00");  // Sunday
    EXPECT_EQ(Show(EstimateAtLocal(m, 2014, 3, 17, 1, 0)), "2014-03-14 26:30:00");
    // Monday morning: Sunday 34:00, back to Friday, past the limit: kept.
    EXPECT_EQ(Show(EstimateAtLocal(m, 2014, 3, 17, 10, 0)), "2014-03-14 34:00:00");
    EXPECT_EQ(m->currentMinute, 2040);
}

TEST_F(MarketClock, MinuteIndexOfTwoSessions)
{
    BuildMarkets({Day()});
    TMarketData* m = MarketTable[0];
    ASSERT_EQ(m->GetMinutesPerDay(0), 240);
    struct {
        uint16_t minute, index;
    } toIndex[] = {{570, 0}, {500, 0}, {600, 30}, {689, 119}, {690, 119}, {700, 119}, {734, 119},
                   {735, 120}, {770, 120}, {780, 120}, {781, 121}, {899, 239}, {900, 239}, {950, 239}};
    for (auto c : toIndex) EXPECT_EQ(m->MinuteToIndex(c.minute, 0), c.index) << c.minute;
    struct {
        uint16_t index, minute;
    } toMinute[] = {{0, 570}, {30, 600}, {119, 689}, {120, 780}, {130, 790}, {239, 899}, {500, 899}};
    for (auto c : toMinute) EXPECT_EQ(m->IndexToMinute(c.index, 0), c.minute) << c.index;
    // A type without sessions, and one beyond the table.
    EXPECT_EQ(m->MinuteToIndex(600, 2), 0);
    EXPECT_EQ(m->IndexToMinute(10, 2), 0);
    EXPECT_EQ(m->MinuteToIndex(600, 7), 0);
}

TEST_F(MarketClock, ServerTimeAndQuotesMoveTheClock)
{
    BuildMarkets({Day()});
    TMarketData* m = MarketTable[0];
    m->status = 2;
    g_tick = 0xFFFFF000u;  // the counter wraps between the two readings
    m->SetMarketTime(D(2014, 3, 12, 10, 0, 0));
    EXPECT_EQ(m->lastServerTick, 0xFFFFF000u);
    EXPECT_EQ(m->currentMinute, 600);
    EXPECT_EQ(+m->info.types[0].elapsedMinutes, 30);
    EXPECT_EQ(+m->info.types[1].elapsedMinutes, 45);

    g_tick += 125000;  // 125 s: only the seconds within a minute count
    m->TickClock(0);
    EXPECT_EQ(Show(m->marketClock), "2014-03-12 10:00:05");
    m->marketClock = D(2014, 3, 12, 10, 0, 59);
    m->TickClock(0);
    EXPECT_EQ(Show(m->marketClock), "2014-03-12 10:00:59");  // never goes back

    m->TickClock(101530);  // a quote's own time
    EXPECT_EQ(Show(m->marketClock), "2014-03-12 10:15:30");
    EXPECT_EQ(m->currentMinute, 615);
    EXPECT_EQ(+m->info.types[0].elapsedMinutes, 45);

    m->status = 1;
    m->TickClock(110000);
    EXPECT_EQ(Show(m->marketClock), "2014-03-12 10:15:30");  // closed: nothing moves
    m->status = 2;

    // Carries: seconds into minutes into hours, and past hour 47 to the next day.
    m->SetMarketTime(D(2014, 3, 12, 10, 59, 58));
    g_tick += 7000;
    m->TickClock(0);
    EXPECT_EQ(Show(m->marketClock), "2014-03-12 11:00:05");
    m->SetMarketTime(D(2014, 3, 12, 47, 59, 58));
    g_tick += 3000;
    m->TickClock(0);
    EXPECT_EQ(Show(m->marketClock), "2014-03-13 24:00:01");
}

TEST_F(MarketClock, TradingDayAndSessionTests)
{
    Cfg("FridayEx.ini", "[SHFE]\r\nFlag=1\r\nValue=230\r\n");
    Cfg("holiday.ini", "[CFFEX-2014]\r\n03=17\r\n");
    LoadCalendar();
    BuildMarkets({Night(), Day()});
    TMarketData* night = MarketTable[0];
    TMarketData* day = MarketTable[1];

    // Night market, Wednesday 21:30: the session of Thursday.
    night->SetMarketTime(D(2014, 3, 12, 21, 30));
    ASSERT_TRUE(night->UpdateTradingDay());
    EXPECT_EQ(Show(night->tradingDay), "2014-03-12 00:00:00");
    EXPECT_EQ(Show(night->GetTradingDayDate()), "2014-03-13 00:00:00");
    EXPECT_EQ(Show(night->GetTradeDate()), "2014-03-13 00:00:00");
    EXPECT_EQ(Show(ToCalendarDate(0, D(2014, 3, 13))), "2014-03-12 00:00:00");
    EXPECT_TRUE(night->IsOpenNow());
    EXPECT_TRUE(night->IsTradingNow());
    EXPECT_TRUE(night->IsTypeInSession(0));
    EXPECT_FALSE(night->IsBeforeFirstSession(0));

    // Friday night belongs to Monday.
    night->SetMarketTime(D(2014, 3, 14, 25, 0));
    night->UpdateTradingDay();
    EXPECT_EQ(Show(night->GetTradeDate()), "2014-03-17 00:00:00");
    EXPECT_EQ(Show(ToCalendarDate(0, D(2014, 3, 17))), "2014-03-14 00:00:00");
    // In the break between the night and the day sessions.
    night->SetMarketTime(D(2014, 3, 12, 30, 0));
    EXPECT_TRUE(night->IsOpenNow());
    EXPECT_FALSE(night->IsTradingNow());
    EXPECT_FALSE(night->IsTypeInSession(0));

    // Weekend night times.
    EXPECT_TRUE(night->IsWeekendNightTime(D(2014, 3, 15, 12, 0)));
    EXPECT_TRUE(night->IsWeekendNightTime(D(2014, 3, 16, 25, 0)));
    EXPECT_FALSE(night->IsWeekendNightTime(D(2014, 3, 16, 27, 0)));
    EXPECT_FALSE(night->IsWeekendNightTime(D(2014, 3, 14, 27, 0)));
    EXPECT_FALSE(day->IsWeekendNightTime(D(2014, 3, 15, 12, 0)));  // no night session, no limit

    // Day market on Tuesday before its open: the day before, Monday
    // 2014-03-17, is a holiday, so the trading day steps back to Friday.
    day->SetMarketTime(D(2014, 3, 18, 8, 0));
    EXPECT_TRUE(day->IsBeforeFirstSession(0));
    EXPECT_FALSE(day->IsOpenNow());
    day->UpdateTradingDay();
    EXPECT_EQ(Show(day->tradingDay), "2014-03-14 00:00:00");
    day->SetMarketTime(D(2014, 3, 17, 10, 0));
    EXPECT_FALSE(day->IsOpenNow());  // in its hours, but a holiday
    EXPECT_FALSE(day->IsTradingNow());
    day->SetMarketTime(D(2014, 3, 18, 9, 20));
    EXPECT_TRUE(day->IsTradingNow());  // the second type opens at 09:15
    EXPECT_FALSE(day->IsOpenNow());
    EXPECT_FALSE(day->IsTypeInSession(0));
    EXPECT_TRUE(day->IsTypeInSession(1));
}

TEST_F(MarketClock, AClockThatIsNoDateCannotHangTheTradingDay)
{
    BuildMarkets({Day()});
    TMarketData* m = MarketTable[0];
    // Month 13 cannot be stepped; pick a day whose weekday reads as a weekend.
    int day = 1;
    while (!D(2014, 13, day).IsWeekend()) ++day;
    m->SetMarketTime(D(2014, 13, day, 10, 0));
    EXPECT_TRUE(m->UpdateTradingDay());
    EXPECT_EQ(m->tradingDay.month, 13);
}
