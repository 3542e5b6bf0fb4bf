// One live update of a K-line chart of a share with 15,000 day bars: the
// series message of new data (bars copied from the series pool, adjusted,
// the time axis built, the indicators computed, render and present). The
// chart under test is forward adjusted through 30 ex-rights records and
// carries two overlaid shares; the reference of the same run is the same
// update of a plain chart of the same share. Goal: within 1.5 times it.
#include "bench_app.h"
#include "bench_markets.h"
#include "bench_tree.h"

#include "formula/vm_index_manager.h"
#include "foundation/display_settings.h"
#include "foundation/packed_time_steps.h"
#include "marketdata/data_agent.h"
#include "marketdata/date_time.h"
#include "marketdata/weights.h"
#include "platform/testing.h"
#include "platform/windows/app.h"
#include "techchart/tech_form.h"
#include "vcl/menus.h"
#include "views/multi_view_main.h"
#include "views/view_defaults.h"
#include "views/view_helpers.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times how long a K-line chart takes to handle one new-data message. SharesTree writes generated
// day bars for three shares, and ex-rights records for the first, into a program tree and sets up
// a market that lists them; Chart then builds a chart page on that data. LiveUpdates needs the
// tree before the chart, because the chart's bars come from there, and sends the message in the
// timed loop. The plain and adjusted benchmarks differ only in the flags handed to Chart.
constexpr uint32_t kBars = 15000;
constexpr int kShares = 3;
constexpr int kRecords = 30;
constexpr int kWidth = 1200, kHeight = 800;

// The structs go to disk byte for byte, so T must be trivially copyable and the files fit only a
// reader with the same layout.
template <typename T>
void WriteRecords(const std::filesystem::path& path, const std::vector<T>& records)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(records.data()), std::streamsize(records.size() * sizeof(T)));
}

struct SharesTree {
    BenchProgramTree tree{"cl-exrights-bench"};
    BenchMarketSet markets;
    TMarketData* market = nullptr;
    std::vector<PACKTIME> days;

    SharesTree()
    {
        StartBenchApplication();
        namespace fs = std::filesystem;
        fs::create_directories(tree.root / "cfg");
        for (const char* f : {"VmIndex.ini", "VmIndexS.dat"})
            fs::copy_file(fs::path(CL_BENCH_SOURCE) / "resources/cfg" / f, tree.root / "cfg" / f);
        CVmIndexManager* library = CVmIndexManager::GetInstance();
        // The library is one shared instance, so it is loaded only if nothing in this process has
        // filled it yet. The indicator files are copied into the tree first.
        if (library->GetIndexCount() == 0) library->Load();
        MKTINFO info{};
        info.key = 1000;
        info.kind = 0;
        info.capacity = kShares;
        std::strcpy(info.code, "SH");
        std::strcpy(info.ext, "vm");
        info.open = 9 * 60 + 30;
        info.close = 15 * 60;
        info.typeCount = 1;
        MKTTYPE& t = info.types[0];
        t.kind = 20;
        // Sessions in minutes after midnight: 570 to 690 and 780 to 900.
        t.sessionCount = 2;
        t.sessionStart[0] = 9 * 60 + 30, t.sessionEnd[0] = 11 * 60 + 30;
        t.sessionStart[1] = 13 * 60, t.sessionEnd[1] = 15 * 60;
        market = markets.Add(0, info);
        PACKTIME day = MakePackTime(1980, 1, 1);
        for (uint32_t i = 0; i < kBars; ++i) {
            days.push_back(day);
            PackedTimeNextDay(&day);
        }
        for (int i = 0; i < kShares; ++i) {
            STKINFO& s = market->stocks[i];
            std::snprintf(s.code, sizeof s.code, "60000%d", i);
            s.index = uint16_t(i);
            s.market = 0;
            s.priceDivisor = 100;
            s.volumeUnit = 1;
            std::vector<BARDATA> bars(kBars);
            uint32_t r = 7 + uint32_t(i);
            int32_t p = 1500;
            for (uint32_t k = 0; k < kBars; ++k) {
                r = r * 1103515245u + 12345u;
                // Moves by -20 to +20 with a floor of 100, so the low never drops under 86.
                p = std::max(100, p + int32_t((r >> 16) % 41) - 20);
                BARDATA& b = bars[k];
                std::memset(&b, 0, sizeof b);
                b.time = days[k];
                b.open = p - 5;
                b.close = p;
                b.high = p + 12;
                b.low = p - 14;
                b.volume = 1000 + (r >> 20) % 5000;
            }
            WriteRecords(tree.root / "data" / "SH" / "day" / (std::string(s.code) + ".da2"), bars);
        }
        market->stockCount = kShares;
        market->NameTableChanged();
        std::vector<WEIGHTREC> weights(kRecords);
        for (int k = 0; k < kRecords; ++k) {
            WEIGHTREC& w = weights[size_t(k)];
            std::memset(&w, 0, sizeof w);
            // Every 500th day from index 17, so 17, 517 and on to 14,517: the records span the
            // whole series and each falls on the date of a bar.
            w.date = days[size_t(k) * (kBars / kRecords) + 17];
            // Bonus and transfer come on different cycles, so records 9 and 21 carry both, while
            // record 2, for one, has only a dividend.
            w.bonus = k % 3 == 0 ? 20000 : 0;
            w.dividend = 50 + uint32_t(k);
            w.transfer = k % 4 == 1 ? 30000 : 0;
        }
        WriteRecords(tree.root / "data" / "SH" / "weight" / "600000.wgt", weights);
        DATETIME clock;
        clock.Set(2024, 9, 4, 16, 0, 0);
        market->status = 1;
        market->SetMarketTime(clock);
        market->UpdateTradingDay();
        MaxDataRecords = 15000;
        RebuildViewFonts();
    }
    // Runs before the members are destroyed, so the agents go while the tree and the markets still
    // exist.
    ~SharesTree() { FreeAllDataAgents(); }
};

