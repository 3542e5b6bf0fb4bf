// The quote client and its records against the local server: the login,
// heartbeat and subscription frames byte for byte, every record type into
// the market tables at their offsets, the change ring, market times and
// states, the kicked notice, the latency files and the quote latency log.
#include "../marketdata/market_fixture.h"
#include "net_peers.h"

#include "foundation/ewnd.h"
#include "foundation/mem_heap.h"
#include "marketdata/stock_lookup.h"
#include "network/latency_log.h"
#include "network/net_messages.h"
#include "network/quote_latency.h"
#include "network/quote_records.h"
#include "network/realdata_clnt.h"
#include "network/service_rights.h"
#include "network/socket_window.h"
#include "marketdata/options_data_center.h"
#include "platform/windows/app.h"
#include "platform/system/clock.h"
#include "platform/files/profile.h"
#include "platform/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace market_fixture;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

std::string U16(uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string F64(double v) { return std::string(reinterpret_cast<const char*>(&v), 8); }
std::string F32(float v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string Code(const std::string& c) { return c + std::string(21 - c.size(), '\0'); }
std::string Record(uint8_t type, const std::string& body) { return U16(uint16_t(type | body.size() << 6)) + body; }

struct Level {
    int32_t price;
    uint32_t volume;
};

// A quote record with depth (extended: with the settlement after the last price).
std::string Depth(uint8_t type, const std::string& code, int32_t last, double volume, std::vector<Level> bids,
                  std::vector<Level> asks, int32_t settle = 0, uint16_t key = 2000, uint32_t time = 93001)
{
    const bool ext = type == 5 || type == 6;
    std::string b = U16(key) + U32(time) + U32(uint32_t(last + 10)) + U32(uint32_t(last - 10)) + U32(uint32_t(last));
    if (ext) b += U32(uint32_t(settle));
    b += F64(volume) + U32(555) + F64(volume * 100) + F32(2.0f) + Code(code) + U32(4242);
    for (const Level& l : bids) b += U32(uint32_t(l.price)) + U32(l.volume);
    for (const Level& l : asks) b += U32(uint32_t(l.price)) + U32(l.volume);
    return Record(type, b);
}

struct Seen {
    WPARAM wParam;
    LPARAM lParam;
    CHANGEENTRY entry;  // copied during the call
};

class MainWindow : public EWnd {
public:
    MainWindow() { Create(0, 0, 0, 0, 0, 0, nullptr); }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_NET_DATA_EVENT || msg == WM_NET_CONNECTION_LOST) {
            Seen s{wParam, lParam, {}};
            if (msg == WM_NET_DATA_EVENT && (wParam >> 16) == 1) s.entry = *reinterpret_cast<CHANGEENTRY*>(lParam);
            (msg == WM_NET_DATA_EVENT ? events : lost).push_back(s);
        }
        return EWnd::WindowProc(msg, wParam, lParam);
    }
    std::vector<Seen> events, lost;
};

class QuoteClient : public MarketTree {
protected:
    void SetUp() override
    {
        InitApplication(nullptr, nullptr);
        CreateSocketWindow();
        NetNotifyWindow = window.window;
        MarketSpec futures{2000, 1, "上期所", "SHFE", 10, 900, 1500};
        futures.types = {{100, "CU", {{900, 1130}, {1330, 1500}}}, {10, "ZS", {}}, {130, "P", {}}};
        MarketSpec test{7000, 1, "测试", "TST", 4, 900, 1500};
        test.types = {{100, "T", {}}};
        WriteBytes(DataFile("SHFE", "nametbl.vm"),
                   StockRecord(0, "CU2409", "a") + StockRecord(1, "IDX", "b") + StockRecord(2, "PT", "c") +
                       StockRecord(0, "OPT1", "d"));
        WriteBytes(DataFile("TST", "nametbl.vm"), StockRecord(0, "GOTZ", "t"));
        BuildMarkets({futures, test});
        ASSERT_TRUE(MarketTable[0]->Load(true, false));
        ASSERT_TRUE(MarketTable[1]->Load(true, false));
        market = MarketTable[0];
        DATETIME t;
        t.FromYmdHms(20261214, 93000);
        market->status = 2;
        market->SetMarketTime(t);
        LoginSessionId = 0x5EED;
    }
    void TearDown() override
    {
        NetNotifyWindow = nullptr;
        SetNetCommandLine({});
        ResetLatencyTestSwitch();
        ClearLatencyLog();
        MarketTree::TearDown();
    }
    STKREAL& Real(const char* code) { return market->reals[FindStockInMarket(code, 0)->index]; }
    void UseServer(int port)
    {
        WritePrivateProfileStringA("Server", "dsAddr", "127.0.0.1", ".\\Server.ini");
        WritePrivateProfileStringA("Server", "Port2", std::to_string(port).c_str(), ".\\Server.ini");
    }
    static bool Closed(void* c) { return static_cast<TRealDataClnt*>(c)->GetHandle() == INVALID_SOCKET; }

