// One close rule at the demonstration exchange (run in process), in its
// statements and in the terminal's position book: today's and older lots
// apart, close-today where the exchange asks for it, first in, first out
// within each part, profit marked to market. Each sequence of opens, closes
// and settlements goes to the exchange; its fills go to the real book as the
// trade returns bring them (and the single-position answers confirm the
// book's estimates); every figure is held against a hand-reckoned table and
// against the others. Also the exchange's own mirror cases: a marketable
// sell fills at once, fills of its market step survive a restart, a close
// that names neither part keeps today's and older lots apart.
#include "../trading/book_fixture.h"
#include "autoorders/statement_parsers.h"
#include "autoorders/statement_tables.h"
#include "exchange_run.h"
#include "trading/position_keeping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace book_fixture;
using exchange_run::DateText;
using exchange_run::ExchangeRun;

namespace {

const char kAccounts[] =
    "[Accounts]\r\ndemo=secret1\r\n"
    "[TradeAccounts]\r\nlots=Lots-Pass-4\r\n"
    "[TradeAccount lots]\r\nName=批次客户\r\nFunds=100000000\r\n"
    "[TradeProducts]\r\ncu=0.08,6\r\nm=0.1,0.5\r\n";

double Num(const TradeFrame& f, const char* key) { return std::atof(f.Get(key).c_str()); }

// One step of a sequence: an open or a close of a side at a price (in ticks
// from the contract's price at the start), or the settlement of the day at a
// price. The reference figures are reckoned by hand: a close's profit in
// ticks times lots, marked to market; the open average of the side after
// the step in ticks; its lots today and older.
struct Step {
    char act;      // 'o' open, 'c' close, 's' settle, 'l' the terminal logs in again
    char side;     // '2' long, '3' short
    char offset;   // a close: '1' close, '3' close today, '4' close yesterday
    int volume;
    int ticks;
    double profitTicks;
    double openTicks;
    int today, older;
};

struct Case {
    const char* what;
    const char* product;  // cu: the exchange keeps today's lots apart; m: it does not
    std::vector<Step> steps;
};

// Every sequence of the table, as a trader would enter it.
const Case kCases[] = {
    {"today's lots first in, first out: 4326 and 4336, one closed at 4335",
     "m",
     {{'o', '2', 0, 1, 0, 0, 0, 1, 0}, {'o', '2', 0, 1, 10, 0, 5, 2, 0}, {'c', '2', '1', 1, 9, 9, 10, 1, 0},
      {'s', 0, 0, 0, 12, 0, 10, 0, 1}}},
    {"a part of one lot, then the rest the next day against the settlement",
     "m",
     {{'o', '2', 0, 3, 0, 0, 0, 3, 0}, {'c', '2', '1', 2, 4, 8, 0, 1, 0}, {'s', 0, 0, 0, 6, 0, 0, 0, 1},
      {'c', '2', '1', 1, 2, -4, 0, 0, 0}}},
    {"close today takes today's lots, close the older ones",
     "cu",
     {{'o', '2', 0, 2, 0, 0, 0, 2, 0}, {'s', 0, 0, 0, 5, 0, 0, 0, 2}, {'o', '2', 0, 1, 8, 0, 8.0 / 3, 1, 2},
      {'l', 0, 0, 0, 8, 0, 8.0 / 3, 1, 2}, {'c', '2', '3', 1, 12, 4, 0, 0, 2}, {'c', '2', '1', 1, 3, -2, 0, 0, 1}, {'s', 0, 0, 0, 1, 0, 0, 0, 1}}},
    {"short: a close that names neither part takes the older lots first, then today's",
     "m",
     {{'o', '3', 0, 1, 20, 0, 20, 1, 0}, {'o', '3', 0, 1, 10, 0, 15, 2, 0}, {'s', 0, 0, 0, 15, 0, 15, 0, 2},
      {'o', '3', 0, 1, 12, 0, 14, 1, 2}, {'c', '3', '1', 2, 14, 2, 12, 1, 0}, {'c', '3', '3', 1, 11, 1, 0, 0, 0}}},
    {"short over three days: close yesterday, open again, the oldest lot goes first",
     "cu",
     {{'o', '3', 0, 2, 0, 0, 0, 2, 0}, {'o', '3', 0, 1, 6, 0, 2, 3, 0}, {'s', 0, 0, 0, 4, 0, 2, 0, 3},
      {'c', '3', '4', 2, 1, 6, 6, 0, 1}, {'o', '3', 0, 2, 3, 0, 4, 2, 1}, {'l', 0, 0, 0, 3, 0, 4, 2, 1},
      {'s', 0, 0, 0, 5, 0, 4, 0, 3},
      {'c', '3', '1', 1, 7, -2, 3, 0, 2}, {'c', '3', '1', 2, 2, 6, 0, 0, 0}}},
};

// What the exchange says of one side of a contract: its position record
// (empty when it holds nothing) and the lots behind it.
struct Held {
    int volume = 0, today = 0, older = 0;
    double openAmount = 0, holdAmount = 0;
};

class CloseRule : public Account {
protected:
    void SetUp() override
    {
        Account::SetUp();
        StartExchange();
    }
    // A fresh exchange and account, the book's contract table its contracts.
    void StartExchange()
    {
        run.reset();
        std::filesystem::remove_all(tree.Path("exchange"));
        std::filesystem::create_directories(tree.Path("exchange"));
        run = std::make_unique<ExchangeRun>(tree.Path("exchange"), kAccounts);
        ASSERT_EQ(run->Ask(kTradeLogin, {{"account", "lots"}, {"password", "Lots-Pass-4"}})[0].Get("error"), "");
        ASSERT_EQ(run->Control("open SHFE"), "");
        ASSERT_EQ(run->Control("open DCE"), "");
        // The book's contract table is the exchange's.
        contracts.clear();
        for (const TradeFrame& f : run->Ask(kTradeContracts, {}))
            if (!f.Get("code").empty())
                contracts.push_back(Contract(f.Get("code").c_str(), f.Get("exchange").c_str(), int32_t(Num(f, "multiple")),
                                             Num(f, "tick")));
        SetContracts();
    }
    void TearDown() override
    {
        run.reset();
        Account::TearDown();
    }

