// The "XP" button family on real windows: the pixels of each look, the state
// precedence under real mouse and key input, the check and radio glyphs.
#include "platform/testing.h"
#include "platform/windows/keys.h"
#include "uitoolkit/xpbutton.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr COLORREF Hex(uint32_t v) { return xp::Hex(v); }
constexpr TColor kFaceColour = TColor(RGB(0xEC, 0xE9, 0xD8));

class THostForm : public TForm {
public:
    explicit THostForm(TComponent* owner) : TForm(owner)
    {
        ClientWidth = 300;
        ClientHeight = 120;
        BorderStyle = bsNone;
        Color = kFaceColour;
    }
    ~THostForm() override { DeleteObject(brush); }
    // The parent's brush for its buttons.
    void WndProc(TMessage& m) override
    {
        if (m.Msg == WM_CTLCOLORBTN) {
            m.Result = reinterpret_cast<LRESULT>(brush);
            return;
        }
        TForm::WndProc(m);
    }
    HBRUSH brush = CreateSolidBrush(ColorToRGB(kFaceColour));
};

std::string Rgb(COLORREF c)
{
    char b[16];
    std::snprintf(b, sizeof b, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return b;
}

struct Px {
    int x, y;  // negative: from the right or bottom edge
    COLORREF colour;
};

class XPButtons : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = NewForm<THostForm>(Application);
        // Something else holds the focus, so no focus rectangle crosses the looks.
        edit = new TEdit(form);
        edit->Parent = form;
        edit->SetBounds(200, 90, 60, 20);
    }
    void TearDown() override { delete form; }
    template <class T>
    T* Make(int x, int y, int w, int h)
    {
        T* c = new T(form);
        c->Parent = form;
        c->SetBounds(x, y, w, h);
        c->Color = clBlack;  // the parent's brush is the background, not the control's colour
        return c;
    }
    void ShowWithFocusAway()
    {
        form->Show();
        edit->SetFocus();
    }
    wintest::Image Grab(TControl* c)
    {
        wintest::Image img;
        EXPECT_TRUE(wintest::GrabWindow(c->Handle, &img));
        return img;
    }
    // Checks every pixel of the table; the failures name the pixel.
    void ExpectPixels(const wintest::Image& img, const std::vector<Px>& table, const char* what)
    {
        for (const Px& p : table) {
            int x = p.x < 0 ? img.width + p.x : p.x, y = p.y < 0 ? img.height + p.y : p.y;
            EXPECT_EQ(Rgb(img.Colour(x, y)), Rgb(p.colour)) << what << " at (" << x << ", " << y << ")";
        }
    }
    THostForm* form = nullptr;
    TEdit* edit = nullptr;
};

// The XP face colour EC E9 D8 shifted by (-12, -14, -15) and (+14, +16, +29).
constexpr COLORREF kDark = RGB(0xE0, 0xDB, 0xC9);
constexpr COLORREF kLight = RGB(0xFA, 0xF9, 0xF5);

const std::vector<Px> kFrame = {{0, 0, RGB(0xEC, 0xE9, 0xD8)}, {30, 0, kDark},  {0, 12, kDark},       {1, 1, kDark},
                                {30, 22, kLight},             {74, 12, kLight}, {73, 21, kLight},     {30, 1, Hex(0x003C74)},
                                {30, 21, Hex(0x003C74)},      {1, 12, Hex(0x003C74)}, {73, 12, Hex(0x003C74)}};
const std::vector<Px> kNormal = {
    // the three lines above the bottom border
    {30, 18, Hex(0xECEBE6)}, {30, 19, Hex(0xE2DFD6)}, {30, 20, Hex(0xD6D0C5)},
    // face rows (255 - 15j/15, 255 - 15j/15, 255 - 21j/15) at y = j + 2
    {40, 2, RGB(255, 255, 255)}, {30, 12, RGB(245, 245, 241)}, {2, 12, RGB(245, 245, 241)}, {40, 17, RGB(240, 240, 234)},
    // the two shading columns at W-4 and W-3
    {71, 12, RGB(242, 241, 236)}, {72, 12, RGB(236, 234, 228)},
    // corner pixels
    {1, 2, Hex(0x7995A7)}, {2, 1, Hex(0x7995A7)}, {2, 2, Hex(0x557DA2)}, {3, 2, Hex(0xC0CFDD)}, {2, 3, Hex(0xBFCEDC)},
    {-2, 2, Hex(0x7A95A8)}, {-3, 1, Hex(0x66879F)}, {-3, 2, Hex(0x557DA2)}, {-4, 2, Hex(0xD5DFE8)},
    {-3, 3, Hex(0xBFCEDB)}, {-2, -3, Hex(0x6A8BA2)}, {-3, -3, Hex(0x486E90)}, {-3, -2, Hex(0x6C8CA3)},
    {-3, -4, Hex(0xB6BDBD)}, {-4, -3, Hex(0xB1B7B6)}, {1, -3, Hex(0x65869F)}, {2, -3, Hex(0x4A7193)},
    {2, -2, Hex(0x7D98AA)}, {2, -4, Hex(0xBFC7CA)}, {3, -3, Hex(0xA3AEB4)}};
