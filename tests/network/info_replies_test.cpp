// Replies of the information server: multi-packet replies from the local
// server through the request ring, and the stored files checked against
// fixtures built at the files' offsets; malformed bodies are refused.
#include "info_peer.h"

#include "foundation/mem_heap.h"
#include "marketdata/market_files.h"
#include "marketdata/stock_lookup.h"
#include "network/info_replies.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

using namespace info_peer;
using testing_support::Hex;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

// A 44-byte trend point of a form other than 2, and what the trend file keeps of it.
std::string WirePoint(int i)
{
    std::string w(44, '\0');
    Put32(w, 0, 5000 + i);
    Put32(w, 4, 300 + i);
    PutF64(w, 8, 100.0 * (i + 1));
    PutF64(w, 16, 1e6 * (i + 1));
    Put32(w, 24, 4990 + i);
    Put32(w, 28, 5010 + i);
    Put32(w, 32, 4980 + i);
    float part = 40.0f + float(i);
    std::memcpy(&w[36], &part, 4);
    Put32(w, 40, 4995 + i);
    return w;
}

std::string StoredPoint(int i)
{
    std::string t(56, '\0');
    Put32(t, 0, 5000 + i);
    PutF64(t, 4, 100.0 * (i + 1));
    Put32(t, 12, 300 + i);
    PutF64(t, 16, 1e6 * (i + 1));
    Put32(t, 24, 4990 + i);
    Put32(t, 28, 5010 + i);
    Put32(t, 32, 4980 + i);
    float rest = float(100.0 * (i + 1) - double(40.0f + float(i)));
    std::memcpy(&t[36], &rest, 4);
    float part = 40.0f + float(i);
    std::memcpy(&t[40], &part, 4);
    Put32(t, 52, 4995 + i);
    return t;
}

std::string Clock()  // the market clock set by the fixture, as a DATETIME
{
    return U32(0) + U32(5) + U32(10) + U32(14) + U32(12) + U32(2026);
}

class Replies : public InfoPeer {
protected:
    void SetUp() override
    {
        InfoPeer::SetUp();
        MarketTable[0]->marketClock.Set(2026, 12, 14, 10, 5, 0);
    }
    int Reply(uint8_t type, const std::string& body, int count = 1, int index = 0)
    {
        NetFrameHeader h = MakeFrameHead(type, uint16_t(body.size()), 0, uint8_t(count), uint8_t(index));
        // An exact-size copy, so a read past the body is caught.
        std::vector<uint8_t> copy(body.begin(), body.end());
        return client.HandleReply(h, copy.data(), int(copy.size()));
    }
    std::vector<uint32_t> Lows(uint32_t type)
    {
        std::vector<uint32_t> out;
        for (const Message& m : mainWindow.Of(WM_INFO_DATA))
            if ((m.wParam >> 16) == type) out.push_back(uint32_t(m.wParam & 0xFFFF));
        return out;
    }
    TNormalClnt client;
};

TEST_F(Replies, ThreePacketTrendPostsItsProgressAndWritesTheFixture)
{
    const std::string head = U16(2000) + Field("al2501", 21) + U16(0) + "\x01";
    const std::string values = U32(5000) + U32(5010) + U32(300) + F32(1.5f) + F32(2.5f) + U32(10);
    std::string script = Login() + On(11, Frame(2, std::string("\0\0\x05", 3))) + On(10, Frame(10, head + values + WirePoint(0) + WirePoint(1), 3, 0) +
                                              Frame(10, head + WirePoint(2), 3, 1) + Frame(10, head + WirePoint(3), 3, 2));
    netpeers::LocalServer server(script, tree.Root());
    Connect(server, client);
    ASSERT_EQ(TNormalClnt::RequestRecentTicks(0, 1, 50, 0), 1);  // something else in flight first
    NetRequest trend;
    trend.kind = kReqTrend;
    std::strcpy(trend.code, "al2501");
    QueueRequest(trend);
    // The ticks request is answered with an error, then the trend comes.
    ASSERT_TRUE(WaitMessages(WM_INFO_DATA, 3));
    EXPECT_EQ(Lows(10), (std::vector<uint32_t>{33, 66, 100}));
    for (const Message& m : mainWindow.Of(WM_INFO_DATA)) EXPECT_EQ(m.lParam, 0x10000);
    std::string expected = Clock() + "\x01" + values;
    for (int i = 0; i < 4; ++i) expected += StoredPoint(i);
    EXPECT_EQ(Hex(ReadBytes(DataFile("SHFE", "trend/al2501.tr4"))), Hex(expected));
    EXPECT_EQ(GetRequestRingCounts().unanswered, 0);  // both requests are complete
    EXPECT_EQ(GetRequestRingCounts().answered, 2);

    // Asked again from the last point: the first packet replaces it.
    mainWindow.messages.clear();
    EXPECT_EQ(Reply(10, head + values + WirePoint(7)), 0);
    expected.resize(expected.size() - 56);
    EXPECT_EQ(Hex(ReadBytes(DataFile("SHFE", "trend/al2501.tr4"))), Hex(expected + StoredPoint(7)));
    // A head alone writes nothing and posts nothing.
    wintest::RunFor(50);
    mainWindow.messages.clear();
    EXPECT_EQ(Reply(10, U16(2000) + Field("zn2501", 21) + U16(0) + "\x01"), 0);
    wintest::RunFor(50);
    EXPECT_TRUE(mainWindow.Of(WM_INFO_DATA).empty());
    EXPECT_FALSE(testing_support::Exists(DataFile("SHFE", "trend/zn2501.tr4")));
}

