// Ratio lines with their labels, the sine wave, the half ellipse and the two
// kinds of time cycles.
#include "line_fixture.h"

#include <string>

using namespace line_fixture;

namespace {

// Keeps the ratio tests' anchors at the price of the pixel passed in: y 120 reads as 24 and y 20
// as 34, ten pixels to one unit of price.
bool NoSnap() { return false; }
const LineObjectHost kNoSnap{NoSnap, nullptr};

// A recording context over a white image; the texts drawn, in order.
struct Recorder {
    Recorder() : dc(wintest::CreateRecordingDC(400, 300)) {}
    ~Recorder() { DeleteDC(dc); }
    // The destructor deletes dc, so a copy would delete the same context a second time.
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    // Cuts a TextOut record down to its position and quoted text: 8 is the length of "TextOut ",
    // and the cut ends before " colour=", which leaves strings such as 54,58 "38.2% ". The
    // expectations below use this form, blanks inside the quotes included.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const std::string& line : wintest::RecordedDrawing(dc))
            if (line.rfind("TextOut ", 0) == 0) out.push_back(line.substr(8, line.find(" colour=") - 8));
        return out;
    }
    HDC dc;
};

class RatioTest : public LineTest {
protected:
    void SetUp() override
    {
        LineTest::SetUp();
        SetLineObjectHost(&kNoSnap);
    }
    void TearDown() override
    {
        // The host is cleared before the base class tears down, so kNoSnap does not stay installed
        // for the plain LineTest cases.
        SetLineObjectHost(nullptr);
        LineTest::TearDown();
    }
    // Two entries of points belong to a line, so entry 2 * i is the start of line i. The lines
    // must have been laid out first, and the count passed must not exceed what the kind fills in,
    // since nothing is checked here.
    std::vector<int> LineRows(const TLine& line, int lines)
    {
        std::vector<int> rows;
        for (int i = 0; i < lines; ++i) rows.push_back(line.points[2 * i].y);
        return rows;
    }
};

TEST_F(RatioTest, GoldenSectionTakesTheSecondPressAsItsBase)
{
    std::unique_ptr<TLine> gold(CreateLineObject(LK_GOLDLINE));
    gold->context = ctx;
    Dib dib;
    ASSERT_EQ(gold->Click(Centre(4), 120, dib.dc), 1);  // first press: price 24
    gold->Track(Centre(9), 20, dib.dc);
    ASSERT_EQ(gold->Click(Centre(9), 20, dib.dc), 1);  // second press: price 34, the top side
    EXPECT_EQ(gold->state, 1);
    // The anchors are now in the reverse order of the presses: anchor 0 is bar 9 at 34 and anchor
    // 1 is bar 4 at 24, so the ratios run from the second press towards the first.
    EXPECT_EQ(gold->anchors[0].time, times[9]);
    EXPECT_FLOAT_EQ(gold->anchors[0].price, 34.0f);
    EXPECT_EQ(gold->anchors[1].time, times[4]);
    // The anchors are 100 pixels apart, so a ratio is an offset in pixels from row 20 with its
    // fraction cut off: 61.8 % gives 81.8 and lands on 81. The first two entries are the anchors'
    // own rows.
    EXPECT_EQ(LineRows(*gold, 7), (std::vector<int>{20, 120, 58, 70, 81, 181, 281}));
    EXPECT_NEAR(gold->points[10].price, 34 - 161.8 / 10, 1e-3);  // 161.8 %: beyond the first press
    // The line on the top side is drawn; 261.8 % lies below the plot.
    EXPECT_TRUE(dib.Lit(200, 20));
    EXPECT_TRUE(dib.Lit(kPlot.left, 181));
    for (int x = kPlot.left; x < kPlot.right; ++x) ASSERT_FALSE(dib.Lit(x, 281)) << x;
    // Row 282 is one pixel below the line at 281, itself under the plot's bottom at 260; 256 is
    // the result for a hit on the body instead of an anchor.
    EXPECT_EQ(gold->HitTest(POINT{200, 282}), 256);  // hit, drawn or not
    Recorder rec;
    gold->Draw(rec.dc, false);
    std::vector<std::string> texts = rec.Texts();
    ASSERT_EQ(texts.size(), 8u);  // lines 2 to 5 with two labels each
    EXPECT_EQ(texts[0], "54,58 \"38.2% \"");
    EXPECT_EQ(texts[6].substr(texts[6].find(' ')), " \"161.8%\"");
}

