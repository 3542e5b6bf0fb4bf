// Real-time quotes into the bar-series pool: 50 instruments, each with a
// one-minute bar series of about 15,000 bars built on its live trend, late
// in the trading day. Every quote reaches the pool; the pool must update
// only today's part of the one series it feeds. The yardstick beside it is
// a single pass over one series' bars, the least that any update re-walking
// the history would cost: the quote should cost well under that.
#include "foundation/display_settings.h"
#include "marketdata/data_agent.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "platform/files/fileapi.h"
#include "platform/testing.h"
#include "platform/windows/window.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include "bench_markets.h"
#include "bench_tree.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {
constexpr int kSeries = 50;
constexpr int32_t kHistoryBars = 15104;

LRESULT QuietProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return msg == WM_DATA_AGENT ? 0 : DefWindowProcA(hwnd, msg, wParam, lParam);
}

struct BenchPool {
    BenchProgramTree tree{"clseries"};
    const std::filesystem::path& root = tree.root;
    BenchPool()
    {
        std::filesystem::create_directories(root / "data" / "SF" / "min1");

        MKTINFO info{};
        info.key = 2000;
        info.kind = 1;
        info.capacity = kSeries;
        std::strcpy(info.code, "SF");
        std::strcpy(info.ext, "vm");
        info.open = 9 * 60;
        info.close = 15 * 60;
        info.typeCount = 1;
        MKTTYPE& t = info.types[0];
        t.kind = 100;
        t.sessionCount = 2;
        t.sessionStart[0] = 9 * 60 + 30, t.sessionEnd[0] = 11 * 60 + 30;
        t.sessionStart[1] = 13 * 60, t.sessionEnd[1] = 15 * 60;
        market = markets.Add(0, info);

        std::vector<BARDATA> bars(kHistoryBars);
        for (int32_t k = 0; k < kHistoryBars; ++k) {
            // 240 bars a day on consecutive days before today.
            int32_t day = k / 240, minute = k % 240;
            BARDATA& b = bars[size_t(k)];
            b.time = MakePackTime(2023 + uint32_t(day / 336), 1 + uint32_t(day / 28 % 12), 1 + uint32_t(day % 28),
                                  10 + uint32_t(minute / 60), uint32_t(minute % 60));
            b.open = b.close = b.high = b.low = 4000 + k % 50;
            b.volume = 10;
        }
        for (int i = 0; i < kSeries; ++i) {
            STKINFO& s = market->stocks[i];
            std::snprintf(s.code, sizeof s.code, "c%02d", i);
            s.index = uint16_t(i);
            s.market = 0;
            s.priceDivisor = 100;
            s.tradeUnit = 10;
            s.volumeUnit = 1;
            std::ofstream f(root / "data" / "SF" / "min1" / (std::string(s.code) + ".m12"), std::ios::binary);
            f.write(reinterpret_cast<const char*>(bars.data()), std::streamsize(bars.size() * sizeof(BARDATA)));
        }
        market->stockCount = kSeries;
        market->NameTableChanged();
        DATETIME clock;
        clock.Set(2024, 9, 4, 14, 59, 0);  // a Wednesday, one minute before the close
        market->status = 2;
        market->SetMarketTime(clock);
        market->UpdateTradingDay();

        MaxDataRecords = 15600;
        wintest::UseOffscreenPlatform();
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = QuietProc;
        wc.lpszClassName = "SeriesBenchWindow";
        RegisterClassExA(&wc);
        window = CreateWindowExA(0, "SeriesBenchWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        for (int i = 0; i < kSeries; ++i)
            series.push_back(CDataAgent::Subscribe(STKPTR(0, 0, uint16_t(i)), AGENT_MINUTES, 1, intptr_t(window), 0));
    }
    ~BenchPool()
    {
        markets.Install();
        FreeAllDataAgents();
        DestroyWindow(window);
    }
    // A new trade of instrument i.
    void Trade(int i, uint32_t n)
    {
        STKREAL& q = market->reals[i];
        q.last = 4000 + int32_t(n % 97);
        q.lastVolume = 1;
        q.volume += 1;
        q.amount += q.last * 10.0;
        NotifyAgentsOfQuote(STKPTR(0, 0, uint16_t(i)), q, QUOTE_NEW_TRADE | (n & 1 ? QUOTE_AT_ASK : QUOTE_AT_BID));
    }

    BenchMarketSet markets;
    TMarketData* market = nullptr;
    HWND window = nullptr;
    std::vector<int> series;
};

BenchPool& Pool()
{
    static BenchPool p;
    return p;
}
}  // namespace

static void BM_QuoteIntoPoolOf50Series(benchmark::State& state)
{
    BenchPool& p = Pool();
    p.markets.Install();
    uint32_t n = 0;
    for (auto _ : state) {
        p.Trade(int(n % kSeries), n);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
    const CDataAgent* a = GetDataAgent(p.series[0]);
    state.counters["bars"] = a ? a->count : 0;
}
BENCHMARK(BM_QuoteIntoPoolOf50Series);

// The yardstick: one pass over the bars of one series.
static void BM_WalkOneSeriesHistory(benchmark::State& state)
{
    BenchPool& p = Pool();
    p.markets.Install();
    uint32_t n = 0;
    for (auto _ : state) {
        const CDataAgent* a = GetDataAgent(p.series[n++ % kSeries]);
        const BARDATA* bars = static_cast<const BARDATA*>(a->records);
        double volume = 0;
        int32_t high = 0;
        for (int32_t k = 0; k < a->count; ++k) {
            volume += bars[k].volume;
            high = std::max(high, bars[k].high);
        }
        benchmark::DoNotOptimize(volume);
        benchmark::DoNotOptimize(high);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WalkOneSeriesHistory);
