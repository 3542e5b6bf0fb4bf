/*
 * Turns a day's minute records of an instrument, and of other instruments laid over it, into the
 * grid rows, time lines and screen points of a trend chart. Records arrive through SetMinutes,
 * SetOverlayMinutes or LoadHistory; Layout then clears the old geometry, splits the chart into two
 * panes, lays out the price pane before the volume pane and zeroes leftover points. The volume
 * pane borrows its x from the price points, and both point mapping and cursor lookups go through
 * the grid rows, so that order matters. With overlays the session minutes of the series are first
 * merged into one sorted axis, which is kept between layouts until its key changes.
 */
#include "tick_data.h"

#include "chart_math.h"

#include "foundation/mem_heap.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/refer_mgr.h"
#include "marketdata/stock_lookup.h"
#include "platform/windows/msgbox.h"
#include "views/view_helpers.h"
#include "views/view_host.h"
#include "views/view_records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace trend_math;

namespace {

// Hour first, then minute: one 64-bit comparison.
bool AxisLess(const AXISTIME& a, uint32_t minute, uint32_t hour)
{
    return (uint64_t(a.hour) << 32 | a.minute) < (uint64_t(hour) << 32 | minute);
}

}  // namespace

// Gives how many raw price steps make one step of the last decimal shown, from the digit count of
// the divisor less the decimals. A divisor of 1000 has 4 digits; with 2 decimals shown the power
// is 4 - 2 - 1 = 1 and the unit is 10.
int32_t GetPriceUnit(const VIEW_ATTR_15& attr)
{
    const STKINFO* info = GetStockInfo(attr.stock);
    // An unknown instrument gives 1, so callers can divide by the result without a test for zero.
    if (!info) return 1;
    // Byte 1 of the record is the number of decimals shown.
    int32_t digits = 1;
    for (uint32_t d = info->priceDivisor; d >= 10; d /= 10) ++digits;
    int32_t power = digits - int32_t(info->serverByte) - 1;
    int32_t unit = 1;
    // The cap of 9 keeps the product within 32 bits; a power of zero or below leaves the unit at
    // 1.
    for (int32_t i = 0; i < power && i < 9; ++i) unit *= 10;
    return unit;
}

// Binary search for an exact stamp, -1 when it is not there. The axis must be sorted by hour, then
// minute.
int32_t FindTimeAxisIndex(const AXISTIME* axis, uint32_t count, uint32_t minute, uint32_t hour)
{
    if (!axis || count == 0) return -1;
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (AxisLess(axis[mid], minute, hour))
            lo = mid + 1;
        else
            hi = mid;
    }
    // The search stops at the first entry not before the key, which may be the end of the axis or
    // a later time, so the entry has to be compared before its index is given.
    if (lo < count && axis[lo].hour == hour && axis[lo].minute == minute) return int32_t(lo);
    return -1;
}

// The lower bound of a key: where it would go to keep the axis sorted. With 9:30, 9:31 and 9:33 on
// the axis, 9:32 gives 2. A stamp already there gives its own index, so a caller that wants no
// duplicates must compare before it inserts.
int32_t TimeAxisInsertPos(const AXISTIME* axis, uint32_t count, uint32_t minute, uint32_t hour)
{
    if (!axis || count == 0) return 0;
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (AxisLess(axis[mid], minute, hour))
            lo = mid + 1;
        else
            hi = mid;
    }
    return int32_t(lo);
}

namespace {

// The lower bound of a key searched from a starting index: the keys of one
// series come in rising order, so each search starts where the last ended.
// A key before the start falls back to the binary search.
uint32_t LowerBoundFrom(const AXISTIME* axis, uint32_t count, uint32_t from, uint32_t minute, uint32_t hour)
{
    // A start past the end is pulled back, which keeps the read of the entry before it inside the
    // axis.
    if (from > count) from = count;
    // If the entry before the start is at or after the key, the answer lies further left and a
    // forward walk would miss it.
    if (from > 0 && !AxisLess(axis[from - 1], minute, hour)) return uint32_t(TimeAxisInsertPos(axis, count, minute, hour));
    while (from < count && AxisLess(axis[from], minute, hour)) ++from;
    return from;
}

}  // namespace

namespace {

// trunc(num / den) as the division gives it, from the kept inverse of den:
// the product lies within a few units in the last place of the quotient, so
// where it is not that close to a whole number both truncate alike; near
// one (and for large values) the division decides.
inline int32_t TruncQuotient(double num, double den, double inverse)
{
    const double q = num * inverse;
    // The range test keeps the cast to 32 bits defined; anything outside it goes to the division.
    if (q > -1e9 && q < 1e9) {
        const int32_t t = int32_t(q);
        // The margin is 2^-40 of the quotient, far wider than the rounding error of a double. 10 /
        // 4 gives 2.5, well clear of a whole number, and returns 2 at once; 6 / 3 lands on or
        // beside 2 and is left to the division.
        const double rest = std::fabs(q - t), margin = std::fabs(q) * 0x1p-40;
        if (rest > margin && rest < 1.0 - margin) return t;
    }
    return Trunc(num / den);
}

}  // namespace

namespace {

// The session minutes m(0..N-1) of a type, walking its sessions once; where
// a session table is malformed (an end before its start) the market's own
// index lookup answers index by index.
int32_t SessionMinutes(const TMarketData& m, uint8_t type, int32_t n, uint32_t* out, int32_t room)
{
    // Writes no more than the room given, so the count returned can be below n.
    const int32_t count = std::min(n, room);
    const MKTTYPE& ty = m.info.types[type];
    bool walk = ty.sessionCount > 0;
    // An empty session, its end equal to its start, still counts as well formed and simply adds no
    // minutes.
    for (int i = 0; i < ty.sessionCount; ++i) walk = walk && ty.sessionEnd[i] >= ty.sessionStart[i];
    if (!walk) {
        for (int32_t k = 0; k < count; ++k) out[k] = m.IndexToMinute(uint16_t(k), type);
        return count;
    }
    int32_t k = 0;
    // Session ends are exclusive: one from 570 to 690 yields 570 through 689, 120 minutes. Both
    // loops test the count, so a full buffer stops the walk in mid-session.
    for (int i = 0; i < ty.sessionCount && k < count; ++i)
        for (uint32_t minute = ty.sessionStart[i]; minute < ty.sessionEnd[i] && k < count; ++minute) out[k++] = minute;
    // Sessions that add up to fewer minutes than n return the smaller number, which SessionStamps
    // takes as a sign to leave out the closing stamp.
    return k;
}

}  // namespace

// Fills out with the stamps of a trading day in minutes from midnight, normally one per minute
// plus one for the close, and returns how many were written. An unknown market or instrument, no
// buffer or an empty day gives 0.
int32_t SessionStamps(const STKPTR& stock, bool nightAxis, uint32_t* out, int32_t room)
{
    TMarketData* m = MarketOf(stock);
    const STKINFO* info = GetStockInfo(stock);
    if (!m || !info || !out || room <= 0) return 0;
    const uint8_t type = info->type;
    const int32_t n = m->GetMinutesPerDay(type);
    if (n <= 0) return 0;
    // On an axis that holds a night session, a market without one is moved a day on: 9:30 is 570 +
    // 1440 = 2010, which splits into hour 33, minute 30. AddTimeLine takes the 24 hours off again
    // for the label.
    const uint32_t shift = nightAxis && !m->HasNightSession() ? 1440 : 0;
    // m(0..N-1) from the sessions, m(N) one after the last minute.
    int32_t written = SessionMinutes(*m, type, n, out, room);
    // The closing stamp is added only when the whole day was written and there is room for one
    // more.
    if (written == n && written < room) {
        out[written] = out[written - 1] + 1u;
        ++written;
    }
    // Closes the gap at a break by stamping the first minute after it with the end of the session
    // before. With sessions 570 to 690 and 780 to 900, the stamp after 689 is min(780, 690) = 690.
    uint32_t prev = 0;
    for (int32_t k = 0; k < written; ++k) {
        const uint32_t minute = out[k] + shift;
        out[k] = k == 0 ? minute : std::min(minute, prev + 1);
        // Keeps the minute before the adjustment, so the stamp after 690 in that example is 781
        // and not 691.
        prev = minute;
    }
    return written;
}

_TickData::_TickData() = default;

_TickData::~_TickData()
{
    Release(minutes);
    for (OverlaySeries& o : overlays) Release(o.data);
    Release(points);
    for (TRENDPOINT*& p : overlayPoints) Release(p);
    Release(volumeBars);
    Release(averageLine);
    Release(strengthBars);
    Release(openInterestLine);
    Release(timeAxis);
    Release(stampCache);
}

// Gives the address of the buffer pointer that belongs to an index, so TrimPoints can walk the
// buffers side by side with wrote and dirty.
TRENDPOINT** _TickData::PointBufferAt(int32_t b)
{
    switch (b) {
    case BUF_POINTS: return &points;
    case BUF_VOLUME: return &volumeBars;
    case BUF_AVERAGE: return &averageLine;
    case BUF_STRENGTH: return &strengthBars;
    case BUF_INTEREST: return &openInterestLine;
    // The remaining indexes are BUF_OVERLAY plus a slot; the caller has to keep the slot within
    // the overlay array.
    default: return &overlayPoints[b - BUF_OVERLAY];
    }
}

