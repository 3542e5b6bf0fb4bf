// The trend chart's data: the series subscriptions of the instrument and of
// its overlays, the notices of the main window and the forced reload.
#include "rend_form.h"

#include "formula/formula_helpers.h"
#include "marketdata/data_agent.h"
#include "marketdata/detail_items.h"
#include "marketdata/info_client_link.h"
#include "marketdata/market_data.h"
#include "marketdata/market_files.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "platform/base/gbk.h"
#include "platform/files/fileapi.h"
#include "platform/system/clock.h"
#include "platform/windows/keys.h"
#include "vcl/grids.h"
#include "views/view_helpers.h"
#include "views/view_host.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string>

namespace {

// The instrument and tick count of the last forced reload, shared by every
// trend chart so that two charts of one instrument do not reload twice.
STKPTR lastReloadStock;
DWORD lastReloadTick = 0;

// Null when there is no view host, so callers test the result before sending to it.
HWND MainWindow()
{
    ViewHost* host = GetViewHost();
    return host ? host->MainWindowHandle() : nullptr;
}

// Market and index alone identify an instrument; other fields of STKPTR play no part in the
// comparison.
bool SameStock(const STKPTR& a, const STKPTR& b) { return a.market == b.market && a.index == b.index; }

// -1 marks a series that isn't subscribed. The agent may also be gone, in which case nothing is
// reloaded.
void ReloadSeries(int32_t index)
{
    if (index == -1) return;
    if (CDataAgent* agent = GetDataAgent(index)) agent->Reload();
}

}  // namespace

bool TRendForm::IsOwnStock(const STKPTR& stock) const { return SameStock(stock, attr.stock); }

// Mode 0 replaces the subscriptions with ones for the current instrument and its overlays; mode 1
// keeps them and has their agents reload. Another mode is just noted in requests.
void TRendForm::SubscribeData(int32_t mode)
{
    requests.push_back("subscribe " + std::to_string(mode));
    if (mode == 1) {
        ReloadSeries(TrendAgent);
        ReloadSeries(RecentTickAgent);
        ReloadSeries(TickAgent);
        for (COverlappedStock* o = Overlays; o; o = o->next) ReloadSeries(o->trendAgent);
        return;
    }
    if (mode != 0) return;
    LoadInstrumentSettings();
    const STKINFO* info = GetStockInfo(attr.stock);
    // An unknown instrument returns before anything is unsubscribed, so the earlier subscriptions
    // stay in place.
    if (!info) return;
    CopyGbkCut(StockCode, sizeof StockCode, info->code);

    const intptr_t window = reinterpret_cast<intptr_t>(GetHandle());
    // The old subscription is given up before its index is overwritten, as nothing else here
    // remembers it. The window handle identifies the subscriber in both calls.
    if (TrendAgent != -1) CDataAgent::Unsubscribe(TrendAgent, window, AGENT_BY_WINDOW);
    TrendAgent = CDataAgent::Subscribe(attr.stock, AGENT_TREND, 0, window, AGENT_BY_WINDOW);
    for (COverlappedStock* o = Overlays; o; o = o->next) {
        if (o->trendAgent != -1) CDataAgent::Unsubscribe(o->trendAgent, window, AGENT_BY_WINDOW);
        o->trendAgent = CDataAgent::Subscribe(o->stock, AGENT_TREND, 0, window, AGENT_BY_WINDOW);
    }
    if (RecentTickAgent != -1) CDataAgent::Unsubscribe(RecentTickAgent, window, AGENT_BY_WINDOW);
    RecentTickAgent = CDataAgent::Subscribe(attr.stock, AGENT_TICK_LIST, 0, window, AGENT_BY_WINDOW);
    if (TickAgent != -1) CDataAgent::Unsubscribe(TickAgent, window, AGENT_BY_WINDOW);
    // The full tick series is subscribed again only under the condition below, so the released
    // index must not linger: the code further down and mode 1 would take it for a live one.
    TickAgent = -1;
    const uint32_t pages = TREND_TICK_DETAIL_PAGE | TREND_PRICE_VOLUME_PAGE | TREND_LIGHTNING_MODE;
    // Full ticks are needed for a large-volume threshold above 1 or for one of the three pages
    // drawn by TickChart; otherwise the recent tick list is enough.
    if (BigVolThreshold > 1 || (attr.viewFlags & pages))
        TickAgent = CDataAgent::Subscribe(attr.stock, AGENT_TICKS, 0, window, AGENT_BY_WINDOW);

    TickChart.firstTick = -1;
    const void* ticks = nullptr;
    int32_t tickCount = 0;
    if (TickAgent != -1)
        if (const CDataAgent* agent = GetDataAgent(TickAgent)) agent->GetRecords(&ticks, &tickCount);
    // Called without a tick subscription too, with no records and a count of 0, so that the chart
    // doesn't go on using the previous instrument's ticks.
    TickChart.SetTicks(static_cast<const TICKREC*>(ticks), ticks ? tickCount : 0, attr);

    StringGrid1->Invalidate();
    LayoutTickGrid(true);
    StringGrid1->Update();
    PriceVolume->Invalidate();
    StringGrid1->Tag = -1;
}

