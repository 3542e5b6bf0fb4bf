#include "autoorders/stop_orders.h"

#include "marketdata/market_data.h"

StopOrderEngine& StopOrderEngine::Instance()
{
    static StopOrderEngine engine;
    return engine;
}

namespace {

bool Due(const StopOrder& o, int32_t last)
{
    const bool longHeld = o.direction == '0';
    switch (o.kind) {
    case kStopLoss: return longHeld ? last <= o.trigger : last >= o.trigger;
    case kTakeProfit: return longHeld ? last >= o.trigger : last <= o.trigger;
    case kPriceCondition: return o.above ? last >= o.trigger : last <= o.trigger;
    }
    return false;
}

}  // namespace

void StopOrderEngine::CheckStopOrders(const STKPTR& stock, const STKREAL& quote, const STKINFO&)
{
    // Runs for every pushed quote: the common case (no orders) costs one test.
    if (orders.empty() || quote.last == 0) return;
    for (StopOrder& o : orders) {
        if (o.fired || o.stock != stock || !Due(o, quote.last)) continue;
        o.fired = true;
        if (send) send(o);
    }
}
