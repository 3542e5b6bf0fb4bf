/*
 * Answers the views' questions about an option by forwarding them to the option calculator
 * registered in the calculator centre. InstallOptionMeasures hands over plain functions, and these
 * fetch the calculator anew on each call, so nothing here holds state and installing needs no
 * calculator yet. The column functions pass on a bool, where false means there is no value to
 * show.
 */
#include "option_lookup.h"

#include "calc_center.h"
#include "views/column_values.h"

#include <cstdio>

namespace {

// The pointer is fetched per call and not kept, because a login rebuilds the calculator centre and
// a stored one would dangle. The cast is unchecked: slot 1 must hold the OptionsCalculator before
// a view asks for a column.
const OptionsCalculator* Calculator()
{
    return static_cast<const OptionsCalculator*>(CalcCenter::GetInstance()->GetCalculator(1));
}

bool Measure(int32_t column, const STKPTR& stock, double* out)
{
    const OptionsCalculator* c = Calculator();
    switch (column) {
    case 74: return c->CalcIntrinsicValue(stock, out);
    case 75: return c->CalcTimeValue(stock, out);
    case 82: return c->CalcLeverage(stock, out);
    case 83: return c->CalcPremiumRate(stock, out);
    case 84: return c->GetHistoricalVolatility(stock, out);
    case 85: return c->GetImpliedVolatility(stock, out);
    case 86: return c->GetDelta(stock, out);
    case 87: return c->CalcRealLeverage(stock, out);
    default: return false;
    }
}

// The raw strike, not yet divided by the option's price divisor; 0 stands for no strike.
int32_t Strike(const STKPTR& stock) { return Calculator()->GetStrike(stock); }

// A date term is none while it is 0 (an American option has no first
// exercise date); a style outside 0-2 is none.
bool Term(int32_t column, const STKPTR& stock, int32_t* out)
{
    const OptionsCalculator* c = Calculator();
    PACKTIME date = 0;
    int32_t v = 0;
    switch (column) {
    case 76:
        if (!c->GetExpiryDate(stock, &date) || !date) return false;
        break;
    case 77:
        if (!c->GetExerciseStartDate(stock, &date) || !date) return false;
        break;
    case 78:
        if (!c->GetExerciseEndDate(stock, &date) || !date) return false;
        break;
    case 79:
        if (!c->GetExerciseStyle(stock, &v) || v < 0 || v > 2) return false;
        *out = v;
        return true;
    case 80: return c->GetExerciseRatio(stock, out);
    default: return false;
    }
    *out = int32_t(date);
    return true;
}

bool Greek(OptionGreek which, const STKPTR& stock, double* out)
{
    const OptionsCalculator* c = Calculator();
    switch (which) {
    case OptionGreek::Gamma: return c->GetGamma(stock, out);
    case OptionGreek::Rho: return c->GetRho(stock, out);
    case OptionGreek::Theta: return c->GetTheta(stock, out);
    case OptionGreek::Vega: return c->GetVega(stock, out);
    }
    // Reached only for a value outside the four enumerators.
    return false;
}

void ShortName(const STKPTR& stock, char* out, size_t size)
{
    // The calculator's name fits its 32-byte buffer, so no allocation.
    std::snprintf(out, size, "%s", Calculator()->GetShortName(stock).c_str());
}

}  // namespace

void InstallOptionMeasures()
{
    OptionMeasureLookup lookup;
    lookup.measure = Measure;
    lookup.strike = Strike;
    lookup.term = Term;
    lookup.greek = Greek;
    lookup.shortName = ShortName;
    SetOptionMeasureLookup(lookup);
}
