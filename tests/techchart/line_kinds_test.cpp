// The kind factory and the straight kinds: exact points, what is drawn and
// what is hit.
#include "line_fixture.h"

using namespace line_fixture;

namespace {

// Walks the codes the factory knows and checks the blank object it hands out, then tries codes on
// both sides of the range and in its gaps.
TEST_F(LineTest, FactoryMakesTheKindsOfTheTableAndNothingElse)
{
    // Code, anchor count, layout point count. A point count of 0 stands for kinds that get no
    // point array, so their points pointer has to be null.
    struct Kind {
        int code, anchors, points;
    } kinds[] = {{1, 2, 3},  {2, 2, 3},  {3, 2, 6},  {4, 2, 0},  {5, 2, 14}, {6, 2, 10}, {7, 2, 0},
                 {8, 2, 4},  {9, 2, 18}, {10, 1, 0}, {11, 2, 0}, {12, 2, 6}, {13, 2, 6}, {14, 2, 9},
                 {15, 1, 0}, {16, 1, 0}, {17, 1, 0}, {20, 1, 0}, {21, 1, 0}, {22, 1, 0}, {23, 1, 0},
                 {24, 1, 0}, {25, 1, 0}, {26, 1, 0}, {27, 1, 0}, {29, 2, 22}};
    for (const Kind& k : kinds) {
        std::unique_ptr<TLine> line(CreateLineObject(k.code));
        // The assertion has to stop the test here, since the lines after it read through the
        // pointer.
        ASSERT_NE(line, nullptr) << k.code;
        EXPECT_EQ(line->kind, k.code);
        EXPECT_EQ(line->anchorCount, k.anchors) << k.code;
        EXPECT_EQ(line->pointCount, k.points) << k.code;
        EXPECT_EQ(line->points == nullptr, k.points == 0) << k.code;
        EXPECT_EQ(line->state, 0);
        EXPECT_EQ(line->fontHeight, 15);
        EXPECT_STREQ(line->fontFace, "Tahoma");
        EXPECT_EQ(line->text[0], 0);
        // Kinds 1 and 2 have a third point beyond the two ends of the line; it has to start as
        // (-1, -1), not as a pixel on the picture.
        if (k.code <= 2) {
            EXPECT_TRUE(line->points[2].x == -1 && line->points[2].y == -1) << "link slot";
        }
    }
    // 18, 19 and 28 are holes inside the range, so a check of the lowest and highest code alone
    // would let them through.
    for (int code : {-1, 0, 18, 19, 28, 30, 31, 1000}) EXPECT_EQ(CreateLineObject(code), nullptr) << code;
}

// Calls the layout step by itself, so the end points are compared before any drawing can hide an
// error of one pixel.
TEST_F(LineTest, StraightLineIsCutAtThePlotsSides)
{
    const int l = kPlot.left, t = kPlot.top;
    struct Case {
        // a and b are the anchors; p0 and p1 are the cut ends in the order the layout stores them.
        // The upright case expects the top end first although its anchors run upwards. In the
        // second case the slope is 2: from (60, 30) the line meets y 20 at x 55, before it gets to
        // the left side, and y 260 at x 60 + 230 / 2 = 175.
        POINT a, b, p0, p1;
    } cases[] = {
        {{l + 10, t + 10}, {l + 20, t + 20}, {l, t}, {290, kPlot.bottom}},       // top-left corner, bottom
        {{l + 10, t + 10}, {l + 20, t + 30}, {l + 5, t}, {l + 125, kPlot.bottom}},  // top side, bottom side
        {{100, 200}, {200, 190}, {l, 205}, {kPlot.right, 175}},               // left and right sides
        {{100, 150}, {300, 150}, {l, 150}, {kPlot.right, 150}},               // level: the whole width
        {{120, 150}, {120, 90}, {120, t}, {120, kPlot.bottom}},               // upright: the whole height
    };
    for (const Case& c : cases) {
        auto line = Placed(LK_DDLINE, {c.a, c.b});
        line->LayoutStraight();
        EXPECT_EQ(line->points[0].x, c.p0.x) << c.a.x << "," << c.a.y;
        EXPECT_EQ(line->points[0].y, c.p0.y) << c.a.x << "," << c.a.y;
        EXPECT_EQ(line->points[1].x, c.p1.x) << c.a.x << "," << c.a.y;
        EXPECT_EQ(line->points[1].y, c.p1.y) << c.a.x << "," << c.a.y;
    }
    Dib dib;
    auto line = Placed(LK_DDLINE, {{l + 10, t + 10}, {l + 20, t + 20}});
    Show(*line, dib);
    Pixels lit = dib.Changed();
    // At slope 1 there is one pixel a column, so columns 50 to 289 give 240. LineTo does not paint
    // its end point, which is why (290, 260) stays dark.
    EXPECT_EQ(lit.size(), 240u);  // (50, 20) .. (289, 259), the end left out
    EXPECT_TRUE(dib.Lit(l, t));
    EXPECT_TRUE(dib.Lit(289, 259));
    EXPECT_FALSE(dib.Lit(290, 260));
}

// The outer lines take the slope of the middle one, here -20 / 100. The line through (200, 150)
// meets the left side at 150 + 30 = 180, and the one through (100, 130) meets the right side at
// 130 - 50 = 80.
TEST_F(LineTest, ParallelLinesPassThroughTheCrossedAnchors)
{
    auto line = Placed(LK_PLINE, {{100, 150}, {200, 130}});
    line->LayoutParallel();
    const LinePoint* p = line->points;
    // Middle line through both anchors, P0-P1 through (x1, y0), P2-P3 through (x0, y1).
    auto through = [](const LinePoint& a, const LinePoint& b, int x, int y) {
        // A cross product without division: the difference is the vertical miss at x times the
        // run, so comparing it with the run allows one pixel of rounding.
        return std::abs((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x)) <= std::abs(b.x - a.x);
    };
    EXPECT_TRUE(through(p[4], p[5], 100, 150) && through(p[4], p[5], 200, 130));
    EXPECT_TRUE(through(p[0], p[1], 200, 150));
    EXPECT_TRUE(through(p[2], p[3], 100, 130));
    EXPECT_EQ(p[0].x, kPlot.left);
    EXPECT_EQ(p[0].y, 180);
    EXPECT_EQ(p[3].x, kPlot.right);
    EXPECT_EQ(p[3].y, 80);
    // Ends beyond the top slide along their own line onto it.
    line = Placed(LK_PLINE, {{100, 40}, {200, 30}});
    line->LayoutParallel();
    EXPECT_EQ(line->points[5].x, 300);
    EXPECT_EQ(line->points[5].y, kPlot.top);
    EXPECT_EQ(line->points[3].x, 200);
    EXPECT_EQ(line->points[3].y, kPlot.top);
    EXPECT_EQ(line->points[1].x, kPlot.right);
    EXPECT_EQ(line->points[1].y, 25);
}

TEST_F(LineTest, LevelParallelLinesCollapseIntoOneShownLine)
{
    Dib dib;
    auto line = Placed(LK_PLINE, {{100, 150}, {200, 150}});
    Show(*line, dib);
    Pixels lit = dib.Changed();
    // With equal anchor rows the three lines share one row. Under exclusive-or an odd number of
    // passes leaves the pen colour; an even number would leave the row black.
    EXPECT_EQ(lit.size(), size_t(kPlot.right - kPlot.left));  // three times drawn, once shown
    for (const auto& [at, colour] : lit) EXPECT_EQ(at.second, 150);
    line->Erase(dib.dc, false);
    EXPECT_TRUE(dib.Changed().empty());
}

TEST_F(LineTest, RectangleNeedsItsFirstAnchorOnThePlot)
{
    Dib dib;
    auto box = Placed(LK_RECTANGLE, {{100, 100}, {150, 140}});
    Show(*box, dib);
    // One pixel on each edge: top, right, bottom, left. Points 1 and 3 below are the corners that
    // mix the x of one anchor with the y of the other.
    EXPECT_TRUE(dib.Lit(120, 100) && dib.Lit(150, 120) && dib.Lit(120, 140) && dib.Lit(100, 120));
    EXPECT_EQ(box->points[1].x, 150);
    EXPECT_EQ(box->points[1].y, 100);
    EXPECT_EQ(box->points[3].x, 100);
    EXPECT_EQ(box->points[3].y, 140);
    // One row below the bottom edge still hits, but the inside does not: the outline is what can
    // be picked up.
    EXPECT_EQ(box->HitTest(POINT{125, 141}), 256);
    EXPECT_EQ(box->HitTest(POINT{125, 120}), -1);
    // The cases below share this DIB and expect an empty picture, so the box has to be gone first.
    box->Erase(dib.dc, false);
    // The left and top sides belong to the plot and the bottom side does not, so y 260 is already
    // outside while 49 and 19 are one pixel off.
    for (POINT a : {POINT{kPlot.left - 1, 100}, POINT{100, kPlot.top - 1}, POINT{100, kPlot.bottom}}) {
        auto outside = Placed(LK_RECTANGLE, {a, {150, 140}});
        Show(*outside, dib);
        EXPECT_TRUE(dib.Changed().empty()) << a.x << "," << a.y;
    }
    // A good first anchor is not enough: with anchor 1 on the right side itself, x 350, nothing is
    // drawn either.
    auto pastRight = Placed(LK_RECTANGLE, {{100, 100}, {kPlot.right, 140}});
    Show(*pastRight, dib);
    EXPECT_TRUE(dib.Changed().empty());
}

// Ray k runs from point 2k to point 2k + 1, nine rays in 18 points, with the even points on anchor
// 0.
TEST_F(LineTest, GannFanRaysEndOnTheSides)
{
    // 4 pixels wide: du is 0, so rays 0 to 3 are upright.
    auto fan = Placed(LK_GUNSLINE, {{100, 200}, {104, 150}});
    fan->LayoutGann();
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(fan->points[2 * k + 1].x, 100) << k;
        EXPECT_EQ(fan->points[2 * k + 1].y, kPlot.top) << k;
    }
    // Downwards: the rays end on the bottom side or, past it, on the right.
    fan = Placed(LK_GUNSLINE, {{100, 100}, {200, 150}});
    fan->LayoutGann();
    // Ray 0 falls 50 rows over 20 columns, so the 160 rows down to the bottom side take 64
    // columns: 100 + 64.
    EXPECT_EQ(fan->points[1].x, 164);  // run 20
    EXPECT_EQ(fan->points[1].y, kPlot.bottom);
    EXPECT_EQ(fan->points[9].x, kPlot.right);  // ray 4 through anchor 1
    EXPECT_EQ(fan->points[9].y, 225);
    EXPECT_EQ(fan->points[11].x, kPlot.right);  // rise 10 over the run
    EXPECT_EQ(fan->points[11].y, 125);
    for (int i = 0; i < 18; i += 2) EXPECT_TRUE(fan->points[i].x == 100 && fan->points[i].y == 100);
    // Upwards: on the top side.
    fan = Placed(LK_GUNSLINE, {{100, 200}, {150, 100}});
    fan->LayoutGann();
    // Ray 4 has the anchors' own slope, 100 rows in 50 columns; the 180 rows up to the top side
    // take 90 columns.
    EXPECT_EQ(fan->points[9].x, 190);
    EXPECT_EQ(fan->points[9].y, kPlot.top);
    Dib dib;
    Show(*fan, dib);
    EXPECT_TRUE(dib.Lit(125, 150));  // the solid ray 4 through anchor 1
    EXPECT_EQ(fan->HitTest(POINT{125, 150}), 256);
    fan->Erase(dib.dc, false);
    EXPECT_TRUE(dib.Changed().empty());
}

