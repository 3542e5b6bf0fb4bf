// The alert list dialog, the editor it opens and the pop-up, driven through
// the window input path on the offscreen platform.
#include "alert_fixture.h"

#include "alerts/alarm_win.h"
#include "alerts/alert_list.h"
#include "alerts/message_windows.h"
#include "alerts/modify_alert.h"
#include "foundation/modal_flags.h"
#include "uitoolkit/xpbutton.h"
#include "vcl/vcl.h"
#include "platform/testing_frames.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace alert_test;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void ClickButton(TButton* b) { wintest::Click(b->Handle, 5, 5); }

AlarmData Up(const STKPTR& stock, float up)
{
    AlarmData a = NewAlarm(stock);
    a.up = up;
    return a;
}

// The engine has to exist before the list dialog opens on it, and the base fixture must already
// have set up the market, the view host and the message probe. Tests change Alarm directly or
// through the windows, then compare the engine, the grid, the recorded boxes and the posted
// messages.
class Dialogs : public AlertTree {
protected:
    void SetUp() override
    {
        AlertTree::SetUp();
        Alarm = new TAlarm();
        ShowAlertListDialog();
        list = AlartForm;
        // Messages queued while the dialog opened are delivered first and then cleared, so
        // Posted() later holds what the test itself caused.
        wintest::RunFor(0);
        probe.seen.clear();
    }
    void TearDown() override
    {
        // The windows go before AlertTree::TearDown deletes the engine whose alerts they show, and
        // the globals are reset so that the next test starts without them.
        delete AlartForm;
        AlartForm = nullptr;
        delete AlarmWindow;
        AlarmWindow = nullptr;
        // The engine writes its alerts to ALARM.SET when it ends, so an emptied list leaves no
        // records there.
        if (Alarm) Alarm->alerts.clear();
        AlertTree::TearDown();
    }
    // A tool button pressed as a user presses it.
    void Press(TToolButton* b) { wintest::Click(list->ToolBar1->Handle, b->Left + 5, b->Top + 5); }
    // Row 0 is the heading, so alerts[0] is shown in row 1 and alerts[i] in row i + 1.
    std::string Cell(int col, int row) { return list->BaseGrid->Cells[col][row].Get().c_str(); }

    TAlartfm* list = nullptr;
};

}  // namespace

TEST_F(Dialogs, TheHundredAndFirstAddErrsBeforeThePicker)
{
    for (int i = 0; i < ALARM_ROOM; ++i) Alarm->AddAlarm(Up(cu, float(i)));
    // The alerts went in through the engine and not the dialog, so the grid is brought up to date
    // before the button is used.
    list->RefreshList();
    Press(list->BAdd);
    EXPECT_EQ(boxes, std::vector<std::string>{"报警项目个数已达到上限，无法添加。  "});
    // The limit has to be checked ahead of the picker: a user at the limit gets the box without
    // choosing an instrument first.
    EXPECT_EQ(host.picks, 0);
    EXPECT_EQ(Alarm->alerts.size(), size_t(ALARM_ROOM));
}

TEST_F(Dialogs, PickerAndEditorAppendAnArmedAlertAndAskForTheSubscription)
{
    EXPECT_EQ(list->BaseGrid->RowCount, 2) << "one empty data row";
    EXPECT_EQ(Cell(0, 1), "");
    host.pickAnswer = 1;
    host.pick = cu;
    bool flagsSet = false;
    // Press does not return until the editor closes, so the steps inside the editor must be
    // arranged before the button is pressed.
    Later later([&] {
        TModifyAlert* e = OpenEditor();
        ASSERT_NE(e, nullptr);
        // Read while the editor is up and asserted after Press, when ModalDialogOpen must be false
        // again.
        flagsSet = ModalDialogOpen && ModalDialogShowing;
        EXPECT_EQ(std::string(e->Label5->Caption.c_str()), "沪铜(cu2101)");
        e->CheckBox1->Checked = true;
        e->Edit_Up->Text = "10.5";
        // This closes the editor and lets Press return; without it the modal loop would go on.
        ClickButton(e->Button1);
    });
    Press(list->BAdd);
    EXPECT_EQ(host.picks, 1);
    EXPECT_TRUE(flagsSet);
    EXPECT_FALSE(ModalDialogOpen);
    ASSERT_EQ(Alarm->alerts.size(), 1u);
    EXPECT_EQ(Alarm->alerts[0].up, 10.5f);
    EXPECT_TRUE(std::isnan(Alarm->alerts[0].low));
    EXPECT_EQ(Alarm->alerts[0].flags, 0u);
    EXPECT_EQ(Posted(), std::vector<UINT>{WM_USER + 1602});
    EXPECT_EQ(Cell(0, 1), "cu2101");
    // The decimals follow the instrument's price divisor: cu2101 has 100, so 10.5 is shown with
    // two.
    EXPECT_EQ(Cell(2, 1), "10.50");
    EXPECT_EQ(Cell(3, 1), "");
    EXPECT_EQ(Cell(7, 1), " ");

    // A cancelled picker adds nothing.
    host.pickAnswer = 0;
    Press(list->BAdd);
    EXPECT_EQ(Alarm->alerts.size(), 1u);
}

