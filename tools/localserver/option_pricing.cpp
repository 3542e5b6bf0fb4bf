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

namespace {

// Black's value with the future at f and the volatility v.
double BlackAt(const BlackInputs& in, double f, double v)
{
    BlackInputs at = in;
    at.forward = f;
    return BlackValue(at, v * std::sqrt(in.years));
}

// The future's price past which exercising at once is worth more than
// holding: Barone-Adesi and Whaley's Newton iteration, seeded from the
// perpetual option's critical price as Haug seeds it. q is the exponent of
// the premium, m twice the rate over the variance.
double CriticalPrice(const BlackInputs& in, double v, double q, double m)
{
    const double k = in.strike, d = in.discount, root = v * std::sqrt(in.years);
    const double perpetualQ = in.call ? (1 + std::sqrt(1 + 4 * m)) / 2 : (1 - std::sqrt(1 + 4 * m)) / 2;
    const double perpetual = k / (1 - 1 / perpetualQ);
    double s = in.call ? k + (perpetual - k) * (1 - std::exp(-2 * root * k / (perpetual - k)))
                       : perpetual + (k - perpetual) * std::exp(-2 * root * k / (k - perpetual));
    for (int n = 0; n < 100 && s > 0; ++n) {
        const double d1 = std::log(s / k) / root + root / 2;
        if (in.call) {
            const double held = BlackAt(in, s, v) + (1 - d * Cdf(d1)) * s / q;
            if (std::fabs(s - k - held) <= 1e-13 * k) break;
            const double slope = d * Cdf(d1) * (1 - 1 / q) + (1 - d * Pdf(d1) / root) / q;
            s = (k + held - slope * s) / (1 - slope);
        } else {
            const double held = BlackAt(in, s, v) - (1 - d * Cdf(-d1)) * s / q;
            if (std::fabs(k - s - held) <= 1e-13 * k) break;
            const double slope = -d * Cdf(-d1) * (1 - 1 / q) - (1 + d * Pdf(d1) / root) / q;
            s = (k - held + slope * s) / (1 + slope);
        }
    }
    return s;
}

}  // namespace

double AmericanFutureFloor(const BlackInputs& in)
{
    return std::max(0.0, in.call ? in.forward - in.strike : in.strike - in.forward);
}

double AmericanFutureValue(const BlackInputs& in, double volatility)
{
    const double t = in.years, f = in.forward, k = in.strike, d = in.discount;
    if (!(volatility > 0) || !(t > 0) || f <= 0 || k <= 0 || d <= 0)
        return std::max(BlackFloor(in), AmericanFutureFloor(in));
    const double european = BlackAt(in, f, volatility);
    // Without a positive rate holding never loses to exercising.
    const double rate = -std::log(d) / t;
    if (!(rate > 0)) return european;
    const double m = 2 * rate / (volatility * volatility), spread = std::sqrt(1 + 4 * m / (1 - d));
    const double q = in.call ? (1 + spread) / 2 : (1 - spread) / 2;
    const double critical = CriticalPrice(in, volatility, q, m);
    if (!(critical > 0)) return std::max(european, AmericanFutureFloor(in));
    const double root = volatility * std::sqrt(t), d1 = std::log(critical / k) / root + root / 2;
    if (in.call) {
        if (f >= critical) return f - k;
        return european + critical / q * (1 - d * Cdf(d1)) * std::pow(f / critical, q);
    }
    if (f <= critical) return k - f;
    return european - critical / q * (1 - d * Cdf(-d1)) * std::pow(f / critical, q);
}

