/*
 * Lets the user pick, order, size and name the columns of table schemes in a modal dialog. Setup
 * comes first: it fixes the mode, copies the live column tables and configured names into schemes,
 * and builds the tabs. XPTabControl1Change then points current at the shown scheme and fills the
 * controls, and the button and edit handlers change that working copy at once. Button5 writes the
 * copies back to the tables and settings. focused_ holds the row whose width Edit1 edits, and
 * quiet_ keeps text set by the program from being taken as typing.
 */
#include "adj_title.h"

#include "block_editors.h"

#include "foundation/configure_mgr.h"
#include "platform/base/gbk.h"
#include "platform/system/sound.h"
#include "vcl/make_control.h"
#include "views/column_values.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint8_t kSettings = 0;
constexpr const char* kUnnamed = "未命名";

// ids and widths are parallel comma lists and count is the number of entries in both, so the three
// must change together. In kBoardDefaults the sixth id, 30, pairs with the sixth width, 6.
struct SchemeDefaults {
    int32_t count;
    const char* ids;
    const char* widths;
};
constexpr SchemeDefaults kListDefaults{16, "0,9,1,3,6,10,11,7,24,8,4,5,12,13,21,2", "8,8,8,8,8,8,8,8,8,8,8,8,8,8,8,8"};
constexpr SchemeDefaults kBoardDefaults{11, "6,10,11,7,59,30,24,25,28,26,29", "8,8,8,8,8,6,6,6,6,7,8"};

// A decimal number as typed; fallback when the text does not start with one.
int32_t TypedNumber(const AnsiString& text, int32_t fallback)
{
    const char* s = text.c_str();
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    // strtol leaves end at s when it finds no digits, so an empty field yields the fallback, while
    // "12a" still yields 12.
    if (end == s) return fallback;
    // Clamping comes before the narrowing, because a long can exceed int32_t and strtol returns
    // the limits of long on overflow.
    return int32_t(std::clamp<long>(v, -1000000, 1000000));
}

// ListBox2 rows carry their column id in the object slot. The pointer is only a number in disguise
// and must not be dereferenced; id 0 becomes a null pointer and ObjectId turns it back into 0.
void* IdObject(int32_t id) { return reinterpret_cast<void*>(intptr_t(id)); }
int32_t ObjectId(TObject* o) { return int32_t(reinterpret_cast<intptr_t>(o)); }

}  // namespace