// With anchor 1 left of anchor 0 the fan has no rays to show. (175, 175) lies midway between the
// anchors, where a ray through both would have been hit.
TEST_F(LineTest, FansDrawnRightToLeftNeitherDrawNorHit)
{
    for (int kind : {LK_GUNSLINE, LK_SRLINE}) {
        Dib dib;
        auto fan = Placed(kind, {{200, 200}, {150, 150}});
        Show(*fan, dib);
        EXPECT_TRUE(dib.Changed().empty()) << kind;
        EXPECT_EQ(fan->HitTest(POINT{175, 175}), -1) << kind;
        EXPECT_EQ(fan->HitTest(POINT{150, 150}), 1) << kind;  // the anchors can still be grabbed
        // The picture was empty until now, so whatever is lit after this call comes from the
        // handles.
        fan->Draw(dib.dc, true);
        EXPECT_FALSE(dib.Changed().empty()) << "handles";
    }
}

// With a run of 0 there is no slope to cut a ray by, and the start already lies 20 pixels past the
// side. The speed resistance ends then stay on anchor 0, (370, 100).
TEST_F(LineTest, ARayWithoutRunBeyondTheRightSideIsLeftOut)
{
    // Anchor 0 beyond the right side, both anchors in one column.
    auto fan = Placed(LK_GUNSLINE, {{kPlot.right + 20, 200}, {kPlot.right + 20, 100}});
    fan->LayoutGann();
    for (int i = 1; i < 18; i += 2) EXPECT_LE(fan->points[i].x, kPlot.right + 20);
    auto sr = Placed(LK_SRLINE, {{kPlot.right + 20, 100}, {kPlot.right + 20, 200}});
    sr->LayoutSpeedResistance();
    for (int i = 1; i < 6; i += 2) {
        EXPECT_EQ(sr->points[i].x, kPlot.right + 20);
        EXPECT_EQ(sr->points[i].y, 100);
    }
}

