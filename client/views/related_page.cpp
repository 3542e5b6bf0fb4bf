// The related-instrument grid of a chart's side panel: the options written
// on the chart's instrument with their live prices, sortable by any column;
// a double click opens a chart of the selected option.
#include "draw_view.h"

#include "foundation/display_settings.h"
#include "marketdata/market_data.h"
#include "marketdata/stock_lookup.h"
#include "option_measures.h"
#include "view_defaults.h"
#include "view_helpers.h"
#include "view_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Style numbers count from 1, so Style(1) reads the first colour; 0 would index before the array.
COLORREF Style(int number) { return COLORREF(uint32_t(ThemeColors[number - 1])); }

// The raw last and base prices of an instrument; false when its record or
// market cannot be found.
struct Prices {
    int32_t last = 0, base = 0;
};
// The values are written only on success, so callers must not use p after a false result. A raw 0
// means that there is no price.
bool PricesOf(const STKPTR& s, Prices& p)
{
    const STKINFO* info = GetStockInfo(s);
    const TMarketData* market = StockMarket(s);
    if (!info || !market || !market->reals) return false;
    p.last = market->reals[s.index].last;
    p.base = GetBasePrice(info);
    return true;
}

}  // namespace

// This is a less-than test for sorting. An instrument lacking the price a column needs goes to the
// end in both directions: a without one is never first, and a with one goes before b without. Two
// such instruments compare as equal.
bool TDrawView::CompareRelated(const STKPTR& a, const STKPTR& b) const
{
    Prices pa, pb;
    if (!PricesOf(a, pa) || !PricesOf(b, pb)) return false;
    const bool up = RelatedSortAscending != 0;
    // Descending order swaps the operands instead of negating the result. Equal values then give
    // false both ways, which a sort's comparison requires.
    auto ordered = [up](auto x, auto y) { return up ? x < y : y < x; };
    switch (RelatedSortColumn) {
    case 1:
        if (pa.last == 0) return false;
        if (pb.last == 0) return true;
        return ordered(pa.last, pb.last);
    case 2:
        if (pa.last == 0 || pa.base == 0) return false;
        if (pb.last == 0 || pb.base == 0) return true;
        // Widening to 64 bits keeps the difference of two int32_t prices from overflowing.
        return ordered(int64_t(pa.last) - pa.base, int64_t(pb.last) - pb.base);
    case 3: {
        if (pa.last == 0 || pa.base == 0) return false;
        if (pb.last == 0 || pb.base == 0) return true;
        // The ratio makes instruments of different price levels comparable: 110 on a base of 100
        // gives 0.1 and ranks above 1020 on 1000, which gives 0.02, though its change is smaller.
        const long double ra = (static_cast<long double>(pa.last) - pa.base) / pa.base;
        const long double rb = (static_cast<long double>(pb.last) - pb.base) / pb.base;
        return ordered(ra, rb);
    }
    default: {
        char na[32], nb[32];
        OptionShortName(a, na, sizeof na);
        OptionShortName(b, nb, sizeof nb);
        const int c = std::strcmp(na, nb);
        return up ? c < 0 : c > 0;
    }
    }
}

// The address travels in a posted message that is read after the sender has returned, so the
// record must be static. Each open reuses it, and the receiver must not free it.
VIEW_ATTR_15* TDrawView::RelatedOpenAttributes()
{
    static VIEW_ATTR_15 attributes;
    return &attributes;
}

void TDrawView::StringGrid2DblClick(TObject*)
{
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    const TPoint at = StringGrid2->ScreenToClient(TPoint(cursor.x, cursor.y));
    int col = 0, row = -1;
    StringGrid2->MouseToCell(at.x, at.y, col, row);
    if (row == 0) {
        // A second double click on the same caption reverses the order; another column starts
        // ascending. The list is refilled so that the new order takes effect.
        if (col == RelatedSortColumn) {
            RelatedSortAscending = RelatedSortAscending ? 0 : 1;
        } else {
            RelatedSortColumn = col;
            RelatedSortAscending = 1;
        }
        FillRelatedList();
        StringGrid2->Invalidate();
        return;
    }
    // While row picking is off, a double click on a row only turns it on and shows the frame; the
    // next one opens the chart.
    if (!TickBrowse) {
        TickBrowse = 1;
        StringGrid2->Invalidate();
        return;
    }
    const int current = StringGrid2->Row;
    // Grid row 0 holds the captions, so row 1 is RelatedList[0]. Both the selected row and the one
    // under the mouse must be data rows, and the selected row is the one opened.
    if (current < 1 || row < 1 || current - 1 >= int(RelatedList.size())) return;
    ViewHost* host = GetViewHost();
    HWND main = host ? host->MainWindowHandle() : nullptr;
    if (!main) return;
    VIEW_ATTR_15* a = RelatedOpenAttributes();
    InitViewAttr(host->TrendChartFirst() ? VIEW_KIND_TREND : VIEW_KIND_KLINE, a);
    // The stock is filled in after InitViewAttr has prepared the record, so the initialisation
    // can't overwrite it.
    a->stock = RelatedList[size_t(current - 1)];
    PostMessageA(main, WM_OPEN_VIEW_WITH_ATTRIBUTES, 0, reinterpret_cast<LPARAM>(a));
}

void TDrawView::StringGrid2MouseDown(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    Activate();
    if (button == mbRight) {
        const TPoint screen = StringGrid2->ClientToScreen(TPoint(x, y));
        ShowContextMenu(screen.x, screen.y);
        return;
    }
    if (button != mbLeft) return;
    int col = 0, row = -1;
    StringGrid2->MouseToCell(x, y, col, row);
    if (row == 0) {
        // A click on the captions ends row picking, which removes the frame from the selected row.
        TickBrowse = 0;
        StringGrid2->Invalidate();
    }
}

