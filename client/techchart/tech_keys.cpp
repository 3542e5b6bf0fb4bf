// The K-line chart's keyboard: cursor bar and cross-hair, scrolling and
// zoom, instrument stepping (loaded once the key is released, so a held key
// only walks the side page), Esc and Enter, Delete of one object per press,
// and the sub-chart indicator cycling.
#include "tech_form.h"
#include "formula/formula_helpers.h"
#include "formula/vm_index.h"
#include "formula/vm_index_manager.h"
#include "foundation/configure_mgr.h"
#include "marketdata/data_agent.h"
#include "marketdata/market_info.h"
#include "marketdata/stkptr.h"
#include "platform/base/gbk.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "vcl/grids.h"
#include "vcl/menus.h"
#include "vcl/stdctrls.h"
#include "views/cmd_box.h"
#include "views/multi_view_main.h"
#include "views/view_helpers.h"
#include "views/view_host.h"
#include "views/view_records.h"
#include "line_object.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr uint8_t kClrFontIni = 5;
constexpr uint32_t kViewFlagDataTable = 2;
constexpr uint32_t kPropertyEnterDoubleClick = 0x200;
// The highest index into the zoom tables, so it is one less than the number of levels.
constexpr int32_t kMaxZoom = KLINE_ZOOM_LEVELS - 1;
// Put into cursorIndex when that is 0 after a keyboard move. It differs from 3 and 6, the values
// for which DeleteKey looks for a drawn line.
constexpr uint32_t kKeyboardCursor = 8;

HWND MainWindowHandle()
{
    ViewHost* host = GetViewHost();
    return host ? host->MainWindowHandle() : nullptr;
}

bool SameStock(const STKPTR& a, const STKPTR& b) { return a.market == b.market && a.index == b.index; }

// The lengths are capped because a name may fill its whole field without a closing zero.
bool NameIs(const char* a, const char* b)
{
    return GbkEqualNoCase(std::string_view(a, strnlen(a, VMINDEX_NAME_SIZE)),
                          std::string_view(b, strnlen(b, VMINDEX_NAME_SIZE)));
}

// The first output variable of an indicator (the spread line of a spread).
const CVmIndexVariable* FirstOutput(const CVmIndex* index)
{
    // A null indicator yields null, so callers may pass an empty pane.
    for (const CVmIndexVariable* v = index ? index->variables : nullptr; v; v = v->next)
        if (v->flags & VMVAR_OUTPUT) return v;
    return nullptr;
}

}  // namespace

// ---- geometry of the keys ----

int32_t TTechForm::VisibleSlots() const { return int32_t(std::max(0.0, double(PlotWidth()) / Pitch())); }

// The first bar of the newest view, which fills 93 percent of the plot and leaves a margin on the
// right. At 1000 pixels and a pitch of 9 it holds 103 bars, so 500 bars start at 397; with too few
// bars the answer is 0.
int32_t TTechForm::NewestStart() const
{
    const auto m = int64_t(std::max(0.0, double(PlotWidth()) * 0.93 / Pitch()));
    return m >= int64_t(timeAxisCount) ? 0 : int32_t(int64_t(timeAxisCount) - m);
}

// A point left of the plot gives the first visible bar. There is no upper limit, so callers
// compare the result with timeAxisCount or the last bar.
int32_t TTechForm::BarAtX(int x) const
{
    const int32_t first = GetFirstVisibleBar();
    if (x < InnerLeft()) return first;
    return first + int32_t(double(x - InnerLeft()) / Pitch());
}

// The centre lies one gap and half a bar width into the slot: with a width of 6 and a gap of 2,
// the first visible bar is centred 5 pixels in. The zoom index is capped before the tables are
// read.
int TTechForm::BarCentreX(int32_t bar) const
{
    const uint32_t z = std::min<uint32_t>(zoomLevel, kMaxZoom);
    const int offset = InnerLeft() - chartRect.left;
    return paneRects[0].left + offset +
           int(ZoomBarWidth[z] * 0.5 + ZoomBarGap[z] + Pitch() * double(bar - GetFirstVisibleBar()));
}

