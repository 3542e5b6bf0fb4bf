// The trend chart's mouse: activation, the title-strip buttons and their
// overlay menu, the drags of the pane split and of the tick chart's time
// band, the cross-hair with its value and time labels, and the cursor shape.
#include "rend_form.h"

#include "formula/formula_helpers.h"
#include "marketdata/data_agent.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/refer_mgr.h"
#include "marketdata/stock_lookup.h"
#include "platform/windows/menu.h"
#include "views/multi_view_main.h"
#include "views/view_helpers.h"
#include "views/view_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Null when the market number lies outside the table or its slot is empty, so each caller tests
// the result before using it.
TMarketData* MarketOf(const STKPTR& stock) { return stock.market < MarketCount ? MarketTable[stock.market] : nullptr; }

HWND MainWindow()
{
    ViewHost* host = GetViewHost();
    return host ? host->MainWindowHandle() : nullptr;
}

// All four edges count as inside, so a rectangle left at zeros would still hold the point 0,0.
// StrictlyInside refuses the edges, and a zeroed rectangle then holds no point at all.
bool Inside(const RECT& r, int32_t x, int32_t y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

bool StrictlyInside(const RECT& r, int32_t x, int32_t y)
{
    return x > r.left && x < r.right && y > r.top && y < r.bottom;
}

// The left edge is excluded and the other three are included, so a pointer resting on the left
// frame line gets no labels.
bool InPlot(const RECT& r, int32_t x, int32_t y) { return y >= r.top && y <= r.bottom && x > r.left && x <= r.right; }

const char* StockName(const STKINFO* info) { return info->name[0] ? info->name : info->code; }

// The value text without its leading blanks.
const char* Trimmed(const char* text)
{
    while (*text == ' ') ++text;
    // The result points into the caller's buffer and lives no longer than it. The blanks come from
    // the minimum width of six in FormatCursorValue, which turns 9.50 into two blanks and four
    // characters.
    return text;
}

}  // namespace

// Walks the whole list. The menu uses the answer both for the check marks and to decide whether a
// choice adds or removes.
bool TRendForm::IsOverlay(const STKPTR& stock) const
{
    for (const COverlappedStock* o = Overlays; o; o = o->next)
        if (o->stock == stock) return true;
    return false;
}

// ---- buttons and drags ----

void TRendForm::FormMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    Activate();
    if (button == mbLeft && Inside(OverlayButtonRect, x, y)) {
        DrawOverlayButton(nullptr);
        ShowOverlayMenu();
    } else if (button == mbLeft && Inside(OptionsButtonRect, x, y)) {
        // The message is posted, so the board is handled after this mouse handler has returned.
        // HandleAllocated is asked first because reading Handle creates the window when there is
        // none.
        if (container && container->HandleAllocated())
            PostMessageA(container->Handle, WM_VIEW_SHOW_OPTIONBOARD, 0, reinterpret_cast<LPARAM>(this));
        return;
    }
    if (button == mbLeft) {
        // The catch zone is four pixels to either side: with the split at 200, y from 196 to 204
        // starts a drag. Both charts are armed without asking which one is shown, since each
        // tracking method looks at its own flag only and FormMouseUp clears both.
        const int32_t split = MultiTrend.GetVolumeTop();
        if (split - 5 < y && y < split + 5) MultiTrend.SetSplitDragging(true);
        const int32_t tickSplit = TickChart.volumeTop;
        if (tickSplit - 5 < y && y < tickSplit + 5) TickChart.splitDragging = 1;
    }
    // panX is the point the pan is measured from. TrackTickCursor moves it on each time the chart
    // has shifted by a tick or more.
    RECT band{};
    TickChart.GetTimeBandRect(&band);
    if (StrictlyInside(band, x, y)) {
        TickChart.panning = 1;
        TickChart.panX = x;
    }
}

