// The per-instrument files of a market folder over real files in a program
// tree: tick and trend files with their freshness rules, the history trend
// file with its merge and gap filling, and the bar files. Fixtures are built
// byte by byte at the offsets the layouts fix.
#include "foundation/file_helpers.h"
#include "foundation/mem_heap.h"
#include "marketdata/info_client_link.h"
#include "marketdata/market_files.h"
#include "time_fixture.h"

#include <sys/stat.h>

#include <cstring>

using namespace market_fixture;
using namespace testing_support;
using time_fixture::D;
namespace fs = std::filesystem;

namespace {
// One type of 5 minutes (6 points a day), one of 240 minutes, and one whose
// sessions add up to more than a day's buffers hold.
MarketSpec Futures()
{
    MarketSpec m{2000, 1, "上期所", "SF", 100, 900, 1500};
    m.types = {{100, "S", {{900, 905}}},
               {100, "F", {{900, 1130}, {1330, 1500}}},
               {100, "W", {{0, 2400}, {0, 2400}}}};
    return m;
}

std::string DateTime(const DATETIME& d)
{
    std::string b(24, '\0');
    Put32(b, 0, uint32_t(d.second));
    Put32(b, 4, uint32_t(d.minute));
    Put32(b, 8, uint32_t(d.hour));
    Put32(b, 12, uint32_t(d.day));
    Put32(b, 16, uint32_t(d.month));
    Put32(b, 20, uint32_t(d.year));
    return b;
}

std::string Tick(uint32_t time, uint8_t side, int32_t price, double volume, uint32_t interest)
{
    std::string b(21, '\0');
    Put32(b, 0, time);
    Put8(b, 4, side);
    Put32(b, 5, uint32_t(price));
    PutF64(b, 9, volume);
    Put32(b, 17, interest);
    return b;
}

std::string TrendHead(const DATETIME& d, int32_t prevClose, int32_t prevSettle)
{
    std::string b = DateTime(d) + std::string(25, '\0');
    Put8(b, 24, 2);
    Put32(b, 25, uint32_t(prevClose));
    Put32(b, 29, uint32_t(prevSettle));
    Put32(b, 33, 500);
    Put32(b, 45, 9);
    return b;
}

std::string TrendPoint(int32_t price, double volume)
{
    std::string b(56, '\0');
    Put32(b, 0, uint32_t(price));
    PutF64(b, 4, volume);
    Put32(b, 52, uint32_t(price - 1));
    return b;
}

// A history point; the bytes at +36 are set so that clearing them shows.
std::string HPoint(int32_t price, int32_t average, double volume, uint32_t interest, int16_t c32 = 3, int16_t c34 = 4)
{
    std::string b(52, '\0');
    Put32(b, 0, uint32_t(price));
    Put32(b, 4, uint32_t(price + 1));
    Put32(b, 8, uint32_t(average));
    PutF64(b, 12, volume);
    PutF64(b, 20, volume * 10);
    Put32(b, 28, interest);
    Put16(b, 32, uint16_t(c32));
    Put16(b, 34, uint16_t(c34));
    std::memset(&b[36], 0x5A, 16);
    return b;
}

// The point a filled minute gets from its source.
std::string Filled(const std::string& from)
{
    std::string b(52, '\0');
    std::memcpy(&b[0], &from[0], 12);
    std::memcpy(&b[28], &from[28], 8);
    return b;
}

std::string Bar(PACKTIME time, int32_t close, int32_t open)
{
    std::string b(48, '\0');
    Put32(b, 0, time);
    Put32(b, 4, uint32_t(close));
    Put32(b, 8, uint32_t(open));
    Put32(b, 12, uint32_t(close + 5));
    Put32(b, 16, uint32_t(open - 5));
    PutF64(b, 20, 1000.0 + close);
    Put32(b, 36, uint32_t(close - 1));
    return b;
}

std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

struct Requests {
    int ticks = 0, recent = 0, trend = 0, history = 0, recentCount = 0;
    uint32_t requester = 0;
    DATETIME historyDate;
};
Requests requests;
const InfoClientLink kLink = {
    nullptr, nullptr, nullptr, nullptr,
    [](const STKPTR&, uint32_t r) { ++requests.ticks, requests.requester = r; },
    [](const STKPTR&, int32_t n, uint32_t r) { ++requests.recent, requests.recentCount = n, requests.requester = r; },
    [](const STKPTR&, uint32_t r) { ++requests.trend, requests.requester = r; },
    [](const STKPTR&, const DATETIME& d, uint32_t r) { ++requests.history, requests.historyDate = d, requests.requester = r; },
    nullptr, nullptr};

// Reads of the history trend files fail at one offset.
int32_t failAt = -1;
uint32_t FailingRead(int32_t h, void* buffer, uint32_t size, uint32_t count)
{
    if (FileTell(h) == failAt) return 0;
    return FileRead(h, buffer, size, count);
}

class MarketFiles : public time_fixture::TimeTree {
protected:
    void SetUp() override
    {
        TimeTree::SetUp();
        WriteBytes(DataFile("SF", "nametbl.vm"),
                   StockRecord(0, "cu01", "a") + StockRecord(1, "al01", "b") + StockRecord(2, "ww01", "c"));
        BuildMarkets({Futures()});
        m = MarketTable[0];
        m->LoadNameTable();
        ASSERT_EQ(+m->stockCount, 3);
        m->marketClock = D(2024, 9, 2, 10, 0);
        m->status = 2;
        requests = Requests{};
    }
    void TearDown() override
    {
        SetHistoryTrendReader(nullptr);
        failAt = -1;
        TimeTree::TearDown();
    }
    std::string File(const std::string& folder, const std::string& name)
    {
        fs::create_directories(tree.Path("data/SF/" + folder));
        return tree.Path("data/SF/" + folder + "/" + name);
    }

