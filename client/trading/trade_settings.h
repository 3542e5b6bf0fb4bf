// The trading panel's settings and the binding of the trading library.
#pragma once

// Reads the trading panel's settings. Before the login (stage 0) it first
// empties the book's orders, trades and positions and binds the trading
// library, which it loads only once the trade-log library is bound.
void LoadTradeSettings(int stage);
// Whether the trading library is bound (its Initialize entry was found).
bool TradingLibraryBound();
