// Today's ticks, the latest ticks and today's trend of the pool: loaded from
// the day's files, their raw values cleaned, and kept current by every
// real-time quote, with the day's initiated volumes and the sums of the
// average price.
#include "data_agent.h"

#include "foundation/mem_heap.h"
#include "info_client_link.h"
#include "market_data.h"
#include "market_info.h"
#include "foundation/string_helpers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
TMarketData* MarketOf(const STKPTR& stock) { return stock.IsValid() ? MarketTable[stock.market] : nullptr; }

int32_t Valid(int32_t value) { return ValidQuoteValue(value); }

bool IsStockMarket(const TMarketData& m) { return m.info.kind == 0 || m.info.kind == 6; }

// A computed price as a quote value; what cannot be one is 0.
int32_t ToPrice(double v)
{
    // Converting a double outside the int32 range is undefined in C++, so infinities, NaN and
    // values too large are caught before the cast. The fraction is dropped, not rounded.
    if (!std::isfinite(v) || v >= 2147483647.0 || v <= -2147483648.0) return 0;
    return int32_t(v);
}

// Replaces a buffer that holds fewer than n records of size bytes.
bool EnsureBuffer(void** buffer, int32_t n, uint32_t size)
{
    if (*buffer && MemSize(*buffer) >= int64_t(n) * size) return true;
    if (*buffer) MemFree(*buffer);
    *buffer = MemAlloc(int32_t(int64_t(n) * size));
    return *buffer != nullptr;
}

// The last trend point of the day so far: before the first session only the
// opening point, while open the current minute, else the whole day; held to
// the day's buffer whatever the sessions add up to.
int32_t TrendEnd(const TMarketData& m, uint8_t type)
{
    // Point 0 is the opening point, so minute positions are shifted by 1: a day of 240 minutes
    // ends at index 240 and has 241 points.
    int32_t end;
    if (m.status == 2)
        end = m.IsBeforeFirstSession(type) ? 0 : m.MinuteToIndex(m.currentMinute, type) + 1;
    else
        end = m.GetMinutesPerDay(type);
    return std::clamp(end, 0, TREND_DAY_ROOM - 1);
}

void RaiseHighLow(STKREAL& q, int32_t high, int32_t low)
{
    if (high != 0 && high > q.high) q.high = high;
    // 0 means no price. A low of 0 must therefore be replaced outright, while a high of 0 gives
    // way to a positive price by the plain comparison.
    if (low != 0 && (q.low == 0 || low < q.low)) q.low = low;
}

void AddBySide(float& buy, float& sell, double& neutral, uint8_t side, double volume)
{
    if (side == 1)
        buy += float(volume);
    else if (side == 2)
        sell += float(volume);
    else
        neutral += volume;
}
}  // namespace

// ---- ticks -----------------------------------------------------------------------

bool CDataAgent::LoadTicks(bool withRequest) { return LoadTickSeries(withRequest, false); }
bool CDataAgent::LoadTickList(bool withRequest) { return LoadTickSeries(withRequest, true); }

