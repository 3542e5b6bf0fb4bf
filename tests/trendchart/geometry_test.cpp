// One day's screen geometry: panes, grid rows and their room, time lines and
// labels, the interpolation between screen and values, the average line and
// the strength bars.
#include "trend_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace trend_fixture;

namespace {

std::string HourMinute(const TRENDPOINT& p)
{
    char b[16];
    std::snprintf(b, sizeof b, "%02d:%02d", p.hour, p.minute);
    return b;
}

class Geometry : public TrendTree {
protected:
    // A day of the instrument in a 600 x height column with the usual bands
    // (left 60, right 50, title 18, label 30, bottom 16) and a scale of
    // 970..1030 around 1000 (raw, unit 1).
    void Prepare(_TickData& day, const STKPTR& stock, int32_t height, int32_t minutes = 10)
    {
        std::vector<TRENDDATA> m = FlatDay(minutes, 1000);
        ASSERT_TRUE(day.SetMinutes(m.data(), minutes, Attr(stock)));
        day.owner = &owner;
        day.SetChartRect({0, 0, 600, height});
        day.SetMargins(60, 50, 18, 30, 16);
        day.columnKind = 1;
        day.maxPrice = 1030, day.minPrice = 970, day.refPrice = 1000;
        day.maxVolume = 60;
    }
    std::vector<std::string> Labels(const _TickData& day)
    {
        std::vector<std::string> v;
        for (int32_t i = 0; i < day.GetTimeLabelCount(); ++i) v.push_back(day.GetTimeLabels()[i].text);
        return v;
    }
};

TEST_F(Geometry, PanesRowsAndTheirRoom)
{
    const STKPTR share = Stock("600000", 0);
    _TickData day;
    Prepare(day, share, 400);
    ASSERT_TRUE(day.Layout(Attr(share), 0.7f, 0));
    EXPECT_EQ(day.priceRect.bottom, 279);
    EXPECT_EQ(day.volumeTop, 279);
    EXPECT_EQ(day.GetPriceGridCount(), 9);
    // The reference row is the middle one; rows step evenly above and below.
    const GRIDROW* g = day.GetPriceGrid();
    EXPECT_EQ(g[4].kind, 2);
    EXPECT_EQ(g[4].value, 1000);
    EXPECT_EQ(g[0].value, 1030);
    EXPECT_EQ(g[8].value, 970);
    EXPECT_NEAR(g[0].percent, 3.0, 1e-4);
    EXPECT_EQ(g[0].y0, 36);
    EXPECT_EQ(g[8].y0, 279);
    EXPECT_TRUE(g[0].visible);
    int32_t top, bottom;
    day.GetVolumeSpan(&top, &bottom);
    EXPECT_EQ(top, 279 + 18);
    EXPECT_EQ(bottom, 400 - 16);

    ASSERT_TRUE(day.Layout(Attr(share), 0.7f, 3));
    EXPECT_EQ(day.GetPriceGridCount(), 7);

    // No volume pane.
    ASSERT_TRUE(day.Layout(Attr(share), 0.95f, 0));
    EXPECT_EQ(day.volumeTop, -10);
    day.GetVolumeSpan(&top, &bottom);
    EXPECT_EQ(top, -1);
    EXPECT_EQ(bottom, -1);

    // Rows closer than 18 pixels carry no labels.
    ASSERT_TRUE(day.Layout(Attr(share), 0.7f, 10));
    ASSERT_EQ(day.GetPriceGridCount(), 21);
    for (int32_t k = 0; k < 21; ++k) EXPECT_FALSE(day.GetPriceGrid()[k].visible) << k;

    // Tall panes and large requests stay within the grids' 61 rows.
    day.SetChartRect({0, 0, 600, 2900});
    ASSERT_TRUE(day.Layout(Attr(share), 0.7f, 0));
    EXPECT_GE(day.priceRect.bottom - day.priceRect.top, 2000);
    EXPECT_EQ(day.GetPriceGridCount(), 61);
    ASSERT_TRUE(day.Layout(Attr(share), 0.7f, 45));
    EXPECT_EQ(day.GetPriceGridCount(), 61);
    ASSERT_TRUE(day.Layout(Attr(share), 0.1f, 0));
    EXPECT_EQ(day.GetVolumeGridCount(), 61);
    EXPECT_EQ(day.GetVolumeGrid()[60].y0, 2900 - 16);
}

TEST_F(Geometry, TimeLinesAndLabelsOfTheSessions)
{
    const STKPTR share = Stock("600000", 0);
    _TickData day;
    Prepare(day, share, 400);
    day.SetChartRect({0, 0, 1300, 400});
    day.SetMargins(60, 0, 18, 30, 16);  // 1240 pixels for 240 minutes
    ASSERT_TRUE(day.Layout(Attr(share), 0.7f, 0));
    EXPECT_EQ(Labels(day), (std::vector<std::string>{"09:30", "10:00", "10:30", "11:00", "11:30", "13:30", "14:00",
                                                     "14:30", "15:00"}));
    const TIMELINE* t = day.GetTimeLines();
    EXPECT_EQ(t[0].x0, 60 - 1);  // the first line one pixel left
    EXPECT_EQ(t[4].x0, 60 + 120 * 1240 / 240);
    EXPECT_EQ(t[8].x0, 1299);    // held inside the pane
    EXPECT_EQ(t[0].y0, 18);      // the first line of an only day starts under the title
    EXPECT_EQ(t[1].y0, 36);
    EXPECT_EQ(t[8].y0, 18);
    EXPECT_EQ(t[1].time, 1000);
    EXPECT_EQ(t[5].time, 1350);
    // The labels sit under the volume pane, centred on their lines.
    EXPECT_EQ(day.GetTimeLabels()[1].x, t[1].x0 - 15);
    EXPECT_EQ(day.GetTimeLabels()[1].y, 400 - 16 + 2);
    for (int32_t i = 0; i < day.GetTimeLabelCount(); ++i) EXPECT_TRUE(day.GetTimeLabels()[i].visible) << i;
    // Minute points are placed by minute and held inside the pane.
    EXPECT_EQ(day.GetPoints()[0].x, 60);
    EXPECT_EQ(day.GetPoints()[3].x, 60 + 3 * 1240 / 240);
    EXPECT_EQ(HourMinute(day.GetPoints()[3]), "09:33");

    // A narrow pane (a pixel a minute) shows every second label.
    day.SetChartRect({0, 0, 300, 400});
    ASSERT_TRUE(day.Layout(Attr(share), 0.7f, 0));
    std::vector<int> shown;
    for (int32_t i = 0; i < day.GetTimeLabelCount(); ++i) shown.push_back(day.GetTimeLabels()[i].visible);
    EXPECT_EQ(shown, (std::vector<int>{1, 0, 1, 0, 1, 0, 1, 0, 1}));
}

TEST_F(Geometry, LabelsInTheSelectedReferenceZone)
{
    Cfg("TimeZone.ini", "[Parameter]\r\nTotalNum=1\r\n[Refer1]\r\nTimeZone=0\r\nName=UTC\r\n");
    refer.Load();
    ASSERT_EQ(refer.GetReferCount(), 2);
    refer.SetCurrentRefer(1);
    // The night market (zone 8): its 21:00 is 13:00 in UTC, its 01:00 of the
    // next day 17:00.
    const STKPTR cu = Stock("cu2409", 1);
    _TickData day;
    Prepare(day, cu, 400);
    day.SetChartRect({0, 0, 4000, 400});
    ASSERT_TRUE(day.Layout(Attr(cu), 0.7f, 0));
    std::vector<std::string> labels = Labels(day);
    ASSERT_GE(labels.size(), 10u);
    EXPECT_EQ(labels[0], "13:00");
    EXPECT_EQ(labels[8], "17:00");
    EXPECT_EQ(labels.back(), "07:00");
}

TEST_F(Geometry, ScreenAndValuesMapBothWays)
{
    const STKPTR share = Stock("600000", 0);
    _TickData day;
    Prepare(day, share, 400);
    ASSERT_TRUE(day.Layout(Attr(share), 0.7f, 0));
    const GRIDROW* g = day.GetPriceGrid();
    const int32_t n = day.GetPriceGridCount();
    for (int32_t k = 1; k < n - 1; ++k) EXPECT_EQ(day.PriceToY(g[k].value), g[k].y0) << k;
    EXPECT_EQ(day.PriceToY(1030), g[0].y0 + 1);
    EXPECT_EQ(day.PriceToY(5000), g[0].y0 + 1);
    EXPECT_EQ(day.PriceToY(100), g[n - 1].y0 - 2);
    // Half-way between two rows.
    EXPECT_EQ(day.PriceToY((g[2].value + g[3].value) / 2), (g[2].y0 + g[3].y0 + 1) / 2);

    for (int32_t k = 0; k < n; ++k) EXPECT_EQ(day.YToPrice(g[k].y0), g[k].value) << k;
    EXPECT_EQ(day.YToPrice(g[0].y0 - 1), -1);
    EXPECT_EQ(day.YToPrice(g[n - 1].y0 + 1), -1);
    const GRIDROW* v = day.GetVolumeGrid();
    EXPECT_EQ(day.YToVolume(v[0].y0), 60);
    EXPECT_EQ(day.YToVolume(v[day.GetVolumeGridCount() - 1].y0), 0);

    // A pane too low for its rows: rows fall on the same y, values still come.
    day.SetChartRect({0, 0, 600, 5});
    ASSERT_TRUE(day.Layout(Attr(share), 0.7f, 3));
    g = day.GetPriceGrid();
    ASSERT_EQ(day.GetPriceGridCount(), 7);
    ASSERT_EQ(g[0].y0, g[1].y0);
    EXPECT_EQ(day.YToPrice(g[0].y0), g[0].value);  // the upper row's value
    const int32_t y = day.PriceToY(1000);
    EXPECT_GE(y, g[0].y0 - 2);
    EXPECT_LE(y, g[6].y0 + 1);
}

TEST_F(Geometry, VolumeBarsAndOpenInterestLine)
{
    const STKPTR cu = Stock("cu2409", 1);
    _TickData day;
    std::vector<TRENDDATA> m = {Minute(1000, 30, 0, 5000), Minute(1001, 60, 0, 5200), Minute(1002, 60, 0, 5400)};
    ASSERT_TRUE(day.SetMinutes(m.data(), 3, Attr(cu)));
    day.SetChartRect({0, 0, 600, 400});
    day.SetMargins(60, 50, 18, 30, 16);
    day.columnKind = 1;
    day.maxPrice = 1030, day.minPrice = 970, day.refPrice = 1000, day.maxVolume = 60;
    day.maxOpenInterest = 5400, day.minOpenInterest = 5000;
    ASSERT_TRUE(day.Layout(Attr(cu), 0.7f, 0));
    const GRIDROW* v = day.GetVolumeGrid();
    // 87 pixels: two rows; the upper one carries the top of the open interest.
    ASSERT_EQ(day.GetVolumeGridCount(), 3);
    EXPECT_EQ(v[0].openInterest, 5400);
    EXPECT_EQ(v[1].openInterest, 5000);
    const int32_t floor = 400 - 16;
    EXPECT_EQ(day.GetVolumeBars()[0].y, int32_t(floor - 30 * double(floor - v[0].y0 - 2) / 60));
    EXPECT_EQ(day.GetVolumeBars()[1].y, day.GetVolumeBars()[0].y);
    EXPECT_EQ(day.GetVolumeBars()[2].y, floor);  // no trade in the minute
    EXPECT_EQ(day.GetOpenInterestLine()[0].y, v[1].y0);
    EXPECT_EQ(day.GetOpenInterestLine()[2].y, v[0].y0 + 1);
    EXPECT_EQ(day.GetOpenInterestLine()[1].y, v[1].y0 - (v[1].y0 - v[0].y0) * 200 / 400);
}

TEST_F(Geometry, AverageLineAndStrengthBarsByKindOfIndex)
{
    // A main index: the flat index from the previous close, and strength bars.
    const STKPTR main = Stock("000001", 0);
    Quote(main).prevClose = 1000;
    {
        _TickData day;
        Prepare(day, main, 400, 3);
        day.GetMinutes()[1].counter48 = 100;
        day.GetMinutes()[2].counter44 = 30;
        day.GetMinutes()[2].counter46 = 10;
        ASSERT_TRUE(day.Layout(Attr(main), 0.7f, 0));
        ASSERT_NE(day.GetAverageLine(), nullptr);
        ASSERT_NE(day.GetStrengthBars(), nullptr);
        EXPECT_FLOAT_EQ(day.GetAverageLine()[0].value, 1000);
        EXPECT_FLOAT_EQ(day.GetAverageLine()[1].value, 1010);
        EXPECT_EQ(day.GetStrengthBarCount(), 3);
        EXPECT_FLOAT_EQ(day.GetStrengthBars()[3].value, 1000 + 60.0f / 300 * 20);
        EXPECT_EQ(day.GetStrengthBars()[0].y, day.PriceToY(1000));
        EXPECT_EQ(day.GetStrengthBars()[3].x, day.GetPoints()[2].x);
    }
    {
        // A plain index: neither.
        _TickData day;
        Prepare(day, Stock("000010", 0), 400, 3);
        ASSERT_TRUE(day.Layout(Attr(Stock("000010", 0)), 0.7f, 0));
        EXPECT_EQ(day.GetAverageLine(), nullptr);
        EXPECT_EQ(day.GetStrengthBars(), nullptr);
    }
    {
        // An index future with the index overlaid: bars from the overlay.
        const STKPTR future = Stock("IF2409", 2);
        _TickData day;
        Prepare(day, future, 400, 3);
        std::vector<TRENDDATA> index = FlatDay(2, 1000);
        index[1].counter44 = 5;
        index[1].counter46 = 20;
        ASSERT_TRUE(day.SetOverlayMinutes(index.data(), 2, Stock("000300", 0), 0));
        ASSERT_TRUE(day.Layout(Attr(future), 0.7f, 0));
        ASSERT_NE(day.GetStrengthBars(), nullptr);
        EXPECT_EQ(day.GetStrengthBarCount(), 2);
        EXPECT_FLOAT_EQ(day.GetStrengthBars()[2].value, 1000 - 60.0f / 300 * 15);
        EXPECT_EQ(day.GetStrengthBars()[2].x, day.GetOverlayPoints(0)[1].x);
        EXPECT_NE(day.GetAverageLine(), nullptr);
    }
}

TEST_F(Geometry, AverageModesOfTheMainWindow)
{
    // Three minutes at 10.00, 10.10, 10.20 (contract unit 10) trading 10, 20
    // and 30 with amounts 1000, 2000, 3000; the server's averages beside.
    const STKPTR future = Stock("IF2409", 2);
    std::vector<TRENDDATA> m = {Minute(1000, 10, 1000), Minute(1010, 30, 3000), Minute(1020, 60, 6000)};
    m[0].average = 1005, m[1].average = 1007, m[2].average = 1011;
    struct Case {
        int32_t mode;
        float last;
    } cases[] = {
        {AVERAGE_SERVER_FIRST | AVERAGE_BY_TURNOVER, 1011},
        {AVERAGE_BY_AMOUNT, 1000},               // 100 x 6000 / (10 x 60)
        {AVERAGE_BY_TURNOVER, 60800.0f / 60},    // sum of price x volume / 60
        {AVERAGE_BY_TRADES, 1010},               // mean of the prices
    };
    for (const Case& c : cases) {
        _TickData day;
        ASSERT_TRUE(day.SetMinutes(m.data(), 3, Attr(future)));
        day.owner = &owner;
        owner.mode = c.mode;
        day.SetChartRect({0, 0, 600, 400});
        day.SetMargins(60, 50, 18, 30, 16);
        day.maxPrice = 1030, day.minPrice = 970, day.refPrice = 1000, day.maxVolume = 60;
        ASSERT_TRUE(day.Layout(Attr(future), 0.7f, 0));
        ASSERT_NE(day.GetAverageLine(), nullptr);
        EXPECT_NEAR(day.GetAverageLine()[2].value, c.last, 0.01) << c.mode;
        EXPECT_EQ(day.GetAverageLine()[2].y, day.PriceToY(day.GetAverageLine()[2].value));
    }
    // No volume yet: the average is the price itself.
    std::vector<TRENDDATA> idle = {Minute(1000), Minute(1010)};
    _TickData day;
    ASSERT_TRUE(day.SetMinutes(idle.data(), 2, Attr(future)));
    day.owner = &owner;
    owner.mode = AVERAGE_BY_AMOUNT;
    day.SetChartRect({0, 0, 600, 400});
    day.maxPrice = 1030, day.minPrice = 970, day.refPrice = 1000;
    ASSERT_TRUE(day.Layout(Attr(future), 0.7f, 0));
    EXPECT_FLOAT_EQ(day.GetAverageLine()[1].value, 1010);
}

}  // namespace
