// The K-line chart's mouse: a press starts one mode (time-axis drag, pane
// border drag, range selection) and selects the indicator it hits, a move
// runs the mode with XOR layers on the window or, idle, keeps the cursor
// shape and the cross-hair with the pointer, the release ends the mode (the
// range with its zoom menu). The off-screen picture is rendered again only
// when the view changes.
#include "zone_stat.h"
#include "tech_form.h"
#include "formula/chart_paint.h"
#include "formula/formula_helpers.h"
#include "formula/vm_index.h"
#include "foundation/display_settings.h"
#include "marketdata/data_agent.h"
#include "platform/windows/menu.h"
#include "platform/windows/window.h"
#include "vcl/grids.h"
#include "vcl/menus.h"
#include "vcl/stdctrls.h"
#include "views/multi_view_main.h"
#include "views/view_host.h"
#include "line_object.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kBorderKeep = 32;  // pixels each pane keeps in a border drag
// The tip stays while the pointer is within 3 pixels of its spot on both axes: with a tip at x
// 100, 103 keeps it and 104 hides it.
constexpr int kTipSlack = 3;
constexpr uint32_t kViewFlagDataTable = 2;
constexpr UINT WM_VIEW_SHOW_OPTIONS = WM_USER + 1825;

// Right and bottom edges count as inside, so an all-zero rectangle would still contain the point
// 0,0. Callers therefore pair this test with !Empty.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

// The chart-wide inset from chartRect to the inner area is applied to the pane's own rectangle.
// With chartRect.left 0 and InnerLeft() 50, a pane starting at 0 plots from 50.
int TTechForm::PlotLeft(int32_t pane) const { return paneRects[pane].left + (InnerLeft() - chartRect.left); }

int TTechForm::PlotRight(int32_t pane) const { return paneRects[pane].right - (chartRect.right - InnerRight()); }

bool TTechForm::InTimeAxisStrip(int x, int y) const
{
    return y >= chartRect.bottom - KLINE_TIME_AXIS_HEIGHT && y < chartRect.bottom && x >= InnerLeft() &&
           x < InnerRight();
}

// Right and bottom edges are excluded, so of two panes sharing an edge value only the lower one
// claims that row. Returns -1 outside the panes.
int32_t TTechForm::PaneAt(int x, int y) const
{
    for (uint32_t p = 0; p < attr.paneCount && p < uint32_t(KLINE_MAX_PANES); ++p) {
        const RECT& r = paneRects[p];
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return int32_t(p);
    }
    return -1;
}

// Names a border by the pane below it, so 0 can mean "no border" and dragBorder can double as a
// flag. If panes 1 and 2 meet at y 300, row 299 in pane 1 and rows 300 and 301 in pane 2 all give
// 2.
int32_t TTechForm::BorderAt(int32_t c, int x, int y) const
{
    if (c < 0 || x < PlotLeft(c) || x >= PlotRight(c)) return 0;
    if (c > 0 && y < paneRects[c].top + 2) return c;
    if (uint32_t(c) + 1 < attr.paneCount && y >= paneRects[c].bottom - 1) return c + 1;
    return 0;
}

// Draws straight on the window, not on the off-screen picture. The colour is a 1-based index into
// ThemeColors, so 0 must not be passed. With the axis hidden the strip has zero width.
void TTechForm::FrameAxisStrip(int32_t pane, int colour)
{
    if (!HandleAllocated() || pane < 0 || uint32_t(pane) >= attr.paneCount) return;
    const RECT& r = paneRects[pane];
    RECT strip{r.left, r.top + 1, r.left, r.bottom};
    if (AxisShown()) {
        if (AxisAtRight())
            strip = RECT{r.right - axisWidth + 1, r.top + 1, r.right - 1, r.bottom};
        else
            strip = RECT{r.left, r.top + 1, r.left + axisWidth, r.bottom};
    }
    HDC dc = GetDC(Handle);
    HBRUSH brush = CreateSolidBrush(COLORREF(uint32_t(ThemeColors[colour - 1])));
    FrameRect(dc, &strip, brush);
    DeleteObject(brush);
    ReleaseDC(Handle, dc);
}

