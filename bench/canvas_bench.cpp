// The canvas against Qt's own painter on the same kind of image, in one run:
// each BM_Canvas* figure has its BM_QPainter* reference beside it. The goal
// is a ratio of at most 3 for each pair (cell fill, full fill, full blit,
// one-pixel lines, text of digits, Chinese text, a whole visible grid).
#include "bench_app.h"
#include "platform/canvas/gdi.h"
#include "platform/windows/app.h"
#include "platform/testing.h"
#include "vcl/vcl.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1200, kHeight = 800;

// A memory context on a 1200 x 800 bitmap, as charts draw on.
struct MemoryCanvas {
    MemoryCanvas()
    {
        StartBenchApplication();
        dc = CreateCompatibleDC(nullptr);
        bmp = CreateCompatibleBitmap(dc, kWidth, kHeight);
        old = SelectObject(dc, bmp);
    }
    ~MemoryCanvas()
    {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
};

// The reference: a painter kept open on an image of the same format.
struct QtCanvas {
    QtCanvas() : image((StartBenchApplication(), QSize(kWidth, kHeight)), QImage::Format_RGB32), painter(&image)
    {
        image.fill(Qt::black);
    }
    QImage image;
    QPainter painter;
};

// ---- Fills ----

void BM_CanvasCellFill(benchmark::State& state)
{
    MemoryCanvas c;
    HBRUSH b = CreateSolidBrush(RGB(20, 30, 40));
    int i = 0;
    for (auto _ : state) {
        RECT r{(i % 18) * 65, (i / 18 % 40) * 19, (i % 18) * 65 + 64, (i / 18 % 40) * 19 + 18};
        FillRect(c.dc, &r, b);
        ++i;
    }
    DeleteObject(b);
}
BENCHMARK(BM_CanvasCellFill);

void BM_QPainterCellFill(benchmark::State& state)
{
    QtCanvas q;
    QColor colour(20, 30, 40);
    int i = 0;
    for (auto _ : state) {
        q.painter.fillRect(QRect((i % 18) * 65, (i / 18 % 40) * 19, 64, 18), colour);
        ++i;
    }
}
BENCHMARK(BM_QPainterCellFill);

void BM_CanvasFullFill(benchmark::State& state)
{
    MemoryCanvas c;
    HBRUSH b[2] = {CreateSolidBrush(RGB(20, 30, 40)), CreateSolidBrush(RGB(200, 30, 40))};
    RECT r{0, 0, kWidth, kHeight};
    int i = 0;
    for (auto _ : state) FillRect(c.dc, &r, b[i++ & 1]);
    DeleteObject(b[0]);
    DeleteObject(b[1]);
}
BENCHMARK(BM_CanvasFullFill);

void BM_QPainterFullFill(benchmark::State& state)
{
    QtCanvas q;
    QColor colours[2] = {QColor(20, 30, 40), QColor(200, 30, 40)};
    int i = 0;
    for (auto _ : state) q.painter.fillRect(QRect(0, 0, kWidth, kHeight), colours[i++ & 1]);
}
BENCHMARK(BM_QPainterFullFill);

// ---- Blits ----

// The picture copied: blocks of 40 x 40 pixels, each of its own colour, so
// a copy that shifted, dropped or repeated rows would not match.
QColor BlockColour(int bx, int by) { return QColor((bx * 37) & 0xFF, (by * 53) & 0xFF, (bx * by * 11 + 7) & 0xFF); }

void DrawBlocks(HDC dc)
{
    for (int by = 0; by * 40 < kHeight; ++by)
        for (int bx = 0; bx * 40 < kWidth; ++bx) {
            const QColor c = BlockColour(bx, by);
            HBRUSH b = CreateSolidBrush(RGB(c.red(), c.green(), c.blue()));
            RECT r{bx * 40, by * 40, bx * 40 + 40, by * 40 + 40};
            FillRect(dc, &r, b);
            DeleteObject(b);
        }
}

QImage BlockImage()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    for (int by = 0; by * 40 < kHeight; ++by)
        for (int bx = 0; bx * 40 < kWidth; ++bx) p.fillRect(QRect(bx * 40, by * 40, 40, 40), BlockColour(bx, by));
    return image;
}

