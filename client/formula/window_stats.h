// The deviation and variance of a window of values, summed oldest first:
// one definition for the built-ins' state nodes and the column loops, so
// both give the same doubles.
#pragma once
#include <cmath>
#include <cstdint>

enum FormulaStatKind { STAT_AVEDEV, STAT_DEVSQ, STAT_VAR, STAT_VARP, STAT_STD, STAT_STDP };

// VAR, STD, VARP and STDP from a window's sum and sum of squares.
inline double FormulaVarianceValue(FormulaStatKind k, double sum, double sq, uint32_t m)
{
    if (k == STAT_VAR || k == STAT_STD) {
        double v = m <= 1 ? 0 : (double(m) * sq - sum * sum) / (double(m) * (double(m) - 1));
        return k == STAT_VAR ? v : (v > 0 ? std::sqrt(v) : 0);
    }
    double v = m <= 1 ? 0 : (double(m) * sq - sum * sum) / (double(m) * double(m));
    return k == STAT_VARP ? v : (v > 0 ? std::sqrt(v) : 0);
}

// at(i) is the i-th value of the window (0 oldest), m > 0 values.
template <typename At>
inline double FormulaStatValue(FormulaStatKind k, At at, uint32_t m)
{
    double sum = 0, sq = 0;
    for (uint32_t i = 0; i < m; ++i) {
        double v = at(i);
        sum += v;
        sq += v * v;
    }
    double mean = sum / double(m);
    switch (k) {
    case STAT_AVEDEV:
    case STAT_DEVSQ: {
        double d = 0;
        for (uint32_t i = 0; i < m; ++i) {
            double e = at(i) - mean;
            d += k == STAT_AVEDEV ? std::fabs(e) : e * e;
        }
        return k == STAT_AVEDEV ? d / double(m) : d;
    }
    default:
        return FormulaVarianceValue(k, sum, sq, m);
    }
    return 0;
}