// The list starts as cu, bank. Modifying cu gives bank, cu even when the editor is cancelled, so
// the index and the grid row of an alert change with an edit, and the selection follows it to row
// 2.
TEST_F(Dialogs, ModifyMovesTheAlertToTheEndCancelKeepsItFiredOkArmsIt)
{
    AlarmData fired = Up(cu, 10);
    Alarm->AddAlarm(fired);
    Alarm->AddAlarm(Up(bank, 20));
    Alarm->alerts[0].flags = 0x01;
    Alarm->alerts[0].time[0] = 2026;
    list->RefreshList();
    // Column 7 tells the state by its blanks: two for a triggered alert, one for an armed one.
    EXPECT_EQ(Cell(7, 1), "  ");
    list->BaseGrid->Row = 1;
    {
        Later later([] { ClickButton(OpenEditor()->Button2); });
        Press(list->BModify);
    }
    ASSERT_EQ(Alarm->alerts.size(), 2u);
    EXPECT_EQ(Alarm->alerts[0].stock, bank);
    EXPECT_EQ(Alarm->alerts[1].stock, cu);
    EXPECT_EQ(Alarm->alerts[1].flags, 0x01u) << "still triggered";
    EXPECT_EQ(Alarm->alerts[1].time[0], 2026);
    EXPECT_EQ(list->BaseGrid->Row, 2);
    // A cancelled edit asks for no subscription, although it reordered the alerts.
    EXPECT_TRUE(Posted().empty());

    // OK re-arms it; a double click in the grid opens the editor too.
    {
        Later later([] {
            TModifyAlert* e = OpenEditor();
            EXPECT_EQ(std::string(e->Edit_Up->Text.c_str()), "10.00");
            ClickButton(e->Button1);
        });
        const TRect r = list->BaseGrid->CellRect(1, 2);
        // The alert now sits in row 2, and the 3-pixel offset puts the click inside the cell, off
        // its border.
        wintest::DoubleClick(list->BaseGrid->Handle, r.left + 3, r.top + 3);
    }
    EXPECT_EQ(Alarm->alerts[1].flags, 0u);
    EXPECT_EQ(Alarm->alerts[1].time[0], 0);
    EXPECT_EQ(Cell(7, 2), " ");
}

TEST_F(Dialogs, TheEditorStaysOpenWithoutALimitAndDropsAMissingSoundOnNo)
{
    Alarm->AddAlarm(Up(cu, 10));
    list->RefreshList();
    list->BaseGrid->Row = 1;
    // Stays -1 if the editor steps never ran, which keeps that apart from 0 for a closed editor
    // and 1 for an open one.
    int shownAfterEmptyOk = -1;
    answer = IDNO;
    Later later([&] {
        TModifyAlert* e = OpenEditor();
        ASSERT_NE(e, nullptr);
        // Unticking every box empties the edits: OK refuses and stays.
        for (TCheckBox* b : {e->CheckBox1, e->CheckBox2, e->CheckBox3, e->CheckBox4, e->CheckBox5}) b->Checked = false;
        ClickButton(e->Button1);
        shownAfterEmptyOk = e->Visible ? 1 : 0;
        e->CheckBox3->Checked = true;
        // The blanks around the number are accepted: the stored limit is 7.
        e->Edit_CurVol->Text = " 7 ";
        e->XPEdit1->Text = "gone.wav";
        ClickButton(e->Button1);  // "否": saved without a sound
    });
    Press(list->BModify);
    EXPECT_EQ(shownAfterEmptyOk, 1);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "必须设定至少一项报警条件。  ");
    EXPECT_EQ(boxes[1], "指定的报警声音“gone.wav”不存在或路径太深，是否重新指定？  ");
    ASSERT_EQ(Alarm->alerts.size(), 1u);
    // The old limit of 10 is gone because its box was unticked; an unset limit is stored as NaN,
    // not zero.
    EXPECT_TRUE(std::isnan(Alarm->alerts[0].up));
    EXPECT_EQ(Alarm->alerts[0].curVol, 7.0f);
    EXPECT_EQ(Alarm->alerts[0].wav[0], 0);
}

