// The trade-event log over the bound trade-log library (a real stand-in
// loaded from a temporary program folder).
#include "network/logger_binding.h"
#include "platform/system/library.h"
#include "test_support.h"
#include "trading/trade_event_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Runs the trade-event log against a logger library copied into a temporary program folder. The
// tests install a library, ask TradeLoggingReady whether it can be used, then open a
// CTradeEventLog on a path in the tree. Failure has two forms: a file that cannot be created fills
// the box text, while a library of the wrong version leaves it empty.
class TradeLog : public ::testing::Test {
protected:
    void TearDown() override { SetLibraryFolder(""); }
    void Install(const char* standin)
    {
        fs::copy_file(standin, tree.Path("bin/vmlogger.so"));
        SetLibraryFolder(tree.Path("bin"));
        // Clears the process-wide binding, so that entries bound by an earlier test are not taken
        // for those of the library just copied in.
        std::memset(&LoggerDll, 0, sizeof LoggerDll);
    }
    TempTree tree;
};

}  // namespace

TEST_F(TradeLog, WritesEventsThroughTheLibrary)
{
    Install(STANDIN_LOGGER_V1);
    ASSERT_TRUE(TradeLoggingReady());
    std::string path = tree.Path("user/880001.log");
    {
        CTradeEventLog log;
        std::string box;
        ASSERT_TRUE(log.Open(path.c_str(), &box));
        EXPECT_TRUE(box.empty());
        log.Log(101, "委托已报");
        log.Logs(102, "成交回报", "IF2406");
        // Closed with the object.
    }
    EXPECT_EQ(ReadBytes(path), "101|委托已报\n102|成交回报|IF2406\n") << Readable(ReadBytes(path));
}

TEST_F(TradeLog, OpenFailureGivesTheBoxText)
{
    Install(STANDIN_LOGGER_V1);
    ASSERT_TRUE(TradeLoggingReady());
    std::string path = tree.Path("nofolder/sub/880001.log");
    CTradeEventLog log;
    std::string box;
    EXPECT_FALSE(log.Open(path.c_str(), &box));
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(box, "无法创建日志，无法创建文件。\n\n" + path) << Readable(box);
    EXPECT_STREQ(kTradeLogErrorCaption, "错误");
    log.Log(1, "nothing is written");  // ignored while closed
    EXPECT_FALSE(Exists(path));
}

TEST_F(TradeLog, WrongLibraryVersionStopsTheTradingSetUp)
{
    Install(STANDIN_LOGGER_V2);
    EXPECT_FALSE(TradeLoggingReady());
    CTradeEventLog log;
    // Filled beforehand, so the empty text checked below shows that Open cleared it.
    std::string box = "unchanged?";
    EXPECT_FALSE(log.Open(tree.Path("user/x.log").c_str(), &box));
    EXPECT_TRUE(box.empty());
}
