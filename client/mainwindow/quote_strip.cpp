// The quote strip: cards of the instruments of one block at the right edge
// of the main window, one to three columns. A quote marks only its card;
// the cards marked are drawn once a paint cycle.
#include "mframe.h"

#include "foundation/display_settings.h"
#include "foundation/stkinfo.h"
#include "foundation/string_helpers.h"
#include "marketdata/blocks.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/refer_mgr.h"
#include "marketdata/stock_lookup.h"
#include "quotelists/block_editors.h"
#include "views/multi_view_child.h"
#include "views/multi_view_main.h"
#include "views/view_defaults.h"
#include "views/view_helpers.h"
#include "views/view_records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Font numbers count from 1, the table from 0. The negative height asks for the character height
// without internal leading. The caller owns the handle and must delete it once it is out of the
// device context.
HFONT ThemeFontHandle(int number)
{
    const ThemeFont& f = ThemeFonts[number - 1];
    return CreateFontA(-f.size, 0, 0, 0, f.Weight(), f.Italic(), f.Underline(), f.StrikeOut(), DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, f.faceName);
}

// Puts the former font back before returning, so the caller may delete its own. If the measurement
// fails, the size stays 0 by 0.
SIZE TextSize(HDC dc, HFONT font, const char* text)
{
    HGDIOBJ old = SelectObject(dc, font);
    SIZE s{0, 0};
    GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &s);
    SelectObject(dc, old);
    return s;
}

// Takes numbers from 1, so Colour(17) is the same entry as the ThemeColors[16] used directly
// further down.
COLORREF Colour(int number) { return COLORREF(ThemeColors[number - 1]); }

// Height of a text band: the text height times 1.4, rounded to the nearest pixel, so 10 gives 14
// and 12 gives 17.
int Band(int height) { return int(height * 1.4 + 0.5); }

void Fill(HDC dc, const RECT& r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

}  // namespace

// Cuts a formatted price in two for the two price fonts. With 4 decimals "1.2345" becomes "1.23"
// and "45"; with 1 decimal "1234.5" becomes "123" and "4.5". Texts of up to two characters go
// wholly into the tail.
void SplitStripPrice(const char* text, int decimals, std::string& head, std::string& tail)
{
    const size_t n = std::strlen(text);
    if (n <= 2) {
        head.clear();
        tail = text;
        return;
    }
    // With one decimal, two characters would leave a tail such as ".5", so the digit before the
    // point is taken along.
    const size_t keep = std::min(n, size_t(decimals == 1 ? 3 : 2));
    head.assign(text, n - keep);
    tail.assign(text + n - keep, keep);
}

