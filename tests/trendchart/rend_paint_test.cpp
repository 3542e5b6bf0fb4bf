// The minute chart's picture in the back buffer of a real view on Qt's
// offscreen platform, with a test theme whose colours all differ: history
// backgrounds, grid rows and their labels, time lines, the one-pane split,
// the delivery estimate and the trade marks; the minute line rule on a
// memory canvas; and the cross-hair leaving the picture as it found it.
#include "../views/page_harness.h"
#include "trend_fixture.h"

#include "formula/formula_helpers.h"
#include "foundation/display_settings.h"
#include "marketdata/options_data_center.h"
#include "platform/canvas/gdi.h"
#include "trendchart/rend_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace trend_fixture;

namespace {

// Colour n of the test theme: every role its own colour.
COLORREF C(int n)
{
    return RGB((n * 159 + n * n * 17) % 256, (n * 131 + 40 + n * n * 13) % 256, (n * n * 29 + 80 + n * 7) % 256);
}

class Picture {
public:
    Picture(HBITMAP bitmap, int width, int height) : width(width), height(height), pixels(size_t(width * height))
    {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels[size_t(y * width + x)] = GetPixel(dc, x, y);
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    COLORREF At(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height ? pixels[size_t(y * width + x)] : CLR_INVALID;
    }
    // Pixels of a colour in [x0, x1) x [y0, y1).
    int Count(COLORREF colour, int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) n += At(x, y) == colour;
        return n;
    }
    // Pixels of text in a colour over the background: smoothed glyph edges
    // lie between the two, so a pixel counts when it lies on their line.
    int Tinted(COLORREF ink, COLORREF paper, int x0, int y0, int x1, int y1) const
    {
        const double d[3] = {double(GetRValue(ink)) - GetRValue(paper), double(GetGValue(ink)) - GetGValue(paper),
                             double(GetBValue(ink)) - GetBValue(paper)};
        const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
                const COLORREF c = At(x, y);
                const double v[3] = {double(GetRValue(c)) - GetRValue(paper), double(GetGValue(c)) - GetGValue(paper),
                                     double(GetBValue(c)) - GetBValue(paper)};
                const double t = (v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / dd;
                if (t < 0.3) continue;
                double off = 0;
                for (int k = 0; k < 3; ++k) off += std::fabs(v[k] - t * d[k]);
                n += off <= 6;
            }
        return n;
    }
    bool operator==(const Picture& o) const { return pixels == o.pixels; }
    int width, height;
    std::vector<COLORREF> pixels;
};

class TrendPaint : public TrendTree {
protected:
    void SetUp() override
    {
        TrendTree::SetUp();
        std::memcpy(savedColours, ThemeColors, sizeof savedColours);
        for (int n = 1; n <= THEME_COLOR_COUNT; ++n) ThemeColors[n - 1] = int32_t(C(n));
        RegisterTrendChartView();
        harness = new page_harness::Page();
    }
    void TearDown() override
    {
        delete harness;
        harness = nullptr;
        OptionsDataCenter::GetCenter()->Clear();
        std::memcpy(ThemeColors, savedColours, sizeof savedColours);
        TrendTree::TearDown();
    }
    TRendForm* Open(const STKPTR& stock)
    {
        TMultiViewChild* top = harness->page->root->first->window;
        top->record->trendPaneCount = 2;
        VIEW_ATTR_15 a;
        a.viewKind = VIEW_KIND_TREND;
        a.stock = stock;
        auto* view = dynamic_cast<TRendForm*>(harness->page->ChangeView(top->pageNode, &a, false, 1, false));
        EXPECT_NE(view, nullptr);
        if (!view) return nullptr;
        view->SetBounds(0, 0, 600, 300);
        wintest::RunFor(20);
        if (view->Panel1->Visible) view->N5Click(nullptr);  // the chart over the whole width
        return view;
    }
    // A rising live day of n minutes, and as many history days before it.
    void Days(TRendForm* v, int32_t n, int32_t historyDays = 0)
    {
        std::vector<TRENDDATA> rising;
        for (int32_t k = 0; k < n; ++k) rising.push_back(Minute(1000 + k * 3, 10.0 * (k + 1), 1000.0 * (k + 1)));
        v->MultiTrend.Clear();
        Quote(v->attr.stock).last = 1000;  // a day without a trade shows no minutes
        v->MultiTrend.SetToday(rising.data(), n, v->attr);
        for (int32_t h = 0; h < historyDays; ++h) {
            ASSERT_TRUE(v->MultiTrend.InsertHistoryDay(rising.data(), n, v->attr));
            v->MultiTrend.GetDay(0)->tradeDate.SetDate(2024, 9, 2 + h);
        }
    }
    Picture Paint(TRendForm* v)
    {
        EXPECT_TRUE(v->PrepareDayLayout());
        v->PaintMinuteChart();
        return Picture(v->BackBuffer, int(v->ChartRect.right), int(v->ChartRect.bottom));
    }

