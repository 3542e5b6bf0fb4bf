// The controls of the trend chart's side pages: the day's trades as a list
// in newspaper columns with each futures trade's nature, the price table
// (volume per price, split by side) and the trade-nature table of futures.
#include "rend_form.h"

#include "chart_math.h"
#include "foundation/display_settings.h"
#include "foundation/string_helpers.h"
#include "marketdata/data_agent.h"
#include "marketdata/market_data.h"
#include "marketdata/refer_mgr.h"
#include "marketdata/stock_lookup.h"
#include "platform/canvas/gdi.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "vcl/grids.h"
#include "views/view_helpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

COLORREF Colour(int number) { return COLORREF(uint32_t(ThemeColors[number - 1])); }

SIZE Extent(HDC dc, const char* text)
{
    SIZE s{0, 0};
    GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &s);
    return s;
}

void PutText(HDC dc, int x, int y, const char* text) { TextOutA(dc, x, y, text, int(std::strlen(text))); }

// Skips empty and inverted rectangles, so callers can pass a bar of zero length, or the negative
// one that results when a cell is narrower than its fixed margins.
void Fill(HDC dc, const RECT& r, COLORREF colour)
{
    if (r.right <= r.left || r.bottom <= r.top) return;
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// LineTo leaves out the end point, so a line from 0 to width covers the pixels up to width - 1.
void Line(HDC dc, int x0, int y0, int x1, int y1)
{
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

// Sides other than 1 and 2 get the neutral colour.
COLORREF SideColour(uint8_t side) { return side == 1 ? Colour(21) : side == 2 ? Colour(19) : Colour(20); }

COLORREF SignColour(double v) { return v > 0 ? Colour(21) : v < 0 ? Colour(19) : Colour(20); }

// A cell picture composed off screen and copied in one piece.
class OffScreen {
public:
    // The size is raised to at least 1 because GDI answers a zero size with a monochrome bitmap.
    // The bitmap is made from the target and not from the new memory context, which starts out
    // monochrome and would pass that on.
    OffScreen(HDC target, int width, int height)
        : target(target), width(std::max(width, 1)), height(std::max(height, 1)), dc(CreateCompatibleDC(target)),
          bitmap(CreateCompatibleBitmap(target, this->width, this->height)),
          old(bitmap ? SelectObject(dc, bitmap) : nullptr)
    {
        SetBkMode(dc, TRANSPARENT);
    }
    // The bitmap has to be deselected before it can be deleted, and the context goes last.
    ~OffScreen()
    {
        if (old) SelectObject(dc, old);
        if (bitmap) DeleteObject(bitmap);
        DeleteDC(dc);
    }
    OffScreen(const OffScreen&) = delete;
    OffScreen& operator=(const OffScreen&) = delete;
    bool Ok() const { return bitmap != nullptr; }
    // The picture has its own origin at 0,0; x and y are the target's coordinates. The target
    // context must still be valid at this point.
    void CopyTo(int x, int y) const { BitBlt(target, x, y, width, height, dc, 0, 0, SRCCOPY); }

    // Members are initialised in this order, and the constructor relies on it: the bitmap needs
    // the size, and the old object needs both the context and the bitmap.
    HDC target;
    int width, height;
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

}  // namespace

// The handlers capture the form itself, so they must not fire after it is gone. Both grids share
// one mouse handler, which tells them apart by the sender.
void TRendForm::BindSidePageEvents()
{
    OwnerDrawPanel1->OnDraw = [this](TObject* s, HDC dc, RECT* r) { OwnerDrawPanel1Draw(s, dc, r); };
    OwnerDrawPanel1->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState shift, int x, int y) {
        OwnerDrawPanel1MouseDown(s, b, shift, x, y);
    };
    DrawGrid2->OnDrawCell = [this](TObject* s, int c, int r, const TRect& rect, TGridDrawState st) {
        DrawGrid2DrawCell(s, c, r, rect, st);
    };
    DrawGrid3->OnDrawCell = [this](TObject* s, int c, int r, const TRect& rect, TGridDrawState st) {
        DrawGrid3DrawCell(s, c, r, rect, st);
    };
    for (TDrawGrid* grid : {DrawGrid2, DrawGrid3})
        grid->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState shift, int x, int y) {
            DrawGrid2MouseDown(s, b, shift, x, y);
        };
}

