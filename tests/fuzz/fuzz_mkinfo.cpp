// The market description file comes from the server's download. Any bytes
// must load within the tables' room, with every text ending in its field,
// only safe path parts as codes, and lookups that stay inside the tables.
#include "marketdata/market_info.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DecodeMarketInfo(data, size);
    if (MarketCount > MARKET_ROOM) std::abort();
    for (uint8_t i = 0; i < MarketCount; ++i) {
        const MKTINFO& m = MarketInfoTable[i];
        if (m.typeCount > MARKET_TYPE_ROOM || strnlen(m.code, sizeof m.code) >= sizeof m.code ||
            strnlen(m.name, sizeof m.name) >= sizeof m.name || strnlen(m.ext, sizeof m.ext) >= sizeof m.ext)
            std::abort();
        if (!IsSafePathCode(m.code, sizeof m.code) || !IsSafePathCode(m.ext, sizeof m.ext)) std::abort();
        for (uint16_t t = 0; t < m.typeCount; ++t) {
            if (m.types[t].sessionCount > MARKET_SESSION_ROOM) std::abort();
            int found = FindStockTypeByCode(i, m.types[t].code);
            if (found < 0 || found > t) std::abort();
        }
        uint8_t index = FindMarketIndex(int16_t(m.key));
        if (index > i) std::abort();
        if (GetMarketKey(index) != m.key) std::abort();
    }
    return 0;
}
