// The chart view base under the trend and K-line views as the factory makes
// them, on Qt's offscreen platform: the instrument list and the series agents
// a chart holds, the command box, the side panel and its tabs, block names
// across a reload of real block files, the cross-hair, instruments dropped
// through the window system's drag events and the trade marks asked of the
// main window.
#include "page_harness.h"
#include "view_fixture.h"
#include "foundation/display_settings.h"
#include "foundation/user_folder.h"
#include "marketdata/blocks.h"
#include "marketdata/data_agent.h"
#include "marketdata/market_files.h"
#include "marketdata/options_data_center.h"
#include "marketdata/stock_lookup.h"
#include "marketdata/user_market.h"
#include "techchart/tech_form.h"
#include "trendchart/rend_form.h"
#include "uitoolkit/vemotabset.h"
#include "views/cmd_box.h"
#include "views/draw_view.h"
#include "views/drop_handoff.h"
#include "views/view_defaults.h"
#include "views/view_helpers.h"
#include "platform/windows/keys.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

using namespace view_fixture;
using namespace page_harness;

namespace {

struct MarksCall {
    std::string account, code, converted;
    int positionRoom, orderRoom;
    STKPTR stock;
};

// The main window's side of the trade marks: records each request and fills
// one position and one order.
class MarksHost : public RecordingHost {
public:
    std::vector<MarksCall> marks;
    void GetChartTradeMarks(const char* account, const char* code, const char* converted, POSITIONMARK* positions,
                            int positionRoom, ORDERMARK* orders, int orderRoom, const STKPTR& stock) override
    {
        // Building the strings from the pointers needs all three to be non-null; a code that does
        // not apply has to arrive as an empty text.
        marks.push_back({account, code, converted, positionRoom, orderRoom, stock});
        // Entry 0 of each array is written without a look at the room, so the caller must offer at
        // least one place. The volumes 3 and 2 are what the trade mark test finds again in the
        // chart.
        positions[0].direction = '0';
        positions[0].volume = 3;
        orders[0].offset = '1';
        orders[0].volume = 2;
    }
};

// Gives each test three markets loaded from files and a page whose top pane Chart fills. TearDown
// does the last checks: it counts the stock lists and drop hand-offs still alive, so a test must
// leave none of its own behind.
class Charts : public ViewTree {
protected:
    // Market 0 "CF" (key 2200, futures: type 0 futures, 1 options, 2 bonds),
    // 1 "SHF" (key 2000, futures), 2 "SH" (key 1000, stocks).
    void SetUp() override
    {
        ViewTree::SetUp();
        std::filesystem::create_directories(tree.Path("user"));
        // The place in each list is the instrument index used by the handles at the end of the
        // class, so the entries cannot be reordered freely. The first number picks the entry of
        // the market's types list below.
        Names("CF", {{0, "IF2409"}, {0, "IF409"}, {1, "IO2409-C-3500"}, {2, "T2409"}, {1, "IO2409-P-3500"}});
        Names("SHF", {{0, "cu2409"}});
        Names("SH", {{0, "600000"}});
        // The trading codes of the futures markets, 21 bytes an instrument.
        auto aliases = [](std::initializer_list<std::string> codes) {
            std::string b;
            for (std::string c : codes) {
                // Pads a code with zero bytes to the fixed record size; the file has no
                // separators, and an instrument's code is found by its position alone.
                c.resize(STOCK_ALIAS_SIZE, '\0');
                b += c;
            }
            return b;
        };
        testing_support::WriteBytes(DataFile("CF", "nametble.vm"), aliases({"IF2409", "IF409", "", "", ""}));
        testing_support::WriteBytes(DataFile("SHF", "nametble.vm"), aliases({"cu2409"}));
        const std::vector<std::pair<uint16_t, uint16_t>> day{{930, 1130}, {1300, 1500}};
        market_fixture::MarketSpec cf{2200, 1, "cf", "CF", 50, 930, 1500};
        cf.types = {{100, "F", day}, {110, "O", day}, {102, "B", day}};
        market_fixture::MarketSpec shf{2000, 1, "shf", "SHF", 50, 900, 1500};
        shf.types = {{100, "F", day}};
        market_fixture::MarketSpec sh{1000, 0, "sh", "SH", 50, 930, 1500};
        sh.types = {{1, "A", day}};
        BuildMarkets({cf, shf, sh});
        for (uint8_t i = 0; i < MarketCount; ++i) ASSERT_TRUE(MarketTable[i]->Load(true, false));
        // IF409 is the second record, so finding it shows that the records were padded to the size
        // the loader expects.
        ASSERT_STREQ(GetStockAlias(STKPTR(0, 0, 1)), "IF409");
        std::copy(std::begin(ThemeColors), std::end(ThemeColors), savedColours);
        ThemeColors[0] = 0x102030;   // COLOR01: the view and panel background
        ThemeColors[13] = 0x00C0C0;  // COLOR14: the tab lines
        ThemeColors[15] = 0xFFFFFF;  // COLOR16: the cross-hair
        RebuildViewFonts();
        harness = new Page();
        host.main = harness->main.window;
        SetViewHost(&host);
        // The baseline is taken after the page is built, so that TearDown counts only lists added
        // by the test itself.
        lists = StockListLiveCount();
    }
    void TearDown() override
    {
        // The page goes first, while the host is still set, because closing charts let go of their
        // lists and hand-offs; only then do the two counts below mean anything.
        delete harness;
        harness = nullptr;
        SetViewHost(nullptr);
        EXPECT_EQ(StockListLiveCount(), lists) << "every list handed to a chart is freed with it";
        EXPECT_EQ(DropHandOffCount(), 0u) << "every hand-off is consumed or discarded";
        // The options centre outlives the test; without this the underlyings set by one test would
        // add the "权" tab to charts of the next.
        OptionsDataCenter::GetCenter()->Clear();
        std::copy(std::begin(savedColours), std::end(savedColours), ThemeColors);
        ViewTree::TearDown();
    }
    void Alias(const STKPTR& s, const char* code)
    {
        char* field = MarketTable[s.market]->aliases[s.index];
        std::memset(field, 0, STOCK_ALIAS_SIZE);
        std::memcpy(field, code, std::strlen(code));
    }
    TMultiViewChild* Top() { return harness->page->root->first->window; }
    // A chart of the kind as the page window makes it in the top pane, given
    // a size and initialised.
    TDrawView* Chart(int16_t kind, const STKPTR& stock, uint32_t list = 0, int width = 600, int height = 300)
    {
        VIEW_ATTR_15 a;
        InitViewAttr(kind, &a);
        a.stock = stock;
        a.stockList = list;
        a.stockListIndex = list ? 1 : 0;
        auto* view = dynamic_cast<TDrawView*>(harness->page->ChangeView(Top()->pageNode, &a, false, 1, true));
        EXPECT_EQ(a.stockList, 0u) << "the chart took the list over from the record it was given";
        if (!view) return nullptr;
        view->SetBounds(0, 0, width, height);
        // The page initialises a new view after the change, not during it. Pumping messages here
        // lets InitView run, so the command box exists when the view is returned.
        wintest::RunFor(20);
        return view;
    }
    std::vector<std::string> Tabs(TDrawView* v)
    {
        std::vector<std::string> t;
        for (int i = 0; i < v->TabChooser->Tabs->Count; ++i) t.push_back(v->TabChooser->Tabs->Get(i).c_str());
        return t;
    }
    std::string Selected(TDrawView* v)
    {
        const int i = v->TabChooser->TabIndex;
        return i >= 0 ? v->TabChooser->Tabs->Get(i).c_str() : "";
    }
    // The side panel's width from the two fonts, as the tick list's columns need it.
    int ExpectedPanelWidth()
    {
        HDC dc = CreateCompatibleDC(nullptr);
        SIZE zero{}, wide{};
        HGDIOBJ old = SelectObject(dc, ViewFont05);
        GetTextExtentPoint32A(dc, "0", 1, &zero);
        SelectObject(dc, ViewFont04);
        // The length 2 is in bytes: the character takes two of them in the ANSI code page that
        // this function reads.
        GetTextExtentPoint32A(dc, "芝", 2, &wide);
        SelectObject(dc, old);
        DeleteDC(dc);
        const int d = zero.cx, c = wide.cx;
        // Five columns, each with one digit of spare width, and 2 pixels more; the first four take
        // the wider of their digits and their wide characters. With d = 6 and c = 12 this is 42 +
        // 42 + 2 x 36 + 30 + 2 = 188.
        return (std::max(5 * d, 3 * c) + d) + (std::max(6 * d, 2 * c) + d) + 2 * (std::max(5 * d, 2 * c) + d) +
               (2 * c + d) + 2;
    }

