// The trend chart view as the page window makes it, on Qt's offscreen
// platform: pane counts from the sub-window record, a stored lightning
// chart, switching presentations and side pages, the series pool's notices
// and the 250 ms redraw, the side panel toggle and the axis label widths.
#include "../views/page_harness.h"
#include "trend_fixture.h"

#include "formula/formula_helpers.h"
#include "network/realdata_clnt.h"
#include "network/service_rights.h"
#include "trendchart/rend_form.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "vcl/stdctrls.h"
#include "views/cmd_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace trend_fixture;

namespace {

// Opens trend chart views in a page harness and checks what they do from their public fields and
// from three logs: the view's requests, the messages posted to the page and the calls made on the
// host. Open stores a pane count in the top window's record, has the page change to a trend view
// and returns it at a fixed size. The tests then call its handlers or send it messages. The logs
// keep growing, so a test clears them or remembers their length before the step it measures.
// TearDown deletes the page before the tree goes.
class TrendView : public TrendTree {
protected:
    void SetUp() override
    {
        TrendTree::SetUp();
        RegisterTrendChartView();
        harness = new page_harness::Page();
    }
    void TearDown() override
    {
        delete harness;
        harness = nullptr;
        // The subscription test writes MarketRights itself and first expects to have no right, so
        // nothing may be left over from one test to the next.
        ClearLoginRights();
        TrendTree::TearDown();
    }
    // A trend chart in the page's pane, from a record with that pane count.
    TRendForm* Open(const STKPTR& stock, uint32_t flags = 0, uint32_t panes = 2)
    {
        TMultiViewChild* top = harness->page->root->first->window;
        // The count has to be in the record before ChangeView, because the new view takes its
        // panes from there.
        top->record->trendPaneCount = panes;
        VIEW_ATTR_15 a;
        a.viewKind = VIEW_KIND_TREND;
        a.stock = stock;
        a.viewFlags = flags;
        auto* view = dynamic_cast<TRendForm*>(harness->page->ChangeView(top->pageNode, &a, false, 1, false));
        // ASSERT_NE needs a function returning void, so a failed cast is recorded here and null
        // goes back to the caller, who must check it before use.
        EXPECT_NE(view, nullptr);
        if (view) view->SetBounds(0, 0, 600, 300);
        wintest::RunFor(20);
        return view;
    }
    static int Count(const TRendForm* v, const std::string& request)
    {
        // Whole strings are compared, so a request with an argument, such as "subscribe 0", is
        // counted under its full text.
        return int(std::count(v->requests.begin(), v->requests.end(), request));
    }
    // Gives the lParam of the matching messages in the order they were posted. It leaves the list
    // as it is, so messages from an earlier Open still count until the test clears them.
    std::vector<LPARAM> PostedToPage(UINT msg)
    {
        std::vector<LPARAM> v;
        for (const page_harness::Posted& p : harness->page->posted)
            if (p.msg == msg) v.push_back(p.lParam);
        return v;
    }

    page_harness::Page* harness = nullptr;
    // The view treats these two differently: cu can switch to the tick presentation, while index
    // refuses it.
    const STKPTR cu{1, 0, 0};
    const STKPTR index{0, 0, 0};
};

TEST_F(TrendView, StoredPaneCountGivesOneOrTwoPanes)
{
    struct Case {
        uint32_t stored;
        double first;
        bool one;
    };
    // Stored counts 1 and 5 give one pane; 0, 2, 3 and 4 give two. A stored 5, for example, must
    // end with fractions 1.0 and 0.0, N7 checked and a pane count of 1.
    for (const Case c : {Case{0, 0.7, false}, Case{1, 1.0, true}, Case{2, 0.7, false}, Case{3, 0.7, false},
                         Case{4, 0.7, false}, Case{5, 1.0, true}}) {
        TRendForm* v = Open(cu, 0, c.stored);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->PaneFractions[0], c.first) << c.stored;
        EXPECT_EQ(v->PaneFractions[1], c.one ? 0.0 : 0.3) << c.stored;
        EXPECT_EQ(v->N7->Checked, c.one) << c.stored;
        EXPECT_EQ(v->N8->Checked, !c.one) << c.stored;
        EXPECT_FLOAT_EQ(v->TickChart.priceRatio, float(c.first)) << c.stored;
        EXPECT_FLOAT_EQ(v->PVAxisScale, float(c.first)) << c.stored;
        // The attribute holds the count in effect, not the stored one: 0, 3 and 4 all read back as
        // 2.
        EXPECT_EQ(v->attr.paneCount, c.one ? 1u : 2u) << c.stored;
    }
    // The menu items switch it: one pane, then two.
    TRendForm* v = Open(cu);
    // A value other than 1 is planted here, so the 1 found below must come from the click.
    v->PrintState = 3;
    v->N7Click(v->N7);
    EXPECT_EQ(v->PaneFractions[0], 1.0);
    EXPECT_TRUE(v->N7->Checked);
    EXPECT_FALSE(v->N8->Checked);
    EXPECT_EQ(v->PrintState, 1u) << "rendering ends the print pass";
    // One handler serves both menu items and tells them apart by the sender.
    v->N7Click(v->N8);
    EXPECT_FLOAT_EQ(v->TickChart.priceRatio, 0.7f);
    EXPECT_EQ(v->requests.back(), "refresh");
}

