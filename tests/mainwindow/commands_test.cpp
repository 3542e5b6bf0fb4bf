// The numbered command set on a page of spy views: periods, chart switches,
// period cycling, quote lists of blocks, the menu actions and the hot-key
// captions.
#include "command_fixture.h"

#include "foundation/modal_flags.h"
#include "quotelists/block_editors.h"
#include "quotelists/report.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "trading/contract_table.h"
#include "trading/trade_binding.h"
#include "trading/trade_settings.h"

using namespace command_fixture;

namespace {


TEST_F(Commands, IdsOutsideOneToEightyThreeDoNothing)
{
    StartPage({VIEW_KIND_TREND, VIEW_KIND_KLINE});
    SetCycle({});
    SpyView* trend = Current();
    for (int id : {0, 84, -1, 127, 128, 255}) {
        frame->ExecuteCommand(id);
        wintest::RunFor(10);
        EXPECT_EQ(page->current, trend) << id;
    }
    EXPECT_TRUE(Trace().empty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(trend->notes.empty());
    // 256 + 76 is 76 as an 8-bit id: exit.
    frame->ExecuteCommand(256 + 76);
    EXPECT_EQ(Trace(), std::vector<std::string>{"exit"});
}

TEST_F(Commands, AnyMinutesOnATrendChartOpensAKLineWithTheDefaultPeriodThenAsks)
{
    StartPage({VIEW_KIND_TREND});
    VIEW_ATTR_15 defaults;
    InitViewAttr(VIEW_KIND_KLINE, &defaults);
    const STKPTR stock = Current()->attr.stock;
    frame->ExecuteCommand(14);
    ASSERT_EQ(CurrentKind(), VIEW_KIND_KLINE);
    EXPECT_EQ(Current()->attr.stock, stock);
    // The chart asked after it was made with the default period.
    EXPECT_EQ(Trace(), std::vector<std::string>{"SetPeriod 3"});
    EXPECT_NE(defaults.period, 3);

    // A fixed period on the K-line chart goes to the chart itself.
    Trace().clear();
    frame->ExecuteCommand(10);  // 日线
    EXPECT_EQ(Trace(), std::vector<std::string>{"SetPeriod 8"});
    EXPECT_EQ(CurrentKind(), VIEW_KIND_KLINE);
}

TEST_F(Commands, AListHandedToAFoundKLineIsFreedExactlyOnce)
{
    StartPage({VIEW_KIND_QUOTELIST, VIEW_KIND_KLINE});
    SpyView* list = Current();
    list->rowStocks = {Stock(0, 3), Stock(0, 4), Stock(0, 5)};
    list->rowPosition = 1;
    const uint32_t before = StockListLiveCount();
    frame->ExecuteCommand(2);  // 1分钟线: the page's K-line chart takes it
    SpyView* kline = Find(VIEW_KIND_KLINE);
    ASSERT_EQ(page->current, kline);
    EXPECT_EQ(kline->notes.back(),
              "1/" + std::to_string(list->attr.stock.index) + "/" + std::to_string(list->attr.blockId) + " p1");
    ASSERT_NE(kline->held.list, 0u);
    EXPECT_EQ(kline->held.position, 1);
    EXPECT_EQ(StockListGet(kline->held.list)->refCount, 1u);
    EXPECT_EQ(StockListLiveCount(), before + 1);

    // The chart switches to another list: the first is freed, once.
    const uint32_t first = kline->held.list;
    page->SetCurrentChild(list);
    frame->ExecuteCommand(2);
    EXPECT_EQ(StockListGet(first), nullptr);
    EXPECT_EQ(StockListLiveCount(), before + 1);
    kline->held.Release();
    EXPECT_EQ(StockListLiveCount(), before);

    // A list nobody takes (no view found, none made) is not kept.
    SetCycle({});
    page->SetCurrentChild(list);
    list->rowStocks.clear();
    frame->ExecuteCommand(3);
    EXPECT_EQ(StockListLiveCount(), before);
}

TEST_F(Commands, ChartSwitchOpensTheTrendChartOfATextViewAndLeavesANewsViewAlone)
{
    StartPage({VIEW_KIND_TEXT, VIEW_KIND_NEWS});
    const STKPTR stock = Current()->attr.stock;
    frame->ExecuteCommand(36);
    ASSERT_EQ(CurrentKind(), VIEW_KIND_TREND);
    EXPECT_EQ(Current()->attr.stock, stock);

    SpyView* news = Find(VIEW_KIND_NEWS);
    page->SetCurrentChild(news);
    frame->ExecuteCommand(36);
    EXPECT_EQ(page->current, news);
    EXPECT_EQ(CurrentKind(), VIEW_KIND_NEWS);
    EXPECT_TRUE(news->notes.empty());
}

TEST_F(Commands, PeriodCyclingSteps)
{
    struct Case {
        const char* what;
        int16_t kind;
        int period;  // K-line period, or -1 tick mode / -2 minute mode of a trend chart
        std::vector<int> slots;
        int command;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // Code 13 is in no slot: the search starts from position 15.
        {"outside the cycle", VIEW_KIND_KLINE, 13, {1, 5, 9}, 42, "SetPeriod 1"},
        {"forward", VIEW_KIND_KLINE, 5, {1, 5, 9}, 43, "SetPeriod 9"},
        {"forward wraps", VIEW_KIND_KLINE, 9, {1, 5, 9}, 42, "SetPeriod 1"},
        {"backward", VIEW_KIND_KLINE, 5, {1, 5, 9}, 74, "SetPeriod 1"},
        {"backward, one slot", VIEW_KIND_KLINE, 8, {3}, 74, "SetPeriod 3"},
        {"backward, one slot, on it", VIEW_KIND_KLINE, 3, {3}, 74, "SetPeriod 3"},
        // A trend chart in tick mode counts as code 0; the page's K-line
        // chart is shown with the period.
        {"from ticks", VIEW_KIND_TREND, -1, {0, 2}, 42, "K-line p2"},
    };
    StartPage({VIEW_KIND_KLINE, VIEW_KIND_TREND});
    SpyView* kline = Find(VIEW_KIND_KLINE);
    SpyView* trend = Find(VIEW_KIND_TREND);
    for (const Case& c : cases) {
        SetCycle(c.slots);
        CycleOrder.code[13] = 4;  // no slot holds 13
        Trace().clear();
        SpyView* view = c.kind == VIEW_KIND_KLINE ? kline : trend;
        if (c.period >= 0) view->attr.period = uint8_t(c.period);
        if (c.period == -1) view->attr.viewFlags |= VIEWFLAG_TREND_TICKS;
        page->SetCurrentChild(view);
        frame->ExecuteCommand(c.command);
        if (c.kind == VIEW_KIND_TREND && !kline->notes.empty())
            Trace().push_back("K-line" + kline->notes.back().substr(kline->notes.back().find(' ')));
        ASSERT_FALSE(Trace().empty()) << c.what;
        EXPECT_EQ(Trace().back(), c.expected) << c.what;
    }

    // A trend chart in minute mode goes to the first slot in the cycle.
    SetCycle({4, 7});
    trend->attr.viewFlags &= ~VIEWFLAG_TREND_TICKS;
    page->SetCurrentChild(trend);
    Trace().clear();
    frame->ExecuteCommand(42);
    EXPECT_EQ(page->current, kline);
    EXPECT_EQ(kline->notes.back().substr(kline->notes.back().size() - 3), " p4");

    // An empty cycle asks for one, and opens the period-order dialog.
    SetCycle({});
    Trace().clear();
    frame->ExecuteCommand(42);
    EXPECT_EQ(boxes, std::vector<std::string>{"提示|请先设定周期循环次序。  "});
    EXPECT_EQ(Trace(), std::vector<std::string>{"period order"});
}

TEST_F(Commands, ASortedSubMarketCreatesAQuoteListWhereThereIsNone)
{
    StartPage({VIEW_KIND_TREND});
    // The second market plays the Shanghai market with its A-share type.
    const uint8_t market = 1;
    const int block = AddMarketTypeBlock("上证Ａ股", market, 0);
    ASSERT_GE(block, 0);
    // Without that market key the block is not found: nothing at all.
    frame->ExecuteCommand(22);
    EXPECT_EQ(CurrentKind(), VIEW_KIND_TREND);

    // With it, a quote list replaces the trend chart, holds the block as its
    // current one and is sorted by "幅度%".
    MKTINFO saved = MarketInfoTable[market];
    MarketInfoTable[market].key = 1000;
    std::memset(MarketInfoTable[market].types[0].code, 0, sizeof MarketInfoTable[market].types[0].code);
    std::memcpy(MarketInfoTable[market].types[0].code, "SHSE2", 5);
    frame->ExecuteCommand(22);
    MarketInfoTable[market] = saved;
    ASSERT_EQ(CurrentKind(), VIEW_KIND_QUOTELIST);
    EXPECT_EQ(Current()->attr.blockId, uint32_t(block));
    wintest::RunFor(20);
    EXPECT_EQ(Current()->messages, std::vector<std::string>{std::to_string(WM_USER + 1508) + " 11"});
}

TEST_F(Commands, MyBlockIsMadeOnceAndAChartsInstrumentGoesIntoTheChosenUserBlock)
{
    StartPage({VIEW_KIND_TREND, VIEW_KIND_KLINE});
    ASSERT_NE(FindUserBlockGroup(), nullptr);
    ASSERT_EQ(FindBlockByName("我的板块"), nullptr);
    frame->ExecuteCommand(38);
    BLOCKINFO* mine = FindBlockByName("我的板块");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->kind, BLOCK_USER);
    EXPECT_EQ(mine->groupId, FindUserBlockGroup()->groupId);
    ASSERT_EQ(CurrentKind(), VIEW_KIND_QUOTELIST);
    EXPECT_EQ(Current()->attr.blockId, mine->blockId);
    const int32_t blocks = BlockCount;
    frame->ExecuteCommand(39);
    EXPECT_EQ(BlockCount, blocks);

    // "加入自选" on the K-line chart: the picker runs with both modal flags
    // and the chosen block takes the chart's instrument, once.
    SpyView* kline = Find(VIEW_KIND_KLINE);
    page->SetCurrentChild(kline);
    std::string caption;
    bool flags = false;
    auto pick = [&] {
        for (TCustomForm* f : Application->Forms())
            if (auto* picker = dynamic_cast<TEdtBlk*>(f); picker && picker->Visible) {
                caption = AnsiString(picker->Caption).c_str();
                flags = ModalDialogOpen && ModalDialogShowing;
                const auto& ids = picker->ListedIds();
                for (size_t i = 0; i < ids.size(); ++i)
                    if (ids[i] == mine->blockId) picker->ListBox1->ItemIndex = int(i);
                picker->Button1Click(nullptr);
            }
    };
    for (int round = 0; round < 2; ++round) {
        Later later(pick);
        frame->ExecuteCommand(65);
    }
    EXPECT_EQ(caption, "加入自选板块");
    EXPECT_TRUE(flags);
    EXPECT_FALSE(ModalDialogOpen || ModalDialogShowing);
    ASSERT_EQ(mine->memberCount, 1);
    EXPECT_EQ(mine->members[0].ToStkPtr(), kline->attr.stock);
}

TEST_F(Commands, NewsInformationAndExchangeViewsAreFoundOrReplaceTheCurrentView)
{
    StartPage({VIEW_KIND_TREND, VIEW_KIND_NEWS});
    SpyView* trend = Current();
    const STKPTR stock = trend->attr.stock;
    // News: the page's news view becomes current.
    frame->ExecuteCommand(44);
    EXPECT_EQ(page->current, Find(VIEW_KIND_NEWS));

    // Information text of the chart's instrument: none on the page, so it
    // replaces the chart.
    page->SetCurrentChild(trend);
    frame->ExecuteCommand(46);
    ASSERT_EQ(CurrentKind(), VIEW_KIND_TEXT);
    EXPECT_EQ(Current()->attr.stock, stock);
    // A news view takes no information text.
    page->SetCurrentChild(Find(VIEW_KIND_NEWS));
    frame->ExecuteCommand(47);
    EXPECT_EQ(CurrentKind(), VIEW_KIND_NEWS);

    // Exchange information with its sub-mode: made, then found and told.
    frame->ExecuteCommand(51);
    ASSERT_EQ(CurrentKind(), VIEW_KIND_EXCHANGEINFO);
    EXPECT_EQ(Current()->attr.blockId, 2u);
    SpyView* exchange = Current();
    page->SetCurrentChild(Find(VIEW_KIND_TEXT));
    frame->ExecuteCommand(50);
    EXPECT_EQ(page->current, exchange);
    EXPECT_EQ(exchange->notes.back(), "1/" + std::to_string(exchange->attr.stock.index) + "/0");
}

TEST_F(Commands, ExRightsTogglesAndTheChartMenuCommandsReachTheKLineOnly)
{
    StartPage({VIEW_KIND_KLINE, VIEW_KIND_TREND});
    frame->ExecuteCommand(70);
    frame->ExecuteCommand(70);
    frame->ExecuteCommand(71);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"N25 前复权      Ctrl+V", "N25 不除权(&R)", "N25 后复权      Ctrl+B"}));
    Trace().clear();
    for (int id : {67, 68, 69, 72, 73}) frame->ExecuteCommand(id);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"N29", "N20", "NLine", "N30", "N37 axis"}));

    // On the trend chart only the overlay has a meaning.
    Trace().clear();
    page->SetCurrentChild(Find(VIEW_KIND_TREND));
    for (int id : {67, 68, 69, 70, 71, 72, 73}) frame->ExecuteCommand(id);
    EXPECT_EQ(Trace(), std::vector<std::string>{"trend N13"});
}

