// The one refresh of the trend chart's current page (tick list, price-volume
// tables, lightning chart or minute chart), the lightning chart's painter,
// the captions of the side pages and the lightning chart's page keys.
#include "rend_form.h"

#include "chart_math.h"
#include "formula/formula_helpers.h"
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

// Colour numbers count from one, so Colour(1) reads the first entry of the table and 0 must not be
// passed.
COLORREF Colour(int number) { return COLORREF(uint32_t(ThemeColors[number - 1])); }

// GDI leaves out the end point, so the pixel at x1, y1 itself is not painted.
void Line(HDC dc, int x0, int y0, int x1, int y1)
{
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

void PutText(HDC dc, int x, int y, const char* text) { TextOutA(dc, x, y, text, int(std::strlen(text))); }

// Measures with the font now selected into dc, so the font has to be chosen before both the
// measuring and the drawing.
SIZE Extent(HDC dc, const char* text)
{
    SIZE s{0, 0};
    GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &s);
    return s;
}

// One point a pixel, several points straight segments.
void Polyline(HDC dc, const TRENDPOINT* p, int32_t n, COLORREF colour)
{
    // Null or empty input draws nothing, so callers may hand over point arrays that were not
    // filled. A lone point needs SetPixel because a line to its own start paints nothing.
    if (!p || n <= 0) return;
    if (n == 1) {
        SetPixel(dc, p[0].x, p[0].y, colour);
        return;
    }
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, p[0].x, p[0].y, nullptr);
    for (int32_t k = 1; k < n; ++k) LineTo(dc, p[k].x, p[k].y);
    // The pen must leave the DC before it is deleted, as GDI does not delete an object that is
    // still selected.
    SelectObject(dc, old);
    DeleteObject(pen);
}

// An index of -1 means no subscription. Callers test for null before they ask for records.
const CDataAgent* Agent(int32_t index) { return index == -1 ? nullptr : GetDataAgent(index); }

// The page caption's name part: the code alone for options and type 211.
bool NameText(const STKPTR& stock, char* out, size_t size)
{
    // On failure the buffer is left unwritten, so callers must not use it after a false.
    const STKINFO* info = GetStockInfo(stock);
    if (!info) return false;
    const TMarketData* market = StockMarket(stock);
    if (market && (market->IsOptionType(stock.type) || market->IsType211(stock.type)))
        std::snprintf(out, size, "%s", info->code);
    else
        std::snprintf(out, size, "%s(%s)", info->name, info->code);
    return true;
}

}  // namespace

// ---- refresh ----

bool TRendForm::RefreshChart(bool reload)
{
    // The trace of requests keeps the recent ones only: a chart refreshes
    // four times a second all day.
    if (requests.size() >= 256) requests.erase(requests.begin(), requests.begin() + 128);
    requests.push_back(reload ? "reload" : "refresh");
    // A print pass is over once the chart is rendered again.
    PrintState &= ~2u;
    // For an index instrument the page flags open no side page and no lightning chart: the
    // branches below are passed over and the refresh ends without drawing.
    const bool index = IsIndexInstrument();
    const uint32_t flags = attr.viewFlags;
    // The detail page wins when several flags are set. Both side pages return before ReplayMouse,
    // since cursor feedback belongs to the charts.
    if ((flags & TREND_TICK_DETAIL_PAGE) && !index) {
        Panel2->Visible = true;
        OwnerDrawPanel1->Invalidate();
        SetTickPageTitle(100);
        return true;
    }
    if ((flags & TREND_PRICE_VOLUME_PAGE) && !index) {
        RefreshPriceVolumePage();
        return true;
    }
    const bool pageFlag = (flags & (1u | TREND_TICK_DETAIL_PAGE | TREND_PRICE_VOLUME_PAGE | TREND_LIGHTNING_MODE)) != 0;
    if (pageFlag || !BackBuffer) {
        // This branch is also entered when there is no back buffer, and then nothing is painted. A
        // refresh during a split drag is skipped too, but still reports success.
        if (index || !pageFlag || !BackBuffer || SplitLineShown) return true;
        RefreshTickChart(reload);
    } else {
        if (SplitLineShown) return true;
        // The one path that reports failure: the minute chart could not lay out its days.
        if (!RefreshMinuteChart()) return false;
    }
    // The repaint has wiped the cross-hair and the labels, so the last pointer position is told
    // again to bring them back.
    ReplayMouse();
    return true;
}

