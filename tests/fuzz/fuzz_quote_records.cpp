// Bodies of the quote connection: record runs of every type with any header
// lengths, and kicked notices. The records land in a small market; nothing
// may read or write past the body or the tables.
#include "market_fuzz_tree.h"
#include "network/quote_records.h"
#include "network/service_rights.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static market_fuzz::Tree tree;
    if (size < 1) return 0;
    market_fuzz::BuildMarket();
    LoginSessionId = 0x5EED;
    QuoteRecordContext ctx;
    const uint8_t types[] = {kFrameQuoteRecords, kFrameQuoteRecords2, uint8_t(kFrameKicked), 9};
    int r = DispatchQuoteBody(ctx, data + 1, int(size - 1), types[data[0] % 4]);
    if (r != -1 && r != int(size - 1)) std::abort();
    DeleteAllMarkets();
    return 0;
}
