// The data events of the quote client and the views (WM_USER+1002): opening
// a view, the server clock, market states, the restart order and, on the
// hottest path of the program, every pushed quote in its fixed order to the
// views, the automatic orders, the order panel, the alerts, the bar series,
// the status bar and the quote strip.
#include "mframe.h"

#include "alerts/alarm.h"
#include "autoorders/stop_engine.h"
#include "foundation/time_recorder.h"
#include "marketdata/blocks.h"
#include "marketdata/data_agent.h"
#include "trading/trade_panel.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "network/quote_records.h"
#include "options/sb_stock_data_center.h"
#include "platform/windows/msgbox.h"
#include "trading/trade_book.h"
#include "trendchart/rend_form.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "uitoolkit/xpflat.h"
#include "views/multi_view_child.h"
#include "views/multi_view_main.h"

#include <cstring>

void TMFrame::OnDataEvent(WPARAM wParam, LPARAM lParam)
{
    const uint32_t kind = uint32_t(wParam) >> 16, sub = uint32_t(wParam) & 0xFFFF;
    if (kind == 1) {
        if ((sub == kEventQuote || sub == kEventInstrument) && lParam) OnQuote(sub, reinterpret_cast<const void*>(lParam));
    } else if (kind == 0) {
        if (sub == kEventOpenView) OpenView(reinterpret_cast<const VIEW_ATTR_15*>(lParam));
        else if (sub == kEventClock) OnClock(int32_t(lParam));
        else if (sub == kEventMarketState) OnMarketState(lParam);
    } else if (kind == 2 && sub == kEventRestart) {
        OnRestartOrder();
    }
}

void TMFrame::OnQuote(WPARAM sub, const void* entryPointer)
{
    // The ring's slot stays valid while the client waits for this call.
    const auto* entry = static_cast<const CHANGEENTRY*>(entryPointer);
    const STKPTR& key = entry->stock;
    const uint32_t flags = entry->flags;
    // The latency points record only with the "/latency" option.
    TimeRecorder& recorder = TimeRecorder::Instance();
    const bool timed = recorder.Recording();
    auto latency = [&](uint32_t node) {
        if (timed) recorder.Record(0, false, node);
    };

    latency(1);
    BroadcastToViews(NOTIFY_DATA, key, 0, int32_t(flags));
    latency(2);

    // The records by direct indexing; a handle outside the tables reaches
    // only the views.
    TMarketData* market = key.market < MarketCount ? GetMarket(key.market) : nullptr;
    if (!market || key.index >= market->stockCount || !market->reals || !market->stocks) return;
    const STKREAL& quote = market->reals[key.index];
    const STKINFO& info = market->stocks[key.index];

    if (sub == kEventQuote) CheckStopOrders(key, quote, info);
    latency(3);

    if (key == TradeInstrument || key == TradeBook::Instance().contract) {
        const int32_t mode = TradeSettings.OrderPanelMode;
        if (mode == omKeyboard || mode == omQuickHand || mode == omArbitrage)
            FillOrderPrice(key, quote);
        else if (mode == omNormal && TradeBook::Instance().priceWord >= 0)
            FillOrderPrice(key, quote);
    }
    latency(4);

    if (O1->Checked && Alarm) CheckAlertQuote(key, quote);
    latency(5);

    NotifySeriesOfQuote(key, quote, flags);
    latency(6);

    for (const STKPTR& index : IndexStore) {
        if (index.IsNone()) continue;
        if (index == key) {
            InvalidateIndexPanel();
            break;
        }
    }
    if (DrawGrid1->Visible) UpdateQuoteStrip(key);
    latency(7);
}

void TMFrame::CheckStopOrders(const STKPTR& stock, const STKREAL& quote, const STKINFO& info)
{
    StopEngine::Instance().CheckStopOrders(stock, quote, info);
}

void TMFrame::FillOrderPrice(const STKPTR& stock, const STKREAL& quote)
{
    TradeBook& book = TradeBook::Instance();
    int word = book.priceWord;
    // The chart's order price: the normal panel's word, else the last price.
    if (TradeSettings.OrderPanelMode != omNormal || word < 0) word = 2;
    const int32_t price = ResolvePriceWord(word, quote, book.buySide);
    if (price) book.orderPrice = price;
    // The order panel's own display compares before it repaints.
    TradePanel->FillOrderPrice(stock, &quote);
}

