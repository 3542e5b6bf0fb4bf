// Class library grids: TCustomGrid (rows and columns of cells, fixed rows
// and columns at the top and left, a current cell, scrolling by keys, wheel
// and scroll bars, column sizing and moving, an in-place editor), TDrawGrid
// (cells painted by OnDrawCell) and TStringGrid (texts and objects per cell).
//
// Geometry: a cell is followed by its grid line (GridLineWidth pixels to its
// right when goVertLine is set, below it when goHorzLine is set). Fixed rows
// and columns stay in place; the others scroll from TopRow and LeftCol.
// Painting goes through the canvas and visits only the cells that meet the
// area being painted; a change of one cell invalidates only that cell, so
// a large grid repaints only what changed.
#pragma once
#include "vcl/stdctrls.h"

#include <memory>
#include <vector>

enum TGridOption {
    goFixedVertLine,
    goFixedHorzLine,
    goVertLine,
    goHorzLine,
    goRangeSelect,
    goDrawFocusSelected,
    goRowSizing,
    goColSizing,
    goRowMoving,
    goColMoving,
    goEditing,
    goTabs,
    goRowSelect,
    goAlwaysShowEditor,
    goThumbTracking
};
typedef Set<TGridOption> TGridOptions;

enum TGridDrawStateItem { gdSelected, gdFocused, gdFixed };
typedef Set<TGridDrawStateItem> TGridDrawState;

struct TGridCoord {
    int X = 0;
    int Y = 0;
    bool operator==(const TGridCoord&) const = default;
};

struct TGridRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TGridRect&) const = default;
};

typedef std::function<void(TObject* Sender, int ACol, int ARow, const TRect& Rect, TGridDrawState State)>
    TDrawCellEvent;
typedef std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)> TSelectCellEvent;
typedef std::function<void(TObject* Sender, int FromIndex, int ToIndex)> TMovedEvent;
typedef std::function<void(TObject* Sender, int ACol, int ARow, AnsiString& Value)> TGetEditEvent;
typedef std::function<void(TObject* Sender, int ACol, int ARow, const AnsiString& Value)> TSetEditEvent;

// An indexed integer property: Grid->ColWidths[2] = 80; int w = Grid->ColWidths[2].
template <class O, int (O::*G)(int) const, void (O::*S)(int, int)>
class IndexedIntProperty {
public:
    explicit IndexedIntProperty(O* o) : o_(o) {}
    IndexedIntProperty(const IndexedIntProperty&) = delete;
    class Ref {
    public:
        Ref(O* o, int i) : o_(o), i_(i) {}
        operator int() const { return (o_->*G)(i_); }
        Ref& operator=(int v)
        {
            (o_->*S)(i_, v);
            return *this;
        }
        Ref& operator=(const Ref& r) { return *this = int(r); }

    private:
        O* o_;
        int i_;
    };
    Ref operator[](int i) const { return Ref(o_, i); }

private:
    O* o_;
};

class TCustomGrid;

// The editor that opens over the current cell of an editable grid.
class TInplaceEdit : public TEdit {
public:
    explicit TInplaceEdit(TCustomGrid* grid);
    void WndProc(TMessage& message) override;

protected:
    bool WantsKey(WORD key) const override;
    bool DoKeyDown(WORD& key, TShiftState shift) override;

private:
    TCustomGrid* grid_;
};

class TCustomGrid : public TCustomControl {
public:
    explicit TCustomGrid(TComponent* owner);
    ~TCustomGrid() override;

    // ---- size ----
    int GetColCount() const { return colCount_; }
    void SetColCount(int n);
    int GetRowCount() const { return rowCount_; }
    void SetRowCount(int n);
    int GetFixedCols() const { return fixedCols_; }
    void SetFixedCols(int n);
    int GetFixedRows() const { return fixedRows_; }
    void SetFixedRows(int n);
    int GetDefaultColWidth() const { return defaultColWidth_; }
    void SetDefaultColWidth(int w);
    int GetDefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeight(int h);
    int GetColWidth(int col) const;
    void SetColWidth(int col, int width);
    int GetRowHeight(int row) const;
    void SetRowHeight(int row, int height);
    int GetGridLineWidth() const { return lineWidth_; }
    void SetGridLineWidth(int w);

