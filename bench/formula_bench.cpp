// Indicator evaluation over 1,000,000 bars: MA, EMA and MACD formulas run
// through the compiler and the evaluator, each beside a plain C++ loop that
// computes the same values (the lower bound). Before either side is timed
// the formula's output lines are checked to equal the loop's bit for bit,
// and the first evaluation (the one that sizes the buffers) is done then,
// so the timed loop holds only repeated evaluations of a ready indicator, as
// a chart re-evaluates it. The goal is the formula within twice the plain
// loop. The incremental cases evaluate one new bar after a full pass and
// are read against the per-bar cost of the full pass; the statement cases
// are one formula of 100 and of 1,000 statements over 10,000 bars, whose
// cost should grow in step with the statement count.
#include "formula/index_functions.h"
#include "formula/vm_index.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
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

double Close(const BARDATA& b) { return double(b.close) / 100.0; }

// The plain loops: each writes the lines the formula outputs, in order.
using Lines = std::vector<std::vector<double>>;
using PlainLoop = void (*)(const BARDATA* bars, uint32_t n, Lines& out);

std::vector<double>& Line(Lines& out, size_t k, uint32_t n)
{
    if (out.size() <= k) out.resize(k + 1);
    if (out[k].size() != n) out[k].resize(n);
    return out[k];
}

void PlainMa(const BARDATA* bars, uint32_t n, Lines& lines)
{
    double* out = Line(lines, 0, n).data();
    for (uint32_t t = 0; t < n; ++t) {
        uint32_t first = t >= 4 ? t - 4 : 0;
        double sum = 0;
        for (uint32_t i = first; i <= t; ++i) sum += Close(bars[i]);
        out[t] = sum / double(t - first + 1);
    }
}

void PlainEma(const BARDATA* bars, uint32_t n, Lines& lines)
{
    double* out = Line(lines, 0, n).data();
    double y = Close(bars[0]);
    out[0] = y;
    for (uint32_t t = 1; t < n; ++t) out[t] = y = (2 * Close(bars[t]) + 11 * y) / 13;
}

void PlainMacd(const BARDATA* bars, uint32_t n, Lines& lines)
{
    double* dif = Line(lines, 0, n).data();
    double* dea = Line(lines, 1, n).data();
    double* macd = Line(lines, 2, n).data();
    double e12 = Close(bars[0]), e26 = e12;
    dif[0] = 0;
    for (uint32_t t = 1; t < n; ++t) {
        double c = Close(bars[t]);
        e12 = (2 * c + 11 * e12) / 13;
        e26 = (2 * c + 25 * e26) / 27;
        dif[t] = e12 - e26;
    }
    double y = dif[0];
    dea[0] = y;
    for (uint32_t t = 1; t < n; ++t) dea[t] = y = (2 * dif[t] + 8 * y) / 10;
    for (uint32_t t = 0; t < n; ++t) macd[t] = (dif[t] - dea[t]) * 2;
}

// Compiles the formula and evaluates it once over kBars; false (the
// benchmark skipped with the reason) when it does not compile or its output
// lines differ from the plain loop's.
bool ReadyAndAgreeing(benchmark::State& state, CVmIndex& ix, const char* formula, PlainLoop plain)
{
    if (!ix.Compile(formula, 1)) {
        state.SkipWithError("compile failed");
        return false;
    }
    Evaluate(ix, kBars, false);
    Lines expected;
    plain(Data().bars.data(), kBars, expected);
    size_t line = 0;
    for (int32_t i = 0; i < ix.GetVariableCount(); ++i) {
        const CVmIndexVariable* v = ix.GetVariable(i);
        if (!(v->flags & VMVAR_OUTPUT)) continue;
        if (line >= expected.size() || !v->values || v->valueRoom < kBars ||
            std::memcmp(v->values, expected[line].data(), kBars * sizeof(double)) != 0) {
            state.SkipWithError(("output line " + std::to_string(line) + " differs from the plain loop").c_str());
            return false;
        }
        ++line;
    }
    if (line != expected.size()) {
        state.SkipWithError("the formula outputs another number of lines than the plain loop");
        return false;
    }
    return true;
}

void RunFormula(benchmark::State& state, const char* formula, PlainLoop plain)
{
    CVmIndex ix;
    if (!ReadyAndAgreeing(state, ix, formula, plain)) return;
    for (auto _ : state) {
        Evaluate(ix, kBars, false);
        benchmark::DoNotOptimize(ix.GetVariable(0)->values);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBars);
}

void RunPlain(benchmark::State& state, const char* formula, PlainLoop plain)
{
    {
        CVmIndex ix;
        if (!ReadyAndAgreeing(state, ix, formula, plain)) return;
    }
    const BARDATA* bars = Data().bars.data();
    Lines out;
    plain(bars, kBars, out);  // the lines' memory taken before timing, as the formula's is
    for (auto _ : state) {
        plain(bars, kBars, out);
        benchmark::DoNotOptimize(out.back().data());
        benchmark::ClobberMemory();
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

constexpr const char* kMa = "X:MA(C,5);";
constexpr const char* kEma = "X:EMA(C,12);";
constexpr const char* kMacd = "DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;";

void BM_Plain_MA(benchmark::State& state) { RunPlain(state, kMa, PlainMa); }
void BM_Formula_MA(benchmark::State& state) { RunFormula(state, kMa, PlainMa); }
void BM_Plain_EMA(benchmark::State& state) { RunPlain(state, kEma, PlainEma); }
void BM_Formula_EMA(benchmark::State& state) { RunFormula(state, kEma, PlainEma); }
void BM_Plain_MACD(benchmark::State& state) { RunPlain(state, kMacd, PlainMacd); }
void BM_Formula_MACD(benchmark::State& state) { RunFormula(state, kMacd, PlainMacd); }

void BM_Incremental_MA(benchmark::State& state) { RunIncremental(state, kMa); }
void BM_Incremental_MACD(benchmark::State& state) { RunIncremental(state, kMacd); }

// A formula of range(0) statements, each built on the one before with a
// window, a recursion, a condition or a back reference in turn (periods
// varying, so few calls repeat), over the first 10,000 bars.
std::string StatementsFormula(int count)
{
    std::string text = "S0:=C;";
    for (int i = 1; i < count; ++i) {
        const std::string s = "S" + std::to_string(i), prev = "S" + std::to_string(i - 1);
        const std::string n = std::to_string(3 + i % 17);
        switch (i % 4) {
        case 0: text += s + ":=MA(C," + n + ")+" + prev + "*0.5;"; break;
        case 1: text += s + ":=EMA(" + prev + "," + n + ");"; break;
        case 2: text += s + ":=IF(" + prev + ">C,HHV(H," + n + "),LLV(L," + n + "));"; break;
        default: text += s + ":=REF(" + prev + ",1)-" + prev + "/2;"; break;
        }
    }
    return text + "OUT:S" + std::to_string(count - 1) + ";";
}

void BM_Formula_Statements(benchmark::State& state)
{
    constexpr uint32_t kStatementBars = 10000;
    CVmIndex ix;
    if (!ix.Compile(StatementsFormula(int(state.range(0))).c_str(), 1)) {
        state.SkipWithError("compile failed");
        return;
    }
    Evaluate(ix, kStatementBars, false);
    for (auto _ : state) {
        Evaluate(ix, kStatementBars, false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_Plain_MA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Formula_MA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain_EMA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Formula_EMA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain_MACD)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Formula_MACD)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Incremental_MA)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Incremental_MACD)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Formula_Statements)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
