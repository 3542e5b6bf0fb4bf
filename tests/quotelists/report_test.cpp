// The quote list over block tables loaded from real files: tabs and rows,
// hidden codes, ranking replies, the scroll bar, the subscription, the menu
// captions with hot keys, the grid's picture and printing.
#include "vcl/vcl.h"
#include "report_fixture.h"
#include "quotelists/hotkey_menu_text.h"
#include "quotelists/quotelist_services.h"
#include "quotelists/report.h"
#include "quotelists/report_columns.h"
#include "quotelists/report_print.h"

#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "network/realdata_clnt.h"
#include "network/service_rights.h"
#include "marketdata/options_data_center.h"
#include "platform/canvas/print.h"
#include "platform/testing.h"
#include "platform/windows/dialogs.h"
#include "views/multi_view_main.h"
#include "views/view_blocks.h"
#include "views/view_defaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>


namespace {

using report_fixture::QuoteList;
using testing_support::Exists;
using testing_support::WriteBytes;

TEST_F(QuoteList, TheBlockDirectoryAnswersFromTheBlockTables)
{
    ViewBlockDirectory& d = ViewBlocks();
    const uint16_t bank = uint16_t(BlockId("银行"));
    ASSERT_NE(d.NameById(bank), nullptr);
    EXPECT_STREQ(d.NameById(bank), "银行");
    uint16_t id = 0;
    ASSERT_TRUE(d.IdByName("自选A", id));
    EXPECT_EQ(id, BlockId("自选A"));
    EXPECT_FALSE(d.IdByName("没有", id));
    EXPECT_EQ(d.MemberCount(bank), 3);
    uint8_t market = 0;
    uint16_t index = 0;
    ASSERT_TRUE(d.MemberAt(bank, 2, market, index));
    EXPECT_EQ(STKPTR(market, 0, index), Stock(sh, "600000"));
    EXPECT_FALSE(d.MemberAt(bank, 3, market, index));
    EXPECT_EQ(d.MemberCount(uint16_t(BlockId("空板块"))), 0);
    EXPECT_EQ(d.BlockIdOfStock(Stock(sh, "600519")), GetBlockIdOfStock(Stock(sh, "600519")));
}

TEST_F(QuoteList, TabsLoadTheirBlocksAndAMemberlessBlockIsRefused)
{
    const uint16_t bank = uint16_t(BlockId("银行")), empty = uint16_t(BlockId("空板块"));
    TReport* list = List({bank, empty}, Stock(sh, "601398"));
    list->InitView();
    ASSERT_EQ(list->FTabCount, 2);
    EXPECT_EQ(list->Tabs->TabIndex, 0);
    EXPECT_EQ(Codes(list), "600036|601398|600000|");
    EXPECT_EQ(list->DrawGrid1->RowCount, 4);
    EXPECT_EQ(list->currentRow, 2);  // the instrument's row
    EXPECT_EQ(list->attr.stock, Stock(sh, "601398"));
    const int32_t seq = list->FRequestSeq;

    list->Tabs->TabIndex = 1;
    EXPECT_EQ(list->Tabs->TabIndex, 0);
    EXPECT_EQ(Codes(list), "600036|601398|600000|");
    EXPECT_EQ(list->FRequestSeq, seq);

    // Without any block the grid keeps one empty data row.
    ResetBlockTables(true);
    TReport* none = List({});
    none->InitView();
    EXPECT_EQ(none->FDataRows, 0);
    EXPECT_EQ(none->DrawGrid1->RowCount, 2);
    EXPECT_EQ(none->FBlock, nullptr);
}

TEST_F(QuoteList, AnInstrumentInNoTabsBlockBringsItsBlockAsATab)
{
    const uint16_t bank = uint16_t(BlockId("银行"));
    const STKPTR maotai = Stock(sh, "600519");
    const uint16_t own = GetBlockIdOfStock(maotai);
    ASSERT_NE(own, bank);
    TReport* two = List({bank, uint16_t(BlockId("自选A"))}, maotai);
    EXPECT_EQ(two->attr.blockCount, 3u);
    EXPECT_EQ(two->attr.blocks[2], own);
    EXPECT_EQ(two->attr.blockId, own);

    // With 64 tabs the 64th gives way.
    TReport* full = List(std::vector<uint16_t>(64, bank), maotai);
    EXPECT_EQ(full->attr.blockCount, 64u);
    EXPECT_EQ(full->attr.blocks[63], own);
    EXPECT_EQ(full->attr.blocks[62], bank);

    // An instrument on another tab makes that tab current.
    TReport* other = List({uint16_t(BlockId("自选A")), bank}, Stock(sh, "601398"));
    EXPECT_EQ(other->attr.blockCount, 2u);
    EXPECT_EQ(other->attr.blockId, bank);
}

TEST_F(QuoteList, TheSubWindowsTabsAndCurrentBlockComeFirst)
{
    const uint16_t bank = uint16_t(BlockId("银行")), mine = uint16_t(BlockId("自选A"));
    struct Case {
        uint16_t current;
        const char* stock;
        uint16_t shown;
    };
    // Its current block when it is a tab, else its first tab; the
    // instrument then moves the choice to a tab that holds it.
    const Case cases[] = {{bank, "600036", bank}, {999, "600000", mine}, {mine, "600036", bank}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stock);
        MVCDATA_16 record;
        record.blockCount = 2;
        record.blocks[0] = mine;
        record.blocks[1] = bank;
        record.blockId = c.current;
        VIEW_ATTR_15 a;
        InitViewAttr(VIEW_KIND_QUOTELIST, &a);
        a.stock = Stock(sh, c.stock);
        auto* list = new TReport(page, &a, &record, &history, nullptr);
        EXPECT_EQ(list->attr.blockCount, 2u);
        EXPECT_EQ(list->attr.blocks[1], bank);
        EXPECT_EQ(list->attr.blockId, c.shown);
        delete list;
    }
}

