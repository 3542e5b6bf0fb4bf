// The T-shaped option board (view kind 8198): one option series (a class
// and a month of the option data centre) as three grids side by side, the
// calls on the left, the strikes in the middle and the puts on the right,
// one row per strike. The columns of both side grids come from the board's
// shared column table (views/column_tables.h).
#pragma once
#include "marketdata/blocks.h"
#include "uitoolkit/msgdrawgrid.h"
#include "uitoolkit/xpcombo.h"
#include "vcl/dialogs.h"
#include "vcl/extctrls.h"
#include "views/column_tables.h"
#include "views/multi_view_child.h"
#include "views/view_host.h"

#include <map>
#include <string>
#include <vector>

// One strike: the call and the put listed at it. A row half that the series
// does not list is all zero with its present flag 0. In a half, position is
// the contract's place in the series list, rowState the board's tick at its
// last change and rowData the flags of that change.
struct TStlStk {
    BLKSTKPTR call;
    int32_t callPresent;
    BLKSTKPTR put;
    int32_t putPresent;
};

// What one data cell of a side grid shows: a text (or a pair of texts) in
// its colours, and the fill that replaces the background at a price limit
// or while the cell flashes inverted.
constexpr COLORREF kNoFill = 0xFFFFFFFF;
struct BoardCell {
    char text[64] = "---";
    char text2[64] = "";
    COLORREF colour = 0;
    COLORREF colour2 = 0;
    COLORREF fill = kNoFill;
    bool pair = false;
};

// One item of the header strip: its label and value texts and the value's
// colour.
struct BoardHeaderItem {
    int32_t id;
    std::string label;
    std::string value;
    COLORREF colour;
};

// Rows the sort keys have room for (the quote list's row limit as well).
constexpr int32_t OPTION_BOARD_SORT_ROOM = 7168;

// Messages the board answers besides the sub-window's.
constexpr UINT WM_OPTIONBOARD_SORT_COLUMN = WM_USER + 1508;  // wParam: stored as the attributes' sort column
constexpr UINT WM_OPTIONBOARD_ACTIVATE = WM_USER + 1528;     // makes the sub-window the current one

class TReportTStl : public TChildView {
public:
    TReportTStl(TMultiViewMain* owner, const VIEW_ATTR_15* attr, MVCDATA_16* record, ViewHistory* history,
                PageNode* node);
    ~TReportTStl() override;

    void InitView() override;
    void ApplyStyle() override;
    // Codes 0 (a quote or option data changed; p2 the change flags), 8 with
    // p1 = 1 (periodic sort refresh), 10 (market or block reloaded) and 15
    // (font zoom step). Always 1.
    int32_t Notify(int32_t code, STKPTR stock, int32_t p1, intptr_t p2) override;
    void CollectSubscription(EArray<STKMS>* list) override;
    void PublishStock() override;
    void PrintView() override;
    void UpdateHotKeyCaptions() override;
    void UpdatePeriodButtons() override;
    // Reads the display property flags again (display settings changed).
    void ReloadPropertyFlags();

    // ---- ordering ----
    // Orders the rows by the pending sort settings: by strike, by keys
    // made here, by code, or through a sort-data request whose reply
    // orders them later. A new call makes every earlier reply stale.
    void SortRows();
    // Orders the first n entries of rowStrikes (each with a contract on the
    // side) by market, type and code: ascending with descending set (the
    // title's arrow reads the other way for these columns). False when a
    // contract has no instrument record; the order is left where it got.
    bool SortRowsByCode(int32_t n, int32_t side, bool descending);
    // Makes the pending sort settings the board's and moves the selection.
    void ApplySortOrder();

