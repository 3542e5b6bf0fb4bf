// The minute chart's painter on a 1600 x 900 chart of 10 days of a
// night-session market with seven overlays, beside QPainter drawing the same
// lines and rows on a QImage (goal: within 3x); and one cross-hair move
// beside one copy of the chart area from the back buffer to the window
// (goal: below 0.25x).
#include "bench_trend_market.h"
#include "bench_app.h"
#include "bench_tree.h"

#include "formula/formula_helpers.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "platform/canvas/gdi.h"
#include "platform/testing.h"
#include "platform/windows/app.h"
#include "trendchart/rend_form.h"
#include "vcl/vcl.h"
#include "views/multi_view_main.h"
#include "views/view_defaults.h"
#include "views/view_helpers.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The same index goes to BuildTrendBenchMarket and into every STKPTR below, so the chart and its
// overlays refer to the market built here.
constexpr uint8_t kMarketIndex = 44;
// Instrument 0 is the chart's own and the rest become overlays, which is why the overlay loops run
// to kInstruments - 1.
constexpr int kInstruments = kTrendBenchInstruments;
constexpr int32_t kMinutes = kTrendBenchMinutes;
// Counts today as well: SetToday supplies one day and the loop in Chart adds the other nine.
constexpr int32_t kDays = 10;

// The common fixture: the constructor leaves a chart with all days and overlays filled and laid
// out, and each benchmark builds its own outside the timed loop. The tree is the first member, so
// it exists before the application starts and is destroyed last.
struct Chart {
    Chart() : tree("cl-trendpaint-bench")
    {
        StartBenchApplication();
        BuildTrendBenchMarket(kMarketIndex, "BENCHTP", 'c');
        RebuildViewFonts();
        page = new TMultiViewMain(nullptr);
        page->SetBounds(0, 0, 1600, 900);
        VIEW_ATTR_15 a;
        InitViewAttr(VIEW_KIND_TREND, &a);
        a.stock = STKPTR(kMarketIndex, 0, 0);
        chart = new TRendForm(page, &a, &record, &history, nullptr);
        chart->SetBounds(0, 0, 1600, 900);
        if (chart->Panel1->Visible) chart->N5Click(nullptr);
        // The back buffer comes with the window: lay the chart out again now
        // that there is one.
        chart->GetHandle();
        chart->ChartRect = RECT{};
        chart->FormResize(chart);
        const std::vector<TRENDDATA> own = TrendBenchMinutes(1);
        chart->MultiTrend.Clear();
        chart->MultiTrend.SetToday(own.data(), kMinutes, chart->attr);
        for (int32_t d = 1; d < kDays; ++d) chart->MultiTrend.InsertHistoryDay(own.data(), kMinutes, chart->attr);
        for (int s = 0; s < kInstruments - 1; ++s) {
            // Overlay s gets its own minutes, instrument s + 1 and slot s: the first uses argument
            // 100, instrument 1 and slot 0. Slot and instrument must stay paired in AddOverlay and
            // SetOverlayMinutes.
            overlays.push_back(TrendBenchMinutes(uint32_t(100 + s)));
            chart->AddOverlay(STKPTR(kMarketIndex, 0, uint16_t(s + 1)), false);
            // The minutes are put into every day directly, the same series for each, so the layout
            // below finds overlay data on the older days too.
            for (int32_t d = 0; d < chart->MultiTrend.GetDayCount(); ++d)
                chart->MultiTrend.GetDay(d)->SetOverlayMinutes(overlays.back().data(), kMinutes,
                                                               STKPTR(kMarketIndex, 0, uint16_t(s + 1)), s);
        }
        // Comes last because the layout is worked out from the days and overlays set above.
        // Benchmarks that need it check the result before timing.
        laidOut = chart->PrepareDayLayout();
    }
    // The destructor body runs before the members go, so the page is deleted while record and
    // history, whose addresses the chart was given, still exist.
    ~Chart() { delete page; }
    BenchProgramTree tree;
    MVCDATA_16 record{};
    ViewHistory history{VIEW_HISTORY_STEP};
    TMultiViewMain* page = nullptr;
    TRendForm* chart = nullptr;
    // Growing the outer vector moves the inner ones but not their buffers, so data() pointers
    // passed on earlier stay valid while later overlays are added.
    std::vector<std::vector<TRENDDATA>> overlays;
    bool laidOut = false;
};

void BM_PaintMinuteChart(benchmark::State& state)
{
    Chart c;
    if (!c.laidOut || !c.chart->BackBuffer) {
        state.SkipWithError("no layout");
        return;
    }
    for (auto _ : state) {
        c.chart->PaintMinuteChart();
        // Makes the compiler treat the painted memory as read, so the writes of one pass cannot be
        // dropped in favour of the next.
        benchmark::ClobberMemory();
    }
    state.counters["days"] = c.chart->MultiTrend.GetDayCount();
}
BENCHMARK(BM_PaintMinuteChart)->Unit(benchmark::kMillisecond);

