// The calculator centre: the process-wide registry of stateless calculators,
// created on first request by type id (0 common, 1 options, 2 arbitrage).
#pragma once
#include "foundation/packtime.h"
#include "foundation/string_helpers.h"
#include "marketdata/option_codes.h"
#include "marketdata/stkptr.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct STKINFO;

class CommonCalculator {
public:
    CommonCalculator() = default;
    virtual ~CommonCalculator() = default;

    // The quote value, or 0 when it is the no-value marker.
    int32_t ValidValue(int32_t value) const { return ValidQuoteValue(value); }

    // Appends the pieces of text split at any separator character. Quotes
    // ('...' or "...") keep separators inside them and are dropped; a
    // backslash before a quote character yields the quote. Empty pieces are
    // never stored. False when a quote was left open (its text is stored).
    bool SplitString(const char* text, const char* separators, std::vector<std::string>& out) const;

    // The raw last price, or the reference price before the day's first
    // trade; 0 when the handle names no market or no instrument.
    int32_t GetLastPrice(const STKPTR& stock) const;
    int32_t GetLastPrice(const STKINFO* stock) const;

    // The ASCII letters that lead text; false for an empty text.
    bool LeadingLetters(const char* text, std::string& out) const { return ::LeadingLetters(text, out); }

    const int32_t noValue = INT32_MIN;
};

class OptionsCalculator : public CommonCalculator {
public:
    ~OptionsCalculator() override = default;

    // True when the instrument is an underlying with listed options.
    bool HasOptions(const STKPTR& stock) const;

    // The option's record fields; without a record the results are 0 and
    // false and nothing is written.
    int32_t GetCallPut(const STKPTR& option) const;  // < 0 call, > 0 put
    int32_t GetStrike(const STKPTR& option) const;   // raw price
    uint8_t HasExpiryDate(const STKPTR& option) const;
    bool GetExpiryDate(const STKPTR& option, PACKTIME* out) const;
    bool GetExerciseStartDate(const STKPTR& option, PACKTIME* out) const;
    bool GetExerciseEndDate(const STKPTR& option, PACKTIME* out) const;
    bool GetExerciseStyle(const STKPTR& option, int32_t* out) const;
    bool GetExerciseRatio(const STKPTR& option, int32_t* out) const;
    bool GetHistoricalVolatility(const STKPTR& option, double* out) const;
    bool GetImpliedVolatility(const STKPTR& option, double* out) const;
    bool GetDelta(const STKPTR& option, double* out) const;
    bool GetGamma(const STKPTR& option, double* out) const;
    bool GetRho(const STKPTR& option, double* out) const;
    bool GetTheta(const STKPTR& option, double* out) const;
    bool GetVega(const STKPTR& option, double* out) const;

    // The measures from the option's and its underlying's prices: false,
    // output untouched, when an input they use is missing or 0 (the
    // underlying, the record, an instrument record, S, P, the strike, the
    // exercise ratio, the side, a price divisor).
    bool CalcSignedIntrinsicValue(const STKPTR& option, double* out) const;  // S - K call, K - S put
    bool CalcIntrinsicValue(const STKPTR& option, double* out) const;        // never below 0
    bool CalcTimeValue(const STKPTR& option, double* out) const;             // P - intrinsic, never below 0
    bool CalcLeverage(const STKPTR& option, double* out) const;              // S / (R x P)
    bool CalcPremiumRate(const STKPTR& option, double* out) const;           // percent
    bool CalcRealLeverage(const STKPTR& option, double* out) const;          // leverage x delta
    // 1 in, 0 at, -1 out of the money.
    bool GetMoneyness(const STKPTR& option, int32_t* out) const;
    // "C2800", "P2800"; an index option's with the last two characters of
    // its contract code in front ("05C3800"); empty without a record, an
    // instrument record, a side or a price divisor.
    std::string GetShortName(const STKPTR& option) const;
    // The underlying's instrument record, or null.
    const STKINFO* GetUnderlying(const STKPTR& option) const;

    // The chain queries: the option data centre's answers as they stand.
    std::vector<STKPTR> GetOptionsOfUnderlying(const STKPTR& underlying) const;
    std::vector<std::string> GetClassesOfKind(int32_t kind) const;
    std::vector<std::string> GetClasses() const;
    std::vector<std::string> GetMonthsOfClass(const std::string& className) const;
    std::vector<STKPTR> GetSeriesOptions(const std::string& className, const std::string& month) const;
    // The same list without a copy; valid until the centre loads again.
    const std::vector<STKPTR>& SeriesOptions(const std::string& className, const std::string& month) const;
    const STKINFO* GetSeriesUnderlying(const std::string& className, const std::string& month) const;
    std::string GetSeriesKeyOfOption(const STKPTR& option) const;
    bool IsOption(const STKPTR& stock) const;
    // The expiry of the series' first option whose expiry the quote stream
    // sent, else of its first option; false for a series without options.
    bool GetSeriesExpiryDate(const std::string& className, const std::string& month, PACKTIME* out) const;

    // The option code rules (marketdata/option_codes.h).
    bool MarketHasOptions(uint16_t marketKey) const { return ::MarketHasOptions(marketKey); }
    OptionPieces SplitAliasDashed(const STKPTR& option) const { return ::SplitAliasDashed(option); }
    OptionPieces SplitAliasSideInside(const STKPTR& option) const { return ::SplitAliasSideInside(option); }
    OptionPieces SplitAliasSideFirst(const STKPTR& option) const { return ::SplitAliasSideFirst(option); }
    OptionPieces SplitIndexOptionAlias(const STKPTR& option) const { return ::SplitIndexOptionAlias(option); }
    const STKINFO* FindUnderlyingDashed(const STKPTR& option) const { return ::FindUnderlyingDashed(option); }
    const STKINFO* FindUnderlyingSideInside(const STKPTR& option) const { return ::FindUnderlyingSideInside(option); }
    const STKINFO* FindUnderlyingSideFirst(const STKPTR& option) const { return ::FindUnderlyingSideFirst(option); }
    const STKINFO* FindIndexUnderlying(const STKPTR& option) const { return ::FindIndexUnderlying(option); }
};

class ArbitrageCalculator : public CommonCalculator {
public:
    ~ArbitrageCalculator() override = default;
};

class CalcCenter {
public:
    static CalcCenter* GetInstance();
    static void FreeInstance();

    // Null for an id other than 0, 1 and 2.
    CommonCalculator* GetCalculator(int8_t id);
    void Clear();
    size_t Size() const { return calculators.size(); }

    ~CalcCenter() { Clear(); }

private:
    CalcCenter() = default;
    std::map<uint32_t, CommonCalculator*> calculators;
};
