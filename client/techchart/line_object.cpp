/*
 * Turns presses and moves of the mouse into objects tied to bar times and prices, and draws, moves
 * and hit-tests them. CLineContext converts between pixels and time with price; a TLine keeps both
 * in its anchors and derives its computed points from the anchor pixels. Click takes an object
 * from state 0 (placing) to 1 (at rest), to 2 (dragging) and back to 1, while Track follows the
 * pointer in between. Lines are painted by XOR, so they must be erased with the old coordinates
 * before any of these change. After the context changes, Relayout rebuilds the pixels from the
 * stored times and prices.
 */
#include "line_object.h"

#include "foundation/display_settings.h"
#include "foundation/mem_heap.h"
#include "foundation/stkinfo.h"
#include "formula/formula_helpers.h"
#include "marketdata/market_files.h"
#include "marketdata/stock_lookup.h"
#include "line_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// One host serves all objects and may be null, so every use tests it first.
const LineObjectHost* Host = nullptr;

// Theme numbers start at 1. The top byte is cut off so that colours can be compared and XORed as
// plain RGB.
COLORREF ThemeColour(int number) { return COLORREF(uint32_t(ThemeColors[number - 1])) & 0xFFFFFF; }

// Brightness in thousandths: the weights add up to 1000, so black is 0 and white 255000. The
// limits in GetPenColor are on this scale.
int64_t Luma(COLORREF c) { return 299 * int64_t(GetRValue(c)) + 587 * int64_t(GetGValue(c)) + 114 * int64_t(GetBValue(c)); }

bool HasTimes(const CLineContext& c) { return c.times && c.timeCount > 0; }

}  // namespace

// Only the pointer is kept, so the host must outlive its use here or be replaced by null first.
void SetLineObjectHost(const LineObjectHost* host) { Host = host; }

// ---------------------------------------------------------------------------
// The frame

void CLineContext::Set(int32_t paneIndex, const STKPTR& stockHandle, const PACKTIME* timeArray, int32_t timeTotal,
                       const BARDATA* barArray, uint32_t barTotal, int32_t first, int32_t shown, const RECT* plotRect,
                       double bottomEdgePrice, double topEdgePrice, double width, double gap)
{
    pane = paneIndex;
    stock = stockHandle;
    // The time and bar arrays are held by pointer and not copied; they must stay valid for as long
    // as the context is used.
    times = timeArray;
    timeCount = timeTotal;
    bars = barArray;
    barCount = barTotal;
    firstBar = first;
    barsShown = shown;
    plot = plotRect ? *plotRect : RECT{0, 0, 0, 0};
    bottomPrice = bottomEdgePrice;
    topPrice = topEdgePrice;
    barWidth = width;
    barGap = gap;
}

// Places a point at the centre of its bar and the height of its price. With bar width 6, gap 2 and
// plot left 0, the bar three after firstBar gets x = 24 + 2 + 3 = 29. The result may lie outside
// the plot, which keeps the slope of lines that run out of view.
bool CLineContext::ToPixel(LinePoint& point, const CLineContext& c)
{
    if (!HasTimes(c)) {
        point.x = point.y = -1;
        return false;
    }
    // The first bar at or after the time: the bar itself, the later bar for a
    // time between two bars, -1 before the first. A time after every bar has
    // no bar; it sits one bar step right of the last.
    const PACKTIME* end = c.times + c.timeCount;
    // The search needs the times in ascending order. The first element may be read below because
    // HasTimes has ruled out an empty array.
    const PACKTIME* at = std::lower_bound(c.times, end, point.time);
    int64_t index = at == c.times && *at != point.time ? -1 : int64_t(at - c.times);
    double step = c.barWidth + c.barGap;
    point.x = int32_t(c.plot.left + linegeo::Trunc(step * double(index - c.firstBar) + c.barGap + c.barWidth * 0.5));
    if (c.topPrice == c.bottomPrice) {
        // No price range to place on: every point lies on the bottom side.
        point.y = c.plot.bottom;
    } else {
        double scale = double(c.plot.bottom - c.plot.top) / (c.topPrice - c.bottomPrice);
        // Adding 0.5 before the fraction is dropped rounds to the nearest pixel. For prices 10 to
        // 20 on y 200 to 0 the scale is 20, and a price of 12.5 lands on y = 150.
        point.y = c.plot.bottom - linegeo::Trunc(scale * (double(point.price) - c.bottomPrice) + 0.5);
    }
    return true;
}