TAdjTitle::TAdjTitle(TComponent* owner) : TForm(owner)
{
    Name = "AdjTitle";
    Caption = "编辑栏目";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 676;
    ClientHeight = 480;
    Font->Name = "宋体";
    Font->Height = -12;

    XPTabControl1 = MakeControl<TXPTabControl>(this, "XPTabControl1", 8, 8, 660, 430);
    Label9 = MakeLabel(XPTabControl1, "Label9", 16, 36, "方案名称:");
    Edit4 = MakeControl<TXPEdit>(XPTabControl1, "Edit4", 96, 32, 120, 21);
    Edit4->MaxLength = 8;
    Label11 = MakeLabel(XPTabControl1, "Label11", 16, 64, "已选栏目:");
    // The list styles are fixed when the window is made: set before parenting.
    auto makeList = [this](const char* name, int x) {
        auto* list = new TXPListBox(XPTabControl1);
        list->Name = name;
        list->MultiSelect = true;
        list->Style = lbOwnerDrawFixed;
        list->ItemHeight = 16;
        list->Parent = XPTabControl1;
        list->SetBounds(x, 82, 220, 300);
        return list;
    };
    ListBox1 = makeList("ListBox1", 16);
    Label12 = MakeLabel(XPTabControl1, "Label12", 340, 64, "可选栏目:");
    ListBox2 = makeList("ListBox2", 340);
    Button3 = MakeControl<TXPButton>(XPTabControl1, "Button3", 250, 110, 75, 25, "<- 添加");
    Button4 = MakeControl<TXPButton>(XPTabControl1, "Button4", 250, 145, 75, 25, "删除 ->");
    Button7 = MakeControl<TXPButton>(XPTabControl1, "Button7", 250, 250, 75, 25, "上移");
    Button8 = MakeControl<TXPButton>(XPTabControl1, "Button8", 250, 285, 75, 25, "下移");
    Label3 = MakeLabel(XPTabControl1, "Label3", 16, 392, "所选栏宽度（数字位数）:");
    Label3->Width = 150;
    Edit1 = MakeControl<TXPEdit>(XPTabControl1, "Edit1", 170, 388, 40, 21);
    Edit1->MaxLength = 2;
    Edit1->Text = "1";
    UpDown1 = MakeControl<TUpDown>(XPTabControl1, "UpDown1", 210, 388, 16, 21);
    // This range must agree with the 1 to 20 clamp in Edit1Change, just as the 0 to 5 of UpDown2
    // must agree with Edit2Change.
    UpDown1->Min = 1;
    UpDown1->Max = 20;
    UpDown1->Wrap = false;
    UpDown1->Associate = Edit1;
    Label8 = MakeLabel(XPTabControl1, "Label8", 340, 392, "固定栏目的数量:");
    Label8->Width = 100;
    Edit2 = MakeControl<TXPEdit>(XPTabControl1, "Edit2", 440, 388, 40, 21);
    Edit2->Text = "0";
    UpDown2 = MakeControl<TUpDown>(XPTabControl1, "UpDown2", 480, 388, 16, 21);
    UpDown2->Min = 0;
    UpDown2->Max = 5;
    UpDown2->Wrap = false;
    UpDown2->Associate = Edit2;
    Label36 = MakeLabel(this, "Label36", 16, 452, "注：修改栏目请同时修改对应栏目宽度。");
    Label36->Width = 260;
    Label36->Font->Color = clRed;
    XPButton5 = MakeControl<TXPButton>(this, "XPButton5", 330, 446, 100, 25, "恢复为初始值");
    Button5 = MakeControl<TXPButton>(this, "Button5", 480, 446, 75, 25, "确定");
    Button5->Default = true;
    Button5->ModalResult = mrOk;
    Button2 = MakeControl<TXPButton>(this, "Button2", 580, 446, 75, 25, "取消");
    Button2->Cancel = true;
    // No OnClick is attached to this button, so cancelling leaves the tables and settings as they
    // were.
    Button2->ModalResult = mrCancel;

    // Handlers are attached last so that the initial texts set above do not run them.
    XPTabControl1->OnChange = Handler(this, &TAdjTitle::XPTabControl1Change);
    ListBox1->OnClick = Handler(this, &TAdjTitle::ListBox1Click);
    // A double-click shares the button's handler, so it moves the whole selection rather than one
    // row.
    ListBox1->OnDblClick = Handler(this, &TAdjTitle::Button4Click);
    ListBox2->OnDblClick = Handler(this, &TAdjTitle::Button3Click);
    Button3->OnClick = Handler(this, &TAdjTitle::Button3Click);
    Button4->OnClick = Handler(this, &TAdjTitle::Button4Click);
    Button7->OnClick = Handler(this, &TAdjTitle::Button7Click);
    Button8->OnClick = Handler(this, &TAdjTitle::Button8Click);
    Button5->OnClick = Handler(this, &TAdjTitle::Button5Click);
    XPButton5->OnClick = Handler(this, &TAdjTitle::XPButton5Click);
    Edit1->OnChange = Handler(this, &TAdjTitle::Edit1Change);
    Edit2->OnChange = Handler(this, &TAdjTitle::Edit2Change);
    Edit4->OnChange = Handler(this, &TAdjTitle::Edit4Change);
}

int32_t TAdjTitle::GetSchemeCount() const { return mode == 1 ? 1 : ADJ_TITLE_SCHEMES; }

