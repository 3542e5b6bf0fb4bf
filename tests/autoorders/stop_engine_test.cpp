// The stop engine over a futures market whose quotes and recent ticks the
// tests set: floating stops, the tick counts of the trigger tests, the
// volumes a triggered entry may close, the task it queues, the pauses, and
// the condition pass. The stop files and the trade event log are real.
#include "../trading/book_fixture.h"
#include "autoorders/condition_orders.h"
#include "autoorders/script_queue.h"
#include "autoorders/stop_engine.h"
#include "autoorders/stop_order_dialog.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "trading/position_keeping.h"
#include "vcl/comctrls.h"
#include "vcl/forms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace book_fixture;
using namespace testing_support;

namespace {

class Engine : public Account {
protected:
    void SetUp() override
    {
        Account::SetUp();
        InstallStopLists();
        DeleteAllMarkets();
        MKTINFO info{};
        info.key = 3000;
        info.kind = 1;  // futures: the market keeps its instrument tables
        std::snprintf(info.code, sizeof info.code, "DCE");
        info.capacity = 8;
        info.typeCount = 1;
        MarketInfoTable[0] = info;
        market = new TMarketData(0, info);
        MarketTable[0] = market;
        MarketCount = 1;
        market->stockCount = 4;
        for (int i = 0; i < 4; ++i) {
            market->stocks[i].priceDivisor = 1000;
            std::snprintf(market->stocks[i].code, sizeof market->stocks[i].code, "S%d", i);
        }
        ServiceFlags[0] = 0x04 | 0x08;  // stop-loss and condition orders
        StopEngineHooks& h = engine.hooks;
        h.armed = [this] { return armed; };
        h.addTask = [this](const OrderScript& t) {
            if (refuse) return false;
            tasks.push_back(t);
            return true;
        };
        h.logQuoteSnapshot = [this](const char* code, const STKREAL&, const TICKSNAPSHOT&) {
            snapshots.push_back(code);
        };
    }
    void TearDown() override
    {
        engine.hooks = StopEngineHooks();
        UseConditionOrderArray();
        ConditionOrders().Clear();
        AutoOrderQueue() = ScriptQueue();
        OpenStopOrderDialog = nullptr;
        DeleteAllMarkets();
        Account::TearDown();
        InstallStopListPort(nullptr);
    }
    // A quote of instrument index i: last, bid 1 and ask 1 in price units.
    void Quote(uint16_t i, double last, double bid = 0, double ask = 0)
    {
        STKREAL& q = market->reals[i];
        q.last = int32_t(last * 1000 + 0.5);
        q.bids[0].price = int32_t(bid * 1000 + 0.5);
        q.asks[0].price = int32_t(ask * 1000 + 0.5);
        engine.CheckStopOrders(STKPTR(0, 0, i), q, market->stocks[i]);
    }
    // The same in the quote's raw units (thousandths), history newest first.
    void QuoteRaw(uint16_t i, int32_t last, std::vector<int32_t> history)
    {
        TICKSNAPSHOT& t = market->snapshots[i];
        t = TICKSNAPSHOT{};
        for (size_t k = 0; k < history.size(); ++k) t.last[k] = history[k];
        STKREAL& q = market->reals[i];
        q = STKREAL{};
        q.last = last;
        engine.CheckStopOrders(STKPTR(0, 0, i), q, market->stocks[i]);
    }
    // The recent ticks of instrument i, newest first.
    void Ticks(uint16_t i, std::vector<double> last, std::vector<double> bid = {})
    {
        TICKSNAPSHOT& s = market->snapshots[i];
        s = TICKSNAPSHOT{};
        for (size_t k = 0; k < last.size(); ++k) s.last[k] = int32_t(last[k] * 1000 + 0.5);
        for (size_t k = 0; k < bid.size(); ++k) s.bid[k] = int32_t(bid[k] * 1000 + 0.5);
    }
    // The entries of a stop file: stop price and floating base of each.
    std::vector<std::pair<double, double>> FileEntries(const char* name)
    {
        const std::string bytes = ReadBytes(StopFile(name));
        std::vector<std::pair<double, double>> out;
        for (size_t at = 8; at + 56 <= bytes.size(); at += 56) {
            StopOrder e;
            std::memcpy(&e, bytes.data() + at, sizeof e);
            out.emplace_back(e.StopPrice, e.FloatBase);
        }
        return out;
    }
    std::vector<std::string> Logged(int code)
    {
        std::vector<std::string> out;
        const std::string prefix = std::to_string(code) + "|";
        for (const std::string& r : Records())
            if (r.rfind(prefix, 0) == 0) out.push_back(r.substr(prefix.size()));
        return out;
    }

