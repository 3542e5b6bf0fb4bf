// The trend chart's data on Qt's offscreen platform: the main window's
// notices, the overlay chain and the forced reload over a real program tree
// with a fake clock. The chart's history loaders are recorded so that the
// days a notice reloads can be told apart.
#include "../views/page_harness.h"
#include "trend_fixture.h"

#include "formula/formula_helpers.h"
#include "foundation/configure_mgr.h"
#include "marketdata/data_agent.h"
#include "marketdata/info_client_link.h"
#include "marketdata/market_info.h"
#include "platform/system/clock.h"
#include "platform/windows/keys.h"
#include "trendchart/rend_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace trend_fixture;

namespace {

// The chart with its history loaders and its painter recorded, and the keys
// it posts to itself.
class ProbedTrend : public TRendForm {
public:
    using TRendForm::TRendForm;
    // Both loader overrides append here in call order, so a test can check which days were loaded
    // and also that the instrument comes before its overlays.
    std::vector<std::pair<const _TickData*, int32_t>> loaded;  // day and slot (-1 the instrument)
    std::vector<STKPTR> overlaysLoaded;
    std::vector<std::pair<UINT, WPARAM>> keys;
    // The answer RefreshChart gives. Setting it to false plays a chart that cannot be drawn,
    // without having to build data that really fails.
    bool drawable = true;

    // Only a count is returned, no minutes are written. The 12 turns up again as the day's
    // GetMinuteCount(), which shows that the caller stores this result.
    int32_t LoadHistoryDay(_TickData* day, int32_t) override
    {
        loaded.emplace_back(day, -1);
        return 12;
    }
    int32_t LoadOverlayHistoryDay(_TickData* day, int32_t, const STKPTR& overlay, int32_t slot) override
    {
        loaded.emplace_back(day, slot);
        overlaysLoaded.push_back(overlay);
        return 7;
    }
    // The base refresh still runs with all its effects; only its result is dropped, so a test does
    // not depend on whether the real layout succeeds.
    bool RefreshChart(bool reload) override
    {
        TRendForm::RefreshChart(reload);
        return drawable;
    }

protected:
    void WndProc(TMessage& m) override
    {
        // Keys stop here after being recorded. Passed on, they would make the form act on them,
        // and the requests a test counts would no longer come from the notice alone.
        if (m.Msg == WM_KEYDOWN || m.Msg == WM_KEYUP) {
            keys.emplace_back(m.Msg, m.WParam);
            m.Result = 0;
            return;
        }
        TRendForm::WndProc(m);
    }
};

// Shared by all tests of this file and never set back: it only grows, so a time remembered by an
// earlier test always lies in the past.
DWORD fakeTick = 0;
DWORD FakeTick() { return fakeTick; }

// Handlers that do nothing: with kLink installed the chart finds a client to ask, but no data ever
// arrives.
void NoRequest(const STKPTR&, uint32_t) {}
void NoRecentRequest(const STKPTR&, int32_t, uint32_t) {}
void NoHistoryRequest(const STKPTR&, const DATETIME&, uint32_t) {}
// Filled inside a lambda so that the link itself can be const. The braces on l value-initialise it
// before the four handlers are set.
const InfoClientLink kLink = [] {
    InfoClientLink l{};
    l.requestTicks = NoRequest;
    l.requestRecentTicks = NoRecentRequest;
    l.requestTrend = NoRequest;
    l.requestHistoryTrend = NoHistoryRequest;
    return l;
}();

// The main window: what the chart sends and posts to it, with wParam.
class MainWindowProbe : public EWnd {
public:
    std::vector<std::pair<UINT, WPARAM>> seen;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // Only messages from WM_USER upwards are kept. Creation, sizing and painting messages
        // would otherwise get into the list and spoil the checks that it is empty or holds exactly
        // one entry.
        if (msg >= WM_USER) seen.emplace_back(msg, wParam);
        return EWnd::WindowProc(msg, wParam, lParam);
    }
};