// ---- press ----

void TTechForm::FormMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    if (DrawGrid1->Visible) return;
    Activate();
    if (button == mbLeft && Inside(overlayLinkRect, x, y) && !Empty(overlayLinkRect)) {
        ShowOverlayMenu();
        return;
    }
    if (button == mbLeft && Inside(optionLinkRect, x, y) && !Empty(optionLinkRect)) {
        // The request is posted, not sent, so this press handler returns without waiting for the
        // container to act on it.
        if (container && container->HandleAllocated())
            PostMessageA(container->Handle, WM_VIEW_SHOW_OPTIONS, 0, reinterpret_cast<LPARAM>(this));
        return;
    }
    if (button != mbLeft) return;
    // crossX becomes the anchor that ScrollByDrag measures from, and buttonHeld makes later moves
    // take that path until the release.
    if (timeAxisCount > 0 && InTimeAxisStrip(x, y)) {
        crossX = x;
        crossY = y;
        buttonHeld = 1;
        return;
    }
    const int32_t c = PaneAt(x, y);
    if (c < 0) return;
    if (const int32_t border = BorderAt(c, x, y)) {
        // The cross-hair is an XOR layer, so drawing it again at its stored position removes it.
        // This has to happen before crossX and crossY are reused for the split track.
        if (crossHair) {
            DrawCrossHairLabels(true, nullptr);
            if (crossX != -1 && crossY != -1) DrawCrossHair(nullptr);
            crossHair = 0;
            cursorBar = -1;
        }
        // Both neighbours keep 32 pixels.
        const int32_t upper = border - 1, lower = border;
        const int top = paneRects[upper].top + kBorderKeep;
        // With the upper pane's top at 100 and the lower pane's bottom at 400, the pointer is held
        // between 132 and 368. If the two panes together are under 64 pixels high, max keeps the
        // limits from crossing. FormMouseUp stores the release y as it comes, so this clip is what
        // enforces the minimum heights.
        const int bottom = std::max(paneRects[lower].bottom - kBorderKeep, top);
        ClipCursorToClient(this, PlotLeft(c), top, PlotRight(c), bottom);
        // Position and border are set before the first track is drawn, because the next move
        // erases the track by drawing it again from the same stored values.
        crossX = x;
        crossY = y;
        dragBorder = border;
        DrawSplitTrack(nullptr);
        return;
    }
    // Drawn lines are picked up, erased and placed with the line tools.
    if (LinePress(c, x, y)) return;
    bool changed = false;
    // Pane 0 does not become the active pane here. A press on another pane's axis strip only
    // activates that pane and leaves the selection alone. If the pane is already active, the press
    // goes on to SelectAt, which clears the selection.
    if (c > 0 && uint32_t(c) != activePane) {
        FrameAxisStrip(int32_t(activePane), 1);
        activePane = uint32_t(c);
        FrameAxisStrip(c, 15);
        if (x < PlotLeft(c) || x >= PlotRight(c)) return;
    }
    changed = SelectAt(c, x, y);
    // SelectAt may have started a range selection without changing a flag, and then no new render
    // is needed.
    if (changed) {
        RenderChart();
        PresentChart(true);
    }
}