void TRendForm::FormMouseMove(TObject*, TShiftState, int x, int y)
{
    MouseX = x;
    MouseY = y;
    // One request is enough until its message has come, so the flag keeps it from being repeated
    // at each move.
    if (!MouseTracked && HandleAllocated()) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_HOVER, Handle, HOVER_DEFAULT};
        ::TrackMouseEvent(&track);
        MouseTracked = 1;
    }
    // Swallows a single move. MouseX and MouseY have already taken the position, but LastMouseX,
    // LastMouseY and the cursor feedback stay as they were.
    if (IgnoreMouseMove) {
        IgnoreMouseMove = 0;
        return;
    }
    if (SidePageShown()) return;
    if (IsTickMode()) {
        // With no tick under x a null readout is passed on. The value label is still drawn then,
        // while the time label stays empty.
        TICKREC* tick = TickChart.SetCursorAt(x);
        TRENDPOINT r{};
        if (tick) r = TickReadout(*tick, x, y);
        TrackTickCursor(x, y, tick ? &r : nullptr, 0);
    } else {
        bool history = false;
        TRENDPOINT* point = MultiTrend.FindPointAt(x, &history);
        MultiTrend.SetCursorAt(x);
        TrackMinuteCursor(x, y, point, history);
    }
    LastMouseX = x;
    LastMouseY = y;
    DrawOverlayButton(nullptr);
    DrawOptionsButton(nullptr);
}

void TRendForm::FormMouseUp(TObject*, TMouseButton, TShiftState, int, int y)
{
    // Turns the release height into the price pane's share of the plot, kept between 0.1 and 0.9
    // so that neither pane vanishes. In a plot from 100 to 500, y 380 gives 0.7 and y 490 gives
    // 0.975, cut to 0.9. A plot without height falls back to 0.7.
    auto share = [y](const RECT& plot) {
        const double h = double(plot.bottom - plot.top);
        const double s = h > 0 ? (y - plot.top) / h : 0.7;
        return float(std::clamp(s, 0.1, 0.9));
    };
    // SplitLineShown has to be cleared before the refresh, because RefreshChart returns early for
    // a chart while it is set. A drag that drew its line ends in a reload, a mere click on the
    // split in a plain refresh.
    auto finish = [this]() {
        Panel1->Invalidate();
        if (SplitLineShown) {
            SplitLineShown = 0;
            RefreshChart(true);
        } else {
            RefreshChart(false);
        }
        SplitLineY = 0;
    };
    if (MultiTrend.IsSplitDragging() && attr.viewFlags == 0) {
        RECT plot{};
        MultiTrend.GetPlotRect(&plot);
        const float s = share(plot);
        MultiTrend.SetPriceRatio(s);
        ResetPriceVolumeRange(s);
        // The flag goes down before finish, since RefreshChart replays the mouse move. Were the
        // drag still on, that move would draw the line again and set SplitLineShown, blocking
        // later refreshes.
        MultiTrend.SetSplitDragging(false);
        finish();
    }
    if (TickChart.splitDragging && IsTickMode() && !SidePageShown()) {
        RECT plot{};
        TickChart.GetPlotRect(&plot);
        TickChart.priceRatio = share(plot);
        TickChart.splitDragging = 0;
        finish();
    }
    // Also ends drags that were armed for the chart not on show; they are dropped without changing
    // any ratio.
    MultiTrend.SetSplitDragging(false);
    TickChart.splitDragging = 0;
    TickChart.panning = 0;
    TickChart.panX = 0;
}

void TRendForm::FormDblClick(TObject*)
{
    if (SidePageShown()) return;
    // Switching on draws nothing by itself: the next tracked move shows the watch page and the
    // cross. Switching off has to erase both here.
    CrossHairOn = CrossHairOn ? 0 : 1;
    if (!CrossHairOn) {
        EraseCrossHair();
        WatchPage->Visible = false;
    } else {
        CrossX = CrossY = 0;
    }
}

// A click on a child window does not reach the form's own mouse handler, so the panels activate
// the form themselves.
void TRendForm::WatchPageMouseDown(TObject*, TMouseButton, TShiftState, int, int) { Activate(); }

