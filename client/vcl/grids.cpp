// Grids of the class library.
#include "vcl/grids.h"
#include "platform/base/gbk.h"
#include "platform/windows/controls.h"

#include "platform/windows/keys.h"

#include <algorithm>
#include <stdexcept>

namespace {

// ClientCellWidth, ClientCellHeight, UpdateScrollBars and LayoutScrollBars share this thickness,
// so the pixels taken from the cells match the space the bars fill.
constexpr int kBar = 17;        // scroll bar thickness
// With a column edge at x = 64 and a one-pixel line, MouseDown starts sizing for x from 61 to 67.
constexpr int kSizingZone = 3;  // pixels either side of a column line that start sizing

[[noreturn]] void IndexError() { throw std::out_of_range("Grid index out of range"); }

bool Meets(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

// One direction of the grid: sizes, fixed count, first scrolled index, the
// width of the line after each cell and the pixels available for cells.
struct TCustomGrid::Axis {
    // An Axis is a snapshot taken by HorzAxis or VertAxis. Its numbers go stale once the grid
    // scrolls, shows a bar or changes its options, so take a new one after such a change. The
    // sizes pointer refers to the grid's own vector.
    int count;
    int fixed;
    int first;
    int line;
    int extent;
    const std::vector<int>* sizes;

    // Does no range check: callers pass 0 to count - 1, and the size vectors are kept at exactly
    // count entries.
    int Size(int i) const { return (*sizes)[size_t(i)]; }
    // Counts the line after the last fixed cell too, so the result is where the scrolled cells
    // start: two fixed cells of 20 with a line of 1 give 42.
    int FixedExtent() const
    {
        int x = 0;
        for (int i = 0; i < fixed; ++i) x += Size(i) + line;
        return x;
    }
    // (index, start) of the cells in view: fixed ones, then scrolled ones
    // from first until the extent is used up.
    std::vector<std::pair<int, int>> InView() const
    {
        std::vector<std::pair<int, int>> v;
        int x = 0;
        for (int i = 0; i < fixed && x < extent; ++i) {
            v.emplace_back(i, x);
            x += Size(i) + line;
        }
        for (int i = first; i < count && x < extent; ++i) {
            v.emplace_back(i, x);
            x += Size(i) + line;
        }
        return v;
    }
    // Start of cell i, or -1 when not in view.
    int Start(int i) const
    {
        if (i < 0 || i >= count) return -1;
        int x = 0;
        if (i < fixed) {
            for (int k = 0; k < i; ++k) x += Size(k) + line;
            return x < extent ? x : -1;
        }
        // A scrolled cell before first has no position on screen; the space it would take belongs
        // to the fixed cells.
        if (i < first) return -1;
        x = FixedExtent();
        for (int k = first; k < i; ++k) {
            x += Size(k) + line;
            if (x >= extent) return -1;
        }
        return x < extent ? x : -1;
    }
    // The cell at pixel p (its line included), or -1.
    int Hit(int p) const
    {
        if (p < 0 || p >= extent) return -1;
        // Starts ascend, so the first cell that ends beyond p is the one hit. A cell of size 0
        // with no line can never be hit, and a pixel after the last cell gives -1.
        for (auto [i, x] : InView())
            if (p < x + Size(i) + line) return i;
        return -1;
    }
    // Whole scrolled cells that fit from first.
    int FullCount() const
    {
        int x = FixedExtent(), n = 0;
        for (int i = first; i < count; ++i) {
            // The test leaves out the line after the cell: a cell of 20 counts as whole when
            // exactly 20 pixels are left.
            if (x + Size(i) > extent) break;
            ++n;
            x += Size(i) + line;
        }
        return n;
    }
    // The largest first that still fills the extent with the last cells.
    int MaxFirst() const
    {
        int avail = extent - FixedExtent();
        int used = 0, best = count - 1;
        for (int i = count - 1; i >= fixed; --i) {
            used += Size(i) + line;
            if (used - line > avail) break;
            best = i;
        }
        // Never below fixed, even when no scrolled cell fits, so callers can use the result as the
        // upper bound of std::clamp with fixed as the lower one.
        return std::max(fixed, std::min(best, count - 1));
    }
    // The first that shows cell i as the last whole cell.
    int FirstShowingLast(int i) const
    {
        // The same backward walk as MaxFirst, but ending at cell i. A cell too large for the space
        // gives i itself, so at least its start is shown.
        int avail = extent - FixedExtent();
        int used = 0, f = i;
        for (int k = i; k >= fixed; --k) {
            used += Size(k) + line;
            if (used - line > avail) break;
            f = k;
        }
        return f;
    }
};

// ---- TInplaceEdit ----

TInplaceEdit::TInplaceEdit(TCustomGrid* grid) : TEdit(grid), grid_(grid)
{
    // Visibility is the editing state: GetEditorMode reports an editor only while it is visible,
    // so it has to start hidden.
    SetVisible(false);
    SetTabStop(false);
}

bool TInplaceEdit::WantsKey(WORD key) const { return key == VK_RETURN || key == VK_ESCAPE || key == VK_TAB; }

bool TInplaceEdit::DoKeyDown(WORD& key, TShiftState shift)
{
    // The base class goes first; when it returns false the key goes no further and the edit stays
    // open.
    if (!TEdit::DoKeyDown(key, shift)) return false;
    switch (key) {
    // Return keeps the text and Escape drops it; both leave the current cell where it is.
    case VK_RETURN: grid_->CommitEditor(true); return false;
    case VK_ESCAPE: grid_->CommitEditor(false); return false;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_TAB: {
        // The text must be stored before the grid handles the key, because CommitEditor writes to
        // the current cell and the key may move it. The commit also gives the keyboard back to the
        // grid, which FocusCell requires before it reopens an editor under goAlwaysShowEditor.
        grid_->CommitEditor(true);
        // The grid takes the key by reference, so it gets a copy and the caller's key stays
        // unchanged.
        WORD k = key;
        grid_->DoKeyDown(k, shift);
        return false;
    }
    default: return true;
    }
}

void TInplaceEdit::WndProc(TMessage& m)
{
    TEdit::WndProc(m);
    // Moving the focus to another control keeps the text. The visibility test stops a second
    // commit when CommitEditor itself has just hidden the edit.
    if (m.Msg == WM_KILLFOCUS && GetVisible()) grid_->CommitEditor(true);
}

// ---- TCustomGrid ----

TCustomGrid::TCustomGrid(TComponent* owner) : TCustomControl(owner)
{
    color_ = clWindow;
    clickOnMouseUp_ = false;  // a grid clicks when its current cell moves
    SetTabStop(true);
    // Both vectors hold one entry per column or row from here on; the count setters resize them
    // and the axes index them unchecked.
    colWidths_.assign(size_t(colCount_), defaultColWidth_);
    rowHeights_.assign(size_t(rowCount_), defaultRowHeight_);
    // Both bars start hidden and UpdateScrollBars decides when they show. The handler captures
    // kind by value because it outlives this call.
    auto bar = [this](TScrollBarKind kind) {
        auto* b = new TScrollBar(this);
        b->SetKind(kind);
        b->SetTabStop(false);
        b->SetVisible(false);
        b->SetParent(this);
        b->OnScroll = [this, kind](TObject*, TScrollCode code, int& pos) {
            ScrollBarScrolled(kind == sbVertical, code, pos);
        };
        return b;
    };
    // The bars must exist before anything measures the grid: ClientCellWidth and ClientCellHeight
    // read their visibility without a null test.
    vBar_ = bar(sbVertical);
    hBar_ = bar(sbHorizontal);
    SetBounds(0, 0, 320, 120);
}

TCustomGrid::~TCustomGrid() = default;

TCustomGrid::Axis TCustomGrid::HorzAxis() const
{
    // Without goVertLine the lines take no space at all. goFixedVertLine has no part in the
    // geometry; Paint uses it only to choose a colour.
    int line = options_.Contains(goVertLine) ? lineWidth_ : 0;
    return Axis{colCount_, fixedCols_, leftCol_, line, ClientCellWidth(), &colWidths_};
}

TCustomGrid::Axis TCustomGrid::VertAxis() const
{
    int line = options_.Contains(goHorzLine) ? lineWidth_ : 0;
    return Axis{rowCount_, fixedRows_, topRow_, line, ClientCellHeight(), &rowHeights_};
}

// Cut at 0, so a window narrower than its scroll bar gives an empty extent and not a negative one.
int TCustomGrid::ClientCellWidth() const { return std::max(0, GetClientWidth() - (vBar_->GetVisible() ? kBar : 0)); }
int TCustomGrid::ClientCellHeight() const { return std::max(0, GetClientHeight() - (hBar_->GetVisible() ? kBar : 0)); }

int TCustomGrid::MaxTopRow() const { return VertAxis().MaxFirst(); }
int TCustomGrid::MaxLeftCol() const { return HorzAxis().MaxFirst(); }
int TCustomGrid::GetVisibleRowCount() const { return VertAxis().FullCount(); }
int TCustomGrid::GetVisibleColCount() const { return HorzAxis().FullCount(); }

// ---- sizes ----

void TCustomGrid::SetColCount(int n)
{
    if (n < 1) throw std::out_of_range("Grid column count must be at least 1");
    if (n == colCount_) return;
    colCount_ = n;
    colWidths_.resize(size_t(n), defaultColWidth_);
    // At least one column stays scrollable. The clamps between fixedCols_ and colCount_ - 1
    // elsewhere need this, as std::clamp requires its lower bound not to exceed the upper.
    if (fixedCols_ >= n) fixedCols_ = n - 1;
    // Lets descendants cut their stored cells to the new count before the scroll state is brought
    // up to date and handlers run.
    SizeChanged();
    SizesChanged();
}

void TCustomGrid::SetRowCount(int n)
{
    if (n < 1) throw std::out_of_range("Grid row count must be at least 1");
    if (n == rowCount_) return;
    rowCount_ = n;
    rowHeights_.resize(size_t(n), defaultRowHeight_);
    // As for columns, one row always remains outside the fixed ones: cutting 5 rows with 3 fixed
    // down to 2 leaves 1 fixed.
    if (fixedRows_ >= n) fixedRows_ = n - 1;
    SizeChanged();
    SizesChanged();
}

void TCustomGrid::SetFixedCols(int n)
{
    // The fixed count may be 0 but must leave one ordinary column, which gives the current cell a
    // place to be.
    if (n < 0 || n >= colCount_) throw std::out_of_range("Fixed column count must be less than column count");
    fixedCols_ = n;
    SizesChanged();
}

void TCustomGrid::SetFixedRows(int n)
{
    if (n < 0 || n >= rowCount_) throw std::out_of_range("Fixed row count must be less than row count");
    fixedRows_ = n;
    SizesChanged();
}

void TCustomGrid::SetDefaultColWidth(int w)
{
    defaultColWidth_ = std::max(w, 0);
    // Overwrites widths set one by one with SetColWidth, not just those of columns added later.
    colWidths_.assign(size_t(colCount_), defaultColWidth_);
    SizesChanged();
    ColWidthsChanged();
}

void TCustomGrid::SetDefaultRowHeight(int h)
{
    defaultRowHeight_ = std::max(h, 0);
    rowHeights_.assign(size_t(rowCount_), defaultRowHeight_);
    SizesChanged();
    RowHeightsChanged();
}

int TCustomGrid::GetColWidth(int col) const
{
    if (col < 0 || col >= colCount_) IndexError();
    return colWidths_[size_t(col)];
}

void TCustomGrid::SetColWidth(int col, int width)
{
    if (col < 0 || col >= colCount_) IndexError();
    // Negative widths become 0, which hides the column: Paint draws no content for it and
    // ShowEditor refuses to open on it.
    width = std::max(width, 0);
    // An unchanged width causes no repaint or notification, which matters while MouseMove calls
    // this for every move of a sizing drag.
    if (colWidths_[size_t(col)] == width) return;
    colWidths_[size_t(col)] = width;
    SizesChanged();
    ColWidthsChanged();
}

int TCustomGrid::GetRowHeight(int row) const
{
    if (row < 0 || row >= rowCount_) IndexError();
    return rowHeights_[size_t(row)];
}

void TCustomGrid::SetRowHeight(int row, int height)
{
    if (row < 0 || row >= rowCount_) IndexError();
    height = std::max(height, 0);
    if (rowHeights_[size_t(row)] == height) return;
    rowHeights_[size_t(row)] = height;
    SizesChanged();
    RowHeightsChanged();
}

void TCustomGrid::SetGridLineWidth(int w)
{
    lineWidth_ = std::max(w, 0);
    SizesChanged();
}

// Every change of counts, sizes, options or window size ends here to bring the dependent state
// back into range.
void TCustomGrid::SizesChanged()
{
    // Keep the current cell, the anchor and the scroll position inside the grid.
    auto clampCell = [&](TGridCoord& c) {
        c.X = std::clamp(c.X, fixedCols_, colCount_ - 1);
        c.Y = std::clamp(c.Y, fixedRows_, rowCount_ - 1);
    };
    clampCell(current_);
    clampCell(anchor_);
    // With row selection the column has no meaning, so it is pinned to the first ordinary one.
    if (options_.Contains(goRowSelect)) current_.X = anchor_.X = fixedCols_;
    // Called twice on purpose: this call settles which bars show, and so the extents that
    // MaxTopRow and MaxLeftCol use. The second hands the clamped scroll position to the bars.
    UpdateScrollBars();
    int top = std::clamp(topRow_, fixedRows_, MaxTopRow());
    int left = std::clamp(leftCol_, fixedCols_, MaxLeftCol());
    bool moved = top != topRow_ || left != leftCol_;
    topRow_ = top;
    leftCol_ = left;
    UpdateScrollBars();
    Invalidate();
    // Reported last, so a handler that reads the grid finds the position, bars and current cell in
    // agreement.
    if (moved) TopLeftChanged();
}

// ---- position ----

void TCustomGrid::SetTopRow(int row) { MoveTopLeft(leftCol_, row); }
void TCustomGrid::SetLeftCol(int col) { MoveTopLeft(col, topRow_); }

void TCustomGrid::MoveTopLeft(int left, int top)
{
    // Callers may ask for any position, such as one before the first column or a page past the
    // end; it is cut to the valid range here.
    top = std::clamp(top, fixedRows_, MaxTopRow());
    left = std::clamp(left, fixedCols_, MaxLeftCol());
    if (top == topRow_ && left == leftCol_) return;
    // The editor sits at the pixels of the current cell, so it is closed before the cells move
    // under it.
    CommitEditor(true);
    topRow_ = top;
    leftCol_ = left;
    UpdateScrollBars();
    Invalidate();
    TopLeftChanged();
}

void TCustomGrid::ClampInView(int col, int row)
{
    Axis h = HorzAxis(), v = VertAxis();
    int top = topRow_, left = leftCol_;
    // Fixed rows are in view without scrolling and ask for no change.
    if (row >= fixedRows_) {
        // Scrolls by the least that shows the row. With equal heights, five whole rows in view and
        // top = 3, rows 3 to 7 change nothing and row 8 gives top = 4. The minimum of 1 keeps a
        // row taller than the view from scrolling again once it is on top.
        if (row < top) top = row;
        else if (row >= top + std::max(1, v.FullCount())) top = v.FirstShowingLast(row);
    }
    // Under goRowSelect the current column is pinned to the first one, so following it would undo
    // any sideways scrolling.
    if (col >= fixedCols_ && !options_.Contains(goRowSelect)) {
        if (col < left) left = col;
        else if (col >= left + std::max(1, h.FullCount())) left = h.FirstShowingLast(col);
    }
    MoveTopLeft(left, top);
}

void TCustomGrid::SetRow(int row)
{
    // A row outside the grid throws, but a fixed row is accepted and FocusCell moves it to the
    // first ordinary one.
    if (row < 0 || row >= rowCount_) IndexError();
    FocusCell(current_.X, row, true);
}

void TCustomGrid::SetCol(int col)
{
    if (col < 0 || col >= colCount_) IndexError();
    FocusCell(col, current_.Y, true);
}

TGridRect TCustomGrid::GetSelection() const
{
    // The anchor and the current cell are opposite corners in any order; the result is sorted, and
    // its right and bottom cells are included.
    TGridRect r{std::min(anchor_.X, current_.X), std::min(anchor_.Y, current_.Y), std::max(anchor_.X, current_.X),
                std::max(anchor_.Y, current_.Y)};
    if (options_.Contains(goRowSelect)) {
        r.Left = fixedCols_;
        r.Right = colCount_ - 1;
    }
    return r;
}

void TCustomGrid::SetSelection(TGridRect r)
{
    if (r.Left < 0 || r.Top < 0 || r.Right >= colCount_ || r.Bottom >= rowCount_) IndexError();
    TGridRect old = GetSelection();
    // Sets the range directly: unlike FocusCell it does not ask SelectCell, scroll, close the
    // editor or click. The bottom-right cell becomes the current one.
    anchor_ = TGridCoord{r.Left, r.Top};
    current_ = TGridCoord{r.Right, r.Bottom};
    if (options_.Contains(goRowSelect)) current_.X = anchor_.X = fixedCols_;
    InvalidateSelection(old);
    InvalidateSelection(GetSelection());
}

void TCustomGrid::FocusCell(int col, int row, bool moveAnchor)
{
    col = std::clamp(col, fixedCols_, colCount_ - 1);
    row = std::clamp(row, fixedRows_, rowCount_ - 1);
    if (options_.Contains(goRowSelect)) col = fixedCols_;
    // A refusal comes before any state has changed, so the old cell, the selection and an open
    // editor all stay.
    if (!SelectCell(col, row)) return;
    TGridRect old = GetSelection();
    TGridCoord oldCurrent = current_;
    // CommitEditor writes to current_, so it must run before current_ changes. When the cell stays
    // the same, the editor may stay open.
    if (!(current_ == TGridCoord{col, row})) CommitEditor(true);
    current_ = TGridCoord{col, row};
    // Without goRangeSelect the anchor follows in every case, which keeps the selection to one
    // cell or one row.
    if (moveAnchor || !options_.Contains(goRangeSelect)) anchor_ = current_;
    ClampInView(col, row);
    // Both old and new ranges are redrawn, since cells leaving the selection change as well. The
    // old current cell is added because its focus mark can move within an unchanged range.
    if (!(old == GetSelection()) || !(oldCurrent == current_)) {
        InvalidateSelection(old);
        InvalidateSelection(GetSelection());
        InvalidateCell(oldCurrent.X, oldCurrent.Y);
    }
    // A grid that always shows its editor opens it on the new current cell
    // while the grid has the keyboard.
    if (options_.Contains(goAlwaysShowEditor) && !GetEditorMode() && handle_ && GetFocus() == handle_) ShowEditor();
    // Runs even when the cell was already current; only a refusal by SelectCell skips it.
    Click();
}

void TCustomGrid::SetOptions(TGridOptions o)
{
    if (o == options_) return;
    options_ = o;
    // Turning editing off keeps text already typed instead of dropping it.
    if (!o.Contains(goEditing)) CommitEditor(true);
    SizesChanged();
}

void TCustomGrid::SetScrollBars(TScrollStyle s)
{
    scrollBars_ = s;
    SizesChanged();
}

void TCustomGrid::SetDefaultDrawing(bool d)
{
    defaultDrawing_ = d;
    Invalidate();
}

void TCustomGrid::SetFixedColor(TColor c)
{
    fixedColor_ = c;
    Invalidate();
}

void TCustomGrid::SetBorderStyle(TBorderStyle b)
{
    if (b == borderStyle_) return;
    borderStyle_ = b;
    FrameStyleChanged();
}

void TCustomGrid::CreateParams(TCreateParams& p)
{
    TCustomControl::CreateParams(p);
    // A single border is the sunken client edge of the window's frame.
    if (borderStyle_ == bsSingle) p.ExStyle |= WS_EX_CLIENTEDGE;
}

// ---- geometry ----

TRect TCustomGrid::CellRect(int col, int row) const
{
    Axis h = HorzAxis(), v = VertAxis();
    int x = h.Start(col), y = v.Start(row);
    // A cell out of view gives a default TRect, so callers test the width and height before using
    // the result.
    if (x < 0 || y < 0) return TRect();
    // The lines after the cell are left out, and a cell cut by the view ends at the extent.
    int r = std::min(x + h.Size(col), h.extent), b = std::min(y + v.Size(row), v.extent);
    return TRect(x, y, r, b);
}

TGridCoord TCustomGrid::MouseCoord(int x, int y) const
{
    int c = HorzAxis().Hit(x), r = VertAxis().Hit(y);
    // A miss in either direction gives -1 for both. The mouse code relies on this: a comparison
    // with fixedCols_ or fixedRows_ also rejects the miss.
    if (c < 0 || r < 0) return TGridCoord{-1, -1};
    return TGridCoord{c, r};
}

void TCustomGrid::MouseToCell(int x, int y, int& col, int& row) const
{
    TGridCoord c = MouseCoord(x, y);
    col = c.X;
    row = c.Y;
}

void TCustomGrid::InvalidateCell(int col, int row)
{
    if (!handle_) return;
    TRect r = CellRect(col, row);
    if (r.Width() > 0 && r.Height() > 0) InvalidateRect(handle_, &r, FALSE);
}

void TCustomGrid::InvalidateRow(int row) { InvalidateSelection(TGridRect{0, row, colCount_ - 1, row}); }
void TCustomGrid::InvalidateCol(int col) { InvalidateSelection(TGridRect{col, 0, col, rowCount_ - 1}); }

// Invalidates the part in view of a range of cells, as one rectangle.
void TCustomGrid::InvalidateSelection(const TGridRect& g)
{
    if (!handle_) return;
    Axis h = HorzAxis(), v = VertAxis();
    // -1 means nothing found yet. The first cell in range sets the start and each later one moves
    // the end, so one rectangle spans fixed and scrolled cells together.
    int x0 = -1, x1 = -1, y0 = -1, y1 = -1;
    for (auto [i, x] : h.InView())
        if (i >= g.Left && i <= g.Right) {
            if (x0 < 0) x0 = x;
            x1 = x + h.Size(i);
        }
    for (auto [i, y] : v.InView())
        if (i >= g.Top && i <= g.Bottom) {
            if (y0 < 0) y0 = y;
            y1 = y + v.Size(i);
        }
    if (x0 < 0 || y0 < 0) return;
    RECT r{x0, y0, std::min(x1, h.extent), std::min(y1, v.extent)};
    InvalidateRect(handle_, &r, FALSE);
}

// ---- scroll bars ----

void TCustomGrid::UpdateScrollBars()
{
    // Showing or placing a bar can come back through SizesChanged; the flag makes such a nested
    // call do nothing.
    if (updatingBars_) return;
    updatingBars_ = true;
    bool wantV = scrollBars_ == ssVertical || scrollBars_ == ssBoth;
    bool wantH = scrollBars_ == ssHorizontal || scrollBars_ == ssBoth;
    // Adds up all cells, not just those from the scroll position, so scrolling never makes a bar
    // come or go.
    auto overflows = [](const Axis& a) {
        int x = a.FixedExtent();
        for (int i = a.fixed; i < a.count; ++i) {
            x += a.Size(i) + a.line;
            if (x - a.line > a.extent) return true;
        }
        return false;
    };
    bool needV = false, needH = false;
    // A bar on one side can make the other necessary. In a 200 x 100 client area with rows of 120
    // and columns of 190, pass one needs only the vertical bar; pass two has 200 - 17 = 183 pixels
    // of width and needs both.
    for (int pass = 0; pass < 2; ++pass) {
        Axis h = HorzAxis(), v = VertAxis();
        // The axes measure with the bars as they are shown now, so their extents are replaced by
        // those of the state being tried.
        h.extent = std::max(0, GetClientWidth() - (needV ? kBar : 0));
        v.extent = std::max(0, GetClientHeight() - (needH ? kBar : 0));
        needV = wantV && overflows(v);
        needH = wantH && overflows(h);
    }
    // Has to be compared before the next two lines overwrite the old visibility.
    bool changed = needV != vBar_->GetVisible() || needH != hBar_->GetVisible();
    vBar_->SetVisible(needV);
    hBar_->SetVisible(needH);
    LayoutScrollBars();
    if (needV) {
        // Bar positions are row indexes, so ScrollBarScrolled can pass them to MoveTopLeft
        // unconverted. The page is read after the bars' visibility is set, because that changes
        // how many whole rows fit.
        vBar_->SetParams(fixedRows_, fixedRows_, rowCount_ - 1);
        int page = std::max(1, GetVisibleRowCount());
        vBar_->SetPageSize(page);
        vBar_->SetLargeChange(page);
        vBar_->SetPosition(topRow_);
    }
    if (needH) {
        hBar_->SetParams(fixedCols_, fixedCols_, colCount_ - 1);
        int page = std::max(1, GetVisibleColCount());
        hBar_->SetPageSize(page);
        hBar_->SetLargeChange(page);
        hBar_->SetPosition(leftCol_);
    }
    updatingBars_ = false;
    if (changed) Invalidate();
}

void TCustomGrid::LayoutScrollBars()
{
    bool v = vBar_->GetVisible(), h = hBar_->GetVisible();
    int cw = GetClientWidth(), ch = GetClientHeight();
    // When both bars show, each stops 17 pixels short, so they do not overlap in the corner.
    if (v) vBar_->SetBounds(cw - kBar, 0, kBar, std::max(0, ch - (h ? kBar : 0)));
    if (h) hBar_->SetBounds(0, ch - kBar, std::max(0, cw - (v ? kBar : 0)), kBar);
}

void TCustomGrid::ScrollBarScrolled(bool vertical, TScrollCode code, int& pos)
{
    if (code == scEndScroll) return;
    // Without thumb tracking the grid follows the thumb when it is let go.
    if (code == scTrack && !options_.Contains(goThumbTracking)) return;
    if (vertical) MoveTopLeft(leftCol_, pos);
    else MoveTopLeft(pos, topRow_);
    // MoveTopLeft may have cut the request, so the bar is told where the grid really stands.
    pos = vertical ? topRow_ : leftCol_;
}

// ---- painting ----

void TCustomGrid::Paint()
{
    HDC dc = Canvas->GetHandle();
    if (!dc) return;
    RECT clip;
    if (GetClipBox(dc, &clip) == NULLREGION) return;
    Axis h = HorzAxis(), v = VertAxis();
    auto cols = h.InView();
    auto rows = v.InView();
    TGridRect sel = GetSelection();
    bool focused = Focused();
    bool highlightFocus = options_.Contains(goDrawFocusSelected) || options_.Contains(goRowSelect);
    bool editing = GetEditorMode();
    int xEnd = 0, yEnd = 0;
    // The loops leave the end of the last cell in view, its line included and cut at the extent;
    // the rest of the window is filled from there.
    for (auto [c, x] : cols) xEnd = std::min(h.extent, x + h.Size(c) + h.line);
    for (auto [r, y] : rows) yEnd = std::min(v.extent, y + v.Size(r) + v.line);

    for (auto [r, y] : rows) {
        int rh = v.Size(r);
        if (y >= clip.bottom || y + rh + v.line <= clip.top) continue;
        for (auto [c, x] : cols) {
            int cw = h.Size(c);
            if (x >= clip.right || x + cw + h.line <= clip.left) continue;
            bool fixed = c < fixedCols_ || r < fixedRows_;
            TRect cell(x, y, x + cw, y + rh);
            // The line after a cell can need painting when the cell itself does not, so the
            // content has its own test.
            if (Meets(cell, clip) && cw > 0 && rh > 0) {
                TGridDrawState st;
                if (fixed) st << gdFixed;
                else {
                    // Fixed cells never get gdSelected or gdFocused, even when the selection range
                    // covers them.
                    if (c >= sel.Left && c <= sel.Right && r >= sel.Top && r <= sel.Bottom) st << gdSelected;
                    if (focused && c == current_.X && r == current_.Y) st << gdFocused;
                }
                // Font and brush are set again for every cell, because DrawCell may change them
                // and a selected cell changes the font colour.
                Canvas->Font->Assign(*font_);
                Canvas->Brush->SetStyle(bsSolid);
                if (defaultDrawing_) {
                    if (fixed) Canvas->Brush->SetColor(fixedColor_);
                    else if (st.Contains(gdSelected) && (!st.Contains(gdFocused) || highlightFocus)) {
                        // The focused cell keeps the ordinary colours, marked by its focus
                        // rectangle, unless goDrawFocusSelected or goRowSelect asks for the
                        // highlight.
                        Canvas->Brush->SetColor(clHighlight);
                        Canvas->Font->SetColor(clHighlightText);
                    } else Canvas->Brush->SetColor(color_);
                    // The background goes down before DrawCell, which draws over it. Without
                    // default drawing only the brush is set, and filling the cell is left to
                    // DrawCell.
                    Canvas->FillRect(cell);
                } else Canvas->Brush->SetColor(fixed ? fixedColor_ : color_);
                DrawCell(c, r, cell, st);
                if (defaultDrawing_ && st.Contains(gdFocused) && !options_.Contains(goRowSelect) && !editing)
                    DrawFocusRect(Canvas->GetHandle(), &cell);
            }
            // The lines after the cell.
            bool vertLine = fixed ? options_.Contains(goFixedVertLine) : options_.Contains(goVertLine);
            bool horzLine = fixed ? options_.Contains(goFixedHorzLine) : options_.Contains(goHorzLine);
            COLORREF lineColour = ColorToRGB(fixed ? clBlack : clSilver);
            // Line space exists for the whole axis even if this part shows no line. With
            // goVertLine on and goFixedVertLine off, the gap beside a fixed cell is filled with
            // the fixed colour.
            COLORREF blank = ColorToRGB(fixed ? fixedColor_ : color_);
            if (h.line > 0) {
                HBRUSH b = CreateSolidBrush(vertLine ? lineColour : blank);
                // The vertical strip includes the corner where the lines cross, and the horizontal
                // strip below stops before it, so no pixel is painted twice.
                RECT s{x + cw, y, x + cw + h.line, y + rh + v.line};
                ::FillRect(dc, &s, b);
                DeleteObject(b);
            }
            if (v.line > 0) {
                HBRUSH b = CreateSolidBrush(horzLine ? lineColour : blank);
                RECT s{x, y + rh, x + cw, y + rh + v.line};
                ::FillRect(dc, &s, b);
                DeleteObject(b);
            }
        }
    }
    // Beyond the last column: each row's tail where the grid paints it,
    // then the grid's colour, as below the last row.
    int cw = GetClientWidth(), ch = GetClientHeight();
    bool tails = false;
    if (xEnd < cw && xEnd < clip.right)
        for (auto [r, y] : rows) {
            // A tail runs from the last column to the window's edge and is cut at yEnd like the
            // row itself.
            TRect tail(xEnd, y, cw, std::min(y + v.Size(r) + v.line, yEnd));
            if (tail.top < tail.bottom && Meets(tail, clip) && DrawRowTail(r, tail)) tails = true;
        }
    HBRUSH back = CreateSolidBrush(ColorToRGB(color_));
    // If any tail was drawn, the right-hand area starts below the rows so as not to cover it;
    // otherwise it takes the full height. The lower area stops at xEnd, where the right-hand one
    // begins.
    RECT right{xEnd, tails ? yEnd : 0, cw, ch}, below{0, yEnd, xEnd, ch};
    if (right.left < right.right) ::FillRect(dc, &right, back);
    if (below.top < below.bottom) ::FillRect(dc, &below, back);
    DeleteObject(back);
}

// ---- mouse ----

void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft) {
        // Taking the focus from an open editor commits its text through TInplaceEdit::WndProc,
        // before the click is worked out.
        if (CanFocus() && !Focused()) SetFocus();
        TGridCoord cell = MouseCoord(x, y);
        Axis h = HorzAxis();
        if (cell.X >= 0) {
            bool headerRow = cell.Y < fixedRows_;
            // The last match wins where zones overlap, so a column of width 0 can be pulled open
            // again: its edge lies just right of its neighbour's, and it comes later in the loop.
            int sizing = -1;
            if (headerRow && options_.Contains(goColSizing))
                for (auto [c, cx] : h.InView()) {
                    int edge = cx + h.Size(c);
                    if (x >= edge - kSizingZone && x <= edge + h.line + kSizingZone - 1) sizing = c;
                }
            if (sizing >= 0) {
                drag_ = Drag::SizeCol;
                dragIndex_ = sizing;
                // Keeps the mouse position at which the width would be 0. Pressing at x = 100 on a
                // column of 64 stores 36, and moving to 110 gives 110 - 36 = 74.
                dragStart_ = x - colWidths_[size_t(sizing)];
            } else if (headerRow && cell.X >= fixedCols_ && options_.Contains(goColMoving)) {
                drag_ = Drag::MoveCol;
                dragIndex_ = cell.X;
            } else if (cell.X >= fixedCols_ && cell.Y >= fixedRows_) {
                // The first click makes a cell current and a further click on it opens the editor;
                // the second press of a double click does not.
                if (options_.Contains(goEditing) && cell == current_ && !options_.Contains(goRowSelect) &&
                    !shift.Contains(ssDouble))
                    ShowEditor();
                else {
                    // Shift with goRangeSelect leaves the anchor in place, so the selection
                    // stretches from it to the clicked cell.
                    FocusCell(cell.X, cell.Y, !(shift.Contains(ssShift) && options_.Contains(goRangeSelect)));
                    drag_ = Drag::Select;
                }
            }
            // With the mouse captured, moves and the release still arrive when the pointer leaves
            // the window, so the drag can end.
            if (drag_ != Drag::None && handle_) SetCapture(handle_);
        }
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomGrid::MouseMove(TShiftState shift, int x, int y)
{
    switch (drag_) {
    case Drag::SizeCol: SetColWidth(dragIndex_, x - dragStart_); break;
    case Drag::Select:
        if (options_.Contains(goRangeSelect)) {
            TGridCoord cell = MouseCoord(x, y);
            // The anchor stays, so the drag extends the selection. Moves within the current cell
            // are dropped, or each would click again.
            if (cell.X >= fixedCols_ && cell.Y >= fixedRows_ && !(cell == current_)) FocusCell(cell.X, cell.Y, false);
        }
        break;
    default: break;
    }
    TCustomControl::MouseMove(shift, x, y);
}

void TCustomGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft && drag_ != Drag::None) {
        if (drag_ == Drag::MoveCol) {
            TGridCoord cell = MouseCoord(x, y);
            // The column moves only on release. Letting go outside the cells gives -1, and over
            // fixed columns a smaller index than allowed, so neither moves anything.
            if (cell.X >= fixedCols_ && cell.X != dragIndex_) MoveColumn(dragIndex_, cell.X);
        }
        drag_ = Drag::None;
        if (GetCapture() == handle_) ReleaseCapture();
    }
    TCustomControl::MouseUp(button, shift, x, y);
}

