// The pieces of a manual order that need no window: the status text of an
// order, the price a price word stands for in a live quote, the tick check
// of a typed price and the one-tick steps of the price edits.
#pragma once
#include "trading/trade_records.h"

#include <cstdint>
#include <string>

struct STKREAL;
struct STKINFO;

// The market records of a contract's instrument; false when it has none.
bool InstrumentRecords(const StockHandle& handle, const STKREAL** quote, const STKINFO** info);

// The status text of an order (out: at least 32 bytes); returns out.
const char* GetOrderStatusText(const CVemoOrderField& order, char* out);
// The text without its blanks, in one buffer that the next call overwrites.
const char* RemoveSpaces(const char* text);

// The raw upper and lower limit prices of a live quote.
int32_t QuoteUpperLimit(const STKREAL& quote);
int32_t QuoteLowerLimit(const STKREAL& quote);

// The price (in price units) that a price word (0 对手价, 1 挂单价, 2 最新价,
// 3 涨停价, 4 跌停价) stands for on the given side. With useLastClose an
// empty quote value falls back to the previous close (the two spread words:
// when both best prices are 0). 0 when the quote has no such price.
double OrderWordPrice(int word, const STKREAL& quote, uint32_t divisor, bool buy, bool useLastClose);

// Whether a typed price lies on the contract's tick grid (0.0001 tolerance).
bool PriceOnTick(double price, double tick);
// The refusal of a price off the grid, naming the tick with the
// instrument's decimals.
std::string TickMessage(double tick, int decimals);

// One tick up or down from a price above 0.0001, snapped onto the grid;
// down never goes below one tick.
double StepPriceByTick(double price, double tick, bool up);
// Where a step starts when the price edit holds no number: the quote value
// of "最新价", "涨停价" or "跌停价" (previous close when 0), else one tick
// inside the far side so that the step lands on ask 1 (up) or bid 1 (down).
double StepStartPrice(const char* text, const STKREAL& quote, uint32_t divisor, double tick, bool up);

// A price as the panels print it: decimals after adding 0.000001.
std::string OrderPriceText(double price, int decimals);
