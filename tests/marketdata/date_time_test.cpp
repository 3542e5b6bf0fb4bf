// DATETIME calendar steps on the 48-hour clock, night-hour folding with the
// Friday rule, the packed forms and the daylight rule.
#include "marketdata/date_time.h"
#include "foundation/packed_time_steps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {
// Fields go in unchecked: the tests below pass month 13, day 0 and hours up to 47 and read the
// same numbers back through Show. Left-out time parts are zero, so D(2012, 3, 1) is midnight.
DATETIME D(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    DATETIME r;
    r.Set(y, mo, d, h, mi, s);
    return r;
}

// Prints the stored fields without normalising them, so hour 25 or month 13 stays visible in a
// comparison. Expected values must therefore be padded the same way, with year 0 as "0000".
std::string Show(const DATETIME& d)
{
    char b[40];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
    return b;
}

using Step = void (DATETIME::*)();
}  // namespace

// Hours run from 0 to 47, so stepping on from 47 carries to hour 24 of the next day, not to 0: 28
// February 47:00 is 1 March 23:00, and one hour later is 1 March 24:00. Going back, 24:00 becomes
// 23:59 of the same date, while 00:00 borrows a day. PrevMonth cuts the day to the shorter month,
// 31 March to 28 February.
TEST(DateTime, CalendarStepTable)
{
    struct Case {
        DATETIME from;
        Step step;
        const char* to;
    } cases[] = {
        {D(2014, 2, 28, 47), &DATETIME::NextHour, "2014-03-01 24:00:00"},
        {D(2014, 2, 28, 23), &DATETIME::NextHour, "2014-02-28 24:00:00"},
        {D(2012, 3, 1), &DATETIME::PrevDay, "2012-02-29 00:00:00"},
        {D(2100, 3, 1), &DATETIME::PrevDay, "2100-02-28 00:00:00"},
        {D(2000, 3, 1), &DATETIME::PrevDay, "2000-02-29 00:00:00"},
        {D(2014, 1, 1, 5), &DATETIME::PrevDay, "2013-12-31 05:00:00"},
        {D(2014, 3, 31), &DATETIME::PrevMonth, "2014-02-28 00:00:00"},
        {D(2014, 1, 15), &DATETIME::PrevMonth, "2013-12-15 00:00:00"},
        {D(2024, 2, 28), &DATETIME::NextDay, "2024-02-29 00:00:00"},
        {D(2026, 12, 31), &DATETIME::NextDay, "2027-01-01 00:00:00"},
        {D(2014, 3, 1, 0, 0, 9), &DATETIME::PrevMinute, "2014-02-28 23:59:09"},
        {D(2014, 3, 1, 24, 0), &DATETIME::PrevMinute, "2014-03-01 23:59:00"},
        {D(2014, 3, 1, 0), &DATETIME::PrevHour, "2014-02-28 23:00:00"},
        {D(2014, 13, 1, 5), &DATETIME::NextDay, "2014-13-01 05:00:00"},  // out of range: unchanged
        {D(2014, 2, 0, 5), &DATETIME::PrevHour, "2014-02-00 05:00:00"},
    };
    for (const Case& c : cases) {
        // The step changes its object, so it runs on a copy and c.from stays intact for the
        // failure message.
        DATETIME d = c.from;
        (d.*c.step)();
        EXPECT_EQ(Show(d), c.to) << Show(c.from);
    }
}

TEST(DateTime, WeekdaysValidityAndOrder)
{
    EXPECT_EQ(D(2014, 1, 1).DayOfWeek(), 3);
    EXPECT_TRUE(D(2014, 3, 15).IsWeekend());
    EXPECT_FALSE(D(2014, 3, 14).IsWeekend());
    EXPECT_TRUE(D(2024, 2, 29, 23, 59).IsValid());
    EXPECT_FALSE(D(2023, 2, 29).IsValid());
    // Hour 24 is usable on the 48-hour clock but is no valid clock time, so a night hour fails
    // IsValid until it is folded.
    EXPECT_FALSE(D(2014, 3, 1, 24).IsValid());
    EXPECT_LT(D(2014, 3, 1, 23, 59, 59), D(2014, 3, 1, 24));
    EXPECT_EQ(D(2014, 3, 1, 5), D(2014, 3, 1, 5));
    EXPECT_TRUE(D(2014, 3, 1, 5).SameDate(D(2014, 3, 1, 9)));
}

TEST(DateTime, FoldAndUnfoldNightHours)
{
    // Friday 25:30 is minute 1530. Above the limit of 1440 it belongs to Monday; under 1590
    // (26:30) it falls on Saturday, and -1 switches the Friday rule off.
    DATETIME fri = D(2014, 3, 14, 25, 30);
    EXPECT_EQ(Show(DATETIME::FoldNightHour(fri, 1440)), "2014-03-17 01:30:00");
    EXPECT_EQ(Show(DATETIME::FoldNightHour(fri, 1590)), "2014-03-15 01:30:00");
    EXPECT_EQ(Show(DATETIME::FoldNightHour(fri, -1)), "2014-03-15 01:30:00");
    EXPECT_EQ(Show(DATETIME::FoldNightHour(D(2014, 3, 14, 21, 0), 1440)), "2014-03-14 21:00:00");

    // Monday 01:30 first becomes Sunday 25:30, then moves back to Friday because 1530 is above
    // 1440. With the flag false nothing changes, and with a Friday limit of 0 the result stays on
    // Sunday.
    DATETIME mon = D(2014, 3, 17, 1, 30);
    EXPECT_EQ(Show(DATETIME::UnfoldNightHour(mon, 1440, true, 1590)), "2014-03-14 25:30:00");
    EXPECT_EQ(Show(DATETIME::UnfoldNightHour(mon, 1440, false, 1590)), "2014-03-17 01:30:00");
    EXPECT_EQ(Show(DATETIME::UnfoldNightHour(mon, 0, true, 1590)), "2014-03-16 25:30:00");
    // 03:00 would unfold to 27:00, minute 1620, which is past the last argument of 1590, so the
    // time is left alone.
    EXPECT_EQ(Show(DATETIME::UnfoldNightHour(D(2014, 3, 18, 3, 0), 1440, true, 1590)), "2014-03-18 03:00:00");
    // Fold after unfold gives the input back.
    EXPECT_EQ(DATETIME::FoldNightHour(DATETIME::UnfoldNightHour(mon, 1440, true, 1590), 1440), mon);
}

