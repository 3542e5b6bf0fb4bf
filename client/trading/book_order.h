// The sort orders of the trading book: positions, trades, bank transfers,
// contracts by instrument handle and orders by reference. Each returns
// < 0, 0 or > 0.
#pragma once
#include "trading/trade_records.h"

struct STKPTR;

// Contract code ignoring letter case, then direction, then the part
// (whole, yesterday's, today's); the hedge flag is not compared.
int ComparePositions(const InvestorPosition_Lite& a, const InvestorPosition_Lite& b);
// Trade time, then the trade number's leading digits. With ResortTrade set,
// a time at or after BeginMinute sorts as if 3 hours earlier in its first
// digit, so a trading day's night session comes before its morning and its
// after-midnight trades stay between them.
int CompareTrades(const Trade_Lite& a, const Trade_Lite& b);
// The transfer time text, ignoring letter case.
int CompareTransfers(const CVemoTransferDetailField& a, const CVemoTransferDetailField& b);
// Instrument handles by market, then type, then instrument index: the
// difference of the first unequal field.
int CompareContractsByHandle(const STKPTR& a, const STKPTR& b);
// The decimal values of two order-reference texts (the leading number as
// the C library reads it), a - b.
int CompareOrdersByRef(const char* a, const char* b);
