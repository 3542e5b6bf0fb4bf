// The K-line chart's picture and window read back pixel by pixel on a test
// theme: the frame and axis edge, where bars land at a zoom level, the
// interval tint, the title links and loading bar, the ranges and time
// labels, the exclusive-or layers, and the data table; and the panes'
// indicators: what a saved page gets back, what live updates compute and
// the reloads by name and by period.
#include "tech_fixture.h"

#include "formula/chart_paint.h"
#include "formula/formula_helpers.h"
#include "formula/vm_index.h"
#include "foundation/display_settings.h"
#include "marketdata/options_data_center.h"
#include "network/service_rights.h"
#include "platform/base/gbk.h"
#include "platform/testing.h"
#include "vcl/grids.h"
#include "views/cmd_box.h"

#include <algorithm>
#include <cstring>

using namespace tech_fixture;

namespace {

// The marker colours differ from each other and from both grounds, so one pixel read back tells
// which scheme entry painted it.
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kFrame = RGB(10, 200, 30);     // COLOR14
constexpr COLORREF kSelected = RGB(200, 40, 90);  // COLOR15
constexpr COLORREF kCross = RGB(60, 60, 200);     // COLOR16
constexpr COLORREF kTitle = RGB(220, 220, 0);     // COLOR30
constexpr COLORREF kMark = RGB(250, 100, 10);     // COLOR33

// Fixture for the chart tests that read pixels. The theme, the MA-on-K switch and the service
// flags are shared beyond one test, so it copies them before writing its own values and puts them
// back afterwards.
class KLineRender : public ChartTree {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the copies below hold the state it leaves and not an
        // earlier one.
        ChartTree::SetUp();
        std::copy(std::begin(ThemeColors), std::end(ThemeColors), savedColours);
        savedMaOnK = g_MaOnK;
        std::memcpy(savedFlags, ServiceFlags, sizeof savedFlags);
        Background(kBlack);
        // The array counts from 0 and the COLOR numbers from 1, so COLOR14 is slot 13. The other
        // assignments follow the same shift.
        ThemeColors[13] = int32_t(kFrame);
        ThemeColors[14] = int32_t(kSelected);
        ThemeColors[15] = int32_t(kCross);
        ThemeColors[29] = int32_t(kTitle);
        ThemeColors[32] = int32_t(kMark);
        // With the switch on, a pane saved as "k" gets an MA chained behind it, which would add
        // lines to pictures meant to hold bars alone. The saved-panes test turns it on for that
        // case.
        g_MaOnK = 0;
    }
    void TearDown() override
    {
        std::copy(std::begin(savedColours), std::end(savedColours), ThemeColors);
        g_MaOnK = savedMaOnK;
        std::memcpy(ServiceFlags, savedFlags, sizeof savedFlags);
        // The option centre outlives a test. Without this, the underlying registered by the title
        // link test would still give cu an option link in the tests after it.
        OptionsDataCenter::GetCenter()->Clear();
        ChartTree::TearDown();
    }
    // The chart background; the grid lines, captions and extreme labels
    // take it too, so that what is left is frame, bars and layers.
    static void Background(COLORREF c)
    {
        // The list holds COLOR numbers, so 12 writes slot 11. COLOR29 is among them, which is why
        // tests that look for the 0% line set slot 28 again after the background.
        for (int n : {1, 12, 13, 29, 43}) ThemeColors[n - 1] = int32_t(c);
    }
    // Every other colour of the scheme that the background would hide
    // made visible: what a pane draws then shows against it.
    static void LightenTheRest()
    {
        // The mask drops the top byte, so an entry counts as black by its red, green and blue
        // alone.
        for (int32_t& c : ThemeColors)
            if ((COLORREF(c) & 0xFFFFFF) == kBlack) c = int32_t(RGB(180, 180, 180));
        // The loop has also lightened the background entries, which were black themselves, so they
        // are set back to black last.
        Background(kBlack);
    }
    // Reads the form's offscreen picture and not the window. Cross-hair, selection and loading bar
    // are laid over the window, so tests of those go through WindowImage instead.
    static COLORREF At(const TTechForm* v, int x, int y) { return v->offscreen.GetPixel(x, y); }
    // The window's own image as it stands, without painting what is pending.
    static wintest::Image WindowImage(TTechForm* v)
    {
        wintest::Image image;
        HDC dc = GetDC(v->GetHandle());
        wintest::GrabDC(dc, &image);
        ReleaseDC(v->GetHandle(), dc);
        return image;
    }
    // Middle column of bar i. A slot is its gap followed by its bar, and the sum is cut to a whole
    // pixel. At level 28 the gap is 3 and the bar 25, so bar 2 with bar 0 first lies at 2 * 28 + 3
    // + 12.5 = 71.5, which gives 71 right of the inner edge.
    static int SlotCentre(const TTechForm* v, int i)
    {
        const uint32_t z = v->zoomLevel;
        return v->InnerLeft() +
               int((i - v->GetFirstVisibleBar()) * (ZoomBarWidth[z] + ZoomBarGap[z]) + ZoomBarGap[z] +
                   ZoomBarWidth[z] * 0.5);
    }
    // A saved page with a K pane above a VOL pane and no chained indicators, the layout most tests
    // here start from.
    std::string TwoPanes() { return RecordBytes(2, {"K", "VOL"}, {}); }

    int32_t savedColours[THEME_COLOR_COUNT];
    int32_t savedMaOnK = 1;
    uint8_t savedFlags[sizeof ServiceFlags];
};

// Picks the recorded drawing calls of one kind, in the order they were made, so tests can address
// a text by its index.
std::vector<std::string> Recorded(HDC dc, const char* prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : wintest::RecordedDrawing(dc))
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

// ---- picture ----

TEST_F(KLineRender, FrameLinesAndTheAxisEdgeFollowTheProperty)
{
    // One axis layout: the property bits set on the page and the side on which the vertical edge
    // is then expected. 0 puts the axis left, 0x40 right, and 0x20 leaves it out.
    struct Case {
        uint32_t property;
        bool left, right;
    };
    for (const Case c : {Case{0, true, false}, Case{0x40, false, true}, Case{0x20, false, false}}) {
        SCOPED_TRACE(c.property);
        TTechForm* v = Open(al, 500, 300, TwoPanes());
        ASSERT_NE(v, nullptr);
        // No day file is written for al, so no bar can cover the frame pixels read below.
        ASSERT_EQ(v->timeAxisCount, 0u) << "no bars: the frame alone";
        v->attr.property = c.property;
        v->RenderChart();
        const int w = v->axisWidth;
        // The two horizontal lines run over the full width, axis strip included: row 18 under the
        // title, and row 284 above the time labels for a height of 300.
        for (int x = 0; x < 500; ++x) {
            EXPECT_EQ(At(v, x, 18), kFrame) << x;
            EXPECT_EQ(At(v, x, 300 - 16), kFrame) << x;
        }
        for (int y : {19, 100, 200, 290}) {
            // The row where the panes meet is left out, since a horizontal line there could answer
            // for the vertical edge being tested.
            if (y == v->paneRects[0].bottom) continue;
            EXPECT_EQ(At(v, w, y) == kFrame, c.left) << y;
            EXPECT_EQ(At(v, 500 - w, y) == kFrame, c.right) << y;
        }
        // The inner edges move in by the axis width on the axis side only. Slots, labels and
        // layers are placed from these two values.
        EXPECT_EQ(v->InnerLeft(), c.left ? w : 0);
        EXPECT_EQ(v->InnerRight(), c.right ? 500 - w : 500);
        EXPECT_EQ(v->PlotWidth(), c.property == 0x20 ? 500 : 500 - w) << "no axis: slots take the full width";
    }
}