// Sections are numbered from 1 while schemes count from 0: in mode 0, index 0 gives "TableDef1". A
// pair outside the known ones gives an empty name.
std::string TAdjTitle::GetSectionName(int32_t i, int32_t mode)
{
    if (mode == 0 && i >= 0 && i < ADJ_TITLE_SCHEMES) return "TableDef" + std::to_string(i + 1);
    if (mode == 1 && i == 0) return "OpCTableDef";
    if (mode == 1 && i == 1) return "OpPTableDef";
    return "";
}

// The result may be null; LoadSchemes and SaveSchemes then handle names only.
ReportColumnTableSet* TAdjTitle::GetColumnTables() const { return mode == 1 ? OptionBoardColumnTables : ReportColumnTables; }

// Limits what ListBox2 is filled with, not what a scheme may already hold. Mode 1 takes a subset:
// id 33 passes but 34 does not, and 61 passes but 62 to 73 do not.
bool TAdjTitle::OffersColumn(int32_t id) const
{
    if (!IsReportColumnId(id)) return false;
    if (mode != 1) return true;
    return id <= 12 || id == 20 || (id >= 24 && id <= 33) || id == 39 || id == 40 || id == 45 || id == 59 ||
           id == 60 || id == 61 || id >= 74;
}

std::string TAdjTitle::ColumnCaption(int32_t id, int32_t tab)
{
    if (!IsReportColumnId(id)) return "";
    // tab is zero-based, so these captions belong to the eighth scheme; other ids there fall
    // through to the common table.
    if (tab == 7) {
        switch (id) {
        case 2: return "前均";
        case 6: return "现价";
        case 59: return "订货量";
        case 24: return "现量";
        case 27: return "均价";
        case 30: return "订货差";
        default: break;
        }
    }
    // strnlen bounds the read in case a caption fills its array and leaves no terminator.
    return std::string(ColumnCaptions[id], strnlen(ColumnCaptions[id], sizeof ColumnCaptions[id]));
}

void TAdjTitle::Setup(int32_t tableIndex, int32_t newMode)
{
    // mode has to be set before the rest, since the scheme count, the section names and the choice
    // of table depend on it. Values other than 1 count as 0.
    mode = newMode == 1 ? 1 : 0;
    Label9->Visible = mode != 1;
    Edit4->Visible = mode != 1;
    LoadSchemes();
    XPTabControl1->Tabs->Clear();
    for (int32_t i = 0; i < GetSchemeCount(); ++i) XPTabControl1->Tabs->Add(schemes[i].name);
    XPTabControl1->TabIndex = std::clamp(tableIndex, 0, GetSchemeCount() - 1);
    // Called directly so that current and both lists are set up even if assigning TabIndex raises
    // no change event.
    XPTabControl1Change(XPTabControl1);
}

void TAdjTitle::LoadSchemes()
{
    const ReportColumnTableSet* t = GetColumnTables();
    ConfigureMgr* settings = ConfigureMgr::Instance();
    for (int32_t i = 0; i < GetSchemeCount(); ++i) {
        COLUMN_SCHEME& s = schemes[i];
        // Resetting first keeps columns of an earlier Setup from surviving when the table is null
        // or shorter.
        s = COLUMN_SCHEME{};
        if (t) {
            // The clamped count also sizes the two copies below, so a bad count in the table
            // cannot run past the arrays.
            s.count = std::clamp(t->count[i], 0, REPORT_TABLE_COLUMNS);
            s.fixed = t->fixedColumns[i];
            std::memcpy(s.ids, t->ids[i], sizeof(int32_t) * size_t(s.count));
            std::memcpy(s.widths, t->widths[i], sizeof(int32_t) * size_t(s.count));
        }
        const AnsiString name = settings->GetString(kSettings, GetSectionName(i, mode).c_str(), "Name", kUnnamed);
        CopyGbkCut(s.name, sizeof s.name, name.c_str());
    }
}