    // ---- position ----
    int GetTopRow() const { return topRow_; }
    void SetTopRow(int row);
    int GetLeftCol() const { return leftCol_; }
    void SetLeftCol(int col);
    int GetRow() const { return current_.Y; }
    void SetRow(int row);
    int GetCol() const { return current_.X; }
    void SetCol(int col);
    TGridRect GetSelection() const;
    void SetSelection(TGridRect r);
    // Whole non-fixed rows / columns that fit from TopRow / LeftCol.
    int GetVisibleRowCount() const;
    int GetVisibleColCount() const;
    void SetCountNone(int) {}

    // ---- look ----
    TGridOptions GetOptions() const { return options_; }
    void SetOptions(TGridOptions o);
    TScrollStyle GetScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle s);
    bool GetDefaultDrawing() const { return defaultDrawing_; }
    void SetDefaultDrawing(bool d);
    TColor GetFixedColor() const { return fixedColor_; }
    void SetFixedColor(TColor c);
    TBorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle b);

    // ---- geometry ----
    // The cell's rectangle in client coordinates (without its grid lines);
    // empty when the cell is not in view.
    TRect CellRect(int col, int row) const;
    // The cell under a client point; -1, -1 outside the cells.
    TGridCoord MouseCoord(int x, int y) const;
    void MouseToCell(int x, int y, int& col, int& row) const;
    // Repaints one cell only.
    void InvalidateCell(int col, int row);
    void InvalidateRow(int row);
    void InvalidateCol(int col);
    void InvalidateGrid() { Invalidate(); }

    // ---- editor ----
    bool GetEditorMode() const;
    void SetEditorMode(bool on);
    TInplaceEdit* GetInplaceEditor() const { return editor_; }
    void ShowEditor();
    void HideEditor();

    Property<TCustomGrid, int, &TCustomGrid::GetColCount, &TCustomGrid::SetColCount> ColCount{this};
    Property<TCustomGrid, int, &TCustomGrid::GetRowCount, &TCustomGrid::SetRowCount> RowCount{this};
    Property<TCustomGrid, int, &TCustomGrid::GetFixedCols, &TCustomGrid::SetFixedCols> FixedCols{this};
    Property<TCustomGrid, int, &TCustomGrid::GetFixedRows, &TCustomGrid::SetFixedRows> FixedRows{this};
    Property<TCustomGrid, int, &TCustomGrid::GetDefaultColWidth, &TCustomGrid::SetDefaultColWidth> DefaultColWidth{
        this};
    Property<TCustomGrid, int, &TCustomGrid::GetDefaultRowHeight, &TCustomGrid::SetDefaultRowHeight>
        DefaultRowHeight{this};
    IndexedIntProperty<TCustomGrid, &TCustomGrid::GetColWidth, &TCustomGrid::SetColWidth> ColWidths{this};
    IndexedIntProperty<TCustomGrid, &TCustomGrid::GetRowHeight, &TCustomGrid::SetRowHeight> RowHeights{this};
    Property<TCustomGrid, int, &TCustomGrid::GetGridLineWidth, &TCustomGrid::SetGridLineWidth> GridLineWidth{this};
    Property<TCustomGrid, int, &TCustomGrid::GetTopRow, &TCustomGrid::SetTopRow> TopRow{this};
    Property<TCustomGrid, int, &TCustomGrid::GetLeftCol, &TCustomGrid::SetLeftCol> LeftCol{this};
    Property<TCustomGrid, int, &TCustomGrid::GetRow, &TCustomGrid::SetRow> Row{this};
    Property<TCustomGrid, int, &TCustomGrid::GetCol, &TCustomGrid::SetCol> Col{this};
    Property<TCustomGrid, TGridRect, &TCustomGrid::GetSelection, &TCustomGrid::SetSelection> Selection{this};
    Property<TCustomGrid, int, &TCustomGrid::GetVisibleRowCount, &TCustomGrid::SetCountNone> VisibleRowCount{this};
    Property<TCustomGrid, int, &TCustomGrid::GetVisibleColCount, &TCustomGrid::SetCountNone> VisibleColCount{this};
    Property<TCustomGrid, TGridOptions, &TCustomGrid::GetOptions, &TCustomGrid::SetOptions> Options{this};
    Property<TCustomGrid, TScrollStyle, &TCustomGrid::GetScrollBars, &TCustomGrid::SetScrollBars> ScrollBars{this};
    Property<TCustomGrid, bool, &TCustomGrid::GetDefaultDrawing, &TCustomGrid::SetDefaultDrawing> DefaultDrawing{
        this};
    Property<TCustomGrid, TColor, &TCustomGrid::GetFixedColor, &TCustomGrid::SetFixedColor> FixedColor{this};
    Property<TCustomGrid, TBorderStyle, &TCustomGrid::GetBorderStyle, &TCustomGrid::SetBorderStyle> BorderStyle{
        this};
    Property<TCustomGrid, bool, &TCustomGrid::GetEditorMode, &TCustomGrid::SetEditorMode> EditorMode{this};

    void WndProc(TMessage& message) override;

