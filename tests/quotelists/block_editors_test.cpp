// The block list and the block editor on the offscreen platform, over
// blocks loaded from real files: what is listed, renaming, moving rows,
// deleting (the main window is told and the user's file rewritten), new
// blocks, the tree of blocks and the code box.
#include "quotelists/block_editors.h"

#include "blocks_fixture.h"
#include "foundation/modal_flags.h"
#include "platform/testing.h"
#include "platform/windows/keys.h"

#include <gtest/gtest.h>

using blocks_fixture::BlockTables;
using blocks_fixture::Later;
using testing_support::Readable;

namespace {

// Every row gets a trailing "|", so an empty list gives "" and two rows give "a|b|". The result
// has been through Readable, so the expected text must go through it too before comparing.
std::string Rows(TListBox* list)
{
    std::string s;
    for (int i = 0; i < list->Items->Count; ++i) s += std::string(list->Items->Get(i)) + "|";
    return Readable(s);
}

// The indexes are run together without a separator: rows 0 and 2 selected give "02". That is
// unambiguous only while the list has at most ten rows.
std::string Selection(TListBox* list)
{
    std::string s;
    for (int i = 0; i < list->Items->Count; ++i)
        if (list->Selected(i)) s += std::to_string(i);
    return s;
}

// The tree as "caption[block]" lines, indented by level.
std::string TreeText(TTreeView* tree)
{
    std::string s;
    for (int i = 0; i < tree->Items->Count; ++i) {
        TTreeNode* n = tree->Items->Item(i);
        s += std::string(size_t(n->GetLevel()) * 2, ' ') + std::string(n->GetText());
        // Caption and block name are printed separately because they can differ: the node "沪市"
        // carries the block "自选市场". A node without a block gets no bracket, which is how folders
        // and single instruments show up in the expected text.
        if (const BLOCKINFO* b = BlockOfNode(n)) s += "[" + std::string(b->name) + "]";
        s += "\n";
    }
    return Readable(s);
}

// The whole caption has to match, so "银行" does not find "银行业". With equal captions the first in
// item order wins; nullptr means no such node.
TTreeNode* NodeNamed(TTreeView* tree, const char* caption)
{
    for (int i = 0; i < tree->Items->Count; ++i)
        if (std::string(tree->Items->Item(i)->GetText()) == caption) return tree->Items->Item(i);
    return nullptr;
}

// Holds at most one list dialog at a time. A test calls Open, optionally installs an editor script
// with EditWith, and then calls the dialog's button handlers directly.
class BlockList : public BlockTables {
protected:
    void TearDown() override
    {
        // The dialog goes first, because the base TearDown resets the block tables and removes the
        // view host.
        delete dlg;
        BlockTables::TearDown();
    }
    TEdtBlk* Open(int mode, int lowest = BLOCK_USER, int highest = BLOCK_USER)
    {
        // Any earlier dialog is destroyed here, so pointers taken from it, and the runEditor
        // installed on it, are gone after a second Open.
        delete dlg;
        dlg = NewForm<TEdtBlk>(Application, mode, lowest, highest);
        return dlg;
    }
    // Returns -1 for a name that is not listed, which as an ItemIndex means no selection.
    int RowOf(const char* name)
    {
        for (int i = 0; i < dlg->ListBox1->Items->Count; ++i)
            if (std::string(dlg->ListBox1->Items->Get(i)) == name) return i;
        return -1;
    }
    // The editor is shown modally; act runs inside its loop, then the
    // editor is cancelled unless act closed it.
    void EditWith(std::function<void(TModiBk*)> act)
    {
        // The handler stays installed until it is replaced or the dialog is reopened. It holds its
        // own copy of act, but the tests' lambdas capture locals by reference, so those locals
        // must outlive the button click that opens the editor.
        dlg->runEditor = [this, act](TModiBk* e) {
            // Has to be set up before ShowModalDialog, which does not return until the editor is
            // closed.
            Later later([this, e, act] {
                flagWhileShown = ModalDialogOpen;
                act(e);
                // A refused name leaves ModalResult at mrNone. Without this click on the cancel
                // button the modal loop would have nothing to end it and the test would hang.
                if (e->ModalResult == mrNone) wintest::Click(e->Button6->Handle, 5, 5);
            });
            return ShowModalDialog(e);
        };
    }
    // Types the name and presses OK; the dialog's result afterwards.
    static TModalResult NameAndOk(TModiBk* e, const char* name)
    {
        // Replaces the whole text, so it can be called twice on one editor: mrNone after the first
        // call means the name was refused and the editor is still open for the next try.
        e->Edit1->Text = name;
        wintest::Click(e->Button5->Handle, 5, 5);
        return e->ModalResult;
    }

