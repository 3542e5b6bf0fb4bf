// The demonstration server's implied volatility beside QuantLib's
// blackFormulaImpliedStdDev on the same 10,000 option prices: calls and
// puts from deep out of to deep in the money, a week to a year, priced on
// a smile and rounded to the tick as the server prices them. Both sides are
// checked to agree within 1e-8 before timing.
#include "option_pricing.h"

#include <benchmark/benchmark.h>
#include <ql/pricingengines/blackformula.hpp>

#include <cmath>
#include <vector>

namespace {

struct Case {
    BlackInputs in;
    double price;
};

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = [] {
        std::vector<Case> out;
        for (int n = 0; out.size() < 10000; ++n) {
            Case c;
            c.in.forward = 3000 + 10 * (n % 97);
            c.in.strike = c.in.forward * (0.7 + 0.6 * double((n * 37) % 101) / 100);
            c.in.years = 7.0 / 365 + double((n * 13) % 89) / 89;
            c.in.discount = std::exp(-0.02 * c.in.years);
            c.in.call = n % 2 == 0;
            const double x = std::log(c.in.strike / c.in.forward);
            const double volatility = 0.18 - 0.1 * x + 0.4 * x * x;
            // On a tick of 0.2 and above what no volatility gives.
            const double value = BlackValue(c.in, volatility * std::sqrt(c.in.years));
            c.price = std::round(value / 0.2) * 0.2;
            if (c.price <= BlackFloor(c.in) + 0.2 || c.price < 0.2) continue;
            out.push_back(c);
        }
        return out;
    }();
    return cases;
}

double QuantLibStdDev(const Case& c)
{
    return QuantLib::blackFormulaImpliedStdDev(c.in.call ? QuantLib::Option::Call : QuantLib::Option::Put, c.in.strike,
                                               c.in.forward, c.price, c.in.discount, 0.0, QuantLib::Null<QuantLib::Real>(),
                                               1e-12, 100);
}

bool Agree(benchmark::State& state)
{
    for (const Case& c : Cases()) {
        const double ours = BlackImpliedStdDev(c.in, c.price), theirs = QuantLibStdDev(c);
        if (!(std::fabs(ours - theirs) <= 1e-8)) {
            state.SkipWithError("the two implied volatilities differ");
            return false;
        }
    }
    return true;
}

void BM_ServerImpliedVolatility(benchmark::State& state)
{
    if (!Agree(state)) return;
    for (auto _ : state)
        for (const Case& c : Cases()) benchmark::DoNotOptimize(BlackImpliedStdDev(c.in, c.price));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Cases().size()));
}
BENCHMARK(BM_ServerImpliedVolatility);

// Reference: QuantLib on the same prices to the same accuracy.
void BM_ServerImpliedVolatilityReferenceQuantLib(benchmark::State& state)
{
    if (!Agree(state)) return;
    for (auto _ : state)
        for (const Case& c : Cases()) benchmark::DoNotOptimize(QuantLibStdDev(c));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Cases().size()));
}
BENCHMARK(BM_ServerImpliedVolatilityReferenceQuantLib);

}  // namespace