// The anchors are 60 columns and 60 rows apart, so the rays rise 20, 40 and 60 rows per 60
// columns. At the right side, 250 columns on, the first has risen 83 rows: 200 - 83 = 117.
TEST_F(LineTest, SpeedResistanceLinesRiseByThirds)
{
    auto sr = Placed(LK_SRLINE, {{100, 200}, {160, 140}});
    sr->LayoutSpeedResistance();
    EXPECT_EQ(sr->points[1].x, kPlot.right);
    EXPECT_EQ(sr->points[1].y, 117);
    EXPECT_EQ(sr->points[3].x, kPlot.right);
    // The rise is 166.67 rows and is cut to 166 before it is taken off 200, hence 34 and not 33.
    EXPECT_EQ(sr->points[3].y, 34);
    // The third ray has slope 1 and meets the top after 180 rows, at x 280, before it can get to
    // the right side.
    EXPECT_EQ(sr->points[5].x, 280);
    EXPECT_EQ(sr->points[5].y, kPlot.top);
    sr = Placed(LK_SRLINE, {{100, 100}, {160, 160}});
    sr->LayoutSpeedResistance();
    EXPECT_EQ(sr->points[5].x, 260);
    EXPECT_EQ(sr->points[5].y, kPlot.bottom);
    sr = Placed(LK_SRLINE, {{100, 100}, {160, 100}});
    sr->LayoutSpeedResistance();
    EXPECT_EQ(sr->points[5].x, kPlot.right);
    EXPECT_EQ(sr->points[5].y, 100);
}