    TEdtBlk* dlg = nullptr;
    // ModalDialogOpen as seen from inside the editor's loop. It has to be copied there, since the
    // flag is expected to be false again once the editor has closed.
    bool flagWhileShown = false;
};

}  // namespace

// Opens the dialog with different modes and kind bounds. Modes 1 and 2 show the editing buttons;
// mode 0 hides them and titles the dialog as a picker.
TEST_F(BlockList, ListsTheBlocksOfTheModeAndItsKinds)
{
    struct Case {
        int mode, lowest, highest;
        std::string rows, caption;
        bool editing;
    } cases[] = {
        // Editors list user blocks whatever bounds they are given.
        {1, 0, 5, "自选A|Zixuan|空板块|", "编辑板块", true},
        {2, 0, 5, "自选A|Zixuan|空板块|", "编辑板块", true},
        // A picker over all kinds: never a downloaded block (kind 2); a
        // leading "^" is not shown.
        {0, 0, 5, "自选市场|行业板块|银行|隐藏|自选A|Zixuan|空板块|", "选择板块", false},
        {0, 1, 2, "", "选择板块", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Open(c.mode, c.lowest, c.highest);
        EXPECT_EQ(Rows(dlg->ListBox1), Readable(c.rows));
        // The ids run parallel to the rows, so the two counts must agree even for an empty list.
        EXPECT_EQ(dlg->ListedIds().size(), size_t(dlg->ListBox1->Items->Count));
        EXPECT_EQ(std::string(dlg->Caption), c.caption);
        EXPECT_EQ(bool(dlg->Button3->Visible), c.editing);
        EXPECT_EQ(bool(dlg->Button5->Visible), c.editing);
        EXPECT_FALSE(dlg->Button2->Visible);
        // The first row is preselected; an empty list leaves -1.
        EXPECT_EQ(int(dlg->ListBox1->ItemIndex), c.rows.empty() ? -1 : 0);
    }
    EXPECT_EQ(dlg->ClientWidth, 485);
    EXPECT_EQ(dlg->ClientHeight, 323);
    EXPECT_EQ(dlg->ListBox1->ItemHeight, 14);
}

// Forty one-member blocks are more than one column can hold, so the test can measure where the
// list wraps and compare the row positions.
TEST_F(BlockList, ALongListRunsOnIntoFourColumns)
{
    std::string file = "[FileInfo]\r\nVersion=1\r\n";
    for (int i = 0; i < 40; ++i) file += "\r\n[B" + std::to_string(i) + "]\r\nI1=M1000 600000\r\n";
    WriteUserBlocks(file);
    Reload();
    Open(1);
    dlg->Show();
    wintest::RunFor(20);
    ASSERT_EQ(dlg->ListBox1->Items->Count, 40);
    const TRect first = dlg->ListBox1->ItemRect(0);
    EXPECT_EQ(first.Height(), 14);
    // Counts the rows that share the first row's left edge; the first row with another left edge
    // starts the second column.
    int perColumn = 0;
    while (perColumn < 40 && dlg->ListBox1->ItemRect(perColumn).left == first.left) ++perColumn;
    // As many rows as the height holds (a row's room may go to the scroll bar).
    EXPECT_LE(perColumn, dlg->ListBox1->ClientHeight / 14);
    // If the client height were 280, 280 / 14 = 20 rows would fit, and 20 or 19 would be accepted.
    EXPECT_GE(perColumn, dlg->ListBox1->ClientHeight / 14 - 1);
    const TRect next = dlg->ListBox1->ItemRect(perColumn);
    EXPECT_EQ(next.top, first.top);
    EXPECT_EQ(next.left - first.left, dlg->ListBox1->ClientWidth / 4);
    // A click in the second column picks its row.
    wintest::Click(dlg->ListBox1->Handle, next.left + 5, next.top + 20);
    EXPECT_EQ(int(dlg->ListBox1->ItemIndex), perColumn + 1);
    dlg->Hide();
}

// Covers the ways out of the list: OK on a row, Escape, a double click in the three modes, and OK
// with nothing listed.
TEST_F(BlockList, OkChoosesTheRowAndDoubleClickChoosesOrEditsByMode)
{
    Open(0, 0, 5);
    dlg->ListBox1->ItemIndex = RowOf("银行");
    dlg->Button1Click(nullptr);
    EXPECT_TRUE(dlg->chosen);
    EXPECT_EQ(dlg->chosenId, BlockId("银行"));
    EXPECT_EQ(dlg->ModalResult, mrOk);

    // Escape cancels although the cancel button is never shown.
    Later escape([this] { wintest::PressKey(dlg->ListBox1->Handle, VK_ESCAPE); });
    EXPECT_EQ(dlg->ShowModal(), mrCancel);

    int edited = 0;
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        Open(mode);
        // Counts the calls instead of showing an editor, so the loop can tell editing from
        // choosing without a modal window.
        dlg->runEditor = [&](TModiBk*) {
            ++edited;
            return mrCancel;
        };
        // With the default bounds the rows are the user blocks, so row 1 is "Zixuan", the block
        // expected in chosenId below. An id of 0 stands for nothing chosen.
        dlg->ListBox1->ItemIndex = 1;
        dlg->ListBox1DblClick(nullptr);
        EXPECT_EQ(edited, mode == 1 ? 1 : 0);
        EXPECT_EQ(dlg->chosen, mode != 1);
        EXPECT_EQ(dlg->chosenId, mode != 1 ? BlockId("Zixuan") : 0);
        edited = 0;
    }

    Open(0, 1, 1);  // nothing listed
    dlg->Button1Click(nullptr);
    EXPECT_FALSE(dlg->chosen);
    EXPECT_EQ(dlg->chosenId, 0);
}