SharesTree& Tree()
{
    static SharesTree tree;
    // Repeated on each call, though the tree is built once, so these markets are in place
    // whichever benchmark ran before.
    tree.markets.Install();
    return tree;
}

// The form gets pointers to record and history, so both must outlive it; the destructor deletes
// the page, which owns the form, before the members go.
struct Chart {
    MVCDATA_16 record{};
    ViewHistory history{VIEW_HISTORY_STEP};
    TMultiViewMain* page = nullptr;
    TTechForm* chart = nullptr;

    explicit Chart(int adjusted)
    {
        page = new TMultiViewMain(nullptr);
        page->SetBounds(0, 0, kWidth, kHeight);
        page->Show();
        VIEW_ATTR_15 a;
        InitViewAttr(VIEW_KIND_KLINE, &a);
        a.stock = STKPTR(0, 0, 0);
        a.period = 8;
        record.infoVisible = 0;
        record.klinePaneCount = 3;
        const char* names[3] = {"K", "VOL", "MACD"};
        for (int i = 0; i < 3; ++i) std::strcpy(record.klinePaneIndicators[i], names[i]);
        chart = new TTechForm(page, &a, &record, &history, nullptr);
        chart->SetBounds(0, 0, kWidth, kHeight);
        chart->Show();
        chart->InitView();
        chart->Panel1->Visible = false;
        chart->FormResize(chart);
        if (adjusted & 1) chart->N25Click(chart->N27);
        if (adjusted & 2) {
            chart->AddOverlay(STKPTR(0, 0, 1), true, true);
            chart->AddOverlay(STKPTR(0, 0, 2), true, true);
        }
        wintest::RunFor(10);
    }
    ~Chart() { delete page; }
};

void LiveUpdates(benchmark::State& state, int adjusted)
{
    Tree();
    Chart shown(adjusted);
    TTechForm& chart = *shown.chart;
    // Fewer than 14,700 bars means the data did not load, and the times would not be those of a
    // full chart.
    if (chart.barCount < kBars - 300) {
        const std::string why = "the day file did not load: " + std::to_string(chart.barCount) + " bars";
        state.SkipWithError(why.c_str());
    }
    const HWND window = chart.GetHandle();
    // SendMessageA returns only when the window has handled the message, so each iteration covers
    // the whole handling; a posted message would time just the queueing.
    for (auto _ : state) SendMessageA(window, WM_DATA_AGENT, AGENT_CHANGED, LPARAM(chart.barAgent));
    // Reported so that a run can be seen to have had its bars, records and overlays.
    state.counters["bars"] = double(chart.barCount);
    state.counters["records"] = double(chart.weightCount);
    state.counters["overlays"] = double(chart.OverlayCount());
    state.counters["slots"] = double(chart.timeAxisCount);
}

// Argument: 1 adjusted, 2 two overlays, 3 both.
void BM_KLineLiveUpdateAdjustedWithOverlays(benchmark::State& state) { LiveUpdates(state, int(state.range(0))); }
void BM_KLineLiveUpdatePlain(benchmark::State& state) { LiveUpdates(state, 0); }

}  // namespace

BENCHMARK(BM_KLineLiveUpdatePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KLineLiveUpdateAdjustedWithOverlays)->Arg(3)->Unit(benchmark::kMillisecond);
