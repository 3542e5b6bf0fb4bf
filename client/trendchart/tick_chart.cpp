/*
 * Turns a list of ticks into screen geometry for two stacked panes, price above volume, and
 * answers cursor and coordinate queries from the result. SetTicks and SetArea only store their
 * input; Layout then splits the area, picks the visible window from firstTick to endTick, and
 * fills the grids and point arrays. The point arrays are indexed from firstTick, not from the
 * start of the list, so the queries are meaningful only after a Layout that matches the current
 * ticks. The price pane must be laid out before the volume pane, since it sets the visibleCount
 * that both use.
 */
#include "tick_chart.h"

#include "chart_math.h"
#include "foundation/configure_mgr.h"
#include "foundation/string_helpers.h"
#include "marketdata/market_files.h"
#include "marketdata/stock_lookup.h"
#include "views/view_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace trend_math;

namespace {

constexpr uint8_t kClrFont = 2;  // clrfont.ini

template <typename T>
bool EnsureOrReport(T*& buffer, int32_t count)
{
    if (EnsureWithSlack(buffer, count)) return true;
    NoMemoryBox();
    return false;
}

}  // namespace

// Pixels per tick: levels 0, 1, 2 and 5 give 0.25, 0.5, 1 and 4. Below 1, several ticks share one
// x.
float _Tick::ZoomOfLevel(int32_t level)
{
    if (level <= 0) return 0.25f;
    if (level == 1) return 0.5f;
    return float(level - 1);
}

_Tick::_Tick()
{
    zoom = ZoomOfLevel(ConfigureMgr::Instance()->GetInt(kClrFont, "Parameter", "TickZoomLevel", 5));
}

_Tick::~_Tick()
{
    Release(ticks);
    Release(pricePoints);
    Release(averagePoints);
    Release(volumeBars);
    Release(openInterestPoints);
}

// Copies the records, so the caller's buffer may go afterwards, and Layout may alter the copy. An
// unknown instrument leaves the previous decimals and divisor in place; a negative count or null
// records gives an empty list.
bool _Tick::SetTicks(const TICKREC* records, int32_t count, const VIEW_ATTR_15& attr)
{
    if (const STKINFO* info = GetStockInfo(attr.stock)) {
        decimals = info->serverByte;
        priceDivisor = info->priceDivisor;
    }
    if (count < 0 || (count > 0 && !records)) count = 0;
    if (!EnsureOrReport(ticks, count)) return false;
    if (count > 0) std::memcpy(ticks, records, size_t(count) * sizeof(TICKREC));
    tickCount = count;
    return true;
}

void _Tick::SetArea(const RECT& rect, int32_t left, int32_t right, int32_t title, int32_t bottom)
{
    area = rect;
    leftMargin = left;
    rightMargin = right;
    titleHeight = title;
    bottomMargin = bottom;
}

// Derived from the pane rectangles, so it has to run again each time Layout or LayoutPanes moves
// the split.
void _Tick::SetAnchors()
{
    const int32_t L = leftMargin, T = titleHeight;
    captionAnchors[0] = {area.left + 2, area.top + 3};
    captionAnchors[1] = {priceRect.left + L + 3, priceRect.top + T + 4};
    captionAnchors[2] = {volumeRect.left + L + 3, volumeRect.top + 4};
    titleRule[0] = priceRect.left;
    titleRule[1] = priceRect.top + T;
    titleRule[2] = priceRect.right;
    titleRule[3] = priceRect.top + T;
}

// With firstTick 100, zoom 4, a left margin of 50 and the pane at 0, tick 103 lands on 12 + 50 + 1
// = 63. All the point arrays use it, which keeps the curves and bars of one tick on the same x.
int32_t _Tick::PointX(int32_t j) const
{
    return Trunc((j - firstTick) * double(zoom)) + leftMargin + priceRect.left + 1;
}