void TMFrame::CheckAlertQuote(const STKPTR& stock, const STKREAL& quote) { Alarm->CheckQuote(stock, quote); }

void TMFrame::NotifySeriesOfQuote(const STKPTR& stock, const STKREAL& quote, uint32_t flags)
{
    NotifyAgentsOfQuote(stock, quote, uint16_t(flags));
}

void TMFrame::InvalidateIndexPanel()
{
    if (!IndexPanelCycle) {
        IndexPanelCycle = new TPaintCycle(this);
        IndexPanelCycle->OnPaint = [this] { Panel2->Invalidate(); };
    }
    IndexPanelCycle->Request();
}

void TMFrame::UpdateQuoteStrip(const STKPTR& stock) { RedrawQuoteStripStock(stock); }

void TMFrame::BroadcastToViews(int code, const STKPTR& stock, int32_t a, int32_t b)
{
    if (code == NOTIFY_BLOCK_CHANGED && DrawGrid1->Visible && QuoteRowBlockId == a) {
        LayoutQuoteStrip(true);
        RebuildSubscription(true);
        DrawGrid1->Invalidate();
    }
    if (!PageWindow) return;
    // Last to first, by index: a view may not change the page while it is
    // told, but the count is read each time so that a removal cannot run
    // past the end.
    for (int i = PageWindow->subWindows.GetCount() - 1; i >= 0; --i) {
        if (i >= PageWindow->subWindows.GetCount()) continue;
        TMultiViewChild* child = PageWindow->subWindows.GetItems()[i];
        if (child && child->initialised && child->attr.viewKind != VIEW_KIND_EMPTY) child->Notify(code, stock, a, b);
    }
}

void TMFrame::OpenView(const VIEW_ATTR_15* attr)
{
    if (!PageWindow || !attr) return;
    VIEW_ATTR_15 copy = *attr;
    if (PageWindow->ShowStockInLinkedViews(&copy, PageWindow->maximised != nullptr)) return;
    if (!PageWindow->current || !PageWindow->current->pageNode) return;
    TMultiViewChild* view = PageWindow->ChangeView(PageWindow->current->pageNode, &copy, true, 1, true);
    if (!view || copy.viewKind != VIEW_KIND_TREND) return;
    auto* trend = dynamic_cast<TrendChartPort*>(view);
    if (trend && T1->Checked != trend->IsTickMode()) trend->N16Click(nullptr);
}

void TMFrame::OnClock(int32_t minute)
{
    ServerMinute = minute;
    Panel6->Invalidate();
    // Midnight at UTC+8: yesterday's fired alerts are armed again.
    if ((LastClockMinute / 60 + 8) % 24 == 23 && (ServerMinute / 60 + 8) % 24 == 0 && Alarm) {
        for (auto it = Alarm->alerts.rbegin(); it != Alarm->alerts.rend(); ++it) {
            it->triggered = 0;
            std::memset(it->triggerTimes, 0, sizeof it->triggerTimes);
        }
        RebuildSubscription(true);
    }
    LastClockMinute = ServerMinute;
}

void TMFrame::OnMarketState(LPARAM lParam)
{
    const int index = int((lParam >> 8) & 0xFF);
    const int status = int(lParam & 0xFF);
    // The index comes with the message: an unknown market is ignored.
    TMarketData* market = index < MarketCount ? GetMarket(uint8_t(index)) : nullptr;
    if (!market) return;
    // The quote client marks a market whose status it changed for a new day.
    if (status != 2 && !market->newDay) return;
    market->newDay = 0;
    Panel2->Invalidate();
    RefreshMarket(index);
    const uint8_t kind = market->info.kind;
    if (kind == 0 || kind == 1 || kind == 5)
        MarketReloadPending[index] = true;
    else
        RebuildSubscription(false);
}

void TMFrame::OnRestartOrder()
{
    MessageBoxA(GetHandle(), "因系统重要数据升级，客户端必须立刻重启，点击确定完成重启。", "提示",
                MB_OK | MB_ICONINFORMATION);
    RestartRequested = true;
    QuitWithoutAsking = true;
    Close();
}

void TMFrame::LoadIndexStore()
{
    SBStockDataCenter& store = SBStockDataCenter::Instance();
    store.Load(nullptr);
    for (int i = 0; i < kIndexStoreRoom; ++i) IndexStore[i] = i < store.count ? store.stocks[size_t(i)] : STKPTR();
    ++IndexStoreLoads;
    Panel2->Invalidate();
}
