#include "platform/system/sysclock.h"

#include "platform/system/clock.h"

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

// The offset of local time from UTC in seconds (east positive) at an instant.
bool OffsetAt(time_t when, long* seconds)
{
    tm t;
    if (!::localtime_r(&when, &t)) return false;
    *seconds = t.tm_gmtoff;
    return true;
}

// The zones a program may switch to, by the names of the system's zone
// table, as rules of the C library's TZ variable (no zone files needed).
struct ZoneRule {
    const char* name;
    const char* rule;
};
const ZoneRule kZoneRules[] = {
    {"China Standard Time", "CST-8"},  // UTC+8, no daylight saving time
};

std::mutex g_zoneLock;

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
    // The system's zone needs the administrator; the program switches its
    // own. The C library reads TZ again at tzset, so every local time read
    // afterwards (ours and Qt's) is in the new zone.
    bool SwitchZone(const char* zoneName) override
    {
        if (!zoneName) return false;
        for (const ZoneRule& z : kZoneRules) {
            if (std::strcmp(z.name, zoneName) != 0) continue;
            std::lock_guard<std::mutex> lock(g_zoneLock);
            if (!qputenv("TZ", QByteArray(z.rule))) return false;
            ::tzset();
            return true;
        }
        return false;
    }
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
