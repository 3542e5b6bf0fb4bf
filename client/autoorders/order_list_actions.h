// What the buttons of the trade panel's orders and positions lists do with
// the selected rows: cancel, cancel all, modify (cancel and put the order
// back into the order panel), and the quick position actions close,
// reverse and lock, queued as tasks of the order-script runner.
#pragma once
#include "platform/base/winhandles.h"

#include <cstdint>
#include <functional>

class TTradePanel;
class TListItem;
struct InvestorPosition_Lite;
struct StockHandle;

class OrderListActions {
public:
    explicit OrderListActions(TTradePanel& panel) : panel(panel) {}
    // Unbinds what InstallListEntry bound (the panel outlives this).
    ~OrderListActions();
    OrderListActions(const OrderListActions&) = delete;
    OrderListActions& operator=(const OrderListActions&) = delete;

    // 撤单, 全部撤单 and 改单 of the orders list.
    void OnOrderCancelClick();
    void OnOrderCancelAllClick();
    void XPButton30Click();
    // 快捷转让, 快捷反手 and 快捷锁仓 of the positions list.
    void OnPositionCloseClick();
    void OnPositionReverseClick();
    void OnPositionLockClick();
    // The same three of the orders list, on what filled opening orders opened.
    void XPButton40Click();
    void XPButton26Click();
    void XPButton41Click();

    // Order entry from the lists: a selected row's contract goes into the
    // visible order panel; a double-click on a position prepares (or, with
    // the fast close, queues) its close; one on an order prepares the close
    // of a filled opening order or cancels a working one. Points are the
    // list's client coordinates.
    void XPListView3SelectItem(TListItem* item, bool selected);
    void XPListView3LButtonDblClk(int x, int y);
    void XPListView1SelectItem(TListItem* item, bool selected);
    void XPListView1LButtonDblClk(int x, int y);
    void XPListView2SelectItem(TListItem* item, bool selected);
    // 全部转让: one close task per closable position, after the question.
    void XPButton60Click();
    // Binds the handlers above to the lists' events and to 全部转让.
    void InstallListEntry();

    // Removes the opening-trigger orders marked for cancelling from the book
    // and their file (the opening-trigger orders' own); empty: nothing.
    std::function<void()> purgeCancelledPending;
    // The screen point of the bid-1 (bid) or ask-1 price cell of the active
    // chart when it shows the instrument with its quote page; false when
    // there is none.
    std::function<bool(const StockHandle& stock, bool bid, POINT* screen)> chartPriceCell;

private:
    enum class Quick { Close, Reverse, Lock };
    void PositionAction(Quick action);
    void OrderAction(Quick action);
    // Sends one cancel; false (after the error steps) when refused.
    bool Cancel(int32_t index, const char* logText);
    void Purge();
    // A row's contract into the visible order panel; position: the row's
    // position (null for an order or trade row).
    void SelectRowContract(const char* code, const InvestorPosition_Lite* position, bool positionsList);
    // The order panel closes the position or filled order: hedge, code,
    // price, and the closing button (long: buy side false).
    void PrepareClose(const char* code, char hedge, bool closeBySell, bool today, int reason);
    TTradePanel& panel;
    bool listEntryInstalled = false;
};
