// Display time zones over real configuration files: the reference list, the
// saved selection, daylight rules found by market code, and the conversions
// between market, UTC and reference times.
#include "time_fixture.h"

using namespace market_fixture;
using namespace testing_support;
using namespace time_fixture;

namespace {
// Zone 8 (the fixture's zone); a night session from 21:00 to 15:00.
MarketSpec NightMarket(const char* code = "SHFE")
{
    MarketSpec m{2000, 1, "上期所", code, 100, 2100, 3900};
    m.types = {{100, "CU", {{2100, 2400}, {2400, 2630}, {900, 1500}}}};
    return m;
}

const char kZones[] =
    "[Parameter]\r\nTotalNum=4\r\n"
    "[Refer1]\r\nTimeZone=0\r\nName=UTC\r\n"
    "[Refer2]\r\nTimeZone=9\r\n"  // no name: skipped
    "[Refer3]\r\nTimeZone=-5\r\nName=纽约\r\nbegin=20140309\r\nend=20141102\r\nbias=60\r\n"
    "[Refer4]\r\nTimeZone=8\r\nName=北京\r\n"
    "[SHFE]\r\nName=北京时间\r\n";

class ReferTree : public TimeTree {
protected:
    void SetUp() override
    {
        TimeTree::SetUp();
        Cfg("TimeZone.ini", kZones);
        Cfg("Setting.ini", "[Parameter]\r\nTimeZone=0\r\n");
    }
    // Selects a reference by name.
    void Select(const char* name)
    {
        for (int32_t i = 0; i < refer.GetReferCount(); ++i)
            if (std::string(refer.GetReferName(i)) == name) return refer.SetCurrentRefer(i);
        FAIL() << "no reference " << Readable(name);
    }
};
}  // namespace

TEST_F(ReferTree, LoadListsNamedReferencesInFileOrder)
{
    refer.Load();
    ASSERT_EQ(refer.GetReferCount(), 4);
    EXPECT_STREQ(refer.GetReferName(0), "交易所");
    EXPECT_EQ(refer.GetRefer(0).zone, -24);
    EXPECT_STREQ(refer.GetReferName(1), "UTC");
    EXPECT_STREQ(refer.GetReferName(2), "纽约");  // section 3: the unnamed section 2 left no entry
    EXPECT_EQ(refer.GetRefer(2).zone, -5);
    EXPECT_EQ(refer.GetRefer(2).rule.begin, 20140309);
    EXPECT_EQ(refer.GetRefer(2).rule.end, 20141102);
    EXPECT_EQ(refer.GetRefer(2).rule.bias, 60);
    EXPECT_STREQ(refer.GetReferName(3), "北京");
    EXPECT_STREQ(refer.GetReferName(4), "交易所");
    EXPECT_STREQ(refer.GetReferName(-1), "交易所");
    EXPECT_EQ(refer.GetCurrentRefer(), 0);

    // A load replaces everything of the previous one.
    Cfg("TimeZone.ini", "[Parameter]\r\nTotalNum=1\r\n[Refer1]\r\nTimeZone=1\r\nName=CET\r\n");
    refer.Load();
    ASSERT_EQ(refer.GetReferCount(), 2);
    EXPECT_STREQ(refer.GetReferName(1), "CET");
}

TEST_F(ReferTree, TheTotalCountsOnlyUpToTheSectionsThere)
{
    // A total in the billions reads the sections there are, at once; a
    // smaller one still stops where it says.
    std::string zones = kZones;
    for (auto [total, count] : {std::pair{"2000000000", 4}, {"-7", 1}, {"2", 2}, {"3", 3}}) {
        SCOPED_TRACE(total);
        std::string text = zones;
        text.replace(text.find("TotalNum=4"), 10, std::string("TotalNum=") + total);
        Cfg("TimeZone.ini", text);
        refer.Load();
        EXPECT_EQ(refer.GetReferCount(), count);
    }
}

