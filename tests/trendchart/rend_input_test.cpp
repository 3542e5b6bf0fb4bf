// The trend chart's keys and mouse on Qt's offscreen platform, through the
// window system's input path: the lightning chart's zoom, the minute
// chart's days over a calendar with a weekend and a holiday, the cross-hair
// keys, Esc, instrument flipping with a held key, the tick list's Home, the
// pane split drag, the mouse move that follows a keyboard step, and the
// overlay menu of an index future.
#include "marketdata/data_agent.h"
#include "../views/page_harness.h"
#include "trend_fixture.h"

#include "formula/formula_helpers.h"
#include "foundation/configure_mgr.h"
#include "marketdata/market_info.h"
#include "platform/windows/keys.h"
#include "platform/windows/menu.h"
#include "trendchart/rend_form.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "views/view_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace trend_fixture;
using time_fixture::D;

namespace {

// The chart whose redraw also lays out the lightning chart, as its painter
// does, so that the window of visible ticks follows the zoom.
class LaidOutTrend : public TRendForm {
public:
    using TRendForm::TRendForm;
    bool RefreshChart(bool reload) override
    {
        TRendForm::RefreshChart(reload);
        if (IsTickMode()) {
            TickChart.SetArea(ChartRect, 60, 60, 18, 16);
            TickChart.Layout(attr);
        }
        return true;
    }
};

std::function<void()> g_whileOpen;

// Runs the steps from the message loop of a menu that is about to open;
// the menu is ended anyway after three seconds.
void WhileMenuOpen(std::function<void()> steps)
{
    g_whileOpen = std::move(steps);
    SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        auto steps = std::move(g_whileOpen);
        g_whileOpen = nullptr;
        if (steps) steps();
    });
}

