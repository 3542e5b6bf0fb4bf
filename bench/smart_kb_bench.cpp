// One keystroke of the keyboard wizard over 20,000 instruments (half stocks
// with two-byte names, half futures with trading codes): the full search
// with code completion and pinyin initials, beside a plain loop that only
// tests the code, name and alias prefixes of every instrument.
#include "quotelists/smart_kb_search.h"

#include "marketdata/market_info.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "bench_markets.h"
#include "bench_tree.h"

namespace {
constexpr int kPerMarket = 10000;

struct BenchMarkets {
    BenchProgramTree tree{"clbench-kb"};
    BenchMarkets()
    {
        Add(0, 1000, 0);
        Add(1, 2000, 1);
    }
    BenchMarketSet markets;
    void Add(uint8_t index, uint16_t key, uint8_t kind)
    {
        MKTINFO info{};
        info.key = key;
        info.kind = kind;
        info.capacity = kPerMarket;
        std::snprintf(info.code, sizeof info.code, "B%u", unsigned(key));
        std::strcpy(info.ext, "vm");
        TMarketData* market = markets.Add(index, info);
        for (int i = 0; i < kPerMarket; ++i) {
            STKINFO& s = market->stocks[i];
            if (kind == 1) {
                std::snprintf(s.code, sizeof s.code, "%c%c%02d", 'A' + i % 26, 'A' + (i / 26) % 26, i % 100);
                std::snprintf(market->aliases[i], STOCK_ALIAS_SIZE, "%c%c2%03d", 'A' + i % 26, 'A' + (i / 26) % 26,
                              i % 1000);
            } else {
                std::snprintf(s.code, sizeof s.code, "%06d", 600000 + i);
            }
            // Four level-1 characters.
            for (int c = 0; c < 4; ++c) {
                s.name[2 * c] = char(0xB0 + (i * 7 + c * 13) % 40);
                s.name[2 * c + 1] = char(0xA1 + (i * 11 + c * 5) % 94);
            }
            s.market = index;
            s.index = uint16_t(i);
        }
        market->stockCount = kPerMarket;
    }
};

BenchMarkets& Markets()
{
    static BenchMarkets m;
    return m;
}

const char* const kTexts[] = {"ZGSY", "601", "AB2", "QX"};
}  // namespace

static void BM_SmartKBKeystroke(benchmark::State& state)
{
    Markets().markets.Install();
    SmartKBSearch search;
    size_t i = 0;
    for (auto _ : state) {
        bool any = search.Search(kTexts[i++ & 3]);
        benchmark::DoNotOptimize(any);
    }
}
BENCHMARK(BM_SmartKBKeystroke);

static void BM_SmartKBPlainPrefixLoop(benchmark::State& state)
{
    Markets().markets.Install();
    std::vector<STKINFO> found;
    found.reserve(SMARTKB_MAX_STOCKS);
    size_t i = 0;
    for (auto _ : state) {
        const char* text = kTexts[i++ & 3];
        size_t length = std::strlen(text);
        found.clear();
        for (uint8_t m = 0; m < MarketCount; ++m) {
            TMarketData* market = MarketTable[m];
            for (uint16_t s = 0; s < market->stockCount && found.size() < SMARTKB_MAX_STOCKS; ++s) {
                const STKINFO& stock = market->stocks[s];
                if (strncasecmp(stock.code, text, length) == 0 || strncasecmp(stock.name, text, length) == 0 ||
                    (market->aliases && strncasecmp(market->aliases[s], text, length) == 0))
                    found.push_back(stock);
            }
        }
        benchmark::DoNotOptimize(found.data());
    }
}
BENCHMARK(BM_SmartKBPlainPrefixLoop);
