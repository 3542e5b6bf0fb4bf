// The stop entries fills make through the book: the contract's automatic
// stops (with the account's right), the scripted order's stops (with or
// without it), the shared list of a split position when one part closes,
// and the stop-order dialog kept on the position it edits.
#include "../trading/book_fixture.h"
#include "autoorders/stop_lists.h"
#include "autoorders/stop_order_dialog.h"
#include "platform/files/profile.h"
#include "platform/windows/msgbox.h"
#include "vcl/vcl.h"
#include "trading/position_keeping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace book_fixture;
using namespace testing_support;

namespace {

Trade_Lite Fill(const char* code, char direction, char offset, int32_t volume, double price, const char* ref = "7")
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

class AutoStops : public Account {
protected:
    void SetUp() override
    {
        Account::SetUp();
        InstallStopLists();
        // IF1503 (tick 0.2): long stop 5 ticks, profit 10, floating 3; short profit 4 only.
        contracts[2].buyStopLoss = 5;
        // Tick counts, turned into prices from the fill: a buy at 3600 gets stop 3600 - 5 x 0.2 =
        // 3599, profit 3602 and floating step 0.6; a sell gets profit 3600 - 4 x 0.2 = 3599.2.
        contracts[2].buyTakeProfit = 10;
        contracts[2].buyTrailStep = 3;
        contracts[2].sellTakeProfit = 4;
        SetContracts();
    }
    void TearDown() override
    {
        // The dialog is a local of its test and already gone here, so the global pointer to it is
        // dropped before the account is torn down.
        OpenStopOrderDialog = nullptr;
        Account::TearDown();
        InstallStopListPort(nullptr);
    }
    // Books the fill, then applies it to the positions, which is where the stops get made.
    // ASSERT_GE in a void helper leaves just the helper: a refused fill changes no position and
    // the calling test runs on.
    void Trade(const Trade_Lite& t)
    {
        ASSERT_GE(TradeBook::Instance().trades.Add(t), 0);
        ApplyTradeToPositions(t);
    }
    // Writes the whole byte, so granting or withdrawing bit 0x04 clears the other flags in it.
    void GrantStopRight(bool granted) { ServiceFlags[0] = granted ? 0x04 : 0; }
    // Matches the position's side, '2' or '3', not the fill's '0' or '1'; the first match wins and
    // -1 means none.
    int32_t Find(const char* code, char direction)
    {
        for (int32_t i = 0; i < Positions->GetCount(); ++i)
            if (std::string(At(i).code) == code && At(i).direction == direction) return i;
        return -1;
    }
};

}  // namespace