class TrendInput : public TrendTree {
protected:
    void SetUp() override
    {
        TrendTree::SetUp();
        // Twenty-two index futures in the second index-future market, so
        // the overlay menu has more candidates than twenty.
        std::vector<std::pair<uint8_t, std::string>> futures;
        for (int i = 1; i <= 22; ++i) futures.emplace_back(0, "IH" + std::to_string(2400 + i));
        Names("CFE", futures);
        ASSERT_TRUE(MarketTable[3]->Load(true, false));
        RegisterViewMaker(VIEW_KIND_TREND, [](TMultiViewMain* page, VIEW_ATTR_15* a, MVCDATA_16* record,
                                              ViewHistory* history, PageNode* node, uint8_t) -> TMultiViewChild* {
            return new LaidOutTrend(page, a, record, history, node);
        });
        harness = new page_harness::Page();
        harness->page->SetBounds(0, 0, 800, 600);  // every view of the tests lies wholly on the page
        for (uint8_t m : {1, 2, 3}) MarketTable[m]->marketClock = D(2024, 10, 8, 10, 0);
    }
    void TearDown() override
    {
        InstrumentFlipping = 0;
        ConfigureMgr::Instance()->SetInt(3, "UI", "Property", 0);
        delete harness;
        harness = nullptr;
        TrendTree::TearDown();
    }
    TRendForm* Open(const STKPTR& stock)
    {
        TMultiViewChild* top = harness->page->root->first->window;
        VIEW_ATTR_15 a;
        a.viewKind = VIEW_KIND_TREND;
        a.stock = stock;
        auto* view = dynamic_cast<TRendForm*>(harness->page->ChangeView(top->pageNode, &a, false, 1, false));
        EXPECT_NE(view, nullptr);
        if (!view) return nullptr;
        view->SetBounds(0, 0, 400, 300);
        wintest::RunFor(20);
        if (view->Panel1->Visible) view->N5Click(nullptr);  // the chart over the whole width
        view->requests.clear();
        harness->page->posted.clear();
        harness->main.seen.clear();
        return view;
    }
    // A key as the keyboard gives it: to the focused window of the view
    // (a side page's list), which the form previews.
    static void Key(TRendForm* v, int vk, bool shift = false, bool ctrl = false)
    {
        HWND focus = ::GetFocus();
        HWND to = focus && ::IsChild(v->GetHandle(), focus) ? focus : v->GetHandle();
        wintest::PressKey(to, vk, shift, ctrl);
        wintest::RunFor(5);
    }
    // The lightning chart with n ticks a second apart.
    static void Lightning(TRendForm* v, int32_t n)
    {
        v->N16Click(nullptr);
        ASSERT_TRUE(v->IsTickMode());
        std::vector<TICKREC> ticks;
        ticks.resize(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            ticks[size_t(i)].time = (10u << 18) | (10u << 12) | uint32_t(i % 3600 / 60) << 6 | uint32_t(i % 60);
            ticks[size_t(i)].price = 3000 + i % 17;
            ticks[size_t(i)].volume = 1 + i % 5;
        }
        // Through the tick agent, from which every reloading refresh takes them.
        CDataAgent* agent = GetDataAgent(v->TickAgent);
        ASSERT_NE(agent, nullptr);
        MemFree(agent->records);
        agent->records = MemAlloc(int32_t(std::max<size_t>(ticks.size(), 1) * sizeof(TICKREC)));
        ASSERT_NE(agent->records, nullptr);
        std::memcpy(agent->records, ticks.data(), ticks.size() * sizeof(TICKREC));
        agent->count = n;
        agent->recordSize = sizeof(TICKREC);
        v->RefreshChart(true);
    }
    // A live day of n rising minutes.
    static void LiveDay(TRendForm* v, int32_t n)
    {
        std::vector<TRENDDATA> rising;
        for (int32_t k = 0; k < n; ++k) rising.push_back(Minute(3000 + k, 10.0 * (k + 1), 1000.0 * (k + 1)));
        v->MultiTrend.Clear();
        Quote(v->attr.stock).last = 3000;
        // Through the trend agent, from which every refresh takes today's minutes.
        CDataAgent* agent = GetDataAgent(v->TrendAgent);
        ASSERT_NE(agent, nullptr);
        MemFree(agent->records);
        agent->records = MemAlloc(int32_t(std::max<size_t>(rising.size(), 1) * sizeof(TRENDDATA)));
        ASSERT_NE(agent->records, nullptr);
        if (n > 0) std::memcpy(agent->records, rising.data(), rising.size() * sizeof(TRENDDATA));
        agent->count = n;
        agent->recordSize = sizeof(TRENDDATA);
        v->RefreshChart(false);
    }
    static std::vector<std::string> Dates(TRendForm* v)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < v->MultiTrend.GetDayCount(); ++i) {
            const _TickData* d = v->MultiTrend.GetDay(i);
            char b[24];
            std::snprintf(b, sizeof b, "%02d-%02d%s", d->tradeDate.month, d->tradeDate.day, d->isHistory ? " h" : "");
            out.emplace_back(b);
        }
        return out;
    }
    int Posted(UINT msg) const
    {
        wintest::RunFor(20);
        return int(std::count_if(harness->page->posted.begin(), harness->page->posted.end(),
                                 [msg](const page_harness::Posted& p) { return p.msg == msg; }));
    }
    int MainGot(UINT msg) const
    {
        wintest::RunFor(20);
        return int(std::count(harness->main.seen.begin(), harness->main.seen.end(), msg));
    }

    page_harness::Page* harness = nullptr;
    const STKPTR cu{1, 0, 0};
    const STKPTR al{1, 0, 1};
    const STKPTR future{2, 0, 0};  // CFFEX "IF2409", type 0
    const STKPTR delivery{2, 0, 1};
};

