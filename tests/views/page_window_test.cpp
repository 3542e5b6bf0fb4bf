// The page window on Qt's offscreen platform: splitting with its size
// check, closing, maximising, view switching with the pane's history, the
// back command, finding views and linkage, and the rendered page.
#include "page_harness.h"
#include "view_fixture.h"
#include "foundation/display_settings.h"
#include "options/report_tstl.h"
#include "platform/windows/msgbox.h"
#include "quotelists/msg_form.h"
#include "quotelists/report.h"
#include "techchart/tech_form.h"
#include "trendchart/rend_form.h"
#include "views/cmd_box.h"
#include "views/view_defaults.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace view_fixture;
using namespace page_harness;

namespace {
// The tests drive a real page window by sending it the view commands and by feeding it mouse and
// key input, then read the result from the split tree, the sub-window list, the pane histories and
// the reference counts of shared stock lists. A command may replace the view it is sent to, so
// tests fetch the view again from the tree afterwards instead of keeping the old pointer. Command
// also runs the message loop briefly, as part of the work is posted. TearDown compares the number
// of live stock lists with the count taken in SetUp.
class PageWindow : public ViewTree {
protected:
    void SetUp() override
    {
        ViewTree::SetUp();
        Markets({{0, "cu2409"}, {0, "al2409"}, {0, "zn2409"}}, {{0, "000001"}});
        // ThemeColors is global and one test changes it, so the values are saved here and put back
        // in TearDown.
        std::copy(std::begin(ThemeColors), std::end(ThemeColors), savedColours);
        // A baseline rather than zero, so that lists alive before the test do not disturb the
        // count.
        lists = StockListLiveCount();
        harness->page->carryOut = true;
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c);
            return IDOK;
        });
    }
    void TearDown() override
    {
        // The views must be gone before the lists are counted, because each view holding a list
        // gives up its reference only when it is destroyed or changes lists.
        delete harness;
        harness = nullptr;
        EXPECT_EQ(StockListLiveCount(), lists) << "every list handed over is freed with its views";
        testing_support::FailOnMessageBox();
        std::copy(std::begin(savedColours), std::end(savedColours), ThemeColors);
        ViewTree::TearDown();
    }
    TMultiViewMain* Page() { return harness->page; }
    // The root node only holds the page; its first child is the top pane. This gives a view only
    // while the page is not split, since a split moves the window down into a child node.
    TMultiViewChild* Top() { return Page()->root->first->window; }
    // Sends a command as the views post them, and lets what it posts run.
    void Command(UINT msg, TMultiViewChild* view, WPARAM wParam = 0)
    {
        // The view travels as a pointer in LPARAM, so it must still be alive when the command is
        // sent. SendMessage returns after the handler has finished.
        SendMessageA(Page()->Handle, msg, wParam, reinterpret_cast<LPARAM>(view));
        wintest::RunFor(5);
    }
    // Lists the kinds from the oldest entry to the newest.
    std::vector<int16_t> HistoryKinds(TMultiViewChild* v)
    {
        std::vector<int16_t> kinds;
        for (int32_t i = 0; i < v->history->GetCount(); ++i) kinds.push_back(v->history->GetItems()[i].viewKind);
        return kinds;
    }

    // Created together with the fixture, thus before SetUp, which already uses its page; TearDown
    // deletes it.
    page_harness::Page* harness = new page_harness::Page();
    std::vector<MessageBoxCall> boxes;
    int32_t savedColours[THEME_COLOR_COUNT];
    uint32_t lists = 0;
};
}  // namespace

