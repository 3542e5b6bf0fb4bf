/*
 * Builds and lays out a board of option contracts as three aligned grids and keeps its column
 * table, scroll positions and selected series in step. The path is the same for a new board and
 * for a newly chosen class or month: BuildBoard turns the calculator's series into a map by strike
 * plus the list of strikes in row order, ArrangeGrids sizes grids and bars from that list, then
 * SortRows and RefreshAll follow. Fonts and the column table have to be loaded before any layout,
 * because widths are measured from both. The shared column table holds the column order, widths
 * and packed sort and scroll state, so changes made here are written back to it at once.
 */
#include "report_tstl.h"

#include "calc_center.h"

#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "foundation/mem_heap.h"
#include "network/info_replies.h"
#include "network/realdata_clnt.h"
#include "views/column_values.h"
#include "views/list_shared.h"
#include "views/multi_view_main.h"
#include "views/view_helpers.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// The text the strike grid is made wide enough for.
constexpr const char* kStrikeTitle = "购<行权价格>沽↓";
constexpr int32_t kBarSize = 17;

// Theme colours are numbered from 1, so Colour(17) reads ThemeColors[16]; a number of 0 would read
// before the table.
COLORREF Colour(int number) { return COLORREF(uint32_t(ThemeColors[number - 1])); }

OptionsCalculator* Calculator()
{
    // Gives null when calculator 1 is absent or of another type, so callers test the result before
    // they use it.
    return dynamic_cast<OptionsCalculator*>(CalcCenter::GetInstance()->GetCalculator(1));
}

void FillHalf(BLKSTKPTR& half, const STKPTR& contract, uint16_t position)
{
    // Clearing the whole half first leaves no change flags or tick from the contract that stood
    // there before.
    half = BLKSTKPTR{};
    half.market = contract.market;
    half.type = contract.type;
    half.index = contract.index;
    half.position = position;
}

bool HalfIs(const BLKSTKPTR& half, const STKPTR& stock)
{
    // Only the low byte of the half's market counts, the same byte AddKey puts into its key.
    return uint8_t(half.market) == stock.market && half.index == stock.index;
}

void AddKey(EArray<STKMS>* list, const BLKSTKPTR& half)
{
    const STKMS key(uint16_t(half.market & 0xFF), half.index);
    // A linear search keeps the list free of duplicates; the lists built here stay short enough
    // for it.
    for (int32_t i = 0; i < list->GetCount(); ++i)
        if (list->GetItems()[i].Equals(key)) return;
    list->Add(key);
}

int32_t SumColumns(TMsgDrawGrid* g, int32_t from, int32_t to)
{
    int32_t sum = 0;
    // The range is half open and cut to the columns that exist, so callers may pass 0 and
    // ColCount, or a from equal to to, which gives 0.
    for (int32_t c = std::max(from, 0); c < to && c < g->ColCount; ++c) sum += g->ColWidths[c];
    return sum;
}

int32_t SumRows(TMsgDrawGrid* g, int32_t from, int32_t to)
{
    int32_t sum = 0;
    for (int32_t r = std::max(from, 0); r < to && r < g->RowCount; ++r) sum += g->RowHeights[r];
    return sum;
}

// Puts the bar's range in, its page first brought down to 1 so that every
// value is taken whatever the old range was.
void SetBarRange(TScrollBar* bar, int32_t max, int32_t page, int32_t large, int32_t small)
{
    bar->PageSize = 1;
    // The old position is pulled into 0..max before the new range arrives. The upper end is never
    // below the page or 1, so the page set next always fits into the range.
    bar->SetParams(std::min<int>(bar->Position, std::max(max, 0)), 0, std::max(max, std::max(page, 1)));
    bar->PageSize = std::max(page, 1);
    bar->LargeChange = std::max(large, 1);
    bar->SmallChange = std::max(small, 1);
}

}  // namespace

const char* OptionColumnTitle(int32_t id)
{
    // Two columns carry titles of their own instead of the caption table's; an id outside that
    // table gives an empty string, never null, so callers can take its length.
    if (id == 2) return "昨收/昨结";
    if (id == 8) return "额/仓";
    return IsReportColumnId(id) ? ColumnCaptions[id] : "";
}

void SortStrikesByKeys(std::vector<int32_t>& strikes, double* keys, int32_t n, bool descending)
{
    // Refuses rather than sorts a part: with no keys, fewer than two rows, or an n beyond the key
    // room or the strikes, both arrays stay as they are.
    if (!keys || n < 2 || n > OPTION_BOARD_SORT_ROOM || size_t(n) > strikes.size()) return;
    // A stable sort of the places: equal keys keep the order they had.
    std::vector<int32_t> order(static_cast<size_t>(n));
    // Places are sorted instead of keys so that one order can be applied to both arrays. Keys 3,
    // 1, 2 ascending give the places 1, 2, 0, and the strikes are then picked in that same order.
    for (int32_t i = 0; i < n; ++i) order[size_t(i)] = i;
    if (descending)
        std::stable_sort(order.begin(), order.end(), [keys](int32_t a, int32_t b) { return keys[a] > keys[b]; });
    else
        std::stable_sort(order.begin(), order.end(), [keys](int32_t a, int32_t b) { return keys[a] < keys[b]; });
    std::vector<double> sortedKeys(static_cast<size_t>(n));
    std::vector<int32_t> sortedStrikes(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        sortedKeys[size_t(i)] = keys[order[size_t(i)]];
        sortedStrikes[size_t(i)] = strikes[size_t(order[size_t(i)])];
    }
    // Just the first n entries are written back; strikes after them stay where they are.
    std::copy(sortedKeys.begin(), sortedKeys.end(), keys);
    std::copy(sortedStrikes.begin(), sortedStrikes.end(), strikes.begin());
}

