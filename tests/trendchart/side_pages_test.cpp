// The trend chart's pages on a real view (Qt's offscreen platform, a test
// theme whose colours all differ): the one refresh of each page, the
// lightning chart's pixels and page keys, the side pages' captions, the tick
// list and the tables drawn through their own paint events, the title
// strip's quote summary on a recording canvas, the loading bar and the
// read-out box; and the older days' overlay history kept between refreshes.
#include "../views/page_harness.h"
#include "trend_fixture.h"

#include "foundation/display_settings.h"
#include "foundation/mem_heap.h"
#include "marketdata/data_agent.h"
#include "platform/canvas/gdi.h"
#include "platform/testing.h"
#include "trendchart/rend_form.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "vcl/grids.h"
#include "vcl/stdctrls.h"
#include "views/view_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace trend_fixture;

namespace {

// Gives theme colour number n a repeatable value from three different polynomials, so a pixel can
// be traced back to the colour that drew it. C(1), the background in these tests, works out as
// RGB(176, 184, 116).
COLORREF C(int n)
{
    return RGB((n * 159 + n * n * 17) % 256, (n * 131 + 40 + n * n * 13) % 256, (n * n * 29 + 80 + n * 7) % 256);
}

// Builds a tick on a fixed day, month 9 and day 3, with the seconds left at 0. The read-out test's
// "09-03" comes from here. Prices are whole numbers that the views show as hundredths: 5050 reads
// "50.50".
TICKREC Tick(int hour, int minute, uint8_t side, int32_t price, double volume, uint32_t openInterest)
{
    TICKREC t{};
    // Minutes start at bit 6, hours at bit 12, the day at bit 18 and the month at bit 23. The hour
    // therefore has six bits, which leaves room for hours past 23 such as the page key test makes.
    t.time = PACKSECTIME(uint32_t(minute) << 6 | uint32_t(hour) << 12 | 3u << 18 | 9u << 23);
    t.side = side;
    t.price = price;
    t.volume = volume;
    t.openInterest = openInterest;
    return t;
}

// Keeps the drawn texts of a recorded canvas in drawing order, so tests can address them by index.
// The cut runs from the first quote to the last one, so a quote inside the text survives.
std::vector<std::string> Texts(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const std::string& l : lines) {
        if (l.rfind("TextOut", 0) != 0) continue;
        const size_t open = l.find('"'), close = l.rfind('"');
        out.push_back(l.substr(open + 1, close - open - 1));
    }
    return out;
}

// A loader that counts the reads of the overlays' history and fills the
// slot with minutes as a file would.
class CountingTrend : public TRendForm {
public:
    using TRendForm::TRendForm;
    // Tests set this back to 0 before the step they measure, since opening a view or adding
    // overlays may already have read something.
    int overlayReads = 0;
    int32_t LoadOverlayHistoryDay(_TickData*, int32_t, const STKPTR&, int32_t) override
    {
        ++overlayReads;
        // The result is the minute count that the caller records for the overlay; the slot's
        // contents are left as they were, so tests can check counts here but not overlay prices.
        return 30;
    }
};

// Fixture that swaps the global theme for its own colours and fonts, makes the page build counting
// views and offers helpers to feed ticks and to count pixels. The theme tables are shared by the
// whole process, so what SetUp changes there TearDown must put back.
class SidePages : public TrendTree {
protected:
    // The order matters: colours, fonts and view makers have to be in place before the page is
    // built at the end, because the page creates views at once.
    void SetUp() override
    {
        TrendTree::SetUp();
        std::memcpy(savedColours, ThemeColors, sizeof savedColours);
        // Colour numbers start at 1 and the table at 0, so COLOR14 is entry 13 and is checked as
        // C(14).
        for (int n = 1; n <= THEME_COLOR_COUNT; ++n) ThemeColors[n - 1] = int32_t(C(n));
        // Fonts of a readable size: the tables' rows take their height.
        std::memcpy(savedFonts, ThemeFonts, sizeof savedFonts);
        for (ThemeFont& f : ThemeFonts) {
            f.size = -12;
            std::strcpy(f.faceName, "Tahoma");
        }
        // The view fonts are built from ThemeFonts, so they must be made anew after the table
        // changes, here and again when it is restored.
        RebuildViewFonts();
        RegisterTrendChartView();
        // Registered after the normal trend chart maker for the same view kind, so that it takes
        // its place. Open depends on this: its cast to CountingTrend gives null for a plain
        // TRendForm.
        RegisterViewMaker(VIEW_KIND_TREND, [](TMultiViewMain* page, VIEW_ATTR_15* a, MVCDATA_16* record,
                                              ViewHistory* history, PageNode* node, uint8_t) -> TMultiViewChild* {
            return new CountingTrend(page, a, record, history, node);
        });
        harness = new page_harness::Page();
    }
    void TearDown() override
    {
        // The page goes first, while the theme its windows were drawn with is still in force; the
        // base fixture is taken down last, in the reverse order of SetUp.
        delete harness;
        harness = nullptr;
        std::memcpy(ThemeColors, savedColours, sizeof savedColours);
        std::memcpy(ThemeFonts, savedFonts, sizeof savedFonts);
        RebuildViewFonts();
        TrendTree::TearDown();
    }
    // Turns the page's first window into a trend chart of the instrument and gives it a fixed
    // size. A view of the wrong class is reported as a failure and returned as null, so callers
    // must check the result before using it.
    CountingTrend* Open(const STKPTR& stock, int width = 600, int height = 300)
    {
        TMultiViewChild* top = harness->page->root->first->window;
        top->record->trendPaneCount = 2;
        VIEW_ATTR_15 a;
        a.viewKind = VIEW_KIND_TREND;
        a.stock = stock;
        auto* view = dynamic_cast<CountingTrend*>(harness->page->ChangeView(top->pageNode, &a, false, 1, false));
        EXPECT_NE(view, nullptr);
        if (!view) return nullptr;
        view->SetBounds(0, 0, width, height);
        wintest::RunFor(20);
        // N5Click switches the side panel on or off, so it is called only when the panel shows. A
        // visible panel would narrow the chart and silence the quote summary.
        if (view->Panel1->Visible) view->N5Click(nullptr);
        return view;
    }
    // Replaces the agent's records with a copy of the ticks. It does not tell the view: the caller
    // has to refresh. A failed assertion leaves only this helper, and the calling test goes on.
    static void Feed(int32_t agentIndex, const std::vector<TICKREC>& ticks)
    {
        CDataAgent* agent = GetDataAgent(agentIndex);
        ASSERT_NE(agent, nullptr);
        // The agent owns this block, so the old one is released and the new one taken with the
        // same pair of memory functions.
        MemFree(agent->records);
        // An empty list still allocates one record, so the pointer is not null while the count is
        // 0.
        agent->records = MemAlloc(int32_t(std::max<size_t>(ticks.size(), 1) * sizeof(TICKREC)));
        ASSERT_NE(agent->records, nullptr);
        if (!ticks.empty()) std::memcpy(agent->records, ticks.data(), ticks.size() * sizeof(TICKREC));
        agent->count = int32_t(ticks.size());
        agent->recordSize = sizeof(TICKREC);
    }
    // Copies the view's back buffer into an image, so that a picture taken before a refresh can be
    // compared with one taken after it.
    static wintest::Image Back(TRendForm* v)
    {
        wintest::Image image;
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, v->BackBuffer);
        EXPECT_TRUE(wintest::GrabDC(dc, &image));
        // A bitmap can be selected into only one device context at a time; it is released here so
        // that the view can draw on it again.
        SelectObject(dc, old);
        DeleteDC(dc);
        return image;
    }
    // Pixels in [x0, x1) x [y0, y1) other than the background.
    static int Inked(const wintest::Image& img, int x0, int y0, int x1, int y1, COLORREF paper = C(1))
    {
        // The rectangle is clipped to the image, so one that lies wholly outside gives 0. A test
        // that expects 0 should therefore also prove that it looked at the right place.
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, img.height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, img.width); ++x) n += img.Colour(x, y) != paper;
        return n;
    }
    // Counts exact matches only, which suits bars and lines. Smoothed text has few pixels of the
    // pure colour and needs Tinted instead.
    static int Count(const wintest::Image& img, COLORREF c, int x0, int y0, int x1, int y1)
    {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, img.height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, img.width); ++x) n += img.Colour(x, y) == c;
        return n;
    }
    // Text pixels of a colour over the background: smoothed glyph edges lie
    // between the two.
    static int Tinted(const wintest::Image& img, COLORREF ink, int x0, int y0, int x1, int y1,
                      COLORREF paper = C(1))
    {
        // Each pixel is seen as a step away from the paper and compared with the step from paper
        // to ink. The two colours must differ, or the division by dd below has a zero divisor.
        const double d[3] = {double(GetRValue(ink)) - GetRValue(paper), double(GetGValue(ink)) - GetGValue(paper),
                             double(GetBValue(ink)) - GetBValue(paper)};
        const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, img.height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, img.width); ++x) {
                const COLORREF c = img.Colour(x, y);
                const double v[3] = {double(GetRValue(c)) - GetRValue(paper), double(GetGValue(c)) - GetGValue(paper),
                                     double(GetBValue(c)) - GetBValue(paper)};
                // t is how far the pixel lies on the way from paper (0) to ink (1). With black
                // paper and ink (200, 100, 0), the pixel (100, 50, 0) gives t = 0.5 and no
                // deviation, so it counts; (100, 0, 0) gives t = 0.4 but deviates by 60 and is
                // refused.
                const double t = (v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / dd;
                // Faint edges are dropped, since near the paper the direction of a colour can no
                // longer be told from that of another ink.
                if (t < 0.3) continue;
                double off = 0;
                for (int k = 0; k < 3; ++k) off += std::fabs(v[k] - t * d[k]);
                // The three channels together may be off by 6, which allows for the rounding of
                // blended edges.
                n += off <= 6;
            }
        return n;
    }
    // Measures with the same numbered style font as the drawing under test, so positions follow
    // the fonts installed rather than fixed pixel numbers.
    static int TextWidth(int font, const char* text)
    {
        HDC dc = CreateCompatibleDC(nullptr);
        HFONT f = CreateStyleFont(font);
        const int w = FontTextSize(dc, f, text).cx;
        DeleteObject(f);
        DeleteDC(dc);
        return w;
    }
    // Switches the view to the lightning chart and loads the ticks. The mode comes first because
    // the ticks go to the agent the view holds after the switch, and the refresh asks for a reload
    // because the chart otherwise keeps its earlier copy.
    void Lightning(TRendForm* v, const std::vector<TICKREC>& ticks)
    {
        v->N16Click(nullptr);
        ASSERT_TRUE(v->IsTickMode());
        Feed(v->TickAgent, ticks);
        ASSERT_TRUE(v->RefreshChart(true));
    }

    int32_t savedColours[THEME_COLOR_COUNT];
    ThemeFont savedFonts[THEME_FONT_COUNT];
    page_harness::Page* harness = nullptr;
    const STKPTR cu{1, 0, 0};       // SHFE, kind 1, key 2000
    const STKPTR al{1, 0, 1};
    const STKPTR future{2, 0, 0};   // CFFEX, key 2300
    const STKPTR index{0, 0, 0};    // SH "000001"
    const STKPTR share{0, 1, 3};    // SH "600000", kind 0
};