void TRendForm::Panel5MouseDown(TObject*, TMouseButton, TShiftState, int, int) { Activate(); }

// ---- the overlay menu ----

int32_t TRendForm::AppendMarketMenuItems(int16_t marketKey, uint8_t typeCode, int32_t position, HMENU menu,
                                         std::vector<STKPTR>& keys)
{
    // An unknown market or an empty slot adds no items and hands back the position unchanged, so
    // the caller can chain one market after another.
    const uint8_t m = FindMarketIndex(marketKey);
    if (m >= MarketCount || !MarketTable[m]) return position;
    const TMarketData* market = MarketTable[m];
    for (uint16_t i = 0; i < market->stockCount; ++i) {
        const STKINFO* info = &market->stocks[i];
        if (info->type != typeCode) continue;
        const STKPTR stock(info);
        ::InsertMenuA(menu, UINT(position), MF_BYPOSITION | MF_STRING | (IsOverlay(stock) ? MF_CHECKED : 0),
                      UINT_PTR(position + 1), StockName(info));
        // Keeps the list in step with the menu: the item at a position has that position plus one
        // as its id and its key at the same position. The third item is id 3 and keys[2]. Ids
        // start at 1 because the menu returns 0 when it is dismissed.
        keys.resize(size_t(position) + 1);
        keys[size_t(position)] = stock;
        ++position;
    }
    return position;
}

void TRendForm::ShowOverlayMenu()
{
    // One key per instrument item, as many as there are candidates.
    std::vector<STKPTR> keys;
    HMENU menu = ::CreatePopupMenu();
    if (!menu) return;
    constexpr UINT kChoose = 1000, kCancel = 1001;
    const STKINFO* reference = FindStockInMarket("000300", 0);
    const TMarketData* market = MarketOf(attr.stock);
    // An instrument of type 0 in either of these two markets is offered the reference and its
    // fellow instruments, the same list the reference itself gets.
    const bool indexFuture =
        market && (market->marketKey == 2300 || market->marketKey == 21004) && attr.stock.type == 0;
    const bool isReference = reference && STKPTR(reference) == attr.stock;
    int32_t position = 0;
    // An ordinary instrument lists the overlays it already has, all of them checked, so picking
    // one takes it off. Adding goes through the choose item instead.
    if (market && !indexFuture && !isReference) {
        for (const COverlappedStock* o = Overlays; o; o = o->next) {
            // An overlay whose instrument record is not found is still listed, under the code kept
            // in its own node, so it can be removed.
            const STKINFO* info = GetStockInfo(o->stock);
            ::AppendMenuA(menu, MF_STRING | MF_CHECKED, UINT_PTR(position + 1), info ? StockName(info) : o->code);
            keys.push_back(o->stock);
            ++position;
        }
        if (position > 0) ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    } else {
        // Without the reference the numbering simply starts with the first market's items, so ids
        // and keys still agree.
        if (reference) {
            const STKPTR stock(reference);
            ::AppendMenuA(menu, MF_STRING | (IsOverlay(stock) ? MF_CHECKED : 0), UINT_PTR(position + 1),
                          StockName(reference));
            keys.push_back(stock);
            ++position;
        }
        position = AppendMarketMenuItems(21004, 0, position, menu, keys);
        position = AppendMarketMenuItems(2300, 0, position, menu, keys);
        ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    }
    ::AppendMenuA(menu, MF_STRING, kChoose, "选择商品 (&S)");
    ::AppendMenuA(menu, MF_STRING | (OverlaysShown() ? 0 : MF_GRAYED), kCancel, "取消叠加 (&C)");
    // The pointer may still carry a drag shape from the last move, and the menu loop starts before
    // another move can reset it.
    CursorIndex = 0;
    if (HandleAllocated()) ::SetCursor(Cursors[0]);
    // The button rectangle is in client coordinates while TrackPopupMenu wants screen ones. The
    // menu hangs from the button's lower left corner.
    POINT at{OverlayButtonRect.left, OverlayButtonRect.bottom};
    if (HandleAllocated()) ::ClientToScreen(Handle, &at);
    // Holds the handle only while the menu is up. It is cleared before the menu is destroyed, so
    // no dead handle can be read from it.
    OverlayMenu = menu;
    // With TPM_RETURNCMD the call waits and returns the chosen id itself, or 0 when nothing was
    // chosen, which matches none of the branches below.
    const UINT chosen = UINT(::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, 0,
                                              HandleAllocated() ? GetHandle() : nullptr, nullptr));
    OverlayMenu = nullptr;
    ::DestroyMenu(menu);
    if (chosen >= 1 && chosen <= keys.size()) {
        const STKPTR stock = keys[chosen - 1];
        if (IsOverlay(stock))
            RemoveOverlay(stock);
        else
            AddOverlay(stock, true);
    } else if (chosen == kChoose) {
        N13Click(nullptr);
    } else if (chosen == kCancel) {
        N15Click(nullptr);
    }
}

