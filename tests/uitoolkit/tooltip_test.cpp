// The tool-tip window on Qt's offscreen platform.
#include "platform/testing.h"
#include "uitoolkit/tooltip.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A plain parent window for the tip.
class Host : public EWnd {
public:
    Host() { Create(0, WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr); }
};

class ToolTip : public ::testing::Test {
protected:
    Host host;
    Host other;
    EToolTip tip{host.window};
    // Extent of a text in the tip's font.
    SIZE Extent(const char* s) { return tip.GetTextExtent(s, nullptr, tip.font); }
};

TEST_F(ToolTip, LinesAreMeasuredAsTheyAreDrawn)
{
    SIZE a = Extent("a"), wide = Extent("widest"), blank = Extent(" ");
    ASSERT_GT(a.cy, 0);

    // Three lines; the empty middle one takes a line height.
    SIZE s = tip.MeasureText("a\r\n\r\nb");
    EXPECT_EQ(tip.multiLine, 1);
    EXPECT_EQ(s.cx, std::max({a.cx, blank.cx, Extent("b").cx}) + 5);
    EXPECT_EQ(s.cy, 3 * a.cy + 5);
    EXPECT_EQ(tip.lineHeight, a.cy);

    // A trailing "\r\n" adds no line.
    s = tip.MeasureText("a\r\nwidest\r\n");
    EXPECT_EQ(s.cx, wide.cx + 5);
    EXPECT_EQ(s.cy, 2 * a.cy + 5);

    // One line is measured whole.
    s = tip.MeasureText("widest");
    EXPECT_EQ(tip.multiLine, 0);
    EXPECT_EQ(s.cx, wide.cx + 5);
    EXPECT_EQ(s.cy, wide.cy + 5);

    // An empty text measures nothing and keeps the stored text.
    s = tip.MeasureText("");
    EXPECT_EQ(s.cx, 0);
    EXPECT_EQ(s.cy, 0);
    EXPECT_STREQ(tip.text, "widest");
}

TEST_F(ToolTip, LongTextIsCutTo1023Characters)
{
    std::string longText(1500, 'x');
    tip.MeasureText(longText.c_str());
    EXPECT_EQ(std::string(tip.text), std::string(1023, 'x'));
}

TEST_F(ToolTip, ShowsAtThePointPaintsAndHidesOnMouseMoveOrEmptyText)
{
    ASSERT_TRUE(tip.ShowTip(POINT{20, 30}, "提示\r\n第二行", nullptr));
    EXPECT_TRUE(IsWindowVisible(tip.window));
    RECT r;
    GetWindowRect(tip.window, &r);
    POINT origin{0, 0};
    ClientToScreen(host.window, &origin);
    EXPECT_EQ(r.left - origin.x, 20);
    EXPECT_EQ(r.top - origin.y, 30);
    SIZE need = tip.MeasureText("提示\r\n第二行");
    EXPECT_EQ(r.right - r.left, need.cx);
    EXPECT_EQ(r.bottom - r.top, need.cy);

    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(tip.window, &img));
    // A 1-pixel black frame all round, the tip's ground inside it.
    for (int x = 0; x < img.width; ++x) {
        EXPECT_EQ(img.Colour(x, 0), RGB(0, 0, 0)) << x;
        EXPECT_EQ(img.Colour(x, img.height - 1), RGB(0, 0, 0)) << x;
    }
    for (int y = 0; y < img.height; ++y) {
        EXPECT_EQ(img.Colour(0, y), RGB(0, 0, 0)) << y;
        EXPECT_EQ(img.Colour(img.width - 1, y), RGB(0, 0, 0)) << y;
    }
    EXPECT_EQ(img.Colour(1, 1), RGB(255, 255, 231));
    EXPECT_EQ(img.Colour(img.width - 2, img.height - 2), RGB(255, 255, 231));
    bool text = false;
    for (int y = 3; y < img.height - 1; ++y)
        for (int x = 3; x < img.width - 1; ++x)
            if (img.Colour(x, y) != RGB(255, 255, 231)) text = true;
    EXPECT_TRUE(text);

    wintest::MouseMove(tip.window, 2, 2);
    EXPECT_FALSE(IsWindowVisible(tip.window));

    ASSERT_TRUE(tip.ShowTip(POINT{5, 5}, "x", nullptr));
    EXPECT_TRUE(IsWindowVisible(tip.window));
    EXPECT_TRUE(tip.ShowTip(POINT{5, 5}, "", nullptr));
    EXPECT_FALSE(IsWindowVisible(tip.window));
    EXPECT_TRUE(tip.ShowTip(POINT{5, 5}, nullptr, nullptr));

    // Shown under another parent, it moves there.
    ASSERT_TRUE(tip.ShowTip(POINT{1, 1}, "y", other.window));
    EXPECT_EQ(GetParent(tip.window), other.window);
}

TEST_F(ToolTip, NeverKeepsTheFocus)
{
    tip.ShowTip(POINT{0, 0}, "tip", nullptr);
    SetFocus(host.window);
    SetFocus(tip.window);
    EXPECT_EQ(GetFocus(), host.window);
}

}  // namespace