// Shared by the full series and the short list. The file gives cumulative volumes and the steps
// rely on that: clean the records, append the kept ticks as cumulative too, and only then turn
// them into volumes per tick. The list stops there, before the side and average sums.
bool CDataAgent::LoadTickSeries(bool withRequest, bool list)
{
    recordSize = sizeof(TICKREC);
    // The ticks appended in real time since the last load.
    std::vector<TICKREC> kept;
    // param counts the ticks that MergeTickInto appended since the last load, so they are the last
    // param records. They must be copied before the counters are reset and before EnsureBuffer can
    // free the buffer.
    if (records && param > 0 && count > 0) {
        const TICKREC* t = static_cast<const TICKREC*>(records);
        int32_t k = std::min<int32_t>(int32_t(std::min<uint32_t>(param, uint32_t(count))), count);
        kept.assign(t + count - k, t + count);
    }
    count = 0;
    param = 0;
    buyVolume = sellVolume = 0;
    amountSum = volumeSum = 0;

    TMarketData* m = MarketOf(stock);
    int32_t room = TICK_LIST_ROOM;
    if (!list && m) room = std::max(m->GetTickFileCount(stock.index) + TICK_ROOM_EXTRA, TICK_ROOM_MIN);
    if (!EnsureBuffer(&records, room, sizeof(TICKREC))) return false;
    if (!m) return true;

    TICKREC* buffer = static_cast<TICKREC*>(records);
    int32_t n = 0;
    uint32_t requester = withRequest ? serial : 0;
    if (list)
        LoadRecentTicks(&buffer, stock, n, requester);
    else
        LoadTodayTicks(&buffer, stock, n, requester);
    // The loader gets the address of the pointer and can put another buffer there, so records is
    // stored back before the capacity is asked and n is held to it.
    records = buffer;
    TICKREC* t = buffer;
    const int32_t capacity = Capacity();
    n = std::clamp(n, 0, capacity);

    const bool stockMarket = IsStockMarket(*m);
    STKREAL& q = m->reals[stock.index];
    const int32_t fridayLimit = m->GetFridayNightLimit();
    int32_t previous = GetBasePriceOfStock(stock);
    if (previous == 0) previous = int32_t(m->stocks[stock.index].priceDivisor);
    for (int32_t i = 0; i < n; ++i) {
        DATETIME d;
        d.Set(m->marketClock.year, int32_t(PackSecMonth(t[i].time)), int32_t(PackSecDay(t[i].time)),
              int32_t(PackSecHour(t[i].time)), int32_t(PackSecMinute(t[i].time)), int32_t(PackSecSecond(t[i].time)));
        t[i].time = DATETIME::FoldNightHour(d, fridayLimit).ToPackSecTime();
        int32_t price = Valid(t[i].price);
        if (price == 0) {
            price = previous;
        } else {
            RaiseHighLow(q, price, price);
        }
        t[i].price = price;
        previous = price;
        if (i > 0) {
            // A cumulative volume below the one before is raised to it, so that the later
            // difference is not negative. In stock markets openInterest is kept from falling too;
            // elsewhere it may go down.
            if (!(t[i].volume >= t[i - 1].volume)) t[i].volume = t[i - 1].volume;
            if (stockMarket && t[i].openInterest < t[i - 1].openInterest) t[i].openInterest = t[i - 1].openInterest;
        }
    }

    // Real-time ticks that the file does not cover yet go back after it.
    if (q.last != 0 && !kept.empty()) {
        // Kept ticks hold their own volume, the file a running total. Going back from the newest,
        // ticks are taken while the total fits the quote. With the file at 1000, the quote at 1060
        // and kept volumes 30, 25, 35, the sum goes 1035, 1060, and 1090 is too much: only 25 and
        // 35 return, as 1025 and 1060.
        double cumulative = n > 0 ? t[n - 1].volume : 0;
        if (cumulative < q.volume) {
            size_t from = kept.size();
            double sum = cumulative;
            while (from > 0 && sum + kept[from - 1].volume <= q.volume) sum += kept[--from].volume;
            for (size_t k = from; k < kept.size() && n < capacity; ++k) {
                TICKREC tick = kept[k];
                cumulative += tick.volume;
                tick.volume = cumulative;
                t[n++] = tick;
                // Counted again as a real-time tick, so the next reload keeps it as well.
                ++param;
            }
        }
    }

    // Cumulative volumes to the volume of each tick.
    for (int32_t i = n - 1; i >= 1; --i) {
        // Running from the end keeps t[i - 1] cumulative until it has been subtracted: 100, 130,
        // 130, 180 becomes 100, 30, 0, 50. The first tick keeps its full total.
        double v = t[i].volume - t[i - 1].volume;
        t[i].volume = v > 0 ? v : 0;
    }
    count = n;
    if (list || n == 0) return true;
    double neutral = 0;
    const bool sums = !stockMarket && q.volume > 0;
    for (int32_t i = 0; i < n; ++i) {
        AddBySide(buyVolume, sellVolume, neutral, t[i].side, t[i].volume);
        if (sums) {
            amountSum += double(t[i].price) * t[i].volume;
            volumeSum += t[i].volume;
        }
    }
    // Volume of neither side is split evenly: 100 bought, 60 sold and 40 neutral give 120 and 80.
    buyVolume += float(neutral / 2);
    sellVolume += float(neutral / 2);
    return true;
}

bool CDataAgent::MergeTick(const STKREAL& quote, uint16_t flags) { return MergeTickInto(quote, flags, false); }
bool CDataAgent::MergeTickListTick(const STKREAL& quote, uint16_t flags) { return MergeTickInto(quote, flags, true); }

