/*
 * Turns order flags and printed prices into the short texts the trading screens show. The
 * functions share no state: TrimPriceZeros rewrites the caller's buffer in place, while the others
 * return string literals that callers must neither free nor write to.
 */
#include "trading/price_text.h"

#include <cstring>

void TrimPriceZeros(char* text)
{
    if (!text) return;
    size_t n = std::strlen(text);
    auto endsWith = [&](const char* tail, size_t least) {
        const size_t k = std::strlen(tail);
        return n >= least && std::memcmp(text + n - k, tail, k) == 0;
    };
    // The least length asks for one character before the point, so "5.000" becomes "5".
    if (endsWith(".000", 5) || endsWith(".00", 4)) {
        n -= endsWith(".000", 5) ? 4 : 3;
        text[n] = 0;
        if (std::strcmp(text, "-0") == 0) std::strcpy(text, "0");
        return;
    }
    // Without this test the loop below would cut a whole number such as "100" to "1".
    if (!std::strchr(text, '.')) return;
    while (n > 0 && text[n - 1] == '0') text[--n] = 0;
}

const char* HedgeFlagName(char hedge)
{
    if (hedge == '2') return "套利";
    if (hedge == '3') return "保值";
    return "投机";
}

const char* HedgeFlagTag(char hedge)
{
    if (hedge == '2') return "  套";
    if (hedge == '3') return "  保";
    return "投";
}

const char* OffsetFlagName(char offset)
{
    if (offset == '1') return "转让";
    if (offset == '3') return "转今";
    return "订立";
}

const char* DirectionText(char direction)
{
    if (direction == '0' || direction == '2') return "买　";
    if (direction == '1' || direction == '3') return "　卖";
    return "";
}

const char* OffsetText(char offset)
{
    switch (offset) {
    case '0': return "订　";
    case '1': return "　转";
    case '2': return "强转";
    case '3': return "转今";
    case '4': return "转昨";
    default: return "";
    }
}