double AmericanFutureImpliedVolatility(const BlackInputs& in, double price)
{
    if (in.forward <= 0 || in.strike <= 0 || in.discount <= 0 || !(in.years > 0)) return -1;
    if (!(price > AmericanFutureFloor(in)) || !(price > BlackFloor(in))) return -1;
    if (!(price < (in.call ? in.forward : in.strike))) return -1;
    // The American value is at least the European one at any volatility,
    // so Black's volatility of the price bounds it from above.
    const double black = BlackImpliedStdDev(in, price);
    double hi = black > 0 ? black / std::sqrt(in.years) : 1.0;
    double above = AmericanFutureValue(in, hi) - price;
    for (int n = 0; !(above >= 0); ++n) {
        if (n == 20) return -1;
        hi *= 2;
        above = AmericanFutureValue(in, hi) - price;
    }
    if (above == 0) return hi;
    // Regula falsi, Illinois variant: the end that stays twice in a row has
    // its value halved, so the bracket shrinks from both sides.
    double lo = hi / 2, below = AmericanFutureValue(in, lo) - price;
    if (below >= 0) {
        lo = 0;
        below = std::max(BlackFloor(in), AmericanFutureFloor(in)) - price;
    }
    int kept = 0;
    for (int n = 0; n < 200; ++n) {
        const double x = (lo * above - hi * below) / (above - below), value = AmericanFutureValue(in, x) - price;
        if (std::fabs(value) <= 1e-12 * price || hi - lo <= 1e-14 * hi) return x;
        if (value > 0) {
            hi = x;
            above = value;
            if (kept == 1) below /= 2;
            kept = 1;
        } else {
            lo = x;
            below = value;
            if (kept == -1) above /= 2;
            kept = -1;
        }
    }
    return (lo + hi) / 2;
}

BlackMeasures AmericanFutureMeasuresAt(const BlackInputs& in, double volatility)
{
    BlackMeasures m;
    m.value = AmericanFutureValue(in, volatility);
    if (!(volatility > 0) || !(in.years > 0) || in.forward <= 0 || in.strike <= 0 || in.discount <= 0) return m;
    BlackInputs at = in;
    const double h = 1e-4 * in.forward;
    at.forward = in.forward + h;
    const double up = AmericanFutureValue(at, volatility);
    at.forward = in.forward - h;
    const double down = AmericanFutureValue(at, volatility);
    m.delta = (up - down) / (2 * h);
    m.gamma = (up - 2 * m.value + down) / (h * h);
    const double dv = 1e-4 * volatility;
    m.vega = (AmericanFutureValue(in, volatility + dv) - AmericanFutureValue(in, volatility - dv)) / (2 * dv);
    // Time passing shortens the life at the same rate; the rate moving
    // changes the discount only (the future stays where it is).
    const double rate = -std::log(in.discount) / in.years, dt = 1e-4 * in.years, dr = 1e-5;
    at = in;
    at.years = in.years - dt;
    at.discount = std::exp(-rate * at.years);
    const double shorter = AmericanFutureValue(at, volatility);
    at.years = in.years + dt;
    at.discount = std::exp(-rate * at.years);
    m.theta = (shorter - AmericanFutureValue(at, volatility)) / (2 * dt);
    at = in;
    at.discount = std::exp(-(rate + dr) * in.years);
    const double higher = AmericanFutureValue(at, volatility);
    at.discount = std::exp(-(rate - dr) * in.years);
    m.rho = (higher - AmericanFutureValue(at, volatility)) / (2 * dr);
    return m;
}

double OptionValue(const BlackInputs& in, double volatility, bool american)
{
    return american ? AmericanFutureValue(in, volatility) : BlackValue(in, volatility * std::sqrt(in.years));
}

double OptionImpliedVolatility(const BlackInputs& in, double price, bool american)
{
    if (american) return AmericanFutureImpliedVolatility(in, price);
    // Black's solver gives 0 on the floor: no volatility there either.
    const double stdDev = BlackImpliedStdDev(in, price);
    return stdDev > 0 && in.years > 0 ? stdDev / std::sqrt(in.years) : -1;
}

BlackMeasures OptionMeasuresAt(const BlackInputs& in, double volatility, bool onFuture, bool american)
{
    return american ? AmericanFutureMeasuresAt(in, volatility) : BlackMeasuresAt(in, volatility, onFuture);
}
