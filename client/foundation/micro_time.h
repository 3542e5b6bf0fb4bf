// Microsecond time stamps for the latency recorder, and their text as a
// duration.
#pragma once
#include <cstdint>
#include <string>

// Counts per second of the high-resolution clock; -1.0 when there is none.
extern double PerformanceFrequency;
// Reads the frequency once at start-up; false when no high-resolution clock
// can be read.
bool InitPerformanceFrequency();

class MicroTime {
public:
    MicroTime() = default;
    explicit MicroTime(int64_t v) : value(v) {}
    // High resolution: microseconds since the system started; otherwise (or
    // without that clock) microseconds since 1970 at millisecond resolution.
    static MicroTime Now(bool highResolution);
    int64_t Value() const { return value; }

private:
    int64_t value = 0;
};

// "[<days>d ]hh:mm:ss[.mmm]": the milliseconds only when microseconds remain.
std::string FormatDuration(MicroTime t);
