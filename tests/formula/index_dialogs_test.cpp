// The parameter, reference-line and text-input dialogs on the offscreen
// platform, answered by clicks.
#include "later.h"
#include "formula/index_dialogs.h"

#include "formula/vm_index.h"
#include "platform/testing.h"
#include "platform/windows/app.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "test_support.h"
#include "vcl/extctrls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {


// Drives the parameter, reference-line and text dialogs through their own modal loops, and checks
// the password comparison on its own. The fixture records message boxes as "caption|text" and
// replies with the answer the test has set. A dialog test builds the form over a CVmIndex, queues
// its typing and clicks in a Later, and then calls ShowModal, which returns once one of those
// clicks or keys has closed the form. The checks after it read the form, the index and the
// recorded boxes, so the form is deleted last.
void AddParam(CVmIndex* index, const char* name, double min, double max, double def, double value)
{
    // Value-initialised, so members not set below are zero.
    CVmIndexParam p{};
    std::strcpy(p.name, name);
    p.minValue = min;
    p.maxValue = max;
    p.defaultValue = def;
    p.value = value;
    index->AddParam(p);
}

std::string Text(const AnsiString& s) { return std::string(s.c_str()); }

class IndexDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitApplication(nullptr, nullptr);
        // The answerer captures the fixture through this, so TearDown must end its use. It reads
        // answer at each call, which lets a test change the reply between two clicks.
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c.caption + "|" + c.text);
            return answer;
        });
    }
    void TearDown() override { testing_support::FailOnMessageBox(); }

    std::vector<std::string> boxes;
    int answer = IDOK;
};

TEST_F(IndexDialogs, AnIndicatorWithoutParametersShowsOnlyTheNoteAndACentredOk)
{
    CVmIndex index;
    std::strcpy(index.name, "K");
    auto* dlg = NewForm<TIndexParamDlg>(Application, &index, int8_t(8));
    EXPECT_EQ(Text(dlg->Caption), "K 指标参数（日线）");
    EXPECT_TRUE(dlg->Labels[0]->Visible);
    EXPECT_EQ(Text(dlg->Labels[0]->Caption), "此指标无需设置参数。");
    for (int i = 1; i < 16; ++i) EXPECT_FALSE(dlg->Labels[i]->Visible) << i;
    for (int i = 0; i < 16; ++i) EXPECT_FALSE(dlg->Edits[i]->Visible) << i;
    EXPECT_FALSE(dlg->CheckBox1->Visible);
    EXPECT_FALSE(dlg->Memo1->Visible);
    EXPECT_FALSE(dlg->Button2->Visible);
    EXPECT_FALSE(dlg->Button3->Visible);
    EXPECT_TRUE(dlg->Button1->Visible);
    // Both halvings drop a remainder, so an odd width can put the two centres one pixel apart;
    // hence the tolerance of 1.
    const int centre = dlg->Button1->Left + dlg->Button1->Width / 2;
    EXPECT_NEAR(centre, dlg->ClientWidth / 2, 1);
    EXPECT_EQ(dlg->Button1->Top, dlg->Labels[0]->Top + dlg->Labels[0]->Height + 8);
    // Queued before ShowModal, since that call does not return while the dialog is open.
    Later act([&] { wintest::Click(dlg->Button1->Handle, 5, 5); });
    EXPECT_EQ(dlg->ShowModal(), mrOk);
    delete dlg;
}

