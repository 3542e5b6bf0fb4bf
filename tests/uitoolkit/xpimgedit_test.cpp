// The image-skinned edit: state pictures, masked text and selection colours.
#include "platform/testing.h"
#include "uitoolkit/xpimgedit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class THostForm : public TForm {
public:
    explicit THostForm(TComponent* owner) : TForm(owner)
    {
        ClientWidth = 300;
        ClientHeight = 100;
        BorderStyle = bsNone;
    }
};

// One solid colour per state, in the order in which SetUp adds the pictures and numbers them 0 to
// 3. As they all differ, one pixel is enough to tell which picture was painted.
constexpr COLORREF kNormal = RGB(200, 0, 0), kHot = RGB(0, 200, 0), kDisabled = RGB(90, 90, 90),
                   kEditing = RGB(0, 0, 200);

// The edit gets four pictures of exactly its own size, and a second edit stands by to take the
// focus away. Drawn and Picture call OnPaint directly on a DC of their own, so a test can check
// the text calls or the pixels of one paint, even while the form is hidden.
class ImgEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = NewForm<THostForm>(Application);
        images = new TImageList(form);
        images->Width = 200;
        images->Height = 24;
        for (COLORREF c : {kNormal, kHot, kDisabled, kEditing}) {
            TBitmap b;
            b.SetSize(200, 24);
            b.Canvas->Brush->Color = TColor(c);
            b.Canvas->FillRect(TRect(0, 0, 200, 24));
            // Fuchsia is the transparent colour; none of the four fills uses it, so each picture
            // stays opaque throughout.
            images->AddMasked(&b, clFuchsia);
        }
        edit = new TXPImgEdit(form);
        edit->Parent = form;
        edit->SetBounds(10, 10, 200, 24);
        edit->Images = images;
        edit->ImageNormal = 0;
        edit->ImageHover = 1;
        edit->ImageDisable = 2;
        edit->ImageEditting = 3;
        edit->ClientRectLeft = 25;
        edit->ClientRectTop = 6;
        // An unusual colour that reads "#010203" in the recorded calls, so it can't be mistaken
        // for a default black.
        edit->Font->Color = TColor(RGB(1, 2, 3));
        other = new TEdit(form);
        other->Parent = form;
        other->SetBounds(10, 50, 100, 24);
    }
    void TearDown() override { delete form; }
    // What one paint of the edit draws.
    std::vector<std::string> Drawn()
    {
        HDC dc = wintest::CreateRecordingDC(200, 24);
        edit->OnPaint(dc);
        std::vector<std::string> lines = wintest::RecordedDrawing(dc);
        DeleteDC(dc);
        std::vector<std::string> texts;
        // With a start position of 0, rfind can match only at the beginning, so this keeps the
        // lines that start with "DrawText" and drops the picture drawing.
        for (auto& l : lines)
            if (l.rfind("DrawText", 0) == 0) texts.push_back(l);
        return texts;
    }
    // The edit's picture as its paint composes it.
    COLORREF Picture(int x, int y)
    {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP b = CreateCompatibleBitmap(dc, 200, 24);
        HGDIOBJ old = SelectObject(dc, b);
        edit->OnPaint(dc);
        wintest::Image img;
        EXPECT_TRUE(wintest::GrabDC(dc, &img));
        // The bitmap is taken out of the DC before it is deleted, since GDI won't delete one that
        // is still selected. The picture has been grabbed by then.
        SelectObject(dc, old);
        DeleteObject(b);
        DeleteDC(dc);
        return img.Colour(x, y);
    }
    THostForm* form = nullptr;
    TImageList* images = nullptr;
    TXPImgEdit* edit = nullptr;
    TEdit* other = nullptr;
};

