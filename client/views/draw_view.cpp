/*
 * Builds and runs the window that a chart is drawn in, together with its side panel of quote page,
 * tick list, price-volume page and related options. The constructor creates the controls, takes
 * over the attributes and fills the tabs, but leaves resizing and painting unhooked until
 * InitView, which adds the drop target and command box. ApplyStyle measures the fonts and sets the
 * widths that the layout methods read. The instrument in attr.stock decides which options are
 * listed and which tabs exist, and TabChooserChange shows the controls of the chosen tab. Notify
 * turns incoming data into repaints of the parts concerned. Closing and destruction both end in
 * ReleaseHeld, which gives back subscriptions, memory and the drop target once.
 */
#include "draw_view.h"

#include "cmd_box.h"
#include "drop_handoff.h"
#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "foundation/mem_heap.h"
#include "marketdata/blocks.h"
#include "marketdata/data_agent.h"
#include "marketdata/detail_items.h"
#include "marketdata/market_data.h"
#include "marketdata/market_files.h"
#include "marketdata/market_info.h"
#include "marketdata/options_data_center.h"
#include "marketdata/stock_lookup.h"
#include "network/realdata_clnt.h"
#include "network/service_rights.h"
#include "platform/windows/controls.h"
#include "uitoolkit/vemotabset.h"
#include "option_measures.h"
#include "view_helpers.h"
#include "view_host.h"

#include <algorithm>
#include <cstring>

namespace {

// Counted in entries, not bytes: the constructor asks for 1024 * 4 = 4096 bytes.
constexpr int32_t TICK_INDEX_BLOCK = 1024;
constexpr int SIDE_TAB_HEIGHT = 16;

// Style numbers start at 1, so StyleColour(1) reads ThemeColors[0]. The number is not checked, and
// 0 would read in front of the table.
COLORREF StyleColour(int number) { return COLORREF(uint32_t(ThemeColors[number - 1])); }

// The first two bytes of a caption: the tabs are told apart by their one
// double-byte character.
bool CaptionIs(const AnsiString& caption, const char* gbk)
{
    // The length test comes first so that an empty caption matches nothing and no byte behind its
    // terminator is compared.
    const char* c = caption.c_str();
    return std::strlen(c) >= 2 && c[0] == gbk[0] && c[1] == gbk[1];
}

void Line(HDC dc, int x1, int y1, int x2, int y2)
{
    // LineTo leaves out the end point: a line from 0 to 10 paints pixels 0 to 9. The tab drawing
    // below counts on this in its + 1 and + 2 offsets.
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

SIZE Extent(HDC dc, HFONT font, const char* text)
{
    SIZE size{0, 0};
    // Without a font the text is measured in whatever the DC has selected. The former font goes
    // back afterwards, so the caller's DC is left as it was.
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &size);
    if (old) SelectObject(dc, old);
    return size;
}

// Sets a grid's top row without running its top-left handler.
void SetTopRowQuietly(TStringGrid* grid, int row)
{
    auto handler = grid->OnTopLeftChanged;
    grid->OnTopLeftChanged = nullptr;
    grid->TopRow = row;
    grid->OnTopLeftChanged = handler;
}

}  // namespace

bool PointInRect(int x, int y, int left, int top, int right, int bottom)
{
    // All four edges count as inside, unlike Win32 PtInRect, which leaves out the right and bottom
    // ones. With a right edge of 100, x = 100 is still inside.
    return left <= x && x <= right && top <= y && y <= bottom;
}

BOOL ClipCursorToClient(TControl* control, int x1, int y1, int x2, int y2)
{
    // ClipCursor works in screen coordinates, so both corners are converted before they form the
    // rectangle.
    TPoint a = control->ClientToScreen(TPoint(x1, y1));
    TPoint b = control->ClientToScreen(TPoint(x2, y2));
    RECT r{a.x, a.y, b.x, b.y};
    return ClipCursor(&r);
}

BOOL ClipCursorToClientRect(TControl* control, const RECT* rect)
{
    // A null rectangle lifts the confinement and lets the cursor move freely again.
    if (!rect) return ClipCursor(nullptr);
    return ClipCursorToClient(control, rect->left, rect->top, rect->right, rect->bottom);
}