TEST_F(QuoteList, NotificationsShowABlockSortedAndFollowChangedBlocks)
{
    const uint16_t bank = uint16_t(BlockId("银行")), mine = uint16_t(BlockId("自选A"));
    TReport* list = List({mine, bank});
    list->InitView();
    ASSERT_EQ(list->Tabs->TabIndex, 0);
    // Code 1: the block's tab, sorted by the column.
    list->Notify(NOTIFY_SHOW_STOCK, STKPTR(), bank, 6);
    EXPECT_EQ(list->Tabs->TabIndex, 1);
    EXPECT_EQ(list->attr.sortColumn, 6u);
    EXPECT_EQ(Codes(list), "600036|601398|600000|");
    // A block not yet on a tab gets one.
    const uint16_t zixuan = uint16_t(BlockId("Zixuan"));
    list->Notify(NOTIFY_SHOW_STOCK, STKPTR(), zixuan, 0);
    EXPECT_EQ(list->FTabCount, 3);
    EXPECT_EQ(list->Tabs->TabIndex, 2);
    EXPECT_EQ(Codes(list), "600519|");

    // Code 10: a tab whose block is gone takes block 0 and its name; the
    // selected tab of the changed block is loaded again.
    FindBlockById(int16_t(mine))->inUse = 0;
    list->Tabs->TabIndex = 0;  // refused: the block is gone
    EXPECT_EQ(list->Tabs->TabIndex, 2);
    list->Notify(NOTIFY_BLOCK_CHANGED, STKPTR(), mine, 0);
    const BLOCKINFO* zero = FindBlockById(0);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(list->FTabBlockIds[0], 0);
    EXPECT_EQ(list->attr.blocks[0], 0);
    EXPECT_STREQ(list->Tabs->Tabs->Strings(0).c_str(), zero->name);
    EXPECT_EQ(list->FTabBlockIds[1], bank);
    EXPECT_EQ(list->FTabBlockIds[2], zixuan);
}