// Follows one block through several renames: a clash, a valid name, unusable names, trimming, and
// a change of letter case only.
TEST_F(BlockList, RenamingToAnotherBlocksNameInOtherLetterCaseIsRefusedWithABox)
{
    Open(1);
    // Taken before the rename, because BlockId looks up by name and would no longer find "自选A".
    // The block keeps its id, so later checks go through BlockTable[id].
    const int id = BlockId("自选A");
    dlg->ListBox1->ItemIndex = RowOf("自选A");
    TModalResult refused = mrNone, accepted = mrNone;
    EditWith([&](TModiBk* e) {
        EXPECT_EQ(std::string(AnsiString(e->Edit1->Text)), "自选A");
        // Both tries happen in one editor: "ZIXUAN" collides with the existing "Zixuan" because
        // letter case is ignored, and the second name then closes the same editor.
        refused = NameAndOk(e, "ZIXUAN");
        accepted = NameAndOk(e, "我的自选");
    });
    // Returns only after the editor has closed, because runEditor runs the modal loop inside this
    // call. The checks below therefore see the finished rename.
    dlg->Button4Click(nullptr);
    EXPECT_TRUE(flagWhileShown);
    EXPECT_FALSE(ModalDialogOpen);
    EXPECT_EQ(refused, mrNone);  // the editor stayed open
    EXPECT_EQ(accepted, mrOk);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Readable(boxes[0].text), Readable("板块“ZIXUAN”已存在，请使用其它的板块名称。  "));
    EXPECT_EQ(boxes[0].caption, "警告");
    EXPECT_EQ(boxes[0].flags, MB_OK | MB_ICONWARNING | MB_TOPMOST);

    // The block, its row, the file and the views follow.
    EXPECT_EQ(Readable(BlockTable[id].name), Readable("我的自选"));
    EXPECT_EQ(Codes(&BlockTable[id]), "600000|cu2101|");
    EXPECT_EQ(Rows(dlg->ListBox1), Readable("我的自选|Zixuan|空板块|"));
    EXPECT_EQ(Readable(UserFile()), Readable("[FileInfo]\r\nVersion=1\r\n\r\n[我的自选]\r\nI1=M1000 600000\r\nI2=M2000 cu2101\r\n"
                                             "\r\n[Zixuan]\r\nI1=M1000 600519\r\n\r\n[空板块]\r\n"));
    ASSERT_EQ(host.broadcasts.size(), 1u);
    // Read as code 10, an all-zero instrument, the block id as the first value and 0 as the
    // second. One broadcast in total means that the refused try sent none.
    EXPECT_EQ(host.broadcasts[0], "10 0:0:0 " + std::to_string(id) + " 0");

    // Names the block file cannot give back are refused; blanks around a
    // name are dropped.
    boxes.clear();
    TModalResult blank = mrNone, bracket = mrNone, half = mrNone;
    EditWith([&](TModiBk* e) {
        blank = NameAndOk(e, "   ");
        bracket = NameAndOk(e, "a]b");
        // The literal is split before "Ab" because a hex escape takes in every hex digit that
        // follows, and A and b are both hex digits. The "]" byte here belongs to a two-byte
        // character, so a plain byte search for "]" would refuse a valid name.
        half = NameAndOk(e, "  \xB0\x5D" "Ab ");  // a character whose second byte is ']'
    });
    dlg->Button4Click(nullptr);
    EXPECT_EQ(blank, mrNone);
    EXPECT_EQ(bracket, mrNone);
    EXPECT_EQ(half, mrOk);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(Readable(boxes[0].text), Readable("板块名称无效，请使用其它的板块名称。  "));
    EXPECT_EQ(std::string(BlockTable[id].name), "\xB0\x5D" "Ab");
    EXPECT_NE(UserFile().find("\r\n[\xB0\x5D" "Ab]\r\nI1=M1000 600000\r\n"), std::string::npos);

    // Its own name in another case is no clash.
    boxes.clear();
    // The clash check must leave out the block being edited, or this change of letter case would
    // collide with the block's own name.
    EditWith([&](TModiBk* e) { accepted = NameAndOk(e, "\xB0\x5D" "aB"); });
    dlg->Button4Click(nullptr);
    EXPECT_EQ(accepted, mrOk);
    EXPECT_TRUE(boxes.empty());
}

