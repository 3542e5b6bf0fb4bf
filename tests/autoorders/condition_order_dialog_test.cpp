// The condition-order dialog shown offscreen: the set-up of a new order from
// the order panel and of a stored one, the layouts and their settings, the
// price words, the volume picker and the contract field, the checks of 确定
// and the records it stores, appends or overwrites.
#include "autoorders/condition_order_dialog.h"
#include "autoorders/condition_port.h"
#include "autoorders/stop_order_dialog.h"
#include "stop_dialog_fixture.h"

#include "foundation/mem_heap.h"
#include "foundation/packed_time.h"
#include "platform/files/profile.h"
#include "platform/testing.h"
#include "trading/trade_book.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "vcl/comctrls_ext.h"
#include "views/view_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace book_fixture;
using namespace stop_dialog_fixture;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

// Drives the condition-order dialog as a user would and checks what it shows, refuses and stores.
// A test writes its ini settings first, because the dialog takes its layout and defaults from
// them, then opens the dialog, fills fields by text or click, and presses the OK button. The
// outcome is read from ModalResult, from the global condition-order array, from the message boxes
// collected by TakeBoxes and from the settings written back. The order array, product groups and
// short names are globals, so SetUp and TearDown both empty them to keep one test's records out of
// the next.
class ConditionDialog : public GeneratedQuote {
protected:
    void SetUp() override
    {
        // The base comes first: the contract lookup at the end of this method needs the contracts
        // it provides.
        GeneratedQuote::SetUp();
        ConditionOrders().Clear();
        UseConditionOrderArray();
        ProductGroups->Clear();
        ContractNameList g{};
        std::snprintf(g.label, sizeof g.label, "m 豆粕");
        // first and last are positions in the contract table, both included. This group covers
        // position 0 alone, while the next one covers 1 to 2 and so lists two codes.
        g.first = 0;
        g.last = 0;
        ProductGroups->Add(g);
        std::snprintf(g.label, sizeof g.label, "cu 沪铜");
        g.first = 1;
        g.last = 2;
        ProductGroups->Add(g);
        ShortNames->Clear();
        ShortContractName s{};
        std::snprintf(s.shortName, sizeof s.shortName, "dp");
        std::snprintf(s.code, sizeof s.code, "m1501");
        ShortNames->Add(s);
        // A pointer to the found contract, not a copy. The assertion stops a test here rather than
        // letting it open a dialog on a null contract.
        m1501 = FindContractInfo("m1501");
        ASSERT_NE(m1501, nullptr);
    }
    void TearDown() override
    {
        // The dialog goes before the globals are cleared and before the base is torn down.
        // Deleting a null pointer does nothing, so a test that has already deleted its dialog
        // passes through here unharmed.
        delete dialog;
        dialog = nullptr;
        ConditionOrders().Clear();
        ProductGroups->Clear();
        ShortNames->Clear();
        GeneratedQuote::TearDown();
    }
    // The account's own settings. cfg/Consign.ini is a different file, and it supplies a default
    // when this one lacks the key.
    std::string AccountIni() const { return tree.Path("user/880001/Consign.ini"); }
    void Ini(const std::string& path, const char* section, const char* key, const char* value)
    {
        WritePrivateProfileStringA(section, key, value, path.c_str());
    }
    int IniInt(const char* section, const char* key) const
    {
        // A missing key reads as -9, which cannot be mistaken for a stored 0 or 1.
        return int(GetPrivateProfileIntA(section, key, -9, AccountIni().c_str()));
    }
    // A new order as the order panel's 条件单 opens it.
    TSetConditionOrderDlg& New(int32_t direction, int32_t openClose, const char* price = "对手价", int32_t volume = 3)
    {
        // The pointer is replaced without deleting the previous dialog, so a test that opens
        // several must delete each one first. With no owner given, TearDown deletes the last.
        dialog = new TSetConditionOrderDlg(nullptr);
        dialog->InitNew(m1501, direction, openClose, price, volume);
        dialog->Show();
        Application->ProcessMessages();
        return *dialog;
    }
    void Click(TControl* c, int x = 5, int y = 5)
    {
        // Only for controls with a window of their own, since the cast is unchecked and a Handle
        // is needed. Coordinates count from the control's top left corner. Pumping the messages
        // afterwards lets posted ones take effect before the test looks.
        wintest::Click(static_cast<TWinControl*>(c)->Handle, x, y);
        Application->ProcessMessages();
    }
    bool Focused(TWinControl* c) const
    {
        // A compound edit may give the focus to a window inside it, so a child of the control
        // counts as the control itself.
        const HWND f = GetFocus();
        return f && (f == c->Handle || IsChild(c->Handle, f));
    }
    // Presses 确定 as the user does; true when an order was stored.
    bool Ok()
    {
        // The count may stay equal as well as grow, because modifying an order overwrites its
        // record instead of appending one.
        const int32_t before = ConditionOrders().GetCount();
        Click(dialog->XPButton1);
        return dialog->ModalResult == mrOk && ConditionOrders().GetCount() >= before;
    }
    // Needs at least one stored order, as an empty array would give index -1. The reference points
    // into the array, so it should not be kept across an append that may move the storage.
    const ConditionOrder& Last() const { return ConditionOrders().GetItems()[ConditionOrders().GetCount() - 1]; }
    std::string Text(double v) const
    {
        // Formats in two passes: with two decimals the first yields "%.2f" and the second applies
        // it to the value. The small addition lifts a value that binary storage left a hair below
        // its decimal figure.
        char format[16], out[64];
        std::snprintf(format, sizeof format, "%%.%df", int(PriceDecimals(divisor)));
        std::snprintf(out, sizeof out, format, v + 0.00001);
        return out;
    }

