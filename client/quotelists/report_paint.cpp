// The quote list's painting: every cell owner-drawn straight onto the grid's
// canvas with the list's fonts and the scheme's colours, the header captions,
// the flash of changed fields and the direct repaint of one row or of the
// rapid-change column. A quote marks its row; the rows marked are painted
// once a paint cycle, so a cell out of view is passed over before its value
// is computed and a burst of quotes costs one paint a row.
#include "quotelist_services.h"
#include "report.h"
#include "report_columns.h"

#include "foundation/display_settings.h"
#include "marketdata/market_data.h"
#include "marketdata/refer_mgr.h"
#include "marketdata/stock_lookup.h"
#include "platform/files/profile.h"
#include "views/column_values.h"
#include "views/view_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Marks a quote field without a value. Valid turns it into 0, so the tests against 0 below cover
// both a missing and a zero price.
constexpr int32_t NO_VALUE = INT32_MIN;
inline int32_t Valid(int32_t raw) { return raw == NO_VALUE ? 0 : raw; }

// COLORnn of the scheme.
inline COLORREF Style(int n) { return COLORREF(uint32_t(ThemeColors[n - 1])); }

// Raw quote fields the quote record keeps without names of their own.
int32_t RawAt(const STKREAL& q, size_t offset)
{
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&q) + offset, sizeof v);
    return v;
}
// Byte offsets into STKREAL. They have to follow any change in the layout of that record.
constexpr size_t UPPER_LIMIT = 24, LOWER_LIMIT = 28, AVERAGE = 242;

// The flash colour of a text colour (COLOR21, 19, 20, 48); others stay.
COLORREF FlashColour(COLORREF c)
{
    if (c == Style(21)) return Style(38);
    if (c == Style(19)) return Style(36);
    if (c == Style(20)) return Style(37);
    if (c == Style(48)) return Style(39);
    return c;
}

// The change-mask bit a column flashes with; 0 for none.
uint32_t FlashBit(int32_t id)
{
    switch (id) {
    case 6: return 0x01;
    case 24: return 0x02;
    case 25: return 0x08;
    case 26: return 0x10;
    case 28: return 0x20;
    case 29: return 0x40;
    case 7: return 0x80;
    default: return 0;
    }
}

// Captions that markets of kind 5 give some columns.
const char* Kind5Caption(int32_t id)
{
    switch (id) {
    case 2: return "前均";
    case 6: return "现价";
    case 24: return "现量";
    case 27: return "均价";
    case 30: return "订货差";
    case 59: return "订货量";
    default: return nullptr;
    }
}

// A cell's fill reaches one pixel into the next cell, which covers it when
// the whole row is painted; a cell painted alone (spill false) stays inside.
void FillCell(HDC dc, const RECT& r, COLORREF colour, bool spill = true)
{
    HBRUSH brush = CreateSolidBrush(colour);
    RECT wide = r;
    if (spill) ++wide.right;
    FillRect(dc, &wide, brush);
    // Cells are filled constantly, so a brush not deleted here would soon use up the process's GDI
    // handles.
    DeleteObject(brush);
    SetBkColor(dc, colour);
}

// LineTo leaves out the end point. Callers therefore end one pixel beyond the last pixel they
// want, for example at top - 1 to include the top row of pixels.
void Line(HDC dc, int x1, int y1, int x2, int y2)
{
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

// What one data cell shows.
struct Cell {
    char text[64] = "---";
    char text2[64] = "";  // second half of a pair cell
    COLORREF colour = 0;
    COLORREF colour2 = 0;
    bool pair = false;
};

// A unit of 0 counts as 1 and so cannot divide by zero. A volume of 1500 with a unit of 100 shows
// as 15.
double PerUnit(double v, const STKINFO& info) { return v / double(info.volumeUnit ? info.volumeUnit : 1); }

}  // namespace

// Builds the caption in layers: the common table or the kind 5 text, then the sort arrow, then a
// text from the user's settings. The last one replaces the whole caption, arrow included.
std::string TReport::HeaderCaption(int col) const
{
    if (col < 0 || uint32_t(col) >= std::min<uint32_t>(attr.columnCount, REPORT_TABLE_COLUMNS)) return "---";
    const int32_t id = attr.columns[col];
    // An id the header table does not know reads no table at all.
    if (!IsReportColumnId(id)) return "---";
    const TMarketData* market = FBlock && FBlock->market < MarketCount ? MarketTable[FBlock->market] : nullptr;
    std::string caption;
    const char* kind5 = market && market->info.kind == 5 ? Kind5Caption(id) : nullptr;
    // A table entry may fill its array without a terminator, so its length is bounded.
    caption = kind5 ? kind5 : std::string(ColumnCaptions[id], strnlen(ColumnCaptions[id], sizeof ColumnCaptions[id]));
    if (uint32_t(id) == attr.sortColumn) caption += FSortDown ? "↓" : "↑";
    char key[24];
    // The settings key joins market key and column id: market key 2300 and column 6 give 2300_6.
    // Without a market the first part is 0.
    std::snprintf(key, sizeof key, "%u_%d", unsigned(market ? uint16_t(market->marketKey) : 0u), int(id));
    char replaced[126] = {};
    GetPrivateProfileStringA("MARKET", key, "", replaced, sizeof replaced, "..\\cfg\\usersetting.ini");
    if (replaced[0]) caption = replaced;
    return caption;
}

