// Everything an evaluated indicator shows in one chart pane: its output lines
// in their drawing styles, its drawing calls, the extreme-price labels of a
// candle output, the reference-price line, the selection markers and the
// user's working orders and open positions.
#include "chart_paint.h"
#include "formula_helpers.h"
#include "foundation/trade_marks.h"
#include "index_paint.h"
#include "vm_index.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

using namespace index_paint;

namespace index_paint {

// The strokes use the pen the caller has selected, and each end coordinate is one past the last
// pixel wanted. For a circle at x the top row runs from x - 1 to x + 1, and the side columns leave
// out the corners, which rounds the 5 by 5 ring. A style not listed draws nothing.
void DotMarker(HDC dc, int style, int x, int y, int t)
{
    switch (style) {
    case VMKIND_CIRCLEDOT:
        Line(dc, x - 1, y - 2, x + 2, y - 2);
        Line(dc, x - 1, y + 2, x + 2, y + 2);
        Line(dc, x - 2, y - 1, x - 2, y + 2);
        Line(dc, x + 2, y - 1, x + 2, y + 2);
        break;
    case VMKIND_CROSSDOT:
        Line(dc, x - 2, y - 2, x + 3, y + 3);
        Line(dc, x - 2, y + 2, x + 3, y - 3);
        break;
    case VMKIND_POINTDOT:
        // Only this style depends on t: t rows form a t by t square that starts t / 2 left of and
        // above the point. A t of 3 covers x - 1 to x + 1, a t of 4 covers x - 2 to x + 1.
        if (t <= 0) break;
        for (int r = 0; r < t; ++r) Line(dc, x - t / 2, y - t / 2 + r, x - t / 2 + t, y - t / 2 + r);
        break;
    default:
        break;
    }
}

void OpaqueSquare(HDC dc, int x, int y, COLORREF colour)
{
    COLORREF old = SetBkColor(dc, colour);
    // A RECT leaves out its right and bottom edges, so this covers 3 by 3 pixels centred on the
    // point. ETO_OPAQUE with a text length of 0 fills it in the background colour, with no brush
    // to create or free.
    RECT r{x - 1, y - 1, x + 2, y + 2};
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, "", 0, nullptr);
    SetBkColor(dc, old);
}

}  // namespace index_paint

