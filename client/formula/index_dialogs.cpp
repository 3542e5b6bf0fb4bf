/*
 * Builds the dialogs for an indicator's parameters, its reference lines and its password, with the
 * controls created in code. The parameter dialog checks and corrects the text in its edits without
 * writing to the index, whereas the reference-line dialog replaces the index's lines when OK is
 * pressed. The text dialog is set up through Setup before it is shown, as AskIndexPassword does in
 * its loop. A handler that finds bad input sets ModalResult back to mrNone, which keeps the dialog
 * open.
 */
#include "formula/index_dialogs.h"

#include "formula/vm_index.h"
#include "foundation/modal_flags.h"
#include "platform/base/gbk.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "vcl/make_control.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Enter or Escape typed in a reference-line grid, acted on by the dialog.
constexpr UINT UM_GRID_KEY = WM_USER + 0x3A2;

// The limit counts bytes, not characters.
std::string Cut(const AnsiString& text, size_t limit)
{
    std::string s = text.c_str();
    if (s.size() > limit) s.resize(limit);
    return s;
}

}  // namespace

// A code outside 0 to 14 gives an empty text, not null, so the result can go straight into a
// format string.
const char* PeriodCodeName(int period)
{
    static const char* const names[15] = {"即时", "1分", "3分",  "任意分", "5分",   "15分",   "30分", "60分",
                                          "日线", "周线", "月线", "季线",   "任意天", "120分", "240分"};
    return period >= 0 && period < 15 ? names[period] : "";
}

// ---- TIndexParamDlg ----

TIndexParamDlg::TIndexParamDlg(TComponent* owner, CVmIndex* ix, int8_t periodCode)
    : TForm(owner), index(ix), period(periodCode), used(0)
{
    Name = "IndexParamDlg";
    Caption = "指标参数";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 324;
    ClientHeight = 412;
    for (int i = 0; i < 16; ++i) {
        // Fields run left to right, then down: i = 5 lands in the right column of the third row.
        // The layout code below relies on this order.
        const int column = i % 2, row = i / 2;
        char name[24], text[24];
        std::snprintf(name, sizeof name, "Label%d", i + 1);
        std::snprintf(text, sizeof text, "P%d:", i + 1);
        Labels[i] = MakeControl<TLabel>(this, name, 12 + column * 156, 16 + row * 28, 40, 16, text);
        std::snprintf(name, sizeof name, "Edit%d", i + 1);
        Edits[i] = MakeControl<TEdit>(this, name, 80 + column * 156, 12 + row * 28, 70, 21);
        Edits[i]->MaxLength = 63;
    }
    CheckBox1 = MakeControl<TCheckBox>(this, "CheckBox1", 12, 240, 200, 17, "应用到所有周期");
    Memo1 = MakeControl<TMemo>(this, "Memo1", 12, 268, 300, 100);
    Memo1->ReadOnly = true;
    Memo1->ScrollBars = ssVertical;
    Button3 = MakeControl<TButton>(this, "Button3", 12, 376, 90, 25, "恢复默认值");
    Button1 = MakeControl<TButton>(this, "Button1", 156, 376, 75, 25, "确定");
    Button1->Default = true;
    Button1->ModalResult = mrOk;
    Button2 = MakeControl<TButton>(this, "Button2", 237, 376, 75, 25, "取消");
    Button2->Cancel = true;
    Button2->ModalResult = mrCancel;
    Button1->OnClick = Handler(this, &TIndexParamDlg::Button1Click);
    Button3->OnClick = Handler(this, &TIndexParamDlg::Button3Click);

    // Without an index used stays 0, so the button handlers loop over nothing and do not touch the
    // null pointer.
    if (!index) return;
    char caption[128];
    std::snprintf(caption, sizeof caption, "%.16s 指标参数（%s）", index->name, PeriodCodeName(period));
    Caption = caption;

    // The form has 16 fields; parameters beyond that are not shown.
    used = index->paramCount <= 16 ? index->paramCount : 16;
    int widest = 0;
    for (uint32_t i = 0; i < used; ++i) {
        char text[40];
        std::snprintf(text, sizeof text, "%.31s:", index->params[i].name);
        Labels[i]->Caption = text;
        Edits[i]->Text = FloatToStr(index->params[i].value);
        if (Labels[i]->Width > widest) widest = Labels[i]->Width;
    }
    // The left column's edits begin 3 pixels after the widest label; the
    // right column's move with them.
    const int d = Edits[0]->Left - Labels[0]->Left - widest - 3;
    // Left moves by d and the width grows by d, so the right edges stay put. With the left label
    // at 12, the edit at 80 and a widest label of 50, d is 15: the edit starts at 65 and is 85
    // wide, still ending at 150.
    for (uint32_t i = 0; i < used; ++i) Edits[i]->SetBounds(Edits[i]->Left - d, Edits[i]->Top, Edits[i]->Width + d, Edits[i]->Height);
    for (uint32_t i = used; i < 16; ++i) {
        Labels[i]->Visible = false;
        Edits[i]->Visible = false;
    }

    if (used > 0) {
        if (index->notes) Memo1->Text = index->notes;
        // Rounds down to the left field of the last used row: both 5 and 6 parameters give
        // Edits[4]. The controls below move up to close the gap left by hidden rows.
        const TEdit* lastRow = Edits[(used - 1) / 2 * 2];
        CheckBox1->Top = lastRow->Top + lastRow->Height + 11;
        Memo1->Top = CheckBox1->Top + 27;
        const int buttons = Memo1->Top + Memo1->Height + 8;
        for (TButton* b : {Button1, Button2, Button3}) b->Top = buttons;
        Height = buttons + Button1->Height + 40;
    } else {
        // With no parameters the loop above has hidden this label along with the others. It is
        // shown again to carry the message, and only the OK button remains, centred below it.
        Labels[0]->Visible = true;
        Labels[0]->Caption = "此指标无需设置参数。";
        CheckBox1->Visible = false;
        Memo1->Visible = false;
        Button2->Visible = false;
        Button3->Visible = false;
        Button1->Top = Labels[0]->Top + Labels[0]->Height + 8;
        Button1->Left = (ClientWidth - Button1->Width) / 2;
        Button1->TabOrder = 0;
        Height = Button1->Top + Button1->Height + 40;
    }
}