// firstTick is both input and output: -1 asks for the newest ticks, and ComputeRange replaces it
// with a real index. Everything derived is reset first, so rows or limits of an earlier layout
// cannot leak into this one.
bool _Tick::Layout(const VIEW_ATTR_15& attr)
{
    std::memset(priceGrid, 0, sizeof priceGrid);
    std::memset(volumeGrid, 0, sizeof volumeGrid);
    std::memset(refLine, 0, sizeof refLine);
    maxPrice = minPrice = 0;
    maxVolume = 0;
    maxOpenInterest = minOpenInterest = 0;
    priceGridCount = visibleCount = volumeGridCount = 0;
    openInterestRows = 0;

    const int32_t T = titleHeight, B = bottomMargin, L = leftMargin, R = rightMargin;
    // Two title heights are set aside for the price pane before the ratio applies. For a height of
    // 440, titles of 15, a bottom margin of 10 and a ratio of 0.75, the split lies at 400 * 0.75 +
    // 30 = 330.
    const int32_t split = Trunc(area.top + (Height(area) - 2 * T - B) * double(priceRatio) + 2 * T);
    priceRect = {area.left, area.top, area.right, split};
    volumeRect = {area.left, split, area.right, area.bottom};
    volumeTop = split;
    // Above 0.9 the price pane takes everything but the bottom margin. The volume pane is then
    // left without plot height, and LayoutVolumePane releases its points.
    if (priceRatio > 0.9f) {
        priceRect.bottom = volumeRect.top = area.bottom - B;
        volumeTop = -10;
    }
    SetAnchors();

    const int32_t width = priceRect.right - priceRect.left - L - R;
    capacity = zoom > 0 ? std::max(0, Trunc(width / double(zoom))) : 50;
    const int32_t ninety = Trunc(0.9 * capacity);
    if (firstTick >= 0) {
        // endTick still comes from the previous layout here. A window following the end fills 90%
        // of the capacity, while one scrolled back fills all of it, so a width within one tick of
        // 90% marks a window that was following.
        const int32_t shown = endTick - firstTick;
        // A window that held every tick there was shows the start and the end
        // at once: it goes on following, however many ticks came since.
        const bool heldAll = firstTick == 0 && endTick == laidOutCount && shown < ninety;
        if (std::abs(shown - ninety) <= 1 || heldAll) firstTick = -1;
    }
    if (firstTick == -1)
        followEnd = 1;
    else if (capacity < tickCount - firstTick)
        followEnd = 0;

    // Zero counts as not reported and takes the value of the next later tick. Running backwards
    // carries one value through a whole run: 500, 0, 0, 520 becomes 500, 520, 520, 520. Zeros at
    // the very end have nothing to copy and stay.
    for (int32_t k = tickCount - 2; k >= std::max(firstTick, 0); --k)
        if (ticks[k].openInterest == 0) ticks[k].openInterest = ticks[k + 1].openInterest;

    const int32_t unit = GetPriceUnit(attr);
    ComputeRange(unit);
    // Set only after the heldAll test above, which needs the count of the previous layout.
    laidOutCount = tickCount;

    for (int32_t j = firstTick; j < endTick; ++j) {
        const uint32_t interest = ticks[j].openInterest;
        const double volume = ticks[j].volume;
        maxOpenInterest = j == firstTick ? interest : std::max(maxOpenInterest, interest);
        minOpenInterest = j == firstTick ? interest : std::min(minOpenInterest, interest);
        maxVolume = std::max(maxVolume, volume);
    }
    return LayoutPanes(attr);
}

// Chooses the visible window, then its price limits. With a capacity of 200 and 1000 ticks,
// following shows 820 to 1000, leaving a tenth of the width free for new ticks.
void _Tick::ComputeRange(int32_t unit)
{
    const int32_t c = capacity;
    const double ninety = 0.9 * c;
    if (firstTick < 0) {
        firstTick = std::max(0, Trunc(tickCount - ninety));
        endTick = tickCount;
    } else {
        // Widened before adding, since firstTick may be large enough for the sum to overflow.
        endTick = int32_t(std::min<int64_t>(int64_t(firstTick) + c, tickCount));
    }
    if (firstTick > endTick) firstTick = endTick;
    // Pulls a window that starts too late back to 90% full: a start of 950 in 1000 ticks with a
    // capacity of 200 becomes 820. Short lists simply start at 0.
    if (endTick - firstTick < ninety) firstTick = std::max(0, Trunc(endTick - ninety));

    for (int32_t j = firstTick; j < endTick; ++j) {
        const int32_t price = ticks[j].price;  // packed record: read by value
        maxPrice = j == firstTick ? price : std::max(maxPrice, price);
        minPrice = j == firstTick ? price : std::min(minPrice, price);
    }
    // The limits grow to take in the average only when it is shown. The sums must start at tick 0,
    // not at firstTick, and use the same weights as LayoutPricePane, or the drawn average could
    // leave the range found here.
    if (!showAverage || firstTick >= endTick) return;
    double sum = 0, weight = 0;
    for (int32_t j = 0; j < endTick; ++j) {
        const double w = ticks[j].volume < 0.001 ? 1.0 : ticks[j].volume;
        sum += ticks[j].price * w;
        weight += w;
        if (j < firstTick) continue;
        const double average = sum / weight;
        if (average < minPrice) minPrice = Trunc(average) - unit;
        if (average > maxPrice) maxPrice = Trunc(average) + unit;
    }
}

