// The automatic orders of a logged-in account, their orders going through
// the real stand-in trading library to the local server's demonstration
// exchange and their returns coming back through the panel's events. The
// order-script runner: tasks
// in one pass, a chained task released by the fill of the one before, and
// dropped when the exchange refuses that one; an order the broker never
// passes on, timed out over injected ticks. The orders list's cancel.
#include "../trading/dispatch_fixture.h"
#include "autoorders/order_list_actions.h"
#include "autoorders/order_scripts.h"
#include "platform/system/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace testing_support;
using namespace dispatch_fixture;

namespace {

class AutoOrdersAtTheExchange : public Dispatch {
protected:
    void LogIn()
    {
        LogInMapped(shfe, cffex);
        ASSERT_TRUE(exchange.Control("open SHFE"));
        runner = std::make_unique<OrderScriptRunner>(Panel());
        Panel().Hooks.onScriptOrderReturn = [this](const CVemoOrderField* order) {
            if (order) runner->OnScriptOrderReturn(*order);
        };
        TradeSettings.TimeOut = 30;
    }
    void TearDown() override
    {
        SetTickSource(nullptr);
        if (begun) Panel().Hooks.onScriptOrderReturn = nullptr;
        runner.reset();
        Dispatch::TearDown();
    }
    // A task at any price (the exchange fills it at the next step).
    OrderScript Task(const char* caption, char direction, char offset, int32_t volume)
    {
        OrderScript t{};
        std::snprintf(t.Code, sizeof t.Code, "%s", shfe.c_str());
        std::snprintf(t.Caption, sizeof t.Caption, "%s", caption);
        t.Direction = direction;
        t.Offset = offset;
        t.Hedge = '1';
        t.PriceType = 2;
        t.Price = 0;
        t.Volume = volume;
        return t;
    }
    void Queue(const OrderScript& t) { ASSERT_GE(runner->OrderScripts.Add(t), 0); }
    bool Done()
    {
        return WaitFor([this] { return runner->OrderScripts.GetCount() == 0; }) && Quiet();
    }
    bool HasLine(const std::string& text)
    {
        TStrings* lines = Panel().XPRichEdit1->Lines;
        for (int i = 0; i < lines->GetCount(); ++i) {
            const std::string line = lines->Get(i).c_str();
            if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0)
                return true;
        }
        return false;
    }
    std::vector<std::string> Inserts(size_t from)
    {
        std::vector<std::string> out;
        for (const std::string& l : JournalFrom(from))
            if (l.rfind("OrderInsert(", 0) == 0) out.push_back(l);
        return out;
    }

    // Prices the tasks round the last price the exchange traded at.
    void QuoteRoundTheLastTrade()
    {
        const EArray<Trade_Lite>& trades = TradeBook::Instance().trades;
        ASSERT_GE(trades.GetCount(), 1);
        const double traded = trades.GetData()[trades.GetCount() - 1].price;
        const CContractInfo* contract = FindContractInfo(shfe.c_str());
        ASSERT_NE(contract, nullptr);
        const double tick = contract->tick;
        runner->quoteOf = [traded, tick](const StockHandle&, STKREAL& q, uint32_t& divisor) {
            q = STKREAL{};
            divisor = 1000;
            q.bids[0].price = int32_t(std::lround((traded - 20 * tick) * 1000));
            q.asks[0].price = int32_t(std::lround((traded + 20 * tick) * 1000));
            q.last = int32_t(std::lround(traded * 1000));
            return true;
        };
    }

    std::string shfe, cffex;
    std::unique_ptr<OrderScriptRunner> runner;
};

uint32_t ticks = 0;
DWORD Ticks() { return ticks; }

}  // namespace

