// The option board's painting: every cell of the three grids owner-drawn
// with the board's fonts and the theme's colours (moneyness backgrounds,
// price colours, the limit fill and the flash of changed cells), the column
// titles with the sort arrow, the strip right of the last call column and
// the header strip with the underlying's quote.
#include "report_tstl.h"

#include "calc_center.h"

#include "foundation/display_settings.h"
#include "marketdata/date_time.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/refer_mgr.h"
#include "marketdata/stock_lookup.h"
#include "views/column_values.h"
#include "views/list_shared.h"
#include "views/view_helpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The middle grid's title cell appends its sort arrow to a copy of this text, as the title does
// not come from OptionColumnTitle.
constexpr const char* kStrikeTitleText = "购<行权价格>沽";

// Colour numbers here count from 1, so Style(20) reads ThemeColors[19]; n must be at least 1.
inline COLORREF Style(int n) { return COLORREF(uint32_t(ThemeColors[n - 1])); }
// INT32_MIN marks a field without a value. Folding it into 0 lets the callers test for one value
// instead of two.
inline int32_t Valid(int32_t raw) { return raw == INT32_MIN ? 0 : raw; }

// Null when calculator 1 is not an OptionsCalculator, so callers test the result before use.
OptionsCalculator* Calculator()
{
    return dynamic_cast<OptionsCalculator*>(CalcCenter::GetInstance()->GetCalculator(1));
}

bool HalfIs(const BLKSTKPTR& half, const STKPTR& stock)
{
    return uint8_t(half.market) == stock.market && half.index == stock.index;
}

// Copies the bytes instead of dereferencing a cast pointer, since the offset need not be aligned
// for an int32_t.
int32_t RawAt(const STKREAL& q, size_t offset)
{
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&q) + offset, sizeof v);
    return v;
}
// Byte offsets into STKREAL, tied to that record's exact layout. 242 is not a multiple of 4, which
// is why RawAt copies.
constexpr size_t UPPER_LIMIT = 24, LOWER_LIMIT = 28, AVERAGE = 242;

void Fill(HDC dc, const RECT& r, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    // A brush is made for each call, so it must be deleted here; a repaint fills many cells and
    // GDI handles are limited per process.
    DeleteObject(brush);
}

// A polyline in a pen made for it.
void Lines(HDC dc, COLORREF colour, std::initializer_list<POINT> points)
{
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    // The list must hold at least one point, because the first is read unchecked as the start.
    // LineTo leaves out its end pixel, so callers pass an end one pixel beyond the last they want
    // drawn.
    auto p = points.begin();
    MoveToEx(dc, p->x, p->y, nullptr);
    for (++p; p != points.end(); ++p) LineTo(dc, p->x, p->y);
    // The old pen goes back first, since a pen still selected into a device context cannot be
    // deleted properly.
    SelectObject(dc, old);
    DeleteObject(pen);
}

// The selected row's frame has this fixed yellow, whatever the theme.
constexpr COLORREF kFrame = RGB(255, 255, 0);

// The grid lines of a cell: its bottom and right edges.
void GridLines(HDC dc, const RECT& r)
{
    // The last point lies one pixel above the cell because LineTo stops short of it. For a cell
    // from top 20 to bottom 40, the horizontal line is at y 39 and the vertical one reaches up to
    // y 20.
    Lines(dc, Style(26), {{r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}, {r.right - 1, r.top - 1}});
}

// The flash colour of a text colour: COLOR21, 19, 20 and 48 swap to 38,
// 36, 37 and 39.
COLORREF Swapped(COLORREF c)
{
    // The match is on the colour's value, not its number: if a theme gives two of these numbers
    // the same colour, the earlier test decides the swap.
    if (c == Style(21)) return Style(38);
    if (c == Style(19)) return Style(36);
    if (c == Style(20)) return Style(37);
    if (c == Style(48)) return Style(39);
    return c;
}

COLORREF SignColour(double v)
{
    // The value is taken in hundredths, and the offset keeps small negatives above zero so that
    // the cast rounds down. 0.004 gives 1000000 and the neutral colour 20, 0.02 gives 1000002 and
    // colour 21, and -0.5 gives 999950 and colour 19.
    const int64_t scaled = int64_t(v * 100.0 + 1000000.0);
    return scaled > 1000000 ? Style(21) : scaled < 1000000 ? Style(19) : Style(20);
}

// A unit of 0 counts as 1, which avoids a division by zero and leaves the value as it is.
double PerUnit(double v, const STKINFO& info) { return v / double(info.volumeUnit ? info.volumeUnit : 1); }

