// The factory and the straight kinds: two-point line and segment, parallel
// lines, rectangle, Gann fan, speed-resistance lines, horizontal, vertical
// and 45-degree lines; and the per-kind branches of drawing and hit testing.
#include "line_geometry.h"
#include "line_kinds.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using linegeo::InPlot;
using linegeo::Near;
using linegeo::TruncI;

// The caller owns the new object. Each case returns the class that passes the same number to
// InitKind, so the two must change together. Codes without a case, such as 18, 19 and 28, give
// null, which a caller reading codes from a record has to expect.
TLine* CreateLineObject(int kind)
{
    switch (kind) {
    case 1: return new DrawDDLINE;
    case 2: return new DrawDOT_DOT;
    case 3: return new DrawPLINE;
    case 4: return new DrawSINLINE;
    case 5: return new DrawGOLDLINE;
    case 6: return new DrawPERLINE;
    case 7: return new DrawARCLINE;
    case 8: return new DrawRECTANGLE;
    case 9: return new DrawGUNSLINE;
    case 10: return new DrawFABCYCLELINE;
    case 11: return new DrawCYCLELINE;
    case 12: return new DrawSRLINE;
    case 13: return new DrawLRZONE;
    case 14: return new DrawLRCHANNEL;
    case 15: return new DrawTEXT;
    case 16: return new DrawUPARROW;
    case 17: return new DrawDOWNARROW;
    case 20: return new DrawTopLeftArrow;
    case 21: return new DrawTopRightArrow;
    case 22: return new DrawBottomLeftArrow;
    case 23: return new DrawBottomRightArrow;
    case 24: return new HorizontalLine;
    case 25: return new VerticalLine;
    case 26: return new AngularBisectorUp;
    case 27: return new AngularBisectorDown;
    case 29: return new DrawCOMPLEXPERLINE;
    default: return nullptr;
    }
}

namespace {
// Writes the pixel position only; the point's time, price and motion stay as they were.
void SetXY(LinePoint& p, int32_t x, int32_t y)
{
    p.x = x;
    p.y = y;
}
}  // namespace

// Stretches the line through both anchors to the plot's sides. With a plot of 0..100 both ways and
// anchors (20,40) and (60,60), the left end is y = 60 - 20*60/40 = 30 and the right end is 80,
// giving (0,30) and (100,80).
void TLine::LayoutStraight()
{
    const RECT& r = context.plot;
    const int32_t x0 = anchors[0].x, y0 = anchors[0].y, x1 = anchors[1].x, y1 = anchors[1].y;
    // Level and upright lines are settled first because the general case divides by both
    // differences. Two anchors on the same pixel count as a level line.
    if (y0 == y1) {
        SetXY(points[0], r.left, y0);
        SetXY(points[1], r.right, y0);
        return;
    }
    if (x0 == x1) {
        SetXY(points[0], x0, r.top);
        SetXY(points[1], x0, r.bottom);
        return;
    }
    auto end = [&](int32_t side, LinePoint& p) {
        int32_t y = TruncI(y1 - double(y1 - y0) * double(x1 - side) / double(x1 - x0));
        int32_t x = side;
        // The line leaves through the top or bottom before it reaches this side, so y is fixed
        // there and x is solved instead. Anchors (40,40) and (50,80) in a 0..100 plot give y =
        // -120 at the left, which becomes the end (30,0).
        if (y > r.bottom || y < r.top) {
            y = y > r.bottom ? r.bottom : r.top;
            x = TruncI(x1 - double(x1 - x0) * double(y1 - y) / double(y1 - y0));
        }
        SetXY(p, x, y);
    };
    end(r.left, points[0]);
    end(r.right, points[1]);
}