    const CContractInfo* m1501 = nullptr;
    // The one dialog of the running test. It is set to null after each delete so that TearDown
    // does not delete it twice.
    TSetConditionOrderDlg* dialog = nullptr;
};

// Opens one dialog per row and compares the whole set-up with the row: side, offset, layout, sizes
// and summary. The second half checks that the account's own setting wins over the general one,
// and that the toggle works on an open dialog.
TEST_F(ConditionDialog, NewOrdersTakeThePanelsPresetsAndTheLayoutFromTheSettings)
{
    // Written to the general file only. The account file has no such key yet, so the rows below
    // show the fallback being used.
    Ini(tree.Path("cfg/Consign.ini"), "Script", "COExpiredDefault", "1");
    // A direction of 1 presets a sell, while 0 and -1 both preset a buy. The member pointer names
    // the offset button that must be ticked: openClose 0, 1 and 2 go with XPRadioButton3, 4 and 5.
    struct Case {
        const char* setCO;
        int32_t direction, openClose;
        bool sell;
        TXPRadioButton* TSetConditionOrderDlg::*offset;
        bool full;
    } cases[] = {
        {"1", 1, 2, true, &TSetConditionOrderDlg::XPRadioButton5, true},
        {"0", -1, 0, false, &TSetConditionOrderDlg::XPRadioButton3, false},
        {"1", 0, 1, false, &TSetConditionOrderDlg::XPRadioButton4, true},
    };
    for (const Case& c : cases) {
        Ini(AccountIni(), "UI", "SetCO", c.setCO);
        New(c.direction, c.openClose);
        EXPECT_EQ(dialog->XPRadioButton2->Checked, c.sell) << c.setCO;
        EXPECT_TRUE((dialog->*c.offset)->Checked) << c.openClose;
        EXPECT_EQ(dialog->XPPriceEdit3->Visible, c.openClose == 0) << "stops only for an opening order";
        EXPECT_TRUE(dialog->XPRadioButton6->Checked);
        EXPECT_EQ(std::string(dialog->XPEdit2->Text), "2");
        EXPECT_EQ(dialog->XPButton3->Tag, c.full ? 1 : 0);
        EXPECT_EQ(std::string(dialog->XPButton3->Caption), c.full ? "简化" : "高级");
        EXPECT_EQ(dialog->Panel3->Visible, c.full);
        EXPECT_EQ(dialog->Label2->Visible, !c.full);
        // The short layout is 114 pixels lower than the full one (473 against 359) and its OK
        // button sits 113 higher (405 against 292). The line above the button keeps its distance
        // of 55 in both.
        EXPECT_EQ(dialog->Height, c.full ? 473 : 359);
        EXPECT_EQ(dialog->XPButton1->Top, c.full ? 405 : 292);
        EXPECT_EQ(dialog->Bevel4->Top, dialog->XPButton1->Top - 55);
        // The full layout takes the default validity; the short one is for today.
        EXPECT_EQ(dialog->XPComboBox3->ItemIndex, 1) << c.setCO;
        EXPECT_EQ(dialog->XPCheckBox8->Checked, c.full);
        // The summary text is filled in both layouts, even though the label is visible only in the
        // short one.
        EXPECT_EQ(std::string(dialog->Label2->Caption), "m1501，价格 对手价，数量 3");
        delete dialog;
        dialog = nullptr;
    }
    // The general file still says 1, so index 0 below can only come from the account's file.
    Ini(AccountIni(), "Script", "COExpiredDefault", "0");
    Ini(AccountIni(), "UI", "SetCO", "1");
    New(0, 0);
    EXPECT_EQ(dialog->XPComboBox3->ItemIndex, 0);
    // The layout toggle both ways.
    Click(dialog->XPButton3);
    EXPECT_FALSE(dialog->Panel3->Visible);
    Click(dialog->XPButton3);
    EXPECT_TRUE(dialog->Panel3->Visible);
}

