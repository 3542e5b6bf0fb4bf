// Drawing of indicator outputs on a 24-bit DIB, compared pixel for pixel
// with images written out as text.
#include "foundation/trade_marks.h"
#include "pane_fixture.h"

#include <cmath>
#include <cstring>

using namespace pane_fixture;

namespace {

constexpr COLORREF kBack = RGB(0, 0, 0);
constexpr COLORREF kFall = RGB(0, 200, 0);
constexpr COLORREF kRise = RGB(200, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kArrow = RGB(13, 13, 13);
constexpr COLORREF kLabel = RGB(43, 43, 43);

const std::map<COLORREF, char> kKey = {{kFall, 'g'}, {kRise, 'r'}, {kWhite, 'w'}, {kBlue, 'b'},
                                       {kArrow, 'a'}, {RGB(255, 255, 0), 'y'}};

class PaneDraw : public FormulaTest {
protected:
    void SetUp() override
    {
        FormulaTest::SetUp();
        for (int i = 0; i < THEME_COLOR_COUNT; ++i) ThemeColors[i] = int32_t(RGB(i + 1, i + 1, i + 1));
        ThemeColors[0] = int32_t(kBack);
        ThemeColors[1] = int32_t(kFall);
        ThemeColors[2] = int32_t(kRise);
        ThemeColors[12] = int32_t(kArrow);
        ThemeColors[42] = int32_t(kLabel);
        AntiAlias = 0;
        KLineMode = 0;
    }
    ThemeGuard theme;
};

// Draws the pane's indicator over a range with bodies of the given width.
void DrawPane(Pane& p, Canvas& c, const IndexPaneWindow& w, double body, double gap, double min, double max,
              bool flip = false)
{
    ChartSurface s = c.Surface();
    p.ix().Draw(&s, w, body, gap, min, max, flip, 1.0, true, 1, nullptr, 0, nullptr, 0, 0, false);
}

std::string Rows(std::initializer_list<const char*> rows)
{
    std::string out;
    for (const char* r : rows) out += std::string(r) + "\n";
    return out;
}

}  // namespace

TEST_F(PaneDraw, PlainLineRestartsWithOnePixelAfterAGap)
{
    // Bodies 2 + gap 1: chart bar k is centred at 3k + 2; values 0..10 on
    // rows 27..17. Chart bars 2 and 4 have no data, so the point of chart
    // bar 3 stands alone; joins leave out their end points.
    Pane p("A:C,COLORWHITE;", Closes({0, 2, 6, 8, 8.05}));
    p.times.insert(p.times.begin() + 2, p.times[1] + 1);
    p.times.insert(p.times.begin() + 4, p.times[3] + 1);
    Canvas c(22, 28);
    DrawPane(p, c, p.Window(0, 0, 21, 27), 2, 1, 0, 10);
    EXPECT_EQ(c.Art(kKey, kBack, 0, 17, 22, 28), Rows({
                                                      "......................",
                                                      "......................",
                                                      ".................www..",
                                                      "......................",
                                                      "...........w..........",
                                                      "......................",
                                                      "......................",
                                                      "......................",
                                                      "......................",
                                                      "...ww.................",
                                                      "..w...................",
                                                  }));
}

TEST_F(PaneDraw, SticksStartAtZeroOrAtTheNearerEdge)
{
    // Values -2, 0 and 3 at x 2, 5 and 8; the base is 0 over -5..5, the
    // bottom over 2..12 and the top over -12..-2. A stick of no height is
    // one pixel in the rising or falling colour.
    Pane p("A:C,COLORSTICK;", Closes({-2, 0, 3}));
    const std::pair<double, double> ranges[] = {{-5, 5}, {2, 12}, {-12, -2}};
    const std::string want[] = {
        Rows({"............", "............", "............", "........r...", "........r...", "..g..r..r...",
              "..g.........", "............", "............", "............", "............"}),
        Rows({"............", "............", "............", "............", "............", "............",
              "............", "............", "............", "............", "..g..r..r..."}),
        Rows({"..g..r..r...", "............", "............", "............", "............", "............",
              "............", "............", "............", "............", "............"}),
    };
    for (int i = 0; i < 3; ++i) {
        Canvas c(12, 28);
        DrawPane(p, c, p.Window(0, 0, 11, 27), 2, 1, ranges[i].first, ranges[i].second);
        EXPECT_EQ(c.Art(kKey, kBack, 0, 17, 12, 28), want[i]) << ranges[i].first;
    }
    // STICK draws in its line colour whatever the sign; a COLORSTICK of 0
    // without a colour of its own is a rising pixel on the base.
    Pane own("A:C,STICK,COLORWHITE;B:C-C,COLORSTICK;", Closes({-2, 0, 3}));
    Canvas c(12, 28);
    DrawPane(own, c, own.Window(0, 0, 11, 27), 2, 1, -5, 5);
    EXPECT_EQ(c.Art(kKey, kBack, 0, 17, 12, 28),
              Rows({"............", "............", "............", "........w...", "........w...", "..r..r..r...",
                    "..w.........", "............", "............", "............", "............"}));
}

TEST_F(PaneDraw, CandlesAndAmericanBarsWideAndBelowOnePixel)
{
    // Rising, falling and flat bars; bodies 5 and 0.5 with gaps of 2.
    auto bars = Ohlc({{2, 8, 1, 6}, {6, 9, 2, 3}, {4, 7, 4, 4}});
    struct Case {
        const char* style;
        double body;
        std::string want;
    };
    const Case cases[] = {
        {"KSTICK", 5,
         Rows({"........................", "...........w............", "....w......w............",
               "....w......w......w.....", "..wwwww..wwwww....w.....", "..wwwww..wwwww....w.....",
               "..wwwww..wwwww..wwwww...", "..wwwww..wwwww..........", "..wwwww....w............",
               "....w...................", "........................"})},
        {"KSTICK", 0.5,
         Rows({"........................", "....w...................", "..w.w...................",
               "..w.w..w................", "..w.w..w................", "..w.w..w................",
               "..w.w..w................", "..w.w...................", "..w.w...................",
               "..w.....................", "........................"})},
        {"BARSTICK", 5,
         Rows({"........................", "...........w............", "....w......w............",
               "....w......w......w.....", "....www...ww......w.....", "....w......w......w.....",
               "....w......w.....wwww...", "....w......www..........", "...ww......w............",
               "....w...................", "........................"})},
        {"BARSTICK", 0.5,
         Rows({"........................", "....w...................", "..w.w...................",
               "..w.w..w................", "..w.w..w................", "..w.w..w................",
               "..w.w..w................", "..w.w...................", "..w.w...................",
               "..w.....................", "........................"})},
    };
    for (const Case& k : cases) {
        Pane p(std::string("A:C,") + k.style + ",COLORWHITE;", bars);
        Canvas c(24, 28);
        DrawPane(p, c, p.Window(0, 0, 23, 27), k.body, 2, 0, 10);
        EXPECT_EQ(c.Art(kKey, kBack, 0, 17, 24, 28), k.want) << k.style << " " << k.body;
    }
}

TEST_F(PaneDraw, ThemeColoursOfCandlesAndTheExtremeLabels)
{
    // Two equal highest highs: only the first is labelled; near the left
    // edge the label points right, far from it left.
    auto bars = Ohlc({{2, 8, 3, 6}, {6, 8, 2, 3}, {4, 7, 4, 4}});
    for (int i = 0; i < 20; ++i) bars.push_back(bars[2]);
    bars.back().time = MakePackTime(2012, 1, 1);
    bars.back().low = 100;  // lowest low at the far right
    for (size_t i = 3; i + 1 < bars.size(); ++i) bars[i].time = MakePackTime(2011, 6, uint32_t(i));
    Pane p("A:C,KSTICK;", bars);
    Canvas c(200, 28);
    DrawPane(p, c, p.Window(0, 0, 199, 27), 5, 2, 0, 10);
    // Body colours: rising red, falling green, flat the inverse of the
    // background.
    EXPECT_EQ(c.dib.GetPixel(3, 22), kRise);
    EXPECT_EQ(c.dib.GetPixel(10, 22), kFall);
    EXPECT_EQ(c.dib.GetPixel(17, 23), kWhite);
    // The high 8 on row 19: arrow right of bar 0 (M 4), none for bar 1.
    // (Bar 1's shadow at x 11 is drawn after the label.)
    for (int x = 5; x <= 15; ++x)
        if (x != 11) {
            EXPECT_EQ(c.dib.GetPixel(x, 19), kArrow) << x;
        }
    EXPECT_EQ(c.dib.GetPixel(7, 17), kArrow);
    EXPECT_NE(c.dib.GetPixel(22, 19), kArrow);
    // The low 1 on row 26 at the last bar (M 158): arrow to its left.
    int M = 2 + 7 * 22 + 2;
    for (int x = M - 11; x <= M - 1; ++x) EXPECT_EQ(c.dib.GetPixel(x, 26), kArrow) << x;
    EXPECT_NE(c.dib.GetPixel(M + 1, 26), kArrow);
    // The label text, in its colour (smoothed over the background), from
    // x 17 = M + 13 on.
    int text = 0;
    for (int y = 10; y < 28; ++y)
        for (int x = 17; x < 60; ++x) {
            COLORREF v = c.dib.GetPixel(x, y);
            text += GetRValue(v) == GetGValue(v) && GetRValue(v) == GetBValue(v) && GetRValue(v) > 13 &&
                    GetRValue(v) <= 43;
        }
    EXPECT_GT(text, 0);

    // Hollow rising bodies with KLineMode.
    KLineMode = 1;
    Canvas hollow(200, 28);
    DrawPane(p, hollow, p.Window(0, 0, 199, 27), 5, 2, 0, 10);
    EXPECT_EQ(hollow.dib.GetPixel(3, 22), kBack);
    EXPECT_EQ(hollow.dib.GetPixel(2, 22), kRise);
    EXPECT_EQ(hollow.dib.GetPixel(10, 22), kFall);
}

TEST_F(PaneDraw, TowersDotsAndVolumeSticks)
{
    const char* formulas[] = {"A:C,TOWERSTICK;", "A:C,CIRCLEDOT,COLORWHITE;", "A:C,CROSSDOT,COLORWHITE;",
                              "A:C,POINTDOT,LINETHICK3,COLORWHITE;", "A:C,VOLSTICK;"};
    const std::string want[] = {
        Rows({"..............................", "..............................", "..............................",
              "..............................", "..............................", "................rrrrr..rrrrr..",
              "................rrrrr..rrrrr..", "................rrrrr..rrrrr..", "..rrrrr..rrrrr.........ggggg..",
              "..rrrrr..rrrrr.........ggggg..", "..............................", "..............................",
              ".............................."}),
        Rows({"..............................", "..............................", "..............................",
              ".................www..........", "................w...w.........", "................w...w.........",
              "...www..........w...w.........", "..w...w..........www....www...", "..w...w...www..........w...w..",
              "..w...w..w...w.........w...w..", "...www...w...w.........w...w..", ".........w...w..........www...",
              "..........www................."}),
        Rows({"..............................", "..............................", "..............................",
              "................w...w.........", ".................w.w..........", "..................w...........",
              "..w...w..........w.w..........", "...w.w..........w...w..w...w..", "....w....w...w..........w.w...",
              "...w.w....w.w............w....", "..w...w....w............w.w...", "..........w.w..........w...w..",
              ".........w...w................"}),
        Rows({"..............................", "..............................", "..............................",
              "..............................", ".................www..........", ".................www..........",
              ".................www..........", "...www........................", "...www..................www...",
              "...www....www...........www...", "..........www...........www...", "..........www.................",
              ".............................."}),
        Rows({"..............................", "..............................", "..............................",
              "..............................", "..............................", "................rrrrr.........",
              "................rrrrr.........", "................rrrrr.........", "..rrrrr.........rrrrr.........",
              "..rrrrr.........rrrrr..ggggg..", "..rrrrr..ggggg..rrrrr..ggggg..", "..rrrrr..ggggg..rrrrr..ggggg..",
              ".............................."}),
    };
    for (const char* const& f : formulas) {
        Pane p(f, Ohlc({{2, 5, 1, 4}, {4, 5, 1, 2}, {2, 8, 1, 7}, {7, 7, 3, 3}}));
        ASSERT_TRUE(p.ind.compiled) << f;
        Canvas c(30, 28);
        DrawPane(p, c, p.Window(0, 0, 29, 27), 5, 2, 0, 10);
        EXPECT_EQ(c.Art(kKey, kBack, 0, 15, 30, 28), want[&f - formulas]) << f;
    }
}

TEST_F(PaneDraw, PriceVolumeProfileBins)
{
    // Every bar's volume goes to the bin of its value; the fullest bin runs
    // from the pane's left + 1 to right - 1, blended at 72/255 over the
    // background in COLOR05; bars are 10 rows tall, 15 rows apart.
    ThemeColors[4] = int32_t(RGB(255, 255, 255));
    const COLORREF blend = RGB(72, 72, 72);
    for (int height : {14, 3000}) {
        Pane p("A:C,SSL_VEMOINTERNAL,LINETHICK0;", Ohlc({{1, 1, 1, 1, 100}, {9, 9, 9, 9, 300}}));
        ASSERT_TRUE(p.ind.compiled) << p.ind.Error();
        Canvas c(40, height + 30);
        DrawPane(p, c, p.Window(0, 0, 40, height + 17), 5, 2, 0, 10);
        std::vector<std::pair<int, int>> rows;  // (row, width) of blended rows
        for (int y = 0; y < height + 30; ++y) {
            int n = 0;
            for (int x = 0; x < 40; ++x) n += c.dib.GetPixel(x, y) == blend;
            if (n) rows.push_back({y, n});
        }
        if (height == 14) {
            // One bin holds both bars: rows 23..32 (centre 17 + 15), full.
            ASSERT_EQ(rows.size(), 10u);
            EXPECT_EQ(rows.front(), std::make_pair(23, 38));
            EXPECT_EQ(rows.back(), std::make_pair(32, 38));
            EXPECT_EQ(c.dib.GetPixel(0, 23), kBack);
            EXPECT_EQ(c.dib.GetPixel(39, 23), kBack);
        } else {
            // 128 bins over 0..10: the value 9 in bin 115 (centre row
            // 17 + 13 x 15), full; the value 1 in bin 12 (centre 17 + 116 x 15),
            // a third: from trunc(39 - 38 / 300 x 100) = 26 to 38.
            ASSERT_EQ(rows.size(), 20u);
            EXPECT_EQ(rows[0], std::make_pair(203, 38));
            EXPECT_EQ(rows[9], std::make_pair(212, 38));
            EXPECT_EQ(rows[10], std::make_pair(1748, 13));
            EXPECT_EQ(rows[19], std::make_pair(1757, 13));
            EXPECT_EQ(c.dib.GetPixel(26, 1750), blend);
            EXPECT_EQ(c.dib.GetPixel(25, 1750), kBack);
        }
    }
}

TEST_F(PaneDraw, SelectionMarkersAreSpacedAndUndoneByDrawingThemAgain)
{
    // A flat line across 300 pixels, a bar every 3 pixels: a marker on the
    // first point and then on the first point at least 70 pixels on.
    std::vector<double> closes(100, 5);
    Pane p("A:C,COLORBLUE;", Closes(closes));
    Canvas plain(302, 28), marked(302, 28);
    DrawPane(p, plain, p.Window(0, 0, 301, 27), 2, 1, 0, 10);
    p.ix().selected = 1;
    DrawPane(p, marked, p.Window(0, 0, 301, 27), 2, 1, 0, 10);
    const std::vector<int> centres = {2, 74, 146, 218, 290};
    // The marked image is the plain one with 5 x 5 squares XORed in white:
    // XORing them once more gives the plain image back.
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 302; ++x) {
            bool inSquare = false;
            for (int m : centres) inSquare |= std::abs(x - m) <= 2 && std::abs(y - 22) <= 2;
            COLORREF want = plain.dib.GetPixel(x, y) ^ (inSquare ? 0xFFFFFFu : 0u);
            ASSERT_EQ(marked.dib.GetPixel(x, y), want) << x << "," << y;
        }
}

