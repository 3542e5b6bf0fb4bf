/*
 * Builds two modal forms in code that work on the global block table: a list of blocks and an
 * editor for one block's name and members. The editor edits its own vector of members and
 * publishes it through the result fields. The list runs the editor, and only if its ok flag is set
 * copies name and members into the table, saves the user blocks and then informs the view host. In
 * both forms a list box and a vector are kept row for row in step, and the handlers turn a row
 * into a member or a block id by that match.
 */
#include "quotelists/block_editors.h"

#include "marketdata/stock_lookup.h"
#include "marketdata/user_market.h"
#include "foundation/modal_flags.h"
#include "platform/base/gbk.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "vcl/make_control.h"
#include "views/view_helpers.h"
#include "views/view_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// The parent is passed as owner too, so the label is destroyed with it and callers need not delete
// it. The width is fixed at 80; callers with a longer or shorter caption set Width afterwards.
TLabel* MakeLabel(TWinControl* parent, const char* name, int x, int y, const char* text)
{
    auto* l = new TLabel(parent);
    l->Name = name;
    l->Parent = parent;
    l->SetBounds(x, y, 80, 14);
    l->Caption = text;
    return l;
}

namespace {

// A fixed text field as a terminated string.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// Node data: the block id plus one, so that null means "no block".
void* BlockTag(int blockId) { return reinterpret_cast<void*>(intptr_t(blockId) + 1); }

// Adds one node and then, depth first, its shown children. A tag is attached only if the key is a
// block that can be found now, so a folder or a vanished block still appears in the tree but
// carries nothing.
void AddUserMarketNode(TTreeView* tree, TTreeNode* parent, CUserMarketBaseNode* node, int depth)
{
    CUserMarketMgr* mgr = CUserMarketMgr::GetInstance();
    void* data = nullptr;
    // A stock node's key is an instrument, not a block.
    if (node->record.kind != 2 && node->key >= 0 && FindBlockById(int16_t(node->key))) data = BlockTag(node->key);
    // The item is created before the loop and depth checks, so a node that fails them is still
    // shown, just without children.
    TTreeNode* item = tree->Items->AddChildObject(parent, FieldText(node->record.name, sizeof node->record.name).c_str(), data);
    // A node on a parent loop lists nothing, so the walk cannot recurse.
    if (node->inCycle || depth > 64 || node->GetShownChildCount() <= 0) return;
    for (int i = 0; i < node->GetShownChildCount(); ++i) {
        CUserMarketBaseNode* child = mgr->FindNode(int16_t(node->GetChildId(i)));
        // A child id that resolves to nothing is skipped, and so is a node that lists itself,
        // which would otherwise nest in itself until the depth limit.
        if (child && child != node) AddUserMarketNode(tree, item, child, depth + 1);
    }
}


// Without leading and trailing blanks, as a section name of the block file
// is read back.
std::string TrimBlanks(const char* text)
{
    // Null counts as empty. For "  ab c " the first non-blank is at 2 and the last at 5, so 4
    // characters are kept: "ab c", with the inner blank intact. A text of blanks alone gives an
    // empty string.
    std::string s = text ? text : "";
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t");
    return s.substr(a, e - a + 1);
}

// Not empty, and no bracket outside a double-byte character.
bool NameFitsBlockFile(const char* name)
{
    if (!name || !name[0]) return false;
    for (size_t i = 0; name[i]; ++i) {
        // The second byte of a GBK character can have the value of '[' or ']', so both bytes are
        // stepped over together. A lead byte directly before the terminator is not treated as a
        // pair, which keeps the loop from running past the end.
        if (IsGbkLeadByte(uint8_t(name[i])) && name[i + 1]) {
            ++i;
            continue;
        }
        if (name[i] == '[' || name[i] == ']') return false;
    }
    return true;
}

// Selects exactly the given rows of a multiple-selection list.
void SelectRows(TListBox* list, const std::vector<bool>& rows)
{
    // Rows marked false are deselected explicitly, so selection left over from moving rows does
    // not survive. The vector must not be longer than the list.
    for (size_t i = 0; i < rows.size(); ++i) list->Selected(int(i), rows[i]);
}

}  // namespace

// ---- shared helpers ------------------------------------------------------------------------