    TMarketData* m = nullptr;
};
}  // namespace

TEST_F(MarketFiles, RecordLayoutsMatchTheFileBytes)
{
    std::string t = Tick(0x12345, 1, 4050, 77.5, 9);
    TICKREC tick;
    std::memcpy(&tick, t.data(), sizeof tick);
    EXPECT_EQ(+tick.time, 0x12345u);
    EXPECT_EQ(+tick.side, 1);
    EXPECT_EQ(+tick.price, 4050);
    EXPECT_EQ(+tick.volume, 77.5);
    EXPECT_EQ(+tick.openInterest, 9u);
    std::string h = TrendHead(D(2024, 9, 2, 9, 1), 3900, 3950);
    TRENDHEAD head;
    std::memcpy(&head, h.data(), sizeof head);
    DATETIME date = head.date;
    EXPECT_TRUE(date == D(2024, 9, 2, 9, 1));
    EXPECT_EQ(+head.prevSettle, 3950);
    EXPECT_EQ(+head.averageBase, 9u);
    BARDATA bar;
    std::string b = Bar(MakePackTime(2024, 9, 2), 10, 8);
    std::memcpy(&bar, b.data(), sizeof bar);
    EXPECT_EQ(+bar.open, 8);
    EXPECT_EQ(+bar.settlement, 9);
}

