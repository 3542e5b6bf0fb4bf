// The K-line chart view on the real series pool: its construction from a
// hand-made sub-window record, the pane layout, the visible window over real
// day bars, the subscriptions it holds, the series messages the pool sends
// it, the notices of the main window and the period pop-up.
#include "tech_fixture.h"

#include "formula/formula_helpers.h"
#include "formula/vm_index.h"
#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "platform/windows/keys.h"
#include "platform/windows/menu.h"
#include "vcl/menus.h"

#include <algorithm>

using namespace tech_fixture;
using testing_support::WriteBytes;

namespace {

class KLineChart : public ChartTree {
protected:
    // A chart whose plot is 600 pixels wide (the value-axis strip beside it).
    TTechForm* Plot600(const STKPTR& stock)
    {
        TTechForm* v = Open(stock, 0, 400);
        if (!v) return nullptr;
        v->SetBounds(0, 0, 600 + v->axisWidth, 400);
        wintest::RunFor(10);
        return v;
    }
    std::vector<UINT> Seen(UINT low, UINT high)
    {
        std::vector<UINT> s;
        for (UINT m : harness->main.seen)
            if (m >= low && m <= high) s.push_back(m);
        return s;
    }
};

// A window procedure put before the chart's: records the keys posted to it
// (and keeps them from it) and the series messages it gets.
struct Spied {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Spied> g_spied;
WNDPROC g_chartProc = nullptr;
LRESULT Spy(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    if (msg == WM_KEYDOWN || msg == WM_KEYUP) {
        g_spied.push_back({msg, w, l});
        return 0;
    }
    if (msg == WM_DATA_AGENT) g_spied.push_back({msg, w, l});
    return CallWindowProcA(g_chartProc, h, msg, w, l);
}
void SpyOn(HWND window)
{
    g_spied.clear();
    g_chartProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Spy)));
}
void SpyOff(HWND window) { SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_chartProc)); }

TEST_F(KLineChart, SavedPanesAndSharesBuildTheLayout)
{
    struct Case {
        const char* what;
        uint32_t count;
        std::vector<float> shares;
        uint32_t panes;
        std::vector<std::pair<int, int>> spans;
        TMenuItem* TTechForm::*checked;
    };
    const std::vector<std::string> names = {"K", "VOL", "MACD", "KDJ", "RSI", "BOLL"};
    const std::vector<Case> cases = {
        {"three panes, no shares", 3, {}, 3, {{18, 237}, {237, 295}, {295, 384}}, &TTechForm::N9},
        {"a first share of 0 takes the defaults", 3, {0.0f, 0.5f}, 3, {{18, 237}, {237, 295}, {295, 384}},
         &TTechForm::N9},
        {"saved shares", 2, {0.5f}, 2, {{18, 201}, {201, 384}}, &TTechForm::N8},
        {"no pane count: one pane", 0, {}, 1, {{18, 384}}, &TTechForm::N7},
        {"a damaged count of 9: six panes", 9, {}, 6, {}, &TTechForm::N19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTechForm* v = Open(cu, 500, 400, RecordBytes(c.count, names, c.shares));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->attr.paneCount, c.panes);
        for (uint32_t i = 0; i < 6; ++i) {
            EXPECT_EQ(v->panes[i] != nullptr, i < c.panes) << i;
            if (i < c.panes) {
                EXPECT_STREQ(v->panes[i]->name, names[i].c_str()) << "loaded by name";
            }
        }
        EXPECT_EQ(v->activePane, c.panes > 1 ? c.panes - 1 : 0u);
        for (size_t i = 0; i < c.spans.size(); ++i) {
            EXPECT_EQ(v->paneRects[i].top, c.spans[i].first) << i;
            EXPECT_EQ(v->paneRects[i].bottom, c.spans[i].second) << i;
        }
        double sum = 0;
        for (uint32_t i = 0; i < c.panes; ++i) sum += v->paneRatios[i];
        EXPECT_NEAR(sum, 1.0, 1e-9);
        for (TMenuItem* TTechForm::*item : {&TTechForm::N7, &TTechForm::N8, &TTechForm::N9, &TTechForm::N10,
                                            &TTechForm::N18, &TTechForm::N19})
            EXPECT_EQ(bool((v->*item)->Checked), item == c.checked);
        EXPECT_EQ(v->GetPaneRatio(0), v->paneRatios[0]);
    }
}