const TICKREC* TRendForm::DetailTicks(int32_t* count) const
{
    *count = 0;
    // A TickAgent of -1 means there is no agent. The records stay the agent's: callers read them
    // but do not free them. The count is 0 on each path without usable records, so a loop over it
    // needs no further check.
    const CDataAgent* agent = TickAgent == -1 ? nullptr : GetDataAgent(TickAgent);
    if (!agent) return nullptr;
    const void* records = nullptr;
    agent->GetRecords(&records, count);
    if (!records || *count < 0) *count = 0;
    return static_cast<const TICKREC*>(records);
}

// ---- the tick list ----

void TRendForm::OwnerDrawPanel1Draw(TObject*, HDC target, RECT* area)
{
    if (!target || !area) return;
    const int width = area->right - area->left, height = area->bottom - area->top;
    if (width <= 0 || height <= 0) return;
    // Everything is drawn relative to 0,0 and moved to the area's place by the final copy, which
    // keeps the list from flickering.
    OffScreen picture(target, width, height);
    if (!picture.Ok()) return;
    HDC dc = picture.dc;
    const RECT all{0, 0, width, height};
    Fill(dc, all, Colour(1));
    HPEN framePen = CreatePen(PS_SOLID, 1, Colour(14));
    HGDIOBJ oldPen = SelectObject(dc, framePen);
    HGDIOBJ oldFont = ViewFont05 ? SelectObject(dc, ViewFont05) : nullptr;

    // Digits are measured in ViewFont05 and Chinese characters in ViewFont04, the fonts in which
    // the numbers and the words are drawn later. Swapping the selections would make the column
    // widths wrong.
    const SIZE digit = Extent(dc, "0");
    if (ViewFont04) SelectObject(dc, ViewFont04);
    const SIZE wide = Extent(dc, "中");
    const STKINFO* info = GetStockInfo(attr.stock);
    const TMarketData* market = StockMarket(attr.stock);
    const uint8_t kind = market ? market->info.kind : 0;
    // Indices on a futures market have no trade nature, so they are listed like stocks.
    const bool futures = market && (kind == 1 || kind == 5) && !market->IsIndexType(attr.stock.type);
    int32_t tickCount = 0;
    const TICKREC* ticks = DetailTicks(&tickCount);
    // The layout alone decides how many blocks, rows and columns there are and which tick comes
    // first; the loops below just follow it.
    const TICKLISTLAYOUT l = TickListLayout(width, height, digit.cx, digit.cy, wide.cx, wide.cy, kind, futures,
                                            int32_t(OwnerDrawPanel1->Tag), tickCount);
    Line(dc, 0, 0, width, 0);
    Line(dc, 0, l.rowHeight, width, l.rowHeight);
    Line(dc, width - 1, 0, width - 1, height);
    Line(dc, 0, height - 1, width, height - 1);

    if (info && market) {
        static const char* const headers[2][7] = {{"时间", "价格", "涨跌", "现手", "性质", "", ""},
                                                  {"时间", "价格", "涨跌", "现手", "订立", "转让", "性质"}};
        // Futures of kind 1 get two more columns, between the volume and the nature; kind 5 goes
        // without them. The order must match the column numbers passed to put.
        const char* const* header = futures && kind == 1 ? headers[1] : headers[0];
        const int decimals = int(info->serverByte);
        const double divisor = info->priceDivisor ? double(info->priceDivisor) : 1.0;
        // A volume unit of 0 in the record counts as 1.
        const double unit = info->volumeUnit ? double(info->volumeUnit) : 1.0;
        const int32_t reference = ValidQuoteValue(GetBasePrice(info));
        const bool whole = market->info.key == 2300 || market->info.key == 21004;
        // The open interest before the first trade of the day. It is widened through uint32_t so
        // that large values do not turn negative.
        const int64_t previousDay = attr.stock.index < market->stockCount
                                        ? int64_t(uint32_t(market->reals[attr.stock.index].prevOpenInterest))
                                        : 0;
        const int32_t fridayLimit = market->GetFridayNightLimit();
        const int32_t year = market->GetTradeDate().year;
        char priceFormat[16], changeFormat[16], text[64];
        // With two decimals these become "%8.2f" and "%.2f".
        std::snprintf(priceFormat, sizeof priceFormat, "%%8.%df", decimals);
        std::snprintf(changeFormat, sizeof changeFormat, "%%.%df", decimals);
        for (int32_t k = 0; k < l.blocks; ++k) {
            const int32_t left = k * (l.blockWidth + l.gap);
            SelectObject(dc, framePen);
            Line(dc, left, 0, left, height);
            // Right-aligned in column c of the block.
            auto put = [&](int32_t c, int32_t y, const char* s, COLORREF colour) {
                // The right edge is the sum of the widths up to and including column c: with
                // widths 40, 60 and 50, column 1 ends 100 pixels right of the block. The text is
                // then set back by its own width.
                int32_t right = left;
                for (int32_t i = 0; i <= c; ++i) right += l.widths[i];
                SetTextColor(dc, colour);
                PutText(dc, right - Extent(dc, s).cx, y, s);
            };
            // The rows of the previous block may have left the number font selected, so the
            // heading font is chosen again for each block.
            if (ViewFont04) SelectObject(dc, ViewFont04);
            for (int32_t c = 0; c < l.columns; ++c) put(c, l.textTop, header[c], Colour(31));
            for (int32_t j = 0; j < l.rows; ++j) {
                // Ticks run down one block and go on at the top of the next. With 30 rows and
                // first at 100, row 2 of block 1 shows tick 132.
                const int64_t t = int64_t(k) * l.rows + l.first + j;
                // Ends this block only. Later blocks still get their line and headings, then stop
                // at their first row.
                if (t >= tickCount || !ticks) break;
                const TICKREC& tick = ticks[t];
                const int32_t y = l.rowHeight * (j + 1);
                if (ViewFont05) SelectObject(dc, ViewFont05);
                DATETIME when;
                // The date is needed just for folding night hours; only the hour is used
                // afterwards.
                when.Set(year, int32_t(PackSecMonth(tick.time)), int32_t(PackSecDay(tick.time)),
                         int32_t(PackSecHour(tick.time)), int32_t(PackSecMinute(tick.time)), 0);
                int32_t hour = DATETIME::FoldNightHour(when, fridayLimit).hour;
                if (ReferMgr) hour = ReferMgr->MarketHourValueToRefer(attr.stock.market, hour);
                std::snprintf(text, sizeof text, "%02d:%02d", hour, int(PackSecMinute(tick.time)));
                put(0, y + l.numberTop, text, Colour(31));
                const int32_t price = ValidQuoteValue(tick.price);
                const COLORREF priceColour = GetPriceColor(price, reference);
                std::snprintf(text, sizeof text, priceFormat, price / divisor);
                put(1, y + l.numberTop, text, priceColour);
                std::snprintf(text, sizeof text, changeFormat, (double(price) - reference) / divisor);
                put(2, y + l.numberTop, text, priceColour);
                const double volume = tick.volume;
                const double hands = volume / unit;
                std::snprintf(text, sizeof text, "%.0f", hands);
                put(3, y + l.numberTop, text, SideColour(tick.side));
                if (!futures) continue;
                // The change in open interest is taken against the trade before, even if that one
                // is scrolled out of view. The first trade of the list is compared with the
                // previous day's figure.
                const int64_t before = t > 0 ? int64_t(ticks[t - 1].openInterest) : previousDay;
                const int64_t change = int64_t(tick.openInterest) - before;
                int32_t natureColumn = 4;
                if (kind == 1) {
                    // Splits the volume into opened and closed lots. With 10 lots, a change of +4
                    // and a share of 0.5 the columns show 7 and 3, which add up to the volume and
                    // differ by the change. The markets in whole use a share of 1 and would show
                    // 14 and 6.
                    const double share = whole ? 1.0 : 0.5;
                    std::snprintf(text, sizeof text, "%.0f", (hands + double(change)) * share);
                    put(4, y + l.numberTop, text, SignColour(double(change)));
                    std::snprintf(text, sizeof text, "%.0f", (hands - double(change)) * share);
                    put(5, y + l.numberTop, text, SignColour(double(change)));
                    natureColumn = 6;
                }
                if (ViewFont04) SelectObject(dc, ViewFont04);
                // The nature is judged on whole lots, so a fraction left by the volume unit is cut
                // off first.
                const int64_t lots = int64_t(trend_math::Trunc(hands));
                put(natureColumn, y + l.textTop, TradeNatureName(TradeNatureOf(change, lots, tick.side), kind),
                    SideColour(tick.side));
            }
        }
    }
    // The pen is still selected in the picture's context and must be taken out before it is
    // deleted.
    SelectObject(dc, oldPen);
    DeleteObject(framePen);
    if (oldFont) SelectObject(dc, oldFont);
    picture.CopyTo(area->left, area->top);
}