// Appends an instrument to the overlay chain, unless it is the chart's own, already chained,
// unknown, or the slots are full. A chart holding a single history day loads the overlay from
// stored minutes and returns; otherwise redraw decides whether to subscribe and refresh now.
void TRendForm::AddOverlay(STKPTR stock, bool redraw)
{
    if (IsOwnStock(stock)) return;
    int32_t chained = 0;
    COverlappedStock* last = nullptr;
    // One pass looks for a duplicate, counts the chain and finds its end. New overlays go to the
    // end, so the existing ones keep their slots and colours.
    for (COverlappedStock* o = Overlays; o; o = o->next) {
        if (SameStock(o->stock, stock)) return;
        ++chained;
        last = o;
    }
    if (chained >= TREND_OVERLAY_SLOTS) return;
    const STKINFO* info = GetStockInfo(stock);
    if (!info) return;
    auto* overlay = new (std::nothrow) COverlappedStock;
    if (!overlay) return;
    overlay->stockInfo = info;
    const char* alias = GetStockAlias(stock);
    const char* text = alias && alias[0] ? alias : info->code;
    CopyGbkCut(overlay->code, sizeof overlay->code, text);
    // The cast matters because toupper is undefined for negative values, which bytes above 127
    // become where char is signed.
    for (char& c : overlay->code) c = char(std::toupper(static_cast<unsigned char>(c)));
    overlay->stock = stock;
    overlay->trendAgent =
        CDataAgent::Subscribe(stock, AGENT_TREND, 0, reinterpret_cast<intptr_t>(GetHandle()), AGENT_BY_WINDOW);
    overlay->mode = 0;
    (last ? last->next : Overlays) = overlay;
    // Counts the new overlay as well, so the first one makes overlayCount 2 below.
    ++chained;
    OverlaysOn = 1;

    _TickData* day = MultiTrend.GetDayCount() == 1 ? MultiTrend.GetDay(0) : nullptr;
    if (day && day->isHistory && OverlaysShown()) {
        int32_t slot = 0;
        for (COverlappedStock* o = Overlays; o && slot < TREND_OVERLAY_SLOTS; o = o->next) day->overlayStocks[slot++] = o->stock;
        day->hasOverlays = 1;
        day->overlayCount = uint32_t(chained + 1);
        day->stock = attr.stock;
        day->LoadHistory(nullptr, 0, attr);
        // A zero count marks the minutes as not loaded, so old ones aren't taken for the new data
        // if loading fails or is skipped.
        day->SetMinuteCount(0);
        if (day->GetMinutes()) LoadHistoryDay(day, 0);
        // Slots past the chain hold no instrument to load.
        for (int32_t s = 0; s < TREND_OVERLAY_SLOTS; ++s) {
            day->SetOverlayCount(s, 0);
            if (s < slot && day->GetOverlayMinutes(s)) LoadOverlayHistoryDay(day, 0, day->overlayStocks[s], s);
        }
        RefreshChart(false);
        // The live path below isn't needed for a history day, so the redraw argument has no effect
        // here.
        return;
    }
    if (!redraw) return;
    SubscribeData(0);
    // Busy is set and the timer stopped for the length of the refresh. The timer restarts at the
    // end if a repaint is still pending.
    Busy = 1;
    Timer1->Enabled = false;
    if (RefreshChart(true)) {
        Busy = 0;
        if (HWND main = MainWindow()) PostMessageA(main, WM_REBUILD_SUBSCRIPTION, 0, 0);
    } else {
        // When the refresh fails, all overlays are dropped, not just the new one, and the chart is
        // subscribed and drawn again without them.
        N15Click(nullptr);
        Busy = 0;
    }
    Timer1->Enabled = RepaintPending != 0;
}

void TRendForm::N13Click(TObject*)
{
    ViewHost* host = GetViewHost();
    if (!host) return;
    STKPTR chosen;
    // A result other than 1 means nothing was chosen, and the overlays stay as they are.
    if (host->PickInstrument(GetHandle(), uint16_t(attr.blockId), attr.stock, chosen) == 1) AddOverlay(chosen, true);
}

