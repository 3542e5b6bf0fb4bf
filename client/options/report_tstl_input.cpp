// The option board's selection, keyboard and mouse, series boxes, charts
// opened from it, context menu, scroll bars and printing.
#include "report_tstl.h"

#include "calc_center.h"

#include "marketdata/blocks.h"
#include "platform/windows/keys.h"
#include "marketdata/stock_lookup.h"
#include "views/draw_view.h"
#include "views/list_shared.h"
#include "views/multi_view_main.h"
#include "views/view_defaults.h"
#include "views/view_helpers.h"
#include "views/view_print.h"

#include <algorithm>
#include <cstdio>

namespace {

// The line printed above the board's image.
constexpr const char* kPrintHeader = "澄岚智析 期权T型报价 %d年";

// Market and index must both match. The half's market is cast to an unsigned byte first, so a
// negative value there would compare as 128 to 255.
bool HalfIs(const BLKSTKPTR& half, const STKPTR& stock)
{
    return uint8_t(half.market) == stock.market && half.index == stock.index;
}

// Adds the heights of rows from up to but not including to, held within the grid. From 1 to 4 adds
// rows 1, 2 and 3; a range that is empty or reversed gives 0.
int32_t SumRows(TMsgDrawGrid* g, int32_t from, int32_t to)
{
    int32_t sum = 0;
    for (int32_t r = std::max(from, 0); r < to && r < g->RowCount; ++r) sum += g->RowHeights[r];
    return sum;
}

// HandleAllocated is asked first because reading Handle on a VCL control creates its window. A
// grid that is hidden, or whose parent is hidden, is not given the focus.
void FocusGrid(TMsgDrawGrid* g)
{
    if (g->HandleAllocated() && IsWindowVisible(g->Handle)) ::SetFocus(g->Handle);
}

}  // namespace

// ---- wiring ----

void TReportTStl::BuildMenu()
{
    auto item = [](const char* name, const char* caption, std::function<void()> click = nullptr) {
        ViewMenuItem i;
        i.name = name;
        i.caption = caption;
        i.onClick = std::move(click);
        return i;
    };
    auto hidden = [&](const char* name, const char* caption) {
        ViewMenuItem i = item(name, caption);
        i.visible = false;
        return i;
    };
    ViewMenuItem p1 = item("P1", "变换画面(&P)");
    p1.items = {item("TROToP", "报价画面(&P)", [this] { TROToPClick(); }),
                item("T1", "闪电图(&T)", [this] { PostToContainer(WM_VIEW_SHOW_TICK); }),
                item("M1", "分时图(&M)", [this] { PostToContainer(WM_VIEW_SHOW_MINUTE); }),
                item("KK1", "K线图(&K)", [this] { PostToContainer(WM_VIEW_SHOW_KLINE); }),
                item("N5", "-"),
                item("N6", "新闻资讯      F9", [this] { PostToContainer(WM_VIEW_SHOW_NEWS); })};
    // Built apart from the list because hidden() takes no click handler.
    ViewMenuItem sync = hidden("NSync", "联动(&S)");
    sync.onClick = [this] { NSyncClick(); };
    PopupMenu1.name = "PopupMenu1";
    // The names matter beyond this list: PopupMenu1Popup finds A1 and NSync by name, and
    // UpdateHotKeyCaptions finds N6, A1 and N8. A1 has no click handler here because its sub-items
    // are filled in each time the menu is opened.
    PopupMenu1.items = {p1,
                        item("N2", "-"),
                        item("A1", "加入自选      Ctrl+Z"),
                        item("N8", "加入预警(&A)", [this] { N8Click(); }),
                        hidden("N9", "删除(&D)"),
                        hidden("H1", "隐藏(&H)"),
                        hidden("W1", "取消隐藏(&W)"),
                        item("N7", "-"),
                        item("N10", "编辑栏目(&E)", [this] { N10Click(); }),
                        sync,
                        item("N11", "打印(&P)", [this] { PrintView(); }),
                        item("N4", "-"),
                        item("O1", "属性(&O)", [this] { O1Click(); })};
}

