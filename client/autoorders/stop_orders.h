// The stop engine, least form: on every pushed quote it tests the stop lists
// of the positions in that contract against the last price and takes a due
// entry out of its list, handing it with its position to the sender it is
// given (the order-script runner's). Floating stops do not move yet.
#pragma once
#include "autoorders/stop_lists.h"
#include "marketdata/stkptr.h"

#include <functional>

struct STKREAL;
struct STKINFO;

class StopOrderEngine {
public:
    static StopOrderEngine& Instance();

    // A long position's entry is due at or below its stop price or at or
    // above its profit price, a short one's the other way round; a quote
    // without a last price fires nothing, nor does the list the stop-order
    // dialog is editing. A fired entry leaves the list, which is saved.
    void CheckStopOrders(const STKPTR& stock, const STKREAL& quote, const STKINFO& info);

    // Receives each due entry with its position; while none is given no
    // entry fires.
    std::function<void(const InvestorPosition_Lite&, const StopOrder&)> send;
};