TEST_F(TrendInput, LightningZoomStepsUpToFiveAndDownUntilTheDayFits)
{
    TRendForm* v = Open(cu);
    ASSERT_NE(v, nullptr);
    Lightning(v, 3000);
    std::vector<float> seen;
    v->TickChart.zoom = 0.25f;
    for (int i = 0; i < 7; ++i) {
        Key(v, VK_UP);
        seen.push_back(v->TickChart.zoom);
    }
    EXPECT_EQ(seen, (std::vector<float>{0.5f, 1, 2, 3, 4, 5, 5}));
    seen.clear();
    for (int i = 0; i < 9; ++i) {
        Key(v, VK_DOWN);
        seen.push_back(v->TickChart.zoom);
    }
    // 3000 ticks on 280 pixels: each halving doubles what shows until the
    // whole day does, then Down does nothing.
    EXPECT_EQ(seen, (std::vector<float>{4, 3, 2, 1, 0.5f, 0.25f, 0.125f, 0.0625f, 0.0625f}));
    EXPECT_EQ(v->TickChart.firstTick, 0);
    EXPECT_EQ(v->TickChart.endTick, 3000);
}

TEST_F(TrendInput, TypedShiftAndCtrlArrowsPageTheTicksAndTheKeylessStepMovesInTheList)
{
    TRendForm* v = Open(cu);
    ASSERT_NE(v, nullptr);
    Lightning(v, 3000);
    // A page is the ticks that fit the plot; following the newest ticks the
    // window shows nine tenths of it.
    const int32_t page = v->TickChart.capacity;
    ASSERT_GT(page, 10);
    const int32_t first = v->TickChart.firstTick;
    ASSERT_EQ(v->TickChart.endTick, 3000);
    Key(v, VK_LEFT, true);
    EXPECT_EQ(v->TickChart.firstTick, first - page / 2) << "Shift: half a page back";
    const int32_t at = v->TickChart.firstTick;
    Key(v, VK_LEFT, false, true);
    EXPECT_EQ(v->TickChart.firstTick, at - page) << "Ctrl: a page back";
    Key(v, VK_RIGHT, false, true);
    Key(v, VK_RIGHT, true);
    EXPECT_EQ(v->TickChart.endTick, 3000) << "forward again to the newest ticks";
    EXPECT_EQ(v->attr.stock, cu) << "typed, the arrows never change the instrument";

    // The page window's step comes without a sender.
    const STKPTR items[2] = {STKPTR(cu), STKPTR(al)};
    v->stockList.Adopt(StockListCreate(items, 2), 0);
    WORD key = VK_RIGHT;
    TShiftState shift;
    shift << ssShift;
    v->FormKeyDown(nullptr, key, shift);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(v->attr.stock, al);
    EXPECT_NE(StockListGet(v->stockList.list), nullptr);
}

TEST_F(TrendInput, MinuteChartDaysFollowUpAndDown)
{
    TRendForm* v = Open(future);
    ASSERT_NE(v, nullptr);
    v->ShowDay(D(2024, 10, 8).ToPackTime());
    ASSERT_EQ(Dates(v), std::vector<std::string>{"10-08"});
    Key(v, VK_UP);
    EXPECT_EQ(Dates(v), std::vector<std::string>{"10-08"}) << "one live day: nothing";
    Key(v, VK_DOWN);
    Key(v, VK_DOWN);
    EXPECT_EQ(Dates(v), (std::vector<std::string>{"10-04 h", "10-07 h", "10-08"}));
    for (int i = 0; i < 10; ++i) Key(v, VK_DOWN);
    EXPECT_EQ(v->MultiTrend.GetDayCount(), 10) << "ten days at most";
    std::vector<std::string> ten = Dates(v);
    Key(v, VK_UP);
    EXPECT_EQ(Dates(v), std::vector<std::string>(ten.begin() + 1, ten.end())) << "the oldest went";

    // One history day: Up steps back over the weekend, then over the holiday.
    v->ShowDay(D(2024, 10, 7).ToPackTime());
    ASSERT_EQ(Dates(v), std::vector<std::string>{"10-07 h"});
    Key(v, VK_UP);
    EXPECT_EQ(Dates(v), std::vector<std::string>{"10-04 h"});
    Key(v, VK_UP);
    EXPECT_EQ(Dates(v), std::vector<std::string>{"09-30 h"});
    // Down from yesterday reaches today, live.
    v->ShowDay(D(2024, 10, 7).ToPackTime());
    Key(v, VK_DOWN);
    EXPECT_EQ(Dates(v), std::vector<std::string>{"10-08"});
}