// Lays out three lines of equal slope as pairs of ends: points 4 and 5 run through both anchors, 0
// and 1 lie the anchors' height difference d above it on the y scale, 2 and 3 the same d below.
// Anchors (20,40) and (60,60) in a 0..100 plot give left ends at y 30, 10 and 50.
void TLine::LayoutParallel()
{
    const RECT& r = context.plot;
    const int32_t x0 = anchors[0].x, y0 = anchors[0].y, x1 = anchors[1].x, y1 = anchors[1].y;
    // Without a height or a run the three lines fall on one another. All three pairs are still
    // filled, and as drawing is by XOR, three passes over the same pixels leave the line visible
    // where two would cancel.
    if (y0 == y1 || x0 == x1) {
        for (int i = 0; i < 3; ++i) {
            if (y0 == y1) {
                SetXY(points[2 * i], r.left, y0);
                SetXY(points[2 * i + 1], r.right, y0);
            } else {
                SetXY(points[2 * i], x0, r.top);
                SetXY(points[2 * i + 1], x0, r.bottom);
            }
        }
        return;
    }
    const int32_t d = y1 - y0;
    const double run = double(x1 - x0), rise = double(y1 - y0);
    for (int side = 0; side < 2; ++side) {
        int32_t sx = side == 0 ? r.left : r.right;
        int32_t ym = TruncI(y1 - double(d) * double(x1 - sx) / run);
        SetXY(points[4 + side], sx, ym);      // middle line
        SetXY(points[0 + side], sx, ym - d);  // through (x1, y0)
        SetXY(points[2 + side], sx, ym + d);  // through (x0, y1)
    }
    // An end above or below the plot slides along its own line onto the side.
    for (int i = 0; i < 6; ++i) {
        LinePoint& p = points[i];
        if (p.y <= r.bottom && p.y >= r.top) continue;
        int32_t y = p.y > r.bottom ? r.bottom : r.top;
        int32_t x;
        // Each pair is solved from an anchor coordinate pair that lies on its own line: (x1,y1)
        // for the middle, (x1,y0) for points 0 and 1, (x0,y1) for points 2 and 3. Using another
        // pair's base would shift the end off its line.
        if (i >= 4)
            x = TruncI(x1 - run * double(y1 - y) / rise);
        else if (i < 2)
            x = TruncI(x1 - run * double(y0 - y) / rise);
        else
            x = TruncI(x0 - run * double(y1 - y) / rise);
        SetXY(p, x, y);
    }
}

// The corners go round in ring order, so neighbouring points form a side and points 0 and 3 close
// the ring. Drawing and hit testing both rely on this order.
void TLine::LayoutRectangle()
{
    points[0] = anchors[0];
    points[2] = anchors[1];
    SetXY(points[1], anchors[1].x, anchors[0].y);
    SetXY(points[3], anchors[0].x, anchors[1].y);
}

// Nine rays leave the first anchor; point 2k is the start of ray k and point 2k+1 its end. Every
// end is pushed out to the plot's top or bottom, or to its right side if that comes first.
void TLine::LayoutGann()
{
    const RECT& r = context.plot;
    const int32_t x0 = anchors[0].x, y0 = anchors[0].y, x1 = anchors[1].x, y1 = anchors[1].y;
    // With the second anchor left of the first the points keep their old values. DrawStraightKind
    // and HitTest refuse the same case, so those stale points are not used; the three conditions
    // must stay alike.
    if (x1 < x0) return;
    const int32_t du = (x1 - x0) / 5, dv = (y1 - y0) / 5, dx = x1 - x0;
    for (int i = 0; i < 18; i += 2) SetXY(points[i], x0, y0);
    // Rays 0 to 4: the full height over a growing run.
    float run = 0;
    for (int k = 0; k < 5; ++k) {
        // The fifths are whole pixels, so the last ray takes dx itself to pass exactly through the
        // second anchor: a dx of 53 gives runs of 10, 20, 30, 40 and 53, not 50.
        run = k < 4 ? run + float(du) : float(dx);
        LinePoint& e = points[2 * k + 1];
        // Upward on the screen, as y grows downwards. In a 0..100 plot with anchors (10,90) and
        // (90,40), ray 0 has run 16 and meets the top at x = 38. Ray 4 has run 80 and would meet
        // it at x = 154, so it ends on the right side at (100,34).
        if (y1 < y0) {
            int32_t x = TruncI(x0 + double(run) / double(y0 - y1) * double(y0 - r.top)), y = r.top;
            if (x > r.right) {
                // A ray without run beyond the right side has no end: left out.
                if (run == 0) {
                    // The ray shrinks to its start, which lies right of the plot here, so the
                    // InPlot test in DrawStraightKind drops it. Going on would divide by a run of
                    // 0.
                    SetXY(e, x0, y0);
                    continue;
                }
                x = r.right;
                y = y0 - TruncI(double(y0 - y1) / double(run) * double(r.right - x0));
            }
            SetXY(e, x, y);
        } else if (y0 == y1) {
            SetXY(e, r.right, y0);
        } else {
            int32_t x = TruncI(double(run) / double(y1 - y0) * double(r.bottom - y0) + x0), y = r.bottom;
            if (x > r.right) {
                if (run == 0) {
                    SetXY(e, x0, y0);
                    continue;
                }
                x = r.right;
                y = TruncI(double(y1 - y0) / double(run) * double(r.right - x0) + y0);
            }
            SetXY(e, x, y);
        }
    }
    // Rays 5 to 8: a growing part of the height over the full run.
    float rise = 0;
    for (int k = 0; k < 4; ++k) {
        // Adds up whole-pixel fifths of the height, whatever its direction. For anchors (10,90)
        // and (90,40) the rises are 10, 20, 30 and 40, and ray 5 ends at y = 90 - 11 = 79 on the
        // right side of a 0..100 plot.
        rise += float(std::abs(dv));
        LinePoint& e = points[11 + 2 * k];
        // No run to divide by: the ray is upright and goes to the side that the second anchor
        // points to.
        if (x0 == x1) {
            SetXY(e, x0, y1 < y0 ? r.top : r.bottom);
            continue;
        }
        if (y1 < y0) {
            int32_t x = r.right, y = y0 - TruncI(double(rise) / dx * double(r.right - x0));
            if (y < r.top) {
                if (rise == 0) {
                    SetXY(e, x0, y0);
                    continue;
                }
                y = r.top;
                x = TruncI(x0 + double(dx) / double(rise) * double(y0 - r.top));
            }
            SetXY(e, x, y);
        } else {
            int32_t x = r.right, y = TruncI(y0 + double(rise) / dx * double(r.right - x0));
            if (y > r.bottom) {
                if (rise == 0) {
                    SetXY(e, x0, y0);
                    continue;
                }
                y = r.bottom;
                x = TruncI(x0 + double(dx) / double(rise) * double(r.bottom - y0));
            }
            SetXY(e, x, y);
        }
    }
}