TEST_F(MarketFiles, TickAndTrendFilesHoldOnlyTheCurrentDay)
{
    const std::string tk1 = File("tick", "cu01.tk1"), tr4 = File("trend", "cu01.tr4"), nt2 = File("tick", "cu01.nt2");
    std::string ticks = Tick(1, 1, 100, 1, 1) + Tick(2, 2, 0, 2, 1) + Tick(3, 0, 101, 3, 2);
    auto tickFile = [](const DATETIME& d) { return DateTime(d) + std::string("\x07\0\0\0", 4); };

    // Started yesterday: deleted on the first read of the day.
    WriteBytes(tk1, tickFile(D(2024, 9, 1, 14, 0)) + ticks);
    EXPECT_EQ(m->GetTickFileCount(0), 0);
    EXPECT_FALSE(Exists(tk1));

    // Today's file: counts follow the size; a partial record is not counted.
    WriteBytes(tk1, tickFile(D(2024, 9, 2, 9, 30)) + ticks + "partial");
    EXPECT_EQ(m->GetTickFileCount(0), 3);
    TICKREC buffer[8];
    int32_t count = 2;
    ASSERT_TRUE(m->ReadTickFile(buffer, 0, count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Hex(Bytes(buffer, 42)), Hex(ticks.substr(0, 42)));
    count = 8;
    ASSERT_TRUE(m->ReadTickFile(buffer, 0, count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Hex(Bytes(buffer, 63)), Hex(ticks));
    EXPECT_FALSE(m->ReadTickFile(nullptr, 0, count));
    count = 8;
    EXPECT_FALSE(m->ReadTickFile(buffer, 3, count));  // no such instrument
    EXPECT_FALSE(m->ReadRecentTickFile(buffer, 0, count));  // no nt2 file
    EXPECT_EQ(count, 0);

    // A file without a whole header holds no day.
    WriteBytes(nt2, "short");
    EXPECT_EQ(m->GetRecentTickFileCount(0), 0);
    EXPECT_FALSE(Exists(nt2));

    // A trend file started before the open: deleted while the market is
    // open or initial, kept while it is closed.
    std::string trend = TrendHead(D(2024, 9, 2, 8, 59), 3900, 3950) + TrendPoint(3901, 1) + TrendPoint(3902, 2);
    WriteBytes(tr4, trend);
    m->status = 1;
    EXPECT_EQ(m->GetTrendFileCount(0), 2);
    m->status = 0;
    EXPECT_EQ(m->GetTrendFileCount(0), 0);
    EXPECT_FALSE(Exists(tr4));
    WriteBytes(tr4, trend);
    m->status = 2;
    EXPECT_EQ(m->GetTrendFileCount(0), 0);
    EXPECT_FALSE(Exists(tr4));

    trend = TrendHead(D(2024, 9, 2, 9, 0), 3900, 3950) + TrendPoint(3901, 1) + TrendPoint(3902, 2);
    WriteBytes(tr4, trend + "xx");
    TRENDDATA points[4];
    TRENDHEAD head;
    count = 4;
    ASSERT_TRUE(m->ReadTrendFile(points, 0, count, &head));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Hex(Bytes(points, 112)), Hex(trend.substr(49)));
    EXPECT_EQ(Hex(Bytes(&head, 49)), Hex(trend.substr(0, 49)));
    count = 1;
    ASSERT_TRUE(m->ReadTrendFile(nullptr, 0, count, nullptr));
    EXPECT_EQ(count, 1);
    WriteBytes(tr4, trend.substr(0, 48));
    EXPECT_FALSE(m->ReadTrendFile(points, 0, count, &head));
    EXPECT_EQ(count, 0);
}

TEST_F(MarketFiles, LoadingAskTheServerWhenTheFileIsEmpty)
{
    SetInfoClientLink(&kLink);
    STKPTR cu(0, 0, 0);
    TICKREC* ticks = nullptr;
    int32_t count = -1;

    // Nothing local: a request, true and nothing read; no requester, no request.
    ASSERT_TRUE(LoadTodayTicks(&ticks, cu, count, 17));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(requests.ticks, 1);
    EXPECT_EQ(requests.requester, 17u);
    ASSERT_TRUE(LoadTodayTicks(&ticks, cu, count, 0));
    EXPECT_EQ(requests.ticks, 1);
    EXPECT_EQ(ticks, nullptr);

    // A file: the buffer grows to it, the ticks are read, and what arrived
    // since is asked for.
    std::string body = Tick(1, 1, 100, 1, 1) + Tick(2, 2, 0, 2, 1) + Tick(3, 0, 101, 3, 2);
    WriteBytes(File("tick", "cu01.nt2"), DateTime(D(2024, 9, 2, 9, 30)) + std::string(4, '\0') + body);
    ASSERT_TRUE(LoadRecentTicks(&ticks, cu, count, 5));
    ASSERT_NE(ticks, nullptr);
    EXPECT_GE(MemSize(ticks), 63);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Hex(Bytes(ticks, 63)), Hex(body));
    EXPECT_EQ(requests.recent, 1);
    EXPECT_EQ(requests.recentCount, 50);
    MemFree(ticks);

    TRENDDATA* points = nullptr;
    TRENDHEAD head{};
    std::string trend = TrendHead(D(2024, 9, 2, 9, 0), 3900, 3950) + TrendPoint(3901, 1);
    WriteBytes(File("trend", "cu01.tr4"), trend);
    ASSERT_TRUE(LoadTrendFile(&points, cu, count, &head, 9));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(+head.prevClose, 3900);
    EXPECT_EQ(requests.trend, 1);
    MemFree(points);

    // A handle without an instrument.
    EXPECT_FALSE(LoadTodayTicks(&ticks, STKPTR(0, 0, 7), count, 1));
}

