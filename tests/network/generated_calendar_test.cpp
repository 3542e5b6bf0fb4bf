// The demonstration market's calendar on a clock the test stops where it
// wants: the night session's end at 02:30, the close at the closing minute,
// a rights issue's prices from its ex-date on, and the daily price limits.
#include "market.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr LocalTime kDay = 86400;

int Weekday(LocalTime t)
{
    const time_t s = time_t(t);
    tm out{};
    gmtime_r(&s, &out);
    return out.tm_wday;
}

LocalTime At(LocalTime date, int hour, int minute, int second = 0)
{
    return date + hour * 3600 + minute * 60 + second;
}

class MarketCalendar : public ::testing::Test {
protected:
    GeneratedMarket market{7, {{"demo", "demo2026"}}};

    size_t Exchange(const std::string& code) const
    {
        for (size_t e = 0; e < market.Exchanges().size(); ++e)
            if (market.Exchanges()[e].code == code) return e;
        ADD_FAILURE() << code;
        return 0;
    }
    // The first instrument of an exchange.
    size_t FirstOf(const std::string& code) const { return market.Exchanges()[Exchange(code)].first; }
    // A Tuesday not long ago (so its evening before is a Monday's).
    LocalTime Tuesday() const
    {
        LocalTime d = market.Now() - market.Now() % kDay - 7 * kDay;
        while (Weekday(d) != 2) d -= kDay;
        return d;
    }
    double VolumeAt(size_t instrument, LocalTime t)
    {
        market.StopClockAt(t);
        return market.QuoteOf(instrument).volume;
    }
    uint8_t StateAt(size_t exchange, LocalTime t)
    {
        market.StopClockAt(t);
        return market.StateOf(exchange);
    }
};

TEST_F(MarketCalendar, TheNightSessionTradesUntil0230AndNothingTradesInTheNightBreak)
{
    const size_t metal = FirstOf("SHFE");
    ASSERT_TRUE(market.Exchanges()[Exchange("SHFE")].HasNightSession());
    const LocalTime tuesday = Tuesday(), monday = tuesday - kDay;
    EXPECT_EQ(VolumeAt(metal, At(monday, 20, 59, 59)), 0) << "before the night open";
    EXPECT_GT(VolumeAt(metal, At(monday, 21, 5)), 0);
    // After midnight the night session goes on to 02:30, then rests until 09:00.
    const double early = VolumeAt(metal, At(tuesday, 2, 15));
    const double atEnd = VolumeAt(metal, At(tuesday, 2, 30));
    EXPECT_LT(early, atEnd) << "trades between 02:15 and 02:30";
    EXPECT_EQ(VolumeAt(metal, At(tuesday, 8, 59, 59)), atEnd) << "none in the night break";
    EXPECT_GT(VolumeAt(metal, At(tuesday, 9, 5)), atEnd);
}

TEST_F(MarketCalendar, EachExchangeIsClosedFromItsClosingMinute)
{
    const LocalTime tuesday = Tuesday();
    struct Case {
        const char* exchange;
        int openHour, openMinute;  // of the trading date
        int closeHour, closeMinute;
    };
    for (const Case c : {Case{"SSE", 9, 30, 15, 0}, Case{"SZSE", 9, 30, 15, 0}, Case{"DCE", 9, 0, 15, 0},
                         Case{"CFFEX", 9, 15, 15, 15}, Case{"SHFE", 9, 0, 15, 0}}) {
        SCOPED_TRACE(c.exchange);
        const size_t e = Exchange(c.exchange);
        EXPECT_EQ(StateAt(e, At(tuesday, c.closeHour, c.closeMinute) - 1), 2);
        EXPECT_EQ(StateAt(e, At(tuesday, c.closeHour, c.closeMinute)), 1);
        EXPECT_EQ(StateAt(e, At(tuesday, c.closeHour, c.closeMinute + 30)), 1);
        if (!market.Exchanges()[e].HasNightSession()) {
            EXPECT_EQ(StateAt(e, At(tuesday, c.openHour, c.openMinute) - 1), 0);
            EXPECT_EQ(StateAt(e, At(tuesday, c.openHour, c.openMinute)), 2);
        }
    }
    // The day's volume stops growing at the close.
    const size_t share = FirstOf("SSE") + 1;
    const double atClose = VolumeAt(share, At(tuesday, 15, 0));
    EXPECT_GT(atClose, VolumeAt(share, At(tuesday, 14, 50)));
    EXPECT_EQ(VolumeAt(share, At(tuesday, 15, 30)), atClose);
}