TEST_F(QuoteList, InitViewBuildsAtMost64TabsAndDropsDeletedBlocks)
{
    const uint16_t bank = uint16_t(BlockId("银行"));
    std::vector<uint16_t> ids(70, bank);
    TReport* list = List(ids, Stock(sh, "600036"));
    list->attr.blockCount = 70;
    list->InitView();
    EXPECT_EQ(list->FTabCount, 64);
    EXPECT_EQ(list->attr.blockCount, 64u);

    ids[1] = 1000;  // no such block
    ids[5] = 1001;
    TReport* gone = List(ids, Stock(sh, "600036"));
    gone->InitView();
    EXPECT_EQ(gone->FTabCount, 62);
    EXPECT_EQ(gone->attr.blockCount, 62u);
    for (int i = 0; i < 62; ++i) EXPECT_EQ(gone->attr.blocks[i], bank) << i;
    EXPECT_EQ(gone->Tabs->Tabs->GetCount(), 62);
    EXPECT_STREQ(gone->Tabs->Tabs->Strings(0).c_str(), "银行");
}

TEST_F(QuoteList, TheCurrentInstrumentShowsAThirdDownUnlessTheTopRowHintShowsIt)
{
    TMarketData* m = BigBlock(300);
    const uint16_t big = uint16_t(BlockId("大块"));
    struct Case {
        int32_t hint, top;
    };
    const STKPTR row200(m->stocks[199].market, 0, 199);
    TReport* list = List({big}, row200);
    list->InitView();  // loads the block: the row height follows its fonts
    ShowRows(list, 30);
    for (const Case c : {Case{0, 190}, Case{170, 170}, Case{185, 185}, Case{190, 190}, Case{169, 190}, Case{191, 190}}) {
        SCOPED_TRACE(c.hint);
        list->attr.stock = row200;
        list->attr.periodParam = c.hint;
        list->InitView();
        EXPECT_EQ(list->currentRow, 200);
        EXPECT_EQ(list->topRow, c.top);
    }
    // Near the end the top row leaves no empty rows below.
    TReport* end = List({big}, STKPTR(m->stocks[298].market, 0, 298));
    end->InitView();
    ShowRows(end, 30);
    end->InitView();
    EXPECT_EQ(end->topRow, 271);
}

