// The report dialog's run over a fixture calendar (market key 2000) with a
// fixed clock and time zone: the days it asks the trading library for,
// the statement cache between runs, and how failures end a run. The library
// here records the requests; the test answers each one as the event
// dispatcher would, with a statement file or the library's text.
#include "../marketdata/market_fixture.h"
#include "../trading/exchange_peer.h"
#include "autoorders/statement_dialog.h"
#include "platform/files/fileapi.h"
#include "platform/testing_frames.h"
#include "autoorders/statement_tables.h"
#include "foundation/user_folder.h"
#include "marketdata/workday_mgr.h"
#include "platform/base/gbk.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/winmsg.h"
#include "trading/trade_binding.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace testing_support;
using namespace market_fixture;

namespace {

std::vector<std::string> requested;
size_t refuseFrom = SIZE_MAX;  // requests from this index on are refused
int freed = 0;

int Investor(char*, char* account, char*)
{
    std::strcpy(account, "8800001");
    return 0;
}
int Kind(char*) { return 0; }
int Query(const char* date, int kind, int login)
{
    requested.push_back(date);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(login, 0);
    return requested.size() > refuseFrom ? 1 : 0;
}
void Free(void* data)
{
    ++freed;
    std::free(data);
}

// The report's moment: what the run collected, before the tables are emptied.
class Dialog : public TTongJiDlg {
public:
    using TTongJiDlg::TTongJiDlg;
    int reports = 0;
    std::vector<std::string> trades;  // date|tradeNo of each trade
    std::vector<std::string> dates;

protected:
    void ShowTradeReport() override
    {
        ++reports;
        trades.clear();
        dates.clear();
        const StatementTables& t = Statements();
        for (int i = 0; i < t.ChengJiaoJiLu.GetCount(); ++i)
            trades.push_back(std::string(t.ChengJiaoJiLu.GetData()[i].date) + "|" + t.ChengJiaoJiLu.GetData()[i].tradeNo);
        for (int i = 0; i < t.TongJiRiQi.GetCount(); ++i) dates.push_back(t.TongJiRiQi.GetData()[i].date);
        TTongJiDlg::ShowTradeReport();
    }
};

class StatementRun : public MarketTree {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        savedTz = tz ? tz : "";
        hadTz = tz != nullptr;
        setenv("TZ", "Asia/Shanghai", 1);
        tzset();
        savedUser = UserFolder;
        SetUserFolder((tree.Path("user") + "/").c_str());
        BuildMarkets({MarketSpec{2100, 1, "上期所", "SHFE"}, MarketSpec{2000, 1, "日历", "CAL"}});
        // New Year's day and Monday the 6th are holidays of the calendar market.
        WriteBytes(tree.Path("cfg/holiday.ini"), "[CAL-2025]\r\n01=1,6\r\n");
        WorkdayMgr = new CWorkdayMgr();
        WorkdayMgr->Load(tree.Path("cfg/holiday.ini").c_str(), tree.Path("cfg/exwkday.ini").c_str(),
                         tree.Path("cfg/FridayEx.ini").c_str());
        SetTradeDate(2025, 1, 7);
        std::memset(&TraderDll, 0, sizeof TraderDll);
        TraderDll.GetInvestor = Investor;
        TraderDll.GetShortNameOfTradeSystem = Kind;
        TraderDll.QuerySettlementInfo = Query;
        TraderDll.TraderDllFree = Free;
        requested.clear();
        refuseFrom = SIZE_MAX;
        freed = 0;
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c.caption + "|" + c.text);
            return IDOK;
        });
        dialog = new Dialog(nullptr);
        dialog->Show();
        TongJiDlg = dialog;
        // 2025-01-08 10:00 in Beijing, a Wednesday.
        dialog->clock = [] { return time_t(1736301600); };
    }
    void TearDown() override
    {
        delete dialog;
        TongJiDlg = nullptr;
        delete WorkdayMgr;
        WorkdayMgr = nullptr;
        std::memset(&TraderDll, 0, sizeof TraderDll);
        SetUserFolder(savedUser.c_str());
        FailOnMessageBox();
        if (hadTz)
            setenv("TZ", savedTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        MarketTree::TearDown();
    }
    void SetTradeDate(int y, int m, int d) { MarketTable[0]->marketClock.Set(y, m, d, 10, 0, 0); }
    void Range(int y1, int m1, int d1, int y2, int m2, int d2)
    {
        dialog->DateTimePicker1->Date = EncodeDate(uint16_t(y1), uint16_t(m1), uint16_t(d1));
        dialog->DateTimePicker2->Date = EncodeDate(uint16_t(y2), uint16_t(m2), uint16_t(d2));
        dialog->XPRadioButton4Click(nullptr);
    }
    // A framed statement of the day with one trade numbered after it.
    std::string StatementFile(const std::string& day)
    {
        const std::string path = tree.Path("Settlement.txt");
        WriteBytes(path, "客户号：8800001  客户名称：测试客户\r\n日期：" + day +
                             "\r\n成交记录\r\n|" + day + "|SHFE|铜|cu2502|买|投|75000|1|375000|开|5|0|T" + day +
                             "|\r\n|共1条|\r\n");
        return path;
    }
    // Presses 生成报告 and answers every request as answer says, until the
    // run is over; the requests of this run.
    std::vector<std::string> Run(const std::function<std::string(const std::string& day)>& answer)
    {
        const size_t from = requested.size();
        dialog->XPButton1Click(nullptr);
        for (size_t k = from; k < requested.size() && k < refuseFrom; ++k) dialog->OnSettlementInfo(answer(requested[k]).c_str());
        EXPECT_TRUE(WaitFor([this] { return dialog->XPButton1->GetEnabled(); }));
        EXPECT_EQ(std::string(dialog->XPButton1->Caption.c_str()), "生成报告");
        return std::vector<std::string>(requested.begin() + long(from), requested.end());
    }
    std::string CacheFile(const std::string& day) { return tree.Path("user/8800001/settle/") + day; }

    Dialog* dialog = nullptr;
    std::vector<std::string> boxes;
    std::string savedUser, savedTz;
    bool hadTz = false;
};

