// The trade report's computations over the statement tables: the close
// details in date order, the close statistics per contract and side, and the
// mark-to-market total.
#pragma once
#include "autoorders/statement_tables.h"

// Sorts the close details by close day (text, letter case ignored).
void SortClosesByDate(StatementTables& t);

// Fills PingCangTongJi, one entry per contract in the order contracts are
// first met. Kind 2 counts the close details; other kinds first add the
// close details' profits to the closing trades they belong to (by number;
// the pass stops at the first closing trade without a number or with a
// profit of its own) and then count the closing trades. A profit of 0 or
// more is a win; a sell closes a long position.
void BuildCloseStatistics(StatementTables& t, int tradeSystemKind);

// DingShiYingKuiHuiZong becomes one entry: last equity + fees - first
// equity - deposits - realised profit (an empty table counts 0).
void ComputeMarkToMarketSummary(StatementTables& t);

// The sum of a table of amounts.
double SumOf(const EArray<double>& table);
