// STKPTR: the four-byte handle of one instrument (market index, type index,
// instrument index), also stored as such inside page files and other
// records. The type index is never taken from the source: every constructor
// from parts, copy and assignment looks it up again in the current
// instrument table, so it always names the type of the instrument that sits
// at the handle's position now.
#pragma once
#include <cstddef>
#include <cstdint>

struct STKINFO;
class TMarketData;

#pragma pack(push, 1)
struct STKPTR {
    uint8_t market;
    uint8_t type;  // 255 = none
    uint16_t index;

    // The none handle (market 255, type 255, index 65535).
    STKPTR() : market(255), type(255), index(65535) {}
    STKPTR(const STKPTR& other);
    // The type argument is not used: the type index is looked up.
    STKPTR(unsigned char marketIndex, unsigned char typeIndex, unsigned short stockIndex);
    // From the packed value: market = low 8 bits, index = high 16 bits.
    explicit STKPTR(int packed);
    // All three from the record itself; nothing is looked up. A null record
    // gives the none handle.
    explicit STKPTR(const STKINFO* stock);
    STKPTR& operator=(const STKPTR& other);

    // market + type x 256 + index x 65536.
    operator int() const { return int(uint32_t(market) | uint32_t(type) << 8 | uint32_t(index) << 16); }
    int32_t Packed() const { return int(*this); }

    bool IsNone() const { return market == 255 && index == 65535; }
    // Market index below the market count and index below its instrument count.
    bool IsValid() const;
    // Detail kind 0 to 8 of the instrument: selects the detail-panel list.
    int GetDetailKind() const;

    static STKPTR None() { return STKPTR(); }
    // The type index of the instrument at (market, index) now; 255 when
    // there is none.
    static uint8_t LookUpType(uint8_t marketIndex, uint16_t stockIndex);
};
#pragma pack(pop)

static_assert(sizeof(STKPTR) == 4);
static_assert(offsetof(STKPTR, market) == 0);
static_assert(offsetof(STKPTR, type) == 1);
static_assert(offsetof(STKPTR, index) == 2);

// Equal when market and instrument index are equal; the type is not compared.
inline bool operator==(const STKPTR& a, const STKPTR& b) { return a.market == b.market && a.index == b.index; }
inline bool operator!=(const STKPTR& a, const STKPTR& b) { return !(a == b); }
// Ordered by the packed value taken as a signed 32-bit integer.
inline bool operator<(const STKPTR& a, const STKPTR& b) { return a.Packed() < b.Packed(); }

// Paging through one market: the next or previous instrument, wrapping at
// the ends; the handle unchanged when it is of another market or the market
// is empty.
STKPTR GetNextStock(const TMarketData* market, STKPTR stock);
STKPTR GetPrevStock(const TMarketData* market, STKPTR stock);