void TReportTStl::WireInput()
{
    // The number beside each grid is the side that GridDblClick sorts by: 0 for calls, 1 for puts,
    // 2 for the strike grid between them.
    const std::pair<TMsgDrawGrid*, int32_t> grids[] = {{DrawGrid1, 0}, {DrawGrid2, 1}, {DrawMidGrid1, 2}};
    for (const auto& [g, side] : grids) {
        // Plain copies, since C++17 lambdas cannot capture the names of a structured binding. They
        // are captured by value because the handlers outlive this loop.
        TMsgDrawGrid* grid = g;
        const int32_t s = side;
        grid->OnKeyDown2 = [this](TObject* o, WPARAM k, bool* h) { DrawGrid1KeyDown(o, k, h); };
        grid->OnLButtonDown = [this](TObject* o, int x, int y, bool* h) { DrawGrid1LButtonDown(o, x, y, h); };
        grid->OnRButtonUp = [this](TObject* o, int x, int y, bool* h) { DrawGrid1RButtonUp(o, x, y, h); };
        grid->OnDblClick = [this, grid, s](TObject*) { GridDblClick(grid, s); };
        // The wheel moves the selection as the arrow keys do.
        grid->OnMouseWheelDown = [grid](TObject*, TShiftState, TPoint, bool& handled) {
            // Posted as a key press, so the wheel gets the wrap at both ends from
            // DrawGrid1KeyDown. Setting handled keeps the grid from scrolling by itself as well.
            PostMessageA(grid->Handle, WM_KEYDOWN, VK_DOWN, 0);
            handled = true;
        };
        grid->OnMouseWheelUp = [grid](TObject*, TShiftState, TPoint, bool& handled) {
            PostMessageA(grid->Handle, WM_KEYDOWN, VK_UP, 0);
            handled = true;
        };
    }
    ScrollBar1->OnScroll = [this](TObject* o, TScrollCode c, int& p) { ScrollBar1Scroll(o, c, p); };
    ScrollBar2->OnScroll = [this](TObject* o, TScrollCode c, int& p) { ScrollBar2Scroll(o, c, p); };
    XPComboBox1->OnExit = [this](TObject* o) { XPComboBox1Exit(o); };
    XPComboBox2->OnExit = [this](TObject* o) { XPComboBox2Exit(o); };
    OnDblClick = [this](TObject* o) { FormDblClick(o); };
    OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { Activate(); };
    PrintDialog1 = new TPrintDialog(this);
}

// Only side 1 gives the put grid; any other number, 2 included, gives the call grid.
TMsgDrawGrid* TReportTStl::SideGrid(int32_t side) const { return side == 1 ? DrawGrid2 : DrawGrid1; }

// Posted, not sent, so the menu or key handler that asked returns before the container acts on the
// message. The lParam tells the container which view is asking. Without a container window the
// request is dropped.
void TReportTStl::PostToContainer(UINT msg)
{
    if (container && container->HandleAllocated())
        PostMessageA(container->Handle, msg, 0, reinterpret_cast<LPARAM>(this));
}

void TReportTStl::PostRebuildSubscription()
{
    ViewHost* host = GetViewHost();
    HWND main = host ? host->MainWindowHandle() : nullptr;
    if (main) PostMessageA(main, WM_REBUILD_SUBSCRIPTION, 0, 0);
}

// ---- selection ----

void TReportTStl::SelectRow(int32_t r, TMsgDrawGrid* g, bool scroll)
{
    TMsgDrawGrid& left = *DrawGrid1;
    const int32_t last = int32_t(left.RowCount) - 1;
    // Row 0 is the title, so the data rows run from 1 to last. A board without data rows selects
    // nothing.
    if (last < 1 || r < 1 || r > last) return;
    const int32_t previous = selectedRow;
    selectedRow = r;
    const int32_t oldTop = left.TopRow;

    // Heights first, so the scrolling below reckons with the enlarged row.
    const int plain = left.DefaultRowHeight;
    const int enlarged = int(float(plain) * SelectedRowScale);
    for (TMsgDrawGrid* grid : {DrawGrid1, DrawMidGrid1, DrawGrid2}) {
        // The old row may lie past the end if the board has become shorter since it was selected,
        // hence the check against RowCount. When the same row is selected again it must not be
        // shrunk.
        if (previous != r && previous >= 1 && previous < grid->RowCount) grid->RowHeights[previous] = plain;
        // r was checked against the call grid only, so the three grids must hold the same number
        // of rows.
        grid->RowHeights[r] = enlarged;
    }

    if (scroll) {
        if (r < left.TopRow) {
            SetTopRow(r);
        } else {
            // The smallest top row that still shows r whole.
            const int32_t room = left.Height - (left.FixedRows > 0 ? left.RowHeights[0] : 0);
            // Walks up from r while the rows still fit. With room 100, plain rows of 20 and row 10
            // enlarged to 30, the sums are 30, 50, 70 and 90, and the next would be 110, so top is
            // 7. A board whose top row is 5 moves to 7; one at 8 already shows row 10 whole and
            // stays.
            int32_t top = r, sum = left.RowHeights[r];
            while (top > 1 && sum + left.RowHeights[top - 1] <= room) sum += left.RowHeights[--top];
            if (left.TopRow < top) SetTopRow(top);
        }
    }

    // A call from the strike grid, or with no grid, names no side. The selection then stays on the
    // put side if the previous row's put is the current contract, and otherwise goes to the calls.
    TMsgDrawGrid* side = g;
    if (g != DrawGrid1 && g != DrawGrid2) {
        side = DrawGrid1;
        if (previous >= 1 && size_t(previous) <= rowStrikes.size()) {
            // Grid rows count from 1 because of the title, while rowStrikes counts from 0.
            auto it = rows.find(rowStrikes[size_t(previous - 1)]);
            if (it != rows.end() && it->second.putPresent && HalfIs(it->second.put, attr.stock)) side = DrawGrid2;
        }
    }
    SelectContractOfRow(side, r);
    // The rows in view have moved, so the subscription is asked for anew.
    if (left.TopRow != oldTop) PostRebuildSubscription();
    // Both rows are repainted after attr.stock has been updated, so the old row is drawn against
    // the new selection.
    if (previous != r && previous >= 1) RedrawRowCells(previous);
    RedrawRowCells(r);
}