TModalResult ShowModalDialog(TForm* form)
{
    // The scope object lives until the function returns, so it covers the whole modal loop and is
    // released on each way out.
    ModalDialogScope modal;
    TModalResult r = form->ShowModal();
    return r;
}

std::string StockNameText(const STKINFO& stock) { return FieldText(stock.name, sizeof stock.name); }

BLOCKINFO* BlockOfNode(const TTreeNode* node)
{
    // Undoes BlockTag: null data is no block and a tag of 1 is block id 0. The range is checked on
    // the full-width value, before the cast to int16_t could wrap a large number into a valid id.
    if (!node || !node->GetData()) return nullptr;
    intptr_t id = reinterpret_cast<intptr_t>(node->GetData()) - 1;
    if (id < 0 || id >= BLOCK_ROOM) return nullptr;
    return FindBlockById(int16_t(id));
}

void FillBlockTree(TTreeView* tree)
{
    // Repainting is held back while the tree is rebuilt; the matching EndUpdate at the end must be
    // reached, so no early return belongs in between.
    tree->Items->BeginUpdate();
    tree->Items->Clear();
    for (CUserMarketBaseNode* node : CUserMarketMgr::GetInstance()->GetTopNodes()) AddUserMarketNode(tree, nullptr, node, 0);
    // The outer loop fixes the order of the kinds, whatever order the groups have in the table.
    // Within one kind the table order is kept.
    for (int32_t kind : {GROUP_BLOCK_TYPE, GROUP_CONFIG, GROUP_USER}) {
        for (int32_t g = 0; g < BlockGroupCount; ++g) {
            const BLKGROUP& group = BlockGroupTable[g];
            if (group.kind != kind) continue;
            TTreeNode* top = tree->Items->AddChildObject(nullptr, FieldText(group.name, sizeof group.name).c_str(), nullptr);
            // The count is bounded by BLOCK_ROOM as well, so a group with an excessive count does
            // not lead to reading beyond that many ids.
            for (uint16_t i = 0; i < group.blockCount && i < BLOCK_ROOM; ++i) {
                const BLOCKINFO* block = FindBlockById(int16_t(group.blockIds[i]));
                // Blocks whose name starts with '^' are left out of this tree, while the block
                // list shows them with the mark stripped (see AddRow).
                if (!block || block->name[0] == '^') continue;
                tree->Items->AddChildObject(top, FieldText(block->name, sizeof block->name).c_str(),
                                            BlockTag(block->blockId));
            }
        }
    }
    tree->Items->EndUpdate();
}

// ---- the block editor -----------------------------------------------------------------------

