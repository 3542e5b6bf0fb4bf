/*
 * Builds the path of a share's weight file and reads its records into a block that the caller
 * keeps and passes in again. The block is reused while it is large enough, so its size says
 * nothing of how many records are valid; only count does.
 */
#include "weights.h"

#include "market_info.h"

#include "foundation/file_helpers.h"
#include "foundation/mem_heap.h"

#include <cstring>

bool IsPlainFileCode(const char* code) { return IsServerFileCode(code, sizeof(STKINFO::code)); }

std::string WeightFilePathOf(const TMarketData& market, const char* code)
{
    if (!IsPlainFileCode(code)) return {};
    return market.DataFolder() + "\\weight\\" + code + ".wgt";
}

bool ReadWeightFile(const char* path, WEIGHTREC** block, uint32_t& count)
{
    count = 0;
    if (!path || !path[0] || !block) return true;
    const int32_t f = FileOpen(path, "rb");
    if (f <= 0) return true;
    const uint32_t n = FileSize(f) / uint32_t(sizeof(WEIGHTREC));
    bool ok = true;
    if (n > 0) {
        const uint64_t need = uint64_t(n) * sizeof(WEIGHTREC);
        if (!*block || uint64_t(MemSize(*block)) < need) {
            // Old records are not carried over, as the file is read whole. For 10 records the new
            // block has room for 41, or 1476 bytes.
            MemFree(*block);
            *block = nullptr;
            const uint64_t room = (uint64_t(n) + 31) * sizeof(WEIGHTREC);
            if (room <= uint64_t(INT32_MAX)) *block = static_cast<WEIGHTREC*>(MemAlloc(int32_t(room)));
        }
        if (*block)
            count = FileRead(f, *block, uint32_t(sizeof(WEIGHTREC)), n) / uint32_t(sizeof(WEIGHTREC));
        else
            ok = false;
    }
    FileClose(f);
    return ok;
}
