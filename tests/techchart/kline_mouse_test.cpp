// The K-line chart's mouse through the window system's input path on real
// day bars: pane borders dragged within the pointer confinement, the
// time-axis drag, the range selection and its menu, selection of an
// indicator and of a sub-pane, cursor shapes and the hover tip.
#include "tech_fixture.h"
#include "techchart/zone_stat.h"

#include "foundation/display_settings.h"
#include "formula/formula_helpers.h"
#include "formula/vm_index.h"
#include "platform/windows/keys.h"
#include "platform/windows/menu.h"
#include "vcl/stdctrls.h"

#include <functional>

using namespace tech_fixture;

namespace {

class KLineMouse : public ChartTree {
protected:
    TTechForm* Plot(int plot, const std::string& record = std::string())
    {
        // The page holds the whole chart, so the pointer reaches every part.
        harness->page->SetBounds(0, 0, plot + 200, 500);
        TTechForm* v = Open(cu, 0, 400, record);
        if (!v) return nullptr;
        v->SetBounds(0, 0, plot + v->axisWidth, 400);
        wintest::RunFor(10);
        h = v->GetHandle();
        return v;
    }
    void Press(int x, int y, wintest::Button b = wintest::Button::Left)
    {
        wintest::MouseMove(h, x, y);
        wintest::MouseDown(h, x, y, b);
    }
    void Drag(int x, int y) { wintest::MouseMove(h, x, y, MK_LBUTTON); }
    HWND h = nullptr;
};

// Steps run inside a menu loop (or later, when none opens); the menu
// closes after 3 s whatever happens.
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

TEST_F(KLineMouse, BordersAreGrabbedInsideThePlotAndKeep32PixelsEachSide)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 40));
    TTechForm* v = Plot(600, RecordBytes(3, {"K", "VOL", "MACD"}, {}));
    ASSERT_NE(v, nullptr);
    const int x = v->InnerLeft() + 100;
    const RECT p0 = v->paneRects[0], p1 = v->paneRects[1], p2 = v->paneRects[2];

    // Pane 0's top and the last pane's bottom grab nothing.
    for (int y : {int(p0.top), int(p2.bottom - 1)}) {
        SCOPED_TRACE(y);
        Press(x, y);
        EXPECT_EQ(v->dragBorder, 0);
        wintest::MouseUp(h, x, y);
    }

    // Over the border between panes 0 and 1: the sizing cursor; in the
    // time-axis strip the west-east one.
    wintest::MouseMove(h, x, p1.top);
    EXPECT_EQ(v->cursorIndex, 4u);
    wintest::MouseMove(h, x, v->chartRect.bottom - 5);
    EXPECT_EQ(v->cursorIndex, 7u);
    wintest::MouseMove(h, x, (p1.top + p1.bottom) / 2);
    EXPECT_EQ(v->cursorIndex, 0u);

    // Dragged far up: the pointer stops 32 pixels below pane 0's top.
    Press(x, p1.top);
    EXPECT_EQ(v->dragBorder, 1);
    Drag(x, 2);
    wintest::MouseUp(h, x, 2);
    EXPECT_EQ(v->dragBorder, 0);
    EXPECT_EQ(v->paneRects[0].bottom, p0.top + 32);
    EXPECT_EQ(v->paneRects[1].top, p0.top + 32);

    // Pane 1's lower border dragged far down stops 32 pixels above pane 2's bottom.
    const RECT q1 = v->paneRects[1];
    Press(x, q1.bottom - 1);
    EXPECT_EQ(v->dragBorder, 2);
    Drag(x, 399);
    wintest::MouseUp(h, x, 399);
    // The confinement's bottom edge lies outside it: 33 pixels stay.
    EXPECT_EQ(v->paneRects[2].top, p2.bottom - 33);
    const double shares = v->GetPaneRatio(0) + v->GetPaneRatio(1) + v->GetPaneRatio(2);
    EXPECT_NEAR(shares, 1.0, 1e-9);
    EXPECT_GT(v->GetPaneRatio(1), v->GetPaneRatio(2));
}

TEST_F(KLineMouse, ATimeAxisDragScrollsByWholeBarSteps)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 80));
    TTechForm* v = Plot(600);
    ASSERT_NE(v, nullptr);
    v->zoomLevel = 20;  // 11 pixels a bar
    v->RenderChart();
    const int y = v->chartRect.bottom - 8, x = v->InnerLeft() + 300;
    Press(x, y);
    EXPECT_EQ(v->buttonHeld, 1);
    Drag(x + 10, y);
    EXPECT_EQ(v->firstBar, -1) << "less than a bar step";
    Drag(x + 25, y);
    EXPECT_EQ(v->firstBar, v->NewestStart()) << "the first step right fixes the newest start";
    Drag(x + 36, y);
    EXPECT_EQ(v->firstBar, v->NewestStart() - 1);
    Drag(x + 14, y);
    EXPECT_EQ(v->firstBar, -1) << "back at the newest start follows again";
    wintest::MouseUp(h, x + 14, y);
    EXPECT_EQ(v->buttonHeld, 0);
    EXPECT_EQ(v->firstBar, -1);
}

