/*
 * Asks the market table whether markets are trading now; an unknown key counts as closed, and one
 * open market is enough.
 */
#include "trading/trading_hours.h"

#include "marketdata/market_data.h"
#include "marketdata/market_info.h"

bool IsMarketTradingNow(int16_t key)
{
    const TMarketData* market = FindMarketByKey(key);
    return market && market->IsTradingNow();
}

bool IsFuturesTradingTime()
{
    for (int16_t key : {int16_t(2000), int16_t(2001), int16_t(2100), int16_t(2200), int16_t(2300)})
        if (IsMarketTradingNow(key)) return true;
    return false;
}