    StopEngine& engine = StopEngine::Instance();
    TMarketData* market = nullptr;
    bool armed = true;
    bool refuse = false;
    std::vector<OrderScript> tasks;
    std::vector<std::string> snapshots;
};

}  // namespace

TEST_F(Engine, FloatingStopFollowsInWholeStepsAndTriggers)
{
    TradeSettings.StopTrigger = 1;
    Add(Position("m1501", '2', 5, 0, Handle(0, 1)));
    ASSERT_TRUE(AddPositionStop(At(0), 5, 3000, 10, 0, 3005, 0));
    SavePositionStops(&At(0), false);
    using Entries = std::vector<std::pair<double, double>>;
    const struct {
        double last;
        Entries file;
    } steps[] = {
        {3014, {{3000, 3005}}},  // short of a step
        {3015, {{3010, 3015}}},
        {3041, {{3030, 3035}}},  // two steps at once
        {3031, {{3030, 3035}}},  // falling back moves nothing
    };
    for (const auto& s : steps) {
        Quote(1, s.last);
        EXPECT_EQ(FileEntries("m150121.sto"), s.file) << s.last;
    }
    EXPECT_TRUE(tasks.empty());
    Quote(1, 3030);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].Volume, 5);
    EXPECT_EQ(tasks[0].Direction, '1');
    EXPECT_EQ(tasks[0].Offset, '1');
    EXPECT_EQ(tasks[0].Kind, 1);
    EXPECT_STREQ(tasks[0].Code, "m1501");
    EXPECT_EQ(CountPositionStops(At(0)), 0);
    EXPECT_EQ(FileEntries("m150121.sto"), Entries{});
    EXPECT_EQ(snapshots, std::vector<std::string>{"m1501"});
    const std::vector<std::string> log = Logged(3009);
    EXPECT_NE(std::find(log.begin(), log.end(), "7|自动|m1501|2|1|0|5|3030.000|10.000|0.000|2014-03-10 09:30:00"),
              log.end());
}

TEST_F(Engine, FloatingStopsStayOnTheTickGridAndFireExactlyAtTheTriggerOnBothSides)
{
    // Prices in the quote's thousandths: whole numbers, so each case's stop
    // is a whole number of ticks worked out here, and the price stored for
    // it must be the double nearest that decimal (3000.7, not a hair under).
    // The floating step is one tick; the price moves the stop tick by tick
    // or in one jump.
    TradeSettings.StopTrigger = 2;  // the default: the quote and the tick before it
    for (const int32_t tick : {200, 500})
        for (const char direction : {'2', '3'})
            for (const int moves : {1, 7, 20})
                for (const bool jump : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "tick " << tick << " direction " << direction << " moves "
                                                    << moves << (jump ? " in one jump" : " one by one"));
                    TradeBook::Instance().Clear();
                    tasks.clear();
                    contracts[2].tick = tick / 1000.0;
                    SetContracts();
                    const int32_t sign = direction == '2' ? 1 : -1;
                    // 3000.6 or 3000.5: on the grid, not a binary fraction.
                    const int32_t start = (tick == 200 ? 15003 : 6001) * tick;
                    const int32_t stop = start - sign * 3 * tick;
                    Add(Position("IF1503", direction, 1, 0, Handle(0, 3)));
                    ASSERT_TRUE(AddPositionStop(At(0), 1, stop / 1000.0, tick / 1000.0, 0, start / 1000.0, 0));
                    int32_t price = start;
                    for (int k = 1; k <= moves; ++k) {
                        if (jump && k < moves) continue;
                        const int32_t before = price;
                        price = start + sign * k * tick;
                        QuoteRaw(3, price, {before});
                    }
                    ASSERT_EQ(CountPositionStops(At(0)), 1);
                    const StopOrder& e = At(0).stops->entries[0];
                    const int32_t moved = stop + sign * moves * tick;
                    EXPECT_EQ(e.StopPrice, moved / 1000.0);
                    EXPECT_EQ(e.FloatBase, price / 1000.0);
                    // Back to a tick short of the stop: nothing moves (a
                    // short's stop never rises with the price) or fires.
                    QuoteRaw(3, moved + sign * tick, {moved + sign * tick});
                    ASSERT_EQ(CountPositionStops(At(0)), 1);
                    EXPECT_EQ(At(0).stops->entries[0].StopPrice, moved / 1000.0);
                    EXPECT_TRUE(tasks.empty());
                    // Two ticks exactly at the stop fire it.
                    QuoteRaw(3, moved, {moved});
                    ASSERT_EQ(tasks.size(), 1u);
                    EXPECT_EQ(tasks[0].Direction, direction == '2' ? '1' : '0');
                    EXPECT_EQ(CountPositionStops(At(0)), 0);
                }
}