TEST_F(MarketFiles, MergingADayKeepsTheFileInDateOrder)
{
    // Type "F": 240 minutes, 241 points a day.
    STKPTR al(0, 1, 1);
    const int n = 241;
    ASSERT_EQ(HistoryTrendPointsPerDay(*m, 1), n);
    const size_t record = 49 + size_t(n) * 52;
    const std::string ot4 = File("htrend", "al01.ot4");
    auto dayFile = [&](const DATETIME& d, int32_t price) {
        std::string points;
        for (int i = 0; i < n; ++i) points += HPoint(price + i, price, 1.0 + i, 10);
        WriteBytes(File("htrend", "al01" + std::to_string(d.ToPackTime()) + ".ot4"), TrendHead(d, price - 1, price - 2) + points);
    };
    dayFile(D(2024, 8, 30), 4000);
    dayFile(D(2024, 8, 28), 3000);
    ASSERT_TRUE(MergeHistoryTrendDay(al, D(2024, 8, 30)));
    EXPECT_EQ(ReadBytes(ot4).size(), 4 + record);
    ASSERT_TRUE(MergeHistoryTrendDay(al, D(2024, 8, 30)));
    EXPECT_EQ(ReadBytes(ot4).size(), 4 + record);  // the same day replaced in place
    ASSERT_TRUE(MergeHistoryTrendDay(al, D(2024, 8, 28)));
    dayFile(D(2024, 8, 29), 5000);
    ASSERT_TRUE(MergeHistoryTrendDay(al, D(2024, 8, 29)));
    std::string file = ReadBytes(ot4);
    ASSERT_EQ(file.size(), 4 + 3 * record);
    EXPECT_EQ(Hex(file.substr(0, 4)), Hex(std::string("\xF1\0\0\0", 4)));
    EXPECT_TRUE(Exists(File("htrend", "al01" + std::to_string(D(2024, 8, 29).ToPackTime()) + ".ot4")));
    // A downloaded file that names another day is not merged.
    std::string wrong = ReadBytes(File("htrend", "al01" + std::to_string(D(2024, 8, 29).ToPackTime()) + ".ot4"));
    WriteBytes(File("htrend", "al01" + std::to_string(D(2024, 8, 31).ToPackTime()) + ".ot4"), wrong);
    EXPECT_FALSE(MergeHistoryTrendDay(al, D(2024, 8, 31)));
    EXPECT_EQ(ReadBytes(ot4), file);

    std::vector<HTRENDPOINT> points(n);
    TRENDHEAD head;
    int32_t count = 0, base = 0;
    int32_t expected[3] = {3000, 5000, 4000};
    for (int day = 28; day <= 30; ++day) {
        SCOPED_TRACE(day);
        ASSERT_TRUE(ReadHistoryTrendDay(0, 1, D(2024, 8, day, 13, 0), points.data(), n, count, base, &head));
        EXPECT_EQ(count, n);
        EXPECT_EQ(+head.date.day, day);
        EXPECT_EQ(base, expected[day - 28] - 2);  // settlement-priced futures: previous settlement
        EXPECT_EQ(+points[0].price, expected[day - 28]);
        EXPECT_EQ(+points[n - 1].price, expected[day - 28] + n - 1);
    }
    EXPECT_FALSE(ReadHistoryTrendDay(0, 1, D(2024, 8, 27), nullptr, 0, count, base, nullptr));
    EXPECT_FALSE(ReadHistoryTrendDay(0, 1, D(2024, 8, 31), nullptr, 0, count, base, nullptr));
    EXPECT_EQ(count, 0);

    // A day not in the file is asked for.
    SetInfoClientLink(&kLink);
    EXPECT_FALSE(LoadHistoryTrend(al, D(2024, 8, 27), points.data(), n, count, base, nullptr, 3));
    EXPECT_EQ(requests.history, 1);
    EXPECT_TRUE(requests.historyDate == D(2024, 8, 27));
    EXPECT_TRUE(LoadHistoryTrend(al, D(2024, 8, 28), points.data(), n, count, base, nullptr, 3));
    EXPECT_EQ(requests.history, 1);

    // Today's header comes from the trend file, another day's from the history.
    WriteBytes(File("trend", "al01.tr4"), TrendHead(D(2024, 9, 2, 9, 0), 1, 2));
    EXPECT_TRUE(GetTrendHeader(0, "AL01", D(2024, 9, 2), &head));
    EXPECT_EQ(+head.prevClose, 1);
    EXPECT_TRUE(GetTrendHeader(0, "al01", D(2024, 8, 29), &head));
    EXPECT_EQ(+head.prevClose, 4999);
    EXPECT_FALSE(GetTrendHeader(0, "..\\al01", D(2024, 8, 29), &head));
}

