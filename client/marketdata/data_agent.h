// The shared series of the charts: today's ticks, the latest ticks, today's
// intraday trend and bars of every period, each loaded once and shared by
// every window that shows it. The process-wide pool hands the series out by
// subscription, keeps them current with every real-time quote and every
// history download, and tells the subscribed windows by message.
//
// A bar series is built on a trend series of the same instrument, which it
// subscribes to itself, so that today's bars follow the live trend.
//
// Agents are addressed by pool index: a subscription may grow the pool and
// move every agent, so a pointer (GetDataAgent) is good only until the next
// subscription or the next message sent to a window.
#pragma once
#include "market_files.h"
#include "stkptr.h"

#include "platform/base/winhandles.h"
#include "platform/windows/winmsg.h"

#include <cstdint>

// Sent (not posted) to each subscribed window; lParam = pool index; wParam:
// AGENT_RELOADED (redraw from scratch), AGENT_CHANGED (records appended or
// the last one changed), AGENT_REBUILT (a bar reply arrived and the series
// was rebuilt without a new request).
constexpr UINT WM_DATA_AGENT = WM_USER + 1535;
static_assert(WM_DATA_AGENT == 0x9FF);
constexpr WPARAM AGENT_CHANGED = 0;
constexpr WPARAM AGENT_RELOADED = 100;
constexpr WPARAM AGENT_REBUILT = 255;

// Series kinds.
enum : uint8_t {
    AGENT_TICKS = 1,      // today's ticks
    AGENT_TICK_LIST = 2,  // the latest ticks
    AGENT_TREND = 3,      // today's intraday trend
    AGENT_NOTHING = 4,    // accepted, nothing is loaded
    AGENT_BARS_BARE = 5,  // subscribes its trend, builds no bars
    AGENT_MINUTES = 6,    // parameter: minutes per bar
    AGENT_DAYS = 7,       // parameter: days per bar
    AGENT_WEEKS = 8,
    AGENT_MONTHS = 9,
    AGENT_QUARTERS = 10,
    AGENT_BARS_BARE2 = 11,
};

// Subscriber modes.
constexpr uint8_t AGENT_BY_WINDOW = 0;
constexpr uint8_t AGENT_BY_DEPENDENT = 1;

constexpr int AGENT_WINDOW_ROOM = 64;
constexpr int AGENT_DEPENDENT_ROOM = 32;
constexpr int32_t AGENT_POOL_GROWTH = 64;

// Change flags of a quote update.
constexpr uint16_t QUOTE_NEW_TRADE = 0x100;
constexpr uint16_t QUOTE_AT_ASK = 0x200;  // buy-initiated
constexpr uint16_t QUOTE_AT_BID = 0x400;  // sell-initiated

// Room of the series buffers.
constexpr int32_t TICK_ROOM_MIN = 12800;
constexpr int32_t TICK_ROOM_EXTRA = 516;
constexpr int32_t TICK_LIST_ROOM = 566;
constexpr int32_t TICK_LIST_SHOWN = 50;
constexpr int32_t AGENT_RELOAD_MARGIN = 64;  // a series this close to full reloads

// The two switches of the main window's test menu that the bar series read:
// history bars only (no bars of today) and half of every bar count.
extern bool BarsHistoryOnly;
extern bool BarsCountHalved;

struct CDataAgent {
    STKPTR stock;
    uint8_t kind = 0;
    // Bars: minutes or days per bar. Ticks: the ticks appended in real time
    // since the last load (0 when subscribing).
    uint32_t param = 0;
    void* records = nullptr;  // MemAlloc
    void* second = nullptr;   // bars: one day of one-minute bars
    uint32_t recordSize = 0;
    int32_t count = 0;
    // Ticks and trend: the day's initiated volumes and the sums of the
    // average price.
    float buyVolume = 0;
    float sellVolume = 0;
    double amountSum = 0;
    double volumeSum = 0;
    // Bars: the bars that came from the data files; set when the history
    // ends with an incomplete bar or only today's minutes are shown; the
    // last history bar's volume and amount.
    int32_t historyCount = 0;
    uint8_t incomplete = 0;
    double lastHistoryVolume = 0;
    double lastHistoryAmount = 0;
    // Given at subscription, counting from 1; every server request of the
    // series carries it as the requester.
    uint32_t serial = 0;
    int32_t parent = -1;  // pool index of the trend series, -1 for none
    HWND windows[AGENT_WINDOW_ROOM] = {};
    int32_t windowCount = 0;
    int32_t dependents[AGENT_DEPENDENT_ROOM] = {};
    int32_t dependentCount = 0;

    bool IsLive() const { return windowCount > 0 || dependentCount > 0; }
    bool IsBarKind() const { return kind >= AGENT_BARS_BARE && kind <= AGENT_BARS_BARE2; }
    // Records the buffer holds.
    int32_t Capacity() const;

    // Pool index, or -1 when the pool cannot grow. Mode 0: the subscriber is
    // a window handle; mode 1: the pool index of a dependent series.
    static int Subscribe(STKPTR stock, uint8_t kind, uint32_t param, intptr_t subscriber, uint8_t mode);
    static void Unsubscribe(int index, intptr_t subscriber, uint8_t mode);

