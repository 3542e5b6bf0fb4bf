// A K-line chart of 10,000 day bars at zoom level 0 (two bars a pixel) on a
// 1200 x 800 view with K and MA on the main pane, VOL and MACD below: one
// render of the off-screen picture and one present onto the window, as
// every change of data or view costs. The reference of the same run draws
// the same visible candles, lines and sticks with Qt's painter on a QImage
// and copies the image once, as a present would. Goal: within 3 times it.
// The reference is the lighter side: it draws no text (title, scales, time
// labels, legends), its lines are not antialiased and its ranges come
// ready-made from the chart (read after a render, which works them out).
// Before timing, the panes' plot areas (below their legend bands, between
// the scales) of the two pictures must hold about the same number of drawn
// pixels.
#include "bench_app.h"
#include "bench_tree.h"

#include "formula/chart_paint.h"
#include "formula/vm_index.h"
#include "formula/vm_index_manager.h"
#include "foundation/mem_heap.h"
#include "foundation/packed_time_steps.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "platform/testing.h"
#include "platform/windows/app.h"
#include "techchart/tech_form.h"
#include "views/multi_view_main.h"
#include "views/view_defaults.h"
#include "views/view_helpers.h"
#include "bench_pictures.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPolygon>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr uint8_t kMarketIndex = 43;
constexpr uint32_t kBars = 10000;
constexpr int kWidth = 1200, kHeight = 800;

STKPTR BuildMarket()
{
    static TMarketData* built = nullptr;
    if (!built || MarketTable[kMarketIndex] != built) {
        MKTINFO& info = MarketInfoTable[kMarketIndex];
        std::memset(&info, 0, sizeof info);
        info.key = 2902;
        info.kind = 1;
        std::strcpy(info.code, "BENCHKL");
        info.capacity = 4;
        info.typeCount = 1;
        info.types[0].kind = 100;
        for (int i = MarketCount; i < kMarketIndex; ++i) MarketTable[i] = nullptr;
        built = new TMarketData(kMarketIndex, info);
        MarketTable[kMarketIndex] = built;
        MarketCount = uint8_t(std::max<int>(MarketCount, kMarketIndex + 1));
        built->stockCount = 1;
        STKINFO& s = built->stocks[0];
        std::strcpy(s.code, "rb2501");
        std::strcpy(s.name, "RB");
        s.priceDivisor = 100;
        s.volumeUnit = 1;
        s.market = kMarketIndex;
        built->reals[0].last = 350000;
        built->reals[0].prevClose = 349000;
    }
    // Another benchmark may have shortened the table since: the market
    // counts again, with nothing stale below it.
    if (MarketCount <= kMarketIndex) {
        for (int i = MarketCount; i < kMarketIndex; ++i) MarketTable[i] = nullptr;
        MarketCount = kMarketIndex + 1;
    }
    return STKPTR(kMarketIndex, 0, 0);
}

// A random walk of day bars, one a day from 1990 on.
std::vector<BARDATA> WalkBars()
{
    std::vector<BARDATA> bars(kBars);
    uint32_t s = 7;
    int32_t p = 350000;
    PACKTIME t = MakePackTime(1990, 1, 1);
    for (uint32_t i = 0; i < kBars; ++i) {
        s = s * 1103515245u + 12345u;
        p += int32_t((s >> 16) % 2001) - 1000;
        p = std::max(p, 10000);
        BARDATA& b = bars[i];
        std::memset(&b, 0, sizeof b);
        b.time = t;
        b.open = p - 300;
        b.close = p;
        b.high = p + 700;
        b.low = p - 800;
        b.volume = 1000 + (s >> 20) % 5000;
        PackedTimeNextDay(&t);
    }
    return bars;
}

