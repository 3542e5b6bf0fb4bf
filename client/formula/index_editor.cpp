/*
 * Two dialogs for writing an indicator formula: an editor for its text, parameters, placement,
 * password and notes, and a picker that returns one function or language item to insert at the
 * caret. The editor works on its own CVmIndex copy. LoadIndex fills the controls from that copy, a
 * test compile rebuilds its parameters from the grid, and OK writes the remaining fields back
 * after the compile succeeds. A chosen function is turned into text plus a caret offset, so the
 * caret lands where the first argument goes. Strings are cut to byte limits on GBK character
 * boundaries before they enter the fixed-size fields.
 */
#include "formula/index_editor.h"

#include "formula/vm_index.h"
#include "formula/vm_index_manager.h"
#include "foundation/modal_flags.h"
#include "platform/base/gbk.h"
#include "platform/system/shell.h"
#include "platform/windows/msgbox.h"
#include "vcl/make_control.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

// Button6Click compares the start of this address with the web schemes before opening it, so an
// address of another kind produces the error box instead.
const char IndexHelpAddress[] = "https://www.chenglan.example/help/formula.html";

namespace {

// The text of an edit cut to limit bytes at a character boundary.
std::string Cut(const AnsiString& text, size_t limit)
{
    std::string s = text.c_str();
    s.resize(GbkCutLength(s, limit));
    return s;
}

// Zeroes the whole field first, so nothing of a longer old value remains behind the new one. At
// most size - 1 bytes are copied, which keeps a terminator in place. This cut ignores character
// boundaries, so callers pass text that Cut has already shortened. The size must be at least 1.
void CopyField(char* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), text.size() < size - 1 ? text.size() : size - 1);
}

// Ignores case, for names made of letters. SymbolIs below compares exact bytes, for operators and
// bracket pairs.
bool NameIs(const char* name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (GbkEqualNoCase(name, n)) return true;
    return false;
}

bool SymbolIs(const char* name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (std::strcmp(name, n) == 0) return true;
    return false;
}

