// Column values of a quote list: every visible cell is computed on every
// quote. The 40 most used columns over 20,000 instruments. Reference: a
// plain loop computing the same 40 values by the same formulas from the same
// fields, written out per instrument (the sums of both are compared).
#include "marketdata/bond_info.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "views/column_values.h"

#include <benchmark/benchmark.h>

#include "bench_markets.h"
#include "bench_tree.h"

#include <cstring>

namespace {
constexpr int kMarkets = 2;
constexpr int kPerMarket = 10000;
// The number of entries is also written as 40 in both SetItemsProcessed calls, and PlainColumns
// adds up exactly these columns. A change here has to be made in all three places.
const int32_t kColumns[40] = {2,  3,  4,  5,  6,  7,  8,  10, 11, 12, 13, 14, 20, 21, 22, 23, 24, 25, 26, 27,
                              28, 29, 30, 31, 34, 35, 39, 40, 45, 46, 47, 54, 55, 56, 57, 59, 60, 61, 64, 81};

// The markets, built once in a temporary program tree and put in the
// market table before each benchmark.
struct ViewMarkets {
    // Declared before the markets, so the tree exists while they are built and is still there when
    // they are destroyed.
    BenchProgramTree tree{"clbench-views"};
    BenchMarketSet markets;
    ViewMarkets()
    {
        // The two markets take different branches of the formulas: market 0 has kind 1 and so open
        // interest columns, while market 1 has key 1000 and so counts as a stock market.
        const uint16_t keys[kMarkets] = {2000, 1000};
        const uint8_t kinds[kMarkets] = {1, 0};
        for (int m = 0; m < kMarkets; ++m) {
            MKTINFO info{};
            info.key = keys[m];
            info.kind = kinds[m];
            info.code[0] = 'M';
            info.code[1] = char('0' + m);
            info.capacity = kPerMarket;
            info.typeCount = 2;
            info.types[0].kind = m == 1 ? 10 : 100;
            info.types[1].kind = 1;
            info.types[1].minutesPerDay = 240;
            info.types[1].elapsedMinutes = 100;
            TMarketData* market = markets.Add(uint8_t(m), info);
            market->stockCount = kPerMarket;
            for (int i = 0; i < kPerMarket; ++i) {
                STKINFO& s = market->stocks[i];
                // Instrument 0 alone has type 0; it also serves as the market's reference in the
                // relative change of PlainColumns.
                s.type = i == 0 ? 0 : 1;
                std::snprintf(s.code, sizeof s.code, "%06d", i);
                // Prices are whole numbers in hundredths: a raw 1010 stands for 10.10.
                s.priceDivisor = 100;
                s.market = uint8_t(m);
                s.index = uint16_t(i);
                STKREAL& q = market->reals[i];
                // The remainders vary the prices without ever giving zero, so guards on a missing
                // price do not skip these cells. Instrument 57 gets a close of 1007, a settlement
                // of 1017 and a last price of 1051.
                q.prevClose = 1000 + i % 50;
                q.prevSettle = 1000 + i % 40;
                q.open = 1010;
                q.high = 1100;
                q.low = 990;
                q.last = 1050 + i % 7;
                q.volume = 1000.0 + i;
                q.openInterest = 5000;
                q.prevOpenInterest = 4800;
                for (int l = 0; l < 5; ++l) {
                    q.bids[l] = {1049 - l, uint32_t(10 + l)};
                    q.asks[l] = {1051 + l, uint32_t(20 + l)};
                }
            }
        }
    }
};

void BuildMarkets()
{
    // Built on the first call only and kept until the program ends; both benchmarks use the same
    // data. Install runs on every call, so the market table holds these markets whichever
    // benchmark ran before.
    static ViewMarkets built;
    built.markets.Install();
}

void BM_ColumnValuesOfAllCells(benchmark::State& state)
{
    BuildMarkets();
    double sum = 0;
    for (auto _ : state) {
        // Restarted on every pass, so the reported sum is that of one pass and does not depend on
        // the number of iterations.
        sum = 0;
        for (int m = 0; m < kMarkets; ++m)
            for (int i = 0; i < kPerMarket; ++i) {
                STKPTR s;
                s.market = uint8_t(m);
                s.type = 1;
                s.index = uint16_t(i);
                for (int32_t c : kColumns) {
                    double v = 0;  // the time column fills 4 bytes of it
                    // A column without a value returns false and adds nothing, which the guards in
                    // PlainColumns have to match.
                    if (GetColumnValue(s, c, &v)) sum += v;
                }
            }
        benchmark::DoNotOptimize(sum);
    }
    // Items are cells: 2 markets of 10,000 instruments with 40 columns make 800,000 per pass.
    state.SetItemsProcessed(state.iterations() * kMarkets * kPerMarket * 40);
    state.counters["sum"] = sum;
}
BENCHMARK(BM_ColumnValuesOfAllCells)->Unit(benchmark::kMillisecond);

namespace {
template <class T>
T Field(const STKREAL& q, size_t offset)
{
    // Copied byte by byte because the offset need not be aligned for T. The caller must keep
    // offset plus sizeof(T) within STKREAL.
    T v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&q) + offset, sizeof(T));
    return v;
}
// INT32_MIN marks a missing price and counts as zero, so the plain zero tests below cover both
// cases.
int32_t Raw(int32_t v) { return v == INT32_MIN ? 0 : v; }

