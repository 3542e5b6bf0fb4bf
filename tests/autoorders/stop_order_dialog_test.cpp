// The stop-order dialog shown offscreen and driven through the input path:
// the rows a position opens with and the lot rules, the cell editors against
// the generated market's last price, the spins and the wheel, save and
// delete-all against the position's list and file, and fills arriving while
// the dialog's modal loop runs.
#include "autoorders/stop_order_dialog.h"
#include "stop_dialog_fixture.h"

#include "foundation/packed_time.h"
#include "platform/testing.h"
#include "platform/windows/keys.h"
#include "platform/windows/listview.h"
#include "trading/position_keeping.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"
#include "views/view_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace book_fixture;
using namespace stop_dialog_fixture;
using testing_support::kSaveFaults;
using testing_support::ReadBytes;
using testing_support::SaveFault;

namespace {

// Relies on AnsiString converting implicitly to std::string, so that expectations compare and
// print plain strings.
std::string Txt(const AnsiString& s) { return s; }

// Builds a fill as the tests feed it to the trade book. The struct starts zeroed, so fields not
// set here stay 0, and snprintf cuts a long code to the array and still terminates it. In the fill
// test '0','0' opens a long position and '1','1' closes it; hedge and ref are the same for each
// fill.
Trade_Lite Fill(const char* code, char direction, char offset, int32_t volume, double price)
{
    Trade_Lite t{};
    std::snprintf(t.code, sizeof t.code, "%s", code);
    t.direction = direction;
    t.offset = offset;
    t.hedge = '1';
    t.volume = volume;
    t.price = price;
    std::snprintf(t.ref, sizeof t.ref, "7");
    return t;
}

// Holds one dialog at a time through a raw pointer that the fixture owns. Open overwrites that
// pointer, so a test that opens a second dialog has to delete the first one itself.
class StopDialog : public GeneratedQuote {
protected:
    void TearDown() override
    {
        // The dialog goes before the base fixture takes down its own state, and the global pointer
        // is cleared so that it cannot carry a dead dialog into the next test. Deleting null does
        // nothing, which covers the tests that have already deleted theirs.
        delete dialog;
        dialog = nullptr;
        OpenStopOrderDialog = nullptr;
        GeneratedQuote::TearDown();
    }
    // Opens the dialog on the position record as the position list does.
    TSetStopOrderDlg& Open(int32_t record, int32_t defaultLots = 0)
    {
        dialog = new TSetStopOrderDlg(nullptr);
        OpenStopOrderDialog = dialog;
        // Fills workingList, the copy the dialog edits: several tests read entries.at(0) straight
        // after Open, before the dialog is shown. Settings that shape the first row, such as
        // StopExpiredDefault, therefore have to be in place before Open.
        dialog->SetPosition(&At(record));
        // With a tick of 1 the spin and wheel tests can count in whole numbers.
        dialog->tick = 1;
        dialog->defaultLots = defaultLots;
        return *dialog;
    }
    void Show()
    {
        // Shown without a modal loop, so the test body keeps control and pumps the messages itself
        // after each input.
        dialog->Show();
        Application->ProcessMessages();
    }
    int Rows() const { return dialog->XPListView1->Items->GetCount(); }
    std::string Cell(int row, int column) const
    {
        TListItem* item = dialog->XPListView1->Items->Item(row);
        // The first column of a list item is its caption and the others are subitems counted from
        // 0, so column 5 is Strings(4).
        return column == 0 ? Txt(item->Caption) : Txt(item->SubItems->Strings(column - 1));
    }
    std::vector<std::string> Volumes() const
    {
        std::vector<std::string> out;
        for (int r = 0; r < Rows(); ++r) out.push_back(Cell(r, 1));
        return out;
    }
    // A left click in a cell of the list (column 1..5), through the input path.
    void ClickCell(int row, int column)
    {
        HWND list = dialog->XPListView1->Handle;
        HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
        RECT c{};
        // The header gives the column's horizontal extent and the row's rectangle gives the height
        // to click at. The header's coordinates fit the list's own as long as the list is not
        // scrolled sideways. A failed ASSERT leaves this helper but not the calling test.
        ASSERT_TRUE(SendMessageA(header, HDM_GETITEMRECT, WPARAM(column), reinterpret_cast<LPARAM>(&c)));
        const TRect r = dialog->XPListView1->Items->Item(row)->DisplayRect(drBounds);
        wintest::Click(list, c.left + 4, (r.top + r.bottom) / 2);
        Application->ProcessMessages();
    }
    // The list below the rows: takes the focus, so an open editor commits.
    void ClickListBlank()
    {
        // Works while the rows end above the last few pixels of the client area; with more rows
        // the click would land on an item instead.
        wintest::Click(dialog->XPListView1->Handle, 5, dialog->XPListView1->ClientHeight - 4);
        Application->ProcessMessages();
    }
    void ClickControl(TControl* c, int x = 5, int y = 5)
    {
        // The cast is unchecked, so c has to be a control with its own window. The coordinates are
        // relative to that window.
        wintest::Click(static_cast<TWinControl*>(c)->Handle, x, y);
        Application->ProcessMessages();
    }
    // Types into a price cell and commits it by leaving.
    void EnterPrice(int row, int column, double value)
    {
        ClickCell(row, column);
        // Column 2 is the stop price, 3 the floating stop, and whatever else is passed falls
        // through to the profit editor, column 4.
        TXPPriceEdit* edit = column == 2 ? dialog->XPPriceEdit1 : column == 3 ? dialog->XPPriceEdit2 : dialog->XPPriceEdit3;
        ASSERT_TRUE(edit->Visible);
        edit->Text = Text(value);
        ClickListBlank();
    }
    std::string Text(double v) const
    {
        char format[16], out[64];
        // The format is built first, then applied: with two decimals the doubled percent sign
        // yields "%.2f", and 3.5 becomes "3.50". Cells are compared as text, so the decimals have
        // to match the ones the dialog shows.
        std::snprintf(format, sizeof format, "%%.%df", int(PriceDecimals(divisor)));
        std::snprintf(out, sizeof out, format, v);
        return out;
    }
    std::string EditText(TControl* c) const { return Txt(c->Text); }

