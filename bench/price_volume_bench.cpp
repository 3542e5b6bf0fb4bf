// The price-volume page rebuilds its statistics from all of the day's ticks
// on every paint: a futures contract's day of 10,000, 40,000 and 160,000
// ticks over a few hundred prices, with the natures of a futures market.
// The reference of the same run sums the same volumes by price into a
// sorted vector.
#include "bench_app.h"
#include "bench_tree.h"

#include "foundation/mem_heap.h"
#include "marketdata/data_agent.h"
#include "marketdata/market_data.h"
#include "marketdata/market_files.h"
#include "marketdata/market_info.h"
#include "platform/testing.h"
#include "platform/windows/app.h"
#include "trendchart/rend_form.h"
#include "vcl/vcl.h"
#include "views/multi_view_main.h"
#include "views/view_defaults.h"
#include "views/view_helpers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr uint8_t kMarketIndex = 43;

// Fills one slot of the global market tables with a single futures contract and returns its
// handle; later calls reuse the market, so the benchmark sizes share it.
STKPTR BuildMarket()
{
    static TMarketData* built = nullptr;
    // Comparing the slot with the remembered pointer also catches a table that something else has
    // refilled since, in which case the market is built again.
    if (!built || MarketTable[kMarketIndex] != built) {
        MKTINFO& info = MarketInfoTable[kMarketIndex];
        std::memset(&info, 0, sizeof info);
        info.key = 2902;
        info.kind = 1;
        std::strcpy(info.code, "BENCHPV");
        info.capacity = 4;
        info.typeCount = 1;
        info.types[0].kind = 100;
        // Slots between the old count and this one are cleared, because raising MarketCount below
        // brings them into the range that loops over the table visit.
        for (int i = MarketCount; i < kMarketIndex; ++i) MarketTable[i] = nullptr;
        built = new TMarketData(kMarketIndex, info);
        MarketTable[kMarketIndex] = built;
        MarketCount = uint8_t(std::max<int>(MarketCount, kMarketIndex + 1));
        built->stockCount = 1;
        STKINFO& s = built->stocks[0];
        std::strcpy(s.code, "cu2409");
        std::strcpy(s.name, "CU");
        s.priceDivisor = 100;
        s.volumeUnit = 1;
        s.market = kMarketIndex;
        // DayOfTicks starts its open interest from the same 50000, so the first tick lies at most
        // 20 lots from this value; change both together.
        built->reals[0].prevOpenInterest = 50000;
        built->marketClock.Set(2026, 12, 14, 14, 0, 0);
    }
    return STKPTR(kMarketIndex, 0, 0);
}

// A random walk of prices within 300 ticks, volumes of 1 to 40 lots, both
// sides, open interest moving with the trades.
std::vector<TICKREC> DayOfTicks(int count)
{
    // The fixed seed makes every call with the same count return the same day, so the chart and
    // the reference sum identical ticks.
    std::mt19937 random(7);
    std::vector<TICKREC> ticks(static_cast<size_t>(count));
    int32_t price = 105000;
    uint32_t interest = 50000;
    for (int i = 0; i < count; ++i) {
        TICKREC& t = ticks[size_t(i)];
        t = TICKREC{};
        const int second = 9 * 3600 + i * 20000 / std::max(count, 1);
        // Packed time: seconds from bit 0, minutes from bit 6, hours from bit 12, day from bit 18,
        // month from bit 23. Day 14 and month 12 match the market clock set in BuildMarket.
        t.time = uint32_t(second % 60) | uint32_t(second / 60 % 60) << 6 | uint32_t(second / 3600) << 12 |
                 14u << 18 | 12u << 23;
        price = std::clamp<int32_t>(price + int32_t(random() % 7) - 3, 104000, 106000);
        // Only the stored price is cut to a multiple of 10. The walk keeps the remainder: were it
        // cut too, 105003 would fall back to 105000 each time and the price could never rise.
        t.price = price - price % 10;
        t.side = uint8_t(1 + random() % 3);
        const uint32_t volume = 1 + random() % 40;
        t.volume = volume;
        const int change = int(random() % 3) - 1;
        interest = change > 0 ? interest + volume / 2 : change < 0 ? interest - volume / 2 : interest;
        t.openInterest = interest;
    }
    return ticks;
}