TEST_F(IndexDialogs, ParameterValuesOutsideTheirRangeAreCorrectedOrLeftToTheUser)
{
    CVmIndex index;
    std::strcpy(index.name, "MACD");
    AddParam(&index, "SHORT", 1, 100, 12, 12);
    AddParam(&index, "LONG", 1, 100, 26, 26);
    AddParam(&index, "M", 1, 100, 9, 9);
    index.SetNotes("说明文字");

    auto* dlg = NewForm<TIndexParamDlg>(Application, &index, int8_t(5));
    EXPECT_EQ(Text(dlg->Caption), "MACD 指标参数（15分）");
    EXPECT_EQ(Text(dlg->Labels[1]->Caption), "LONG:");
    EXPECT_EQ(Text(dlg->Edits[0]->Text), "12");
    EXPECT_TRUE(dlg->Edits[2]->Visible);
    EXPECT_FALSE(dlg->Edits[3]->Visible);
    EXPECT_EQ(Text(dlg->Memo1->Text), "说明文字");
    // Edits of both columns begin 3 pixels after the widest label.
    int widest = 0;
    for (int i = 0; i < 3; ++i) widest = std::max(widest, int(dlg->Labels[i]->Width));
    EXPECT_EQ(dlg->Edits[0]->Left, dlg->Labels[0]->Left + widest + 3);
    // With three parameters the check box follows the third edit, not the last of the sixteen.
    EXPECT_EQ(dlg->CheckBox1->Top, dlg->Edits[2]->Top + dlg->Edits[2]->Height + 11);

    // 0 for 1..100: Yes keeps the dialog open.
    answer = IDYES;
    // Taken inside the queued action: once ShowModal has returned, ModalResult holds the final
    // mrOk and no longer tells what the first click did.
    TModalResult afterYes = mrNone;
    std::string emptyBox;
    Later act([&] {
        dlg->Edits[0]->Text = "0";
        wintest::Click(dlg->Button1->Handle, 5, 5);
        afterYes = dlg->ModalResult;
        // An empty edit keeps it open whatever the others hold.
        answer = IDNO;
        // Edits[0] still holds "0" here, yet the last box shown must be the one about the empty
        // edit.
        dlg->Edits[1]->Text = "";
        wintest::Click(dlg->Button1->Handle, 5, 5);
        emptyBox = boxes.back();
        // No: corrected to the minimum, and the dialog closes.
        dlg->Edits[1]->Text = "500";
        wintest::Click(dlg->Button1->Handle, 5, 5);
    });
    EXPECT_EQ(dlg->ShowModal(), mrOk);
    EXPECT_EQ(afterYes, mrNone);
    EXPECT_EQ(emptyBox, "错误|参数值不能留空。  ");
    EXPECT_EQ(Text(dlg->Edits[0]->Text), "1");
    // A value is moved to the nearer bound: 0 in 1..100 became 1 above, and 500 becomes 100 here.
    EXPECT_EQ(Text(dlg->Edits[1]->Text), "100");
    // A lower bound, not an exact count: parameter 1 is still out of range at the second click and
    // may be asked about again. Only the first and last boxes have a certain place.
    ASSERT_GE(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], "警告|参数 1 超出了允许的取值范围，是否进行修改？如果点击“否”程序将自动修正。");
    EXPECT_EQ(boxes.back(), "警告|参数 2 超出了允许的取值范围，是否进行修改？如果点击“否”程序将自动修正。");

    // "恢复默认值".
    dlg->Button3Click(nullptr);
    // The default 26 replaces the corrected 100.
    EXPECT_EQ(Text(dlg->Edits[1]->Text), "26");
    delete dlg;
}

TEST_F(IndexDialogs, ReferenceLineCellsGiveAtMostOneNumberEach)
{
    struct Case {
        const char* cell;
        bool found;
        double value;
        int32_t decimals;
    } cases[] = {
        {"50", true, 50, 0},     {"50.0", true, 50, 1},   {"-50", true, -50, 0}, {"80%", true, 80, 0},
        {"+5-3", true, 5, 0},    {" -12.50 x", true, -12.5, 2}, {"abc", false, 0, 0}, {"", false, 0, 0},
        {"1.2.3", true, 1.2, 1}, {"-", true, 0, 0},       {"x.", true, 0, 0},
    };
    // The first number in the cell counts and reading stops where it ends: "1.2.3" gives 1.2 with
    // one decimal, "+5-3" gives 5. Trailing zeros count as decimals, so " -12.50 x" has two. A
    // lone sign or point is still found, as 0.
    for (const Case& c : cases) {
        // No case expects -1, so an output left unwritten shows up as a mismatch.
        double v = -1;
        int32_t d = -1;
        EXPECT_EQ(ParseRefLineCell(c.cell, &v, &d), c.found) << c.cell;
        if (!c.found) continue;
        EXPECT_EQ(v, c.value) << c.cell;
        EXPECT_EQ(d, c.decimals) << c.cell;
    }

    CVmIndex index;
    index.AddRefLine(20, 0);
    index.AddRefLine(80.5, 1);
    auto* dlg = NewForm<TIndexRefLineDlg>(Application, &index);
    EXPECT_EQ(Text(dlg->StringGrid1->Cells[0][0]), " 序号");
    EXPECT_EQ(Text(dlg->StringGrid2->Cells[0][8]), "  16");
    EXPECT_EQ(Text(dlg->StringGrid1->Cells[1][2]), "80.5");
    dlg->StringGrid1->Cells[1][1] = "50";
    dlg->StringGrid1->Cells[1][2] = "50.0";
    dlg->StringGrid1->Cells[1][3] = "-50";
    dlg->StringGrid2->Cells[1][1] = "80%";
    dlg->StringGrid2->Cells[1][2] = "+5-3";
    dlg->StringGrid2->Cells[1][3] = "letters";
    Later act([&] { wintest::Click(dlg->Button1->Handle, 5, 5); });
    EXPECT_EQ(dlg->ShowModal(), mrOk);
    // Six cells give four lines: "50.0" equals the earlier 50 and is dropped, and "letters" holds
    // no number. The first 50 keeps its 0 decimals.
    ASSERT_EQ(index.refLineCount, 4u);
    const double values[] = {50, -50, 80, 5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(index.refLines[i].value, values[i]) << i;
        EXPECT_EQ(index.refLines[i].decimals, 0) << i;
    }
    delete dlg;
}