void TRendForm::OwnerDrawPanel1MouseDown(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    // Any button activates the form; the menu is for the right one alone.
    Activate();
    if (button != mbRight) return;
    const TPoint screen = OwnerDrawPanel1->ClientToScreen(TPoint(x, y));
    ShowContextMenu(screen.x, screen.y);
}

void TRendForm::DrawGrid2MouseDown(TObject* sender, TMouseButton button, TShiftState, int x, int y)
{
    Activate();
    if (button != mbRight) return;
    // Handles clicks from both grids, so the sender decides whose coordinates are converted.
    // DrawGrid2 stands in if the sender is not a grid.
    auto* grid = dynamic_cast<TDrawGrid*>(sender);
    const TPoint screen = (grid ? grid : DrawGrid2)->ClientToScreen(TPoint(x, y));
    ShowContextMenu(screen.x, screen.y);
}

// ---- the tables ----

void TRendForm::DrawGrid2DrawCell(TObject*, int col, int row, const TRect& r, TGridDrawState)
{
    // The draw state is ignored, so selected and focused cells look like the others.
    DrawPriceVolumeCell(col, row, RECT{r.left, r.top, r.right, r.bottom});
}

void TRendForm::DrawGrid3DrawCell(TObject*, int col, int row, const TRect& r, TGridDrawState)
{
    DrawTradeNatureCell(col, row, RECT{r.left, r.top, r.right, r.bottom});
}