// Moves the split when a pane is too low to hold its titles, then lays out both panes. titleHeight
// and bottomMargin are lowered for the duration, because the pane methods read them as members,
// and are put back before the return. A failed price pane skips the volume pane.
bool _Tick::LayoutPanes(const VIEW_ATTR_15& attr)
{
    const int32_t T0 = titleHeight, B0 = bottomMargin;
    bool ok = true;
    if (priceRatio > 0.9f || (Height(priceRect) > 2 * T0 + 1 && Height(volumeRect) > T0 + B0 + 1)) {
        ok = LayoutPricePane(attr);
        if (ok) ok = LayoutVolumePane(attr);
        return ok;
    }
    if (Height(priceRect) > 2 * T0 + 1) {
        // Only the price pane is high enough: the volume pane gets the bottom.
        int32_t top;
        // With titles of 15 and a bottom margin of 10, a price pane above 61 gives the volume pane
        // 41 pixels; a lower one gives it 26, and the bottom margin is dropped to win plot height.
        if (Height(priceRect) > 4 * T0 + 1) {
            top = area.bottom - (2 * T0 + B0 + 1);
        } else {
            top = area.bottom - (T0 + B0 + 1);
            bottomMargin = 0;
        }
        priceRect.bottom = volumeRect.top = volumeTop = top;
        // Comes before titleHeight may drop to 0, so the title rule is placed with the real
        // height.
        SetAnchors();
        if (Height(priceRect) <= 2 * T0 + 1) titleHeight = 0;
        ok = LayoutPricePane(attr);
        if (Height(volumeRect) <= T0 + B0 + 1) titleHeight = 0;
        if (ok) ok = LayoutVolumePane(attr);
    } else {
        // The price pane is too low: it takes three title heights when the
        // volume pane can spare them, else two.
        priceRect.bottom = area.top + (Height(volumeRect) > 3 * T0 + B0 + 1 ? 3 * T0 + 1 : 2 * T0 + 1);
        volumeRect.top = volumeTop = priceRect.bottom;
        SetAnchors();
        if (Height(priceRect) <= 2 * T0 + 1) titleHeight = 0;
        if (Height(volumeRect) <= T0 + B0 + 1) bottomMargin = 0;
        ok = LayoutPricePane(attr);
        // The price pane may have been laid out without titles; the volume pane gets them back if
        // it has room.
        if (Height(volumeRect) > T0 + bottomMargin + 1) titleHeight = T0;
        if (ok) ok = LayoutVolumePane(attr);
    }
    // Moves captions without room off the panel instead of letting them overlap the plot.
    if (Height(priceRect) <= 2 * T0 + 1) captionAnchors[0] = captionAnchors[1] = {-16, -16};
    if (Height(volumeRect) <= T0 + B0 + 1) captionAnchors[2] = {-16, -16};
    titleHeight = T0;
    bottomMargin = B0;
    return ok;
}

