/*
 * Calendar arithmetic on packed date-times: month lengths, weekdays, steps by day or month, and
 * tests for a shared period. DaysInMonth carries the leap-year rule for both steps, and its 0 for
 * a bad month lets PackTimeAddDay recognise a value that is no date. The week test rests on the
 * weekday and the day step.
 */
#include "packtime.h"

bool IsLeapYear(int32_t y) { return y % 400 == 0 || (y % 4 == 0 && y % 100 != 0); }

int32_t DaysInMonth(int32_t year, int32_t month)
{
    static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int32_t PackTimeDayOfWeek(PACKTIME t)
{
    return DayOfWeekOf(int32_t(PackTimeYear(t)), int32_t(PackTimeMonth(t)), int32_t(PackTimeDay(t)));
}

int32_t DayOfWeekOf(int32_t y, int32_t m, int32_t d)
{
    // Zeller's congruence with March as the first month.
    if (m < 3) {
        m += 12;
        y -= 1;
    }
    // 2024-01-01 counts as month 13 of 2023: k = 23, j = 20, mp = 11, the sum is 22 and r = 1,
    // Monday.
    int32_t k = y % 100, j = y / 100, mp = m - 2;
    int32_t r = (d + (13 * mp - 1) / 5 + k + k / 4 + j / 4 - 2 * j) % 7;
    // The term -2 * j can make the sum negative, and C++ then gives a negative remainder.
    return r < 0 ? r + 7 : r;
}

PACKTIME PackTimeAddDay(PACKTIME t)
{
    uint32_t y = PackTimeYear(t), m = PackTimeMonth(t), d = PackTimeDay(t) + 1;
    int32_t len = DaysInMonth(int32_t(y), int32_t(m));
    if (len == 0) return t;  // not a date: left as it is
    if (int32_t(d) > len) {
        d = 1;
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
    return MakePackTime(y, m, d, PackTimeHour(t), PackTimeMinute(t));
}

PACKTIME PackTimeEndOfWeek(PACKTIME t)
{
    // The step count is fixed before the loop, so it ends even when PackTimeAddDay returns t
    // unchanged.
    for (int32_t n = 6 - PackTimeDayOfWeek(t); n > 0; --n) t = PackTimeAddDay(t);
    return t;
}

bool PackTimeSameWeek(PACKTIME a, PACKTIME b)
{
    // Weeks run Sunday to Saturday; comparing their Saturdays also works across a month or year
    // end.
    return PackTimeDate(PackTimeEndOfWeek(a)) == PackTimeDate(PackTimeEndOfWeek(b));
}

bool PackTimeSameMonth(PACKTIME a, PACKTIME b)
{
    return PackTimeYear(a) == PackTimeYear(b) && PackTimeMonth(a) == PackTimeMonth(b);
}

bool PackTimeSameQuarter(PACKTIME a, PACKTIME b)
{
    // Months 1-3 give 1 and months 10-12 give 4.
    return PackTimeYear(a) == PackTimeYear(b) && (PackTimeMonth(a) + 2) / 3 == (PackTimeMonth(b) + 2) / 3;
}

int32_t ComparePackDate(PACKTIME a, PACKTIME b)
{
    // Giving a the hour and minute of b leaves only the dates to decide.
    a = (a & ~PACKTIME(0x7FF)) | (b & 0x7FF);
    return a < b ? -1 : (a > b ? 1 : 0);
}

void PackedDateAddMonth(PACKTIME* t)
{
    if (!t) return;
    uint32_t y = PackTimeYear(*t), m = PackTimeMonth(*t), d = PackTimeDay(*t);
    if (m < 1 || m > 12 || d < 1 || PackTimeHour(*t) > 23 || PackTimeMinute(*t) > 59) return;
    if (++m > 12) {
        m = 1;
        if (++y > 4095) return;  // the packed year has no room for it
    }
    // 31 January 2024 becomes 29 February.
    uint32_t len = uint32_t(DaysInMonth(int32_t(y), int32_t(m)));
    *t = MakePackTime(y, m, d < len ? d : len, PackTimeHour(*t), PackTimeMinute(*t));
}