// Replaces the day of the instrument. Null or empty input empties the series and still returns
// true; false means that the buffer could not be had.
bool _TickData::SetMinutes(const TRENDDATA* records, int32_t count, const VIEW_ATTR_15& attr)
{
    // New records may change the stamps, so the next layout with overlays has to build the axis
    // again.
    axisKept = false;
    // Set to zero before the allocation, so a failure leaves an empty day and not the old count.
    minuteCount = 0;
    if (!Ensure(minutes, TREND_MINUTE_ROOM)) {
        NoMemoryBox();
        return false;
    }
    if (records && count > 0) {
        // The buffer holds one day; a longer source is cut to it.
        minuteCount = CumulativeToDelta(STKPTR(), records, std::min(count, TREND_MINUTE_ROOM), minutes);
        // The instrument changes only along with records; an empty call leaves the earlier one in
        // place.
        stock = attr.stock;
        // The extremes are compared through the divisor before the first
        // layout takes it.
        if (const STKINFO* info = GetStockInfo(stock)) {
            decimals = info->serverByte;
            priceDivisor = info->priceDivisor;
        }
    }
    return true;
}

// Replaces the records of one overlay slot. An empty input leaves the slot with count 0, which the
// layout loops skip, and does not touch the overlay flag or the number of slots.
bool _TickData::SetOverlayMinutes(const TRENDDATA* records, int32_t count, const STKPTR& overlay, int32_t slot)
{
    if (!SlotOk(slot)) return false;
    axisKept = false;
    OverlaySeries& o = overlays[slot];
    o.count = 0;
    if (!Ensure(o.data, TREND_MINUTE_ROOM)) {
        NoMemoryBox();
        return false;
    }
    if (records && count > 0) {
        hasOverlays = 1;
        // The slot filled last sets how many slots the other methods visit: filling slot 1 makes
        // it 2. Slots therefore have to be filled in rising order for all of them to be seen.
        overlayCount = uint32_t(slot) + 1;
        o.count = CumulativeToDelta(STKPTR(), records, std::min(count, TREND_MINUTE_ROOM), o.data);
        overlayStocks[slot] = overlay;
    }
    return true;
}

// Loads a day from records that are copied as they stand, without the CumulativeToDelta step of
// SetMinutes, and empties the overlay series. The buffers of all slots are claimed here, so a
// later SetOverlayCount has room to work with.
bool _TickData::LoadHistory(const TRENDDATA* records, int32_t count, const VIEW_ATTR_15& attr)
{
    const STKINFO* info = GetStockInfo(attr.stock);
    TMarketData* m = MarketOf(attr.stock);
    if (info && m) {
        decimals = info->serverByte;
        priceDivisor = info->priceDivisor;
        // One place per minute and one for the close: a day of 240 minutes has 241 places.
        axisCount = uint32_t(m->GetMinutesPerDay(info->type)) + 1;
    }
    axisKept = false;
    minuteCount = 0;
    if (!Ensure(minutes, TREND_MINUTE_ROOM)) {
        NoMemoryBox();
        return false;
    }
    for (OverlaySeries& o : overlays) {
        o.count = 0;
        if (!Ensure(o.data, TREND_MINUTE_ROOM)) {
            NoMemoryBox();
            return false;
        }
    }
    if (records && count > 0) {
        minuteCount = std::min(count, TREND_MINUTE_ROOM);
        // Counts are in records and the copy in bytes; the count was cut to the buffer's room just
        // before.
        std::memcpy(static_cast<void*>(minutes), records, size_t(minuteCount) * sizeof(TRENDDATA));
    }
    return true;
}

// The number of overlay points a reader may use. It stays 0 until a layout has created the point
// buffer of the slot, even when records are already loaded.
int32_t _TickData::GetOverlayCount(int32_t slot) const
{
    if (!SlotOk(slot) || !overlayPoints[slot] || uint32_t(slot) >= overlayCount) return 0;
    return overlays[slot].count;
}

void _TickData::SetOverlayCount(int32_t slot, int32_t n)
{
    // The count is held to the room of the record buffer, and a slot that has no buffer yet can
    // only be given 0.
    if (SlotOk(slot)) overlays[slot].count = std::clamp(n, 0, overlays[slot].data ? TREND_MINUTE_ROOM : 0);
}

void _TickData::ClearOverlays()
{
    hasOverlays = 0;
    // A zero slot count is what hides the overlays; their record buffers and counts stay for
    // reuse.
    overlayCount = 0;
    for (STKPTR& s : overlayStocks) s = STKPTR::None();
    // With the overlays gone, a later set that makes the axis too long may be reported again.
    axisRefused = false;
    axisKept = false;
}

// True when the instrument's market or that of an overlay in use has a night session. The answer
// is shared by all series of a build, because it decides which of them SessionStamps moves by a
// day.
bool _TickData::NightAxis(const STKPTR& own) const
{
    if (TMarketData* m = MarketOf(own); m && m->HasNightSession()) return true;
    if (!hasOverlays) return false;
    for (uint32_t s = 0; s < overlayCount && s < uint32_t(TREND_OVERLAY_SLOTS); ++s)
        if (TMarketData* m = MarketOf(overlayStocks[s]); m && m->HasNightSession()) return true;
    return false;
}

void _TickData::RefuseAxis()
{
    // Reported once: every paint lays out again until the posted removal
    // has run, and the user is told only once.
    if (axisRefused) return;
    // Raised before the notices go out, so a layout that runs before the removal is done stops at
    // the test above.
    axisRefused = true;
    if (owner) owner->PostOverlayRemoval();
    // PostMessageA only queues the message, so its handler does not run inside this call.
    if (ViewHost* host = GetViewHost())
        if (HWND main = host->MainWindowHandle()) PostMessageA(main, WM_OVERLAY_AXIS_REFUSED, 0, 0);
}