// Widens the price limits until they divide evenly into 4 to 6 rows, then places the grid, the
// reference line, the price points and the average. PriceToY reads the finished grid, so the rows
// must be complete before the first point is placed.
bool _Tick::LayoutPricePane(const VIEW_ATTR_15& attr)
{
    const int32_t T = titleHeight, L = leftMargin, R = rightMargin;
    int32_t ref = ValidQuoteValue(GetBasePriceOfStock(attr.stock));
    visibleCount = std::max(0, endTick - firstTick);
    const int32_t D = int32_t(priceDivisor);
    // No visible prices: centre a range of two whole currency steps each way on the base price.
    if (maxPrice == 0 && minPrice == 0) {
        maxPrice = ref + 2 * D;
        minPrice = ref - 2 * D;
    }
    if (ref < 1) {
        if (maxPrice == 0 || minPrice == 0) {
            maxPrice = 2 * D;
            minPrice = 0;
            ref = D;
        } else {
            ref = (maxPrice + minPrice) / 2;
        }
    }

    const int32_t H = std::max(0, Height(priceRect) - 2 * T);
    int32_t rows = std::max(2 * (H / 60) + 1, 3);
    const int32_t u = GetPriceUnit(attr);
    // From here on the limits count price units, so that grid rows can fall on whole units.
    int32_t hi = maxPrice / u, lo = minPrice / u;
    // A flat price would give a range of zero, which the row arithmetic divides by.
    if (hi == lo) {
        ++hi;
        --lo;
    }
    while (rows >= 1.2 * (hi - lo)) rows = Trunc(rows * 0.8333333333333334);
    if (rows > hi - lo) {
        hi += rows - (hi - lo) / 2;
        lo -= rows - (hi - lo) / 2;
    }
    rows = std::clamp(rows, 4, 6);
    if (rows > hi - lo) {
        if (hi - lo >= 4) {
            rows = hi - lo;
        } else {
            // Spreads the missing units over both sides, with the odd one on top.
            const int32_t grow = rows - (hi - lo);
            hi += (grow + 1) / 2;
            lo -= grow - (grow + 1) / 2;
        }
    }
    // Makes the range a multiple of the row count. For 1000 to 1013 in 6 rows the remainder is 1,
    // under half of 6, so 4 rows are used; the top then rises by 3 to 1016 and the rows read 1016,
    // 1012, 1008, 1004, 1000.
    int32_t m = (hi - lo) % rows;
    if (m < rows / 2 && rows > 4) {
        rows = 4;
        m = (hi - lo) % 4;
    }
    if (m != 0) {
        // The top may come down only if the highest price still fits under it.
        if (hi - m >= maxPrice / u)
            hi -= m;
        else
            hi += rows - m;
    }
    maxPrice = hi * u;
    minPrice = lo * u;
    priceGridCount = rows + 1;

    const int32_t refU = ref / u;
    for (int32_t i = 0; i <= rows; ++i) {
        GRIDROW& r = priceGrid[i];
        r.x0 = priceRect.left + L;
        r.x1 = priceRect.right - R;
        r.y0 = r.y1 = H * i / rows + priceRect.top + 2 * T;
        const int32_t value = Trunc((maxPrice - double(maxPrice - minPrice) * i / rows) / u);
        rowValue[i] = value;
        r.value = float(value);
        // 3 marks a row below the reference price, 1 a row on or above it.
        r.kind = value < refU ? 3 : 1;
        r.percent = ref == 0 ? 0.0f : float(double(u) * (value - refU) * 100.0 / ref);
        r.visible = 1;
    }
    // Rows closer than 18 pixels are only hidden; their positions still serve PriceToY.
    if (priceGrid[1].y0 - priceGrid[0].y0 < 18)
        for (int32_t i = 0; i <= rows; ++i) priceGrid[i].visible = 0;

    // Interpolates between the two rows around the reference. With 1012 at y 100 and 1008 at y
    // 160, a reference of 1009 gives 160 - 60 * 1 / 4 = 145. Outside the range, refLine keeps the
    // zeros set by Layout.
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t v0 = rowValue[i], v1 = rowValue[i + 1];
        if (!(v1 <= refU && refU <= v0)) continue;
        const int32_t y0 = priceGrid[i].y0, y1 = priceGrid[i + 1].y0;
        const int32_t y = v0 == v1 ? y1 : y1 - Trunc(double(y1 - y0) * (refU - v1) / (v0 - v1));
        refLine[0] = priceGrid[i].x0;
        refLine[1] = y;
        refLine[2] = priceGrid[i].x1;
        refLine[3] = y;
        break;
    }

    if (!EnsureOrReport(pricePoints, visibleCount)) return false;
    for (int32_t j = firstTick; j < endTick; ++j) {
        TRENDPOINT& p = pricePoints[j - firstTick];
        const TICKREC& t = ticks[j];
        p = TRENDPOINT{};
        p.x = PointX(j);
        p.y = PriceToY(t.price / u, u);
        p.value = float(t.price / u);
        p.price = t.price;
        p.volume = t.volume;
        p.openInterest = t.openInterest;
        // The time is packed with the hour from bit 12 and the minute from bit 6, six bits each.
        p.hour = int32_t(t.time >> 12 & 0x3F);
        p.minute = int32_t(t.time >> 6 & 0x3F);
    }

    // The running average, weighted by volume (1 for a tick without one).
    bool anyVolume = false;
    for (int32_t j = 0; j < tickCount && !anyVolume; ++j) anyVolume = ticks[j].volume >= 0.001;
    // Without any volume the average is dropped altogether, and AveragePriceAt then returns 0.
    if (!anyVolume || visibleCount == 0) {
        Release(averagePoints);
        return true;
    }
    if (!EnsureOrReport(averagePoints, visibleCount)) return false;
    double sum = 0, weight = 0;
    // Starts at the first tick of the list so that scrolling does not change the average. Prices
    // 1000 with volume 3 and 1010 with volume 1 give 1002.5. Points are stored from firstTick on,
    // even when showAverage is off; values beyond the limits are held at the edge by PriceToY.
    for (int32_t j = 0; j < endTick; ++j) {
        const double w = ticks[j].volume < 0.001 ? 1.0 : ticks[j].volume;
        sum += ticks[j].price * w;
        weight += w;
        if (j < firstTick) continue;
        const double average = weight >= 0.001 ? sum / weight : sum;
        TRENDPOINT& p = averagePoints[j - firstTick];
        p = TRENDPOINT{};
        p.value = float(average);
        p.y = PriceToY(Trunc(average / u), u);
        p.x = PointX(j);
    }
    return true;
}

