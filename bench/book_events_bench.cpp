// The book's returns with 2,000 orders and 5,000 trades in the book (and the
// orders list filled): one order return of a stored order (found through the
// reference index, merged, its row rewritten, its frozen volumes updated) and
// one trade return (appended, its row added, applied to the positions; an
// opening and a closing fill per pass so the book stays the same size).
// Reference: copying the same records into the arrays by hand. The figures
// are reported beside each other; there is no fixed goal.
#include "vcl/make_control.h"
#include "bench_app.h"
#include "trading/contract_table.h"
#include "trading/position_keeping.h"
#include "trading/trade_book.h"
#include "trading/trade_panel.h"
#include "trading/trader_exports.h"

#include "uitoolkit/xplists.h"
#include "vcl/forms.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Feeds prepared order and trade returns to the trade panel's event handler and times hand-written
// copies of the same records beside it. One fixture fills the process-wide contract table, book
// and positions, makes the panel on top of them and then derives the records from a stored order.
// All four benchmarks work on this same book: the order pair rewrites one row in place, and the
// trade pair cuts off what it appended after each pass. Checks after the loops confirm that the
// records arrived and the book kept its size.
constexpr int kOrders = 2000;
constexpr int kTrades = 5000;
constexpr int kContracts = 100;

struct EventsBench {
    TForm* form = nullptr;
    std::unique_ptr<TTradePanel> panel;
    TradeLibraryOrderRecord order{};
    TradeLibraryTradeRecord open{}, close{};

    EventsBench()
    {
        StartBenchApplication();
        TradeBook& book = TradeBook::Instance();
        // The book is one instance for the whole process, so whatever an earlier fixture left in
        // it has to go first.
        book.Clear();
        std::vector<CContractInfo> table;
        for (int c = 0; c < kContracts; ++c) {
            CContractInfo info{};
            std::snprintf(info.code, sizeof info.code, "e%04d", c);
            std::snprintf(info.exchange, sizeof info.exchange, "DCE");
            info.multiple = 10;
            info.tick = 1;
            info.stock.market = 0;
            info.stock.index = uint16_t(c);
            table.push_back(info);
        }
        Contracts.Replace(table.data(), int32_t(table.size()));
        for (int i = 0; i < kOrders; ++i) {
            CVemoOrderField o{};
            // References are right-aligned in twelve characters, so order 0 has eleven spaces and
            // a 1. The trades below use the same format, because the field is matched as text.
            std::snprintf(o.ref, sizeof o.ref, "%12d", i + 1);
            std::snprintf(o.code, sizeof o.code, "e%04d", i % kContracts);
            std::snprintf(o.exchange, sizeof o.exchange, "DCE");
            o.direction = '0';
            // Every third order, starting with order 0, gets '1'; the others get '0'.
            o.offset = i % 3 ? '0' : '1';
            o.hedge = '1';
            o.status = '3';
            o.request = '3';
            o.priceType = '2';
            o.price = 3000 + i % 50;
            o.volume = 10;
            std::snprintf(o.insertTime, sizeof o.insertTime, "09:%02u:00", unsigned(i) % 60);
            book.orders.Add(o);
        }
        for (int i = 0; i < kTrades; ++i) {
            Trade_Lite t{};
            std::snprintf(t.code, sizeof t.code, "e%04d", i % kContracts);
            // Trades point back at stored orders in rotation: trades 0, 2000 and 4000 all carry
            // the reference of order 0.
            std::snprintf(t.ref, sizeof t.ref, "%12d", i % kOrders + 1);
            std::snprintf(t.tradeId, sizeof t.tradeId, "%d", i + 1);
            std::snprintf(t.time, sizeof t.time, "09:%02u:%02u", unsigned(i) / 60 % 60, unsigned(i) % 60);
            t.direction = '0';
            t.offset = '0';
            t.hedge = '1';
            t.price = 3000 + i % 50;
            t.volume = 1;
            book.trades.Add(t);
        }
        // Runs after the contracts and trades are in, since adding a position reads today's
        // opening average over the trades. The 50 lots leave room for the one-lot closing fill,
        // and the amounts are 50 x 3020 x 10 = 1,510,000.
        for (int c = 0; c < kContracts; ++c) {
            TradeLibraryPositionRecord r{};
            std::snprintf(r.code, sizeof r.code, "e%04d", c);
            r.direction = '2';
            r.hedge = '1';
            r.kind = 1;
            r.volume = 50;
            r.amountA = r.amountB = 50 * 3020.0 * 10;
            AddPositionsFromAnswer(r);
        }
        form = NewForm<TForm>(nullptr);
        panel = std::make_unique<TTradePanel>(form, form, MakeControl<TPanel>(form, "PanelQuickDeal", 0, 0, 800, 28));
        panel->OnOrderRadioClick(nullptr);
        // Row 1500 is the order every benchmark here refers to. Its reference is 1501 and its
        // contract e0000, as 1500 % 100 is 0.
        order = book.orders.GetData()[kOrders * 3 / 4];
        order.traded = 4;
        order.status = '1';
        // Taking the code and reference from that order makes both fills land on e0000, whose
        // position is the first one, the one the trade benchmark checks.
        std::memcpy(open.code, order.code, sizeof open.code);
        std::memcpy(open.ref, order.ref, sizeof open.ref);
        // Stored trades are numbered 1 to 5000, so 5001 is new to the book.
        std::snprintf(open.tradeId, sizeof open.tradeId, "%d", kTrades + 1);
        std::snprintf(open.time, sizeof open.time, "10:00:00");
        open.direction = '0';
        open.offset = '0';
        open.hedge = '1';
        open.price = 3021;
        open.volume = 1;
        // Only direction and offset differ from the opening fill, so one lot is added and the same
        // lot is taken off again.
        close = open;
        close.direction = '1';
        close.offset = '1';
    }
};

