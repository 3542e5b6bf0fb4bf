// K-line charts of shares: the chart tree with a stock market ("SH", kind 0,
// type kind 20 shares and kind 10 indexes) beside the futures markets, day
// files of flat bars and weight files written byte by byte.
#pragma once
#include "tech_fixture.h"

#include "marketdata/weights.h"

namespace tech_fixture {

struct Event {
    PACKTIME date;
    uint32_t bonus = 0, rights = 0, rightsPrice = 0, dividend = 0, transfer = 0, total = 0, floating = 0;
};

inline std::string WeightBytes(const std::vector<Event>& events)
{
    std::string b;
    for (const Event& e : events) {
        std::string r(36, '\0');
        const uint32_t v[8] = {e.date, e.bonus, e.rights, e.rightsPrice, e.dividend, e.transfer, e.total, e.floating};
        for (size_t i = 0; i < 8; ++i) Put32(r, i * 4, v[i]);
        b += r;
    }
    return b;
}

class StockTree : public ChartTree {
protected:
    void SetUp() override
    {
        ChartTree::SetUp();
        DeleteAllMarkets();
        std::string names;
        for (const char* code : {"600000", "600001", "6#0"}) {
            std::string r = StockRecord(0, code, "股票");
            r[1] = 2;  // two decimals
            names += r;
        }
        names += StockRecord(1, "000300", "指数");
        testing_support::WriteBytes(DataFile("SH", "nametbl.vm"), names);
        MarketSpec shares{1000, 0, "上证", "SH", 100, 930, 1500};
        shares.types = {{20, "A", {{930, 1130}, {1300, 1500}}}, {10, "I", {{930, 1130}, {1300, 1500}}}};
        BuildMarkets({Futures(), Night(), Long(), shares});
        for (uint8_t i = 0; i < MarketCount; ++i) MarketTable[i]->LoadNameTable();
        sf = MarketTable[0];
        nf = MarketTable[1];
        ld = MarketTable[2];
        sh = MarketTable[3];
        SetClock(sf, time_fixture::D(2024, 9, 4, 16, 0), 1);
        SetClock(sh, time_fixture::D(2024, 9, 4, 16, 0), 1);
        pf = STKPTR(3, 0, 0);
        hg = STKPTR(3, 0, 1);
        odd = STKPTR(3, 0, 2);
        index300 = STKPTR(3, 1, 3);
    }
    // Bars of one price each (open, high, low and close alike).
    void FlatDays(const std::string& market, const std::string& code, const std::vector<std::pair<PACKTIME, int32_t>>& bars)
    {
        std::string b;
        for (const auto& [t, p] : bars) b += Bar(t, p, p, p, p, 10);
        testing_support::WriteBytes(File(market, "day", code + ".da2"), b);
    }
    void Weights(const std::string& code, const std::string& bytes)
    {
        testing_support::WriteBytes(File("SH", "weight", code + ".wgt"), bytes);
    }

    TMarketData* sh = nullptr;
    STKPTR pf, hg, odd, index300;
};

}  // namespace tech_fixture