// Builds the merged axis: the instrument's own stamps come first, then each overlay's stamps are
// moved to the instrument's time zone and inserted where they are missing. It also writes hour and
// minute into the points. Returns false when memory runs out or the axis grows past its limit.
bool _TickData::BuildTimeAxis(const STKPTR& own)
{
    // One static buffer serves every series in turn, so the own stamps must be on the axis before
    // the first overlay is read, and two builds must not run at the same time.
    static uint32_t stamps[TREND_MINUTE_ROOM + 1];
    // Whatever the outcome, the axis kept from an earlier build is gone.
    axisKept = false;
    const bool night = NightAxis(own);
    const int32_t ownCount = SessionStamps(own, night, stamps, TREND_MINUTE_ROOM + 1);
    // At least one entry, because the growth below doubles the capacity and could not get away
    // from zero.
    uint32_t capacity = uint32_t(ownCount > 0 ? ownCount : 1);
    // A block of just the starting size is reused; one that grew in an earlier build is released
    // and allocated anew, so that capacity matches the block.
    if (timeAxis && MemSize(timeAxis) == int32_t(capacity * sizeof(AXISTIME))) {
        std::memset(static_cast<void*>(timeAxis), 0, capacity * sizeof(AXISTIME));
    } else {
        Release(timeAxis);
        timeAxis = static_cast<AXISTIME*>(MemAlloc(int32_t(capacity * sizeof(AXISTIME))));
        if (!timeAxis) {
            // A zero count keeps readers away from the axis that is no longer there.
            axisCount = 0;
            NoMemoryBox("内存不足，图形无法显示。  ");
            return false;
        }
    }
    axisCount = 0;
    for (int32_t k = 0; k < ownCount; ++k) {
        // The minute comes first in the pair: stamp 570 becomes {30, 9}.
        timeAxis[k] = {stamps[k] % 60, stamps[k] / 60};
        if (points && k < minuteCount) {
            points[k].hour = int32_t(stamps[k] / 60);
            points[k].minute = int32_t(stamps[k] % 60);
        }
    }
    // Minutes beyond the session have no stamp.
    const int32_t ownPoints = std::min(minuteCount, TREND_POINT_ROOM);
    if (points) {
        for (int32_t k = std::max(ownCount, 0); k < ownPoints; ++k) points[k].hour = points[k].minute = 0;
        // These writes happen outside the counts of the layout's point loops. Raising the dirty
        // mark makes TrimPoints clear them if the layout fails or fills fewer points.
        dirty[BUF_POINTS] = std::max(dirty[BUF_POINTS], ownPoints);
    }
    axisCount = uint32_t(ownCount);

    int32_t stampKey = -1, stampCount = 0;
    TMarketData* ownMarket = MarketOf(own);
    const int32_t ownZone = ownMarket ? ownMarket->info.timeZone : 0;
    for (uint32_t s = 0; s < overlayCount && s < uint32_t(TREND_OVERLAY_SLOTS); ++s) {
        const OverlaySeries& o = overlays[s];
        if (!o.data || o.count <= 0) continue;
        TMarketData* m = MarketOf(overlayStocks[s]);
        // The difference of the zones is taken off the hour. An overlay in zone 9 under an
        // instrument in zone 8 has a shift of 1, so its 10:00 lands on the axis at 9:00.
        const int32_t shift = (m ? m->info.timeZone : 0) - ownZone;
        // Overlays of one market and type share their stamps.
        const STKINFO* info = GetStockInfo(overlayStocks[s]);
        // Market and type packed into one number; -1 stands for an unknown instrument, never
        // matches and so always fetches its stamps afresh.
        const int32_t key = info ? info->market << 8 | info->type : -1;
        if (key < 0 || key != stampKey) {
            stampCount = SessionStamps(overlayStocks[s], night, stamps, TREND_MINUTE_ROOM + 1);
            stampKey = key;
        }
        const int32_t n = stampCount;
        if (TRENDPOINT* p = overlayPoints[s]) {
            const int32_t slotPoints = std::min(o.count, TREND_POINT_ROOM);
            // Records beyond the session have no stamp; zeroing them keeps the times of an earlier
            // instrument from showing through.
            for (int32_t k = std::max(n, 0); k < slotPoints; ++k) p[k].hour = p[k].minute = 0;
            dirty[BUF_OVERLAY + s] = std::max(dirty[BUF_OVERLAY + s], slotPoints);
        }
        // Each overlay starts again at the head of the axis, since its first stamp may come before
        // the last one of the series before it.
        uint32_t from = 0;
        for (int32_t k = 0; k < n; ++k) {
            const uint32_t minute = stamps[k] % 60;
            const uint32_t hour = uint32_t(int32_t(stamps[k] / 60) - shift);
            // The whole session goes onto the axis, even where the overlay has fewer records; only
            // points with a record receive the stamp.
            if (overlayPoints[s] && k < o.count && k < TREND_POINT_ROOM) {
                overlayPoints[s][k].hour = int32_t(hour);
                overlayPoints[s][k].minute = int32_t(minute);
            }
            const int32_t at = int32_t(LowerBoundFrom(timeAxis, axisCount, from, minute, hour));
            from = uint32_t(at);
            // Tested for each stamp before it is placed. A refused axis is left half merged, and
            // the false result makes the layout fail so that it is not drawn.
            if (at > TREND_AXIS_LIMIT || axisCount > uint32_t(TREND_AXIS_LIMIT)) {
                RefuseAxis();
                return false;
            }
            // A time already on the axis is shared by the series and not inserted a second time.
            if (axisCount > 0 && uint32_t(at) < axisCount && timeAxis[at].hour == hour && timeAxis[at].minute == minute)
                continue;
            // Doubling keeps the number of copies small. The old block is freed only after its
            // entries were copied; if no larger one can be had, the axis is dropped altogether.
            if (axisCount >= capacity) {
                AXISTIME* grown = static_cast<AXISTIME*>(MemAlloc(int32_t(capacity * 2 * sizeof(AXISTIME))));
                if (!grown) {
                    Release(timeAxis);
                    axisCount = 0;
                    NoMemoryBox("内存不足，图形无法显示。  ");
                    return false;
                }
                std::memcpy(static_cast<void*>(grown), timeAxis, axisCount * sizeof(AXISTIME));
                MemFree(timeAxis);
                timeAxis = grown;
                capacity *= 2;
            }
            // Moves the entries from the insert position up by one; a stamp later than all others
            // moves nothing and is appended.
            std::memmove(static_cast<void*>(timeAxis + at + 1), timeAxis + at, (axisCount - uint32_t(at)) * sizeof(AXISTIME));
            timeAxis[at] = {minute, hour};
            ++axisCount;
        }
    }
    // A build that succeeds re-arms the report, so a later refusal is announced again.
    axisRefused = false;
    return true;
}

// Turns a price in the units of the grid rows into y by linear interpolation between the two rows
// that hold it. With 110 at y 100 and 100 at y 160, a price of 103 gives 160 - 60 x 3 / 10 = 142.
inline int32_t _TickData::MapPrice(double v) const
{
    // Over the row values and y kept beside the grid (the grid's floats
    // widened once per layout, not once per point).
    const int32_t n = priceGridCount;
    if (n <= 0) return 0;
    const double* value = rowValue;
    const int32_t* y = rowY;
    // A price above the top row is held one pixel below its line, and a grid of one row has no
    // pair to interpolate in.
    if (n == 1 || v > value[0]) return y[0] + 1;
    int32_t i;
    const int32_t h = rowHint;
    if (rowsFalling && h < n && value[h] <= v && (h == 1 || v < value[h - 1])) {
        // The pair the last lookup found: neighbouring minutes mostly fall
        // between the same two rows.
        i = h - 1;
    } else if (rowsFalling) {
        i = RowPairOf(v);
    } else {
        // Rows that do not fall have no usable order, so the pairs are tried from the top and the
        // first that holds the price is taken.
        i = -1;
        for (int32_t k = 0; k < n - 1 && i < 0; ++k)
            if (value[k + 1] <= v && v <= value[k]) i = k;
    }
    // A price below the grid, or one that no pair holds, goes two pixels above the bottom line.
    if (i < 0) return y[n - 1] - 2;
    const int32_t dist = y[i + 1] - y[i];
    int32_t off = 0;
    // Two rows of equal value would divide by zero; the offset stays 0 and the point sits at the
    // lower row.
    if (value[i] != value[i + 1]) {
        const double num = dist * (v - value[i + 1]);
        off = num == 0 ? 0 : TruncQuotient(num, value[i] - value[i + 1], rowInverse[i]);
    }
    // A price equal to the top row would cover its line, so it moves one pixel down.
    if (i == 0 && off == dist) --off;
    // Likewise a price equal to the bottom row is lifted two pixels, the same place as a price
    // below the grid.
    if (i == n - 2 && off == 0) off = 2;
    return y[i + 1] - off;
}

// The interpolation of the layout's point loops, with the rows in locals
// (stores to the points cannot touch them) and a hint of its own. It gives
// what MapPrice gives, and hands over to it where the rows are not falling
// with rising y (a collapsed pane) or are too few.
class _TickData::RowMap {
public:
    // Reads the rows through pointers into the layout, so it must be built after the rows are
    // filled and thrown away before they change.
    explicit RowMap(const _TickData& d)
        : day(d), value(d.rowValue), inverse(d.rowInverse), y(d.rowY), n(d.priceGridCount)
    {
        // The fast path needs falling values and y that never goes up from row to row; the loop
        // ends at the first pair that breaks this. Together they make the numerator below zero or
        // more.
        fast = d.rowsFalling && n >= 2;
        for (int32_t k = 0; fast && k + 1 < n; ++k) {
            fast = y[k + 1] >= y[k];
            dist[k] = double(y[k + 1] - y[k]);
        }
    }
    [[gnu::always_inline]] inline int32_t operator()(double v)
    {
        if (!fast) return day.MapPrice(v);
        // The same rule as in MapPrice for a price above the grid.
        if (v > value[0]) return y[0] + 1;
        int32_t j = hint;
        // The hint is right when its row is at or below the price and the row above it is higher;
        // otherwise the walk starts here.
        if (!(value[j] <= v && (j == 1 || v < value[j - 1]))) {
            // The first row at or below v, walked to from the last one
            // (prices hovering about a row cross it back and forth); none
            // for a value below the grid.
            if (value[j] <= v) {
                while (j > 1 && value[j - 1] <= v) --j;
            } else {
                do
                    ++j;
                while (j < n && !(value[j] <= v));
                // Returned before the hint is stored, so one price below the grid leaves the last
                // good row in place.
                if (j >= n) return y[n - 1] - 2;
            }
            hint = j;
        }
        const int32_t i = j - 1;
        int32_t off = 0;
        // An inverse of 0 marks a pair of equal rows, where there is nothing to interpolate.
        if (inverse[i] != 0) {
            const double num = dist[i] * (v - value[j]);
            if (num != 0) {
                // num >= 0 here: the quotient is truncated as the division
                // would, unless it lies too near a whole number to tell.
                const double q = num * inverse[i];
                const int32_t t = int32_t(q);
                const double rest = q - t, margin = q * 0x1p-40;
                off = rest > margin && rest < 1.0 - margin ? t : Trunc(num / (value[i] - value[j]));
            }
        }
        // These two shifts must stay the same as those in MapPrice, or a point and a lookup of the
        // same price would differ by a pixel or two.
        if (i == 0 && off == y[1] - y[0]) --off;
        if (i == n - 2 && off == 0) off = 2;
        return y[j] - off;
    }

private:
    const _TickData& day;
    const double* value;
    const double* inverse;
    const int32_t* y;
    const int32_t n;
    bool fast = false;
    // Row 1 is the lower row of the first pair; the hint must never be 0, since the row above it
    // is read.
    int32_t hint = 1;
    double dist[TREND_GRID_ROOM] = {};
};

// Takes x from the table of the layout and computes it for a place outside, such as the -1 of a
// stamp that is not on the axis.
inline int32_t _TickData::PlaceX(int32_t place) const
{
    return place >= 0 && place < placeCount ? placeX[place] : PlaceToX(place);
}