// A parameter name: letters, "_", digits after the first byte and whole
// double-byte characters.
bool IsParamName(const std::string& name)
{
    // An empty name passes the loop and counts as valid; TestCompile skips empty names before it
    // calls this.
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') continue;
        if (c >= '0' && c <= '9') {
            if (i == 0) return false;
            continue;
        }
        // A lead byte above 0x80 needs a trail byte of 0x40 to 0xFE other than 0x7F. A lead byte
        // at the very end gets 0 as its trail byte and is refused. The extra ++i steps over the
        // trail byte, which could otherwise be read as a letter or refused by itself.
        if (c > 0x80) {
            const auto t = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
            if (t < 0x40 || t == 0x7F || t == 0xFF) return false;
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

// In the VCL, SetFocus on a hidden or disabled control raises an exception. That can come up here:
// RichEdit1 is hidden while the notes tab is showing, yet the test button still works.
void Focus(TWinControl* control)
{
    if (control->CanFocus()) control->SetFocus();
}

// The first line of a help text, cut to 47 bytes at a character boundary.
std::string Summary(const char* help)
{
    std::string_view text(help);
    // Without a line break find returns npos, and substr then keeps the whole text.
    text = text.substr(0, text.find('\n'));
    return std::string(text.substr(0, GbkCutLength(text, 47)));
}

// Runs a modal dialog with ModalDialogShowing set, then puts back what it was.
TModalResult ShowModalFlagged(TForm* form)
{
    // The old value is put back rather than false, because the flag may already be set when one
    // modal dialog opens another.
    const bool was = ModalDialogShowing;
    ModalDialogShowing = true;
    const TModalResult result = form->ShowModal();
    ModalDialogShowing = was;
    return result;
}

}  // namespace

// Picks a pattern in which %s stands for the name and each # moves the caret one character back
// from the end of the inserted text. MAX uses "%s(,)##", giving "MAX(,)" with back 2, so the caret
// ends up right after the bracket. The order of the tests matters: named cases come first, and the
// argument count decides only for names that none of them matched.
IndexInsertText IndexInsertTemplate(const IndexFunctionEntry& entry)
{
    const char* name = entry.name;
    const char* pattern;
    // Five marks step back over two commas, two quotes and the closing bracket, to the first
    // argument. The number of # marks must change along with the characters after the opening
    // bracket.
    if (NameIs(name, {"DRAWBMP", "DRAWTEXT"})) pattern = "%s(,,'')#####";
    else if (NameIs(name, {"ISCONTRACT", "ISSTOCK"})) pattern = "%s('')##";
    else if (NameIs(name, {"DRAWICON", "FILLRGN"})) pattern = "%s(,,)###";
    else if (NameIs(name, {"DRAWBKBMP"})) pattern = "%s(,'')####";
    else if (NameIs(name, {"PARTLINE", "POLYLINE"})) pattern = "%s(,)##";
    else if (NameIs(name, {"DRAWGBK", "DRAWNUMBER", "DRAWKLINE", "DRAWBARLINE"})) pattern = "%s(,,,)####";
    else if (NameIs(name, {"STICKLINE", "DRAWLINE", "DRAWSL"})) pattern = "%s(,,,,)#####";
    else if (NameIs(name, {"ALIGN", "VALIGN", "LINETHICK", "CIRCLEDOT", "COLORSTICK", "CROSSDOT", "POINTDOT", "STICK",
                           "VOLSTICK", "PRECIS", "COLOR", "FONTSIZE"}))
        pattern = ",%s";
    else if (SymbolIs(name, {"+", "-", "*", "/", "<", ">", "<=", ">=", "=", "<>"})) pattern = "%s";
    else if (SymbolIs(name, {"()", "{}"})) pattern = "%s#";
    else if (SymbolIs(name, {"\"\""})) return {"\"$\"", 2};
    else if (NameIs(name, {"AND", "OR"})) pattern = " %s ";
    else if (NameIs(name, {"REFLINE"})) pattern = "%s:;#";
    else if (entry.maxArgs == 2 || NameIs(name, {"MAX", "MIN"})) pattern = "%s(,)##";
    else if (entry.maxArgs == 0) pattern = "%s";
    else if (entry.maxArgs == 3) pattern = "%s(,,)###";
    else pattern = "%s()#";

    // Only the pattern is scanned for marks. The name is appended whole, so a % or # inside it
    // would not be interpreted. strnlen bounds the read to the field, even if no terminator is
    // there.
    IndexInsertText out;
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out.text += std::string(name, strnlen(name, sizeof entry.name));
            ++p;
        } else if (*p == '#') {
            ++out.back;
        } else {
            out.text.push_back(*p);
        }
    }
    return out;
}

// Formats eight hex digits and skips the first two, leaving the low three bytes. A COLORREF holds
// blue, green and red from high to low, so pure red, 0x000000FF, becomes ",COLOR0000FF".
std::string IndexColorText(uint32_t colorref)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08X", unsigned(colorref));
    return std::string(",COLOR") + (digits + 2);
}

// ---- TIndexFunctionDlg ----

TIndexFunctionDlg::TIndexFunctionDlg(TComponent* owner) : TForm(owner)
{
    Name = "IndexFunctionDlg";
    Caption = "指标函数";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 520;
    ClientHeight = 400;
    Label1 = MakeControl<TLabel>(this, "Label1", 8, 8, 80, 16, "函数类型:");
    ListBox1 = MakeControl<TListBox>(this, "ListBox1", 8, 26, 100, 230);
    Label2 = MakeControl<TLabel>(this, "Label2", 116, 8, 80, 16, "函数列表:");
    ListBox2 = MakeControl<TListBox>(this, "ListBox2", 116, 26, 396, 230);
    ListBox2->Sorted = true;
    Memo1 = MakeControl<TMemo>(this, "Memo1", 8, 264, 504, 96);
    Memo1->ReadOnly = true;
    Memo1->ScrollBars = ssVertical;
    Button1 = MakeControl<TButton>(this, "Button1", 356, 368, 75, 25, "确定");
    Button1->Default = true;
    Button1->ModalResult = mrOk;
    Button2 = MakeControl<TButton>(this, "Button2", 437, 368, 75, 25, "取消");
    Button2->Cancel = true;
    Button2->ModalResult = mrCancel;
    // Categories are added in numeric order to a list that is not sorted, so ListBox1's ItemIndex
    // is itself the category number. ListBox1Click relies on this.
    for (int c = 0; c <= 10; ++c) ListBox1->Items->Add(IndexFunctionCategoryName(c));
    ListBox1->OnClick = Handler(this, &TIndexFunctionDlg::ListBox1Click);
    ListBox2->OnClick = Handler(this, &TIndexFunctionDlg::ListBox2Click);
    ListBox1->ItemIndex = 0;
    // Fills the list explicitly for the initial selection. This has an effect only if
    // shownCategory starts out different from 0, since FillFunctionList returns early for the
    // category already shown.
    FillFunctionList(0);
}

