// The stop engine on one quote with 200 positions in 200 contracts, each
// with 5 stop entries (1,000 in all, floating ones among them), and 500
// condition orders over the same contracts; the quote meets none of them.
// Reference: a plain loop comparing the quote's price with every stop,
// profit and trigger price of the book (the walk the engine's index spares).
// Both count the entries met (0), checked equal. Goal: the engine within 2x
// of the reference.
#include "autoorders/condition_orders.h"
#include "autoorders/condition_port.h"
#include "autoorders/stop_engine.h"
#include "autoorders/stop_lists.h"
#include "bench_tree.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "network/service_rights.h"
#include "trading/contract_table.h"
#include "trading/trade_book.h"
#include "trading/trade_settings.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Contract 7 receives the quote, so this must stay above 7.
constexpr int kContracts = 200;
constexpr int kStopsEach = 5;
constexpr int kConditions = 500;

// Sets up the global state the engine works on: market, contracts, positions with stops, condition
// orders, settings and hooks. The index c ties them together: contract 7 is stock 7 and code b0007
// everywhere.
struct EngineBench {
    BenchProgramTree tree{"stop-engine-bench"};
    TMarketData* market = nullptr;
    int queued = 0;

    EngineBench()
    {
        InstallStopLists();
        // Empties the market table first, so that slot 0 and a count of 1 describe all of it.
        DeleteAllMarkets();
        MKTINFO info{};
        info.key = 3000;
        info.kind = 1;
        std::snprintf(info.code, sizeof info.code, "DCE");
        info.capacity = kContracts;
        info.typeCount = 1;
        MarketInfoTable[0] = info;
        market = new TMarketData(0, info);
        MarketTable[0] = market;
        MarketCount = 1;
        market->stockCount = kContracts;
        std::vector<CContractInfo> table;
        TradeBook::Instance().Clear();
        for (int c = 0; c < kContracts; ++c) {
            market->stocks[c].priceDivisor = 1000;
            CContractInfo k{};
            std::snprintf(k.code, sizeof k.code, "b%04d", c);
            std::snprintf(k.exchange, sizeof k.exchange, "DCE");
            k.multiple = 10;
            k.tick = 1;
            k.stock.market = 0;
            k.stock.type = 0;
            k.stock.index = uint16_t(c);
            table.push_back(k);
        }
        Contracts.Replace(table.data(), int32_t(table.size()));
        for (int c = 0; c < kContracts; ++c) {
            InvestorPosition_Lite p{};
            std::snprintf(p.code, sizeof p.code, "b%04d", c);
            p.direction = '2';
            p.hedge = '1';
            p.volume = 50;
            p.stock = table[size_t(c)].stock;
            const int32_t row = AddPosition(p);
            // Stops run from 2900 down to 2896 and profit prices from 3100 up to 3104, on either
            // side of the 3000 quote. The second and fourth entries pass 10 where the others pass
            // 0.
            for (int k = 0; k < kStopsEach; ++k)
                AddPositionStop(Positions->GetItems()[row], 1, 2900 - k, k % 2 ? 10 : 0, 3100 + k, 3000, 0);
        }
        ConditionOrders().Clear();
        // Contracts 0 to 99 get three orders and the rest two. Contract 7 gets orders 7, 207 and
        // 407: all of kind 1 with trigger 2950, and one for each price source.
        for (int i = 0; i < kConditions; ++i) {
            ConditionOrder o{};
            std::snprintf(o.Code, sizeof o.Code, "b%04d", i % kContracts);
            o.Direction = '0';
            o.OffsetFlag = '0';
            o.Kind = int8_t(i % 2);
            o.PriceSource = uint8_t(i % 3);
            o.TickCount = 1;
            o.Volume = 1;
            // Kind 0 is met at or above its trigger and kind 1 at or below, so 3050 and 2950 leave
            // a price of 3000 between them.
            o.TriggerPrice = i % 2 ? 2950 : 3050;
            o.Stock = STKPTR(0, 0, uint16_t(i % kContracts));
            ConditionOrders().Add(o);
        }
        UseConditionOrderArray();
        std::memset(ServiceFlags, 0, sizeof ServiceFlags);
        ServiceFlags[0] = 0x04 | 0x08;
        TradeSettings.StopTrigger = 1;
        StopEngineHooks& h = StopEngine::Instance().hooks;
        // Starts from default hooks, so nothing installed earlier is called; only the two set
        // below differ.
        h = StopEngineHooks();
        h.armed = [] { return true; };
        // Counts the task instead of trading. The lambda keeps this object's address, so the
        // object must outlive the hooks' use and must not move.
        h.addTask = [this](const OrderScript&) {
            ++queued;
            return true;
        };
        STKREAL& q = market->reals[7];
        // Prices here are scaled by the divisor of 1000: 3000000 is the 3000.0 given to the
        // reference. Bid 2999 and ask 3001 also lie between the triggers, so no choice of price
        // source meets an order.
        q.last = 3000000;
        q.bids[0].price = 2999000;
        q.asks[0].price = 3001000;
    }
};

EngineBench& Bench()
{
    // The setup runs once, at the first call from either benchmark, and both then share the same
    // book.
    static EngineBench b;
    return b;
}

// The entries the reference finds met by a long position's rules.
int ReferenceWalk(double last)
{
    int met = 0;
    const InvestorPosition_Lite* items = std::as_const(*Positions).GetItems();
    for (int32_t i = 0; i < Positions->GetCount(); ++i) {
        // Positions without stop entries have a null pointer here.
        if (!items[i].stops) continue;
        // A price of 0.0001 or less counts as not set; without that test a profit price of 0 would
        // be met by any quote. An entry counts once even if both its prices are met.
        for (const StopOrder& e : items[i].stops->entries)
            met += (e.StopPrice > 0.0001 && last <= e.StopPrice) || (e.ProfitPrice > 0.0001 && last >= e.ProfitPrice);
    }
    const EArray<ConditionOrder>& orders = ConditionOrders();
    for (int32_t i = 0; i < orders.GetCount(); ++i) {
        const ConditionOrder& o = orders.GetData()[i];
        // The one price is held against the orders of all contracts, not just those of the quoted
        // one.
        met += o.Kind == 0 ? last >= o.TriggerPrice : last <= o.TriggerPrice;
    }
    return met;
}

void BM_CheckStopOrdersOneQuote(benchmark::State& state)
{
    EngineBench& b = Bench();
    const STKPTR stock(0, 0, 7);
    for (auto _ : state) StopEngine::Instance().CheckStopOrders(stock, b.market->reals[7], b.market->stocks[7]);
    // queued adds up over all iterations, so a single firing in any of them shows. The order count
    // catches orders that left the list without a task.
    if (b.queued != ReferenceWalk(3000.0) || ConditionOrders().GetCount() != kConditions)
        state.SkipWithError("the engine fired what the reference did not");
}
BENCHMARK(BM_CheckStopOrdersOneQuote);

void BM_CheckStopOrdersReferenceWalk(benchmark::State& state)
{
    // Called for its setup alone, as this benchmark may be run without the other.
    Bench();
    int met = 0;
    for (auto _ : state) {
        met = ReferenceWalk(3000.0);
        benchmark::DoNotOptimize(met);
    }
    if (met != 0) state.SkipWithError("the reference found entries met");
}
BENCHMARK(BM_CheckStopOrdersReferenceWalk);

}  // namespace
