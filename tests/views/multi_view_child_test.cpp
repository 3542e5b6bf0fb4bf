// Sub-windows in a page window on Qt's offscreen platform: deferred
// initialisation, request tags, the list of the page's sub-windows, the
// default data record, activation and the empty pane's menu and hint.
#include "page_harness.h"
#include "view_fixture.h"
#include "foundation/display_settings.h"
#include "views/cmd_box.h"
#include "views/indicator_lookup.h"

#include <algorithm>

using namespace view_fixture;
using namespace page_harness;

namespace {
class CountingView : public TMultiViewChild {
public:
    CountingView(TMultiViewMain* page, int16_t kind = VIEW_KIND_EMPTY) : TMultiViewChild(page, nullptr, nullptr, nullptr)
    {
        attr.viewKind = kind;
        attr.stock = STKPTR(0, 0, 1);
    }
    int inits = 0;
    std::vector<std::string> log;
    void InitView() override { ++inits; }
    void DoActivate() override { log.push_back("activate"); }
    void DoDeactivate() override { log.push_back("deactivate"); }
};

int Placement(const char* name)
{
    std::string n(name);
    if (n == "MA" || n == "BOLL" || n == "SAR" || n == "ENE" || n == "EXPMA" || n == "BBI" || n == "CDP" || n == "PBX" ||
        n == "ABCDEFGHIJKLMNO")
        return INDICATOR_OVERLAY;
    if (n == "VOL") return INDICATOR_SUBCHART;
    return -1;
}

class SubWindows : public ViewTree {
protected:
    void SetUp() override
    {
        ViewTree::SetUp();
        std::copy(std::begin(ThemeColors), std::end(ThemeColors), savedColours);
        SetIndicatorLookup(Placement);
    }
    void TearDown() override
    {
        delete page;
        page = nullptr;
        SetIndicatorLookup(nullptr);
        std::copy(std::begin(savedColours), std::end(savedColours), ThemeColors);
        ViewTree::TearDown();
    }
    size_t Count(const std::vector<UINT>& seen, UINT msg) { return size_t(std::count(seen.begin(), seen.end(), msg)); }

    int32_t savedColours[THEME_COLOR_COUNT];
    Page* page = new Page();
};
}  // namespace

TEST_F(SubWindows, DeferredInitialisationRunsOnceAndAsksForOneSubscription)
{
    auto* view = new CountingView(page->page);
    PostMessageA(view->Handle, WM_VIEW_DEFERRED_INIT, 0, 0);
    PostMessageA(view->Handle, WM_VIEW_DEFERRED_INIT, 0, 0);
    wintest::RunFor(50);
    EXPECT_EQ(view->inits, 1);
    EXPECT_EQ(view->initialised, 1);
    EXPECT_EQ(Count(page->main.seen, WM_REBUILD_SUBSCRIPTION), 1u);
}

TEST_F(SubWindows, TagsAndTheListOfThePage)
{
    uint32_t next = TMultiViewChild::NextRequestTag();
    auto* a = new CountingView(page->page);
    auto* b = new CountingView(page->page);
    auto* c = new CountingView(page->page);
    EXPECT_EQ(a->requestTag, next);
    EXPECT_EQ(b->requestTag, next + 16);
    EXPECT_EQ(c->requestTag, next + 32);
    EXPECT_EQ(TMultiViewChild::NextRequestTag(), next + 48);
    EXPECT_EQ(::GetParent(a->Handle), page->page->Handle);
    EXPECT_TRUE(GetWindowLongA(a->Handle, GWL_STYLE) & WS_CHILD);

    // The page's own first sub-window comes first.
    EArray<TMultiViewChild*>& list = page->page->subWindows;
    ASSERT_EQ(list.GetCount(), 4);
    delete b;
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetItems()[1], a);
    EXPECT_EQ(list.GetItems()[2], c);

    // Closing frees the form and its command box.
    c->Close();
    wintest::RunFor(20);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetItems()[1], a);
}