void TReport::DrawHeaderCell(const TRect& rect, int col)
{
    HDC dc = DrawGrid1->Canvas->Handle;
    const RECT r = rect;
    // The position is checked before attr.columns is read, since the grid can ask for a column
    // beyond those the view has.
    const bool sorted = col >= 0 && uint32_t(col) < std::min<uint32_t>(attr.columnCount, REPORT_TABLE_COLUMNS) &&
                        IsReportColumnId(attr.columns[col]) && attr.columns[col] == attr.sortColumn;
    HGDIOBJ old = SelectObject(dc, FHeaderFont ? FHeaderFont : HFONT(GetStockObject(DEFAULT_GUI_FONT)));
    SetTextColor(dc, Style(sorted ? 23 : 22));
    DrawAlignedText(dc, r, HeaderCaption(col).c_str(), 2, 0);
    // The earlier font goes back into the canvas, so FHeaderFont does not stay selected there and
    // can be deleted later.
    SelectObject(dc, old);
}

// Decides whether a cell has to be drawn again, so whatever DrawLook reads must be compared here.
// A field left out would change without the screen following. Texts are compared up to their
// terminator; the bytes behind it do not matter.
bool ReportCellLook::operator==(const ReportCellLook& o) const
{
    return rect.left == o.rect.left && rect.top == o.rect.top && rect.right == o.rect.right &&
           rect.bottom == o.rect.bottom && back == o.back && colour == o.colour && colour2 == o.colour2 &&
           linePen == o.linePen && font == o.font && pair == o.pair && gridLines == o.gridLines && tail == o.tail &&
           frame == o.frame && std::strcmp(text, o.text) == 0 && std::strcmp(text2, o.text2) == 0;
}

namespace {

// Draws from the look alone and asks for no market data. That lets PaintLookOnce judge by
// comparing two looks whether drawing is needed.
void DrawLook(HDC dc, const ReportCellLook& look, bool spill)
{
    const RECT& r = look.rect;
    FillCell(dc, r, look.back, spill);
    // The strip right of the last column has no text and no right edge, just the fill and the
    // bottom line.
    if (look.tail) {
        if (!look.gridLines) return;
        HPEN pen = CreatePen(PS_SOLID, 1, look.linePen);
        HGDIOBJ old = SelectObject(dc, pen);
        Line(dc, r.left, r.bottom - 1, r.right, r.bottom - 1);
        SelectObject(dc, old);
        DeleteObject(pen);
        return;
    }
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(dc, look.font);
    if (look.pair) {
        DrawTextPair(dc, r, look.colour, look.colour2, look.text, look.text2, 2, 0);
    } else {
        SetTextColor(dc, look.colour);
        DrawAlignedText(dc, r, look.text, 2, 0);
    }
    SelectObject(dc, oldFont);
    if (look.gridLines) {
        HPEN pen = CreatePen(PS_SOLID, 1, look.linePen);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        // The first line stops short of the corner pixel and the second starts on it, then runs up
        // the right edge.
        Line(dc, r.left, r.bottom - 1, r.right - 1, r.bottom - 1);
        Line(dc, r.right - 1, r.bottom - 1, r.right - 1, r.top - 1);
        SelectObject(dc, oldPen);
        // The old pen is selected back first, since GDI does not delete a pen that is still
        // selected.
        DeleteObject(pen);
    }
    // Frame is a set of bits: 1 for top and bottom, 2 adds the left edge, 4 the right edge. It
    // comes last so that it covers the grid lines; a value of 5 closes the right end of the
    // selected row.
    if (look.frame) {
        HPEN frame = CreatePen(PS_SOLID, 1, RGB(255, 255, 0));
        HGDIOBJ oldPen = SelectObject(dc, frame);
        Line(dc, r.left, r.top, r.right, r.top);
        Line(dc, r.left, r.bottom - 1, r.right, r.bottom - 1);
        if (look.frame & 2) Line(dc, r.left, r.top, r.left, r.bottom);
        if (look.frame & 4) Line(dc, r.right - 1, r.top, r.right - 1, r.bottom);
        SelectObject(dc, oldPen);
        DeleteObject(frame);
    }
}

}  // namespace

// Draws one cell whole, for the grid and for the callers in this class. A data cell goes through
// DataCellLook; what that refuses is handled below as header, empty list or row without an
// instrument.
void TReport::DrawGrid1DrawCell(int col, int row, const TRect& rect, bool selected)
{
    TMsgDrawGrid& g = *DrawGrid1;
    HDC dc = g.Canvas->Handle;
    ReportCellLook look;
    if (DataCellLook(col, row, rect, selected, look)) {
        DrawLook(dc, look, true);
        return;
    }
    const int fixed = g.FixedCols;
    // The column just after the visible count is let through, because it may be partly in view.
    if (col >= fixed && (col < g.LeftCol || col > g.LeftCol + g.VisibleColCount)) return;
    const RECT r = rect;
    const bool header = row == 0;
    // Even and odd rows alternate between two backgrounds. DataCellLook and RowTailLook repeat the
    // rule, and the three must agree or the band would break across the row.
    COLORREF back = header ? Style(34) : (row % 2 == 0 ? Style(63) : Style(17));
    if (!header && selected && col >= fixed) back = (SelectedRowFlags & 1) ? Style(64) : Style(17);
    FillCell(dc, r, back);
    SetBkMode(dc, TRANSPARENT);
    auto gridLines = [&] {
        if (!FGridLines) return;
        HPEN pen = CreatePen(PS_SOLID, 1, Style(26));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        Line(dc, r.left, r.bottom - 1, r.right - 1, r.bottom - 1);
        Line(dc, r.right - 1, r.bottom - 1, r.right - 1, r.top - 1);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    };
    if (header) {
        DrawHeaderCell(rect, col);
        gridLines();
        return;
    }
    if (FDataRows <= 0) {
        TextOutA(dc, r.left + 1, r.top + 1, "   ", 3);
        return;
    }
    gridLines();
}

