// Pixels, lines, shapes, fills and blits of the device contexts. Exact
// pixels (lines of one pixel, rectangles, frames, raster operations, flood
// fill, gradients of rectangles) are integer loops on the image; curves and
// polygon interiors are painted by Qt, without anti-aliasing, on a layer
// that is then mixed into the image like any pen or brush.
#include "platform/canvas/gdi_internal.h"

#include <bit>
#include <cstring>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace winimpl {

uint32_t RgbOf(COLORREF c) { return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c); }
COLORREF ColourOf(uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

uint32_t Mix(int rop2, uint32_t p, uint32_t d)
{
    unsigned t = unsigned(rop2 - 1);
    uint32_t r = 0;
    if (t & 1) r |= ~p & ~d;
    if (t & 2) r |= ~p & d;
    if (t & 4) r |= p & ~d;
    if (t & 8) r |= p & d;
    return r & 0xFFFFFF;
}

uint32_t Rop3(BYTE code, uint32_t p, uint32_t s, uint32_t d)
{
    if (code == 0xCC) return s;
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(code & (1 << i))) continue;
        r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return r & 0xFFFFFF;
}

// With the colour fixed, each bit of the result is a function of the
// destination's bit alone: its value over 0 (flip) and whether it follows
// the destination (keep).
MaskMix MixOf(int rop2, uint32_t pen)
{
    if (rop2 == R2_COPYPEN) return MaskMix{0, pen & 0xFFFFFF};  // the common case, without the sixteen-way mix
    uint32_t zero = Mix(rop2, pen, 0), ones = Mix(rop2, pen, 0xFFFFFF);
    return MaskMix{zero ^ ones, zero};
}

MaskMix PatternMixOf(BYTE code, uint32_t pattern)
{
    uint32_t zero = Rop3(code, pattern, 0, 0), ones = Rop3(code, pattern, 0, 0xFFFFFF);
    return MaskMix{zero ^ ones, zero};
}

SourceMix SourceMixOf(BYTE code, uint32_t pattern)
{
    SourceMix m;
    for (int k = 0; k < 4; ++k) {
        // Bit k of the code: pattern 0; bit 4 + k: pattern 1 (k = source * 2 + destination).
        bool withoutPattern = (code >> k) & 1, withPattern = (code >> (4 + k)) & 1;
        m.m[k] = ((withPattern ? pattern : 0) | (withoutPattern ? ~pattern : 0)) & 0xFFFFFF;
    }
    return m;
}

namespace {

// The inner loops of fills and copies, built for wide vector stores as well
// where the processor has them (chosen once, when the program loads). Not
// under ThreadSanitizer: the choice runs before its run-time is ready.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
#define CL_WIDE_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define CL_WIDE_LOOP
#endif

// Rows of n words from the first row on, stride bytes apart (negative for
// bottom-up storage).
CL_WIDE_LOOP void FillRows(unsigned char* first, qsizetype stride, int rows, int n, uint32_t word)
{
    for (int y = 0; y < rows; ++y, first += stride) {
        auto* to = reinterpret_cast<uint32_t*>(first);
        for (int i = 0; i < n; ++i) to[i] = word;
    }
}

CL_WIDE_LOOP void CopyOpaque(uint32_t* to, const uint32_t* from, int n)
{
    for (int i = 0; i < n; ++i) to[i] = 0xFF000000 | from[i];
}

// Three-byte pixels (blue, green, red) to 0x00RRGGBB words, four pixels
// from three words at a time (read as little-endian words).
static_assert(std::endian::native == std::endian::little);
// The fourth byte of each word is `alpha` (0, or 0xFF000000 for a copy
// straight onto a 32-bit surface).
CL_WIDE_LOOP void WidenRow(const unsigned char* p, uint32_t* out, int n, uint32_t alpha = 0)
{
    int i = 0;
    for (; i + 4 <= n; i += 4, p += 12) {
        uint32_t a, b, c;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + 4, 4);
        std::memcpy(&c, p + 8, 4);
        out[i] = alpha | (a & 0xFFFFFF);
        out[i + 1] = alpha | (a >> 24) | ((b & 0xFFFF) << 8);
        out[i + 2] = alpha | (b >> 16) | ((c & 0xFF) << 16);
        out[i + 3] = alpha | (c >> 8);
    }
    for (; i < n; ++i, p += 3) out[i] = alpha | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

// n three-byte pixels of one colour (0x00RRGGBB), four pixels as three
// words at a time.
CL_WIDE_LOOP void FillRow24(unsigned char* p, int n, uint32_t rgb)
{
    const uint32_t px = rgb & 0xFFFFFF;
    const uint32_t a = px | px << 24, b = px >> 8 | px << 16, c = px >> 16 | px << 8;
    int i = 0;
    for (; i + 4 <= n; i += 4, p += 12) {
        std::memcpy(p, &a, 4);
        std::memcpy(p + 4, &b, 4);
        std::memcpy(p + 8, &c, 4);
    }
    for (; i < n; ++i, p += 3) p[0] = BYTE(px), p[1] = BYTE(px >> 8), p[2] = BYTE(px >> 16);
}

// The reverse of WidenRow: n words to three-byte pixels, four pixels as
// three words at a time (the fourth byte of each word is dropped).
CL_WIDE_LOOP void NarrowRow(const uint32_t* in, unsigned char* p, int n)
{
    int i = 0;
    for (; i + 4 <= n; i += 4, p += 12) {
        const uint32_t a = (in[i] & 0xFFFFFF) | (in[i + 1] << 24);
        const uint32_t b = ((in[i + 1] >> 8) & 0xFFFF) | (in[i + 2] << 16);
        const uint32_t c = ((in[i + 2] >> 16) & 0xFF) | (in[i + 3] << 8);
        std::memcpy(p, &a, 4);
        std::memcpy(p + 4, &b, 4);
        std::memcpy(p + 8, &c, 4);
    }
    for (; i < n; ++i, p += 3) p[0] = BYTE(in[i]), p[1] = BYTE(in[i] >> 8), p[2] = BYTE(in[i] >> 16);
}

CL_WIDE_LOOP void MixWords(uint32_t* to, int n, uint32_t keep, uint32_t flip)
{
    for (int i = 0; i < n; ++i) to[i] = 0xFF000000 | ((to[i] & keep) ^ flip);
}

}  // namespace

