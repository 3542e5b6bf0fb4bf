// The minute chart's painter: every shown day into the back buffer from the
// geometry the layout stored in the day, with grids, time lines, lines and
// bars, the delivery estimate, the trade marks, the basis and the captions.
#include "rend_form.h"

#include "formula/formula_helpers.h"
#include "foundation/display_settings.h"
#include "foundation/string_helpers.h"
#include "marketdata/market_data.h"
#include "marketdata/stock_lookup.h"
#include "platform/canvas/gdi.h"
#include "views/view_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Numbers count from 1 while the array counts from 0, so Colour(1) reads ThemeColors[0]. Passing 0
// would read before the array.
COLORREF Colour(int number) { return COLORREF(uint32_t(ThemeColors[number - 1])); }

// Rejects a packed time whose month, day, hour or minute lies out of range. The day has only its
// lower bound tested.
bool ValidMinuteTime(PACKTIME t)
{
    const uint32_t month = PackTimeMonth(t), day = PackTimeDay(t);
    return month >= 1 && month <= 12 && day >= 1 && PackTimeHour(t) <= 23 && PackTimeMinute(t) <= 59;
}

// Puts the minute in bits 0 to 5 and the hour in bits 6 to 10, so 9:30 adds 9 * 64 + 30 = 606 to
// the date. The masks keep a bad value from spilling into the date but do not reject it: minute -1
// becomes 63. Callers therefore have to test the ranges themselves.
PACKTIME WithTime(PACKTIME date, int32_t hour, int32_t minute)
{
    return PackTimeDate(date) | ((uint32_t(hour) & 0x1F) << 6) | (uint32_t(minute) & 0x3F);
}

// One pen made and selected for a scope.
class ScopedPen {
public:
    // Takes ownership of the pen. A null pen selects nothing, and the destructor then has nothing
    // to undo.
    ScopedPen(HDC dc, HPEN pen) : dc(dc), pen(pen), old(pen ? SelectObject(dc, pen) : nullptr) {}
    ScopedPen(HDC dc, int style, int width, COLORREF colour) : ScopedPen(dc, CreatePen(style, width, colour)) {}
    ~ScopedPen()
    {
        // The old pen goes back first because GDI does not delete a pen that is still selected
        // into a device context.
        if (old) SelectObject(dc, old);
        if (pen) DeleteObject(pen);
    }
    ScopedPen(const ScopedPen&) = delete;
    ScopedPen& operator=(const ScopedPen&) = delete;

private:
    HDC dc;
    HPEN pen;
    HGDIOBJ old;
};

// LineTo leaves out the end pixel. Callers that want the end point covered pass one more, as the
// grid rows do with x1 + 1.
void Line(HDC dc, int x0, int y0, int x1, int y1)
{
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

void PutText(HDC dc, int x, int y, const char* text) { TextOutA(dc, x, y, text, int(std::strlen(text))); }

// Measures with the font selected at the moment of the call, so the drawing font must be selected
// first. The size stays 0 by 0 if the call fails.
SIZE Extent(HDC dc, const char* text)
{
    SIZE s{0, 0};
    GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &s);
    return s;
}

}  // namespace

// Tells whether later is anything but the minute right after earlier: 10:15 to 10:16 gives false,
// 11:30 to 13:01 gives true, and so does the same minute twice. Both times are packed with their
// date, so that 23:59 to 0:00 counts as adjacent.
bool TrendMinuteGap(PACKTIME calendarDate, const TRENDPOINT& earlier, const TRENDPOINT& later)
{
    PACKTIME a = WithTime(calendarDate, earlier.hour, earlier.minute);
    PACKTIME b = WithTime(calendarDate, later.hour, later.minute);
    // A later minute before the earlier one on the clock is past midnight:
    // it belongs to the next calendar day.
    if (later.hour * 60 + later.minute < earlier.hour * 60 + earlier.minute) {
        DATETIME next;
        next.FromPackTime(PackTimeDate(calendarDate));
        next.NextDay();
        b = WithTime(next.ToPackTime(), later.hour, later.minute);
    }
    // Out-of-range fields (an hour past 23 on a night axis) are never
    // advanced, so such a segment is always a step.
    if (earlier.hour < 0 || earlier.hour > 23 || earlier.minute < 0 || earlier.minute > 59 || !ValidMinuteTime(a))
        return true;
    if (later.hour < 0 || later.hour > 23 || later.minute < 0 || later.minute > 59) return true;
    // Below minute 59 adding 1 to the packed value moves only the minute bits. At 59 the carry
    // into the hour, or at 23:59 into the next date, has to be made by hand, which the following
    // steps do.
    if (PackTimeMinute(a) < 59) return a + 1 != b;
    if (PackTimeHour(a) < 23) return WithTime(a, int32_t(PackTimeHour(a)) + 1, 0) != b;
    DATETIME next;
    next.FromPackTime(PackTimeDate(a));
    next.NextDay();
    // A bare date equals midnight of that day, since its hour and minute bits are zero. Only 0:00
    // of the next day therefore passes as adjacent to 23:59.
    return PackTimeDate(next.ToPackTime()) != b;
}