// v counts units of u, the same unit the grid rows were built with. Values at or beyond the limits
// are held just inside the outer lines.
int32_t _Tick::PriceToY(int32_t v, int32_t u) const
{
    const int32_t n = priceGridCount;
    if (n <= 0) return 0;
    if (u == 0) u = 1;
    if (v >= maxPrice / u || n == 1) return priceGrid[0].y0 + 1;
    if (v <= minPrice / u) return priceGrid[n - 1].y0 - 2;
    for (int32_t i = 0; i + 1 < n; ++i) {
        const int32_t v0 = rowValue[i], v1 = rowValue[i + 1];
        if (!(v1 <= v && v <= v0)) continue;
        const int32_t dist = priceGrid[i + 1].y0 - priceGrid[i].y0;
        // Measured upwards from the lower row: halfway between rows at y 100 and 160 gives 160 -
        // 30 - 1 = 129. The two adjustments after it keep the curve off the top and bottom grid
        // lines.
        int32_t off = v0 == v1 ? 0 : Trunc(double(dist) * (v - v1) / (v0 - v1));
        if (i == n - 2 && off == 0) off = 2;
        if (i == 0 && off == dist) off = dist - 2;
        return priceGrid[i + 1].y0 - off - 1;
    }
    return priceGrid[n - 1].y0 - 2;
}