bool CDataAgent::MergeTickInto(const STKREAL& quote, uint16_t flags, bool list)
{
    TMarketData* m = MarketOf(stock);
    if (!m || !records || !m->IsOpenNow()) return false;
    TICKREC* t = static_cast<TICKREC*>(records);
    const int32_t capacity = Capacity();
    if (count >= capacity || !(flags & QUOTE_NEW_TRADE)) return true;
    uint8_t type = STKPTR::LookUpType(stock.market, stock.index);
    if (count > 0 && !(t[count - 1].volume < quote.volume) && !m->IsPriceTickType(type)) return true;

    TICKREC tick{};
    tick.time = DATETIME::FoldNightHour(m->marketClock, m->GetFridayNightLimit()).ToPackSecTime();
    tick.price = quote.last;
    tick.volume = quote.lastVolume;
    tick.openInterest = quote.openInterest;
    if (m->info.kind == 1 && count > 0) {
        // A trade cannot change the open interest by more than its volume. With a last volume of
        // 10 and open interest going from 5000 to 4980, the tick takes 20 instead.
        double change = std::fabs(double(tick.openInterest) - double(t[count - 1].openInterest));
        if (change > tick.volume) {
            // The trade volume missed some trades: ask the day's ticks again.
            tick.volume = change;
            if (const InfoClientLink* link = GetInfoClientLink()) {
                if (list && link->requestRecentTicks) link->requestRecentTicks(stock, TICK_LIST_SHOWN, serial);
                if (!list && link->requestTicks) link->requestTicks(stock, serial);
            }
        }
    }
    // The first tick of a series gets no side and enters no sum.
    if (count > 0 && tick.volume > 0) {
        if (!list && !IsStockMarket(*m)) {
            amountSum += tick.volume * tick.price;
            volumeSum += tick.volume;
        }
        if (flags & QUOTE_AT_ASK) {
            tick.side = 1;
            if (!list) buyVolume += float(tick.volume);
        } else if (flags & QUOTE_AT_BID) {
            tick.side = 2;
            if (!list) sellVolume += float(tick.volume);
        } else {
            tick.side = 3;
            if (!list) {
                buyVolume += float(tick.volume / 2);
                sellVolume += float(tick.volume / 2);
            }
        }
    }
    t[count++] = tick;
    ++param;
    // Reloading before the buffer is full sizes the full series anew from the tick file's current
    // count; the ticks counted in param are carried over. The call can replace records, so t must
    // not be used afterwards.
    if (count >= capacity - AGENT_RELOAD_MARGIN) LoadTickSeries(true, list);
    return true;
}

// ---- trend -----------------------------------------------------------------------