    // The first future of a product: its code, exchange, tick, multiple and
    // the market's instrument.
    struct Future {
        std::string code, exchange;
        double tick = 0, multiple = 0, start = 0;
        size_t instrument = 0;
    };
    Future FutureOf(const std::string& product)
    {
        Future f;
        for (const CContractInfo& c : contracts) {
            const std::string code = c.code;
            if (code.rfind(product, 0) == 0 && code.size() > product.size() && std::isdigit(uint8_t(code[product.size()]))) {
                f = {code, c.exchange, c.tick, double(c.multiple), 0, 0};
                break;
            }
        }
        const int i = run->market.FindByCodes(f.exchange, f.code);
        EXPECT_GE(i, 0) << product;
        f.instrument = size_t(std::max(i, 0));
        const GeneratedInstrument& g = run->market.Instruments()[f.instrument];
        f.start = double(run->market.QuoteOf(f.instrument).last) / g.divisor;
        return f;
    }
    double LastPrice(const Future& f)
    {
        return double(run->market.QuoteOf(f.instrument).last) / run->market.Instruments()[f.instrument].divisor;
    }
    static std::string Text(double v)
    {
        char b[32];
        std::snprintf(b, sizeof b, "%.4f", v);
        return b;
    }

    // An order that fills whole at exactly the price: the quote is held one
    // tick under a buy (its ask is the price) or at a sell (its bid is);
    // what the first level leaves rests and fills at its limit in the
    // market's next steps. Returns the order's trade returns.
    std::vector<TradeFrame> Fill(const Future& f, char direction, char offset, int volume, double price)
    {
        EXPECT_EQ(run->Control("price " + f.code + " " + Text(direction == '0' ? price - f.tick : price)), "");
        run->pushes.clear();
        const auto reply = run->Ask(kTradeInsert, {{"code", f.code},
                                                   {"exchange", f.exchange},
                                                   {"price", Text(price)},
                                                   {"volume", std::to_string(volume)},
                                                   {"direction", std::string(1, direction)},
                                                   {"offset", std::string(1, offset)},
                                                   {"hedge", "1"},
                                                   {"priceType", "2"}});
        std::vector<TradeFrame> trades;
        if (reply.empty() || !reply[0].Get("error").empty()) {
            ADD_FAILURE() << "refused: " << (reply.empty() ? "" : reply[0].Get("error"));
            return trades;
        }
        int traded = 0;
        for (int step = 0; step < 20 && traded < volume; ++step) {
            if (step) {
                run->exchange->Step();
                run->TakePushes();
            }
            for (const TradeFrame& t : run->pushes)
                if (t.type == kTradeTradePush && t.Get("ref") == reply[0].Get("ref")) {
                    trades.push_back(t);
                    traded += std::atoi(t.Get("volume").c_str());
                }
            run->pushes.clear();
        }
        EXPECT_EQ(traded, volume);
        return trades;
    }