    Page* harness = nullptr;
    MarksHost host;
    uint32_t lists = 0;
    int32_t savedColours[THEME_COLOR_COUNT];
    const STKPTR future{0, 0, 0}, shortCode{0, 0, 1}, call{0, 0, 2}, bond{0, 0, 3}, put{0, 0, 4}, copper{1, 0, 0},
        stock{2, 0, 0};
};

}  // namespace

TEST_F(Charts, FactoryChartsHoldTheirListAgentsAndCommandBox)
{
    struct Case {
        int16_t kind;
        std::vector<int32_t> glyphs;
    };
    // Both kinds pass through the same steps in the same pane and differ in their glyphs and in
    // the key that steps. The K-line chart has glyph 8 and a spacer before the three glyphs that
    // both share.
    for (const Case& c : {Case{VIEW_KIND_KLINE, {8, -1, 5, 6, 7}}, Case{VIEW_KIND_TREND, {5, 6, 7}}}) {
        SCOPED_TRACE(c.kind);
        const STKPTR rows[] = {copper, future, bond};
        // future stands at place 1 to match the stockListIndex that Chart sets, and bond after it
        // is what one step forward must show.
        const uint32_t list = StockListCreate(rows, 3);
        TDrawView* view = Chart(c.kind, future, list);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->attr.viewKind, c.kind);
        EXPECT_EQ(view->stockList.list, list);
        EXPECT_EQ(view->stockList.position, 1);
        EXPECT_EQ(StockListGet(list)->refCount, 1u) << "one reference, the chart's";
        // The last step of construction applied the style.
        EXPECT_EQ(COLORREF(view->Color), COLORREF(0x102030));
        EXPECT_EQ(COLORREF(view->Panel1->Color), COLORREF(0x102030));
        EXPECT_EQ(view->Panel1->Width, ExpectedPanelWidth());
        // InitView ran once, from the page's deferred initialisation.
        ASSERT_NE(view->CmdBox, nullptr);
        const TMVCmdBox* made = view->CmdBox;
        EXPECT_EQ(std::vector<int32_t>(made->glyphs, made->glyphs + made->glyphCount), c.glyphs);
        EXPECT_NE(view->DropTarget, nullptr);
        TMVCmdBox* box = view->CmdBox;
        view->InitView();
        EXPECT_EQ(view->CmdBox, box) << "made once";

        // Shift+Right steps through the list.
        WORD key = VK_RIGHT;
        // The trend chart steps forward with Shift+Up where the K-line chart takes Shift+Right;
        // both go from place 1 to place 2.
        if (c.kind == VIEW_KIND_TREND) key = VK_UP;
        TShiftState shift;
        shift << ssShift;
        view->FormKeyDown(nullptr, key, shift);
        EXPECT_EQ(view->attr.stock, bond);

        // The price-volume page subscribes the day's ticks for the window
        // (the K-line chart holds its trend series already).
        if (view->TickAgent == -1)
            view->TickAgent =
                CDataAgent::Subscribe(future, AGENT_TICKS, 0, intptr_t(view->GetHandle()), AGENT_BY_WINDOW);
        if (view->TrendAgent == -1)
            view->TrendAgent =
                CDataAgent::Subscribe(future, AGENT_TREND, 0, intptr_t(view->GetHandle()), AGENT_BY_WINDOW);
        ASSERT_GE(view->TickAgent, 0);
        // The agent numbers are kept because the ChangeView below closes the view; after it, only
        // these numbers and the list handle are still used.
        const int ticks = view->TickAgent, trend = view->TrendAgent;
        EXPECT_NE(GetDataAgent(ticks), nullptr) << "live";

        // Closing (the pane shows a quote list) lets go of all of it.
        VIEW_ATTR_15 list2;
        InitViewAttr(VIEW_KIND_QUOTELIST, &list2);
        harness->page->ChangeView(Top()->pageNode, &list2, false, 1, true);
        EXPECT_EQ(StockListGet(list), nullptr) << "freed below one reference";
        EXPECT_EQ(GetDataAgent(ticks), nullptr) << "no subscriber left";
        EXPECT_EQ(GetDataAgent(trend), nullptr);
    }
}