TEST_F(Replies, TickPagesContinueToTheServersCount)
{
    netpeers::LocalServer server(Login() + "ticks 1000 500\n", tree.Root());
    Connect(server, client);
    NetRequest ticks;
    ticks.kind = kReqTicks;
    std::strcpy(ticks.code, "zn2501");
    ASSERT_EQ(QueueRequest(ticks), 1);
    ASSERT_TRUE(WaitMessages(WM_INFO_DATA, 4));
    wintest::RunFor(200);
    EXPECT_EQ(Lows(20), (std::vector<uint32_t>{38, 50, 88, 100}));
    std::vector<std::string> asked = server.Received(20);
    ASSERT_EQ(asked.size(), 2u);  // from 0, then from 500; nothing after the last tick
    EXPECT_EQ(asked[1].substr(20 + 46, 8), netpeers::Hex(U32(500)));
    std::string expected = Clock() + U32(1000);
    for (uint32_t i = 0; i < 1000; ++i) expected += U32(i) + "\x01" + U32(1000 + i) + F64(i + 1.0) + U32(7);
    EXPECT_EQ(ReadBytes(DataFile("SHFE", "tick/zn2501.tk1")), expected);
    // The quote catches up with the last tick.
    const double volume = MarketTable[0]->reals[2].volume;
    const int32_t last = MarketTable[0]->reals[2].last;
    EXPECT_EQ(volume, 1000.0);
    EXPECT_EQ(last, 1999);
    EXPECT_EQ(GetRequestRingCounts().unanswered, 0);

    // Latest ticks start a new file; a count of 0 with ticks reports 100.
    EXPECT_EQ(Reply(11, U16(2000) + Field("zn2501", 21) + U32(0) + U32(5) + "\x02" + U32(1) + F64(1.0) + U32(0)), 0);
    EXPECT_EQ(ReadBytes(DataFile("SHFE", "tick/zn2501.nt2")).size(), 28u + 21u);
    EXPECT_EQ(Reply(20, U16(2000) + Field("cu2501", 21) + std::string(6, '\0') + U32(0) + std::string(21, '\0')), 0);
    wintest::RunFor(50);
    EXPECT_EQ(Lows(20).back(), 100u);
}

