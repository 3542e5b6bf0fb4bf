// One chart pane pair as the K-line chart paints it: MA lines over the main
// pane and MACD under it, each pane's value range, background, value scale
// and outputs drawn on the chart's 24-bit DIB, beside Qt's painter drawing
// the same polylines and sticks on an image of the same size in the format
// Qt paints fastest (the reference; Qt has no fast path for 24-bit images).
// Before timing, the plot areas of the two pictures must hold about the
// same number of drawn pixels. At 250, 1,000 and 4,000 visible bars of a
// 1200-pixel pane.
#include "bench_app.h"
#include "formula/chart_paint.h"
#include "formula/index_functions.h"
#include "formula/vm_index.h"
#include "platform/testing.h"
#include "platform/windows/app.h"
#include "uitoolkit/chart_surface.h"
#include "bench_pictures.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPolygon>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <array>
#include <vector>

namespace {

constexpr int kWidth = 1200, kMainBottom = 400, kSubBottom = 600;
constexpr uint32_t kBars = 5000;

struct Market {
    Market()
    {
        StartBenchApplication();
        InitFormulaBufferPools();
        UseVisibleThemeColours();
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

struct Dib {
    Dib()
    {
        dc = CreateCompatibleDC(nullptr);
        dib.Create(dc, kWidth, kSubBottom + 1);
        old = dib.SelectInto(dc);
        SetBkMode(dc, TRANSPARENT);
    }
    ~Dib()
    {
        dib.Deselect(old);
        DeleteDC(dc);
    }
    HDC dc;
    EDibBitmap dib;
    HGDIOBJ old;
};

// The two panes both sides draw: the moving averages over the price, the
// MACD below them.
struct Pane {
    CVmIndex* ix;
    int top, bottom;
};
std::array<Pane, 2> PanesOf(Market& m) { return {{{&m.ma, 0, kMainBottom}, {&m.macd, kMainBottom, kSubBottom}}}; }

void PaintOnDib(Market& m, Dib& d, uint32_t visible)
{
    ChartSurface s = ChartSurfaceOf(&d.dib);
    double step = double(kWidth - 60) / visible;
    double body = step * 0.75, gap = step - body;
    char block[32] = {};
    std::memset(d.dib.Bits(), 0, size_t(d.dib.ImageSize()));
    for (const Pane& p : PanesOf(m)) {
        IndexPaneWindow w = Window(m, p.top, p.bottom, visible);
        double lo, hi;
        if (!p.ix->GetValueRange(w, &lo, &hi, false, true)) continue;
        p.ix->DrawBackground(d.dc, block, 7, 1, &m.stock, w, false, true);
        const int32_t axis[4] = {kWidth - 60, p.top, kWidth, p.bottom};
        p.ix->DrawValueScale(&s, w.pane, axis, lo, hi, 0, 0, true, false, 1.0);
        p.ix->Draw(&s, w, body, gap, lo, hi, false, 1.0, true, 0, nullptr, 0, nullptr, 0, 0, false);
    }
}

// The reference: the same lines as polylines and the same sticks as lines,
// mapped the same way, with Qt's painter.
void PaintWithQPainter(Market& m, QImage& image, std::vector<QPoint>& points, uint32_t visible)
{
    double step = double(kWidth - 60) / visible;
    const uint32_t first = kBars - visible;
    image.fill(Qt::black);
    QPainter painter(&image);
    for (const Pane& p : PanesOf(m)) {
        IndexPaneWindow w = Window(m, p.top, p.bottom, visible);
        double lo, hi;
        if (!p.ix->GetValueRange(w, &lo, &hi, false, true)) continue;
        double scale = (p.bottom - p.top - 17) / (hi - lo);
        for (CVmIndexVariable* v = p.ix->variables; v; v = v->next) {
            const double* values = static_cast<const double*>(v->values);
            painter.setPen(QColor(QRgb(v->EffectiveColor())));
            if (v->kind == VMKIND_COLORSTICK) {
                // Rising sticks in the colour of a rise, falling ones in that of a fall.
                int base = p.bottom - int((0 - lo) * scale);
                for (bool up : {true, false}) {
                    painter.setPen(QColor(QRgb(ThemeColors[up ? COLOR_PRICE_UP : COLOR_PRICE_DOWN])));
                    for (uint32_t k = 0; k < visible; ++k) {
                        if ((values[first + k] >= 0) != up) continue;
                        int x = int(step * k + step * 0.5);
                        painter.drawLine(x, base, x, p.bottom - int((values[first + k] - lo) * scale));
                    }
                }
                continue;
            }
            for (uint32_t k = 0; k < visible; ++k)
                points[k] = QPoint(int(step * k + step * 0.5), p.bottom - int((values[first + k] - lo) * scale));
            painter.drawPolyline(points.data(), int(visible));
        }
    }
}

// Both pictures drawn once; their plot areas (left of the value scale,
// which the reference does not draw) compared. The pane also draws the
// dotted rows of its value grid, and at few bars its sticks as wide bodies,
// which the reference leaves out: a quarter of slack.
bool PicturesAgree(benchmark::State& state, Market& m, uint32_t visible)
{
    Dib d;
    PaintOnDib(m, d, visible);
    QImage image(kWidth, kSubBottom + 1, QImage::Format_RGB32);
    std::vector<QPoint> points(visible);
    PaintWithQPainter(m, image, points, visible);
    const QRect plot(0, 0, kWidth - 60, kSubBottom + 1);
    return SamePicture(state, NonBackgroundPixels(DibPicture(d.dib), plot, 0), NonBackgroundPixels(image, plot, 0),
                       25.0);
}

void BM_IndicatorPaneOnDib(benchmark::State& state)
{
    Market& m = Data();
    uint32_t visible = uint32_t(state.range(0));
    if (!PicturesAgree(state, m, visible)) return;
    Dib d;
    for (auto _ : state) {
        PaintOnDib(m, d, visible);
        benchmark::DoNotOptimize(d.dib.Bits()[0]);
    }
}
BENCHMARK(BM_IndicatorPaneOnDib)->Arg(250)->Arg(1000)->Arg(4000);

void BM_IndicatorPaneQPainter(benchmark::State& state)
{
    Market& m = Data();
    uint32_t visible = uint32_t(state.range(0));
    if (!PicturesAgree(state, m, visible)) return;
    QImage image(kWidth, kSubBottom + 1, QImage::Format_RGB32);
    std::vector<QPoint> points(visible);
    for (auto _ : state) {
        PaintWithQPainter(m, image, points, visible);
        benchmark::DoNotOptimize(image.constBits()[0]);
    }
}
BENCHMARK(BM_IndicatorPaneQPainter)->Arg(250)->Arg(1000)->Arg(4000);

}  // namespace
