// The trade options dialog: what 确定 writes and in which order, the
// opening of its controls from the settings, the check-box and time-out
// rules, the quick-hand keys typed into their editors, the layout boxes,
// the sound test and the help link, and the dialog run as the trade panel
// runs it (owned by the main form, modal flags raised, Esc cancels).
#include "later.h"
#include "../trading/book_fixture.h"
#include "autoorders/trade_options_dialog.h"
#include "foundation/configure_mgr.h"
#include "platform/files/profile.h"
#include "platform/system/shell.h"
#include "platform/system/sound.h"
#include "platform/testing.h"
#include "platform/windows/dialogs.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "views/view_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace book_fixture;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

// Most tests set the global TradeSettings, build the dialog with Open, change its controls and
// call the handler of the OK button, then read the account's files back. One test instead runs the
// real modal opener and acts from callbacks inside its message loop. TradeSettings feeds the
// controls on opening, so it must be set before Open. Message boxes are answered by the fixture
// and recorded for the checks.
std::string Text(const AnsiString& s) { return s.c_str(); }

// The dialog the opener shows, once it is up.
TOptionDlg* OpenDialog()
{
    // Searches from the last form backwards and recognises the dialog by its type. The result is
    // null while no such dialog exists, which callers have to allow for.
    for (int i = Screen->FormCount - 1; i >= 0; --i)
        if (auto* d = dynamic_cast<TOptionDlg*>(Screen->GetForm(i))) return d;
    return nullptr;
}

// Owns the dialog under test and the list of boxes it raised. Settings are global, so a test that
// needs particular values sets them before calling Open.
class OptionsDialog : public Account {
protected:
    void SetUp() override
    {
        Account::SetUp();
        // Yes/No boxes get the test's answer, others IDOK, so no box can hold up a test. The
        // lambda refers to the fixture and is replaced in TearDown.
        SetMessageBoxAnswerer([this](const MessageBoxCall& call) {
            boxes.push_back(call);
            return (call.flags & MB_TYPEMASK) == MB_YESNO ? answer : IDOK;
        });
        ShortNames->Clear();
        // Loads the shortcut slots for the account whose files the tests read, since the dialog's
        // shortcut editors and the later save work from them.
        LoadOptionShortcuts("880001");
    }
    void TearDown() override
    {
        delete dlg;
        dlg = nullptr;
        testing_support::FailOnMessageBox();
        Account::TearDown();
    }
    TOptionDlg* Open(TradeOptionsLayout layout = {})
    {
        delete dlg;
        dlg = new TOptionDlg(Application);
        // The mode is taken from TradeSettings at this moment; a change to it after Open does not
        // reach this call.
        dlg->PrepareForMode(TradeSettings.OrderPanelMode, layout);
        return dlg;
    }
    // Calls the handler directly, so the dialog object stays alive and its ModalResult can be
    // examined afterwards.
    void Ok() { dlg->XPButton1Click(dlg->XPButton1); }
    std::string AccountFile() { return tree.Path("user/880001/Consign.ini"); }
    std::string AccountKey(const char* section, const char* key)
    {
        char value[64];
        GetPrivateProfileStringA(section, key, "<none>", value, sizeof value, AccountFile().c_str());
        return value;
    }
    // Leaves the recorded boxes in place, so a test with several steps has to clear them itself
    // between checks.
    std::vector<std::string> BoxTexts()
    {
        std::vector<std::string> texts;
        for (const MessageBoxCall& b : boxes) texts.push_back((b.text));
        return texts;
    }
    static void Type(TXPEdit* edit, const std::string& text)
    {
        // Puts the caret behind the existing text, so the new character arrives as a second one.
        // The editor itself must then cut the text down to one key.
        edit->SelStart = int(AnsiString(edit->Text).Length());
        wintest::TypeText(edit->Handle, text);
    }

    TOptionDlg* dlg = nullptr;
    std::vector<MessageBoxCall> boxes;
    int answer = IDYES;
};

