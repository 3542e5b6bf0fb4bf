/*
 * Shows the indicator library in a modal dialog and changes it in place: creating, editing,
 * deleting, grouping, importing and exporting. A tree and two lists hold raw pointers to the
 * library's own objects, so code that adds or frees one must bring the views into step.
 * RunIndexManager keeps the library locked while the dialog lives. Edits set a shared changed
 * flag, and the destructor starts a save if it is set. Export gathers entries in memory and writes
 * the file at the end; import feeds decoded entries to two callbacks that merge them into the
 * library.
 */
#include "formula/index_manager_dlg.h"

#include "formula/index_dialogs.h"
#include "formula/index_editor.h"
#include "formula/index_library_file.h"
#include "formula/vm_index.h"
#include "formula/vm_index_manager.h"
#include "foundation/configure_mgr.h"
#include "foundation/user_folder.h"
#include "foundation/critical_section.h"
#include "foundation/modal_flags.h"
#include "network/service_rights.h"
#include "platform/base/gbk.h"
#include "platform/files/fileapi.h"
#include "platform/windows/msgbox.h"
#include "vcl/dialogs.h"
#include "vcl/make_control.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

constexpr uint8_t kSettingsFile = 4;  // Setting.ini
const char kOtherGroup[] = "其它";
const char kExportFilter[] = "指标导出文件(*.qio)|*.qio";

std::string Cut(const AnsiString& text, size_t limit)
{
    std::string s = text.c_str();
    s.resize(GbkCutLength(s, limit));
    return s;
}

// Bounded by the field size, so that a name without a terminator is not read past the array.
std::string NameOf(const CVmIndex* index) { return std::string(index->name, strnlen(index->name, sizeof index->name)); }

bool NameIn(const CVmIndex* index, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (GbkEqualNoCase(NameOf(index), n)) return true;
    return false;
}

bool IsPremium(const CVmIndex* index)
{
    for (const char* n : PremiumIndicatorNames)
        if (GbkEqualNoCase(NameOf(index), n)) return true;
    return false;
}

bool SamePassword(const std::string& text, const char (&password)[32])
{
    return IndexPasswordMatches(text, password);
}

// These two casts just carry an indicator's address through the object slots of the list boxes.
// The result of AsObject may be stored, compared or turned back by IndicatorOf, but not used as a
// TObject.
TObject* AsObject(void* p) { return static_cast<TObject*>(p); }
CVmIndex* IndicatorOf(TObject* o) { return reinterpret_cast<CVmIndex*>(o); }

// Puts the previous flag back rather than false: RunIndexManager has already set it, and it must
// stay true when an inner dialog closes while the manager is still open.
TModalResult ShowFlagged(TForm* form)
{
    const bool was = ModalDialogShowing;
    ModalDialogShowing = true;
    const TModalResult result = form->ShowModal();
    ModalDialogShowing = was;
    return result;
}


bool EndsWithQio(const std::string& name)
{
    // The size test keeps the subtraction from going below zero: "qio" fails it, while "a.QIO"
    // passes and matches without regard to case.
    return name.size() >= 4 && GbkEqualNoCase(std::string_view(name).substr(name.size() - 4), ".qio");
}

}  // namespace

bool IndexAdminMode() { return ConfigureMgr::Instance()->GetInt(kSettingsFile, "Parameter", "IndexAdmin", 0) == 1; }

void RunIndexManager(TComponent* owner, HWND mainWindow)
{
    CVmIndexManager* library = CVmIndexManager::GetInstance();
    // Held until the function returns, thus past the delete below, whose destructor may start the
    // save. The raw pointers in the views rely on other threads not changing the library
    // meanwhile.
    EAutoLock hold(&library->lock);
    const bool was = ModalDialogShowing;
    ModalDialogShowing = true;
    auto* dlg = NewForm<TIndexManagerDlg>(owner, mainWindow);
    dlg->ShowModal();
    delete dlg;
    ModalDialogShowing = was;
}

// ---- construction and lists ----

