// The report dialog against the demonstration exchange through the real
// stand-in trading library, in each trading-system kind: three days of
// trades are settled, the dialog collects a range around them (the days
// without a statement answered "未生成"), and what the parser of that
// kind made of each day's statement must agree with the exchange's own
// trades, close and funds.
#include "../trading/dispatch_fixture.h"
#include "autoorders/statement_dialog.h"
#include "autoorders/statement_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

using namespace testing_support;
using namespace dispatch_fixture;

namespace {

struct Trade {
    double price;
    int volume;
    std::string tradeId;
};

// What the run collected, at the report's moment.
class CollectingDialog : public TTongJiDlg {
public:
    using TTongJiDlg::TTongJiDlg;
    int reports = 0;
    std::vector<Trade> trades;
    std::vector<int> closeVolumes;
    int dates = 0;
    double openingEquity = 0, closingEquity = 0, lastEquity = 0;

protected:
    void ShowTradeReport() override
    {
        ++reports;
        const StatementTables& t = Statements();
        for (int i = 0; i < t.ChengJiaoJiLu.GetCount(); ++i) {
            const ChengJiaoJiLu& r = t.ChengJiaoJiLu.GetData()[i];
            trades.push_back({r.price, r.volume, r.tradeNo});
        }
        for (int i = 0; i < t.PingCangMingXi.GetCount(); ++i) closeVolumes.push_back(t.PingCangMingXi.GetData()[i].volume);
        dates = t.TongJiRiQi.GetCount();
        if (t.PriceBegin.GetCount()) openingEquity = t.PriceBegin.GetData()[0].value;
        if (t.PriceBegin.GetCount()) lastEquity = t.PriceBegin.GetData()[t.PriceBegin.GetCount() - 1].value;
        if (t.PriceEnd.GetCount()) closingEquity = t.PriceEnd.GetData()[0].value;
        TTongJiDlg::ShowTradeReport();
    }
};

class StatementExchange : public Dispatch, public ::testing::WithParamInterface<int> {};

TEST_P(StatementExchange, ThreeDaysParseToTheExchangesOwnTradesClosesAndFunds)
{
    const int kind = GetParam();
    Begin();
    BuildMarketsOf(ListWithoutMarkets());
    ASSERT_TRUE(LogInToTradingPage()) << Readable(Text(Panel().Label10->Caption));
    ASSERT_TRUE(Quiet());
    InstallStatementDialogHooks(Panel().Hooks);

    // Day one opens two lots, day two closes one, day three opens one more.
    const CContractInfo contract = Contracts.Items()[0];
    const char directions[3] = {'0', '1', '0'}, offsets[3] = {'0', '1', '0'};
    const int volumes[3] = {2, 1, 1};
    std::vector<Trade> made;
    for (int day = 0; day < 3; ++day) {
        ASSERT_TRUE(exchange.Control(std::string("open ") + contract.exchange));
        const int32_t before = TradeBook::Instance().trades.GetCount();
        char ref[13] = {}, remark[1024] = "手工下单";
        ASSERT_EQ(TraderDll.OrderInsert(contract.code, contract.exchange, 0, volumes[day], directions[day],
                                        offsets[day], '1', '1', ref, remark),
                  0);
        ASSERT_TRUE(WaitFor([before] { return TradeBook::Instance().trades.GetCount() > before; }));
        ASSERT_TRUE(Quiet());
        const Trade_Lite& t = TradeBook::Instance().trades.GetData()[TradeBook::Instance().trades.GetCount() - 1];
        made.push_back({t.price, t.volume, t.tradeId});
        ASSERT_TRUE(exchange.Control("settle"));
    }

    // The library's trading system becomes one of the kind (it reads its
    // settings at every call).
    WriteStandInSettings(tree, exchange.port, "Kind=" + std::to_string(kind));
    // A range around the exchange's days, whichever they are; the trading
    // date lies after it.
    CollectingDialog* dialog = new CollectingDialog(nullptr);
    dialog->Show();
    TongJiDlg = dialog;
    const double today = Date().Val();
    dialog->DateTimePicker1->Date = TDateTime(today - 10);
    dialog->DateTimePicker2->Date = TDateTime(today + 20);
    dialog->XPRadioButton4Click(nullptr);
    unsigned short y = 0, m = 0, d = 0;
    TDateTime(today + 25).DecodeDate(&y, &m, &d);
    MarketTable[0]->marketClock.Set(y, m, d, 10, 0, 0);
    dialog->XPButton1Click(nullptr);
    ASSERT_TRUE(WaitFor([dialog] { return dialog->reports == 1 && dialog->XPButton1->GetEnabled(); }));
    EXPECT_TRUE(boxes.empty()) << Readable(boxes.empty() ? "" : boxes[0]);

    ASSERT_EQ(dialog->trades.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(dialog->trades[i].price, made[i].price, 0.005) << i;
        EXPECT_EQ(dialog->trades[i].volume, made[i].volume) << i;
        // The dated-row layout has no trade number.
        if (kind != 1) {
            EXPECT_EQ(dialog->trades[i].tradeId, made[i].tradeId) << i;
        }
    }
    EXPECT_EQ(dialog->closeVolumes, std::vector<int>{1});
    // The exchange's funds: the account's opening funds, and a closing
    // equity that is the last day's.
    EXPECT_NEAR(dialog->openingEquity, 100000000, 0.005);
    EXPECT_NEAR(dialog->closingEquity, dialog->lastEquity, 0.005);
    EXPECT_GT(dialog->closingEquity, 0);
    if (kind <= 1) {
        EXPECT_EQ(dialog->dates, 3);
    }
    // Each statement day is cached once.
    int cached = 0;
    for (const auto& e : std::filesystem::directory_iterator(AccountPath("settle"))) cached += e.is_regular_file();
    EXPECT_EQ(cached, 3);
    TongJiDlg = nullptr;
    delete dialog;
    // Every statement went back to the library.
    ASSERT_TRUE(Quiet());
}

// An account that starts with its settled past: the report of the last week
// before the exchange's trading day finds a statement on each of its
// weekdays at once, every one cached, the equity chained through them.
class SettledWeek : public Dispatch {};

TEST_F(SettledWeek, LastWeekHasAStatementOnEachWeekday)
{
    // A market clock of its own: the exchange's trading day stays put for the run.
    Begin(STANDIN_TRADER, "", "SettledDays=10\r\n", "10:00");
    BuildMarketsOf(ListWithoutMarkets());
    ASSERT_TRUE(LogInToTradingPage()) << Readable(Text(Panel().Label10->Caption));
    ASSERT_TRUE(Quiet());
    InstallStatementDialogHooks(Panel().Hooks);
    char tradeDate[16] = {};
    ASSERT_EQ(TraderDll.GetTradeDate(tradeDate), 0);
    struct tm day {};
    ASSERT_EQ(std::sscanf(tradeDate, "%4d%2d%2d", &day.tm_year, &day.tm_mon, &day.tm_mday), 3) << tradeDate;
    // The terminal's clock and market both on the exchange's trading day.
    MarketTable[0]->marketClock.Set(day.tm_year, day.tm_mon, day.tm_mday, 10, 0, 0);
    day.tm_year -= 1900;
    day.tm_mon -= 1;
    day.tm_hour = 12;
    day.tm_isdst = -1;
    const time_t noon = std::mktime(&day);

    CollectingDialog* dialog = new CollectingDialog(nullptr);
    dialog->Show();
    TongJiDlg = dialog;
    dialog->clock = [noon] { return noon; };
    dialog->XPRadioButton2Click(nullptr);
    dialog->XPButton1Click(nullptr);
    ASSERT_TRUE(WaitFor([dialog] { return dialog->reports == 1 && dialog->XPButton1->GetEnabled(); }));
    EXPECT_TRUE(boxes.empty()) << Readable(boxes.empty() ? "" : boxes[0]);
    // Seven days back: five weekdays, each one a statement with trades.
    EXPECT_EQ(dialog->dates, 5);
    EXPECT_GE(dialog->trades.size(), 5u);
    EXPECT_GT(dialog->closingEquity, 0);
    EXPECT_NEAR(dialog->closingEquity, dialog->lastEquity, 0.005);
    int cached = 0;
    for (const auto& e : std::filesystem::directory_iterator(AccountPath("settle"))) cached += e.is_regular_file();
    EXPECT_EQ(cached, 5);
    TongJiDlg = nullptr;
    delete dialog;
    ASSERT_TRUE(Quiet());
}

std::string KindName(const ::testing::TestParamInfo<int>& info)
{
    const char* names[] = {"Framed", "DatedRow", "Ledger", "Floating"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Kinds, StatementExchange, ::testing::Values(0, 1, 2, 3), KindName);

}  // namespace