void TAdjTitle::SaveSchemes()
{
    ReportColumnTableSet* t = GetColumnTables();
    ConfigureMgr* settings = ConfigureMgr::Instance();
    for (int32_t i = 0; i < GetSchemeCount(); ++i) {
        const COLUMN_SCHEME& s = schemes[i];
        const std::string name(s.name, strnlen(s.name, sizeof s.name));
        settings->SetString(kSettings, GetSectionName(i, mode).c_str(), "Name", name.c_str());
        // The name is stored before this test, so renaming works without a table. Columns go to
        // the table in memory, not to the settings.
        if (!t) continue;
        const int32_t n = std::clamp(s.count, 0, REPORT_TABLE_COLUMNS);
        t->count[i] = n;
        t->fixedColumns[i] = s.fixed;
        std::memcpy(t->ids[i], s.ids, sizeof(int32_t) * size_t(n));
        std::memcpy(t->widths[i], s.widths, sizeof(int32_t) * size_t(n));
    }
}

// Replaces the name and columns of the mode's schemes, not just the shown one, but only in the
// working copies, so cancelling still undoes it. A setting that is absent falls back to the
// built-in defaults.
void TAdjTitle::LoadDefaultSchemes()
{
    const SchemeDefaults& d = mode == 1 ? kBoardDefaults : kListDefaults;
    ConfigureMgr* settings = ConfigureMgr::Instance();
    for (int32_t i = 0; i < GetSchemeCount(); ++i) {
        COLUMN_SCHEME& s = schemes[i];
        const std::string section = GetSectionName(i, mode);
        // Bounded before anything is parsed into the 128 slots.
        const int32_t count =
            std::clamp(settings->GetInt(kSettings, section.c_str(), "Count", d.count, true), 0, REPORT_TABLE_COLUMNS);
        s.count = count;
        s.fixed = settings->GetInt(kSettings, section.c_str(), "FixedCol", 0, true);
        CopyGbkCut(s.name, sizeof s.name, settings->GetString(kSettings, section.c_str(), "Name", kUnnamed, true).c_str());
        if (count > 0) {
            ParseColumnList(settings->GetString(kSettings, section.c_str(), "Id", d.ids, true).c_str(), s.ids, count);
            ParseColumnList(settings->GetString(kSettings, section.c_str(), "ColWidth", d.widths, true).c_str(), s.widths,
                            count);
        }
    }
    // Runs after the loop because it brings the loaded fixed count and first width into range and
    // refills the lists from the new ids.
    XPTabControl1Change(XPTabControl1);
    RefreshTabCaptions();
}

void TAdjTitle::RefreshTabCaptions()
{
    for (int32_t i = 0; i < GetSchemeCount() && i < XPTabControl1->Tabs->Count; ++i)
        XPTabControl1->Tabs->Put(i, schemes[i].name);
}

// The pointer difference is the index, which holds only while current points into schemes.
int32_t TAdjTitle::TabOfCurrent() const { return current ? int32_t(current - schemes) : 0; }

// The old flag is put back rather than cleared, so a call made inside a quiet stretch does not end
// it early.
void TAdjTitle::SetEditQuietly(TXPEdit* edit, int32_t value)
{
    const bool was = quiet_;
    quiet_ = true;
    edit->Text = std::to_string(value).c_str();
    quiet_ = was;
}