    TSetStopOrderDlg* dialog = nullptr;
};

TEST_F(StopDialog, APositionOpensWithOneRowAndTheLotRulesSplitTheUncoveredVolume)
{
    // One round for each value of StopExpiredDefault: 1 gives the new row the current date as its
    // last valid day, 0 gives it ValidDate 0, which the list shows as permanent.
    struct Case {
        int32_t expiredDefault;
        const char* validity;
        int32_t validDate;
    } cases[] = {{1, "当日", 20140310}, {0, "永久", 0}};
    for (const Case& c : cases) {
        TradeBook::Instance().Clear();
        TradeSettings.StopExpiredDefault = c.expiredDefault;
        Add(Position("m1501", '2', 3, 0, Handle(0, 1)));
        Open(0, 2);
        Show();
        EXPECT_EQ(Txt(dialog->Label1->Caption), "为 m1501 （买入,投机）设置止损止盈。");
        ASSERT_EQ(Rows(), 1);
        EXPECT_EQ(Cell(0, 0), "2014-03-10 09:30");
        EXPECT_EQ(Volumes(), (std::vector<std::string>{"3"}));
        EXPECT_EQ(Cell(0, 2), "");
        EXPECT_EQ(Cell(0, 5), c.validity);
        EXPECT_EQ(dialog->workingList->entries[0].ValidDate, c.validDate);
        // The same three uncovered lots under each rule: one lot a row gives 1, 1, 1; rows of
        // defaultLots, here 2, give 2 and the remainder 1; the first button puts them back into a
        // single row of 3.
        ClickControl(dialog->XPRadioButton2);
        EXPECT_EQ(Volumes(), (std::vector<std::string>{"1", "1", "1"})) << c.validity;
        ClickControl(dialog->XPRadioButton3);
        EXPECT_EQ(Volumes(), (std::vector<std::string>{"2", "1"})) << c.validity;
        ClickControl(dialog->XPRadioButton1);
        EXPECT_EQ(Volumes(), (std::vector<std::string>{"3"})) << c.validity;
        delete dialog;
        dialog = nullptr;
    }
    // A default below one lot splits nothing.
    TradeBook::Instance().Clear();
    Add(Position("m1501", '2', 3, 0, Handle(0, 1)));
    Open(0, -1);
    Show();
    ClickControl(dialog->XPRadioButton3);
    EXPECT_EQ(Volumes(), (std::vector<std::string>{"3"}));
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(StopDialog, PricesAgainstTheLastPriceAreRefusedAtEntry)
{
    Add(Position("m1501", '2', 2, 0, Handle(0, 1)));
    Open(0);
    Show();
    // Kept in a local because the quote is set to 0 further down and restored from this value for
    // the short position.
    const double last = lastPrice;
    // The comparison is strict: a stop equal to the last price is refused too, and the refusal
    // leaves both the cell and the entry as they were.
    EnterPrice(0, 2, last);
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"警告|止损价必须低于该商品的最新价，请重新设置。  "}));
    EXPECT_EQ(Cell(0, 2), "");
    EXPECT_EQ(dialog->workingList->entries[0].StopPrice, 0);
    EnterPrice(0, 2, last - 1);
    EXPECT_TRUE(TakeBoxes().empty());
    EXPECT_EQ(Cell(0, 2), Text(last - 1));
    EXPECT_EQ(dialog->workingList->entries[0].StopPrice, last - 1);
    EnterPrice(0, 4, last);
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"警告|止盈价必须高于该商品的最新价，请重新设置。  "}));
    EXPECT_EQ(dialog->workingList->entries[0].ProfitPrice, 0);
    EnterPrice(0, 3, 2);
    EXPECT_EQ(dialog->workingList->entries[0].FloatStop, 2);
    // The floating stop is a distance, not a price, so the last price at the moment of entry is
    // stored beside it as the base it is measured from.
    EXPECT_EQ(dialog->workingList->entries[0].FloatBase, last);

    // Without a last price a floating stop is refused, a stop is not.
    Quote(0);
    EnterPrice(0, 3, 3);
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"警告|最新价为 0 时，浮动止损无效。  "}));
    // The refusal also drops the distance of 2 accepted earlier; the entry does not fall back to
    // it.
    EXPECT_EQ(dialog->workingList->entries[0].FloatStop, 0);
    // Five above the old last price would be refused for a long position if there were a quote to
    // compare with.
    EnterPrice(0, 2, last + 5);
    EXPECT_EQ(dialog->workingList->entries[0].StopPrice, last + 5);
    EXPECT_TRUE(TakeBoxes().empty());

    // A short position: the senses turn.
    TradeBook::Instance().Clear();
    delete dialog;
    dialog = nullptr;
    Quote(last);
    Add(Position("m1501", '3', 1, 0, Handle(0, 1)));
    Open(0);
    Show();
    // Both entries are made before the boxes are taken, so the expected vector also checks the
    // order of the two warnings.
    EnterPrice(0, 2, last);
    EnterPrice(0, 4, last);
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"警告|止损价必须高于该商品的最新价，请重新设置。  ",
                                                     "警告|止盈价必须低于该商品的最新价，请重新设置。  "}));
}

