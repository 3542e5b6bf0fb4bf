// The option filter's sort reply files come from the server. Any bytes must
// write only the quote fields of their sub-kind, only into instruments that
// exist, only when the file holds whole records, and the file must be gone
// afterwards.
#include "fuzz_temp.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "options/option_filter_form.h"
#include "platform/files/fileapi.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Puts back the same two markets for each input, so results don't depend on what an earlier input
// wrote.
void BuildMarkets()
{
    DeleteAllMarkets();
    ResetContractMapMarkets();
    const uint16_t keys[2] = {1000, 2301};
    for (uint8_t i = 0; i < 2; ++i) {
        MKTINFO& m = MarketInfoTable[i];
        m = MKTINFO{};
        m.key = keys[i];
        m.kind = i;
        m.capacity = 4;
        m.typeCount = 1;
        m.types[0].kind = i ? 112 : 10;
        std::strcpy(m.code, i ? "OP" : "SH");
        std::strcpy(m.ext, "vm");
    }
    MarketCount = 2;
    for (uint8_t i = 0; i < 2; ++i) {
        // The constructor takes the table entry, so the loop above has to fill both descriptions
        // first.
        MarketTable[i] = new TMarketData(i, MarketInfoTable[i]);
        MarketTable[i]->stockCount = 3;  // the fourth record exists but names nothing
        // Runs to 4, past stockCount, so the spare record also holds known values. The four
        // numbers differ, so a value landing in the wrong field shows up.
        for (uint16_t s = 0; s < 4; ++s) {
            STKREAL& q = MarketTable[i]->reals[s];
            q.last = 11;
            q.prevSettle = 22;
            q.volume = 33;
            q.openInterest = 44;
        }
    }
}

// Raw bytes of all four records per market, spare included, so a comparison notices a change in
// any field, not just the four set above.
std::string Quotes()
{
    std::string all;
    for (uint8_t i = 0; i < MarketCount; ++i)
        all.append(reinterpret_cast<const char*>(MarketTable[i]->reals), 4 * sizeof(STKREAL));
    return all;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, so the folder is made and the working folder changed only on the first input.
    static struct Tree {
        Tree() : temp("clfuzz-sortreply")
        {
            std::filesystem::create_directories(temp.path + "/bin");
            SetCurrentDirectoryA((temp.path + "/bin").c_str());
        }
        fuzz_temp::Folder temp;
    } tree;
    const fuzz_temp::Folder& temp = tree.temp;
    static const int kKinds[5] = {10, 7, 59, 6, 3};
    // The first byte picks the sub-kind; the rest is the file.
    int kind = 10;
    // Empty input keeps kind 10 and gives an empty file, which counts as zero whole records and
    // must be accepted.
    if (size) {
        kind = kKinds[data[0] % 5];
        ++data;
        --size;
    }
    const std::string path = temp.path + "/1.tmp";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    BuildMarkets();
    // Has to be taken after the rebuild and before the reply is applied.
    const std::string before = Quotes();
    const bool applied = ApplySortReplyFile(path, kind);
    if (std::filesystem::exists(path)) std::abort();
    // Record size in bytes; 0 marks kind 3, which must always be refused. With first byte 1 the
    // kind is 7: 24 further bytes are two records and apply, 25 are refused.
    const size_t record = kind == 10 || kind == 7 ? 12 : kind == 3 ? 0 : 8;
    // Testing record first avoids a remainder by zero.
    if (applied != (record != 0 && size % record == 0)) std::abort();
    if (!applied && Quotes() != before) std::abort();
    for (uint8_t i = 0; i < MarketCount; ++i) {
        const STKREAL& spare = MarketTable[i]->reals[3];
        if (spare.last != 11 || spare.prevSettle != 22 || spare.volume != 33 || spare.openInterest != 44) std::abort();
        for (uint16_t s = 0; s < 3; ++s) {
            const STKREAL& q = MarketTable[i]->reals[s];
            // Each line exempts the kinds that may write its field: 10 and 6 last, 10 prevSettle,
            // 7 volume, 59 openInterest.
            if (kind != 10 && kind != 6 && q.last != 11) std::abort();
            if (kind != 10 && q.prevSettle != 22) std::abort();
            if (kind == 10 && (q.last == 0 || q.prevSettle == 0)) std::abort();  // a 0 never overwrites
            if (kind != 7 && q.volume != 33) std::abort();
            if (kind != 59 && q.openInterest != 44) std::abort();
        }
    }
    DeleteAllMarkets();
    return 0;
}
