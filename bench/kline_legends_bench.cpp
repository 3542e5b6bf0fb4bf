// The live legends of a K-line chart of six panes after the cursor bar
// moved: every pane's legend strip filled and its titles and values written
// on the window, between taking the cross-hair off and putting it back, as
// every mouse step across a bar costs. The reference of the same run fills
// the same strips and writes the same texts at the same places with Qt's
// painter on a QImage. Goal: within 3 times it.
//
// A mouse step across a bar with the cross-hair on over the same chart with
// 128 drawn lines (labels erased and drawn, legends live), beside one copy
// of the chart area from the composed picture to the window. Goal: within 2
// times it.
#include "bench_app.h"
#include "bench_tree.h"

#include "formula/vm_index_manager.h"
#include "foundation/display_settings.h"
#include "foundation/mem_heap.h"
#include "foundation/packed_time_steps.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "platform/base/gbk.h"
#include "platform/testing.h"
#include "platform/windows/app.h"
#include "techchart/line_object.h"
#include "uitoolkit/dibbitmap.h"
#include "techchart/tech_form.h"
#include "views/multi_view_main.h"
#include "views/view_defaults.h"
#include "views/view_helpers.h"

#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The slot sits above the ones already counted or among them; BuildMarket handles both cases.
constexpr uint8_t kMarketIndex = 44;
constexpr uint32_t kBars = 2000;
constexpr int kWidth = 1200, kHeight = 800;

// Builds the one-instrument market on the first call and again whenever the table slot no longer
// holds the market it built. Otherwise the existing one is reused, so several fixtures in a run
// share it.
STKPTR BuildMarket()
{
    static TMarketData* built = nullptr;
    if (!built || MarketTable[kMarketIndex] != built) {
        MKTINFO& info = MarketInfoTable[kMarketIndex];
        std::memset(&info, 0, sizeof info);
        info.key = 2903;
        info.kind = 1;
        std::strcpy(info.code, "BENCHLG");
        info.capacity = 4;
        info.typeCount = 1;
        info.types[0].kind = 100;
        // Slots between the old count and this one become reachable once the count is raised, so
        // they are nulled first. With a count of 10, slots 10 to 43 are cleared.
        for (int i = MarketCount; i < kMarketIndex; ++i) MarketTable[i] = nullptr;
        built = new TMarketData(kMarketIndex, info);
        MarketTable[kMarketIndex] = built;
        // The larger value wins, so a table that already counts more markets isn't cut short; a
        // count of 10 becomes 45, a count of 60 stays.
        MarketCount = uint8_t(std::max<int>(MarketCount, kMarketIndex + 1));
        built->stockCount = 1;
        STKINFO& s = built->stocks[0];
        std::strcpy(s.code, "rb2501");
        std::strcpy(s.name, "RB");
        s.priceDivisor = 100;
        s.serverByte = 2;
        s.volumeUnit = 1;
        s.market = kMarketIndex;
        built->reals[0].last = 350000;
        built->reals[0].prevClose = 349000;
    }
    return STKPTR(kMarketIndex, 0, 0);
}

