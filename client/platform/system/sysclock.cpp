#include "platform/system/sysclock.h"

#include "platform/system/clock.h"

#include <atomic>
#include <ctime>

namespace {

// The offset of local time from UTC in seconds (east positive) at an instant.
bool OffsetAt(time_t when, long* seconds)
{
    tm t;
    if (!::localtime_r(&when, &t)) return false;
    *seconds = t.tm_gmtoff;
    return true;
}

class RealClock : public SystemClock {
public:
    bool ZoneBias(LONG* minutes) override
    {
        // Standard time is the smaller of the offsets in January and July:
        // daylight saving time adds to it on either hemisphere.
        time_t now = ::time(nullptr);
        tm t;
        if (!::gmtime_r(&now, &t)) return false;
        tm jan{};
        jan.tm_year = t.tm_year;
        jan.tm_mon = 0;
        jan.tm_mday = 15;
        tm jul = jan;
        jul.tm_mon = 6;
        long a, b;
        if (!OffsetAt(::timegm(&jan), &a) || !OffsetAt(::timegm(&jul), &b)) return false;
        long standard = a < b ? a : b;
        *minutes = LONG(-standard / 60);
        return true;
    }
    void UtcNow(SYSTEMTIME* out) override { GetSystemTime(out); }
    // The system's time service keeps the clock; a program never sets it.
    bool SetUtc(const SYSTEMTIME&) override { return false; }
    // The zone is the session's setting, not the program's.
    bool SwitchZone(const char*) override { return false; }
};

RealClock g_real;
std::atomic<SystemClock*> g_clock{nullptr};

}  // namespace

SystemClock& GetSystemClock()
{
    SystemClock* c = g_clock.load();
    return c ? *c : g_real;
}

SystemClock* SetSystemClock(SystemClock* clock)
{
    SystemClock* old = g_clock.exchange(clock);
    return old ? old : &g_real;
}