TEST_F(Charts, SidePanelHidesWhenNarrowAndTheCommandBoxFollowsIt)
{
    TDrawView* view = Chart(VIEW_KIND_KLINE, future);
    ASSERT_NE(view, nullptr);
    view->record->infoVisible = 1;
    if (!view->N5->Checked) view->N5Click(nullptr);
    const int panel = view->Panel1->Width;
    // The panel needs more than 100 pixels of chart beside it: at panel + 100 it hides, and one
    // pixel more brings it back with its left edge at 101.
    view->SetBounds(0, 0, panel + 100, 300);
    wintest::RunFor(10);
    EXPECT_FALSE(view->Panel1->Visible);
    EXPECT_TRUE(view->N5->Checked) << "the menu item stays checked";
    view->SetBounds(0, 0, panel + 101, 300);
    wintest::RunFor(10);
    EXPECT_TRUE(view->Panel1->Visible);
    EXPECT_EQ(view->Panel1->Left, 101);
    RECT box{};
    GetWindowRect(view->CmdBox->window, &box);
    POINT at{box.left, box.top};
    ScreenToClient(view->GetHandle(), &at);
    EXPECT_EQ(at.x, view->Panel1->Left - view->CmdBox->width - 1) << "left of the panel";
    EXPECT_EQ(at.y, 1);

    // Off from the menu: the box moves to the right edge, left of the
    // sub-window's own box.
    view->N5Click(nullptr);
    EXPECT_FALSE(view->Panel1->Visible);
    GetWindowRect(view->CmdBox->window, &box);
    at = POINT{box.left, box.top};
    ScreenToClient(view->GetHandle(), &at);
    // Two boxes whose names differ only in the case of the first letter: cmdBox is the
    // sub-window's own, CmdBox the chart's. The own box starts at ClientWidth - its width - 3, and
    // the chart's box ends exactly there.
    EXPECT_EQ(at.x, view->ClientWidth - view->cmdBox->width - view->CmdBox->width - 3);

    // The command box's information glyph reaches the same handler.
    PostMessageA(view->GetHandle(), WM_VIEW_TOGGLE_INFO, 0, 0);
    wintest::RunFor(10);
    EXPECT_TRUE(view->N5->Checked);
    EXPECT_TRUE(view->Panel1->Visible);
}