using Days = std::vector<std::string>;

TEST_F(StatementRun, LastWeekSkipsWeekendsAndHolidaysAndStopsBeforeTheTradingDate)
{
    const Days days = Run([](const std::string&) { return std::string("结算单未生成"); });
    // 1 Jan holiday, 4-5 weekend, 6 holiday, 7 the trading date.
    EXPECT_EQ(days, (Days{"20250102", "20250103"}));
    EXPECT_STREQ(dialog->StartDate, "20250101");
    EXPECT_STREQ(dialog->EndDate, "20250108");
    EXPECT_EQ(dialog->DayCount, 8);
    EXPECT_EQ(dialog->reports, 1);
    EXPECT_TRUE(boxes.empty());
    // Days not published are neither parsed nor cached.
    EXPECT_FALSE(std::filesystem::exists(CacheFile("20250102")));
    // Today settled (the trading date is the next day's): its statement
    // belongs to the week, today's trades and money with it.
    SetTradeDate(2025, 1, 9);
    EXPECT_EQ(Run([](const std::string&) { return std::string("结算单未生成"); }),
              (Days{"20250102", "20250103", "20250107", "20250108"}));
}

TEST_F(StatementRun, CustomRangesOfOneDayAndBackwardRanges)
{
    Range(2025, 1, 3, 2025, 1, 3);
    EXPECT_EQ(Run([this](const std::string& day) { return StatementFile(day); }), Days{"20250103"});
    EXPECT_EQ(dialog->DayCount, 1);

    Range(2025, 1, 4, 2025, 1, 4);  // a Saturday
    dialog->XPButton1Click(nullptr);
    Range(2025, 1, 3, 2025, 1, 2);
    dialog->XPButton1Click(nullptr);
    EXPECT_EQ(requested.size(), 1u);
    EXPECT_EQ(boxes, (Days{"提示|当前日期区间内没有结算信息", "提示|开始日期必须早于结束日期。  "}));
    EXPECT_TRUE(dialog->XPButton1->GetEnabled());
}

TEST_F(StatementRun, CachedDaysAreReadFromTheCacheAndADeletedOneIsAskedAgain)
{
    Range(2025, 1, 2, 2025, 1, 6);
    auto statement = [this](const std::string& day) { return StatementFile(day); };
    EXPECT_EQ(Run(statement), (Days{"20250102", "20250103"}));
    EXPECT_EQ(dialog->trades, (Days{"20250102|T20250102", "20250103|T20250103"}));
    ASSERT_TRUE(std::filesystem::exists(CacheFile("20250102")));
    ASSERT_TRUE(std::filesystem::exists(CacheFile("20250103")));

    EXPECT_EQ(Run(statement), Days{});
    EXPECT_EQ(dialog->trades, (Days{"20250102|T20250102", "20250103|T20250103"}));
    EXPECT_EQ(dialog->dates, (Days{"20250102", "20250103"}));

    std::filesystem::remove(CacheFile("20250103"));
    EXPECT_EQ(Run(statement), Days{"20250103"});
    EXPECT_EQ(dialog->trades.size(), 2u);
    // A cache file that does not expand, or that a writer killed in the
    // middle left empty or cut, is deleted and its day asked again.
    for (const std::string& bad : {std::string("\xFF\xFF\xFF\xFF", 4) + "junk", std::string(),
                                   std::string("\x10\x00", 2), std::string(4, '\0')}) {
        SCOPED_TRACE(bad.size());
        WriteBytes(CacheFile("20250102"), bad);
        EXPECT_EQ(Run(statement), Days{"20250102"});
        EXPECT_EQ(dialog->trades.size(), 2u);
        EXPECT_GT(std::filesystem::file_size(CacheFile("20250102")), 4u);
    }
    EXPECT_TRUE(boxes.empty());
}