const std::vector<Px> kDefault = {
    {30, 2, Hex(0xCEE7FF)}, {30, 20, Hex(0x6982EE)}, {30, 18, Hex(0xECEBE6)},
    // ring rows (188 - 51j/16, 212 - 39j/16, 246 - 18j/16) at y = j + 3: whole first and last, sides between
    {30, 3, RGB(188, 212, 246)}, {30, 19, RGB(137, 173, 228)}, {2, 12, RGB(160, 191, 236)}, {72, 12, RGB(160, 191, 236)},
    // face rows (252 - 12j/13, 252 - 12j/13, 251 - 17j/13) at y = j + 4
    {30, 12, RGB(245, 245, 241)}, {30, 4, RGB(252, 252, 251)},
    {1, 2, Hex(0x7995A7)}, {2, 1, Hex(0x7995A7)}, {2, 2, Hex(0x274D85)}, {-2, 2, Hex(0x7A95A8)}, {-3, 1, Hex(0x66879F)},
    {-3, 2, Hex(0x274D85)}, {-2, -3, Hex(0x6A8BA2)}, {-3, -3, Hex(0x274D85)}, {-3, -2, Hex(0x6C8CA3)},
    {1, -3, Hex(0x65869F)}, {2, -3, Hex(0x274D85)}, {2, -2, Hex(0x7D98AA)}};
const std::vector<Px> kHot = {
    {30, 2, Hex(0xFFF0CF)}, {30, 20, Hex(0xE59700)}, {30, 3, RGB(253, 216, 137)}, {2, 12, RGB(251, 195, 87)},
    {30, 12, RGB(245, 245, 241)},
    {1, 2, Hex(0x7995A7)}, {2, 2, Hex(0x8D9EA1)}, {-3, 2, Hex(0x8D9EA1)}, {-3, -3, Hex(0x83846F)}, {2, -3, Hex(0x848671)},
    {2, -2, Hex(0x7D98AA)}};
const std::vector<Px> kPressed = {
    {30, 20, Hex(0xF2F1EE)}, {40, 2, Hex(0xD1CCC1)},
    // face rows (229 - 5j/14, 228 - 4j/14, 221 - 6j/14) at y = j + 4, side columns at x = 2 and W-3
    {30, 4, RGB(229, 228, 221)}, {30, 12, RGB(227, 226, 218)}, {2, 12, RGB(216, 214, 204)}, {72, 12, RGB(228, 228, 221)},
    {1, 2, Hex(0x7995A7)}, {2, 1, Hex(0x7995A7)}, {2, 2, Hex(0x466D8E)}, {3, 2, Hex(0x9DA8AC)}, {2, 3, Hex(0xA0ABB1)},
    {-2, 2, Hex(0x7A95A8)}, {-3, 1, Hex(0x66879F)}, {-3, 2, Hex(0x497092)}, {-4, 2, Hex(0xB1B7B7)},
    {-3, 3, Hex(0xA9B5BD)}, {-2, -3, Hex(0x6A8BA2)}, {-3, -3, Hex(0x4F779B)}, {-3, -2, Hex(0x6C8CA3)},
    {-3, -4, Hex(0xC4CED2)}, {-4, -3, Hex(0xCAD3DA)}, {1, -3, Hex(0x65869F)}, {2, -3, Hex(0x4D7598)},
    {2, -2, Hex(0x7D98AA)}, {2, -4, Hex(0xBCC5C7)}, {3, -3, Hex(0xB2C1CB)}};