// The base class gets nullptr in place of the given attributes; they are taken further down, once
// the controls exist and the list reference has moved. An agent of -1 means no subscription, which
// is what ReleaseHeld and TabChooserChange test for.
TDrawView::TDrawView(TMultiViewMain* container, VIEW_ATTR_15* given, int16_t kind, MVCDATA_16* record,
                     ViewHistory* history, PageNode* node)
    : TChildView(container, nullptr, record, history, node), WatchPage(nullptr), PopupMenu1(nullptr), N5(nullptr),
      Panel1(nullptr), MsgPage(nullptr), StringGrid1(nullptr), TabChooser(nullptr), PriceVolume(nullptr),
      PaintBox1(nullptr), StringGrid2(nullptr), QuotePageCycle(nullptr), TickListCycle(nullptr), ChartRect{0, 0, 0, 0}, TickIndex(nullptr), TickIndexCapacity(0),
      CurrencyFactor(1.0), ConvertedDecimals(0), UnitText{}, ConvertedUnitText{}, PositionMarks{}, OrderMarks{},
      CmdBox(nullptr), DropTarget(nullptr), TickAgent(-1), RecentTickAgent(-1), TrendAgent(-1), MaxSideVolume(0),
      MaxAllVolume(0), PVCompareMode(1), PVHoverRatio(-1.0f), PVHoverPrice(-1), NatureShares{}, AvgBuyPrice(0),
      AvgSellPrice(0), BuyVolumeSum(0), SellVolumeSum(0), VolLimit(0), TimeLimit(0), TimeParam1(0), TimeParam2(0),
      PVAxisScale(0), PVAxisHigh(0), PVAxisLow(0), PrintState(0), HitRects{}, HandCursor(nullptr), TabsOption(1),
      StockListBusy(0), TickBrowse(0), BigVolThreshold(0), ShowConverted(0), CrossX(0), CrossY(0), MouseX(5),
      MouseY(5), MsgPageHeight(0), CrossEnabled(0), CrossShown(0), sidePanelWidth(162), heldReleased(false)
{
    Color = clBlack;
    // Has to run before the rest of the body, which uses Panel1, N5 and both grids through
    // pointers that are null until now.
    BuildComponents();

    TickIndex = static_cast<int32_t*>(MemAlloc(int32_t(TICK_INDEX_BLOCK * sizeof(int32_t))));
    // The capacity stays 0 when the allocation fails, so it never promises room that is not there.
    TickIndexCapacity = TickIndex ? TICK_INDEX_BLOCK : 0;

    ConfigureMgr* settings = ConfigureMgr::Instance();
    // The stored volume counts only while BVEnabled is set; otherwise the threshold is 0, whatever
    // BigVol holds.
    BigVolThreshold = settings->GetInt(3, "UI", "BVEnabled", 0) != 0 ? settings->GetInt(3, "UI", "BigVol", 0) : 0;
    VolLimit = settings->GetInt(3, "PVStatistic", "VolLimit", 0);
    TimeLimit = settings->GetInt(3, "PVStatistic", "TimeLimit", 0);
    TimeParam1 = settings->GetInt(3, "PVStatistic", "TimeParam1", 0);
    TimeParam2 = settings->GetInt(3, "PVStatistic", "TimeParam2", 0);

    ChartRect = RECT{0, 0, ClientWidth, ClientHeight};
    HandCursor = LoadCursorA(nullptr, IDC_HAND);
    // No drawing before InitView has completed the view.
    OnResize = nullptr;
    OnPaint = nullptr;
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnContextPopup = [this](TObject* s, TPoint p, bool& h) { FormContextPopup(s, p, h); };
    OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { FormMouseMove(s, sh, x, y); };

    // The constructor's parameter of the same name hides the member, hence this->.
    const bool infoVisible = this->record->infoVisible != 0;
    Panel1->Visible = infoVisible;
    N5->Checked = infoVisible;

    // The rows must exist before row 1 can be selected, and the fixed header of StringGrid2 needs
    // a row below it.
    StringGrid1->RowCount = 2;
    StringGrid1->Row = 1;
    StringGrid2->RowCount = 2;
    StringGrid2->FixedRows = 1;
    StringGrid2->Row = 1;

    // The instrument list moves to the view: the reference its opener added
    // is the view's now, and the given record no longer names it.
    if (given) {
        stockList.Adopt(given->stockList, given->stockListIndex);
        given->stockList = 0;
        given->stockListIndex = 0;
    }
    // Follows the hand-over, so it sees a given record whose list fields are already 0. The record
    // may also be null, which is why the kind is passed separately.
    TakeViewAttributes(this, given, kind);

    attr.LoadPropertyFlags();
    // Zeroed first, so entries the loader does not fill are 0. The copy below takes the size of
    // attr.detailItems, so DETAIL_ITEM_ROOM must not be smaller than that.
    uint8_t items[DETAIL_ITEM_ROOM] = {};
    LoadDetailItemsFor(attr.stock, items, false);
    std::memcpy(attr.detailItems, items, sizeof attr.detailItems);

    LoadInstrumentSettings();
    // The property bit of value 4 puts the panel on the left. It is read only after
    // LoadPropertyFlags and the attributes are in.
    Panel1->Align = (attr.property & 4) ? alLeft : alRight;
    // The related list comes before the tabs, because FillSideTabs adds the 权 tab only when that
    // list has entries.
    FillRelatedList();
    FillSideTabs(1);
    // ApplyStyle follows in the final class's constructor.
}

TDrawView::~TDrawView()
{
    // A view destroyed without being closed lets go of the same things.
    ReleaseHeld();
}