TModiBk::TModiBk(TComponent* owner) : TForm(owner)
{
    Name = "ModiBk";
    Caption = "编辑板块股";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 661;
    ClientHeight = 315;

    Label1 = MakeLabel(this, "Label1", 13, 13, "板块名称:");
    Edit1 = MakeControl<TXPEdit>(this, "Edit1", 72, 10, 101, 21);
    // One less than the field size, which leaves a byte for the terminator when the text is copied
    // to resultName.
    Edit1->MaxLength = BLOCK_NAME_SIZE - 1;
    ListBox1 = MakeControl<TXPListBox>(this, "ListBox1", 13, 38, 160, 230);
    ListBox1->MultiSelect = true;
    ListBox1->Columns = 2;
    ListBox1->Hint = "已选商品";
    Button2 = MakeControl<TXPButton>(this, "Button2", 182, 39, 70, 23, "添加 <-");
    Button3 = MakeControl<TXPButton>(this, "Button3", 182, 67, 70, 23, "删除 ->");
    Button1 = MakeControl<TXPButton>(this, "Button1", 182, 103, 70, 23, "全选 <-");
    Button4 = MakeControl<TXPButton>(this, "Button4", 182, 131, 70, 23, "全清 ->");
    Button7 = MakeControl<TXPButton>(this, "Button7", 182, 217, 70, 23, "上移");
    Button8 = MakeControl<TXPButton>(this, "Button8", 182, 245, 70, 23, "下移");
    Label3 = MakeLabel(this, "Label3", 264, 22, "选择板块:");
    XPTreeView1 = MakeControl<TXPTreeView>(this, "XPTreeView1", 264, 40, 137, 225);
    XPTreeView1->ReadOnly = true;
    XPTreeView1->RowSelect = true;
    XPTreeView1->HideSelection = false;
    Label4 = MakeLabel(this, "Label4", 412, 22, "选择品种(可多选):");
    Label4->Width = 120;
    ListBox2 = MakeControl<TXPListBox>(this, "ListBox2", 412, 38, 240, 230);
    ListBox2->MultiSelect = true;
    ListBox2->Columns = 3;
    ListBox2->Hint = "待选商品";
    Label5 = MakeLabel(this, "Label5", 548, 13, "商品代码:");
    Label5->Width = 56;
    Edit2 = MakeControl<TXPEdit>(this, "Edit2", 604, 10, 47, 21);
    Edit2->MaxLength = 6;
    Edit2->Hint = "键入代码";
    Edit2->ShowHint = true;
    Button5 = MakeControl<TXPButton>(this, "Button5", 498, 282, 75, 25, "确定");
    // Enter presses this button unless a control takes the key first; Edit2KeyDown does so when a
    // typed code has narrowed the candidates to one.
    Button5->Default = true;
    Button6 = MakeControl<TXPButton>(this, "Button6", 582, 282, 75, 25, "取消");
    Button6->Cancel = true;
    // Cancel needs no handler: closing this way leaves ok false, and callers take a result only
    // when ok is true.
    Button6->ModalResult = mrCancel;
    ActiveControl = Edit2;

    Button1->OnClick = Handler(this, &TModiBk::Button1Click);
    Button2->OnClick = Handler(this, &TModiBk::Button2Click);
    Button3->OnClick = Handler(this, &TModiBk::Button3Click);
    Button4->OnClick = Handler(this, &TModiBk::Button4Click);
    Button5->OnClick = Handler(this, &TModiBk::Button5Click);
    Button7->OnClick = Handler(this, &TModiBk::Button7Click);
    Button8->OnClick = Handler(this, &TModiBk::Button8Click);
    ListBox1->OnDblClick = Handler(this, &TModiBk::ListBox1DblClick);
    ListBox2->OnDblClick = Handler(this, &TModiBk::ListBox2DblClick);
    XPTreeView1->OnChange = Handler(this, &TModiBk::XPTreeView1Change);
    XPTreeView1->OnDblClick = Handler(this, &TModiBk::XPTreeView1DblClick);
    Edit2->OnChange = Handler(this, &TModiBk::Edit2Change);
    Edit2->OnKeyDown = Handler(this, &TModiBk::Edit2KeyDown);
    OnCreate = Handler(this, &TModiBk::FormCreate);

    pinyin.LoadPinyinLevel2();
    candidates.clear();
    ok = false;
    capacity = BLOCK_MEMBER_ROOM;
}

void TModiBk::FormCreate(TObject*)
{
    // Space for the full capacity is reserved up front, so adding members one by one rarely has to
    // move the vector.
    chosen.reserve(size_t(capacity));
    candidates.reserve(BLOCK_CANDIDATE_ROOM);
    FillTree();
}

void TModiBk::FillTree() { FillBlockTree(XPTreeView1); }

// Must run after each change of chosen. resultMembers points into the vector's own buffer, which
// may move when it grows, and the pointer dies with the form; callers therefore copy the members
// before they delete the editor.
void TModiBk::SyncResult()
{
    resultMemberCount = uint16_t(chosen.size());
    resultMembers = chosen.empty() ? nullptr : chosen.data();
}

// Loads a block into the working copy; the table is not touched. An id that is negative or finds
// no block starts an empty user block with a default name.
void TModiBk::SetBlock(int id)
{
    chosen.clear();
    ListBox1->Clear();
    const BLOCKINFO* block = id >= 0 ? FindBlockById(int16_t(id)) : nullptr;
    if (!block) {
        // One past the last table row, so the duplicate-name check in Button5Click, which skips
        // the row of the edited block, skips none for a new one.
        blockId = BlockCount;
        CopyGbkCut(resultName, sizeof resultName, "新板块");
        resultKind = BLOCK_USER;
    } else {
        blockId = block->blockId;
        CopyGbkCut(resultName, sizeof resultName, FieldText(block->name, sizeof block->name).c_str());
        resultKind = block->kind;
        for (uint16_t i = 0; i < block->memberCount && int(chosen.size()) < capacity; ++i) {
            const STKINFO* info = GetStockInfo(block->members[i].ToStkPtr());
            // The row is added only together with the member, so list and vector stay aligned.
            // Confirming the dialog later stores the block without the dropped members.
            if (!info) continue;  // the instrument is gone: the member is dropped
            chosen.push_back(block->members[i]);
            ListBox1->Items->Add(StockNameText(*info).c_str());
        }
    }
    Edit1->Text = resultName;
    SyncResult();
}