void TRendForm::RemoveOverlay(const STKPTR& stock)
{
    // Walks the links rather than the nodes, so the first overlay is unhooked in the same way as
    // one in the middle. An instrument that is not in the list ends the walk at a null link and
    // nothing happens.
    COverlappedStock** link = &Overlays;
    while (*link && !((*link)->stock == stock)) link = &(*link)->next;
    COverlappedStock* found = *link;
    if (!found) return;
    *link = found->next;
    found->next = nullptr;
    HWND window = HandleAllocated() ? GetHandle() : nullptr;
    // The subscription is given up while the node still knows its agent; -1 stands for none. Only
    // then may the data be released and the node deleted.
    if (found->trendAgent != -1 && window)
        CDataAgent::Unsubscribe(found->trendAgent, reinterpret_cast<intptr_t>(window), AGENT_BY_WINDOW);
    found->trendAgent = -1;
    found->ReleaseData(window);
    delete found;
    // Both calls come after the node has left the list, as the minute refresh walks Overlays to
    // fill the chart's slots.
    SubscribeData(0);
    RefreshChart(true);
    if (HWND main = MainWindow()) PostMessageA(main, WM_REBUILD_SUBSCRIPTION, 0, 0);
}

// ---- cursor feedback ----

void TRendForm::FormatCursorValue(double value, double unit, uint32_t divisor, uint32_t decimals, bool noDivisorIsOne,
                                  char* out, size_t size) const
{
    // -1 stands for no value and is shown as zero.
    if (value == -1) value = 0;
    // A converted display replaces the instrument's decimals and factor together. Otherwise a raw
    // 123450 with unit 1, divisor 100 and two decimals prints as 1234.50.
    const int32_t shown = ShowConverted ? ConvertedDecimals : int32_t(decimals);
    const double factor = ShowConverted ? CurrencyFactor : 1.0;
    double d = double(divisor);
    // A missing divisor either counts as one or makes the whole text a zero, as the caller asks;
    // in neither case is there a division by zero.
    if (d == 0) d = noDivisorIsOne ? 1.0 : 0.0;
    char format[16];
    // Builds the format at run time, such as %6.2f. The clamp keeps the decimals to one digit, so
    // the text fits its buffer.
    std::snprintf(format, sizeof format, "%%6.%df", std::clamp(shown, 0, 9));
    std::snprintf(out, size, format, d != 0 ? value * factor * unit / d : 0.0);
}