TEST_F(ReferTree, SelectionIsSavedAndKeptWithinTheList)
{
    refer.Load();
    refer.SetCurrentRefer(2);
    EXPECT_EQ(refer.GetCurrentRefer(), 2);
    EXPECT_EQ(ReadBytes(tree.Path("user/Setting.ini")), "[Parameter]\r\nTimeZone=2\r\n");

    CReferMgr again;
    again.Load();
    EXPECT_EQ(again.GetCurrentRefer(), 2);

    // A selection equal to the count (or beyond) selects entry 0, which is
    // the default file's value: the user's key goes.
    refer.SetCurrentRefer(refer.GetReferCount());
    EXPECT_EQ(refer.GetCurrentRefer(), 0);
    EXPECT_EQ(ReadBytes(tree.Path("user/Setting.ini")), "[Parameter]\r\n");
    refer.SetCurrentRefer(-3);
    EXPECT_EQ(refer.GetCurrentRefer(), 0);

    // A saved selection beyond a list that has shrunk selects 0.
    WriteBytes(tree.Path("user/Setting.ini"), "[Parameter]\r\nTimeZone=3\r\n");
    Cfg("TimeZone.ini", "[Parameter]\r\nTotalNum=1\r\n[Refer1]\r\nTimeZone=1\r\nName=CET\r\n");
    refer.Load();
    EXPECT_EQ(refer.GetCurrentRefer(), 0);
}

TEST_F(ReferTree, MarketToReferenceWithDaylightRuleFoundInAnotherLetterCase)
{
    BuildMarkets({NightMarket()});
    Cfg("daylight.ini", "[shfe]\r\nbegin=20140309\r\nend=20141102\r\nbias=60\r\n");
    refer.Load();
    Select("UTC");

    CDaylightInfo rule;
    ASSERT_TRUE(refer.GetDaylightInfo(0, &rule));  // only "shfe" exists: it applies to SHFE
    EXPECT_EQ(rule.begin, 20140309);

    struct Case {
        PACKTIME market;
        const char* utc;
    } cases[] = {
        {MakePackTime(2014, 3, 10, 6, 30), "2014-03-09 21:30"},  // in the rule: back one hour, then 8 -> 0
        {MakePackTime(2014, 3, 9, 0, 30), "2014-03-08 15:30"},   // begin day: 00:30 -> 03-08 23:30 first
        {MakePackTime(2014, 3, 8, 6, 30), "2014-03-07 22:30"},   // before the rule
        {MakePackTime(2014, 11, 2, 0, 30), "2014-11-01 16:30"},  // the end date is excluded
        {MakePackTime(2014, 11, 1, 23, 30), "2014-11-01 14:30"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShowPack(refer.MarketTimeToRefer(0, c.market)), c.utc) << ShowPack(c.market);
        EXPECT_EQ(ShowPack(refer.MarketTimeToUtc(0, c.market)), c.utc) << ShowPack(c.market);
    }
    // Entering market time goes forward by the rule.
    EXPECT_EQ(ShowPack(refer.UtcTimeToMarket(0, MakePackTime(2014, 3, 9, 21, 30))), "2014-03-10 06:30");
    EXPECT_EQ(ShowPack(refer.UtcTimeToMarket(0, MakePackTime(2014, 3, 8, 23, 30))), "2014-03-09 07:30");
}

TEST_F(ReferTree, ZoneStepWithoutDaylightAndRulesThatNeverApply)
{
    BuildMarkets({NightMarket(), NightMarket("DCE")});
    Cfg("daylight.ini", "[DCE]\r\nbegin=20140101\r\nend=20150101\r\nbias=30\r\n");
    refer.Load();
    Select("UTC");
    // Zone 8 to zone 0, no rule.
    EXPECT_EQ(ShowPack(refer.MarketTimeToRefer(0, MakePackTime(2014, 3, 10, 6, 30))), "2014-03-09 22:30");
    EXPECT_EQ(ShowPack(refer.MarketTimeToRefer(0, MakePackTime(2014, 3, 1, 6, 30))), "2014-02-28 22:30");
    EXPECT_EQ(ShowPack(refer.MarketTimeToRefer(0, MakePackTime(2012, 3, 1, 6, 30))), "2012-02-29 22:30");
    // A bias other than 60 shifts nothing.
    EXPECT_EQ(ShowPack(refer.MarketTimeToRefer(1, MakePackTime(2014, 6, 10, 6, 30))), "2014-06-09 22:30");
    // Zone -5 with its own rule: UTC to the reference goes forward by it.
    Select("纽约");
    EXPECT_EQ(ShowPack(refer.UtcTimeToRefer(MakePackTime(2014, 6, 10, 3, 0))), "2014-06-09 23:00");
    EXPECT_EQ(ShowPack(refer.UtcTimeToRefer(MakePackTime(2014, 1, 10, 3, 0))), "2014-01-09 22:00");
    EXPECT_EQ(ShowPack(refer.MarketTimeToRefer(0, MakePackTime(2014, 1, 10, 23, 0))), "2014-01-10 10:00");
}

