// The local trade link against terminals on the loopback: in-process UDP
// peers and the tradelinkpeer program (also run as another user), the link
// on a free port of its own, its notifications kept by a window, and the
// heartbeat's and silence's times from an injected tick count.
#include "../marketdata/market_fixture.h"
#include "link_peer.h"

#include "foundation/user_folder.h"
#include "marketdata/market_data.h"
#include "marketdata/stock_lookup.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace testing_support;
using namespace market_fixture;
using namespace link_peer;

namespace {

std::atomic<uint32_t> ticks{1000000};
DWORD FixedTicks() { return ticks.load(); }

class TradeLink : public MarketTree {
protected:
    void SetUp() override
    {
        saved = UserFolder;
        SetUserFolder((tree.Path("user") + "/").c_str());
        ticks = 1000000;
        SetTickSource(FixedTicks);
        notices.clear();
        window = MakeNoticeWindow();
        ASSERT_TRUE(window);
        ASSERT_TRUE(StartLink(window));
    }
    void TearDown() override
    {
        StopTradeLink();
        SetTickSource(nullptr);
        if (window) DestroyWindow(window);
        SetUserFolder(saved.c_str());
        MarketTree::TearDown();
    }
    // Links the peer as process pid.
    void Link(const Peer& p, uint32_t pid = 500)
    {
        p.Send(Login(pid));
        const Bytes answer = p.Receive();
        ASSERT_EQ(Tag(answer), "ACP|");
        ASSERT_EQ(GetTradeLinkState().peerPort, p.port);
    }
    // Lets the posted notifications arrive (they are queued already).
    void Drain() { wintest::RunFor(1); }
    std::vector<int32_t> OrderRefs(const char* code)
    {
        ORDERMARK rows[8] = {};
        GetTradeLinkRows(STKPTR(), code, "", nullptr, 0, rows, 8);
        std::vector<int32_t> refs;
        for (const ORDERMARK& r : rows)
            if (r.head[16]) refs.push_back(Get<int32_t>(reinterpret_cast<const uint8_t*>(&r) + 48));
        return refs;
    }

    HWND window = nullptr;
    std::string saved;
};

}  // namespace

TEST_F(TradeLink, OneTerminalIsLinkedUntilItsSilenceForgetsIt)
{
    Peer a, b;
    a.Send(Login(500));
    Bytes answer = a.Receive();
    ASSERT_EQ(Tag(answer), "ACP|");
    EXPECT_EQ(answer.size(), 8u);
    EXPECT_EQ(Get<uint32_t>(answer.data() + 4), GetCurrentProcessId());
    EXPECT_EQ(GetTradeLinkState().peerProcess, 500u);
    // Another port, or the same port with another process, is refused; the
    // first terminal stays linked.
    b.Send(Login(501));
    EXPECT_EQ(Tag(b.Receive()), "ERR|");
    a.Send(Login(777));
    EXPECT_EQ(Tag(a.Receive()), "ERR|");
    EXPECT_EQ(GetTradeLinkState().peerPort, a.port);
    // Its repeated login keeps it alive.
    EXPECT_TRUE(a.Sync(500).empty());
    a.Send(Position(1, 0, "cu1405"));
    a.Sync(500);
    ASSERT_EQ(GetTradeLinkState().positionCount, 1);
    Drain();
    notices.clear();

    // 15 s of silence: the rows go, the charts are told, the port is free.
    ticks += 15000;
    ASSERT_TRUE(WaitFor([] { return GetTradeLinkState().peerPort == 0; }));
    EXPECT_EQ(GetTradeLinkState().positionCount, 0);
    ASSERT_TRUE(WaitFor([] { return Count(kTradeLinkBookChanged) == 1; }));
    b.Send(Login(501));
    EXPECT_EQ(Tag(b.Receive()), "ACP|");
    EXPECT_EQ(GetTradeLinkState().peerPort, b.port);
    // The terminal's goodbye forgets it at once.
    b.Send(Tagged("ERR|", 4));
    ASSERT_TRUE(WaitFor([] { return GetTradeLinkState().peerPort == 0; }));
}

