#include "distribute_price.h"

#include "chart_math.h"
#include "marketdata/market_files.h"
#include "marketdata/stock_lookup.h"
#include "views/view_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace trend_math;

namespace {

// A volume as a count: negative and not-a-number volumes count nothing.
uint64_t Count(double v)
{
    if (!(v > 0)) return 0;
    if (v >= 1.8e19) return UINT64_MAX;
    return uint64_t(v);
}

}  // namespace

CDistributePrice::~CDistributePrice() { Release(ticks); }

bool CDistributePrice::SetTicks(const TICKREC* records, int32_t count, const VIEW_ATTR_15& attr)
{
    if (const STKINFO* info = GetStockInfo(attr.stock)) {
        decimals = info->serverByte;
        priceDivisor = float(info->priceDivisor);
    }
    if (count < 0 || (count > 0 && !records)) count = 0;
    if (!EnsureWithSlack(ticks, count)) {
        // The old copy goes: a later Compute does nothing.
        Release(ticks);
        tickCount = 0;
        NoMemoryBox();
        return false;
    }
    if (count > 0) std::memcpy(ticks, records, size_t(count) * sizeof(TICKREC));
    tickCount = count;
    return true;
}

void CDistributePrice::ToIncrements(const STKPTR& stock)
{
    if (!ticks || tickCount <= 0) return;
    for (int32_t k = tickCount - 1; k >= 1; --k) ticks[k].openInterest -= ticks[k - 1].openInterest;
    const TMarketData* market = MarketOf(stock);
    const uint32_t previous =
        market && stock.index < market->stockCount ? uint32_t(market->reals[stock.index].prevOpenInterest) : 0;
    ticks[0].openInterest -= previous;
}

uint64_t CDistributePrice::AddTick(const TICKREC& tick, int32_t reference)
{
    const uint64_t volume = Count(tick.volume);
    const uint64_t half = Count(tick.volume / 2);
    auto put = [&](PriceBar& bar) {
        if (tick.side == 1)
            bar.buyVolume += volume;
        else if (tick.side == 2)
            bar.sellVolume += volume;
        else {
            bar.buyVolume += half;
            bar.sellVolume += half;
        }
    };
    // The bars run from the highest price down: the first bar not above the
    // price holds it or is where its bar goes. The bar of the last tick is
    // tried first, as a tick mostly trades at the price before it.
    const int32_t price = tick.price;  // packed record: read by value
    if (lastBar < bars.size() && bars[lastBar].price == price) {
        put(bars[lastBar]);
        return volume;
    }
    const auto found = std::lower_bound(bars.begin(), bars.end(), price,
                                        [](const PriceBar& b, int32_t p) { return b.price > p; });
    const size_t at = size_t(found - bars.begin());
    lastBar = at;
    if (found != bars.end() && found->price == price) {
        put(*found);
        return volume;
    }
    PriceBar bar{price, 0, 0, uint8_t(price > reference ? 1 : price == reference ? 2 : 3)};
    put(bar);
    bars.insert(bars.begin() + std::ptrdiff_t(at), bar);
    return volume;
}

void CDistributePrice::Compute(const VIEW_ATTR_15& attr)
{
    if (!ticks) return;
    const STKINFO* info = GetStockInfo(attr.stock);
    if (info) {
        decimals = info->serverByte;
        priceDivisor = float(info->priceDivisor);
    }
    const int32_t reference = GetBasePrice(info);
    bars.clear();
    lastBar = 0;
    std::memset(counters, 0, sizeof counters);
    ToIncrements(attr.stock);

    // A volume unit of 0 in the record counts as 1.
    const int32_t q = info && info->volumeUnit ? info->volumeUnit : 1;
    uint64_t* nature = counters + 1;
    uint64_t total = 0;
    auto add = [&](int32_t n, double v) { nature[n] += Count(v); };
    for (int32_t k = 0; k < tickCount; ++k) {
        const TICKREC& t = ticks[k];
        total += AddTick(t, reference);
        const double v = t.volume;
        const int64_t d = int32_t(t.openInterest);
        // Most contracts count in lots of 1: no division then.
        const int64_t g = q == 1 ? d : d / q;
        const double lots = q == 1 ? v : v / q;
        const int64_t m = lots > -9e18 && lots < 9e18 ? int64_t(lots) : 0;
        const double e = v >= double(std::llabs(d)) ? v - double(std::llabs(d)) : 0;
        if (g == 0) {
            if (t.side == 1)
                add(NATURE_LONG_EXCHANGE, v);
            else if (t.side == 2)
                add(NATURE_SHORT_EXCHANGE, v);
            else {
                add(NATURE_LONG_EXCHANGE, v / 2);
                add(NATURE_SHORT_EXCHANGE, v / 2);
            }
        } else if (g == m) {
            add(NATURE_BOTH_OPEN, v);
        } else if (g == -m) {
            add(NATURE_BOTH_CLOSE, v);
        } else {
            // Opening: a buyer opens long, a seller short; closing: a buyer
            // closes short, a seller long.
            const int32_t buyer = g > 0 ? NATURE_LONG_OPEN : NATURE_SHORT_CLOSE;
            const int32_t seller = g > 0 ? NATURE_SHORT_OPEN : NATURE_LONG_CLOSE;
            auto both = [&](int32_t n, double share) {
                add(n, v * share);
                add(NATURE_EXCHANGE_PART + n - NATURE_LONG_OPEN, e * share);
            };
            if (t.side == 1)
                both(buyer, 1);
            else if (t.side == 2)
                both(seller, 1);
            else {
                both(buyer, 0.5);
                both(seller, 0.5);
            }
        }
    }
    counters[0] = total;
    maxBarVolume = 0;
    for (const PriceBar& b : bars) maxBarVolume = std::max(maxBarVolume, b.sellVolume + b.buyVolume);
}
