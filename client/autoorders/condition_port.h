// The condition orders as the stop engine and the pre-trading check list
// reach them: the array's rows seen through a view, and the operations on
// the array and its file. It stands over the process-wide condition-order
// array unless a test puts its own rows in its place.
#pragma once
#include <cstdint>
#include <functional>

struct CContractInfo;

// One condition order as the engine tests it and the check list shows it.
struct ConditionView {
    int32_t kind = -1;     // 0 price at or above, 1 at or below, 2 opening, 3 time; negative: parked
    bool paused = false;
    uint8_t market = 255;  // the instrument handle's market and index
    uint16_t index = 65535;
    char code[32] = {};
    int32_t source = 0;    // 0 last price, 1 bid 1, 2 ask 1
    double trigger = 0;
    int32_t ticks = 1;     // consecutive ticks
    uint8_t hour = 0, minute = 0, second = 0;  // the time of a time order
    int32_t priceType = 0; // 2 the order price, 3 queue, 5 limit-up, 6 limit-down, else opponent
    double orderPrice = 0;
    int32_t tickAdjust = 0;
    char direction = '0';
    char offset = '0';
    int32_t volume = 0;
};

struct ConditionOrderPort {
    std::function<int32_t()> count;
    // Moves whenever rows may have changed (an index over them is rebuilt).
    std::function<uint32_t()> version;
    std::function<bool(int32_t row, ConditionView& out)> row;
    // Sends the order of a row that is met; the row leaves the array.
    std::function<void(int32_t row, const CContractInfo& contract)> fire;
    // The refill of the condition-order list when it shows its first tab.
    std::function<void()> fired;
    // Deletes a row, or all; writes the file; lists them into the log (3007).
    std::function<void(int32_t row)> remove;
    std::function<void()> clear;
    std::function<void()> save;
    std::function<void()> log;
};

// The port in use; UseConditionOrderArray() puts back the one over the
// process-wide array.
ConditionOrderPort& ConditionPort();
void UseConditionOrderArray();
