// One chart pane pair as the K-line chart paints it: MA lines over the main
// pane and MACD under it, each pane's value range, background, value scale
// and outputs drawn on the chart's 24-bit DIB, beside Qt's painter drawing
// the same dotted grid rows, polylines and sticks on an image of the same
// size in the format Qt paints fastest (the reference; Qt has no fast path
// for 24-bit images). Before timing, the plot areas of the two pictures must
// hold the same number of drawn pixels within a few percent. At 250, 1,000
// and 4,000 visible bars of a 1200-pixel pane.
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
#include <QtGui/QPen>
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

// The dotted rows of a pane's value grid (the value scale's tick and zero
// lines across the plot), as the pane lays them out: recorded once by a
// surface whose dotted-line hook notes each row instead of drawing it. The
// reference is timed drawing them, not working out where ticks fall.
struct GridRow {
    int x0, x1, y;
    QColor colour;
};

QColor ColourOf(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

std::vector<GridRow> GridRows(Market& m, uint32_t visible)
{
    Dib d;
    std::vector<GridRow> rows;
    ChartSurface s = ChartSurfaceOf(&d.dib);
    s.owner = &rows;
    s.dottedLine = [](void* owner, int x0, int x1, int y, COLORREF colour) {
        static_cast<std::vector<GridRow>*>(owner)->push_back({x0, x1, y, ColourOf(colour)});
    };
    for (const Pane& p : PanesOf(m)) {
        IndexPaneWindow w = Window(m, p.top, p.bottom, visible);
        double lo, hi;
        if (!p.ix->GetValueRange(w, &lo, &hi, false, true)) continue;
        const int32_t axis[4] = {kWidth - 60, p.top, kWidth, p.bottom};
        p.ix->DrawValueScale(&s, w.pane, axis, lo, hi, 0, 0, true, false, 1.0);
    }
    return rows;
}

// The reference: the grid rows with a one-on, one-off dashed pen, the lines
// as polylines and the sticks as lines from the zero row, each bar at the
// centre of its body, values mapped onto the pane under its title band,
// with Qt's painter.
struct Reference {
    Reference(Market& m, uint32_t visible) : rows(GridRows(m, visible)), points(visible), visible(visible)
    {
        dotted.setDashPattern({1, 1});
        dotted.setCapStyle(Qt::FlatCap);
    }
    std::vector<GridRow> rows;
    std::vector<QPoint> points;
    uint32_t visible;
    QPen dotted;
};

void PaintWithQPainter(Market& m, QImage& image, Reference& r)
{
    const uint32_t visible = r.visible, first = kBars - visible;
    const double step = double(kWidth - 60) / visible, centre = step * 0.25 + step * 0.75 * 0.5;
    image.fill(Qt::black);
    QPainter painter(&image);
    for (const GridRow& row : r.rows) {
        r.dotted.setColor(row.colour);
        painter.setPen(r.dotted);
        painter.drawLine(row.x0, row.y, row.x1 - 1, row.y);
    }
    for (const Pane& p : PanesOf(m)) {
        IndexPaneWindow w = Window(m, p.top, p.bottom, visible);
        double lo, hi;
        if (!p.ix->GetValueRange(w, &lo, &hi, false, true)) continue;
        const double scale = (p.bottom - p.top - HeaderBandHeight) / (hi - lo);
        for (CVmIndexVariable* v = p.ix->variables; v; v = v->next) {
            const double* values = static_cast<const double*>(v->values);
            if (v->kind == VMKIND_COLORSTICK) {
                // Rising sticks in the chart's colour of a rise (the theme's
                // third), falling ones in that of a fall (its second).
                const int base = p.bottom - int((0 - lo) * scale);
                for (bool up : {true, false}) {
                    painter.setPen(ColourOf(COLORREF(ThemeColors[up ? 2 : 1])));
                    for (uint32_t k = 0; k < visible; ++k) {
                        if ((values[first + k] >= 0) != up) continue;
                        const int x = int(step * k + centre);
                        painter.drawLine(x, base, x, p.bottom - int((values[first + k] - lo) * scale));
                    }
                }
                continue;
            }
            painter.setPen(ColourOf(v->EffectiveColor()));
            for (uint32_t k = 0; k < visible; ++k)
                r.points[k] = QPoint(int(step * k + centre), p.bottom - int((values[first + k] - lo) * scale));
            painter.drawPolyline(r.points.data(), int(visible));
        }
    }
}

// Both pictures drawn once; their plot areas (left of the value scale,
// whose labels the reference does not draw) compared.
bool PicturesAgree(benchmark::State& state, Market& m, Reference& r)
{
    Dib d;
    PaintOnDib(m, d, r.visible);
    QImage image(kWidth, kSubBottom + 1, QImage::Format_RGB32);
    PaintWithQPainter(m, image, r);
    const QRect plot(0, 0, kWidth - 60, kSubBottom + 1);
    return SamePicture(state, NonBackgroundPixels(DibPicture(d.dib), plot, 0), NonBackgroundPixels(image, plot, 0));
}

void BM_IndicatorPaneOnDib(benchmark::State& state)
{
    Market& m = Data();
    uint32_t visible = uint32_t(state.range(0));
    Reference r(m, visible);
    if (!PicturesAgree(state, m, r)) return;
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
    Reference r(m, uint32_t(state.range(0)));
    if (!PicturesAgree(state, m, r)) return;
    QImage image(kWidth, kSubBottom + 1, QImage::Format_RGB32);
    for (auto _ : state) {
        PaintWithQPainter(m, image, r);
        benchmark::DoNotOptimize(image.constBits()[0]);
    }
}
BENCHMARK(BM_IndicatorPaneQPainter)->Arg(250)->Arg(1000)->Arg(4000);

}  // namespace
