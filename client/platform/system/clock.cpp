/*
 * Answers Windows-style time calls from POSIX clocks. The tick count and the local and UTC
 * calendar times first ask a replaceable source held in an atomic pointer, and read the system
 * clock while that pointer is null. The performance counter and the microsecond time read the
 * system clock directly.
 */
#include "platform/system/clock.h"

#include <atomic>
#include <ctime>
#include <thread>
#include <chrono>

namespace {
std::atomic<TickSource> g_tick{nullptr};
std::atomic<TimeSource> g_local{nullptr};
std::atomic<TimeSource> g_utc{nullptr};

void Fill(SYSTEMTIME* out, bool local)
{
    timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    tm t;
    if (local) ::localtime_r(&ts.tv_sec, &t);
    else ::gmtime_r(&ts.tv_sec, &t);
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    out->wYear = WORD(t.tm_year + 1900);
    out->wMonth = WORD(t.tm_mon + 1);
    out->wDayOfWeek = WORD(t.tm_wday);
    out->wDay = WORD(t.tm_mday);
    out->wHour = WORD(t.tm_hour);
    out->wMinute = WORD(t.tm_min);
    out->wSecond = WORD(t.tm_sec);
    out->wMilliseconds = WORD(ts.tv_nsec / 1000000);
}
}  // namespace

DWORD GetTickCount()
{
    // Loaded once, so a source reset by another thread cannot turn null between test and call.
    if (TickSource s = g_tick.load()) return s();
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Milliseconds cut to 32 bits: the count wraps to 0 after about 49.7 days.
    return DWORD(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

void GetLocalTime(SYSTEMTIME* out)
{
    if (TimeSource s = g_local.load()) return s(out);
    Fill(out, true);
}

void GetSystemTime(SYSTEMTIME* out)
{
    if (TimeSource s = g_utc.load()) return s(out);
    Fill(out, false);
}

void Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

BOOL QueryPerformanceCounter(int64_t* count)
{
    timespec ts;
    // CLOCK_BOOTTIME also counts time spent suspended, unlike the tick count's CLOCK_MONOTONIC.
    if (::clock_gettime(CLOCK_BOOTTIME, &ts) != 0) return FALSE;
    *count = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    return TRUE;
}

BOOL QueryPerformanceFrequency(int64_t* frequency)
{
    timespec ts;
    if (::clock_gettime(CLOCK_BOOTTIME, &ts) != 0) return FALSE;
    *frequency = 1000000000;
    return TRUE;
}

int64_t GetSystemTimeMicroseconds()
{
    timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    // Cut to whole milliseconds: 1,234,567 ns adds 1000, not 1234.
    return int64_t(ts.tv_sec) * 1000000 + int64_t(ts.tv_nsec / 1000000) * 1000;
}

// A null source brings the system clock back.
void SetTickSource(TickSource source) { g_tick = source; }
void SetLocalTimeSource(TimeSource source) { g_local = source; }
void SetUtcTimeSource(TimeSource source) { g_utc = source; }
