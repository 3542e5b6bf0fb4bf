// One order the system places by itself (a stop, a fired condition order, a
// quick position action), queued for the order-script runner, which prices
// it from the live quote by its rule, sends it and follows it up. A plain
// record, zero-filled by its creator.
#pragma once
#include "trading/trade_records.h"

#include <cstdint>

struct OrderScript {
    char Code[32];       // instrument code of the tradeable contract
    char Caption[256];   // shown in the progress lines and the log
    char Direction;      // '0' buy, '1' sell
    char Offset;         // '0' open, '1' close, '3' close today
    char Hedge;
    uint8_t CancelSent;  // 1 once the runner asked to cancel its order
    char OrderRef[16];   // empty: not sent (or to be sent again)
    uint8_t AfterPrevious;
    uint8_t PriceType;   // price rule 0-6
    uint8_t Kind;        // 0 quick action, 1 stop order, 2 condition order
    uint8_t ReInput;
    int32_t Volume;
    uint32_t SentTick;
    int32_t Timeout;     // > 0 seconds; 0 the kind's setting; < 0 no follow-up
    double Price;
    double AutoStopPrice;
    double AutoProfitPrice;
    double AutoFloatStop;
    CVemoOrderField* Order;
};
