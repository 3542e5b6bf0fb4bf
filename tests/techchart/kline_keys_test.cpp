// The K-line chart's keys, typed through the window system's input path on
// real day bars: zoom and scroll, the cursor bar with the pointer it moves,
// instrument stepping loaded once at the release of a held key, Enter and
// Esc, Delete of one object per press and the sub-chart deletion it asks
// about.
#include "tech_fixture.h"

#include "formula/formula_helpers.h"
#include "formula/vm_index.h"
#include "foundation/configure_mgr.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "vcl/stdctrls.h"

#include <algorithm>
#include <cmath>

using namespace tech_fixture;

namespace {

class KLineKeys : public ChartTree {
protected:
    // A chart with a plot of that width (the value-axis strip beside it).
    TTechForm* Plot(const STKPTR& stock, int plot, const std::string& record = std::string(), uint8_t period = 8)
    {
        TTechForm* v = Open(stock, 0, 400, record, period);
        if (!v) return nullptr;
        v->SetBounds(0, 0, plot + v->axisWidth, 400);
        wintest::RunFor(10);
        return v;
    }
    void Key(TTechForm* v, int vk, bool shift = false, bool ctrl = false)
    {
        wintest::PressKey(v->GetHandle(), vk, shift, ctrl);
        wintest::RunFor(5);
    }
    static POINT Pointer(TTechForm* v)
    {
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(v->GetHandle(), &p);
        return p;
    }
    // The plot width that gives exactly that many visible slots.
    static int PlotFor(uint32_t zoom, int slots)
    {
        return int(std::ceil((slots + 0.5) * (ZoomBarWidth[zoom] + ZoomBarGap[zoom])));
    }
    int HistoryRequests(const STKPTR& s) const
    {
        return int(std::count_if(recorded.bars.begin(), recorded.bars.end(), [&](const BarRequest& r) {
            return r.market == s.market && r.index == s.index && r.older == 1;
        }));
    }
    int Count(UINT msg) const { return int(std::count(harness->main.seen.begin(), harness->main.seen.end(), msg)); }
};

// Messages posted to the page window (the sub-window's container).
struct Spied {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Spied> g_page;
WNDPROC g_pageProc = nullptr;
LRESULT PageSpy(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    if (msg >= WM_USER + 1500 && msg <= WM_USER + 1900) g_page.push_back({msg, w, l});
    return CallWindowProcA(g_pageProc, h, msg, w, l);
}

TEST_F(KLineKeys, ZoomStopsAtItsEndsAndAWiderWindowAsksHistoryOnce)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 60));
    TTechForm* v = Plot(cu, 600);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->timeAxisCount, 60u);

    v->zoomLevel = 28;
    Key(v, VK_UP);
    EXPECT_EQ(v->zoomLevel, 28u);
    v->zoomLevel = 0;
    Key(v, VK_DOWN);
    EXPECT_EQ(v->zoomLevel, 0u);

    // The lowest level whose 93 per cent window still holds the axis: one
    // step down needs more bars than there are.
    uint32_t level = 28;
    while (level > 1 && int(600 * 0.93 / (ZoomBarWidth[level - 1] + ZoomBarGap[level - 1])) <= 60) --level;
    ASSERT_GT(level, 1u);
    v->zoomLevel = level;
    recorded.bars.clear();
    Key(v, VK_DOWN);
    EXPECT_EQ(v->zoomLevel, level - 1);
    EXPECT_EQ(HistoryRequests(cu), 1);
    // Zooming out where the window fits asks nothing.
    v->zoomLevel = 28;
    recorded.bars.clear();
    Key(v, VK_DOWN);
    EXPECT_EQ(v->zoomLevel, 27u);
    EXPECT_EQ(HistoryRequests(cu), 0);
    Key(v, VK_UP);
    EXPECT_EQ(v->zoomLevel, 28u);
}