TEST_F(QuoteList, HiddenCodesAreWholeItemsOfTheBlocksList)
{
    struct Case {
        const char* list;
        const char* code;
        bool hidden;
    };
    const Case cases[] = {
        {"600000,600036,601398", "600000", true},  {"600000,600036,601398", "600036", true},
        {"600000,600036,601398", "601398", true},  {"6000001,600000", "600000", true},
        {"6000001,600036", "600000", false},       {"60000,00000", "600000", false},
        {"600036", "600000", false},               {"", "600000", false},
        {"600000", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(HiddenCodeListHolds(c.list, c.code), c.hidden) << c.list << " " << c.code;

    WriteBytes(tree.Path("user/HideCode.ini"), "[Hide]\r\n银行=6000361,601398,600000\r\n自选A=600000\r\n");
    TReport* list = List({uint16_t(BlockId("银行")), uint16_t(BlockId("自选A"))}, Stock(sh, "600036"));
    list->InitView();
    EXPECT_EQ(Codes(list), "600036|");
    // User blocks show every member.
    list->Tabs->TabIndex = 1;
    EXPECT_EQ(Codes(list), "600000|cu2101|");
}

TEST_F(QuoteList, ARankingReplyOfAnOlderRequestIsDeletedUnread)
{
    TReport* list = List({uint16_t(BlockId("银行"))});
    list->InitView();
    const std::string reply = tree.Path("user/Ranking/77.tmp");
    std::filesystem::create_directories(tree.Path("user/Ranking"));
    WriteBytes(reply, std::string(24, '\x01'));
    const std::string before = Codes(list);
    SendMessageA(list->Handle, WM_REPORT_RANKING, 77, LPARAM(list->FRequestSeq - 1));
    EXPECT_FALSE(Exists(reply));
    EXPECT_EQ(Codes(list), before);

    // The sort command starts a new request; a server-ranked column selects
    // the first row when its reply arrives, a local sort at once.
    const int32_t seq = list->FRequestSeq;
    list->currentRow = 3;
    SendMessageA(list->Handle, WM_REPORT_SORT, 6, 0);
    EXPECT_EQ(list->FRequestSeq, seq + 1);
    EXPECT_EQ(list->attr.sortColumn, 6u);
    EXPECT_EQ(list->currentRow, 3);
    EXPECT_EQ(list->FSelectFirst, 1);
    SendMessageA(list->Handle, WM_REPORT_SORT, 9, 0);
    EXPECT_EQ(list->currentRow, 1);
    EXPECT_EQ(list->FSelectFirst, 0);
}

TEST_F(QuoteList, AScrollBarPressMarksScrollingAndItsEndAsksForOneRebuild)
{
    TReport* list = List({uint16_t(BlockId("银行"))});
    list->InitView();
    wintest::RunFor(10);
    HWND bar = list->ScrollBar2->Handle;
    struct Case {
        const char* what;
        UINT end;
        LPARAM newCapture;  // 1: the bar itself
        bool ends;
    };
    const Case cases[] = {{"release", WM_LBUTTONUP, 0, true},
                          {"capture lost", WM_CAPTURECHANGED, 0, true},
                          {"capture kept by the bar", WM_CAPTURECHANGED, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListScrolling = 0;
        counter.rebuilds = 0;
        SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 30));
        EXPECT_EQ(ListScrolling, 1);
        SendMessageA(bar, c.end, 0, c.newCapture ? LPARAM(bar) : c.newCapture);
        SendMessageA(bar, WM_CAPTURECHANGED, 0, 0);  // a late notice asks no second time
        wintest::RunFor(10);
        if (c.ends) {
            EXPECT_EQ(ListScrolling, 0);
            EXPECT_EQ(counter.rebuilds, 1);
        }
    }
    ListScrolling = 0;
    // Closed, the bar's procedure is given back.
    WNDPROC kept = nullptr;
    EXPECT_TRUE(ScrollBarProcs.Lookup(static_cast<void*>(bar), kept));
    delete list;
    EXPECT_FALSE(ScrollBarProcs.Lookup(static_cast<void*>(bar), kept));
}

TEST_F(QuoteList, SubscriptionTakesTheVisibleRowsAndTheOptionUnderlyings)
{
    // 40 instruments of a market whose type 1 is an option type.
    std::vector<kb_fixture::StockSpec> specs;
    std::string file = "[FileInfo]\r\nVersion=1\r\n\r\n[期权块]\r\n";
    for (int i = 0; i < 40; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "O%02d", i);
        specs.push_back({code, code});
        file += "I" + std::to_string(i + 1) + "=M4000 " + code + "\r\n";
    }
    MKTINFO info{};
    info.key = 4000;
    info.kind = 1;
    std::snprintf(info.code, sizeof info.code, "M4000");
    info.capacity = 44;
    info.typeCount = 2;
    info.types[0].kind = 100;
    info.types[1].kind = 110;
    const uint8_t index = MarketCount;
    MarketInfoTable[index] = info;
    TMarketData* m = new TMarketData(index, info);
    MarketTable[index] = m;
    MarketCount = uint8_t(index + 1);
    for (const auto& s : specs) AddStock(m, s);
    // Options on rows 2 (underlying row 5, not in view), 20 (underlying row
    // 12, in view) and 39 (underlying 600000, a market without rights).
    OptionsDataCenter* options = OptionsDataCenter::GetCenter();
    for (int row : {2, 20, 39}) m->stocks[row - 1].type = 1;
    options->SetUnderlying(STKPTR(index, 1, 1), STKPTR(index, 0, 4));
    options->SetUnderlying(STKPTR(index, 1, 19), STKPTR(index, 0, 11));
    options->SetUnderlying(STKPTR(index, 1, 38), Stock(sh, "600000"));
    MarketRights[0] = MARKETRIGHT{4000, 0xC0000000u};
    WriteUserBlocks(file);
    Reload();

    TReport* list = List({uint16_t(BlockId("期权块"))});
    list->InitView();
    ShowRows(list, 26);
    list->topRow = 10;
    ASSERT_EQ(list->topRow, 10);
    EArray<STKMS> keys(16);
    list->CollectSubscription(&keys);
    std::vector<int> got;
    for (int32_t i = 0; i < keys.GetCount(); ++i) {
        EXPECT_EQ(keys.GetItems()[i].market, index);
        got.push_back(keys.GetItems()[i].index + 1);  // as rows
    }
    std::vector<int> want;
    for (int row = 10; row <= 36; ++row) want.push_back(row);
    want.push_back(5);
    EXPECT_EQ(got, want);

    // Another sub-window maximised: this list adds nothing.
    TMultiViewChild* other = page->subWindows.GetItems()[0];
    ASSERT_NE(other, list);
    page->maximised = other;
    EArray<STKMS> none(16);
    list->CollectSubscription(&none);
    EXPECT_EQ(none.GetCount(), 0);
    page->maximised = list;
    list->CollectSubscription(&none);
    EXPECT_EQ(none.GetCount(), 28);
    page->maximised = nullptr;

    // A quote of an underlying repaints its option rows; a change of an
    // instrument not in the list changes no row.
    list->Notify(NOTIFY_DATA, Stock(sh, "601398"), 0, 1);
    for (int32_t i = 0; i < list->FDataRows; ++i) EXPECT_EQ(uint32_t(list->FRowBuf[i].rowData), 0u) << i;
    list->FFlashTick = 7;
    list->Notify(NOTIFY_DATA, STKPTR(index, 0, 11), 0, 0x21);
    EXPECT_EQ(uint32_t(list->FRowBuf[11].rowData), 0x21u);
    EXPECT_EQ(int(list->FRowBuf[11].rowState), 7);

    // The option on row 20 stands below its underlying on row 12: both are
    // repainted on a price change (bit 0), only the underlying otherwise.
    list->Show();
    HWND grid = list->DrawGrid1->Handle;
    struct Case {
        intptr_t changes;
        int lastRow;
    };
    for (const Case c : {Case{1, 20}, Case{2, 12}}) {
        SCOPED_TRACE(c.changes);
        wintest::RunFor(10);
        // The rows are painted straight onto the grid at the next paint cycle,
        // nothing invalidated. Which rows a change repaints is asked here, not
        // which of their cells: the list forgets what its cells last showed,
        // so each row it repaints draws every cell (a change that alters no
        // cell's look would otherwise draw nothing at all).
        ValidateRect(grid, nullptr);
        list->FPaintedCells.clear();
        const std::vector<std::string> drawn = Recorded(list, [&] {
            list->Notify(NOTIFY_DATA, STKPTR(index, 0, 11), 0, c.changes);
            EXPECT_TRUE(PaintChanged(list));
        });
        RECT dirty{};
        EXPECT_FALSE(GetUpdateRect(grid, &dirty, FALSE));
        const std::vector<int> fills = FillTops(drawn);
        ASSERT_FALSE(fills.empty());
        EXPECT_EQ(*std::min_element(fills.begin(), fills.end()), list->DrawGrid1->CellRect(0, 12).top);
        EXPECT_EQ(*std::max_element(fills.begin(), fills.end()), list->DrawGrid1->CellRect(0, c.lastRow).top);
    }
}

