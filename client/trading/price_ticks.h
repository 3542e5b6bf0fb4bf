// Prices on a grid of whole steps: a contract's tick, or the quote's own
// unit (one over the price divisor). Binary fractions cannot hold most
// decimal prices, so a price that a rule moves by steps is kept as a count
// of steps and turned back into the double nearest its decimal value; tests
// against a trigger compare counts, never doubles.
#pragma once
#include <cstdint>

// The count of steps nearest to the price (0 for a step that is not above 0
// or a price that is not finite).
int64_t PriceToTicks(double price, double step);
// The price of a count of steps: the double nearest the decimal value, so
// that 15003 steps of 0.2 is the same double as a typed 3000.6.
double TicksToPrice(int64_t ticks, double step);
// A price within a hair of a step (a sum of whole steps, say, with its
// binary rounding) as that step's exact double; a price between steps is
// left as it is, for the exchange to judge.
double OnTickGrid(double price, double step);
// The last step at or below the price and the first at or above it; a price
// a hair off a step through binary rounding counts as on it. So a value v
// of the grid is at or below the price exactly when v <= TicksAtOrBelow,
// whether the price lies on the grid or not.
int64_t TicksAtOrBelow(double price, double step);
int64_t TicksAtOrAbove(double price, double step);