// The chain is released before SubscribeData, which walks it and would otherwise subscribe the
// overlays again.
void TRendForm::N15Click(TObject*)
{
    OverlaysOn = 0;
    ReleaseOverlays();
    MultiTrend.ClearOverlays();
    SubscribeData(0);
    RefreshChart(true);
    if (HWND main = MainWindow()) PostMessageA(main, WM_REBUILD_SUBSCRIPTION, 0, 0);
}

// Loads the day's own minutes first, then the overlays in chain order, so that slot numbers agree
// with those used by the legend.
void TRendForm::LoadDayWithOverlays(_TickData* day)
{
    LoadHistoryDay(day, 0);
    int32_t slot = 0;
    for (COverlappedStock* o = Overlays; o && slot < TREND_OVERLAY_SLOTS; o = o->next, ++slot)
        LoadOverlayHistoryDay(day, 0, o->stock, slot);
}

// Loads the stored minutes of the history days again, for example after the instrument has
// changed. With one day, the flag chooses between loading all series or none (true) and loading
// each series that has a buffer (false).
void TRendForm::ReloadHistoryDays(bool oneDayNeedsAllBuffers)
{
    ForgetOverlayHistory();
    const int32_t n = MultiTrend.GetDayCount();
    if (n > 1) {
        // Starts at n - 2 because the last day is the live one and gets its data from the
        // subscription; of four days, 2, 1 and 0 are loaded.
        for (int32_t i = n - 2; i >= 0; --i) {
            _TickData* day = MultiTrend.GetDay(i);
            // The count says "not loaded" until the loader sets it.
            day->SetMinuteCount(0);
            for (int32_t s = 0; s < TREND_OVERLAY_SLOTS; ++s) day->SetOverlayCount(s, 0);
            if (day->GetMinutes()) LoadDayWithOverlays(day);
        }
        return;
    }
    _TickData* day = MultiTrend.GetDay(0);
    // Covers an empty chart, where GetDay returns null, as well as a single live day, which has no
    // stored minutes to load.
    if (!day || !day->isHistory) return;
    day->SetMinuteCount(0);
    bool buffers = day->GetMinutes() != nullptr;
    for (int32_t s = 0; s < TREND_OVERLAY_SLOTS; ++s) day->SetOverlayCount(s, 0);
    if (oneDayNeedsAllBuffers) {
        int32_t slot = 0;
        // One missing overlay buffer is enough to leave the day unloaded, with its counts at 0.
        for (COverlappedStock* o = Overlays; o && slot < TREND_OVERLAY_SLOTS; o = o->next, ++slot)
            buffers = buffers && day->GetOverlayMinutes(slot);
        if (buffers) LoadDayWithOverlays(day);
        return;
    }
    if (day->GetMinutes()) LoadHistoryDay(day, 0);
    int32_t slot = 0;
    for (COverlappedStock* o = Overlays; o && slot < TREND_OVERLAY_SLOTS; o = o->next, ++slot)
        if (day->GetOverlayMinutes(slot)) LoadOverlayHistoryDay(day, 0, o->stock, slot);
}

void TRendForm::ShowStock(STKPTR stock, int32_t blockId, intptr_t source)
{
    // StockListBusy protects the list for one call: when set, the list is kept and the flag
    // cleared, so the next call releases it.
    if (!StockListBusy) {
        stockList.Release();
        attr.stockList = 0;
    }
    StockListBusy = 0;
    ShowNotifiedStock(this, stockList, NOTIFY_SHOW_STOCK, stock, blockId, source);
    // An index has no lightning chart nor side pages: it shows its minutes.
    if (IsIndexInstrument()) attr.viewFlags = 0;
    if (active)
        if (ViewHost* host = GetViewHost()) host->SetOrderContract(attr.stock, 1);
    // The loader fills a buffer of DETAIL_ITEM_ROOM bytes, and just the part that fits the view
    // attributes is kept.
    uint8_t items[DETAIL_ITEM_ROOM] = {};
    LoadDetailItemsFor(attr.stock, items, false);
    std::memcpy(attr.detailItems, items, sizeof attr.detailItems);
    // Subscribing reads attr.stock and the view flags, so it comes after both have been settled
    // above. The refresh follows once the live series and the history days are in place.
    SubscribeData(0);
    ReloadHistoryDays(true);
    TickChart.firstTick = -1;
    TickChart.followEnd = 1;
    RefreshChart(true);
    ResetSidePanel();
    MsgPage->Invalidate();
    PriceVolume->Invalidate();
    if (HWND main = MainWindow()) {
        // SendMessage returns after the main window has handled the message, while the rebuild
        // below is queued. During InstrumentFlipping the rebuild is left out.
        SendMessageA(main, WM_USER + 1527, 0, reinterpret_cast<LPARAM>(this));
        if (!InstrumentFlipping) PostMessageA(main, WM_REBUILD_SUBSCRIPTION, 0, 0);
    }
}

