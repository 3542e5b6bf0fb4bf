// The stop-loss and take-profit engine. On every quote of an instrument it
// moves the floating stops of the positions in it, tests each stop entry
// over the configured number of consecutive ticks, turns a triggered entry
// into an order-script task sized to what the position can still close,
// refreshes the positions' profit columns and fires the price condition
// orders of the instrument that are met (through ConditionPort()). It acts only while the automatic
// orders are armed and the account holds the right; it keeps no state of its
// own between quotes (floating bases and scratch volumes live in the
// records).
#pragma once
#include "autoorders/condition_port.h"
#include "autoorders/order_scripts.h"
#include "marketdata/stkptr.h"
#include "trading/position_index.h"

#include <cstdint>
#include <functional>

struct CContractInfo;
struct InvestorPosition_Lite;
struct STKINFO;
struct STKREAL;
struct TICKSNAPSHOT;

// What the engine needs of the rooms above it (the main window installs
// them); each one left empty does the least noted.
struct StopEngineHooks {
    std::function<bool()> armed;  // empty: not armed, nothing fires
    // The order-script queue: append (false: not queued), whether it is
    // empty (empty: true), and the runner's start of a run and its next step.
    std::function<bool(const OrderScript&)> addTask;
    std::function<bool()> queueEmpty;
    std::function<void()> startScripts;
    std::function<void()> runScripts;
    // Record 3003 of the contract's quote and recent ticks.
    std::function<void(const char* code, const STKREAL& quote, const TICKSNAPSHOT& ticks)> logQuoteSnapshot;
    // The stop columns of the position list's row (position array index).
    std::function<void(int32_t row)> updateStopColumns;
    // Whether the position list shows positions (empty: it does).
    std::function<bool()> positionsShown;
    // The local trade link's copy of the quote.
    std::function<void(const STKPTR& stock, const STKREAL& quote)> sendTradeLinkQuote;

};

class StopEngine {
public:
    static StopEngine& Instance();
    StopEngineHooks hooks;

    void CheckStopOrders(const STKPTR& stock, const STKREAL& quote, const STKINFO& info);

private:
    void StopPass(const STKPTR& stock, const STKREAL& quote, const STKINFO& info, bool yesterday, bool& scratchReset);
    bool Trigger(int32_t row, size_t entry, bool loss, const STKREAL& quote, const TICKSNAPSHOT& ticks,
                 const CContractInfo& contract, bool& scratchReset, bool& consumed);
    void ProfitColumns(const STKPTR& stock, const STKREAL& quote, const STKINFO& info);
    void ConditionPass(const STKPTR& stock, const STKREAL& quote, const STKINFO& info, const TICKSNAPSHOT& ticks);
    // The condition orders' rows by instrument.
    InstrumentRows conditionRows;
    int32_t conditionCountBuilt = -1;
};

// Whether a price held over n consecutive ticks: the current quote value and
// the min(n, 6) - 1 newest values of history (raw quote values, divisor of
// them to a price unit, each not 0) all at or below the limit (atOrBelow)
// or at or above it. Compared as whole quote units: a quote exactly at the
// limit meets it.
bool HeldOverTicks(int32_t current, const int32_t history[5], int32_t n, uint32_t divisor, double limit,
                   bool atOrBelow);

// The task of a triggered entry of position p (loss: its stop-loss, else its
// take-profit) for volume lots, with the contract's tick.
OrderScript MakeStopTask(const InvestorPosition_Lite& p, const struct StopOrder& entry, bool loss, int32_t volume,
                         double tick);