// Clears every selected flag, selects what the point hits and, below the
// title strip, starts a range selection; true when any flag changed.
bool TTechForm::SelectAt(int32_t c, int x, int y)
{
    bool changed = false;
    auto clear = [&changed](CVmIndex* i) {
        if (i && i->selected) {
            i->selected = 0;
            changed = true;
        }
    };
    // A spread's overlay entry is skipped because no path below selects its index; the head of
    // pane 0 carries the flag instead.
    if (!IsSpread())
        for (COverlappedStock* o = overlays; o; o = o->next) clear(o->index);
    for (uint32_t p = 0; p < attr.paneCount && p < uint32_t(KLINE_MAX_PANES); ++p)
        for (CVmIndex* i = panes[p]; i; i = i->next) clear(i);
    const RECT& r = paneRects[c];
    if (x < PlotLeft(c) || x >= PlotRight(c)) return changed;
    // While overlays exist, only the first indicator in pane 0's chain can be hit, by title or by
    // plot.
    const bool headOnly = c == 0 && overlays;
    // A press in the title strip returns from this block on every path, so it does not start a
    // range selection.
    if (y < r.top + KLINE_LEGEND_HEIGHT) {
        // Pane 0's overlay legends first: the spread partner's stands for
        // the main chart's head, an overlay's for its own indicator.
        auto holds = [x, y](const int32_t* t) { return x >= t[0] && x < t[2] && y >= t[1] && y < t[3]; };
        const int32_t spread[4] = {spreadLegendRect.left, spreadLegendRect.top, spreadLegendRect.right,
                                   spreadLegendRect.bottom};
        if (c == 0 && IsSpread() && panes[0] && holds(spread)) {
            panes[0]->selected = 1;
            return true;
        }
        if (c == 0 && !IsSpread())
            for (COverlappedStock* o = overlays; o; o = o->next)
                if (o->index && holds(o->index->titleRect)) {
                    o->index->selected = 1;
                    return true;
                }
        for (CVmIndex* i = panes[c]; i; i = headOnly ? nullptr : i->next) {
            const int32_t* t = i->titleRect;
            if (x >= t[0] && x < t[2] && y >= t[1] && y < t[3]) {
                i->selected = 1;
                changed = true;
                break;
            }
        }
        return changed;
    }
    if (timeAxisCount > 0) {
        IndexPaneWindow w;
        w.pane[0] = PlotLeft(c);
        w.pane[1] = r.top;
        w.pane[2] = PlotRight(c);
        w.pane[3] = r.bottom - 3;
        w.first = uint32_t(std::max(GetFirstVisibleBar(), 0));
        w.count = uint32_t(VisibleSlots());
        w.times = timeAxis;
        w.timeCount = timeAxisCount;
        // The zoom level indexes the bar width and gap tables, so it is capped at their last
        // entry.
        const uint32_t z = std::min<uint32_t>(zoomLevel, KLINE_ZOOM_LEVELS - 1);
        const FormulaPoint point{x, y};
        bool hit = false;
        // Overlays are tried before the pane's own indicators, each with its own records and its
        // own low and high, as they don't share the main scale. The first hit ends the search, and
        // an overlay without an index or records is skipped.
        if (c == 0 && overlays && !IsSpread())
            for (COverlappedStock* o = overlays; o && !hit; o = o->next) {
                const CDataAgent* agent = GetDataAgent(o->barAgent);
                const void* records = nullptr;
                int32_t n = 0;
                if (agent) agent->GetRecords(&records, &n);
                if (!o->index || !records || n <= 0) continue;
                w.bars = static_cast<const BARDATA*>(records);
                w.barCount = uint32_t(n);
                if (o->index->HitTest(point, w, ZoomBarWidth[z], ZoomBarGap[z], o->low, o->high, false)) {
                    o->index->selected = 1;
                    hit = changed = true;
                }
            }
        if (!hit) {
            const BARDATA* records = bars;
            uint32_t n = barCount;
            // In a spread, pane 0 is tested against the partner's records. If its agent is
            // missing, the records stay null and the test below is skipped.
            if (c == 0 && IsSpread()) {
                const void* partner = nullptr;
                int32_t count = 0;
                if (const CDataAgent* agent = GetDataAgent(overlays->barAgent)) agent->GetRecords(&partner, &count);
                records = static_cast<const BARDATA*>(partner);
                n = count > 0 ? uint32_t(count) : 0;
            }
            w.bars = records;
            w.barCount = n;
            // invertAxis alone flips pane 0; the other panes also need g_ReverseSub.
            const bool flipped = invertAxis && (c == 0 || g_ReverseSub);
            if (records && n > 0)
                for (CVmIndex* i = panes[c]; i; i = headOnly ? nullptr : i->next)
                    if (i->HitTest(point, w, ZoomBarWidth[z], ZoomBarGap[z], paneRanges[c].low, paneRanges[c].high,
                                   flipped)) {
                        i->selected = 1;
                        changed = true;
                        break;
                    }
        }
    }
    // The range selection starts whether or not an indicator was hit. The cursor stays confined to
    // the plot below the title strip until EndRangeSelection lifts the clip.
    ClipCursorToClient(this, PlotLeft(c), r.top + KLINE_LEGEND_HEIGHT, PlotRight(c), r.bottom - 3);
    selectionRect = RECT{x, y, x, y};
    selecting = 1;
    selectionShown = 0;
    return changed;
}

