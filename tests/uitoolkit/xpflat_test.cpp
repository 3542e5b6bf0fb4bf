// The flat-frame family: the price edit's character filter and the date
// field's separators under real keys, the list box's raw owner drawing and
// scroll events, and the frames.
#include "platform/testing.h"
#include "platform/windows/controls.h"
#include "platform/windows/keys.h"
#include "uitoolkit/xpflat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// COLORREF keeps red in its lowest byte, so the three getters put the channels back into the usual
// order: RGB(127, 157, 185) becomes "#7F9DB9". Comparing strings makes a failed check print
// readable colours.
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
        ClientWidth = 300;
        ClientHeight = 200;
        BorderStyle = bsNone;
    }
};

// Each test starts with a new, still hidden form. Controls come from Make, are set up by the test,
// and appear when it calls Show. TearDown deletes only the form.
class XPFlat : public ::testing::Test {
protected:
    void SetUp() override { form = NewForm<THostForm>(Application); }
    void TearDown() override { delete form; }
    template <class T>
    T* Make(int x, int y, int w, int h)
    {
        // The form is passed as owner, so deleting it frees the control too; a test must not
        // delete what Make returns.
        T* c = new T(form);
        c->Parent = form;
        c->SetBounds(x, y, w, h);
        return c;
    }
    THostForm* form = nullptr;
};

TEST_F(XPFlat, PriceEditCharacterTable)
{
    auto* e = Make<TXPPriceEdit>(10, 10, 100, 21);
    form->Show();
    e->SetFocus();
    HWND h = e->Handle;
    // One row is one key press: the text and selection before it, the key, and the whole text
    // expected after it. In the last row the selection covers the "2" of "12", so '7' replaces it
    // and gives "17".
    struct Case {
        const char* text;
        int selStart, selLength;
        int vk;
        bool shift;
        const char* expected;
    } cases[] = {
        {"12", 2, 0, '5', false, "125"},
        {"12", 2, 0, VK_OEM_PERIOD, false, "12."},
        {"1.2", 3, 0, VK_OEM_PERIOD, false, "1.2"},  // a second '.'
        {"1.2", 0, 3, VK_OEM_PERIOD, false, "1.2"},  // even when the first would be replaced
        {"", 0, 0, VK_OEM_MINUS, false, "-"},
        {"-5", 0, 0, VK_OEM_MINUS, false, "--5"},    // at position 0, whatever follows
        {"5", 1, 0, VK_OEM_MINUS, false, "5"},       // anywhere else refused
        {"55", 0, 2, VK_OEM_MINUS, false, "55"},     // not with a selection
        {"12", 2, 0, 'A', false, "12"},
        {"12", 2, 0, VK_OEM_PLUS, true, "12"},       // '+'
        {"12", 2, 0, VK_SPACE, false, "12"},
        {"12", 2, 0, VK_BACK, false, "1"},
        {"12", 1, 1, '7', false, "17"},
    };
    for (const Case& c : cases) {
        // The order matters: new text resets the selection, and setting SelStart collapses it to a
        // caret, so SelLength has to come last.
        e->Text = c.text;
        e->SelStart = c.selStart;
        e->SelLength = c.selLength;
        wintest::PressKey(h, c.vk, c.shift);
        EXPECT_EQ(std::string(e->Text.c_str()), c.expected) << "\"" << c.text << "\" key " << c.vk;
    }
    // A long text with its '.' beyond the first 63 characters takes another.
    e->Text = std::string(70, '1').append(".").c_str();
    // With the caret at 0 the new '.' goes in front, while the old one sits at index 70.
    e->SelStart = 0;
    e->SelLength = 0;
    wintest::PressKey(h, VK_OEM_PERIOD);
    EXPECT_EQ(std::string(e->Text.c_str()), "." + std::string(70, '1') + ".");
}