// A full disk leaves no cache file, not even an empty one that would read
// as a day without trades; every day is still parsed, and the user hears of
// the cache once a run (and of the report, which cannot be written either).
TEST_F(StatementRun, ACacheThatCannotBeWrittenIsNotKeptAndTheUserIsToldOnce)
{
    Range(2025, 1, 2, 2025, 1, 6);
    FailReplacerWritesForTests(ENOSPC);
    const Days days = Run([this](const std::string& day) { return StatementFile(day); });
    FailReplacerWritesForTests(0);
    EXPECT_EQ(days, (Days{"20250102", "20250103"}));
    EXPECT_EQ(dialog->trades, (Days{"20250102|T20250102", "20250103|T20250103"}));
    EXPECT_FALSE(std::filesystem::exists(CacheFile("20250102")));
    EXPECT_FALSE(std::filesystem::exists(CacheFile("20250103")));
    EXPECT_EQ(boxes, (Days{"错误|保存文件失败：" + CacheFile("20250102"),
                           "提示|创建交易成交报告出错，请检查磁盘空间是否足够"}));
    // The next run asks again and keeps them.
    boxes.clear();
    EXPECT_EQ(Run([this](const std::string& day) { return StatementFile(day); }), (Days{"20250102", "20250103"}));
    EXPECT_TRUE(std::filesystem::exists(CacheFile("20250103")));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(StatementRun, UnpublishedDayIsSkippedAndTheRunGoesOn)
{
    Range(2025, 1, 2, 2025, 1, 6);
    EXPECT_EQ(Run([this](const std::string& day) { return day == "20250102" ? std::string("结算单未发布") : StatementFile(day); }),
              (Days{"20250102", "20250103"}));
    EXPECT_FALSE(std::filesystem::exists(CacheFile("20250102")));
    EXPECT_TRUE(std::filesystem::exists(CacheFile("20250103")));
    EXPECT_EQ(dialog->trades, Days{"20250103|T20250103"});
}

TEST_F(StatementRun, RefusedRequestsEndTheRunWithTheButtonEnabled)
{
    Range(2025, 1, 2, 2025, 1, 6);
    refuseFrom = 0;
    dialog->XPButton1Click(nullptr);
    EXPECT_EQ(boxes, Days{"提示|查询交易日失败，请稍后重试"});
    EXPECT_TRUE(dialog->XPButton1->GetEnabled());
    EXPECT_EQ(std::string(dialog->XPButton1->Caption.c_str()), "生成报告");

    // Mended: a refused later day left the dialog waiting at "查询中，请稍候...".
    boxes.clear();
    requested.clear();
    refuseFrom = 1;
    dialog->XPButton1Click(nullptr);
    EXPECT_FALSE(dialog->XPButton1->GetEnabled());
    EXPECT_EQ(dialog->OnSettlementInfo(StatementFile("20250102").c_str()), 1);
    EXPECT_EQ(requested, (Days{"20250102", "20250103"}));
    EXPECT_EQ(boxes, Days{"提示|查询交易日失败，请稍后重试"});
    EXPECT_TRUE(dialog->XPButton1->GetEnabled());
    EXPECT_EQ(std::string(dialog->XPButton1->Caption.c_str()), "生成报告");
    EXPECT_EQ(dialog->reports, 0);
}

TEST_F(StatementRun, FailedRequestShowsTheLibrarysTextAndHandsItBack)
{
    Range(2025, 1, 2, 2025, 1, 6);
    dialog->XPButton1Click(nullptr);
    ASSERT_FALSE(dialog->XPButton1->GetEnabled());
    char* text = static_cast<char*>(std::malloc(32));
    std::strcpy(text, "查询结算单超时");
    ASSERT_TRUE(PostMessageA(dialog->GetHandle(), StatementRequestFailed, WPARAM(text), 0));
    ASSERT_TRUE(WaitFor([this] { return dialog->XPButton1->GetEnabled(); }));
    EXPECT_EQ(boxes, Days{"错误|查询结算单超时"});
    EXPECT_EQ(freed, 1);

    dialog->XPButton1Click(nullptr);
    ASSERT_TRUE(PostMessageA(dialog->GetHandle(), StatementRequestFailed, 0, 0));
    ASSERT_TRUE(WaitFor([this] { return dialog->XPButton1->GetEnabled(); }));
    EXPECT_EQ(boxes.back(), "错误|查询结算单失败，系统内存不足。");
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(dialog->reports, 0);
}

}  // namespace

TEST_F(StatementRun, TheReportWindowOffersTheSystemMenuAndMaximiseOnly)
{
    const DWORD style = DWORD(GetWindowLongA(dialog->Handle, GWL_STYLE));
    EXPECT_EQ(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), WS_SYSMENU | WS_MAXIMIZEBOX);
    wintest::CaptionButtons b;
    ASSERT_TRUE(wintest::GetCaptionButtons(dialog->Handle, &b));
    EXPECT_TRUE(b.titled && b.close && b.maximise);
    EXPECT_FALSE(b.minimise);
}