void TRendForm::TrackMinuteCursor(int32_t x, int32_t y, TRENDPOINT* point, bool hideChange)
{
    if (CrossHairOn) {
        WatchPage->Visible = true;
        FillReadout(point);
    } else {
        WatchPage->Visible = false;
    }
    (void)hideChange;
    RECT plot{};
    MultiTrend.GetPlotRect(&plot);
    // The first day lends its divisor, decimals and volume top to the value label, whichever day
    // the pointer is over.
    _TickData* first = MultiTrend.GetDay(0);
    if (first && InPlot(plot, x, y)) {
        char value[64] = {}, time[32] = {};
        RECT volume{};
        first->GetVolumeRect(&volume);
        const STKINFO* info = GetStockInfo(attr.stock);
        const TMarketData* market = MarketOf(attr.stock);
        if (y < volume.top) {
            FormatCursorValue(MultiTrend.YToPrice(y), double(GetPriceUnit(attr)), first->priceDivisor,
                              first->decimals, false, value, sizeof value);
        } else {
            // -1 means no volume at this height, and the label stays empty. With the cross-hair on
            // the instrument's volume unit divides the figure, without it a fixed 100 does for the
            // kinds and types named here. Negative values are raised to zero before the unsigned
            // conversion, and fractions are cut: 2590 over 100 shows 25.
            const double v = MultiTrend.YToVolume(y);
            if (v != -1) {
                double shown = v;
                if (CrossHairOn) {
                    if (info && info->volumeUnit) shown = v / info->volumeUnit;
                } else if (market && (market->info.kind == 0 || market->info.kind == 3 ||
                                      market->IsIndexType(attr.stock.type))) {
                    shown = v / 100;
                }
                std::snprintf(value, sizeof value, "%u", uint32_t(std::max(0.0, shown)));
            }
        }
        if (point && market) {
            // Hours after midnight stay on the 48-hour clock of the evening's
            // date until folded.
            _TickData* day = MultiTrend.GetDay(std::max(MultiTrend.cursorDay, 0));
            if (!day) day = first;
            // The order matters: the point's hour is set first, folded into a real date next, and
            // only then moved to the reference time. The label's month and day can therefore
            // differ from the trade date.
            DATETIME t = ToCalendarDate(attr.stock.market, day->tradeDate);
            t.hour = point->hour;
            t.minute = point->minute;
            t = DATETIME::FoldNightHour(t, market->GetFridayNightLimit());
            if (ReferMgr) t = ReferMgr->MarketDateTimeToRefer(attr.stock.market, t);
            std::snprintf(time, sizeof time, CrossHairOn ? "%02d-%02d %02d:%02d" : "%02d/%02d %02d:%02d", t.month,
                          t.day, t.hour, t.minute);
        }
        const int32_t bottom = ChartRect.bottom - MultiTrend.bottomMargin;
        if (CrossHairOn)
            DrawCrossHair(x, y, Trimmed(value), time, ChartRect.right, bottom);
        else
            ShowCursorLabels(x, y, Trimmed(value), time, ChartRect.right, bottom);
    }
    if (CrossHairOn && OverlaysShown()) {
        if (Panel1->Visible) DrawOverlayLegend(nullptr);
    }
    const int32_t split = MultiTrend.GetVolumeTop();
    // Once a drag has begun the shape stays, even when the pointer leaves the narrow zone around
    // the split.
    if ((split - 5 < y && y < split + 5) || MultiTrend.IsSplitDragging()) {
        CursorIndex = 1;
        if (MultiTrend.IsSplitDragging()) {
            const int32_t left = ChartRect.left, right = ChartRect.right;
            const int32_t leftWidth = MultiTrend.leftMargin, rightWidth = MultiTrend.rightMargin;
            // With the cross-hair on, the line is drawn in the two margins only. Each call gets
            // the new line and the one of the move before, so SplitLineY may be updated only after
            // the drawing.
            if (CrossHairOn) {
                DrawSplitDragLine(RECT{left, y, left + leftWidth, y},
                                  RECT{left, SplitLineY, left + leftWidth, SplitLineY});
                DrawSplitDragLine(RECT{right - rightWidth, y, right, y},
                                  RECT{right - rightWidth, SplitLineY, right, SplitLineY});
            } else {
                DrawSplitDragLine(RECT{left, y, right, y}, RECT{left, SplitLineY, right, SplitLineY});
            }
            // While this is set RefreshChart leaves the charts alone, so incoming data does not
            // paint over the drag. FormMouseUp clears it.
            SplitLineShown = 1;
            SplitLineY = y;
        }
    } else {
        CursorIndex = 0;
    }
}

