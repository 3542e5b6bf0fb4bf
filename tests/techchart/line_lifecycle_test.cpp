// The life of a drawn object on the chart's picture: exclusive-or drawing
// that erases itself, the rubber band while placing, picking up and dropping,
// and the relayout after the chart scrolls and zooms.
#include "line_fixture.h"

#include <string>

using namespace line_fixture;

namespace {

// With snapping refused, a press keeps the price under the pointer, which lets the tests below
// expect exact prices.
bool NoSnap() { return false; }
bool AcceptText(TLine* line)
{
    std::snprintf(line->text, sizeof line->text, "%s", "note");
    return true;
}
// The second entry is the text callback. Left null, there is nobody to supply a text, and a text
// object cannot be completed.
const LineObjectHost kNoSnap{NoSnap, nullptr};
const LineObjectHost kTextOk{NoSnap, AcceptText};

// A picture that is not one colour: stripes of grey levels.
void Stripes(Dib& dib)
{
    // The channels step by 7 a column, 3 a row and 5 a diagonal, wrapped to a byte. An erase that
    // painted a fixed colour would pass on a black picture but shows up on this one.
    for (int y = 0; y < dib.dib.Height(); ++y)
        for (int x = 0; x < dib.dib.Width(); ++x)
            dib.dib.SetPixel(x, y, RGB((x * 7) & 0xFF, (y * 3) & 0xFF, ((x + y) * 5) & 0xFF));
}

// The picture of one solid exclusive-or segment in the pen of a new object.
Pixels Segment(POINT a, POINT b)
{
    Dib dib;
    // Black exclusive-or yellow is yellow, so on the empty DIB the segment appears in the plain
    // pen colour.
    int old = SetROP2(dib.dc, R2_XORPEN);
    HPEN pen = CreatePen(PS_SOLID, 1, kYellow);
    HGDIOBJ oldPen = SelectObject(dib.dc, pen);
    MoveToEx(dib.dc, a.x, a.y, nullptr);
    LineTo(dib.dc, b.x, b.y);
    // The old pen goes back first, because GDI does not properly delete a pen that is still
    // selected into a context.
    SelectObject(dib.dc, oldPen);
    DeleteObject(pen);
    SetROP2(dib.dc, old);
    return dib.Changed();
}

class LifeTest : public LineTest {
protected:
    void SetUp() override
    {
        LineTest::SetUp();
        // The host is global state set by pointer. Both hosts above have static lifetime, so the
        // pointer stays good until TearDown clears it.
        SetLineObjectHost(&kNoSnap);
    }
    void TearDown() override
    {
        SetLineObjectHost(nullptr);
        LineTest::TearDown();
    }
    // The picture of the object drawn once at its anchors' present pixels.
    Pixels Fresh(const TLine& like)
    {
        // Copies the present pixels, not times and prices, so the reference does not depend on the
        // conversion under test. It takes over the object's own context too, which may differ from
        // the fixture's after a scroll.
        std::vector<POINT> at;
        for (int i = 0; i < like.anchorCount; ++i) at.push_back(POINT{like.anchors[i].x, like.anchors[i].y});
        auto copy = Placed(like.kind, at);
        copy->context = like.context;
        Dib dib;
        Show(*copy, dib);
        return dib.Changed();
    }
    // Plays a move and a press at each point, as a mouse would. The context has to be set before
    // the first press, which turns pixels into a bar time and a price. The returned object is
    // still drawn on dc, so the caller has to erase it with a matching handles flag.
    std::unique_ptr<TLine> Clicked(int kind, std::vector<POINT> presses, HDC dc)
    {
        std::unique_ptr<TLine> line(CreateLineObject(kind));
        line->context = ctx;
        for (POINT p : presses) {
            line->Track(p.x, p.y, dc);
            line->Click(p.x, p.y, dc);
        }
        return line;
    }
};

TEST_F(LifeTest, EveryKindDrawnTwiceLeavesThePictureAsItWas)
{
    const int kinds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 24, 25, 26, 27, 29};
    // Rising to the right, the same pair swapped, a long diagonal and an upright pair with no run.
    // Kinds with one anchor take just the first point of each.
    const std::vector<std::vector<POINT>> placings = {
        {{100, 150}, {180, 90}}, {{180, 90}, {100, 150}}, {{60, 30}, {340, 250}}, {{120, 200}, {120, 60}}};
    for (int kind : kinds) {
        for (const auto& at : placings) {
            for (bool handles : {false, true}) {
                Dib dib;
                Stripes(dib);
                const std::vector<unsigned char> before = dib.Bytes();
                auto line = Placed(kind, at);
                // Placed marks the object finished; it goes back to 0 so that Complete lays it out
                // and draws it as a new one.
                line->state = 0;
                line->hot = handles;
                line->Complete(dib.dc);
                // Exclusive-or cancels only if the same strokes are repeated, so the erase gets
                // the handles flag that hot was set to before drawing.
                line->Erase(dib.dc, handles);
                // These kinds write text, which a second pass does not take away; they get the
                // looser check below.
                const bool labelled = kind == 5 || kind == 6 || kind == 29 || kind == 10;
                if (!labelled) {
                    EXPECT_TRUE(dib.Bytes() == before) << kind << " from " << at[0].x << "," << at[0].y;
                    continue;
                }
                // Labels are text in the copy mode; the lines must go all the same.
                Dib plain;
                Stripes(plain);
                for (int y = 0; y < dib.dib.Height(); ++y)
                    for (int x = 0; x < dib.dib.Width(); ++x) {
                        // Pixels equal to a fresh striped picture are clean. Any other has to lie
                        // in a label box, or the assertion ends the test at the first stray one.
                        if (dib.dib.GetPixel(x, y) == plain.dib.GetPixel(x, y)) continue;
                        bool inLabel = false;
                        if (kind == 10) inLabel = y >= kPlot.top && y < kPlot.top + 16;
                        for (int i = 0; kind != 10 && i < line->pointCount / 2; ++i) {
                            // Even points carry the row of a line. Its labels may cover the 16
                            // rows from there down, in columns 54 to 109 on the left or from 280
                            // on at the right.
                            int ly = line->points[2 * i].y;
                            bool rows = y >= ly && y < ly + 16;
                            inLabel |= rows && ((x >= kPlot.left + 4 && x < kPlot.left + 60) || x >= kPlot.right - 70);
                        }
                        ASSERT_TRUE(inLabel) << kind << " left " << x << "," << y;
                    }
            }
        }
    }
}