// Makes the contract on one side of row r the current one. The sides are not treated alike: from
// the call grid a row with only a put falls back to that put, but from the put grid a row with
// only a call changes nothing, and attr.stock and the focus stay as they were.
void TReportTStl::SelectContractOfRow(TMsgDrawGrid* g, int32_t r)
{
    if (r < 1 || size_t(r) > rowStrikes.size()) return;
    auto it = rows.find(rowStrikes[size_t(r - 1)]);
    if (it == rows.end()) return;
    const TStlStk& row = it->second;
    const bool wantPut = g == DrawGrid2;
    const bool put = wantPut ? row.putPresent != 0 : row.callPresent == 0;
    if (put ? !row.putPresent : !row.callPresent) return;
    // The flag is set when either series box loses the focus. With any other value the selection
    // changes without moving the focus.
    if (focusFollowsSelection == 1) FocusGrid(put ? DrawGrid2 : DrawGrid1);
    STKPTR contract = (put ? row.put : row.call).ToStkPtr();
    // If the lookup fails, the contract built from the row's own half is used.
    if (const STKINFO* info = GetStockInfo(contract)) contract = STKPTR(info);
    attr.stock = contract;
    PublishStock();
}

// ---- charts ----

void TReportTStl::OpenChart(const STKPTR& contract)
{
    // Needs a selected row even when the chart is for the underlying, as from FormDblClick.
    if (selectedRow <= 0) return;
    ViewHost* host = GetViewHost();
    HWND main = host ? host->MainWindowHandle() : nullptr;
    if (!main) return;
    // Lives on this stack frame, so the message that carries its address has to be sent and never
    // posted.
    VIEW_ATTR_15 a;
    InitViewAttr(host->TrendChartFirst() ? VIEW_KIND_TREND : VIEW_KIND_KLINE, &a);
    a.stock = contract;
    int32_t unused = 0;
    const uint32_t list = GetStockList(unused);
    // Without a list no chart opens.
    if (!list) return;
    // Stays 0 when the contract is not in the list.
    int32_t index = 0;
    if (const STOCKLIST* l = StockListGet(list))
        for (uint32_t i = 0; i < l->count; ++i)
            if (l->items[i].market == contract.market && l->items[i].index == contract.index) {
                index = int32_t(i);
                break;
            }
    a.stockListIndex = index;
    a.stockList = list;
    // Handed over at once: the chart that opens takes its own reference,
    // and a list no view took is freed here, so it is freed exactly once.
    SendMessageA(main, WM_OPEN_VIEW_WITH_ATTRIBUTES, 0, reinterpret_cast<LPARAM>(&a));
    // Looked up again because the receiver has run in between and may have changed or released the
    // list.
    if (const STOCKLIST* l = StockListGet(list); l && l->refCount == 0) StockListRelease(list);
}

// ---- keys and mouse ----

