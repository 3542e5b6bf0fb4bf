// The demonstration market's calendar on a clock the test stops where it
// wants: the night session's end at 02:30, the close at the closing minute,
// and a rights issue's prices from its ex-date on.
#include "market.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

}  // namespace