TEST_F(AutoOrdersAtTheExchange, UnchainedTasksGoInOnePassAndAChainedOneGoesWhenTheOneBeforeFills)
{
    LogIn();
    // Two opening buys, unchained: both go out before any return is read.
    size_t from = Lines(Journal()).size();
    Queue(Task("买开一", '0', '0', 1));
    Queue(Task("买开二", '0', '0', 2));
    runner->StartOrderScripts();
    EXPECT_EQ(Inserts(from).size(), 2u) << Readable(Journal().substr(Journal().size() - 400));
    ASSERT_TRUE(Done()) << Readable(Journal().substr(Journal().size() - 400));
    // Nothing failed: the run is logged as ended and the page is back.
    EXPECT_NE(TradeLogText().find("3015|0||0|所有任务均已结束\n"), std::string::npos) << Readable(TradeLogText());
    EXPECT_EQ(Panel().TradeState(), tsPageTrade);

    // A close of today's three lots priced from the quote, with a chained
    // open: the open waits for the close's fill, then goes. The close sells
    // well under the price just traded.
    QuoteRoundTheLastTrade();
    from = Lines(Journal()).size();
    OrderScript close = Task("平今", '1', '3', 3);
    close.PriceType = 0;
    Queue(close);
    OrderScript open = Task("反手", '1', '0', 1);
    open.AfterPrevious = 1;
    Queue(open);
    runner->StartOrderScripts();
    std::vector<std::string> sent = Inserts(from);
    ASSERT_EQ(sent.size(), 1u) << "the chained task waits";
    EXPECT_NE(sent[0].find(", 3, '1', '3', '1', '2', ref, "), std::string::npos) << sent[0];
    ASSERT_TRUE(Done()) << Readable(Journal().substr(Journal().size() - 400));
    sent = Inserts(from);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[1].find(", 0, 1, '1', '0', '1', '1', ref, "), std::string::npos) << sent[1];
    // The open went after the close's fill came back.
    const std::vector<std::string> lines = JournalFrom(from);
    int fill = -1, second = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (fill < 0 && lines[i].rfind("event 22 ", 0) == 0) fill = int(i);
        if (lines[i] == sent[1]) second = int(i);
    }
    EXPECT_GE(fill, 0);
    EXPECT_GT(second, fill);
}

TEST_F(AutoOrdersAtTheExchange, AChainedTaskIsDroppedWhenTheExchangeRefusesTheOneBefore)
{
    LogIn();
    // Nothing is held: the close is refused, its chained open never goes.
    const size_t from = Lines(Journal()).size();
    Queue(Task("平仓", '0', '1', 5));
    OrderScript open = Task("开仓", '0', '0', 1);
    open.AfterPrevious = 1;
    Queue(open);
    runner->StartOrderScripts();
    ASSERT_TRUE(Done());
    EXPECT_EQ(Inserts(from).size(), 1u);
    EXPECT_TRUE(HasLine("由于前一任务未能完成，[开仓]已被撤销。")) << Readable(Text(Panel().XPRichEdit1->Lines->GetText()));
    EXPECT_TRUE(HasLine("所有任务均已结束，其中 1 个任务失败。"));
}