// ---- refresh of each page ----

TEST_F(SidePages, TickDetailPageShowsItsPanelAndCaptionsByInstrumentAndProgress)
{
    CountingTrend* v = Open(cu);
    ASSERT_NE(v, nullptr);
    v->SwitchSidePage(SIDE_PAGE_TICK_DETAIL);
    EXPECT_TRUE(v->Panel2->Visible);
    EXPECT_FALSE(v->Panel3->Visible);
    EXPECT_STREQ(v->Panel5->Caption.c_str(), " 成交明细－n(cu2409)    PageUp 上翻、PageDown 下翻");
    // Any progress short of 100 replaces the caption, and reaching 100 must bring the page's own
    // caption back without a further refresh from the test.
    v->SetLoadProgress(37);
    EXPECT_STREQ(v->Panel5->Caption.c_str(), " 正在读取数据: 37%");
    v->SetLoadProgress(100);
    EXPECT_STREQ(v->Panel5->Caption.c_str(), " 成交明细－n(cu2409)    PageUp 上翻、PageDown 下翻");

    // An option type shows its code alone, on both pages.
    MKTTYPE& type = MarketTable[cu.market]->info.types[0];
    // The type record lives in the shared market table, so its kind is kept and put back before
    // the last caption is checked.
    const uint8_t kind = type.kind;
    type.kind = 110;
    EXPECT_TRUE(v->RefreshChart(false));
    EXPECT_STREQ(v->Panel5->Caption.c_str(), " 成交明细－cu2409    PageUp 上翻、PageDown 下翻");
    v->SwitchSidePage(SIDE_PAGE_PRICE_VOLUME);
    EXPECT_STREQ(v->Panel4->Caption.c_str(), " 价量分布－cu2409");
    type.kind = kind;
    v->RefreshChart(false);
    EXPECT_STREQ(v->Panel4->Caption.c_str(), " 价量分布－n(cu2409)");

    // An index has neither page: nothing is shown.
    CountingTrend* i = Open(index);
    ASSERT_NE(i, nullptr);
    // The flag is set by hand, past SwitchSidePage, to show that the refresh itself refuses the
    // page. It still returns true: having nothing to show is not a failure.
    i->attr.viewFlags = TREND_TICK_DETAIL_PAGE;
    i->Panel2->Visible = false;
    EXPECT_TRUE(i->RefreshChart(true));
    EXPECT_FALSE(i->Panel2->Visible);
}