TEST_F(IndexDialogs, EnterAndEscapeInAGridActAsTheDialogsButtons)
{
    // Shared by both passes, so the Escape pass opens with the lines that Enter stored.
    CVmIndex index;
    index.AddRefLine(20, 0);
    for (WORD key : {WORD(VK_RETURN), WORD(VK_ESCAPE)}) {
        auto* dlg = NewForm<TIndexRefLineDlg>(Application, &index);
        dlg->StringGrid2->Cells[1][1] = "75";
        // When the key left the dialog open, the next turn of its loop ends it
        // (after the key's own messages, whatever the machine's speed), and the
        // Enter case fails.
        std::unique_ptr<Later> stop;
        // The second Later is made only after the key press, so that it queues behind the key's
        // messages. It is kept in stop because it must outlive the lambda that creates it.
        Later act([&] {
            wintest::PressKey(dlg->StringGrid2->Handle, key);
            stop = std::make_unique<Later>([&] {
                // Leaves a result set by the key alone; mrAbort matches neither expected result.
                if (dlg->ModalResult == mrNone) dlg->ModalResult = mrAbort;
            });
        });
        const TModalResult result = dlg->ShowModal();
        EXPECT_EQ(result, key == VK_RETURN ? mrOk : mrCancel) << key;
        delete dlg;
    }
    ASSERT_EQ(index.refLineCount, 2u);  // Enter took the grids' lines
    EXPECT_EQ(index.refLines[0].value, 20);
    EXPECT_EQ(index.refLines[1].value, 75);
}

TEST_F(IndexDialogs, TheTextPromptHidesWhatItIsNotGiven)
{
    auto* dlg = NewForm<TInputTextDlg>(Application);
    EXPECT_TRUE(dlg->CheckBox1->Checked);
    dlg->Setup("输入密码", "请输入指标 A 的密码:", "所有加密指标均使用此密码", 1, 31);
    EXPECT_EQ(Text(dlg->Caption), "输入密码");
    EXPECT_EQ(Text(dlg->Label1->Caption), "请输入指标 A 的密码:");
    EXPECT_TRUE(dlg->CheckBox1->Visible);
    EXPECT_EQ(Text(dlg->CheckBox1->Caption), "所有加密指标均使用此密码");
    EXPECT_EQ(dlg->Edit1->PasswordChar, '*');
    EXPECT_EQ(dlg->Edit1->MaxLength, 31);
    bool focused = false;
    Later act([&] {
        // Focus can only be asked for while the dialog is open, so it is recorded here and checked
        // after ShowModal.
        focused = wintest::HoldsKeyboard(dlg->Edit1->Handle);
        dlg->Edit1->Text = "secret";
        dlg->CheckBox1->Checked = false;
        wintest::Click(dlg->Button1->Handle, 5, 5);
    });
    EXPECT_EQ(dlg->ShowModal(), mrOk);
    EXPECT_TRUE(focused);
    EXPECT_EQ(Text(dlg->Edit1->Text), "secret");

    // Shown again: the text is emptied, the check box keeps its state.
    dlg->Setup("分钟数", "请输入:", nullptr, 2, -1);
    EXPECT_FALSE(dlg->Edit1->Visible);
    EXPECT_FALSE(dlg->CheckBox1->Visible);
    EXPECT_FALSE(dlg->CheckBox1->Checked);
    EXPECT_EQ(Text(dlg->Edit1->Text), "");
    EXPECT_EQ(dlg->Edit1->PasswordChar, '\0');
    EXPECT_EQ(dlg->Edit1->MaxLength, 0);
    delete dlg;
}

TEST(IndexPasswords, CompareWithoutCaseOverTheWholeField)
{
    char stored[32] = {};
    // The hex escape ends at z because z is no hex digit; a letter from a to f there would be read
    // as part of the byte.
    std::strcpy(stored, "Ab1\xB0\xA1z");  // a double-byte character inside
    struct Case {
        std::string typed;
        bool match;
    };
    // Letters match in either case, but a changed trail byte, a missing last letter or an extra
    // one does not. The 40-character entry is longer than the whole 32-byte field.
    for (const Case& c : {Case{"ab1\xB0\xA1Z", true}, Case{"AB1\xB0\xA1z", true}, Case{"Ab1\xB0\xC1z", false},
                          Case{"Ab1\xB0\xA1", false}, Case{"Ab1\xB0\xA1zz", false}, Case{"", false},
                          Case{std::string(40, 'a'), false}})
        EXPECT_EQ(IndexPasswordMatches(c.typed, stored), c.match) << c.typed;
    char empty[32] = {};
    EXPECT_TRUE(IndexPasswordMatches("", empty));
    // The trail byte of a double-byte character is not folded: 0xB0 0x41
    // and 0xB0 0x61 are two characters.
    char trail[32] = {};
    // 0x41 and 0x61 are the codes of A and a, so folding byte by byte would wrongly make these two
    // equal.
    std::strcpy(trail, "\xB0\x41");
    EXPECT_FALSE(IndexPasswordMatches("\xB0\x61", trail));
}

}  // namespace