TEST_F(PageWindow, SplitNeedsRoomAndCloseKeepsTheLastPane)
{
    Page()->SetBounds(0, 0, 400, 98);  // the pane: 99 pixels high
    wintest::RunFor(5);
    TMultiViewChild* first = Top();
    Command(WM_VIEW_SPLIT_HORIZONTAL, first);
    // Asserted rather than expected, because the next lines read the first box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "已有窗口太小，无法切分。  ");
    EXPECT_EQ(boxes[0].caption, "提示");
    // The mask leaves out the button bits, so only the icon and the topmost flag are compared.
    EXPECT_EQ(boxes[0].flags & (MB_TOPMOST | MB_ICONMASK), MB_TOPMOST | MB_ICONERROR);
    EXPECT_EQ(Page()->subWindows.GetCount(), 1);

    Page()->SetBounds(0, 0, 400, 99);  // 100 pixels: two panes of 50
    wintest::RunFor(5);
    Command(WM_VIEW_SPLIT_HORIZONTAL, first);
    // Still the one box from the refused attempt, so this split raised none.
    EXPECT_EQ(boxes.size(), 1u);
    PageNode* top = Page()->root->first;
    ASSERT_NE(top->first, nullptr);
    EXPECT_EQ(top->first->height, 50);
    EXPECT_EQ(top->second->height, 50);
    EXPECT_FLOAT_EQ(top->second->share, 0.5f);
    EXPECT_EQ(top->first->window, first);
    // The split turns the pane's node into a parent and moves the view into a new child, so the
    // view's link back to its node has to move too.
    EXPECT_EQ(first->pageNode, top->first);
    EXPECT_EQ(Page()->current, first);  // the split pane stays current
    TMultiViewChild* second = top->second->window;
    wintest::RunFor(10);
    EXPECT_EQ(second->initialised, 1);

    // Closing one of two: the other fills the page; the last one stays.
    Command(WM_VIEW_CLOSE, first);
    EXPECT_EQ(Page()->subWindows.GetCount(), 1);
    EXPECT_EQ(Top(), second);
    EXPECT_EQ(second->pageNode, Page()->root->first);
    // The node left over is the old parent, which takes over the remaining view but keeps its own
    // kind and share. The closed pane's sibling was a half with a share of 0.5.
    EXPECT_EQ(Page()->root->first->splitKind, SPLIT_LEFT);
    EXPECT_FLOAT_EQ(Page()->root->first->share, 1.0f);
    Command(WM_VIEW_CLOSE, second);
    EXPECT_EQ(Top(), second);
}

TEST_F(PageWindow, MaximiseHidesTheOthersAndSwapsTheGlyph)
{
    TMultiViewChild* first = Top();
    Command(WM_VIEW_SPLIT_VERTICAL, first);
    TMultiViewChild* second = Page()->root->first->second->window;
    // Forgets what the split sent to the main window, so that the count below covers the maximise
    // command alone.
    harness->main.seen.clear();
    Command(WM_VIEW_MAXIMISE, second);
    EXPECT_EQ(Page()->maximised, second);
    EXPECT_EQ(second->cmdBox->glyphs[0], GLYPH_RESTORE);
    EXPECT_FALSE(IsWindowVisible(first->Handle));
    EXPECT_EQ(Page()->current, second);
    EXPECT_EQ(std::count(harness->main.seen.begin(), harness->main.seen.end(), WM_REBUILD_SUBSCRIPTION), 1);
    Command(WM_VIEW_CLOSE, second);  // the maximised one is not closed
    EXPECT_EQ(Page()->subWindows.GetCount(), 2);
    Command(WM_VIEW_SPLIT_HORIZONTAL, second);  // no split while maximised
    EXPECT_EQ(Page()->subWindows.GetCount(), 2);

    Command(WM_VIEW_RESTORE, second);
    EXPECT_EQ(Page()->maximised, nullptr);
    EXPECT_EQ(second->cmdBox->glyphs[0], GLYPH_MAXIMISE);
    // Restoring must show again the pane that maximising had hidden.
    EXPECT_TRUE(IsWindowVisible(first->Handle));
}