// Checks the fields in order and stops at the first one the user has to correct. Corrections
// already made to earlier fields stay in their edits.
void TIndexParamDlg::Button1Click(TObject*)
{
    for (uint32_t i = 0; i < used; ++i) {
        TEdit* edit = Edits[i];
        const std::string text = Cut(edit->Text, 63);
        if (text.empty()) {
            MessageBoxA(Handle, "参数值不能留空。  ", "错误", MB_OK | MB_ICONERROR);
            edit->SetFocus();
            // The button has already given the form mrOk when this handler runs; mrNone takes it
            // back, so the dialog does not close.
            ModalResult = mrNone;
            return;
        }
        const double v = std::strtod(text.c_str(), nullptr);  // no number reads as 0
        const CVmIndexParam& p = index->params[i];
        if (v > p.maxValue || v < p.minValue) {
            char question[160];
            std::snprintf(question, sizeof question,
                          "参数 %u 超出了允许的取值范围，是否进行修改？如果点击“否”程序将自动修正。", i + 1);
            if (MessageBoxA(Handle, question, "警告", MB_YESNO | MB_ICONWARNING) == IDYES) {
                edit->SetFocus();
                ModalResult = mrNone;
                return;
            }
            // On No the nearer limit is put in and the check goes on: with a range of 1 to 100,
            // 250 becomes 100 and -3 becomes 1.
            edit->Text = FloatToStr(v < p.minValue ? p.minValue : p.maxValue);
        }
    }
}

void TIndexParamDlg::Button3Click(TObject*)
{
    // Only the edits change, so Cancel still leaves the index as it was.
    for (uint32_t i = 0; i < used; ++i) Edits[i]->Text = FloatToStr(index->params[i].defaultValue);
}

// ---- TIndexRefLineDlg ----

bool ParseRefLineCell(const char* text, double* value, int32_t* decimals)
{
    // Leading characters that cannot begin a number are skipped, and reading stops at the first
    // one that does not fit. "abc-12.50x" gives -12.5 with 2 decimals, since typed zeros count;
    // "1.2.3" gives 1.2 and "5-3" gives 5.
    const char* p = text;
    while (*p && !(*p == '+' || *p == '-' || *p == '.' || (*p >= '0' && *p <= '9'))) ++p;
    std::string number;
    bool point = false;
    int32_t after = 0;
    for (; *p; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            if (point) ++after;
        } else if ((c == '+' || c == '-') && number.empty()) {
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        number.push_back(c);
    }
    // A cell without a number leaves both outputs as they were, and the caller passes over it.
    if (number.empty()) return false;
    *value = std::strtod(number.c_str(), nullptr);  // a lone sign or point reads as 0
    *decimals = after;
    return true;
}