TIndexManagerDlg::TIndexManagerDlg(TComponent* owner, HWND main)
    : TForm(owner), library(CVmIndexManager::GetInstance()), mainWindow(main)
{
    StartSave = [this] { return library->SaveInBackground(); };
    Name = "IndexManagerDlg";
    Caption = "指标管理";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 420;
    ClientHeight = 440;
    TabControl1 = MakeControl<TTabControl>(this, "TabControl1", 8, 8, 310, 320);
    // The tab order is the page number used throughout: 0 is the tree, 1 the list of all
    // indicators, 2 the list without the system ones.
    for (const char* tab : {"分组", "全部", "自编"}) TabControl1->Tabs->Add(tab);
    TabControl1->TabIndex = 0;
    TreeView1 = MakeControl<TTreeView>(this, "TreeView1", 12, 32, 302, 292);
    TreeView1->ReadOnly = true;
    TreeView1->HideSelection = false;
    ListBox1 = MakeControl<TListBox>(this, "ListBox1", 12, 32, 302, 292);
    ListBox2 = MakeControl<TListBox>(this, "ListBox2", 12, 32, 302, 292);
    for (TListBox* list : {ListBox1, ListBox2}) {
        list->MultiSelect = true;
        list->ExtendedSelect = true;
        list->Sorted = true;
    }
    Memo1 = MakeControl<TMemo>(this, "Memo1", 8, 336, 404, 96);
    Memo1->ReadOnly = true;
    Memo1->ScrollBars = ssVertical;
    Button3 = MakeControl<TButton>(this, "Button3", 330, 32, 80, 25, "新建");
    Button4 = MakeControl<TButton>(this, "Button4", 330, 64, 80, 25, "修改");
    Button5 = MakeControl<TButton>(this, "Button5", 330, 96, 80, 25, "删除");
    Button8 = MakeControl<TButton>(this, "Button8", 330, 268, 80, 25, "确定");
    Button8->Default = true;
    Button8->ModalResult = mrOk;
    Button9 = MakeControl<TButton>(this, "Button9", 330, 300, 80, 25, "取消");
    Button9->Cancel = true;
    // Cancel closes the dialog like the other button; edits have already reached the library and
    // are not taken back.
    Button9->ModalResult = mrCancel;

    MainMenu1 = new TMainMenu(this);
    auto item = [this](TMenuItem* parent, const char* caption, void (TIndexManagerDlg::*handler)(TObject*)) {
        auto* i = new TMenuItem(this);
        i->Caption = caption;
        if (handler) i->OnClick = Handler(this, handler);
        if (parent) parent->Add(i);
        else MainMenu1->Items->Add(i);
        return i;
    };
    G1 = item(nullptr, "分组管理(&G)", nullptr);
    C1 = item(G1, "新建分组(&C)", &TIndexManagerDlg::C1Click);
    D1 = item(G1, "删除分组(&D)", &TIndexManagerDlg::D1Click);
    P1 = item(nullptr, "导入导出(&P)", nullptr);
    I1 = item(P1, "导入(&I)", &TIndexManagerDlg::I1Click);
    O1 = item(P1, "导出(&O)", &TIndexManagerDlg::O1Click);
    Menu = MainMenu1;

    // Passing the control marks a change made by the user, which moves the focus; the calls with
    // nullptr from code leave the focus alone.
    TabControl1->OnChange = [this](TObject*) { TabControl1Change(TabControl1); };
    TreeView1->OnChange = Handler(this, &TIndexManagerDlg::TreeView1Change);
    ListBox1->OnClick = Handler(this, &TIndexManagerDlg::ListBox1Click);
    ListBox2->OnClick = Handler(this, &TIndexManagerDlg::ListBox2Click);
    Button3->OnClick = Handler(this, &TIndexManagerDlg::Button3Click);
    Button4->OnClick = Handler(this, &TIndexManagerDlg::Button4Click);
    Button5->OnClick = Handler(this, &TIndexManagerDlg::Button5Click);
    for (TControl* c : {static_cast<TControl*>(TreeView1), static_cast<TControl*>(ListBox1),
                        static_cast<TControl*>(ListBox2)})
        c->OnDblClick = Handler(this, &TIndexManagerDlg::Button4Click);

    FillLists();
    TabControl1Change(nullptr);
}

TIndexManagerDlg::~TIndexManagerDlg() { FormDestroy(this); }

void TIndexManagerDlg::FormDestroy(TObject*)
{
    // Clearing the flag before saving makes a second call do nothing, so one session starts one
    // save at most.
    if (!changed) return;
    changed = false;
    if (StartSave) StartSave();
}

int TIndexManagerDlg::Box(const char* text, const char* caption, UINT flags)
{
    return MessageBoxA(Handle, text, caption, flags | MB_TOPMOST);
}