TEST_F(Replies, CodeTableInTwoRangesGivesTheFixtureNameTable)
{
    auto wire = [](uint8_t type, const std::string& code, const std::string& name) {
        return StockRecord(type, code, name).substr(0, 52);
    };
    const std::string first = U32(0xBEEF) + U16(4) + U16(2000) + U16(0) + U16(2) + U16(3);
    const std::string second = U32(0xBEEF) + U16(4) + U16(2000) + U16(2) + U16(1) + U16(3);
    std::string script = Login() + On(51, Frame(51, first + wire(0, "cu2505  ", "沪铜2505") + wire(0, "al2505", "沪铝"))) +
                         On(51, Frame(51, second + wire(0, "ni2505", "沪镍 "))) +
                         On(34, Frame(34, U16(2000) + U32(0) + Field("ni2505", 21) + Field("NI05", 21) +
                                              Field("zz", 21) + Field("ZZ", 21) + Field("cu2505", 21) + Field("CU05", 21)));
    netpeers::LocalServer server(script, tree.Root());
    Connect(server, client);
    WriteBytes(DataFile("SHFE", "codetemp.vm"), std::string(30, 'x'));  // a stale table is started over
    ASSERT_EQ(TNormalClnt::RequestCodeTableUpdate(0, nullptr), 1);
    ASSERT_TRUE(WaitMessages(WM_CODE_TABLE_STAGE, 1));
    Message stage = mainWindow.Of(WM_CODE_TABLE_STAGE)[0];
    EXPECT_EQ(stage.wParam, 1u);  // market 0, stage 1: ask for the next range
    EXPECT_EQ(Hex(stage.payload), Hex(first));
    // The main window asks for the next range with the head it was given.
    ASSERT_EQ(TNormalClnt::RequestCodeTableUpdate(0, reinterpret_cast<const uint8_t*>(stage.payload.data())), 1);
    ASSERT_TRUE(WaitMessages(WM_CODE_TABLE_STAGE, 2));
    EXPECT_EQ(server.Received(51).at(1).substr(20), netpeers::Hex(U32(0xBEEF) + U16(4) + U16(2000) + U16(2) + U16(10) + U16(3)));
    // Complete: a market with trading-code aliases asks for its short names next.
    EXPECT_EQ(mainWindow.Of(WM_CODE_TABLE_STAGE)[1].wParam, 2u);
    EXPECT_TRUE(mainWindow.Of(WM_INFO_DATA).empty());

    // The file holds the records as sent, each with its market index.
    std::string expected = StockRecord(0, "cu2505  ", "沪铜2505") + StockRecord(0, "al2505", "沪铝") + StockRecord(0, "ni2505", "沪镍 ");
    for (int i = 0; i < 3; ++i) Put8(expected, size_t(i) * 55 + 52, 0);
    EXPECT_EQ(Hex(ReadBytes(DataFile("SHFE", "nametbl.vm"))), Hex(expected));
    EXPECT_FALSE(testing_support::Exists(DataFile("SHFE", "codetemp.vm")));
    TMarketData* m = MarketTable[0];
    ASSERT_EQ(m->stockCount, 3);
    EXPECT_STREQ(m->stocks[0].code, "cu2505");
    const uint16_t index2 = m->stocks[2].index;
    EXPECT_EQ(index2, 2);
    // The code index knows the new and renamed instruments at once.
    const STKINFO* ni = FindStockInMarket("ni2505", 0);
    ASSERT_NE(ni, nullptr);
    const uint16_t niIndex = ni->index;
    EXPECT_EQ(niIndex, 2);
    EXPECT_STREQ(ni->name, "沪镍");
    EXPECT_EQ(FindStockInMarket("cu2501", 0), nullptr);

    // The short names land in the alias slots of their instruments and file.
    ASSERT_EQ(TNormalClnt::RequestNameTable(0), 1);
    ASSERT_TRUE(WaitMessages(WM_INFO_DATA, 1));
    EXPECT_EQ(Lows(51), (std::vector<uint32_t>{0}));
    EXPECT_EQ(ReadBytes(DataFile("SHFE", "nametble.vm")), Field("CU05", 21) + Field("", 21) + Field("NI05", 21));
    EXPECT_STREQ(GetStockAlias(STKPTR(0, 0, 2)), "NI05");
    EXPECT_EQ(GetRequestRingCounts().unanswered, 0);
}

