// The automatic orders of a logged-in account, their orders going through
// the real stand-in trading library to the local server's demonstration
// exchange and their returns coming back through the panel's events. The
// order-script runner: tasks
// in one pass, a chained task released by the fill of the one before, and
// dropped when the exchange refuses that one; an order the broker never
// passes on, timed out over injected ticks. The orders list's cancel. A
// stop saved by the stop-order dialog on a long position, closed by the
// runner once the exchange's price falls to it, the quotes reaching the stop
// engine through the quote records' decoder and announcement.
#include "quote_fan_out.h"
#include "../trading/dispatch_fixture.h"
#include "../trading/fault_relay.h"
#include "autoorders/order_list_actions.h"
#include "autoorders/order_scripts.h"
#include "autoorders/script_queue.h"
#include "autoorders/stop_engine.h"
#include "autoorders/stop_lists.h"
#include "autoorders/stop_order_dialog.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "network/net_messages.h"
#include "network/quote_records.h"
#include "network/service_rights.h"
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
        ASSERT_NO_FATAL_FAILURE(LogInMapped(shfe, cffex));
        StartRunner();
    }
    // The same with a relay between the library and the exchange.
    void LogInThroughRelay()
    {
        Begin();
        relay = std::make_unique<FaultRelay>(exchange.port);
        ASSERT_GT(relay->Port(), 0);
        WriteStandInSettings(tree, relay->Port());
        mapped = ListWithoutMarkets();
        BuildMarketsOf(mapped);
        ASSERT_TRUE(LogInToTradingPage()) << Readable(Text(Panel().Label10->Caption));
        ASSERT_TRUE(Quiet());
        for (size_t i = 1; i < mapped.size() && shfe.empty(); ++i)
            if (std::string(mapped[i].exchange) == "SHFE") shfe = mapped[i].code;
        ASSERT_FALSE(shfe.empty());
        StartRunner();
    }
    void StartRunner()
    {
        ASSERT_TRUE(exchange.Control("open SHFE"));
        runner = std::make_unique<OrderScriptRunner>(Panel());
        Panel().Hooks.onScriptOrderReturn = [this](const CVemoOrderField* order) {
            if (order) runner->OnScriptOrderReturn(*order);
        };
        Panel().Hooks.onOrderRefused = [this](const char* ref, const char* text) {
            return runner->OnScriptOrderRefused(ref, text);
        };
        TradeSettings.TimeOut = 30;
    }
    void TearDown() override
    {
        SetTickSource(nullptr);
        if (begun) Panel().Hooks.onScriptOrderReturn = nullptr, Panel().Hooks.onOrderRefused = nullptr;
        runner.reset();
        Dispatch::TearDown();
        relay.reset();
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

    static std::string PriceText(double price)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.4f", price);
        return text;
    }

    // Prices the tasks round the last price the exchange traded at, and
    // holds the exchange's price there: an order resting 20 ticks under it
    // stays working however slowly the test runs, where the generated walk
    // could reach it on a loaded machine.
    void QuoteRoundTheLastTrade()
    {
        // The fill's order return can end the task before its trade return
        // reaches the book: wait for the trade itself.
        const EArray<Trade_Lite>& trades = TradeBook::Instance().trades;
        ASSERT_TRUE(WaitFor([&] { return trades.GetCount() >= 1; }));
        const double traded = trades.GetData()[trades.GetCount() - 1].price;
        ASSERT_TRUE(exchange.Control("price " + shfe + " " + PriceText(traded)));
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
    std::unique_ptr<FaultRelay> relay;
};

uint32_t ticks = 0;
DWORD Ticks() { return ticks; }

}  // namespace

TEST_F(AutoOrdersAtTheExchange, UnchainedTasksGoInOnePassAndAChainedOneGoesWhenTheOneBeforeFills)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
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
    ASSERT_NO_FATAL_FAILURE(QuoteRoundTheLastTrade());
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
    ASSERT_NO_FATAL_FAILURE(LogIn());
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

