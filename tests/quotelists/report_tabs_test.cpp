// The quote list's block tabs and context-menu commands over block tables
// loaded from real files: closing and replacing tabs, captions, user-block
// rows, hidden codes in the user's HideCode.ini and the alert of a row.
#include "vcl/vcl.h"
#include "report_fixture.h"
#include "quotelists/report.h"

#include "marketdata/market_data.h"
#include "platform/testing.h"
#include "platform/windows/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using report_fixture::QuoteList;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

// Fixture for the tab and menu tests. Lists are built over the block tables of the base fixture,
// handlers are called directly as a menu or strip would, and results are read back from the list,
// the block tables and the user's files.
class ListTabs : public QuoteList {
protected:
    TReport* Shown(std::vector<uint16_t> tabs, STKPTR stock = STKPTR())
    {
        TReport* list = List(tabs, stock);
        list->InitView();
        wintest::RunFor(5);
        return list;
    }
    static std::string Caption(TReport* list, int i) { return list->Tabs->Tabs->Get(i).c_str(); }
    // Runs the popup handler before looking, so the state read belongs to the list as it is now.
    // The item must exist, since the result of Find is used unchecked.
    static bool Enabled(TReport* list, const char* item)
    {
        list->PopupMenu1Popup();
        return list->PopupMenu1.Find(item)->enabled;
    }
    // The tabs' block ids agree in the tabs, the attributes and the strip.
    static void ExpectTabsAgree(TReport* list)
    {
        // FTabCount is the reference for the other two. The strip is compared by count alone,
        // because it holds captions and no block ids.
        EXPECT_EQ(list->attr.blockCount, uint32_t(list->FTabCount));
        EXPECT_EQ(list->Tabs->Tabs->Count, list->FTabCount);
        for (int32_t i = 0; i < list->FTabCount; ++i) EXPECT_EQ(list->attr.blocks[i], list->FTabBlockIds[i]) << i;
    }
    // Raw bytes, so the tests below also pin the line endings and the exact comma placement.
    std::string HideFile() { return ReadBytes(tree.Path("user/HideCode.ini")); }
};

TEST_F(ListTabs, ClosingTheFirstOfTwoTabsLoadsTheOtherAndDisablesClosing)
{
    const uint16_t bank = uint16_t(BlockId("银行")), mine = uint16_t(BlockId("自选A"));
    TReport* list = Shown({bank, mine});
    EXPECT_TRUE(Enabled(list, "N3"));
    // The first tab is the current one here. Once it goes, 自选A slides from slot 1 into slot 0, so
    // the index stays 0 while the loaded block must change.
    list->N3Click();
    EXPECT_EQ(list->FTabCount, 1);
    EXPECT_EQ(list->Tabs->TabIndex, 0);
    EXPECT_EQ(list->FLoadedTab, 0);
    EXPECT_EQ(list->attr.blockId, mine);
    EXPECT_EQ(Caption(list, 0), "自选A");
    EXPECT_EQ(Codes(list), "600000|cu2101|");
    ExpectTabsAgree(list);
    EXPECT_FALSE(Enabled(list, "N3"));
    list->N3Click();  // the last tab stays
    EXPECT_EQ(list->FTabCount, 1);

    // Closing a later tab loads the one before it.
    TReport* three = Shown({bank, mine, uint16_t(BlockId("Zixuan"))});
    // Makes the third tab current, so the click closes slot 2 and the list falls back to slot 1,
    // which holds 自选A.
    three->Tabs->TabIndex = 2;
    three->N3Click();
    EXPECT_EQ(three->FTabCount, 2);
    EXPECT_EQ(three->attr.blockId, mine);
    EXPECT_EQ(three->Tabs->TabIndex, 1);
    ExpectTabsAgree(three);
}