int TTechForm::MainPaneY(double value) const
{
    const RECT& r = paneRects[0];
    const double low = paneRanges[0].low, high = paneRanges[0].high;
    // Written as a negation so that a flat range and a range that isn't a number both end on the
    // base line instead of dividing by zero.
    if (!(high > low)) return r.bottom - 3;
    // The low maps to three pixels above the pane's bottom and the high to just below the legend.
    return r.bottom - 3 - int((value - low) * double(r.bottom - 3 - r.top - KLINE_LEGEND_HEIGHT) / (high - low));
}

// True while a button is held, a border is dragged or the axis is empty; the key handlers then
// leave the view alone.
bool TTechForm::Busy() const { return buttonHeld || dragBorder || timeAxisCount == 0; }

void TTechForm::CursorBarPoint(int& x, int& y) const
{
    x = BarCentreX(cursorBar);
    // x is set in every case, but y changes only if a value is found for the bar. Callers fill in
    // the pointer's y beforehand, so a missing bar keeps the pointer at its height.
    if (cursorBar < 0 || uint32_t(cursorBar) >= timeAxisCount) return;
    const PACKTIME t = timeAxis[cursorBar];
    if (IsSpread()) {
        // Relies on a spread having at least one overlay. The bar is looked up by time in that
        // overlay's records, and its position there indexes the spread line's values.
        const CDataAgent* agent = GetDataAgent(overlays->barAgent);
        const void* records = nullptr;
        int32_t n = 0;
        if (agent) agent->GetRecords(&records, &n);
        const int32_t at = records && n > 0 ? FindBarByTime(static_cast<const BARDATA*>(records), uint32_t(n), t) : -1;
        const CVmIndexVariable* line = FirstOutput(panes[0]);
        if (at != -1 && line) y = MainPaneY(line->GetValue(uint32_t(at)));
        return;
    }
    const int32_t at = bars ? FindBarByTime(bars, barCount, t) : -1;
    if (at == -1) return;
    const double divisor = stockInfo && stockInfo->priceDivisor ? double(stockInfo->priceDivisor) : 1.0;
    // Raw prices are divided first because the pane's range is in displayed units.
    y = MainPaneY(double(bars[at].close) / divisor);
}

void TTechForm::MovePointerTo(int x, int y, TShiftState shift)
{
    // FormMouseMove thus starts without an old cursor bar. A caller that needs a particular bar
    // must set it after this, as CursorKey does on its way back to the newest bars.
    cursorBar = -1;
    if (HandleAllocated()) {
        POINT p{x, y};
        ::ClientToScreen(Handle, &p);
        ::SetCursorPos(p.x, p.y);
    }
    FormMouseMove(nullptr, shift, x, y);
}

// ---- the key table ----

void TTechForm::FormKeyDown(TObject* sender, WORD& key, TShiftState shift)
{
    if (!sender) {
        // The page window's previous / next instrument of the handed-over
        // list comes as Shift with an arrow and no sender.
        if (!shift.Contains(ssShift) || (key != VK_LEFT && key != VK_RIGHT)) return;
        STOCKLIST* list = StockListGet(stockList.list);
        if (!list || list->count == 0) return;
        // Stays set while the new instrument is loaded and drawn; the path has to reach the line
        // that clears it.
        StockListBusy = 1;
        const int32_t n = int32_t(list->count);
        // The added count keeps the remainder from going negative: in a list of five, left from 0
        // gives -1, then 4.
        const int32_t at = ((stockList.position + (key == VK_RIGHT ? 1 : -1)) % n + n) % n;
        stockList.position = at;
        attr.stockListIndex = at;
        attr.stock = list->items[at];
        key = 0;
        SubscribeData(0, true);
        LoadBars(true, true, 1);
        ComputeIndicators(nullptr, false);
        RenderChart();
        PresentChart(true);
        ResetSidePanel();
        StockListBusy = 0;
        return;
    }
    if (DrawGrid1->Visible) {
        // The grid takes every key; Esc also leaves the table.
        if (key == VK_ESCAPE) LeaveDataTable();
        return;
    }
    const bool ctrl = shift.Contains(ssCtrl), withShift = shift.Contains(ssShift);
    switch (key) {
    case VK_RETURN: EnterKey(); break;
    case VK_ESCAPE: EscapeKey(); break;
    case VK_PRIOR: StepInstrumentKey(false); break;
    case VK_NEXT: StepInstrumentKey(true); break;
    case VK_END:
    case VK_HOME: EndHomeKey(key == VK_END, shift); break;
    case VK_LEFT:
    case VK_RIGHT:
        // A modified arrow scrolls the view, a plain one moves the cursor bar. With both modifiers
        // held, Ctrl decides the step.
        if (ctrl || withShift)
            ScrollKey(key == VK_RIGHT, ctrl);
        else
            CursorKey(key == VK_RIGHT, shift);
        break;
    case VK_UP:
    case VK_DOWN: ZoomKey(key == VK_UP, key); break;
    case VK_DELETE: DeleteKey(); break;
    default: break;
    }
    // Keys without a case are consumed as well.
    key = 0;
}