void _TickData::MakeAxisKey(const STKPTR& own, AxisKey& key) const
{
    // Keys are compared byte by byte, so padding and fields that are not set must hold the same
    // zeros each time.
    std::memset(static_cast<void*>(&key), 0, sizeof key);
    key.hasOverlays = hasOverlays;
    key.overlayCount = overlayCount;
    key.night = NightAxis(own);
    auto describe = [](AxisSeriesKey& k, const STKPTR& stock, int32_t count, bool data) {
        k.stockMarket = stock.market;
        k.stockType = stock.type;
        k.stockIndex = stock.index;
        k.count = count;
        k.hasData = data;
        const TMarketData* m = MarketOf(stock);
        k.market = m;
        // Without a market the remaining fields stay zero, which is still a key that can be
        // compared.
        if (!m) return;
        k.zone = m->info.timeZone;
        k.close = m->info.close;
        k.typeCount = m->info.typeCount;
        const STKINFO* info = GetStockInfo(stock);
        if (!info) return;
        k.hasInfo = 1;
        k.infoType = info->type;
        // The copy starts at sessionCount and takes as many bytes as k.sessions holds. The test of
        // the type keeps the index inside the market's table.
        if (info->type < MARKET_TYPE_ROOM)
            std::memcpy(k.sessions, &m->info.types[info->type].sessionCount, sizeof k.sessions);
    };
    // Series 0 is the instrument and slot s is series s + 1, the same order as the blocks of the
    // stamp cache.
    describe(key.series[0], own, minuteCount, minutes != nullptr);
    for (uint32_t s = 0; s < overlayCount && s < uint32_t(TREND_OVERLAY_SLOTS); ++s)
        describe(key.series[s + 1], overlayStocks[s], overlays[s].count, overlays[s].data != nullptr);
}

// Makes sure that the merged axis and the stamp cache fit the series now loaded. The point buffers
// must exist before the call, because the build writes the stamps into them and the cache is
// filled from there.
bool _TickData::EnsureTimeAxis(const STKPTR& own)
{
    // The axis and the stamps depend on the sessions, zones and night flag
    // of the markets, the instruments and how many minutes each holds: a
    // repaint with all of them unchanged reuses the last build.
    AxisKey key;
    MakeAxisKey(own, key);
    // The points themselves may have been cleared since, but the layout takes hour, minute and
    // place from the cache, so nothing has to be built again.
    if (axisKept && timeAxis && stampCache && std::memcmp(&key, &keptKey, sizeof key) == 0) return true;
    if (!BuildTimeAxis(own)) return false;
    // One block of TREND_POINT_ROOM stamps for the instrument and one for each slot, whether it is
    // in use or not.
    if (!Ensure(stampCache, (1 + TREND_OVERLAY_SLOTS) * TREND_POINT_ROOM)) {
        NoMemoryBox();
        return false;
    }
    // The place of each stamp on the merged axis (-1 when it is not there),
    // searched onward from the point before.
    auto keep = [this](AxisStamp* out, const TRENDPOINT* p, int32_t count) {
        uint32_t from = 0;
        for (int32_t k = 0; k < count; ++k) {
            const uint32_t minute = uint32_t(p[k].minute), hour = uint32_t(p[k].hour);
            from = LowerBoundFrom(timeAxis, axisCount, from, minute, hour);
            const bool on = from < axisCount && timeAxis[from].hour == hour && timeAxis[from].minute == minute;
            // The place is kept in 16 bits, so the length allowed for the axis must stay within
            // that range.
            out[k] = {p[k].hour, int16_t(p[k].minute), int16_t(on ? int32_t(from) : -1)};
        }
    };
    keep(stampCache, points, std::min(minuteCount, TREND_POINT_ROOM));
    for (uint32_t s = 0; s < overlayCount && s < uint32_t(TREND_OVERLAY_SLOTS); ++s)
        if (overlays[s].data && overlays[s].count > 0 && overlayPoints[s])
            keep(stampCache + (s + 1) * TREND_POINT_ROOM, overlayPoints[s], std::min(overlays[s].count, TREND_POINT_ROOM));
    // The key is kept only after both axis and cache are complete; the early returns above leave
    // axisKept false.
    keptKey = key;
    axisKept = true;
    return true;
}

// Finds the highest and lowest price over the instrument and its overlays, given in the
// instrument's raw units. There must be at least one minute: the first record is read without a
// test, which GetPriceRange makes beforehand.
void _TickData::Extremes(int32_t base, double* high, double* low) const
{
    // Both ends in one pass over the minutes (a layout wants both).
    const double divisor = priceDivisor ? double(priceDivisor) : 1.0;
    int32_t hi = minutes[0].price, lo = hi;
    for (int32_t k = 1; k < minuteCount; ++k) {
        const int32_t p = minutes[k].price;
        if (p > hi)
            hi = p;
        else if (p < lo)
            lo = p;
        // With a base given, the price that the minute's ratio in ten-thousandths stands for
        // widens the range as well.
        if (base != 0) {
            // (ratio / 10000 + 1) x base, truncated, in integers: the
            // floating form loses the last unit (0.97 x 1000 = 969.99...).
            const int32_t ratio = minutes[k].counter48;
            // Base 1000 and ratio -300 give 1000 x 9700 / 10000 = 970. The product is formed in 64
            // bits because it can exceed 32.
            const int32_t flat = ratio == 0 ? base : int32_t(int64_t(base) * (10000 + int64_t(ratio)) / 10000);
            hi = std::max(hi, flat);
            lo = std::min(lo, flat);
        }
    }
    // The winner in the day's own units, computed in integers so that a
    // price of the instrument comes back unchanged.
    double qHi = hi / divisor, qLo = lo / divisor;
    int64_t resultHi = hi, resultLo = lo;
    if (hasOverlays) {
        for (uint32_t s = 0; s < overlayCount && s < uint32_t(TREND_OVERLAY_SLOTS); ++s) {
            const OverlaySeries& o = overlays[s];
            const STKINFO* info = GetStockInfo(overlayStocks[s]);
            // An overlay without records, or without a divisor to scale by, has no say in the
            // range.
            if (!o.data || o.count <= 0 || !info || info->priceDivisor == 0) continue;
            // A price above the high cannot be below the low: one test
            // mostly, and a plain loop (the vectorised form of the two
            // reductions gathers the packed prices through the stack and
            // stalls on every record).
            int32_t wHi = o.data[0].price, wLo = wHi;
            for (int32_t k = 1; k < o.count; ++k) {
                const int32_t p = o.data[k].price;  // packed records: compared by value
                if (p > wHi)
                    wHi = p;
                else if (p < wLo)
                    wLo = p;
            }
            const double other = info->priceDivisor;
            // Series with different divisors are compared as real prices, and the winner is then
            // scaled back. An overlay high of 12345 with divisor 1000 is 12.345, which becomes
            // 1234 for an instrument with divisor 100.
            if (const double r = wHi / other; r > qHi) {
                qHi = r;
                resultHi = int64_t(wHi) * int64_t(divisor) / int64_t(info->priceDivisor);
            }
            if (const double r = wLo / other; r < qLo) {
                qLo = r;
                resultLo = int64_t(wLo) * int64_t(divisor) / int64_t(info->priceDivisor);
            }
        }
    }
    *high = double(resultHi);
    *low = double(resultLo);
}

// Works out both ends and drops one; a caller that needs high and low saves a pass with
// GetPriceRange.
int32_t _TickData::GetHighPrice(int32_t base) const
{
    int32_t high, low;
    GetPriceRange(base, &high, &low);
    return high;
}

int32_t _TickData::GetLowPrice(int32_t base) const
{
    int32_t high, low;
    GetPriceRange(base, &high, &low);
    return low;
}

void _TickData::GetPriceRange(int32_t base, int32_t* high, int32_t* low) const
{
    *high = *low = 0;
    // An empty day gives 0 for both ends.
    if (!minutes || minuteCount <= 0) return;
    double h, l;
    Extremes(base, &h, &l);
    *high = Trunc(h);
    *low = Trunc(l);
}

double _TickData::GetMaxVolume() const
{
    // Starting at zero makes an empty day return 0, the value for which the volume pane numbers
    // its rows and draws no bar height.
    double v = 0;
    for (int32_t k = 0; minutes && k < minuteCount; ++k) {
        const double x = minutes[k].volume;  // packed records: compared by value
        v = std::max(v, x);
    }
    return v;
}

uint32_t _TickData::GetMaxOpenInterest() const
{
    if (!minutes || minuteCount <= 0) return 0;
    uint32_t v = minutes[0].openInterest;
    for (int32_t k = 1; k < minuteCount; ++k) {
        const uint32_t x = minutes[k].openInterest;
        v = std::max(v, x);
    }
    return v;
}

// A minute with zero open interest pulls the minimum down to 0, so gaps have to be filled with
// FillOpenInterestGaps beforehand if they are not to count.
uint32_t _TickData::GetMinOpenInterest() const
{
    if (!minutes || minuteCount <= 0) return 0;
    uint32_t v = minutes[0].openInterest;
    for (int32_t k = 1; k < minuteCount; ++k) {
        const uint32_t x = minutes[k].openInterest;
        v = std::min(v, x);
    }
    return v;
}

// Walks from the end to the start, so a run of zeros takes the next value known: 0, 0, 50 becomes
// 50, 50, 50. Zeros at the end of the day have nothing after them and stay.
void _TickData::FillOpenInterestGaps()
{
    for (int32_t k = minuteCount - 2; minutes && k >= 0; --k)
        if (minutes[k].openInterest == 0) minutes[k].openInterest = minutes[k + 1].openInterest;
}

