// Trading through a link that fails as real ones do: the real stand-in
// library, the local server's exchange and a relay between them that falls
// silent, holds the exchange's frames, closes the links, slips garbage in,
// doubles a fill and reverses replies. After each fault the orders sent,
// the orders the exchange holds and the orders the terminal shows are the
// same, so are the positions and trades, and the user was told. The
// library's reply wait (its clock seam) is shortened, so a silence longer
// than it takes seconds, not a minute.
#include "dispatch_fixture.h"
#include "fault_relay.h"

#include "trade_frames.h"
#include "platform/system/clock.h"
#include "trading/trader_exports.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace testing_support;
using namespace dispatch_fixture;

namespace {

// Long enough that a loaded machine (sanitizers, parallel suites) answers
// the log-in's lists within it; a silence fault still outlasts it.
constexpr int kReplyWaitMs = 15000;

// The account's lists as the exchange itself holds them, asked on a link of
// the test's own.
struct ExchangeLists {
    std::vector<TradeFrame> orders, trades, positions;
    bool complete = false;
};

ExchangeLists AskExchange(int port)
{
    ExchangeLists lists;
    int fd = -1;
    if (!netpeers::ConnectLoopback(port, &fd)) return lists;
    std::string out = EncodeTradeFrame({kTradeLogin, 1, {{"account", kAccount}, {"password", kPassword}}}) +
                      EncodeTradeFrame({kTradeOrders, 2, {}}) + EncodeTradeFrame({kTradeTrades, 3, {}}) +
                      EncodeTradeFrame({kTradePositions, 4, {}});
    ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    std::string buffer;
    std::set<uint32_t> ended;
    for (int polls = 0; ended.size() < 3 && polls < 150; ++polls) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char b[65536];
        const ssize_t n = ::recv(fd, b, sizeof b, 0);
        if (n <= 0) break;
        buffer.append(b, size_t(n));
        std::vector<TradeFrame> frames;
        if (!DecodeTradeFrames(buffer, frames)) break;
        for (TradeFrame& f : frames) {
            if (f.request < 2) continue;
            if (!f.Get("end").empty() || !f.Get("error").empty()) {
                ended.insert(f.request);
                continue;
            }
            (f.request == 2 ? lists.orders : f.request == 3 ? lists.trades : lists.positions).push_back(f);
        }
    }
    ::close(fd);
    lists.complete = ended.size() == 3;
    return lists;
}

class LinkFaults : public Dispatch {
protected:
    void LogInThroughRelay()
    {
        Begin();
        relay = std::make_unique<FaultRelay>(exchange.port);
        ASSERT_GT(relay->Port(), 0);
        WriteStandInSettings(tree, relay->Port(),
                             "\n[Exchange]\nReplyWaitMs=" + std::to_string(kReplyWaitMs) +
                                 "\nReconnectMs=300\nConnectWaitMs=2000\n");
        mapped = ListWithoutMarkets();
        BuildMarketsOf(mapped);
        ASSERT_TRUE(LogInToTradingPage()) << Readable(Text(Panel().Label10->Caption));
        ASSERT_TRUE(Quiet());
        for (size_t i = 1; i < mapped.size() && commodity.empty(); ++i)
            if (std::string(mapped[i].exchange) == "SHFE") commodity = mapped[i].code;
        ASSERT_FALSE(commodity.empty());
        ASSERT_TRUE(exchange.Control("open SHFE"));
        TradeSettings.ExpressOrder = true;
        Panel().ComboBox1001->Text = commodity.c_str();
        Panel().XPEdit1001->Text = "1";
        Panel().ComboBox1005->ItemIndex = 1;  // at the market: the exchange fills it at once
    }

