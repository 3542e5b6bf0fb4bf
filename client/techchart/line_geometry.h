// Small pieces shared by the drawn-object files: truncation towards zero that
// stays defined for reals far outside the pixel range, and the 3-pixel
// nearness of a point to a segment.
#pragma once
#include "formula/formula_helpers.h"
#include "line_object.h"

#include <cmath>
#include <cstdint>

namespace linegeo {

// Drops the fraction; NaN gives 0 and huge values stop at +-1e9, far beyond
// any window, so a conversion never overflows.
inline int64_t Trunc(double v)
{
    if (std::isnan(v)) return 0;
    if (v > 1e9) return 1000000000;
    if (v < -1e9) return -1000000000;
    return int64_t(v);
}
inline int32_t TruncI(double v) { return int32_t(Trunc(v)); }

inline bool Near(POINT p, int32_t ax, int32_t ay, int32_t bx, int32_t by)
{
    return IsNearSegment(FormulaPoint{p.x, p.y}, FormulaPoint{ax, ay}, FormulaPoint{bx, by});
}
inline bool Near(POINT p, const LinePoint& a, const LinePoint& b) { return Near(p, a.x, a.y, b.x, b.y); }

// Within the rectangle, sides included.
inline bool InPlot(const RECT& r, const LinePoint& p)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

}  // namespace linegeo
