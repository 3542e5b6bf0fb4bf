// Microsecond time stamps, their duration text, and the latency recorder's
// sequences and CSV files.
#include "foundation/micro_time.h"
#include "foundation/time_recorder.h"
#include "marketdata/market_data.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(MicroTime, DurationText)
{
    const struct {
        int64_t us;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},
        {(3600 + 2 * 60 + 3) * 1000000LL + 4005, "01:02:03.004"},
        {(86400 + 3600 + 60 + 1) * 1000000LL, "1d 01:01:01"},
        {999, "00:00:00.000"},
        {(3 * 86400 + 23 * 3600) * 1000000LL + 999999, "3d 23:00:00.999"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDuration(MicroTime(c.us)), c.text) << c.us;
}

TEST(MicroTime, HighResolutionAndWallClock)
{
    ASSERT_TRUE(InitPerformanceFrequency());
    MicroTime a = MicroTime::Now(true), b = MicroTime::Now(true);
    EXPECT_LE(a.Value(), b.Value());
    // The wall clock has millisecond resolution.
    EXPECT_EQ(MicroTime::Now(false).Value() % 1000, 0);
    EXPECT_GT(MicroTime::Now(false).Value(), 1700000000LL * 1000000);
}

class Recorder : public ::testing::Test {
protected:
    void SetUp() override { TimeRecorder::Instance().Start(); }
    void TearDown() override
    {
        TimeRecorder::Instance().Stop();
        TimeRecorder::Instance().Clear();
    }
    testing_support::TempTree tree;
};

TEST_F(Recorder, SequencesNodesAndInstruments)
{
    TimeRecorder& r = TimeRecorder::Instance();
    STKINFO stock{};
    std::strcpy(stock.code, "CU2409");
    r.Record(0, true, 0);  // opens sequence 0, not 1
    r.AttachStock(0, &stock);
    r.Record(0, false, 2);
    r.Record(0, false, 1);  // out of order: kept in recording order
    r.Record(0, true, 0);
    r.Record(3, false, 5);  // a new key starts at 0 whatever the flag
    r.AttachStock(9, &stock);  // no time stamps: nothing
    const auto& s = r.Stamps();
    ASSERT_EQ(s.at(0).size(), 4u);
    EXPECT_EQ(s.at(0)[0].sequence, 0u);
    EXPECT_EQ(s.at(0)[0].instrument, &stock);
    EXPECT_EQ(s.at(0)[2].node, 1u);
    EXPECT_EQ(s.at(0)[3].sequence, 1u);
    EXPECT_EQ(s.at(3)[0].sequence, 0u);
    EXPECT_EQ(s.count(9), 0u);

    r.Stop();
    r.Record(0, true, 0);
    EXPECT_EQ(s.at(0).size(), 4u);

    r.SaveCsv("..\\SpeedTest");
    const std::string key0 = testing_support::ReadBytes(tree.Path("SpeedTest/Data_0.csv"));
    const std::string key3 = testing_support::ReadBytes(tree.Path("SpeedTest/Data_3.csv"));
    std::ostringstream legend;
    r.WriteLegend(0, legend);
    ASSERT_EQ(key0.compare(0, legend.str().size(), legend.str()), 0);
    EXPECT_EQ(legend.str().rfind("节点说明:\r\n", 0), 0u);
    const std::string rows = key0.substr(legend.str().size());
    // "(S)CU2409, (0)<duration>, (2)<us>, (1)<us>" then the next sequence on its own line.
    EXPECT_EQ(rows.rfind("(S)CU2409, (0)", 0), 0u) << rows;
    EXPECT_NE(rows.find(", (2)"), std::string::npos);
    EXPECT_NE(rows.find(", (1)"), std::string::npos);
    EXPECT_NE(rows.find("\r\n(0)"), std::string::npos);
    EXPECT_NE(rows.back(), '\n');
    EXPECT_EQ(key3.rfind("(5)", 0), 0u);  // no legend for other keys
    // Saving again writes the same files.
    r.SaveCsv("..\\SpeedTest");
    EXPECT_EQ(testing_support::ReadBytes(tree.Path("SpeedTest/Data_0.csv")), key0);
}

}  // namespace