    // One lot bought at the market through the order panel, as a user
    // does; the reference the library gave it. The call returns before any
    // answer (the tests call it while the exchange cannot answer).
    std::string Buy()
    {
        const size_t from = JournalLength();
        const int64_t start = Now();
        const bool sent = Panel().SendManualOrder(1, '0', 0);
        longestCall = std::max(longestCall, Now() - start);
        EXPECT_TRUE(sent) << (boxes.empty() ? std::string() : Readable(boxes.back()));
        for (const std::string& l : JournalFrom(from))
            if (l.rfind("OrderInsert(", 0) == 0 && l.find(") = 0 ") != std::string::npos)
                return l.substr(l.rfind(" = 0 ") + 5);
        ADD_FAILURE() << "no order went out";
        return {};
    }
    // A user's 刷新 (the queries' interval set aside).
    void Refresh()
    {
        Panel().LastQueryTick = 0;
        const int64_t start = Now();
        Panel().XPButton4Click(Panel().XPButton4);
        longestCall = std::max(longestCall, Now() - start);
    }
    bool ChainDone()
    {
        return WaitFor([this] { return Panel().XPButton4->Tag == 0; }) && Quiet();
    }
    const CVemoOrderField* Order(const std::string& ref)
    {
        const int32_t i = TradeBook::Instance().FindOrder(ref.c_str());
        return i < 0 ? nullptr : &TradeBook::Instance().orders.GetData()[i];
    }
    bool Told(const std::string& part)
    {
        for (const std::string& b : boxes)
            if (b.find(part) != std::string::npos) return true;
        return false;
    }
    bool OrderShownUnknown(const std::string& ref)
    {
        const CVemoOrderField* o = Order(ref);
        return o && std::string(o->remark) == "状态未知，请查询";
    }
    // The link was lost and is back, and the book was asked again.
    bool Relinked(size_t from)
    {
        return WaitFor([&] {
                   int lost = 0, back = 0;
                   for (const std::string& l : JournalFrom(from)) {
                       lost += l == "event 2 status 0 data -1";
                       back += lost && l == "event 2 status 0 data 1";
                   }
                   return back > 0 && Panel().ConnectionState > 0;
               }) &&
               ChainDone();
    }

    // Orders sent = orders the exchange holds = orders the terminal shows;
    // the trades and the positions of both the same.
    void ExpectBooksAgree()
    {
        const ExchangeLists x = AskExchange(exchange.port);
        ASSERT_TRUE(x.complete);
        int sent = 0;
        for (const std::string& l : Lines(Journal()))
            sent += l.rfind("OrderInsert(", 0) == 0 && l.find(") = 0 ") != std::string::npos;
        EXPECT_EQ(size_t(sent), x.orders.size());

        std::set<std::tuple<std::string, char, int>> held, shown;
        for (const TradeFrame& f : x.orders)
            held.insert({f.Get("ref"), f.Get("status")[0], std::atoi(f.Get("traded").c_str())});
        const TradeBook& book = TradeBook::Instance();
        for (int32_t i = 0; i < book.orders.GetCount(); ++i) {
            const CVemoOrderField& o = book.orders.GetData()[i];
            shown.insert({o.ref, o.status, o.traded});
        }
        EXPECT_EQ(shown, held);

        std::multiset<std::string> heldTrades, shownTrades;
        for (const TradeFrame& f : x.trades) heldTrades.insert(f.Get("tradeId"));
        for (int32_t i = 0; i < book.trades.GetCount(); ++i) shownTrades.insert(book.trades.GetData()[i].tradeId);
        EXPECT_EQ(shownTrades, heldTrades);

        std::map<std::string, int> heldLots, shownLots;
        for (const TradeFrame& f : x.positions)
            heldLots[f.Get("code") + f.Get("direction")] += std::atoi(f.Get("volume").c_str());
        for (int32_t i = 0; Positions && i < Positions->GetCount(); ++i) {
            const InvestorPosition_Lite& p = Positions->GetData()[i];
            shownLots[std::string(p.code) + p.direction] += p.volume;
        }
        std::erase_if(heldLots, [](const auto& e) { return e.second == 0; });
        EXPECT_EQ(shownLots, heldLots);
    }

    std::unique_ptr<FaultRelay> relay;
    std::string commodity;
    // The high-resolution counter, and the longest call the tests made.
    static int64_t Now()
    {
        int64_t count = 0;
        QueryPerformanceCounter(&count);
        return count;
    }
    int64_t longestCall = 0;
};

}  // namespace

