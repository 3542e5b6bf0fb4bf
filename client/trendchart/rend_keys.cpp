// The trend chart's keys: the cross-hair, the zoom of the lightning chart,
// the days of the minute chart, stepping the cursor, paging the tick list
// and flipping through instruments.
#include "rend_form.h"

#include "foundation/display_settings.h"
#include "formula/formula_helpers.h"
#include "marketdata/data_agent.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "platform/canvas/gdi.h"
#include "platform/windows/keys.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "views/cmd_box.h"
#include "views/multi_view_main.h"
#include "views/view_helpers.h"
#include "views/view_host.h"

#include <algorithm>
#include <cmath>

namespace {

// Null for a market index outside the table; the day keys then do nothing and the tick list keeps
// its default column width.
TMarketData* MarketOf(const STKPTR& stock) { return stock.market < MarketCount ? MarketTable[stock.market] : nullptr; }

// Null without a host, so the result is tested before a message is posted to it.
HWND MainWindow()
{
    ViewHost* host = GetViewHost();
    return host ? host->MainWindowHandle() : nullptr;
}

// Two dates are in play: the calendar is asked with the trade date, the weekend-night test with
// the calendar date converted from it. Swapping them would test the wrong day.
bool ShowsTradingDay(const TMarketData& market, const DATETIME& date)
{
    return market.IsTradingDay(date) && !market.IsWeekendNightTime(ToCalendarDate(market.marketIndex, date));
}

// Leaves the starting day before it tests, so each call moves at least one day. It must follow the
// same rule as the recall menu's stepping, or the arrow keys and the menu would show different
// days.
void StepToTradingDay(const TMarketData& market, DATETIME& date, bool forward)
{
    for (int i = 0; i < 400; ++i) {
        if (forward)
            date.NextDay();
        else
            date.PrevDay();
        if (ShowsTradingDay(market, date)) return;
    }
}

}  // namespace

bool TRendForm::SidePageShown() const
{
    return (attr.viewFlags & (TREND_TICK_DETAIL_PAGE | TREND_PRICE_VOLUME_PAGE)) != 0;
}

// Builds the readout from the tick record itself, so it does not depend on the drawn points. Open
// interest fills two fields, its own and the amount.
TRENDPOINT TRendForm::TickReadout(const TICKREC& tick, int32_t x, int32_t y) const
{
    TRENDPOINT r{};
    r.x = x;
    r.y = y;
    const PACKTIME t = SecondTimeToPackedTime(tick.time);
    r.hour = int32_t(PackTimeHour(t));
    r.minute = int32_t(PackTimeMinute(t));
    r.price = tick.price;
    r.value = float(tick.price);
    r.volume = tick.volume;
    r.openInterest = tick.openInterest;
    r.amount = double(tick.openInterest);
    return r;
}

void TRendForm::MovePointer(int32_t x, int32_t y)
{
    // Takes client coordinates, which cannot be converted to the screen without a window. Moving
    // the pointer brings a mouse move message, so callers that have already drawn the cross-hair
    // set IgnoreMouseMove first.
    if (!HandleAllocated()) return;
    POINT p{x, y};
    ::ClientToScreen(Handle, &p);
    ::SetCursorPos(p.x, p.y);
}

void TRendForm::CrossHairOff()
{
    // Erased while CrossHairOn is still set, so the lines go before the state that describes them.
    EraseCrossHair();
    WatchPage->Visible = false;
    CrossHairOn = 0;
}

void TRendForm::CrossHairAtPointer()
{
    POINT p{};
    ::GetCursorPos(&p);
    if (HandleAllocated()) ::ScreenToClient(Handle, &p);
    // Set before tracking, since the cross-hair is drawn right here and a mouse move should not do
    // it again.
    IgnoreMouseMove = 1;
    CrossHairOn = 1;
    CrossX = CrossY = 0;
    LastMouseX = p.x;
    LastMouseY = p.y;
    if (IsTickMode()) {
        TICKREC* tick = TickChart.SetCursorAt(p.x);
        TRENDPOINT r{};
        if (tick) r = TickReadout(*tick, p.x, p.y);
        // Without a tick under the pointer the position is still tracked, but with a null readout
        // in place of an all-zero one.
        TrackTickCursor(p.x, p.y, tick ? &r : nullptr, 0);
    } else {
        bool history = false;
        TRENDPOINT* point = MultiTrend.FindPointAt(p.x, &history);
        TrackMinuteCursor(p.x, p.y, point, history);
    }
}