TEST_F(MarketCalendar, ARightsIssueIsPricedExRightsFromItsExDate)
{
    // On its ex-date a share trades near the ex-rights reference of the
    // day before's unadjusted close (ten old shares and three bought at the
    // rights price make thirteen), far below that close itself.
    int issues = 0, exRights = 0;
    for (size_t i = 0; i < market.Instruments().size(); ++i) {
        const GeneratedInstrument& s = market.Instruments()[i];
        if (!s.rightsDate) continue;
        ++issues;
        market.StopClockAt(At(s.rightsDate, 10, 0));
        const GeneratedMarket::QuoteNow q = market.QuoteOf(i);
        ASSERT_GT(q.prevClose, 0);
        const double reference = (10.0 * q.prevClose + 3.0 * s.rightsPrice) / 13;
        if (std::abs(q.last - reference) < std::abs(q.last - q.prevClose)) ++exRights;
    }
    ASSERT_GT(issues, 20);
    EXPECT_GE(exRights * 10, issues * 9) << exRights << " of " << issues;
}

TEST_F(MarketCalendar, SharesAndFuturesHaveDailyLimitsAroundTheCloseBeforeAndIndexesNone)
{
    const LocalTime tuesday = Tuesday();
    market.StopClockAt(At(tuesday, 10, 0));
    struct Case {
        size_t instrument;
        int percent;
    };
    for (const Case c : {Case{FirstOf("SSE") + 40, 10}, Case{FirstOf("SZSE") + 40, 10}, Case{FirstOf("DCE"), 7},
                         Case{FirstOf("SHFE"), 7}, Case{FirstOf("SSE"), 0}}) {
        const GeneratedInstrument& s = market.Instruments()[c.instrument];
        SCOPED_TRACE(s.code);
        const GeneratedMarket::QuoteNow q = market.QuoteOf(c.instrument);
        ASSERT_GT(q.prevClose, 0);
        if (c.percent == 0) {
            EXPECT_EQ(q.limitUp, 0);
            EXPECT_EQ(q.limitDown, 0);
            continue;
        }
        // On the tick grid, within a tick of the percentage.
        EXPECT_EQ(q.limitUp % s.tick, 0);
        EXPECT_EQ(q.limitDown % s.tick, 0);
        EXPECT_NEAR(q.limitUp, q.prevClose * (100.0 + c.percent) / 100, s.tick);
        EXPECT_NEAR(q.limitDown, q.prevClose * (100.0 - c.percent) / 100, s.tick);
        EXPECT_LE(q.last, q.limitUp);
        EXPECT_GE(q.last, q.limitDown);
    }
}

TEST_F(MarketCalendar, ATradeNeverLeavesTheDaysLimitsAndAHeldPriceStopsAtTheLimit)
{
    // Every day bar of a stretch of days within that day's limits (the walk
    // of the futures there reaches them now and then).
    LocalTime date = Tuesday() - 90 * kDay;
    for (int day = 0; day < 60; ++day, date = GeneratedMarket::NextTradingDate(date))
        for (size_t i = FirstOf("DCE"); i < FirstOf("DCE") + 60; ++i) {
            market.StopClockAt(At(date, 15, 30));
            const GeneratedMarket::QuoteNow q = market.QuoteOf(i);
            const std::string bar = market.Bars(i, 8, 0, 0, 1);
            ASSERT_EQ(bar.size(), 46u);
            int32_t high, low;
            std::memcpy(&high, bar.data() + 14, 4);
            std::memcpy(&low, bar.data() + 18, 4);
            EXPECT_LE(high, q.limitUp) << i << " " << day;
            EXPECT_GE(low, q.limitDown) << i << " " << day;
        }

    // The operator drives a share and a future far down and up: each stops at its limit.
    for (const size_t i : {FirstOf("SSE") + 40, FirstOf("DCE")}) {
        market.StopClockAt(At(Tuesday(), 10, 0));
        const int32_t down = market.QuoteOf(i).limitDown, up = market.QuoteOf(i).limitUp;
        market.HoldPrice(i, 1);
        EXPECT_EQ(market.QuoteOf(i).last, down) << i;
        market.HoldPrice(i, up * 3);
        EXPECT_EQ(market.QuoteOf(i).last, up) << i;
        market.HoldPrice(i, 0);
    }
}

}  // namespace
