// The automatic orders: each kind fires at its side of the trigger, once,
// only for its own contract and only on a quote with a last price.
#include "autoorders/stop_orders.h"
#include "marketdata/market_data.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class StopOrders : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine.orders.clear();
        engine.send = [this](const StopOrder& o) { sent.push_back(o.trigger); };
    }
    void TearDown() override
    {
        engine.orders.clear();
        engine.send = nullptr;
    }
    void Quote(const STKPTR& s, int32_t last)
    {
        STKREAL q{};
        q.last = last;
        STKINFO info{};
        engine.CheckStopOrders(s, q, info);
    }
    StopOrderEngine& engine = StopOrderEngine::Instance();
    std::vector<int32_t> sent;
};

}  // namespace

TEST_F(StopOrders, EachKindAtItsSideOnceForItsContract)
{
    STKPTR a, b;
    a.market = 0, a.index = 1;
    b.market = 0, b.index = 2;
    struct Case {
        StopOrder order;
        int32_t notYet, due;
    } cases[] = {
        {{a, kStopLoss, '0', 100, true, 1, false}, 101, 100},      // long: at or below
        {{a, kStopLoss, '1', 200, true, 1, false}, 199, 200},      // short: at or above
        {{a, kTakeProfit, '0', 300, true, 1, false}, 299, 300},
        {{a, kTakeProfit, '1', 400, true, 1, false}, 401, 400},
        {{a, kPriceCondition, '0', 500, true, 1, false}, 499, 500},
        {{a, kPriceCondition, '0', 600, false, 1, false}, 601, 600},
    };
    for (const Case& c : cases) {
        engine.orders = {c.order};
        sent.clear();
        Quote(a, c.notYet);
        Quote(b, c.due);  // another contract
        Quote(a, 0);      // no last price yet
        EXPECT_TRUE(sent.empty()) << c.order.trigger;
        Quote(a, c.due);
        Quote(a, c.due);
        EXPECT_EQ(sent, std::vector<int32_t>{c.order.trigger});
        EXPECT_TRUE(engine.orders[0].fired);
    }
}