// Picks by mouse from the pop-up list and the volume panel. Each pick must fill its field, close
// the pop-up and, for a price word, show or hide the cancel-after group.
TEST_F(ConditionDialog, ThePriceWordsAndTheVolumePickerFillTheirFields)
{
    Ini(AccountIni(), "UI", "SetCO", "1");
    New(0, 0, "对手价", 1);
    EXPECT_TRUE(dialog->XPCheckBox8->Visible) << "a price word offers the cancel-after group";
    Click(dialog->XPPriceEdit1);
    ASSERT_TRUE(dialog->XPListBox1->Visible);
    // The row height is asked of the list itself, so the clicks do not depend on the font. Each
    // click aims at the middle of a row: with a height of 16, row 2 covers 32 to 47 and the click
    // lands at 40.
    const int row = int(SendMessageA(dialog->XPListBox1->Handle, LB_GETITEMHEIGHT, 0, 0));
    Click(dialog->XPListBox1, 10, row * 2 + row / 2);  // 涨停价
    EXPECT_EQ(std::string(dialog->XPPriceEdit1->Text), "涨停价");
    EXPECT_FALSE(dialog->XPListBox1->Visible);
    // A limit-up price takes no cancel-after time, so the group disappears; the next pick, 挂单价,
    // must bring it back.
    EXPECT_FALSE(dialog->XPCheckBox8->Visible);
    Click(dialog->XPPriceEdit1);
    Click(dialog->XPListBox1, 10, row + row / 2);  // 挂单价
    EXPECT_EQ(std::string(dialog->XPPriceEdit1->Text), "挂单价");
    EXPECT_TRUE(dialog->XPCheckBox8->Visible);

    Click(dialog->XPEdit3);
    ASSERT_TRUE(dialog->PanelVolumePicker1->Visible);
    Click(dialog->XPButtonVolumePicker[5]);  // 10
    EXPECT_EQ(std::string(dialog->XPEdit3->Text), "10");
    EXPECT_FALSE(dialog->PanelVolumePicker1->Visible);
    EXPECT_EQ(std::string(dialog->Label2->Caption), "m1501，价格 挂单价，数量 10");

    // A price that is neither a number nor a word becomes the default word.
    for (const char* defaultPrice : {"0", "1"}) {
        // The setting is changed while the dialog is open and must count at the next exit from the
        // field: 0 gives 对手价 and 1 gives 挂单价.
        TradeSettings.DefaultPrice = std::atoi(defaultPrice);
        dialog->XPPriceEdit1->Text = "";
        dialog->XPPriceEdit1Exit(nullptr);
        EXPECT_EQ(std::string(dialog->XPPriceEdit1->Text), *defaultPrice == '0' ? "对手价" : "挂单价");
    }
}

