#include "option_pricing.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kRootTwo = 1.4142135623730951;
constexpr double kRootTwoPi = 2.5066282746310002;

double Cdf(double x) { return 0.5 * std::erfc(-x / kRootTwo); }
double Pdf(double x) { return std::exp(-0.5 * x * x) / kRootTwoPi; }

// The forward call value a put price stands for (put-call parity), so the
// solver works on calls only.
double CallPrice(const BlackInputs& in, double price)
{
    return in.call ? price : price + in.discount * (in.forward - in.strike);
}

}  // namespace

double BlackValue(const BlackInputs& in, double stdDev)
{
    const double intrinsic = in.call ? in.forward - in.strike : in.strike - in.forward;
    if (stdDev <= 0 || in.forward <= 0 || in.strike <= 0) return in.discount * std::max(0.0, intrinsic);
    const double d1 = std::log(in.forward / in.strike) / stdDev + stdDev / 2, d2 = d1 - stdDev;
    return in.call ? in.discount * (in.forward * Cdf(d1) - in.strike * Cdf(d2))
                   : in.discount * (in.strike * Cdf(-d2) - in.forward * Cdf(-d1));
}

double BlackFloor(const BlackInputs& in)
{
    return in.discount * std::max(0.0, in.call ? in.forward - in.strike : in.strike - in.forward);
}

double BlackImpliedStdDev(const BlackInputs& in, double price)
{
    if (in.forward <= 0 || in.strike <= 0 || in.discount <= 0) return -1;
    if (price <= BlackFloor(in)) return 0;
    if (price >= in.discount * (in.call ? in.forward : in.strike)) return -1;
    // Undiscounted call price c on forward f and strike k.
    const double f = in.forward, k = in.strike, c = CallPrice(in, price) / in.discount;
    // Corrado and Miller's guess, good near the money; Brenner and
    // Subrahmanyam's where its root turns negative.
    const double half = c - (f - k) / 2, root = half * half - (f - k) * (f - k) / M_PI;
    double s = root > 0 ? kRootTwoPi / (f + k) * (half + std::sqrt(root)) : kRootTwoPi * c / f;
    if (!(s > 1e-8)) s = 0.2;
    // Newton's steps kept inside a bracket that each value narrows; a step
    // that leaves it bisects instead.
    double lo = 0, hi = std::max(1.0, 2 * s);
    auto excess = [&](double x) {
        const double d1 = std::log(f / k) / x + x / 2;
        return f * Cdf(d1) - k * Cdf(d1 - x) - c;
    };
    for (int n = 0; excess(hi) < 0; ++n) {
        if (n == 60) return -1;
        lo = hi;
        hi *= 2;
    }
    s = std::clamp(s, lo, hi);
    for (int n = 0; n < 100; ++n) {
        const double d1 = std::log(f / k) / s + s / 2;
        const double value = f * Cdf(d1) - k * Cdf(d1 - s) - c;
        if (value == 0) return s;
        if (value < 0) lo = s; else hi = s;
        const double slope = f * Pdf(d1);
        double next = slope > 0 ? s - value / slope : -1;
        if (!(next > lo && next < hi)) next = (lo + hi) / 2;
        if (std::fabs(next - s) <= 1e-13 * std::max(1.0, s)) return next;
        s = next;
    }
    return s;
}

BlackMeasures BlackMeasuresAt(const BlackInputs& in, double volatility, bool onFuture)
{
    BlackMeasures m;
    const double t = std::max(in.years, 1e-12), root = std::sqrt(t), stdDev = volatility * root;
    m.value = BlackValue(in, stdDev);
    if (stdDev <= 0 || in.forward <= 0 || in.strike <= 0) return m;
    const double d1 = std::log(in.forward / in.strike) / stdDev + stdDev / 2, d2 = d1 - stdDev;
    const double rate = -std::log(in.discount) / t, density = Pdf(d1);
    // The forward's move per move of the spot: 1 on a future, 1 / discount
    // on an index.
    const double growth = onFuture ? 1.0 : 1.0 / in.discount;
    const double alpha = in.call ? Cdf(d1) : Cdf(d1) - 1;
    m.delta = in.discount * growth * alpha;
    m.gamma = in.discount * growth * growth * density / (in.forward * stdDev);
    m.vega = in.discount * in.forward * density * root;
    const double decay = in.discount * in.forward * density * volatility / (2 * root);
    if (onFuture) {
        // The future stays where it is: only the discounting and the
        // shrinking spread act.
        m.theta = rate * m.value - decay;
        m.rho = -t * m.value;
    } else {
        const double strikeTerm = in.strike * in.discount * (in.call ? Cdf(d2) : -Cdf(-d2));
        m.theta = -decay - rate * strikeTerm;
        m.rho = t * strikeTerm;
    }
    return m;
}