void TAdjTitle::XPTabControl1Change(TObject*)
{
    const int32_t k = std::clamp(XPTabControl1->TabIndex.Get(), 0, GetSchemeCount() - 1);
    current = &schemes[k];
    COLUMN_SCHEME& s = *current;
    s.count = std::clamp(s.count, 0, REPORT_TABLE_COLUMNS);
    // A shown scheme keeps its first width and fixed count in range.
    s.fixed = std::clamp(s.fixed, 0, 5);
    // Only the first width is corrected, as it is the one put into Edit1 here; the others keep
    // their values until edited.
    if (s.count > 0) s.widths[0] = std::clamp(s.widths[0], 1, 20);

    const bool was = quiet_;
    quiet_ = true;
    Edit4->Text = std::string(s.name, strnlen(s.name, sizeof s.name)).c_str();
    quiet_ = was;
    UpDown2->Position = s.fixed;
    SetEditQuietly(Edit2, s.fixed);
    if (s.count > 0) {
        UpDown1->Position = s.widths[0];
        SetEditQuietly(Edit1, s.widths[0]);
    }

    ListBox1->Items->BeginUpdate();
    ListBox1->Items->Clear();
    // Row i of ListBox1 stands for ids[i] and widths[i]. The handlers below index both sides with
    // the same number, so rows and arrays must change together.
    for (int32_t i = 0; i < s.count; ++i) ListBox1->Items->Add(ColumnCaption(s.ids[i], k).c_str());
    ListBox1->Items->EndUpdate();
    // An empty scheme gets -1, which makes Edit1Change ignore typing.
    FocusChosen(s.count > 0 ? 0 : -1);

    ListBox2->Items->BeginUpdate();
    ListBox2->Items->Clear();
    for (int32_t id = 0; id < REPORT_COLUMN_ID_COUNT; ++id) {
        // Columns already chosen are left out, so the user cannot add one twice.
        if (!OffersColumn(id) || std::find(s.ids, s.ids + s.count, id) != s.ids + s.count) continue;
        ListBox2->Items->AddObject(ColumnCaption(id, k).c_str(), static_cast<TObject*>(IdObject(id)));
    }
    ListBox2->Items->EndUpdate();
    if (ListBox2->Items->Count > 0) ListBox2->ItemIndex = 0;
}

void TAdjTitle::Button3Click(TObject*)
{
    if (!current) return;
    COLUMN_SCHEME& s = *current;
    const int32_t k = TabOfCurrent();
    std::vector<int32_t> taken;
    for (int32_t i = 0; i < ListBox2->Items->Count; ++i) {
        if (!ListBox2->Selected(i)) continue;
        if (s.count >= REPORT_TABLE_COLUMNS) {
            Beep(750, 100);
            // Leaves the loop but not the method: rows added before the scheme filled up must
            // still be removed from ListBox2.
            break;
        }
        const int32_t id = ObjectId(ListBox2->Items->Objects(i));
        s.ids[s.count] = id;
        s.widths[s.count] = 8;
        ++s.count;
        ListBox1->Items->Add(ColumnCaption(id, k).c_str());
        taken.push_back(i);
    }
    // Deletes from the bottom up so the remaining indexes stay valid. With rows 2 and 5 taken,
    // deleting 2 first would move row 5 to 4, and deleting 5 would then remove the wrong row.
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) ListBox2->Items->Delete(*it);
    if (ListBox1->Items->Count > 0) FocusChosen(ListBox1->Items->Count - 1);
}

void TAdjTitle::Button4Click(TObject*)
{
    if (!current) return;
    COLUMN_SCHEME& s = *current;
    const int32_t k = TabOfCurrent();
    // i does not advance after a removal, because the next row slides into its place and would
    // otherwise be skipped.
    for (int32_t i = 0; i < ListBox1->Items->Count && i < s.count;) {
        if (!ListBox1->Selected(i)) {
            ++i;
            continue;
        }
        const int32_t id = s.ids[i];
        ListBox2->Items->AddObject(ColumnCaption(id, k).c_str(), static_cast<TObject*>(IdObject(id)));
        // Closes the gap: with 5 columns and i = 1, the 3 entries behind it move down one slot.
        // Widths move alike to stay paired with their ids.
        std::memmove(s.ids + i, s.ids + i + 1, sizeof(int32_t) * size_t(s.count - i - 1));
        std::memmove(s.widths + i, s.widths + i + 1, sizeof(int32_t) * size_t(s.count - i - 1));
        --s.count;
        s.ids[s.count] = -1;
        s.widths[s.count] = -1;
        ListBox1->Items->Delete(i);
    }
    // Removing the last remaining column leaves -1, meaning no row.
    if (focused_ >= s.count) focused_ = s.count - 1;
}