// Computes what a data cell shows without drawing it. False means no data cell: a header, a column
// out of view, a position outside the data or an instrument without a quote. The look may then not
// be used.
bool TReport::DataCellLook(int col, int row, const TRect& rect, bool selected, ReportCellLook& look)
{
    TMsgDrawGrid& g = *DrawGrid1;
    const int fixed = g.FixedCols;
    // This test stands before the quote lookups, so a hidden column costs next to nothing.
    if (col >= fixed && (col < g.LeftCol || col > g.LeftCol + g.VisibleColCount)) return false;
    if (row == 0 || FDataRows <= 0) return false;
    const int32_t j = row - 1;
    const int32_t columns = int32_t(std::min<uint32_t>(attr.columnCount, REPORT_TABLE_COLUMNS));
    if (j < 0 || j >= FDataRows || col < 0 || col >= columns) return false;
    const int32_t id = attr.columns[col];
    const STKPTR stock = RowStock(j);
    const TMarketData* m = stock.market < MarketCount ? MarketTable[stock.market] : nullptr;
    const STKINFO* info = GetStockInfo(stock);
    // The index is checked against the market's count before the quote is read from the array.
    if (!m || !info || !m->reals || stock.index >= m->stockCount) return false;
    const bool selectedCell = selected && col >= fixed;
    COLORREF back = row % 2 == 0 ? Style(63) : Style(17);
    if (selectedCell) back = (SelectedRowFlags & 1) ? Style(64) : Style(17);
    const STKREAL& q = m->reals[stock.index];
    const int32_t base = Valid(GetBasePrice(info));
    const int32_t last = Valid(q.last);

    char priceFormat[8];
    // Builds a format from the instrument's decimals: two decimals give the string %.2f, used
    // below for its prices.
    std::snprintf(priceFormat, sizeof priceFormat, "%%.%df", int(PriceDecimals(info->priceDivisor)));
    double v = 0;
    // The id is checked before the value is asked for. When has stays false, most branches leave
    // the dashes in place.
    bool has = IsReportColumnId(id) && GetColumnValue(stock, id, &v) != 0;
    // Without a base price a traded instrument moves by nothing.
    if (!has && (id == 11 || id == 12 || (id == 14 && m->IsStockExchange())) && base == 0 && last != 0) {
        has = true;
        v = 0.0;
    }

    Cell c;
    c.colour = Style(20);
    auto print = [&](const char* format, double value) { std::snprintf(c.text, sizeof c.text, format, value); };
    // Text and colour are decided apart: the text needs a column value, the colour a nonzero raw
    // price. Without the latter the cell keeps the neutral colour set above.
    auto priceCell = [&](int32_t raw, int32_t reference) {
        if (has) print(priceFormat, v);
        if (Valid(raw) != 0) c.colour = GetPriceColor(raw, reference);
    };
    switch (id) {
    case 0:
        // This is the position in the list, starting from 1, not a property of the instrument.
        std::snprintf(c.text, sizeof c.text, "%d", row);
        c.colour = Style(18);
        break;
    case 1:
        // The precision bounds the read, as the name may fill its field without a terminator.
        std::snprintf(c.text, sizeof c.text, "%.*s", int(sizeof info->name), info->name);
        c.colour = Style(47);
        break;
    case 9: {
        const char* alias = GetStockAlias(stock);
        // An alias, when there is one, takes the place of the code.
        if (alias && *alias)
            std::snprintf(c.text, sizeof c.text, "%.*s", STOCK_ALIAS_SIZE, alias);
        else
            std::snprintf(c.text, sizeof c.text, "%.*s", int(sizeof info->code), info->code);
        c.colour = Style(47);
        break;
    }
    case 2:
    case 45:
        if (has) print(priceFormat, v);
        break;
    case 3: priceCell(q.open, base); break;
    case 4: priceCell(q.high, base); break;
    case 5: priceCell(q.low, base); break;
    case 6:
    case 10: priceCell(q.last, base); break;
    case 11:
        if (has) print("%.2f", v);
        if (last != 0) c.colour = GetPriceColor(q.last, base);
        break;
    case 25: priceCell(q.bids[0].price, base); break;
    case 26: priceCell(q.asks[0].price, base); break;
    case 60: priceCell(RawAt(q, AVERAGE), base); break;
    case 7:
    case 24:
    case 28:
    case 29:
        if (has) print("%.0f", PerUnit(v, *info));
        c.colour = Style(id == 24 ? 50 : 48);
        break;
    case 8:
    case 30:
    case 49:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 55:
        if (has) {
            // Markets of kind 0 and 6 show these columns as formatted amounts, the others as
            // volumes divided by the unit.
            if (m->info.kind == 0 || m->info.kind == 6)
                FormatAmount(c.text, sizeof c.text, v, "%.2f");
            else
                print("%.0f", PerUnit(v, *info));
        }
        c.colour = Style(49);
        break;
    case 59:
    case 61:
        if (has) print("%.0f", PerUnit(v, *info));
        c.colour = Style(49);
        break;
    case 14:
    case 20:
    case 21:
        if (has) {
            print("%+.2f", v);
            // Compares in hundredths, so the colour fits the two decimals shown. 1.25 becomes
            // 1000125 and takes the colour for a rise; 0.004 becomes 1000000 after the cut and
            // stays neutral beside its +0.00.
            const int64_t scaled = int64_t(v * 100.0 + 1000000.0);
            c.colour = scaled > 1000000 ? Style(21) : scaled < 1000000 ? Style(19) : Style(20);
        }
        break;
    case 27: {
        if (has) {
            const uint16_t key = uint16_t(m->marketKey);
            // For these markets and codes beginning with 0401, a settlement that is not a multiple
            // of 100 is shown with two decimals instead of the instrument's own.
            const bool shortRate = (key == 2300 || key == 2310 || key == 21004) &&
                                   std::strncmp(info->code, "0401", 4) == 0 && Valid(q.settlement) % 100 != 0;
            print(shortRate ? "%.2f" : priceFormat, v);
        }
        // Settlement is coloured against the previous settlement, not against the base price used
        // by the other price columns.
        if (Valid(q.settlement) != 0) c.colour = GetPriceColor(q.settlement, q.prevSettle);
        break;
    }
    case 31: {
        if (has) {
            uint32_t t = 0;
            // For this column the first four bytes of the double hold a packed time and not a
            // number, so they are copied and not converted. The mask keeps the low 18 bits.
            std::memcpy(&t, &v, 4);
            t &= 0x3FFFF;
            // Converted before it is unpacked; without ReferMgr the market's own time is shown.
            if (ReferMgr) t = ReferMgr->MarketHourToRefer(stock.market, t);
            std::snprintf(c.text, sizeof c.text, "%02u:%02u:%02u", unsigned(PackSecHour(t)), unsigned(PackSecMinute(t)),
                          unsigned(PackSecSecond(t)));
        }
        c.colour = Style(18);
        break;
    }
    case 32:
    case 33: {
        c.pair = true;
        const bool prices = id == 32;
        double half[2];
        // The halves are read through the single columns 25 and 26 or 28 and 29, so a pair cell
        // shows the same values as those columns. A missing half becomes a dash and the other is
        // still shown.
        const bool halves[2] = {GetColumnValue(stock, prices ? 25 : 28, &half[0]) != 0,
                                GetColumnValue(stock, prices ? 26 : 29, &half[1]) != 0};
        char* texts[2] = {c.text, c.text2};
        COLORREF* colours[2] = {&c.colour, &c.colour2};
        for (int k = 0; k < 2; ++k) {
            if (!halves[k])
                std::snprintf(texts[k], sizeof c.text, "-");
            else if (prices)
                std::snprintf(texts[k], sizeof c.text, priceFormat, half[k]);
            else
                std::snprintf(texts[k], sizeof c.text, "%.0f", PerUnit(half[k], *info));
            *colours[k] = prices ? GetPriceColor(k == 0 ? q.bids[0].price : q.asks[0].price, base) : Style(48);
            // Each half flashes by itself here. The general flash further down cannot reach these
            // cells, because FlashBit gives 0 for 32 and 33.
            if (IsCellFlashing(prices ? 25 + k : 28 + k, row)) *colours[k] = FlashColour(*colours[k]);
        }
        break;
    }
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
        if (has) print(priceFormat, v);
        // Ids 34 to 38 stand for the five snapshot prices, so 36 takes its colour from last[2].
        if (m->snapshots) c.colour = GetPriceColor(m->snapshots[stock.index].last[id - 34], base);
        break;
    case 39:
    case 40:
        if (has) print(priceFormat, v);
        c.colour = GetPriceColor(RawAt(q, id == 39 ? UPPER_LIMIT : LOWER_LIMIT), base);
        break;
    // These columns keep the dashes whatever the value says.
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 41:
    case 42:
    case 43:
    case 44: break;
    case 47:
    case 48:
    case 62:
        if (has) print("%.4f", v);
        break;
    case 65:
    case 66:
    case 67:
    case 68:
    case 69:
    case 70:
    case 71:
    case 72:
    case 73:
        if (has) {
            // Zero has its own format, since the plus flag would print it as +0.000.
            print(v != 0 ? "%+.3f" : "%.3f", v);
            c.colour = v == 0 ? Style(20) : v < 0 ? Style(19) : Style(21);
        }
        break;
    case 74:
    case 75:
    case 81:
        // Zero and negative values are shown as missing.
        if (has && v > 0) print(priceFormat, v);
        break;
    case 76:
    case 77:
    case 78: {
        int32_t date = 0;
        // The date is packed with the day in 5 bits from bit 11, the month in 4 bits from bit 16
        // and the year from bit 20. Year 2024, month 3 and day 15 come out as 20240315.
        if (OptionTermOf(stock, id, &date) && date != 0)
            std::snprintf(c.text, sizeof c.text, "%04u%02u%02u", unsigned(uint32_t(date) >> 20),
                          unsigned((uint32_t(date) >> 16) & 0x0F), unsigned((uint32_t(date) >> 11) & 0x1F));
        break;
    }
    case 79: {
        int32_t style = -1;
        static const char* const styles[] = {"欧式", "美式", "百慕大式"};
        // The range test guards the index into styles; another number leaves the dashes.
        if (OptionTermOf(stock, id, &style) && style >= 0 && style <= 2)
            std::snprintf(c.text, sizeof c.text, "%s", styles[style]);
        break;
    }
    case 80: {
        int32_t ratio = 0;
        if (OptionTermOf(stock, id, &ratio)) std::snprintf(c.text, sizeof c.text, "%d", int(ratio));
        break;
    }
    default:
        // An id without a place in the column table leaves the dashes.
        if (!IsReportColumnId(id)) break;
        if (has) print("%.2f", v);
        if (id == 58 && has) c.colour = v >= 0 ? Style(21) : Style(19);
        break;
    }

    // The limit highlight wins over the flash.
    bool marked = false;
    if ((SelectedRowFlags & 4) && (id == 4 || id == 5 || id == 6)) {
        // Missing prices and missing limits both become 0, so 0 is excluded below; otherwise two
        // missing values would count as a limit reached.
        const int32_t up = Valid(RawAt(q, UPPER_LIMIT)), down = Valid(RawAt(q, LOWER_LIMIT));
        const int32_t price = Valid(id == 4 ? q.high : id == 5 ? q.low : q.last);
        // The high is tested against the upper limit alone and the low against the lower limit
        // alone, while the last price can meet either.
        const bool atUp = price != 0 && up != 0 && price == up && id != 5;
        const bool atDown = price != 0 && down != 0 && price == down && id != 4;
        if (atUp || atDown) {
            back = Style(atUp ? 21 : 19);
            c.colour = Style(42);
            marked = true;
        }
    }
    if (!marked && IsCellFlashing(id, row)) {
        // Last price and column 24 flash by swapping the background; the other flashing columns do
        // so when FInvertDisplay is set and otherwise change just their text colour.
        const bool inverse = id == 6 || id == 24 || (FInvertDisplay && (id == 7 || id == 25 || id == 26 || id == 28 || id == 29));
        if (inverse) {
            back = Style(25);
            c.colour = Style(42);
        } else {
            c.colour = FlashColour(c.colour);
        }
    }

    HFONT font = FNumberFont;
    if (id == 1) font = FTextFont;
    if (selectedCell && SelectedRowZoom >= 1 && (id == 25 || id == 26 || id == 28 || id == 29)) font = FZoomFont;

    look.rect = rect;
    look.back = back;
    look.colour = c.colour;
    // Fields that are not drawn get a fixed value, here and for linePen, so that two looks drawn
    // alike also compare equal.
    look.colour2 = c.pair ? c.colour2 : 0;
    look.font = font ? font : HFONT(GetStockObject(DEFAULT_GUI_FONT));
    look.pair = c.pair;
    look.gridLines = FGridLines ? 1 : 0;
    look.linePen = FGridLines ? Style(26) : 0;
    look.frame = 0;
    // The frame runs round the row as a whole. Inner cells get top and bottom, the last column
    // closes the right, and the left is closed on the first column when there are no fixed ones.
    if (selectedCell && (SelectedRowFlags & 2))
        look.frame = uint8_t(1 | (col == fixed && fixed == 0 ? 2 : 0) | (col == columns - 1 ? 4 : 0));
    // Copies the full size of the look's arrays, so they must not be longer than those of Cell.
    std::memcpy(look.text, c.text, sizeof look.text);
    std::memcpy(look.text2, c.text2, sizeof look.text2);
    return true;
}

