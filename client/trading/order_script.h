// Orders the system places by itself go out as queued tasks that the
// order-script runner sends one after another: the task record, the queue,
// and the runner's start and run, which the automatic orders install (until
// then queued tasks wait).
#pragma once
#include "foundation/earray.h"

#include <cstdint>
#include <functional>

struct OrderScript {
    char Code[32];       // tradeable contract's code
    char Caption[256];   // description shown in the progress lines and logs
    char Direction;      // '0' buy, '1' sell
    char Offset;         // '0' open, '1' close, '3' close today
    char Hedge;
    uint8_t CancelSent;
    char OrderRef[16];   // empty: not sent yet
    uint8_t AfterPrevious;  // dropped with the task before it when that fails
    uint8_t PriceType;
    uint8_t Kind;           // 0 quick action, 1 stop order, 2 condition order
    uint8_t ReInput;
    int32_t Volume;
    uint32_t SentTick;
    int32_t Timeout;  // > 0 seconds, 0 the kind's setting, < 0 no follow-up
    double Price;
    double AutoStopPrice;
    double AutoProfitPrice;
    double AutoFloatStop;
};

// The process-wide task queue (tasks run in queue order).
EArray<OrderScript>& OrderScripts();

// Starts a run over the queue, and drives a running one on.
void StartOrderScripts();
void RunOrderScripts();
struct OrderScriptRunner {
    std::function<void()> start;
    std::function<void()> run;
};
// Installs the runner (an empty one: queued tasks wait).
void InstallOrderScriptRunner(OrderScriptRunner runner);