void TTechForm::FormKeyUp(TObject*, WORD& key, TShiftState)
{
    // Completes StepInstrumentKey, which changed only the instrument and the side page: the data,
    // indicators and picture follow here, once per release however long the key was held.
    if (!DrawGrid1->Visible && (key == VK_NEXT || key == VK_PRIOR)) {
        LoadWeights();
        SubscribeData(0, true);
        LoadBars(true, true, 2);
        ComputeIndicators(nullptr, false);
        RenderChart();
        PresentChart(true);
        ResetSidePanel();
        MsgPagePaint(MsgPage);
        if (HWND main = MainWindowHandle()) {
            // Sent rather than posted, so the linked charts have handled the change before the
            // subscription rebuild is queued.
            SendMessageA(main, WM_LINK_CHARTS, 0, reinterpret_cast<LPARAM>(this));
            PostMessageA(main, WM_REBUILD_SUBSCRIPTION, 0, 0);
        }
    }
    key = 0;
}

void TTechForm::LeaveDataTable()
{
    attr.viewFlags &= ~kViewFlagDataTable;
    DrawGrid1->Visible = false;
    // Cuts the table's rows back now that it is hidden.
    DrawGrid1->RowCount = 2;
    // Focus goes back to the form, because the grid that held the keyboard is no longer visible.
    if (HandleAllocated()) ::SetFocus(Handle);
    RenderChart();
    PresentChart(true);
    if (CmdBox && CmdBox->window) ::ShowWindow(CmdBox->window, SW_SHOW);
}

void TTechForm::EnterKey()
{
    // The last known pointer position serves if the form has no handle or the system gives no
    // position.
    POINT p{mouseX, mouseY};
    if (HandleAllocated() && ::GetCursorPos(&p)) ::ScreenToClient(Handle, &p);
    // With the cross-hair on and a period from 8 to 12, Enter asks the container for the minute
    // view of the bar under the pointer. A pointer beyond the bars falls through to the general
    // handling.
    if (crossHair && !Busy() && attr.period >= 8 && attr.period <= 12) {
        const int32_t bar = BarAtX(p.x);
        if (bar >= 0 && uint32_t(bar) < timeAxisCount) {
            if (container && container->HandleAllocated())
                PostMessageA(container->Handle, WM_VIEW_SHOW_MINUTE, WPARAM(timeAxis[bar]),
                             reinterpret_cast<LPARAM>(this));
            return;
        }
    }
    if (attr.property & kPropertyEnterDoubleClick) {
        if (!Busy()) DoubleClickAt(MAKELPARAM(p.x, p.y));
        return;
    }
    RepfmClick(this);
}

void TTechForm::EscapeKey()
{
    // One press undoes one layer: the info window with its cross-hair, then the spread or
    // overlays, and last the view itself.
    if (Panel2->Visible) {
        if (crossHair) {
            DrawCrossHairLabels(true, nullptr);
            // A position of -1 means there are no cross lines to take off. The fields are reset
            // only afterwards, since the drawing depends on them.
            if (crossX != -1 && crossY != -1) DrawCrossHair(nullptr);
            crossHair = 0;
            cursorBar = -1;
            crossX = crossY = -1;
            DrawLegends(nullptr, true);
        }
        Panel2->Visible = false;
        if (HandleAllocated()) ::SetFocus(Handle);
        return;
    }
    if (overlays) {
        if (IsSpread())
            RestoreMainIndicator();
        else
            RemoveOverlays();
        RenderChart();
        PresentChart(true);
        if (HWND main = MainWindowHandle()) PostMessageA(main, WM_REBUILD_SUBSCRIPTION, 0, 0);
        return;
    }
    if (container && container->HandleAllocated())
        PostMessageA(container->Handle, WM_VIEW_BACK, 0, reinterpret_cast<LPARAM>(this));
}