void TRendForm::RefreshPriceVolumePage()
{
    Panel3->Visible = true;
    Panel4->Visible = true;
    Panel4->Color = TColor(Colour(34));
    Panel4->Font->Color = TColor(Colour(22));
    SetPriceVolumePageTitle(100);
    for (TDrawGrid* grid : {DrawGrid2, DrawGrid3}) {
        grid->Color = TColor(Colour(1));
        grid->FixedColor = TColor(Colour(34));
    }
    const TMarketData* market = StockMarket(attr.stock);
    // For kind 3 the distribution is computed without any ticks. For the others it is computed
    // only when SetTicks returns true, so a false leaves the earlier result standing.
    if (market && market->info.kind == 3) {
        Distribution.SetTicks(nullptr, 0, attr);
        Distribution.Compute(attr);
    } else if (const CDataAgent* agent = Agent(TickAgent)) {
        const void* records = nullptr;
        int32_t count = 0;
        agent->GetRecords(&records, &count);
        if (Distribution.SetTicks(static_cast<const TICKREC*>(records), records ? count : 0, attr))
            Distribution.Compute(attr);
    }
    int32_t widths[3];
    PriceTableColumns(ChartRect.right - ChartRect.left, widths);
    for (TDrawGrid* grid : {DrawGrid2, DrawGrid3}) {
        grid->ColCount = 3;
        for (int c = 0; c < 3; ++c) grid->ColWidths[c] = widths[c];
    }
    // One row more than there are bars, for the heading.
    DrawGrid2->RowCount = int(Distribution.GetBars().size()) + 1;
    // Only instruments of these two kinds that are not index types get the second grid, with nine
    // rows and a height that fits them exactly. Otherwise it shrinks to one row and is hidden.
    const bool natures = market && (market->info.kind == 1 || market->info.kind == 5) &&
                         !market->IsIndexType(attr.stock.type);
    if (natures) {
        DrawGrid3->RowCount = 9;
        DrawGrid3->Height = 9 * DrawGrid3->DefaultRowHeight;
        DrawGrid3->Visible = true;
    } else {
        DrawGrid3->RowCount = 1;
        DrawGrid3->Visible = false;
    }
    // A grid must have more rows than fixed rows, so the heading is fixed only when at least one
    // bar follows it.
    DrawGrid2->FixedRows = DrawGrid2->RowCount > 1 ? 1 : 0;
    DrawGrid3->FixedRows = 0;
    // Puts the current row on the last bar, or on the heading when there are no bars.
    DrawGrid2->Row = DrawGrid2->RowCount - 1;
    DrawGrid3->Row = 0;
    DrawGrid2->Invalidate();
    DrawGrid3->Invalidate();
}