TEST_F(SubWindows, OwnDataRecordTakesTheDefaults)
{
    Setting("Setting.ini", "[Parameter]\r\nSysBlocks=one two\r\n");
    Setting("defui.ini",
            "[UI]\r\nProperty=96\r\nInfoVisible=0\r\nSubGraph=VOL\r\n"
            "MainGraph=K,MA, BOLL ,VOL,NOPE,,SAR,ENE,EXPMA,BBI,CDP,PBX,ABCDEFGHIJKLMNOP\r\n");
    blocks.blocks = {{3, "one", {}}, {4, "two", {STKPTR(0, 0, 0)}}};
    Markets({{0, "cu2409"}}, {{0, "000001"}});
    auto* view = new CountingView(page->page);
    const MVCDATA_16& r = *view->record;
    EXPECT_EQ(r.blockCount, 2u);
    EXPECT_EQ(r.blocks[1], 4);
    EXPECT_EQ(r.blockId, 0u);
    EXPECT_EQ(r.columnCount, 16u);
    EXPECT_EQ(r.columns[2], 6);
    EXPECT_EQ(r.trendPaneCount, 2u);
    EXPECT_EQ(r.klinePaneCount, 2u);
    EXPECT_STREQ(r.klinePaneIndicators[1], "VOL");
    EXPECT_EQ(r.infoVisible, 0);
    EXPECT_EQ(r.property, 96u);
    EXPECT_EQ(view->attr.property, 96u);
    const char* overlays[] = {"MA", "BOLL", "SAR", "ENE", "EXPMA", "BBI", "CDP", "PBX"};  // a ninth is ignored
    for (int i = 0; i < 8; ++i) EXPECT_STREQ(r.overlayIndicators[i], overlays[i]) << i;
    EXPECT_TRUE(r.overlayStocks[0].IsNone());
    EXPECT_EQ(view->linked, 0);
    EXPECT_EQ(view->history->GetCount(), 0);
    EXPECT_EQ(view->history->GetGrowBy(), VIEW_HISTORY_STEP);

    // A record passed in is kept; only its Property word is refreshed.
    MVCDATA_16 mine;
    mine.linked = 1;
    mine.property = 5;
    mine.blockCount = 9;
    ViewHistory history(VIEW_HISTORY_STEP);
    auto* other = new TMultiViewChild(page->page, &mine, &history, nullptr);
    EXPECT_EQ(other->record, &mine);
    EXPECT_EQ(other->history, &history);
    EXPECT_EQ(mine.blockCount, 9u);
    EXPECT_EQ(mine.property, 96u);
    EXPECT_EQ(other->linked, 1);
    delete other;

    // Without a comma MainGraph gives no overlays.
    Setting("defui.ini", "[UI]\r\nMainGraph=MA\r\n");
    auto* bare = new CountingView(page->page);
    EXPECT_EQ(bare->record->overlayIndicators[0][0], 0);
}

TEST_F(SubWindows, ActivationTellsThePageAndTheMainWindow)
{
    auto* list = new CountingView(page->page, VIEW_KIND_QUOTELIST);
    auto* chart = new CountingView(page->page, VIEW_KIND_KLINE);
    list->SetBounds(0, 0, 200, 300);
    chart->SetBounds(200, 0, 200, 300);
    wintest::Click(list->Handle, 50, 50);
    EXPECT_EQ(page->page->current, list);
    EXPECT_EQ(list->active, 1);
    EXPECT_EQ(page->host.calls, (std::vector<std::string>{"group 0 off", "group 3 on", "tools off", "group 2 on",
                                                           "periods", "contract 0:1 1", "dialog flag"}));
    page->host.calls.clear();
    chart->Activate();
    EXPECT_EQ(list->log, (std::vector<std::string>{"activate", "deactivate"}));
    EXPECT_EQ(chart->log, (std::vector<std::string>{"activate"}));
    EXPECT_EQ(list->active, 0);
    page->host.calls.clear();
    // The current chart again: its instrument goes to the trading panel,
    // the tool bars stay as they are.
    wintest::Click(chart->Handle, 50, 50);
    EXPECT_EQ(page->host.calls, (std::vector<std::string>{"contract 0:1 1", "dialog flag"}));
    EXPECT_EQ(chart->log.size(), 1u);
}