// ---- keys ----

void TRendForm::FormKeyDown(TObject* sender, WORD& key, TShiftState shift)
{
    // A call without a sender is the page window's request to step through the handed-over list;
    // none of the chart's own keys apply to it.
    if (!sender) {
        StepHandedList(key, shift);
        return;
    }
    const bool side = SidePageShown();
    const bool tickPage = (attr.viewFlags & TREND_TICK_DETAIL_PAGE) != 0;
    const bool priceVolumePage = (attr.viewFlags & TREND_PRICE_VOLUME_PAGE) != 0;
    const bool ctrl = shift.Contains(ssCtrl), withShift = shift.Contains(ssShift);
    switch (key) {
    case VK_RETURN:
        if (side) break;
        // With bit 9 clear, Enter does what KeckfmClick does; with it set, Enter switches the
        // cross-hair on and off.
        if (!(attr.property & 0x200u))
            KeckfmClick(nullptr);
        else if (CrossHairOn)
            CrossHairOff();
        else
            CrossHairAtPointer();
        break;
    case VK_ESCAPE: EscapeKey(); break;
    case VK_PRIOR:
    case VK_NEXT:
        // The page keys turn the tick list when its page is open. Otherwise they change the
        // instrument, except on the price-volume page or while ticks are browsed.
        if (tickPage)
            PageTickList(key);
        else if (!priceVolumePage && !TickBrowse)
            FlipInstrument(key == VK_NEXT);
        break;
    case VK_HOME:
    case VK_END:
        if (tickPage) {
            PageTickList(key);
            // A zero key tells the VCL that the key has been used up, so it is not handled again.
            key = 0;
        } else if (!priceVolumePage && !TickBrowse) {
            if (key == VK_HOME)
                CursorToFirstPoint();
            else
                CursorToLastPoint();
        }
        break;
    case VK_LEFT:
    case VK_RIGHT:
        if (side) break;
        // In the lightning chart Ctrl is tested before Shift, so Ctrl+Shift with an arrow moves a
        // full page, not half a one.
        if (!IsTickMode())
            StepMinuteCursor(key == VK_RIGHT);
        else if (ctrl)
            key == VK_RIGHT ? TickPageForward() : TickPageBack();
        else if (withShift)
            key == VK_RIGHT ? TickHalfPageForward() : TickHalfPageBack();
        else
            StepTickCursor(key == VK_RIGHT);
        break;
    case VK_UP:
    case VK_DOWN:
        if (TickBrowse && Panel1->Visible) break;
        if (side) break;
        // Up shows less in more detail in both charts: larger ticks in the lightning chart, fewer
        // days in the minute chart.
        if (IsTickMode())
            ZoomTicks(key == VK_UP);
        else if (key == VK_UP)
            FewerDays();
        else
            MoreDays();
        break;
    default: break;
    }
}

void TRendForm::FormKeyUp(TObject*, WORD& key, TShiftState)
{
    if (key != VK_PRIOR && key != VK_NEXT) return;
    // Windows repeats key-down while a key is held but sends one key-up. The flag set by
    // FlipInstrument therefore lasts through a run of flips, and the subscription is rebuilt once
    // at its end.
    InstrumentFlipping = 0;
    if (HWND main = MainWindow()) PostMessageA(main, WM_REBUILD_SUBSCRIPTION, 0, 0);
}

void TRendForm::StepHandedList(WORD& key, TShiftState shift)
{
    // The page window's previous / next instrument of the handed-over list:
    // Left/Right in the lightning chart, Down/Up in the minute chart.
    if (!shift.Contains(ssShift)) return;
    int step = 0;
    if (IsTickMode())
        step = key == VK_LEFT ? -1 : key == VK_RIGHT ? 1 : 0;
    else
        step = key == VK_DOWN ? -1 : key == VK_UP ? 1 : 0;
    STOCKLIST* list = StockListGet(stockList.list);
    // Without a step or a filled list the key is left as it is. The empty case must go before the
    // remainder below, which would divide by zero.
    if (!step || !list || list->count == 0) return;
    StockListBusy = 1;
    const int32_t n = int32_t(list->count);
    // Adding n before the second remainder makes the position wrap at both ends: at position 0 of
    // 5, a step of -1 gives (-1 + 5) % 5 = 4.
    stockList.position = ((stockList.position + step) % n + n) % n;
    attr.stockListIndex = stockList.position;
    const STKPTR next = list->items[stockList.position];
    key = 0;
    // The step may land on the instrument already shown, as in a list of one. No notice is sent
    // then, so the busy mark is taken back here.
    if (next == attr.stock) {
        StockListBusy = 0;
        return;
    }
    Notify(NOTIFY_SHOW_STOCK, next, int32_t(attr.blockId), 0);
}

