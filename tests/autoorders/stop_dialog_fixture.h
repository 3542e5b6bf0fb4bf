// A logged-in account whose market table holds one instrument of the local
// server's generated market (a DCE future at 10:00 of a recent Tuesday): its
// last price, bid and ask as the quote stream would have stored them; the
// contract m1501 (tick 1) stands on it. Message boxes are recorded as
// "caption|text" and answered with answer.
#pragma once
#include "later.h"
#include "../trading/book_fixture.h"
#include "autoorders/stop_lists.h"
#include "market.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "platform/windows/msgbox.h"
#include "vcl/vcl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace stop_dialog_fixture {

using ::Later;

class GeneratedQuote : public book_fixture::Account {
protected:
    static void SetUpTestSuite()
    {
        generated = std::make_unique<GeneratedMarket>(7, std::map<std::string, std::string>{});
        const LocalTime day = 86400;
        LocalTime d = generated->Now() - generated->Now() % day - 7 * day;
        // 1970-01-01 was a Thursday: a Tuesday is 5 days on.
        while ((d / day + 4) % 7 != 2) d -= day;
        generated->StopClockAt(d + 10 * 3600);
        for (const GeneratedExchange& e : generated->Exchanges())
            if (e.code == "DCE") instrument = e.first;
    }
    static void TearDownTestSuite() { generated.reset(); }

    void SetUp() override
    {
        Account::SetUp();
        InstallStopLists();
        DeleteAllMarkets();
        MKTINFO info{};
        info.key = 2100;
        info.kind = 1;
        std::snprintf(info.code, sizeof info.code, "DCE");
        info.capacity = 8;
        info.typeCount = 1;
        MarketInfoTable[0] = info;
        market = new TMarketData(0, info);
        MarketTable[0] = market;
        MarketCount = 1;
        market->stockCount = 4;
        const GeneratedInstrument& gi = generated->Instruments()[instrument];
        for (int i = 0; i < 4; ++i) {
            market->stocks[i].priceDivisor = gi.divisor;
            std::snprintf(market->stocks[i].code, sizeof market->stocks[i].code, "S%d", i);
        }
        divisor = gi.divisor;
        const GeneratedMarket::QuoteNow q = generated->QuoteOf(instrument);
        ASSERT_GT(q.last, 0);
        Quote(double(q.last) / divisor);
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c.caption + "|" + c.text);
            return answer;
        });
    }
    void TearDown() override
    {
        SetMessageBoxAnswerer(nullptr);
        DeleteAllMarkets();
        Account::TearDown();
        InstallStopListPort(nullptr);
    }
    // The last price (bid one tick under, ask one over) of m1501, as a
    // whole number of its ticks; 0 takes the last price away.
    void Quote(double last)
    {
        STKREAL& r = market->reals[1];
        r.last = int32_t(std::lround(std::floor(last) * divisor));
        r.bids[0].price = last ? r.last - int32_t(divisor) : 0;
        r.asks[0].price = last ? r.last + int32_t(divisor) : 0;
        lastPrice = last ? std::floor(last) : 0;
    }
    std::vector<std::string> TakeBoxes()
    {
        std::vector<std::string> out;
        out.swap(boxes);
        return out;
    }

    static inline std::unique_ptr<GeneratedMarket> generated;
    static inline size_t instrument = 0;
    TMarketData* market = nullptr;
    uint32_t divisor = 1;
    double lastPrice = 0;
    std::vector<std::string> boxes;
    int answer = IDOK;
};

}  // namespace stop_dialog_fixture
