// The order-script runner on a real trade panel: which tasks a pass sends,
// the prices of each rule from the quote, the follow-up by time-out with a
// counted tick, automatic cancels and re-sends, chained tasks, the
// opening-trigger fallback, and the lines and log records of a run (the
// stand-in trade-log library writes the records, read back).
#include "../trading/book_fixture.h"
#include "../trading/panel_frame.h"

#include "autoorders/order_scripts.h"
#include "marketdata/market_data.h"
#include "platform/files/profile.h"
#include "trading/trade_binding.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xplists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace book_fixture;
using namespace testing_support;

namespace {

// What the library was asked, and how it answers the next insert.
struct Sent {
    // One record for each call of Insert, with every argument as received except the ref buffer.
    // The remark holds the caption the task was sent with, even when the call is then refused and
    // the buffer overwritten.
    std::string code, exchange;
    double price;
    int volume;
    char direction, offset, hedge, priceType;
    std::string remark;
};
std::vector<Sent> inserts;
std::vector<std::string> cancels;
std::vector<std::string> refusals;  // the next inserts' error texts ("" accepts)
// What Action returns to the runner. Zero accepts the cancel request; a test sets another value,
// such as -3, to have it refused.
int cancelResult = 0;
// Moves on only when an insert is accepted, so the references count accepted orders: after one
// refusal the next accepted order still gets 1.
int nextRef = 1;

// The remark buffer works both ways: it brings the caption in and takes the error text out. It
// must therefore be recorded before a refusal is written over it.
int Insert(const char* code, const char* exchange, double price, int volume, char direction, char offset, char hedge,
           char priceType, char* ref, char* remark)
{
    inserts.push_back({code, exchange, price, volume, direction, offset, hedge, priceType, remark});
    if (!refusals.empty()) {
        const std::string error = refusals.front();
        // The entry is used up even when it is empty, so {"", "x"} accepts the first insert and
        // refuses the second. With the list empty, further inserts are accepted.
        refusals.erase(refusals.begin());
        if (!error.empty()) {
            std::snprintf(remark, 1024, "%s", error.c_str());
            return 1;
        }
    }
    // The size leaves room for 12 characters and the terminator.
    std::snprintf(ref, 13, "%d", nextRef++);
    return 0;
}

// Notes the request as "ref/reason" and leaves the book alone. A cancel that succeeds has to be
// reported by the test itself, with a return of status '5'.
int Action(CVemoOrderField* order, const char* reason)
{
    cancels.push_back(std::string(order->ref) + "/" + reason);
    return cancelResult;
}

// The clock of the runner's time-outs in milliseconds. It stands still unless a test moves it, so
// no test really waits.
uint32_t tick = 1000;
DWORD Tick() { return tick; }

std::string Text(const AnsiString& s) { return s.c_str(); }

class OrderScripts : public Account {
protected:
    // The order matters: the library's table is saved before its entries are replaced, and the
    // frame exists before the runner, which works on the frame's panel.
    void SetUp() override
    {
        Account::SetUp();
        inserts.clear();
        cancels.clear();
        refusals.clear();
        cancelResult = 0;
        nextRef = 1;
        tick = 1000;
        SetTickSource(Tick);
        saved = TraderDll;
        TraderDll.OrderInsert = Insert;
        TraderDll.OrderAction = Action;
        frame = std::make_unique<PanelFrame>();
        SetAccountTradeLog(&log);
        // A run without failures returns to the page it started from, so the tests that check this
        // need a known page here.
        frame->panel->SetTradeState(tsPageTrade);
        runner = std::make_unique<OrderScriptRunner>(*frame->panel);
        // A contract without an entry in the map has no quote at all, which differs from an entry
        // whose prices are 0. The divisor matches the scale used by Quote.
        runner->quoteOf = [this](const StockHandle& s, STKREAL& q, uint32_t& divisor) {
            auto it = quotes.find(s.index);
            if (it == quotes.end()) return false;
            q = it->second;
            divisor = 1000;
            return true;
        };
        // m1501 (tick 1): bid 3000, ask 3002, last 3001, limits 3150 and 2850.
        quotes[1] = Quote(3000, 3002, 3001, 3150, 2850);
        // Read once and dropped, because the golden-text test compares the whole list of records
        // with those of its own run.
        Records();
    }
    void TearDown() override
    {
        // The runner goes before the frame, since it was built on the frame's panel. The real
        // table and tick source come back before the base fixture is torn down.
        runner.reset();
        frame.reset();
        TraderDll = saved;
        SetTickSource(nullptr);
        Account::TearDown();
    }
    // Prices are whole thousandths, as the divisor of 1000 says: 2998.2 is stored as 2998200. A
    // side or limit left at 0 stands for one that is not there.
    static STKREAL Quote(double bid, double ask, double last, double up = 0, double down = 0)
    {
        STKREAL q{};
        q.bids[0].price = int32_t(bid * 1000);
        q.asks[0].price = int32_t(ask * 1000);
        q.last = int32_t(last * 1000);
        // The limits lie next to each other as two 32-bit values, the upper one first, in the
        // first 8 bytes of field24.
        const int32_t limits[2] = {int32_t(up * 1000), int32_t(down * 1000)};
        std::memcpy(q.field24, limits, 8);
        return q;
    }
    // The task starts zeroed, so it is unchained, has no time-out of its own and carries no stop
    // prices unless the test sets them. For the rules that work from a quote, the price is an
    // offset; for rule 2 it is the price itself.
    static OrderScript Task(const char* caption, char direction, char offset, uint8_t rule, double price = 0,
                            int32_t volume = 1, uint8_t kind = 0)
    {
        OrderScript t{};
        std::snprintf(t.Code, sizeof t.Code, "M1501");  // any letter case
        std::snprintf(t.Caption, sizeof t.Caption, "%s", caption);
        t.Direction = direction;
        t.Offset = offset;
        t.Hedge = '1';
        t.PriceType = rule;
        t.Price = price;
        t.Volume = volume;
        t.Kind = kind;
        return t;
    }
    // Queuing sends nothing; that begins with StartOrderScripts. The assertion is fatal to this
    // helper alone, so the test goes on after a failed add.
    void Queue(const OrderScript& t) { ASSERT_GE(runner->OrderScripts.Add(t), 0); }
    // The book's record of a sent order, as its returns report it.
    CVemoOrderField& Book(const std::string& ref, char status, int traded = 0, const char* sysId = "00000001")
    {
        CVemoOrderField o{};
        std::snprintf(o.ref, sizeof o.ref, "%s", ref.c_str());
        std::snprintf(o.code, sizeof o.code, "m1501");
        std::snprintf(o.sysId, sizeof o.sysId, "%s", sysId);
        o.status = status;
        o.traded = traded;
        // A record with the same reference is replaced as a whole, so fields not given here go
        // back to zero. This keeps one record for each order, however many returns it gets.
        EArray<CVemoOrderField>& orders = TradeBook::Instance().orders;
        for (int32_t i = 0; i < orders.GetCount(); ++i)
            if (std::strcmp(orders.GetItems()[i].ref, o.ref) == 0) return orders.GetItems()[i] = o;
        EXPECT_GE(orders.Add(o), 0);
        return orders.GetItems()[orders.GetCount() - 1];
    }
    // The book is brought up to date first, then the runner is told, and it is handed the book's
    // own record rather than a separate copy.
    void Return(const std::string& ref, char status, int traded = 0)
    {
        runner->OnScriptOrderReturn(Book(ref, status, traded));
    }
    static std::string Ref(int n) { return std::to_string(n); }
    bool HasRecord(const std::vector<std::string>& records, const std::string& record)
    {
        return std::find(records.begin(), records.end(), record) != records.end();
    }
    // The page's lines without their time stamps (each is checked to have one).
    std::vector<std::string> Lines()
    {
        std::vector<std::string> out;
        TStrings* lines = frame->panel->XPRichEdit1->Lines;
        for (int i = 0; i < lines->GetCount(); ++i) {
            const std::string line = lines->Get(i).c_str();
            EXPECT_EQ(line.rfind("<2014-03-10 09:30:00.000> ", 0), 0u) << Readable(line);
            // The stamp with its brackets and the space after it is 26 characters long. A blank
            // line consists of the stamp alone and becomes an empty string.
            out.push_back(line.size() > 26 ? line.substr(26) : "");
        }
        return out;
    }
    // The whole line has to match, so a text that is merely part of a longer line is not found.
    bool HasLine(const std::string& text)
    {
        for (const std::string& l : Lines())
            if (l == text) return true;
        return false;
    }
    // One step of the follow-up: the clock moves first, then the time-outs are checked. The n-th
    // call after a start therefore sees the orders at an age of n seconds.
    void Second()
    {
        tick += 1000;
        runner->CheckOrderScriptTimeouts();
    }

