/*
 * Runs a quote list: a grid of instruments with one tab per block. The constructor settles tabs,
 * columns and current instrument and builds the form; TabsChange then copies the chosen block's
 * members into FRowBuf, drops the hidden ones, rebuilds the row indexes and sorts. Notify finds
 * the rows a quote touches through those indexes and marks them for repainting. FRequestSeq ties a
 * ranking reply to the tab and column it was asked for. Grid row 0 is the header, so FRowBuf[i]
 * stands in grid row i + 1.
 */
#include "report.h"

#include "block_settings_request.h"
#include "quotelist_services.h"
#include "report_columns.h"

#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "foundation/mem_heap.h"
#include "foundation/user_folder.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "network/info_replies.h"
#include "network/normal_clnt.h"
#include "marketdata/options_data_center.h"
#include "platform/files/fileapi.h"
#include "platform/files/profile.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "views/column_values.h"
#include "views/multi_view_main.h"
#include "views/view_helpers.h"
#include "views/view_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The market fills the low byte and the index the high 16 bits: market 1, index 5 gives
// 0x00050001. The type is left out, so instruments that differ in type alone share a key.
constexpr uint32_t RowKey(uint16_t market, uint16_t index) { return uint32_t(market & 0xFF) | uint32_t(index) << 16; }

HWND MainWindow()
{
    ViewHost* host = GetViewHost();
    return host ? host->MainWindowHandle() : nullptr;
}

}  // namespace

// Compares whole comma-separated fields, not substrings: in "600000,600001" the code "60000" is
// not found, as its length is 5 and not 6. An empty code matches nothing, not even an empty field.
bool HiddenCodeListHolds(const char* list, const char* code)
{
    if (!list || !code || !code[0]) return false;
    const size_t n = std::strlen(code);
    for (const char* p = list; *p;) {
        const char* end = std::strchr(p, ',');
        const size_t length = end ? size_t(end - p) : std::strlen(p);
        if (length == n && std::memcmp(p, code, n) == 0) return true;
        if (!end) break;
        p = end + 1;
    }
    return false;
}

int32_t ReportRowsView::size() const { return owner_->FDataRows; }

STKPTR ReportRowsView::operator[](int32_t i) const { return owner_->RowStock(i); }

ReportRowsView& ReportRowsView::operator=(std::initializer_list<STKPTR> stocks)
{
    Assign(stocks.begin(), int32_t(stocks.size()));
    return *this;
}

// Replaces the rows, cut to REPORT_ROW_ROOM; a negative count empties the list. The grid keeps at
// least two rows, the header and one more, even without data. The index is rebuilt because it
// holds positions of the former rows.
void ReportRowsView::Assign(const STKPTR* stocks, int32_t count)
{
    TReport& v = *owner_;
    const int32_t n = std::clamp(count, 0, REPORT_ROW_ROOM);
    for (int32_t i = 0; i < n; ++i) {
        ReportRow& r = v.FRowBuf[i];
        r = ReportRow{};
        r.market = stocks[i].market;
        r.type = stocks[i].type;
        r.index = stocks[i].index;
        r.position = uint16_t(i);
    }
    v.FDataRows = n;
    v.DrawGrid1->RowCount = std::max(n + 1, 2);
    v.RebuildRowIndex();
    v.DrawGrid1->Invalidate();
}

