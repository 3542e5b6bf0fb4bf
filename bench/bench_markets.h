// The markets of one benchmark fixture in the process-wide market table.
// Fixtures live until the process ends and each fills the table its own way,
// so each keeps its own markets and puts them in the table before each of its
// benchmarks (Install): the table never owns them, and a fixture deletes only
// what it made, once.
#pragma once
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"

#include <cstring>
#include <memory>

class BenchMarketSet {
public:
    BenchMarketSet() = default;
    BenchMarketSet(const BenchMarketSet&) = delete;
    BenchMarketSet& operator=(const BenchMarketSet&) = delete;
    ~BenchMarketSet()
    {
        bool inTable = false;
        for (uint8_t i = 0; i < count_; ++i)
            if (own_[i] && MarketTable[i] == own_[i].get()) {
                MarketTable[i] = nullptr;
                inTable = true;
            }
        if (inTable) Clear();
    }

    // A new market at the given index, built with the fixture's table in
    // place (a market reads the table while it is built).
    TMarketData* Add(uint8_t index, const MKTINFO& info)
    {
        infos_[index] = info;
        if (index >= count_) count_ = uint8_t(index + 1);
        Install();
        own_[index] = std::make_unique<TMarketData>(index, info);
        MarketTable[index] = own_[index].get();
        return own_[index].get();
    }
    TMarketData* At(uint8_t index) const { return own_[index].get(); }

    // The table holds exactly this fixture's markets.
    void Install() const
    {
        Clear();
        for (uint8_t i = 0; i < count_; ++i) {
            MarketInfoTable[i] = infos_[i];
            MarketTable[i] = own_[i].get();
            if (own_[i] && infos_[i].kind == 1) AddContractMapMarket(i);
        }
        MarketCount = count_;
    }

private:
    static void Clear()
    {
        for (TMarketData*& m : MarketTable) m = nullptr;  // never deleted here: each fixture owns its own
        std::memset(MarketInfoTable, 0, sizeof MarketInfoTable);
        MarketCount = 0;
        ResetContractMapMarkets();
    }

    std::unique_ptr<TMarketData> own_[MARKET_ROOM];
    MKTINFO infos_[MARKET_ROOM]{};
    uint8_t count_ = 0;
};
