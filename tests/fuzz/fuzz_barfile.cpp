// Bar files come from the server's bar replies. Any bytes must give trailing
// bars within the buffer's room, and a day-bar search that answers only with
// the bar of the date asked for.
#include "foundation/mem_heap.h"
#include "market_fuzz_tree.h"
#include "marketdata/market_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static market_fuzz::Tree tree;
    TMarketData* m = market_fuzz::BuildMarket();
    market_fuzz::WriteFile(tree.Folder("day") + "/A.da2", data, size);
    market_fuzz::WriteFile(tree.Folder("min5") + "/A.mi2", data, size);

    PACKTIME date = 0;
    int32_t limit = 0;
    if (size >= 4) std::memcpy(&date, data + (size / 48 / 2) * 48, 4);
    if (size >= 8) std::memcpy(&limit, data + size - 4, 4);
    BARDATA two[2];
    if (FindDayBar(0, "A", date, two) && two[1].time != date) std::abort();

    const int64_t room = int64_t(m->longestDay) + 16;
    int32_t count = -1;
    BARDATA* bars = nullptr;
    if (ReadBarFile(0, &bars, "a", count, BAR_FILE_MIN5, limit)) {
        if (!bars || count < 0 || int64_t(count) * 48 > int64_t(size)) std::abort();
        if (int64_t(MemSize(bars)) < (count + room) * 48) std::abort();
        if (limit > 0 && count > 0 && count > int64_t(limit) - room) std::abort();
    }
    if (bars) MemFree(bars);
    DeleteAllMarkets();
    return 0;
}