// The account file 确定 writes from the default settings, key by key in the
// order the panel's readers and the log expect; the shortcut slots go to
// their own file, the colour of the quick-hand panel last.
constexpr char kDefaultAccountFile[] =
    "[Script]\r\n"
    "FloatUI=0\r\nFloatUIAutoHide=0\r\nQuickDeal=0\r\n"
    "DirectCancelOrder=1\r\nClickOrderToClose=1\r\nFastClosePosition=0\r\nResetUI=1\r\nResetToNow=0\r\n"
    "ResetToOpen=1\r\nUseLastClose=0\r\nStopLPrice=0\r\nStopPPrice=0\r\nReInputOrder=1\r\nReInputOrderS=1\r\n"
    "ActionOnLimit=0\r\nActionOnLimitS=0\r\nStopExpiredDefault=1\r\nStopTriggerMethodL=0\r\nStopTriggerMethodP=1\r\n"
    "SyncContract=1\r\nPlayDealSound=0\r\nDealSound=.\\成交.wav\r\nAutopending1=0\r\nManualOffset=0\r\n"
    "PriceOffset=0\r\nPriceOffsetS=0\r\nPriceOffsetSSell=0\r\nTimeOut=5\r\nTimeOutS=5\r\nStopTrigger=2\r\n"
    "StopTriggerP=1\r\nDefaultPrice=0\r\nRefreshPrice=0\r\nAutoLockSystem=0\r\nAutoAdjustPrice=0\r\n"
    "AutoCancleOrder=0\r\nOrderColor=0\r\n"
    "\r\n[Config]\r\n"
    "ExpressOrder=0\r\n";

}  // namespace

TEST_F(OptionsDialog, OkWritesTheGeneralKeysInTheirOrder)
{
    // Starts from a different mode number, so the 1 read back below can only come from the save.
    WriteBytes(tree.Path("cfg/Consign.ini"), "[Script]\r\nSimpleUI=2\r\n");
    TradeSettings.OrderPanelMode = omNormal;
    Open();
    Ok();
    // Comparing the whole file catches a changed order and an extra key as well as a wrong value.
    EXPECT_EQ((ReadBytes(AccountFile())), (kDefaultAccountFile));
    EXPECT_EQ(dlg->ModalResult, mrOk);
    char simple[8];
    // The panel mode goes to the common configuration file, not to the account's file, which is
    // why it is missing from the expected text above.
    GetPrivateProfileStringA("Script", "SimpleUI", "", simple, sizeof simple, "..\\cfg\\Consign.ini");
    EXPECT_STREQ(simple, "1");

    // A blue quick-hand panel in the quick-hand mode: the colour is stored
    // where the login reads it back.
    TradeSettings.OrderPanelMode = omQuickHand;
    Open();
    EXPECT_TRUE(dlg->XPComboBox5->Visible);
    dlg->XPComboBox5->ItemIndex = 1;
    Ok();
    EXPECT_EQ(TradeSettings.OrderColor, 1);
    EXPECT_EQ(AccountKey("Script", "OrderColor"), "1");
    TTradeSettings read;
    // Reading into a fresh structure shows that the writer and the login's reader agree on
    // section, key and number.
    ReadAccountTradeSettings(AccountFile(), 1, read);
    EXPECT_EQ(read.OrderColor, 1);
}