void TTechForm::StepInstrumentKey(bool next)
{
    STOCKLIST* list = StockListGet(stockList.list);
    // A handed-over list takes precedence over the block's order and wraps at both ends: in a list
    // of ten, previous from 0 gives (10 + 0 - 1) % 10 = 9.
    if (list && list->count > 0) {
        const int32_t n = int32_t(list->count);
        const int32_t at = next ? (stockList.position + 1) % n : (n + stockList.position - 1) % n;
        stockList.position = ((at % n) + n) % n;
        attr.stockListIndex = stockList.position;
        attr.stock = list->items[stockList.position];
    } else {
        const auto block = uint16_t(attr.blockId);
        STKPTR candidate = next ? NextStockInBlock(block, attr.stock) : PrevStockInBlock(block, attr.stock);
        // Getting the same instrument back means the block offers no neighbour, so the market's
        // own order is tried.
        if (SameStock(candidate, attr.stock)) {
            const TMarketData* market = GetMarket(attr.stock.market);
            if (market) candidate = next ? GetNextStock(market, attr.stock) : GetPrevStock(market, attr.stock);
        }
        attr.stock = candidate;
    }
    if (active)
        if (ViewHost* host = GetViewHost()) host->SetOrderContract(attr.stock, 1);
    // Just the side page is drawn here; the bars wait for FormKeyUp.
    DrawMsgPage();
    if (HandleAllocated()) ::SetFocus(Handle);
}

void TTechForm::EndHomeKey(bool end, TShiftState shift)
{
    if (!crossHair || Busy()) return;
    if (shift.Contains(ssCtrl) || shift.Contains(ssShift)) {
        // With a modifier the keys move the view, not the cursor: -1 follows the newest bars, 0 is
        // the oldest loaded bar.
        firstBar = end ? -1 : 0;
        RenderChart();
        PresentChart(true);
        return;
    }
    const int32_t first = GetFirstVisibleBar();
    // End goes to the last bar in view, not the last loaded. With 100 bars, 30 slots and a first
    // bar of 80 it gives min(100, 110) - 1 = 99.
    cursorBar = end ? std::min<int32_t>(int32_t(timeAxisCount), first + VisibleSlots()) - 1 : first;
    int x = mouseX, y = mouseY;
    CursorBarPoint(x, y);
    MovePointerTo(x, y, shift);
    if (cursorIndex == 0) cursorIndex = kKeyboardCursor;
}

void TTechForm::ScrollKey(bool right, bool ctrl)
{
    if (Busy()) return;
    // -1 stands for following the newest bars and must become a real index before a step can be
    // added or taken away.
    if (firstBar == -1) firstBar = NewestStart();
    const int32_t n = VisibleSlots();
    // Ctrl moves nearly a page and keeps five bars in common, Shift moves half a page: with 40
    // slots, 35 or 20. Very narrow plots move one bar, so the step stays above zero.
    const int32_t k = ctrl ? (n <= 6 ? 1 : n - 5) : (n <= 2 ? 1 : n / 2);
    if (right) {
        firstBar += k;
        if (firstBar >= NewestStart()) firstBar = -1;
    } else {
        // The step would pass the oldest loaded bar, so more are requested first. The position is
        // then tested again, since loading may have changed it or the axis, and what remains is
        // stopped at 0.
        if (k > firstBar) {
            LoadBars(false, false, 1);
            ComputeIndicators(nullptr, false);
        }
        if (firstBar != -1)
            firstBar = uint32_t(firstBar) >= timeAxisCount ? -1 : std::max<int32_t>(firstBar - k, 0);
    }
    RenderChart();
    PresentChart(true);
}

