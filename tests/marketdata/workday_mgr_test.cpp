// The trading-day calendar over real holiday, extra-working-day and Friday
// files: which dates trade, the Friday-night limits, and the session-day
// steps of night markets.
#include "time_fixture.h"

using namespace market_fixture;
using namespace testing_support;
using namespace time_fixture;

namespace {
MarketSpec Market(const char* code, uint16_t key, uint16_t open, uint16_t close)
{
    MarketSpec m{key, 1, "m", code, 50, open, close};
    m.types = {{100, "A", {{900, 1500}}}};
    return m;
}

const char kHolidays[] =
    "[SHFE-2014]\r\n10=1,2,3,4,5,6,7\r\n01=1,2\r\n05=\" 1\",abc,07,,+9\r\n"
    "[shfe-2024]\r\n12=31\r\n";
const char kExtraDays[] = "[SHFE-2014]\r\n10=11,7\r\n09=28\r\n";
const char kFriday[] =
    "[SHFE]\r\nFlag=1\r\nValue=230\r\n"
    "[DCE]\r\nFlag=1\r\nValue=0\r\n"
    "[CZCE]\r\nFlag=0\r\nValue=230\r\n"
    "[INE]\r\nFlag=1\r\n"
    "[cffex]\r\nFlag=1\r\nValue=100\r\n";

class Calendar : public TimeTree {
protected:
    void SetUp() override
    {
        TimeTree::SetUp();
        Cfg("holiday.ini", kHolidays);
        Cfg("exwkday.ini", kExtraDays);
        Cfg("FridayEx.ini", kFriday);
        // Indexes 0..4: night markets to 01:30 (SHFE, CZCE, DCE), INE, and a
        // day market closing at 15:00.
        BuildMarkets({Market("SHFE", 2000, 2100, 2530), Market("CZCE", 2200, 2100, 2530),
                      Market("DCE", 2100, 2100, 2530), Market("INE", 2001, 900, 1500),
                      Market("CFFEX", 2300, 900, 1500)});
        LoadCalendar();
    }
};
}  // namespace

TEST_F(Calendar, TradingDaysFromHolidaysExtraDaysAndWeekdays)
{
    struct Case {
        DATETIME date;
        bool trades;
    } cases[] = {
        {D(2014, 10, 7), false},   // a holiday that is also an extra working day
        {D(2014, 10, 1, 21, 5), false},
        {D(2014, 10, 11), true},   // Saturday listed as an extra working day
        {D(2014, 9, 28), true},    // Sunday likewise
        {D(2014, 10, 18), false},  // an unlisted Saturday
        {D(2014, 10, 15), true},   // an unlisted Wednesday
        {D(2014, 1, 2), false},
        {D(2014, 1, 3), true},
        {D(2014, 5, 1), false},    // token " 1" in quotes
        {D(2014, 5, 7), false},    // "07" and 7 name the same day
        {D(2014, 5, 9), false},    // "+9"
        {D(2014, 5, 8), true},
        {D(2015, 10, 1), true},    // the 2014 section says nothing of 2015
        {D(2024, 12, 31), false},  // section in other letter case
    };
    for (const Case& c : cases) EXPECT_EQ(workday.IsTradingDay(0, c.date), c.trades) << Show(c.date);

    EXPECT_TRUE(workday.IsHoliday(0, D(2014, 10, 7)));
    EXPECT_TRUE(workday.IsExtraWorkday(0, D(2014, 10, 7)));
    EXPECT_FALSE(workday.IsHoliday(1, D(2014, 10, 7)));  // another market's calendar
    EXPECT_TRUE(workday.IsTradingDay(1, D(2014, 10, 7)));
    // A market out of range: the weekday test alone.
    EXPECT_TRUE(workday.IsTradingDay(9, D(2014, 10, 7)));
    EXPECT_FALSE(workday.IsTradingDay(9, D(2014, 10, 18)));
    // October 1-7, January 1-2, and May 1, 0 ("abc"), 7 and 9.
    EXPECT_EQ(workday.Holidays().at("SHFE-2014").Size(), 13u);
}