void FillBox(const Surface& s, const QRect& c, MaskMix mix)
{
    if (!s || c.isEmpty()) return;
    const int left = c.left(), w = c.width();
    if (mix.keep == 0) {
        // A plain colour: whole words a pixel, or three bytes.
        uint32_t v = s.Stored(mix.flip);
        if (!s.rgb24) {
            const qsizetype stride = c.height() > 1 ? s.Row(c.top() + 1) - s.Row(c.top()) : 0;
            FillRows(s.Row(c.top()) + 4 * qsizetype(left), stride, c.height(), w, 0xFF000000 | v);
        } else if (w == 1) {
            // A one-pixel pen's vertical strokes (a chart's wicks, bodies
            // and sticks by the thousand) byte by byte down the rows.
            const BYTE b0 = BYTE(v), b1 = BYTE(v >> 8), b2 = BYTE(v >> 16);
            const qsizetype stride = c.height() > 1 ? s.Row(c.top() + 1) - s.Row(c.top()) : 0;
            unsigned char* p = s.Row(c.top()) + 3 * left;
            for (int y = 0; y < c.height(); ++y, p += stride) p[0] = b0, p[1] = b1, p[2] = b2;
        } else if (w <= 4) {
            // Other narrow boxes likewise, without a wide row loop per row.
            const BYTE b0 = BYTE(v), b1 = BYTE(v >> 8), b2 = BYTE(v >> 16);
            const qsizetype stride = c.height() > 1 ? s.Row(c.top() + 1) - s.Row(c.top()) : 0;
            unsigned char* row = s.Row(c.top()) + 3 * left;
            for (int y = 0; y < c.height(); ++y, row += stride)
                for (int i = 0; i < 3 * w; i += 3) row[i] = b0, row[i + 1] = b1, row[i + 2] = b2;
        } else {
            for (int y = c.top(); y <= c.bottom(); ++y) FillRow24(s.Row(y) + 3 * left, w, v);
        }
        return;
    }
    if (!s.rgb24 && !s.mono) {
        const uint32_t keep = mix.keep, flip = mix.flip;
        for (int y = c.top(); y <= c.bottom(); ++y) MixWords(s.Row32(y) + left, w, keep, flip);
        return;
    }
    for (int y = c.top(); y <= c.bottom(); ++y)
        for (int x = left; x <= c.right(); ++x) s.Put(x, y, s.Stored(mix(s.Get(x, y))));
}

void FillSpans(const Surface& s, const QRegion& clip, const QRect& r, uint32_t rgb, int rop2)
{
    if (!s || r.isEmpty() || rop2 == R2_NOP) return;
    MaskMix mix = rop2 == R2_COPYPEN ? MaskMix{0, rgb & 0xFFFFFF} : MixOf(rop2, rgb);
    ForEachClipped(clip, r, [&](const QRect& c) { FillBox(s, c, mix); });
}

void FillDrawable(HDC dc, const Surface& s, const QRect& r, uint32_t rgb, int rop2)
{
    if (!s || r.isEmpty() || rop2 == R2_NOP) return;
    MaskMix mix = rop2 == R2_COPYPEN ? MaskMix{0, rgb & 0xFFFFFF} : MixOf(rop2, rgb);
    ForEachDrawable(dc, s, r, [&](const QRect& c) { FillBox(s, c, mix); });
}

namespace {

// One row of pixels of the surface as 0x00RRGGBB (the fourth byte is not part of the colour).
void ReadRow(const Surface& s, int y, int x, int w, uint32_t* out)
{
    if (s.rgb24) {
        WidenRow(s.Row(y) + 3 * x, out, w);
        return;
    }
    const uint32_t* row = s.Row32(y) + x;
    for (int i = 0; i < w; ++i) out[i] = row[i] & 0xFFFFFF;
}

}  // namespace

QImage ReadArea(HDC dc, const QRect& area)
{
    QImage out(area.size(), QImage::Format_ARGB32);
    out.fill(0);
    Surface s = SurfaceOf(dc);
    if (!s) return out;
    QRect in = area & QRect(0, 0, s.width, s.height);
    for (int y = in.top(); y <= in.bottom(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(out.scanLine(y - area.top())) + (in.left() - area.left());
        ReadRow(s, y, in.left(), in.width(), row);
        for (int i = 0; i < in.width(); ++i) row[i] |= 0xFF000000;
    }
    return out;
}

void PaintWith(HDC dc, const QRect& area, const std::function<void(QPainter&)>& paint)
{
    Surface s = SurfaceOf(dc);
    if (!s) return;
    QRect box;
    const bool simple = DrawableRect(dc, s, &box);
    QRegion clip = simple ? QRegion() : DrawableRegion(dc);
    QRect a = area & (simple ? box : clip.boundingRect());
    if (a.isEmpty()) return;
    if (s.Paintable()) {
        // Straight onto the image: the painter clipped to what a copy of the
        // area would have written back.
        QPainter& p = KeepPainter(dc, s);
        if (simple) p.setClipRect(a);
        else p.setClipRegion(clip & a);
        paint(p);
        Touched(dc, a);
        return;
    }
    if (simple) clip = QRegion(box);
    // Other storage (monochrome, 24 bits, bottom-up, a DIB's own memory):
    // paint on a 32-bit copy of the area and write back what changed.
    QImage tmp(a.size(), QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(tmp.scanLine(y));
        if (s.rgb24) {
            WidenRow(s.Row(a.top() + y) + 3 * qsizetype(a.left()), row, a.width(), 0xFF000000);
            continue;
        }
        ReadRow(s, a.top() + y, a.left(), a.width(), row);
        for (int x = 0; x < a.width(); ++x) row[x] |= 0xFF000000;
    }
    {
        QPainter p(&tmp);
        p.translate(-a.left(), -a.top());
        paint(p);
    }
    ForEachClipped(clip, a, [&](const QRect& c) {
        for (int y = c.top(); y <= c.bottom(); ++y) {
            auto* row = reinterpret_cast<const QRgb*>(tmp.scanLine(y - a.top()));
            if (s.rgb24) {
                // Three-byte pixels take the copy's colours as they are
                // (what is unchanged is written unchanged), a row at a time.
                NarrowRow(row + (c.left() - a.left()), s.Row(y) + 3 * qsizetype(c.left()), c.width());
                continue;
            }
            for (int x = c.left(); x <= c.right(); ++x) {
                uint32_t v = row[x - a.left()] & 0xFFFFFF;
                if (v != s.Get(x, y)) s.Set(x, y, v);
            }
        }
    });
    Touched(dc, a);
}

}  // namespace winimpl

using namespace winimpl;

