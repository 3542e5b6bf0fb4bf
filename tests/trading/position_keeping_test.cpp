// The book between two full queries: frozen volumes from working close
// orders (with the orders that close either side), today's opening average,
// position records from the library's answers, fills on positions, and the
// single-position confirmation asked of the real stand-in library.
#include "book_fixture.h"
#include "panel_host.h"
#include "platform/files/profile.h"
#include "trading/position_keeping.h"
#include "trading/trade_binding.h"
#include "uitoolkit/xplists.h"
#include "vcl/comctrls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

using namespace book_fixture;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

CVemoOrderField Order(const char* code, char direction, char offset, int32_t volume, int32_t traded, char status = '1')
{
    CVemoOrderField o{};
    std::snprintf(o.code, sizeof o.code, "%s", code);
    o.direction = direction;
    o.offset = offset;
    o.hedge = '1';
    o.volume = volume;
    o.traded = traded;
    o.status = status;
    return o;
}

Trade_Lite Fill(const char* code, char direction, char offset, int32_t volume, double price, const char* ref = "1")
{
    Trade_Lite t{};
    std::snprintf(t.code, sizeof t.code, "%s", code);
    t.direction = direction;
    t.offset = offset;
    t.hedge = '1';
    t.volume = volume;
    t.price = price;
    std::snprintf(t.ref, sizeof t.ref, "%s", ref);
    return t;
}

TradeLibraryPositionRecord Answer(const char* code, char direction, int32_t volume, char kind, double a, double b,
                                  double price = 0)
{
    TradeLibraryPositionRecord r{};
    std::snprintf(r.code, sizeof r.code, "%s", code);
    r.direction = direction;
    r.hedge = '1';
    r.kind = kind;
    r.volume = volume;
    r.amountA = a;
    r.amountB = b;
    r.price = price;
    return r;
}

class Keeping : public Account {
protected:
    void AddOrder(const CVemoOrderField& o) { ASSERT_GE(TradeBook::Instance().orders.Add(o), 0); }
    // A fill as the trade return handles it: into the trades first.
    void Trade(const Trade_Lite& t)
    {
        ASSERT_GE(TradeBook::Instance().trades.Add(t), 0);
        ApplyTradeToPositions(t);
    }
    std::vector<int32_t> Frozen()
    {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < Positions->GetCount(); ++i) v.push_back(At(i).frozen);
        return v;
    }
};

}  // namespace

TEST_F(Keeping, WorkingCloseOrdersFreezeThePartsTheyClose)
{
    struct Case {
        const char* what;
        std::vector<InvestorPosition_Lite> positions;
        std::vector<CVemoOrderField> orders;
        std::vector<int32_t> frozen;
    } cases[] = {
        {"queueing close order, all-traded order, opening order",
         {Position("m1501", '2', 10)},
         {Order("m1501", '1', '1', 4, 1), Order("m1501", '1', '1', 5, 5, '0'), Order("m1501", '1', '0', 2, 0)},
         {3}},
        {"buying closes the short side only",
         {Position("m1501", '2', 10), Position("m1501", '3', 4)},
         {Order("M1501", '0', '4', 2, 0, '3')},
         {0, 2}},
        {"close today and close apart where the exchange keeps them apart",
         {Position("cu1503", '2', 5, 1), Position("cu1503", '2', 6, 2)},
         {Order("cu1503", '1', '3', 2, 0), Order("cu1503", '1', '1', 3, 0)},
         {3, 2}},
        {"close today counts as close elsewhere",
         {Position("IF1503", '2', 5)},
         {Order("IF1503", '1', '3', 2, 0)},
         {2}},
        {"either side: yesterday's first, the rest today's",
         {Position("cu1503", '2', 5, 1), Position("cu1503", '2', 6, 2)},
         {Order("cu1503", '1', '1', 1, 0), Order("cu1503", '1', '5', 9, 1)},
         {5, 4}},
    };
    for (const Case& c : cases) {
        TradeBook::Instance().Clear();
        for (const InvestorPosition_Lite& p : c.positions) Add(p);
        for (const CVemoOrderField& o : c.orders) AddOrder(o);
        RecalcFrozenVolumes();
        EXPECT_EQ(Frozen(), c.frozen) << c.what;
        // An order return of the contract comes to the same.
        for (int32_t i = 0; i < Positions->GetCount(); ++i) At(i).frozen = 0;
        for (const CVemoOrderField& o : c.orders) RecalcFrozenForOrder(o);
        EXPECT_EQ(Frozen(), c.frozen) << c.what << " (order return)";
    }
}

TEST_F(Keeping, ClosableVolumeReachesThePositionList)
{
    PanelHost host;
    SetAccountTradeLog(&log);
    Add(Position("m1501", '2', 10));
    Add(Position("cu1503", '3', 4));
    FillPositionList();
    AddOrder(Order("m1501", '1', '1', 4, 1));
    RecalcFrozenVolumes();
    TListItems* rows = host.panel.XPListView3->Items;
    ASSERT_EQ(rows->GetCount(), 2);
    // The list's columns 3 (持仓) and 4 (可用).
    EXPECT_EQ(std::string(rows->Item(0)->SubItems->Get(3).c_str()), "7");
    EXPECT_EQ(std::string(rows->Item(1)->SubItems->Get(3).c_str()), "4");
    EXPECT_EQ(std::string(rows->Item(0)->SubItems->Get(2).c_str()), "10");
}