namespace {

// Steps 1 to 5 shared by both conversions: the bar under x, its time, and a
// snapped price when one applies. Returns false without a bar.
bool BarUnderPointer(LinePoint& point, const CLineContext& c, bool snap, int32_t* index, bool* snapped)
{
    *snapped = false;
    if (!HasTimes(c)) return false;
    double step = c.barWidth + c.barGap;
    // Dropping the fraction towards zero means that with a step of 8 the seven pixels left of the
    // plot still belong to the first shown bar; only from 8 pixels on is the offset negative. A
    // step of 0 gives offset 0 instead of a division by zero.
    int64_t offset = step > 0 ? linegeo::Trunc(double(point.x - c.plot.left) / step) : 0;
    int64_t i;
    if (offset < 0) {
        i = c.firstBar;
        snap = false;
    } else if (offset > int64_t(c.barsShown) - 1) {
        // Beyond the shown bars the outermost one is taken, without snapping to its prices.
        i = int64_t(c.firstBar) + c.barsShown - 1;
        snap = false;
    } else {
        i = c.firstBar + offset;
    }
    // The window can reach past the data, so the bar is checked against the time array before it
    // is read.
    if (i < 0 || i >= c.timeCount) return false;
    *index = int32_t(i);
    point.time = c.times[i];
    if (snap && c.topPrice != c.bottomPrice) {
        double scale = double(c.plot.bottom - c.plot.top) / (c.topPrice - c.bottomPrice);
        // Bars and times are separate arrays with their own lengths, so the bar is looked up by
        // time and not by i.
        int32_t b = FindBarByTime(c.bars, c.barCount, point.time);
        const STKINFO* info = GetStockInfo(c.stock);
        if (b >= 0 && info && info->priceDivisor) {
            const BARDATA& bar = c.bars[b];
            // The high is tried first and wins whenever it is less than 10 pixels away, even if
            // the low is nearer: with the high at y 100, the low at 108 and the pointer at 107,
            // the price is the high.
            for (int32_t raw : {bar.high, bar.low}) {
                double p = double(raw) / double(info->priceDivisor);
                int64_t py = linegeo::Trunc(double(c.plot.bottom) - (p - c.bottomPrice) * scale);
                if (std::llabs(int64_t(point.y) - py) < 10) {
                    point.price = float(p);
                    *snapped = true;
                    break;
                }
            }
        }
    }
    return true;
}

// The price of a height; with equal edge prices the only price there is.
float PriceAt(double y, const CLineContext& c)
{
    // Reverses ToPixel: with prices 10 to 20 on y 200 to 0, y = 150 gives 12.5. A scale that is
    // not positive, as in a plot without height, gives 0.
    if (c.topPrice == c.bottomPrice) return float(c.bottomPrice);
    double scale = double(c.plot.bottom - c.plot.top) / (c.topPrice - c.bottomPrice);
    return scale > 0 ? float((double(c.plot.bottom) - y) / scale + c.bottomPrice) : 0.0f;
}

}  // namespace

// Fills in time and price but leaves x and y alone; callers follow with ToPixel to move the point
// onto its bar.
bool CLineContext::FromPixel(LinePoint& point, const CLineContext& c, bool snap)
{
    // Work goes on in a copy, so a failure leaves the caller's point untouched.
    LinePoint work = point;
    int32_t index = 0;
    bool snapped = false;
    if (!BarUnderPointer(work, c, snap, &index, &snapped)) return false;
    if (!snapped) work.price = PriceAt(double(point.y), c);
    point.time = work.time;
    point.price = work.price;
    return true;
}

