// Drawn objects of the K-line chart: Relayout (anchors to pixels, the kinds'
// points, the exclusive-or drawing) of 128 mixed objects on a 1200 x 800 DIB,
// beside Qt's painter drawing the same segments, dot patterns and labels on
// an image of the same size the way a Qt program draws them (over the
// picture: Qt's exclusive-or raster operation is a slow path no Qt program
// would take for this). Before timing, the pixels the objects draw and the
// reference's picture must agree within a few percent. Goal: a ratio of at
// most 3.
#include "bench_app.h"
#include "foundation/display_settings.h"
#include "marketdata/market_files.h"
#include "platform/testing.h"
#include "platform/windows/app.h"
#include "techchart/line_kinds.h"
#include "uitoolkit/dibbitmap.h"
#include "bench_pictures.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1200, kHeight = 800, kBars = 400, kObjects = 128;
constexpr RECT kPlot{60, 30, 1140, 760};

// 128 objects of the kinds that draw lines and labels, spread over the plot,
// in one frame of 400 bars (bars 2 wide with a gap of 1).
struct Drawing {
    Drawing()
    {
        StartBenchApplication();
        ThemeColors[0] = 0;
        ThemeColors[34] = 0x00FFFF;
        for (int i = 0; i < kBars; ++i) {
            times.push_back(PACKTIME(100000 + 60 * i));
            BARDATA b{};
            b.time = times.back();
            b.high = 3000 + (i * 37) % 1000;
            b.low = b.high - 300;
            bars.push_back(b);
        }
        context.Set(0, STKPTR(), times.data(), kBars, bars.data(), kBars, 40, 360, &kPlot, 20.0, 45.0, 2.0, 1.0);
        const int kinds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 24, 25, 26, 27, 29};
        for (int i = 0; i < kObjects; ++i) {
            std::unique_ptr<TLine> line(CreateLineObject(kinds[i % 17]));
            line->context = context;
            int bar = 45 + (i * 53) % 300, span = 5 + (i * 7) % 40;
            line->anchors[0] = LinePoint{0, 0, times[bar], float(22 + (i * 13) % 20), 1};
            if (line->anchorCount > 1)
                line->anchors[1] = LinePoint{0, 0, times[bar + span], float(24 + (i * 29) % 18), 1};
            line->state = 1;
            lines.push_back(std::move(line));
        }
    }
    std::vector<PACKTIME> times;
    std::vector<BARDATA> bars;
    CLineContext context;
    std::vector<std::unique_ptr<TLine>> lines;
};

