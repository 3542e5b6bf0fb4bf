// An entry of a market's alias table (all STOCK_ALIAS_SIZE bytes of it) up
// to its first zero, all of it without one, as strnlen gives it. Inline:
// the option chains read every option's alias.
#pragma once
#include "market_data.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

// Three overlapping words cover the entry's 21 bytes, and the first zero
// byte is found in the word that holds it.
inline std::string_view AliasText(const char* alias)
{
    static_assert(STOCK_ALIAS_SIZE > 16 && STOCK_ALIAS_SIZE <= 24);
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    // The high bit of each zero byte of w, no other bit.
    auto zeros = [](uint64_t w) { return ~(((w & kLow7) + kLow7) | w | kLow7); };
    auto word = [&](size_t at) {
        uint64_t w;
        std::memcpy(&w, alias + at, 8);
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
        return w;
    };
    for (size_t at : {size_t(0), size_t(8), size_t(STOCK_ALIAS_SIZE - 8)})
        if (const uint64_t z = zeros(word(at)))
            return std::string_view(alias, std::min<size_t>(STOCK_ALIAS_SIZE, at + size_t(std::countr_zero(z)) / 8));
    return std::string_view(alias, STOCK_ALIAS_SIZE);
}