    // A trade record as the book keeps it.
    static Trade_Lite TradeOf(const TradeFrame& f)
    {
        Trade_Lite t{};
        std::snprintf(t.code, sizeof t.code, "%s", f.Get("code").c_str());
        std::snprintf(t.ref, sizeof t.ref, "%s", f.Get("ref").c_str());
        std::snprintf(t.tradeId, sizeof t.tradeId, "%s", f.Get("tradeId").c_str());
        t.direction = f.Get("direction")[0];
        t.offset = f.Get("offset")[0];
        t.hedge = f.Get("hedge")[0];
        t.price = Num(f, "price");
        t.volume = std::atoi(f.Get("volume").c_str());
        NormaliseOffset(t);
        return t;
    }
    // A trade return as the book gets it.
    void ToBook(const TradeFrame& f)
    {
        const Trade_Lite t = TradeOf(f);
        ASSERT_GE(TradeBook::Instance().trades.Add(t), 0);
        ApplyTradeToPositions(t);
    }
    // The exchange's positions answer, as the trading library hands each
    // record to the terminal: the open and holding costs of the whole volume.
    std::vector<TradeLibraryPositionRecord> Answers()
    {
        std::vector<TradeLibraryPositionRecord> out;
        for (const TradeFrame& f : run->Ask(kTradePositions, {})) {
            if (f.Get("code").empty()) continue;
            TradeLibraryPositionRecord r{};
            std::snprintf(r.code, sizeof r.code, "%s", f.Get("code").c_str());
            r.direction = f.Get("direction")[0];
            r.hedge = f.Get("hedge")[0];
            r.kind = 1;
            r.volume = std::atoi(f.Get("volume").c_str());
            r.amountA = Num(f, "openAmount") * Num(f, "multiple");
            r.amountB = Num(f, "holdAmount") * Num(f, "multiple");
            out.push_back(r);
        }
        return out;
    }
    Held ExchangeHolds(const Future& f, char side)
    {
        Held h;
        for (const TradeFrame& p : run->Ask(kTradePositions, {}))
            if (p.Get("code") == f.code && p.Get("direction") == std::string(1, side))
                h = {std::atoi(p.Get("volume").c_str()), std::atoi(p.Get("today").c_str()),
                     std::atoi(p.Get("older").c_str()), Num(p, "openAmount"), Num(p, "holdAmount")};
        return h;
    }
    // The book's estimates confirmed, as the periodic single-position
    // queries confirm them.
    void Confirm()
    {
        for (const TradeLibraryPositionRecord& r : Answers())
            for (int32_t i = 0; i < Positions->GetCount(); ++i)
                if (At(i).wantRefresh && std::strcmp(At(i).code, r.code) == 0 && At(i).direction == r.direction) {
                    ApplySinglePosition(r);
                    break;
                }
    }
    // A login: the book is built again, the day's trades first, then the
    // positions from the answers.
    void LogInAgain()
    {
        TradeBook::Instance().Clear();
        for (const TradeFrame& f : run->Ask(kTradeTrades, {})) {
            if (f.Get("tradeId").empty()) continue;
            Trade_Lite t = TradeOf(f);
            ASSERT_GE(TradeBook::Instance().trades.Add(t), 0);
        }
        for (const TradeLibraryPositionRecord& r : Answers()) ASSERT_TRUE(AddPositionsFromAnswer(r));
    }
    // The book's side of a contract: lots of each part, the sums of open and
    // holding prices times lots.
    Held BookHolds(const Future& f, char side)
    {
        Held h;
        for (int32_t i = 0; i < Positions->GetCount(); ++i) {
            const InvestorPosition_Lite& p = At(i);
            if (f.code != p.code || p.direction != side) continue;
            h.volume += p.volume;
            (p.part == 2 ? h.today : h.older) += p.volume;
            h.openAmount += p.openPrice * p.volume;
            h.holdAmount += p.holdPrice * p.volume;
        }
        return h;
    }