TEST_F(Engine, ProfitCellsOfBothSidesFollowTheLastPriceOrThePreviousClose)
{
    TForm* form = NewForm<TForm>(Application);
    auto* list = new TListView(form);
    list->Parent = form;
    PositionHooks().positionList = list;
    // m1501: 10 a point. Long 2 lots opened at 3000, held at 3004; short 3
    // lots opened at 3000, held at 2990.
    InvestorPosition_Lite held = Position("m1501", '2', 2, 0, Handle(0, 1));
    held.openPrice = 3000;
    held.holdPrice = 3004;
    InvestorPosition_Lite sold = Position("m1501", '3', 3, 0, Handle(0, 1));
    sold.openPrice = 3000;
    sold.holdPrice = 2990;
    Add(held);
    Add(sold);
    FillPositionList();
    const struct {
        double last, close;
        const char* cells[2][2];  // long, short: floating (by open), position (by holding)
    } cases[] = {
        {3010, 0, {{"200", "120"}, {"-300", "-600"}}},
        {2990, 0, {{"-200", "-280"}, {"300", "0"}}},
        {2999.5, 0, {{"-10", "-90"}, {"15", "-285"}}},
        {0, 3005, {{"100", "20"}, {"-150", "-450"}}},  // no last price: the previous close
    };
    for (const auto& c : cases) {
        STKREAL& q = market->reals[1];
        q = STKREAL{};
        q.last = int32_t(c.last * 1000);
        q.prevClose = int32_t(c.close * 1000);
        engine.CheckStopOrders(STKPTR(0, 0, 1), q, market->stocks[1]);
        for (int row = 0; row < 2; ++row)
            for (int cell = 0; cell < 2; ++cell)
                EXPECT_EQ(std::string(list->Items->Item(row)->SubItems->Strings(6 + cell)), c.cells[row][cell])
                    << c.last << " " << c.close << " row " << row << " cell " << cell;
    }
    PositionHooks().positionList = nullptr;
    delete form;
}

TEST_F(Engine, TriggerTestsCountConsecutiveTicks)
{
    struct Case {
        int32_t ticks, method;
        double last, bid;
        std::vector<double> historyLast, historyBid;
        bool fires;
        const char* what;
    } cases[] = {
        {2, 0, 3000, 0, {3001}, {}, false, "a single dip"},
        {2, 0, 3000, 0, {2999}, {}, true, "two ticks at or below"},
        {1, 0, 3000, 0, {3001}, {}, true, "one tick is the current price alone"},
        {0, 0, 3000, 0, {}, {}, true, "zero ticks as one"},
        {5, 0, 3000, 0, {2990, 2990, 2990, 2990, 3001}, {}, true, "five: the fifth tick back is not read"},
        {6, 0, 3000, 0, {2990, 2990, 2990, 2990, 3001}, {}, false, "six: it is"},
        {9, 0, 3000, 0, {2990, 2990, 2990, 2990, 3001}, {}, false, "nine as six"},
        {9, 0, 3000, 0, {2990, 2990, 2990, 2990, 2990}, {}, true, "nine as six, all held"},
        {2, 0, 3000, 0, {0}, {}, false, "a missing tick fails"},
        {1, 1, 3000, 0, {}, {}, true, "method 1 without a bid compares the last price"},
        {1, 1, 3001, 0, {}, {}, false, "... and so does not fire above"},
        {1, 1, 3005, 3000, {}, {}, true, "method 1 compares the bid"},
        {2, 1, 3000, 0, {2990}, {0}, false, "the bid history holds a 0"},
        {2, 1, 3000, 0, {3010}, {2995}, true, "the bid history, not the last prices"},
    };
    for (const Case& c : cases) {
        TradeBook::Instance().Clear();
        tasks.clear();
        TradeSettings.StopTrigger = c.ticks;
        TradeSettings.StopTriggerMethodL = c.method;
        Add(Position("m1501", '2', 5, 0, Handle(0, 1)));
        ASSERT_TRUE(AddPositionStop(At(0), 5, 3000, 0, 0, 0, 0));
        Ticks(1, c.historyLast, c.historyBid);
        Quote(1, c.last, c.bid);
        EXPECT_EQ(tasks.size(), c.fires ? 1u : 0u) << c.what;
        EXPECT_EQ(CountPositionStops(At(0)), c.fires ? 0 : 1) << c.what;
    }
}

