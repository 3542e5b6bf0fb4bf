// The quote list's input: the grid's keys and buttons, tab browsing from
// the keyboard, Enter for a chart, header sorting, column moving and the
// two scroll bars. The subscription is rebuilt once at the end of a scroll,
// never per step.
#include "report.h"

#include "block_editors.h"
#include "quotelist_services.h"
#include "report_columns.h"

#include "foundation/display_settings.h"
#include "foundation/mem_heap.h"
#include "marketdata/market_data.h"
#include "marketdata/stock_lookup.h"
#include "platform/windows/keys.h"
#include "views/draw_view.h"
#include "views/multi_view_main.h"
#include "views/view_defaults.h"
#include "views/view_host.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// DrawGrid1KeyDown2 and DrawGrid1KeyUp2 must agree on this set. Key down raises ListScrolling and
// key up clears it, so a key known to just one of them would leave the flag standing or let the
// grid act on half of the stroke.
bool IsScrollKey(WPARAM key) { return key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT; }

// The grid's painting and scroll-bar layout stay off while the selection
// moves, so the intermediate steps paint nothing.
class DetachedGrid {
public:
    // Takes both handlers out of the grid for the life of the object. While they are out, setting
    // Row, LeftCol or TopRow calls neither DrawGrid1TopLeftChanged nor the painting, so the caller
    // has to make up for the missed notification afterwards.
    explicit DetachedGrid(TMsgDrawGrid& grid)
        : grid_(grid), draw_(std::move(grid.OnDrawCell)), topLeft_(std::move(grid.OnTopLeftChanged))
    {
        // A moved-from handler is not guaranteed to be empty, hence the explicit null.
        grid.OnDrawCell = nullptr;
        grid.OnTopLeftChanged = nullptr;
    }
    // Restoring in the destructor also covers an early return or an exception inside the scope.
    // Without it the grid would stay blank and its scroll bars would stop following.
    ~DetachedGrid()
    {
        grid_.OnDrawCell = std::move(draw_);
        grid_.OnTopLeftChanged = std::move(topLeft_);
    }
    // Two copies would both hand handlers back to the same grid, so copying is ruled out.
    DetachedGrid(const DetachedGrid&) = delete;
    DetachedGrid& operator=(const DetachedGrid&) = delete;

private:
    TMsgDrawGrid& grid_;
    TDrawCellEvent draw_;
    TNotifyEvent topLeft_;
};

// Columns a header double click sorts by.
bool SortableByHeader(int32_t c)
{
    // The numbers are column ids from attr.columns, not positions on the screen. Ids 20 and 21
    // sort, for example, while 22, 23 and 31 to 44 do not.
    return (c >= 0 && c <= 14) || c == 20 || c == 21 || (c >= 24 && c <= 30) || c == 45 || (c >= 59 && c <= 87);
}

// Moves the entry at from to to; the entries between shift towards from.
template <class T>
void MoveEntry(T* items, int count, int from, int to)
{
    // An index out of range or a move onto itself leaves the array as it was. With A B C D E, from
    // 1 to 3 gives A C D B E, and from 3 to 1 gives A D B C E. The blocks overlap, so memmove is
    // needed, and T must be a type that can be copied byte by byte.
    if (from < 0 || to < 0 || from >= count || to >= count || from == to) return;
    const T item = items[from];
    if (from < to)
        std::memmove(items + from, items + from + 1, sizeof(T) * size_t(to - from));
    else
        std::memmove(items + to + 1, items + to, sizeof(T) * size_t(from - to));
    items[to] = item;
}

}  // namespace