TEST_F(RatioTest, PercentLinesTruncateTheirQuartersAndShunTheEdges)
{
    auto percent = Placed(LK_PERLINE, {{100, 100}, {150, 103}});
    percent->LayoutPercent();
    // Quarters of three pixels are 0.75, 1.5 and 2.25, which truncate to 0, 1 and 2, so the first
    // two lines share row 100.
    EXPECT_EQ(LineRows(*percent, 5), (std::vector<int>{100, 100, 101, 102, 103}));
    Dib dib;
    auto edges = Placed(LK_PERLINE, {{100, kPlot.top}, {150, kPlot.bottom}});
    Show(*edges, dib);
    EXPECT_EQ(LineRows(*edges, 5), (std::vector<int>{20, 80, 140, 200, 260}));
    // The end lines fall exactly on the plot's top and bottom rows. They keep their place in
    // points but are not drawn.
    for (int x = kPlot.left; x < kPlot.right; ++x) {
        ASSERT_FALSE(dib.Lit(x, kPlot.top)) << x;
        ASSERT_FALSE(dib.Lit(x, kPlot.bottom)) << x;
    }
    EXPECT_TRUE(dib.Lit(kPlot.left, 140));
    auto gold = Placed(LK_GOLDLINE, {{100, kPlot.top}, {150, kPlot.bottom}});
    Show(*gold, dib);
    // The loop above found this row dark, so the lit pixel comes from the golden section, which
    // does draw on the top edge.
    EXPECT_TRUE(dib.Lit(200, kPlot.top));
}

TEST_F(RatioTest, PriceLabelIsRightAlignedWithItsBlanks)
{
    // Lines at 215, 225, 235, 245, 255; the 50 % line at 235 is price 12.5.
    auto percent = Placed(LK_PERLINE, {{100, 215}, {150, 255}});
    Recorder rec;
    percent->state = 0;
    percent->Complete(rec.dc);
    // The font has to match the one the labels are drawn with, or the width measured here would
    // not give their x position.
    HFONT font = CreateFontA(13, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, FF_SWISS, "Tahoma");
    HGDIOBJ old = SelectObject(rec.dc, font);
    SIZE whole{}, digits{};
    GetTextExtentPoint32A(rec.dc, "12.50  ", 7, &whole);
    GetTextExtentPoint32A(rec.dc, "12.50", 5, &digits);
    // A GDI font must not be deleted while it is selected, so the old one goes back first.
    SelectObject(rec.dc, old);
    DeleteObject(font);
    std::vector<std::string> texts = rec.Texts();
    // Only the three inner lines have labels, a percentage followed by a price, so entries 2 and 3
    // belong to the 50 % line.
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0], "54,225 \"25%\"");
    EXPECT_EQ(texts[2], "54,235 \"50%\"");
    EXPECT_EQ(texts[3], std::to_string(kPlot.right - whole.cx) + ",235 \"12.50  \"");
    EXPECT_LT(digits.cx, whole.cx);  // the digits end two blanks before the side
}

TEST_F(RatioTest, ComplexPercentLinesAtEighthsAndThirds)
{
    auto complex = Placed(LK_COMPLEXPERLINE, {{100, kPlot.top}, {150, kPlot.bottom}});
    Recorder rec;
    complex->state = 0;
    complex->Complete(rec.dc);
    // The plot is 240 pixels high, which makes an eighth 30 pixels. The thirds, 80 and 160 pixels
    // down, come after the eighths, so the rows are not sorted.
    EXPECT_EQ(LineRows(*complex, 11), (std::vector<int>{20, 50, 80, 110, 140, 170, 200, 230, 260, 100, 180}));
    std::vector<std::string> texts = rec.Texts();
    // Nine of the eleven lines are labelled twice, the two on the edges not at all; entries 16 and
    // 17 belong to the second third.
    ASSERT_EQ(texts.size(), 18u);
    EXPECT_EQ(texts[0], "54,50 \"12.5%\"");
    EXPECT_EQ(texts[2], "54,80 \"25%  \"");
    EXPECT_EQ(texts[16], "54,180 \"66.7%\"");
    EXPECT_EQ(complex->HitTest(POINT{300, 101}), 256);
    EXPECT_EQ(complex->HitTest(POINT{300, 95}), -1);
}