// The reference: the same rows and lines of the laid-out days drawn by
// QPainter on an image of the chart's size.
void BM_QPainterSameLines(benchmark::State& state)
{
    Chart c;
    // Only the layout matters here: the lines go to an image of its own, so no back buffer is
    // required.
    if (!c.laidOut) {
        state.SkipWithError("no layout");
        return;
    }
    QImage image(1600, 900, QImage::Format_RGB32);
    for (auto _ : state) {
        // The painter is opened and ended inside the loop, so its set-up and the background fill
        // count towards the reference time.
        QPainter p(&image);
        p.fillRect(image.rect(), QColor(0, 0, 0));
        for (int32_t d = 0; d < c.chart->MultiTrend.GetDayCount(); ++d) {
            _TickData* day = c.chart->MultiTrend.GetDay(d);
            p.setPen(QColor(128, 0, 0));
            for (int32_t r = 0; r < day->GetPriceGridCount(); ++r) {
                const GRIDROW& g = day->GetPriceGrid()[r];
                p.drawLine(g.x0, g.y0, g.x1, g.y1);
            }
            for (int32_t j = 0; j < day->GetTimeLineCount(); ++j) {
                const TIMELINE& t = day->GetTimeLines()[j];
                p.drawLine(t.x0, t.y0, t.x1, t.y1);
            }
            // Joins n points with n - 1 segments. A missing array or fewer than two points draws
            // nothing, which also lets the overlay loop ask for every slot.
            auto line = [&](const TRENDPOINT* pts, int32_t n, QColor colour) {
                if (!pts || n < 2) return;
                p.setPen(colour);
                for (int32_t k = 1; k < n; ++k) p.drawLine(pts[k - 1].x, pts[k - 1].y, pts[k].x, pts[k].y);
            };
            const int32_t n = day->GetMinuteCount();
            line(day->GetPoints(), n, QColor(255, 255, 255));
            line(day->GetAverageLine(), n, QColor(255, 255, 0));
            line(day->GetOpenInterestLine(), n, QColor(0, 255, 255));
            for (int s = 0; s < TREND_OVERLAY_SLOTS; ++s)
                line(day->GetOverlayPoints(s), day->GetOverlayCount(s), QColor(40 * s, 100, 200));
            if (TRENDPOINT* bars = day->GetVolumeBars()) {
                int32_t top = 0, bottom = 0;
                day->GetVolumeSpan(&top, &bottom);
                p.setPen(QColor(200, 200, 0));
                // Each bar is a vertical line from two pixels above the span's bottom to the
                // point's y, with one bar per minute of the day.
                for (int32_t k = 0; k < n; ++k) p.drawLine(bars[k].x, bottom - 2, bars[k].x, bars[k].y);
            }
        }
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_QPainterSameLines)->Unit(benchmark::kMillisecond);

void BM_CrossHairMove(benchmark::State& state)
{
    Chart c;
    if (!c.laidOut || !c.chart->BackBuffer) {
        state.SkipWithError("no layout");
        return;
    }
    // One full paint first, so the timed moves start from a finished chart and do not include
    // drawing it.
    c.chart->PaintMinuteChart();
    const RECT plot = c.chart->PlotRect();
    int32_t x = plot.left + 10;
    for (auto _ : state) {
        // Steps 7 pixels and wraps, staying 10 pixels inside the plot. With a plot from 100 to
        // 1500, x starts at 110, goes on to 117 and 124, and returns to 110 once the next step
        // would reach 1490.
        x = x + 7 < plot.right - 10 ? x + 7 : plot.left + 10;
        c.chart->DrawCrossHair(x, (plot.top + plot.bottom) / 2, "4000.00", "10:01", plot.right, plot.bottom);
    }
}
BENCHMARK(BM_CrossHairMove)->Unit(benchmark::kMicrosecond);

// The reference: one copy of the whole chart area to the window.
void BM_CopyChartArea(benchmark::State& state)
{
    Chart c;
    if (!c.chart->BackBuffer) {
        state.SkipWithError("no buffer");
        return;
    }
    c.chart->PaintMinuteChart();
    for (auto _ : state) {
        HDC window = GetDC(c.chart->Handle);
        HDC memory = CreateCompatibleDC(window);
        HGDIOBJ old = SelectObject(memory, c.chart->BackBuffer);
        const RECT& r = c.chart->ChartRect;
        // Source and destination use the same rectangle, because the back buffer and the window
        // share one coordinate system.
        BitBlt(window, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, r.left, r.top, SRCCOPY);
        // The old bitmap goes back before the DC is deleted; a bitmap can be selected into only
        // one memory DC at a time, and the next pass selects the back buffer again.
        SelectObject(memory, old);
        DeleteDC(memory);
        ReleaseDC(c.chart->Handle, window);
    }
}
BENCHMARK(BM_CopyChartArea)->Unit(benchmark::kMicrosecond);

}  // namespace
