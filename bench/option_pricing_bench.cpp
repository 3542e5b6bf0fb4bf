// The demonstration server's implied volatility beside QuantLib's
// blackFormulaImpliedStdDev on the same 10,000 option prices: calls and
// puts from deep out of to deep in the money, a week to a year, priced on
// a smile and rounded to the tick as the server prices them. Both sides are
// checked to agree within 1e-8 before timing. The same for American options
// on a future: the server's Barone-Adesi and Whaley value and implied
// volatility beside QuantLib's engine of that name on 1,000 prices, checked
// to agree within 1e-6 of the strike in value, and each side's volatility
// to give the other's value the price back as closely (QuantLib stops its
// critical price at 1e-6).
#include "option_pricing.h"

#include <benchmark/benchmark.h>
#include <ql/exercise.hpp>
#include <ql/instruments/vanillaoption.hpp>
#include <ql/math/solvers1d/brent.hpp>
#include <ql/pricingengines/blackformula.hpp>
#include <ql/pricingengines/vanilla/baroneadesiwhaleyengine.hpp>
#include <ql/processes/blackscholesprocess.hpp>
#include <ql/quotes/simplequote.hpp>
#include <ql/termstructures/volatility/equityfx/blackconstantvol.hpp>
#include <ql/termstructures/yield/flatforward.hpp>
#include <ql/time/calendars/nullcalendar.hpp>
#include <ql/time/daycounters/actual365fixed.hpp>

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

// American options on a future, 1,000 of them from deep out of to deep in
// the money, a week to half a year, valued on a smile and rounded to a tick
// of 0.2, each at least a tick inside its bounds.
struct AmericanCase {
    BlackInputs in;
    double volatility, price;
};

const std::vector<AmericanCase>& AmericanCases()
{
    static const std::vector<AmericanCase> cases = [] {
        std::vector<AmericanCase> out;
        for (int n = 0; out.size() < 1000; ++n) {
            AmericanCase c;
            c.in.forward = 3000 + 10 * (n % 97);
            c.in.strike = c.in.forward * (0.7 + 0.6 * double((n * 37) % 101) / 100);
            c.in.years = 7.0 / 365 + 0.5 * double((n * 13) % 89) / 89;
            c.in.discount = std::exp(-0.02 * c.in.years);
            c.in.call = n % 2 == 0;
            const double x = std::log(c.in.strike / c.in.forward);
            c.volatility = 0.18 - 0.1 * x + 0.4 * x * x;
            c.price = std::round(AmericanFutureValue(c.in, c.volatility) / 0.2) * 0.2;
            if (c.price <= AmericanFutureFloor(c.in) + 0.2 || c.price < 0.2) continue;
            out.push_back(c);
        }
        return out;
    }();
    return cases;
}

// QuantLib's option on one case: the future as spot with the rate as its
// dividend yield (no carry); its dates count whole days, so the life is one
// year with the rate and the variance scaled to it (the value depends on
// rate x years and variance x years alone).
struct QuantLibAmericanOption {
    QuantLib::ext::shared_ptr<QuantLib::SimpleQuote> volatility;
    QuantLib::ext::shared_ptr<QuantLib::GeneralizedBlackScholesProcess> process;
    QuantLib::ext::shared_ptr<QuantLib::VanillaOption> option;
};

QuantLibAmericanOption QuantLibAmerican(const AmericanCase& c)
{
    using namespace QuantLib;
    const Date today(15, June, 2026);
    Settings::instance().evaluationDate() = today;
    const DayCounter days = Actual365Fixed();
    QuantLibAmericanOption q;
    q.volatility = ext::make_shared<SimpleQuote>(c.volatility * std::sqrt(c.in.years));
    const Handle<YieldTermStructure> curve(ext::make_shared<FlatForward>(today, -std::log(c.in.discount), days));
    q.process = ext::make_shared<BlackScholesMertonProcess>(
        Handle<Quote>(ext::make_shared<SimpleQuote>(c.in.forward)), curve, curve,
        Handle<BlackVolTermStructure>(
            ext::make_shared<BlackConstantVol>(today, NullCalendar(), Handle<Quote>(q.volatility), days)));
    q.option = ext::make_shared<VanillaOption>(
        ext::make_shared<PlainVanillaPayoff>(c.in.call ? Option::Call : Option::Put, c.in.strike),
        ext::make_shared<AmericanExercise>(today, today + 365));
    q.option->setPricingEngine(ext::make_shared<BaroneAdesiWhaleyApproximationEngine>(q.process));
    return q;
}

