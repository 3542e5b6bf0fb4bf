// The status bar: three index entries, the headline ticker, the page-name
// panel, the connection light with the program's title, and the clock. Each
// panel first copies its slice of the skin's background bitmap.
#include "mframe.h"

#include "foundation/display_settings.h"
#include "foundation/configure_mgr.h"
#include "foundation/stkinfo.h"
#include "foundation/string_helpers.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "options/sb_stock_data_center.h"
#include "platform/base/gbk.h"
#include "platform/system/clock.h"
#include "foundation/mem_heap.h"
#include "quotelists/news_index.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "views/multi_view_child.h"
#include "views/multi_view_main.h"
#include "views/trend_chart_port.h"
#include "views/view_defaults.h"
#include "views/view_helpers.h"

#include <cstdio>
#include <cstring>

namespace {

// The sign of height matters to GDI: a negative height such as -12 asks for the character height,
// a positive one such as 16 for the whole cell including internal leading. The caller owns the
// font and must delete it.
HFONT MakeFont(int height, int weight, const char* face)
{
    return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, FF_SWISS, face);
}

SIZE Extent(HDC dc, const char* text, int length)
{
    // Zeroed first, so a failed measurement yields an empty size rather than stray values.
    SIZE s{0, 0};
    GetTextExtentPoint32A(dc, text, length, &s);
    return s;
}

// The text drawn so that it ends at right.
void TextEndingAt(HDC dc, int right, int y, const char* text)
{
    const int n = int(std::strlen(text));
    TextOutA(dc, right - Extent(dc, text, n).cx, y, text, n);
}

// The byte lengths of the characters of a GBK text.
std::vector<int> GbkCharacters(const char* text)
{
    // The lengths add up to strlen, so a caller stepping by them lands exactly on the terminator.
    // The letter A followed by 沪 gives 1, 2. A lead byte without a valid trail byte after it, also
    // at the end of the text, counts as one.
    std::vector<int> out;
    const size_t n = std::strlen(text);
    for (size_t i = 0; i < n;) {
        const bool two = IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < n &&
                         IsGbkTrailByte(static_cast<unsigned char>(text[i + 1]));
        out.push_back(two ? 2 : 1);
        i += two ? 2 : 1;
    }
    return out;
}

// Lines from the first point up to, not including, the second.
void Segment(HDC dc, int x, int y, int x0, int y0, int x1, int y1)
{
    // LineTo leaves out its end pixel, so the tables in Panel5Draw give ends one past the last lit
    // pixel: 10, 1, 20, 1 lights columns 10 to 19.
    MoveToEx(dc, x + x0, y + y0, nullptr);
    LineTo(dc, x + x1, y + y1);
}

}  // namespace

// The handlers capture the frame itself, so it must outlive the panels' use of them. Both click
// and context request on Panel3 lead to the same menu, and the mouse position is dropped because
// Panel3Click places the menu by the panel.
void TMFrame::WireBarsAndStrip()
{
    Panel2->OnDraw = [this](TObject* s, HDC dc, RECT* r) { Panel2Draw(s, dc, r); };
    Panel2->OnDblClick = [this](TObject* s) { Panel2DblClick(s); };
    Panel1->OnDraw = [this](TObject* s, HDC dc, RECT* r) { Panel1Draw(s, dc, r); };
    Panel1->OnDblClick = [this](TObject* s) { Panel1DblClick(s); };
    Panel3->OnDraw = [this](TObject* s, HDC dc, RECT* r) { Panel3Draw(s, dc, r); };
    Panel3->OnClick = [this](TObject* s) { Panel3Click(s); };
    Panel3->OnContextPopup = [this](TObject* s, TPoint, bool& handled) {
        Panel3Click(s);
        handled = true;
    };
    Panel5->OnDraw = [this](TObject* s, HDC dc, RECT* r) { Panel5Draw(s, dc, r); };
    Panel6->OnDraw = [this](TObject* s, HDC dc, RECT* r) { Panel6Draw(s, dc, r); };
    WireQuoteStrip();
    WirePageBar();
}