// Builds a volume scale and, for instruments that have it, an open-interest scale on the same
// rows, then the bars and points. Having no height is not a failure: the points are released and
// the result is true.
bool _Tick::LayoutVolumePane(const VIEW_ATTR_15& attr)
{
    const int32_t T = titleHeight, B = bottomMargin, L = leftMargin, R = rightMargin;
    const int32_t top = volumeRect.top + T;
    const int32_t H = Height(volumeRect) - T - B;
    const int32_t bottom = volumeRect.bottom - B;
    if (H <= 0) {
        Release(volumeBars);
        Release(openInterestPoints);
        return true;
    }
    // A tall pane is held to the grid's room.
    const int32_t n = 2 * std::clamp(H / 60, 1, (TREND_GRID_ROOM - 1) / 2);
    volumeGridCount = n + 1;
    if (maxVolume < n) maxVolume = n;
    const int64_t whole = int64_t(maxVolume);
    // Rounds up to a multiple of the row count: with 4 rows, 103 becomes 104 and each row stands
    // for 26.
    if (whole % n != 0) maxVolume += double(n - whole % n);
    const double step = maxVolume / n;

    // Open-interest scale: at least h wide, then a whole number of h.
    const uint32_t h = uint32_t(n / 2);
    if (maxOpenInterest - minOpenInterest < h) {
        const uint32_t middle = minOpenInterest + (maxOpenInterest - minOpenInterest) / 2;
        // The values are unsigned, so a middle near zero must not be lowered past it.
        minOpenInterest = middle > h / 2 ? middle - h / 2 : 0;
        maxOpenInterest = minOpenInterest + h;
    }
    const uint32_t span = maxOpenInterest - minOpenInterest;
    // With h of 2, limits of 5000 and 5005 become 5000 and 5006.
    maxOpenInterest = minOpenInterest + h * ((span + h - 1) / h);

    const STKINFO* info = GetStockInfo(attr.stock);
    const bool withInterest = info && HasOpenInterest(MarketOf(attr.stock), info->type);
    const int32_t o = (attr.property & 0x2000) ? n : n / 2;
    for (int32_t i = 0; i <= n; ++i) {
        GRIDROW& r = volumeGrid[i];
        // The bottom line alone runs across both margins.
        r.x0 = i == n ? volumeRect.left : volumeRect.left + L;
        r.x1 = i == n ? volumeRect.right : volumeRect.right - R;
        r.y0 = r.y1 = H * i / n + top;
        const int32_t percent = 100 - (100 / n) * i;
        r.percent = float(percent);
        r.value = maxVolume != 0 ? float(maxVolume - i * step) : float(percent);
        r.visible = 1;
        if (withInterest && i <= o)
            r.openInterest = int32_t(uint32_t(o - i) * (maxOpenInterest - minOpenInterest) / uint32_t(o) + minOpenInterest);
    }
    openInterestRows = withInterest ? o + 1 : 0;
    if (volumeGrid[1].y0 - volumeGrid[0].y0 < 18)
        for (int32_t i = 0; i <= n; ++i) volumeGrid[i].visible = 0;

    if (!EnsureOrReport(volumeBars, visibleCount)) return false;
    // Two pixels are held back, so a bar at the scale's maximum ends just under the top line.
    const double scale = H > 2 && maxVolume != 0 ? (H - 2) / maxVolume : 0;
    for (int32_t j = firstTick; j < endTick; ++j) {
        TRENDPOINT& p = volumeBars[j - firstTick];
        p = TRENDPOINT{};
        p.y = Trunc(bottom - ticks[j].volume * scale);
        p.x = PointX(j);
        p.value = float(ticks[j].volume);
        p.volume = ticks[j].volume;
        p.price = ticks[j].side;  // a bar carries its trade side
    }
    if (!withInterest) {
        Release(openInterestPoints);
        return true;
    }
    if (!EnsureOrReport(openInterestPoints, visibleCount)) return false;
    for (int32_t j = firstTick; j < endTick; ++j) {
        TRENDPOINT& p = openInterestPoints[j - firstTick];
        p = TRENDPOINT{};
        p.y = maxOpenInterest == minOpenInterest ? bottom : OpenInterestToY(ticks[j].openInterest);
        p.x = PointX(j);
        p.value = float(ticks[j].openInterest);
        p.openInterest = ticks[j].openInterest;
    }
    return true;
}

// Finds the two labelled rows around v and interpolates upwards from the lower one. A value
// outside the scale lands on the pane's bottom line.
int32_t _Tick::OpenInterestToY(uint32_t v) const
{
    const int32_t n = std::min(openInterestRows, volumeGridCount);
    for (int32_t i = 0; i + 1 < n; ++i) {
        const uint32_t top = uint32_t(volumeGrid[i].openInterest), below = uint32_t(volumeGrid[i + 1].openInterest);
        if (!(below <= v && v <= top)) continue;
        const uint32_t dist = uint32_t(volumeGrid[i + 1].y0 - volumeGrid[i].y0);
        // The product is formed in 64 bits, as large differences in open interest would overflow
        // 32.
        uint32_t off = top == below ? 0 : uint32_t(uint64_t(dist) * (v - below) / (top - below));
        if (i == 0 && off == dist && off > 0) --off;
        return volumeGrid[i + 1].y0 - int32_t(off);
    }
    return volumeGridCount > 0 ? volumeGrid[volumeGridCount - 1].y0 : 0;
}

// At the cursor y is ignored and the tick's own price is returned, or 0 if the cursor index is
// outside the list.
double _Tick::PriceAt(int32_t y, bool atCursor) const
{
    if (atCursor) return cursorTick >= 0 && cursorTick < tickCount ? ticks[cursorTick].price : 0;
    return RowsToValue(priceGrid, priceGridCount, y);
}