    int32_t savedColours[THEME_COLOR_COUNT];
    page_harness::Page* harness = nullptr;
    const STKPTR cu{1, 0, 0};
    const STKPTR future{2, 0, 0};    // key 2300
    const STKPTR delivery{2, 0, 1};  // key 2300, code "0401A"
};

TEST_F(TrendPaint, HistoryDaysGridRowsAndLabelsFollowTheirDays)
{
    TRendForm* v = Open(cu);
    ASSERT_NE(v, nullptr);
    Days(v, 30, 1);
    const Picture p = Paint(v);
    _TickData* oldest = v->MultiTrend.GetDay(0);
    _TickData* newest = v->MultiTrend.GetDay(1);
    ASSERT_TRUE(oldest->isHistory);
    const RECT& pr = oldest->priceRect;
    const DAYCOLUMN oldColumn = v->MultiTrend.GetColumns()[0];
    const int midX = (oldColumn.left + oldColumn.right) / 2;
    EXPECT_EQ(p.At(midX, pr.bottom - 3), C(61)) << "history day";
    const DAYCOLUMN newColumn = v->MultiTrend.GetColumns()[1];
    EXPECT_EQ(p.At((newColumn.left + newColumn.right) / 2, newest->priceRect.bottom - 3), C(1)) << "live day";

    // The reference row is 2 px thick, its label in COLOR20 at the left.
    const GRIDROW* reference = nullptr;
    for (int r = 0; r < oldest->GetPriceGridCount(); ++r)
        if (oldest->GetPriceGrid()[r].kind == 2) reference = &oldest->GetPriceGrid()[r];
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(p.At(reference->x0 + 3, reference->y0), C(12));
    EXPECT_EQ(p.At(reference->x0 + 3, reference->y0 - 1), C(12));
    if (reference->visible)
        EXPECT_GT(p.Tinted(C(20), C(1), 0, reference->y0 - 8, reference->x0, reference->y0 + 8), 3);
    else
        ADD_FAILURE() << "the reference row carries no label";

    // Price labels only left of the oldest day, percent labels only right of
    // the newest: nothing in the label colours right of the oldest day's rows.
    const GRIDROW& row0 = oldest->GetPriceGrid()[0];
    const GRIDROW& rowNew = newest->GetPriceGrid()[0];
    int between = 0;
    for (int c : {19, 20, 21}) between += p.Tinted(C(c), C(1), row0.x1 + 2, pr.top, rowNew.x0, pr.bottom);
    EXPECT_EQ(between, 0);
    int right = 0, left = 0;
    for (int c : {19, 20, 21}) {
        right += p.Tinted(C(c), C(1), rowNew.x1 + 2, pr.top, p.width, pr.bottom);
        left += p.Tinted(C(c), C(1), 0, pr.top, row0.x0, pr.bottom);
    }
    EXPECT_GT(right, 0);
    EXPECT_GT(left, 0);
}

TEST_F(TrendPaint, TheSecondTimeLineIsDottedUnlessTheMarketStartsDotted)
{
    for (const auto& [stock, dotted] : {std::pair{STKPTR{1, 0, 0}, true}, std::pair{STKPTR{2, 0, 0}, false}}) {
        TRendForm* v = Open(stock);
        ASSERT_NE(v, nullptr);
        Days(v, 5);
        const Picture p = Paint(v);
        _TickData* d = v->MultiTrend.GetDay(0);
        ASSERT_GT(d->GetTimeLineCount(), 2);
        const TIMELINE& t = d->GetTimeLines()[1];
        ASSERT_TRUE(t.visible);
        const int lit = p.Count(C(12), t.x0, t.y0 + 2, t.x0 + 1, t.y1 - 2);
        const int length = t.y1 - t.y0 - 4;
        if (dotted) {
            EXPECT_LT(lit, length * 3 / 4) << "market " << int(stock.market);
            EXPECT_GT(lit, length / 4);
            EXPECT_NE(p.At(t.x0, t.y0 + 2), p.At(t.x0, t.y0 + 3));
        } else {
            EXPECT_GT(lit, length * 9 / 10) << "market " << int(stock.market);
        }
    }
}

TEST_F(TrendPaint, OnePaneAboveNinetyPercentHasNoVolumeAndAThinSplit)
{
    TRendForm* v = Open(cu);
    ASSERT_NE(v, nullptr);
    Days(v, 20);
    Picture two = Paint(v);
    _TickData* d = v->MultiTrend.GetDay(0);
    const int splitY = d->splitRule[1], splitX = (d->splitRule[0] + d->splitRule[2]) / 2;
    EXPECT_GT(two.Count(C(33), 0, 0, two.width, two.height), 0) << "volume bars and labels";
    EXPECT_EQ(two.Count(C(14), splitX, splitY - 1, splitX + 1, splitY + 2), 2) << "2 px split";

    v->MultiTrend.SetPriceRatio(0.95f);
    const Picture one = Paint(v);
    EXPECT_EQ(one.Count(C(33), 0, 0, one.width, one.height), 0);
    EXPECT_EQ(one.Count(C(14), d->splitRule[0] + 5, d->splitRule[1] - 1, d->splitRule[0] + 6, d->splitRule[1] + 2), 1);
}

TEST_F(TrendPaint, OneMinuteIsOnePixel)
{
    TRendForm* v = Open(cu);
    ASSERT_NE(v, nullptr);
    Days(v, 1);
    const Picture p = Paint(v);
    const TRENDPOINT& pt = v->MultiTrend.GetDay(0)->GetPoints()[0];
    EXPECT_EQ(p.At(pt.x, pt.y), C(44));
    EXPECT_EQ(p.Count(C(44), pt.x - 3, pt.y - 3, pt.x + 4, pt.y + 4), 1);
}

TEST_F(TrendPaint, DeliveryEstimateShowsOnlyOffTheHundreds)
{
    TRendForm* v = Open(delivery);
    ASSERT_NE(v, nullptr);
    Days(v, 5);
    const RECT& area = v->MultiTrend.area;
    const int frameRight = area.right - v->MultiTrend.rightMargin;
    for (const auto& [estimate, shown] : {std::pair{412300, false}, std::pair{412345, true}, std::pair{0, false}}) {
        Quote(delivery).settlement = estimate;
        const Picture p = Paint(v);
        const int box = p.Count(C(45), frameRight + 1, 0, p.width, p.height);
        if (shown)
            EXPECT_GT(box, 10) << estimate;
        else
            EXPECT_EQ(box, 0) << estimate;
    }
}

TEST_F(TrendPaint, MarkTextsAndBoxes)
{
    ORDERMARK order{};
    order.direction = '0';
    order.offset = '3';
    order.volume = 2;
    order.price = 3500000;
    char text[96];
    FormatOrderMark(order, 2, text, sizeof text);
    EXPECT_STREQ(text, "3500.00 买转今2手");
    order.direction = '1';
    order.offset = '1';
    FormatOrderMark(order, 1, text, sizeof text);
    EXPECT_STREQ(text, "3500.0 卖转2手");
    order.offset = '0';
    FormatOrderMark(order, 0, text, sizeof text);
    EXPECT_STREQ(text, "3500 卖订2手");
    POSITIONMARK position{};
    position.direction = '0';
    position.volume = 3;
    position.price = 1001500;
    FormatPositionMark(position, 2, text, sizeof text);
    EXPECT_STREQ(text, "1001.50 买3手");

    // A position near the top of the pane, without a last price: the box
    // below its line, "盈0" in COLOR03; bit 14 hides it.
    TRendForm* v = Open(cu);
    ASSERT_NE(v, nullptr);
    Days(v, 5);
    Quote(cu).last = 0;  // after the minutes are in: no last price for the result
    _TickData* d = v->MultiTrend.GetDay(0);
    ASSERT_TRUE(v->PrepareDayLayout());
    position.price = d->maxPrice * 1000 / 100;  // the raw top price, in thousandths of a unit
    position.multiplier = 10;
    v->PositionMarks[0] = position;
    Picture p = Paint(v);
    const int y = d->PriceToY(d->maxPrice);
    ASSERT_LE(y - v->PaneRects[0].top - 18, 15);
    EXPECT_GT(p.Tinted(C(3), C(1), 0, y + 2, p.width, y + 24), 3) << "盈0 below the line";
    EXPECT_EQ(p.Tinted(C(3), C(1), 0, y - 24, p.width, y - 1), 0);
    EXPECT_EQ(p.Tinted(C(2), C(1), 0, 0, p.width, p.height), 0);

    // Its result compares the quote's raw last price (a divisor of 100)
    // with the mark's thousandths as prices: a long position one raw step
    // under the last price gains (COLOR03), it does not lose (COLOR02).
    Quote(cu).last = d->maxPrice;
    v->PositionMarks[0].price = (d->maxPrice - 1) * 1000 / 100;
    p = Paint(v);
    EXPECT_GT(p.Tinted(C(3), C(1), 0, y + 2, p.width, y + 24), 3) << "a gain below the line";
    EXPECT_EQ(p.Tinted(C(2), C(1), 0, y + 2, p.width, y + 24), 0) << "no loss";
    Quote(cu).last = 0;

    // The line sits at its price: a mark in the middle of the day's range.
    const int32_t middle = (d->maxPrice + d->minPrice) / 2;
    v->PositionMarks[0].price = middle * 1000 / 100;
    p = Paint(v);
    const int ym = d->PriceToY(middle);
    EXPECT_GT(p.Tinted(C(45), C(1), 0, ym - 1, p.width, ym + 2), 100) << "the line at its price";

    v->attr.property |= 1u << 14;
    p = Paint(v);
    EXPECT_EQ(p.Tinted(C(3), C(1), 0, 0, p.width, p.height), 0);
}

TEST(TrendLine, MinuteGapsAcrossHoursAndMidnight)
{
    const PACKTIME date = MakePackTime(2024, 9, 2);
    auto at = [](int h, int m) {
        TRENDPOINT p{};
        p.hour = h;
        p.minute = m;
        return p;
    };
    struct Case {
        TRENDPOINT a, b;
        bool gap;
    } cases[] = {
        {at(10, 0), at(10, 1), false}, {at(10, 0), at(10, 2), true},  {at(10, 59), at(11, 0), false},
        {at(23, 59), at(0, 0), false}, {at(24, 0), at(24, 1), true},  {at(11, 30), at(13, 0), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrendMinuteGap(date, c.a, c.b), c.gap) << c.a.hour << ":" << c.a.minute;
    // The last day of a month goes on to the first of the next.
    EXPECT_FALSE(TrendMinuteGap(MakePackTime(2024, 9, 30), at(23, 59), at(0, 0)));
}

TEST(TrendLine, LastFlatSegmentOnePixelLongerAndStepsAtGaps)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 30, 20);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    RECT all{0, 0, 30, 20};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    auto point = [](int x, int y, int minute) {
        TRENDPOINT p{};
        p.x = x;
        p.y = y;
        p.hour = 10;
        p.minute = minute;
        return p;
    };
    const PACKTIME date = MakePackTime(2024, 9, 2);
    const TRENDPOINT flat[] = {point(0, 2, 0), point(4, 2, 1), point(8, 2, 2)};
    DrawTrendPolyline(dc, flat, 3, true, date);
    EXPECT_EQ(GetPixel(dc, 8, 2), RGB(255, 0, 0)) << "the last point is drawn";
    EXPECT_EQ(GetPixel(dc, 9, 2), RGB(255, 255, 255));