TEST_F(Replies, PastTrendDayIsMergedAndTheViewIsToldSynchronously)
{
    const PACKTIME day = MakePackTime(2026, 12, 11);
    auto point = [](int32_t price, double volume, uint32_t interest) {
        return U32(uint32_t(price)) + U32(interest) + F64(volume) + F64(volume * 10) + U16(3) + U16(4);
    };
    const std::string head = U16(2000) + Field("al2501", 21) + U32(day) + "\x02";
    const std::string values = U32(5000) + U32(5010) + U32(300) + F32(1.5f) + F32(2.5f);
    // The second minute came empty: it repeats the first.
    std::string script = Login() + On(31, Frame(31, head + values + point(5001, 5, 7) + point(0, 0.5, 8), 2, 0) +
                                              Frame(31, head + point(5003, 9, 9), 2, 1));
    netpeers::LocalServer server(script, tree.Root());
    Connect(server, client);
    ASSERT_EQ(TNormalClnt::RequestHistoryTrend(0, 1, day | 0x2A5, 0x300), 1);
    ASSERT_TRUE(WaitMessages(WM_INFO_DATA, 1));
    EXPECT_EQ(server.Received(31).at(0).substr(20), netpeers::Hex(U16(2000) + Field("al2501", 21) + U32(day) + std::string(1, '\0')));
    const Message told = mainWindow.Of(WM_INFO_DATA)[0];
    EXPECT_EQ(told.wParam, WPARAM(31) << 16);
    EXPECT_EQ(Hex(told.payload), Hex(U32(0x10000) + U32(day)));
    EXPECT_FALSE(testing_support::Exists(DataFile("SHFE", "htrend/al2501" + std::to_string(day) + ".ot4")));

    DATETIME date;
    date.FromPackTime(day);
    std::vector<HTRENDPOINT> points(300);
    int32_t count = 0, base = 0;
    TRENDHEAD stored;
    ASSERT_TRUE(ReadHistoryTrendDay(0, 1, date, points.data(), 300, count, base, &stored));
    ASSERT_GE(count, 3);
    auto bytes = [&](int i) { return Hex(std::string(reinterpret_cast<char*>(&points[size_t(i)]), 36)); };
    auto expected = [](int32_t price, double volume, uint32_t interest) {
        return Hex(U32(uint32_t(price)) + U32(0) + U32(0) + F64(volume) + F64(volume * 10) + U32(interest) + U16(3) + U16(4));
    };
    EXPECT_EQ(bytes(0), expected(5001, 5, 7));
    EXPECT_EQ(bytes(1), expected(5001, 5, 7));
    EXPECT_EQ(bytes(2), expected(5003, 9, 9));
    EXPECT_EQ(GetRequestRingCounts().unanswered, 0);
}

TEST_F(Replies, ExRightsRecordsAppendAndTheFileIsMarkedCurrent)
{
    const std::string head = U16(2000) + U32(0) + Field("al2501", 21);
    EXPECT_EQ(Reply(18, head + std::string(36, 'a'), 2, 0), 0);
    EXPECT_EQ(Reply(18, head + std::string(36, 'b'), 2, 1), 0);
    const std::string path = DataFile("SHFE", "weight/al2501.wgt");
    EXPECT_EQ(ReadBytes(path), std::string(36, 'a') + std::string(36, 'b'));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime % 60, 0);  // the packed time of now: whole minutes
    EXPECT_LE(std::llabs(int64_t(st.st_mtime) - int64_t(std::time(nullptr))), 120);
    wintest::RunFor(50);
    EXPECT_EQ(Lows(18), (std::vector<uint32_t>{0}));
}

TEST_F(Replies, MessagesOlderThanTheLastStoredOneWriteNothing)
{
    auto record = [](uint32_t id) { return U32(id) + Field("text " + std::to_string(id), 230); };
    WriteBytes(tree.Path("user/RTMSG.TMP"), record(5) + record(9));
    auto reply = [](uint16_t kind, const std::vector<uint32_t>& ids, auto record) {
        std::string b = U16(kind) + std::string(6, '\0') + U32(uint32_t(ids.size()));
        for (uint32_t id : ids) b += record(id);
        return b;
    };
    EXPECT_EQ(Reply(120, reply(2, {3, 9}, record)), 0);
    wintest::RunFor(50);
    EXPECT_TRUE(mainWindow.Of(WM_INFO_DATA).empty());
    EXPECT_EQ(ReadBytes(tree.Path("user/RTMSG.TMP")), record(5) + record(9));
    // Newer ones replace the file, without the old ones of the batch.
    EXPECT_EQ(Reply(120, reply(3, {8, 10, 11}, record)), 0);
    EXPECT_EQ(ReadBytes(tree.Path("user/RTMSG.TMP")), record(10) + record(11));
    EXPECT_EQ(Reply(120, reply(1, {1}, record)), 0);
    EXPECT_EQ(ReadBytes(tree.Path("user/SYSMSG.TMP")), record(1));
    wintest::RunFor(50);
    EXPECT_EQ(Lows(120), (std::vector<uint32_t>{3, 1}));
    // A count that disagrees with the body: ignored, or refused when beyond it.
    std::string odd = reply(1, {2}, record);
    EXPECT_EQ(Reply(120, odd + "x"), 0);
    Put32(odd, 8, 2);
    EXPECT_EQ(Reply(120, odd), -1);
    EXPECT_EQ(ReadBytes(tree.Path("user/SYSMSG.TMP")), record(1));
}