TEST_F(Dialogs, DeleteAsksRemovesAndAsksForTheSubscriptionClearEmptiesAll)
{
    Alarm->AddAlarm(Up(cu, 10));
    Alarm->AddAlarm(Up(bank, 20));
    list->RefreshList();
    list->BaseGrid->Row = 2;
    answer = IDNO;
    Press(list->BEraise);
    EXPECT_EQ(Alarm->alerts.size(), 2u);
    answer = IDYES;
    Press(list->BEraise);
    EXPECT_EQ(boxes, (std::vector<std::string>{"删除 浦发银行 ？  ", "删除 浦发银行 ？  "}));
    ASSERT_EQ(Alarm->alerts.size(), 1u);
    EXPECT_EQ(Alarm->alerts[0].stock, cu);
    // Two presses but one message: the delete answered with No posts nothing.
    EXPECT_EQ(Posted(), std::vector<UINT>{WM_USER + 1602});
    Press(list->BRemoveAll);
    EXPECT_TRUE(Alarm->alerts.empty());
    EXPECT_EQ(boxes.back(), "删除全部项目？  ");
    EXPECT_EQ(list->BaseGrid->RowCount, 2);
}

TEST_F(Dialogs, TheSoundBoxSwitchesTheEngineAndThePlayButtonShowsATriangle)
{
    // The click toggles the box, so it must start ticked for soundOn to end at 0.
    ASSERT_TRUE(list->CBSound->Checked);
    wintest::Click(list->CBSound->Handle, 5, 5);
    EXPECT_EQ(Alarm->soundOn, 0);

    // Shown without a modal loop, so the test can work on the editor directly and needs no Later.
    TModifyAlert editor(nullptr, Up(cu, 10));
    editor.Show();
    wintest::Image picture;
    ASSERT_TRUE(wintest::GrabWindow(editor.XPButton2->Handle, &picture));
    auto black = [&](int x, int y) { return picture.Colour(x, y) == RGB(0, 0, 0); };
    // The left side runs down x = 6 from y = 6 to 16 and the tip is at (15, 11). The points lie on
    // the outline and inside it; on row 7, for example, black reaches x = 8.
    for (auto [x, y] : {std::pair{6, 6}, {6, 16}, {6, 7}, {8, 7}, {10, 9}, {6, 11}, {15, 11}, {14, 12}, {8, 15}})
        EXPECT_TRUE(black(x, y)) << x << "," << y;
    // Points just past the outline: on row 7, x = 9 is already clear, and so is x = 16 beside the
    // tip.
    for (auto [x, y] : {std::pair{9, 7}, {16, 11}, {15, 12}, {9, 15}, {5, 11}, {11, 6}})
        EXPECT_FALSE(black(x, y)) << x << "," << y;
    // Played: the edit's file, or a box when it is missing.
    testing_support::WriteBytes(tree.Path("bin/a.wav"), Wave(8000));
    editor.XPEdit1->Text = "a.wav";
    ClickButton(editor.XPButton2);
    // The sound is played on another thread, so the sink must have recorded it before Played() is
    // read.
    ASSERT_TRUE(sink->WaitFor(1));
    EXPECT_EQ(sink->Played()[0], "wav 8000");
    editor.XPEdit1->Text = "gone.wav";
    ClickButton(editor.XPButton2);
    EXPECT_EQ(boxes, std::vector<std::string>{"指定的报警声音不存在。  "});
}

