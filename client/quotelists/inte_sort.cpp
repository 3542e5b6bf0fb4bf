/*
 * Ranks the members of one type block by six kinds of server reading and draws the leaders in nine
 * child windows. Refresh starts a cycle by raising the cycle number and asking for sub-type 1; a
 * reply comes in as WM_RANKING_READY, and LoadRankingReply turns its file into values, sorts them,
 * copies the head of the order into panels and asks for the next sub-type. The hand-back number
 * ties a reply to its cycle, so a refresh or a block switch makes replies still under way stale.
 * The arrays stocks and values are scratch space that the next reply overwrites, while the panels
 * hold copies and share one ISCLAYOUT. The selection is currentPanel plus the selected row of that
 * panel.
 */
#include "inte_sort.h"

#include "foundation/display_settings.h"
#include "foundation/file_helpers.h"
#include "foundation/mem_heap.h"
#include "marketdata/blocks.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "network/info_replies.h"
#include "network/normal_clnt.h"
#include "network/service_rights.h"
#include "platform/files/fileapi.h"
#include "platform/windows/keys.h"
#include "views/cmd_box.h"
#include "views/column_values.h"
#include "views/draw_view.h"
#include "views/multi_view_main.h"
#include "views/view_defaults.h"
#include "views/view_helpers.h"
#include "views/view_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Indexed by panel number, so the order must agree with the panel numbers LoadRankingReply fills:
// sub-type 1 goes to panels 0 and 3, 6 to 1 and 4, 2 to 2 and 5, 3 to 6, 4 to 7 and 5 to 8.
const char* const kTitles[INTE_SORT_PANELS] = {
    "今日涨幅排名▲", "5分钟涨幅排名▲", "今日委比排名▲", "今日跌幅排名▼",   "5分钟跌幅排名▼",
    "今日委比排名▼", "今日振幅排名▲",  "今日量比排名▲", "今日总金额排名▲",
};

struct TypeBlock {
    int key;
    const char* code;
};
// TypeBlockIds turns these pairs into block ids on demand. Its callers hold arrays of six, so a
// change in the number of entries must be made there too.
constexpr TypeBlock kTypeBlocks[6] = {{1000, "SHSE2"}, {1000, "SHSE3"}, {1000, "SHSE8"},
                                      {1001, "SZSE2"}, {1001, "SZSE3"}, {1001, "SZSE10"}};

// The ranking column each sub-type asks with, and the sub-type asked after it.
int32_t ColumnOf(int32_t subType)
{
    // The -1 does not reach the server: Refresh asks with 1 and LoadRankingReply with a non-zero
    // result of NextSubType, which have a column here.
    switch (subType) {
    case 1: return 11;
    case 6: return 21;
    case 2: return 20;
    case 3: return 12;
    case 4: return 13;
    case 5: return 8;
    default: return -1;
    }
}
int32_t NextSubType(int32_t subType)
{
    // The 0 after sub-type 5 ends the cycle, because LoadRankingReply sends nothing for it.
    switch (subType) {
    case 1: return 6;
    case 6: return 2;
    case 2: return 3;
    case 3: return 4;
    case 4: return 5;
    default: return 0;
    }
}
// Bytes per record: four for market key and index, then two 32-bit integers or one double (12 in
// total), three integers (16) or two doubles (20). The buffer in LoadRankingReply is sized for the
// largest.
size_t RecordSize(int32_t subType)
{
    switch (subType) {
    case 1:
    case 6:
    case 5: return 12;
    case 2:
    case 4: return 20;
    case 3: return 16;
    default: return 0;
    }
}
// What a member keeps when its record is missing, short or for another instrument. For sub-type 1
// the huge negative number lands at the end of a descending sort and is drawn as "---"; a volume
// ratio falls back to the neutral 1.
double InitialValue(int32_t subType)
{
    if (subType == 1) return -INTE_SORT_NONE;
    if (subType == 4) return 1.0;
    return 0.0;
}

// The readers copy bytes instead of casting the pointer, because fields lie unaligned in a record:
// its doubles start at offsets 4 and 12.
int32_t I32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
double F64(const uint8_t* p)
{
    double v;
    std::memcpy(&v, p, 8);
    return v;
}
uint16_t U16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Points into the live quote table, so a write through it changes the quote itself, as sub-type 1
// does. Null when the market, its table or the index is out of range.
STKREAL* QuoteOf(const STKPTR& s)
{
    TMarketData* m = s.market < MarketCount ? MarketTable[s.market] : nullptr;
    return m && m->reals && s.index < m->stockCount ? &m->reals[s.index] : nullptr;
}