namespace {

// The slice of the status background under a panel, from x of the bar.
void CopyBackground(HBITMAP background, HDC dc, const RECT& r, int fromX)
{
    // Without a skin bitmap the panel is filled white, so the transparent text drawn afterwards
    // still gets a fresh ground.
    if (!background) {
        HBRUSH b = CreateSolidBrush(0xFFFFFF);
        FillRect(dc, &r, b);
        DeleteObject(b);
        return;
    }
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, background);
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, fromX, 0, SRCCOPY);
    // The bitmap is shared by several panels, and GDI lets a bitmap sit in only one memory DC at a
    // time, so it is taken out again before the DC goes.
    SelectObject(mem, old);
    DeleteDC(mem);
}

}  // namespace

void TMFrame::Panel2Draw(TObject*, HDC dc, RECT* rect)
{
    CopyBackground(StatusBackground, dc, *rect, 0);
    for (int i = 0; i < 3; ++i) DrawStatusIndex(i, dc);
}

// Draws one entry in a cell 228 pixels wide: name from the left, then last price, change and a
// volume-like figure, each ending at a fixed right edge. Entry 1 starts at 228, with its name at
// 237 and its numbers ending at 314, 377 and 447. An entry with no instrument leaves only the
// background.
void TMFrame::DrawStatusIndex(int index, HDC dc)
{
    SBStockDataCenter& store = SBStockDataCenter::Instance();
    if (index >= store.count) return;
    const STKINFO* info = store.GetStock(index);
    if (!info) return;
    const int x = 228 * index;
    // Prices are integers scaled by this divisor: 3123450 with 1000 shows as 3123.45. A zero
    // divisor falls back to 1000, which also avoids dividing by zero.
    const double divisor = info->priceDivisor ? double(info->priceDivisor) : 1000.0;
    HFONT font = MakeFont(-12, FW_BOLD, "宋体");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    const char* name = store.GetName(index);
    const SIZE nameSize = Extent(dc, name, int(std::strlen(name)));
    const int y = (Panel2->Height - nameSize.cy) >> 1;
    SetTextColor(dc, StatusText);
    TextOutA(dc, x + 9, y, name, int(std::strlen(name)));

    TMarketData* market = GetMarket(info->market);
    // The index is checked against the market's count before the quote array is read. If this
    // fails, the name alone stays on the bar, without numbers or separator.
    if (market && market->reals && info->index < market->stockCount) {
        const STKREAL& q = market->reals[info->index];
        const int32_t last = ValidQuoteValue(q.last);
        const int32_t base = ValidQuoteValue(GetBasePrice(info));
        // Zero counts as no price here: if either value is missing the change is shown as zero
        // instead of the whole price.
        const double change = last && base ? double(last - base) / divisor : 0.0;
        // Red marks a rise and green a fall. The comparison uses the raw integers, so a move too
        // small for two decimals is still coloured.
        SetTextColor(dc, base == last ? StatusText : base < last ? StatusTextRed : StatusTextGreen);
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", double(last) / divisor);
        TextEndingAt(dc, x + 86, y, text);
        std::snprintf(text, sizeof text, "%+.2f", change);
        TextEndingAt(dc, x + 149, y, text);
        double value;
        // The entry's configured column picks the third figure: 7 is volume in volume units
        // (250000 with a unit of 100 gives 2500), 59 is open interest, and everything else shows
        // the amount.
        const int32_t column = store.GetColumn(index);
        if (column == 7)
            // Instruments without a volume unit count single units.
            value = q.volume / double(info->volumeUnit ? info->volumeUnit : 1);
        else if (column == 59)
            value = double(q.openInterest);
        else
            value = q.amount;
        FormatAmount(text, sizeof text, value, "%.0f");
        SetTextColor(dc, StatusTextYellow);
        TextEndingAt(dc, x + 219, y, text);
        HPEN pen = CreatePen(PS_SOLID, 1, StatusCol);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        MoveToEx(dc, x + 227, y + 1, nullptr);
        LineTo(dc, x + 227, y + nameSize.cy - 1);
        // GDI objects must be selected out of the DC before they are deleted; the font below
        // follows the same rule.
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

// Hit areas begin 8 pixels before the drawn cells at 228 and 456, so a click at 225, just left of
// the separator, already opens entry 1. Positions outside the bar fall to the first or last entry.
int TMFrame::IndexEntryAt(int x) { return x < 220 ? 0 : x >= 448 ? 2 : 1; }

void TMFrame::Panel2DblClick(TObject*)
{
    POINT p{0, 0};
    // The event carries no coordinates, so the cursor is read now and converted to the panel's own
    // pixels.
    GetCursorPos(&p);
    ::ScreenToClient(Panel2->GetHandle(), &p);
    OpenIndexEntry(IndexEntryAt(p.x));
}

// Shows the entry's instrument in the linked views first, then brings an existing trend view to
// the front. Only if there is none is the current sub-window changed into one, which needs a
// current sub-window with a page node.
void TMFrame::OpenIndexEntry(int entry)
{
    SBStockDataCenter& store = SBStockDataCenter::Instance();
    if (entry >= store.count || !PageWindow) return;
    const STKINFO* info = store.GetStock(entry);
    if (!info) return;
    VIEW_ATTR_15 attr;
    InitViewAttr(VIEW_KIND_TREND, &attr);
    attr.stock = STKPTR(info);
    PageWindow->ShowStockInLinkedViews(&attr, PageWindow->maximised != nullptr);
    if (TMultiViewChild* view = PageWindow->FindView(VIEW_KIND_TREND, false)) {
        // Another maximised view would keep covering this one, so the swap is requested too. It is
        // posted and thus handled after this method has returned.
        view->Activate();
        if (PageWindow->maximised && PageWindow->maximised != view)
            PostMessageA(PageWindow->GetHandle(), WM_VIEW_MAXIMISE, 0, LPARAM(view));
        auto* trend = dynamic_cast<TrendChartPort*>(view);
        // N16Click is called only when the view's tick mode and the T1 menu mark disagree; calling
        // it without that test would act on a view that already matches.
        if (trend && T1->Checked != trend->IsTickMode()) trend->N16Click(nullptr);
        return;
    }
    if (!PageWindow->current || !PageWindow->current->pageNode) return;
    TMultiViewChild* view = PageWindow->ChangeView(PageWindow->current->pageNode, &attr, true, 1, true);
    // A null result from ChangeView is harmless here, since dynamic_cast of a null pointer gives
    // null and the test below skips it.
    auto* trend = dynamic_cast<TrendChartPort*>(view);
    if (trend && !T1->Checked && trend->IsTickMode()) trend->N16Click(nullptr);
}

void TMFrame::Panel1Draw(TObject*, HDC dc, RECT* rect)
{
    // The ticker's slice starts where the index panel ends, or at the bar's left edge while that
    // panel is hidden.
    const int fromX = Panel2->Visible ? Panel2->Width : 0;
    if (!NewsTicker) {
        CopyBackground(StatusBackground, dc, *rect, fromX);
        return;
    }
    // The ticker moves a pixel every 30 ms for as long as the program runs:
    // each step draws straight into the panel's own backing image (shown
    // only once painting ends, so nothing flickers) with one font kept for
    // the program's life, instead of a fresh bitmap, font and copy a step.
    static const HFONT font = MakeFont(-12, FW_NORMAL, "宋体");
    const int width = Panel1->Width, height = Panel1->Height;
    // The whole panel is repainted, not just the given rectangle, because every step shifts all
    // the text.
    const RECT all{0, 0, width, height};
    CopyBackground(StatusBackground, dc, all, fromX);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, StatusText);
    SetBkMode(dc, TRANSPARENT);
    // Centred on one fixed character, so the line keeps its height whatever the headlines contain.
    // The 2 is that character's length in GBK bytes.
    const int y = (height - Extent(dc, "沪", 2).cy) / 2;
    // TickerOffset is how far the head headline has moved in from the right edge: at 0 it is just
    // outside, and with a width of 400 and an offset of 100 it starts at 300. Later ones follow
    // with gaps of 30, until one would start past the edge.
    int x = width - TickerOffset;
    for (NewsNode* n = NewsTicker; n && x < width; n = n->next) {
        TextOutA(dc, x, y, n->text, int(std::strlen(n->text)));
        x += n->width + 30;
    }
    SelectObject(dc, oldFont);
}

// Moves the text one pixel left per call and drops the head headline once it has left the panel
// completely.
void TMFrame::AdvanceTicker()
{
    if (!NewsTicker) return;
    const int width = Panel1->Width;
    ++TickerOffset;
    if (TickerOffset >= NewsTicker->width + width) {
        if (NewsTicker->next) {
            NewsNode* head = NewsTicker;
            NewsTicker = head->next;
            MemFree(head);
            // Keeps the next headline where it already stands. With a panel of 400 and a head of
            // 150, the head ends at 0 when the offset reaches 550 and the next one starts at 30;
            // an offset of 370 again gives 400 - 370 = 30.
            TickerOffset = width - 30;
        } else {
            // The last headline is kept rather than freed and enters again from the right edge.
            TickerOffset = 0;
        }
    }
    InvalidateRect(Panel1->GetHandle(), nullptr, FALSE);
    // Paints at once instead of waiting for the queue to run empty, which keeps the motion even.
    UpdateWindow(Panel1->GetHandle());
}

// Finds the headline under a panel position by walking the same layout Panel1Draw uses, so the gap
// of 30 must stay equal in both. Each headline also owns half the gap, 15 pixels, on either side.
TMFrame::NewsNode* TMFrame::TickerNodeAt(int x) const
{
    if (!NewsTicker) return nullptr;
    // The position relative to the head's left edge. With width 400, offset 200 and a head 100
    // wide, x 310 gives 110, below 115, so the head is hit; x 320 gives 120, which becomes -10 for
    // the next headline and hits that one.
    int rel = TickerOffset + x - Panel1->Width;
    if (rel < -15) return nullptr;
    for (NewsNode* n = NewsTicker; n; n = n->next) {
        if (rel < n->width + 15) return n;
        rel -= n->width + 30;
    }
    return nullptr;
}

void TMFrame::Panel1DblClick(TObject*)
{
    POINT p{0, 0};
    GetCursorPos(&p);
    ::ScreenToClient(Panel1->GetHandle(), &p);
    TickerDblClickAt(p.x);
}

void TMFrame::TickerDblClickAt(int x)
{
    ConfigureMgr* s = ConfigureMgr::Instance();
    // This test comes before the hit test, so with WebNews at 1, also its default, and an empty
    // URL, a double-click does nothing even beside the headlines.
    if (s->GetInt(4, "News", "WebNews", 1) == 1 && s->GetString(4, "News", "URL", "").IsEmpty()) return;
    NewsNode* hit = TickerNodeAt(x);
    if (!hit) {
        RunStatusCommand(44);
        return;
    }
    if (!PageWindow) return;
    VIEW_ATTR_15 attr;
    InitViewAttr(VIEW_KIND_NEWS, &attr);
    TMultiViewChild* view = PageWindow->FindView(VIEW_KIND_NEWS, true);
    if (view) {
        view->Activate();
        if (PageWindow->maximised && PageWindow->maximised != view)
            PostMessageA(PageWindow->GetHandle(), WM_VIEW_MAXIMISE, 0, LPARAM(view));
    } else if (PageWindow->current && PageWindow->current->pageNode) {
        view = PageWindow->ChangeView(PageWindow->current->pageNode, &attr, true, 1, true);
    }
    if (!view) return;
    NewsIndexItem item;
    // The headline is looked up by its text. If the index has no such item, the news view stays
    // open without being told to show one.
    if (NewsIndex.FindItem(0, hit->text, &item))
        PostMessageA(view->GetHandle(), WM_USER + 1, WPARAM(item.flags >> 1), LPARAM(item.number));
}

void TMFrame::Panel5Draw(TObject*, HDC dc, RECT* rect)
{
    CopyBackground(StatusBackground, dc, *rect, StatusBar->Width - Panel6->Width - Panel5->Width);
    HFONT font = MakeFont(16, FW_BOLD, "Tahoma");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    // Tag holds the whole state: zero draws a cross, a positive value the full signal, a negative
    // one the weak signal in red. Its magnitude less one is the highlighted letter, so -3 marks
    // the third letter, and zero gives -1, which matches none.
    const int tag = int(Panel5->Tag);
    const int highlighted = (tag < 0 ? -tag : tag) - 1;
    // The title goes by character: a double-byte character is one letter
    // of the running highlight, never split into two halves.
    const char* title = AppTitle.c_str();
    // x and y outlive the loop: the antenna and signal shapes below are placed relative to the end
    // of the title and the top of its last character.
    int x = rect->left + 11, y = 0, at = 0, k = 0;
    for (int length : GbkCharacters(title)) {
        const SIZE s = Extent(dc, title + at, length);
        y = (Panel5->Height - s.cy) / 2;
        SetTextColor(dc, k == highlighted ? StatusTextRed : StatusText);
        TextOutA(dc, x, y, title + at, length);
        x += s.cx;
        at += length;
        ++k;
    }
    HPEN pen = CreatePen(PS_SOLID, 1, tag < 0 ? StatusTextRed : StatusText);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    static const int antenna[][4] = {{10, 1, 20, 1},  {10, 2, 20, 2},  {11, 3, 13, 3},  {17, 3, 19, 3}, {12, 4, 14, 4},
                                     {16, 4, 18, 4},  {13, 5, 17, 5},  {14, 5, 14, 12}, {15, 5, 15, 12}};
    for (const auto& a : antenna) Segment(dc, x, y, a[0], a[1], a[2], a[3]);
    if (tag == 0) {
        static const int cross[][4] = {{22, 6, 28, 12}, {21, 6, 28, 13}, {21, 7, 27, 13},
                                       {21, 11, 27, 5}, {21, 12, 28, 5}, {22, 12, 28, 6}};
        for (const auto& a : cross) Segment(dc, x, y, a[0], a[1], a[2], a[3]);
    } else if (tag < 0) {
        // The same two lowest bars as in the full signal, 2 and 5 pixels tall.
        static const int bars[][4] = {{20, 11, 20, 13}, {21, 11, 21, 13}, {23, 8, 23, 13}, {24, 8, 24, 13}};
        for (const auto& a : bars) Segment(dc, x, y, a[0], a[1], a[2], a[3]);
    } else {
        for (int k4 = 0; k4 < 4; ++k4) {
            // Four bars, each two pixels wide and three taller than the one before: heights 2, 5,
            // 8 and 11, all ending on the same row.
            Segment(dc, x, y, 20 + 3 * k4, 11 - 3 * k4, 20 + 3 * k4, 13);
            Segment(dc, x, y, 21 + 3 * k4, 11 - 3 * k4, 21 + 3 * k4, 13);
        }
    }
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

// Steps the highlight by one letter and sets the sign from slow. A change of state keeps the
// highlight moving: 3 turning slow becomes -4, and -4 recovering becomes 5. This method never sets
// zero.
void TMFrame::AdvanceConnectionLight(bool slow)
{
    int tag = int(Panel5->Tag);
    if (tag == 0)
        tag = slow ? -1 : 1;
    else if (tag > 0 && slow)
        tag = -tag - 1;
    else if (tag < 0 && !slow)
        tag = 1 - tag;
    else
        tag += tag > 0 ? 1 : -1;
    const int letters = int(GbkCharacters(AppTitle.c_str()).size());
    // Wraps past the last letter and keeps the sign: a title of five characters runs 1 to 5, then
    // 1 again. Characters are counted as Panel5Draw draws them, so both must use GbkCharacters.
    if ((tag < 0 ? -tag : tag) >= letters + 1) tag = tag < 0 ? -1 : 1;
    Panel5->Tag = tag;
    Panel5->Hint = tag < 0 ? "已联机，行情堵塞" : "已联机，网络正常";
    Panel5->Invalidate();
}

void TMFrame::Panel6Draw(TObject*, HDC dc, RECT* rect)
{
    CopyBackground(StatusBackground, dc, *rect, StatusBar->Width - Panel6->Width);
    SYSTEMTIME local{};
    GetLocalTime(&local);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", int(local.wHour), int(local.wMinute));
    HFONT font = MakeFont(16, FW_NORMAL, "Arial");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, StatusText);
    // Centred by the height of a digit, so the time does not shift vertically as it changes.
    TextOutA(dc, 1, (Panel6->Height - Extent(dc, "8", 1).cy) / 2, text, int(std::strlen(text)));
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

void TMFrame::Panel3Draw(TObject*, HDC dc, RECT* rect)
{
    // This panel is filled with a theme colour and does not use the skin's bitmap.
    HBRUSH brush = CreateSolidBrush(COLORREF(ThemeColors[53]));  // COLOR54
    FillRect(dc, rect, brush);
    DeleteObject(brush);
    HFONT font = MakeFont(14, FW_BOLD, "Tahoma");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, COLORREF(ThemeColors[51]));  // COLOR52
    // At most 28 bytes are read, so a name that fills them needs no terminator.
    TextOutA(dc, 2, -1, CurrentPageName, int(strnlen(CurrentPageName, 28)));
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

void TMFrame::Panel3Click(TObject*)
{
    if (!PopupMenu2) return;
    // One pixel right of the panel and one above its top edge, turned into the screen coordinates
    // Popup is given.
    POINT p{Panel3->Width + 1, -1};
    ::ClientToScreen(Panel3->GetHandle(), &p);
    PopupMenu2->Popup(p.x, p.y);
}