TEST_F(Keeping, TodaysOpeningAverageSkipsWhatClosesTook)
{
    auto& trades = TradeBook::Instance().trades;
    for (const Trade_Lite& t : {Fill("m1501", '0', '0', 2, 100), Fill("m1501", '0', '0', 3, 110),
                                Fill("m1501", '0', '0', 5, 120), Fill("m1501", '1', '3', 4, 0),
                                Fill("m1501", '1', '0', 7, 130), Fill("cu1503", '0', '0', 9, 1)})
        trades.Add(t);
    int32_t volume = 0;
    double average = 0;
    GetTodayOpenAverage("M1501", '2', '1', true, Position("m1501", '2', 6, 2), volume, average);
    EXPECT_EQ(volume, 6);
    EXPECT_NEAR(average, 710.0 / 6, 1e-9);

    // Held 6 before today: closing 4 took only older lots.
    trades.Clear();
    for (const Trade_Lite& t : {Fill("m1501", '0', '0', 2, 100), Fill("m1501", '0', '0', 3, 110),
                                Fill("m1501", '1', '1', 4, 0)})
        trades.Add(t);
    GetTodayOpenAverage("m1501", '2', '1', false, Position("m1501", '2', 7), volume, average);
    EXPECT_EQ(volume, 5);
    EXPECT_NEAR(average, 106, 1e-9);
    // Held 1 before today: the closes took 3 of today's first lots.
    GetTodayOpenAverage("m1501", '2', '1', false, Position("m1501", '2', 2), volume, average);
    EXPECT_EQ(volume, 2);
    EXPECT_NEAR(average, 110, 1e-9);
    // No opening fill of that side.
    GetTodayOpenAverage("m1501", '3', '1', false, Position("m1501", '3', 2), volume, average);
    EXPECT_EQ(volume, 0);
    EXPECT_EQ(average, 0);
}

TEST_F(Keeping, PositionAnswersGiveAveragesAndSplitWhereTheExchangeKeepsTodayApart)
{
    AddPositionsFromAnswer(Answer("m1501", '2', 2, 1, 70000, 71000));
    AddPositionsFromAnswer(Answer("m1501", '3', 2, 2, 3500, 200, 3560));  // holding profit 200 at 3560
    AddPositionsFromAnswer(Answer("zz9999", '2', 2, 1, 70000, 71000));    // not tradeable: no averages
    AddPositionsFromAnswer(Answer("m1501", '2', 0, 1, 1, 1));             // no volume: nothing
    ASSERT_EQ(Positions->GetCount(), 3);
    EXPECT_DOUBLE_EQ(At(0).openPrice, 3500);
    EXPECT_DOUBLE_EQ(At(0).holdPrice, 3550);
    EXPECT_DOUBLE_EQ(At(0).openPriceBefore, 3500);
    EXPECT_DOUBLE_EQ(At(1).openPrice, 3500);
    EXPECT_DOUBLE_EQ(At(1).holdPrice, 3570);
    EXPECT_EQ(At(2).openPrice, 0);

    TradeBook::Instance().Clear();
    TradeBook::Instance().trades.Add(Fill("cu1503", '0', '0', 1, 3600));
    TradeBook::Instance().trades.Add(Fill("cu1503", '0', '0', 3, 3600));
    AddPositionsFromAnswer(Answer("cu1503", '2', 10, 1, 3550 * 10 * 5, 3580 * 10 * 5));
    ASSERT_EQ(Positions->GetCount(), 2);
    EXPECT_EQ(At(0).part, 1);
    EXPECT_EQ(At(0).volume, 6);
    EXPECT_NEAR(At(0).openPrice, 3516.6667, 1e-4);
    EXPECT_NEAR(At(0).holdPrice, 3566.6667, 1e-4);
    EXPECT_NEAR(At(0).holdPriceBefore, 3566.6667, 1e-4);
    EXPECT_EQ(At(1).part, 2);
    EXPECT_EQ(At(1).volume, 4);
    EXPECT_DOUBLE_EQ(At(1).openPrice, 3600);
    EXPECT_DOUBLE_EQ(At(1).holdPriceBefore, 3600);
}

