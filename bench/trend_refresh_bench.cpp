// The trend chart's timer refresh of a 1600 x 900 minute chart of 10 days of
// a night-session market with seven overlays (the live series copied in, the
// older days' overlays taken as loaded, the days laid out, painted and
// copied to the window) beside painting the same days alone (goal: within
// 1.5x). A spy on the history loaders counts the reads of stored minutes:
// after the first refresh there must be none.
#include "bench_trend_market.h"
#include "bench_app.h"
#include "bench_tree.h"

#include "formula/formula_helpers.h"
#include "foundation/mem_heap.h"
#include "marketdata/data_agent.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "platform/testing.h"
#include "platform/windows/app.h"
#include "trendchart/rend_form.h"
#include "vcl/vcl.h"
#include "views/multi_view_main.h"
#include "views/view_defaults.h"
#include "views/view_helpers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint8_t kMarketIndex = 45;
constexpr int kInstruments = kTrendBenchInstruments;
constexpr int32_t kMinutes = kTrendBenchMinutes;
constexpr int32_t kDays = 10;

// The chart with its history loaders as a spy: each call stands for a read
// of the stored minutes, and fills the slot as the read would.
class SpiedTrend : public TRendForm {
public:
    using TRendForm::TRendForm;
    int reads = 0;
    const std::vector<TRENDDATA>* stored = nullptr;
    int32_t LoadHistoryDay(_TickData*, int32_t) override
    {
        ++reads;
        return -1;
    }
    int32_t LoadOverlayHistoryDay(_TickData* day, int32_t, const STKPTR& overlay, int32_t slot) override
    {
        ++reads;
        if (!stored) return -1;
        day->SetOverlayMinutes(stored->data(), kMinutes, overlay, slot);
        return day->GetOverlayMinuteCount(slot);
    }
};

// Puts minutes into a series of the pool as a download would.
void Fill(int32_t index, const std::vector<TRENDDATA>& minutes)
{
    CDataAgent* agent = GetDataAgent(index);
    if (!agent) return;
    MemFree(agent->records);
    agent->records = MemAlloc(int32_t(minutes.size() * sizeof(TRENDDATA)));
    if (!agent->records) return;
    std::memcpy(agent->records, minutes.data(), minutes.size() * sizeof(TRENDDATA));
    agent->count = int32_t(minutes.size());
    agent->recordSize = sizeof(TRENDDATA);
}

struct Chart {
    Chart() : tree("cl-trendrefresh-bench")
    {
        StartBenchApplication();
        BuildTrendBenchMarket(kMarketIndex, "BENCHTR", 'r');
        RebuildViewFonts();
        page = new TMultiViewMain(nullptr);
        page->SetBounds(0, 0, 1600, 900);
        VIEW_ATTR_15 a;
        InitViewAttr(VIEW_KIND_TREND, &a);
        a.stock = STKPTR(kMarketIndex, 0, 0);
        chart = new SpiedTrend(page, &a, &record, &history, nullptr);
        chart->SetBounds(0, 0, 1600, 900);
        if (chart->Panel1->Visible) chart->N5Click(nullptr);
        chart->GetHandle();
        chart->ChartRect = RECT{};
        chart->FormResize(chart);
        own = TrendBenchMinutes(1);
        chart->MultiTrend.Clear();
        chart->MultiTrend.SetToday(own.data(), kMinutes, chart->attr);
        for (int32_t d = 1; d < kDays; ++d) {
            chart->MultiTrend.InsertHistoryDay(own.data(), kMinutes, chart->attr);
            chart->MultiTrend.GetDay(0)->tradeDate.SetDate(2024, 9, 1 + d);
        }
        const intptr_t window = reinterpret_cast<intptr_t>(chart->GetHandle());
        chart->TrendAgent = CDataAgent::Subscribe(chart->attr.stock, AGENT_TREND, 0, window, AGENT_BY_WINDOW);
        Fill(chart->TrendAgent, own);
        for (int s = 0; s < kInstruments - 1; ++s) {
            overlays.push_back(TrendBenchMinutes(uint32_t(100 + s)));
            chart->AddOverlay(STKPTR(kMarketIndex, 0, uint16_t(s + 1)), false);
        }
        int s = 0;
        for (COverlappedStock* o = chart->Overlays; o; o = o->next, ++s) Fill(o->trendAgent, overlays[size_t(s)]);
        chart->stored = &overlays.front();
        // The first refresh reads the older days' overlays once.
        laidOut = chart->RefreshChart(true);
        firstReads = chart->reads;
        chart->reads = 0;
    }
    ~Chart() { delete page; }
    BenchProgramTree tree;
    MVCDATA_16 record{};
    ViewHistory history{VIEW_HISTORY_STEP};
    TMultiViewMain* page = nullptr;
    SpiedTrend* chart = nullptr;
    std::vector<TRENDDATA> own;
    std::vector<std::vector<TRENDDATA>> overlays;
    bool laidOut = false;
    int firstReads = 0;
};

void BM_TrendTimerRefresh(benchmark::State& state)
{
    Chart c;
    if (!c.laidOut || !c.chart->BackBuffer) {
        state.SkipWithError("no layout");
        return;
    }
    for (auto _ : state) {
        c.chart->RepaintPending = 1;
        c.chart->Timer1Timer(nullptr);
        benchmark::ClobberMemory();
    }
    if (c.chart->reads != 0) state.SkipWithError("the refresh read stored minutes");
    state.counters["days"] = c.chart->MultiTrend.GetDayCount();
    state.counters["first_reads"] = c.firstReads;
    state.counters["reads"] = c.chart->reads;
}
BENCHMARK(BM_TrendTimerRefresh)->Unit(benchmark::kMillisecond);

// The reference: the painter alone on the same laid-out days.
void BM_TrendPaintSameDays(benchmark::State& state)
{
    Chart c;
    if (!c.laidOut || !c.chart->BackBuffer) {
        state.SkipWithError("no layout");
        return;
    }
    for (auto _ : state) {
        c.chart->PaintMinuteChart();
        benchmark::ClobberMemory();
    }
    state.counters["days"] = c.chart->MultiTrend.GetDayCount();
}
BENCHMARK(BM_TrendPaintSameDays)->Unit(benchmark::kMillisecond);

}  // namespace
