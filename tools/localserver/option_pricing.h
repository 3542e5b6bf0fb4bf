// Black's formula on a forward price: what the generated market prices its
// European options with (futures options on the future itself, index
// options on the index's forward), the measures at a volatility, and the
// volatility that a price on the tick implies. American options on a future
// are valued with Barone-Adesi and Whaley's approximation on the same
// inputs, and inverted and measured with it.
#pragma once

struct BlackInputs {
    double forward = 0;   // the forward price: the future, or the index grown at the rate
    double strike = 0;
    double discount = 1;  // e^(-rate * years)
    double years = 0;
    bool call = true;
};

// The discounted value at a total standard deviation (volatility times the
// root of the years).
double BlackValue(const BlackInputs& in, double stdDev);

// The least a price can be before no volatility gives it: the discounted
// intrinsic value on the forward.
double BlackFloor(const BlackInputs& in);

// The total standard deviation at which BlackValue gives price, to 1e-12;
// 0 when the price lies on or below BlackFloor, -1 when it lies at or above
// what any volatility gives (the discounted forward or strike).
double BlackImpliedStdDev(const BlackInputs& in, double price);

// The measures at a volatility: on the spot (the future itself for a
// futures option, whose forward does not move with the rate; else the index,
// whose forward is spot / discount). Theta is per year, vega per unit of
// volatility, rho per unit of rate.
struct BlackMeasures {
    double value = 0, delta = 0, gamma = 0, theta = 0, vega = 0, rho = 0;
};
BlackMeasures BlackMeasuresAt(const BlackInputs& in, double volatility, bool onFuture);

// American options on a future (the forward is the future itself, no carry):
// Barone-Adesi and Whaley's quadratic approximation, Black's value plus the
// early-exercise premium; what exercising at once gives when the future lies
// past the critical price. A few microseconds, against a tree's hundreds.
double AmericanFutureValue(const BlackInputs& in, double volatility);

// What exercising at once gives: the least an American price can be.
double AmericanFutureFloor(const BlackInputs& in);

// The volatility at which AmericanFutureValue gives price, to 1e-12 of the
// price; -1 when the price lies on or below AmericanFutureFloor or at or
// above what any volatility gives (the future for a call, the strike for a
// put): no volatility stands for such a price.
double AmericanFutureImpliedVolatility(const BlackInputs& in, double price);

// The measures of AmericanFutureValue at a volatility, in the units of
// BlackMeasuresAt on a future, taken by central differences.
BlackMeasures AmericanFutureMeasuresAt(const BlackInputs& in, double volatility);

// An option valued by its style's method: an American option on a future
// (american set) with the functions above, every other with Black's formula.
double OptionValue(const BlackInputs& in, double volatility, bool american);

// The volatility its method gives price at; -1 (no value) when the price
// lies on or below its floor (what no volatility or exercising at once
// gives) or at or above what any volatility gives.
double OptionImpliedVolatility(const BlackInputs& in, double price, bool american);

// Its method's measures at a volatility (onFuture as BlackMeasuresAt has it).
BlackMeasures OptionMeasuresAt(const BlackInputs& in, double volatility, bool onFuture, bool american);