void TIndexManagerDlg::FillLists()
{
    TreeView1->Items->BeginUpdate();
    TreeView1->Items->Clear();
    ListBox1->Clear();
    ListBox2->Clear();
    for (CVmIndexGroup* g = library->GetFirstGroup(); g; g = g->next) {
        // The level tells what a node's data points to: level 0 holds a group, level 1 an
        // indicator. The casts elsewhere depend on this.
        TTreeNode* node = TreeView1->Items->AddObject(nullptr, g->name, g);
        for (CVmIndex* i = g->firstIndex; i; i = i->next) {
            const std::string text = NameOf(i) + " " + std::string(i->title, strnlen(i->title, sizeof i->title));
            TreeView1->Items->AddChildObject(node, text.c_str(), i);
            ListBox1->Items->AddObject(text.c_str(), AsObject(i));
            if (!(i->flags & VMINDEX_SYSTEM)) ListBox2->Items->AddObject(text.c_str(), AsObject(i));
        }
    }
    TreeView1->Items->EndUpdate();
    for (TListBox* list : {ListBox1, ListBox2}) list->ItemIndex = list->Items->Count > 0 ? 0 : -1;
}

void TIndexManagerDlg::TabControl1Change(TObject* sender)
{
    const int page = TabControl1->TabIndex;
    TWinControl* shown[3] = {TreeView1, ListBox1, ListBox2};
    for (int p = 0; p < 3; ++p) shown[p]->Visible = p == page;
    if (sender && page >= 0 && page < 3 && shown[page]->CanFocus()) shown[page]->SetFocus();
    if (page == 0) TreeView1Change(nullptr, TreeView1->GetSelected());
    else if (page == 1) ListBox1Click(nullptr);
    else ListBox2Click(nullptr);
}

void TIndexManagerDlg::ShowNotes(const CVmIndex* index) { Memo1->Text = index && index->notes ? index->notes : ""; }

void TIndexManagerDlg::TreeView1Change(TObject*, TTreeNode* node)
{
    ShowNotes(node && node->GetLevel() == 1 ? static_cast<CVmIndex*>(node->GetData()) : nullptr);
}

void TIndexManagerDlg::ListBox1Click(TObject*)
{
    // With multiple selection ItemIndex is the focused row, which can be unselected, so both are
    // tested.
    const int i = ListBox1->ItemIndex;
    ShowNotes(i >= 0 && ListBox1->Selected(i) ? IndicatorOf(ListBox1->Items->Objects(i)) : nullptr);
}

void TIndexManagerDlg::ListBox2Click(TObject*)
{
    const int i = ListBox2->ItemIndex;
    ShowNotes(i >= 0 && ListBox2->Selected(i) ? IndicatorOf(ListBox2->Items->Objects(i)) : nullptr);
}

// Gives null for a group node, an empty list or a focused but unselected row; the callers treat
// that as nothing to work on.
CVmIndex* TIndexManagerDlg::CurrentIndicator() const
{
    const int page = TabControl1->TabIndex;
    if (page == 0) {
        TTreeNode* node = TreeView1->GetSelected();
        return node && node->GetLevel() == 1 ? static_cast<CVmIndex*>(node->GetData()) : nullptr;
    }
    TListBox* list = page == 1 ? ListBox1 : ListBox2;
    const int i = list->ItemIndex;
    return i >= 0 && list->Selected(i) ? IndicatorOf(list->Items->Objects(i)) : nullptr;
}

TTreeNode* TIndexManagerDlg::GroupNode(const CVmIndexGroup* group) const
{
    for (TTreeNode* n = TreeView1->Items->GetFirstNode(); n; n = n->getNextSibling())
        if (n->GetData() == group) return n;
    return nullptr;
}

TTreeNode* TIndexManagerDlg::IndicatorNode(const CVmIndex* index) const
{
    for (TTreeNode* g = TreeView1->Items->GetFirstNode(); g; g = g->getNextSibling())
        for (TTreeNode* n = g->getFirstChild(); n; n = n->getNextSibling())
            if (n->GetData() == index) return n;
    return nullptr;
}

// With except set, the group about to be deleted is passed over, so D1Click can delete "其它" and
// still get a different one. A new group is shown in the tree here, but setting changed is left to
// the caller.
CVmIndexGroup* TIndexManagerDlg::OtherGroup(const CVmIndexGroup* except)
{
    for (CVmIndexGroup* g = library->GetFirstGroup(); g; g = g->next)
        if (g != except && GbkEqualNoCase(g->name, kOtherGroup)) return g;
    CVmIndexGroup* group = library->AddGroup(kOtherGroup);
    TreeView1->Items->AddObject(nullptr, group->name, group);
    return group;
}