TEST_F(Charts, PanelOnTheLeftPutsTheCommandBoxAtTheRight)
{
    // The settings are written before the chart is made, because the side panel of the new view is
    // set up from them.
    Setting("defui.ini", "[UI]\r\nProperty=4\r\nInfoVisible=1\r\n");
    TDrawView* view = Chart(VIEW_KIND_TREND, future, 0, 700, 300);
    ASSERT_NE(view, nullptr);
    if (!view->N5->Checked) view->N5Click(nullptr);
    EXPECT_EQ(view->Panel1->Align, alLeft);
    EXPECT_TRUE(view->Panel1->Visible);
    EXPECT_EQ(view->Panel1->Left, 0);
    RECT box{};
    GetWindowRect(view->CmdBox->window, &box);
    POINT at{box.left, box.top};
    ScreenToClient(view->GetHandle(), &at);
    // With the panel on the left the chart reaches the right edge, so the box has the same place
    // as with no panel: the panel's width does not enter.
    EXPECT_EQ(at.x, 700 - view->cmdBox->width - view->CmdBox->width - 3);
}

TEST_F(Charts, TabsFollowTheInstrumentAndTheChartMode)
{
    auto* trend = dynamic_cast<TRendForm*>(Chart(VIEW_KIND_TREND, future));
    ASSERT_NE(trend, nullptr);
    EXPECT_EQ(Tabs(trend), (std::vector<std::string>{"笔", "价"})) << "a future: neither bond nor option";
    // Each N16Click switches tick mode over, so the calls in this test depend on their order.
    trend->N16Click(nullptr);  // ticks
    EXPECT_EQ(Tabs(trend), (std::vector<std::string>{"笔"})) << "no price-volume page in tick mode";
    trend->N16Click(nullptr);

    trend->Notify(NOTIFY_SHOW_STOCK, bond, 0, 0);
    EXPECT_EQ(Tabs(trend), (std::vector<std::string>{"笔", "价", "资"}));
    trend->Notify(NOTIFY_SHOW_STOCK, call, 0, 0);
    EXPECT_EQ(Tabs(trend), (std::vector<std::string>{"笔", "价", "资"}));

    // Related options: the underlying offers "权".
    OptionsDataCenter::GetCenter()->SetUnderlying(call, future);
    OptionsDataCenter::GetCenter()->SetUnderlying(put, future);
    // The tabs are worked out when an instrument is shown. The chart was showing call, so going
    // back to the future is a real change and picks up the underlyings just set.
    trend->Notify(NOTIFY_SHOW_STOCK, future, 0, 0);
    EXPECT_EQ(Tabs(trend), (std::vector<std::string>{"笔", "价", "权"}));
    EXPECT_EQ(trend->RelatedList, (std::vector<STKPTR>{call, put}));
    EXPECT_EQ(trend->StringGrid2->RowCount, 3);

    // The selected page stays while its tab exists.
    trend->TabChooser->TabIndex = 2;
    EXPECT_TRUE(trend->StringGrid2->Visible);
    EXPECT_FALSE(trend->StringGrid1->Visible);
    // The selection is kept by caption, not by number: "权" moves from place 2 to place 1 when "价"
    // goes.
    trend->N16Click(nullptr);
    EXPECT_EQ(Tabs(trend), (std::vector<std::string>{"笔", "权"}));
    EXPECT_EQ(Selected(trend), "权");
    EXPECT_TRUE(trend->StringGrid2->Visible);
    // copper has no related options, so the selected tab disappears and the choice falls back to
    // place 0 with its grid.
    trend->Notify(NOTIFY_SHOW_STOCK, copper, 0, 0);
    EXPECT_EQ(Selected(trend), "笔") << "gone: the first tab";
    EXPECT_TRUE(trend->StringGrid1->Visible);
    EXPECT_FALSE(trend->StringGrid2->Visible);

    // A K-line chart never offers the price-volume page; choosing "价" on a
    // trend chart subscribes the day's ticks once.
    trend->N16Click(nullptr);
    trend->TabChooser->TabIndex = 1;
    EXPECT_EQ(Selected(trend), "价");
    EXPECT_TRUE(trend->PriceVolume->Visible);
    EXPECT_FALSE(trend->MsgPage->Visible);
    ASSERT_GE(trend->TickAgent, 0);
    // Made in the same pane, so the trend chart is gone and its pointer is not used after this.
    // The future keeps its options in the centre, hence the "权" tab here too.
    auto* kline = Chart(VIEW_KIND_KLINE, future);
    ASSERT_NE(kline, nullptr);
    EXPECT_EQ(Tabs(kline), (std::vector<std::string>{"笔", "权"}));
}