TEST_F(Calendar, FridayNightLimits)
{
    EXPECT_EQ(workday.GetFridayNightLimit(0), 1590);  // 02:30
    EXPECT_EQ(workday.GetFridayNightLimit(1), -1);    // Flag 0
    EXPECT_EQ(workday.GetFridayNightLimit(2), 1440);  // Value 0
    EXPECT_EQ(workday.GetFridayNightLimit(3), -1);    // no Value
    EXPECT_EQ(workday.GetFridayNightLimit(4), 1500);  // section in other letter case
    EXPECT_EQ(workday.GetFridayNightLimit(5), 0);     // out of range

    // A load replaces the tables; missing files leave them empty.
    workday.Load("..\\cfg\\none1.ini", "..\\cfg\\none2.ini", "..\\cfg\\none3.ini");
    EXPECT_EQ(workday.GetFridayNightLimit(0), -1);
    EXPECT_TRUE(workday.IsTradingDay(0, D(2014, 10, 7)));
}

TEST_F(Calendar, SessionDaySteps)
{
    // SHFE: night market with a Friday rule; CZCE: night market without;
    // CFFEX closes at 15:00.
    struct Case {
        uint8_t market;
        DATETIME from;
        bool forward;
        const char* to;
    } cases[] = {
        {0, D(2014, 3, 11, 21, 0, 5), true, "2014-03-12 00:00:00"},  // Tuesday night -> Wednesday
        {0, D(2014, 3, 14, 21, 0), true, "2014-03-17 00:00:00"},     // Friday -> Monday
        {1, D(2014, 3, 14, 21, 0), true, "2014-03-15 00:00:00"},     // no rule: Saturday
        {0, D(2014, 3, 15, 1, 0), true, "2014-03-17 00:00:00"},      // Saturday -> Monday
        {1, D(2014, 3, 15, 1, 0), true, "2014-03-16 00:00:00"},
        {4, D(2014, 3, 14, 21, 0), true, "2014-03-14 00:00:00"},     // day market: its own date
        {0, D(2014, 2, 28, 22, 0), true, "2014-03-03 00:00:00"},
        {0, D(2014, 3, 17), false, "2014-03-14 00:00:00"},           // Monday -> Friday
        {1, D(2014, 3, 17), false, "2014-03-16 00:00:00"},
        {0, D(2014, 3, 16), false, "2014-03-14 00:00:00"},           // Sunday -> Friday
        {0, D(2014, 3, 18, 9, 0), false, "2014-03-17 00:00:00"},
        {4, D(2014, 3, 17, 9, 0), false, "2014-03-17 00:00:00"},
        {9, D(2014, 3, 14, 21, 0), true, "2014-03-14 21:00:00"},     // out of range: unchanged
        {9, D(2014, 3, 14, 21, 0), false, "2014-03-14 21:00:00"},
    };
    for (const Case& c : cases) {
        DATETIME r = c.forward ? workday.NextSessionDay(c.market, c.from) : workday.PrevSessionDay(c.market, c.from);
        EXPECT_EQ(Show(r), c.to) << int(c.market) << " " << Show(c.from) << (c.forward ? " next" : " prev");
    }
}

TEST_F(Calendar, SplitTokensHonoursQuotesAndEscapes)
{
    std::vector<std::string> out;
    EXPECT_TRUE(SplitTokens("1,,\"2,3\",\\'4\\',", ",", out));
    EXPECT_EQ(out, (std::vector<std::string>{"1", "2,3", "'4'"}));
    out.clear();
    EXPECT_FALSE(SplitTokens("5,'6,7", ",", out));  // ends inside quotes: kept all the same
    EXPECT_EQ(out, (std::vector<std::string>{"5", "6,7"}));
}

TEST_F(Calendar, LongFilesAreReadWhole)
{
    std::string text;
    for (int y = 1900; y < 2040; ++y) text += "[XX-" + std::to_string(y) + "]\r\n01=1\r\n";
    text += "[SHFE-2030]\r\n03=5\r\n";
    Cfg("holiday.ini", text);
    LoadCalendar();
    EXPECT_FALSE(workday.IsTradingDay(0, D(2030, 3, 5)));
    EXPECT_TRUE(workday.IsTradingDay(0, D(2030, 3, 6)));
}