// The common way in for all the adding handlers. Returns false and changes nothing if the block is
// full, the instrument is already chosen, or its record cannot be found. Duplicates are judged by
// market and index alone; position is ignored because it is renumbered on OK.
bool TModiBk::AddMember(const BLKSTKPTR& member)
{
    if (int(chosen.size()) >= capacity) return false;
    for (const BLKSTKPTR& m : chosen)
        if (m.market == member.market && m.index == member.index) return false;
    const STKINFO* info = GetStockInfo(member.ToStkPtr());
    if (!info) return false;
    chosen.push_back(member);
    ListBox1->Items->Add(StockNameText(*info).c_str());
    SyncResult();
    return true;
}

// Deletes the same row from vector and list. A row out of range is ignored.
void TModiBk::RemoveMember(int row)
{
    if (row < 0 || row >= int(chosen.size())) return;
    chosen.erase(chosen.begin() + row);
    ListBox1->Items->Delete(row);
    SyncResult();
}

void TModiBk::Button2Click(TObject*)
{
    // Candidates and list rows correspond by index; the smaller count bounds the loop in case they
    // differ.
    int n = std::min<int>(ListBox2->Items->Count, int(candidates.size()));
    for (int i = 0; i < n; ++i)
        if (ListBox2->Selected(i)) AddMember(candidates[size_t(i)].member);
    // The selection is cleared afterwards, whether or not a member was accepted, so a second press
    // does not offer the same rows again.
    for (int i = 0; i < n; ++i) ListBox2->Selected(i, false);
}

void TModiBk::Button1Click(TObject*)
{
    // Takes the current candidates, which may be the filtered ones and not the whole block. Those
    // already chosen or beyond the capacity are passed over without a message.
    for (const BLKCANDIDATE& c : candidates) AddMember(c.member);
}

void TModiBk::Button3Click(TObject*)
{
    // Runs from the end because each removal shifts the later rows up: with rows 1 and 2 selected,
    // 2 goes first and row 1 still has its index.
    for (int i = int(chosen.size()) - 1; i >= 0; --i)
        if (ListBox1->Selected(i)) RemoveMember(i);
}

void TModiBk::Button4Click(TObject*)
{
    chosen.clear();
    ListBox1->Clear();
    SyncResult();
}

// Exchanges two members and their captions; both indices must be valid. Each caption is deleted
// and reinserted at the same place, so the other index stays right in between. The list's
// selection is not carried along, so callers restore it with SelectRows.
void TModiBk::SwapRows(int a, int b)
{
    std::swap(chosen[size_t(a)], chosen[size_t(b)]);
    AnsiString ta = ListBox1->Items->Get(a), tb = ListBox1->Items->Get(b);
    ListBox1->Items->Delete(a);
    ListBox1->Items->Insert(a, tb);
    ListBox1->Items->Delete(b);
    ListBox1->Items->Insert(b, ta);
}

// Moves the selected rows up by one, keeping their order. With B and C selected in A B C D, the
// first swap gives B A C D and the second B C A D.
void TModiBk::Button7Click(TObject*)
{
    int n = int(chosen.size());
    std::vector<bool> sel(static_cast<size_t>(n));
    // The selection is read before the first swap, since reinserting rows disturbs it; from here
    // on sel is the record of what is selected.
    for (int i = 0; i < n; ++i) sel[size_t(i)] = ListBox1->Selected(i);
    for (int i = 1; i < n; ++i) {
        // A row moves only past an unselected neighbour. Selected rows already at the top
        // therefore stay where they are and do not change places with each other.
        if (sel[size_t(i)] && !sel[size_t(i - 1)]) {
            SwapRows(i - 1, i);
            sel[size_t(i - 1)] = true;
            sel[size_t(i)] = false;
        }
    }
    SelectRows(ListBox1, sel);
    SyncResult();
}