TEST_F(ReferTree, DateTimeAndHourConversions)
{
    BuildMarkets({NightMarket()});
    Cfg("FridayEx.ini", "[SHFE]\r\nFlag=1\r\nValue=230\r\n");
    LoadCalendar();
    refer.Load();
    Select("UTC");

    // Night hours are folded first (Friday limit 1590), then converted.
    EXPECT_EQ(Show(refer.MarketDateTimeToRefer(0, D(2014, 3, 13, 25, 30, 7))), "2014-03-13 17:30:07");
    EXPECT_EQ(Show(refer.MarketDateTimeToRefer(0, D(2014, 3, 14, 25, 30))), "2014-03-14 17:30:00");
    EXPECT_EQ(Show(refer.MarketDateTimeToRefer(0, D(2014, 3, 14, 26, 40))), "2014-03-16 18:40:00");  // past the limit: Monday
    EXPECT_EQ(Show(refer.ReferDateTimeToMarket(0, D(2014, 3, 9, 22, 30))), "2014-03-10 06:30:00");
    EXPECT_EQ(Show(refer.UtcDateTimeToMarket(0, D(2014, 3, 9, 18, 0, 5))), "2014-03-10 02:00:05");
    EXPECT_EQ(Show(refer.UtcDateTimeToMarket(0, D(2014, 12, 31, 16, 0))), "2015-01-01 00:00:00");

    // The quote time keeps its day and seconds; only the hour moves.
    DATETIME q = D(0, 3, 10, 25, 15, 42);
    PACKSECTIME moved = refer.MarketHourToRefer(0, q.ToPackSecTime());
    EXPECT_EQ(PackSecHour(moved), 17u);  // 25 -> 1, then 8 -> 0 wraps to 17
    EXPECT_EQ(PackSecMinute(moved), 15u);
    EXPECT_EQ(PackSecSecond(moved), 42u);
    EXPECT_EQ(PackSecDay(moved), 10u);
    EXPECT_EQ(PackSecMonth(moved), 3u);
    EXPECT_EQ(refer.MarketHourValueToRefer(0, 9), 1);
    EXPECT_EQ(refer.MarketHourValueToRefer(0, 3), 19);

    // The market's daylight rule on hours is tested on its trading day.
    Cfg("daylight.ini", "[SHFE]\r\nbegin=20140309\r\nend=20141102\r\nbias=60\r\n");
    refer.Load();
    MarketTable[0]->tradingDay = D(2014, 3, 8);
    EXPECT_EQ(refer.MarketHourValueToRefer(0, 9), 1);
    MarketTable[0]->tradingDay = D(2014, 3, 10);
    EXPECT_EQ(refer.MarketHourValueToRefer(0, 9), 0);
    EXPECT_EQ(PackSecHour(refer.MarketHourToRefer(0, q.ToPackSecTime())), 16u);
}