TEST_F(KLineRender, BarsSitOnTheirSlotsAndTheNewestLeaveTheLastSevenPerCentFree)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 1000));
    TTechForm* v = Open(cu, 700, 400, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    // At this level a slot is 28 pixels wide, 3 of gap and 25 of bar, which the literal numbers
    // below rely on.
    v->zoomLevel = 28;
    v->RenderChart();
    const int first = v->GetFirstVisibleBar();
    const int plot = v->PlotWidth();
    // As many whole slots as fit in 93 per cent of the plot are shown, counted back from the
    // newest bar. A plot of 650 pixels would give 604.5 / 28 = 21.6, so 21 slots and bar 979
    // first.
    EXPECT_EQ(first, 1000 - int(plot * 0.93 / 28));
    const RECT p = v->paneRects[0];
    // Scans one column between the 17-pixel legend strip and the 3 rows kept free at the bottom.
    // Grid lines and captions are drawn in the black of the ground, so a pixel of another colour
    // belongs to a bar.
    auto columnHasBar = [&](int x) {
        for (int y = p.top + 17; y < p.bottom - 3; ++y)
            if (At(v, x, y) != kBlack) return true;
        return false;
    };
    for (int i = first; i < 1000; ++i) {
        const int centre = v->InnerLeft() + int((i - first) * 28.0 + 3 + 12.5);
        EXPECT_EQ(SlotCentre(v, i), centre);
        EXPECT_TRUE(columnHasBar(centre)) << i;
        // Offset 1 is the middle of the 3 gap pixels at offsets 0 to 2, so a bar shifted or
        // widened by two pixels would show here.
        EXPECT_FALSE(columnHasBar(v->InnerLeft() + (i - first) * 28 + 1)) << "the gap left of slot " << i;
    }
    // The shown slots end at or before 93 per cent of the plot, because their count was rounded
    // down. The columns right of that must therefore be empty.
    for (int x = v->InnerLeft() + int(0.93 * plot) + 1; x < v->InnerRight(); ++x)
        EXPECT_FALSE(columnHasBar(x)) << x;
}

TEST_F(KLineRender, AnIntervalIsTintedBetweenDottedEdgesAndOneBarGivesOneLine)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 10));
    TTechForm* v = Open(cu, 600, 400, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    // Ten slots of 28 pixels fit in the 600-pixel chart, so the offsets below take bar 0 as the
    // first slot.
    v->zoomLevel = 28;
    // The form's zone fields are pointers, so the times are copied into locals that outlive the
    // renders below.
    PACKTIME start = v->timeAxis[2], end = v->timeAxis[6], single = v->timeAxis[4];
    const RECT p = v->paneRects[0];
    // A gap column between two bars, in the tint.
    const int gapX = v->InnerLeft() + 4 * 28 + 1, gapY = p.top + 30;
    struct Case {
        COLORREF ground, tint;
    };
    // The tint shifts the blue channel alone, by 85: from 0 up to 85 on black, from 255 down to
    // 170 on white. A scheme of either brightness thus gets a visible but light tint.
    for (const Case c : {Case{kBlack, RGB(0, 0, 85)}, Case{kWhite, RGB(255, 255, 170)}}) {
        Background(c.ground);
        v->zoneStart = &start;
        v->zoneEnd = &end;
        v->RenderChart();
        const COLORREF got = At(v, gapX, gapY);
        // Each channel may be off by one, which leaves room for rounding when the colours are
        // blended.
        EXPECT_NEAR(GetRValue(got), GetRValue(c.tint), 1);
        EXPECT_NEAR(GetGValue(got), GetGValue(c.tint), 1);
        EXPECT_NEAR(GetBValue(got), GetBValue(c.tint), 1);
        EXPECT_EQ(At(v, v->InnerLeft() + 1 * 28 + 1, gapY), c.ground) << "before the interval";
        EXPECT_EQ(At(v, v->InnerLeft() + 7 * 28 + 1, gapY), c.ground) << "after it";
        // The edges run through the centres of the first and last bar of the interval, not along
        // the borders of their slots.
        for (int x : {SlotCentre(v, 2), SlotCentre(v, 6)}) {
            int dots = 0;
            // The loop covers the pane height less 41 rows. More than a third of them must carry
            // the mark colour, a bound a dotted line can meet although it has gaps.
            for (int y = p.top + 26; y < p.bottom - 15; ++y) dots += At(v, x, y) == kMark;
            EXPECT_GT(dots, (p.bottom - p.top - 41) / 3) << x;
        }
    }
    Background(kBlack);
    // Both ends point to the same time, the case of an interval one bar long. It must give a line
    // and no coloured area.
    v->zoneStart = v->zoneEnd = &single;
    v->RenderChart();
    EXPECT_EQ(At(v, gapX, gapY), kBlack) << "no tint";
    EXPECT_EQ(At(v, SlotCentre(v, 4), p.top + 26), kMark) << "the one line";
    // The locals end with this test, so the form must not keep pointing at them.
    v->zoneStart = v->zoneEnd = nullptr;
}

TEST_F(KLineRender, TitleLinksTakeTheirPlacesAndHideBehindTheStripOrInSpreadMode)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 10));
    TTechForm* v = Open(cu, 800, 300, TwoPanes());
    ASSERT_NE(v, nullptr);
    v->RenderChart();
    // The places are counted from the right edge of the 800-pixel title: the overlay link starts
    // at 595 while it stands alone.
    EXPECT_EQ(v->overlayLinkRect.left, 800 - 205) << "no options: in the option link's place";
    EXPECT_EQ(v->optionLinkRect.left, 0);
    EXPECT_EQ(v->overlayLinkRect.top, 3);

    // Making cu the underlying of an option brings up the option link at 615 and pushes the
    // overlay link 60 pixels left, from 595 to 535.
    OptionsDataCenter::GetCenter()->SetUnderlying(STKPTR{0, 0, 7}, cu);
    v->RenderChart();
    EXPECT_EQ(v->overlayLinkRect.left, 800 - 265);
    EXPECT_EQ(v->optionLinkRect.left, 800 - 185);
    EXPECT_GT(v->optionLinkRect.right, v->optionLinkRect.left);

    // The colour: under the pointer, and the light and dark ones.
    struct Case {
        COLORREF ground;
        bool hot;
        COLORREF ink;
    };
    for (const Case c : {Case{kBlack, true, RGB(255, 150, 63)}, Case{kBlack, false, RGB(127, 190, 255)},
                         Case{kWhite, false, RGB(11, 95, 135)}}) {
        Background(c.ground);
        // Two pixels inside the link's own rectangle count as pointing at it. -1 lies outside any
        // rectangle, so it stands for no pointer. The rectangle comes from the last render, which
        // is why the renders above must come first.
        v->mouseX = c.hot ? v->overlayLinkRect.left + 2 : -1;
        v->mouseY = c.hot ? v->overlayLinkRect.top + 2 : -1;
        // A recording DC keeps the calls as text, so the ink can be checked exactly, without the
        // blended pixels at the edges of letters.
        HDC dc = wintest::CreateRecordingDC(800, 30);
        v->DrawOverlayLink(dc);
        const std::vector<std::string> text = Recorded(dc, "TextOut");
        ASSERT_EQ(text.size(), 1u);
        char colour[16];
        // The recorder writes colours as hexadecimal red, green and blue, so RGB(255, 150, 63) is
        // looked for as #FF963F.
        std::snprintf(colour, sizeof colour, "#%02X%02X%02X", GetRValue(c.ink), GetGValue(c.ink), GetBValue(c.ink));
        EXPECT_NE(text[0].find(std::string("colour=") + colour), std::string::npos) << text[0];
        DeleteDC(dc);
    }
    Background(kBlack);
    v->mouseX = v->mouseY = -1;

    // Behind a long quote strip.
    v->titleWidth = 800 - 185 - 180 + 1;
    HDC dc = wintest::CreateRecordingDC(800, 30);
    v->DrawOptionLink(dc);
    v->DrawOverlayLink(dc);
    EXPECT_TRUE(Recorded(dc, "TextOut").empty());
    DeleteDC(dc);
    // A hidden link must also clear its rectangle, or a click on the empty title could still hit
    // it.
    EXPECT_EQ(v->optionLinkRect.left, 0);
    EXPECT_EQ(v->overlayLinkRect.right, 0);
    // The long strip is taken away again, so that the next check sees the spread mode alone hide
    // the overlay link.
    v->titleWidth = 0;

    // A spread chart has no overlay link.
    v->overlays = new COverlappedStock();
    v->RenderChart();
    EXPECT_EQ(v->overlayLinkRect.left, 0);
    EXPECT_EQ(v->overlayLinkRect.right, 0);
    EXPECT_EQ(v->optionLinkRect.left, 800 - 185);
}