TEST_F(SidePages, PriceVolumePageRebuildsTheTablesFromTheTicks)
{
    CountingTrend* v = Open(cu);
    ASSERT_NE(v, nullptr);
    v->SwitchSidePage(SIDE_PAGE_PRICE_VOLUME);
    ASSERT_NE(v->TickAgent, -1);
    // Three ticks at two prices: 5000 trades 4 + 2 and 5010 trades 6. With the higher price on
    // top, the latest price 5000 stands in row 2, the row expected to be current.
    Feed(v->TickAgent, {Tick(21, 1, 1, 5000, 4, 100), Tick(21, 2, 2, 5010, 6, 104), Tick(21, 3, 1, 5000, 2, 104)});
    ASSERT_TRUE(v->RefreshChart(false));
    EXPECT_TRUE(v->Panel3->Visible);
    EXPECT_EQ(v->DrawGrid2->RowCount, 3) << "a header and two prices";
    EXPECT_EQ(v->DrawGrid2->FixedRows, 1);
    EXPECT_EQ(v->DrawGrid2->Row, 2);
    EXPECT_TRUE(v->DrawGrid3->Visible) << "futures of a plain type have the nature table";
    EXPECT_EQ(v->DrawGrid3->RowCount, 9);
    // The grid is exactly as tall as its nine rows, the header among them.
    EXPECT_EQ(v->DrawGrid3->Height, 9 * v->DrawGrid3->DefaultRowHeight);
    const int width = v->ChartRect.right - v->ChartRect.left;
    EXPECT_EQ(v->DrawGrid2->ColWidths[0], 50);
    EXPECT_EQ(v->DrawGrid2->ColWidths[1], width - 120);
    EXPECT_EQ(v->DrawGrid3->ColWidths[2], 50);

    // One price: a header and one row; a grid of at most 200 px: 20, w - 60, 20.
    Feed(v->TickAgent, {Tick(21, 1, 1, 5000, 4, 100)});
    // 190 px brings the chart under the 200 px limit at which the columns change; the assertion
    // below confirms it, since the chart area need not equal the view's width.
    v->SetBounds(0, 0, 190, 300);
    wintest::RunFor(20);
    ASSERT_TRUE(v->RefreshChart(false));
    const int narrow = v->ChartRect.right - v->ChartRect.left;
    ASSERT_LE(narrow, 200);
    EXPECT_EQ(v->DrawGrid2->RowCount, 2);
    EXPECT_EQ(v->DrawGrid2->FixedRows, 1);
    EXPECT_EQ(v->DrawGrid2->ColWidths[0], 20);
    // The three columns add up to 20 + (w - 60) + 20 = w - 20, so 20 px of the chart's width stay
    // free.
    EXPECT_EQ(v->DrawGrid2->ColWidths[1], narrow - 60);
    EXPECT_EQ(v->DrawGrid2->ColWidths[2], 20);

    // A market of kind 3 has no bars.
    TMarketData* market = MarketTable[cu.market];
    // The kind is changed only around the refresh and set back before the results are read, as the
    // share opened afterwards uses the same market table.
    market->info.kind = 3;
    ASSERT_TRUE(v->RefreshChart(false));
    market->info.kind = 1;
    EXPECT_EQ(v->DrawGrid2->RowCount, 1);
    // A VCL grid demands fewer fixed rows than rows, so with the header as its only row it can
    // have no fixed one.
    EXPECT_EQ(v->DrawGrid2->FixedRows, 0);

    // A share has no nature table.
    CountingTrend* s = Open(share);
    ASSERT_NE(s, nullptr);
    s->SwitchSidePage(SIDE_PAGE_PRICE_VOLUME);
    EXPECT_FALSE(s->DrawGrid3->Visible);
    EXPECT_EQ(s->DrawGrid3->RowCount, 1);
}

TEST_F(SidePages, LightningChartTakesTheTicksOnlyWithReloadAndSkipsIndexesAndTheSplitDrag)
{
    CountingTrend* v = Open(cu);
    ASSERT_NE(v, nullptr);
    Lightning(v, {Tick(21, 1, 1, 5000, 4, 100), Tick(21, 2, 2, 5010, 6, 104)});
    EXPECT_EQ(v->TickChart.GetCount(), 2);
    EXPECT_FALSE(v->Panel2->Visible);
    Feed(v->TickAgent, {Tick(21, 1, 1, 5000, 4, 100), Tick(21, 2, 2, 5010, 6, 104), Tick(21, 3, 1, 5020, 1, 104)});
    // The agent already holds three ticks here, so a count that stays at 2 shows that the chart
    // draws from its own copy and not from the agent.
    ASSERT_TRUE(v->RefreshChart(false));
    EXPECT_EQ(v->TickChart.GetCount(), 2) << "no reload: the chart keeps its copy";
    ASSERT_TRUE(v->RefreshChart(true));
    EXPECT_EQ(v->TickChart.GetCount(), 3);

    // Kind 4 with a conversion text takes them at every refresh.
    Feed(v->TickAgent, {Tick(21, 1, 1, 5000, 4, 100)});
    // Both conditions are set together, kind 4 and a non-empty conversion text, and both are
    // undone before the check. The count falls from 3 to 1 although no reload was asked for.
    MarketTable[cu.market]->info.kind = 4;
    std::strcpy(v->ConvertedUnitText, "USD");
    ASSERT_TRUE(v->RefreshChart(false));
    MarketTable[cu.market]->info.kind = 1;
    v->ConvertedUnitText[0] = 0;
    EXPECT_EQ(v->TickChart.GetCount(), 1);

    // While the split line shows, nothing is redrawn.
    const wintest::Image before = Back(v);
    Feed(v->TickAgent, {Tick(21, 1, 1, 5000, 4, 100), Tick(21, 9, 2, 5090, 60, 90)});
    v->SplitLineShown = 1;
    // New ticks are waiting and a reload is requested, yet neither the pixels nor the count may
    // move: the refresh has to stop before it takes the data, and it still reports success.
    EXPECT_TRUE(v->RefreshChart(true));
    EXPECT_EQ(Back(v).pixels, before.pixels);
    EXPECT_EQ(v->TickChart.GetCount(), 1);
    v->SplitLineShown = 0;

    // An index draws nothing, even with a flag left set.
    CountingTrend* i = Open(index);
    ASSERT_NE(i, nullptr);
    const wintest::Image indexBefore = Back(i);
    i->attr.viewFlags = TREND_LIGHTNING_MODE;
    EXPECT_TRUE(i->RefreshChart(true));
    EXPECT_EQ(Back(i).pixels, indexBefore.pixels);
}

TEST_F(SidePages, RefreshReplaysThePointerPositionAfterARedraw)
{
    CountingTrend* v = Open(cu);
    ASSERT_NE(v, nullptr);
    std::vector<std::pair<int, int>> moves;
    // The handler holds a reference to the local list, so it must be removed before the test ends;
    // the view lives on until TearDown.
    v->OnMouseMove = [&](TObject*, TShiftState, int x, int y) { moves.emplace_back(x, y); };
    const TPoint screen = v->ClientToScreen(TPoint(123, 45));
    SetCursorPos(screen.x, screen.y);
    wintest::RunFor(20);
    // Moving the pointer may itself have produced move events. They are thrown away so that the
    // one counted next comes from the refresh.
    moves.clear();
    ASSERT_TRUE(v->RefreshChart(false));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], std::make_pair(123, 45));
    v->SplitLineShown = 1;
    v->RefreshChart(false);
    EXPECT_EQ(moves.size(), 1u) << "nothing redrawn, nothing replayed";
    v->SplitLineShown = 0;

    // Only a minute chart that cannot be laid out gives false.
    TMarketData* market = MarketTable[cu.market];
    const uint16_t stocks = market->stockCount;
    // With no instruments in the market the minute chart has nothing to lay out. The count is put
    // back straight after the call, and the failed refresh must not have replayed the pointer.
    market->stockCount = 0;
    EXPECT_FALSE(v->RefreshChart(false));
    market->stockCount = stocks;
    EXPECT_EQ(moves.size(), 1u);
    v->OnMouseMove = nullptr;
}

// ---- the lightning chart's pixels ----

