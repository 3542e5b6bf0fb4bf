#include "autoorders/auto_order_steps.h"

#include "autoorders/stop_lists.h"
#include "trading/trade_book.h"

bool HasAutoOrders()
{
    for (int32_t i = 0; Positions && i < Positions->GetCount(); ++i)
        if (CountPositionStops(Positions->GetItems()[i]) > 0) return true;
    return false;
}

