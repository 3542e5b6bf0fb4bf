/*
 * Keeps a run of day charts, oldest first, and lays them out side by side on one shared scale.
 * SetToday and SetOverlay fill the last day, while InsertHistoryDay adds earlier days at the
 * front. Layout gives each day its column, gathers the price, volume and open interest ranges over
 * the run, rounds them to grid rows and hands them to every day. Lookups by x read the columns
 * Layout left, so it has to run again after the days change.
 */
#include "multi_trend.h"

#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "platform/windows/msgbox.h"
#include "views/view_records.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

TMarketData* MarketOf(const STKPTR& stock)
{
    return stock.market < MarketCount ? MarketTable[stock.market] : nullptr;
}

// Null for an unknown market, one without quotes or an index past its stocks, so callers test only
// the pointer.
const STKREAL* QuoteOf(const STKPTR& stock)
{
    TMarketData* m = MarketOf(stock);
    return m && m->reals && stock.index < m->stockCount ? &m->reals[stock.index] : nullptr;
}

}  // namespace

CMultiTrend::CMultiTrend()
{
    days.reserve(16);
    columns.reserve(16);
}

CMultiTrend::~CMultiTrend() { Clear(); }

void CMultiTrend::SetOwner(TrendOwner* form)
{
    owner = form;
    for (_TickData* d : days) d->owner = form;
}