TEST_F(KLineRender, TheLoadingBarFillsItsShareOfTheTitleRowUntilComplete)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 10));
    TTechForm* v = Open(cu, 500, 300, TwoPanes());
    ASSERT_NE(v, nullptr);
    // The bar must appear on the window at once: the image is taken right after the call, with no
    // messages run in between.
    v->SetLoadProgress(37);
    wintest::Image image = WindowImage(v);
    // 500 * 37 / 100 is 185, so column 184 is the last one filled and column 185 still shows the
    // ground. Rows 1 and 17 are near the top and bottom of the title row, whose frame line is row
    // 18.
    const int end = 500 * 37 / 100;
    EXPECT_EQ(image.Colour(end - 1, 1), kMark);
    EXPECT_EQ(image.Colour(end - 1, 17), kMark);
    EXPECT_EQ(image.Colour(end, 1), kBlack);
    HDC dc = wintest::CreateRecordingDC(500, 30);
    v->DrawLoadProgress(dc);
    const std::vector<std::string> text = Recorded(dc, "TextOut");
    ASSERT_EQ(text.size(), 1u);
    EXPECT_NE(text[0].find("\"37%\""), std::string::npos) << text[0];
    DeleteDC(dc);

    // At 100 the bar is gone: drawing it makes no call at all, neither fill nor text.
    v->SetLoadProgress(100);
    dc = wintest::CreateRecordingDC(500, 30);
    v->DrawLoadProgress(dc);
    EXPECT_TRUE(wintest::RecordedDrawing(dc).empty());
    DeleteDC(dc);
    v->SetLoadProgress(0);
    EXPECT_EQ(v->loadProgress, 100u) << "0 is a completion";
}

// ---- ranges and labels ----

TEST(KLineRanges, MarginsFollowThePaneHeight)
{
    // At height 100 the expected numbers match 14 rows of margin below and 7 above, with 79 left
    // for the values: 10 - 14 / 79 * 10 = 8.2278 and 20 + 7 / 79 * 10 = 20.8861. Flipped, the two
    // margins change sides. A pane of 20 gets no margin, and one of 1000 gets 3 and 2 per cent of
    // its height.
    struct Case {
        int height;
        bool flipped;
        double low, high;
    };
    for (const Case c : {Case{100, false, 8.2278, 20.8861}, Case{100, true, 9.1139, 21.7722},
                         Case{20, false, 10, 20}, Case{1000, false, 10 - 0.03 / 0.95 * 10, 20 + 0.02 / 0.95 * 10}}) {
        // ApplyRangeMargins writes its result into these two variables, so each case needs fresh
        // ones.
        double low = 10, high = 20;
        ApplyRangeMargins(low, high, c.height, c.flipped);
        EXPECT_NEAR(low, c.low, 1e-4) << c.height << c.flipped;
        EXPECT_NEAR(high, c.high, 1e-4) << c.height << c.flipped;
    }
}

TEST_F(KLineRender, PaneRangesGetMarginsSubPanesNoneAndAFailedOneStaysEmpty)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 30));
    TTechForm* v = Open(cu, 600, 400, TwoPanes());
    ASSERT_NE(v, nullptr);
    v->RenderChart();
    // The window is built by hand as the render would see it: the first visible bar, the number of
    // whole slots in the plot, and the form's own bars and time axis. With 30 bars the count may
    // reach past the last one.
    IndexPaneWindow w;
    w.first = uint32_t(v->GetFirstVisibleBar());
    w.count = uint32_t(v->PlotWidth() / v->Pitch());
    w.times = v->timeAxis;
    w.timeCount = v->timeAxisCount;
    w.bars = v->bars;
    w.barCount = v->barCount;
    double low = 0, high = 0;
    ASSERT_TRUE(v->panes[0]->GetValueRange(w, &low, &high, false, true));
    // The main pane maps values onto its height less the 3 free rows at the bottom, so the margins
    // are worked out from that height too.
    ApplyRangeMargins(low, high, v->paneRects[0].bottom - 3 - v->paneRects[0].top, false);
    // Both sides come from the same inputs through the same functions, so they are compared as
    // equal and not merely as near.
    EXPECT_DOUBLE_EQ(v->paneRanges[0].low, low);
    EXPECT_DOUBLE_EQ(v->paneRanges[0].high, high);
    ASSERT_TRUE(v->panes[1]->GetValueRange(w, &low, &high, false, true));
    EXPECT_DOUBLE_EQ(v->paneRanges[1].low, low) << "no margins";
    EXPECT_DOUBLE_EQ(v->paneRanges[1].high, high);

    // A sub-pane without values: 0 to 0.0001 and nothing in it.
    v->panes[1]->computedBars = 0;
    v->RenderChart();
    EXPECT_EQ(v->paneRanges[1].low, 0.0);
    // The small upper end keeps the span above zero, which matters because values are placed by
    // dividing by high minus low.
    EXPECT_EQ(v->paneRanges[1].high, 0.0001);
    const RECT p = v->paneRects[1];
    // ASSERT stops at the first wrong pixel, where EXPECT would report thousands.
    for (int y = p.top + 1; y < p.bottom; ++y)
        for (int x = v->InnerLeft() + 1; x < v->InnerRight(); ++x) ASSERT_EQ(At(v, x, y), kBlack) << x << "," << y;
}