// Needs current set and both indexes valid in the arrays and in ListBox1. The selection travels
// with the column, so repeated clicks keep moving the same one.
void TAdjTitle::SwapChosen(int32_t a, int32_t b)
{
    COLUMN_SCHEME& s = *current;
    std::swap(s.ids[a], s.ids[b]);
    std::swap(s.widths[a], s.widths[b]);
    const bool sa = ListBox1->Selected(a), sb = ListBox1->Selected(b);
    // Both texts are read before either is written; otherwise the second write would copy back the
    // first.
    const AnsiString ta = ListBox1->Items->Get(a), tb = ListBox1->Items->Get(b);
    ListBox1->Items->Put(a, tb);
    ListBox1->Items->Put(b, ta);
    ListBox1->Selected(a, sb);
    ListBox1->Selected(b, sa);
}

void TAdjTitle::Button7Click(TObject*)
{
    if (!current) return;
    const int32_t n = std::min(current->count, ListBox1->Items->Count.Get());
    // Going downwards moves a selected block up as one: with B and C selected, A B C becomes B A
    // C, then B C A. A block already at the top stays put, since its rows find a selected row or
    // none above.
    for (int32_t i = 1; i < n; ++i)
        if (ListBox1->Selected(i) && !ListBox1->Selected(i - 1)) SwapChosen(i, i - 1);
}

void TAdjTitle::Button8Click(TObject*)
{
    if (!current) return;
    const int32_t n = std::min(current->count, ListBox1->Items->Count.Get());
    // Runs from the bottom so that each selected row moves one step at most; from the top, the
    // same row would be met again and carried to the end.
    for (int32_t i = n - 2; i >= 0; --i)
        if (ListBox1->Selected(i) && !ListBox1->Selected(i + 1)) SwapChosen(i, i + 1);
}

void TAdjTitle::Button5Click(TObject*) { SaveSchemes(); }

void TAdjTitle::XPButton5Click(TObject*) { LoadDefaultSchemes(); }

void TAdjTitle::FocusChosen(int32_t i)
{
    focused_ = i;
    ListBox1->ItemIndex = i;
}

void TAdjTitle::ListBox1Click(TObject*)
{
    // Updated before the controls below, so that an Edit1 change raised through UpDown1 applies to
    // the clicked column.
    if (ListBox1->ItemIndex >= 0) focused_ = ListBox1->ItemIndex;
    const int32_t i = focused_;
    if (!current || i < 0 || i >= current->count) return;
    UpDown1->Position = current->widths[i];
    SetEditQuietly(Edit1, current->widths[i]);
}

void TAdjTitle::Edit1Change(TObject*)
{
    const int32_t i = focused_;
    if (quiet_ || !current || i < 0 || i >= REPORT_TABLE_COLUMNS || i >= current->count) return;
    // Typing 25 stores 20, 0 stores 1, and an emptied field stores 9.
    const int32_t width = std::clamp(TypedNumber(Edit1->Text, 9), 1, 20);
    // The text is rewritten only when it differs from the stored number, such as "05" for 5, and
    // quietly so that this handler does not run again.
    if (std::string(Edit1->Text.c_str()) != std::to_string(width)) SetEditQuietly(Edit1, width);
    current->widths[i] = width;
}

void TAdjTitle::Edit2Change(TObject*)
{
    if (quiet_ || !current) return;
    // An emptied field counts as 0, and 7 becomes 5.
    const int32_t fixed = std::clamp(TypedNumber(Edit2->Text, 0), 0, 5);
    if (std::string(Edit2->Text.c_str()) != std::to_string(fixed)) SetEditQuietly(Edit2, fixed);
    current->fixed = fixed;
}

void TAdjTitle::Edit4Change(TObject*)
{
    if (quiet_ || !current) return;
    const AnsiString text = Edit4->Text;
    // An empty field is ignored, so the scheme keeps its last non-empty name.
    if (text.IsEmpty()) return;
    CopyGbkCut(current->name, sizeof current->name, text.c_str());
    const int32_t k = TabOfCurrent();
    // The tab takes the name from the buffer rather than from the field, so it shows what
    // SaveSchemes will store.
    if (k < XPTabControl1->Tabs->Count) XPTabControl1->Tabs->Put(k, current->name);
}