TEST_F(KLineChart, AnUnchangedSizeKeepsTheLayoutAndTheInfoPanelFollowsTheAxisSide)
{
    TTechForm* v = Open(cu, 500, 400, RecordBytes(3, {"K", "VOL", "MACD"}, {}));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->chartRect.right, 500);
    EXPECT_EQ(v->Panel2->Left, 1) << "strip at the left";
    EXPECT_EQ(v->Panel2->Top, 35);
    EXPECT_EQ(v->axisWidth, v->Panel2->Width + 1);
    v->paneRatios[0] = 0.5;
    v->FormResize(v);
    EXPECT_EQ(v->paneRects[0].bottom, 237) << "same size: no new layout";
    v->attr.property |= 0x40;
    v->SetBounds(0, 0, 500, 401);
    wintest::RunFor(10);
    EXPECT_EQ(v->paneRects[0].bottom, int(367 * 0.5 + 18)) << "a new size lays out with the shares of now";
    EXPECT_EQ(v->Panel2->Left, v->chartRect.right - v->axisWidth + 1);
    EXPECT_EQ(v->offscreen.Width(), v->chartRect.right);
    EXPECT_EQ(v->offscreen.Height(), v->chartRect.bottom);
}

TEST_F(KLineChart, ApplyStyleReadsThreeChartSettingsAgainAndRecolours)
{
    TTechForm* v = Open(cu, 500, 300);
    ASSERT_NE(v, nullptr);
    const bool reverse = g_ReverseSub;
    ConfigureMgr* settings = ConfigureMgr::Instance();
    settings->SetInt(2, "Parameter", "KLineMode", 1);
    settings->SetInt(2, "Parameter", "MaOnK", 0);
    settings->SetInt(2, "Parameter", "AntiAlias", 0);
    settings->SetInt(2, "Parameter", "ReverseSub", reverse ? 0 : 1);
    settings->SetInt(2, "Parameter", "ZoomLevel", 20);
    const int32_t saved[2] = {ThemeColors[0], ThemeColors[33]};
    ThemeColors[0] = 0x102030;
    ThemeColors[33] = 0x405060;
    v->ApplyStyle();
    ThemeColors[0] = saved[0];
    ThemeColors[33] = saved[1];
    EXPECT_EQ(g_KLineMode, 1);
    EXPECT_EQ(g_MaOnK, 0);
    EXPECT_EQ(g_AntiAlias, 0);
    EXPECT_EQ(g_ReverseSub, reverse) << "read once, by the first view";
    EXPECT_EQ(v->zoomLevel, 16u) << "read by the constructor only";
    EXPECT_EQ(COLORREF(v->Panel2->Color), COLORREF(0x102030));
    EXPECT_EQ(COLORREF(v->DrawGrid1->FixedColor), COLORREF(0x405060));
    EXPECT_EQ(COLORREF(v->PanelLabels[9]->Font->Color), COLORREF(0x102030 ^ 0xFFFFFF)) << "Label11";
    EXPECT_EQ(COLORREF(v->PanelLabels[18]->Font->Color), COLORREF(0x102030 ^ 0xFFFFFF)) << "Label20";
    settings->SetInt(2, "Parameter", "KLineMode", 0);
    settings->SetInt(2, "Parameter", "MaOnK", 1);
    settings->SetInt(2, "Parameter", "AntiAlias", 1);
    v->ApplyStyle();
    EXPECT_EQ(g_KLineMode, 0);
}

TEST_F(KLineChart, VisibleWindowFollowsTheNewestBarsAndFixedIndexesOutliveNoReload)
{
    DayFile("cu01", Days(Day(2020, 1, 1), 1000));
    TTechForm* v = Plot600(cu);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->barCount, 1000u);
    ASSERT_EQ(v->timeAxisCount, 1000u);
    EXPECT_EQ(v->PlotWidth(), 600);
    EXPECT_EQ(v->zoomLevel, 16u);
    EXPECT_EQ(v->GetFirstVisibleBar(), 907);
    EXPECT_EQ(v->GetVisibleBarCount(), 93) << "not the 100 that fit";
    v->firstBar = 0;
    v->zoomLevel = 0;
    EXPECT_EQ(v->GetVisibleBarCount(), 1000);
    v->zoomLevel = 16;

    // A reload to 50 bars: indexes past the new end let go, others stay.
    v->firstBar = 907;
    v->cursorBar = 20;
    DayFile("cu01", Days(Day(2020, 1, 1), 50));
    GetDataAgent(v->barAgent)->Reload();
    EXPECT_EQ(v->timeAxisCount, 50u);
    EXPECT_EQ(v->firstBar, -1);
    EXPECT_EQ(v->cursorBar, -1) << "the render finds the cursor bar from the mouse";
    v->cursorBar = 20;
    EXPECT_TRUE(v->LoadBars(false, false, 2));
    EXPECT_EQ(v->cursorBar, 20);
    EXPECT_EQ(v->GetFirstVisibleBar(), 0);
    EXPECT_EQ(v->GetVisibleBarCount(), 50);
    v->cursorBar = 50;
    EXPECT_TRUE(v->LoadBars(false, false, 2));
    EXPECT_EQ(v->cursorBar, -1);

    // Zoom 0 fits 1200 slots in 600 pixels.
    DayFile("cu01", Days(Day(2019, 1, 1), 1300));
    GetDataAgent(v->barAgent)->Reload();
    v->zoomLevel = 0;
    v->firstBar = 0;
    EXPECT_EQ(v->GetVisibleBarCount(), 1200);

    // No bars: nothing shows.
    DayFile("cu01", {});
    GetDataAgent(v->barAgent)->Reload();
    v->firstBar = -1;
    EXPECT_EQ(v->timeAxisCount, 0u);
    EXPECT_EQ(v->GetFirstVisibleBar(), 0);
    EXPECT_EQ(v->GetVisibleBarCount(), 0);
}