TReport::TReport(TMultiViewMain* owner, const VIEW_ATTR_15* attr, MVCDATA_16* record, ViewHistory* history,
                 PageNode* node)
    : TChildView(owner, nullptr, record, history, node)
{
    FSelectFirst = 0;
    TakeViewAttributes(this, attr, VIEW_KIND_QUOTELIST);
    this->attr.LoadPropertyFlags();
    VIEW_ATTR_15& a = this->attr;
    const MVCDATA_16& r = *this->record;
    // The record's tabs replace those of the attributes only with a count of 1..REPORT_TAB_ROOM,
    // which also bounds the loop over r.blocks below.
    if (r.blockCount > 0 && r.blockCount <= REPORT_TAB_ROOM) {
        a.blockCount = r.blockCount;
        std::memcpy(a.blocks, r.blocks, sizeof(r.blocks));
        // The sub-window's current block when it is one of its tabs, else
        // its first tab; tabs of blocks that do not exist (InitView drops
        // them) are passed over, and with none left the given block stays.
        bool listed = false;
        int32_t first = -1;
        for (uint32_t i = 0; i < r.blockCount; ++i) {
            if (!FindBlockById(int16_t(r.blocks[i]))) continue;
            listed = listed || r.blocks[i] == r.blockId;
            if (first < 0) first = r.blocks[i];
        }
        if (listed)
            a.blockId = r.blockId;
        else if (first >= 0)
            a.blockId = uint32_t(first);
    }
    // The column table follows the same rule: a count of 0 or one past the room leaves the
    // columns, fixed columns and sort column of the attributes as they are.
    if (r.columnCount > 0 && r.columnCount <= REPORT_TABLE_COLUMNS) {
        a.columnCount = r.columnCount;
        std::memcpy(a.columns, r.columns, sizeof(r.columns));
        a.fixedColumns = r.fixedColumns;
        a.sortColumn = r.sortColumn;
    }

    // The current instrument must be on a tab: the current block's, another
    // tab's, or a tab added for a block that holds it (the 64th replaced).
    const uint32_t tabs = std::min<uint32_t>(a.blockCount, REPORT_TAB_ROOM);
    if (!BlockHoldsStock(FindBlockById(int16_t(a.blockId)), a.stock)) {
        bool found = false;
        for (uint32_t i = 0; i < tabs && !found; ++i)
            if (BlockHoldsStock(FindBlockById(int16_t(a.blocks[i])), a.stock)) {
                a.blockId = a.blocks[i];
                found = true;
            }
        const uint16_t own = found ? 0 : GetBlockIdOfStock(a.stock);
        // Without block tables there is no block to add.
        if (!found && FindBlockById(int16_t(own))) {
            // With 3 tabs the new one goes to slot 3 and the count becomes 4; with 64 it goes to
            // slot 63 and the count stays 64.
            const uint32_t at = std::min<uint32_t>(tabs, REPORT_TAB_ROOM - 1);
            a.blocks[at] = own;
            a.blockCount = at + 1;
            a.blockId = own;
        }
    }

    LoadReportTableDefs(this->record);
    // Both buffers are allocated once at full room, so a tab change copies rows without
    // allocating. Every row count is therefore cut to REPORT_ROW_ROOM before it is used to fill
    // them.
    FRowBuf = static_cast<ReportRow*>(MemAlloc(int32_t(sizeof(ReportRow) * REPORT_ROW_ROOM)));
    FSortKeys = static_cast<double*>(MemAlloc(int32_t(sizeof(double) * REPORT_ROW_ROOM)));
    rowIndex_.reserve(REPORT_ROW_ROOM);
    optionRows_.reserve(REPORT_ROW_ROOM);
    FFlashTick = 0;
    FBlock = nullptr;
    FDataRows = 0;
    FTabCount = 0;
    FLoadedTab = 0;
    FInvertDisplay = uint32_t(ConfigureMgr::Instance()->GetInt(0, "Parameter", "InvertDisplay", 0));

    BuildForm();
    SubclassScrollBar();

    // The sort column is held across ApplyStyle and put back only if it is one of the columns in
    // the table.
    const uint32_t sort = a.sortColumn;
    ApplyStyle();
    for (uint32_t i = 0; i < std::min<uint32_t>(a.columnCount, REPORT_TABLE_COLUMNS); ++i)
        if (a.columns[i] == sort) a.sortColumn = sort;
    FSortDown = 1;
    FRequestSeq = 0;
    FDropTarget = nullptr;
    UpdateHotKeyCaptions();
}

// Repeats the release done by FormClose, for a view destroyed without being closed. FormClose
// nulls both buffer pointers, so they are not freed twice.
TReport::~TReport()
{
    RevokeDropTarget();
    RestoreScrollBar();
    DeleteFonts();
    if (FRowBuf) MemFree(FRowBuf);
    if (FSortKeys) MemFree(FSortKeys);
    FRowBuf = nullptr;
    FSortKeys = nullptr;
}