TEST_F(TradeLink, ShortLoginsAndOtherTagsFromStrangersAreIgnored)
{
    Peer a, stranger;
    Bytes shortLogin = Login(500);
    shortLogin.resize(7);
    a.Send(shortLogin);
    Link(a);  // the first answer is the full login's
    stranger.Send(Position(1, 0, "cu1405"));
    stranger.Send(Pick("cu1405"));
    Bytes shortPick = Pick("cu1405");
    shortPick.resize(65);
    a.Send(shortPick);
    a.Sync(500);
    Drain();
    EXPECT_EQ(GetTradeLinkState().positionCount, 0);
    EXPECT_EQ(Count(kTradeLinkShowContract), 0);
    EXPECT_EQ(Count(kTradeLinkBookChanged), 0);
}

TEST_F(TradeLink, PositionBatchesFillTheTableWhenComplete)
{
    Peer a;
    Link(a);
    a.Send(Position(3, 0, "cu1405", '0', 2, 70000000));
    a.Sync(500);
    EXPECT_EQ(GetTradeLinkState().positionCount, 0);
    a.Send(Position(3, 1, "cu1406", '1', 3, 71000000));
    a.Send(Position(3, 2, "CU1405", '1', 4, 72000000));
    a.Sync(500);
    Drain();
    EXPECT_EQ(GetTradeLinkState().positionCount, 3);
    EXPECT_EQ(Count(kTradeLinkBookChanged), 1);
    // The rows of a code (either code, any case), whole, in batch order;
    // slots not filled stay as they were.
    POSITIONMARK rows[4];
    std::memset(rows, 0x5A, sizeof rows);
    GetTradeLinkRows(STKPTR(), "CU1405", "zz", rows, 4, nullptr, 0);
    EXPECT_EQ(rows[0].volume, 2);
    EXPECT_EQ(rows[0].price, 70000000);
    EXPECT_EQ(rows[0].direction, '0');
    EXPECT_EQ(Get<uint16_t>(reinterpret_cast<const uint8_t*>(&rows[0])), 3);  // the batch total
    EXPECT_EQ(std::string(rows[1].head + 16), "CU1405");
    EXPECT_EQ(rows[1].volume, 4);
    EXPECT_EQ(uint8_t(rows[2].head[0]), 0x5A);
    std::memset(rows, 0, sizeof rows);
    GetTradeLinkRows(STKPTR(), "xx", "cu1406", rows, 1, nullptr, 0);
    EXPECT_EQ(rows[0].volume, 3);

    // A short row is dropped; a total of 0 empties the table at once.
    Bytes shortRow = Position(1, 0, "cu1405");
    shortRow.resize(67);
    a.Send(shortRow);
    a.Sync(500);
    EXPECT_EQ(GetTradeLinkState().positionCount, 3);
    a.Send(Position(0, 0, ""));
    a.Sync(500);
    Drain();
    EXPECT_EQ(GetTradeLinkState().positionCount, 0);
    EXPECT_EQ(Count(kTradeLinkBookChanged), 2);

    // Capacity grows by 64 rows and never shrinks; an index beyond the
    // total is dropped.
    for (uint16_t i = 0; i < 65; ++i) a.Send(Position(65, i, "cu1405"));
    a.Sync(500);
    EXPECT_EQ(GetTradeLinkState().positionCount, 65);
    EXPECT_EQ(GetTradeLinkState().positionCapacity, 128);
    for (uint16_t i = 0; i < 10; ++i) a.Send(Position(10, i, "cu1405"));
    a.Send(Position(10, 10, "cu1405"));
    a.Sync(500);
    EXPECT_EQ(GetTradeLinkState().positionCount, 10);
    EXPECT_EQ(GetTradeLinkState().positionCapacity, 128);
}