void TReportTStl::DrawGrid1KeyDown(TObject* sender, WPARAM key, bool* handled)
{
    auto* grid = dynamic_cast<TMsgDrawGrid*>(sender);
    if (!grid) grid = DrawGrid1;
    const int32_t last = int32_t(DrawGrid1->RowCount) - 1;
    *handled = true;
    switch (key) {
    case VK_RETURN: OpenChart(attr.stock); break;
    // Up from row 1, or with nothing selected, wraps to the last row; Down from the last row wraps
    // to row 1. On a board without rows, SelectRow turns the number down.
    case VK_UP: SelectRow(selectedRow <= 1 ? last : selectedRow - 1, grid, true); break;
    case VK_DOWN: SelectRow(selectedRow >= last ? 1 : selectedRow + 1, grid, true); break;
    case VK_LEFT:
    case VK_RIGHT: {
        // Left and Right keep the row and change only the side. The focus moves even if that side
        // of the row holds no contract to select.
        TMsgDrawGrid* side = key == VK_LEFT ? DrawGrid1 : DrawGrid2;
        FocusGrid(side);
        SelectContractOfRow(side, selectedRow);
        RedrawRowCells(selectedRow);
        break;
    }
    case VK_ESCAPE:
        // Left unhandled, so the key is also passed on after the container has been told.
        PostToContainer(WM_VIEW_BACK);
        *handled = false;
        break;
    default: *handled = false; break;
    }
}

void TReportTStl::DrawGrid1LButtonDown(TObject* sender, int x, int y, bool* handled)
{
    auto* grid = dynamic_cast<TMsgDrawGrid*>(sender);
    *handled = false;
    if (!grid) return;
    Activate();
    FocusGrid(grid);
    int col = -1, row = -1;
    // MouseToCell leaves -1 for a point outside the cells, which the tests below rely on.
    grid->MouseToCell(x, y, col, row);
    if (col >= 0 && row >= 1) {
        SelectRow(row, grid, true);
        *handled = true;
        return;
    }
    if (col >= 0 && row == 0) {
        // The grid sizes or moves the column.
        ::SetCursor(LoadCursorA(nullptr, IDC_SIZEWE));
        return;
    }
    // The strip right of the last call column picks the row at its height.
    TMsgDrawGrid& left = *DrawGrid1;
    const int title = left.FixedRows > 0 ? left.RowHeights[0] : 0;
    if (grid != DrawGrid1 || x < 0 || x >= left.Width || y < title || y >= left.Height) return;
    int unusedCol = -1, at = -1;
    // Asked with x at 0, so the row is found from the height alone although the click lies beyond
    // the last column.
    left.MouseToCell(0, y, unusedCol, at);
    if (at >= 1) SelectRow(at, DrawGrid1, true);
}

void TReportTStl::DrawGrid1RButtonUp(TObject* sender, int x, int y, bool* handled)
{
    *handled = false;
    auto* grid = dynamic_cast<TMsgDrawGrid*>(sender);
    if (!grid) return;
    // Called by hand before the host shows the menu, so that the block list and the check mark are
    // current.
    PopupMenu1Popup();
    POINT at{x, y};
    ::ClientToScreen(grid->Handle, &at);
    if (ViewHost* host = GetViewHost()) host->PopupMenu(PopupMenu1, at.x, at.y);
}

void TReportTStl::GridDblClick(TMsgDrawGrid* grid, int32_t side)
{
    // The double-click event carries no position, so the cursor is read and mapped into the grid.
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    const TPoint at = grid->ScreenToClient(TPoint(cursor.x, cursor.y));
    int col = -1, row = -1;
    grid->MouseToCell(at.x, at.y, col, row);
    if (row == 0 && col >= 0) {
        if (side == 2) {
            // The first double-click on the strike title sorts by strike and keeps the pending
            // direction; a repeat turns it round.
            if (sortSide == 2) pendingDescending = sortDescending ? 0 : 1;
        } else {
            // Columns at or past columnCount have no id to sort by.
            if (col >= columnCount) return;
            pendingSortColumn = columnIds[col];
            // Only the column is compared, not the side: with calls sorted upwards by a column, a
            // double-click on the same column of the puts sorts the puts downwards by it.
            if (pendingSortColumn == sortColumn) pendingDescending = sortDescending ? 0 : 1;
        }
        // The pending fields and the reposition mode are filled in before SortRows, as
        // PaintChanges also does, there with mode 3.
        pendingSortSide = side;
        repositionMode = 2;
        SortRows();
        return;
    }
    OpenChart(attr.stock);
}

