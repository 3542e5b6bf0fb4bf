// Merging downloaded bars into bar files: time order, replacement of equal
// times, the kept window of old bars, refusal of a reply with a bar of year
// 0, and the market time the merged file is dated with.
#include "time_fixture.h"

#include "foundation/display_settings.h"
#include "marketdata/bar_merge.h"
#include "marketdata/market_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

using namespace market_fixture;
using namespace time_fixture;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

// Hour and minute default to 0, so a day bar can be written as its date alone.
PACKTIME T(int y, int mo, int d, int h = 0, int mi = 0) { return MakePackTime(y, mo, d, h, mi); }

// A server bar laid out byte by byte: time at 2, close at 6, open at 10,
// volume (f64) at 22, the server's f32 at 42.
std::string ServerBar(PACKTIME t, int32_t close, double volume = 100.0, float part = 40.0f)
{
    // Every byte not set below stays zero, so a test sees only the fields it names.
    std::string b(SERVER_BAR_SIZE, '\0');
    Put32(b, 2, t);
    Put32(b, 6, uint32_t(close));
    // The open is one below the close, so a mix-up of the two fields shows: close 4567 gives open
    // 4566.
    Put32(b, 10, uint32_t(close - 1));
    PutF64(b, 22, volume);
    std::memcpy(&b[42], &part, 4);
    return b;
}

// Lays the bars end to end as raw BARDATA records with no header, in the order given. Only time
// and close are filled; the other fields stay zero.
std::string FileOf(const std::vector<std::pair<PACKTIME, int32_t>>& bars)
{
    std::string out;
    for (auto [t, close] : bars) {
        BARDATA b{};
        b.time = t;
        b.close = close;
        out.append(reinterpret_cast<const char*>(&b), sizeof b);
    }
    return out;
}

// The inverse of FileOf, reduced to time and close. Empty input gives no bars, and a trailing
// piece shorter than one record is ignored, so comparing its result does not prove that the file
// length is a whole number of records.
std::vector<std::pair<PACKTIME, int32_t>> BarsIn(const std::string& bytes)
{
    std::vector<std::pair<PACKTIME, int32_t>> out;
    for (size_t at = 0; at + sizeof(BARDATA) <= bytes.size(); at += sizeof(BARDATA)) {
        BARDATA b;
        std::memcpy(&b, bytes.data() + at, sizeof b);
        out.emplace_back(b.time, b.close);
    }
    return out;
}

// Sets up one market, SF, with a fixed clock and time zone, and runs merges against a bar file
// below the test tree. Merge names that file by its relative backslash path, while path is the
// same file as the test reads and writes it directly.
class BarMerge : public TimeTree {
protected:
    void SetUp() override
    {
        TimeTree::SetUp();
        MarketSpec spec{2000, 1, "上期所", "SF", 100, 900, 1500};
        spec.types = {{100, "F", {{900, 1130}, {1330, 1500}}}};
        BuildMarkets({spec});
        // The zone is set both in the info table and in the market's own info, so the two agree
        // whichever one is read.
        MarketInfoTable[0].timeZone = 8;
        MarketTable[0]->info.timeZone = 8;
        // The 27 seconds are there so that the dating test can see them dropped.
        MarketTable[0]->marketClock = D(2026, 12, 14, 10, 31, 27);
        std::filesystem::create_directories(tree.Path("data/SF/min1"));
        path = tree.Path("data/SF/min1/cu01.m12");
    }
    void TearDown() override
    {
        // The limit is a global that the day file test lowers; without this it would carry over
        // into later tests.
        MaxDataRecords = saved;
        TimeTree::TearDown();
    }
    bool Merge(const std::string& serverBytes, int32_t fileCode = BAR_FILE_MIN1, const char* file = "..\\data\\SF\\min1\\cu01.m12")
    {
        // The bar count comes from the length, so an empty string is a reply of zero bars.
        return MergeBarFile(file, reinterpret_cast<const uint8_t*>(serverBytes.data()), fileCode,
                            int32_t(serverBytes.size() / SERVER_BAR_SIZE), 0);
    }
    std::string path;
    // Initialised when the fixture is constructed, before SetUp and the test body can change the
    // limit.
    int32_t saved = MaxDataRecords;
};

TEST_F(BarMerge, ServerBarBecomesFileBar)
{
    std::string s = ServerBar(T(2026, 12, 14, 9, 1), 4567, 250.0, 90.0f);
    BARDATA b;
    ServerBarToBar(reinterpret_cast<const uint8_t*>(s.data()), &b);
    EXPECT_EQ(PACKTIME(b.time), T(2026, 12, 14, 9, 1));
    EXPECT_EQ(int32_t(b.close), 4567);
    EXPECT_EQ(int32_t(b.open), 4566);
    EXPECT_EQ(double(b.volume), 250.0);
    EXPECT_EQ(float(b.serverValue), 90.0f);
    // The rest is the volume less the server's own value: 250 - 90 = 160.
    EXPECT_EQ(float(b.volumeRest), 160.0f);
}