TEST_F(PaneDraw, OrderAndPositionMarks)
{
    ThemeColors[43] = int32_t(RGB(44, 0, 44));
    ThemeColors[44] = int32_t(RGB(45, 0, 45));
    Pane p("A:C,COLORBLUE;", Closes({5, 5, 5}));
    p.stock.serverByte = 2;
    ORDERMARK orders[4] = {};
    orders[0].volume = 2;
    orders[0].price = 8000;  // 8.000 on row 27 - 8 x 10
    orders[0].direction = '0';
    orders[1].volume = 0;     // ends the list
    orders[2].volume = 1;
    orders[2].price = 2000;
    POSITIONMARK positions[4] = {};
    positions[0].volume = 3;
    positions[0].price = 1000;
    positions[0].multiplier = 10;
    positions[0].direction = '0';
    Canvas c(200, 118);
    ChartSurface s = c.Surface();
    p.ix().Draw(&s, p.Window(0, 0, 199, 117), 2, 1, 0, 10, false, 1.0, true, 1, positions, 4, orders, 4, 0, false);
    auto rowHas = [&](int y, COLORREF colour) {
        for (int x = 100; x < 199; ++x)
            if (c.dib.GetPixel(x, y) == colour) return true;
        return false;
    };
    // The order's dotted line at 8 (row 37); not the one after the ender
    // (2, row 97).
    EXPECT_TRUE(rowHas(37, RGB(44, 0, 44)));
    EXPECT_EQ(c.dib.GetPixel(96, 37), RGB(44, 0, 44));
    EXPECT_NE(c.dib.GetPixel(99, 37), RGB(44, 0, 44));
    EXPECT_FALSE(rowHas(97, RGB(44, 0, 44)));
    // The position's two-pixel line at 1 (row 107), its box above it.
    EXPECT_TRUE(rowHas(107, RGB(45, 0, 45)));
    EXPECT_EQ(c.dib.GetPixel(0, 91), RGB(45, 0, 45));
}

