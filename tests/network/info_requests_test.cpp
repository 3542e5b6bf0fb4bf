// Request bodies of every kind, and the request ring: pacing against the
// local server, the duplicate rules on a driven tick counter, completion by
// error replies and expiry.
#include "info_peer.h"

#include "foundation/mem_heap.h"
#include "foundation/startup_env.h"
#include "marketdata/blocks.h"
#include "network/history_requests.h"
#include "network/realdata_clnt.h"
#include "network/server_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace info_peer;
using testing_support::Hex;
using testing_support::WriteBytes;

namespace {

std::string Body(const NetRequest& r, uint8_t* type = nullptr)
{
    uint8_t out[kMaxRequestBody];
    uint8_t t = 0;
    int n = BuildRequestBody(r, out, int(sizeof out), t);
    if (type) *type = t;
    return n < 0 ? std::string("refused") : std::string(reinterpret_cast<char*>(out), size_t(n));
}

NetRequest Req(uint8_t kind, const char* code = "", uint16_t market = 0)
{
    NetRequest r;
    r.kind = kind;
    r.market = market;
    std::strncpy(r.code, code, 20);
    return r;
}

void FixedUtc(SYSTEMTIME* t) { *t = SYSTEMTIME{2026, 12, 1, 14, 9, 30, 5, 250}; }

class Requests : public InfoPeer {};

TEST_F(Requests, GoldenBodiesOfEveryKind)
{
    ProgramVersion = 50000022;
    SetUtcTimeSource(FixedUtc);
    MarketTable[0]->marketClock.Set(2026, 12, 14, 10, 5, 0);
    const std::string cu = Field("cu2501", 21), key = U16(2000), none;
    struct Case {
        NetRequest r;
        int frameType;
        std::string body;
    };
    std::vector<Case> cases;
    auto add = [&](NetRequest r, int type, std::string body) { cases.push_back({r, type, body}); };
    {
        NetRequest r = Req(kReqMarketInfo);
        r.valueA = 0x11223344;
        r.valueB = 0x55667788;
        add(r, '<', U32(0x11223344) + U32(0x55667788));
    }
    add(Req(kReqMarketStates), '=', "");
    {
        NetRequest r = Req(kReqCodeTable);
        r.stamp = 0xAABBCCDD, r.stampPart = 7, r.nextIndex = 100, r.capacity = 300, r.total = 450;
        add(r, '3', U32(0xAABBCCDD) + U16(7) + key + U16(100) + U16(300) + U16(450));
    }
    const uint32_t start = MakePackTime(2026, 12, 1, 9, 1), end = MakePackTime(2026, 12, 14);
    for (auto [a, b, page] : {std::tuple{start, 0u, 500u}, {start, end, 200u}, {0u, 0u, 200u}, {0u, end, 200u}}) {
        NetRequest r = Req(kReqBars, "cu2501");
        r.selector = 4, r.valueA = a, r.valueB = b;
        add(r, 12, "\x04" + key + cu + U32(page) + U16(0) + U32(a) + U16(0) + U32(b));
    }
    {
        NetRequest r = Req(kReqTrend, "cu2501");
        r.nextIndex = 37;
        add(r, 10, key + cu + U16(37) + std::string(1, '\0'));
        r = Req(kReqRecentTicks, "cu2501");
        r.valueA = 50;
        add(r, 11, key + cu + U32(50));
        r = Req(kReqWeights, "cu2501");
        add(r, 18, key + U32(0) + cu);
        r = Req(kReqTicks, "cu2501");
        r.valueA = 2100;
        add(r, 20, key + cu + U32(2100) + U16(2000) + U32(0));
    }
    add(Req(kReqNewestVersion), 'F', U32(0));
    add(Req(kReqVersionText), '5', Field("5.0.22", 72));
    {
        NetRequest r = Req(kReqMessages);
        r.subType = 1;
        add(r, 'x', U16(1) + std::string(10, '\0'));
        r.subType = 3;
        add(r, 'x', U16(3) + std::string(10, '\0'));
        r.subType = 2, r.market = 1;  // all real-time messages
        add(r, 'x', U16(2) + U16(1) + U32(0) + U32(0));
    }
    {
        NetRequest r = Req(kReqHistoryTrend, "cu2501");
        r.valueA = end;
        add(r, 31, key + cu + U32(end) + std::string(1, '\0'));
    }
    add(Req(kReqNameTable, "", 1), 34, U16(1000) + U32(0));
    add(Req(kReqFinance, "", 0), 14, "\x01" + key + U32(MakePackTime(2026, 12, 14, 10, 5)) + U16(0));
    {
        SYSTEMTIME t;
        FixedUtc(&t);
        add(Req(kReqSpeedEcho), 'z', std::string(reinterpret_cast<char*>(&t), 16) + std::string(16, '\0'));
    }
    {
        NetRequest r = Req(kReqBondsInfo);
        r.selector = 5, r.valueA = 9;
        add(r, 'y', "\x05" + U32(9) + std::string(23, '\0'));
        r = Req(kReqBondValues, "", 1);
        r.subType = 2;  // by index: sent as mode 1 with the market's key
        add(r, '{', "\x01" + U16(1000) + std::string(21, '\0'));
        r = Req(kReqBondValues, "", 3000);
        r.subType = 1;  // by key: the value is the key
        add(r, '{', "\x01" + U16(3000) + std::string(21, '\0'));
    }
    {
        NetRequest r = Req(kReqConfigBlock);
        std::strcpy(r.fileName, "Missing.ini");  // not held locally: size and date 0
        add(r, 206, Field("Missing.ini", 32) + U32(0) + U32(0) + U32(0) + U32(32768));
        r.valueA = 70000, r.stamp = 2026121409, r.valueB = 32768;  // a later block: the server's size and date
        add(r, 206, Field("Missing.ini", 32) + U32(70000) + U32(2026121409) + U32(32768) + U32(32768));
    }
    add(Req(kReqBlockTypes), 'q', U32(0));
    {
        NetRequest r = Req(kReqBlockIndex);
        r.selector = 6;
        add(r, 'r', "\x06" + std::string(3, '\0'));
        r = Req(kReqBlockFiles);
        r.valueA = 2;
        std::string entries = "\x03" + U32(41) + U16(0) + "\x04" + U32(42) + U16(0);
        std::memcpy(r.fileName, entries.data(), entries.size());
        add(r, 'o', entries);
    }
    for (const Case& c : cases) {
        uint8_t type = 0;
        EXPECT_EQ(Hex(Body(c.r, &type)), Hex(c.body)) << "kind " << int(c.r.kind);
        EXPECT_EQ(type, c.frameType) << "kind " << int(c.r.kind);
    }
    SetUtcTimeSource(nullptr);
}

TEST_F(Requests, BodiesFromLocalFilesAndRefusals)
{
    // Stamps read from the local block files.
    std::filesystem::create_directories(tree.Path("cfg/Block"));
    WriteBytes(tree.Path("cfg/Block/BlockType.idx"), "\x11\x22\x33\x44rest");
    WriteBytes(tree.Path("cfg/Block/Block6.idx"), "\x06\x01\x02\x03\x04\x05\x06\x07\x08");
    NetRequest blockIndex = Req(kReqBlockIndex);
    blockIndex.selector = 6;
    EXPECT_EQ(Hex(Body(Req(kReqBlockTypes))), Hex("\x11\x22\x33\x44"));
    EXPECT_EQ(Hex(Body(blockIndex)), Hex("\x06\x01\x02\x03"));
    // A configuration file held locally: its size and its UTC hour.
    WriteBytes(tree.Path("cfg/Here.ini"), "12345");
    NetRequest config = Req(kReqConfigBlock);
    std::strcpy(config.fileName, "Here.ini");
    std::string body = Body(config);
    ASSERT_EQ(body.size(), 48u);
    EXPECT_EQ(Hex(body.substr(32, 4)), Hex(U32(5)));
    uint32_t date;
    std::memcpy(&date, &body[36], 4);
    EXPECT_GE(date, 2024010100u);
    EXPECT_LE(date % 100, 23u);

    // Real-time messages newer than the last one held, and a damaged file.
    NetRequest newer = Req(kReqMessages);
    newer.subType = 2, newer.market = 2;
    std::string records(2 * kMessageRecordSize, '\0');
    std::memcpy(&records[kMessageRecordSize], U32(77).data(), 4);
    // The file an older program kept in the program folder counts until the
    // user folder holds one.
    for (const char* place : {"user/RTMSG.TMP", "bin/RTMSG.TMP"}) {
        SCOPED_TRACE(place);
        std::filesystem::remove(tree.Path("user/RTMSG.TMP"));
        WriteBytes(tree.Path(place), records);
        EXPECT_EQ(Hex(Body(newer)), Hex(U16(2) + U16(2) + U32(77) + U32(0)));
    }
    WriteBytes(tree.Path("user/RTMSG.TMP"), records + std::string(2, 'x'));  // 470 bytes
    EXPECT_EQ(Hex(Body(newer)), Hex(U16(2) + U16(1) + U32(0) + U32(0)));

    // Rankings: a list of three instruments is 21 bytes, with market keys.
    auto* keys = static_cast<STKMS*>(MemAlloc(3 * sizeof(STKMS)));
    keys[0] = STKMS(0, 2), keys[1] = STKMS(1, 0), keys[2] = STKMS(0, 1);
    NetRequest list = Req(kReqSortData);
    list.selector = 3, list.keys = keys, list.capacity = 3;
    EXPECT_EQ(Hex(Body(list)), Hex("\x01" + U32(0) + U16(3) + U16(0) + U16(2000) + U16(2) + U16(1000) + U16(0) +
                                   U16(2000) + U16(1)));
    EXPECT_EQ(keys[0].market, 0);  // the request's own keys keep their market indexes
    list.selector = 10;
    EXPECT_EQ(Body(list).substr(0, 1), "\x0e");
    list.selector = 1;  // no server code
    EXPECT_EQ(Body(list), "refused");
    MemFree(keys);

    // Rankings of blocks: a whole market, one market type, a user block.
    ResetBlockTables(true);
    BLOCKINFO* block = NewUserBlock();
    ASSERT_NE(block, nullptr);
    NetRequest byBlock = Req(kReqSortData);
    byBlock.selector = 4;
    byBlock.capacity = block->blockId;
    EXPECT_EQ(Body(byBlock), "refused");
    block->kind = BLOCK_MARKET_TYPE, block->market = 1, block->type = 3;
    EXPECT_EQ(Hex(Body(byBlock)), Hex("\x02" + U32(1) + U16(1000) + U16(3)));
    block->kind = BLOCK_MARKET;
    EXPECT_EQ(Hex(Body(byBlock)), Hex("\x02" + U32(1) + U16(1000) + U16(0xFFFF)));
    byBlock.capacity = 999;  // no such block
    EXPECT_EQ(Body(byBlock), "refused");
    ResetBlockTables(true);

    EXPECT_EQ(Body(Req(99)), "refused");
    EXPECT_EQ(Body(Req(kReqLogin)), "refused");  // the client builds its own login
    NetRequest files = Req(kReqBlockFiles);
    files.valueA = 11;
    EXPECT_EQ(Body(files), "refused");
}

TEST_F(Requests, PasswordChangeCarriesTheAccountAndElevenCharacters)
{
    WritePrivateProfileStringA("Server", "UserName", "alice", UserServerIni().c_str());
    WriteUserPassword("Server", "secret");
    ASSERT_EQ(TNormalClnt::RequestChangePassword("abcdefghijkl"), 1);
    const NetRequest* sent = OldestUnansweredRequest();
    ASSERT_NE(sent, nullptr);
    uint8_t type;
    EXPECT_EQ(Hex(Body(*sent, &type)), Hex(Field("alice", 16) + Field("secret", 12) + Field("abcdefghijk", 12)));
    EXPECT_EQ(type, 30);
}

TEST_F(Requests, SpeedEchoMeansTheDelaysOfItsExchanges)
{
    WritePrivateProfileStringA("SpeedTest", "TestInterval", "10", ".\\Server.ini");
    WritePrivateProfileStringA("SpeedTest", "SpeedTestCount", "3", ".\\Server.ini");
    SetUtcTimeSource(FixedUtc);
    SYSTEMTIME sent;
    FixedUtc(&sent);
    sent.wMilliseconds = 0;  // answered as sent 250 ms before "now"
    const std::string echo = std::string(reinterpret_cast<char*>(&sent), 16) + std::string(16, '\0');
    {
        netpeers::LocalServer server(Every(122, Frame(122, echo)), tree.Root());
        TNormalClnt speed;
        EXPECT_EQ(speed.MeasureSpeed("127.0.0.1", server.Port()), 250);
        EXPECT_EQ(speed.GetHandle(), INVALID_SOCKET);
        std::vector<std::string> asked = server.Received(122);
        ASSERT_EQ(asked.size(), 3u);
        SYSTEMTIME now;
        FixedUtc(&now);
        EXPECT_EQ(asked[2].substr(20), netpeers::Hex(std::string(reinterpret_cast<char*>(&now), 16) + std::string(16, '\0')));
    }
    {
        // A reply of another type ends the test without a result.
        netpeers::LocalServer server(Every(122, Frame(5, echo)), tree.Root());
        TNormalClnt speed;
        EXPECT_EQ(speed.MeasureSpeed("127.0.0.1", server.Port()), -1);
    }
    TNormalClnt refused;
    EXPECT_EQ(refused.MeasureSpeed("127.0.0.1", netpeers::FreePort()), -1);
    EXPECT_STREQ(refused.errorText, "服务器连接失败。");
    SetUtcTimeSource(nullptr);
}

class Ring : public InfoPeer {
protected:
    int Queue(uint8_t kind, const char* code, intptr_t requester, uint32_t valueA = 0, uint32_t selector = 0)
    {
        NetRequest r = Req(kind, code);
        r.requester = requester;
        r.valueA = valueA;
        r.selector = selector;
        return QueueRequest(r);
    }
    static void Complete(uint8_t type)
    {
        NetFrameHeader h = MakeFrameHead(type, 0);
        TNormalClnt::CompleteRequest(h);
    }
    static int Waiting() { return GetRequestRingCounts().waiting; }
    static int Unanswered() { return GetRequestRingCounts().unanswered; }
};

TEST_F(Ring, FifteenInFlightAndTheSixteenthAfterAReply)
{
    // The server answers the first latest-ticks request a little later.
    std::string reply = U16(2000) + Field("c0", 21) + U32(0);
    netpeers::LocalServer server(Login() + On(11, "pause 300\n" + Frame(11, reply)), tree.Root());
    TNormalClnt client;
    Connect(server, client);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Queue(kReqRecentTicks, ("c" + std::to_string(i)).c_str(), 0, 50), i < 15 ? 1 : 0);
    EXPECT_EQ(Unanswered(), 15);
    EXPECT_EQ(Waiting(), 1);
    ASSERT_TRUE(WaitReceived(server, 11, 15));
    ASSERT_TRUE(WaitReceived(server, 11, 16));
    EXPECT_EQ(Unanswered(), 15);
    EXPECT_EQ(GetRequestRingCounts().answered, 1);
    std::vector<std::string> frames = server.Received(11);
    ASSERT_EQ(frames.size(), 16u);
    // Heads carry the next sequence numbers; the last body names "c15".
    EXPECT_EQ(frames[15].substr(20), netpeers::Hex(U16(2000) + Field("c15", 21) + U32(50)));
    EXPECT_EQ(frames[0].substr(0, 12), "260b01001b00");
}