void TCustomGrid::MoveColumn(int from, int to)
{
    if (from < 0 || from >= colCount_ || to < 0 || to >= colCount_) IndexError();
    if (from == to) return;
    // The open text belongs to the current column index in the old order, so it is stored before
    // the columns are rearranged.
    CommitEditor(true);
    int w = colWidths_[size_t(from)];
    // The index to is the column's final place, after removal. Moving 0 to 2 turns widths 10, 20,
    // 30, 40 into 20, 30, 10, 40; MoveColumnData must follow the same rule.
    colWidths_.erase(colWidths_.begin() + from);
    colWidths_.insert(colWidths_.begin() + to, w);
    MoveColumnData(from, to);
    Invalidate();
    ColumnMoved(from, to);
}

// ---- keys ----

bool TCustomGrid::WantsKey(WORD key) const
{
    return (key == VK_TAB && options_.Contains(goTabs)) || (key == VK_RETURN && options_.Contains(goEditing));
}

bool TCustomGrid::DoKeyDown(WORD& key, TShiftState shift)
{
    // Below, each key only works out a target column and row; these are clamped once at the end
    // and passed to a single FocusCell.
    if (!TCustomControl::DoKeyDown(key, shift)) return false;
    int c = current_.X, r = current_.Y;
    int page = std::max(1, GetVisibleRowCount());
    bool rowSelect = options_.Contains(goRowSelect);
    bool ctrl = shift.Contains(ssCtrl);
    switch (key) {
    case VK_UP: --r; break;
    case VK_DOWN: ++r; break;
    case VK_LEFT:
        // With whole rows selected there is no column to move, so left and right scroll the view.
        if (rowSelect) return MoveTopLeft(leftCol_ - 1, topRow_), true;
        --c;
        break;
    case VK_RIGHT:
        if (rowSelect) return MoveTopLeft(leftCol_ + 1, topRow_), true;
        ++c;
        break;
    case VK_PRIOR:
    case VK_NEXT: {
        int step = key == VK_NEXT ? page : -page;
        // With a page of 5, top row 1 and current row 3, Page Down goes to top row 6 and row 8, as
        // long as the grid has enough rows.
        r = std::clamp(r + step, fixedRows_, rowCount_ - 1);
        // The view moves by a page too, so the row keeps its place on screen.
        MoveTopLeft(leftCol_, topRow_ + step);
        break;
    }
    case VK_HOME:
        if (ctrl || rowSelect) r = fixedRows_;
        else c = fixedCols_;
        break;
    case VK_END:
        if (ctrl || rowSelect) r = rowCount_ - 1;
        else c = colCount_ - 1;
        break;
    case VK_TAB:
        if (!options_.Contains(goTabs)) return true;
        c += shift.Contains(ssShift) ? -1 : 1;
        // Tab runs on into the next row. On the last row the final clamp keeps the row, so it
        // returns to that row's first ordinary column; Shift+Tab from the first cell likewise
        // lands in the same row's last column.
        if (c >= colCount_) {
            c = fixedCols_;
            ++r;
        } else if (c < fixedCols_) {
            c = colCount_ - 1;
            --r;
        }
        break;
    case VK_F2:
    case VK_RETURN:
        if (options_.Contains(goEditing)) ShowEditor();
        return true;
    default: return true;
    }
    c = std::clamp(c, fixedCols_, colCount_ - 1);
    r = std::clamp(r, fixedRows_, rowCount_ - 1);
    if (c != current_.X || r != current_.Y)
        FocusCell(c, r, !(shift.Contains(ssShift) && options_.Contains(goRangeSelect)));
    return true;
}