    TraderDllTable saved{};
    // Declared before the runner, so that even without TearDown the runner would be destroyed
    // first.
    std::unique_ptr<PanelFrame> frame;
    std::unique_ptr<OrderScriptRunner> runner;
    // The key is the contract's index: 1 for m1501 and 3 for IF1503. Tests replace an entry
    // between steps to move the market.
    std::map<uint16_t, STKREAL> quotes;
};

// Status '0' reports a complete fill. It removes the task from the queue and releases the chained
// one within the same call, without waiting for a time-out check.
TEST_F(OrderScripts, UnchainedTasksGoInOnePassAChainedOneWaitsForTheOneBefore)
{
    // With a time-out, an accepted order stays in the queue until its return. With -1 it would
    // leave on acceptance, and there would be nothing to wait for.
    TradeSettings.TimeOut = 5;
    Queue(Task("平仓", '1', '1', 0, 0, 2));
    OrderScript open = Task("开仓", '0', '0', 0, 0, 2);
    open.AfterPrevious = 1;
    Queue(open);
    Queue(Task("另一任务", '0', '0', 0, 0, 1));
    runner->StartOrderScripts();
    // The first and the third went; the chained one waits.
    ASSERT_EQ(inserts.size(), 2u);
    EXPECT_EQ(inserts[0].direction, '1');
    EXPECT_EQ(inserts[1].volume, 1);
    EXPECT_EQ(inserts[0].remark, "平仓");
    EXPECT_EQ(frame->panel->TradeState(), tsScriptProgress);
    EXPECT_EQ(Text(frame->panel->XPButton19->Caption), "中止");

    // The close fills: the open goes at once, while the third is still out.
    Return(Ref(1), '0');
    ASSERT_EQ(inserts.size(), 3u);
    EXPECT_EQ(inserts[2].direction, '0');
    EXPECT_EQ(inserts[2].volume, 2);
    EXPECT_EQ(runner->OrderScripts.GetCount(), 2);
    // References follow the order of sending, not of the queue: 2 is the third task, and 3 is the
    // chained one that went last.
    Return(Ref(2), '0');
    Return(Ref(3), '0');
    EXPECT_EQ(runner->OrderScripts.GetCount(), 0);
    // Nothing failed: the page went back to where it was.
    EXPECT_EQ(frame->panel->TradeState(), tsPageTrade);
}

// The refusal ends the first task within the pass, so the chained one is dropped before it reaches
// the library and the run is over when StartOrderScripts returns.
TEST_F(OrderScripts, AChainedTaskIsDroppedWhenTheOneBeforeFails)
{
    refusals = {"资金不足"};
    Queue(Task("平仓", '1', '1', 0));
    OrderScript open = Task("开仓", '0', '0', 0);
    open.AfterPrevious = 1;
    // The kind appears as the third field of the 3015 record. Setting it to 1 tells the dropped
    // task's record apart from that of the first task, whose kind is 0.
    open.Kind = 1;
    Queue(open);
    runner->StartOrderScripts();
    EXPECT_EQ(inserts.size(), 1u);
    EXPECT_EQ(runner->OrderScripts.GetCount(), 0);
    EXPECT_TRUE(HasLine("错误: 任务无法完成。资金不足"));
    EXPECT_TRUE(HasLine("由于前一任务未能完成，[开仓]已被撤销。"));
    // One failure: the dropped task is not counted.
    EXPECT_TRUE(HasLine("所有任务均已结束，其中 1 个任务失败。"));
    EXPECT_EQ(Text(frame->panel->XPButton19->Caption), "确定");
    // After a failure the page stays on the progress view, so its lines can be read, and the
    // button changes from stopping to confirming.
    EXPECT_EQ(frame->panel->TradeState(), tsScriptProgress);
    const std::vector<std::string> records = Records();
    EXPECT_NE(std::find(records.begin(), records.end(), "3015|0|1|2|因前置任务未完成而撤销"), records.end());
}

// Each rule picks a base price from the quote and moves it by the task's price or, for rule 0 and
// unknown rules, by PriceOffset ticks. Buying by rule 0 gives 3002 + 2 x 1 = 3004; rule 9 gives
// 3001 + 2 = 3003.
TEST_F(OrderScripts, PricesByRule)
{
    TradeSettings.TimeOut = -1;  // no follow-up: each task ends when accepted
    TradeSettings.PriceOffset = 2;
    struct Case {
        char direction;
        uint8_t rule;
        double price;
        double sent;
    } cases[] = {
        {'0', 3, 0.2, 2999.8},  // own side: bid - 0.2
        {'1', 1, 0.2, 2999.8},  // opponent: bid - 0.2
        {'0', 1, 0.5, 3002.5},  // opponent: ask + 0.5
        {'1', 3, 1, 3003},      // own side: ask + 1
        {'0', 0, 0, 3004},      // ask + 2 ticks
        {'1', 0, 0, 2998},      // bid - 2 ticks
        {'0', 4, 1, 3002},      // last + 1
        {'1', 4, 1, 3000},      // last - 1
        {'0', 5, 0, 3150},      // limit up
        {'1', 6, 0, 2850},      // limit down
        {'0', 9, 0, 3003},      // other: last + 2 ticks
        {'0', 2, 3100.5, 3100.5},
    };
    for (const Case& c : cases) {
        inserts.clear();
        Queue(Task("价格", c.direction, '0', c.rule, c.price));
        runner->StartOrderScripts();
        ASSERT_EQ(inserts.size(), 1u) << int(c.rule);
        // A small tolerance is needed because sums such as 3000 - 0.2 have no exact binary value.
        // The next test checks the exact prices.
        EXPECT_NEAR(inserts[0].price, c.sent, 1e-9) << int(c.rule) << c.direction;
        // '2' marks an order with a price, '1' one at any price.
        EXPECT_EQ(inserts[0].priceType, '2');
        EXPECT_EQ(runner->OrderScripts.GetCount(), 0);
    }
    // A price of exactly 0 goes as any price.
    inserts.clear();
    Queue(Task("市价", '0', '0', 2, 0));
    runner->StartOrderScripts();
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(inserts[0].priceType, '1');
}

TEST_F(OrderScripts, WholeTickOffsetsSendPricesOfTheGrid)
{
    // IF1503 (tick 0.2): bid 2998.2, ask 2998.8. An offset of whole ticks
    // (a stop's or a condition order's ticks times the tick) away from the
    // opponent's price goes out as the grid's price: 3000.2, not the
    // 3000.2000000000003 of the binary sum.
    TradeSettings.TimeOut = -1;
    quotes[3] = Quote(2998.2, 2998.8, 2998.5);
    const struct {
        char direction;
        int ticks;
        double sent;
    } cases[] = {{'0', 1, 2999.0}, {'0', 2, 2999.2}, {'0', 7, 3000.2}, {'0', 20, 3002.8},
                 {'1', 1, 2998.0}, {'1', 2, 2997.8}, {'1', 7, 2996.8}, {'1', 20, 2994.2}};
    for (const auto& c : cases) {
        inserts.clear();
        // The offset is built by multiplying in binary, as the callers do, so it brings the
        // rounding error that the runner has to remove.
        OrderScript t = Task("价格", c.direction, '0', 1, c.ticks * 0.2);
        std::snprintf(t.Code, sizeof t.Code, "IF1503");
        Queue(t);
        runner->StartOrderScripts();
        ASSERT_EQ(inserts.size(), 1u) << c.direction << c.ticks;
        // Compared exactly on purpose: a tolerance would let 3000.2000000000003 pass as 3000.2.
        EXPECT_EQ(inserts[0].price, c.sent) << c.direction << c.ticks;
    }
}

// The check is on the quote, not on the sum. Buying by rule 4 with a last price of 0 and an offset
// of 1 would give a price of 1, yet the task must fail and send nothing.
TEST_F(OrderScripts, AMissingQuoteFailsTheTaskWithItsLine)
{
    TradeSettings.TimeOut = -1;
    struct Case {
        char direction;
        uint8_t rule;
        STKREAL quote;
        const char* line;
        const char* record;
    } cases[] = {
        {'1', 0, Quote(0, 3002, 3001), "错误: 没有买盘，任务无法完成。", "3015|0|0|2||没有买盘，任务无法完成"},
        {'0', 1, Quote(3000, 0, 3001), "错误: 没有卖盘，任务无法完成。", "3015|0|0|2||没有卖盘，任务无法完成"},
        {'0', 3, Quote(0, 3002, 3001), "错误: 没有买盘，任务无法完成。", "3015|0|0|2||没有买盘，任务无法完成"},
        {'0', 5, Quote(3000, 3002, 3001), "错误: 涨停价为 0，任务无法完成。", "3015|0|0|2|涨停价为0，任务无法完成"},
        {'1', 6, Quote(3000, 3002, 3001), "错误: 跌停价为 0，任务无法完成。", "3015|0|0|2|跌停价为0，任务无法完成"},
        {'0', 4, Quote(3000, 3002, 0), "错误: 最新价为 0，任务无法完成。", "3015|0|0|2|价位为0，任务无法完成"},
    };
    for (const Case& c : cases) {
        quotes[1] = c.quote;
        Queue(Task("缺价", c.direction, '0', c.rule, 1));
        runner->StartOrderScripts();
        EXPECT_TRUE(inserts.empty());
        EXPECT_TRUE(HasLine(c.line)) << c.line;
        const std::vector<std::string> records = Records();
        EXPECT_NE(std::find(records.begin(), records.end(), c.record), records.end()) << c.record;
        EXPECT_TRUE(HasLine("所有任务均已结束，其中 1 个任务失败。"));
    }
    // A contract that cannot be traded fails before anything is sent.
    OrderScript t = Task("无此商品", '0', '0', 0);
    std::snprintf(t.Code, sizeof t.Code, "zz9999");
    Queue(t);
    runner->StartOrderScripts();
    EXPECT_TRUE(inserts.empty());
    EXPECT_TRUE(HasLine("错误: 商品不可交易，[无此商品]无法完成。"));
}

// Selling by rule 0 needs a bid. With no bid and ActionOnLimit set, the ask of 2850 is used
// instead, and the task counts as done once the order is accepted, so it is never cancelled by
// time-out.
TEST_F(OrderScripts, AtTheLimitTheOnlySideOfTheBookIsUsedAndNotFollowed)
{
    TradeSettings.TimeOut = 5;
    TradeSettings.ActionOnLimit = true;
    quotes[1] = Quote(0, 2850, 2850);
    Queue(Task("跌停卖出", '1', '1', 0, 0, 3));
    Queue(Task("守候", '0', '0', 4));  // keeps the run going
    // A task's own time-out takes the place of the setting. With 60 this order outlasts the 30
    // seconds below, so a cancel seen there could only belong to the first task.
    runner->OrderScripts.GetItems()[1].Timeout = 60;
    runner->StartOrderScripts();
    ASSERT_EQ(inserts.size(), 2u);
    EXPECT_DOUBLE_EQ(inserts[0].price, 2850);
    EXPECT_TRUE(HasLine("警告: 没有买盘，可能为跌停状态。使用卖一价下单（可能无法成交）。"));
    EXPECT_TRUE(HasLine("完成: 下单完毕，委托号-" + Ref(1) + "。"));
    EXPECT_EQ(runner->OrderScripts.GetCount(), 1);
    for (int s = 0; s < 30; ++s) Second();
    EXPECT_TRUE(cancels.empty());
    EXPECT_TRUE(HasRecord(Records(), "3015|0|0|1|跌停状态，使用跌停价下单"));
    // Removes the waiting task, so that the second half starts with an empty queue.
    runner->ClearScriptQueue();
    // Without the setting the same task fails.
    TradeSettings.ActionOnLimit = false;
    inserts.clear();
    Queue(Task("跌停卖出", '1', '1', 0, 0, 3));
    runner->StartOrderScripts();
    EXPECT_TRUE(inserts.empty());
    EXPECT_TRUE(HasLine("错误: 没有买盘，任务无法完成。"));
}

// A cancel needs the exchange's number. Without it the runner can only warn from the time-out on,
// and gives the task up at 20 seconds, or at the time-out when that is 30.
TEST_F(OrderScripts, AnOrderWithoutExchangeNumberWarnsEachSecondThenFails)
{
    for (bool returned : {true, false}) {
        SCOPED_TRACE(returned ? "returned without number" : "never returned");
        // Without this the second round could find the record that the first one left in the book.
        TradeBook::Instance().orders.Clear();
        TradeSettings.TimeOut = 5;
        Queue(Task("无委托号", '0', '0', 0));
        runner->StartOrderScripts();
        ASSERT_EQ(runner->OrderScripts.GetCount(), 1);
        const std::string ref = runner->OrderScripts.GetItems()[0].OrderRef;
        if (returned) runner->OnScriptOrderReturn(Book(ref, '3', 0, ""));
        // Cleared after the start, so that only the lines of the follow-up are counted.
        frame->panel->XPRichEdit1->Lines->Clear();
        int warnings = 0;
        for (int s = 1; s <= 20; ++s) {
            Second();
            const std::vector<std::string> lines = Lines();
            // This is the total so far. Its growth since the last second shows whether this second
            // warned: seconds 5 to 19 give 15 warnings, and second 20 gives the failure instead.
            const int now = int(std::count(lines.begin(), lines.end(), "异常: 5 秒内未全部成交，但委托号为空，无法撤单。"));
            // One warning a second from 5 s to 19 s.
            EXPECT_EQ(now - warnings, s >= 5 && s < 20 ? 1 : 0) << s;
            warnings = now;
            EXPECT_EQ(runner->OrderScripts.GetCount(), s < 20 ? 1 : 0) << s;
        }
        EXPECT_EQ(warnings, 15);
        EXPECT_TRUE(HasLine("错误: 由于委托号为空，20 秒内未能撤单。[无委托号]无法完成。"));
        EXPECT_TRUE(cancels.empty());
        EXPECT_EQ(Text(frame->panel->XPButton19->Caption), "确定");
        const std::vector<std::string> records = Records();
        EXPECT_NE(std::find(records.begin(), records.end(), "3015|0|0|2|委托号为空，20秒内未能撤单，任务失败"),
                  records.end());
    }
    // TimeOut 30: the failure at 30 s names 30, with no warning before.
    TradeSettings.TimeOut = 30;
    Queue(Task("无委托号", '0', '0', 0));
    runner->StartOrderScripts();
    frame->panel->XPRichEdit1->Lines->Clear();
    for (int s = 1; s < 30; ++s) Second();
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(runner->OrderScripts.GetCount(), 1);
    Second();
    EXPECT_EQ(runner->OrderScripts.GetCount(), 0);
    EXPECT_EQ(Lines().front(), "错误: 由于委托号为空，30 秒内未能撤单。[无委托号]无法完成。");
}

// The time-out leads to a cancel request, and nothing more happens until its return. ReInputOrder
// then decides whether the part not traded is sent again as a new order or the task ends as done.
TEST_F(OrderScripts, AnAutomaticCancelSendsTheRestAgainOrEndsTheTask)
{
    for (bool again : {true, false}) {
        SCOPED_TRACE(again);
        TradeSettings.TimeOut = 5;
        TradeSettings.ReInputOrder = again;
        inserts.clear();
        cancels.clear();
        Queue(Task("追单", '0', '0', 0, 0, 5));
        Queue(Task("守候", '0', '0', 0));  // keeps the run and its page going
        runner->OrderScripts.GetItems()[1].Timeout = 600;
        runner->StartOrderScripts();
        const std::string ref = runner->OrderScripts.GetItems()[0].OrderRef;
        // Book gives the record an exchange number by default, which is what makes the automatic
        // cancel possible.
        Return(ref, '1', 2);  // 2 of 5 traded, the rest queued
        for (int s = 1; s < 5; ++s) Second();
        EXPECT_TRUE(cancels.empty());
        Second();
        ASSERT_EQ(cancels.size(), 1u);
        EXPECT_EQ(cancels[0], ref + "/自动撤单");
        EXPECT_TRUE(HasLine("5 秒内未全部成交，撤单。"));
        Second();  // a cancel on its way is not asked again
        EXPECT_EQ(cancels.size(), 1u);
        // The market moves before the cancel is confirmed, so a price kept from the first order
        // would show up as 3002.
        quotes[1] = Quote(3010, 3012, 3011);
        Return(ref, '5', 2);
        if (again) {
            EXPECT_TRUE(HasLine("委托 " + ref + " 撤单成功。"));
            ASSERT_EQ(inserts.size(), 3u);
            // 5 asked for less 2 traded leaves 3.
            EXPECT_EQ(inserts[2].volume, 3);
            EXPECT_DOUBLE_EQ(inserts[2].price, 3012);  // a fresh price
            // The order sent again has a new reference, so it is read from the task once more. Its
            // own volume of 3 fills, which completes the task.
            Return(runner->OrderScripts.GetItems()[0].OrderRef, '0', 3);
        } else {
            EXPECT_TRUE(HasLine("委托 " + ref + " 撤单成功，任务完成。"));
            EXPECT_EQ(inserts.size(), 2u);
        }
        EXPECT_EQ(runner->OrderScripts.GetCount(), 1);
        runner->ClearScriptQueue();
        quotes[1] = Quote(3000, 3002, 3001, 3150, 2850);
    }
}

// Three ways for a task to fail after acceptance: the cancel is refused, the order is cancelled
// without the runner having asked, or it is suspended (status '4'). The fourth order fills, so the
// run counts 3 failures.
TEST_F(OrderScripts, RefusedCancelsAndOrdersEndedByTheSystem)
{
    TradeSettings.TimeOut = 5;
    Queue(Task("撤单失败", '0', '0', 0));
    Queue(Task("系统撤销", '0', '0', 0));
    Queue(Task("被挂起", '0', '0', 0));
    Queue(Task("已成交", '0', '0', 0));
    runner->StartOrderScripts();
    ASSERT_EQ(inserts.size(), 4u);
    // These records go into the book without telling the runner, so that the orders are known
    // there when the cancel errors arrive.
    Book(Ref(1), '3');
    Book(Ref(4), '3');
    // A cancel error begins with a 13-byte reference field padded with zeros, and its text starts
    // right after. The zeros mean the text has to be found by position, not by the end of the
    // string.
    std::string data(13, '\0');
    std::memcpy(&data[0], Ref(4).c_str(), 12);
    // Filled meanwhile: the fill will come; nothing happens.
    EXPECT_TRUE(runner->OnScriptCancelError((data + "委托已全部成交，不可撤单").c_str()));
    std::memcpy(&data[0], Ref(1).c_str(), 12);
    EXPECT_TRUE(runner->OnScriptCancelError((data + "撤单超时").c_str()));
    // The length is given because the string would otherwise end at the first zero. No task has
    // reference 999, so the error is reported as not the runner's.
    EXPECT_FALSE(runner->OnScriptCancelError((std::string("999\0\0\0\0\0\0\0\0\0\0", 13) + "x").c_str()));
    EXPECT_TRUE(HasLine("错误: 撤单出错，撤单超时，[撤单失败]无法完成。"));
    CVemoOrderField& o = Book(Ref(2), '5');
    std::snprintf(o.remark, sizeof o.remark, "交易所撤单");
    runner->OnScriptOrderReturn(o);
    EXPECT_TRUE(HasLine("未成交，已撤单"));  // the order's status text
    EXPECT_TRUE(HasLine("错误: 委托 " + Ref(2) + " 被系统撤销，[系统撤销]无法完成。"));
    Return(Ref(3), '4');
    EXPECT_TRUE(HasLine("错误: 委托 " + Ref(3) + " 被系统挂起，[被挂起]无法完成。"));
    Return(Ref(4), '0');
    EXPECT_TRUE(HasLine("所有任务均已结束，其中 3 个任务失败。"));
    // A refused cancel request ends its task at once.
    Queue(Task("撤单被拒", '0', '0', 0));
    runner->StartOrderScripts();
    // With a number in the book the fifth second leads to a cancel request instead of the warning
    // about a missing number.
    Book(runner->OrderScripts.GetItems()[0].OrderRef, '3');
    cancelResult = -3;
    for (int s = 0; s < 5; ++s) Second();
    EXPECT_TRUE(HasLine("错误: 撤单出错 (-3)，[撤单被拒]无法完成。"));
    EXPECT_EQ(runner->OrderScripts.GetCount(), 0);
}

// For a task of kind 1 this refusal is not final: the order is put into the book with status 'p',
// to be sent after the opening. The same refusal ends a task of kind 0 as a failure.
TEST_F(OrderScripts, AStopRefusedOutsideTradingHoursBecomesAnOpeningTriggerOrder)
{
    TradeSettings.TimeOut = 5;
    refusals = {"CTP:不是交易时间Server message: 68"};
    OrderScript stop = Task("止损", '1', '1', 0, 0, 2, 1);
    stop.Hedge = '3';
    Queue(stop);
    runner->StartOrderScripts();
    const EArray<CVemoOrderField>& orders = TradeBook::Instance().orders;
    ASSERT_EQ(orders.GetCount(), 1);
    const CVemoOrderField& p = orders.GetData()[0];
    EXPECT_EQ(p.status, 'p');
    // The library gave no reference, so one comes from a separate counter. The next value is
    // written to Consign.ini at once.
    EXPECT_STREQ(p.ref, "10000001");
    EXPECT_STREQ(p.code, "m1501");
    EXPECT_STREQ(p.exchange, "DCE");
    EXPECT_EQ(p.request, '0');
    EXPECT_EQ(p.hedge, '3');
    EXPECT_EQ(p.volume, 2);
    EXPECT_DOUBLE_EQ(p.price, 3000);
    EXPECT_STREQ(p.insertTime, "09:30:00");
    EXPECT_STREQ(p.remark, "开盘后自动申报");
    char next[16] = {};
    GetPrivateProfileStringA("Config", "Pending", "", next, sizeof next, tree.Path("user/880001/Consign.ini").c_str());
    EXPECT_STREQ(next, "10000002");
    // Not a failure: the run ended cleanly (and the page went back).
    EXPECT_EQ(frame->panel->TradeState(), tsPageTrade);
    std::vector<std::string> records = Records();
    EXPECT_TRUE(HasRecord(records, "3008|0|自动|10000001|m1501|3000.000|1|1|3|2"));
    // The record ends before "Server message", so that tail of the library's text is not logged.
    EXPECT_TRUE(HasRecord(records, "3012|1|||CTP:不是交易时间"));
    EXPECT_TRUE(HasRecord(records, "3015|0||0|所有任务均已结束"));
    // The order list shows it.
    ASSERT_EQ(frame->panel->XPListView1->Items->GetCount(), 1);
    EXPECT_EQ(Text(frame->panel->XPListView1->Items->Item(0)->SubItems->Get(11)), "-");

    // A quick action refused the same way fails.
    refusals = {"不是交易时间"};
    Queue(Task("快捷平仓", '1', '1', 0, 0, 2, 0));
    runner->StartOrderScripts();
    // Still the single order from before: the quick action left nothing in the book.
    EXPECT_EQ(orders.GetCount(), 1);
    EXPECT_TRUE(HasLine("错误: 任务无法完成。不是交易时间"));
    EXPECT_EQ(Text(frame->panel->XPButton19->Caption), "确定");
}

// Both tasks are sent before the fill of the first is reported, so the second task's refusal comes
// ahead of the first one's fill in both lists. The prices are 3000 - 0.2 = 2999.8 for the sale and
// the ask of 3002 for the purchase.
TEST_F(OrderScripts, ARunsLinesAndRecordsMatchTheirGoldenText)
{
    TradeSettings.TimeOut = 5;
    refusals = {"", "保证金不足"};
    OrderScript first = Task("对 m1501 执行止损", '1', '1', 1, 0.2, 2, 1);
    first.Hedge = '3';
    first.AutoStopPrice = 0;
    Queue(first);
    OrderScript second = Task("开仓 m1501", '0', '0', 0, 0, 1, 0);
    Queue(second);
    runner->StartOrderScripts();
    Return(Ref(1), '0');
    const std::vector<std::string> golden = {
        "",
        "对 m1501 执行止损。",
        "自动下单: m1501 卖出 转让 2手 价格: 2999.800，保值。",
        "下单完毕，委托号-" + Ref(1) + "。",
        "",
        "开仓 m1501。",
        "自动下单: m1501 买入 订立 1手 价格: 3002.000，投机。",
        "错误: 任务无法完成。保证金不足",
        "委托 " + Ref(1) + " 已全部成交。",
        "",
        "所有任务均已结束，其中 1 个任务失败。",
    };
    EXPECT_EQ(Lines(), golden);
    const std::vector<std::string> records = {
        "3015|0|1|0|对 m1501 执行止损",
        "3011|m1501|1|1|3|2999.800|2|自动|1|0.200",
        "3012|0||" + Ref(1),
        "3015|0|0|0|开仓 m1501",
        "3011|m1501|0|0|1|3002.000|1|自动|0|0.000",
        "3012|1|||保证金不足",
        "3015|0|0|2||保证金不足",
        "3015|0|1|0|全部成交",
        "3015|0||1|所有任务均已结束，其中1个任务失败",
    };
    // Compared as whole lists, so an extra, missing or reordered record fails the test.
    EXPECT_EQ(Records(), records);
    EXPECT_EQ(Text(frame->panel->XPButton19->Caption), "确定");
    EXPECT_EQ(frame->panel->XPButton19->Tag, 0);
}

// The stops are stored under the order's reference as soon as it is accepted; no fill is reported
// here. The value holds the stop price, the floating stop and the profit price, each with three
// decimals.
TEST_F(OrderScripts, AnOpeningTaskLeavesItsStopsForTheFill)
{
    TradeSettings.TimeOut = 5;
    OrderScript t = Task("开仓带止损", '0', '0', 0);
    t.AutoStopPrice = 2990;
    t.AutoFloatStop = 2;
    t.AutoProfitPrice = 3050;
    Queue(t);
    runner->StartOrderScripts();
    char value[64] = {};
    GetPrivateProfileStringA("Order", Ref(1).c_str(), "", value, sizeof value,
                             tree.Path("user/880001/scriptorder.ini").c_str());
    EXPECT_STREQ(value, "2990.000,2.000,3050.000");
}

}  // namespace