// Must run before the first quote reaches the strip: RedrawQuoteStripStock uses QuoteStripCycle
// without testing it. The measurement at the end sets the cell size that LayoutQuoteStrip divides
// by.
void TMFrame::WireQuoteStrip()
{
    DrawGrid1->FixedCols = 0;
    DrawGrid1->FixedRows = 0;
    // Leaves the cell contents entirely to DrawGrid1DrawCell.
    DrawGrid1->DefaultDrawing = false;
    DrawGrid1->Options = TGridOptions{goColSizing, goColMoving, goThumbTracking};
    // The cards draw their own frame lines: a strip n columns wide shows n
    // whole cards.
    DrawGrid1->GridLineWidth = 0;
    DrawGrid1->BorderStyle = bsNone;
    DrawGrid1->ScrollBars = ssNone;
    DrawGrid1->OnDrawCell = [this](TObject* s, int c, int r, const TRect& rect, TGridDrawState st) {
        DrawGrid1DrawCell(s, c, r, rect, st);
    };
    DrawGrid1->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        DrawGrid1MouseDown(s, b, sh, x, y);
    };
    DrawGrid1->OnClick = [this](TObject* s) { DrawGrid1Click(s); };
    DrawGrid1->OnDblClick = [this](TObject* s) { DrawGrid1DblClick(s); };
    Splitter1->OnMoved = [this](TObject* s) { Splitter1Moved(s); };
    Q1->OnClick = [this](TObject* s) { Q1Click(s); };
    QuoteStripCycle = new TPaintCycle(this);
    QuoteStripCycle->OnPaint = [this] { PaintChangedQuoteCards(); };

    PopupMenu3 = new TPopupMenu(this);
    PopupMenu3->Name = "PopupMenu3";
    PopupMenu3->OnPopup = [this](TObject* s) { PopupMenu3Popup(s); };
    // Adds at the end of the menu, so the order of the calls below is the order the user sees.
    // Separators have the caption "-" and no handler.
    auto item = [this](const char* name, const char* caption, TNotifyEvent click) {
        auto* i = new TMenuItem(this);
        i->Name = name;
        i->Caption = caption;
        i->OnClick = std::move(click);
        PopupMenu3->Items->Add(i);
        return i;
    };
    N34 = item("N34", "选择商品(&B)", [this](TObject* s) { N34Click(s); });
    item("N35", "-", nullptr);
    static const char* const captions[3] = {"1列(&1)", "2列(&2)", "3列(&3)"};
    for (int n = 0; n < 3; ++n) {
        const std::string name = "N11" + std::to_string(n);
        ColumnItems[n] = item(name.c_str(), captions[n], [this](TObject* s) { N110Click(s); });
        // The tag carries the column count, which lets the three items share N110Click.
        ColumnItems[n]->Tag = n + 1;
        // PopupMenu3Popup checks one item and clears none; it relies on the radio behaviour to
        // uncheck the others.
        ColumnItems[n]->RadioItem = true;
    }
    item("N40", "-", nullptr);
    N41 = item("N41", "关闭(&C)", [this](TObject* s) { N41Click(s); });
    MeasureQuoteStripCell();
}

// Never below 1, because card indexes are divided by it.
int32_t TMFrame::QuoteStripColumns() const { return std::max(1, int(DrawGrid1->ColCount)); }

// Derives the default cell size from sample texts in the card's fonts, so it has to run again if
// those fonts change. Real names and prices are not measured here.
void TMFrame::MeasureQuoteStripCell()
{
    // Before the grid has a window this is the screen's device context; the release below has to
    // name the same window.
    HDC dc = GetDC(DrawGrid1->HandleAllocated() ? DrawGrid1->GetHandle() : nullptr);
    HFONT name = ThemeFontHandle(1), time = ThemeFontHandle(8), head = ThemeFontHandle(9), tail = ThemeFontHandle(11),
          range = ThemeFontHandle(15);
    const SIZE sName = TextSize(dc, name, "欧元美元"), sTime = TextSize(dc, time, "00:00:00"),
               sHead = TextSize(dc, head, "0000"), sTail = TextSize(dc, tail, "0.0"),
               sRange = TextSize(dc, range, "L:00.0000 ");
    // Four text rows stacked, with the same 1.4 factor as Band but rounded once for the sum:
    // heights 30, 14, 12 and 12 give 68 and a row of 95.
    const int rowHeight = int((std::max(sTail.cy, sHead.cy) + sName.cy + sTime.cy + sRange.cy) * 1.4 + 0.5);
    int columnWidth = std::max({int(sHead.cx + sTail.cx), int(sName.cx), int(sTime.cx), int(2 * sRange.cx)});
    // A card is at least as wide as it is high.
    columnWidth = std::max(columnWidth, rowHeight);
    for (HFONT f : {name, time, head, tail, range}) DeleteObject(f);
    ReleaseDC(DrawGrid1->HandleAllocated() ? DrawGrid1->GetHandle() : nullptr, dc);
    DrawGrid1->DefaultRowHeight = std::max(1, rowHeight);
    DrawGrid1->DefaultColWidth = std::max(1, columnWidth);
}

