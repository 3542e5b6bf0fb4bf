// Sub-windows in a page window on Qt's offscreen platform: deferred
// initialisation, request tags, the list of the page's sub-windows, the
// default data record, activation and the empty pane's menu and hint.
#include "page_harness.h"
#include "view_fixture.h"
#include "foundation/display_settings.h"
#include "views/cmd_box.h"
#include "views/indicator_lookup.h"
#include "uitoolkit/skin_menu_hook.h"
#include "platform/windows/menu.h"

#include <algorithm>
#include <functional>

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

namespace {
// The pop-up menu windows ("#32768") the thread creates, seen through a
// thread hook as the skinned-menu hook sees them.
std::vector<HWND> g_menuWindows;
HHOOK g_menuWatch = nullptr;
LRESULT WatchMenus(int code, WPARAM wParam, LPARAM lParam)
{
    auto* c = reinterpret_cast<CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && c->message == WM_CREATE && IsPopupMenuWindow(c->hwnd)) g_menuWindows.push_back(c->hwnd);
    return CallNextHookEx(g_menuWatch, code, wParam, lParam);
}

// Runs steps inside the menu loop with the newest menu window, then closes
// the menu; the menu closes after 3 s whatever happens.
std::function<void(HWND)> g_inMenu;
void WhileMenuOpen(std::function<void(HWND)> steps)
{
    g_inMenu = std::move(steps);
    SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        auto s = std::move(g_inMenu);
        g_inMenu = nullptr;
        if (s) s(g_menuWindows.empty() ? nullptr : g_menuWindows.back());
        EndMenu();
    });
    SetTimer(nullptr, 0, 3000, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        EndMenu();
    });
}

class MenuWatch {
public:
    MenuWatch()
    {
        g_menuWindows.clear();
        g_menuWatch = SetWindowsHookExA(WH_CALLWNDPROC, WatchMenus, nullptr, GetCurrentThreadId());
    }
    ~MenuWatch()
    {
        UnhookWindowsHookEx(g_menuWatch);
        g_menuWatch = nullptr;
    }
};
}  // namespace

TEST_F(SubWindows, EmptyPaneMenuFollowsItsSettings)
{
    auto* pane = new CountingView(page->page);
    pane->SetBounds(0, 0, 300, 200);
    MenuWatch watch;
    HWND shown = nullptr;
    int items = -1;
    WhileMenuOpen([&](HWND menu) {
        shown = menu;
        items = GetMenuItemCount(pane->MVCPM1->GetHandle());
    });
    wintest::Click(pane->Handle, 100, 100, wintest::Button::Right);
    // A right click opens the form's pop-up menu as a menu window.
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(items, 5);
    EXPECT_FALSE(pane->NMVCWeb->Visible);
    EXPECT_FALSE(pane->NMVCWeb->Enabled);
    EXPECT_EQ(std::string(AnsiString(pane->NMVCZoom->Caption).c_str()), "放大");

    Setting("Setting.ini", "[Option]\r\nEnableCreateWebPage=1\r\n");
    pane->maximised = 1;
    pane->MVCPM1Popup(nullptr);
    EXPECT_TRUE(pane->NMVCWeb->Visible && pane->NMVCWeb->Enabled);
    EXPECT_EQ(std::string(AnsiString(pane->NMVCZoom->Caption).c_str()), "还原");

    struct Case {
        TMenuItem* item;
        UINT msg;
    };
    const Case cases[] = {{pane->NMVCZoom, WM_VIEW_RESTORE},          {pane->NMVCReport, WM_VIEW_SHOW_QUOTELIST},
                          {pane->N1TStlReport, WM_VIEW_SHOW_OPTIONBOARD}, {pane->NMVCTick, WM_VIEW_SHOW_TICK},
                          {pane->NMVCMin, WM_VIEW_SHOW_MINUTE},       {pane->NMVCDay, WM_VIEW_SHOW_KLINE},
                          {pane->NMVCBG, WM_VIEW_SHOW_TEXT},          {pane->NMVCNEWS, WM_VIEW_SHOW_NEWS},
                          {pane->NMVCWeb, WM_VIEW_SHOW_WEB},          {pane->NHMVCSplit, WM_VIEW_SPLIT_HORIZONTAL},
                          {pane->NVMVCSplit, WM_VIEW_SPLIT_VERTICAL}, {pane->NMVCClose, WM_VIEW_CLOSE}};
    for (const Case& c : cases) {
        page->page->posted.clear();
        c.item->Click();
        wintest::RunFor(5);
        ASSERT_EQ(page->page->posted.size(), 1u) << AnsiString(c.item->Name).c_str();
        EXPECT_EQ(page->page->posted[0].msg, c.msg) << AnsiString(c.item->Name).c_str();
        EXPECT_EQ(page->page->posted[0].lParam, reinterpret_cast<LPARAM>(pane)) << AnsiString(c.item->Name).c_str();
    }
    pane->maximised = 0;
    page->page->posted.clear();
    pane->NMVCZoom->Click();
    wintest::RunFor(5);
    ASSERT_EQ(page->page->posted.size(), 1u);
    EXPECT_EQ(page->page->posted[0].msg, WM_VIEW_MAXIMISE);

    // A content view shows no menu of the sub-window's.
    auto* chart = new TChildView(page->page, nullptr, nullptr, nullptr, nullptr);
    chart->SetBounds(0, 0, 300, 200);
    g_menuWindows.clear();
    WhileMenuOpen([](HWND) {});
    wintest::Click(chart->Handle, 100, 100, wintest::Button::Right);
    EXPECT_TRUE(g_menuWindows.empty());
}

TEST_F(SubWindows, EmptyPaneMenuIsPaintedInTheSkinColours)
{
    auto* pane = new CountingView(page->page);
    pane->SetBounds(0, 0, 300, 200);
    MenuWatch watch;
    ASSERT_EQ(InstallSkinMenuHook(), 1);
    const COLORREF dark = RGB(10, 40, 200), light = RGB(250, 220, 60);
    SetSkinMenuColours(dark, light);
    wintest::Image img;
    bool grabbed = false;
    WhileMenuOpen([&](HWND menu) { grabbed = menu && wintest::GrabWholeWindow(menu, &img); });
    wintest::Click(pane->Handle, 100, 100, wintest::Button::Right);
    RemoveSkinMenuHook();
    SetSkinMenuColours(kDefaultMenuDark, kDefaultMenuLight);
    ASSERT_TRUE(grabbed);
    ASSERT_GT(img.width, 10);
    ASSERT_GT(img.height, 10);
    // The skin's 1-pixel border all round, and the white margin inside it.
    for (int x = 0; x < img.width; ++x) {
        ASSERT_EQ(img.Colour(x, 0), dark) << x;
        ASSERT_EQ(img.Colour(x, img.height - 1), dark) << x;
    }
    for (int y = 0; y < img.height; ++y) {
        ASSERT_EQ(img.Colour(0, y), dark) << y;
        ASSERT_EQ(img.Colour(img.width - 1, y), dark) << y;
    }
    EXPECT_EQ(img.Colour(1, img.height / 2), 0xFFFFFFu);
    EXPECT_EQ(img.Colour(3, 3), dark);  // the top of the graded band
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