bool CDataAgent::LoadTrend(bool withRequest)
{
    recordSize = sizeof(TRENDDATA);
    // count stays 0 until the last step, so an early return leaves an empty trend rather than a
    // half-cleaned one.
    count = 0;
    buyVolume = sellVolume = 0;
    amountSum = volumeSum = 0;
    if (!EnsureBuffer(&records, TREND_DAY_ROOM, sizeof(TRENDDATA))) return false;
    TMarketData* m = MarketOf(stock);
    if (!m) return true;

    TRENDDATA* p = static_cast<TRENDDATA*>(records);
    TRENDHEAD head{};
    int32_t n = 0;
    LoadTrendFile(&p, stock, n, &head, withRequest ? serial : 0);
    records = p;
    if (n <= 0) return true;

    buyVolume = head.buyVolume;
    sellVolume = head.sellVolume;
    const STKINFO& s = m->stocks[stock.index];
    int32_t base = IsSettlementPriced(&s) ? head.prevSettle : head.prevClose;
    uint8_t type = STKPTR::LookUpType(stock.market, stock.index);
    n = std::min({n, TrendEnd(*m, type) + 1, Capacity()});

    STKREAL& q = m->reals[stock.index];
    bool priced = false;
    for (int32_t i = 0; i < n; ++i) {
        TRENDDATA& x = p[i];
        // A no-value marker counts as no price.
        x.price = Valid(x.price);
        x.open = Valid(x.open);
        x.high = Valid(x.high);
        x.low = Valid(x.low);
        x.average = Valid(x.average);
        RaiseHighLow(q, x.high, x.low);
        if (x.price != 0) priced = true;
        if (x.price == 0 && n > 1) {
            if (i == 0) {
                TRENDDATA first{};
                first.price = base != 0 ? base : GetBasePrice(&s);
                first.openInterest = head.prevOpenInterest != 0 ? head.prevOpenInterest : uint32_t(q.prevOpenInterest);
                x = first;
            } else {
                const TRENDDATA& prev = p[i - 1];
                x.price = prev.price;
                x.volume = prev.volume;
                x.openInterest = prev.openInterest;
                x.amount = prev.amount;
                x.counter44 = prev.counter44;
                x.counter46 = prev.counter46;
                x.counter48 = prev.counter48;
                x.average = prev.average;
            }
            bool last = i == n - 1;
            // The last point is left with 0 for open, high and low, as fromQuote in MergeTrend
            // takes 0 to mean that the minute has no such price yet. The next quote then sets all
            // three.
            x.open = x.high = x.low = last ? 0 : x.price;
            x.volumeRest = x.volumePart = 0;
        }
        if (i > 0 && i < n - 1) {
            // open comes first because low and high derive from it: after a price of 1000, a point
            // at 1004 with three zeros gets open 1000, low 1000 and high 1004. The last point is
            // skipped so that its zeros stay for MergeTrend.
            if (x.open == 0) x.open = p[i - 1].price;
            if (x.low == 0) x.low = std::min(x.open, x.price);
            if (x.high == 0) x.high = std::max(x.open, x.price);
        }
        if (i > 0) {
            if (!(x.volume >= p[i - 1].volume)) x.volume = p[i - 1].volume;
            if (!std::isfinite(x.amount) || x.amount < p[i - 1].amount) x.amount = p[i - 1].amount;
        } else if (!std::isfinite(x.amount)) {
            x.amount = 0;
        }
        if (x.average == 0) x.average = i > 0 ? p[i - 1].average : x.price;
    }
    // A trend in which no point had a price of its own counts as empty; MergeTrend then builds it
    // from quotes.
    if (!priced || (n == 1 && p[0].open == 0)) return true;
    if (q.last == 0) q.last = p[n - 1].price;

    const TRENDDATA& last = p[n - 1];
    const double unit = s.tradeUnit, divisor = s.priceDivisor ? s.priceDivisor : 1;
    // The sums are rebuilt so that MergeTrend can go on from them, and must fit its formula,
    // average = divisor x amount / (volume x unit). In case 2, average 1050, volume 200, unit 10
    // and divisor 100 give an amount of 21000, and 100 x 21000 / (200 x 10) is 1050 again.
    switch (m->GetAvgSet()) {
    case 1:
        amountSum = last.amount;
        volumeSum = last.volume;
        break;
    case 2:
        amountSum = double(last.average) * last.volume * unit / divisor;
        volumeSum = last.volume;
        if (q.volume < last.volume) q.volume = last.volume;
        break;
    default:
        // averageBase takes the place of the volume here: MergeTrend adds 1 to it per quote, so
        // each quote weighs the same.
        volumeSum = head.averageBase;
        amountSum = double(head.averageBase) * last.average * unit / divisor;
        break;
    }
    count = n;
    return true;
}

