// The option filter's screening over 20,000 index options in 40 series (two
// classes of twenty months, 250 strikes a side) with every test on: expiry,
// side, a strike window of 50 levels, volume, open interest and premium
// rate, read from the option data centre and the quotes as a run reads
// them; beside the same comparisons made by a plain loop over arrays laid
// out beforehand, which sorts each series' strikes as the filter does.
// Both sides are checked to pick the same options first.
#include "bench_markets.h"

#include "foundation/stkinfo.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/options_data_center.h"
#include "options/calc_center.h"
#include "options/option_screening.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

// Fills an index market and an option market with fixed numbers, then picks options from them
// along two paths. Build makes the one shared Fixture: the markets and option records that the
// screening reads, and plain arrays copied out of them through the calculator. Program runs the
// screening on the fixture and Reference makes the same tests on the arrays. Each benchmark calls
// Build, then Agree, and times its own path only if both picked the same options. The limits below
// feed both paths, so a changed limit reaches both.
constexpr int kMonths = 20, kStrikes = 250, kPerSeries = 2 * kStrikes, kOptions = 2 * kMonths * kPerSeries;
constexpr int32_t kLevels = 50;
constexpr float kVolumeRatio = 0.002f, kInterestRatio = 0.01f, kPremiumLimit = 3.0f;
const PACKTIME kExpiryLimit = MakePackTime(2026, 6, 30, 15, 0);

// One series as plain arrays, in the data centre's order.
struct PlainSeries {
    // Price, last and strike are compared as raw integers. That works because every instrument
    // here has a price divisor of 1.
    int32_t underlyingPrice;
    double underlyingVolume;
    uint32_t underlyingInterest;
    std::vector<int32_t> strike, side, last;
    std::vector<PACKTIME> expiry;
    std::vector<double> volume;
    std::vector<uint32_t> interest;
    std::vector<STKPTR> handle;
};

struct Fixture {
    BenchMarketSet markets;
    std::vector<PlainSeries> series;  // in the order of the results: by underlying, then series
    OptionScreening screening;
    std::vector<std::string> classes;
};