const std::vector<Px> kDisabled = {
    {30, 12, Hex(0xF5F4EA)}, {30, 1, Hex(0xC9C7BA)}, {1, 12, Hex(0xC9C7BA)}, {73, 12, Hex(0xC9C7BA)},
    // no dark or light edges
    {1, 1, RGB(0xEC, 0xE9, 0xD8)}, {30, 0, RGB(0xEC, 0xE9, 0xD8)}, {-2, -2, Hex(0xF5F4EA)},
    {1, 2, Hex(0xD8D5C7)}, {2, 1, Hex(0xD8D5C7)}, {-2, 2, Hex(0xD8D5C7)}, {-3, 1, Hex(0xD8D5C7)}, {-2, -3, Hex(0xD8D5C7)},
    {-3, -2, Hex(0xD8D5C7)}, {1, -3, Hex(0xD8D5C7)}, {2, -2, Hex(0xD8D5C7)}, {2, 2, Hex(0xD8D6CA)}, {-3, 2, Hex(0xD8D6CA)},
    {-3, -3, Hex(0xD8D6CA)}, {2, -3, Hex(0xD8D6CA)}, {3, 2, Hex(0xEAE9DE)}, {2, 3, Hex(0xEAE9DE)}, {-4, 2, Hex(0xEAE9DE)},
    {-3, 3, Hex(0xEAE9DE)}, {-4, -3, Hex(0xEAE9DE)}, {-3, -4, Hex(0xEAE9DE)}, {3, -3, Hex(0xEAE9DE)}, {2, -4, Hex(0xEAE9DE)}};

TEST_F(XPButtons, PushButtonLooksPixelByPixel)
{
    auto* b = Make<TXPButton>(10, 10, 75, 23);
    b->Caption = "确定";
    std::vector<RECT> captions;
    b->OnDrawCaption = [&](TObject* sender, HDC, RECT* r) {
        EXPECT_EQ(sender, b);
        captions.push_back(*r);
    };
    ShowWithFocusAway();
    HWND h = b->Handle;

    wintest::Image img = Grab(b);
    ASSERT_EQ(img.width, 75);
    ASSERT_EQ(img.height, 23);
    ExpectPixels(img, kFrame, "normal frame");
    ExpectPixels(img, kNormal, "normal");
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(TRect(captions.back()), TRect(4, 4, 71, 19));

    b->Default = true;
    img = Grab(b);
    ExpectPixels(img, kFrame, "default frame");
    ExpectPixels(img, kDefault, "default");

    b->Default = false;
    wintest::MouseMove(h, 30, 12);
    img = Grab(b);
    ExpectPixels(img, kFrame, "hot frame");
    ExpectPixels(img, kHot, "hot");

    wintest::MouseDown(h, 30, 12);
    img = Grab(b);
    ExpectPixels(img, kFrame, "pressed frame");
    ExpectPixels(img, kPressed, "pressed");
    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    wintest::MouseUp(h, 30, 12);
    EXPECT_EQ(clicks, 1);  // the standard button behaviour stays

    wintest::MouseLeave(h);
    b->Enabled = false;
    img = Grab(b);
    ExpectPixels(img, kDisabled, "disabled");
}

TEST_F(XPButtons, StatePrecedenceUnderRealInput)
{
    auto* b = Make<TXPButton>(10, 10, 75, 23);
    b->OnDrawCaption = [](TObject*, HDC, RECT*) {};
    b->Default = true;
    ShowWithFocusAway();
    HWND h = b->Handle;

    // Default and hovered: the hot look wins.
    wintest::MouseMove(h, 30, 12);
    EXPECT_EQ(Rgb(Grab(b).Colour(30, 2)), "#FFF0CF");
    // Disabled wins over hover.
    b->Enabled = false;
    EXPECT_EQ(Rgb(Grab(b).Colour(30, 12)), "#F5F4EA");
    b->Enabled = true;
    wintest::MouseLeave(h);
    EXPECT_EQ(Rgb(Grab(b).Colour(30, 2)), "#CEE7FF");

    // Dragging off with the button held clears the pressed look (the mouse
    // counts as inside until it leaves), coming back restores it.
    wintest::MouseMove(h, 30, 12);
    wintest::MouseDown(h, 30, 12);
    EXPECT_EQ(Rgb(Grab(b).Colour(30, 12)), "#E3E2DA");
    wintest::MouseMove(h, 120, 12, MK_LBUTTON);
    EXPECT_EQ(Rgb(Grab(b).Colour(30, 2)), "#FFF0CF");
    wintest::MouseMove(h, 30, 12, MK_LBUTTON);
    EXPECT_EQ(Rgb(Grab(b).Colour(30, 12)), "#E3E2DA");
    wintest::MouseMove(h, 120, 12, MK_LBUTTON);
    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    wintest::MouseUp(h, 120, 12);
    wintest::MouseLeave(h);
    EXPECT_EQ(clicks, 0);

    // The space bar presses the focused button as the standard control does,
    // but only mouse buttons show the pressed look. The click above focused
    // the button, as it does a standard one; move the focus away for the
    // reference picture.
    edit->SetFocus();
    wintest::Image unfocused = Grab(b);
    b->SetFocus();
    wintest::KeyDown(h, VK_SPACE);
    wintest::Image img = Grab(b);
    EXPECT_EQ(Rgb(img.Colour(30, 12)), "#F5F5F1");  // the default face, not the pressed one
    int focusDots = 0;
    for (int y = 3; y < 20; ++y) focusDots += img.Colour(3, y) != unfocused.Colour(3, y);
    EXPECT_GT(focusDots, 4) << "a focus rectangle at x = 3";
    wintest::KeyUp(h, VK_SPACE);
    EXPECT_EQ(clicks, 1);
}