TEST_F(TrendView, StoredLightningChartOpensAsMinutesAndAsksToSwitch)
{
    TRendForm* v = Open(cu, TREND_LIGHTNING_MODE);
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->IsTickMode());
    EXPECT_EQ(v->attr.viewFlags & (TREND_LIGHTNING_MODE | TREND_LIGHTNING_PENDING), 0u);
    // Exactly one message is posted, and its lParam is the view itself, which tells the page which
    // view wants to switch.
    EXPECT_EQ(PostedToPage(WM_VIEW_SHOW_TICK), std::vector<LPARAM>{LPARAM(v)});
    EXPECT_EQ(v->requests.front(), "subscribe 0");
    EXPECT_GE(Count(v, "reload"), 1);
    EXPECT_TRUE(v->OnKeyDown) << "the layout worked: input is bound";

    // An index stays a minute chart whatever was stored.
    harness->page->posted.clear();
    TRendForm* i = Open(index, TREND_LIGHTNING_MODE | TREND_TICK_DETAIL_PAGE);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->attr.viewFlags, 0u);
    EXPECT_TRUE(PostedToPage(WM_VIEW_SHOW_TICK).empty());
    // The length is kept to show that both refused switches log no request at all; TickAgent stays
    // at -1, the value without a tick subscription.
    const size_t asked = i->requests.size();
    i->SwitchSidePage(SIDE_PAGE_TICK_DETAIL);
    i->N16Click(nullptr);
    EXPECT_EQ(i->attr.viewFlags, 0u);
    EXPECT_EQ(i->requests.size(), asked);
    EXPECT_EQ(i->TickAgent, -1);
}

TEST_F(TrendView, SwitchingPresentationsKeepsTheNewestDayOnly)
{
    TRendForm* v = Open(cu);
    ASSERT_NE(v, nullptr);
    std::vector<TRENDDATA> day = FlatDay(5, 1000);
    // The same five records serve as today and as a past day, which makes two days. After the
    // switch one is left, and its isHistory of 0 further down shows that it is today's.
    v->MultiTrend.SetToday(day.data(), 5, v->attr);
    ASSERT_TRUE(v->MultiTrend.InsertHistoryDay(day.data(), 5, v->attr));
    ASSERT_EQ(v->MultiTrend.GetDayCount(), 2);
    // The view takes over this object: the test never deletes it and expects the switch to leave a
    // null pointer.
    v->Overlays = new COverlappedStock();
    v->OverlaysOn = 1;
    v->CrossHairOn = 1;

    std::vector<std::string>& calls = harness->host.calls;
    calls.clear();
    v->N16Click(v->Tickfm);
    EXPECT_EQ(v->attr.viewFlags, TREND_LIGHTNING_MODE);
    EXPECT_TRUE(v->IsTickMode());
    // The main window's tick button goes down, every other one up.
    EXPECT_EQ(calls, (std::vector<std::string>{"periods", "tick button"}));
    EXPECT_EQ(v->MultiTrend.GetDayCount(), 1);
    EXPECT_EQ(v->Overlays, nullptr);
    EXPECT_EQ(v->OverlaysOn, 0);
    EXPECT_EQ(v->CrossHairOn, 0);
    EXPECT_GE(v->TickAgent, 0);
    EXPECT_FALSE(v->N13->Visible);
    EXPECT_FALSE(v->N15->Visible);
    EXPECT_EQ(v->requests.back(), "reload");

    v->N16Click(v->Minfm);
    EXPECT_EQ(v->attr.viewFlags, 0u);
    // The log was not cleared between the clicks, so it holds the pairs of both switches in order.
    EXPECT_EQ(calls, (std::vector<std::string>{"periods", "tick button", "periods", "trend button"}));
    EXPECT_EQ(v->MultiTrend.GetDay(0)->isHistory, 0);
    EXPECT_TRUE(v->N13->Visible);
    EXPECT_TRUE(v->N14->Visible);
    EXPECT_TRUE(v->N15->Visible);
    // With no sender the handler flips the presentation, here from minutes back to ticks; with
    // Tickfm or Minfm it goes to the one named.
    v->N16Click(nullptr);  // the toggle
    EXPECT_TRUE(v->IsTickMode());

    // The context menu hides the item of the presentation shown.
    v->PopupMenu1Popup(v->PopupMenu1);
    EXPECT_FALSE(v->Tickfm->Visible);
    EXPECT_TRUE(v->Minfm->Visible);
    EXPECT_FALSE(v->H1->Visible);
}