namespace {

// The caller owns the font and must select it out of the DC before deleting it. The minus sign
// makes GDI take the size as the character height rather than the cell height.
HFONT CreateThemeFont(const ThemeFont& f)
{
    return CreateFontA(-f.size, 0, 0, 0, f.Weight(), f.Italic(), f.Underline(), f.StrikeOut(), DEFAULT_CHARSET, 0, 0,
                       0, 0, f.faceName);
}

// The marks' own font, beside the theme's.
HFONT CreateMarkFont() { return CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma"); }

// Without an instrument prices are shown with no decimals. The cap of 10 also bounds the length of
// the printf formats that are built from this number.
int InstrumentDecimals(const STKINFO* s)
{
    int d = s ? s->serverByte : 0;
    return d > 10 ? 10 : d;
}

// The selection marker: a white XOR square, so drawing it twice erases it.
void SelectionMarker(HDC dc, int x, int y)
{
    ScopedPen pen(dc, PS_SOLID, 1, RGB(255, 255, 255));
    int oldMix = SetROP2(dc, R2_XORPEN);
    // The five rows must not overlap: a pixel XORed twice within one marker would return to its
    // old colour and leave a hole.
    for (int r = y - 2; r <= y + 2; ++r) Line(dc, x - 2, r, x + 3, r);
    SetROP2(dc, oldMix);
}

// The state one Draw call shares with the functions below. w refers to the caller's window and is
// not copied. divisor turns the stored integer prices of candles and towers into units of the
// pane's range; the double outputs are used as they are.
struct Painter {
    CVmIndex* ix;
    const ChartSurface* s;
    HDC dc;
    const IndexPaneWindow& w;
    PaneGeometry g;
    double divisor;
    bool selected;
    // Far enough to the left that the first point offered always gets a marker; Draw sets it back
    // for each output.
    int lastMarker = -65535;
    std::vector<std::pair<int, int>> markers;

    void Marker(int x, int y)
    {
        // Keeps markers at least 70 pixels apart: after one at x 100 the next can come at 170.
        // This relies on points being offered from left to right.
        if (!selected || x < lastMarker + 70) return;
        markers.push_back({x, y});
        lastMarker = x;
    }
    // The markers go on top of the whole output, so that the next bar's
    // strokes cannot cover part of one and drawing it again erases it.
    void FlushMarkers()
    {
        for (auto [x, y] : markers) SelectionMarker(dc, x, y);
        markers.clear();
    }
    // A filled or framed box of the pen's colour; a one-pixel-wide body is a
    // vertical line.
    void Box(int l, int t, int r, int b, HBRUSH brush, bool framed)
    {
        int32_t rc[4] = {l, t, r, b};
        if (framed)
            FrameRectNormalized(dc, rc, brush);
        else
            FillRectNormalized(dc, rc, brush);
    }
};

// Draws a volume profile: each bar in the window adds its volume to the bin its value falls in,
// and each bin becomes a translucent strip growing leftwards from the pane's right edge, the
// fullest one spanning nearly the whole width.
void DrawProfile(Painter& p, const CVmIndexVariable* v)
{
    const int32_t* pane = p.g.pane;
    int area = pane[3] - pane[1] - HeaderBandHeight;
    // One bin for each 15 pixels of height, so 300 pixels give 20 bins. The upper limit must not
    // exceed the size of sums.
    int bins = area / 15;
    if (bins < 1) bins = 1;
    if (bins > 128) bins = 128;
    double step = (p.g.max - p.g.min) / bins;
    // Written as a negated test so that a NaN step is refused as well as a zero or negative one.
    if (!(step > 0) || !std::isfinite(step)) return;
    float sums[128] = {};
    const double* values = static_cast<const double*>(v->values);
    for (uint32_t i = p.w.first; i < p.w.End(); ++i) {
        int32_t j = p.ix->DataBar(p.w, i);
        // DataBar gives a negative index where the bar has no data, and the variable may hold
        // fewer values than there are bars, so both are checked before the read.
        if (j < 0 || uint32_t(j) >= v->valueRoom) continue;
        double x = values[j];
        if (!std::isfinite(x)) continue;
        double pos = (x - p.g.min) / step;
        // With a range of 10 to 20 and 20 bins the step is 0.5, so 12.3 gives 4.6 and lands in bin
        // 4. A value of exactly 20 gives 20 and is left out, which keeps k inside sums.
        if (!(pos >= 0) || pos >= bins) continue;
        int k = int(pos);
        // The bin edges are min + k step, compared as the bins define them.
        if (x < p.g.min + k * step && k > 0) --k;
        // The division may round across a bin edge, so k is moved by one where the edge itself
        // disagrees. The test against bins stops the move from passing the last bin.
        if (k + 1 < bins && x >= p.g.min + (k + 1) * step) ++k;
        sums[k] += float(p.w.bars[j].volume);
    }
    float peak = 0;
    for (int k = 0; k < bins; ++k) peak = std::max(peak, sums[k]);
    // With practically no volume there is nothing to show, and peak would be an unusable divisor
    // below.
    if (!(peak > 0.01f)) return;
    // One solid bitmap, wide enough for the longest strip, serves as the source of every blend. In
    // a very low pane it can be less than 10 rows high, hence the height limit in the AlphaBlend
    // call.
    int bw = pane[2] - pane[0] - 1, bh = area / bins + 2;
    if (bw < 1) return;
    HDC mem = CreateCompatibleDC(p.dc);
    HBITMAP bmp = CreateCompatibleBitmap(p.dc, bw, bh);
    HGDIOBJ old = SelectObject(mem, bmp);
    {
        // The brush lives only in this block, so it is freed as soon as the bitmap is filled.
        Brush fill(Theme(5));
        RECT r{0, 0, bw, bh};
        FillRect(mem, &r, fill.get());
    }
    // A constant alpha of 72 out of 255, about 28 percent, with no per-pixel alpha, so whatever is
    // already in the pane shows through.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 72, 0};
    for (int k = 0; k < bins; ++k) {
        int right = pane[2] - 1;
        // In a pane from 0 to 402 with a peak of 1000, a bin of 500 gives right 401 and left 201,
        // a strip 200 pixels wide.
        int left = int(std::trunc(right - double(pane[2] - pane[0] - 2) / peak * sums[k]));
        int width = right - left;
        if (width <= 0) continue;
        // AlphaBlend fails if the source rectangle reaches outside the bitmap, so rounding must
        // not make a strip wider than it.
        if (width > bw) width = bw;
        // Strips are 10 pixels high and 15 apart. The bin with the highest values is the topmost
        // one, counted down from the title band; when flipped it is the lowest one, counted up
        // from the pane's bottom.
        int top;
        if (!p.g.flip)
            top = pane[1] + HeaderBandHeight + (bins - k) * 15 - 9;
        else
            top = pane[3] - (bins - k) * 15 - 1;
        AlphaBlend(p.dc, right - width, top, width, 10, mem, 0, 0, width, 10 < bh ? 10 : bh, blend);
    }
    // The bitmap has to leave the memory DC before it can be deleted.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
}

// Joins neighbouring finite values with strokes. A missing or non-finite value ends the run, so
// the gap stays open instead of being bridged.
void DrawLineOutput(Painter& p, const CVmIndexVariable* v, COLORREF colour, int32_t allowAntiAlias)
{
    const double* values = static_cast<const double*>(v->values);
    // Only a one-pixel line is smoothed; a thicker one is left to the GDI pen, which carries the
    // thickness.
    bool smooth = AntiAlias && allowAntiAlias && v->thickness == 1;
    ScopedPen pen(p.dc, PS_SOLID, int(v->thickness), colour);
    bool inRun = false;
    int px = 0, py = 0;
    // Copies: the strokes are calls that could change anything the painter
    // points to, and a point of a line should not read it all again.
    const IndexPaneWindow w = p.w;
    const PaneGeometry g = p.g;
    const uint32_t room = v->valueRoom, end = w.End();
    // Null when smoothing is off or the surface offers no such callback. The loop then uses Line
    // with the selected pen, while the callback is given the colour itself.
    void (*const smoothLine)(void*, int, int, int, int, COLORREF) = smooth ? p.s->antialiasedLine : nullptr;
    void* const owner = p.s->owner;
    for (uint32_t i = w.first; i < end; ++i) {
        int32_t j = p.ix->DataBar(w, i);
        double x = j >= 0 && uint32_t(j) < room ? values[j] : NAN;
        if (!std::isfinite(x)) {
            inRun = false;
            continue;
        }
        int64_t k = int64_t(i) - w.first;
        int cx = g.X(k), cy = g.Y(x);
        if (!inRun) {
            // The first point of a run has no predecessor to be joined to. Setting its pixel keeps
            // a single value between two gaps visible.
            p.s->SetPixel(cx, cy, colour);
            inRun = true;
        } else if (cx != px || cy != py) {
            if (smoothLine)
                smoothLine(owner, px, py, cx, cy, colour);
            else
                Line(p.dc, px, py, cx, cy);
        }
        px = cx;
        py = cy;
        p.Marker(cx, cy);
    }
}

void DrawDots(Painter& p, const CVmIndexVariable* v, COLORREF colour)
{
    const double* values = static_cast<const double*>(v->values);
    ScopedPen pen(p.dc, PS_SOLID, 1, colour);
    for (uint32_t i = p.w.first; i < p.w.End(); ++i) {
        int32_t j = p.ix->DataBar(p.w, i);
        if (j < 0 || uint32_t(j) >= v->valueRoom || !std::isfinite(values[j])) continue;
        int64_t k = int64_t(i) - p.w.first;
        int x = p.g.X(k), y = p.g.Y(values[j]);
        // The pen stays one pixel wide for every dot style; the thickness matters only as the side
        // of the filled point.
        DotMarker(p.dc, v->kind, x, y, int(v->thickness));
        p.Marker(x, y);
    }
}

// Sticks start at zero if the range contains it, otherwise at the end of the range nearest to
// zero: 10 to 20 gives 10, -5 to 5 gives 0, and -20 to -10 gives -10.
double StickBase(const PaneGeometry& g) { return g.min > 0 ? g.min : (g.max >= 0 ? 0 : g.max); }

void DrawSticks(Painter& p, const CVmIndexVariable* v, COLORREF colour)
{
    const double* values = static_cast<const double*>(v->values);
    // A plain stick is drawn in one colour. A colour stick takes the theme's up or down colour
    // from the sign of its value, unless it was given a colour of its own.
    bool own = v->kind == VMKIND_STICK || (v->flags & VMVAR_OWN_COLOR);
    COLORREF up = own ? colour : Theme(3), down = own ? colour : Theme(2);
    ScopedPen upPen(p.dc, PS_SOLID, 1, up);
    HPEN downPen = CreatePen(PS_SOLID, 1, down);
    // The scoped pen is already selected here. Its handle is kept so that the loop can switch back
    // to it after using the other pen.
    HGDIOBJ upObject = GetCurrentObject(p.dc, OBJ_PEN);
    int yBase = p.g.Y(StickBase(p.g));
    for (uint32_t i = p.w.first; i < p.w.End(); ++i) {
        int32_t j = p.ix->DataBar(p.w, i);
        if (j < 0 || uint32_t(j) >= v->valueRoom || !std::isfinite(values[j])) continue;
        int64_t k = int64_t(i) - p.w.first;
        int x = p.g.X(k), y = p.g.Y(values[j]);
        bool rising = values[j] >= 0;
        SelectObject(p.dc, rising ? upObject : downPen);
        // A GDI line of zero length paints nothing, so a value that falls on the base row gets a
        // pixel instead.
        if (y == yBase)
            p.s->SetPixel(x, yBase, rising ? up : down);
        else
            Line(p.dc, x, yBase, x, y);
        p.Marker(x, y);
    }
    // The down pen may still be selected after the last bar and could not be deleted then.
    SelectObject(p.dc, upObject);
    DeleteObject(downPen);
}

// The colour comes from the bar, not from the value: a close below the open is falling, and an
// unchanged bar counts as rising.
void DrawVolSticks(Painter& p, const CVmIndexVariable* v, COLORREF colour)
{
    const double* values = static_cast<const double*>(v->values);
    bool own = (v->flags & VMVAR_OWN_COLOR) != 0;
    COLORREF up = own ? colour : Theme(3), down = own ? colour : Theme(2);
    Brush upBrush(up), downBrush(down);
    HPEN upPen = CreatePen(PS_SOLID, 1, up), downPen = CreatePen(PS_SOLID, 1, down);
    HGDIOBJ old = SelectObject(p.dc, upPen);
    int yBase = p.g.Y(StickBase(p.g));
    int top17 = p.g.pane[1] + HeaderBandHeight;
    for (uint32_t i = p.w.first; i < p.w.End(); ++i) {
        int32_t j = p.ix->DataBar(p.w, i);
        if (j < 0 || uint32_t(j) >= v->valueRoom || !std::isfinite(values[j])) continue;
        int64_t k = int64_t(i) - p.w.first;
        int L = p.g.BodyLeft(k), R = p.g.BodyRight(k);
        int y = p.g.Y(values[j]);
        bool falling = p.w.bars[j].close < p.w.bars[j].open;
        SelectObject(p.dc, falling ? downPen : upPen);
        int top = std::min(y, yBase), bottom = std::max(y, yBase);
        // A stick is cut at the title band and at the pane's bottom, so values beyond the range do
        // not paint over their surroundings.
        if (top < top17) top = top17;
        if (bottom > p.g.pane[3] + 1) bottom = p.g.pane[3] + 1;
        if (top + 1 < bottom) {
            if (L == R)
                Line(p.dc, L, top, L, bottom);
            else
                p.Box(L, top, R, bottom, falling ? downBrush.get() : upBrush.get(), !falling && KLineMode);
        } else {
            // The stick is less than two rows high, for example when its value equals the base. It
            // still shows as one row, held below the title band.
            int row = std::max(bottom - 1, top17);
            if (L == R)
                p.s->SetPixel(L, row, falling ? down : up);
            else
                Line(p.dc, L, row, R, row);
        }
        p.Marker((L + R) >> 1, p.g.max > 0 ? top : bottom);
    }
    SelectObject(p.dc, old);
    DeleteObject(upPen);
    DeleteObject(downPen);
}

// The highest high and lowest low among the window's bars, as undivided stored integers. While any
// is false the two numbers mean nothing.
struct Extremes {
    bool any = false;
    int32_t high = 0, low = 0;
};

// Draws a small arrow whose tip points at the bar's middle, with the price at its tail. It goes to
// the left of the bar if the text fits there, otherwise to the right.
void ExtremeLabel(Painter& p, int M, int y, double price, bool high)
{
    char format[16], text[64];
    // The format is built first, since the decimals depend on the instrument: 2 decimals give
    // %.2f.
    std::snprintf(format, sizeof format, "%%.%df", InstrumentDecimals(p.ix->lastStockInfo));
    std::snprintf(text, sizeof text, format, price);
    int n = int(std::strlen(text));
    SIZE size{};
    GetTextExtentPoint32A(p.dc, text, n, &size);
    COLORREF arrow = Theme(13);
    int tx;
    // The text starts 13 pixels beyond its own width from M. With a text 40 wide and the pane
    // starting at 0, an M of 56 still goes left and an M of 55 goes right.
    if (p.g.pane[0] < M - size.cx - 15) {
        p.s->SetPixel(M - 1, y, arrow);
        for (int r = -1; r <= 1; ++r) p.s->SetPixel(M - 2, y + r, arrow);
        for (int r = -2; r <= 2; ++r) p.s->SetPixel(M - 3, y + r, arrow);
        for (int x = M - 11; x <= M - 4; ++x) p.s->SetPixel(x, y, arrow);
        tx = M - size.cx - 13;
    } else {
        p.s->SetPixel(M + 1, y, arrow);
        for (int r = -1; r <= 1; ++r) p.s->SetPixel(M + 2, y + r, arrow);
        for (int r = -2; r <= 2; ++r) p.s->SetPixel(M + 3, y + r, arrow);
        for (int x = M + 4; x <= M + 11; ++x) p.s->SetPixel(x, y, arrow);
        tx = M + 13;
    }
    // The text is centred on the price's row, then a high is pushed down out of the title band and
    // a low is pushed up from the pane's bottom, where it may overhang by 4 pixels.
    int ty = y - size.cy / 2;
    if (high) {
        if (ty < p.g.pane[1] + HeaderBandHeight) ty = p.g.pane[1] + HeaderBandHeight;
    } else if (ty + size.cy > p.g.pane[3] + 4) {
        ty = p.g.pane[3] - size.cy + 4;
    }
    COLORREF oldColour = SetTextColor(p.dc, Theme(43));
    TextOutA(p.dc, tx, ty, text, n);
    SetTextColor(p.dc, oldColour);
}

void DrawCandles(Painter& p, const CVmIndexVariable* v, COLORREF colour, const Extremes& ext, double priceFactor)
{
    const BARDATA* recs = static_cast<const BARDATA*>(v->values);
    bool own = (v->flags & VMVAR_OWN_COLOR) != 0;
    COLORREF up = own ? colour : Theme(3), down = own ? colour : Theme(2), flat = own ? colour : Inverse(Theme(1));
    Brush upBrush(up), downBrush(down);
    HPEN upPen = CreatePen(PS_SOLID, 1, up), downPen = CreatePen(PS_SOLID, 1, down),
         flatPen = CreatePen(PS_SOLID, 1, flat);
    HGDIOBJ old = SelectObject(p.dc, upPen);
    // Marking both labels as done in advance turns them off, for an output with its own colour as
    // well as for a window with no bars.
    bool highDone = own || !ext.any, lowDone = own || !ext.any;
    const bool candle = v->kind == VMKIND_KSTICK;
    for (uint32_t i = p.w.first; i < p.w.End(); ++i) {
        int32_t j = p.ix->DataBar(p.w, i);
        if (j < 0 || uint32_t(j) >= v->valueRoom) continue;
        const BARDATA& b = recs[j];
        int64_t k = int64_t(i) - p.w.first;
        int L = p.g.BodyLeft(k), R = p.g.BodyRight(k), M = (L + R) >> 1;
        int yO = p.g.Y(b.open / p.divisor), yC = p.g.Y(b.close / p.divisor);
        int yH = p.g.Y(b.high / p.divisor), yL = p.g.Y(b.low / p.divisor);
        bool rising = b.close > b.open, falling = b.close < b.open;
        SelectObject(p.dc, rising ? upPen : falling ? downPen : flatPen);
        // SetPixel takes a colour rather than the selected pen, so the cases that shrink to one
        // pixel need their own. An unchanged bar gets the up colour here.
        COLORREF single = b.close >= b.open ? up : down;
        if (candle) {
            int lo = std::min(yO, yC), hi = std::max(yO, yC);
            HBRUSH brush = falling ? downBrush.get() : upBrush.get();
            bool framed = !falling && KLineMode;
            if (!p.g.flip) {
                if (lo != hi) {
                    if (L != R)
                        p.Box(L, lo, R, hi + 1, brush, framed);
                    else
                        Line(p.dc, L, lo, L, hi + 1);
                } else if (L != R) {
                    Line(p.dc, L, lo, R, lo);
                } else {
                    p.s->SetPixel(L, lo, single);
                }
                // The upper wick runs down to and including the body's first row, and the lower
                // one runs up from yL and stops just below the body. With yH 10, a body of 20 to
                // 40 and yL 50 they cover 10 to 20 and 50 to 41, so neither crosses a framed body.
                if (yH != lo) Line(p.dc, M, yH, M, lo + 1);
                if (yL != hi) Line(p.dc, M, yL, M, hi);
            } else {
                if (lo != hi) {
                    if (L != R)
                        p.Box(L, lo - 1, R, hi, brush, framed);
                    else
                        Line(p.dc, L, hi, L, lo - 1);
                } else if (L != R) {
                    Line(p.dc, L, hi, R, hi);
                } else {
                    p.s->SetPixel(L, hi, single);
                }
                // Flipped, higher prices have larger y, so the high's wick meets the body at hi
                // and the low's wick meets it at lo.
                if (yH != hi) Line(p.dc, M, yH, M, hi - 1);
                if (yL != lo) Line(p.dc, M, yL, M, lo);
            }
        } else {
            // The opening tick takes three fifths of the half width, in whole pixels: a half width
            // of 5 gives 3, and one of 1 gives 0, leaving only the stem.
            int t = 3 * (M - L) / 5;
            if (yH != yL && L != R) {
                Line(p.dc, M, yH, M, p.g.flip ? yL - 1 : yL + 1);
                Line(p.dc, M - t, yO, M + 1, yO);
                Line(p.dc, M, yC, (M + 1 >= R && t != 0) ? R + 1 : R, yC);
            } else if (yH != yL) {
                Line(p.dc, L, yH, L, p.g.flip ? yL - 1 : yL + 1);
            } else if (L != R) {
                Line(p.dc, L, yH, R, yH);
            } else {
                p.s->SetPixel(L, yH, single);
            }
        }
        // The stored integers are compared, so equality is exact, and only the first bar that
        // reaches the extreme is labelled. priceFactor changes the printed number, not the
        // position.
        if (!highDone && b.high == ext.high) {
            ExtremeLabel(p, M, yH, ext.high / p.divisor * priceFactor, true);
            highDone = true;
        }
        if (!lowDone && b.low == ext.low) {
            ExtremeLabel(p, M, yL, ext.low / p.divisor * priceFactor, false);
            lowDone = true;
        }
        p.Marker(M, yC);
    }
    SelectObject(p.dc, old);
    DeleteObject(upPen);
    DeleteObject(downPen);
    DeleteObject(flatPen);
}

// Each record gives one or two blocks, chosen by its state: up to 2 only the rising block, 3 and 6
// both, the remaining higher states only the falling block.
void DrawTowers(Painter& p, const CVmIndexVariable* v, COLORREF colour)
{
    const TowerRecord* recs = static_cast<const TowerRecord*>(v->values);
    bool own = (v->flags & VMVAR_OWN_COLOR) != 0;
    COLORREF up = own ? colour : Theme(3), down = own ? colour : Theme(2);
    Brush upBrush(up), downBrush(down);
    HPEN upPen = CreatePen(PS_SOLID, 1, up), downPen = CreatePen(PS_SOLID, 1, down);
    HGDIOBJ old = SelectObject(p.dc, upPen);
    const int outward = p.g.flip ? -1 : 1;
    for (uint32_t i = p.w.first; i < p.w.End(); ++i) {
        int32_t j = p.ix->DataBar(p.w, i);
        if (j < 0 || uint32_t(j) >= v->valueRoom) continue;
        const TowerRecord& t = recs[j];
        int64_t k = int64_t(i) - p.w.first;
        int L = p.g.BodyLeft(k), R = p.g.BodyRight(k);
        auto block = [&](int32_t a, int32_t b, bool rising) {
            int yLarge = p.g.Y(std::max(a, b) / p.divisor), ySmall = p.g.Y(std::min(a, b) / p.divisor);
            SelectObject(p.dc, rising ? upPen : downPen);
            if (yLarge == ySmall) {
                if (L == R)
                    p.s->SetPixel(L, yLarge, rising ? up : down);
                else
                    Line(p.dc, L, yLarge, R, yLarge);
                return;
            }
            // A falling block also covers the row of its lower price, which lies one row up
            // instead of down when flipped. Where both blocks meet at one price, the shared row
            // thus belongs to the falling one.
            if (!rising) ySmall += outward;
            if (L == R)
                Line(p.dc, L, yLarge, L, ySmall);
            else
                p.Box(L, yLarge, R, ySmall, rising ? upBrush.get() : downBrush.get(), rising && KLineMode);
        };
        if (t.state <= 3 || t.state == 6) block(t.upperTop, t.upperBottom, true);
        if (t.state >= 3) block(t.lowerBottom, t.lowerTop, false);
        // State 3 draws both blocks but is marked at the falling block's end, whereas state 6 is
        // marked at the rising block's top.
        bool upperMark = t.state <= 2 || t.state == 6;
        p.Marker((L + R) >> 1, p.g.Y((upperMark ? t.upperTop : t.lowerBottom) / p.divisor));
    }
    SelectObject(p.dc, old);
    DeleteObject(upPen);
    DeleteObject(downPen);
}

// The y of a mark's price, held inside the pane's range.
int MarkY(const PaneGeometry& g, int32_t price)
{
    // Marks hold their prices in thousandths whatever the indicator's divisor is: 12340 stands for
    // 12.34.
    double v = price * 0.001;
    if (v < g.min) v = g.min;
    if (v > g.max) v = g.max;
    return g.Y(v);
}

// The label box at the pane's left edge: above the line when there is room
// under the title band, else below it. Returns the text top.
int MarkBox(HDC dc, const int32_t pane[4], int y, int width)
{
    // Uses the selected pen and brush, so callers select them first. Rectangle leaves out its
    // right and bottom edges, so the upper box ends on the line's own row. The extra 8 of width
    // gives 4 pixels on each side of the text, which callers start at the pane's left plus 4.
    if (y - pane[1] - HeaderBandHeight >= 16) {
        Rectangle(dc, pane[0], y - 16, pane[0] + width + 8, y + 1);
        return y - 15;
    }
    Rectangle(dc, pane[0], y, pane[0] + width + 8, y + 16);
    return y;
}

void DrawOrderMarks(Painter& p, const ORDERMARK* orders, uint32_t capacity)
{
    HDC dc = p.dc;
    const int32_t* pane = p.g.pane;
    HPEN dotted = CreatePen(PS_DOT, 1, Theme(44)), solid = CreatePen(PS_SOLID, 1, Theme(44));
    Brush back(Theme(1));
    HFONT font = CreateMarkFont();
    HGDIOBJ oldPen = SelectObject(dc, dotted), oldBrush = SelectObject(dc, back.get()), oldFont = SelectObject(dc, font);
    char format[32], text[96];
    // Doubled percent signs survive this pass, leaving a format such as "%.2f %s%s%i手". An order
    // at 12340 with direction '0', offset '0' and volume 3 then reads "12.34 买开3手".
    std::snprintf(format, sizeof format, "%%.%if %%s%%s%%i手", InstrumentDecimals(p.ix->lastStockInfo));
    // The list ends at capacity or at the first entry with a volume below 1, so entries behind
    // such a gap are not drawn.
    for (uint32_t n = 0; n < capacity && orders[n].volume >= 1; ++n) {
        const ORDERMARK& o = orders[n];
        int y = MarkY(p.g, o.price);
        // Selected again for each order because the box of the previous one left the solid pen in
        // the DC.
        SelectObject(dc, dotted);
        Line(dc, pane[0], y, pane[2], y);
        const char* side = o.direction == '0' ? "买" : "卖";
        const char* offset = o.offset == '1' ? "平" : o.offset == '3' ? "转今" : "开";
        std::snprintf(text, sizeof text, format, o.price * 0.001, side, offset, o.volume);
        int len = int(std::strlen(text));
        SIZE size{};
        GetTextExtentPoint32A(dc, text, len, &size);
        SelectObject(dc, solid);
        int ty = MarkBox(dc, pane, y, size.cx);
        TextOutA(dc, pane[0] + 4, ty, text, len);
    }
    // The old objects go back first, since GDI will not delete a selected pen or font; the brush
    // is then freed by its own destructor on return.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldFont);
    DeleteObject(dotted);
    DeleteObject(solid);
    DeleteObject(font);
}

void DrawPositionMarks(Painter& p, const POSITIONMARK* positions, uint32_t capacity, double reference)
{
    HDC dc = p.dc;
    const int32_t* pane = p.g.pane;
    HPEN wide = CreatePen(PS_SOLID, 2, Theme(45)), thin = CreatePen(PS_SOLID, 1, Theme(45));
    Brush back(Theme(1));
    HFONT font = CreateMarkFont();
    HGDIOBJ oldPen = SelectObject(dc, wide), oldBrush = SelectObject(dc, back.get()), oldFont = SelectObject(dc, font);
    char format[32], text1[96], text2[96];
    std::snprintf(format, sizeof format, "%%.%if %%s%%i手", InstrumentDecimals(p.ix->lastStockInfo));
    for (uint32_t n = 0; n < capacity && positions[n].volume >= 1; ++n) {
        const POSITIONMARK& m = positions[n];
        int y = MarkY(p.g, m.price);
        SelectObject(dc, wide);
        Line(dc, pane[0], y, pane[2], y);
        bool isLong = m.direction == '0';
        std::snprintf(text1, sizeof text1, format, m.price * 0.001, isLong ? "买" : "卖", m.volume);
        // A long position of 2 at 3500 with multiplier 10 and a reference of 3510 gives 10 * 2 *
        // 10 = 200, and a short one gives -200. A reference of 0 counts as no price, and the
        // profit is then 0.
        double profit = reference != 0 ? (reference - m.price * 0.001) * (isLong ? 1 : -1) * double(m.volume) *
                                              double(m.multiplier)
                                        : 0.0;
        if (!std::isfinite(profit)) profit = 0;
        // The word carries the sign, so the number is printed without one; zero counts as a gain.
        std::snprintf(text2, sizeof text2, "%s%.0f", profit >= 0 ? "盈" : "亏", std::fabs(profit));
        int len1 = int(std::strlen(text1)), len2 = int(std::strlen(text2));
        SIZE s1{}, s2{};
        GetTextExtentPoint32A(dc, text1, len1, &s1);
        GetTextExtentPoint32A(dc, text2, len2, &s2);
        SelectObject(dc, thin);
        // One box holds both texts side by side, so its width is their sum. They are written
        // separately because the second one has its own colour.
        int ty = MarkBox(dc, pane, y, s1.cx + s2.cx);
        SetTextColor(dc, Theme(45));
        TextOutA(dc, pane[0] + 4, ty, text1, len1);
        SetTextColor(dc, profit >= 0 ? Theme(3) : Theme(2));
        TextOutA(dc, pane[0] + s1.cx + 4, ty, text2, len2);
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldFont);
    DeleteObject(wide);
    DeleteObject(thin);
    DeleteObject(font);
}

}  // namespace

// Paints from back to front: reference line, bitmaps, output lines with their markers, the other
// drawing calls, the chained indicators, then orders and positions. The GDI objects selected here
// are put back before the chain is drawn.
void CVmIndex::Draw(const ChartSurface* surface, const IndexPaneWindow& w, double body, double gap, double min,
                    double max, bool flip, double priceFactor, bool chain, int32_t allowAntiAlias,
                    const POSITIONMARK* positions, uint32_t positionCapacity, const ORDERMARK* orders,
                    uint32_t orderCapacity, double referencePrice, bool referenceLine)
{
    if (!surface || !surface->dc) return;
    HDC dc = surface->dc;
    // A relative overlay replaces min and max with its own range below. The chained indicators
    // must still get the range the caller passed.
    const double passedMin = min, passedMax = max;
    if (IsRelativeOverlay() && !GetValueRange(w, &min, &max, flip, false)) return;
    int area = w.pane[3] - w.pane[1] - HeaderBandHeight;
    if (!WindowHasData(w) || area <= 0) return;
    // A flat or broken range has no scale: nothing of this indicator can be
    // placed, but the chain has its own outputs.
    bool drawable = max > min && std::isfinite(max - min);
    // The values are given by position, so they must follow the order in which Painter declares
    // its members.
    Painter p{this, surface, dc, w, {}, double(PriceDivisor()), selected != 0, -65535, {}};
    for (int k = 0; k < 4; ++k) p.g.pane[k] = w.pane[k];
    p.g.first = w.first;
    p.g.count = w.count;
    p.g.body = body;
    p.g.gap = gap;
    p.g.min = min;
    p.g.max = max;
    // Pixels per unit of value below the title band: 300 pixels for 10 to 20 give 30. The 1 merely
    // avoids a division by zero, as nothing is placed when the range is not drawable.
    p.g.scale = drawable ? area / (max - min) : 1;
    p.g.flip = flip;
    const uint32_t end = w.End();

    if (drawable) {
        // The extremes must be known before any candle is drawn, because the labels are placed
        // during that pass. They come from the first visible candle or bar output alone.
        Extremes ext;
        for (const CVmIndexVariable* v = variables; v; v = v->next) {
            if (!(v->flags & VMVAR_OUTPUT) || v->IsInvisible() ||
                (v->kind != VMKIND_KSTICK && v->kind != VMKIND_BARSTICK) || !v->values)
                continue;
            const BARDATA* recs = static_cast<const BARDATA*>(v->values);
            for (uint32_t i = w.first; i < end; ++i) {
                int32_t j = DataBar(w, i);
                if (j < 0 || uint32_t(j) >= v->valueRoom) continue;
                if (!ext.any || recs[j].high > ext.high) ext.high = recs[j].high;
                if (!ext.any || recs[j].low < ext.low) ext.low = recs[j].low;
                ext.any = true;
            }
            break;
        }

        HFONT font = CreateThemeFont(ThemeFonts[5]);
        HGDIOBJ oldFont = SelectObject(dc, font);
        COLORREF oldColour = SetTextColor(dc, Theme(13));

        // Outside the range the line is left out rather than held at the edge. Being drawn first,
        // it lies under everything else.
        if (referenceLine && referencePrice >= min && referencePrice <= max) {
            ScopedPen pen(dc, PS_SOLID, 1, Theme(38));
            int y = p.g.Y(referencePrice);
            Line(dc, w.pane[0] + 1, y, w.pane[2] - 1, y);
        }

        // Bitmaps get a pass of their own before the outputs, so that they stay behind the lines
        // and candles; the later loop over the drawing calls skips them.
        for (CVmIndexDraw* d = draws; d; d = d->next) {
            if (d->kind != DRAW_BMP || !d->bits) continue;
            d->ResetDrawState();
            for (uint32_t i = w.first; i < end; ++i) {
                int32_t j = DataBar(w, i);
                if (j >= 0 && d->GetBit(uint32_t(j))) d->Render(surface, p.g, i, uint32_t(j), -1);
            }
        }

        for (const CVmIndexVariable* v = variables; v; v = v->next) {
            if (!(v->flags & VMVAR_OUTPUT) || v->IsInvisible() || !v->values) continue;
            // Only the three colour bytes are kept, as the top byte of a COLORREF has a meaning of
            // its own to GDI.
            COLORREF colour = v->EffectiveColor() & 0xFFFFFF;
            p.lastMarker = -65535;
            switch (v->kind) {
            case VMKIND_SSL_INTERNAL:
                // The profile comes first so that the line of the same output lies on top of it. A
                // thickness of 0 leaves the profile alone.
                DrawProfile(p, v);
                if (v->thickness) DrawLineOutput(p, v, colour, allowAntiAlias);
                break;
            case VMKIND_LINE:
                if (v->thickness) DrawLineOutput(p, v, colour, allowAntiAlias);
                break;
            case VMKIND_CIRCLEDOT:
            case VMKIND_POINTDOT:
            case VMKIND_CROSSDOT:
                DrawDots(p, v, colour);
                break;
            case VMKIND_COLORSTICK:
            case VMKIND_STICK:
                DrawSticks(p, v, colour);
                break;
            case VMKIND_VOLSTICK:
                DrawVolSticks(p, v, colour);
                break;
            case VMKIND_KSTICK:
            case VMKIND_BARSTICK:
                DrawCandles(p, v, colour, ext, priceFactor);
                break;
            case VMKIND_TOWERSTICK:
                DrawTowers(p, v, colour);
                break;
            default:
                break;
            }
            p.FlushMarkers();
        }

        for (CVmIndexDraw* d = draws; d; d = d->next) {
            d->ResetDrawState();
            switch (d->kind) {
            case DRAW_TEXT:
            case DRAW_ICON:
            case DRAW_NUMBER:
            case DRAW_FILLRGN:
            case DRAW_STICKLINE:
            case DRAW_PARTLINE:
            case DRAW_SL:
            case DRAW_VERTLINE: {
                if (!d->bits) break;
                // These two kinds join a bar with the one before it, so they start at the window's
                // second bar and skip a bar whose predecessor has no data.
                bool paired = d->kind == DRAW_FILLRGN || d->kind == DRAW_PARTLINE;
                for (uint32_t i = paired ? w.first + 1 : w.first; i < end; ++i) {
                    int32_t j = DataBar(w, i);
                    if (j < 0 || !d->GetBit(uint32_t(j))) continue;
                    int32_t prevJ = -1;
                    if (paired) {
                        prevJ = DataBar(w, i - 1);
                        if (prevJ < 0) continue;
                    }
                    d->Render(surface, p.g, i, uint32_t(j), prevJ);
                }
                break;
            }
            case DRAW_POLYLINE: {
                if (!d->bits) break;
                uint32_t start = w.first;
                // Walks back from the window's first bar to the nearest set point, so that a
                // segment entering from the left is drawn too. Testing before the decrement lets
                // the unsigned index reach 0 and stop: a first of 3 visits 3, 2, 1, 0. If none is
                // found, drawing starts at the window's first bar.
                for (uint32_t i = w.first + 1; i-- > 0;) {
                    int32_t j = DataBar(w, i);
                    if (j >= 0 && d->GetBit(uint32_t(j))) {
                        start = i;
                        break;
                    }
                }
                for (uint32_t i = start; i < end; ++i) {
                    int32_t j = DataBar(w, i);
                    if (j >= 0 && d->GetBit(uint32_t(j))) d->Render(surface, p.g, i, uint32_t(j), -1);
                }
                break;
            }
            case DRAW_LINE:
                if (!d->bits || !d->values[0] || !d->values[2]) break;
                // Starts at bar 0 instead of the window's first, so set points left of the window
                // also reach Render; the cost grows with the history.
                for (uint32_t i = 0; i < end; ++i) {
                    int32_t j = DataBar(w, i);
                    if (j >= 0 && d->GetBit(uint32_t(j))) d->Render(surface, p.g, i, uint32_t(j), -1);
                }
                break;
            // No condition bit is tested for these kinds: each bar in the window that has data is
            // drawn.
            case DRAW_KLINE:
            case DRAW_BARLINE:
                for (uint32_t i = w.first; i < end; ++i) {
                    int32_t j = DataBar(w, i);
                    if (j >= 0) d->Render(surface, p.g, i, uint32_t(j), -1);
                }
                break;
            default:
                break;
            }
        }

        SetTextColor(dc, oldColour);
        SelectObject(dc, oldFont);
        DeleteObject(font);
    }

    // Reached even if this indicator's own range is not drawable. The marks and the reference line
    // are not passed on, so they appear once, and the factor for the price labels goes back to 1.
    if (chain && next)
        next->Draw(surface, w, body, gap, passedMin, passedMax, flip, 1.0, chain, allowAntiAlias, nullptr, 0, nullptr, 0,
                   referencePrice, false);

    if (!drawable) return;
    // Drawn after the chain so that no chained indicator covers them, and positions after orders.
    // Testing the first entry avoids creating pens and fonts for an empty list.
    if (orders && orderCapacity > 0 && orders[0].volume >= 1) DrawOrderMarks(p, orders, orderCapacity);
    if (positions && positionCapacity > 0 && positions[0].volume >= 1)
        DrawPositionMarks(p, positions, positionCapacity, referencePrice);
}