TEST_F(ListTabs, NewTabsAreCaptionedWithoutMarketAndMarketTypeTabsKeepTheirMark)
{
    const uint16_t bank = uint16_t(BlockId("银行"));
    const uint16_t futures = uint16_t(AddMarketBlock("期货市场", sf->marketIndex));
    const BLOCKINFO* type = Block("银行业");
    ASSERT_NE(type, nullptr);
    ASSERT_EQ(type->kind, BLOCK_SYSTEM);
    TReport* list = Shown({bank});

    // SelectBlockTab appends the block as a new tab and loads it at once. The caption loses the
    // "市场" ending of the block's name, so 期货市场 becomes 期货.
    ASSERT_TRUE(list->SelectBlockTab(futures));
    EXPECT_EQ(Caption(list, 1), "期货");
    EXPECT_EQ(list->attr.blockId, futures);
    EXPECT_EQ(list->FLoadedTab, 1);

    // A market's type block is captioned with a leading "^", the mark TabsMeasureTab counts and
    // the drawing turns into a triangle.
    ASSERT_TRUE(list->SelectBlockTab(type->blockId));
    EXPECT_EQ(Caption(list, 2), "^银行业");
    EXPECT_EQ(list->attr.blockId, type->blockId);
    EXPECT_EQ(Codes(list), "600036|601398|");

    // A block already in a tab is selected, not added again.
    ASSERT_TRUE(list->SelectBlockTab(bank));
    EXPECT_EQ(list->FTabCount, 3);
    EXPECT_EQ(list->FLoadedTab, 0);
    ExpectTabsAgree(list);
}

TEST_F(ListTabs, RemovingTheOnlyTabsBlockShowsTheFirstSystemBlock)
{
    const uint16_t bank = uint16_t(BlockId("银行")), mine = uint16_t(BlockId("自选A"));
    const uint16_t shfe = uint16_t(AddMarketBlock("上海期货交易所", sf->marketIndex));
    TReport* list = Shown({bank});

    // A block in no tab changes nothing.
    list->RemoveBlock(mine);
    EXPECT_EQ(list->FTabCount, 1);
    EXPECT_EQ(list->attr.blockId, bank);

    // A list never drops to zero tabs here: the one slot is refilled with a system block and
    // loaded, so the count stays 1 while id, caption and rows all change.
    list->RemoveBlock(bank);
    EXPECT_EQ(list->FTabCount, 1);
    EXPECT_EQ(list->FTabBlockIds[0], shfe);
    EXPECT_EQ(list->attr.blockId, shfe);
    EXPECT_EQ(Caption(list, 0), "上海期货交易所");
    EXPECT_EQ(Codes(list), "cu2101|SR101|");
    ExpectTabsAgree(list);

    // Not the current block: its tab goes without loading anything.
    TReport* two = Shown({bank, mine});
    // The request number serves as a witness for loading: if it is the same afterwards, removing
    // the tab started no new load.
    const int32_t seq = two->FRequestSeq;
    two->RemoveBlock(mine);
    EXPECT_EQ(two->FTabCount, 1);
    EXPECT_EQ(two->FRequestSeq, seq);
    EXPECT_EQ(two->attr.blockId, bank);
    ExpectTabsAgree(two);
}

TEST_F(ListTabs, A65thTabIsRefusedButAJumpReplacesThe64th)
{
    const uint16_t bank = uint16_t(BlockId("银行")), mine = uint16_t(BlockId("自选A"));
    // The starting tabs may repeat a block, so 64 copies of one fill the strip to its limit. 自选A
    // is in none of them and would need a 65th.
    TReport* list = Shown(std::vector<uint16_t>(64, bank));
    ASSERT_EQ(list->FTabCount, 64);
    EXPECT_FALSE(list->SelectBlockTab(mine));
    EXPECT_EQ(list->FTabCount, 64);
    // The menu command reports the limit in a message box. One box in total also shows that the
    // refused SelectBlockTab above was silent.
    list->N1Click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "最多只能同时显示 64 个板块。要添加板块，请先移除一些不使用的板块。  ");
    EXPECT_EQ(boxes[0].caption, "提示");

    const STKPTR cu = Stock(sf, "cu2101");
    const uint16_t own = GetBlockIdOfStock(cu);
    // 银行 does not hold cu2101, so the jump needs the contract's own block. With no room to append,
    // slot 63 is overwritten, and slot 62 still holding 银行 shows that its neighbour was left
    // alone.
    list->GotoStock(cu);
    EXPECT_EQ(list->FTabCount, 64);
    EXPECT_EQ(list->FTabBlockIds[63], own);
    EXPECT_EQ(list->FTabBlockIds[62], bank);
    EXPECT_EQ(list->FLoadedTab, 63);
    EXPECT_EQ(list->attr.stock, cu);
    // Grid row 0 is the header, so data row n is grid row n + 1.
    EXPECT_EQ(list->RowStock(list->DrawGrid1->Row - 1), cu);
    ExpectTabsAgree(list);

    // A row the list holds is just selected; another tab's is loaded.
    TReport* two = Shown({bank, mine});
    // 银行 lists 600036, 601398, 600000, so the share is on grid row 3 and the first tab stays
    // loaded.
    two->GotoStock(Stock(sh, "600000"));
    EXPECT_EQ(two->FLoadedTab, 0);
    EXPECT_EQ(two->DrawGrid1->Row, 3);
    // Not in 银行 but second in 自选A, which already has a tab. That tab is loaded and grid row 2
    // selected, and no block is replaced.
    two->GotoStock(cu);
    EXPECT_EQ(two->FLoadedTab, 1);
    EXPECT_EQ(two->attr.stock, cu);
    EXPECT_EQ(two->DrawGrid1->Row, 2);
}

