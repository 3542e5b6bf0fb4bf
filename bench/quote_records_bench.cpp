// The quote path: a captured stream of depth-5 records through the record
// dispatch (parse, table update, change ring, the data event to the main
// window). Reference: a plain loop over the same records that parses each
// header, finds the market and the instrument with the same table look-ups,
// compares and copies the same fields into the live quote and notes the
// change in a ring of its own.
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "network/net_messages.h"
#include "network/quote_records.h"
#include "platform/testing.h"
#include "platform/windows/window.h"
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
// The 67 bytes before the price levels plus ten levels of 8 bytes each: 67 + 80 = 147.
constexpr int kDepth5Body = 147;

// Builds the market and the framed records once, so that the timed loops do no set-up work. The
// members below the constructor are already initialised when its body runs, and the tree, declared
// first, is destroyed last.
struct QuoteStream {
    BenchProgramTree tree{"clbench-quotes"};
    const std::filesystem::path& root = tree.root;
    QuoteStream()
    {
        MKTINFO info{};
        // Must equal the key put into each record below, or the look-up by key finds no market.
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
            // The records build their codes with this same format, e.g. C0007, so each one names
            // an instrument of the table.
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
            // Bytes that no put covers, 26 to 29 and 63 to 66, stay zero.
            std::string b(kDepth5Body, '\0');
            auto put = [&](int at, const void* v, size_t n) { std::memcpy(&b[size_t(at)], v, n); };
            uint16_t key = 2000;
            uint32_t time = 93000 + uint32_t(r / 100);
            int32_t last = 1000 + int32_t(rng() % 50), high = last + 5, low = last - 5;
            // Volume rises by one with each record, so two records of one instrument within a pass
            // never carry the same volume.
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
                // k 0 to 4 are the bids, last - 1 down to last - 5; k 5 to 9 are the asks, last +
                // 1 up to last + 5. The first ask lands at 67 + 8 * 5 = 107.
                int32_t price = last + (k < 5 ? -1 - k : 1 + k - 5);
                uint32_t vol = rng() % 100;
                put(67 + 8 * k, &price, 4);
                put(71 + 8 * k, &vol, 4);
            }
            // The low six bits hold the record kind, 2, and the upper ten the body length: 147 *
            // 64 + 2 = 9410.
            uint16_t header = uint16_t(2 | kDepth5Body << 6);
            std::string record(reinterpret_cast<const char*>(&header), 2);
            record += b;
            // A record is never split between frames. At 2 + 147 = 149 bytes each, 54 fit (8046
            // bytes), so the 4000 records make 74 full frames and a last one of 4.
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

// Built on the first call and shared by the benchmarks of this file, so the live quotes left by
// one are the starting state of the next.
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
    // No window takes the data events here, not even a main window another
    // benchmark of this run left behind.
    const HWND saved = NetNotifyWindow;
    NetNotifyWindow = nullptr;
    // One context serves all frames and iterations, so whatever it keeps carries over between
    // them.
    QuoteRecordContext ctx;
    for (auto _ : state) {
        for (const std::string& f : s.frames)
            DispatchQuoteBody(ctx, reinterpret_cast<const uint8_t*>(f.data()), int(f.size()), kFrameQuoteRecords);
        benchmark::ClobberMemory();
    }
    NetNotifyWindow = saved;
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
    state.SetBytesProcessed(int64_t(state.iterations() * s.bytes));
}
BENCHMARK(BM_QuoteRecordDispatch);

