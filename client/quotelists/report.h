// The quote list (view kind 8193): the instruments of one block as rows of
// a grid, one column per quote field, with up to 64 block tabs below it.
// The rows are copies of the block's member records; the columns come from
// the shared column tables (report_columns.h). Only the rows in view are
// subscribed.
#pragma once
#include "foundation/emap.h"
#include "marketdata/blocks.h"
#include "uitoolkit/msgdrawgrid.h"
#include "uitoolkit/vemotabset.h"
#include "vcl/dialogs.h"
#include "vcl/extctrls.h"
#include "views/drop_handoff.h"
#include "views/list_shared.h"
#include "views/multi_view_child.h"
#include "views/view_helpers.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// One row: the block member record itself. Its last two fields hold the
// row's flash state: rowState the flash tick of the last change, rowData
// the mask of the fields that changed then (0: not flashing).
using ReportRow = BLKSTKPTR;
constexpr int32_t REPORT_ROW_ROOM = BLOCK_MEMBER_ROOM;
constexpr int32_t REPORT_TAB_ROOM = 64;

// Messages a quote list answers besides the sub-window's.
constexpr UINT WM_REPORT_RANKING = WM_USER + 1505;  // wParam file number, lParam request sequence
constexpr UINT WM_REPORT_SORT = WM_USER + 1508;     // wParam column id
// An instrument dropped onto the grid: wParam the hand-off number,
// lParam the drop point in screen coordinates (y << 16 | x).
constexpr UINT WM_REPORT_DROP = WM_DROP_HANDOFF;
// The longest text a list takes from a drop, with its zero.
constexpr size_t REPORT_DROP_BYTE_LIMIT = 64;

// The skin's tab-strip colours (COLORREF), set by the main window from the
// skin's colour file.
extern uint32_t TabSet, TabSetLight, TabSetCaption, TabSetCol, TabSetHot, TabSetHotLight, TabSetHotCaption;

// Whether the block's member list holds the instrument.
bool BlockHoldsStock(const BLOCKINFO* b, const STKPTR& stock);
// The caption of a new tab for the block: its name without a trailing
// "市场", with "^" in front for a market-type block.
AnsiString NewTabCaption(const BLOCKINFO* b);


// Whether a comma-separated list of codes (as "%sHideCode.ini" [Hide]
// keeps them per block) holds the code as a whole item.
bool HiddenCodeListHolds(const char* list, const char* code);

// The grid's drop target: texts of at most 63 bytes with a comma are kept
// in memory and handed to the list by WM_REPORT_DROP.
class CReportViewDropTarget : public CDrawViewDropTarget {
public:
    explicit CReportViewDropTarget(HWND list) : CDrawViewDropTarget(list, REPORT_DROP_BYTE_LIMIT) {}
};

class CDragDropStringObject;
class TReport;

// Everything a data cell's pixels follow from, as the list drew it: two
// equal looks at the same place give the same picture.
struct ReportCellLook {
    RECT rect{};
    COLORREF back = 0;
    COLORREF colour = 0;
    COLORREF colour2 = 0;
    COLORREF linePen = 0;
    HFONT font = nullptr;
    uint8_t pair = 0;       // text and text2 share the cell, each its colour
    uint8_t gridLines = 0;  // the bottom and right grid lines
    uint8_t tail = 0;       // the row's tail past its last column
    uint8_t frame = 0;      // the selection frame: 1 top and bottom, 2 left, 4 right
    char text[64] = "";
    char text2[64] = "";
    bool operator==(const ReportCellLook& o) const;
};

// The rows as instruments, for the views that take a list's rows over.
class ReportRowsView {
public:
    explicit ReportRowsView(TReport* owner) : owner_(owner) {}
    ReportRowsView(const ReportRowsView&) = delete;
    int32_t size() const;
    bool empty() const { return size() == 0; }
    STKPTR operator[](int32_t i) const;
    // Shows these instruments as the rows, without a block.
    ReportRowsView& operator=(std::initializer_list<STKPTR> stocks);
    void Assign(const STKPTR* stocks, int32_t count);

private:
    TReport* owner_;
};

class TReport : public TChildView {
public:
    // With no attributes the quote-list defaults; tabs and columns come from
    // the sub-window data record.
    TReport(TMultiViewMain* owner, const VIEW_ATTR_15* attr, MVCDATA_16* record, ViewHistory* history, PageNode* node);
    ~TReport() override;

    int32_t Notify(int32_t code, STKPTR stock, int32_t p1, intptr_t p2) override;
    void PrintView() override;
    void InitView() override;
    void ApplyStyle() override;
    void CollectSubscription(EArray<STKMS>* keys) override;
    void UpdateHotKeyCaptions() override;
    void PublishStock() override;
    void UpdatePeriodButtons() override;
    // Reads the view property flags again (display settings changed).
    void ReloadPropertyFlags();

