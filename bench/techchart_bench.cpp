// The K-line chart builds its time axis on every load of its bars: its own
// 15,000 bar times, then the times of three overlaid instruments merged in,
// half of each overlay's times new to the axis. The overlays hold 1/16, 4/16
// and 16/16 of the chart's length. The yardstick beside it merges the same
// arrays with std::merge and std::unique; the axis should stay within a
// small factor of it and grow linearly with the overlays.
#include "foundation/mem_heap.h"
#include "techchart/tech_form.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

constexpr uint32_t kBars = 15000;
constexpr int kOverlays = 3;

struct AxisData {
    std::vector<BARDATA> bars;
    std::vector<std::vector<BARDATA>> overlays;

    explicit AxisData(int64_t sixteenths)
    {
        // The chart's bars on even minutes; each overlay alternates a time
        // the chart has with one it has not (an odd minute), starting at its
        // own offset so that the overlays overlap one another too.
        bars.resize(kBars);
        for (uint32_t i = 0; i < kBars; ++i) bars[i].time = PACKTIME(1000000 + 2 * i);
        const uint32_t length = uint32_t(int64_t(kBars) * sixteenths / 16);
        for (int o = 0; o < kOverlays; ++o) {
            std::vector<BARDATA> r(length);
            const uint32_t start = uint32_t(o) * 97;
            for (uint32_t k = 0; k < length; ++k) r[k].time = PACKTIME(1000000 + 2 * (start + k / 2 * 2) + (k & 1));
            overlays.push_back(std::move(r));
        }
    }
};

void BM_BuildTimeAxis(benchmark::State& state)
{
    AxisData data(state.range(0));
    // The view keeps its block between loads.
    uint32_t capacity = kBars, count = 0;
    auto* axis = static_cast<PACKTIME*>(MemAlloc(int32_t(capacity * sizeof(PACKTIME))));
    for (auto _ : state) {
        count = 0;
        for (uint32_t i = 0; i < kBars; ++i) axis[i] = data.bars[i].time;
        count = kBars;
        for (const auto& o : data.overlays)
            if (!MergeTimesIntoAxis(axis, count, capacity, o.data(), uint32_t(o.size()))) state.SkipWithError("memory");
        benchmark::DoNotOptimize(axis);
        benchmark::DoNotOptimize(count);
    }
    state.counters["slots"] = double(count);
    state.SetItemsProcessed(state.iterations() * (kBars + kOverlays * data.overlays[0].size()));
    MemFree(axis);
}

// The same arrays merged with the standard algorithms.
void BM_StdMergeUnique(benchmark::State& state)
{
    AxisData data(state.range(0));
    std::vector<PACKTIME> axis, times, merged;
    axis.reserve(kBars * 4);
    merged.reserve(kBars * 4);
    for (auto _ : state) {
        axis.clear();
        for (const BARDATA& b : data.bars) axis.push_back(b.time);
        for (const auto& o : data.overlays) {
            times.clear();
            for (const BARDATA& b : o) times.push_back(b.time);
            merged.clear();
            std::merge(axis.begin(), axis.end(), times.begin(), times.end(), std::back_inserter(merged));
            merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
            axis.swap(merged);
        }
        benchmark::DoNotOptimize(axis.data());
        benchmark::ClobberMemory();
    }
    state.counters["slots"] = double(axis.size());
    state.SetItemsProcessed(state.iterations() * (kBars + kOverlays * data.overlays[0].size()));
}

}  // namespace

BENCHMARK(BM_BuildTimeAxis)->Arg(1)->Arg(4)->Arg(16);
BENCHMARK(BM_StdMergeUnique)->Arg(1)->Arg(4)->Arg(16);