TEST_F(QuoteList, HotKeysReadAsMenuText)
{
    struct Case {
        uint32_t bits;
        const char* typed;
        const char* text;
    };
    const Case cases[] = {
        {HK_CTRL | (1u << 25), "", "CTRL+F9"},
        {HK_ENTER, "06", "06"},
        {HK_ENTER, "", "ENTER"},
        {HK_CTRL | HK_ALT | HK_PAGEUP, "", "CTRL+ALT+PAGEUP"},
        {HK_CTRL | HK_SHIFT | HK_ALT | HK_ENTER, "x", "CTRL+ALT+SHIFT"},
        {HK_SHIFT | HK_ALT | HK_ENTER, "", "ALT+SHIFT"},
        {HK_CTRL | HK_ENTER, "", "CTRL"},
        {HK_ALT | HK_ENTER, "", "ALT"},
        {HK_SHIFT | HK_ESCAPE, "", "SHIFT+ESC"},
        {HK_TAB | HK_F1, "", "TAB"},
        {0, "", ""},
        {0, "123456789012345", "123456789012345"},
    };
    for (const Case& c : cases) {
        HotKeyItem item{};
        item.bits = c.bits;
        std::snprintf(item.letters, sizeof item.letters, "%s", c.typed);
        char text[HOTKEY_MENU_TEXT_SIZE];
        HotKeyToText(&item, text);
        EXPECT_STREQ(text, c.text) << std::hex << c.bits;
    }

    SetHotKey(43, 1u << 25, "", "新闻");
    SetHotKey(80, 0, "", "预警");
    TReport* list = List({});
    list->UpdateHotKeyCaptions();
    EXPECT_EQ(list->PopupMenu1.Find("N6")->caption, "新闻资讯      F9");
    EXPECT_EQ(list->PopupMenu1.Find("N8")->caption, "加入预警(&A)");
    EXPECT_EQ(list->PopupMenu1.Find("N1")->caption, "添加板块      ");
}