TEST_F(ImgEdit, PasswordMaskAndTheSelectedStars)
{
    form->Show();
    edit->PasswordChar = '*';
    edit->Text = "abcd";
    std::vector<std::string> d = Drawn();
    // Without a selection the masked text goes out in a single call.
    ASSERT_EQ(d.size(), 1u);
    // The text area starts (25, 6) into the client rectangle, indented 2 more.
    std::string area = "27,6," + std::to_string(int(edit->ClientWidth)) + "," + std::to_string(int(edit->ClientHeight));
    EXPECT_NE(d[0].find(area), std::string::npos) << d[0];
    EXPECT_NE(d[0].find("\"****\" colour=#010203"), std::string::npos) << d[0];

    edit->SelStart = 2;
    edit->SelLength = 2;
    edit->HighlightTextColor = TColor(RGB(255, 255, 0));
    edit->HighlightBKColor = TColor(RGB(0, 0, 128));
    d = Drawn();
    // A selection splits the text into several calls. The second holds the two unselected stars in
    // the font's colour, the third the two selected ones in the highlight colour.
    ASSERT_EQ(d.size(), 3u);
    EXPECT_NE(d[1].find("\"**\" colour=#010203"), std::string::npos) << d[1];
    EXPECT_NE(d[2].find("\"**\" colour=#FFFF00"), std::string::npos) << d[2];
    // The selected stars start where the first two end.
    HDC dc = CreateCompatibleDC(nullptr);
    // Measured with the edit's own font, because the left edge expected below is 27 plus the width
    // of two stars in that font.
    SelectObject(dc, edit->Font->GetHandle());
    SIZE two{};
    GetTextExtentPoint32A(dc, "**", 2, &two);
    DeleteDC(dc);
    EXPECT_NE(d[2].find("DrawText " + std::to_string(27 + two.cx) + ",6,"), std::string::npos) << d[2];
}

TEST_F(ImgEdit, StatePicturesDisabledTextAndNoHotImageWhileFocused)
{
    edit->Text = "user";
    form->Show();
    // Focus and mouse both go to the other edit first, so the edit under test starts neither
    // focused nor hot. The pixel (3, 3) lies left of the text area, so the picture alone decides
    // its colour.
    other->SetFocus();
    wintest::MouseMove(other->Handle, 5, 5);
    EXPECT_EQ(Picture(3, 3), kNormal);
    wintest::MouseMove(edit->Handle, 5, 5);
    EXPECT_EQ(edit->hot, 1);
    EXPECT_EQ(Picture(3, 3), kHot);

    // Focused: the editing picture, also with the mouse over it.
    std::vector<std::string> events;
    edit->OnEnter = [&](TObject*) { events.push_back("enter"); };
    edit->OnExit = [&](TObject*) { events.push_back("exit"); };
    edit->SetFocus();
    EXPECT_EQ(edit->editing, 1);
    // The mouse moves over the edit again while it has the focus; the editing picture must win
    // over the hot one.
    wintest::MouseMove(edit->Handle, 8, 5);
    EXPECT_EQ(Picture(3, 3), kEditing);
    edit->SelStart = 0;
    edit->SelLength = 2;
    other->SetFocus();
    EXPECT_EQ(edit->editing, 0);
    EXPECT_EQ(edit->SelLength, 0);  // leaving clears the selection
    EXPECT_EQ(events, (std::vector<std::string>{"enter", "exit"}));
    // The mouse was last at (8, 5) in the edit and hasn't left, so the hot picture returns once
    // the focus is gone.
    EXPECT_EQ(Picture(3, 3), kHot);

    // Disabled: the disabled picture and grey text, even under the mouse.
    edit->Enabled = false;
    EXPECT_EQ(Picture(3, 3), kDisabled);
    std::vector<std::string> d = Drawn();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_NE(d[0].find("\"user\" colour=#A1A192"), std::string::npos) << d[0];
}

TEST_F(ImgEdit, WithoutImagesNothingIsPaintedAndAFarOffsetDrawsNoText)
{
    edit->Text = "abc";
    // The edit is 200 wide: 500 puts the text far outside, 200 just at the right edge, and 25
    // brings it back into view.
    edit->ClientRectLeft = 500;
    EXPECT_TRUE(Drawn().empty());
    edit->ClientRectLeft = 200;
    EXPECT_TRUE(Drawn().empty());
    edit->ClientRectLeft = 25;
    EXPECT_EQ(Drawn().size(), 1u);
    // Deleting an owned component also takes it off its owner's list, so the form doesn't free it
    // again in TearDown.
    delete images;  // the edit forgets a freed list
    EXPECT_EQ(edit->GetImages(), nullptr);
    // Drawn would keep only the text calls; here the whole recording must be empty, pictures
    // included, so the test records the paint itself.
    HDC dc = wintest::CreateRecordingDC(200, 24);
    edit->OnPaint(dc);
    EXPECT_TRUE(wintest::RecordedDrawing(dc).empty());
    DeleteDC(dc);
}

}  // namespace