// Finds the slot in which index 000300 is laid over an instrument of type 0 in one of two markets;
// -1 for other instruments or when the index is not among the overlays. LayoutAverageAndStrength
// takes the strength bars from that slot.
int32_t _TickData::FindIndexOverlay(const VIEW_ATTR_15& attr) const
{
    TMarketData* m = MarketOf(attr.stock);
    const STKINFO* info = GetStockInfo(attr.stock);
    if (!m || !info || (m->marketKey != 2300 && m->marketKey != 21004) || info->type != 0) return -1;
    // The result is checked against MarketCount before it is used, so a market that was not found
    // ends in -1.
    const uint8_t stockMarket = FindMarketIndex(1000);
    const STKINFO* index = stockMarket < MarketCount ? FindStockInMarket("000300", stockMarket) : nullptr;
    if (!index) return -1;
    for (uint32_t s = 0; s < overlayCount && s < uint32_t(TREND_OVERLAY_SLOTS); ++s)
        if (overlayStocks[s].market == index->market && overlayStocks[s].index == index->index) return int32_t(s);
    return -1;
}

// Only stores the sizes; they take effect with the next layout.
void _TickData::SetMargins(int32_t left, int32_t right, int32_t title, int32_t labelWidth, int32_t bottom)
{
    leftMargin = left;
    rightMargin = right;
    titleHeight = title;
    charWidth = labelWidth;
    bottomMargin = bottom;
}

void _TickData::ClearLayout()
{
    std::memset(static_cast<void*>(priceGrid), 0, sizeof priceGrid);
    std::memset(static_cast<void*>(volumeGrid), 0, sizeof volumeGrid);
    std::memset(static_cast<void*>(timeLines), 0, sizeof timeLines);
    std::memset(static_cast<void*>(timeLabels), 0, 50 * sizeof(TIMELABEL));
    // The point buffers are not cleared here: the layout writes every field
    // of the points it fills, and TrimPoints zeroes only what the last layout
    // wrote beyond them, so a repaint does not wipe twelve buffers first.
    for (int32_t& w : wrote) w = 0;
    // Switches the table of x positions off until the price pane has checked it. The values stay,
    // since the next layout may find their key unchanged.
    placeCount = 0;
    priceGridCount = timeLineCount = volumeGridCount = timeLabelCount = 0;
    strengthCount = 0;
    openInterestRows = 0;
}

// Zeroes what an earlier layout left beyond the points just written. After 200 points and now 150,
// elements 150 to 199 are cleared and the mark drops to 150; a failed layout clears everything
// marked.
void _TickData::TrimPoints(bool failed)
{
    for (int32_t b = 0; b < BUF_COUNT; ++b) {
        TRENDPOINT* p = *PointBufferAt(b);
        const int32_t keep = failed ? 0 : wrote[b];
        if (p && keep < dirty[b]) std::memset(static_cast<void*>(p + keep), 0, size_t(dirty[b] - keep) * sizeof(TRENDPOINT));
        // A buffer that was released has nothing left to clear, so its mark goes to 0.
        dirty[b] = p ? keep : 0;
    }
}

// Recomputes all geometry from the records, margins and chart rectangle now set. On false the
// point buffers are zeroed.
bool _TickData::Layout(const VIEW_ATTR_15& attr, float ratio, int32_t rowsHalf)
{
    priceRatio = ratio;
    // The modulo holds month and day to two digits each, so the text keeps its five characters.
    if (minutes) std::snprintf(dateText, sizeof dateText, "%02d/%02d", tradeDate.month % 100, tradeDate.day % 100);
    ClearLayout();
    const bool ok = LayoutPanes(attr, ratio, rowsHalf);
    // Runs after success and failure alike, since only now are the written counts final.
    TrimPoints(!ok);
    return ok;
}

// Divides the chart at the given ratio and moves the split, or drops titles and margins, where a
// pane would be too low. It changes titleHeight and bottomMargin for the pane methods to read, so
// it must put them back before it returns.
bool _TickData::LayoutPanes(const VIEW_ATTR_15& attr, float ratio, int32_t rowsHalf)
{
    const int32_t T0 = titleHeight, B0 = bottomMargin;
    const int32_t chartHeight = Height(chartRect);
    // The ratio applies to what is left after two titles and the bottom margin. A chart from 0 to
    // 600 with titles and margin of 20 and ratio 0.5 splits at 540 x 0.5 + 40 = 310.
    const int32_t split = Trunc(chartRect.top + (chartHeight - 2 * T0 - B0) * double(ratio) + 2 * T0);
    priceRect = {chartRect.left, chartRect.top, chartRect.right, split};
    volumeRect = {chartRect.left, split, chartRect.right, chartRect.bottom};

    bool ok = true;
    // A ratio above 0.9 means a chart without a volume pane, so the height of that pane is not
    // asked for.
    if (ratio > 0.9f || (Height(priceRect) > 2 * T0 + 1 && Height(volumeRect) > T0 + B0 + 1)) {
        ok = LayoutPricePane(attr, rowsHalf);
        if (ok) LayoutVolumePane(attr);
        return ok;
    }
    if (Height(priceRect) > 2 * T0 + 1) {
        // Only the price pane is high enough: the volume pane gets the bottom.
        int32_t top;
        // The price pane can spare the room: the volume pane gets two titles and the margin.
        // Otherwise it gets one title less and its bottom margin is dropped.
        if (Height(priceRect) > 4 * T0 + 1) {
            top = chartRect.bottom - (2 * T0 + B0 + 1);
        } else {
            top = chartRect.bottom - (T0 + B0 + 1);
            bottomMargin = 0;
        }
        // Both panes share this edge and it has to be moved in both at once.
        priceRect.bottom = volumeRect.top = top;
        // The price pane may have become too low through the new split, so it is measured again
        // before its title is given up.
        if (Height(priceRect) <= 2 * T0 + 1) titleHeight = 0;
        ok = LayoutPricePane(attr, rowsHalf);
        if (Height(volumeRect) <= T0 + B0 + 1) titleHeight = 0;
        if (ok) LayoutVolumePane(attr);
    } else {
        // The price pane is too low.
        if (Height(volumeRect) > 3 * T0 + B0 + 1) priceRect.bottom = chartRect.top + 3 * T0 + 1;
        volumeRect.top = priceRect.bottom;
        if (Height(priceRect) <= 2 * T0 + 1) titleHeight = 0;
        if (Height(volumeRect) <= T0 + B0 + 1) bottomMargin = 0;
        ok = LayoutPricePane(attr, rowsHalf);
        // The title taken from the price pane comes back if the volume pane has room for it.
        if (Height(volumeRect) > T0 + bottomMargin + 1) titleHeight = T0;
        if (ok) LayoutVolumePane(attr);
    }
    // Captions of a pane that is too low are moved off the chart.
    if (Height(priceRect) <= 2 * T0 + 1) captionAnchors[0] = captionAnchors[1] = {-16, -16};
    if (Height(volumeRect) <= T0 + B0 + 1) captionAnchors[2] = {-16, -16};
    // Without this the reduced sizes would carry over into the next layout.
    titleHeight = T0;
    bottomMargin = B0;
    return ok;
}

// Spreads the places of the axis evenly over the plot width. With 241 places and a width of 720,
// place 30 lies 720 x 30 / 240 = 90 pixels right of the left margin; an axis of one place sits at
// the margin.
int32_t _TickData::PlaceToX(int32_t place) const
{
    if (place >= 0 && place < placeCount) return placeX[place];
    const int32_t W = priceRect.right - priceRect.left - leftMargin - rightMargin;
    const int32_t steps = int32_t(axisCount) - 1;
    const int32_t x = (steps > 0 ? Trunc(double(place) * W / steps) : 0) + leftMargin + priceRect.left;
    // The last place falls on the right edge and is brought one pixel inside.
    return x >= priceRect.right - rightMargin ? priceRect.right - rightMargin - 1 : x;
}

