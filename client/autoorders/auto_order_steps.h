// The automatic orders' part in a trading login: the orders kept for a
// trading day or an exchange's opening. Each acts on what the automatic orders hold so
// far; the check list, the opening-trigger and the condition orders give
// them their full work.
#pragma once

// Loads the opening-trigger and the condition orders of a trading day.
void LoadPendingOrders(const char* tradeDate);
void LoadConditionOrders(const char* tradeDate);
// Sends the orders kept for an exchange's opening.
void SendPendingOrders(const char* exchange);
void TriggerOpenConditionOrders(const char* exchange);