TEST_F(LifeTest, TwoAnchorKindsShowOnlyTheirRubberBandUntilTheSecondPress)
{
    for (int kind : {LK_PLINE, LK_GOLDLINE, LK_GUNSLINE, LK_SINLINE, LK_RECTANGLE}) {
        Dib dib;
        std::unique_ptr<TLine> line(CreateLineObject(kind));
        line->context = ctx;
        // The first press fixes anchor 0 and moves current on to 1, while state stays 0 until the
        // second. Centre(5) is 50 + int(39.5) = 89, the middle of a bar, so the anchor keeps its
        // x.
        ASSERT_EQ(line->Click(Centre(5), 150, dib.dc), 1);
        EXPECT_EQ(line->state, 0);
        EXPECT_EQ(line->current, 1u);
        const POINT a{line->anchors[0].x, line->anchors[0].y};
        EXPECT_EQ(a.x, Centre(5));
        line->Track(200, 100, dib.dc);
        EXPECT_EQ(dib.Changed(), Segment(a, {200, 100})) << kind;
        line->Track(230, 80, dib.dc);
        // The whole picture is compared, so a leftover of the band to (200, 100) or a stroke of
        // the kind's own shape would fail here.
        EXPECT_EQ(dib.Changed(), Segment(a, {230, 80})) << kind;
        EXPECT_EQ(line->HitTest(POINT{a.x, a.y}), -1);  // nothing is hit while placing
        line->Click(230, 80, dib.dc);
        EXPECT_EQ(line->state, 1);
        EXPECT_EQ(line->current, 0u);
        // Compared at the pixels the anchors hold now, so it does not matter whether the press
        // moved anchor 1 to the centre of a bar.
        EXPECT_EQ(dib.Changed(), Fresh(*line)) << kind;
    }
}

TEST_F(LifeTest, ASecondPressWithoutAMoveLeavesNoStrayBand)
{
    Dib dib;
    std::unique_ptr<TLine> line(CreateLineObject(LK_DOT_DOT));
    line->context = ctx;
    line->Click(Centre(5), 150, dib.dc);
    // No Track comes before this press, so no band to this point is on the picture. Under
    // exclusive-or, erasing one that was not drawn would paint it.
    line->Click(Centre(20), 100, dib.dc);
    EXPECT_EQ(dib.Changed(), Fresh(*line));
}