// Reads the price where the line from other to the pointer crosses the centre of the bar, so that
// moving x to that centre keeps the slope. With width 6, gap 2, plot left 0, other at (0,100) and
// the pointer at (40,60), the centre is 45 and the price is read at y = 55, not 60. A snapped
// price takes precedence.
bool CLineContext::FromPixelOnLine(LinePoint& point, const CLineContext& c, const LinePoint& other, bool snap)
{
    LinePoint work = point;
    int32_t index = 0;
    bool snapped = false;
    if (!BarUnderPointer(work, c, snap, &index, &snapped)) return false;
    if (!snapped) {
        if (point.x == other.x) {
            // No slope to follow: the plain price under the pointer.
            work.price = PriceAt(double(point.y), c);
        } else {
            double step = c.barWidth + c.barGap;
            // The same centre as ToPixel computes; if the two formulas differed, the anchor would
            // leave the line.
            double xc = double(c.plot.left +
                               linegeo::Trunc(step * double(index - c.firstBar) + c.barGap + c.barWidth * 0.5));
            double yLine = double(point.y - other.y) / double(point.x - other.x) * (xc - other.x) + other.y;
            work.price = PriceAt(yLine, c);
        }
    }
    point.time = work.time;
    point.price = work.price;
    return true;
}

// ---------------------------------------------------------------------------
// The object

TLine::TLine()
{
    std::memset(text, 0, sizeof text);
    // An empty context makes Click and Relayout return at once until a real one is set.
    context.Set(0, STKPTR(), nullptr, 0, nullptr, 0, 0, 0, nullptr, 0, 0, 0, 0);
    std::memset(fontFace, 0, sizeof fontFace);
    std::strcpy(fontFace, "Tahoma");
    color = ThemeColour(35) ^ ThemeColour(1);
}

// The object owns both arrays, which InitKind took from MemAlloc.
TLine::~TLine()
{
    if (anchors) MemFree(anchors);
    if (points) MemFree(points);
}

// To be called once, from the constructor of the kind class: a second call would lose the arrays
// of the first.
void TLine::InitKind(uint16_t code, uint16_t anchorTotal, uint16_t pointTotal)
{
    kind = code;
    anchorCount = anchorTotal;
    pointCount = pointTotal;
    anchors = static_cast<LinePoint*>(MemAlloc(int32_t(sizeof(LinePoint) * anchorTotal)));
    if (pointTotal > 0) points = static_cast<LinePoint*>(MemAlloc(int32_t(sizeof(LinePoint) * pointTotal)));
    // In an anchor, motion 0 means not placed, 1 placed, and 2 following the pointer with its
    // picture on the screen. Track and Click erase by that last value.
    for (uint16_t i = 0; anchors && i < anchorTotal; ++i) anchors[i].motion = 0;
    for (uint16_t i = 0; points && i < pointTotal; ++i) points[i].motion = 0;
    hot = 0;
    // Kinds 1 and 2 keep a link slot as their third point: no linked line.
    if ((code == LK_DDLINE || code == LK_DOT_DOT) && points && pointTotal >= 3) points[2].x = points[2].y = -1;
}

bool TLine::IsMark() const { return kind == LK_TEXT || kind == LK_UPARROW || kind == LK_DOWNARROW || (kind >= 20 && kind <= 23); }

// The kinds whose slope matters when an anchor is set. All have exactly two anchors, which Click
// relies on when it takes 1 - current as the other one.
bool TLine::ReadsOnLine() const
{
    return kind == LK_DDLINE || kind == LK_DOT_DOT || kind == LK_PLINE || kind == LK_GUNSLINE || kind == LK_SRLINE;
}

// Tells whether Track must recompute the points on each move. The parallel and regression kinds
// need it only in a drag, because while placing Draw shows just the segment between the anchors.
bool TLine::LayoutOnTrack() const
{
    switch (kind) {
    case LK_DDLINE:
    case LK_DOT_DOT:
    case LK_RECTANGLE:
    case LK_GUNSLINE:
    case LK_SRLINE: return true;
    case LK_PLINE:
    case LK_LRZONE:
    case LK_LRCHANNEL: return dragMode != 0;
    default: return false;
    }
}

// Snapping is on unless a host says otherwise.
bool TLine::SnapEnabled() const { return !Host || !Host->snapEnabled || Host->snapEnabled(); }

COLORREF TLine::GetPenColor(bool xorWithBackground) const
{
    COLORREF c = color & 0xFFFFFF;
    COLORREF b = ThemeColour(1);
    // A colour too close to the background gives way to white or black. On a black background
    // RGB(20,20,20) has brightness 20000, below 24000, and becomes white, while RGB(30,30,30)
    // stays.
    if (std::llabs(Luma(c) - Luma(b)) < 24000) c = Luma(b) < 128000 ? RGB(255, 255, 255) : RGB(0, 0, 0);
    // An XOR pen of c ^ b over background b shows c, and a second pass brings b back.
    return xorWithBackground ? (c ^ b) : c;
}