    // The records and their count; a tick list shows only its last 50.
    void GetRecords(const void** buffer, int32_t* count) const;
    // price divisor x amount / volume / trading unit / divisor; 0 without volume.
    long double GetAveragePrice(uint32_t divisor) const;
    // Reloads the series (a bar series its trend first) and tells its
    // windows and dependents with AGENT_RELOADED.
    void Reload();
    // Asks for older bars while the series holds fewer than MaxDataRecords.
    void RequestHistory();

    // Ticks, tick list and trend (with request: ask the server for newer
    // data with the serial). False when the buffer cannot be had.
    bool LoadTicks(bool withRequest);
    bool LoadTickList(bool withRequest);
    bool LoadTrend(bool withRequest);
    // A quote merged into the series; false when the market is not open now
    // or the series has no buffer. MergeTrend may set wParam to
    // AGENT_RELOADED.
    bool MergeTick(const STKREAL& quote, uint16_t flags);
    bool MergeTickListTick(const STKREAL& quote, uint16_t flags);
    bool MergeTrend(const STKREAL& quote, uint16_t flags, WPARAM* wParam);

    // Rebuilds a bar series; with reload it reads the history file again
    // (and, with a serial, asks the server for newer bars).
    bool BuildBars(bool reload, uint8_t page, uint8_t rebuildOnly);

    void FreeBuffers();
    // The same, choosing whether a reload asks the server.
    bool BuildBarsFrom(bool reload, bool withRequest, uint8_t page, uint8_t rebuildOnly);

private:
    bool LoadTickSeries(bool withRequest, bool list);
    bool MergeTickInto(const STKREAL& quote, uint16_t flags, bool list);
    friend struct AgentPool;
};

// The agent at a pool index (null for a free slot or an index outside the
// pool); good only until the next subscription or message.
CDataAgent* GetDataAgent(int index);
int32_t GetDataAgentCount();
// Frees every agent and its buffers (shut-down).
void FreeAllDataAgents();

// The chart cycles of the K-line chart to series kinds and parameters.
void CycleToAgentKind(uint8_t cycle, int32_t n, uint8_t* kind, uint32_t* param);
// The cycle code and multiple of a bar series; false for kinds that build
// no bars.
bool AgentKindToCycle(uint8_t kind, uint32_t param, uint8_t* cycle, int32_t* multiple);

// Every real-time quote of an instrument, with its quote record after the
// update and the change flags.
void NotifyAgentsOfQuote(STKPTR stock, const STKREAL& quote, uint16_t flags);
// A history reply saved: data kind and parameter of the saved file
// (kind 6 with 1, 5 or 60 for the minute files, 7 with 1 for the day file,
// 1 for ticks), the reply's progress (100: complete) and, for ticks,
// whether more pages were asked for.
void NotifyAgentsOfHistory(STKPTR stock, uint8_t dataKind, uint32_t dataParam, WPARAM wParam, uint8_t flag);
// Reloads every live agent of a market and type; 255 stands for any.
void RefreshAgents(uint8_t marketIndex, uint8_t typeIndex);

// Today's one-minute bars from an instrument's trend points, one per
// elapsed trading minute of its type (the whole day when the market is
// closed), stamped with the end of the minute. out holds BAR_DAY_ROOM bars.
int32_t BuildMinuteBarsFromTrend(STKPTR stock, const TRENDDATA* points, int32_t n, BARDATA* out);

// Bar cycles (the chart's cycle numbers).
enum : uint8_t {
    CYCLE_MIN1 = 1,
    CYCLE_MIN3 = 2,
    CYCLE_MINUTES = 3,  // N minutes
    CYCLE_MIN5 = 4,
    CYCLE_MIN15 = 5,
    CYCLE_MIN30 = 6,
    CYCLE_MIN60 = 7,
    CYCLE_DAY = 8,
    CYCLE_WEEK = 9,
    CYCLE_MONTH = 10,
    CYCLE_QUARTER = 11,
    CYCLE_DAYS = 12,  // N days
    CYCLE_MIN120 = 13,
    CYCLE_MIN240 = 14,
};

// The bar file of a cycle (BAR_FILE_*), 0 for none.
int32_t BarFileOfCycle(uint8_t cycle, int32_t multiple);
// History aggregation of a file's bars to a cycle; complete is 0 when an
// N-day cycle's last group holds fewer than N bars.
void AggregateBars(uint8_t cycle, int32_t multiple, const BARDATA* source, int32_t count, BARDATA* out,
                   int32_t* outCount, uint8_t marketIndex, uint8_t* complete);
// Today's one-minute bars to a minute cycle.
void AggregateMinuteBars(uint8_t cycle, int32_t multiple, const BARDATA* bars, int32_t count, BARDATA* out,
                         int32_t* outCount, uint8_t marketIndex);
// Reads the file of the cycle and aggregates it into *buffer (allocated
// when missing: MaxDataRecords bars and 768 bytes); with a serial and a
// client, asks for newer bars.
bool LoadBars(BARDATA** buffer, uint8_t marketIndex, const char* code, int32_t* count, uint8_t cycle, int32_t multiple,
              int32_t limit, uint8_t page, uint32_t serial, uint8_t* complete, uint8_t rebuildOnly);
