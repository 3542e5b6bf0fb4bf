// The order-script runner: every order the terminal places by itself (stops,
// fired condition orders, the panel's quick position actions) is queued as
// one task. The runner prices it from the live quote by its price rule,
// sends it, cancels it after its time-out and, by the settings, sends the
// rest again at a fresh price; an order refused because the exchange is not
// open becomes an opening-trigger order. Each step is a time-stamped line on
// the panel's task page and a record of the day's trade event log. All of
// it runs on the user-interface thread.
#pragma once
#include "foundation/earray.h"
#include "trading/trade_records.h"

#include <cstdint>
#include <functional>

class TTradePanel;
struct STKREAL;

// One queued task; creators zero-fill it.
struct OrderScript {
    char Code[32];       // trading code of the tradeable contract
    char Caption[256];   // what the task does, in the lines and records
    char Direction;      // '0' buy, '1' sell
    char Offset;         // '0' open, '1' close, '3' close today
    char Hedge;          // hedge flag of the order
    uint8_t CancelSent;  // 1 once the runner asked to cancel the task's order
    char OrderRef[16];   // the sent order's reference; "" while not sent
    uint8_t AfterPrevious;  // 1: sent only as the queue's first task; dropped when the one before fails
    uint8_t PriceType;      // price rule 0-6
    uint8_t Kind;           // 0 quick action, 1 stop order, 2 condition order
    uint8_t ReInput;        // kind 2: send the rest again after an automatic cancel
    int32_t Volume;         // lots; the untraded rest after an automatic cancel
    uint32_t SentTick;      // tick count when sent; 0 none
    int32_t Timeout;        // > 0 seconds; 0 the kind's setting; < 0 no follow-up
    double Price;           // rule 2: the price; rules 1, 3, 4: an amount added or taken off
    double AutoStopPrice;   // an opening order: stops wanted on its fill (0 none)
    double AutoProfitPrice;
    double AutoFloatStop;
    // Where the trading library answers after the call, a task that ends
    // once its order is accepted and has a chained successor waits for the
    // exchange's answer: 1 while it waits. SentPrice is the price its order
    // went at (a late refusal may still keep it for the opening).
    uint8_t AwaitingAnswer;
    double SentPrice;
};

// The settings a task acts on, by its kind: 1 the stop orders' own, 2 the
// condition orders' (with the task's own re-input), others the panel's.
int32_t GetScriptPriceOffset(const OrderScript& task);
int32_t GetScriptTimeOut(const OrderScript& task);
bool GetScriptReInputOrder(const OrderScript& task);
bool GetScriptActionOnLimit(const OrderScript& task);

// The live quote of an instrument and its price divisor; false when the
// instrument has no quote record.
using ScriptQuoteSource = std::function<bool(const StockHandle& stock, STKREAL& quote, uint32_t& divisor)>;
// The market tables' quote.
bool MarketQuoteOf(const StockHandle& stock, STKREAL& quote, uint32_t& divisor);

class OrderScriptRunner {
public:
    explicit OrderScriptRunner(TTradePanel& panel);

    // The queue, in running order. Creators add tasks, then call
    // StartOrderScripts when it was empty before, else RunOrderScripts.
    EArray<OrderScript> OrderScripts{32};

    // Clears the task page, shows it (unless the panel is locked) and runs.
    void StartOrderScripts();
    // One pass over the queue: sends every task that may go.
    void RunOrderScripts();
    // Once a second: cancels what its time-out passed, gives up on orders
    // that cannot be cancelled.
    void CheckOrderScriptTimeouts();
    // Every order return, with the book's record of the order.
    void OnScriptOrderReturn(const CVemoOrderField& order);
    // Every refused cancel: the reference in the first 13 bytes, the error
    // text from byte 13. True when it was a task's.
    bool OnScriptCancelError(const char* data);
    // The same with the reference and the error text apart.
    bool OnScriptCancelError(const char* ref, const char* error);
    // An order the exchange refused after the call returned: true when it
    // was a task's (which then fails, or is kept for the opening, and a
    // chained successor is dropped with it).
    bool OnScriptOrderRefused(const char* ref, const char* error);
    // The user's abort: the queue emptied.
    void ClearScriptQueue() { OrderScripts.Clear(); }

    // Where prices come from (the market tables unless a test sets one).
    ScriptQuoteSource quoteOf = MarketQuoteOf;
    // The opening-trigger orders' next number and their saving (empty: the
    // account's own).
    std::function<uint32_t()> nextPendingNumber;
    std::function<void()> savePendingOrders;

private:
    TTradePanel& panel;
    // The local time the lines carry (taken per pass or per handler).
    uint32_t stamp[7] = {};
    void TakeTime();
    void Line(const char* text);
    void Record(int code, const char* text);
    void Records(int code, const char* first, const char* second);
    // "%i|%i|<level>|" of the task.
    void Step(const OrderScript& task, int level, const char* message);

    // Removes the task at i as failed (counted) and drops a chained successor.
    void Fail(int32_t i);
    // Removes the finished task at i; true when a chained successor was
    // released (it may go now).
    bool Finish(int32_t i);
    // The task and its index whose reference is ref; -1 when none.
    int32_t FindTask(const char* ref, bool needOrder) const;
    // Sends the task at i; false when it left the queue.
    bool Send(int32_t i);
    // The refusal of the task at i's order (text cut at the server's
    // words): kept as an opening-trigger order or failed; it leaves the queue.
    void Refused(int32_t i, const CContractInfo& contract, double orderPrice, char* text);
    // Opening-trigger orders added since the pass began.
    bool pendingAdded = false;
    void EndOfRun();
};