// ---------------------------------------------------------------------------
// Primitives

void TLine::DrawHandle(int x, int y, HDC dc, const RECT* plot)
{
    if (!plot) return;
    const RECT& r = *plot;
    // Nothing to draw when the 7-pixel square lies wholly outside; otherwise each side is cut to
    // the plot on its own.
    if (x + 3 < r.left || y + 3 < r.top || x - 3 >= r.right || y - 3 >= r.bottom) return;
    int oldRop = SetROP2(dc, R2_XORPEN);
    HPEN pen = CreatePen(PS_SOLID, 1, GetPenColor(true));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // Each side leaves out its last pixel, so every corner is drawn once.
    if (x - 3 >= r.left) {
        MoveToEx(dc, x - 3, std::max<int>(r.top, y - 3), nullptr);
        LineTo(dc, x - 3, std::min<int>(y + 3, r.bottom));
    }
    // The sides follow one another round the square, each starting at the corner that LineTo left
    // out at the end of the one before. A pixel painted twice by XOR would vanish.
    if (y + 3 < r.bottom) {
        MoveToEx(dc, std::max<int>(r.left, x - 3), y + 3, nullptr);
        LineTo(dc, std::min<int>(x + 3, r.right), y + 3);
    }
    if (x + 3 < r.right) {
        MoveToEx(dc, x + 3, std::min<int>(y + 3, r.bottom), nullptr);
        LineTo(dc, x + 3, std::max<int>(r.top, y - 3));
    }
    if (y - 3 >= r.top) {
        MoveToEx(dc, std::min<int>(x + 3, r.right), y - 3, nullptr);
        LineTo(dc, std::max<int>(r.left, x - 3), y - 3);
    }
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    SetROP2(dc, oldRop);
}

void TLine::DrawHandleAt(LinePoint point, HDC dc, const RECT* plot) { DrawHandle(point.x, point.y, dc, plot); }

namespace {

// Anchors far off the pane's price range put points far outside any window;
// a pen walks every pixel of its line, so such a segment is first cut to a
// box that is still far beyond any window (segments inside are untouched).
constexpr double kFar = 100000;
// Cuts the segment by the part t0..t1 of its length that lies within the box, and answers false if
// none does. From (0,0) to (400000,0) the right side gives t = 100000/400000 = 0.25, so the end
// becomes (100000,0).
bool CutToFarBox(POINT& a, POINT& b)
{
    auto within = [](const POINT& p) { return std::abs(p.x) <= kFar && std::abs(p.y) <= kFar; };
    if (within(a) && within(b)) return true;
    double t0 = 0, t1 = 1;
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x + kFar, kFar - a.x, a.y + kFar, kFar - a.y};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this side: either wholly outside it or not limited by it.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        double t = q[i] / p[i];
        // A negative p means the segment enters across this side and raises the start; a positive
        // one means it leaves and lowers the end.
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    // Both ends are computed before a is overwritten, since each needs the old a.
    POINT from{int32_t(a.x + t0 * dx), int32_t(a.y + t0 * dy)};
    POINT to{int32_t(a.x + t1 * dx), int32_t(a.y + t1 * dy)};
    a = from;
    b = to;
    return true;
}

// Paints in whatever pen mode the caller has set. The old pen is selected back first, as a pen
// still selected into a device context must not be deleted.
void PenSegment(HDC dc, int style, COLORREF colour, POINT a, POINT b)
{
    if (!CutToFarBox(a, b)) return;
    HPEN pen = CreatePen(style, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, a.x, a.y, nullptr);
    LineTo(dc, b.x, b.y);
    SelectObject(dc, old);
    DeleteObject(pen);
}
}  // namespace

void TLine::DrawSolid(POINT a, POINT b, HDC dc, bool handles)
{
    PenSegment(dc, PS_SOLID, GetPenColor(true), a, b);
    // Handles go to the given ends, not the cut ones, because PenSegment works on its own copies.
    if (handles) {
        DrawHandle(a.x, a.y, dc, &context.plot);
        DrawHandle(b.x, b.y, dc, &context.plot);
    }
}