// A trend chart on a page window, with its tick series filled directly from DayOfTicks. The record
// and history are members because the chart is given their addresses, and the destructor deletes
// the page before they go.
struct Chart {
    explicit Chart(int ticks) : tree("cl-pricevolume-bench")
    {
        StartBenchApplication();
        const STKPTR stock = BuildMarket();
        RebuildViewFonts();
        page = new TMultiViewMain(nullptr);
        page->SetBounds(0, 0, 800, 600);
        VIEW_ATTR_15 a;
        InitViewAttr(VIEW_KIND_TREND, &a);
        a.stock = stock;
        chart = new TRendForm(page, &a, &record, &history, nullptr);
        chart->TickAgent =
            CDataAgent::Subscribe(stock, AGENT_TICKS, 0, reinterpret_cast<intptr_t>(chart->GetHandle()), AGENT_BY_WINDOW);
        CDataAgent* agent = GetDataAgent(chart->TickAgent);
        day = DayOfTicks(ticks);
        // The series' buffer made room for the whole day, as a long day's
        // reload grows it.
        if (agent->Capacity() < ticks) {
            // The old records are not carried over, since the copy below overwrites the series
            // from its start.
            void* room = MemAlloc(int32_t(size_t(ticks) * sizeof(TICKREC)));
            if (agent->records) MemFree(agent->records);
            agent->records = room;
        }
        std::memcpy(agent->records, day.data(), day.size() * sizeof(TICKREC));
        agent->count = ticks;
    }
    ~Chart() { delete page; }
    BenchProgramTree tree;
    MVCDATA_16 record{};
    ViewHistory history{VIEW_HISTORY_STEP};
    TMultiViewMain* page = nullptr;
    TRendForm* chart = nullptr;
    std::vector<TICKREC> day;
};

// Building the chart and its ticks stays outside the timed loop; each iteration is one full
// rebuild over the same series.
void BM_PriceVolumeStatistics(benchmark::State& state)
{
    Chart shown(int(state.range(0)));
    for (auto _ : state) {
        shown.chart->PriceVolumeStatistics();
        benchmark::DoNotOptimize(shown.chart->MaxAllVolume);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    state.counters["levels"] = double(shown.chart->AllVolumes.size());
}
BENCHMARK(BM_PriceVolumeStatistics)->Arg(10000)->Arg(40000)->Arg(160000);

// The reference: the same volumes summed by price into a sorted vector.
void BM_SumVolumesByPriceSortedVector(benchmark::State& state)
{
    const std::vector<TICKREC> day = DayOfTicks(int(state.range(0)));
    std::vector<std::pair<int32_t, int64_t>> levels;
    for (auto _ : state) {
        // Clearing keeps the vector's capacity, so only the first iteration pays for growing it.
        levels.clear();
        for (const TICKREC& t : day) {
            // Finds the first level not below the tick's price. With levels 104990 and 105010, a
            // tick at 105000 lands on 105010 and its new level is inserted before it, which keeps
            // the order.
            auto at = std::lower_bound(levels.begin(), levels.end(), t.price,
                                       [](const std::pair<int32_t, int64_t>& l, int32_t p) { return l.first < p; });
            if (at == levels.end() || at->first != t.price) at = levels.insert(at, {t.price, 0});
            at->second += int64_t(t.volume);
        }
        benchmark::DoNotOptimize(levels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    // At most 201 levels: multiples of 10 from 104000 to 106000.
    state.counters["levels"] = double(levels.size());
}
BENCHMARK(BM_SumVolumesByPriceSortedVector)->Arg(10000)->Arg(40000)->Arg(160000);

}  // namespace