// Makes the same walk on every call, because the generator starts from a fixed seed. Each bar
// closes 300 above its open, with the high and low outside both, so the prices within a bar stay
// in order.
std::vector<BARDATA> WalkBars()
{
    std::vector<BARDATA> bars(kBars);
    uint32_t s = 11;
    int32_t p = 350000;
    PACKTIME t = MakePackTime(2010, 1, 1);
    for (uint32_t i = 0; i < kBars; ++i) {
        s = s * 1103515245u + 12345u;
        // The step lies between -1000 and 1000, and the floor of 10000 keeps even the low, 800
        // under the close, positive. For the first bar the remainder is 122, so the step is -878
        // and the close 349122.
        p = std::max(p + int32_t((s >> 16) % 2001) - 1000, 10000);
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

// A complete chart on its own page, built anew for each benchmark. The chart is given the
// addresses of record and history, so these members have to outlive it.
struct SixPanes {
    SixPanes() : tree("cl-kline-legends-bench")
    {
        StartBenchApplication();
        namespace fs = std::filesystem;
        fs::create_directories(tree.root / "cfg");
        // The indicator files must be in place before the library loads. copy_file throws if the
        // target already exists, so the tree has to start without them.
        for (const char* f : {"VmIndex.ini", "VmIndexS.dat"})
            fs::copy_file(fs::path(CL_BENCH_SOURCE) / "resources/cfg" / f, tree.root / "cfg" / f);
        CVmIndexManager* library = CVmIndexManager::GetInstance();
        // The manager is a shared instance: a later fixture finds it filled and doesn't load it a
        // second time.
        if (library->GetIndexCount() == 0) library->Load();
        const STKPTR stock = BuildMarket();
        RebuildViewFonts();
        page = new TMultiViewMain(nullptr);
        page->SetBounds(0, 0, kWidth, kHeight);
        page->Show();
        VIEW_ATTR_15 a;
        InitViewAttr(VIEW_KIND_KLINE, &a);
        a.stock = stock;
        a.period = 8;
        record.infoVisible = 0;
        record.klinePaneCount = 6;
        const char* names[6] = {"K", "VOL", "MACD", "KDJ", "RSI", "VOL"};
        for (int i = 0; i < 6; ++i) std::strcpy(record.klinePaneIndicators[i], names[i]);
        std::memset(record.overlayIndicators, 0, sizeof record.overlayIndicators);
        std::strcpy(record.overlayIndicators[0], "MA");
        chart = new TTechForm(page, &a, &record, &history, nullptr);
        chart->SetBounds(0, 0, kWidth, kHeight);
        chart->Show();
        chart->InitView();
        chart->Panel1->Visible = false;
        chart->FormResize(chart);
        const std::vector<BARDATA> walk = WalkBars();
        // The chart's own bar array is released and replaced by one from MemAlloc, matching the
        // MemFree used on the old one. The count and capacity must change with it, before the time
        // axis and indicators are worked out from the new bars.
        MemFree(chart->bars);
        chart->bars = static_cast<BARDATA*>(MemAlloc(int32_t(kBars * sizeof(BARDATA))));
        std::memcpy(chart->bars, walk.data(), kBars * sizeof(BARDATA));
        chart->barCount = chart->barCapacity = kBars;
        chart->BuildTimeAxis();
        chart->ComputeIndicators(nullptr, false);
        chart->RenderChart();
        chart->PresentChart(true);
        // The cross-hair is switched on only after the first picture is presented, and is placed
        // by setting the fields directly, without a mouse event.
        chart->crossHair = 1;
        chart->crossX = chart->InnerLeft() + 300;
        chart->crossY = 200;
        wintest::RunFor(10);
    }
    // The destructor body runs before the members are destroyed, so record and history still exist
    // while the page is deleted.
    ~SixPanes() { delete page; }
    BenchProgramTree tree;
    MVCDATA_16 record{};
    ViewHistory history{VIEW_HISTORY_STEP};
    TMultiViewMain* page = nullptr;
    TTechForm* chart = nullptr;
};

void BM_KLineLiveLegendsOfSixPanes(benchmark::State& state)
{
    SixPanes six;
    TTechForm& chart = *six.chart;
    int32_t bar = int32_t(kBars) - 200;
    for (auto _ : state) {
        chart.cursorBar = bar;
        // Alternates between bars 1800 and 1801, so each pass asks for the legends of a different
        // bar than the pass before.
        bar = bar == int32_t(kBars) - 200 ? bar + 1 : bar - 1;
        chart.DrawLegends(nullptr, true);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["panes"] = double(chart.attr.paneCount);
}
BENCHMARK(BM_KLineLiveLegendsOfSixPanes)->Unit(benchmark::kMicrosecond);

// The reference: the strips filled and the same texts at the same places.
void BM_QPainterSameLegendTexts(benchmark::State& state)
{
    SixPanes six;
    TTechForm& chart = *six.chart;
    chart.cursorBar = int32_t(kBars) - 200;
    struct Text {
        int x, y;
        QString text;
    };
    std::vector<Text> texts;
    std::vector<QRect> strips;
    {
        // The legends are drawn once into a recording context, and the strips and texts are read
        // back from its lines. This happens before timing, so the parsing costs the reference
        // nothing.
        HDC dc = wintest::CreateRecordingDC(kWidth, kHeight);
        chart.DrawLegends(dc, false);
        for (const std::string& line : wintest::RecordedDrawing(dc)) {
            const size_t space = line.find(' ');
            if (space == std::string::npos) continue;
            const char* at = line.c_str() + space + 1;
            char* end = nullptr;
            const int x = int(std::strtol(at, &end, 10));
            // Each number is followed by one separator, which end + 1 steps over. A FillRect with
            // 10, 20, 110, 40 gives a strip at (10, 20), 100 wide and 20 high, since the record
            // holds edges and QRect takes sizes.
            const int y = int(std::strtol(end + 1, &end, 10));
            if (line.rfind("FillRect", 0) == 0) {
                const int right = int(std::strtol(end + 1, &end, 10));
                const int bottom = int(std::strtol(end + 1, &end, 10));
                strips.emplace_back(x, y, right - x, bottom - y);
            } else if (line.rfind("TextOut", 0) == 0 || line.rfind("ExtTextOut", 0) == 0) {
                // The first and last quotes bound the text, so a quote inside it is kept.
                const size_t q = line.find('"'), e = line.rfind('"');
                if (q != std::string::npos && e > q)
                    texts.push_back({x, y, QString::fromStdString(GbkToUtf8(line.substr(q + 1, e - q - 1)))});
            }
        }
        DeleteDC(dc);
    }
    const ThemeFont& f = ThemeFonts[9];
    QFont font(QString::fromStdString(GbkToUtf8(f.faceName)));
    // Qt accepts only pixel sizes above zero, hence the lower bound of 1.
    font.setPixelSize(std::max(1, int(f.size)));
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(QColor(255, 255, 0));
        for (const QRect& r : strips) painter.fillRect(r, QColor(0, 0, 0));
        // drawText takes the baseline while the recorded y is used as the top of the text, so the
        // ascent is added: a y of 20 with an ascent of 12 draws at 32.
        for (const Text& t : texts) painter.drawText(t.x, t.y + painter.fontMetrics().ascent(), t.text);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["texts"] = double(texts.size());
}
BENCHMARK(BM_QPainterSameLegendTexts)->Unit(benchmark::kMicrosecond);

// Kept at namespace scope so that the palette hooks, which capture nothing, can read and reset it;
// -1 stands for no tool.
int32_t g_benchTool = -1;

void BM_KLineCrossHairStepOver128Lines(benchmark::State& state)
{
    SixPanes six;
    TTechForm& chart = *six.chart;
    const HWND h = chart.GetHandle();
    TTechForm::ToolPalette.exists = [] { return true; };
    TTechForm::ToolPalette.tool = [] { return g_benchTool; };
    TTechForm::ToolPalette.release = [] { g_benchTool = -1; };
    TTechForm::ToolPalette.snap = [] { return false; };
    chart.crossHair = 0;
    const RECT r = chart.LinePaneRect(0);
    // The margins keep the clicked points inside the pane: x runs from left + 20 to right - 61, y
    // from top + 30 to bottom - 31. The pane must be wider than 80 and higher than 60, as both
    // values serve as divisors.
    const int w = r.right - r.left - 80, ht = r.bottom - r.top - 60;
    auto press = [&](int x, int y) {
        wintest::MouseMove(h, x, y);
        wintest::MouseDown(h, x, y);
        wintest::MouseUp(h, x, y);
    };
    for (int i = 0; i < 128; ++i) {
        // Chosen anew for each line, because the release hook sets the tool back to -1. Two clicks
        // then give the line's ends; for i = 1 their offsets are (37, 53) and (237, 119) before
        // wrapping.
        g_benchTool = LK_DDLINE;
        press(r.left + 20 + (i * 37) % w, r.top + 30 + (i * 53) % ht);
        press(r.left + 20 + (i * 37 + 200) % w, r.top + 30 + (i * 29 + 90) % ht);
    }
    TTechForm::ToolPalette = TTechForm::LineToolPalette();
    // After SkipWithError the timed loop makes no passes, so a chart with the wrong number of
    // lines yields no timing.
    if (chart.lineCount != 128) state.SkipWithError("the lines were not placed");
    chart.crossHair = 1;
    // Composes and presents the picture with the new lines before timing, so the first step
    // doesn't start from one without them.
    chart.RenderChart();
    chart.PresentChart(true);
    const int x0 = chart.crossX = chart.InnerLeft() + 300, y = 200;
    // One bar spacing plus a pixel: with centres 8 apart, x1 is x0 + 9. The first timed step goes
    // to x1, since the cross-hair already stands at x0.
    const int x1 = x0 + chart.BarCentreX(1) - chart.BarCentreX(0) + 1;
    bool right = false;
    for (auto _ : state) {
        right = !right;
        chart.FormMouseMove(&chart, TShiftState(), right ? x1 : x0, y);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["lines"] = double(chart.lineCount);
}
BENCHMARK(BM_KLineCrossHairStepOver128Lines)->Unit(benchmark::kMicrosecond);

// The reference: the chart area copied once from the composed picture to
// the window.
void BM_CopyTheChartArea(benchmark::State& state)
{
    SixPanes six;
    TTechForm& chart = *six.chart;
    const RECT c = chart.chartRect;
    HDC source = CreateCompatibleDC(nullptr), copy = CreateCompatibleDC(nullptr);
    HGDIOBJ before = SelectObject(source, chart.offscreen.Handle());
    EDibBitmap target;
    // The target has the size of the composed picture, so the same coordinates serve for both
    // sides of the copy.
    target.Create(copy, chart.offscreen.Width(), chart.offscreen.Height());
    HGDIOBJ previous = target.SelectInto(copy);
    for (auto _ : state) {
        BitBlt(copy, c.left, c.top, c.right - c.left, c.bottom - c.top, source, c.left, c.top, SRCCOPY);
        // Makes the compiler treat the copied pixels as observed, so the writes can't be dropped
        // as unused.
        benchmark::ClobberMemory();
    }
    // Compares a single pixel, 10 in from the area's top left corner, as a check that the copy
    // reached the target.
    if (target.GetPixel(c.left + 10, c.top + 10) != chart.offscreen.GetPixel(c.left + 10, c.top + 10))
        state.SkipWithError("nothing was copied");
    // Both bitmaps are taken out of their contexts before the contexts are deleted; the source
    // bitmap belongs to the chart and is still needed until the fixture goes.
    target.Deselect(previous);
    SelectObject(source, before);
    DeleteDC(source);
    DeleteDC(copy);
    state.counters["pixels"] = double(c.right - c.left) * double(c.bottom - c.top);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_CopyTheChartArea)->Unit(benchmark::kMicrosecond);

}  // namespace