// Lays out the price pane in a fixed order: point buffers, axis, table of x, grid rows, time
// lines, points, then average and strength. An unknown instrument, lack of memory or a refused
// axis gives false.
bool _TickData::LayoutPricePane(const VIEW_ATTR_15& attr, int32_t rowsHalf)
{
    const STKINFO* info = GetStockInfo(attr.stock);
    TMarketData* m = MarketOf(attr.stock);
    if (!info || !m) return false;
    decimals = info->serverByte;
    priceDivisor = info->priceDivisor;
    bool ok = Ensure(points, TREND_POINT_ROOM);
    for (TRENDPOINT*& p : overlayPoints) ok = ok && Ensure(p, TREND_POINT_ROOM);
    if (!ok) {
        NoMemoryBox();
        return false;
    }
    // Without overlays nothing is merged, and the axis is the instrument's own day with one place
    // for the close.
    if (!hasOverlays)
        axisCount = uint32_t(m->GetMinutesPerDay(info->type)) + 1;
    else if (!EnsureTimeAxis(attr.stock))
        return false;

    // The x of every place of the axis, computed once for all series.
    // Kept from the last layout while the axis length and the pane's width
    // and margins are the same.
    placeCount = 0;
    const int32_t places = int32_t(std::min<uint32_t>(axisCount, TREND_MINUTE_ROOM + 1));
    // Holds every value that PlaceToX computes from; a new input to that formula has to be added
    // here too.
    const int32_t placeKey[5] = {int32_t(axisCount), priceRect.left, priceRect.right, leftMargin, rightMargin};
    if (!placesKept || std::memcmp(placeKey, keptPlaceKey, sizeof placeKey) != 0) {
        // placeCount is still zero at this point, which makes PlaceToX compute each position and
        // not hand back the old table.
        for (int32_t k = 0; k < places; ++k) placeX[k] = PlaceToX(k);
        std::memcpy(keptPlaceKey, placeKey, sizeof placeKey);
        placesKept = true;
    }
    placeCount = places;

    const int32_t T = titleHeight, L = leftMargin, R = rightMargin;
    captionAnchors[0] = {chartRect.left + 2, chartRect.top + 2};
    captionAnchors[1] = {priceRect.left + L + 2, chartRect.top + T + 4};
    const int32_t title[4] = {priceRect.left - 1, priceRect.top + T, priceRect.right + 1, priceRect.top + T};
    const int32_t rule[4] = {priceRect.left - 1, priceRect.bottom, priceRect.right + 1, priceRect.bottom};
    std::memcpy(titleRule, title, sizeof title);
    std::memcpy(splitRule, rule, sizeof rule);
    volumeTop = priceRatio > 0.9f ? -10 : priceRect.bottom;

    // Rows: a tall pane or a large request is held to the grid's room.
    const int32_t H = Height(priceRect) - 2 * T;
    // The number of rows is odd, so that one falls in the middle for the reference price. Without
    // a request there is one row per 60 pixels in each half: a height of 400 gives 2 x 6 + 1 = 13
    // if the room allows, and never fewer than 3.
    int32_t n = rowsHalf > 0 ? 2 * std::min(rowsHalf, (TREND_GRID_ROOM - 1) / 2) + 1
                             : 2 * std::clamp(H / 60, 1, (TREND_GRID_ROOM - 1) / 2) + 1;
    const int32_t mid = n / 2;
    const int32_t u = GetPriceUnit(attr);
    const int32_t ref = refPrice, hi = maxPrice, lo = minPrice, step = priceStep;
    // Row values are in units of the last decimal shown, so raw prices are divided by u before
    // they are compared with them.
    const int32_t refU = ref / u;
    for (int32_t k = 0; k < n; ++k) {
        GRIDROW& r = priceGrid[k];
        r.x0 = priceRect.left + L;
        r.x1 = priceRect.right - R;
        r.y0 = r.y1 = H * k / (n - 1) + priceRect.top + 2 * T;
        int32_t value;
        if (k == mid) {
            r.kind = 2;
            value = refU;
        } else if (k < mid) {
            r.kind = 1;
            // Without a step the distance from reference to high is divided evenly: reference
            // 1000, high 1100 and two rows above the middle give 1100 and 1050 at u = 1. A given
            // step counts in shown units from the reference.
            value = step == 0 ? (Trunc(double(hi - ref) * (mid - k) / mid) + ref) / u : refU + step * (mid - k);
        } else {
            r.kind = 3;
            value = step == 0 ? refU - Trunc(double(ref - lo) * (k - mid) / mid / u) : refU - (k - mid) * step;
        }
        r.value = float(value);
        // A reference of zero has no percentage and gives 0.
        r.percent = refU != 0 ? float(double(value - refU) * 100 / refU) : 0.0f;
        r.visible = 1;
    }
    priceGridCount = n;
    rowsFalling = true;
    rowHint = 1;
    for (int32_t k = 0; k < n; ++k) {
        rowValue[k] = priceGrid[k].value;
        rowY[k] = priceGrid[k].y0;
        // Equal neighbours still count as falling; only a rise, as when the high lies under the
        // reference, turns off the quick lookup.
        if (k > 0 && rowValue[k] > rowValue[k - 1]) rowsFalling = false;
    }
    for (int32_t k = 0; k + 1 < n; ++k)
        rowInverse[k] = rowValue[k] != rowValue[k + 1] ? 1.0 / (rowValue[k] - rowValue[k + 1]) : 0.0;
    // Rows closer than 18 pixels are all hidden, but they keep their values because the mapping
    // still needs them.
    if (priceGrid[1].y0 - priceGrid[0].y0 < 18)
        for (int32_t k = 0; k < n; ++k) priceGrid[k].visible = 0;

    // Without overlays this call also stamps the points with hour and minute, so the loop below
    // does not write them in that case.
    LayoutTimeLines(attr);

    // Price points of the instrument: every field is written (the buffers
    // are not cleared before a layout). With overlays the stamp and the
    // place on the merged axis come from the axis build.
    const int32_t ownPoints = std::min(minuteCount, TREND_POINT_ROOM);
    const AxisStamp* own = hasOverlays ? stampCache : nullptr;
    const double ownDivisor = priceDivisor;
    // Raw prices are rounded to the shown unit before they are mapped: with u = 10, 12346 becomes
    // (5 + 12346) / 10 = 1235.
    RowMap map(*this);
    // The y of all points first: a short loop lets the interpolations of
    // neighbouring points overlap.
    if (u == 1)
        for (int32_t k = 0; k < ownPoints; ++k) points[k].y = map(double(minutes[k].price));
    else
        for (int32_t k = 0; k < ownPoints; ++k) points[k].y = map(double((u * 5 / 10 + minutes[k].price) / u));
    for (int32_t k = 0; k < ownPoints; ++k) {
        TRENDPOINT& p = points[k];
        const TRENDDATA& d = minutes[k];
        if (own) {
            p.hour = own[k].hour;
            p.minute = own[k].minute;
            p.x = PlaceX(own[k].place);
        } else {
            p.x = PlaceX(k);
        }
        p.value = priceDivisor ? float(double(d.price) / ownDivisor) : 0.0f;
        p.price = d.price;
        p.volume = d.volume;
        p.openInterest = d.openInterest;
        p.amount = d.amount;
    }
    // Tells TrimPoints how many points are valid; what lies beyond is cleared.
    wrote[BUF_POINTS] = std::max(ownPoints, 0);
    // Overlay points, in the instrument's price scale.
    for (uint32_t s = 0; hasOverlays && s < overlayCount && s < uint32_t(TREND_OVERLAY_SLOTS); ++s) {
        const OverlaySeries& o = overlays[s];
        const STKINFO* other = GetStockInfo(overlayStocks[s]);
        // The written count of such a slot stays 0, so points from an earlier layout are wiped.
        if (!o.data || o.count <= 0) continue;
        const int32_t count = std::min(o.count, TREND_POINT_ROOM);
        const AxisStamp* stamp = stampCache + (s + 1) * TREND_POINT_ROOM;
        TRENDPOINT* out = overlayPoints[s];
        wrote[BUF_OVERLAY + s] = count;
        if (!other || other->priceDivisor == 0) {
            // Not placed: the points keep only their stamps.
            for (int32_t k = 0; k < count; ++k) {
                out[k] = TRENDPOINT{};
                out[k].hour = stamp[k].hour;
                out[k].minute = stamp[k].minute;
            }
            continue;
        }
        // Overlay prices are brought to the instrument's divisor before mapping. With D = 100 and
        // D' = 1000, a price of 12345 becomes 1234.5, and half a unit is added for rounding.
        const double D = priceDivisor, D2 = other->priceDivisor;
        const int32_t ownScale = int32_t(priceDivisor);
        // D x price / D' is the price itself when the divisors agree.
        if (u == 1 && D == D2)
            for (int32_t k = 0; k < count; ++k) out[k].y = map(double(o.data[k].price) + 0.5);
        else
            for (int32_t k = 0; k < count; ++k) {
                const double scaled = D == D2 ? double(o.data[k].price) : D * o.data[k].price / D2;
                out[k].y = map(u == 1 ? scaled + 0.5 : (scaled + u / 2.0) / u);
            }
        for (int32_t k = 0; k < count; ++k) {
            TRENDPOINT& p = out[k];
            const TRENDDATA& d = o.data[k];
            p.hour = stamp[k].hour;
            p.minute = stamp[k].minute;
            p.x = PlaceX(stamp[k].place);
            // A price over a whole divisor always fits its 32 bits.
            const double whole = d.price / D2;
            p.value = float(whole);
            p.price = int32_t(whole) * ownScale;
            p.volume = d.volume;
            p.openInterest = d.openInterest;
            p.amount = d.amount;
        }
    }
    // Comes last because the average and the strength bars take their x from the points.
    LayoutAverageAndStrength(attr, u);
    return true;
}