namespace {

std::string Hex(COLORREF c)
{
    char b[16];
    std::snprintf(b, sizeof b, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return b;
}

std::string Pt(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

std::string PenText(HDC dc)
{
    HPEN p = PenOf(dc);
    return "pen=" + std::to_string(p->style) + "/" + std::to_string(p->width) + "/" + Hex(p->colour);
}

std::string BrushText(HBRUSH b) { return b->style == BS_NULL ? "brush=null" : "brush=" + Hex(b->colour); }

std::string RopText(HDC dc) { return dc->s.rop2 == R2_COPYPEN ? std::string() : " rop=" + std::to_string(dc->s.rop2); }

// Paints with Qt on a transparent layer (no anti-aliasing) and mixes what
// was painted into the image through the context's mix mode.
void PaintLayer(HDC dc, const QRect& area, const std::function<void(QPainter&)>& paint)
{
    Surface s = SurfaceOf(dc);
    if (!s) return;
    QRegion clip = DrawableRegion(dc);
    QRect a = area & clip.boundingRect();
    if (a.isEmpty()) return;
    QImage layer(a.size(), QImage::Format_ARGB32);
    layer.fill(0);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.translate(-a.left(), -a.top());
        paint(p);
    }
    int rop = dc->s.rop2;
    ForEachClipped(clip, a, [&](const QRect& c) {
        for (int y = c.top(); y <= c.bottom(); ++y) {
            auto* row = reinterpret_cast<const QRgb*>(layer.scanLine(y - a.top())) - a.left();
            for (int x = c.left(); x <= c.right(); ++x) {
                QRgb v = row[x];
                if (qAlpha(v) == 0) continue;
                uint32_t rgb = v & 0xFFFFFF;
                s.Set(x, y, rop == R2_COPYPEN ? rgb : Mix(rop, rgb, s.Get(x, y)));
            }
        }
    });
    Touched(dc, a);
}

QRect Normal(int l, int t, int r, int b)
{
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    return QRect(l, t, r - l, b - t);
}

QRect Bounds(int x0, int y0, int x1, int y1, int grow)
{
    return QRect(QPoint(std::min(x0, x1), std::min(y0, y1)), QPoint(std::max(x0, x1), std::max(y0, y1)))
        .adjusted(-grow, -grow, grow, grow);
}

// On/off lengths of styled one-pixel pens; a geometric pen's lengths are
// in units of its width.
bool PatternOn(int style, int phase, bool geometric = false)
{
    static const int dash[] = {18, 6}, dot[] = {3, 3}, dashDot[] = {9, 6, 3, 6}, dashDotDot[] = {9, 3, 3, 3, 3, 3};
    static const int gDash[] = {3, 1}, gDot[] = {1, 1}, gDashDot[] = {3, 1, 1, 1}, gDashDotDot[] = {3, 1, 1, 1, 1, 1};
    const int* p;
    int n;
    switch (style) {
    case PS_DASH: p = geometric ? gDash : dash, n = 2; break;
    case PS_DOT: p = geometric ? gDot : dot, n = 2; break;
    case PS_DASHDOT: p = geometric ? gDashDot : dashDot, n = 4; break;
    case PS_DASHDOTDOT: p = geometric ? gDashDotDot : dashDotDot, n = 6; break;
    default: return true;
    }
    int total = 0;
    for (int i = 0; i < n; ++i) total += p[i];
    int at = phase % total;
    for (int i = 0; i < n; ++i) {
        if (at < p[i]) return i % 2 == 0;
        at -= p[i];
    }
    return true;
}

QPen QtPen(HPEN pen)
{
    if (pen->style == PS_NULL) return QPen(Qt::NoPen);
    QPen q(QColor(GetRValue(pen->colour), GetGValue(pen->colour), GetBValue(pen->colour)));
    q.setWidth(pen->width);
    q.setCapStyle(Qt::RoundCap);
    q.setJoinStyle(Qt::RoundJoin);
    if (pen->geometric) {
        // Qt's dash lengths are in units of the width, as a geometric pen's.
        static const QList<qreal> dash{3, 1}, dot{1, 1}, dashDot{3, 1, 1, 1}, dashDotDot{3, 1, 1, 1, 1, 1};
        const QList<qreal>* pattern[] = {&dash, &dot, &dashDot, &dashDotDot};
        if (pen->style >= PS_DASH && pen->style <= PS_DASHDOTDOT) q.setDashPattern(*pattern[pen->style - PS_DASH]);
        q.setCapStyle(pen->endCap == PS_ENDCAP_FLAT     ? Qt::FlatCap
                      : pen->endCap == PS_ENDCAP_SQUARE ? Qt::SquareCap
                                                        : Qt::RoundCap);
        return q;
    }
    if (pen->style >= PS_DASH && pen->style <= PS_DASHDOTDOT && pen->width == 1) {
        static const QList<qreal> dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6}, dashDotDot{9, 3, 3, 3, 3, 3};
        const QList<qreal>* pattern[] = {&dash, &dot, &dashDot, &dashDotDot};
        q.setDashPattern(*pattern[pen->style - PS_DASH]);
        q.setCapStyle(Qt::FlatCap);
    }
    return q;
}

QBrush QtBrush(HBRUSH b)
{
    if (b->style == BS_NULL) return QBrush(Qt::NoBrush);
    return QBrush(QColor(GetRValue(b->colour), GetGValue(b->colour), GetBValue(b->colour)));
}

// A solid one-pixel pen's stroke along a row or a column within one clip
// rectangle: a chart draws thousands a picture (wicks, bodies, sticks), so
// this path makes no region, no general fill call and, for the plain copy
// mix, no mix lookup. The same pixels as the span fill of the general path.
void StraightStroke(HDC dc, const Surface& s, const QRect& box, COLORREF colour, int x0, int y0, int x1, int y1)
{
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    dc->dotPhase += steps;
    if (steps == 0) return;
    int l, t, r, b;  // the pixels of the stroke, its end left out
    if (y0 == y1) {
        l = x1 > x0 ? x0 : x1 + 1, r = l + steps - 1, t = b = y0;
    } else {
        t = y1 > y0 ? y0 : y1 + 1, b = t + steps - 1, l = r = x0;
    }
    l = std::max(l, box.left()), r = std::min(r, box.right());
    t = std::max(t, box.top()), b = std::min(b, box.bottom());
    if (l <= r && t <= b) {
        const int rop2 = dc->s.rop2;
        const MaskMix mix = rop2 == R2_COPYPEN ? MaskMix{0, RgbOf(colour)} : MixOf(rop2, RgbOf(colour));
        if (l == r && mix.keep == 0 && s.rgb24) {
            // Down a column of three-byte pixels: blue and green as one
            // store, red as another.
            const uint32_t v = mix.flip;
            const uint16_t low = uint16_t(v);
            const unsigned char high = static_cast<unsigned char>(v >> 16);
            unsigned char* p = s.Row(t) + 3 * qsizetype(l);
            const qsizetype stride = s.bottomUp ? -s.stride : s.stride;
            for (int y = t; y <= b; ++y, p += stride) {
                std::memcpy(p, &low, 2);
                p[2] = high;
            }
        } else {
            FillBox(s, QRect(QPoint(l, t), QPoint(r, b)), mix);
        }
    }
    if (dc->window) Touched(dc, Bounds(x0, y0, x1, y1, 0));
}

// The pen's line from (x0, y0) up to, not including, (x1, y1).
void PenLine(HDC dc, int x0, int y0, int x1, int y1)
{
    HPEN pen = PenOf(dc);
    if (pen->style == PS_NULL) return;
    if (pen->width > 1) {
        PaintLayer(dc, Bounds(x0, y0, x1, y1, pen->width), [&](QPainter& p) {
            p.setPen(QtPen(pen));
            p.drawLine(x0, y0, x1, y1);
        });
        return;
    }
    Surface s = SurfaceOf(dc);
    if (!s) return;
    // Mostly the clip is one rectangle: then no region is built (a chart
    // draws thousands of short lines a picture).
    QRect box;
    const bool simple = DrawableRect(dc, s, &box);
    if (simple && pen->style != PS_DASH && pen->style != PS_DOT && pen->style != PS_DASHDOT &&
        pen->style != PS_DASHDOTDOT && (x0 == x1 || y0 == y1) && !s.mono) {
        StraightStroke(dc, s, box, pen->colour, x0, y0, x1, y1);
        return;
    }
    const QRegion clip = simple ? QRegion() : DrawableRegion(dc);
    if (!simple) box = clip.boundingRect();
    const int style = pen->style;
    const bool solid = !(style >= PS_DASH && style <= PS_DASHDOTDOT);
    const bool opaque = dc->s.bkMode == OPAQUE;
    const MaskMix on = MixOf(dc->s.rop2, RgbOf(pen->colour));
    const MaskMix off = !solid && opaque ? MixOf(dc->s.rop2, RgbOf(dc->s.bkColour)) : MaskMix{};
    int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    int steps = std::max(dx, dy);
    if (solid && (dx == 0 || dy == 0)) {
        // Straight along a row or a column: a span fill.
        if (steps > 0) {
            QRect span = dy == 0 ? QRect(sx > 0 ? x0 : x1 + 1, y0, steps, 1) : QRect(x0, sy > 0 ? y0 : y1 + 1, 1, steps);
            if (simple) {
                // The intersection by hand: Qt's is a call, and this runs
                // for every stroke of a chart.
                const int l = std::max(span.left(), box.left()), r = std::min(span.right(), box.right());
                const int t = std::max(span.top(), box.top()), b = std::min(span.bottom(), box.bottom());
                if (l <= r && t <= b) FillBox(s, QRect(QPoint(l, t), QPoint(r, b)), on);
            } else {
                ForEachClipped(clip, span, [&](const QRect& c) { FillBox(s, c, on); });
            }
        }
        dc->dotPhase += steps;
        if (dc->window) Touched(dc, Bounds(x0, y0, x1, y1, 0));
        return;
    }
    const bool plain = !s.rgb24 && !s.mono;
    int x = x0, y = y0;
    int err = (dx >= dy ? dx : dy) / 2;
    for (int i = 0; i < steps; ++i) {
        bool lit = solid || PatternOn(style, dc->dotPhase, pen->geometric);
        ++dc->dotPhase;
        if ((lit || opaque) && box.contains(x, y) && (simple || clip.contains(QPoint(x, y)))) {
            const MaskMix& m = lit ? on : off;
            if (plain) {
                uint32_t& px = s.Row32(y)[x];
                px = 0xFF000000 | m(px);
            } else {
                s.Put(x, y, s.Stored(m(s.Get(x, y))));
            }
        }
        if (dx >= dy) {
            x += sx;
            err -= dy;
            if (err < 0) {
                y += sy;
                err += dx;
            }
        } else {
            y += sy;
            err -= dx;
            if (err < 0) {
                x += sx;
                err += dy;
            }
        }
    }
    Touched(dc, Bounds(x0, y0, x1, y1, 0));
}

uint32_t BrushRgb(HDC dc) { return RgbOf(BrushOf(dc)->colour); }

// The brush of FillRect: a brush, or a system colour index + 1.
bool BrushColour(HBRUSH brush, COLORREF* colour)
{
    auto v = reinterpret_cast<uintptr_t>(brush);
    if (v >= 1 && v <= 25) {
        *colour = GetSysColor(int(v - 1));
        return true;
    }
    if (!IsBrush(brush) || brush->style == BS_NULL) return false;
    *colour = brush->colour;
    return true;
}

// Writes pixels of an image (ARGB: alpha 0 = leave the destination alone)
// at (x, y) through a ternary raster operation.
void BlitPixels(HDC dest, int x, int y, const QImage& src, BYTE code)
{
    Surface d = SurfaceOf(dest);
    if (!d) return;
    QRect r(x, y, src.width(), src.height());
    const SourceMix mix = SourceMixOf(code, BrushRgb(dest));
    ForEachClipped(DrawableRegion(dest), r, [&](const QRect& c) {
        for (int yy = c.top(); yy <= c.bottom(); ++yy) {
            auto* row = reinterpret_cast<const QRgb*>(src.scanLine(yy - y)) - x;
            for (int xx = c.left(); xx <= c.right(); ++xx) {
                QRgb v = row[xx];
                if (qAlpha(v) == 0) continue;
                uint32_t sv = v & 0xFFFFFF;
                d.Set(xx, yy, code == 0xCC ? sv : mix(sv, d.Get(xx, yy)));
            }
        }
    });
    Touched(dest, r);
}

// A blit between two colour surfaces, row by row without an intermediate
// image. Only pixels whose source lies within the source image are written.
// On one image the rows are taken in the order that reads each source row
// before it is overwritten, and each row through a buffer. False when the
// copy must go through SourcePixels (monochrome on either side, or one
// image under a clipping of several rectangles).
bool DirectBlit(HDC dest, int x, int y, int w, int h, HDC source, int sx, int sy, BYTE code)
{
    Surface d = SurfaceOf(dest), s = SurfaceOf(source);
    if (!d || !s || d.mono || s.mono) return false;
    QRegion clip = DrawableRegion(dest);
    const bool same = d.bits == s.bits;
    if (same && clip.rectCount() > 1) return false;
    const int dx = sx - x, dy = sy - y;  // source = destination + (dx, dy)
    QRect r(x, y, w, h);
    QRect within = r & QRect(0, 0, s.width, s.height).translated(-dx, -dy);
    const SourceMix mix = SourceMixOf(code, BrushRgb(dest));
    // Qt keeps the fourth byte of a 32-bit RGB image at 0xFF, and so does
    // every write of this layer; only a DIB section's memory, which its
    // owner writes too, may hold anything there. A plain copy from such an
    // image onto 32-bit pixels is a copy of whole rows.
    const bool wholeWords = code == 0xCC && !d.rgb24 && !s.rgb24 && !s.dib &&
                            s.image->format() == QImage::Format_RGB32;
    std::vector<uint32_t> line;
    ForEachClipped(clip, within, [&](const QRect& c) {
        const int n = c.width(), left = c.left();
        const bool upward = same && dy < 0;
        if (wholeWords) {
            // (memmove: on one image a row may overlap itself)
            for (int i = 0; i < c.height(); ++i) {
                const int yy = upward ? c.bottom() - i : c.top() + i;
                std::memmove(d.Row32(yy) + left, s.Row32(yy + dy) + left + dx, size_t(n) * 4);
            }
            return;
        }
        line.resize(size_t(n));
        for (int i = 0; i < c.height(); ++i) {
            const int yy = upward ? c.bottom() - i : c.top() + i;
            const uint32_t* from;
            if (s.rgb24 && !same && !d.rgb24 && code == 0xCC) {
                // Three-byte pixels copied onto a 32-bit surface: widened
                // straight into the destination row.
                WidenRow(s.Row(yy + dy) + 3 * (left + dx), d.Row32(yy) + left, n, 0xFF000000);
                continue;
            }
            if (same || s.rgb24) {
                ReadRow(s, yy + dy, left + dx, n, line.data());
                from = line.data();
            } else {
                from = s.Row32(yy + dy) + left + dx;  // the fourth byte is masked below
            }
            if (d.rgb24) {
                for (int k = 0; k < n; ++k) {
                    uint32_t sv = from[k] & 0xFFFFFF;
                    d.Put(left + k, yy, code == 0xCC ? sv : mix(sv, d.Get(left + k, yy)));
                }
            } else if (code == 0xCC) {
                CopyOpaque(d.Row32(yy) + left, from, n);
            } else {
                uint32_t* to = d.Row32(yy) + left;
                for (int k = 0; k < n; ++k) to[k] = 0xFF000000 | mix(from[k] & 0xFFFFFF, to[k]);
            }
        }
    });
    Touched(dest, r);
    return true;
}

// Reads the source area, converting between monochrome and colour as a
// blit does: to a monochrome destination the source's background colour is
// white and every other colour black; from a monochrome source white takes
// the destination's background colour and black its text colour.
QImage SourcePixels(HDC dest, HDC src, const QRect& area)
{
    QImage img = ReadArea(src, area);
    bool fromMono = SurfaceOf(src).mono, toMono = SurfaceOf(dest).mono;
    if (fromMono == toMono) return img;
    uint32_t srcBk = RgbOf(src->s.bkColour);
    uint32_t bk = RgbOf(dest->s.bkColour), fg = RgbOf(dest->s.textColour);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (qAlpha(row[x]) == 0) continue;
            uint32_t v = row[x] & 0xFFFFFF;
            if (toMono) v = v == srcBk ? 0xFFFFFF : 0;
            else v = v == 0xFFFFFF ? bk : fg;
            row[x] = 0xFF000000 | v;
        }
    }
    return img;
}

