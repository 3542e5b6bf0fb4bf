// The indicator editor and the function picker on the offscreen platform:
// the test compile's grid checks and error span, the call templates typed
// into the formula, and the picker's categories.
#include "formula/index_editor.h"

#include "dialog_helpers.h"
#include "formula/vm_index.h"
#include "formula/vm_index_manager.h"
#include "platform/windows/app.h"
#include "platform/windows/dialogs.h"
#include "platform/windows/msgbox.h"
#include "platform/system/shell.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using dialog_helpers::Later;
using dialog_helpers::OpenForm;
using dialog_helpers::Text;

// Exercises the indicator editor mostly by filling its controls and calling its handlers directly,
// without a modal loop. Each test gets a new dialog; Row and the formula box supply the input,
// TestCompile or a button handler processes it, and the outcome is read from the status line, the
// grid and the dialog's own indicator. Message boxes are recorded as "caption|text" and answered
// with OK. The indicator library is a singleton shared by the tests, so it is emptied after each
// one. The picker is tested both alone and through the editor's button.
class IndexEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitApplication(nullptr, nullptr);
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c.caption + "|" + c.text);
            return IDOK;
        });
        dlg = NewForm<TIndexEditorDlg>(Application);
    }
    // The library and the dialog answerer outlive the test. An indicator left behind would still
    // occupy its name in the next test, and a leftover answerer would go on replying.
    void TearDown() override
    {
        delete dlg;
        CVmIndexManager::GetInstance()->RemoveAll();
        SetCommonDialogAnswerer(nullptr);
        testing_support::FailOnMessageBox();
    }
    // Cells are [column][row]: columns 1 to 4 hold name, minimum, maximum and default, and row 1
    // is the first parameter. Values go in as text, so tests can also supply malformed numbers.
    void Row(int r, const char* name, const char* min, const char* max, const char* def)
    {
        dlg->StringGrid1->Cells[1][r] = name;
        dlg->StringGrid1->Cells[2][r] = min;
        dlg->StringGrid1->Cells[3][r] = max;
        dlg->StringGrid1->Cells[4][r] = def;
    }
    std::string Status() const { return Text(dlg->StaticText1->Caption); }
    std::string Formula() const { return Text(dlg->RichEdit1->Text); }

    TIndexEditorDlg* dlg = nullptr;
    std::vector<std::string> boxes;
};

TEST_F(IndexEditor, TheTestCompileChecksEveryParameterRow)
{
    struct Cells {
        const char *name, *min, *max, *def;
    };
    // The status is compared in full, trailing spaces included. Bounds are inclusive (a default of
    // 5 passes in 1..5), and names differing only in case count as repeats, reported for the later
    // row.
    struct Case {
        std::vector<Cells> rows;
        const char* status;
    } cases[] = {
        {{{"A1", "1", "5", "3"}, {"参数", "0", "1", "0"}}, "测试通过。"},
        {{{"_x", "1", "5", "5"}}, "测试通过。"},
        {{{"1A", "1", "5", "3"}},
         "参数 1 名称错误。参数名称只能由字母、汉字、数字和下划线组成，并且首字符不能为数字。  "},
        {{{"N", "1", "5", "3"}, {"A-B", "1", "5", "3"}},
         "参数 2 名称错误。参数名称只能由字母、汉字、数字和下划线组成，并且首字符不能为数字。  "},
        {{{"A B", "1", "5", "3"}},
         "参数 1 名称错误。参数名称只能由字母、汉字、数字和下划线组成，并且首字符不能为数字。  "},
        {{{"Na", "1", "5", "3"}, {"nA", "1", "5", "3"}}, "参数 2 名称与已有参数重复，请使用其它名称。  "},
        {{{"N", "5", "1", "3"}}, "错误。参数 1 的最小值必须小于等于最大值。  "},
        {{{"N", "1", "5", "6"}}, "错误。参数 1 的缺省值必须介于最小值与最大值之间。  "},
        {{{"N", "1", "5", "0.5"}}, "错误。参数 1 的缺省值必须介于最小值与最大值之间。  "},
        {{{"N", "abc", "5", "0"}}, "测试通过。"},  // no number reads as 0
    };
    // The formula uses no parameter, so the outcome depends on the grid alone.
    dlg->RichEdit1->Text = "X:CLOSE;";
    for (const Case& c : cases) {
        // Clears all sixteen rows first, or rows of the previous case would be checked again.
        for (int r = 1; r <= 16; ++r) Row(r, "", "", "", "");
        for (size_t i = 0; i < c.rows.size(); ++i)
            Row(int(i) + 1, c.rows[i].name, c.rows[i].min, c.rows[i].max, c.rows[i].def);
        const bool ok = dlg->TestCompile();
        EXPECT_EQ(ok, std::string(c.status) == "测试通过。") << testing_support::Readable(c.rows[0].name);
        EXPECT_EQ(Status(), c.status) << testing_support::Readable(c.rows.back().name);
    }
    // The last case passed, so the indicator holds its single parameter. Its minimum "abc" reads
    // as 0, which lets the default 0 lie within 0..5 and become the value.
    EXPECT_EQ(dlg->Index()->paramCount, 1u);
    EXPECT_EQ(dlg->Index()->params[0].value, 0);
}

