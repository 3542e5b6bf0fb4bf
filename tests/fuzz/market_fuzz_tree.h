// A program tree of its own for the market-file fuzzers (<root>/bin is the
// working folder) and one futures market "F" with instruments "A" and "B" of
// a 5-minute type, installed as market 0 of the market table.
#pragma once
#include "fuzz_temp.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "platform/files/fileapi.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace market_fuzz {

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

struct Tree {
    Tree() : temp("clfuzz-market"), root(temp.path)
    {
        std::filesystem::create_directories(root + "/bin");
        SetCurrentDirectoryA((root + "/bin").c_str());
    }
    // The market folder's sub-folder, made when missing.
    std::string Folder(const char* name) const
    {
        std::string p = root + "/data/F/" + name;
        std::filesystem::create_directories(p);
        return p;
    }
    fuzz_temp::Folder temp;
    std::string root;
};

// Builds market 0 afresh; the caller deletes it with DeleteAllMarkets.
inline TMarketData* BuildMarket()
{
    DeleteAllMarkets();
    MKTINFO info{};
    info.key = 2000;
    info.kind = 1;
    info.capacity = 4;
    info.typeCount = 1;
    info.open = 540;
    info.close = 900;
    info.types[0].kind = 100;
    info.types[0].sessionCount = 1;
    info.types[0].sessionStart[0] = 540;
    info.types[0].sessionEnd[0] = 545;
    std::strcpy(info.code, "F");
    std::strcpy(info.ext, "vm");
    MarketInfoTable[0] = info;
    MarketCount = 1;
    TMarketData* m = new TMarketData(0, info);
    MarketTable[0] = m;
    const char* codes[] = {"A", "B"};
    for (uint16_t i = 0; i < 2; ++i) {
        std::strcpy(m->stocks[i].code, codes[i]);
        m->stocks[i].market = 0;
        m->stocks[i].index = i;
    }
    m->stockCount = 2;
    m->NameTableChanged();
    m->marketClock.Set(2024, 9, 2, 10, 0, 0);
    m->status = 2;
    return m;
}

}  // namespace market_fuzz
