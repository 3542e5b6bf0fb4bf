/*
 * Converts between the unpacked DATETIME and the packed time forms, steps through the calendar,
 * and shifts times for night sessions and daylight saving. The steps build on each other: a minute
 * step may call the hour step, which may call the day step, so month and year ends are handled in
 * the day step alone. Folding and the daylight rule reuse these steps on a copy and leave their
 * input unchanged.
 */
#include "date_time.h"

#include "foundation/packed_time_steps.h"

void DATETIME::Set(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s)
{
    year = y;
    month = mo;
    day = d;
    hour = h;
    minute = mi;
    second = s;
}

void DATETIME::FromPackTime(PACKTIME t)
{
    Set(int32_t(PackTimeYear(t)), int32_t(PackTimeMonth(t)), int32_t(PackTimeDay(t)), int32_t(PackTimeHour(t)),
        int32_t(PackTimeMinute(t)), 0);
}

// The packed form has no year, so year becomes 0; set it before stepping days or asking for the
// weekday, since both depend on it.
void DATETIME::FromPackSecTime(PACKSECTIME t)
{
    Set(0, int32_t(PackSecMonth(t)), int32_t(PackSecDay(t)), int32_t(PackSecHour(t)), int32_t(PackSecMinute(t)),
        int32_t(PackSecSecond(t)));
}

void DATETIME::FromYmdHms(uint32_t date, uint32_t time)
{
    // Splits the decimal digits: 20240315 gives 2024, 3 and 15, and 93005 gives 9, 30 and 5.
    Set(int32_t(date / 10000), int32_t((date % 10000) / 100), int32_t(date % 100), int32_t(time / 10000),
        int32_t((time % 10000) / 100), int32_t(time % 100));
}

PACKTIME DATETIME::ToPackTime() const
{
    // Seconds are dropped. The hour has five bits here against six in ToPackSecTime: 26 fits, but
    // 33 would be stored as 1.
    return (uint32_t(year & 0xFFF) << 20) | (uint32_t(month & 0x0F) << 16) | (uint32_t(day & 0x1F) << 11) |
           (uint32_t(hour & 0x1F) << 6) | uint32_t(minute & 0x3F);
}

PACKSECTIME DATETIME::ToPackSecTime() const
{
    return (uint32_t(month & 0x0F) << 23) | (uint32_t(day & 0x1F) << 18) | (uint32_t(hour & 0x3F) << 12) |
           (uint32_t(minute & 0x3F) << 6) | uint32_t(second & 0x3F);
}

bool DATETIME::operator==(const DATETIME& o) const { return Compare(o) == 0; }