TReportTStl::TReportTStl(TMultiViewMain* owner, const VIEW_ATTR_15* attr, MVCDATA_16* record, ViewHistory* history,
                         PageNode* node)
    : TChildView(owner, nullptr, record, history, node)
{
    TakeViewAttributes(this, attr, VIEW_KIND_OPTIONBOARD);
    BuildForm();
    // Needs the bar BuildForm has made, and the handle is stored so that the hook can be taken off
    // with the same value later.
    hookedScrollBar = HookListScrollBar(ScrollBar2->Handle);
    // Has to precede ApplyStyle, whose layout reads the column count, ids and widths.
    LoadOptionTableDefs();
    sortKeys = static_cast<double*>(MemAlloc(int32_t(sizeof(double) * OPTION_BOARD_SORT_ROOM)));
    if (ViewHost* host = GetViewHost()) gridLines = host->QuoteGridLines() ? 1 : 0;
    invertDisplay = ConfigureMgr::Instance()->GetInt(0, "Parameter", "InvertDisplay", 0);
    // While this is 0, FormResize skips the layout; InitView sets it once the board is about to be
    // filled.
    initialised = 0;
    ApplyStyle();
    UpdateHotKeyCaptions();
}

// Closing the form releases the resources as well, so ReleaseResources must stand being run twice;
// it does so by setting what it freed to null.
TReportTStl::~TReportTStl() { ReleaseResources(); }

void TReportTStl::BuildForm()
{
    OnClose = [this](TObject* s, TCloseAction& action) { FormClose(s, action); };
    OnResize = [this](TObject* s) { FormResize(s); };
    OnPaint = [this](TObject* s) {
        FormPaint(s);
        PaintBoardHeader();
    };

    Timer1 = new TTimer(this);
    Timer1->Interval = 100;
    // The timer and the paint cycle call back into this object, which is why ReleaseResources
    // stops both before it frees anything.
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
    ChangesCycle = new TPaintCycle(this);
    ChangesCycle->OnPaint = [this] { PaintChanges(); };

    ScrollBar1 = new TScrollBar(this);
    ScrollBar1->Name = "ScrollBar1";
    ScrollBar1->Kind = sbHorizontal;
    ScrollBar1->Align = alBottom;
    ScrollBar1->Height = kBarSize;
    ScrollBar1->Parent = this;

    Panel1 = new TPanel(this);
    Panel1->Name = "Panel1";
    Panel1->Align = alRight;
    Panel1->Width = kBarSize;
    Panel1->BevelOuter = bvNone;
    Panel1->Parent = this;
    Panel2 = new TPanel(Panel1);
    Panel2->Name = "Panel2";
    Panel2->Align = alTop;
    Panel2->Height = kBarSize;
    Panel2->BevelOuter = bvNone;
    Panel2->Parent = Panel1;
    ScrollBar2 = new TScrollBar(Panel1);
    ScrollBar2->Name = "ScrollBar2";
    ScrollBar2->Kind = sbVertical;
    ScrollBar2->Align = alClient;
    ScrollBar2->Parent = Panel1;
    ScrollBar2->LargeChange = 100;
    ScrollBar2->PageSize = 10;

    auto makeGrid = [this](const char* name, bool sides) {
        auto* g = new TMsgDrawGrid(this);
        g->Name = name;
        g->BorderStyle = bsNone;
        g->ScrollBars = ssNone;
        // The toolkit draws no cell content itself; the cell handlers below paint everything,
        // titles included.
        g->DefaultDrawing = false;
        // One plain cell is a placeholder; ArrangeGrids sets the real counts and the fixed title
        // row.
        g->ColCount = 1;
        g->FixedCols = 0;
        g->RowCount = 1;
        g->FixedRows = 0;
        // Selection runs by rows; the side grids let the titles be dragged
        // to size and to move columns.
        g->Options = sides ? TGridOptions{goRowSelect, goColSizing, goColMoving} : TGridOptions{goRowSelect};
        if (sides)
            g->OnDrawCell = [this](TObject* s, int c, int r, const TRect& rect, TGridDrawState st) {
                DrawGrid1DrawCell(s, c, r, rect, st);
            };
        else
            g->OnDrawCell = [this](TObject* s, int c, int r, const TRect& rect, TGridDrawState st) {
                DrawMidGrid1DrawCell(s, c, r, rect, st);
            };
        g->Parent = this;
        return g;
    };
    DrawGrid1 = makeGrid("DrawGrid1", true);
    DrawMidGrid1 = makeGrid("DrawMidGrid1", false);
    DrawGrid2 = makeGrid("DrawGrid2", true);
    DrawGrid1->OnPainted = [this](TObject* s) { DrawGrid1Painted(s); };
    // Both side grids report to the same handlers, since a move or a new width on one side has to
    // appear on the other.
    for (TMsgDrawGrid* g : {DrawGrid1, DrawGrid2}) {
        g->OnColumnMoved = [this](TObject*, int from, int to) { MoveColumn(from, to); };
        g->OnColWidthsChanged = [this](TObject* s) { DrawGrid1ColWidthsChanged(s); };
    }

    // Until the header painter places them, the lists stand at the left.
    XPComboBox2 = new TXPComboBox(this);
    XPComboBox2->Name = "XPComboBox2";
    XPComboBox2->Style = csDropDownList;
    XPComboBox2->SetBounds(4, 8, 81, 20);
    XPComboBox2->Parent = this;
    XPComboBox2->OnChange = [this](TObject* s) { XPComboBox2Change(s); };
    XPComboBox1 = new TXPComboBox(this);
    XPComboBox1->Name = "XPComboBox1";
    XPComboBox1->Style = csDropDownList;
    XPComboBox1->SetBounds(89, 8, 89, 20);
    XPComboBox1->Parent = this;
    XPComboBox1->OnChange = [this](TObject* s) { XPComboBox1Change(s); };

    // Menu and input come last, when the controls they may refer to exist.
    BuildMenu();
    WireInput();
}