TEST_F(KLineRender, ASixPaneChartShowsSixNonEmptyPanes)
{
    // Prices that go up and down; volumes, amounts and open interest that
    // vary.
    const std::vector<PACKTIME> days = Days(Day(2024, 1, 1), 60);
    std::string series;
    for (int k = 0; k < 60; ++k) {
        // The remainder makes the close jump while k / 2 lifts it slowly: k = 2, 3 and 4 give 104,
        // 111 and 108. Steady prices could leave some indicators flat along an edge of their pane.
        const int close = 100 + (k * 7) % 11 + k / 2;
        std::string bar = Bar(days[size_t(k)], close, close - 1, close + 2, close - 2, 10 + (k * 13) % 40,
                              float(5000 + (k * 17) % 90 * 100));
        const uint32_t openInterest = 800 + uint32_t(k * 29 % 70);
        // Bar takes no open interest, so four bytes of the finished record are overwritten at
        // offset 28. For k = 3 the value is 800 + 87 % 70 = 817.
        std::memcpy(&bar[28], &openInterest, 4);
        series += bar;
    }
    testing_support::WriteBytes(File("SF", "day", "cu01.da2"), series);
    // This has to come before the indicators load, since a line takes its colour from the scheme
    // at that point and keeps it in its own colour field.
    LightenTheRest();
    TTechForm* v = Open(cu, 600, 600, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    v->N19->Click();  // 六图组合: the default heads
    ASSERT_EQ(v->attr.paneCount, 6u);
    v->RenderChart();
    for (uint32_t p = 0; p < 6; ++p) {
        const RECT& r = v->paneRects[p];
        int dots = 0;
        for (int y = r.top + 18; y < r.bottom - 1; ++y)
            for (int x = v->InnerLeft() + 1; x < v->InnerRight() - 1; ++x) {
                const COLORREF c = At(v, x, y);
                // Frame and selection pixels are left out, because an empty pane can have those as
                // well.
                dots += c != kBlack && c != kFrame && c != kSelected;
            }
        // Half the plot width in pixels is roughly one thin line across half the pane, enough to
        // tell a drawn indicator from stray dots.
        EXPECT_GT(dots, v->PlotWidth() / 2) << "pane " << p << " (" << v->attr.paneIndicators[p] << ") draws its values";
    }
}

TEST_F(KLineRender, AbsoluteOverlaysWidenTheMainRangeAndRelativeOnesKeepTheirOwn)
{
    const std::vector<PACKTIME> days = Days(Day(2024, 1, 1), 10);
    DayFile("cu01", days);
    std::string other;
    // The second instrument trades near 300, so that its range does not touch the chart's. The
    // assertion on overLow further down checks that this holds.
    for (int k = 0; k < 10; ++k) other += Bar(days[size_t(k)], 300 + k, 300 + k, 301 + k, 299 + k, 10);
    testing_support::WriteBytes(File("SF", "day", "al01.da2"), other);
    TTechForm* v = Open(cu, 600, 400, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    auto* o = new COverlappedStock();
    o->stock = al;
    o->stockInfo = GetStockInfo(al);
    std::strcpy(o->code, "AL01");
    // The overlay carries its own indicator object, filled from the library, so its values are
    // computed apart from the main pane's.
    o->index = new CVmIndex();
    ASSERT_TRUE(CVmIndexManager::GetInstance()->GetIndex("K", o->index));
    o->mode = 0;
    v->overlays = o;
    // The overlay was added after the form opened, so the steps of opening are repeated in order:
    // subscribing gives it a bar agent, loading fetches the bars, and computing fills its
    // indicator from them.
    v->SubscribeData(0, true);
    ASSERT_TRUE(v->LoadBars(false, false, 2));
    v->ComputeIndicators(nullptr, false);
    ASSERT_GT(o->index->computedBars, 0u);

    IndexPaneWindow w;
    w.first = 0;
    w.count = 10;
    w.times = v->timeAxis;
    w.timeCount = v->timeAxisCount;
    w.bars = v->bars;
    w.barCount = v->barCount;
    double mainLow = 0, mainHigh = 0, overLow = 0, overHigh = 0;
    ASSERT_TRUE(v->panes[0]->GetValueRange(w, &mainLow, &mainHigh, false, false));
    const void* records = nullptr;
    int32_t n = 0;
    // The window now takes the overlay's own bars but keeps the chart's time axis, so the overlay
    // is measured over the same stretch of time.
    GetDataAgent(o->barAgent)->GetRecords(&records, &n);
    w.bars = static_cast<const BARDATA*>(records);
    w.barCount = uint32_t(n);
    ASSERT_TRUE(o->index->GetValueRange(w, &overLow, &overHigh, false, false));
    ASSERT_GT(overLow, mainHigh) << "the overlay lies above the chart";
    const int height = v->paneRects[0].bottom - 3 - v->paneRects[0].top;

    v->RenderChart();
    // In absolute mode the shared range is the lowest low and highest high of the two. As the
    // overlay lies wholly above the chart, that is the chart's low and the overlay's high.
    double low = mainLow, high = overHigh;
    ApplyRangeMargins(low, high, height, false);
    EXPECT_DOUBLE_EQ(v->paneRanges[0].low, low) << "absolute: one range over both";
    EXPECT_DOUBLE_EQ(v->paneRanges[0].high, high);
    EXPECT_DOUBLE_EQ(o->low, low);
    EXPECT_DOUBLE_EQ(o->high, high);

    // In relative mode the margins are applied to each range by itself, so low and high are loaded
    // afresh before each call.
    o->mode = 1;
    v->RenderChart();
    low = mainLow, high = mainHigh;
    ApplyRangeMargins(low, high, height, false);
    EXPECT_DOUBLE_EQ(v->paneRanges[0].low, low) << "relative: each its own";
    EXPECT_DOUBLE_EQ(v->paneRanges[0].high, high);
    low = overLow, high = overHigh;
    ApplyRangeMargins(low, high, height, false);
    EXPECT_DOUBLE_EQ(o->low, low);
    EXPECT_DOUBLE_EQ(o->high, high);
}

TEST_F(KLineRender, ThePercentBaseIsTheFirstShownOpen)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 30));
    TTechForm* v = Open(cu, 600, 400, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    // The background set-up made this entry black. Cyan is used by no other colour the fixture
    // sets, so counting it finds the line.
    ThemeColors[28] = int32_t(RGB(0, 255, 255));  // the base line's colour
    v->percentAxis = 1;
    // Starting at bar 10 shows that the base follows the first visible bar and is not fixed to bar
    // 0.
    v->firstBar = 10;
    v->RenderChart();
    const double divisor = v->stockInfo->priceDivisor;
    // Bars hold prices as scaled whole numbers while pane ranges are in real prices, hence the
    // division.
    const double base = v->bars[10].open / divisor;
    const RECT p = v->paneRects[0];
    const int bottom = p.bottom - 3, area = bottom - p.top - 17;
    const double low = v->paneRanges[0].low, high = v->paneRanges[0].high;
    // The drawing's own mapping from value to row, repeated here: rows per unit times the distance
    // from low, counted up from the bottom. With an area of 300, a range of 100 to 130 and a base
    // of 110, that is 10 * 10 = 100 rows up.
    const int y = bottom - int((base - low) * (area / (high - low)));
    int dots = 0;
    for (int x = v->InnerLeft(); x < v->InnerRight(); ++x) dots += At(v, x, y) == RGB(0, 255, 255);
    // A quarter of the width is enough, so bars crossing the line or gaps in it do not fail the
    // test.
    EXPECT_GT(dots, v->PlotWidth() / 4) << "the 0% line at the open of bar 10";
}

TEST_F(KLineRender, TheScaleItemsDrawPercentOrNumericAndTheLogarithmicOneAsNumeric)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 30));
    TTechForm* v = Open(cu, 600, 400, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    constexpr COLORREF kBase = RGB(0, 255, 255);
    ThemeColors[28] = int32_t(kBase);  // the 0% line's colour
    v->firstBar = 10;
    const RECT p = v->paneRects[0];
    // Copies the main pane between its inner edges. The axis strip stays out, so two pictures are
    // compared by their plots and not by their axis texts.
    auto picture = [&] {
        std::vector<COLORREF> pixels;
        for (int y = p.top; y < p.bottom; ++y)
            for (int x = v->InnerLeft(); x < v->InnerRight(); ++x) pixels.push_back(At(v, x, y));
        return pixels;
    };
    auto baseDots = [&](const std::vector<COLORREF>& pixels) { return std::count(pixels.begin(), pixels.end(), kBase); };

    // The test calls no RenderChart after a click, so each menu item must redraw the picture
    // itself.
    v->P1->Click();
    EXPECT_TRUE(v->P1->Checked);
    EXPECT_FALSE(v->V1->Checked);
    const std::vector<COLORREF> percent = picture();
    EXPECT_GT(baseDots(percent), v->PlotWidth() / 4) << "percent: the 0% line";

    v->V1->Click();
    const std::vector<COLORREF> numeric = picture();
    EXPECT_EQ(baseDots(numeric), 0) << "numeric: no 0% line";
    EXPECT_NE(numeric, percent);

    v->L1->Click();
    EXPECT_TRUE(v->L1->Checked);
    EXPECT_FALSE(v->V1->Checked);
    // The choice is remembered and ticked in the menu, yet the plot must match the numeric one
    // pixel for pixel.
    EXPECT_EQ(picture(), numeric) << "the logarithmic choice draws as the numeric axis";
}

