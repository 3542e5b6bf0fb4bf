// Option screening: which contracts of the ticked option classes meet the
// user's criteria (expiry, side, a strike window around the underlying's
// price, in the money, activity against the underlying, premium rate), and
// the storing of the result into a user block. The filter dialog owns one
// screener and drives it between the batches of quote data it fetches.
#pragma once
#include "foundation/packtime.h"
#include "marketdata/stkptr.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class OptionsCalculator;

// A test counts as on when its field is -1 or more; -2 marks it off.
struct OptionFilterCriteria {
    int32_t monthMode;         // 0 every expiry, 1 within one month, 2 within three; else none
    PACKTIME expiryLimit;      // latest accepted expiry for modes 1 and 2
    int32_t sideMode;          // 0 both, 1 calls, 2 puts, 3 neither
    float volumeRatio;         // fraction of the underlying's volume, or -2
    float openInterestRatio;   // fraction of the underlying's open interest, or -2
    int32_t atmLevels;         // strike levels kept on each side of the price, or -2
    int32_t valueMode;         // 0 all, 1 in the money, 2 premium rate below the limit
    float premiumLimit;        // percent

    bool NeedsUnderlyingPrices() const { return atmLevels >= -1 || valueMode == 1; }
};

// The expiry limit of a month mode at a moment: the moment one month (mode
// 1) or three months (mode 2) on, the day clamped to the month's length.
PACKTIME ExpiryLimitOf(int32_t monthMode, PACKTIME now);

// Ascending strike; an option without option data has strike 0.
bool CompareStrike(const STKPTR& a, const STKPTR& b);

class OptionScreening {
public:
    // Empties the working data of a run (the class list stays).
    void Clear();

    // The class names offered: index option classes, then futures option
    // classes, each when asked for.
    void FillClassList(bool indexClasses, bool futuresClasses);

    // The underlyings of every series of the classes, a repeat of the one
    // just before dropped.
    void BuildUnderlyingList(const std::vector<std::string>& classes);
    // Screens every series of the classes into candidates and counts them.
    void BuildCandidates(const std::vector<std::string>& classes);
    void ScreenSeries(const std::vector<STKPTR>& options, const STKPTR& underlying);
    // The activity and premium tests over every candidate entry, into results.
    void TestAllCandidates();
    void TestActivity(const std::vector<STKPTR>& options, const STKPTR& underlying);

    // The candidates as one sequence (each entry's underlying, then its
    // options): the items from first, at most count of them.
    std::vector<STKPTR> CandidateItems(int32_t first, int32_t count) const;

    // Appends the results to the user block named; blockId is the block of
    // that name the caller's list knows, or -1 to make a new block. False
    // when there is nothing to store or no block can be had.
    bool StoreResultBlock(const char* name, int32_t blockId);

    OptionFilterCriteria criteria{};
    std::vector<std::string> classList;
    std::vector<STKPTR> underlyingList;
    std::map<STKPTR, std::vector<STKPTR>> candidates;
    int32_t candidateCount = 0;
    std::vector<STKPTR> results;

private:
    // The option calculator, taken afresh by each step (a login rebuilds
    // the calculator centre).
    OptionsCalculator* calc = nullptr;
};