TEST_F(Replies, BondRecordsMergeByKeyInPlace)
{
    auto info = [](uint16_t key, const std::string& code, char fill) {
        std::string r(117, fill);
        Put16(r, 0, key);
        std::string c = Field(code, 21);
        std::memcpy(&r[2], c.data(), 21);
        return r;
    };
    WriteBytes(tree.Path("cfg/BondsInfo.dat"), info(2000, "T2503", 'a') + info(2000, "TF2503", 'b'));
    EXPECT_EQ(Reply(121, std::string(28, '\0') + info(2000, "TF2503", 'c') + info(1000, "T2503", 'd')), 0);
    EXPECT_EQ(ReadBytes(tree.Path("cfg/BondsInfo.dat")),
              info(2000, "T2503", 'a') + info(2000, "TF2503", 'c') + info(1000, "T2503", 'd'));
    auto value = [](uint16_t key, const std::string& code, char fill) {
        std::string r(59, fill);
        Put16(r, 0, key);
        std::string c = Field(code, 21);
        std::memcpy(&r[2], c.data(), 21);
        return r;
    };
    WriteBytes(tree.Path("cfg/BondValue.dat"), value(2000, "T2503", 'a'));
    EXPECT_EQ(Reply(123, std::string(1, '\0') + U16(2000) + std::string(21, '\0') + value(2000, "T2503", 'e') + value(2000, "T2506", 'f')), 0);
    EXPECT_EQ(ReadBytes(tree.Path("cfg/BondValue.dat")), value(2000, "T2503", 'e') + value(2000, "T2506", 'f'));
    wintest::RunFor(50);
    EXPECT_EQ(Lows(121), (std::vector<uint32_t>{0}));
    // SHFE is of kind 1: its short names come next.
    ASSERT_EQ(mainWindow.Of(WM_CODE_TABLE_STAGE).size(), 1u);
    EXPECT_EQ(mainWindow.Of(WM_CODE_TABLE_STAGE)[0].wParam, 2u);
}

TEST_F(Replies, RankingFilesArePrivateAndGoToTheViewThatAsked)
{
    Recorder view;
    auto* keys = static_cast<STKMS*>(MemAlloc(4));
    ASSERT_EQ(TNormalClnt::RequestSortData(2, 3, 1, keys, intptr_t(view.window), 77), 1);
    EXPECT_EQ(Reply(101, "\x01" "abc", 2, 0), 0);
    EXPECT_EQ(Reply(101, "\x01" "def", 2, 1), 0);
    wintest::RunFor(50);
    ASSERT_EQ(view.Of(WM_RANKING_READY).size(), 1u);
    const Message ready = view.Of(WM_RANKING_READY)[0];
    EXPECT_EQ(ready.lParam, 77);
    const std::string folder = tree.Path("user/Ranking");
    EXPECT_EQ(ReadBytes(folder + "/" + std::to_string(ready.wParam) + ".tmp"), "abcdef");
    EXPECT_FALSE(testing_support::Exists(folder + "/sortdata.tmp"));
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((folder + "/" + std::to_string(ready.wParam) + ".tmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Rapid-change values (mode 1) go into the quotes; records of unknown
    // markets are passed over.
    ASSERT_EQ(TNormalClnt::RequestSortData(1, 3, 0, nullptr, 0, 0), -1);  // block 0 does not exist: refused
    ASSERT_EQ(TNormalClnt::RequestSortData(1, 3, 1, static_cast<STKMS*>(MemAlloc(4)), 0, 0), 1);
    EXPECT_EQ(Reply(101, "\x01" + U16(2000) + U16(1) + U32(110) + U32(100) + U16(9999) + U16(0) + U32(1) + U32(0)), 0);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(MarketTable[0]->reals[1].field74), 4)), Hex(F32(10.0f)));
    EXPECT_FALSE(testing_support::Exists(folder + "/sortdata.tmp"));
    // No ranking request pending: the data wait, nobody is told.
    EXPECT_EQ(Reply(101, "\x01xyz"), 0);
    EXPECT_EQ(ReadBytes(folder + "/sortdata.tmp"), "xyz");
    wintest::RunFor(50);
    EXPECT_EQ(view.Of(WM_RANKING_READY).size(), 1u);
    // A folder that is a link somewhere else is not used.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(tree.Path("elsewhere"));
    std::filesystem::create_directory_symlink(tree.Path("elsewhere"), folder);
    EXPECT_EQ(RankingFolder(), "");
}