// Switching the layout must not enable the time choice again, so each starting layout is checked
// before and after a toggle.
TEST_F(ConditionDialog, TimeOrdersCanBeSwitchedOffInBothLayouts)
{
    WriteBytes(tree.Path("user/Trading.ini"), "[Option]\r\nAllowConOrdTime=0\r\n");
    for (const char* setCO : {"0", "1"}) {
        Ini(AccountIni(), "UI", "SetCO", setCO);
        New(0, 0);
        EXPECT_FALSE(dialog->XPRadioButton8->Enabled) << setCO;
        Click(dialog->XPButton3);
        EXPECT_FALSE(dialog->XPRadioButton8->Enabled) << setCO;
        delete dialog;
        dialog = nullptr;
    }
    // The file is rewritten between dialogs. A newly opened one must read the new value rather
    // than keep the earlier answer.
    WriteBytes(tree.Path("user/Trading.ini"), "[Option]\r\nAllowConOrdTime=1\r\n");
    New(0, 0);
    EXPECT_TRUE(dialog->XPRadioButton8->Enabled);
}

// Stores two orders and compares their records field by field: an opening buy at a price word,
// then a closing sell at a number.
TEST_F(ConditionDialog, OkClampsAndStoresWhatTheOrderKindAllows)
{
    Ini(AccountIni(), "UI", "SetCO", "1");
    // Tick count 9 and volume 0: clamped, the spins follow.
    New(0, 0);
    // Values beyond both ends: a tick count of 9 comes down to 6 and a volume of 0 goes up to 1.
    // Neither raises a message, and the order is stored with the corrected figures.
    dialog->XPEdit2->Text = "9";
    dialog->XPEdit3->Text = "0";
    dialog->XPPriceEdit2->Text = "100";
    dialog->XPEdit14->Text = "7";
    ASSERT_TRUE(Ok());
    EXPECT_EQ(Last().TickCount, 6);
    EXPECT_EQ(Last().Volume, 1);
    EXPECT_EQ(dialog->XPUpDown2->Position, 6);
    EXPECT_EQ(dialog->XPUpDown3->Position, 1);
    EXPECT_EQ(Last().PriceType, 1);
    EXPECT_EQ(Last().CancelSeconds, 7) << "对手价 with 如果 ticked";
    EXPECT_EQ(Last().Reorder, 1);
    EXPECT_EQ(Last().Kind, 0);
    EXPECT_EQ(Last().TriggerPrice, 100);
    EXPECT_EQ(Last().Direction, '0');
    EXPECT_EQ(Last().OffsetFlag, '0');
    EXPECT_EQ(Last().Hedge, '1');
    EXPECT_EQ(Last().ValidDate, 0);
    delete dialog;
    dialog = nullptr;

    // A number as price hides the group and stores no cancel-after time; a
    // closing order keeps no stops.
    New(1, 2, "3000");
    EXPECT_FALSE(dialog->XPCheckBox8->Visible);
    dialog->XPComboBox2->ItemIndex = 1;
    dialog->XPPriceEdit2->Text = "100";
    // For a sell triggered at 100, a stop of 120 and a profit of 80 are on the proper sides and
    // would not be refused. The zeros stored below therefore come from the order being a close.
    dialog->XPPriceEdit3->Text = "120";
    dialog->XPPriceEdit5->Text = "80";
    dialog->XPComboBox3->ItemIndex = 1;
    ASSERT_TRUE(Ok());
    EXPECT_EQ(Last().PriceType, 2);
    EXPECT_EQ(Last().OrderPrice, 3000);
    EXPECT_EQ(Last().CancelSeconds, -1);
    EXPECT_EQ(Last().StopPrice, 0);
    EXPECT_EQ(Last().ProfitPrice, 0);
    EXPECT_EQ(Last().Kind, 1);
    EXPECT_EQ(Last().Direction, '1');
    EXPECT_EQ(Last().OffsetFlag, '1');
    // Index 1 of the validity list stores the current day of the test as yyyymmdd, where index 0
    // stored 0 in the order above. The choice is also written back to the account's file as the
    // next default.
    EXPECT_EQ(Last().ValidDate, 20140310);
    EXPECT_EQ(IniInt("Script", "COExpiredDefault"), 1);
    EXPECT_TRUE(TakeBoxes().empty());
}

