// View records come from page files: the attribute record's file form
// (1716 bytes) and the sub-window data record (5184 bytes). Any bytes must
// read back into tabs that name existing blocks (at least one, at most 64),
// handles that name instruments or end the overlay list, and no instrument
// list of this run; writing them again stays within the records.
#include "market_fuzz_tree.h"
#include "views/view_blocks.h"
#include "views/view_records.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
class TwoBlocks : public ViewBlockDirectory {
public:
    const char* NameById(uint16_t id) override { return id == 7 ? "A" : id == 9 ? "B" : nullptr; }
    bool IdByName(const char* name, uint16_t& id) override
    {
        if (std::strcmp(name, "A") == 0) id = 7;
        else if (std::strcmp(name, "B") == 0) id = 9;
        else return false;
        return true;
    }
    int32_t MemberCount(uint16_t) override { return 0; }
    bool MemberAt(uint16_t, int32_t, uint8_t&, uint16_t&) override { return false; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static market_fuzz::Tree tree;
    static TwoBlocks blocks;
    static TMarketData* market = market_fuzz::BuildMarket();
    (void)market;
    SetViewBlockDirectory(&blocks);

    VIEW_ATTR_FILE_VERSION_15 file;
    std::memset(&file, 0, sizeof file);
    std::memcpy(&file, data, std::min(size, sizeof file));
    VIEW_ATTR_15 attr;
    attr.FromFileVersion(file);
    if (attr.viewKind == VIEW_KIND_QUOTELIST) {
        if (attr.blockCount < 1 || attr.blockCount > 64) std::abort();
        for (uint32_t i = 0; i < attr.blockCount; ++i)
            if (attr.blocks[i] != 7 && attr.blocks[i] != 9 && !(attr.blockCount == 1 && attr.blocks[0] == 0)) std::abort();
    }
    if ((attr.viewKind == VIEW_KIND_KLINE || attr.viewKind == VIEW_KIND_TREND || attr.viewKind == VIEW_KIND_TEXT) &&
        (attr.stockList != 0 || StockListGet(attr.stockList)))
        std::abort();
    VIEW_ATTR_FILE_VERSION_15 again;
    attr.ToFileVersion(again);

    MVCDATA_16 record;
    size_t rest = size > sizeof file ? size - sizeof file : 0;
    std::memcpy(static_cast<void*>(&record), data + (size - rest), std::min(rest, sizeof record));
    record.OverlayTexts(0);
    record.ResolveBlockNames();
    if (record.blockCount < 1 || record.blockCount > 64) std::abort();
    for (const STKPTR& s : record.overlayStocks) {
        if (s.market == 255 && s.type == 255 && s.index == 65535) break;
        if (!s.IsValid()) std::abort();
    }
    record.OverlayTexts(1);
    record.FillBlockNames();
    SetViewBlockDirectory(nullptr);
    return 0;
}