TEST_F(KLineRender, InversionFlipsTheMainPaneAndTheSubPanesOnlyWithTheirSetting)
{
    // Prices and volumes rise bar by bar: bar 0 holds the smallest values.
    const std::vector<PACKTIME> days = Days(Day(2024, 1, 1), 30);
    std::string series;
    // Bar 0 spans 99 to 101 with a volume of 10, bar 29 spans 128 to 130 with 300, so the position
    // of bar 0 alone tells which way up the pane is.
    for (int k = 0; k < 30; ++k) series += Bar(days[size_t(k)], 100 + k, 100 + k, 101 + k, 99 + k, 10 + 10 * k);
    testing_support::WriteBytes(File("SF", "day", "cu01.da2"), series);
    LightenTheRest();
    TTechForm* v = Open(cu, 600, 400, TwoPanes());
    ASSERT_NE(v, nullptr);
    v->zoomLevel = 28;
    v->firstBar = 0;
    const bool savedReverse = g_ReverseSub;
    const int x = SlotCentre(v, 0);
    // Frame and selection colours do not count as drawn, since their lines cross bar 0's column
    // whatever the orientation.
    auto drawn = [&](int y) {
        const COLORREF c = At(v, x, y);
        return c != kBlack && c != kFrame && c != kSelected;
    };
    // The drawn rows of bar 0's column below the pane's legend strip.
    auto rows = [&](uint32_t pane) {
        std::vector<int> ys;
        const RECT& r = v->paneRects[pane];
        for (int y = r.top + 18; y < r.bottom - 1; ++y)
            if (drawn(y)) ys.push_back(y);
        return ys;
    };
    // Whether the main pane's bar 0 (the lowest prices) sits in its upper
    // half.
    auto lowBarHigh = [&] {
        // Compares the mean row of bar 0 with the middle of the area under the legend strip. An
        // empty column fails the expectation and then reads as not flipped, which avoids a
        // division by zero.
        const std::vector<int> ys = rows(0);
        EXPECT_FALSE(ys.empty()) << "the main pane draws bar 0";
        double sum = 0;
        for (int y : ys) sum += y;
        const RECT& r = v->paneRects[0];
        return !ys.empty() && sum / double(ys.size()) < (r.top + 17 + r.bottom) / 2.0;
    };
    // Whether the volume sticks hang from the pane's top: most of what the
    // pane draws lies in its upper half.
    auto sticksHang = [&] {
        const RECT& r = v->paneRects[1];
        // Sticks start at the base and reach up to their volume, so rows near the base are covered
        // by more of them. The half with more drawn pixels is therefore the one holding the base.
        const double middle = (r.top + 17 + r.bottom) / 2.0;
        int above = 0, below = 0;
        for (int y = r.top + 18; y < r.bottom - 1; ++y)
            for (int x2 = v->InnerLeft() + 1; x2 < v->InnerRight() - 1; ++x2) {
                const COLORREF c = At(v, x2, y);
                if (c != kBlack && c != kFrame && c != kSelected) ++(y < middle ? above : below);
            }
        EXPECT_GT(above + below, 0) << "the volume pane draws";
        return above > below;
    };
    // The four settings of the two switches. The main pane follows inversion alone, while the
    // sub-pane turns over only when both are on, as in the last row.
    struct Case {
        bool invert, reverseSub, mainFlipped, subFlipped;
    } cases[] = {
        {false, false, false, false},
        {false, true, false, false},
        {true, false, true, false},
        {true, true, true, true},
    };
    for (const Case& c : cases) {
        g_ReverseSub = c.reverseSub;
        // A click toggles the item, so it is pressed only when its state differs from the one
        // wanted. The render below is still needed, because a change of g_ReverseSub comes with no
        // click.
        if (bool(v->N37->Checked) != c.invert) v->N37->Click();  // 启用 Ctrl+R
        ASSERT_EQ(bool(v->N37->Checked), c.invert);
        v->RenderChart();
        EXPECT_EQ(lowBarHigh(), c.mainFlipped) << c.invert << c.reverseSub;
        EXPECT_EQ(sticksHang(), c.subFlipped) << c.invert << c.reverseSub;
        // Bar 0's high on the value row of the pane's mapping: from the
        // bottom up, or, inverted, from below the legend strip down.
        const RECT& r = v->paneRects[0];
        const int bottom = r.bottom - 3, area = bottom - r.top - 17;
        const double low = v->paneRanges[0].low, high = v->paneRanges[0].high;
        const double barHigh = v->bars[0].high / double(v->stockInfo->priceDivisor);
        // Rows between the low end of the range and bar 0's high. A high 3 units above the low at
        // 10 rows a unit gives 30: row bottom - 30 upright, row r.top + 17 + 30 inverted.
        const int offset = int((barHigh - low) * (area / (high - low)));
        const std::vector<int> ys = rows(0);
        ASSERT_FALSE(ys.empty());
        // The rows were collected from top to bottom, so the high is the first one in an upright
        // pane and the last one in an inverted pane.
        if (c.mainFlipped)
            EXPECT_NEAR(ys.back(), r.top + 17 + offset, 1) << "the high nearest the bottom";
        else
            EXPECT_NEAR(ys.front(), bottom - offset, 1) << "the high nearest the top";
    }
    g_ReverseSub = savedReverse;
}