void TLine::DrawSolidBetween(LinePoint a, LinePoint b, HDC dc, bool handles)
{
    DrawSolid(POINT{a.x, a.y}, POINT{b.x, b.y}, dc, handles);
}

void TLine::DrawDotted(POINT a, POINT b, HDC dc, bool handles)
{
    PenSegment(dc, PS_DOT, GetPenColor(true), a, b);
    if (handles) {
        DrawHandle(a.x, a.y, dc, &context.plot);
        DrawHandle(b.x, b.y, dc, &context.plot);
    }
}

void TLine::DrawDottedBetween(LinePoint a, LinePoint b, HDC dc, bool handles)
{
    DrawDotted(POINT{a.x, a.y}, POINT{b.x, b.y}, dc, handles);
}

// ---------------------------------------------------------------------------
// Drawing, layout and hit testing frames

void TLine::Draw(HDC dc, bool showHandles)
{
    if (!dc || !anchors) return;
    int oldRop = SetROP2(dc, R2_XORPEN);
    // While placing, only the rubber band between the first two anchors is shown; a one-anchor
    // object shows nothing yet.
    if (state == 0) {
        if (anchorCount >= 2) DrawSolidBetween(anchors[0], anchors[1], dc, showHandles);
        SetROP2(dc, oldRop);
        return;
    }
    DrawKind(dc);
    if (IsMark()) showHandles = false;
    if (showHandles)
        for (uint16_t i = 0; i < anchorCount; ++i) DrawHandleAt(anchors[i], dc, &context.plot);
    SetROP2(dc, oldRop);
}

// Drawing again by XOR takes the picture away, but only if the coordinates and showHandles are
// those of the last Draw. Anything that changes them has to come after this call.
void TLine::Erase(HDC dc, bool showHandles) { Draw(dc, showHandles); }

// Derives the computed points from the anchors' pixels, which must be up to date. Kinds under
// default have no computed points.
void TLine::LayoutKind()
{
    clipped = true;
    switch (kind) {
    case LK_DDLINE: LayoutStraight(); break;
    case LK_DOT_DOT:
        points[0] = anchors[0];
        points[1] = anchors[1];
        break;
    case LK_PLINE: LayoutParallel(); break;
    case LK_GOLDLINE: LayoutGolden(); break;
    case LK_PERLINE: LayoutPercent(); break;
    case LK_RECTANGLE: LayoutRectangle(); break;
    case LK_GUNSLINE: LayoutGann(); break;
    case LK_SRLINE: LayoutSpeedResistance(); break;
    case LK_COMPLEXPERLINE: LayoutComplexPercent(); break;
    case LK_LRZONE: LayoutRegressionBand(); break;
    case LK_LRCHANNEL: LayoutRegressionChannel(); break;
    default: break;
    }
}

// Draws without erasing first, so the old picture must already be gone, as after a repaint of the
// chart.
void TLine::Relayout(HDC dc, bool showHandles)
{
    if (!HasTimes(context) || !anchors) return;
    for (uint16_t i = 0; i < anchorCount; ++i) CLineContext::ToPixel(anchors[i], context);
    if (kind == LK_DOT_DOT) {
        points[0] = anchors[0];
        points[1] = anchors[1];
        // The copies hold the line still while ClipToPlot moves the point itself. The second end
        // is then clipped along the line from the already clipped first end.
        LinePoint a = points[0], b = points[1];
        clipped = ClipToPlot(&points[0], &a, &b);
        if (clipped) {
            a = points[0];
            clipped = ClipToPlot(&points[1], &a, &b);
        }
    } else {
        LayoutKind();
    }
    Draw(dc, showHandles);
}