struct ShownChart {
    ShownChart() : tree("cl-kline-bench")
    {
        StartBenchApplication();
        namespace fs = std::filesystem;
        fs::create_directories(tree.root / "cfg");
        for (const char* f : {"VmIndex.ini", "VmIndexS.dat"})
            fs::copy_file(fs::path(CL_BENCH_SOURCE) / "resources/cfg" / f, tree.root / "cfg" / f);
        CVmIndexManager* library = CVmIndexManager::GetInstance();
        if (library->GetIndexCount() == 0) library->Load();
        const STKPTR stock = BuildMarket();
        RebuildViewFonts();
        UseVisibleThemeColours();
        page = new TMultiViewMain(nullptr);
        page->SetBounds(0, 0, kWidth, kHeight);
        page->Show();
        VIEW_ATTR_15 a;
        InitViewAttr(VIEW_KIND_KLINE, &a);
        a.stock = stock;
        a.period = 8;
        record.infoVisible = 0;
        record.klinePaneCount = 3;
        const char* names[3] = {"K", "VOL", "MACD"};
        for (int i = 0; i < 3; ++i) std::strcpy(record.klinePaneIndicators[i], names[i]);
        std::memset(record.overlayIndicators, 0, sizeof record.overlayIndicators);
        std::strcpy(record.overlayIndicators[0], "MA");
        chart = new TTechForm(page, &a, &record, &history, nullptr);
        chart->SetBounds(0, 0, kWidth, kHeight);
        chart->Show();
        chart->InitView();
        chart->Panel1->Visible = false;
        chart->FormResize(chart);
        // The series pool has no file for the instrument: the bars go in
        // as a load would copy them.
        const std::vector<BARDATA> walk = WalkBars();
        MemFree(chart->bars);
        chart->bars = static_cast<BARDATA*>(MemAlloc(int32_t(kBars * sizeof(BARDATA))));
        std::memcpy(chart->bars, walk.data(), kBars * sizeof(BARDATA));
        chart->barCount = chart->barCapacity = kBars;
        chart->BuildTimeAxis();
        chart->firstBar = -1;
        chart->zoomLevel = 0;
        wintest::RunFor(10);
        // After the messages the set-up posted (a leftover notice of an
        // earlier benchmark's chart can reset the panes): every pane is
        // computed when the measuring starts.
        chart->ComputeIndicators(nullptr, false);
    }
    ~ShownChart() { delete page; }
    BenchProgramTree tree;
    MVCDATA_16 record{};
    ViewHistory history{VIEW_HISTORY_STEP};
    TMultiViewMain* page = nullptr;
    TTechForm* chart = nullptr;
};

// One picture each side, out of line so that an instruction profile can
// count exactly one iteration of either.
[[gnu::noinline]] void RenderAndPresentOnce(TTechForm& chart)
{
    chart.RenderChart();
    chart.PresentChart(true);
}

// The reference's drawing, mapped as the chart maps its panes after a render.
struct ReferenceDrawing {
    explicit ReferenceDrawing(TTechForm& chart)
    {
        RenderAndPresentOnce(chart);  // the panes' value ranges are those of this render
        first = uint32_t(chart.GetFirstVisibleBar());
        count = uint32_t(chart.GetVisibleBarCount());
        left = chart.InnerLeft();
        right = chart.InnerRight();
        for (int p = 0; p < 3; ++p)
            panes[p] = Pane{int(chart.paneRects[p].top), int(chart.paneRects[p].bottom) - 3, chart.paneRanges[p].low,
                            chart.paneRanges[p].high};
        const double divisor = 100;
        for (uint32_t k = 0; k < count; ++k) {
            const BARDATA& b = chart.bars[first + k];
            wicks.emplace_back(X(k), panes[0].Y(b.high / divisor), X(k), panes[0].Y(b.low / divisor));
            bodies.emplace_back(X(k), panes[0].Y(b.open / divisor), X(k), panes[0].Y(b.close / divisor));
        }
        for (CVmIndex* i = chart.panes[0]->next; i; i = i->next) Outputs(i, panes[0]);
        Outputs(chart.panes[1], panes[1]);
        Outputs(chart.panes[2], panes[2]);
    }
    struct Pane {
        int top, bottom;
        double low, high;
        int Y(double v) const { return bottom - int((v - low) * (bottom - top - 17) / (high - low)); }
    };
    int X(uint32_t k) const { return left + int(k * 0.5 + 0.25); }
    void Outputs(CVmIndex* index, const Pane& pane)
    {
        for (const CVmIndexVariable* v = index->variables; v; v = v->next) {
            if (!(v->flags & VMVAR_OUTPUT) || !v->values) continue;
            if (v->kind == VMKIND_LINE) {
                QPolygon line;
                for (uint32_t k = 0; k < count; ++k) line << QPoint(X(k), pane.Y(v->GetValue(first + k)));
                lines.push_back(line);
            } else if (v->kind == VMKIND_VOLSTICK || v->kind == VMKIND_COLORSTICK) {
                const int zero = pane.Y(std::max(0.0, pane.low));
                for (uint32_t k = 0; k < count; ++k) sticks.emplace_back(X(k), zero, X(k), pane.Y(v->GetValue(first + k)));
            }
        }
    }
    // The drawn pixels of the panes' plot areas of a picture.
    int64_t PlotPixels(const QImage& picture, QRgb background) const
    {
        int64_t n = 0;
        for (const Pane& p : panes)
            n += NonBackgroundPixels(picture, QRect(QPoint(left, p.top + HeaderBandHeight), QPoint(right - 1, p.bottom)),
                                     background);
        return n;
    }
    uint32_t first = 0, count = 0;
    int left = 0, right = 0;
    Pane panes[3];
    std::vector<QLine> wicks, bodies;
    std::vector<QPolygon> lines;
    std::vector<QLine> sticks;
};

