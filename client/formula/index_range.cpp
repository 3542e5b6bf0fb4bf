// The value range a pane is scaled to, the hit test of a pane's lines, and
// the pane geometry both share with the drawing.
#include "chart_paint.h"
#include "formula_helpers.h"
#include "vm_index.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

// Finds the lowest and highest value an indicator puts into a window of the chart, and decides
// whether a point lies on one of its outputs. Both jobs start with WindowHasData and then walk the
// window's slots, where DataBar gives the data bar of a slot or a negative number for a slot to
// skip. GetValueRange gathers outputs, draws and reference lines and can merge the indicators
// chained behind. HitTest takes minimum and maximum from its caller, or from GetValueRange for a
// relative overlay, and turns values into pixels through a PaneGeometry. Both divide bar and tower
// prices by PriceDivisor.
uint8_t KLineMode = 1;
uint8_t AntiAlias = 1;

// ---- Window -----------------------------------------------------------------

bool CVmIndex::WindowHasData(const IndexPaneWindow& w) const
{
    // The zero counts must be refused first: the unsigned "minus 1" steps below would wrap round
    // on them.
    if (computedBars == 0 || w.barCount == 0 || w.timeCount == 0 || w.count == 0 || !w.bars || !w.times) return false;
    if (w.first >= w.timeCount) return false;
    // Only bars that are both computed and present count: with 90 computed of 100 bars the last
    // one is index 89.
    uint32_t lastData = (computedBars < w.barCount ? computedBars : w.barCount) - 1;
    // Together with the return below this is an overlap test of two time spans. It does not
    // promise that a bar falls on a slot of the window, so callers still check each slot.
    if (w.times[w.first] > w.bars[lastData].time) return false;
    return w.bars[0].time <= w.times[w.End() - 1];
}

// Translates slot i of w.times into an index of w.bars. A bar at or beyond computedBars gives -1
// just as a missing one does, so a result of 0 or more is below both counts.
int32_t CVmIndex::SearchDataBar(const IndexPaneWindow& w, uint32_t i) const
{
    if (i >= w.timeCount) return -1;
    // A chart without overlaid instruments has its own bar at each slot:
    // no search for those.
    int32_t j = i < w.barCount && w.bars && w.bars[i].time == w.times[i] ? int32_t(i)
                                                                          : FindBarByTime(w.bars, w.barCount, w.times[i]);
    return j >= 0 && uint32_t(j) < computedBars && uint32_t(j) < w.barCount ? j : -1;
}

int32_t CVmIndex::PriceDivisor() const
{
    // The result is at least 1, so callers may divide by it unchecked; the upper bound keeps the
    // cast from turning negative.
    return lastStockInfo && lastStockInfo->priceDivisor > 0 && lastStockInfo->priceDivisor < 0x80000000u
               ? int32_t(lastStockInfo->priceDivisor)
               : 1;
}

// ---- Value range --------------------------------------------------------------

namespace {

// Running minimum and maximum. While any is false, lo and hi are placeholders, not a range that
// reaches zero.
struct Range {
    bool any = false;
    double lo = 0;
    double hi = 0;
    // Values that are not numbers say nothing about the scale.
    void Join(double v)
    {
        if (!std::isfinite(v)) return;
        if (!any) {
            lo = hi = v;
            any = true;
        } else {
            if (v < lo) lo = v;
            if (v > hi) hi = v;
        }
    }
    void JoinLow(double v) { Join(v); }
    void JoinHigh(double v) { Join(v); }
};

// Highest edge of a tower. States 3 and 6 have both parts: their top comes from the upper pair
// here and their bottom from the lower pair in TowerLower. HitTest tests the parts by the same
// states.
double TowerUpper(const TowerRecord& t)
{
    return (t.state < 4 || t.state == 6) ? std::max(t.upperTop, t.upperBottom) : std::max(t.lowerBottom, t.lowerTop);
}

double TowerLower(const TowerRecord& t)
{
    return t.state < 3 ? std::min(t.upperTop, t.upperBottom) : std::min(t.lowerBottom, t.lowerTop);
}

}  // namespace

