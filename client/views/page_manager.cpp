/*
 * Runs one dialog over the process-wide page table in two ways: asking for a new page name, or
 * deleting and reordering entries. The constructor fills the list box in table order, then
 * SetNameMode or SetManagerMode adapts the controls. A list box index doubles as a table index, so
 * deletes and moves must change both together. They set changed, but the index file is not written
 * here.
 */
#include "page_manager.h"

#include "platform/base/gbk.h"
#include "platform/files/fileapi.h"
#include "platform/windows/msgbox.h"
#include "vcl/make_control.h"

#include <cstdio>
#include <cstring>

namespace {
// The length stops at the field's end, so a path filling all 260 bytes needs no terminator.
std::string EntryPath(int32_t i)
{
    return std::string(PageTable[i].path, strnlen(PageTable[i].path, sizeof PageTable[i].path));
}

std::string EntryName(int32_t i)
{
    return std::string(PageTable[i].name, strnlen(PageTable[i].name, sizeof PageTable[i].name));
}
}  // namespace

TPageMngr::TPageMngr(TComponent* owner) : TForm(owner)
{
    std::memset(&result, 0, sizeof result);
    std::memset(currentPath, 0, sizeof currentPath);
    Name = "PageMngr";
    Caption = "页面管理";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 307;
    ClientHeight = 225;
    Color = clBtnFace;
    Font->Name = "Tahoma";
    Font->Height = -12;

    ListBox1 = MakeControl<TXPListBox>(this, "ListBox1", 8, 60, 291, 125);
    ListBox1->ItemHeight = 14;
    ListBox1->OnClick = Handler(this, &TPageMngr::ListBox1Click);
    Button1 = MakeControl<TXPButton>(this, "Button1", 166, 192, 66, 23, "确定");
    Button1->Default = true;
    Button1->ModalResult = mrOk;
    Button1->OnClick = Handler(this, &TPageMngr::Button1Click);
    Button2 = MakeControl<TXPButton>(this, "Button2", 234, 192, 66, 23, "取消");
    Button2->Cancel = true;
    Button2->ModalResult = mrCancel;
    Label1 = MakeControl<TLabel>(this, "Label1", 8, 42, 120, 14, "已保存的页面:");
    Edit1 = MakeControl<TXPEdit>(this, "Edit1", 66, 10, 233, 22);
    Edit1->MaxLength = 10;
    Label2 = MakeControl<TLabel>(this, "Label2", 8, 14, 60, 14, "页面名称:");
    XPButton1 = MakeControl<TXPButton>(this, "XPButton1", 7, 192, 66, 23, "上移");
    XPButton1->OnClick = Handler(this, &TPageMngr::XPButton1Click);
    XPButton2 = MakeControl<TXPButton>(this, "XPButton2", 76, 192, 66, 23, "下移");
    XPButton2->OnClick = Handler(this, &TPageMngr::XPButton2Click);
    ActiveControl = Edit1;

    // The table is shared by the process, so it is loaded on first use and kept for later dialogs.
    if (!PageTable) LoadPageList();
    for (int32_t i = 0; PageTable && i < PageCount; ++i) ListBox1->Items->Add(EntryName(i).c_str());
}

void TPageMngr::SetNameMode()
{
    XPButton1->Visible = false;
    XPButton2->Visible = false;
}

void TPageMngr::SetManagerMode(const char* current)
{
    // Button1Click tells the two modes apart by this caption, so a new text here must be repeated
    // there, or clicks would run NameButton.
    Button1->Caption = "删除";
    Button1->Left = 144;
    // Enter now closes the dialog instead of deleting, and mrNone keeps it open after a delete.
    Button1->Default = false;
    Button1->ModalResult = mrNone;
    Button2->Caption = "关闭";
    Button2->Default = true;
    Edit1->Enabled = false;
    std::memset(currentPath, 0, sizeof currentPath);
    if (current) std::memcpy(currentPath, current, strnlen(current, sizeof currentPath - 1));
}