    std::unique_ptr<ExchangeRun> run;
};

TEST_F(CloseRule, ExchangeStatementAndBookAgreeFigureForFigure)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each sequence on a fresh account and book.
        StartExchange();
        TradeBook::Instance().Clear();
        const Future f = FutureOf(c.product);
        ASSERT_FALSE(f.code.empty());
        const bool apart = std::string(c.product) == "cu";
        const double money = f.tick * f.multiple;  // one tick of one lot
        const DemoExchange::Account* account = run->exchange->FindAccount("lots");
        char side = '2';
        int olderClosed = 0;  // older lots the day's closes took
        std::vector<std::string> days;
        for (size_t k = 0; k < c.steps.size(); ++k) {
            const Step& s = c.steps[k];
            SCOPED_TRACE("step " + std::to_string(k + 1));
            const double price = f.start + s.ticks * f.tick;
            if (s.act == 'l') {
                LogInAgain();
            } else if (s.act == 's') {
                // The day's figures at the settlement price, then its statement.
                ASSERT_EQ(run->Control("price " + f.code + " " + Text(price)), "");
                const TradeFrame funds = run->Ask(kTradeAccount, {})[0];
                const std::string day = DateText(account->tradingDay);
                const bool traded = !account->fills.empty();
                const Held before = ExchangeHolds(f, side);
                ASSERT_EQ(run->Control("settle"), "");
                if (traded) {
                    ASSERT_EQ(account->statements.count(day), 1u);
                    StatementTables t;
                    std::istringstream in(account->statements.at(day));
                    ParseFramedStatement(in, t);
                    double rows = 0;
                    for (int i = 0; i < t.PingCangMingXi.GetCount(); ++i) rows += t.PingCangMingXi.GetData()[i].closeProfit;
                    double sumLine = 0;
                    for (int i = 0; i < t.PingCangYingKui.GetCount(); ++i) sumLine += t.PingCangYingKui.GetData()[i];
                    EXPECT_NEAR(sumLine, Num(funds, "closeProfit"), 0.005);
                    EXPECT_NEAR(rows, Num(funds, "closeProfit"), 0.005 * (1 + t.PingCangMingXi.GetCount()));
                    ASSERT_EQ(t.ChiCangYingKui.GetCount(), 1);
                    EXPECT_NEAR(t.ChiCangYingKui.GetData()[0], Num(funds, "positionProfit"), 0.005);
                    ASSERT_EQ(t.BaoZhengJin.GetCount(), 1);
                    EXPECT_NEAR(t.BaoZhengJin.GetData()[0], Num(funds, "margin"), 0.005);
                    // One row per lot a close took, with its own open date
                    // and price: the older lots' rows carry an earlier day
                    // and are marked from the previous settlement, today's
                    // from their open price.
                    int olderRows = 0;
                    for (int i = 0; i < t.PingCangMingXi.GetCount(); ++i) {
                        const PingCangMingXi& row = t.PingCangMingXi.GetData()[i];
                        const bool sameDay = day == row.openDate;
                        if (!sameDay) {
                            olderRows += row.volume;
                            EXPECT_TRUE(std::find(days.begin(), days.end(), row.openDate) != days.end()) << row.openDate;
                        }
                        const double basis = sameDay ? row.openPrice : row.prevSettle;
                        const double sign = std::strstr(row.direction, "卖") ? 1 : -1;
                        EXPECT_NEAR(row.closeProfit, sign * (row.closePrice - basis) * row.volume * f.multiple, 0.005);
                    }
                    EXPECT_EQ(olderRows, olderClosed);
                    // The position row: the open average of the lots held,
                    // its profit and margin.
                    ASSERT_EQ(t.ChiCangMingXi.GetCount(), before.volume ? 1 : 0);
                    if (before.volume) {
                        const ChiCangMingXi& row = t.ChiCangMingXi.GetData()[0];
                        EXPECT_EQ(side == '2' ? row.buyVolume : row.sellVolume, before.volume);
                        EXPECT_NEAR(side == '2' ? row.buyPrice : row.sellPrice, before.openAmount / before.volume, 0.005);
                        EXPECT_NEAR(row.positionProfit, Num(funds, "positionProfit"), 0.005);
                        EXPECT_NEAR(row.margin, Num(funds, "margin"), 0.005);
                    }
                }
                days.push_back(day);
                olderClosed = 0;
                LogInAgain();
            } else {
                side = s.side;
                const char direction = (s.act == 'o') == (side == '2') ? '0' : '1';
                const Held bookBefore = BookHolds(f, side);
                const int olderBefore = ExchangeHolds(f, side).older;
                const auto trades = Fill(f, direction, s.act == 'o' ? '0' : s.offset, s.volume, price);
                for (const TradeFrame& t : trades) ToBook(t);
                Confirm();
                if (s.act == 'c') {
                    double profit = 0;
                    for (const TradeFrame& t : trades) profit += Num(t, "closeProfit");
                    EXPECT_NEAR(profit, s.profitTicks * money, 1e-6);
                    // The book's holding cost went down by what the close
                    // took, as the exchange marked it.
                    const Held bookAfter = BookHolds(f, side);
                    const double took = (bookBefore.holdAmount - bookAfter.holdAmount) * f.multiple;
                    const double value = price * s.volume * f.multiple;
                    EXPECT_NEAR(side == '2' ? value - took : took - value, profit, 1e-6);
                    olderClosed += olderBefore - s.older;
                }
            }
            // The side's lots and open average, in the exchange and the book;
            // the position profit of the book's holding prices at the last
            // price is the exchange's.
            const Held at = ExchangeHolds(f, side), book = BookHolds(f, side);
            EXPECT_EQ(at.today, s.today);
            EXPECT_EQ(at.older, s.older);
            EXPECT_EQ(at.volume, s.today + s.older);
            if (at.volume) {
                EXPECT_NEAR(at.openAmount / at.volume, f.start + s.openTicks * f.tick, 1e-6);
            }
            EXPECT_EQ(book.volume, at.volume);
            if (apart) {
                EXPECT_EQ(book.today, at.today);
                EXPECT_EQ(book.older, at.older);
            }
            EXPECT_NEAR(book.openAmount, at.openAmount, 1e-6);
            EXPECT_NEAR(book.holdAmount, at.holdAmount, 1e-6);
            const double last = LastPrice(f);
            const double bookProfit = (side == '2' ? 1 : -1) * (last * book.volume - book.holdAmount) * f.multiple;
            EXPECT_NEAR(bookProfit, Num(run->Ask(kTradeAccount, {})[0], "positionProfit"), 0.005);
        }
    }
}