bool TRendForm::RefreshTickChart(bool reload)
{
    Panel2->Visible = false;
    Panel3->Visible = false;
    // A memory DC serves for measuring only. The font style is the one PaintTickChart uses for its
    // axis labels, so the margins fit what is drawn there.
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT axis = CreateStyleFont(6);
    const SIZE price = FontTextSize(dc, axis, "88888.88");
    const SIZE percent = FontTextSize(dc, axis, "-100.00%");
    if (axis) DeleteObject(axis);
    DeleteDC(dc);
    int32_t left = price.cx, right = percent.cx;
    // In a chart too narrow for both margins the right one shrinks to two pixels. With 50 and 60
    // wanted and a width of 120, 110 is not below 110, so the percent column gives way.
    if (left + right >= (ChartRect.right - ChartRect.left) - 10) right = 2;

    const TMarketData* market = StockMarket(attr.stock);
    const bool converted = market && market->info.kind == 4 && ConvertedUnitText[0] != 0;
    // A plain refresh keeps the ticks already loaded. Kind 4 with a converted unit text reads them
    // again each time.
    if (reload || converted) {
        const void* records = nullptr;
        int32_t count = 0;
        if (const CDataAgent* agent = Agent(TickAgent)) agent->GetRecords(&records, &count);
        // Without an agent this hands over an empty list, which replaces the former ticks.
        TickChart.SetTicks(static_cast<const TICKREC*>(records), records ? count : 0, attr);
    }
    // The watch page needs room beside the plot, so the left margin is at least one pixel wider
    // than it. This comes after the narrowness test, which looks at the label widths alone.
    if (WatchPage->Width >= left) left = WatchPage->Width + 1;
    RightLabelWidth = right;
    RightLabelHeight = percent.cy;
    // The order is fixed: the area feeds the layout, and the painter reads the positions the
    // layout worked out. The painter fills only the back buffer, so FormPaint has to follow it.
    TickChart.SetArea(ChartRect, left, right, 18, 16);
    TickChart.Layout(attr);
    PaintTickChart();
    FormPaint(this);
    return true;
}

bool TRendForm::RefreshMinuteChart()
{
    // Cleared before the slots are filled again, so an overlay that has left the list or lost its
    // agent does not linger on the chart.
    MultiTrend.ClearOverlays();
    if (const CDataAgent* agent = Agent(TrendAgent)) {
        const void* records = nullptr;
        int32_t count = 0;
        agent->GetRecords(&records, &count);
        MultiTrend.SetToday(static_cast<const TRENDDATA*>(records), records ? count : 0, attr);
    }
    int32_t slot = 0;
    // The slot number moves on even when an overlay has no agent yet, so a slot always means the
    // same place in the list. PrepareOlderDays counts in the same way. Overlays beyond the last
    // slot are not drawn.
    for (COverlappedStock* o = Overlays; o && slot < TREND_OVERLAY_SLOTS; o = o->next, ++slot) {
        const CDataAgent* agent = Agent(o->trendAgent);
        if (!agent) continue;
        const void* records = nullptr;
        int32_t count = 0;
        agent->GetRecords(&records, &count);
        MultiTrend.SetOverlay(static_cast<const TRENDDATA*>(records), records ? count : 0, o->stock, slot);
    }
    // Has to follow the calls above, since the older days copy the overlay state that the newest
    // day has just been given.
    PrepareOlderDays();
    Panel2->Visible = false;
    Panel3->Visible = false;
    // On failure nothing is painted and the back buffer keeps its former picture.
    if (!PrepareDayLayout()) return false;
    PaintMinuteChart();
    FormPaint(this);
    return true;
}

void TRendForm::PrepareOlderDays()
{
    OverlayHistory.KeepShown(MultiTrend);
    const int32_t n = MultiTrend.GetDayCount();
    // With a single day there is nothing older to prepare.
    if (n < 2) return;
    _TickData* newest = MultiTrend.GetDay(n - 1);
    STKPTR chain[TREND_OVERLAY_SLOTS];
    int32_t chained = 0;
    // The list order decides the slots, so the same instruments in another order make a different
    // chain for the Holds test.
    for (COverlappedStock* o = Overlays; o && chained < TREND_OVERLAY_SLOTS; o = o->next) chain[chained++] = o->stock;
    for (int32_t i = n - 2; i >= 0; --i) {
        _TickData* day = MultiTrend.GetDay(i);
        // These fields are copied at every refresh, also for the days whose minutes are kept
        // below.
        day->hasOverlays = newest->hasOverlays;
        day->overlayCount = newest->overlayCount;
        std::copy(newest->overlayStocks, newest->overlayStocks + TREND_OVERLAY_SLOTS, day->overlayStocks);
        day->stock = attr.stock;
        // A day's overlay minutes change only when the day is reloaded
        // (history recall, stored minutes changed, a forced reload): every
        // other refresh draws the ones loaded before, without a file read.
        if (OverlayHistory.Holds(day, chain, chained)) continue;
        // All slots are emptied first, so one that is not loaded again, or whose load fails with a
        // negative count, shows nothing instead of old minutes.
        for (int32_t s = 0; s < TREND_OVERLAY_SLOTS; ++s) day->SetOverlayCount(s, 0);
        // A day without minutes of its own is not remembered, so it is tried again at the next
        // refresh.
        if (!day->GetMinutes()) continue;
        for (int32_t s = 0; s < chained; ++s) {
            const int32_t count = LoadOverlayHistoryDay(day, int32_t(requestTag), chain[s], s);
            if (count >= 0) day->SetOverlayCount(s, count);
        }
        OverlayHistory.Remember(day, chain, chained);
    }
}