TEST_F(KLineChart, ALongerSeriesThanTheBarBufferRegrowsIt)
{
    MaxDataRecords = 2000;
    DayFile("cu01", Days(Day(2010, 1, 1), 30));
    TTechForm* v = Open(cu, 500, 300);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->barCount, 30u);
    EXPECT_EQ(v->barCapacity, 2000u);
    // The limit is raised while the view runs: the series outgrows the buffer
    // (the pool reads its files through a block it makes again for the new limit).
    MaxDataRecords = 15000;
    FreeBarScratchBuffer();
    const std::vector<PACKTIME> times = Days(Day(2010, 1, 1), 2500);
    DayFile("cu01", times);
    GetDataAgent(v->barAgent)->Reload();
    ASSERT_EQ(v->barCount, 2500u);
    EXPECT_GE(v->barCapacity, 2500u);
    EXPECT_EQ(v->bars[2499].time, times[2499]);
    EXPECT_EQ(v->timeAxis[2499], times[2499]);
}

TEST_F(KLineChart, OverlaysMergeIntoTheAxisAndASpreadPartnerDoesNot)
{
    const std::vector<PACKTIME> own = Days(Day(2024, 1, 1), 4);  // 1-4 January
    DayFile("cu01", own);
    // The overlay has 2 and 3 January and one more day, 6 January.
    DayFile("al01", {Day(2024, 1, 2), Day(2024, 1, 3), Day(2024, 1, 6)});
    TTechForm* v = Open(cu, 500, 300);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->timeAxisCount, 4u);
    auto* o = new COverlappedStock();
    o->stock = al;
    o->index = new CVmIndex();
    v->overlays = o;
    v->SubscribeData(0, true);
    ASSERT_NE(o->barAgent, -1);
    EXPECT_EQ(Listings(v, o->barAgent), 1);
    ASSERT_TRUE(v->LoadBars(false, false, 2));
    ASSERT_EQ(v->timeAxisCount, 5u);
    EXPECT_EQ(std::vector<PACKTIME>(v->timeAxis, v->timeAxis + 5),
              (std::vector<PACKTIME>{own[0], own[1], own[2], own[3], Day(2024, 1, 6)}));

    // The same overlay as a spread partner: the chart's own times only.
    delete o->index;
    o->index = nullptr;
    ASSERT_TRUE(v->LoadBars(false, false, 2));
    EXPECT_EQ(v->timeAxisCount, 4u);
}

