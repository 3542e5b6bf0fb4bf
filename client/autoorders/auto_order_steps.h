// The automatic orders' part in a trading login: the opening-trigger orders
// kept for a trading day or an exchange's opening (their full work is the
// opening-trigger orders').
#pragma once

// Loads the opening-trigger orders of a trading day.
void LoadPendingOrders(const char* tradeDate);
// Sends the orders kept for an exchange's opening.
void SendPendingOrders(const char* exchange);