// Each row makes one mistake and expects one message, no stored order and the focus on the field
// to correct. One valid row, a buy with its stop at 99 under a trigger of 100, shows that the
// limit is strict: 100 itself is refused.
TEST_F(ConditionDialog, OkRefusesContradictingPricesWithTheFocusOnTheField)
{
    Ini(AccountIni(), "UI", "SetCO", "1");
    // With "price" the stops are measured against the trigger. With "open" they are measured
    // against the order price if it is a number; when it is a word, the rows compare stop and
    // profit with each other.
    struct Case {
        const char* what;
        int32_t direction;
        const char* condition;  // "price", "open"
        const char *trigger, *price, *stop, *floating, *profit;
        const char* box;        // nullptr: stored
        TXPPriceEdit* TSetConditionOrderDlg::*field;
    } cases[] = {
        {"no trigger", 0, "price", "", "对手价", "", "", "", "请指定条件价格。  ", &TSetConditionOrderDlg::XPPriceEdit2},
        {"buy stop at the trigger", 0, "price", "100", "对手价", "100", "", "", "止损价应小于触发价格。  ",
         &TSetConditionOrderDlg::XPPriceEdit3},
        {"buy stop under the trigger", 0, "price", "100", "对手价", "99", "", "", nullptr, nullptr},
        {"buy profit at the trigger", 0, "price", "100", "对手价", "", "", "100", "止盈价应大于触发价格。  ",
         &TSetConditionOrderDlg::XPPriceEdit5},
        {"sell stop at the trigger", 1, "price", "100", "对手价", "100", "", "", "止损价应大于触发价格。  ",
         &TSetConditionOrderDlg::XPPriceEdit3},
        {"sell profit at the trigger", 1, "price", "100", "对手价", "", "", "100", "止盈价应小于触发价格。  ",
         &TSetConditionOrderDlg::XPPriceEdit5},
        {"buy stop at the order price", 0, "open", "", "3000", "3000", "", "", "止损价应小于下单价格。  ",
         &TSetConditionOrderDlg::XPPriceEdit3},
        {"sell profit at the order price", 1, "open", "", "3000", "", "", "3000", "止盈价应小于下单价格。  ",
         &TSetConditionOrderDlg::XPPriceEdit5},
        {"buy stop over the profit", 0, "open", "", "对手价", "105", "", "104", "止损价应小于止盈价。  ",
         &TSetConditionOrderDlg::XPPriceEdit3},
        {"sell stop under the profit", 1, "open", "", "对手价", "104", "", "105", "止损价应大于止盈价。  ",
         &TSetConditionOrderDlg::XPPriceEdit3},
        {"floating alone", 0, "open", "", "对手价", "", "2", "", "浮动止损必须与止损同时指定，单独使用时浮动止损无效。  ",
         &TSetConditionOrderDlg::XPPriceEdit4},
    };
    for (const Case& c : cases) {
        // Emptied for each row, so the expected count is simply 1 for a stored order and 0 for a
        // refused one.
        ConditionOrders().Clear();
        // The second argument makes it an opening order, as the stop and profit fields are shown
        // for no other kind.
        New(c.direction, 0, c.price);
        (std::string(c.condition) == "open" ? dialog->XPRadioButton7 : dialog->XPRadioButton6)->Checked = true;
        dialog->XPPriceEdit2->Text = c.trigger;
        dialog->XPPriceEdit3->Text = c.stop;
        dialog->XPPriceEdit4->Text = c.floating;
        dialog->XPPriceEdit5->Text = c.profit;
        Click(dialog->XPButton1);
        if (!c.box) {
            EXPECT_EQ(dialog->ModalResult, mrOk) << c.what;
            EXPECT_EQ(ConditionOrders().GetCount(), 1) << c.what;
            EXPECT_TRUE(TakeBoxes().empty()) << c.what;
        } else {
            EXPECT_EQ(dialog->ModalResult, mrNone) << c.what;
            EXPECT_EQ(ConditionOrders().GetCount(), 0) << c.what;
            // A collected box reads as title, bar, text. Comparing the whole vector also proves
            // that a single message appeared, not one for each failed check.
            EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{std::string("提示|") + c.box})) << c.what;
            EXPECT_TRUE(Focused(dialog->*c.field)) << c.what;
        }
        delete dialog;
        dialog = nullptr;
    }
}