// The view owns Panel1, and Panel1 owns the tabs, paint boxes and grids, so none of them is
// deleted by hand. MsgPage gets no paint handler here; InitView sets it when the view is ready to
// draw.
void TDrawView::BuildComponents()
{
    WatchPage = new TPanel(this);
    WatchPage->Name = "WatchPage";
    WatchPage->Visible = false;
    WatchPage->Font->Name = "Arial";
    WatchPage->Font->Height = -12;
    WatchPage->Font->Color = clWhite;
    WatchPage->Parent = this;

    BuildContextMenu();

    QuotePageCycle = new TPaintCycle(this);
    QuotePageCycle->OnPaint = [this] { MsgPagePaint(MsgPage); };
    TickListCycle = new TPaintCycle(this);
    TickListCycle->OnPaint = [this] {
        // Update paints the invalid area at once, so the new layout has to be in place between the
        // two calls.
        StringGrid1->Invalidate();
        LayoutTickGrid(false);
        StringGrid1->Update();
    };

    Panel1 = new TPanel(this);
    Panel1->Name = "Panel1";
    Panel1->Align = alRight;
    // The value sidePanelWidth starts with; ApplyStyle replaces both with a width measured from
    // the fonts.
    Panel1->Width = 162;
    Panel1->BevelOuter = bvNone;
    Panel1->Color = cl3DLight;
    Panel1->Font->Name = "Tahoma";
    Panel1->Font->Height = -12;
    Panel1->Font->Color = clYellow;
    Panel1->Visible = false;
    Panel1->OnClick = [this](TObject* s) { Panel1Click(s); };
    Panel1->Parent = this;

    TabChooser = new TVemoTabSet(Panel1);
    TabChooser->Name = "TabChooser";
    TabChooser->Align = alBottom;
    TabChooser->Height = SIDE_TAB_HEIGHT;
    TabChooser->StartMargin = 0;
    TabChooser->EndMargin = 0;
    TabChooser->Font->Name = "MS Sans Serif";
    TabChooser->Font->Height = -11;
    TabChooser->OnDrawBackGround = [this](TObject* s, HDC dc, RECT* r) { TabChooserDrawBackGround(s, dc, r); };
    TabChooser->OnDrawItem = [this](TObject* s, HDC dc, RECT* r, AnsiString caption, bool selected, bool hot) {
        TabChooserDrawItem(s, dc, r, caption, selected, hot);
    };
    TabChooser->OnLButtonDown = [this](TObject* s, int item, int offset) {
        return TabChooserLButtonDown(s, item, offset);
    };
    TabChooser->OnChange = [this](TObject*, int tab, bool&) { TabChooserChange(tab); };
    TabChooser->Parent = Panel1;

    MsgPage = new TPaintBox(Panel1);
    MsgPage->Name = "MsgPage";
    MsgPage->Align = alTop;
    MsgPage->Height = 0;
    MsgPage->Parent = Panel1;

    // Common start for both lists. With DefaultDrawing off the cells show only what the OnDrawCell
    // handlers paint, so a grid made here needs one.
    auto grid = [this](const char* name, int columns) {
        TStringGrid* g = new TStringGrid(Panel1);
        g->Name = name;
        g->BorderStyle = bsNone;
        g->TabStop = false;
        g->ColCount = columns;
        g->FixedCols = 0;
        g->FixedRows = 0;
        g->GridLineWidth = 0;
        g->DefaultDrawing = false;
        g->Options = TGridOptions() << goRowSelect << goThumbTracking;
        g->ScrollBars = ssNone;
        g->Parent = Panel1;
        return g;
    };
    StringGrid1 = grid("StringGrid1", 2);
    StringGrid1->OnDrawCell = [this](TObject* s, int c, int r, const TRect& rect, TGridDrawState st) {
        StringGrid1DrawCell(s, c, r, rect, st);
    };
    StringGrid1->OnSelectCell = [this](TObject* s, int c, int r, bool& can) { StringGrid1SelectCell(s, c, r, can); };
    StringGrid1->OnTopLeftChanged = [this](TObject* s) { StringGrid1TopLeftChanged(s); };
    StringGrid1->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        StringGrid1MouseDown(s, b, sh, x, y);
    };
    StringGrid1->OnDblClick = [this](TObject* s) { StringGrid1DblClick(s); };
    MsgPage->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { MsgPageMouseMove(s, sh, x, y); };
    MsgPage->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        MsgPageMouseDown(s, b, sh, x, y);
    };
    MsgPage->OnDblClick = [this](TObject* s) { MsgPageDblClick(s); };

    PriceVolume = new TPaintBox(Panel1);
    PriceVolume->Name = "PriceVolume";
    PriceVolume->Visible = false;
    PriceVolume->Parent = Panel1;

    PaintBox1 = new TPaintBox(Panel1);
    PaintBox1->Name = "PaintBox1";
    PaintBox1->Visible = false;
    PaintBox1->OnPaint = [this](TObject* s) { PaintBox1Paint(s); };
    PaintBox1->Parent = Panel1;

    PriceVolume->OnPaint = [this](TObject* s) { PriceVolumePaint(s); };
    PriceVolume->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { PriceVolumeMouseMove(s, sh, x, y); };
    PriceVolume->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        PriceVolumeMouseDown(s, b, sh, x, y);
    };

    StringGrid2 = grid("StringGrid2", 4);
    StringGrid2->ScrollBars = ssVertical;
    StringGrid2->Visible = false;
    StringGrid2->OnDrawCell = [this](TObject* s, int c, int r, const TRect& rect, TGridDrawState st) {
        StringGrid2DrawCell(s, c, r, rect, st);
    };
    StringGrid2->OnSelectCell = [this](TObject* s, int c, int r, bool& can) { StringGrid2SelectCell(s, c, r, can); };
    StringGrid2->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        StringGrid2MouseDown(s, b, sh, x, y);
    };
    StringGrid2->OnDblClick = [this](TObject* s) { StringGrid2DblClick(s); };
    // Hooked last because Panel1Resize uses both grids, the paint boxes and the tab strip; a
    // resize before this point would meet null pointers.
    Panel1->OnResize = [this](TObject* s) { Panel1Resize(s); };
}

// ---- view operations ----

int32_t TDrawView::Notify(int32_t code, STKPTR stock, int32_t, intptr_t p2)
{
    // Only data notices are acted on here; others also return 1. The change flags arrive in p2.
    if (code != NOTIFY_DATA) return 1;
    const uint32_t flags = uint32_t(p2);
    // The quote page is hidden while the price tab is open, and then no repaint is requested for
    // it.
    if (stock == attr.stock && Panel1->Visible && MsgPage->Visible) QuotePageCycle->Request();
    const TMarketData* market = StockMarket(stock);
    OptionsDataCenter* options = OptionsDataCenter::GetCenter();
    if (market && market->IsOptionType(stock.type)) {
        // PaintBox1 is repainted for two reasons: the view's own option changed with flag 0x10000,
        // or, in the branch below, an instrument that is not an option changed with flag 1 and is
        // the underlying of the view's option.
        if (stock == attr.stock && (flags & 0x10000)) PaintBox1->Invalidate();
    } else if (flags & 1) {
        const STKINFO* underlying = options->GetUnderlyingRecord(attr.stock);
        if (underlying && underlying->market == stock.market && underlying->index == stock.index)
            PaintBox1->Invalidate();
    }
    if (StringGrid2->Visible) {
        SortRelatedList();
        // Either bit, 0x800 or 0x001, is enough, but the instrument must be one of the listed
        // options; news of others causes no repaint of the grid.
        if ((flags & 0x801) && std::find(RelatedList.begin(), RelatedList.end(), stock) != RelatedList.end())
            StringGrid2->Invalidate();
    }
    return 1;
}