TEST_F(TradeLink, OrderRowsAreSortedByReference)
{
    Peer a;
    Link(a);
    a.Send(Order(3, 0, "cu1405", 7, 3500200));
    a.Send(Order(3, 1, "cu1405", 3));
    a.Send(Order(3, 2, "cu1405", 5));
    Bytes shortOrder = Order(1, 0, "cu1405", 9);
    shortOrder.resize(71);
    a.Send(shortOrder);
    a.Sync(500);
    EXPECT_EQ(OrderRefs("cu1405"), (std::vector<int32_t>{3, 5, 7}));
    ORDERMARK rows[4] = {};
    GetTradeLinkRows(STKPTR(), "cu1405", "", nullptr, 0, rows, 4);
    EXPECT_EQ(rows[2].price, 3500200);
    EXPECT_EQ(std::string(rows[2].head + 4, 4), "SHFE");
    // Forgetting the terminal empties the rows.
    ResetTradeLinkPeer();
    EXPECT_TRUE(OrderRefs("cu1405").empty());
}

TEST_F(TradeLink, SubscriptionListsKeepWholeRecordsUpToSixtyFour)
{
    Peer a;
    Link(a);
    uint8_t records[kTradeLinkMaxRecords * kTradeLinkRecord];
    int32_t count = -1;
    struct Case {
        size_t bytes;
        int32_t kept;
        bool notice;
    } cases[] = {
        {48, 1, true},            // one record
        {40, 0, true},            // none, and the list still empties
        {4 + 44 * 70, 64, true},  // the first 64
        {4 + 44 * 2 + 20, 2, true},
        {4 + 44 * 93 + 4, 2, false},  // over 4096 bytes: not received at all
    };
    for (const Case& c : cases) {
        Bytes d = Tagged("SSB|", c.bytes);
        for (size_t k = 0; 4 + 44 * (k + 1) <= c.bytes; ++k)
            d[4 + 44 * k + 12] = uint8_t('A' + k % 26);
        notices.clear();
        a.Send(d);
        a.Sync(500);
        Drain();
        GetTradeLinkSubscriptions(records, &count);
        EXPECT_EQ(count, c.kept) << c.bytes;
        EXPECT_EQ(Count(kTradeLinkSubscriptions), c.notice ? 1 : 0) << c.bytes;
        if (count > 1) {
            EXPECT_EQ(records[44 + 12], 'B') << c.bytes;
        }
    }
}

TEST_F(TradeLink, PicksGoBothWays)
{
    Peer a;
    // Nothing goes out while no terminal is linked.
    SendTradeLinkCode("cu1405", "", 0, 0);
    Link(a);
    a.Send(Pick("SR405"));
    a.Sync(500);
    ASSERT_TRUE(WaitFor([] { return Count(kTradeLinkShowContract) == 1; }));
    EXPECT_EQ(notices.back().code, "SR405");

    SendTradeLinkCode("SR1405", "SR405", '1', 5321.5);
    const Bytes d = a.Receive();
    ASSERT_EQ(d.size(), 66u);
    EXPECT_EQ(Tag(d), "COD|");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data() + 16)), "SR1405");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data() + 48)), "SR405");
    EXPECT_EQ(d[56], '1');
    EXPECT_EQ(d[57], 0);
    EXPECT_EQ(Get<double>(d.data() + 58), 5321.5);
    for (size_t i = 4; i < 16; ++i) EXPECT_EQ(d[i], 0) << i;
}