TEST_F(PaneDraw, NothingForARelativeOverlayWithoutRangeOrAFlatRange)
{
    Pane overlay("A:C,COLORBLUE;", Closes({5, 6}), 1 | VMINDEX_RELATIVE_OVERLAY);
    std::vector<uint32_t> later = {overlay.times.back() + 10, overlay.times.back() + 11};
    IndexPaneWindow w = overlay.Window(0, 0, 30, 40);
    w.times = later.data();
    w.timeCount = 2;
    Canvas c(31, 41);
    ChartSurface s = c.Surface();
    overlay.ix().Draw(&s, w, 2, 1, 0, 10, false, 1.0, true, 1, nullptr, 0, nullptr, 0, 0, false);
    EXPECT_EQ(c.Count(kBack), 31 * 41);
    // A flat range on the main axis and a NaN bound draw nothing either.
    Pane flat("A:C,COLORBLUE;", Closes({5, 5}), 1);
    for (auto [min, max] : std::vector<std::pair<double, double>>{{5, 5}, {NAN, 10}, {0, INFINITY}}) {
        Canvas f(31, 41);
        DrawPane(flat, f, flat.Window(0, 0, 30, 40), 2, 1, min, max);
        EXPECT_EQ(f.Count(kBack), 31 * 41) << min << " " << max;
    }
    // Values far outside the range are held near the pane: a line to 1e24
    // runs off the top, not to an undefined integer.
    Pane wild("X:=99999999*99999999*99999999;A:IF(C>5,X,0-X),COLORBLUE;", Closes({5, 6, 5}));
    ASSERT_TRUE(wild.ind.compiled) << wild.ind.Error();
    EXPECT_GT(wild.ind.Values(1, 3)[1], 1e23);
    Canvas w2(31, 41);
    DrawPane(wild, w2, wild.Window(0, 0, 30, 40), 2, 1, 0, 10);
    EXPECT_GT(w2.Count(kBlue), 20);
}