TEST_F(StopDialog, VolumeAndValidityCellsCommitAndTheVolumeSpinStopsAtTheUncoveredRest)
{
    Add(Position("m1501", '2', 3, 0, Handle(0, 1)));
    Open(0);
    Show();
    // Gives the first row a price, so that after the split it can be told from the row added for
    // the remaining lots.
    EnterPrice(0, 2, lastPrice - 2);
    ClickCell(0, 1);
    ASSERT_TRUE(dialog->XPEdit1->Visible);
    // The limit is what this row may hold at most: its own 3 lots plus the uncovered rest, which
    // is 0 here.
    EXPECT_EQ(dialog->XPUpDown4->Max, 3);
    dialog->XPEdit1->Text = "1";
    ClickListBlank();
    // The lot left over is covered again by an entry without prices.
    EXPECT_EQ(Volumes(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Cell(0, 2), Text(lastPrice - 2));
    ClickCell(1, 5);
    ASSERT_TRUE(dialog->XPComboBox1->Visible);
    // Index 0 is the permanent choice; it replaces the validity the row was created with and
    // stores ValidDate 0.
    dialog->XPComboBox1->ItemIndex = 0;
    ClickListBlank();
    EXPECT_EQ(Cell(1, 5), "永久");
    EXPECT_EQ(dialog->workingList->entries[1].ValidDate, 0);
}

TEST_F(StopDialog, SpinsStepInWholeTicksAndTheWheelStepsTheFocusedField)
{
    Add(Position("m1501", '2', 1, 0, Handle(0, 1)));
    Open(0);
    Show();
    const double last = lastPrice;
    struct Case {
        int column;
        const char* before;  // nullptr: the cell stays empty
        bool up;
        double after;
    } cases[] = {
        {2, nullptr, true, last},         // an empty stop steps onto the last price
        {2, nullptr, false, last},
        {4, nullptr, true, last},
        {3, nullptr, false, 0},           // an empty floating stop stays 0
        {3, nullptr, true, 1},
    };
    // The rounds share one row. A stop or profit equal to the last price is refused on leaving the
    // cell, so these cells are empty again for the next round.
    for (const Case& c : cases) {
        ClickCell(0, c.column);
        TXPPriceEdit* edit = c.column == 2 ? dialog->XPPriceEdit1 : c.column == 3 ? dialog->XPPriceEdit2 : dialog->XPPriceEdit3;
        TXPUpDown* spin = c.column == 2 ? dialog->XPUpDown1 : c.column == 3 ? dialog->XPUpDown2 : dialog->XPUpDown3;
        edit->Text = "";
        // A click near the top edge of the spin steps up, one near the bottom edge steps down.
        ClickControl(spin, spin->Width / 2, c.up ? 2 : spin->Height - 3);
        EXPECT_EQ(EditText(edit), Text(c.after)) << c.column << (c.up ? " up" : " down");
        // The spin goes back to 0 after each click: it supplies the direction, while the value
        // lives in the edit field.
        EXPECT_EQ(spin->Position, 0);
        ClickListBlank();
    }
    // Discards the warnings that the prices equal to the last price raised while the loop left its
    // cells.
    TakeBoxes();
    // Between ticks: a step, then down to a whole tick.
    ClickCell(0, 2);
    dialog->XPPriceEdit1->Text = "10.3";
    ClickControl(dialog->XPUpDown1, 4, 2);
    // 10.3 plus one tick is 11.3, cut to 11. Downwards 10.3 becomes 9.3 and is cut to 9, so a step
    // down from between ticks passes over 10.
    EXPECT_EQ(std::atof(EditText(dialog->XPPriceEdit1).c_str()), 11);
    dialog->XPPriceEdit1->Text = "10.3";
    ClickControl(dialog->XPUpDown1, 4, dialog->XPUpDown1->Height - 3);
    EXPECT_EQ(std::atof(EditText(dialog->XPPriceEdit1).c_str()), 9);
    // The wheel over the focused price field: one step each turn.
    dialog->XPPriceEdit1->Text = "10";
    // 120 is one notch of the wheel, and its sign gives the direction.
    wintest::Wheel(dialog->XPPriceEdit1->Handle, 5, 5, 120);
    Application->ProcessMessages();
    EXPECT_EQ(std::atof(EditText(dialog->XPPriceEdit1).c_str()), 11);
    wintest::Wheel(dialog->XPPriceEdit1->Handle, 5, 5, -120);
    Application->ProcessMessages();
    EXPECT_EQ(std::atof(EditText(dialog->XPPriceEdit1).c_str()), 10);
    // Without the contract's tick nothing steps.
    dialog->tick = 0;
    ClickControl(dialog->XPUpDown1, 4, 2);
    EXPECT_EQ(std::atof(EditText(dialog->XPPriceEdit1).c_str()), 10);
}

TEST_F(StopDialog, SaveChecksTheCopyAndWritesItToTheSharedListAndTheFile)
{
    // Today's and an older record of one position share its list.
    Add(Position("m1501", '2', 1, 0, Handle(0, 1)));
    Add(Position("m1501", '2', 1, 1, Handle(0, 1)));
    Open(0);
    const double last = lastPrice;
    // Written straight into the copy, past the cell editors, so the wrong price gets by the check
    // at entry and has to be caught by the one made on saving.
    StopOrder& e = dialog->workingList->entries.at(0);
    e.StopPrice = last + 1;  // wrong: above the last price
    e.FloatStop = 2;
    // The result is dropped on purpose: the call empties what has been recorded so far, so that
    // records[0] below comes from the save.
    Records();
    // Has to be set up before ShowModal, which does not return until the dialog closes; the steps
    // run from inside its message loop.
    Later act([&] {
        ClickControl(dialog->XPButton4);
        EXPECT_EQ(TakeBoxes(),
                  (std::vector<std::string>{
                      "警告|止损止盈设置有误：\n\n止损价必须低于该商品的最新价，止盈价必须高于该商品的最新价。  "}));
        EXPECT_TRUE(dialog->Visible) << "a wrong entry keeps the dialog open";
        EXPECT_EQ(Rows(), 1);
        dialog->workingList->entries.at(0).StopPrice = last - 3;
        ClickControl(dialog->XPButton4);
    });
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    ASSERT_NE(At(0).stops, nullptr);
    // Compares the pointers, not the contents: both records have to refer to the same list object.
    EXPECT_EQ(At(0).stops, At(1).stops);
    ASSERT_EQ(At(0).stops->entries.size(), 1u);
    // The test never set FloatBase, so the dialog has supplied the last price for an entry that
    // has a floating stop.
    EXPECT_EQ(At(0).stops->entries[0].FloatBase, last);
    const std::vector<std::string> records = Records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0], "3009|1|");

    StopOrder expected{};
    // SYSTEMTIME puts the day of the week after the month: 2014, March, Monday, the 10th, 09:30.
    SYSTEMTIME at{2014, 3, 1, 10, 9, 30, 0, 0};
    expected.SetTime = CTime32(at).value;
    // One lot from each of the two records, since the entry covers the position as a whole.
    expected.Volume = 2;
    expected.StopPrice = last - 3;
    expected.FloatStop = 2;
    expected.FloatBase = last;
    expected.ValidDate = 20140310;
    // The file is an 8-byte mark followed by the 56 raw bytes of the entry. The explicit length
    // keeps the mark's final zero byte, at which a plain C string would end. A change to the
    // layout of StopOrder changes the file format and shows up here.
    const std::string file = std::string("vmstop2\0", 8) + std::string(reinterpret_cast<const char*>(&expected), 56);
    EXPECT_EQ(testing_support::Hex(ReadBytes(StopFile("m150121.sto"))), testing_support::Hex(file));
}