// An off-tick stop is a question, not a refusal, so the same input runs twice with opposite
// answers.
TEST_F(ConditionDialog, AnOffTickStopAsksAndCancelKeepsTheDialog)
{
    Ini(AccountIni(), "UI", "SetCO", "1");
    char question[256], format[256];
    // Two passes again: the first puts the number of decimals into the pattern, the second prints
    // the tick of 1 with it, for example as 1.00 with two decimals.
    std::snprintf(format, sizeof format,
                  "止损价不是 %%.%if 的倍数。如启用了“止损时以止损价下单”功能，下单可能失败。  \r\n如需修改止损价，请点击“取消”。  ",
                  int(PriceDecimals(divisor)));
    std::snprintf(question, sizeof question, format, 1.0);
    for (int choice : {IDCANCEL, IDOK}) {
        // Set before the click, because the box is answered while the click is still being
        // handled.
        answer = choice;
        New(0, 0);
        dialog->XPPriceEdit2->Text = "100";
        // The stop lies under the trigger of 100, as a buy requires, so the only thing left to
        // object to is the half tick.
        dialog->XPPriceEdit3->Text = "98.5";
        Click(dialog->XPButton1);
        EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{std::string("提示|") + question}));
        if (choice == IDCANCEL) {
            EXPECT_EQ(dialog->ModalResult, mrNone);
            EXPECT_EQ(ConditionOrders().GetCount(), 0);
            EXPECT_TRUE(Focused(dialog->XPPriceEdit3));
        } else {
            EXPECT_EQ(dialog->ModalResult, mrOk);
            ASSERT_EQ(ConditionOrders().GetCount(), 1);
            EXPECT_EQ(Last().StopPrice, 98.5);
        }
        delete dialog;
        dialog = nullptr;
    }
}

// Stores a parked order and a time order, then opens both records for modification. The records
// are taken by position, so the parked one must be stored first.
TEST_F(ConditionDialog, ParkedAndTimeOrdersReopenAsStored)
{
    Ini(AccountIni(), "UI", "SetCO", "0");
    New(0, 0);
    dialog->XPRadioButton9->Checked = true;
    ASSERT_TRUE(Ok());
    // The cast compares the stored byte, so the check holds whether Kind is signed or not.
    EXPECT_EQ(uint8_t(Last().Kind), 255);
    delete dialog;
    dialog = nullptr;

    New(0, 0);
    dialog->XPRadioButton8->Checked = true;
    dialog->XPRadioButton6Click(nullptr);
    // The third member of SYSTEMTIME is the day of the week, not the day. This reads as Monday, 10
    // March 2014, 14:30:15.
    SYSTEMTIME at{2014, 3, 1, 10, 14, 30, 15, 0};
    dialog->DateTimePicker1->DateTime = SystemTimeToDateTime(at);
    ASSERT_TRUE(Ok());
    EXPECT_EQ(Last().Kind, 3);
    const CTime32 stored = CTime32::FromValue(Last().TriggerTime);
    EXPECT_EQ(stored.Hour(), 14u);
    EXPECT_EQ(stored.Minute(), 30u);
    EXPECT_EQ(stored.Second(), 15u);
    delete dialog;
    dialog = nullptr;

    // Reopened: the parked one as parked, the time one on today's date.
    dialog = new TSetConditionOrderDlg(nullptr);
    dialog->InitModify(m1501, &ConditionOrders().GetItems()[0]);
    EXPECT_TRUE(dialog->XPRadioButton9->Checked);
    EXPECT_FALSE(dialog->XPComboBox1->Enabled);
    delete dialog;
    dialog = new TSetConditionOrderDlg(nullptr);
    ConditionOrder& timed = ConditionOrders().GetItems()[1];
    // Tuesday, 1 January 2013, 08:05:09. An old date is planted on purpose: on reopening, the time
    // of day must be kept while the date becomes the current day, 10 March 2014.
    timed.TriggerTime = CTime32(SYSTEMTIME{2013, 1, 2, 1, 8, 5, 9, 0}).value;
    dialog->InitModify(m1501, &timed);
    EXPECT_TRUE(dialog->XPRadioButton8->Checked);
    EXPECT_TRUE(dialog->DateTimePicker1->Enabled);
    const SYSTEMTIME shown = DateTimeToSystemTime(dialog->DateTimePicker1->DateTime);
    EXPECT_EQ(shown.wYear, 2014);
    EXPECT_EQ(shown.wMonth, 3);
    EXPECT_EQ(shown.wDay, 10);
    EXPECT_EQ(shown.wHour, 8);
    EXPECT_EQ(shown.wMinute, 5);
    EXPECT_EQ(shown.wSecond, 9);
}