TEST_F(Keeping, FillsOpenCloseAndCreatePositions)
{
    Add(Position("m1501", '2', 2));
    At(0).openPrice = At(0).holdPrice = At(0).openPriceBefore = At(0).holdPriceBefore = 3500;
    Trade(Fill("m1501", '0', '0', 3, 3600));
    EXPECT_EQ(At(0).volume, 5);
    EXPECT_DOUBLE_EQ(At(0).openPrice, 3560);
    EXPECT_DOUBLE_EQ(At(0).holdPrice, 3560);

    // Closing takes the older lots first: one at 3500 goes; one older lot
    // is left beside today's 3, so the averages are estimates until confirmed.
    Trade(Fill("m1501", '1', '1', 1, 3620));
    EXPECT_EQ(At(0).volume, 4);
    EXPECT_DOUBLE_EQ(At(0).openPrice, 3575);
    EXPECT_EQ(At(0).wantRefresh, 1);
    // The last older lot goes: what is left is today's, at 3600.
    At(0).wantRefresh = 0;
    Trade(Fill("m1501", '1', '1', 1, 3620));
    EXPECT_EQ(At(0).volume, 3);
    EXPECT_DOUBLE_EQ(At(0).openPrice, 3600);
    EXPECT_EQ(At(0).wantRefresh, 0);

    // Unknown contract, or a close of nothing held: no change.
    Trade(Fill("zz9999", '0', '0', 1, 1));
    Trade(Fill("m1501", '0', '1', 1, 3600));
    ASSERT_EQ(Positions->GetCount(), 1);

    // An opening fill of a new side makes a record, sorted in; a split
    // exchange's is today's part.
    Trade(Fill("cu1503", '1', '0', 2, 70000));
    ASSERT_EQ(Positions->GetCount(), 2);
    EXPECT_STREQ(At(0).code, "cu1503");
    EXPECT_EQ(At(0).direction, '3');
    EXPECT_EQ(At(0).part, 2);
    EXPECT_DOUBLE_EQ(At(0).holdPriceBefore, 70000);

    // Closing all of it removes the record.
    Trade(Fill("cu1503", '0', '3', 2, 69000));
    ASSERT_EQ(Positions->GetCount(), 1);
    EXPECT_STREQ(At(0).code, "m1501");
}

TEST_F(Keeping, SinglePositionAnswerThatDoesNotAddUpIsAskedForAgain)
{
    // The stand-in library, bound for real: its journal shows the queries.
    fs::copy_file(STANDIN_TRADER, tree.Path("bin/BrokerTrader.so"));
    fs::copy_file(STANDIN_KERNEL, tree.Path("bin/KwKernel.so"));
    fs::copy_file(STANDIN_BROKER_SIDE, tree.Path("bin/ZORerazO2Z.so"));
    WriteBytes(tree.Path("bin/BrokerTrader.ini"), "[Journal]\nFile=" + tree.Path("journal.txt") + "\n");
    std::memset(&TraderDll, 0, sizeof TraderDll);
    ASSERT_EQ(LoadTraderDll(), 1);
    auto queries = [&] {
        const std::string j = Exists(tree.Path("journal.txt")) ? ReadBytes(tree.Path("journal.txt")) : "";
        int n = 0;
        for (size_t at = 0; (at = j.find("QuerySinglePosition(\"m1501\", '2', '1', 1)", at)) != std::string::npos; ++at)
            ++n;
        return n;
    };

    TradeBook::Instance().loginStage = 12;
    Add(Position("m1501", '2', 3));
    At(0).wantRefresh = 1;
    // A further fill came in between: 3 held, the answer says 2.
    ApplySinglePosition(Answer("m1501", '2', 2, 1, 70000, 71000));
    EXPECT_EQ(At(0).wantRefresh, 1);
    EXPECT_EQ(At(0).openPrice, 0);

    // The counter runs for the program's life: find the call that asks,
    // then every third call asks again.
    int asked = queries(), calls = 0;
    while (queries() == asked && calls < 3) {
        RefreshEstimatedPositions();
        ++calls;
    }
    ASSERT_EQ(queries(), asked + 1);
    asked = queries();
    for (int call = 1; call <= 6; ++call) {
        RefreshEstimatedPositions();
        if (call % 3 == 0) ++asked;
        EXPECT_EQ(queries(), asked) << "call " << call;
    }
    // Logged out: not counted, not asked.
    TradeBook::Instance().loginStage = 4;
    for (int call = 0; call < 3; ++call) RefreshEstimatedPositions();
    EXPECT_EQ(queries(), asked);
    TradeBook::Instance().loginStage = 12;
    for (int call = 0; call < 3; ++call) RefreshEstimatedPositions();
    EXPECT_EQ(queries(), asked + 1);

    // The answer that adds up is applied and the flag cleared.
    ApplySinglePosition(Answer("m1501", '2', 3, 1, 3 * 3500 * 10, 3 * 3550 * 10));
    EXPECT_EQ(At(0).wantRefresh, 0);
    EXPECT_DOUBLE_EQ(At(0).openPrice, 3500);
    EXPECT_DOUBLE_EQ(At(0).holdPriceBefore, 3550);
    TradeBook::Instance().loginStage = 0;
    std::memset(&TraderDll, 0, sizeof TraderDll);
}

TEST_F(Keeping, ExchangeOrderNumberByReference)
{
    CVemoOrderField o = Order("m1501", '0', '0', 1, 0);
    std::snprintf(o.ref, sizeof o.ref, "A12");
    std::snprintf(o.sysId, sizeof o.sysId, "SYS-1");
    AddOrder(o);
    char out[21] = "unchanged";
    GetOrderSysIdByRef("b7", out);
    EXPECT_STREQ(out, "unchanged");
    GetOrderSysIdByRef("a12", out);
    EXPECT_STREQ(out, "SYS-1");
}