class TrendData : public TrendTree {
protected:
    void SetUp() override
    {
        TrendTree::SetUp();
        RegisterTrendChartView();
        // Has to follow RegisterTrendChartView: this maker takes the place of the regular one for
        // the same view kind, so that the page creates a ProbedTrend. Open relies on it with its
        // dynamic_cast.
        RegisterViewMaker(VIEW_KIND_TREND, [](TMultiViewMain* page, VIEW_ATTR_15* a, MVCDATA_16* record,
                                              ViewHistory* history, PageNode* node, uint8_t) -> TMultiViewChild* {
            return new ProbedTrend(page, a, record, history, node);
        });
        harness = new page_harness::Page();
        // The window must exist before its handle is given to the host as the main window.
        probe.Create(0, WS_POPUP, 0, 0, 10, 10, nullptr);
        harness->host.main = probe.window;
        // Far from any earlier test's reload, so the shared throttle is clear.
        fakeTick += 1000000;
        // From here on the tick source stands still unless a test adds to fakeTick. Window timers
        // are not affected and keep running on the real clock.
        SetTickSource(FakeTick);
    }
    void TearDown() override
    {
        SetTickSource(nullptr);
        // Reset here as well as in the test, because a failed ASSERT leaves the test body before
        // its own reset.
        InstrumentFlipping = 0;
        // The page goes before the probe window, so its views are destroyed while the main window
        // they may send to still exists.
        delete harness;
        harness = nullptr;
        probe.Destroy();
        TrendTree::TearDown();
    }
    // Replaces the page's first view by a trend chart. The result is null if another kind of view
    // came up, so each test asserts on it before use.
    ProbedTrend* Open(const STKPTR& stock, uint32_t flags = 0)
    {
        TMultiViewChild* top = harness->page->root->first->window;
        VIEW_ATTR_15 a;
        a.viewKind = VIEW_KIND_TREND;
        a.stock = stock;
        a.viewFlags = flags;
        auto* view = dynamic_cast<ProbedTrend*>(harness->page->ChangeView(top->pageNode, &a, false, 1, false));
        // An EXPECT, since gtest's ASSERT macros can only be used in functions returning void.
        EXPECT_NE(view, nullptr);
        if (view) {
            view->SetBounds(0, 0, 600, 300);
            // The repaint timer never comes due by itself (a tick the test
            // wants it calls): on the real clock its redraw would add a
            // "reload" to whatever a test counts once the machine is slow.
            view->Timer1->Interval = 24u * 3600 * 1000;
        }
        // Lets the messages of opening and sizing run out before the records are cleared, so that
        // a test counts only what it causes itself. The lists loaded, overlaysLoaded and keys are
        // not cleared here.
        wintest::RunFor(20);
        if (view) view->requests.clear();
        probe.seen.clear();
        return view;
    }
    // Message and wParam must both match: a WM_REBUILD_SUBSCRIPTION with wParam 1 is not counted
    // by the default call.
    int Seen(UINT msg, WPARAM wParam = 0) const
    {
        return int(std::count(probe.seen.begin(), probe.seen.end(), std::make_pair(msg, wParam)));
    }
    static int Count(const TRendForm* v, const std::string& request)
    {
        return int(std::count(v->requests.begin(), v->requests.end(), request));
    }
    static int ChainLength(const TRendForm* v)
    {
        int n = 0;
        for (const COverlappedStock* o = v->Overlays; o; o = o->next) ++n;
        return n;
    }

    page_harness::Page* harness = nullptr;
    MainWindowProbe probe;
    // These are positions in the tree that TrendTree sets up. The tests expect cu to be cu2409 and
    // al to be al2409, so another order there breaks the code and cache file checks.
    const STKPTR cu{1, 0, 0};
    const STKPTR al{1, 0, 1};
    const STKPTR index{0, 0, 0};
    const STKPTR share{0, 1, 3};
};

constexpr UINT kLinkCharts = WM_USER + 1527;