void TIndexManagerDlg::Notify(const CVmIndex* index, bool send)
{
    if (!mainWindow) return;
    // The name travels by value: a posted notice keeps its own name however
    // many follow before it is handled.
    uintptr_t w = 0;
    intptr_t l = 0;
    IndexNameToParams(index->name, &w, &l);
    // SendMessage returns after the window has handled the notice, which a deletion needs while
    // the indicator still exists; PostMessage just queues it and returns.
    if (send)
        SendMessageA(mainWindow, UM_INDEX_CHANGED, WPARAM(w), LPARAM(l));
    else
        PostMessageA(mainWindow, UM_INDEX_CHANGED, WPARAM(w), LPARAM(l));
}

bool TIndexManagerDlg::MayUsePremium(const CVmIndex* index)
{
    if (!IsPremium(index) || HasServiceRight(kRightPremiumIndicators)) return true;
    Box("您没有使用此指标的权限。  ", "警告", MB_OK | MB_ICONWARNING);
    return false;
}

bool TIndexManagerDlg::AskPassword(const CVmIndex* index)
{
    if (!(index->flags & VMINDEX_PASSWORD)) return true;
    return AskIndexPassword(this, index);
}

// ---- groups ----

void TIndexManagerDlg::C1Click(TObject*)
{
    TabControl1->TabIndex = 0;
    TabControl1Change(nullptr);
    auto* prompt = NewForm<TInputTextDlg>(this);
    prompt->Setup("新建指标分组", "请输入指标分组名称:", nullptr, 0, 31);
    std::string name;
    // Asks again after an empty or a taken name. An empty name after the loop can therefore only
    // mean that the prompt was cancelled.
    for (;;) {
        if (ShowFlagged(prompt) != mrOk) {
            name.clear();
            break;
        }
        name = Cut(prompt->Edit1->Text, 31);
        if (name.empty()) continue;
        if (!library->FindGroup(name.c_str())) break;
        Box("同名的指标分组已经存在。  ", "错误", MB_OK | MB_ICONWARNING);
    }
    delete prompt;
    if (name.empty()) return;
    CVmIndexGroup* group = library->AddGroup(name.c_str());
    TTreeNode* node = TreeView1->Items->AddObject(nullptr, group->name, group);
    TreeView1->Selected = node;
    if (TreeView1->CanFocus()) TreeView1->SetFocus();
    changed = true;
}