// The framed statements of a range, read in order as the report reads them:
// a fee of 0.50 a lot and a transfer of 0.50 are kept, and a last day that
// holds nothing reads as no margin and no position profit.
TEST_F(CloseRule, SmallFeesCountAndADayWithoutPositionsHoldsNoMargin)
{
    const Future f = FutureOf("m");
    const DemoExchange::Account* account = run->exchange->FindAccount("lots");
    std::vector<std::string> days;
    ASSERT_EQ(Fill(f, '0', '0', 1, f.start).size(), 1u);
    days.push_back(DateText(account->tradingDay));
    ASSERT_EQ(run->Control("settle"), "");
    ASSERT_EQ(Fill(f, '1', '1', 1, f.start + 3 * f.tick).size(), 1u);
    ASSERT_EQ(run->Ask(kTradeTransfer, {{"bank", "1"},
                                        {"direction", "in"},
                                        {"amount", "0.50"},
                                        {"fundPassword", "Lots-Pass-4"},
                                        {"bankPassword", "Lots-Pass-4"}})[0]
                  .Get("error"),
              "");
    days.push_back(DateText(account->tradingDay));
    ASSERT_EQ(run->Control("settle"), "");
    StatementTables t;
    for (const std::string& day : days) {
        std::istringstream in(account->statements.at(day));
        ParseFramedStatement(in, t);
    }
    std::vector<double> fees;
    for (int i = 0; i < t.ShouXuFei.GetCount(); ++i) fees.push_back(t.ShouXuFei.GetData()[i]);
    EXPECT_EQ(fees, (std::vector<double>{0.5, 0.5}));
    ASSERT_EQ(t.ChuRuJin.GetCount(), 2);  // the first day's 0.00, the second's 0.50
    EXPECT_EQ(t.ChuRuJin.GetData()[0] + t.ChuRuJin.GetData()[1], 0.5);
    ASSERT_EQ(t.BaoZhengJin.GetCount(), 1);
    EXPECT_EQ(t.BaoZhengJin.GetData()[0], 0);
    ASSERT_EQ(t.ChiCangYingKui.GetCount(), 1);
    EXPECT_EQ(t.ChiCangYingKui.GetData()[0], 0);
    EXPECT_EQ(t.ChiCangMingXi.GetCount(), 1);  // the first day's position row only
}