void TDrawView::InitView()
{
    // The drop target and the command box are made only while their pointers are null, so a
    // repeated call creates nothing twice and just places and refreshes.
    if (!DropTarget) {
        DropTarget = new CDrawViewDropTarget(Handle, CHART_DROP_BYTE_LIMIT);
        // Registration takes a reference of its own. When it fails, the view drops its reference
        // and clears the pointer, so ReleaseHeld does not revoke a window that was never
        // registered.
        if (RegisterDragDrop(Handle, DropTarget) != S_OK) {
            DropTarget->Release();
            DropTarget = nullptr;
        }
    }
    if (!CmdBox) {
        // Only a K-line chart gets the period glyph and the spacer behind it. The counts 5 and 3
        // passed below must match these arrays.
        static const int32_t kline[] = {GLYPH_PERIOD, GLYPH_SPACER, GLYPH_PREVIOUS, GLYPH_NEXT, GLYPH_INFO};
        static const int32_t trend[] = {GLYPH_PREVIOUS, GLYPH_NEXT, GLYPH_INFO};
        if (attr.viewKind == VIEW_KIND_KLINE)
            CmdBox = new TMVCmdBox(this, kline, 5);
        else
            CmdBox = new TMVCmdBox(this, trend, 3);
    }
    CmdBox->UpdateColors();
    PlaceCmdBox();
    CmdBox->Refresh();
    // From here on the view lays itself out and paints; the constructor left these handlers empty.
    OnResize = [this](TObject* s) { FormResize(s); };
    OnPaint = [this](TObject* s) { FormPaint(s); };
    MsgPage->OnPaint = [this](TObject* s) { MsgPagePaint(s); };
    StringGrid1->Invalidate();
    StringGrid2->Invalidate();
}

void TDrawView::ApplyStyle()
{
    HDC dc = ::GetDC(Handle);
    const int d = Extent(dc, ViewFont05, "0").cx;
    const int c = Extent(dc, ViewFont04, "芝").cx;
    ::ReleaseDC(Handle, dc);
    Color = TColor(StyleColour(1));
    // With digits 7 and Chinese characters 14 pixels wide, the columns are w0 = 42 + 7 = 49, w1 =
    // 42 + 7 = 49, w2 = 35 + 7 = 42 and w4 = 28 + 7 = 35. The panel becomes 49 + 49 + 2 * 42 + 35
    // + 2 = 219 pixels wide.
    const int w0 = std::max(5 * d, 3 * c) + d;
    const int w1 = std::max(6 * d, 2 * c) + d;
    const int w2 = std::max(5 * d, 2 * c) + d;
    const int w4 = 2 * c + d;
    // Set before the layout calls below, as LayoutRelatedGrid divides this width among its
    // columns.
    sidePanelWidth = w0 + w1 + 2 * w2 + w4 + 2;
    Panel1->Width = sidePanelWidth;
    Panel1->Color = TColor(StyleColour(1));
    StringGrid1->Color = TColor(StyleColour(1));
    LayoutTickGrid(true);
    StringGrid1->Invalidate();
    StringGrid2->Invalidate();
    LayoutRelatedGrid();
    DrawMsgPage();
    PriceVolume->Invalidate();
    TabChooser->Invalidate();
    // CmdBox and cmdBox are two different members that differ only in case. Either can be null;
    // CmdBox is until InitView has run.
    for (TMVCmdBox* box : {CmdBox, cmdBox}) {
        if (!box) continue;
        box->UpdateColors();
        box->Refresh();
    }
}

void TDrawView::CollectSubscription(EArray<STKMS>* list)
{
    // A null list or one that is already full is left untouched.
    if (!list || list->GetCount() >= kMaxSubscription) return;
    auto add = [list](const STKPTR& s) {
        if (!HasMarketRight(s.market, s.type)) return;
        // The key has no type, so instruments with the same market and index count as one and are
        // added once. Entries already in the list on entry are compared as well.
        const STKMS key(s.market, s.index);
        for (int32_t i = list->GetCount() - 1; i >= 0; --i)
            if (list->GetItems()[i].Equals(key)) return;
        list->Add(key);
    };
    for (const STKPTR& s : RelatedList) add(s);
    const TMarketData* market = StockMarket(attr.stock);
    // An option's page also depends on its underlying: Notify repaints PaintBox1 on the
    // underlying's data, which would not arrive without this entry.
    if (market && market->IsOptionType(attr.stock.type))
        if (const STKINFO* underlying = OptionsDataCenter::GetCenter()->GetUnderlyingRecord(attr.stock))
            add(STKPTR(underlying->market, underlying->type, underlying->index));
}

void TDrawView::ShowContextMenu(int x, int y) { PopupMenu1->Popup(x, y); }

VIEW_ATTR_15* TDrawView::NewestListEntry()
{
    if (!history) return nullptr;
    // Searched from the end, so the latest quote list wins. The result points into the history's
    // own storage and should not be kept across a change of the history.
    for (int32_t i = history->GetCount() - 1; i >= 0; --i)
        if (history->GetItems()[i].viewKind == VIEW_KIND_QUOTELIST) return &history->GetItems()[i];
    return nullptr;
}

// Remembers the blocks of the newest quote list by name, because ids may differ once the block
// tables are loaded again. It has to run while the old ids still resolve; RestoreHistoryBlockIds
// is the counterpart.
void TDrawView::SaveHistoryBlockNames()
{
    const VIEW_ATTR_15* entry = NewestListEntry();
    if (!entry) return;
    SavedBlockNames.clear();
    // The same limit of 64 holds when the ids are restored.
    const uint32_t count = std::min<uint32_t>(entry->blockCount, 64);
    for (uint32_t i = 0; i < count; ++i) {
        const BLOCKINFO* block = FindBlockById(int16_t(entry->blocks[i]));
        if (!block) continue;
        // The name may fill its field without a terminator, so the length is bounded by the field.
        std::string name(block->name, strnlen(block->name, sizeof block->name));
        SavedBlockNames.push_back(name);
        if (entry->blocks[i] == entry->blockId) SavedCurrentBlockName = name;
    }
}