int32_t DATETIME::Compare(const DATETIME& o) const
{
    // Fields are compared from year down to second without folding, so hour 26 on the 5th sorts
    // before hour 2 on the 6th, although both name the same moment.
    const int32_t a[6] = {year, month, day, hour, minute, second};
    const int32_t b[6] = {o.year, o.month, o.day, o.hour, o.minute, o.second};
    for (int i = 0; i < 6; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

void DATETIME::NextDay()
{
    if (!StepGuard()) return;
    if (day < DaysInMonth(year, month)) {
        ++day;
        return;
    }
    day = 1;
    if (++month > 12) {
        month = 1;
        ++year;
    }
}

void DATETIME::PrevDay()
{
    if (!StepGuard()) return;
    if (day != 1) {
        --day;
        return;
    }
    if (--month < 1) {
        month = 12;
        --year;
    }
    // The length is looked up after month and year have changed: 1 March 2024 steps back to 29
    // February.
    day = DaysInMonth(year, month);
}

void DATETIME::PrevMonth()
{
    if (!StepGuard()) return;
    if (--month < 1) {
        month = 12;
        --year;
    }
    // A day the shorter month lacks is cut to its last day, so 31 May becomes 30 April.
    if (day > DaysInMonth(year, month)) day = DaysInMonth(year, month);
}

void DATETIME::NextHour()
{
    if (!StepGuard()) return;
    // Hour 23 goes on to 24 under the same date; only 47 moves the date, and it lands on 24
    // because the result is still a night hour.
    if (hour == 47) {
        NextDay();
        hour = 24;
    } else {
        ++hour;
    }
}

void DATETIME::PrevHour()
{
    if (!StepGuard()) return;
    if (hour == 0) {
        PrevDay();
        hour = 23;
    } else {
        --hour;
    }
}

void DATETIME::PrevMinute()
{
    // The hour is checked as well, since PrevHour only decrements it and StepGuard looks at month
    // and day alone.
    if (!StepGuard() || hour < 0 || hour > 47) return;
    if (minute == 0) {
        PrevHour();
        minute = 59;
    } else {
        --minute;
    }
}

int32_t DATETIME::DayOfWeek() const { return DayOfWeekOf(year, month, day); }
bool DATETIME::IsLeapYear() const { return ::IsLeapYear(year); }

bool DATETIME::IsWeekend() const
{
    int32_t w = DayOfWeek();
    return w == 0 || w == 6;
}

// Accepts only hours up to 23, so a night time passes only after FoldNightHour. The seconds are
// not checked.
bool DATETIME::IsValid() const
{
    return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month) && hour >= 0 && hour <= 23 &&
           minute >= 0 && minute <= 59;
}

DATETIME DATETIME::FoldNightHour(const DATETIME& d, int32_t fridayLimit)
{
    DATETIME r = d;
    if (d.hour > 23) {
        r.NextDay();
        r.hour -= 24;
        // The weekday and the minute come from d, because r has already moved on. With a limit of
        // 1500, Friday 26:30 is minute 1590, so Saturday 02:30 is pushed on to Monday 02:30.
        if (fridayLimit > 0 && d.DayOfWeek() == 5 && fridayLimit < d.hour * 60 + d.minute) {
            r.NextDay();
            r.NextDay();
        }
    }
    return r;
}

DATETIME DATETIME::UnfoldNightHour(const DATETIME& d, int32_t fridayLimit, bool hasNight, int32_t closeMinute)
{
    DATETIME r = d;
    if (d.hour < 24 && hasNight) {
        // The minute as it would read on the previous evening's 48-hour clock. Monday 02:30 gives
        // 1590; with a close of 1600 and a limit of 1500 it becomes Sunday 26:30, then Friday
        // 26:30.
        int32_t c = d.hour * 60 + d.minute + 1440;
        if (c < closeMinute) {
            r.PrevDay();
            r.hour += 24;
            if (fridayLimit > 0 && d.DayOfWeek() == 1 && fridayLimit < c) {
                r.PrevDay();
                r.PrevDay();
            }
        }
    }
    return r;
}

void ClearPackedDateTime(PACKTIME6* p)
{
    p->subMinute = 0;
    p->time = 0;
}

PACKTIME6 PackedDateTimeFromPackTime(const PACKTIME* t) { return PackedDateTimeFromInt(*t); }

PACKTIME6 PackedDateTimeFromInt(PACKTIME t)
{
    PACKTIME6 p;
    p.subMinute = 0;
    p.time = t;
    return p;
}

PACKTIME SecondTimeToPackedTime(PACKSECTIME t)
{
    uint32_t h = PackSecHour(t);
    if (h > 24) h -= 24;
    return MakePackTime(0, PackSecMonth(t), PackSecDay(t), h, PackSecMinute(t));
}

namespace {
int32_t YmdOf(PACKTIME t) { return int32_t(PackTimeYear(t) * 10000 + PackTimeMonth(t) * 100 + PackTimeDay(t)); }
}  // namespace

PACKTIME CDaylightInfo::ApplyToPackTime(PACKTIME t, bool forward) const
{
    // The rule is tested on the date before the shift, even when the shift crosses midnight.
    if (!InForce(YmdOf(t)) || !PackedTimeIsValid(&t)) return t;
    uint32_t h = PackTimeHour(t);
    if (forward) {
        if (h == 23) {
            PackedTimeNextDay(&t);
            // 0x7C0 masks the five hour bits; clearing them gives hour 0 of the day just stepped
            // to, with the minutes kept.
            return (t & ~PACKTIME(0x7C0));
        }
        return (t & ~PACKTIME(0x7C0)) | ((h + 1) << 6);
    }
    if (h == 0) {
        PackedTimePrevDay(&t);
        return (t & ~PACKTIME(0x7C0)) | (23u << 6);
    }
    return (t & ~PACKTIME(0x7C0)) | ((h - 1) << 6);
}

DATETIME CDaylightInfo::ApplyToDateTime(const DATETIME& d, bool forward) const
{
    DATETIME r = d;
    if (!InForce(d.year * 10000 + d.month * 100 + d.day)) return r;
    // NextHour keeps the 48-hour clock, so 23 becomes 24 on the same date, where ApplyToPackTime
    // gives hour 0 of the next day.
    if (forward) r.NextHour();
    else r.PrevHour();
    return r;
}

int32_t CDaylightInfo::ApplyToHour(int32_t hour, int32_t yyyymmdd, bool forward) const
{
    if (!InForce(yyyymmdd)) return hour;
    hour += forward ? 1 : -1;
    // Only the hour wraps, 23 forward to 0 and 0 back to 23; the caller has to account for the
    // change of date.
    if (hour > 23) hour -= 24;
    if (hour < 0) hour += 24;
    return hour;
}