// The 40 columns of one instrument, each formula as the column defines it.
double PlainColumns(TMarketData* m, int i)
{
    const STKINFO& info = m->stocks[i];
    const STKREAL& q = m->reals[i];
    // The finance table may be absent; every use of fin below tests it first.
    const STKFINANCE* fin = m->finance ? &m->finance[i] : nullptr;
    const double div = double(info.priceDivisor);
    const int32_t last = Raw(q.last), base = Raw(GetBasePrice(&info));
    const int32_t lastOrClose = last ? last : Raw(q.prevClose);
    const bool stockMarket = m->marketKey == 1000 || m->marketKey == 1001;
    const bool index = m->IsIndexType(info.type);
    const bool openInterest = m->info.kind == 1 || m->info.kind == 4 || m->info.kind == 5;
    double sum = 0;
    auto price = [&](int32_t raw) {
        if (raw) sum += double(Raw(raw)) / div;
    };
    price(q.prevSettle);
    price(q.open);
    price(q.high);
    price(q.low);
    price(q.last);
    sum += q.volume + q.amount;
    if (last) sum += double(last - base) / div;
    // With a last price of 1051 and a base of 1000 the change is 0.51 and the percentage 5.1; a
    // zero base would divide by zero.
    if (last && base) sum += double(last - base) * 100.0 / double(base);
    if (base && Raw(q.high) && Raw(q.low)) sum += double(Raw(q.high) - Raw(q.low)) * 100.0 / double(base);
    if (!openInterest) {
        const double reference = Field<double>(q, 246);
        const MKTTYPE& t = m->info.types[info.type < MARKET_TYPE_ROOM ? info.type : 0];
        // Volume scaled to a full day against the reference volume. 1000 traded after 100 of 240
        // minutes against 2400 gives 1000 * 240 / 2400 / 101, about 0.99. The added 1 keeps the
        // divisor above zero at minute 0, and without a reference the ratio is 1.
        sum += reference > 0 ? q.volume * double(t.minutesPerDay) / reference / double(t.elapsedMinutes + 1) : 1.0;
    }
    // The instrument's percentage change less that of instrument 0. In market 1, instrument 57
    // rises from 1007 to 1051, about 4.37, and instrument 0 from 1000 to 1050, exactly 5, which
    // leaves about -0.63.
    if (base && stockMarket && m->stockCount) {
        const int32_t close = Raw(q.prevClose), firstClose = Raw(m->reals[0].prevClose), firstLast = Raw(m->reals[0].last);
        if (last && close && firstClose)
            sum += double(last - close) * 100.0 / double(close) - double(firstLast - firstClose) * 100.0 / double(firstClose);
    }
    if (!index) {
        // Bid against ask volume over five levels. The built quotes have 60 bid and 110 ask, so
        // the result is -50 * 100 / 170, about -29.4; two empty sides are skipped to avoid
        // dividing by zero.
        double b = 0, a = 0;
        for (int l = 0; l < 5; ++l) {
            b += double(q.bids[l].volume);
            a += double(q.asks[l].volume);
        }
        if (b + a > 0) sum += (b - a) * 100.0 / (b + a);
    }
    sum += double(Field<float>(q, 74));
    if (fin && fin->circulatingShares) sum += q.volume / (double(fin->circulatingShares) * 100.0);
    if (fin && lastOrClose && fin->forecastEarnings > 0) sum += double(lastOrClose) / div / double(fin->forecastEarnings);
    sum += double(q.lastVolume);
    if (!(stockMarket && index)) {
        price(q.bids[0].price);
        price(q.asks[0].price);
    }
    price(q.settlement);
    if (!(stockMarket && index)) sum += double(q.bids[0].volume) + double(q.asks[0].volume);
    if (openInterest) sum += double(q.openInterest) - double(uint32_t(q.prevOpenInterest));
    float time;
    std::memcpy(&time, reinterpret_cast<const uint8_t*>(&q) + 78, 4);
    double timeValue = 0;
    // The float's bytes are copied into a zeroed double, not converted, because the measured loop
    // adds its partly filled v in the same way. A conversion would make the two sums differ.
    std::memcpy(&timeValue, &time, 4);
    sum += timeValue;
    if (m->snapshots) {
        price(m->snapshots[i].last[0]);
        price(m->snapshots[i].last[1]);
    }
    price(Field<int32_t>(q, 24));
    price(Field<int32_t>(q, 28));
    price(q.prevClose);
    if (fin) sum += fin->netAssets + fin->earningsPerShare;
    if (fin && lastOrClose) {
        sum += double(lastOrClose) / div * double(fin->circulatingShares) * 10000.0;
        sum += double(lastOrClose) / div * double(fin->totalShares) * 10000.0;
    }
    if (fin && lastOrClose && fin->netAssets > 0) sum += double(lastOrClose) / div / double(fin->netAssets);
    if (fin && fin->indexWeight > 0) sum += double(fin->indexWeight) * 100.0;
    sum += double(q.openInterest);
    sum += double(Raw(Field<int32_t>(q, 242))) / div;
    sum += double(uint32_t(q.prevOpenInterest));
    {
        const BONDENTRY* bond = GetBondEntry(m, uint16_t(i));
        // The price falls back to the base when nothing has traded; accrued interest is added only
        // if the bond entry has a code and one of the two prices exists.
        const int32_t lastOrBase = last ? last : base;
        if (bond && bond->info.code[0] && lastOrBase) sum += double(lastOrBase) / div + bond->accruedInterest;
    }
    return sum;  // column 81: no strike lookup is set, as in the measured run
}
}  // namespace

void BM_PlainColumnsOfAllCells(benchmark::State& state)
{
    BuildMarkets();
    double sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (int m = 0; m < kMarkets; ++m)
            for (int i = 0; i < kPerMarket; ++i) sum += PlainColumns(MarketTable[m], i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kMarkets * kPerMarket * 40);
    state.counters["sum"] = sum;
}
BENCHMARK(BM_PlainColumnsOfAllCells)->Unit(benchmark::kMillisecond);
}  // namespace