TEST_F(XPButtons, FocusRaisesEnterAndExitOnce)
{
    auto* b = Make<TXPButton>(10, 10, 75, 23);
    int enters = 0, exits = 0;
    b->OnEnter = [&](TObject*) { ++enters; };
    b->OnExit = [&](TObject*) { ++exits; };
    ShowWithFocusAway();
    b->SetFocus();
    Grab(b);
    EXPECT_EQ(b->focusFlag, 1);
    edit->SetFocus();
    Grab(b);
    EXPECT_EQ(b->focusFlag, 0);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(exits, 1);
}

TEST_F(XPButtons, SmallButtonsDrawNoCaptionAndNoGradientTheyCannotDivide)
{
    // Heights 7 to 10 leave a gradient no steps in one look or another.
    for (int height : {7, 8, 9, 10}) {
        for (bool def : {false, true}) {
            auto* b = Make<TXPButton>(10, 10, 40, height);
            b->Default = def;
            int calls = 0;
            b->OnDrawCaption = [&](TObject*, HDC, RECT*) { ++calls; };
            ShowWithFocusAway();
            wintest::Image img = Grab(b);
            // The caption rectangle (4, 4, 36, H-4) is empty up to 8 pixels.
            EXPECT_EQ(calls > 0, height > 8) << "height " << height;
            EXPECT_EQ(Rgb(img.Colour(20, 1)), "#003C74") << "height " << height;
            wintest::MouseMove(b->Handle, 5, 2);
            wintest::MouseDown(b->Handle, 5, 2);
            img = Grab(b);
            EXPECT_EQ(Rgb(img.Colour(20, height - 2)), "#003C74") << "height " << height;
            wintest::MouseUp(b->Handle, 5, 2);
            delete b;
        }
    }
    auto* narrow = Make<TXPButton>(10, 10, 8, 23);
    int calls = 0;
    narrow->OnDrawCaption = [&](TObject*, HDC, RECT*) { ++calls; };
    Grab(narrow);
    EXPECT_EQ(calls, 0);
}

TEST_F(XPButtons, ImageModeDrawsTheStateImage)
{
    auto* list = new TImageList(form);
    list->Width = 16;
    list->Height = 16;
    const TColor colours[4] = {clRed, clLime, clBlue, clYellow};
    for (TColor c : colours) {
        TBitmap bmp;
        bmp.SetSize(16, 16);
        bmp.Canvas->Brush->Color = c;
        bmp.Canvas->FillRect(TRect(0, 0, 16, 16));
        list->AddMasked(&bmp, clFuchsia);
    }
    auto* b = Make<TXPButton>(10, 10, 75, 23);
    b->OnDrawCaption = [](TObject*, HDC, RECT*) {};
    b->Images = list;
    b->ImageNormal = 0;
    b->ImageHover = 1;
    b->ImageDown = 2;
    b->ImageDisable = 3;
    ShowWithFocusAway();
    HWND h = b->Handle;
    EXPECT_EQ(Grab(b).Colour(8, 8), RGB(255, 0, 0));
    EXPECT_EQ(Grab(b).Colour(40, 12), ColorToRGB(kFaceColour));  // the brush around the image, no bevel

    // Keyboard focus with an image list shows the hover image, without a focus rectangle.
    b->SetFocus();
    wintest::Image img = Grab(b);
    EXPECT_EQ(img.Colour(8, 8), RGB(0, 255, 0));
    EXPECT_EQ(img.Colour(3, 15), RGB(0, 255, 0));
    wintest::MouseDown(h, 30, 12);
    EXPECT_EQ(Grab(b).Colour(8, 8), RGB(0, 0, 255));
    wintest::MouseUp(h, 30, 12);
    b->Enabled = false;
    EXPECT_EQ(Grab(b).Colour(8, 8), RGB(255, 255, 0));

    // An image list freed first is forgotten: the bevel comes back.
    b->Enabled = true;
    edit->SetFocus();
    wintest::MouseLeave(h);
    delete list;
    EXPECT_EQ(b->Images, nullptr);
    EXPECT_EQ(Rgb(Grab(b).Colour(30, 1)), "#003C74");
}