TEST_F(TrendData, ShowingAnInstrumentReloadsAndTellsTheMainWindowUnlessItIsTheOwn)
{
    ProbedTrend* v = Open(cu);
    ASSERT_NE(v, nullptr);
    v->Notify(NOTIFY_SHOW_STOCK, cu, 0, 0);
    Deliver();
    EXPECT_TRUE(v->requests.empty()) << "the own instrument changes nothing";
    EXPECT_EQ(Seen(kLinkCharts), 0);
    EXPECT_EQ(Seen(WM_REBUILD_SUBSCRIPTION), 0);

    // The value 5 has to arrive as the view's blockId.
    v->Notify(NOTIFY_SHOW_STOCK, al, 5, 0);
    Deliver();
    EXPECT_EQ(v->attr.stock.index, al.index);
    EXPECT_EQ(v->attr.blockId, 5u);
    EXPECT_STREQ(v->StockCode, "al2409");
    // The order counts: the view subscribes to the new instrument first and then reloads.
    EXPECT_EQ(v->requests, (std::vector<std::string>{"subscribe 0", "reload"}));
    EXPECT_EQ(Seen(kLinkCharts), 1);
    EXPECT_EQ(Seen(WM_REBUILD_SUBSCRIPTION), 1);
    EXPECT_NE(v->TrendAgent, -1);
    EXPECT_NE(v->RecentTickAgent, -1);
    EXPECT_EQ(v->TickAgent, -1) << "no big-trade filter, side page or lightning chart";

    // While instruments are flipped the main window rebuilds once at the end.
    probe.seen.clear();
    InstrumentFlipping = 1;
    v->Notify(NOTIFY_SHOW_STOCK, cu, 0, 0);
    Deliver();
    EXPECT_EQ(Seen(kLinkCharts), 1);
    EXPECT_EQ(Seen(WM_REBUILD_SUBSCRIPTION), 0);
    InstrumentFlipping = 0;

    // An index shown from the lightning chart comes up as minutes.
    v->attr.viewFlags = TREND_LIGHTNING_MODE | TREND_TICK_DETAIL_PAGE;
    v->Notify(NOTIFY_SHOW_STOCK, index, 0, 0);
    EXPECT_EQ(v->attr.viewFlags, 0u);
    EXPECT_FALSE(v->IsTickMode());
}

TEST_F(TrendData, TheLightningChartAndTheBigTradeFilterHoldTheTickSeries)
{
    ProbedTrend* v = Open(cu, TREND_LIGHTNING_MODE);
    ASSERT_NE(v, nullptr);
    v->attr.viewFlags = TREND_LIGHTNING_MODE;
    v->SubscribeData(0);
    EXPECT_NE(v->TickAgent, -1);
    // SubscribeData works in both directions. Called again without the flag, it must release the
    // tick series it took before, not just skip taking it.
    v->attr.viewFlags = 0;
    v->SubscribeData(0);
    EXPECT_EQ(v->TickAgent, -1);
    ConfigureMgr* settings = ConfigureMgr::Instance();
    settings->SetInt(3, "UI", "BVEnabled", 1);
    // With the filter switched on, a threshold of 1 still holds no ticks; 2 is the smallest of the
    // two values that does.
    for (const auto& [threshold, held] : {std::pair{1, false}, std::pair{2, true}}) {
        settings->SetInt(3, "UI", "BigVol", threshold);
        v->SubscribeData(0);
        EXPECT_EQ(v->TickAgent != -1, held) << threshold;
    }
    // The settings object is shared by the whole process, so the filter is switched off again for
    // later tests.
    settings->SetInt(3, "UI", "BVEnabled", 0);
    EXPECT_EQ(v->TickChart.firstTick, -1);
}

TEST_F(TrendData, CyclingAndZoomNoticesPostKeysToTheView)
{
    ProbedTrend* v = Open(cu);
    ASSERT_NE(v, nullptr);
    const std::vector<std::pair<UINT, WPARAM>> none;
    struct Case {
        int32_t code, value;
        std::vector<std::pair<UINT, WPARAM>> keys;
    } cases[] = {
        {NOTIFY_REFRESH, 0, {{WM_KEYDOWN, VK_NEXT}, {WM_KEYUP, VK_NEXT}}},
        {NOTIFY_REFRESH, 1, none},
        {NOTIFY_REFRESH, 2, none},
        {NOTIFY_ZOOM, 1, {{WM_KEYDOWN, VK_UP}}},
        {NOTIFY_ZOOM, -1, {{WM_KEYDOWN, VK_DOWN}}},
        {NOTIFY_ZOOM, 3, none},
        {NOTIFY_BLOCK_CHANGED, 0, none},
    };
    // The keys are posted, not sent, so they reach WndProc only in Deliver. A refresh with value 0
    // gives a key press and its release, a zoom step only the press, and other values give no key.
    for (const Case& c : cases) {
        v->keys.clear();
        v->Notify(c.code, cu, c.value, 0);
        Deliver();
        EXPECT_EQ(v->keys, c.keys) << c.code << " " << c.value;
    }
    EXPECT_TRUE(v->requests.empty());
}

