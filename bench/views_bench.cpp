// Column values of a quote list: every visible cell is computed on every
// quote. The 40 most used columns over 20,000 instruments, against a plain
// read of the same quote fields as the reference of the same run.
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "views/column_values.h"

#include <benchmark/benchmark.h>

#include "bench_markets.h"
#include "bench_tree.h"

#include <cstring>

namespace {
constexpr int kMarkets = 2;
constexpr int kPerMarket = 10000;
const int32_t kColumns[40] = {2,  3,  4,  5,  6,  7,  8,  10, 11, 12, 13, 14, 20, 21, 22, 23, 24, 25, 26, 27,
                              28, 29, 30, 31, 34, 35, 39, 40, 45, 46, 47, 54, 55, 56, 57, 59, 60, 61, 64, 81};

// The markets, built once in a temporary program tree and put in the
// market table before each benchmark.
struct ViewMarkets {
    BenchProgramTree tree{"clbench-views"};
    BenchMarketSet markets;
    ViewMarkets()
    {
        const uint16_t keys[kMarkets] = {2000, 1000};
        const uint8_t kinds[kMarkets] = {1, 0};
        for (int m = 0; m < kMarkets; ++m) {
            MKTINFO info{};
            info.key = keys[m];
            info.kind = kinds[m];
            info.code[0] = 'M';
            info.code[1] = char('0' + m);
            info.capacity = kPerMarket;
            info.typeCount = 2;
            info.types[0].kind = m == 1 ? 10 : 100;
            info.types[1].kind = 1;
            info.types[1].minutesPerDay = 240;
            info.types[1].elapsedMinutes = 100;
            TMarketData* market = markets.Add(uint8_t(m), info);
            market->stockCount = kPerMarket;
            for (int i = 0; i < kPerMarket; ++i) {
                STKINFO& s = market->stocks[i];
                s.type = i == 0 ? 0 : 1;
                std::snprintf(s.code, sizeof s.code, "%06d", i);
                s.priceDivisor = 100;
                s.market = uint8_t(m);
                s.index = uint16_t(i);
                STKREAL& q = market->reals[i];
                q.prevClose = 1000 + i % 50;
                q.prevSettle = 1000 + i % 40;
                q.open = 1010;
                q.high = 1100;
                q.low = 990;
                q.last = 1050 + i % 7;
                q.volume = 1000.0 + i;
                q.openInterest = 5000;
                q.prevOpenInterest = 4800;
                for (int l = 0; l < 5; ++l) {
                    q.bids[l] = {1049 - l, uint32_t(10 + l)};
                    q.asks[l] = {1051 + l, uint32_t(20 + l)};
                }
            }
        }
    }
};

void BuildMarkets()
{
    static ViewMarkets built;
    built.markets.Install();
}

void BM_ColumnValuesOfAllCells(benchmark::State& state)
{
    BuildMarkets();
    double sum = 0;
    for (auto _ : state) {
        for (int m = 0; m < kMarkets; ++m)
            for (int i = 0; i < kPerMarket; ++i) {
                STKPTR s;
                s.market = uint8_t(m);
                s.type = 1;
                s.index = uint16_t(i);
                for (int32_t c : kColumns) {
                    double v;
                    if (GetColumnValue(s, c, &v)) sum += v;
                }
            }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kMarkets * kPerMarket * 40);
}
BENCHMARK(BM_ColumnValuesOfAllCells)->Unit(benchmark::kMillisecond);

// The reference: the same number of cells, each a plain scaled field read.
void BM_PlainFieldReadsOfAllCells(benchmark::State& state)
{
    BuildMarkets();
    double sum = 0;
    for (auto _ : state) {
        for (int m = 0; m < kMarkets; ++m) {
            const TMarketData* market = MarketTable[m];
            for (int i = 0; i < kPerMarket; ++i) {
                const STKREAL& q = market->reals[i];
                const double div = double(market->stocks[i].priceDivisor);
                const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&q);
                for (int c = 0; c < 40; ++c) {
                    int32_t raw;
                    std::memcpy(&raw, bytes + 4 * (c % 8), 4);
                    sum += double(raw) / div;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kMarkets * kPerMarket * 40);
}
BENCHMARK(BM_PlainFieldReadsOfAllCells)->Unit(benchmark::kMillisecond);
}  // namespace
