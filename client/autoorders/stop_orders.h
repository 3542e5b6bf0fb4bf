// The automatic orders of the trading panel: stop-loss, take-profit and
// price-condition orders, each watching one contract's last price and fired
// once when it is due. Sending the fired order is the trading library's; the
// engine marks the order fired and hands it to the sender it is given.
#pragma once
#include "marketdata/stkptr.h"

#include <cstdint>
#include <functional>
#include <vector>

struct STKREAL;
struct STKINFO;

enum StopOrderKind : uint8_t { kStopLoss = 0, kTakeProfit = 1, kPriceCondition = 2 };

struct StopOrder {
    STKPTR stock;
    StopOrderKind kind = kStopLoss;
    char direction = '0';   // of the held position ('0' long) or, for a condition order, of the order
    int32_t trigger = 0;    // price in the instrument's units
    bool above = true;      // condition orders: fire when the last price reaches the trigger from below
    int32_t volume = 0;
    bool fired = false;
};

class StopOrderEngine {
public:
    static StopOrderEngine& Instance();

    // Checks the contract's unfired orders against the quote's last price
    // (a quote without a last price fires nothing) and fires those that are
    // due: a long position's stop-loss at or below its trigger, its
    // take-profit at or above; a short position the other way round; a
    // condition order as its `above` says.
    void CheckStopOrders(const STKPTR& stock, const STKREAL& quote, const STKINFO& info);

    std::vector<StopOrder> orders;
    // Receives each fired order (the trading library's sending).
    std::function<void(const StopOrder&)> send;
};