// Asking has an effect: once more than 15 ticks have passed, the change mask is cleared and the
// row no longer counts as marked.
bool TReport::IsRowFlashing(int32_t r)
{
    if (r < 1 || r > FDataRows) return false;
    ReportRow& row = FRowBuf[r - 1];
    const uint32_t changed = row.rowState;
    // The tick runs from 0 to 64999 and starts again. For a change at 64995 and a tick of 5, the
    // result is 5 + 65000 - 64995 = 10, still flashing.
    const uint32_t elapsed = FFlashTick >= changed ? FFlashTick - changed : FFlashTick + 65000u - changed;
    if (elapsed <= 15) return true;
    row.rowData = 0;
    return false;
}

bool TReport::IsCellFlashing(int32_t id, int32_t r)
{
    // The row's age is looked at just when the column's own bit is set, so a price change does not
    // make the volume flash.
    const uint32_t bit = FlashBit(id);
    if (!bit || r < 1 || r > FDataRows || !(FRowBuf[r - 1].rowData & bit)) return false;
    return IsRowFlashing(r);
}

void TReport::Timer1Timer()
{
    // The wrap must match the 65000 added in IsRowFlashing.
    if (++FFlashTick >= 65000) FFlashTick = 0;
    if (!DrawGrid1 || FDataRows <= 0) return;
    const int32_t top = DrawGrid1->TopRow;
    const int32_t last = std::min(top + VisibleRows(), FDataRows);
    // A row is repainted once, on the tick its flash ends. IsRowFlashing clears the mask then, so
    // the next tick passes the row over. The range takes in one row beyond the visible count for a
    // row cut off at the bottom.
    for (int32_t r = top; r <= last; ++r)
        if (FRowBuf[r - 1].rowData != 0 && !IsRowFlashing(r)) PaintRow(r, true);
}