// Theme numbers count from 1, the array from 0.
COLORREF Theme(int number) { return COLORREF(uint32_t(ThemeColors[number - 1])); }

// The value flags of sub-types 6 and 2: up, unchanged or (none) down.
uint32_t SignFlags(double value)
{
    // Cuts to thousandths first, so tiny changes count as unchanged: 0.0004 gives 0 and 0x08,
    // 0.012 gives 12 and 0x02, -0.5 gives -500 and no flag.
    const double t = std::trunc(value * 1000.0);
    return t > 0 ? 0x02u : t == 0 ? 0x08u : 0u;
}

}  // namespace

// ---- one panel ------------------------------------------------------------------------------

InteSortChild::InteSortChild(TInteSort* owner, ISCLAYOUT* layout, int32_t index, const char* title)
    : layout(layout), items(20), title(title), owner(owner), index(index)
{
}

// The title takes up one row height as well. With a height of 20, y = 45 is past 40 but below 60
// and gives row 1. A press on the title gives row 0, one below the last row gives the last, and
// the result may be a row that holds no item.
int32_t InteSortChild::RowAtY(int32_t y) const
{
    const int32_t h = std::max(layout->rowHeight, 1);
    if (y < h) return 0;
    for (int32_t i = 1; i <= layout->rows; ++i)
        if (y < h * (i + 1)) return i - 1;
    return std::max(layout->rows - 1, 0);
}

// Redraws the whole panel, background first, because the bitmap behind dc is shared and may still
// hold another panel's picture.
void InteSortChild::Paint(HDC dc)
{
    const int32_t w = clientWidth, h = clientHeight, rh = layout->rowHeight, nw = layout->nameWidth;
    // Inverting the background's colour bits gives the colour for frame, title and line, for
    // example white on black.
    const COLORREF back = Theme(17), fore = back ^ 0xFFFFFF;
    SetBkMode(dc, TRANSPARENT);
    RECT all{0, 0, w, h};
    HBRUSH fill = CreateSolidBrush(back);
    FillRect(dc, &all, fill);
    DeleteObject(fill);
    HBRUSH frame = CreateSolidBrush(fore);
    FrameRect(dc, &all, frame);
    DeleteObject(frame);
    HPEN pen = CreatePen(PS_SOLID, 1, fore);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    MoveToEx(dc, 0, rh, nullptr);
    LineTo(dc, w, rh);
    SelectObject(dc, oldPen);
    DeleteObject(pen);

    HGDIOBJ oldFont = layout->font ? SelectObject(dc, layout->font) : nullptr;
    SetTextColor(dc, fore);
    RECT head{0, 1, w, rh};
    DrawTextA(dc, title.c_str(), -1, &head, DT_CENTER | DT_VCENTER | DT_SINGLELINE);

    // The room right of the name is split 19 to 29 between price and value. With w = 300 and nw =
    // 60 there are 240 pixels: the price gets 95 and ends at x = 155, the value gets the other
    // 145.
    const int32_t r = w - nw;
    const int32_t priceRight = nw + r * 19 / 48;
    const int32_t priceRoom = r * 19 / 48, valueRoom = r * 29 / 48;
    // A text wider than its column shows as "*".
    auto cell = [&](const char* text, RECT rect, int32_t room, COLORREF colour) {
        SIZE size{0, 0};
        GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &size);
        SetTextColor(dc, colour);
        DrawTextA(dc, size.cx > room ? "*" : text, -1, &rect, DT_RIGHT | DT_TOP);
    };
    // The panels of sub-types 2 (panels 2 and 5) and 4 (panel 7) show three decimals.
    const bool threeDecimals = index == 2 || index == 5 || index == 7;
    // Bounded both by the rows that fit and by the items loaded, since FillPanel usually stores
    // more than a low window can show.
    for (int32_t i = 0; i < layout->rows && i < items.GetCount(); ++i) {
        const ISCI& it = items.GetData()[i];
        const int32_t top = rh * (i + 1) + 2, bottom = top + rh;
        RECT name{0, top, nw, bottom};
        SetTextColor(dc, Theme(47));
        DrawTextA(dc, it.name, int(strnlen(it.name, sizeof it.name)), &name, DT_RIGHT | DT_TOP);

        char text[64];
        if (it.price == 0)
            std::snprintf(text, sizeof text, "---");
        else
            std::snprintf(text, sizeof text, "%.2f", it.price);
        // The order of the tests matters because flags can be set together: unchanged wins over no
        // price, and no price over up. With none of them set the price is down.
        const COLORREF priceColour = (it.flags & 0x80)   ? Theme(20)
                                     : (it.flags & 0x40) ? Theme(48)
                                     : (it.flags & 0x20) ? Theme(21)
                                                         : Theme(19);
        cell(text, RECT{nw, top, priceRight, bottom}, priceRoom, priceColour);

        // Both signs mark a missing reading: the descending sort needs it negative, the ascending
        // one positive, so that it ends up last in either.
        if (it.value == INTE_SORT_NONE || it.value == -INTE_SORT_NONE)
            std::snprintf(text, sizeof text, "---");
        else
            std::snprintf(text, sizeof text, threeDecimals ? "%.3f" : "%.2f", it.value);
        const COLORREF valueColour = (it.flags & 0x08)   ? Theme(20)
                                     : (it.flags & 0x04) ? Theme(48)
                                     : (it.flags & 0x02) ? Theme(21)
                                                         : Theme(19);
        cell(text, RECT{priceRight, top, w - 4, bottom}, valueRoom, valueColour);
    }
    if (oldFont) SelectObject(dc, oldFont);

    // Drawn last so that the frame lies over the row's text. A panel without the selection holds
    // -1.
    if (selected >= 0) {
        const int32_t top = rh * (selected + 1) + 2;
        RECT box{2, top, w - 2, top + rh - 1};
        HBRUSH b = CreateSolidBrush(Theme(26));
        FrameRect(dc, &box, b);
        DeleteObject(b);
    }
}

