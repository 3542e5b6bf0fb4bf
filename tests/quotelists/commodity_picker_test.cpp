// The commodity picker on the offscreen platform over blocks loaded from
// real files: the layouts, the block chosen at creation, SelectStock, the
// list and the hand-over of a keyboard-wizard choice to the open picker.
#include "quotelists/commodity_picker.h"

#include "blocks_fixture.h"
#include "foundation/modal_flags.h"
#include "platform/testing.h"
#include "platform/windows/keys.h"
#include "quotelists/block_editors.h"
#include "quotelists/smart_kb.h"

#include <gtest/gtest.h>

using blocks_fixture::BlockTables;
using blocks_fixture::Later;
using testing_support::Readable;

namespace {

std::string Rows(TListBox* list)
{
    std::string s;
    for (int i = 0; i < list->Items->Count; ++i) s += std::string(list->Items->Get(i)) + "|";
    return Readable(s);
}

std::string Stock(const STKPTR& s)
{
    return std::to_string(s.market) + ":" + std::to_string(s.type) + ":" + std::to_string(s.index);
}

class Picker : public BlockTables {
protected:
    void TearDown() override
    {
        delete dlg;
        BlockTables::TearDown();
    }
    TSelStockDlg* Open(int blockId, int layout = 0)
    {
        delete dlg;
        dlg = NewForm<TSelStockDlg>(Application, blockId, layout);
        return dlg;
    }
    std::string Selected() const
    {
        TTreeNode* n = dlg->XPTreeView1->Selected;
        if (!n) return "none";
        return Readable(std::string(n->GetParent() ? std::string(n->GetParent()->GetText()) + "/" : "") +
                        std::string(n->GetText()));
    }

    TSelStockDlg* dlg = nullptr;
};

}  // namespace

TEST_F(Picker, LayoutsPlaceRowsHintAndButtons)
{
    struct Case {
        int layout;
        bool rows[3];
        int dataTop, typeTop, hintTop;
    } cases[] = {
        {1, {true, false, false}, 348, 370, 356},
        {2, {false, true, true}, 326, 347, 379},
        {3, {false, false, false}, 348, 370, 340},
        {0, {false, false, false}, 348, 370, 330},
        {7, {false, false, false}, 348, 370, 330},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        Open(-1, c.layout);
        EXPECT_EQ(bool(dlg->Panel1->Visible), c.rows[0]);
        EXPECT_EQ(bool(dlg->Panel2->Visible), c.rows[1]);
        EXPECT_EQ(bool(dlg->Panel3->Visible), c.rows[2]);
        EXPECT_EQ(dlg->Panel1->Top, 326);
        EXPECT_EQ(dlg->Panel2->Top, c.dataTop);
        EXPECT_EQ(dlg->Panel3->Top, c.typeTop);
        EXPECT_EQ(dlg->Label4->Top, c.hintTop);
        EXPECT_EQ(dlg->Button1->Top, c.hintTop - 4);
        EXPECT_EQ(dlg->Button2->Top, c.hintTop - 4);
        EXPECT_EQ(dlg->Button1->Left, 412);
        EXPECT_EQ(dlg->Button2->Left, 490);
        EXPECT_EQ(dlg->Height, c.hintTop - 4 + 24 + 40);
    }
    // The radio buttons selected at the start, one per row.
    EXPECT_FALSE(dlg->RadioButton1->Checked);
    EXPECT_TRUE(dlg->RadioButton2->Checked);
    EXPECT_TRUE(dlg->RadioButton6->Checked);
    EXPECT_FALSE(dlg->RadioButton3->Checked);
    EXPECT_TRUE(dlg->RadioButton7->Checked);
    // Checking another button of a row leaves the other rows alone.
    dlg->RadioButton4->Checked = true;
    EXPECT_FALSE(dlg->RadioButton6->Checked);
    EXPECT_TRUE(dlg->RadioButton2->Checked);
    EXPECT_TRUE(dlg->RadioButton7->Checked);
}