std::vector<QuantLibAmericanOption>& QuantLibAmericans()
{
    static std::vector<QuantLibAmericanOption> options = [] {
        std::vector<QuantLibAmericanOption> out;
        for (const AmericanCase& c : AmericanCases()) out.push_back(QuantLibAmerican(c));
        return out;
    }();
    return options;
}

// QuantLib's Brent solver on its engine's value (the option's own
// impliedVolatility would value American options on a grid instead).
double QuantLibAmericanVolatility(const AmericanCase& c, QuantLibAmericanOption& q)
{
    const double root = std::sqrt(c.in.years);
    QuantLib::Brent solver;
    solver.setMaxEvaluations(200);
    const double scaled = solver.solve(
        [&](double v) {
            q.volatility->setValue(v);
            return q.option->NPV() - c.price;
        },
        1e-12, 0.2 * root, 1e-4, 4.0);
    return scaled / root;
}

bool AmericansAgree(benchmark::State& state)
{
    for (size_t i = 0; i < AmericanCases().size(); ++i) {
        const AmericanCase& c = AmericanCases()[i];
        QuantLibAmericanOption& q = QuantLibAmericans()[i];
        // The same value at the case's volatility; each side's volatility
        // gives the other side's value the price back.
        const double tolerance = 1e-6 * c.in.strike, root = std::sqrt(c.in.years);
        q.volatility->setValue(c.volatility * root);
        const double value = AmericanFutureValue(c.in, c.volatility), theirValue = q.option->NPV();
        const double ours = AmericanFutureImpliedVolatility(c.in, c.price), theirs = QuantLibAmericanVolatility(c, q);
        q.volatility->setValue(ours * root);
        const bool agree = std::fabs(value - theirValue) <= tolerance &&
                           std::fabs(q.option->NPV() - c.price) <= tolerance &&
                           std::fabs(AmericanFutureValue(c.in, theirs) - c.price) <= tolerance;
        q.volatility->setValue(c.volatility * root);
        if (!agree) {
            state.SkipWithError("the two American values or volatilities differ");
            return false;
        }
    }
    return true;
}

void BM_ServerAmericanImpliedVolatility(benchmark::State& state)
{
    if (!AmericansAgree(state)) return;
    for (auto _ : state)
        for (const AmericanCase& c : AmericanCases()) benchmark::DoNotOptimize(AmericanFutureImpliedVolatility(c.in, c.price));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(AmericanCases().size()));
}
BENCHMARK(BM_ServerAmericanImpliedVolatility);

// Reference: QuantLib's Barone-Adesi and Whaley engine solved for the same
// prices by its Brent solver.
void BM_ServerAmericanImpliedVolatilityReferenceQuantLib(benchmark::State& state)
{
    if (!AmericansAgree(state)) return;
    for (auto _ : state)
        for (size_t i = 0; i < AmericanCases().size(); ++i)
            benchmark::DoNotOptimize(QuantLibAmericanVolatility(AmericanCases()[i], QuantLibAmericans()[i]));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(AmericanCases().size()));
}
BENCHMARK(BM_ServerAmericanImpliedVolatilityReferenceQuantLib);

// The value alone, as the market's path prices every minute of an American
// option, beside QuantLib's engine at the same volatility.
void BM_ServerAmericanValue(benchmark::State& state)
{
    if (!AmericansAgree(state)) return;
    for (auto _ : state)
        for (const AmericanCase& c : AmericanCases()) benchmark::DoNotOptimize(AmericanFutureValue(c.in, c.volatility));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(AmericanCases().size()));
}
BENCHMARK(BM_ServerAmericanValue);

void BM_ServerAmericanValueReferenceQuantLib(benchmark::State& state)
{
    if (!AmericansAgree(state)) return;
    bool nudge = false;
    for (auto _ : state) {
        // A volatility that moved makes the engine value the option afresh.
        nudge = !nudge;
        for (size_t i = 0; i < AmericanCases().size(); ++i) {
            QuantLibAmericanOption& q = QuantLibAmericans()[i];
            const double root = std::sqrt(AmericanCases()[i].in.years);
            q.volatility->setValue(AmericanCases()[i].volatility * root * (nudge ? 1 + 1e-12 : 1));
            benchmark::DoNotOptimize(q.option->NPV());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(AmericanCases().size()));
}
BENCHMARK(BM_ServerAmericanValueReferenceQuantLib);

}  // namespace