TEST_F(Engine, TakeProfitIsNotTestedWhenTheStopLossHeldAndShortsMirror)
{
    TradeSettings.StopTrigger = 1;
    TradeSettings.StopTriggerP = 2;
    TradeSettings.StopTriggerMethodP = 0;
    // An entry both of whose tests would hold: the stop-loss is the one.
    Add(Position("m1501", '2', 5, 0, Handle(0, 1)));
    ASSERT_TRUE(AddPositionStop(At(0), 5, 3000, 0, 2990, 0, 0));
    Ticks(1, {2995});
    Quote(1, 2995);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_NE(std::string(tasks[0].Caption).find("执行止损"), std::string::npos);
    // A short's take-profit at or below its price over two ticks; the task buys.
    TradeBook::Instance().Clear();
    tasks.clear();
    Add(Position("m1501", '3', 4, 0, Handle(0, 1)));
    ASSERT_TRUE(AddPositionStop(At(0), 4, 0, 0, 2900, 0, 0));
    Ticks(1, {2901});
    Quote(1, 2900);
    EXPECT_TRUE(tasks.empty());
    Ticks(1, {2900});
    Quote(1, 2899);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].Direction, '0');
    EXPECT_NE(std::string(tasks[0].Caption).find("执行止盈"), std::string::npos);
    const std::vector<std::string> log = Logged(3009);
    EXPECT_NE(std::find(log.begin(), log.end(), "8|自动|m1501|3|1|0|4|0.000|0.000|2900.000|2014-03-10 09:30:00"),
              log.end());
}

TEST_F(Engine, TriggeredEntriesCloseWhatThePositionCanClose)
{
    TradeSettings.StopTrigger = 1;
    // A split position: today's 2 lots close today, yesterday's 3 close.
    Add(Position("cu1503", '2', 3, 1, Handle(0, 2)));
    Add(Position("cu1503", '2', 2, 2, Handle(0, 2)));
    ASSERT_TRUE(AddPositionStop(At(0), 5, 3000, 0, 0, 0, 0));
    ASSERT_EQ(At(0).stops, At(1).stops);
    ASSERT_EQ(At(0).stops->refCount, 2);
    Quote(2, 2990);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].Volume, 2);
    EXPECT_EQ(tasks[0].Offset, '3');
    EXPECT_NE(std::string(tasks[0].Caption).find(",今仓"), std::string::npos);
    EXPECT_EQ(tasks[1].Volume, 3);
    EXPECT_EQ(tasks[1].Offset, '1');
    EXPECT_NE(std::string(tasks[1].Caption).find(",昨仓"), std::string::npos);
    EXPECT_EQ(CountPositionStops(At(0)), 0);
    EXPECT_EQ(At(0).stopOrdered, 3);
    EXPECT_EQ(At(1).stopOrdered, 2);

    // A whole position of 5 with 2 held by working close orders.
    TradeBook::Instance().Clear();
    tasks.clear();
    Add(Position("m1501", '2', 5, 0, Handle(0, 1)));
    At(0).frozen = 2;
    ASSERT_TRUE(AddPositionStop(At(0), 5, 3000, 0, 0, 0, 0));
    Quote(1, 3000);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].Volume, 3);
    EXPECT_EQ(CountPositionStops(At(0)), 0);
    const std::vector<std::string> free = Logged(0);
    EXPECT_NE(std::find(free.begin(), free.end(), "1|可用数量（3）小于止损数量，以可用数量下单"), free.end());

    // Nothing left to close on a whole position: consumed without an order.
    tasks.clear();
    At(0).frozen = 5;
    ASSERT_TRUE(AddPositionStop(At(0), 5, 3000, 0, 0, 0, 0));
    Quote(1, 3000);
    EXPECT_TRUE(tasks.empty());
    EXPECT_EQ(CountPositionStops(At(0)), 0);
    const std::vector<std::string> none = Logged(0);
    EXPECT_NE(std::find(none.begin(), none.end(), "1|可用数量为0，未能转让"), none.end());
}