TEST_F(PageWindow, HistoryKeepsOneEntryPerKindLeft)
{
    Command(WM_VIEW_SHOW_QUOTELIST, Top());
    ASSERT_EQ(Top()->attr.viewKind, VIEW_KIND_QUOTELIST);
    // The loop makes 20 switches after the first one. A kind that was left before gets no second
    // entry, so three entries remain: the empty start view, the quote list and the chart.
    for (int i = 0; i < 10; ++i) {
        Command(WM_VIEW_SHOW_KLINE, Top());
        ASSERT_EQ(Top()->attr.viewKind, VIEW_KIND_KLINE);
        Command(WM_VIEW_SHOW_QUOTELIST, Top());
        ASSERT_EQ(Top()->attr.viewKind, VIEW_KIND_QUOTELIST);
    }
    EXPECT_EQ(HistoryKinds(Top()), (std::vector<int16_t>{VIEW_KIND_EMPTY, VIEW_KIND_QUOTELIST, VIEW_KIND_KLINE}));
    EXPECT_EQ(Page()->subWindows.GetCount(), 1);

    // The K-line chart comes back with its own attributes from the history.
    Command(WM_VIEW_SHOW_KLINE, Top());
    // Set on the live chart only. Leaving it must store these values, and the next chart must take
    // them from the history.
    Top()->attr.period = 11;
    Top()->attr.periodParam = 7;
    Command(WM_VIEW_SHOW_QUOTELIST, Top());
    Command(WM_VIEW_SHOW_KLINE, Top());
    EXPECT_EQ(Top()->attr.period, 11);
    EXPECT_EQ(Top()->attr.periodParam, 7);

    // A history of 20 loses its 5 oldest before the next append.
    ViewHistory* h = Top()->history;
    h->Clear();
    for (int i = 0; i < 20; ++i) {
        VIEW_ATTR_15 e;
        e.viewKind = VIEW_KIND_NEWS;
        // All 20 entries have the same kind, so the number marks which of them were dropped.
        e.periodParam = i;
        h->Add(e);
    }
    Command(WM_VIEW_SHOW_QUOTELIST, Top());
    // 20 entries less the 5 oldest, plus the chart being left, make 16. Entry 5 has moved to the
    // front and the chart stands last.
    ASSERT_EQ(h->GetCount(), 16);
    EXPECT_EQ(h->GetItems()[0].periodParam, 5);
    EXPECT_EQ(h->GetItems()[15].viewKind, VIEW_KIND_KLINE);
}

TEST_F(PageWindow, BackOnALoneChartOpensAQuoteListOfItsInstrument)
{
    VIEW_ATTR_15 chart;
    InitViewAttr(VIEW_KIND_KLINE, &chart);
    chart.stock = STKPTR(0, 0, 2);
    chart.blockId = 9;
    TMultiViewChild* v = Page()->ChangeView(Page()->root->first, &chart, false, 1, true);
    // With no entry to return to, the back command has to make up a quote list from the chart's
    // own attributes.
    v->history->Clear();
    Command(WM_VIEW_BACK, v);
    TMultiViewChild* back = Top();
    EXPECT_EQ(back->attr.viewKind, VIEW_KIND_QUOTELIST);
    EXPECT_EQ(back->attr.stock, STKPTR(0, 0, 2));
    EXPECT_EQ(back->attr.blockId, 9u);
    // The chart must not be added to the history on the way back, or a second back command would
    // return to it.
    EXPECT_EQ(back->history->GetCount(), 0);
    // A quote list with an empty history stays.
    Command(WM_VIEW_BACK, back);
    EXPECT_EQ(Top(), back);
}