TEST_F(SubWindows, EmptyPaneMenuFollowsItsSettings)
{
    auto* pane = new CountingView(page->page);
    pane->SetBounds(0, 0, 300, 200);
    wintest::Click(pane->Handle, 100, 100, wintest::Button::Right);
    ASSERT_EQ(page->host.shownMenu, &pane->MVCPM1);
    ViewMenuItem* web = pane->MVCPM1.Find("NMVCWeb");
    ViewMenuItem* zoom = pane->MVCPM1.Find("NMVCZoom");
    EXPECT_FALSE(web->visible);
    EXPECT_FALSE(web->enabled);
    EXPECT_FALSE(web->Click());
    EXPECT_EQ(zoom->caption, "放大");

    Setting("Setting.ini", "[Option]\r\nEnableCreateWebPage=1\r\n");
    pane->maximised = 1;
    pane->MVCPM1Popup();
    EXPECT_TRUE(web->visible && web->enabled);
    EXPECT_EQ(zoom->caption, "还原");

    struct Case {
        const char* item;
        UINT msg;
    };
    const Case cases[] = {{"NMVCZoom", WM_VIEW_RESTORE},        {"NMVCReport", WM_VIEW_SHOW_QUOTELIST},
                          {"N1TStlReport", WM_VIEW_SHOW_OPTIONBOARD}, {"NMVCTick", WM_VIEW_SHOW_TICK},
                          {"NMVCMin", WM_VIEW_SHOW_MINUTE},       {"NMVCDay", WM_VIEW_SHOW_KLINE},
                          {"NMVCBG", WM_VIEW_SHOW_TEXT},          {"NMVCNEWS", WM_VIEW_SHOW_NEWS},
                          {"NMVCWeb", WM_VIEW_SHOW_WEB},          {"NHMVCSplit", WM_VIEW_SPLIT_HORIZONTAL},
                          {"NVMVCSplit", WM_VIEW_SPLIT_VERTICAL}, {"NMVCClose", WM_VIEW_CLOSE}};
    for (const Case& c : cases) {
        page->page->posted.clear();
        ASSERT_TRUE(pane->MVCPM1.Find(c.item)->Click()) << c.item;
        wintest::RunFor(5);
        ASSERT_EQ(page->page->posted.size(), 1u) << c.item;
        EXPECT_EQ(page->page->posted[0].msg, c.msg) << c.item;
        EXPECT_EQ(page->page->posted[0].lParam, reinterpret_cast<LPARAM>(pane)) << c.item;
    }
    pane->maximised = 0;
    page->page->posted.clear();
    zoom->Click();
    wintest::RunFor(5);
    ASSERT_EQ(page->page->posted.size(), 1u);
    EXPECT_EQ(page->page->posted[0].msg, WM_VIEW_MAXIMISE);
}

TEST_F(SubWindows, EmptyPanePaintsItsHintAndCarriesTheZoomGlyph)
{
    ThemeColors[0] = 0x000000;
    auto* pane = new CountingView(page->page);
    pane->SetBounds(0, 0, 300, 200);
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(pane->Handle, &img));
    EXPECT_EQ(img.Colour(5, 5), 0x000000u);
    EXPECT_EQ(img.Colour(10, 10), 0xFFFFFFu);  // the frame around the hint
    // The hint wraps within x 15..150; its frame ends 5 further.
    int right = 0;
    for (int x = 0; x < 200; ++x)
        if (img.Colour(x, 10) == 0xFFFFFFu) right = x;
    EXPECT_LE(right, 155);
    EXPECT_GT(right, 100);

    // Narrow: the right edge moves to the client width - 30.
    pane->SetBounds(0, 0, 120, 200);
    ASSERT_TRUE(wintest::GrabWindow(pane->Handle, &img));
    right = 0;
    for (int x = 0; x < 120; ++x)
        if (img.Colour(x, 10) == 0xFFFFFFu) right = x;
    EXPECT_LE(right, 120 - 30 + 5);
    EXPECT_GT(right, 40);

    ASSERT_NE(pane->cmdBox, nullptr);
    EXPECT_EQ(pane->cmdBox->glyphCount, 1);
    EXPECT_EQ(pane->cmdBox->glyphs[0], GLYPH_MAXIMISE);
    RECT box;
    GetWindowRect(pane->cmdBox->window, &box);
    POINT origin{0, 0};
    ::ClientToScreen(pane->Handle, &origin);
    EXPECT_EQ(box.left - origin.x, 120 - 17);
    EXPECT_EQ(box.top - origin.y, 1);
}