// Runs the same deletion twice, first answered with No and then with Yes, so that the first pass
// proves nothing changes before the confirmation.
TEST_F(BlockList, DeleteAsksThenTellsTheMainWindowAndRewritesTheFile)
{
    Open(1);
    const int id = BlockId("Zixuan");
    dlg->ListBox1->ItemIndex = RowOf("Zixuan");
    const std::string before = UserFile();

    // Queued for the message box that the next click opens; the fixture takes one answer from the
    // front for each box.
    answers = {IDNO};
    dlg->Button5Click(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Readable(boxes[0].text), Readable("确实要删除选中的板块吗？  "));
    EXPECT_EQ(boxes[0].caption, "确认");
    EXPECT_EQ(boxes[0].flags, MB_YESNO | MB_ICONWARNING | MB_TOPMOST);
    EXPECT_EQ(Rows(dlg->ListBox1), Readable("自选A|Zixuan|空板块|"));
    EXPECT_TRUE(BlockTable[id].inUse);
    EXPECT_TRUE(main.deleted.empty());
    EXPECT_EQ(UserFile(), before);

    answers = {IDYES};
    dlg->Button5Click(nullptr);
    EXPECT_EQ(Rows(dlg->ListBox1), Readable("自选A|空板块|"));
    EXPECT_EQ(dlg->ListedIds(), (std::vector<uint16_t>{uint16_t(BlockId("自选A")), uint16_t(BlockId("空板块"))}));
    EXPECT_EQ(int(dlg->ListBox1->ItemIndex), 0);
    EXPECT_FALSE(BlockTable[id].inUse);
    // The main window receives the block id exactly once, so the refused deletion sent nothing.
    EXPECT_EQ(main.deleted, std::vector<WPARAM>{WPARAM(id)});
    EXPECT_EQ(host.menuBuilds, 1);
    const BLKGROUP* user = FindUserBlockGroup();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->blockCount, 2);
    EXPECT_EQ(Readable(UserFile()), Readable("[FileInfo]\r\nVersion=1\r\n\r\n[自选A]\r\nI1=M1000 600000\r\nI2=M2000 cu2101\r\n"
                                             "\r\n[空板块]\r\n"));

    // The name of the deleted block is free again.
    TModalResult accepted = mrNone;
    dlg->ListBox1->ItemIndex = RowOf("自选A");
    // While "Zixuan" existed, this name would have been refused as differing only in letter case.
    // The box count stays at 2, the two confirmations, which shows that no warning appeared.
    EditWith([&](TModiBk* e) { accepted = NameAndOk(e, "zixuan"); });
    dlg->Button4Click(nullptr);
    EXPECT_EQ(accepted, mrOk);
    EXPECT_EQ(boxes.size(), 2u);

    // What was saved is what loads.
    Reload();
    EXPECT_EQ(Codes(Block("zixuan")), "600000|cu2101|");
    EXPECT_EQ(FindUserBlockGroup()->blockCount, 2);
}

