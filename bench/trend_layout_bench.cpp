// The intraday chart lays out every shown day on each repaint: 1, 4 and 10
// days of a night-session market (601 axis places a day) with a full day of
// minutes and seven overlays of the same market. The yardstick beside it is
// a plain loop mapping the same minutes (instrument and overlays) to screen
// points over a fixed scale: the layout should stay within a small factor of
// it and grow linearly with the days.
#include "bench_tree.h"
#include "bench_trend_market.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "trendchart/multi_trend.h"
#include "views/view_records.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kInstruments = 8;  // the chart's instrument and seven overlays
constexpr int32_t kMinutes = 600;

struct NightMarket {
    BenchProgramTree tree{"cltrend"};
    TMarketData* market = nullptr;
    std::vector<TRENDDATA> minutes;

    NightMarket()
    {
        const MKTINFO info = TrendBenchNightMarketInfo("SF", kInstruments);
        MarketInfoTable[0] = info;
        MarketCount = 1;
        market = new TMarketData(0, info);
        MarketTable[0] = market;
        for (int i = 0; i < kInstruments; ++i) {
            STKINFO& s = market->stocks[i];
            std::snprintf(s.code, sizeof s.code, "c%02d", i);
            s.index = uint16_t(i);
            s.market = 0;
            s.priceDivisor = 100;
            s.serverByte = 2;
            s.tradeUnit = 10;
            s.volumeUnit = 1;
            market->reals[i].prevSettle = 400000;
            market->reals[i].last = 400000;
        }
        market->stockCount = kInstruments;
        // A random walk of a few ticks a minute within 4000 +- 4.50.
        uint32_t seed = 12345;
        int32_t price = 400000;
        for (int32_t k = 0; k < kMinutes; ++k) {
            seed = seed * 1103515245u + 12345u;
            price = std::clamp(price + int32_t(seed >> 16) % 7 - 3, 399550, 400449);
            TRENDDATA d{};
            d.price = price;
            d.volume = 10.0 * (k + 1) + k % 7;
            d.amount = d.volume * 40000;
            d.openInterest = uint32_t(100000 + k % 300);
            d.average = 400000;
            minutes.push_back(d);
        }
    }
    ~NightMarket()
    {
        MarketTable[0] = nullptr;
        MarketCount = 0;
        delete market;
    }
};

// The layout's area: a 1600 x 700 chart with the usual label bands.
constexpr RECT kArea = {0, 0, 1600, 700};

void BM_TrendLayout(benchmark::State& state)
{
    NightMarket m;
    VIEW_ATTR_15 attr;
    attr.viewKind = 4097;
    attr.stock = STKPTR(&m.market->stocks[0]);
    attr.property = 0;
    CMultiTrend series;
    series.SetToday(m.minutes.data(), kMinutes, attr);
    for (int64_t d = 1; d < state.range(0); ++d) series.InsertHistoryDay(m.minutes.data(), kMinutes, attr);
    for (int32_t d = 0; d < series.GetDayCount(); ++d)
        for (int s = 0; s < kInstruments - 1; ++s)
            series.GetDay(d)->SetOverlayMinutes(m.minutes.data(), kMinutes, STKPTR(&m.market->stocks[s + 1]), s);
    series.SetArea(kArea);
    if (!series.Layout(attr, 60, 50, 18, 30, 16)) state.SkipWithError("layout failed");
    for (auto _ : state) {
        bool ok = series.Layout(attr, 60, 50, 18, 30, 16);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(series.GetDay(0)->GetPoints()[kMinutes - 1].y);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * kInstruments * kMinutes);
}

// The same minutes mapped to points over a fixed scale and time axis: the
// price points of the instrument and its overlays, and the instrument's
// average line and volume bars, every day. Out of line, so that an
// instruction count can single it out; its inputs come by value.
__attribute__((noinline)) void MapDays(const TRENDDATA* minutes, TRENDPOINT* points, int64_t days, int32_t width,
                                       double maxVolume)
{
    const int32_t height = 400, places = 600, volumeHeight = 150;
    size_t at = 0;
    for (int64_t d = 0; d < days; ++d) {
        const int32_t left = int32_t(60 + d * width);
        const size_t first = at;
        for (int s = 0; s < kInstruments; ++s)
            for (int32_t k = 0; k < kMinutes; ++k) {
                const TRENDDATA& r = minutes[k];
                TRENDPOINT& p = points[at++];
                p.x = int32_t(double(k) * width / places) + left;
                p.y = 36 + int32_t(double(400450 - r.price) * height / 900);  // one scale for all
                p.value = float(r.price / 100.0);
                p.price = r.price;
                p.volume = r.volume;
                p.openInterest = r.openInterest;
                p.amount = r.amount;
            }
        for (int32_t k = 0; k < kMinutes; ++k) {
            const TRENDDATA& r = minutes[k];
            TRENDPOINT& a = points[at++];
            a.x = points[first + size_t(k)].x;
            a.y = 36 + int32_t(double(400450 - r.average) * height / 900);
            a.value = float(r.average);
        }
        for (int32_t k = 0; k < kMinutes; ++k) {
            const TRENDDATA& r = minutes[k];
            TRENDPOINT& v = points[at++];
            v.x = points[first + size_t(k)].x;
            v.y = 684 - int32_t(r.volume * volumeHeight / maxVolume);
            v.value = float(r.volume);
        }
    }
}

void BM_PlainMapping(benchmark::State& state)
{
    NightMarket m;
    const int64_t days = state.range(0);
    const int32_t width = int32_t((kArea.right - kArea.left - 110) / days);
    std::vector<TRENDPOINT> points(size_t(days * (kInstruments + 2) * kMinutes));
    for (auto _ : state) {
        MapDays(m.minutes.data(), points.data(), days, width, m.minutes.back().volume);
        benchmark::DoNotOptimize(points.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * days * kInstruments * kMinutes);
}

}  // namespace

BENCHMARK(BM_TrendLayout)->Arg(1)->Arg(4)->Arg(10);
BENCHMARK(BM_PlainMapping)->Arg(1)->Arg(4)->Arg(10);