// Creates the controls in code: ToolPanel at the bottom with the tabs and the horizontal bar,
// Panel2 at the right with the vertical bar, and the grid in the space left. The handlers capture
// this, so they must not run after the view is gone.
void TReport::BuildForm()
{
    OnClose = [this](TObject* s, TCloseAction& action) { FormClose(s, action); };

    ToolPanel = new TPanel(this);
    ToolPanel->Name = "ToolPanel";
    ToolPanel->Align = alBottom;
    ToolPanel->Height = 22;
    ToolPanel->BevelOuter = bvNone;
    ToolPanel->Parent = this;

    Panel1 = new TPanel(ToolPanel);
    Panel1->Name = "Panel1";
    Panel1->Align = alRight;
    Panel1->Width = 60;
    Panel1->BevelOuter = bvNone;
    Panel1->Parent = ToolPanel;
    ScrollBar1 = new TScrollBar(Panel1);
    ScrollBar1->Name = "ScrollBar1";
    ScrollBar1->Kind = sbHorizontal;
    ScrollBar1->Align = alClient;
    ScrollBar1->Parent = Panel1;

    Tabs = new TVemoTabSet(ToolPanel);
    Tabs->Name = "Tabs";
    Tabs->Align = alClient;
    Tabs->Font->Name = "宋体";
    Tabs->Font->Height = -12;
    Tabs->OnChange = [this](TObject* s, int tab, bool& allow) { TabsChange(s, tab, allow); };
    Tabs->OnDrawBackGround = [this](TObject*, HDC dc, RECT* r) { TabsDrawBackGround(dc, *r); };
    Tabs->OnDrawItem = [this](TObject*, HDC dc, RECT* r, AnsiString caption, bool selected, bool hot) {
        TabsDrawItem(dc, r, caption, selected, hot);
    };
    Tabs->OnMeasureTab = [this](TObject* s, int index, int& width) { TabsMeasureTab(s, index, width); };
    Tabs->OnLButtonDown = [this](TObject*, int index, int fromRight) { return TabsLButtonDown(index, fromRight); };
    Tabs->Parent = ToolPanel;

    Panel2 = new TPanel(this);
    Panel2->Name = "Panel2";
    Panel2->Align = alRight;
    Panel2->Width = 17;
    Panel2->BevelOuter = bvNone;
    Panel2->Parent = this;
    Panel3 = new TPanel(Panel2);
    Panel3->Name = "Panel3";
    Panel3->Align = alTop;
    Panel3->Height = 15;
    Panel3->BevelOuter = bvNone;
    Panel3->Parent = Panel2;
    ScrollBar2 = new TScrollBar(Panel2);
    ScrollBar2->Name = "ScrollBar2";
    ScrollBar2->Kind = sbVertical;
    ScrollBar2->Align = alClient;
    ScrollBar2->Parent = Panel2;

    DrawGrid1 = new TMsgDrawGrid(this);
    DrawGrid1->Name = "DrawGrid1";
    DrawGrid1->Align = alClient;
    DrawGrid1->Color = clBlack;
    DrawGrid1->ScrollBars = ssNone;
    DrawGrid1->BorderStyle = bsNone;
    DrawGrid1->FixedRows = 1;
    DrawGrid1->FixedCols = 0;
    DrawGrid1->DefaultColWidth = 80;
    DrawGrid1->DefaultRowHeight = 20;
    DrawGrid1->Font->Name = "黑体";
    DrawGrid1->Font->Height = -15;
    DrawGrid1->Font->Charset = GB2312_CHARSET;
    DrawGrid1->Options = TGridOptions{goThumbTracking, goColSizing, goColMoving};
    // With default drawing off, the grid paints no cell contents itself; DrawGrid1DrawCell has to
    // cover the whole cell.
    DrawGrid1->DefaultDrawing = false;
    DrawGrid1->RowCount = 2;
    // The last argument tells whether the cell is in the current row; testing row >= 1 keeps the
    // header from being drawn as current.
    DrawGrid1->OnDrawCell = [this](TObject*, int col, int row, const TRect& rect, TGridDrawState) {
        DrawGrid1DrawCell(col, row, rect, row >= 1 && row == DrawGrid1->Row);
    };
    DrawGrid1->OnDrawRowTail = [this](TObject*, int row, const TRect& rect) {
        DrawRowTail(row, rect, row >= 1 && row == DrawGrid1->Row);
    };
    // The grid painted itself: what the rows show is no longer what the
    // direct row paints recorded.
    DrawGrid1->OnPainted = [this](TObject*) { FPaintedCells.clear(); };
    DrawGrid1->Parent = this;

    // The context menu: the other views under "变换画面", then the block,
    // alert, column and display commands. Five captions are rewritten with
    // the current hot keys (UpdateHotKeyCaptions); the user blocks under
    // "加入自选" are filled as the menu opens.
    auto menuItem = [](const char* name, const char* caption) {
        ViewMenuItem item;
        item.name = name;
        item.caption = caption;
        return item;
    };
    PopupMenu1.name = "PopupMenu1";
    ViewMenuItem views = menuItem("P1", "变换画面(&P)");
    views.items = {menuItem("RPToO1", "期权报价(&O)"), menuItem("T1", "闪电图(&T)"), menuItem("M1", "分时图(&M)"),
                   menuItem("KK1", "K线图(&K)")};
    PopupMenu1.items = {views,
                        menuItem("N5", "-"),
                        menuItem("N6", "新闻资讯      F9"),
                        menuItem("N2", "-"),
                        menuItem("N1", "添加板块      Ctrl+M"),
                        menuItem("N3", "关闭板块      Ctrl+C"),
                        menuItem("N12", "板块设置(&B)"),
                        menuItem("N13", "-"),
                        menuItem("A1", "加入自选      Ctrl+Z"),
                        menuItem("N8", "加入预警(&A)"),
                        menuItem("N9", "删除(&D)"),
                        menuItem("H1", "隐藏(&H)"),
                        menuItem("W1", "取消隐藏(&W)"),
                        menuItem("N7", "-"),
                        menuItem("N10", "编辑栏目(&E)"),
                        menuItem("NSync", "联动(&S)"),
                        menuItem("N11", "打印(&P)"),
                        menuItem("N4", "-"),
                        menuItem("O1", "属性(&O)")};
    // Makes a click handler that posts the message, so the menu click has returned before the
    // container acts on it. The container is read at the click, not now, and this view travels in
    // LParam.
    auto post = [this](UINT message) {
        return [this, message] {
            if (container) PostMessageA(container->Handle, message, 0, reinterpret_cast<LPARAM>(this));
        };
    };
    const std::pair<const char*, std::function<void()>> clicks[] = {
        {"RPToO1", post(WM_VIEW_SHOW_OPTIONBOARD)},
        {"T1", post(WM_VIEW_SHOW_TICK)},
        {"M1", post(WM_VIEW_SHOW_MINUTE)},
        {"KK1", post(WM_VIEW_SHOW_KLINE)},
        {"N6", post(WM_VIEW_SHOW_NEWS)},
        {"N1", [this] { N1Click(); }},
        {"N3", [this] { N3Click(); }},
        {"N8", [this] { N8Click(); }},
        {"N9", [this] { N9Click(); }},
        {"H1", [this] { H1Click(); }},
        {"W1", [this] { W1Click(); }},
        {"NSync", [this] { NSyncClick(); }},
        {"N10", [this] { N10Click(); }},
        {"N11", [this] { PrintView(); }},
        {"O1", [this] {
             // The quote page of the display options; the list repaints
             // whatever the answer.
             if (ViewHost* host = GetViewHost()) host->OpenDisplayOptions(Handle, 1, attr.viewKind, attr.stock);
             Invalidate();
         }},
        {"N12", [] {
             if (ViewHost* host = GetViewHost()) SendMessageA(host->MainWindowHandle(), WM_EDIT_BLOCKS, 0, 0);
         }},
    };
    // Handlers are attached by item name, so renaming an item above without its entry in clicks
    // leaves it without an action.
    for (const auto& [name, click] : clicks)
        if (ViewMenuItem* item = PopupMenu1.Find(name)) item->onClick = click;
    WireInput();

    Timer1 = new TTimer(this);
    Timer1->Interval = 100;
    Timer1->OnTimer = [this](TObject*) { Timer1Timer(); };
    ChangedRowsCycle = new TPaintCycle(this);
    ChangedRowsCycle->OnPaint = [this] { PaintChangedRows(); };
    PrintDialog1 = new TPrintDialog(this);
}