// Three rays from the first anchor, over the full run and at one third, two thirds and all of the
// height; the last passes through the second anchor. Points are paired as in LayoutGann, and the
// same rule holds for a second anchor to the left.
void TLine::LayoutSpeedResistance()
{
    const RECT& r = context.plot;
    const int32_t x0 = anchors[0].x, y0 = anchors[0].y, x1 = anchors[1].x, y1 = anchors[1].y;
    if (x1 < x0) return;
    const float h = float(std::abs(y1 - y0)) / 3.0f;
    const float rises[3] = {h, h + h, float(std::abs(y1 - y0))};
    const double dx = double(x1 - x0);
    for (int k = 0; k < 3; ++k) {
        const double f = rises[k];
        SetXY(points[2 * k], x0, y0);
        LinePoint& e = points[2 * k + 1];
        if (y1 < y0) {
            // Tries the top first and falls back to the right side. Anchors (10,90) and (50,30) in
            // a 0..100 plot give the first ray a rise of 20 over 40: it would meet the top at x =
            // 190, so it ends at (100,45).
            int32_t x = TruncI(x0 + dx / f * double(y0 - r.top)), y = r.top;
            if (x > r.right) {
                // No run beyond the right side: the ray has no end, left out.
                if (dx == 0) {
                    SetXY(e, x0, y0);
                    continue;
                }
                x = r.right;
                y = y0 - TruncI(f / dx * double(r.right - x0));
            }
            // The level case has to be split off before the divisions by f, because all three
            // rises are 0 there.
            SetXY(e, x, y);
        } else if (y0 == y1) {
            SetXY(e, r.right, y0);
        } else {
            int32_t x = TruncI(dx / f * double(r.bottom - y0) + x0), y = r.bottom;
            if (x > r.right) {
                if (dx == 0) {
                    SetXY(e, x0, y0);
                    continue;
                }
                x = r.right;
                y = TruncI(f / dx * double(r.right - x0) + y0);
            }
            SetXY(e, x, y);
        }
    }
}

// Draw has already selected the XOR pen mode and paints the handles itself afterwards, which is
// why the kind branches pass false for handles.
void TLine::DrawKind(HDC dc)
{
    switch (kind) {
    case LK_SINLINE:
    case LK_ARCLINE:
    case LK_GOLDLINE:
    case LK_PERLINE:
    case LK_COMPLEXPERLINE:
    case LK_FABCYCLELINE:
    case LK_CYCLELINE: DrawRatioKind(dc); break;
    case LK_LRZONE:
    case LK_LRCHANNEL: DrawRegression(dc); break;
    case LK_TEXT:
    case LK_UPARROW:
    case LK_DOWNARROW:
    case LK_TOPLEFTARROW:
    case LK_TOPRIGHTARROW:
    case LK_BOTTOMLEFTARROW:
    case LK_BOTTOMRIGHTARROW: DrawMark(dc); break;
    default: DrawStraightKind(dc); break;
    }
}

// Marks do not get here, because HitTest answers them from HitMark first.
bool TLine::HitKind(POINT p) const
{
    switch (kind) {
    case LK_SINLINE:
    case LK_ARCLINE:
    case LK_GOLDLINE:
    case LK_PERLINE:
    case LK_COMPLEXPERLINE:
    case LK_FABCYCLELINE:
    case LK_CYCLELINE: return HitRatioKind(p);
    case LK_LRZONE:
    case LK_LRCHANNEL: return HitRegression(p);
    default: return HitStraightKind(p);
    }
}

