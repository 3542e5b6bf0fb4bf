/*
 * Takes microsecond time stamps from the high-resolution counter or the system clock and prints
 * them as durations. The counter's frequency is read once during static initialisation, and its
 * sign then tells Now whether that counter can be used.
 */
#include "micro_time.h"

#include "platform/system/clock.h"

#include <cstdio>

double PerformanceFrequency = -1.0;

namespace {
const bool frequencyRead = InitPerformanceFrequency();
}  // namespace

bool InitPerformanceFrequency()
{
    int64_t frequency = 0;
    if (!QueryPerformanceFrequency(&frequency) || frequency <= 0) return false;
    PerformanceFrequency = double(frequency);
    return true;
}

MicroTime MicroTime::Now(bool highResolution)
{
    if (highResolution && PerformanceFrequency > 0) {
        int64_t counts = 0;
        // Dividing in double first avoids the 64-bit overflow that counts times 1000000 could
        // reach.
        if (QueryPerformanceCounter(&counts)) return MicroTime(int64_t(double(counts) / PerformanceFrequency * 1000000.0));
    }
    return MicroTime(GetSystemTimeMicroseconds());
}

std::string FormatDuration(MicroTime t)
{
    // 90061001500 gives s = 90061 and micro = 1500, printed as "1d 01:01:01.001"; the last 500
    // microseconds are cut off, not rounded.
    const int64_t v = t.Value();
    const int64_t s = v / 1000000;
    const int64_t micro = v % 1000000;
    char text[64];
    int n = 0;
    if (s / 86400 != 0) n += std::snprintf(text + n, sizeof text - size_t(n), "%lldd ", (long long)(s / 86400));
    n += std::snprintf(text + n, sizeof text - size_t(n), "%02lld:%02lld:%02lld", (long long)(s / 3600 % 24),
                       (long long)(s / 60 % 60), (long long)(s % 60));
    if (micro != 0) std::snprintf(text + n, sizeof text - size_t(n), ".%03lld", (long long)(micro / 1000));
    return text;
}