    // ---- selection and input ----
    // Selects grid row r (1-based) in all three grids, its contract taken
    // from grid g; with scroll the row is brought into view.
    void SelectRow(int32_t r, TMsgDrawGrid* g, bool scroll);
    // The view's contract becomes the row's on the side of g (the other
    // side when the row has none there).
    void SelectContractOfRow(TMsgDrawGrid* g, int32_t r);
    // Opens a chart of the contract that pages through the board's
    // contracts.
    void OpenChart(const STKPTR& contract);
    void DrawGrid1KeyDown(TObject* sender, WPARAM key, bool* handled);
    void DrawGrid1LButtonDown(TObject* sender, int x, int y, bool* handled);
    void DrawGrid1RButtonUp(TObject* sender, int x, int y, bool* handled);
    // A double click in the calls (side 0), the puts (1) or the strikes (2).
    void GridDblClick(TMsgDrawGrid* grid, int32_t side);
    void FormDblClick(TObject* sender);
    void XPComboBox1Exit(TObject* sender);
    void XPComboBox2Exit(TObject* sender);
    void TROToPClick();
    void O1Click();

    // ---- menu ----
    void PopupMenu1Popup();
    // Adds the view's contract to the user block (once) and tells the
    // views the block changed.
    void AddStockToUserBlock(uint16_t blockId);
    void NSyncClick();
    void N8Click();

    // ---- scrolling ----
    void ScrollBar1Scroll(TObject* sender, TScrollCode code, int& position);
    void ScrollBar2Scroll(TObject* sender, TScrollCode code, int& position);
    // The vertical bar at the height of the rows scrolled away.
    void SyncVScrollBar();

    // A new instrument list of the board's contracts in row order (each
    // row's call, then its put; 0 when there are none) and the position of
    // the view's contract in it.
    uint32_t GetStockList(int32_t& position);
    uint32_t HandOverList(int32_t& position) override { return GetStockList(position); }

    // Chooses class and month when the board is new (repositionMode 0),
    // then rebuilds the rows of the selected series. Does not repaint.
    void BuildBoard();
    // The class list from the option calculator, set to its first class.
    void FillClassList();
    // Column widths and row heights from the fonts; enlarges the row of the
    // view's contract.
    void MeasureColumns();
    // Scroll bars in line with the grids, grids and header repainted.
    void RefreshAll();

    // The column table: entry 0 of the shared table into the board
    // (direction 0) or the board into it (direction 1).
    void LoadOptionTableDefs();
    void SyncColumnTable(int direction);
    // The packed state word of the board's sort and scroll state.
    uint32_t PackState() const;

    // Sizes and places the grids, the bars and the lists.
    void ArrangeGrids();
    void ClampScrollPosition();
    void MoveColumn(int from, int to);
    void DrawGrid1ColWidthsChanged(TObject* grid);
    // Scrolls both side grids to the first scrolled column c and records it.
    void SetLeftColumn(int c);
    // Scrolls the three grids to the row and the vertical bar with them.
    void SetTopRow(int row);
    // The horizontal bar at the width of the columns scrolled away.
    void SyncHScrollBar();
    // The column editor on the board's table ("编辑栏目(&E)").
    void N10Click();

    // ---- live updates and the order of the rows ----
    // The 100 ms tick: advances changeTick (0..64999) and repaints once,
    // plain, each visible half whose highlight went stale.
    void Timer1Timer(TObject* sender);
    // Whether the half's change is at most 15 ticks old; clears its flags
    // when it is not.
    bool IsChangeFresh(BLKSTKPTR& half);
    // Whether the column flashes in the half: its change bit is set and
    // fresh. Columns without a change bit never flash.
    bool IsColumnChanged(int32_t id, BLKSTKPTR& half);
    // Paints one grid row of a side grid at once (side 0 calls, 1 puts), or
    // the header strip (side 2).
    void RedrawRow(int row, int side);
    // Orders the rows by a sort-data reply file of the pending column and
    // side; the rows keep their order when the file cannot be used whole.
    void ApplySortReply(const char* path);
    // The sort-data reply message: the reply file of the number, read when
    // it answers the latest request, and deleted.
    void TakeSortReply(uint32_t fileNumber, uint16_t serial);

