/*
 * Turns a bond's price into a yield, and that yield into modified duration and convexity. A single
 * remaining payment is solved directly by SimpleYield; several are solved by bisection, after
 * RaiseUpper and a halving loop have widened a bracket around the coupon rate. This rests on the
 * price falling as the yield rises. CalcBondDurationConvexity takes its yield from these
 * functions, then lays the payments out as present values and times and sums them.
 */
#include "bond_yield.h"

#include <cmath>

namespace {
constexpr double K = 1.0 / 365.0;
constexpr int kMaxPeriods = 120;

double NotionalPrice(double y) { return NotionalBondPrice(100, 3, y); }

// Yield of a payment of amount after d days from price x: the exponent is
// 365 when d is 0.
double SimpleYield(double amount, double price, double days)
{
    // With 100 due in 182.5 days at a price of 98 this is (100 / 98)^2 - 1, about 0.0412.
    return std::pow(amount / price, days != 0 ? 365.0 / days : 365.0) - 1;
}

// Doubling stops once the bound is no longer a number the price function can
// use (it then cannot bracket anything anyway).
template <typename Price>
double RaiseUpper(double hi, double x, Price P)
{
    while (P(hi) > x && std::isfinite(hi * 2)) hi *= 2;
    return hi;
}
}  // namespace

double NotionalBondPrice(double face, double coupon, double y)
{
    double d = 1 + y;
    return coupon / d + coupon / std::pow(d, 2) + coupon / std::pow(d, 3) + coupon / std::pow(d, 4) +
           (coupon + face) / std::pow(d, 5);
}

double CalcNotionalBondYield(const BONDENTRY*, double x)
{
    // The negated comparison also turns away a NaN price.
    if (!(x >= 0.00001)) return 0;
    double hi = 0.03, lo = 0.03, mid = 0.03;
    hi = RaiseUpper(hi, x, NotionalPrice);
    while (NotionalPrice(lo) < x) {
        lo /= 2;
        // Halving 0.03 falls below 0.0001 at the ninth step (about 0.00006); a price too high for
        // that yield settles near this bound instead of looping on.
        if (lo < 0.0001) break;
    }
    double prev = 0;
    for (int i = 1;; ++i) {
        if (NotionalPrice(mid) < x) hi = mid;
        else lo = mid;
        mid = (hi + lo) / 2;
        if (i > 100 || std::fabs(mid - prev) < 0.000001) break;
        prev = mid;
    }
    return mid;
}

double CalcBondYield(const BONDENTRY* entry, double x, PACKTIME asOf)
{
    if (!entry || !(x >= 0.00001)) return 0;
    const BONDINFO& b = entry->info;
    double F = b.faceValue, C = b.couponRate;
    // Read from the entry as last computed, so the first two kinds do not depend on asOf; coupon
    // bonds do.
    double Dm = entry->daysToMaturity;
    switch (b.interestKind) {
    case BOND_DISCOUNT:
        return SimpleYield(F, x, Dm);
    case BOND_AT_MATURITY:
        if (C == 0) return 0;
        return SimpleYield(Dm * K * C + F, x, Dm);
    case BOND_COUPON: {
        if (C == 0) return 0;
        uint32_t prevCoupon = GetPrevCouponDate(entry, asOf, true);
        if (!prevCoupon) return 0;
        uint32_t n = CountCouponPeriods(prevCoupon, entry);
        if (n == 0) return 0;
        double d = GetNextCouponDate(prevCoupon, entry, asOf, false);
        if (n == 1) return SimpleYield(d * K * C + F, x, d);
        int32_t f = b.paymentsPerYear;
        auto P = [&](double y) { return BondPriceFromYield(F, C, y, d, f, int32_t(n)); };
        double hi = C * 0.01, lo = C * 0.01;
        hi = RaiseUpper(hi, x, P);
        while (P(lo) < x) {
            lo /= 2;
            if (lo < 0.000001) break;
        }
        double y = (hi + lo) / 2, prev = 0;
        for (int i = 1;; ++i) {
            double p = P(y);
            if (std::fabs(y - prev) < 0.000001 || i > 100) break;
            prev = y;
            if (p < x) hi = y;
            else lo = y;
            y = (hi + lo) / 2;
        }
        return y;
    }
    default:
        return 0;
    }
}

double CalcBondYieldToday(const BONDENTRY* entry, double x) { return CalcBondYield(entry, x, BondToday()); }

int32_t CalcBondDurationConvexity(const BONDENTRY* entry, double x, bool notional, double* duration, double* convexity)
{
    if (!entry || !duration || !convexity || !(x >= 0.00001)) return 0;
    const BONDINFO& b = entry->info;
    double F = b.faceValue, C = b.couponRate;
    if (C == 0) {
        *duration = *convexity = 0;
        return 0;
    }
    // Present values and times of the flows; a zero flow after the last one
    // ends the sums.
    double pv[kMaxPeriods + 1] = {};
    double t[kMaxPeriods] = {};
    int count = 0;
    double y;
    if (notional) {
        y = CalcNotionalBondYield(entry, x);
        if (y < 0.00001) return 0;
        for (int i = 1; i <= 5; ++i) {
            t[count] = i;
            pv[count++] = (i < 5 ? 3.0 : 103.0) / std::pow(1 + y, i);
        }
    } else {
        PACKTIME today = BondToday();
        y = CalcBondYield(entry, x, today);
        if (y < 0.00001) return 0;
        uint32_t prevCoupon = GetPrevCouponDate(entry, today, true);
        if (!prevCoupon) return 0;
        int32_t f = b.paymentsPerYear;
        uint32_t n = f == 0 ? 1 : CountCouponPeriods(prevCoupon, entry);
        if (n > kMaxPeriods) n = kMaxPeriods;
        double d = GetNextCouponDate(prevCoupon, entry, today, false);
        t[0] = d * K;
        // The first payment counts interest for the d days ahead, not a whole coupon: 73 days at 5
        // percent is 73 * 5 / 365 = 1.
        pv[0] = (d * C * K) / std::pow(1 + y, t[0]);
        count = 1;
        double days = d;
        // For n = 4 this adds two full coupons, which with the first payment before and the one
        // carrying the face after makes four. The cap on n keeps count within t.
        for (uint32_t i = 1; i + 2 <= n; ++i) {
            days += 365.0 / f;
            t[count] = days * K;
            pv[count] = (C / f) / std::pow(1 + y, t[count]);
            ++count;
        }
        if (f > 0 && count < kMaxPeriods) {
            t[count] = t[count - 1] + 1.0 / f;
            pv[count] = (C / f + F) / std::pow(1 + y, t[count]);
            ++count;
        }
    }
    double s = 0, sd = 0, sc = 0;
    for (int i = 0; i < count; ++i) {
        // Both this value and the next must be nil to stop, so a first payment worth 0 (d = 0)
        // does not cut off the rest; pv has a spare element for this look ahead.
        if (pv[i] <= 0.00001 && pv[i + 1] <= 0.00001) break;
        s += pv[i];
        // One payment at 2 years and a yield of 0.05 gives duration 2 / 1.05 = 1.905 and convexity
        // 2 * 3 / 1.05^2 = 5.442.
        sd += pv[i] * t[i] / (1 + y);
        sc += pv[i] * t[i] * (t[i] + 1) / std::pow(1 + y, 2);
    }
    if (s == 0) {
        *duration = 0;
        return 0;
    }
    *duration = sd / s;
    *convexity = sc / s;
    return 1;
}