void TModiBk::Button8Click(TObject*)
{
    int n = int(chosen.size());
    std::vector<bool> sel(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) sel[size_t(i)] = ListBox1->Selected(i);
    // Mirror of moving up, so it runs from the bottom: with B and C selected in A B C D, C passes
    // D first and then B does, giving A D B C. Running from the top, B would find C still selected
    // below it and stay behind.
    for (int i = n - 2; i >= 0; --i) {
        if (sel[size_t(i)] && !sel[size_t(i + 1)]) {
            SwapRows(i, i + 1);
            sel[size_t(i + 1)] = true;
            sel[size_t(i)] = false;
        }
    }
    SelectRows(ListBox1, sel);
    SyncResult();
}

// Checks the input and accepts it. Each refusal returns before ModalResult is set, so the dialog
// stays open with the user's members unchanged.
void TModiBk::Button5Click(TObject*)
{
    if (chosen.empty()) {
        MessageBoxA(Handle, "请先选择商品。  ", "警告", MB_OK | MB_ICONWARNING | MB_TOPMOST);
        return;
    }
    // Blanks are trimmed before the name is cut to the field, so leading blanks use up none of its
    // room. The checks below work on this stored form, not on the raw text of the edit.
    CopyGbkCut(resultName, sizeof resultName, TrimBlanks(AnsiString(Edit1->Text).c_str()).c_str());
    // Positions are numbered afresh from 0 in list order, which replaces whatever positions the
    // members brought from their source blocks.
    for (size_t i = 0; i < chosen.size(); ++i) chosen[i].position = uint16_t(i);
    // The block is saved as a section of the user's block file: a name that
    // the file cannot give back would lose the block or merge it with another.
    if (!NameFitsBlockFile(resultName)) {
        MessageBoxA(Handle, "板块名称无效，请使用其它的板块名称。  ", "警告", MB_OK | MB_ICONWARNING | MB_TOPMOST);
        return;
    }
    // Compares with the blocks in use, ignoring case. The edited block's own row is skipped so
    // that it can keep its name.
    for (int32_t i = 0; i < BlockCount; ++i) {
        const BLOCKINFO& other = BlockTable[i];
        if (i == blockId || !other.inUse) continue;
        if (GbkEqualNoCase(FieldText(other.name, sizeof other.name), resultName)) {
            char text[128];
            std::snprintf(text, sizeof text, "板块“%s”已存在，请使用其它的板块名称。  ", resultName);
            MessageBoxA(Handle, text, "警告", MB_OK | MB_ICONWARNING | MB_TOPMOST);
            return;
        }
    }
    SyncResult();
    ok = true;
    ModalResult = mrOk;
}

void TModiBk::ListBox1DblClick(TObject*) { Button3Click(ListBox1); }

void TModiBk::ListBox2DblClick(TObject*) { Button2Click(ListBox2); }

void TModiBk::ClearCandidates()
{
    candidates.clear();
    ListBox2->Clear();
}

// Lists the candidates in vector order, which Button2Click relies on. The first one is selected so
// that the add button works at once without a click in the list.
void TModiBk::ListCandidates()
{
    for (const BLKCANDIDATE& c : candidates) ListBox2->Items->Add(StockNameText(c.info).c_str());
    if (!candidates.empty()) {
        ListBox2->ItemIndex = 0;
        ListBox2->Selected(0, true);
    }
}

// A group node or an empty selection leaves the list empty.
void TModiBk::ShowCandidatesOfSelection()
{
    ClearCandidates();
    const BLOCKINFO* block = BlockOfNode(XPTreeView1->Selected);
    if (!block) return;
    for (uint16_t i = 0; i < block->memberCount && candidates.size() < BLOCK_CANDIDATE_ROOM; ++i) {
        const STKINFO* info = GetStockInfo(block->members[i].ToStkPtr());
        // Instruments without a record are skipped, so a row number here is an index into
        // candidates, not into the block's members.
        if (info) candidates.push_back({block->members[i], *info});
    }
    ListCandidates();
}

void TModiBk::XPTreeView1Change(TObject*, TTreeNode*) { ShowCandidatesOfSelection(); }

void TModiBk::XPTreeView1DblClick(TObject*)
{
    TTreeNode* node = XPTreeView1->Selected;
    // Acts only on an expanded node that has children and carries no block: the selection then
    // moves to its first child.
    if (!node || BlockOfNode(node) || !node->GetHasChildren() || !node->GetExpanded()) return;
    if (TTreeNode* first = node->getFirstChild()) XPTreeView1->Selected = first;
}