// A limit order that crosses the best price fills at once at that price,
// never at its own limit; one that does not cross rests. Both directions.
TEST_F(CloseRule, MarketableLimitOrdersFillAtOnceAtTheBestPriceBothWays)
{
    const Future f = FutureOf("m");
    const double last = f.start;
    struct Order {
        const char* what;
        char direction;
        int limitTicks;   // from the last price (the bid; the ask is a tick above)
        int fillTicks;    // where it fills at once, or 99: it rests
    } cases[] = {
        {"buy above the ask", '0', 3, 1},
        {"buy at the ask", '0', 1, 1},
        {"buy below the ask rests", '0', 0, 99},
        {"sell below the bid", '1', -3, 0},
        {"sell at the bid", '1', 0, 0},
        {"sell above the bid rests", '1', 1, 99},
    };
    ASSERT_EQ(run->Control("price " + f.code + " " + Text(last)), "");
    for (const Order& c : cases) {
        SCOPED_TRACE(c.what);
        run->pushes.clear();
        const auto reply = run->Ask(kTradeInsert, {{"code", f.code},
                                                   {"exchange", f.exchange},
                                                   {"price", Text(last + c.limitTicks * f.tick)},
                                                   {"volume", "1"},
                                                   {"direction", std::string(1, c.direction)},
                                                   {"offset", "0"},
                                                   {"hedge", "1"},
                                                   {"priceType", "2"}});
        ASSERT_FALSE(reply.empty());
        ASSERT_EQ(reply[0].Get("error"), "");
        std::vector<double> fills;
        for (const TradeFrame& t : run->pushes)
            if (t.type == kTradeTradePush && t.Get("ref") == reply[0].Get("ref")) fills.push_back(Num(t, "price"));
        if (c.fillTicks == 99) {
            EXPECT_TRUE(fills.empty());
            ASSERT_EQ(run->Ask(kTradeCancel, {{"ref", reply[0].Get("ref")}})[0].Get("error"), "");
        } else {
            ASSERT_EQ(fills.size(), 1u);
            EXPECT_NEAR(fills[0], last + c.fillTicks * f.tick, 1e-9);
        }
    }
}

