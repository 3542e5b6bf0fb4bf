// What the buttons of the trade panel's orders and positions lists do with
// the selected rows: cancel, cancel all, modify (cancel and put the order
// back into the order panel), and the quick position actions close,
// reverse and lock, queued as tasks of the order-script runner.
#pragma once
#include <functional>

class TTradePanel;

class OrderListActions {
public:
    explicit OrderListActions(TTradePanel& panel) : panel(panel) {}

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

    // Removes the opening-trigger orders marked for cancelling from the book
    // and their file (the opening-trigger orders' own); empty: nothing.
    std::function<void()> purgeCancelledPending;

private:
    enum class Quick { Close, Reverse, Lock };
    void PositionAction(Quick action);
    void OrderAction(Quick action);
    // Sends one cancel; false (after the error steps) when refused.
    bool Cancel(int32_t index, const char* logText);
    void Purge();
    TTradePanel& panel;
};