TEST_F(PaneDraw, AntiAliasingOnlyWhenSwitchedOnAndAllowedForThinLines)
{
    Pane p("A:C,COLORWHITE;", Closes({1, 9, 2, 8}));
    Pane thick("A:C,COLORWHITE,LINETHICK2;", Closes({1, 9, 2, 8}));
    auto mixed = [](Canvas& c) { return 40 * 28 - c.Count(kBack) - c.Count(kWhite); };
    struct Case {
        uint8_t on;
        int32_t allowed;
        Pane* pane;
        bool smooth;
    };
    for (Case k : {Case{1, 1, &p, true}, Case{0, 1, &p, false}, Case{1, 0, &p, false}, Case{1, 1, &thick, false}}) {
        AntiAlias = k.on;
        Canvas c(40, 28);
        ChartSurface s = c.Surface();
        k.pane->ix().Draw(&s, k.pane->Window(0, 0, 39, 27), 5, 2, 0, 10, false, 1.0, true, k.allowed, nullptr, 0,
                          nullptr, 0, 0, false);
        EXPECT_EQ(mixed(c) > 0, k.smooth) << int(k.on) << k.allowed;
        EXPECT_GT(c.Count(kWhite), 0);
    }
}

TEST_F(PaneDraw, ReferencePriceLineWithinTheRange)
{
    ThemeColors[37] = int32_t(RGB(38, 0, 38));
    Pane p("A:C,COLORBLUE;", Closes({5, 5}));
    for (auto [price, row] : std::vector<std::pair<double, int>>{{4, 23}, {12, -1}}) {
        Canvas c(40, 28);
        ChartSurface s = c.Surface();
        p.ix().Draw(&s, p.Window(0, 0, 39, 27), 5, 2, 0, 10, false, 1.0, true, 1, nullptr, 0, nullptr, 0, price, true);
        EXPECT_EQ(c.Count(RGB(38, 0, 38)), row < 0 ? 0 : 37) << price;
        if (row >= 0) {
            EXPECT_EQ(c.dib.GetPixel(0, row), kBack);
            EXPECT_EQ(c.dib.GetPixel(1, row), RGB(38, 0, 38));
            EXPECT_EQ(c.dib.GetPixel(37, row), RGB(38, 0, 38));
        }
    }
}