TEST_F(Ring, DuplicateRulesOnTheTickCounter)
{
    const intptr_t view = 0x100, other = 0x200;
    // Today's ticks: the same count is dropped while waiting, unanswered or
    // answered less than a second ago.
    EXPECT_EQ(Queue(kReqTicks, "cu2501", view, 0), 1);
    EXPECT_EQ(Queue(kReqTicks, "cu2501", other, 0), 0);
    EXPECT_EQ(Unanswered(), 1);
    Complete(20);
    FakeTick() += 500;
    EXPECT_EQ(Queue(kReqTicks, "cu2501", view, 0), 0);
    EXPECT_TRUE(IsTickRequestPending("cu2501", 0, 0));
    FakeTick() += 1000;
    EXPECT_FALSE(IsTickRequestPending("cu2501", 0, 0));
    EXPECT_EQ(Queue(kReqTicks, "cu2501", view, 0), 1);
    Complete(20);

    // Weights: dropped for as long as the answer is kept.
    EXPECT_EQ(Queue(kReqWeights, "al2501", view), 1);
    Complete(18);
    FakeTick() += 600000;
    EXPECT_EQ(Queue(kReqWeights, "al2501", other), 0);
    EXPECT_EQ(Unanswered(), 0);

    // Fill the in-flight window, then rules for waiting requests.
    for (int i = 0; i < 15; ++i) ASSERT_EQ(Queue(kReqRecentTicks, ("f" + std::to_string(i)).c_str(), 0), 1);
    EXPECT_EQ(Queue(kReqRecentTicks, "f3", 0), 0);  // unanswered: dropped
    EXPECT_EQ(Waiting(), 0);
    // Two bar periods from one view: the second replaces the first.
    Queue(kReqBars, "cu2501", view, 0, 1);
    Queue(kReqBars, "cu2501", view, 0, 8);
    EXPECT_EQ(Waiting(), 1);
    EXPECT_TRUE(IsBarRequestPending("cu2501", 0, 8));
    EXPECT_FALSE(IsBarRequestPending("cu2501", 0, 1));
    Queue(kReqBars, "cu2501", other, 0, 8);  // identical from another view: dropped
    Queue(kReqBars, "al2501", other, 0, 8);  // another instrument: queued
    EXPECT_EQ(Waiting(), 2);
    // Anonymous requests never replace each other.
    Queue(kReqTicks, "zn2501", 0, 0);
    Queue(kReqTicks, "al2501", 0, 0);
    EXPECT_EQ(Waiting(), 4);
    // Trend: same instrument dropped; same view replaces.
    Queue(kReqTrend, "cu2501", view);
    Queue(kReqTrend, "cu2501", other);
    Queue(kReqTrend, "zn2501", view);
    EXPECT_EQ(Waiting(), 5);
    EXPECT_TRUE(IsTrendRequestPending("zn2501", 0));
    EXPECT_FALSE(IsTrendRequestPending("cu2501", 0));
    // Past trend days: identical dropped, another day from the view replaces.
    Queue(kReqHistoryTrend, "cu2501", view, 100);
    Queue(kReqHistoryTrend, "cu2501", other, 100);
    Queue(kReqHistoryTrend, "cu2501", view, 200);
    EXPECT_EQ(Waiting(), 6);
    // Rankings of one view: the newer replaces the older and its key list goes.
    auto* keys = static_cast<STKMS*>(MemAlloc(sizeof(STKMS)));
    EXPECT_EQ(TNormalClnt::RequestSortData(0, 3, 1, keys, view, 5), 0);
    EXPECT_EQ(TNormalClnt::RequestSortData(2, 4, 1, static_cast<STKMS*>(MemAlloc(sizeof(STKMS))), view, 6), 0);
    EXPECT_EQ(Waiting(), 7);
    EXPECT_TRUE(IsRecentTicksRequestPending("f3", 0));
}