bool TCustomGrid::DoKeyPress(char& key)
{
    if (!TCustomControl::DoKeyPress(key)) return false;
    if (!options_.Contains(goEditing) || options_.Contains(goRowSelect)) return true;
    // Made unsigned because char can be signed, and bytes above 0x7F would then compare as
    // negative.
    auto b = static_cast<unsigned char>(key);
    std::string text;
    // A double-byte character arrives as two key presses. The first byte waits in pendingLead_,
    // and the second completes the text whatever its value.
    if (pendingLead_) {
        text = {pendingLead_, key};
        pendingLead_ = 0;
    } else if (IsGbkLeadByte(b)) {
        pendingLead_ = key;  // the second byte follows
        return true;
    } else if (b >= 0x20 && b != 0x7F) text = std::string(1, key);
    if (text.empty()) return true;
    if (!GetEditorMode()) ShowEditor();
    // Tested again because ShowEditor can decline, for example on a cell with no height. The typed
    // character replaces the text ShowEditor loaded, with the caret set after it.
    if (GetEditorMode()) {
        editor_->SetText(AnsiString(text));
        editor_->SetSelStart(int(text.size()));
    }
    return true;
}

bool TCustomGrid::DoMouseWheel(TShiftState shift, int delta, TPoint mousePos)
{
    // The handlers decide first; a turn none of them took moves the current
    // row by one a notch, scrolling when it leaves the view.
    if (TCustomControl::DoMouseWheel(shift, delta, mousePos)) return true;
    // Fine wheels send parts of a notch, so the remainder is kept: two turns of 60 make one step
    // of 120. A turn of -180 gives one step down and leaves -60.
    wheelRest_ += delta;
    int steps = wheelRest_ / WHEEL_DELTA;
    wheelRest_ -= steps * WHEEL_DELTA;
    if (steps != 0 && rowCount_ > fixedRows_)
        FocusCell(current_.X, std::clamp(current_.Y - steps, fixedRows_, rowCount_ - 1), true);
    return true;
}

