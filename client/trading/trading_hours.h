// Whether the futures markets are trading at this moment, by the market
// table's sessions and the clock.
#pragma once
#include <cstdint>

// The market with that key exists and is trading now.
bool IsMarketTradingNow(int16_t key);
// Any of the futures markets (keys 2000, 2001, 2100, 2200 and 2300) is
// trading now.
bool IsFuturesTradingTime();