// A packed date as "%04d%02d%02d".
void DateText(char* out, size_t size, uint32_t date)
{
    // The year starts at bit 20, the month is four bits from bit 16 and the day five bits from bit
    // 11; the bits below are ignored. 0x7E837800 gives 2024, 3 and 15, printed as "20240315".
    std::snprintf(out, size, "%04u%02u%02u", unsigned(date >> 20), unsigned((date >> 16) & 0x0F),
                  unsigned((date >> 11) & 0x1F));
}

}  // namespace

// Selection wins over moneyness, and colour 17 is the fallback. The cells and the strip beside the
// last call column both take their colour here, so a row looks continuous across them.
COLORREF TReportTStl::HalfBackground(const BLKSTKPTR& half, bool present, bool selected) const
{
    if (selected && (SelectedRowFlags & 1)) {
        COLORREF c = Style(64);
        if (present && HalfIs(half, attr.stock)) {
            // A COLORREF holds blue in bits 16 to 23. The half that is the board's current
            // contract gets 50 more blue than the rest of the selected row: 100 becomes 150. The
            // mask keeps the sum in one byte, so 230 wraps to 24 and cannot spill into the top
            // byte.
            const uint32_t blue = ((uint32_t(c) >> 16) + 50) & 0xFF;
            c = COLORREF((uint32_t(c) & 0xFF00FFFFu) | blue << 16);
        }
        return c;
    }
    // The sign of the result picks 65, 66 or 67. A missing calculator or a failed call falls
    // through to the plain background instead of passing as zero.
    int32_t moneyness = 0;
    OptionsCalculator* calc = Calculator();
    if (present && calc && calc->GetMoneyness(half.ToStkPtr(), &moneyness))
        return Style(moneyness > 0 ? 65 : moneyness == 0 ? 66 : 67);
    return Style(17);
}