TEST_F(TradeLink, SilentTerminalsGetHeartbeatsUntilTheyAnswer)
{
    Peer a, stranger;
    Link(a);
    ticks += 2999;
    EXPECT_TRUE(a.Sync(500).empty());  // the login refreshed it
    ticks += 3000;
    // After every receive and time-out: about twice a second.
    for (int i = 0; i < 2; ++i) {
        const Bytes d = a.Receive();
        ASSERT_EQ(Tag(d), "CHK|");
        EXPECT_EQ(Get<uint32_t>(d.data() + 4), GetCurrentProcessId());
    }
    // The answer is handled before the stranger's refusal goes out; what
    // the terminal was sent until then is taken away.
    a.Send(Tagged("ASR|", 4));
    stranger.Send(Login(9));
    ASSERT_EQ(Tag(stranger.Receive()), "ERR|");
    while (!a.Receive(0).empty()) {
    }
    // Not yet 3 s since the answer: after two more rounds nothing came.
    ticks += 2999;
    for (int i = 0; i < 2; ++i) {
        stranger.Send(Login(9));
        ASSERT_EQ(Tag(stranger.Receive()), "ERR|");
    }
    EXPECT_TRUE(a.Receive(0).empty());
    ticks += 1;
    EXPECT_EQ(Tag(a.Receive()), "CHK|");
}

TEST_F(TradeLink, StoppingSaysGoodbyeAndEndsTheThread)
{
    Peer a;
    Link(a);
    a.Send(Position(1, 0, "cu1405"));
    a.Sync(500);
    EXPECT_TRUE(StopTradeLink());
    EXPECT_EQ(Tag(a.Receive()), "ERR|");
    const TradeLinkState s = GetTradeLinkState();
    EXPECT_FALSE(s.running);
    EXPECT_FALSE(s.bound);
    EXPECT_EQ(s.peerPort, 0);
    EXPECT_EQ(s.positionCount + s.positionCapacity, 0);
    // Started again it takes a terminal as before.
    ASSERT_TRUE(StartLink(window));
    Link(a);
}

TEST_F(TradeLink, APortInUseLeavesTheLinkOff)
{
    Peer holder;
    StopTradeLink();
    ConfigureMgr::Instance()->SetInt(7, "Parameter", "Linkport", holder.port);
    ASSERT_TRUE(StartTradeLink(window));
    ASSERT_TRUE(WaitFor([] { return !GetTradeLinkState().running; }));
    EXPECT_FALSE(GetTradeLinkState().bound);
}

// ---- the quote snapshot ----

class TradeLinkQuote : public TradeLink {
protected:
    void SetUp() override
    {
        TradeLink::SetUp();
        std::string names, aliases;
        for (const char* code : {"cu1405", "cu1406"}) names += StockRecord(0, code, "沪铜");
        aliases = std::string("cu1405") + std::string(15, '\0') + std::string(21, '\0');
        WriteBytes(DataFile("SHFE", "nametbl.vm"), names);
        WriteBytes(DataFile("SHFE", "nametble.vm"), aliases);
        MarketSpec shfe{2100, 1, "上期所", "SHFE", 50, 900, 1500};
        shfe.types = {{100, "C", {{900, 1130}, {1330, 1500}}}};
        BuildMarkets({shfe});
        ASSERT_TRUE(MarketTable[0]->Load(true, false));
    }
};

