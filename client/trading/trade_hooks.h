// What the trade panel's event handling needs of the rooms beside and above
// it (the main window, the automatic orders, the alerts' windows). The main
// window installs them; each one left empty does the least: nothing, or the
// answer noted.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct CVemoOrderField;
struct StockHandle;

struct TradeEventHooks {
    // The main window's trading menu item: whether it is checked, and its
    // click (shows or hides the trade panel).
    std::function<bool()> panelShown;        // empty: false
    std::function<void()> togglePanel;
    // Hides the panel as the trade tool button does, saving its layout into
    // the account's file (the account read before the library closed).
    std::function<void(const char* account)> hidePanelFor;  // empty: togglePanel
    // The application title after a login ("<title> <investor's name>"),
    // and the one the floating panel's caption shows.
    std::function<void(const char* title)> setTitle;
    std::function<std::string()> title;  // empty: ""
    // Whether the quote client of the real-time quotes exists (log 3072).
    std::function<bool()> quoteClientExists;  // empty: false
    // Today's local date as yyyymmdd (the once-a-day warning).
    std::function<uint32_t()> today;  // empty: the system clock

    // The automatic orders.
    std::function<bool()> hasAutoOrders;                   // empty: false
    std::function<void()> confirmCheckList;                // the check list's confirmation
    std::function<void()> fillCheckList;
    std::function<void()> logAutoStopSettings;
    std::function<void(const char* tradeDate)> loadPendingOrders;
    std::function<void(const char* tradeDate)> loadConditionOrders;
    std::function<void(const char* exchange)> sendPendingOrders;
    std::function<void(const char* exchange)> triggerOpenConditionOrders;
    // The order-script runner: an order return (the stored order, null
    // when it could not be stored), and a refused cancel, true when the
    // order belongs to a running task (which then handles it).
    std::function<void(const struct CVemoOrderField* order)> onScriptOrderReturn;
    std::function<bool(const char* ref, const char* text)> onScriptCancelError;  // empty: false
    // An order the exchange refused, with its reference and the text; true
    // when an automatic order waited on it (it then handles the refusal).
    std::function<bool(const char* ref, const char* text)> onOrderRefused;  // empty: false
    // Maps the condition orders' instrument handles again after a market
    // reload.
    std::function<void()> remapConditionOrders;
    // The opening-trigger orders: the next reference of a kept order (empty:
    // 0), and the save of the kept orders after one was added.
    std::function<uint32_t()> nextPendingOrderNumber;
    std::function<void()> savePendingOrders;
    // The order list after the book's orders changed.
    std::function<void()> refillOrderList;
    // The trade timer's checks of the automatic orders, once a second.
    std::function<void()> checkOrderScriptTimeouts;
    std::function<void()> triggerTimeConditionOrders;
    // After a chosen contract changed, with the chart and quote-list sync
    // option set: shows the instrument in the active view.
    std::function<void(const StockHandle& stock)> syncContract;
    // The instrument of the view area's active view; false when none.
    std::function<bool(StockHandle& stock)> activeInstrument;

    // The statement report dialog: whether it is open, and its statement
    // (text: the file path or the failure text; it returns nothing itself).
    std::function<bool()> statementDialogOpen;  // empty: false
    std::function<void(int status, const char* text)> onSettlementInfo;
    // Posts a failure text to the open statement dialog, which returns the
    // text to the library.
    std::function<void(const char* text)> postStatementFailure;

    // The trading options dialog, shown modally (the panel raises the modal
    // flags around it): true when closed with OK, the new settings then in
    // TradeSettings. Empty: nothing, false.
    std::function<bool()> showTradeOptions;
    // The statistics (statement report) dialog, shown modally; it registers
    // itself as the open statement dialog while it runs. Empty: nothing.
    std::function<void()> showStatementReport;
    // The main menu's disclaimer; and the trading notice window titled with
    // the configured text (closing one already open). Empty: nothing.
    std::function<void()> showDisclaimer;
    std::function<void(const char* title)> showTradeNotice;
    // Closes the stop-order dialog when it is open (a refresh may take its
    // position away). Empty: nothing.
    std::function<void()> closeStopOrderDialog;

    // The margin-monitoring-centre query form, shown modally with the
    // thirteen words of the library's record.
    std::function<void(const uint32_t words[13])> showMarginCentre;
};