TEST_F(QuoteList, ContextMenuItemsAllHaveCaptionsAndTheOtherViewsSitUnderTheirSubmenu)
{
    // The menu is drawn from the captions: an item without one shows as a
    // blank row the user cannot tell apart.
    TReport* list = List({});
    std::vector<std::string> blank;
    std::function<void(const ViewMenuItem&)> walk = [&](const ViewMenuItem& m) {
        for (const ViewMenuItem& i : m.items) {
            if (i.caption.empty()) blank.push_back(i.name);
            walk(i);
        }
    };
    walk(list->PopupMenu1);
    EXPECT_TRUE(blank.empty()) << blank.front();
    const ViewMenuItem* views = list->PopupMenu1.Find("P1");
    ASSERT_NE(views, nullptr);
    EXPECT_EQ(views->caption, "变换画面(&P)");
    std::vector<std::string> under;
    for (const ViewMenuItem& i : views->items) under.push_back(i.name + " " + i.caption);
    EXPECT_EQ(under, (std::vector<std::string>{"RPToO1 期权报价(&O)", "T1 闪电图(&T)", "M1 分时图(&M)", "KK1 K线图(&K)"}));
    for (const ViewMenuItem& i : views->items) EXPECT_TRUE(i.onClick) << i.name;
}

TEST_F(QuoteList, PropertyItemOpensTheQuotePageOfTheDisplayOptionsAndRepaintsEitherWay)
{
    TReport* list = List({});
    for (bool answer : {false, true}) {
        listHost.calls.clear();
        listHost.displayAnswer = answer;
        ValidateRect(list->GetHandle(), nullptr);
        list->PopupMenu1.Find("O1")->Click();
        EXPECT_EQ(listHost.calls, (std::vector<std::string>{"display options 1 8193 " +
                                                            std::to_string(list->attr.stock.market) + ":" +
                                                            std::to_string(list->attr.stock.index)}));
        RECT pending{};
        EXPECT_TRUE(GetUpdateRect(list->GetHandle(), &pending, FALSE)) << answer;
    }
}

TEST_F(QuoteList, TheGridShowsTheBlocksRowsAndBlankColumnsForUnknownIds)
{
    ThemeColors[16] = 0x000000;
    ThemeColors[62] = 0x000000;
    ThemeColors[63] = 0x000000;
    ThemeColors[25] = 0x000000;
    ThemeColors[46] = 0xFFFFFF;
    ThemeColors[21] = 0xFFFFFF;
    ThemeColors[19] = 0x000000;
    ThemeColors[33] = 0x202020;
    // The bank block uses table 6 (configuration blocks): two unknown ids.
    WriteBytes(tree.Path("cfg/Setting.ini"), "[TableDef7]\r\nCount=4\r\nId=9,-1,200,1\r\n");
    TReport* list = List({uint16_t(BlockId("银行"))});
    list->InitView();
    ASSERT_EQ(list->attr.columnCount, 4u);
    EXPECT_EQ(list->attr.columns[1], 0xFF);
    EXPECT_EQ(list->attr.columns[2], 0xFF);
    list->Show();
    wintest::RunFor(10);
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(list->DrawGrid1->Handle, &img));
    auto lit = [&](int col, int row) {
        const TRect cell = list->DrawGrid1->CellRect(col, row);
        int n = 0;
        for (int y = cell.top; y < cell.bottom; ++y)
            for (int x = cell.left; x < cell.right; ++x) n += img.Colour(x, y) != 0 && img.Colour(x, y) != 0x202020;
        return n;
    };
    for (int row = 1; row <= 3; ++row) {
        EXPECT_GT(lit(0, row), 0) << row;  // code
        EXPECT_GT(lit(3, row), 0) << row;  // name
        EXPECT_EQ(lit(1, row), 0) << row;  // blank columns: "---" in the default colour
        EXPECT_EQ(lit(2, row), 0) << row;
    }
    EXPECT_GT(lit(0, 0), 0);  // header captions, "---" for an unknown id
    EXPECT_GT(lit(1, 0), 0);
    EXPECT_EQ(list->HeaderCaption(1), "---");
}