    // ---- drawing ----
    void DrawGrid1DrawCell(TObject* sender, int col, int row, const TRect& rect, TGridDrawState state);
    void DrawColumnTitle(const TRect& rect, int col, TMsgDrawGrid* grid);
    void DrawMidGrid1DrawCell(TObject* sender, int col, int row, const TRect& rect, TGridDrawState state);
    // The text, colours and fill of a data cell of the contract in the half
    // for the column id; row is the grid row. Stale highlights are cleared.
    BoardCell CellContent(BLKSTKPTR& half, int32_t id, int row);
    // The strike column's text for a data row (1 on): the raw strike, kept
    // at the options' own price divisor, in the underlying's decimals;
    // "---" when neither side's record gives a divisor.
    std::string StrikeText(int row) const;
    // The header strip's items after the first (the lists' label) for the
    // underlying shown; stores the series' expiry as boardExpiry. Empty
    // without the underlying's records.
    std::vector<BoardHeaderItem> HeaderContent();
    // The strip of the calls grid right of its last column.
    void DrawGrid1Painted(TObject* sender);
    // The header strip: places the class and month lists and shows the
    // underlying's quote (with quotesOnly, the paint cycle's, only the
    // quote part right of the lists, unless the lists have to move).
    void PaintBoardHeader(bool quotesOnly = false);
    // Repaints one row at once in all three grids.
    void RedrawRowCells(int row);

    // ---- the paint cycle ----
    // Records only mark what they changed; the cycle (ChangesCycle, 100 ms)
    // repaints it once, however many records arrive meanwhile.
    // The half of grid row (1 on) on side 0 (calls) or 1 (puts) changed.
    void MarkHalfChanged(int row, int side);
    // The cycle: the pending periodic sort, then the marked halves' cells
    // whose look changed, the columns that move with the underlying, the
    // header.
    void PaintChanges();
    // Whether a side column's value moves with the underlying's price.
    static bool DependsOnUnderlying(int32_t id);
    TPaintCycle* ChangesCycle = nullptr;
    // Data cells the cycle drew (it skips those whose look did not change).
    uint32_t cycleCellsDrawn = 0;

    void XPComboBox2Change(TObject* sender);
    void XPComboBox1Change(TObject* sender);

    void FormClose(TObject* sender, TCloseAction& action);
    void FormResize(TObject* sender);

    TMsgDrawGrid* DrawGrid1 = nullptr;     // calls
    TMsgDrawGrid* DrawMidGrid1 = nullptr;  // strikes
    TMsgDrawGrid* DrawGrid2 = nullptr;     // puts
    TXPComboBox* XPComboBox2 = nullptr;    // class
    TXPComboBox* XPComboBox1 = nullptr;    // month
    TScrollBar* ScrollBar1 = nullptr;      // columns
    TPanel* Panel1 = nullptr;              // holds Panel2 and ScrollBar2
    TPanel* Panel2 = nullptr;
    TScrollBar* ScrollBar2 = nullptr;      // rows
    ViewMenuItem PopupMenu1;
    TTimer* Timer1 = nullptr;  // 100 ms: the change highlight

    int32_t headerHeight = 40;
    int32_t strikeColumnWidth = 0;
    BLKSTKPTR underlyingRow{};
    int32_t hScrollFromRight = 0;
    int32_t focusFollowsSelection = 1;
    int32_t hScrollPos = 0;
    int32_t columnCount = 0;
    int32_t columnIds[REPORT_TABLE_COLUMNS] = {};
    int32_t columnWidths[REPORT_TABLE_COLUMNS] = {};
    int32_t sortColumn = 0;
    int32_t fixedColumns = 0;
    int32_t sortSide = 2;
    int32_t leftColumn = 0;
    uint8_t sortDescending = 0;
    int32_t requestSerial = 0;
    int32_t pendingSortColumn = 0;
    int32_t pendingSortSide = 2;
    uint8_t pendingDescending = 0;
    int32_t repositionMode = 0;
    int32_t selectedRow = -1;
    double* sortKeys = nullptr;
    std::map<int32_t, TStlStk> rows;
    std::vector<int32_t> rowStrikes;
    uint32_t boardExpiry = 0;
    uint16_t changeTick = 0;
    uint8_t gridLines = 0;
    int32_t invertDisplay = 0;
    HFONT fontText = nullptr;
    HFONT fontDigits = nullptr;
    HFONT fontTitle = nullptr;
    HFONT fontLarge = nullptr;

