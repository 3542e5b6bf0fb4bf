// The option calculator's record fields and measures: read on every call
// from the option data centre and the live quotes, nothing kept.
#include "calc_center.h"

#include "foundation/stkinfo.h"
#include "marketdata/market_data.h"
#include "marketdata/options_data_center.h"
#include "marketdata/stock_lookup.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace {

// Null when the centre has no record for the option, so callers test it first. The pointer is used
// within the call and not stored.
const OptionsData* Record(const STKPTR& option)
{
    return static_cast<const OptionsDataCenter*>(OptionsDataCenter::GetCenter())->GetOptionsData(option);
}

// One field of the option's record; false, nothing written, without one.
template <typename T>
bool Copy(const STKPTR& option, T OptionsData::*field, T* out)
{
    // The value goes through the local v, so out is written only once the value has passed the
    // checks below; a caller's default survives a failure.
    const OptionsData* d = Record(option);
    if (!d) return false;
    // Packed fields: copied, never loaded in place.
    T v;
    std::memcpy(&v, &(d->*field), sizeof v);
    // The quote server pushes NaN for a volatility, and the measures taken
    // at it, that the option's price does not imply (a price outside what
    // any volatility gives): no value, as without a record.
    if constexpr (std::is_floating_point_v<T>)
        if (std::isnan(v)) return false;
    *out = v;
    return true;
}

// A price as a double: raw value over the divisor; 0 for a divisor of 0
// (which would otherwise divide by zero), so every measure fails on it.
double Scaled(int32_t raw, const STKINFO* info)
{
    return info && info->priceDivisor ? double(raw) / double(info->priceDivisor) : 0.0;
}

// A price that does not compare (not a number) counts as 0 too.
bool Zero(double v) { return !(v != 0.0); }

}  // namespace

// The sign is what counts: the code here treats a negative value as a call and a positive one as a
// put. 0 means unknown, and the measures that depend on the side fail on it.
int32_t OptionsCalculator::GetCallPut(const STKPTR& option) const
{
    int32_t v = 0;
    return Copy(option, &OptionsData::callPut, &v) ? v : 0;
}

// Raw strike as the record holds it. It has to be divided by the option's own priceDivisor before
// it is compared with a price, and 0 means no strike.
int32_t OptionsCalculator::GetStrike(const STKPTR& option) const
{
    int32_t v = 0;
    return Copy(option, &OptionsData::strike, &v) ? v : 0;
}

// Nonzero when the record's expiry flag is set. GetExpiryDate does not consult this flag, so it
// can succeed with a date of 0.
uint8_t OptionsCalculator::HasExpiryDate(const STKPTR& option) const
{
    uint8_t v = 0;
    return Copy(option, &OptionsData::expirySet, &v) ? v : 0;
}

bool OptionsCalculator::GetExpiryDate(const STKPTR& o, PACKTIME* out) const { return Copy(o, &OptionsData::expiryDate, out); }
bool OptionsCalculator::GetExerciseStartDate(const STKPTR& o, PACKTIME* out) const { return Copy(o, &OptionsData::exerciseStart, out); }
bool OptionsCalculator::GetExerciseEndDate(const STKPTR& o, PACKTIME* out) const { return Copy(o, &OptionsData::exerciseEnd, out); }
bool OptionsCalculator::GetExerciseStyle(const STKPTR& o, int32_t* out) const { return Copy(o, &OptionsData::exerciseStyle, out); }
bool OptionsCalculator::GetExerciseRatio(const STKPTR& o, int32_t* out) const { return Copy(o, &OptionsData::exerciseRatio, out); }
bool OptionsCalculator::GetHistoricalVolatility(const STKPTR& o, double* out) const { return Copy(o, &OptionsData::historicalVolatility, out); }
bool OptionsCalculator::GetImpliedVolatility(const STKPTR& o, double* out) const { return Copy(o, &OptionsData::impliedVolatility, out); }
bool OptionsCalculator::GetDelta(const STKPTR& o, double* out) const { return Copy(o, &OptionsData::delta, out); }
bool OptionsCalculator::GetGamma(const STKPTR& o, double* out) const { return Copy(o, &OptionsData::gamma, out); }
bool OptionsCalculator::GetRho(const STKPTR& o, double* out) const { return Copy(o, &OptionsData::rho, out); }
bool OptionsCalculator::GetTheta(const STKPTR& o, double* out) const { return Copy(o, &OptionsData::theta, out); }
bool OptionsCalculator::GetVega(const STKPTR& o, double* out) const { return Copy(o, &OptionsData::vega, out); }

const STKINFO* OptionsCalculator::GetUnderlying(const STKPTR& option) const
{
    return OptionsDataCenter::GetCenter()->GetUnderlyingRecord(option);
}