void TCustomGrid::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_ERASEBKGND:
        // Every pixel is painted by Paint.
        m.Result = 1;
        return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The current cell looks different with and without the focus, so it is redrawn on both
        // changes.
        InvalidateCell(current_.X, current_.Y);
        break;
    default: break;
    }
    TCustomControl::WndProc(m);
    // Runs after the base class has handled the new size, since the extents come from the client
    // area.
    if (m.Msg == WM_SIZE) SizesChanged();
}

void TCustomGrid::CreateWnd()
{
    TCustomControl::CreateWnd();
    // The grid's scroll bars are its window's (GetScrollInfo on the grid).
    SetWindowScrollBar(handle_, SB_VERT, vBar_->GetHandle());
    SetWindowScrollBar(handle_, SB_HORZ, hBar_->GetHandle());
    // Now that the window exists, the bars and the scroll position are worked out from its client
    // area.
    SizesChanged();
}

// ---- editor ----

bool TCustomGrid::GetEditorMode() const { return editor_ && editor_->GetVisible(); }

void TCustomGrid::SetEditorMode(bool on)
{
    if (on) ShowEditor();
    else HideEditor();
}

void TCustomGrid::ShowEditor()
{
    // Declines silently, so callers that need the editor check GetEditorMode afterwards.
    if (!options_.Contains(goEditing) || options_.Contains(goRowSelect)) return;
    if (current_.X < fixedCols_ || current_.Y < fixedRows_) return;
    // Scrolls first, as a cell out of view has no rectangle to place the editor on.
    ClampInView(current_.X, current_.Y);
    TRect r = CellRect(current_.X, current_.Y);
    if (r.Width() <= 0 || r.Height() <= 0) return;
    // Created on first use and reused from then on; committing only hides it.
    if (!editor_) {
        editor_ = new TInplaceEdit(this);
        editor_->SetParent(this);
    }
    AnsiString original = GetEditText(current_.X, current_.Y);
    editor_->Font->Assign(*font_);
    editor_->SetText(original);
    editor_->SetBounds(r.left, r.top, r.Width(), r.Height());
    editor_->SetVisible(true);
    editor_->SetFocus();
    editor_->SelectAll();
    InvalidateCell(current_.X, current_.Y);
}