TEST_F(MarketFiles, DaySearchFindsEveryDayOfALongHistory)
{
    // 45 days of August and September with every third day missing, merged
    // in a scattered order: the search over the file must find each day
    // present, wherever it lies, and none of the others.
    STKPTR cu(0, 0, 0);
    std::vector<DATETIME> present, absent;
    DATETIME d = D(2024, 8, 1);
    for (int i = 0; i < 45; ++i, d.NextDay()) (i % 3 == 2 ? absent : present).push_back(d);
    for (size_t k = 0; k < present.size(); ++k) {
        const DATETIME& day = present[(k * 7) % present.size()];  // 7 is prime to 30
        std::string points;
        for (int i = 0; i < 6; ++i) points += HPoint(day.month * 100 + day.day, 1, 1, 1);
        WriteBytes(File("htrend", "cu01" + std::to_string(day.ToPackTime()) + ".ot4"),
                   TrendHead(day, day.day, day.day) + points);
        ASSERT_TRUE(MergeHistoryTrendDay(cu, day));
    }
    ASSERT_EQ(ReadBytes(File("htrend", "cu01.ot4")).size(), 4 + present.size() * (49 + 6 * 52));
    HTRENDPOINT points[6];
    int32_t count = 0, base = 0;
    for (const DATETIME& day : present) {
        SCOPED_TRACE(day.month * 100 + day.day);
        ASSERT_TRUE(ReadHistoryTrendDay(0, 0, day, points, 6, count, base, nullptr));
        EXPECT_EQ(+points[5].price, day.month * 100 + day.day);
    }
    for (const DATETIME& day : absent) {
        SCOPED_TRACE(day.month * 100 + day.day);
        EXPECT_FALSE(ReadHistoryTrendDay(0, 0, day, points, 6, count, base, nullptr));
    }
}

TEST_F(MarketFiles, AHistoryThatCannotBeReadIsNeverReplaced)
{
    STKPTR cu(0, 0, 0);
    for (int day = 26; day <= 28; ++day) {
        std::string points;
        for (int i = 0; i < 6; ++i) points += HPoint(100 * day + i, 1, 1, 1);
        WriteBytes(File("htrend", "cu01" + std::to_string(D(2024, 8, day).ToPackTime()) + ".ot4"),
                   TrendHead(D(2024, 8, day), day, day) + points);
        ASSERT_TRUE(MergeHistoryTrendDay(cu, D(2024, 8, day)));
    }
    const std::string ot4 = File("htrend", "cu01.ot4");
    const std::string three = ReadBytes(ot4);
    ::chmod(ot4.c_str(), 0222);  // there, but not readable
    EXPECT_TRUE(AsOrdinaryUser(tree, [] {
        // The downloaded day 27 is there: a merge would write a file of one day.
        return !MergeHistoryTrendDay(STKPTR(0, 0, 0), D(2024, 8, 27));
    }));
    ::chmod(ot4.c_str(), 0644);
    EXPECT_EQ(Hex(ReadBytes(ot4)), Hex(three));
}