TEST_F(Dialogs, ThePopUpListsTriggeredAlertsNewestFirstWithTheLivePrice)
{
    Alarm->AddAlarm(Up(cu, 10));
    Alarm->AddAlarm(Up(bank, 10));
    Alarm->AddAlarm(Up(io, 10));
    // With two bits set the row still names one reason: the price limit goes before the volume
    // limit, and below the volume limit goes before the amount.
    Alarm->alerts[0].flags = ALARM_VOL | ALARM_UP;
    // The third value is the day of the week, as in SYSTEMTIME, and is not shown: 2026, 12, 3, 16,
    // 9, 5 reads 2026-12-16 09:05.
    const uint16_t when[8] = {2026, 12, 3, 16, 9, 5, 0, 0};
    std::memcpy(Alarm->alerts[0].time, when, sizeof when);
    Alarm->alerts[2].flags = ALARM_AMOUNT | ALARM_VOL;
    // Prices are whole numbers scaled by the divisor: 1234 / 100 is 12.34, and for the option 57 /
    // 10 is 5.7.
    MarketTable[0]->reals[0].last = 1234;
    MarketTable[0]->reals[2].last = 57;
    Press(list->tbToolBar1);
    ASSERT_NE(AlarmWindow, nullptr);
    EXPECT_TRUE(AlarmWindow->Visible);
    TStringGrid* grid = AlarmWindow->AlarmGrid;
    ASSERT_EQ(grid->RowCount, 3);
    auto row = [&](int r) {
        std::vector<std::string> cells;
        for (int c = 0; c < 4; ++c) cells.push_back(grid->Cells[c][r].Get().c_str());
        return cells;
    };
    // Newest means last in the engine's list, not latest by time: this alert has an all-zero time
    // and still stands above the one from 2026.
    EXPECT_EQ(row(1), (std::vector<std::string>{"股指期权", "0000-00-00 00:00", "5.7", "成交量上限"}));
    EXPECT_EQ(row(2), (std::vector<std::string>{"沪铜", "2026-12-16 09:05", "12.34", "超过价格上限"}));
    // The price is the one at the refresh.
    MarketTable[0]->reals[0].last = 1300;
    AlarmWindow->RefreshList();
    EXPECT_EQ(row(2)[2], "13.00");
    // Re-armed alerts drop out; with none the grid has one empty row.
    Alarm->alerts[0].flags = 0;
    Alarm->alerts[2].flags = 0;
    AlarmWindow->RefreshList();
    ASSERT_EQ(grid->RowCount, 2);
    EXPECT_EQ(row(1), (std::vector<std::string>(4, "")));
}

TEST_F(Dialogs, ThePopUpButtonsSilenceOpenTheSettingsAndHide)
{
    ShowAlarmWindow();
    ASSERT_NE(AlarmWindow, nullptr);
    ClickButton(AlarmWindow->XPButton2);
    EXPECT_EQ(host.settings, 1);
    EXPECT_FALSE(AlarmWindow->Visible);
    ShowAlarmWindow();
    ClickButton(AlarmWindow->XPButton3);
    EXPECT_FALSE(AlarmWindow->Visible);

    // "查看走势" is off while a modal dialog is open, and does nothing then.
    Alarm->AddAlarm(Up(cu, 10));
    Alarm->alerts[0].flags = ALARM_UP;
    // Only the flag is set, no dialog is opened; it is a global, so it is put back below.
    ModalDialogOpen = true;
    ShowAlarmWindow();
    AlarmWindow->FormActivate(nullptr);
    EXPECT_FALSE(AlarmWindow->XPButton1->Enabled);
    AlarmWindow->AlarmGrid->Row = 1;
    // The handler is called directly because a disabled button takes no click; the window staying
    // visible shows that the handler checks the flag itself.
    AlarmWindow->XPButton1Click(nullptr);
    EXPECT_TRUE(AlarmWindow->Visible);
    ModalDialogOpen = false;
    AlarmWindow->FormActivate(nullptr);
    EXPECT_TRUE(AlarmWindow->XPButton1->Enabled);
}

TEST_F(Dialogs, EachWindowHasItsOwnCaptionButtons)
{
    ShowAlarmWindow();
    ASSERT_NE(AlarmWindow, nullptr);
    std::unique_ptr<TSysMsgDlg> notice(NewForm<TSysMsgDlg>(nullptr, 'c'));
    std::unique_ptr<TSysMsgDlg> update(NewForm<TSysMsgDlg>(nullptr, 'u'));
    struct Case {
        const char* name;
        TForm* form;
        DWORD style;  // of WS_SYSMENU, WS_MINIMIZEBOX, WS_MAXIMIZEBOX
    };
    const Case cases[] = {
        {"alert list", list, WS_SYSMENU | WS_MAXIMIZEBOX},
        {"alert pop-up", AlarmWindow, WS_SYSMENU},
        {"notice", notice.get(), 0},
        {"update note", update.get(), WS_SYSMENU},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DWORD style = DWORD(GetWindowLongA(c.form->Handle, GWL_STYLE));
        // WS_CAPTION is made of two bits, so the whole mask is compared; a window with just a
        // border would pass a non-zero test.
        EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
        EXPECT_EQ(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), c.style);
        // The style bits are what the form asked for; this reads which buttons the title bar
        // really has, and the two must agree.
        wintest::CaptionButtons b;
        ASSERT_TRUE(wintest::GetCaptionButtons(c.form->Handle, &b));
        EXPECT_TRUE(b.titled);
        EXPECT_EQ(b.close, (c.style & WS_SYSMENU) != 0);
        EXPECT_FALSE(b.minimise);
        EXPECT_EQ(b.maximise, (c.style & WS_MAXIMIZEBOX) != 0);
    }
}
