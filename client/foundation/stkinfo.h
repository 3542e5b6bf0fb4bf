// The record of one instrument of a market: the market tables keep one per
// instrument, the name-table file stores them as they are, and rooms below
// the market tables (the latency recorder) keep pointers to them. Its layout
// is fixed to the byte.
#pragma once
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct STKINFO {
    uint8_t type;  // type index within the market's MKTTYPE table
    uint8_t serverByte;
    char code[21];
    char name[21];  // GBK
    uint32_t priceDivisor;  // price = value / divisor
    uint16_t tradeUnit;     // contract multiplier
    uint16_t volumeUnit;    // volumes in hands are volume / this
    uint8_t market;         // market index
    uint16_t index;         // position in the market's array
};
#pragma pack(pop)

static_assert(sizeof(STKINFO) == 55);
static_assert(offsetof(STKINFO, code) == 2);
static_assert(offsetof(STKINFO, name) == 23);
static_assert(offsetof(STKINFO, priceDivisor) == 44);
static_assert(offsetof(STKINFO, tradeUnit) == 48);
static_assert(offsetof(STKINFO, volumeUnit) == 50);
static_assert(offsetof(STKINFO, market) == 52);
static_assert(offsetof(STKINFO, index) == 53);