TEST_F(ListTabs, DeletingUserBlockRowsSelectsTheRowAboveAndSavesTheBlock)
{
    WriteUserBlocks("[FileInfo]\r\nVersion=1\r\n\r\n[自选A]\r\nI1=M1000 600000\r\nI2=M1000 600036\r\nI3=M1000 601398\r\n");
    Reload();
    // The id is looked up after Reload, because the tables it comes from have just been rebuilt
    // from the new file.
    const uint16_t mine = uint16_t(BlockId("自选A"));
    TReport* list = Shown({mine});
    TMsgDrawGrid& g = *list->DrawGrid1;
    ASSERT_EQ(Codes(list), "600000|600036|601398|");
    // The popup handler must run before visibility is read, which the comma expression ensures. A
    // user block offers deletion (N9) and no hiding (H1); the 银行 list further down shows the
    // reverse.
    EXPECT_TRUE(list->PopupMenu1.Find("N9") && (list->PopupMenu1Popup(), list->PopupMenu1.Find("N9")->visible));
    EXPECT_FALSE(list->PopupMenu1.Find("H1")->visible);

    // The last row: the new last row.
    list->currentRow = 3;
    // This deletion goes through the grid's key handling, the later ones through the menu handler.
    // It must reach three places: the rows shown, the block in memory and the user's file.
    wintest::PressKey(g.Handle, VK_DELETE);
    wintest::RunFor(5);
    EXPECT_EQ(Codes(list), "600000|600036|");
    EXPECT_EQ(g.Row, 2);
    EXPECT_EQ(list->attr.stock, Stock(sh, "600036"));
    EXPECT_EQ(blocks_fixture::BlockTables::Codes(Block("自选A")), "600000|600036|");
    EXPECT_EQ(UserFile().find("601398"), std::string::npos);

    // The first row: the new first row, positions closed up.
    list->currentRow = 1;
    list->N9Click();
    EXPECT_EQ(Codes(list), "600036|");
    EXPECT_EQ(g.Row, 1);
    // 600036 moves from position 1 to 0 in both the row buffer and the block. The unary plus hands
    // the macro a copy of the value, as it binds its arguments by reference.
    EXPECT_EQ(+list->FRowBuf[0].position, 0);
    EXPECT_EQ(+Block("自选A")->members[0].position, 0);

    // The only row: one empty data row remains.
    list->N9Click();
    EXPECT_EQ(list->FDataRows, 0);
    // The header plus one blank row: the grid keeps two rows even when FDataRows is 0, so the row
    // count cannot be used to tell whether the list is empty.
    EXPECT_EQ(g.RowCount, 2);
    EXPECT_EQ(Block("自选A")->memberCount, 0);
    list->N9Click();  // nothing more to delete
    EXPECT_EQ(g.RowCount, 2);

    // Adding an instrument held already adds nothing, yet tells the views.
    TReport* bankList = Shown({uint16_t(BlockId("银行"))});
    bankList->currentRow = 2;
    bankList->AddSelectedToBlock(mine);
    // The same row again: 601398 must appear once in the block, but a second broadcast identical
    // to the first still goes out.
    bankList->AddSelectedToBlock(mine);
    EXPECT_EQ(blocks_fixture::BlockTables::Codes(Block("自选A")), "601398|");
    ASSERT_EQ(listHost.broadcasts.size(), 2u);
    EXPECT_EQ(listHost.broadcasts[1], listHost.broadcasts[0]);
    EXPECT_EQ(listHost.broadcasts[0].substr(0, 3), "10 ");
}