void TCustomGrid::HideEditor() { CommitEditor(true); }

void TCustomGrid::CommitEditor(bool keep)
{
    // Does nothing without an open editor, so callers need not check before moving, scrolling or
    // changing options.
    if (!GetEditorMode()) return;
    // Read before the edit is hidden. Only an editor that had the keyboard hands it to the grid,
    // so a user who has moved to another control keeps the focus there.
    bool hadFocus = editor_->Focused();
    AnsiString text = editor_->GetText();
    editor_->SetVisible(false);  // first, so the focus change below does not commit again
    // A cancelled edit leaves the cell as it was and reports nothing.
    if (keep) SetEditText(current_.X, current_.Y, text);
    if (hadFocus && handle_) ::SetFocus(handle_);
    InvalidateCell(current_.X, current_.Y);
}

// ---- TDrawGrid ----

void TDrawGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state)
{
    if (OnDrawCell) OnDrawCell(this, col, row, rect, state);
}

bool TDrawGrid::DrawRowTail(int row, const TRect& rect)
{
    // False makes Paint fill the tail with the grid's colour.
    if (!OnDrawRowTail) return false;
    OnDrawRowTail(this, row, rect);
    return true;
}

bool TDrawGrid::SelectCell(int col, int row)
{
    // Without a handler every cell can be selected.
    bool can = true;
    if (OnSelectCell) OnSelectCell(this, col, row, can);
    return can;
}

