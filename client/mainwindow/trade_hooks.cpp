// The trade panel's operations of the main window, the automatic orders and
// the alerts' windows.
#include "mainwindow/mframe.h"
#include "view_access.h"
#include "uitoolkit/xptabcontrol.h"

#include "autoorders/condition_orders.h"
#include "autoorders/condition_page.h"
#include "autoorders/order_list_actions.h"
#include "autoorders/script_queue.h"
#include "autoorders/order_scripts.h"
#include "autoorders/pending_orders.h"
#include "autoorders/statement_dialog.h"
#include "autoorders/stop_engine.h"
#include "autoorders/stop_order_dialog.h"
#include "autoorders/trade_options_dialog.h"
#include "network/realdata_clnt.h"
#include "trading/position_keeping.h"
#include "trading/trade_book.h"
#include "trading/trade_link.h"
#include "trading/trade_panel.h"
#include "views/multi_view_child.h"
#include "views/multi_view_main.h"
#include "uitoolkit/xplists.h"
#include "platform/canvas/gdi.h"
#include "uitoolkit/xpbutton.h"
#include "vcl/forms.h"

#include <cstdlib>

namespace {

// The script queue of the main window's runner and the condition orders.
class MainAutoOrders : public TradeAutoOrders {
public:
    explicit MainAutoOrders(OrderScriptRunner& runner) : runner(runner) {}
    bool ScriptQueueEmpty() override { return runner.OrderScripts.GetCount() == 0; }
    void ClearScriptQueue() override { runner.ClearScriptQueue(); }
    void ClearConditionOrders() override { ::ClearConditionOrders(); }
    bool AnyAutoOrder() override { return HasAutoOrders(); }

private:
    OrderScriptRunner& runner;
};

}  // namespace

void TMFrame::XPPushRadioButton1DrawCaption(TObject* Sender, HDC dc, RECT* rect)
{
    auto* button = dynamic_cast<TXPPushRadioButton*>(Sender);
    if (!button || !rect) return;
    // 持仓 shows the trading system's position word; the others their
    // two characters.
    const std::string caption =
        button == TradePanel->XPPushRadioButton1 ? TradePanel->VolumeCaption() : std::string(button->Caption.c_str());
    HFONT font = CreateFontA(12, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH, "宋体");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, button->Checked ? RGB(64, 64, 64) : RGB(160, 160, 160));
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    const int x = rect->left + (width - 12) / 2, y0 = rect->top + (height - 26) / 2;
    // One character (two bytes) a line: the text's column is as wide as one.
    DrawVerticalText(dc, caption.c_str(), int(caption.size()), RECT{x, y0 + 5, x + 12, rect->bottom});
    SelectObject(dc, old);
    DeleteObject(font);
}