TEST_F(ReferTree, ExchangeTimeAndUnknownMarketsConvertNothing)
{
    BuildMarkets({NightMarket()});
    Cfg("daylight.ini", "[SHFE]\r\nbegin=20140309\r\nend=20141102\r\nbias=60\r\n");
    Cfg("FridayEx.ini", "[SHFE]\r\nFlag=1\r\nValue=0\r\n");
    LoadCalendar();
    refer.Load();
    ASSERT_EQ(refer.GetCurrentRefer(), 0);

    PACKTIME t = MakePackTime(2014, 6, 10, 6, 30);
    EXPECT_EQ(refer.MarketTimeToRefer(0, t), t);  // daylight rule included
    EXPECT_EQ(refer.UtcTimeToRefer(t), t);
    EXPECT_EQ(refer.MarketHourValueToRefer(0, 9), 9);
    EXPECT_EQ(Show(refer.MarketDateTimeToRefer(0, D(2014, 6, 10, 9, 0))), "2014-06-10 09:00:00");
    // Folding still happens before the (absent) conversion.
    EXPECT_EQ(Show(refer.MarketDateTimeToRefer(0, D(2014, 6, 10, 26, 0))), "2014-06-11 02:00:00");
    PACKSECTIME q = D(0, 6, 10, 26, 1, 2).ToPackSecTime();
    EXPECT_EQ(PackSecHour(refer.MarketHourToRefer(0, q)), 2u);
    // Conversions to and from zone 0 still apply the market's zone.
    EXPECT_EQ(ShowPack(refer.MarketTimeToUtc(0, t)), "2014-06-09 21:30");

    // A market out of range: the input, or (where the hour is folded first,
    // or the market-0 Friday limit applies) the folded input.
    Select("UTC");
    EXPECT_EQ(refer.MarketTimeToRefer(5, t), t);
    EXPECT_EQ(refer.MarketTimeToUtc(5, t), t);
    EXPECT_EQ(refer.UtcTimeToMarket(5, t), t);
    EXPECT_EQ(refer.MarketHourValueToRefer(5, 9), 9);
    EXPECT_EQ(PackSecHour(refer.MarketHourToRefer(5, q)), 2u);
    EXPECT_EQ(Show(refer.ReferDateTimeToMarket(5, D(2014, 3, 14, 25, 30))), "2014-03-14 25:30:00");
    // Friday 2014-03-14 01:30 past market 0's limit 1440: Monday.
    EXPECT_EQ(Show(refer.MarketDateTimeToRefer(5, D(2014, 3, 14, 25, 30))), "2014-03-17 01:30:00");
    CDaylightInfo none;
    EXPECT_FALSE(refer.GetDaylightInfo(5, &none));
    EXPECT_EQ(none.bias, 0);
}

TEST_F(ReferTree, MarketClockNameFromTheZoneFile)
{
    BuildMarkets({NightMarket(), NightMarket("DCE")});
    char name[64];
    EXPECT_EQ(refer.GetMarketName(0, name, sizeof name), 8);
    EXPECT_STREQ(name, "北京时间");
    EXPECT_EQ(refer.GetMarketName(1, name, sizeof name), 6);
    EXPECT_STREQ(name, "交易所");
    EXPECT_EQ(refer.GetMarketName(0, name, 5), 4);  // cut to the buffer
    EXPECT_STREQ(name, "北京");
    EXPECT_EQ(refer.GetMarketName(0, nullptr, 0), 1);
    EXPECT_EQ(refer.GetMarketName(2, name, sizeof name), 0);
    Cfg("TimeZone.ini", "[DCE]\r\nName=\r\n");
    EXPECT_EQ(refer.GetMarketName(1, nullptr, 0), 0);
}

TEST_F(ReferTree, MissingFilesLeaveOnlyTheExchangeTime)
{
    std::remove(tree.Path("cfg/TimeZone.ini").c_str());
    BuildMarkets({NightMarket()});
    refer.Load();
    EXPECT_EQ(refer.GetReferCount(), 1);
    EXPECT_EQ(refer.GetCurrentRefer(), 0);
    EXPECT_FALSE(refer.GetDaylightInfo(0, nullptr));
    EXPECT_EQ(ShowPack(refer.MarketTimeToUtc(0, MakePackTime(2014, 3, 10, 6, 30))), "2014-03-09 22:30");
}

TEST_F(ReferTree, LongDaylightFileIsReadWhole)
{
    // The section list is longer than the first 1024-byte read.
    std::string text;
    for (int i = 0; i < 160; ++i) text += "[MKT" + std::to_string(i) + "]\r\nbias=60\r\n";
    text += "[SHFE]\r\nbegin=20140309\r\nend=20141102\r\nbias=60\r\n";
    Cfg("daylight.ini", text);
    BuildMarkets({NightMarket()});
    refer.Load();
    CDaylightInfo rule;
    ASSERT_TRUE(refer.GetDaylightInfo(0, &rule));
    EXPECT_EQ(rule.end, 20141102);
}