TEST_F(StopDialog, EnterSavesWhatTheOpenCellHoldsAndAFloatingStopAloneIsRefused)
{
    Add(Position("m1501", '2', 1, 0, Handle(0, 1)));
    Open(0);
    const double last = lastPrice;
    Later act([&] {
        // A floating stop without a stop price: refused, the dialog stays.
        EnterPrice(0, 3, 2);
        ClickControl(dialog->XPButton4);
        EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"警告|浮动止损必须与止损配合使用，请填写止损数值。  "}));
        EXPECT_TRUE(dialog->Visible);
        EXPECT_EQ(Cell(0, 3), Text(2)) << "the typed floating stop is kept";
        // The stop price typed and Enter pressed in its cell: saved with it.
        ClickCell(0, 2);
        ASSERT_TRUE(dialog->XPPriceEdit1->Visible);
        dialog->XPPriceEdit1->Text = Text(last - 3);
        // No click elsewhere comes between typing and Enter, so the key has to commit the open
        // editor before it saves, or the stop price would be lost.
        wintest::PressKey(dialog->XPPriceEdit1->Handle, VK_RETURN);
        Application->ProcessMessages();
    });
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_TRUE(TakeBoxes().empty());
    ASSERT_EQ(CountPositionStops(At(0)), 1);
    EXPECT_EQ(At(0).stops->entries[0].StopPrice, last - 3);
    EXPECT_EQ(At(0).stops->entries[0].FloatStop, 2);
    EXPECT_EQ(At(0).stops->entries[0].FloatBase, last);
}

