// The quote list driven through the harness's input path: scroll keys and
// the product-group jump, tab browsing, Enter for a chart, Alt+Z, header
// double clicks and right clicks.
#include "vcl/vcl.h"
#include "report_fixture.h"
#include "quotelists/block_editors.h"
#include "quotelists/report.h"

#include "marketdata/market_data.h"
#include "platform/testing.h"
#include "platform/windows/keys.h"
#include "views/view_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using blocks_fixture::Later;
using report_fixture::QuoteList;

class ListInput : public QuoteList {
protected:
    void Press(TReport* list, int vk, bool alt = false)
    {
        wintest::PressKey(list->DrawGrid1->Handle, vk, false, false, alt);
        wintest::RunFor(5);
    }
    // A shown list over the block, the grid showing n rows.
    TReport* Shown(std::vector<uint16_t> tabs, int32_t rows)
    {
        TReport* list = List(tabs);
        list->InitView();
        ShowRows(list, rows);
        wintest::RunFor(10);
        return list;
    }
    std::string CodeOfRow(TReport* list)
    {
        const STKINFO* info = GetStockInfo(list->RowStock(list->DrawGrid1->Row - 1));
        return info ? info->code : "?";
    }
    // A whole-market block of a market of kind 1 whose instruments hold
    // these open interests plus volumes.
    uint16_t Futures(const std::vector<std::pair<std::string, double>>& rows, const char* name = "期货市场")
    {
        std::vector<kb_fixture::StockSpec> specs;
        for (const auto& r : rows) specs.push_back({r.first, r.first});
        TMarketData* m = AddMarket(4000, 1, specs);
        for (size_t i = 0; i < rows.size(); ++i) {
            m->reals[i].openInterest = uint32_t(rows[i].second / 2);
            m->reals[i].volume = rows[i].second - double(uint32_t(rows[i].second / 2));
        }
        return uint16_t(AddMarketBlock(name, m->marketIndex));
    }
};

TEST_F(ListInput, ArrowsWrapAndPagesKeepTheSelectionsPlaceOnTheScreen)
{
    BigBlock(30);
    TReport* list = Shown({uint16_t(BlockId("大块"))}, 10);
    ASSERT_EQ(list->FDataRows, 30);
    TMsgDrawGrid& g = *list->DrawGrid1;
    list->currentRow = 4;
    list->topRow = 1;
    const int before = counter.rebuilds;

    struct Step {
        int key;
        int row, top;
    };
    // Three rows below the top all the way round, the last page back to
    // the first.
    const Step pages[] = {{VK_NEXT, 14, 11}, {VK_NEXT, 24, 21}, {VK_NEXT, 4, 1}, {VK_PRIOR, 24, 21}, {VK_PRIOR, 14, 11}};
    for (const Step& s : pages) {
        Press(list, s.key);
        EXPECT_EQ(g.Row, s.row);
        EXPECT_EQ(g.TopRow, s.top);
        EXPECT_EQ(list->attr.stock, list->RowStock(s.row - 1));
    }
    // One subscription rebuild per key, at its release.
    EXPECT_EQ(counter.rebuilds - before, 5);
    EXPECT_EQ(ListScrolling, 0);

    list->currentRow = 30;
    list->topRow = 21;
    Press(list, VK_DOWN);
    EXPECT_EQ(g.Row, 1);
    EXPECT_EQ(g.TopRow, 1);
    Press(list, VK_UP);
    EXPECT_EQ(g.Row, 30);
    EXPECT_EQ(g.TopRow, 21);
    EXPECT_EQ(g.RowHeights[30], int(float(g.DefaultRowHeight) * SelectedRowScale));
    EXPECT_EQ(g.RowHeights[1], g.DefaultRowHeight);

    // While the main window turns wheel steps into keys it rebuilds once
    // itself.
    list->FWheelScrolling = 1;
    const int wheel = counter.rebuilds;
    Press(list, VK_DOWN);
    EXPECT_EQ(counter.rebuilds, wheel);
}