void TIndexFunctionDlg::FillFunctionList(int category)
{
    // Clicking the current category again keeps the selected function and its help as they are.
    if (category == shownCategory) return;
    shownCategory = category;
    ListBox2->Clear();
    Memo1->Text = "";
    // The old choice is dropped before refilling, so a category without entries leaves an empty
    // name, which Button4Click treats as nothing to insert.
    chosen = IndexFunctionEntry{};
    shownLine = -1;
    auto add = [&](const IndexFunctionEntry& e) {
        // Category 0 lets every entry through; the others must match exactly.
        if (category != 0 && e.category != category) return;
        std::string line(e.name, strnlen(e.name, sizeof e.name));
        // The name is padded to 16 bytes so that the summary starts at a fixed column.
        // ShowFunctionHelp reads the name back from this text, so a name must be at most 15 bytes
        // and contain no space.
        if (line.size() < 16) line.resize(16, ' ');
        ListBox2->Items->Add((line + Summary(e.help)).c_str());
    };
    IndexFunctionEntry entry;
    for (int32_t i = 0; i < GetIndexFunctionCount(); ++i)
        if (GetIndexFunctionEntry(i, &entry)) add(entry);
    for (const IndexFunctionEntry& e : IndexLanguageItems) add(e);
    if (ListBox2->Items->Count > 0) {
        ListBox2->ItemIndex = 0;
        ShowFunctionHelp();
    }
}

// Sorting breaks any link between a line number and the function tables, so the entry is looked up
// again by the name at the start of the line. For "MAX" padded with blanks, the first 15 bytes are
// taken and cut at the first space, giving "MAX". The function table is searched before the
// language items, so it wins if both hold the same name.
void TIndexFunctionDlg::ShowFunctionHelp()
{
    shownLine = ListBox2->ItemIndex;
    chosen = IndexFunctionEntry{};
    Memo1->Text = "";
    // With no line selected, chosen stays empty and the memo blank.
    if (shownLine < 0) return;
    std::string name = std::string(ListBox2->Items->Strings(shownLine).c_str()).substr(0, 15);
    name = name.substr(0, name.find(' '));
    IndexFunctionEntry entry;
    if (FindIndexFunctionEntry(name.c_str(), &entry)) {
        chosen = entry;
    } else {
        for (const IndexFunctionEntry& e : IndexLanguageItems)
            if (GbkEqualNoCase(e.name, name)) {
                chosen = e;
                break;
            }
    }
    if (chosen.name[0]) {
        // The memo breaks lines at "\r\n".
        std::string help;
        for (const char* p = chosen.help; *p; ++p) {
            if (*p == '\n') help.push_back('\r');
            help.push_back(*p);
        }
        Memo1->Text = help.c_str();
    }
}

void TIndexFunctionDlg::ListBox1Click(TObject*) { FillFunctionList(ListBox1->ItemIndex); }

void TIndexFunctionDlg::ListBox2Click(TObject*)
{
    // Skips the lookup and memo refill when the click lands on the line already shown.
    if (ListBox2->ItemIndex != shownLine) ShowFunctionHelp();
}

// ---- TIndexEditorDlg ----