void FormatOrderMark(const ORDERMARK& order, int decimals, char* out, size_t size)
{
    char format[48];
    std::snprintf(format, sizeof format, "%%.%if %s%s%%i手", decimals, order.direction == '0' ? "买" : "卖",
                  order.offset == '3' ? "转今" : order.offset == '1' ? "转" : "订");
    std::snprintf(out, size, format, order.price * 0.001, int(order.volume));
}

// Uses the same two passes as FormatOrderMark, without the offset word. The price is again in
// thousandths.
void FormatPositionMark(const POSITIONMARK& position, int decimals, char* out, size_t size)
{
    char format[48];
    std::snprintf(format, sizeof format, "%%.%if %s%%i手", decimals, position.direction == '0' ? "买" : "卖");
    std::snprintf(out, size, format, position.price * 0.001, int(position.volume));
}

// Joins n points with the pen selected by the caller; fewer than two points draw nothing. With
// gapTest set, a break in the minutes becomes a step, level to the new x and then vertical,
// instead of a slope that would suggest trades in between.
void DrawTrendPolyline(HDC dc, const TRENDPOINT* p, int32_t n, bool gapTest, PACKTIME calendarDate)
{
    for (int32_t k = 1; k < n; ++k) {
        MoveToEx(dc, p[k - 1].x, p[k - 1].y, nullptr);
        // A level last segment runs one pixel further, because LineTo would otherwise leave the
        // newest point unpainted.
        if (k == n - 1 && p[k].y == p[k - 1].y) {
            LineTo(dc, p[k].x + 1, p[k].y);
            continue;
        }
        if (gapTest && TrendMinuteGap(calendarDate, p[k - 1], p[k])) LineTo(dc, p[k].x, p[k - 1].y);
        LineTo(dc, p[k].x, p[k].y);
    }
}

// Without a host the menu cannot be asked, so a fixed pair of flags stands in for its answer.
int32_t TRendForm::GetAveragePriceMode()
{
    ViewHost* host = GetViewHost();
    return host ? host->AveragePriceMenu() : AVERAGE_SERVER_FIRST | AVERAGE_BY_AMOUNT;
}

// Draws a framed label beside a mark's line at y, against the left or right edge of the chart
// frame. The second text is optional and follows the first directly in its own colour. The caller
// selects the font, which serves both for measuring and for drawing.
void TRendForm::DrawMarkBox(HDC dc, int32_t y, const char* first, COLORREF firstColour, const char* second,
                            COLORREF secondColour, COLORREF frame, bool toLeft)
{
    const SIZE a = Extent(dc, first);
    const SIZE b = second ? Extent(dc, second) : SIZE{0, 0};
    // The extra 8 and 4 pixels are the padding, 4 at each side and 2 above and below, matching the
    // offsets used when the texts are placed.
    const int32_t width = a.cx + b.cx + 8, height = std::max(a.cy, b.cy) + 4;
    const RECT& area = MultiTrend.area;
    const int32_t left = toLeft ? area.left + MultiTrend.leftMargin + 1
                                : area.right - MultiTrend.rightMargin - width;
    // Near the pane top there is no room above the line.
    const bool above = y - PaneRects[0].top - 18 > 15;
    const int32_t top = above ? y - height - 1 : y + 2;
    HPEN pen = CreatePen(PS_SOLID, 1, frame);
    HBRUSH brush = CreateSolidBrush(Colour(1));
    HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
    Rectangle(dc, left, top, left + width, top + height);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
    SetTextColor(dc, firstColour);
    PutText(dc, left + 4, top + 2, first);
    if (second) {
        SetTextColor(dc, secondColour);
        PutText(dc, left + 4 + a.cx, top + 2, second);
    }
}