void TLine::DrawStraightKind(HDC dc)
{
    const RECT& r = context.plot;
    const LinePoint& a = anchors[0];
    switch (kind) {
    case LK_DDLINE: DrawSolidBetween(points[0], points[1], dc, false); break;
    case LK_DOT_DOT:
        // Relayout clears clipped when the segment has no part to show; LayoutKind sets it again.
        if (clipped) DrawSolidBetween(points[0], points[1], dc, false);
        break;
    case LK_PLINE:
        DrawSolidBetween(points[4], points[5], dc, false);
        DrawSolidBetween(points[0], points[1], dc, false);
        DrawSolidBetween(points[2], points[3], dc, false);
        break;
    case LK_RECTANGLE:
        if (a.x >= r.left && anchors[1].x < r.right && a.y >= r.top && a.y < r.bottom) {
            DrawSolidBetween(points[0], points[1], dc, false);
            DrawSolidBetween(points[1], points[2], dc, false);
            DrawSolidBetween(points[2], points[3], dc, false);
            DrawSolidBetween(points[0], points[3], dc, false);
        }
        break;
    case LK_GUNSLINE:
    case LK_SRLINE: {
        if (anchors[1].x < a.x) break;
        const int rays = kind == LK_GUNSLINE ? 9 : 3;
        // The solid ray is the one through the second anchor: index 4 has the full run and height
        // in LayoutGann, index 2 the full height in LayoutSpeedResistance.
        const int solid = kind == LK_GUNSLINE ? 4 : 2;
        for (int k = 0; k < rays; ++k) {
            const LinePoint &s = points[2 * k], &e = points[2 * k + 1];
            // Ends on the border count as inside, so normally laid out rays pass; a ray from an
            // anchor outside the plot is left out whole.
            if (!InPlot(r, s) || !InPlot(r, e)) continue;
            if (k == solid)
                DrawSolidBetween(s, e, dc, false);
            else
                DrawDottedBetween(s, e, dc, false);
        }
        break;
    }
    case LK_HORIZONTAL:
        if (r.top <= a.y && a.y < r.bottom) DrawSolid(POINT{r.left, a.y}, POINT{r.right, a.y}, dc, false);
        break;
    case LK_VERTICAL:
        if (r.left <= a.x && a.x < r.right) DrawSolid(POINT{a.x, r.top}, POINT{a.x, r.bottom}, dc, false);
        break;
    case LK_BISECTOR_UP:
    case LK_BISECTOR_DOWN:
        if (r.left <= a.x && a.x < r.right && r.top <= a.y && a.y < r.bottom) {
            bool up = kind == LK_BISECTOR_UP;
            // Equal steps in x and y keep the angle, and the nearer side limits them. From (70,80)
            // upwards in a 0..100 plot, m = min(30,80) = 30 and the line ends at (100,50).
            int32_t m = std::min<int32_t>(r.right - a.x, up ? a.y - r.top : r.bottom - a.y);
            DrawSolid(POINT{a.x, a.y}, POINT{a.x + m, up ? a.y - m : a.y + m}, dc, false);
        }
        break;
    default: break;  // marks and regression kinds draw elsewhere
    }
}

// Measures against the points that the last layout left, or against the anchor for kinds without
// points, so a layout must have run before.
bool TLine::HitStraightKind(POINT p) const
{
    const RECT& r = context.plot;
    const LinePoint& a = anchors[0];
    switch (kind) {
    case LK_DDLINE:
    case LK_DOT_DOT: return Near(p, points[0], points[1]);
    case LK_PLINE: return Near(p, points[4], points[5]) || Near(p, points[0], points[1]) || Near(p, points[2], points[3]);
    case LK_RECTANGLE:
        return Near(p, points[0], points[1]) || Near(p, points[1], points[2]) || Near(p, points[2], points[3]) ||
               Near(p, points[0], points[3]);
    case LK_GUNSLINE:
    case LK_SRLINE:
        // Odd points are the ray ends; the even ones only repeat the start.
        for (int i = 1; i < pointCount; ++i)
            if (Near(p, points[0], points[i])) return true;
        return false;
    case LK_HORIZONTAL: return std::abs(p.y - a.y) <= 2 && r.left <= p.x && p.x <= r.right;
    case LK_VERTICAL: return std::abs(p.x - a.x) <= 2 && r.top <= p.y && p.y <= r.bottom;
    // The ray is followed for a fixed 10000 pixels instead of working out the plot side where the
    // drawn line stops.
    case LK_BISECTOR_UP: return Near(p, a.x, a.y, a.x + 10000, a.y - 10000);
    case LK_BISECTOR_DOWN: return Near(p, a.x, a.y, a.x + 10000, a.y + 10000);
    default: return false;
    }
}