    MainWindow window;
    TMarketData* market = nullptr;
};

std::string On(int type, const std::string& actions) { return "on " + std::to_string(type) + "\n" + actions + "end\n"; }
std::string Frame(int type, const std::string& body, const std::string& options = "")
{
    return "frame " + std::to_string(type) + " " + netpeers::Hex(body) + " " + options + "\n";
}

TEST_F(QuoteClient, LoginHeartbeatAndSubscriptionFramesByteForByte)
{
    netpeers::LocalServer server("", tree.Root());
    UseServer(server.Port());
    TRealDataClnt client;
    char user[16] = "alice";
    ASSERT_EQ(client.ConnectAndLogin(user), 1);
    EXPECT_EQ(client.SendHeartbeat(), 1);
    auto* empty = new EArray<STKMS>;
    EXPECT_EQ(client.Subscribe(empty, 0), 0);
    auto* two = new EArray<STKMS>;
    two->Add(STKMS(1, 0));
    two->Add(STKMS::FromSTKPTR(STKPTR(0, 2, 3)));
    EXPECT_EQ(client.Subscribe(two, 1), 0);
    EXPECT_EQ(client.Subscription(), two);
    // Two keys from one handle with different type bytes are one key.
    EXPECT_TRUE(STKMS::FromSTKPTR(STKPTR(0, 1, 3)).Equals(STKMS::FromSTKPTR(STKPTR(0, 2, 3))));

    ASSERT_TRUE(wintest::RunUntil([](void* s) { return static_cast<netpeers::LocalServer*>(s)->Received(100).size() == 2; },
                                  &server, 60000));
    const std::string login = "2667010056000000" "0000" "0100" "ed5e0000" + netpeers::Hex(std::string("alice") + std::string(11, '\0')) +
                              std::string(128, '0');
    EXPECT_EQ(server.Received(103).at(0), login);
    EXPECT_EQ(server.Received(1).at(0), "26010100000000000000");
    std::string head = "2664010006040000" "0000";
    EXPECT_EQ(server.Received(100).at(0), head + std::string(2048, '0') + "0000" "0000" "0000");
    // Keys go out with the market key in place of the index.
    EXPECT_EQ(server.Received(100).at(1), head + netpeers::Hex(U16(7000) + U16(0) + U16(2000) + U16(3)) +
                                              std::string(2048 - 16, '0') + "0200" "0100" "0000");
    client.Close();
}

