// Trend files: today's trend (tr4), the downloaded days of the history trend
// and the history trend file built from them. Any bytes must be read within
// the buffers, merged into a history file of whole days of the type's length,
// and read back as whole days or not at all.
#include "foundation/mem_heap.h"
#include "market_fuzz_tree.h"
#include "marketdata/market_files.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static market_fuzz::Tree tree;
    TMarketData* m = market_fuzz::BuildMarket();
    // The first two bytes (the low half of the trend header's second) split
    // the input: today's trend, then a history file.
    size_t split = size >= 2 ? (size_t(data[0]) | size_t(data[1]) << 8) % (size + 1) : 0;
    if (split >= 24 && (data[split - 1] & 1)) std::memcpy(&m->marketClock, data, 24);
    market_fuzz::WriteFile(tree.Folder("trend") + "/A.tr4", data, split);
    std::string htrend = tree.Folder("htrend");
    market_fuzz::WriteFile(htrend + "/B.ot4", data + split, size - split);

    TRENDDATA points[4];
    TRENDHEAD head;
    int32_t count = 4;
    if (m->ReadTrendFile(points, 0, count, &head) && (count < 0 || count > 4)) std::abort();
    TRENDDATA* grown = nullptr;
    if (LoadTrendFile(&grown, STKPTR(0, 0, 0), count, &head, 0) && count > 0 &&
        (!grown || int64_t(MemSize(grown)) < int64_t(count) * 56))
        std::abort();
    if (grown) MemFree(grown);

    const int32_t n = HistoryTrendPointsPerDay(*m, 0);
    std::vector<HTRENDPOINT> day(static_cast<size_t>(n));
    int32_t base = 0;
    DATETIME date;
    if (size - split >= 28) std::memcpy(&date, data + split + 4, 24);
    if (ReadHistoryTrendDay(0, 1, date, day.data(), n, count, base, &head) && count != n) std::abort();
    // A caller with less room gets no more than its room.
    std::vector<HTRENDPOINT> half(static_cast<size_t>(n / 2));
    if (ReadHistoryTrendDay(0, 1, date, half.data(), n / 2, count, base, nullptr) && count != n / 2) std::abort();

    // The same bytes as a downloaded day of instrument A, merged twice.
    date.Set(2024, 8, 30, 0, 0, 0);
    market_fuzz::WriteFile(htrend + "/A" + std::to_string(date.ToPackTime()) + ".ot4", data + split, size - split);
    for (int i = 0; i < 2; ++i) {
        if (!MergeHistoryTrendDay(STKPTR(0, 0, 0), date)) break;
        if (!ReadHistoryTrendDay(0, 0, date, day.data(), n, count, base, nullptr) || count != n) std::abort();
        for (const HTRENDPOINT& p : day)
            if (p.price == 0 && day[0].price != 0) std::abort();  // every gap was filled
    }
    DeleteAllMarkets();
    return 0;
}