TEST_F(Ring, ErrorRepliesCompleteAnyKindAndOtherTypesWait)
{
    Queue(kReqWeights, "cu2501", 1);
    Queue(kReqHistoryTrend, "al2501", 1, MakePackTime(2026, 12, 11));
    Queue(kReqRecentTicks, "zn2501", 1, 50);
    Complete(11);  // not the oldest's type: nothing completes
    EXPECT_EQ(Unanswered(), 3);
    Complete(2);  // the server's error answer
    EXPECT_EQ(Unanswered(), 2);
    EXPECT_TRUE(mainWindow.Of(WM_USER + 1600).empty());
    Complete(2);  // a refused past day tells the view that nothing came
    std::vector<Message> sent = mainWindow.Of(WM_USER + 1600);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].wParam, WPARAM(31) << 16);
    EXPECT_EQ(Hex(sent[0].payload), Hex(U32(0x00010000) + U32(MakePackTime(2026, 12, 11))));
    Complete(11);
    EXPECT_EQ(Unanswered(), 0);
    Complete(2);  // nothing pending: nothing happens
    EXPECT_EQ(GetRequestRingCounts().answered, 3);
}

TEST_F(Ring, UnansweredRequestsExpireAfterTwentySecondsAndAFullRingDrops)
{
    Queue(kReqWeights, "cu2501", 1);
    FakeTick() += 19999;
    Queue(kReqRecentTicks, "al2501", 1);
    EXPECT_EQ(Unanswered(), 2);
    FakeTick() += 1;
    Queue(kReqRecentTicks, "zn2501", 1);
    EXPECT_EQ(Unanswered(), 2);  // the weights request is forgotten
    // A forgotten request was never answered: it may be asked again.
    EXPECT_EQ(Queue(kReqWeights, "cu2501", 1), 1);
    EXPECT_EQ(Unanswered(), 3);
    // Waiting requests fill the ring up to 256 slots from the oldest unanswered.
    for (int i = 0; i < 12; ++i) Queue(kReqRecentTicks, ("g" + std::to_string(i)).c_str(), 0);
    EXPECT_EQ(Unanswered(), 15);
    for (int i = 0; i < 241; ++i) Queue(kReqRecentTicks, ("h" + std::to_string(i)).c_str(), 0);
    EXPECT_EQ(Waiting(), 241);
    auto* keys = static_cast<STKMS*>(MemAlloc(sizeof(STKMS)));
    EXPECT_EQ(TNormalClnt::RequestSortData(0, 3, 1, keys, 9, 0), -1);  // full: dropped, keys freed
    EXPECT_EQ(Waiting(), 241);
    // Twenty seconds later the fifteen in flight go and fifteen more are sent.
    FakeTick() += 20000;
    Queue(kReqRecentTicks, "late", 0);
    EXPECT_EQ(Unanswered(), 15);
    EXPECT_EQ(Waiting(), 227);
}