TEST_F(LineTest, SineHasItsCrestAtAnchor1AndAPeriodOf4Q)
{
    Dib dib;
    // A quarter period leads from anchor 0 on the axis to the crest at x 170. The axis follows at
    // 190, the trough at 210 and the next crest at 250.
    auto sine = Placed(LK_SINLINE, {{150, 150}, {170, 120}});  // A = -30, Q = 20
    Show(*sine, dib);
    // pi is 3.14159, so the crest's height truncates to 29 pixels.
    for (POINT p : {POINT{170, 121}, POINT{190, 150}, POINT{210, 179}, POINT{230, 150}, POINT{250, 121},
                    POINT{130, 179}, POINT{110, 150}})
        EXPECT_TRUE(dib.Lit(p.x, p.y)) << p.x << "," << p.y;
    for (int x = kPlot.left; x < kPlot.right; ++x)
        for (int y = kPlot.top; y < 120; ++y) ASSERT_FALSE(dib.Lit(x, y)) << x << "," << y;
    // An anchor answers with its index, even though the curve passes one pixel away and would give
    // 256.
    EXPECT_EQ(sine->HitTest(POINT{170, 120}), 1);
    EXPECT_EQ(sine->HitTest(POINT{210, 179}), 256);
    EXPECT_EQ(sine->HitTest(POINT{210, 170}), -1);
    EXPECT_EQ(sine->HitTest(POINT{210, 181}), -1);  // farther than the amplitude
    sine->Erase(dib.dc, false);
    EXPECT_TRUE(dib.Changed().empty());
    // Degenerate: an upright segment of twice the amplitude, never hit beyond it.
    auto upright = Placed(LK_SINLINE, {{150, 150}, {150, 120}});
    Show(*upright, dib);
    EXPECT_EQ(dib.Changed().size(), 60u);
    EXPECT_EQ(upright->HitTest(POINT{151, 175}), 256);
    EXPECT_EQ(upright->HitTest(POINT{150, 181}), -1);
}

TEST_F(LineTest, ArcsSixCases)
{
    // Anchor 0 is an end of the half ellipse and anchor 1 its middle, with half axes of 50 and 40.
    // In the first case the centre is (150,100), so at x 125 the curve is at 100 + 40 * sqrt(0.75)
    // = 134.6, hence the hit point (125,134).
    struct Case {
        const char* what;
        POINT a0, a1;
        bool drawn;
        POINT on;   // a pixel of the drawn half
        POINT hit;  // a point of the curve away from the anchors
    } cases[] = {
        {"lower half", {100, 100}, {150, 140}, true, {150, 140}, {125, 134}},
        {"right half", {100, 140}, {150, 100}, true, {150, 100}, {146, 115}},
        {"level right", {100, 100}, {150, 100}, false, {}, {}},
        {"left half", {150, 100}, {100, 140}, true, {100, 140}, {111, 115}},
        {"upper half", {150, 140}, {100, 100}, true, {100, 100}, {75, 106}},
        {"straight above", {100, 140}, {100, 100}, false, {}, {}},
    };
    for (const Case& c : cases) {
        Dib dib;
        auto arc = Placed(LK_ARCLINE, {c.a0, c.a1});
        Show(*arc, dib);
        EXPECT_EQ(!dib.Changed().empty(), c.drawn) << c.what;
        if (c.drawn) {
            EXPECT_TRUE(dib.Lit(c.on.x, c.on.y)) << c.what;
            EXPECT_EQ(arc->HitTest(c.hit), 256) << c.what;
            EXPECT_EQ(arc->HitTest(POINT{c.a0.x + 300, c.a0.y}), -1) << c.what;  // beside the box
        } else {
            EXPECT_EQ(arc->HitTest(POINT{125, 110}), -1) << c.what;
        }
        arc->Erase(dib.dc, false);
        EXPECT_TRUE(dib.Changed().empty()) << c.what;
    }
    // Anchor 1 straight below: an upright segment of 2b downward from anchor 0.
    Dib dib;
    auto down = Placed(LK_ARCLINE, {{100, 100}, {100, 140}});
    Show(*down, dib);
    Pixels lit = dib.Changed();
    EXPECT_EQ(lit.size(), 80u);
    for (const auto& [at, colour] : lit) EXPECT_TRUE(at.first == 100 && at.second >= 100 && at.second < 180);
    // The lower half's middle: inside the box but off the curve.
    auto lower = Placed(LK_ARCLINE, {{100, 100}, {150, 140}});
    EXPECT_EQ(lower->HitTest(POINT{125, 110}), -1);
}