// Every colour scheme the program ships must show the list: captions and
// texts in colours of their own over the rows' backgrounds, and the names
// of tabs that are not current over the tab bar. Without a scheme every
// colour reads 0, black on black.
TEST_F(QuoteList, TheShippedColourSchemesShowTheHeaderRowsAndTabs)
{
    // The schemes loaded here are process-wide: given back at the end, so
    // that the tests after this one see the colours and fonts they started with.
    struct Restore {
        decltype(ThemeColors) colors;
        decltype(ThemeFonts) fonts;
        Restore()
        {
            std::copy(std::begin(ThemeColors), std::end(ThemeColors), std::begin(colors));
            std::copy(std::begin(ThemeFonts), std::end(ThemeFonts), std::begin(fonts));
        }
        ~Restore()
        {
            std::copy(std::begin(colors), std::end(colors), std::begin(ThemeColors));
            std::copy(std::begin(fonts), std::end(fonts), std::begin(ThemeFonts));
        }
    } restore;
    WriteBytes(tree.Path("cfg/clrfont.ini"), testing_support::ReadBytes(std::string(CL_SOURCE_DIR) + "/resources/cfg/clrfont.ini"));
    WriteBytes(tree.Path("cfg/Setting.ini"), "[TableDef7]\r\nCount=3\r\nId=9,1,6\r\n");
    int schemes = 0;
    for (int n = 0;; ++n) {
        const std::string section = "Color" + std::to_string(n);
        if (ConfigureMgr::Instance()->GetString(2, section.c_str(), "Name", "").empty()) break;
        ++schemes;
        LoadThemeColors(n);
        LoadThemeFonts(n);
        TReport* list = List({uint16_t(BlockId("银行")), uint16_t(BlockId("自选A"))});
        list->InitView();
        list->Show();
        wintest::RunFor(10);
        wintest::Image img;
        ASSERT_TRUE(wintest::GrabWindow(list->DrawGrid1->Handle, &img)) << n;
        TMsgDrawGrid& g = *list->DrawGrid1;
        // Pixels of the cell, its grid lines left out, unlike the background.
        auto lit = [&](int col, int row, COLORREF back) {
            const TRect cell = g.CellRect(col, row);
            int count = 0;
            for (int y = cell.top; y < cell.bottom - 1; ++y)
                for (int x = cell.left; x < cell.right - 1; ++x) count += img.Colour(x, y) != back;
            return count;
        };
        auto scheme = [](int k) { return COLORREF(uint32_t(ThemeColors[k - 1])); };
        for (int col = 0; col < 3; ++col) EXPECT_GT(lit(col, 0, scheme(34)), 0) << n << " header " << col;
        ASSERT_GE(list->FDataRows, 2) << n;
        for (int row = 1; row <= 2; ++row) {
            const COLORREF back = row == g.Row ? scheme((SelectedRowFlags & 1) ? 64 : 17) : scheme(row % 2 == 0 ? 63 : 17);
            for (int col = 0; col < 3; ++col) EXPECT_GT(lit(col, row, back), 0) << n << " row " << row << " col " << col;
        }

        ASSERT_EQ(list->Tabs->TabIndex, 0) << n;
        RECT tab{};
        ASSERT_TRUE(list->Tabs->GetItemRect(1, &tab)) << n;
        wintest::Image bar;
        ASSERT_TRUE(wintest::GrabWindow(list->Tabs->Handle, &bar)) << n;
        int caption = 0;
        for (int y = std::max<int>(tab.top, 0); y < std::min<int>(tab.bottom, bar.height); ++y)
            for (int x = std::max<int>(tab.left, 0); x < std::min<int>(tab.right, bar.width); ++x)
                caption += bar.Colour(x, y) != scheme(17);
        EXPECT_GT(caption, 0) << n << " tab caption";
        delete list;
    }
    EXPECT_GE(schemes, 1);
}