TEST_F(KLineKeys, CtrlAndShiftArrowsScrollByTheirStepsWithAtLeastOneBar)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 60));
    struct Case {
        int slots;
        bool ctrl;
        int32_t step;
    };
    for (const Case& c : {Case{6, true, 1}, Case{7, true, 2}, Case{20, true, 15}, Case{2, false, 1},
                          Case{3, false, 1}, Case{20, false, 10}}) {
        SCOPED_TRACE(c.slots * 10 + c.ctrl);
        TTechForm* v = Plot(cu, PlotFor(28, c.slots));
        ASSERT_NE(v, nullptr);
        v->zoomLevel = 28;
        ASSERT_EQ(v->VisibleSlots(), c.slots);
        v->firstBar = 30;
        Key(v, VK_LEFT, !c.ctrl, c.ctrl);
        EXPECT_EQ(v->firstBar, 30 - c.step);
        Key(v, VK_RIGHT, !c.ctrl, c.ctrl);
        EXPECT_EQ(v->firstBar, 30);
    }
    // Right up to the newest start follows the newest bars again; Left
    // from it fixes the window first.
    TTechForm* v = Plot(cu, PlotFor(28, 20));
    v->zoomLevel = 28;
    v->firstBar = v->NewestStart() - 3;
    Key(v, VK_RIGHT, false, true);
    EXPECT_EQ(v->firstBar, -1);
    Key(v, VK_LEFT, false, true);
    EXPECT_EQ(v->firstBar, v->NewestStart() - 15);
}

TEST_F(KLineKeys, CursorKeysPutThePointerOnTheBarCentreAtItsClose)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 60));
    TTechForm* v = Plot(cu, 600);
    ASSERT_NE(v, nullptr);
    v->zoomLevel = 20;
    v->RenderChart();
    ASSERT_EQ(v->crossHair, 0);
    const double divisor = v->stockInfo->priceDivisor ? double(v->stockInfo->priceDivisor) : 1.0;
    auto expectOn = [&](int32_t bar) {
        const POINT p = Pointer(v);
        EXPECT_EQ(p.x, v->BarCentreX(bar));
        EXPECT_EQ(p.y, v->MainPaneY((100 + bar) / divisor));
        EXPECT_EQ(v->cursorBar, bar);
        EXPECT_EQ(v->crossX, p.x);
        EXPECT_EQ(v->crossY, p.y);
    };

    // Right with the cross-hair off switches it on at the newest bar.
    Key(v, VK_RIGHT);
    EXPECT_EQ(v->crossHair, 1);
    EXPECT_TRUE(v->Panel2->Visible);
    expectOn(59);
    Key(v, VK_LEFT);
    expectOn(58);
    Key(v, VK_HOME);
    expectOn(v->GetFirstVisibleBar());
    Key(v, VK_END);
    expectOn(59);
    // Right on the newest bar of a view following the newest bars: nothing.
    Key(v, VK_RIGHT);
    expectOn(59);

    // Scrolled back, Right on the newest bar follows again and keeps it.
    v->firstBar = 10;
    v->cursorBar = 59;
    Key(v, VK_RIGHT);
    EXPECT_EQ(v->firstBar, -1);
    EXPECT_EQ(v->cursorBar, 59);

    // Left on bar 0 does nothing.
    v->firstBar = 0;
    v->cursorBar = 0;
    Key(v, VK_LEFT);
    EXPECT_EQ(v->cursorBar, 0);
    EXPECT_EQ(v->firstBar, 0);

    // Ctrl+Home and Ctrl+End: the first bar and the newest bars.
    Key(v, VK_HOME, false, true);
    EXPECT_EQ(v->firstBar, 0);
    Key(v, VK_END, false, true);
    EXPECT_EQ(v->firstBar, -1);
}

TEST_F(KLineKeys, CursorKeysSkipBarsSharingAPixelColumnAtTheSmallestZoom)
{
    DayFile("cu01", Days(Day(2020, 1, 1), 1500));
    TTechForm* v = Plot(cu, 600);
    ASSERT_NE(v, nullptr);
    v->zoomLevel = 0;
    v->RenderChart();
    ASSERT_LT(ZoomBarWidth[0] + ZoomBarGap[0], 1.0) << "bars share columns at level 0";
    Key(v, VK_RIGHT);
    const int before = Pointer(v).x;
    for (int i = 0; i < 3; ++i) {
        const int x = Pointer(v).x;
        Key(v, VK_LEFT);
        EXPECT_EQ(Pointer(v).x, x - 1) << i;
    }
    EXPECT_EQ(Pointer(v).x, before - 3);
    EXPECT_EQ(v->cursorBar, v->BarAtX(before - 3));
}