void TRendForm::EscapeKey()
{
    // Escape undoes one layer per press: first the side page, then the cross-hair, and last the
    // view itself.
    if (SidePageShown()) {
        if (IsTickMode()) {
            // The lightning mode flag is kept here, so closing a side page returns to the
            // lightning chart. The branch below clears it as well and drops the overlays.
            attr.viewFlags &= ~uint32_t(1 | TREND_TICK_DETAIL_PAGE | TREND_PRICE_VOLUME_PAGE);
            TickChart.firstTick = -1;
            TickChart.followEnd = 1;
        } else {
            ReleaseOverlays();
            MultiTrend.ClearOverlays();
            OverlaysOn = 0;
            attr.viewFlags &= ~uint32_t(1 | TREND_TICK_DETAIL_PAGE | TREND_PRICE_VOLUME_PAGE | TREND_LIGHTNING_MODE);
        }
        Panel2->Visible = false;
        Panel3->Visible = false;
        RefreshChart(true);
        // Shown without activation, so the keyboard focus stays with the chart.
        if (CmdBox && CmdBox->window) ShowWindow(CmdBox->window, SW_SHOWNOACTIVATE);
        return;
    }
    if (CrossHairOn) {
        CrossHairOff();
        return;
    }
    if (container && container->HandleAllocated())
        PostMessageA(container->Handle, WM_VIEW_BACK, 0, reinterpret_cast<LPARAM>(this));
}

void TRendForm::PageTickList(WORD key)
{
    // Text can be measured without a window too, on a memory context. The two kinds must be given
    // back differently: ReleaseDC for a borrowed one, DeleteDC for a created one.
    HDC dc = HandleAllocated() ? ::GetDC(Handle) : CreateCompatibleDC(nullptr);
    HFONT figures = CreateStyleFont(5), text = CreateStyleFont(4);
    const SIZE zero = FontTextSize(dc, figures, "0");
    const SIZE branch = FontTextSize(dc, text, "支");
    DeleteObject(figures);
    DeleteObject(text);
    if (HandleAllocated())
        ::ReleaseDC(Handle, dc);
    else
        DeleteDC(dc);
    const int32_t w = zero.cx, w1 = branch.cx;
    // A row is 1.4 times the taller of the two fonts: 20 pixels of text give a row of 28.
    const int32_t r = std::max(1, int32_t(std::max(zero.cy, branch.cy) * 1.4));
    // The default column is 29 digits wide, or 203 pixels with digits of 7. Market kinds 5 and 1
    // have other columns, 26 and 36 digits plus two wide characters.
    int32_t c = 6 * w + 8 * w + 6 * w + 9 * w;
    if (const TMarketData* market = MarketOf(attr.stock)) {
        if (market->info.kind == 5) c = 6 * w + 8 * w + 6 * w + 5 * w + (2 * w1 + w);
        if (market->info.kind == 1) c = 6 * w + 8 * w + 6 * w + 3 * 5 * w + (2 * w1 + w);
    }
    // At least one column and one row, or a tiny panel would lead to a division by zero. A panel
    // of 812 by 588 with columns of 203 and rows of 28 holds 4 columns of 20 rows, one row being
    // held back: a page of 80 ticks.
    const int32_t columns = std::max(1, int32_t(OwnerDrawPanel1->Width) / std::max(c, 1));
    const int32_t rows = std::max(1, int32_t(OwnerDrawPanel1->Height) / r - 1);
    const int32_t page = columns * rows;
    int32_t n = 0;
    if (TickAgent != -1)
        if (const CDataAgent* agent = GetDataAgent(TickAgent)) {
            const void* records = nullptr;
            agent->GetRecords(&records, &n);
            if (!records) n = 0;
        }
    int32_t top = int32_t(OwnerDrawPanel1->Tag);
    // A Tag of -1 means the list follows the newest tick. Its first tick is worked out in whole
    // columns: 90 ticks in columns of 20 fill 5, and with 4 visible the list starts at tick 20.
    if (top == -1) {
        const int32_t filled = (n + rows - 1) / rows;
        top = filled > columns ? (filled - columns) * rows : 0;
    }
    int32_t next = top;
    switch (key) {
    case VK_PRIOR: next = std::max(0, top - page); break;
    // If the page after this one would reach the end, the list goes back to following. With 300
    // ticks and a page of 80, the starts run 0, 80, 160 and then -1.
    case VK_NEXT: next = top + 2 * page >= n ? -1 : top + page; break;
    // If all ticks fit on one page, the first page is also the last, and the list goes on
    // following.
    case VK_HOME: next = page >= n ? -1 : 0; break;
    case VK_END: next = -1; break;
    default: return;
    }
    OwnerDrawPanel1->Tag = next;
    OwnerDrawPanel1->Invalidate();
}