TEST_F(ListInput, TheNextGroupKeyPicksTheBusiestContractOfTheNextFourByteGroup)
{
    // Groups by the first four bytes; a fifth byte "2" counts as no value.
    const uint16_t id = Futures({{"AAAA10", 5},
                                 {"AAAA11", 9},
                                 {"AAAA12", 9},
                                 {"BBBB20", 100},
                                 {"BBBB31", 0},
                                 {"BBBB32", 0},
                                 {"CCCC20", 50},
                                 {"CCCC31", 3}});
    TReport* list = Shown({id}, 4);
    list->attr.property |= 0x100;
    list->attr.sortColumn = 9;
    list->SortRows(false);
    ASSERT_EQ(Codes(list), "AAAA10|AAAA11|AAAA12|BBBB20|BBBB31|BBBB32|CCCC20|CCCC31|");
    list->currentRow = 1;
    list->topRow = 1;

    // Down: equal values keep the earlier row; a group of nothing but
    // values of 0 keeps its first row, even one whose fifth byte is "2".
    const char* downs[] = {"BBBB20", "CCCC31", "AAAA11", "BBBB20"};
    for (const char* code : downs) {
        Press(list, VK_NEXT);
        EXPECT_EQ(CodeOfRow(list), code);
        EXPECT_LE(list->DrawGrid1->TopRow, list->DrawGrid1->Row);
        EXPECT_LT(list->DrawGrid1->Row, list->DrawGrid1->TopRow + 4);
    }
    // Up: equal values keep the later row; from the first group it wraps to
    // the last.
    const char* ups[] = {"AAAA12", "CCCC31", "BBBB32"};
    for (const char* code : ups) {
        Press(list, VK_PRIOR);
        EXPECT_EQ(code, CodeOfRow(list));
    }

    // Sorted by a price column the same keys page.
    list->attr.sortColumn = 3;
    list->currentRow = 1;
    list->topRow = 1;
    Press(list, VK_NEXT);
    EXPECT_EQ(list->DrawGrid1->Row, 5);
}

TEST_F(ListInput, TheGroupKeyPagesAStockBlock)
{
    BigBlock(12);
    const uint16_t id = uint16_t(AddMarketBlock("沪市", sh->marketIndex));
    TReport* list = Shown({id, uint16_t(BlockId("大块"))}, 2);
    list->attr.property |= 0x100;
    ASSERT_EQ(list->FDataRows, 4);
    list->currentRow = 1;
    Press(list, VK_NEXT);
    EXPECT_EQ(list->DrawGrid1->Row, 3);
    EXPECT_EQ(list->DrawGrid1->TopRow, 3);
}

TEST_F(ListInput, LeftAndRightBrowseTheTabsAndOnlyEnterLoadsOne)
{
    const uint16_t bank = uint16_t(BlockId("银行")), mine = uint16_t(BlockId("自选A")),
                   other = uint16_t(BlockId("Zixuan"));
    TReport* list = Shown({bank, mine, other}, 3);
    Press(list, VK_LEFT);
    EXPECT_EQ(list->Tabs->TabIndex, 0);
    EXPECT_EQ(list->FLoadedTab, 0);

    Press(list, VK_RIGHT);
    Press(list, VK_RIGHT);
    EXPECT_EQ(list->Tabs->TabIndex, 2);
    EXPECT_EQ(list->FLoadedTab, 0);
    EXPECT_EQ(list->Tabs->SelectedColor, TColor(RGB(0, 128, 128)));
    EXPECT_EQ(Codes(list), "600036|601398|600000|");
    Press(list, 'A');
    EXPECT_EQ(list->Tabs->TabIndex, 0);
    EXPECT_EQ(list->FLoadedTab, 0);
    EXPECT_EQ(list->Tabs->SelectedColor, TColor(clBtnFace));

    Press(list, VK_RIGHT);
    Press(list, VK_RIGHT);
    Press(list, VK_RIGHT);  // no wrap
    EXPECT_EQ(list->Tabs->TabIndex, 2);
    Press(list, VK_RETURN);
    EXPECT_EQ(list->FLoadedTab, 2);
    EXPECT_EQ(list->attr.blockId, other);
    EXPECT_EQ(Codes(list), "600519|");
    EXPECT_TRUE(counter.opened.empty());  // loading the tab opened no chart
}