void TReportTStl::ReleaseResources()
{
    // The callbacks are silenced first, so that no tick can paint with fonts or keys that are
    // already gone.
    if (Timer1) Timer1->Enabled = false;
    if (ChangesCycle) ChangesCycle->OnPaint = nullptr;
    if (sortKeys) MemFree(sortKeys);
    sortKeys = nullptr;
    DeleteFonts();
    // The hook's entry goes exactly once, with the handle it was made for.
    UnhookListScrollBar(hookedScrollBar);
    hookedScrollBar = nullptr;
}

void TReportTStl::FormClose(TObject* sender, TCloseAction& action)
{
    // Releases here and not just in the destructor, so timer, fonts and hook are gone as soon as
    // the window closes; caFree then has the form deleted, which runs the release a second time.
    ReleaseResources();
    TMultiViewChild::FormClose(sender, action);
    action = caFree;
}

void TReportTStl::FormResize(TObject* sender)
{
    TMultiViewChild::FormResize(sender);
    if (initialised) ArrangeGrids();
}

void TReportTStl::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_OPTIONBOARD_SORT_COLUMN:
        // Only the view attributes take the column; the board's own sortColumn and its row order
        // do not change.
        attr.sortColumn = uint32_t(m.WParam);
        m.Result = 0;
        return;
    case WM_RANKING_READY:
        // The low 16 bits of LParam are the request's serial, by which TakeSortReply tells the
        // latest answer from stale ones.
        TakeSortReply(uint32_t(m.WParam), uint16_t(m.LParam));
        m.Result = 0;
        return;
    case WM_OPTIONBOARD_ACTIVATE:
        Activate();
        m.Result = 0;
        return;
    default: break;
    }
    TMultiViewChild::WndProc(m);
}

// ---- fonts and style ----

void TReportTStl::DeleteFonts()
{
    for (HFONT* f : {&fontText, &fontDigits, &fontTitle, &fontLarge}) {
        if (*f) DeleteObject(*f);
        *f = nullptr;
    }
}

void TReportTStl::MakeFonts()
{
    // The old fonts go first, otherwise each style change or zoom step would leak four GDI
    // objects.
    DeleteFonts();
    // Step 1 is the theme's own size and each further step adds 1, so step 10 is 9 larger; values
    // outside are pulled into that range.
    const int32_t level = std::clamp(attr.fontStep, 1, 10);
    auto make = [level](const ThemeFont& f, int32_t more, const char* face) {
        return StyleFont(f, f.size + level - 1 + more, face);
    };
    const ThemeFont& text = ThemeFonts[11];
    const ThemeFont& digits = ThemeFonts[12];
    const ThemeFont& title = ThemeFonts[16];
    // A face name may fill its array without a closing zero, so its length is bounded by the array
    // size before it becomes a string.
    const std::string digitFace(digits.faceName, strnlen(digits.faceName, sizeof digits.faceName));
    fontText = make(text, 0, std::string(text.faceName, strnlen(text.faceName, sizeof text.faceName)).c_str());
    fontDigits = make(digits, 0, digitFace.c_str());
    fontTitle = make(title, 0, std::string(title.faceName, strnlen(title.faceName, sizeof title.faceName)).c_str());
    // A bitmap face does not grow: the enlarged digits take Arial, 3 larger.
    const bool bitmapFace =
        strcasecmp(digitFace.c_str(), "System") == 0 || strcasecmp(digitFace.c_str(), "Fixedsys") == 0;
    fontLarge = make(digits, std::max(SelectedRowZoom, 0) + (bitmapFace ? 3 : 0), bitmapFace ? "Arial" : digitFace.c_str());

    // Without a zoom the selected row is as high as the others.
    SelectedRowScale = 1.0f;
    if (SelectedRowZoom > 0) {
        HDC dc = GetDC(Handle);
        const int h = std::max({FontTextSize(dc, fontText, "字").cy, FontTextSize(dc, fontTitle, "字").cy,
                                FontTextSize(dc, fontDigits, "8").cy});
        const int large = FontTextSize(dc, fontLarge, "8").cy;
        ReleaseDC(Handle, dc);
        // The added 8 and 6 are the vertical margins of the enlarged and the normal row. With h 16
        // and large 24 this is 32 / 22, about 1.45, so a normal row of 22 pixels grows to about
        // 32. The scale never goes below 1.
        SelectedRowScale = std::max(1.0f, float(large + 8) / float(h + 6));
    }
}

void TReportTStl::ApplyStyle()
{
    // Fonts come before the layout below, which measures its widths and heights with them.
    MakeFonts();
    for (TMsgDrawGrid* g : {DrawGrid1, DrawMidGrid1, DrawGrid2}) {
        g->FixedColor = TColor(Colour(34));
        g->Color = TColor(Colour(17));
        g->Canvas->Pen->Color = TColor(Colour(26));
        // Row 0 holds the titles and is not enlarged; a selectedRow of -1 or one past the grid is
        // skipped.
        if (selectedRow >= 1 && selectedRow < g->RowCount)
            g->RowHeights[selectedRow] = int(float(g->DefaultRowHeight) * SelectedRowScale);
    }
    Panel1->Color = TColor(Colour(17));
    Panel2->Color = TColor(Colour(17));
    TMultiViewChild::ApplyStyle();
    ArrangeGrids();
    RefreshAll();
}

// ---- the column table ----

void TReportTStl::LoadOptionTableDefs()
{
    LoadOptionColumnTable();
    SyncColumnTable(0);
}

