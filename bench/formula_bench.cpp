// Indicator evaluation over 1,000,000 bars: MA, EMA and MACD formulas run
// through the compiler and the evaluator, each beside a plain C++ loop that
// computes the same values (the lower bound). The goal is the formula within
// twice the plain loop. The incremental cases evaluate one new bar after a
// full pass and are read against the per-bar cost of the full pass.
#include "formula/index_functions.h"
#include "formula/vm_index.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {
constexpr uint32_t kBars = 1000000;

struct Series {
    Series()
    {
        bars.resize(kBars + 1);
        uint32_t s = 7;
        int32_t p = 100000;
        for (uint32_t i = 0; i <= kBars; ++i) {
            s = s * 1103515245u + 12345u;
            p += int32_t((s >> 16) % 201) - 100;
            if (p < 1000) p = 1000;
            BARDATA& b = bars[i];
            std::memset(&b, 0, sizeof b);
            b.time = i;
            b.open = p - 50;
            b.close = p;
            b.high = p + 80;
            b.low = p - 90;
            b.volume = 1000 + i % 77;
        }
        std::memset(&stock, 0, sizeof stock);
        std::strcpy(stock.code, "600000");
        stock.priceDivisor = 100;
        InitFormulaBufferPools();
    }
    std::vector<BARDATA> bars;
    STKINFO stock;
};

Series& Data()
{
    static Series s;
    return s;
}

void Evaluate(CVmIndex& ix, uint32_t count, bool incremental)
{
    Series& d = Data();
    ix.Calculate(nullptr, d.stock.code, 7, 1, &d.stock, d.bars.data(), count, false, incremental);
}

void RunFormula(benchmark::State& state, const char* formula)
{
    CVmIndex ix;
    if (!ix.Compile(formula, 1)) {
        state.SkipWithError("compile failed");
        return;
    }
    for (auto _ : state) {
        Evaluate(ix, kBars, false);
        benchmark::DoNotOptimize(ix.GetVariable(0)->values);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBars);
}

// One new bar after a full pass of kBars: the series grows by one bar and
// shrinks back, so every iteration is the same incremental step.
void RunIncremental(benchmark::State& state, const char* formula)
{
    CVmIndex ix;
    if (!ix.Compile(formula, 1)) {
        state.SkipWithError("compile failed");
        return;
    }
    Evaluate(ix, kBars, false);
    for (auto _ : state) {
        Evaluate(ix, kBars + 1, true);
        ix.computedBars = kBars;  // the next iteration adds the same bar again
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

double Close(const BARDATA& b) { return double(b.close) / 100.0; }

void BM_Formula_MA(benchmark::State& state) { RunFormula(state, "X:MA(C,5);"); }
void BM_Plain_MA(benchmark::State& state)
{
    const std::vector<BARDATA>& bars = Data().bars;
    std::vector<double> out(kBars);
    for (auto _ : state) {
        for (uint32_t t = 0; t < kBars; ++t) {
            uint32_t first = t >= 4 ? t - 4 : 0;
            double sum = 0;
            for (uint32_t i = first; i <= t; ++i) sum += Close(bars[i]);
            out[t] = sum / double(t - first + 1);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBars);
}

void BM_Formula_EMA(benchmark::State& state) { RunFormula(state, "X:EMA(C,12);"); }
void BM_Plain_EMA(benchmark::State& state)
{
    const std::vector<BARDATA>& bars = Data().bars;
    std::vector<double> out(kBars);
    for (auto _ : state) {
        double y = Close(bars[0]);
        out[0] = y;
        for (uint32_t t = 1; t < kBars; ++t) out[t] = y = (2 * Close(bars[t]) + 11 * y) / 13;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBars);
}

constexpr const char* kMacd = "DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;";
void BM_Formula_MACD(benchmark::State& state) { RunFormula(state, kMacd); }
void BM_Plain_MACD(benchmark::State& state)
{
    const std::vector<BARDATA>& bars = Data().bars;
    std::vector<double> dif(kBars), dea(kBars), macd(kBars);
    for (auto _ : state) {
        double e12 = Close(bars[0]), e26 = e12;
        dif[0] = 0;
        for (uint32_t t = 1; t < kBars; ++t) {
            double c = Close(bars[t]);
            e12 = (2 * c + 11 * e12) / 13;
            e26 = (2 * c + 25 * e26) / 27;
            dif[t] = e12 - e26;
        }
        double y = dif[0];
        dea[0] = y;
        for (uint32_t t = 1; t < kBars; ++t) dea[t] = y = (2 * dif[t] + 8 * y) / 10;
        for (uint32_t t = 0; t < kBars; ++t) macd[t] = (dif[t] - dea[t]) * 2;
        benchmark::DoNotOptimize(macd.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBars);
}

void BM_Incremental_MA(benchmark::State& state) { RunIncremental(state, "X:MA(C,5);"); }
void BM_Incremental_MACD(benchmark::State& state) { RunIncremental(state, kMacd); }

}  // namespace

BENCHMARK(BM_Plain_MA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Formula_MA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain_EMA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Formula_EMA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain_MACD)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Formula_MACD)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Incremental_MA)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Incremental_MACD)->Unit(benchmark::kMicrosecond);