void TDrawView::RestoreHistoryBlockIds()
{
    VIEW_ATTR_15* entry = NewestListEntry();
    if (!entry) return;
    // Counts the hits and is also the next place to write, so names that no longer exist leave no
    // gap. If A, B and C were saved and B is gone, A goes to place 0, C to place 1 and the count
    // is 2.
    uint32_t found = 0;
    for (const std::string& name : SavedBlockNames) {
        if (found >= 64) break;
        const BLOCKINFO* block = FindBlockByName(name.c_str());
        if (!block) continue;
        const uint16_t id = block->blockId;
        entry->blocks[found] = id;
        attr.blocks[found] = id;
        record->blocks[found] = id;
        // The history entry, the live attributes and the record are kept equal here; changing just
        // one would let them disagree about the current block.
        if (name == SavedCurrentBlockName) entry->blockId = attr.blockId = record->blockId = id;
        ++found;
    }
    // With no name found the former ids and counts stay as they were, rather than leaving an empty
    // list.
    if (found > 0) entry->blockCount = attr.blockCount = record->blockCount = found;
}

void TDrawView::TrackCursor(int x, int y, bool fresh)
{
    if (!HandleAllocated()) return;
    HDC dc = ::GetDC(Handle);
    HPEN pen = CreatePen(PS_SOLID, 1, StyleColour(16));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // Drawing a line a second time in XOR mode restores the pixels beneath it. The old cross is
    // removed by drawing it again, and fresh tells that none is on screen, as drawing it then
    // would create one.
    const int oldMode = SetROP2(dc, R2_XORPEN);
    const RECT& r = ChartRect;
    if (!fresh && PointInRect(CrossX, CrossY, r.left, r.top, r.right, r.bottom)) {
        Line(dc, r.left, CrossY, r.right, CrossY);
        Line(dc, CrossX, r.top, CrossX, r.bottom);
    }
    if (PointInRect(x, y, r.left, r.top, r.right, r.bottom)) {
        Line(dc, r.left, y, r.right, y);
        Line(dc, x, r.top, x, r.bottom);
    }
    SetROP2(dc, oldMode);
    // The pen must leave the DC before it is deleted.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    ::ReleaseDC(Handle, dc);
    CrossX = x;
    CrossY = y;
}

void TDrawView::EraseCross()
{
    if (!CrossShown) return;
    // The cross stands where the mouse was last seen, so one more drawing at that point removes
    // it. Passing fresh as true skips the old-cross step, which would draw the same lines a second
    // time and bring it back.
    TrackCursor(MouseX, MouseY, true);
    CrossShown = 0;
}

// ---- side panel ----

void TDrawView::FillSideTabs(int32_t allowPriceVolume)
{
    // Kept so that ResetSidePanel can rebuild the tabs with the same choice.
    TabsOption = allowPriceVolume;
    // Deselecting first keeps the index from naming a tab that Clear has removed. TabChooserChange
    // ignores -1, so the controls stay as they are meanwhile.
    TabChooser->TabIndex = -1;
    TabChooser->Tabs->Clear();
    TabChooser->Tabs->Add("笔");
    if (attr.viewKind == VIEW_KIND_TREND && allowPriceVolume != 0) TabChooser->Tabs->Add("价");
    const TMarketData* market = StockMarket(attr.stock);
    if (market && (market->IsBondType(attr.stock.type) || market->IsOptionType(attr.stock.type)))
        TabChooser->Tabs->Add("资");
    if (!RelatedList.empty()) TabChooser->Tabs->Add("权");
    TabChooser->TabIndex = 0;
}

// Brings the panel in line with the instrument now in attr.stock, keeping the user's tab if it
// still exists. The related list is refilled before the tabs, since one tab depends on it.
void TDrawView::ResetSidePanel()
{
    TickBrowse = 0;
    if (StringGrid1->RowCount > 0) {
        // The property bit of value 1 shows the tick list from its first row; FixTickGridScroll
        // tests the same bit.
        if (attr.property & 1)
            SetTopRowQuietly(StringGrid1, 0);
        else
            LayoutTickGrid(true);
    }
    FillRelatedList();
    if (!RelatedList.empty()) {
        SetTopRowQuietly(StringGrid2, 1);
        StringGrid2->Row = 1;
        LayoutRelatedGrid();
    }
    // The caption is read before FillSideTabs clears the tabs, because positions can shift. Going
    // from 笔, 资, 权 to 笔, 权, the 权 tab moves from 2 to 1; a tab that is gone falls back to 0.
    const int selected = TabChooser->TabIndex;
    const AnsiString caption = selected >= 0 ? TabChooser->Tabs->Get(selected) : AnsiString();
    FillSideTabs(TabsOption);
    int at = 0;
    for (int i = 0; i < TabChooser->Tabs->Count; ++i)
        if (TabChooser->Tabs->Get(i) == caption) at = i;
    TabChooser->TabIndex = at;
    // Called outright because FillSideTabs has already selected 0, and assigning 0 again changes
    // nothing; the visible controls must still match the tab.
    TabChooserChange(TabChooser->TabIndex);
}

void TDrawView::FillRelatedList()
{
    // The options written on the chart's instrument, as the option chains link them.
    RelatedList.clear();
    OptionsDataCenter* options = OptionsDataCenter::GetCenter();
    // For an unknown instrument the list stays empty, and so the 权 tab is not offered.
    if (!GetStockInfo(attr.stock)) return;
    RelatedList = options->GetOptionsOfUnderlying(attr.stock);
    SortRelatedList();
    // One row more than the options, for the header: 12 options make 13 rows.
    StringGrid2->RowCount = int(RelatedList.size()) + 1;
}