uint32_t TReportTStl::PackState() const
{
    // Four bytes from low to high: sort column, descending flag, sort side, left column. Column 8,
    // descending, side 1, left column 3 gives 0x03010108. Each value has to fit into 8 bits, since
    // higher bits are cut off.
    return uint32_t(sortColumn & 0xFF) | (sortDescending ? 1u << 8 : 0u) | uint32_t(sortSide & 0xFF) << 16 |
           uint32_t(leftColumn & 0xFF) << 24;
}

void TReportTStl::SyncColumnTable(int direction)
{
    ReportColumnTableSet* t = OptionBoardColumnTables;
    if (!t) return;
    if (direction == 0) {
        // The stored count is limited to the size of the member arrays, which the copies below
        // rely on.
        columnCount = std::clamp(t->count[0], 0, REPORT_TABLE_COLUMNS);
        fixedColumns = t->fixedColumns[0];
        // Clearing first keeps ids and widths of a longer earlier table from surviving behind the
        // new count.
        std::fill(std::begin(columnIds), std::end(columnIds), 0);
        std::fill(std::begin(columnWidths), std::end(columnWidths), 0);
        std::copy_n(t->ids[0], columnCount, columnIds);
        std::copy_n(t->widths[0], columnCount, columnWidths);
        // Unpacks what PackState packs, with the same byte order; change the two together. The
        // cast to unsigned keeps the shift by 24 free of sign bits.
        const uint32_t state = uint32_t(t->sortColumn[0]);
        sortColumn = int32_t(state & 0xFF);
        sortDescending = ((state >> 8) & 0xFF) == 1 ? 1 : 0;
        sortSide = int32_t((state >> 16) & 0xFF);
        // The left column is the first scrolled one, so it cannot lie among the fixed columns even
        // if the stored value does.
        leftColumn = std::max(int32_t(state >> 24), fixedColumns);
        // A sort column that is no longer shown cannot be the order of a side grid, so the side
        // returns to 2, the value the member starts with.
        if (std::find(columnIds, columnIds + columnCount, sortColumn) == columnIds + columnCount) sortSide = 2;
        return;
    }
    t->count[0] = columnCount;
    t->fixedColumns[0] = fixedColumns;
    std::copy_n(columnIds, columnCount, t->ids[0]);
    std::copy_n(columnWidths, columnCount, t->widths[0]);
    t->sortColumn[0] = int32_t(PackState());
}

void TReportTStl::N10Click()
{
    ViewHost* host = GetViewHost();
    // With no host, or when the editor returns false, the board stays untouched.
    if (!host || !host->EditOptionColumns(Handle)) return;
    // The table is read again, because the members are copies and do not follow an edit of the
    // shared table by themselves.
    SyncColumnTable(0);
    pendingSortSide = sortSide;
    pendingSortColumn = sortColumn;
    ArrangeGrids();
    RefreshAll();
}

void TReportTStl::MoveColumn(int from, int to)
{
    // Indexes are checked against the table and not the grid, which keeps one column even when the
    // table is empty.
    if (from < 0 || to < 0 || from >= columnCount || to >= columnCount || from == to) return;
    // Both sides show one order: the column moves in the table, and the
    // layout puts it in place in both grids.
    const int32_t id = columnIds[from], units = columnWidths[from];
    // Ids and widths shift alike to close the gap. With ids 1, 5, 7, 9, a move from 0 to 2 gives
    // 5, 7, 1, 9.
    if (from < to) {
        std::copy(columnIds + from + 1, columnIds + to + 1, columnIds + from);
        std::copy(columnWidths + from + 1, columnWidths + to + 1, columnWidths + from);
    } else {
        // Moving left shifts the entries in between to the right, and the backward copy keeps the
        // overlapping ranges from overwriting unread entries. With ids 1, 5, 7, 9, a move from 3
        // to 1 gives 1, 9, 5, 7.
        std::copy_backward(columnIds + to, columnIds + from, columnIds + from + 1);
        std::copy_backward(columnWidths + to, columnWidths + from, columnWidths + from + 1);
    }
    columnIds[to] = id;
    columnWidths[to] = units;
    // The grid that was dragged moved its widths already; the other one
    // has not. The layout sets both again from the table.
    SyncColumnTable(1);
    ArrangeGrids();
    RefreshAll();
}

void TReportTStl::DrawGrid1ColWidthsChanged(TObject* sender)
{
    // MeasureColumns sets this tag while it writes widths itself; without the test its own changes
    // would come back here and start another layout. The tag sits on DrawGrid1 but covers both
    // side grids.
    if (DrawGrid1->Tag == 1) return;
    auto* grid = dynamic_cast<TMsgDrawGrid*>(sender);
    if (!grid || !fontTitle) return;
    const Metrics m = MeasureFonts();
    bool changed = false;
    for (int32_t i = 0; i < columnCount && i < grid->ColCount; ++i) {
        const int32_t computed = ComputedColumnWidth(i, columnWidths[i], m);
        const int32_t actual = grid->ColWidths[i];
        // A width that matches the table was not dragged, and a computed width of 0 or less must
        // not become the divisor below.
        if (computed <= 0 || actual == computed) continue;
        // Whole character units: a part of one counts as one more.
        const int64_t scaled = int64_t(actual) * columnWidths[i];
        // Scales the units by the drag and rounds up. 8 units computed as 70 pixels and dragged to
        // 100 give 800 / 70, that is 11 with a rest, so 12 units. The product is 64-bit, so it
        // cannot overflow.
        columnWidths[i] = int32_t(scaled / computed + (scaled % computed ? 1 : 0));
        changed = true;
    }
    if (!changed) return;
    SyncColumnTable(1);
    // The layout computes the pixel widths from the units again, so the dragged column snaps to
    // whole units and the other grid takes the same width.
    ArrangeGrids();
    RefreshAll();
}

// ---- measuring ----