// Returns false, with both results 0, when neither this indicator nor the chain yields a value. A
// relative overlay leaves the chain out, since it is scaled by itself.
bool CVmIndex::GetValueRange(const IndexPaneWindow& w, double* outMin, double* outMax, bool flipped, bool withChain)
{
    *outMin = 0;
    *outMax = 0;
    bool chained = false;
    if (withChain && !IsRelativeOverlay()) {
        CVmIndex* n = next;
        while (n && n->IsRelativeOverlay()) n = n->next;
        // The recursion has already merged the rest of the chain into outMin and outMax, so the
        // early return below can hand that range on when this indicator has no data here.
        if (n) chained = n->GetValueRange(w, outMin, outMax, flipped, true);
    }
    if (!WindowHasData(w)) return chained;

    Range own;
    const double divisor = PriceDivisor();
    const uint32_t end = w.End();
    // The style of an output is the same at every bar: one loop per style,
    // the window copied so that nothing of it is read again at each bar.
    const IndexPaneWindow win = w;
    for (const CVmIndexVariable* v = variables; v; v = v->next) {
        if (!(v->flags & VMVAR_OUTPUT) || !v->values) continue;
        const uint32_t room = v->valueRoom;
        switch (v->kind) {
        case VMKIND_KSTICK:
        case VMKIND_BARSTICK: {
            const BARDATA* recs = static_cast<const BARDATA*>(v->values);
            for (uint32_t i = win.first; i < end; ++i) {
                // The value block may hold fewer entries than there are bars, hence the check
                // against room before each read.
                int32_t j = DataBar(win, i);
                if (j < 0 || uint32_t(j) >= room) continue;
                own.JoinLow(recs[j].low / divisor);
                own.JoinHigh(recs[j].high / divisor);
            }
            break;
        }
        case VMKIND_TOWERSTICK: {
            const TowerRecord* recs = static_cast<const TowerRecord*>(v->values);
            bool towers = false;
            double towerHi = 0, towerLo = 0;
            for (uint32_t i = win.first; i < end; ++i) {
                int32_t j = DataBar(win, i);
                if (j < 0 || uint32_t(j) >= room) continue;
                double hi = TowerUpper(recs[j]), lo = TowerLower(recs[j]);
                if (!towers || hi > towerHi) towerHi = hi;
                if (!towers || lo < towerLo) towerLo = lo;
                towers = true;
            }
            if (towers) {
                own.JoinHigh(towerHi / divisor);
                own.JoinLow(towerLo / divisor);
            }
            break;
        }
        case VMKIND_POINTFIGURE:
            break;
        case VMKIND_COLORSTICK:
        case VMKIND_VOLSTICK:
        case VMKIND_STICK: {
            const double* values = static_cast<const double*>(v->values);
            for (uint32_t i = win.first; i < end; ++i) {
                int32_t j = DataBar(win, i);
                if (j < 0 || uint32_t(j) >= room) continue;
                // Zero joins only while the range is still empty, so the order of outputs matters.
                // Sticks of 5 and 9 alone give 0 to 9; after a line running from 3 to 8 they give
                // 3 to 9.
                double x = values[j];
                // The first stick of the range brings its base along.
                if (!own.any && std::isfinite(x)) own.Join(0);
                own.Join(x);
            }
            break;
        }
        default: {
            // A line of thickness 0 must not stretch the scale.
            if (v->thickness == 0) break;
            const double* values = static_cast<const double*>(v->values);
            for (uint32_t i = win.first; i < end; ++i) {
                int32_t j = DataBar(win, i);
                if (j >= 0 && uint32_t(j) < room) own.Join(values[j]);
            }
            break;
        }
        }
    }

    for (const CVmIndexDraw* d = draws; d; d = d->next) {
        switch (d->kind) {
        case DRAW_TEXT:
        case DRAW_ICON:
        case DRAW_BMP:
        case DRAW_NUMBER:
        case DRAW_PARTLINE:
        case DRAW_POLYLINE:
        case DRAW_SL:
            if (!d->bits || !d->values[0]) break;
            for (uint32_t i = w.first; i < end; ++i) {
                int32_t j = DataBar(w, i);
                if (j >= 0 && d->GetBit(uint32_t(j))) own.Join(d->values[0][j]);
            }
            break;
        case DRAW_FILLRGN:
        case DRAW_STICKLINE:
            if (!d->bits || !d->values[0] || !d->values[1]) break;
            // Both ends of the stick or region have to fit, so both values join at each marked
            // bar.
            for (uint32_t i = w.first; i < end; ++i) {
                int32_t j = DataBar(w, i);
                if (j >= 0 && d->GetBit(uint32_t(j))) {
                    own.Join(d->values[0][j]);
                    own.Join(d->values[1][j]);
                }
            }
            break;
        case DRAW_KLINE:
        case DRAW_BARLINE:
            // No condition bits are consulted for these kinds: every bar with data joins,
            // values[2] as the low and values[0] as the high.
            if (!d->values[0] || !d->values[2]) break;
            for (uint32_t i = w.first; i < end; ++i) {
                int32_t j = DataBar(w, i);
                if (j < 0) continue;
                own.JoinLow(d->values[2][j]);
                own.JoinHigh(d->values[0][j]);
            }
            break;
        case DRAW_LINE: {
            if (!d->bits || !d->values[0] || !d->values[2]) break;
            // Starts and ends alternate from the oldest bar on, so the pairing
            // is counted from chart bar 0.
            bool start = true;
            // Marks at slots 2, 8 and 12 with the window starting at 5: slot 2 only flips the
            // state, slot 8 is an end and joins values[2], slot 12 is a start and joins values[0].
            for (uint32_t i = 0; i < end; ++i) {
                int32_t j = DataBar(w, i);
                if (j < 0 || !d->GetBit(uint32_t(j))) continue;
                if (i >= w.first) own.Join(start ? d->values[0][j] : d->values[2][j]);
                start = !start;
            }
            break;
        }
        default:
            break;
        }
    }

    if (!own.any && !chained) return false;
    double lo = own.lo, hi = own.hi;
    if (own.any) {
        if (IsRelativeOverlay()) {
            double h = double(w.pane[3] - w.pane[1]);
            double top = 0.02, bottom = 0.03;
            if (h > 0) {
                // The margins are 2 and 3 percent but at least 7 and 14 pixels. A pane 200 high
                // gets 0.035 and 0.07, so values 10 to 18.95 have a span of 8.95 / 0.895 = 10 and
                // become 9.3 to 19.3.
                if (top * h < 7) top = 7 / h;
                if (bottom * h < 14) bottom = 14 / h;
            }
            double t = flipped ? bottom : top;  // the margin at hi's edge
            double b = flipped ? top : bottom;
            // In a very low pane the minimum margins would use up the whole height (at 20 pixels
            // 0.35 + 0.7), and the division below would give a zero or negative span.
            if (t + b >= 1) t = b = 0;
            double span = (hi - lo) / (1 - t - b);
            hi += t * span;
            lo -= b * span;
        }
        // Reference lines come after the margins, so one that widens the range lies exactly on its
        // edge.
        for (uint32_t k = 0; k < refLineCount && k < uint32_t(VMINDEX_MAX_REFLINES); ++k) {
            double r = refLines[k].value;
            if (!std::isfinite(r)) continue;
            if (r > hi)
                hi = r;
            else if (r < lo)
                lo = r;
        }
        bool sharesMainAxis = (flags & VMINDEX_PLACEMENT_MASK) == 1 && !(flags & VMINDEX_RELATIVE_OVERLAY);
        // A flat range has no usable scale, and HitTest refuses one whose maximum is not above its
        // minimum. An indicator sharing the main axis keeps its flat range.
        if (!sharesMainAxis && hi < lo + 0.0001) {
            int d = DecimalPlaces(lo);
            hi = d < 0 ? lo + std::pow(10.0, -d) : lo + 1;
        }
        // Without a chained range the results still hold the initial zeros, which must not be
        // merged in.
        if (chained) {
            if (lo < *outMin) *outMin = lo;
            if (hi > *outMax) *outMax = hi;
        } else {
            *outMin = lo;
            *outMax = hi;
        }
    }
    return true;
}