void TRendForm::FlipInstrument(bool next)
{
    // The next instrument opens at its newest ticks, whatever part of the day was in view for this
    // one.
    TickChart.firstTick = -1;
    TickChart.followEnd = 1;
    InstrumentFlipping = 1;
    STKPTR stock;
    // A handed-over list goes before the block's order; it wraps around at both ends as in
    // StepHandedList.
    if (STOCKLIST* list = StockListGet(stockList.list); list && list->count > 0) {
        const int32_t n = int32_t(list->count);
        stockList.position = ((stockList.position + (next ? 1 : -1)) % n + n) % n;
        attr.stockListIndex = stockList.position;
        stock = list->items[stockList.position];
        StockListBusy = 1;
    } else {
        stock = next ? NextStockInBlock(uint16_t(attr.blockId), attr.stock)
                     : PrevStockInBlock(uint16_t(attr.blockId), attr.stock);
        // The block gave no other instrument, so the market's own order decides.
        if (stock == attr.stock || stock.IsNone()) {
            const TMarketData* market = MarketOf(attr.stock);
            stock = next ? GetNextStock(market, attr.stock) : GetPrevStock(market, attr.stock);
        }
    }
    if (!stock.IsNone()) Notify(NOTIFY_SHOW_STOCK, stock, int32_t(attr.blockId), 0);
    // The busy mark covers the notice above, which runs with the list position already moved, and
    // is cleared on both paths.
    StockListBusy = 0;
    // The VCL raises an error when focus is given to a control that cannot take it, hence the
    // test.
    if (HandleAllocated() && CanFocus()) SetFocus();
}

// ---- lightning chart ----

void TRendForm::ZoomTicks(bool in)
{
    float& z = TickChart.zoom;
    if (in) {
        if (z >= 5) return;
        // Below 1 the zoom doubles but stops at 1; from there it grows by one: 0.25, 0.5, 1, 2, up
        // to 5. Zooming out takes the same steps back.
        z = z < 1 ? std::min(z * 2, 1.0f) : z + 1;
        TickChart.firstTick = -1;
        TickChart.followEnd = 1;
        RefreshChart(true);
        return;
    }
    if (z > 1) {
        z -= 1;
    } else {
        // Halving has no fixed lower limit; it stops once the whole day is in view, where a
        // smaller zoom would show nothing more.
        const bool wholeDay = TickChart.firstTick == 0 && TickChart.endTick == TickChart.GetCount();
        if (wholeDay) return;
        z /= 2;
    }
    RefreshChart(true);
}

void TRendForm::StepTickCursor(bool right)
{
    // The cursor stands at the left edge with earlier ticks beyond it. The window moves by one
    // tick and stops following the end before the cursor steps, so that the tick it steps to is
    // already in view.
    if (!right && TickChart.cursorTick == TickChart.firstTick && TickChart.firstTick > 0) {
        TickChart.firstTick = std::max(0, TickChart.firstTick - 1);
        TickChart.followEnd = 0;
        RefreshChart(false);
    } else if (right && TickChart.cursorTick == TickChart.endTick - 1) {
        // At the right edge a first tick of -1 leaves the window to be placed at the end of the
        // day again; if later ticks remain, it moves on by one.
        if (TickChart.endTick == TickChart.GetCount())
            TickChart.firstTick = -1;
        else
            ++TickChart.firstTick;
        RefreshChart(false);
    }
    int32_t x = 0, y = 0;
    TICKREC* tick = right ? TickChart.CursorNext(&x, &y) : TickChart.CursorPrev(&x, &y);
    if (!tick) return;
    LastMouseY = y;
    // The pointer follows the cursor, and the mouse move this causes must not track a second time;
    // the readout is drawn below.
    IgnoreMouseMove = 1;
    MovePointer(x, y);
    if (!CrossHairOn) {
        CrossHairOn = 1;
        CrossX = CrossY = 0;
    }
    const TRENDPOINT r = TickReadout(*tick, x, y);
    TrackTickCursor(x, y, &r, 1);
}