TEST_F(TrendData, StoredMinutesReloadOnlyTheDayOfThatDate)
{
    ProbedTrend* v = Open(share);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->MultiTrend.InsertHistoryDay(nullptr, 0, v->attr));
    ASSERT_TRUE(v->MultiTrend.InsertHistoryDay(nullptr, 0, v->attr));
    // Each insert puts its day in front, so the day inserted second is day 0. Both pointers are
    // taken after the last insert.
    _TickData* older = v->MultiTrend.GetDay(0);
    _TickData* newer = v->MultiTrend.GetDay(1);
    older->tradeDate.SetDate(2024, 9, 2);
    newer->tradeDate.SetDate(2024, 9, 3);

    // The packed value carries 10:30 as well, but the day is found by its date alone.
    v->Notify(NOTIFY_RELOAD_MINUTES, share, int32_t(MakePackTime(2024, 9, 3, 10, 30)), 0);
    // An ASSERT, because front() below must not be called on an empty list.
    ASSERT_FALSE(v->loaded.empty());
    for (const auto& [day, slot] : v->loaded) EXPECT_EQ(day, newer) << "slot " << slot;
    EXPECT_EQ(v->loaded.front().second, -1);
    EXPECT_EQ(newer->GetMinuteCount(), 12);
    EXPECT_EQ(v->requests, std::vector<std::string>{"refresh"});

    v->loaded.clear();
    v->requests.clear();
    // No day has the date of the 4th: nothing is loaded, and no refresh is made either.
    v->Notify(NOTIFY_RELOAD_MINUTES, share, int32_t(MakePackTime(2024, 9, 4)), 0);
    EXPECT_TRUE(v->loaded.empty());
    EXPECT_TRUE(v->requests.empty());
}

TEST_F(TrendData, OverlaysAreAtMostSevenDistinctOthers)
{
    ProbedTrend* v = Open(cu);
    ASSERT_NE(v, nullptr);
    const STKPTR others[] = {al, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, index, {0, 0, 1}};
    // With false an overlay is only linked in and given its series, without a redraw. The calls
    // below pass true, so an accepted overlay would leave a request.
    for (const STKPTR& s : others) v->AddOverlay(s, false);
    ASSERT_EQ(ChainLength(v), 7);
    EXPECT_EQ(v->OverlaysOn, 1);
    // The overlay added first is still the head, so later ones are appended behind it.
    EXPECT_STREQ(v->Overlays->code, "AL2409") << "the code in capitals";
    for (const COverlappedStock* o = v->Overlays; o; o = o->next) EXPECT_NE(o->trendAgent, -1);

    v->AddOverlay({0, 0, 2}, true);  // an eighth
    v->AddOverlay(al, true);         // a repeat
    v->AddOverlay(cu, true);         // the own instrument
    EXPECT_EQ(ChainLength(v), 7);
    EXPECT_TRUE(v->requests.empty());
}

TEST_F(TrendData, AnOverlayRedrawsAndAFailedRedrawTakesEveryOverlayBack)
{
    ProbedTrend* v = Open(cu);
    ASSERT_NE(v, nullptr);
    v->AddOverlay(al, true);
    Deliver();
    EXPECT_EQ(ChainLength(v), 1);
    EXPECT_EQ(v->requests, (std::vector<std::string>{"subscribe 0", "reload"}));
    EXPECT_EQ(Seen(WM_REBUILD_SUBSCRIPTION), 1);
    EXPECT_EQ(v->Busy, 0);
    EXPECT_FALSE(v->Timer1->Enabled) << "no live repaint waits: the timer rests";

    // A live repaint that waited while the overlay loaded still comes.
    v->RepaintPending = 1;
    // The failure takes back more than the overlay being added: al, which was drawn without
    // trouble above, goes too, so the chain ends up empty and not one long.
    v->drawable = false;
    probe.seen.clear();
    v->AddOverlay(index, true);
    Deliver();
    EXPECT_EQ(v->Overlays, nullptr);
    EXPECT_EQ(v->OverlaysOn, 0);
    EXPECT_EQ(v->Busy, 0);
    EXPECT_TRUE(v->Timer1->Enabled);
}

