// The automatic orders' part in a trading login: whether any automatic order
// waits (the pre-trading check list is shown then), the log of the
// contracts' automatic stop settings, and the orders kept for a trading day
// or an exchange's opening. Each acts on what the automatic orders hold so
// far; the check list, the opening-trigger and the condition orders give
// them their full work.
#pragma once

// Whether any stop-loss, take-profit or condition order is held.
bool HasAutoOrders();