TEST_F(TrendView, SidePagesSubscribeTicksOnceAndHideTheBoxes)
{
    TRendForm* v = Open(cu);
    ASSERT_NE(v, nullptr);
    v->N16Click(v->Tickfm);
    const int32_t agent = v->TickAgent;
    ASSERT_GE(agent, 0);
    // The watch page and the cross hair are turned on first, so that the switch has something to
    // turn off.
    v->WatchPage->Visible = true;
    v->CrossHairOn = 1;
    ASSERT_TRUE(IsWindowVisible(v->CmdBox->window));

    v->SwitchSidePage(SIDE_PAGE_TICK_DETAIL);
    EXPECT_EQ(v->attr.viewFlags, TREND_LIGHTNING_MODE | TREND_TICK_DETAIL_PAGE);
    EXPECT_TRUE(v->Panel2->Visible);
    EXPECT_FALSE(v->Panel3->Visible);
    EXPECT_FALSE(v->WatchPage->Visible);
    EXPECT_EQ(v->CrossHairOn, 0);
    EXPECT_FALSE(IsWindowVisible(v->CmdBox->window));
    EXPECT_EQ(v->OwnerDrawPanel1->Tag, -1);

    // The number after SIDE_PAGE_PRICE_VOLUME opens the same page as the constant itself, which is
    // used further down.
    v->SwitchSidePage(SIDE_PAGE_PRICE_VOLUME + 1);
    // The page bits replace one another, while the lightning bit stays set beside them.
    EXPECT_EQ(v->attr.viewFlags, TREND_LIGHTNING_MODE | TREND_PRICE_VOLUME_PAGE);
    EXPECT_FALSE(v->Panel2->Visible);
    EXPECT_TRUE(v->Panel3->Visible);
    EXPECT_EQ(v->TickAgent, agent) << "subscribed once";
    v->PopupMenu1Popup(v->PopupMenu1);
    // With a side page open both presentation items are offered, even though the chart is in tick
    // mode.
    EXPECT_TRUE(v->Tickfm->Visible);
    EXPECT_TRUE(v->Minfm->Visible);

    const uint32_t flags = v->attr.viewFlags;
    // 27 is not a side page, and such a number must leave the flags alone.
    v->SwitchSidePage(27);
    EXPECT_EQ(v->attr.viewFlags, flags);

    // A fresh minute chart subscribes the ticks for the page.
    TRendForm* m = Open(cu);
    ASSERT_EQ(m->TickAgent, -1);
    m->SwitchSidePage(SIDE_PAGE_PRICE_VOLUME);
    EXPECT_GE(m->TickAgent, 0);
    EXPECT_EQ(m->attr.viewFlags, TREND_PRICE_VOLUME_PAGE);
}