void TReport::DrawRowTail(int row, const TRect& rect, bool selected)
{
    DrawLook(DrawGrid1->Canvas->Handle, RowTailLook(row, rect, selected), true);
}

// The strip from the last column to the window edge, in the row's own background so that the band
// runs on.
ReportCellLook TReport::RowTailLook(int row, const TRect& rect, bool selected) const
{
    ReportCellLook look;
    look.rect = rect;
    look.back = row == 0 ? Style(34) : (row % 2 == 0 ? Style(63) : Style(17));
    if (row != 0 && selected) look.back = (SelectedRowFlags & 1) ? Style(64) : Style(17);
    look.tail = 1;
    look.gridLines = FGridLines ? 1 : 0;
    look.linePen = FGridLines ? Style(26) : 0;
    return look;
}

// The painted records are valid for one arrangement of the grid. When the top row, selection, a
// width or a height differs from last time they are dropped, and the cells are drawn afresh. This
// has to run before a record is looked up.
void TReport::KeepPaintedLayout()
{
    const TMsgDrawGrid& g = *DrawGrid1;
    // The scale is kept in thousandths, 1.5 as 1500, so it fits among the integers. Colours and
    // fonts are not needed, as each look carries its own.
    std::vector<int32_t> layout{g.TopRow, g.LeftCol, g.Row, g.FixedCols, g.ColCount, g.VisibleColCount,
                                g.DefaultRowHeight, g.FixedRows, g.GetClientWidth(),
                                int32_t(std::lround(SelectedRowScale * 1000.0f))};
    for (int c = 0; c < g.ColCount; ++c) layout.push_back(g.ColWidths[c]);
    if (layout == FPaintedLayout) return;
    FPaintedLayout.swap(layout);
    FPaintedCells.clear();
}