TIndexEditorDlg::TIndexEditorDlg(TComponent* owner) : TForm(owner), index(std::make_unique<CVmIndex>())
{
    Name = "IndexEditorDlg";
    Caption = "指标编辑器";
    BorderStyle = bsSizeable;
    Position = poScreenCenter;
    ClientWidth = 600;
    ClientHeight = 560;
    Label1 = MakeControl<TLabel>(this, "Label1", 8, 12, 40, 16, "名称:");
    Edit1 = MakeControl<TEdit>(this, "Edit1", 50, 8, 120, 21);
    // The length limits of these edits match the byte limits that Button1Click passes to Cut.
    Edit1->MaxLength = 15;
    Label2 = MakeControl<TLabel>(this, "Label2", 180, 12, 40, 16, "描述:");
    Edit2 = MakeControl<TEdit>(this, "Edit2", 222, 8, 370, 21);
    Edit2->MaxLength = 511;
    CheckBox1 = MakeControl<TCheckBox>(this, "CheckBox1", 8, 38, 60, 17, "密码:");
    Edit3 = MakeControl<TEdit>(this, "Edit3", 70, 36, 100, 21);
    Edit3->MaxLength = 31;
    Edit3->PasswordChar = '*';

    StringGrid1 = MakeControl<TStringGrid>(this, "StringGrid1", 8, 64, 232, 200);
    StringGrid1->ColCount = 5;
    // One header row plus 16 parameter rows. RefreshParamGrid and the numbering loop below use the
    // same 16, while TestCompile goes by RowCount.
    StringGrid1->RowCount = 17;
    StringGrid1->FixedCols = 1;
    StringGrid1->FixedRows = 1;
    StringGrid1->DefaultRowHeight = 18;
    StringGrid1->ColWidths[0] = 35;
    for (int c = 1; c < 5; ++c) StringGrid1->ColWidths[c] = 48;
    TGridOptions options = StringGrid1->Options;
    options << goEditing;
    StringGrid1->Options = options;
    const char* headers[5] = {" 参数", " 名称", " 最小值", " 最大值", " 缺省值"};
    for (int c = 0; c < 5; ++c) StringGrid1->Cells[c][0] = headers[c];
    for (int r = 1; r <= 16; ++r) {
        char number[16];
        std::snprintf(number, sizeof number, "%4d", r);
        StringGrid1->Cells[0][r] = number;
    }

    RadioButton1 = MakeControl<TRadioButton>(this, "RadioButton1", 252, 70, 80, 17, "副图");
    RadioButton2 = MakeControl<TRadioButton>(this, "RadioButton2", 252, 94, 80, 17, "主图叠加");
    RadioButton3 = MakeControl<TRadioButton>(this, "RadioButton3", 252, 118, 80, 17, "主图");
    // The tags equal the placement values stored in the flags. RadioButton1Click tests for tag 1,
    // the overlay, to decide whether CheckBox2 is shown.
    RadioButton1->Tag = 0;
    RadioButton2->Tag = 1;
    RadioButton3->Tag = 2;
    CheckBox2 = MakeControl<TCheckBox>(this, "CheckBox2", 340, 94, 140, 17, "以相对坐标叠加");
    StaticText1 = MakeControl<TLabel>(this, "StaticText1", 252, 150, 340, 40, "");
    StaticText1->Font->Color = clRed;

    TabControl1 = MakeControl<TTabControl>(this, "TabControl1", 8, 272, 584, 210);
    TabControl1->Tabs->Add("指标公式");
    TabControl1->Tabs->Add("用法说明");
    TabControl1->TabIndex = 0;
    // RichEdit1 and Memo1 share one rectangle; TabControl1Change shows one and hides the other.
    RichEdit1 = MakeControl<TRichEdit>(this, "RichEdit1", 12, 296, 576, 182);
    RichEdit1->PlainText = true;
    RichEdit1->Font->Name = "Fixedsys";
    RichEdit1->Font->Height = 16;
    RichEdit1->Font->Charset = 134;  // GB2312
    RichEdit1->ScrollBars = ssVertical;
    // Keeps the selection visible while another window or control has the focus, such as the
    // function picker.
    RichEdit1->HideSelection = false;
    Memo1 = MakeControl<TMemo>(this, "Memo1", 12, 296, 576, 182);
    Memo1->ScrollBars = ssVertical;

    Button3 = MakeControl<TButton>(this, "Button3", 8, 490, 90, 25, "测试(&T)");
    Button4 = MakeControl<TButton>(this, "Button4", 104, 490, 90, 25, "插入函数(&F)");
    Button5 = MakeControl<TButton>(this, "Button5", 200, 490, 90, 25, "插入颜色(&C)");
    Button6 = MakeControl<TButton>(this, "Button6", 296, 490, 90, 25, "帮助(&H)");
    Button1 = MakeControl<TButton>(this, "Button1", 436, 528, 75, 25, "确定");
    Button1->Default = true;
    // Pressing OK would close the dialog with mrOk. Button1Click sets the form's ModalResult back
    // to mrNone when the input is refused, which keeps the dialog open.
    Button1->ModalResult = mrOk;
    Button2 = MakeControl<TButton>(this, "Button2", 517, 528, 75, 25, "取消");
    Button2->Cancel = true;
    Button2->ModalResult = mrCancel;

    PopupMenu1 = new TPopupMenu(this);
    // Menu items are owned by the form. A null handler is used for the separator lines.
    auto item = [&](const char* caption, void (TIndexEditorDlg::*handler)(TObject*)) {
        auto* i = new TMenuItem(this);
        i->Caption = caption;
        if (handler) i->OnClick = Handler(this, handler);
        PopupMenu1->Items->Add(i);
        return i;
    };
    N1 = item("撤销(&U)", &TIndexEditorDlg::N1Click);
    item("-", nullptr);
    N3 = item("剪切(&T)", &TIndexEditorDlg::N3Click);
    N4 = item("复制(&C)", &TIndexEditorDlg::N4Click);
    N5 = item("粘贴(&P)", &TIndexEditorDlg::N5Click);
    N6 = item("删除(&D)", &TIndexEditorDlg::N6Click);
    item("-", nullptr);
    N8 = item("全选(&A)", &TIndexEditorDlg::N8Click);
    PopupMenu1->OnPopup = Handler(this, &TIndexEditorDlg::PopupMenu1Popup);
    RichEdit1->PopupMenu = PopupMenu1;
    RichEdit1->OnProtectChange = [this](TObject* s, int a, int b, bool& allow) { RichEdit1ProtectChange(s, a, b, allow); };
    ColorDialog1 = new TColorDialog(this);

    Button1->OnClick = Handler(this, &TIndexEditorDlg::Button1Click);
    Button3->OnClick = Handler(this, &TIndexEditorDlg::Button3Click);
    Button4->OnClick = Handler(this, &TIndexEditorDlg::Button4Click);
    Button5->OnClick = Handler(this, &TIndexEditorDlg::Button5Click);
    Button6->OnClick = Handler(this, &TIndexEditorDlg::Button6Click);
    CheckBox1->OnClick = Handler(this, &TIndexEditorDlg::CheckBox1Click);
    for (TRadioButton* b : {RadioButton1, RadioButton2, RadioButton3})
        b->OnClick = Handler(this, &TIndexEditorDlg::RadioButton1Click);
    TabControl1->OnChange = Handler(this, &TIndexEditorDlg::TabControl1Change);
    OnResize = Handler(this, &TIndexEditorDlg::FormResize);

    // Sets the starting state: placement 0 and no overlay option. The two handlers are then called
    // directly, so the password box and the visible page agree with their controls without
    // depending on a change event.
    RadioButton1->Checked = true;
    CheckBox2->Visible = false;
    CheckBox1Click(CheckBox1);
    TabControl1Change(TabControl1);
}

