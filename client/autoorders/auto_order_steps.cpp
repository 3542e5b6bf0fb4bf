#include "autoorders/auto_order_steps.h"

#include "autoorders/stop_orders.h"

bool HasAutoOrders() { return !StopOrderEngine::Instance().orders.empty(); }

// No opening-trigger or condition order is kept across sessions yet.
void LoadPendingOrders(const char*) {}
void LoadConditionOrders(const char*) {}
void SendPendingOrders(const char*) {}
void TriggerOpenConditionOrders(const char*) {}