    // Loads the block of tab NewTab into the rows; a null Sender reloads
    // without asking the user anything.
    void TabsChange(TObject* Sender, int NewTab, bool& AllowChange);
    void FormClose(TObject* Sender, TCloseAction& Action);

    // Shows the block in the tabs (a new tab when no tab has it); false
    // when 64 tabs are taken.
    bool SelectBlockTab(uint16_t blockId);
    // Selects the instrument's row, loading a tab that holds it or adding
    // the instrument's own block as a tab (the 64th gives way) when needed.
    void GotoStock(const STKPTR& stock);
    // The block was deleted or renamed: its tab goes (the only tab shows
    // the first block of [Parameter] SysBlocks instead).
    void RemoveBlock(uint16_t blockId);
    // Appends the current row's instrument to the user block (when it is
    // not there yet) and tells every view that the block changed.
    void AddSelectedToBlock(uint16_t blockId);

    // The grid's input: raw keys and buttons run before the grid's own
    // processing; clearing the handled flag passes the message on.
    void DrawGrid1KeyDown2(TObject* Sender, WPARAM key, bool* handled);
    void DrawGrid1KeyUp2(TObject* Sender, WPARAM key, bool* handled);
    void DrawGrid1KeyDown(TObject* Sender, WORD& key, TShiftState shift);
    void DrawGrid1LButtonDown(TObject* Sender, int x, int y, bool* handled);
    void DrawGrid1LButtonUp(TObject* Sender, int x, int y, bool* handled);
    void DrawGrid1RButtonDown(TObject* Sender, int x, int y, bool* handled);
    void DrawGrid1RButtonUp(TObject* Sender, int x, int y, bool* handled);
    void DrawGrid1MouseMove(TObject* Sender, TShiftState shift, int x, int y);
    void DrawGrid1DblClick(TObject* Sender);
    void DrawGrid1ColumnMoved(TObject* Sender, int from, int to);
    void DrawGrid1TopLeftChanged(TObject* Sender);
    void ScrollBar1Scroll(TObject* Sender, TScrollCode code, int& position);
    void ScrollBar2Scroll(TObject* Sender, TScrollCode code, int& position);
    void FormResize(TObject* Sender);
    // Paints the two rows straight away when that is enough, else the grid.
    void RepaintSelection(int32_t row, int32_t previous);
    // Starts dragging the current instrument out of the list; true when a
    // drag was started (and has ended).
    bool StartStockDrag();
    // The data object of a drag of the current instrument ("<market
    // code>,<instrument code>"), or null when there is none to drag.
    CDragDropStringObject* NewStockDragObject() const;
    // Takes the dropped instrument of hand-off number into the loaded user
    // block at the row under the screen point: 0 done, -1 refused.
    int32_t OnInstrumentDropped(uint32_t number, int x, int y);
    // Opens the column editor on the loaded block's column table.
    void N10Click();

    // The tab strip and the context menu.
    void TabsMeasureTab(TObject* Sender, int index, int& width);
    void TabsDrawBackGround(HDC dc, const RECT& rect);
    bool TabsLButtonDown(int index, int fromRight);
    void PopupMenu1Popup();
    void N1Click();
    void N3Click();
    void N8Click();
    void N9Click();
    void H1Click();
    void W1Click();
    void NSyncClick();
    // Opens a chart of the current row with the rows as its stepping list.
    void OpenChartOfCurrentRow();

    // A new list of the rows' instruments, positioned on the current row.
    uint32_t HandOverList(int32_t& position) override;
    // The top row is kept in the attributes' period field.
    void StoreViewState(MVCDATA_16* record) override;
    // Applies the column table of the loaded block: ids, widths, fixed
    // columns, the sequence column as sort column, the row height.
    void ApplyColumnTable();
    // Orders the rows by the sort column: the sequence, code and a few
    // computed columns on the spot, every other column by a ranking request
    // to the information server (the reply reorders the rows). With publish
    // a local sort of the active list hands the empty instrument on.
    void SortRows(bool publish);
    // Reads a ranking reply file into one key per row and sorts by them.
    void LoadRankingReply(const char* path);
    // Asks the information server for the rapid-change values of the rows
    // in view (at most 256); the reply repaints the rapid-change column.
    void RequestRapidChange();