TEST_F(QuoteList, PrintingGivesOnePdfPageAndACancelPrintsNothing)
{
    struct Rotation {
        int pw, ph, w, h;
        bool rotates;
    };
    const Rotation rotations[] = {{700, 1000, 300, 400, false}, {1000, 700, 300, 400, true},
                                  {700, 1000, 400, 300, true},  {1000, 700, 400, 300, false},
                                  {700, 700, 400, 300, false},  {1000, 700, 300, 300, false}};
    for (const Rotation& r : rotations)
        EXPECT_EQ(PrintRotates(r.pw, r.ph, r.w, r.h), r.rotates) << r.pw << "x" << r.ph << " " << r.w << "x" << r.h;

    ThemeColors[16] = 0x010101;
    ThemeColors[33] = 0x020202;
    ThemeColors[62] = 0x030303;
    ThemeColors[63] = 0x040404;
    const COLORREF face = COLORREF(GetSysColor(COLOR_BTNFACE));
    struct Pixel {
        COLORREF c;
        bool rotating, white;
    };
    const Pixel pixels[] = {{CLR_INVALID, false, true}, {0x010101, false, true}, {0x020202, false, true},
                            {0x030303, false, true},    {0x040404, true, true},  {0x00FF00, false, false},
                            {face, false, face == 0x010101}, {face, true, true}};
    for (const Pixel& p : pixels) EXPECT_EQ(PrintPixelIsWhite(p.c, p.rotating), p.white) << std::hex << p.c;

    TReport* list = List({uint16_t(BlockId("银行"))});
    list->InitView();
    list->Show();
    PrinterSetup s;
    s.dpi = 96;
    SetPrinterSetup(s);
    CommonDialogAnswer answer;
    answer.ok = false;
    SetCommonDialogAnswerer([&](const CommonDialogCall&) { return answer; });
    listHost.calls.clear();
    list->PrintView();
    EXPECT_EQ(listHost.calls, (std::vector<std::string>{"modal on", "modal off"}));

    answer.ok = true;
    answer.pdfFile = tree.Path("data/list.pdf");
    list->PrintView();
    SetCommonDialogAnswerer(nullptr);
    ASSERT_TRUE(Exists(answer.pdfFile));
    const std::string pdf = testing_support::ReadBytes(answer.pdfFile);
    EXPECT_EQ(testing_support::PdfPageCount(pdf), 1);
}

TEST_F(QuoteList, OperationsTellTheMainWindowAboutTheList)
{
    TReport* list = List({uint16_t(BlockId("银行"))}, Stock(sh, "600000"));
    list->InitView();
    listHost.calls.clear();
    list->UpdatePeriodButtons();
    list->PublishStock();
    EXPECT_EQ(listHost.calls, (std::vector<std::string>{"release periods", "press CycleReport",
                                                         "contract " + std::to_string(sh->marketIndex) + ":0 1"}));
    // A font step rebuilds the fonts within 1 to 10.
    list->attr.fontStep = 10;
    HFONT before = list->FTextFont;
    list->Notify(NOTIFY_ZOOM, STKPTR(), 1, 0);
    EXPECT_EQ(list->attr.fontStep, 10);
    EXPECT_EQ(list->FTextFont, before);
    list->Notify(NOTIFY_ZOOM, STKPTR(), -1, 0);
    EXPECT_EQ(list->attr.fontStep, 9);
    EXPECT_NE(list->FTextFont, nullptr);
    // The display settings' Property word is read again.
    WriteBytes(tree.Path("cfg/defui.ini"), "[UI]\r\nProperty=384\r\n");
    list->ReloadPropertyFlags();
    EXPECT_EQ(list->attr.property, 384u);
}

}  // namespace