// Adds a time line and its label at the same index of the two arrays; the thinning in
// LayoutTimeLines relies on that pairing.
void _TickData::AddTimeLine(int32_t place, int32_t lineTime, int32_t labelHour, int32_t labelMinute, uint8_t market)
{
    // Long merged axes are held to the room of the arrays.
    if (timeLineCount >= TREND_TIME_ROOM) return;
    const int32_t x = PlaceToX(place);
    TIMELINE& line = timeLines[timeLineCount];
    line.x0 = line.x1 = x;
    // The first line reaches up to the title for two of the column kinds; the other lines start at
    // the top row of the grid.
    line.y0 = timeLineCount == 0 && (columnKind == 1 || columnKind == 2) ? priceRect.top + titleHeight
                                                                          : priceRect.top + 2 * titleHeight;
    line.y1 = priceRect.bottom;
    line.time = lineTime;
    TIMELABEL& label = timeLabels[timeLabelCount];
    // Hours of the day after are brought back to the clock: 33 becomes 9. This comes before the
    // conversion to the reference market's hour.
    int32_t hour = labelHour >= 24 ? labelHour - 24 : labelHour;
    hour = GetReferMgr().MarketHourValueToRefer(market, hour);
    // "%02u:%02u" of the hour and minute, each taken modulo 100.
    const unsigned h = unsigned(hour) % 100u, mm = unsigned(labelMinute) % 100u;
    const char text[sizeof label.text] = {char('0' + h / 10), char('0' + h % 10), ':', char('0' + mm / 10),
                                          char('0' + mm % 10), '\0', label.text[6]};
    std::memcpy(label.text, text, sizeof text);
    // Starts half a label's width to the left, which centres the text under its line.
    label.x = x - charWidth / 2;
    label.y = volumeRect.bottom - bottomMargin + 2;
    label.minute = labelMinute;
    ++timeLineCount;
    ++timeLabelCount;
}

// Places the time lines at the start, the close and the half hours, then thins out the labels.
// Without overlays the times come from the market's own sessions, with them from the merged axis.
void _TickData::LayoutTimeLines(const VIEW_ATTR_15& attr)
{
    const STKINFO* info = GetStockInfo(attr.stock);
    TMarketData* m = MarketOf(attr.stock);
    const uint8_t market = attr.stock.market;
    const int32_t last = int32_t(axisCount) - 1;
    if (!hasOverlays) {
        static uint32_t stamps[TREND_MINUTE_ROOM + 1];
        const int32_t stampCount = SessionStamps(attr.stock, m->HasNightSession(), stamps, TREND_MINUTE_ROOM + 1);
        const int32_t n = m->GetMinutesPerDay(info->type);
        int32_t prevPlace = 0;
        for (int32_t k = 0; k <= last; ++k) {
            // The place for the close has no minute of its own, so the index is held to the last
            // minute and one is added below.
            const int32_t t = m->IndexToMinute(uint16_t(std::min(k, std::max(n - 1, 0))), info->type);
            if (k < minuteCount && k < stampCount && k < TREND_POINT_ROOM) {
                points[k].hour = int32_t(stamps[k] / 60);
                points[k].minute = int32_t(stamps[k] % 60);
            }
            // A minute is labelled by its end: the one at index 29 of a day from 9:30 is 599, and
            // its line reads 600, 10:00, at place 30. The first and the last two indexes are
            // treated apart so that the day opens at place 0 and closes at the last place.
            int32_t labelTime, place;
            if (k == 0) {
                labelTime = t, place = 0;
            } else if (k < last - 1) {
                labelTime = t + 1, place = k + 1;
            } else if (k == last - 1) {
                labelTime = t, place = prevPlace;
            } else {
                labelTime = t + 1, place = k;
            }
            prevPlace = place;
            // The line's time counts hundredths of an hour: 630 minutes, 10:30, becomes 10 x 100 +
            // 50 = 1050.
            if (k == 0 || k == last || labelTime % 30 == 0)
                AddTimeLine(place, labelTime / 60 * 100 + labelTime % 60 * 100 / 60, labelTime / 60, labelTime % 60,
                            market);
        }
        // Minutes beyond the session have no stamp.
        const int32_t stamped = std::max(std::min(last + 1, stampCount), 0);
        for (int32_t k = stamped; k < minuteCount && k < TREND_POINT_ROOM; ++k) points[k].hour = points[k].minute = 0;
    } else {
        for (int32_t k = 0; k <= last; ++k) {
            const AXISTIME& a = timeAxis[k];
            if (k == 0 || k == last || a.minute == 0 || a.minute == 30)
                AddTimeLine(k, int32_t(a.hour * 100 + a.minute * 100 / 60), int32_t(a.hour), int32_t(a.minute), market);
        }
    }
    // The lines below read the first and last element, so an empty axis has to leave here.
    if (timeLineCount == 0) return;
    timeLines[0].x0 -= 1;
    timeLines[0].x1 -= 1;
    timeLabels[0].x -= 1;

    // Thinning: the smallest step at which neighbouring shown labels keep
    // their lines a label's width (and a gap) apart.
    int32_t s = 1;
    for (bool restart = true; restart && s < timeLabelCount;) {
        restart = false;
        for (int32_t i = s; i < timeLabelCount; i += s) {
            if (timeLines[i].x0 - timeLines[i - s].x0 < charWidth + 5) {
                ++s;
                restart = true;
                break;
            }
        }
    }
    // Widens the step by one if the second label shown would not share the minute of the first.
    // From 9:30 in half hours, step 3 would show 11:00; step 4 shows 11:30.
    if (s > 1 && s < timeLabelCount && timeLabels[s].minute != timeLabels[0].minute) ++s;
    // Only labels are hidden; the lines stay as they are.
    for (int32_t i = 0; i < timeLabelCount; ++i) timeLabels[i].visible = i % s == 0;
    if (columnKind == 1 || columnKind == 3) timeLines[timeLineCount - 1].y0 = priceRect.top + titleHeight;
}

// Fills the average line and the strength bars. The price points and, for an overlaid index, the
// overlay points must already have their x.
void _TickData::LayoutAverageAndStrength(const VIEW_ATTR_15& attr, int32_t u)
{
    const STKINFO* info = GetStockInfo(attr.stock);
    TMarketData* m = MarketOf(attr.stock);
    if (!Ensure(averageLine, TREND_POINT_ROOM)) {
        NoMemoryBox();
        return;
    }
    if (!Ensure(strengthBars, TREND_STRENGTH_ROOM)) {
        NoMemoryBox("内存不足, 图形无法显示。");
        return;
    }
    const uint8_t kind = m->TypeKind(info->type);
    const bool mainIndex = IsMainIndexCode(attr.stock.market, info->code);
    // Nothing is drawn for these kinds or for an empty day; releasing the buffers leaves null
    // pointers for the getters and for TrimPoints.
    if (kind == 205 || kind == 211 || (kind == 10 && !mainIndex) || minuteCount <= 0) {
        Release(averageLine);
        Release(strengthBars);
        return;
    }
    RowMap map(*this);
    // One count of difference between the two counters moves the bar by 1/300 of the price range.
    // With range 300, reference 1150 and counters 40 and 10, the bar stands at 1180.
    const double spread = double(maxPrice - minPrice) / 300;
    auto strength = [&](TRENDPOINT& bar, const TRENDDATA& d, int32_t x) {
        bar.value = float(refPrice + spread * (int32_t(uint16_t(d.counter44)) - int32_t(uint16_t(d.counter46))));
        bar.y = map(u == 1 ? bar.value : bar.value / u);
        bar.x = x;
    };
    const int32_t count = std::min(minuteCount, TREND_POINT_ROOM);
    if (mainIndex) {
        // The previous close is read only when the index lies within the market and its table
        // exists; a history day uses its own base if one is set.
        int32_t base = attr.stock.index < m->stockCount && m->reals ? m->reals[attr.stock.index].prevClose : 0;
        if (isHistory && historyBasePrice != 0) base = historyBasePrice;
        for (int32_t k = 0; k < count; ++k) {
            TRENDPOINT& a = averageLine[k];
            // The ratio is in ten-thousandths: 250 over a base of 4000 gives 4100.
            a.value = float((minutes[k].counter48 * 0.0001 + 1) * base);
            a.y = map(u == 1 ? a.value : a.value / u);
            a.x = points[k].x;
            // Bars start at element 1, because element 0 holds the reference line.
            strength(strengthBars[k + 1], minutes[k], points[k].x);
        }
        strengthCount = count;
        wrote[BUF_AVERAGE] = count;
    } else {
        const int32_t slot = FindIndexOverlay(attr);
        if (slot >= 0) {
            const OverlaySeries& o = overlays[slot];
            // One element fewer than the room, for the same reason.
            const int32_t n = std::min(o.count, TREND_STRENGTH_ROOM - 1);
            for (int32_t l = 0; l < n; ++l) strength(strengthBars[l + 1], o.data[l], overlayPoints[slot][l].x);
            strengthCount = n;
        }
        const int32_t mode = owner ? owner->GetAveragePriceMode() : AVERAGE_SERVER_FIRST;
        const double divisor = priceDivisor, unit = info->tradeUnit ? info->tradeUnit : 1;
        // The sums run on through the day, so each point averages all minutes up to its own.
        double sumA = 0, sumV = 0;
        for (int32_t k = 0; k < count; ++k) {
            const TRENDDATA& d = minutes[k];
            double value;
            // This flag is tested before the other modes and takes the average as it stands in the
            // record.
            if (mode & AVERAGE_SERVER_FIRST) {
                value = d.average;
            } else {
                switch (mode & 0xFF) {
                case AVERAGE_BY_TURNOVER:
                    sumA += unit * d.price * d.volume / divisor;
                    sumV += d.volume;
                    break;
                case AVERAGE_BY_TRADES:
                    sumA += unit * d.price / divisor;
                    sumV += 1;
                    break;
                default:
                    sumA += d.amount;
                    sumV += d.volume;
                    break;
                }
                // Brings the sum back to raw price units. Unit 100, divisor 100, price 1050 and
                // volume 3 add 3150, and 100 x 3150 / (100 x 3) is 1050 again. Until something has
                // traded the price itself is used.
                value = sumV > 0 ? divisor * sumA / (unit * sumV) : d.price;
            }
            TRENDPOINT& a = averageLine[k];
            a.value = float(value);
            a.y = map(u == 1 ? value : value / u);  // x / 1 is x: no division a point
            a.x = points[k].x;
        }
        wrote[BUF_AVERAGE] = count;
    }
    // The reference is divided as a whole number, as for the middle grid row, so the two agree.
    strengthBars[0].y = map(double(refPrice / u));
    // Element 0 holds only the reference y; bars 1.. what was filled above.
    wrote[BUF_STRENGTH] = 1 + strengthCount;
}