// Creates a block through the real controls, then tries a name that is taken and a table that is
// full.
TEST_F(BlockList, NewBlocksAreNamedAddedToTheUserGroupAndSaved)
{
    Open(1);
    bool stayedAfterEnter = false;
    std::string codeBoxAfterEnter = "x";
    EditWith([&](TModiBk* e) {
        EXPECT_EQ(std::string(AnsiString(e->Edit1->Text)), "新板块");
        // The new block is given the id just past the current table end, before it has been added.
        EXPECT_EQ(e->EditedBlockId(), BlockCount);
        // Selecting the node makes the members of "银行" the candidates: 600036, 601398 and 600000.
        // Typing "6013" then leaves only 601398.
        e->XPTreeView1->Selected = NodeNamed(e->XPTreeView1, "银行");
        e->Edit2->SetFocus();
        wintest::TypeText(e->Edit2->Handle, "6013");
        // A failing ASSERT leaves only this lambda; EditWith then still cancels the editor, so the
        // test does not hang.
        ASSERT_EQ(e->Candidates().size(), 1u);
        // Enter in the code box takes over the single candidate and empties the box. It must not
        // act as the OK button, or the editor would close before the name is confirmed.
        wintest::PressKey(e->Edit2->Handle, VK_RETURN);
        stayedAfterEnter = e->ModalResult == mrNone;
        codeBoxAfterEnter = AnsiString(e->Edit2->Text);
        wintest::Click(e->Button5->Handle, 5, 5);
    });
    dlg->Button3Click(nullptr);
    EXPECT_TRUE(stayedAfterEnter);
    EXPECT_EQ(codeBoxAfterEnter, "");
    const BLOCKINFO* made = Block("新板块");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind, BLOCK_USER);
    EXPECT_EQ(Codes(made), "601398|");
    const BLKGROUP* user = FindUserBlockGroup();
    EXPECT_EQ(made->groupId, user->groupId);
    // Positions count from 0, so the block after the three existing ones gets 3, and the same
    // index in the group's blockIds must lead back to it.
    EXPECT_EQ(made->position, 3);
    EXPECT_EQ(user->blockIds[3], made->blockId);
    EXPECT_EQ(Rows(dlg->ListBox1), Readable("自选A|Zixuan|空板块|新板块|"));
    EXPECT_EQ(int(dlg->ListBox1->ItemIndex), 3);
    EXPECT_EQ(host.menuBuilds, 1);
    // The bytes are spelled out and searched in the raw file, so this checks the encoding on disk,
    // which Readable on both sides might not show.
    EXPECT_NE(UserFile().find("[\xD0\xC2\xB0\xE5\xBF\xE9]\r\nI1=M1000 601398\r\n"), std::string::npos);

    // A second new block keeps the same name: refused, then cancelled.
    TModalResult second = mrNone;
    EditWith([&](TModiBk* e) {
        // An editor with no members answers OK with a different box, so one is added to make sure
        // the box seen below is about the name.
        e->AddMember(Member(sh->marketIndex, 0));
        second = NameAndOk(e, "新板块");
    });
    dlg->Button3Click(nullptr);
    EXPECT_EQ(second, mrNone);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Readable(boxes[0].text), Readable("板块“新板块”已存在，请使用其它的板块名称。  "));
    EXPECT_EQ(dlg->ListBox1->Items->Count, 4);
    EXPECT_EQ(user->blockCount, 4);

    // A full table: the error box, and no editor.
    int edited = 0;
    dlg->runEditor = [&](TModiBk*) {
        ++edited;
        return mrCancel;
    };
    const int32_t count = BlockCount;
    // Makes the table look full without filling it. The real count is put back right after the
    // click, ahead of the ASSERT below, which could leave the test early.
    BlockCount = BLOCK_ROOM;
    dlg->Button3Click(nullptr);
    BlockCount = count;
    EXPECT_EQ(edited, 0);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(Readable(boxes[1].text), Readable("自定义板块个数达到上限，无法添加。   "));
    EXPECT_EQ(boxes[1].caption, "错误");
    EXPECT_EQ(boxes[1].flags, MB_OK | MB_ICONERROR | MB_TOPMOST);
}