void TReportTStl::FormDblClick(TObject*)
{
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    const TPoint at = ScreenToClient(TPoint(cursor.x, cursor.y));
    // Only the header strip opens the underlying's chart.
    if (at.y <= headerHeight) OpenChart(underlyingRow.ToStkPtr());
}

void TReportTStl::XPComboBox1Exit(TObject*) { focusFollowsSelection = 1; }
void TReportTStl::XPComboBox2Exit(TObject*) { focusFollowsSelection = 1; }

// ---- menu ----

void TReportTStl::TROToPClick() { PostToContainer(WM_VIEW_SHOW_QUOTELIST); }

void TReportTStl::O1Click()
{
    // The quote page of the display options; the host raises the modal
    // flags while it shows and tells the views on OK.
    if (ViewHost* host = GetViewHost()) host->OpenDisplayOptions(Handle, 1, attr.viewKind, attr.stock);
    // Repaints whether or not the dialog was accepted.
    Invalidate();
}

void TReportTStl::PopupMenu1Popup()
{
    if (ViewMenuItem* a1 = PopupMenu1.Find("A1")) {
        // Emptied first, or each opening of the menu would list the blocks once more.
        a1->items.clear();
        for (int32_t i = 0; i < BlockCount && i < BLOCK_ROOM; ++i) {
            const BLOCKINFO& b = BlockTable[i];
            if (b.kind != BLOCK_USER || !b.inUse) continue;
            ViewMenuItem item;
            item.name = std::to_string(b.blockId);
            item.caption = BlockName(&b);
            // The id is captured, not the table entry, and AddStockToUserBlock looks the block up
            // again at the click.
            const uint16_t id = b.blockId;
            item.onClick = [this, id] { AddStockToUserBlock(id); };
            a1->items.push_back(item);
        }
    }
    if (ViewMenuItem* sync = PopupMenu1.Find("NSync")) sync->checked = linked != 0;
}

void TReportTStl::AddStockToUserBlock(uint16_t blockId)
{
    BLOCKINFO* b = FindBlockById(int16_t(blockId));
    // The block may have gone, or have no members array, by the time its item is clicked.
    if (!b || !b->members) return;
    AppendStockToBlock(*b, attr.stock);
    if (ViewHost* host = GetViewHost()) host->BroadcastToViews(NOTIFY_BLOCK_CHANGED, attr.stock, blockId, 0);
}

void TReportTStl::NSyncClick()
{
    const bool wasOn = linked != 0;
    linked = wasOn ? 0 : 1;
    // The host is told only when the link is switched off.
    if (wasOn)
        if (ViewHost* host = GetViewHost()) host->UncheckLinkage();
}

void TReportTStl::N8Click()
{
    ViewHost* host = GetViewHost();
    if (!host || !host->AlertEngineExists()) return;
    uint8_t record[ALERT_RECORD_SIZE] = {};
    if (!PrepareAlertRecord(attr.stock, record)) return;
    const std::string label = AlertLabel(attr.stock);
    // The flags are raised just around the modal dialog and dropped again whatever its result.
    host->SetModalDialogFlags(true);
    const int edited = host->EditAlert(Handle, record, label.c_str());
    host->SetModalDialogFlags(false);
    // A new subscription is asked for only if the dialog returned 1 and the engine took the
    // record; a negative result means it was not added.
    if (edited == 1 && host->AddAlert(record) >= 0) PostRebuildSubscription();
}

void TReportTStl::UpdateHotKeyCaptions()
{
    struct Caption {
        const char* item;
        int command;
        const char* format;
    };
    static const Caption captions[] = {
        {"N6", 44, "新闻资讯      %s"}, {"A1", 65, "加入自选      %s"}, {"N8", 81, "加入预警      %s"}};
    ViewHost* host = GetViewHost();
    for (const Caption& c : captions) {
        char keys[64] = {};
        if (host) host->CommandHotKeyText(c.command, keys, sizeof keys);
        char text[128];
        // Without a hot key this item shows its menu accelerator instead; the other two keep their
        // text followed by blanks.
        if (c.command == 81 && !keys[0])
            std::snprintf(text, sizeof text, "加入预警(&A)");
        else
            std::snprintf(text, sizeof text, c.format, keys);
        if (ViewMenuItem* item = PopupMenu1.Find(c.item)) item->caption = text;
    }
    TChildView::UpdateHotKeyCaptions();
}

void TReportTStl::UpdatePeriodButtons()
{
    ViewHost* host = GetViewHost();
    if (!host) return;
    host->ReleasePeriodButtons();
    host->PressQuoteListButton();
}