// Answers an anchor's index, 256 for the body, or -1 for a miss; Click expects the same values in
// current.
int TLine::HitTest(POINT p)
{
    if (state == 0 || !anchors) return -1;
    // A mark is grabbed as a whole by a press inside its box.
    if (IsMark()) return HitMark(p) ? 0 : -1;
    // Anchors come before the body, so a press near an end grabs that end rather than the whole
    // object.
    for (uint16_t i = 0; i < anchorCount; ++i)
        if (std::abs(p.x - anchors[i].x) <= 3 && std::abs(p.y - anchors[i].y) <= 3) return i;
    // Kinds drawn only to the right have no body to hit when the second anchor lies left of the
    // first; their anchors were still offered above.
    if ((kind == LK_GUNSLINE || kind == LK_SRLINE || kind == LK_LRZONE || kind == LK_LRCHANNEL) && anchorCount >= 2 &&
        anchors[1].x < anchors[0].x)
        return -1;
    return HitKind(p) ? 256 : -1;
}

// While placing, the current anchor forgets its rubber band, so the next Track erases nothing. In
// a drag it returns to the pixel of its stored time and price.
bool TLine::RefreshAnchor()
{
    if (!anchors || current >= anchorCount) return true;
    if (state == 0)
        anchors[current].motion = 0;
    else if (state == 2)
        CLineContext::ToPixel(anchors[current], context);
    return true;
}

// ---------------------------------------------------------------------------
// Life cycle

int TLine::Click(int x, int y, HDC dc)
{
    // The answer is 0 only when a text is placed and the host is absent or its editing fails; in
    // all other cases it is 1.
    if (!HasTimes(context) || !anchors) return 1;
    bool snap = SnapEnabled();
    if (state == 0) {
        if (current >= anchorCount) current = 0;
        // Only a rubber band that Track has drawn is taken away: a press
        // without a move in between has nothing on the screen to erase.
        if (current >= 1 && anchors[current].motion == 2) Erase(dc, false);
        LinePoint& a = anchors[current];
        a.x = x;
        a.y = y;
        if (current >= 1 && current + 1 == anchorCount && ReadsOnLine())
            CLineContext::FromPixelOnLine(a, context, anchors[current - 1], snap);
        else
            CLineContext::FromPixel(a, context, snap);
        // Moves the anchor from the pointer to the centre of its bar and, if snapped, onto the
        // high or low.
        CLineContext::ToPixel(a, context);
        a.motion = 1;
        ++current;
        if (current == anchorCount) {
            // The swap has to precede Complete, which computes the points from the anchors in
            // their final order.
            if (kind == LK_GOLDLINE && anchorCount >= 2) std::swap(anchors[0], anchors[1]);
            // On this way out the object stays in state 0 with current past its only anchor; the
            // next press sets it back to 0.
            if (kind == LK_TEXT && !(Host && Host->editText && Host->editText(this))) return 0;
            Complete(dc);
            current = 0;
        }
        return 1;
    }
    if (state == 1) {
        if (current < 256) {
            if (current >= anchorCount) return 1;
            if (IsMark()) {
                dragX = x;
                dragY = y;
            }
            // The Draw below puts the object on the screen, so the first Track must erase it.
            anchors[current].motion = 2;
            dragMode = 1;
        } else if (current == 256) {
            dragX = x;
            dragY = y;
            dragMode = 2;
        } else {
            return 1;
        }
        state = 2;
        // Takes the object away with the handles it was shown with and draws it again without
        // them, to match the Erase(dc, false) of Track and of the drop.
        Erase(dc, hot != 0);
        Draw(dc, false);
        return 1;
    }
    // Dropping.
    Erase(dc, false);
    if (dragMode == 2 || IsMark()) {
        MoveBy(x, y);
        // Each anchor finds its own bar and price after a move of the whole object, so the shape
        // can shift slightly as the anchors settle on bar centres.
        for (uint16_t i = 0; i < anchorCount; ++i) {
            CLineContext::FromPixel(anchors[i], context, snap);
            CLineContext::ToPixel(anchors[i], context);
            anchors[i].motion = 1;
        }
    } else if (current < anchorCount) {
        // If there is no bar under the pointer, the anchor keeps its old time and price and
        // ToPixel takes it back to where it was.
        LinePoint& a = anchors[current];
        a.x = x;
        a.y = y;
        if (ReadsOnLine() && anchorCount >= 2)
            CLineContext::FromPixelOnLine(a, context, anchors[1 - current], snap);
        else
            CLineContext::FromPixel(a, context, snap);
        CLineContext::ToPixel(a, context);
        a.motion = 1;
    }
    Complete(dc);
    current = 0;
    dragMode = 0;
    return 1;
}