struct Dib {
    Dib()
    {
        dc = CreateCompatibleDC(nullptr);
        dib.Create(dc, kWidth, kHeight);
        old = dib.SelectInto(dc);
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

// What the objects draw, as a recording context lists it.
struct Recorded {
    struct Segment {
        int x0, y0, x1, y1;
        bool dotted;
    };
    struct Text {
        int x, y;
        QString text;
    };
    std::vector<Segment> segments;
    std::vector<Text> texts;
};

Recorded Record(Drawing& drawing)
{
    HDC dc = wintest::CreateRecordingDC(kWidth, kHeight);
    for (auto& line : drawing.lines) line->Relayout(dc, false);
    Recorded out;
    for (const std::string& call : wintest::RecordedDrawing(dc)) {
        Recorded::Segment s{};
        int style = 0;
        if (std::sscanf(call.c_str(), "LineTo %d,%d %d,%d pen=%d", &s.x0, &s.y0, &s.x1, &s.y1, &style) == 5) {
            s.dotted = style == PS_DOT;
            out.segments.push_back(s);
            continue;
        }
        int x = 0, y = 0;
        if (std::sscanf(call.c_str(), "TextOut %d,%d", &x, &y) == 2) {
            size_t q = call.find('"'), e = call.rfind('"');
            out.texts.push_back({x, y, QString::fromLatin1(call.substr(q + 1, e - q - 1))});
        }
    }
    DeleteDC(dc);
    return out;
}

// Segments in the objects' colour, dotted ones with the program's dot pen
// (three pixels on, three off, the gaps in the background colour a context
// starts with, white); labels over the picture in the face the terminal
// shows for the objects' font.
struct ReferencePainter {
    ReferencePainter() : font("Liberation Sans"), solid(QColor(255, 255, 0)), dotted(QColor(255, 255, 0))
    {
        // The largest size whose cell (ascent and descent) fits the 13
        // pixels the objects ask for; a label's top is at its point.
        int size = 13;
        font.setPixelSize(size);
        while (size > 1 && QFontMetrics(font).height() > 13) font.setPixelSize(--size);
        ascent = QFontMetrics(font).ascent();
        dotted.setDashPattern({3, 3});
        dotted.setCapStyle(Qt::FlatCap);
    }
    void Paint(QImage& image, const Recorded& r) const
    {
        QPainter p(&image);
        p.setBackground(Qt::white);
        p.setBackgroundMode(Qt::OpaqueMode);
        for (const auto& s : r.segments) {
            p.setPen(s.dotted ? dotted : solid);
            p.drawLine(s.x0, s.y0, s.x1, s.y1);
        }
        p.setBackgroundMode(Qt::TransparentMode);
        p.setFont(font);
        p.setPen(QColor(255, 255, 0));
        for (const auto& t : r.texts) p.drawText(t.x, t.y + ascent, t.text);
    }
    QFont font;
    int ascent = 0;
    QPen solid, dotted;
};

// The pixels the objects draw, each object on a black picture of its own:
// exclusive-or makes the pixels where two objects cross (or lay the same
// line) black again on the shared picture, which a painter drawing over the
// picture does not. Within one object the picture is the program's own.
int64_t ObjectsPixels(Drawing& drawing)
{
    Dib dib;
    std::vector<uint8_t> drawn(size_t(kWidth) * kHeight);
    for (auto& line : drawing.lines) {
        std::memset(dib.dib.Bits(), 0, size_t(dib.dib.ImageSize()));
        line->Relayout(dib.dc, false);
        for (int y = 0; y < kHeight; ++y) {
            const unsigned char* row = dib.dib.Bits() + size_t(y) * dib.dib.Stride();
            for (int x = 0; x < kWidth; ++x)
                drawn[size_t(y) * kWidth + x] |= (row[3 * x] | row[3 * x + 1] | row[3 * x + 2]) != 0;
        }
    }
    int64_t n = 0;
    for (uint8_t d : drawn) n += d;
    return n;
}

// Both sides draw once on a black picture and must agree: the reference
// against the objects' pixels, the program's shared picture shown beside
// them (fewer: crossings cancel).
bool PicturesAgree(benchmark::State& state, Drawing& drawing)
{
    Dib dib;
    for (auto& line : drawing.lines) line->Relayout(dib.dc, false);
    state.counters["shared_px"] = double(NonBackgroundPixels(DibPicture(dib.dib), QRect(0, 0, kWidth, kHeight), 0));
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    ReferencePainter().Paint(image, Record(drawing));
    return SamePicture(state, ObjectsPixels(drawing), NonBackgroundPixels(image, image.rect(), 0));
}

void BM_QPainterSameSegments(benchmark::State& state)
{
    Drawing drawing;
    if (!PicturesAgree(state, drawing)) return;
    Recorded r = Record(drawing);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    const ReferencePainter painter;
    for (auto _ : state) {
        painter.Paint(image, r);
        benchmark::DoNotOptimize(image.bits()[0]);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.counters["segments"] = double(r.segments.size());
    state.counters["texts"] = double(r.texts.size());
}

void BM_DrawnLinesRelayout(benchmark::State& state)
{
    Drawing drawing;
    if (!PicturesAgree(state, drawing)) return;
    Dib dib;
    for (auto _ : state) {
        for (auto& line : drawing.lines) line->Relayout(dib.dc, false);
        benchmark::DoNotOptimize(dib.dib.Bits()[0]);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_DrawnLinesRelayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QPainterSameSegments)->Unit(benchmark::kMicrosecond);

}  // namespace