TEST_F(KLineChart, SubscriptionsFollowTheInstrumentAndEndWithTheView)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 5));
    DayFile("al01", Days(Day(2024, 2, 1), 7));
    TTechForm* v = Open(cu, 500, 300);
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->codeText, "CU01");
    EXPECT_STREQ(v->stockCode, "cu01");
    EXPECT_EQ(v->stockInfo, GetStockInfo(cu));
    for (int agent : {v->barAgent, v->TrendAgent, v->RecentTickAgent}) EXPECT_EQ(Listings(v, agent), 1) << agent;
    EXPECT_EQ(v->TickAgent, -1) << "no big-order filter";
    EXPECT_EQ(GetDataAgent(v->barAgent)->kind, AGENT_DAYS);

    // Three instrument changes: each series lists the window once.
    for (const STKPTR& s : {al, cu, al}) v->Notify(NOTIFY_SHOW_STOCK, s, 0, 0);
    EXPECT_EQ(v->barCount, 7u);
    std::vector<int> held = {v->barAgent, v->TrendAgent, v->RecentTickAgent};
    for (int agent : held) {
        EXPECT_EQ(Listings(v, agent), 1) << agent;
        EXPECT_EQ(GetDataAgent(agent)->stock.index, al.index);
    }
    int listed = 0;
    for (int i = 0; i < GetDataAgentCount(); ++i) listed += Listings(v, i);
    EXPECT_EQ(listed, 3) << "nothing of the earlier instruments is left";

    // A big-order threshold above 1 takes the day's ticks; 0 or 1 lets them go.
    ConfigureMgr* settings = ConfigureMgr::Instance();
    settings->SetInt(3, "UI", "BVEnabled", 1);
    settings->SetInt(3, "UI", "BigVol", 5);
    v->SubscribeData(0, false);
    ASSERT_NE(v->TickAgent, -1);
    auto tickListings = [&] {
        int n = 0;
        for (int i = 0; i < GetDataAgentCount(); ++i)
            if (const CDataAgent* a = GetDataAgent(i); a && a->kind == AGENT_TICKS) n += Listings(v, i);
        return n;
    };
    EXPECT_EQ(tickListings(), 1);
    for (int32_t threshold : {1, 0}) {
        settings->SetInt(3, "UI", "BigVol", threshold);
        v->SubscribeData(0, false);
        EXPECT_EQ(v->TickAgent, -1);
        EXPECT_EQ(tickListings(), 0);
    }

    // An instrument without a record subscribes nothing and keeps every index.
    held = {v->barAgent, v->TrendAgent, v->RecentTickAgent, v->TickAgent};
    v->attr.stock = STKPTR(0, 0, 77);
    v->SubscribeData(0, true);
    EXPECT_EQ(v->stockInfo, nullptr);
    EXPECT_EQ((std::vector<int>{v->barAgent, v->TrendAgent, v->RecentTickAgent, v->TickAgent}), held);
    v->attr.stock = al;

    // Mode 1 without a bar series reloads the trend series.
    const int bar = v->barAgent;
    CDataAgent::Unsubscribe(bar, intptr_t(v->GetHandle()), AGENT_BY_WINDOW);
    v->barAgent = -1;
    SpyOn(v->GetHandle());
    v->SubscribeData(1, false);
    SpyOff(v->GetHandle());
    std::vector<LPARAM> reloaded;
    for (const Spied& m : g_spied)
        if (m.wParam == AGENT_RELOADED) reloaded.push_back(m.lParam);
    EXPECT_EQ(reloaded, (std::vector<LPARAM>{v->RecentTickAgent, v->TrendAgent}));

    // Closing lets go of every series.
    HWND window = v->GetHandle();
    delete harness;
    harness = nullptr;
    for (int i = 0; i < GetDataAgentCount(); ++i) {
        const CDataAgent* a = GetDataAgent(i);
        for (int k = 0; a && k < a->windowCount; ++k) EXPECT_NE(a->windows[k], window) << i;
    }
}

TEST_F(KLineChart, SeriesMessagesOfThePoolLoadComputeOrOnlyShowProgress)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 5));
    TTechForm* v = Open(cu, 500, 300, RecordBytes(2, {"K", "VOL"}, {}));
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->barCount, 5u);
    CVmIndex* volume = v->panes[1];
    ASSERT_EQ(volume->computedBars, 5u);
    const uint32_t epoch = volume->epoch;

    // A history reply on its way: only the progress.
    DayFile("cu01", Days(Day(2024, 1, 1), 8));
    NotifyAgentsOfHistory(cu, AGENT_DAYS, 1, 37, 0);
    EXPECT_EQ(v->loadProgress, 37u);
    EXPECT_EQ(v->barCount, 5u) << "no load";
    EXPECT_EQ(volume->epoch, epoch) << "no computation";
    EXPECT_EQ(v->pendingIncremental, 0);

    // The series rebuilt from the reply: live data, computed incrementally.
    NotifyAgentsOfHistory(cu, AGENT_DAYS, 1, AGENT_REBUILT, 0);
    EXPECT_EQ(v->loadProgress, 100u);
    EXPECT_EQ(v->barCount, 8u);
    EXPECT_EQ(v->pendingIncremental, 1);
    EXPECT_EQ(v->pendingWholeSeries, 1);
    EXPECT_EQ(v->panes[0]->computedBars, 8u) << "the main pane at once";
    EXPECT_EQ(volume->computedBars, 5u) << "sub-panes wait for the timer";

    v->Notify(NOTIFY_REFRESH, cu, 3, 0);
    EXPECT_EQ(volume->computedBars, 8u);
    EXPECT_EQ(volume->epoch, epoch) << "incremental";
    EXPECT_EQ(v->pendingIncremental, 0);
    v->pendingIncremental = v->pendingWholeSeries = 1;

    // Reloaded: computed in full; the pending work stays due.
    DayFile("cu01", Days(Day(2024, 1, 1), 9));
    NotifyAgentsOfHistory(cu, AGENT_DAYS, 1, AGENT_RELOADED, 0);
    EXPECT_EQ(v->barCount, 9u);
    EXPECT_GT(volume->epoch, epoch);
    EXPECT_EQ(v->pendingIncremental, 1);
    // The timer's deferred round does the due work once.
    v->Notify(NOTIFY_REFRESH, cu, 3, 0);
    EXPECT_EQ(v->pendingIncremental, 0);
    EXPECT_EQ(v->pendingWholeSeries, 0);

    // The side panel's series change the side panel only.
    DayFile("cu01", Days(Day(2024, 1, 1), 11));
    const uint32_t before = volume->epoch;
    for (int agent : {v->RecentTickAgent, v->TrendAgent}) {
        SendMessageA(v->GetHandle(), WM_DATA_AGENT, AGENT_RELOADED, agent);
        EXPECT_EQ(v->barCount, 9u) << agent;
        EXPECT_EQ(volume->epoch, before) << agent;
    }
}

