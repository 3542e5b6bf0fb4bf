// The system clock and time zone as a program sees and changes them: the
// zone's bias, the UTC time, setting the clock and switching the zone.
//
// On this system a program does not change the clock or the system's zone:
// the time service of the system keeps the clock, and the zone is the
// administrator's. So the real clock refuses to set the clock, and a zone
// switch changes the zone of this program alone (its local times from then
// on), which is what the program needs of it. Tests put a clock of their own
// in its place.
#pragma once
#include "platform/base/wintypes.h"

class SystemClock {
public:
    virtual ~SystemClock() = default;
    // The bias of the zone's standard time in minutes: UTC = local time +
    // bias (UTC+8 gives -480, UTC-5 gives 300). Daylight saving time is not
    // part of it. False when the zone cannot be told.
    virtual bool ZoneBias(LONG* minutes) = 0;
    // The current time in UTC.
    virtual void UtcNow(SYSTEMTIME* out) = 0;
    // Sets the clock to the given UTC time; false when it was not set.
    virtual bool SetUtc(const SYSTEMTIME& utc) = 0;
    // Makes the zone of the given name (the names the system's zone table
    // uses, "China Standard Time") the zone the program's local times are
    // read in, at once and for every thread; false when it was not switched
    // (a name the clock does not know).
    virtual bool SwitchZone(const char* zoneName) = 0;
};

// The clock in use (the real one unless a test put one in place).
SystemClock& GetSystemClock();
// Puts `clock` in place (null: the real clock) and returns the one that was in
// place, so a test can put it back. Any thread.
SystemClock* SetSystemClock(SystemClock* clock);