void TDrawView::LayoutRelatedGrid()
{
    HDC dc = ::GetDC(Handle);
    const int c = Extent(dc, ViewFont04, "证").cx;
    ::ReleaseDC(Handle, dc);
    StringGrid2->ColCount = 4;
    StringGrid2->ColWidths[0] = 5 * c;
    // Continuing with a panel of 219 and characters of 14 pixels, the first column takes 70 and
    // the other three (219 - 70 - 15) / 3 = 44 each. A panel too narrow gives 0, not a negative
    // width.
    const int rest = std::max((sidePanelWidth - 5 * c - 15) / 3, 0);
    for (int col = 1; col < 4; ++col) StringGrid2->ColWidths[col] = rest;
    // Only when a row stands below the header; with no options there is nothing to select.
    if (StringGrid2->RowCount > 1) {
        StringGrid2->FixedRows = 1;
        SetTopRowQuietly(StringGrid2, 1);
        StringGrid2->OnTopLeftChanged = [this](TObject* s) { StringGrid2TopLeftChanged(s); };
        StringGrid2->Row = 1;
    }
    StringGrid2->ScrollBars = ssNone;
    StringGrid2->ScrollBars = ssVertical;

    // A bar without a page gets a thumb in proportion to the rows shown.
    if (!StringGrid2->HandleAllocated()) return;
    SCROLLINFO bar{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(StringGrid2->Handle, SB_VERT, &bar)) return;
    const int rows = StringGrid2->RowCount;
    const int visible = StringGrid2->Height / std::max(int(StringGrid2->DefaultRowHeight), 1);
    // Nothing to do when the bar already has a usable page or all rows fit. The last test also
    // keeps the divisor rows - visible above 0.
    if ((bar.nPage != 0 && int(bar.nPage) <= bar.nMax) || StringGrid2->Height <= 0 || visible >= rows) return;
    // For 41 rows with 11 visible and a range of 0 to 127, this is 126 / 30 = 4.2 and the step 4.
    // The page becomes int(11 * 4.2) = 46 and the maximum 4 * ((127 + 46 - 1) / 4) = 172, a whole
    // number of steps.
    const double unrounded = double(bar.nMax - bar.nMin - 1) / double(rows - visible);
    const int step = int(unrounded);
    // A step of 0 would divide by zero below.
    if (step <= 0) return;
    bar.nPage = UINT(int(double(visible) * unrounded));
    bar.nMax = bar.nMin + step * ((bar.nMax + int(bar.nPage) - bar.nMin - 1) / step);
    // SIF_POS is left out, so the call sets range and page without giving a new thumb position.
    bar.fMask = SIF_RANGE | SIF_PAGE;
    SetScrollInfo(StringGrid2->Handle, SB_VERT, &bar, TRUE);
}

void TDrawView::PlaceCmdBox()
{
    if (!CmdBox || !HandleAllocated()) return;
    RECT client;
    ::GetClientRect(Handle, &client);
    int left;
    // Beside a panel on the right the box ends just before it: panel at 581 and box 100 wide give
    // 480. Otherwise it goes to the right edge of the window with room for cmdBox: 800 - 60 - 100
    // - 3 = 637.
    if (Panel1->Visible && Panel1->Align != alLeft)
        left = Panel1->Left - CmdBox->width - 1;
    else
        left = client.right - (cmdBox ? cmdBox->width : 0) - CmdBox->width - 3;
    CmdBox->MoveTo(left, client.top + 1);
}

void TDrawView::LoadPositionMarks()
{
    // Cleared before any of the early returns, so marks of the previous instrument never stay on
    // the chart.
    std::memset(PositionMarks, 0, sizeof PositionMarks);
    std::memset(OrderMarks, 0, sizeof OrderMarks);
    const TMarketData* market = StockMarket(attr.stock);
    const STKINFO* info = GetStockInfo(attr.stock);
    if (!market || !info || !market->IsTradableType(info->type)) return;
    const char* alias = GetStockAlias(attr.stock);
    if (!alias) return;
    // One byte longer than the alias and zeroed, so the copy is terminated even when the alias
    // fills its field.
    char code[STOCK_ALIAS_SIZE + 1] = {};
    std::memcpy(code, alias, strnlen(alias, STOCK_ALIAS_SIZE));
    if (!code[0]) return;
    char converted[32] = {};
    // For these two markets a second spelling without the third character is passed along: SR1405
    // becomes SR405. For others, or codes of another length, it stays empty.
    if ((market->marketKey == 2200 || market->marketKey == 2201) && std::strlen(code) == 6) {
        converted[0] = code[0];
        converted[1] = code[1];
        std::memcpy(converted + 2, code + 3, 3);
    }
    if (ViewHost* host = GetViewHost())
        host->GetChartTradeMarks("", code, converted, PositionMarks, 4, OrderMarks, 4, attr.stock);
}

// ---- event handlers ----

void TDrawView::ReleaseHeld()
{
    // FormClose and the destructor both come here; the flag makes the second call do nothing.
    if (heldReleased) return;
    heldReleased = true;
    // Without a window, revoking, discarding the hand-off and unsubscribing are skipped, but the
    // memory, the drop target and the list reference are still given back.
    HWND window = HandleAllocated() ? GetHandle() : nullptr;
    if (DropTarget) {
        if (window) RevokeDragDrop(window);
        DropTarget->Release();
        DropTarget = nullptr;
    }
    if (window) DropHandOffDiscard(window);
    stockList.Release();
    for (int32_t* agent : {&TrendAgent, &RecentTickAgent, &TickAgent}) {
        if (*agent != -1 && window)
            CDataAgent::Unsubscribe(*agent, reinterpret_cast<intptr_t>(window), AGENT_BY_WINDOW);
        *agent = -1;
    }
    // Zeroed before the memory goes, so the capacity does not outlive the index it describes.
    TickIndexCapacity = 0;
    if (TickIndex) MemFree(TickIndex);
    TickIndex = nullptr;
    delete CmdBox;
    // Methods such as PlaceCmdBox test this pointer and return early once it is null.
    CmdBox = nullptr;
    ShowConverted = 0;
}