TEST_F(KLineChart, LiveChangesAreDrawnOnceAtTheNextPaintCycle)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 5));
    TTechForm* v = Open(cu, 500, 300, RecordBytes(2, {"K", "VOL"}, {}));
    ASSERT_NE(v, nullptr);
    auto drawn = [](void* f) { return !static_cast<TTechForm*>(f)->liveChartCycle->Pending(); };
    ASSERT_TRUE(wintest::RunUntil(drawn, v, 5000));
    wintest::Image before, waiting, after;
    ASSERT_TRUE(wintest::GrabWindow(v->GetHandle(), &before));

    // Two live changes in a row: the bars and the main pane follow each at
    // once, the picture only the cycle after them.
    DayFile("cu01", Days(Day(2024, 1, 1), 7));
    NotifyAgentsOfHistory(cu, AGENT_DAYS, 1, AGENT_REBUILT, 0);
    DayFile("cu01", Days(Day(2024, 1, 1), 8));
    NotifyAgentsOfHistory(cu, AGENT_DAYS, 1, AGENT_REBUILT, 0);
    EXPECT_EQ(v->barCount, 8u);
    EXPECT_EQ(v->panes[0]->computedBars, 8u);
    EXPECT_TRUE(v->liveChartCycle->Pending());
    ASSERT_TRUE(wintest::GrabWindow(v->GetHandle(), &waiting));
    EXPECT_EQ(waiting.pixels, before.pixels) << "not drawn before the cycle";
    ASSERT_TRUE(wintest::RunUntil(drawn, v, 5000));
    ASSERT_TRUE(wintest::GrabWindow(v->GetHandle(), &after));
    EXPECT_NE(after.pixels, before.pixels) << "the eight bars drawn";

    // A reloaded series is drawn at once.
    DayFile("cu01", Days(Day(2024, 1, 1), 4));
    NotifyAgentsOfHistory(cu, AGENT_DAYS, 1, AGENT_RELOADED, 0);
    EXPECT_FALSE(v->liveChartCycle->Pending());
    ASSERT_TRUE(wintest::GrabWindow(v->GetHandle(), &waiting));
    EXPECT_NE(waiting.pixels, after.pixels);
}

