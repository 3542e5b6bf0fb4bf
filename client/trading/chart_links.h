// The links between the market views and the order panel: the codes the
// linked trading terminal knows an instrument by, the marks a chart draws
// of the book (or of the linked terminal while no trading system is logged
// in), and whether the futures exchanges trade now. The order panel's own
// steps (a picked contract, a price from a chart) are the trade panel's.
#pragma once
#include "foundation/trade_marks.h"
#include "marketdata/market_data.h"

#include <cstdint>

struct STKPTR;

// Whether the code takes the arbitrage hedge: it begins with "IF", "if",
// "TF" or "tf".
bool TakesArbitrage(const char* code);

// The trade code (the alias) of a tradable instrument of a market with an
// alias table, and its short code: in the markets with keys 2200 and 2201 a
// six-character alias without its third character (SR1405 -> SR405), else
// empty. False, both empty, when the instrument has no trade code.
bool TradeLinkCodesOf(const STKPTR& stock, char (&code)[STOCK_ALIAS_SIZE + 1], char (&shortCode)[8]);

// A chart's marks of the instrument (codes: its trade code and the second
// code, which may be empty): while no trading system is logged in the
// linked terminal's rows; else, when the contract table's record of the
// code is this instrument, its positions and its working orders. Each row
// written is zeroed first; rows not written are left as they were.
void FillChartTradeMarks(const STKPTR& stock, const char* code1, const char* code2, POSITIONMARK* positions,
                         int positionRoom, ORDERMARK* orders, int orderRoom);

// Whether the market with the key exists and trades now.
bool IsMarketTradingNow(int16_t marketKey);
// Whether any futures market (keys 2000, 2001, 2100, 2200, 2300) trades now.
bool IsFuturesTradingTime();