// The lambdas capture this, so the grid, the tabs and the bars must not fire them once the report
// is gone.
void TReport::WireInput()
{
    TMsgDrawGrid& g = *DrawGrid1;
    g.OnKeyDown2 = [this](TObject* s, WPARAM k, bool* h) { DrawGrid1KeyDown2(s, k, h); };
    g.OnKeyUp2 = [this](TObject* s, WPARAM k, bool* h) { DrawGrid1KeyUp2(s, k, h); };
    g.OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { DrawGrid1KeyDown(s, k, sh); };
    g.OnLButtonDown = [this](TObject* s, int x, int y, bool* h) { DrawGrid1LButtonDown(s, x, y, h); };
    g.OnLButtonUp = [this](TObject* s, int x, int y, bool* h) { DrawGrid1LButtonUp(s, x, y, h); };
    g.OnRButtonDown = [this](TObject* s, int x, int y, bool* h) { DrawGrid1RButtonDown(s, x, y, h); };
    g.OnRButtonUp = [this](TObject* s, int x, int y, bool* h) { DrawGrid1RButtonUp(s, x, y, h); };
    g.OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { DrawGrid1MouseMove(s, sh, x, y); };
    g.OnDblClick = [this](TObject* s) { DrawGrid1DblClick(s); };
    g.OnColumnMoved = [this](TObject* s, int from, int to) { DrawGrid1ColumnMoved(s, from, to); };
    // This is one of the two handlers that DetachedGrid lifts out while a selection moves.
    g.OnTopLeftChanged = [this](TObject* s) { DrawGrid1TopLeftChanged(s); };
    ScrollBar1->OnScroll = [this](TObject* s, TScrollCode c, int& p) { ScrollBar1Scroll(s, c, p); };
    ScrollBar2->OnScroll = [this](TObject* s, TScrollCode c, int& p) { ScrollBar2Scroll(s, c, p); };
    OnResize = [this](TObject* s) { FormResize(s); };
    OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { Activate(); };
    Tabs->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { Activate(); };
    // Focus goes on to the grid, since the keys are handled there, but just when its window exists
    // and is visible.
    OnActivate = [this](TObject*) {
        if (DrawGrid1->HandleAllocated() && IsWindowVisible(DrawGrid1->Handle)) ::SetFocus(DrawGrid1->Handle);
    };
}

// Hands over attr.stock, so callers set that field first. An inactive list stays silent unless
// force is set, which DrawGrid1LButtonDown does for a click on the row that is already selected.
void TReport::PassToOrderPanel(bool force)
{
    if (!active && !force) return;
    if (ViewHost* host = GetViewHost()) host->SetOrderContract(attr.stock, 1);
}

// Expects g.Row and the row heights to be in their new state. It paints the two rows directly
// where it can and otherwise leaves the whole grid to be repainted.
void TReport::RepaintSelection(int32_t row, int32_t previous)
{
    TMsgDrawGrid& g = *DrawGrid1;
    // True when the selected row is no taller than the others, as with a SelectedRowScale of 1.
    const bool plainHeight = g.RowHeights[g.Row] == g.DefaultRowHeight;
    const bool notSideways = g.LeftCol == g.FixedCols;
    // The last row in view is left to the full repaint. With TopRow 1 and 20 visible rows, rows up
    // to 19 are painted directly and row 20 invalidates the grid.
    if ((plainHeight || notSideways) && row < g.TopRow + g.VisibleRowCount - 1) {
        PaintRow(row);
        PaintRow(previous);
    } else {
        g.Invalidate();
    }
}

// Moves the selection to grid row r, which must be a data row and not the header. The old row gets
// its plain height back before the new one grows, because PaintRow computes positions on the
// assumption that just the selected row is tall.
void TReport::SelectRowByMouse(int32_t r)
{
    TMsgDrawGrid& g = *DrawGrid1;
    const int32_t previous = g.Row;
    const int32_t left = g.LeftCol, top = g.TopRow;
    if (previous >= 1 && previous < g.RowCount) g.RowHeights[previous] = g.DefaultRowHeight;
    // The product is cut to a whole pixel: a default height of 21 and a scale of 1.5 give 31.
    // PaintRow uses the same expression, and the two must stay alike.
    g.RowHeights[r] = int(float(g.DefaultRowHeight) * SelectedRowScale);
    {
        DetachedGrid quiet(g);
        g.Row = r;
        // Changing the row may scroll the grid sideways, so the old left column is put back.
        g.LeftCol = left;
    }
    // Grid row r shows data row r - 1, the header being row 0. A row below the data keeps the
    // stock chosen before.
    if (r - 1 < FDataRows) attr.stock = RowStock(r - 1);
    PassToOrderPanel(false);
    RepaintSelection(r, previous);
    // The grid's own notification was detached during the move, so a changed corner is reported
    // here by hand.
    if (g.LeftCol != left || g.TopRow != top) DrawGrid1TopLeftChanged(DrawGrid1);
}