TReportTStl::Metrics TReportTStl::MeasureFonts() const
{
    Metrics m{};
    HDC dc = GetDC(DrawGrid1->Handle);
    m.title = FontTextSize(dc, fontTitle, "字");
    m.digit = FontTextSize(dc, fontDigits, "8");
    m.text = FontTextSize(dc, fontText, "字");
    m.large = FontTextSize(dc, fontLarge, "8");
    ReleaseDC(DrawGrid1->Handle, dc);
    return m;
}

int32_t TReportTStl::ComputedColumnWidth(int32_t column, int32_t units, const Metrics& m) const
{
    const int32_t id = columnIds[column];
    // Units count digits of the normal digit font unless one of the ids below says otherwise.
    int32_t content = units * m.digit.cx;
    // Here two units make one full-width character, an odd one rounded up: 9 units become 5
    // characters.
    if (id == 1) content = (units + 1) / 2 * m.text.cx;
    // These columns are measured with the large digits, so their text has room in the enlarged row
    // too.
    if (id == 25 || id == 26 || id == 28 || id == 29) content = units * m.large.cx;
    // The room for the title follows its length in bytes: 6 bytes give 9 / 2, so 4 character
    // widths.
    const int32_t title = int32_t(std::strlen(OptionColumnTitle(id)) + 3) / 2 * m.title.cx;
    // The wider of content and title wins, so narrowing a column cannot take it below its title's
    // room; 6 pixels are margin.
    return std::max(content, title) + 6;
}

void TReportTStl::MeasureColumns()
{
    if (!fontTitle) return;
    // Marks the width changes below as the board's own for DrawGrid1ColWidthsChanged. It has to be
    // cleared again on the way out, or dragging a title would have no effect.
    DrawGrid1->Tag = 1;
    const Metrics m = MeasureFonts();
    for (TMsgDrawGrid* g : {DrawGrid1, DrawGrid2}) {
        // A grid keeps one column at least, so an empty table shows as a column of no width.
        if (columnCount == 0) g->ColWidths[0] = 0;
        for (int32_t i = 0; i < columnCount && i < g->ColCount; ++i)
            g->ColWidths[i] = ComputedColumnWidth(i, columnWidths[i], m);
    }
    const int rowHeight = std::max({m.title.cy, m.digit.cy, m.text.cy}) + 6;
    // All three grids take one height, as their rows have to line up; the enlarged row is set
    // afterwards and overrides it.
    for (TMsgDrawGrid* g : {DrawGrid1, DrawMidGrid1, DrawGrid2}) g->DefaultRowHeight = rowHeight;

    const STKPTR contract = attr.stock;
    for (size_t r = 0; r < rowStrikes.size(); ++r) {
        auto it = rows.find(rowStrikes[r]);
        if (it == rows.end()) break;
        const TStlStk& row = it->second;
        // Either side will do: the row is the selected one whether the view's contract is its call
        // or its put.
        if (!((row.callPresent && HalfIs(row.call, contract)) || (row.putPresent && HalfIs(row.put, contract))))
            continue;
        // Grid row 0 holds the titles, so strike r stands in row r + 1.
        const int grid = int(r) + 1;
        for (TMsgDrawGrid* g : {DrawGrid1, DrawMidGrid1, DrawGrid2})
            if (grid < g->RowCount) g->RowHeights[grid] = int(float(rowHeight) * SelectedRowScale);
        // Set only on a match; when the contract is not on the board, selectedRow keeps its value.
        selectedRow = grid;
        break;
    }
    DrawGrid1->Tag = 0;
}

// ---- layout ----