TEST_F(AutoOrdersAtTheExchange, AChainedOpenLeavesOnlyOnceTheExchangeHasTakenTheCloseBeforeIt)
{
    ASSERT_NO_FATAL_FAILURE(LogInThroughRelay());
    Queue(Task("买开", '0', '0', 2));
    runner->StartOrderScripts();
    ASSERT_TRUE(Done());
    // A close that ends once accepted (a fixed price) with a chained open,
    // each sent while the relay holds the exchange's answers: the call has
    // returned and the open waits; then the answer comes (or the link ends).
    struct Case {
        const char* name;
        int32_t closeVolume;
        bool linkLost;
        bool opens;
    } const cases[] = {
        {"refused: more than is held", 5, false, false},
        {"accepted", 1, false, true},
        {"the answer lost with the link", 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel().XPRichEdit1->Lines->Clear();
        const size_t from = Lines(Journal()).size();
        relay->Hold(true);
        Queue(Task("平今", '1', '3', c.closeVolume));  // today's lots, closed apart at this exchange
        OrderScript open = Task("开仓", '1', '0', 1);
        open.AfterPrevious = 1;
        Queue(open);
        runner->StartOrderScripts();
        std::vector<std::string> sent = Inserts(from);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_NE(sent[0].find(") = 0 "), std::string::npos) << "the call gave the order's reference: " << sent[0];
        ASSERT_TRUE(WaitFor([&] { return relay->Held() > 0; }));
        ASSERT_TRUE(Quiet());
        EXPECT_EQ(Inserts(from).size(), 1u) << "the open waits for the exchange's answer";
        EXPECT_EQ(runner->OrderScripts.GetCount(), 2);
        if (c.linkLost) relay->CloseAll();
        else relay->Hold(false);
        ASSERT_TRUE(Done()) << Readable(Journal().substr(Journal().size() - 400));
        relay->Hold(false);
        sent = Inserts(from);
        ASSERT_EQ(sent.size(), c.opens ? 2u : 1u) << Readable(Journal().substr(Journal().size() - 600));
        EXPECT_EQ(HasLine("由于前一任务未能完成，[开仓]已被撤销。"), !c.opens)
            << Readable(Text(Panel().XPRichEdit1->Lines->GetText()));
        if (c.opens) {
            // After the exchange's return of the close.
            const std::vector<std::string> lines = JournalFrom(from);
            const auto taken = std::find_if(lines.begin(), lines.end(),
                                            [](const std::string& l) { return l.rfind("event 21 ", 0) == 0; });
            const auto second = std::find(lines.begin(), lines.end(), sent[1]);
            EXPECT_LT(taken, second);
        }
    }
}

TEST_F(AutoOrdersAtTheExchange, AnOrderTheBrokerNeverPassesOnWarnsEachSecondThenFails)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    Queue(Task("买开", '0', '0', 1));
    runner->StartOrderScripts();
    ASSERT_TRUE(Done());
    ASSERT_NO_FATAL_FAILURE(QuoteRoundTheLastTrade());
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
    ASSERT_NO_FATAL_FAILURE(LogIn());
    // One filled order, then one resting well under the market.
    Queue(Task("买开", '0', '0', 1));
    runner->StartOrderScripts();
    ASSERT_TRUE(Done());
    ASSERT_NO_FATAL_FAILURE(QuoteRoundTheLastTrade());
    OrderScript rest = Task("挂单", '0', '0', 1);
    rest.PriceType = 3;  // at the bid: 20 ticks under the last trade
    rest.Timeout = -1;   // left working
    Queue(rest);
    runner->StartOrderScripts();
    ASSERT_TRUE(Done());
    // The order call returns before the exchange answers: the resting
    // order reaches the book with the exchange's return.
    TradeBook& book = TradeBook::Instance();
    int32_t traded = -1, working = -1;
    ASSERT_TRUE(WaitFor([&] {
        traded = working = -1;
        for (int32_t i = 0; i < book.orders.GetCount(); ++i) {
            const char status = book.orders.GetData()[i].status;
            if (status == '0') traded = i;
            if (status == '3') working = i;
        }
        return traded >= 0 && working >= 0;
    })) << "traded " << traded << ", working " << working;
    ASSERT_TRUE(Quiet());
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

namespace {

template <typename T>
std::string Bytes(T v)
{
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// The stop engine wired to the panel and the runner as the main window
// wires it, its quotes coming through the quote records' decoder.
class StopAtTheExchange : public AutoOrdersAtTheExchange {
protected:
    void Arm()
    {
        std::memcpy(savedFlags, ServiceFlags, sizeof savedFlags);
        ServiceFlags[0] |= 0x04;  // the stop right the quote login grants
        UseOrderScriptRunner(runner.get());
        StopEngineHooks& e = StopEngine::Instance().hooks;
        e.addTask = QueueScript;
        e.queueEmpty = ScriptQueueEmpty;
        e.startScripts = [] { AutoOrderQueue().start(); };
        e.runScripts = [] { AutoOrderQueue().run(); };
        e.armed = [this] { return Panel().AutoOrdersArmed; };
        e.updateStopColumns = [this](int32_t row) {
            if (Positions && row < Positions->GetCount())
                Panel().UpdatePositionStopColumns(Positions->GetItems()[row], true);
        };
        e.positionsShown = [this] { return bool(Panel().XPPushRadioButton1->Checked); };
        e.logQuoteSnapshot = [this](const char* code, const STKREAL& quote, const TICKSNAPSHOT& ticks) {
            char buffer[512];
            Panel().LogQuoteSnapshot(code, quote, ticks, buffer);
        };
        static const bool registered = [] {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = QuoteFanOut;
            wc.lpszClassName = "StopQuoteFanOut";
            return RegisterClassExA(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        quoteWindow = CreateWindowExA(0, "StopQuoteFanOut", "quotes", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                      nullptr);
        ASSERT_NE(quoteWindow, nullptr);
        savedNotify = NetNotifyWindow;
        NetNotifyWindow = quoteWindow;
        armed = true;
    }
    void TearDown() override
    {
        if (armed) {
            NetNotifyWindow = savedNotify;
            DestroyWindow(quoteWindow);
            StopEngine::Instance().hooks = StopEngineHooks();
            UseOrderScriptRunner(nullptr);
            std::memcpy(ServiceFlags, savedFlags, sizeof savedFlags);
        }
        OpenStopOrderDialog = nullptr;
        AutoOrdersAtTheExchange::TearDown();
        InstallStopListPort(nullptr);
    }
    // A five-level quote record of the contract as the quote server sends
    // it for a price the exchange holds (bid at the price, ask a tick over),
    // with the day's volume so far, through the quote client's decoder.
    void Quote(double price, double tick, double volume)
    {
        const auto units = [](double p) { return uint32_t(std::lround(p * kDivisor)); };
        // Market key, time, high, low, last, volume, a counter, the amount,
        // the last volume, the code and a counter, then the levels.
        std::string body = Bytes(uint16_t(MarketTable[0]->marketKey)) + Bytes(uint32_t(100000)) +
                           Bytes(units(price + 5 * tick)) + Bytes(units(price - 5 * tick)) + Bytes(units(price)) +
                           Bytes(volume) + Bytes(uint32_t(0)) + Bytes(volume * price) + Bytes(1.0f);
        std::string code = shfe;
        code.resize(21, '\0');
        body += code + Bytes(uint32_t(0));
        for (int k = 0; k < 5; ++k) body += Bytes(units(price - k * tick)) + Bytes(uint32_t(50));
        for (int k = 0; k < 5; ++k) body += Bytes(units(price + (k + 1) * tick)) + Bytes(uint32_t(50));
        const std::string record = Bytes(uint16_t(kRecDepth5 | body.size() << 6)) + body;
        const QuoteRecordContext context;
        DispatchQuoteBody(context, reinterpret_cast<const uint8_t*>(record.data()), int(record.size()),
                          kFrameQuoteRecords);
    }
    // The row of the contract's position in that direction, -1 when none.
    int32_t PositionRow(char direction)
    {
        for (int32_t i = 0; Positions && i < Positions->GetCount(); ++i) {
            const InvestorPosition_Lite& p = Positions->GetItems()[i];
            if (shfe == p.code && p.direction == direction && p.volume > 0) return i;
        }
        return -1;
    }
    // The position list's rows naming the contract.
    int ListedRows()
    {
        int n = 0;
        TListItems* items = Panel().XPListView3->Items;
        for (int i = 0; i < items->GetCount(); ++i) n += Text(items->Item(i)->Caption).find(shfe) != std::string::npos;
        return n;
    }
    // The quote server's divisor of futures prices.
    static constexpr uint32_t kDivisor = 1000;
    uint8_t savedFlags[sizeof ServiceFlags] = {};
    HWND quoteWindow = nullptr, savedNotify = nullptr;
    bool armed = false;
};

}  // namespace

TEST_F(StopAtTheExchange, ALongPositionsStopOneTickUnderTheLastPriceIsClosedOnceThePriceFallsThere)
{
    InstallStopLists();
    nameDivisor = kDivisor;
    ASSERT_NO_FATAL_FAILURE(LogIn());
    Arm();
    // Nothing was there to check at the login: the automatic orders are armed.
    ASSERT_TRUE(Panel().AutoOrdersArmed);
    TradeSettings.StopTrigger = 2;  // the price at or under the stop for two ticks
    TradeSettings.StopLPrice = 0;   // at the bid, less the over-price ticks
    TradeSettings.PriceOffsetSSell = 0;

    // A long lot bought at the exchange, and the price held where it traded.
    Queue(Task("买开", '0', '0', 1));
    runner->StartOrderScripts();
    ASSERT_TRUE(Done());
    ASSERT_TRUE(WaitFor([&] { return PositionRow('2') >= 0; }));
    const CContractInfo* contract = FindContractInfo(shfe.c_str());
    ASSERT_NE(contract, nullptr);
    const double tick = contract->tick;
    const EArray<Trade_Lite>& trades = TradeBook::Instance().trades;
    const double price = trades.GetData()[trades.GetCount() - 1].price;
    ASSERT_TRUE(exchange.Control("price " + shfe + " " + PriceText(price)));
    Quote(price, tick, 1);
    EXPECT_EQ(ListedRows(), 1);

    // The stop entry the stop-order dialog saves: the lot, a tick under.
    auto* dialog = new TSetStopOrderDlg(nullptr);
    OpenStopOrderDialog = dialog;
    dialog->SetPosition(&Positions->GetItems()[PositionRow('2')]);
    dialog->tick = tick;
    ASSERT_EQ(dialog->workingList->entries.size(), 1u);
    dialog->workingList->entries[0].StopPrice = price - tick;
    dialog->XPButton4Click(nullptr);
    EXPECT_EQ(dialog->ModalResult, mrOk);
    delete dialog;
    OpenStopOrderDialog = nullptr;
    const InvestorPosition_Lite held = Positions->GetItems()[PositionRow('2')];
    EXPECT_EQ(held.part, 2) << "today's lot of an exchange that closes today's lots apart";
    ASSERT_NE(held.stops, nullptr);
    ASSERT_EQ(held.stops->entries.size(), 1u);
    EXPECT_EQ(held.stops->entries[0].Volume, 1);
    EXPECT_DOUBLE_EQ(held.stops->entries[0].StopPrice, price - tick);
    const std::string stopFile = AccountPath(("stoporder/" + shfe + "21.sto").c_str());
    EXPECT_EQ(ReadBytes(stopFile).size(), 8u + 56u);

    // The price falls a tick. Its first quote there is one tick at the stop:
    // nothing goes yet.
    const size_t from = JournalLength();
    const size_t logged = TradeLogText().size();
    ASSERT_TRUE(exchange.Control("price " + shfe + " " + PriceText(price - tick)));
    Quote(price - tick, tick, 2);
    EXPECT_TRUE(Inserts(from).empty());
    EXPECT_EQ(held.stops->entries.size(), 1u);
    EXPECT_EQ(runner->OrderScripts.GetCount(), 0);

    // The next one holds it there: the runner sells the lot to close today's
    // part at the bid, and the exchange fills it there.
    Quote(price - tick, tick, 3);
    ASSERT_TRUE(Done()) << Readable(Journal().substr(Journal().size() - 600));
    ASSERT_TRUE(WaitFor([&] { return PositionRow('2') < 0; })) << Readable(Journal().substr(Journal().size() - 600));
    const std::vector<std::string> sent = Inserts(from);
    ASSERT_EQ(sent.size(), 1u);
    char stopText[32], expected[200];
    std::snprintf(stopText, sizeof stopText, "%.3f", price - tick);
    std::snprintf(expected, sizeof expected,
                  "OrderInsert(\"%s\", \"SHFE\", %g, 1, '1', '3', '1', '2', ref, \"对 %s(买,投,今仓) 执行止损（止损触发: %s，",
                  shfe.c_str(), price - tick, shfe.c_str(), stopText);
    EXPECT_EQ(sent[0].rfind(expected, 0), 0u) << sent[0];
    ASSERT_GE(trades.GetCount(), 2);
    const Trade_Lite& fill = trades.GetData()[trades.GetCount() - 1];
    EXPECT_EQ(std::string(fill.code), shfe);
    EXPECT_EQ(fill.direction, '1');
    EXPECT_EQ(fill.offset, '3');
    EXPECT_EQ(fill.volume, 1);
    EXPECT_DOUBLE_EQ(fill.price, price - tick);
    // The run ended without a failure: the page is back.
    EXPECT_EQ(Panel().TradeState(), tsPageTrade);
    // The position left the book and the list; the entry was consumed.
    EXPECT_EQ(ListedRows(), 0);
    EXPECT_EQ(ReadBytes(stopFile), std::string("vmstop2\0", 8));
    EXPECT_EQ(runner->OrderScripts.GetCount(), 0);

    // The event log: the quote that fired it (that tick and the one before),
    // the triggered stop, then the runner's task from start to end.
    const auto p3 = [](double v) {
        char t[32];
        std::snprintf(t, sizeof t, "%.3f", v);
        return std::string(t);
    };
    // The quote, then the recent ticks newest first: the first one at the
    // stop, the one before it; no older ones came.
    std::string snapshot = "3003|" + shfe + "|" + p3(price - tick) + "|" + p3(price - tick) + "|50|" + p3(price) +
                           "|50|" + p3(price - tick) + "|" + p3(price - tick) + "|" + p3(price) + "|" + p3(price) +
                           "|" + p3(price) + "|" + p3(price + tick);
    for (int k = 0; k < 9; ++k) snapshot += "|0.000";
    const std::vector<std::string> steps{
        snapshot,
        "3009|7|自动|" + shfe + "|2|1|2|1|" + p3(price - tick) + "|0.000|0.000|",
        "3015|0|1|0|对 " + shfe + "(买,投,今仓) 执行止损（止损触发: " + p3(price - tick) + "，浮动: 0.000，方式: 0,0）",
        "3011|" + shfe + "|1|3|",
        "3012|0||" + std::string(fill.ref),
        "3015|0|1|0|全部成交",
        "3015|0||0|所有任务均已结束",
    };
    const std::vector<std::string> records = Lines(TradeLogText().substr(logged));
    size_t at = 0;
    for (const std::string& r : records)
        if (at < steps.size() && r.rfind(steps[at], 0) == 0 && (at != 0 || r == steps[0])) ++at;
    EXPECT_EQ(at, steps.size()) << "missing: " << Readable(at < steps.size() ? steps[at] : "") << "\n"
                                << Readable(TradeLogText().substr(logged));
}