TEST_F(KLineKeys, PageKeysWrapTheListAndAHeldKeyLoadsOnceAtTheRelease)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 5));
    DayFile("al01", Days(Day(2024, 1, 1), 8));
    TTechForm* v = Plot(cu, 600);
    ASSERT_NE(v, nullptr);
    const STKPTR items[2] = {cu, al};
    v->stockList.list = StockListCreate(items, 2);
    v->stockList.position = 1;
    v->attr.stock = al;

    Key(v, VK_NEXT);
    EXPECT_EQ(v->stockList.position, 0);
    EXPECT_EQ(v->attr.stock, cu);
    Key(v, VK_PRIOR);
    EXPECT_EQ(v->stockList.position, 1);
    EXPECT_EQ(v->attr.stock, al);
    EXPECT_EQ(v->barCount, 8u);

    // Held over five instruments: the side page follows, the bars load
    // once at the release.
    harness->main.seen.clear();
    recorded.bars.clear();
    const HWND h = v->GetHandle();
    wintest::KeyDown(h, VK_NEXT);
    for (int i = 0; i < 4; ++i) wintest::RepeatKey(h, VK_NEXT);
    wintest::RunFor(5);
    EXPECT_EQ(v->stockList.position, 0);
    EXPECT_EQ(v->barCount, 8u) << "nothing loaded while held";
    EXPECT_EQ(Count(WM_LINK_CHARTS), 0);
    EXPECT_TRUE(recorded.bars.empty());
    wintest::KeyUp(h, VK_NEXT);
    wintest::RunFor(10);
    EXPECT_EQ(v->attr.stock, cu);
    EXPECT_EQ(v->barCount, 5u);
    EXPECT_EQ(Count(WM_LINK_CHARTS), 1);
    EXPECT_EQ(Count(WM_REBUILD_SUBSCRIPTION), 1);
    const auto link = std::find(harness->main.seen.begin(), harness->main.seen.end(), WM_LINK_CHARTS);
    const auto rebuild = std::find(harness->main.seen.begin(), harness->main.seen.end(), WM_REBUILD_SUBSCRIPTION);
    EXPECT_LT(link, rebuild) << "1527 sent before 1602 is posted";
}

TEST_F(KLineKeys, EnterOpensTheDayOfADailyBarAndEscapeStepsBack)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 30));
    DayFile("al01", Days(Day(2024, 1, 1), 30));
    TTechForm* v = Plot(cu, 600);
    ASSERT_NE(v, nullptr);
    const HWND page = harness->page->GetHandle();
    g_page.clear();
    g_pageProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(page, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PageSpy)));

    // With the option "Enter cycles views" off, Enter with the cross-hair
    // off is the double click: on in the main pane.
    v->attr.property |= 0x200u;
    const RECT& main = v->paneRects[0];
    POINT p{v->BarCentreX(20), (main.top + main.bottom) / 2};
    ClientToScreen(v->GetHandle(), &p);
    SetCursorPos(p.x, p.y);
    Key(v, VK_RETURN);
    EXPECT_EQ(v->crossHair, 1);
    EXPECT_TRUE(g_page.empty());

    Key(v, VK_LEFT);
    ASSERT_EQ(v->cursorBar, 19);
    Key(v, VK_RETURN);
    ASSERT_EQ(g_page.size(), 1u);
    EXPECT_EQ(g_page[0].msg, UINT(WM_USER + 1517));
    EXPECT_EQ(g_page[0].wParam, WPARAM(v->timeAxis[19]));
    EXPECT_EQ(g_page[0].lParam, reinterpret_cast<LPARAM>(static_cast<TMultiViewChild*>(v)));

    // Esc: the info window, then the overlays, then back.
    auto* o = new COverlappedStock();
    o->stock = al;
    o->index = new CVmIndex();
    v->overlays = o;
    v->SubscribeData(0, true);
    g_page.clear();
    harness->main.seen.clear();
    Key(v, VK_ESCAPE);
    EXPECT_EQ(v->crossHair, 0);
    EXPECT_FALSE(v->Panel2->Visible);
    EXPECT_NE(v->overlays, nullptr);
    Key(v, VK_ESCAPE);
    EXPECT_EQ(v->overlays, nullptr);
    EXPECT_EQ(Count(WM_REBUILD_SUBSCRIPTION), 1);
    EXPECT_TRUE(g_page.empty());
    Key(v, VK_ESCAPE);
    ASSERT_EQ(g_page.size(), 1u);
    EXPECT_EQ(g_page[0].msg, UINT(WM_USER + 1522));
    SetWindowLongPtrA(page, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_pageProc));
}