LRESULT InteSortChild::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        HDC memory = CreateCompatibleDC(dc);
        // Drawing goes to the shared bitmap and is then copied to the window in one step, which
        // avoids flicker.
        HGDIOBJ old = layout->bitmap ? SelectObject(memory, layout->bitmap) : nullptr;
        Paint(memory);
        BitBlt(dc, 0, 0, clientWidth, clientHeight, memory, 0, 0, SRCCOPY);
        // The bitmap has to leave this device context again, since another panel selects it next
        // and WM_SIZE may delete it.
        if (old) SelectObject(memory, old);
        DeleteDC(memory);
        EndPaint(window, &ps);
        // Panel 2 is the top right cell of the grid; after its repaint the command box is drawn
        // anew too.
        if (index == 2 && owner->cmdBox) owner->cmdBox->Refresh();
        return 0;
    }
    case WM_SIZE: {
        const LRESULT r = EWnd::WindowProc(msg, wParam, lParam);
        // One bitmap for all nine panels, grown to the largest of them.
        const int32_t w = LOWORD(uintptr_t(lParam)), h = HIWORD(uintptr_t(lParam));
        // Width is in the low word and height in the high word, matching how bitmapSize is put
        // together below.
        const int32_t bw = int32_t(layout->bitmapSize & 0xFFFF), bh = int32_t(layout->bitmapSize >> 16);
        if (!layout->bitmap || w > bw || h > bh) {
            // Each dimension grows by itself: a 400 x 200 bitmap and a 300 x 250 panel lead to 400
            // x 250, so the panels sized earlier still fit.
            const int32_t nw = std::max(w, layout->bitmap ? bw : 0), nh = std::max(h, layout->bitmap ? bh : 0);
            if (nw > 0 && nh > 0) {
                HDC dc = GetDC();
                HBITMAP made = CreateCompatibleBitmap(dc, nw, nh);
                ReleaseDC(dc);
                // The old bitmap goes once the new one exists; if creation fails, the panels go on
                // with the old.
                if (made) {
                    if (layout->bitmap) DeleteObject(layout->bitmap);
                    layout->bitmap = made;
                    layout->bitmapSize = uint32_t(nw & 0xFFFF) | uint32_t(nh & 0xFFFF) << 16;
                }
            }
        }
        return r;
    }
    case WM_LBUTTONDOWN: owner->PanelPressed(index, GET_Y_LPARAM(lParam)); break;
    // The first press of the double click has already selected the row, so the posted Enter
    // reaches PanelKey with the right item.
    case WM_LBUTTONDBLCLK: PostMessageA(owner->Handle, WM_KEYDOWN, VK_RETURN, 0); break;
    case WM_RBUTTONUP: {
        // Sets the check mark before the menu is shown. The menu wants screen coordinates, hence
        // the conversion that follows.
        owner->PopupMenu1Popup();
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::ClientToScreen(window, &at);
        if (ViewHost* host = GetViewHost()) host->PopupMenu(owner->PopupMenu1, at.x, at.y);
        break;
    }
    default: break;
    }
    return EWnd::WindowProc(msg, wParam, lParam);
}