void BM_CanvasFullBitBlt(benchmark::State& state)
{
    MemoryCanvas c, source;
    DrawBlocks(source.dc);
    // Checked before timing: the copy holds Qt's copy of the same picture,
    // pixel for pixel.
    BitBlt(c.dc, 0, 0, kWidth, kHeight, source.dc, 0, 0, SRCCOPY);
    QtCanvas q;
    q.painter.drawImage(0, 0, BlockImage());
    int64_t differ = 0;
    for (int y = 0; y < kHeight; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(q.image.constScanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const COLORREF p = GetPixel(c.dc, x, y);
            differ += qRgb(GetRValue(p), GetGValue(p), GetBValue(p)) != (row[x] | 0xFF000000);
        }
    }
    if (differ != 0) {
        state.SkipWithError(("the copy differs from Qt's in " + std::to_string(differ) + " pixels").c_str());
        return;
    }
    for (auto _ : state) BitBlt(c.dc, 0, 0, kWidth, kHeight, source.dc, 0, 0, SRCCOPY);
}
BENCHMARK(BM_CanvasFullBitBlt);

void BM_QPainterFullDrawImage(benchmark::State& state)
{
    QtCanvas q;
    const QImage source = BlockImage();
    for (auto _ : state) q.painter.drawImage(0, 0, source);
}
BENCHMARK(BM_QPainterFullDrawImage);

// ---- Lines ----

// 64 lines of every slope across the image, as a chart's polyline has.
std::vector<QLine> SomeLines()
{
    std::vector<QLine> lines;
    unsigned seed = 12345;
    auto next = [&](int mod) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % unsigned(mod));
    };
    for (int i = 0; i < 64; ++i) lines.emplace_back(next(kWidth), next(kHeight), next(kWidth), next(kHeight));
    return lines;
}

void BM_CanvasLines(benchmark::State& state)
{
    MemoryCanvas c;
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 0));
    HGDIOBJ old = SelectObject(c.dc, pen);
    std::vector<QLine> lines = SomeLines();
    for (auto _ : state)
        for (const QLine& l : lines) {
            MoveToEx(c.dc, l.x1(), l.y1(), nullptr);
            LineTo(c.dc, l.x2(), l.y2());
        }
    state.SetItemsProcessed(state.iterations() * int64_t(lines.size()));
    SelectObject(c.dc, old);
    DeleteObject(pen);
}
BENCHMARK(BM_CanvasLines);

void BM_QPainterLines(benchmark::State& state)
{
    QtCanvas q;
    q.painter.setPen(QPen(QColor(255, 255, 0), 1));
    std::vector<QLine> lines = SomeLines();
    for (auto _ : state)
        for (const QLine& l : lines) q.painter.drawLine(l);
    state.SetItemsProcessed(state.iterations() * int64_t(lines.size()));
}
BENCHMARK(BM_QPainterLines);

// ---- Text ----

// Prices in the font of quote lists; the Chinese text is the same in GBK
// (for the canvas) and in Unicode (for Qt).
const char kDigits[] = "3021.50";
const char kChineseGbk[] = "\xc9\xcf\xd6\xa4\xd6\xb8\xca\xfd\xc6\xda\xbb\xf5";  // 6 characters
const char16_t kChineseUtf16[] = u"\u4e0a\u8bc1\u6307\u6570\u671f\u8d27";

void CanvasText(benchmark::State& state, const char* text, int length)
{
    MemoryCanvas c;
    HFONT f = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "SimSun");
    HGDIOBJ old = SelectObject(c.dc, f);
    SetBkMode(c.dc, TRANSPARENT);
    SetTextColor(c.dc, RGB(255, 255, 255));
    int i = 0;
    for (auto _ : state) {
        TextOutA(c.dc, (i % 18) * 65, (i / 18 % 40) * 19, text, length);
        ++i;
    }
    SelectObject(c.dc, old);
    DeleteObject(f);
}

