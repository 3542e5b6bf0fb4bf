// The market and minutes of the trend-chart benchmarks.
#pragma once
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/market_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

constexpr int kTrendBenchInstruments = 8;
constexpr int32_t kTrendBenchMinutes = 600;

// The description of a night-session futures market (21:00-02:30,
// 09:00-11:30, 13:00-15:00 on the night axis) named code.
inline MKTINFO TrendBenchNightMarketInfo(const char* code, uint16_t capacity)
{
    MKTINFO info{};
    info.key = 2000;
    info.kind = 1;
    info.capacity = capacity;
    std::snprintf(info.code, sizeof info.code, "%s", code);
    std::strcpy(info.ext, "vm");
    info.open = 21 * 60;
    info.close = 39 * 60;
    info.timeZone = 8;
    info.typeCount = 1;
    MKTTYPE& t = info.types[0];
    t.kind = 100;
    t.sessionCount = 3;
    t.sessionStart[0] = 21 * 60, t.sessionEnd[0] = 26 * 60 + 30;
    t.sessionStart[1] = 33 * 60, t.sessionEnd[1] = 35 * 60 + 30;
    t.sessionStart[2] = 37 * 60, t.sessionEnd[2] = 39 * 60;
    return info;
}

// A night-session futures market of eight instruments at a market index of
// the benchmark's own, built once; code names the market, letter its
// instruments ("r00".."r07").
inline void BuildTrendBenchMarket(uint8_t kMarketIndex, const char* code, char letter)
{
    static TMarketData* builtAt[256] = {};
    TMarketData*& built = builtAt[kMarketIndex];
    if (built && MarketTable[kMarketIndex] == built) return;
    MKTINFO& info = MarketInfoTable[kMarketIndex];
    info = TrendBenchNightMarketInfo(code, kTrendBenchInstruments);
    for (int i = MarketCount; i < kMarketIndex; ++i) MarketTable[i] = nullptr;
    built = new TMarketData(kMarketIndex, info);
    MarketTable[kMarketIndex] = built;
    MarketCount = uint8_t(std::max<int>(MarketCount, kMarketIndex + 1));
    for (int i = 0; i < kTrendBenchInstruments; ++i) {
        STKINFO& s = built->stocks[i];
        std::snprintf(s.code, sizeof s.code, "%c%02d", letter, i);
        std::snprintf(s.name, sizeof s.name, "%c%02d", char(letter - 32), i);
        s.index = uint16_t(i);
        s.market = kMarketIndex;
        s.priceDivisor = 100;
        s.serverByte = 2;
        s.tradeUnit = 10;
        s.volumeUnit = 1;
        built->reals[i].prevSettle = 400000;
        built->reals[i].last = 400000;
    }
    built->stockCount = kTrendBenchInstruments;
}

// A day of minutes walking around 4000.00 from a seed.
inline std::vector<TRENDDATA> TrendBenchMinutes(uint32_t seed)
{
    std::vector<TRENDDATA> minutes;
    int32_t price = 400000;
    for (int32_t k = 0; k < kTrendBenchMinutes; ++k) {
        seed = seed * 1103515245u + 12345u;
        price = std::clamp(price + int32_t(seed >> 16) % 7 - 3, 399550, 400449);
        TRENDDATA d{};
        d.price = price;
        d.volume = 10.0 * (k + 1) + k % 7;
        d.amount = d.volume * 40000;
        d.openInterest = uint32_t(100000 + k % 300);
        d.average = 400000;
        minutes.push_back(d);
    }
    return minutes;
}
