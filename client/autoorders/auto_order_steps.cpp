#include "autoorders/auto_order_steps.h"

#include "autoorders/stop_lists.h"
#include "trading/trade_book.h"


// No opening-trigger order is kept across sessions yet.
void LoadPendingOrders(const char*) {}
void SendPendingOrders(const char*) {}