void TPageMngr::ListBox1Click(TObject*)
{
    int32_t i = ListBox1->ItemIndex;
    if (i < 0 || i >= ListBox1->Items->Count) return;
    Edit1->Text = ListBox1->Items->Strings(i);
    if (Edit1->Enabled) Edit1->SetFocus();
}

void TPageMngr::Button1Click(TObject*)
{
    if (Button1->Caption == AnsiString("删除"))
        DeleteButton();
    else
        NameButton();
}

void TPageMngr::NameButton()
{
    AnsiString text = Edit1->Text;
    if (text.IsEmpty()) {
        MessageBoxA(Handle, "请指定页面文件的名称。  ", "未命名", MB_OK | MB_ICONWARNING | MB_TOPMOST);
        // The button itself carries mrOk, so the form's result is put back to keep the dialog open
        // for another try.
        ModalResult = mrNone;
        Edit1->SetFocus();
        return;
    }
    std::memset(result.name, 0, sizeof result.name);
    // The cut at 63 bytes keeps the cleared field's last zero as terminator; the duplicate test
    // sees the name as cut.
    std::memcpy(result.name, text.c_str(), std::min<size_t>(size_t(text.Length()), sizeof result.name - 1));
    for (int i = 0; i < ListBox1->Items->Count; ++i) {
        // Names are compared exactly: "A" and "a" are two names.
        if (std::strcmp(ListBox1->Items->Strings(i).c_str(), result.name) == 0) {
            MessageBoxA(Handle, "同名页面已存在，请使用其它名称。  ", "提示", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
            ModalResult = mrNone;
            Edit1->SetFocus();
            return;
        }
    }
    ModalResult = mrOk;
}

void TPageMngr::DeleteButton()
{
    int32_t i = ListBox1->ItemIndex;
    if (!PageTable || i < 0 || i >= PageCount) return;
    std::string path = EntryPath(i);
    if (IsSystemPagePath(path.c_str())) {
        MessageBoxA(Handle, "不允许删除系统页面。  ", "提示", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        return;
    }
    if (GbkEqualNoCase(path, std::string_view(currentPath, strnlen(currentPath, sizeof currentPath)))) {
        MessageBoxA(Handle, "您不能删除当前正在使用的页面。  ", "提示", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        return;
    }
    char question[160];
    std::snprintf(question, sizeof question, "确定删除页面 %s 吗？  ", EntryName(i).c_str());
    if (MessageBoxA(Handle, question, "确认", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES) return;
    // Only a page of the user folder is ever deleted from the disk.
    if (ClassifyPagePath(path.c_str()) == PagePlace::User) DeleteFileA(path.c_str());
    // Closes the gap: deleting index 2 of 5 moves entries 3 and 4 down by one and zeroes slot 4.
    // The byte count needs the old PageCount, so the decrement comes after.
    std::memmove(static_cast<void*>(&PageTable[i]), &PageTable[i + 1], sizeof(CPageData) * size_t(PageCount - i - 1));
    --PageCount;
    std::memset(static_cast<void*>(&PageTable[PageCount]), 0, sizeof(CPageData));
    ListBox1->Items->Delete(i);
    changed = 1;
}

// Swaps two table entries and rewrites both list box lines to match. The callers check the
// indexes. Selecting the new position lets repeated clicks carry the same page further.
void TPageMngr::Move(int32_t from, int32_t to)
{
    CPageData kept = PageTable[from];
    PageTable[from] = PageTable[to];
    PageTable[to] = kept;
    ListBox1->Items->Strings(from, EntryName(from).c_str());
    ListBox1->Items->Strings(to, EntryName(to).c_str());
    ListBox1->ItemIndex = to;
    changed = 1;
}

void TPageMngr::XPButton1Click(TObject*)
{
    int32_t i = ListBox1->ItemIndex;
    if (PageTable && i >= 1 && i < PageCount) Move(i, i - 1);
}

void TPageMngr::XPButton2Click(TObject*)
{
    int32_t i = ListBox1->ItemIndex;
    // The entry needs a neighbour below it in both lists: of 5 entries, index 3 may move and index
    // 4 may not.
    if (PageTable && i >= 0 && i < ListBox1->Items->Count - 1 && i + 1 < PageCount) Move(i, i + 1);
}