TEST_F(TradeLinkQuote, TheSnapshotCarriesTheRecordsWordsInTheirPlaces)
{
    // A quote record with a distinct value in every byte.
    STKREAL q;
    auto* r = reinterpret_cast<uint8_t*>(&q);
    for (size_t i = 0; i < sizeof q; ++i) r[i] = uint8_t(i * 7 + 1);
    const double volume = 250.0, interest = 5000.0;
    std::memcpy(r + 50, &volume, 8);
    std::memcpy(r + 62, &interest, 8);

    // The snapshot as the terminal reads it, made by hand.
    uint8_t expected[188] = {'Q', 'T', 'E', '|', 1, 3, 0, 0, 'c', 'u', '1', '4', '0', '5'};
    auto copy = [&](size_t at, size_t from, size_t n) { std::memcpy(expected + at, r + from, n); };
    copy(44, 0, 4);
    copy(48, 4, 4);
    copy(52, 12, 4);
    copy(56, 38, 4);
    copy(60, 42, 4);
    copy(64, 46, 4);
    copy(68, 24, 4);
    copy(72, 28, 4);
    copy(76, 242, 4);
    copy(80, 242, 4);
    expected[84] = 250;
    copy(88, 58, 4);
    copy(92, 8, 4);
    std::memcpy(expected + 96, &interest, 8);
    for (size_t i = 0; i < 5; ++i) {
        copy(104 + 8 * i, 82 + 8 * i, 8);
        copy(144 + 8 * i, 162 + 8 * i, 8);
    }
    const uint8_t tail[4] = {0x00, 0xF0, 0xFF, 0xFF};
    std::memcpy(expected + 184, tail, 4);

    uint8_t built[188];
    ASSERT_TRUE(BuildTradeLinkQuote(STKPTR(0, 0, 0), q, built));
    EXPECT_EQ(Hex({reinterpret_cast<const char*>(built), 188}), Hex({reinterpret_cast<const char*>(expected), 188}));
    // Out-of-range amounts become 0, not undefined conversions.
    const double huge = 1e300, nan = std::nan("");
    std::memcpy(r + 50, &huge, 8);
    std::memcpy(r + 62, &nan, 8);
    ASSERT_TRUE(BuildTradeLinkQuote(STKPTR(0, 0, 0), q, built));
    EXPECT_EQ(Get<int32_t>(built + 84), 0);
    EXPECT_EQ(Get<double>(built + 96), 0.0);
    // An instrument without a trade code has no snapshot.
    EXPECT_FALSE(BuildTradeLinkQuote(STKPTR(0, 0, 1), q, built));

    // Sent only to a linked terminal, only for an instrument with a code.
    Peer a;
    SendTradeLinkQuote(STKPTR(0, 0, 0), q);
    Link(a);
    SendTradeLinkQuote(STKPTR(0, 0, 1), q);
    SendTradeLinkQuote(STKPTR(0, 0, 0), q);
    const Bytes d = a.Receive();
    ASSERT_EQ(d.size(), 188u);
    EXPECT_EQ(Tag(d), "QTE|");
    a.Send(Tagged("ERR|", 4));
    ASSERT_TRUE(WaitFor([] { return GetTradeLinkState().peerPort == 0; }));
    SendTradeLinkQuote(STKPTR(0, 0, 0), q);
    Link(a);  // the answer is the first thing that comes
}

// ---- the terminal program ----

namespace {

// Runs tradelinkpeer with the script; as uid (-1: ours). Its exit code.
int RunPeer(const std::string& script, const std::string& folder, int uid = -1)
{
    const std::string path = folder + "/peer.txt";
    std::ofstream(path) << script;
    const std::string port = std::to_string(GetTradeLinkState().port);
    const pid_t child = fork();
    if (child == 0) {
        // The script comes on standard input, opened before the user
        // changes: another user may not reach the test's private folder.
        const int script = open(path.c_str(), O_RDONLY);
        if (script < 0 || dup2(script, 0) != 0) _exit(5);
        if (uid >= 0 && (setgid(gid_t(uid)) != 0 || setuid(uid_t(uid)) != 0)) _exit(3);
        execl(TRADELINKPEER, TRADELINKPEER, "--port", port.c_str(), (char*)nullptr);
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(TradeLink, TheTerminalProgramLinksAndAnotherUsersIsRefused)
{
    std::filesystem::permissions(tree.Root(), std::filesystem::perms::all, std::filesystem::perm_options::add);
    const std::string script = "login 500\nexpect ACP| 20000\npos 1 0 cu1405 0 0 2 3500.2 10\nlogin 500\n"
                               "expect ACP| 20000\nerr\nlogin 500\nexpect ACP| 20000\n";
    EXPECT_EQ(RunPeer(script, tree.Root()), 0);
    // The program's terminal left (its socket closed); the next login of
    // another user's process is refused.
    ResetTradeLinkPeer();
    if (geteuid() != 0) GTEST_SKIP() << "another user's process needs root to start";
    EXPECT_EQ(RunPeer("login 600\nexpect ERR| 20000\n", tree.Root(), 65534), 0);
    EXPECT_EQ(GetTradeLinkState().peerPort, 0);
}