// ---- the view -------------------------------------------------------------------------------

TInteSort::TInteSort(TMultiViewMain* owner, const VIEW_ATTR_15* attr, MVCDATA_16* record, ViewHistory* history,
                     PageNode* node)
    : TChildView(owner, nullptr, record, history, node)
{
    TakeViewAttributes(this, attr, VIEW_KIND_RANKING);
    InitViewAttr(VIEW_KIND_KLINE, &chartAttr);
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnPaint = [this](TObject* s) { FormPaint(s); };
    OnResize = [this](TObject* s) { FormResize(s); };
    OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyDown(s, key, shift); };
    PopupMenu1.name = "PopupMenu1";
    ViewMenuItem niss;
    niss.name = "NISS1";
    niss.caption = "联动(&S)";
    niss.onClick = [this] { NISS1Click(); };
    PopupMenu1.items.push_back(niss);

    // Both arrays have the fixed room of INTE_SORT_ROOM entries, and each place that sets count
    // from a block caps it at that number. They must exist before FillFromBlock, which stores
    // nothing without stocks.
    stocks = static_cast<STKPTR*>(MemAlloc(int32_t(sizeof(STKPTR) * INTE_SORT_ROOM)));
    values = static_cast<double*>(MemAlloc(int32_t(sizeof(double) * INTE_SORT_ROOM)));
    FillFromBlock(RankedBlock());
    for (int32_t i = 0; i < INTE_SORT_PANELS; ++i) {
        panels[i] = new InteSortChild(this, &layout, i, kTitles[i]);
        // Created with no size; FormResize places the panels once the view has its own.
        panels[i]->Create(0, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, Handle);
    }
    currentPanel = 0;
    panels[0]->selected = 0;
    if (cmdBox) {
        cmdBox->UpdateColors();
        cmdBox->Refresh();
    }
}

TInteSort::~TInteSort() { FreeAll(); }

// Runs from FormClose and again from the destructor, so pointers are cleared and the layout is
// reset to let the second call find nothing. The panels go first, as they hold pointers to the
// layout and its bitmap.
void TInteSort::FreeAll()
{
    for (InteSortChild*& p : panels) {
        if (p) {
            p->Destroy();
            delete p;
        }
        p = nullptr;
    }
    if (stocks) MemFree(stocks);
    if (values) MemFree(values);
    stocks = nullptr;
    values = nullptr;
    count = 0;
    if (layout.font) DeleteObject(layout.font);
    if (layout.bitmap) DeleteObject(layout.bitmap);
    layout = ISCLAYOUT{};
    fontHeight = 0;
}

// An unknown block, or one without members, leaves the count at 0 rather than keeping the former
// members.
void TInteSort::FillFromBlock(uint16_t blockId)
{
    count = 0;
    const BLOCKINFO* b = FindBlockById(int16_t(blockId));
    if (!b || !b->members || !stocks) return;
    count = std::min<int32_t>(b->memberCount, INTE_SORT_ROOM);
    for (int32_t i = 0; i < count; ++i) stocks[i] = b->members[i].ToStkPtr();
}

void TInteSort::TypeBlockIds(int32_t ids[6])
{
    for (int32_t i = 0; i < 6; ++i) {
        // The id is confirmed against the block table, so a caller can look up a result other than
        // -1 at once.
        const int id = GetTypeBlockId(kTypeBlocks[i].key, kTypeBlocks[i].code);
        ids[i] = FindBlockById(int16_t(id)) ? id : -1;
    }
}

// Cycle in the upper 13 bits, sub-type in the lower three: cycle 5 with sub-type 6 gives 5 * 8 + 6
// = 46, from which IsCurrentReply takes back 5 and WndProc 6.
uint16_t TInteSort::HandBack(int32_t subType) const { return uint16_t(uint32_t(cycle & 0x1FFF) << 3 | uint32_t(subType & 7)); }

// Compares the 13 bits that fit into the hand-back value, so cycle 8192 counts as 0 on both sides.
bool TInteSort::IsCurrentReply(uint32_t handBack) const { return (handBack >> 3 & 0x1FFF) == (cycle & 0x1FFFu); }

void TInteSort::SendRequest(int32_t subType)
{
    if (!CurrentNormalClnt) return;
    TNormalClnt::RequestSortData(0, uint32_t(ColumnOf(subType)), RankedBlock(), nullptr, intptr_t(requestTag),
                                 HandBack(subType));
}