// ---- minute chart ----

void TRendForm::StepMinuteCursor(bool right)
{
    POINT p{};
    ::GetCursorPos(&p);
    if (HandleAllocated()) ::ScreenToClient(Handle, &p);
    if (_TickData* first = MultiTrend.GetDay(0)) {
        const int32_t top = first->priceRect.top + 2 * MultiTrend.titleHeight, bottom = first->priceRect.bottom;
        // A pointer outside the price area is brought to its middle: with the area from 40 to 240,
        // y becomes 141. Inside the area its height is kept.
        if (p.y < top || p.y >= bottom) p.y = (top + bottom) / 2 + 1;
    }
    int32_t x = 0;
    TRENDPOINT* point = nullptr;
    const int32_t last = MultiTrend.GetDayCount() - 1;
    // Several minutes can share one pixel column when many days are shown. The step is repeated
    // until x changes, so that a key press moves the cursor visibly; the guard bounds the search.
    for (int guard = 0; guard < 4 * TREND_POINT_ROOM; ++guard) {
        const int32_t before = point ? point->x : MultiTrend.cursorX;
        point = right ? MultiTrend.CursorNext(&x) : MultiTrend.CursorPrev(&x);
        if (!point || point->x != before) break;
        const bool atFirst = MultiTrend.cursorDay == 0 && MultiTrend.cursorIndex == 0;
        _TickData* lastDay = MultiTrend.GetDay(last);
        const bool atLast = lastDay && MultiTrend.cursorDay == last &&
                            MultiTrend.cursorIndex >= lastDay->GetMinuteCount() - 1;
        // At the first or last minute of the chart no other x can follow, so the search ends
        // there.
        if (right ? atLast : atFirst) break;
    }
    if (point) x = point->x;
    if (!CrossHairOn) {
        CrossHairOn = 1;
        CrossX = CrossY = 0;
    }
    RECT plot{};
    MultiTrend.GetPlotRect(&plot);
    // With no point, or one left of the plot, the cursor goes just inside the left border and is
    // tracked without a readout.
    if (!point || x < plot.left) {
        x = plot.left + 1;
        TrackMinuteCursor(x, p.y, nullptr, false);
    }
    // The mouse move that follows draws the cross-hair at the point.
    MovePointer(x, p.y);
}

void TRendForm::FewerDays()
{
    const int32_t n = MultiTrend.GetDayCount();
    if (n == 0) return;
    // Several days lose the oldest. A single past day moves one trading day further back instead,
    // and a single live day stays as it is.
    if (n > 1) {
        MultiTrend.RemoveFirstDay();
        RefreshChart(false);
        return;
    }
    _TickData* day = MultiTrend.GetDay(0);
    TMarketData* market = MarketOf(attr.stock);
    if (!day->isHistory || !market) return;
    // The date is changed in the day itself, because ReloadDay takes the date to read from there.
    StepToTradingDay(*market, day->tradeDate, false);
    ReloadDay(day);
    RefreshChart(false);
}

void TRendForm::ReloadDay(_TickData* day)
{
    // The buffers are kept and filled again. The counts go to 0 first, so a failed read shows an
    // empty day and not the minutes of the date before.
    day->SetMinuteCount(0);
    if (day->GetMinutes()) LoadHistoryDay(day, int32_t(requestTag));
    int32_t slot = 0;
    for (COverlappedStock* o = Overlays; o && slot < TREND_OVERLAY_SLOTS; o = o->next, ++slot) {
        day->SetOverlayCount(slot, 0);
        if (day->GetOverlayMinutes(slot)) LoadOverlayHistoryDay(day, int32_t(requestTag), o->stock, slot);
    }
}

