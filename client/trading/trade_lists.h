// The rows of the trade panel's orders, trades and positions lists: the
// texts of each column and the fills of a list from the book's arrays.
// Item data of every row is the index of its record in its array; orders
// and trades are inserted at the top (the last record is the first row),
// positions appended (row index = array index).
#pragma once
#include "foundation/earray.h"
#include "platform/base/winhandles.h"
#include "trading/trade_records.h"

#include <string>
#include <vector>

class TListItem;
class TListView;

// The thirteen column texts of an order row.
std::vector<std::string> OrderRowTexts(const CVemoOrderField& order);
// The eight column texts of a trade row.
std::vector<std::string> TradeRowTexts(const Trade_Lite& trade);
// The twelve column texts of a position row, the stop columns (9 and 10)
// left empty: prices only for a contract of the table with volume and a
// direction, profits only with a last or previous settlement price.
std::vector<std::string> PositionRowTexts(const InvestorPosition_Lite& position);
// The stop and take-profit summaries "price/volume" (the instrument's
// decimals, 2 without an instrument); "" without volume.
void PositionStopTexts(const InvestorPosition_Lite& position, std::string& stop, std::string& profit);
// The order's status text in the list (GetOrderStatusText's).
std::string OrderStatusTextOf(const CVemoOrderField& order);
void SetRowTexts(TListItem* item, const std::vector<std::string>& texts);

// Clears the list and fills it with every order (workingOnly: the working
// ones).
void FillOrderRows(TListView* list, const EArray<CVemoOrderField>& orders, bool workingOnly);
// Clears the list and fills it with the trades: view 0 each trade, 1 summed
// by order reference and code, 2 summed by code, direction, offset and
// hedge flag (texts compared ignoring letter case); a summed row carries
// the volume-weighted price, the summed volume and the last trade's time.
void FillTradeRows(TListView* list, const EArray<Trade_Lite>& trades, int view);

// The colour of a cell's text outside a focused selection: the direction
// and offset columns of the orders and trades lists (positions: false), the
// direction, part and profit columns of the positions list; normal for the
// others.
COLORREF ListCellColour(bool positions, int column, const std::string& text, COLORREF normal);