// Finds the neighbouring group of rows whose codes share their first four bytes and returns the
// grid row in it with the largest sum of open interest and volume. It may also move TopRow.
// KeyTargetRow calls it with at least one data row and a selected row above 0.
int32_t TReport::GroupJumpRow(bool down)
{
    TMsgDrawGrid& g = *DrawGrid1;
    // The group key: the first four bytes of the code.
    auto key = [this](int32_t i) {
        const STKINFO* info = GetStockInfo(RowStock(i));
        // The code may fill its field without a terminator, so the length is bounded. Rows without
        // an instrument share the blank key and count as one group when adjacent.
        return info ? std::string(info->code, strnlen(info->code, 4)) : std::string();
    };
    auto fifthIsTwo = [this](int32_t i) {
        const STKINFO* info = GetStockInfo(RowStock(i));
        return info && strnlen(info->code, sizeof info->code) > 4 && info->code[4] == '2';
    };
    auto value = [&](int32_t i) -> double {
        // Rows whose fifth code byte is '2' count as 0 and are never picked over another row. One
        // can still be returned when it stands at the group's starting end and no other row has a
        // value above 0.
        if (fifthIsTwo(i)) return 0;
        const STKPTR s = RowStock(i);
        const TMarketData* m = s.market < MarketCount ? MarketTable[s.market] : nullptr;
        if (!m || !m->reals || s.index >= m->stockCount) return 0;
        const STKREAL& q = m->reals[s.index];
        return double(q.openInterest) + q.volume;
    };
    const int32_t current = g.Row - 1;
    const std::string own = key(current);
    int32_t first = 0, last = 0, chosen = 0;
    if (down) {
        int32_t start = -1;
        // Looks for the first row below with another key. With keys A A B B and the selection on
        // the last B there is none, so the search wraps to row 0 and takes the group A.
        for (int32_t i = current + 1; i < FDataRows && start < 0; ++i)
            if (key(i) != own) start = i;
        if (start < 0) start = 0;
        const std::string group = key(start);
        first = last = chosen = start;
        while (last + 1 < FDataRows && key(last + 1) == group) ++last;
        // The comparison below is strict, so of two equal values the one nearer the top of the
        // group stays chosen.
        double best = value(first);
        for (int32_t i = first + 1; i <= last; ++i)
            if (!fifthIsTwo(i) && value(i) > best) {
                best = value(i);
                chosen = i;
            }
    } else {
        // Going up, the nearest different row above is the last of its group, so the group is
        // widened backwards from it. With none above, the jump wraps to the end of the list.
        int32_t end = -1;
        for (int32_t i = current - 1; i >= 0 && end < 0; --i)
            if (key(i) != own) end = i;
        if (end < 0) end = FDataRows - 1;
        const std::string group = key(end);
        first = last = chosen = end;
        while (first > 0 && key(first - 1) == group) --first;
        // The scan runs from the bottom of the group, so equal values keep the lower row.
        double best = value(last);
        for (int32_t i = last - 1; i >= first; --i)
            if (!fifthIsTwo(i) && value(i) > best) {
                best = value(i);
                chosen = i;
            }
    }
    const int32_t visible = VisibleRows();
    const int32_t firstVisible = g.TopRow - 1, lastVisible = g.TopRow - 1 + visible - 1;
    // The view moves when part of the group lies outside it, and the chosen row is then put near
    // the middle. With chosen 50 and 20 visible rows, TopRow becomes 41 and grid row 51 stands ten
    // rows below the top.
    if (first < firstVisible || last > lastVisible) g.TopRow = std::max(0, chosen - visible / 2) + 1;
    return chosen + 1;
}