TEST_F(PageWindow, ChartOpenedFromAListStepsThroughItsRows)
{
    Command(WM_VIEW_SHOW_QUOTELIST, Top());
    auto* list = dynamic_cast<TReport*>(Top());
    ASSERT_NE(list, nullptr);
    // The rows deliberately differ from market order, so stepping by instrument number would give
    // other results than stepping by row.
    list->rows = {STKPTR(0, 0, 2), STKPTR(0, 0, 0), STKPTR(0, 0, 1)};
    // The current row says 2 while the instrument is that of row 1. The chart must start at
    // position 1, so the position comes from the instrument.
    list->currentRow = 2;
    list->attr.stock = STKPTR(0, 0, 0);
    Command(WM_VIEW_SHOW_KLINE, list);
    auto* chart = dynamic_cast<TTechForm*>(Top());
    ASSERT_NE(chart, nullptr);
    const uint32_t handle = chart->stockList.list;
    STOCKLIST* rows = StockListGet(handle);
    ASSERT_NE(rows, nullptr);
    // The chart is the only holder; the list that created it keeps no reference.
    EXPECT_EQ(rows->refCount, 1u);
    EXPECT_EQ(chart->stockList.position, 1);
    // From position 1 the steps go to 2, then past the end to 0, and the previous command goes
    // from 0 back to 2.
    Command(WM_VIEW_NEXT, chart);
    EXPECT_EQ(chart->attr.stock, STKPTR(0, 0, 1));
    Command(WM_VIEW_NEXT, chart);
    EXPECT_EQ(chart->attr.stock, STKPTR(0, 0, 2));  // wraps
    Command(WM_VIEW_PREVIOUS, chart);
    EXPECT_EQ(chart->attr.stock, STKPTR(0, 0, 1));

    // On to a trend chart: the list goes with it, one reference each.
    Command(WM_VIEW_SHOW_MINUTE, chart);
    auto* trend = dynamic_cast<TRendForm*>(Top());
    ASSERT_NE(trend, nullptr);
    EXPECT_EQ(trend->stockList.list, handle);
    EXPECT_EQ(trend->stockList.position, 2);
    EXPECT_EQ(StockListGet(handle)->refCount, 1u);  // the K-line chart let it go
    EXPECT_FALSE(trend->IsTickMode());
    Command(WM_VIEW_SHOW_TICK, trend);  // a trend view switches itself
    EXPECT_EQ(Top(), trend);
    EXPECT_TRUE(trend->IsTickMode());
    // Back to the quote list: the list is freed with the trend view.
    Command(WM_VIEW_SHOW_QUOTELIST, trend);
    // The last holder is gone, so the count is back at the baseline.
    EXPECT_EQ(StockListLiveCount(), lists);
}

TEST_F(PageWindow, FindViewAndLinkage)
{
    TMultiViewChild* first = Top();
    Command(WM_VIEW_SPLIT_VERTICAL, first);
    Command(WM_VIEW_SPLIT_HORIZONTAL, first);
    ASSERT_EQ(Page()->subWindows.GetCount(), 3);
    // A copy of the pointers, because each ChangeView below replaces an entry in the page's own
    // array. The panes not yet changed keep their views, so the later entries stay usable.
    std::vector<TMultiViewChild*> panes(Page()->subWindows.GetItems(), Page()->subWindows.GetItems() + 3);
    VIEW_ATTR_15 kline, trend, text;
    InitViewAttr(VIEW_KIND_KLINE, &kline);
    InitViewAttr(VIEW_KIND_TREND, &trend);
    InitViewAttr(VIEW_KIND_TEXT, &text);
    TMultiViewChild* a = Page()->ChangeView(panes[0]->pageNode, &kline, false, 1, true);
    // With false the search accepts only linked views; with true any view of the kind will do.
    EXPECT_EQ(Page()->FindView(VIEW_KIND_KLINE, false), nullptr);  // not linked
    EXPECT_EQ(Page()->FindView(VIEW_KIND_KLINE, true), a);
    a->linked = 1;
    EXPECT_EQ(Page()->FindView(VIEW_KIND_KLINE, false), a);

    TMultiViewChild* b = Page()->ChangeView(panes[1]->pageNode, &trend, false, 1, true);
    TMultiViewChild* c = Page()->ChangeView(panes[2]->pageNode, &text, false, 1, true);
    b->linked = c->linked = 1;
    const STKPTR rows[] = {STKPTR(0, 0, 1), STKPTR(0, 0, 2)};
    VIEW_ATTR_15 chosen;
    chosen.stock = STKPTR(0, 0, 1);
    chosen.blockId = 4;
    chosen.stockList = StockListCreate(rows, 2);
    EXPECT_FALSE(Page()->ShowStockInLinkedViews(&chosen, false));  // the last one told is a text view
    for (TMultiViewChild* v : {a, b, c}) {
        EXPECT_EQ(v->attr.stock, STKPTR(0, 0, 1));
        EXPECT_EQ(v->attr.blockId, 4u);
    }
    // Creating the list takes no reference of its own, so three linked views give exactly three.
    EXPECT_EQ(StockListGet(chosen.stockList)->refCount, 3u);
    // Leaves the trend chart as the last view told, which turns the result to true. The unlinked
    // text view still keeps the reference from the first call.
    c->linked = 0;
    EXPECT_TRUE(Page()->ShowStockInLinkedViews(&chosen, false));
    // If the two charts took the list again without releasing it first, the count would be 5.
    EXPECT_EQ(StockListGet(chosen.stockList)->refCount, 3u);  // the views hold one each, re-adopted
}

