// Indicator families over 100,000 bars, each formula beside a plain C++ loop
// that computes the same lines to the same doubles (checked before timing:
// a formula whose lines differ from its loop's is reported as an error).
// The goal is every formula, and the whole set together, within twice its
// loop. The loops are written as a developer would write them by hand: each
// window summed once per bar in the same order (MA, STD), extremes scanned,
// recursions carried in a register; where the formula computes a value twice
// (LLV in KDJ) the loop computes it once. Also the compiling of very large
// texts, freed after each compile.
#include "formula/index_functions.h"
#include "formula/vm_index.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Measures indicator formulas against hand-written loops over one generated price series. Each
// entry of Families() pairs formula texts with loops; RunFormulas compiles and evaluates every
// formula and compares its lines bit for bit with the loop's before timing, while RunLoops times
// the loops alone. The series is built on the first Data() call, which also sets up the formula
// buffer pools ahead of any Calculate. The loops write one vector per output line and share static
// scratch buffers, so they must run on one thread.
constexpr uint32_t kBars = 100000;
using Lines = std::vector<std::vector<double>>;

struct Series {
    Series()
    {
        bars.resize(kBars);
        uint32_t s = 11;
        int32_t p = 100000;
        for (uint32_t i = 0; i < kBars; ++i) {
            s = s * 1103515245u + 12345u;
            p += int32_t((s >> 16) % 201) - 100;
            if (p < 1000) p = 1000;
            BARDATA& b = bars[i];
            std::memset(&b, 0, sizeof b);
            b.time = i;
            b.open = p - int32_t((s >> 8) % 97) + 48;
            b.close = p;
            // High starts from the larger of open and close and low from the smaller, so each bar
            // is consistent. At the floor of 1000 the low is still at least 893, so prices stay
            // positive.
            b.high = (b.open > p ? b.open : p) + int32_t((s >> 4) % 60);
            b.low = (b.open < p ? b.open : p) - int32_t((s >> 12) % 60);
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

inline double Cl(const BARDATA& b) { return double(b.close) / 100.0; }
inline double Hi(const BARDATA& b) { return double(b.high) / 100.0; }
inline double Lo(const BARDATA& b) { return double(b.low) / 100.0; }
inline double Op(const BARDATA& b) { return double(b.open) / 100.0; }
// A zero or NaN divisor gives 0, not infinity or NaN. KDJ meets this on a window whose high equals
// its low, RSI on the first bar.
inline double Div(double a, double b) { return b == 0 || std::isnan(b) ? 0.0 : a / b; }

// Grows out as needed and returns line k with n values. Callers should hold the data() pointer,
// not the reference: adding a further line can move the vectors, but a moved vector keeps its
// buffer. Once the sizes fit, later calls allocate nothing.
std::vector<double>& Line(Lines& out, size_t k, uint32_t n)
{
    if (out.size() <= k) out.resize(k + 1);
    if (out[k].size() != n) out[k].resize(n);
    return out[k];
}

// ---- The plain loops ---------------------------------------------------------------------
// Prices are turned into doubles once per bar, as a hand-written loop would.

enum Field { CLOSE, HIGH, LOW, OPEN };

// Refills the scratch buffer of one field on each call, so the conversion is part of the loop's
// time. Separate buffers let PlainKdj hold three fields at once; a second call for the same field
// overwrites what the first returned.
const double* Prices(const BARDATA* bars, uint32_t n, Field f)
{
    static std::vector<double> scratch[4];
    std::vector<double>& v = scratch[f];
    if (v.size() != n) v.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        const BARDATA& b = bars[i];
        v[i] = double(f == CLOSE ? b.close : f == HIGH ? b.high : f == LOW ? b.low : b.open) / 100.0;
    }
    return v.data();
}

// Full windows four at a time, each still summed oldest first.
void MovingAverage(const double* x, uint32_t n, uint32_t w, double* out)
{
    uint32_t t = 0;
    for (; t < n && t + 1 < w; ++t) {
        double sum = 0;
        for (uint32_t i = 0; i <= t; ++i) sum += x[i];
        out[t] = sum / double(t + 1);
    }
    const double dw = double(w);
    // Here t is at least w - 1, so p never points before x. With w = 5 and t = 4, s0 sums x[0] to
    // x[4] and s3 sums x[3] to x[7]; the bound t + 4 <= n keeps that last read inside the array.
    for (; t + 4 <= n; t += 4) {
        const double* p = x + (t + 1 - w);
        // Each window is summed from zero. Sliding one sum along by adding the new bar and
        // subtracting the old would take fewer steps but round differently, and the bitwise
        // comparison could fail.
        double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (uint32_t i = 0; i < w; ++i) {
            s0 += p[i];
            s1 += p[i + 1];
            s2 += p[i + 2];
            s3 += p[i + 3];
        }
        out[t] = s0 / dw;
        out[t + 1] = s1 / dw;
        out[t + 2] = s2 / dw;
        out[t + 3] = s3 / dw;
    }
    for (; t < n; ++t) {
        double sum = 0;
        for (uint32_t i = t + 1 - w; i <= t; ++i) sum += x[i];
        out[t] = sum / dw;
    }
}

void PlainMa(const BARDATA* bars, uint32_t n, Lines& out)
{
    const double* c = Prices(bars, n, CLOSE);
    const uint32_t windows[] = {5, 10, 20, 60};
    for (size_t k = 0; k < 4; ++k) MovingAverage(c, n, windows[k], Line(out, k, n).data());
}

void PlainMacd(const BARDATA* bars, uint32_t n, Lines& out)
{
    double* dif = Line(out, 0, n).data();
    double* dea = Line(out, 1, n).data();
    double* macd = Line(out, 2, n).data();
    double e12 = 0, e26 = 0, y = 0;
    for (uint32_t t = 0; t < n; ++t) {
        double c = Cl(bars[t]);
        // An EMA over N weighs the new value 2 and the old one N - 1, divides by N + 1, and starts
        // from the first value itself. With e12 = 10 and c = 11.3, (22.6 + 110) / 13 = 10.2.
        // Rearranging the arithmetic could change the last bits.
        e12 = t == 0 ? c : (2 * c + 11.0 * e12) / 13.0;
        e26 = t == 0 ? c : (2 * c + 25.0 * e26) / 27.0;
        double d = e12 - e26;
        y = t == 0 ? d : (2 * d + 8.0 * y) / 10.0;
        dif[t] = d;
        dea[t] = y;
        macd[t] = (d - y) * 2;
    }
}

void PlainRsi(const BARDATA* bars, uint32_t n, Lines& out)
{
    const double* c = Prices(bars, n, CLOSE);
    double* r[3] = {Line(out, 0, n).data(), Line(out, 1, n).data(), Line(out, 2, n).data()};
    double up[3] = {}, all[3] = {};
    const double nd[3] = {6, 12, 24};
    for (uint32_t t = 0; t < n; ++t) {
        // Bar 0 is compared with itself, since t - 1 would wrap round on an unsigned t. The change
        // is 0, both sums start at 0 and Div makes the first RSI 0.
        double d = c[t] - c[t == 0 ? 0 : t - 1];
        double u = d >= 0 ? d : 0, a = std::fabs(d);
        for (int k = 0; k < 3; ++k) {
            // The new value weighs 1, the old N - 1. For N = 6 from zero, a rise of 0.6 gives 0.1
            // in both sums and RSI 100; a fall of 0.6 next gives 0.5 / 6 over 1.1 / 6, about 45.5.
            up[k] = t == 0 ? u : (u + (nd[k] - 1) * up[k]) / nd[k];
            all[k] = t == 0 ? a : (a + (nd[k] - 1) * all[k]) / nd[k];
            r[k][t] = Div(up[k], all[k]) * 100;
        }
    }
}

void PlainKdj(const BARDATA* bars, uint32_t n, Lines& out)
{
    const double* c = Prices(bars, n, CLOSE);
    const double* h = Prices(bars, n, HIGH);
    const double* l = Prices(bars, n, LOW);
    double* k = Line(out, 0, n).data();
    double* d = Line(out, 1, n).data();
    double* j = Line(out, 2, n).data();
    double yk = 0, yd = 0;
    for (uint32_t t = 0; t < n; ++t) {
        // The bar and the eight before it, cut short at the start: bar 10 covers 2 to 10, bar 3
        // covers 0 to 3.
        uint32_t lo = t >= 8 ? t - 8 : 0;
        double hh = h[lo], ll = l[lo];
        for (uint32_t i = lo + 1; i <= t; ++i) {
            if (h[i] > hh) hh = h[i];
            if (l[i] < ll) ll = l[i];
        }
        double rsv = Div(c[t] - ll, hh - ll) * 100;
        // K and D start from bar 0's rsv. From 50 each, an rsv of 100 gives K 66.7, D 55.6 and J
        // about 88.9. D reads this bar's K, so yk must be updated first.
        yk = t == 0 ? rsv : (rsv + 2.0 * yk) / 3.0;
        yd = t == 0 ? yk : (yk + 2.0 * yd) / 3.0;
        k[t] = yk;
        d[t] = yd;
        j[t] = 3 * yk - 2 * yd;
    }
}

void PlainBoll(const BARDATA* bars, uint32_t n, Lines& out)
{
    const double* c = Prices(bars, n, CLOSE);
    double* mid = Line(out, 0, n).data();
    double* upper = Line(out, 1, n).data();
    double* lower = Line(out, 2, n).data();
    auto store = [&](uint32_t t, double sum, double sq, double m) {
        // Sample variance from the sum and the sum of squares: 1, 2, 3 give (3 * 14 - 6 * 6) / (3
        // * 2) = 1. A single bar would divide by zero, so it counts as 0 and the three lines meet.
        double var = m <= 1 ? 0 : (m * sq - sum * sum) / (m * (m - 1));
        // Rounding can leave a flat window's variance just below zero, and the square root of that
        // would be NaN.
        double sd = var > 0 ? std::sqrt(var) : 0;
        mid[t] = sum / m;
        upper[t] = mid[t] + 2 * sd;
        lower[t] = mid[t] - 2 * sd;
    };
    uint32_t t = 0;
    for (; t < n && t < 19; ++t) {
        double sum = 0, sq = 0;
        for (uint32_t i = 0; i <= t; ++i) {
            sum += c[i];
            sq += c[i] * c[i];
        }
        store(t, sum, sq, double(t + 1));
    }
    // Two full windows at a time.
    for (; t + 2 <= n; t += 2) {
        const double* p = c + (t - 19);
        double sum0 = 0, sq0 = 0, sum1 = 0, sq1 = 0;
        for (uint32_t i = 0; i < 20; ++i) {
            sum0 += p[i];
            sq0 += p[i] * p[i];
            sum1 += p[i + 1];
            sq1 += p[i + 1] * p[i + 1];
        }
        store(t, sum0, sq0, 20);
        store(t + 1, sum1, sq1, 20);
    }
    for (; t < n; ++t) {
        double sum = 0, sq = 0;
        for (uint32_t i = t - 19; i <= t; ++i) {
            sum += c[i];
            sq += c[i] * c[i];
        }
        store(t, sum, sq, 20);
    }
}

// A above B now and below it at the last earlier bar (of at most 511) where
// the two differ.
inline double Crossed(uint32_t t, const double* a, const double* b)
{
    if (!(a[t] > b[t])) return 0;
    uint32_t reach = t < 511 ? t : 511;
    // Ties are stepped over: with a - b of -1, 0, 0, 1 the last bar is a cross, with 1, 0, 1 it is
    // not. On bar 0 reach is 0 and the result is 0.
    for (uint32_t back = 1; back <= reach; ++back)
        if (a[t - back] != b[t - back]) return a[t - back] < b[t - back] ? 1 : 0;
    return 0;
}

void PlainSignals(const BARDATA* bars, uint32_t n, Lines& out)
{
    // The formula defines A and B with := and does not output them; putting them in out would make
    // the line counts differ.
    static std::vector<double> a, b;  // the hidden A and B
    a.resize(n);
    b.resize(n);
    const double* c = Prices(bars, n, CLOSE);
    const double* l = Prices(bars, n, LOW);
    MovingAverage(c, n, 5, a.data());
    MovingAverage(c, n, 20, b.data());
    double* up = Line(out, 0, n).data();
    double* dn = Line(out, 1, n).data();
    double* since = Line(out, 2, n).data();
    double y = 0;
    for (uint32_t t = 0; t < n; ++t) {
        uint32_t prev = t == 0 ? 0 : t - 1;
        double upCross = Crossed(t, a.data(), b.data());
        up[t] = upCross != 0 ? c[t] : c[prev];
        dn[t] = Crossed(t, b.data(), a.data()) != 0 ? l[t] : l[prev];
        // Bars since the last cross, counted from bar 0 while there was none: a first cross on bar
        // 3 gives 0, 1, 2, 0, 1.
        y = t == 0 ? 0 : (upCross != 0 ? 0 : y + 1);
        since[t] = y;
    }
}

void PlainCross(const BARDATA* bars, uint32_t n, Lines& out)
{
    static std::vector<double> shifted;
    const double* c = Prices(bars, n, CLOSE);
    shifted.resize(n);
    // A reference before the start reads bar 0, so bars 0 to 5 all compare with the first close.
    for (uint32_t i = 0; i < n; ++i) shifted[i] = c[i >= 5 ? i - 5 : 0];
    double* x = Line(out, 0, n).data();
    for (uint32_t t = 0; t < n; ++t) x[t] = Crossed(t, c, shifted.data());
}

void PlainIf(const BARDATA* bars, uint32_t n, Lines& out)
{
    double* x = Line(out, 0, n).data();
    for (uint32_t t = 0; t < n; ++t) {
        const BARDATA& b = bars[t];
        double c = Cl(b);
        x[t] = c > Op(b) ? Hi(b) - c : c - Lo(b);
    }
}

void PlainBarsLast(const BARDATA* bars, uint32_t n, Lines& out)
{
    double* x = Line(out, 0, n).data();
    double y = 0;
    for (uint32_t t = 0; t < n; ++t) {
        y = t == 0 ? 0 : (Cl(bars[t]) > Hi(bars[t - 1]) ? 0 : y + 1);
        x[t] = y;
    }
}

// ---- Families ----------------------------------------------------------------------------

struct Family {
    const char* name;
    std::vector<const char*> formulas;  // one indicator each
    // loops[k] must produce the output lines of formulas[k], in the same order; RunFormulas
    // indexes both lists by k.
    std::vector<void (*)(const BARDATA*, uint32_t, Lines&)> loops;
};

const char* const kMa = "MA5:MA(C,5);MA10:MA(C,10);MA20:MA(C,20);MA60:MA(C,60);";
const char* const kMacd = "DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;";
const char* const kRsi =
    "LC:=REF(C,1);RSI1:SMA(MAX(C-LC,0),6,1)/SMA(ABS(C-LC),6,1)*100;"
    "RSI2:SMA(MAX(C-LC,0),12,1)/SMA(ABS(C-LC),12,1)*100;RSI3:SMA(MAX(C-LC,0),24,1)/SMA(ABS(C-LC),24,1)*100;";
const char* const kKdj =
    "RSV:=(C-LLV(L,9))/(HHV(H,9)-LLV(L,9))*100;K:SMA(RSV,3,1);D:SMA(K,3,1);J:3*K-2*D;";
const char* const kBoll = "MID:MA(C,20);UPPER:MID+2*STD(C,20);LOWER:MID-2*STD(C,20);";
const char* const kSignals =
    "A:=MA(C,5);B:=MA(C,20);UP:IF(CROSS(A,B),C,REF(C,1));DN:IF(CROSS(B,A),L,REF(L,1));N:BARSLAST(CROSS(A,B));";

// Built on first use and never changed, since the registered benchmarks keep references to the
// entries. WholeSet has to stay last: the live tick benchmark takes it with back().
const std::vector<Family>& Families()
{
    static const std::vector<Family> f = {
        {"MA", {kMa}, {PlainMa}},
        {"EMA_MACD", {kMacd}, {PlainMacd}},
        {"SMA_RSI", {kRsi}, {PlainRsi}},
        {"HHV_LLV_KDJ", {kKdj}, {PlainKdj}},
        {"STD_BOLL", {kBoll}, {PlainBoll}},
        {"CROSS", {"X:CROSS(C,REF(C,5));"}, {PlainCross}},
        {"IF", {"X:IF(C>O,H-C,C-L);"}, {PlainIf}},
        {"BARSLAST", {"X:BARSLAST(C>REF(H,1));"}, {PlainBarsLast}},
        {"IF_CROSS_REF_BARSLAST", {kSignals}, {PlainSignals}},
        {"WholeSet",
         {kMacd, kKdj, kRsi, kBoll, kMa, kSignals},
         {PlainMacd, PlainKdj, PlainRsi, PlainBoll, PlainMa, PlainSignals}},
    };
    return f;
}

void Evaluate(CVmIndex& ix)
{
    Series& d = Data();
    ix.Calculate(nullptr, d.stock.code, 7, 1, &d.stock, d.bars.data(), kBars, false, false);
}

// The output lines of an indicator, in order.
std::vector<const double*> Outputs(const CVmIndex& ix)
{
    std::vector<const double*> lines;
    for (int32_t i = 0; i < ix.GetVariableCount(); ++i) {
        const CVmIndexVariable* v = ix.GetVariable(i);
        if (v->flags & VMVAR_OUTPUT) lines.push_back(static_cast<const double*>(v->values));
    }
    return lines;
}

// Every formula is checked before the timed loop, so compiling, the first evaluation and the
// comparison stay out of the measured time. One failing formula skips the whole family.
void RunFormulas(benchmark::State& state, const Family& family)
{
    std::vector<std::unique_ptr<CVmIndex>> set;
    for (size_t k = 0; k < family.formulas.size(); ++k) {
        set.push_back(std::make_unique<CVmIndex>());
        if (!set.back()->Compile(family.formulas[k], 1)) {
            state.SkipWithError("compile failed");
            return;
        }
        Evaluate(*set.back());
        Lines plain;
        family.loops[k](Data().bars.data(), kBars, plain);
        std::vector<const double*> lines = Outputs(*set.back());
        if (lines.size() != plain.size()) {
            state.SkipWithError("line count differs from the plain loop");
            return;
        }
        // Compares bytes, so 0.0 against -0.0 is a difference even though == calls them equal.
        for (size_t l = 0; l < lines.size(); ++l)
            if (std::memcmp(lines[l], plain[l].data(), kBars * sizeof(double)) != 0) {
                state.SkipWithError(("line " + std::to_string(l) + " differs from the plain loop").c_str());
                return;
            }
    }
    for (auto _ : state) {
        for (auto& ix : set) Evaluate(*ix);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBars);
}

void RunLoops(benchmark::State& state, const Family& family)
{
    std::vector<Lines> out(family.loops.size());
    for (auto _ : state) {
        for (size_t k = 0; k < family.loops.size(); ++k) family.loops[k](Data().bars.data(), kBars, out[k]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBars);
}

// A live update: the last bar computed again (an incremental pass over the
// same bars), as each tick of the newest bar brings; read against the full
// pass per bar.
void RunLiveTick(benchmark::State& state, const Family& family)
{
    std::vector<std::unique_ptr<CVmIndex>> set;
    Series& d = Data();
    for (const char* formula : family.formulas) {
        set.push_back(std::make_unique<CVmIndex>());
        if (!set.back()->Compile(formula, 1)) {
            state.SkipWithError("compile failed");
            return;
        }
        // The full pass comes first, so the incremental ones have the earlier bars' results to
        // build on.
        Evaluate(*set.back());
    }
    for (auto _ : state)
        for (auto& ix : set) ix->Calculate(nullptr, d.stock.code, 7, 1, &d.stock, d.bars.data(), kBars, false, true);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// ---- Compiling large texts ---------------------------------------------------------------

// One expression of range(0) kilobytes: the times grow in step with the size.
void BM_Compile_Expression(benchmark::State& state)
{
    // Each term is 9 characters, so 256 KB takes 29,127 terms; the final 0 gives the last plus its
    // right-hand side.
    std::string text = "X:";
    while (text.size() < size_t(state.range(0)) * 1024) text += "MIN(V,1)+";
    text += "0;";
    for (auto _ : state) {
        CVmIndex ix;
        if (!ix.Compile(text.c_str(), 1)) state.SkipWithError("compile failed");
    }
}

void BM_Compile_66926Statements(benchmark::State& state)
{
    std::string text = "A0:=C;";
    for (int i = 1; i < 66926; ++i) text += "A" + std::to_string(i) + ":=A" + std::to_string(i - 1) + "+1;";
    for (auto _ : state) {
        CVmIndex ix;
        if (!ix.Compile(text.c_str(), 1)) state.SkipWithError("compile failed");
    }
}

// The bool only gives the lambda a place to run during static initialization. The captured
// references stay good because the family list is static.
[[maybe_unused]] const bool registered = [] {
    for (const Family& f : Families()) {
        benchmark::RegisterBenchmark((std::string("BM_FamilyPlain/") + f.name).c_str(),
                                     [&f](benchmark::State& s) { RunLoops(s, f); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_FamilyFormula/") + f.name).c_str(),
                                     [&f](benchmark::State& s) { RunFormulas(s, f); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_FamilyLiveTick/WholeSet",
                                 [](benchmark::State& s) { RunLiveTick(s, Families().back()); })
        ->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace

BENCHMARK(BM_Compile_Expression)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compile_66926Statements)->Unit(benchmark::kMillisecond);