TEST_F(TrendInput, EnterShowsTheKLineChartOrTogglesTheCrossHair)
{
    TRendForm* v = Open(future);
    ASSERT_NE(v, nullptr);
    LiveDay(v, 60);
    Key(v, VK_RETURN);
    EXPECT_EQ(Posted(WM_VIEW_SHOW_KLINE), 1);
    EXPECT_EQ(v->CrossHairOn, 0);

    v->attr.property |= 0x200;
    harness->page->posted.clear();
    Key(v, VK_RETURN);
    EXPECT_EQ(v->CrossHairOn, 1);
    EXPECT_TRUE(v->WatchPage->Visible);
    Key(v, VK_RETURN);
    EXPECT_EQ(v->CrossHairOn, 0);
    EXPECT_FALSE(v->WatchPage->Visible);
    EXPECT_EQ(Posted(WM_VIEW_SHOW_KLINE), 0);
}

TEST_F(TrendInput, EscapeLeavesSidePagesThenTheCrossHairThenTheView)
{
    TRendForm* v = Open(cu);
    ASSERT_NE(v, nullptr);
    // The lightning chart's tick page returns to the lightning chart.
    Lightning(v, 50);
    v->SwitchSidePage(28);
    ASSERT_EQ(v->attr.viewFlags, TREND_LIGHTNING_MODE | TREND_TICK_DETAIL_PAGE);
    Key(v, VK_ESCAPE);
    EXPECT_EQ(v->attr.viewFlags, TREND_LIGHTNING_MODE);
    EXPECT_EQ(v->TickChart.followEnd, 1);

    // The minute chart's tick page returns to the minute chart without its
    // overlays.
    v->N16Click(nullptr);
    ASSERT_FALSE(v->IsTickMode());
    v->AddOverlay(al, false);
    ASSERT_NE(v->Overlays, nullptr);
    v->SwitchSidePage(28);
    Key(v, VK_ESCAPE);
    EXPECT_EQ(v->attr.viewFlags, 0u);
    EXPECT_EQ(v->Overlays, nullptr);
    EXPECT_EQ(v->OverlaysOn, 0);
    EXPECT_EQ(Posted(WM_VIEW_BACK), 0);

    // The cross-hair goes first, then the view goes back.
    v->CrossHairOn = 1;
    Key(v, VK_ESCAPE);
    EXPECT_EQ(v->CrossHairOn, 0);
    EXPECT_EQ(Posted(WM_VIEW_BACK), 0);
    Key(v, VK_ESCAPE);
    EXPECT_EQ(Posted(WM_VIEW_BACK), 1);
}

TEST_F(TrendInput, HeldPageDownWrapsThroughTheListAndRebuildsOnceAtRelease)
{
    TRendForm* v = Open(cu);
    ASSERT_NE(v, nullptr);
    const STKPTR items[3] = {STKPTR(cu), STKPTR(al), STKPTR(future)};
    v->stockList.Adopt(StockListCreate(items, 3), 0);
    HWND w = v->GetHandle();
    std::vector<STKPTR> shown;
    wintest::KeyDown(w, VK_NEXT);
    shown.push_back(v->attr.stock);
    for (int i = 0; i < 4; ++i) {
        wintest::RepeatKey(w, VK_NEXT);
        shown.push_back(v->attr.stock);
    }
    wintest::RunFor(20);
    EXPECT_EQ(MainGot(WM_REBUILD_SUBSCRIPTION), 0) << "nothing while the key is held";
    wintest::KeyUp(w, VK_NEXT);
    wintest::RunFor(20);
    EXPECT_EQ(shown, (std::vector<STKPTR>{al, future, cu, al, future}));
    EXPECT_EQ(MainGot(WM_REBUILD_SUBSCRIPTION), 1);
    EXPECT_EQ(InstrumentFlipping, 0);
    EXPECT_NE(StockListGet(v->stockList.list), nullptr) << "the chart keeps the list it steps through";
}

