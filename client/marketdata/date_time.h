// Time values of the market data: the unpacked DATETIME (night hours 24-47
// belong to the evening's date), PACKSECTIME (to the second, no year) and
// PACKTIME6 (inside information-server requests), with their calendar steps,
// the folding of night hours and the daylight-saving rule of a market.
#pragma once
#include "foundation/packtime.h"

#include <cstddef>
#include <cstdint>

// From the lowest bit: second 6, minute 6, hour 6 (0-47), day 5, month 4.
typedef uint32_t PACKSECTIME;

struct DATETIME {
    int32_t second = 0;
    int32_t minute = 0;
    int32_t hour = 0;  // 24-47: hours after midnight of a session begun on this date
    int32_t day = 0;
    int32_t month = 0;
    int32_t year = 0;

    void Clear() { *this = DATETIME(); }
    void SetDate(int32_t y, int32_t mo, int32_t d) { Set(y, mo, d, 0, 0, 0); }
    void Set(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s);
    void Assign(const DATETIME& o) { *this = o; }
    void FromPackTime(PACKTIME t);
    void FromPackSecTime(PACKSECTIME t);
    // date as yyyymmdd, time as hhmmss
    void FromYmdHms(uint32_t date, uint32_t time);
    PACKTIME ToPackTime() const;
    PACKSECTIME ToPackSecTime() const;

    bool operator==(const DATETIME& o) const;
    bool operator!=(const DATETIME& o) const { return !(*this == o); }
    bool operator<(const DATETIME& o) const { return Compare(o) < 0; }
    bool operator>(const DATETIME& o) const { return Compare(o) > 0; }
    bool operator<=(const DATETIME& o) const { return Compare(o) <= 0; }
    bool operator>=(const DATETIME& o) const { return Compare(o) >= 0; }
    bool SameDate(const DATETIME& o) const { return year == o.year && month == o.month && day == o.day; }
    void ClearTime() { hour = minute = second = 0; }

    // Calendar steps; they leave a record whose month or day is out of range
    // unchanged.
    void NextDay();
    void PrevDay();
    void PrevMonth();
    void NextHour();  // on the 48-hour clock: 47 becomes 24 of the next day
    void PrevHour();
    void PrevMinute();

    int32_t DayOfWeek() const;
    bool IsLeapYear() const;
    bool IsWeekend() const;
    bool IsValid() const;

    // A night hour moved to the calendar date; with a Friday limit (a minute on
    // the 48-hour clock, 0 or less for none) a Friday night past it is dated Monday.
    static DATETIME FoldNightHour(const DATETIME& d, int32_t fridayLimit);
    // The reverse, for markets with a night session closing at closeMinute.
    static DATETIME UnfoldNightHour(const DATETIME& d, int32_t fridayLimit, bool hasNight, int32_t closeMinute);

private:
    int32_t Compare(const DATETIME& o) const;
    bool StepGuard() const { return month >= 1 && month <= 12 && day >= 1 && day <= 31; }
};
static_assert(sizeof(DATETIME) == 24);
static_assert(offsetof(DATETIME, second) == 0 && offsetof(DATETIME, minute) == 4 && offsetof(DATETIME, hour) == 8 &&
              offsetof(DATETIME, day) == 12 && offsetof(DATETIME, month) == 16 && offsetof(DATETIME, year) == 20);

inline uint32_t PackSecSecond(PACKSECTIME t) { return t & 0x3F; }
inline uint32_t PackSecMinute(PACKSECTIME t) { return (t >> 6) & 0x3F; }
inline uint32_t PackSecHour(PACKSECTIME t) { return (t >> 12) & 0x3F; }
inline uint32_t PackSecDay(PACKSECTIME t) { return (t >> 18) & 0x1F; }
inline uint32_t PackSecMonth(PACKSECTIME t) { return (t >> 23) & 0x0F; }

#pragma pack(push, 1)
// Six bytes: 16 sub-minute bits (always zero here), then a PACKTIME.
struct PACKTIME6 {
    uint16_t subMinute;
    PACKTIME time;
};
#pragma pack(pop)
static_assert(sizeof(PACKTIME6) == 6);

void ClearPackedDateTime(PACKTIME6* p);
PACKTIME6 PackedDateTimeFromPackTime(const PACKTIME* t);
PACKTIME6 PackedDateTimeFromInt(PACKTIME t);
// Minute, hour, day and month of the input, year 0; an hour above 24 loses 24.
PACKTIME SecondTimeToPackedTime(PACKSECTIME t);

// A daylight-saving rule: in force for a date D (yyyymmdd) when
// begin <= D < end and the bias is 60 minutes.
struct CDaylightInfo {
    int32_t begin = 0;
    int32_t end = 0;
    int32_t bias = 0;

    bool InForce(int32_t yyyymmdd) const { return bias == 60 && begin <= yyyymmdd && yyyymmdd < end; }
    // One hour forward or back when the rule is in force on the value's date.
    PACKTIME ApplyToPackTime(PACKTIME t, bool forward) const;
    DATETIME ApplyToDateTime(const DATETIME& d, bool forward) const;
    int32_t ApplyToHour(int32_t hour, int32_t yyyymmdd, bool forward) const;
};