TEST_F(IndexEditor, RowsWithoutANameAreLeftOutAndTheRestMoveUp)
{
    // The formula names both N and M, so it compiles only if M survives the gap in the grid.
    dlg->RichEdit1->Text = "X:MA(CLOSE,N)+M;";
    Row(1, "N", "1", "100", "5");
    // Has numbers but no name; the name alone decides whether a row counts.
    Row(2, "", "7", "8", "7");
    Row(3, "M", "-2.5", "2.5", "0.25");
    ASSERT_TRUE(dlg->TestCompile()) << Status();
    const CVmIndex* index = dlg->Index();
    ASSERT_EQ(index->paramCount, 2u);
    EXPECT_STREQ(index->params[1].name, "M");
    // The grid rows filled here give no step; the compile sets it to 1.
    EXPECT_EQ(index->params[1].step, 1.0);
    EXPECT_EQ(index->params[1].value, 0.25);
    EXPECT_EQ(Text(dlg->StringGrid1->Cells[1][2]), "M");
    EXPECT_EQ(Text(dlg->StringGrid1->Cells[2][2]), "-2.5");
    EXPECT_EQ(Text(dlg->StringGrid1->Cells[4][2]), "0.25");
    // M moved from row 3 to row 2, so its old row must be empty rather than a second copy.
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(Text(dlg->StringGrid1->Cells[c][3]), "") << c;
}

TEST_F(IndexEditor, AFailedCompileSelectsTheErrorSpanAndAnEmptyFormulaIsNotCompiled)
{
    // A comment with Chinese text before the fault: positions are bytes.
    dlg->RichEdit1->Text = "{均线}A:MA(C,5);\nB:A+QQQ(C);";
    EXPECT_FALSE(dlg->TestCompile());
    char message[64];
    int32_t start = 0, length = 0;
    dlg->Index()->GetError(message, &start, &length);
    EXPECT_EQ(Status(), message);
    EXPECT_NE(Status(), "");
    // A zero length would select nothing, and the span checks below would prove little.
    ASSERT_GT(length, 0);
    EXPECT_EQ(dlg->RichEdit1->SelStart, start);
    EXPECT_EQ(dlg->RichEdit1->SelLength, length);
    // Shows that the compiler and the edit box count positions alike: a different count for the
    // Chinese comment would shift the selection off the name.
    EXPECT_EQ(Text(dlg->RichEdit1->SelText), "QQQ");

    dlg->RichEdit1->Text = "";
    EXPECT_FALSE(dlg->TestCompile());
    EXPECT_EQ(Status(), "指标公式不能为空。");
    // The compiler was not asked: the earlier error is still the indicator's.
    dlg->Index()->GetError(message, nullptr, nullptr);
    EXPECT_NE(std::string(message), "指标公式不能为空。");
}