// Works out the row a scroll key leads to. It can set TopRow on the way, so it has to run while
// the grid is detached. The caller clamps the result to the existing rows.
int32_t TReport::KeyTargetRow(WPARAM key)
{
    TMsgDrawGrid& g = *DrawGrid1;
    const int32_t current = g.Row, rows = g.RowCount, lastRow = rows - 1;
    if (key == VK_DOWN) {
        // Down on the last row wraps to row 1 and scrolls back to the top; Up on row 1 wraps to
        // the last row.
        if (current + 1 <= lastRow) return current + 1;
        g.TopRow = 1;
        return 1;
    }
    if (key == VK_UP) return current - 1 < 1 ? lastRow : current - 1;

    const uint32_t sort = attr.sortColumn;
    const TMarketData* market =
        FBlock && FBlock->market < MarketCount ? MarketTable[FBlock->market] : nullptr;
    // GroupJumpRow treats neighbouring rows with equal keys as one group, so it takes over the
    // paging keys just for these sort columns. They are the ones painted as row number, name and
    // code.
    if ((attr.property & 0x100) && FBlock && market && market->info.kind == 1 && current > 0 && FDataRows > 0 &&
        (sort == 0 || sort == 1 || sort == 9))
        return GroupJumpRow(key == VK_NEXT);

    // Paging keeps the selection at its place on the screen.
    const int32_t visible = VisibleRows();
    const int32_t top = g.TopRow;
    // A selection above the top row counts as offset 0.
    const int32_t offset = std::max(current - top, 0);
    int32_t newTop = top;
    // With 101 rows, 20 visible and row 5 selected under top row 1, Page Down gives top 21 and row
    // 25. From top 81 nothing is left below, so it wraps to 1, and Page Up from top 1 goes to 81.
    if (key == VK_PRIOR)
        newTop = top != 1 ? std::max(1, top - visible) : rows - visible;
    else
        newTop = top + visible < rows ? std::min(top + visible, rows - visible) : 1;
    // rows - visible is zero or negative when the list fits in the window, so the top is held at 1
    // or more.
    g.TopRow = std::max(newTop, 1);
    // TopRow is read back rather than newTop used, so the offset counts from the row the grid
    // really has on top.
    return std::min(offset + g.TopRow, lastRow);
}

void TReport::DrawGrid1KeyDown2(TObject*, WPARAM key, bool* handled)
{
    if (!IsScrollKey(key)) {
        *handled = false;
        return;
    }
    *handled = true;
    // While this is set, DrawGrid1TopLeftChanged moves the bars but posts no rebuild;
    // DrawGrid1KeyUp2 clears it.
    ListScrolling = 1;
    TMsgDrawGrid& g = *DrawGrid1;
    const int32_t left = g.LeftCol, top = g.TopRow, previous = g.Row;
    int32_t target = previous;
    {
        DetachedGrid quiet(g);
        // The upper bound is at least 1, since std::clamp needs its limits in order even when the
        // grid has no data row.
        target = std::clamp(KeyTargetRow(key), 1, std::max(g.RowCount - 1, 1));
        // Assigning Row can scroll the grid, so the top chosen by KeyTargetRow is kept aside.
        const int32_t placedTop = g.TopRow;
        g.Row = target;
        // Paging and the group jump have placed the top row themselves.
        if (key == VK_PRIOR || key == VK_NEXT) g.TopRow = placedTop;
        // Skipped when the selection did not move; otherwise the old row would stay tall beside
        // the new one.
        if (previous >= 1 && previous < g.RowCount && previous != target) g.RowHeights[previous] = g.DefaultRowHeight;
        g.RowHeights[target] = int(float(g.DefaultRowHeight) * SelectedRowScale);
        if (target - 1 < FDataRows) attr.stock = RowStock(target - 1);
        PassToOrderPanel(false);
        g.LeftCol = left;
        // May itself move TopRow, so it runs before the grid is attached again and before the
        // comparison with the old top.
        UpdateVertScroll();
    }
    if (g.TopRow != top) {
        g.Invalidate();
        DrawGrid1TopLeftChanged(DrawGrid1);
        // Windows delivers WM_PAINT after other waiting messages, so a held key could outrun the
        // screen. Update paints this step at once.
        g.Update();
    } else {
        RepaintSelection(target, previous);
    }
}

void TReport::DrawGrid1KeyUp2(TObject*, WPARAM key, bool* handled)
{
    if (!IsScrollKey(key)) {
        *handled = false;
        return;
    }
    *handled = true;
    ListScrolling = 0;
    // During wheel scrolling the key release posts nothing.
    if (!FWheelScrolling) PostRebuildSubscription();
}