// Walks the contract field through a short name, a group and an unknown code. Text set from code
// is followed by a direct call of the change handler.
TEST_F(ConditionDialog, TheContractFieldTakesShortNamesAndGroups)
{
    Ini(AccountIni(), "UI", "SetCO", "1");
    New(0, 0);
    // A trigger price is filled in so that a missing one cannot be what OK complains about at the
    // end.
    dialog->XPPriceEdit2->Text = "100";
    // A short name becomes its code.
    dialog->XPComboBox4->Text = "DP";
    dialog->XPComboBox4Change(nullptr);
    EXPECT_EQ(std::string(dialog->XPComboBox4->Text), "m1501");
    EXPECT_EQ(dialog->contract, m1501);
    // A group opens its codes.
    dialog->XPComboBox4DropDown(nullptr);
    ASSERT_EQ(dialog->XPComboBox4->Items->GetCount(), 2);
    // Tag tells what the list holds: 1 for the product groups, 2 for the codes of a chosen group.
    // The change handler must turn the first into the second.
    EXPECT_EQ(dialog->XPComboBox4->Tag, 1);
    dialog->XPComboBox4->ItemIndex = 1;
    dialog->XPComboBox4Change(nullptr);
    EXPECT_EQ(dialog->XPComboBox4->Tag, 2);
    ASSERT_EQ(dialog->XPComboBox4->Items->GetCount(), 2);
    // Both codes come from the group's range of positions 1 to 2; the product in the label does
    // not filter them, so IF1503 appears under cu.
    EXPECT_EQ(std::string(dialog->XPComboBox4->Items->Strings(0)), "cu1503");
    EXPECT_EQ(std::string(dialog->XPComboBox4->Items->Strings(1)), "IF1503");
    dialog->XPComboBox4->DroppedDown = false;
    // An unknown code leaves no contract, and OK says so.
    dialog->XPComboBox4->Text = "zz999";
    dialog->XPComboBox4Change(nullptr);
    EXPECT_EQ(dialog->contract, nullptr);
    Click(dialog->XPButton1);
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"提示|指定的商品不可交易。  "}));
    EXPECT_EQ(dialog->ModalResult, mrNone);
    EXPECT_TRUE(Focused(dialog->XPComboBox4));
    EXPECT_EQ(ConditionOrders().GetCount(), 0);
    dialog->UpdateSummary();
    EXPECT_EQ(std::string(dialog->Label2->Caption), "指定的商品不可交易");
}