// Older bars put before the series (the page before, asked for by a scroll
// back or a zoom out) arrive as a rebuilt or a reloaded series while today's
// live bar follows the quotes. The chart then holds one continuous series
// (every date of the file and today, in order) and every slot shows its own
// bar in every pane: the indicators are computed again over every bar, not
// from where they ended, or the slots before would keep the values of other
// bars beside the newest ones.
TEST_F(KLineChart, OlderBarsBeforeTheSeriesAreComputedInFull)
{
    // Trading on Wednesday 4 September 2024; the file ends the day before.
    SetClock(sf, time_fixture::D(2024, 9, 4, 10, 5), 2);
    WriteBytes(File("SF", "trend", "cu01.tr4"), TrendFile(time_fixture::D(2024, 9, 4, 9, 30), 150, {{151, 5}, {152, 6}}));
    STKREAL& q = sf->reals[0];
    q.open = 151, q.high = 153, q.low = 150, q.last = 152, q.volume = 11;
    const std::vector<PACKTIME> all = Days(Day(2024, 6, 6), 90);
    ASSERT_EQ(all.back(), Day(2024, 9, 3));
    std::vector<PACKTIME> expected = all;
    expected.push_back(Day(2024, 9, 4));
    const std::vector<PACKTIME> newest(all.end() - 30, all.end());
    DayFile("cu01", newest);
    TTechForm* v = Open(cu, 500, 300, RecordBytes(2, {"K", "VOL"}, {}));
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->barCount, 31u) << "the file's 30 and today's";
    // One series of every date in order; in both panes every bar's own values.
    auto continuous = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(v->barCount, expected.size());
        ASSERT_EQ(v->timeAxisCount, expected.size());
        const CVmIndexVariable* k = nullptr;
        for (int32_t i = 0; i < v->panes[0]->GetVariableCount() && !k; ++i)
            if (v->panes[0]->GetVariable(i)->kind == VMKIND_KSTICK) k = v->panes[0]->GetVariable(i);
        ASSERT_NE(k, nullptr);
        const CVmIndexVariable* volume = v->panes[1]->GetVariable(0);
        ASSERT_NE(volume, nullptr);
        ASSERT_EQ(v->panes[0]->computedBars, expected.size());
        ASSERT_EQ(v->panes[1]->computedBars, expected.size());
        const auto* kept = static_cast<const BARDATA*>(k->values);
        for (uint32_t j = 0; j < expected.size(); ++j) {
            EXPECT_EQ(v->bars[j].time, expected[j]) << j;
            EXPECT_EQ(v->timeAxis[j], expected[j]) << j;
            EXPECT_EQ(kept[j].time, expected[j]) << j;
            EXPECT_EQ(kept[j].close, v->bars[j].close) << j;
            EXPECT_DOUBLE_EQ(volume->GetValue(j), v->bars[j].volume) << j;
        }
    };
    for (const WPARAM how : {AGENT_REBUILT, AGENT_RELOADED}) {
        SCOPED_TRACE(how);
        q.last = 154, q.high = 154, q.volume = 12;
        NotifyAgentsOfQuote(cu, q, QUOTE_NEW_TRADE);
        DayFile("cu01", all);
        NotifyAgentsOfHistory(cu, AGENT_DAYS, 1, how, 0);
        q.last = 155, q.high = 155, q.volume = 13;
        NotifyAgentsOfQuote(cu, q, QUOTE_NEW_TRADE);
        v->Notify(NOTIFY_REFRESH, cu, 3, 0);
        continuous("as it arrived");
        // Back to the oldest bars, then zoomed out until all show.
        wintest::PressKey(v->GetHandle(), VK_LEFT, false, true);
        wintest::PressKey(v->GetHandle(), VK_LEFT, false, true);
        for (int k = 0; k < 16; ++k) wintest::PressKey(v->GetHandle(), VK_DOWN, false, false);
        EXPECT_EQ(v->GetFirstVisibleBar(), 0);
        EXPECT_EQ(v->GetVisibleBarCount(), int32_t(expected.size()));
        continuous("scrolled back and zoomed out");
        EXPECT_EQ(v->bars[90].close, 155) << "today's bar follows the quote";
        // The next round starts from the 30 newest again.
        DayFile("cu01", newest);
        NotifyAgentsOfHistory(cu, AGENT_DAYS, 1, AGENT_RELOADED, 0);
        ASSERT_EQ(v->barCount, 31u);
        v->zoomLevel = 16;
        v->firstBar = -1;
    }
}