void TReport::OpenChartOfCurrentRow()
{
    TMsgDrawGrid& g = *DrawGrid1;
    if (g.Row < 1 || FDataRows <= 0) return;
    ViewHost* host = GetViewHost();
    HWND main = host ? host->MainWindowHandle() : nullptr;
    if (!main) return;
    // A record of its own for each request, handed over synchronously: two
    // quick Enters open two views, each with its own list.
    VIEW_ATTR_15 a;
    InitViewAttr(host->TrendChartFirst() ? VIEW_KIND_TREND : VIEW_KIND_KLINE, &a);
    // A selection below the data falls back to the last data row.
    attr.stock = RowStock(std::min(g.Row - 1, FDataRows - 1));
    a.stock = attr.stock;
    a.blockId = attr.blockId;
    int32_t position = 0;
    // GetStockList returns the list's handle and sets position. Without a list no view is asked
    // for.
    const uint32_t list = GetStockList(position);
    if (!list) return;
    a.stockListIndex = position;
    a.stockList = list;
    // The message carries the address of a local record, so it must be sent and not posted: the
    // record has to exist until the receiver is done.
    SendMessageA(main, WM_OPEN_VIEW_WITH_ATTRIBUTES, 0, reinterpret_cast<LPARAM>(&a));
    // The view that opened took its own reference; a list no view took is
    // freed here, so it is freed exactly once.
    if (STOCKLIST* l = StockListGet(list); l && l->refCount == 0) StockListRelease(list);
}

void TReport::DrawGrid1KeyDown(TObject*, WORD& key, TShiftState shift)
{
    TMsgDrawGrid& g = *DrawGrid1;
    // Keys other than Left, Right and Return give up a tab that was merely highlighted. OnChange
    // is taken off while the index goes back, so that step does not run the change handler.
    if (key != VK_LEFT && key != VK_RIGHT && key != VK_RETURN && Tabs->TabIndex != FLoadedTab) {
        auto change = std::move(Tabs->OnChange);
        Tabs->OnChange = nullptr;
        Tabs->TabIndex = FLoadedTab;
        Tabs->OnChange = std::move(change);
        Tabs->SelectedColor = clBtnFace;
    }
    bool repaint = true;
    if (key == VK_RETURN) {
        if (Tabs->TabIndex != FLoadedTab) {
            bool allow = true;
            // Return on a browsed tab loads its block through the same handler that a tab change
            // uses.
            TabsChange(Tabs, Tabs->TabIndex, allow);
        } else {
            OpenChartOfCurrentRow();
        }
        // Setting the key to 0 marks it as used, so the grid does not process it further.
        key = 0;
    } else if ((key == 'Z' || key == 'z') && shift.Contains(ssAlt)) {
        // The row is checked against the data because the grid can have a selected row while the
        // list is empty.
        if (FDataRows >= 1 && g.Row >= 1 && g.Row - 1 < FDataRows) AddStockToBlockDialog(this, RowStock(g.Row - 1));
        key = 0;
    } else if (key == VK_ESCAPE) {
        // Posted rather than sent, so this handler returns before the container acts on the
        // request.
        if (container) PostMessageA(container->Handle, WM_VIEW_BACK, 0, reinterpret_cast<LPARAM>(this));
        key = 0;
    } else if (key == VK_LEFT || key == VK_RIGHT) {
        // Browsing never loads a block; Enter loads the highlighted tab.
        auto change = std::move(Tabs->OnChange);
        Tabs->OnChange = nullptr;
        const int tab = Tabs->TabIndex;
        // Browsing stops at the first and last tab; it does not wrap as the rows do.
        if (key == VK_LEFT && tab > 0) Tabs->TabIndex = tab - 1;
        if (key == VK_RIGHT && tab < FTabCount - 1) Tabs->TabIndex = tab + 1;
        Tabs->OnChange = std::move(change);
        // The highlight colour shows that the selected tab is not the loaded one. Coming back to
        // the loaded tab restores the normal colour.
        Tabs->SelectedColor = Tabs->TabIndex == FLoadedTab ? clBtnFace : TColor(RGB(0, 128, 128));
        key = 0;
    } else if (key == VK_DELETE) {
        N9Click();
        key = 0;
    } else {
        repaint = false;
    }
    if (repaint) g.Invalidate();
}

// Tag remembers where the press landed for the events that follow: -1 for outside the cells, 0 for
// the header, 1 for a row. DrawGrid1MouseMove and DrawGrid1LButtonUp read it.
void TReport::DrawGrid1LButtonDown(TObject*, int x, int y, bool* handled)
{
    TMsgDrawGrid& g = *DrawGrid1;
    if (g.HandleAllocated()) ::SetFocus(g.Handle);
    int col = -1, row = -1;
    g.MouseToCell(x, y, col, row);
    if (col < 0 || row < 0) {
        g.Tag = -1;
        *handled = true;
        return;
    }
    if (row == 0) {
        // The grid sizes or moves the column.
        g.Tag = 0;
        ::SetCursor(LoadCursorA(nullptr, IDC_SIZEWE));
        *handled = false;
        return;
    }
    g.Tag = 1;
    // Clicking the selected row again changes no selection, so the contract is passed on by force
    // even while the list is inactive.
    if (row == g.Row)
        PassToOrderPanel(true);
    else
        SelectRowByMouse(row);
    Activate();
    *handled = true;
}