// The block is loaded while both instruments exist; one then disappears, and an otherwise
// unchanged save has to write the block without it.
TEST_F(BlockList, SavingDropsMembersWhoseInstrumentIsGone)
{
    WriteUserBlocks("[FileInfo]\r\nVersion=1\r\n\r\n[自选A]\r\nI1=M1000 601398\r\nI2=M1000 600000\r\n");
    Reload();
    // The market's fourth stock, index 3, now lies outside the count. This has to come after
    // Reload, so that the loaded block still holds a member pointing at it.
    sh->stockCount = 3;  // 601398 is gone
    Open(1);
    std::string listed;
    EditWith([&](TModiBk* e) {
        listed = Rows(e->ListBox1);
        NameAndOk(e, "自选A");
    });
    dlg->Button4Click(nullptr);
    EXPECT_EQ(listed, Readable("浦发银行|"));
    EXPECT_EQ(Codes(Block("自选A")), "600000|");
    // 600000 was the second member, I2 in the file. After the save it is renumbered to position 0
    // and written as I1.
    EXPECT_EQ(uint16_t(Block("自选A")->members[0].position), 0);
    EXPECT_EQ(Readable(UserFile()), Readable("[FileInfo]\r\nVersion=1\r\n\r\n[自选A]\r\nI1=M1000 600000\r\n"));
}

// ---- the editor alone ------------------------------------------------------------------------

class BlockEditor : public BlockTables {
protected:
    void SetUp() override
    {
        BlockTables::SetUp();
        ed = NewForm<TModiBk>(Application);
        ed->Show();  // list selections live in the windows
    }
    void TearDown() override
    {
        // Destroyed before the base TearDown resets the tables that the editor's members and tree
        // refer to.
        delete ed;
        BlockTables::TearDown();
    }
    TModiBk* ed = nullptr;
};