TEST_F(LifeTest, RelayoutKeepsAnchorsOnTheirBarsAndPricesAfterScrollAndZoom)
{
    Dib dib;
    auto line = Clicked(LK_DDLINE, {{Centre(5), 150}, {Centre(15), 100}}, dib.dc);
    ASSERT_EQ(line->state, 1);
    const PACKTIME t0 = line->anchors[0].time, t1 = line->anchors[1].time;
    const float p0 = line->anchors[0].price, p1 = line->anchors[1].price;
    EXPECT_EQ(t0, times[5]);
    // y 150 is 110 pixels above the bottom, and at 10 pixels a unit that is 10 + 11 = 21.
    EXPECT_FLOAT_EQ(p0, 21.0f);
    EXPECT_EQ(t1, times[15]);
    // The erase has to come before the new context: it repeats the old strokes, and a relayout
    // overwrites the pixels they were drawn from.
    line->Erase(dib.dc, false);
    EXPECT_TRUE(dib.Changed().empty());
    // Scrolled by three bars, zoomed to bars of 9 with gaps of 3, another range.
    ctx.Set(0, stock, times.data(), kBars, bars.data(), uint32_t(bars.size()), 3, 25, &kPlot, 12.0, 30.0, 9.0, 3.0);
    line->context = ctx;
    line->Relayout(dib.dc, false);
    // The step is now 9 + 3 = 12 pixels and bar 3 is the first shown: bar 5 lands at 50 +
    // int(31.5) = 81. The 18 price units share 240 rows, so price 21 lands at 260 - 120 = 140.
    auto expectX = [](int bar) { return kPlot.left + int(12.0 * (bar - 3) + 3 + 4.5); };
    auto expectY = [](double price) { return kPlot.bottom - int(240.0 / 18 * (price - 12) + 0.5); };
    EXPECT_EQ(line->anchors[0].x, expectX(5));
    EXPECT_EQ(line->anchors[0].y, expectY(p0));
    EXPECT_EQ(line->anchors[1].x, expectX(15));
    EXPECT_EQ(line->anchors[1].y, expectY(p1));
    // Time and price are what the object is tied to; a relayout derives the pixels from them and
    // must leave both untouched, or repeated zooming would make the object drift.
    EXPECT_EQ(line->anchors[0].time, t0);
    EXPECT_FLOAT_EQ(line->anchors[1].price, p1);
    EXPECT_EQ(dib.Changed(), Fresh(*line));
    // Without bar times nothing is drawn.
    line->context.timeCount = 0;
    Dib empty;
    line->Relayout(empty.dc, true);
    EXPECT_TRUE(empty.Changed().empty());
}

TEST_F(LifeTest, SegmentBesideThePlotIsNotDrawnByRelayout)
{
    Dib dib;
    std::unique_ptr<TLine> segment(CreateLineObject(LK_DOT_DOT));
    segment->context = ctx;
    // Marked finished by hand, because the anchors are given as times and prices instead of being
    // pressed.
    segment->state = 1;
    // Both anchors before every bar: one step left of the plot, upright.
    segment->anchors[0] = LinePoint{0, 0, 10, 20.0f, 1};
    segment->anchors[1] = LinePoint{0, 0, 20, 25.0f, 1};
    segment->context.firstBar = 2;  // bar -1 lies 3 steps left of the plot
    segment->Relayout(dib.dc, false);
    EXPECT_LT(segment->anchors[0].x, kPlot.left);
    EXPECT_TRUE(dib.Changed().empty());
    // A segment crossing the left side is drawn from the side on.
    segment->anchors[1].time = times[10];
    segment->Relayout(dib.dc, false);
    Pixels lit = dib.Changed();
    ASSERT_FALSE(lit.empty());
    for (const auto& [at, colour] : lit) EXPECT_GE(at.first, kPlot.left);
}

TEST_F(LifeTest, AnAnchorFarOffThePriceRangeStillDrawsItsBand)
{
    Dib dib;
    std::unique_ptr<TLine> line(CreateLineObject(LK_DOT_DOT));
    line->context = ctx;
    line->anchors[0] = LinePoint{0, 0, times[5], 20.0f, 1};
    line->anchors[1] = LinePoint{0, 0, times[25], 1e8f, 2};
    for (int i = 0; i < 2; ++i) CLineContext::ToPixel(line->anchors[i], ctx);
    // Confirms the premise: the pixel is about 260 - 10 * 1e8, around minus a thousand million,
    // which still fits a 32-bit int.
    EXPECT_LT(line->anchors[1].y, -1000000);
    // With state 0 and current 1 the object stands as it does between its two presses, so Draw
    // shows the band.
    line->current = 1;
    line->Draw(dib.dc, false);  // the rubber band, up through the top of the picture
    Pixels lit = dib.Changed();
    ASSERT_FALSE(lit.empty());
    EXPECT_TRUE(lit.count({line->anchors[0].x, line->anchors[0].y}));
    line->Erase(dib.dc, false);
    EXPECT_TRUE(dib.Changed().empty());
}

