// The small dialogs on offscreen windows, driven through the window input
// path: the hot-key editor and list, the period order, the market picker
// and the crash report form, over real settings files in a temporary tree.
#include "alerts/cycle_order_dialog.h"
#include "alerts/error_report_dialog.h"
#include "alerts/hotkey_dialogs.h"
#include "alerts/market_select_dialog.h"

#include "foundation/display_settings.h"
#include "foundation/hotkey_text.h"
#include "foundation/hotkeys.h"
#include "foundation/user_folder.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "platform/testing.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/keys.h"
#include "platform/windows/window.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

// Runs the steps one at a time on the turns of a modal loop, the first
// shortly after the loop has started: between two steps the loop looks at
// the dialog's modal result.
class Later {
public:
    explicit Later(std::function<void()> fn) : Later(std::vector<std::function<void()>>{std::move(fn)}) {}
    explicit Later(std::vector<std::function<void()>> steps) : timer_(nullptr), steps_(std::move(steps))
    {
        timer_.Interval = 10;
        // The lambda holds this, so a Later must stay where it was built; the tests keep it on the
        // stack across ShowModal.
        timer_.OnTimer = [this](TObject*) {
            // The timer is stopped before the last step runs, and next_ moves on before the step
            // is called, so a tick that arrives while a step is itself running a message loop does
            // not repeat it. With two steps the first tick leaves the timer on and the second
            // stops it.
            if (next_ + 1 >= steps_.size()) timer_.Enabled = false;
            if (next_ < steps_.size()) steps_[next_++]();
        };
    }

private:
    TTimer timer_;
    std::vector<std::function<void()>> steps_;
    size_t next_ = 0;
};

void ClickControl(TControl* c)
{
    wintest::Click(c->GetHandle(), c->Width / 2, c->Height / 2);
}

std::string Text(const AnsiString& s) { return std::string(s.c_str()); }

class SmallDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->Initialize();
        SetUserFolder("..\\user");
        // The answer is read when a box appears, not when this lambda is set, so a test can change
        // it at any time. IDYES accepts an offered hot key.
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c);
            return answer;
        });
    }
    void TearDown() override
    {
        // Replaces the answerer from SetUp, which refers to this fixture and must not be called
        // after it is gone.
        testing_support::FailOnMessageBox();
        DeleteAllMarkets();
        SetUserFolder(saved.c_str());
    }
    std::string UserFile(const char* name) { return ReadBytes(tree.Path(std::string("user/") + name)); }

    testing_support::TempTree tree;
    std::string saved = UserFolder;
    std::vector<MessageBoxCall> boxes;
    int answer = IDYES;
};

// ---- hot keys ----

const HotKeyItem& EntryOfRow(int row)
{
    // Entries with id 0 are unused slots and are passed over. When no command owns the row, the
    // empty item below is returned; being static, it can be handed out by reference, and Formatted
    // takes it like any other item.
    for (const HotKeyItem& item : HotKeyTable)
        if (item.id != 0 && item.row == row) return item;
    static HotKeyItem none{};
    return none;
}

std::string Formatted(const HotKeyItem& item)
{
    char text[HOTKEY_TEXT_SIZE];
    FormatHotKeyText(&item, text);
    return text;
}