void TReportTStl::ArrangeGrids()
{
    if (!fontTitle) return;
    {
        HDC dc = GetDC(DrawMidGrid1->Handle);
        // This is the width the strike column asks for; it may gain a pixel below when the sides
        // are split evenly.
        strikeColumnWidth = FontTextSize(dc, fontTitle, kStrikeTitle).cx + 20;
        ReleaseDC(DrawMidGrid1->Handle, dc);
    }
    XPComboBox1->Top = (headerHeight - XPComboBox1->Height) / 2;
    XPComboBox2->Height = XPComboBox1->Height;
    XPComboBox2->Top = XPComboBox1->Top;

    const int rowCount = int(rowStrikes.size()) + 1;
    for (TMsgDrawGrid* g : {DrawGrid1, DrawMidGrid1, DrawGrid2}) {
        // A grid needs fewer fixed rows than rows, so the fixed count shrinks before the row count
        // does. Going from 5 rows to 1, it first drops from 1 to 0. The columns below follow the
        // same rule.
        if (rowCount < g->RowCount) g->FixedRows = std::min<int>(g->FixedRows, rowCount - 1);
        g->RowCount = rowCount;
        g->FixedRows = rowCount > 1 ? 1 : 0;
    }
    DrawMidGrid1->ColCount = 1;
    for (TMsgDrawGrid* g : {DrawGrid1, DrawGrid2}) {
        const int cols = std::max(columnCount, 1);
        if (cols < g->ColCount) g->FixedCols = std::min<int>(g->FixedCols, cols - 1);
        g->ColCount = cols;
        g->FixedCols = std::clamp(fixedColumns, 0, cols - 1);
    }
    // Must run before the sums below, which read the widths and the enlarged row's height from the
    // grids.
    MeasureColumns();

    TMsgDrawGrid& left = *DrawGrid1;
    TMsgDrawGrid& right = *DrawGrid2;
    const int32_t H = SumRows(&left, 0, left.RowCount);
    const int32_t W1 = SumColumns(&left, 0, left.ColCount), W2 = SumColumns(&right, 0, right.ColCount);
    const int32_t wider = std::max(W1, W2);
    const int32_t CW = ClientWidth, CH = ClientHeight;
    const int32_t barWidth = Panel1->Width, barHeight = ScrollBar1->Height;
    bool showV = false, showH = false;
    // Each bar takes room from the other direction, so the cases go from no bar to both. With a
    // client area of 1000 by 600, strikes 100, header 40 and bars 17, a side of 400 fits below 450
    // and rows of 500 below 560: no bar. Rows of 700 still leave 400 below 441: vertical only. A
    // side of 600 with rows of 500 gives horizontal only, and with rows of 700 both.
    if (wider < (CW - strikeColumnWidth) / 2 && H < CH - headerHeight) {
    } else if (wider < (CW - strikeColumnWidth - barWidth) / 2) {
        showV = true;
    } else if (H < CH - headerHeight - barHeight) {
        showH = true;
    } else {
        showV = showH = true;
    }
    // Without a horizontal bar the grids take just the width of their columns and the rest of the
    // window stays free; with one they fill the window up to the vertical bar.
    const int32_t TW = showH ? CW - (showV ? barWidth : 0) : W1 + W2 + strikeColumnWidth;
    const int32_t GH = std::max(CH - headerHeight - (showH ? barHeight : 0), 0);
    const int32_t S = std::max((TW - strikeColumnWidth) / 2, 0);
    // The sides are equally wide and the strikes take the odd pixel: a total of 983 with strikes
    // of 100 gives sides of 441 and strikes of 101.
    strikeColumnWidth = std::max(TW - 2 * S, 0);
    left.SetBounds(0, headerHeight, S, GH);
    right.SetBounds(S + strikeColumnWidth, headerHeight, S, GH);
    DrawMidGrid1->SetBounds(S, headerHeight, strikeColumnWidth, GH);
    DrawMidGrid1->ColWidths[0] = strikeColumnWidth;

    const int32_t F1 = SumColumns(&left, 0, left.FixedCols), F2 = SumColumns(&right, 0, right.FixedCols);
    // With every column fixed nothing scrolls sideways: the bar stays hidden.
    const bool scrollable = W1 - F1 > 0 && W2 - F2 > 0;
    hScrollFromRight = scrollable && (S - F1) / (W1 - F1) > (S - F2) / (W2 - F2) ? 1 : 0;
    TMsgDrawGrid& driving = hScrollFromRight ? right : left;
    // Counts the columns that do not fit whole when the grid is scrolled fully left. Five scrolled
    // columns of 60 in a room of 200 pass it at the fourth, so 2 are hidden.
    auto hidden = [](TMsgDrawGrid& g, int32_t width) {
        const int32_t room = width - SumColumns(&g, 0, g.FixedCols);
        int32_t sum = 0;
        for (int32_t c = g.FixedCols; c < g.ColCount; ++c) {
            sum += g.ColWidths[c];
            if (sum > room) return g.ColCount - c;
        }
        return 0;
    };
    const int32_t mostHidden = std::max(hidden(left, S), hidden(right, S));

    if (showH && scrollable) {
        const int32_t fixed = SumColumns(&driving, 0, driving.FixedCols);
        const int32_t max = SumColumns(&driving, 0, driving.ColCount) - fixed;
        const int32_t page = S - fixed;
        // One arrow click moves about one hidden column: a range of 300 with a page of 200 and 2
        // hidden columns gives steps of 50. With nothing hidden the step is 1, which also avoids a
        // division by 0.
        const int32_t small = max - page > 0 && mostHidden > 0 ? (max - page) / mostHidden : 1;
        SetBarRange(ScrollBar1, max, page, page, small);
        ScrollBar1->Visible = true;
    } else {
        ScrollBar1->Visible = false;
    }
    if (showV) {
        const int32_t fixedRow = left.FixedRows > 0 ? left.RowHeights[0] : 0;
        const int32_t page = GH - fixedRow;
        // The title row does not scroll and is left out of range and page. Paging moves half a row
        // less than a page, so some of the old rows stay in sight.
        SetBarRange(ScrollBar2, H - fixedRow, page, page - left.DefaultRowHeight / 2, left.DefaultRowHeight);
        Panel1->Visible = true;
    } else {
        Panel1->Visible = false;
    }
    // New sizes can leave the old scroll position past the end, so this runs after the bars are
    // shown or hidden.
    ClampScrollPosition();
}

void TReportTStl::ClampScrollPosition()
{
    TMsgDrawGrid& g = *DrawGrid1;
    const int32_t fixed = g.FixedCols;
    if (g.LeftCol > fixed) {
        if (!ScrollBar1->Visible) {
            // A hidden bar means there is nothing to scroll to, so the view returns to the first
            // scrolled column.
            SetLeftColumn(fixed);
        } else {
            const int32_t room = g.Width - SumColumns(&g, 0, fixed);
            if (SumColumns(&g, g.LeftCol, g.ColCount) <= room) {
                // The columns from the left one on leave space after the
                // last: scroll left as far as the last still fits.
                int32_t c = g.ColCount, sum = 0;
                while (c > fixed && sum + g.ColWidths[c - 1] <= room) sum += g.ColWidths[--c];
                SetLeftColumn(std::max(c, fixed));
            }
        }
    }
    // A grid pulls its own columns back when it grows; the other side and
    // the stored state follow it.
    if (g.LeftCol > fixed && (leftColumn != g.LeftCol || DrawGrid2->LeftCol != g.LeftCol)) {
        DrawGrid2->LeftCol = g.LeftCol;
        leftColumn = g.LeftCol;
        if (OptionBoardColumnTables) OptionBoardColumnTables->sortColumn[0] = int32_t(PackState());
    }
    SyncHScrollBar();

    // Without data rows there is no top row to correct.
    if (g.RowCount <= 1) return;
    int32_t top = g.TopRow;
    const int32_t first = g.FixedRows;
    if (top > first) {
        if (!Panel1->Visible) {
            // All rows fit when the vertical bar is hidden, so the first data row goes back to the
            // top.
            top = first;
        } else {
            const int32_t room = g.Height - SumRows(&g, 0, g.FixedRows);
            int32_t sum = SumRows(&g, top, g.RowCount);
            while (top > first && sum + g.RowHeights[top - 1] <= room) sum += g.RowHeights[--top];
        }
    }
    // Called even when top did not change, since it also aligns the other two grids and the
    // vertical bar.
    SetTopRow(std::max(top, 1));
}