void TTechForm::CursorKey(bool right, TShiftState shift)
{
    if (Busy()) return;
    const int32_t last = int32_t(timeAxisCount) - 1;
    if (!right && cursorBar == 0) return;
    if (right && cursorBar == last) {
        // The view already follows the newest bars, so there is nothing further right.
        if (firstBar == -1) return;
        // Back to the newest bars; the cursor stays on the newest bar.
        firstBar = -1;
        RenderChart();
        PresentChart(true);
        int x = mouseX, y = mouseY;
        CursorBarPoint(x, y);
        MovePointerTo(x, y, shift);
        cursorBar = last;
        return;
    }
    const int32_t first = GetFirstVisibleBar(), n = VisibleSlots();
    bool scrolled = false;
    // A cursor out of view, including -1 for none, starts at the last visible bar for either
    // arrow.
    if (cursorBar < first || cursorBar >= first + n) {
        cursorBar = std::min(first + n - 1, last);
    } else {
        cursorBar += right ? 1 : -1;
        // The view follows by just enough to keep the cursor in it: with 20 slots from bar 10,
        // stepping to bar 30 makes the first bar 11.
        if (cursorBar < first) {
            firstBar = cursorBar;
            scrolled = true;
        } else if (cursorBar >= first + n) {
            firstBar = cursorBar - n + 1;
            scrolled = true;
        }
        if (scrolled) {
            RenderChart();
            PresentChart(true);
        }
    }
    int x = mouseX, y = mouseY;
    CursorBarPoint(x, y);
    // An unchanged x means the pointer wouldn't move. The bar under the neighbouring pixel is
    // tried, and if that is still the same bar, the index moves one further within the axis.
    if (!scrolled && x == mouseX) {
        // Bars sharing a pixel column: on to the next column.
        const int32_t beside = std::min(BarAtX(x + (right ? 1 : -1)), last);
        if (beside == cursorBar) {
            const int32_t further = cursorBar + (right ? 1 : -1);
            if (further >= 0 && further <= last) cursorBar = further;
        } else {
            cursorBar = beside;
        }
        y = mouseY;
        CursorBarPoint(x, y);
    }
    // The first arrow press turns the cross-hair on by way of the double click. The pointer is
    // moved after that, so the cross-hair follows to the computed point.
    if (!crossHair) DoubleClickAt(MAKELPARAM(x, y));
    if (cursorIndex == 0) cursorIndex = kKeyboardCursor;
    MovePointerTo(x, y, shift);
}

void TTechForm::ZoomKey(bool in, WORD key)
{
    // While ticks are browsed in the side panel the arrows move its row; the original key is
    // passed on for that.
    if (TickBrowse && Panel1->Visible) {
        MoveTickRow(key);
        return;
    }
    if (timeAxisCount == 0) return;
    if (in) {
        if (zoomLevel >= uint32_t(kMaxZoom)) return;
        ++zoomLevel;
    } else {
        if (zoomLevel == 0) return;
        --zoomLevel;
        // Zooming out can make room for more bars than the axis holds; then older ones are
        // requested and the indicators computed again.
        const auto m = int64_t(std::max(0.0, double(PlotWidth()) * 0.93 / Pitch()));
        if (m > int64_t(timeAxisCount)) {
            LoadBars(false, true, 1);
            ComputeIndicators(nullptr, false);
        }
        // A view that has reached the newest bars goes back to following them, as in ScrollKey.
        if (firstBar != -1 && firstBar >= NewestStart()) firstBar = -1;
    }
    RenderChart();
    PresentChart(true);
}

// ---- Delete: one object per press ----