void TReport::SubclassScrollBar() { scrollBarWindow_ = HookListScrollBar(ScrollBar2->Handle); }

// Runs from both FormClose and the destructor; the handle is cleared so that the second run does
// not pass the old window again.
void TReport::RestoreScrollBar()
{
    UnhookListScrollBar(scrollBarWindow_);
    scrollBarWindow_ = nullptr;
}

// Clearing each handle lets the function run again, from FormClose and then the destructor,
// without deleting a font twice.
void TReport::DeleteFonts()
{
    for (HFONT* f : {&FTextFont, &FNumberFont, &FHeaderFont, &FZoomFont}) {
        if (*f) DeleteObject(*f);
        *f = nullptr;
    }
}

// Releases what the view holds while the form still exists. With the count at 0, RowStock gives an
// empty STKPTR and GetStockList gives 0. caFree is set after the base call, so the form is
// destroyed whatever action the base class chose.
void TReport::FormClose(TObject* Sender, TCloseAction& Action)
{
    RevokeDropTarget();
    RestoreScrollBar();
    if (FRowBuf) MemFree(FRowBuf);
    if (FSortKeys) MemFree(FSortKeys);
    FRowBuf = nullptr;
    FSortKeys = nullptr;
    FDataRows = 0;
    FBlock = nullptr;
    DeleteFonts();
    TMultiViewChild::FormClose(Sender, Action);
    Action = caFree;
}

STKPTR TReport::RowStock(int32_t i) const
{
    if (!FRowBuf || i < 0 || i >= FDataRows) return STKPTR();
    const ReportRow& r = FRowBuf[i];
    return STKPTR(uint8_t(r.market), r.type, r.index);
}