bool NeedsSource(BYTE code) { return (((code >> 2) ^ code) & 0x33) != 0; }

// The source area scaled to the destination size; a size of opposite sign
// mirrors. Scaling repeats or drops pixels.
QImage ScaledSource(HDC dest, HDC src, int& x, int& y, int& w, int& h, int sx, int sy, int sw, int sh)
{
    bool flipX = (w < 0) != (sw < 0), flipY = (h < 0) != (sh < 0);
    if (w < 0) x += w + 1, w = -w;
    if (h < 0) y += h + 1, h = -h;
    if (sw < 0) sx += sw + 1, sw = -sw;
    if (sh < 0) sy += sh + 1, sh = -sh;
    QImage img = SourcePixels(dest, src, QRect(sx, sy, sw, sh));
    if (sw != w || sh != h) img = img.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (flipX || flipY) img = img.mirrored(flipX, flipY);
    return img;
}

}  // namespace

// ---- Pixels ----

COLORREF GetPixel(HDC dc, int x, int y)
{
    Surface s = SurfaceOf(dc);
    if (!s || !DrawableRegion(dc).contains(QPoint(x, y))) return CLR_INVALID;
    return ColourOf(s.Get(x, y));
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour)
{
    Surface s = SurfaceOf(dc);
    if (!s || !DrawableRegion(dc).contains(QPoint(x, y))) return CLR_INVALID;
    if (Recording(dc)) Record(dc, "SetPixel " + Pt(x, y) + " " + Hex(colour));
    s.Set(x, y, RgbOf(colour));
    Touched(dc, QRect(x, y, 1, 1));
    return ColourOf(s.Get(x, y));
}