void TDrawView::FormClose(TObject* sender, TCloseAction& action)
{
    HWND window = HandleAllocated() ? GetHandle() : nullptr;
    // The drop target goes before the base class closes the view, so nothing can be dropped on it
    // meanwhile. ReleaseHeld then finds the pointer null and leaves this part out.
    if (DropTarget) {
        if (window) RevokeDragDrop(window);
        DropTarget->Release();
        DropTarget = nullptr;
    }
    TMultiViewChild::FormClose(sender, action);
    ReleaseHeld();
    // Set last, so it overrides whatever action the base class chose.
    action = caFree;
}

void TDrawView::FormContextPopup(TObject*, TPoint mousePos, bool& handled)
{
    // The event gives client coordinates, while the popup menu is placed in screen coordinates.
    TPoint screen = ClientToScreen(mousePos);
    ShowContextMenu(screen.x, screen.y);
    handled = true;
}

void TDrawView::FormMouseMove(TObject*, TShiftState, int x, int y)
{
    // Stored even while the cross is off. EraseCross draws at this point, so it has to match the
    // place TrackCursor drew last.
    MouseX = x;
    MouseY = y;
    // Mouse messages can arrive without a move; this keeps one from bringing back a cross that was
    // just erased at the same point.
    if (!CrossEnabled || (x == CrossX && y == CrossY)) return;
    TrackCursor(x, y, !CrossShown);
    CrossShown = 1;
}

void TDrawView::FormPaint(TObject*) { EraseCross(); }

void TDrawView::FormResize(TObject*)
{
    ChartRect = RECT{0, 0, ClientWidth, ClientHeight};
    // With a panel of 219 the limit is 319: at 319 or less the panel is hidden, from 320 it
    // returns. N5 stays checked while it is hidden, which is how the user's choice survives a
    // narrow window.
    const int limit = Panel1->Width + 100;
    if (N5->Checked && !Panel1->Visible && ClientWidth > limit)
        Panel1->Visible = true;
    else if (ClientWidth <= limit && Panel1->Visible)
        Panel1->Visible = false;
    PriceVolume->SetBounds(0, 0, Panel1->Width, std::max(Panel1->Height - TabChooser->Height, 0));
    PlaceCmdBox();
    if (Panel1->Height < MsgPageHeight) DrawMsgPage();
}

void TDrawView::Panel1Click(TObject*) { Activate(); }

void TDrawView::Panel1Resize(TObject*)
{
    // At least 1, because the height is divided by it below.
    const int rowHeight = std::max(int(StringGrid1->DefaultRowHeight), 1);
    int space = Panel1->Height - MsgPage->Height - (TabChooser->Visible ? TabChooser->Height : 0);
    // Rounded down to whole rows: 205 pixels with rows of 16 give 192, so no cut-off row shows at
    // the bottom.
    const int height = std::max(space / rowHeight * rowHeight, 0);
    StringGrid1->SetBounds(0, MsgPage->Height, Panel1->Width + 10, height);
    StringGrid2->SetBounds(0, MsgPage->Height, Panel1->Width, height);
    PaintBox1->SetBounds(0, MsgPage->Height, Panel1->Width, height);
    PriceVolume->SetBounds(0, 0, Panel1->Width, std::max(Panel1->Height - TabChooser->Height, 0));
    LayoutRelatedGrid();
    // Posted rather than called, so the rows are scrolled into place by FixTickGridScroll after
    // this resize has finished.
    if (HandleAllocated()) PostMessageA(Handle, WM_TICKGRID_FIXUP, 0, 0);
}

void TDrawView::N5Click(TObject*)
{
    // Also reached through WM_VIEW_TOGGLE_INFO with a null sender, so the sender must not be used
    // here.
    N5->Checked = !N5->Checked;
    Panel1->Visible = N5->Checked;
    PlaceCmdBox();
    InfoWindowToggled();
    Invalidate();
}

// Length counts bytes, so a caption of one double-byte character gives 2 * 6 + 24 = 36 pixels.
int TDrawView::TabChooserMeasureTab(const AnsiString& caption) const { return caption.Length() * 6 + 24; }