TEST_F(Engine, AnEntryWhoseTaskCannotBeQueuedStays)
{
    TradeSettings.StopTrigger = 1;
    Add(Position("m1501", '2', 5, 0, Handle(0, 1)));
    ASSERT_TRUE(AddPositionStop(At(0), 5, 3000, 0, 0, 0, 0));
    refuse = true;
    Quote(1, 2990);
    EXPECT_TRUE(tasks.empty());
    EXPECT_EQ(CountPositionStops(At(0)), 1);
    EXPECT_EQ(At(0).stopOrdered, 0);
    const std::vector<std::string> free = Logged(0);
    EXPECT_NE(std::find(free.begin(), free.end(), "2|无法加入下单队列，止损止盈设置保留"), free.end());
    refuse = false;
    Quote(1, 2990);
    EXPECT_EQ(tasks.size(), 1u);
    EXPECT_EQ(CountPositionStops(At(0)), 0);
}

TEST_F(Engine, TaskPriceRulesAndCaptions)
{
    TradeSettings.PriceOffsetSSell = 2;
    TradeSettings.PriceOffsetS = 3;
    InvestorPosition_Lite held = Position("IF1503", '2', 5, 2, Handle(0, 3), '3');
    InvestorPosition_Lite sold = Position("IF1503", '3', 5, 1, Handle(0, 3), '2');
    StopOrder e{};
    e.StopPrice = 3000.3;
    e.FloatStop = 0.4;
    e.ProfitPrice = 3100.1;
    struct Case {
        int32_t rule;
        const InvestorPosition_Lite* p;
        bool loss;
        int priceType, timeout;
        double price;
    } cases[] = {
        {0, &held, true, 1, 0, 2 * 0.2},  // opponent, the selling ticks
        {0, &sold, true, 1, 0, 3 * 0.2},  // the buying ticks
        {7, &held, true, 1, 0, 2 * 0.2},  // any other value
        {1, &held, true, 3, -1, 0},
        {2, &held, true, 6, -1, 0},       // selling at the limit-down price
        {2, &sold, false, 5, -1, 0},      // buying at the limit-up price
        {3, &held, true, 2, -1, 3000.2},  // the trigger price on the grid
        {3, &sold, false, 2, -1, 3100.0},
    };
    for (const Case& c : cases) {
        TradeSettings.StopLPrice = TradeSettings.StopPPrice = c.rule;
        const OrderScript t = MakeStopTask(*c.p, e, c.loss, 4, 0.2);
        EXPECT_EQ(t.PriceType, c.priceType) << c.rule;
        EXPECT_EQ(t.Timeout, c.timeout) << c.rule;
        EXPECT_NEAR(t.Price, c.price, 1e-9) << c.rule;
        EXPECT_EQ(t.Volume, 4);
        EXPECT_EQ(t.Kind, 1);
    }
    TradeSettings.StopLPrice = TradeSettings.StopPPrice = 0;
    EXPECT_STREQ(MakeStopTask(held, e, true, 4, 0.2).Caption,
                 "对 IF1503(买,  保,今仓) 执行止损（止损触发: 3000.300，浮动: 0.400，方式: 0,2）");
    EXPECT_STREQ(MakeStopTask(sold, e, false, 4, 0.2).Caption,
                 "对 IF1503(卖,  套,昨仓) 执行止盈（止盈触发: 3100.100，方式: 0,3）");
    InvestorPosition_Lite whole = Position("IF1503", '2', 5, 0, Handle(0, 3), '1');
    const OrderScript w = MakeStopTask(whole, e, true, 4, 0.2);
    EXPECT_STREQ(w.Caption, "对 IF1503(买,投) 执行止损（止损触发: 3000.300，浮动: 0.400，方式: 0,2）");
    EXPECT_EQ(w.Offset, '1');
    EXPECT_EQ(w.Hedge, '1');
}