void TReportTStl::SetLeftColumn(int c)
{
    // Nothing is written for the column already in place or one past the end.
    if (c == DrawGrid1->LeftCol || c >= DrawGrid1->ColCount) return;
    DrawGrid1->LeftCol = c;
    DrawGrid2->LeftCol = c;
    // The grid stops where its last column meets its right edge.
    leftColumn = DrawGrid1->LeftCol;
    // Stored at once, so the shared table carries the scroll position without a separate save.
    if (OptionBoardColumnTables) OptionBoardColumnTables->sortColumn[0] = int32_t(PackState());
}

void TReportTStl::SetTopRow(int row)
{
    // A row outside the data rows moves nothing, but the bar is still brought in line.
    if (row > 0 && row < DrawGrid1->RowCount)
        for (TMsgDrawGrid* g : {DrawGrid1, DrawMidGrid1, DrawGrid2}) g->TopRow = row;
    SyncVScrollBar();
}

void TReportTStl::SyncHScrollBar()
{
    // The bar counts pixels, not columns: two columns of 60 and 80 scrolled away give 140.
    hScrollPos = SumColumns(DrawGrid1, DrawGrid1->FixedCols, DrawGrid1->LeftCol);
    if (!ScrollBar1->Visible) return;
    // The bar holds the position within its range; the board follows it.
    ScrollBar1->Position = hScrollPos;
    hScrollPos = ScrollBar1->Position;
}

void TReportTStl::RefreshAll()
{
    SyncHScrollBar();
    SyncVScrollBar();
    for (TMsgDrawGrid* g : {DrawGrid1, DrawMidGrid1, DrawGrid2}) g->Invalidate();
    // Reading Handle would create the window in the VCL, so the header is left alone until there
    // is one.
    if (HandleAllocated()) {
        RECT header{0, 0, ClientWidth, headerHeight};
        InvalidateRect(Handle, &header, FALSE);
    }
}

// ---- building ----

void TReportTStl::FillClassList()
{
    OptionsCalculator* calc = Calculator();
    const std::vector<std::string> classes = calc ? calc->GetClasses() : std::vector<std::string>();
    // With no calculator or no classes the list on screen stays as it is.
    if (classes.empty()) return;
    XPComboBox2->Items->Clear();
    for (const std::string& c : classes) XPComboBox2->Items->Add(c.c_str());
    XPComboBox2->ItemIndex = 0;
}

void TReportTStl::BuildBoard()
{
    OptionsCalculator* calc = Calculator();
    if (!calc) return;
    auto fillMonths = [&](const std::string& className) {
        XPComboBox1->Items->Clear();
        for (const std::string& m : calc->GetMonthsOfClass(className)) XPComboBox1->Items->Add(m.c_str());
    };
    // Set again only when the contract's own series is found; otherwise the end of this method
    // picks a new contract.
    positioned_ = false;
    if (repositionMode == 0) {
        // If the view was opened on an underlying, its first option takes its place, because only
        // an option has a series to show.
        const std::vector<STKPTR> options = calc->GetOptionsOfUnderlying(attr.stock);
        if (!options.empty()) attr.stock = options.front();
        const std::string key = calc->GetSeriesKeyOfOption(attr.stock);
        // The series key is class and month joined by a bar: "X|Y" splits into class X and month
        // Y. A missing bar or an empty class falls back to the first class and its first month.
        const size_t bar = key.find('|');
        if (bar == std::string::npos || bar == 0) {
            XPComboBox2->ItemIndex = XPComboBox2->Items->GetCount() > 0 ? 0 : -1;
            fillMonths(XPComboBox2->ItemIndex >= 0 ? XPComboBox2->Items->Strings(0).c_str() : "");
            XPComboBox1->ItemIndex = XPComboBox1->Items->GetCount() > 0 ? 0 : -1;
        } else {
            const std::string className = key.substr(0, bar), month = key.substr(bar + 1);
            const int at = XPComboBox2->Items->IndexOf(className.c_str());
            XPComboBox2->ItemIndex = at >= 0 ? at : (XPComboBox2->Items->GetCount() > 0 ? 0 : -1);
            fillMonths(XPComboBox2->ItemIndex >= 0 ? XPComboBox2->Items->Strings(XPComboBox2->ItemIndex).c_str() : "");
            // A month that is not in the list gives -1, and the check below then ends the build.
            XPComboBox1->ItemIndex = XPComboBox1->Items->IndexOf(month.c_str());
            positioned_ = true;
        }
    }
    // Leaves here and at the missing underlying happen before the rows are cleared, so the
    // previous series stays on the board.
    if (XPComboBox2->ItemIndex < 0 || XPComboBox1->ItemIndex < 0) return;

    const std::string className = XPComboBox2->Items->Strings(XPComboBox2->ItemIndex).c_str();
    const std::string month = XPComboBox1->Items->Strings(XPComboBox1->ItemIndex).c_str();
    const std::vector<STKPTR> options = calc->GetSeriesOptions(className, month);
    const STKINFO* underlying = calc->GetSeriesUnderlying(className, month);
    if (!underlying) return;
    FillHalf(underlyingRow, STKPTR(underlying), 0);
    // The tags record the choice actually shown; they are set only after the series was found.
    XPComboBox2->Tag = XPComboBox2->ItemIndex;
    XPComboBox1->Tag = XPComboBox1->ItemIndex;

    rows.clear();
    uint16_t position = 0;
    for (const STKPTR& option : options) {
        const int32_t side = calc->GetCallPut(option);
        // An option that is neither call nor put is skipped and uses up no position, so the
        // positions run on without gaps.
        if (side == 0) continue;
        // The first option at a strike makes a zeroed row and its counterpart finds that same row,
        // which is how call and put meet. Should a side occur twice at one strike, the later one
        // replaces the earlier.
        TStlStk& row = rows.try_emplace(calc->GetStrike(option), TStlStk{}).first->second;
        if (side < 0) {
            FillHalf(row.call, option, position);
            row.callPresent = 1;
        } else {
            FillHalf(row.put, option, position);
            row.putPresent = 1;
        }
        ++position;
    }
    rowStrikes.clear();
    // The map runs by rising strike, so the rows start in that order until SortRows arranges them
    // otherwise.
    for (const auto& entry : rows) rowStrikes.push_back(entry.first);

    if (!positioned_ && !rows.empty()) {
        const TStlStk& first = rows.begin()->second;
        // The view's contract moves to the lowest strike, to its call if listed and else its put;
        // a row exists only because one of the two was found.
        attr.stock = first.callPresent ? first.call.ToStkPtr() : first.put.ToStkPtr();
    }
}