TEST_F(XPFlat, DateFieldTurnsSeparatorsIntoDashes)
{
    auto* p = Make<TXPDateTimePicker>(10, 10, 100, 21);
    form->Show();
    HWND edit = p->EditWindow();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(GetWindowLongPtrA(edit, GWL_ID), TXPDateTimePicker::kEditId);
    RECT er;
    GetWindowRect(edit, &er);
    EXPECT_EQ(er.right - er.left, 88);  // W - 12
    EXPECT_EQ(er.bottom - er.top, 17);  // H - 4

    // Focus on the field goes on to its edit, with the text selected.
    SetWindowTextA(edit, "old");
    p->SetFocus();
    EXPECT_EQ(GetFocus(), edit);
    // The first digit replaces the selected "old". Of the fourteen keys only 'A' is dropped: '/',
    // '.', '\' and ',' each arrive as '-', and '-' stays itself, which leaves the thirteen
    // characters expected below.
    for (int vk : std::initializer_list<int>{'2', '0', '2', '4', VK_OEM_2 /* '/' */, '0', '5', VK_OEM_PERIOD, '0', '1', 'A', VK_OEM_5 /* '\' */,
                   VK_OEM_COMMA, VK_OEM_MINUS})
        wintest::PressKey(edit, vk);
    char text[64] = {};
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "2024-05-01---");
    wintest::PressKey(edit, VK_BACK);
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "2024-05-01--");

    // Keys that reach the field itself go on to its edit.
    SendMessageA(edit, EM_SETSEL, 0, 0);
    p->Perform(WM_KEYDOWN, VK_END, 0);
    // EM_GETSEL returns the selection's start in the low word and its end in the high word. Twelve
    // characters are left after the backspace, so both are 12: an empty selection at the end.
    EXPECT_EQ(SendMessageA(edit, EM_GETSEL, 0, 0), MAKELPARAM(12, 12));

    // The frame: one pixel of the frame colour around the window.
    wintest::Image img;
    // The picture is in window coordinates and the field is 100 by 21, so (99, 20) is the bottom
    // right corner.
    ASSERT_TRUE(wintest::GrabWholeWindow(p->Handle, &img));
    EXPECT_EQ(Rgb(img.Colour(0, 0)), "#7F9DB9");
    EXPECT_EQ(Rgb(img.Colour(99, 20)), "#7F9DB9");
    EXPECT_EQ(Rgb(img.Colour(50, 0)), "#7F9DB9");
}

TEST_F(XPFlat, ListBoxRawOwnerDrawingAndScrollEvents)
{
    // Two list boxes with the same items and the same handlers, differing in style: any event from
    // the plain one would show up as a wrong count.
    auto* drawn = Make<TXPListBox>(10, 10, 100, 80);
    drawn->Style = lbOwnerDrawFixed;
    drawn->ItemHeight = 16;
    auto* plain = Make<TXPListBox>(120, 10, 100, 80);
    for (auto* l : {drawn, plain})
        for (const char* s : {"甲", "乙", "丙"}) l->Items->Add(s);
    // Both list boxes write to these two vectors: drawn2 gets the indexes from OnDrawItem2, drawn1
    // those from OnDrawItem.
    std::vector<int> drawn2, drawn1;
    for (auto* l : {drawn, plain}) {
        // The list box pointer is captured by value because the loop variable ends before the
        // handlers run.
        l->OnDrawItem2 = [&, l](TObject* sender, HDC dc, int index, const TRect& r, TOwnerDrawState) {
            EXPECT_EQ(sender, l);
            drawn2.push_back(index);
            // The green depends on the index (40, 80, 120), so a single pixel tells which item was
            // drawn there.
            HBRUSH b = CreateSolidBrush(RGB(0, 40 * (index + 1), 0));
            FillRect(dc, &r, b);
            DeleteObject(b);
        };
        l->OnDrawItem = [&](TWinControl*, int index, const TRect&, TOwnerDrawState) { drawn1.push_back(index); };
    }
    form->Show();
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(drawn->Handle, &img));
    EXPECT_EQ(drawn1.size(), 0u);
    ASSERT_GE(drawn2.size(), 3u);
    // Item 1 was filled with green 40 * 2 = 80; the pixel is read 5 in from the corner of the
    // rectangle the list box reports for it.
    TRect r1 = drawn->ItemRect(1);
    EXPECT_EQ(img.Colour(r1.left + 5, r1.top + 5), RGB(0, 80, 0));
    // The standard style draws its own items: neither event.
    ASSERT_TRUE(wintest::GrabWindow(plain->Handle, &img));
    for (int i : drawn2) EXPECT_LT(i, 3);
    // The count is taken before the plain list box is made to repaint, so an event from that paint
    // would raise it.
    size_t before = drawn2.size();
    plain->Invalidate();
    ASSERT_TRUE(wintest::GrabWindow(plain->Handle, &img));
    EXPECT_EQ(drawn2.size(), before);
    EXPECT_EQ(drawn1.size(), 0u);

    // Without OnDrawItem2 the class library's owner drawing runs as usual.
    drawn->OnDrawItem2 = nullptr;
    // Without this the last picture could stay valid, no item would be drawn and drawn1 would stay
    // empty.
    drawn->Invalidate();
    ASSERT_TRUE(wintest::GrabWindow(drawn->Handle, &img));
    EXPECT_FALSE(drawn1.empty());

    std::vector<std::pair<UINT, UINT>> h, v;
    plain->OnHScroll = [&](TObject*, UINT code, UINT pos) { h.emplace_back(code, pos); };
    plain->OnVScroll = [&](TObject*, UINT code, UINT pos) { v.emplace_back(code, pos); };
    // The scroll code is packed in the low word and the position in the high word, so the handler
    // should receive SB_THUMBTRACK and 7 as separate arguments.
    plain->Perform(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 7), 0);
    plain->Perform(WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), 0);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0], std::make_pair(UINT(SB_THUMBTRACK), 7u));
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0], std::make_pair(UINT(SB_LINERIGHT), 0u));
}