TEST_F(Commands, MenuActionsAndPageCommands)
{
    StartPage({VIEW_KIND_TREND, VIEW_KIND_KLINE});
    for (int id : {58, 59, 62, 76, 81}) frame->ExecuteCommand(id);
    frame->ExecuteCommand(83);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"quote cycling", "full screen", "refresh", "exit", "alert settings",
                                                 "outside program 2"}));

    // 49 tells the current view; 60 closes its sub-window.
    SpyView* view = Find(VIEW_KIND_TREND);
    frame->ExecuteCommand(49);
    EXPECT_EQ(view->notes.back(), "19/0/0");
    page->SetCurrentChild(Find(VIEW_KIND_KLINE));
    frame->ExecuteCommand(60);
    wintest::RunFor(30);
    ASSERT_EQ(page->subWindows.GetCount(), 1);
    EXPECT_EQ(page->subWindows.GetItems()[0], view);

    // 82 on a trend chart in tick mode switches it to minutes, once.
    page->SetCurrentChild(view);
    view->attr.viewFlags |= VIEWFLAG_TREND_TICKS;
    Trace().clear();
    frame->ExecuteCommand(82);
    frame->ExecuteCommand(82);
    EXPECT_EQ(Trace(), std::vector<std::string>{"N16"});
}