TEST_F(MarketFiles, HistoryOfAnotherLengthIsEmptiedOnRead)
{
    const std::string ot4 = File("htrend", "al01.ot4");
    std::string file(4, '\0');
    Put32(file, 0, 271);  // the type has 241 points a day now
    file += TrendHead(D(2024, 8, 30), 1, 2) + std::string(271 * 52, '\0');
    WriteBytes(ot4, file);
    int32_t count = 0, base = 0;
    EXPECT_FALSE(ReadHistoryTrendDay(0, 1, D(2024, 8, 30), nullptr, 0, count, base, nullptr));
    EXPECT_EQ(ReadBytes(ot4).size(), 0u);
}

TEST_F(MarketFiles, MergeFillsMissingAndEmptyMinutes)
{
    // Type "S": 6 points a day; 4 arrive, the first and the third without a price.
    STKPTR cu(0, 0, 0);
    ASSERT_EQ(HistoryTrendPointsPerDay(*m, 0), 6);
    std::string p0 = HPoint(0, 0, 5, 1), p1 = HPoint(100, 99, 1, 7, 11, 12), p2 = HPoint(0, 0, 3, 0),
                p3 = HPoint(102, 100, 2, 8, 13, 14);
    std::string head = TrendHead(D(2024, 8, 30), 95, 96);
    WriteBytes(File("htrend", "cu01" + std::to_string(D(2024, 8, 30).ToPackTime()) + ".ot4"), head + p0 + p1 + p2 + p3);
    ASSERT_TRUE(MergeHistoryTrendDay(cu, D(2024, 8, 30)));

    std::string expected(4, '\0');
    Put32(expected, 0, 6);
    expected += head + Filled(p1) + p1 + Filled(p1) + p3 + Filled(p3) + Filled(p3);
    EXPECT_EQ(Hex(ReadBytes(File("htrend", "cu01.ot4"))), Hex(expected));

    // Futures (market kind 1): minutes before the first trade read the first
    // trade's average.
    HTRENDPOINT points[6];
    int32_t count = 0, base = 0;
    ASSERT_TRUE(ReadHistoryTrendDay(0, 0, D(2024, 8, 30), points, 6, count, base, nullptr));
    EXPECT_EQ(+points[0].average, 99);
}

TEST_F(MarketFiles, LeadingMinutesReadTheFirstTradesAverageInFuturesMarketsOnly)
{
    // Two minutes without volume, each with an average of its own, before
    // the first trade; the markets of kinds 1 and 5 show the first trade's.
    for (uint8_t kind = 0; kind <= 6; ++kind) {
        SCOPED_TRACE(int(kind));
        DeleteAllMarkets();
        MarketSpec spec = Futures();
        spec.kind = kind;
        BuildMarkets({spec});
        m = MarketTable[0];
        m->LoadNameTable();
        std::string file(4, '\0');
        Put32(file, 0, 6);
        file += TrendHead(D(2024, 8, 30), 95, 96) + HPoint(100, 7, 0, 1) + HPoint(100, 8, 0, 1) +
                HPoint(101, 99, 2, 1) + HPoint(102, 100, 3, 1) + HPoint(102, 101, 0, 1) + HPoint(103, 102, 4, 1);
        WriteBytes(File("htrend", "cu01.ot4"), file);
        HTRENDPOINT points[6];
        int32_t count = 0, base = 0;
        ASSERT_TRUE(ReadHistoryTrendDay(0, 0, D(2024, 8, 30), points, 6, count, base, nullptr));
        ASSERT_EQ(count, 6);
        const bool filled = kind == 1 || kind == 5;
        EXPECT_EQ(+points[0].average, filled ? 99 : 7);
        EXPECT_EQ(+points[1].average, filled ? 99 : 8);
        EXPECT_EQ(+points[2].average, 99);
        EXPECT_EQ(+points[4].average, 101);  // a later minute without volume keeps its own
    }
}

