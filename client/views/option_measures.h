// The option values the chart panels show, asked of the option measures the
// options subsystem installs (SetOptionMeasureLookup); each fails while none
// are installed. The terms are read from the option's record.
#pragma once
#include "column_values.h"
#include "marketdata/options_data_center.h"
#include "marketdata/stkptr.h"

#include <cstddef>
#include <cstdint>

// Places in the option's 144-byte record, for writers that copy bytes.
constexpr int OPTION_SIGN_AT = offsetof(OptionsData, callPut), OPTION_KIND_AT = offsetof(OptionsData, kind),
              OPTION_EXPIRY_KNOWN_AT = offsetof(OptionsData, expirySet),
              OPTION_EXPIRY_AT = offsetof(OptionsData, expiryDate), OPTION_STRIKE_AT = offsetof(OptionsData, strike),
              OPTION_STYLE_AT = offsetof(OptionsData, exerciseStyle),
              OPTION_HISTORICAL_VOLATILITY_AT = offsetof(OptionsData, historicalVolatility),
              OPTION_IMPLIED_VOLATILITY_AT = offsetof(OptionsData, impliedVolatility),
              OPTION_DELTA_AT = offsetof(OptionsData, delta);

struct OptionTerms {
    int32_t sign = 0, kind = 0, strike = 0, style = -1;
    uint32_t expiry = 0;  // the loaded or pushed expiry; 0 when none
};
// False when the centre has no record for the instrument.
bool GetOptionTerms(const STKPTR& option, OptionTerms* out);

int32_t OptionStrike(const STKPTR& option);  // raw; 0 without data
bool OptionIntrinsicValue(const STKPTR& option, double* out);
bool OptionTimeValue(const STKPTR& option, double* out);
bool OptionLeverage(const STKPTR& option, double* out);
bool OptionPremiumRate(const STKPTR& option, double* out);
bool OptionRealLeverage(const STKPTR& option, double* out);
bool OptionHistoricalVolatility(const STKPTR& option, double* out);
bool OptionDelta(const STKPTR& option, double* out);
bool OptionExerciseRatio(const STKPTR& option, int32_t* out);