void TLine::Track(int x, int y, HDC dc)
{
    if (!anchors) return;
    // The whole object moves. It is on the screen since the press that started the drag, so it is
    // erased without asking motion.
    if (state == 2 && dragMode == 2) {
        Erase(dc, false);
        MoveBy(x, y);
    } else if (((state == 0 && current >= 1) || (state == 2 && dragMode == 1)) && current < anchorCount) {
        // While placing, the band needs a first anchor to start from.
        LinePoint& a = anchors[current];
        // The first move while placing has no band to remove; erasing one would paint it instead.
        if (a.motion == 2) Erase(dc, false);
        a.motion = 2;
        a.x = x;
        a.y = y;
    } else {
        return;
    }
    if (LayoutOnTrack()) {
        if (kind == LK_DOT_DOT) {
            clipped = true;
            points[0] = anchors[0];
            points[1] = anchors[1];
        } else {
            LayoutKind();
        }
    }
    Draw(dc, false);
}

// Ends a placing or a drag. It does not erase, so the caller must have removed the earlier
// picture.
void TLine::Complete(HDC dc)
{
    if (anchors) LayoutKind();
    state = 1;
    Draw(dc, hot != 0);
}

// Shifts pixels only; times and prices follow at the drop. The origin moves along, so each call
// adds just the latest step: from (10,10) to (13,12) it adds 3 and 2.
void TLine::MoveBy(int x, int y)
{
    int dx = x - dragX, dy = y - dragY;
    for (uint16_t i = 0; anchors && i < anchorCount; ++i) {
        anchors[i].x += dx;
        anchors[i].y += dy;
    }
    dragX = x;
    dragY = y;
}

// Reports whether the point lies outside, and changes it only if move is set. The right limit is
// the centre of the last shown bar, not the plot's side: with width 6, gap 2, 50 bars and left 0
// it is 392 + 5 = 397.
bool TLine::ClampToPlot(LinePoint* point, bool move) const
{
    if (!point) return false;
    const RECT& r = context.plot;
    int32_t xLast = int32_t(r.left + linegeo::Trunc((context.barWidth + context.barGap) * (context.barsShown - 1) +
                                                    context.barGap + context.barWidth * 0.5));
    bool outside = point->x < r.left || point->x > xLast || point->y < r.top || point->y > r.bottom;
    if (outside && move) {
        // std::clamp needs its lower limit not to exceed the upper one, and with no bars shown
        // xLast falls left of the plot.
        point->x = std::clamp<int32_t>(point->x, r.left, std::max<int32_t>(r.left, xLast));
        point->y = std::clamp<int32_t>(point->y, r.top, std::max<int32_t>(r.top, r.bottom));
    }
    return outside;
}

// Slides point along the line through a and b to the side it lies beyond; false means the line
// cannot reach that side. For a = (-20,40), b = (60,80) and a plot of 0..100, a point at a moves
// to (0,50). a and b must not alias point, which changes on the way.
bool TLine::ClipToPlot(LinePoint* point, const LinePoint* a, const LinePoint* b) const
{
    const RECT& r = context.plot;
    auto clipX = [&](int32_t side) {
        if (a->y == b->y) {
            point->x = side;
            return true;
        }
        // An upright line beside the plot does not meet its left or right side.
        if (a->x == b->x) return false;
        point->x = side;
        point->y = int32_t(linegeo::Trunc(b->y - double(b->y - a->y) * double(b->x - side) / double(b->x - a->x)));
        return true;
    };
    auto clipY = [&](int32_t side) {
        // A level line above or below the plot does not meet its top or bottom.
        if (a->y == b->y) return false;
        point->y = side;
        if (a->x != b->x)
            point->x = int32_t(linegeo::Trunc(b->x - double(b->x - a->x) * double(b->y - side) / double(b->y - a->y)));
        return true;
    };
    if (point->x < r.left) {
        if (!clipX(r.left)) return false;
    } else if (point->x > r.right) {
        if (!clipX(r.right)) return false;
    }
    // Tested after x because clipping x has already moved y along the line.
    if (point->y < r.top) {
        if (!clipY(r.top)) return false;
    } else if (point->y > r.bottom) {
        if (!clipY(r.bottom)) return false;
    }
    return true;
}
