#include "trading/trade_settings.h"

void LoadTradeSettings(int) {}

bool TradingLibraryBound() { return false; }
