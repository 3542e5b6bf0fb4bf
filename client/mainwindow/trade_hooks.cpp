// The trade panel's operations of the main window, the automatic orders and
// the alerts' windows.
#include "mainwindow/mframe.h"

#include "autoorders/auto_order_steps.h"
#include "autoorders/stop_engine.h"
#include "network/realdata_clnt.h"
#include "trading/position_keeping.h"
#include "trading/trade_panel.h"
#include "views/multi_view_child.h"
#include "vcl/forms.h"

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
    h.loadConditionOrders = LoadConditionOrders;
    h.sendPendingOrders = SendPendingOrders;
    h.triggerOpenConditionOrders = TriggerOpenConditionOrders;
    h.showMarginCentre = [this](const uint32_t words[13]) { ShowMarginCentreQuery(words); };

    // The stop engine reaches the trade panel through the main window while
    // it exists; the order-script queue is the runner's to install.
    StopEngineHooks& e = StopEngine::Instance().hooks;
    e.armed = [] { return MFrame && MFrame->TradePanel && MFrame->TradePanel->AutoOrdersArmed; };
    e.logQuoteSnapshot = [](const char* code, const STKREAL& quote, const TICKSNAPSHOT& ticks) {
        char buffer[512];
        if (MFrame && MFrame->TradePanel) MFrame->TradePanel->LogQuoteSnapshot(code, quote, ticks, buffer);
    };
}