TEST_F(Engine, NothingActsUnarmedWithoutTheRightOrWhileTheDialogEdits)
{
    TradeSettings.StopTrigger = 1;
    Add(Position("m1501", '2', 5, 0, Handle(0, 1)));
    Add(Position("m1501", '3', 5, 0, Handle(0, 1)));
    ASSERT_TRUE(AddPositionStop(At(0), 5, 3000, 10, 0, 0, 0));
    ASSERT_TRUE(AddPositionStop(At(1), 5, 2900, 0, 0, 0, 0));
    for (int variant = 0; variant < 2; ++variant) {
        armed = variant != 0;
        ServiceFlags[0] = variant == 0 ? 0x04 : 0x08;
        Quote(1, 2000);
        EXPECT_TRUE(tasks.empty());
        EXPECT_EQ(At(0).stops->entries[0].FloatBase, 0) << "the floating base is not even set";
    }
    ServiceFlags[0] = 0x04;
    armed = true;
    // The dialog edits the long position: it pauses; the short one fires.
    TSetStopOrderDlg dialog(nullptr);
    dialog.SetPosition(&At(0));
    OpenStopOrderDialog = &dialog;
    Quote(1, 2950);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].Direction, '0');
    EXPECT_EQ(At(0).stops->entries[0].FloatBase, 0);
    EXPECT_EQ(CountPositionStops(At(0)), 1);
    OpenStopOrderDialog = nullptr;
    Quote(1, 2950);
    EXPECT_EQ(tasks.size(), 2u);
}

TEST_F(Engine, TheRunnerStartsOrContinuesWhenTasksWereQueued)
{
    TradeSettings.StopTrigger = 1;
    std::vector<std::string> calls;
    engine.hooks.queueEmpty = [this] { return tasks.empty(); };
    engine.hooks.startScripts = [&] { calls.push_back("start"); };
    engine.hooks.runScripts = [&] { calls.push_back("run"); };
    Add(Position("m1501", '2', 5, 0, Handle(0, 1)));
    ASSERT_TRUE(AddPositionStop(At(0), 2, 3000, 0, 0, 0, 0));
    ASSERT_TRUE(AddPositionStop(At(0), 2, 2900, 0, 0, 0, 0));
    Quote(1, 3100);
    EXPECT_TRUE(calls.empty());
    Quote(1, 3000);
    Quote(1, 2900);
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "run"}));
}