bool CDataAgent::MergeTrend(const STKREAL& quote, uint16_t flags, WPARAM* wParam)
{
    TMarketData* m = MarketOf(stock);
    if (!m || !records || !m->IsOpenNow()) return false;
    TRENDDATA* p = static_cast<TRENDDATA*>(records);
    const uint8_t type = STKPTR::LookUpType(stock.market, stock.index);
    const bool priceTick = m->IsPriceTickType(type);
    const STKINFO& s = m->stocks[stock.index];
    const bool stockMarket = IsStockMarket(*m);

    if ((flags & QUOTE_NEW_TRADE) && (count == 0 || p[count - 1].volume < quote.volume || priceTick)) {
        const int32_t end = std::min(TrendEnd(*m, type), Capacity() - 1);
        // Point e takes the quote; its volume only moves forward.
        auto fromQuote = [&](int32_t e) {
            TRENDDATA& x = p[e];
            x.price = quote.last;
            x.openInterest = quote.openInterest;
            x.counter44 = quote.counters[0];
            x.counter46 = quote.counters[1];
            x.counter48 = quote.counters[2];
            if (x.amount == 0 && e > 0) x.amount = p[e - 1].amount;
            // Normally the quote's total is at least that of the point before. If it is lower but
            // fits the point before that, the middle one is set back: with volumes 500 and 900 and
            // a quote of 600, the 900 becomes 500 and this point gets 600. Point 1 repeats the
            // opening totals instead. A quote lower still leaves the volume as it is.
            if (e == 0 || quote.volume >= p[e - 1].volume) {
                x.volume = quote.volume;
                x.amount = quote.amount;
            } else if (e == 1) {
                x.volume = p[0].volume;
                x.amount = p[0].amount;
            } else if (quote.volume >= p[e - 2].volume) {
                p[e - 1].volume = p[e - 2].volume;
                p[e - 1].amount = p[e - 2].amount;
                x.volume = quote.volume;
                x.amount = quote.amount;
            }
            if (x.open == 0) x.open = x.price;
            x.high = x.high ? std::max(x.high, x.price) : x.price;
            x.low = x.low ? std::min(x.low, x.price) : x.price;
        };
        if (end >= 0 && count == end + 1) {
            fromQuote(end);
        } else if (end >= 0 && count < end + 1) {
            // Minutes without a trade get points that repeat the last one. With 31 points and end
            // 34, points 31 to 33 are filled and 34 takes the quote.
            for (int32_t i = count; i < end; ++i) {
                TRENDDATA x{};
                if (i == 0) {
                    x.price = GetBasePriceOfStock(stock);
                    if (!stockMarket) x.openInterest = uint32_t(quote.prevOpenInterest);
                    x.average = x.price;
                } else {
                    const TRENDDATA& prev = p[i - 1];
                    x.price = prev.price;
                    x.volume = prev.volume;
                    x.amount = prev.amount;
                    if (!stockMarket) x.openInterest = prev.openInterest;
                    x.average = prev.average;
                }
                x.open = x.high = x.low = x.price;
                p[i] = x;
            }
            // The slot can hold data of an earlier load, and fromQuote reads open, high, low and
            // amount before setting them, so it is cleared first.
            p[end] = TRENDDATA{};
            fromQuote(end);
            p[end].open = p[end].high = p[end].low = p[end].price;
            count = end + 1;
        }
        // Not met when the trend already reaches past end; the quote then changes neither the sums
        // nor a point.
        if (end >= 0 && count == end + 1) {
            TRENDDATA& x = p[end];
            if (m->info.kind == 1 && end >= 1) {
                double change = std::fabs(double(x.openInterest) - double(p[end - 1].openInterest));
                const InfoClientLink* link = GetInfoClientLink();
                if (change > quote.lastVolume && link && link->requestTrend) link->requestTrend(stock, serial);
            }
            if (flags & QUOTE_AT_ASK) {
                buyVolume += quote.lastVolume;
            } else if (flags & QUOTE_AT_BID) {
                sellVolume += quote.lastVolume;
            } else {
                buyVolume += quote.lastVolume / 2;
                sellVolume += quote.lastVolume / 2;
            }
            const double unit = s.tradeUnit, divisor = s.priceDivisor ? s.priceDivisor : 1;
            switch (m->GetAvgSet()) {
            case 1:
                amountSum = quote.amount;
                volumeSum = quote.volume;
                break;
            case 2: {
                // Only the growth in volume is priced, at the last price. With sums 21000 and 200,
                // unit 10 and divisor 100, a quote of volume 230 at 1060 adds 10 x 30 x 1060 / 100
                // = 3180. The average is then 100 x 24180 / (230 x 10), which ToPrice cuts to
                // 1051.
                double grown = quote.volume - volumeSum;
                if (grown > 0) amountSum += unit * grown * quote.last / divisor;
                volumeSum = quote.volume;
                break;
            }
            default:
                amountSum += quote.last * unit / divisor;
                volumeSum += 1;
                break;
            }
            if (volumeSum > 0 && unit > 0)
                x.average = ToPrice(divisor * amountSum / (volumeSum * unit));
            else
                x.average = end > 0 ? p[end - 1].average : x.price;
            // LoadTrend can replace the buffer, so x and the old p must not be used after this
            // call; p is read again below.
            if (count >= TREND_DAY_ROOM - AGENT_RELOAD_MARGIN) LoadTrend(true);
        }
    }
    // A trend whose opening point never got a price is read again once the
    // quote shows trading.
    p = static_cast<TRENDDATA*>(records);
    if (count > 0 && p[0].price == 0 && (quote.volume > 0 || priceTick) && (quote.prevClose || quote.prevSettle)) {
        LoadTrend(false);
        // Tells the caller that the whole trend was read anew, not just its last point changed.
        if (wParam) *wParam = AGENT_RELOADED;
    }
    return true;
}