TEST_F(LifeTest, AnAnchorIsHitBeforeTheLine)
{
    Dib dib;
    auto line = Clicked(LK_DDLINE, {{Centre(5), 150}, {Centre(15), 100}}, dib.dc);
    // Anchor 0 lies on the line as well, so a result of 0 instead of 256 shows that the anchors
    // are tried first. Three pixels off on both axes still counts as the anchor.
    EXPECT_EQ(line->HitTest(POINT{line->anchors[0].x, line->anchors[0].y}), 0);
    EXPECT_EQ(line->HitTest(POINT{line->anchors[1].x + 3, line->anchors[1].y - 3}), 1);
    int mx = (line->anchors[0].x + line->anchors[1].x) / 2, my = (line->anchors[0].y + line->anchors[1].y) / 2;
    EXPECT_EQ(line->HitTest(POINT{mx, my}), 256);
    EXPECT_EQ(line->HitTest(POINT{mx, my + 20}), -1);
}

TEST_F(LifeTest, DraggingTheWholeObjectOrOneAnchorLeavesNoTrace)
{
    Dib dib;
    Stripes(dib);
    auto line = Clicked(LK_PLINE, {{Centre(5), 150}, {Centre(15), 120}}, dib.dc);
    // The pointer comes over it: the chart repaints it hot, with handles.
    line->Erase(dib.dc, false);
    line->hot = 1;
    line->Draw(dib.dc, true);
    // Picked up in the middle, moved twice, dropped 3 bars right and 20 up.
    int mx = (line->anchors[0].x + line->anchors[1].x) / 2, my = (line->anchors[0].y + line->anchors[1].y) / 2;
    // The caller stores the hit in current before the press, and that decides the drag: 256 moves
    // the whole object, an anchor index just that anchor.
    line->current = uint32_t(line->HitTest(POINT{mx, my}));
    ASSERT_EQ(line->current, 256u);
    line->Click(mx, my, dib.dc);
    EXPECT_EQ(line->state, 2);
    EXPECT_EQ(line->dragMode, 2);
    line->Track(mx + 10, my - 5, dib.dc);
    // 21 pixels are three bar steps of 7, so bars 5 and 15 become 8 and 18. 20 pixels up are 2
    // price units: 21 becomes 23. The stop at 10 pixels, not a whole step, must not affect the
    // result.
    line->Track(mx + 21, my - 20, dib.dc);
    line->Click(mx + 21, my - 20, dib.dc);
    EXPECT_EQ(line->state, 1);
    EXPECT_EQ(line->dragMode, 0);
    EXPECT_EQ(line->anchors[0].time, times[8]);
    EXPECT_EQ(line->anchors[1].time, times[18]);
    EXPECT_FLOAT_EQ(line->anchors[0].price, 23.0f);
    Dib stripes;
    Stripes(stripes);
    // Still hot, so the handles go with the lines; without the flag they would stay behind on the
    // stripes.
    line->Erase(dib.dc, true);
    EXPECT_TRUE(dib.Bytes() == stripes.Bytes());

    // One anchor: anchor 1 grabbed and dropped on bar 25.
    line->Draw(dib.dc, true);
    line->current = uint32_t(line->HitTest(POINT{line->anchors[1].x, line->anchors[1].y}));
    ASSERT_EQ(line->current, 1u);
    line->Click(line->anchors[1].x, line->anchors[1].y, dib.dc);
    EXPECT_EQ(line->dragMode, 1);
    line->Track(Centre(22), 90, dib.dc);
    line->Track(Centre(25), 80, dib.dc);
    line->Click(Centre(25), 80, dib.dc);
    EXPECT_EQ(line->anchors[1].time, times[25]);
    EXPECT_EQ(line->anchors[0].time, times[8]);
    line->Erase(dib.dc, true);
    EXPECT_TRUE(dib.Bytes() == stripes.Bytes());
}

TEST_F(LifeTest, PressesWithoutBarsOrOnACancelledText)
{
    Dib dib;
    std::unique_ptr<TLine> line(CreateLineObject(LK_DDLINE));
    line->context = ctx;
    line->context.timeCount = 0;
    // The press returns 1, so the object is kept, but without bar times there is nothing to tie an
    // anchor to: current and motion stay 0.
    EXPECT_EQ(line->Click(100, 100, dib.dc), 1);
    EXPECT_EQ(line->current, 0u);
    EXPECT_EQ(line->anchors[0].motion, 0);
    EXPECT_TRUE(dib.Changed().empty());
    // No text dialog answers OK: the new text object is given up.
    std::unique_ptr<TLine> text(CreateLineObject(LK_TEXT));
    text->context = ctx;
    EXPECT_EQ(text->Click(100, 100, dib.dc), 0);
    EXPECT_EQ(text->state, 0);
    // The same press now finds a callback that fills in the text. A text object has one anchor, so
    // this single press finishes it.
    SetLineObjectHost(&kTextOk);
    std::unique_ptr<TLine> accepted(CreateLineObject(LK_TEXT));
    accepted->context = ctx;
    EXPECT_EQ(accepted->Click(100, 100, dib.dc), 1);
    EXPECT_EQ(accepted->state, 1);
    EXPECT_STREQ(accepted->text, "note");
}

}  // namespace