// The reference: the same records, parsed and stored by a plain loop.
static void BM_QuoteStreamCopyAndParse(benchmark::State& state)
{
    QuoteStream& s = Stream();
    s.markets.Install();
    CHANGEENTRY ring[kChangeRingSize];
    int at = 0;
    for (auto _ : state) {
        for (const std::string& f : s.frames) {
            const auto* body = reinterpret_cast<const uint8_t*>(f.data());
            const int length = int(f.size());
            for (int pos = 0; length - pos >= 2;) {
                uint16_t header;
                // Copied rather than read through a pointer, because records of 149 bytes leave
                // every second header at an odd offset.
                std::memcpy(&header, body + pos, 2);
                const int n = header >> 6;
                // A body that runs past the end of the frame ends this frame; the next one starts
                // afresh.
                if (n > length - pos - 2) break;
                const uint8_t* b = body + pos + 2;
                // Moves on before the checks below, so that each continue goes to the next record
                // instead of looping on the same one.
                pos += 2 + n;
                // The length check covers the fixed offsets read below, the last of which ends at
                // 107 + 4 * 8 + 8 = 147.
                if ((header & 0x3F) != 2 || n < kDepth5Body) continue;
                uint16_t key;
                std::memcpy(&key, b, 2);
                char code[22];
                std::memcpy(code, b + 42, 21);
                // The field may fill all 21 bytes without a terminator.
                code[21] = 0;
                TMarketData* m = FindMarketByKey(int16_t(key));
                const STKINFO* stock = m ? FindStockInMarket(code, m->marketIndex) : nullptr;
                if (!stock) continue;
                STKREAL& r = m->reals[stock->index];
                int32_t last;
                double volume;
                std::memcpy(&last, b + 14, 4);
                std::memcpy(&volume, b + 18, 8);
                // The flags come from the old quote, so the comparisons must precede the copies
                // that overwrite it.
                uint32_t flags = (last != r.last ? kChgLast : 0u) | (volume != r.volume ? kChgVolume : 0u);
                for (int k = 0; k < 5; ++k) {
                    int32_t bid, ask;
                    std::memcpy(&bid, b + 67 + 8 * k, 4);
                    std::memcpy(&ask, b + 107 + 8 * k, 4);
                    // The best level has a flag of its own and the four deeper ones share one.
                    // Only prices are compared; the volumes are copied without setting a flag.
                    if (bid != r.bids[k].price) flags |= k == 0 ? kChgBid1 : kChgBidDeep;
                    if (ask != r.asks[k].price) flags |= k == 0 ? kChgAsk1 : kChgAskDeep;
                    std::memcpy(&r.bids[k], b + 67 + 8 * k, 8);
                    std::memcpy(&r.asks[k], b + 107 + 8 * k, 8);
                }
                // Bytes 6 to 41 of the body, high through last volume, go over as one block to
                // byte 38 of the quote, so this line depends on the layout of STKREAL.
                std::memcpy(reinterpret_cast<uint8_t*>(&r) + 38, b + 6, 36);
                ring[at] = CHANGEENTRY{STKPTR(stock), flags};
                at = (at + 1) % kChangeRingSize;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
    state.SetBytesProcessed(int64_t(state.iterations() * s.bytes));
}
BENCHMARK(BM_QuoteStreamCopyAndParse);

namespace {
// Folds together the flags of the entries received; handing it to DoNotOptimize at the end keeps
// those reads from being dropped.
uint32_t g_seenFlags = 0;
LRESULT MainWindowStandIn(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The event kind is in the upper part of wParam, and lParam carries the address of the change
    // entry.
    if (msg == WM_NET_DATA_EVENT && (wParam >> 16) == 1) {
        g_seenFlags ^= reinterpret_cast<const CHANGEENTRY*>(lParam)->flags;  // reads the entry, as the main window does
        return 0;
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}
}  // namespace

// The dispatch with a window receiving each record's data event, as the
// main window does on the same thread (the reference is the one above).
static void BM_QuoteRecordDispatchToWindow(benchmark::State& state)
{
    QuoteStream& s = Stream();
    s.markets.Install();
    wintest::UseOffscreenPlatform();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = MainWindowStandIn;
    wc.lpszClassName = "QuoteBenchMainWindow";
    // The library may call this function several times, so the class name may already be
    // registered; the result is not checked.
    RegisterClassExA(&wc);
    HWND window = CreateWindowExA(0, "QuoteBenchMainWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    const HWND saved = NetNotifyWindow;
    NetNotifyWindow = window;
    QuoteRecordContext ctx;
    for (auto _ : state) {
        for (const std::string& f : s.frames)
            DispatchQuoteBody(ctx, reinterpret_cast<const uint8_t*>(f.data()), int(f.size()), kFrameQuoteRecords);
        benchmark::ClobberMemory();
    }
    // Restored before the window is destroyed, so that the global never names a dead window.
    NetNotifyWindow = saved;
    DestroyWindow(window);
    benchmark::DoNotOptimize(g_seenFlags);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
    state.SetBytesProcessed(int64_t(state.iterations() * s.bytes));
}
BENCHMARK(BM_QuoteRecordDispatchToWindow);