TIndexRefLineDlg::TIndexRefLineDlg(TComponent* owner, CVmIndex* ix) : TForm(owner), index(ix)
{
    Name = "IndexRefLineDlg";
    Caption = "参考线";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 304;
    ClientHeight = 220;
    TStringGrid* grids[2];
    for (int g = 0; g < 2; ++g) {
        char name[24];
        std::snprintf(name, sizeof name, "StringGrid%d", g + 1);
        TStringGrid* grid = MakeControl<TStringGrid>(this, name, 8 + g * 148, 8, 146, 170);
        grid->ColCount = 2;
        grid->RowCount = 9;
        grid->FixedCols = 1;
        grid->FixedRows = 1;
        grid->DefaultRowHeight = 18;
        grid->ColWidths[0] = 40;
        grid->ColWidths[1] = 100;
        TGridOptions options = grid->Options;
        options << goEditing;
        grid->Options = options;
        grid->Cells[0][0] = " 序号";
        grid->Cells[1][0] = " 值";
        for (int r = 1; r <= 8; ++r) {
            char number[8];
            std::snprintf(number, sizeof number, "%4d", g * 8 + r);
            grid->Cells[0][r] = number;
            const uint32_t line = uint32_t(g * 8 + r - 1);
            if (index && line < index->refLineCount) grid->Cells[1][r] = FloatToStr(index->refLines[line].value);
        }
        // Both grids share one handler, which does not need to know the sender.
        grid->OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { StringGrid1KeyDown(s, key, shift); };
        grids[g] = grid;
    }
    StringGrid1 = grids[0];
    StringGrid2 = grids[1];
    Button1 = MakeControl<TButton>(this, "Button1", 140, 188, 75, 25, "确定");
    Button1->Default = true;
    Button1->ModalResult = mrOk;
    Button2 = MakeControl<TButton>(this, "Button2", 221, 188, 75, 25, "取消");
    Button2->Cancel = true;
    Button2->ModalResult = mrCancel;
    Button1->OnClick = Handler(this, &TIndexRefLineDlg::Button1Click);
}

void TIndexRefLineDlg::Button1Click(TObject*)
{
    if (!index) return;
    // The list is built anew from the cells, first grid first. Cells without a number add nothing,
    // so gaps between rows are not kept.
    index->refLineCount = 0;
    for (TStringGrid* grid : {StringGrid1, StringGrid2})
        for (int r = 1; r <= 8; ++r) {
            const std::string cell = Cut(grid->Cells[1][r], 63);
            double value = 0;
            int32_t decimals = 0;
            if (ParseRefLineCell(cell.c_str(), &value, &decimals)) index->AddRefLine(value, decimals);
        }
}

void TIndexRefLineDlg::StringGrid1KeyDown(TObject*, WORD& key, TShiftState)
{
    if (key != VK_RETURN && key != VK_ESCAPE) return;
    // Acted on after the grid's editor has finished with the key.
    PostMessageA(Handle, UM_GRID_KEY, key, 0);
    // A zero key tells the control that the key has been dealt with, so the grid does not act on
    // it again.
    key = 0;
}

void TIndexRefLineDlg::WndProc(TMessage& message)
{
    if (message.Msg == UM_GRID_KEY) {
        // Open cell editors are closed before the click, because Button1Click reads the cells and
        // not the editors.
        if (StringGrid1->GetEditorMode()) StringGrid1->SetEditorMode(false);
        if (StringGrid2->GetEditorMode()) StringGrid2->SetEditorMode(false);
        (message.WParam == WPARAM(VK_RETURN) ? Button1 : Button2)->Click();
        return;
    }
    // Everything else must reach the form's own handling, or the window would stop working.
    TForm::WndProc(message);
}

// ---- TInputTextDlg ----

TInputTextDlg::TInputTextDlg(TComponent* owner) : TForm(owner)
{
    Name = "InputTextDlg";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 280;
    ClientHeight = 120;
    Label1 = MakeControl<TLabel>(this, "Label1", 12, 12, 60, 16, "请输入:");
    Edit1 = MakeControl<TEdit>(this, "Edit1", 12, 32, 256, 21);
    CheckBox1 = MakeControl<TCheckBox>(this, "CheckBox1", 12, 60, 256, 17, "全部");
    CheckBox1->Checked = true;
    Button1 = MakeControl<TButton>(this, "Button1", 112, 88, 75, 25, "确定");
    Button1->Default = true;
    Button1->ModalResult = mrOk;
    Button2 = MakeControl<TButton>(this, "Button2", 193, 88, 75, 25, "取消");
    Button2->Cancel = true;
    Button2->ModalResult = mrCancel;
    OnShow = Handler(this, &TInputTextDlg::FormShow);
}