// A server that swallows replies holds up no one for long: the one-second
// timer drops what waited 30 s, tells each asking view as its reply would
// have, and the request that waited behind them goes out.
TEST_F(Ring, TheTimerDropsRequestsUnansweredForThirtySecondsWithTheirNotices)
{
    Queue(kReqBars, "al2501", 7, 0, 8);  // the whole day history of series 7
    Queue(kReqTrend, "cu2501", 8);
    Queue(kReqHistoryTrend, "zn2501", 9, MakePackTime(2026, 12, 11));
    Queue(kReqWeights, "cu2501", 10);  // no notice of its own
    for (int i = 0; i < 11; ++i) Queue(kReqRecentTicks, ("g" + std::to_string(i)).c_str(), 0, 50);
    Queue(kReqTrend, "al2501", 11);
    EXPECT_EQ(Unanswered(), 15);
    EXPECT_EQ(Waiting(), 1);

    FakeTick() += kUnansweredDropMs - 1;
    EXPECT_EQ(DropUnansweredRequests(), 0);
    EXPECT_EQ(Unanswered(), 15);
    FakeTick() += 1;
    EXPECT_EQ(DropUnansweredRequests(), 15);
    EXPECT_EQ(Unanswered(), 1);  // the one behind them
    EXPECT_EQ(Waiting(), 0);
    EXPECT_EQ(OldestUnansweredRequest()->requester, 11);

    // The past day's notice is sent at once, the others posted.
    ASSERT_TRUE(WaitMessages(WM_USER + 1600, 3));
    wintest::RunFor(20);
    std::vector<Message> told = mainWindow.Of(WM_USER + 1600);
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0].wParam, WPARAM(31) << 16);
    EXPECT_EQ(Hex(told[0].payload), Hex(U32(STKPTR(0, 0, 2).Packed()) + U32(MakePackTime(2026, 12, 11))));
    EXPECT_EQ(told[1].wParam, WPARAM(12u << 16 | 100u << 8 | 8u));
    EXPECT_EQ(told[1].lParam, LPARAM(STKPTR(0, 0, 1).Packed()));
    EXPECT_EQ(told[2].wParam, WPARAM(10u << 16 | 100u));
    EXPECT_EQ(told[2].lParam, LPARAM(STKPTR(0, 0, 0).Packed()));
    // The series that asked for the bars does not ask the same again today;
    // another series does.
    EXPECT_TRUE(WasAnsweredEmpty(0, "al2501", 8, false, 7));
    EXPECT_FALSE(WasAnsweredEmpty(0, "al2501", 8, false, 8));
    EXPECT_FALSE(WasAnsweredEmpty(0, "al2501", 8, true, 7));
    ForgetEmptyBarAnswers();
}