TEST_F(LineTest, HorizontalVerticalAnd45DegreeLines)
{
    Dib dib;
    auto up = Placed(LK_BISECTOR_UP, {{kPlot.right - 100, kPlot.top + 30}});
    Show(*up, dib);
    Pixels lit = dib.Changed();
    // Going up from y 50 there are 30 rows before the top side, and the end point on the side is
    // left out. The last lit pixel is (279, 21).
    EXPECT_EQ(lit.size(), 30u);
    EXPECT_TRUE(dib.Lit(kPlot.right - 100, kPlot.top + 30));
    EXPECT_TRUE(dib.Lit(kPlot.right - 71, kPlot.top + 1));
    up->Erase(dib.dc, false);
    auto down = Placed(LK_BISECTOR_DOWN, {{kPlot.right - 20, 100}});
    Show(*down, dib);
    // Here the right side comes first, 20 columns on, well before the bottom.
    EXPECT_EQ(dib.Changed().size(), 20u);
    EXPECT_EQ(down->HitTest(POINT{kPlot.right + 50, 170}), 256);  // the hit runs on past the side
    down->Erase(dib.dc, false);

    auto vertical = Placed(LK_VERTICAL, {{200, 100}});
    Show(*vertical, dib);
    EXPECT_EQ(dib.Changed().size(), size_t(kPlot.bottom - kPlot.top));
    // The hit reaches two pixels to either side and takes in both end rows, though the row at the
    // bottom side is not itself painted.
    for (int y : {int(kPlot.top), 150, int(kPlot.bottom)}) {
        EXPECT_EQ(vertical->HitTest(POINT{202, y}), 256) << y;
        EXPECT_EQ(vertical->HitTest(POINT{198, y}), 256) << y;
        EXPECT_EQ(vertical->HitTest(POINT{203, y}), -1) << y;
    }
    EXPECT_EQ(vertical->HitTest(POINT{200, kPlot.top - 1}), -1);
    EXPECT_EQ(vertical->HitTest(POINT{200, kPlot.bottom + 1}), -1);
    vertical->Erase(dib.dc, false);

    auto horizontal = Placed(LK_HORIZONTAL, {{200, 100}});
    Show(*horizontal, dib);
    EXPECT_EQ(dib.Changed().size(), size_t(kPlot.right - kPlot.left));
    EXPECT_EQ(horizontal->HitTest(POINT{kPlot.left, 102}), 256);
    EXPECT_EQ(horizontal->HitTest(POINT{kPlot.right, 98}), 256);
    EXPECT_EQ(horizontal->HitTest(POINT{kPlot.right + 1, 100}), -1);
    EXPECT_EQ(horizontal->HitTest(POINT{150, 103}), -1);
    horizontal->Erase(dib.dc, false);
    // Off their range they are not drawn.
    struct Off {
        // The range is half open: an anchor on the right or bottom side counts as off the plot,
        // just as one a pixel before the left or top side does.
        int kind;
        POINT at;
    } off[] = {{LK_HORIZONTAL, {200, kPlot.bottom}}, {LK_HORIZONTAL, {200, kPlot.top - 1}},
               {LK_VERTICAL, {kPlot.right, 100}},    {LK_VERTICAL, {kPlot.left - 1, 100}},
               {LK_BISECTOR_UP, {kPlot.right, 100}}, {LK_BISECTOR_UP, {200, kPlot.bottom}},
               {LK_BISECTOR_DOWN, {200, kPlot.top - 1}}, {LK_BISECTOR_DOWN, {kPlot.left - 1, 100}}};
    for (const Off& o : off) {
        auto line = Placed(o.kind, {o.at});
        Show(*line, dib);
        EXPECT_TRUE(dib.Changed().empty()) << o.kind << " at " << o.at.x << "," << o.at.y;
    }
}

}  // namespace