// Follows one order from its first storing through the file to a modification in place, then fills
// the array to its capacity and makes memory run out.
TEST_F(ConditionDialog, NewAppendsModifyOverwritesAndAFullArrayKeepsTheDialogOpen)
{
    Ini(AccountIni(), "UI", "SetCO", "1");
    Records();
    New(0, 0, "3000", 2);
    dialog->XPRadioButton7->Checked = true;
    dialog->XPPriceEdit3->Text = "2990";
    ASSERT_TRUE(Ok());
    ASSERT_EQ(ConditionOrders().GetCount(), 1);
    EXPECT_EQ(IniInt("UI", "SetCO"), 1);
    delete dialog;
    dialog = nullptr;
    SaveConditionOrders();
    const std::string file = ReadBytes(tree.Path("user/880001/DEALLIST.SET"));
    // A six-byte mark followed by one record of 128 bytes. The next checks compare the record with
    // the memory image, so changing the layout of ConditionOrder changes the file format too.
    ASSERT_EQ(file.size(), 6u + 128u);
    EXPECT_EQ(file.substr(0, 6), "VMDL30");
    EXPECT_EQ(file.substr(6), std::string(reinterpret_cast<const char*>(&ConditionOrders().GetItems()[0]), 128));
    EXPECT_EQ(ConditionOrders().GetItems()[0].Stock, HandleOf(Handle(0, 1)));

    // Modify as the list's 修改 does: paused while open, its flags put back after.
    ConditionOrder& o = ConditionOrders().GetItems()[0];
    dialog = new TSetConditionOrderDlg(nullptr);
    dialog->InitModify(m1501, &o);
    EXPECT_EQ(std::string(dialog->XPPriceEdit1->Text), Text(3000));
    EXPECT_EQ(std::string(dialog->XPPriceEdit3->Text), Text(2990));
    EXPECT_TRUE(dialog->XPRadioButton7->Checked);
    const uint8_t flags = o.Flags;
    o.Flags |= kConditionPaused;
    // Queued before the dialog runs, since RunConditionOrderDialog returns only once the dialog
    // has closed. The queued step supplies the edit and the click that close it.
    Later act([&] {
        dialog->XPEdit3->Text = "5";
        Click(dialog->XPButton1);
    });
    EXPECT_EQ(RunConditionOrderDialog(*dialog), mrOk);
    o.Flags = flags;
    ASSERT_EQ(ConditionOrders().GetCount(), 1);
    EXPECT_EQ(o.Volume, 5);
    EXPECT_EQ(o.Flags, 0);
    delete dialog;
    dialog = nullptr;
    std::vector<std::string> logged;
    for (const std::string& r : Records())
        if (r.rfind("3010|", 0) == 0) logged.push_back(r);
    // One record for each successful OK, in order: 0 in the second field for the appended order
    // and 1 for the overwritten one.
    EXPECT_EQ(logged, (std::vector<std::string>{"3010|0|", "3010|1|"}));

    // A full array that cannot grow.
    while (ConditionOrders().GetCount() < ConditionOrders().GetCapacity()) ConditionOrders().Add(o);
    const int32_t full = ConditionOrders().GetCount();
    New(0, 0, "3000");
    dialog->XPRadioButton7->Checked = true;
    // Refuses each request whatever its size. It is set only after the dialog is built and lifted
    // right after the click, so the failure hits the append and does not leak into later work.
    SetHeapRefusal([](int32_t) { return true; });
    Click(dialog->XPButton1);
    SetHeapRefusal(nullptr);
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"提示|内存不足，无法添加条件单。"}));
    EXPECT_EQ(dialog->ModalResult, mrNone);
    // The failed append must leave the existing orders as they were, and the dialog open with its
    // entries.
    EXPECT_EQ(ConditionOrders().GetCount(), full);
}

TEST_F(ConditionDialog, HelpLinksOpenOnlyWebAddressesFromTheirSettings)
{
    // A setting that names no web page is refused as an opener failure.
    WriteBytes(tree.Path("user/usersetting.ini"),
               "[Trade]\r\nConditionOrderHelpURL=file:///etc/passwd\r\nStopOrderHelpURL=/bin/sh\r\n");
    New(0, 0);
    // The labels are drawn by their form: the click goes to the form there.
    wintest::Click(dialog->Handle, dialog->Label46->Left + 5, dialog->Label46->Top + 5);
    Application->ProcessMessages();
    // The stop-order dialog is set up from a position, so one must be in the book before
    // SetPosition.
    Add(Position("m1501", '2', 1, 0, Handle(0, 1)));
    TSetStopOrderDlg stop(nullptr);
    stop.SetPosition(&At(0));
    stop.Show();
    wintest::Click(stop.Handle, stop.Label9->Left + 5, stop.Label9->Top + 5);
    Application->ProcessMessages();
    // One box per click, in click order: first from the condition-order dialog, then from the
    // stop-order dialog.
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"错误|无法启动浏览器。  ", "错误|无法启动浏览器。  "}));
}

}  // namespace