TEST_F(AutoStops, ContractStopsOfAnOpeningFillNeedTheRight)
{
    struct Case {
        const char* what;
        bool right;
        bool held;  // a position was there before the fill
        char direction;
        double stop, floatStep, profit, floatBase;
    } cases[] = {
        {"stop, floating step and profit", true, true, '0', 3599, 0.6, 3602, 3600},
        {"the same for a new position", true, false, '0', 3599, 0.6, 3602, 3600},
        {"profit only", true, false, '1', 0, 0, 3599.2, 0},
        {"no right", false, true, '0', 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TradeBook::Instance().Clear();
        GrantStopRight(c.right);
        const char side = c.direction == '0' ? '2' : '3';
        if (c.held) Add(Position("IF1503", side, 1));
        // Read and dropped, so that the next call returns what the fill alone logged.
        Records();
        Trade(Fill("IF1503", c.direction, '0', 2, 3600));
        const int32_t at = Find("IF1503", side);
        ASSERT_GE(at, 0) << c.what;
        EXPECT_EQ(At(at).volume, c.held ? 3 : 2) << c.what;
        const std::vector<std::string> records = Records();
        // Without the right the list pointer stays null rather than pointing at an empty list, so
        // the case must stop before the entries are read.
        if (!c.right) {
            EXPECT_EQ(At(at).stops, nullptr) << c.what;
            EXPECT_TRUE(records.empty()) << c.what;
            continue;
        }
        ASSERT_NE(At(at).stops, nullptr) << c.what;
        ASSERT_EQ(At(at).stops->entries.size(), 1u) << c.what;
        const StopOrder& e = At(at).stops->entries[0];
        // The entry covers the fill's 2 lots, not the lot already held: with held set the position
        // has 3 lots and the entry still 2.
        EXPECT_EQ(e.Volume, 2);
        EXPECT_NEAR(e.StopPrice, c.stop, 1e-9) << c.what;
        EXPECT_NEAR(e.FloatStop, c.floatStep, 1e-9) << c.what;
        EXPECT_NEAR(e.ProfitPrice, c.profit, 1e-9) << c.what;
        EXPECT_EQ(e.FloatBase, c.floatBase) << c.what;
        EXPECT_EQ(e.ValidDate, 20140310) << c.what;  // StopExpiredDefault 1: a day entry
        ASSERT_FALSE(records.empty()) << c.what;
        EXPECT_EQ(records[0], "3009|0|自动") << c.what;
        EXPECT_EQ(ReadBytes(StopFile(side == '2' ? "IF150321.sto" : "IF150331.sto")).size(), 8u + 56u) << c.what;
    }
}

TEST_F(AutoStops, ScriptedStopsApplyWithOrWithoutTheRight)
{
    // Keyed by the fill's ref: stop, floating step, profit, as prices rather than ticks. 42 has a
    // step but no stop, so the step is dropped (0 expected); 43 has two numbers and falls back to
    // the contract's stops, which is why its case has the right.
    const std::string ini = tree.Path("user/880001/scriptorder.ini");
    WriteBytes(ini, "[Order]\n41=3590.000,2.000,0.000\n42=0.000,2.000,3650.000\n43=0,0\n");
    TradeSettings.StopExpiredDefault = 0;
    struct Case {
        const char* ref;
        bool right;
        double stop, floatStep, profit;
        const char* log;
    } cases[] = {
        {"41", false, 3590, 2, 0, "3009|0|条件单"},
        {"41", true, 3590, 2, 0, "3009|0|条件单"},
        {"42", false, 0, 0, 3650, "3009|0|条件单"},
        {"43", true, 3599, 0.6, 3602, "3009|0|自动"},  // two numbers only: the contract's stops
    };
    for (const Case& c : cases) {
        TradeBook::Instance().Clear();
        GrantStopRight(c.right);
        Records();
        Trade(Fill("IF1503", '0', '0', 1, 3600, c.ref));
        ASSERT_EQ(Positions->GetCount(), 1);
        ASSERT_NE(At(0).stops, nullptr) << c.ref;
        const StopOrder& e = At(0).stops->entries.at(0);
        EXPECT_NEAR(e.StopPrice, c.stop, 1e-9) << c.ref;
        EXPECT_NEAR(e.FloatStop, c.floatStep, 1e-9) << c.ref;
        EXPECT_NEAR(e.ProfitPrice, c.profit, 1e-9) << c.ref;
        EXPECT_EQ(e.ValidDate, 0) << c.ref;
        EXPECT_EQ(Records().at(0), c.log) << c.ref;
    }
}

TEST_F(AutoStops, ClosingYesterdaysWholePartLeavesTodaysListCutToIt)
{
    Add(Position("cu1503", '2', 3, 1));
    Add(Position("cu1503", '2', 2, 2));
    ASSERT_TRUE(AddPositionStop(At(0), 5, 69000, 0, 0, 0, 0));
    // Both parts hold the same list, so the one 5-lot entry covers 3 + 2 lots.
    ASSERT_EQ(At(0).stops, At(1).stops);
    Trade(Fill("cu1503", '1', '1', 3, 70500));
    ASSERT_EQ(Positions->GetCount(), 1);
    EXPECT_EQ(At(0).part, 2);
    ASSERT_NE(At(0).stops, nullptr);
    // The closed part gave up its reference (2 to 1), and the entry was cut from 5 lots to the 2
    // left.
    EXPECT_EQ(At(0).stops->refCount, 1);
    ASSERT_EQ(At(0).stops->entries.size(), 1u);
    EXPECT_EQ(At(0).stops->entries[0].Volume, 2);
    EXPECT_EQ(ReadBytes(StopFile("cu150321.sto")).size(), 8u + 56u);

    // Closing the rest frees the list; the file keeps only the magic.
    Trade(Fill("cu1503", '1', '3', 2, 70500));
    EXPECT_EQ(Positions->GetCount(), 0);
    // The explicit length keeps the trailing zero byte, which a plain C string would lose.
    EXPECT_EQ(ReadBytes(StopFile("cu150321.sto")), std::string("vmstop2\0", 8));
}

TEST_F(AutoStops, TheDialogFollowsItsPositionAndItsNewEntries)
{
    std::vector<std::string> boxes;
    SetMessageBoxAnswerer([&](const MessageBoxCall& c) {
        boxes.push_back(c.caption + "|" + c.text);
        return IDOK;
    });
    GrantStopRight(true);
    Add(Position("IF1503", '2', 1, 0, Handle(0, 3)));
    TSetStopOrderDlg dialog(nullptr);
    dialog.SetPosition(&At(0));
    OpenStopOrderDialog = &dialog;
    // The position has no stops, yet the copy starts with one row standing for its uncovered lot.
    ASSERT_EQ(dialog.workingList->entries.size(), 1u);
    // An opening fill: its automatic entry joins the copy, the rest stays uncovered.
    Trade(Fill("IF1503", '0', '0', 2, 3600));
    Application->ProcessMessages();
    ASSERT_EQ(dialog.workingList->entries.size(), 2u);
    EXPECT_EQ(dialog.workingList->entries[0].Volume, 2);
    EXPECT_NEAR(dialog.workingList->entries[0].StopPrice, 3599, 1e-9);
    EXPECT_EQ(dialog.workingList->entries[1].Volume, 1);
    EXPECT_EQ(boxes, (std::vector<std::string>{"警告|订立成交，已自动添加止损止盈设置。  "}));
    // A record before it comes in: the dialog is pointed at its record again.
    Trade(Fill("cu1503", '1', '0', 1, 70000));
    ASSERT_EQ(Positions->GetCount(), 2);
    // cu1503 took index 0 and pushed IF1503 to 1, so the old address now holds another position.
    // No messages are pumped first: the pointer must be right as soon as the fill is applied.
    EXPECT_EQ(dialog.editedPosition, &At(1));
    EXPECT_STREQ(dialog.editedPosition->code, "IF1503");
    // A closing fill cuts the copy to what is left.
    boxes.clear();
    Trade(Fill("IF1503", '1', '1', 2, 3610));
    Application->ProcessMessages();
    EXPECT_EQ(dialog.workingList->GetTotalVolume(), 1);
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "警告|转让成交导致持仓数量变化，最接近现价的止损止盈已被修改数量或删除。  "}));

    // Saving writes the copy back.
    dialog.workingList->entries.at(0).StopPrice = 3590;
    Records();
    dialog.XPButton4Click(nullptr);
    EXPECT_EQ(dialog.ModalResult, mrOk);
    ASSERT_EQ(CountPositionStops(*dialog.editedPosition), 1);
    EXPECT_EQ(dialog.editedPosition->stops->entries[0].StopPrice, 3590);
    const std::vector<std::string> records = Records();
    ASSERT_FALSE(records.empty());
    // A save logs 1 in the second field, where a fill's new entry logs 0.
    EXPECT_EQ(records[0], "3009|1|");
    // The answerer holds a reference to the local boxes, so it must go before they do.
    SetMessageBoxAnswerer(nullptr);
}