// Each case runs the same path: default settings, the case's changes, Open, checks and edits, OK,
// then the listed keys. Only the keys a case names are compared.
TEST_F(OptionsDialog, OpeningAndOkFollowTheBoxRules)
{
    struct Case {
        const char* what;
        std::function<void()> settings;
        std::function<void(TOptionDlg&)> before;  // checks and changes before 确定
        std::vector<std::pair<const char*, const char*>> written;  // [Script] keys
    };
    const std::vector<Case> cases = {
        {"no lock opens unchecked with 5",
         [] { TradeSettings.AutoLockSystem = 0; },
         [](TOptionDlg& d) {
             EXPECT_FALSE(d.XPCheckBoxLock->Checked);
             // A stored 0 means no lock, yet the disabled editor shows 5 as the value to start
             // from.
             EXPECT_EQ(Text(d.XPEdit5->Text), "5");
             EXPECT_FALSE(d.XPEdit5->Enabled);
         },
         {{"AutoLockSystem", "0"}}},
        {"a lock of 0 typed is saved as 1",
         [] { TradeSettings.AutoLockSystem = 0; },
         [](TOptionDlg& d) {
             d.XPCheckBoxLock->Checked = true;
             EXPECT_TRUE(d.XPEdit5->Enabled);
             // Since 0 stands for no lock, a ticked box with 0 would lose its meaning; the save
             // raises it to 1.
             d.XPEdit5->Text = "0";
         },
         {{"AutoLockSystem", "1"}}},
        {"a lock of 30 stays",
         [] { TradeSettings.AutoLockSystem = 12; },
         [](TOptionDlg& d) {
             EXPECT_TRUE(d.XPCheckBoxLock->Checked);
             EXPECT_EQ(Text(d.XPEdit5->Text), "12");
             d.XPEdit5->Text = "30";
         },
         {{"AutoLockSystem", "30"}}},
        {"an adjustment of 25 is saved as 20",
         [] { TradeSettings.AutoAdjustPrice = 0; },
         [](TOptionDlg& d) {
             EXPECT_EQ(Text(d.XPEdit15->Text), "1");
             EXPECT_FALSE(d.XPEdit15->Enabled);
             d.XPCheckBoxAutoAdjustPrice->Checked = true;
             // The value is capped at 20 on saving; the editor accepts the larger number.
             d.XPEdit15->Text = "25";
         },
         {{"AutoAdjustPrice", "20"}}},
        {"re-input opens its own box, the plain time-out box with 5",
         [] {
             // One stored time-out serves two boxes. ReInputOrder decides which of them opens
             // checked with the 8; the other shows its starting value of 5.
             TradeSettings.TimeOut = 8;
             TradeSettings.ReInputOrder = true;
         },
         [](TOptionDlg& d) {
             EXPECT_TRUE(d.XPCheckBox27->Checked);
             EXPECT_EQ(Text(d.XPEdit9->Text), "8");
             EXPECT_FALSE(d.XPCheckBox4->Checked);
             EXPECT_EQ(Text(d.XPEdit7->Text), "5");
         },
         {{"TimeOut", "8"}, {"ReInputOrder", "1"}}},
        {"both time-out boxes off write 0 and 0",
         [] {
             TradeSettings.TimeOut = 8;
             TradeSettings.ReInputOrder = true;
         },
         [](TOptionDlg& d) {
             // Unchecking puts the editor back to 5 and does not tick the other box, so the
             // time-out is saved as 0, not as the 8 it had.
             d.XPCheckBox27->Checked = false;
             EXPECT_EQ(Text(d.XPEdit9->Text), "5");
             EXPECT_FALSE(d.XPCheckBox4->Checked);
         },
         {{"TimeOut", "0"}, {"ReInputOrder", "0"}}},
        {"the plain time-out box unchecks the re-input box",
         [] {
             TradeSettings.TimeOut = 8;
             TradeSettings.ReInputOrder = true;
         },
         [](TOptionDlg& d) {
             // The two boxes exclude each other: ticking this one clears the re-input box, and the
             // save takes its time from XPEdit7.
             d.XPCheckBox4->Checked = true;
             EXPECT_FALSE(d.XPCheckBox27->Checked);
             d.XPEdit7->Text = "9";
         },
         {{"TimeOut", "9"}, {"ReInputOrder", "0"}}},
        {"ActionOnLimit set in the file becomes 0",
         [] {
             // Both flags start as true and the dialog is left untouched, so the zeros come from
             // the save itself.
             TradeSettings.ActionOnLimit = true;
             TradeSettings.ActionOnLimitS = true;
         },
         [](TOptionDlg&) {},
         {{"ActionOnLimit", "0"}, {"ActionOnLimitS", "0"}}},
        {"no opponent price in either order clears both tick adjustments",
         [] {
             // Different offsets for the two sides, so both boxes open checked and both must be
             // cleared by the rule below.
             TradeSettings.PriceOffsetS = 3;
             TradeSettings.PriceOffsetSSell = 4;
         },
         [](TOptionDlg& d) {
             EXPECT_TRUE(d.XPCheckBox21->Checked);
             d.XPTabControl1->TabIndex = 2;
             d.XPTabControl1Change(d.XPTabControl1);
             d.XPComboBox8->ItemIndex = 1;  // 挂单价
             d.XPComboBox8Change(d.XPComboBox8);
             EXPECT_TRUE(d.XPCheckBox21->Enabled) << "the take-profit order still uses the opponent price";
             d.XPComboBox7->ItemIndex = 2;  // 停板价
             // One handler serves both combo boxes; the sender passed in is the one that changed.
             // After this call neither order uses the opponent price, so the tick adjustments have
             // nothing to adjust.
             d.XPComboBox8Change(d.XPComboBox7);
             for (TXPCheckBox* box : {d.XPCheckBox21, d.XPCheckBox28}) {
                 EXPECT_FALSE(box->Checked);
                 EXPECT_FALSE(box->Enabled);
             }
             // The editors are locked along with their boxes, and both offsets are saved as 0
             // despite the 3 and 4 set at the start.
             EXPECT_FALSE(d.XPEdit2->Enabled);
             EXPECT_FALSE(d.XPEdit11->Enabled);
         },
         {{"PriceOffsetS", "0"}, {"PriceOffsetSSell", "0"}, {"StopLPrice", "1"}, {"StopPPrice", "2"}}},
        {"a docked panel opens the float boxes unchecked and writes them as shown",
         [] {
             // With the panel docked, both boxes open unchecked although their fields are true.
             // The save follows the boxes, so the untouched auto-hide is written as 0 and the
             // ticked one as 1.
             TradeSettings.FloatUI = false;
             TradeSettings.FloatUIAutoHide = true;
             TradeSettings.QuickDeal = true;
         },
         [](TOptionDlg& d) {
             EXPECT_FALSE(d.XPCheckBox16->Checked);
             EXPECT_FALSE(d.XPCheckBox17->Checked);
             d.XPCheckBox17->Checked = true;
         },
         {{"FloatUIAutoHide", "0"}, {"QuickDeal", "1"}}},
        {"a floating panel opens them from their fields",
         [] {
             // The counterpart of the docked case: here the stored fields decide the boxes, and
             // saving without an edit keeps all three values.
             TradeSettings.FloatUI = true;
             TradeSettings.FloatUIAutoHide = true;
             TradeSettings.QuickDeal = false;
         },
         [](TOptionDlg& d) {
             EXPECT_TRUE(d.XPCheckBox16->Checked);
             EXPECT_FALSE(d.XPCheckBox17->Checked);
         },
         {{"FloatUI", "1"}, {"FloatUIAutoHide", "1"}, {"QuickDeal", "0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Settings are global and the previous case's save has changed them, so each case starts
        // again from the defaults.
        TradeSettings = TTradeSettings();
        c.settings();
        Open();
        c.before(*dlg);
        Ok();
        for (const auto& [key, value] : c.written) EXPECT_EQ(AccountKey("Script", key), value) << key;
    }
    // None of the corrections above, from the raised lock to the capped adjustment, may bring up a
    // message box.
    EXPECT_TRUE(boxes.empty());
}

// Ticking the keyboard box leads to keyboard mode from quick-hand or normal. Unticking it leads
// from keyboard to normal; the quick-hand and arbitrage modes survive a save with the box off.
TEST_F(OptionsDialog, TheModeMovesOnlyBetweenNormalAndKeyboard)
{
    struct Case {
        int32_t mode;
        bool keyboard;
        int32_t after;
        // The stored numbers are 0 for keyboard, 1 for normal, 2 for quick-hand and 3 for
        // arbitrage.
        const char* simpleUI;
    } cases[] = {{omQuickHand, false, omQuickHand, "2"}, {omQuickHand, true, omKeyboard, "0"},
                 {omKeyboard, false, omNormal, "1"},     {omArbitrage, false, omArbitrage, "3"},
                 {omNormal, true, omKeyboard, "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TradeSettings.OrderPanelMode = c.mode;
        Open();
        EXPECT_EQ(dlg->XPCheckBox30->Checked, c.mode == omKeyboard);
        EXPECT_EQ(dlg->XPCheckBox25->Visible, c.mode == omQuickHand);
        // In the arbitrage case this assigns the value the box already has, so the save must not
        // read an unticked box as a request for normal mode.
        dlg->XPCheckBox30->Checked = c.keyboard;
        Ok();
        EXPECT_EQ(TradeSettings.OrderPanelMode, c.after);
        char simple[8];
        GetPrivateProfileStringA("Script", "SimpleUI", "", simple, sizeof simple, "..\\cfg\\Consign.ini");
        EXPECT_STREQ(simple, c.simpleUI);
    }
}

TEST_F(OptionsDialog, ShortcutEditorsStandInTheirFourBoxes)
{
    Open();
    struct Case {
        // The four ranges cover slots 0 to 14 without a gap: 5, 4, 3 and 3 editors.
        int first, last;
        const char* caption;
    } cases[] = {{0, 4, " 买卖、开平快捷键 "}, {5, 8, " 快速超价快捷键 "}, {9, 11, " 快速撤单快捷键 "}, {12, 14, " 快速平仓快捷键 "}};
    std::set<TWinControl*> boxes;
    for (const Case& c : cases)
        for (int slot = c.first; slot <= c.last; ++slot) {
            TWinControl* box = dlg->ShortcutEdits[slot]->Parent;
            ASSERT_NE(dynamic_cast<TGroupBox*>(box), nullptr) << slot;
            EXPECT_EQ(Text(box->Caption), c.caption) << slot;
            EXPECT_EQ(box->Parent, dlg->PanelF1) << slot;
            boxes.insert(box);
        }
    // The captions alone would not show that the editors of one group share a box. Four distinct
    // parents for fifteen editors prove it.
    EXPECT_EQ(boxes.size(), 4u);
}

TEST_F(OptionsDialog, ShortcutEditorsTakeOneLetterOrDigitThroughTheKeyboard)
{
    Open();
    // The index into this array is the slot number that is also stored in the shortcut file.
    TXPEdit** e = dlg->ShortcutEdits;
    // The default set: 卖价买进 .. 卖价卖出 hold keys already.
    e[5]->Text = "B";
    EXPECT_EQ(Text(e[5]->Text), "B");
    // The editor holds B and receives a second character; it keeps the new one, in upper case.
    Type(e[5], "c");
    EXPECT_EQ(Text(e[5]->Text), "C");
    // A key that is neither letter nor digit is refused with a message, and the C already there
    // stays.
    wintest::PressKey(e[5]->Handle, VK_OEM_MINUS);
    EXPECT_EQ(Text(e[5]->Text), "C");
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{"快捷键只能为字母或数字。  "});
    EXPECT_EQ(boxes[0].caption, "提示");
    boxes.clear();

    // 卖价买进 given the key of 全部平仓: a group-B clash empties it.
    e[14]->Text = "";
    Type(e[14], "q");
    EXPECT_EQ(Text(e[14]->Text), "Q");
    // Selects the old letter so that Q replaces it. Type is not used here, because it moves the
    // caret to the end.
    e[5]->SelStart = 0;
    e[5]->SelLength = 1;
    wintest::TypeText(e[5]->Handle, "Q");
    // The editor just typed into is emptied; slot 14, which held Q first, keeps it and is saved
    // with it below.
    EXPECT_EQ(Text(e[5]->Text), "");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"指定的快捷键与其它快捷键冲突，请重新指定。  "});
    boxes.clear();
    // The same key in 买入 is taken: the groups are not compared.
    e[0]->Text = "";
    Type(e[0], "Q");
    EXPECT_EQ(Text(e[0]->Text), "Q");
    e[1]->Text = "";
    Type(e[1], "q");
    // Slots 0 and 1 are compared with each other, and the case of the typed letter makes no
    // difference: q meets the Q in slot 0.
    EXPECT_EQ(Text(e[1]->Text), "");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"买入、卖出快捷键冲突。  "});
    boxes.clear();

    // 平仓 with 开仓's key, 平今 empty: only the 开仓 message.
    e[2]->Text = "K";
    e[4]->Text = "";
    e[3]->Text = "";
    Type(e[3], "k");
    EXPECT_EQ(Text(e[3]->Text), "");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"指定的快捷键与开仓快捷键有冲突。  "});
    boxes.clear();
    e[4]->Text = "P";
    // Setting the text from code runs the same check as typing, so this assignment alone brings up
    // the message.
    e[3]->Text = "P";
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"指定的快捷键与转今快捷键有冲突。  "});
    boxes.clear();

    // 确定 rewrites OptionShortcut.dat: slots 0-14, the numbers of 5-8 kept.
    int32_t before[4];
    // The numbers are taken before the save, because the dialog edits only the keys of these slots
    // and must carry their numbers over.
    for (int slot = 5; slot <= 8; ++slot) GetOptionShortcut(uint8_t(slot), nullptr, &before[slot - 5]);
    e[3]->Text = "2";
    Ok();
    const std::string dat = ReadBytes(tree.Path("user/880001/OptionShortcut.dat"));
    // The file is a plain run of fixed-size records, so its length has to be an exact multiple of
    // the record size.
    ASSERT_EQ(dat.size() % sizeof(OptionShortcut), 0u);
    std::map<int, OptionShortcut> bySlot;
    for (size_t at = 0; at < dat.size(); at += sizeof(OptionShortcut)) {
        OptionShortcut s;
        // Copying into a local structure avoids reading it through a pointer into a character
        // buffer that may not be suitably aligned.
        std::memcpy(&s, dat.data() + at, sizeof s);
        EXPECT_EQ(bySlot.count(s.slot), 0u) << "slot " << int(s.slot) << " twice";
        bySlot[s.slot] = s;
    }
    ASSERT_EQ(bySlot.size(), 15u);
    // A 0 here means this test states no key for the slot; such a slot is still compared with what
    // its editor shows, an empty editor counting as key 0.
    const char keys[15] = {'Q', 0, 'K', '2', 'P', 0, 0, 0, 0, 0, 0, 0, 0, 0, 'Q'};
    for (int slot = 0; slot < 15; ++slot) {
        SCOPED_TRACE(slot);
        const char shown = Text(e[slot]->Text).empty() ? 0 : Text(e[slot]->Text)[0];
        if (keys[slot]) {
            EXPECT_EQ(bySlot[slot].key, keys[slot]);
        }
        EXPECT_EQ(bySlot[slot].key, shown);
        // Slots 5 to 8 keep the number they had, slots 9 to 11 are stored with 1 and the rest with
        // 0.
        const int32_t number = slot >= 5 && slot <= 8 ? before[slot - 5] : slot >= 9 && slot <= 11 ? 1 : 0;
        EXPECT_EQ(bySlot[slot].number, number);
    }
}