TEST_F(QuoteClient, AnIdleClientIsNotToldToWriteAgainAndAgain)
{
    struct Counting : TRealDataClnt {
        void OnWrite(int e) override
        {
            ++writes;
            TRealDataClnt::OnWrite(e);
        }
        int writes = 0;
    };
    netpeers::LocalServer server("", tree.Root());
    UseServer(server.Port());
    Counting client;
    char user[16] = "alice";
    ASSERT_EQ(client.ConnectAndLogin(user), 1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(client.SendHeartbeat(), 1);
    ASSERT_TRUE(wintest::RunUntil([](void* s) { return static_cast<netpeers::LocalServer*>(s)->Received(1).size() == 5; },
                                  &server, 60000));
    wintest::RunFor(300);
    // A notice after the selection and one after each burst received (the
    // receive selects again); nothing was left queued, so no more. A client
    // that selects again on every notice spins through thousands here.
    EXPECT_LT(client.writes, 10);
    EXPECT_EQ(client.PendingLength(), 0);
    EXPECT_NE(client.GetHandle(), INVALID_SOCKET);
    client.Close();
}

// Each frame comes after the client has emptied the socket and stopped
// reading: the receive that emptied it must have re-enabled the read notice.
TEST_F(QuoteClient, FramesArrivingOneByOneAfterTheSocketWasEmptiedAllArrive)
{
    // A quote frame in answer to every heartbeat.
    netpeers::LocalServer server("every 1\n" + Frame(8, Depth(1, "CU2409", 1004, 10, {{1003, 1}}, {{1005, 1}})) + "end\n",
                                 tree.Root());
    UseServer(server.Port());
    TRealDataClnt client;
    char user[16] = "u";
    ASSERT_EQ(client.ConnectAndLogin(user), 1);
    for (size_t i = 1; i <= 4; ++i) {
        ASSERT_EQ(client.SendHeartbeat(), 1);
        struct Wait {
            MainWindow* window;
            size_t count;
        } wait{&window, i};
        ASSERT_TRUE(wintest::RunUntil(
            [](void* c) {
                auto* w = static_cast<Wait*>(c);
                return w->window->events.size() >= w->count;
            },
            &wait, 60000))
            << "frame " << i;
    }
    EXPECT_EQ(window.events.size(), 4u);
    EXPECT_EQ(+Real("CU2409").last, 1004);
    EXPECT_NE(client.GetHandle(), INVALID_SOCKET);
    client.Close();
}

TEST_F(QuoteClient, MoreThanThePendingLimitClosesTheClient)
{
    netpeers::LocalServer server("rcvbuf 4096\n" + On(103, "noread\n"), tree.Root());
    UseServer(server.Port());
    TRealDataClnt client;
    char user[16] = "u";
    ASSERT_EQ(client.ConnectAndLogin(user), 1);
    int calls = 0;
    while (client.Subscribe(new EArray<STKMS>, 0) == 0 && ++calls < 100000) {
    }
    EXPECT_EQ(client.GetHandle(), INVALID_SOCKET);
    EXPECT_EQ(client.SendHeartbeat(), 0);
    wintest::RunFor(100);
    ASSERT_EQ(window.lost.size(), 1u);
    EXPECT_EQ(window.lost[0].wParam, 0u);
    EXPECT_EQ(window.lost[0].lParam, 1);
}

TEST_F(QuoteClient, RecordsUpdateTheTablesAtTheirOffsets)
{
    std::string body;
    // Stored first ask and bid are 0: the trade is classified by the record's
    // own: (1005 + 1000) / 2 = 1002 < 1004, a buy.
    body += Depth(2, "cu2409", 1004, 10, {{1000, 3}, {999, 4}, {998, 5}, {997, 6}, {996, 7}},
                  {{1005, 8}, {1006, 9}, {1007, 1}, {1008, 2}, {1009, 3}});
    body += Record(7, "abcde");                                     // unknown: skipped by its length
    body += Record(1, std::string(50, '\0'));                       // too short for its type: skipped
    body += Depth(1, "NOSUCH", 1, 1, {{1, 1}}, {{1, 1}});           // unknown instrument
    body += Depth(5, "PT", 2000, 7, {{1999, 1}}, {{2001, 1}}, 1995);  // extended, a price-tick type
    // Index record: high, low, last, volume, amount, counters.
    body += Record(10, U16(2000) + U32(93002) + U32(3010) + U32(2990) + U32(3000) + F64(500) + F64(1e6) +
                           std::string(6, '\0') + U16(11) + U16(12) + U16(13) + std::string(4, '\0') + Code("IDX"));
    // Instrument information with no previous settlement.
    std::string info = U16(2000) + U32(4000) + U32(0) + std::string(24, '\x01') + Code("CU2409") + std::string(8, '\x07') +
                       std::string(8, '\0');
    body += Record(11, info);
    netpeers::LocalServer server(On(103, Frame(8, body)), tree.Root());
    UseServer(server.Port());
    TRealDataClnt client;
    char user[16] = "u";
    ASSERT_EQ(client.ConnectAndLogin(user), 1);
    ASSERT_TRUE(wintest::RunUntil([](void* w) { return static_cast<MainWindow*>(w)->events.size() >= 4; }, &window, 60000));
    wintest::RunFor(50);

    const STKREAL& cu = Real("CU2409");
    EXPECT_EQ(+cu.high, 1014);
    EXPECT_EQ(+cu.low, 994);
    EXPECT_EQ(+cu.last, 1004);
    EXPECT_EQ(+cu.volume, 10.0);
    EXPECT_EQ(+cu.openInterest, 555u);
    EXPECT_EQ(+cu.amount, 1000.0);
    EXPECT_EQ(+cu.lastVolume, 2.0f);
    EXPECT_EQ(+cu.settleShown, 4242);
    EXPECT_EQ(+cu.bids[4].price, 996);
    EXPECT_EQ(+cu.asks[4].volume, 3u);
    EXPECT_EQ(+cu.bids[5].price, 0);  // beyond the record's depth
    // Changed at 09:30:01 by the market clock.
    EXPECT_EQ(cu.time[0] & 63, 1);
    EXPECT_EQ((cu.time[0] >> 6 | cu.time[1] << 2) & 63, 30);
    EXPECT_EQ(+cu.prevClose, 4000);
    EXPECT_EQ(+cu.prevSettle, 4000);  // taken from the previous close
    EXPECT_EQ(cu.field246[0], 7);

    const STKREAL& pt = Real("PT");
    EXPECT_EQ(+pt.settlement, 1995);
    EXPECT_EQ(+pt.last, 2000);
    EXPECT_EQ(+pt.volume, 7.0);
    EXPECT_EQ(+pt.asks[0].price, 2001);

    const STKREAL& idx = Real("IDX");
    EXPECT_EQ(+idx.last, 3000);
    EXPECT_EQ(+idx.volume, 500.0);
    EXPECT_EQ(+idx.amount, 1e6);
    EXPECT_EQ(+idx.counters[2], 13);

    ASSERT_EQ(window.events.size(), 4u);
    EXPECT_EQ(window.events[0].wParam, 0x10005u);
    EXPECT_EQ(window.events[0].entry.flags, kChgLast | kChgBid1 | kChgAsk1 | kChgBidDeep | kChgAskDeep | kChgTick | kChgBuy);
    EXPECT_EQ(window.events[0].entry.stock.Packed(), STKPTR(FindStockInMarket("CU2409", 0)).Packed());
    EXPECT_EQ(window.events[1].entry.flags & (kChgSettle | kChgTick), kChgSettle | kChgTick);
    EXPECT_EQ(window.events[2].entry.flags, kChgLast | kChgTick);
    EXPECT_EQ(window.events[3].wParam, 0x10006u);
    EXPECT_EQ(window.events[3].entry.flags, kChgSettle);
    client.Close();
}

TEST_F(QuoteClient, TicksTheirSideAndDepthOfIndexTypes)
{
    QuoteRecordContext ctx;
    auto feed = [&](const std::string& body) {
        DispatchQuoteBody(ctx, reinterpret_cast<const uint8_t*>(body.data()), int(body.size()), kFrameQuoteRecords);
        return window.events.back().entry.flags;
    };
    feed(Depth(1, "CU2409", 1000, 10, {{999, 5}}, {{1001, 5}}));
    // Stored ask 1001 at or below the last: a buy; the snapshot moves on.
    uint32_t f = feed(Depth(1, "CU2409", 1001, 12, {{1000, 5}}, {{1002, 6}}));
    EXPECT_EQ(f & (kChgTick | kChgBuy | kChgSell | kChgAskVol1), kChgTick | kChgBuy | kChgAskVol1);
    EXPECT_EQ(market->snapshots[0].last[0], 1000);
    EXPECT_EQ(market->snapshots[0].ask[0], 1001);
    // A lower volume with the same last price is no tick.
    f = feed(Depth(1, "CU2409", 1001, 11, {{1000, 5}}, {{1002, 6}}));
    EXPECT_EQ(f & kChgTick, 0u);
    EXPECT_EQ(market->snapshots[0].last[1], 0);
    // Stored bid at or above the last: a sell.
    f = feed(Depth(1, "CU2409", 1000, 20, {{999, 5}}, {{1002, 6}}));
    EXPECT_EQ(f & (kChgBuy | kChgSell), kChgSell);
    // An index type has no depth bits.
    f = feed(Depth(1, "IDX", 5, 1, {{4, 1}}, {{6, 1}}));
    feed(Depth(1, "IDX", 5, 1, {{3, 1}}, {{7, 1}}));
    EXPECT_EQ(window.events.back().entry.flags & (kChgBid1 | kChgAsk1), 0u);

    // A last price between the stored bid and ask takes the side of the
    // half-way price, also for prices near the top of the 32-bit range,
    // whose sum does not fit in 32 bits.
    const int32_t ask = 2147483000, bid = 2147482000;
    feed(Depth(1, "CU2409", ask - 500, 30, {{bid, 5}}, {{ask, 6}}));
    f = feed(Depth(1, "CU2409", ask - 100, 31, {{bid, 5}}, {{ask, 6}}));
    EXPECT_EQ(f & (kChgBuy | kChgSell), kChgBuy) << "above half-way";
    feed(Depth(1, "CU2409", ask - 500, 32, {{bid, 5}}, {{ask, 6}}));
    f = feed(Depth(1, "CU2409", bid + 100, 33, {{bid, 5}}, {{ask, 6}}));
    EXPECT_EQ(f & (kChgBuy | kChgSell), kChgSell) << "below half-way";
}

TEST_F(QuoteClient, TheChangeRingWrapsAfter1024Records)
{
    QuoteRecordContext ctx;
    const std::string record = Depth(1, "CU2409", 1000, 10, {{999, 5}}, {{1001, 5}});
    for (int i = 0; i < kChangeRingSize + 1; ++i)
        DispatchQuoteBody(ctx, reinterpret_cast<const uint8_t*>(record.data()), int(record.size()), kFrameQuoteRecords);
    ASSERT_EQ(window.events.size(), size_t(kChangeRingSize + 1));
    EXPECT_EQ(window.events[kChangeRingSize].lParam, window.events[0].lParam);
    EXPECT_NE(window.events[1].lParam, window.events[0].lParam);
}

TEST_F(QuoteClient, MarketTimesAndStates)
{
    QuoteRecordContext ctx;
    auto feed = [&](const std::string& body) {
        DispatchQuoteBody(ctx, reinterpret_cast<const uint8_t*>(body.data()), int(body.size()), kFrameQuoteRecords);
        wintest::RunFor(30);
    };
    feed(Record(31, U16(2000) + U32(20261214) + U32(93000)));  // the clock's own time
    EXPECT_TRUE(window.events.empty());
    feed(Record(31, U16(2000) + U32(20261214) + U32(93500)));
    ASSERT_EQ(window.events.size(), 1u);
    EXPECT_EQ(window.events[0].wParam, 2u);
    EXPECT_EQ(market->marketClock.minute, 35);
    market->status = 3;
    market->newDay = 0;
    feed(Record(31, U16(2000) + U32(20261215) + U32(90000)));
    ASSERT_EQ(window.events.size(), 3u);
    EXPECT_EQ(window.events[1].wParam, 3u);
    EXPECT_EQ(window.events[1].lParam, (0 << 8) | 2 | (3 << 16));
    EXPECT_EQ(market->newDay, 1);
    EXPECT_EQ(market->status, 2);
    // A state change posts the old and the new state; the same state nothing.
    feed(Record(32, U16(2000) + std::string(1, '\x05') + U32(20261215) + U32(150000)));
    ASSERT_EQ(window.events.size(), 4u);
    EXPECT_EQ(window.events[3].lParam, (0 << 8) | 5 | (2 << 16));
    feed(Record(32, U16(2000) + std::string(1, '\x05') + U32(20261215) + U32(150000)));
    EXPECT_EQ(window.events.size(), 4u);
    // The restart notice.
    feed(Record(40, U16(kNoticeRestart) + std::string(72, '\0')));
    ASSERT_EQ(window.events.size(), 5u);
    EXPECT_EQ(window.events[4].wParam, (2u << 16) | kNoticeRestart);
}

TEST_F(QuoteClient, OptionFields)
{
    const STKINFO* opt = FindStockInMarket("OPT1", 0);
    OptionsDataCenter* center = OptionsDataCenter::GetCenter();
    center->Clear();
    center->AddRecord(STKPTR(opt), 2000, 110);
    auto read = [&](int at, auto value) {
        std::memcpy(&value, center->GetOptionsData(STKPTR(opt))->Bytes() + at, sizeof value);
        return value;
    };
    // The style first (American), then the expiry, which it places; every
    // pushed measure at its position. An unknown id between known ones is
    // skipped.
    std::string body = U16(2000) + Code("OPT1") + U16(3003) + F64(1.7) + U16(3005) + F64(20270115) + U16(6) +
                       F64(0.25) + U16(9999) + F64(1.0);
    std::string measures = U16(2000) + Code("OPT1");
    for (uint16_t id = 3008; id <= 3013; ++id) measures += U16(id) + F64(0.5 + (id - 3008) * 0.125);
    std::string frame = Record(12, body) + Record(12, measures);
    QuoteRecordContext ctx;
    DispatchQuoteBody(ctx, reinterpret_cast<const uint8_t*>(frame.data()), int(frame.size()), kFrameQuoteRecords);
    const uint32_t expiry = (15u << 11) | (1u << 16) | (2027u << 20);
    EXPECT_EQ(read(84, int32_t()), 1);
    EXPECT_EQ(read(88, double()), 0.25);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(read(96 + 8 * i, double()), 0.5 + i * 0.125) << i;
    EXPECT_EQ(read(60, uint8_t()), 1);
    EXPECT_EQ(read(61, uint32_t()), expiry);
    EXPECT_EQ(read(65, uint32_t()), 0u) << "an American option exercises from the start";
    EXPECT_EQ(read(69, uint32_t()), expiry);
    EXPECT_EQ(read(56, int32_t()), 110) << "the expiry never lands over the kind";
    ASSERT_EQ(window.events.size(), 2u);
    EXPECT_EQ(window.events[0].entry.flags, kChgOption);

    // A European option's expiry also opens its exercise window.
    int32_t european = 0;
    ASSERT_TRUE(center->SetOptionsField(STKPTR(opt), &european, 84, 4));
    std::string again = U16(2000) + Code("OPT1") + U16(3005) + F64(20270220);
    frame = Record(12, again);
    DispatchQuoteBody(ctx, reinterpret_cast<const uint8_t*>(frame.data()), int(frame.size()), kFrameQuoteRecords);
    const uint32_t february = (20u << 11) | (2u << 16) | (2027u << 20);
    EXPECT_EQ(read(61, uint32_t()), february);
    EXPECT_EQ(read(65, uint32_t()), february);

    // An option without a record takes nothing.
    center->Clear();
    frame = Record(12, body);
    DispatchQuoteBody(ctx, reinterpret_cast<const uint8_t*>(frame.data()), int(frame.size()), kFrameQuoteRecords);
    EXPECT_EQ(center->GetOptionsData(STKPTR(opt)), nullptr);
    center->Clear();
}

TEST_F(QuoteClient, KickedNoticeOfOurSessionEndsTheConnection)
{
    std::string other = U32(0x1111) + std::string(16, '\0') + "另一个" + std::string(128 - 6, '\0');
    std::string ours = U32(0x5EED) + std::string(16, '\0') + "您已被踢出" + std::string(128 - 10, '\0');
    std::string script = On(103, Frame('4', other) + Frame(8, Depth(1, "CU2409", 1234, 1, {{1, 1}}, {{2, 1}})) +
                                     Frame('4', ours));
    netpeers::LocalServer server(script, tree.Root());
    UseServer(server.Port());
    TRealDataClnt client;
    char user[16] = "u";
    ASSERT_EQ(client.ConnectAndLogin(user), 1);
    ASSERT_TRUE(wintest::RunUntil(Closed, &client, 60000));
    wintest::RunFor(50);
    EXPECT_EQ(+Real("CU2409").last, 1234);  // the other session's notice was ignored
    ASSERT_EQ(window.lost.size(), 2u);
    EXPECT_EQ(window.lost[0].wParam, 2u);
    auto* notice = reinterpret_cast<uint8_t*>(window.lost[0].lParam);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(notice) + 20), "您已被踢出");
    MemFree(notice);
    EXPECT_EQ(window.lost[1].wParam, 0u);  // and the connection is lost
    EXPECT_EQ(window.lost[1].lParam, 1);
}