// Builds once and keeps the fixture for the life of the process. Later calls only install its
// markets again, so the arrays must keep matching market data that nobody changes after the first
// call.
Fixture& Build()
{
    static Fixture* f = nullptr;
    if (f) {
        f->markets.Install();
        return *f;
    }
    f = new Fixture();
    MKTINFO index{};
    index.key = 1000;
    std::strcpy(index.code, "SH");
    index.capacity = 2;
    index.typeCount = 1;
    index.types[0].kind = 10;
    TMarketData* sh = f->markets.Add(0, index);
    sh->stockCount = 2;
    const char* const codes[2] = {"000300", "000016"};
    for (uint16_t i = 0; i < 2; ++i) {
        STKINFO& s = sh->stocks[i];
        std::strcpy(s.code, codes[i]);
        s.priceDivisor = 1;
        s.market = 0;
        s.index = i;
        sh->reals[i].last = i == 0 ? 4000 : 2800;
        sh->reals[i].volume = 2.0e6;
        sh->reals[i].openInterest = 30000;
    }
    MKTINFO options{};
    options.key = 2301;
    options.kind = 1;
    std::strcpy(options.code, "OPT");
    options.capacity = kOptions;
    options.typeCount = 1;
    options.types[0].kind = 112;
    TMarketData* opt = f->markets.Add(1, options);
    opt->stockCount = kOptions;
    int n = 0;
    for (int c = 0; c < 2; ++c)
        for (int month = 1; month <= kMonths; ++month)
            for (int k = 0; k < kStrikes; ++k)
                for (char side : {'C', 'P'}) {
                    const int32_t base = c == 0 ? 4000 : 2800;
                    char alias[21];
                    // Strikes step by 8 from 1,000 below the index: IO runs from 3000 to 4992
                    // around 4000, so k = 125 is exactly at the money and both directions hold
                    // more than 50 levels. The longest alias has 13 characters.
                    std::snprintf(alias, sizeof alias, "%s26%02d-%c-%d", c == 0 ? "IO" : "HO", month, side,
                                  base - 1000 + 8 * k);
                    STKINFO& s = opt->stocks[n];
                    std::strcpy(s.code, alias);
                    std::strcpy(opt->aliases[n], alias);
                    s.priceDivisor = 1;
                    s.market = 1;
                    s.index = uint16_t(n);
                    // Deterministic spreads of activity and price.
                    opt->reals[n].last = 20 + (n * 37) % 400;
                    opt->reals[n].volume = double((n * 7919) % 9000);
                    // The product is computed in int. At n = 19,999 it is about 2.09 billion, just
                    // below the limit of 2.147 billion, so a larger option count needs a wider
                    // type here.
                    opt->reals[n].openInterest = uint32_t((n * 104729) % 700);
                    ++n;
                }
    OptionsDataCenter* center = OptionsDataCenter::GetCenter();
    center->Load(nullptr);
    auto* calc = static_cast<OptionsCalculator*>(CalcCenter::GetInstance()->GetCalculator(1));
    // Expiries on both sides of the limit.
    for (int i = 0; i < kOptions; ++i) {
        // Recovers the month from the fill order above, where each month takes 500 consecutive
        // slots: option 6,500 gives month 14. Months above 12 wrap to 1 to 8 and add one year at
        // bit 20 of the packed time. With expiry on the 18th, months 1 to 6 of each class meet the
        // June limit. The expiries must be stored before the arrays read them back.
        const int month = (i / kPerSeries) % kMonths + 1;
        const PACKTIME expiry = MakePackTime(2026, uint32_t((month - 1) % 12 + 1), 18, 0, 0) + (month > 12 ? (1u << 20) : 0);
        center->SetOptionsField(STKPTR(1, 0, uint16_t(i)), &expiry, 61, 4);
    }
    // The arrays, series by series as the results come: the underlying
    // 000300 ("IO") first.
    f->classes = {"HO", "IO"};
    for (const char* cls : {"IO", "HO"})
        for (const std::string& month : calc->GetMonthsOfClass(cls)) {
            PlainSeries p;
            const STKINFO* u = calc->GetSeriesUnderlying(cls, month);
            p.underlyingPrice = sh->reals[u->index].last;
            p.underlyingVolume = sh->reals[u->index].volume;
            p.underlyingInterest = sh->reals[u->index].openInterest;
            for (const STKPTR& o : calc->GetSeriesOptions(cls, month)) {
                PACKTIME expiry = 0;
                calc->GetExpiryDate(o, &expiry);
                p.strike.push_back(calc->GetStrike(o));
                p.side.push_back(calc->GetCallPut(o));
                p.last.push_back(opt->reals[o.index].last);
                p.expiry.push_back(expiry);
                p.volume.push_back(opt->reals[o.index].volume);
                p.interest.push_back(opt->reals[o.index].openInterest);
                p.handle.push_back(o);
            }
            f->series.push_back(std::move(p));
        }
    // These settings must ask for what Reference tests: expiry up to the limit, both sides, 50
    // levels each way and a premium rate below 3. Changing a rule on one path alone makes Agree
    // fail.
    OptionFilterCriteria& k = f->screening.criteria;
    k.monthMode = 2;
    k.expiryLimit = kExpiryLimit;
    k.sideMode = 0;
    k.volumeRatio = kVolumeRatio;
    k.openInterestRatio = kInterestRatio;
    k.atmLevels = kLevels;
    k.valueMode = 2;
    k.premiumLimit = kPremiumLimit;
    return *f;
}

// Clears first so that each run starts afresh. The returned reference points into the fixture and
// the next run changes it, so Agree takes a copy.
const std::vector<STKPTR>& Program(Fixture& f)
{
    f.screening.Clear();
    f.screening.BuildCandidates(f.classes);
    f.screening.TestAllCandidates();
    return f.screening.results;
}