TEST_F(KLineChart, InstrumentNoticesLinkTheChartsAndAskForHistory)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 5));
    DayFile("al01", Days(Day(2024, 1, 1), 6));
    TTechForm* v = Open(cu, 500, 300);
    ASSERT_NE(v, nullptr);
    harness->main.seen.clear();
    harness->host.calls.clear();
    recorded.bars.clear();

    // Its own instrument: nothing.
    v->Notify(NOTIFY_SHOW_STOCK, cu, 3, 0);
    wintest::RunFor(10);
    EXPECT_TRUE(Seen(WM_USER + 1500, WM_USER + 1700).empty());
    EXPECT_TRUE(recorded.bars.empty());

    // Another, the sub-window not active: no order contract.
    v->active = 0;
    v->Notify(NOTIFY_SHOW_STOCK, al, 4, 0);
    EXPECT_EQ(Seen(WM_USER + 1500, WM_USER + 1700), (std::vector<UINT>{WM_USER + 1527})) << "sent at once";
    wintest::RunFor(10);
    EXPECT_EQ(Seen(WM_USER + 1500, WM_USER + 1700), (std::vector<UINT>{WM_USER + 1527, WM_USER + 1602}));
    EXPECT_EQ(v->attr.stock, al);
    EXPECT_EQ(v->attr.blockId, 4u);
    EXPECT_EQ(v->barCount, 6u);
    EXPECT_TRUE(harness->host.calls.empty());
    const bool askedOlder = std::any_of(recorded.bars.begin(), recorded.bars.end(), [&](const BarRequest& r) {
        return r.market == al.market && r.index == al.index && r.older == 1;
    });
    EXPECT_TRUE(askedOlder) << "history of the new instrument";

    // Active: the order panel takes the instrument.
    v->active = 1;
    v->Notify(NOTIFY_SHOW_STOCK, cu, 0, 0);
    EXPECT_EQ(harness->host.calls, (std::vector<std::string>{"contract 0:0 1"}));
}

TEST_F(KLineChart, NoticesPostPageKeysAndReloadTheirOwnInstrument)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 5));
    TTechForm* v = Open(cu, 500, 300, RecordBytes(2, {"K", "VOL"}, {}));
    ASSERT_NE(v, nullptr);
    SpyOn(v->GetHandle());
    struct Case {
        int32_t code, p1;
        std::vector<std::pair<UINT, WPARAM>> keys;
    };
    for (const Case& c : {Case{NOTIFY_REFRESH, 0, {{WM_KEYDOWN, VK_NEXT}, {WM_KEYUP, VK_NEXT}}},
                          Case{NOTIFY_REFRESH, 2, {}},
                          Case{NOTIFY_ZOOM, 1, {{WM_KEYDOWN, VK_UP}, {WM_KEYUP, VK_UP}}},
                          Case{NOTIFY_ZOOM, -1, {{WM_KEYDOWN, VK_DOWN}, {WM_KEYUP, VK_DOWN}}}}) {
        SCOPED_TRACE(c.code * 100 + c.p1);
        g_spied.clear();
        v->Notify(c.code, cu, c.p1, 0);
        wintest::RunFor(10);
        std::vector<std::pair<UINT, WPARAM>> keys;
        for (const Spied& m : g_spied) keys.push_back({m.msg, m.wParam});
        EXPECT_EQ(keys, c.keys);
    }
    SpyOff(v->GetHandle());

    // The weight file of another instrument: nothing; of its own: all again.
    DayFile("cu01", Days(Day(2024, 1, 1), 7));
    GetDataAgent(v->barAgent)->BuildBars(true, 0, 0);
    const uint32_t epoch = v->panes[1]->epoch;
    v->Notify(NOTIFY_REPAINT_STOCK, al, 0, 0);
    v->Notify(NOTIFY_RELOAD_BARS, al, 0, 0);
    EXPECT_EQ(v->barCount, 5u);
    EXPECT_EQ(v->panes[1]->epoch, epoch);
    v->Notify(NOTIFY_RELOAD_BARS, cu, 0, 0);
    EXPECT_EQ(v->barCount, 7u);
    EXPECT_GT(v->panes[1]->epoch, epoch) << "computed in full";
}

// Steps run inside the menu loop; the menu closes after 3 s whatever happens.
std::function<void()> g_steps;
UINT_PTR g_safety = 0;
void WhileMenuOpen(std::function<void()> steps)
{
    g_steps = std::move(steps);
    SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        auto s = std::move(g_steps);
        g_steps = nullptr;
        if (s) s();
    });
    g_safety = SetTimer(nullptr, 0, 3000, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        EndMenu();
    });
}

TEST_F(KLineChart, PeriodPopupShowsThePeriodItemsAndRunsThePickedOne)
{
    TTechForm* v = Open(cu, 500, 300);
    ASSERT_NE(v, nullptr);
    std::vector<std::string> clicked;
    for (int i = 0; i < v->N1->Count; ++i) {
        TMenuItem* item = v->N1->Items[i];
        item->OnClick = [&clicked, item](TObject*) { clicked.push_back(std::string(item->Caption)); };
    }
    ASSERT_EQ(v->N1->Count, 14);
    // The second item, chosen with the keys.
    HWND owner = v->GetHandle();
    WhileMenuOpen([owner] {
        wintest::PressKey(owner, VK_DOWN);
        wintest::PressKey(owner, VK_DOWN);
        wintest::PressKey(owner, VK_RETURN);
    });
    SendMessageA(owner, WM_KLINE_PERIOD_MENU, 0, MAKELPARAM(40, 40));
    KillTimer(nullptr, g_safety);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], std::string(v->N1->Items[1]->Caption));

    // Dismissed: nothing runs and nothing changes.
    clicked.clear();
    const uint8_t period = v->attr.period;
    WhileMenuOpen([owner] { wintest::PressKey(owner, VK_ESCAPE); });
    SendMessageA(owner, WM_KLINE_PERIOD_MENU, 0, MAKELPARAM(40, 40));
    KillTimer(nullptr, g_safety);
    EXPECT_TRUE(clicked.empty());
    EXPECT_EQ(v->attr.period, period);
}

}  // namespace