TEST_F(KLineKeys, EnterOnAnIntradayChartIsTheEnterAction)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 30));
    TTechForm* v = Plot(cu, 600, std::string(), 2);
    ASSERT_NE(v, nullptr);
    const HWND page = harness->page->GetHandle();
    g_page.clear();
    g_pageProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(page, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PageSpy)));
    v->attr.property &= ~0x200u;
    v->crossHair = 1;
    Key(v, VK_RETURN);
    ASSERT_EQ(g_page.size(), 1u);
    EXPECT_EQ(g_page[0].msg, UINT(WM_USER + 1515)) << "the quote list";
    SetWindowLongPtrA(page, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_pageProc));
}

// Answers the chart's questions with the given answer and keeps them.
std::vector<MessageBoxCall> g_boxes;
void AnswerBoxes(int answer)
{
    SetMessageBoxAnswerer([answer](const MessageBoxCall& call) {
        g_boxes.push_back(call);
        return answer;
    });
}

TEST_F(KLineKeys, DeleteTakesOneObjectAndASubChartOnlyWhenAnsweredYes)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 30));
    TTechForm* v = Plot(cu, 600, RecordBytes(4, {"K", "VOL", "MACD", "KDJ"}, {}));
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->attr.paneCount, 4u);

    // The head of the main pane: nothing.
    v->panes[0]->selected = 1;
    Key(v, VK_DELETE);
    EXPECT_EQ(v->attr.paneCount, 4u);
    v->panes[0]->selected = 0;

    // MA over K: gone, and the setting off.
    if (!v->panes[0]->next) {
        v->panes[0]->next = new CVmIndex();
        ASSERT_TRUE(CVmIndexManager::GetInstance()->GetIndex("MA", v->panes[0]->next));
    }
    ASSERT_STREQ(v->panes[0]->next->name, "MA");
    v->panes[0]->next->selected = 1;
    Key(v, VK_DELETE);
    EXPECT_EQ(v->panes[0]->next, nullptr);
    EXPECT_EQ(g_MaOnK, 0);
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(5, "Parameter", "MaOnK", 1), 0);

    // Sub-pane 2 selected: No keeps it, Yes gives its height to pane 0.
    const RECT before[4] = {v->paneRects[0], v->paneRects[1], v->paneRects[2], v->paneRects[3]};
    CVmIndex* kdj = v->panes[3];
    v->panes[2]->selected = 1;
    g_boxes.clear();
    AnswerBoxes(IDNO);
    Key(v, VK_DELETE);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "\xC9\xBE\xB3\xFD\xB8\xB1\xCD\xBC\xA3\xBF  ");  // 删除副图？
    EXPECT_EQ(g_boxes[0].caption, "\xC8\xB7\xC8\xCF");                             // 确认
    EXPECT_EQ(g_boxes[0].flags & MB_TYPEMASK, UINT(MB_YESNO));
    EXPECT_EQ(v->attr.paneCount, 4u);
    EXPECT_EQ(v->paneRects[0].bottom, before[0].bottom);
    AnswerBoxes(IDYES);
    Key(v, VK_DELETE);
    testing_support::FailOnMessageBox();
    ASSERT_EQ(v->attr.paneCount, 3u);
    const int h = before[2].bottom - before[2].top;
    EXPECT_EQ(v->panes[2], kdj);
    EXPECT_STREQ(v->attr.paneIndicators[2], "KDJ");
    EXPECT_EQ(v->paneRects[0].bottom - v->paneRects[0].top, before[0].bottom - before[0].top + h);
    EXPECT_EQ(v->paneRects[1].bottom - v->paneRects[1].top, before[1].bottom - before[1].top);
    EXPECT_TRUE(v->N9->Checked);
}

TEST_F(KLineKeys, SubChartIndicatorCommandsStepThroughTheLibraryAndBack)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 30));
    TTechForm* v = Plot(cu, 600, RecordBytes(2, {"K", "VOL"}, {}));
    ASSERT_NE(v, nullptr);
    v->activePane = 1;
    auto name = [v] { return std::string(v->panes[1]->name, strnlen(v->panes[1]->name, 16)); };
    ASSERT_EQ(name(), "VOL");
    v->SwitchSidePage(79);
    const std::string next = name();
    EXPECT_NE(next, "VOL");
    const CVmIndex* entry = CVmIndexManager::GetInstance()->FindIndex(next.c_str());
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry->flags & 3, 1u) << "no main-chart entries";
    EXPECT_NE(entry->flags & 3, 2u);
    v->SwitchSidePage(77);
    EXPECT_EQ(name(), "VOL");
    // One pane: nothing to cycle.
    v->attr.paneCount = 1;
    v->NextSubChartIndicator();
    v->attr.paneCount = 2;
    EXPECT_EQ(name(), "VOL");
}

}  // namespace