// After this the next refresh reads the day's overlay minutes again.
void TRendForm::ForgetOverlayHistory(const _TickData* day) { OverlayHistory.Forget(day); }

void TRendForm::ReplayMouse()
{
    if (!HandleAllocated() || !OnMouseMove) return;
    POINT p{0, 0};
    // The pointer position comes from the system, since a refresh can be set off by data or a key
    // with no mouse event at hand.
    if (!GetCursorPos(&p) || !::ScreenToClient(GetHandle(), &p)) return;
    // Only a pointer over the chart is replayed: a move told while it lies
    // elsewhere would start a leave that takes the cross-hair off.
    if (p.x < 0 || p.y < 0 || p.x >= ClientWidth || p.y >= ClientHeight) return;
    // This can lead back into RefreshChart when a pan is under way; TrackTickCursor moves its
    // starting point first, so the second round finds nothing left to shift.
    OnMouseMove(this, TShiftState(), int(p.x), int(p.y));
}

// ---- captions ----

void TRendForm::SetTickPageTitle(int32_t percent)
{
    char name[64], text[160];
    // An instrument that is not found leaves the former caption in place. A percent of 100 means
    // the data is there and gives the page title; other figures give the progress text.
    if (!NameText(attr.stock, name, sizeof name)) return;
    if (percent == 100)
        std::snprintf(text, sizeof text, " 成交明细－%s    PageUp 上翻、PageDown 下翻", name);
    else
        std::snprintf(text, sizeof text, " 正在读取数据: %u%%", unsigned(percent));
    Panel5->Caption = text;
}

void TRendForm::SetPriceVolumePageTitle(int32_t percent)
{
    char name[64], text[160];
    if (!NameText(attr.stock, name, sizeof name)) return;
    if (percent == 100)
        std::snprintf(text, sizeof text, " 价量分布－%s", name);
    else
        std::snprintf(text, sizeof text, " 正在读取数据: %u%%", unsigned(percent));
    Panel4->Caption = text;
}

// ---- page keys ----

void TRendForm::StepTickPage(int32_t ticks)
{
    // StepFirstTick receives the tick count along with the step, so the new start is worked out
    // against the list's length. The refresh is a plain one because only the window on the ticks
    // moves.
    TickChart.firstTick = StepFirstTick(TickChart.firstTick, ticks, TickChart.GetCount());
    RefreshChart(false);
}

// A page is as many ticks as the layout reports as capacity. Half pages use whole-number division,
// so a capacity of 75 steps by 37.
void TRendForm::TickPageBack() { StepTickPage(-TickChart.capacity); }
void TRendForm::TickHalfPageBack() { StepTickPage(-(TickChart.capacity / 2)); }
void TRendForm::TickPageForward() { StepTickPage(TickChart.capacity); }
void TRendForm::TickHalfPageForward() { StepTickPage(TickChart.capacity / 2); }

// ---- the lightning chart ----