// Kept to the end of the process: the form goes with the application.
EventsBench& Bench()
{
    static EventsBench* b = new EventsBench;
    return *b;
}

}  // namespace

static void BM_BookOrderReturnWith2000Orders(benchmark::State& state)
{
    EventsBench& b = Bench();
    TradeBook& book = TradeBook::Instance();
    for (auto _ : state) {
        // The fixture starts at 4, so the returns carry 5, 6, 7, 8, 9 and then 4 again. Successive
        // returns differ and stay below the order's 10 lots, and the stored row is reset to 3 so
        // that even the 4 counts as progress.
        ++b.order.traded;
        if (b.order.traded > 9) b.order.traded = 4;
        // A return that traded less than the stored order is older: stored
        // orders only move on, so each pass starts from 4 traded.
        book.orders.GetItems()[kOrders * 3 / 4].traded = 3;
        b.panel->OnBookEvent(kTradeEventOrderReturn, 0, reinterpret_cast<intptr_t>(&b.order));
    }
    // The last return's traded volume must be in the row, and the count must still be 2,000: a
    // return that was appended instead of merged would fail here.
    const CVemoOrderField& stored = book.orders.GetData()[kOrders * 3 / 4];
    if (stored.traded != b.order.traded || book.orders.GetCount() != kOrders)
        state.SkipWithError("the return did not reach the stored order");
}
BENCHMARK(BM_BookOrderReturnWith2000Orders)->Unit(benchmark::kMicrosecond);

static void BM_BookOrderReturnCopyReference(benchmark::State& state)
{
    EventsBench& b = Bench();
    TradeBook& book = TradeBook::Instance();
    // Fetched once, which holds because this loop never adds an order and so never makes the array
    // grow.
    CVemoOrderField* o = book.orders.GetItems();
    for (auto _ : state) {
        int32_t at = -1;
        // A linear search from the front, so reaching row 1500 costs 1,501 comparisons in each
        // pass.
        for (int32_t i = 0; i < book.orders.GetCount() && at < 0; ++i)
            if (std::memcmp(o[i].ref, b.order.ref, sizeof o[i].ref) == 0) at = i;
        std::memcpy(&o[at], &b.order, sizeof b.order);
        benchmark::ClobberMemory();
    }
    if (o[kOrders * 3 / 4].traded != b.order.traded) state.SkipWithError("the copy missed the order");
}
BENCHMARK(BM_BookOrderReturnCopyReference)->Unit(benchmark::kMicrosecond);

static void BM_BookTradeReturnWith5000Trades(benchmark::State& state)
{
    EventsBench& b = Bench();
    TradeBook& book = TradeBook::Instance();
    // Only the first position is watched, because both fills name its contract.
    const int32_t before = Positions->GetItems()[0].volume;
    for (auto _ : state) {
        b.panel->OnBookEvent(kTradeEventTradeReturn, 0, reinterpret_cast<intptr_t>(&b.open));
        b.panel->OnBookEvent(kTradeEventTradeReturn, 0, reinterpret_cast<intptr_t>(&b.close));
        // Restoring the book is left out of the time. Cutting the trades to 5,000 drops the two
        // just appended at the end, and emptying the list keeps its rows from piling up over the
        // passes.
        state.PauseTiming();
        book.trades.SetCount(kTrades);
        while (b.panel->XPListView2->Items->GetCount() > 0) b.panel->XPListView2->Items->Delete(0);
        state.ResumeTiming();
    }
    if (Positions->GetItems()[0].volume != before) state.SkipWithError("the fills did not cancel out");
}
// One iteration holds two returns, an opening and a closing one, so the time for a single return
// is about half the figure.
BENCHMARK(BM_BookTradeReturnWith5000Trades)->Unit(benchmark::kMicrosecond);

static void BM_BookTradeReturnCopyReference(benchmark::State& state)
{
    EventsBench& b = Bench();
    TradeBook& book = TradeBook::Instance();
    for (auto _ : state) {
        // Copies both fills in each pass, to match the two events of the benchmark above.
        for (const TradeLibraryTradeRecord* r : {&b.open, &b.close}) {
            Trade_Lite t{};
            // The lengths are those of the target fields, so each source field must be at least as
            // long. Fields not copied stay zero from the initialiser.
            std::memcpy(t.code, r->code, sizeof t.code);
            std::memcpy(t.ref, r->ref, sizeof t.ref);
            std::memcpy(t.tradeId, r->tradeId, sizeof t.tradeId);
            std::memcpy(t.time, r->time, sizeof t.time);
            t.direction = r->direction;
            t.offset = r->offset;
            t.hedge = r->hedge;
            t.price = r->price;
            t.volume = r->volume;
            book.trades.Add(t);
        }
        state.PauseTiming();
        book.trades.SetCount(kTrades);
        state.ResumeTiming();
    }
    // Confirms that the book is left with its 5,000 trades for whichever benchmark runs next.
    if (book.trades.GetCount() != kTrades) state.SkipWithError("the copies were not taken back");
}
BENCHMARK(BM_BookTradeReturnCopyReference)->Unit(benchmark::kMicrosecond);
