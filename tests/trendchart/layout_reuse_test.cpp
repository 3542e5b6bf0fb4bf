// What a repeated layout reuses: the row interpolation of the points gives
// the row formula's pixels exactly, and the merged time axis kept between
// layouts is the one a fresh day builds after any of its inputs changed.
#include "trend_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using namespace trend_fixture;

namespace {

int32_t TruncOrClamp(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

// The interpolation written straight from the rows: the first pair holding
// v, the offset from the division.
int32_t RowFormula(const _TickData& day, double v)
{
    const GRIDROW* g = day.GetPriceGrid();
    const int32_t n = day.GetPriceGridCount();
    if (n <= 0) return 0;
    if (n == 1 || v > double(g[0].value)) return g[0].y0 + 1;
    for (int32_t i = 0; i + 1 < n; ++i) {
        const double v0 = g[i].value, v1 = g[i + 1].value;
        if (!(v1 <= v && v <= v0)) continue;
        const int32_t dist = g[i + 1].y0 - g[i].y0;
        int32_t off = v0 == v1 ? 0 : TruncOrClamp(dist * (v - v1) / (v0 - v1));
        if (i == 0 && off == dist) --off;
        if (i == n - 2 && off == 0) off = 2;
        return g[i + 1].y0 - off;
    }
    return g[n - 1].y0 - 2;
}

// The open-interest interpolation from the rows, in unsigned integers: the
// labelled rows are the upper half of the volume grid and its middle row.
int32_t OpenInterestFormula(const _TickData& day, uint32_t v)
{
    const GRIDROW* g = day.GetVolumeGrid();
    const int32_t count = day.GetVolumeGridCount();
    const int32_t n = count > 0 ? (count - 1) / 2 + 1 : 0;
    for (int32_t i = 0; i + 1 < n; ++i) {
        const uint32_t top = uint32_t(g[i].openInterest), below = uint32_t(g[i + 1].openInterest);
        if (!(below <= v && v <= top)) continue;
        const uint32_t dist = uint32_t(g[i + 1].y0 - g[i].y0);
        uint32_t off = top == below ? 0 : uint32_t(uint64_t(dist) * (v - below) / (top - below));
        if (i == 0 && off == dist) --off;
        return g[i + 1].y0 - int32_t(off);
    }
    return count > 0 ? g[count - 1].y0 : 0;
}

struct Scale {
    int32_t hi, lo, ref, step;
};

class LayoutReuse : public TrendTree {
protected:
    // A day of cu2409 with al2409 overlaid, prices walking over and beyond
    // the scale so that points land on, between, above and below the rows.
    void Prepare(_TickData& day, const Scale& s, int32_t height, uint32_t seed)
    {
        std::mt19937 random(seed);
        const int32_t span = std::max(s.hi - s.lo, 4);
        std::uniform_int_distribution<int32_t> price(s.lo - span / 4, s.hi + span / 4);
        std::vector<TRENDDATA> own, other;
        for (int32_t k = 0; k < 300; ++k) {
            own.push_back(Minute(k % 17 == 0 ? s.ref : price(random), 10.0 * (k + 1)));
            other.push_back(Minute(price(random), 10.0 * (k + 1)));
        }
        ASSERT_TRUE(day.SetMinutes(own.data(), int32_t(own.size()), Attr(cu)));
        ASSERT_TRUE(day.SetOverlayMinutes(other.data(), int32_t(other.size()), al, 0));
        day.owner = &owner;
        day.SetChartRect({0, 0, 600, height});
        day.SetMargins(60, 50, 18, 30, 16);
        day.columnKind = 1;
        day.maxPrice = s.hi, day.minPrice = s.lo, day.refPrice = s.ref, day.priceStep = s.step;
        day.maxVolume = 3000;
        day.maxOpenInterest = 250000, day.minOpenInterest = 100000;
    }

    STKPTR cu, al;
    void SetUp() override
    {
        TrendTree::SetUp();
        cu = Stock("cu2409", 1);
        al = Stock("al2409", 1);
    }
};

TEST_F(LayoutReuse, PointsAndLookupsGiveTheRowFormulasPixels)
{
    const Scale scales[] = {
        {1030, 970, 1000, 0},              // the usual scale
        {1000, 970, 1000, 0},              // rows above the reference all equal
        {1000, 1000, 1000, 0},             // every row equal
        {1012, 988, 1000, 3},              // a price step
        {4000450, 3999550, 4000000, 0},    // large prices
        {7, 1, 3, 0},                      // rows only a few units apart
    };
    // Tall panes (61 rows), ordinary ones, tiny and collapsed ones.
    const int32_t heights[] = {2000, 700, 400, 90, 60, 30, 10};
    const float ratios[] = {0.7f, 0.95f, 0.2f};
    const int32_t halves[] = {0, 3, 30};
    uint32_t seed = 1;
    int64_t compared = 0;
    for (const Scale& s : scales)
        for (int32_t height : heights)
            for (float ratio : ratios)
                for (int32_t half : halves) {
                    _TickData day;
                    Prepare(day, s, height, seed++);
                    ASSERT_TRUE(day.Layout(Attr(cu), ratio, half));
                    SCOPED_TRACE(testing::Message() << "scale " << s.hi << "/" << s.lo << " step " << s.step << " height "
                                                    << height << " ratio " << ratio << " rows half " << half);
                    // The layout's points: own prices in whole units, the
                    // overlay's half a unit up (same divisor).
                    for (int32_t k = 0; k < day.GetMinuteCount(); ++k)
                        ASSERT_EQ(day.GetPoints()[k].y, RowFormula(day, day.GetMinutes()[k].price)) << k;
                    for (int32_t k = 0; k < day.GetOverlayCount(0); ++k)
                        ASSERT_EQ(day.GetOverlayPoints(0)[k].y, RowFormula(day, day.GetOverlayMinutes(0)[k].price + 0.5))
                            << k;
                    // Lookups of any value, in rising, falling and random order.
                    std::vector<double> values;
                    for (int32_t i = 0; i < day.GetPriceGridCount(); ++i) {
                        const double r = day.GetPriceGrid()[i].value;
                        values.insert(values.end(), {r, std::nextafter(r, 1e300), std::nextafter(r, -1e300), r + 0.5,
                                                     r - 0.5, r + 1e-9, r - 1e-9});
                    }
                    const double lo = s.lo - 10, hi = s.hi + 10;
                    for (double v = lo; v <= hi; v += 0.25) values.push_back(v);
                    for (double v = hi; v >= lo; v -= 1) values.push_back(v);
                    std::mt19937 random(seed);
                    std::uniform_real_distribution<double> any(lo, hi);
                    for (int i = 0; i < 3000; ++i) values.push_back(any(random));
                    values.insert(values.end(), {std::numeric_limits<double>::quiet_NaN(),
                                                 std::numeric_limits<double>::infinity(),
                                                 -std::numeric_limits<double>::infinity(), 0.0, -1.0});
                    for (double v : values) ASSERT_EQ(day.PriceToY(v), RowFormula(day, v)) << v;
                    compared += int64_t(values.size());
                    // Open interest over the volume grid's labelled rows.
                    std::uniform_int_distribution<uint32_t> interest(99990, 250010), anyInterest;
                    for (int i = 0; i < 2000; ++i) {
                        const uint32_t v = i % 2 ? interest(random) : anyInterest(random);
                        ASSERT_EQ(day.OpenInterestToY(v), OpenInterestFormula(day, v)) << v;
                    }
                }
    EXPECT_GT(compared, 1000000);
}

// The merged axis, every point's stamp and x: what a layout leaves.
struct AxisPicture {
    std::vector<uint64_t> axis;
    std::vector<std::vector<int32_t>> series;
    bool operator==(const AxisPicture&) const = default;
};

AxisPicture Picture(_TickData& day)
{
    AxisPicture p;
    // Without overlays the axis is the session's: its length only.
    p.axis.push_back(day.GetAxisCount());
    for (uint32_t k = 0; day.hasOverlays && k < day.GetAxisCount(); ++k)
        p.axis.push_back(uint64_t(day.GetTimeAxis()[k].hour) << 32 | day.GetTimeAxis()[k].minute);
    auto add = [&](const TRENDPOINT* points, int32_t n) {
        std::vector<int32_t> v;
        for (int32_t k = 0; points && k < n; ++k) v.insert(v.end(), {points[k].hour, points[k].minute, points[k].x});
        p.series.push_back(v);
    };
    add(day.GetPoints(), day.GetMinuteCount());
    for (int32_t s = 0; s < TREND_OVERLAY_SLOTS; ++s) add(day.GetOverlayPoints(s), day.GetOverlayCount(s));
    return p;
}

TEST_F(LayoutReuse, KeptAxisFollowsEveryChangeOfItsInputs)
{
    const STKPTR ifs = Stock("IF2409", 2), cn = Stock("CN2409", 4);
    std::vector<TRENDDATA> minutes = FlatDay(200, 1000);
    // A day of IF2409 with one overlay, laid out twice so that the second
    // layout runs on the kept axis; then one input changes.
    auto start = [&](_TickData& day, const STKPTR& overlay) {
        ASSERT_TRUE(day.SetMinutes(minutes.data(), 120, Attr(ifs)));
        ASSERT_TRUE(day.SetOverlayMinutes(minutes.data(), 150, overlay, 0));
        day.owner = &owner;
        day.SetChartRect({0, 0, 900, 500});
        day.SetMargins(60, 50, 18, 30, 16);
        day.columnKind = 1;
        day.maxPrice = 1030, day.minPrice = 970, day.refPrice = 1000;
    };
    struct Change {
        const char* what;
        std::function<void(_TickData&)> apply;
        std::function<void()> undo;
    };
    MKTINFO& sgx = MarketTable[4]->info;
    MKTINFO& cffex = MarketTable[2]->info;
    const MKTINFO sgxBefore = sgx, cffexBefore = cffex;
    const Change changes[] = {
        {"more minutes of the instrument", [&](_TickData& d) { d.SetMinuteCount(200); }, [] {}},
        {"fewer minutes of the overlay", [&](_TickData& d) { d.SetOverlayCount(0, 40); }, [] {}},
        {"another overlay stock", [&](_TickData& d) { d.overlayStocks[0] = Stock("cu2409", 1); }, [] {}},
        {"a second overlay",
         [&](_TickData& d) { ASSERT_TRUE(d.SetOverlayMinutes(minutes.data(), 100, Stock("cu2409", 1), 1)); }, [] {}},
        {"overlays dropped", [&](_TickData& d) { d.ClearOverlays(); }, [] {}},
        {"the overlay market's night session", [&](_TickData&) { sgx.close = 1440 + 120; },
         [&] { sgx = sgxBefore; }},
        {"the overlay market's zone", [&](_TickData&) { sgx.timeZone = 9; }, [&] { sgx = sgxBefore; }},
        {"the instrument's sessions", [&](_TickData&) { cffex.types[0].sessionEnd[1] = 14 * 60 + 15; },
         [&] { cffex = cffexBefore; }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        _TickData day;
        start(day, cn);
        ASSERT_TRUE(day.Layout(Attr(ifs), 0.7f, 0));
        ASSERT_TRUE(day.Layout(Attr(ifs), 0.7f, 0));
        const AxisPicture before = Picture(day);
        c.apply(day);
        ASSERT_TRUE(day.Layout(Attr(ifs), 0.7f, 0));
        const AxisPicture after = Picture(day);
        // A day given the changed inputs from the start.
        _TickData fresh;
        start(fresh, cn);
        c.apply(fresh);
        ASSERT_TRUE(fresh.Layout(Attr(ifs), 0.7f, 0));
        EXPECT_EQ(after, Picture(fresh));
        EXPECT_FALSE(after == before);  // the change shows, so the check above means something
        // And back: the day follows the inputs again.
        c.undo();
    }
}

TEST_F(LayoutReuse, ShrunkAndDroppedSeriesLeaveNoStalePoints)
{
    _TickData day;
    Prepare(day, {1030, 970, 1000, 0}, 500, 7);
    ASSERT_TRUE(day.Layout(Attr(cu), 0.7f, 0));
    // Fewer minutes, the overlay gone: what lay beyond is zero again, as
    // after a first layout.
    day.SetMinuteCount(100);
    day.SetOverlayCount(0, 0);
    ASSERT_TRUE(day.Layout(Attr(cu), 0.7f, 0));
    auto zero = [](const TRENDPOINT& p) {
        return p.x == 0 && p.y == 0 && p.value == 0 && p.hour == 0 && p.minute == 0 && p.price == 0 && p.volume == 0 &&
               p.openInterest == 0 && p.amount == 0;
    };
    for (int32_t k = 100; k < TREND_POINT_ROOM; ++k) {
        ASSERT_TRUE(zero(day.GetPoints()[k])) << k;
        ASSERT_TRUE(zero(day.GetVolumeBars()[k])) << k;
        ASSERT_TRUE(zero(day.GetAverageLine()[k])) << k;
    }
    for (int32_t k = 0; k < TREND_POINT_ROOM; ++k) ASSERT_TRUE(zero(day.GetOverlayPoints(0)[k])) << k;
    // A failed layout (no instrument) leaves no points at all.
    VIEW_ATTR_15 none = Attr(cu);
    none.stock = STKPTR::None();
    EXPECT_FALSE(day.Layout(none, 0.7f, 0));
    for (int32_t k = 0; k < TREND_POINT_ROOM; ++k) ASSERT_TRUE(zero(day.GetPoints()[k])) << k;
}

}  // namespace