void TDrawView::TabChooserDrawBackGround(TObject*, HDC dc, RECT* rect)
{
    HBRUSH back = CreateSolidBrush(StyleColour(1));
    FillRect(dc, rect, back);
    DeleteObject(back);
    HPEN pen = CreatePen(PS_SOLID, 1, StyleColour(14));
    HGDIOBJ old = SelectObject(dc, pen);
    Line(dc, rect->left, rect->top, rect->right, rect->top);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void TDrawView::TabChooserDrawItem(TObject*, HDC dc, RECT* rect, AnsiString caption, bool selected, bool hot)
{
    const int L = rect->left, T = rect->top, R = rect->right, B = rect->bottom;
    HPEN frame = CreatePen(PS_SOLID, 1, StyleColour(14));
    HGDIOBJ oldPen = SelectObject(dc, frame);
    if (selected) {
        // The first tab starts at x = 0 and needs no inset; later ones begin a pixel further in.
        const int e = L != 0 ? 1 : 0;
        // Drawn in the background colour over the line TabChooserDrawBackGround put along the top,
        // so the selected tab opens into the page above it.
        HPEN open = CreatePen(PS_SOLID, 1, StyleColour(1));
        SelectObject(dc, open);
        Line(dc, L - 1, T, R + 2, T);
        SelectObject(dc, frame);
        DeleteObject(open);
        Line(dc, R, T + 2, R, B - 2);
        Line(dc, L + 1 + e, B - 1, R - 1, B - 1);
        const COLORREF c = StyleColour(14);
        SetPixel(dc, R + 1, T + 1, c);
        SetPixel(dc, R - 1, B - 2, c);
        SetPixel(dc, L + e, B - 2, c);
        SetPixel(dc, L - 1, T + 1, c);
    } else {
        Line(dc, R, T + 2, R, B - 2);
    }
    SelectObject(dc, oldPen);
    DeleteObject(frame);

    char text[32] = {};
    // At most 31 bytes go into the zeroed 32, so the text stays terminated.
    std::strncpy(text, caption.c_str(), 31);
    // A selected or hot tab has its caption one pixel higher than the others.
    RECT r{L, T + (selected || hot ? 2 : 3), R, B + (selected || hot ? 2 : 3)};
    SetTextColor(dc, StyleColour(30));
    SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, text, -1, &r, DT_CENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

bool TDrawView::TabChooserLButtonDown(TObject*, int item, int)
{
    Activate();
    // A negative item, or the tab already chosen, changes nothing; the view is activated in either
    // case.
    if (item >= 0 && item != TabChooser->TabIndex) TabChooser->TabIndex = item;
    return true;
}

void TDrawView::TabChooserChange(int newIndex)
{
    // Also catches the -1 that FillSideTabs sets while it rebuilds the tabs.
    if (newIndex < 0 || newIndex >= TabChooser->Tabs->Count) return;
    TickBrowse = 0;
    const AnsiString caption = TabChooser->Tabs->Get(newIndex);
    if (CaptionIs(caption, "价")) {
        PriceVolume->Visible = true;
        // The price page covers the panel from the top down to the tabs, so this is the one tab
        // that hides the quote page; the other branches must show it again.
        MsgPage->Visible = false;
        PriceVolume->SetBounds(0, 0, Panel1->Width, std::max(Panel1->Height - TabChooser->Height, 0));
        // Subscribed the first time the tab is opened. Switching to another tab here keeps the
        // subscription; ReleaseHeld ends it.
        if (TickAgent == -1)
            TickAgent = CDataAgent::Subscribe(attr.stock, AGENT_TICKS, 0, reinterpret_cast<intptr_t>(GetHandle()),
                                              AGENT_BY_WINDOW);
        PVHoverPrice = -1;
        PriceVolume->Invalidate();
        StringGrid1->Visible = false;
        PaintBox1->Visible = false;
        StringGrid2->Visible = false;
    } else if (CaptionIs(caption, "资")) {
        PriceVolume->Visible = false;
        StringGrid1->Visible = false;
        PaintBox1->Visible = true;
        MsgPage->Visible = true;
        StringGrid2->Visible = false;
    } else if (CaptionIs(caption, "权")) {
        PriceVolume->Visible = false;
        PaintBox1->Visible = false;
        StringGrid1->Visible = false;
        MsgPage->Visible = true;
        StringGrid2->Visible = true;
        LayoutRelatedGrid();
    } else {
        // The 笔 tab, and any caption not matched above, ends in the tick list, which is laid out
        // before it is shown.
        PriceVolume->Visible = false;
        MsgPage->Visible = true;
        LayoutTickGrid(true);
        StringGrid1->Visible = true;
        PaintBox1->Visible = false;
        StringGrid2->Visible = false;
    }
}

// ---- messages ----

void TDrawView::FixTickGridScroll()
{
    if (!Panel1->Visible || StringGrid1->Height < 1) return;
    const int rowHeight = std::max(int(StringGrid1->DefaultRowHeight), 1);
    const int rows = StringGrid1->RowCount;
    // The inner max keeps the upper bound from falling below 1, as std::clamp requires. A height
    // of 192 with rows of 16 shows 12 rows.
    const int visible = std::clamp(StringGrid1->Height / rowHeight, 1, std::max(rows, 1)) - StringGrid1->FixedRows;
    // While TickBrowse is set the list stays where the user left it. Otherwise it goes to the
    // first row or to the end: with 500 rows, no fixed ones and 12 visible, the top row is 488 and
    // the selected one 499.
    if (!TickBrowse && rows > 0) {
        if (attr.property & 1) {
            SetTopRowQuietly(StringGrid1, StringGrid1->FixedRows);
            StringGrid1->Row = StringGrid1->FixedRows;
        } else {
            SetTopRowQuietly(StringGrid1, std::max(rows - visible, 0));
            StringGrid1->Row = rows - 1;
        }
    }
    if (StringGrid2->RowCount > StringGrid2->FixedRows) {
        SetTopRowQuietly(StringGrid2, StringGrid2->FixedRows);
        StringGrid2->Row = StringGrid2->FixedRows;
    }
}

void TDrawView::TakeDroppedInstrument(WPARAM number)
{
    Activate();
    STKPTR stock;
    // The message carries only a number, which is exchanged here for the instrument dropped on
    // this window. If that fails, the chart keeps its instrument.
    if (TakeDroppedStock(Handle, uint32_t(number), stock)) Notify(NOTIFY_SHOW_STOCK, stock, stock.market, 0);
}

void TDrawView::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_SIZE: PostMessageA(Handle, WM_PAINT, 0, 0); break;
    case WM_PAINT:
        if (CrossShown) InvalidateRect(Handle, nullptr, TRUE);
        break;
    case WM_NCPAINT:
    // The cross is taken away when the mouse moves onto the window frame or the frame is redrawn.
    case WM_NCMOUSEMOVE: EraseCross(); break;
    case WM_TICKGRID_FIXUP:
        FixTickGridScroll();
        // The view's own messages end here with a result of 0; the cases that break out of the
        // switch still go to the base class.
        m.Result = 0;
        return;
    case WM_DROP_HANDOFF:
        TakeDroppedInstrument(m.WParam);
        m.Result = 0;
        return;
    case WM_VIEW_TOGGLE_INFO:
        N5Click(nullptr);
        m.Result = 0;
        return;
    default: break;
    }
    TChildView::WndProc(m);
}