TEST_F(Commands, TheTradeCommandGivesTheOrderButtonsTheFocusWithoutAClick)
{
    StartPage({VIEW_KIND_TREND});
    TradeSettings.OrderPanelMode = omKeyboard;
    // Logged in: the trading page shows the keyboard panel.
    frame->TradePanel->SetTradeState(tsPageTrade);
    frame->N37->Checked = false;
    frame->ExecuteCommand(48);
    wintest::RunFor(20);
    ASSERT_TRUE(frame->Panel7->Visible);
    EXPECT_EQ(GetFocus(), frame->OwnerDrawPanel1->GetHandle());
    POINT before{};
    GetCursorPos(&before);

    // Hidden again: no focus move.
    page->current->SetFocus();
    frame->ExecuteCommand(48);
    EXPECT_FALSE(frame->Panel7->Visible);
    EXPECT_NE(GetFocus(), frame->OwnerDrawPanel1->GetHandle());
    POINT after{};
    GetCursorPos(&after);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);

    // Another UI mode: shown, the focus stays.
    TradeSettings.OrderPanelMode = omNormal;
    frame->ExecuteCommand(48);
    EXPECT_TRUE(frame->Panel7->Visible);
    EXPECT_NE(GetFocus(), frame->OwnerDrawPanel1->GetHandle());
}