TEST_F(PageWindow, FourPanesRenderWithTheCurrentOneFramed)
{
    // Four different colours for background, active frame, inactive frame and inner ring, so every
    // sampled pixel tells which of them was drawn.
    ThemeColors[0] = 0x202020;
    Page()->activeColour = 0x0000FF;
    Page()->borderColour = 0xFF0000;
    Page()->innerColour = 0x00FF00;
    TMultiViewChild* first = Top();
    Command(WM_VIEW_SPLIT_VERTICAL, first);
    TMultiViewChild* right = Page()->root->first->second->window;
    Command(WM_VIEW_SPLIT_HORIZONTAL, first);
    Command(WM_VIEW_SPLIT_HORIZONTAL, right);
    ASSERT_EQ(Page()->subWindows.GetCount(), 4);
    Command(WM_VIEW_SHOW_QUOTELIST, right);
    // Fetched through the tree, since the command has replaced the view that stood in this pane.
    TMultiViewChild* list = Page()->root->first->second->first->window;
    ASSERT_EQ(list->attr.viewKind, VIEW_KIND_QUOTELIST);
    // The commands sent to the right side may have made another pane current, and the frame
    // colours depend on which one is.
    first->Activate();
    wintest::RunFor(20);
    InvalidateRect(Page()->Handle, nullptr, TRUE);
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(Page()->Handle, &img));
    ASSERT_TRUE(wintest::SavePng(img, tree.Path("page.png")));
    wintest::Image back;
    ASSERT_TRUE(wintest::LoadPng(tree.Path("page.png"), &back));
    ASSERT_EQ(back.width, 400);

    const PageNode* current = first->pageNode;
    const PageNode* other = list->pageNode;
    // Samples lie on the left edge 20 pixels down, clear of the corners where frame lines meet.
    EXPECT_EQ(back.Colour(current->x, current->y + 20), 0x0000FFu);      // ring 0, active
    EXPECT_EQ(back.Colour(current->x + 1, current->y + 20), 0x0000FFu);  // ring 1, active
    EXPECT_EQ(back.Colour(other->x, other->y + 20), 0xFF0000u);          // inactive frame
    EXPECT_EQ(back.Colour(other->x + 1, other->y + 20), 0x00FF00u);      // a quote list's inner ring
    const PageNode* plain = Page()->root->first->second->second;
    EXPECT_EQ(back.Colour(plain->x + 1, plain->y + 20), 0x202020u);      // no inner ring for an empty pane
    // The panes sit 2 pixels inside their frames.
    EXPECT_EQ(first->Left, current->x + 2);
    // Two pixels are left free on the left and three on the right: a node 201 wide holds a window
    // of 196.
    EXPECT_EQ(first->Width, current->width - 5);
}

