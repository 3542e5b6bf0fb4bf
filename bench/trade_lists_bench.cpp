// Refilling the trades list with 5,000 trades (1,000 orders of 5 fills each,
// over 100 contracts) summed by order, beside the detailed view of the same
// trades, both into a report-style list view on a shown form. The summed
// view finds its row through a key map, so it costs no more than the
// detailed one (fewer rows to make); goal: within 1.5x of the detailed fill.
// Each run's rows are checked before timing.
#include "bench_app.h"

#include "trading/trade_lists.h"
#include "vcl/comctrls.h"
#include "vcl/forms.h"
#include "vcl/make_control.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

struct TradesBench {
    EArray<Trade_Lite> trades{256};
    TForm* form = nullptr;
    TListView* list = nullptr;

    TradesBench()
    {
        StartBenchApplication();
        for (int i = 0; i < 5000; ++i) {
            Trade_Lite t{};
            const int order = i % 1000;
            std::snprintf(t.code, sizeof t.code, "b%04d", order % 100);
            std::snprintf(t.ref, sizeof t.ref, "%d", 100000 + order);
            std::snprintf(t.time, sizeof t.time, "09:%02d:%02d", i / 60 % 60, i % 60);
            t.direction = order % 2 ? '1' : '0';
            t.offset = '0';
            t.hedge = '1';
            t.price = 3000 + i % 7;
            t.volume = 1 + i % 3;
            trades.Add(t);
        }
        form = NewForm<TForm>(nullptr);
        form->ClientWidth = 800;
        form->ClientHeight = 400;
        list = MakeControl<TListView>(form, "List", 0, 0, 800, 400);
        list->ViewStyle = vsReport;
        for (int c = 0; c < 8; ++c) list->Columns->Add()->Width = 60;
        form->Show();
        FillTradeRows(list, trades, 0);
        if (list->Items->GetCount() != 5000) throw std::runtime_error("detailed view: not one row a trade");
        FillTradeRows(list, trades, 1);
        if (list->Items->GetCount() != 1000) throw std::runtime_error("summed view: not one row an order");
        int volume = 0;
        for (int r = 0; r < list->Items->GetCount(); ++r)
            volume += std::atoi(list->Items->Item(r)->SubItems->Get(4).c_str());
        int want = 0;
        for (int i = 0; i < trades.GetCount(); ++i) want += trades.GetData()[i].volume;
        if (volume != want) throw std::runtime_error("summed view: volumes differ");
    }
};

TradesBench& Bench()
{
    static TradesBench b;
    return b;
}

void BM_TradesDetailedRefill(benchmark::State& state)
{
    TradesBench& b = Bench();
    for (auto _ : state) FillTradeRows(b.list, b.trades, 0);
    state.SetItemsProcessed(state.iterations() * b.trades.GetCount());
}
BENCHMARK(BM_TradesDetailedRefill)->Unit(benchmark::kMillisecond);

void BM_TradesSummedByOrderRefill(benchmark::State& state)
{
    TradesBench& b = Bench();
    for (auto _ : state) FillTradeRows(b.list, b.trades, 1);
    state.SetItemsProcessed(state.iterations() * b.trades.GetCount());
}
BENCHMARK(BM_TradesSummedByOrderRefill)->Unit(benchmark::kMillisecond);

}  // namespace
