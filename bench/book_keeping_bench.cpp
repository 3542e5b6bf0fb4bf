// The book keeping with 5,000 trades in the book (200 contracts, 25 trades
// each) and 200 positions: one fill through ApplyTradeToPositions (an
// opening and a closing fill of one lot, the close reading today's opening
// average over the trades), and one positions answer of 200 positions (each
// record reads today's opening average). Reference: one pass summing those
// trades (volume x price of the opening trades of one contract and side).
// Goal: a fill within 10x of the reference pass, the answer within 400x (200
// records, each a pass over the trades).
#include "trading/contract_table.h"
#include "trading/position_keeping.h"
#include "trading/trade_book.h"

#include <benchmark/benchmark.h>

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kContracts = 200;
constexpr int kTradesEach = 25;

struct BookBench {
    std::vector<TradeLibraryPositionRecord> answers;
    Trade_Lite open{}, close{};

    BookBench()
    {
        std::vector<CContractInfo> table;
        TradeBook& book = TradeBook::Instance();
        book.Clear();
        for (int c = 0; c < kContracts; ++c) {
            CContractInfo info{};
            std::snprintf(info.code, sizeof info.code, "b%04d", c);
            std::snprintf(info.exchange, sizeof info.exchange, "DCE");
            info.multiple = 10;
            info.tick = 1;
            info.stock.market = 0;
            info.stock.index = uint16_t(c);
            table.push_back(info);
            for (int k = 0; k < kTradesEach; ++k) {
                Trade_Lite t{};
                std::snprintf(t.code, sizeof t.code, "b%04d", c);
                t.direction = k % 5 == 4 ? '1' : '0';
                t.offset = k % 5 == 4 ? '1' : '0';
                t.hedge = '1';
                t.volume = 1 + k % 3;
                t.price = 3000 + k;
                std::snprintf(t.time, sizeof t.time, "09:%02u:00", unsigned(k % 60));
                book.trades.Add(t);
            }
            TradeLibraryPositionRecord r{};
            std::snprintf(r.code, sizeof r.code, "b%04d", c);
            r.direction = '2';
            r.hedge = '1';
            r.kind = 1;
            r.volume = 40;
            r.amountA = 40 * 3010.0 * 10;
            r.amountB = 40 * 3012.0 * 10;
            answers.push_back(r);
        }
        Contracts.Replace(table.data(), int32_t(table.size()));
        for (const TradeLibraryPositionRecord& r : answers) AddPositionsFromAnswer(r);
        open = book.trades.GetData()[0];
        open.volume = 1;
        close = open;
        close.direction = '1';
        close.offset = '1';
    }
};

BookBench& Bench()
{
    static BookBench b;
    return b;
}

// Volume and volume x price of one contract's buy-open trades, by a plain loop.
double PlainOpenSum(const char* code, int64_t& volume)
{
    const EArray<Trade_Lite>& trades = TradeBook::Instance().trades;
    double sum = 0;
    volume = 0;
    for (int32_t i = 0; i < trades.GetCount(); ++i) {
        const Trade_Lite& t = trades.GetData()[i];
        if (t.offset != '0' || t.direction != '0' || t.hedge != '1' || strncasecmp(t.code, code, sizeof t.code) != 0)
            continue;
        volume += t.volume;
        sum += double(t.volume) * t.price;
    }
    return sum;
}

bool SameAsPlain()
{
    int64_t plainVolume = 0;
    const double plainSum = PlainOpenSum("b0007", plainVolume);
    int32_t volume = 0;
    double average = 0;
    InvestorPosition_Lite p{};
    p.volume = 40;
    GetTodayOpenAverage("b0007", '2', '1', false, p, volume, average);
    return volume == plainVolume && std::fabs(average - plainSum / double(plainVolume)) < 1e-9;
}

}  // namespace

static void BM_BookFillWith5000Trades(benchmark::State& state)
{
    BookBench& b = Bench();
    const int32_t before = Positions->GetItems()[0].volume;
    for (auto _ : state) {
        ApplyTradeToPositions(b.open);
        ApplyTradeToPositions(b.close);
    }
    if (Positions->GetItems()[0].volume != before) state.SkipWithError("the fills did not cancel out");
    if (!SameAsPlain()) state.SkipWithError("today's average differs from the plain loop");
}
BENCHMARK(BM_BookFillWith5000Trades)->Unit(benchmark::kMicrosecond);

static void BM_BookPositionsAnswerOf200(benchmark::State& state)
{
    BookBench& b = Bench();
    for (auto _ : state) {
        Positions->Clear();
        for (const TradeLibraryPositionRecord& r : b.answers) AddPositionsFromAnswer(r);
    }
    if (Positions->GetCount() != kContracts) state.SkipWithError("not one record per answer");
    if (!SameAsPlain()) state.SkipWithError("today's average differs from the plain loop");
}
BENCHMARK(BM_BookPositionsAnswerOf200)->Unit(benchmark::kMicrosecond);

static void BM_BookTradeSumReference(benchmark::State& state)
{
    Bench();
    int64_t volume = 0;
    for (auto _ : state) benchmark::DoNotOptimize(PlainOpenSum("b0007", volume));
    if (volume == 0) state.SkipWithError("no trades summed");
}
BENCHMARK(BM_BookTradeSumReference)->Unit(benchmark::kMicrosecond);