// Destroying the unique_ptr member needs the complete CVmIndex type, which vm_index.h provides
// here.
TIndexEditorDlg::~TIndexEditorDlg() = default;

// Puts an existing indicator into the editor. The name is locked, and Button1Click takes the
// disabled Edit1 as the sign to skip the empty-name and name-in-use checks, since the indicator's
// own name would normally be found as taken.
void TIndexEditorDlg::LoadIndex(const CVmIndex& source)
{
    index->Assign(source);
    // Kept apart from index->flags, because Button1Click needs the original bits after the compile
    // has worked on the index.
    loadedFlags = source.flags;
    Edit1->Text = std::string(index->name, strnlen(index->name, sizeof index->name)).c_str();
    Edit1->Enabled = false;
    Edit1->Color = clBtnFace;
    Edit3->Text = std::string(index->password, strnlen(index->password, sizeof index->password)).c_str();
    Edit2->Text = std::string(index->title, strnlen(index->title, sizeof index->title)).c_str();
    CheckBox1->Checked = (index->flags & VMINDEX_PASSWORD) != 0;
    CheckBox1Click(CheckBox1);
    const uint32_t placement = index->flags & VMINDEX_PLACEMENT_MASK;
    // Any placement other than 0 or 2 is shown as an overlay, and only then is the
    // relative-coordinates bit read into CheckBox2.
    if (placement == 0 || placement == 2) {
        (placement == 0 ? RadioButton1 : RadioButton3)->Checked = true;
        CheckBox2->Visible = false;
    } else {
        RadioButton2->Checked = true;
        CheckBox2->Visible = true;
        CheckBox2->Checked = (index->flags & VMINDEX_RELATIVE_OVERLAY) != 0;
    }
    RefreshParamGrid();
    RichEdit1->Text = index->formula ? index->formula : "";
    // Without this, undo could go back to the text from before the load.
    RichEdit1->ClearUndo();
    Memo1->Text = index->notes ? index->notes : "";
}