void TRendForm::MoreDays()
{
    const int32_t n = MultiTrend.GetDayCount();
    TMarketData* market = MarketOf(attr.stock);
    if (n == 0 || n >= 10 || !market) return;
    _TickData* oldest = MultiTrend.GetDay(0);
    // The reverse of FewerDays: a single past day walks forward one trading day at a time and
    // becomes live on reaching today. Further days are added once the live day is shown.
    if (n == 1 && oldest->isHistory) {
        StepToTradingDay(*market, oldest->tradeDate, true);
        DATETIME today = market->GetTradeDate();
        today.ClearTime();
        if (!oldest->tradeDate.SameDate(today)) {
            ReloadDay(oldest);
        } else {
            oldest->isHistory = 0;
            MakeNewestDayLive(today);
        }
        RefreshChart(false);
        return;
    }
    // The date and the overlay details are copied before the insertion, which puts a new day at
    // index 0; the old pointer is not used after it.
    const DATETIME date = oldest->tradeDate;
    const uint8_t marked = oldest->hasOverlays;
    const uint32_t overlayCount = oldest->overlayCount;
    STKPTR stocks[TREND_OVERLAY_SLOTS];
    for (int32_t s = 0; s < TREND_OVERLAY_SLOTS; ++s) stocks[s] = oldest->overlayStocks[s];
    if (!MultiTrend.InsertHistoryDay(nullptr, 0, attr)) return;
    _TickData* day = MultiTrend.GetDay(0);
    day->tradeDate = date;
    day->hasOverlays = marked;
    day->overlayCount = overlayCount;
    for (int32_t s = 0; s < TREND_OVERLAY_SLOTS; ++s) day->overlayStocks[s] = stocks[s];
    day->stock = attr.stock;
    // The new day starts with the date of the former oldest day and steps back from it: with a
    // closed weekend, Monday gives Friday.
    StepToTradingDay(*market, day->tradeDate, false);
    day->tradeDate.ClearTime();
    // A count of -1 marks a buffer still waiting for data and stays if the read cannot be made;
    // without a buffer there is nothing to wait for.
    day->SetMinuteCount(day->GetMinutes() ? -1 : 0);
    for (int32_t s = 0; s < TREND_OVERLAY_SLOTS; ++s) day->SetOverlayCount(s, day->GetOverlayMinutes(s) ? -1 : 0);
    LoadHistoryDay(day, int32_t(requestTag));
    int32_t slot = 0;
    for (COverlappedStock* o = Overlays; o && slot < TREND_OVERLAY_SLOTS; o = o->next, ++slot)
        LoadOverlayHistoryDay(day, int32_t(requestTag), o->stock, slot);
    RefreshChart(false);
}

// ---- Home and End ----

void TRendForm::CursorToFirstPoint() { CursorToEnd(false); }

void TRendForm::CursorToLastPoint() { CursorToEnd(true); }

void TRendForm::CursorToEnd(bool last)
{
    if (!CrossHairOn) {
        CrossHairOn = 1;
        CrossX = CrossY = 0;
    }
    // Any view flag leads to the ticks; the minute chart is handled below.
    if (attr.viewFlags != 0) {
        TRENDPOINT* points = TickChart.GetPricePoints();
        TICKREC* ticks = TickChart.GetTicks();
        const int32_t visible = TickChart.GetVisibleCount();
        if (!points || !ticks || visible <= 0) return;
        // The points cover just the visible ticks, while the ticks cover the day, so the two
        // indexes differ. With endTick 500 and 120 visible, the ends are ticks 380 and 499, at
        // points 0 and 119.
        const int32_t first = std::max(0, TickChart.endTick - visible);
        const int32_t tick = last ? TickChart.endTick - 1 : first;
        if (tick < 0 || tick >= TickChart.GetCount()) return;
        const TRENDPOINT& point = points[last ? visible - 1 : 0];
        LastMouseY = point.y;
        IgnoreMouseMove = 1;
        MovePointer(point.x, point.y);
        const TRENDPOINT r = TickReadout(ticks[tick], point.x, point.y);
        TrackTickCursor(point.x, LastMouseY, &r, 1);
        // Set after tracking, so that the next arrow key steps from exactly this tick.
        TickChart.cursorTick = tick;
        return;
    }
    // Home and End stay within the day the cursor is in; they do not run to the ends of a chart of
    // several days.
    _TickData* day = MultiTrend.GetDay(MultiTrend.cursorDay);
    if (!day) return;
    TRENDPOINT* points = day->GetPoints();
    const int32_t count = day->GetMinuteCount();
    // This also turns away a day still marked -1, whose points cannot be used yet.
    if (!points || count <= 0) return;
    const int32_t index = last ? count - 1 : 0;
    TRENDPOINT& point = points[index];
    MovePointer(point.x, LastMouseY);
    TrackMinuteCursor(point.x, LastMouseY, &point, day->isHistory != 0);
    // Set last, so the cursor stands on this very minute even if neighbouring minutes share its x.
    MultiTrend.cursorIndex = index;
}
