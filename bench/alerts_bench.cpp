// The alert engine's test of one pushed quote: CheckQuote with 100 armed
// alerts (all five limits set, none reached) over 1,000,000 quotes that
// rotate over the alerts' 100 instruments. Reference: a plain loop over a
// plain array of the same limits doing the same comparisons. Goal: within
// 2x of the reference, no allocation.
#include "alerts/alarm.h"
#include "foundation/stkinfo.h"
#include "foundation/user_folder.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bench_allocations.h"
#include "bench_markets.h"
#include "bench_tree.h"

namespace {

// Builds one shared fixture on first use and runs the same quotes through the engine and through a
// hand-written loop. The fixture keeps the engine's alerts, their plain copies, the quotes and the
// stock pointers in step, so entry i of each belongs to instrument i. Both benchmarks install the
// fixture's market before timing, walk the quotes in the same rotation and report an error if a
// limit fires. The engine run also checks that nothing was allocated and that its flags agree with
// the plain loop.
constexpr int kAlerts = 100;
constexpr int kQuotes = 1000000;

struct PlainAlert {
    uint8_t market;
    uint16_t index;
    float up, low, curVol, vol, amount;
};

// Member order matters: tree is constructed first, so the temporary working folder is in place
// before the constructor body runs, and it is destroyed last, after the engine and the markets are
// gone.
struct AlertBench {
    BenchProgramTree tree{"clalerts"};
    BenchMarketSet markets;
    TAlarm* engine = nullptr;
    std::vector<PlainAlert> plain;
    std::vector<STKREAL> quotes;  // one per instrument
    std::vector<STKPTR> stocks;

    AlertBench()
    {
        std::filesystem::create_directories(tree.root / "user");
        // The path is relative to the tree's bin folder, which is already the working folder, so
        // it names the directory created just above.
        SetUserFolder("..\\user\\");
        MKTINFO info{};
        info.key = 2000;
        info.kind = 1;
        info.capacity = kAlerts;
        info.typeCount = 1;
        info.types[0].kind = 100;
        std::strcpy(info.code, "BENCH");
        std::strcpy(info.ext, "vm");
        // The set copies info and owns the market it returns, so every field of info has to be
        // filled before this call.
        TMarketData* m = markets.Add(0, info);
        for (int i = 0; i < kAlerts; ++i) {
            STKINFO& s = m->stocks[i];
            std::snprintf(s.code, sizeof s.code, "B%04d", i);
            s.index = uint16_t(i);
            s.priceDivisor = 100;
            s.volumeUnit = 1;
        }
        m->stockCount = kAlerts;
        m->NameTableChanged();
        engine = new TAlarm();
        for (int i = 0; i < kAlerts; ++i) {
            const STKPTR stock(0, 0, uint16_t(i));
            stocks.push_back(stock);
            AlarmData a = NewAlarm(stock);
            a.up = 200.0f + float(i);
            a.low = 50.0f;
            // The quotes below stay far under these limits: 10 against 1000 for the last volume,
            // 5000 against 1e9 for the volume, and 30000 of open interest against 1e8 for the
            // amount.
            a.curVol = 1000;
            a.vol = 1e9f;
            a.amount = 1e8f;
            engine->AddAlarm(a);
            plain.push_back({0, uint16_t(i), a.up, a.low, a.curVol, a.vol, a.amount});
            STKREAL q{};
            q.last = 10000 + i;  // 100.00 and up: between the limits
            q.lastVolume = 10;
            q.volume = 5000;
            q.openInterest = 30000;
            q.amount = 1e6;
            quotes.push_back(q);
        }
    }
    ~AlertBench()
    {
        // The list is emptied first, so the engine's destructor meets no alerts. Tree and markets
        // still exist here, since members are destroyed after this body.
        engine->alerts.clear();
        delete engine;
    }
};

AlertBench& Bench()
{
    // Shared by both benchmarks, so whichever runs first, or alone under a filter, pays for the
    // setup outside its timed loop.
    static AlertBench b;
    return b;
}

// Returns the limit bits of all alerts on this instrument or'ed together, 0 when none matches or
// none is reached. A NaN limit counts as switched off. The divisor and the unit must not be zero.
uint32_t PlainCheck(std::vector<PlainAlert>& alerts, uint8_t market, uint16_t index, const STKREAL& q,
                    uint32_t divisor, uint16_t unit, uint8_t kind)
{
    uint32_t fired = 0;
    for (PlainAlert& a : alerts) {
        // There is no early exit after a match, so each quote costs a scan of the whole list, and
        // several alerts on one instrument would all contribute.
        if (a.market != market || a.index != index) continue;
        uint32_t bits = 0;
        const double price = double(q.last) / double(divisor);
        if (!std::isnan(a.up) && price >= double(a.up)) bits |= 0x01;
        if (!std::isnan(a.low) && price <= double(a.low)) bits |= 0x02;
        if (!std::isnan(a.curVol) && double(q.lastVolume) >= double(a.curVol)) bits |= 0x10;
        if (!std::isnan(a.vol) && q.volume / double(unit) >= double(a.vol)) bits |= 0x20;
        // Kinds 100 to 131 except 120 compare the open interest with the amount limit, the others
        // the traded amount. The fixture's kind 100 therefore tests 30000, not 1e6.
        const double value = kind >= 100 && kind <= 131 && kind != 120 ? double(q.openInterest) : q.amount;
        if (!std::isnan(a.amount) && value >= double(a.amount)) bits |= 0x40;
        fired |= bits;
    }
    return fired;
}

}  // namespace