void TReportTStl::InitView()
{
    initialised = 1;
    // Mode 0 lets BuildBoard choose class and month from the view's contract, so the class list
    // has to be filled before it runs.
    repositionMode = 0;
    pendingSortColumn = sortColumn;
    pendingSortSide = sortSide;
    pendingDescending = sortDescending;
    FillClassList();
    BuildBoard();
    ArrangeGrids();
    SortRows();
    RefreshAll();
}

void TReportTStl::XPComboBox2Change(TObject*)
{
    OptionsCalculator* calc = Calculator();
    if (!calc || XPComboBox2->ItemIndex < 0) return;
    XPComboBox1->Items->Clear();
    for (const std::string& m : calc->GetMonthsOfClass(XPComboBox2->Items->Strings(XPComboBox2->ItemIndex).c_str()))
        XPComboBox1->Items->Add(m.c_str());
    XPComboBox1->ItemIndex = XPComboBox1->Items->GetCount() > 0 ? 0 : -1;
    // Called directly, so that a new class rebuilds the board with its first month.
    XPComboBox1Change(XPComboBox1);
}

void TReportTStl::XPComboBox1Change(TObject*)
{
    // Mode 1 makes BuildBoard keep the lists' choice; in mode 0 it would jump back to the series
    // of the view's contract.
    repositionMode = 1;
    // The order in force becomes the pending one, so SortRows gives the new series the same order.
    pendingSortSide = sortSide;
    pendingSortColumn = sortColumn;
    pendingDescending = sortDescending;
    focusFollowsSelection = 0;
    BuildBoard();
    ArrangeGrids();
    SortRows();
    RefreshAll();
}

// ---- view operations ----

bool TReportTStl::OtherSubWindowMaximised() const
{
    // True only when a different sub-window fills the container; this board being the maximised
    // one does not count.
    return container && container->maximised && container->maximised != this;
}

void TReportTStl::CollectSubscription(EArray<STKMS>* list)
{
    if (!list || rows.empty() || OtherSubWindowMaximised()) return;
    // Until the layout caught up with the rows, the grid rows name nothing.
    if (DrawGrid1->RowCount != int(rows.size()) + 1) return;
    // The title row has no contract, so the visible range starts at row 1 at the earliest.
    const int top = std::max<int>(DrawGrid1->TopRow, 1);
    const int end = top + DrawGrid1->VisibleRowCount;
    // Only rows in sight are asked for. The limit is tested per row, so a call and its put go in
    // together.
    for (int r = top; r < end && r <= int(rowStrikes.size()) && list->GetCount() < 256; ++r) {
        auto it = rows.find(rowStrikes[size_t(r - 1)]);
        if (it == rows.end()) continue;
        if (it->second.callPresent) AddKey(list, it->second.call);
        if (it->second.putPresent) AddKey(list, it->second.put);
    }
    // The underlying is added whatever is scrolled into view, since the header shows its quote.
    AddKey(list, underlyingRow);
}

void TReportTStl::PublishStock()
{
    if (ViewHost* host = GetViewHost()) host->SetOrderContract(attr.stock, 1);
}

uint32_t TReportTStl::GetStockList(int32_t& position)
{
    position = 0;
    std::vector<STKPTR> contracts;
    // Follows rowStrikes and not the map, so the list has the order on screen.
    for (int32_t strike : rowStrikes) {
        auto it = rows.find(strike);
        if (it == rows.end()) continue;
        if (it->second.callPresent) contracts.push_back(it->second.call.ToStkPtr());
        if (it->second.putPresent) contracts.push_back(it->second.put.ToStkPtr());
    }
    if (contracts.empty()) return 0;
    for (size_t i = 0; i < contracts.size(); ++i)
        if (contracts[i].market == attr.stock.market && contracts[i].index == attr.stock.index) {
            // Position stays 0 when the view's contract is not on the board.
            position = int32_t(i);
            break;
        }
    return StockListCreate(contracts.data(), uint32_t(contracts.size()));
}

void RegisterOptionBoardView()
{
    // Has to run before a page can make a view of this kind; the maker passes its arguments on and
    // leaves the last one unused.
    RegisterViewMaker(VIEW_KIND_OPTIONBOARD, [](TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* record,
                                                ViewHistory* history, PageNode* node, uint8_t) -> TMultiViewChild* {
        return new TReportTStl(page, attr, record, history, node);
    });
}
