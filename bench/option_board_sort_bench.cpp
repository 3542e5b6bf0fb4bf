// The option board ordering 7,168 strikes by a column whose keys it makes
// itself (the contracts' places in the series), their keys random, already
// in order or reversed, beside std::sort of the same keys. Both are checked
// to give the same order of keys first. Goal: within 5 times std::sort on
// random keys.
#include "bench_app.h"
#include "bench_tree.h"

#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "options/report_tstl.h"
#include "views/multi_view_main.h"
#include "views/view_defaults.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int kMarketIndex = 52;  // a slot of its own
constexpr int32_t kStrikes = OPTION_BOARD_SORT_ROOM;

// One option of a market of its own: every row's call names it, each with
// its own place in the series.
void BuildMarket()
{
    static TMarketData* built = nullptr;
    if (built && MarketTable[kMarketIndex] == built) return;
    MKTINFO& info = MarketInfoTable[kMarketIndex];
    std::memset(&info, 0, sizeof info);
    info.key = 2951;
    info.kind = 1;
    std::strcpy(info.code, "TBENCH");
    info.capacity = 1;
    info.typeCount = 1;
    info.types[0].kind = 112;
    for (int i = MarketCount; i < kMarketIndex; ++i) MarketTable[i] = nullptr;
    built = new TMarketData(kMarketIndex, info);
    MarketTable[kMarketIndex] = built;
    MarketCount = uint8_t(std::max<int>(MarketCount, kMarketIndex + 1));
    built->stockCount = 1;
    STKINFO& s = built->stocks[0];
    std::strcpy(s.code, "IO-C-1");
    s.market = kMarketIndex;
}

// The places in the series by pattern: 0 random, 1 in strike order, 2
// reversed.
std::vector<uint16_t> Places(int pattern)
{
    std::vector<uint16_t> p(kStrikes);
    std::iota(p.begin(), p.end(), uint16_t(0));
    if (pattern == 2) std::reverse(p.begin(), p.end());
    if (pattern == 0) std::shuffle(p.begin(), p.end(), std::mt19937(7168));
    return p;
}

struct ShownBoard {
    explicit ShownBoard(int pattern) : tree("cl-optionboard-bench")
    {
        StartBenchApplication();
        BuildMarket();
        page = new TMultiViewMain(nullptr);
        page->SetBounds(0, 0, 1400, 600);
        page->Show();
        VIEW_ATTR_15 a;
        InitViewAttr(VIEW_KIND_OPTIONBOARD, &a);
        board = new TReportTStl(page, &a, nullptr, nullptr, nullptr);
        board->SetBounds(0, 0, 1300, 500);
        board->Show();
        places = Places(pattern);
        for (int32_t i = 0; i < kStrikes; ++i) {
            TStlStk row{};
            row.call.market = kMarketIndex;
            row.call.index = 0;
            row.call.position = places[size_t(i)];
            row.callPresent = 1;
            board->rows[1000 + i] = row;
        }
        board->initialised = 1;
        board->ArrangeGrids();
    }
    ~ShownBoard() { delete page; }
    // The places along the board's order.
    std::vector<uint16_t> Order() const
    {
        std::vector<uint16_t> out;
        for (int32_t strike : board->rowStrikes) out.push_back(uint16_t(board->rows.at(strike).call.position));
        return out;
    }
    void Sort()
    {
        board->pendingSortColumn = 0;
        board->pendingSortSide = 0;
        board->pendingDescending = 0;
        board->repositionMode = 2;
        board->SortRows();
    }
    BenchProgramTree tree;
    TMultiViewMain* page = nullptr;
    TReportTStl* board = nullptr;
    std::vector<uint16_t> places;
};

void BM_OptionBoardSortRows(benchmark::State& state)
{
    ShownBoard shown(int(state.range(0)));
    shown.Sort();
    std::vector<uint16_t> expected = shown.places;
    std::sort(expected.begin(), expected.end());
    if (shown.Order() != expected) {
        state.SkipWithError("the board's order differs from std::sort's");
        return;
    }
    for (auto _ : state) shown.Sort();
    state.SetItemsProcessed(int64_t(state.iterations()) * kStrikes);
}
BENCHMARK(BM_OptionBoardSortRows)->Arg(0)->Arg(1)->Arg(2)->ArgName("pattern")->Unit(benchmark::kMicrosecond);

// The reference: the same keys as doubles, each with its strike, sorted by
// std::sort.
void BM_StdSortOfTheKeys(benchmark::State& state)
{
    const std::vector<uint16_t> places = Places(int(state.range(0)));
    std::vector<std::pair<double, int32_t>> keys;
    for (int32_t i = 0; i < kStrikes; ++i) keys.emplace_back(double(places[size_t(i)]), 1000 + i);
    std::vector<std::pair<double, int32_t>> work;
    for (auto _ : state) {
        work = keys;
        std::sort(work.begin(), work.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStrikes);
}
BENCHMARK(BM_StdSortOfTheKeys)->Arg(0)->Arg(1)->Arg(2)->ArgName("pattern")->Unit(benchmark::kMicrosecond);

}  // namespace