void TTechForm::DeleteKey()
{
    // A drawn line under the pointer (the picture holds no drawn lines, so
    // presenting is enough).
    if (cursorIndex == 6 || cursorIndex == 3) {
        for (uint32_t i = 0; i < lineCount; ++i) {
            if (!lines[i] || lines[i]->HitTest(POINT{mouseX, mouseY}) == -1) continue;
            delete lines[i];
            // The rest move down one place so the array stays dense and in order. currentLine is
            // then set one past the last line, so it refers to none.
            std::copy(lines + i + 1, lines + lineCount, lines + i);
            lines[--lineCount] = nullptr;
            currentLine = lineCount;
            lineMode = 0;
            SaveLines();
            cursorIndex = 0;
            ::SetCursor(cursors[0]);
            PresentChart(true);
            return;
        }
    }
    HWND main = MainWindowHandle();
    // A selected overlay.
    if (!IsSpread()) {
        // Walking the address of each link lets the first overlay be taken out in the same way as
        // a later one.
        for (COverlappedStock **link = &overlays; *link; link = &(*link)->next) {
            COverlappedStock* o = *link;
            if (!o->index || !o->index->selected) continue;
            // Read before the axis is rebuilt without this overlay, because bar indices change
            // meaning. KeepFirstDate then brings the view back by time, after firstBar has been
            // reset.
            const PACKTIME remembered = FirstShownTime();
            *link = o->next;
            // Cut off from the chain before it is released, so the overlays behind it stay with
            // the form.
            o->next = nullptr;
            o->ReleaseData(HandleAllocated() ? GetHandle() : nullptr);
            delete o;
            ColourOverlays();
            BuildTimeAxis();
            firstBar = cursorBar = -1;
            KeepFirstDate(remembered);
            if (main) PostMessageA(main, WM_REBUILD_SUBSCRIPTION, 0, 0);
            RenderChart();
            PresentChart(true);
            return;
        }
    }
    CVmIndex* head = panes[0];
    if (IsSpread() && head && head->selected) {
        RestoreMainIndicator();
        if (main) PostMessageA(main, WM_REBUILD_SUBSCRIPTION, 0, 0);
        RenderChart();
        PresentChart(true);
        return;
    }
    // The main head itself isn't deleted, and the press ends here instead of going on to the
    // panes.
    if (head && head->selected) return;
    // A selected indicator chained after a pane's head; then a selected
    // sub-chart head.
    for (uint32_t p = 0; p < attr.paneCount && p < uint32_t(KLINE_MAX_PANES); ++p) {
        CVmIndex* pane = panes[p];
        if (!pane) continue;
        for (CVmIndex* before = pane; before->next; before = before->next) {
            CVmIndex* chained = before->next;
            if (!chained->selected) continue;
            // Worked out before the delete, while the name can still be read. Removing MA from K
            // also turns off the stored preference, so the setting agrees with the chart.
            const bool maOnK = p == 0 && NameIs(chained->name, "MA") && NameIs(pane->name, "K");
            before->next = chained->next;
            chained->next = nullptr;
            delete chained;
            if (maOnK) {
                g_MaOnK = 0;
                ConfigureMgr::Instance()->SetInt(kClrFontIni, "Parameter", "MaOnK", 0);
            }
            pane->AssignLineColors(3);
            RenderChart();
            PresentChart(true);
            return;
        }
        if (p == 0 || !pane->selected) continue;
        if (DeleteSubChart(p)) {
            RenderChart();
            PresentChart(true);
        }
        // Returns even if the question was declined, so one press doesn't go on to ask about
        // another pane.
        return;
    }
}

