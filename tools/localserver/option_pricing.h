// Black's formula on a forward price: what the generated market prices its
// options with (futures options on the future itself, index options on the
// index's forward), the measures at a volatility, and the volatility that a
// price on the tick implies.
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
