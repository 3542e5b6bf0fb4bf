// A new account's settled past at the demonstration exchange (run in
// process, its state in a temporary folder): the trading days before the
// current one traded at the generated market's prices of those days, each
// settled into a statement the terminal's own default-layout parser reads,
// the funds chaining from day to day into today's; made once and kept, the
// same from the same seed, and the days go on settling after them.
#include "autoorders/statement_parsers.h"
#include "exchange_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using testing_support::ReadBytes;
using testing_support::TempTree;
using testing_support::WriteBytes;

namespace {

using exchange_run::DateText;

const char kAccounts[] =
    "[Accounts]\r\ndemo=secret1\r\n"
    "[TradeAccounts]\r\ndemo=Demo-Pass-1\r\nplain=Plain-Pass-2\r\n"
    "[TradeAccount demo]\r\nName=演示客户\r\nFunds=1000000\r\nSettledDays=10\r\n";

int Weekday(int64_t midnight)
{
    const time_t t = time_t(midnight);
    tm out{};
    gmtime_r(&t, &out);
    return out.tm_wday;
}

// The contract code of a trade's contract column (the framed layout puts the
// product's name before it).
std::string CodeOf(const char* contract)
{
    std::string code;
    for (const char* c = contract; *c; ++c)
        if (static_cast<unsigned char>(*c) >= 0x80) code.clear();
        else if (*c != ' ') code.push_back(*c);
    return code;
}

std::unique_ptr<StatementTables> Parse(const std::string& statement)
{
    auto tables = std::make_unique<StatementTables>();
    std::istringstream in(statement);
    ParseFramedStatement(in, *tables);
    return tables;
}

// One exchange with its market over the accounts file of a folder.
struct ExchangeRun : exchange_run::ExchangeRun {
    explicit ExchangeRun(const std::string& folder, uint32_t seed = 5) : exchange_run::ExchangeRun(folder, kAccounts, seed) {}
};

TEST(SettledPast, TenWeekdaysBeforeTheTradingDayParseAtTheDaysPricesAndChainIntoTodaysFunds)
{
    TempTree tree;
    ExchangeRun s(tree.Root());
    const DemoExchange::Account* a = s.exchange->FindAccount("demo");
    ASSERT_NE(a, nullptr);
    // Only the account that asks for a past has one.
    ASSERT_NE(s.exchange->FindAccount("plain"), nullptr);
    EXPECT_TRUE(s.exchange->FindAccount("plain")->statements.empty());
    EXPECT_DOUBLE_EQ(s.exchange->FindAccount("plain")->preBalance, 1000000);

    // The ten weekdays before the current trading day, in order, each one
    // statement.
    EXPECT_EQ(DateText(a->tradingDay), "20261118");
    std::vector<int64_t> days;
    for (int64_t d = a->tradingDay; days.size() < 10;) {
        d = GeneratedMarket::PreviousTradingDate(d);
        days.insert(days.begin(), d);
    }
    ASSERT_EQ(a->statements.size(), 10u);
    auto statement = a->statements.begin();
    double closing = 1000000;
    int closes = 0, carried = 0;
    std::set<std::string> contracts;
    for (const int64_t day : days) {
        const std::string date = DateText(day);
        SCOPED_TRACE(date);
        EXPECT_NE(Weekday(day), 0);
        EXPECT_NE(Weekday(day), 6);
        ASSERT_EQ(statement->first, date);
        const auto t = Parse(statement->second);
        ++statement;
        ASSERT_EQ(t->TongJiRiQi.GetCount(), 1);
        EXPECT_STREQ(t->TongJiRiQi.GetData()[0].date, date.c_str());
        // The day opens with the day before's closing equity.
        ASSERT_EQ(t->PriceBegin.GetCount(), 2);
        EXPECT_NEAR(t->PriceBegin.GetData()[0].value, closing, 0.005);
        closing = t->PriceBegin.GetData()[1].value;
        // Each trade at a price the contract traded at that day.
        ASSERT_GT(t->ChengJiaoJiLu.GetCount(), 0);
        for (int k = 0; k < t->ChengJiaoJiLu.GetCount(); ++k) {
            const ChengJiaoJiLu& trade = t->ChengJiaoJiLu.GetData()[k];
            const std::string code = CodeOf(trade.contract);
            const int i = s.market.FindByCodes("", code);
            ASSERT_GE(i, 0) << code;
            contracts.insert(code);
            const GeneratedInstrument& g = s.market.Instruments()[size_t(i)];
            const Span bar = s.market.PastDayOf(size_t(i), day).day;
            EXPECT_GE(trade.price, double(bar.low) / g.divisor - 1e-9) << code;
            EXPECT_LE(trade.price, double(bar.high) / g.divisor + 1e-9) << code;
            EXPECT_GT(trade.fee, 0);
        }
        closes += t->PingCangMingXi.GetCount();
        carried += t->ChiCangMingXi.GetCount() > 0;
    }
    // Opens and closes, positions held overnight, a few contracts.
    EXPECT_GT(closes, 0);
    EXPECT_GT(carried, 0);
    EXPECT_GE(contracts.size(), 2u);
    EXPECT_LE(contracts.size(), 3u);
    // Today starts from the last day's closing equity, its statement
    // already confirmed: the first login asks nothing.
    EXPECT_NEAR(a->preBalance, closing, 0.005);
    // What is carried into today is held at the last day's close, the
    // close of that day's bar.
    ASSERT_FALSE(a->positions.empty());
    for (const DemoExchange::Position& p : a->positions) {
        SCOPED_TRACE(p.code);
        EXPECT_EQ(p.today, 0);
        ASSERT_GT(p.older, 0);
        const Span bar = s.market.PastDayOf(p.instrument, days.back()).day;
        EXPECT_NEAR(p.OlderHold() / p.older, double(bar.close) / s.market.Instruments()[p.instrument].divisor, 1e-6);
    }
    EXPECT_NE(closing, 1000000);
    EXPECT_EQ(a->confirmed, DateText(days.back()));
    ASSERT_EQ(s.Ask(kTradeLogin, {{"account", "demo"}, {"password", "Demo-Pass-1"}})[0].Get("error"), "");
    EXPECT_EQ(s.Ask(kTradeInvestor, {})[0].Get("confirmNeeded"), "0");
    // Each day is answered when the terminal asks for it by its date.
    for (const int64_t day : days) {
        const auto reply = s.Ask(kTradeSettlement, {{"date", DateText(day)}, {"kind", "1"}, {"layout", "0"}});
        ASSERT_EQ(reply.size(), 1u);
        EXPECT_EQ(reply[0].Get("error"), "") << DateText(day);
        EXPECT_EQ(reply[0].Get("text"), a->statements.at(DateText(day)));
    }
}

TEST(SettledPast, MadeOnceKeptTheSameFromTheSameSeedAndTheDaysSettleOnAfterIt)
{
    TempTree tree;
    const std::string first = tree.Path("first"), second = tree.Path("second"), other = tree.Path("other");
    for (const std::string& f : {first, second, other}) std::filesystem::create_directories(f);
    std::map<std::string, std::string> made;
    std::map<std::string, std::vector<std::string>> layouts;
    {
        ExchangeRun s(first);
        made = s.exchange->FindAccount("demo")->statements;
        layouts = s.exchange->FindAccount("demo")->layouts;
    }
    ASSERT_EQ(made.size(), 10u);
    ASSERT_EQ(layouts.size(), 10u);
    const std::string state = ReadBytes(first + "/LocalServerTrade.dat");
    ASSERT_FALSE(state.empty());

    // Another server of the same seed makes the same days, byte for byte;
    // another seed makes others.
    {
        ExchangeRun s(second);
        EXPECT_TRUE(s.exchange->FindAccount("demo")->statements == made);
        EXPECT_TRUE(s.exchange->FindAccount("demo")->layouts == layouts);
    }
    {
        ExchangeRun s(other, 6);
        EXPECT_EQ(s.exchange->FindAccount("demo")->statements.size(), 10u);
        EXPECT_FALSE(s.exchange->FindAccount("demo")->statements == made);
    }

    // A second start keeps the state as it is and adds nothing; the day
    // then trades and settles into an eleventh statement that opens with the
    // tenth's closing equity.
    ExchangeRun s(first);
    EXPECT_TRUE(ReadBytes(first + "/LocalServerTrade.dat") == state);
    const DemoExchange::Account* a = s.exchange->FindAccount("demo");
    EXPECT_TRUE(a->statements == made);
    ASSERT_FALSE(a->positions.empty());
    const std::string today = DateText(a->tradingDay);
    ASSERT_EQ(s.Ask(kTradeLogin, {{"account", "demo"}, {"password", "Demo-Pass-1"}})[0].Get("error"), "");
    const DemoExchange::Position held = a->positions.front();
    bool drop = false;
    ASSERT_EQ(s.exchange->Control("open " + held.exchange, &drop), "");
    const auto placed = s.Ask(kTradeInsert, {{"code", held.code},
                                             {"exchange", held.exchange},
                                             {"volume", "1"},
                                             {"direction", "0"},
                                             {"offset", "0"},
                                             {"hedge", "1"},
                                             {"priceType", "1"}});
    ASSERT_FALSE(placed.empty());
    ASSERT_EQ(placed[0].Get("error"), "");
    ASSERT_EQ(a->fills.size(), 1u);
    ASSERT_EQ(s.exchange->Control("settle", &drop), "");
    ASSERT_EQ(a->statements.size(), 11u);
    ASSERT_EQ(a->statements.rbegin()->first, today);
    const auto tenth = Parse(made.rbegin()->second), eleventh = Parse(a->statements.rbegin()->second);
    ASSERT_EQ(eleventh->PriceBegin.GetCount(), 2);
    EXPECT_NEAR(eleventh->PriceBegin.GetData()[0].value, tenth->PriceBegin.GetData()[1].value, 0.005);
    EXPECT_FALSE(ReadBytes(first + "/LocalServerTrade.dat") == state);
}

}  // namespace