// Draws a look unless the same one was painted there last, and then records it. Slot is the
// column, or ColCount for the strip behind the last column.
void TReport::PaintLookOnce(int32_t r, int slot, const ReportCellLook& look)
{
    const TMsgDrawGrid& g = *DrawGrid1;
    const int32_t inView = r - g.TopRow;
    // One slot more than there are columns. With 10 columns the stride is 11, so column 4 of the
    // third row in view lies at 2 * 11 + 4 = 26.
    const size_t stride = size_t(g.ColCount) + 1;
    // A place without a record is drawn without being remembered.
    if (inView < 0 || slot < 0 || size_t(slot) >= stride) {
        DrawLook(g.Canvas->Handle, look, false);
        return;
    }
    const size_t at = size_t(inView) * stride + size_t(slot);
    if (FPaintedCells.size() <= at) FPaintedCells.resize(at + 1);
    if (FPaintedCells[at] == look) return;
    DrawLook(g.Canvas->Handle, look, false);
    FPaintedCells[at] = look;
}

// Paints row r straight onto the canvas, outside the grid's own paint. With onlyIfVisible set,
// rows out of view are passed over.
void TReport::PaintRow(int32_t r, bool onlyIfVisible)
{
    TMsgDrawGrid& g = *DrawGrid1;
    if (r < 1 || r >= g.RowCount || !g.HandleAllocated()) return;
    const int32_t top = g.TopRow;
    if (onlyIfVisible && (r < top || r > top + VisibleRows())) return;
    KeepPaintedLayout();
    const int rowHeight = g.DefaultRowHeight;
    const int32_t selected = g.Row;
    // With one fixed row, top row 1 and 20 pixel rows, row 3 starts at 60. A selected row above it
    // adds its extra height, 10 pixels at a scale of 1.5. This holds as long as no other row
    // differs from the default height.
    int y = (g.FixedRows + r - top) * rowHeight;
    if (selected >= top && selected < r) y += int(float(rowHeight) * (SelectedRowScale - 1.0f));
    const int height = r == selected ? int(float(rowHeight) * SelectedRowScale) : rowHeight;
    const int width = g.GetClientWidth();
    // Only the cells whose look changed are drawn. A cell without a look
    // (no instrument) is drawn whole, and its fill reaches into the next
    // cell, which is then drawn too.
    bool spilled = false;
    auto paint = [&](int c, const TRect& rect) {
        ReportCellLook look;
        if (DataCellLook(c, r, rect, r == selected, look)) {
            // The cell to the left has just filled over this cell's first pixel column. Its record
            // is dropped so that PaintLookOnce draws it even if its look is unchanged. This works
            // because cells are painted from left to right.
            if (spilled) ForgetPainted(r, c);
            PaintLookOnce(r, c, look);
            spilled = false;
        } else {
            ForgetPainted(r, c);
            DrawGrid1DrawCell(c, r, rect, r == selected);
            spilled = true;
        }
    };
    int x = 0;
    // The fixed columns come first, then those from LeftCol on, which is how the grid places them
    // when it is scrolled sideways.
    const int fixed = g.FixedCols;
    for (int c = 0; c < fixed && c < g.ColCount; ++c) {
        const int w = g.ColWidths[c];
        paint(c, TRect(x, y, x + w, y + height));
        x += w;
    }
    const int visible = g.VisibleColCount;
    int c = g.LeftCol;
    for (; c < g.LeftCol + visible && c < g.ColCount; ++c) {
        const int w = g.ColWidths[c];
        paint(c, TRect(x, y, x + w, y + height));
        x += w;
    }
    // Fills what is left of the width: with a column that is partly in view, or, when the columns
    // have run out, with the strip behind them.
    if (c < g.ColCount && x < width) {
        paint(c, TRect(x, y, x + g.ColWidths[c], y + height));
    } else if (c >= g.ColCount && x < width) {
        if (spilled) ForgetPainted(r, g.ColCount);
        PaintLookOnce(r, g.ColCount, RowTailLook(r, TRect(x, y, width, y + height), r == selected));
    }
}