TEST_F(Picker, TheBlockIsSelectedAtItsLastPlaceInTheTree)
{
    // The user block stands a second time in the downloaded group, which
    // comes first in the tree.
    const int id = BlockId("Zixuan");
    BLKGROUP* industry = FindMarketBlockGroup(1);
    ASSERT_NE(industry, nullptr);
    industry->blockIds[industry->blockCount++] = uint16_t(id);

    Open(id);
    EXPECT_EQ(Selected(), Readable("用户板块/Zixuan"));
    EXPECT_EQ(Rows(dlg->ListBox1), Readable("贵州茅台|"));
    EXPECT_EQ(Stock(dlg->chosen), Stock(STKPTR(sh->marketIndex, 0, 2)));

    // Created with -1: nothing selected, nothing listed, nothing chosen.
    Open(-1);
    EXPECT_EQ(Selected(), "none");
    EXPECT_EQ(dlg->ListBox1->Items->Count, 0);
    EXPECT_EQ(Stock(dlg->chosen), "0:0:0");

    // An empty block lists nothing and keeps the chosen instrument; a click
    // on a row chooses that row's member.
    Open(BlockId("自选A"));
    EXPECT_EQ(Rows(dlg->ListBox1), Readable("浦发银行|沪铜2101|"));
    dlg->Show();
    wintest::Click(dlg->ListBox1->Handle, 20, 18 + 9);
    EXPECT_EQ(int(dlg->ListBox1->ItemIndex), 1);
    EXPECT_EQ(Stock(dlg->chosen), Stock(STKPTR(sf->marketIndex, 0, 0)));
    dlg->XPTreeView1->Selected = dlg->XPTreeView1->Items->Item(dlg->XPTreeView1->Items->Count - 1);
    EXPECT_EQ(Selected(), Readable("用户板块/空板块"));
    EXPECT_EQ(dlg->ListBox1->Items->Count, 0);
    EXPECT_EQ(Stock(dlg->chosen), Stock(STKPTR(sf->marketIndex, 0, 0)));
    dlg->Hide();
}

TEST_F(Picker, SelectStockMovesToTheFirstBlockHoldingTheInstrument)
{
    const STKPTR pufa(sh->marketIndex, 0, 0), icbc(sh->marketIndex, 0, 3), sugar(sf->marketIndex, 0, 1);
    Open(BlockId("自选A"));
    dlg->XPTreeView1->FullExpand();

    dlg->SelectStock(pufa);  // in the selected block: nothing changes
    EXPECT_EQ(Selected(), Readable("用户板块/自选A"));
    EXPECT_TRUE(dlg->XPTreeView1->Items->GetFirstNode()->GetExpanded());

    dlg->SelectStock(sugar);  // in no block
    EXPECT_EQ(Selected(), Readable("用户板块/自选A"));
    EXPECT_TRUE(dlg->XPTreeView1->Items->GetFirstNode()->GetExpanded());

    dlg->SelectStock(icbc);  // the whole market comes first in the tree
    EXPECT_EQ(Selected(), Readable("自选市场/沪市"));
    EXPECT_EQ(Rows(dlg->ListBox1), Readable("浦发银行|招商银行|贵州茅台|工商银行|"));
    EXPECT_EQ(int(dlg->ListBox1->ItemIndex), 0);
    EXPECT_EQ(Stock(dlg->chosen), Stock(pufa));
    // The tree was collapsed first: the user group, expanded before, is not.
    TTreeNode* userGroup = dlg->XPTreeView1->Items->GetFirstNode();
    while (userGroup && std::string(userGroup->GetText()) != "用户板块") userGroup = userGroup->getNextSibling();
    ASSERT_NE(userGroup, nullptr);
    EXPECT_FALSE(userGroup->GetExpanded());

    // Without a selected block nothing happens.
    Open(-1);
    dlg->SelectStock(icbc);
    EXPECT_EQ(Selected(), "none");
}

TEST_F(Picker, AnInstrumentChosenInTheWizardGoesToTheOpenPickerAndClosesIt)
{
    EXPECT_FALSE(GiveStockToPicker(STKPTR(sh->marketIndex, 0, 1)));  // none open

    Open(BlockId("自选A"), 1);
    auto* kb = NewForm<TSmartKB>(Application);
    bool handed = false, flagWhileShown = false;
    TModalResult wizardResult = mrNone;
    Later act([&] {
        flagWhileShown = ModalDialogOpen;
        EXPECT_EQ(OpenStockPicker, dlg);
        // The wizard over the open picker, answered with an instrument.
        Later type([&] {
            kb->Edit1->SetFocus();
            wintest::TypeText(kb->Edit1->Handle, "600036");
            wintest::PressKey(kb->Edit1->Handle, VK_RETURN);
        });
        wizardResult = kb->ShowModal();
        handed = GiveWizardChoiceToPicker(*kb);
        if (dlg->ModalResult == mrNone) dlg->ModalResult = mrCancel;
    });
    EXPECT_EQ(ShowPublishedPicker(dlg), mrOk);
    EXPECT_EQ(wizardResult, mrOk);
    EXPECT_TRUE(handed);
    EXPECT_TRUE(flagWhileShown);
    EXPECT_FALSE(ModalDialogOpen);
    EXPECT_EQ(OpenStockPicker, nullptr);
    EXPECT_EQ(Stock(dlg->chosen), Stock(STKPTR(sh->marketIndex, 0, 1)));
    EXPECT_TRUE(dlg->RadioButton2->Checked);  // the caller reads the rows

    // Only instruments are handed over, and only to an open picker.
    kb->chosen = true;
    kb->itemKind = SKB_FORMULA;
    OpenStockPicker = dlg;
    EXPECT_FALSE(GiveWizardChoiceToPicker(*kb));
    OpenStockPicker = nullptr;
    kb->itemKind = SKB_STOCK;
    EXPECT_FALSE(GiveWizardChoiceToPicker(*kb));
    delete kb;
}
