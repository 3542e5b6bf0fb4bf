// Clocks: the 32-bit millisecond tick counter and the wall clock, in local
// time and UTC. Each can be replaced by a test so that time rules are
// checked at fixed instants.
#pragma once
#include "platform/base/wintypes.h"

// Milliseconds since an arbitrary start, wrapping every 2^32 ms.
DWORD GetTickCount();
void GetLocalTime(SYSTEMTIME* out);
void GetSystemTime(SYSTEMTIME* out);  // UTC
void Sleep(DWORD milliseconds);
// The high-resolution counter: counts since the system started (suspended
// time included) and its counts per second. False when there is none.
BOOL QueryPerformanceCounter(int64_t* count);
BOOL QueryPerformanceFrequency(int64_t* frequency);
// The wall clock in microseconds since 1970-01-01 UTC, with the
// millisecond resolution of the system time.
int64_t GetSystemTimeMicroseconds();

// Test seams: a null function restores the real clock.
using TickSource = DWORD (*)();
using TimeSource = void (*)(SYSTEMTIME* out);
void SetTickSource(TickSource source);
void SetLocalTimeSource(TimeSource source);
void SetUtcTimeSource(TimeSource source);