TEST_F(TrendInput, HomeOnAShortTickPageFollowsTheNewestTrade)
{
    TRendForm* v = Open(cu);
    ASSERT_NE(v, nullptr);
    Lightning(v, 1);  // fewer ticks than a page of the list holds
    v->SwitchSidePage(28);
    v->OwnerDrawPanel1->Tag = 0;
    Key(v, VK_HOME);
    EXPECT_EQ(v->OwnerDrawPanel1->Tag, -1);
    v->OwnerDrawPanel1->Tag = 0;
    Key(v, VK_END);
    EXPECT_EQ(v->OwnerDrawPanel1->Tag, -1);
    EXPECT_TRUE(v->IsTickMode()) << "the page keys leave the presentation alone";
}

TEST_F(TrendInput, HomeAndEndPutTheCrossHairOnTheFirstAndLastPoint)
{
    TRendForm* v = Open(future);
    ASSERT_NE(v, nullptr);
    LiveDay(v, 60);
    RECT plot{};
    v->MultiTrend.GetPlotRect(&plot);
    wintest::MouseMove(v->GetHandle(), plot.left + 30, plot.top + 20);
    ASSERT_EQ(v->MultiTrend.cursorDay, 0);
    const TRENDPOINT* points = v->MultiTrend.GetDay(0)->GetPoints();
    Key(v, VK_END);
    EXPECT_EQ(v->CrossHairOn, 1);
    EXPECT_EQ(v->MultiTrend.cursorIndex, 59);
    EXPECT_EQ(v->CrossX, points[59].x);
    Key(v, VK_HOME);
    EXPECT_EQ(v->MultiTrend.cursorIndex, 0);
    EXPECT_EQ(v->CrossX, points[0].x);

    TRendForm* t = Open(cu);
    ASSERT_NE(t, nullptr);
    Lightning(t, 500);
    Key(t, VK_HOME);
    EXPECT_EQ(t->TickChart.cursorTick, t->TickChart.firstTick);
    EXPECT_EQ(t->CrossHairOn, 1);
    Key(t, VK_END);
    EXPECT_EQ(t->TickChart.cursorTick, t->TickChart.endTick - 1);
    EXPECT_EQ(t->CrossX, t->TickChart.GetPricePoints()[t->TickChart.GetVisibleCount() - 1].x);
}

TEST_F(TrendInput, SplitDragReleasedNearAnEdgeKeepsATenthForEachPane)
{
    TRendForm* v = Open(future);
    ASSERT_NE(v, nullptr);
    LiveDay(v, 60);
    HWND w = v->GetHandle();
    RECT plot{};
    v->MultiTrend.GetPlotRect(&plot);
    const int32_t x = (plot.left + plot.right) / 2;
    struct Case {
        int32_t releaseY;
        float share;
    };
    const Case cases[] = {{plot.bottom - 2, 0.9f}, {plot.top + 1, 0.1f}};
    for (const Case& c : cases) {
        const int32_t split = v->MultiTrend.GetVolumeTop();
        ASSERT_GT(split, plot.top);
        wintest::MouseDown(w, x, split + 1);
        EXPECT_TRUE(v->MultiTrend.IsSplitDragging());
        wintest::MouseMove(w, x, c.releaseY, MK_LBUTTON);
        EXPECT_EQ(v->CursorIndex, 1);
        wintest::MouseUp(w, x, c.releaseY);
        EXPECT_FALSE(v->MultiTrend.IsSplitDragging());
        EXPECT_FLOAT_EQ(v->PVAxisScale, c.share);
        EXPECT_FLOAT_EQ(v->MultiTrend.GetPriceRatio(), c.share);
        EXPECT_EQ(v->SplitLineY, 0);
    }
}