TEST_F(TrendView, SeriesNoticesRedrawFromTheTimerOrAtOnceOnTheTickPage)
{
    TRendForm* v = Open(cu);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Timer1->Interval, 250u);
    EXPECT_FALSE(v->Timer1->Enabled) << "a chart with nothing to redraw does not wake the program";
    size_t asked = v->requests.size();
    // A value between the ends, such as 37, is just kept as the progress: no redraw becomes due
    // and the timer stays off.
    SendMessageA(v->Handle, WM_SERIES_NOTICE, 37, 0);
    EXPECT_EQ(v->LoadProgress, 37);
    EXPECT_EQ(v->RepaintPending, 0);
    EXPECT_FALSE(v->Timer1->Enabled);
    EXPECT_EQ(v->requests.size(), asked);

    // Both 0 and 100 mean that the load is done, and both are stored as 100.
    for (WPARAM done : {WPARAM(0), WPARAM(100)}) {
        SendMessageA(v->Handle, WM_SERIES_NOTICE, done, 0);
        EXPECT_EQ(v->LoadProgress, 100);
        EXPECT_EQ(v->RepaintPending, 1);
        EXPECT_TRUE(v->Timer1->Enabled);
        EXPECT_EQ(v->requests.size(), asked) << "nothing drawn inside the data event";
        v->Busy = 1;
        // The handler is called directly, so the test need not wait for the 250 ms to pass.
        v->Timer1->OnTimer(v->Timer1);
        EXPECT_EQ(v->requests.size(), asked) << "no redraw while an overlay loads";
        EXPECT_TRUE(v->Timer1->Enabled) << "the redraw waits for the load, not lost";
        v->Busy = 0;
        v->Timer1->OnTimer(v->Timer1);
        // The second call must find nothing left to do: the two together add one request.
        v->Timer1->OnTimer(v->Timer1);
        EXPECT_EQ(v->requests.size(), asked + 1);
        EXPECT_EQ(v->requests.back(), "reload");
        EXPECT_EQ(v->RepaintPending, 0);
        EXPECT_FALSE(v->Timer1->Enabled) << "the timer rests once the redraw is done";
        ++asked;
    }

    // This is a chart scrolled back to tick 400 that no longer follows the end, so the -1 below
    // must come from the notice.
    v->TickChart.firstTick = 400;
    v->TickChart.followEnd = 0;
    SendMessageA(v->Handle, WM_SERIES_NOTICE, 100, 0);
    EXPECT_EQ(v->TickChart.firstTick, -1) << "a reloaded series follows the newest tick";

    v->SwitchSidePage(SIDE_PAGE_TICK_DETAIL);
    // The notice just sent may have left a redraw pending. Clearing it lets the last check show
    // that a notice on the tick page sets none.
    v->RepaintPending = 0;
    const size_t before = v->requests.size();
    SendMessageA(v->Handle, WM_SERIES_NOTICE, 0, 0);
    EXPECT_EQ(v->requests.size(), before + 1);
    EXPECT_EQ(v->requests.back(), "reload");
    EXPECT_EQ(v->RepaintPending, 0);
}