TEST_F(MarketFiles, FailedReadsKeepTheEarlierDays)
{
    STKPTR cu(0, 0, 0);
    const size_t record = 49 + 6 * 52;
    const std::string ot4 = File("htrend", "cu01.ot4");
    for (int day = 26; day <= 28; ++day) {
        std::string points;
        for (int i = 0; i < 6; ++i) points += HPoint(100 * day + i, 1, 1, 1);
        WriteBytes(File("htrend", "cu01" + std::to_string(D(2024, 8, day).ToPackTime()) + ".ot4"),
                   TrendHead(D(2024, 8, day), day, day) + points);
        ASSERT_TRUE(MergeHistoryTrendDay(cu, D(2024, 8, day)));
    }
    const std::string three = ReadBytes(ot4);
    ASSERT_EQ(three.size(), 4 + 3 * record);

    // The day file cannot be read past its header: the new day is dropped
    // and the history stays as it was.
    SetHistoryTrendReader(FailingRead);
    WriteBytes(File("htrend", "cu01" + std::to_string(D(2024, 8, 29).ToPackTime()) + ".ot4"),
               TrendHead(D(2024, 8, 29), 1, 1) + std::string(6 * 52, '\x01'));
    failAt = 49;
    EXPECT_FALSE(MergeHistoryTrendDay(cu, D(2024, 8, 29)));
    EXPECT_EQ(Hex(ReadBytes(ot4)), Hex(three));

    // The last day's header cannot be read: the file ends before it.
    HTRENDPOINT points[6];
    int32_t count = 0, base = 0;
    failAt = int32_t(4 + 2 * record);
    EXPECT_FALSE(ReadHistoryTrendDay(0, 0, D(2024, 8, 28), points, 6, count, base, nullptr));
    EXPECT_EQ(ReadBytes(ot4).size(), 4 + 2 * record);
    // A day's points cannot be read: the file ends before that day.
    failAt = int32_t(4 + record + 49);
    EXPECT_FALSE(ReadHistoryTrendDay(0, 0, D(2024, 8, 27), points, 6, count, base, nullptr));
    EXPECT_EQ(Hex(ReadBytes(ot4)), Hex(three.substr(0, 4 + record)));

    failAt = -1;
    ASSERT_TRUE(ReadHistoryTrendDay(0, 0, D(2024, 8, 26), points, 6, count, base, nullptr));
    EXPECT_EQ(+points[5].price, 2605);
}