// ---- move ----

void TTechForm::MoveCrossHair(int x, int y)
{
    if (crossHair && timeAxisCount > 0) {
        const int32_t bar = BarAtX(x);
        const int32_t before = cursorBar;
        // The unsigned cast turns a negative bar into a huge number, so one comparison rejects
        // both ends of the axis. The legends are redrawn only when the bar under the pointer
        // changes.
        cursorBar = uint32_t(bar) < timeAxisCount ? bar : -1;
        if (cursorBar != before) DrawLegends(nullptr, true);
    }
    if (x == crossX && y == crossY) return;
    // Old labels and lines must go before crossX and crossY change, since the XOR erase needs the
    // position they were drawn at. A coordinate of -1 means no lines are on screen to erase.
    DrawCrossHairLabels(true, nullptr);
    if (crossHair && crossX != -1 && crossY != -1) DrawCrossHair(nullptr);
    crossX = x;
    crossY = y;
    DrawCrossHairLabels(false, nullptr);
    DrawCrossHair(nullptr);
    UpdateInfoWindow();
}

void TTechForm::FormMouseMove(TObject* sender, TShiftState, int x, int y)
{
    // A call with a null sender skips the tracking and the cursor change. Windows stops hover
    // tracking once it has reported a hover while leave tracking goes on, so hover has its own
    // flag and can be re-armed alone.
    if (sender && HandleAllocated()) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), 0, Handle, HOVER_DEFAULT};
        if (!leaveTracking) {
            leaveTracking = hoverTracking = 1;
            track.dwFlags = TME_LEAVE | TME_HOVER;
            TrackMouseEvent(&track);
        } else if (!hoverTracking) {
            hoverTracking = 1;
            track.dwFlags = TME_HOVER;
            TrackMouseEvent(&track);
        }
    }
    auto hideTip = [this] {
        tipX = tipY = -1;
        ShowHoverTip(nullptr, 0, 0);
    };
    if (attr.viewFlags & kViewFlagDataTable) {
        if (tipX != -1) hideTip();
        return;
    }
    if (tipX != -1 && (std::abs(x - tipX) > kTipSlack || std::abs(y - tipY) > kTipSlack)) hideTip();
    mouseX = x;
    mouseY = y;
    // The active modes return early, so the cursor shape and cross-hair code below does not run
    // during a drag. The XOR track is drawn once at the old position to erase it and once at the
    // new one.
    if (dragBorder) {
        DrawSplitTrack(nullptr);
        crossX = x;
        crossY = y;
        DrawSplitTrack(nullptr);
        return;
    }
    if (buttonHeld && timeAxisCount > 0) {
        ScrollByDrag(x);
        return;
    }
    if (selecting) {
        DrawSelectionRect(nullptr);
        selectionRect.right = x;
        selectionRect.bottom = y;
        DrawSelectionRect(nullptr);
        // The flag needs both a width and a height, and it stays set even if the box later shrinks
        // back. EndRangeSelection shows its menu only when it is set.
        if (selectionRect.right != selectionRect.left && selectionRect.bottom != selectionRect.top)
            selectionShown = 1;
        return;
    }
    // A line being placed or moved follows the pointer with the line tools.
    if (lineMode) {
        LineMove(x, y);
        return;
    }

    if (sender) cursorIndex = 0;
    if (InTimeAxisStrip(x, y)) {
        cursorIndex = 7;
    } else {
        const int32_t c = PaneAt(x, y);
        if (c >= 0 && BorderAt(c, x, y)) cursorIndex = 4;
        // Drawn lines may set the cursor only where no border has claimed it.
        if (cursorIndex == 0) LineHover(x, y);
    }
    if (sender && HandleAllocated()) ::SetCursor(cursors[std::min<uint32_t>(cursorIndex, 8)]);
    MoveCrossHair(x, y);
    DrawOverlayLink(nullptr);
    DrawOptionLink(nullptr);
}