TEST_F(KLineMouse, ARangeOfMoreThanFourBarsOffersZoomAndZoomsToIt)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 200));
    TTechForm* v = Plot(700);
    ASSERT_NE(v, nullptr);
    v->zoomLevel = 28;  // 28 pixels a bar
    v->RenderChart();
    const RECT& p0 = v->paneRects[0];
    const int y = (p0.top + p0.bottom) / 2, x = v->InnerLeft() + 20;

    // A click: the selection goes, no menu.
    v->panes[0]->selected = 1;
    WhileMenuOpen([v] {
        EXPECT_FALSE(v->selecting) << "no menu while releasing";
        wintest::PressKey(v->GetHandle(), VK_ESCAPE);
    });
    Press(x, y);
    wintest::MouseUp(h, x, y);
    wintest::RunFor(50);
    KillTimer(nullptr, g_safety);
    EXPECT_EQ(v->panes[0]->selected, 0);
    EXPECT_EQ(v->selecting, 0);

    // Exactly four bars wide: no menu either, and the band is erased.
    wintest::MouseMove(h, x, y);
    wintest::Image before, after;
    ASSERT_TRUE(wintest::GrabWindow(h, &before));
    WhileMenuOpen([v] {
        EXPECT_FALSE(v->selecting);
        wintest::PressKey(v->GetHandle(), VK_ESCAPE);
    });
    Press(x, y);
    Drag(x + 4 * 28, y + 20);
    EXPECT_EQ(v->selectionShown, 1);
    wintest::MouseUp(h, x + 4 * 28, y + 20);
    wintest::RunFor(50);
    KillTimer(nullptr, g_safety);
    ASSERT_TRUE(wintest::GrabWindow(h, &after));
    EXPECT_EQ(before.pixels, after.pixels) << "the rubber band left nothing";

    // 4.01 bars: the menu; its second item is the statistics (nothing
    // zooms), whose dialog is closed again.
    bool open = false;
    static bool statistics;
    statistics = false;
    WhileMenuOpen([v, &open] {
        open = v->selecting;
        wintest::PressKey(v->GetHandle(), VK_DOWN);
        wintest::PressKey(v->GetHandle(), VK_DOWN);
        wintest::PressKey(v->GetHandle(), VK_RETURN);
        SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
            TZoneStatDlg* d = TZoneStatDlg::Current();
            if (!d) return;
            KillTimer(nullptr, id);
            statistics = true;
            wintest::Click(d->Button1->Handle, 5, 5);
        });
    });
    Press(x, y);
    Drag(x + 4 * 28 + 1, y + 20);
    wintest::MouseUp(h, x + 4 * 28 + 1, y + 20);
    KillTimer(nullptr, g_safety);
    EXPECT_TRUE(open);
    EXPECT_TRUE(statistics) << "the second item opens the interval statistics";
    EXPECT_EQ(v->zoomLevel, 28u);
    EXPECT_EQ(v->selecting, 0);

    // Zoom to five bars on the 700-pixel plot: the widest level, scrolled
    // to the range's first bar.
    v->zoomLevel = 16;  // 6 pixels a bar
    v->firstBar = 50;
    v->RenderChart();
    const int32_t first = v->BarAtX(x);
    ASSERT_LT(first, v->NewestStart());
    WhileMenuOpen([v] {
        wintest::PressKey(v->GetHandle(), VK_DOWN);
        wintest::PressKey(v->GetHandle(), VK_RETURN);
    });
    Press(x, y);
    Drag(x + 30, y + 20);
    wintest::MouseUp(h, x + 30, y + 20);
    KillTimer(nullptr, g_safety);
    EXPECT_EQ(v->zoomLevel, 28u);
    EXPECT_EQ(v->firstBar, first);
}

TEST_F(KLineMouse, WithAnOverlayTheRangeMenuOnlyZooms)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 200));
    DayFile("al01", Days(Day(2024, 1, 1), 200));
    TTechForm* v = Plot(700);
    ASSERT_NE(v, nullptr);
    auto* o = new COverlappedStock();
    o->stock = al;
    o->index = new CVmIndex();
    v->overlays = o;
    v->SubscribeData(0, true);
    v->zoomLevel = 16;
    v->RenderChart();
    const RECT& p0 = v->paneRects[0];
    const int y = (p0.top + p0.bottom) / 2, x = v->InnerLeft() + 20;
    // Down twice on a one-item menu comes back to the zoom item.
    WhileMenuOpen([v] {
        wintest::PressKey(v->GetHandle(), VK_DOWN);
        wintest::PressKey(v->GetHandle(), VK_DOWN);
        wintest::PressKey(v->GetHandle(), VK_RETURN);
    });
    Press(x, y);
    Drag(x + 30, y + 20);
    wintest::MouseUp(h, x + 30, y + 20);
    KillTimer(nullptr, g_safety);
    EXPECT_EQ(v->zoomLevel, 28u);
}