TEST_F(Charts, SelectedTabOpensIntoThePage)
{
    TDrawView* view = Chart(VIEW_KIND_TREND, future, 0, 390, 290);
    ASSERT_NE(view, nullptr);
    if (!view->N5->Checked) view->N5Click(nullptr);
    ASSERT_TRUE(view->Panel1->Visible);
    view->TabChooser->TabIndex = 1;
    wintest::RunFor(10);
    RECT selected{}, other{};
    ASSERT_TRUE(view->TabChooser->GetItemRect(1, &selected));
    ASSERT_TRUE(view->TabChooser->GetItemRect(0, &other));
    wintest::Image image;
    ASSERT_TRUE(wintest::GrabWindow(view->TabChooser->GetHandle(), &image));
    const COLORREF back = 0x102030, line = 0x00C0C0;
    // The top edge: the strip's line over the other tab, the page's colour
    // over the selected one (one pixel wider on each side).
    EXPECT_EQ(image.Colour((other.left + other.right) / 2, 0), line);
    // From one pixel left of the tab up to and including right + 1 the top line is missing: there
    // the tab and the page above it run into one area.
    for (int x = selected.left - 1; x < selected.right + 2; ++x) EXPECT_EQ(image.Colour(x, 0), back) << x;
    EXPECT_EQ(image.Colour(selected.right, selected.top + 2), line) << "its right edge";
    EXPECT_EQ(image.Colour(selected.right + 1, selected.top + 1), line);
    EXPECT_EQ(image.Colour(selected.left + 2, selected.bottom - 1), line) << "its bottom edge";
    EXPECT_EQ(image.Colour(other.right, other.top + 2), line) << "another tab: its right edge only";
    EXPECT_EQ(image.Colour(other.left + 2, other.bottom - 1), back);

    // A click on a tab makes the sub-window current and selects the tab.
    host.calls.clear();
    wintest::Click(view->TabChooser->GetHandle(), (other.left + other.right) / 2, (other.top + other.bottom) / 2);
    EXPECT_EQ(Selected(view), "笔");
    EXPECT_TRUE(view->StringGrid1->Visible);
    EXPECT_FALSE(view->PriceVolume->Visible);
    EXPECT_EQ(harness->page->current, view);
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "dialog flag"), host.calls.end()) << "activated";
}

TEST_F(Charts, CursorIsConfinedToAControlsClientArea)
{
    TDrawView* view = Chart(VIEW_KIND_KLINE, future, 0, 300, 200);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(ClipCursorToClient(view, 10, 20, 110, 90));
    // The cursor clip is kept in screen coordinates, so the expected corners are mapped from the
    // chart's client area before they are compared.
    POINT a{10, 20}, b{110, 90};
    ClientToScreen(view->GetHandle(), &a);
    ClientToScreen(view->GetHandle(), &b);
    RECT clip{};
    ASSERT_TRUE(GetClipCursor(&clip));
    EXPECT_EQ(clip.left, a.x);
    EXPECT_EQ(clip.top, a.y);
    EXPECT_EQ(clip.right, b.x);
    EXPECT_EQ(clip.bottom, b.y);
    const RECT area{0, 0, 50, 60};
    ASSERT_TRUE(ClipCursorToClientRect(view, &area));
    ASSERT_TRUE(GetClipCursor(&clip));
    EXPECT_EQ(clip.right - clip.left, 50);
    EXPECT_EQ(clip.bottom - clip.top, 60);
    // A null rectangle lifts the limit. The clip is shared by the whole desktop, so leaving it set
    // would confine the cursor beyond this test.
    ASSERT_TRUE(ClipCursorToClientRect(view, nullptr));
    ASSERT_TRUE(GetClipCursor(&clip));
    EXPECT_GT(clip.right - clip.left, 50) << "freed";
}