static void BM_AlertCheckQuote(benchmark::State& state)
{
    AlertBench& b = Bench();
    b.markets.Install();
    long allocations = 0;
    for (auto _ : state) {
        // Read right around the quote loop, so allocations made by the benchmark library between
        // passes are not counted.
        const long before = AllocationsSoFar();
        for (int i = 0; i < kQuotes; ++i) {
            const int k = i % kAlerts;
            b.engine->CheckQuote(b.stocks[size_t(k)], b.quotes[size_t(k)]);
        }
        allocations += AllocationsSoFar() - before;
        benchmark::ClobberMemory();
    }
    uint32_t fired = 0;
    for (const AlarmData& a : b.engine->alerts) fired |= a.flags;
    // The plain side replays instrument 0 only, with the fixture's divisor 100, unit 1 and kind
    // 100. As no limit is reached, agreement here means both sides are 0.
    if (fired != PlainCheck(b.plain, 0, 0, b.quotes[0], 100, 1, 100)) state.SkipWithError("the engine and the plain loop differ");
    if (fired) state.SkipWithError("an alert fired");
    if (allocations) state.SkipWithError("CheckQuote allocated");
    state.counters["allocations"] = double(allocations);
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuotes);
}
// The time shown is for a whole pass: 5 ms over 1,000,000 quotes is 5 ns a quote.
BENCHMARK(BM_AlertCheckQuote)->Unit(benchmark::kMillisecond);

static void BM_AlertPlainLoopReference(benchmark::State& state)
{
    AlertBench& b = Bench();
    b.markets.Install();
    uint32_t fired = 0;
    for (auto _ : state) {
        for (int i = 0; i < kQuotes; ++i) {
            const int k = i % kAlerts;
            // Market and stock are looked up for each quote inside the timed loop, so the
            // reference pays for finding the divisor, unit and kind too.
            const TMarketData* m = GetMarket(b.stocks[size_t(k)].market);
            const STKINFO& s = m->stocks[k];
            fired |= PlainCheck(b.plain, b.stocks[size_t(k)].market, b.stocks[size_t(k)].index, b.quotes[size_t(k)],
                                s.priceDivisor, s.volumeUnit, m->TypeKind(s.type));
        }
        benchmark::DoNotOptimize(fired);
    }
    if (fired) state.SkipWithError("an alert fired");
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuotes);
}
BENCHMARK(BM_AlertPlainLoopReference)->Unit(benchmark::kMillisecond);