TEST_F(TrendInput, MoveAfterAKeyStepDrawsTheMinuteCrossHairAndIsSkippedInTheLightningChart)
{
    TRendForm* v = Open(future);
    ASSERT_NE(v, nullptr);
    LiveDay(v, 60);
    RECT plot{};
    v->MultiTrend.GetPlotRect(&plot);
    POINT start{plot.left + 20, plot.top + 20};
    ::ClientToScreen(v->GetHandle(), &start);
    ::SetCursorPos(start.x, start.y);
    v->CrossX = v->CrossY = 0;
    Key(v, VK_RIGHT);
    EXPECT_EQ(v->CrossHairOn, 1);
    // The move that followed the pointer drew the cross-hair at the point.
    EXPECT_NE(v->CrossX, 0);
    EXPECT_EQ(v->LastMouseX, v->CrossX);
    const int32_t first = v->CrossX;
    Key(v, VK_RIGHT);
    EXPECT_GT(v->CrossX, first);

    TRendForm* t = Open(cu);
    ASSERT_NE(t, nullptr);
    Lightning(t, 100);
    t->LastMouseX = -7;
    Key(t, VK_LEFT);
    EXPECT_EQ(t->CrossHairOn, 1);
    EXPECT_EQ(t->IgnoreMouseMove, 0) << "the move that followed was taken and skipped";
    EXPECT_EQ(t->LastMouseX, -7);
}

TEST_F(TrendInput, OverlayMenuOfAnIndexFutureMapsEveryCandidate)
{
    TRendForm* v = Open(future);
    ASSERT_NE(v, nullptr);
    v->SetBounds(0, 0, 700, 300);  // room for the title strip's summary beside the button
    wintest::RunFor(20);
    LiveDay(v, 30);
    HWND w = v->GetHandle();
    std::vector<std::string> captions;
    std::vector<UINT> ids;
    auto openAndChoose = [&](int index) {
        WhileMenuOpen([&, index] {
            HMENU m = v->OverlayMenu;
            if (!m) return;
            captions.clear();
            ids.clear();
            for (int i = 0; i < GetMenuItemCount(m); ++i) {
                char text[64] = {};
                GetMenuStringA(m, UINT(i), text, sizeof text, MF_BYPOSITION);
                captions.emplace_back(text);
                ids.push_back(GetMenuItemID(m, i));
            }
            for (int k = 0; k <= index; ++k) wintest::PressKey(w, VK_DOWN);
            wintest::PressKey(w, VK_RETURN);
        });
        const RECT b = v->OverlayButtonRect;  // where the painter put the button
        ASSERT_GT(b.right, b.left);
        wintest::MouseDown(w, (b.left + b.right) / 2, (b.top + b.bottom) / 2);
        wintest::MouseUp(w, (b.left + b.right) / 2, (b.top + b.bottom) / 2);
    };
    // The reference index, then the type-0 futures of keys 21004 and 2300.
    openAndChoose(21);
    ASSERT_EQ(captions.size(), 28u);
    EXPECT_EQ(captions[0], "n") << "the name of 000300";
    for (UINT i = 0; i < 25; ++i) EXPECT_EQ(ids[i], i + 1);
    EXPECT_EQ(captions[26], "选择商品 (&S)");
    EXPECT_EQ(captions[27], "取消叠加 (&C)");
    // The twenty-second item is an instrument of its own.
    ASSERT_NE(v->Overlays, nullptr);
    EXPECT_EQ(v->Overlays->stock, STKPTR(3, 0, 20));
    EXPECT_EQ(v->OverlaysOn, 1);
    // Chosen again (now checked), it goes.
    openAndChoose(21);
    EXPECT_EQ(v->Overlays, nullptr);
    EXPECT_EQ(MainGot(WM_REBUILD_SUBSCRIPTION), 2);
}

}  // namespace