// Binary search over pairs of key and row. INT32_MIN sorts before any row number, so the search
// lands on the lowest row with the key, and an instrument listed twice gives its first row. The
// result is an FRowBuf position, or -1 when the key is absent.
int32_t TReport::FindRow(const STKPTR& stock) const
{
    const uint32_t key = RowKey(stock.market, stock.index);
    auto it = std::lower_bound(rowIndex_.begin(), rowIndex_.end(), std::make_pair(key, INT32_MIN));
    return it != rowIndex_.end() && it->first == key ? it->second : -1;
}

// Builds two sorted lists: rowIndex_ from an instrument's key to its row, and optionRows_ from an
// underlying's key to the rows of its options. Both store positions, so this must run again after
// rows are added, removed or reordered, or FindRow answers with wrong rows.
void TReport::RebuildRowIndex()
{
    rowIndex_.clear();
    optionRows_.clear();
    OptionsDataCenter* options = OptionsDataCenter::GetCenter();
    for (int32_t i = 0; i < FDataRows; ++i) {
        const ReportRow& r = FRowBuf[i];
        rowIndex_.emplace_back(RowKey(r.market, r.index), i);
        const STKPTR stock = RowStock(i);
        const TMarketData* market = stock.market < MarketCount ? MarketTable[stock.market] : nullptr;
        if (!market || !market->IsOptionType(stock.type)) continue;
        if (const STKINFO* under = options->GetUnderlyingRecord(stock))
            optionRows_.emplace_back(RowKey(under->market, under->index), i);
    }
    std::sort(rowIndex_.begin(), rowIndex_.end());
    std::sort(optionRows_.begin(), optionRows_.end());
}

// Hands out the rows in display order, with position as the zero-based current row: grid row 5
// gives 4. The clamp keeps it within the data, and an empty list gives 0 with position 0.
uint32_t TReport::GetStockList(int32_t& position)
{
    position = 0;
    if (FDataRows <= 0) return 0;
    std::vector<STKPTR> stocks;
    stocks.reserve(size_t(FDataRows));
    for (int32_t i = 0; i < FDataRows; ++i) stocks.push_back(RowStock(i));
    position = std::clamp(DrawGrid1->Row - 1, 0, FDataRows - 1);
    return StockListCreate(stocks.data(), uint32_t(stocks.size()));
}

// Gives at least 1, also before the grid exists, so that callers can work out pages from it.
int32_t TReport::VisibleRows() const { return DrawGrid1 ? std::max(DrawGrid1->VisibleRowCount.Get(), 1) : 1; }

int32_t TReport::GetCurrentRow() const { return DrawGrid1->Row; }
void TReport::SetCurrentRow(int32_t row) { MakeCurrentRow(row); }
int32_t TReport::GetTopRow() const { return DrawGrid1->TopRow; }
void TReport::SetTopRow(int32_t row) { DrawGrid1->TopRow = row; }

// Moves the current row and its larger height together. The former row gets the default height
// back first, so that two rows do not stay enlarged. The new height is truncated: 20 at a scale of
// 1.33 gives 26. A row outside 1..RowCount-1 is ignored, so RowCount must be set before the call.
void TReport::MakeCurrentRow(int32_t r)
{
    TMsgDrawGrid& g = *DrawGrid1;
    if (r < 1 || r >= g.RowCount) return;
    const int32_t previous = g.Row;
    if (previous != r && previous >= 1 && previous < g.RowCount) g.RowHeights[previous] = g.DefaultRowHeight;
    g.Row = r;
    g.RowHeights[r] = int(float(g.DefaultRowHeight) * SelectedRowScale);
}

// Puts row r about a third down the page without leaving blank rows at the end. With 100 rows and
// 30 visible, row 50 gives top 40; row 95 would give 85 but is held at 71, the last full page; row
// 5 gives 1.
int32_t TReport::DefaultTopRow(int32_t r) const
{
    const int32_t visible = VisibleRows();
    if (FDataRows <= visible) return 1;
    int32_t top = std::max(r - visible / 3, 1);
    return std::min(top, FDataRows - visible + 1);
}

// An instrument that is not listed moves the grid to its first row but leaves attr.stock as it
// was, so it can be found again in a later list.
void TReport::KeepCurrentInView()
{
    const int32_t j = FindRow(attr.stock);
    if (j < 0) {
        MakeCurrentRow(1);
        DrawGrid1->TopRow = 1;
        return;
    }
    MakeCurrentRow(j + 1);
    DrawGrid1->TopRow = DefaultTopRow(j + 1);
}