void TReport::DrawGrid1LButtonUp(TObject*, int x, int y, bool* handled)
{
    TMsgDrawGrid& g = *DrawGrid1;
    *handled = true;
    if (g.Tag != 0) {
        g.Tag = 0;
        return;
    }
    // The press was on the header: the grid ends its sizing or moving first.
    TMessage up{WM_LBUTTONUP, 0, MAKELPARAM(uint16_t(x), uint16_t(y)), 0};
    // The qualified call goes straight to TDrawGrid's WndProc. The message has then been dealt
    // with, which is why handled stays true.
    g.TDrawGrid::WndProc(up);
    ::SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    // The column widths may have changed, and the bar's range is their sum.
    UpdateHorzScroll();
    g.Invalidate();
}

void TReport::DrawGrid1RButtonDown(TObject*, int x, int y, bool* handled)
{
    *handled = false;
    TMsgDrawGrid& g = *DrawGrid1;
    int col = -1, row = -1;
    g.MouseToCell(x, y, col, row);
    if (col < 0 || row < 1) return;
    // Selecting on the press makes the menu, which opens on release, apply to the row under the
    // cursor. A press on the header keeps the selection.
    if (row != g.Row) SelectRowByMouse(row);
    Activate();
}

void TReport::DrawGrid1RButtonUp(TObject*, int x, int y, bool* handled)
{
    *handled = false;
    // Runs before the menu is shown, which takes screen coordinates, hence the conversion below.
    PopupMenu1Popup();
    POINT at{x, y};
    ::ClientToScreen(DrawGrid1->Handle, &at);
    if (ViewHost* host = GetViewHost()) host->PopupMenu(PopupMenu1, at.x, at.y);
}

void TReport::DrawGrid1MouseMove(TObject*, TShiftState shift, int, int)
{
    // A drag starts from a press on a row, not on the header. Clearing Tag keeps further mouse
    // moves from starting it again.
    if (shift.Contains(ssLeft) && DrawGrid1->Tag == 1 && StartStockDrag()) DrawGrid1->Tag = 0;
}

void TReport::DrawGrid1DblClick(TObject*)
{
    TMsgDrawGrid& g = *DrawGrid1;
    POINT cursor{0, 0};
    // The event brings no coordinates, so the cell is found from the cursor's present position.
    GetCursorPos(&cursor);
    const TPoint at = g.ScreenToClient(TPoint(cursor.x, cursor.y));
    int col = -1, row = -1;
    g.MouseToCell(at.x, at.y, col, row);
    if (row == 0 && col >= 0 && Tabs->TabIndex >= 0) {
        if (col >= REPORT_TABLE_COLUMNS || uint32_t(col) >= attr.columnCount) return;
        const int32_t c = attr.columns[col];
        // Column 2 sorts for markets of kind 1 and 5. The market is that of the selected row, or
        // of the nearest data row when the selection lies outside the data.
        if (c == 2 && FDataRows > 0) {
            const STKPTR s = RowStock(std::clamp(g.Row - 1, 0, FDataRows - 1));
            const TMarketData* m = s.market < MarketCount ? MarketTable[s.market] : nullptr;
            if (m && m->info.kind != 1 && m->info.kind != 5) return;
        }
        if (!SortableByHeader(c)) return;
        FSelectFirst = 1;
        // The same header again reverses the direction; another header keeps the direction in
        // force.
        if (uint32_t(c) == attr.sortColumn)
            FSortDown = FSortDown ? 0 : 1;
        else
            attr.sortColumn = uint32_t(c);
        ++FRequestSeq;
        SortRows(true);
        g.Invalidate();
        return;
    }
    // A double click on a row acts as Enter.
    if (row >= 1 && FDataRows > 0) {
        // Control does nothing itself in DrawGrid1KeyDown but returns a browsed tab to the loaded
        // one. The Return behind it therefore opens the chart instead of loading a tab.
        PostMessageA(g.Handle, WM_KEYDOWN, VK_CONTROL, 0);
        PostMessageA(g.Handle, WM_KEYDOWN, VK_RETURN, 0);
    }
}