[[gnu::noinline]] void PaintReferenceOnce(QImage& image, QImage& window, const ReferenceDrawing& d)
{
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, kWidth, kHeight), QColor(0, 0, 0));
    painter.setPen(QColor(255, 80, 80));
    painter.drawLines(d.wicks.data(), int(d.wicks.size()));
    painter.drawLines(d.bodies.data(), int(d.bodies.size()));
    painter.setPen(QColor(255, 255, 0));
    for (const QPolygon& line : d.lines) painter.drawPolyline(line);
    painter.setPen(QColor(0, 200, 200));
    painter.drawLines(d.sticks.data(), int(d.sticks.size()));
    painter.end();
    QPainter present(&window);
    present.drawImage(0, 0, image);
}

// Both pictures drawn once (the chart's by the render the reference's
// ranges came from) and compared; the chart also draws the dotted rows of
// its value grids and the labels of the highest and lowest price.
bool PicturesAgree(benchmark::State& state, TTechForm& chart, const ReferenceDrawing& d)
{
    if (chart.panes[1]->computedBars == 0 || chart.panes[2]->computedBars == 0) {
        state.SkipWithError("the sub-panes hold no computed values: the picture would be a lighter one");
        return false;
    }
    QImage image(kWidth, kHeight, QImage::Format_RGB32), window(kWidth, kHeight, QImage::Format_RGB32);
    PaintReferenceOnce(image, window, d);
    const QImage drawn = DibPicture(chart.offscreen);
    const QRgb background = MostCommonColour(drawn, QRect(QPoint(d.left, d.panes[0].top + HeaderBandHeight),
                                                          QPoint(d.right - 1, d.panes[0].bottom)));
    return SamePicture(state, d.PlotPixels(drawn, background), d.PlotPixels(image, qRgb(0, 0, 0)), 8.0);
}

void BM_KLineRenderAndPresent(benchmark::State& state)
{
    ShownChart shown;
    TTechForm& chart = *shown.chart;
    const ReferenceDrawing reference(chart);
    if (!PicturesAgree(state, chart, reference)) return;
    for (auto _ : state) RenderAndPresentOnce(chart);
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["visible_bars"] = double(chart.GetVisibleBarCount());
}
BENCHMARK(BM_KLineRenderAndPresent)->Unit(benchmark::kMillisecond);

// The reference: the same visible candles, MA and MACD lines and volume
// and MACD sticks by Qt's painter, then the image copied once.
void BM_QPainterSameCandlesAndLines(benchmark::State& state)
{
    ShownChart shown;
    TTechForm& chart = *shown.chart;
    const ReferenceDrawing reference(chart);
    if (!PicturesAgree(state, chart, reference)) return;
    QImage image(kWidth, kHeight, QImage::Format_RGB32), window(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) PaintReferenceOnce(image, window, reference);
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["visible_bars"] = double(reference.count);
}
BENCHMARK(BM_QPainterSameCandlesAndLines)->Unit(benchmark::kMillisecond);

}  // namespace