TEST_F(MarketFiles, DayBarsAndTrailingBars)
{
    PACKTIME d1 = MakePackTime(2024, 8, 28), d2 = MakePackTime(2024, 8, 29), d3 = MakePackTime(2024, 8, 30);
    std::string day = Bar(d1, 110, 100) + Bar(d2, 120, 111) + Bar(d3, 130, 121);
    WriteBytes(File("day", "cu01.da2"), day);
    BARDATA out[2];
    ASSERT_TRUE(FindDayBar(0, "cu01", d1, out));
    EXPECT_EQ(+out[0].close, 100);  // the first date: its open stands for the close before
    EXPECT_EQ(+out[0].settlement, 100);
    EXPECT_EQ(Hex(Bytes(&out[1], 48)), Hex(day.substr(0, 48)));
    ASSERT_TRUE(FindDayBar(0, "cu01", d3, out));
    EXPECT_EQ(Hex(Bytes(out, 96)), Hex(day.substr(48)));
    EXPECT_FALSE(FindDayBar(0, "cu01", MakePackTime(2024, 8, 31), out));
    EXPECT_FALSE(FindDayBar(0, "al01", d1, out));
    WriteBytes(File("day", "al01.da2"), "");
    EXPECT_FALSE(FindDayBar(0, "al01", d1, out));

    // Minute bars. The market's longest day is the "W" type's, held to one
    // day's buffer: 1444 bars + 16 kept free.
    ASSERT_GT(+m->longestDay, 1444);
    const int32_t room = 1444 + 16;
    std::string bars;
    for (int i = 1; i <= 5; ++i) bars += Bar(MakePackTime(2024, 8, 30, 9, uint32_t(i)), 100 + i, 100);
    WriteBytes(File("min1", "cu01.m12"), bars);
    struct Case {
        int32_t limit;
        int32_t count;
    } cases[] = {{0, 5}, {room + 3, 3}, {room + 50, 5}, {room, 0}, {room - 1, 0}, {10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        BARDATA* buffer = nullptr;
        int32_t count = -1;
        ASSERT_TRUE(ReadBarFile(0, &buffer, "cu01", count, BAR_FILE_MIN1, c.limit));
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(count, c.count);
        EXPECT_GE(MemSize(buffer), int32_t((count + room) * 48));
        EXPECT_EQ(Hex(Bytes(buffer, size_t(count) * 48)), Hex(bars.substr(bars.size() - size_t(count) * 48)));
        MemFree(buffer);
    }
    // A buffer of the caller's is filled only up to its room less a day.
    BARDATA* small = static_cast<BARDATA*>(MemAlloc((room + 2) * 48));
    int32_t count = 0;
    ASSERT_TRUE(ReadBarFile(0, &small, "cu01", count, BAR_FILE_MIN1, 0));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(+small[1].close, 105);
    MemFree(small);
    // A missing file: an empty buffer for a day.
    BARDATA* buffer = nullptr;
    ASSERT_TRUE(ReadBarFile(0, &buffer, "cu01", count, BAR_FILE_MIN5, 0));
    EXPECT_EQ(count, 0);
    EXPECT_GE(MemSize(buffer), room * 48);
    MemFree(buffer);
    buffer = nullptr;
    EXPECT_FALSE(ReadBarFile(0, &buffer, "cu01", count, 2, 0));
    EXPECT_FALSE(ReadBarFile(0, &buffer, "..\\cu01", count, BAR_FILE_MIN1, 0));
    EXPECT_EQ(buffer, nullptr);
}

TEST_F(MarketFiles, DayBuffersHoldCountsFromTheSessions)
{
    EXPECT_EQ(HistoryTrendPointsPerDay(*m, 2), TREND_DAY_ROOM);  // 2880 minutes in the description
    STKPTR ww(0, 2, 2);
    std::string points;
    for (int i = 0; i < TREND_DAY_ROOM + 10; ++i) points += HPoint(1 + i, 1, 1, 1);
    WriteBytes(File("htrend", "ww01" + std::to_string(D(2024, 8, 30).ToPackTime()) + ".ot4"),
               TrendHead(D(2024, 8, 30), 1, 1) + points);
    ASSERT_TRUE(MergeHistoryTrendDay(ww, D(2024, 8, 30)));
    EXPECT_EQ(ReadBytes(File("htrend", "ww01.ot4")).size(), 4 + 49 + size_t(TREND_DAY_ROOM) * 52);
    std::vector<HTRENDPOINT> buffer(TREND_DAY_ROOM);
    int32_t count = 0, base = 0;
    ASSERT_TRUE(ReadHistoryTrendDay(0, 2, D(2024, 8, 30), buffer.data(), TREND_DAY_ROOM, count, base, nullptr));
    EXPECT_EQ(count, TREND_DAY_ROOM);
    EXPECT_EQ(+buffer[TREND_DAY_ROOM - 1].price, TREND_DAY_ROOM);
    // A caller with room for a day of 1441 minutes gets that many, and not
    // one point more is written.
    std::vector<HTRENDPOINT> smaller(1441 + 1);
    smaller[1441].price = -7;
    ASSERT_TRUE(ReadHistoryTrendDay(0, 2, D(2024, 8, 30), smaller.data(), 1441, count, base, nullptr));
    EXPECT_EQ(count, 1441);
    EXPECT_EQ(+smaller[1440].price, 1441);
    EXPECT_EQ(+smaller[1441].price, -7);
}