void TIndexManagerDlg::D1Click(TObject*)
{
    TTreeNode* node = TabControl1->TabIndex == 0 ? TreeView1->GetSelected() : nullptr;
    if (!node) {
        Box("请先选中要删除的指标组。  ", "提示", MB_OK | MB_ICONINFORMATION);
        return;
    }
    while (node->GetParent()) node = node->GetParent();
    // An indicator may be selected; the climb above ends at its group, which is the one deleted.
    auto* group = static_cast<CVmIndexGroup*>(node->GetData());
    if (GbkEqualNoCase(group->name, kOtherGroup) && !IndexAdminMode()) {
        Box("分组“其它”不可删除。  ", "错误", MB_OK | MB_ICONERROR);
        return;
    }
    char question[160];
    std::snprintf(question, sizeof question, "确定要删除指标组“%s”吗？\r\n\r\n删除后，其中的指标将被移至“其它”组中。",
                  group->name);
    if (Box(question, "确认", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    if (group->firstIndex) {
        // Deleting "其它" itself moves its indicators to a new "其它" at
        // the end: no indicator is ever left without a group.
        CVmIndexGroup* other = OtherGroup(group);
        TTreeNode* otherNode = GroupNode(other);
        // A pointer to the link instead of to the node lets the same code append to an empty
        // group. With A, B in the target and C, D in the old group, B's link receives C, then the
        // loop visits C and D and raises the count from 2 to 4.
        CVmIndex** tail = &other->firstIndex;
        while (*tail) tail = &(*tail)->next;
        *tail = group->firstIndex;
        for (CVmIndex* i = group->firstIndex; i; i = i->next) {
            ++other->count;
            if (otherNode) TreeView1->Items->AddChildObject(otherNode, NameOf(i).c_str(), i);
        }
        // The moved chain must be detached before the group is deleted, or it would still be
        // reached from both groups. The indicators keep their addresses, so the two lists need no
        // change.
        group->firstIndex = nullptr;
        group->count = 0;
    }
    // Unlinked before it is freed, since the library's chain would otherwise lead to freed memory.
    // Deleting the node takes its child rows along.
    library->UnlinkGroup(group);
    delete group;
    node->Delete();
    if (TreeView1->CanFocus()) TreeView1->SetFocus();
    changed = true;
}

// ---- indicators ----

void TIndexManagerDlg::Button3Click(TObject*)
{
    auto* editor = NewForm<TIndexEditorDlg>(this);
    const bool ok = ShowFlagged(editor) == mrOk;
    // Filled with a copy, since the editor's result must not be used after the editor is deleted.
    std::unique_ptr<CVmIndex> index;
    if (ok) {
        index = std::make_unique<CVmIndex>();
        index->Assign(*editor->Index());
    }
    delete editor;
    if (!index) return;

    // The indicator goes to the group of the selected node, be it the group itself or one of its
    // indicators, and to "其它" when nothing is selected or a list page is open.
    CVmIndexGroup* group = nullptr;
    TTreeNode* node = TabControl1->TabIndex == 0 ? TreeView1->GetSelected() : nullptr;
    if (node) {
        while (node->GetParent()) node = node->GetParent();
        group = static_cast<CVmIndexGroup*>(node->GetData());
    } else {
        group = OtherGroup(nullptr);
    }
    CVmIndex* added = index.release();
    group->Add(added);
    // Must precede the rows below, since the system flag decides whether the indicator appears in
    // ListBox2. In admin mode the new indicator becomes a system one without password protection.
    if (IndexAdminMode()) added->flags = (added->flags & ~VMINDEX_PASSWORD) | VMINDEX_SYSTEM;
    if (TTreeNode* groupNode = GroupNode(group)) TreeView1->Items->AddChildObject(groupNode, NameOf(added).c_str(), added);
    ListBox1->Items->AddObject(NameOf(added).c_str(), AsObject(added));
    if (!(added->flags & VMINDEX_SYSTEM)) ListBox2->Items->AddObject(NameOf(added).c_str(), AsObject(added));
    changed = true;
}

void TIndexManagerDlg::Button4Click(TObject*)
{
    CVmIndex* index = CurrentIndicator();
    if (!index) return;
    if (NameIn(index, {"K", "TWR", "BAR", "OX"})) {
        char text[64];
        std::snprintf(text, sizeof text, "指标 %s 不可修改。  ", NameOf(index).c_str());
        Box(text, "提示", MB_OK | MB_ICONWARNING);
        return;
    }
    if (!MayUsePremium(index)) return;
    if ((index->flags & VMINDEX_SYSTEM) &&
        Box("确定要修改系统指标吗？指标修改后不可恢复，并且修改的内容有可能在软件更新时被覆盖。  ", "确认",
            MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (!AskPassword(index)) return;

    auto* editor = NewForm<TIndexEditorDlg>(this);
    editor->LoadIndex(*index);
    if (ShowFlagged(editor) == mrOk) {
        const CVmIndex* result = editor->Index();
        // Old and new must be compared before Assign overwrites the old one.
        const uint32_t placement = index->flags & VMINDEX_PLACEMENT_MASK;
        // Charts are told when the formula, the parameters, the placement or, for placement 1, the
        // relative overlay flag differ. A new title or new notes alone are saved without a notice.
        // Equal counts are established before memcmp, which is limited to 16 records.
        const bool concernsCharts =
            !GbkEqualNoCase(index->formula ? index->formula : "", result->formula ? result->formula : "") ||
            index->paramCount != result->paramCount ||
            std::memcmp(index->params, result->params, sizeof(CVmIndexParam) * std::min(index->paramCount, 16u)) != 0 ||
            placement != (result->flags & VMINDEX_PLACEMENT_MASK) ||
            (placement == 1 && (index->flags & VMINDEX_RELATIVE_OVERLAY) != (result->flags & VMINDEX_RELATIVE_OVERLAY));
        index->Assign(*result);  // its next link stays
        if (concernsCharts) Notify(index, false);
        ShowNotes(index);
        changed = true;
    }
    delete editor;
}

void TIndexManagerDlg::Button5Click(TObject*)
{
    const int page = TabControl1->TabIndex;
    if (page == 1 || page == 2) {
        TListBox* list = page == 1 ? ListBox1 : ListBox2;
        if (list->SelCount > 0) {
            if (Box("确实要删除选中的指标吗？  ", "确认", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
            // Collected first, because DeleteIndicator removes rows and would shift the numbers of
            // those still to come. The one question covers the batch, but rights and passwords are
            // still checked per indicator, so some may stay.
            std::vector<CVmIndex*> chosen;
            for (int i = 0; i < list->Items->Count; ++i)
                if (list->Selected(i)) chosen.push_back(IndicatorOf(list->Items->Objects(i)));
            for (CVmIndex* index : chosen) DeleteIndicator(index);
            return;
        }
    } else if (CVmIndex* index = CurrentIndicator()) {
        char question[80];
        std::snprintf(question, sizeof question, "确实要删除指标 %s 吗？  ", NameOf(index).c_str());
        if (Box(question, "确认", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
        if (DeleteIndicator(index)) TreeView1->Selected = nullptr;
        return;
    }
    Box("请先选中要删除的指标。  ", "提示", MB_OK | MB_ICONINFORMATION);
}

bool TIndexManagerDlg::DeleteIndicator(CVmIndex* index)
{
    if (NameIn(index, {"K", "VOL"})) {
        char text[64];
        std::snprintf(text, sizeof text, "指标 %s 不可删除。  ", NameOf(index).c_str());
        Box(text, "提示", MB_OK | MB_ICONWARNING);
        return false;
    }
    // Deleting replaces the indicator with nothing: the same rights as
    // changing it.
    if (!MayUsePremium(index) || !AskPassword(index)) return false;
    // Rows go first, while the indicator is still alive: a selection change fired by the removal
    // may read its notes through TreeView1Change.
    if (TTreeNode* node = IndicatorNode(index)) node->Delete();
    for (TListBox* list : {ListBox1, ListBox2}) {
        const int i = list->Items->IndexOfObject(AsObject(index));
        if (i >= 0) list->Items->Delete(i);
    }
    changed = true;
    // Sent rather than posted: the window handles the notice while the indicator is still linked
    // in the library and its memory valid.
    Notify(index, true);
    if (CVmIndexGroup* group = library->GroupOf(index)) {
        // link points at the pointer that leads to the current node, so the head needs no special
        // case. In A, B, C, removing B sets A's next to C.
        for (CVmIndex** link = &group->firstIndex; *link; link = &(*link)->next)
            if (*link == index) {
                *link = index->next;
                break;
            }
        --group->count;
    }
    index->next = nullptr;
    delete index;
    ShowNotes(nullptr);
    return true;
}

// ---- export ----

bool TIndexManagerDlg::OpenExportFile()
{
    // Nothing touches the disk yet; group and entry records are appended to this string until
    // FinishExportFile writes it or O1Click drops it.
    exportContent = WriteExportHead();
    exportOpen = true;
    return true;
}

bool TIndexManagerDlg::WriteExportGroup(const CVmIndexGroup* group)
{
    if (!exportOpen) return false;
    ::WriteExportGroup(&exportContent, group->name);
    return true;
}

bool TIndexManagerDlg::WriteExportEntry(const CVmIndex* index)
{
    if (!exportOpen) return false;
    WriteIndexEntry(&exportContent, *index);
    return true;
}

bool TIndexManagerDlg::FinishExportFile(const char* path)
{
    exportOpen = false;
    const std::string& key = IndexExportKey();
    bool ok = !key.empty();
    if (ok) {
        const std::string file = EncipherIndexFile(key, exportContent);
        FileReplacer out(path);
        // Commit is reached only after the whole content has been written; with an empty key
        // nothing is attempted. The content is dropped on both outcomes.
        ok = out.Ok() && out.Write(file.data(), file.size()) && out.Commit();
    }
    exportContent.clear();
    if (!ok) Box("导出指标时出现错误：写入文件失败。  ", "错误", MB_OK | MB_ICONERROR);
    return ok;
}

bool TIndexManagerDlg::ExportPasswordKnown(const CVmIndex* index)
{
    if (IsPremium(index) && !HasServiceRight(kRightPremiumIndicators)) {
        // One message per export: a batch with several such indicators would otherwise show it for
        // each.
        if (!premiumRefused) Box("您没有使用此指标的权限。  ", "警告", MB_OK | MB_ICONWARNING);
        premiumRefused = true;
        return false;
    }
    if (!(index->flags & VMINDEX_PASSWORD)) return true;
    // A remembered password is used where it matches; an indicator with another one is still asked
    // about.
    if (passwordRemembered && SamePassword(std::string(rememberedPassword, strnlen(rememberedPassword, 32)), index->password))
        return true;
    if (!exportPassword) exportPassword = NewForm<TInputTextDlg>(this);
    char prompt[64];
    std::snprintf(prompt, sizeof prompt, "请输入指标 %s 的密码:", NameOf(index).c_str());
    // The prompt is reused, and the tick is carried over Setup so that it holds from one indicator
    // to the next.
    const bool keep = exportPassword->CheckBox1->Checked;
    exportPassword->Setup("输入密码", prompt, "所有加密指标均使用此密码", 1, 31);
    exportPassword->CheckBox1->Checked = keep;
    std::string text;
    bool known = false;
    // Repeats until the password fits or the user cancels; cancelling passes over this indicator
    // and not the rest of the export.
    while (!known && ShowFlagged(exportPassword) == mrOk) {
        text = Cut(exportPassword->Edit1->Text, 31);
        known = SamePassword(text, index->password);
    }
    if (!known) return false;
    if (exportPassword->CheckBox1->Checked) {
        std::memset(rememberedPassword, 0, sizeof rememberedPassword);
        std::memcpy(rememberedPassword, index->password, strnlen(index->password, 31));
        passwordRemembered = true;
    }
    return true;
}

void TIndexManagerDlg::O1Click(TObject*)
{
    const int page = TabControl1->TabIndex;
    TTreeNode* node = TreeView1->GetSelected();
    TListBox* list = page == 1 ? ListBox1 : ListBox2;
    if (page == 0 && !node) {
        Box("请先选中要导出的分组或指标。  ", "提示", MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (page != 0 && list->SelCount == 0) {
        Box("请先选中要导出的指标。  ", "提示", MB_OK | MB_ICONINFORMATION);
        return;
    }

    std::string path;
    {
        auto dialog = std::make_unique<TSaveDialog>(this);
        dialog->Filter = kExportFilter;
        dialog->InitialDir = UserFolder;  // the user's files live there, not in the program folder
        dialog->Title = "指标导出";
        dialog->Options = TOpenOptions{ofHideReadOnly, ofNoChangeDir, ofPathMustExist, ofNoReadOnlyReturn, ofEnableSizing};
        for (;;) {
            if (!dialog->Execute()) return;
            path = dialog->FileName.c_str();
            // Extended before the existence test, so that the question concerns the file that will
            // be written: "ma" is tested as "ma.qio". Declining shows the dialog again.
            if (!EndsWithQio(path)) path += ".qio";
            if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) break;
            char question[600];
            std::snprintf(question, sizeof question, "文件 %s 已存在，覆盖吗？  ", path.c_str());
            if (Box(question, "确认", MB_YESNO | MB_ICONQUESTION) == IDYES) break;
        }
    }

    OpenExportFile();
    passwordRemembered = false;
    premiumRefused = false;
    std::memset(rememberedPassword, 0, sizeof rememberedPassword);
    int count = 0;
    if (page != 0) {
        std::vector<const CVmIndex*> chosen;
        for (int i = 0; i < list->Items->Count; ++i)
            if (list->Selected(i)) chosen.push_back(IndicatorOf(list->Items->Objects(i)));
        auto isChosen = [&](const CVmIndex* i) { return std::find(chosen.begin(), chosen.end(), i) != chosen.end(); };
        // Walks the library instead of the list rows, because the file needs entries gathered
        // under their group and the list is sorted across groups. A group with nothing chosen gets
        // no record.
        for (const CVmIndexGroup* g = library->GetFirstGroup(); g; g = g->next) {
            bool any = false;
            for (const CVmIndex* i = g->firstIndex; i && !any; i = i->next) any = isChosen(i);
            if (!any) continue;
            WriteExportGroup(g);
            for (const CVmIndex* i = g->firstIndex; i; i = i->next)
                if (isChosen(i) && ExportPasswordKnown(i) && WriteExportEntry(i)) ++count;
        }
    } else if (node->GetLevel() == 1) {
        const auto* index = static_cast<const CVmIndex*>(node->GetData());
        // An entry must follow a group record, so a single indicator takes its group's name along.
        WriteExportGroup(static_cast<const CVmIndexGroup*>(node->GetParent()->GetData()));
        if (ExportPasswordKnown(index) && WriteExportEntry(index)) ++count;
    } else {
        const auto* group = static_cast<const CVmIndexGroup*>(node->GetData());
        WriteExportGroup(group);
        for (const CVmIndex* i = group->firstIndex; i; i = i->next)
            if (ExportPasswordKnown(i) && WriteExportEntry(i)) ++count;
    }
    delete exportPassword;
    // ExportPasswordKnown creates the prompt when this is null, so it must be reset for the next
    // export.
    exportPassword = nullptr;
    std::memset(rememberedPassword, 0, sizeof rememberedPassword);
    passwordRemembered = false;

    // Nothing exported: nothing is written, and a file that was there stays.
    if (count == 0) {
        // By now the string may hold the head and group names, so its size does not show whether
        // an entry was written; count decides.
        exportOpen = false;
        exportContent.clear();
        Box("没有导出任何指标。  ", "提示", MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (!FinishExportFile(path.c_str())) return;
    char text[64];
    std::snprintf(text, sizeof text, "共导出 %d 个指标。  ", count);
    Box(text, "提示", MB_OK | MB_ICONINFORMATION);
}

// ---- import ----

void TIndexManagerDlg::I1Click(TObject*)
{
    std::string path;
    {
        auto dialog = std::make_unique<TOpenDialog>(this);
        dialog->Filter = kExportFilter;
        dialog->InitialDir = UserFolder;  // where an export is offered to go
        dialog->Title = "指标导入";
        dialog->Options = TOpenOptions{ofEnableSizing, ofFileMustExist, ofNoChangeDir, ofHideReadOnly};
        if (!dialog->Execute()) return;
        path = dialog->FileName.c_str();
    }
    auto error = [this](const char* text) { Box(text, "错误", MB_OK | MB_ICONERROR); };
    std::string file, plain;
    if (!ReadWholeFileA(path.c_str(), file, SIZE_MAX)) return error("导入时出现错误，无法读取文件。  ");
    if (!DecipherIndexFile(IndexExportKey(), file, &plain))
        return error("导入时出现错误，可能是文件格式不正确。  ");
    file.clear();

    const bool admin = IndexAdminMode();
    // Shared by both callbacks: ReadExportContent names a group before handing on its entries, so
    // group is set when onEntry uses it.
    CVmIndexGroup* group = nullptr;
    bool anyGroup = false;
    int count = 0;
    auto onGroup = [&](const char* name) {
        anyGroup = true;
        group = library->FindGroup(name);
        if (!group) group = library->AddGroup(name);
    };
    auto onEntry = [&](CVmIndex& entry) {
        // A system indicator arrives as one only where the user may edit
        // the system library.
        if (!admin) entry.flags &= ~VMINDEX_SYSTEM;
        // An existing indicator is overwritten where it is, even when the file lists it under
        // another group.
        if (CVmIndex* existing = library->FindIndex(entry.name)) {
            char question[80];
            std::snprintf(question, sizeof question, "指标 %s 已存在，是否覆盖？  ", NameOf(existing).c_str());
            const int answer = Box(question, "确认", MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer == IDCANCEL) return false;
            // Returning true goes on to the next entry, so a "no" or a refused right skips this
            // one; Cancel above stops the import but keeps what was already taken in.
            if (answer != IDYES || !MayUsePremium(existing) || !AskPassword(existing)) return true;
            existing->Assign(entry);  // its next link and group stay
        } else {
            // The reader reuses entry for the next record, so the library needs an object of its
            // own.
            auto* fresh = new CVmIndex;
            fresh->Assign(entry);
            group->Add(fresh);
        }
        ++count;
        return true;
    };
    // The result serves for the two error codes only, as it counts skipped entries as well. With
    // three entries and one declined it is 3, while count is 2.
    const int read = ReadExportContent(plain, onGroup, onEntry);
    plain.clear();
    if (read == -1) return error("指标导出文件格式不正确。  ");
    if (read == -2) return error("指标导出文件版本太新，无法识别。请下载使用最新版本的行情软件。  ");
    char text[64];
    std::snprintf(text, sizeof text, "共导入 %d 个指标。  ", count);
    Box(text, "导入完毕", MB_OK | MB_ICONINFORMATION);
    // Meeting a group is enough to mark a change, since onGroup may have created it even when no
    // entry was accepted.
    if (!anyGroup) return;
    changed = true;
    // Rebuilding the views from the library picks up new groups and overwritten titles at once;
    // the call after it then renews the notes shown.
    FillLists();
    TabControl1Change(nullptr);
}
