// The book between two full queries: how much of each position working
// close orders already hold (frozen), the average open and holding prices
// with their today's and older parts, the position records built from the
// library's position answers, the changes a fill makes (with the automatic
// stops of an opening fill), and the periodic confirmation of estimated
// averages. Everything runs on the user-interface thread inside the handling
// of one trading event; the rows of the position list follow the position
// array (row index = array index).
#pragma once
#include "trading/trade_records.h"

#include <cstdint>
#include <string>

class TListView;
struct STKPTR;

// The position list whose rows the book rewrites (null: none), and what the
// book asks of the main window and the order panel after a change.
struct PositionKeepingHooks {
    TListView* positionList = nullptr;
    // The quote subscription after positions came or went.
    void (*rebuildSubscription)() = nullptr;
    // The order panel's closable-volume hint after an order return.
    void (*refreshClosableHint)() = nullptr;
};
PositionKeepingHooks& PositionHooks();

// Frozen volumes of every position from the working close orders; column 3
// (closable) of each row when the list has one row per position.
void RecalcFrozenVolumes();
// The same for the positions the order's contract, hedge flag and direction
// close, after a return of that order; then the closable-volume hint.
void RecalcFrozenForOrder(const CVemoOrderField& order);
// The volume and average price of what the position holds from today's
// opening fills (today: of the today's part of a split position).
void GetTodayOpenAverage(const char* code, char direction, char hedge, bool today,
                         const InvestorPosition_Lite& position, int32_t& volume, double& average);
// Appends the record (or the yesterday's and today's records of a split
// position) a position answer gives; answers without volume add nothing.
// False when a record could not be stored for lack of memory.
bool AddPositionsFromAnswer(const TradeLibraryPositionRecord& answer);
// Puts the averages of a single-position answer into the matching record,
// unless the book's volume differs (the book is behind: asked again later).
void ApplySinglePosition(const TradeLibraryPositionRecord& answer);
// A fill's offset as the book keeps it: close-yesterday and forced close
// are closes; close-today only where the exchange tells today's lots apart.
void NormaliseOffset(Trade_Lite& trade);
// Changes, removes or creates the position a fill touches (the fill is
// already in the trades array), with its automatic stops.
void ApplyTradeToPositions(const Trade_Lite& trade);
// Called every second: every third call while logged in asks the library
// for each position whose averages are estimates.
void RefreshEstimatedPositions();
// Makes every row of a position of that instrument visible.
void ShowContractPositions(const STKPTR& stock);
// The exchange order number of the first order with that reference
// (ignoring case) into out (21 bytes); out unchanged when none.
void GetOrderSysIdByRef(const char* ref, char* out);

// "<account folder>scriptorder.ini": the stops scripted opening orders want
// on their fills, by order reference, for one trading day (the login
// deletes a file of another day).
std::string ScriptOrderFile();

// The position list, least form: one row per position (code, side, then
// columns 2 to 7), and the rewrite of one row's columns 2 to 7.
void FillPositionList();
void UpdatePositionRow(int32_t index);
// Writes one cell of a position row (column 0: the caption); nothing when
// the list has no such row.
void SetPositionCell(int32_t row, int column, const char* text);