TEST_F(OptionsDialog, TheSameBlockInBothLayoutBoxesIsRefusedAndWrittenAtOnce)
{
    Open(TradeOptionsLayout{0, 1, false});
    // The drop-down handler is called before the index changes, in the order a user's choice would
    // produce. The second box relies on this to return to its earlier index when the choice is
    // refused.
    dlg->XPComboBox4DropDown(dlg->XPComboBox4);
    dlg->XPComboBox4->ItemIndex = 2;
    dlg->XPComboBox4Change(dlg->XPComboBox4);
    EXPECT_TRUE(boxes.empty());
    // The key is in the file although OK was never pressed, so cancelling the dialog would not
    // take it back.
    EXPECT_EQ(AccountKey("UI", "LayOut1"), "2");

    dlg->XPComboBox6DropDown(dlg->XPComboBox6);
    // Block 2 is already taken by the first box. The choice is refused, the index goes back to 1,
    // and that 1 is what gets written.
    dlg->XPComboBox6->ItemIndex = 2;
    dlg->XPComboBox6Change(dlg->XPComboBox6);
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{"请选择不同的版面!"});
    EXPECT_EQ((boxes[0].caption), "提示");
    EXPECT_EQ(dlg->XPComboBox6->ItemIndex, 1);
    EXPECT_EQ(AccountKey("UI", "LayOut2"), "1");

    // A real click instead of an assignment, so the other radio button must be released and the
    // side written by the click alone.
    wintest::Click(dlg->XPRadioButton2->Handle, 4, 4);
    EXPECT_TRUE(dlg->XPRadioButton2->Checked);
    EXPECT_FALSE(dlg->XPRadioButton1->Checked);
    EXPECT_EQ(AccountKey("UI", "Left"), "1");
    const TradeOptionsLayout chosen = dlg->ChosenLayout();
    EXPECT_EQ(chosen.layOut1, 2);
    EXPECT_EQ(chosen.layOut2, 1);
    EXPECT_TRUE(chosen.left);
}