TEST_F(ListInput, EnterHandsTheRowsToANewChartOnceAndTheListIsFreedOnce)
{
    const uint16_t bank = uint16_t(BlockId("银行"));
    TReport* list = Shown({bank}, 3);
    list->currentRow = 2;
    const uint32_t live = StockListLiveCount();
    Press(list, VK_RETURN);
    Press(list, VK_RETURN);
    // Each Enter its own request with its own list of the rows.
    ASSERT_EQ(counter.opened.size(), 2u);
    for (const report_fixture::OpenRequest& r : counter.opened) {
        EXPECT_EQ(r.wParam, 0u);
        EXPECT_EQ(r.viewKind, VIEW_KIND_KLINE);
        EXPECT_EQ(r.stock, Stock(sh, "601398"));
        ASSERT_EQ(r.list.size(), 3u);
        EXPECT_EQ(r.list[0], Stock(sh, "600036"));
        EXPECT_EQ(r.list[2], Stock(sh, "600000"));
        EXPECT_EQ(r.position, 1);
    }
    // No view took the lists here: they are gone.
    EXPECT_EQ(StockListLiveCount(), live);

    // A double click on a row acts as Enter.
    const TRect cell = list->DrawGrid1->CellRect(1, 3);
    wintest::DoubleClick(list->DrawGrid1->Handle, cell.left + 2, cell.top + 2);
    wintest::RunFor(20);
    ASSERT_EQ(counter.opened.size(), 3u);
    EXPECT_EQ(counter.opened.back().stock, Stock(sh, "600000"));
    EXPECT_EQ(counter.opened.back().position, 2);

    // Nothing on an empty list; Alt+Z neither.
    counter.opened.clear();
    TReport* empty = Shown({bank}, 1);
    empty->rows.Assign(nullptr, 0);
    ASSERT_EQ(empty->FDataRows, 0);
    Press(empty, VK_RETURN);
    Press(empty, 'Z', true);
    wintest::RunFor(20);
    EXPECT_TRUE(counter.opened.empty());
    EXPECT_TRUE(listHost.broadcasts.empty());
}

// The main window opens the chart in the list's own pane: the list is
// replaced while its key or click handler still runs. Under the test
// build's address checking a list freed there would be reported.
TEST_F(ListInput, TheViewOpenedByEnterOrADoubleClickMayReplaceTheListThatAsked)
{
    RegisterQuoteListViews();
    const uint16_t bank = uint16_t(BlockId("银行"));
    VIEW_ATTR_15 a;
    InitViewAttr(VIEW_KIND_QUOTELIST, &a);
    a.blockCount = 1;
    a.blocks[0] = bank;
    a.blockId = bank;
    ASSERT_EQ(page->subWindows.GetCount(), 1);
    TMultiViewChild* pane = page->subWindows.GetItems()[0];
    auto* list = dynamic_cast<TReport*>(page->ChangeView(pane->pageNode, &a, false, 1, false));
    ASSERT_NE(list, nullptr);
    int replaced = 0;
    counter.onOpen = [&] {
        VIEW_ATTR_15 next = a;
        list = dynamic_cast<TReport*>(page->ChangeView(list->pageNode, &next, true, 1, true));
        ++replaced;
    };
    auto ready = [&] {
        return wintest::RunUntil([](void* l) { return (*static_cast<TReport**>(l))->FDataRows >= 2; }, &list, 5000);
    };
    for (int i = 0; i < 20; ++i) {
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(ready()) << i << ": " << list->FDataRows << " rows, initialised " << int(list->initialised);
        wintest::PressKey(list->DrawGrid1->Handle, VK_RETURN);
        wintest::RunFor(5);
        ASSERT_EQ(replaced, i + 1);
        EXPECT_EQ(page->subWindows.GetCount(), 1);
        EXPECT_EQ(page->subWindows.GetItems()[0], list);
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(ready());
        const TRect cell = list->DrawGrid1->CellRect(1, 2);
        wintest::DoubleClick(list->DrawGrid1->Handle, cell.left + 2, cell.top + 2);
        wintest::RunFor(20);
        ASSERT_EQ(replaced, 21 + i);
    }
    EXPECT_EQ(page->subWindows.GetCount(), 1);
    counter.onOpen = nullptr;
}