TEST_F(KLineMouse, ClicksSelectTitlesAndSubPanesAndTheTipHidesFourPixelsAway)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 40));
    TTechForm* v = Plot(600, RecordBytes(3, {"K", "VOL", "MACD"}, {}));
    ASSERT_NE(v, nullptr);
    v->activePane = 1;
    v->RenderChart();
    v->PresentChart(true);

    // The title of pane 1's head (where the legend line puts it): selected.
    int32_t* t = v->panes[1]->titleRect;
    const RECT& title = v->paneRects[1];
    t[0] = v->InnerLeft() + 10;
    t[1] = title.top + 2;
    t[2] = t[0] + 40;
    t[3] = title.top + 15;
    Press(t[0] + 1, t[1] + 1);
    wintest::MouseUp(h, t[0] + 1, t[1] + 1);
    EXPECT_EQ(v->panes[1]->selected, 1);

    // A click in pane 2 makes it active and frames its axis strip in
    // COLOR15, pane 1's in the background colour.
    const RECT p1 = v->paneRects[1], p2 = v->paneRects[2];
    Press(v->InnerLeft() + 50, (p2.top + p2.bottom) / 2);
    wintest::MouseUp(h, v->InnerLeft() + 50, (p2.top + p2.bottom) / 2);
    EXPECT_EQ(v->activePane, 2u);
    EXPECT_EQ(v->panes[1]->selected, 0);
    wintest::Image shot;
    ASSERT_TRUE(wintest::GrabWindow(h, &shot));
    const bool right = v->AxisAtRight();
    const int edge2 = right ? p2.right - 1 - 1 : p2.left;
    const int edge1 = right ? p1.right - 1 - 1 : p1.left;
    EXPECT_EQ(shot.Colour(edge2, (p2.top + p2.bottom) / 2), COLORREF(uint32_t(ThemeColors[14])) & 0xFFFFFF);
    EXPECT_EQ(shot.Colour(edge1, (p1.top + p1.bottom) / 2), COLORREF(uint32_t(ThemeColors[0])) & 0xFFFFFF);

    // The hover tip goes once the pointer is more than 3 pixels away.
    const int x = v->InnerLeft() + 200, y = (p1.top + p1.bottom) / 2;
    wintest::MouseMove(h, x, y);
    v->tipX = x;
    v->tipY = y;
    wintest::MouseMove(h, x + 3, y - 3);
    EXPECT_EQ(v->tipX, x);
    wintest::MouseMove(h, x + 4, y);
    EXPECT_EQ(v->tipX, -1);
}

TEST_F(KLineMouse, ADoubleClickInTheMainPaneSwitchesTheCrossHairAndARightClickOpensTheChartMenu)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 40));
    TTechForm* v = Plot(600, RecordBytes(2, {"K", "VOL"}, {}));
    ASSERT_NE(v, nullptr);
    const RECT& p0 = v->paneRects[0];
    const int x = v->InnerLeft() + 120, y = (p0.top + p0.bottom) / 2;
    wintest::MouseMove(h, x, y);
    wintest::DoubleClick(h, x, y);
    EXPECT_EQ(v->crossHair, 1);
    EXPECT_TRUE(v->Panel2->Visible);
    EXPECT_EQ(v->crossX, x);
    EXPECT_EQ(v->cursorBar, v->BarAtX(x));
    EXPECT_EQ(v->selecting, 0) << "the releases ended the selection of the first press";
    wintest::DoubleClick(h, x, y);
    EXPECT_EQ(v->crossHair, 0);
    EXPECT_FALSE(v->Panel2->Visible);

    // No drawn line under the pointer and no indicator selected: the chart menu.
    for (CVmIndex* i = v->panes[0]; i; i = i->next) i->selected = 0;
    bool chartMenu = false;
    auto previous = v->PopupMenu3->OnPopup;
    v->PopupMenu3->OnPopup = [&chartMenu, previous](TObject* s) {
        chartMenu = true;
        if (previous) previous(s);
    };
    WhileMenuOpen([v] { wintest::PressKey(v->GetHandle(), VK_ESCAPE); });
    wintest::Click(h, x, y, wintest::Button::Right);
    wintest::RunFor(60);
    KillTimer(nullptr, g_safety);
    EXPECT_TRUE(chartMenu);
    v->PopupMenu3->OnPopup = previous;
}

}  // namespace