// With fitWidth the column count decides the width; without it the width the user dragged decides
// the column count. Either way the row count is worked out anew from the block and the grid's
// height.
void TMFrame::LayoutQuoteStrip(bool fitWidth)
{
    const int column = std::max(1, int(DrawGrid1->DefaultColWidth));
    const int row = std::max(1, int(DrawGrid1->DefaultRowHeight));
    int columns = QuoteStripColumns();
    if (fitWidth) {
        DrawGrid1->Width = column * columns;
    } else {
        // With columns of 120 pixels, a width of 290 gives 2 columns and 500 gives 4, cut to 3. A
        // width of 100 gives 0, so the strip is widened to one full column.
        columns = DrawGrid1->Width / column;
        if (columns == 0) DrawGrid1->Width = column;
        columns = std::clamp(columns, 1, 3);
        DrawGrid1->ColCount = columns;
    }
    int rows = 1;
    if (QuoteRowBlock) {
        const int count = QuoteRowBlock->memberCount;
        // Members divided by columns, rounded up, but no more than the whole rows that fit: 7
        // members in 2 columns need 4 rows. Members beyond the last row are not shown.
        rows = std::min((count + columns - 1) / columns, int(DrawGrid1->Height) / row);
    }
    // An empty or missing block still needs one row, since its first cell carries the hint.
    DrawGrid1->RowCount = std::max(1, rows);
}

// Cells show the block's members row by row. Without members, the first cell shows a hint and the
// others are just filled.
void TMFrame::DrawGrid1DrawCell(TObject*, int col, int row, const TRect& rect, TGridDrawState)
{
    HDC dc = DrawGrid1->GetCanvas()->GetHandle();
    const RECT r{rect.left, rect.top, rect.right, rect.bottom};
    const bool items = QuoteRowBlock && QuoteRowBlock->memberCount > 0;
    if (!items) {
        Fill(dc, r, COLORREF(ThemeColors[16]));
        if (col != 0 || row != 0) return;
        HFONT font = CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, "宋体");
        HGDIOBJ old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, Colour(24));
        RECT inner{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
        // The first text asks for instruments to be added to the chosen block, the second for a
        // choice from the context menu.
        const char* hint = QuoteRowBlock ? "请向报价排板块中添加品种。" : "点击鼠标右键，在弹出的菜单中指定窗口内容。";
        DrawTextA(dc, hint, -1, &inner, DT_WORDBREAK);
        SelectObject(dc, old);
        DeleteObject(font);
        return;
    }
    const int index = row * QuoteStripColumns() + col;
    // The last row may have cells left over: 7 members in 2 columns leave index 7 blank.
    if (index >= QuoteRowBlock->memberCount) {
        Fill(dc, r, COLORREF(ThemeColors[16]));
        return;
    }
    // Cells the user widened keep the card's default size.
    const RECT card{r.left, r.top, r.left + DrawGrid1->DefaultColWidth, r.top + DrawGrid1->DefaultRowHeight};
    DrawQuoteCard(dc, index, col, row, card);
}