// Row 0 is the heading and row n shows bar n - 1. Grid rows beyond the last bar keep the plain
// background painted first.
void TRendForm::DrawPriceVolumeCell(int col, int row, const RECT& rect)
{
    HDC dc = DrawGrid2->Canvas->Handle;
    if (!dc) return;
    Fill(dc, rect, Colour(1));
    HFONT font = CreateStyleFont(16);
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    const std::vector<PriceBar>& bars = Distribution.GetBars();
    if (row == 0) {
        Fill(dc, rect, Colour(34));
        SetTextColor(dc, Colour(22));
        if (col == 0) PutText(dc, rect.left + 2, rect.top, "成交价");
        if (col == 1) {
            PutText(dc, rect.left + 2, rect.top, "成交量--占比");
            SetTextColor(dc, Colour(38));
            // Ten digit widths plus the cell width less 120 is where the longest possible bar ends
            // in the rows below, so this heading stands over that point.
            PutText(dc, rect.right - 120 + 10 * Extent(dc, "8").cx, rect.top, "最活跃");
        }
        if (col == 2) PutText(dc, rect.left + 2, rect.top, "竞买率");
    } else if (size_t(row - 1) < bars.size()) {
        const PriceBar& bar = bars[size_t(row - 1)];
        const uint64_t both = bar.sellVolume + bar.buyVolume;
        char text[64];
        if (col == 0) {
            char format[16];
            std::snprintf(format, sizeof format, "%%6.%uf", unsigned(Distribution.decimals));
            const double divisor = Distribution.priceDivisor != 0 ? double(Distribution.priceDivisor) : 1.0;
            std::snprintf(text, sizeof text, format, bar.price / divisor);
            SetTextColor(dc, bar.relation == 1   ? Colour(21)
                             : bar.relation == 2 ? Colour(20)
                             : bar.relation == 3 ? Colour(19)
                                                 : Colour(14));
            PutText(dc, rect.left + 2, rect.top, text);
        } else if (col == 1) {
            // If no bitmap can be had, the cell is left with its plain background.
            OffScreen cell(dc, rect.right - rect.left, rect.bottom - rect.top);
            if (cell.Ok()) {
                HDC c = cell.dc;
                Fill(c, RECT{0, 0, cell.width, cell.height}, Colour(1));
                HGDIOBJ cellFont = font ? SelectObject(c, font) : nullptr;
                uint64_t largest = 0;
                Distribution.GetMaxBarVolume(&largest);
                const STKINFO* info = GetStockInfo(attr.stock);
                const uint64_t unit = info && info->volumeUnit ? info->volumeUnit : 1;
                const int32_t w = Extent(c, "8").cx;
                // Rows that tie for the largest volume are all highlighted.
                SetTextColor(c, both == largest ? Colour(38) : Colour(48));
                std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(both / unit));
                // Right-aligns the number in a field ten digits wide, less 2 pixels: with digits
                // of 8 pixels, "12345" starts at 38 and ends at 78. A number of more than ten
                // digits begins left of the cell and is cut.
                PutText(c, (10 - int32_t(std::strlen(text))) * w - 2, 0, text);
                const int32_t x = 10 * w, h = cell.height - 4, scale = cell.width - 120;
                // Both bars are scaled by the largest volume of any price, so rows can be
                // compared. With 300 sold, 100 bought, a largest of 400 and 200 pixels to fill,
                // they are 150 and 50 long. A largest of 0 gives no bars.
                const int32_t sell = largest ? trend_math::Trunc(double(bar.sellVolume) / double(largest) * scale) : 0;
                const int32_t buy = largest ? trend_math::Trunc(double(bar.buyVolume) / double(largest) * scale) : 0;
                Fill(c, RECT{x, 2, x + sell, 2 + h}, Colour(19));
                const int32_t buyLeft = x + sell + 2;
                Fill(c, RECT{buyLeft, 2, buyLeft + buy, 2 + h}, Colour(21));
                // The percentage refers to the total volume and not to the largest bar, so the
                // fullest row does not read 100% unless it holds everything.
                const uint64_t total = Distribution.GetTotalVolume();
                std::snprintf(text, sizeof text, "%.02f%%", total ? double(both) / double(total) * 100.0 : 0.0);
                SetTextColor(c, both == largest ? Colour(38) : Colour(48));
                PutText(c, buyLeft + buy + 5, 0, text);
                // The same font is selected in both contexts, so it is released here as well
                // before the deletion at the end.
                if (cellFont) SelectObject(c, cellFont);
                cell.CopyTo(rect.left, rect.top);
            }
        } else if (col == 2) {
            // Guards against dividing by zero at a price without volume on either side; otherwise
            // 100 bought out of 400 shows 25.00%.
            if (both == 0)
                std::snprintf(text, sizeof text, "0.00%%");
            else
                std::snprintf(text, sizeof text, "%.2f%%", double(bar.buyVolume) / double(both) * 100.0);
            SetTextColor(dc, Colour(31));
            PutText(dc, rect.left + 2, rect.top, text);
        }
    }
    if (oldFont) SelectObject(dc, oldFont);
    if (font) DeleteObject(font);
}

