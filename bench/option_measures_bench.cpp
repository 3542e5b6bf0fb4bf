// The option calculator's moneyness and time value for 10,000 options of
// 100 futures, read from the option data centre and the quotes as the views
// read them, beside the same arithmetic on the prices laid out in plain
// arrays beforehand. Both sides are checked to give the same sums first.
#include "foundation/stkinfo.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/options_data_center.h"
#include "options/calc_center.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Computes one sum of moneyness and time value over the same options in two ways. Build fills a
// market slot and the option records, and writes each option's prices into parallel arrays as it
// goes. Calculator asks the option calculator for both measures through handles, while Reference
// works them out from the arrays. Each benchmark builds first, compares the two sums outside the
// timed loop, then times one side.
constexpr int kMarketIndex = 41, kFutures = 100, kOptions = 10000;

struct Plain {
    std::vector<double> s, k, p;
    std::vector<int32_t> side;
};

// The market (a slot of its own) and the records, once.
const Plain& Build()
{
    static Plain plain;
    static TMarketData* built = nullptr;
    // The data is reused only while the slot still holds this market. Otherwise everything is
    // built again, and plain is emptied below so that the arrays don't grow to twice the options.
    if (built && MarketTable[kMarketIndex] == built) return plain;
    MKTINFO& info = MarketInfoTable[kMarketIndex];
    std::memset(&info, 0, sizeof info);
    info.key = 2950;
    info.kind = 1;
    std::strcpy(info.code, "OBENCH");
    info.capacity = kFutures + kOptions;
    info.typeCount = 2;
    info.types[0].kind = 100;
    info.types[1].kind = 110;
    // MarketCount is about to rise past slot 41, so the slots between the old count and this one
    // are set to null rather than left unset.
    for (int i = MarketCount; i < kMarketIndex; ++i) MarketTable[i] = nullptr;
    built = new TMarketData(kMarketIndex, info);
    MarketTable[kMarketIndex] = built;
    MarketCount = uint8_t(std::max<int>(MarketCount, kMarketIndex + 1));
    built->stockCount = kFutures + kOptions;
    OptionsDataCenter* center = OptionsDataCenter::GetCenter();
    plain = Plain{};
    for (int i = 0; i < kFutures + kOptions; ++i) {
        STKINFO& s = built->stocks[i];
        std::snprintf(s.code, sizeof s.code, i < kFutures ? "F%05d" : "O%05d", i);
        s.type = i < kFutures ? 0 : 1;
        s.priceDivisor = 100;
        s.market = kMarketIndex;
        s.index = uint16_t(i);
        built->reals[i].last = i < kFutures ? 300000 + 100 * i : 500 + i % 900;
        if (i < kFutures) continue;
        const STKPTR option(&s), underlying(&built->stocks[i % kFutures]);
        center->AddRecord(option, 2950, 110);
        center->SetUnderlying(option, underlying);
        // Raw prices are hundredths. Option 101 is a put (side 1) on future 1, with strike 290000
        // + 500 * 19 = 299500, or 2995.00, against a future at 3001.00. The ratio is 1 throughout,
        // which is why Reference has no term for it.
        const int32_t side = i % 2 ? 1 : -1, strike = 290000 + 500 * (i % 41), ratio = 1;
        center->SetOptionsField(option, &side, 52, 4);
        center->SetOptionsField(option, &ratio, 76, 4);
        center->SetOptionsField(option, &strike, 80, 4);
        plain.s.push_back(built->reals[i % kFutures].last / 100.0);
        plain.k.push_back(strike / 100.0);
        plain.p.push_back(built->reals[i].last / 100.0);
        plain.side.push_back(side);
    }
    return plain;
}

// Adds the two measures one after the other in slot order. Reference must add in the same order,
// because floating-point sums depend on it. A measure the calculator can't give adds nothing.
double Calculator(const OptionsCalculator& calc)
{
    double sum = 0;
    for (int i = kFutures; i < kFutures + kOptions; ++i) {
        const STKPTR option(&MarketTable[kMarketIndex]->stocks[i]);
        int32_t m = 0;
        double t = 0;
        if (calc.GetMoneyness(option, &m)) sum += m;
        if (calc.CalcTimeValue(option, &t)) sum += t;
    }
    return sum;
}

double Reference(const Plain& p)
{
    double sum = 0;
    for (size_t i = 0; i < p.s.size(); ++i) {
        // d is the amount in the money, with a negative side for calls. Option 101 gives 2995 -
        // 3001 = -6, so its moneyness is -1 and its whole premium of 6.01 is time value. Option
        // 100, a call with d = 10 and a premium of 6.00, gives 1 and a time value held at 0.
        const double d = p.side[i] < 0 ? p.s[i] - p.k[i] : p.k[i] - p.s[i];
        sum += d < 0 ? -1 : d > 0 ? 1 : 0;
        sum += std::max(0.0, p.p[i] - std::max(0.0, d));
    }
    return sum;
}

bool Agree(benchmark::State& state, const OptionsCalculator& calc, const Plain& plain)
{
    // Compares exactly, with no tolerance, so even a different rounding step on one side stops the
    // benchmark.
    if (Calculator(calc) != Reference(plain)) {
        state.SkipWithError("the calculator and the reference differ");
        return false;
    }
    return true;
}

void BM_OptionMoneynessAndTimeValue(benchmark::State& state)
{
    const Plain& plain = Build();
    auto* calc = static_cast<OptionsCalculator*>(CalcCenter::GetInstance()->GetCalculator(1));
    if (!Agree(state, *calc, plain)) return;
    for (auto _ : state) benchmark::DoNotOptimize(Calculator(*calc));
    state.SetItemsProcessed(int64_t(state.iterations()) * kOptions);
}
BENCHMARK(BM_OptionMoneynessAndTimeValue);

// Reference: the same measures on prices already at hand.
void BM_OptionMoneynessAndTimeValueReferencePlain(benchmark::State& state)
{
    const Plain& plain = Build();
    auto* calc = static_cast<OptionsCalculator*>(CalcCenter::GetInstance()->GetCalculator(1));
    if (!Agree(state, *calc, plain)) return;
    // The division by 100 was done in Build, so this loop times the bare arithmetic.
    for (auto _ : state) benchmark::DoNotOptimize(Reference(plain));
    state.SetItemsProcessed(int64_t(state.iterations()) * kOptions);
}
BENCHMARK(BM_OptionMoneynessAndTimeValueReferencePlain);

}  // namespace