// Draws from the top down: name, time, price, low and high, then the frame. It serves both the
// grid's own painting and PaintChangedQuoteCards, so it checks the index itself.
void TMFrame::DrawQuoteCard(HDC dc, int index, int col, int row, const RECT& cell)
{
    if (!QuoteRowBlock || index < 0 || index >= QuoteRowBlock->memberCount) return;
    const STKPTR stock = QuoteRowBlock->members[index].ToStkPtr();
    const STKINFO* info = GetStockInfo(stock);
    TMarketData* market = info ? GetMarket(info->market) : nullptr;
    // An instrument that can't be resolved to a quote leaves the cell as it was, without even a
    // background.
    if (!info || !market || !market->reals || info->index >= market->stockCount) return;
    const STKREAL& q = market->reals[info->index];
    ++QuoteCardsDrawn;
    SetBkMode(dc, TRANSPARENT);
    const int decimals = PriceDecimals(info->priceDivisor);
    // A zero divisor counts as 1. A stored 123450 with divisor 10000 is shown as 12.345, padded or
    // rounded to the instrument's decimals.
    const double divisor = info->priceDivisor ? double(info->priceDivisor) : 1.0;
    const int width = cell.right - cell.left;
    int top = cell.top;

    // Fills the next band, as high as the probe text needs, and moves top below it; the order of
    // the calls is therefore the layout of the card.
    auto band = [&](HFONT font, const char* probe, COLORREF background) {
        HDC probeDc = dc;
        const int h = Band(TextSize(probeDc, font, probe).cy);
        RECT b{cell.left, top, cell.right, top + h};
        Fill(dc, b, background);
        top += h;
        return b;
    };
    // Name.
    HFONT font = ThemeFontHandle(1);
    RECT b = band(font, info->name, Colour(56));
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, Colour(24));
    char name[sizeof info->name + 1] = {};
    std::memcpy(name, info->name, sizeof info->name);
    DrawTextA(dc, name, -1, &b, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    SelectObject(dc, old);
    DeleteObject(font);
    // Time, in the display time zone.
    font = ThemeFontHandle(8);
    b = band(font, "00:00:00", Colour(62));
    // Three bytes, lowest first, hold seconds in bits 0 to 5, minutes in 6 to 11 and hours from
    // bit 12. 09:30:15 is 0x00978F, stored as 8F 97 00. The conversion comes before the unpacking
    // because it works on the packed form.
    PACKSECTIME t = PACKSECTIME(uint32_t(q.time[0]) | uint32_t(q.time[1]) << 8 | uint32_t(q.time[2]) << 16);
    if (ReferMgr) t = ReferMgr->MarketHourToRefer(info->market, t);
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", int((uint32_t(t) >> 12) & 63), int((uint32_t(t) >> 6) & 63),
                  int(uint32_t(t) & 63));
    old = SelectObject(dc, font);
    SetTextColor(dc, Colour(18));
    DrawTextA(dc, text, -1, &b, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    SelectObject(dc, old);
    DeleteObject(font);
    // Price: the last digits in a font of their own.
    const int32_t last = ValidQuoteValue(q.last);
    std::snprintf(text, sizeof text, "%.*f", decimals, double(last) / divisor);
    std::string head, tail;
    SplitStripPrice(text, decimals, head, tail);
    HFONT headFont = ThemeFontHandle(9), tailFont = ThemeFontHandle(11);
    const SIZE sHead = TextSize(dc, headFont, head.c_str()), sTail = TextSize(dc, tailFont, tail.c_str());
    const int h = Band(std::max(sHead.cy, sTail.cy));
    b = RECT{cell.left, top, cell.right, top + h};
    Fill(dc, b, Colour(56));
    top += h;
    // Common bottom edge for both fonts, placed so that the tail is centred in the band: a band of
    // 42 and a tail of 30 leave 6 pixels below.
    const int baseline = b.bottom - (h - sTail.cy) / 2;
    // Where head and tail meet when the pair is centred: width 120, head 40 and tail 36 give 22 +
    // 40 = 62 from the left edge.
    const int split = cell.left + (width - sTail.cx - sHead.cx) / 2 + sHead.cx;
    old = SelectObject(dc, headFont);
    SetTextColor(dc, Colour(48));
    RECT hr{cell.left, b.top, split, baseline};
    DrawTextA(dc, head.c_str(), -1, &hr, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
    SelectObject(dc, tailFont);
    // The tail's colour depends on the last price against the previous settlement; the head keeps
    // a fixed one. The index counts from 0 here, so it does not go through Colour.
    SetTextColor(dc, COLORREF(ThemeColors[PriceColorIndex(last, ValidQuoteValue(q.prevSettle))]));
    RECT tr{split, b.top, cell.right, baseline};
    DrawTextA(dc, tail.c_str(), -1, &tr, DT_LEFT | DT_BOTTOM | DT_SINGLELINE);
    SelectObject(dc, old);
    DeleteObject(headFont);
    DeleteObject(tailFont);
    // Low and high.
    font = ThemeFontHandle(15);
    b = band(font, "L:00.0000 ", Colour(62));
    old = SelectObject(dc, font);
    SetTextColor(dc, Colour(18));
    std::snprintf(text, sizeof text, "L:%.*f", decimals, double(ValidQuoteValue(q.low)) / divisor);
    RECT left{b.left, b.top, b.left + width / 2, b.bottom};
    DrawTextA(dc, text, -1, &left, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    std::snprintf(text, sizeof text, "H:%.*f", decimals, double(ValidQuoteValue(q.high)) / divisor);
    RECT right{b.left + width / 2, b.top, b.right, b.bottom};
    DrawTextA(dc, text, -1, &right, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    SelectObject(dc, old);
    DeleteObject(font);
    // Neighbouring cards share one frame line.
    HPEN pen = CreatePen(PS_SOLID, 1, Colour(32));
    old = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // Rectangle draws its right and bottom lines one pixel inside the given edges. A second card
    // starting at 120 therefore begins its frame at 119, right on its neighbour's line. The null
    // brush keeps the card's contents.
    Rectangle(dc, cell.left - (col > 0 ? 1 : 0), cell.top - (row > 0 ? 1 : 0), cell.right, cell.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Marks the card and requests a paint, without drawing. The search covers the members on display
// and ends at the first match. Marks are card positions, not instruments, so one left from an
// earlier block merely redraws the present member there.
void TMFrame::RedrawQuoteStripStock(const STKPTR& key)
{
    if (!QuoteRowBlock || !QuoteRowBlock->members || !DrawGrid1->HandleAllocated()) return;
    const int columns = QuoteStripColumns();
    const int shown = std::min(columns * int(DrawGrid1->RowCount), int(QuoteRowBlock->memberCount));
    for (int i = 0; i < shown; ++i) {
        const BLKSTKPTR& m = QuoteRowBlock->members[i];
        if (m.market != key.market || m.index != key.index) continue;
        // Several quotes for one card before the next paint cost a single drawing.
        if (std::find(ChangedQuoteCards.begin(), ChangedQuoteCards.end(), i) == ChangedQuoteCards.end())
            ChangedQuoteCards.push_back(i);
        QuoteStripCycle->Request();
        return;
    }
}

void TMFrame::PaintChangedQuoteCards()
{
    std::vector<int32_t> cards;
    // Taken out before the checks below, so marks made for a hidden strip are dropped instead of
    // piling up.
    cards.swap(ChangedQuoteCards);
    // The strip may have been laid out again or hidden since the marks.
    if (cards.empty() || !DrawGrid1->Visible || !QuoteRowBlock || !QuoteRowBlock->members ||
        !DrawGrid1->HandleAllocated())
        return;
    const int columns = QuoteStripColumns();
    const int shown = std::min(columns * int(DrawGrid1->RowCount), int(QuoteRowBlock->memberCount));
    const int w = DrawGrid1->DefaultColWidth, h = DrawGrid1->DefaultRowHeight;
    HDC dc = GetDC(DrawGrid1->GetHandle());
    for (int32_t i : cards) {
        if (i >= shown) continue;
        // The reverse of row * columns + col: card 5 in 2 columns is column 1, row 2.
        const int col = i % columns, row = i / columns;
        const RECT r{col * w, row * h, col * w + w, row * h + h};
        DrawQuoteCard(dc, i, col, row, r);
    }
    ReleaseDC(DrawGrid1->GetHandle(), dc);
}

void TMFrame::DrawGrid1MouseDown(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    if (button != mbRight) return;
    // The grid reports client coordinates, while the menu wants screen coordinates.
    POINT p{x, y};
    ::ClientToScreen(DrawGrid1->GetHandle(), &p);
    PopupMenu3->Popup(p.x, p.y);
}

// The check mark is set on opening because dragging the splitter also changes the column count,
// without passing through N110Click.
void TMFrame::PopupMenu3Popup(TObject*)
{
    const int columns = QuoteStripColumns();
    ColumnItems[columns == 2 ? 1 : columns == 3 ? 2 : 0]->Checked = true;
}

// Makes the clicked instrument the order contract. A click on a blank cell leaves the contract
// alone, but the focus still goes to the current view.
void TMFrame::DrawGrid1Click(TObject*)
{
    const int index = DrawGrid1->Row * QuoteStripColumns() + DrawGrid1->Col;
    if (QuoteRowBlock && index < QuoteRowBlock->memberCount)
        SetOrderContract(QuoteRowBlock->members[index].ToStkPtr(), 1);
    if (PageWindow && PageWindow->current) PageWindow->current->SetFocus();
}

// Opens a trend or K-line view, depending on MenuItem94, for the instrument clicked. The whole
// block goes along as the list, including members the strip has no room for, with the clicked
// position in it.
void TMFrame::DrawGrid1DblClick(TObject*)
{
    const int index = DrawGrid1->Row * QuoteStripColumns() + DrawGrid1->Col;
    if (!QuoteRowBlock || index >= QuoteRowBlock->memberCount) return;
    VIEW_ATTR_15 attr;
    InitViewAttr(MenuItem94->Checked ? VIEW_KIND_TREND : VIEW_KIND_KLINE, &attr);
    attr.stock = QuoteRowBlock->members[index].ToStkPtr();
    std::vector<STKPTR> handles;
    for (uint16_t i = 0; i < QuoteRowBlock->memberCount; ++i) handles.push_back(QuoteRowBlock->members[i].ToStkPtr());
    attr.blockId = uint32_t(QuoteRowBlockId);
    attr.stockList = StockListCreate(handles.data(), uint32_t(handles.size()));
    attr.stockListIndex = index;
    // Must stay a synchronous send: attr lives on this stack frame, and a posted message would
    // arrive after it is gone.
    SendMessageA(GetHandle(), WM_USER + 1002, 0, LPARAM(&attr));
    if (PageWindow && PageWindow->current) PageWindow->current->SetFocus();
}

void TMFrame::N34Click(TObject*)
{
    auto* editor = NewForm<TEdtBlk>(this, 2, int(BLOCK_USER), int(BLOCK_USER));
    editor->Caption = "选择报价排板块";
    SetModalDialogFlags(true);
    const TModalResult result = editor->ShowModal();
    SetModalDialogFlags(false);
    const bool chosen = result == mrOk && editor->chosen;
    // Read before the editor is deleted.
    const int id = editor->chosenId;
    delete editor;
    if (!chosen || id == QuoteRowBlockId) return;
    QuoteRowBlock = FindBlockById(int16_t(id));
    // If the block isn't found, the id becomes -1 and the strip falls back to its hint.
    QuoteRowBlockId = QuoteRowBlock ? QuoteRowBlock->blockId : -1;
    // Comes after the block is replaced, since the row count depends on its members.
    LayoutQuoteStrip(true);
    RebuildSubscription(true);
    DrawGrid1->Invalidate();
}

void TMFrame::N110Click(TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item) return;
    const int n = int(item->Tag);
    // Refuses a count that would leave the window too narrow: 3 columns of 120 need a window wider
    // than 390.
    if (n * int(DrawGrid1->DefaultColWidth) >= Width - 30) return;
    // Set before the layout, which reads the count back to work out the width.
    DrawGrid1->ColCount = n;
    LayoutQuoteStrip(true);
    RebuildSubscription(true);
    DrawGrid1->Invalidate();
}

// The block and column count are kept, so Q1Click can show the same strip again.
void TMFrame::N41Click(TObject*)
{
    Q1->Checked = false;
    DrawGrid1->Visible = false;
    Splitter1->Visible = false;
    RebuildSubscription(true);
}

void TMFrame::Q1Click(TObject*)
{
    Q1->Checked = !Q1->Checked;
    DrawGrid1->Visible = Q1->Checked;
    Splitter1->Visible = Q1->Checked;
    // The window may have changed its height while the strip was hidden, so the rows are counted
    // anew.
    LayoutQuoteStrip(true);
    RebuildSubscription(true);
}

void TMFrame::Splitter1Moved(TObject*)
{
    // False keeps the dragged width; true would snap the strip back to the width of its former
    // column count.
    LayoutQuoteStrip(false);
    RebuildSubscription(true);
    DrawGrid1->Invalidate();
}