void TRendForm::TrackTickCursor(int32_t x, int32_t y, const TRENDPOINT* record, bool keyboard)
{
    if (CrossHairOn) {
        WatchPage->Visible = true;
        FillReadout(record);
    } else {
        WatchPage->Visible = false;
    }
    RECT plot{};
    TickChart.GetPlotRect(&plot);
    if (InPlot(plot, x, y)) {
        char value[64] = {}, time[32] = {};
        RECT volume{};
        TickChart.GetVolumePlotRect(&volume);
        if (y < volume.top) {
            // The keyboard path asks for the price in another way and applies no price unit to it,
            // while the mouse path multiplies by the unit. A zero divisor counts as one only with
            // the cross-hair off.
            const double price = keyboard ? TickChart.PriceAt(y, true) : TickChart.PriceAt(y, false);
            const double unit = keyboard ? 1.0 : double(GetPriceUnit(attr));
            FormatCursorValue(price, unit, TickChart.priceDivisor, TickChart.decimals, !CrossHairOn, value,
                              sizeof value);
        } else {
            const double v = TickChart.VolumeAt(y);
            if (v != -1) std::snprintf(value, sizeof value, "%u", uint32_t(std::max(0.0, v)));
        }
        if (record) {
            if (const TMarketData* market = MarketOf(attr.stock)) {
                // The date comes from the market's trade date and only hour and minute from the
                // record. The time is packed because the reference conversion used here works on
                // packed times.
                const DATETIME trade = market->GetTradeDate();
                DATETIME t = trade;
                t.hour = record->hour;
                t.minute = record->minute;
                PACKTIME packed = t.ToPackTime();
                if (ReferMgr) packed = ReferMgr->MarketTimeToRefer(attr.stock.market, packed);
                std::snprintf(time, sizeof time, CrossHairOn ? "%02u-%02u %02u:%02u" : "%02u/%02u %02u:%02u",
                              PackTimeMonth(packed), PackTimeDay(packed), PackTimeHour(packed), PackTimeMinute(packed));
            }
        }
        const int32_t bottom = ChartRect.bottom - TickChart.bottomMargin;
        if (CrossHairOn)
            DrawCrossHair(x, y, Trimmed(value), time, ChartRect.right, bottom);
        else
            ShowCursorLabels(x, y, Trimmed(value), time, ChartRect.right, bottom);
    }
    const int32_t split = TickChart.volumeTop;
    if ((split - 5 < y && y < split + 5) || TickChart.splitDragging) {
        CursorIndex = 1;
        if (TickChart.splitDragging) {
            DrawSplitDragLine(RECT{ChartRect.left, y, ChartRect.right, y},
                              RECT{ChartRect.left, SplitLineY, ChartRect.right, SplitLineY});
            SplitLineY = y;
            SplitLineShown = 1;
        }
    } else {
        CursorIndex = 0;
    }
    // Tested after the split, so the pan shape wins where both would apply.
    RECT band{};
    TickChart.GetTimeBandRect(&band);
    if (StrictlyInside(band, x, y) || TickChart.panning) {
        CursorIndex = 2;
        if (TickChart.panning && TickChart.zoom > 0) {
            // Dragging to the left shows later ticks. From panX 300 to x 290 at a zoom of 4 the
            // quotient is 2.5, cut to 2 ticks. A move worth less than one tick leaves panX alone,
            // so slow drags add up.
            const int32_t n = int32_t((TickChart.panX - x) / TickChart.zoom);
            if (n != 0) {
                const int32_t first = TickChart.firstTick < 0 ? 0 : TickChart.firstTick;
                // The inner max keeps the upper bound at zero for an empty list, since clamp needs
                // its bounds in order.
                TickChart.firstTick = std::clamp(first + n, 0, std::max(0, TickChart.GetCount() - 1));
                TickChart.followEnd = 0;
                // Set before the refresh, which replays the mouse move and comes back here. With
                // panX equal to x the second pass finds no shift and the recursion ends.
                TickChart.panX = x;
                RefreshChart(false);
            }
        }
    }
}
