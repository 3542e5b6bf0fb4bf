// The speed button: groups, all-up, clicks of the user and the glyph.
#include "platform/testing.h"
#include "vcl/vcl.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives speed buttons with synthesized mouse input and checks their Down state, the order of
// their OnClick calls and the pixels they paint. The fixture builds a borderless white form with
// three flat buttons in one group for each test, so client coordinates match the grabbed image and
// whatever a button leaves unpainted reads as white. Every button's handler appends its tag to one
// shared log, and the group's state is read back as a vector in button order. The form is shown
// before a test body runs, since clicks and grabs need live windows.
class TButtonsForm : public TForm {
public:
    explicit TButtonsForm(TComponent* owner) : TForm(owner)
    {
        ClientWidth = 200;
        ClientHeight = 100;
        BorderStyle = bsNone;
        Color = clWhite;
    }
};

class SpeedButtons : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = NewForm<TButtonsForm>(Application);
        // The buttons start at x = 0, 26 and 52, so a one-pixel gap parts neighbours. A tag is the
        // index plus one: buttons[2] logs 3.
        for (int i = 0; i < 3; ++i) {
            auto* b = new TSpeedButton(form);
            b->Parent = form;
            b->SetBounds(i * 26, 0, 25, 25);
            b->Flat = true;
            b->GroupIndex = 7;
            b->Tag = i + 1;
            b->OnClick = [this](TObject* s) { clicks.push_back(int(static_cast<TSpeedButton*>(s)->Tag)); };
            buttons.push_back(b);
        }
        form->Show();
    }
    // The form owns the buttons and frees them with itself, so the raw pointers in the fixture's
    // vector must not be used after this.
    void TearDown() override { delete form; }
    std::vector<bool> Downs() const
    {
        std::vector<bool> d;
        for (TSpeedButton* b : buttons) d.push_back(b->Down);
        return d;
    }
    TButtonsForm* form = nullptr;
    std::vector<TSpeedButton*> buttons;
    std::vector<int> clicks;
};

TEST_F(SpeedButtons, GroupKeepsOneDownAndAllUpDecidesWhetherTheLastMayRise)
{
    wintest::Click(buttons[0]->Handle, 5, 5);
    EXPECT_EQ(Downs(), (std::vector<bool>{true, false, false}));
    wintest::Click(buttons[2]->Handle, 5, 5);
    EXPECT_EQ(Downs(), (std::vector<bool>{false, false, true})) << "the other goes up";
    wintest::Click(buttons[2]->Handle, 5, 5);
    EXPECT_EQ(Downs(), (std::vector<bool>{false, false, true})) << "without all-up it stays down";
    buttons[2]->Down = false;
    EXPECT_TRUE(buttons[2]->Down) << "by code neither";

    // All-up is the group's: set on one, it holds for the others.
    buttons[0]->AllowAllUp = true;
    EXPECT_TRUE(buttons[2]->AllowAllUp);
    wintest::Click(buttons[2]->Handle, 5, 5);
    EXPECT_EQ(Downs(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(clicks, (std::vector<int>{1, 3, 3, 3})) << "every click runs OnClick";

    // A press released outside is no click.
    wintest::MouseDown(buttons[1]->Handle, 5, 5);
    // The release point is in the client coordinates of buttons[1], which is 25 by 25, so (60, 60)
    // lies outside it.
    wintest::MouseUp(buttons[1]->Handle, 60, 60);
    EXPECT_FALSE(buttons[1]->Down);
    EXPECT_EQ(clicks.size(), 4u);

    // Group 0 never stays down; another group is left alone.
    auto* lone = new TSpeedButton(form);
    lone->Parent = form;
    lone->SetBounds(100, 0, 51, 25);
    // GroupIndex was not set here, so this button is in group 0 and the assignment has no lasting
    // effect.
    lone->Down = true;
    EXPECT_FALSE(lone->Down);
    buttons[1]->Down = true;
    auto* other = new TSpeedButton(form);
    other->Parent = form;
    other->SetBounds(100, 30, 25, 25);
    other->GroupIndex = 1;
    other->AllowAllUp = true;
    wintest::Click(other->Handle, 5, 5);
    EXPECT_TRUE(other->Down);
    EXPECT_TRUE(buttons[1]->Down) << "group 7 keeps its button";
}

TEST_F(SpeedButtons, GlyphIsCentredWithItsBottomLeftColourLeftOutAndShiftsWhenDown)
{
    TBitmap glyph;
    glyph.SetSize(9, 9);
    glyph.Canvas->Brush->Color = clLime;  // the transparent colour (bottom-left)
    glyph.Canvas->FillRect(TRect(0, 0, 9, 9));
    glyph.Canvas->Brush->Color = clRed;
    glyph.Canvas->FillRect(TRect(3, 3, 6, 6));
    buttons[0]->Glyph = &glyph;
    glyph.Canvas->Brush->Color = clBlue;
    glyph.Canvas->FillRect(TRect(0, 0, 9, 9));  // the button keeps its own copy

    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(form->Handle, &img));
    // 25 x 25 with a 9 x 9 glyph: it starts at 8; its red middle at 11..13.
    EXPECT_EQ(img.Colour(12, 12), RGB(255, 0, 0));
    // (9, 9) is the glyph's pixel (1, 1), in the lime border around the red middle.
    EXPECT_EQ(img.Colour(9, 9), RGB(255, 255, 255)) << "transparent: the form shows";
    EXPECT_EQ(img.Colour(1, 1), RGB(255, 255, 255)) << "flat and up: no frame";

    buttons[0]->Down = true;
    ASSERT_TRUE(wintest::GrabWindow(form->Handle, &img));
    EXPECT_EQ(img.Colour(14, 14), RGB(255, 0, 0)) << "one pixel right and down";
    // The red middle has moved from 11..13 to 12..14, so (14, 14) is now inside it and (11, 11) is
    // not.
    EXPECT_NE(img.Colour(11, 11), RGB(255, 0, 0));
    EXPECT_EQ(img.Colour(0, 5), ColorToRGB(clBtnShadow)) << "sunken frame";
}

TEST_F(SpeedButtons, ClickLeavesTheKeyboardFocusWhereItWas)
{
    auto* edit = new TEdit(form);
    edit->Parent = form;
    edit->SetBounds(0, 60, 100, 20);
    // The edit takes the focus first, so that the click on the button has a focus it could take
    // away.
    edit->SetFocus();
    ASSERT_TRUE(edit->Focused());
    wintest::Click(buttons[1]->Handle, 5, 5);
    EXPECT_TRUE(buttons[1]->Down);
    EXPECT_TRUE(edit->Focused());
}

}  // namespace