TEST_F(KLineRender, TimeLabelsSkipTheFirstSlotShortenAndKeepTheirDistance)
{
    // Day bars over three months of two years.
    std::vector<PACKTIME> days = Days(Day(2023, 12, 20), 60);
    DayFile("cu01", days);
    TTechForm* v = Open(cu, 700, 300, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    v->zoomLevel = 20;  // 11 pixels a slot: a month is 300 pixels or more
    v->firstBar = 0;
    HDC dc = wintest::CreateRecordingDC(700, 300);
    // The labels are drawn straight to a recording DC for bars 0 to 59, so neither a render nor
    // the window takes part.
    v->DrawTimeLabels(dc, 0, 60);
    std::vector<std::string> texts;
    std::vector<int> lefts;
    for (const std::string& line : Recorded(dc, "TextOut")) {
        // TextOut x,y "text" ...
        const size_t open = line.find('"'), close = line.find('"', open + 1);
        ASSERT_NE(close, std::string::npos) << line;
        // "TextOut " is 8 characters long, so the number starts there, and stoi stops at the comma
        // after x.
        lefts.push_back(std::stoi(line.substr(8)));
        texts.push_back(line.substr(open + 1, close - open - 1));
    }
    DeleteDC(dc);
    // December begins at the first slot and gets no label. January names its year, and February in
    // the same year is cut to the month.
    EXPECT_EQ(texts, (std::vector<std::string>{"202401", "02"})) << "January's first day starts the long form";
    ASSERT_EQ(lefts.size(), 2u);
    // The two month starts are 31 slots apart, which at 11 pixels a slot makes 341 pixels.
    EXPECT_GT(lefts[1] - lefts[0], 70);

    // Crowded: a label within 70 pixels of the last one is left out.
    v->zoomLevel = 8;  // one pixel a slot
    // At one pixel a slot, February comes just 31 pixels after January, under the distance of 70,
    // so January's label alone remains.
    dc = wintest::CreateRecordingDC(700, 300);
    v->DrawTimeLabels(dc, 0, 60);
    EXPECT_EQ(Recorded(dc, "TextOut").size(), 1u);
    DeleteDC(dc);
}

TEST_F(KLineRender, CrossHairLabelsNameTheDayOrTheMinute)
{
    DayFile("cu01", Days(Day(2024, 3, 1), 20));
    TTechForm* v = Open(cu, 600, 400, TwoPanes());
    ASSERT_NE(v, nullptr);
    v->zoomLevel = 28;
    v->firstBar = 0;
    v->RenderChart();
    v->cursorBar = 12;  // 2024-03-13, a Wednesday
    v->crossX = SlotCentre(v, 12);
    v->crossY = v->paneRects[0].top + 60;
    HDC dc = wintest::CreateRecordingDC(600, 400);
    v->DrawCrossHairLabels(false, dc);
    const std::vector<std::string> text = Recorded(dc, "TextOut");
    DeleteDC(dc);
    // The value label is drawn first and the time label second. The checks here and in the value
    // test rely on that order.
    ASSERT_EQ(text.size(), 2u);
    EXPECT_NE(text[1].find("\"2024-03-13(三)\""), std::string::npos) << text[1];
    // Drawing records the label boxes in the form and this call clears them again, so that each
    // draw starts without old boxes.
    v->DrawCrossHairLabels(true, nullptr);

    // Every intraday period, 60 and 240 minutes included, names the minute;
    // the day periods name the date.
    v->timeAxis[12] = MakePackTime(2024, 3, 13, 10, 30);
    for (uint8_t period = 1; period <= 14; ++period) {
        // Periods 1 to 7, 13 and 14 are intraday, and 8 to 12 are day periods or longer. A plain
        // "below 8" test would give 13 and 14 the wrong label.
        const bool intraday = period <= 7 || period == 13 || period == 14;
        v->attr.period = period;
        dc = wintest::CreateRecordingDC(600, 400);
        v->DrawCrossHairLabels(false, dc);
        const std::vector<std::string> label = Recorded(dc, "TextOut");
        DeleteDC(dc);
        ASSERT_EQ(label.size(), 2u) << int(period);
        EXPECT_NE(label[1].find(intraday ? "\"03-13 10:30\"" : "\"2024-03-13(三)\""), std::string::npos)
            << "period " << int(period) << ": " << label[1];
        v->DrawCrossHairLabels(true, nullptr);
    }
    // Only the period field was changed, with no reload, so it is set back to the day period the
    // chart was opened with.
    v->attr.period = 8;
}

TEST_F(KLineRender, CrossHairValueSpansThePaneBelowItsLegendStrip)
{
    DayFile("cu01", Days(Day(2024, 3, 1), 20));
    TTechForm* v = Open(cu, 600, 400, TwoPanes());
    ASSERT_NE(v, nullptr);
    v->RenderChart();
    v->cursorBar = 5;
    v->crossX = SlotCentre(v, 5);
    const RECT r = v->paneRects[0];
    // The value scale of the cross-hair covers the area under the legend strip down to the pane's
    // very bottom, without the 3 free rows used for drawing bars.
    const int span = r.bottom - r.top - 17;  // below the 17-pixel legend strip
    ASSERT_GT(span, 100);
    // One price unit a pixel row, whatever the instrument's decimals.
    v->paneRanges[0].low = 1000;
    v->paneRanges[0].high = 1000 + span;
    // The label's value at a row: the strip's lower edge is the top of the
    // range (the bottom when inverted), the pane's bottom its other end.
    auto valueAt = [&](int y) {
        v->crossY = y;
        HDC dc = wintest::CreateRecordingDC(600, 400);
        v->DrawCrossHairLabels(false, dc);
        const std::vector<std::string> text = Recorded(dc, "TextOut");
        DeleteDC(dc);
        v->DrawCrossHairLabels(true, nullptr);
        // -1 lies outside the range from 1000 upwards, so a missing label fails the comparison
        // instead of reading past the list.
        if (text.size() != 2) return -1.0;
        return std::stod(text[0].substr(text[0].find('"') + 1));
    };
    struct Case {
        uint8_t inverted;
        int below;  // rows below the legend strip
        double value;
    };
    // For a span of 240 the upright cases give 1240 at the strip, 1180 after 60 rows and 1001 on
    // the last row. The inverted ones give 1000 at the strip and 1120 after 120 rows.
    for (const Case c : {Case{0, 0, 1000.0 + span}, Case{0, span / 4, 1000.0 + span - span / 4}, Case{0, span - 1, 1001},
                         Case{1, 0, 1000}, Case{1, span / 2, 1000.0 + span / 2}}) {
        v->invertAxis = c.inverted;
        EXPECT_NEAR(valueAt(r.top + 17 + c.below), c.value, 0.01) << "inverted " << int(c.inverted) << ", " << c.below
                                                                  << " rows below the strip";
    }
    v->invertAxis = 0;
}

// ---- live layers ----

TEST_F(KLineRender, LiveLayersDrawnAndErasedLeaveTheWindowAsItWas)
{
    DayFile("cu01", Days(Day(2024, 3, 1), 40));
    TTechForm* v = Open(cu, 600, 400, TwoPanes());
    ASSERT_NE(v, nullptr);
    v->activePane = 0;
    v->RenderChart();
    // The picture has to be on the window before the reference image is taken, since the layers
    // are drawn onto the window directly.
    v->PresentChart(true);
    const wintest::Image before = WindowImage(v);

    v->crossHair = 1;
    v->crossX = 200;
    v->crossY = 150;
    v->dragBorder = 1;
    v->selecting = 1;
    v->selectionRect = RECT{100, 100, 300, 250};
    // The labels go first because they are filled boxes. The exclusive-or layers then lie over
    // them and can be undone without touching what is below.
    v->DrawCrossHairLabels(false, nullptr);
    v->DrawCrossHair(nullptr);
    v->DrawSplitTrack(nullptr);
    v->DrawSelectionRect(nullptr);
    EXPECT_EQ(v->selectionShown, 1);
    const wintest::Image drawn = WindowImage(v);
    EXPECT_NE(drawn.pixels, before.pixels);
    // Dark background: the label boxes are filled blue and framed white.
    const RECT value = v->labelRects[0];
    ASSERT_LT(value.left, value.right);
    // The corner pixel belongs to the border, and the pixel one step inside it to the fill.
    EXPECT_EQ(drawn.Colour(value.left + 1, value.top + 1), RGB(0, 97, 255));
    EXPECT_EQ(drawn.Colour(value.left, value.top), kWhite);
    EXPECT_EQ(value.right, v->InnerRight()) << "at the axis while the cross-hair is left of it";

    // Drawing an exclusive-or layer a second time cancels it. These go in reverse order, and the
    // labels come last with their erase flag, because restoring what lay under them first would
    // leave the other layers combined with the wrong pixels.
    v->DrawSelectionRect(nullptr);
    v->DrawSplitTrack(nullptr);
    v->DrawCrossHair(nullptr);
    v->DrawCrossHairLabels(true, nullptr);
    EXPECT_EQ(WindowImage(v).pixels, before.pixels);
    EXPECT_EQ(v->labelRects[0].right, 0);

    // The pointer reaches the value box: the box goes to the inner left.
    v->dragBorder = 0;
    v->selecting = 0;
    // Three pixels from the inner right edge is inside the value box's usual place, so the box
    // would cover the cross-hair if it stayed.
    v->crossX = v->InnerRight() - 3;
    v->DrawCrossHairLabels(false, nullptr);
    EXPECT_EQ(v->labelRects[0].left, v->InnerLeft());
    v->DrawCrossHairLabels(true, nullptr);

    // Light background: white boxes framed blue.
    Background(kWhite);
    v->RenderChart();
    v->DrawCrossHairLabels(false, nullptr);
    const wintest::Image light = WindowImage(v);
    const RECT box = v->labelRects[0];
    EXPECT_EQ(light.Colour(box.left + 1, box.top + 1), kWhite);
    EXPECT_EQ(light.Colour(box.left, box.top), RGB(0, 97, 255));
    v->DrawCrossHairLabels(true, nullptr);
    v->crossHair = 0;
}

TEST_F(KLineRender, TheSelectedSubPaneIsFramedWhereTheAxisIs)
{
    DayFile("cu01", Days(Day(2024, 3, 1), 40));
    TTechForm* v = Open(cu, 600, 400, TwoPanes());
    ASSERT_NE(v, nullptr);
    v->activePane = 1;
    const RECT p = v->paneRects[1];
    // For each axis layout, a column inside the axis strip where the selection frame must show.
    // The right-hand axis edge is at 600 - w, so its strip starts one column later.
    struct Case {
        uint32_t property;
        int x;  // a column of the frame, -1 for none
    };
    const int w = v->axisWidth;
    for (const Case c : {Case{0, p.left}, Case{0x40, 600 - w + 1}, Case{0x20, -1}}) {
        SCOPED_TRACE(c.property);
        v->attr.property = c.property;
        v->RenderChart();
        v->PresentChart(true);
        const wintest::Image image = WindowImage(v);
        if (c.x >= 0) {
            EXPECT_EQ(image.Colour(c.x, p.top + 1), kSelected);
            EXPECT_EQ(image.Colour(c.x, p.bottom - 1), kSelected);
        } else {
            // Without an axis there is no strip to frame, so the outer columns of both possible
            // strips are searched and must be free of the colour.
            for (int y = p.top + 1; y < p.bottom; ++y)
                for (int x : {0, w - 1, 600 - w + 1, 599}) ASSERT_NE(image.Colour(x, y), kSelected) << x << "," << y;
        }
    }
    v->activePane = 0;
    v->attr.property = 0;
    v->RenderChart();
    v->PresentChart(true);
    EXPECT_NE(WindowImage(v).Colour(p.left, p.top + 1), kSelected) << "pane 0 gets no frame";
}

TEST_F(KLineRender, APresentWithoutComposingShowsNothingBeforeThePaint)
{
    DayFile("cu01", Days(Day(2024, 3, 1), 40));
    TTechForm* v = Open(cu, 600, 400, TwoPanes());
    ASSERT_NE(v, nullptr);
    v->RenderChart();
    v->PresentChart(true);
    const wintest::Image shown = WindowImage(v);
    Background(kWhite);
    v->RenderChart();
    // With false the new picture is left for the next paint, so the window must still show the old
    // one.
    v->PresentChart(false);
    EXPECT_EQ(WindowImage(v).pixels, shown.pixels);
    // Running the message loop for a moment lets the waiting paint through.
    wintest::RunFor(20);
    // Above the quote strip's texts, which take the middle of the title row.
    EXPECT_EQ(WindowImage(v).Colour(300, 1), kWhite) << "the paint composed it";
}

// A present puts the picture and the layers on the window itself; a paint
// composes them in a bitmap first. Both show the same pixels.
TEST_F(KLineRender, APresentShowsWhatThePaintComposes)
{
    DayFile("cu01", Days(Day(2024, 3, 1), 40));
    TTechForm* v = Open(cu, 600, 400, TwoPanes());
    ASSERT_NE(v, nullptr);
    // The side panel on the left: the chart starts right of it.
    v->Panel1->Visible = true;
    v->Panel1->Align = alLeft;
    // The layout has to be worked out again after the panel is shown, as that moves the chart
    // rectangle to the right.
    v->FormResize(v);
    const RECT& c = v->chartRect;
    // The selection below starts 15 pixels left of the chart, so there must be room for it to
    // stick out and be clipped.
    ASSERT_GT(c.left, 20);
    v->activePane = 1;
    v->crossHair = 1;
    v->crossX = 200;
    v->crossY = 150;
    v->selecting = 1;
    v->selectionRect = RECT{c.left - 15, 90, c.right + 40, c.bottom + 30};  // past the chart's edges
    v->SetLoadProgress(37);
    // This grey is not one of the colours set here, so a pixel that still has it was not drawn on.
    const COLORREF kGrey = RGB(77, 77, 77);
    auto blank = [&] {
        HDC dc = GetDC(v->GetHandle());
        HBRUSH grey = CreateSolidBrush(kGrey);
        RECT all{0, 0, 2000, 2000};
        FillRect(dc, &all, grey);
        DeleteObject(grey);
        ReleaseDC(v->GetHandle(), dc);
    };
    blank();
    v->RenderChart();
    v->PresentChart(true);
    const wintest::Image presented = WindowImage(v);
    // Presenting draws on the window itself, so clipping matters: a selection reaching past the
    // chart must not mark the panel beside it.
    for (int y = 0; y < presented.height; ++y)
        for (int x = 0; x < c.left; ++x) ASSERT_EQ(presented.Colour(x, y), kGrey) << "left of the chart at " << x << "," << y;

    // The window blanked, then painted.
    blank();
    // Makes sure the blanking worked. Otherwise the comparison below could pass on pixels left
    // over from the present.
    ASSERT_NE(WindowImage(v).pixels, presented.pixels);
    v->PresentChart(false);
    wintest::RunFor(20);
    const wintest::Image painted = WindowImage(v);
    int differing = 0, layerPixels = 0;
    // Only the chart's rectangle is compared, since the paint may also fill the area outside it,
    // which the present leaves grey.
    for (int y = c.top; y < c.bottom; ++y)
        for (int x = c.left; x < c.right; ++x) {
            differing += presented.Colour(x, y) != painted.Colour(x, y);
            layerPixels += presented.Colour(x, y) != At(v, x, y);
        }
    EXPECT_EQ(differing, 0);
    // If no pixel differed from the offscreen picture, the two ways would agree merely because no
    // layer was drawn.
    EXPECT_GT(layerPixels, 0) << "the layers showed";
    EXPECT_EQ(presented.Colour(c.left + 1, c.top + 1), kMark) << "the loading bar";
    v->crossHair = 0;
    v->selecting = 0;
}

TEST_F(KLineRender, TheDataTableTakesOverFromThePicture)
{
    DayFile("cu01", Days(Day(2024, 3, 1), 40));
    TTechForm* v = Open(cu, 600, 400, TwoPanes());
    ASSERT_NE(v, nullptr);
    // The panel, the cross-hair and the command box are put in the state that opening the table
    // has to end.
    v->Panel2->Visible = true;
    v->crossHair = 1;
    v->crossX = 200;
    v->crossY = 150;
    v->cursorBar = 5;
    // The command box may be absent or have no window yet, so both are checked before use, here
    // and below.
    if (v->CmdBox && v->CmdBox->window) ShowWindow(v->CmdBox->window, SW_SHOW);
    v->SwitchSidePage(28);
    EXPECT_EQ(v->crossHair, 0);
    EXPECT_EQ(v->cursorBar, -1);
    EXPECT_FALSE(v->Panel2->Visible);
    if (v->CmdBox && v->CmdBox->window) {
        EXPECT_FALSE(IsWindowVisible(v->CmdBox->window));
    }
    EXPECT_TRUE(v->DrawGrid1->Visible);
    EXPECT_EQ(v->attr.viewFlags & 2, 2u);
    // One header row plus 40 bars gives 41 rows, and the newest bar is in row 40, which becomes
    // the current one.
    EXPECT_EQ(v->DrawGrid1->RowCount, 41);
    EXPECT_EQ(v->DrawGrid1->GetRow(), 40);

    // Renders now refresh the grid only.
    const COLORREF before = At(v, 300, 100);
    Background(kWhite);
    DayFile("cu01", Days(Day(2024, 3, 1), 45));
    // The reload reaches the form through its bar agent, with no call from the test: 45 bars and
    // the header make 46 rows.
    GetDataAgent(v->barAgent)->Reload();
    EXPECT_EQ(v->DrawGrid1->RowCount, 46);
    EXPECT_EQ(v->DrawGrid1->GetRow(), 45) << "grown: the last row current";
    EXPECT_EQ(At(v, 300, 100), before) << "the picture untouched";

    // Other commands change nothing.
    v->SwitchSidePage(5);
    EXPECT_TRUE(v->DrawGrid1->Visible);
}

// ---- indicators of the panes ----

TEST_F(KLineRender, SavedPanesComeBackWithRightsFallbacksAndChains)
{
    DayFile("cu01", Days(Day(2024, 3, 1), 20));
    CVmIndexManager* library = CVmIndexManager::GetInstance();
    ASSERT_NE(library->FindIndex(PremiumIndicatorNames[0]), nullptr) << "the shipped library has them";
    // Gives COLOR04 to COLOR11 values that differ from each other, so that a line's colour tells
    // which entry it came from.
    for (int n = 4; n <= 11; ++n) ThemeColors[n - 1] = int32_t(RGB(n, 2 * n, 3 * n));

    // Without the right, premium names fall back; unknown ones too.
    ServiceFlags[2] &= uint8_t(~0x08);
    TTechForm* v = Open(cu, 500, 300, RecordBytes(3, {PremiumIndicatorNames[0], PremiumIndicatorNames[1], "NOSUCH"}, {}));
    ASSERT_NE(v, nullptr);
    // The fallback depends on the place: the main pane becomes K and a sub-pane becomes VOL.
    EXPECT_STREQ(v->attr.paneIndicators[0], "K");
    EXPECT_STREQ(v->attr.paneIndicators[1], "VOL");
    EXPECT_STREQ(v->attr.paneIndicators[2], "VOL");
    EXPECT_STREQ(v->panes[1]->name, "VOL");
    ServiceFlags[2] |= 0x08;
    v = Open(cu, 500, 300, RecordBytes(2, {"K", PremiumIndicatorNames[1]}, {}));
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(GbkEqualNoCase(v->panes[1]->name, PremiumIndicatorNames[1])) << "kept with the right";

    // The saved chain, only without overlaid instruments.
    std::string record = RecordBytes(2, {"K", "VOL"}, {});
    // The names chained behind the main pane sit in the record as 16-byte fields from offset 380,
    // so the next ones are at 396 and 412.
    PutText(record, 380, "MA", 16);
    PutText(record, 396, "NOSUCH", 16);
    PutText(record, 412, "BOLL", 16);
    v = Open(cu, 500, 300, record);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->panes[0]->next, nullptr);
    EXPECT_STREQ(v->panes[0]->next->name, "MA");
    ASSERT_NE(v->panes[0]->next->next, nullptr) << "an unknown one is dropped";
    EXPECT_STREQ(v->panes[0]->next->next->name, "BOLL");
    // MA's lines take the colours from where K's stopped: K has no lines,
    // so COLOR04, COLOR05 ...
    std::vector<uint32_t> colours;
    // Variables that are not output lines take no part in the colour count, so they are passed
    // over.
    for (const CVmIndexVariable* line = v->panes[0]->next->variables; line; line = line->next)
        if ((line->flags & VMVAR_OUTPUT) && line->kind == VMKIND_LINE) colours.push_back(line->color);
    ASSERT_GE(colours.size(), 2u);
    // ThemeColorValue counts from 0 like the array, so 3 is COLOR04.
    EXPECT_EQ(colours[0], ThemeColorValue(3));
    EXPECT_EQ(colours[1], ThemeColorValue(4));

    Put32(record, 508, 0);  // an overlaid instrument, market 0
    v = Open(cu, 500, 300, record);
    ASSERT_NE(v, nullptr);
    for (const CVmIndex* i = v->panes[0]->next; i; i = i->next)
        EXPECT_STRNE(i->name, "BOLL") << "the saved chain stays away";

    // "k" with MA on K gets MA.
    g_MaOnK = 1;
    // This record holds no chain, so the MA can come only from the switch. The lower-case name
    // shows that the match ignores case.
    v = Open(cu, 500, 300, RecordBytes(1, {"k"}, {}));
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->panes[0]->next, nullptr);
    EXPECT_STREQ(v->panes[0]->next->name, "MA");
}