TEST_F(LinkFaults, AfterEachFaultTheTerminalTheExchangeAndTheOrdersSentAgree)
{
    LogInThroughRelay();
    if (HasFatalFailure()) return;
    struct Fault {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Fault> faults = {
        {"a silence shorter than the reply wait: the answers come late and are used",
         [this] {
             relay->Silence(true);
             const std::string ref = Buy();
             Refresh();
             wintest::RunFor(kReplyWaitMs / 3);
             EXPECT_EQ(Order(ref), nullptr) << "nothing came through the silence";
             relay->Silence(false);
             ASSERT_TRUE(WaitFor([&] { return Order(ref) && Order(ref)->traded == 1; }));
             ASSERT_TRUE(ChainDone());
             EXPECT_FALSE(Told("未应答"));
         }},
        {"a silence longer than the reply wait: given up, the user told, the old book kept, the next 刷新 heals",
         [this] {
             const int32_t before = TradeBook::Instance().orders.GetCount();
             relay->Silence(true);
             Refresh();
             const std::string ref = Buy();
             ASSERT_TRUE(WaitFor([&] { return OrderShownUnknown(ref) && Panel().XPButton4->Tag == 0; }));
             EXPECT_TRUE(Told("交易服务器未应答"));
             EXPECT_EQ(TradeBook::Instance().orders.GetCount(), before + 1) << "the book on screen stays";
             relay->Silence(false);
             boxes.clear();
             Refresh();
             ASSERT_TRUE(ChainDone());
             EXPECT_FALSE(Told("前次查询尚未完成"));
             ASSERT_NE(Order(ref), nullptr);
             EXPECT_EQ(Order(ref)->traded, 1);
         }},
        {"the link closed after the order reached the exchange: unknown, never 'not sent', settled after the relink",
         [this] {
             const size_t from = JournalLength();
             const size_t held = AskExchange(exchange.port).orders.size();
             relay->Hold(true);
             const std::string ref = Buy();
             ASSERT_TRUE(WaitFor([&] { return AskExchange(exchange.port).orders.size() > held; }));
             relay->CloseAll();
             relay->Hold(false);
             ASSERT_TRUE(WaitFor([&] { return OrderShownUnknown(ref); }));
             ASSERT_TRUE(Relinked(from));
             EXPECT_FALSE(Told("未连接交易服务器"));
             EXPECT_TRUE(Told("正在重新连接"));
             ASSERT_NE(Order(ref), nullptr);
             EXPECT_EQ(Order(ref)->traded, 1);
         }},
        {"garbage from the exchange: the link is dropped and made again",
         [this] {
             const size_t from = JournalLength();
             relay->Inject(std::string("\xff\xff\xff\x7f", 4) + "not a frame");
             ASSERT_TRUE(Relinked(from));
             Buy();
             ASSERT_TRUE(Quiet());
         }},
        {"a fill reported twice is booked once",
         [this] {
             relay->Duplicate(kTradeTradePush);
             const std::string ref = Buy();
             ASSERT_TRUE(WaitFor([&] { return Order(ref) && Order(ref)->traded == 1; }));
             ASSERT_TRUE(Quiet());
         }},
        {"replies in reverse order keep the newest state",
         [this] {
             relay->Hold(true);
             const std::string ref = Buy();
             // The insert's answer, the order's return, its fill and its return as filled.
             ASSERT_TRUE(WaitFor([&] { return relay->Held() >= 4; }));
             relay->Hold(false, true);
             ASSERT_TRUE(WaitFor([&] { return Order(ref) && Order(ref)->traded == 1; }));
             ASSERT_TRUE(Quiet());
             EXPECT_EQ(Order(ref)->status, '0');
         }},
        {"a fill for an order nobody sent is booked and the next 刷新 takes the exchange's word",
         [this] {
             const int32_t trades = TradeBook::Instance().trades.GetCount();
             ASSERT_TRUE(exchange.Control("push " + std::string(kAccount) + " trade tradeId=STRAY1 ref=990001 code=" +
                                            commodity + " direction=0 offset=0 hedge=1 price=100 volume=3 time=10:00:00"));
             ASSERT_TRUE(WaitFor([&] { return TradeBook::Instance().trades.GetCount() == trades + 1; }));
             Refresh();
             ASSERT_TRUE(ChainDone());
         }},
        {"a 200 KB refusal text reaches the user",
         [this] {
             relay->Inject(EncodeTradeFrame({kTradeRefusalPush, 0, {{"text", std::string(200 * 1024, 'x')}}}));
             ASSERT_TRUE(WaitFor([&] { return Told(std::string(1000, 'x')); }));
             ASSERT_TRUE(Quiet());
         }},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        boxes.clear();
        f.run();
        if (HasFatalFailure()) return;
        ExpectBooksAgree();
    }
    EXPECT_GT(TradeBook::Instance().orders.GetCount(), 5);
    int64_t frequency = 1;
    QueryPerformanceFrequency(&frequency);
    std::printf("longest order or refresh call on the interface thread: %.3f ms\n",
                1000.0 * double(longestCall) / double(frequency));
}