TEST_F(BarMerge, NewBarsGoInTimeOrderAndWinOnEqualTimes)
{
    const PACKTIME a = T(2026, 12, 11, 9, 1), b = T(2026, 12, 11, 9, 2), c = T(2026, 12, 11, 9, 3),
                   d = T(2026, 12, 11, 9, 4), e = T(2026, 12, 11, 9, 5);
    struct Case {
        const char* name;
        std::string file;
        std::string reply;
        std::vector<std::pair<PACKTIME, int32_t>> expected;
    };
    // Closes in the replies are ten times those in the files, so the result shows which side a bar
    // came from. Against the file the reply wins on equal times, but within a reply the first bar
    // wins: in the unordered case c stays 30, not 31.
    const std::vector<Case> cases = {
        {"no file", "", ServerBar(b, 20) + ServerBar(c, 30), {{b, 20}, {c, 30}}},
        {"overlapping", FileOf({{a, 1}, {b, 2}, {c, 3}, {e, 5}}), ServerBar(b, 20) + ServerBar(d, 40),
         {{a, 1}, {b, 20}, {c, 3}, {d, 40}, {e, 5}}},
        {"all before", FileOf({{d, 4}, {e, 5}}), ServerBar(a, 10) + ServerBar(b, 20), {{a, 10}, {b, 20}, {d, 4}, {e, 5}}},
        {"all after", FileOf({{a, 1}, {b, 2}}), ServerBar(d, 40) + ServerBar(e, 50), {{a, 1}, {b, 2}, {d, 40}, {e, 50}}},
        {"equal to the whole file", FileOf({{b, 2}, {c, 3}}), ServerBar(b, 20) + ServerBar(c, 30), {{b, 20}, {c, 30}}},
        // A bar not later than the one before it in the reply is dropped.
        {"unordered reply", FileOf({{a, 1}}), ServerBar(c, 30) + ServerBar(b, 20) + ServerBar(c, 31) + ServerBar(d, 40),
         {{a, 1}, {c, 30}, {d, 40}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case starts without the file the previous one left, which "no file" depends on.
        std::filesystem::remove(path);
        if (!k.file.empty()) WriteBytes(path, k.file);
        ASSERT_TRUE(Merge(k.reply));
        EXPECT_EQ(BarsIn(ReadBytes(path)), k.expected);
    }
}

TEST_F(BarMerge, MergedFileIsDatedWithTheMarketClockInUtc)
{
    WriteBytes(path, FileOf({{T(2026, 12, 11, 9, 1), 1}}));
    ASSERT_TRUE(Merge(ServerBar(T(2026, 12, 14, 9, 30), 2)));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    std::tm utc{};
    time_t t = st.st_mtim.tv_sec;
    gmtime_r(&t, &utc);
    // 10:31 in a market eight hours east of zone 0, seconds dropped.
    EXPECT_EQ(utc.tm_year + 1900, 2026);
    EXPECT_EQ(utc.tm_mon + 1, 12);
    EXPECT_EQ(utc.tm_mday, 14);
    EXPECT_EQ(utc.tm_hour, 2);
    EXPECT_EQ(utc.tm_min, 31);
    EXPECT_EQ(utc.tm_sec, 0);
    EXPECT_EQ(FileTimeUtc(path), T(2026, 12, 14, 2, 31));
}

TEST_F(BarMerge, YearZeroBarRefusesTheWholeReply)
{
    const std::string before = FileOf({{T(2026, 12, 11, 9, 1), 1}});
    WriteBytes(path, before);
    // A known old date makes even a rewrite with identical bytes visible.
    ASSERT_TRUE(SetFileTimeUtc(path, T(2026, 12, 1, 3, 4)));
    // The first bar is good on its own, so the unchanged file shows that nothing of the reply is
    // kept.
    EXPECT_FALSE(Merge(ServerBar(T(2026, 12, 11, 9, 2), 2) + ServerBar(T(0, 12, 11, 9, 3), 3)));
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(FileTimeUtc(path), T(2026, 12, 1, 3, 4));
    // Nothing at all: nothing written, not even a new file.
    EXPECT_FALSE(Merge("", BAR_FILE_MIN1, "..\\data\\SF\\min1\\al01.m12"));
    EXPECT_FALSE(testing_support::Exists(tree.Path("data/SF/min1/al01.m12")));
}

TEST_F(BarMerge, DayFileKeepsDatesAndOldBarsAreHeldToTheLimit)
{
    std::filesystem::create_directories(tree.Path("data/SF/day"));
    const std::string day = tree.Path("data/SF/day/cu01.da2");
    std::vector<std::pair<PACKTIME, int32_t>> old;
    for (int d = 1; d <= 10; ++d) old.emplace_back(T(2026, 11, d), d);
    WriteBytes(day, FileOf(old));
    // The limit applies to the old bars, not to the merged total: of ten, the 7th to the 10th
    // stay, the 10th is replaced and the 11th added, which leaves five.
    MaxDataRecords = 4;
    // The day bar of the 11th arrives with a time of day; the 10th again
    // (also timed) replaces the old one.
    ASSERT_TRUE(Merge(ServerBar(T(2026, 11, 10, 15, 0), 100) + ServerBar(T(2026, 11, 11, 15, 0), 110), BAR_FILE_DAY,
                      "..\\data\\SF\\day\\cu01.da2"));
    // The times are plain dates: the 15:00 of the reply is gone, and that is how its bar of the
    // 10th meets the old one instead of standing beside it.
    const std::vector<std::pair<PACKTIME, int32_t>> expected = {
        {T(2026, 11, 7), 7}, {T(2026, 11, 8), 8}, {T(2026, 11, 9), 9}, {T(2026, 11, 10), 100}, {T(2026, 11, 11), 110}};
    EXPECT_EQ(BarsIn(ReadBytes(day)), expected);
}

}  // namespace