namespace {
struct Insert {
    std::string code;
    double price;
    int volume;
    char direction, offset;
};
std::vector<Insert> keyInserts;
int RecordKeyInsert(const char* code, const char* exchange, double price, int volume, char direction, char offset,
                    char hedge, char priceType, char* ref, char* remark)
{
    keyInserts.push_back({code, price, volume, direction, offset});
    std::snprintf(ref, 13, "%d", int(keyInserts.size()));
    return 0;
}
}  // namespace

TEST_F(Commands, DigitFourPressesSellOpenOnTheKeyboardPanelAndReachesTheFocusedControlOnTheNormalOne)
{
    StartPage({VIEW_KIND_TREND});
    CContractInfo contract{};
    std::snprintf(contract.code, sizeof contract.code, "C001");
    std::snprintf(contract.exchange, sizeof contract.exchange, "SHFE");
    contract.tick = 1;
    contract.defVol = 1;
    contract.stock = StockHandleOf(Stock(0, 1));
    ASSERT_TRUE(Contracts.Replace(&contract, 1));
    const TraderDllTable saved = TraderDll;
    TraderDll.OrderInsert = RecordKeyInsert;
    keyInserts.clear();
    TradeSettings.ExpressOrder = true;
    TradeSettings.KeyboardOrder = true;
    TTradePanel& panel = *frame->TradePanel;
    panel.SetTradeState(tsPageTrade);

    // The keyboard panel: "4" on 查可开 sells to open at once.
    TradeSettings.OrderPanelMode = omKeyboard;
    frame->N37->Checked = false;
    frame->N37Click(frame->ToolButton17);
    wintest::RunFor(20);
    ASSERT_TRUE(panel.Panel12->Visible);
    panel.ComboBox1->Text = "C001";
    panel.XPEdit1->Text = "2";
    panel.XPEdit2->Text = "3500";
    panel.XPButton39->SetFocus();
    ASSERT_EQ(GetFocus(), panel.XPButton39->GetHandle());
    wintest::PressKey(GetFocus(), '4', false, false);
    wintest::RunFor(20);
    ASSERT_EQ(keyInserts.size(), 1u);
    EXPECT_EQ(keyInserts[0].code, "C001");
    EXPECT_EQ(keyInserts[0].direction, '1');
    EXPECT_EQ(keyInserts[0].offset, '0');
    EXPECT_EQ(keyInserts[0].volume, 2);
    EXPECT_DOUBLE_EQ(keyInserts[0].price, 3500);

    // The normal panel: the digit is the volume edit's, no order goes.
    TradeSettings.OrderPanelMode = omNormal;
    panel.Panel7Resize();
    wintest::RunFor(20);
    ASSERT_TRUE(panel.Panel1012->Visible);
    panel.XPEdit1001->Text = "";
    panel.XPEdit1001->SetFocus();
    wintest::PressKey(GetFocus(), '4', false, false);
    wintest::RunFor(20);
    EXPECT_EQ(keyInserts.size(), 1u);
    EXPECT_EQ(std::string(AnsiString(panel.XPEdit1001->Text).c_str()), "4");

    TraderDll = saved;
    Contracts.Clear();
}