void FixedLocal(SYSTEMTIME* t)
{
    *t = SYSTEMTIME{2026, 12, 1, 14, 9, 5, 7, 45};
}

TEST_F(QuoteClient, LatencyLinesAndTheLog)
{
    SetLocalTimeSource(FixedLocal);
    SetNetCommandLine({"/latency"});
    QuoteRecordContext ctx;
    auto feed = [&](const std::string& body) {
        DispatchQuoteBody(ctx, reinterpret_cast<const uint8_t*>(body.data()), int(body.size()), kFrameQuoteRecords);
    };
    const std::string file = tree.Path("bin/Lt20261214.csv");
    // Depth records of the test instrument append a line at once: the first
    // ask carries the server's time 09:30:15 and 123 ms.
    feed(Depth(1, "GOTZ", 1, 1, {{7, uint32_t(-12)}}, {{93015, 123}}, 0, 7000));
    EXPECT_EQ(ReadBytes(file), "09, 05, 07, 045, 0007, -012, 09, 30, 15, 123\r\n");
    // Extended records go to the log; saving replaces the file.
    feed(Depth(6, "GOTZ", 1, 1, {{8, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{93016, 5}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, 0,
               7000));
    feed(Depth(5, "CU2409", 1, 1, {{8, 2}}, {{93016, 5}}));  // not the test instrument
    ASSERT_EQ(LatencyLog().size(), 1u);
    EXPECT_EQ(WriteLatencyLog(), 1);
    EXPECT_EQ(ReadBytes(file), "09, 05, 07, 045, 0008, 0002, 09, 30, 16, 005\r\n");
    ClearLatencyLog();
    EXPECT_EQ(WriteLatencyLog(), 1);
    EXPECT_EQ(ReadBytes(file), "");
    SetLocalTimeSource(nullptr);
}

// The quote latency log times every record that reaches the change ring,
// from the read that brought it, only while on; the program's start turns it
// on by the environment's file name, and its end appends one summary line
// there (nothing when off or when nothing was timed).
TEST_F(QuoteClient, TheQuoteLatencyLogTimesRecordsOnlyWhenOn)
{
    std::string body;
    for (int k = 0; k < 3; ++k) body += Depth(1, "CU2409", 1000 + k, 10 + k, {{999, 1}}, {{1001, 1}});
    body += Depth(1, "NOSUCH", 1, 1, {{1, 1}}, {{1, 1}});  // unknown: never in the ring
    const std::string file = tree.Path("latency.txt");
    struct Case {
        const char* environment;
        uint64_t timed;
    } cases[] = {{nullptr, 0}, {"", 0}, {file.c_str(), 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment ? c.environment : "(unset)");
        quote_latency::Reset();
        quote_latency::StartFromEnvironment(c.environment);
        EXPECT_EQ(quote_latency::On(), c.timed > 0);
        window.events.clear();
        netpeers::LocalServer server(On(103, Frame(8, body)), tree.Root());
        UseServer(server.Port());
        TRealDataClnt client;
        char user[16] = "u";
        ASSERT_EQ(client.ConnectAndLogin(user), 1);
        ASSERT_TRUE(wintest::RunUntil([](void* w) { return static_cast<MainWindow*>(w)->events.size() >= 3; }, &window, 60000));
        client.Close();
        const quote_latency::Summary s = quote_latency::Summarize();
        EXPECT_EQ(s.count, c.timed);
        EXPECT_EQ(quote_latency::WriteAtExit(), c.timed > 0);
        if (!c.timed) {
            EXPECT_FALSE(testing_support::Exists(file));
            continue;
        }
        // Times run from the read, so each is positive, and ordered.
        EXPECT_GT(s.max, 0.0);
        EXPECT_LE(s.p50, s.p99);
        EXPECT_LE(s.p99, s.max);
        const std::string line = quote_latency::SummaryLine(s) + "\n";
        EXPECT_EQ(ReadBytes(file), line);
        EXPECT_EQ(ReadBytes(file).rfind("quote latency: 3 records, p50 ", 0), 0u) << ReadBytes(file);
        // Appended, not replaced: the runs of a day stay side by side.
        EXPECT_TRUE(quote_latency::WriteAtExit());
        EXPECT_EQ(ReadBytes(file), line + line);
    }
    quote_latency::StartFromEnvironment(nullptr);
    quote_latency::Reset();
}

}  // namespace