void TRendForm::PaintTickChart()
{
    if (!BackBuffer) return;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldBitmap = SelectObject(dc, BackBuffer);
    HBRUSH background = CreateSolidBrush(Colour(1));
    FillRect(dc, &ChartRect, background);
    DeleteObject(background);
    // Reset before any title drawing, so the end of an earlier title does not carry over into this
    // picture.
    TitleTextEnd = 0;
    SetBkMode(dc, TRANSPARENT);
    HPEN gridPen = CreatePen(PS_SOLID, 1, Colour(12));
    HPEN framePen = CreatePen(PS_SOLID, 1, Colour(14));
    HPEN thickPen = CreatePen(PS_SOLID, 2, Colour(14));
    HFONT titleFont = CreateStyleFont(16), axisFont = CreateStyleFont(6), timeFont = CreateStyleFont(7);
    // The DC's own pen and font are kept so that they can be put back before the ones made here
    // are deleted.
    HGDIOBJ oldPen = SelectObject(dc, gridPen);
    HGDIOBJ oldFont = SelectObject(dc, titleFont);

    TMarketData* market = StockMarket(attr.stock);
    const STKINFO* info = GetStockInfo(attr.stock);
    if (market) {
        _Tick& t = TickChart;
        const bool index = market->IsIndexType(attr.stock.type);
        const bool futures = (market->info.kind == 1 || market->info.kind == 5) && !index;
        // FormMouseUp lets the price pane grow to 0.9 at most, so a drag alone never hides the
        // volume pane; only a larger ratio does.
        const bool volumePane = t.priceRatio <= 0.9f;
        // Falls back to one, so that the volume labels can divide without a further test.
        const double volumeUnit = info && info->volumeUnit ? info->volumeUnit : 1.0;
        int32_t spanTop = 0, spanBottom = 0;
        t.GetVolumeSpan(&spanTop, &spanBottom);

        // Price grid.
        char format[16];
        std::snprintf(format, sizeof format, "%%6.%df", ShowConverted ? int(ConvertedDecimals) : int(t.decimals));
        const double m = ShowConverted ? CurrencyFactor : 1.0;
        const int32_t unit = std::max(GetPriceUnit(attr), 1);
        SelectObject(dc, axisFont);
        const int32_t rows = t.GetPriceGridCount();
        for (int32_t r = 0; r < rows; ++r) {
            const GRIDROW& row = t.GetPriceGrid()[r];
            // The last row is the rule that closes the pane: thick, across the whole chart and
            // without labels.
            if (r == rows - 1) {
                SelectObject(dc, thickPen);
                Line(dc, ChartRect.left, row.y0, ChartRect.right, row.y0);
                continue;
            }
            SelectObject(dc, gridPen);
            Line(dc, row.x0, row.y0, row.x1, row.y0);
            // Kind picks the label colour for price and percent alike. Kind 2 also gets a second
            // line one pixel higher, which makes it stand out from the grid.
            const COLORREF colour = row.kind == 1 ? Colour(21) : row.kind == 3 ? Colour(19) : Colour(20);
            if (row.kind == 2) Line(dc, row.x0, row.y0 - 1, row.x1, row.y0 - 1);
            // A row can have its line without its labels.
            if (!row.visible) continue;
            char text[64];
            // The same sum as in FormatCursorValue, so axis and cursor label agree: 123450 with
            // unit 1 and divisor 100 reads 1234.50. A zero divisor gives zero.
            const double value = t.priceDivisor ? double(row.value) * m * unit / double(t.priceDivisor) : 0.0;
            std::snprintf(text, sizeof text, format, value);
            SetTextColor(dc, colour);
            // Sets the price flush against the plot's left edge by taking off its measured width.
            // The percent goes to the right of the plot and always carries a sign, as in +1.25%.
            PutText(dc, row.x0 - Extent(dc, text).cx - 1, row.y0 - 5, text);
            std::snprintf(text, sizeof text, "%+-.2f%%", double(row.percent));
            PutText(dc, row.x1 + 2, row.y0 - 5, text);
        }

        // Frame lines.
        SelectObject(dc, framePen);
        const int32_t plotLeft = t.area.left + t.leftMargin, plotRight = t.area.right - t.rightMargin;
        const int32_t frameTop = t.area.top + t.titleHeight, frameBottom = t.area.bottom - t.bottomMargin;
        Line(dc, plotLeft, frameTop, plotLeft, frameBottom);
        Line(dc, plotRight, frameTop, plotRight, frameBottom);
        // With the side panel shown a border line is drawn on one edge of the chart, the left one
        // when this property bit is set and the right one otherwise.
        if (Panel1->Visible) {
            if (attr.property & 4)
                Line(dc, ChartRect.left, ChartRect.top, ChartRect.left, ChartRect.bottom);
            else
                Line(dc, ChartRect.right - 1, ChartRect.top, ChartRect.right - 1, ChartRect.bottom - 2);
        }
        Line(dc, t.titleRule[0], t.titleRule[1], t.titleRule[2], t.titleRule[3]);
        SelectObject(dc, thickPen);
        Line(dc, t.priceRect.left, t.priceRect.bottom, t.priceRect.right, t.priceRect.bottom);

        // Average and price lines, with the time labels along the price line.
        const int32_t visible = t.GetVisibleCount();
        // The average, price and open interest arrays are all drawn with this one count, so their
        // points run in step.
        if (t.showAverage && t.GetAveragePoints()) Polyline(dc, t.GetAveragePoints(), visible, Colour(45));
        const TRENDPOINT* points = t.GetPricePoints();
        if (points && visible > 0) {
            Polyline(dc, points, visible, Colour(44));
            SelectObject(dc, timeFont);
            SetTextColor(dc, Colour(30));
            const int32_t labelWidth = Extent(dc, "00:00").cx;
            const DATETIME tradeDate = market->GetTradeDate();
            int32_t lastX = -10, lastMinute = -1;
            for (int32_t k = 1; k < visible; ++k) {
                // Point k belongs to the tick firstTick + k. The range test stops the loop before
                // it reads past the tick list.
                const int32_t tick = t.firstTick + k;
                if (tick < 0 || tick >= t.GetCount()) break;
                const PACKSECTIME time = t.GetTicks()[tick].time;
                const int32_t minute = int32_t(PackSecMinute(time));
                // A label needs a minute divisible by ten, more room than one label's width since
                // the last, and a minute other than the last one labelled. With a width of 30 and
                // a label at 100, the next can stand at 131 at the earliest. Several ticks within
                // 09:40 thus give one label.
                if (minute % 10 != 0 || points[k].x - lastX <= labelWidth || minute == lastMinute) continue;
                DATETIME when;
                // The year is borrowed from the trade date, while month, day, hour and minute come
                // from the tick. The ten-minute test above used the market's own time; only the
                // text shows the reference time.
                when.Set(tradeDate.year, int32_t(PackSecMonth(time)), int32_t(PackSecDay(time)),
                         int32_t(PackSecHour(time)), minute, 0);
                if (ReferMgr) when = ReferMgr->MarketDateTimeToRefer(attr.stock.market, when);
                char text[16];
                std::snprintf(text, sizeof text, "%02d:%02d", int(when.hour), int(when.minute));
                PutText(dc, points[k].x, t.volumeRect.bottom - t.bottomMargin + 1, text);
                lastX = points[k].x;
                lastMinute = minute;
            }
        }

        // Volume pane.
        const int32_t volumeRows = t.GetVolumeGridCount();
        if (volumeRows > 0 && volumePane) {
            SelectObject(dc, axisFont);
            for (int32_t r = 0; r < volumeRows; ++r) {
                const GRIDROW& row = t.GetVolumeGrid()[r];
                // As in the price grid, the last row closes the pane and has no label.
                if (r == volumeRows - 1) {
                    SelectObject(dc, framePen);
                    Line(dc, row.x0, row.y0, row.x1, row.y1);
                    continue;
                }
                SelectObject(dc, gridPen);
                Line(dc, row.x0, row.y0, row.x1, row.y1);
                if (!row.visible) continue;
                char text[48];
                SetTextColor(dc, Colour(33));
                std::snprintf(text, sizeof text, "%-.0f", double(row.value) / volumeUnit);
                PutText(dc, row.x0 - Extent(dc, text).cx - 1, row.y0 - 5, text);
                // The right-hand column shows percent for most instruments and open interest for
                // futures. The latter is limited to the upper rows unless the property bit is set:
                // with six rows, rows 0 to 3 are labelled.
                if (!futures) {
                    std::snprintf(text, sizeof text, "%+-d%%", int(row.percent));
                    PutText(dc, row.x1 + 2, row.y0 - 5, text);
                } else if (r <= volumeRows / 2 || (attr.property & (1u << 13))) {
                    std::snprintf(text, sizeof text, "%u", uint32_t(row.openInterest));
                    SetTextColor(dc, Colour(51));
                    PutText(dc, row.x1 + 2, row.y0 - 5, text);
                }
            }
        }
        TRENDPOINT* bars = t.GetVolumeBars();
        if (volumePane && bars) {
            // With this bit set the bars are coloured by side. The price field of a bar point then
            // serves as the side mark, and 1 picks the up pen.
            const bool sides = (attr.property & (1u << 12)) != 0;
            HPEN plain = CreatePen(PS_SOLID, 1, Colour(33)), up = CreatePen(PS_SOLID, 1, Colour(21)),
                 down = CreatePen(PS_SOLID, 1, Colour(19));
            for (int32_t k = 0; k < visible; ++k) {
                // Bars that would not rise above the base line are left out. With the span ending
                // at 400 the base is 398, and a top at 398 or lower on the screen draws nothing.
                if (!(bars[k].y < spanBottom - 2)) continue;
                SelectObject(dc, !sides ? plain : bars[k].price == 1 ? up : down);
                Line(dc, bars[k].x, spanBottom - 2, bars[k].x, bars[k].y);
            }
            // Puts another pen into the DC so that none of the three bar pens is still selected
            // when they are deleted.
            SelectObject(dc, gridPen);
            for (HPEN p : {plain, up, down}) DeleteObject(p);
        }
        if (volumePane) Polyline(dc, t.GetOpenInterestPoints(), t.GetOpenInterestPoints() ? visible : 0, Colour(51));

        // Title and captions.
        SelectObject(dc, titleFont);
        char name[64];
        if (NameText(attr.stock, name, sizeof name)) {
            SetTextColor(dc, Colour(30));
            PutText(dc, t.captionAnchors[0].x, t.captionAnchors[0].y, name);
        }
        DrawOptionsButton(dc);
        // Chosen again so that the captions do not depend on the font the button drawing leaves
        // behind.
        SelectObject(dc, titleFont);
        // The width of one Chinese character is the measure for the spacing: the average caption
        // starts five widths on, after four characters and a gap, and the open interest caption
        // four widths on, after three.
        const int32_t w = Extent(dc, "分").cx;
        SetTextColor(dc, Colour(44));
        PutText(dc, t.captionAnchors[1].x, t.captionAnchors[1].y, "闪电走势");
        if (t.showAverage) {
            SetTextColor(dc, Colour(45));
            PutText(dc, t.captionAnchors[1].x + 5 * w, t.captionAnchors[1].y, "均线");
        }
        if (volumePane) {
            SetTextColor(dc, Colour(33));
            PutText(dc, t.captionAnchors[2].x, t.captionAnchors[2].y, "成交量");
            if (futures) {
                SetTextColor(dc, Colour(51));
                PutText(dc, t.captionAnchors[2].x + 4 * w, t.captionAnchors[2].y,
                        market->info.kind == 5 ? "订货量" : "持仓量");
            }
        }
        DrawQuoteSummary(103, dc);
    }

    // The old pen and font go back first, as the deletions below need their objects out of the DC.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldFont);
    for (HGDIOBJ o : {HGDIOBJ(gridPen), HGDIOBJ(framePen), HGDIOBJ(thickPen)})
        if (o) DeleteObject(o);
    for (HFONT f : {titleFont, axisFont, timeFont})
        if (f) DeleteObject(f);
    // Stands outside the market test, so progress is drawn even when the instrument's market is
    // not known.
    DrawLoadProgress(dc);
    // A bitmap can be selected into only one DC at a time, so the back buffer is released here for
    // whoever draws from it next.
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    // The fresh picture has no cross-hair in it, so the remembered position is dropped, as
    // FormDblClick does when it switches the cross on.
    CrossX = CrossY = 0;
}