TEST_F(Commands, AChangedHotKeyAppearsInMenuCaptionsAndToolButtonHints)
{
    StartPage({VIEW_KIND_TREND});
    auto* day = new TMenuItem(frame);
    day->Caption = "日线";
    frame->N1->Add(day);
    auto* refresh = new TMenuItem(frame);
    refresh->Caption = "数据刷新(&R)";
    frame->N1->Add(refresh);
    SetKey(10, HK_F1 << 4);          // F5
    SetKey(62, HK_CTRL | HK_F1 << 1);  // Ctrl+F2
    SetKey(44, HK_F1 << 8);          // F9
    frame->UpdateHotKeyCaptions();
    EXPECT_EQ(std::string(AnsiString(day->Caption).c_str()), "日线      F5");
    EXPECT_EQ(std::string(AnsiString(refresh->Caption).c_str()), "数据刷新      CTRL+F2");
    EXPECT_EQ(std::string(AnsiString(frame->ToolButton9->Hint).c_str()), "数据刷新 CTRL+F2");
    EXPECT_EQ(std::string(AnsiString(frame->ToolButton5->Hint).c_str()), "新闻 F9");
    EXPECT_EQ(std::string(AnsiString(frame->N37->Caption).c_str()), "澄岚智析交易  ");

    // Changed again: the rendered captions follow.
    SetKey(10, HK_F1 << 5);
    frame->UpdateHotKeyCaptions();
    EXPECT_EQ(std::string(AnsiString(day->Caption).c_str()), "日线      F6");
}