TEST_F(PaneDraw, TextIsClippedToThePane)
{
    // A text standing above a point in the title band (a value above the
    // range): only rows from the pane top on are touched; the anchor square
    // is in the call's colour.
    Pane p("DRAWTEXT(C>0,C,'HELLO'),VALIGN2,COLORWHITE;", Closes({10}));
    Canvas c(80, 60);
    ChartSurface s = c.Surface();
    p.ix().Draw(&s, p.Window(10, 10, 70, 37), 5, 2, 0, 5, false, 1.0, true, 1, nullptr, 0, nullptr, 0, 0, false);
    bool atTop = false;
    for (int x = 10; x < 70; ++x) atTop |= c.dib.GetPixel(x, 10) != kBack;
    EXPECT_TRUE(atTop);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 80; ++x) ASSERT_EQ(c.dib.GetPixel(x, y), kBack) << x << "," << y;
    for (int x = 0; x < 80; ++x)
        if (x < 10 || x > 70) {
            for (int y = 0; y < 60; ++y) ASSERT_EQ(c.dib.GetPixel(x, y), kBack) << x << "," << y;
        }
    // The anchor: bar 0's centre x 10 + 4, value 10 on row 37 - 20.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) EXPECT_EQ(c.dib.GetPixel(14 + dx, 17 + dy), kWhite);
    EXPECT_GT(c.Count(kBack), 0);
    EXPECT_GT(80 * 60 - c.Count(kBack), 9);  // the text itself
}