void TMFrame::InstallTradeHooks()
{
    for (TXPPushRadioButton* b : {TradePanel->XPPushRadioButton1, TradePanel->XPPushRadioButton2,
                                  TradePanel->XPPushRadioButton3, TradePanel->XPPushRadioButton4})
        b->OnDrawCaption = [this](TObject* s, HDC dc, RECT* r) { XPPushRadioButton1DrawCaption(s, dc, r); };
    AutoOrders = std::make_unique<MainAutoOrders>(*OrderScripts);
    // Condition orders and the lists' quick actions queue on this runner.
    UseOrderScriptRunner(OrderScripts.get());
    InstallTradeAutoOrders(AutoOrders.get());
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
    h.loadPendingOrders = [this](const char*) { LoadPendingOrders(*TradePanel); };
    h.nextPendingOrderNumber = [] { return uint32_t(NextPendingOrderNumber()); };
    h.savePendingOrders = [this] { SavePendingOrders(*TradePanel); };
    h.refillOrderList = [this] { TradePanel->OnOrderRadioClick(nullptr); };
    h.checkOrderScriptTimeouts = [this] { OrderScripts->CheckOrderScriptTimeouts(); };
    h.fillCheckList = [this] { CheckList->FillAutoOrderCheckList(); };
    h.confirmCheckList = [this] { CheckList->XPButton50Click(nullptr); };
    h.logAutoStopSettings = LogAutoStopSettings;
    CheckListHooks& c = CheckList->hooks;
    c.sendPendingOrders = [this](const char* exchange) { SendPendingOrders(*TradePanel, exchange); };
    c.savePendingOrders = [this] { SavePendingOrders(*TradePanel); };
    c.logPendingOrders = [this] { LogPendingOrders(*TradePanel); };
    c.refillOrderList = [this] { TradePanel->OnOrderRadioClick(nullptr); };
    c.updateStopColumns = [](int32_t row) {
        if (MFrame && MFrame->TradePanel && Positions && row < Positions->GetCount())
            MFrame->TradePanel->UpdatePositionStopColumns(Positions->GetItems()[row], true);
    };
    // A check-list row of a contract shows it in the active view.
    c.showContract = [this](const STKPTR& stock) { ShowContractInActiveView(stock); };
    c.bookChanged = [] {
        if (MFrame && MFrame->HandleAllocated()) PostMessageA(MFrame->GetHandle(), UM_TRADE_SYNC, 0, 0);
    };
    StopEntry->updateStopColumns = c.updateStopColumns;
    h.loadConditionOrders = [](const char* date) { LoadConditionOrders(int32_t(std::atoi(date ? date : "0"))); };
    h.triggerTimeConditionOrders = TriggerTimeConditionOrders;
    h.sendPendingOrders = [this](const char* exchange) { SendPendingOrders(*TradePanel, exchange); };
    h.triggerOpenConditionOrders = TriggerOpenConditionOrders;
    h.remapConditionOrders = RemapConditionOrders;
    ConditionHooks().armed = [this] { return TradePanel && TradePanel->AutoOrdersArmed; };
    // The condition-order page; fired price orders refill its live tab.
    ConditionPage = std::make_unique<TConditionOrderPage>(*TradePanel);
    ConditionHooks().refillList = [this] {
        if (ConditionPage && TradePanel->XPTabControl4->TabIndex == 0) ConditionPage->XPTabControl4Change(nullptr);
    };
    ListActions = std::make_unique<OrderListActions>(*TradePanel);
    OrderListActions* a = ListActions.get();
    a->purgeCancelledPending = [this] { PurgeCancelledPendingOrders(*TradePanel); };
    a->chartPriceCell = [this](const StockHandle& stock, bool bid, POINT* screen) {
        TDrawView* chart = PageWindow ? frame_views::Chart(PageWindow->current) : nullptr;
        return chart && !chart->attr.stock.IsNone() && chart->attr.stock == HandleOf(stock) &&
               chart->QuotePriceCellCentre(bid, screen);
    };
    // 全部撤单 of the keyboard panel and its key.
    TradePanel->OnOrderCancelAllClick = [a](TObject*) { a->OnOrderCancelAllClick(); };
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
    lists.stopSettings = [this] { StopEntry->XPButton31Click(TradePanel->XPButton31); };
    // Order entry from the lists' rows and 全部转让.
    a->InstallListEntry();
    h.onScriptOrderReturn = [this](const CVemoOrderField* order) {
        if (!order) return;
        OnPendingOrderAnswered(std::string(order->ref, strnlen(order->ref, sizeof order->ref)).c_str());
        OrderScripts->OnScriptOrderReturn(*order);
    };
    h.onScriptCancelError = [this](const char* ref, const char* text) {
        return OrderScripts->OnScriptCancelError(ref, text);
    };
    h.onOrderRefused = [this](const char* ref, const char* text) {
        return OrderScripts->OnScriptOrderRefused(ref, text) || OnPendingOrderRefused(*TradePanel, ref, text);
    };
    h.showMarginCentre = [this](const uint32_t words[13]) { ShowMarginCentreQuery(words); };
    InstallStatementDialogHooks(h);
    // The navigation's 交易统计 and 参数设置 open their dialogs; on OK the
    // options dialog leaves the general settings in TradeSettings and the
    // layout it showed for the panel to apply.
    h.showStatementReport = [this] { TTongJiDlg::ShowStatementReport(this); };
    h.showTradeOptions = [] {
        TradeOptionsLayout chosen{TradeSettings.LayOut1, TradeSettings.LayOut2, TradeSettings.Left};
        if (RunTradeOptionsDialog(&chosen) != mrOk) return false;
        TradeSettings.LayOut1 = chosen.layOut1;
        TradeSettings.LayOut2 = chosen.layOut2;
        TradeSettings.Left = chosen.left;
        return true;
    };
    // The trading notice (the disclaimer label with a configured title).
    h.showTradeNotice = [this](const char* title) { ShowMessageWindow('d', title); };
    // Without a configured notice the label runs the main menu's 免责条款.
    h.showDisclaimer = [this] { N63->Click(); };
    // A refresh may take the edited position away: the stop dialog closes
    // unsaved first.
    h.closeStopOrderDialog = [] {
        if (OpenStopOrderDialog) OpenStopOrderDialog->ModalResult = mrCancel;
    };
    // A contract confirmed in the order panel shows in the active view.
    h.syncContract = [this](const StockHandle& stock) { ShowContractInActiveView(HandleOf(stock)); };
    h.activeInstrument = [this](StockHandle& stock) {
        if (!PageWindow || !PageWindow->current || PageWindow->current->attr.stock.IsNone()) return false;
        stock = StockHandleOf(PageWindow->current->attr.stock);
        return true;
    };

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
    e.updateStopColumns = CheckList->hooks.updateStopColumns;
    // The profit columns follow the quotes only while the list shows the
    // positions (持仓), not the summary.
    e.positionsShown = [] {
        return MFrame && MFrame->TradePanel && MFrame->TradePanel->XPPushRadioButton1 &&
               bool(MFrame->TradePanel->XPPushRadioButton1->Checked);
    };
    e.sendTradeLinkQuote = SendTradeLinkQuote;
    e.logQuoteSnapshot = [](const char* code, const STKREAL& quote, const TICKSNAPSHOT& ticks) {
        char buffer[512];
        if (MFrame && MFrame->TradePanel) MFrame->TradePanel->LogQuoteSnapshot(code, quote, ticks, buffer);
    };
}