void TTechForm::ScrollByDrag(int x)
{
    const double s = Pitch();
    const int d = x - crossX;
    // Movement under one bar pitch leaves crossX alone, so slow drags add up across several moves.
    if (std::abs(d) < s) return;
    const auto t = int32_t(d / s);
    // A firstBar of -1 means the view sits at the newest bars. Dragging left from there has
    // nothing newer to show, hence the early return.
    if (firstBar == -1) {
        if (t <= 0) return;
        const int32_t newest = NewestStart();
        if (newest != 0) firstBar = newest;
        if (newest <= t) {
            LoadBars(false, false, 1);
            ComputeIndicators(nullptr, false);
        }
        if (firstBar != -1 && uint32_t(firstBar) >= timeAxisCount) firstBar = -1;
    } else if (t > 0) {
        if (firstBar != 0) firstBar = std::max(firstBar - t, 0);
    } else {
        firstBar += -t;
        // t is negative here, so the view moves towards newer bars. Reaching the newest start
        // restores -1: from bar 50 with t -3 and a newest start of 53, firstBar becomes -1 instead
        // of 53.
        if (firstBar >= NewestStart()) firstBar = -1;
    }
    RenderChart();
    PresentChart(true);
    // The anchor advances only by the whole bars used. With a pitch of 8 and a drag of 20, t is 2
    // and crossX moves 16, leaving 4 pixels for the next move.
    const auto moved = int(t * s);
    crossX = moved == 0 ? x : crossX + moved;
}

// ---- release ----

void TTechForm::FormMouseUp(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    if (DrawGrid1->Visible) return;
    if (button == mbLeft && linePressAt.x != -1) {
        LineRelease(x, y);
        return;
    }
    if (dragBorder) {
        ClipCursor(nullptr);
        // The track is erased while dragBorder, crossX and crossY still describe it; all three are
        // reset afterwards.
        DrawSplitTrack(nullptr);
        const int32_t k = dragBorder;
        // Both panes get the same edge, so no gap or overlap appears, and the ratios are then
        // recomputed from the new rectangles.
        paneRects[k - 1].bottom = y;
        paneRects[k].top = y;
        RecomputePaneRatios();
        dragBorder = 0;
        crossX = crossY = -1;
        // The press switched the cross-hair off for the drag; it comes back only if Panel2 is
        // showing.
        if (Panel2->Visible) crossHair = 1;
        RenderChart();
        PresentChart(true);
        return;
    }
    if (buttonHeld) {
        buttonHeld = 0;
        crossX = crossY = -1;
        RenderChart();
        PresentChart(true);
        return;
    }
    if (selecting) EndRangeSelection(x);
}