// ---- Lines ----

BOOL LineTo(HDC dc, int x, int y)
{
    if (!dc) return FALSE;
    POINT from = dc->s.position;
    if (Recording(dc)) Record(dc, "LineTo " + Pt(from.x, from.y) + " " + Pt(x, y) + " " + PenText(dc) + RopText(dc));
    PenLine(dc, from.x, from.y, x, y);
    dc->s.position = POINT{x, y};
    return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count)
{
    if (!dc || !points || count < 2) return FALSE;
    if (Recording(dc)) {
        std::string line = "Polyline";
        for (int i = 0; i < count; ++i) line += " " + Pt(points[i].x, points[i].y);
        Record(dc, line + " " + PenText(dc) + RopText(dc));
    }
    dc->dotPhase = 0;
    HPEN pen = PenOf(dc);
    if (pen->width > 1 && pen->style != PS_NULL) {
        QPolygon poly;
        for (int i = 0; i < count; ++i) poly << QPoint(points[i].x, points[i].y);
        PaintLayer(dc, poly.boundingRect().adjusted(-pen->width, -pen->width, pen->width, pen->width),
                   [&](QPainter& p) {
                       p.setPen(QtPen(pen));
                       p.drawPolyline(poly);
                   });
        return TRUE;
    }
    for (int i = 1; i < count; ++i) PenLine(dc, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
    return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count)
{
    if (!dc || !points || count < 2) return FALSE;
    if (Recording(dc)) {
        std::string line = "Polygon";
        for (int i = 0; i < count; ++i) line += " " + Pt(points[i].x, points[i].y);
        Record(dc, line + " " + PenText(dc) + " " + BrushText(BrushOf(dc)) + RopText(dc));
    }
    QPolygon poly;
    for (int i = 0; i < count; ++i) poly << QPoint(points[i].x, points[i].y);
    HPEN pen = PenOf(dc);
    HBRUSH brush = BrushOf(dc);
    Qt::FillRule rule = dc->s.polyFill == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
    int grow = pen->width + 1;
    if (brush->style != BS_NULL)
        PaintLayer(dc, poly.boundingRect().adjusted(-grow, -grow, grow, grow), [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QtBrush(brush));
            p.drawPolygon(poly, rule);
        });
    if (pen->style == PS_NULL) return TRUE;
    if (pen->width > 1) {
        PaintLayer(dc, poly.boundingRect().adjusted(-grow, -grow, grow, grow), [&](QPainter& p) {
            p.setPen(QtPen(pen));
            p.setBrush(Qt::NoBrush);
            p.drawPolygon(poly, rule);
        });
        return TRUE;
    }
    dc->dotPhase = 0;
    for (int i = 0; i < count; ++i) {
        const POINT& a = points[i];
        const POINT& b = points[(i + 1) % count];
        PenLine(dc, a.x, a.y, b.x, b.y);
    }
    return TRUE;
}