TEST(DateTime, PackedForms)
{
    DATETIME d = D(2014, 3, 14, 25, 30, 45);
    PACKSECTIME s = d.ToPackSecTime();
    // The hour has six bits, enough for 47, and there is no room for the year, which is why it
    // reads back as 0000.
    EXPECT_EQ(s, (3u << 23) | (14u << 18) | (25u << 12) | (30u << 6) | 45u);
    DATETIME back;
    back.FromPackSecTime(s);
    EXPECT_EQ(Show(back), "0000-03-14 25:30:45");

    // This form keeps the year but drops the seconds: 59 goes in and 00 comes out.
    PACKTIME p = D(2014, 3, 14, 9, 30, 59).ToPackTime();
    EXPECT_EQ(p, MakePackTime(2014, 3, 14, 9, 30));
    back.FromPackTime(p);
    EXPECT_EQ(Show(back), "2014-03-14 09:30:00");
    back.FromYmdHms(20141231u, 235958u);
    EXPECT_EQ(Show(back), "2014-12-31 23:59:58");

    EXPECT_EQ(SecondTimeToPackedTime(s), MakePackTime(0, 3, 14, 1, 30));  // hour 25 -> 1, same day
    // Only hours above 24 are reduced here; 24 itself passes through unchanged.
    EXPECT_EQ(PackTimeHour(SecondTimeToPackedTime(D(0, 3, 14, 24, 0).ToPackSecTime())), 24u);

    // The six-byte form is two zero bytes followed by the 32-bit packed time. The bytes are copied
    // out because the value at offset 2 is not aligned.
    PACKTIME6 six = PackedDateTimeFromPackTime(&p);
    unsigned char raw[6];
    std::memcpy(raw, &six, 6);
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(raw[1], 0);
    uint32_t hi;
    std::memcpy(&hi, raw + 2, 4);
    EXPECT_EQ(hi, p);
    ClearPackedDateTime(&six);
    PACKTIME cleared = six.time;  // a copy: packed fields cannot bind references
    EXPECT_EQ(cleared, 0u);
}

TEST(DateTime, PackedTimeGuardedSteps)
{
    PACKTIME t = MakePackTime(2024, 3, 1, 7, 5);
    PackedTimePrevDay(&t);
    EXPECT_EQ(t, MakePackTime(2024, 2, 29, 7, 5));
    t = MakePackTime(2026, 1, 1);
    PackedTimePrevDay(&t);
    EXPECT_EQ(t, MakePackTime(2025, 12, 31));
    PackedTimeNextDay(&t);
    EXPECT_EQ(t, MakePackTime(2026, 1, 1));
    PACKTIME night = MakePackTime(2026, 1, 1, 25, 0);  // not a clock time: untouched
    PackedTimeNextDay(&night);
    EXPECT_EQ(night, MakePackTime(2026, 1, 1, 25, 0));
    PACKTIME bad = MakePackTime(2023, 2, 29);
    EXPECT_FALSE(PackedTimeIsValid(&bad));
}

TEST(DaylightRule, InForceOnlyWithBias60AndBeforeEnd)
{
    // The rule holds from the first date, inclusive, to the second, exclusive. False takes an hour
    // off and true adds one, with the date carried along in the packed form.
    CDaylightInfo rule{20140309, 20141102, 60};
    EXPECT_EQ(rule.ApplyToPackTime(MakePackTime(2014, 3, 9, 0, 30), false), MakePackTime(2014, 3, 8, 23, 30));
    EXPECT_EQ(rule.ApplyToPackTime(MakePackTime(2014, 11, 2, 0, 30), false), MakePackTime(2014, 11, 2, 0, 30));
    EXPECT_EQ(rule.ApplyToPackTime(MakePackTime(2014, 6, 30, 23, 10), true), MakePackTime(2014, 7, 1, 0, 10));
    // The 48-hour form keeps its date and shows 24:10, where the packed form above moved on to 1
    // July.
    EXPECT_EQ(Show(rule.ApplyToDateTime(D(2014, 6, 30, 23, 10), true)), "2014-06-30 24:10:00");
    // A bare hour has no date to carry, so it wraps round between 0 and 23.
    EXPECT_EQ(rule.ApplyToHour(0, 20140601, false), 23);
    EXPECT_EQ(rule.ApplyToHour(23, 20140601, true), 0);

    CDaylightInfo half{20140309, 20141102, 30};
    EXPECT_EQ(half.ApplyToPackTime(MakePackTime(2014, 6, 1, 5, 0), true), MakePackTime(2014, 6, 1, 5, 0));
    EXPECT_EQ(half.ApplyToHour(5, 20140601, true), 5);
}