// Resets the record of one slot so that its next paint is carried out. ColCount is accepted as a
// slot, for the strip.
void TReport::ForgetPainted(int32_t r, int slot)
{
    const TMsgDrawGrid& g = *DrawGrid1;
    const int32_t inView = r - g.TopRow;
    const size_t at = size_t(inView) * (size_t(g.ColCount) + 1) + size_t(slot);
    // For a row above the view the index wraps to a meaningless number, but inView is tested
    // before it is used.
    if (inView >= 0 && slot >= 0 && slot <= g.ColCount && at < FPaintedCells.size()) FPaintedCells[at] = ReportCellLook();
}

void TReport::MarkRowChanged(int32_t r)
{
    if (r < 1 || !DrawGrid1->HandleAllocated()) return;
    // Indexed by grid row, from 1, so row r needs r + 1 places.
    if (FRowChanged.size() <= size_t(r)) FRowChanged.resize(size_t(r) + 1, 0);
    // A row already waiting has its repaint requested; the flag keeps it from entering the list
    // twice.
    if (FRowChanged[size_t(r)]) return;
    FRowChanged[size_t(r)] = 1;
    FChangedRows.push_back(r);
    // One repaint a cycle for all the quotes that arrive meanwhile.
    ChangedRowsCycle->Request();
}

void TReport::PaintChangedRows()
{
    // Swapped out first: painting may run the loop, and a quote arriving
    // then marks its row for the next repaint.
    std::vector<int32_t> rows;
    rows.swap(FChangedRows);
    // The flags are cleared before any painting. If they were cleared afterwards, a quote arriving
    // during the paint would find its row still marked and be lost until the next one.
    for (int32_t r : rows) FRowChanged[size_t(r)] = 0;
    for (int32_t r : rows) PaintRow(r, true);
    // When nothing came in during the paint, the emptied vector is handed back, as clear keeps its
    // capacity.
    if (FChangedRows.empty()) {
        rows.clear();
        FChangedRows.swap(rows);  // keeps the room for the next burst
    }
}

void TReport::RepaintRapidChangeColumn()
{
    TMsgDrawGrid& g = *DrawGrid1;
    if (!g.HandleAllocated()) return;
    const int32_t columns = int32_t(std::min<uint32_t>(attr.columnCount, REPORT_TABLE_COLUMNS));
    int32_t at = -1;
    // Looks up where the user has placed column 21, since columns can be moved or absent.
    for (int32_t i = 0; i < columns && at < 0; ++i)
        if (attr.columns[i] == 21) at = i;
    if (at < 0 || at >= g.ColCount) return;
    const int fixed = g.FixedCols;
    if (at >= fixed && (at < g.LeftCol || at > g.LeftCol + g.VisibleColCount)) return;
    int x = 0;
    // A fixed column lies behind the fixed ones before it; a scrolling one behind all the fixed
    // ones and those from LeftCol on.
    for (int c = 0; c < std::min(at, fixed); ++c) x += g.ColWidths[c];
    if (at >= fixed)
        for (int c = g.LeftCol; c < at; ++c) x += g.ColWidths[c];
    const int w = g.ColWidths[at];
    int y = g.FixedRows * g.DefaultRowHeight;
    const int height = g.GetClientHeight();
    // Drawn whole, as the grid would: the cells' record of what they show
    // no longer holds for this column.
    for (int32_t r = g.TopRow; r < g.RowCount && y < height; ++r) {
        // Takes each row's real height, so the taller selected row needs no correction here.
        const int h = g.RowHeights[r];
        ForgetPainted(r, at);
        // The fill runs one pixel into the neighbour on the right, so its record goes too. For the
        // last column that slot is the strip.
        ForgetPainted(r, at + 1);
        DrawGrid1DrawCell(at, r, TRect(x, y, x + w, y + h), r == g.Row);
        y += h;
    }
}