// Drops the rows whose code is in the block's entry of HideCode.ini; blocks of kind BLOCK_USER and
// above are left whole. It does not touch the row index, so the caller has to rebuild that
// afterwards.
void TReport::RemoveHiddenRows()
{
    if (!FBlock || FBlock->kind >= BLOCK_USER || FDataRows == 0) return;
    // The extra zero byte ends a name that fills its whole field.
    char name[BLOCK_NAME_SIZE + 1] = {};
    std::memcpy(name, FBlock->name, BLOCK_NAME_SIZE);
    const std::string file = std::string(UserFolder) + "HideCode.ini";
    std::vector<char> list(4096);
    GetPrivateProfileStringA("Hide", name, "", list.data(), DWORD(list.size()), file.c_str());
    if (!list[0]) return;
    // Going from the end, each removal shifts only rows that were already tested, so none is
    // skipped.
    for (int32_t i = FDataRows - 1; i >= 0; --i) {
        const STKINFO* info = GetStockInfo(RowStock(i));
        if (!info || !HiddenCodeListHolds(list.data(), info->code)) continue;
        std::memmove(FRowBuf + i, FRowBuf + i + 1, sizeof(ReportRow) * size_t(FDataRows - i - 1));
        --FDataRows;
    }
}

// Loads the list of a tab. A null Sender marks a change made by the program: no type menu opens,
// the order contract is not reset, and SortRows gets false. Each refusal sets AllowChange to false
// before the rows are touched, so the former list stays; a negative tab is ignored.
void TReport::TabsChange(TObject* Sender, int NewTab, bool& AllowChange)
{
    if (NewTab < 0) return;
    if (NewTab >= FTabCount) {
        AllowChange = false;
        return;
    }
    BLOCKINFO* block = FindBlockById(int16_t(FTabBlockIds[NewTab]));
    if (!block || !block->members || block->memberCount == 0) {
        AllowChange = false;
        return;
    }

    // A tab of a market group offers the group's type blocks first.
    BLKGROUP* group = block->groupId < BlockGroupCount ? &BlockGroupTable[block->groupId] : nullptr;
    // The menu needs a Sender and a GROUP_BLOCK_TYPE group. While no tab is selected yet, it opens
    // just for a BLOCK_CONFIG block.
    const bool offerTypes = Sender && group && group->kind == GROUP_BLOCK_TYPE &&
                            !(Tabs->TabIndex < 0 && block->kind != BLOCK_CONFIG);
    if (offerTypes) {
        ViewMenuItem menu;
        int32_t chosen = -1;
        for (uint16_t i = 0; i < group->blockCount && i < BLOCK_ROOM; ++i) {
            const BLOCKINFO* b = FindBlockById(int16_t(group->blockIds[i]));
            if (!b || b->kind != BLOCK_SYSTEM) continue;
            ViewMenuItem item;
            item.name = std::to_string(b->blockId);
            item.caption = std::string(b->name, strnlen(b->name, sizeof b->name));
            const uint16_t id = b->blockId;
            item.onClick = [&chosen, id] { chosen = id; };
            menu.items.push_back(item);
        }
        RECT cell{};
        Tabs->GetItemRect(NewTab, &cell);
        POINT at{cell.left, cell.top};
        ::ClientToScreen(Tabs->Handle, &at);
        // A click writes chosen through its reference, and it is read right after this call, so
        // the host must run the click before PopupMenu returns. Still -1 means nothing was picked,
        // and the tab change is refused.
        if (ViewHost* host = GetViewHost()) host->PopupMenu(menu, at.x, at.y);
        BLOCKINFO* picked = chosen >= 0 ? FindBlockById(int16_t(chosen)) : nullptr;
        if (!picked || !picked->members) {
            AllowChange = false;
            return;
        }
        block = picked;
        // The tab itself turns into the picked block, in both id lists and in its caption. The "^"
        // put before the name is taken off again in Notify before captions are compared with block
        // names.
        FTabBlockIds[NewTab] = picked->blockId;
        attr.blocks[NewTab] = picked->blockId;
        Tabs->Tabs->Put(NewTab, AnsiString(("^" + std::string(picked->name, strnlen(picked->name, sizeof picked->name))).c_str()));
    }
    attr.blockId = block->blockId;
    FBlock = block;

    Tabs->SelectedColor = clBtnFace;
    // Replies to requests made for the former tab no longer match and are deleted unread in
    // WndProc.
    ++FRequestSeq;
    FLoadedTab = NewTab;
    ApplyColumnTable();

    FDataRows = std::min<int32_t>(block->memberCount, REPORT_ROW_ROOM);
    // The members are copied as raw bytes, so a block member and a ReportRow must have the same
    // size and layout. The two state fields are then cleared, so that no row starts with a change
    // mark.
    std::memcpy(FRowBuf, block->members, sizeof(ReportRow) * size_t(FDataRows));
    for (int32_t i = 0; i < FDataRows; ++i) {
        FRowBuf[i].rowState = 0;
        FRowBuf[i].rowData = 0;
    }
    // Hidden rows go first, because the index built next stores the final positions.
    RemoveHiddenRows();
    RebuildRowIndex();

    // A missing instrument gives max(-1, 0) + 1 = 1, the first data row; one found at position 4
    // gives grid row 5.
    const int32_t r = std::max(FindRow(attr.stock), 0) + 1;
    TMsgDrawGrid& g = *DrawGrid1;
    // RowCount comes before MakeCurrentRow, which would ignore a row beyond the old count.
    g.RowCount = std::max(FDataRows + 1, 2);
    g.Col = std::min(g.FixedCols.Get(), g.ColCount - 1);
    MakeCurrentRow(r);
    g.TopRow = DefaultTopRow(r);
    if (g.HandleAllocated() && IsWindowVisible(g.Handle)) ::SetFocus(g.Handle);

    // When the former instrument is not in this block, the first row's becomes the current one.
    if (FDataRows > 0) attr.stock = RowStock(g.Row - 1);
    if (active && Sender)
        if (ViewHost* host = GetViewHost()) host->SetOrderContract(STKPTR(), 1);

    UpdateVertScroll();
    UpdateHorzScroll();
    // Before the view is initialised the rows are filled but neither sorted nor subscribed.
    if (initialised) {
        SortRows(Sender != nullptr);
        PostRebuildSubscription();
    }
    g.Invalidate();
}