// Lays out the volume rows, the bars and, where the market has it, the open interest line. It
// relies on the price points for x and on the title and margin that LayoutPanes has set for this
// pane.
void _TickData::LayoutVolumePane(const VIEW_ATTR_15& attr)
{
    const int32_t T = titleHeight, B = bottomMargin, L = leftMargin, R = rightMargin;
    const int32_t H = Height(volumeRect) - T - B;
    // A pane without height keeps a row count of 0, for which YToVolume answers -1 and
    // OpenInterestToY 0.
    if (H < 1) return;
    captionAnchors[2] = {priceRect.left + L + 2, volumeRect.top + 4};
    // A tall pane is held to the grid's room.
    const int32_t n = 2 * std::clamp(H / 60, 1, (TREND_GRID_ROOM - 1) / 2);
    volumeGridCount = n + 1;
    TMarketData* m = MarketOf(attr.stock);
    const STKINFO* info = GetStockInfo(attr.stock);
    const bool withInterest = info && HasOpenInterest(m, info->type);
    // A bit of the view's property decides whether the open interest scale runs over the full
    // height or only the upper half.
    const int32_t o = (attr.property & 0x2000) ? n : n / 2;
    for (int32_t i = 0; i <= n; ++i) {
        GRIDROW& r = volumeGrid[i];
        // The bottom row is drawn across the margins as well.
        r.x0 = i == n ? priceRect.left : volumeRect.left + L;
        r.x1 = i == n ? priceRect.right : priceRect.right - R;
        r.y0 = r.y1 = H * i / n + volumeRect.top + T;
        r.percent = float(100 - i * (100 / n));
        // Without volume the rows are simply numbered down from n to 0.
        r.value = maxVolume != 0 ? float(maxVolume - i * (maxVolume / n)) : float(n - i);
        r.visible = 1;
        if (withInterest && i <= o)
            r.openInterest = int32_t(uint32_t(o - i) * (uint32_t(maxOpenInterest) - uint32_t(minOpenInterest)) / uint32_t(o) +
                                     uint32_t(minOpenInterest));
    }
    // Limits OpenInterestToY to the rows that carry a value.
    openInterestRows = withInterest ? o + 1 : 0;
    if (volumeGrid[1].y0 - volumeGrid[0].y0 < 18)
        for (int32_t i = 0; i <= n; ++i) volumeGrid[i].visible = 0;

    if (!Ensure(volumeBars, TREND_POINT_ROOM)) {
        NoMemoryBox();
        return;
    }
    // Without price points there is no x to take, and no bars are made.
    const int32_t count = points ? std::min(minuteCount, TREND_POINT_ROOM) : 0;
    // Two pixels stay free above the tallest bar. At height 102 and a maximum of 5000, a volume of
    // 2500 is 50 pixels high; a zero scale puts all bars on the base line.
    const double scale = maxVolume != 0 && H > 2 ? (H - 2) / maxVolume : 0;
    for (int32_t k = 0; k < count; ++k) {
        volumeBars[k].y = Trunc(volumeRect.bottom - B - minutes[k].volume * scale);
        volumeBars[k].x = points[k].x;
        volumeBars[k].value = float(minutes[k].volume);
    }
    // Recorded before the open interest part, which may return early.
    wrote[BUF_VOLUME] = std::max(count, 0);
    if (!withInterest) return;
    if (!Ensure(openInterestLine, TREND_POINT_ROOM)) {
        NoMemoryBox();
        return;
    }
    for (int32_t k = 0; k < count; ++k) {
        TRENDPOINT& p = openInterestLine[k];
        p.y = OpenInterestToY(minutes[k].openInterest);
        // A point at or past the right margin is brought one pixel inside.
        p.x = points[k].x >= priceRect.right - R ? volumeRect.right - R - 1 : points[k].x;
        p.value = float(minutes[k].openInterest);
    }
    wrote[BUF_INTEREST] = std::max(count, 0);
}

int32_t _TickData::RowPairOf(double v) const
{
    // Rows falling: the first pair holding v is the one above the first row
    // at or below v. Neighbouring minutes mostly fall between the same two
    // rows, so the walk starts at the row the last lookup found.
    const int32_t n = priceGridCount;
    // The number of rows may have changed since the hint was stored, so it is checked against the
    // present count.
    int32_t j = rowHint >= 1 && rowHint < n ? rowHint : 1;
    if (rowValue[j] <= v) {
        while (j > 1 && rowValue[j - 1] <= v) --j;
    } else {
        do
            ++j;
        while (j < n && !(rowValue[j] <= v));
        // A price below the last row has no pair, and the hint is left as it was.
        if (j >= n) return -1;
    }
    rowHint = j;
    return j - 1;
}

// Takes a price in the units of the grid rows, so a raw price has to be divided by GetPriceUnit
// first.
int32_t _TickData::PriceToY(double v) const { return MapPrice(v); }

// Interpolates within the rows that carry open interest. With 500 at y 20 and 400 at y 80, a value
// of 425 gives 80 - 60 x 25 / 100 = 65.
int32_t _TickData::OpenInterestToY(uint32_t v) const
{
    const int32_t n = std::min(openInterestRows, volumeGridCount);
    for (int32_t i = 0; i + 1 < n; ++i) {
        const uint32_t top = uint32_t(volumeGrid[i].openInterest), below = uint32_t(volumeGrid[i + 1].openInterest);
        if (!(below <= v && v <= top)) continue;
        const uint32_t dist = uint32_t(volumeGrid[i + 1].y0 - volumeGrid[i].y0);
        // Below 2^53 both operands are exact doubles and the rounded
        // quotient truncates to the integer quotient: the floating division
        // is the cheaper of the two.
        const uint64_t num = uint64_t(dist) * (v - below), den = top - below;
        uint32_t off = top == below                      ? 0
                       : num < (uint64_t(1) << 53) ? uint32_t(uint64_t(double(num) / double(den)))
                                                   : uint32_t(num / den);
        // Keeps the highest value one pixel below the top line.
        if (i == 0 && off == dist) --off;
        return volumeGrid[i + 1].y0 - int32_t(off);
    }
    // A value that no pair of rows holds goes to the bottom line, and to 0 when there is no grid.
    return volumeGridCount > 0 ? volumeGrid[volumeGridCount - 1].y0 : 0;
}

// The way back from y to a value, -1 outside the rows. With 110 at y 100 and 100 at y 160, y 142
// gives 100 + 10 x 18 / 60 = 103.
double trend_math::RowsToValue(const GRIDROW* rows, int32_t n, int32_t y)
{
    for (int32_t i = 0; i + 1 < n; ++i) {
        const int32_t y0 = rows[i].y0, y1 = rows[i + 1].y0;
        if (!(y0 <= y && y <= y1)) continue;
        // Rows on the same pixel have no distance to divide by, so the upper one answers.
        if (y1 == y0) return rows[i].value;
        // The span is cut to a whole number and the division is an integer one, so the result has
        // no fraction.
        const int64_t span = int64_t(double(rows[i].value) - rows[i + 1].value);
        return double(int64_t(rows[i + 1].value) + span * (y1 - y) / (y1 - y0));
    }
    return -1;
}

// The result is in the units of the price rows, the last decimal shown, and not in raw price
// units.
double _TickData::YToPrice(int32_t y) const { return RowsToValue(priceGrid, priceGridCount, y); }

double _TickData::YToVolume(int32_t y) const { return RowsToValue(volumeGrid, volumeGridCount, y); }

void _TickData::GetVolumeSpan(int32_t* top, int32_t* bottom) const
{
    // The same limit as in the layout: above it there is no volume pane, and both ends are -1.
    if (priceRatio > 0.9f) {
        *top = *bottom = -1;
        return;
    }
    *top = volumeRect.top + titleHeight;
    *bottom = volumeRect.bottom - bottomMargin;
}

void _TickData::GetVolumeRect(RECT* rect) const
{
    *rect = volumeRect;
    // Leaves out the bottom margin, where the time labels stand.
    rect->bottom -= bottomMargin;
}