    // The scroll bar the hook was put on (null once it is taken off).
    HWND hookedScrollBar = nullptr;
    TPrintDialog* PrintDialog1 = nullptr;

protected:
    void WndProc(TMessage& message) override;

private:
    struct Metrics {
        SIZE title, digit, text, large;
    };
    Metrics MeasureFonts() const;
    int32_t ComputedColumnWidth(int32_t column, int32_t units, const Metrics& m) const;
    void BuildForm();
    void MakeFonts();
    void DeleteFonts();
    void ReleaseResources();
    // The row's cells of one side grid at the running positions.
    void PaintSideRow(TMsgDrawGrid* grid, int row, int top, int height);
    // The background a data cell or strip part of a side has by the
    // selection and the moneyness of its contract.
    COLORREF HalfBackground(const BLKSTKPTR& half, bool present, bool selected) const;
    // The row of the grid geometry: its top and height (the selected row
    // enlarged).
    void RowGeometry(int row, int& top, int& height) const;
    void BuildMenu();
    void WireInput();
    TMsgDrawGrid* SideGrid(int32_t side) const;
    // The row's contract on side 0 (call) or 1 (put); false when absent.
    bool ContractOnSide(int32_t strike, int32_t side, STKPTR& out) const;
    void PostToContainer(UINT msg);
    void PostRebuildSubscription();
    bool OtherSubWindowMaximised() const;
    // What a data cell was last drawn with, by side, grid row and column:
    // the cycle leaves a cell alone while it would draw the same.
    struct CellLook {
        BoardCell cell;
        COLORREF back = 0;
        RECT rect{};
        bool selected = false;
        bool content = false;
        uint8_t lines = 0;
        int32_t rowFlags = 0;
        bool valid = false;
        bool operator==(const CellLook& o) const;
    };
    CellLook* LookSlot(int side, int row, int col);
    // Draws the cell unless the cycle asks for changed cells only and its
    // look is the one on the screen.
    void DrawDataCell(TMsgDrawGrid* grid, int col, int row, const TRect& rect, bool changedOnly);
    // The cells of a side row whose column the filter takes (all without
    // one) at the running positions; changedOnly as DrawDataCell.
    void PaintSideCells(TMsgDrawGrid* grid, int row, int top, int height, const std::vector<uint8_t>* columns,
                        bool changedOnly);
    std::vector<CellLook> looks_[2];
    int looksColumns_ = 0;
    bool drawChangedOnly_ = false;
    // Marked halves (bit 0 call, bit 1 put) by grid row, and the rows.
    std::vector<uint8_t> changedHalves_;
    std::vector<int32_t> changedRows_;
    bool underlyingChanged_ = false;
    bool headerChanged_ = false;
    bool sortPending_ = false;
    // Whether BuildBoard placed the board on the view's contract.
    bool positioned_ = false;
};

// Orders the first n strikes by their keys (moved with them); strikes of
// equal keys keep their order. More rows than the keys have room for
// (OPTION_BOARD_SORT_ROOM) keep their order, as does an n past the strikes.
void SortStrikesByKeys(std::vector<int32_t>& strikes, double* keys, int32_t n, bool descending);

// Whether the board can be ordered by the column id.
bool IsOrderableOptionColumn(int32_t id);

// The title of a side grid's column: "" for an id outside the name table.
const char* OptionColumnTitle(int32_t id);

// Lets the page window make option boards.
void RegisterOptionBoardView();