// A resting order filled by the market's own step is in the state file: a
// restart finds the fill, the position and the order done.
TEST_F(CloseRule, FillsOfTheMarketStepSurviveARestart)
{
    const Future f = FutureOf("m");
    const double limit = f.start - 2 * f.tick;
    ASSERT_EQ(run->Control("price " + f.code + " " + Text(f.start)), "");
    const auto reply = run->Ask(kTradeInsert, {{"code", f.code},
                                               {"exchange", f.exchange},
                                               {"price", Text(limit)},
                                               {"volume", "1"},
                                               {"direction", "0"},
                                               {"offset", "0"},
                                               {"hedge", "1"},
                                               {"priceType", "2"}});
    ASSERT_EQ(reply[0].Get("error"), "");
    ASSERT_TRUE(run->exchange->FindAccount("lots")->fills.empty());
    // The walk comes down to the limit: the market step fills it.
    ASSERT_EQ(run->Control("price " + f.code + " " + Text(limit)), "");
    run->exchange->Step();
    ASSERT_EQ(run->exchange->FindAccount("lots")->fills.size(), 1u);

    run = std::make_unique<ExchangeRun>(tree.Path("exchange"), kAccounts);
    const DemoExchange::Account* a = run->exchange->FindAccount("lots");
    ASSERT_EQ(a->fills.size(), 1u);
    EXPECT_EQ(a->fills[0].ref, reply[0].Get("ref"));
    EXPECT_NEAR(a->fills[0].price, limit, 1e-9);
    ASSERT_EQ(a->orders.size(), 1u);
    EXPECT_EQ(a->orders[0].status, '0');
    ASSERT_EQ(a->positions.size(), 1u);
    EXPECT_EQ(a->positions[0].today, 1);
    EXPECT_NEAR(a->positions[0].TodayOpen(), limit, 1e-9);
}

// A close that names neither part ("1"): where the exchange keeps today's
// lots apart it takes older lots only; elsewhere older lots first, then
// today's. Two older lots opened at the start, one of today's four ticks up.
TEST_F(CloseRule, ACloseThatNamesNeitherPartKeepsTodaysAndOlderLotsApart)
{
    struct Case {
        const char* product;
        int volume;
        bool refused;
        int today, older;  // left after the close
    } cases[] = {
        {"cu", 3, true, 1, 2}, {"cu", 2, false, 1, 0}, {"cu", 1, false, 1, 1},
        {"m", 3, false, 0, 0}, {"m", 2, false, 1, 0},  {"m", 1, false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " closing " + std::to_string(c.volume));
        StartExchange();
        const Future f = FutureOf(c.product);
        Fill(f, '0', '0', 2, f.start);
        ASSERT_EQ(run->Control("settle"), "");
        Fill(f, '0', '0', 1, f.start + 4 * f.tick);
        if (c.refused) {
            const auto reply = run->Ask(kTradeInsert, {{"code", f.code},
                                                       {"exchange", f.exchange},
                                                       {"price", Text(f.start)},
                                                       {"volume", std::to_string(c.volume)},
                                                       {"direction", "1"},
                                                       {"offset", "1"},
                                                       {"hedge", "1"},
                                                       {"priceType", "2"}});
            EXPECT_EQ(reply[0].Get("error"), "超过可平数量");
        } else {
            Fill(f, '1', '1', c.volume, f.start);
        }
        const DemoExchange::Position& p = run->exchange->FindAccount("lots")->positions.at(0);
        EXPECT_EQ(p.today, c.today);
        EXPECT_EQ(p.older, c.older);
        // Today's lot keeps its own price whatever the close took.
        if (p.today) {
            EXPECT_NEAR(p.TodayOpen(), f.start + 4 * f.tick, 1e-9);
        }
    }
}

}  // namespace