void QtText(benchmark::State& state, const QString& text)
{
    QtCanvas q;
    QFont font(QStringLiteral("WenQuanYi Micro Hei Mono"));
    font.setPixelSize(12);
    font.setKerning(false);
    q.painter.setFont(font);
    q.painter.setPen(Qt::white);
    int ascent = QFontMetrics(font).ascent();
    int i = 0;
    for (auto _ : state) {
        q.painter.drawText(QPoint((i % 18) * 65, (i / 18 % 40) * 19 + ascent), text);
        ++i;
    }
}

void BM_CanvasTextOutDigits(benchmark::State& state) { CanvasText(state, kDigits, int(sizeof kDigits - 1)); }
BENCHMARK(BM_CanvasTextOutDigits);

void BM_QPainterTextDigits(benchmark::State& state) { QtText(state, QString::fromLatin1(kDigits)); }
BENCHMARK(BM_QPainterTextDigits);

void BM_CanvasTextOutChinese(benchmark::State& state) { CanvasText(state, kChineseGbk, int(sizeof kChineseGbk - 1)); }
BENCHMARK(BM_CanvasTextOutChinese);

void BM_QPainterTextChinese(benchmark::State& state) { QtText(state, QString::fromUtf16(kChineseUtf16)); }
BENCHMARK(BM_QPainterTextChinese);

// ---- A whole visible grid ----

// Every visible cell of a 1000 x 30 string grid painted anew, against a
// painter drawing the same cells: the fill, the clipped text and the two
// grid lines of each.
void BM_CanvasGridWholeRepaint(benchmark::State& state)
{
    StartBenchApplication();
    TForm* form = new TForm(nullptr);
    form->ClientWidth = kWidth;
    form->ClientHeight = kHeight;
    auto* g = new TStringGrid(form);
    g->Parent = form;
    g->SetBounds(0, 0, kWidth, kHeight);
    g->ColCount = 30;
    g->RowCount = 1000;
    g->DefaultRowHeight = 18;
    for (int r = 1; r < 1000; ++r)
        for (int c = 1; c < 30; ++c) g->Cells[c][r] = "1234.5";
    form->Show();
    UpdateWindow(g->Handle);
    for (auto _ : state) {
        InvalidateRect(g->Handle, nullptr, FALSE);
        UpdateWindow(g->Handle);
    }
    delete form;
}
BENCHMARK(BM_CanvasGridWholeRepaint)->Unit(benchmark::kMillisecond);

void BM_QPainterGridWholeRepaint(benchmark::State& state)
{
    QtCanvas q;
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(12);
    font.setKerning(false);
    q.painter.setFont(font);
    int ascent = QFontMetrics(font).ascent();
    const QString text = QStringLiteral("1234.5");
    const QColor white(Qt::white), face(212, 208, 200), silver(192, 192, 192), black(Qt::black);
    for (auto _ : state) {
        for (int y = 0, row = 0; y < kHeight; y += 19, ++row)
            for (int x = 0, col = 0; x < kWidth; x += 65, ++col) {
                bool fixed = row == 0 || col == 0;
                QRect cell(x, y, 64, 18);
                q.painter.fillRect(cell, fixed ? face : white);
                if (!fixed) {
                    q.painter.setClipRect(cell);
                    q.painter.setPen(black);
                    q.painter.drawText(QPoint(x + 2, y + 2 + ascent), text);
                    q.painter.setClipping(false);
                }
                q.painter.fillRect(QRect(x + 64, y, 1, 19), fixed ? black : silver);
                q.painter.fillRect(QRect(x, y + 18, 64, 1), fixed ? black : silver);
            }
    }
}
BENCHMARK(BM_QPainterGridWholeRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
