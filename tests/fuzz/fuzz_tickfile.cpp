// Tick files (tk1, nt2) are written from the server's tick replies. Any bytes
// must be read within the caller's buffer, counted by whole records, and a
// file of another day (or without a whole header) must go.
#include "foundation/mem_heap.h"
#include "market_fuzz_tree.h"
#include "marketdata/market_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static market_fuzz::Tree tree;
    TMarketData* m = market_fuzz::BuildMarket();
    std::string folder = tree.Folder("tick");
    // Half the inputs are dated by the market clock, so the reads go on.
    if (size >= 24 && (data[size - 1] & 1)) {
        std::memcpy(&m->marketClock, data, 24);
        m->status = data[size - 1] >> 1 & 3;
    }
    market_fuzz::WriteFile(folder + "/A.tk1", data, size);
    market_fuzz::WriteFile(folder + "/A.nt2", data, size);

    int32_t inFile = m->GetTickFileCount(0);
    if (inFile < 0 || (inFile > 0 && int64_t(inFile) * 21 + 28 > int64_t(size))) std::abort();
    TICKREC buffer[8];
    int32_t count = 8;
    if (m->ReadTickFile(buffer, 0, count) && (count < 0 || count > 8 || count > inFile)) std::abort();

    TICKREC* grown = nullptr;
    if (LoadRecentTicks(&grown, STKPTR(0, 0, 0), count, 0)) {
        if (count < 0 || (count > 0 && (!grown || int64_t(MemSize(grown)) < int64_t(count) * 21))) std::abort();
    }
    if (grown) MemFree(grown);
    DeleteAllMarkets();
    return 0;
}
