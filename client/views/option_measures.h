// The measures of an option from its record in the option data centre and
// the prices of the option and its underlying: strike, intrinsic and time
// value, leverage, premium rate, real leverage and the delta the quote
// stream stores, and the volatilities the stream stores. The other Greeks
// have no value yet. The quote-list columns read them through the
// installed lookup.
#pragma once
#include "marketdata/stkptr.h"

#include <cstddef>
#include <cstdint>

// Places in the option's 144-byte record: call/put sign (< 0 call, > 0
// put), kind (110 futures, 112 index option), the expiry-known byte, expiry
// (packed date), raw strike, exercise style (0-2), delta.
constexpr int OPTION_SIGN_AT = 52, OPTION_KIND_AT = 56, OPTION_EXPIRY_KNOWN_AT = 60, OPTION_EXPIRY_AT = 61,
              OPTION_STRIKE_AT = 80, OPTION_STYLE_AT = 84, OPTION_HISTORICAL_VOLATILITY_AT = 88,
              OPTION_IMPLIED_VOLATILITY_AT = 96, OPTION_DELTA_AT = 104;

struct OptionTerms {
    int32_t sign = 0, kind = 0, strike = 0, style = -1;
    uint32_t expiry = 0;  // 0 when not known
};
// False when the centre has no record for the instrument.
bool GetOptionTerms(const STKPTR& option, OptionTerms* out);

int32_t OptionStrike(const STKPTR& option);  // raw; 0 without data
bool OptionIntrinsicValue(const STKPTR& option, double* out);
bool OptionTimeValue(const STKPTR& option, double* out);
bool OptionLeverage(const STKPTR& option, double* out);
bool OptionPremiumRate(const STKPTR& option, double* out);
bool OptionRealLeverage(const STKPTR& option, double* out);
bool OptionDelta(const STKPTR& option, double* out);
bool OptionExerciseRatio(const STKPTR& option, int32_t* out);

// Installs the measures as the quote-list columns' option lookup (the
// login does, with the other seams of the views).
void InstallOptionMeasures();

// The short name of an option: "C" or "P" and the strike in whole price
// units, index options (kind 112) with the first two letters of the code in
// front; empty without option data.
void OptionShortName(const STKPTR& option, char* out, size_t size);