TEST_F(PageWindow, WebCommandShowsTheAddressJustEntered)
{
    Command(WM_VIEW_SHOW_WEB, Top());
    EXPECT_EQ(harness->host.webAsked, 0);  // the option is off
    EXPECT_EQ(Top()->attr.viewKind, VIEW_KIND_EMPTY);

    Setting("Setting.ini", "[Option]\r\nEnableCreateWebPage=1\r\n");
    Command(WM_VIEW_SHOW_QUOTELIST, Top());
    VIEW_ATTR_15 old;
    old.viewKind = VIEW_KIND_NEWS;
    std::strcpy(old.webAddress, "http://old.example/");
    // A news entry with another address waits in the history. Since a view normally comes back
    // with its stored attributes, the typed address must win over this one.
    Top()->history->Add(old);
    harness->host.webAnswer = "http://typed.example/";
    Command(WM_VIEW_SHOW_WEB, Top());
    EXPECT_EQ(harness->host.webAsked, 1);
    auto* news = dynamic_cast<TMsgForm*>(Top());
    ASSERT_NE(news, nullptr);
    EXPECT_STREQ(news->attr.webAddress, "http://typed.example/");
    EXPECT_EQ(news->newsSource, 0);
    Command(WM_VIEW_SHOW_WEB, news);  // already a news view
    EXPECT_EQ(Top(), news);

    // Cancelled: a news view of the news source.
    Command(WM_VIEW_SHOW_QUOTELIST, Top());
    harness->host.webAnswer.clear();
    Command(WM_VIEW_SHOW_WEB, Top());
    news = dynamic_cast<TMsgForm*>(Top());
    ASSERT_NE(news, nullptr);
    EXPECT_EQ(news->newsSource, 1);
}

TEST_F(PageWindow, MouseDragsTheSplitLine)
{
    TMultiViewChild* first = Top();
    Command(WM_VIEW_SPLIT_VERTICAL, first);
    PageNode* left = Page()->root->first->first;
    PageNode* right = Page()->root->first->second;
    ASSERT_EQ(left->width, 201);  // round(401 x 0.5)
    HWND page = Page()->Handle;
    // The left pane starts at 0 and is 201 wide, so 199 falls on its right border, where the
    // cursor changes before any button is pressed.
    wintest::MouseMove(page, 199, 100);
    EXPECT_EQ(Page()->GetCursor(), crHSplit);
    wintest::MouseDown(page, 199, 100);
    EXPECT_TRUE(Page()->dragging);
    wintest::MouseMove(page, 150, 100, MK_LBUTTON);
    // The view still has the width of the 201-pixel node less 5, although the mouse has moved 49
    // pixels.
    EXPECT_EQ(first->Width, 196);  // windows stay until the button is released
    wintest::MouseMove(page, 20, 100, MK_LBUTTON);
    wintest::MouseUp(page, 20, 100);
    wintest::RunFor(5);
    EXPECT_FALSE(Page()->dragging);
    EXPECT_EQ(left->width, 100);  // held at the minimum
    // The two panes share 401 pixels, so holding the left one at 100 leaves 301.
    EXPECT_EQ(right->width, 301);
    EXPECT_FLOAT_EQ(left->share + right->share, 1.0f);
    EXPECT_EQ(first->Width, 95);
    // The right pane now starts at 100 and its view sits 2 pixels inside.
    EXPECT_EQ(right->window->Left, 102);
}