void TDrawGrid::TopLeftChanged()
{
    if (OnTopLeftChanged) OnTopLeftChanged(this);
}

void TDrawGrid::ColumnMoved(int from, int to)
{
    if (OnColumnMoved) OnColumnMoved(this, from, to);
}

AnsiString TDrawGrid::GetEditText(int col, int row)
{
    AnsiString v;
    if (OnGetEditText) OnGetEditText(this, col, row, v);
    return v;
}

void TDrawGrid::SetEditText(int col, int row, const AnsiString& value)
{
    if (OnSetEditText) OnSetEditText(this, col, row, value);
}

// ---- TStringGrid ----

TStringGrid::TStringGrid(TComponent* owner) : TDrawGrid(owner) {}

const TStringGrid::Cell* TStringGrid::Find(int col, int row) const
{
    // Storage holds only what At has created, so a valid cell may have no entry; null then reads
    // as empty text and no object.
    if (row < 0 || col < 0 || size_t(row) >= rows_.size() || size_t(col) >= rows_[size_t(row)].size()) return nullptr;
    return &rows_[size_t(row)][size_t(col)];
}

TStringGrid::Cell* TStringGrid::At(int col, int row)
{
    if (col < 0 || row < 0 || col >= GetColCount() || row >= GetRowCount()) IndexError();
    // Storage grows on demand: writing column 2, row 5 of an empty four-column grid creates six
    // rows, of which only the last has cells. The returned pointer holds only until the storage is
    // next resized.
    if (rows_.size() <= size_t(row)) rows_.resize(size_t(row) + 1);
    auto& r = rows_[size_t(row)];
    if (r.size() <= size_t(col)) r.resize(size_t(GetColCount()));
    return &r[size_t(col)];
}