TEST_F(TrendData, AnOverlayOnOneHistoryDayLoadsThatDaysHistory)
{
    ProbedTrend* v = Open(cu);
    ASSERT_NE(v, nullptr);
    // Added quietly while the live day is shown, so that al already holds slot 0 when index comes
    // in.
    v->AddOverlay(al, false);
    v->MultiTrend.Clear();
    ASSERT_TRUE(v->MultiTrend.InsertHistoryDay(nullptr, 0, v->attr));
    _TickData* day = v->MultiTrend.GetDay(0);

    v->AddOverlay(index, true);
    EXPECT_EQ(v->requests, std::vector<std::string>{"refresh"}) << "no new subscription for a history day";
    EXPECT_EQ(day->hasOverlays, 1);
    // The refresh sets the count again from the overlays' slots: both shown.
    EXPECT_EQ(day->overlayCount, 2u);
    // One new overlay loads the whole day again: first the instrument as -1, then al in slot 0 and
    // index in slot 1.
    const std::vector<std::pair<const _TickData*, int32_t>> expected{{day, -1}, {day, 0}, {day, 1}};
    EXPECT_EQ(v->loaded, expected);
    ASSERT_EQ(v->overlaysLoaded.size(), 2u);
    EXPECT_EQ(v->overlaysLoaded[1].market, index.market);
    EXPECT_EQ(v->overlaysLoaded[1].index, index.index);
}

TEST_F(TrendData, ThePickersChoiceBecomesAnOverlayAndRemovingAllSubscribesAgain)
{
    ProbedTrend* v = Open(cu);
    ASSERT_NE(v, nullptr);
    int answer = 0;
    // The lambda reads answer by reference, so one picker serves both clicks. It fills in chosen
    // even when it returns 0, which proves that the result decides and not the instrument handed
    // back.
    harness->host.picker = [&](HWND, uint16_t, const STKPTR& current, STKPTR& chosen) {
        EXPECT_EQ(current.index, cu.index);
        chosen = al;
        return answer;
    };
    v->N13Click(nullptr);  // cancelled
    EXPECT_EQ(v->Overlays, nullptr);
    answer = 1;
    v->N13Click(nullptr);
    ASSERT_NE(v->Overlays, nullptr);
    EXPECT_EQ(v->Overlays->stock.index, al.index);
    ASSERT_NE(v->Overlays->trendAgent, -1);
    // The view's window among the listeners of al's series.
    auto listings = [&] {
        // Adds up the view's window over all agents of al's market and index. A double
        // registration would give 2, and a series not released after the removal would still give
        // 1.
        int n = 0;
        for (int i = 0; i < GetDataAgentCount(); ++i)
            if (const CDataAgent* a = GetDataAgent(i); a && a->stock.market == al.market && a->stock.index == al.index)
                n += int(std::count(a->windows, a->windows + a->windowCount, v->GetHandle()));
        return n;
    };
    EXPECT_EQ(listings(), 1);
    Deliver();
    EXPECT_EQ(Seen(WM_REBUILD_SUBSCRIPTION), 1);

    v->requests.clear();
    probe.seen.clear();
    v->N15Click(nullptr);
    Deliver();
    EXPECT_EQ(v->Overlays, nullptr);
    EXPECT_EQ(v->OverlaysOn, 0);
    EXPECT_EQ(listings(), 0) << "the overlay's series is released";
    EXPECT_EQ(v->requests, (std::vector<std::string>{"subscribe 0", "reload"}));
    EXPECT_EQ(Seen(WM_REBUILD_SUBSCRIPTION), 1);
}

class TrendReload : public TrendData {
protected:
    // The cached files of an instrument, and one of another.
    std::vector<std::string> CacheFiles(const std::string& code)
    {
        std::vector<std::string> files;
        for (const char* name : {"tick/%.tk1", "htrend/%.ot4", "trend/%.tr4", "tick/%.nt2"}) {
            // The percent sign stands for the code: for cu2409 the first name becomes
            // tick/cu2409.tk1. The content does not matter, only whether the file exists.
            std::string n = name;
            n.replace(n.find('%'), 1, code);
            std::filesystem::create_directories(std::filesystem::path(DataFile("SHFE", n)).parent_path());
            testing_support::WriteBytes(DataFile("SHFE", n), "x");
            files.push_back(DataFile("SHFE", n));
        }
        return files;
    }
    // Of the four files of an instrument, 4 means untouched and 0 means all deleted.
    static int Present(const std::vector<std::string>& files)
    {
        return int(std::count_if(files.begin(), files.end(), [](const std::string& f) {
            return std::filesystem::exists(f);
        }));
    }
};