TEST_F(SidePages, TickChartBottomRowVolumeBarsAndRightMargin)
{
    // A share: no open-interest line over the bars.
    CountingTrend* v = Open(share);
    ASSERT_NE(v, nullptr);
    std::vector<TICKREC> ticks;
    // Sides alternate from 1, so bar 0 is side 1 and bar 1 is side 2. Volumes of 50 to 69 keep the
    // bars tall enough to be sampled near their foot.
    for (int k = 0; k < 20; ++k) ticks.push_back(Tick(10, k, uint8_t(k % 2 ? 2 : 1), 5000 + k, 50 + k, 0));
    Lightning(v, ticks);
    wintest::Image img = Back(v);
    const _Tick& t = v->TickChart;
    const GRIDROW& bottom = t.GetPriceGrid()[t.GetPriceGridCount() - 1];
    int full = 0;
    // Five pixel rows around the line are examined, and one counts only when COLOR14 fills it from
    // edge to edge. Exactly two must qualify, which fixes the line's thickness without fixing its
    // exact position.
    for (int y = bottom.y0 - 2; y <= bottom.y0 + 2; ++y)
        full += Count(img, C(14), v->ChartRect.left, y, v->ChartRect.right, y + 1) ==
                v->ChartRect.right - v->ChartRect.left;
    EXPECT_EQ(full, 2) << "the bottom price row: 2 px of COLOR14 across the whole area";
    EXPECT_EQ(Inked(img, t.area.left, bottom.y0 - 12, bottom.x0 - 2, bottom.y0 - 3), 0) << "no label on it";

    int32_t top = 0, spanBottom = 0;
    t.GetVolumeSpan(&top, &spanBottom);
    TRENDPOINT* bars = const_cast<_Tick&>(t).GetVolumeBars();
    ASSERT_NE(bars, nullptr);
    // Bars grow upwards, so a smaller y is taller. This makes sure that the pixel sampled at
    // spanBottom - 3 lies inside the bar.
    ASSERT_LT(bars[0].y, spanBottom - 4);
    EXPECT_EQ(img.Colour(bars[0].x, spanBottom - 3), C(33)) << "plain bars without bit 12";
    // Bit 12 of the property switches from one bar colour to a colour by side. It is read while
    // drawing, so a refresh without reload is enough.
    v->attr.property |= 1u << 12;
    ASSERT_TRUE(v->RefreshChart(false));
    img = Back(v);
    EXPECT_EQ(img.Colour(bars[0].x, spanBottom - 3), C(21)) << "side 1";
    EXPECT_EQ(img.Colour(bars[1].x, spanBottom - 3), C(19)) << "side 2";

    // Both label widths reach the chart width - 10: no right labels.
    EXPECT_GT(t.rightMargin, 2);
    // With S as the sum of the two label widths, the view is S + 9 wide. For a chart of that
    // width, width - 10 is S - 1, just below S, so the labels no longer fit.
    v->SetBounds(0, 0, TextWidth(6, "88888.88") + TextWidth(6, "-100.00%") + 9, 300);
    wintest::RunFor(20);
    ASSERT_TRUE(v->RefreshChart(true));
    EXPECT_EQ(v->TickChart.rightMargin, 2);
}

TEST_F(SidePages, TickChartTimeLabelsOnlyAtTenMinutesOnceAndApart)
{
    CountingTrend* v = Open(cu, 800, 300);
    ASSERT_NE(v, nullptr);
    std::vector<TICKREC> ticks;
    // Adds n ticks within one minute. The price cycles through five values so that the chart has
    // some height; the numbers beside the calls are the tick indexes they produce.
    auto add = [&](int n, int hour, int minute) {
        for (int k = 0; k < n; ++k) ticks.push_back(Tick(hour, minute, 1, 5000 + int32_t(ticks.size() % 5), 5, 100));
    };
    add(1, 21, 59);   // 0
    add(15, 22, 0);   // 1..15: one minute, one label
    add(4, 22, 1);    // 16..19
    add(1, 22, 10);   // 20: far enough: a label
    add(2, 22, 15);   // 21..22
    add(1, 22, 20);   // 23: too near the last label
    add(17, 22, 21);  // 24..40
    add(1, 22, 30);   // 41: a label
    add(3, 22, 31);
    Lightning(v, ticks);
    const _Tick& t = v->TickChart;
    // With the first tick at 0 and at least 44 visible, a point's index is also its tick's index,
    // which the checks below rely on.
    ASSERT_EQ(t.firstTick, 0);
    ASSERT_GE(t.GetVisibleCount(), 44);
    const TRENDPOINT* p = const_cast<_Tick&>(t).GetPricePoints();
    const int w = TextWidth(7, "00:00");
    // Label distances depend on the font and the tick spacing. These two checks prove the fixture:
    // 19 ticks are wider than a label, so 22:10 fits, while 3 ticks are narrower, so 22:20 does
    // not.
    ASSERT_GT(p[20].x - p[1].x, w) << "the fixture's spacing";
    ASSERT_LT(p[23].x - p[20].x, w);
    // The strip under the volume bars, down to the chart's lower edge, where the time labels are
    // written.
    const int y0 = t.volumeRect.bottom - t.bottomMargin + 1, y1 = t.area.bottom;
    const wintest::Image img = Back(v);
    EXPECT_GT(Inked(img, p[1].x, y0, p[1].x + w, y1), 0);
    // The space after the first label up to tick 20 must be bare. The 2 px allow for glyph edges
    // that reach past the measured width.
    EXPECT_EQ(Inked(img, p[1].x + w + 2, y0, p[20].x, y1), 0) << "nothing before 22:10, not 21:59 nor 22:00 again";
    EXPECT_GT(Inked(img, p[20].x, y0, p[20].x + w, y1), 0);
    EXPECT_EQ(Inked(img, p[20].x + w + 2, y0, p[41].x, y1), 0) << "22:20 is nearer than a label's width";
    EXPECT_GT(Inked(img, p[41].x, y0, p[41].x + w, y1), 0);
}