// ---- Shapes ----

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom)
{
    Surface s = SurfaceOf(dc);
    if (!s) return FALSE;
    QRect r = Normal(left, top, right, bottom);
    HPEN pen = PenOf(dc);
    HBRUSH brush = BrushOf(dc);
    if (Recording(dc))
        Record(dc, "Rectangle " + Pt(r.left(), r.top()) + " " + Pt(r.left() + r.width(), r.top() + r.height()) + " " +
                       PenText(dc) + " " + BrushText(brush) + RopText(dc));
    QRegion clip = DrawableRegion(dc);
    int rop = dc->s.rop2;
    if (pen->style == PS_NULL) {
        // Without a pen the inside reaches one pixel less to the right and down.
        if (brush->style != BS_NULL) FillSpans(s, clip, r.adjusted(0, 0, -1, -1), RgbOf(brush->colour), rop);
        Touched(dc, r);
        return TRUE;
    }
    if (r.width() < 1 || r.height() < 1) return TRUE;
    int w = pen->width;
    // The pen's band: centred on the outline, or inside it for PS_INSIDEFRAME.
    QRect outer = pen->style == PS_INSIDEFRAME || w == 1
                      ? r
                      : QRect(r.left() - w / 2, r.top() - w / 2, r.width() - 1 + w, r.height() - 1 + w);
    QRect inner = outer.adjusted(w, w, -w, -w);
    if (brush->style != BS_NULL && !inner.isEmpty()) FillSpans(s, clip, inner, RgbOf(brush->colour), rop);
    uint32_t pc = RgbOf(pen->colour);
    if (pen->style >= PS_DASH && pen->style <= PS_DASHDOTDOT) {
        // A styled frame walks the outline as four lines.
        POINT pts[5] = {{r.left(), r.top()}, {r.right(), r.top()}, {r.right(), r.bottom()}, {r.left(), r.bottom()},
                        {r.left(), r.top()}};
        dc->dotPhase = 0;
        for (int i = 0; i < 4; ++i) PenLine(dc, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y);
    } else if (inner.isEmpty()) {
        FillSpans(s, clip, outer, pc, rop);
    } else {
        FillSpans(s, clip, QRect(outer.left(), outer.top(), outer.width(), w), pc, rop);
        FillSpans(s, clip, QRect(outer.left(), outer.bottom() - w + 1, outer.width(), w), pc, rop);
        FillSpans(s, clip, QRect(outer.left(), inner.top(), w, inner.height()), pc, rop);
        FillSpans(s, clip, QRect(outer.right() - w + 1, inner.top(), w, inner.height()), pc, rop);
    }
    Touched(dc, outer);
    return TRUE;
}

namespace {

// The shape's box as Qt draws it: a one-pixel outline of QRect(l, t, w, h)
// covers l .. l + w, so the box loses a pixel to stay within right and bottom.
QRect QtBox(const QRect& r) { return QRect(r.left(), r.top(), std::max(0, r.width() - 1), std::max(0, r.height() - 1)); }

BOOL Curve(HDC dc, const char* name, const QRect& r, const std::function<void(QPainter&, const QRect&)>& draw)
{
    if (!SurfaceOf(dc)) return FALSE;
    if (Recording(dc))
        Record(dc, std::string(name) + " " + Pt(r.left(), r.top()) + " " +
                       Pt(r.left() + r.width(), r.top() + r.height()) + " " + PenText(dc) + " " +
                       BrushText(BrushOf(dc)) + RopText(dc));
    HPEN pen = PenOf(dc);
    HBRUSH brush = BrushOf(dc);
    int grow = pen->width + 1;
    PaintLayer(dc, r.adjusted(-grow, -grow, grow, grow), [&](QPainter& p) {
        p.setPen(QtPen(pen));
        p.setBrush(QtBrush(brush));
        draw(p, QtBox(r));
    });
    return TRUE;
}

double AngleOf(const QRect& r, int x, int y)
{
    double cx = r.left() + r.width() / 2.0, cy = r.top() + r.height() / 2.0;
    return std::atan2(-(y - cy), x - cx) * 180.0 / M_PI;
}

}  // namespace

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int cw, int ch)
{
    return Curve(dc, "RoundRect", Normal(left, top, right, bottom), [&](QPainter& p, const QRect& box) {
        p.drawRoundedRect(box, cw / 2.0, ch / 2.0, Qt::AbsoluteSize);
    });
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom)
{
    return Curve(dc, "Ellipse", Normal(left, top, right, bottom), [](QPainter& p, const QRect& box) { p.drawEllipse(box); });
}

BOOL Arc(HDC dc, int left, int top, int right, int bottom, int x3, int y3, int x4, int y4)
{
    QRect r = Normal(left, top, right, bottom);
    double a = AngleOf(r, x3, y3), b = AngleOf(r, x4, y4);
    double span = b - a;
    if (span <= 0) span += 360;
    return Curve(dc, "Arc", r, [&](QPainter& p, const QRect& box) {
        p.setBrush(Qt::NoBrush);
        p.drawArc(box, int(std::lround(a * 16)), int(std::lround(span * 16)));
    });
}