// Appends the matching members of the block selected in the tree; other blocks are not searched.
// The caller must clear the candidates first, as Edit2Change does. False means no block is
// selected or nothing matched.
bool TModiBk::FilterCandidates(const char* text)
{
    const BLOCKINFO* block = BlockOfNode(XPTreeView1->Selected);
    if (!block || !text) return false;
    for (uint16_t i = 0; i < block->memberCount && candidates.size() < BLOCK_CANDIDATE_ROOM; ++i) {
        STKPTR stock = block->members[i].ToStkPtr();
        const STKINFO* info = GetStockInfo(stock);
        if (!info) continue;
        std::string code = FieldText(info->code, sizeof info->code);
        std::string name = StockNameText(*info);
        const char* alias = GetStockAlias(stock);
        // The alias is read up to its field size, so it need not be terminated. One that is absent
        // or empty takes no part in the match.
        std::string aliasText = alias ? FieldText(alias, STOCK_ALIAS_SIZE) : std::string();
        // The text may be the start of the code, the name or the alias, ignoring case, or match
        // the name's pinyin.
        if (GbkStartsWithNoCase(code, text) || GbkStartsWithNoCase(name, text) ||
            (!aliasText.empty() && GbkStartsWithNoCase(aliasText, text)) || MatchPinyin(name.c_str(), text))
            candidates.push_back({block->members[i], *info});
    }
    return !candidates.empty();
}

void TModiBk::Edit2Change(TObject*)
{
    char text[8];
    CopyGbkCut(text, sizeof text, AnsiString(Edit2->Text).c_str());
    ClearCandidates();
    // An emptied field brings back the full list of the selected block.
    if (!text[0]) {
        ShowCandidatesOfSelection();
        return;
    }
    if (FilterCandidates(text))
        ListCandidates();
    else if (Visible && Edit2->CanFocus())
        Edit2->SetFocus();
}

void TModiBk::Edit2KeyDown(TObject*, WORD& key, TShiftState)
{
    // With none or several candidates the key is left alone and goes on to the default button.
    if (key != VK_RETURN || candidates.size() != 1) return;
    // Added before the text is cleared, because Edit2Change rebuilds the candidates and the first
    // entry would no longer be this one.
    AddMember(candidates[0].member);
    Edit2->Text = "";
    key = 0;  // taken: the default button is not pressed as well
}

// ---- the block list -------------------------------------------------------------------------

TEdtBlk::TEdtBlk(TComponent* owner, int m, int lowestKind, int highestKind)
    : TForm(owner), mode(m), lowest(lowestKind), highest(highestKind)
{
    // The editing modes work on user blocks only and ignore the range passed in; mode 0 keeps the
    // caller's range.
    if (mode == 1 || mode == 2) lowest = highest = BLOCK_USER;
    Name = "EdtBlk";
    Caption = "编辑板块";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 485;
    ClientHeight = 323;

    ListBox1 = MakeControl<TXPListBox>(this, "ListBox1", 8, 12, 467, 269);
    ListBox1->Style = lbOwnerDrawFixed;
    ListBox1->ItemHeight = 14;
    ListBox1->Columns = 4;
    Button3 = MakeControl<TXPButton>(this, "Button3", 8, 292, 70, 22, "新建");
    Button4 = MakeControl<TXPButton>(this, "Button4", 82, 292, 70, 22, "修改");
    Button5 = MakeControl<TXPButton>(this, "Button5", 156, 292, 70, 22, "删除");
    Button1 = MakeControl<TXPButton>(this, "Button1", 406, 292, 70, 22, "确定");
    Button1->Default = true;
    Button2 = MakeControl<TXPButton>(this, "Button2", 330, 292, 70, 22, "取消");
    Button2->Cancel = true;
    Button2->ModalResult = mrCancel;
    Button2->Visible = false;

    Button1->OnClick = Handler(this, &TEdtBlk::Button1Click);
    Button3->OnClick = Handler(this, &TEdtBlk::Button3Click);
    Button4->OnClick = Handler(this, &TEdtBlk::Button4Click);
    Button5->OnClick = Handler(this, &TEdtBlk::Button5Click);
    ListBox1->OnDblClick = Handler(this, &TEdtBlk::ListBox1DblClick);
    // The cancel button is never shown, so Escape is taken here.
    KeyPreview = true;
    OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
        if (key != VK_ESCAPE) return;
        key = 0;
        ModalResult = mrCancel;
    };

    runEditor = [](TModiBk* editor) { return ShowModalDialog(editor); };

    for (int32_t i = 0; i < BlockCount; ++i) {
        const BLOCKINFO& b = BlockTable[i];
        // Lists blocks within the range of kinds that are in use and meant to be shown. System
        // blocks are left out even if the range includes them.
        if (b.kind < lowest || b.kind > highest || b.kind == BLOCK_SYSTEM || !b.inUse || !b.shown) continue;
        AddRow(b);
    }
    if (!ids.empty()) ListBox1->ItemIndex = 0;
    bool editing = mode != 0;
    Button3->Visible = editing;
    Button4->Visible = editing;
    Button5->Visible = editing;
    if (mode == 0) Caption = "选择板块";
}