TEST_F(ListTabs, HidingAppendsTheCodeAsAWholeItemAndShowingAgainEmptiesTheList)
{
    // "6000361" holds the code only inside a longer one.
    WriteBytes(tree.Path("user/HideCode.ini"), "[Hide]\r\n银行=6000361\r\n");
    const uint16_t bank = uint16_t(BlockId("银行"));
    TReport* list = Shown({bank});
    list->PopupMenu1Popup();
    EXPECT_FALSE(list->PopupMenu1.Find("N9")->visible);
    EXPECT_TRUE(list->PopupMenu1.Find("H1")->visible);
    // All three shares are listed although the file contains the text "600036". Hidden codes are
    // therefore matched as whole comma-separated items, since a plain substring search would have
    // dropped the first row.
    ASSERT_EQ(Codes(list), "600036|601398|600000|");

    list->currentRow = 1;
    // Earlier loads count too, so the check below uses the difference from this point.
    const int rebuilds = counter.rebuilds;
    list->H1Click();
    wintest::RunFor(5);
    EXPECT_EQ(HideFile(), "[Hide]\r\n银行=6000361,600036\r\n");
    EXPECT_EQ(Codes(list), "601398|600000|");
    EXPECT_EQ(list->DrawGrid1->Row, 1);
    EXPECT_EQ(counter.rebuilds, rebuilds + 1);
    EXPECT_EQ(Block("银行")->memberCount, 3);  // the block itself keeps it

    // Hidden on the next load as well; hiding the last row keeps the last.
    bool allow = true;
    // Stands in for choosing tab 0 on the strip, which loads the block afresh and so applies the
    // hidden codes again from the file.
    list->TabsChange(nullptr, 0, allow);
    EXPECT_EQ(Codes(list), "601398|600000|");
    // With 600036 hidden, grid row 2 is 600000, the last one. Hiding it leaves 601398 alone, and
    // the selection must step back to row 1.
    list->currentRow = 2;
    list->H1Click();
    EXPECT_EQ(HideFile(), "[Hide]\r\n银行=6000361,600036,600000\r\n");
    EXPECT_EQ(list->DrawGrid1->Row, 1);

    // Showing again clears the block's whole value, including 6000361, which matches no member.
    // The key itself stays with nothing after the equals sign.
    list->W1Click();
    EXPECT_EQ(HideFile(), "[Hide]\r\n银行=\r\n");
    EXPECT_EQ(Codes(list), "600036|601398|600000|");
}

TEST_F(ListTabs, AHiddenListThatWouldReach4096CharactersIsNotWrittenButTheRowIsHiddenForNow)
{
    // 600036 and its comma take the list to 4095 characters, or to 4096.
    for (const size_t length : {size_t(4088), size_t(4089)}) {
        SCOPED_TRACE(length);
        // A single long item of nines matches no member, so it hides nothing itself and just
        // brings the value to the wanted length.
        const std::string before = "[Hide]\r\n银行=" + std::string(length, '9') + "\r\n";
        WriteBytes(tree.Path("user/HideCode.ini"), before);
        TReport* list = Shown({uint16_t(BlockId("银行"))});
        list->currentRow = 1;
        list->H1Click();
        if (length == 4088)
            EXPECT_EQ(HideFile(), "[Hide]\r\n银行=" + std::string(length, '9') + ",600036\r\n");
        else
            EXPECT_EQ(HideFile(), before);
        // Holds on both sides of the limit: the row leaves the view whether or not its code could
        // be saved.
        EXPECT_EQ(Codes(list), "601398|600000|");
    }
}

