// Regression band (kind 13) and channel (kind 14): the least-squares line of
// the closes of the bars after anchor 0's bar up to anchor 1's, with heights
// measured in pixels above the plot's bottom, and the parallels through the
// highest high and the lowest low of those bars. The channel continues all
// three lines to the plot's right side.
#include "foundation/stkinfo.h"
#include "formula/formula_helpers.h"
#include "marketdata/market_files.h"
#include "marketdata/stock_lookup.h"
#include "line_geometry.h"

#include <cmath>

using linegeo::Trunc;
using linegeo::TruncI;

namespace {

void Set(LinePoint& p, int64_t x, int64_t y)
{
    p.x = int32_t(x);
    p.y = int32_t(y);
}

// Keeps the ends of segment l-r on their line while moving one end per side
// onto the plot: to the top, then to one pixel above the bottom.
void ClipEnds(LinePoint& l, LinePoint& r, const RECT& plot)
{
    const int32_t top = plot.top, bottom = plot.bottom;
    auto ratio = [](double run, double rise) { return rise == 0 ? 0.0 : run / rise; };
    if (l.y < top) {
        const double k = ratio(r.x - l.x, r.y - l.y);
        l.y = top;
        l.x = TruncI(r.x - (r.y - top) * k);
    } else if (r.y < top) {
        const double k = ratio(r.x - l.x, l.y - r.y);
        r.y = top;
        r.x = TruncI(l.x + (l.y - top) * k);
    }
    if (l.y >= bottom) {
        const double k = ratio(r.x - l.x, l.y - r.y);
        l.y = bottom - 1;
        l.x = TruncI(r.x - (l.y - r.y) * k);
    } else if (r.y >= bottom) {
        const double k = ratio(r.x - l.x, r.y - l.y);
        r.y = bottom - 1;
        r.x = TruncI(l.x + (r.y - l.y) * k);
    }
}

// Where the line through l and r, carried on to the right, meets the right
// side, or the top or bottom side when it leaves the plot there first.
LinePoint Continue(const LinePoint& l, const LinePoint& r, const RECT& plot)
{
    LinePoint e = r;
    e.x = plot.right;
    e.y = r.x == l.x ? l.y : TruncI(l.y - double(l.y - r.y) * double(plot.right - l.x) / double(r.x - l.x));
    if (e.y < plot.top) {
        e.y = plot.top;
        e.x = l.y == r.y ? l.x : TruncI(l.x + double(r.x - l.x) * double(l.y - plot.top) / double(l.y - r.y));
    } else if (e.y > plot.bottom) {
        e.y = plot.bottom;
        e.x = l.y == r.y ? l.x : TruncI(l.x + double(r.x - l.x) * double(plot.bottom - l.y) / double(r.y - l.y));
    }
    return e;
}

}  // namespace