// Asks for nothing unless the ranked block is one of the six type blocks and the user holds the
// right for its market. In those cases the cycle number stays as it was.
void TInteSort::Refresh()
{
    if (!CurrentNormalClnt) return;
    int32_t ids[6];
    TypeBlockIds(ids);
    for (int32_t id : ids) {
        const BLOCKINFO* b = id >= 0 ? FindBlockById(int16_t(id)) : nullptr;
        if (!b || id != RankedBlock()) continue;
        if (!HasMarketRight(uint8_t(b->market), b->type)) return;
        // A new cycle: what an older one still brings is dropped.
        ++cycle;
        SendRequest(1);
        return;
    }
}

void TInteSort::SwitchBlock(uint16_t blockId)
{
    const BLOCKINFO* b = FindBlockById(int16_t(blockId));
    // A block that cannot be ranked leaves the present block and its panels as they are.
    if (!b || !b->members) return;
    attr.blocks[0] = blockId;
    attr.blockCount = std::max<uint32_t>(attr.blockCount, 1);
    FillFromBlock(blockId);
    // Replies asked for the old block are stale even when no new cycle starts.
    ++cycle;
    Refresh();
}

// The block id comes in p1 here and is accepted if it is one of the six type blocks. The test p1
// >= 0 keeps a -1 from matching the -1 that stands for a missing block.
int32_t TInteSort::Notify(int32_t code, STKPTR, int32_t p1, intptr_t)
{
    if (code == NOTIFY_REFRESH && p1 == 1) {
        Refresh();
    } else if (code == NOTIFY_SHOW_STOCK && p1 != RankedBlock()) {
        int32_t ids[6];
        TypeBlockIds(ids);
        if (std::find(ids, ids + 6, p1) != ids + 6 && p1 >= 0) SwitchBlock(uint16_t(p1));
    }
    return 1;
}

// FormResize ignores calls made before initialised is set, so the layout is asked for again here.
void TInteSort::InitView() { FormResize(this); }

void TInteSort::ApplyStyle()
{
    // Panels keep no colours of their own: Paint reads the theme, so a redraw is enough.
    for (int32_t i = 0; i < INTE_SORT_PANELS; ++i) PanelRepaint(i);
    if (cmdBox) {
        cmdBox->UpdateColors();
        cmdBox->Refresh();
    }
}

// Shows where the panels do not reach: a width of 1001 gives three panels of 333 and leaves two
// pixels at the right.
void TInteSort::FormPaint(TObject*)
{
    HDC dc = Canvas->Handle;
    RECT all{0, 0, ClientWidth, ClientHeight};
    HBRUSH fill = CreateSolidBrush(Theme(1));
    FillRect(dc, &all, fill);
    DeleteObject(fill);
}

