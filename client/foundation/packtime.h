// PACKTIME: the 32-bit packed date-time to the minute of bars, files and most
// records. From the lowest bit: minute (6 bits), hour (5), day (5), month (4),
// year (12). Compared as unsigned integers, values order chronologically.
#pragma once
#include <cstdint>

typedef uint32_t PACKTIME;

inline uint32_t PackTimeMinute(PACKTIME t) { return t & 0x3F; }
inline uint32_t PackTimeHour(PACKTIME t) { return (t >> 6) & 0x1F; }
inline uint32_t PackTimeDay(PACKTIME t) { return (t >> 11) & 0x1F; }
inline uint32_t PackTimeMonth(PACKTIME t) { return (t >> 16) & 0x0F; }
inline uint32_t PackTimeYear(PACKTIME t) { return t >> 20; }
inline PACKTIME MakePackTime(uint32_t year, uint32_t month, uint32_t day, uint32_t hour = 0, uint32_t minute = 0)
{
    return (year << 20) | ((month & 0x0F) << 16) | ((day & 0x1F) << 11) | ((hour & 0x1F) << 6) | (minute & 0x3F);
}
// The date alone (hour and minute cleared).
inline PACKTIME PackTimeDate(PACKTIME t) { return t & ~PACKTIME(0x7FF); }

bool IsLeapYear(int32_t year);
// Days of the month (February 29 in leap years); 0 for a month outside 1-12.
int32_t DaysInMonth(int32_t year, int32_t month);

// 0 (Sunday) to 6 (Saturday) of a calendar date.
int32_t DayOfWeekOf(int32_t year, int32_t month, int32_t day);

int32_t PackTimeDayOfWeek(PACKTIME t);
// One month forward, the day lowered to the new month's length; only for a
// valid clock time that stays within the packed year's range.
void PackedDateAddMonth(PACKTIME* t);
PACKTIME PackTimeAddDay(PACKTIME t);
PACKTIME PackTimeEndOfWeek(PACKTIME t);
bool PackTimeSameWeek(PACKTIME a, PACKTIME b);
bool PackTimeSameMonth(PACKTIME a, PACKTIME b);
bool PackTimeSameQuarter(PACKTIME a, PACKTIME b);
int32_t ComparePackDate(PACKTIME a, PACKTIME b);