bool TLine::FitRegression(bool channel)
{
    const CLineContext& c = context;
    if (!anchors || !points || anchorCount < 2 || !c.times || c.timeCount <= 0) return false;
    const RECT& plot = c.plot;
    const double w = c.barWidth + c.barGap;
    if (w <= 0) return false;
    const int64_t i0 = Trunc((anchors[0].x - plot.left) / w + c.firstBar);
    int64_t i1 = Trunc((anchors[1].x - plot.left) / w + c.firstBar);
    if (i1 <= i0) return false;
    if (i1 >= int64_t(c.firstBar) + c.barsShown) i1 = int64_t(c.firstBar) + c.barsShown - 1;
    const int64_t n = i1 - i0;
    const STKINFO* info = GetStockInfo(c.stock);
    const double divisor = info && info->priceDivisor ? double(info->priceDivisor) : 1.0;
    const double scale =
        c.topPrice == c.bottomPrice ? 0.0 : double(plot.bottom - plot.top) / (c.topPrice - c.bottomPrice);
    auto h = [&](int32_t raw) { return (double(raw) / divisor - c.bottomPrice) * scale; };

    int64_t sx = 0, sxx = 0, sy = 0, sxy = 0;
    int64_t iH = -1, iL = -1;
    int32_t high = 0, low = 0;
    for (int64_t i = i0 + 1; i <= i1; ++i) {
        // A bar without a record adds nothing to the sums.
        if (i < 0 || i >= c.timeCount || !c.bars) continue;
        const int32_t b = FindBarByTime(c.bars, c.barCount, c.times[i]);
        if (b < 0) continue;
        const BARDATA& bar = c.bars[b];
        const int64_t x = i - i0;
        const double v = h(bar.close);
        sx += x;
        sxx += x * x;
        sy += Trunc(v);
        sxy = Trunc(double(sxy) + double(x) * v);
        if (iH < 0 || bar.high > high) {
            iH = i;
            high = bar.high;
        }
        if (iL < 0 || bar.low < low) {
            iL = i;
            low = bar.low;
        }
    }
    if (sx * sx == n * sxx) return false;
    const double m = double(n * sxy - sx * sy) / double(n * sxx - sx * sx);
    const double k = (double(sy) - double(sx) * m) / double(n);
    auto xc = [&](int64_t i) { return plot.left + Trunc(double(i - c.firstBar) * w + c.barWidth * 0.5 + c.barGap); };
    const double cU = k + h(high) - (k + m * double(iH - i0));
    const double cL = k + h(low) - (k + m * double(iL - i0));
    const double run = double(n) * m;

    LinePoint* p = points;
    Set(p[4], xc(i0), plot.bottom - Trunc(k));
    Set(p[5], xc(i1), plot.bottom - Trunc(k + run));
    if (channel) p[7] = Continue(p[4], p[5], plot);
    ClipEnds(p[4], p[5], plot);
    anchors[0].y = p[4].y;
    anchors[1].y = p[5].y;
    Set(p[0], p[4].x, plot.bottom - Trunc(cU));
    Set(p[1], p[5].x, plot.bottom - Trunc(cU + run));
    if (channel) p[6] = Continue(p[0], p[1], plot);
    ClipEnds(p[0], p[1], plot);
    Set(p[2], p[4].x, plot.bottom - Trunc(cL));
    Set(p[3], p[5].x, plot.bottom - Trunc(cL + run));
    if (channel) p[8] = Continue(p[2], p[3], plot);
    ClipEnds(p[2], p[3], plot);
    return true;
}

void TLine::LayoutRegressionBand()
{
    fitted = pointCount >= 6 && FitRegression(false);
}

void TLine::LayoutRegressionChannel()
{
    fitted = pointCount >= 9 && FitRegression(true);
}

void TLine::DrawRegression(HDC dc)
{
    if (!fitted || !points || !anchors || !context.times || context.timeCount <= 0) return;
    const double w = context.barWidth + context.barGap;
    if (w <= 0 || Trunc((anchors[0].x - context.plot.left) / w) >= Trunc((anchors[1].x - context.plot.left) / w))
        return;
    const LinePoint* p = points;
    if (kind == LK_LRZONE) {
        DrawSolidBetween(p[4], p[5], dc, false);
        DrawDottedBetween(p[0], p[1], dc, false);
        DrawDottedBetween(p[2], p[3], dc, false);
        return;
    }
    DrawSolidBetween(p[0], p[1], dc, false);
    DrawSolidBetween(p[2], p[3], dc, false);
    DrawSolidBetween(p[4], p[5], dc, false);
    DrawDottedBetween(p[1], p[6], dc, false);
    DrawDottedBetween(p[5], p[7], dc, false);
    DrawDottedBetween(p[3], p[8], dc, false);
}

bool TLine::HitRegression(POINT q) const
{
    if (!fitted || !points) return false;
    using linegeo::Near;
    const LinePoint* p = points;
    if (kind == LK_LRZONE) return Near(q, p[4], p[5]) || Near(q, p[0], p[1]) || Near(q, p[2], p[3]);
    return Near(q, p[4], p[7]) || Near(q, p[0], p[6]) || Near(q, p[2], p[8]);
}
