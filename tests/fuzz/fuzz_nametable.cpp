// Name-table and alias files come from the server's downloads. Any bytes must
// load within the market's room, with terminated texts, codes that are safe
// path parts, and a code lookup that answers the first equal code.
#include "fuzz_temp.h"
#include "marketdata/code_index.h"
#include "marketdata/market_data.h"
#include "platform/files/fileapi.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A program tree of its own: <root>/bin is the working folder.
    static struct Tree {
        Tree() : temp("clfuzz-names"), root(temp.path)
        {
            std::filesystem::create_directories(root + "/bin");
            std::filesystem::create_directories(root + "/data/F");
            SetCurrentDirectoryA((root + "/bin").c_str());
        }
        fuzz_temp::Folder temp;
        std::string root;
    } tree;
    const std::string& root = tree.root;
    // The first byte splits the input into the name table and the alias file.
    size_t split = size ? (size_t(data[0]) * 55) % size : 0;
    WriteFile(root + "/data/F/nametbl.vm", data, split);
    WriteFile(root + "/data/F/nametble.vm", data + split, size - split);

    MKTINFO info{};
    info.kind = 1;
    info.capacity = 40;
    info.typeCount = 1;
    std::strcpy(info.code, "F");
    std::strcpy(info.ext, "vm");
    ResetContractMapMarkets();
    TMarketData market(0, info);
    market.LoadNameTable();
    if (market.stockCount > market.capacity) std::abort();
    for (uint16_t i = 0; i < market.stockCount; ++i) {
        const STKINFO& s = market.stocks[i];
        if (strnlen(s.code, sizeof s.code) >= sizeof s.code || strnlen(s.name, sizeof s.name) >= sizeof s.name)
            std::abort();
        if (!IsSafePathCode(s.code, sizeof s.code) || s.index != i || s.market != 0) std::abort();
        if (market.aliases && strnlen(market.aliases[i], STOCK_ALIAS_SIZE) >= STOCK_ALIAS_SIZE) std::abort();
        if (!s.code[0]) continue;
        int32_t found = market.FindStockIndexByCode(s.code);
        if (found < 0 || found > i || !CodeEqualNoCase(market.stocks[found].code, s.code)) std::abort();
    }
    return 0;
}