bool TTechForm::DeleteSubChart(uint32_t pane)
{
    if (MessageBoxA(HandleAllocated() ? GetHandle() : nullptr, "删除副图？  ", "确认",
                    MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES)
        return false;
    // Drawn lines of the pane go with it.
    DeletePaneLines(pane);
    const uint32_t count = attr.paneCount;
    delete panes[pane];
    // The main pane takes over the freed height and the panes between move down. With panes ending
    // at 300, 400 and 500, deleting pane 1 stretches the main pane to 400 and the old pane 2 stays
    // where it was.
    const int h = paneRects[pane].bottom - paneRects[pane].top;
    paneRects[0].bottom += h;
    for (uint32_t j = 1; j < pane; ++j) {
        paneRects[j].top += h;
        paneRects[j].bottom += h;
    }
    for (uint32_t j = pane; j + 1 < count; ++j) {
        // Rectangle, range, indicator and stored name share one index and must move together.
        paneRects[j] = paneRects[j + 1];
        paneRanges[j] = paneRanges[j + 1];
        panes[j] = panes[j + 1];
        std::memcpy(attr.paneIndicators[j], attr.paneIndicators[j + 1], sizeof attr.paneIndicators[j]);
    }
    // After the shift this slot repeats a pointer now owned by the slot before it, or the deleted
    // one; clearing it prevents a second delete.
    panes[count - 1] = nullptr;
    std::memset(attr.paneIndicators[count - 1], 0, sizeof attr.paneIndicators[count - 1]);
    attr.paneCount = count - 1;
    if (activePane >= attr.paneCount) activePane = attr.paneCount - 1;
    // Needs the new rectangles and the lowered count, so it follows both.
    RecomputePaneRatios();
    SaveLines();
    TMenuItem* checks[6] = {N7, N8, N9, N10, N18, N19};
    // The check marks are set directly, because going through N7Click would replace the shares
    // just worked out with the defaults.
    for (uint32_t i = 0; i < 6; ++i) checks[i]->Checked = i + 1 == attr.paneCount;
    return true;
}

// ---- sub-chart indicator cycling ----

void TTechForm::PrevSubChartIndicator()
{
    if (attr.paneCount < 2 || activePane >= attr.paneCount || !panes[activePane]) return;
    char current[VMINDEX_NAME_SIZE + 1] = {};
    // Copied to a local buffer with room for the closing zero, as the name field may be full.
    std::memcpy(current, panes[activePane]->name, VMINDEX_NAME_SIZE);
    // The entry before the first with the current name; when there is none
    // (the current one first, or absent) the last usable entry.
    const CVmIndex *remembered = nullptr, *before = nullptr;
    bool seen = false;
    for (CVmIndexGroup* g = CVmIndexManager::GetInstance()->GetFirstGroup(); g; g = g->next)
        for (CVmIndex* e = g->firstIndex; e; e = e->next) {
            const uint32_t placement = e->flags & 3;
            // Entries with placement 1 or 2 are passed over; the rest are the candidates for a
            // sub-pane.
            if (placement == 1 || placement == 2) continue;
            if (!NameIs(e->name, current)) {
                remembered = e;
            } else if (!seen) {
                seen = true;
                before = remembered;
            }
        }
    // With A, B and C in order, B gives A. For A nothing was remembered when it was met, so the
    // last one, C, is taken and the cycle wraps.
    const CVmIndex* chosen = before ? before : remembered;
    if (!chosen) return;
    char name[VMINDEX_NAME_SIZE + 1] = {};
    // ApplyIndex gets a local copy, so the name passed doesn't point into a library entry.
    std::memcpy(name, chosen->name, VMINDEX_NAME_SIZE);
    ApplyIndex(name, 1);
}

void TTechForm::NextSubChartIndicator()
{
    if (attr.paneCount < 2 || activePane >= attr.paneCount || !panes[activePane]) return;
    char current[VMINDEX_NAME_SIZE + 1] = {};
    std::memcpy(current, panes[activePane]->name, VMINDEX_NAME_SIZE);
    const CVmIndex *firstOther = nullptr, *found = nullptr;
    bool seen = false;
    for (CVmIndexGroup* g = CVmIndexManager::GetInstance()->GetFirstGroup(); g && !found; g = g->next)
        for (CVmIndex* e = g->firstIndex; e; e = e->next) {
            const uint32_t placement = e->flags & 3;
            if (placement == 1 || placement == 2) continue;
            if (NameIs(e->name, current)) {
                seen = true;
                continue;
            }
            // Kept for the wrap: with A, B and C, the step from B finds C, while C finds nothing
            // after it and takes A.
            if (!firstOther) firstOther = e;
            if (seen) {
                found = e;
                // Leaves just the inner loop; the outer one stops on its own test of found.
                break;
            }
        }
    // Unlike the step back, an indicator absent from the candidates leads nowhere, as there is no
    // place to go on from.
    if (!seen) return;
    const CVmIndex* chosen = found ? found : firstOther;
    if (!chosen) return;
    char name[VMINDEX_NAME_SIZE + 1] = {};
    std::memcpy(name, chosen->name, VMINDEX_NAME_SIZE);
    ApplyIndex(name, 1);
}