void RepaintReportRapidChange(HWND view)
{
    // A window that is not a quote list gives null from the cast and is ignored.
    if (auto* list = dynamic_cast<TReport*>(TControl::FromHandle(view))) list->RepaintRapidChangeColumn();
}

int32_t TReport::HeaderHeight() const { return DrawGrid1->FixedRows * DrawGrid1->DefaultRowHeight; }

int32_t TReport::VisibleRowsHeight() const
{
    const TMsgDrawGrid& g = *DrawGrid1;
    const int32_t rowHeight = g.DefaultRowHeight, visible = g.VisibleRowCount;
    int32_t h = visible * rowHeight;
    // A selected row in view adds its extra height: 20 rows of 20 pixels with a scale of 1.5 make
    // 410.
    if (g.Row >= g.TopRow && g.Row < g.TopRow + visible) h += int32_t(float(rowHeight) * (SelectedRowScale - 1.0f));
    return h;
}

int32_t TReport::FixedColsWidth() const
{
    const TMsgDrawGrid& g = *DrawGrid1;
    int32_t w = 0;
    for (int c = 0; c < g.FixedCols && c < g.ColCount; ++c) w += g.ColWidths[c];
    return w;
}

// Stops at ColCount, so a visible count reaching past the last column reads no width that does not
// exist.
int32_t TReport::VisibleColsWidth() const
{
    const TMsgDrawGrid& g = *DrawGrid1;
    int32_t w = 0;
    for (int c = g.LeftCol; c < g.LeftCol + g.VisibleColCount && c < g.ColCount; ++c) w += g.ColWidths[c];
    return w;
}

void TReport::UpdateVertScroll()
{
    TMsgDrawGrid& g = *DrawGrid1;
    const int32_t rowHeight = std::max<int32_t>(g.DefaultRowHeight, 1);
    const int32_t fixed = g.FixedRows;
    const int32_t height = g.GetClientHeight();
    // Empty space below the last row pulls the rows down.
    const int32_t space = height - VisibleRowsHeight() - HeaderHeight();
    // Space for whole rows moves the top up by that many, but not above the first data row. With
    // 100 pixels free and 20 pixel rows, TopRow goes down by 5.
    if (g.TopRow > fixed && space >= rowHeight) g.TopRow = std::max(fixed, g.TopRow - space / rowHeight);
    const int32_t area = height - HeaderHeight();
    // The bar is shown when some data rows are out of view and there is height left under the
    // header.
    if (g.RowCount - g.VisibleRowCount != fixed && area > 0) {
        Panel2->Visible = true;
        const int32_t content = int32_t(float(rowHeight) * (SelectedRowScale - 1.0f)) + (g.RowCount - fixed) * rowHeight;
        int32_t page = content;
        if (area < content) page = area / rowHeight * rowHeight;
        // Slack is the part of the area that does not make a whole row; adding it to the range
        // lets the thumb end exactly on a row. With 100 rows of 20, a scale of 1 and an area of
        // 410, the maximum is 2009 and the last position 2009 - 410 + 1 = 1600, which is top row
        // 81.
        const int32_t slack = page == 0 ? area - rowHeight : area - page;
        ScrollBar2->SetParams(std::max(0, (g.TopRow - fixed) * rowHeight), 0, std::max(content + slack - 1, 0));
        ScrollBar2->PageSize = area;
    } else {
        Panel2->Visible = false;
    }
}

void TReport::UpdateHorzScroll()
{
    TMsgDrawGrid& g = *DrawGrid1;
    const int32_t fixed = g.FixedCols;
    const int32_t width = g.GetClientWidth();
    // Brings columns back from the left as long as the next one fits whole, so no wide gap stays
    // at the right after the window grows.
    while (g.LeftCol > fixed && VisibleColsWidth() + FixedColsWidth() + g.ColWidths[g.LeftCol - 1] <= width) {
        const int before = g.LeftCol;
        g.LeftCol = before - 1;
        // If the grid does not take the new left column, the loop would never end.
        if (g.LeftCol == before) break;
    }
    const int32_t area = width - FixedColsWidth();
    if (g.ColCount - g.VisibleColCount != fixed && area > 0) {
        Panel1->Visible = true;
        int32_t fits = 0;
        // Adds up the columns from the right end that fit together whole; they make the last page.
        for (int c = g.ColCount - 1; c >= fixed && fits + g.ColWidths[c] <= area; --c) fits += g.ColWidths[c];
        int32_t total = 0, left = 0;
        for (int c = fixed; c < g.ColCount; ++c) {
            total += g.ColWidths[c];
            // The same sum of widths that ScrollBar1Scroll writes back as its position, so bar and
            // grid stay in step.
            if (c < g.LeftCol) left += g.ColWidths[c];
        }
        const int32_t last = g.ColCount > fixed ? g.ColWidths[g.ColCount - 1] : 0;
        // Ten columns of 100 and an area of 350 give fits 300 and range 1050. The last position is
        // then 700, with the last three columns in view. If the last column alone is wider than
        // the area, the range ends where that column stands at the left edge.
        const int32_t range = (fits == 0 ? area - last : area - fits) + total;
        ScrollBar1->SetParams(left, 0, std::max(range - 1, 0));
        ScrollBar1->PageSize = area;
    } else {
        Panel1->Visible = false;
    }
}
