// The counters and periods of the main window's one-second timer (the
// timers themselves are TMFrame's; SecondCounter is reconnect.h's).
#pragma once
#include <cstdint>

// Per market index: seconds until its code table is asked for again (0 idle).
extern int32_t CodeTableCountdown[128];
// The SecondCounter values at which the periodic view ticks last fired.
extern uint32_t LastSortTick, LastCycleTick, LastRefreshTick;
// Seconds between the view ticks: Setting.ini [Parameter] SortTime,
// PageTime and RefreshTime.
extern uint32_t SortPeriod, CyclePeriod, RefreshPeriod;
// Set by the test tools: the next pending market's code table after 3 s.
extern bool ReloadSoon;
// The quote client's keep-alive goes after this much silence.
constexpr uint32_t kRealHeartbeatIdleMs = 10000;
// A wheel scroll of a quote list has settled after this much quiet.
constexpr uint32_t kWheelSettleMs = 350;