TEST_F(StopDialog, DeleteAllThenCancelLeavesTheListAndTheFile)
{
    Add(Position("m1501", '2', 2, 0, Handle(0, 1)));
    ASSERT_TRUE(AddPositionStop(At(0), 2, lastPrice - 4, 0, 0, 0, 0));
    // False is the good outcome here; the file read next is the baseline for the final comparison.
    ASSERT_FALSE(SavePositionStops(&At(0), false));
    const std::string before = ReadBytes(StopFile("m150121.sto"));
    Open(0, 1);
    // The reply given to the confirmation box that the delete-all button raises.
    answer = IDYES;
    Later act([&] {
        // Chosen first so that the refill after the deletion shows which rule is in force: 2 lots
        // in rows of defaultLots 1 give 1 and 1.
        ClickControl(dialog->XPRadioButton3);
        ClickControl(dialog->XPButton1);
        EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"确认|删除所有的止损止盈设置？  "}));
        EXPECT_EQ(Volumes(), (std::vector<std::string>{"1", "1"})) << "covered again by the lot rule, no prices";
        EXPECT_EQ(Cell(0, 2), "");
        ClickControl(dialog->XPButton2);
    });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    // Deleted before the checks, so they also cover whatever its destruction might do to the list
    // or the file.
    delete dialog;
    dialog = nullptr;
    ASSERT_EQ(CountPositionStops(At(0)), 1);
    EXPECT_EQ(At(0).stops->entries[0].StopPrice, lastPrice - 4);
    EXPECT_EQ(ReadBytes(StopFile("m150121.sto")), before);
}

