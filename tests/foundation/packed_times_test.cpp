// Calendar steps of PACKTIME, CTime32 and CTime64 across the leap rules.
#include "foundation/packed_time.h"
#include "foundation/packtime.h"

#include <gtest/gtest.h>

namespace {
// Checks three packed calendar formats by building values from literal fields, applying one
// operation and comparing the result with a hand-worked one. PACKTIME cases compare the integers
// that P builds. CTime32 and CTime64 cases mostly start from a SYSTEMTIME made by St, and their
// stepped dates are compared as text through the Show overloads, so a failure prints a readable
// date. The tests share no state and can run in any order.
PACKTIME P(uint32_t y, uint32_t m, uint32_t d, uint32_t h = 0, uint32_t mi = 0) { return MakePackTime(y, m, d, h, mi); }

SYSTEMTIME St(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0)
{
    // wDayOfWeek stays 0 whatever the date, so the expected values rest on the other fields alone.
    SYSTEMTIME st{};
    st.wYear = y;
    st.wMonth = mo;
    st.wDay = d;
    st.wHour = h;
    st.wMinute = mi;
    st.wSecond = s;
    st.wMilliseconds = ms;
    return st;
}

std::string Show(const CTime32& t)
{
    char b[32];
    std::snprintf(b, sizeof b, "%04u-%02u-%02u %02u:%02u:%02u", t.Year(), t.Month(), t.Day(), t.Hour(), t.Minute(),
                  t.Second());
    return b;
}
std::string Show(const CTime64& t)
{
    char b[32];
    std::snprintf(b, sizeof b, "%04u-%02u-%02u %02u:%02u:%02u", t.Year(), t.Month(), t.Day(), t.Hour(), t.Minute(),
                  t.Second());
    return b;
}
}  // namespace

TEST(PackTime, LayoutAndDayOfWeek)
{
    PACKTIME t = P(2026, 12, 13, 9, 30);
    // The shifts leave 6 bits for the minute, 5 each for hour and day and 4 for the month, with
    // the year on top, so comparing two values as integers compares their times.
    EXPECT_EQ(t, (2026u << 20) | (12u << 16) | (13u << 11) | (9u << 6) | 30u);
    EXPECT_EQ(PackTimeDayOfWeek(t), 0);  // Sunday
    EXPECT_EQ(PackTimeDayOfWeek(P(2014, 1, 1)), 3);
    EXPECT_EQ(PackTimeDayOfWeek(P(2000, 2, 29)), 2);
    // 2100 is no leap year: 28 February is a Sunday and 1 March the Monday after it. Counting a 29
    // February would give 2 here.
    EXPECT_EQ(PackTimeDayOfWeek(P(2100, 3, 1)), 1);
    EXPECT_EQ(PackTimeDayOfWeek(P(2024, 2, 29)), 4);
}

TEST(PackTime, AddDayAcrossLeapRules)
{
    // The hour and minute must come through each step unchanged, even when day, month and year all
    // roll over, as from 31 December 23:59.
    struct Case {
        PACKTIME from, to;
    } cases[] = {
        {P(2024, 2, 28, 10, 5), P(2024, 2, 29, 10, 5)},
        {P(2024, 2, 29), P(2024, 3, 1)},
        {P(2100, 2, 28), P(2100, 3, 1)},
        {P(2000, 2, 28), P(2000, 2, 29)},
        {P(2026, 12, 31, 23, 59), P(2027, 1, 1, 23, 59)},
        {P(2026, 4, 30), P(2026, 5, 1)},
    };
    for (const Case& c : cases) EXPECT_EQ(PackTimeAddDay(c.from), c.to) << std::hex << c.from;
    // Month 13 still fits the 4-bit field, so P can build it; the step must hand such a value back
    // as it came.
    EXPECT_EQ(PackTimeAddDay(P(2026, 13, 1)), P(2026, 13, 1));  // not a date
}