TEST_F(Commands, BlockSettingsFromTheQuoteListsMenuOpenTheBlockEditor)
{
    StartPage({VIEW_KIND_TREND, VIEW_KIND_TREND});
    InstallViewKinds();  // the real quote list
    VIEW_ATTR_15 a;
    InitViewAttr(VIEW_KIND_QUOTELIST, &a);
    page->ChangeView(page->subWindows.GetItems()[1]->pageNode, &a, true, 0, false);
    wintest::RunFor(30);
    TReport* list = nullptr;
    for (int i = 0; i < page->subWindows.GetCount(); ++i)
        if (auto* r = dynamic_cast<TReport*>(page->subWindows.GetItems()[i])) list = r;
    ASSERT_NE(list, nullptr);
    ViewMenuItem* item = list->PopupMenu1.Find("N12");
    ASSERT_NE(item, nullptr);
    std::string caption;
    bool flags = false;
    {
        Later later([&] {
            for (TCustomForm* f : Application->Forms())
                if (auto* editor = dynamic_cast<TEdtBlk*>(f); editor && editor->Visible) {
                    caption = AnsiString(editor->Caption).c_str();
                    flags = ModalDialogOpen && ModalDialogShowing;
                    editor->ModalResult = mrCancel;
                }
        });
        item->Click();
    }
    EXPECT_EQ(caption, "编辑板块");
    EXPECT_TRUE(flags);
    EXPECT_FALSE(ModalDialogOpen || ModalDialogShowing);
}

TEST_F(Commands, ANewMainWindowShowsTheKeysOfTheTableInItsToolButtonHints)
{
    // Keys set before the window exists: nothing asks it to render them.
    SetKey(44, HK_F1 << 7);            // F8, not the design's F9
    SetKey(62, HK_CTRL | HK_F1 << 1);  // Ctrl+F2
    StartPage({VIEW_KIND_TREND});
    EXPECT_EQ(std::string(AnsiString(frame->ToolButton5->Hint).c_str()), "新闻 F8");
    EXPECT_EQ(std::string(AnsiString(frame->ToolButton9->Hint).c_str()), "数据刷新 CTRL+F2");
}

}  // namespace

namespace {

// The command set over the fixture's markets and the two stock exchanges,
// each with its index.
class IndexCommands : public Commands {
protected:
    void SetUp() override
    {
        Commands::SetUp();
        using namespace market_fixture;
        DeleteAllMarkets();
        std::vector<MarketSpec> markets = frame_fixture::FuturesMarkets();
        MarketSpec shanghai{1000, 0, "上证所", "SH", 20, 930, 1500};
        shanghai.types = {{10, "I", {}}, {1, "A", {}}};
        MarketSpec shenzhen{1001, 0, "深交所", "SZ", 20, 930, 1500};
        shenzhen.types = shanghai.types;
        // Each exchange's index and a share whose code is the other's index code.
        testing_support::WriteBytes(DataFile("SH", "nametbl.vm"), StockRecord(0, "000001", "i") + StockRecord(1, "399001", "s"));
        testing_support::WriteBytes(DataFile("SZ", "nametbl.vm"), StockRecord(0, "399001", "i") + StockRecord(1, "000001", "s"));
        markets.push_back(shanghai);
        markets.push_back(shenzhen);
        BuildMarkets(markets);
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(MarketTable[i]->Load(true, false));
    }
};

TEST_F(IndexCommands, TheIndexTrendCommandsOpenShanghaisOrShenzhensIndex)
{
    struct Case {
        int command;
        uint8_t market;  // the exchange whose index the chart shows
        const char* code;
    };
    for (const Case c : {Case{32, 3, "000001"}, Case{33, 3, "000001"}, Case{34, 4, "399001"}, Case{35, 4, "399001"}}) {
        SCOPED_TRACE(c.command);
        StartPage({VIEW_KIND_QUOTELIST, VIEW_KIND_TREND});
        frame->ExecuteCommand(c.command);
        wintest::RunFor(10);
        ASSERT_EQ(CurrentKind(), VIEW_KIND_TREND);
        const STKPTR shown = Current()->attr.stock;
        EXPECT_EQ(shown.market, c.market);
        const STKINFO* info = GetStockInfo(shown);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->code, c.code);
        delete frame;
        frame = nullptr;
        spy = nullptr;
        wintest::RunFor(5);
    }
}

}  // namespace