TEST_F(IndexEditor, OkChecksTheNameOfANewIndicatorAndStoresTheFields)
{
    CVmIndexManager* library = CVmIndexManager::GetInstance();
    // Handed to the library and not deleted here; TearDown empties the library.
    auto* taken = new CVmIndex;
    std::strcpy(taken->name, "MACD");
    library->AddIndex(library->AddGroup("趋势"), taken);

    dlg->RichEdit1->Text = "X:C;";
    // The formula is already valid, so it is the name that stops this click. The second click
    // fails because "macd" matches the stored "MACD" without regard to case.
    dlg->Button1Click(nullptr);
    dlg->Edit1->Text = "macd";
    dlg->Button1Click(nullptr);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "错误|请指定指标的名称。  ");
    EXPECT_EQ(boxes[1], "错误|指标名称已被占用，请使用其它名称。  ");
    EXPECT_EQ(dlg->ModalResult, mrNone);

    dlg->Edit1->Text = "MYIDX";
    dlg->Edit2->Text = "我的指标";
    dlg->CheckBox1->Checked = true;
    // Called by hand to run the handler that enables the password edit.
    dlg->CheckBox1Click(nullptr);
    EXPECT_TRUE(dlg->Edit3->Enabled);
    dlg->Edit3->Text = "pw";
    dlg->RadioButton2->Checked = true;
    EXPECT_TRUE(dlg->CheckBox2->Visible);
    dlg->CheckBox2->Checked = true;
    dlg->TabControl1->TabIndex = 1;
    dlg->TabControl1Change(nullptr);
    EXPECT_TRUE(dlg->Memo1->Visible);
    EXPECT_FALSE(dlg->RichEdit1->Visible);
    dlg->Memo1->Text = "用法";
    // A VCL button with a modal result sets it on the form before its click handler runs. Calling
    // the handler directly skips that step, so it is done here; a successful check must leave it
    // in place.
    dlg->ModalResult = mrOk;
    dlg->Button1Click(nullptr);
    EXPECT_EQ(dlg->ModalResult, mrOk);
    const CVmIndex* index = dlg->Index();
    EXPECT_STREQ(index->name, "MYIDX");
    EXPECT_STREQ(index->title, "我的指标");
    EXPECT_STREQ(index->password, "pw");
    // One bit from each choice above: the password check box, placement 1 from RadioButton2, and
    // the overlay from CheckBox2.
    EXPECT_EQ(index->flags, VMINDEX_PASSWORD | 1u | VMINDEX_RELATIVE_OVERLAY);
    // Both pages are stored, although the formula page is hidden at this point.
    EXPECT_STREQ(index->formula, "X:C;");
    EXPECT_STREQ(index->notes, "用法");
}

TEST_F(IndexEditor, AnExistingIndicatorKeepsItsNameAndSystemFlagThroughAFailedTest)
{
    CVmIndex source;
    std::strcpy(source.name, "BOLL");
    std::strcpy(source.password, "secret");
    // The 2 is the placement shown by RadioButton3, for which CheckBox2 stays hidden.
    source.flags = VMINDEX_SYSTEM | VMINDEX_PASSWORD | 2;
    ASSERT_TRUE(source.Compile("MID:MA(C,20);", 1));
    source.SetNotes("说明");
    dlg->LoadIndex(source);
    EXPECT_EQ(Text(dlg->Edit1->Text), "BOLL");
    EXPECT_FALSE(dlg->Edit1->Enabled);
    EXPECT_TRUE(dlg->RadioButton3->Checked);
    EXPECT_FALSE(dlg->CheckBox2->Visible);
    EXPECT_TRUE(dlg->CheckBox1->Checked);
    EXPECT_EQ(Text(dlg->Memo1->Text), "说明");

    // Breaks the formula on purpose: the failed compile must not cost the indicator its name,
    // system flag or placement, which are checked after OK.
    dlg->RichEdit1->Text = "MID:MA(C,;";
    EXPECT_FALSE(dlg->TestCompile());
    dlg->RichEdit1->Text = "MID:MA(C,30);";
    // Unchecking the password empties it and clears its flag.
    dlg->CheckBox1->Checked = false;
    // No TestCompile comes before this for the new formula, so the handler itself must bring it
    // into the indicator.
    dlg->Button1Click(nullptr);
    EXPECT_TRUE(boxes.empty());  // no name checks for an existing indicator
    const CVmIndex* index = dlg->Index();
    EXPECT_STREQ(index->name, "BOLL");
    EXPECT_STREQ(index->password, "");
    EXPECT_EQ(index->flags, VMINDEX_SYSTEM | 2u);
    EXPECT_STREQ(index->formula, "MID:MA(C,30);");
}