void TIndexEditorDlg::RefreshParamGrid()
{
    for (uint32_t r = 1; r <= 16; ++r) {
        // Grid row r shows params[r - 1], as row 0 holds the headers. Rows beyond paramCount are
        // blanked so that no old entries remain.
        if (r <= index->paramCount) {
            const CVmIndexParam& p = index->params[r - 1];
            StringGrid1->Cells[1][int(r)] = std::string(p.name, strnlen(p.name, sizeof p.name)).c_str();
            StringGrid1->Cells[2][int(r)] = FloatToStr(p.minValue);
            StringGrid1->Cells[3][int(r)] = FloatToStr(p.maxValue);
            StringGrid1->Cells[4][int(r)] = FloatToStr(p.defaultValue);
        } else {
            for (int c = 1; c <= 4; ++c) StringGrid1->Cells[c][int(r)] = "";
        }
    }
}

// Rebuilds the parameters from the grid and then compiles the formula from the editor window.
// Returns true only if both succeed; otherwise StaticText1 shows the reason. A refused row leaves
// the index with just the parameters before it, so after a failure the index must not be taken as
// a finished indicator.
bool TIndexEditorDlg::TestCompile()
{
    index->paramCount = 0;
    auto refuse = [&](const char* format, int n) {
        char text[160];
        std::snprintf(text, sizeof text, format, n);
        StaticText1->Caption = text;
        return false;
    };
    for (int n = 1; n < StringGrid1->RowCount; ++n) {
        const std::string name = Cut(StringGrid1->Cells[1][n], 31);
        // A row without a name is ignored, whatever its number cells hold.
        if (name.empty()) continue;
        if (!IsParamName(name))
            return refuse("参数 %d 名称错误。参数名称只能由字母、汉字、数字和下划线组成，并且首字符不能为数字。  ", n);
        // The index holds the rows accepted so far, so the later of two equal names is the one
        // reported.
        if (index->FindParam(name.c_str()) >= 0)
            return refuse("参数 %d 名称与已有参数重复，请使用其它名称。  ", n);
        // strtod gives 0 for a blank or non-numeric cell and stops at the first character it can't
        // use. A named row with three blank numbers passes as 0, 0, 0, but a default of 5 with a
        // blank maximum is refused because 5 > 0.
        auto number = [&](int column) { return std::strtod(Cut(StringGrid1->Cells[column][n], 63).c_str(), nullptr); };
        CVmIndexParam p{};
        CopyField(p.name, sizeof p.name, name);
        p.minValue = number(2);
        p.maxValue = number(3);
        p.defaultValue = number(4);
        if (p.minValue > p.maxValue) return refuse("错误。参数 %d 的最小值必须小于等于最大值。  ", n);
        if (p.defaultValue < p.minValue || p.defaultValue > p.maxValue)
            return refuse("错误。参数 %d 的缺省值必须介于最小值与最大值之间。  ", n);
        p.step = 1.0;
        p.value = p.defaultValue;
        index->AddParam(p);
    }
    // Writes the accepted parameters back without gaps: names in rows 1 and 3 move to rows 1 and
    // 2. The number cells now show the values as parsed, so a cell of "12x" turns into 12.
    RefreshParamGrid();
    RichEdit1->SelStart = 0;
    RichEdit1->SelLength = 0;
    if (int(std::strlen(RichEdit1->Text.c_str())) == 0) {
        StaticText1->Caption = "指标公式不能为空。";
        Focus(RichEdit1);
        return false;
    }
    StaticText1->Caption = "";
    if (index->CompileFromWindow(RichEdit1->Handle, 0)) {
        StaticText1->Caption = "测试通过。";
        Focus(RichEdit1);
        return true;
    }
    char message[64];
    int32_t start = 0, length = 0;
    // The position and length are used directly as the editor selection, which marks the faulty
    // part of the formula.
    index->GetError(message, &start, &length);
    StaticText1->Caption = message;
    RichEdit1->SelStart = start;
    RichEdit1->SelLength = length;
    Focus(RichEdit1);
    return false;
}