protected:
    friend class TInplaceEdit;
    void CreateParams(TCreateParams& params) override;
    // Painting of one cell (the background is filled first when
    // DefaultDrawing is on).
    virtual void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {}
    // Painting of a row's stretch right of its last column, when the
    // columns end before the grid does; false leaves it to the grid's
    // colour.
    virtual bool DrawRowTail(int row, const TRect& rect) { return false; }
    // May the current cell move there?
    virtual bool SelectCell(int col, int row) { return true; }
    virtual void TopLeftChanged() {}
    virtual void ColWidthsChanged() {}
    virtual void RowHeightsChanged() {}
    virtual void ColumnMoved(int from, int to) {}
    virtual void RowMoved(int from, int to) {}
    virtual AnsiString GetEditText(int col, int row) { return AnsiString(); }
    virtual void SetEditText(int col, int row, const AnsiString& value) {}
    // Column order changes: the cells' data follow in TStringGrid.
    virtual void MoveColumnData(int from, int to) {}
    // Row and column counts changed (TStringGrid sizes its cells).
    virtual void SizeChanged() {}

    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    bool DoKeyDown(WORD& key, TShiftState shift) override;
    bool DoKeyPress(char& key) override;
    bool WantsKey(WORD key) const override;
    void CreateWnd() override;
    bool DoMouseWheel(TShiftState shift, int delta, TPoint mousePos) override;

    // Moves the current cell (SelectCell decides), scrolls it into view and
    // raises OnClick, as a user's selection does.
    void FocusCell(int col, int row, bool moveAnchor);
    void MoveColumn(int from, int to);

private:
    struct Axis;
    Axis HorzAxis() const;
    Axis VertAxis() const;
    int ClientCellWidth() const;
    int ClientCellHeight() const;
    int MaxTopRow() const;
    int MaxLeftCol() const;
    void MoveTopLeft(int left, int top);
    void ClampInView(int col, int row);
    void InvalidateSelection(const TGridRect& r);
    void UpdateScrollBars();
    void LayoutScrollBars();
    void ScrollBarScrolled(bool vertical, TScrollCode code, int& pos);
    void SizesChanged();
    void CommitEditor(bool keep);

    int colCount_ = 5;
    int rowCount_ = 5;
    int fixedCols_ = 1;
    int fixedRows_ = 1;
    int defaultColWidth_ = 64;
    int defaultRowHeight_ = 24;
    int lineWidth_ = 1;
    std::vector<int> colWidths_;
    std::vector<int> rowHeights_;
    int topRow_ = 1;
    int leftCol_ = 1;
    TGridCoord current_{1, 1};
    TGridCoord anchor_{1, 1};
    TGridOptions options_{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
    TScrollStyle scrollBars_ = ssBoth;
    bool defaultDrawing_ = true;
    TColor fixedColor_ = clBtnFace;
    TBorderStyle borderStyle_ = bsSingle;

    enum class Drag { None, Select, SizeCol, MoveCol };
    Drag drag_ = Drag::None;
    int dragIndex_ = 0;
    int dragStart_ = 0;
    int wheelRest_ = 0;
    TScrollBar* hBar_ = nullptr;
    TScrollBar* vBar_ = nullptr;
    bool updatingBars_ = false;
    TInplaceEdit* editor_ = nullptr;
    char pendingLead_ = 0;  // first byte of a double-byte character typed
};

