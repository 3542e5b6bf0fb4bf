// One chart pane pair as the K-line chart paints it: MA lines over the main
// pane and MACD under it, each pane's value range, background, value scale
// and outputs drawn on the chart's 24-bit DIB, beside Qt's painter drawing
// the same polylines and sticks on an image of the same size (the
// reference). At 250, 1,000 and 4,000 visible bars of a 1200-pixel pane.
#include "bench_app.h"
#include "formula/chart_paint.h"
#include "formula/index_functions.h"
#include "formula/vm_index.h"
#include "platform/testing.h"
#include "platform/windows/app.h"
#include "uitoolkit/chart_surface.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPolygon>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 1200, kMainBottom = 400, kSubBottom = 600;
constexpr uint32_t kBars = 5000;

struct Market {
    Market()
    {
        StartBenchApplication();
        InitFormulaBufferPools();
        uint32_t s = 11;
        int32_t p = 100000;
        bars.resize(kBars);
        for (uint32_t i = 0; i < kBars; ++i) {
            s = s * 1103515245u + 12345u;
            p += int32_t((s >> 16) % 201) - 100;
            if (p < 1000) p = 1000;
            BARDATA& b = bars[i];
            std::memset(&b, 0, sizeof b);
            b.time = 1000 + i;
            b.open = p - 50;
            b.close = p;
            b.high = p + 80;
            b.low = p - 90;
            b.volume = 1000 + i % 77;
            times.push_back(b.time);
        }
        std::memset(&stock, 0, sizeof stock);
        std::strcpy(stock.code, "600000");
        stock.priceDivisor = 100;
        stock.serverByte = 2;
        ma.Compile("MA5:MA(C,5);MA10:MA(C,10);MA20:MA(C,20);", 1);
        ma.flags = 2;
        macd.Compile("DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;", 1);
        char block[32] = {};
        std::memcpy(block, stock.code, sizeof stock.code);
        for (CVmIndex* ix : {&ma, &macd}) {
            ix->AssignLineColors(3);
            ix->Calculate(nullptr, block, 7, 1, &stock, bars.data(), kBars, false, false);
        }
    }
    std::vector<BARDATA> bars;
    std::vector<uint32_t> times;
    STKINFO stock;
    CVmIndex ma, macd;
};

Market& Data()
{
    static Market m;
    return m;
}

IndexPaneWindow Window(Market& m, int top, int bottom, uint32_t visible)
{
    IndexPaneWindow w;
    w.pane[0] = 0;
    w.pane[1] = top;
    w.pane[2] = kWidth - 60;
    w.pane[3] = bottom;
    w.first = kBars - visible;
    w.count = visible;
    w.times = m.times.data();
    w.timeCount = kBars;
    w.bars = m.bars.data();
    w.barCount = kBars;
    return w;
}

void BM_IndicatorPaneOnDib(benchmark::State& state)
{
    Market& m = Data();
    uint32_t visible = uint32_t(state.range(0));
    HDC dc = CreateCompatibleDC(nullptr);
    EDibBitmap dib;
    dib.Create(dc, kWidth, kSubBottom + 1);
    HGDIOBJ old = dib.SelectInto(dc);
    SetBkMode(dc, TRANSPARENT);
    ChartSurface s = ChartSurfaceOf(&dib);
    double step = double(kWidth - 60) / visible;
    double body = step * 0.75, gap = step - body;
    char block[32] = {};
    for (auto _ : state) {
        std::memset(dib.Bits(), 0, size_t(dib.ImageSize()));
        struct {
            CVmIndex* ix;
            int top, bottom;
        } panes[] = {{&m.ma, 0, kMainBottom}, {&m.macd, kMainBottom, kSubBottom}};
        for (auto& p : panes) {
            IndexPaneWindow w = Window(m, p.top, p.bottom, visible);
            double lo, hi;
            if (!p.ix->GetValueRange(w, &lo, &hi, false, true)) continue;
            p.ix->DrawBackground(dc, block, 7, 1, &m.stock, w, false, true);
            const int32_t axis[4] = {kWidth - 60, p.top, kWidth, p.bottom};
            p.ix->DrawValueScale(&s, w.pane, axis, lo, hi, 0, 0, true, false, 1.0);
            p.ix->Draw(&s, w, body, gap, lo, hi, false, 1.0, true, 0, nullptr, 0, nullptr, 0, 0, false);
        }
        benchmark::DoNotOptimize(dib.Bits()[0]);
    }
    dib.Deselect(old);
    DeleteDC(dc);
}
BENCHMARK(BM_IndicatorPaneOnDib)->Arg(250)->Arg(1000)->Arg(4000);

// The reference: the same lines as polylines and the same sticks as lines,
// mapped the same way, with Qt's painter on an RGB image.
void BM_IndicatorPaneQPainter(benchmark::State& state)
{
    Market& m = Data();
    uint32_t visible = uint32_t(state.range(0));
    QImage image(kWidth, kSubBottom + 1, QImage::Format_RGB888);
    double step = double(kWidth - 60) / visible;
    const uint32_t first = kBars - visible;
    std::vector<QPoint> points(visible);
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter painter(&image);
        struct {
            CVmIndex* ix;
            int top, bottom;
        } panes[] = {{&m.ma, 0, kMainBottom}, {&m.macd, kMainBottom, kSubBottom}};
        for (auto& p : panes) {
            IndexPaneWindow w = Window(m, p.top, p.bottom, visible);
            double lo, hi;
            if (!p.ix->GetValueRange(w, &lo, &hi, false, true)) continue;
            double scale = (p.bottom - p.top - 17) / (hi - lo);
            for (CVmIndexVariable* v = p.ix->variables; v; v = v->next) {
                const double* values = static_cast<const double*>(v->values);
                painter.setPen(QColor(QRgb(v->EffectiveColor())));
                if (v->kind == VMKIND_COLORSTICK) {
                    int base = p.bottom - int((0 - lo) * scale);
                    for (uint32_t k = 0; k < visible; ++k) {
                        int x = int(step * k + step * 0.5);
                        painter.drawLine(x, base, x, p.bottom - int((values[first + k] - lo) * scale));
                    }
                    continue;
                }
                for (uint32_t k = 0; k < visible; ++k)
                    points[k] = QPoint(int(step * k + step * 0.5), p.bottom - int((values[first + k] - lo) * scale));
                painter.drawPolyline(points.data(), int(visible));
            }
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits()[0]);
    }
}
BENCHMARK(BM_IndicatorPaneQPainter)->Arg(250)->Arg(1000)->Arg(4000);

}  // namespace