    // Paints one cell straight onto the grid's canvas (grid column and row,
    // the header is row 0).
    void DrawGrid1DrawCell(int col, int row, const TRect& rect, bool selected);
    // The look of a data cell; false for a cell that is not one (the header,
    // a row without an instrument, a column out of view), which
    // DrawGrid1DrawCell paints on its own.
    bool DataCellLook(int col, int row, const TRect& rect, bool selected, ReportCellLook& look);
    // Paints a row on from its last column to the grid's right edge in the
    // row's background (and its grid line), so the rows span the list.
    void DrawRowTail(int row, const TRect& rect, bool selected);
    // Draws one header cell: the caption, the sort arrow, a [MARKET] caption.
    void DrawHeaderCell(const TRect& rect, int col);
    // The caption of grid column col as the header shows it (GBK).
    std::string HeaderCaption(int col) const;
    // Paints every cell of grid row r; with onlyIfVisible nothing happens
    // for a row out of view.
    void PaintRow(int32_t r, bool onlyIfVisible = true);
    // A quote changed grid row r: it is painted with the next paint cycle
    // (ChangedRowsCycle), however many quotes reach it before that.
    void MarkRowChanged(int32_t r);
    // Paints every row marked since the last time, each once, with the flash
    // state its latest quote left.
    void PaintChangedRows();
    // Paints the visible cells of the first rapid-change column.
    void RepaintRapidChangeColumn();
    // Whether grid row r is inside its 16-tick flash; clears its change
    // mask when not.
    bool IsRowFlashing(int32_t r);
    // Whether the column (an id) of grid row r flashes now.
    bool IsCellFlashing(int32_t id, int32_t r);
    // The 100 ms tick: a row whose flash has ended is painted once more.
    void Timer1Timer();
    // Lay out the vertical (ScrollBar2, in pixels of rows) and horizontal
    // (ScrollBar1, in pixels of columns) scroll bars; each panel shows only
    // while not everything fits.
    void UpdateVertScroll();
    void UpdateHorzScroll();
    int32_t HeaderHeight() const;
    int32_t VisibleRowsHeight() const;
    int32_t FixedColsWidth() const;
    int32_t VisibleColsWidth() const;

    // The instrument of data row i (0-based).
    STKPTR RowStock(int32_t i) const;
    // The data row (0-based) of the instrument, -1 when none.
    int32_t FindRow(const STKPTR& stock) const;
    // A new instrument list of the rows (0 when there are none) and the
    // position of the current row in it.
    uint32_t GetStockList(int32_t& position);
    // Whole data rows the grid shows.
    int32_t VisibleRows() const;

    // Components, in form order.
    TMsgDrawGrid* DrawGrid1 = nullptr;
    TPanel* ToolPanel = nullptr;
    TVemoTabSet* Tabs = nullptr;
    TPanel* Panel1 = nullptr;
    TScrollBar* ScrollBar1 = nullptr;
    TPanel* Panel2 = nullptr;
    TScrollBar* ScrollBar2 = nullptr;
    TPanel* Panel3 = nullptr;
    ViewMenuItem PopupMenu1;
    TTimer* Timer1 = nullptr;
    // Paints the rows quotes changed, once a cycle.
    TPaintCycle* ChangedRowsCycle = nullptr;
    TPrintDialog* PrintDialog1 = nullptr;

    uint16_t FFlashTick = 0;
    uint8_t FSortDown = 1;
    uint8_t FSelectFirst = 0;
    // Set by the main window while it turns wheel steps over this list into
    // keys; it rebuilds the subscription itself once the wheel rests.
    uint8_t FWheelScrolling = 0;
    int32_t FTabCount = 0;
    uint16_t FTabBlockIds[REPORT_TAB_ROOM] = {};
    uint8_t FGridLines = 1;
    int32_t FDataRows = 0;
    int32_t FLoadedTab = 0;
    ReportRow* FRowBuf = nullptr;
    double* FSortKeys = nullptr;
    BLOCKINFO* FBlock = nullptr;
    uint32_t FInvertDisplay = 0;
    HFONT FTextFont = nullptr;
    HFONT FNumberFont = nullptr;
    HFONT FHeaderFont = nullptr;
    HFONT FZoomFont = nullptr;
    int32_t FRequestSeq = 0;
    CReportViewDropTarget* FDropTarget = nullptr;
    // The grid rows changed since the last repaint of changed rows, in the
    // order of their first change, and a mark per row against repeats.
    std::vector<int32_t> FChangedRows;
    std::vector<uint8_t> FRowChanged;
    // What a direct row paint last drew in each place of the rows in view
    // (row from the top row, then column; the tail last), so that a quote
    // repaints only the cells whose look it changed. Emptied whenever the
    // grid paints itself: then the screen is no longer what it says.
    std::vector<ReportCellLook> FPaintedCells;
    // The grid's layout those looks were drawn in (top row, columns, widths,
    // current row and its height): another layout forgets them.
    std::vector<int32_t> FPaintedLayout;

