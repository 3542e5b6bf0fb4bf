// The trade report's statistics over a 250-day range: 20,000 closing trades
// in 40 contracts and their 20,000 close details, each detail found by its
// number (an index of the details by close number, built once per report).
// Reference: one pass over the same trades and details adding up their
// lots and profits. Both give the same count, lots and profit, checked.
// Goal: the statistics within 40x of the reference, that is linear in the
// records (a matching pass that searched the details for every trade would
// take thousands of times as long).
#include "autoorders/report_statistics.h"
#include "autoorders/statement_tables.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kDays = 250;
constexpr int kPerDay = 80;
constexpr int kContracts = 40;

struct ReportBench {
    StatementTables t;
    double profit = 0;  // of all details
    int64_t lots = 0;

    ReportBench()
    {
        for (int d = 0; d < kDays; ++d)
            for (int k = 0; k < kPerDay; ++k) {
                const int n = d * kPerDay + k;
                ChengJiaoJiLu trade{};
                PingCangMingXi close{};
                std::snprintf(trade.date, sizeof trade.date, "2024%04u", unsigned(101 + d) % 10000u);
                std::snprintf(trade.contract, sizeof trade.contract, "c%02d%02d", n % kContracts, 5);
                std::snprintf(trade.direction, sizeof trade.direction, "%s", n % 3 ? "卖" : "买");
                std::snprintf(trade.openClose, sizeof trade.openClose, "%s", "平");
                std::snprintf(trade.tradeNo, sizeof trade.tradeNo, "T%08d", n);
                trade.volume = 1 + n % 7;
                std::snprintf(close.closeNo, sizeof close.closeNo, "T%08d", n);
                std::snprintf(close.closeDate, sizeof close.closeDate, "%s", trade.date);
                std::snprintf(close.contract, sizeof close.contract, "%s", trade.contract);
                close.volume = trade.volume;
                close.closeProfit = double((n * 37) % 2001 - 1000);
                t.ChengJiaoJiLu.Add(trade);
                t.PingCangMingXi.Add(close);
                profit += close.closeProfit;
                lots += trade.volume;
            }
    }
    void ResetTrades()
    {
        ChengJiaoJiLu* trades = t.ChengJiaoJiLu.GetItems();
        for (int32_t i = 0; i < t.ChengJiaoJiLu.GetCount(); ++i) trades[i].closeProfit = 0;
    }
};

ReportBench& Bench()
{
    static ReportBench b;
    return b;
}

CloseGroup TotalOf(const StatementTables& t)
{
    CloseGroup sum{};
    for (int32_t i = 0; i < t.PingCangTongJi.GetCount(); ++i) {
        const CloseGroup& g = t.PingCangTongJi.GetItems()[i].total;
        sum.count += g.count;
        sum.volume += g.volume;
        sum.profit += g.profit;
    }
    return sum;
}

void BM_ReportStatistics(benchmark::State& state)
{
    ReportBench& b = Bench();
    for (auto _ : state) {
        state.PauseTiming();
        b.ResetTrades();
        state.ResumeTiming();
        BuildCloseStatistics(b.t, 0);
        benchmark::DoNotOptimize(b.t.PingCangTongJi.GetItems());
    }
    const CloseGroup sum = TotalOf(b.t);
    if (b.t.PingCangTongJi.GetCount() != kContracts || sum.count != kDays * kPerDay || sum.volume != b.lots ||
        std::fabs(sum.profit - b.profit) > 1e-6)
        state.SkipWithError("the statistics differ from the records");
}
BENCHMARK(BM_ReportStatistics)->Unit(benchmark::kMicrosecond);

// One pass over the trades and one over the details.
CloseGroup ReferencePass(const StatementTables& t)
{
    CloseGroup sum{};
    const ChengJiaoJiLu* trades = t.ChengJiaoJiLu.GetItems();
    for (int32_t i = 0; i < t.ChengJiaoJiLu.GetCount(); ++i) {
        sum.count += trades[i].openClose[0] != 0;
        sum.volume += trades[i].volume;
    }
    const PingCangMingXi* closes = t.PingCangMingXi.GetItems();
    for (int32_t i = 0; i < t.PingCangMingXi.GetCount(); ++i) sum.profit += closes[i].closeProfit;
    return sum;
}

void BM_ReportStatisticsReferencePass(benchmark::State& state)
{
    ReportBench& b = Bench();
    CloseGroup sum{};
    for (auto _ : state) {
        state.PauseTiming();
        b.ResetTrades();
        state.ResumeTiming();
        sum = ReferencePass(b.t);
        benchmark::DoNotOptimize(sum);
    }
    if (sum.count != kDays * kPerDay || sum.volume != b.lots || std::fabs(sum.profit - b.profit) > 1e-6)
        state.SkipWithError("the reference differs from the records");
}
BENCHMARK(BM_ReportStatisticsReferencePass)->Unit(benchmark::kMicrosecond);

}  // namespace