namespace {

TEST_F(KLineChart, HoverTipsStayOnTheMainWindow)
{
    TTechForm* v = Open(cu, 500, 300);
    ASSERT_NE(v, nullptr);
    HWND main = harness->main.window;
    auto tipRect = [main] {
        RECT r{};
        HWND tip = GetWindow(main, GW_CHILD);
        if (!tip || !IsWindowVisible(tip)) return RECT{-1, -1, -1, -1};
        GetWindowRect(tip, &r);
        POINT corner{r.left, r.top};
        ScreenToClient(main, &corner);
        return RECT{corner.x, corner.y, corner.x + (r.right - r.left), corner.y + (r.bottom - r.top)};
    };
    POINT origin{0, 0};
    ClientToScreen(v->GetHandle(), &origin);
    // Room enough: 21 pixels below the point.
    SetWindowPos(main, nullptr, 0, 0, 1200, 900, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    v->ShowHoverTip("提示", 40, 30);
    RECT r = tipRect();
    EXPECT_EQ(r.left, origin.x + 40);
    EXPECT_EQ(r.top, origin.y + 30 + 21);
    const int w = r.right - r.left, h = r.bottom - r.top;
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    // Past the main window's right and bottom: above the point and to its left.
    SetWindowPos(main, nullptr, 0, 0, origin.x + 40 + w - 1, origin.y + 30 + 21 + h - 1,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    v->ShowHoverTip("提示", 40, 30);
    r = tipRect();
    EXPECT_EQ(r.left, std::max(0, int(origin.x) + 40 - w));
    EXPECT_EQ(r.top, std::max(0, int(origin.y) + 30 + 21 - h - 22));
    // No text: hidden.
    v->ShowHoverTip("", 40, 30);
    EXPECT_EQ(tipRect().left, -1);
}

}  // namespace

namespace {

TEST_F(KLineChart, MouseLeaveCursorAndIntervalMessages)
{
    TTechForm* v = Open(cu, 500, 300);
    ASSERT_NE(v, nullptr);
    HWND h = v->GetHandle();
    // The cursor of the current index, on the view's own window only.
    v->cursorIndex = 6;
    EXPECT_EQ(SendMessageA(h, WM_SETCURSOR, WPARAM(h), 0), 1);
    EXPECT_EQ(GetCursor(), v->cursors[6]);
    // Leaving: only while armed.
    v->tipX = v->tipY = 7;
    v->mouseX = v->mouseY = 9;
    SendMessageA(h, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(v->tipX, 7) << "not armed";
    v->leaveTracking = 1;
    v->crossHair = 1;
    v->crossX = v->crossY = 30;
    SendMessageA(h, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(v->cursorIndex, 0u);
    EXPECT_EQ(v->leaveTracking, 0);
    EXPECT_EQ((std::vector<int32_t>{v->tipX, v->tipY, v->mouseX, v->mouseY, v->crossX, v->crossY}),
              (std::vector<int32_t>(6, -1)));
    // The interval dialog's times, by value, replace a selection being dragged.
    PACKTIME start = Day(2024, 1, 2), end = Day(2024, 1, 5);
    v->selecting = v->selectionShown = 1;
    SendMessageA(h, WM_KLINE_SHOW_INTERVAL, WPARAM(start), LPARAM(end));
    ASSERT_NE(v->zoneStart, nullptr);
    ASSERT_NE(v->zoneEnd, nullptr);
    start = end = 0;  // the sender's variables are not the chart's
    EXPECT_EQ(*v->zoneStart, Day(2024, 1, 2));
    EXPECT_EQ(*v->zoneEnd, Day(2024, 1, 5));
    EXPECT_EQ(v->selecting, 0);
    EXPECT_EQ(v->selectionShown, 0);
    SendMessageA(h, WM_KLINE_SHOW_INTERVAL, 0, 0);
    EXPECT_EQ(v->zoneStart, nullptr);
}

}  // namespace
