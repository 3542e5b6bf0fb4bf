// The calculator centre: the process-wide registry of stateless calculators,
// created on first request by type id (0 common, 1 options, 2 arbitrage).
#pragma once
#include "foundation/string_helpers.h"
#include "marketdata/option_codes.h"
#include "marketdata/stkptr.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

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
