#include "option_measures.h"

#include "column_values.h"
#include "foundation/stkinfo.h"
#include "foundation/string_helpers.h"
#include "marketdata/market_data.h"
#include "marketdata/options_data_center.h"
#include "marketdata/stock_lookup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

template <typename T>
T Field(const OptionsData* d, int at)
{
    T v;
    std::memcpy(&v, d->Bytes() + at, sizeof v);
    return v;
}

const OptionsData* Record(const STKPTR& option)
{
    return OptionsDataCenter::GetCenter()->GetOptionsData(option);
}

// The last price of an instrument record, 0 without one.
double LastPrice(const STKINFO* info)
{
    if (!info || !info->priceDivisor || info->market >= MarketCount) return 0;
    const TMarketData* m = MarketTable[info->market];
    if (!m || !m->reals || info->index >= m->stockCount) return 0;
    return double(ValidQuoteValue(m->reals[info->index].last)) / double(info->priceDivisor);
}

struct Prices {
    double underlying = 0, option = 0, strike = 0;
    int32_t sign = 0;
};

// False without the option's record, a strike or the underlying's price.
bool Gather(const STKPTR& option, Prices& p, bool needOptionPrice)
{
    OptionTerms t;
    const STKINFO* info = GetStockInfo(option);
    if (!info || !info->priceDivisor || !GetOptionTerms(option, &t) || t.strike == 0) return false;
    p.sign = t.sign;
    p.strike = double(t.strike) / double(info->priceDivisor);
    p.underlying = LastPrice(OptionsDataCenter::GetCenter()->GetUnderlyingRecord(option));
    p.option = LastPrice(info);
    return p.underlying > 0 && (!needOptionPrice || p.option > 0);
}

double Intrinsic(const Prices& p)
{
    return std::max(p.sign > 0 ? p.strike - p.underlying : p.underlying - p.strike, 0.0);
}

// A measure the quote stream stores in the option's record (f64).
bool StoredMeasure(const STKPTR& option, int position, double* out)
{
    const OptionsData* d = Record(option);
    if (!d) return false;
    std::memcpy(out, d->Bytes() + position, sizeof *out);
    return true;
}

bool Measure(int32_t column, const STKPTR& stock, double* out)
{
    switch (column) {
    case 74: return OptionIntrinsicValue(stock, out);
    case 75: return OptionTimeValue(stock, out);
    case 82: return OptionLeverage(stock, out);
    case 83: return OptionPremiumRate(stock, out);
    case 84: return StoredMeasure(stock, OPTION_HISTORICAL_VOLATILITY_AT, out);
    case 85: return StoredMeasure(stock, OPTION_IMPLIED_VOLATILITY_AT, out);
    case 86: return OptionDelta(stock, out);
    case 87: return OptionRealLeverage(stock, out);
    default: return false;
    }
}

bool Term(int32_t column, const STKPTR& stock, int32_t* out)
{
    OptionTerms t;
    if (!GetOptionTerms(stock, &t)) return false;
    switch (column) {
    case 76:
        if (!t.expiry) return false;
        *out = int32_t(t.expiry);
        return true;
    case 79:
        if (t.style < 0 || t.style > 2) return false;
        *out = t.style;
        return true;
    case 80: return OptionExerciseRatio(stock, out);
    default: return false;
    }
}

}  // namespace

bool GetOptionTerms(const STKPTR& option, OptionTerms* out)
{
    const OptionsData* d = Record(option);
    if (!d) return false;
    out->sign = Field<int32_t>(d, OPTION_SIGN_AT);
    out->kind = Field<int32_t>(d, OPTION_KIND_AT);
    out->expiry = d->Bytes()[OPTION_EXPIRY_KNOWN_AT] == 1 ? Field<uint32_t>(d, OPTION_EXPIRY_AT) : 0;
    out->strike = Field<int32_t>(d, OPTION_STRIKE_AT);
    out->style = Field<int32_t>(d, OPTION_STYLE_AT);
    return true;
}

int32_t OptionStrike(const STKPTR& option)
{
    OptionTerms t;
    return GetOptionTerms(option, &t) ? t.strike : 0;
}

bool OptionIntrinsicValue(const STKPTR& option, double* out)
{
    Prices p;
    if (!Gather(option, p, false)) return false;
    *out = Intrinsic(p);
    return true;
}

bool OptionTimeValue(const STKPTR& option, double* out)
{
    Prices p;
    if (!Gather(option, p, true)) return false;
    *out = std::max(p.option - Intrinsic(p), 0.0);
    return true;
}

bool OptionExerciseRatio(const STKPTR& option, int32_t* out)
{
    // One unit of the underlying per unit of the option: prices of both are
    // quoted per unit.
    if (!Record(option)) return false;
    *out = 1;
    return true;
}

bool OptionLeverage(const STKPTR& option, double* out)
{
    Prices p;
    int32_t ratio = 0;
    if (!Gather(option, p, true) || !OptionExerciseRatio(option, &ratio) || ratio <= 0) return false;
    *out = p.underlying / (p.option * double(ratio));
    return true;
}

bool OptionPremiumRate(const STKPTR& option, double* out)
{
    Prices p;
    if (!Gather(option, p, true)) return false;
    // What the underlying must move, in percent, before exercise pays the
    // premium back.
    const double breakEven = p.sign > 0 ? p.underlying - p.strike + p.option : p.strike + p.option - p.underlying;
    *out = breakEven / p.underlying * 100.0;
    return true;
}

bool OptionDelta(const STKPTR& option, double* out)
{
    const OptionsData* d = Record(option);
    if (!d) return false;
    *out = Field<double>(d, OPTION_DELTA_AT);
    return true;
}

bool OptionRealLeverage(const STKPTR& option, double* out)
{
    double leverage = 0, delta = 0;
    if (!OptionLeverage(option, &leverage) || !OptionDelta(option, &delta)) return false;
    *out = leverage * delta;
    return true;
}

void InstallOptionMeasures()
{
    OptionMeasureLookup lookup;
    lookup.measure = Measure;
    lookup.strike = OptionStrike;
    lookup.term = Term;
    SetOptionMeasureLookup(lookup);
}

void OptionShortName(const STKPTR& option, char* out, size_t size)
{
    if (!out || size == 0) return;
    out[0] = 0;
    OptionTerms t;
    const STKINFO* info = GetStockInfo(option);
    if (!info || !GetOptionTerms(option, &t) || t.sign == 0) return;
    const double divisor = info->priceDivisor ? double(info->priceDivisor) : 1.0;
    const int strike = int(std::lround(double(t.strike) / divisor));
    const char side = t.sign < 0 ? 'C' : 'P';
    if (t.kind == 112) {
        const size_t letters = strnlen(info->code, 2);
        std::snprintf(out, size, "%.*s%c%d", int(letters), info->code, side, strike);
    } else {
        std::snprintf(out, size, "%c%d", side, strike);
    }
}