void TInteSort::FormResize(TObject*)
{
    if (!initialised || !panels[0] || !HandleAllocated()) return;
    const int32_t W = ClientWidth, H = ClientHeight;
    // The font follows the panel width within 15 to 25: a view 900 wide gives (300 - 4) / 13 = 22.
    const int32_t height = std::clamp((W / 3 - 4) / 13, 15, 25);
    // Row height and name width are measured from the font, so the three change together, and just
    // when the height does.
    if (height != fontHeight) {
        if (layout.font) DeleteObject(layout.font);
        layout.font = CreateFontA(height, 0, 0, 0, FW_THIN, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
        fontHeight = height;
        const SIZE s = panels[0]->GetTextExtent("上证指数", nullptr, layout.font);
        layout.rowHeight = s.cy + 1;
        layout.nameWidth = s.cx + 4;
    }
    const int32_t rh = std::max(layout.rowHeight, 1);
    // A third of the height holds a title and the rows. With H = 600 and a row height of 20 that
    // is (600 - 60) / 60 = 9 rows.
    layout.rows = (H - 3 * rh) / (3 * rh);
    // The first cycle waits for this point because LoadRankingReply uses layout.rows to decide how
    // many items to keep. Later, up to 20 rows are covered by the items already loaded; beyond
    // that the rankings are asked for again.
    if (!firstLayoutDone) {
        firstLayoutDone = true;
        Refresh();
    } else if (layout.rows > 20) {
        Refresh();
    }
    InteSortChild* p = panels[currentPanel];
    // Keeps the selection on a visible row when the window gets lower; with no rows it becomes -1.
    if (p->selected >= layout.rows) p->selected = layout.rows - 1;
    for (int32_t i = 0; i < INTE_SORT_PANELS; ++i) {
        // Column i % 3 and row i / 3, so panel 5 is the last of the middle row. The move itself
        // does not repaint, the redraw after it does.
        MoveWindow(panels[i]->window, (W / 3) * (i % 3), (H / 3) * (i / 3), W / 3, H / 3, FALSE);
        panels[i]->RedrawWindow();
    }
    Invalidate();
}

void TInteSort::PanelRepaint(int32_t p)
{
    if (p >= 0 && p < INTE_SORT_PANELS && panels[p] && panels[p]->window) panels[p]->RedrawWindow();
}

STKPTR TInteSort::SelectedStock() const
{
    const InteSortChild* p = panels[currentPanel];
    // A row can be selected without an item in it, for instance before the first reply; the result
    // is then an empty STKPTR.
    if (!p || p->selected < 0 || p->selected >= p->items.GetCount()) return STKPTR();
    return p->items.GetData()[p->selected].stock;
}

// Moves the selection to the pressed row. The former panel is set to -1 before currentPanel
// changes, which keeps the selection in a single panel; PanelKey follows the same rule.
void TInteSort::PanelPressed(int32_t p, int32_t y)
{
    Activate();
    InteSortChild* panel = panels[p];
    panel->selected = panel->RowAtY(y);
    if (p != currentPanel) {
        panels[currentPanel]->selected = -1;
        PanelRepaint(currentPanel);
        currentPanel = p;
    }
    PanelRepaint(p);
}

bool TInteSort::PanelKey(WPARAM key)
{
    InteSortChild* P = panels[currentPanel];
    const int32_t s = P->selected, r = layout.rows;
    int32_t next = currentPanel, row = s;
    switch (key) {
    case VK_RETURN: {
        // Enter on a row without an item counts as taken but opens nothing.
        if (s < 0 || s >= P->items.GetCount()) return true;
        ViewHost* host = GetViewHost();
        // Reset before stock and block are filled in, so nothing from the chart opened before is
        // carried over. Without a host the K-line view is chosen.
        InitViewAttr(host && host->TrendChartFirst() ? VIEW_KIND_TREND : VIEW_KIND_KLINE, &chartAttr);
        chartAttr.stock = P->items.GetItems()[s].stock;
        chartAttr.blockId = RankedBlock();
        // Sent, so the attributes are read before another Enter rewrites them.
        if (HWND main = host ? host->MainWindowHandle() : nullptr)
            SendMessageA(main, WM_OPEN_VIEW_WITH_ATTRIBUTES, 0, reinterpret_cast<LPARAM>(&chartAttr));
        return true;
    }
    // Left and right wrap within a grid row and keep the row number: left from panel 3 goes to 5,
    // right from 5 to 3.
    case VK_LEFT: next = currentPanel % 3 == 0 ? currentPanel + 2 : currentPanel - 1; break;
    case VK_RIGHT: next = currentPanel % 3 == 2 ? currentPanel - 2 : currentPanel + 1; break;
    case VK_UP:
        if (s > 0) {
            row = s - 1;
        } else {
            // Up from the first row enters the last row of the panel above, wrapping from top to
            // bottom: panel 4 goes to 1, panel 1 to 7.
            next = currentPanel < 3 ? currentPanel + 6 : currentPanel - 3;
            row = r - 1;
        }
        break;
    case VK_DOWN:
        if (s + 1 == r) {
            // Down from the last row is the mirror image and enters row 0: panel 4 goes to 7,
            // panel 7 to 1.
            next = currentPanel >= 6 ? currentPanel - 6 : currentPanel + 3;
            row = 0;
        } else {
            row = s + 1;
        }
        break;
    default: return false;
    }
    if (next != currentPanel) {
        P->selected = -1;
        PanelRepaint(currentPanel);
        currentPanel = next;
    }
    panels[currentPanel]->selected = row;
    PanelRepaint(currentPanel);
    return true;
}

void TInteSort::FormKeyDown(TObject*, WORD& key, TShiftState)
{
    // Posted, so this handler has returned before the container acts on the view.
    if (key == VK_ESCAPE && container)
        PostMessageA(container->Handle, WM_VIEW_BACK, 0, reinterpret_cast<LPARAM>(this));
}

void TInteSort::PopupMenu1Popup()
{
    if (ViewMenuItem* item = PopupMenu1.Find("NISS1")) item->checked = linked != 0;
}

void TInteSort::NISS1Click()
{
    const bool wasOn = linked != 0;
    linked = wasOn ? 0 : 1;
    // Switching the linkage off is also reported to the host; switching it on is not.
    if (wasOn)
        if (ViewHost* host = GetViewHost()) host->UncheckLinkage();
}

void TInteSort::FormClose(TObject* Sender, TCloseAction& Action)
{
    TMultiViewChild::FormClose(Sender, Action);
    FreeAll();
    Action = caFree;
}

// Takes the head of stocks and values as it stands, so the caller sorts first and passes an n no
// larger than count.
void TInteSort::FillPanel(int32_t p, int32_t n, int32_t subType)
{
    InteSortChild* panel = panels[p];
    panel->items.Clear();
    for (int32_t i = 0; i < n; ++i) {
        ISCI it{};
        it.stock = stocks[i];
        // At most 20 bytes are copied into the zeroed 21-byte field, so the name stays terminated.
        if (const STKINFO* info = GetStockInfo(stocks[i]))
            std::memcpy(it.name, info->name, std::min(sizeof it.name - 1, strnlen(info->name, sizeof info->name)));
        double price = 0;
        uint32_t flags = 0;
        if (GetColumnValue(stocks[i], 6, &price) == 0) {
            price = 0;
            flags |= 0x40;
        }
        // Equal prices set 0x80, a rise sets 0x20, and a fall sets neither, which Paint reads as
        // down.
        if (const STKREAL* q = QuoteOf(stocks[i])) {
            if (q->last > q->prevSettle) flags |= 0x20;
            if (q->last == q->prevSettle) flags |= 0x80;
        }
        it.price = price;
        it.value = values[i];
        switch (subType) {
        // Today's change has the same direction as the price, so the price flags are carried over:
        // 0x20 to 0x02, 0x80 to 0x08, 0x40 to 0x04.
        case 1: flags |= (flags & 0x20 ? 0x02 : 0) | (flags & 0x80 ? 0x08 : 0) | (flags & 0x40 ? 0x04 : 0); break;
        case 6:
        case 2: flags |= SignFlags(values[i]); break;
        case 3: flags |= 0x02; break;
        default: flags |= 0x04; break;
        }
        it.flags = flags;
        panel->items.Add(it);
    }
    PanelRepaint(p);
}

// Reads one record per block member, computes the values, sorts them and fills the panels of the
// sub-type. If the block or the file cannot be had, it returns early: the panels keep their items
// and the cycle stops, since the next request is sent at the end.
void TInteSort::LoadRankingReply(const char* path, int32_t subType)
{
    if (subType < 1 || subType > 6 || !stocks || !values) return;
    const BLOCKINFO* b = FindBlockById(int16_t(RankedBlock()));
    if (!b || !b->members) return;
    count = std::min<int32_t>(b->memberCount, INTE_SORT_ROOM);
    const int32_t f = FileOpen(path, "rb");
    if (f < 0) return;
    const size_t size = RecordSize(subType);
    uint8_t record[20];
    for (int32_t i = 0; i < count; ++i) {
        stocks[i] = b->members[i].ToStkPtr();
        values[i] = InitialValue(subType);
        // After the file's end the loop still runs on, so the remaining members get their stock
        // and the initial value.
        if (FileRead(f, record, 1, uint32_t(size)) != size) continue;
        // Records pair with members by position: one naming another
        // instrument says nothing about this member.
        const STKPTR& s = stocks[i];
        const TMarketData* m = s.market < MarketCount ? MarketTable[s.market] : nullptr;
        if (!m || U16(record) != uint16_t(m->marketKey) || U16(record + 2) != s.index) continue;
        switch (subType) {
        case 1: {
            // Change in percent: now 1050 against a reference of 1000 gives 5.0. A zero in either
            // leaves the member without a reading.
            const int32_t now = I32(record + 4), ref = I32(record + 8);
            if (now != 0 && ref != 0) {
                values[i] = double(now - ref) * 100.0 / ref;
                if (STKREAL* q = QuoteOf(s)) {
                    // Fills gaps in the live quote without overwriting what is there. The second
                    // pass for panel 3 computes from that quote and so finds these members too.
                    if (q->last == 0) q->last = now;
                    if (q->prevSettle == 0) q->prevSettle = ref;
                }
            }
            break;
        }
        case 6: {
            const int32_t now = I32(record + 4), before = I32(record + 8);
            if (before != 0) values[i] = double(now - before) * 100.0 / before;
            break;
        }
        case 2: {
            const double bid = F64(record + 4), ask = F64(record + 12);
            // Order imbalance in percent: bid 600 and ask 200 give 400 * 100 / 800 = 50. With both
            // at zero the value stays 0.
            if (bid + ask != 0) values[i] = (bid - ask) * 100.0 / (bid + ask);
            break;
        }
        case 3: {
            const int32_t high = I32(record + 4), low = I32(record + 8), ref = I32(record + 12);
            // Amplitude relative to the reference: high 1060, low 1010 and reference 1000 give
            // 5.0.
            if (ref != 0) values[i] = double(high - low) * 100.0 / ref;
            break;
        }
        case 4: {
            const double volume = F64(record + 4), average = F64(record + 12);
            const MKTTYPE* t = s.type < m->info.typeCount ? &m->info.types[s.type] : nullptr;
            // Volume so far against the average scaled to the minutes passed: 240 minutes a day,
            // volume 3000, average 12000 and 119 elapsed minutes give 240 * 3000 / 12000 / 120 =
            // 0.5. The added minute prevents a division by zero at the start; an average outside
            // the bounds leaves 1.0.
            if (t && average > 0.01 && average < 1e8)
                values[i] = double(t->minutesPerDay) * volume / average / (double(t->elapsedMinutes) + 1.0);
            break;
        }
        case 5: values[i] = F64(record + 4) * 0.0001; break;
        default: break;
        }
    }
    FileClose(f);

    // Keeps at least 20 items where the block has them, so a moderately taller window needs no new
    // request: 9 rows and 50 members give 20, 9 rows and 8 members give 8.
    const int32_t n = std::min(count, std::max(layout.rows, 20));
    switch (subType) {
    case 1:
        SortStocksByKey(stocks, values, count, n, true);
        FillPanel(0, n, 1);
        for (int32_t i = 0; i < count; ++i) {
            // The falling list is computed anew from the live quotes with the positive marker. The
            // values of the first pass would put members without a reading, at -1e15, at the head
            // of an ascending sort.
            values[i] = INTE_SORT_NONE;
            const STKREAL* q = QuoteOf(stocks[i]);
            if (q && q->last != 0 && q->prevSettle != 0) values[i] = double(q->last - q->prevSettle) * 100.0 / q->prevSettle;
        }
        SortStocksByKey(stocks, values, count, n, false);
        FillPanel(3, n, 1);
        break;
    case 6:
        // Here the same values serve both directions. Members without a reading hold 0 and so sit
        // between risers and fallers.
        SortStocksByKey(stocks, values, count, n, true);
        FillPanel(1, n, 6);
        SortStocksByKey(stocks, values, count, n, false);
        FillPanel(4, n, 6);
        break;
    case 2:
        SortStocksByKey(stocks, values, count, n, true);
        FillPanel(2, n, 2);
        SortStocksByKey(stocks, values, count, n, false);
        FillPanel(5, n, 2);
        break;
    case 3:
        SortStocksByKey(stocks, values, count, n, true);
        FillPanel(6, n, 3);
        break;
    case 4:
        SortStocksByKey(stocks, values, count, n, true);
        FillPanel(7, n, 4);
        break;
    case 5:
        SortStocksByKey(stocks, values, count, n, true);
        FillPanel(8, n, 5);
        break;
    default: break;
    }
    // Sent after the panels are filled, because the next reply reuses stocks and values.
    if (const int32_t next = NextSubType(subType)) SendRequest(next);
}

void TInteSort::WndProc(TMessage& m)
{
    if (m.Msg == WM_RANKING_READY) {
        const std::string folder = RankingFolder();
        if (!folder.empty()) {
            // The low word of WParam is the file's number, so 18 means "18.tmp". The number is
            // appended directly, which requires the folder to end in a separator.
            const std::string path = folder + std::to_string(uint32_t(m.WParam) & 0xFFFF) + ".tmp";
            // A reply of an older cycle (another block, or one asked before
            // the last refresh) is deleted unread.
            if (IsCurrentReply(uint32_t(m.LParam) & 0xFFFF)) LoadRankingReply(path.c_str(), int32_t(m.LParam & 7));
            // Removed after loading as well, so reply files do not pile up.
            DeleteFileA(path.c_str());
        }
        m.Result = 0;
        return;
    }
    // Enter and the arrows are taken before the base class sees them; other keys, such as Escape,
    // go on to it.
    if (m.Msg == WM_KEYDOWN && PanelKey(m.WParam)) {
        m.Result = 0;
        return;
    }
    TMultiViewChild::WndProc(m);
}