void TReport::DrawGrid1ColumnMoved(TObject*, int from, int to)
{
    // The view's own column order and the column table for its block get the same move, and ids
    // and widths move together. A width left behind would belong to another column.
    MoveEntry(attr.columns, int(std::min<uint32_t>(attr.columnCount, REPORT_TABLE_COLUMNS)), from, to);
    if (ReportColumnTables && FBlock) {
        const int32_t t = SelectColumnTable(FBlock);
        if (t >= 0 && t < REPORT_TABLE_COUNT) {
            // The stored count is held to the table's size before it is used as a bound.
            const int32_t count = std::clamp(ReportColumnTables->count[t], 0, REPORT_TABLE_COLUMNS);
            MoveEntry(ReportColumnTables->ids[t], count, from, to);
            MoveEntry(ReportColumnTables->widths[t], count, from, to);
        }
    }
    DrawGrid1->Invalidate();
    UpdateHorzScroll();
}

void TReport::DrawGrid1TopLeftChanged(TObject*)
{
    UpdateVertScroll();
    UpdateHorzScroll();
    if (!ListScrolling) PostRebuildSubscription();
}

void TReport::ScrollBar1Scroll(TObject*, TScrollCode code, int& position)
{
    // Codes after scTrack, such as the end of a scroll, move nothing.
    if (int(code) > int(scTrack)) return;
    TMsgDrawGrid& g = *DrawGrid1;
    const int fixed = g.FixedCols;
    // A page step moves one column, the same as a line step.
    if (code == scLineDown || code == scPageDown) {
        if (g.LeftCol + g.VisibleColCount < g.ColCount) g.LeftCol = g.LeftCol + 1;
    } else if (code == scPosition || code == scTrack) {
        int left = g.ColCount - 1, before = 0;
        for (int c = fixed; c < g.ColCount; ++c) {
            // Picks the column whose left edge is nearest to the pixel position. With widths 60,
            // 80 and 100, position 30 still gives the first column and 70 the second, as 60 + 40
            // reaches 70. A position past them all gives the last column.
            if (before + g.ColWidths[c] / 2 >= position) {
                left = c;
                break;
            }
            before += g.ColWidths[c];
        }
        if (left != g.LeftCol) g.LeftCol = left;
    } else if (g.LeftCol > fixed) {
        g.LeftCol = g.LeftCol - 1;
    }
    // While the thumb is being dragged its position is left to the user; afterwards it snaps to
    // the left edge of the first scrolled column.
    if (code == scTrack) return;
    int scrolled = 0;
    for (int c = fixed; c < g.LeftCol; ++c) scrolled += g.ColWidths[c];
    position = scrolled;
    if (g.HandleAllocated()) ::SetFocus(g.Handle);
    Activate();
}

void TReport::ScrollBar2Scroll(TObject*, TScrollCode code, int& position)
{
    if (int(code) > int(scTrack)) return;
    TMsgDrawGrid& g = *DrawGrid1;
    // A default height of 0 would divide by zero below.
    const int fixed = g.FixedRows, rowHeight = std::max(int(g.DefaultRowHeight), 1);
    const int visible = VisibleRows(), top = g.TopRow;
    int target = top;
    switch (code) {
    case scLineUp: target = top != 1 ? top - 1 : top; break;
    case scLineDown: target = top + visible < g.RowCount ? top + 1 : top; break;
    case scPageUp: target = std::max(top - visible, 1); break;
    case scPageDown: target = std::min(top + visible, g.RowCount - visible); break;
    // Rounds the pixel position to the nearest row. With 20 pixel rows and one fixed row, position
    // 50 gives (50 + 10) / 20 + 1 = row 4, and the thumb then settles at 60.
    default: target = std::min((position + rowHeight / 2) / rowHeight + fixed, g.RowCount - 1); break;
    }
    if (target != top) g.TopRow = target;
    if (code == scTrack) return;
    // Read back from the grid, so the thumb matches the row really on top.
    position = (g.TopRow - fixed) * rowHeight;
    if (g.HandleAllocated()) ::SetFocus(g.Handle);
    Activate();
}

void TReport::FormResize(TObject*)
{
    UpdateVertScroll();
    UpdateHorzScroll();
}