TEST_F(BlockEditor, MovingSelectedRowsUpAndDown)
{
    // Selected rows move one place each and stay selected. Up with {1, 3}: row 1 changes places
    // with 0 and row 3 with 2, so the selection becomes "02". A selected block already at the edge
    // stays put, as {0, 1} up and {2, 3} down show.
    struct Case {
        bool up;
        std::vector<int> selected;
        std::string rows, selection;
    } cases[] = {
        {true, {0, 1}, "浦发银行|招商银行|贵州茅台|工商银行|", "01"},  // the first row stays, so does the one below
        {true, {1, 2}, "招商银行|贵州茅台|浦发银行|工商银行|", "01"},
        {true, {1, 3}, "招商银行|浦发银行|工商银行|贵州茅台|", "02"},
        {true, {3}, "浦发银行|招商银行|工商银行|贵州茅台|", "2"},
        {false, {2, 3}, "浦发银行|招商银行|贵州茅台|工商银行|", "23"},
        {false, {0, 2}, "招商银行|浦发银行|工商银行|贵州茅台|", "13"},
        {false, {0, 1}, "贵州茅台|浦发银行|招商银行|工商银行|", "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        // Starts an empty new block, so the rows of the previous case do not carry over; the four
        // stocks then take rows 0 to 3 in market order.
        ed->SetBlock(-1);
        for (uint16_t i = 0; i < 4; ++i) ASSERT_TRUE(ed->AddMember(Member(sh->marketIndex, i)));
        for (int row : c.selected) ed->ListBox1->Selected(row, true);
        if (c.up)
            ed->Button7Click(nullptr);
        else
            ed->Button8Click(nullptr);
        EXPECT_EQ(Rows(ed->ListBox1), Readable(c.rows));
        EXPECT_EQ(Selection(ed->ListBox1), c.selection);
        // The members moved with their rows.
        std::string names;
        // The rows and the chosen members are kept separately, so a move that changed only the
        // captions would pass the check above and fail here.
        for (const BLKSTKPTR& m : ed->Chosen()) names += std::string(GetStockInfo(m.ToStkPtr())->name) + "|";
        EXPECT_EQ(Readable(names), Readable(c.rows));
    }
}

// Goes through the reasons a member can be refused, then through removing rows, while
// resultMemberCount has to keep step with the list.
TEST_F(BlockEditor, MembersAreRefusedWhenDuplicateMissingOrBeyondCapacity)
{
    ed->SetBlock(-1);
    EXPECT_STREQ(ed->resultName, "新板块");
    EXPECT_EQ(ed->resultKind, BLOCK_USER);

    ed->Button5Click(nullptr);  // nothing chosen yet
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Readable(boxes[0].text), Readable("请先选择商品。  "));
    EXPECT_EQ(boxes[0].caption, "警告");
    EXPECT_FALSE(ed->ok);

    // With room for two and one member in, the next three refusals cannot be due to a full block.
    // The last one names a valid stock not yet chosen, so there the capacity is the reason.
    ed->capacity = 2;
    EXPECT_TRUE(ed->AddMember(Member(sh->marketIndex, 0)));
    BLKSTKPTR sameOtherType = Member(sh->marketIndex, 0);
    // A duplicate is recognised by market and index; a different type does not make it another
    // instrument.
    sameOtherType.type = 7;
    EXPECT_FALSE(ed->AddMember(sameOtherType));
    EXPECT_FALSE(ed->AddMember(Member(sh->marketIndex, 40)));  // no such instrument
    EXPECT_FALSE(ed->AddMember(Member(9, 0)));                 // no such market
    EXPECT_TRUE(ed->AddMember(Member(sf->marketIndex, 1)));
    EXPECT_FALSE(ed->AddMember(Member(sh->marketIndex, 1)));  // full
    EXPECT_EQ(Rows(ed->ListBox1), Readable("浦发银行|白糖101|"));
    EXPECT_EQ(ed->resultMemberCount, 2);

    // Removing selected rows, then everything.
    ed->capacity = BLOCK_MEMBER_ROOM;
    // The rows are now 浦发银行, 白糖101, 招商银行, 贵州茅台, 工商银行. Removing rows 1 and 3 together must take out
    // 白糖101 and 贵州茅台; deleting from the top without adjusting the index would hit the wrong second
    // row.
    for (uint16_t i = 1; i < 4; ++i) ed->AddMember(Member(sh->marketIndex, i));
    ed->ListBox1->Selected(1, true);
    ed->ListBox1->Selected(3, true);
    ed->Button3Click(nullptr);
    EXPECT_EQ(Rows(ed->ListBox1), Readable("浦发银行|招商银行|工商银行|"));
    EXPECT_EQ(ed->resultMemberCount, 3);
    ed->Button4Click(nullptr);
    EXPECT_EQ(ed->ListBox1->Items->Count, 0);
    EXPECT_EQ(ed->resultMemberCount, 0);
}

// The block "^隐藏" from the configuration file does not appear in the tree, although the picker
// list shows it as "隐藏".
TEST_F(BlockEditor, TreeShowsUserMarketsThenDownloadedConfigurationAndUserGroups)
{
    EXPECT_EQ(TreeText(ed->XPTreeView1), Readable("自选市场\n"
                                                  "  沪市[自选市场]\n"
                                                  "  浦发\n"
                                                  "行业板块\n"
                                                  "  银行业[银行业]\n"
                                                  "系统板块\n"
                                                  "  银行[银行]\n"
                                                  "用户板块\n"
                                                  "  自选A[自选A]\n"
                                                  "  Zixuan[Zixuan]\n"
                                                  "  空板块[空板块]\n"));
}