void TReportTStl::ReloadPropertyFlags() { attr.LoadPropertyFlags(); }

void TReportTStl::PrintView() { PrintListView(Handle, PrintDialog1, kPrintHeader, false); }

// ---- scroll bars ----

void TReportTStl::ScrollBar1Scroll(TObject*, TScrollCode code, int& position)
{
    TMsgDrawGrid& g = *DrawGrid1;
    // The furthest position is the range less one page, and 0 when everything fits.
    const int32_t limit = std::max<int32_t>(ScrollBar1->Max - ScrollBar1->PageSize, 0);
    int32_t p = std::clamp<int32_t>(position, 0, limit);
    position = p;
    // The clamped position has already been handed back, so nothing else is due when the bar has
    // not moved.
    if (p == hScrollPos) return;
    const int32_t fixed = g.FixedCols, last = g.ColCount - 1, left = g.LeftCol, width = g.Width;
    int32_t c = last;
    switch (code) {
    case scLineUp: c = std::max(left - 1, fixed); break;
    case scLineDown: c = std::min(left + 1, last); break;
    case scPageUp: {
        // Collects whole columns to the left until they overflow the grid. With LeftCol 5, widths
        // of 80 and a grid of 200, columns 4 and 3 make 160 and column 2 would make 240, so column
        // 3 comes first.
        c = fixed;
        int32_t sum = 0;
        for (int32_t k = left - 1; k >= fixed; --k) {
            sum += g.ColWidths[k];
            if (sum > width) {
                c = k + 1;
                break;
            }
        }
        break;
    }
    case scPageDown: {
        // Finds the first column that does not fit whole. From column 0, with widths of 80 and a
        // grid of 200, that is column 2, which becomes the new left one; if all fit, c stays at
        // the last column.
        int32_t sum = 0;
        for (int32_t k = left; k <= last; ++k) {
            sum += g.ColWidths[k];
            if (sum > width) {
                c = k;
                break;
            }
        }
        break;
    }
    default: {
        // Dragging snaps to the first column that starts at or after p: with widths of 80 and p at
        // 100 the starts are 0, 80 and 160, so column 2 is taken.
        int32_t sum = 0;
        for (int32_t k = fixed; k <= last; ++k) {
            if (sum >= p) {
                c = k;
                break;
            }
            sum += g.ColWidths[k];
        }
        if (c == left) return;
        break;
    }
    }
    // The position of that column, held within the bar's range.
    int32_t sum = 0;
    p = -1;
    // Stops at the first column that starts past the limit and makes it the left one. With widths
    // of 80, limit 200 and c at 5, the starts are 0, 80, 160 and 240, so c becomes 3 and p becomes
    // 200.
    for (int32_t k = fixed; k <= c; ++k) {
        if (sum > limit) {
            p = limit;
            c = k;
            break;
        }
        if (k < c) sum += g.ColWidths[k];
    }
    // Still negative only when no column passed the limit; the sum is then the exact start of
    // column c.
    if (p < 0) p = sum;
    position = p;
    hScrollPos = p;
    SetLeftColumn(c);
    RefreshAll();
}

void TReportTStl::ScrollBar2Scroll(TObject*, TScrollCode, int& position)
{
    TMsgDrawGrid& g = *DrawGrid1;
    const int32_t limit = std::max<int32_t>(ScrollBar2->Max - ScrollBar2->PageSize, 0);
    const int32_t p = std::clamp<int32_t>(position, 0, limit);
    // Whole rows only: the top becomes the first row that starts at or below p. With one title
    // row, heights of 20 and p at 50, the starts are 0, 20, 40 and 60, so row 4 is taken.
    int32_t top = g.RowCount - 1, sum = 0;
    for (int32_t r = g.FixedRows; r < g.RowCount; ++r) {
        if (sum >= p) {
            top = r;
            break;
        }
        sum += g.RowHeights[r];
    }
    SetTopRow(top);
    // Hands back the bar's own position after the move and not p, which may lie partway down a
    // row.
    position = ScrollBar2->Position;
}

// The reverse of ScrollBar2Scroll: the position is the height of the data rows above the top one,
// the enlarged row included. With heights of 20, row 2 enlarged to 30 and row 4 on top, it is 20 +
// 30 + 20 = 70.
void TReportTStl::SyncVScrollBar()
{
    ScrollBar2->Position = SumRows(DrawGrid1, DrawGrid1->FixedRows, DrawGrid1->TopRow);
}