_TickData* CMultiTrend::LastOrNewDay()
{
    if (!days.empty()) return days.back();
    _TickData* day = new (std::nothrow) _TickData;
    if (!day) {
        MessageBoxA(nullptr, "内存不足，图形无法显示。", "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
        return nullptr;
    }
    day->owner = owner;
    days.push_back(day);
    return day;
}

void CMultiTrend::SetToday(const TRENDDATA* records, int32_t count, const VIEW_ATTR_15& attr)
{
    // A run ending in a history day has no today to fill: only the stock is noted and the records
    // are ignored.
    if (!days.empty() && days.back()->isHistory) {
        for (_TickData* d : days) d->stock = attr.stock;
        return;
    }
    _TickData* day = LastOrNewDay();
    if (!day) return;
    const STKREAL* quote = QuoteOf(attr.stock);
    // Without a quote, or while the last price is zero, the day is loaded with no minutes.
    if (!quote || quote->last == 0) count = 0;
    day->SetMinutes(records, count, attr);
    // A market that has not told its trading day yet leaves the date the
    // chart gave the day.
    if (TMarketData* m = MarketOf(attr.stock))
        if (const DATETIME date = m->GetTradingDayDate(); date.year != 0) day->tradeDate = date;
}

bool CMultiTrend::SetOverlay(const TRENDDATA* records, int32_t count, const STKPTR& overlay, int32_t slot)
{
    if (slot < 0 || slot >= TREND_OVERLAY_SLOTS) return false;
    // A history run notes the overlay's stock in every day and returns false, as the records were
    // not loaded.
    if (!days.empty() && days.back()->isHistory) {
        for (_TickData* d : days) {
            d->hasOverlays = 1;
            d->overlayCount = uint32_t(slot) + 1;
            d->overlayStocks[slot] = overlay;
        }
        return false;
    }
    _TickData* day = LastOrNewDay();
    if (!day) return false;
    const STKREAL* quote = QuoteOf(overlay);
    if (!quote || quote->last == 0) count = 0;
    return day->SetOverlayMinutes(records, count, overlay, slot);
}

void CMultiTrend::ClearOverlays()
{
    for (_TickData* d : days) {
        d->ClearOverlays();
        d->stock = STKPTR::None();
    }
}

// Each day goes in front of those present, so days must be added from the newest back to the
// oldest to stay in time order.
bool CMultiTrend::InsertHistoryDay(const TRENDDATA* records, int32_t count, const VIEW_ATTR_15& attr)
{
    _TickData* day = new (std::nothrow) _TickData;
    if (!day) {
        MessageBoxA(nullptr, "内存不足，无法显示更多数据。", "提示", MB_OK | MB_ICONERROR | MB_TOPMOST);
        return false;
    }
    day->owner = owner;
    day->LoadHistory(records, count, attr);
    day->isHistory = 1;
    days.insert(days.begin(), day);
    return true;
}

// The run owns its days and deletes them here; the columns go too, so that DayAt finds nothing.
void CMultiTrend::Clear()
{
    for (_TickData* d : days) delete d;
    days.clear();
    columns.clear();
}

void CMultiTrend::RemoveFirstDay()
{
    if (days.empty()) return;
    delete days.front();
    days.erase(days.begin());
}

void CMultiTrend::KeepLastDay()
{
    if (days.size() < 2) return;
    // The test on i + 1 stops before the last day, whose pointer must stay valid as the only entry
    // left.
    for (size_t i = 0; i + 1 < days.size(); ++i) delete days[i];
    days.erase(days.begin(), days.end() - 1);
}

void CMultiTrend::GetPlotRect(RECT* rect) const
{
    *rect = {area.left + leftMargin, area.top + 2 * titleHeight, area.right - rightMargin, area.bottom - bottomMargin};
}

bool CMultiTrend::Layout(const VIEW_ATTR_15& attr, int32_t left, int32_t right, int32_t title, int32_t labelWidth,
                         int32_t bottom)
{
    // Zero means no value yet, both in the loop below and in GetReferencePrice, so the old ranges
    // must go first.
    minPrice = maxPrice = 0;
    maxVolume = 0;
    maxOpenInterest = minOpenInterest = 0;
    leftMargin = left, rightMargin = right, titleHeight = title, charWidth = labelWidth, bottomMargin = bottom;
    const size_t n = days.size();
    // Column kinds are 1 for a day alone, 2 for the first of several, 4 for a middle one and 3 for
    // the last.
    if (n > 0) days.front()->columnKind = n == 1 ? 1 : 2;

    const int32_t width = area.right - area.left - left - right;
    // A window narrower than its margins has no room for the days.
    const uint64_t W = width > 0 ? uint64_t(width) : 0;
    columns.clear();
    const STKINFO* info = GetStockInfo(attr.stock);
    TMarketData* market = MarketOf(attr.stock);
    if (!info || !market) return false;

    bool prices = false, interest = false;
    for (size_t i = 0; i < n; ++i) {
        _TickData* day = days[i];
        DAYCOLUMN c{area.left, area.top, area.right, area.bottom};
        // Multiplying before dividing keeps rounding from piling up: 1000 pixels over 3 days split
        // at 333, 666 and 1000, so the last column still ends at the area's edge.
        auto at = [&](size_t k) { return int32_t(W * k / n); };
        if (n == 1) {
            day->SetMargins(left, right, title, labelWidth, bottom);
            c.left = area.left + 1;
        } else if (i == 0) {
            day->SetMargins(left, 0, title, labelWidth, bottom);
            c.left = area.left + 1;
            c.right = area.left + left + at(1);
        } else if (i + 1 < n) {
            day->SetMargins(0, 0, title, labelWidth, bottom);
            // Starts one pixel after the previous column's right edge, as DayAt counts both edges
            // as inside.
            c.left = area.left + left + at(i) + 1;
            c.right = area.left + left + at(i + 1);
            day->columnKind = 4;
        } else {
            day->SetMargins(0, right, title, labelWidth, bottom);
            c.left = area.left + left + at(i) + 1;
            c.right = area.left + left + right + at(i + 1);
            day->columnKind = 3;
        }
        columns.push_back(c);
        day->SetChartRect({c.left, c.top, c.right, c.bottom});
        day->FillOpenInterestGaps();

        // A history day is measured against the base price stored with it, today against the
        // stock's present one.
        const int32_t base = day->isHistory ? day->historyBasePrice : GetBasePriceOfStock(attr.stock);
        int32_t hi, lo;
        day->GetPriceRange(base, &hi, &lo);
        const double v = day->GetMaxVolume();
        const uint32_t oiLow = day->GetMinOpenInterest(), oiHigh = day->GetMaxOpenInterest();
        // The first day with prices sets the range and later ones only widen it; zeros are
        // skipped, or an empty day would pull the minimum to 0.
        if (!prices) {
            if (lo) minPrice = lo;
            if (hi) maxPrice = hi;
        } else {
            if (lo && lo < minPrice) minPrice = lo;
            if (hi && hi > maxPrice) maxPrice = hi;
        }
        if (hi) prices = true;
        maxVolume = std::max(maxVolume, v);
        if (!interest) {
            if (oiHigh) {
                maxOpenInterest = oiHigh;
                minOpenInterest = oiLow;
                interest = true;
            }
        } else {
            if (oiHigh > maxOpenInterest) maxOpenInterest = oiHigh;
            if (oiLow && oiLow < minOpenInterest) minOpenInterest = oiLow;
        }
    }

    // The day's own range from the quote or the day file.
    if (n == 1 && days.front()->isHistory) {
        const DATETIME& d = days.front()->tradeDate;
        BARDATA bars[2] = {};
        if (FindDayBar(attr.stock.market, info->code,
                       MakePackTime(uint32_t(d.year), uint32_t(d.month), uint32_t(d.day)), bars)) {
            // A zero low is taken as missing; otherwise the day bar can only widen the range.
            if (bars[1].low && (minPrice == 0 || bars[1].low < minPrice)) minPrice = bars[1].low;
            if (bars[1].high > maxPrice) maxPrice = bars[1].high;
        }
    } else if (const STKREAL* q = QuoteOf(attr.stock); q && n > 0) {
        if (n > 1 || days.front()->hasOverlays) {
            if (q->low && minPrice && q->low < minPrice) minPrice = q->low;
            if (q->high && maxPrice && q->high > maxPrice) maxPrice = q->high;
        } else {
            // For a single day without overlays the quote also replaces an end that is far off:
            // with a low of 4000, a minimum of 1900 is under half of it and becomes 4000, while
            // 3000 stays.
            if (q->low && (minPrice > q->low || minPrice < q->low / 2)) minPrice = q->low;
            if (q->high && (maxPrice < q->high || maxPrice > 2 * int64_t(q->high))) maxPrice = q->high;
        }
    }

    const int32_t u = GetPriceUnit(attr);
    const int32_t P = int32_t((area.bottom - area.top - 2 * title - bottom) * double(priceRatio));
    // Rows for half of the price pane, at roughly 35 to 45 pixels each: a pane of 400 gives at
    // most 6 and at least 4.
    int32_t maxRows = int32_t(P * 0.5 / 35 + 0.5), minRows = int32_t(P * 0.5 / 45 + 0.5);
    int32_t rows = 0, step = 0;
    if (minPrice == 0 || maxPrice == 0) {
        refPrice = GetReferencePrice(attr);
    } else {
        // This call also rewrites maxPrice and minPrice around the reference, so it must come
        // before they are turned into price units.
        const int32_t R = GetReferencePrice(attr);
        // The maximum goes to the nearest unit and the minimum down: with a unit of 5, 4013
        // becomes 4015 and 3988 becomes 3985.
        const int32_t hiU = (u * 5 / 10 + maxPrice) / u, loU = minPrice / u;
        refPrice = R;
        const int32_t span = R / u - loU;
        maxRows = std::max(maxRows, 1);
        minRows = std::max(minRows, 1);
        const int32_t c = std::min(maxRows, 7);
        const int32_t b = minRows <= c ? c : minRows;
        if (b < span) {
            // Takes the fewest rows that divide the span evenly: with 4 to 6 rows allowed, 20
            // units give 4 rows of 5. When none fits, as with 7 units, rows and step stay 0.
            for (int32_t r = minRows; r <= maxRows; ++r)
                if (span % r == 0) {
                    rows = r;
                    step = span / r;
                    break;
                }
        } else {
            rows = b;
            step = 1;
        }
        maxPrice = hiU * u;
        minPrice = loU * u;
    }

    const int32_t V = area.bottom - P - bottom - 3 * title;
    // An even count of at least 2, because half of it becomes the open interest rows: 200 pixels
    // give 2 * 3 = 6.
    const int32_t volRows = std::max(2 * (V / 60), 2);
    if (maxVolume < volRows) {
        const bool hundreds = market->info.kind == 0 || market->info.kind == 3 || market->IsIndexType(info->type);
        maxVolume = hundreds ? 100.0 * volRows : volRows;
    }
    // Rounding up gives each row a whole volume: 1000 over 6 rows becomes 1002.
    maxVolume = std::ceil(maxVolume / volRows) * volRows;

    const uint32_t h = uint32_t(volRows / 2);
    if (maxOpenInterest == minOpenInterest) maxOpenInterest += h;
    if (maxOpenInterest - minOpenInterest < h) {
        // Too narrow a range is widened about its middle.
        const uint32_t middle = minOpenInterest + (maxOpenInterest - minOpenInterest) / 2;
        // The values are unsigned, so the lower end stops at 0 instead of wrapping. With h = 3, a
        // range of 100 to 101 becomes 99 to 102.
        minOpenInterest = middle > h / 2 ? middle - h / 2 : 0;
        maxOpenInterest = minOpenInterest + h;
    }
    const uint32_t span = maxOpenInterest - minOpenInterest;
    // Only the top moves to make the span a multiple of h: with h = 3, 10 to 20 becomes 10 to 22.
    maxOpenInterest = minOpenInterest + h * ((span + h - 1) / h);

    // The shared scale is written into a day before its own layout runs, so that neighbouring days
    // line up.
    for (_TickData* day : days) {
        day->maxPrice = maxPrice;
        day->minPrice = minPrice;
        day->refPrice = refPrice;
        day->maxVolume = maxVolume;
        day->maxOpenInterest = int32_t(maxOpenInterest);
        day->minOpenInterest = int32_t(minOpenInterest);
        day->priceStep = step;
        if (!day->Layout(attr, priceRatio, rows)) return false;
    }
    if (n > 1)
        for (_TickData* day : days) {
            const int32_t lines = day->GetTimeLineCount();
            TIMELINE* t = day->GetTimeLines();
            for (int32_t k = 0; k < lines; ++k) t[k].visible = k == 0 || k == lines - 1;
        }
    else
        for (_TickData* day : days)
            for (int32_t k = 0; k < day->GetTimeLineCount(); ++k) day->GetTimeLines()[k].visible = 1;
    return true;
}

// Picks the reference price and, as a side effect, spreads maxPrice and minPrice evenly about it.
// Without stock info it returns 0 and leaves the range alone.
int32_t CMultiTrend::GetReferencePrice(const VIEW_ATTR_15& attr)
{
    const STKINFO* info = GetStockInfo(attr.stock);
    if (!info) return 0;
    const int32_t D = int32_t(info->priceDivisor);
    int32_t R = GetBasePrice(info);
    if (days.size() == 1 && days.front()->isHistory) {
        _TickData* day = days.front();
        TRENDHEAD head{};
        // A lone history day takes the reference from its own header, then from its first minute,
        // then from the middle of the range.
        if (GetTrendHeader(attr.stock.market, info->code, day->tradeDate, &head))
            R = IsSettlementPriced(info) ? head.prevSettle : head.prevClose;
        else if (day->GetMinuteCount() > 0)
            R = day->GetMinutes()[0].price;
        else
            R = int32_t((int64_t(maxPrice) + minPrice) / 2);
    }
    if (R == 0 && maxPrice == 0 && minPrice == 0)
        R = 100 * D;
    else if (R == 0 || (attr.property & 0x8))
        R = int32_t((int64_t(maxPrice) + minPrice) / 2);

    const int32_t u = GetPriceUnit(attr);
    // Only a remainder of at least half a unit, rounded down, is moved up: with a unit of 5, 4013
    // becomes 4015 and 4011 stays.
    if (u != 1 && R % u >= u * 5 / 10) R += u - R % u;
    if (maxPrice == 0 && minPrice == 0) {
        maxPrice = R + R / 10;
        minPrice = R - R / 10;
    }
    if (R < 1) {
        // Reached with an empty range when property bit 0x8 made the reference the middle of
        // nothing, 0: the range becomes 0 to 2 * D about D.
        if (maxPrice == 0 || minPrice == 0) {
            maxPrice = 2 * D;
            minPrice = 0;
            R = D;
        } else {
            R = int32_t((int64_t(maxPrice) + minPrice) / 2);
        }
    }
    // A flat range would have no height, so it opens by a tenth each way: 4000 becomes 3600 to
    // 4400.
    if (R == maxPrice && R == minPrice) {
        maxPrice = R + R / 10;
        minPrice = R - R / 10;
    } else if (R < maxPrice && minPrice < R) {
        // The farther end sets the distance: about 4000, a range of 3950 to 4020 becomes 3950 to
        // 4050.
        if (R - minPrice > maxPrice - R)
            maxPrice = 2 * R - minPrice;
        else
            minPrice = R - (maxPrice - R);
    } else if (minPrice >= R) {
        // Prices on one side are mirrored to the other: about 4000, 4010 to 4060 becomes 3940 to
        // 4060.
        minPrice = 2 * R - maxPrice;
    } else if (R >= maxPrice) {
        maxPrice = 2 * R - minPrice;
    }
    // Keeps at least 0.01% on each side: at 100000, a maximum of 100005 moves to 100010 and the
    // minimum to 99990.
    if (R != 0 && double(maxPrice - R) / R < 0.0001) {
        maxPrice = R + int32_t(R * 0.0001);
        minPrice = R - int32_t(R * 0.0001);
    }
    return R;
}

// Both sizes are checked because days can be added or removed after the columns were made.
int32_t CMultiTrend::DayAt(int32_t x) const
{
    for (size_t i = 0; i < columns.size() && i < days.size(); ++i)
        if (columns[i].left <= x && x <= columns[i].right) return int32_t(i);
    return -1;
}

// Between two points the right one wins: with points at 10, 14 and 18, an x of 11 gives index 1.
// Outside them, or with fewer than two points, the result is -1.
int32_t CMultiTrend::PointIndexAt(const TRENDPOINT* points, int32_t count, int32_t x)
{
    for (int32_t j = 0; points && j + 1 < count; ++j) {
        if (x == points[j].x) return j;
        if (points[j].x < x && x <= points[j + 1].x) return j + 1;
    }
    return -1;
}

// A miss leaves the old cursor in place.
void CMultiTrend::SetCursorAt(int32_t x)
{
    const int32_t d = DayAt(x);
    if (d < 0) return;
    _TickData* day = days[size_t(d)];
    const int32_t j = PointIndexAt(day->GetPoints(), day->GetMinuteCount(), x);
    if (j < 0) return;
    cursorDay = d;
    cursorIndex = j;
    cursorX = x;
}

// The result points into the day's own array, so it must not outlive it; history is written only
// on a hit.
TRENDPOINT* CMultiTrend::FindPointAt(int32_t x, bool* history)
{
    const int32_t d = DayAt(x);
    if (d < 0) return nullptr;
    _TickData* day = days[size_t(d)];
    const int32_t j = PointIndexAt(day->GetPoints(), day->GetMinuteCount(), x);
    if (j < 0) return nullptr;
    if (history) *history = day->isHistory != 0;
    return &day->GetPoints()[j];
}

TRENDPOINT* CMultiTrend::FindOverlayPointAt(int32_t x, int32_t slot, bool* history)
{
    const int32_t d = DayAt(x);
    if (d < 0) return nullptr;
    _TickData* day = days[size_t(d)];
    TRENDPOINT* p = day->GetOverlayPoints(slot);
    const int32_t j = PointIndexAt(p, day->GetOverlayCount(slot), x);
    if (j < 0) return nullptr;
    if (history) *history = day->isHistory != 0;
    return &p[j];
}

// Returns 0 when there is no day, point or average line; the line shares the minutes' index.
double CMultiTrend::AveragePriceAt(int32_t x)
{
    const int32_t d = DayAt(x);
    if (d < 0) return 0;
    _TickData* day = days[size_t(d)];
    const int32_t j = PointIndexAt(day->GetPoints(), day->GetMinuteCount(), x);
    if (j < 0 || !day->GetAverageLine()) return 0;
    return day->GetAverageLine()[j].value;
}

// The start may lie outside the run, as it does when the cursor is on an end day; that gives -1.
int32_t CMultiTrend::DayWithMinutes(int32_t from, int32_t step) const
{
    for (int32_t d = from; d >= 0 && d < GetDayCount(); d += step)
        if (days[size_t(d)]->GetMinuteCount() > 0 && days[size_t(d)]->GetPoints()) return d;
    return -1;
}

// Steps one minute on, or to index 0 of the next day that has minutes; at the very end the cursor
// stays put.
TRENDPOINT* CMultiTrend::CursorNext(int32_t* x)
{
    if (cursorDay < 0 || cursorDay >= GetDayCount()) {
        *x = cursorX;
        return nullptr;
    }
    _TickData* day = days[size_t(cursorDay)];
    const int32_t next = DayWithMinutes(cursorDay + 1, 1);
    if (cursorIndex < day->GetMinuteCount() - 1 && day->GetPoints()) {
        ++cursorIndex;
    } else if (next >= 0) {
        // Days without minutes (history still loading) are passed over.
        cursorDay = next;
        cursorIndex = 0;
        day = days[size_t(next)];
    } else {
        // The end of the last day.
        *x = cursorX;
        return day->GetPoints() && cursorIndex < day->GetMinuteCount() ? &day->GetPoints()[cursorIndex] : nullptr;
    }
    TRENDPOINT* p = &day->GetPoints()[cursorIndex];
    cursorX = *x = p->x;
    return p;
}

TRENDPOINT* CMultiTrend::CursorPrev(int32_t* x)
{
    if (cursorDay < 0 || cursorDay >= GetDayCount()) {
        *x = cursorX;
        return nullptr;
    }
    _TickData* day = days[size_t(cursorDay)];
    const int32_t prev = DayWithMinutes(cursorDay - 1, -1);
    // An index equal to the count still passes and steps back to the last minute.
    if (cursorIndex > 0 && day->GetPoints() && cursorIndex <= day->GetMinuteCount()) {
        --cursorIndex;
    } else if (prev >= 0) {
        cursorDay = prev;
        day = days[size_t(prev)];
        // Enters the earlier day at its last minute: 240 minutes give index 239.
        cursorIndex = day->GetMinuteCount() < 2 ? 0 : day->GetMinuteCount() - 1;
    } else {
        *x = cursorX;
        return day->GetPoints() && cursorIndex < day->GetMinuteCount() ? &day->GetPoints()[cursorIndex] : nullptr;
    }
    TRENDPOINT* p = &day->GetPoints()[cursorIndex];
    cursorX = *x = p->x;
    return p;
}