// Adds the caption and the id together; the two must stay in the same order, since a row is turned
// into a block through ids. A leading '^' is removed from the caption only, not from the block's
// name.
void TEdtBlk::AddRow(const BLOCKINFO& block)
{
    std::string name = FieldText(block.name, sizeof block.name);
    if (!name.empty() && name[0] == '^') name.erase(0, 1);
    ListBox1->Items->Add(name.c_str());
    ids.push_back(block.blockId);
}

int TEdtBlk::SelectedRow() const
{
    int row = ListBox1->ItemIndex;
    // Gives -1 for no selection or a row without an id, so callers may index ids with any other
    // result.
    return row >= 0 && row < int(ids.size()) ? row : -1;
}

// Closes with mrOk even when nothing is selected. Callers must test chosen and not the modal
// result; the id 0 stored in that case is only a filler.
void TEdtBlk::Button1Click(TObject*)
{
    int row = SelectedRow();
    chosen = row >= 0;
    chosenId = row >= 0 ? ids[size_t(row)] : 0;
    ModalResult = mrOk;
}

void TEdtBlk::ListBox1DblClick(TObject*)
{
    // In mode 1 a double click edits the block; in the other modes it picks it and closes.
    if (mode == 1)
        Button4Click(ListBox1);
    else
        Button1Click(ListBox1);
}

