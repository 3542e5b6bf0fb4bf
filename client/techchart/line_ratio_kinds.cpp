// The ratio kinds (golden section, percent and complex percent lines), the
// time cycles (Fibonacci cycles, cycle lines) and the two curves (sine wave,
// half ellipse), with the labels of ratio lines and Fibonacci cycles.
#include "foundation/stkinfo.h"
#include "line_geometry.h"
#include "marketdata/stock_lookup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using linegeo::Near;
using linegeo::TruncI;

namespace {

constexpr double kPi = 3.14159;
const float kGoldenRatios[7] = {0.0f, 1.0f, 0.382f, 0.5f, 0.618f, 1.618f, 2.618f};
// Padded with blanks to six characters because DrawLabels hands TextOutA one length for the whole
// table; a shorter string would be read past its end.
const char* const kGoldenLabels[7] = {nullptr, nullptr, "38.2% ", "50%   ", "61.8% ", "161.8%", "261.8%"};
const char* const kPercentLabels[5] = {nullptr, "25%", "50%", "75%", nullptr};
// Indexes 0 to 8 are the eighths and 9 and 10 the thirds, in the order LayoutComplexPercent fills
// them. Nulls at 0 and 8 are the anchor lines.
const char* const kComplexLabels[11] = {nullptr, "12.5%", "25%  ", "37.5%", "50%  ", "62.5%", "75%  ",
                                        "87.5%", nullptr,  "33.3%", "66.7%"};

// The price at a height of the plot, by the frame's edge prices.
float PriceOfHeight(const CLineContext& c, double y)
{
    // Linear between the edge prices, with y growing downwards. In a plot from 100 to 300 with
    // prices 20 at the top and 10 at the bottom, y = 150 gives 20 - 50 * 10 / 200 = 17.5. A plot
    // without height takes the top price instead of dividing by zero.
    double span = double(c.plot.bottom - c.plot.top);
    if (span == 0) return float(c.topPrice);
    return float(c.topPrice - (y - c.plot.top) * (c.topPrice - c.bottomPrice) / span);
}

// Line i owns points 2i and 2i + 1, its left and right ends. Layout, drawing, labels and hit tests
// rely on this pairing.
void SetLine(LinePoint* points, int i, const RECT& r, int32_t y, float price)
{
    points[2 * i].x = r.left;
    points[2 * i].y = y;
    points[2 * i].price = price;
    points[2 * i + 1].x = r.right;
    points[2 * i + 1].y = y;
}

// Sine height at column k; the quarter period q is not 0.
int32_t SineAt(int32_t k, int32_t x0, int32_t y0, int32_t q, int32_t amplitude)
{
    // At k = x0 + q the angle is a quarter turn, so the crest or trough falls at about the second
    // anchor. A negative q works too, because both signs cancel there.
    return TruncI(std::sin(double(k - x0) * kPi / (2.0 * q)) * amplitude) + y0;
}

// Rounding can push the value under the root slightly below zero at the ends of the arc; without
// the clamp the root would be NaN, which has no valid integer conversion.
int32_t Root(double t) { return TruncI(std::sqrt(std::max(0.0, t))); }

// The arc's six cases: 0 and 5 draw nothing.
enum ArcCase { ArcNone, ArcLower, ArcRight, ArcLeft, ArcUpper };
struct ArcShape {
    ArcCase form;
    int32_t cx, cy, a, b;
};
// The first anchor is one end of the half ellipse and the second its extreme point; a and b are
// the horizontal and vertical half-axes. Anchors (10,20) and (40,60) give ArcLower with centre
// (40,20), a = 30, b = 40: a bowl from (10,20) down to (40,60) and up to (70,20).
ArcShape ArcOf(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (x0 < x1) {
        if (y0 < y1) return {ArcLower, x1, y0, x1 - x0, y1 - y0};
        if (y0 > y1) return {ArcRight, x0, y1, x1 - x0, y0 - y1};
        return {ArcNone, 0, 0, 0, 0};
    }
    // From here x0 >= x1. Equal x gives ArcLeft with a = 0, a vertical stroke, and equal y further
    // down gives ArcUpper with b = 0, a horizontal one. HitArc therefore checks an axis before
    // dividing by it.
    if (y0 < y1) return {ArcLeft, x0, y1, x0 - x1, y1 - y0};
    if (x0 > x1) return {ArcUpper, x1, y0, x0 - x1, y0 - y1};
    return {ArcNone, 0, 0, 0, 0};
}

// x of the bar centre at a bar count from the first visible bar.
int32_t BarCentre(const CLineContext& c, int64_t bar)
{
    // One gap precedes the first bar. With left = 0, gap 2 and width 6, bar 3 is centred at 2 + 3
    // * 8 + 3 = 29.
    return int32_t(c.plot.left + linegeo::Trunc(c.barGap + double(bar) * (c.barWidth + c.barGap) + c.barWidth * 0.5));
}

// The bar of x counted from the first visible bar, or -1 outside.
int64_t VisibleBarOf(const CLineContext& c, int32_t x)
{
    double step = c.barWidth + c.barGap;
    if (step <= 0) return -1;
    int64_t t = linegeo::Trunc(double(x - c.plot.left) / step);
    return t < 0 || t >= c.barsShown ? -1 : t;
}

// The x of the cycle lines in drawing order, up to the first outside the plot.
template <typename F>
void ForEachCycleLine(const TLine& line, F visit)
{
    // Drawing and hit testing both walk the lines through here, so they agree on positions. The
    // visitor returns false to stop. Its second argument is the distance in bars for Fibonacci
    // cycles and the line's ordinal for plain cycles; 0 is the starting line in both.
    const CLineContext& c = line.context;
    const RECT& r = c.plot;
    if (line.kind == LK_FABCYCLELINE) {
        int64_t t = VisibleBarOf(c, line.anchors[0].x);
        if (t < 0) return;
        // 0, 1, 2, 3, 5, 8, ...: the usual sequence without its second 1.
        int64_t a = 1, b = 2;
        // 0 and 1 are visited apart because the loop below reports b, which starts at 2 and goes
        // on to 3, 5, 8.
        for (int64_t n : {int64_t(0), int64_t(1)}) {
            int32_t x = BarCentre(c, t + n);
            if (x < r.left || x >= r.right) return;
            if (!visit(x, n)) return;
        }
        while (a < 2000000000) {
            int32_t x = BarCentre(c, t + b);
            if (x < r.left || x >= r.right) return;
            if (!visit(x, b)) return;
            int64_t next = a + b;
            a = b;
            b = next;
        }
        return;
    }
    // Both anchors must fall on visible bars, otherwise no line is produced. Bars 10 and 14 give
    // lines at 10, 14, 18 and so on; a second anchor to the left makes the step negative and the
    // lines run leftwards.
    int64_t v = VisibleBarOf(c, line.anchors[0].x), u = VisibleBarOf(c, line.anchors[1].x);
    if (v < 0 || u < 0) return;
    int64_t step = u - v;
    // With both anchors on one bar the loop below would visit the same x over and over, so a
    // single line is reported.
    if (step == 0) {
        int32_t x = BarCentre(c, v);
        if (x >= r.left && x <= r.right - 1) visit(x, int64_t(0));
        return;
    }
    for (int64_t k = 0; k < 1000000000; ++k) {
        int32_t x = BarCentre(c, v + k * step);
        if (x < r.left || x >= r.right) return;
        if (!visit(x, k)) return;
    }
}

}  // namespace