TEST_F(TrendView, MouseLeavingKeepsTheCrossHairOnWithDashes)
{
    TRendForm* v = Open(cu);
    ASSERT_NE(v, nullptr);
    v->MouseTracked = 1;
    v->CrossHairOn = 1;
    // A position other than 0 is needed to see it dropped, while the cross hair itself stays on.
    v->CrossX = v->CrossY = 40;
    SendMessageA(v->Handle, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(v->MouseTracked, 0);
    EXPECT_EQ(v->CrossHairOn, 1);
    EXPECT_EQ(v->CrossX, 0);
    EXPECT_EQ(v->requests.back(), "readout -");
    EXPECT_STREQ(v->Label7->Caption.c_str(), "------");
}

TEST_F(TrendView, SidePanelToggleLaysOutOnlyWhenTheChartWidthChanges)
{
    TRendForm* v = Open(cu);
    ASSERT_NE(v, nullptr);
    const bool shown = v->Panel1->Visible;
    // The chart ends here while the panel is shown and at the full client width while it is
    // hidden.
    const int32_t narrow = v->ClientWidth - v->Panel1->Width;
    EXPECT_EQ(v->ChartRect.right, shown ? narrow : v->ClientWidth);
    // Already laid out for the panel as the toggle leaves it: nothing to do.
    v->ChartRect.right = shown ? v->ClientWidth : narrow;
    const size_t asked = v->requests.size();
    v->N5Click(v->N5);
    EXPECT_NE(v->Panel1->Visible, shown);
    EXPECT_EQ(v->requests.size(), asked);

    // Through the command box's message: one toggle, laid out again.
    SendMessageA(v->Handle, WM_VIEW_TOGGLE_INFO, 0, 0);
    // The second toggle restores the first state. ChartRect.right now holds the width for the
    // other state, so this time the layout runs and asks for one refresh.
    EXPECT_EQ(v->Panel1->Visible, shown);
    EXPECT_EQ(v->ChartRect.right, shown ? narrow : v->ClientWidth);
    EXPECT_EQ(v->PaneRects[0].right, v->ChartRect.right);
    EXPECT_EQ(v->PaneRects[1].right, v->ChartRect.right);
    EXPECT_EQ(v->requests.size(), asked + 1);
    EXPECT_EQ(v->requests.back(), "refresh");
    EXPECT_NE(v->BackBuffer, nullptr);
}

TEST_F(TrendView, PaneRectanglesShareTheHeightBetweenTitleAndTimeStrips)
{
    TRendForm* v = Open(cu);
    ASSERT_NE(v, nullptr);
    // 18 pixels go to the title strip and 16 to the time strip. A client height of 300 leaves 266,
    // and 266 * 0.7 + 18 = 204.2 puts the shared edge at 204.
    const int32_t H = v->ClientHeight - 18 - 16;
    EXPECT_EQ(v->PaneRects[0].top, 18);
    EXPECT_EQ(v->PaneRects[0].bottom, int32_t(H * 0.7 + 18));
    EXPECT_EQ(v->PaneRects[1].top, v->PaneRects[0].bottom);
    // The lower pane takes whatever is left down to the time strip, including the fraction cut off
    // above.
    EXPECT_EQ(v->PaneRects[1].bottom, v->ClientHeight - 16);
}

TEST_F(TrendView, AxisLabelsGiveWayToANarrowChartAndAWideReadout)
{
    TRendForm* v = Open(cu);
    ASSERT_NE(v, nullptr);
    std::vector<TRENDDATA> day = FlatDay(5, 1000);
    v->MultiTrend.SetToday(day.data(), 5, v->attr);
    ASSERT_TRUE(v->PrepareDayLayout());
    // 2 is the width that remains when the right labels are dropped, so anything above it means
    // they are shown.
    EXPECT_GT(v->RightLabelWidth, 2);
    EXPECT_EQ(v->PVAxisHigh, v->MultiTrend.GetMaxPrice());
    EXPECT_EQ(v->PVAxisLow, v->MultiTrend.GetMinPrice());
    EXPECT_GT(v->PVAxisHigh, v->PVAxisLow);
    const int32_t right = v->RightLabelWidth, left = v->MultiTrend.leftMargin;
    EXPECT_EQ(left, v->WatchPage->Width + 1) << "the 60-pixel read-out box is wider than the labels";

    // The two widths reach the chart width less 10: no right labels.
    v->WatchPage->Width = 10;
    ASSERT_TRUE(v->PrepareDayLayout());
    const int32_t labels = v->MultiTrend.leftMargin;
    // With labels of 40 and 30, for example, a chart 80 wide loses its right labels, and at 81
    // they return at their full 30.
    v->ChartRect.right = v->ChartRect.left + labels + right + 10;
    v->PrepareDayLayout();
    EXPECT_EQ(v->RightLabelWidth, 2);
    v->ChartRect.right += 1;
    v->PrepareDayLayout();
    EXPECT_EQ(v->RightLabelWidth, right);
    v->WatchPage->Width = 300;
    v->PrepareDayLayout();
    EXPECT_EQ(v->MultiTrend.leftMargin, 301);
}

TEST_F(TrendView, SubscriptionAddsTheInstrumentOnceWithItsRight)
{
    TRendForm* v = Open(cu);
    ASSERT_NE(v, nullptr);
    EArray<STKMS> list;
    v->CollectSubscription(&list);
    EXPECT_EQ(list.GetCount(), 0) << "no right for the market";
    MarketRights[0] = {uint16_t(MarketTable[1]->marketKey), 0x80000000u};
    v->CollectSubscription(&list);
    // The second call meets the instrument already in the list and must not add it again.
    v->CollectSubscription(&list);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_TRUE(list.GetItems()[0].Equals(STKMS(1, 0)));
    EArray<STKMS> full;
    // The 256 entries belong to market 9, so none equals cu, and the right is still set. What
    // keeps cu out is the length of the list.
    for (uint16_t i = 0; i < 256; ++i) full.Add(STKMS(9, i));
    v->CollectSubscription(&full);
    EXPECT_EQ(full.GetCount(), 256);
}

}  // namespace