TEST_F(ListTabs, TheAlertItemHandsTheEditorARecordWithEveryLimitUnset)
{
    const uint16_t bank = uint16_t(BlockId("银行"));
    TReport* list = Shown({bank});
    // The current row and the selected stock are set together so that they agree: row 3 of 银行 is
    // 600000.
    list->currentRow = 3;
    list->attr.stock = Stock(sh, "600000");

    // Without the engine nothing happens.
    list->N8Click();
    EXPECT_TRUE(listHost.alertLabel.empty());

    listHost.alertEngine = true;
    listHost.editAnswer = 0;  // cancelled
    // The label is filled, so the editor was opened, yet a cancelled edit must pass no record on.
    list->N8Click();
    EXPECT_EQ(listHost.alertLabel, "浦发银行(600000)");
    EXPECT_TRUE(listHost.alerts.empty());

    listHost.editAnswer = 1;
    // Taken after the cancelled edit, so the single rebuild counted below belongs to the accepted
    // one.
    const int rebuilds = counter.rebuilds;
    list->N8Click();
    wintest::RunFor(5);
    ASSERT_EQ(listHost.alerts.size(), 1u);
    const std::vector<uint8_t>& r = listHost.alerts[0];
    int32_t handle = 0;
    std::memcpy(&handle, r.data(), 4);
    EXPECT_EQ(handle, STKPTR(Stock(sh, "600000")).Packed());
    // Bytes 0 to 3 are the packed instrument, checked above. Bytes 8 to 27 have all bits set,
    // which is how an unset limit is stored, and the rest is zero.
    for (size_t i = 4; i < r.size(); ++i) EXPECT_EQ(r[i], i >= 8 && i < 28 ? 0xFF : 0) << i;
    EXPECT_EQ(counter.rebuilds, rebuilds + 1);
    const std::vector<std::string> modal = {"modal on", "modal off"};
    // Searches for the two calls as neighbours: modal state is switched off again with no other
    // recorded call in between.
    EXPECT_NE(std::search(listHost.calls.begin(), listHost.calls.end(), modal.begin(), modal.end()),
              listHost.calls.end());
}

TEST_F(ListTabs, TheTabStripMeasuresByBytesAndMarksMarketTabsWithATriangle)
{
    TReport* list = Shown({uint16_t(BlockId("银行"))});
    list->Tabs->Tabs->Add("^上海期货");
    list->Tabs->Tabs->Add("<");
    int width = 0;
    list->TabsMeasureTab(list->Tabs, 0, width);
    // Six pixels a byte plus 24 of padding. 银行 is two characters of two bytes each, giving 48; the
    // caption below has one byte more than four such characters, giving 78.
    EXPECT_EQ(width, 4 * 6 + 24);
    list->TabsMeasureTab(list->Tabs, 1, width);
    EXPECT_EQ(width, 9 * 6 + 24);  // the "^" counts

    // Draws one tab cell through the strip's own handler into a recording device context. The
    // lines must be fetched before the context is deleted.
    auto draw = [&](const char* caption, bool selected) {
        HDC dc = wintest::CreateRecordingDC(100, 22);
        RECT r{10, 0, 90, 22};
        list->Tabs->OnDrawItem(list->Tabs, dc, &r, caption, selected, false);
        std::vector<std::string> lines = wintest::RecordedDrawing(dc);
        DeleteDC(dc);
        return lines;
    };
    auto has = [](const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // The triangle, point up, 6 pixels inside the moved right edge (84).
    TabSetCaption = 0x00FFFF;  // yellow as a COLORREF
    const std::vector<std::string> market = draw("^上海期货", false);
    EXPECT_TRUE(has(market, "SetPixel 78,9 #FFFF00"));
    for (int x = 77; x <= 79; ++x) EXPECT_TRUE(has(market, "SetPixel " + std::to_string(x) + ",10 #FFFF00")) << x;
    for (int x = 76; x <= 80; ++x) EXPECT_TRUE(has(market, "SetPixel " + std::to_string(x) + ",11 #FFFF00")) << x;
    // The arrow cell: 1 + 3 + 5 + 7 pixels pointing left.
    const std::vector<std::string> arrow = draw("<", true);
    // Counts every pixel drawn, so a stray one, such as a market triangle on this cell, would fail
    // the test.
    EXPECT_EQ(std::count_if(arrow.begin(), arrow.end(), [](const std::string& l) { return l.rfind("SetPixel", 0) == 0; }),
              16);
    EXPECT_TRUE(has(arrow, "SetPixel 48,10 #000000"));  // cx - 2, cy with cx 50, cy 10
    TabSetCaption = 0xFFFFFF;
}

}  // namespace
