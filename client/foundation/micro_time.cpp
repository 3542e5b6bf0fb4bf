#include "micro_time.h"

#include <time.h>

#include <cstdio>

double PerformanceFrequency = -1.0;

namespace {
// The time since the system started, counted in nanoseconds (a frequency of
// 10^9 counts per second).
bool ReadCounter(int64_t* counts)
{
    timespec ts;
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) return false;
    *counts = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    return true;
}

const bool frequencyRead = InitPerformanceFrequency();
}  // namespace

bool InitPerformanceFrequency()
{
    int64_t counts;
    if (!ReadCounter(&counts)) return false;
    PerformanceFrequency = 1e9;
    return true;
}

MicroTime MicroTime::Now(bool highResolution)
{
    if (highResolution && PerformanceFrequency > 0) {
        int64_t counts = 0;
        if (ReadCounter(&counts)) return MicroTime(int64_t(double(counts) / PerformanceFrequency * 1000000.0));
    }
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return MicroTime(int64_t(ts.tv_sec) * 1000000 + int64_t(ts.tv_nsec / 1000000) * 1000);
}

std::string FormatDuration(MicroTime t)
{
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
