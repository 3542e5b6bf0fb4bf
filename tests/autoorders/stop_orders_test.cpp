// The stop engine: each entry fires at its side of its price, once, only for
// its own contract, only on a quote with a last price, and never while the
// stop-order dialog edits that list; the list left is saved.
#include "../trading/book_fixture.h"
#include "autoorders/stop_order_dialog.h"
#include "autoorders/stop_orders.h"
#include "marketdata/market_data.h"

#include <gtest/gtest.h>

#include <vector>

using namespace book_fixture;
using namespace testing_support;

namespace {

class StopOrders : public Account {
protected:
    void SetUp() override
    {
        Account::SetUp();
        InstallStopLists();
        engine.send = [this](const InvestorPosition_Lite& p, const StopOrder& e) {
            sent.push_back(PriceSet(e.StopPrice) ? e.StopPrice : e.ProfitPrice);
            EXPECT_EQ(p.volume, 5);
        };
    }
    void TearDown() override
    {
        engine.send = nullptr;
        OpenStopOrderDialog = nullptr;
        Account::TearDown();
        InstallStopListPort(nullptr);
    }
    void Quote(StockHandle s, int32_t last)
    {
        STKREAL q{};
        q.last = last;
        STKINFO info{};
        info.priceDivisor = 1000;
        engine.CheckStopOrders(HandleOf(s), q, info);
    }
    StopOrderEngine& engine = StopOrderEngine::Instance();
    std::vector<double> sent;
};

}  // namespace

TEST_F(StopOrders, EachEntryAtItsSideOnceForItsContract)
{
    const StockHandle a = Handle(0, 1), b = Handle(0, 2);
    struct Case {
        char direction;
        double stop, profit;
        int32_t notYet, due;  // last prices x 1000
        double fired;
    } cases[] = {
        {'2', 3000, 0, 3001000, 3000000, 3000},  // long: at or below its stop
        {'3', 3000, 0, 2999000, 3000000, 3000},  // short: at or above
        {'2', 0, 3100, 3099000, 3100000, 3100},  // long: at or above its profit
        {'3', 0, 2900, 2901000, 2900000, 2900},
    };
    for (const Case& c : cases) {
        TradeBook::Instance().Clear();
        Add(Position("m1501", c.direction, 5, 0, a));
        AddPositionStop(At(0), 2, c.stop, 0, c.profit, 0, 0);
        sent.clear();
        Quote(a, c.notYet);
        Quote(b, c.due);  // another contract
        Quote(a, 0);      // no last price yet
        auto sender = std::move(engine.send);
        engine.send = nullptr;
        Quote(a, c.due);  // nobody to send it
        engine.send = std::move(sender);
        EXPECT_TRUE(sent.empty()) << c.fired;
        EXPECT_EQ(CountPositionStops(At(0)), 1);
        Quote(a, c.due);
        Quote(a, c.due);
        EXPECT_EQ(sent, std::vector<double>{c.fired});
        EXPECT_EQ(CountPositionStops(At(0)), 0);
        EXPECT_EQ(ReadBytes(StopFile(c.direction == '2' ? "m150121.sto" : "m150131.sto")),
                  std::string("vmstop2\0", 8));
    }
}

TEST_F(StopOrders, TheListTheDialogEditsIsLeftAlone)
{
    const StockHandle a = Handle(0, 1);
    Add(Position("m1501", '2', 5, 0, a));
    AddPositionStop(At(0), 2, 3000, 0, 0, 0, 0);
    TSetStopOrderDlg dialog;
    dialog.Fill(&At(0));
    OpenStopOrderDialog = &dialog;
    Quote(a, 2999000);
    EXPECT_TRUE(sent.empty());
    OpenStopOrderDialog = nullptr;
    Quote(a, 2999000);
    EXPECT_EQ(sent, std::vector<double>{3000});
}
