/*
 * Builds and copies instrument handles made of market, type and index, and steps through a
 * market's instruments. The type is derived from the market tables: construction from indexes,
 * copying and assignment look it up afresh, so a handle copied after a table change gets the
 * current type.
 */
#include "stkptr.h"

#include "market_data.h"
#include "market_info.h"

uint8_t STKPTR::LookUpType(uint8_t marketIndex, uint16_t stockIndex)
{
    // 255 marks a handle without a type: no such market, no table, or an index past its end.
    if (marketIndex >= MarketCount) return 255;
    const TMarketData* m = MarketTable[marketIndex];
    if (!m || stockIndex >= m->stockCount) return 255;
    return m->GetStockTypeIndex(stockIndex);
}

STKPTR::STKPTR(const STKPTR& other) : market(other.market), type(LookUpType(other.market, other.index)), index(other.index) {}

STKPTR::STKPTR(unsigned char marketIndex, unsigned char, unsigned short stockIndex)
    : market(marketIndex), type(LookUpType(marketIndex, stockIndex)), index(stockIndex)
{
}

// Bits 0 to 7 are the market and 16 to 31 the index; the byte between is ignored. 0x00050102 gives
// market 2, index 5.
STKPTR::STKPTR(int packed)
    : market(uint8_t(packed & 0xFF)),
      type(LookUpType(uint8_t(packed & 0xFF), uint16_t(uint32_t(packed) >> 16))),
      index(uint16_t(uint32_t(packed) >> 16))
{
}

STKPTR::STKPTR(const STKINFO* stock) : STKPTR()
{
    if (!stock) return;
    market = stock->market;
    // Taken from the record itself, without a lookup.
    type = stock->type;
    index = stock->index;
}

STKPTR& STKPTR::operator=(const STKPTR& other)
{
    market = other.market;
    index = other.index;
    type = LookUpType(market, index);
    return *this;
}

bool STKPTR::IsValid() const
{
    if (market >= MarketCount) return false;
    const TMarketData* m = MarketTable[market];
    return m && index < m->stockCount;
}

int STKPTR::GetDetailKind() const
{
    if (market >= MarketCount) return 0;
    const MKTINFO& info = MarketInfoTable[market];
    int t = type < info.typeCount ? info.types[type].kind : 0;
    int k = info.kind;
    // Order matters: these type kinds win over the market's kind.
    if (t == 202) return 7;
    if (t == 102) return 8;
    if (t == 204) return 6;
    if (k == 6) return 4;
    if (k == 0 && t != 100 && t != 201) return 1;
    if (t == 201 || k == 2) return 2;
    if (k == 3) return 3;
    if (k == 4) return 5;
    return 0;
}

STKPTR GetNextStock(const TMarketData* market, STKPTR stock)
{
    if (!market || stock.market != market->marketIndex || market->stockCount == 0) return stock;
    STKPTR next(stock);
    next.index = uint16_t(stock.index + 1 >= market->stockCount ? 0 : stock.index + 1);
    // next still has the old index's type; this explicit copy looks up the new one, which
    // returning next directly could skip.
    return STKPTR(next);
}

STKPTR GetPrevStock(const TMarketData* market, STKPTR stock)
{
    if (!market || stock.market != market->marketIndex || market->stockCount == 0) return stock;
    STKPTR prev(stock);
    // Wraps round: with 3 instruments, index 0 goes to 2.
    prev.index = uint16_t(stock.index == 0 ? market->stockCount - 1 : stock.index - 1);
    return STKPTR(prev);
}
