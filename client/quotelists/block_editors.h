// The user's own blocks in two dialogs: the block list ("编辑板块"), which
// also serves other windows as a block picker, and the block editor
// ("编辑板块股") for one block's name and ordered instrument list, picked
// from a tree of blocks or by typing a code. The tree of blocks is shared
// with the commodity picker. User-interface thread only; both are modal.
#pragma once
#include "marketdata/blocks.h"
#include "marketdata/market_data.h"
#include "quotelists/smart_kb_search.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"
#include "vcl/vcl.h"

#include <string>
#include <vector>

// Sent to the main window after a user block was deleted (wParam the block
// id), so that views showing the block drop it.
constexpr UINT WM_BLOCK_DELETED = WM_USER + 1603;
// The views' notification code for "a block's contents changed".
constexpr int VIEW_NOTIFY_BLOCK_CHANGED = 10;

// Shows a dialog modally with the program's modal-dialog flag set.
TModalResult ShowModalDialog(TForm* form);
// A label of 80 x 14 on a form built in code.
TLabel* MakeLabel(TWinControl* parent, const char* name, int x, int y, const char* text);

// The tree of blocks: the user-market folders with their blocks, then the
// groups of downloaded, configuration and user blocks. A node carries a
// block by its id (a node of the user-market tree whose block is gone and a
// group node carry none).
void FillBlockTree(TTreeView* tree);
// The block a node carries, or null (no node, no block, block not in use).
BLOCKINFO* BlockOfNode(const TTreeNode* node);

// The instrument's name as a terminated string (the field may be full).
std::string StockNameText(const STKINFO& stock);

// One candidate of the block editor: the member and a copy of its record.
struct BLKCANDIDATE {
    BLKSTKPTR member;
    STKINFO info;
};

constexpr int BLOCK_CANDIDATE_ROOM = 8192;

class TModiBk : public TForm {
public:
    explicit TModiBk(TComponent* owner);

    TLabel* Label1;
    TXPEdit* Edit1;          // block name
    TXPListBox* ListBox1;    // chosen members
    TLabel* Label3;
    TXPTreeView* XPTreeView1;
    TLabel* Label4;
    TXPListBox* ListBox2;    // candidates
    TLabel* Label5;
    TXPEdit* Edit2;          // code
    TXPButton* Button2;      // 添加 <-
    TXPButton* Button3;      // 删除 ->
    TXPButton* Button1;      // 全选 <-
    TXPButton* Button4;      // 全清 ->
    TXPButton* Button7;      // 上移
    TXPButton* Button8;      // 下移
    TXPButton* Button5;      // 确定
    TXPButton* Button6;      // 取消

    void FormCreate(TObject* sender);
    // -1: a new block.
    void SetBlock(int blockId);
    bool AddMember(const BLKSTKPTR& member);
    void RemoveMember(int row);
    void FillTree();
    bool FilterCandidates(const char* text);
    bool MatchPinyin(const char* name, const char* text) const { return pinyin.MatchPinyin(name, text); }

    void Button1Click(TObject* sender);
    void Button2Click(TObject* sender);
    void Button3Click(TObject* sender);
    void Button4Click(TObject* sender);
    void Button5Click(TObject* sender);
    void Button7Click(TObject* sender);
    void Button8Click(TObject* sender);
    void ListBox1DblClick(TObject* sender);
    void ListBox2DblClick(TObject* sender);
    void XPTreeView1Change(TObject* sender, TTreeNode* node);
    void XPTreeView1DblClick(TObject* sender);
    void Edit2Change(TObject* sender);
    void Edit2KeyDown(TObject* sender, WORD& key, TShiftState shift);

    const std::vector<BLKSTKPTR>& Chosen() const { return chosen; }
    const std::vector<BLKCANDIDATE>& Candidates() const { return candidates; }
    int EditedBlockId() const { return blockId; }

    // The result, valid after OK: name, kind, and the chosen members in
    // their order (memberCount of them at members).
    char resultName[BLOCK_NAME_SIZE] = {};
    uint8_t resultKind = BLOCK_USER;
    uint16_t resultMemberCount = 0;
    const BLKSTKPTR* resultMembers = nullptr;
    bool ok = false;

    int capacity = BLOCK_MEMBER_ROOM;

private:
    void ClearCandidates();
    void ShowCandidatesOfSelection();
    void ListCandidates();
    void SyncResult();
    void SwapRows(int a, int b);

    int blockId = 0;
    std::vector<BLKSTKPTR> chosen;
    std::vector<BLKCANDIDATE> candidates;
    SmartKBSearch pinyin;  // its own second-level table
};

class TEdtBlk : public TForm {
public:
    // mode: 0 picker, 1 editor, 2 picker with the editing buttons (the
    // caller sets the caption).
    TEdtBlk(TComponent* owner, int mode, int lowestKind, int highestKind);

    TXPListBox* ListBox1;
    TXPButton* Button1;  // 确定
    TXPButton* Button2;  // 取消, never shown
    TXPButton* Button3;  // 新建
    TXPButton* Button4;  // 修改
    TXPButton* Button5;  // 删除

    void Button1Click(TObject* sender);
    void Button3Click(TObject* sender);
    void Button4Click(TObject* sender);
    void Button5Click(TObject* sender);
    void ListBox1DblClick(TObject* sender);

    const std::vector<uint16_t>& ListedIds() const { return ids; }

    bool chosen = false;
    uint16_t chosenId = 0;

    // Runs the editor modally; a test may replace it to drive the editor.
    std::function<TModalResult(TModiBk*)> runEditor;

private:
    void AddRow(const BLOCKINFO& block);
    int SelectedRow() const;

    int mode;
    int lowest, highest;
    std::vector<uint16_t> ids;
};

// Lets the user pick a user block (the block picker, modal, with both
// modal-dialog flags set) and appends the instrument to it; every view is
// told that the block changed, also when the block held it already.
void AddStockToBlockDialog(TComponent* owner, const STKPTR& stock);