// Draws into the bitmap through a memory device context and returns at once if there is no bitmap.
// The numbered steps run in painting order, so later ones cover earlier ones: backgrounds lie
// under the grid, and the price line lies over the average line. Moving a step changes what stays
// visible.
void TRendForm::PaintMinuteChart()
{
    if (!BackBuffer) return;
    HDC dc = CreateCompatibleDC(nullptr);
    // The bitmap that came with the context is kept so that BackBuffer can be released at the end.
    // A bitmap can be selected into only one device context at a time.
    HGDIOBJ oldBitmap = SelectObject(dc, BackBuffer);
    HBRUSH background = CreateSolidBrush(Colour(1));
    FillRect(dc, &ChartRect, background);
    DeleteObject(background);
    TitleTextEnd = 0;
    // Text leaves its background alone, so labels do not wipe out grid lines or history shading
    // behind them.
    SetBkMode(dc, TRANSPARENT);

    HPEN gridPen = CreatePen(PS_SOLID, 1, Colour(12));
    HPEN framePen = CreatePen(PS_SOLID, 1, Colour(14));
    HPEN thickPen = CreatePen(PS_SOLID, 2, Colour(14));
    const LOGBRUSH dotted{BS_SOLID, Colour(12), 0};
    // This pen can come back null; the time lines then use the grid pen, and the cleanup skips it.
    HPEN dottedPen = ExtCreatePen(PS_GEOMETRIC | PS_DOT | PS_ENDCAP_FLAT, 1, &dotted, 0, nullptr);
    HFONT titleFont = CreateStyleFont(16), axisFont = CreateStyleFont(6), timeFont = CreateStyleFont(7);
    HFONT markFont = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    // These hold the context's original pen and font. The steps below change the selection freely,
    // and only the end of the method restores it.
    HGDIOBJ oldPen = SelectObject(dc, gridPen);
    HGDIOBJ oldFont = SelectObject(dc, titleFont);

    const double m = ShowConverted ? CurrencyFactor : 1.0;
    // At least 1, because the delivery estimate divides by it.
    const int32_t u = std::max(GetPriceUnit(attr), 1);
    const STKINFO* info = GetStockInfo(attr.stock);
    TMarketData* market = StockMarket(attr.stock);
    const uint16_t key = market ? market->info.key : 0;
    const uint8_t marketKind = market ? market->info.kind : 0;
    const bool futures = marketKind == 1 || marketKind == 5;
    const bool indexType = market && market->IsIndexType(attr.stock.type);
    const bool mainIndex = info && IsMainIndexCode(attr.stock.market, info->code);
    // Non-null only when both the stock and its market were found. Later steps test quote before
    // reading a price.
    const STKREAL* quote = info && market ? &market->reals[attr.stock.index] : nullptr;
    const bool overlays = OverlaysShown();
    const int32_t n = MultiTrend.GetDayCount();
    const RECT& area = MultiTrend.area;
    const int32_t frameLeft = area.left + MultiTrend.leftMargin + 1, frameRight = area.right - MultiTrend.rightMargin;
    // The first day's ratio decides for all days whether the volume pane is drawn: up to 0.9 it
    // is. With no days, 0.7 stands in.
    const float firstRatio = n > 0 ? MultiTrend.GetDay(0)->priceRatio : 0.7f;
    const bool volumePane = firstRatio <= 0.9f;

    for (int32_t i = 0; i < n; ++i) {
        _TickData* d = MultiTrend.GetDay(i);
        const bool first = i == 0, last = i == n - 1;
        // If the layout holds fewer columns than days, the extra day takes the whole area instead
        // of reading past the vector.
        const DAYCOLUMN column = size_t(i) < MultiTrend.GetColumns().size()
                                     ? MultiTrend.GetColumns()[size_t(i)]
                                     : DAYCOLUMN{area.left, area.top, area.right, area.bottom};
        // A stored divisor of zero counts as 1, so the price divisions below cannot divide by
        // zero.
        const int32_t divisor = d->priceDivisor ? int32_t(d->priceDivisor) : 1;
        const PACKTIME calendar = ToCalendarDate(attr.stock.market, d->tradeDate).ToPackTime();

        // 1. History background.
        if (d->isHistory) {
            // The outer margins carry the axis labels, so shading leaves them out: the first day
            // gives up the left margin and the last day the right one. A single day gives up both.
            RECT c{column.left, column.top, column.right, column.bottom};
            if (first) c.left += MultiTrend.leftMargin;
            if (last) c.right -= MultiTrend.rightMargin;
            HBRUSH history = CreateSolidBrush(Colour(61));
            RECT price{c.left, c.top + 2 * MultiTrend.titleHeight, c.right, d->priceRect.bottom};
            RECT volume{c.left, d->volumeRect.top + MultiTrend.titleHeight, c.right,
                        d->volumeRect.bottom - MultiTrend.bottomMargin};
            FillRect(dc, &price, history);
            if (volumePane) FillRect(dc, &volume, history);
            DeleteObject(history);
        }

        // 2. Price grid.
        SelectObject(dc, axisFont);
        char format[16];
        // Builds the format for the left axis: with 2 decimals it becomes "%6.2f". Converted
        // prices use their own number of decimals.
        std::snprintf(format, sizeof format, "%%6.%df", ShowConverted ? int(ConvertedDecimals) : int(d->decimals));
        const int32_t rows = d->GetPriceGridCount();
        // Every row gets its line, but the bottom row and rows marked invisible get no text.
        // Prices stand left of the first day and percentages right of the last, so a single day
        // carries both.
        for (int32_t r = 0; r < rows; ++r) {
            const GRIDROW& row = d->GetPriceGrid()[r];
            SelectObject(dc, gridPen);
            Line(dc, row.x0, row.y0, row.x1 + 1, row.y1);
            COLORREF colour = row.kind == 1 ? Colour(21) : row.kind == 3 ? Colour(19) : Colour(20);
            // Kind 2 gets a second line one pixel higher, which makes it two pixels thick.
            if (row.kind == 2) Line(dc, row.x0, row.y0 - 1, row.x1 + 1, row.y0 - 1);
            if (r == rows - 1 || !row.visible) continue;
            SetTextColor(dc, colour);
            char text[64];
            if (first) {
                // The row value times the unit over the divisor gives the price: 17500 with unit
                // 20 and divisor 100 shows 3500, before any conversion factor. The text is then
                // measured so that it ends 2 pixels before the grid.
                std::snprintf(text, sizeof text, format, double(row.value) * m * u / divisor);
                const SIZE s = Extent(dc, text);
                PutText(dc, row.x0 - s.cx - 2, row.y0 - 5, text);
            }
            if (last) {
                std::snprintf(text, sizeof text, "%+-.2f%%", double(row.percent));
                PutText(dc, row.x1 + 3, row.y0 - 5, text);
            }
        }

        // 3. Frame lines.
        SelectObject(dc, framePen);
        Line(dc, d->titleRule[0], d->titleRule[1], d->titleRule[2], d->titleRule[3]);
        SelectObject(dc, attr.paneCount == 1 || !volumePane ? framePen : thickPen);
        Line(dc, d->splitRule[0], d->splitRule[1], d->splitRule[2], d->splitRule[3]);

        // 4. Time lines.
        int32_t spanTop = -1, spanBottom = -1;
        d->GetVolumeSpan(&spanTop, &spanBottom);
        // Visible lines alternate between solid and dotted; these two keys start with dotted,
        // others with solid. Invisible lines do not advance the alternation.
        bool solid = !(key == 2300 || key == 21004);
        const int32_t lines = d->GetTimeLineCount();
        for (int32_t j = 0; j < lines; ++j) {
            const TIMELINE& t = d->GetTimeLines()[j];
            auto draw = [&] {
                Line(dc, t.x0, t.y0, t.x0, t.y1 - 1);
                if (spanTop != -1) Line(dc, t.x0, spanTop, t.x0, spanBottom);
            };
            if (t.visible) {
                SelectObject(dc, solid || !dottedPen ? gridPen : dottedPen);
                draw();
                solid = !solid;
            }
            // The first and last lines are drawn again in solid grid colour, so the day's edges
            // show even where the line was dotted or invisible.
            if (j == 0 || j == lines - 1) {
                SelectObject(dc, gridPen);
                draw();
            }
            const int32_t bottom = spanTop != -1 ? spanBottom : t.y1;
            SelectObject(dc, framePen);
            // Kind 1 gets a frame line at both edges, kind 2 only at the left, kind 3 only at the
            // right.
            if (j == 0 && (d->columnKind == 1 || d->columnKind == 2)) Line(dc, t.x0, t.y0, t.x0, bottom);
            if (j == lines - 1 && (d->columnKind == 1 || d->columnKind == 3)) {
                Line(dc, t.x0, t.y0, t.x0, bottom);
                // While the panel is visible, the chart's own border gets a line too. Property bit
                // 2 selects the left border instead of the right.
                if (Panel1->Visible) {
                    if (attr.property & 4)
                        Line(dc, ChartRect.left, ChartRect.top, ChartRect.left, ChartRect.bottom);
                    else
                        Line(dc, ChartRect.right - 1, ChartRect.top, ChartRect.right - 1, ChartRect.bottom - 2);
                }
            }
        }

        // 5. Average line.
        const int32_t count = d->GetMinuteCount();
        if (d->GetAverageLine() && count > 1) {
            ScopedPen pen(dc, PS_SOLID, 1, Colour(45));
            DrawTrendPolyline(dc, d->GetAverageLine(), count, overlays, calendar);
        }

        // 6. Delivery estimate.
        if (last && !d->isHistory && (key == 2300 || key == 2310 || key == 21004) && info && quote &&
            attr.stock.type == 0 && std::strncmp(info->code, "0401", 4) == 0) {
            const int32_t v = ValidQuoteValue(quote->settlement);
            // A multiple of 100, zero included, draws nothing: 350000 is skipped, 350012 is drawn.
            if (v % 100 != 0) {
                // Adding half a unit before the integer division rounds to the nearest unit. With
                // v = 350012 and u = 20 this is 350022 / 20 = 17501.
                const int32_t p = (v + u * 5 / 10) / u;
                const int32_t y = d->PriceToY(p);
                {
                    ScopedPen pen(dc, PS_DOT, 1, Colour(45));
                    Line(dc, frameLeft, y, frameRight, y);
                }
                char value[32];
                std::snprintf(value, sizeof value, "%.2f", double(v) / divisor);
                SelectObject(dc, titleFont);
                const int32_t h = Extent(dc, value).cy;
                HPEN boxPen = CreatePen(PS_SOLID, 1, Colour(45));
                HBRUSH boxBrush = CreateSolidBrush(Colour(1));
                HGDIOBJ op = SelectObject(dc, boxPen), ob = SelectObject(dc, boxBrush);
                // The box lies in the right margin around the line and holds two rows, the caption
                // above y and the value below it.
                Rectangle(dc, frameRight, y - h - 3, area.right, y + h + 4);
                SelectObject(dc, op);
                SelectObject(dc, ob);
                DeleteObject(boxPen);
                DeleteObject(boxBrush);
                SelectObject(dc, markFont);
                SetTextColor(dc, Colour(45));
                PutText(dc, frameRight + 4, y, value);
                PutText(dc, frameRight + 4, y - h - 1, "交割(估)");
            }
        }

        // 7. Strength bars.
        const int32_t indexSlot = d->FindIndexOverlay(attr);
        TRENDPOINT* bars = d->GetStrengthBars();
        if (bars && (mainIndex || indexSlot >= 0)) {
            // The bars follow the overlay's minutes when an index overlay exists, otherwise the
            // day's own, and never exceed the stored count.
            const int32_t barCount = std::min(indexSlot >= 0 ? d->GetOverlayCount(indexSlot) : count,
                                              d->GetStrengthBarCount());
            if (barCount > 1) {
                HPEN down = CreatePen(PS_SOLID, 1, Colour(19)), up = CreatePen(PS_SOLID, 1, Colour(21));
                for (int32_t k = 0; k < barCount; ++k) {
                    // Element 0 supplies the base line, so bar k is read from k + 1. Screen y
                    // grows downwards: an end with a larger y than the base hangs below it and
                    // takes the down pen.
                    SelectObject(dc, bars[0].y < bars[k + 1].y ? down : up);
                    Line(dc, bars[k + 1].x, bars[0].y, bars[k + 1].x, bars[k + 1].y);
                }
                SelectObject(dc, gridPen);
                DeleteObject(down);
                DeleteObject(up);
            }
        }

        // 8. Price line.
        TRENDPOINT* points = d->GetPoints();
        // One point makes no segment, so the polyline would show nothing for the first minute; a
        // single pixel stands in.
        if (points && count == 1) SetPixel(dc, points[0].x, points[0].y, Colour(44));
        if (points && count > 1) {
            ScopedPen pen(dc, PS_SOLID, 1, Colour(44));
            DrawTrendPolyline(dc, points, count, overlays, calendar);
        }

        // 9. Overlays.
        if (overlays) {
            // Slots are independent, so an empty one is skipped without ending the loop. Slot s
            // takes colour 6 + s.
            for (int32_t s = 0; s < TREND_OVERLAY_SLOTS; ++s) {
                TRENDPOINT* o = d->GetOverlayPoints(s);
                const int32_t c = d->GetOverlayCount(s);
                if (!o || c < 1) continue;
                const COLORREF colour = Colour(6 + s);
                if (c == 1) {
                    SetPixel(dc, o[0].x, o[0].y, colour);
                    continue;
                }
                ScopedPen pen(dc, PS_SOLID, 1, colour);
                DrawTrendPolyline(dc, o, c, true, calendar);
            }
        }

        // 10-11. Working orders and positions.
        const bool marks = last && !(attr.property & (1u << 14)) && points && count > 0 && !d->isHistory;
        // When the newest point has passed the middle of the pane, the boxes move to the left
        // edge, away from the end of the line.
        const bool toLeft = marks && points[count - 1].x > (PaneRects[0].left + PaneRects[0].right) / 2;
        const int digits = info ? int(info->serverByte) : 2;
        // Marks carry prices in thousandths of a unit; the chart's values
        // are the day's raw prices, divisor to a unit.
        auto markValue = [divisor](int32_t thousandths) {
            return int32_t(std::llround(double(thousandths) * divisor / 1000.0));
        };
        if (marks && OrderMarks[0].volume > 0) {
            SelectObject(dc, markFont);
            for (const ORDERMARK& o : OrderMarks) {
                // The array is filled from the front, and the first entry without volume ends it.
                // A gap would hide the entries behind it.
                if (o.volume <= 0) break;
                const int32_t y = d->PriceToY(markValue(o.price));
                {
                    ScopedPen pen(dc, PS_DOT, 1, Colour(44));
                    Line(dc, frameLeft, y, frameRight, y);
                }
                char text[96];
                FormatOrderMark(o, digits, text, sizeof text);
                DrawMarkBox(dc, y, text, Colour(44), nullptr, 0, Colour(44), toLeft);
            }
        }
        if (marks && PositionMarks[0].volume > 0) {
            SelectObject(dc, markFont);
            const int32_t lastPrice = quote ? quote->last : 0;
            for (const POSITIONMARK& p : PositionMarks) {
                if (p.volume <= 0) break;
                const int32_t y = d->PriceToY(markValue(p.price));
                {
                    ScopedPen pen(dc, PS_SOLID, 2, Colour(45));
                    Line(dc, frameLeft, y, frameRight, y);
                }
                // Both prices as prices: the quote's raw one over the divisor,
                // the mark's thousandths over 1000.
                const double profit = lastPrice != 0 ? (double(lastPrice) / divisor - p.price * 0.001) *
                                                           (p.direction == '0' ? 1 : -1) * p.volume * p.multiplier
                                                     : 0.0;
                char result[48], text[96];
                // The word carries the sign, so the number is printed without one: -6000 reads
                // 亏6000.
                std::snprintf(result, sizeof result, "%s%.0f", profit >= 0 ? "盈" : "亏", std::fabs(profit));
                FormatPositionMark(p, digits, text, sizeof text);
                DrawMarkBox(dc, y, text, Colour(45), result, profit >= 0 ? Colour(3) : Colour(2), Colour(45), toLeft);
            }
        }

        // 12. Volume pane.
        const int32_t volumeRows = d->GetVolumeGridCount();
        if (volumeRows > 0 && volumePane) {
            SelectObject(dc, axisFont);
            // A missing or zero volume unit counts as 1, which keeps the label division valid.
            const double volumeUnit = info && info->volumeUnit ? info->volumeUnit : 1;
            for (int32_t r = 0; r < volumeRows; ++r) {
                const GRIDROW& row = d->GetVolumeGrid()[r];
                // The last row is the pane's bottom frame: it takes the frame pen, starts one
                // pixel further left and has no label.
                if (r == volumeRows - 1) {
                    SelectObject(dc, framePen);
                    Line(dc, row.x0 - 1, row.y0, row.x1 + 1, row.y1);
                    continue;
                }
                SelectObject(dc, gridPen);
                Line(dc, row.x0, row.y0, row.x1 + 1, row.y1);
                if (!row.visible) continue;
                char text[48];
                SetTextColor(dc, Colour(33));
                if (first) {
                    std::snprintf(text, sizeof text, "%-.0f", double(row.value) / volumeUnit);
                    PutText(dc, row.x0 - Extent(dc, text).cx - 2, row.y0 - 5, text);
                }
                // The right axis shows percentages, except for futures that are not an index type,
                // which show open interest. That is limited to the upper rows unless property bit
                // 13 is set: with 5 rows, rows 0 to 2 are labelled, and the bit adds row 3.
                if (last && (!futures || indexType)) {
                    std::snprintf(text, sizeof text, "%+-d%%", int(row.percent));
                    PutText(dc, row.x1 + 3, row.y0 - 5, text);
                } else if (last && (r <= volumeRows / 2 || (attr.property & (1u << 13)))) {
                    std::snprintf(text, sizeof text, "%u", uint32_t(row.openInterest));
                    SetTextColor(dc, Colour(51));
                    PutText(dc, row.x1 + 2, row.y0 - 5, text);
                }
            }
        }

        // 13. Volume bars.
        TRENDPOINT* volumeBars = d->GetVolumeBars();
        if (volumeBars && volumePane && spanBottom != -1) {
            HPEN one = CreatePen(PS_SOLID, 1, Colour(33)), up = CreatePen(PS_SOLID, 1, Colour(21)),
                 down = CreatePen(PS_SOLID, 1, Colour(19));
            const bool coloured = (attr.property & (1u << 12)) != 0;
            double base = 0;
            if (coloured && !d->isHistory && info) {
                char text[32];
                // Printing and parsing back rounds the base price to the displayed decimals, so
                // the first minute is compared with the price a user would see.
                std::snprintf(text, sizeof text, "%.*f", int(info->serverByte), double(GetBasePrice(info)) / divisor);
                base = std::atof(text);
            }
            for (int32_t k = 0; k < count; ++k) {
                const TRENDPOINT& b = volumeBars[k];
                // A bar that does not rise above its foot, 2 pixels over the span's bottom, has no
                // height and is skipped.
                if (!(b.y < spanBottom - 2)) continue;
                HPEN pen = one;
                // Each minute compares with the one before, and an equal value takes the down pen.
                // The first minute has no predecessor in its day: history compares with the last
                // minute of the previous shown day, keeping the plain pen if there is none, and
                // the current day compares with the base price.
                if (coloured && points && k > 0) {
                    pen = points[k].value > points[k - 1].value ? up : down;
                } else if (coloured && points && d->isHistory) {
                    _TickData* previous = i > 0 ? MultiTrend.GetDay(i - 1) : nullptr;
                    const int32_t pc = previous ? previous->GetMinuteCount() : 0;
                    if (previous && previous->GetPoints() && pc > 0)
                        pen = previous->GetPoints()[pc - 1].price < points[0].price ? up : down;
                } else if (coloured && points) {
                    pen = points[0].value > base ? up : down;
                }
                SelectObject(dc, pen);
                Line(dc, b.x, spanBottom - 2, b.x, b.y);
            }
            // Another pen must be selected before these three are deleted, since one of them may
            // still be in the context.
            SelectObject(dc, gridPen);
            DeleteObject(one);
            DeleteObject(up);
            DeleteObject(down);
        }

        // 14. Time labels.
        SelectObject(dc, timeFont);
        SetTextColor(dc, Colour(30));
        const TIMELABEL* labels = d->GetTimeLabels();
        // A single day has room for its time labels. Several days get only the date each, such as
        // 07/05, placed from the first label.
        if (n == 1) {
            for (int32_t k = 0; k < d->GetTimeLabelCount(); ++k)
                if (labels[k].visible) PutText(dc, labels[k].x, labels[k].y, labels[k].text);
        } else if (d->GetTimeLabelCount() > 0) {
            char date[16];
            std::snprintf(date, sizeof date, "%02d/%02d", int(d->tradeDate.month), int(d->tradeDate.day));
            PutText(dc, labels[0].x + MultiTrend.charWidth / 2, labels[0].y, date);
        }

        // 15. Open interest.
        TRENDPOINT* interest = d->GetOpenInterestLine();
        if (interest && volumePane && count > 0) {
            if (count == 1) {
                SetPixel(dc, interest[0].x, interest[0].y, Colour(51));
            } else {
                ScopedPen pen(dc, PS_SOLID, 1, Colour(51));
                DrawTrendPolyline(dc, interest, count, overlays, calendar);
            }
        }

        // 16. Title and captions.
        if (first && info) PaintTitle(dc, d, titleFont, n, volumePane, futures && !indexType, marketKind, mainIndex);
    }

    // The original objects go back before the pens and fonts are deleted, and the bitmap before
    // the context is.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldFont);
    for (HGDIOBJ o : {HGDIOBJ(gridPen), HGDIOBJ(framePen), HGDIOBJ(thickPen), HGDIOBJ(dottedPen)})
        if (o) DeleteObject(o);
    for (HFONT f : {titleFont, axisFont, timeFont, markFont})
        if (f) DeleteObject(f);
    DrawLoadProgress(dc);
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    CrossX = CrossY = 0;
}