TEST_F(KLineRender, WholeSeriesIndicatorsWaitForTheTimerAndAreComputedInFull)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 5));
    TTechForm* v = Open(cu, 500, 300, RecordBytes(2, {"K", "VOL"}, {}));
    ASSERT_NE(v, nullptr);
    CVmIndex* volume = v->panes[1];
    // The flag is set by hand on a plain VOL, so the delay can be tested without a formula that
    // needs the whole series.
    volume->flags |= VMINDEX_WHOLE_SERIES;
    // The epoch rises when the indicator is computed, so comparing it shows whether a computation
    // took place even if the values stay the same.
    const uint32_t epoch = volume->epoch;
    DayFile("cu01", Days(Day(2024, 1, 1), 6));
    // The file is rewritten first and the notice sent afterwards, because the reload it starts
    // reads the file.
    NotifyAgentsOfHistory(cu, AGENT_DAYS, 1, AGENT_REBUILT, 0);
    EXPECT_EQ(volume->epoch, epoch) << "nothing at once";
    EXPECT_TRUE(v->pendingWholeSeries);
    v->Notify(NOTIFY_REFRESH, cu, 3, 0);
    EXPECT_GT(volume->epoch, epoch) << "in full at the tick";
    EXPECT_EQ(volume->computedBars, 6u);
    const uint32_t after = volume->epoch;
    // The first tick has cleared the request, so a second one must not compute again.
    v->Notify(NOTIFY_REFRESH, cu, 3, 0);
    EXPECT_EQ(volume->epoch, after) << "nothing due";
}