TEST_F(IndexEditor, TemplatesPutTheCaretWhereTheUserTypesNextInOneUndoStep)
{
    struct Case {
        const char* name;
        const char* text;
        int caret;  // from the start of the insertion
    } cases[] = {
        {"MA", "MA(,)", 3},
        {"CLOSE", "CLOSE", 5},
        {"VERTLINE", "VERTLINE()", 9},
        {"ISCONTRACT", "ISCONTRACT('')", 12},
        {"DRAWTEXT", "DRAWTEXT(,,'')", 9},
        {"STICKLINE", "STICKLINE(,,,,)", 10},
        {"COLORRGB", "COLORRGB(,,)", 9},
        {"LINETHICK", ",LINETHICK", 10},
        {"AND", " AND ", 5},
        {"REFLINE", "REFLINE:;", 8},
        {"{}", "{}", 1},
        {"\"\"", "\"$\"", 1},
        {"<=", "<=", 2},
        {"MAX", "MAX(,)", 4},
    };
    dlg->Show();
    for (const Case& c : cases) {
        IndexFunctionEntry entry{};
        // A case may name a function or a language item such as AND, so the second list is
        // searched when the first has no match. If neither has it, the entry stays zeroed and the
        // name check below stops the test.
        if (!FindIndexFunctionEntry(c.name, &entry)) {
            for (const IndexFunctionEntry& e : IndexLanguageItems)
                if (std::strcmp(e.name, c.name) == 0) entry = e;
        }
        ASSERT_STREQ(entry.name, c.name);
        dlg->RichEdit1->Text = "X:1;\n";
        // Drops any undo step left by setting the text, so that the single Undo below can only
        // revert the insertion.
        dlg->RichEdit1->ClearUndo();
        dlg->RichEdit1->SelStart = 5;
        dlg->InsertFunction(entry);
        EXPECT_EQ(Formula(), std::string("X:1;\n") + c.text) << c.name;
        // The text before the insertion is 5 characters long, so for MA the caret belongs at 5 + 3
        // = 8, just after the opening bracket.
        EXPECT_EQ(dlg->RichEdit1->SelStart, 5 + c.caret) << c.name;
        EXPECT_EQ(dlg->RichEdit1->SelLength, 0) << c.name;
        ASSERT_TRUE(dlg->RichEdit1->CanUndo()) << c.name;
        dlg->RichEdit1->Undo();
        EXPECT_EQ(Formula(), "X:1;\n") << c.name;
    }

    // Colours: pure red as the picked COLORREF, inserted after the caret.
    SetCommonDialogAnswerer([](const CommonDialogCall& call) {
        CommonDialogAnswer a;
        // Confirms colour dialogs only; any other kind would count as cancelled.
        a.ok = call.kind == CommonDialogKind::Colour;
        a.colour = 0x0000FF;
        return a;
    });
    dlg->RichEdit1->Text = "X:C";
    dlg->RichEdit1->SelStart = 3;
    dlg->Button5Click(nullptr);
    EXPECT_EQ(Formula(), "X:C,COLOR0000FF");
    // The 12 characters of ",COLOR0000FF" go in at 3, which puts the caret at 15.
    EXPECT_EQ(dlg->RichEdit1->SelStart, 15);
    // A COLORREF keeps red in its lowest byte, and the text is that number as six hex digits in
    // the same order, without the zero top byte.
    EXPECT_EQ(IndexColorText(0x00A0B0C0), ",COLORA0B0C0");
    // Not on the notes page.
    dlg->TabControl1->TabIndex = 1;
    dlg->Button5Click(nullptr);
    EXPECT_EQ(Formula(), "X:C,COLOR0000FF");
    dlg->Hide();
}