// Lays the top row out from left to right: each text is measured and moves x on, and the legend
// starts where the texts end. Both stock and market must be found, or nothing is drawn.
void TRendForm::PaintTitle(HDC dc, _TickData* d, HFONT titleFont, int32_t days, bool volumePane, bool futuresCaption,
                           uint8_t marketKind, bool mainIndex)
{
    const STKINFO* info = GetStockInfo(attr.stock);
    TMarketData* market = StockMarket(attr.stock);
    if (!info || !market) return;
    SelectObject(dc, titleFont);
    char name[64];
    if (market->IsOptionType(attr.stock.type) || market->IsType211(attr.stock.type))
        std::snprintf(name, sizeof name, "%s", info->code);
    else
        std::snprintf(name, sizeof name, "%s(%s)", info->name, info->code);
    char title[128];
    // The smallest x at which the legend may start, chosen by the form of the title. A title of
    // several days with x at 120 still puts the legend at 160, while x at 210 pushes it to 210.
    int32_t reserve;
    if (days == 1 && d->isHistory) {
        std::snprintf(title, sizeof title, "%s %u年%u月%u日", name, unsigned(d->tradeDate.year),
                      unsigned(d->tradeDate.month), unsigned(d->tradeDate.day));
        reserve = 195;
    } else if (days == 1) {
        std::snprintf(title, sizeof title, "%s", name);
        reserve = 106;
    } else {
        std::snprintf(title, sizeof title, "%s 最近%u日", name, unsigned(days));
        reserve = 160;
    }
    const CAPTIONANCHOR* anchor = d->GetCaptionAnchors();
    SetTextColor(dc, Colour(30));
    PutText(dc, anchor[0].x, anchor[0].y + 1, title);
    int32_t x = anchor[0].x + Extent(dc, title).cx + 6;

    const uint16_t key = market->info.key;
    const STKINFO* index = (key == 2300 || key == 21004) && attr.stock.type == 0 ? FindStockInMarket("000300", 0)
                                                                                 : nullptr;
    // The index price is read from the first market table, so at least one market must be loaded.
    if (index && MarketCount > 0) {
        const double fd = info->priceDivisor ? info->priceDivisor : 1, id = index->priceDivisor ? index->priceDivisor : 1;
        const double F = market->reals[attr.stock.index].last / fd;
        double I = MarketTable[0]->reals[index->index].last / id;
        // Before the index has a last price its base price stands in, but only once the contract
        // itself has traded. With both at zero the text is "---".
        if (I == 0 && F != 0 && GetBasePrice(index) != 0) I = GetBasePrice(index) / id;
        // The basis text is never underlined, whatever the theme's font.
        LOGFONTA plain{};
        // Copies the title font's description so that only the underline differs. If the new font
        // cannot be made, the title font is used.
        GetObjectA(titleFont, sizeof plain, &plain);
        plain.lfUnderline = 0;
        HFONT basisFont = CreateFontIndirectA(&plain);
        HGDIOBJ old = SelectObject(dc, basisFont ? basisFont : titleFont);
        SetTextColor(dc, Colour(30));
        PutText(dc, x, anchor[0].y + 1, "基差: ");
        x += Extent(dc, "基差: ").cx + 1;
        char text[32];
        // Index minus contract: 3500 and 3490.5 give 9.5. Zero shares the colour of negative
        // values.
        const double basis = I - F;
        if (I == 0 && F == 0)
            std::snprintf(text, sizeof text, "---");
        else
            std::snprintf(text, sizeof text, "%.*f", int(info->serverByte), basis);
        SetTextColor(dc, basis > 0 ? Colour(21) : Colour(19));
        PutText(dc, x, anchor[0].y + 1, text);
        x += Extent(dc, text).cx + 6;
        // The title font returns to the context first, so that the basis font can be deleted.
        SelectObject(dc, old);
        if (basisFont) DeleteObject(basisFont);
    }
    LegendX = std::max(x, reserve);
    LegendY = anchor[0].y;
    DrawOverlayLegend(dc);
    DrawOverlayButton(dc);
    DrawOptionsButton(dc);

    // The drawing calls above received the same context, so the font is selected again before
    // anything is measured.
    SelectObject(dc, titleFont);
    // The width of one character serves as the step for the captions: four characters and a blank
    // put the next caption at 5 units, three and a blank at 4.
    const int32_t unit = Extent(dc, "分").cx;
    SetTextColor(dc, Colour(44));
    PutText(dc, anchor[1].x, anchor[1].y, "分时走势");
    if (!mainIndex) {
        SetTextColor(dc, Colour(45));
        PutText(dc, anchor[1].x + 5 * unit, anchor[1].y, "均线");
    }
    if (volumePane) {
        SetTextColor(dc, Colour(33));
        PutText(dc, anchor[2].x, anchor[2].y, "成交量");
        if (futuresCaption) {
            SetTextColor(dc, Colour(51));
            PutText(dc, anchor[2].x + 4 * unit, anchor[2].y, marketKind == 5 ? "订货量" : "持仓量");
        }
    }
    // Passes LegendX as it stands after the legend and button calls, so this call has to stay
    // behind them.
    DrawQuoteSummary(LegendX, dc);
}
