// The price-volume distribution of the trend chart rebuilds its bars and
// trade-nature counters from the day's ticks at every refresh of the page:
// days of 10,000, 40,000 and 160,000 ticks over a few hundred prices. The
// reference of the same run copies the same ticks and sums their volumes by
// price into a sorted vector.
#include "bench_markets.h"

#include "marketdata/market_files.h"
#include "trendchart/distribute_price.h"
#include "views/view_records.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace {

struct Day {
    Day()
    {
        MKTINFO info{};
        info.key = 2903;
        info.kind = 1;
        info.capacity = 1;
        std::strcpy(info.code, "BENCHDP");
        info.typeCount = 1;
        info.types[0].kind = 100;
        TMarketData* market = markets.Add(0, info);
        market->stockCount = 1;
        STKINFO& s = market->stocks[0];
        std::strcpy(s.code, "rb2501");
        s.priceDivisor = 100;
        s.volumeUnit = 1;
        s.market = 0;
        market->reals[0].prevSettle = 350000;
        market->reals[0].prevOpenInterest = 80000;
        attr.stock = STKPTR(0, 0, 0);
    }
    // A random walk within a few hundred prices, volumes of 1 to 40 lots,
    // both sides and none, open interest moving with the trades.
    static std::vector<TICKREC> Ticks(int count)
    {
        std::mt19937 random(11);
        std::vector<TICKREC> ticks(static_cast<size_t>(count));
        int32_t price = 350000;
        uint32_t interest = 80000;
        for (TICKREC& t : ticks) {
            t = TICKREC{};
            price = std::clamp<int32_t>(price + int32_t(random() % 7) - 3, 349000, 351000);
            t.price = price - price % 10;
            t.side = uint8_t(random() % 3);
            const uint32_t volume = 1 + random() % 40;
            t.volume = volume;
            const int change = int(random() % 3) - 1;
            interest = change > 0 ? interest + volume / 2 : change < 0 ? interest - volume / 2 : interest;
            t.openInterest = interest;
        }
        return ticks;
    }
    BenchMarketSet markets;
    VIEW_ATTR_15 attr;
};

Day& TheDay()
{
    static Day day;
    day.markets.Install();
    return day;
}

void BM_DistributePrice(benchmark::State& state)
{
    Day& day = TheDay();
    const std::vector<TICKREC> ticks = Day::Ticks(int(state.range(0)));
    CDistributePrice distribution;
    for (auto _ : state) {
        distribution.SetTicks(ticks.data(), int32_t(ticks.size()), day.attr);
        distribution.Compute(day.attr);
        benchmark::DoNotOptimize(distribution.GetCounters());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    state.counters["bars"] = double(distribution.GetBars().size());
}
BENCHMARK(BM_DistributePrice)->Arg(10000)->Arg(40000)->Arg(160000);

// The reference: the same ticks copied, their volumes summed by price into
// a sorted vector.
void BM_DistributionReference(benchmark::State& state)
{
    const std::vector<TICKREC> ticks = Day::Ticks(int(state.range(0)));
    std::vector<TICKREC> copy;
    std::vector<std::pair<int32_t, uint64_t>> levels;
    for (auto _ : state) {
        copy.assign(ticks.begin(), ticks.end());
        levels.clear();
        for (const TICKREC& t : copy) {
            const int32_t price = t.price;
            auto at = std::lower_bound(levels.begin(), levels.end(), price,
                                       [](const std::pair<int32_t, uint64_t>& l, int32_t p) { return l.first < p; });
            if (at == levels.end() || at->first != price) at = levels.insert(at, {price, 0});
            at->second += uint64_t(t.volume);
        }
        benchmark::DoNotOptimize(levels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    state.counters["bars"] = double(levels.size());
}
BENCHMARK(BM_DistributionReference)->Arg(10000)->Arg(40000)->Arg(160000);

}  // namespace