BOOL Pie(HDC dc, int left, int top, int right, int bottom, int x3, int y3, int x4, int y4)
{
    QRect r = Normal(left, top, right, bottom);
    double a = AngleOf(r, x3, y3), b = AngleOf(r, x4, y4);
    double span = b - a;
    if (span <= 0) span += 360;
    return Curve(dc, "Pie", r, [&](QPainter& p, const QRect& box) {
        p.drawPie(box, int(std::lround(a * 16)), int(std::lround(span * 16)));
    });
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    Surface s = SurfaceOf(dc);
    if (!s || !rect) return 0;
    COLORREF colour;
    if (!BrushColour(brush, &colour)) return IsBrush(brush) ? 1 : 0;
    if (Recording(dc))
        Record(dc, "FillRect " + Pt(rect->left, rect->top) + " " + Pt(rect->right, rect->bottom) + " " + Hex(colour));
    QRect r(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    if (r.isEmpty()) return 1;
    FillDrawable(dc, s, r, RgbOf(colour), R2_COPYPEN);
    Touched(dc, r);
    return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    Surface s = SurfaceOf(dc);
    if (!s || !rect) return 0;
    COLORREF colour;
    if (!BrushColour(brush, &colour)) return IsBrush(brush) ? 1 : 0;
    if (Recording(dc))
        Record(dc, "FrameRect " + Pt(rect->left, rect->top) + " " + Pt(rect->right, rect->bottom) + " " + Hex(colour));
    QRect r(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    if (r.isEmpty()) return 1;
    QRegion clip = DrawableRegion(dc);
    uint32_t c = RgbOf(colour);
    FillSpans(s, clip, QRect(r.left(), r.top(), r.width(), 1), c, R2_COPYPEN);
    FillSpans(s, clip, QRect(r.left(), r.bottom(), r.width(), 1), c, R2_COPYPEN);
    FillSpans(s, clip, QRect(r.left(), r.top(), 1, r.height()), c, R2_COPYPEN);
    FillSpans(s, clip, QRect(r.right(), r.top(), 1, r.height()), c, R2_COPYPEN);
    Touched(dc, r);
    return 1;
}

BOOL DrawFocusRect(HDC dc, const RECT* rect)
{
    Surface s = SurfaceOf(dc);
    if (!s || !rect) return FALSE;
    if (Recording(dc)) Record(dc, "DrawFocusRect " + Pt(rect->left, rect->top) + " " + Pt(rect->right, rect->bottom));
    QRect r(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    if (r.isEmpty()) return TRUE;
    QRegion clip = DrawableRegion(dc);
    auto flip = [&](int x, int y) {
        if (((x + y) & 1) == 0 && clip.contains(QPoint(x, y))) s.Set(x, y, s.Get(x, y) ^ 0xFFFFFF);
    };
    for (int x = r.left(); x <= r.right(); ++x) {
        flip(x, r.top());
        if (r.bottom() != r.top()) flip(x, r.bottom());
    }
    for (int y = r.top() + 1; y < r.bottom(); ++y) {
        flip(r.left(), y);
        if (r.right() != r.left()) flip(r.right(), y);
    }
    Touched(dc, r);
    return TRUE;
}

BOOL InvertRect(HDC dc, const RECT* rect)
{
    Surface s = SurfaceOf(dc);
    if (!s || !rect) return FALSE;
    if (Recording(dc)) Record(dc, "InvertRect " + Pt(rect->left, rect->top) + " " + Pt(rect->right, rect->bottom));
    QRect r(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    FillDrawable(dc, s, r, 0, R2_NOT);
    Touched(dc, r);
    return TRUE;
}

BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags)
{
    Surface s = SurfaceOf(dc);
    if (!s || !rect) return FALSE;
    if (Recording(dc))
        Record(dc, "DrawEdge " + Pt(rect->left, rect->top) + " " + Pt(rect->right, rect->bottom) + " edge=" +
                       std::to_string(edge) + " flags=" + std::to_string(flags));
    QRegion clip = DrawableRegion(dc);
    RECT r = *rect;
    Touched(dc, QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
    // Outer ring first, then inner: each is a top-left and a bottom-right colour.
    struct Ring {
        UINT raised, sunken;
        int raisedTL, raisedBR, sunkenTL, sunkenBR;
    };
    const Ring rings[2] = {
        {BDR_RAISEDOUTER, BDR_SUNKENOUTER, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT},
        {BDR_RAISEDINNER, BDR_SUNKENINNER, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_3DDKSHADOW, COLOR_3DLIGHT}};
    for (const Ring& ring : rings) {
        int tl, br;
        if (edge & ring.raised) tl = ring.raisedTL, br = ring.raisedBR;
        else if (edge & ring.sunken) tl = ring.sunkenTL, br = ring.sunkenBR;
        else continue;
        if (r.right - r.left < 1 || r.bottom - r.top < 1) break;
        uint32_t ctl = RgbOf(GetSysColor(tl)), cbr = RgbOf(GetSysColor(br));
        int w = r.right - r.left, h = r.bottom - r.top;
        if (flags & BF_TOP) FillSpans(s, clip, QRect(r.left, r.top, w - 1, 1), ctl, R2_COPYPEN);
        if (flags & BF_LEFT) FillSpans(s, clip, QRect(r.left, r.top, 1, h - 1), ctl, R2_COPYPEN);
        if (flags & BF_BOTTOM) FillSpans(s, clip, QRect(r.left, r.bottom - 1, w, 1), cbr, R2_COPYPEN);
        if (flags & BF_RIGHT) FillSpans(s, clip, QRect(r.right - 1, r.top, 1, h), cbr, R2_COPYPEN);
        if (flags & BF_LEFT) ++r.left;
        if (flags & BF_TOP) ++r.top;
        if (flags & BF_RIGHT) --r.right;
        if (flags & BF_BOTTOM) --r.bottom;
    }
    if ((flags & BF_MIDDLE) && r.right > r.left && r.bottom > r.top)
        FillSpans(s, clip, QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), RgbOf(GetSysColor(COLOR_BTNFACE)),
                  R2_COPYPEN);
    if (flags & BF_ADJUST) *rect = r;
    return TRUE;
}

// ---- Flood fill ----

BOOL ExtFloodFill(HDC dc, int x, int y, COLORREF colour, UINT type)
{
    Surface s = SurfaceOf(dc);
    if (!s) return FALSE;
    QRegion clip = DrawableRegion(dc);
    if (!clip.contains(QPoint(x, y))) return FALSE;
    if (Recording(dc)) Record(dc, "FloodFill " + Pt(x, y) + " " + Hex(colour) + " type=" + std::to_string(type));
    uint32_t key = RgbOf(colour);
    auto fillable = [&](uint32_t v) { return type == FLOODFILLSURFACE ? v == key : v != key; };
    if (!fillable(s.Get(x, y))) return FALSE;
    HBRUSH brush = BrushOf(dc);
    if (brush->style == BS_NULL) return TRUE;
    uint32_t paint = RgbOf(brush->colour);
    std::vector<bool> seen(size_t(s.width) * size_t(s.height), false);
    bool simple = clip.rectCount() == 1;
    QRect box = clip.boundingRect();
    auto ok = [&](int px, int py) {
        if (!box.contains(px, py) || seen[size_t(py) * size_t(s.width) + size_t(px)]) return false;
        if (!simple && !clip.contains(QPoint(px, py))) return false;
        return fillable(s.Get(px, py));
    };
    std::vector<QPoint> stack{QPoint(x, y)};
    QRect touched;
    while (!stack.empty()) {
        QPoint p = stack.back();
        stack.pop_back();
        int py = p.y();
        if (!ok(p.x(), py)) continue;
        int l = p.x(), r = p.x();
        while (ok(l - 1, py)) --l;
        while (ok(r + 1, py)) ++r;
        for (int px = l; px <= r; ++px) seen[size_t(py) * size_t(s.width) + size_t(px)] = true;
        // Look above and below before painting, so a fill colour equal to the
        // key of a surface fill does not stop the walk.
        for (int ny : {py - 1, py + 1})
            for (int px = l; px <= r; ++px)
                if (ok(px, ny)) stack.emplace_back(px, ny);
        for (int px = l; px <= r; ++px) s.Set(px, py, paint);
        touched |= QRect(l, py, r - l + 1, 1);
    }
    Touched(dc, touched);
    return TRUE;
}

BOOL FloodFill(HDC dc, int x, int y, COLORREF border) { return ExtFloodFill(dc, x, y, border, FLOODFILLBORDER); }

// ---- Blits ----

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop)
{
    Surface s = SurfaceOf(dc);
    if (!s) return FALSE;
    BYTE code = BYTE(rop >> 16);
    if (NeedsSource(code)) return FALSE;
    if (Recording(dc))
        Record(dc, "PatBlt " + Pt(x, y) + " " + Pt(width, height) + " rop=" + std::to_string(code) + " " +
                       BrushText(BrushOf(dc)));
    QRect r = Normal(x, y, x + width, y + height);
    const MaskMix mix = PatternMixOf(code, BrushRgb(dc));
    ForEachDrawable(dc, s, r, [&](const QRect& c) { FillBox(s, c, mix); });
    Touched(dc, r);
    return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop)
{
    BYTE code = BYTE(rop >> 16);
    if (!NeedsSource(code)) return PatBlt(dest, x, y, width, height, rop);
    if (!SurfaceOf(dest) || !SurfaceOf(source) || width <= 0 || height <= 0) return FALSE;
    if (Recording(dest))
        Record(dest, "BitBlt " + Pt(x, y) + " " + Pt(width, height) + " from " + Pt(sx, sy) + " rop=" +
                         std::to_string(code));
    if (DirectBlit(dest, x, y, width, height, source, sx, sy, code)) return TRUE;
    // Read first: source and destination may be one image.
    BlitPixels(dest, x, y, SourcePixels(dest, source, QRect(sx, sy, width, height)), code);
    return TRUE;
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh, DWORD rop)
{
    BYTE code = BYTE(rop >> 16);
    if (!NeedsSource(code)) return PatBlt(dest, x, y, width, height, rop);
    if (!SurfaceOf(dest) || !SurfaceOf(source) || !width || !height || !sw || !sh) return FALSE;
    if (Recording(dest))
        Record(dest, "StretchBlt " + Pt(x, y) + " " + Pt(width, height) + " from " + Pt(sx, sy) + " " + Pt(sw, sh) +
                         " rop=" + std::to_string(code));
    QImage img = ScaledSource(dest, source, x, y, width, height, sx, sy, sw, sh);
    BlitPixels(dest, x, y, img, code);
    return TRUE;
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                    UINT transparent)
{
    if (!SurfaceOf(dest) || !SurfaceOf(source) || width <= 0 || height <= 0 || sw <= 0 || sh <= 0) return FALSE;
    if (Recording(dest))
        Record(dest, "TransparentBlt " + Pt(x, y) + " " + Pt(width, height) + " from " + Pt(sx, sy) + " " +
                         Pt(sw, sh) + " key=" + Hex(transparent));
    QImage img = ScaledSource(dest, source, x, y, width, height, sx, sy, sw, sh);
    uint32_t key = RgbOf(transparent);
    for (int yy = 0; yy < img.height(); ++yy) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(yy));
        for (int xx = 0; xx < img.width(); ++xx)
            if ((row[xx] & 0xFFFFFF) == key) row[xx] = 0;
    }
    BlitPixels(dest, x, y, img, 0xCC);
    return TRUE;
}

BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                BLENDFUNCTION blend)
{
    Surface d = SurfaceOf(dest), s = SurfaceOf(source);
    if (!d || !s || width <= 0 || height <= 0 || sw <= 0 || sh <= 0 || blend.BlendOp != AC_SRC_OVER) return FALSE;
    // The source area must lie within the source image.
    if (sx < 0 || sy < 0 || sx + sw > s.width || sy + sh > s.height) return FALSE;
    if (Recording(dest))
        Record(dest, "AlphaBlend " + Pt(x, y) + " " + Pt(width, height) + " from " + Pt(sx, sy) + " " + Pt(sw, sh) +
                         " alpha=" + std::to_string(blend.SourceConstantAlpha) +
                         " format=" + std::to_string(blend.AlphaFormat));
    // Per-pixel alpha only where the source keeps a fourth byte (32-bit DIB).
    bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) && source->s.bitmap && IsBitmap(source->s.bitmap) &&
                    source->s.bitmap->bitsPixel == 32 && !source->s.bitmap->bits.empty();
    QImage img(sw, sh, QImage::Format_ARGB32);
    for (int yy = 0; yy < sh; ++yy) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(yy));
        const auto* raw = reinterpret_cast<const uint32_t*>(s.Row(sy + yy));
        for (int xx = 0; xx < sw; ++xx)
            row[xx] = (perPixel ? (raw[sx + xx] & 0xFF000000) : 0xFF000000) | s.Get(sx + xx, sy + yy);
    }
    if (sw != width || sh != height) img = img.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    int k = blend.SourceConstantAlpha;
    QRect r(x, y, width, height);
    for (const QRect& c : DrawableRegion(dest) & r)
        for (int yy = c.top(); yy <= c.bottom(); ++yy) {
            auto* row = reinterpret_cast<const QRgb*>(img.scanLine(yy - y));
            for (int xx = c.left(); xx <= c.right(); ++xx) {
                QRgb v = row[xx - x];
                uint32_t dv = d.Get(xx, yy);
                int a = perPixel ? qAlpha(v) * k / 255 : k;
                uint32_t out = 0;
                for (int shift = 0; shift <= 16; shift += 8) {
                    int sc = int((v >> shift) & 0xFF), dc_ = int((dv >> shift) & 0xFF);
                    // A premultiplied source adds its scaled value; a plain one is weighted by alpha.
                    int res = perPixel ? sc * k / 255 + dc_ * (255 - a) / 255 : (sc * a + dc_ * (255 - a) + 127) / 255;
                    out |= uint32_t(std::clamp(res, 0, 255)) << shift;
                }
                d.Set(xx, yy, out);
            }
        }
    Touched(dest, r);
    return TRUE;
}

BOOL GradientFill(HDC dc, const TRIVERTEX* v, ULONG vertexCount, const void* mesh, ULONG meshCount, ULONG mode)
{
    Surface s = SurfaceOf(dc);
    if (!s || !v || !mesh || (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V)) return FALSE;
    const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
    QRegion clip = DrawableRegion(dc);
    for (ULONG i = 0; i < meshCount; ++i) {
        if (rects[i].UpperLeft >= vertexCount || rects[i].LowerRight >= vertexCount) return FALSE;
        TRIVERTEX a = v[rects[i].UpperLeft], b = v[rects[i].LowerRight];
        if (Recording(dc))
            Record(dc, "GradientFill " + Pt(a.x, a.y) + " " + Pt(b.x, b.y) + " " +
                           Hex(RGB(a.Red >> 8, a.Green >> 8, a.Blue >> 8)) + " " +
                           Hex(RGB(b.Red >> 8, b.Green >> 8, b.Blue >> 8)) + " mode=" + std::to_string(mode));
        // The colours belong to the vertices, wherever they lie.
        bool vertical = mode == GRADIENT_FILL_RECT_V;
        if ((vertical && a.y > b.y) || (!vertical && a.x > b.x)) std::swap(a, b);
        QRect r = Normal(a.x, a.y, b.x, b.y);
        if (r.isEmpty()) continue;
        int n = vertical ? r.height() : r.width();
        for (int k = 0; k < n; ++k) {
            auto lerp = [&](int c0, int c1) { return ((c0 + (c1 - c0) * k / n) >> 8) & 0xFF; };
            uint32_t c = (uint32_t(lerp(a.Red, b.Red)) << 16) | (uint32_t(lerp(a.Green, b.Green)) << 8) |
                         uint32_t(lerp(a.Blue, b.Blue));
            QRect band = vertical ? QRect(r.left(), r.top() + k, r.width(), 1) : QRect(r.left() + k, r.top(), 1, r.height());
            FillSpans(s, clip, band, c, R2_COPYPEN);
        }
        Touched(dc, r);
    }
    return TRUE;
}