TEST_F(Charts, BlockNamesSurviveAReloadOfTheBlockFiles)
{
    const std::string user = tree.Path("user/blocks.ini");
    testing_support::WriteBytes(user,
                                "[FileInfo]\r\nVersion=1\r\n\r\n[甲]\r\nI1=M2200 IF2409\r\n\r\n[乙]\r\n"
                                "I1=M2000 cu2409\r\n\r\n[丙]\r\nI1=M2200 T2409\r\n\r\n[丁]\r\nI1=M2200 IF409\r\n");
    auto blocks = std::make_unique<TBlockGroup>();
    // Looks a block up by name each time, because a reload can give it another id; 0xFFFF stands
    // for a name not found.
    auto id = [](const char* name) {
        const BLOCKINFO* b = FindBlockByName(name);
        return b ? b->blockId : uint16_t(0xFFFF);
    };
    ASSERT_NE(id("甲"), 0xFFFF);
    TDrawView* view = Chart(VIEW_KIND_TREND, future);
    ASSERT_NE(view, nullptr);
    VIEW_ATTR_15 entry;
    InitViewAttr(VIEW_KIND_QUOTELIST, &entry);
    entry.blockCount = 3;
    entry.blocks[0] = id("甲");
    entry.blocks[1] = id("乙");
    entry.blocks[2] = id("丙");
    entry.blockId = id("丙");
    VIEW_ATTR_15 older = entry;
    // The older entry differs only in its first block, "丁", so the saved names tell which of the
    // two entries was read.
    older.blocks[0] = id("丁");
    view->history->Add(older);  // an older list entry is not the one used
    const int32_t olderAt = view->history->GetCount() - 1;
    view->history->Add(entry);
    view->SaveHistoryBlockNames();
    EXPECT_EQ(view->SavedBlockNames, (std::vector<std::string>{"甲", "乙", "丙"}));
    EXPECT_EQ(view->SavedCurrentBlockName, "丙");

    // "甲" is deleted: the reload gives the others new ids.
    testing_support::WriteBytes(
        user, "[FileInfo]\r\nVersion=1\r\n\r\n[乙]\r\nI1=M2000 cu2409\r\n\r\n[丙]\r\nI1=M2200 T2409\r\n");
    LoadAllBlocks();
    ASSERT_EQ(id("甲"), 0xFFFF);
    const uint16_t b = id("乙"), c = id("丙");
    // Saved names turn back into ids; a name not found is dropped and the rest move up. "甲", "乙",
    // "丙" become two ids at places 0 and 1, the count goes from 3 to 2, and the current block is
    // found by its own saved name.
    view->RestoreHistoryBlockIds();
    const VIEW_ATTR_15& newest = view->history->GetItems()[view->history->GetCount() - 1];
    // The same ids live in three places: the newest history entry, the view's attributes and its
    // record. Each has to be rewritten, or one of them would go on with ids of the earlier load.
    const uint16_t* const copies[] = {newest.blocks, view->attr.blocks, view->record->blocks};
    for (const uint16_t* blocksOf : copies) {
        EXPECT_EQ(blocksOf[0], b);
        EXPECT_EQ(blocksOf[1], c);
    }
    EXPECT_EQ(newest.blockCount, 2u);
    EXPECT_EQ(view->attr.blockCount, 2u);
    EXPECT_EQ(view->record->blockCount, 2u);
    EXPECT_EQ(newest.blockId, c);
    EXPECT_EQ(view->attr.blockId, c);
    EXPECT_EQ(view->record->blockId, c);
    EXPECT_EQ(view->history->GetItems()[olderAt].blocks[0], older.blocks[0]) << "only the newest list entry";

    // None of the names left: the entry keeps its ids and count.
    testing_support::WriteBytes(user, "[FileInfo]\r\nVersion=1\r\n\r\n[戊]\r\nI1=M2000 cu2409\r\n");
    LoadAllBlocks();
    // No names are saved again before this call. With no match the entry is left as it was, ids of
    // the earlier load included, rather than turned into an empty block list.
    view->RestoreHistoryBlockIds();
    const VIEW_ATTR_15& kept = view->history->GetItems()[view->history->GetCount() - 1];
    EXPECT_EQ(kept.blockCount, 2u);
    EXPECT_EQ(kept.blocks[0], b);
    EXPECT_EQ(kept.blockId, c);
    blocks.reset();
}

TEST(ChartHelpers, CumulativeToDeltaNeverGoesNegative)
{
    struct Case {
        std::vector<double> volumes, amounts;
        std::vector<double> wantVolumes, wantAmounts;
    };
    const Case cases[] = {
        {{10, 15, 15, 40}, {100, 150, 150, 400}, {10, 5, 0, 25}, {100, 50, 0, 250}},
        {{10, 8, 12}, {100, 120, 90}, {10, 0, 4}, {100, 20, 0}},  // the running totals fall
        {{7}, {70}, {7}, {70}},
    };
    // Each output is the point's total minus the raw total before it, held at 0: volumes 10, 8, 12
    // give 10, then -2 raised to 0, then 12 - 8 = 4 and not 12 - 10. The first point keeps its own
    // total.
    for (const Case& c : cases) {
        std::vector<TRENDDATA> source(c.volumes.size()), out(c.volumes.size());
        for (size_t i = 0; i < source.size(); ++i) {
            source[i] = TRENDDATA{};
            source[i].price = int32_t(i + 1);
            source[i].volume = c.volumes[i];
            source[i].amount = c.amounts[i];
        }
        ASSERT_EQ(CumulativeToDelta(STKPTR(), source.data(), int32_t(source.size()), out.data()),
                  int32_t(source.size()));
        for (size_t i = 0; i < out.size(); ++i) {
            const double volume = out[i].volume, amount = out[i].amount;  // packed: read by value
            const int32_t price = out[i].price;
            EXPECT_EQ(volume, c.wantVolumes[i]) << i;
            EXPECT_EQ(amount, c.wantAmounts[i]) << i;
            EXPECT_EQ(price, int32_t(i + 1)) << "the rest of the point is copied";
        }
        const double first = source[c.volumes.size() - 1].volume;
        EXPECT_EQ(first, c.volumes.back()) << "the source is left alone";
    }
    TRENDDATA one{};
    EXPECT_EQ(CumulativeToDelta(STKPTR(), &one, 0, &one), 0);
    EXPECT_EQ(CumulativeToDelta(STKPTR(), &one, -3, &one), 0);
    // All four edges count as inside, unlike PtInRect of Windows, which leaves out the right and
    // bottom edges.
    EXPECT_TRUE(PointInRect(0, 0, 0, 0, 10, 5));
    EXPECT_TRUE(PointInRect(10, 5, 0, 0, 10, 5)) << "edges included";
    EXPECT_FALSE(PointInRect(11, 5, 0, 0, 10, 5));
    EXPECT_FALSE(PointInRect(3, -1, 0, 0, 10, 5));
}