TEST_F(KLineRender, AChangedFormulaReloadsItsIndicatorsByName)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 20));
    std::string record = RecordBytes(2, {"K", "VOL"}, {});
    PutText(record, 380, "MA", 16);
    PutText(record, 396, "MA", 16);
    TTechForm* v = Open(cu, 500, 300, record);
    ASSERT_NE(v, nullptr);
    CVmIndex* first = v->panes[0]->next;
    ASSERT_NE(first, nullptr);
    CVmIndex* second = first->next;
    ASSERT_NE(second, nullptr);
    // The titles serve as markers: loading an indicator from the library writes its title anew, so
    // "changed" survives only where no reload took place.
    std::strcpy(first->title, "changed");
    std::strcpy(second->title, "changed");
    std::strcpy(v->panes[1]->title, "changed");
    auto notice = [&](const char* name) {
        uintptr_t w = 0;
        intptr_t l = 0;
        // The name travels packed into the two message parameters. SendMessage returns after the
        // handler has run, so the results can be checked at once.
        IndexNameToParams(name, &w, &l);
        SendMessageA(v->GetHandle(), WM_KLINE_INDEX_CHANGED, WPARAM(w), LPARAM(l));
    };
    notice("ma");
    EXPECT_STRNE(first->title, "changed") << "the first MA loaded again";
    EXPECT_STREQ(second->title, "changed") << "not the second";
    // The reload fills the same object in place, so the pointer taken earlier stays valid and the
    // link to the second MA must survive.
    EXPECT_EQ(first->next, second) << "the chain behind it kept";
    EXPECT_STREQ(v->panes[1]->title, "changed");
    // An overlaid instrument's indicator of the name too.
    auto* o = new COverlappedStock();
    o->stock = al;
    o->index = new CVmIndex();
    ASSERT_TRUE(CVmIndexManager::GetInstance()->GetIndex("VOL", o->index));
    std::strcpy(o->index->title, "changed");
    v->overlays = o;
    // One notice serves both places: the head of the sub-pane and the indicator of the overlaid
    // instrument.
    notice("VOL");
    EXPECT_STRNE(v->panes[1]->title, "changed") << "a sub-pane head";
    EXPECT_GT(v->panes[1]->computedBars, 0u);
    EXPECT_STRNE(o->index->title, "changed") << "the overlay's";
}

TEST_F(KLineRender, ParameterChangesReachChartsOfTheirPeriodOnly)
{
    DayFile("cu01", Days(Day(2024, 1, 1), 20));
    TTechForm* v = Open(cu, 500, 300, RecordBytes(2, {"K", "VOL"}, {}));
    ASSERT_NE(v, nullptr);
    // A message and whether this day chart, period 8, should recompute. The period is in the low
    // byte, so 0x108 still means 8, and 0 addresses charts of any period. A chart named as the
    // sender ignores its own message.
    struct Case {
        WPARAM sender;
        LPARAM period;
        bool reached;
    };
    for (const Case c : {Case{0, 4, false}, Case{0, 8, true}, Case{0, 0x108, true}, Case{0, 0, true},
                         Case{WPARAM(v), 0, false}}) {
        SCOPED_TRACE(c.period);
        const uint32_t epoch = v->panes[1]->epoch;
        SendMessageA(v->GetHandle(), WM_KLINE_PARAMS_CHANGED, c.sender, c.period);
        EXPECT_EQ(v->panes[1]->epoch > epoch, c.reached);
    }
}

}  // namespace
