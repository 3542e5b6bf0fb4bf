// The quote path: a captured stream of depth-5 records through the record
// dispatch (parse, table update, change ring). A plain copy of the same
// bytes is measured beside it as the memory limit.
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "network/quote_records.h"
#include "platform/files/fileapi.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include "bench_markets.h"
#include "bench_tree.h"

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {
constexpr int kInstruments = 500;
constexpr int kRecords = 4000;
constexpr int kDepth5Body = 147;

struct QuoteStream {
    BenchProgramTree tree{"clbench-quotes"};
    const std::filesystem::path& root = tree.root;
    QuoteStream()
    {
        MKTINFO info{};
        info.key = 2000;
        info.kind = 1;
        info.capacity = kInstruments;
        info.typeCount = 1;
        info.types[0].kind = 100;
        std::strcpy(info.code, "BENCH");
        std::strcpy(info.ext, "vm");
        market = markets.Add(0, info);
        for (int i = 0; i < kInstruments; ++i) {
            STKINFO& s = market->stocks[i];
            std::snprintf(s.code, sizeof s.code, "C%04d", i);
            s.index = uint16_t(i);
        }
        market->stockCount = kInstruments;
        market->NameTableChanged();
        market->status = 2;
        market->marketClock.Set(2026, 12, 14, 9, 30, 0);

        // Frames of at most 8192 bytes, as the server sends them.
        std::mt19937 rng(11);
        std::string frame;
        for (int r = 0; r < kRecords; ++r) {
            std::string b(kDepth5Body, '\0');
            auto put = [&](int at, const void* v, size_t n) { std::memcpy(&b[size_t(at)], v, n); };
            uint16_t key = 2000;
            uint32_t time = 93000 + uint32_t(r / 100);
            int32_t last = 1000 + int32_t(rng() % 50), high = last + 5, low = last - 5;
            double volume = 100 + r, amount = volume * last;
            float lastVolume = float(rng() % 9 + 1);
            put(0, &key, 2);
            put(2, &time, 4);
            put(6, &high, 4);
            put(10, &low, 4);
            put(14, &last, 4);
            put(18, &volume, 8);
            put(30, &amount, 8);
            put(38, &lastVolume, 4);
            std::snprintf(&b[42], 21, "C%04d", int(rng() % kInstruments));
            for (int k = 0; k < 10; ++k) {
                int32_t price = last + (k < 5 ? -1 - k : 1 + k - 5);
                uint32_t vol = rng() % 100;
                put(67 + 8 * k, &price, 4);
                put(71 + 8 * k, &vol, 4);
            }
            uint16_t header = uint16_t(2 | kDepth5Body << 6);
            std::string record(reinterpret_cast<const char*>(&header), 2);
            record += b;
            if (frame.size() + record.size() > 8192) {
                frames.push_back(frame);
                frame.clear();
            }
            frame += record;
        }
        frames.push_back(frame);
        for (const std::string& f : frames) bytes += f.size();
    }
    BenchMarketSet markets;
    TMarketData* market = nullptr;
    std::vector<std::string> frames;
    size_t bytes = 0;
};

QuoteStream& Stream()
{
    static QuoteStream s;
    return s;
}
}  // namespace

static void BM_QuoteRecordDispatch(benchmark::State& state)
{
    QuoteStream& s = Stream();
    s.markets.Install();
    QuoteRecordContext ctx;
    for (auto _ : state) {
        for (const std::string& f : s.frames)
            DispatchQuoteBody(ctx, reinterpret_cast<const uint8_t*>(f.data()), int(f.size()), kFrameQuoteRecords);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
    state.SetBytesProcessed(int64_t(state.iterations() * s.bytes));
}
BENCHMARK(BM_QuoteRecordDispatch);

static void BM_QuoteStreamPlainCopy(benchmark::State& state)
{
    QuoteStream& s = Stream();
    s.markets.Install();
    std::vector<uint8_t> sink(8192);
    for (auto _ : state) {
        for (const std::string& f : s.frames) {
            std::memcpy(sink.data(), f.data(), f.size());
            benchmark::DoNotOptimize(sink.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
    state.SetBytesProcessed(int64_t(state.iterations() * s.bytes));
}
BENCHMARK(BM_QuoteStreamPlainCopy);