// The distance in the money, negative when out of the money. The underlying's price and the strike
// are each scaled by their own instrument's divisor first. With the underlying at 20500 over 100
// (205) and a strike of 2000 over 10 (200), a call gives 5 and a put -5. A missing price, strike,
// divisor or side fails the call, so a result of 0 really means at the money.
bool OptionsCalculator::CalcSignedIntrinsicValue(const STKPTR& option, double* out) const
{
    const STKINFO* underlying = GetUnderlying(option);
    if (!underlying) return false;
    const double s = Scaled(GetLastPrice(underlying), underlying);
    if (Zero(s)) return false;
    const int32_t strike = GetStrike(option);
    if (strike == 0) return false;
    const STKINFO* info = GetStockInfo(option);
    // The divisor is tested here because Scaled would turn a missing one into a strike of 0, and a
    // call would then seem worth the whole underlying price.
    if (!info || !info->priceDivisor) return false;
    const double k = Scaled(strike, info);
    const int32_t side = GetCallPut(option);
    if (side == 0) return false;
    *out = side < 0 ? s - k : k - s;
    return true;
}

// Floors the signed value at 0: the put at -5 in the example above has an intrinsic value of 0,
// which is still a success.
bool OptionsCalculator::CalcIntrinsicValue(const STKPTR& option, double* out) const
{
    double v = 0;
    if (!CalcSignedIntrinsicValue(option, &v)) return false;
    *out = v < 0 ? 0 : v;
    return true;
}

// What the option costs beyond its intrinsic value: a price of 7 with 5 intrinsic leaves 2. A
// price of 4 would leave -1 and is reported as 0.
bool OptionsCalculator::CalcTimeValue(const STKPTR& option, double* out) const
{
    double intrinsic = 0;
    if (!CalcIntrinsicValue(option, &intrinsic)) return false;
    // Needs no null check of its own: CalcIntrinsicValue succeeds only after finding this same
    // record with a nonzero divisor.
    const STKINFO* info = GetStockInfo(option);
    const double p = Scaled(GetLastPrice(info), info);
    if (Zero(p)) return false;
    const double v = p - intrinsic;
    *out = v < 0 ? 0 : v;
    return true;
}

// How many times the option's cost the underlying it covers is worth, the exercise ratio being the
// number of options per unit of underlying. With the underlying at 200, a ratio of 10 and an
// option price of 4, that is 200 / (10 * 4) = 5.
bool OptionsCalculator::CalcLeverage(const STKPTR& option, double* out) const
{
    const STKINFO* underlying = GetUnderlying(option);
    if (!underlying) return false;
    const double s = Scaled(GetLastPrice(underlying), underlying);
    if (Zero(s)) return false;
    int32_t ratio = 0;
    // A ratio of 0 would divide by zero below.
    if (!GetExerciseRatio(option, &ratio) || ratio == 0) return false;
    const STKINFO* info = GetStockInfo(option);
    if (!info) return false;
    // A divisor of 0 needs no separate test here: Scaled then gives 0 and the next line fails the
    // call.
    const double p = Scaled(GetLastPrice(info), info);
    if (Zero(p)) return false;
    *out = s / (double(ratio) * p);
    return true;
}

// The percentage the underlying must move for a buyer to break even at exercise. The option price
// is first divided by the ratio to get the cost per unit of underlying. With the underlying at
// 200, a price of 30 and a ratio of 10, that cost is 3: a call struck at 205 breaks even at 208, a
// rate of 4, and a put struck at 195 at 192, also 4. Deep in the money the rate can be negative.
bool OptionsCalculator::CalcPremiumRate(const STKPTR& option, double* out) const
{
    const STKINFO* underlying = GetUnderlying(option);
    if (!underlying) return false;
    const double s = Scaled(GetLastPrice(underlying), underlying);
    if (Zero(s) || !Record(option)) return false;
    const int32_t strike = GetStrike(option);
    if (strike == 0) return false;
    const STKINFO* info = GetStockInfo(option);
    if (!info || !info->priceDivisor) return false;
    const double k = Scaled(strike, info);
    int32_t ratio = 0;
    if (!GetExerciseRatio(option, &ratio) || ratio == 0) return false;
    const double p = Scaled(GetLastPrice(info), info);
    if (Zero(p)) return false;
    const int32_t side = GetCallPut(option);
    if (side == 0) return false;
    *out = side < 0 ? ((k + p / ratio) / s - 1) * 100 : (1 - (k - p / ratio) / s) * 100;
    return true;
}

// Leverage weighted by delta: 5 with a delta of 0.5 gives 2.5. The sign of delta carries over, and
// either input missing fails the call.
bool OptionsCalculator::CalcRealLeverage(const STKPTR& option, double* out) const
{
    double leverage = 0, delta = 0;
    if (!CalcLeverage(option, &leverage) || !GetDelta(option, &delta)) return false;
    *out = leverage * delta;
    return true;
}