class TDrawGrid : public TCustomGrid {
public:
    explicit TDrawGrid(TComponent* owner) : TCustomGrid(owner) {}

    TDrawCellEvent OnDrawCell;
    // A row's stretch right of the last column (the rest of the grid's
    // width); without it the stretch takes the grid's colour.
    std::function<void(TObject* Sender, int ARow, const TRect& Rect)> OnDrawRowTail;
    TSelectCellEvent OnSelectCell;
    TNotifyEvent OnTopLeftChanged;
    TMovedEvent OnColumnMoved;
    TMovedEvent OnRowMoved;
    TGetEditEvent OnGetEditText;
    TSetEditEvent OnSetEditText;

protected:
    void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
    bool DrawRowTail(int row, const TRect& rect) override;
    bool SelectCell(int col, int row) override;
    void TopLeftChanged() override;
    void ColumnMoved(int from, int to) override;
    AnsiString GetEditText(int col, int row) override;
    void SetEditText(int col, int row, const AnsiString& value) override;
};

class TStringGrid : public TDrawGrid {
    AnsiString GetCellText(int col, int row) const { return GetCell(col, row); }
    void SetCellText(int col, int row, AnsiString s) { SetCell(col, row, s); }
    void SetCellObjectV(int col, int row, TObject* o) { SetCellObject(col, row, o); }

public:
    explicit TStringGrid(TComponent* owner);

    AnsiString GetCell(int col, int row) const;
    void SetCell(int col, int row, const AnsiString& text);
    TObject* GetCellObject(int col, int row) const;
    void SetCellObject(int col, int row, TObject* object);

    // Cells[col][row] and Objects[col][row].
    template <class V, V (TStringGrid::*G)(int, int) const, void (TStringGrid::*S)(int, int, V)>
    class CellRef {
    public:
        CellRef(TStringGrid* g, int c, int r) : g_(g), c_(c), r_(r) {}
        operator V() const { return (g_->*G)(c_, r_); }
        V Get() const { return (g_->*G)(c_, r_); }
        CellRef& operator=(V v)
        {
            (g_->*S)(c_, r_, v);
            return *this;
        }
        CellRef& operator=(const CellRef& o) { return *this = o.Get(); }

    private:
        TStringGrid* g_;
        int c_, r_;
    };
    class TextRef : public CellRef<AnsiString, &TStringGrid::GetCellText, &TStringGrid::SetCellText> {
    public:
        using CellRef::CellRef;
        using CellRef::operator=;
        TextRef& operator=(const char* s)
        {
            CellRef::operator=(AnsiString(s ? s : ""));
            return *this;
        }
        int Length() const { return Get().Length(); }
        bool IsEmpty() const { return Get().IsEmpty(); }
        friend bool operator==(const TextRef& r, std::string_view s) { return std::string_view(r.Get()) == s; }
    };
    typedef CellRef<TObject*, &TStringGrid::GetCellObject, &TStringGrid::SetCellObjectV> ObjectRef;
    template <class R>
    class Column {
    public:
        Column(TStringGrid* g, int c) : g_(g), c_(c) {}
        R operator[](int row) const { return R(g_, c_, row); }

    private:
        TStringGrid* g_;
        int c_;
    };
    template <class R>
    class Table {
    public:
        explicit Table(TStringGrid* g) : g_(g) {}
        Table(const Table&) = delete;
        Column<R> operator[](int col) const { return Column<R>(g_, col); }

    private:
        TStringGrid* g_;
    };
    Table<TextRef> Cells{this};
    Table<ObjectRef> Objects{this};

protected:
    void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
    AnsiString GetEditText(int col, int row) override;
    void SetEditText(int col, int row, const AnsiString& value) override;
    void MoveColumnData(int from, int to) override;
    void SizeChanged() override;

private:
    struct Cell {
        AnsiString text;
        TObject* object = nullptr;
    };
    // The cell to write (range checked), or the cell if it exists.
    Cell* At(int col, int row);
    const Cell* Find(int col, int row) const;
    // Rows of cells; a row is sized when a cell of it is first written.
    std::vector<std::vector<Cell>> rows_;
};