TEST_F(Charts, CrossHairDrawnTwiceLeavesNoTrace)
{
    TDrawView* view = Chart(VIEW_KIND_KLINE, future, 0, 300, 200);
    ASSERT_NE(view, nullptr);
    // The area is set by hand so that the sample points below have known places; the cross must
    // end at its right edge, x = 120.
    view->ChartRect = RECT{10, 10, 120, 100};
    wintest::Image before, drawn, moved, after;
    ASSERT_TRUE(wintest::GrabWindow(view->GetHandle(), &before));
    // With true the cross is drawn at the point and no earlier one is erased. Drawing it again at
    // the same place restores the pixels, which is how the third call removes the cross left by
    // the second.
    view->TrackCursor(50, 40, true);
    ASSERT_TRUE(wintest::GrabWindow(view->GetHandle(), &drawn));
    // (80, 40) lies on the horizontal line and (50, 70) on the vertical one; (80, 70) is on
    // neither, and (130, 40) is on the row but beyond the area.
    EXPECT_NE(drawn.Colour(80, 40), before.Colour(80, 40));
    EXPECT_NE(drawn.Colour(50, 70), before.Colour(50, 70));
    EXPECT_EQ(drawn.Colour(80, 70), before.Colour(80, 70));
    EXPECT_EQ(drawn.Colour(130, 40), before.Colour(130, 40)) << "outside the chart area";
    view->TrackCursor(60, 30, false);  // erases the old cross, draws the new one
    ASSERT_TRUE(wintest::GrabWindow(view->GetHandle(), &moved));
    EXPECT_EQ(moved.Colour(80, 40), before.Colour(80, 40));
    EXPECT_NE(moved.Colour(80, 30), before.Colour(80, 30));
    view->TrackCursor(60, 30, true);  // the same cross again
    ASSERT_TRUE(wintest::GrabWindow(view->GetHandle(), &after));
    EXPECT_EQ(after.pixels, before.pixels);
    view->TrackCursor(500, 500, true);  // outside: nothing drawn
    ASSERT_TRUE(wintest::GrabWindow(view->GetHandle(), &after));
    EXPECT_EQ(after.pixels, before.pixels);
    EXPECT_EQ(view->CrossX, 500);
}