void TRendForm::DrawTradeNatureCell(int col, int row, const RECT& rect)
{
    HDC dc = DrawGrid3->Canvas->Handle;
    if (!dc) return;
    Fill(dc, rect, Colour(1));
    // Rows 1 to 8 are the trade natures, and the row serves directly as the index into the
    // counters. The heading row and column 2 stay blank.
    if (row < 1 || row > 8 || col == 2) return;
    const TMarketData* market = StockMarket(attr.stock);
    const uint8_t kind = market ? market->info.kind : 0;
    HFONT font = CreateStyleFont(16);
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    const uint64_t* counters = Distribution.GetCounters();
    const int32_t nature = row;
    if (col == 0) {
        SetTextColor(dc, Colour(48));
        const char* name = TradeNatureName(nature, kind);
        const SIZE s = Extent(dc, name);
        PutText(dc, (rect.left + rect.right - s.cx) / 2, (rect.top + rect.bottom - s.cy) / 2, name);
    } else if (col == 1) {
        OffScreen cell(dc, rect.right - rect.left, rect.bottom - rect.top);
        if (cell.Ok()) {
            HDC c = cell.dc;
            Fill(c, RECT{0, 0, cell.width, cell.height}, Colour(1));
            HGDIOBJ cellFont = font ? SelectObject(c, font) : nullptr;
            const int32_t w = Extent(c, "8").cx;
            // Counter 0 holds the total against which the natures are measured.
            const uint64_t total = counters[0], value = counters[nature];
            char text[48];
            SetTextColor(c, Colour(48));
            std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
            PutText(c, (10 - int32_t(std::strlen(text))) * w - 2, 0, text);
            const int32_t x = 10 * w, h = cell.height - 4, scale = cell.width - 120;
            // Scaled by the total here, so a bar reaches full length only if one nature accounts
            // for all of it.
            const int32_t bar = total ? trend_math::Trunc(double(value) / double(total) * scale) : 0;
            const bool rising = nature == 1 || nature == 3 || nature == 4 || nature == 5 || nature == 7;
            Fill(c, RECT{x, 2, x + bar, 2 + h}, rising ? Colour(21) : Colour(19));
            // Natures 5 to 8 have a second counter four places on, in 9 to 12, drawn over the left
            // end of the bar. With a total of 1000, a value of 400, a part of 100 and 200 pixels,
            // the bar is 80 long: the part covers 18 pixels, a gap of 2 follows, and the rest
            // keeps its colour. A part of 2 pixels or less leaves just the gap.
            if (nature >= 5 && total) {
                const int32_t part = trend_math::Trunc(double(counters[nature + 4]) / double(total) * scale);
                Fill(c, RECT{x, 2, x + part, 2 + h}, Colour(1));
                Fill(c, RECT{x, 2, x + part - 2, 2 + h}, Colour(48));
            }
            std::snprintf(text, sizeof text, "%.02f%%", total ? double(value) / double(total) * 100.0 : 0.0);
            PutText(c, x + bar + 5, 0, text);
            if (cellFont) SelectObject(c, cellFont);
            cell.CopyTo(rect.left, rect.top);
        }
    }
    // Deselect first, then delete, as the grid's canvas lives on after this cell.
    if (oldFont) SelectObject(dc, oldFont);
    if (font) DeleteObject(font);
}
