// The trade panel's operations of the main window, the automatic orders and
// the alerts' windows.
#include "mainwindow/mframe.h"

#include "autoorders/auto_order_steps.h"
#include "autoorders/condition_orders.h"
#include "autoorders/order_list_actions.h"
#include "autoorders/script_queue.h"
#include "autoorders/stop_engine.h"
#include "network/realdata_clnt.h"
#include "trading/position_keeping.h"
#include "trading/trade_panel.h"
#include "views/multi_view_child.h"
#include "vcl/forms.h"

#include <cstdlib>

void TMFrame::InstallTradeHooks()
{
    TradeEventHooks& h = TradePanel->Hooks;
    // Positions that came or went change what the quotes must carry: one
    // posted request, merged with any burst of them into one rebuild.
    PositionHooks().rebuildSubscription = [] {
        if (MFrame && MFrame->HandleAllocated()) PostMessageA(MFrame->GetHandle(), WM_REBUILD_SUBSCRIPTION, 0, 0);
    };
    h.panelShown = [this] { return bool(N37->Checked); };
    h.togglePanel = [this] { N37Click(ToolButton17); };
    h.hidePanelFor = [this](const char* account) {
        // The library is closed by now: the layout goes into the account
        // the close read before.
        if (Panel7->Visible && account && account[0]) WriteTradePanelLayout(account);
        N37Click(ToolButton17);
    };
    h.title = [] { return std::string(AnsiString(Application->Title).c_str()); };
    h.setTitle = [](const char* title) { Application->Title = title; };
    h.quoteClientExists = [] { return CurrentRealDataClnt != nullptr; };
    h.hasAutoOrders = HasAutoOrders;
    h.fillCheckList = [this] { CheckList->FillAutoOrderCheckList(); };
    h.confirmCheckList = [this] { CheckList->XPButton50Click(nullptr); };
    h.logAutoStopSettings = LogAutoStopSettings;
    CheckList->hooks.sendPendingOrders = SendPendingOrders;
    CheckList->hooks.bookChanged = [] {
        if (MFrame && MFrame->HandleAllocated()) PostMessageA(MFrame->GetHandle(), UM_TRADE_SYNC, 0, 0);
    };
    h.loadPendingOrders = LoadPendingOrders;
    h.loadConditionOrders = [](const char* date) { LoadConditionOrders(int32_t(std::atoi(date ? date : "0"))); };
    h.sendPendingOrders = SendPendingOrders;
    h.triggerOpenConditionOrders = TriggerOpenConditionOrders;
    h.remapConditionOrders = RemapConditionOrders;
    ConditionHooks().armed = [this] { return TradePanel && TradePanel->AutoOrdersArmed; };
    ListActions = std::make_unique<OrderListActions>(*TradePanel);
    OrderListActions* a = ListActions.get();
    OrderPanels.OnOrderCancelAllClick = [a](TObject*) { a->OnOrderCancelAllClick(); };
    auto& lists = TradePanel->ListCommands;
    lists.cancelOrder = [a] { a->OnOrderCancelClick(); };
    lists.cancelAllOrders = [a] { a->OnOrderCancelAllClick(); };
    lists.modifyOrder = [a] { a->XPButton30Click(); };
    lists.closeQuick = [a] { a->XPButton40Click(); };
    lists.reverseQuick = [a] { a->XPButton26Click(); };
    lists.lockQuick = [a] { a->XPButton41Click(); };
    lists.closePosition = [a] { a->OnPositionCloseClick(); };
    lists.reversePosition = [a] { a->OnPositionReverseClick(); };
    lists.lockPosition = [a] { a->OnPositionLockClick(); };
    h.showMarginCentre = [this](const uint32_t words[13]) { ShowMarginCentreQuery(words); };

    // The stop engine reaches the trade panel through the main window while
    // it exists, and queues its tasks on the order-script runner's queue.
    StopEngineHooks& e = StopEngine::Instance().hooks;
    e.addTask = QueueScript;
    e.queueEmpty = ScriptQueueEmpty;
    e.startScripts = [] {
        if (AutoOrderQueue().start) AutoOrderQueue().start();
    };
    e.runScripts = [] {
        if (AutoOrderQueue().run) AutoOrderQueue().run();
    };
    e.armed = [] { return MFrame && MFrame->TradePanel && MFrame->TradePanel->AutoOrdersArmed; };
    e.logQuoteSnapshot = [](const char* code, const STKREAL& quote, const TICKSNAPSHOT& ticks) {
        char buffer[512];
        if (MFrame && MFrame->TradePanel) MFrame->TradePanel->LogQuoteSnapshot(code, quote, ticks, buffer);
    };
}