TEST_F(SidePages, PageKeysStopAtTheEndsAndKeepNinetyPercentFilled)
{
    // The new first tick is kept within 0 to count - 1: 10 - 20 becomes 0, and 80 + 20 becomes 99.
    // A first tick of -1 counts as 0, so a step of 5 gives 5 and not 4; without ticks the result
    // is 0.
    const struct {
        int32_t first, step, count, expected;
    } cases[] = {{10, -20, 100, 0}, {30, -15, 100, 15}, {80, 20, 100, 99}, {80, 19, 100, 99}, {50, 20, 100, 70},
                 {-1, 5, 100, 5},   {0, 10, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(StepFirstTick(c.first, c.step, c.count), c.expected) << c.first << " " << c.step;

    CountingTrend* v = Open(cu);
    ASSERT_NE(v, nullptr);
    std::vector<TICKREC> ticks;
    // A thousand ticks, 60 to the hour, run from hour 21 to hour 37. Such hours are no real time
    // of day but keep the ticks in rising order.
    for (int k = 0; k < 1000; ++k) ticks.push_back(Tick(21 + k / 60, k % 60, 1, 5000 + k % 7, 3, 100));
    Lightning(v, ticks);
    _Tick& t = v->TickChart;
    const int32_t page = t.capacity;
    ASSERT_GT(page, 10);
    for (int k = 0; k < 20; ++k) v->TickPageBack();
    EXPECT_EQ(t.firstTick, 0);
    // More half pages than needed, so the later ones press against the end and must not push the
    // view past it.
    for (int k = 0; k < 40; ++k) v->TickHalfPageForward();
    EXPECT_EQ(t.endTick, 1000);
    // With a page of 100 ticks, at least 90 stay visible at the end, so the first tick is at most
    // 910.
    EXPECT_GE(t.endTick - t.firstTick, int32_t(0.9 * page)) << "the last page is never nearly empty";
    v->TickHalfPageBack();
    // One half page back must really leave the end position; with a page of 100 that means a first
    // tick below 910.
    EXPECT_LT(t.firstTick, 1000 - int32_t(0.9 * page));
}

// ---- title strip and loading bar ----

TEST_F(SidePages, QuoteSummaryTextsAndWhenItIsLeftOut)
{
    CountingTrend* v = Open(cu);
    ASSERT_NE(v, nullptr);
    STKREAL& q = Quote(cu);
    q.prevSettle = 5000;
    q.last = 5050;
    q.open = 4990;
    q.high = 5100;
    q.low = 0;
    // Seconds, minutes and hours are packed at bits 0, 6 and 12 and stored in three bytes, lowest
    // first: 47, 91 and 01 in hexadecimal. Hour 25 belongs to the next day and is shown as 25 - 24
    // = 01.
    const uint32_t at = 7u | 5u << 6 | 25u << 12;  // 25:05:07
    q.time[0] = uint8_t(at);
    q.time[1] = uint8_t(at >> 8);
    q.time[2] = uint8_t(at >> 16);
    // Draws the summary on a fresh recording canvas at each call. Captions and values alternate,
    // so a caption at index 2k has its value at 2k + 1; the low's value is number 7.
    auto texts = [&] {
        HDC dc = wintest::CreateRecordingDC(600, 20);
        v->DrawQuoteSummary(103, dc);
        std::vector<std::string> t = Texts(wintest::RecordedDrawing(dc));
        DeleteDC(dc);
        return t;
    };
    std::vector<std::string> t = texts();
    ASSERT_GE(t.size(), 10u);
    EXPECT_EQ(t[0], "[01:05:07] 最新:") << "hour 25 is 01";
    // The rise is taken against the previous settlement: (5050 - 5000) / 5000 = 1 %.
    EXPECT_EQ(t[1], "50.50 +1.00%");
    EXPECT_EQ(t[2], "今开:");
    EXPECT_EQ(t[3], "49.90");
    EXPECT_EQ(t[7], "---") << "no low";
    EXPECT_EQ(t[8], "昨结:");
    EXPECT_EQ(t[9], "50.00");

    MKTTYPE& type = MarketTable[cu.market]->info.types[0];
    // This type kind is measured against the previous close instead of the settlement, as the
    // changed caption shows. Both references are 0, so neither can stand in for the other.
    type.kind = 130;
    q.prevSettle = 0;
    q.prevClose = 0;
    t = texts();
    type.kind = 100;
    ASSERT_GE(t.size(), 10u);
    EXPECT_EQ(t[1], "50.50") << "no percentage against a reference of 0";
    EXPECT_EQ(t[8], "昨收:");
    EXPECT_EQ(t[9], "---");
    q.last = 0;
    EXPECT_EQ(texts()[1], "---");

    v->LoadProgress = 37;
    EXPECT_TRUE(texts().empty()) << "the loading bar stands in its place";
    v->LoadProgress = 100;
    // Open left the side panel hidden, so this click brings it back. The progress was set to 100
    // first, or the loading bar alone would explain the empty result.
    v->N5Click(nullptr);
    ASSERT_TRUE(v->Panel1->Visible);
    EXPECT_TRUE(texts().empty()) << "the side panel shows the quote";
}

TEST_F(SidePages, LoadingBarCoversItsShareAndNothingUnderFourPixelsOrAtAHundred)
{
    CountingTrend* v = Open(cu);
    ASSERT_NE(v, nullptr);
    // Sets the chart area and the progress directly and draws only the bar on a blank canvas. The
    // view's own values are overwritten, which is why they are saved below and restored after the
    // last call.
    auto bar = [&](int32_t progress, RECT chart) {
        v->ChartRect = chart;
        v->LoadProgress = progress;
        HDC dc = wintest::CreateRecordingDC(700, 30);
        v->DrawLoadProgress(dc);
        wintest::Image img;
        EXPECT_TRUE(wintest::GrabDC(dc, &img));
        DeleteDC(dc);
        return img;
    };
    const RECT saved = v->ChartRect;
    wintest::Image img = bar(37, RECT{10, 0, 610, 300});
    // 37 % of 600 px is 222 px, from x = 10 to 232. Three quarters of that area must have the
    // bar's colour; the rest is left for the percentage written over it.
    EXPECT_GT(Count(img, C(33), 10, 0, 232, 18), 222 * 18 * 3 / 4) << "37 % of 600 px, 18 high";
    EXPECT_EQ(img.Colour(231, 17), C(33));
    EXPECT_EQ(Count(img, C(33), 0, 0, 10, 30), 0);
    EXPECT_EQ(Count(img, C(33), 232, 0, 700, 30), 0);
    EXPECT_EQ(Count(img, C(33), 0, 18, 700, 30), 0);
    EXPECT_GT(Tinted(img, C(1), 10, 0, 232, 18, C(33)), 0) << "the percentage in COLOR01";
    // A chart 3 px wide has no room for a bar, so the canvas stays as white as it was created. The
    // next line expects the same at 100 %, where the width is ample.
    EXPECT_EQ(Inked(bar(37, RECT{10, 0, 13, 300}), 0, 0, 700, 30, RGB(255, 255, 255)), 0);
    EXPECT_EQ(Inked(bar(100, RECT{10, 0, 610, 300}), 0, 0, 700, 30, RGB(255, 255, 255)), 0);
    v->ChartRect = saved;
    v->LoadProgress = 100;

    // A notice with the current value does nothing; 100 is stored, no bar.
    v->SetLoadProgress(100);
    EXPECT_EQ(v->LoadProgress, 100);
    v->SetLoadProgress(37);
    EXPECT_EQ(v->LoadProgress, 37);
    v->SetLoadProgress(100);
    EXPECT_EQ(v->LoadProgress, 100);
}

// ---- read-out box ----

TEST_F(SidePages, ReadoutBoxLayoutsCaptionsAndValues)
{
    CountingTrend* v = Open(cu);
    ASSERT_NE(v, nullptr);
    Quote(cu).prevSettle = 5000;
    TRENDPOINT p{};
    p.hour = 22;
    p.minute = 5;
    p.price = 5050;
    p.volume = 12;
    p.openInterest = 777;
    // A value unlike the open interest: a future must show 777 in the last row, so a mix-up with
    // the amount would be seen.
    p.amount = 9999;
    v->FillReadout(100, &p, false);
    // Expected tops of each label in the two layouts; -1 means hidden. The compact layout leaves
    // out two caption and value pairs of 29 px each, so what lies beneath them moves up by 58: 132
    // becomes 74, and 190 becomes 132.
    const struct {
        TLabel* label;
        int full, compact;
    } tops[] = {{v->Label1, 4, 4},     {v->Label6, 17, 17},    {v->Label13, 29, 29},   {v->Label2, 45, 45},
                {v->Label7, 58, 58},   {v->Label3, 74, -1},    {v->Label8, 87, -1},    {v->Label16, 103, -1},
                {v->Label17, 116, -1}, {v->Label4, 132, 74},   {v->Label9, 145, 87},   {v->Label5, 161, 103},
                {v->Label10, 174, 116}, {v->Label11, 190, 132}, {v->Label12, 203, 145}};
    for (const auto& t : tops) {
        EXPECT_EQ(t.label->Top, t.full) << t.label->Name.c_str();
        EXPECT_TRUE(t.label->Visible);
    }
    EXPECT_STREQ(v->Label11->Caption.c_str(), "持仓");
    EXPECT_STREQ(v->Label7->Caption.c_str(), "50.50   ");
    // The price 5050 is above the reference of 5000, hence the colour of a rise. The change shown
    // is 5050 - 5000 = 50, written "0.50".
    EXPECT_EQ(COLORREF(ColorToRGB(v->Label7->Font->Color)), C(21));
    EXPECT_STREQ(v->Label8->Caption.c_str(), "0.50    ");
    EXPECT_STREQ(v->Label17->Caption.c_str(), "+1.00%");
    EXPECT_STREQ(v->Label9->Caption.c_str(), "12");
    EXPECT_STREQ(v->Label12->Caption.c_str(), "777");
    EXPECT_STREQ(v->Label13->Caption.c_str(), "22:05");
    // The box ends 2 px below its last label, so its height follows the chosen layout.
    EXPECT_EQ(v->WatchPage->Height, v->Label12->Top + v->Label12->Height + 2);

    // A history point: compact, its price in COLOR20.
    v->FillReadout(100, &p, true);
    for (const auto& t : tops) {
        EXPECT_EQ(t.label->Visible, t.compact >= 0) << t.label->Name.c_str();
        if (t.compact >= 0) {
            EXPECT_EQ(t.label->Top, t.compact) << t.label->Name.c_str();
        }
    }
    EXPECT_EQ(COLORREF(ColorToRGB(v->Label7->Font->Color)), C(20));

    // A reference of 0: dashes for the percent.
    Quote(cu).prevSettle = 0;
    // The previous close is cleared as well, so that no other reference is left to compute a
    // percentage from.
    Quote(cu).prevClose = 0;
    v->FillReadout(100, &p, false);
    EXPECT_STREQ(v->Label17->Caption.c_str(), "------");

    // The cursor routines' point of a history day is compact.
    std::vector<TRENDDATA> minutes = FlatDay(10, 5000);
    v->MultiTrend.Clear();
    ASSERT_TRUE(v->MultiTrend.InsertHistoryDay(minutes.data(), 10, v->attr));
    // This overload has no flag for the layout: it finds out from the cursor's day. Day 0 is the
    // only history day here, and so the compact form must appear.
    v->MultiTrend.cursorDay = 0;
    v->FillReadout(&p);
    EXPECT_FALSE(v->Label8->Visible) << "compact";

    // A tick on a share: the amount row is "金额" and dashed; the volume in
    // hands counts a volume unit of 0 as 1.
    CountingTrend* s = Open(share);
    ASSERT_NE(s, nullptr);
    // The instrument's record is shared and read-only to views, so the test casts the const away
    // to plant a unit of 0. With the unit counted as 1, a volume of 300 reads as 300 hands.
    const_cast<STKINFO*>(GetStockInfo(share))->volumeUnit = 0;
    const TICKREC tick = Tick(10, 30, 1, 1234, 300, 5);
    s->FillReadout(50, &tick);
    EXPECT_STREQ(s->Label11->Caption.c_str(), "金额");
    EXPECT_STREQ(s->Label12->Caption.c_str(), "------");
    EXPECT_STREQ(s->Label9->Caption.c_str(), "300");
    EXPECT_STREQ(s->Label6->Caption.c_str(), "09-03");
    EXPECT_STREQ(s->Label13->Caption.c_str(), "10:30");

    // The cursor routines' point: in the lightning chart the tick under
    // the cursor; in the minute chart a point of a history day is compact.
    Lightning(s, {Tick(10, 31, 2, 1200, 7, 5), Tick(10, 41, 1, 1250, 9, 5)});
    // The cursor is set from the second point's own x, so the read-out must find the 10:41 tick
    // with volume 9 and not the first one.
    ASSERT_NE(s->TickChart.SetCursorAt(s->TickChart.GetPricePoints()[1].x), nullptr);
    TRENDPOINT found = s->TickChart.GetPricePoints()[1];
    s->FillReadout(&found);
    EXPECT_STREQ(s->Label13->Caption.c_str(), "10:41");
    EXPECT_STREQ(s->Label9->Caption.c_str(), "9");
}

// ---- trade natures, tick list and tables ----

TEST_F(SidePages, TradeNaturesByOpenInterestChangeVolumeAndSide)
{
    // Change is the move of the open interest and hands the volume. No change is an exchange named
    // by the side, even with 0 hands. A change as large as the volume means both opened or both
    // closed; a smaller one is a one-sided open or close, decided by the side. Side 0 with a rise
    // counts as a short open.
    const struct {
        int64_t change, hands;
        uint8_t side;
        TRADENATURE nature;
        const char *name, *kind5;
    } cases[] = {
        {0, 5, 1, TRADE_LONG_EXCHANGE, "多换", "多换"},  {0, 5, 2, TRADE_SHORT_EXCHANGE, "空换", "空换"},
        {5, 5, 0, TRADE_BOTH_OPEN, "双开", "双订"},      {-5, 5, 1, TRADE_BOTH_CLOSE, "双平", "双转"},
        {-2, 5, 1, TRADE_SHORT_CLOSE, "空平", "空转"},   {-2, 5, 2, TRADE_LONG_CLOSE, "多平", "多转"},
        {2, 5, 1, TRADE_LONG_OPEN, "多开", "多订"},      {2, 5, 0, TRADE_SHORT_OPEN, "空开", "空订"},
        {3, 0, 1, TRADE_LONG_OPEN, "多开", "多订"},      {-3, 0, 2, TRADE_LONG_CLOSE, "多平", "多转"},
        {0, 0, 2, TRADE_SHORT_EXCHANGE, "空换", "空换"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TradeNatureOf(c.change, c.hands, c.side), c.nature) << c.change << " " << c.hands;
        EXPECT_STREQ(TradeNatureName(c.nature, 1), c.name);
        // Markets of kind 5 use other words for opening and closing but the same ones for the
        // exchanges.
        EXPECT_STREQ(TradeNatureName(c.nature, 5), c.kind5);
    }
    // A number that is no nature gives an empty text rather than a null pointer.
    EXPECT_STREQ(TradeNatureName(9, 1), "");
}

TEST_F(SidePages, TickListLayoutFollowsTheNewestTicksInBlocks)
{
    const int e = 7, w2 = 12;
    // The block's width is a sum of digit widths e and double-width characters w2. With e = 7 and
    // w2 = 12 it is 203 px for plain instruments, 276 for futures of kind 1 and 206 for kind 5.
    EXPECT_EQ(TickListLayout(1000, 300, e, 12, w2, 12, 0, false, -1, 0).blockWidth, 29 * e);
    EXPECT_EQ(TickListLayout(1000, 300, e, 12, w2, 12, 1, true, -1, 0).blockWidth, 35 * e + 2 * w2 + e);
    EXPECT_EQ(TickListLayout(1000, 300, e, 12, w2, 12, 5, true, -1, 0).blockWidth, 25 * e + 2 * w2 + e);
    // Rows of trunc(16 x 1.4) = 22: 6 rows tall with the header gives 5 rows.
    const TICKLISTLAYOUT l = TickListLayout(2 * 29 * e + 30, 6 * 22 + 5, e, 16, w2, 12, 0, false, -1, 11);
    // The height of 6 x 22 + 5 holds six rows, one of them the header. The width of 436 holds two
    // blocks of 203, and the 30 px left over give a gap of 15.
    EXPECT_EQ(l.rowHeight, 22);
    EXPECT_EQ(l.blocks, 2);
    EXPECT_EQ(l.rows, 5);
    EXPECT_EQ(l.gap, 15);
    EXPECT_EQ(l.first, 5) << "blocks needed 3, first (3 - 2) x 5";
    // Ten ticks fill two blocks of five exactly, so the list starts at tick 0; the eleventh tick
    // is what moves it on by a whole block.
    EXPECT_EQ(TickListLayout(2 * 29 * e, 6 * 22, e, 16, w2, 12, 0, false, -1, 10).first, 0);
    // A first tick of 0 or more is a position chosen by the user and is kept; -1 lets the list
    // follow the newest ticks.
    EXPECT_EQ(TickListLayout(2 * 29 * e, 6 * 22, e, 16, w2, 12, 0, false, 3, 11).first, 3);
    const TICKLISTLAYOUT tiny = TickListLayout(10, 10, e, 16, w2, 12, 0, false, -1, 11);
    // Even a panel too small for a single block or row gets one of each, so the layout never
    // divides or loops by zero.
    EXPECT_EQ(tiny.blocks, 1);
    EXPECT_EQ(tiny.rows, 1);
}

// Adds to the fixture a tick list of a known size, two blocks of five rows, so that tests can name
// a cell by block, row and column and look for its ink.
class TickListPage : public SidePages {
protected:
    // The tick list of a view of the instrument with the ticks, drawn by
    // the panel's own paint event, 2 blocks of 5 rows.
    wintest::Image Draw(const STKPTR& stock, const std::vector<TICKREC>& ticks, TICKLISTLAYOUT* layout)
    {
        CountingTrend* v = Open(stock, 900, 400);
        EXPECT_NE(v, nullptr);
        if (!v) return {};
        v->SwitchSidePage(SIDE_PAGE_TICK_DETAIL);
        // The ticks go in before the panel is resized and grabbed, so the paint event finds them.
        Feed(v->TickAgent, ticks);
        HDC dc = CreateCompatibleDC(nullptr);
        const SIZE digit = FontTextSize(dc, ViewFont05, "0"), wide = FontTextSize(dc, ViewFont04, "中");
        DeleteDC(dc);
        const TMarketData* m = MarketTable[stock.market];
        const bool futures = m->info.kind == 1 || m->info.kind == 5;
        const int32_t d = int32_t(std::max(digit.cy, wide.cy) * 1.4);
        // The panel size of 1 x 1 is irrelevant here: only the block width is read, which depends
        // on the fonts and the market kind. The real layout is computed again once the panel has
        // its size.
        TICKLISTLAYOUT probe = TickListLayout(1, 1, digit.cx, digit.cy, wide.cx, wide.cy, m->info.kind, futures, -1, 0);
        // An aligned panel is placed by its parent, which would override the bounds set next.
        v->Panel2->Align = alNone;
        // Six rows, one for the header, with 3 px to spare, plus 18 px for the caption strip above
        // the list. The check below confirms what is left for the list.
        v->Panel2->SetBounds(0, 0, 2 * probe.blockWidth + 4, 6 * d + 18 + 3);
        wintest::RunFor(20);
        EXPECT_EQ(v->OwnerDrawPanel1->Height, 6 * d + 3);
        *layout = TickListLayout(v->OwnerDrawPanel1->Width, v->OwnerDrawPanel1->Height, digit.cx, digit.cy, wide.cx,
                                 wide.cy, m->info.kind, futures, -1, int32_t(ticks.size()));
        EXPECT_EQ(layout->blocks, 2);
        EXPECT_EQ(layout->rows, 5);
        wintest::Image img;
        EXPECT_TRUE(wintest::GrabWindow(v->OwnerDrawPanel1->Handle, &img));
        return img;
    }
    // Ink of one colour in column c of row j (0 the first tick row) of block k.
    static int Ink(const wintest::Image& img, const TICKLISTLAYOUT& l, int k, int j, int c, COLORREF colour)
    {
        // Blocks repeat every blockWidth + gap pixels, and columns follow each other by their
        // widths. Row 0 lies one row down, below the header, and the search stays 1 px inside the
        // cell to keep off its borders.
        int left = k * (l.blockWidth + l.gap);
        for (int i = 0; i < c; ++i) left += l.widths[i];
        const int top = l.rowHeight * (j + 1);
        return Tinted(img, colour, left + 1, top + 1, left + l.widths[c], top + l.rowHeight);
    }
};

TEST_F(TickListPage, ElevenTicksInFiveRowsAndTwoBlocksShowTicksFiveToTen)
{
    std::vector<TICKREC> ticks;
    // Ticks 0 to 4 sell, 5 to 10 buy: only buy colours may show.
    for (int k = 0; k < 11; ++k) ticks.push_back(Tick(10, k, uint8_t(k < 5 ? 2 : 1), 1000, 3 + k, 0));
    TICKLISTLAYOUT l;
    const wintest::Image img = Draw(share, ticks, &l);
    // Eleven ticks need three blocks of five and two fit, so the first block is dropped: ticks 5
    // to 9 fill block 0 and tick 10 starts block 1.
    ASSERT_EQ(l.first, 5);
    for (int j = 0; j < 5; ++j) EXPECT_GT(Ink(img, l, 0, j, 3, C(21)), 0) << "block 0 row " << j;
    EXPECT_GT(Ink(img, l, 1, 0, 3, C(21)), 0) << "tick 10";
    for (int j = 1; j < 5; ++j) EXPECT_EQ(Inked(img, l.blockWidth + l.gap + 1, l.rowHeight * (j + 1) + 1,
                                                2 * l.blockWidth + l.gap - 1, l.rowHeight * (j + 2)), 0)
                                    << "block 1 row " << j << " empty";
    // The five dropped ticks are the only sells, so a single pixel of the sell colour would mean
    // that the list started too early.
    EXPECT_EQ(Tinted(img, C(19), 0, 0, img.width, img.height), 0) << "no sell tick shown";
    EXPECT_EQ(img.Colour(0, 0), C(14)) << "framed";
}

TEST_F(TickListPage, FuturesColumnsHalveOpenAndCloseExceptForKeys2300And21004)
{
    // The first tick compares with the previous day's open interest.
    Quote(cu).prevOpenInterest = 110;
    Quote(future).prevOpenInterest = 110;
    TICKLISTLAYOUT l;
    // One tick with an open interest of 100 against 110 the day before, so the change is -10 and
    // the column takes the colour of a fall.
    const wintest::Image first = Draw(cu, {Tick(21, 0, 1, 1000, 10, 100)}, &l);
    EXPECT_GT(Ink(first, l, 0, 0, 4, C(19)), 0) << "open interest fell from 110";
    EXPECT_EQ(Ink(first, l, 0, 0, 4, C(21)), 0);

    // 10 hands with 4 more open interest: 7 and 3 halved, 14 and 6 whole;
    // 20 hands with 8 more halved are 14 and 6 too.
    Quote(cu).prevOpenInterest = 100;
    Quote(future).prevOpenInterest = 100;
    // Opened and closed hands are volume plus and minus the change. 20 hands with 8 more give 28
    // and 12, halved 14 and 6; the future's 10 hands with 4 more give 14 and 6 unhalved; the same
    // trade on cu gives 7 and 3.
    const wintest::Image halved = Draw(cu, {Tick(21, 0, 1, 1000, 20, 108)}, &l);
    TICKLISTLAYOUT lw;
    const wintest::Image whole = Draw(future, {Tick(10, 0, 1, 1000, 10, 104)}, &lw);
    const wintest::Image other = Draw(cu, {Tick(21, 0, 1, 1000, 10, 104)}, &l);
    ASSERT_EQ(l.blockWidth, lw.blockWidth);
    // Columns 4 and 5 together, the opened and the closed hands; the other columns differ between
    // the three pictures and must stay out of the comparison.
    int x0 = l.widths[0] + l.widths[1] + l.widths[2] + l.widths[3], x1 = x0 + l.widths[4] + l.widths[5];
    auto region = [&](const wintest::Image& img) {
        std::vector<COLORREF> v;
        for (int y = l.rowHeight + 1; y < 2 * l.rowHeight; ++y)
            for (int x = x0 + 1; x < x1; ++x) v.push_back(img.Colour(x, y));
        return v;
    };
    EXPECT_EQ(region(whole), region(halved)) << "14 and 6 in both";
    // Guards the equality above: if the region missed the numbers, these two pictures would be
    // equal as well.
    EXPECT_NE(region(whole), region(other)) << "7 and 3 halved";
    EXPECT_GT(Ink(whole, lw, 0, 0, 4, C(21)), 0) << "a rise in COLOR21";
}

TEST_F(SidePages, PriceTableCellsThroughTheGridsPaint)
{
    CountingTrend* v = Open(cu, 600, 400);
    ASSERT_NE(v, nullptr);
    v->SwitchSidePage(SIDE_PAGE_PRICE_VOLUME);
    // 5020: 30 buy and 10 sell, the largest; 5010: 8 sell only; 5005: no
    // volume; 5000, the current row: 2 buy.
    Feed(v->TickAgent, {Tick(21, 1, 1, 5020, 30, 100), Tick(21, 2, 2, 5020, 10, 100), Tick(21, 3, 2, 5010, 8, 100),
                        Tick(21, 4, 0, 5005, 1, 100), Tick(21, 5, 1, 5000, 2, 100)});
    ASSERT_TRUE(v->RefreshChart(false));
    // A header and four prices, highest first: 5020 in row 1, 5010 in row 2, 5005 in row 3 and
    // 5000 in row 4.
    ASSERT_EQ(v->DrawGrid2->RowCount, 5);
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(v->DrawGrid2->Handle, &img));
    // The volume column keeps ten digit widths for the number and starts its bar right after them,
    // so the bar's position is computed from the font.
    const int w = TextWidth(16, "8");
    const TRect top = v->DrawGrid2->CellRect(1, 1), second = v->DrawGrid2->CellRect(1, 2);
    EXPECT_GT(Tinted(img, C(38), top.left, top.top, top.left + 10 * w, top.bottom), 0) << "the largest in COLOR38";
    EXPECT_EQ(Tinted(img, C(38), second.left, second.top, second.left + 10 * w, second.bottom), 0);
    EXPECT_GT(Tinted(img, C(48), second.left, second.top, second.left + 10 * w, second.bottom), 0);

    // Sell then buy, 2 px apart.
    const int y = (top.top + top.bottom) / 2;
    int x = top.left + 10 * w;
    int sell = 0;
    while (img.Colour(x + sell, y) == C(19)) ++sell;
    // The longest bar is the cell's width less 120 px. The largest row has 40 hands, so with a
    // scale of 360 its 10 sold take 90 px and its 30 bought take 270.
    const int scale = (top.right - top.left) - 120;
    EXPECT_EQ(sell, int(10.0 / 40.0 * scale));
    EXPECT_EQ(img.Colour(x + sell, y), C(1));
    EXPECT_EQ(img.Colour(x + sell + 1, y), C(1));
    int buy = 0;
    while (img.Colour(x + sell + 2 + buy, y) == C(21)) ++buy;
    EXPECT_EQ(buy, int(30.0 / 40.0 * scale));

    // No volume reads "0.00%", as a bar of sells only does.
    const TRect none = v->DrawGrid2->CellRect(2, 3), sells = v->DrawGrid2->CellRect(2, 2);
    int differ = 0, ink = 0;
    for (int yy = 0; yy < none.bottom - none.top; ++yy)
        for (int xx = 0; xx < none.right - none.left; ++xx) {
            differ += img.Colour(none.left + xx, none.top + yy) != img.Colour(sells.left + xx, sells.top + yy);
            // Counting ink as well makes sure that the two cells are alike because of the same
            // text and not because both are blank.
            ink += img.Colour(none.left + xx, none.top + yy) != C(1);
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(ink, 0);
}

TEST_F(SidePages, TradeNatureCellShowsTheShareThatChangedNoOpenInterest)
{
    CountingTrend* v = Open(cu, 600, 400);
    ASSERT_NE(v, nullptr);
    Quote(cu).prevOpenInterest = 100;
    v->SwitchSidePage(SIDE_PAGE_PRICE_VOLUME);
    // 10 bought, 4 more open interest: 多开, 6 of it exchanged.
    Feed(v->TickAgent, {Tick(21, 1, 1, 5000, 10, 104)});
    ASSERT_TRUE(v->RefreshChart(false));
    ASSERT_TRUE(v->DrawGrid3->Visible);
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(v->DrawGrid3->Handle, &img));
    // The nature's number is also its row in the table, the header being row 0.
    const TRect cell = v->DrawGrid3->CellRect(1, TRADE_LONG_OPEN);
    const int x = cell.left + 10 * TextWidth(16, "8"), y = (cell.top + cell.bottom) / 2;
    const int scale = (cell.right - cell.left) - 120, part = int(0.6 * scale);
    EXPECT_EQ(img.Colour(x, y), C(48));
    // The 2 px gap is taken from the first part, so the bar keeps its full length. With a scale of
    // 300 the part is 180: pixels 0 to 177 in COLOR48, 178 and 179 bare, and 180 to 299 in
    // COLOR21.
    EXPECT_EQ(img.Colour(x + part - 3, y), C(48));
    EXPECT_EQ(img.Colour(x + part - 2, y), C(1));
    EXPECT_EQ(img.Colour(x + part - 1, y), C(1));
    EXPECT_EQ(img.Colour(x + part, y), C(21));
    EXPECT_EQ(img.Colour(x + scale - 1, y), C(21));
    EXPECT_GT(Tinted(img, C(48), cell.left, cell.top, x, cell.bottom), 0) << "its volume";
    const TRect empty = v->DrawGrid3->CellRect(1, TRADE_SHORT_OPEN);
    EXPECT_EQ(Count(img, C(19), empty.left, empty.top, empty.right, empty.bottom), 0) << "no volume, no bar";
    const TRect name = v->DrawGrid3->CellRect(0, TRADE_LONG_OPEN);
    EXPECT_GT(Tinted(img, C(48), name.left, name.top, name.right, name.bottom), 0);
}

// ---- older days' overlays ----

TEST_F(SidePages, OlderDaysLoadTheirOverlaysOnceUntilReloaded)
{
    CountingTrend* v = Open(cu);
    ASSERT_NE(v, nullptr);
    v->AddOverlay(al, false);
    v->AddOverlay(future, false);
    std::vector<TRENDDATA> minutes = FlatDay(30, 5000);
    Quote(cu).last = 5000;
    v->MultiTrend.Clear();
    v->MultiTrend.SetToday(minutes.data(), 30, v->attr);
    for (int d = 0; d < 3; ++d) {
        ASSERT_TRUE(v->MultiTrend.InsertHistoryDay(minutes.data(), 30, v->attr));
        // The days get different dates, as the kept history of a day is tied to its date.
        v->MultiTrend.GetDay(0)->tradeDate.SetDate(2024, 9, 2 + d);
    }
    v->overlayReads = 0;
    ASSERT_TRUE(v->RefreshChart(true));
    EXPECT_EQ(v->overlayReads, 3 * 2) << "each older day, each overlay";
    EXPECT_EQ(v->MultiTrend.GetDay(0)->GetOverlayMinuteCount(1), 30);
    // Each round runs the timer twice, as it stands and with a repaint pending, so that both ways
    // through it are shown to leave the history alone.
    for (int k = 0; k < 5; ++k) v->Timer1Timer(nullptr), v->RepaintPending = 1, v->Timer1Timer(nullptr);
    EXPECT_EQ(v->overlayReads, 6) << "the timer's refreshes read nothing";

    // The stored minutes of one day changed: that day alone is read again.
    v->overlayReads = 0;
    // The notice carries a calendar date while the chart keeps trading days, so the date is
    // converted as the market does it; an unconverted one could miss the day.
    const PACKTIME date = ToCalendarDate(cu.market, v->MultiTrend.GetDay(1)->tradeDate).ToPackTime();
    v->Notify(NOTIFY_RELOAD_MINUTES, cu, int32_t(date), 0);
    // Whether the notice reads at once or leaves it to the next refresh is left open. What counts
    // is that one day's two overlays are read again and that the reads then stop.
    const int afterNotice = v->overlayReads;
    EXPECT_GE(afterNotice, 2);
    v->RefreshChart(true);
    EXPECT_LE(v->overlayReads, afterNotice + 2);
    const int settled = v->overlayReads;
    v->RefreshChart(true);
    EXPECT_EQ(v->overlayReads, settled);

    // Another date or another overlay set reads again.
    v->MultiTrend.GetDay(0)->tradeDate.SetDate(2024, 8, 30);
    v->overlayReads = 0;
    v->RefreshChart(true);
    // Only the day with the new date is read, once for each of its two overlays; the other two
    // days keep what they have.
    EXPECT_EQ(v->overlayReads, 2);
    v->ForgetOverlayHistory();
    v->overlayReads = 0;
    v->RefreshChart(true);
    // Forgetting drops the history of all three days, so the next refresh reads 3 x 2 = 6 times,
    // as the first one did.
    EXPECT_EQ(v->overlayReads, 6);
}

}  // namespace