// ---- Hit test -------------------------------------------------------------------

bool CVmIndex::HitTest(FormulaPoint p, const IndexPaneWindow& w, double body, double gap, double min, double max,
                       bool flipped)
{
    // The caller's range does not apply to a relative overlay, so its own replaces both local
    // copies.
    if (IsRelativeOverlay() && !GetValueRange(w, &min, &max, flipped, false)) return false;
    if (!WindowHasData(w)) return false;
    int32_t h = w.pane[3] - w.pane[1] - HeaderBandHeight;
    // Written as !(max > min) so that a NaN limit is refused too; the last test catches a
    // difference that overflows.
    if (h < 1 || !(max > min) || !std::isfinite(max - min)) return false;
    PaneGeometry g;
    for (int k = 0; k < 4; ++k) g.pane[k] = w.pane[k];
    g.first = w.first;
    g.count = w.count;
    g.body = body;
    g.gap = gap;
    g.min = min;
    g.max = max;
    // Pixels per unit of value: 200 pixels for a range of 10 to 20 give 20.
    g.scale = h / (max - min);
    g.flip = flipped;
    const double divisor = PriceDivisor();
    const uint32_t end = w.End();
    const int32_t bodyWidth = g.BodyRight(0) - g.BodyLeft(0);
    // Accepts the ends in either order, because a flipped pane reverses them, and allows one pixel
    // beyond each.
    auto between = [](int32_t v, int32_t a, int32_t b) {
        if (a > b) std::swap(a, b);
        return a - 1 <= v && v <= b + 1;
    };
    auto near = [&](int32_t x, int32_t y) { return std::abs(p.x - x) < 4 && std::abs(p.y - y) < 4; };

    for (const CVmIndexVariable* v = variables; v; v = v->next) {
        if (!(v->flags & VMVAR_OUTPUT) || v->IsInvisible() || !v->values) continue;
        if (v->kind == VMKIND_POINTFIGURE) continue;
        if ((v->kind == VMKIND_LINE || v->kind == VMKIND_SSL_INTERNAL) && v->thickness == 0) continue;
        bool inRun = false;
        FormulaPoint prev{0, 0};
        for (uint32_t i = w.first; i < end; ++i) {
            int32_t j = DataBar(w, i);
            if (j < 0 || uint32_t(j) >= v->valueRoom) {
                // A slot without data breaks the line, so the gap between its neighbours cannot be
                // hit.
                inRun = false;
                continue;
            }
            int64_t k = int64_t(i) - w.first;
            int32_t L = g.BodyLeft(k), C = g.X(k);
            bool inBody = L - 1 <= p.x && p.x <= L + bodyWidth + 1;
            switch (v->kind) {
            case VMKIND_KSTICK:
            case VMKIND_BARSTICK: {
                const BARDATA& b = static_cast<const BARDATA*>(v->values)[j];
                if (inBody && between(p.y, g.Y(b.high / divisor), g.Y(b.low / divisor))) return true;
                break;
            }
            case VMKIND_TOWERSTICK: {
                const TowerRecord& t = static_cast<const TowerRecord*>(v->values)[j];
                if (!inBody) break;
                if ((t.state < 4 || t.state == 6) &&
                    between(p.y, g.Y(std::max(t.upperTop, t.upperBottom) / divisor),
                            g.Y(std::min(t.upperTop, t.upperBottom) / divisor)))
                    return true;
                if (t.state > 2 && between(p.y, g.Y(std::max(t.lowerBottom, t.lowerTop) / divisor),
                                           g.Y(std::min(t.lowerBottom, t.lowerTop) / divisor)))
                    return true;
                break;
            }
            case VMKIND_COLORSTICK:
            case VMKIND_VOLSTICK:
            case VMKIND_STICK: {
                double value = static_cast<const double*>(v->values)[j];
                if (!std::isfinite(value)) break;
                // Sticks stand on zero, or on the range's edge nearest to it when zero is outside:
                // for 5 to 9 the base is 5.
                double base = min > 0 ? min : (max < 0 ? max : 0);
                // A volume stick is hit across the body's width, the other kinds only within one
                // pixel of the centre.
                bool across = v->kind == VMKIND_VOLSTICK ? inBody : (C - 1 <= p.x && p.x <= C + 1);
                if (across && between(p.y, g.Y(base), g.Y(value))) return true;
                break;
            }
            case VMKIND_CIRCLEDOT:
            case VMKIND_POINTDOT:
            case VMKIND_CROSSDOT: {
                double value = static_cast<const double*>(v->values)[j];
                if (std::isfinite(value) && near(C, g.Y(value))) return true;
                break;
            }
            default: {
                double value = static_cast<const double*>(v->values)[j];
                if (!std::isfinite(value)) {
                    inRun = false;
                    break;
                }
                FormulaPoint here{C, g.Y(value)};
                if (!inRun) {
                    // The first point of a run is tested alone, as it may have no successor to
                    // form a segment with.
                    if (near(here.x, here.y)) return true;
                    inRun = true;
                    prev = here;
                } else if (here.x != prev.x || here.y != prev.y) {
                    if (IsNearSegment(p, prev, here)) return true;
                    prev = here;
                }
                break;
            }
            }
        }
    }
    return false;
}