TEST_F(Replies, ServerTextTakeoverBarsAndUnknownTypes)
{
    EXPECT_EQ(Reply(2, std::string("\0\0\x14", 3) + "服务器维护"), 0);
    EXPECT_STREQ(client.errorText, "服务器维护");
    EXPECT_EQ(Reply(2, std::string("\0\0\x05", 3) + "ignored"), 0);
    EXPECT_STREQ(client.errorText, "服务器维护");
    LoginSessionId = 41;
    EXPECT_EQ(Reply('4', U32(40) + std::string(144, 'n')), 0);
    EXPECT_EQ(Reply('4', U32(41) + std::string(144, 'n')), -1);
    wintest::RunFor(50);
    EXPECT_EQ(mainWindow.Of(WM_SERVER_TEXT).size(), 1u);
    ASSERT_EQ(mainWindow.Of(WM_NET_CONNECTION_LOST).size(), 1u);
    MemFree(reinterpret_cast<void*>(mainWindow.Of(WM_NET_CONNECTION_LOST)[0].lParam));
    LoginSessionId = 0;

    // Bars: stored through the history module, announced with and without bars.
    static std::string merged;
    SetBarFileMerger([](const char* path, const uint8_t*, int32_t period, int32_t count, uint8_t) {
        merged = std::string(path) + " " + std::to_string(period) + " " + std::to_string(count);
        return true;
    });
    const std::string barHead = "\x07" + U16(2000) + Field("al2501", 21);
    EXPECT_EQ(Reply(12, barHead + U32(500) + std::string(92, '\1'), 2, 0), 0);
    EXPECT_EQ(merged, "..\\data\\SHFE\\min60\\al2501.hr2 7 2");
    EXPECT_EQ(Reply(12, barHead + U32(500), 2, 1), 0);
    SetBarFileMerger(nullptr);
    wintest::RunFor(50);
    EXPECT_EQ(Lows(12), (std::vector<uint32_t>{50 << 8 | 7, 100 << 8 | 7, 0xFF07}));

    EXPECT_EQ(Reply(99, "x"), -1);
    EXPECT_EQ(Reply(10, ""), 0);  // no body: nothing to do
}

TEST_F(Replies, ShortAndOverCountedBodiesAreProtocolFailures)
{
    LoginSessionId = 1;
    struct Case {
        uint8_t type;
        int least;  // a body one byte shorter is refused
    };
    for (Case c : {Case{2, 3}, {'4', 4}, {10, 26}, {11, 27}, {20, 33}, {12, 28}, {18, 27}, {31, 28}, {34, 6}, {51, 14},
                   {120, 12}, {121, 28}, {123, 24}}) {
        EXPECT_EQ(Reply(c.type, std::string(size_t(c.least - 1), '\0')), -1) << int(c.type);
        EXPECT_EQ(Reply(c.type, std::string(size_t(c.least), '\0')), 0) << int(c.type);
    }
    // A first trend packet cut inside its head values.
    EXPECT_EQ(Reply(10, U16(2000) + Field("al2501", 21) + U16(0) + "\x01" + std::string(10, '\0')), -1);
    // A code-table page counting more instruments than it carries.
    std::string page = U32(1) + U16(0) + U16(2000) + U16(0) + U16(2) + U16(2) + std::string(52, '\0');
    EXPECT_EQ(Reply(51, page), -1);
    EXPECT_EQ(Reply(51, page + std::string(52, '\0')), 0);
    // A code that would lead out of the market's folder writes no file.
    EXPECT_EQ(Reply(11, U16(2000) + Field("../../x", 21) + U32(0) + std::string(21, '\1')), 0);
    EXPECT_FALSE(testing_support::Exists(tree.Path("x.nt2")));
    EXPECT_FALSE(testing_support::Exists(tree.Path("data/x.nt2")));
    LoginSessionId = 0;
}

}  // namespace