// Reloads the one day whose stored minutes have changed and stops there; a date not on the chart
// does nothing.
void TRendForm::StoredMinutesChanged(PACKTIME date)
{
    for (int32_t i = 0; i < MultiTrend.GetDayCount(); ++i) {
        _TickData* day = MultiTrend.GetDay(i);
        // A day keeps its trade date, while the notice carries a calendar date, so it is converted
        // before the comparison. Times of day are ignored.
        const PACKTIME calendar = ToCalendarDate(attr.stock.market, day->tradeDate).ToPackTime();
        if (PackTimeDate(calendar) != PackTimeDate(date)) continue;
        ForgetOverlayHistory(day);
        day->SetMinuteCount(0);
        const int32_t count = LoadHistoryDay(day, 0);
        // A negative count reports a failed load and leaves the day at 0, that is, not loaded.
        if (count >= 0) day->SetMinuteCount(count);
        for (int32_t s = 0; s < TREND_OVERLAY_SLOTS; ++s) {
            day->SetOverlayCount(s, 0);
            if (!day->GetOverlayMinutes(s)) continue;
            const int32_t n = LoadOverlayHistoryDay(day, 0, day->overlayStocks[s], s);
            if (n >= 0) day->SetOverlayCount(s, n);
        }
        RefreshChart(false);
        return;
    }
}

// Refresh and zoom notices are turned into key presses posted to the window, so they take the
// keyboard's path after this call has returned. A zoom of 1 becomes the up key and -1 the down
// key.
int32_t TRendForm::Notify(int32_t code, STKPTR stock, int32_t p1, intptr_t p2)
{
    switch (code) {
    case NOTIFY_DATA: return TDrawView::Notify(code, stock, p1, p2);
    case NOTIFY_SHOW_STOCK:
        if (!IsOwnStock(stock))
            ShowStock(stock, p1, p2);
        else if (const auto* from = reinterpret_cast<const VIEW_ATTR_15*>(p2); from && from->stockList)
            // The sender added a reference to its list for this view; the
            // chart stays as it is but keeps the list, or the reference
            // would never be given back.
            ShowNotifiedStock(this, stockList, code, stock, p1, p2);
        return 0;
    case NOTIFY_REFRESH:
        if (p1 == 0) {
            PostMessageA(GetHandle(), WM_KEYDOWN, VK_NEXT, 0);
            PostMessageA(GetHandle(), WM_KEYUP, VK_NEXT, 0);
        }
        return 0;
    case NOTIFY_ZOOM:
        if (p1 == 1 || p1 == -1) PostMessageA(GetHandle(), WM_KEYDOWN, p1 == 1 ? VK_UP : VK_DOWN, 0);
        return 0;
    case NOTIFY_RELOAD_MINUTES: StoredMinutesChanged(PACKTIME(uint32_t(p1))); return 0;
    default: return 0;
    }
}

void TRendForm::ReloadData()
{
    const DWORD now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 it
    // gives 512 milliseconds. A second request for the same instrument within 2000 milliseconds is
    // dropped.
    if (SameStock(lastReloadStock, attr.stock) && DWORD(now - lastReloadTick) < 2000) return;
    lastReloadStock = attr.stock;
    lastReloadTick = now;
    if (!HasInfoClient()) return;
    const STKINFO* info = GetStockInfo(attr.stock);
    const TMarketData* market = StockMarket(attr.stock);
    if (!info || !market) return;
    // The code comes from the server: only a plain file name may have its
    // files deleted, so nothing outside the market's data folder goes.
    if (IsServerFileCode(info->code, sizeof info->code)) {
        // The stored files are deleted before the series reload below, so that the old files
        // aren't read back. Empty paths are skipped, and a failed deletion doesn't stop the
        // reload.
        for (const std::string& path :
             {TickFilePath(*market, info->code, false), HistoryTrendFilePath(*market, info->code),
              TrendFilePath(*market, info->code), TickFilePath(*market, info->code, true)})
            if (!path.empty()) DeleteFileA(path.c_str());
    }
    TickChart.firstTick = -1;
    TickChart.followEnd = 1;
    ForgetOverlayHistory();
    // Mode 1 keeps the subscriptions, as the instrument is the same and just its data has to come
    // again.
    SubscribeData(1);
    ReloadHistoryDays(false);
    if (HWND main = MainWindow()) PostMessageA(main, WM_REBUILD_SUBSCRIPTION, 1, 0);
    RefreshChart(true);
}