// The tag stores how far the selected row lies below the top row, so StringGrid2TopLeftChanged can
// keep the selection at the same height while scrolling.
void TDrawView::StringGrid2SelectCell(TObject*, int, int row, bool& canSelect)
{
    const int rowHeight = std::max(int(StringGrid2->DefaultRowHeight), 1);
    // V counts the visible data rows. A height of 200 with 20-pixel rows and one fixed row gives
    // 9. With top row 5, row 8 is stored as 3, and row 14, past the last visible row 13, is
    // limited to 8.
    const int V = std::clamp(StringGrid2->Height / rowHeight, 1, std::max(int(StringGrid2->RowCount), 1)) -
                  StringGrid2->FixedRows;
    const int top = StringGrid2->TopRow;
    const int distance = row > top + V - 1 ? V - 1 : row - top;
    StringGrid2->SetTag(std::max(distance, 0));
    canSelect = true;
}

void TDrawView::StringGrid2TopLeftChanged(TObject*)
{
    // With a stored distance of 3, scrolling to top row 12 selects row 15; near the end of the
    // list the last row is the limit.
    StringGrid2->Row = std::min<int>(StringGrid2->TopRow + int(StringGrid2->GetTag()), StringGrid2->RowCount - 1);
}

void TDrawView::StringGrid2DrawCell(TObject*, int col, int row, const TRect& cell, TGridDrawState)
{
    HDC dc = StringGrid2->Canvas->Handle;
    if (!dc) return;
    RECT rect{cell.left, cell.top, cell.right, cell.bottom};
    // The fill reaches one pixel past the cell's right edge, so no strip of old content remains
    // between columns.
    RECT wider{rect.left, rect.top, rect.right + 1, rect.bottom};
    HBRUSH back = CreateSolidBrush(Style(1));
    FillRect(dc, &wider, back);
    DeleteObject(back);
    SetBkMode(dc, TRANSPARENT);
    // When the quote page takes the whole panel, the grid has no room and only the background is
    // painted.
    if (Panel1->Height - MsgPageHeight <= 0) return;
    HGDIOBJ oldFont = SelectObject(dc, ViewFont04);
    char text[64] = {};
    if (row == 0) {
        static const char* const captions[] = {"名称", "价格", "涨跌", "幅度"};
        if (col < 0 || col > 3) {
            SelectObject(dc, oldFont);
            return;
        }
        const bool sorted = col == RelatedSortColumn;
        std::snprintf(text, sizeof text, "%s%s", captions[col], sorted ? (RelatedSortAscending ? "↑" : "↓") : "");
        SetTextColor(dc, sorted ? Style(23) : Style(22));
        DrawAlignedText(dc, rect, text, col == 0 ? 1 : 2, 0);
    } else if (row - 1 < int(RelatedList.size())) {
        const STKPTR s = RelatedList[size_t(row - 1)];
        Prices p;
        const STKINFO* info = GetStockInfo(s);
        if (info && PricesOf(s, p)) {
            const double divisor = info->priceDivisor ? double(info->priceDivisor) : 1.0;
            const double factor = ShowConverted ? CurrencyFactor : 1.0;
            // Converted prices use the decimals from the settings, so the grid and the quote page
            // switch together.
            const int decimals = ShowConverted ? ConvertedDecimals : PriceDecimals(info->priceDivisor);
            const bool haveBoth = p.last != 0 && p.base != 0;
            if (col == 0) {
                OptionShortName(s, text, sizeof text);
                SetTextColor(dc, Style(31));
                DrawAlignedText(dc, rect, text, 1, 0);
            } else {
                if (col == 1) {
                    if (p.last != 0)
                        std::snprintf(text, sizeof text, "%.*f", decimals, double(p.last) / divisor * factor);
                    else
                        std::snprintf(text, sizeof text, "---");
                } else if (col == 2) {
                    if (haveBoth)
                        std::snprintf(text, sizeof text, "%.*f", decimals,
                                      double(int64_t(p.last) - p.base) / divisor * factor);
                    else
                        std::snprintf(text, sizeof text, "---");
                } else if (col == 3) {
                    // The percentage takes no currency factor, since it would cancel out. A zero
                    // base never reaches the division, because haveBoth excludes it.
                    if (haveBoth)
                        std::snprintf(text, sizeof text, "%.2f", double(int64_t(p.last) - p.base) * 100.0 / p.base);
                    else
                        std::snprintf(text, sizeof text, "---");
                }
                SelectObject(dc, ViewFont05);
                SetTextColor(dc, GetPriceColor(p.last, p.base));
                DrawAlignedText(dc, rect, text, 2, 0);
            }
        }
    }
    SelectObject(dc, oldFont);

    // The selected row's frame while a row is picked for opening.
    if (TickBrowse && StringGrid2->RowCount > 1 && row == StringGrid2->Row) {
        HPEN pen = CreatePen(PS_SOLID, 1, Style(33));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        auto line = [dc](int x1, int y1, int x2, int y2) {
            MoveToEx(dc, x1, y1, nullptr);
            LineTo(dc, x2, y2);
        };
        const int left = col == 0 ? rect.left + 1 : rect.left;
        for (int y : {rect.top, rect.top + 1, rect.bottom - 1, rect.bottom - 2}) line(left, y, rect.right, y);
        if (col == 0)
            for (int x : {rect.left + 1, rect.left + 2}) line(x, rect.top, x, rect.bottom);
        if (col == StringGrid2->ColCount - 1)
            for (int x : {rect.right - 1, rect.right - 2}) line(x, rect.top, x, rect.bottom);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
}