TEST_F(IndexEditor, ThePickerListsEachCategoryAndItsChoiceIsInserted)
{
    auto* picker = NewForm<TIndexFunctionDlg>(Application);
    const int all = picker->ListBox2->Items->Count;
    // The picker opens on the full list: the functions and the language items together.
    EXPECT_EQ(all, GetIndexFunctionCount() + IndexLanguageItemCount);
    EXPECT_EQ(picker->ListBox2->ItemIndex, 0);
    EXPECT_NE(picker->Chosen().name[0], 0);

    picker->ListBox1->ItemIndex = 9;
    // Setting ItemIndex from code raises no click event in the VCL, so the handler that refills
    // the list is called directly.
    picker->ListBox1Click(nullptr);
    ASSERT_EQ(picker->ListBox2->Items->Count, 15);
    std::vector<std::string> lines;
    for (int i = 0; i < 15; ++i) lines.push_back(Text(picker->ListBox2->Items->Strings(i)));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "<>              不等。"), lines.end());

    picker->ListBox1->ItemIndex = 4;
    picker->ListBox1Click(nullptr);
    ASSERT_EQ(picker->ListBox2->Items->Count, 29);
    bool rgb = false;
    for (int i = 0; i < 29; ++i) {
        const std::string line = Text(picker->ListBox2->Items->Strings(i));
        // A starts-with test. The space after the name keeps a longer name beginning with COLORRGB
        // from matching.
        rgb = rgb || line.rfind("COLORRGB ", 0) == 0;
        // Name padded to 16, then a summary of at most 47 bytes.
        EXPECT_LE(line.size(), 16u + 47u) << testing_support::Readable(line);
    }
    EXPECT_TRUE(rgb);
    delete picker;

    // Through the button: choose VERTLINE in "绘图" and confirm.
    dlg->RichEdit1->Text = "";
    std::string help;
    // Queued first because Button4Click returns only after the picker has closed.
    Later act([&] {
        auto* p = OpenForm<TIndexFunctionDlg>();
        ASSERT_NE(p, nullptr);
        p->ListBox1->ItemIndex = 4;
        p->ListBox1Click(nullptr);
        for (int i = 0; i < p->ListBox2->Items->Count; ++i)
            if (Text(p->ListBox2->Items->Strings(i)).rfind("VERTLINE ", 0) == 0) p->ListBox2->ItemIndex = i;
        p->ListBox2Click(nullptr);
        // Copied out while the picker is open, to be checked after the button handler returns.
        help = Text(p->Memo1->Text);
        p->ModalResult = mrOk;
    });
    dlg->Button4Click(nullptr);
    EXPECT_EQ(Formula(), "VERTLINE()");
    EXPECT_EQ(dlg->RichEdit1->SelStart, 9);
    EXPECT_EQ(help, "绘制垂直线。\n用法：VERTLINE(CON)\n参数：CON可为变量或常数。\n说明：当CON不为0时绘制垂直线。");
}

TEST_F(IndexEditor, TheHelpPageGoesToTheBrowserAndAFailureIsTold)
{
    std::vector<std::string> opened;
    SetUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        // The address is added before the test, so the first call sees a size of 1 and succeeds,
        // while the second sees 2 and fails. That is why two clicks give one box.
        return opened.size() == 1;
    });
    dlg->Button6Click(nullptr);
    dlg->Button6Click(nullptr);
    // The opener refers to the local vector and must be removed before that goes out of scope.
    SetUrlOpener(nullptr);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], IndexHelpAddress);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "错误|无法启动浏览器。  ");
}

}  // namespace
