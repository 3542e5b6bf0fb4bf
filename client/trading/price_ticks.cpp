#include "trading/price_ticks.h"

#include <cmath>

namespace {

// A hair of a step: far above the binary rounding of a price in steps (a
// few units in the 16th digit) and far below any real part of a step.
constexpr double kHair = 1e-6;
// Counts beyond this are no price; they stay clear of the 64-bit range.
constexpr double kMostSteps = 4e15;

double StepsOf(double price, double step)
{
    if (!(step > 0) || !std::isfinite(price) || !std::isfinite(step)) return 0;
    const double n = price / step;
    return n > kMostSteps ? kMostSteps : n < -kMostSteps ? -kMostSteps : n;
}

// The decimals that make the step a whole number (0.2 -> 1, 0.05 -> 2, 5 ->
// 0), or -1 when eight are not enough.
int StepDecimals(double step, int64_t& units)
{
    double scale = 1;
    for (int d = 0; d <= 8; ++d, scale *= 10) {
        const double scaled = step * scale;
        const double whole = std::round(scaled);
        if (whole >= 1 && std::fabs(scaled - whole) <= kHair * whole) {
            units = int64_t(whole);
            return d;
        }
    }
    return -1;
}

}  // namespace

int64_t PriceToTicks(double price, double step) { return std::llround(StepsOf(price, step)); }

double TicksToPrice(int64_t ticks, double step)
{
    if (!(step > 0) || !std::isfinite(step)) return 0;
    int64_t units = 0;
    const int d = StepDecimals(step, units);
    const double whole = double(ticks) * double(units);
    // A whole number of the step's decimals, divided by an exact power of
    // ten: the division rounds once, to the double nearest the decimal.
    static constexpr double kTens[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    if (d >= 0 && std::fabs(whole) < 9e15) return whole / kTens[d];
    return double(ticks) * step;
}

double OnTickGrid(double price, double step)
{
    if (!(step > 0) || !std::isfinite(price)) return price;
    const int64_t ticks = PriceToTicks(price, step);
    return std::fabs(StepsOf(price, step) - double(ticks)) <= kHair ? TicksToPrice(ticks, step) : price;
}

int64_t TicksAtOrBelow(double price, double step) { return int64_t(std::floor(StepsOf(price, step) + kHair)); }

int64_t TicksAtOrAbove(double price, double step) { return int64_t(std::ceil(StepsOf(price, step) - kHair)); }
