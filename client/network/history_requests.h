// What to ask the information server for before a chart reads an
// instrument's local history: the bar file is first cut back to what is
// surely complete, then the missing range is worked out. The request ring
// queues what these functions decide.
#pragma once
#include "foundation/packtime.h"

#include <cstdint>
#include <string>

class TMarketData;

// One request to queue for an instrument's history.
struct HistoryRequest {
    int32_t kind = 0;      // 8 bars, 9 trend, 12 weights, 13 ticks
    uint8_t market = 0;
    uint16_t stockIndex = 0;
    char code[21] = {};
    int32_t selector = 0;  // bars: the file code
    uint32_t valueA = 0;   // bars: start; ticks: first tick; trend: next point
    uint32_t valueB = 0;   // bars: end
    intptr_t requester = 0;
};

// The bar file of a period (cycle code; custom minutes for cycle 3).
int32_t BarFileCodeOfPeriod(uint8_t period, int32_t customMinutes);

// Cuts a bar file that was last written before the market clock's date
// back to what is surely complete (a day file loses its last 5 bars, a
// minute file its last date) and keeps its last-write time. True when the
// file was cut.
bool TrimStaleBarFile(uint8_t market, const std::string& path, int32_t fileCode);

// The bar range still missing from the file: true when a request is needed,
// with start and end (0: open). endValue asks for what is newer than the
// file; older for the bars before its first one.
bool PrepareBarRange(uint8_t market, const std::string& path, int32_t fileCode, bool endValue, bool older,
                     PACKTIME* start, PACKTIME* end);

// The bar request of an instrument, once the ring has none pending for the
// same file: false when the market right is missing or nothing is needed.
// Trims the file first.
bool PlanBarRequest(uint8_t market, uint16_t stockIndex, bool endValue, uint8_t period, int32_t customMinutes,
                    bool older, intptr_t requester, HistoryRequest* out);

// Bar requests the server answered without a single bar. Such an answer
// ends the request: the same asker (a bar series, by its serial) does not
// ask the same file again for the same direction (newer bars, or the bars
// before the file's first) on the same trading day, since every answer
// reloads the series and the reload would ask again at once. A new series
// (another period or instrument: a new serial) or the next trading day
// asks afresh. request: the ring's request the answer completes.
struct NetRequest;
void NoteEmptyBarAnswer(const NetRequest& request);
bool WasAnsweredEmpty(uint8_t market, const char* code, int32_t fileCode, bool older, intptr_t requester);
void ForgetEmptyBarAnswers();

// Checks of the request ring for a request of the same file still out.
using TickPendingCheck = bool (*)(const char* code, uint8_t market, int32_t ticksHeld);
using TrendPendingCheck = bool (*)(const char* code, uint8_t market);

// Today's ticks: from 0 when the file is missing, of another day, or was
// started before the open while the market is open; from the ticks held
// while open, or when closed with fewer than the server counted.
bool PlanTickRequest(uint8_t market, uint16_t stockIndex, intptr_t requester, HistoryRequest* out,
                     TickPendingCheck pending = nullptr);
// Today's trend: from point 0 when the file is missing or of another day;
// while the market is open or initial from the last point held. A kept
// file's last point raises the instrument's day volume and last price when
// the quote is behind it.
bool PlanTrendRequest(uint8_t market, uint16_t stockIndex, intptr_t requester, HistoryRequest* out,
                      TrendPendingCheck pending = nullptr);
// The ex-rights weights: when the file is missing or was written for
// another trading day than the market's (the file is then deleted).
bool PlanWeightRequest(uint8_t market, uint16_t stockIndex, intptr_t requester, HistoryRequest* out);
std::string WeightFilePath(const TMarketData& market, const char* code);

// Bar-step helpers: one minute (or day) after and before a bar time; the
// time as it is when it is no valid time.
PACKTIME NextBarTime(PACKTIME t, bool dayFile);
PACKTIME PrevBarTime(PACKTIME t, bool dayFile);