// Checks the name of a new indicator, compiles, and only then copies the other controls into the
// index. Each refusal sets ModalResult to mrNone and returns before these fields are touched,
// though TestCompile has changed the parameters by then.
void TIndexEditorDlg::Button1Click(TObject*)
{
    if (Edit1->Enabled) {
        const std::string name = Cut(Edit1->Text, 15);
        const char* problem = nullptr;
        if (name.empty()) problem = "请指定指标的名称。  ";
        else if (CVmIndexManager::GetInstance()->FindIndex(name.c_str())) problem = "指标名称已被占用，请使用其它名称。  ";
        if (problem) {
            MessageBoxA(Handle, problem, "错误", MB_OK | MB_ICONWARNING | MB_TOPMOST);
            Focus(Edit1);
            ModalResult = mrNone;
            return;
        }
    }
    if (!TestCompile()) {
        ModalResult = mrNone;
        return;
    }
    CopyField(index->name, sizeof index->name, Cut(Edit1->Text, 15));
    CopyField(index->title, sizeof index->title, Cut(Edit2->Text, 511));
    // Unticking the box erases the stored password as well as clearing its flag below.
    CopyField(index->password, sizeof index->password, CheckBox1->Checked ? Cut(Edit3->Text, 31) : std::string());
    // The bits this dialog does not edit come from the indicator loaded
    // (a failed test compile may have emptied the own flags meanwhile).
    uint32_t flags = (loadedFlags & ~VMINDEX_WHOLE_SERIES) | (index->flags & VMINDEX_WHOLE_SERIES);
    if (CheckBox1->Checked) flags |= VMINDEX_PASSWORD;
    else flags &= ~VMINDEX_PASSWORD;
    const uint32_t placement = RadioButton2->Checked ? 1 : RadioButton3->Checked ? 2 : 0;
    flags = (flags & ~VMINDEX_PLACEMENT_MASK) | placement;
    // The relative-coordinates bit is changed only for an overlay. With another placement, the
    // loaded bit stays as it was.
    if (placement == 1) {
        if (CheckBox2->Checked) flags |= VMINDEX_RELATIVE_OVERLAY;
        else flags &= ~VMINDEX_RELATIVE_OVERLAY;
    }
    index->flags = flags;
    index->SetNotesFromWindow(Memo1->Handle);
}

void TIndexEditorDlg::Button3Click(TObject*) { TestCompile(); }

void TIndexEditorDlg::Button4Click(TObject*)
{
    auto* picker = NewForm<TIndexFunctionDlg>(this);
    const bool ok = ShowModalFlagged(picker) == mrOk;
    // The choice is copied out before the picker is deleted. Deleting it here, rather than leaving
    // it to its owner, keeps used pickers from piling up while the editor is open.
    const IndexFunctionEntry chosen = picker->Chosen();
    delete picker;
    if (ok && chosen.name[0]) InsertFunction(chosen);
}

void TIndexEditorDlg::InsertFunction(const IndexFunctionEntry& entry)
{
    const IndexInsertText insert = IndexInsertTemplate(entry);
    InsertFormulaText(insert.text, insert.back);
}