TEST_F(Charts, DroppedInstrumentIsShownThroughAnInMemoryHandOff)
{
    TDrawView* view = Chart(VIEW_KIND_KLINE, future);
    ASSERT_NE(view, nullptr);
    const HWND w = view->GetHandle();
    DWORD effect = 99;
    ASSERT_TRUE(wintest::DropText(w, 30, 30, "shf,CU2409", &effect));
    EXPECT_EQ(effect, DROPEFFECT_NONE) << "the source never sees an effect";
    // The drop itself only stores market and code and posts a message; the instrument changes when
    // that message is handled. Hence one entry before the pump and none after it.
    EXPECT_EQ(DropHandOffCount(), 1u);
    wintest::RunFor(20);
    EXPECT_EQ(view->attr.stock, copper) << "codes in any letter case";
    EXPECT_EQ(view->attr.blockId, 1u) << "the market index of the instrument";
    EXPECT_EQ(DropHandOffCount(), 0u);

    // No comma, or 84 characters and more: nothing kept, nothing posted.
    const std::string longest = "CF," + std::string(80, 'X');  // 83 characters, 84 bytes with the zero
    for (const std::string& text : {std::string("CFIF2409"), longest + "X"}) {
        ASSERT_TRUE(wintest::DropText(w, 30, 30, text, &effect));
        EXPECT_EQ(DropHandOffCount(), 0u) << text;
    }
    ASSERT_TRUE(wintest::DropText(w, 30, 30, longest, &effect));
    EXPECT_EQ(DropHandOffCount(), 1u) << "83 characters are taken";
    wintest::RunFor(20);
    EXPECT_EQ(DropHandOffCount(), 0u) << "an unknown instrument still releases its entry";
    EXPECT_EQ(view->attr.stock, copper);

    // Two quick drops: two entries, both consumed, the last one shown.
    ASSERT_TRUE(wintest::DropText(w, 30, 30, "cf,if409"));
    ASSERT_TRUE(wintest::DropText(w, 30, 30, "CF,T2409"));
    EXPECT_EQ(DropHandOffCount(), 2u);
    wintest::RunFor(20);
    EXPECT_EQ(DropHandOffCount(), 0u);
    EXPECT_EQ(view->attr.stock, bond);

    // A number never issued, or one issued for another window, does nothing.
    const uint32_t other = DropHandOffPut(harness->main.window, "CF", "IF2409");
    SendMessageA(w, WM_DROP_HANDOFF, other, 0);
    SendMessageA(w, WM_DROP_HANDOFF, other + 1000, 0);
    EXPECT_EQ(view->attr.stock, bond);
    EXPECT_EQ(DropHandOffCount(), 1u);
    std::string market, code;
    EXPECT_TRUE(DropHandOffTake(harness->main.window, other, market, code));
    EXPECT_EQ(market + "," + code, "CF,IF2409");

    // A target that takes the drop tells the source so; the chart's never does.
    struct Taker final : public IDropTarget {
        HRESULT QueryInterface(IID, void** o) override { return *o = nullptr, E_NOINTERFACE; }
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
        HRESULT DragEnter(IDataObject*, DWORD, POINTL, DWORD* e) override { return *e = DROPEFFECT_COPY, S_OK; }
        HRESULT DragOver(DWORD, POINTL, DWORD* e) override { return *e = DROPEFFECT_COPY, S_OK; }
        HRESULT DragLeave() override { return S_OK; }
        HRESULT Drop(IDataObject*, DWORD, POINTL, DWORD* e) override { return *e = DROPEFFECT_COPY, S_OK; }
    } taker;
    HWND plain = view->Panel1->GetHandle();
    ASSERT_EQ(RegisterDragDrop(plain, &taker), S_OK);
    ASSERT_TRUE(wintest::DropText(plain, 5, 5, "CF,IF2409", &effect));
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    // Revoked before taker goes out of scope, since the registration refers to it.
    RevokeDragDrop(plain);

    // A chart closed before its hand-off arrives leaves no entry behind.
    ASSERT_TRUE(wintest::DropText(w, 30, 30, "CF,IF2409"));
    EXPECT_EQ(DropHandOffCount(), 1u);
    VIEW_ATTR_15 list;
    InitViewAttr(VIEW_KIND_QUOTELIST, &list);
    harness->page->ChangeView(Top()->pageNode, &list, false, 1, true);
    // Checked before the queue is pumped: closing the chart must discard the entry itself, because
    // the message meant to consume it has no chart left to reach.
    EXPECT_EQ(DropHandOffCount(), 0u);
    wintest::RunFor(10);
}

TEST_F(Charts, TradeMarksAskForTheTradingCode)
{
    TDrawView* view = Chart(VIEW_KIND_TREND, future);
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(host.marks.empty()) << "a new chart loads its marks";
    EXPECT_EQ(host.marks.back().code, "IF2409");
    EXPECT_EQ(int32_t{view->PositionMarks[0].volume}, 3);
    EXPECT_EQ(int32_t{view->OrderMarks[0].volume}, 2);

    struct Case {
        STKPTR stock;
        std::string code, converted;
    };
    // Each case another instrument than the one shown: the chart's own is
    // not loaded again.
    for (const Case& c : {Case{shortCode, "IF409", ""}, Case{future, "IF2409", "IF409"}, Case{copper, "cu2409", ""}}) {
        host.marks.clear();
        view->Notify(NOTIFY_SHOW_STOCK, c.stock, 0, 0);
        ASSERT_EQ(host.marks.size(), 1u) << c.code;
        const MarksCall& m = host.marks[0];
        EXPECT_EQ(m.account, "");
        EXPECT_EQ(m.code, c.code);
        EXPECT_EQ(m.converted, c.converted);
        EXPECT_EQ(m.positionRoom, 4);
        EXPECT_EQ(m.orderRoom, 4);
        EXPECT_EQ(m.stock, c.stock);
    }
    // A stock has no marks, and what an earlier instrument had is gone.
    host.marks.clear();
    // The marks have to be cleared even though nothing is asked: otherwise the volumes 3 and 2
    // filled in for copper would stay on the stock's chart.
    view->Notify(NOTIFY_SHOW_STOCK, stock, 0, 0);
    EXPECT_TRUE(host.marks.empty());
    EXPECT_EQ(int32_t{view->PositionMarks[0].volume}, 0);
    EXPECT_EQ(int32_t{view->OrderMarks[0].volume}, 0);
    // An instrument without a trading code asks nothing either.
    Alias(copper, "");
    view->Notify(NOTIFY_SHOW_STOCK, copper, 0, 0);
    EXPECT_TRUE(host.marks.empty());
}
