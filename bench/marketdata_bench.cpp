// Lookup of an instrument by code in a market of 20,000 instruments: the
// hottest search of the quote path. Reference: the same search, letter case
// folded the same way, in a standard hash map from folded code to index.
#include "marketdata/code_index.h"
#include "marketdata/market_data.h"
#include "platform/base/gbk.h"
#include "platform/files/fileapi.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include "bench_tree.h"

#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {
constexpr int kInstruments = 20000;

// A market table built in a temporary program tree (the table touches its
// data folder when it is built and saved).
struct BenchMarket {
    BenchProgramTree tree{"clbench"};
    const std::filesystem::path& root = tree.root;
    BenchMarket()
    {
        MKTINFO info{};
        info.key = 2000;
        info.kind = 1;
        info.capacity = kInstruments;
        std::strcpy(info.code, "BENCH");
        std::strcpy(info.ext, "vm");
        market = new TMarketData(0, info);
        for (int i = 0; i < kInstruments; ++i) {
            STKINFO& s = market->stocks[i];
            std::snprintf(s.code, sizeof s.code, "%c%c%04d", 'A' + i % 26, 'a' + (i / 26) % 26, i % 10000);
            s.index = uint16_t(i);
            codes.push_back(s.code);
        }
        market->stockCount = kInstruments;
        market->NameTableChanged();
        for (int i = 0; i < kInstruments; ++i) byCode.emplace(GbkFoldCase(codes[size_t(i)]), i);
        std::mt19937 rng(7);
        for (int i = 0; i < 4096; ++i) {
            std::string c = codes[rng() % codes.size()];
            for (char& ch : c) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            queries.push_back(c);
        }
    }
    ~BenchMarket()
    {
        delete market;
    }
    TMarketData* market = nullptr;
    std::vector<std::string> codes, queries;
    std::unordered_map<std::string, int32_t> byCode;  // the reference's table
};

BenchMarket& Market()
{
    static BenchMarket m;
    return m;
}
}  // namespace

static void BM_FindStockIndexByCode(benchmark::State& state)
{
    BenchMarket& m = Market();
    size_t i = 0;
    for (auto _ : state) {
        int32_t index = m.market->FindStockIndexByCode(m.queries[i++ & 4095].c_str());
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(BM_FindStockIndexByCode);

static void BM_FindStockByCodeInHashMap(benchmark::State& state)
{
    BenchMarket& m = Market();
    size_t i = 0;
    for (auto _ : state) {
        const std::string& code = m.queries[i++ & 4095];
        auto it = m.byCode.find(GbkFoldCase(code));
        int32_t index = it == m.byCode.end() ? -1 : it->second;
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(BM_FindStockByCodeInHashMap);