TEST_F(ListInput, AltZAppendsTheRowToTheBlockChosenInThePicker)
{
    const uint16_t bank = uint16_t(BlockId("银行")), mine = uint16_t(BlockId("自选A"));
    TReport* list = Shown({bank}, 3);
    list->currentRow = 3;  // 600000, already in 自选A
    auto choose = [&](const char* name) {
        return Later([name] {
            for (int i = 0; i < Screen->FormCount; ++i)
                if (auto* picker = dynamic_cast<TEdtBlk*>(Screen->GetForm(i))) {
                    EXPECT_EQ(std::string(picker->Caption.c_str()), "选择板块");
                    EXPECT_FALSE(picker->Button3->Visible);
                    for (size_t r = 0; r < picker->ListedIds().size(); ++r)
                        if (std::string(FindBlockById(int16_t(picker->ListedIds()[r]))->name) == name)
                            picker->ListBox1->ItemIndex = int(r);
                    wintest::Click(picker->Button1->Handle, 5, 5);
                }
        });
    };
    const std::string file = UserFile();
    {
        Later later = choose("自选A");
        Press(list, 'Z', true);
    }
    // Held already: nothing added, nothing saved, the change still told.
    EXPECT_EQ(Block("自选A")->memberCount, 2);
    EXPECT_EQ(UserFile(), file);
    ASSERT_EQ(listHost.broadcasts.size(), 1u);
    EXPECT_EQ(listHost.broadcasts[0], "10 " + std::to_string(sh->marketIndex) + ":0:0 " + std::to_string(mine) + " 0");

    list->currentRow = 1;  // 600036
    {
        Later later = choose("自选A");
        Press(list, 'Z', true);
    }
    EXPECT_EQ(blocks_fixture::BlockTables::Codes(Block("自选A")), "600000|cu2101|600036|");
    EXPECT_EQ(+Block("自选A")->members[2].position, 2);
    EXPECT_NE(UserFile().find("I3=M1000 600036"), std::string::npos);
    EXPECT_EQ(listHost.broadcasts.size(), 2u);
    EXPECT_EQ(std::count(listHost.calls.begin(), listHost.calls.end(), "modal on"), 2);
}

TEST_F(ListInput, AHeaderDoubleClickSortsOnlyBySortableColumns)
{
    TReport* list = Shown({uint16_t(BlockId("银行"))}, 3);
    TMsgDrawGrid& g = *list->DrawGrid1;
    auto columnOf = [&](int32_t id) {
        for (uint32_t c = 0; c < list->attr.columnCount; ++c)
            if (list->attr.columns[c] == id) return int(c);
        return -1;
    };
    auto headerDoubleClick = [&](int col) {
        g.LeftCol = std::max(col, g.FixedCols.Get());
        const TRect cell = g.CellRect(col, 0);
        wintest::DoubleClick(g.Handle, cell.left + 3, cell.top + 3);
        wintest::RunFor(10);
    };
    const uint32_t sort = list->attr.sortColumn;
    const uint8_t down = list->FSortDown;
    const int seq = list->FRequestSeq;
    // Column 2 in a stock market, and column 16: nothing.
    for (int32_t id : {2, 16}) {
        const int col = columnOf(id);
        if (col < 0) continue;
        headerDoubleClick(col);
        EXPECT_EQ(list->attr.sortColumn, sort) << id;
        EXPECT_EQ(list->FSortDown, down) << id;
        EXPECT_EQ(list->FRequestSeq, seq) << id;
    }
    // The sort column: the order reverses and row 1 is selected.
    const int col = columnOf(int32_t(sort));
    ASSERT_GE(col, 0);
    list->currentRow = 3;
    headerDoubleClick(col);
    EXPECT_EQ(list->FSortDown, down ? 0 : 1);
    EXPECT_EQ(g.Row, 1);
    EXPECT_EQ(g.TopRow, 1);
    EXPECT_EQ(Codes(list), sort == 0 ? "600000|601398|600036|" : Codes(list));
}

TEST_F(ListInput, ARightClickSelectsARowBeforeTheMenuButNotOnTheHeader)
{
    TReport* list = Shown({uint16_t(BlockId("银行"))}, 3);
    TMsgDrawGrid& g = *list->DrawGrid1;
    list->currentRow = 1;
    int rowAtMenu = -1;
    listHost.onPopup = [&](ViewMenuItem& menu) {
        rowAtMenu = g.Row;
        EXPECT_NE(menu.Find("N8"), nullptr);
    };
    const TRect row3 = g.CellRect(1, 3);
    wintest::Click(g.Handle, row3.left + 2, row3.top + 2, wintest::Button::Right);
    wintest::RunFor(10);
    EXPECT_EQ(listHost.popups, 1);
    EXPECT_EQ(rowAtMenu, 3);
    EXPECT_EQ(list->attr.stock, Stock(sh, "600000"));

    const TRect header = g.CellRect(1, 0);
    wintest::Click(g.Handle, header.left + 2, header.top + 2, wintest::Button::Right);
    wintest::RunFor(10);
    EXPECT_EQ(listHost.popups, 2);
    EXPECT_EQ(rowAtMenu, 3);

    // A left click selects too and hands the row to the order panel.
    listHost.calls.clear();
    const TRect row2 = g.CellRect(1, 2);
    wintest::Click(g.Handle, row2.left + 2, row2.top + 2);
    wintest::RunFor(10);
    EXPECT_EQ(g.Row, 2);
    EXPECT_EQ(list->attr.stock, Stock(sh, "601398"));
}

}  // namespace