// Posted rather than sent, so the rebuild starts after the running handler has finished changing
// the rows.
void TReport::PostRebuildSubscription()
{
    if (HWND main = MainWindow()) PostMessageA(main, WM_REBUILD_SUBSCRIPTION, 0, 0);
}

// Notify uses this to skip server requests while another sub-window fills the container.
bool TReport::OtherSubWindowMaximised() const { return container && container->maximised && container->maximised != this; }

int32_t TReport::Notify(int32_t code, STKPTR stock, int32_t p1, intptr_t p2)
{
    switch (code) {
    case NOTIFY_DATA: {
        const uint32_t changes = uint32_t(p2);
        const int32_t row = FindRow(stock);
        if (row >= 0) {
            // A call without change bits still repaints the row but keeps its earlier change mark
            // and tick.
            if (changes) {
                FRowBuf[row].rowData = changes;
                FRowBuf[row].rowState = FFlashTick;
            }
            MarkRowChanged(row + 1);
        }
        // Option rows show values of their underlying: all of them follow
        // its quote, wherever they stand in the list.
        if (changes & 1) {
            const uint32_t key = RowKey(stock.market, stock.index);
            // The search gives the first option of this underlying; the others follow it directly,
            // as the list is sorted by key.
            for (auto it = std::lower_bound(optionRows_.begin(), optionRows_.end(), std::make_pair(key, INT32_MIN));
                 it != optionRows_.end() && it->first == key; ++it)
                MarkRowChanged(it->second + 1);
        }
        break;
    }
    case NOTIFY_SHOW_STOCK:
        // Here p1 is the block id and p2 the sort column. If the tab cannot be selected, the user
        // is told only when the tabs are full.
        if (SelectBlockTab(uint16_t(p1))) {
            attr.sortColumn = uint32_t(p2);
            ++FRequestSeq;
            SortRows(true);
            if (p2 == 0 || p2 == 1 || p2 == 9) DrawGrid1->Invalidate();
        } else if (FTabCount >= REPORT_TAB_ROOM) {
            MessageBoxA(Handle, "最多只能同时显示 64 个板块。要添加板块，请先移除一些不使用的板块。  ", "提示",
                        MB_OK | MB_ICONINFORMATION);
        }
        break;
    case NOTIFY_REFRESH:
        // With p1 of 0 the list pages on by itself: it gets a Page Down key as if typed, and from
        // the last row it returns to the first. The jump back sends no key, so it asks for the new
        // subscription itself.
        if (p1 == 0) {
            if (DrawGrid1->Row != DrawGrid1->RowCount - 1) {
                PostMessageA(DrawGrid1->Handle, WM_KEYDOWN, VK_NEXT, 0);
                PostMessageA(DrawGrid1->Handle, WM_KEYUP, VK_NEXT, 0);
            } else {
                MakeCurrentRow(1);
                DrawGrid1->TopRow = 1;
                PostRebuildSubscription();
            }
        } else if (p1 == 1) {
            const uint32_t s = attr.sortColumn;
            // The order is renewed only while the list can be seen, a connection object exists and
            // the sort column is not 0, 1 or 9.
            if (!OtherSubWindowMaximised() && s != 0 && s != 1 && s != 9 && CurrentNormalClnt) {
                ++FRequestSeq;
                SortRows(true);
            }
        } else if (p1 == 2) {
            if (!OtherSubWindowMaximised()) RequestRapidChange();
        }
        break;
    // Block ids may have been handed out anew, so a tab is recognised by its caption, and its id
    // is corrected in FTabBlockIds, attr and record alike. The tab of the changed block is looked
    // up first, because the loop below rewrites the ids it is found by.
    case NOTIFY_BLOCK_CHANGED: {
        int32_t noted = -1;
        for (int32_t i = 0; i < FTabCount; ++i)
            if (FTabBlockIds[i] == uint16_t(p1)) {
                noted = i;
                break;
            }
        for (int32_t i = 0; i < FTabCount; ++i) {
            std::string caption = Tabs->Tabs->Strings(i).c_str();
            if (!caption.empty() && caption[0] == '^') caption.erase(0, 1);
            const BLOCKINFO* b = FindBlockById(int16_t(FTabBlockIds[i]));
            // The id still leads to a block of the caption's name, so this tab needs no
            // correction.
            if (b && caption == std::string(b->name, strnlen(b->name, sizeof b->name))) continue;
            b = FindBlockByName(caption.c_str());
            if (!b) {
                b = FindBlockById(0);
                if (noted >= 0) noted = 0;
            }
            const uint16_t id = b ? b->blockId : 0;
            FTabBlockIds[i] = id;
            attr.blocks[i] = id;
            record->blocks[i] = id;
            Tabs->Tabs->Put(i, b ? AnsiString(std::string(b->name, strnlen(b->name, sizeof b->name)).c_str()) : AnsiString());
        }
        // The rows are loaded again only if the changed block is the one on show.
        if (noted >= 0 && noted == Tabs->TabIndex) {
            bool allow = true;
            TabsChange(Tabs, noted, allow);
        }
        break;
    }
    case NOTIFY_ZOOM: {
        // Only the sign of p1 counts: 120 at step 4 gives 5, and -120 gives 3. At 1 or 10 a
        // further step changes nothing, and the style is not applied again.
        const int32_t level = std::clamp(attr.fontStep + (p1 > 0 ? 1 : p1 < 0 ? -1 : 0), 1, 10);
        if (level != attr.fontStep) {
            attr.fontStep = level;
            ApplyStyle();
        }
        break;
    }
    default: break;
    }
    return 1;
}

