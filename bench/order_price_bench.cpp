// The order panel's price display on live quotes: one round is a quote of
// the panel's contract (its ask moving between two prices, so the buy
// button's price line changes each round) and quotes of 255 other
// contracts, which the display passes over. The reference compares each
// quote record with the last one seen, the least a display that repaints
// only on change must do.
#include "vcl/make_control.h"
#include "bench_app.h"
#include "bench_markets.h"

#include "marketdata/stkptr.h"
#include "trading/contract_table.h"
#include "trading/trade_book.h"
#include "trading/trade_panel.h"
#include "trading/trade_settings.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "vcl/forms.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kQuotes = 256;

struct OrderPriceBench {
    BenchMarketSet markets;
    TForm* form = nullptr;
    std::unique_ptr<TTradePanel> panel;
    std::vector<STKPTR> handles;
    std::vector<STKREAL> seen;  // the reference's last records

    OrderPriceBench()
    {
        StartBenchApplication();
        MKTINFO info{};
        info.key = 2100;
        info.kind = 1;
        info.capacity = kQuotes;
        info.typeCount = 1;
        info.types[0].kind = 100;
        std::strcpy(info.code, "BENCH");
        std::strcpy(info.ext, "vm");
        TMarketData* m = markets.Add(0, info);
        for (int i = 0; i < kQuotes; ++i) {
            STKINFO& s = m->stocks[i];
            std::snprintf(s.code, sizeof s.code, "cu%04d", 1000 + i);
            s.index = uint16_t(i);
            s.priceDivisor = 10;
            s.volumeUnit = 1;
            STKREAL& q = m->reals[i];
            q.prevClose = 34900 + i;
            q.asks[0].price = 35000 + i;
            q.bids[0].price = 34980 + i;
            q.last = 34990 + i;
        }
        m->stockCount = kQuotes;
        m->NameTableChanged();
        for (int i = 0; i < kQuotes; ++i) handles.push_back(STKPTR(0, 0, uint16_t(i)));
        seen.assign(kQuotes, STKREAL{});
        Install();
    }
    void Install()
    {
        markets.Install();
        CContractInfo c{};
        std::snprintf(c.code, sizeof c.code, "cu1000");
        std::snprintf(c.exchange, sizeof c.exchange, "SHFE");
        c.tick = 1;
        c.stock = StockHandleOf(handles[0]);
        Contracts.Replace(&c, 1);
        if (!form) {
            form = NewForm<TForm>(nullptr);
            panel = std::make_unique<TTradePanel>(form, form, MakeControl<TPanel>(form, "PanelQuickDeal", 0, 0, 800, 28));
        }
        TradeSettings.OrderPanelMode = omNormal;
        panel->ComboBox1005->ItemIndex = 0;
        panel->NormalPriceWord = 0;
        panel->XPEdit1002->Text = "对手价";
        TradeBook::Instance().contract = handles[0];
    }
    STKREAL* Quotes() const { return markets.At(0)->reals; }
    // One round through the panel; round decides the ask of the panel's contract.
    void PanelRound(int round)
    {
        STKREAL* q = Quotes();
        q[0].asks[0].price = round & 1 ? 35010 : 35000;
        for (int i = 0; i < kQuotes; ++i) panel->FillOrderPrice(handles[size_t(i)], &q[i]);
    }
    // The same round through the reference: a record that differs from the
    // last one seen is taken.
    int ReferenceRound(int round)
    {
        STKREAL* q = Quotes();
        q[0].asks[0].price = round & 1 ? 35010 : 35000;
        int changed = 0;
        for (int i = 0; i < kQuotes; ++i)
            if (std::memcmp(&q[i], &seen[size_t(i)], sizeof(STKREAL)) != 0) {
                seen[size_t(i)] = q[i];
                ++changed;
            }
        return changed;
    }
};

OrderPriceBench& Bench()
{
    static OrderPriceBench* bench = new OrderPriceBench;  // lives to the end: its windows are the application's
    return *bench;
}

void BM_FillOrderPrice_PanelContractAnd255Others(benchmark::State& state)
{
    OrderPriceBench& b = Bench();
    b.Install();
    // Checked before timing: the buy button shows the moving ask, the sell
    // button the bid, and the other contracts change nothing.
    b.PanelRound(1);
    const bool right = AnsiString(b.panel->XPButton1032->Hint) == "^3501.0" &&
                       AnsiString(b.panel->XPButton1033->Hint) == "^3498.0";
    b.PanelRound(0);
    if (!right || AnsiString(b.panel->XPButton1032->Hint) != "^3500.0") {
        state.SkipWithError("the price display is wrong");
        return;
    }
    int round = 0;
    for (auto _ : state) b.PanelRound(++round);
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuotes);
}

void BM_FillOrderPrice_ReferenceRecordCompare(benchmark::State& state)
{
    OrderPriceBench& b = Bench();
    b.Install();
    b.ReferenceRound(0);
    if (b.ReferenceRound(1) != 1) {
        state.SkipWithError("the reference takes more than the changed record");
        return;
    }
    int round = 1;
    for (auto _ : state) benchmark::DoNotOptimize(b.ReferenceRound(++round));
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuotes);
}

}  // namespace

BENCHMARK(BM_FillOrderPrice_PanelContractAnd255Others);
BENCHMARK(BM_FillOrderPrice_ReferenceRecordCompare);