void TLine::LayoutGolden()
{
    const RECT& r = context.plot;
    const int32_t y0 = anchors[0].y, y1 = anchors[1].y;
    for (int i = 0; i < 7; ++i) {
        // The price comes from the fractional height, the pixel from the truncated one. With
        // anchors at 100 and 200 the 38.2% line is drawn at 138 but priced at about 138.2.
        float yf = float(y0) + float(y1 - y0) * kGoldenRatios[i];
        SetLine(points, i, r, TruncI(yf), PriceOfHeight(context, yf));
    }
    anchors[0].y = points[0].y;
    anchors[1].y = points[2].y;
}

void TLine::LayoutPercent()
{
    const RECT& r = context.plot;
    const int32_t y0 = anchors[0].y, y1 = anchors[1].y;
    for (int i = 0; i < 5; ++i) {
        int32_t y = y0 + (y1 - y0) * i / 4;
        SetLine(points, i, r, y, PriceOfHeight(context, y));
    }
    anchors[0].y = points[0].y;
    anchors[1].y = points[8].y;
}

void TLine::LayoutComplexPercent()
{
    const RECT& r = context.plot;
    const int32_t y0 = anchors[0].y, y1 = anchors[1].y;
    for (int j = 0; j <= 8; ++j) {
        int32_t y = y0 + (y1 - y0) * j / 8;
        SetLine(points, j, r, y, PriceOfHeight(context, y));
    }
    for (int k = 1; k <= 2; ++k) {
        int32_t y = y0 + k * (y1 - y0) / 3;
        SetLine(points, 8 + k, r, y, PriceOfHeight(context, y));
    }
    anchors[0].y = points[0].y;
    anchors[1].y = points[16].y;
}