namespace {

// Stands in for the main window: it records each switch of the modal flags in order, and the other
// calls do nothing.
class TestHost : public ViewHost {
public:
    HWND MainWindowHandle() override { return nullptr; }
    bool SetOrderContract(const STKPTR&, int) override { return false; }
    void ShowViewControls(int, bool) override {}
    void ShowDrawingTools(bool) override {}
    void ReleasePeriodButtons() override {}
    void ClearDialogOpenFlag() override {}
    void PopupMenu(ViewMenuItem&, int, int) override {}
    void SetModalDialogFlags(bool on) override { flags.push_back(on); }
    std::vector<bool> flags;
};

}  // namespace

TEST_F(OptionsDialog, TheOpenerRunsItModallyAndEscKeepsOnlyTheLayoutKeys)
{
    // The host lives on this test's stack, so it has to be unregistered before the test returns.
    TestHost host;
    SetViewHost(&host);
    TradeSettings.LayOut1 = 3;
    TradeSettings.LayOut2 = 0;
    TradeSettings.Left = true;
    TradeSettings.AutoLockSystem = 0;

    bool flagsUp = false;
    std::string shownCaption;
    // The opener blocks until the dialog closes, so the steps run from its message loop. A failed
    // ASSERT leaves only this lambda, with the dialog still open, which is why a second callback
    // guards the loop.
    Later act([&] {
        auto* d = OpenDialog();
        ASSERT_NE(d, nullptr);
        // The flags must already be raised, exactly once, while the dialog is up; the second entry
        // may come only after it closes.
        flagsUp = host.flags == std::vector<bool>{true};
        shownCaption = Text(d->Caption);
        EXPECT_EQ(d->XPComboBox4->ItemIndex, 3);
        EXPECT_TRUE(d->XPRadioButton2->Checked);
        d->XPComboBox6DropDown(d->XPComboBox6);
        d->XPComboBox6->ItemIndex = 2;
        d->XPComboBox6Change(d->XPComboBox6);
        // An edit that Esc has to discard, in contrast to the layout choice just made, which is
        // written at once.
        d->XPCheckBoxLock->Checked = true;
        // Esc is sent to a child control, not to the form, so the dialog must catch it wherever
        // the focus is.
        wintest::PressKey(d->XPCheckBox30->Handle, VK_ESCAPE);
    });
    // Should a step fail, the next turn of the loop ends the dialog.
    bool aborted = false;
    auto abort = [&aborted] {
        // A dialog that already has a result is closing by itself and must not be counted as
        // aborted.
        if (TOptionDlg* d = OpenDialog(); d && d->ModalResult == mrNone) {
            aborted = true;
            d->ModalResult = mrAbort;
        }
    };
    std::unique_ptr<Later> stop = std::make_unique<Later>(abort, 3000);
    // The 9s are markers that match no choice made here, so an unchanged value shows that
    // cancelling did not fill the structure.
    TradeOptionsLayout chosen{9, 9, false};
    EXPECT_EQ(RunTradeOptionsDialog(&chosen), mrCancel);
    EXPECT_FALSE(aborted) << "Esc did not close the dialog";
    EXPECT_TRUE(flagsUp);
    EXPECT_EQ((shownCaption), "交易参数设置");
    EXPECT_EQ(host.flags, (std::vector<bool>{true, false}));
    EXPECT_EQ(chosen.layOut1, 9) << "nothing chosen on Esc";
    // Exactly one key is in the file: the layout changed before Esc, and nothing from the general
    // settings.
    EXPECT_EQ((ReadBytes(AccountFile())), "[UI]\r\nLayOut2=2\r\n");
    EXPECT_EQ(TradeSettings.AutoLockSystem, 0);

    Later ok([&] {
        auto* d = OpenDialog();
        ASSERT_NE(d, nullptr);
        // The index is set without calling the change handler, so the new layout reaches the
        // caller through OK alone.
        d->XPComboBox4->ItemIndex = 1;
        wintest::Click(d->XPButton1->Handle, 5, 5);
    });
    stop = std::make_unique<Later>(abort, 3000);
    EXPECT_EQ(RunTradeOptionsDialog(&chosen), mrOk);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(chosen.layOut1, 1);
    // The 2 chosen before Esc went to the file but not to the setting this run opens from, so the
    // second layout is 0 again.
    EXPECT_EQ(chosen.layOut2, 0);
    EXPECT_TRUE(chosen.left);
    EXPECT_EQ(AccountKey("Script", "AutoLockSystem"), "0");
    SetViewHost(nullptr);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(OptionsDialog, TheSoundButtonChecksTheFileAndPlaysItOnce)
{
    // The counters are atomic because playing may happen on another thread. Rate and size are
    // stored before the play count goes up, so whoever sees a play also sees its values.
    class Sink : public SoundSink {
    public:
        void PlaySamples(const WaveFormat& f, const std::string& s) override
        {
            rate = f.samplesPerSec;
            bytes = s.size();
            ++plays;
        }
        void PlayTone(DWORD, DWORD) override {}
        std::atomic<int> plays{0};
        std::atomic<int> rate{0};
        std::atomic<size_t> bytes{0};
    };
    auto sink = std::make_shared<Sink>();
    SetSoundSink(sink);
    Open();
    dlg->XPEdit1->Text = "";
    // An empty name is accepted silently: no message and nothing to play.
    dlg->XPButton3Click(dlg->XPButton3);
    EXPECT_TRUE(boxes.empty());
    dlg->XPEdit1->Text = ".\\missing.wav";
    dlg->XPButton3Click(dlg->XPButton3);
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{"指定的声音文件不存在。  "});
    EXPECT_EQ(boxes[0].flags & MB_ICONMASK, MB_ICONWARNING);

    // A mono 8-bit file of 8000 samples a second and four samples.
    std::string wav = "RIFF";
    auto u32 = [&](uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    // The size field counts the bytes after it: 4 for WAVE, 24 for the format chunk, 8 for the
    // data header and 4 samples, 40 in all.
    u32(36 + 4);
    wav += "WAVEfmt ";
    // In order: chunk size 16, PCM, one channel, 8000 samples a second, 8000 bytes a second (8000
    // x 1 channel x 1 byte), blocks of 1 byte, 8 bits.
    u32(16), u16(1), u16(1), u32(8000), u32(8000), u16(1), u16(8);
    wav += "data";
    u32(4);
    wav += std::string("\x80\x90\x70\x80", 4);
    WriteBytes(tree.Path("bin/deal.wav"), wav);
    dlg->XPEdit1->Text = ".\\deal.wav";
    dlg->XPButton3Click(dlg->XPButton3);
    // Playing need not be finished when the handler returns, so the message loop is run until the
    // sink reports a play or the limit passes.
    EXPECT_TRUE(wintest::RunUntil([](void* s) { return static_cast<Sink*>(s)->plays > 0; }, sink.get(), 5000));
    EXPECT_EQ(sink->plays, 1);
    EXPECT_EQ(sink->rate, 8000);
    EXPECT_EQ(sink->bytes, 4u);
    // The one box is still that of the missing file; playing the valid one adds none.
    EXPECT_EQ(boxes.size(), 1u);
    SetSoundSink(nullptr);
}

TEST_F(OptionsDialog, TheBrowseButtonAndTheHelpLinkUseTheLayersDialogAndOpener)
{
    // Kept so the shared configuration can be put back after the address is replaced below.
    const std::string help = TradeOptionsHelpAddress();
    Open();
    CommonDialogCall asked;
    // The answerer writes to a local variable by reference, so it is removed right after the
    // click.
    SetCommonDialogAnswerer([&](const CommonDialogCall& call) {
        asked = call;
        CommonDialogAnswer a;
        a.ok = true;
        a.fileName = "/tmp/ring.wav";
        return a;
    });
    dlg->XPEdit1->Text = ".\\成交.wav";
    dlg->XPButton4Click(dlg->XPButton4);
    SetCommonDialogAnswerer(nullptr);
    EXPECT_EQ((asked.title), "选择提示声音");
    ASSERT_EQ(asked.filters.size(), 1u);
    EXPECT_EQ((asked.filters[0].first), "声音波形文件(*.wav)");
    EXPECT_EQ(asked.filters[0].second, "*.wav");
    // The current file name is handed to the file dialog as its starting point, and the answer
    // then replaces it in the editor.
    EXPECT_EQ((asked.fileName), ".\\成交.wav");
    EXPECT_TRUE(asked.flags & OFN_FILEMUSTEXIST);
    // Browsing must not move the working directory, because the program reaches files by relative
    // paths such as ..\cfg\Consign.ini.
    EXPECT_TRUE(asked.flags & OFN_NOCHANGEDIR);
    EXPECT_EQ(Text(dlg->XPEdit1->Text), "/tmp/ring.wav");

    std::vector<std::string> opened;
    SetUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    for (int tab : {0, 4, 6}) {
        dlg->XPTabControl1->TabIndex = tab;
        dlg->XPTabControl1Change(dlg->XPTabControl1);
        dlg->Label55Click(dlg->Label55);
    }
    // An address that is no web address is not handed on.
    ConfigureMgr::Instance()->SetString(7, "Trade", "OptionHelpURL", "file:///etc/passwd");
    dlg->Label55Click(dlg->Label55);
    ConfigureMgr::Instance()->SetString(7, "Trade", "OptionHelpURL", help.c_str());
    SetUrlOpener(nullptr);
    // The link depends on the tab: tab 0 adds #option1, tab 4 adds #defvol, tab 6 uses the bare
    // address. The fourth click, with the file address, leaves no entry here and ends in the
    // message below.
    EXPECT_EQ(opened, (std::vector<std::string>{help + "#option1", help + "#defvol", help}));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"无法启动浏览器。  "});
}