TEST(PackTime, WeeksMonthsQuartersAndDateCompare)
{
    EXPECT_EQ(PackTimeEndOfWeek(P(2026, 12, 12, 8, 1)), P(2026, 12, 12, 8, 1));  // Saturday
    EXPECT_EQ(PackTimeEndOfWeek(P(2026, 12, 13)), P(2026, 12, 19));             // Sunday
    // Weeks run from Sunday to Saturday. 29 December 2026 is a Tuesday (2), so its week ends 6 - 2
    // = 4 days later, in the next year.
    EXPECT_EQ(PackTimeEndOfWeek(P(2026, 12, 29)), P(2027, 1, 2));
    EXPECT_TRUE(PackTimeSameWeek(P(2026, 12, 13, 1), P(2026, 12, 19, 23)));
    EXPECT_FALSE(PackTimeSameWeek(P(2026, 12, 12), P(2026, 12, 13)));
    EXPECT_TRUE(PackTimeSameMonth(P(2026, 3, 1), P(2026, 3, 31)));
    // The year counts too: equal month numbers a year apart are different months.
    EXPECT_FALSE(PackTimeSameMonth(P(2026, 3, 1), P(2025, 3, 1)));
    EXPECT_FALSE(PackTimeSameQuarter(P(2026, 3, 1), P(2026, 4, 1)));
    EXPECT_TRUE(PackTimeSameQuarter(P(2026, 4, 1), P(2026, 6, 30)));
    EXPECT_EQ(ComparePackDate(P(2026, 3, 1, 23, 59), P(2026, 3, 1, 0, 0)), 0);
    EXPECT_EQ(ComparePackDate(P(2026, 3, 1, 23), P(2026, 3, 2)), -1);
    EXPECT_EQ(ComparePackDate(P(2027, 1, 1), P(2026, 12, 31, 23)), 1);
}

TEST(CTime32, PacksAndStepsBack)
{
    CTime32 t(St(2026, 12, 13, 9, 5, 7, 500));
    // The year is held as its offset from 2000 in the top 6 bits, which reach 2063. The 500
    // milliseconds have no field and are dropped.
    EXPECT_EQ(t.value, (26u << 26) | (12u << 22) | (13u << 17) | (9u << 12) | (5u << 6) | 7u);
    uint32_t raw = 0;
    SystemTimeToCTime32(&raw, St(2026, 12, 13, 9, 5, 7, 500));
    EXPECT_EQ(raw, t.value);

    struct Case {
        SYSTEMTIME from;
        // A member pointer lets one table drive all three backward steps. In the first row, a
        // minute before 00:00:30 borrows from hour, day and month, while the 30 seconds stay.
        void (CTime32::*step)();
        const char* to;
    } cases[] = {
        {St(2024, 3, 1, 0, 0, 30), &CTime32::PrevMinute, "2024-02-29 23:59:30"},
        {St(2023, 3, 1, 0, 0, 0), &CTime32::PrevMinute, "2023-02-28 23:59:00"},
        {St(2026, 1, 1, 12, 34, 56), &CTime32::PrevDay, "2025-12-31 12:34:56"},
        {St(2026, 5, 1, 0, 10, 0), &CTime32::PrevHour, "2026-04-30 23:10:00"},
        {St(2000, 3, 1), &CTime32::PrevDay, "2000-02-29 00:00:00"},
        {St(2026, 3, 15, 8, 0, 0), &CTime32::PrevMinute, "2026-03-15 07:59:00"},
    };
    for (const Case& c : cases) {
        CTime32 x(c.from);
        (x.*c.step)();
        EXPECT_EQ(Show(x), c.to);
    }

    CTime32 a(St(2026, 12, 13, 23, 59, 59)), b(St(2026, 12, 14, 0, 0, 0));
    EXPECT_LT(a.value, b.value);
}

TEST(CTime64, NextDayAndOrder)
{
    struct Case {
        CTime64 from;
        const char* to;
    } cases[] = {
        {CTime64(2026, 12, 31), "2027-01-01 00:00:00"},
        {CTime64(2100, 2, 28), "2100-03-01 00:00:00"},
        {CTime64(2000, 2, 28), "2000-02-29 00:00:00"},
        {CTime64(2024, 2, 29), "2024-03-01 00:00:00"},
        {CTime64(St(2026, 6, 30, 17, 45, 3, 999)), "2026-07-01 17:45:03"},
    };
    // Taken by value because NextDay changes the object in place.
    for (Case c : cases) {
        c.from.NextDay();
        EXPECT_EQ(Show(c.from), c.to);
    }
    CTime64 day(2026, 12, 14), later(St(2026, 12, 14, 0, 0, 1));
    EXPECT_LT(day.value, later.value);
    // A value made from a date alone has its low 26 bits clear, so it sorts before any later
    // second of that day.
    EXPECT_EQ(day.value & 0x3FFFFFFu, 0u);
}