namespace {

// The label font of ratio lines and cycles, with the text colour and a
// transparent background; undone by the destructor.
class LabelFont {
public:
    LabelFont(HDC dc, COLORREF colour) : dc(dc)
    {
        font = CreateFontA(13, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, FF_SWISS, "Tahoma");
        oldFont = SelectObject(dc, font);
        oldColour = SetTextColor(dc, colour);
        oldMode = SetBkMode(dc, TRANSPARENT);
    }
    ~LabelFont()
    {
        SetBkMode(dc, oldMode);
        SetTextColor(dc, oldColour);
        // The old font has to go back before DeleteObject, since GDI does not delete a font that
        // is still selected into a device context.
        SelectObject(dc, oldFont);
        DeleteObject(font);
    }
    // A copy would restore the context and delete the font a second time.
    LabelFont(const LabelFont&) = delete;
    LabelFont& operator=(const LabelFont&) = delete;

private:
    HDC dc;
    HFONT font;
    HGDIOBJ oldFont;
    COLORREF oldColour;
    int oldMode;
};

}  // namespace

void TLine::DrawLabels(HDC dc, int firstLine, int lineCount, const char* const* labels, int labelLength, bool inside)
{
    const RECT& r = context.plot;
    const STKINFO* info = GetStockInfo(context.stock);
    // The instrument's decimals; the byte comes from the name table, so it is
    // kept to what a price can show.
    int decimals = info ? std::min<int>(info->serverByte, 9) : 2;
    char format[16];
    // The doubled percent sign survives as one: 2 decimals build "%-7.2f". Short prices are padded
    // on the right to seven characters, and the padding counts in the extent measured below.
    std::snprintf(format, sizeof format, "%%-7.%df", decimals);
    LabelFont font(dc, GetPenColor(false));
    for (int i = firstLine; i < firstLine + lineCount; ++i) {
        const LinePoint& p = points[2 * i];
        // The edge rule matches the one in DrawRatioKind: golden lines may lie on the plot's edge,
        // the percent kinds must be strictly inside. Change both together, or labels appear
        // without their lines.
        bool shown = inside ? (p.y > r.top && p.y < r.bottom) : (p.y >= r.top && p.y <= r.bottom);
        // A null label suppresses the price as well, so the two anchor lines carry no text.
        if (!shown || !labels[i]) continue;
        TextOutA(dc, r.left + 4, p.y, labels[i], labelLength);
        char price[64];
        int n = std::snprintf(price, sizeof price, format, double(p.price));
        // snprintf reports the length it wanted, or a negative value on failure; the clamp keeps
        // the count within what the buffer holds.
        n = std::clamp(n, 0, int(sizeof price) - 1);
        SIZE size{0, 0};
        GetTextExtentPoint32A(dc, price, n, &size);
        TextOutA(dc, r.right - size.cx, p.y, price, n);
    }
}

void TLine::DrawRatioKind(HDC dc)
{
    const RECT& r = context.plot;
    switch (kind) {
    case LK_GOLDLINE:
    case LK_PERLINE:
    case LK_COMPLEXPERLINE: {
        const bool golden = kind == LK_GOLDLINE;
        const int lines = golden ? 7 : kind == LK_PERLINE ? 5 : 11;
        for (int i = 0; i < lines; ++i) {
            const LinePoint &a = points[2 * i], &b = points[2 * i + 1];
            bool shown = golden ? (a.y >= r.top && a.y <= r.bottom) : (a.y > r.top && a.y < r.bottom);
            if (!shown) continue;
            // The solid lines are those through the anchors: 0 and 1 for golden, 0 and 4 or 0 and
            // 8 for the percent kinds.
            bool solid = golden ? i < 2 : (i == 0 || i == (kind == LK_PERLINE ? 4 : 8));
            if (solid)
                DrawSolidBetween(a, b, dc, false);
            else
                DrawDottedBetween(a, b, dc, false);
        }
        if (golden)
            DrawLabels(dc, 0, 7, kGoldenLabels, 6, false);
        else if (kind == LK_PERLINE)
            DrawLabels(dc, 0, 5, kPercentLabels, 3, true);
        else
            DrawLabels(dc, 0, 11, kComplexLabels, 5, true);
        break;
    }
    case LK_SINLINE: DrawSine(dc); break;
    case LK_ARCLINE: DrawArc(dc); break;
    case LK_FABCYCLELINE:
    case LK_CYCLELINE: DrawCycles(dc); break;
    default: break;
    }
}