    ReportRowsView rows{this};
    // The grid's current row and top row (the header is row 0).
    int32_t GetCurrentRow() const;
    void SetCurrentRow(int32_t row);
    int32_t GetTopRow() const;
    void SetTopRow(int32_t row);
    Property<TReport, int32_t, &TReport::GetCurrentRow, &TReport::SetCurrentRow> currentRow{this};
    Property<TReport, int32_t, &TReport::GetTopRow, &TReport::SetTopRow> topRow{this};

protected:
    void WndProc(TMessage& message) override;

private:
    friend class ReportRowsView;
    void BuildForm();
    void SubclassScrollBar();
    void RestoreScrollBar();
    void RegisterDropTarget();
    void RevokeDropTarget();
    // The data row (0-based) under a screen point, -1 outside the rows.
    int32_t DataRowAtScreen(int x, int y) const;
    void DeleteFonts();
    // The rows were filled or reordered: the instrument and underlying
    // indexes follow.
    void RebuildRowIndex();
    void RemoveHiddenRows();
    // Makes grid row r (1-based) current with the selected-row height.
    void MakeCurrentRow(int32_t r);
    // Scrolls so that the current instrument shows a third down the grid.
    void KeepCurrentInView();
    int32_t DefaultTopRow(int32_t r) const;
    void AddTab(uint16_t blockId);
    void TabsDrawItem(HDC dc, RECT* rect, const AnsiString& caption, bool selected, bool hot);
    void WireInput();
    // Selects data row r (grid row) the way a click does.
    void SelectRowByMouse(int32_t r);
    // The row a scroll key moves to (the top row may change meanwhile).
    int32_t KeyTargetRow(WPARAM key);
    int32_t GroupJumpRow(bool down);
    // Takes the tab at index out of the tabs (ids and attributes too).
    void DropTabId(int32_t index);
    // Selects the tab with OnChange detached and loads it without asking.
    void LoadTabQuietly(int32_t index);
    void SelectRowOf(const STKPTR& stock, bool repaint);
    // The current instrument goes to the order panel when this sub-window
    // is the active one (always with force).
    void PassToOrderPanel(bool force);
    // Whether a block is loaded whose kind is in [low, high].
    bool LoadedKindIn(int low, int high) const;
    void PostRebuildSubscription();
    bool OtherSubWindowMaximised() const;
    // Draws the look unless the place (row r in view, column slot) shows it
    // already, and records it as shown.
    void PaintLookOnce(int32_t r, int slot, const ReportCellLook& look);
    // Forgets what the rows in view show when the layout is not the one
    // FPaintedCells was drawn in.
    void KeepPaintedLayout();
    // The place no longer shows what FPaintedCells says.
    void ForgetPainted(int32_t r, int slot);
    ReportCellLook RowTailLook(int row, const TRect& rect, bool selected) const;

    HWND scrollBarWindow_ = nullptr;
    // (market | index << 16, data row) sorted by key: the row of an
    // instrument, and the option rows of an underlying.
    std::vector<std::pair<uint32_t, int32_t>> rowIndex_;
    std::vector<std::pair<uint32_t, int32_t>> optionRows_;
};

// The local sorts of a list's rows, in place (cocktail shaker passes over
// whole rows; down: value columns largest first, sequence and code in their
// natural ascending order). The computed sort reads one value per row of
// the column (46-53, 57, 63, 74, 76-81).
void SortRowsBySequence(ReportRow* rows, int32_t count, bool down);
void SortRowsByCode(ReportRow* rows, int32_t count, bool down);
void SortRowsByComputedColumn(ReportRow* rows, int32_t count, bool down, int32_t column);
// Halving-gap passes over rows and keys, then SortRowsByKeysFinish.
void SortRowsByKeys(ReportRow* rows, double* keys, int32_t count, bool down);
void SortRowsByKeysFinish(ReportRow* rows, double* keys, int32_t count, bool down);
// The key a row without a value gets, so that it ends last either way.
inline double SortSentinel(bool down) { return down ? -1e15 : 1e15; }
// The column a ranking request names for a sort column.
int32_t RankingRequestColumn(int32_t column);
// Net basis and carry yield of a bond against bond-futures contract slot
// (0 TF03 .. 3 TF12) at the reply's price (price, else reference); the
// sentinel of the direction when there is no value.
double TFNetBasis(const STKPTR& bond, int32_t price, int32_t reference, int32_t slot, bool down);
double TFYield(const STKPTR& bond, int32_t price, int32_t reference, int32_t slot, bool down);
// The rapid-change repaint the information-server client calls for the
// quote list whose window it found.
void RepaintReportRapidChange(HWND view);

// Lets the page window make the views of this room: quote lists, rankings,
// news and text views.
void RegisterQuoteListViews();
