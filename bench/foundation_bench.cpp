// Hot paths of the base library: the handle map behind every window message
// and the array appends of quote subscriptions.
#include "foundation/earray.h"
#include "foundation/emap.h"

#include <benchmark/benchmark.h>

#include <cstdint>

static void BM_EMapLookup(benchmark::State& state)
{
    EMap<void*, intptr_t> map(10);
    map.InitHashTable(131);
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) map[reinterpret_cast<void*>(uintptr_t(0x10000 + i * 48))] = i;
    intptr_t v = 0;
    int i = 0;
    for (auto _ : state) {
        map.Lookup(reinterpret_cast<void*>(uintptr_t(0x10000 + (i++ % n) * 48)), v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_EMapLookup)->Arg(64)->Arg(1024);

static void BM_EArrayAppend(benchmark::State& state)
{
    for (auto _ : state) {
        EArray<uint32_t> a(384);
        for (uint32_t i = 0; i < 4096; ++i) a.Add(i);
        benchmark::DoNotOptimize(a.GetData());
    }
}
BENCHMARK(BM_EArrayAppend);