// The information connection counts as silent only while a request waits
// and neither the request nor any frame is younger than the limit.
TEST_F(Ring, TheInformationServerIsSilentOnlyWhileARequestWaitsUnheard)
{
    NoteInfoFrameReceived();
    FakeTick() += 60000;
    EXPECT_FALSE(IsInfoServerSilent());  // nothing asked: nothing to hear
    Queue(kReqTrend, "cu2501", 1);
    FakeTick() += kSilentServerMs - 1;
    EXPECT_FALSE(IsInfoServerSilent());
    FakeTick() += 1;
    EXPECT_TRUE(IsInfoServerSilent());
    NoteInfoFrameReceived();  // a frame of any kind: the server talks
    EXPECT_FALSE(IsInfoServerSilent());
    FakeTick() += kSilentServerMs;
    EXPECT_TRUE(IsInfoServerSilent());
    Complete(10);
    EXPECT_FALSE(IsInfoServerSilent());
}

TEST_F(Ring, RequestFunctionsFollowSettingsAndRights)
{
    // Messages only with EnableWebMsg above 0.
    EXPECT_EQ(TNormalClnt::RequestSystemMessages(), 0);
    EXPECT_EQ(TNormalClnt::RequestNetworkNotice(), 0);
    EXPECT_EQ(Unanswered(), 0);
    WriteBytes(tree.Path("cfg/Setting.ini"), "[Parameter]\r\nEnableWebMsg=1\r\nEnableBonds=0\r\n");
    EXPECT_EQ(TNormalClnt::RequestRealtimeMessages(true), 1);
    EXPECT_EQ(OldestUnansweredRequest()->subType, 2);
    EXPECT_EQ(TNormalClnt::RequestBondsInfo(0), 1);
    EXPECT_EQ(Unanswered(), 1);  // bonds disabled: nothing queued

    // A fresh code-table download deletes the temporary table first.
    WriteBytes(DataFile("SHFE", "codetemp.vm"), std::string(55, 'x'));
    EXPECT_EQ(TNormalClnt::RequestCodeTableUpdate(0, nullptr), 1);
    EXPECT_FALSE(testing_support::Exists(DataFile("SHFE", "codetemp.vm")));
    WriteBytes(DataFile("SHFE", "codetemp.vm"), std::string(55, 'x'));
    std::string head = U32(0xABCD) + U16(3) + U16(2000) + U16(0) + U16(4) + U16(9);
    EXPECT_EQ(TNormalClnt::RequestCodeTableUpdate(0, reinterpret_cast<const uint8_t*>(head.data())), 1);
    EXPECT_TRUE(testing_support::Exists(DataFile("SHFE", "codetemp.vm")));
    Complete(2), Complete(2);
    const NetRequest* last = OldestUnansweredRequest();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(Hex(Body(*last)), Hex(U32(0xABCD) + U16(3) + U16(2000) + U16(4) + U16(10) + U16(9)));

    // Instrument requests need the right for the instrument's type.
    MarketRights[0] = {2000, 0};
    EXPECT_EQ(TNormalClnt::RequestRecentTicks(0, 1, 50, 7), -1);
    EXPECT_EQ(TNormalClnt::RequestHistoryTrend(0, 1, MakePackTime(2026, 12, 11, 10, 30), 7), -1);
    MarketRights[0] = {2000, 0xFFFFFFFF};
    EXPECT_EQ(TNormalClnt::RequestRecentTicks(0, 9, 50, 7), -1);  // no such instrument
    EXPECT_EQ(TNormalClnt::RequestHistoryTrend(0, 1, MakePackTime(2026, 12, 11, 10, 30), 7), 1);
    EXPECT_EQ(TNormalClnt::RequestRecentTicks(0, 1, 50, 7), 1);
    EXPECT_EQ(TNormalClnt::RequestRecentTicks(0, 1, 50, 8), -1);  // already in flight: not queued
    EXPECT_EQ(Waiting(), 0);
}

}  // namespace