// ---- check box and radio button ----

// The check mark: rows below the glyph's top y0 and their x.
const std::vector<std::pair<int, int>> kCheckMark = {{3, 10}, {4, 9},  {4, 10}, {5, 4}, {5, 8}, {5, 9}, {5, 10},
                                                     {6, 4},  {6, 5},  {6, 7},  {6, 8}, {6, 9}, {7, 4}, {7, 5},
                                                     {7, 6},  {7, 7},  {7, 8},  {8, 5}, {8, 6}, {8, 7}, {9, 6}};

TEST_F(XPButtons, CheckBoxGlyphAndMark)
{
    auto* c = Make<TXPCheckBox>(10, 10, 100, 17);
    c->Caption = "";
    ShowWithFocusAway();
    HWND h = c->Handle;
    const int y0 = 2;  // (17 - 13) / 2
    wintest::Image img = Grab(c);
    ExpectPixels(img,
                 {{1, y0, Hex(0x1C5180)}, {13, y0 + 12, Hex(0x1C5180)}, {2, y0 + 1, Hex(0xDCDCD7)},
                  {7, y0 + 6, Hex(0xF1F1EF)}, {12, y0 + 11, Hex(0xFFFFFF)}, {10, y0 + 3, Hex(0xF1F1EF)}},
                 "normal box");

    c->Checked = true;
    img = Grab(c);
    for (auto [row, x] : kCheckMark) EXPECT_EQ(Rgb(img.Colour(x, y0 + row)), "#21A121") << x << "," << row;
    EXPECT_EQ(Rgb(img.Colour(5, y0 + 5)), "#E8E8E5");  // between the mark's two strokes: d = 3 + 4

    wintest::MouseMove(h, 50, 8);
    img = Grab(c);
    ExpectPixels(img, {{2, y0 + 1, Hex(0xFFF0CF)}, {12, y0 + 11, Hex(0xF8B330)}, {4, y0 + 9, Hex(0xE7E7E3)}}, "hot box");
    EXPECT_EQ(Rgb(img.Colour(10, y0 + 3)), "#21A121");

    wintest::MouseDown(h, 50, 8);
    img = Grab(c);
    EXPECT_EQ(Rgb(img.Colour(2, y0 + 1)), "#B0B0A7");
    wintest::MouseUp(h, 50, 8);  // a click toggles as the standard box does
    EXPECT_FALSE(c->Checked);
    wintest::MouseLeave(h);

    c->Checked = true;
    c->Enabled = false;
    img = Grab(c);
    ExpectPixels(img,
                 {{1, y0, Hex(0xCAC8BB)}, {13, y0 + 12, Hex(0xCAC8BB)}, {10, y0 + 3, Hex(0xCAC8BB)},
                  {3, y0 + 2, ColorToRGB(kFaceColour)}},
                 "disabled box");
}