double _Tick::VolumeAt(int32_t y) const { return RowsToValue(volumeGrid, volumeGridCount, y); }

// Returns an index into the visible points, not into ticks. An x between two points takes the
// right one: with points at 63 and 67, 64 selects 67. Left of the first point or right of the last
// gives -1, and where ticks share an x the first wins.
int32_t _Tick::VisibleIndexAt(int32_t x) const
{
    if (!pricePoints) return -1;
    // The list may have become shorter since the last layout.
    const int32_t n = std::min(visibleCount, tickCount - firstTick);
    for (int32_t j = 0; j < n; ++j) {
        if (pricePoints[j].x == x) return j;
        if (j + 1 < n && pricePoints[j].x < x && x <= pricePoints[j + 1].x) return j + 1;
    }
    return -1;
}

// A miss leaves the cursor where it was. The returned pointer leads into the chart's own buffer,
// which SetTicks rewrites.
TICKREC* _Tick::SetCursorAt(int32_t x)
{
    const int32_t j = VisibleIndexAt(x);
    if (j < 0) return nullptr;
    cursorTick = firstTick + j;
    cursorX = pricePoints[j].x;
    cursorY = pricePoints[j].y;
    return &ticks[cursorTick];
}

TICKREC* _Tick::CursorTo(int32_t tick, int32_t* x, int32_t* y)
{
    // Refuses while the window does not match the list, as when fewer ticks arrived without a new
    // Layout. The caller still gets the last cursor position, but a null tick.
    if (!ticks || !pricePoints || visibleCount <= 0 || firstTick < 0 || endTick > tickCount) {
        if (x) *x = cursorX;
        if (y) *y = cursorY;
        return nullptr;
    }
    // Held to the visible window, so stepping past an edge stays on the edge tick and does not
    // scroll. The range is not empty, as visibleCount was tested above.
    cursorTick = std::clamp(tick, firstTick, endTick - 1);
    const TRENDPOINT& p = pricePoints[cursorTick - firstTick];
    cursorX = p.x;
    cursorY = p.y;
    if (x) *x = cursorX;
    if (y) *y = cursorY;
    return &ticks[cursorTick];
}

TICKREC* _Tick::CursorNext(int32_t* x, int32_t* y) { return CursorTo(cursorTick + 1, x, y); }

TICKREC* _Tick::CursorPrev(int32_t* x, int32_t* y) { return CursorTo(cursorTick - 1, x, y); }

// Gives 0 both for an x off the curve and when there is no average.
int32_t _Tick::AveragePriceAt(int32_t x) const
{
    const int32_t j = VisibleIndexAt(x);
    if (j < 0 || !averagePoints) return 0;
    return Trunc(averagePoints[j].value);
}

// Spans both panes and leaves out two title heights, whereas GetPlotBounds leaves out one.
void _Tick::GetPlotRect(RECT* rect) const
{
    *rect = {area.left + leftMargin, area.top + 2 * titleHeight, area.right - rightMargin, area.bottom - bottomMargin};
}

// Includes the volume pane's title strip; GetVolumeSpan starts below it.
void _Tick::GetVolumePlotRect(RECT* rect) const
{
    *rect = {volumeRect.left + leftMargin, volumeRect.top, volumeRect.right - rightMargin,
             volumeRect.bottom - bottomMargin};
}

// The strip of bottomMargin height directly under the area of GetVolumePlotRect, so the two share
// an edge without overlapping.
void _Tick::GetTimeBandRect(RECT* rect) const
{
    *rect = {volumeRect.left + leftMargin, volumeRect.bottom - bottomMargin, volumeRect.right - rightMargin,
             volumeRect.bottom};
}

void _Tick::GetPlotBounds(int32_t* left, int32_t* right, int32_t* top, int32_t* bottom) const
{
    *left = area.left + leftMargin;
    *right = area.right - rightMargin;
    *top = area.top + titleHeight;
    *bottom = area.bottom - bottomMargin;
}

// Uses the stored title height and bottom margin, even where LayoutPanes set them to 0 while
// laying out a low pane.
void _Tick::GetVolumeSpan(int32_t* top, int32_t* bottom) const
{
    *top = volumeRect.top + titleHeight;
    *bottom = volumeRect.bottom - bottomMargin;
}