void TTechForm::EndRangeSelection(int x)
{
    ClipCursor(nullptr);
    // The width is measured in bars, not pixels, so the threshold of 4 means the same at every
    // zoom level.
    const double w = std::abs(selectionRect.left - x) / Pitch();
    // Zoom is the default when no menu appears. A drag that stayed on its starting row shows no
    // menu but still zooms if it is wider than 4 bars; a narrower one just has its box erased.
    int choice = 1;
    if (selectionShown && w > 4.0) {
        HMENU menu = CreatePopupMenu();
        AppendMenuA(menu, MF_STRING, 1, "区间放大 (&Z)");
        if (!overlays) AppendMenuA(menu, MF_STRING, 2, "区间统计 (&S)");
        POINT at{selectionRect.right, selectionRect.bottom};
        if (HandleAllocated()) ::ClientToScreen(Handle, &at);
        // TPM_RETURNCMD makes the call return the chosen item's id, or 0 when the menu is
        // dismissed, which ends in the plain repaint below.
        choice = int(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, 0, Handle, nullptr));
        DestroyMenu(menu);
    }
    if (choice == 1 && w > 4.0) {
        // The bar must be read before zoomLevel and firstBar change, because the selection's
        // pixels belong to the old view.
        const int32_t b = BarAtX(std::min<int>(selectionRect.left, x));
        // Target pixels per bar: a plot 800 wide and a range of 20 bars give 40. The loop takes
        // the highest level whose width plus gap fits in that, or level 0 if none does.
        const double target = double(PlotWidth()) / w;
        uint32_t level = 0;
        for (int z = KLINE_ZOOM_LEVELS - 1; z >= 0; --z)
            if (ZoomBarWidth[z] + ZoomBarGap[z] <= target) {
                level = uint32_t(z);
                break;
            }
        zoomLevel = level;
        // With -1 set, GetFirstVisibleBar gives the newest view's start at the new zoom. The
        // range's left bar is used only if it lies earlier, so the view doesn't begin past the
        // newest start.
        firstBar = -1;
        if (b < GetFirstVisibleBar()) firstBar = b;
        selecting = selectionShown = 0;
        RenderChart();
        if (HandleAllocated()) InvalidateRect(Handle, nullptr, FALSE);
    } else if (choice == 1) {
        DrawSelectionRect(nullptr);
    } else if (choice == 2) {
        // Min and max make a leftward drag give the same range as a rightward one.
        const int32_t b1 = BarAtX(std::min<int>(selectionRect.left, x)), b2 = BarAtX(std::max<int>(selectionRect.left, x));
        selecting = selectionShown = 0;
        if (HandleAllocated()) InvalidateRect(Handle, nullptr, FALSE);
        // Both ends must fall on existing bars, otherwise the dialog is not opened. It receives
        // the bars' times, not their indices.
        if (b1 >= 0 && b2 >= b1 && uint32_t(b2) < timeAxisCount) RunZoneStatDlg(this, timeAxis[b1], timeAxis[b2]);
    } else {
        if (HandleAllocated()) InvalidateRect(Handle, nullptr, FALSE);
    }
    selecting = selectionShown = 0;
}

// ---- context menu and double click ----

void TTechForm::FormContextPopup(TObject*, TPoint mousePos, bool& handled)
{
    // The chart shows its own menus; nothing else pops up.
    handled = true;
    POINT screen{mousePos.x, mousePos.y};
    if (HandleAllocated()) ::ClientToScreen(Handle, &screen);
    // Lines are tested in client coordinates while the menus open in screen coordinates, hence the
    // separate converted point. The first line hit wins, and its index travels in the Tag of the
    // menu's first item.
    for (uint32_t i = 0; i < lineCount; ++i)
        if (lines[i] && lines[i]->HitTest(POINT{mousePos.x, mousePos.y}) != -1) {
            if (DelPopMenu->Items->Count > 0) DelPopMenu->Items->Items[0]->Tag = int(i);
            DelPopMenu->Popup(screen.x, screen.y);
            return;
        }
    ShowContextMenu(screen.x, screen.y);
}
