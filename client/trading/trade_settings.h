// The trading panel's settings and the binding of the trading library.
#pragma once

// Reads the trading panel's settings; before the login (stage 0) it also
// binds the trading library. Until the trading panel is built there is
// nothing to read and no library is bound.
void LoadTradeSettings(int stage);
// Whether the trading library is bound (its entry points were found).
bool TradingLibraryBound();