void TReport::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_REPORT_RANKING: {
        // A reply of an older request (the user switched tabs or columns
        // since) is deleted unread; the current one orders the rows first.
        const std::string folder = RankingFolder();
        if (!folder.empty()) {
            const std::string path = folder + std::to_string(uint32_t(m.WParam) & 0xFFFF) + ".tmp";
            // The low 16 bits of WParam name the reply file, so 7 means "7.tmp". Sequence numbers
            // are compared in 16 bits too, so a counter of 65537 matches a reply numbered 1.
            if (uint16_t(m.LParam) == uint16_t(FRequestSeq)) LoadRankingReply(path.c_str());
            DeleteFileA(path.c_str());
        }
        m.Result = 0;
        return;
    }
    case WM_REPORT_DROP:
        Activate();
        // The GET_X_LPARAM and GET_Y_LPARAM macros keep the sign, so a point left of or above the
        // origin stays negative.
        m.Result = LRESULT(OnInstrumentDropped(uint32_t(m.WParam), GET_X_LPARAM(m.LParam),
                                               GET_Y_LPARAM(m.LParam)));
        return;
    case WM_REPORT_SORT:
        // The flag and the direction are set before SortRows, and the new sequence number makes
        // replies for the former column stale.
        FSelectFirst = 1;
        FSortDown = 1;
        attr.sortColumn = uint32_t(m.WParam);
        ++FRequestSeq;
        SortRows(true);
        m.Result = 0;
        return;
    default: break;
    }
    TMultiViewChild::WndProc(m);
}

uint32_t TReport::HandOverList(int32_t& position) { return GetStockList(position); }

// The top row is kept in the attributes' periodParam field, not in the record passed in.
void TReport::StoreViewState(MVCDATA_16*) { attr.periodParam = DrawGrid1->TopRow; }
