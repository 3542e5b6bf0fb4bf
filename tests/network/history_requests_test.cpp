// Deciding what history to ask for: the trimming of a bar file written on
// an earlier day, the range still missing, the limit on older bars, and the
// bar file of each period.
#include "../marketdata/time_fixture.h"

#include "foundation/display_settings.h"
#include "marketdata/bar_merge.h"
#include "marketdata/market_files.h"
#include "network/history_requests.h"
#include "network/normal_clnt.h"
#include "network/request_ring.h"
#include "network/service_rights.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace market_fixture;
using namespace time_fixture;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

// Hour and minute default to zero, so a call with a date alone gives midnight, the form in which
// the tests below write day bars.
PACKTIME T(int y, int mo, int d, int h = 0, int mi = 0) { return MakePackTime(y, mo, d, h, mi); }
// The length of 4 is passed explicitly, so zero bytes inside the value stay part of the string.
std::string U32Bytes(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// Packs the bars back to back with no header before them, the layout TimesIn walks. Fields other
// than time and close stay zero.
std::string Bars(const std::vector<PACKTIME>& times)
{
    std::string out;
    for (PACKTIME t : times) {
        BARDATA b{};
        b.time = t;
        b.close = int32_t(t & 0xFFFF);
        out.append(reinterpret_cast<const char*>(&b), sizeof b);
    }
    return out;
}

// One day of minute bars from 09:01, n of them.
std::vector<PACKTIME> Day(int y, int mo, int d, int n)
{
    std::vector<PACKTIME> out;
    for (int i = 0; i < n; ++i) {
        // Minutes since midnight: i = 0 gives 541, which is 09:01, and i = 359 gives 900, so a day
        // of 360 bars ends at 15:00.
        int minute = 9 * 60 + 1 + i;
        // The hour wraps at 24 but the date does not move on. That lets a test put more than a day
        // of bars on one date: with n = 1441 the last bar is 09:01 again.
        out.push_back(T(y, mo, d, (minute / 60) % 24, minute % 60));
    }
    return out;
}

std::vector<PACKTIME> TimesIn(const std::string& bytes)
{
    std::vector<PACKTIME> out;
    // The bound is checked for a whole bar, so an incomplete bar at the end is left out and empty
    // input gives no times.
    for (size_t at = 0; at + sizeof(BARDATA) <= bytes.size(); at += sizeof(BARDATA)) {
        PACKTIME t;
        // Relies on the time being the first four bytes of a bar. Copying avoids reading through a
        // pointer that may not be aligned.
        std::memcpy(&t, bytes.data() + at, 4);
        out.push_back(t);
    }
    return out;
}

// The first list is taken by value, so the caller's copy stays unchanged. The others are appended
// in argument order, so the dates have to be passed oldest first to get an ascending file.
template <typename... V>
std::vector<PACKTIME> Join(std::vector<PACKTIME> a, const V&... more)
{
    (a.insert(a.end(), more.begin(), more.end()), ...);
    return a;
}

// Gives the tests one market holding one stock, cu01, which is why they pass 0 for both the market
// and the stock. The rights table and MaxDataRecords are globals shared with other tests, so
// TearDown clears the one and restores the other.
class HistoryRequests : public TimeTree {
protected:
    void SetUp() override
    {
        TimeTree::SetUp();
        MarketSpec spec{2000, 1, "上期所", "SF", 100, 900, 1500};
        spec.types = {{100, "F", {{900, 1130}, {1330, 1500}}}};
        // The name table must be on disk before LoadNameTable runs; the assertion after that call
        // stops the test if stock 0 did not come out of it.
        WriteBytes(DataFile("SF", "nametbl.vm"), StockRecord(0, "cu01", "a"));
        BuildMarkets({spec});
        m = MarketTable[0];
        m->LoadNameTable();
        ASSERT_EQ(+m->stockCount, 1);
        // The zone is set both in the table and in the market's own info, so the two agree. With 8
        // hours, 07:05 UTC is 15:05 market time.
        MarketInfoTable[0].timeZone = 8;
        m->info.timeZone = 8;
        // This is "today" for the tests: bars and files of 12 and 13 December count as older days.
        m->marketClock = D(2026, 12, 14, 10, 0);
        std::memset(MarketRights, 0, sizeof MarketRights);
        // The number matches the 2000 of the market's spec. With the mask at zero PlanBarRequest
        // refuses, so the requests below depend on this entry.
        MarketRights[0] = {2000, 0x80000000u};
        std::filesystem::create_directories(tree.Path("data/SF/min1"));
        std::filesystem::create_directories(tree.Path("data/SF/day"));
        min1 = BarFilePath(*m, "cu01", BAR_FILE_MIN1);
        day = BarFilePath(*m, "cu01", BAR_FILE_DAY);
    }
    void TearDown() override
    {
        std::memset(MarketRights, 0, sizeof MarketRights);
        MaxDataRecords = saved;
        TimeTree::TearDown();
    }
    // A bar file with its last-write time (UTC).
    void Write(const std::string& path, const std::vector<PACKTIME>& times, PACKTIME writtenUtc)
    {
        WriteBytes(tree.Path(Native(path)), Bars(times));
        // The time is set after the bytes, because writing the file would stamp it with the
        // present. A failed assertion here leaves this helper but does not stop the calling test.
        ASSERT_TRUE(SetFileTimeUtc(path, writtenUtc));
    }
    std::vector<PACKTIME> Held(const std::string& path) { return TimesIn(ReadBytes(tree.Path(Native(path)))); }
    // Turns a path of the program into one below the test tree: "..\data\SF" becomes "../data/SF"
    // and then "data/SF". A path shorter than three characters would make substr throw.
    static std::string Native(std::string p)
    {
        for (char& c : p)
            if (c == '\\') c = '/';
        return p.substr(3);  // below the program folder's parent
    }

    TMarketData* m = nullptr;
    std::string min1, day;
    // Initialised when the fixture is constructed, before SetUp and the test body, so it holds the
    // limit from before a test changes it.
    int32_t saved = MaxDataRecords;
};

TEST_F(HistoryRequests, PeriodsMapToTheirBarFiles)
{
    struct Case {
        uint8_t period;
        int32_t custom;
        int32_t file;
    };
    // Period 3 takes its file from the custom length: 7 gives file 1, 30 gives 4, and 60 and 120
    // give 7. Periods 127 and 128 are two sides of a boundary, the first mapping to file 4 and the
    // second to file 1.
    for (const Case& c : std::vector<Case>{{0, 0, 1}, {2, 0, 1}, {128, 0, 1}, {255, 0, 1}, {3, 30, 4}, {3, 120, 7},
                                           {3, 7, 1}, {3, 60, 7}, {4, 0, 4}, {6, 0, 4}, {15, 0, 4}, {127, 0, 4},
                                           {7, 0, 7}, {13, 0, 7}, {14, 0, 7}, {8, 0, 8}, {12, 0, 8}}) {
        // The cast prints the period as a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << int(c.period) << " / " << c.custom);
        EXPECT_EQ(BarFileCodeOfPeriod(c.period, c.custom), c.file);
    }
}

TEST_F(HistoryRequests, MinuteFileFromYesterdayLosesItsLastDateAndAsksFromTheMinuteAfter)
{
    // Written 15:05 market time yesterday (07:05 UTC); two whole days held.
    const auto d12 = Day(2026, 12, 12, 360), d13 = Day(2026, 12, 13, 360);
    Write(min1, Join(d12, d13), T(2026, 12, 13, 7, 5));

    HistoryRequest r;
    ASSERT_TRUE(PlanBarRequest(0, 0, false, 0, 0, false, 77, &r));
    EXPECT_EQ(Held(min1), d12);
    // Trimming must keep the old last-write time. A file stamped with the present would count as
    // written today and be left alone by the next check.
    EXPECT_EQ(FileTimeUtc(min1), T(2026, 12, 13, 7, 5));
    EXPECT_EQ(r.kind, 8);
    EXPECT_STREQ(r.code, "cu01");
    EXPECT_EQ(r.selector, BAR_FILE_MIN1);
    // The last kept bar is 15:00; the request starts at 15:01 and is open.
    EXPECT_EQ(d12.back(), T(2026, 12, 12, 15, 0));
    EXPECT_EQ(r.valueA, T(2026, 12, 12, 15, 1));
    EXPECT_EQ(r.valueB, 0u);
    EXPECT_EQ(r.requester, 77u);

    // Without the market right nothing is asked and nothing cut.
    Write(min1, Join(d12, d13), T(2026, 12, 13, 7, 5));
    MarketRights[0].typeMask = 0;
    EXPECT_FALSE(PlanBarRequest(0, 0, false, 0, 0, false, 77, &r));
    EXPECT_EQ(Held(min1), Join(d12, d13));
}

TEST_F(HistoryRequests, TrimmingOfStaleFiles)
{
    struct Case {
        const char* name;
        bool dayFile;
        std::vector<PACKTIME> bars;
        PACKTIME written;
        std::vector<PACKTIME> kept;
    };
    const auto d12 = Day(2026, 12, 12, 5), d13 = Day(2026, 12, 13, 3);
    std::vector<PACKTIME> days;
    for (int d = 1; d <= 8; ++d) days.push_back(T(2026, 12, d));
    // Minute files lose their whole last date, however many bars it has, while day files lose five
    // bars by count: eight days leave three, and four leave none.
    const std::vector<Case> cases = {
        {"minute file written today stays", false, Join(d12, d13), T(2026, 12, 14, 1, 0), Join(d12, d13)},
        // 23:30 UTC of the 13th is the 14th in the market's zone.
        {"written today in the market's zone", false, Join(d12, d13), T(2026, 12, 13, 23, 30), Join(d12, d13)},
        {"one minute bar", false, {d13[0]}, T(2026, 12, 13, 7, 0), {}},
        {"only one date", false, d13, T(2026, 12, 13, 7, 0), {}},
        {"more than a day of one date", false, Day(2026, 12, 13, 1441), T(2026, 12, 13, 7, 0), {}},
        {"day file loses five bars", true, days, T(2026, 12, 8, 7, 0), {days.begin(), days.begin() + 3}},
        {"short day file empties", true, {days.begin(), days.begin() + 4}, T(2026, 12, 8, 7, 0), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& path = c.dayFile ? day : min1;
        Write(path, c.bars, c.written);
        TrimStaleBarFile(0, path, c.dayFile ? BAR_FILE_DAY : BAR_FILE_MIN1);
        EXPECT_EQ(Held(path), c.kept);
        // Also holds for the cases that keep no bars: the emptied file remains, with its old time.
        EXPECT_EQ(FileTimeUtc(path), c.written);
    }
    // 1444 bars read, and the last date began within them: only that date goes.
    const auto before = Day(2026, 12, 11, 1000), last = Day(2026, 12, 12, 1000);
    Write(min1, Join(before, last), T(2026, 12, 12, 7, 0));
    EXPECT_TRUE(TrimStaleBarFile(0, min1, BAR_FILE_MIN1));
    EXPECT_EQ(Held(min1), before);
}

TEST_F(HistoryRequests, RangesForNewerAndOlderBars)
{
    const auto d13 = Day(2026, 12, 13, 10);
    HistoryRequest r;
    // No file: everything.
    ASSERT_TRUE(PlanBarRequest(0, 0, false, 0, 0, false, 1, &r));
    EXPECT_EQ(r.valueA, 0u);
    EXPECT_EQ(r.valueB, 0u);

    // Written today, last bar yesterday: nothing newer is due ...
    Write(min1, d13, T(2026, 12, 14, 1, 0));
    // Both start at 1, so the zero expected for the open end further down must have been written
    // by the call.
    PACKTIME start = 1, end = 1;
    EXPECT_FALSE(PrepareBarRange(0, min1, BAR_FILE_MIN1, false, false, &start, &end));
    // ... unless the end value asks for it.
    ASSERT_TRUE(PrepareBarRange(0, min1, BAR_FILE_MIN1, true, false, &start, &end));
    // The ten bars run from 09:01 to 09:10, so the next one due is 09:11.
    EXPECT_EQ(start, T(2026, 12, 13, 9, 11));
    EXPECT_EQ(end, 0u);

    // Older bars: up to the minute before the first bar, 09:00 of the 13th.
    ASSERT_TRUE(PrepareBarRange(0, min1, BAR_FILE_MIN1, false, true, &start, &end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, T(2026, 12, 13, 9, 0));
    // A first bar at midnight steps back into the previous day.
    Write(min1, {T(2026, 12, 13, 0, 0), T(2026, 12, 13, 0, 1)}, T(2026, 12, 14, 1, 0));
    ASSERT_TRUE(PrepareBarRange(0, min1, BAR_FILE_MIN1, false, true, &start, &end));
    EXPECT_EQ(end, T(2026, 12, 12, 23, 59));
    // Day file: the day before.
    Write(day, {T(2026, 12, 1), T(2026, 12, 2)}, T(2026, 12, 14, 1, 0));
    ASSERT_TRUE(PrepareBarRange(0, day, BAR_FILE_DAY, false, true, &start, &end));
    EXPECT_EQ(end, T(2026, 11, 30));

    // The file already holds MaxDataRecords bars: no older ones are asked for.
    MaxDataRecords = 10;
    // The file was last overwritten with the two midnight bars, so the ten bars have to be put
    // back for the count to match.
    Write(min1, d13, T(2026, 12, 14, 1, 0));
    EXPECT_FALSE(PrepareBarRange(0, min1, BAR_FILE_MIN1, false, true, &start, &end));
    MaxDataRecords = 11;
    EXPECT_TRUE(PrepareBarRange(0, min1, BAR_FILE_MIN1, false, true, &start, &end));
}

TEST_F(HistoryRequests, MinuteStepsRollOverHoursDaysAndMonths)
{
    // The second argument chooses the step: false moves by a minute, true by a day. Here one
    // minute carries through hour, day, month and year.
    EXPECT_EQ(NextBarTime(T(2026, 12, 31, 23, 59), false), T(2027, 1, 1, 0, 0));
    EXPECT_EQ(NextBarTime(T(2026, 2, 28, 14, 59), false), T(2026, 2, 28, 15, 0));
    EXPECT_EQ(PrevBarTime(T(2026, 3, 1, 0, 0), false), T(2026, 2, 28, 23, 59));
    EXPECT_EQ(NextBarTime(T(2026, 2, 28), true), T(2026, 3, 1));
    // Not a valid time: left as it is.
    EXPECT_EQ(NextBarTime(T(2026, 13, 1, 9, 0), false), T(2026, 13, 1, 9, 0));
    EXPECT_EQ(PrevBarTime(T(2026, 12, 0, 9, 0), false), T(2026, 12, 0, 9, 0));
}


// Builds the 24-byte date that opens both the tick and the trend files below: six 32-bit fields
// from second up to year, the reverse of the order in which D takes its arguments.
std::string DateTimeBytes(const DATETIME& d)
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

// The plan decides from the file's start time, the market status and the number of ticks held. A
// stale file is deleted and asked for from 0; a current one is kept and continued.
TEST_F(HistoryRequests, TodaysTicksFromWhereTheFileStops)
{
    std::filesystem::create_directories(tree.Path("data/SF/tick"));
    const std::string file = tree.Path("data/SF/tick/cu01.tk1");
    struct Case {
        const char* name;
        bool present;
        DATETIME started;
        int32_t serverCount;
        int held;
        uint8_t status;
        bool request;
        // The first tick wanted, counted from 0, so it equals the number held: with five ticks in
        // the file the request starts at 5.
        uint32_t from;
        bool kept;
    };
    // The market opens at 09:00. A file started exactly then is current, while one started at
    // 08:55 is as stale as yesterday's.
    const DATETIME today = D(2026, 12, 14, 9, 0), early = D(2026, 12, 14, 8, 55), yesterday = D(2026, 12, 13, 9, 0);
    const std::vector<Case> cases = {
        {"no file", false, today, 0, 0, 2, true, 0, false},
        {"of yesterday", true, yesterday, 9, 5, 2, true, 0, false},
        {"started before the open", true, early, 9, 5, 2, true, 0, false},
        {"open", true, today, 9, 5, 2, true, 5, true},
        {"initial", true, today, 9, 5, 0, true, 5, true},
        {"closed, server has more", true, today, 8, 5, 5, true, 5, true},
        {"closed, all held", true, today, 5, 5, 5, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case left, so that "no file" and the check on deletion do not
        // see an older file.
        std::filesystem::remove(file);
        if (c.present) {
            // After the date and the 4-byte server count come 21 bytes a tick. Five ticks make 24
            // + 4 + 105 = 133 bytes, and the held count has to follow from that size.
            std::string b = DateTimeBytes(c.started) + U32Bytes(uint32_t(c.serverCount)) + std::string(size_t(21 * c.held), '\1');
            WriteBytes(file, b);
        }
        m->status = c.status;
        HistoryRequest r;
        ASSERT_EQ(PlanTickRequest(0, 0, 9, &r), c.request);
        if (c.request) {
            EXPECT_EQ(r.kind, 13);
            EXPECT_EQ(r.valueA, c.from);
            EXPECT_EQ(r.requester, 9u);
        }
        EXPECT_EQ(testing_support::Exists(file), c.kept);
    }
    // A request of the same file still out: nothing, the file as it was.
    m->status = 2;
    WriteBytes(file, DateTimeBytes(yesterday) + U32Bytes(0));
    HistoryRequest r;
    // The callback answers whether a request for this file is still out. Its true must stop the
    // plan before the deletion that yesterday's file gets in the table above.
    EXPECT_FALSE(PlanTickRequest(0, 0, 9, &r, [](const char*, uint8_t, int32_t held) { return held == 0; }));
    EXPECT_TRUE(testing_support::Exists(file));
}

TEST_F(HistoryRequests, TodaysTrendAndTheQuoteCatchingUpWithIt)
{
    std::filesystem::create_directories(tree.Path("data/SF/trend"));
    const std::string file = tree.Path("data/SF/trend/cu01.tr4");
    // Lays out the date, 25 more header bytes and 56 bytes a point, with the price at offset 0 and
    // the volume at offset 4. The given price and volume go into the last point alone, so reading
    // another point would show up as 1000 and 1.0.
    auto trendFile = [](const DATETIME& date, int points, double lastVolume, int32_t lastPrice) {
        std::string b = DateTimeBytes(date) + std::string(25, '\0');
        for (int i = 0; i < points; ++i) {
            std::string p(56, '\0');
            Put32(p, 0, uint32_t(i + 1 == points ? lastPrice : 1000));
            PutF64(p, 4, i + 1 == points ? lastVolume : 1.0);
            b += p;
        }
        return b;
    };
    HistoryRequest r;
    ASSERT_TRUE(PlanTrendRequest(0, 0, 4, &r));
    EXPECT_EQ(r.kind, 9);
    EXPECT_EQ(r.valueA, 0u);

    // Today's file while open: from its last point; the quote behind it
    // takes the point's volume and price.
    m->status = 2;
    // 100 is below the 250 of the file's last point, which makes the quote the one that is behind.
    m->reals[0].volume = 100.0;
    m->reals[0].last = 1;
    WriteBytes(file, trendFile(D(2026, 12, 14, 9, 0), 3, 250.0, 4321));
    ASSERT_TRUE(PlanTrendRequest(0, 0, 4, &r));
    // Three points held give 2, the index of the last point, so that point is fetched again. Tick
    // requests differ: they start after the last tick held.
    EXPECT_EQ(r.valueA, 2u);
    EXPECT_EQ(double(m->reals[0].volume), 250.0);
    EXPECT_EQ(int32_t(m->reals[0].last), 4321);
    // A quote ahead of the file stays.
    m->reals[0].volume = 300.0;
    ASSERT_TRUE(PlanTrendRequest(0, 0, 4, &r));
    EXPECT_EQ(double(m->reals[0].volume), 300.0);
    // Closed: nothing asked, the file kept.
    m->status = 5;
    EXPECT_FALSE(PlanTrendRequest(0, 0, 4, &r));
    EXPECT_TRUE(testing_support::Exists(file));
    // Yesterday's file, or one started before the open while open: deleted, from 0.
    for (const DATETIME& stale : {D(2026, 12, 13, 9, 0), D(2026, 12, 14, 8, 59)}) {
        // The status was left at closed above, where nothing is asked. The file is also written
        // anew for each date, because the plan deletes it.
        m->status = 2;
        WriteBytes(file, trendFile(stale, 3, 1.0, 1));
        ASSERT_TRUE(PlanTrendRequest(0, 0, 4, &r));
        EXPECT_EQ(r.valueA, 0u);
        EXPECT_FALSE(testing_support::Exists(file));
    }
}

TEST_F(HistoryRequests, WeightsOfAnotherTradingDayAreFetchedAgain)
{
    std::filesystem::create_directories(tree.Path("data/SF/weight"));
    const std::string native = tree.Path("data/SF/weight/cu01.wgt");
    const std::string path = WeightFilePath(*m, "cu01");
    m->tradingDay = D(2026, 12, 14);  // a Monday
    HistoryRequest r;
    // With no weight file on disk the request is due without any check of dates.
    ASSERT_TRUE(PlanWeightRequest(0, 0, 3, &r));
    EXPECT_EQ(r.kind, 12);
    struct Case {
        const char* name;
        PACKTIME writtenUtc;
        bool request;
    };
    for (const Case& c : std::vector<Case>{
             {"today after the open", T(2026, 12, 14, 2, 0), false},
             // 08:30 market time belongs to Friday's trading day.
             {"today before the open", T(2026, 12, 14, 0, 30), true},
             {"last Friday", T(2026, 12, 11, 7, 0), true},
             // The machine's clock a day ahead of the market's: not outdated.
             {"tomorrow", T(2026, 12, 15, 2, 0), false},
         }) {
        SCOPED_TRACE(c.name);
        // The content is a single byte because the decision rests on the file's last-write time.
        // It is rewritten for each case since an outdated file gets deleted.
        WriteBytes(native, "w");
        ASSERT_TRUE(SetFileTimeUtc(path, c.writtenUtc));
        EXPECT_EQ(PlanWeightRequest(0, 0, 3, &r), c.request);
        // Asking and deleting go together: a file that is due again is gone after the plan, and
        // one still current stays.
        EXPECT_EQ(testing_support::Exists(native), !c.request);
    }
}


TEST_F(HistoryRequests, RequestsGoThroughTheRingOncePerFile)
{
    // The ring is shared state, so requests left by another test would upset the oldest entry and
    // the unanswered count; it is emptied again at the end for the same reason.
    ResetRequestRing();
    const auto d12 = Day(2026, 12, 12, 360), d13 = Day(2026, 12, 13, 360);
    Write(min1, Join(d12, d13), T(2026, 12, 13, 7, 5));
    // A result of 1 means the request was queued. The repeats below give -1 when no new request is
    // planned and 0 when the ring absorbs it.
    ASSERT_EQ(TNormalClnt::RequestBars(0, 0, 0, 1, 0, 0, 42), 1);
    const NetRequest* q = OldestUnansweredRequest();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(+q->kind, 8);
    EXPECT_EQ(q->selector, uint32_t(BAR_FILE_MIN1));
    EXPECT_STREQ(q->code, "cu01");
    EXPECT_EQ(q->valueA, T(2026, 12, 12, 15, 1));
    EXPECT_EQ(q->valueB, 0u);
    EXPECT_EQ(q->requester, 42);
    uint8_t body[64], type = 0;
    ASSERT_EQ(BuildRequestBody(*q, body, sizeof body, type), 40);
    // The type sent is not the ring's kind: bars have kind 8 but go out as type 12, while kind 12
    // is the one used for weights.
    EXPECT_EQ(type, 12);

    // Still out: a second ask neither queues nor cuts the file again.
    Write(min1, Join(d12, d13), T(2026, 12, 13, 7, 5));
    EXPECT_EQ(TNormalClnt::RequestBars(0, 0, 0, 1, 0, 0, 43), -1);
    EXPECT_EQ(Held(min1), Join(d12, d13));
    EXPECT_EQ(GetRequestRingCounts().unanswered, 1);

    // Ticks and trend from nothing; weights; each once (a second tick
    // request without a file is absorbed by the ring: nothing more sent).
    m->status = 2;
    EXPECT_EQ(TNormalClnt::RequestTicks(0, 0, 5), 1);
    EXPECT_EQ(TNormalClnt::RequestTicks(0, 0, 5), 0);
    EXPECT_EQ(TNormalClnt::RequestTrend(0, 0, 5), 1);
    EXPECT_EQ(TNormalClnt::RequestTrend(0, 0, 5), -1);
    EXPECT_EQ(TNormalClnt::RequestWeights(0, 0, 5), 1);
    // One request each for bars, ticks, trend and weights; the three repeated asks added nothing.
    EXPECT_EQ(GetRequestRingCounts().unanswered, 4);
    ResetRequestRing();
}

}  // namespace