TEST_F(AutoOrdersAtTheExchange, AnOrderTheBrokerNeverPassesOnWarnsEachSecondThenFails)
{
    LogIn();
    Queue(Task("买开", '0', '0', 1));
    runner->StartOrderScripts();
    ASSERT_TRUE(Done());
    QuoteRoundTheLastTrade();
    ticks = 1000;
    SetTickSource(Ticks);
    TradeSettings.TimeOut = 5;
    ASSERT_TRUE(exchange.Control("withhold"));
    OrderScript buy = Task("无委托号", '0', '0', 1);
    buy.PriceType = 3;  // at the bid, under the market: nothing fills it meanwhile
    Queue(buy);
    runner->StartOrderScripts();
    ASSERT_EQ(runner->OrderScripts.GetCount(), 1);
    const std::string ref = runner->OrderScripts.GetItems()[0].OrderRef;
    ASSERT_FALSE(ref.empty());
    // Its return, without an exchange number, reaches the book and the runner.
    ASSERT_TRUE(WaitFor([&] { return TradeBook::Instance().FindOrder(ref.c_str()) >= 0; }));
    ASSERT_TRUE(Quiet());
    EXPECT_STREQ(TradeBook::Instance().orders.GetData()[TradeBook::Instance().FindOrder(ref.c_str())].sysId, "");
    Panel().XPRichEdit1->Lines->Clear();
    const size_t from = Lines(Journal()).size();
    int warnings = 0;
    for (int s = 1; s <= 20; ++s) {
        ticks += 1000;
        runner->CheckOrderScriptTimeouts();
        int now = 0;
        TStrings* lines = Panel().XPRichEdit1->Lines;
        for (int i = 0; i < lines->GetCount(); ++i)
            now += std::string(lines->Get(i).c_str()).find("异常: 5 秒内未全部成交，但委托号为空，无法撤单。") !=
                   std::string::npos;
        // One warning a second from 5 s to 19 s, the failure at 20 s.
        EXPECT_EQ(now - warnings, s >= 5 && s < 20 ? 1 : 0) << s;
        warnings = now;
        EXPECT_EQ(runner->OrderScripts.GetCount(), s < 20 ? 1 : 0) << s;
    }
    EXPECT_TRUE(HasLine("错误: 由于委托号为空，20 秒内未能撤单。[无委托号]无法完成。"));
    // No cancel was tried: there is no number to cancel by.
    for (const std::string& l : JournalFrom(from)) EXPECT_NE(l.rfind("OrderAction(", 0), 0u) << l;
    EXPECT_NE(TradeLogText().find("3015|0|0|2|委托号为空，20秒内未能撤单，任务失败\n"), std::string::npos);
}

TEST_F(AutoOrdersAtTheExchange, CancelSendsTheWorkingOrderOnceAndNamesTheTradedOne)
{
    LogIn();
    // One filled order, then one resting well under the market.
    Queue(Task("买开", '0', '0', 1));
    runner->StartOrderScripts();
    ASSERT_TRUE(Done());
    QuoteRoundTheLastTrade();
    OrderScript rest = Task("挂单", '0', '0', 1);
    rest.PriceType = 3;  // at the bid: 20 ticks under the last trade
    rest.Timeout = -1;   // left working
    Queue(rest);
    runner->StartOrderScripts();
    ASSERT_TRUE(Done());
    TradeBook& book = TradeBook::Instance();
    int32_t traded = -1, working = -1;
    for (int32_t i = 0; i < book.orders.GetCount(); ++i) {
        const char status = book.orders.GetData()[i].status;
        if (status == '0') traded = i;
        if (status == '3') working = i;
    }
    ASSERT_GE(traded, 0);
    ASSERT_GE(working, 0);
    const std::string ref = book.orders.GetData()[working].ref;
    // Both rows selected on the orders page.
    Panel().SetTradeState(tsPageOrders);
    TXPListView* list = Panel().XPListView1;
    list->SetMultiSelect(true);
    list->Items->Clear();
    for (int32_t i : {traded, working}) list->Items->Add()->SetData(reinterpret_cast<void*>(intptr_t(i)));
    for (int r = 0; r < 2; ++r) list->Items->Item(r)->Selected = true;
    OrderListActions actions(Panel());
    boxes.clear();
    const size_t from = Lines(Journal()).size();
    const size_t logged = TradeLogText().size();
    actions.OnOrderCancelClick();
    EXPECT_EQ(Count(JournalFrom(from), "OrderAction("), 1) << Readable(Journal().substr(Journal().size() - 300));
    EXPECT_EQ(TradeLogText().substr(logged).rfind("3013|" + ref + "|手动\n", 0), 0u) << Readable(TradeLogText().substr(logged));
    EXPECT_EQ(boxes, (std::vector<std::string>{"失败|部分委托撤单失败，委托号为空或处于不可撤状态。  "}));
    // The exchange's return marks it cancelled in the book.
    ASSERT_TRUE(WaitFor([&] {
        const int32_t i = book.FindOrder(ref.c_str());
        return i >= 0 && book.orders.GetData()[i].status == '5';
    })) << Readable(Journal().substr(Journal().size() - 300));
    ASSERT_TRUE(Quiet());
}
