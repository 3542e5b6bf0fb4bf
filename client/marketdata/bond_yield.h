// A bond's yield to maturity from its clean price, and the modified duration
// and convexity at that yield, for the bond entries and for the notional bond
// of the treasury bond futures (face 100, coupon 3 once a year, five years).
// Pure computations: no state, the entry is never changed. Yields are
// fractions (0.035 for 3.5 percent); 0 means no value.
#pragma once
#include "bond_info.h"

double NotionalBondPrice(double face, double coupon, double yield);
double CalcBondYield(const BONDENTRY* entry, double price, PACKTIME asOf);
double CalcBondYieldToday(const BONDENTRY* entry, double price);
// The entry is not used: the notional bond is always the same.
double CalcNotionalBondYield(const BONDENTRY* entry, double price);
// 1 when both outputs were computed. Else 0: without a price (or a yield, a
// previous coupon date) both outputs stay as they were; a coupon rate of 0
// sets both to 0; cash flows worth nothing set the duration to 0.
int32_t CalcBondDurationConvexity(const BONDENTRY* entry, double price, bool notional, double* duration,
                                  double* convexity);
