// What the main window's quote handler does for the stop engine, for tests
// and benchmarks that run the engine without the main window: each quote the
// quote records announce goes to CheckStopOrders with its table records.
#pragma once
#include "autoorders/stop_engine.h"
#include "marketdata/market_data.h"
#include "network/net_messages.h"
#include "network/quote_records.h"
#include "platform/windows/window.h"

inline LRESULT QuoteFanOut(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_NET_DATA_EVENT || (wParam >> 16) != 1 || (wParam & 0xFFFF) != 5 || !lParam)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    const STKPTR stock = reinterpret_cast<const CHANGEENTRY*>(lParam)->stock;
    TMarketData* market = stock.market < MarketCount ? MarketTable[stock.market] : nullptr;
    if (market && stock.index < market->stockCount)
        StopEngine::Instance().CheckStopOrders(stock, market->reals[stock.index], market->stocks[stock.index]);
    return 0;
}