std::vector<STKPTR> Reference(const Fixture& f)
{
    std::vector<STKPTR> out;
    std::vector<int> order;
    for (const PlainSeries& s : f.series) {
        const int32_t price = s.underlyingPrice;
        order.resize(s.strike.size());
        std::iota(order.begin(), order.end(), 0);
        // Sorting puts the call and put of one strike side by side, so they count as one level.
        // Their order between themselves is open, but the window cuts only between levels and
        // Agree sorts the picks.
        std::sort(order.begin(), order.end(), [&](int a, int b) { return s.strike[size_t(a)] < s.strike[size_t(b)]; });
        size_t end = order.size(), begin = 0;
        int32_t levels = 0, seen = 0;
        for (size_t i = 0; i < end; ++i) {
            const int32_t k = s.strike[size_t(order[i])];
            if (k <= price) continue;
            // Counts distinct strikes above the price. At 4000 the 50th is 4400; the first entry
            // at 4408 makes 51, and setting end there both cuts the window and stops the loop.
            if (k != seen) ++levels;
            seen = k;
            if (levels > kLevels) end = i;
        }
        levels = seen = 0;
        // Walks down from the upper cut in the same way. The 51st strike below 4000 is 3592, so
        // begin lands on the first entry at 3600. Strikes equal to the price use up no level and
        // stay inside; with too few levels begin stays 0.
        for (size_t i = end; i-- > 0;) {
            const int32_t k = s.strike[size_t(order[i])];
            if (k >= price) continue;
            if (k != seen) ++levels;
            seen = k;
            if (levels > kLevels) {
                begin = i + 1;
                break;
            }
        }
        const double volumeBar = double(kVolumeRatio) * s.underlyingVolume;
        const double interestBar = double(kInterestRatio) * double(s.underlyingInterest);
        for (size_t i = begin; i < end; ++i) {
            const size_t o = size_t(order[i]);
            if (s.expiry[o] > kExpiryLimit || s.side[o] == 0) continue;
            if (!(s.volume[o] > volumeBar) || !(double(s.interest[o]) > interestBar)) continue;
            const double u = price, k = s.strike[o], p = s.last[o];
            // The percentage the underlying must move to reach break-even, with a negative side
            // for calls. At 4000, a call struck at 4000 and priced 100 gives (4100 / 4000 - 1) *
            // 100 = 2.5 and passes; struck at 4080 it gives 4.5 and fails. Options already past
            // break-even give a negative rate and pass.
            const double rate = s.side[o] < 0 ? ((k + p) / u - 1) * 100 : (1 - (k - p) / u) * 100;
            if (!(rate < double(kPremiumLimit))) continue;
            out.push_back(s.handle[o]);
        }
    }
    return out;
}

bool Agree(benchmark::State& state, Fixture& f)
{
    std::vector<STKPTR> a = Program(f), b = Reference(f);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    // Two empty picks would be equal and prove nothing, so an empty result also fails.
    if (a.empty() || a != b) {
        state.SkipWithError("the filter and the reference pick different options");
        return false;
    }
    return true;
}

void BM_OptionFilterScreening(benchmark::State& state)
{
    Fixture& f = Build();
    if (!Agree(state, f)) return;
    for (auto _ : state) benchmark::DoNotOptimize(Program(f).size());
    // Counts every option screened, not the ones picked, so both benchmarks report comparable
    // rates.
    state.SetItemsProcessed(int64_t(state.iterations()) * kOptions);
}
BENCHMARK(BM_OptionFilterScreening)->Unit(benchmark::kMillisecond);

// Reference: the same comparisons on arrays at hand.
void BM_OptionFilterScreeningReferencePlain(benchmark::State& state)
{
    Fixture& f = Build();
    if (!Agree(state, f)) return;
    for (auto _ : state) benchmark::DoNotOptimize(Reference(f).size());
    state.SetItemsProcessed(int64_t(state.iterations()) * kOptions);
}
BENCHMARK(BM_OptionFilterScreeningReferencePlain)->Unit(benchmark::kMillisecond);

}  // namespace