TEST_F(StopDialog, SavingWithoutALastPriceSkipsTheChecksAndKeepsFloatingStops)
{
    Add(Position("m1501", '2', 1, 0, Handle(0, 1)));
    Open(0);
    // The quote goes after the dialog is open, so the save itself has to cope with a last price of
    // 0.
    Quote(0);
    StopOrder& e = dialog->workingList->entries.at(0);
    e.StopPrice = 999999;
    e.FloatStop = 3;
    e.FloatBase = 50;
    // Calls the handler directly without a modal loop; ModalResult then tells whether the dialog
    // would have closed.
    dialog->XPButton4Click(nullptr);
    EXPECT_EQ(dialog->ModalResult, mrOk);
    ASSERT_EQ(CountPositionStops(At(0)), 1);
    EXPECT_EQ(At(0).stops->entries[0].FloatStop, 3);
    // The base keeps its old value of 50; taking the last price anew would have set it to 0 and
    // made the distance meaningless.
    EXPECT_EQ(At(0).stops->entries[0].FloatBase, 50);
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(StopDialog, FillsDuringTheModalLoopReachTheCopy)
{
    TradeSettings.StopExpiredDefault = 0;
    contracts[0].buyStopLoss = 5;  // m1501: automatic long stop 5 ticks under the fill
    SetContracts();
    ServiceFlags[0] = 0x04;
    Add(Position("m1501", '2', 3, 0, Handle(0, 1)));
    Open(0);
    const double last = lastPrice;
    // One tick under the last price, nearer than the automatic stop of the later fill at 5 ticks
    // under. The partial close cuts the entries nearest the price first.
    dialog->workingList->entries.at(0).StopPrice = last - 1;
    // The fill goes into the trade book first and is then applied to the positions; pumping the
    // messages lets the dialog catch up before the next expectation.
    auto trade = [](const Trade_Lite& t) {
        ASSERT_GE(TradeBook::Instance().trades.Add(t), 0);
        ApplyTradeToPositions(t);
        Application->ProcessMessages();
    };
    Later act([&] {
        // A fill on another position: not the dialog's.
        InvestorPosition_Lite other = Position("cu1503", '2', 1, 0, Handle(0, 2));
        EXPECT_FALSE(dialog->SyncWithPosition(&other, nullptr));
        // An opening fill with automatic stops: added, warning 8.
        trade(Fill("m1501", '0', '0', 2, last));
        EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"警告|订立成交，已自动添加止损止盈设置。  "}));
        // 3 lots held plus 2 opened make 5, and the automatic entry forms the second row. Closing
        // 4 below leaves 1.
        EXPECT_EQ(dialog->workingList->GetTotalVolume(), 5);
        EXPECT_EQ(dialog->workingList->GetActiveVolume(), 5);
        EXPECT_EQ(Rows(), 2);
        // A partial close: the copy is cut, warning 6.
        trade(Fill("m1501", '1', '1', 4, last));
        EXPECT_EQ(TakeBoxes(),
                  (std::vector<std::string>{
                      "警告|转让成交导致持仓数量变化，最接近现价的止损止盈已被修改数量或删除。  "}));
        EXPECT_EQ(dialog->workingList->GetTotalVolume(), 1);
        // Closing the rest closes the dialog unsaved.
        trade(Fill("m1501", '1', '1', 1, last));
    });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_EQ(Positions->GetCount(), 0);
    EXPECT_TRUE(TakeBoxes().empty());
}

}  // namespace