    const TRENDPOINT gap[] = {point(0, 6, 0), point(6, 12, 5), point(10, 14, 6)};
    DrawTrendPolyline(dc, gap, 3, true, date);
    EXPECT_EQ(GetPixel(dc, 5, 6), RGB(255, 0, 0)) << "a step along the earlier price";
    EXPECT_EQ(GetPixel(dc, 6, 9), RGB(255, 0, 0));
    const TRENDPOINT noGapTest[] = {point(12, 6, 0), point(18, 12, 5)};
    DrawTrendPolyline(dc, noGapTest, 2, false, date);
    EXPECT_EQ(GetPixel(dc, 17, 6), RGB(255, 255, 255)) << "without the test a slope";
    EXPECT_EQ(GetPixel(dc, 15, 9), RGB(255, 0, 0));
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST_F(TrendPaint, CrossHairDrawnMovedAndErasedLeavesThePictureAsItWas)
{
    TRendForm* v = Open(cu);
    ASSERT_NE(v, nullptr);
    Days(v, 30);
    const Picture before = Paint(v);
    const RECT plot = v->PlotRect();
    const int R = plot.right, B = plot.bottom;
    v->DrawCrossHair(plot.left + 40, plot.top + 30, "1001.00", "10:01", R, B);
    const Picture drawn(v->BackBuffer, before.width, before.height);
    EXPECT_FALSE(drawn == before);
    EXPECT_EQ(v->CrossX, plot.left + 40);
    v->DrawCrossHair(R - 3, plot.top + 60, "1002.00", "14:59", R, B);
    v->EraseCrossHair();
    EXPECT_EQ(v->CrossX, 0);
    EXPECT_EQ(v->CrossY, 0);
    const Picture after(v->BackBuffer, before.width, before.height);
    EXPECT_TRUE(after == before);
}

// A memory canvas of the view's size for the title strip.
class Strip {
public:
    Strip(int w, int h) : dc(CreateCompatibleDC(nullptr)), bitmap(CreateCompatibleBitmap(dc, w, h))
    {
        old = SelectObject(dc, bitmap);
        RECT all{0, 0, w, h};
        HBRUSH b = CreateSolidBrush(C(1));
        FillRect(dc, &all, b);
        DeleteObject(b);
    }
    // The picture so far (a bitmap is read outside the canvas holding it).
    Picture Take(int w, int h)
    {
        SelectObject(dc, old);
        Picture p(bitmap, w, h);
        SelectObject(dc, bitmap);
        return p;
    }
    ~Strip()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

TEST_F(TrendPaint, TitleButtonsMakeRoomForThePanelTheOptionsAndTheTitle)
{
    TRendForm* v = Open(cu);
    ASSERT_NE(v, nullptr);
    Strip strip(600, 300);
    auto buttons = [&] {
        v->DrawOptionsButton(strip.dc);
        v->DrawOverlayButton(strip.dc);
    };
    // No side panel (Open hid it): 140 and 200 from the right, but without
    // options the overlay button takes the options button's place.
    const int right = v->ChartRect.right;
    buttons();
    EXPECT_EQ(v->OptionsButtonRect.right, 0);
    EXPECT_EQ(v->OverlayButtonRect.left, right - 200 + 60);
    EXPECT_EQ(v->OverlayButtonRect.top, 3);
    EXPECT_GT(v->OverlayButtonRect.right, v->OverlayButtonRect.left);

    OptionsDataCenter::GetCenter()->SetUnderlying(STKPTR{1, 0, 1}, cu);
    buttons();
    EXPECT_EQ(v->OptionsButtonRect.left, right - 140);
    EXPECT_EQ(v->OverlayButtonRect.left, right - 200);

    v->N5Click(nullptr);  // the side panel on the right
    ASSERT_TRUE(v->Panel1->Visible);
    ASSERT_EQ(v->attr.property & 4, 0u);
    buttons();
    EXPECT_EQ(v->OptionsButtonRect.left, v->ChartRect.right - 120);
    EXPECT_EQ(v->OverlayButtonRect.left, v->ChartRect.right - 180);

    v->TitleTextEnd = 1000;  // a long title
    buttons();
    EXPECT_EQ(v->OptionsButtonRect.left | v->OptionsButtonRect.right | v->OptionsButtonRect.bottom, 0);
    EXPECT_EQ(v->OverlayButtonRect.left | v->OverlayButtonRect.right | v->OverlayButtonRect.bottom, 0);

    v->TitleTextEnd = 0;
    v->attr.viewFlags = TREND_LIGHTNING_MODE;
    buttons();
    EXPECT_EQ(v->OverlayButtonRect.right, 0) << "no overlays on the lightning chart";
    EXPECT_GT(v->OptionsButtonRect.right, 0);
}

TEST_F(TrendPaint, LegendDropsTheItemThatWouldReachTheButtonAndAllAfterIt)
{
    TRendForm* v = Open(cu);
    ASSERT_NE(v, nullptr);
    const STKPTR others[] = {{1, 0, 1}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {0, 0, 0}, {0, 0, 1}};
    for (const STKPTR& s : others) v->AddOverlay(s, false);
    ASSERT_TRUE(v->OverlaysShown());
    Strip strip(600, 300);
    v->LegendX = 10;
    v->LegendY = 2;
    v->OverlayButtonRect = RECT{300, 3, 360, 18};
    v->DrawOverlayLegend(strip.dc);
    const Picture p = strip.Take(600, 300);
    // The first item in slot 1's colour; the ones that do not fit before
    // the button, never.
    EXPECT_GT(p.Tinted(C(6), C(1), 10, 0, 300, 20), 3);
    int drawnSlots = 0;
    for (int slot = 0; slot < 7; ++slot) drawnSlots += p.Tinted(C(6 + slot), C(1), 10, 0, 300, 20) > 3;
    EXPECT_GE(drawnSlots, 1);
    EXPECT_LT(drawnSlots, 7);
    for (int slot = drawnSlots; slot < 7; ++slot) EXPECT_EQ(p.Tinted(C(6 + slot), C(1), 0, 0, 600, 20), 0) << slot;
    EXPECT_EQ(p.Tinted(C(6), C(1), 300, 0, 600, 20), 0) << "nothing at or past the button";
}

}  // namespace