// Reduces the signed intrinsic value to 1 in the money, 0 at the money and -1 out of it.
// ScreenSeries keeps only options that give 1.
bool OptionsCalculator::GetMoneyness(const STKPTR& option, int32_t* out) const
{
    double d = 0;
    if (!CalcSignedIntrinsicValue(option, &d)) return false;
    *out = d < 0 ? -1 : d > 0 ? 1 : 0;
    return true;
}

// Builds a side letter and the whole-number strike. A strike of 20000 over a divisor of 10 gives
// "C2000" for a call, and kind 112 puts the last two characters of the contract code in front, as
// in "05C2000". An empty string means there is no name.
std::string OptionsCalculator::GetShortName(const STKPTR& option) const
{
    const OptionsData* d = Record(option);
    const STKINFO* info = GetStockInfo(option);
    // A divisor of 0 gives no name (the division would trap).
    if (!d || !info || !info->priceDivisor) return {};
    int32_t side = 0, strike = 0, kind = 0;
    // The record's fields are packed, so they are copied out bytewise as in Copy, not read in
    // place.
    std::memcpy(&side, &d->callPut, 4);
    std::memcpy(&strike, &d->strike, 4);
    std::memcpy(&kind, &d->kind, 4);
    if (side == 0) return {};
    // Integer division drops the fraction: 205 over 10 shows as 20.
    const uint32_t n = uint32_t(strike) / info->priceDivisor;
    char text[32];
    if (kind == 112) {
        const OptionTexts* texts = OptionsDataCenter::GetCenter()->GetOptionTexts(option);
        const std::string code = texts ? std::string(texts->ContractCode()) : std::string();
        // The size test keeps the subtraction from wrapping round on a code of fewer than two
        // characters.
        const std::string tail = code.size() > 2 ? code.substr(code.size() - 2) : code;
        std::snprintf(text, sizeof text, "%s%c%u", tail.c_str(), side < 0 ? 'C' : 'P', n);
    } else {
        std::snprintf(text, sizeof text, "%c%u", side < 0 ? 'C' : 'P', n);
    }
    return text;
}

std::vector<STKPTR> OptionsCalculator::GetOptionsOfUnderlying(const STKPTR& underlying) const
{
    return OptionsDataCenter::GetCenter()->GetOptionsOfUnderlying(underlying);
}

std::vector<std::string> OptionsCalculator::GetClassesOfKind(int32_t kind) const
{
    return OptionsDataCenter::GetCenter()->GetClassesOfKind(kind);
}

std::vector<std::string> OptionsCalculator::GetClasses() const { return OptionsDataCenter::GetCenter()->GetClasses(); }

std::vector<std::string> OptionsCalculator::GetMonthsOfClass(const std::string& className) const
{
    return OptionsDataCenter::GetCenter()->GetMonthsOfClass(className);
}

std::vector<STKPTR> OptionsCalculator::GetSeriesOptions(const std::string& className, const std::string& month) const
{
    return OptionsDataCenter::GetCenter()->GetSeriesOptions(className, month);
}

// Returns the centre's own list by reference, without the copy GetSeriesOptions makes. Use it at
// once and do not keep it across anything that may change the centre.
const std::vector<STKPTR>& OptionsCalculator::SeriesOptions(const std::string& className,
                                                          const std::string& month) const
{
    return OptionsDataCenter::GetCenter()->SeriesOptions(className, month);
}

const STKINFO* OptionsCalculator::GetSeriesUnderlying(const std::string& className, const std::string& month) const
{
    return OptionsDataCenter::GetCenter()->GetSeriesUnderlyingRecord(className, month);
}

std::string OptionsCalculator::GetSeriesKeyOfOption(const STKPTR& option) const
{
    return OptionsDataCenter::GetCenter()->GetSeriesKeyOfOption(option);
}

bool OptionsCalculator::IsOption(const STKPTR& stock) const { return OptionsDataCenter::GetCenter()->IsOption(stock); }

// Takes the date from the first option whose expiry flag is set, as the options of a series are
// taken to expire together. When none is flagged, the first option's date field is used as it
// stands and may be 0. An empty series fails and leaves out alone.
bool OptionsCalculator::GetSeriesExpiryDate(const std::string& className, const std::string& month, PACKTIME* out) const
{
    const std::vector<STKPTR>& options = SeriesOptions(className, month);
    if (options.empty()) return false;
    for (const STKPTR& o : options)
        if (HasExpiryDate(o)) return GetExpiryDate(o, out);
    return GetExpiryDate(options.front(), out);
}