// Setting the box from the stored value must not look like the user switching it on, or each
// opening of the dialog would warn.
TEST_F(OptionsDialog, OneKeyOrdersWarnWhenSwitchedOnNotWhenOpened)
{
    TradeSettings.ExpressOrder = true;
    Open();
    EXPECT_TRUE(dlg->XPCheckBox14->Checked);
    EXPECT_TRUE(boxes.empty());
    dlg->XPCheckBox14->Checked = false;
    EXPECT_TRUE(boxes.empty());
    // The box was just cleared without a message, so this click switches it on and the warning
    // must come exactly once.
    wintest::Click(dlg->XPCheckBox14->Handle, 4, 4);
    EXPECT_TRUE(dlg->XPCheckBox14->Checked);
    ASSERT_EQ(BoxTexts(),
              std::vector<std::string>{"启用“一键下单”后，按下“买入”或“卖出”按钮时委托将直接发出，不再需要确认。  "});
    EXPECT_EQ(boxes[0].caption, "警告");
    EXPECT_EQ(boxes[0].flags & MB_ICONMASK, MB_ICONWARNING);
    Ok();
    EXPECT_EQ(AccountKey("Config", "ExpressOrder"), "1");
}

// Mended: keys that could not be saved were dropped without a word and the
// dialog closed as if saved. The account file keeps all its old keys (the
// dialog's keys go in one replacement), the user is told, and the dialog
// stays open with what was chosen.
TEST_F(OptionsDialog, AnOkThatCannotSaveKeepsTheFileTellsTheUserAndStaysOpen)
{
    WriteBytes(tree.Path("cfg/Consign.ini"), "[Script]\r\nSimpleUI=1\r\n");
    // Both values differ from what the dialog would save, so even a partly completed save would
    // show in the byte comparison.
    WriteBytes(AccountFile(), "[Script]\r\nTimeOut=9\r\nStopTrigger=7\r\n");
    const std::string before = ReadBytes(AccountFile());
    for (const char* fault : testing_support::kSaveFaults) {
        SCOPED_TRACE(fault);
        Open();
        boxes.clear();
        {
            // The fault lasts for this inner block only, so the file is read back under normal
            // conditions.
            testing_support::SaveFault met(fault, AccountFile());
            // A fault that cannot be produced in the current environment is skipped, not counted
            // as a failure.
            if (!met.Met()) continue;
            Ok();
        }
        // No modal result means the dialog stays open, so the user can try again without entering
        // the choices a second time.
        EXPECT_EQ(dlg->ModalResult, mrNone);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{"保存文件失败：" + AccountFile()});
        EXPECT_EQ(ReadBytes(AccountFile()), before);
    }
    // Without a fault the same steps succeed. The old 9 gives way to 5, because the dialog opens
    // from TradeSettings and not from the file.
    Open();
    Ok();
    EXPECT_EQ(dlg->ModalResult, mrOk);
    EXPECT_EQ(AccountKey("Script", "TimeOut"), "5");
}