// Replaces the selection and steps the caret back from the end of the new text. Inserting "MAX(,)"
// at position 10 with back 2 ends at 16 and puts the caret at 14, just after the bracket. The back
// value must not exceed the length of the text.
void TIndexEditorDlg::InsertFormulaText(const std::string& text, int back)
{
    Focus(RichEdit1);
    RichEdit1->GetHandle();  // the replacement goes through the window
    // One replacement of the selection: one step of the editor's undo.
    RichEdit1->SelText = text.c_str();
    const int end = RichEdit1->SelStart;
    RichEdit1->SelStart = end - back;
    RichEdit1->SelLength = 0;
}

void TIndexEditorDlg::Button5Click(TObject*)
{
    // Colours go into the formula only, so the button does nothing on the notes page.
    if (TabControl1->TabIndex != 0) return;
    if (!ColorDialog1->Execute()) {
        Focus(RichEdit1);
        return;
    }
    // Keeps the three colour bytes; a TColor can carry a marker in its high byte, as system
    // colours do.
    InsertFormulaText(IndexColorText(uint32_t(ColorDialog1->Color) & 0xFFFFFFu), 0);
}

void TIndexEditorDlg::Button6Click(TObject*)
{
    // Only a web address goes to the desktop's browser.
    const bool web = GbkStartsWithNoCase(IndexHelpAddress, "http://") || GbkStartsWithNoCase(IndexHelpAddress, "https://");
    // The test short-circuits: an address that is not a web address never reaches ShellExecuteA
    // and gets the same message as a failed launch.
    if (!web || !ShellSucceeded(ShellExecuteA(Handle, "open", IndexHelpAddress, nullptr, nullptr, SW_SHOWNORMAL)))
        MessageBoxA(Handle, "无法启动浏览器。  ", "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
}

void TIndexEditorDlg::CheckBox1Click(TObject*)
{
    const bool on = CheckBox1->Checked;
    Edit3->Enabled = on;
    Edit3->Color = on ? clWindow : clBtnFace;
}

// Shared by the three placement buttons. Leaving the overlay also unticks CheckBox2, so a later
// return to it starts without relative coordinates. A sender that is not a radio button is handled
// like a non-overlay choice.
void TIndexEditorDlg::RadioButton1Click(TObject* sender)
{
    auto* button = dynamic_cast<TRadioButton*>(sender);
    if (button && button->Tag == 1) {
        CheckBox2->Visible = true;
    } else {
        CheckBox2->Checked = false;
        CheckBox2->Visible = false;
    }
}

void TIndexEditorDlg::TabControl1Change(TObject*)
{
    const bool formula = TabControl1->TabIndex == 0;
    RichEdit1->Visible = formula;
    Memo1->Visible = !formula;
}

// Runs each time the menu opens, so the items follow the editor's current state. Select all is
// disabled for an empty formula and when everything is already selected.
void TIndexEditorDlg::PopupMenu1Popup(TObject*)
{
    const bool selection = RichEdit1->SelLength > 0;
    const int length = int(std::strlen(RichEdit1->Text.c_str()));
    N1->Enabled = RichEdit1->CanUndo();
    N3->Enabled = selection;
    N4->Enabled = selection;
    N6->Enabled = selection;
    N5->Enabled = RichEdit1->CanPaste();
    N8->Enabled = length > 0 && !(RichEdit1->SelStart == 0 && RichEdit1->SelLength == length);
}

void TIndexEditorDlg::N1Click(TObject*) { RichEdit1->Undo(); }
void TIndexEditorDlg::N3Click(TObject*) { RichEdit1->CutToClipboard(); }
void TIndexEditorDlg::N4Click(TObject*) { RichEdit1->CopyToClipboard(); }
void TIndexEditorDlg::N5Click(TObject*) { RichEdit1->PasteFromClipboard(); }
void TIndexEditorDlg::N6Click(TObject*) { RichEdit1->ClearSelection(); }
void TIndexEditorDlg::N8Click(TObject*) { RichEdit1->SelectAll(); }

// Allows every change, so text marked as protected in the rich edit can still be edited.
void TIndexEditorDlg::RichEdit1ProtectChange(TObject*, int, int, bool& allowChange) { allowChange = true; }

// Only requests a repaint of the formula editor; no control is moved or resized here.
void TIndexEditorDlg::FormResize(TObject*) { RichEdit1->Invalidate(); }