TEST_F(BlockEditor, TreeSelectionAndCodeBoxGiveTheCandidates)
{
    ed->XPTreeView1->Selected = NodeNamed(ed->XPTreeView1, "沪市");
    EXPECT_EQ(Rows(ed->ListBox2), Readable("浦发银行|招商银行|贵州茅台|工商银行|"));
    EXPECT_EQ(Selection(ed->ListBox2), "0");

    // Text is matched from the start of the code, the pinyin initials or the alias. "600"
    // therefore finds three stocks but not 601398, and "Z.Y" finds 招商银行 because "." takes the
    // place of one initial.
    struct Case {
        const char* node;
        const char* text;
        std::string rows;
    } cases[] = {
        {"沪市", "6000", "浦发银行|招商银行|"},
        {"沪市", "60051", "贵州茅台|"},
        {"沪市", "600", "浦发银行|招商银行|贵州茅台|"},
        {"沪市", "招商", "招商银行|"},
        {"沪市", "gsyx", "工商银行|"},  // pinyin initials (行 stands under X)
        {"沪市", "Z.Y", "招商银行|"},   // with the wildcard
        {"沪市", "G", "贵州茅台|工商银行|"},
        {"沪市", "", "浦发银行|招商银行|贵州茅台|工商银行|"},  // empty: the block again
        {"沪市", "zz", ""},
        {"自选A", "CU21", "沪铜2101|"},  // code, letter case ignored
        {"自选A", "tong", "沪铜2101|"},  // alias
        {"行业板块", "6", ""},           // a node without a block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ed->XPTreeView1->Selected = NodeNamed(ed->XPTreeView1, c.node);
        // Setting the text is enough to refresh the candidates; no key press is needed.
        ed->Edit2->Text = c.text;
        EXPECT_EQ(Rows(ed->ListBox2), Readable(c.rows));
        EXPECT_EQ(ed->Candidates().size(), size_t(ed->ListBox2->Items->Count));
    }

    // Adding the selected candidates, then all of them (no duplicates).
    ed->SetBlock(-1);
    ed->XPTreeView1->Selected = NodeNamed(ed->XPTreeView1, "沪市");
    // The first candidate was selected automatically. Left selected, 浦发银行 would be added along
    // with rows 2 and 3.
    ed->ListBox2->Selected(0, false);
    ed->ListBox2->Selected(2, true);
    ed->ListBox2->Selected(3, true);
    ed->Button2Click(nullptr);
    EXPECT_EQ(Rows(ed->ListBox1), Readable("贵州茅台|工商银行|"));
    EXPECT_EQ(Selection(ed->ListBox2), "");
    // Offers all four candidates; the two already chosen are refused as duplicates and keep their
    // places, and the others are appended in candidate order.
    ed->Button1Click(nullptr);
    EXPECT_EQ(Rows(ed->ListBox1), Readable("贵州茅台|工商银行|浦发银行|招商银行|"));
}

// The handler is called directly, so the test expands the folder itself and checks the collapsed,
// expanded and leaf cases in turn.
TEST_F(BlockEditor, DoubleClickOnAnExpandedFolderSelectsItsFirstChild)
{
    TTreeNode* folder = NodeNamed(ed->XPTreeView1, "系统板块");
    ed->XPTreeView1->Selected = folder;
    ed->XPTreeView1DblClick(nullptr);
    EXPECT_EQ(ed->XPTreeView1->Selected, folder);  // collapsed: stays
    folder->Expand(false);
    ed->XPTreeView1DblClick(nullptr);
    EXPECT_EQ(ed->XPTreeView1->Selected, NodeNamed(ed->XPTreeView1, "银行"));
    ed->XPTreeView1DblClick(nullptr);  // a block: stays
    EXPECT_EQ(ed->XPTreeView1->Selected, NodeNamed(ed->XPTreeView1, "银行"));
}