TEST_F(LineTest, FibonacciCyclesFallOnTheirBarsWithLabels)
{
    auto fib = Placed(LK_FABCYCLELINE, {{Centre(3), 100}});
    Recorder rec;
    fib->state = 0;
    fib->Complete(rec.dc);
    std::vector<std::string> texts = rec.Texts();
    // The anchor is on bar 3, so a bar is 3 plus its label; the next number, 55, would give bar
    // 58.
    const int bars[] = {3, 4, 5, 6, 8, 11, 16, 24, 37};
    const char* labels[] = {"0", "1", "2", "3", "5", "8", "13", "21", "34"};
    ASSERT_EQ(texts.size(), 9u);  // bar 58 lies beyond the right side
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(texts[i], std::to_string(Centre(bars[i]) + 2) + ",20 \"" + labels[i] + "\"") << i;
    EXPECT_EQ(fib->HitTest(POINT{Centre(8) + 2, 200}), 256);
    EXPECT_EQ(fib->HitTest(POINT{Centre(7), 200}), -1);
    Dib dib;
    Show(*fib, dib);
    // The topmost 16 rows are left out because the label is written there, beginning at y 20.
    for (int y = kPlot.top + 16; y < kPlot.bottom; ++y) ASSERT_TRUE(dib.Lit(Centre(3), y)) << y;  // solid at 0
    // Left of the plot: nothing.
    auto outside = Placed(LK_FABCYCLELINE, {{kPlot.left - 10, 100}});
    Recorder none;
    outside->state = 0;
    outside->Complete(none.dc);
    EXPECT_TRUE(none.Texts().empty());
    EXPECT_EQ(outside->HitTest(POINT{kPlot.left - 10, 200}), -1);
}

TEST_F(LineTest, CycleLinesRepeatTheAnchorsStep)
{
    Dib dib;
    // Both anchors belong to bar 5 although they are a pixel apart. The step is zero bars, which
    // must give a single line.
    auto same = Placed(LK_CYCLELINE, {{Centre(5), 100}, {Centre(5) + 1, 200}});
    Show(*same, dib);
    Pixels lit = dib.Changed();
    EXPECT_EQ(lit.size(), size_t(kPlot.bottom - kPlot.top));  // one solid line
    for (const auto& [at, colour] : lit) EXPECT_EQ(at.first, Centre(5));
    // The image is used again for the last case, which expects no changed pixel.
    same->Erase(dib.dc, false);

    auto right = Placed(LK_CYCLELINE, {{Centre(3), 100}, {Centre(8), 100}});
    for (int bar : {3, 8, 13, 38}) EXPECT_EQ(right->HitTest(POINT{Centre(bar) + 1, 230}), 256) << bar;
    EXPECT_EQ(right->HitTest(POINT{Centre(6), 230}), -1);
    // Anchor 1 left of anchor 0: the lines repeat towards the left side.
    auto left = Placed(LK_CYCLELINE, {{Centre(12), 100}, {Centre(7), 100}});
    for (int bar : {12, 7, 2}) EXPECT_EQ(left->HitTest(POINT{Centre(bar), 230}), 256) << bar;
    // Bar 17 is one step to the right of anchor 0; the lines repeat only in the direction of
    // anchor 1.
    EXPECT_EQ(left->HitTest(POINT{Centre(17), 230}), -1);
    // An anchor off the visible bars: nothing.
    auto off = Placed(LK_CYCLELINE, {{Centre(3), 100}, {kPlot.right + 5, 100}});
    Show(*off, dib);
    EXPECT_TRUE(dib.Changed().empty());
}

}  // namespace