// Creates a user block from what the editor returns. The table is written only after OK, and if no
// block can be had then, nothing is changed.
void TEdtBlk::Button3Click(TObject*)
{
    if (BlockCount >= BLOCK_ROOM) {
        MessageBoxA(Handle, "自定义板块个数达到上限，无法添加。   ", "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
        return;
    }
    BLKGROUP* group = FindUserBlockGroup();
    if (!group) return;
    auto* editor = NewForm<TModiBk>(this);
    editor->SetBlock(-1);
    runEditor(editor);
    if (editor->ok) {
        // The group's id list has a place for every block of the table.
        BLOCKINFO* block = group->blockCount < BLOCK_ROOM ? NewUserBlock() : nullptr;
        if (block) {
            CopyGbkCut(block->name, sizeof block->name, editor->resultName);
            block->kind = editor->resultKind;
            // The count is limited to the room in the block's member array before the copy uses it
            // as its length.
            block->memberCount = std::min<uint16_t>(editor->resultMemberCount, BLOCK_MEMBER_ROOM);
            if (block->memberCount)
                std::memcpy(block->members, editor->resultMembers, size_t(block->memberCount) * sizeof(BLKSTKPTR));
            block->groupId = group->groupId;
            block->position = group->blockCount;
            // With 3 blocks in the group the new one gets position 3, its id goes into slot 3 and
            // the count becomes 4. The position must be taken before the count is raised, and the
            // link must exist before the user blocks are saved.
            group->blockIds[group->blockCount++] = block->blockId;
            SaveUserBlocks();
            AddRow(*block);
            ListBox1->ItemIndex = int(ids.size()) - 1;
            if (ViewHost* host = GetViewHost()) host->BuildUserBlockMenu();
        }
    }
    // Only now, because the members were copied from the editor's own buffer.
    delete editor;
}

// Edits the selected block in place: id, kind and group stay as they are, only name and members
// are replaced.
void TEdtBlk::Button4Click(TObject*)
{
    int row = SelectedRow();
    if (row < 0) return;
    BLOCKINFO* block = FindBlockById(int16_t(ids[size_t(row)]));
    // The block is looked up again by id, as it may be gone, and kinds below BLOCK_USER cannot be
    // changed.
    if (!block || block->kind < BLOCK_USER) return;
    auto* editor = NewForm<TModiBk>(this);
    editor->SetBlock(block->blockId);
    runEditor(editor);
    if (editor->ok) {
        CopyGbkCut(block->name, sizeof block->name, editor->resultName);
        block->memberCount = std::min<uint16_t>(editor->resultMemberCount, BLOCK_MEMBER_ROOM);
        if (block->memberCount)
            std::memcpy(block->members, editor->resultMembers, size_t(block->memberCount) * sizeof(BLKSTKPTR));
        SaveUserBlocks();
        std::string name = FieldText(block->name, sizeof block->name);
        if (!name.empty() && name[0] == '^') name.erase(0, 1);
        // The caption is replaced in the same row, so ids needs no change.
        ListBox1->Items->Delete(row);
        ListBox1->Items->Insert(row, name.c_str());
        ListBox1->ItemIndex = row;
        if (ViewHost* host = GetViewHost()) {
            STKPTR none;
            // The change concerns the block as a whole, so the notification carries a zeroed
            // instrument and names the block by its id.
            std::memset(static_cast<void*>(&none), 0, sizeof none);
            host->BroadcastToViews(VIEW_NOTIFY_BLOCK_CHANGED, none, block->blockId, 0);
        }
    }
    delete editor;
}

void TEdtBlk::Button5Click(TObject*)
{
    int row = SelectedRow();
    if (row < 0) return;
    BLOCKINFO* block = FindBlockById(int16_t(ids[size_t(row)]));
    if (!block || block->kind < BLOCK_USER) return;
    if (MessageBoxA(Handle, "确实要删除选中的板块吗？  ", "确认", MB_YESNO | MB_ICONWARNING | MB_TOPMOST) != IDYES) return;
    // The id is kept for the steps after the row and the table entry have been given up.
    uint16_t id = block->blockId;
    ListBox1->Items->Delete(row);
    ids.erase(ids.begin() + row);
    if (!ids.empty()) ListBox1->ItemIndex = 0;
    block->inUse = 0;
    if (BLKGROUP* group = FindUserBlockGroup()) {
        for (uint16_t i = 0; i < group->blockCount; ++i) {
            if (group->blockIds[i] != id) continue;
            // Closes the gap in the group's id list. With 5 ids and the match at index 1, the 3
            // ids behind it move down by one; for the last id the length is 0 and nothing moves.
            std::memmove(&group->blockIds[i], &group->blockIds[i + 1], size_t(group->blockCount - i - 1) * sizeof(uint16_t));
            --group->blockCount;
            SaveUserBlocks();
            break;
        }
    }
    if (ViewHost* host = GetViewHost()) {
        host->BuildUserBlockMenu();
        // SendMessage returns only when the main window has handled the message, so its handler
        // has finished before the user can go on in this dialog.
        if (HWND main = host->MainWindowHandle()) SendMessageA(main, WM_BLOCK_DELETED, WPARAM(id), 0);
    }
}

void AddStockToBlockDialog(TComponent* owner, const STKPTR& stock)
{
    ViewHost* host = GetViewHost();
    auto* dlg = new TEdtBlk(owner, 0, BLOCK_USER, BLOCK_USER);
    dlg->Caption = "选择板块";
    dlg->Button3->Visible = false;
    dlg->Button4->Visible = false;
    // This sets the host's flag; ShowModalDialog sets the other one. The host may be null, in
    // which case picking and appending still work but no view is told.
    if (host) host->SetModalDialogFlags(true);
    ShowModalDialog(dlg);
    if (host) host->SetModalDialogFlags(false);
    // The choice is copied out before the dialog is destroyed.
    const bool chosen = dlg->chosen;
    const uint16_t id = dlg->chosenId;
    delete dlg;
    if (host) host->ClearDialogOpenFlag();
    // After a cancel, or OK without a selection, chosen is false and the function ends without
    // touching a block.
    BLOCKINFO* block = chosen ? FindBlockById(int16_t(id)) : nullptr;
    if (!block) return;
    AppendStockToBlock(*block, stock);
    if (host) host->BroadcastToViews(VIEW_NOTIFY_BLOCK_CHANGED, stock, block->blockId, 0);
}