bool TLine::HitRatioKind(POINT p) const
{
    switch (kind) {
    case LK_GOLDLINE:
    case LK_PERLINE:
    case LK_COMPLEXPERLINE: {
        const int lines = kind == LK_GOLDLINE ? 7 : kind == LK_PERLINE ? 5 : 11;
        for (int i = 0; i < lines; ++i)
            if (Near(p, points[2 * i], points[2 * i + 1])) return true;
        return false;
    }
    case LK_SINLINE: return HitSine(p);
    case LK_ARCLINE: return HitArc(p);
    case LK_FABCYCLELINE:
    case LK_CYCLELINE: return HitCycles(p);
    default: return false;
    }
}

void TLine::DrawSine(HDC dc)
{
    const RECT& r = context.plot;
    const int32_t x0 = anchors[0].x, y0 = anchors[0].y, x1 = anchors[1].x, y1 = anchors[1].y;
    const int32_t amplitude = y1 - y0, q = x1 - x0;
    // SineAt divides by q, so anchors in one column get a vertical stroke spanning the amplitude
    // both ways. HitSine makes the same exception.
    if (q == 0) {
        DrawSolid(POINT{x0, y0 + std::abs(amplitude)}, POINT{x0, y0 - std::abs(amplitude)}, dc, false);
        return;
    }
    auto inside = [&](int32_t y) { return y >= r.top && y <= r.bottom; };
    POINT prev{x0, y0};
    // Walks outwards from the first anchor one column at a time, first left, then right. A segment
    // with an end above or below the plot is skipped, but prev still advances, so the curve
    // resumes correctly where it re-enters.
    for (int32_t k = x0 - 1; k >= r.left; --k) {
        POINT cur{k, SineAt(k, x0, y0, q, amplitude)};
        if (inside(prev.y) && inside(cur.y)) DrawSolid(prev, cur, dc, false);
        prev = cur;
    }
    prev = POINT{x0, y0};
    for (int32_t k = x0 + 1; k < r.right; ++k) {
        POINT cur{k, SineAt(k, x0, y0, q, amplitude)};
        if (inside(prev.y) && inside(cur.y)) DrawSolid(prev, cur, dc, false);
        prev = cur;
    }
}

bool TLine::HitSine(POINT p) const
{
    const int32_t x0 = anchors[0].x, y0 = anchors[0].y, x1 = anchors[1].x, y1 = anchors[1].y;
    const int32_t amplitude = y1 - y0, q = x1 - x0;
    if (std::abs(p.y - y0) > std::abs(amplitude)) return false;
    if (q == 0) return Near(p, x0, y0 + std::abs(amplitude), x0, y0 - std::abs(amplitude));
    int32_t cy = SineAt(p.x, x0, y0, q, amplitude);
    // On steep flanks the curve can jump many pixels between neighbouring columns, so the vertical
    // distance alone would miss it; the chords to the columns on both sides are tested too.
    int32_t my = SineAt(p.x - 1, x0, y0, q, amplitude), py = SineAt(p.x + 1, x0, y0, q, amplitude);
    return Near(p, p.x + 1, py, p.x - 1, my) || (std::abs(p.y - cy) <= 3) || Near(p, p.x, cy, p.x + 1, py) ||
           Near(p, p.x, cy, p.x - 1, my);
}