TEST_F(XPFlat, FramesAfterTheStandardNonClientPainting)
{
    auto* e = Make<TXPEdit>(10, 10, 100, 21);
    // Yellow tells the ring painted in the edit's own colour from a plain white one.
    e->Color = clYellow;
    auto* m = Make<TXPMemo>(10, 40, 100, 60);
    form->Show();
    EXPECT_TRUE(GetWindowLongPtrA(m->Handle, GWL_EXSTYLE) & WS_EX_STATICEDGE);
    EXPECT_FALSE(GetWindowLongPtrA(m->Handle, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_FALSE(GetWindowLongPtrA(e->Handle, GWL_EXSTYLE) & WS_EX_STATICEDGE);  // the edit keeps its own edge

    auto frame = [](TControl* c) {
        // A wParam of 1 asks for the whole frame to be repainted, not just a region of it.
        c->Perform(WM_NCPAINT, 1, 0);
        // A window DC starts at the window's corner, not the client area's, so the frame lies at
        // (0, 0) and the picture is the full 100 pixels wide.
        HDC dc = GetWindowDC(c->Handle);
        wintest::Image img;
        EXPECT_TRUE(wintest::GrabDC(dc, &img));
        ReleaseDC(c->Handle, dc);
        return img;
    };
    wintest::Image img = frame(e);
    ASSERT_EQ(img.width, 100);
    EXPECT_EQ(Rgb(img.Colour(0, 0)), "#7F9DB9");
    EXPECT_EQ(Rgb(img.Colour(99, 20)), "#7F9DB9");
    EXPECT_EQ(Rgb(img.Colour(1, 1)), "#FFFF00");  // a ring of the edit's own colour, not white
    EXPECT_EQ(Rgb(img.Colour(98, 10)), "#FFFF00");
    img = frame(m);
    EXPECT_EQ(Rgb(img.Colour(0, 30)), "#7F9DB9");
    EXPECT_EQ(Rgb(img.Colour(99, 59)), "#7F9DB9");
}

TEST_F(XPFlat, ScrollBarPaintedByItsOwner)
{
    auto* s = Make<TVemoScrollBar>(10, 10, 120, 16);
    std::vector<RECT> draws;
    s->OnDraw = [&](TObject* sender, HDC dc, RECT* r) {
        EXPECT_EQ(sender, s);
        draws.push_back(*r);
        HBRUSH b = CreateSolidBrush(RGB(200, 0, 0));
        FillRect(dc, r, b);
        DeleteObject(b);
    };
    form->Show();
    // Marks the whole client area for painting without asking for an erase, so the handler should
    // be given the full rectangle.
    InvalidateRect(s->Handle, nullptr, FALSE);
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(s->Handle, &img));
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(TRect(draws.back()), TRect(0, 0, 120, 16));
    // A result of 1 tells Windows that the background is dealt with, so no default erase comes
    // before the owner's drawing.
    EXPECT_EQ(s->Perform(WM_ERASEBKGND, 0, 0), 1);
    HDC dc = GetDC(s->Handle);
    // Read from the window's own DC, at the middle of the 120 by 16 bar, so the owner's red is
    // checked apart from the grabbed picture.
    EXPECT_EQ(GetPixel(dc, 60, 8), RGB(200, 0, 0));
    ReleaseDC(s->Handle, dc);
}

}  // namespace