// Mended: a list that could not be saved closed the dialog as if saved;
// after a restart a new stop was gone and a deleted one back. The list in
// force stays the one on disk, the dialog stays open with what was entered,
// and the user is told.
TEST_F(StopDialog, AListThatCannotBeSavedStaysOutOfForceAndTheDialogKeepsItsEntries)
{
    Add(Position("m1501", '2', 2, 0, Handle(0, 1)));
    ASSERT_TRUE(AddPositionStop(At(0), 2, lastPrice - 4, 0, 0, 0, 0));
    ASSERT_FALSE(SavePositionStops(&At(0), false));
    const std::string file = StopFile("m150121.sto");
    const std::string before = ReadBytes(file);
    Open(0, 1);
    for (const char* fault : kSaveFaults) {
        SCOPED_TRACE(fault);
        // Entered anew each round, so every fault meets a copy that differs from the list in
        // force.
        dialog->workingList->entries.at(0).StopPrice = lastPrice - 2;
        {
            // The inner block bounds the fault's lifetime: it is lifted before the file is read
            // back for comparison. A fault that could not be brought about is skipped.
            SaveFault met(fault, file);
            if (!met.Met()) continue;
            // Reset so that the expectation after the click reflects this attempt alone.
            dialog->ModalResult = mrNone;
            dialog->XPButton4Click(nullptr);
            EXPECT_EQ(dialog->ModalResult, mrNone);
        }
        EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"错误|保存文件失败：" + file});
        ASSERT_EQ(CountPositionStops(At(0)), 1);
        EXPECT_EQ(At(0).stops->entries[0].StopPrice, lastPrice - 4) << "the old list stays in force";
        ASSERT_FALSE(dialog->workingList->entries.empty());
        EXPECT_EQ(dialog->workingList->entries[0].StopPrice, lastPrice - 2) << "what was entered stays";
        EXPECT_EQ(ReadBytes(file), before);
    }
    // With the faults lifted the same copy saves, without being entered again.
    dialog->XPButton4Click(nullptr);
    EXPECT_EQ(dialog->ModalResult, mrOk);
    EXPECT_EQ(At(0).stops->entries[0].StopPrice, lastPrice - 2);
    EXPECT_NE(ReadBytes(file), before);
    EXPECT_TRUE(TakeBoxes().empty());
}