// Prepares the form for one use and empties the edit. A null checkCaption hides the check box.
// Mode 1 shows asterisks in place of the text, and mode 2 hides the edit, leaving only the prompt.
void TInputTextDlg::Setup(const char* caption, const char* prompt, const char* checkCaption, int textMode, int maxLength)
{
    Caption = caption ? caption : "";
    Label1->Caption = prompt ? prompt : "";
    if (checkCaption) {
        CheckBox1->Caption = checkCaption;
        CheckBox1->Visible = true;
    } else {
        CheckBox1->Visible = false;
    }
    mode = textMode;
    Edit1->Text = "";
    Edit1->PasswordChar = mode == 1 ? '*' : '\0';
    Edit1->Visible = mode != 2;
    // For an edit, 0 means no limit, so a negative length asks for the same.
    Edit1->MaxLength = maxLength < 0 ? 0 : maxLength;
}

void TInputTextDlg::FormShow(TObject*)
{
    // Done when the form is shown because a window that is not visible cannot take the focus; in
    // mode 2 the edit is hidden and is skipped.
    if (Edit1->Visible && Edit1->CanFocus()) Edit1->SetFocus();
}

// ---- indicator passwords ----

namespace {

// Overwrites the characters of a text that held a password.
void Wipe(std::string& text)
{
    // The volatile access keeps the compiler from dropping writes to memory that is not read
    // again.
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

// The byte as the case-blind comparison sees it: an ASCII capital outside
// a double-byte character in lower case.
unsigned char Folded(unsigned char c, bool trail)
{
    // The second byte of a GBK character can have the value of an ASCII capital. Folding it would
    // make two different characters compare equal.
    const unsigned char capital = (c >= 'A' && c <= 'Z' && !trail) ? 1 : 0;
    return static_cast<unsigned char>(c + capital * ('a' - 'A'));
}

}  // namespace

// Compares without regard to ASCII case, so "Ab1" matches "aB1". The stored text may fill all 32
// bytes without a closing zero. Differences are collected in one variable, and the loop runs over
// all 32 positions wherever the first one lies. A typed text longer than 32 bytes cannot match.
bool IndexPasswordMatches(const std::string& typed, const char (&password)[32])
{
    unsigned difference = typed.size() > sizeof password ? 1u : 0u;
    bool typedTrail = false, storedTrail = false, storedEnded = false;
    for (size_t i = 0; i < sizeof password; ++i) {
        const unsigned char a = i < typed.size() ? static_cast<unsigned char>(typed[i]) : 0;
        unsigned char b = static_cast<unsigned char>(password[i]);
        storedEnded = storedEnded || b == 0;
        // Bytes behind the first zero count as zero, so remains of a longer earlier text do not
        // matter.
        b = storedEnded ? 0 : b;
        difference |= unsigned(Folded(a, typedTrail) ^ Folded(b, storedTrail));
        // A lead byte makes the next byte a trail byte, but a trail byte does not start another
        // character even if its value looks like a lead. Each side keeps its own state.
        typedTrail = !typedTrail && IsGbkLeadByte(a);
        storedTrail = !storedTrail && IsGbkLeadByte(b);
    }
    return difference == 0;
}

// Asks again after a wrong entry until the password matches or the dialog is cancelled. A null
// index is refused without asking.
bool AskIndexPassword(TComponent* owner, const CVmIndex* index)
{
    if (!index) return false;
    auto* prompt = NewForm<TInputTextDlg>(owner);
    prompt->Setup("输入密码", "请输入指标公式的密码:", nullptr, 1, 31);
    bool known = false;
    while (!known) {
        // The earlier value is restored, not simply cleared, because this prompt can open while
        // another modal dialog is showing.
        const bool was = ModalDialogShowing;
        ModalDialogShowing = true;
        const bool ok = prompt->ShowModal() == mrOk;
        ModalDialogShowing = was;
        if (!ok) break;
        std::string typed = Cut(prompt->Edit1->Text, 31);
        // Emptied before the comparison, so the text does not stay in the control and a further
        // attempt starts blank.
        prompt->Edit1->Text = "";
        known = IndexPasswordMatches(typed, index->password);
        Wipe(typed);
    }
    prompt->Edit1->Text = "";
    delete prompt;
    return known;
}