// Puts text into the key cell of the row the way a user does: a click on the
// cell, select all, type.
void TypeIntoCell(TSetHotkeyDlg& dlg, int row, const std::string& text)
{
    TStringGrid* g = dlg.StringGrid1;
    // Scrolls the row to the top first, so that CellRect gives a place inside the visible grid for
    // the click.
    g->TopRow = row;
    TRect r = g->CellRect(1, row);
    wintest::Click(g->GetHandle(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ASSERT_TRUE(g->EditorMode) << row;
    HWND editor = g->GetInplaceEditor()->GetHandle();
    wintest::PressKey(editor, 'A', false, true);
    wintest::PressKey(editor, VK_DELETE);
    if (!text.empty()) wintest::TypeText(editor, text);
    EXPECT_EQ(Text(g->GetInplaceEditor()->Text), text);
}

TEST_F(SmallDialogs, HotKeyEditorShowsEveryCommandInItsRowAndTheHelpOnItsTab)
{
    // The dialog fills its grid from HotKeyTable, so the table has to be loaded before the dialog
    // is built.
    LoadHotKeys();
    TSetHotkeyDlg dlg(nullptr);
    EXPECT_EQ(Text(dlg.Caption), "设置快捷键");
    EXPECT_EQ(dlg.ClientWidth, 466);
    EXPECT_EQ(dlg.ClientHeight, 422);
    ASSERT_EQ(dlg.StringGrid1->RowCount, HOTKEY_COUNT);
    EXPECT_EQ(dlg.StringGrid1->ColWidths[0], 100);
    EXPECT_EQ(dlg.StringGrid1->ColWidths[1], 280);
    // Row = command id: h75 (SHIFT+CTRL+S by default) is command 64.
    EXPECT_EQ(Text(dlg.StringGrid1->Cells[0][64]), "反向页面循环");
    EXPECT_EQ(Text(dlg.StringGrid1->Cells[1][64]), "CTRL+SHIFT+S");
    EXPECT_EQ(Text(dlg.StringGrid1->Cells[0][0]), "闪电图");
    EXPECT_EQ(Text(dlg.StringGrid1->Cells[1][0]), "0+ENTER");
    EXPECT_EQ(Text(dlg.StringGrid1->Cells[0][1]), "分时图");  // h82
    EXPECT_EQ(Text(dlg.StringGrid1->Cells[1][1]), "");
    EXPECT_EQ(Text(dlg.StringGrid1->Cells[1][82]), "ALT+F4");  // h76
    // The command of each row is looked up because key numbers do not follow the rows: h1 is in
    // row 0, but row 1 belongs to h82.
    for (int row = 0; row < HOTKEY_COUNT; ++row)
        EXPECT_EQ(Text(dlg.StringGrid1->Cells[1][row]), Formatted(EntryOfRow(row))) << row;

    dlg.Show();
    EXPECT_TRUE(dlg.StringGrid1->Visible);
    EXPECT_FALSE(dlg.Memo1->Visible);
    TRect tab = dlg.TabControl1->TabRect(1);
    wintest::Click(dlg.TabControl1->GetHandle(), (tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
    EXPECT_EQ(dlg.TabControl1->TabIndex, 1);
    EXPECT_FALSE(dlg.StringGrid1->Visible);
    EXPECT_TRUE(dlg.Memo1->Visible);
    EXPECT_EQ(Text(dlg.Memo1->Lines->Strings(0)), " 设置快捷键时，可以使用以下按键（请输入引号内的字符）:");
    // The grid and the memo share one rectangle, so a tab change only has to switch which of the
    // two is visible.
    EXPECT_EQ(dlg.Memo1->GetBoundsRect(), dlg.StringGrid1->GetBoundsRect());
    tab = dlg.TabControl1->TabRect(0);
    wintest::Click(dlg.TabControl1->GetHandle(), (tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
    EXPECT_TRUE(dlg.StringGrid1->Visible);
    EXPECT_FALSE(dlg.Memo1->Visible);
}

// Mended: a table that could not be saved closed the dialog as if saved.
// The file keeps every old key (the table is one replacement), the keys in
// use stay those of the file, the user is told, and the dialog stays open
// with what was typed.
TEST_F(SmallDialogs, HotKeysThatCannotBeSavedKeepTheFileAndTheKeysInUseAndTheDialogOpen)
{
    const std::string path = tree.Path("user/HotKey.ini");
    WriteBytes(path, "[HotKey]\r\nh1=81+ENTER\r\nh2=82+ENTER\r\n");
    LoadHotKeys();
    const std::string before = ReadBytes(path);
    for (const char* fault : testing_support::kSaveFaults) {
        SCOPED_TRACE(fault);
        TSetHotkeyDlg dlg(nullptr);
        // Row 1 belongs to h82, which is why h2 sits in row 2. The cells are set directly and the
        // handler is called without ShowModal, so ModalResult shows just what the handler did.
        dlg.StringGrid1->Cells[1][0] = "91+ENTER";  // h1
        dlg.StringGrid1->Cells[1][2] = "92+ENTER";  // h2
        boxes.clear();
        dlg.ModalResult = mrNone;
        {
            // The fault ends with this block, before the file is read back. A fault that cannot be
            // brought about leaves Met() false, and the case is skipped.
            testing_support::SaveFault met(fault, path);
            if (!met.Met()) continue;
            dlg.Button1Click(nullptr);
        }
        EXPECT_EQ(dlg.ModalResult, mrNone);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "保存文件失败：" + path);
        EXPECT_EQ(ReadBytes(path), before);
        EXPECT_EQ(Formatted(EntryOfRow(0)), "81+ENTER") << "the keys in use are the file's";
        EXPECT_EQ(Text(dlg.StringGrid1->Cells[1][0]), "91+ENTER");
    }
    // A fresh dialog and no fault: the same edit now reaches both the table in use and the file.
    TSetHotkeyDlg dlg(nullptr);
    dlg.StringGrid1->Cells[1][0] = "91+ENTER";
    dlg.Button1Click(nullptr);
    EXPECT_EQ(dlg.ModalResult, mrOk);
    EXPECT_EQ(Formatted(EntryOfRow(0)), "91+ENTER");
    EXPECT_NE(ReadBytes(path).find("h1=91+ENTER\r\n"), std::string::npos);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SmallDialogs, HotKeyEditorOffersTheCanonicalFormAndSavesWhenEveryKeyPassed)
{
    LoadHotKeys();
    // Rows 0 and 2-11 hold h1 and h2-h11, checked in that order.
    struct Case {
        int row;
        const char* typed;
        // Null and "" differ: null means no question at all, while "" means a question whose offer
        // is an empty key, as for "CTRL+ENTER". Lower case alone passes silently, so "ctrl+a" is
        // stored as CTRL+A, but blanks or modifiers in another order are questioned.
        const char* offer;   // null: passes without a question
        const char* stored;  // the value written to HotKey.ini
    } cases[] = {
        {0, "shift+ctrl+s", "CTRL+SHIFT+S", "CTRL+SHIFT+S"},
        {2, "CTRL+ENTER", "", ""},
        {3, "81 + enter", "81+ENTER", "81+ENTER"},
        {4, "ABC", "A", "A"},
        {5, "ABC+ENTER", nullptr, "ABC+ENTER"},
        {6, "1234567890123456+ENTER", "123456789012345+ENTER", "123456789012345+ENTER"},
        {7, "PAGEUPX", "PAGEUP", "PAGEUP"},
        {8, "XPAGEUP", "PAGEUP", "PAGEUP"},
        {9, "ctrl+a", nullptr, "CTRL+A"},
        {10, "", nullptr, ""},
        {11, "\x81" "ACTRL+P", "CTRL+P", "CTRL+P"},  // a double-byte character with 'A' as its second byte
    };
    TSetHotkeyDlg dlg(nullptr);
    TModalResult result = mrNone;
    Later act([&] {
        // Letters without ENTER shrink to a single key, so "ABC" is offered as "A", while
        // "ABC+ENTER" passes as a typed sequence. Of sixteen characters before ENTER, fifteen are
        // kept.
        for (const Case& c : cases) {
            // Typed through the cell editor where the input method can carry it.
            if (std::strchr(c.typed, '\x81'))
                dlg.StringGrid1->Cells[1][c.row] = c.typed;
            else
                TypeIntoCell(dlg, c.row, c.typed);
        }
        ClickControl(dlg.Button1);
    });
    result = dlg.ShowModal();
    EXPECT_EQ(result, mrOk);

    std::vector<std::string> offers;
    for (const Case& c : cases)
        if (c.offer) offers.push_back(c.offer);
    // Boxes can be paired with offers by position because OK checks the rows in the order of the
    // table, and a row without an offer brings no box.
    ASSERT_EQ(boxes.size(), offers.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i].caption, "错误");
        EXPECT_EQ(boxes[i].flags & (MB_YESNO | MB_TOPMOST), UINT(MB_YESNO | MB_TOPMOST));
        const std::string tail = "格式不正确。点击“是”将其设置为“" + offers[i] + "”，点击“否”手工修改。";
        EXPECT_NE(boxes[i].text.find(tail), std::string::npos) << i;
    }
    EXPECT_EQ(boxes[0].text, "“闪电图”的快捷键“shift+ctrl+s”格式不正确。点击“是”将其设置为“CTRL+SHIFT+S”，点击“否”手工修改。");

    const std::string file = UserFile("HotKey.ini");
    // Three places must agree after OK: the table in use, the line in HotKey.ini and, where a form
    // was offered, the grid cell.
    for (const Case& c : cases) {
        const HotKeyItem& item = EntryOfRow(c.row);
        EXPECT_EQ(Formatted(item), c.stored) << c.typed;
        const std::string line = "h" + std::to_string(item.id) + "=" + c.stored + "\r\n";
        EXPECT_NE(file.find(line), std::string::npos) << line;
        if (c.offer) {
            EXPECT_EQ(Text(dlg.StringGrid1->Cells[1][c.row]), c.offer);
        }
    }
    // All 83 keys were written; the emptied h10 stays empty at the next load
    // instead of taking its default.
    EXPECT_NE(file.find("h83=F11\r\n"), std::string::npos);
    EXPECT_NE(file.find("h10=\r\n"), std::string::npos);
    // The table is wiped so that the keys found after the next load must come from that load and
    // not from the dialog.
    std::memset(HotKeyTable, 0, sizeof HotKeyTable);
    LoadHotKeys();
    EXPECT_EQ(Formatted(EntryOfRow(10)), "");
    EXPECT_EQ(Formatted(EntryOfRow(0)), "CTRL+SHIFT+S");
}

TEST_F(SmallDialogs, HotKeyEditorNoKeepsItOpenAndCancelLeavesTableAndFileAlone)
{
    LoadHotKeys();
    // Writes the file once, so there is a baseline to compare with after Cancel.
    SaveHotKeys();
    const std::string fileBefore = UserFile("HotKey.ini");
    HotKeyItem tableBefore[HOTKEY_ROOM];
    std::memcpy(tableBefore, HotKeyTable, sizeof tableBefore);

    answer = IDNO;
    TSetHotkeyDlg dlg(nullptr);
    bool stayed = false;
    // OK and Cancel are clicked in one step. The message box is answered inside the first click,
    // so ModalResult can be read between the two before the modal loop looks at it.
    Later act([&] {
        TypeIntoCell(dlg, 0, "ctrl+a");  // h1 passes silently
        TypeIntoCell(dlg, 2, "ABC");     // h2 is questioned, and the user answers No
        ClickControl(dlg.Button1);
        stayed = dlg.Visible && dlg.ModalResult == mrNone && boxes.size() == 1;
        ClickControl(dlg.Button2);
    });
    EXPECT_EQ(dlg.ShowModal(), mrCancel);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "“1分钟线”的快捷键“ABC”格式不正确。点击“是”将其设置为“A”，点击“否”手工修改。");
    // Neither h1, parsed before the refusal, nor anything else changed.
    EXPECT_EQ(std::memcmp(tableBefore, HotKeyTable, sizeof tableBefore), 0);
    EXPECT_EQ(Formatted(EntryOfRow(0)), "0+ENTER");
    EXPECT_EQ(UserFile("HotKey.ini"), fileBefore);
}

TEST_F(SmallDialogs, HotKeyListHoldsTheBuiltInKeysPaddedTo18Bytes)
{
    const std::vector<std::string> lines = BuiltInHotKeyLines();
    ASSERT_EQ(lines.size(), 38u);
    EXPECT_EQ(lines[0], "系统默认快捷键");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "ESC               后退");
    EXPECT_EQ(lines[3], "F1 或 01          成交明细列表");
    EXPECT_EQ(lines[19], "Ctrl  + ← 和 →  闪电图、技术分析图向左、右移动整屏");
    EXPECT_EQ(lines[37], "Ctrl+P            全屏显示");
    // The first two lines are the title and a blank one. From the third on, the key part fills 18
    // bytes: "F1 或 01" is 8 bytes, with two for 或, so 10 blanks follow. Byte 17 must be blank and
    // byte 18 the start of the description.
    for (size_t i = 2; i < lines.size(); ++i) {
        ASSERT_GT(lines[i].size(), 18u) << i;
        EXPECT_EQ(lines[i][17], ' ') << lines[i];
        EXPECT_NE(lines[i][18], ' ') << lines[i];
    }

    Thotkeydlg list(nullptr);
    EXPECT_EQ(Text(list.Caption), "快捷键说明");
    EXPECT_EQ(list.ClientWidth, 402);
    EXPECT_EQ(list.ClientHeight, 336);
    EXPECT_EQ(list.FormStyle, fsStayOnTop);
    EXPECT_TRUE(list.Memo1->ReadOnly);
    ASSERT_EQ(list.Memo1->Lines->Count, 38);
    for (int i = 0; i < 38; ++i) EXPECT_EQ(Text(list.Memo1->Lines->Strings(i)), lines[size_t(i)]);

    int customized = 0;
    list.OnCustomize = [&](TObject*) { ++customized; };
    list.Show();
    // Asks the real window as well, since FormStyle above is just the form's own setting.
    EXPECT_TRUE(GetWindowLongA(list.GetHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    ClickControl(list.Button1);
    EXPECT_EQ(customized, 1);
    ClickControl(list.Button2);  // "确定" hides it
    EXPECT_FALSE(list.Visible);
}

// ---- period order ----

const char* const kDefaultCycle = "0T,11,13,15,115,130,160,1120,1240,0Y,1D,1W,1M,1S,0X";

// Each entry of a stored order is a tick digit followed by a period code: "0T" is 闪电图 unticked,
// "1240" is 240分钟 ticked. Here the list is given back as + or - and the caption, so tick and place
// are compared together.
std::vector<std::string> ListTexts(TCycleOrder& dlg)
{
    std::vector<std::string> out;
    for (int i = 0; i < dlg.XPCheckListBox1->Items->Count; ++i) {
        std::string t = Text(dlg.XPCheckListBox1->Items->Strings(i));
        out.push_back((dlg.XPCheckListBox1->Checked(i) ? "+" : "-") + t);
    }
    return out;
}

TEST_F(SmallDialogs, PeriodOrderDefaultOkWritesNoUserKey)
{
    // The program's own settings already hold the very order the dialog shows, so an unchanged OK
    // has nothing of the user's to store.
    WriteBytes(tree.Path("cfg/Setting.ini"), std::string("[Parameter]\r\nCycleOrder=") + kDefaultCycle + "\r\n");
    ParseCycleOrder(kDefaultCycle, CycleOrder);
    TCycleOrder dlg(nullptr);
    EXPECT_EQ(Text(dlg.Caption), "周期循环次序");
    EXPECT_EQ(ListTexts(dlg), (std::vector<std::string>{"-闪电图", "+1分钟", "+3分钟", "+5分钟", "+15分钟", "+30分钟",
                                                        "+60分钟", "+120分钟", "+240分钟", "-任意分", "+日线", "+周线",
                                                        "+月线", "+季线", "-任意天"}));
    Later act([&] { ClickControl(dlg.XPButton3); });
    EXPECT_EQ(dlg.ShowModal(), mrOk);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(UserFile("Setting.ini").find("CycleOrder"), std::string::npos);
}

TEST_F(SmallDialogs, PeriodOrderNeedsTwoTickedPeriods)
{
    ParseCycleOrder(kDefaultCycle, CycleOrder);
    // A copy by value, compared byte by byte later, shows that the refusal and Cancel leave the
    // order in use alone.
    const CycleOrderTable before = CycleOrder;
    answer = IDOK;
    {
        TCycleOrder dlg(nullptr);
        bool stayed = false;
        Later act([&] {
            for (int i = 0; i < dlg.XPCheckListBox1->Items->Count; ++i) dlg.XPCheckListBox1->Checked(i, false);
            ClickControl(dlg.XPButton3);
            stayed = dlg.Visible && dlg.ModalResult == mrNone;
            ClickControl(dlg.XPButton4);
        });
        EXPECT_EQ(dlg.ShowModal(), mrCancel);
        EXPECT_TRUE(stayed);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "请至少勾选 2 种周期，以实现周期的循环。  ");
    EXPECT_EQ(boxes[0].caption, "错误");
    EXPECT_EQ(boxes[0].flags & (MB_ICONWARNING | MB_TOPMOST), UINT(MB_ICONWARNING | MB_TOPMOST));
    EXPECT_EQ(std::memcmp(&before, &CycleOrder, sizeof before), 0);
    EXPECT_EQ(UserFile("Setting.ini").find("CycleOrder"), std::string::npos);

    // Exactly two ticked: stored.
    TCycleOrder dlg(nullptr);
    Later act([&] {
        // Items 1 and 10 are 1分钟 and 日线. In the stored text these two have the leading 1, as "11"
        // and "1D"; the others stay listed with 0, so their places are not lost.
        for (int i = 0; i < dlg.XPCheckListBox1->Items->Count; ++i) dlg.XPCheckListBox1->Checked(i, i == 1 || i == 10);
        ClickControl(dlg.XPButton3);
    });
    EXPECT_EQ(dlg.ShowModal(), mrOk);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_NE(UserFile("Setting.ini").find("CycleOrder=0T,11,03,05,015,030,060,0120,0240,0Y,1D,0W,0M,0S,0X\r\n"),
              std::string::npos)
        << UserFile("Setting.ini");
    EXPECT_TRUE(CycleOrder.visible[1] && CycleOrder.visible[10]);
    EXPECT_FALSE(CycleOrder.visible[2]);
}

TEST_F(SmallDialogs, PeriodOrderMovesTheSelectedItemWithItsTick)
{
    ParseCycleOrder(kDefaultCycle, CycleOrder);
    TCycleOrder dlg(nullptr);
    Later act([&] {
        TXPCheckListBox* list = dlg.XPCheckListBox1;
        const std::vector<std::string> start = ListTexts(dlg);
        list->ItemIndex = 0;
        ClickControl(dlg.XPButton1);  // the top item stays
        EXPECT_EQ(ListTexts(dlg), start);
        list->ItemIndex = list->Items->Count - 1;
        ClickControl(dlg.XPButton2);  // so does the bottom one
        EXPECT_EQ(ListTexts(dlg), start);
        list->ItemIndex = 0;
        ClickControl(dlg.XPButton2);  // 闪电图 (unticked) down one place
        EXPECT_EQ(ListTexts(dlg)[0], "+1分钟");
        EXPECT_EQ(ListTexts(dlg)[1], "-闪电图");
        EXPECT_EQ(list->ItemIndex, 1);
        // The first move swapped places 0 and 1, so 任意分 is still at 9. Moving it up swaps it with
        // 240分钟, and the stored text has 0Y before 1240.
        list->ItemIndex = 9;
        ClickControl(dlg.XPButton1);  // 任意分 up one place
        EXPECT_EQ(ListTexts(dlg)[8], "-任意分");
        EXPECT_EQ(ListTexts(dlg)[9], "+240分钟");
        ClickControl(dlg.XPButton3);
    });
    EXPECT_EQ(dlg.ShowModal(), mrOk);
    EXPECT_NE(UserFile("Setting.ini").find("CycleOrder=11,0T,13,15,115,130,160,1120,0Y,1240,1D,1W,1M,1S,0X\r\n"),
              std::string::npos)
        << UserFile("Setting.ini");
}

TEST_F(SmallDialogs, PeriodOrderLeavesOutAPositionWithoutAPeriod)
{
    ParseCycleOrder(kDefaultCycle, CycleOrder);
    // Position 3 was 5分钟. The list drops the position instead of showing an empty line, so 14
    // items remain and 15分钟 moves up from place 4 to 3.
    CycleOrder.code[3] = 15;  // no period has code 15
    TCycleOrder dlg(nullptr);
    ASSERT_EQ(dlg.XPCheckListBox1->Items->Count, 14);
    EXPECT_EQ(ListTexts(dlg)[3], "+15分钟");
}

// ---- market selection ----

void AddMarket(int index, const char* name, uint8_t kind, uint8_t status)
{
    MKTINFO info{};
    info.key = uint16_t(1000 + index);
    info.kind = kind;
    std::snprintf(info.name, sizeof info.name, "%s", name);
    std::snprintf(info.code, sizeof info.code, "M%d", index);
    info.capacity = 1;
    MarketInfoTable[index] = info;
    auto* m = new TMarketData(uint8_t(index), info);
    m->status = status;
    MarketTable[index] = m;
    // The count follows the last index added, so markets have to be added from 0 upwards without
    // gaps.
    MarketCount = uint8_t(index + 1);
}

TEST_F(SmallDialogs, MarketPickerListsEveryMarketAndReturnsTheChosenOne)
{
    DeleteAllMarkets();
    AddMarket(0, "上海期货", 1, 2);
    // Kind 9 and the states 3 and 0xFF have no text of their own and must show as 未知; the other
    // values check the mapping.
    AddMarket(1, "九号市场", 9, 3);
    AddMarket(2, "债券市场", 8, 0xFF);
    AddMarket(3, "香港", 6, 1);

    TMarketSelectDlg* dlg = NewForm<TMarketSelectDlg>(nullptr);
    EXPECT_EQ(Text(dlg->Caption), "市场选择");
    TListItems* rows = dlg->XPListView1->Items;
    ASSERT_EQ(rows->Count, 4);
    const char* const expected[4][4] = {{"0", "上海期货", "国内期货", "转码"},
                                        {"1", "九号市场", "未知", "未知"},
                                        {"2", "债券市场", "债券", "未知"},
                                        {"3", "香港", "香港股票", "初始化"}};
    for (int i = 0; i < 4; ++i) {
        TListItem* row = rows->Item(i);
        EXPECT_EQ(Text(row->Caption), expected[i][0]);
        for (int s = 0; s < 3; ++s) EXPECT_EQ(Text(row->SubItems->Strings(s)), expected[i][s + 1]) << i;
    }
    EXPECT_STREQ(MarketStateText(0), "休眠");
    EXPECT_STREQ(MarketKindText(0), "国内股票");

    bool stayed = false;
    Later act([&] {
        ClickControl(dlg->XPButton1);  // nothing selected: stays
        stayed = dlg->Visible && dlg->ModalResult == mrNone;
        // The rectangle is taken from the list itself. A click 20 in from its left edge selects
        // the row, and OK then puts the number 2 into market.
        TRect r = rows->Item(2)->DisplayRect(drBounds);
        wintest::Click(dlg->XPListView1->GetHandle(), r.left + 20, (r.top + r.bottom) / 2);
        ClickControl(dlg->XPButton1);
    });
    EXPECT_EQ(dlg->ShowModal(), mrOk);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(dlg->market, 2);
    delete dlg;
}

TEST_F(SmallDialogs, MarketPickerWithoutMarketsIsEmptyAndOkDoesNothing)
{
    DeleteAllMarkets();
    TMarketSelectDlg* dlg = NewForm<TMarketSelectDlg>(nullptr);
    EXPECT_EQ(dlg->XPListView1->Items->Count, 0);
    bool stayed = false;
    Later act([&] {
        ClickControl(dlg->XPButton1);
        stayed = dlg->Visible && dlg->ModalResult == mrNone;
        ClickControl(dlg->XPButton2);
    });
    EXPECT_EQ(dlg->ShowModal(), mrCancel);
    EXPECT_TRUE(stayed);
    // After Cancel market is still 0, which is also the number of a real market when there is one,
    // so a caller has to look at the modal result first.
    EXPECT_EQ(dlg->market, 0);
    delete dlg;
}

// ---- crash report ----

TEST_F(SmallDialogs, CrashReportIsAnOwnerlessTopMostWindowOnlyItsButtonCloses)
{
    TGlobalErrRptDlg dlg(nullptr);
    EXPECT_EQ(dlg.Init(), 1);
    dlg.SetReportText("/tmp/dump/chenglan_20261216093000.dmp");
    EXPECT_EQ(Text(dlg.Caption), "程序运行出现错误");
    EXPECT_EQ(dlg.ClientWidth, 511);
    EXPECT_EQ(dlg.ClientHeight, 183);
    EXPECT_FALSE(dlg.XPButton1->Enabled);
    EXPECT_EQ(Text(dlg.XPButton1->Caption), "发送报告");
    bool refused = false;
    LONG_PTR style = 0, exStyle = 0;
    // Starts as a value that is not null, so the check for no owner passes only if the step really
    // asked the window.
    HWND owner = reinterpret_cast<HWND>(1);
    // Two steps are needed: the loop gets a turn between them, in which it would end if the close
    // had set a modal result. The refusal is then read on the next turn.
    Later act(std::vector<std::function<void()>>{
        [&] {
            style = GetWindowLongA(dlg.GetHandle(), GWL_STYLE);
            exStyle = GetWindowLongA(dlg.GetHandle(), GWL_EXSTYLE);
            owner = GetWindow(dlg.GetHandle(), GW_OWNER);
            wintest::CloseByUser(dlg.GetHandle());
        },
        [&] {
            refused = dlg.Visible && dlg.ModalResult == mrNone;
            ClickControl(dlg.XPButton2);
        }});
    EXPECT_EQ(dlg.ShowModal(), mrOk);
    EXPECT_TRUE(refused);
    EXPECT_EQ(style & WS_SYSMENU, 0);
    // WS_CAPTION is made of two bits, so the masked value is compared with the whole constant; a
    // test for not zero would accept a window with just a border.
    EXPECT_EQ(style & WS_CAPTION, LONG_PTR(WS_CAPTION));
    EXPECT_NE(exStyle & WS_EX_TOPMOST, 0);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(Text(dlg.Memo1->Text), "/tmp/dump/chenglan_20261216093000.dmp");
    EXPECT_TRUE(dlg.Memo1->ReadOnly);
    // A null text is accepted and empties the memo instead of leaving the old path.
    dlg.SetReportText(nullptr);
    EXPECT_EQ(Text(dlg.Memo1->Text), "");
}

}  // namespace