// Works in three steps: the column id chooses text and base colour, then a price at its limit
// replaces fill and colour, then a changed column flashes. Nothing is drawn here, so the caller
// can compare the result with what the cell last showed.
BoardCell TReportTStl::CellContent(BLKSTKPTR& changes, int32_t id, int row)
{
    BoardCell c;
    c.colour = Style(20);
    const STKPTR contract = changes.ToStkPtr();
    const STKINFO* info = GetStockInfo(contract);
    const TMarketData* m = GetMarket(contract.market);
    // The index is checked against stockCount before it is used on reals; a contract without a
    // record or quote gives a cell with empty text.
    if (!info || !m || !m->reals || contract.index >= m->stockCount) return c;
    const STKREAL& q = m->reals[contract.index];
    const int32_t base = Valid(GetBasePrice(info));
    char priceFormat[8];
    // Builds a format from the decimals of the contract's price: 3 decimals give "%.3f".
    std::snprintf(priceFormat, sizeof priceFormat, "%%.%df", int(PriceDecimals(info->priceDivisor)));
    double v = 0;
    // When no value is available the text mostly stays empty, although several cases still set a
    // colour.
    const bool has = IsReportColumnId(id) && GetColumnValue(contract, id, &v) != 0;
    auto print = [&](const char* format, double value) { std::snprintf(c.text, sizeof c.text, format, value); };
    // The text comes from the column's value, the colour from the raw price against the base
    // price. That is why columns 10 and 11 take the colour of the last price. A value of zero
    // stays blank except in those two columns.
    auto price = [&](int32_t raw) {
        if (has && (id == 11)) print("%.2f", v);
        else if (has && (v != 0 || id == 10)) print(priceFormat, v);
        if (Valid(raw) != 0) c.colour = GetPriceColor(raw, base);
    };
    switch (id) {
    case 0:
        std::snprintf(c.text, sizeof c.text, "%d", row);
        c.colour = Style(18);
        break;
    case 1:
        // The precision bounds the read, so a name that fills its whole field needs no terminator.
        std::snprintf(c.text, sizeof c.text, "%.*s", int(sizeof info->name), info->name);
        c.colour = Style(47);
        break;
    case 9: {
        const char* alias = GetStockAlias(contract);
        if (alias && *alias)
            std::snprintf(c.text, sizeof c.text, "%.*s", STOCK_ALIAS_SIZE, alias);
        else
            std::snprintf(c.text, sizeof c.text, "%.*s", int(sizeof info->code), info->code);
        c.colour = Style(47);
        break;
    }
    case 2:
    case 45: {
        const int32_t raw = Valid(id == 2 ? q.prevSettle : q.prevClose);
        // The raw price is turned into a double before dividing, to keep the decimals: 12345 with
        // a divisor of 10000 is 1.2345. A zero price or divisor leaves the cell blank.
        if (raw != 0 && info->priceDivisor) print(priceFormat, double(raw) / info->priceDivisor);
        break;
    }
    case 3: price(q.open); break;
    case 4: price(q.high); break;
    case 5: price(q.low); break;
    case 6:
    case 10:
    case 11: price(q.last); break;
    case 25: price(q.bids[0].price); break;
    case 26: price(q.asks[0].price); break;
    case 60: price(RawAt(q, AVERAGE)); break;
    case 7:
    case 28:
    case 29:
    case 24:
        if (has) print("%.0f", PerUnit(v, *info));
        c.colour = Style(id == 24 ? 50 : 48);
        break;
    case 8:
    case 30:
        if (has) {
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
    case 12:
    case 13:
    case 82:
    case 83:
    case 84:
    case 85:
    case 86:
    case 87:
        if (has) print("%.2f", v);
        break;
    case 14:
    case 20:
    case 21:
        if (has) {
            // The plus flag prints a sign on gains too.
            print("%+.2f", v);
            c.colour = SignColour(v);
        }
        break;
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
        if (has) {
            print(priceFormat, v);
            c.colour = GetPriceColor(int32_t(v * 1000.0), base);
        }
        break;
    case 27:
        if (has) print(priceFormat, v);
        // This column is coloured against the previous settlement, not against the base price the
        // other price columns use.
        if (Valid(q.settlement) != 0) c.colour = GetPriceColor(q.settlement, q.prevSettle);
        break;
    case 31:
        if (has) {
            uint32_t t = 0;
            // For this column the double's storage carries a packed integer time, so its first
            // four bytes are copied; a numeric cast would give a different number. The mask then
            // keeps the low 18 bits, and the time is moved to the reference market's clock when
            // ReferMgr exists.
            std::memcpy(&t, &v, 4);
            t &= 0x3FFFF;
            if (ReferMgr) t = ReferMgr->MarketHourToRefer(contract.market, t);
            std::snprintf(c.text, sizeof c.text, "%02u:%02u:%02u", unsigned(PackSecHour(t)),
                          unsigned(PackSecMinute(t)), unsigned(PackSecSecond(t)));
        }
        c.colour = Style(18);
        break;
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
        if (has) print(priceFormat, v);
        // Columns 34 to 38 map to entries 0 to 4 of the snapshot: column 36 reads last[2].
        if (m->snapshots) c.colour = GetPriceColor(m->snapshots[contract.index].last[id - 34], base);
        break;
    case 39:
    case 40:
        if (has) print(priceFormat, v);
        c.colour = GetPriceColor(RawAt(q, id == 39 ? UPPER_LIMIT : LOWER_LIMIT), base);
        break;
    case 74:
    case 75:
    case 81:
        if (has && v > 0) print(priceFormat, v);
        break;
    case 76:
    case 77:
    case 78: {
        int32_t date = 0;
        if (OptionTermOf(contract, id, &date) && date != 0) DateText(c.text, sizeof c.text, uint32_t(date));
        break;
    }
    case 79: {
        static const char* const styles[] = {"欧式", "美式", "百慕大式"};
        // Starts out of range, and the range test precedes the lookup, so an unknown style leaves
        // the cell blank.
        int32_t style = -1;
        if (OptionTermOf(contract, id, &style) && style >= 0 && style <= 2)
            std::snprintf(c.text, sizeof c.text, "%s", styles[style]);
        break;
    }
    case 80: {
        int32_t ratio = 0;
        if (OptionTermOf(contract, id, &ratio)) std::snprintf(c.text, sizeof c.text, "%d", int(ratio));
        break;
    }
    case 32:
    case 33: {
        // A pair cell shows two columns at once: 32 joins columns 25 and 26, and 33 joins 28 and
        // 29. A side without a value shows "-".
        c.pair = true;
        const bool prices = id == 32;
        char* texts[2] = {c.text, c.text2};
        COLORREF* colours[2] = {&c.colour, &c.colour2};
        for (int k = 0; k < 2; ++k) {
            const int32_t part = prices ? 25 + k : 28 + k;
            double value = 0;
            if (!GetColumnValue(contract, part, &value))
                std::snprintf(texts[k], sizeof c.text, "-");
            else if (prices)
                std::snprintf(texts[k], sizeof c.text, priceFormat, value);
            else
                std::snprintf(texts[k], sizeof c.text, "%.0f", PerUnit(value, *info));
            *colours[k] = prices ? GetPriceColor(k == 0 ? q.bids[0].price : q.asks[0].price, base) : Style(48);
            // Each side flashes for its own column's change. The common flash step further down
            // skips pair cells, or it would act on the first side's colour again.
            if (IsColumnChanged(part, changes)) *colours[k] = Swapped(*colours[k]);
        }
        break;
    }
    default: break;
    }

    // At a price limit the cell is filled and does not flash.
    bool marked = false;
    if ((SelectedRowFlags & 4) && (id == 4 || id == 5 || id == 6)) {
        const int32_t up = Valid(RawAt(q, UPPER_LIMIT)), down = Valid(RawAt(q, LOWER_LIMIT));
        const int32_t p = Valid(id == 4 ? q.high : id == 5 ? q.low : q.last);
        // A missing price and a missing limit are both 0 here, so p != 0 stops them from matching
        // each other. The high can mark only the upper limit and the low only the lower one, while
        // the last price can mark either.
        const bool atUp = p != 0 && p == up && id != 5;
        const bool atDown = p != 0 && p == down && id != 4;
        if (atUp || atDown) {
            c.fill = Style(atUp ? 21 : 19);
            c.colour = Style(42);
            marked = true;
        }
    }
    if (!marked && !c.pair && IsColumnChanged(id, changes)) {
        // Columns 6 and 24 flash with a filled background in every display mode, and the five
        // quote and volume columns do so when invertDisplay is on. The rest just swap their text
        // colour.
        const bool inverted =
            id == 6 || id == 24 || (invertDisplay && (id == 7 || id == 25 || id == 26 || id == 28 || id == 29));
        if (inverted) {
            c.fill = Style(25);
            c.colour = Style(42);
        } else {
            c.colour = Swapped(c.colour);
        }
    }

    return c;
}

bool TReportTStl::CellLook::operator==(const CellLook& o) const
{
    // Both looks must be valid, so a slot that was never drawn or was invalidated matches nothing
    // and its cell is painted. The texts are compared up to their terminators, which keeps
    // leftover buffer bytes from counting as a change.
    return valid && o.valid && back == o.back && selected == o.selected && content == o.content && lines == o.lines &&
           rowFlags == o.rowFlags && std::memcmp(&rect, &o.rect, sizeof rect) == 0 &&
           cell.colour == o.cell.colour && cell.colour2 == o.cell.colour2 && cell.fill == o.cell.fill &&
           cell.pair == o.cell.pair && std::strcmp(cell.text, o.cell.text) == 0 &&
           std::strcmp(cell.text2, o.cell.text2) == 0;
}

// Returns null for the title row and for cells outside the grid; those are not cached. The pointer
// lasts only until the vector is next cleared or resized, so it must not be kept.
TReportTStl::CellLook* TReportTStl::LookSlot(int side, int row, int col)
{
    const TMsgDrawGrid* grid = SideGrid(side);
    const int columns = grid->ColCount;
    if (side < 0 || side > 1 || row < 1 || row >= grid->RowCount || col < 0 || col >= columns) return nullptr;
    // Slots are numbered by row times columns, so a new column count would make old looks answer
    // for other cells. With 10 columns, row 3 and column 4 is slot 34; with 12 it is 40. Both
    // sides are therefore cleared.
    if (columns != looksColumns_) {
        for (auto& l : looks_) l.clear();
        looksColumns_ = columns;
    }
    std::vector<CellLook>& looks = looks_[side];
    const size_t at = size_t(row) * size_t(columns) + size_t(col);
    if (looks.size() <= at) looks.resize(size_t(grid->RowCount) * size_t(columns));
    return &looks[at];
}

// Serves both the call and the put grid, told apart by sender. Row 0 is the title and row n shows
// rowStrikes[n - 1]. The steps run in painting order: background, special fill, text, grid lines,
// selection frame; a later step covers the earlier ones.
void TReportTStl::DrawGrid1DrawCell(TObject* sender, int col, int row, const TRect& rect, TGridDrawState)
{
    TMsgDrawGrid* grid = sender == DrawGrid2 ? DrawGrid2 : DrawGrid1;
    const bool left = grid == DrawGrid1;
    const int fixed = grid->FixedCols;
    // Skips columns scrolled out of view. The upper bound allows one column past the fully visible
    // ones, which may be partly showing at the right edge.
    if (col >= fixed && (col < grid->LeftCol || col > grid->LeftCol + grid->VisibleColCount)) return;
    HDC dc = grid->Canvas->Handle;
    RECT r = rect;

    const BLKSTKPTR* half = nullptr;
    if (row >= 1) {
        if (size_t(row - 1) >= rowStrikes.size()) return;
        auto it = rows.find(rowStrikes[size_t(row - 1)]);
        if (it == rows.end()) return;
        const TStlStk& data = it->second;
        CellLook* slot = LookSlot(left ? 0 : 1, row, col);
        if (!(left ? data.callPresent : data.putPresent)) {
            // The empty half is painted without recording a look, so the slot is invalidated.
            // Otherwise a contract that comes back with its old look would be taken as already on
            // screen.
            if (slot) slot->valid = false;
            Fill(dc, r, Style(17));
            return;
        }
        half = left ? &data.call : &data.put;
    }
    const bool selectedCell = row >= 1 && row == selectedRow && col >= fixed;
    // half is null for row 0 and set for the rows below, so it must not be dereferenced in the
    // title branch.
    const COLORREF back = row == 0 ? Style(34) : HalfBackground(*half, true, selectedCell);
    RECT fill = r;
    const int gridWidth = grid->ClientWidth;
    const bool lastLeft = left && col == grid->ColCount - 1;
    // Widens the last call column's fill to the grid's edge, leaving no gap beside it.
    if (lastLeft && fill.right < gridWidth) fill.right = gridWidth;

    // A data cell's look, compared with what the cell last showed when the
    // paint cycle asks for changed cells only.
    BoardCell c;
    bool content = false;
    const int32_t id = col < columnCount ? columnIds[col] : -1;
    // A column cut off by the right edge gets no content, just its background, so no half-clipped
    // number is shown.
    if (row >= 1 && r.right <= gridWidth) {
        const STKPTR contract = half->ToStkPtr();
        const TMarketData* m = GetMarket(contract.market);
        content = GetStockInfo(contract) && m && m->reals && contract.index < m->stockCount;
        if (content) c = CellContent(const_cast<BLKSTKPTR&>(*half), id, row);
    }
    if (CellLook* slot = row >= 1 ? LookSlot(left ? 0 : 1, row, col) : nullptr) {
        CellLook look;
        look.cell = c;
        look.back = back;
        look.rect = fill;
        look.selected = selectedCell;
        look.content = content;
        look.lines = gridLines;
        look.rowFlags = SelectedRowFlags;
        look.valid = true;
        // The look is complete before anything is drawn, so an unchanged cell costs no painting. A
        // full paint never skips, as the surface may have been lost, but it still stores the look
        // for the next cycle.
        if (drawChangedOnly_ && *slot == look) return;
        *slot = look;
    }
    if (drawChangedOnly_) ++cycleCellsDrawn;

    Fill(dc, fill, back);
    SetBkMode(dc, TRANSPARENT);

    if (r.right <= gridWidth) {
        if (row == 0) {
            DrawColumnTitle(rect, col, grid);
            // DrawColumnTitle draws its own grid lines, so the steps below are not needed for row
            // 0.
            return;
        }
        if (!content) return;

        if (c.fill != kNoFill) Fill(dc, fill, c.fill);

        HFONT font = fontDigits;
        if (id == 1) font = fontText;
        // The large font applies to the four bid and ask columns of the selected row when zoom is
        // on.
        if ((id == 25 || id == 26 || id == 28 || id == 29) && SelectedRowZoom >= 1 && selectedCell) font = fontLarge;
        HGDIOBJ oldFont = SelectObject(dc, font ? font : HFONT(GetStockObject(DEFAULT_GUI_FONT)));
        if (c.pair) {
            DrawTextPair(dc, r, c.colour, c.colour2, c.text, c.text2, 2, 0);
        } else {
            SetTextColor(dc, c.colour);
            DrawAlignedText(dc, r, c.text, 2, 0);
        }
        SelectObject(dc, oldFont);
    }

    if (gridLines) GridLines(dc, r);
    if (selectedCell && (SelectedRowFlags & 2)) {
        // The frame spans the three grids. The first call column closes it on the left, the last
        // put column closes it on the right, and the cells between draw just the top and bottom
        // edges.
        if (left && col == 0 && fixed == 0) {
            Lines(dc, kFrame, {{r.right - 1, r.bottom - 1}, {r.left + 1, r.bottom - 1}, {r.left + 1, r.top}, {r.right - 1, r.top}});
        } else if (!left && col == grid->ColCount - 1) {
            Lines(dc, kFrame, {{r.left, r.bottom - 1}, {r.right - 2, r.bottom - 1}, {r.right - 2, r.top}, {r.left - 1, r.top}});
        } else {
            const int right = lastLeft ? gridWidth : r.right;
            Lines(dc, kFrame, {{r.left - 1, r.bottom - 1}, {right, r.bottom - 1}});
            Lines(dc, kFrame, {{right, r.top}, {r.left - 1, r.top}});
        }
    }
}

void TReportTStl::DrawColumnTitle(const TRect& rect, int col, TMsgDrawGrid* grid)
{
    HDC dc = grid->Canvas->Handle;
    const RECT r = rect;
    const int32_t id = col >= 0 && col < columnCount ? columnIds[col] : -1;
    std::string title = OptionColumnTitle(id);
    // Both grids can show the same column, so the side is compared as well and the arrow appears
    // in one of them.
    const bool sorted = id >= 0 && id == sortColumn && sortSide == (grid == DrawGrid1 ? 0 : 1);
    if (sorted) title += sortDescending ? "↓" : "↑";
    HGDIOBJ old = SelectObject(dc, fontTitle ? fontTitle : HFONT(GetStockObject(DEFAULT_GUI_FONT)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Style(sorted ? 23 : 22));
    DrawAlignedText(dc, r, title.c_str(), 2, 0);
    SelectObject(dc, old);
    if (gridLines) GridLines(dc, r);
}

void TReportTStl::DrawMidGrid1DrawCell(TObject*, int, int row, const TRect& rect, TGridDrawState)
{
    TMsgDrawGrid* grid = DrawMidGrid1;
    HDC dc = grid->Canvas->Handle;
    RECT r = rect;
    const bool selected = row >= 1 && row == selectedRow;
    auto background = [&] {
        RECT wide = r;
        // FillRect leaves out the right edge, so the extra pixel also covers the column at
        // r.right.
        ++wide.right;
        Fill(dc, wide, Style(selected && (SelectedRowFlags & 1) ? 64 : 34));
        SetBkMode(dc, TRANSPARENT);
    };
    HGDIOBJ old = nullptr;
    auto text = [&](const char* s, COLORREF colour) {
        old = SelectObject(dc, fontTitle ? fontTitle : HFONT(GetStockObject(DEFAULT_GUI_FONT)));
        SetTextColor(dc, colour);
        DrawAlignedText(dc, r, s, 0, 0);
        SelectObject(dc, old);
    };
    if (row == 0) {
        background();
        std::string title = kStrikeTitleText;
        if (pendingSortSide == 2) title += pendingDescending ? "↓" : "↑";
        text(title.c_str(), Style(pendingSortSide == 2 ? 23 : 22));
        if (gridLines) GridLines(dc, r);
        return;
    }
    if (size_t(row) > rowStrikes.size()) return;
    const STKINFO* underlying = GetStockInfo(underlyingRow.ToStkPtr());
    // Without the underlying's record the row is left as it was, with not even its background
    // painted.
    if (!underlying) return;
    background();
    text(StrikeText(row).c_str(), Style(22));
    if (gridLines) GridLines(dc, r);
    if (selected && (SelectedRowFlags & 2)) {
        Lines(dc, kFrame, {{r.left - 1, r.bottom - 1}, {r.right, r.bottom - 1}});
        Lines(dc, kFrame, {{r.right, r.top}, {r.left - 1, r.top}});
    }
}

// Needs two records: the underlying gives the number of decimals, the option gives the divisor.
// With 3 decimals and a divisor of 1000, raw 2500 shows as "2.500". When either is missing the
// result is "---".
std::string TReportTStl::StrikeText(int row) const
{
    if (row < 1 || size_t(row) > rowStrikes.size()) return "---";
    const int32_t raw = rowStrikes[size_t(row - 1)];
    const STKINFO* underlying = GetStockInfo(underlyingRow.ToStkPtr());
    // The strike is a price of the option: an index's divisor may differ
    // from its options' (a strike of 3200 would show as 320.00).
    const STKINFO* option = nullptr;
    auto it = rows.find(raw);
    if (it != rows.end()) {
        if (it->second.callPresent) option = GetStockInfo(it->second.call.ToStkPtr());
        // The put is asked when the call is absent or has no record, so a strike with one listed
        // half still gets its text.
        if (!option && it->second.putPresent) option = GetStockInfo(it->second.put.ToStkPtr());
    }
    if (!underlying || !option || !option->priceDivisor) return "---";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", int(PriceDecimals(underlying->priceDivisor)),
                  double(raw) / double(option->priceDivisor));
    return text;
}

// Continues the call rows to the right where the columns are narrower than the grid: fill,
// moneyness colour and selection frame match the cells beside them.
void TReportTStl::DrawGrid1Painted(TObject*)
{
    TMsgDrawGrid& g = *DrawGrid1;
    // The grid must have exactly one row more than there are strikes; otherwise the lookups by row
    // - 1 could run past the list while the two are out of step.
    if (g.RowCount < 1 || g.ColCount < 1 || size_t(g.RowCount) != rowStrikes.size() + 1 || !g.HandleAllocated())
        return;
    int used = 0;
    for (int c = 0; c < g.FixedCols; ++c) used += g.ColWidths[c];
    // Starts at the first scrolled column, but never inside the fixed ones, which are already
    // counted. Two fixed columns of 50 and four visible ones of 60 give 340, so a grid 400 wide
    // has a strip of 60.
    for (int c = std::max<int>(g.LeftCol, g.FixedCols); c < g.ColCount; ++c) used += g.ColWidths[c];
    const int width = g.ClientWidth, height = g.ClientHeight;
    if (used >= width) return;
    HDC dc = g.Canvas->Handle;
    const int titleHeight = g.RowHeights[0];
    Fill(dc, RECT{used, 0, width, titleHeight}, Style(34));
    int y = titleHeight;
    for (int row = g.TopRow; row < g.RowCount && y < height; ++row) {
        const int h = g.RowHeights[row];
        const int top = y;
        // y moves on before the row can be skipped, so a strike without a call still takes up its
        // height and the rows below stay aligned.
        y += h;
        auto it = rows.find(rowStrikes[size_t(row - 1)]);
        if (it == rows.end() || !it->second.callPresent) continue;
        const bool selected = row == selectedRow;
        const RECT strip{used, top, width, std::min(top + h, height)};
        Fill(dc, strip, HalfBackground(it->second.call, true, selected));
        if (selected && (SelectedRowFlags & 2)) {
            Lines(dc, kFrame, {{used, top}, {width, top}});
            Lines(dc, kFrame, {{used, top + h - 1}, {width, top + h - 1}});
        }
    }
}

// Repaints one row across all three grids outside their normal painting. The strike cell is drawn
// by calling its handler directly, so rows above the scroll position or beyond the grid must be
// refused first.
void TReportTStl::RedrawRowCells(int row)
{
    RedrawRow(row, 0);
    RedrawRow(row, 1);
    if (row < 1 || row >= DrawMidGrid1->RowCount || row < DrawMidGrid1->TopRow || !DrawMidGrid1->HandleAllocated())
        return;
    int top = 0, height = 0;
    RowGeometry(row, top, height);
    DrawMidGrid1DrawCell(DrawMidGrid1, 0, row, TRect(0, top, DrawMidGrid1->ClientWidth, top + height), TGridDrawState{});
}

// Besides returning the items it sets boardExpiry, so a call has an effect even if the result is
// dropped. The list is empty when the underlying has no quote.
std::vector<BoardHeaderItem> TReportTStl::HeaderContent()
{
    std::vector<BoardHeaderItem> out;
    const STKPTR underlying = underlyingRow.ToStkPtr();
    const STKINFO* info = GetStockInfo(underlying);
    const TMarketData* m = GetMarket(underlying.market);
    if (!info || !m || !m->reals || underlying.index >= m->stockCount) return out;
    const STKREAL& q = m->reals[underlying.index];

    const bool index300 = std::strncmp(info->code, "000300", sizeof info->code) == 0;
    std::vector<int32_t> items = index300 ? std::vector<int32_t>{76, 9, 6, 10, 11, 8}
                                          : std::vector<int32_t>{76, 9, 6, 10, 11, 7, 59};
    // With no last price, item 6 gives way to the previous settlement or the previous close in the
    // same position.
    if (Valid(q.last) == 0) std::replace(items.begin(), items.end(), 6, IsSettlementPriced(info) ? 2 : 45);

    char priceFormat[8];
    std::snprintf(priceFormat, sizeof priceFormat, "%%.%df", int(PriceDecimals(info->priceDivisor)));
    const COLORREF priceColour = GetPriceColor(q.last, Valid(GetBasePrice(info)));
    for (const int32_t id : items) {
        // A caption may fill its 16 bytes without a terminator, so its length is bounded.
        std::string label = id == 76 ? "到期日" : std::string(ColumnCaptions[id], strnlen(ColumnCaptions[id], 16));
        label += ": ";
        char value[64] = "---";
        COLORREF colour = Style(49);
        double v = 0;
        const bool has = GetColumnValue(underlying, id, &v) != 0;
        switch (id) {
        case 2:
        case 6:
        case 10:
        case 45:
            if (has) std::snprintf(value, sizeof value, priceFormat, v);
            colour = priceColour;
            break;
        case 11:
            if (has) std::snprintf(value, sizeof value, "%.2f", v);
            colour = priceColour;
            break;
        case 7:
        case 59:
            if (has) std::snprintf(value, sizeof value, "%.0f", v);
            break;
        case 8:
            if (has) FormatAmount(value, sizeof value, v, "%.2f");
            break;
        case 9: {
            const char* alias = GetStockAlias(underlying);
            if (alias && *alias)
                std::snprintf(value, sizeof value, "%.*s", STOCK_ALIAS_SIZE, alias);
            else
                std::snprintf(value, sizeof value, "%.*s", int(sizeof info->code), info->code);
            break;
        }
        case 76: {
            // The series the two lists' tags hold.
            PACKTIME expiry = 0;
            OptionsCalculator* calc = Calculator();
            const int classAt = XPComboBox2->Tag, monthAt = XPComboBox1->Tag;
            // Cleared before the lookup, so a failed one cannot leave the expiry of the series
            // shown before.
            boardExpiry = 0;
            // Both tags are checked against their lists before they index them; the order of the
            // conditions matters.
            if (calc && classAt >= 0 && classAt < XPComboBox2->Items->GetCount() && monthAt >= 0 &&
                monthAt < XPComboBox1->Items->GetCount() &&
                calc->GetSeriesExpiryDate(XPComboBox2->Items->Strings(classAt).c_str(),
                                          XPComboBox1->Items->Strings(monthAt).c_str(), &expiry) &&
                expiry != 0) {
                DateText(value, sizeof value, expiry);
                boardExpiry = expiry;
            }
            break;
        }
        default: break;
        }
        out.push_back(BoardHeaderItem{id, label, value, colour});
    }
    return out;
}

void TReportTStl::PaintBoardHeader(bool quotesOnly)
{
    if (!HandleAllocated() || XPComboBox1->ItemIndex < 0 || !fontTitle) return;
    const std::vector<BoardHeaderItem> items = HeaderContent();
    // Returning before any fill leaves the previous header on screen instead of a blank strip.
    if (items.empty()) return;

    HDC dc = Canvas->Handle;
    HGDIOBJ oldFont = SelectObject(dc, fontTitle);
    SetBkMode(dc, TRANSPARENT);
    auto extent = [&](const char* s) {
        SIZE size{};
        GetTextExtentPoint32A(dc, s, int(std::strlen(s)), &size);
        return size;
    };
    const int d = extent("0").cx;
    const int h = extent("测").cx / 2;
    // Centres the text on the height of the month list, so both share a line.
    const int y = XPComboBox1->Top + (XPComboBox1->Height - extent("测").cy) / 2;
    auto draw = [&](int x, const std::string& s, COLORREF colour) {
        SetTextColor(dc, colour);
        TextOutA(dc, x, y, s.c_str(), int(s.size()));
    };

    // Widths in units of half a wide character (h) per byte of the text.
    int x = 5 * h;
    const std::string first = "标的名称: ";
    // Bytes times h gives the right width where a wide character takes two bytes and a narrow one
    // takes one: ten bytes count as five wide characters.
    const int classLeft = x + int(first.size()) * h;
    const int monthLeft = classLeft + XPComboBox2->Width + h;
    const int quotesLeft = monthLeft + XPComboBox1->Width;
    // The short repaint holds only while both lists stand where the layout puts them. If the font
    // or a width changed, the full branch runs even for quotes, to move them and redraw the label.
    if (quotesOnly && XPComboBox2->Left == classLeft && XPComboBox1->Left == monthLeft) {
        // Only the part right of the two lists: they are controls of their
        // own, which a fill under them would have repaint as well.
        Fill(dc, RECT{quotesLeft, 0, ClientWidth, headerHeight}, Style(68));
    } else {
        Fill(dc, RECT{0, 0, ClientWidth, headerHeight}, Style(68));
        draw(x, first, Style(22));
        // Assigned only on a real change, since moving a control makes it repaint.
        if (XPComboBox2->Left != classLeft) XPComboBox2->Left = classLeft;
        if (XPComboBox1->Left != monthLeft) XPComboBox1->Left = monthLeft;
    }
    x = quotesLeft + 2 * h;
    for (const BoardHeaderItem& item : items) {
        draw(x, item.label, Style(22));
        const int labelWidth = int(item.label.size()) * h;
        draw(x + labelWidth, item.value, item.colour);
        // Items 8 and 9 can hold wide characters and are measured in h, the others in digit
        // widths. Two units are added as a gap: "3.125" with d of 7 advances by (5 + 2) * 7 = 49
        // after its label.
        const int unit = item.id == 8 || item.id == 9 ? h : d;
        x += labelWidth + (int(item.value.size()) + 2) * unit;
    }
    SelectObject(dc, oldFont);
}
