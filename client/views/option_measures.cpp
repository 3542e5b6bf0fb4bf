/*
 * Answers questions about one option from two places. The terms are copied out of the record the
 * options data centre holds, while the double-valued measures are asked for by column number
 * through one shared helper.
 */
#include "option_measures.h"

#include <cstring>

namespace {

// A measure column's value through the installed lookup (GetColumnValue
// answers the option columns from it alone).
bool Measure(const STKPTR& option, int32_t column, double* out)
{
    // The value passes through a local, so a failed lookup leaves the caller's output as it was.
    double v = 0;
    if (!GetColumnValue(option, column, &v)) return false;
    *out = v;
    return true;
}

}  // namespace

bool GetOptionTerms(const STKPTR& option, OptionTerms* out)
{
    const OptionsData* d = OptionsDataCenter::GetCenter()->GetOptionsData(option);
    if (!d) return false;
    // Packed fields: copied, never loaded in place.
    std::memcpy(&out->sign, &d->callPut, 4);
    std::memcpy(&out->kind, &d->kind, 4);
    std::memcpy(&out->expiry, &d->expiryDate, 4);
    std::memcpy(&out->strike, &d->strike, 4);
    std::memcpy(&out->style, &d->exerciseStyle, 4);
    return true;
}

int32_t OptionStrike(const STKPTR& option)
{
    // Here 0 can mean a missing record as well as a stored 0; a caller that must tell them apart
    // uses GetOptionTerms.
    OptionTerms t;
    return GetOptionTerms(option, &t) ? t.strike : 0;
}

bool OptionIntrinsicValue(const STKPTR& option, double* out) { return Measure(option, 74, out); }
bool OptionTimeValue(const STKPTR& option, double* out) { return Measure(option, 75, out); }
bool OptionLeverage(const STKPTR& option, double* out) { return Measure(option, 82, out); }
bool OptionPremiumRate(const STKPTR& option, double* out) { return Measure(option, 83, out); }
bool OptionHistoricalVolatility(const STKPTR& option, double* out) { return Measure(option, 84, out); }
bool OptionDelta(const STKPTR& option, double* out) { return Measure(option, 86, out); }
bool OptionRealLeverage(const STKPTR& option, double* out) { return Measure(option, 87, out); }
// An integer result, so it goes through OptionTermOf instead of Measure.
bool OptionExerciseRatio(const STKPTR& option, int32_t* out) { return OptionTermOf(option, 80, out); }