namespace {
// A view whose own key handler switches the page or closes its own pane (as
// a hot key reaching the page bar or the close command does) and then goes
// on with its own members.
constexpr int16_t kSelfSwitchingKind = 0x7A01;
// Counts handlers that ran to their end, so one cut short by the loss of its view shows up as a
// missing step.
int handlersFinished = 0;
class SelfSwitchingView : public TChildView {
public:
    SelfSwitchingView(TMultiViewMain* page, MVCDATA_16* record, ViewHistory* history, PageNode* node)
        : TChildView(page, nullptr, record, history, node)
    {
        attr.viewKind = kSelfSwitchingKind;
        // The action runs first and the view's own members are used after it, so the page must put
        // off destroying the view until the handler has returned.
        OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
            if (action) action(this);
            lastKey = key;  // the view is still whole here
            key = 0;
            ++handlersFinished;
        };
    }
    // Shared by all views of this class, because the page creates them through the maker and the
    // test has no earlier chance to set it.
    static inline std::function<void(SelfSwitchingView*)> action;
    WORD lastKey = 0;
};
}  // namespace

TEST_F(PageWindow, AViewMaySwitchThePageOrCloseItsPaneFromItsOwnKeyHandler)
{
    // ChangeView can build this test's kind only once a maker is registered for it.
    RegisterViewMaker(kSelfSwitchingKind, [](TMultiViewMain* page, VIEW_ATTR_15*, MVCDATA_16* record,
                                             ViewHistory* history, PageNode* node, uint8_t) -> TMultiViewChild* {
        return new SelfSwitchingView(page, record, history, node);
    });
    auto place = [&](TMultiViewChild* pane) {
        VIEW_ATTR_15 a;
        InitViewAttr(VIEW_KIND_EMPTY, &a);
        // The attributes are initialised for the empty kind first; the kind that selects the maker
        // is put in afterwards.
        a.viewKind = kSelfSwitchingKind;
        auto* v = dynamic_cast<SelfSwitchingView*>(Page()->ChangeView(pane->pageNode, &a, false, 1, false));
        wintest::RunFor(5);
        return v;
    };
    // Compares pointers only and never follows v, which may already be destroyed when this is
    // asked.
    auto onPage = [&](TMultiViewChild* v) {
        EArray<TMultiViewChild*>& list = Page()->subWindows;
        return std::find(list.GetItems(), list.GetItems() + list.GetCount(), v) != list.GetItems() + list.GetCount();
    };
    handlersFinished = 0;
    for (int i = 0; i < 3; ++i) {
        // The page bar's switch: every view of the page goes, the asking
        // one among them.
        ASSERT_GE(Page()->subWindows.GetCount(), 1);
        SelfSwitchingView* v = place(Page()->subWindows.GetItems()[0]);
        ASSERT_NE(v, nullptr);
        SelfSwitchingView::action = [this](SelfSwitchingView*) { Page()->OpenPage(nullptr, 2); };
        wintest::PressKey(v->Handle, 'A');
        wintest::RunFor(5);
        // Each round finishes two handlers, so round i = 1 expects 3 here and 4 after the close.
        EXPECT_EQ(handlersFinished, 2 * i + 1);
        EXPECT_FALSE(onPage(v));

        // Closing its own pane, one of two or more.
        if (Page()->subWindows.GetCount() < 2) Command(WM_VIEW_SPLIT_VERTICAL, Page()->subWindows.GetItems()[0]);
        const int32_t panes = Page()->subWindows.GetCount();
        ASSERT_GE(panes, 2);
        SelfSwitchingView* w = place(Page()->subWindows.GetItems()[1]);
        ASSERT_NE(w, nullptr);
        SelfSwitchingView::action = [this](SelfSwitchingView* self) { Page()->CloseSubWindow(self); };
        wintest::PressKey(w->Handle, 'B');
        wintest::RunFor(5);
        EXPECT_EQ(handlersFinished, 2 * i + 2);
        EXPECT_EQ(Page()->subWindows.GetCount(), panes - 1);
        EXPECT_FALSE(onPage(w));
    }
    // The stored lambda captures this test object, so it must not outlive the test.
    SelfSwitchingView::action = nullptr;
}