TEST_F(XPButtons, CheckedBoxWithImagesDrawsTheCheckedImageWithoutAMark)
{
    TImageList list(form);
    for (int i = 0; i < 8; ++i) {
        TBitmap bmp;
        bmp.SetSize(16, 16);
        bmp.Canvas->Brush->Color = TColor(RGB(20 * i, 100, 200 - 20 * i));
        bmp.Canvas->FillRect(TRect(0, 0, 16, 16));
        list.AddMasked(&bmp, clFuchsia);
    }
    auto* c = Make<TXPCheckBox>(10, 10, 100, 17);
    c->Images = &list;
    for (int i = 0; i < 8; ++i) c->SetImageIndex(i, i);
    ShowWithFocusAway();
    EXPECT_EQ(Grab(c).Colour(10, 5), RGB(0, 100, 200));
    c->Checked = true;
    wintest::Image img = Grab(c);
    EXPECT_EQ(img.Colour(10, 5), RGB(80, 100, 120));  // ImageChecked = 4, under where the mark would be
    EXPECT_EQ(img.Colour(6, 9), RGB(80, 100, 120));
    c->Enabled = false;
    EXPECT_EQ(Grab(c).Colour(10, 5), RGB(140, 100, 60));  // ImageCheckedDisable = 7
}

TEST_F(XPButtons, RadioRingAndDot)
{
    auto* r = Make<TXPRadioButton>(10, 10, 100, 17);
    auto* other = Make<TXPRadioButton>(10, 40, 100, 17);
    ShowWithFocusAway();
    const int y0 = 2;
    wintest::Image img = Grab(r);
    // The twelve corners of the ring get the full colour; the disc inside takes the box's colours.
    ExpectPixels(img,
                 {{13, y0 + 6, Hex(0x1C5180)}, {7, y0, Hex(0x1C5180)}, {1, y0 + 6, Hex(0x1C5180)},
                  {7, y0 + 12, Hex(0x1C5180)}, {12, y0 + 3, Hex(0x1C5180)}, {7, y0 + 6, Hex(0xF1F1EF)}},
                 "radio ring");
    EXPECT_NE(Rgb(img.Colour(9, 8)), "#A9DCA6");

    r->Checked = true;
    img = Grab(r);
    static const uint32_t dot[5][5] = {{0, 0xA9DCA6, 0x4DBF4A, 0xA0D29E, 0},
                                       {0xA9DCA6, 0x55D551, 0x42C33F, 0x2AA827, 0x9ACC98},
                                       {0x4DBF4A, 0x43C33F, 0x38B935, 0x22A220, 0x249624},
                                       {0xA0D29E, 0x29A826, 0x21A121, 0x139210, 0x98C997},
                                       {0, 0x9ACC98, 0x269623, 0x98C897, 0}};
    const int top = 6;  // (17 - 5) / 2
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 5; ++col)
            if (dot[row][col]) {
                EXPECT_EQ(Rgb(img.Colour(5 + col, top + row)), Rgb(Hex(dot[row][col]))) << row << "," << col;
            }
    EXPECT_NE(Rgb(img.Colour(5, top)), "#A9DCA6");  // corner cells are skipped

    // Checking the other one unchecks this one, and its dot goes.
    other->Checked = true;
    EXPECT_FALSE(r->Checked);
    EXPECT_NE(Rgb(Grab(r).Colour(7, 8)), "#38B935");

    r->Checked = true;
    r->Enabled = false;
    img = Grab(r);
    EXPECT_EQ(Rgb(img.Colour(7, 8)), "#C0BFB5");
    EXPECT_EQ(Rgb(img.Colour(6, 6)), "#D0CEC1");
    EXPECT_EQ(Rgb(img.Colour(7, y0)), "#CAC8BB");
}

TEST_F(XPButtons, CheckedPushRadioLooksPressed)
{
    auto* a = Make<TXPPushRadioButton>(10, 10, 75, 23);
    auto* b = Make<TXPPushRadioButton>(100, 10, 75, 23);
    std::vector<RECT> captions;
    a->OnDrawCaption = [&](TObject*, HDC, RECT* r) { captions.push_back(*r); };
    b->OnDrawCaption = [](TObject*, HDC, RECT*) {};
    ShowWithFocusAway();
    wintest::Image img = Grab(a);
    ExpectPixels(img, kNormal, "unchecked push radio");
    EXPECT_FALSE(captions.empty());
    a->Checked = true;
    ExpectPixels(Grab(a), kPressed, "checked push radio");
    wintest::MouseMove(a->Handle, 30, 12);
    ExpectPixels(Grab(a), kPressed, "checked push radio under the mouse");
    wintest::MouseLeave(a->Handle);
    wintest::Click(b->Handle, 30, 12);
    EXPECT_TRUE(b->Checked);
    EXPECT_FALSE(a->Checked);
    ExpectPixels(Grab(a), kNormal, "push radio unchecked by its sibling");
}

}  // namespace