void TLine::DrawArc(HDC dc)
{
    const RECT& r = context.plot;
    const int32_t x0 = anchors[0].x, y0 = anchors[0].y;
    const ArcShape s = ArcOf(x0, y0, anchors[1].x, anchors[1].y);
    const double a2 = double(s.a) * s.a, b2 = double(s.b) * s.b;
    auto inside = [&](int32_t y) { return y >= r.top && y <= r.bottom; };
    POINT prev{x0, y0};
    auto step = [&](POINT cur) {
        if (inside(prev.y) && inside(cur.y)) DrawSolid(prev, cur, dc, false);
        prev = cur;
    };
    switch (s.form) {
    case ArcLower:
        // Steps by column over the full width 2a, starting at the first anchor. With a = 30 and b
        // = 40, k = 6 gives the root of (900 - 576) * 1600 / 900, which is 24 pixels below y0; k =
        // 30 gives the full 40.
        for (int32_t x = x0 + 1; x <= x0 + 2 * s.a && x <= r.right; ++x) {
            double k = x - x0;
            step(POINT{x, y0 + Root((a2 - (s.a - k) * (s.a - k)) * b2 / a2)});
        }
        break;
    case ArcRight:
        // The side-facing halves are walked by row, because a column can cross them twice while a
        // row has one x.
        for (int32_t y = y0 - 1; y >= y0 - 2 * s.b && y >= r.top; --y) {
            double k = y0 - y;
            step(POINT{x0 + Root((b2 - (s.b - k) * (s.b - k)) * a2 / b2), y});
        }
        break;
    case ArcLeft:
        for (int32_t y = y0 + 1; y <= y0 + 2 * s.b && y <= r.bottom; ++y) {
            double k = y - y0;
            step(POINT{x0 - Root((b2 - (s.b - k) * (s.b - k)) * a2 / b2), y});
        }
        break;
    case ArcUpper: {
        // This form runs left to right and ends at the first anchor, its right end. If the left
        // end lies outside the plot, the walk begins at the plot's edge at the height the ellipse
        // has there: cx = 24, a = 30, b = 40 and left = 0 give d = 24 and a start 24 pixels above
        // y0.
        const int32_t start = s.cx - s.a;
        if (start < r.left) {
            double d = double(s.cx - r.left);
            prev = POINT{r.left, y0 - Root((a2 - d * d) * b2 / a2)};
        } else {
            prev = POINT{start, y0};
        }
        for (int32_t x = prev.x + 1; x <= x0; ++x) {
            double k = x - start;
            step(POINT{x, y0 - Root((a2 - (s.a - k) * (s.a - k)) * b2 / a2)});
        }
        break;
    }
    case ArcNone: break;
    }
}

bool TLine::HitArc(POINT p) const
{
    const ArcShape s = ArcOf(anchors[0].x, anchors[0].y, anchors[1].x, anchors[1].y);
    if (s.form == ArcNone) return false;
    const int32_t dx = p.x - s.cx, dy = p.y - s.cy;
    // Past this box test dx and dy stay within the half-axes, so the roots below get no negative
    // values.
    if (std::abs(dx) > s.a || std::abs(dy) > s.b) return false;
    const double a2 = double(s.a) * s.a, b2 = double(s.b) * s.b;
    // Half-height of the ellipse at the pointer's column, half-width at its row.
    auto halfHeight = [&]() { return Root((a2 - double(dx) * dx) * b2 / a2); };
    auto halfWidth = [&]() { return Root((b2 - double(dy) * dy) * a2 / b2); };
    // Near its ends this half is almost vertical, where a small sideways offset means a large
    // vertical one, so the pointer's row is compared as well as its column. The side-facing halves
    // below do the same with the axes swapped.
    if (s.form == ArcLower || s.form == ArcUpper) {
        int32_t curve = s.cy + (s.form == ArcLower ? halfHeight() : -halfHeight());
        if (std::abs(p.y - curve) <= 3) return true;
        if (s.b > 0) {
            int32_t w = halfWidth();
            if (std::abs(p.x - (s.cx - w)) <= 3 || std::abs(p.x - (s.cx + w)) <= 3) return true;
        }
        return false;
    }
    int32_t curve = s.cx + (s.form == ArcRight ? halfWidth() : -halfWidth());
    if (std::abs(p.x - curve) <= 3) return true;
    if (s.a > 0) {
        int32_t h = halfHeight();
        if (std::abs(p.y - (s.cy - h)) <= 3 || std::abs(p.y - (s.cy + h)) <= 3) return true;
    }
    return false;
}

void TLine::DrawCycles(HDC dc)
{
    const RECT& r = context.plot;
    const bool fibonacci = kind == LK_FABCYCLELINE;
    ForEachCycleLine(*this, [&](int32_t x, int64_t n) {
        if (n == 0)
            DrawSolid(POINT{x, r.top}, POINT{x, r.bottom}, dc, false);
        else
            DrawDotted(POINT{x, r.top}, POINT{x, r.bottom}, dc, false);
        if (fibonacci) {
            // Scoped to the label, so the context's font and colours are restored before the next
            // line is drawn.
            LabelFont font(dc, GetPenColor(false));
            char label[24];
            int len = std::snprintf(label, sizeof label, "%d", int(n));
            TextOutA(dc, x + 2, r.top, label, len);
        }
        return true;
    });
}

bool TLine::HitCycles(POINT p) const
{
    const RECT& r = context.plot;
    bool hit = false;
    ForEachCycleLine(*this, [&](int32_t x, int64_t) {
        hit = Near(p, x, r.top, x, r.bottom);
        // Stopping at the first hit matters: the next line visited would overwrite the result.
        return !hit;
    });
    return hit;
}
