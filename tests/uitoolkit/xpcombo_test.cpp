// The "XP" up-down and combo box: faces by state under real mouse input,
// the odd middle line, stepping, and the drop-down button's glyph.
#include "platform/testing.h"
#include "uitoolkit/xpcombo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Rgb(COLORREF c)
{
    char b[16];
    std::snprintf(b, sizeof b, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return b;
}

class THostForm : public TForm {
public:
    explicit THostForm(TComponent* owner) : TForm(owner)
    {
        ClientWidth = 200;
        ClientHeight = 100;
        BorderStyle = bsNone;
    }
};

class XPUpDownCombo : public ::testing::Test {
protected:
    void SetUp() override { form = NewForm<THostForm>(Application); }
    void TearDown() override { delete form; }
    wintest::Image Grab(TControl* c)
    {
        wintest::Image img;
        EXPECT_TRUE(wintest::GrabWindow(c->Handle, &img));
        return img;
    }
    THostForm* form = nullptr;
};

TEST_F(XPUpDownCombo, UpDownFacesByHalfAndTheOddMiddleRow)
{
    auto* ud = new TXPUpDown(form);
    ud->Parent = form;
    ud->SetBounds(10, 10, 17, 21);  // odd height: row 10 belongs to neither half
    ud->Position = 50;
    form->Show();
    HWND h = ud->Handle;

    wintest::Image img = Grab(ud);
    EXPECT_EQ(Rgb(img.Colour(3, 5)), "#B7CFFB");
    // Top, right and bottom edges; none on the left, where the edit joins.
    EXPECT_EQ(Rgb(img.Colour(5, 0)), "#7F9DB9");
    EXPECT_EQ(Rgb(img.Colour(16, 9)), "#7F9DB9");
    EXPECT_EQ(Rgb(img.Colour(5, 20)), "#7F9DB9");
    EXPECT_EQ(Rgb(img.Colour(0, 9)), "#B7CFFB");
    // The two arrows around x = 8, y = 21 / 4 = 5 and 21 - 5 = 16.
    const std::vector<std::pair<int, int>> arrows = {
        {8, 4},  {7, 5},  {8, 5},  {9, 5},  {6, 6},  {7, 6},  {8, 6},  {9, 6},  {10, 6}, {5, 7},  {6, 7},  {7, 7},
        {9, 7},  {10, 7}, {11, 7}, {8, 16}, {7, 15}, {8, 15}, {9, 15}, {6, 14}, {7, 14}, {8, 14}, {9, 14}, {10, 14},
        {5, 13}, {6, 13}, {7, 13}, {9, 13}, {10, 13}, {11, 13}};
    for (auto [x, y] : arrows) EXPECT_EQ(Rgb(img.Colour(x, y)), "#4D6185") << x << "," << y;
    EXPECT_EQ(Rgb(img.Colour(8, 7)), "#B7CFFB");  // the notch of the two-pixel chevron

    wintest::MouseMove(h, 8, 3);
    img = Grab(ud);
    EXPECT_EQ(ud->state, TXPUpDown::FirstHot);
    EXPECT_EQ(Rgb(img.Colour(3, 9)), "#DDEFFD");
    EXPECT_EQ(Rgb(img.Colour(3, 1)), "#98B1E4");   // the outline from t = 1
    EXPECT_EQ(Rgb(img.Colour(3, 10)), "#98B1E4");  // to b = (21 + 1) / 2 = 11, exclusive
    EXPECT_EQ(Rgb(img.Colour(3, 11)), "#B7CFFB");
    EXPECT_EQ(Rgb(img.Colour(3, 15)), "#B7CFFB");

    wintest::MouseMove(h, 8, 10);
    EXPECT_EQ(ud->state, TXPUpDown::None);
    img = Grab(ud);
    EXPECT_EQ(Rgb(img.Colour(3, 9)), "#B7CFFB");
    EXPECT_EQ(Rgb(img.Colour(3, 12)), "#B7CFFB");

    // Holding the button on the lower half: pressed there only, and the
    // class library's up-down stepped down.
    wintest::MouseMove(h, 8, 15);
    wintest::MouseDown(h, 8, 15);
    EXPECT_EQ(ud->Position, 49);
    img = Grab(ud);
    EXPECT_EQ(ud->state, TXPUpDown::SecondPressed);
    EXPECT_EQ(Rgb(img.Colour(3, 15)), "#8AA5F4");
    EXPECT_EQ(Rgb(img.Colour(3, 10)), "#8592D9");  // t = 21 - 11 = 10
    EXPECT_EQ(Rgb(img.Colour(3, 5)), "#B7CFFB");
    wintest::MouseUp(h, 40, 15);  // released outside
    EXPECT_EQ(ud->state, TXPUpDown::None);
    wintest::MouseLeave(h);

    // A double click on an arrow steps twice.
    wintest::DoubleClick(h, 8, 3);
    EXPECT_EQ(ud->Position, 51);
    EXPECT_EQ(ud->state, TXPUpDown::FirstHot);
}

TEST_F(XPUpDownCombo, ComboButtonGlyphAndFace)
{
    // A 102 x 22 box whose standard button is (83, 2, 100, 20).
    HDC dc = wintest::CreateRecordingDC(102, 22);
    ASSERT_NE(dc, nullptr);
    const COLORREF bg = RGB(0x10, 0x20, 0x30);
    TXPComboBox::PaintButton(dc, RECT{83, 2, 100, 20}, 22, TXPComboBox::Hot, bg);
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabDC(dc, &img));
    DeleteDC(dc);
    // Glyph centre x = 83 + (17 - 1) / 2 = 91, y = 0 + 20 / 2 = 10.
    const std::vector<std::pair<int, int>> glyph = {{88, 8},  {94, 8},  {87, 9},  {88, 9},  {89, 9},  {93, 9},
                                                    {94, 9},  {95, 9},  {88, 10}, {89, 10}, {90, 10}, {92, 10},
                                                    {93, 10}, {94, 10}, {89, 11}, {90, 11}, {91, 11}, {92, 11},
                                                    {93, 11}, {90, 12}, {91, 12}, {92, 12}, {91, 13}};
    for (auto [x, y] : glyph) EXPECT_EQ(Rgb(img.Colour(x, y)), "#4D6185") << x << "," << y;
    EXPECT_EQ(Rgb(img.Colour(91, 10)), "#DDEFFD");  // the gap between the chevron's strokes
    EXPECT_EQ(Rgb(img.Colour(91, 9)), "#DDEFFD");
    EXPECT_EQ(Rgb(img.Colour(85, 0)), "#DDEFFD");  // the face starts 2 pixels above the reported top
    EXPECT_EQ(Rgb(img.Colour(85, 20)), "#FFFFFF");
    EXPECT_EQ(Rgb(img.Colour(83, 5)), "#7F9DB9");  // separator
    // The inner edge at the top and left takes the background.
    EXPECT_EQ(img.Colour(40, 0), bg);
    EXPECT_EQ(img.Colour(40, 1), bg);
    EXPECT_EQ(img.Colour(0, 15), bg);
    EXPECT_EQ(img.Colour(1, 15), bg);
    EXPECT_EQ(Rgb(img.Colour(40, 2)), "#FFFFFF");

    for (auto [state, face] : {std::pair{TXPComboBox::Normal, "#B7CFFB"}, {TXPComboBox::Pressed, "#8AA5F4"}}) {
        HDC d = wintest::CreateRecordingDC(102, 22);
        TXPComboBox::PaintButton(d, RECT{83, 2, 100, 20}, 22, state, bg);
        ASSERT_TRUE(wintest::GrabDC(d, &img));
        DeleteDC(d);
        EXPECT_EQ(Rgb(img.Colour(85, 10)), face);
    }
}

TEST_F(XPUpDownCombo, ComboStateFollowsTheMouse)
{
    auto* cb = new TXPComboBox(form);
    cb->Parent = form;
    cb->Style = csDropDownList;
    cb->SetBounds(10, 10, 120, 22);
    form->Show();
    HWND h = cb->Handle;
    EXPECT_TRUE(GetWindowLongPtrA(h, GWL_EXSTYLE) & WS_EX_STATICEDGE);
    EXPECT_FALSE(GetWindowLongPtrA(h, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);

    // Anywhere over the box, not only over its button, is hot.
    wintest::MouseMove(h, 10, 10);
    EXPECT_EQ(cb->state, TXPComboBox::Hot);
    EXPECT_EQ(cb->tracking, 1);
    // Releasing inside leaves it hot, outside normal.
    cb->Perform(WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(cb->state, TXPComboBox::Hot);
    cb->Perform(WM_LBUTTONUP, 0, MAKELPARAM(-5, 10));
    EXPECT_EQ(cb->state, TXPComboBox::Normal);
    wintest::MouseMove(h, 12, 10);
    wintest::MouseLeave(h);
    EXPECT_EQ(cb->state, TXPComboBox::Normal);
    EXPECT_EQ(cb->tracking, 0);
}

}  // namespace
