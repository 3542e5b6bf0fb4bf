// Condition orders: orders prepared in advance that go out as order-script
// tasks when a price of the contract reaches a level, when the contract's
// exchange opens, or at a time of day; parked orders go only by hand. They
// belong to the trading account: one process-wide array, kept in the
// account folder's DEALLIST.SET after every change and reloaded after each
// login; a fired order moves to the history file Dealed.dat.
//   DEALLIST.SET: "VMDL30" (no terminator), then one 128-byte record per
//                 live order in array order.
//   Dealed.dat:   "VMDD13", then one 128-byte record per fired order, oldest
//                 first, its Flags bit 1 set when fired by hand and its Time
//                 the local time of firing.
#pragma once
#include "foundation/earray.h"
#include "marketdata/stkptr.h"
#include "platform/base/wintypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>

struct CContractInfo;

// The stored form of one order, the same in memory and on disk
// (little-endian).
struct ConditionOrder_Save_14 {
    char Code[32];
    char Direction;    // '0' buy, '1' sell
    char OffsetFlag;   // '0' open, '1' close, '3' close today
    char Hedge;
    uint8_t PriceSource;  // price kinds: 0 last, 1 bid 1, 2 ask 1
    uint8_t TickCount;    // price kinds: ticks in a row the condition must hold
    int8_t Kind;          // 0 price >= trigger, 1 price <= trigger, 2 at the
                          // opening, 3 at a time of day, negative parked
    uint8_t PriceType;    // 1 opponent +- TickAdjust ticks, 2 OrderPrice,
                          // 3 queue price, 5 limit up, 6 limit down
    uint8_t Padding39;
    int32_t Volume;
    int32_t TickAdjust;
    int32_t CancelSeconds;  // below 1: never cancelled
    int32_t Padding52;
    union {
        double TriggerPrice;   // kinds 0 and 1
        uint32_t TriggerTime;  // kind 3: a CTime32 value (hour, minute, second count)
    };
    double OrderPrice;
    double StopPrice;    // of the position an opening order makes; 0 none
    double ProfitPrice;
    double FloatStop;
    int32_t ValidDate;   // 0 permanent, else the trading day it is valid for
    int32_t Padding100;
    uint8_t Reorder;     // after a time-out cancel, send the rest again
    uint8_t Flags;       // bit 0 paused; bit 1 fired by hand (history only)
    uint8_t Padding106[6];
    SYSTEMTIME Time;     // made or last changed; in the history: fired
};
static_assert(sizeof(ConditionOrder_Save_14) == 128);
static_assert(offsetof(ConditionOrder_Save_14, Direction) == 32 && offsetof(ConditionOrder_Save_14, Kind) == 37 &&
              offsetof(ConditionOrder_Save_14, Volume) == 40 && offsetof(ConditionOrder_Save_14, CancelSeconds) == 48 &&
              offsetof(ConditionOrder_Save_14, TriggerPrice) == 56 && offsetof(ConditionOrder_Save_14, FloatStop) == 88 &&
              offsetof(ConditionOrder_Save_14, ValidDate) == 96 && offsetof(ConditionOrder_Save_14, Reorder) == 104 &&
              offsetof(ConditionOrder_Save_14, Flags) == 105 && offsetof(ConditionOrder_Save_14, Time) == 112);

constexpr uint8_t kConditionPaused = 0x01;
constexpr uint8_t kConditionFiredByHand = 0x02;

// The in-memory order: the stored record and the contract's instrument.
struct ConditionOrder : ConditionOrder_Save_14 {
    STKPTR Stock;
};

// The process-wide array, in creation order (capacity 16 at start).
EArray<ConditionOrder>& ConditionOrders();

// What the orders need of the trade panel; the main window installs them.
struct ConditionOrderHooks {
    std::function<bool()> armed;       // automatic orders may act; empty: false
    std::function<void()> refillList;  // after firings (the list page decides)
};
ConditionOrderHooks& ConditionHooks();

// Rebuilds the array from DEALLIST.SET, dropping orders valid for a day
// before tradeDate (yyyymmdd) and orders of no tradeable contract.
void LoadConditionOrders(int32_t tradeDate);
// Replaces DEALLIST.SET by the array (nothing while the contract table is
// empty), then lists the orders into the trade event log.
void SaveConditionOrders();
// One record 3007 per order from the last row to the first, then an empty one.
void LogConditionOrders();
// Fires the order of the row as an order-script task: automatically for a
// contract, by hand for null. False when the order stays: a hand trigger
// refused because the price has passed its stop or profit, or a task that
// could not be queued. The caller starts the runner.
bool FireConditionOrder(int32_t row, const CContractInfo* contract);
// Fires the at-opening orders of the exchange, and the time-of-day orders
// whose time came within the last minute (armed and with the right only).
void TriggerOpenConditionOrders(const char* exchange);
void TriggerTimeConditionOrders();
// The condition-order dialog's OK: the order, stamped with the local time,
// is appended (row -1; code 3010 "0|") or overwrites the row (code 3010
// "1|"). False, after "内存不足，无法添加条件单。", when the array cannot
// grow, or for a row outside the array. The caller saves.
bool StoreConditionOrder(const ConditionOrder_Save_14& order, int32_t row = -1);
// Maps every order's instrument again from its code (after a market reload).
void RemapConditionOrders();
void ClearConditionOrders();
