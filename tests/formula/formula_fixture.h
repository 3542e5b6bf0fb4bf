// Bars, an instrument and market tables for the formula tests, and a helper
// that compiles a formula, evaluates it and reads its output buffers.
#pragma once
#include "formula/formula_helpers.h"
#include "formula/index_functions.h"
#include "formula/vm_index.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "platform/base/gbk.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace formula_fixture {

// A day bar: prices given as prices, stored with divisor 100.
inline BARDATA MakeBar(PACKTIME time, double open, double high, double low, double close, double volume = 0)
{
    BARDATA b{};
    b.time = time;
    b.open = int32_t(open * 100 + (open >= 0 ? 0.5 : -0.5));
    b.high = int32_t(high * 100 + (high >= 0 ? 0.5 : -0.5));
    b.low = int32_t(low * 100 + (low >= 0 ? 0.5 : -0.5));
    b.close = int32_t(close * 100 + (close >= 0 ? 0.5 : -0.5));
    b.volume = volume;
    return b;
}

// Consecutive days from 2010-01-01 with the given closes (open = previous
// close, high/low around them).
inline std::vector<BARDATA> BarsFromCloses(const std::vector<double>& closes)
{
    std::vector<BARDATA> bars;
    double prev = closes.empty() ? 0 : closes[0];
    for (size_t i = 0; i < closes.size(); ++i) {
        double c = closes[i];
        double hi = (c > prev ? c : prev) + 0.5, lo = (c < prev ? c : prev) - 0.5;
        uint32_t day = uint32_t(i);
        bars.push_back(MakeBar(MakePackTime(2010 + day / 336, 1 + day / 28 % 12, 1 + day % 28), prev, hi, lo, c, 100 + i));
        prev = c;
    }
    return bars;
}

// A deterministic price walk.
inline std::vector<double> Walk(size_t n, uint32_t seed = 12345)
{
    std::vector<double> v;
    double p = 100;
    uint32_t s = seed;
    for (size_t i = 0; i < n; ++i) {
        s = s * 1103515245u + 12345u;
        double step = (double((s >> 16) % 201) - 100) / 100.0;  // -1.00 .. 1.00
        p += step;
        if (p < 1) p = 1;
        v.push_back(double(int64_t(p * 100 + 0.5)) / 100);
    }
    return v;
}

inline STKINFO MakeStock(const char* code, uint8_t market = 0, uint16_t index = 0, uint32_t divisor = 100, uint8_t type = 1)
{
    STKINFO s{};
    s.type = type;
    std::snprintf(s.code, sizeof(s.code), "%s", code);
    s.priceDivisor = divisor;
    s.market = market;
    s.index = index;
    return s;
}

// Compiles and evaluates; values of variable i.
class Indicator {
public:
    explicit Indicator(const std::string& formula, std::vector<CVmIndexParam> params = {})
    {
        for (auto& p : params) index.AddParam(p);
        compiled = index.Compile(formula.c_str(), 1);
    }
    void Run(const std::vector<BARDATA>& bars, bool incremental = false, const STKINFO* stock = nullptr)
    {
        static STKINFO fallback = MakeStock("600000");
        const STKINFO* s = stock ? stock : &fallback;
        char block[32] = {};
        std::memcpy(block, s->code, sizeof(s->code));
        index.Calculate(nullptr, block, 7, 1, s, bars.data(), uint32_t(bars.size()), false, incremental);
    }
    std::vector<double> Values(int i, size_t count)
    {
        std::vector<double> out;
        CVmIndexVariable* v = index.GetVariable(i);
        for (size_t k = 0; k < count; ++k) out.push_back(v ? v->GetValue(uint32_t(k)) : -999);
        return out;
    }
    std::string Error() const { return testing_support::Readable(index.errorText); }

    CVmIndex index;
    bool compiled = false;
};

inline CVmIndexParam Param(const char* name, double value)
{
    CVmIndexParam p{};
    std::snprintf(p.name, sizeof(p.name), "%s", name);
    p.value = value;
    p.defaultValue = value;
    return p;
}

// Pools for every test; state lists emptied between tests.
class FormulaTest : public ::testing::Test {
protected:
    void SetUp() override { InitFormulaBufferPools(); }
    void TearDown() override { FreeFormulaBufferPools(); }
};

}  // namespace formula_fixture

namespace formula_fixture {

// Market tables built in memory (in a temporary program tree, where the
// market objects make their data folders).
class MarketTables : public FormulaTest {
protected:
    void TearDown() override
    {
        DeleteAllMarkets();
        ResetContractMapMarkets();
        FormulaTest::TearDown();
    }
    // Adds a market at the next index; returns it.
    TMarketData* AddMarket(uint16_t key, uint8_t kind, uint8_t typeKind = 1, uint16_t capacity = 16)
    {
        MKTINFO info{};
        info.key = key;
        info.kind = kind;
        info.capacity = capacity;
        info.typeCount = 2;
        info.types[0].kind = 10;  // an index type
        info.types[1].kind = typeKind;
        std::snprintf(info.code, sizeof info.code, "M%u", unsigned(MarketCount));
        std::snprintf(info.ext, sizeof info.ext, "vm");
        uint8_t i = MarketCount;
        MarketInfoTable[i] = info;
        MarketTable[i] = new TMarketData(i, info);
        MarketCount = uint8_t(i + 1);
        return MarketTable[i];
    }
    STKINFO* AddStock(TMarketData* m, const char* code, uint8_t type = 1, uint32_t divisor = 100)
    {
        uint16_t i = m->stockCount++;
        m->stocks[i] = MakeStock(code, m->marketIndex, i, divisor, type);
        m->NameTableChanged();
        return &m->stocks[i];
    }
    testing_support::TempTree tree;
};

}  // namespace formula_fixture