TEST_F(TrendReload, WithoutTheInformationClientOnlyTheThrottleIsKept)
{
    ProbedTrend* v = Open(cu);
    ASSERT_NE(v, nullptr);
    const std::vector<std::string> files = CacheFiles("cu2409");
    v->ReloadData();
    Deliver();
    EXPECT_EQ(Present(files), 4);
    EXPECT_TRUE(v->requests.empty());
    EXPECT_TRUE(probe.seen.empty());

    // The throttle took the instrument: with the client, 1500 ms later
    // nothing still happens.
    SetInfoClientLink(&kLink);
    // 1500 ms is inside the two seconds. Had the call without a client not been remembered, this
    // one would run and delete the four files.
    fakeTick += 1500;
    v->ReloadData();
    EXPECT_EQ(Present(files), 4);
    EXPECT_TRUE(v->requests.empty());
}

TEST_F(TrendReload, DeletesTheCachedFilesAndReloadsOncePerTwoSeconds)
{
    SetInfoClientLink(&kLink);
    ProbedTrend* v = Open(cu);
    ASSERT_NE(v, nullptr);
    const std::vector<std::string> own = CacheFiles("cu2409");
    const std::vector<std::string> other = CacheFiles("al2409");
    v->ReloadData();
    Deliver();
    EXPECT_EQ(Present(own), 0);
    EXPECT_EQ(Present(other), 4);
    // A forced reload subscribes with 1 where showing an instrument uses 0, and the main window's
    // rebuild message carries the same 1.
    EXPECT_EQ(v->requests, (std::vector<std::string>{"subscribe 1", "reload"}));
    EXPECT_EQ(Seen(WM_REBUILD_SUBSCRIPTION, 1), 1);
    EXPECT_EQ(probe.seen.size(), 1u);

    // The same instrument 1500 ms later: nothing.
    v->requests.clear();
    fakeTick += 1500;
    v->ReloadData();
    EXPECT_TRUE(v->requests.empty());

    // Another instrument at once runs, and is the one remembered.
    v->attr.stock = al;
    v->ReloadData();
    EXPECT_EQ(Present(other), 0);
    EXPECT_EQ(Count(v, "subscribe 1"), 1);
    v->requests.clear();
    // Counted from al's reload: 1999 ms is refused, and 1 ms more makes 2000 and runs. So a
    // refused call does not restart the wait, or the last call would come only 1 ms after it.
    fakeTick += 1999;
    v->ReloadData();
    EXPECT_TRUE(v->requests.empty());
    fakeTick += 1;
    v->ReloadData();
    EXPECT_EQ(Count(v, "subscribe 1"), 1) << "2000 ms is enough";
}

TEST(ServerFileCode, OnlyPlainNamesMayNameACachedFile)
{
    // Letters, digits, dots, hyphens and underscores pass. An empty code, two dots in a row,
    // either slash, a colon, a blank and bytes outside ASCII do not.
    const std::pair<const char*, bool> cases[] = {
        {"cu2409", true},   {"IF-2409.C_1", true}, {"a.b", true},   {"", false},
        {"..", false},      {"a..b", false},       {"..\\x", false}, {"a/b", false},
        {"a\\b", false},    {"c:x", false},        {"a b", false},   {"\xd6\xd0", false},
    };
    // 21 is the size of the field, not the length of the text. The literals are shorter, so the
    // check must stop at the terminating zero.
    for (const auto& [code, safe] : cases) EXPECT_EQ(IsServerFileCode(code, 21), safe) << code;
    // All four characters would be accepted; the code is refused only because no zero follows
    // within the given size.
    const char full[4] = {'a', 'b', 'c', 'd'};  // no end inside the field
    EXPECT_FALSE(IsServerFileCode(full, sizeof full));
}

}  // namespace