TEST_F(Engine, ConditionPassFiresMetOrdersOfTheInstrument)
{
    struct Row {
        ConditionView t;
        int id;
    };
    std::vector<Row> rows;
    std::vector<int> fired;
    uint32_t version = 0;
    int refills = 0;
    const auto row = [](int kind, int source, double trigger, int ticks, uint16_t index, bool paused = false) {
        ConditionView t;
        t.kind = kind;
        t.source = source;
        t.trigger = trigger;
        t.ticks = ticks;
        t.market = 0;
        t.index = index;
        t.paused = paused;
        std::snprintf(t.code, sizeof t.code, "%s", index == 1 ? "m1501" : "cu1503");
        return t;
    };
    ConditionOrderPort& h = ConditionPort();
    h.count = [&] { return int32_t(rows.size()); };
    h.version = [&] { return version; };
    h.row = [&](int32_t r, ConditionView& out) {
        if (r < 0 || r >= int32_t(rows.size())) return false;
        out = rows[size_t(r)].t;
        return true;
    };
    h.fire = [&](int32_t r, const CContractInfo& c) {
        EXPECT_STREQ(c.code, rows[size_t(r)].t.code);
        fired.push_back(rows[size_t(r)].id);
        rows.erase(rows.begin() + r);
        ++version;
    };
    h.fired = [&] { ++refills; };
    rows = {
        {row(0, 0, 3000, 1, 1), 1},        // last at or above
        {row(1, 0, 3000, 1, 1), 2},        // last at or below: not met
        {row(0, 1, 3000, 1, 1), 3},        // bid 1 at or above
        {row(1, 2, 3050, 1, 1), 4},        // ask 1 at or below
        {row(0, 0, 3000, 1, 2), 5},        // another instrument
        {row(0, 0, 3000, 1, 1, true), 6},  // paused
        {row(2, 0, 3000, 1, 1), 7},        // opening kind: not a price order
        {row(0, 0, 3000, 2, 1), 8},        // two ticks: the last tick was under
        {row(0, 1, 3000, 2, 1), 9},        // two ticks of bids
    };
    Ticks(1, {2990}, {3000});
    Quote(1, 0, 3001, 3040);  // no last price: the pass does not run
    EXPECT_TRUE(fired.empty());
    Quote(1, 3010, 3001, 3040);
    // Rows 1, 3 and 4 follow one another once 2 is passed: each fired
    // order leaves its row and the next one is examined there.
    EXPECT_EQ(fired, (std::vector<int>{1, 3, 4, 9}));
    EXPECT_EQ(refills, 1);
    EXPECT_EQ(snapshots.size(), 4u);
    // Without the right or unarmed, nothing.
    fired.clear();
    rows.push_back({row(0, 0, 3000, 1, 1), 10});
    ++version;
    ServiceFlags[0] = 0x04;
    Quote(1, 3010, 3001, 3040);
    armed = false;
    ServiceFlags[0] = 0x08;
    Quote(1, 3010, 3001, 3040);
    EXPECT_TRUE(fired.empty());
    armed = true;
    Quote(1, 3010, 3001, 3040);
    EXPECT_EQ(fired, std::vector<int>{10});
}

TEST_F(Engine, MetConditionOrdersOfTheArrayFireOntoTheRunnersQueue)
{
    // The real array and queue: the port over the array, the engine's tasks
    // and the fired orders' on one queue.
    EArray<OrderScript> queue{32};
    int starts = 0, runs = 0;
    AutoOrderQueue() = ScriptQueue{&queue, [&] { ++starts; }, [&] { ++runs; }};
    engine.hooks.addTask = QueueScript;
    engine.hooks.queueEmpty = ScriptQueueEmpty;
    engine.hooks.startScripts = [&] { AutoOrderQueue().start(); };
    engine.hooks.runScripts = [&] { AutoOrderQueue().run(); };
    const auto order = [](int8_t kind, uint8_t source, double trigger, int32_t volume) {
        ConditionOrder o{};
        std::snprintf(o.Code, sizeof o.Code, "m1501");
        o.Direction = '0';
        o.OffsetFlag = '0';
        o.Hedge = '1';
        o.Kind = kind;
        o.PriceSource = source;
        o.TickCount = 1;
        o.PriceType = 1;
        o.Volume = volume;
        o.TriggerPrice = trigger;
        o.Stock = STKPTR(0, 0, 1);
        return o;
    };
    ConditionOrders().Clear();
    ASSERT_GE(ConditionOrders().Add(order(0, 0, 3000, 1)), 0);
    ASSERT_GE(ConditionOrders().Add(order(1, 0, 3000, 2)), 0);  // not met
    ASSERT_GE(ConditionOrders().Add(order(0, 1, 3000, 3)), 0);
    Quote(1, 3010, 3005, 3015);
    ASSERT_EQ(queue.GetCount(), 2);
    EXPECT_EQ(queue.GetItems()[0].Volume, 1);
    EXPECT_EQ(queue.GetItems()[1].Volume, 3);
    EXPECT_EQ(queue.GetItems()[0].Kind, 2);
    ASSERT_EQ(ConditionOrders().GetCount(), 1);
    EXPECT_EQ(ConditionOrders().GetItems()[0].Volume, 2);
    EXPECT_EQ(starts, 1);
    // A stop of the same quote joins the running queue.
    TradeSettings.StopTrigger = 1;
    Add(Position("m1501", '2', 5, 0, Handle(0, 1)));
    ASSERT_TRUE(AddPositionStop(At(0), 5, 3000, 0, 0, 0, 0));
    Quote(1, 2990, 2985, 2995);
    EXPECT_EQ(queue.GetCount(), 4);  // the stop and the order at or below
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ConditionOrders().GetCount(), 0);
}