AnsiString TStringGrid::GetCell(int col, int row) const
{
    const Cell* c = Find(col, row);
    return c ? c->text : AnsiString();
}

void TStringGrid::SetCell(int col, int row, const AnsiString& text)
{
    Cell* c = At(col, row);
    if (c->text == text) return;
    c->text = text;
    InvalidateCell(col, row);
}

TObject* TStringGrid::GetCellObject(int col, int row) const
{
    const Cell* c = Find(col, row);
    return c ? c->object : nullptr;
}

// Needs no repaint, as DrawCell here uses only the text.
void TStringGrid::SetCellObject(int col, int row, TObject* object) { At(col, row)->object = object; }

void TStringGrid::SizeChanged()
{
    // Only cuts; growth is left to At. Text beyond the new size is lost, so enlarging the grid
    // again shows empty cells there.
    if (rows_.size() > size_t(GetRowCount())) rows_.resize(size_t(GetRowCount()));
    for (auto& r : rows_)
        if (r.size() > size_t(GetColCount())) r.resize(size_t(GetColCount()));
}

void TStringGrid::MoveColumnData(int from, int to)
{
    for (auto& r : rows_) {
        if (r.empty()) continue;
        // A row may still be shorter than the grid after columns were added; filling it up makes
        // both from and to valid positions.
        r.resize(size_t(GetColCount()));
        Cell moved = std::move(r[size_t(from)]);
        r.erase(r.begin() + from);
        r.insert(r.begin() + to, std::move(moved));
    }
}

void TStringGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state)
{
    if (GetDefaultDrawing()) {
        const Cell* c = Find(col, row);
        // Drawn before the base class calls OnDrawCell, so a handler can paint over the text.
        if (c && !c->text.empty()) Canvas->TextRect(rect, rect.left + 2, rect.top + 2, c->text);
    }
    TDrawGrid::DrawCell(col, row, rect, state);
}

AnsiString TStringGrid::GetEditText(int col, int row)
{
    // The handler starts from the stored text and may replace it for editing; the cell itself does
    // not change until the commit.
    AnsiString v = GetCell(col, row);
    if (OnGetEditText) OnGetEditText(this, col, row, v);
    return v;
}

void TStringGrid::SetEditText(int col, int row, const AnsiString& value)
{
    // The handler runs first and can still read the old text with GetCell; the new text is stored
    // afterwards.
    TDrawGrid::SetEditText(col, row, value);
    SetCell(col, row, value);
}
