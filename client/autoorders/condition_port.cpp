/*
 * Adapts the process-wide condition-order array to a port of callable operations. Readers get the
 * count, the version and single rows, each row copied into a ConditionView, so they hold no
 * pointer into the array. The remaining operations pass on to the array or to the functions that
 * work on it. ConditionPort() hands out one static port by reference, so assigning to it changes
 * what later callers reach.
 */
#include "autoorders/condition_port.h"

#include "autoorders/condition_orders.h"
#include "foundation/packed_time.h"

#include <cstring>

namespace {

ConditionOrderPort ArrayPort()
{
    ConditionOrderPort p;
    p.count = [] { return ConditionOrders().GetCount(); };
    p.version = [] { return ConditionOrders().Version(); };
    p.row = [](int32_t r, ConditionView& v) {
        const EArray<ConditionOrder>& orders = ConditionOrders();
        // A row outside the array gives false and leaves the caller's view untouched.
        if (r < 0 || r >= orders.GetCount()) return false;
        const ConditionOrder& o = orders.GetData()[r];
        v = ConditionView();
        v.kind = o.Kind;
        v.paused = (o.Flags & kConditionPaused) != 0;
        v.market = o.Stock.market;
        v.index = o.Stock.index;
        std::memcpy(v.code, o.Code, sizeof v.code);
        // Ends the text even when the copied code fills all 32 bytes.
        v.code[sizeof v.code - 1] = 0;
        v.source = o.PriceSource;
        v.ticks = o.TickCount;
        // Kind 3 fills the clock fields and leaves trigger at 0; the other kinds do the reverse.
        if (o.Kind == 3) {
            const CTime32 t = CTime32::FromValue(o.TriggerTime);
            v.hour = uint8_t(t.Hour());
            v.minute = uint8_t(t.Minute());
            v.second = uint8_t(t.Second());
        } else {
            v.trigger = o.TriggerPrice;
        }
        v.priceType = o.PriceType;
        v.orderPrice = o.OrderPrice;
        v.tickAdjust = o.TickAdjust;
        v.direction = o.Direction;
        v.offset = o.OffsetFlag;
        v.volume = o.Volume;
        return true;
    };
    p.fire = [](int32_t r, const CContractInfo& contract) { FireConditionOrder(r, &contract); };
    p.fired = [] {
        if (ConditionHooks().refillList) ConditionHooks().refillList();
    };
    p.remove = [](int32_t r) { ConditionOrders().RemoveAt(r, 1); };
    p.clear = ClearConditionOrders;
    p.save = SaveConditionOrders;
    p.log = LogConditionOrders;
    return p;
}

}  // namespace

ConditionOrderPort& ConditionPort()
{
    static ConditionOrderPort port = ArrayPort();
    return port;
}

void UseConditionOrderArray() { ConditionPort() = ArrayPort(); }
