// Input events turned into messages, painting through the backing image,
// pictures of windows and message boxes, on Qt's offscreen platform.
#include "platform/canvas/gdi.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "platform/testing.h"
#include "test_support.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

using namespace wintestfx;

namespace {

// Each test starts with a shown 200x150 top-level window and one 100x80 child whose client origin
// lies at (20, 30) in it. Tests send simulated input to a window, then read the shared log g_log
// back through Messages and Numbers, where a null window means every window. A test may set
// g_handler to see each message first: a returned value ends the handling there, nullopt lets the
// message go on.
class Input : public ::testing::Test {
protected:
    void SetUp() override
    {
        top = MakeTopLevel(200, 150);
        ShowWindow(top, SW_SHOW);
        child = MakeChild(top, 20, 30, 100, 80);
        // Must come last: showing the window already gave it the focus, and
        // FocusMessagesNameTheOtherWindow counts exactly four focus messages from here on.
        g_log.clear();
    }
    void TearDown() override { Reset(); }
    HWND top = nullptr;
    HWND child = nullptr;
};

// RunUntil takes a plain function and a void pointer, so the lambda may capture nothing and casts
// the pointer back to F. The pointer leads to this function's own copy of f, which lives until
// RunUntil returns.
template <class F>
bool WaitFor(F f, int ms = 5000)
{
    return wintest::RunUntil([](void* c) { return (*static_cast<F*>(c))(); }, &f, ms);
}

}  // namespace

TEST_F(Input, ClickOnAChildGivesButtonMessagesInItsClientCoordinates)
{
    wintest::Click(child, 10, 10);
    auto m = Messages(nullptr, {WM_LBUTTONDOWN, WM_LBUTTONUP});
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].hwnd, child);
    EXPECT_EQ(m[0].msg, WM_LBUTTONDOWN);
    EXPECT_EQ(GET_X_LPARAM(m[0].lParam), 10);
    EXPECT_EQ(GET_Y_LPARAM(m[0].lParam), 10);
    EXPECT_EQ(m[0].wParam & MK_LBUTTON, MK_LBUTTON);
    EXPECT_EQ(m[1].msg, WM_LBUTTONUP);
    // The wParam holds the buttons still down after the event, so the release no longer carries
    // MK_LBUTTON.
    EXPECT_EQ(m[1].wParam & MK_LBUTTON, 0);
    EXPECT_TRUE(Messages(top, {WM_LBUTTONDOWN}).empty());  // no propagation to the parent
    POINT p;
    GetCursorPos(&p);
    // GetCursorPos answers in screen coordinates, so the clicked client point is converted before
    // comparing.
    POINT expect{10, 10};
    ClientToScreen(child, &expect);
    EXPECT_EQ(p.x, expect.x);
    EXPECT_EQ(p.y, expect.y);

    g_log.clear();
    wintest::DoubleClick(child, 3, 4);
    // The second press arrives as WM_LBUTTONDBLCLK in place of a second WM_LBUTTONDOWN, and it
    // still gets its own release.
    EXPECT_EQ(Numbers(child, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
    g_log.clear();
    wintest::Click(child, 1, 2, wintest::Button::Right);
    EXPECT_EQ(Numbers(child, {WM_RBUTTONDOWN, WM_RBUTTONUP}), (std::vector<UINT>{WM_RBUTTONDOWN, WM_RBUTTONUP}));
    g_log.clear();
    // A move with the button down: Qt passes on no drag without its press.
    wintest::MouseDown(child, 7, 7);
    // Drops whatever the press logged, so the single move counted below is the one from (7, 7) to
    // (7, 8).
    g_log.clear();
    wintest::MouseMove(child, 7, 8);
    auto mv = Messages(child, {WM_MOUSEMOVE});
    ASSERT_EQ(mv.size(), 1u);
    EXPECT_EQ(mv[0].wParam, MK_LBUTTON);
    wintest::MouseUp(child, 7, 8);
    SetFocus(child);  // the wheel goes to the focus window
    wintest::Wheel(child, 5, 5, -120);
    auto wh = Messages(nullptr, {WM_MOUSEWHEEL});
    ASSERT_EQ(wh.size(), 2u);  // the child leaves it to the default procedure, which passes it up
    EXPECT_EQ(wh[0].hwnd, child);
    EXPECT_EQ(wh[1].hwnd, top);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wh[0].wParam), -120);
}

TEST_F(Input, CaptureSendsMouseMessagesToTheCapturingWindow)
{
    SetCapture(child);
    EXPECT_EQ(GetCapture(), child);
    wintest::MouseMove(top, 5, 5);
    auto m = Messages(nullptr, {WM_MOUSEMOVE});
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].hwnd, child);
    // The point (5, 5) of the top-level window is (-15, -25) in the child. Under capture negative
    // coordinates are normal, so they need the signed GET_X_LPARAM; LOWORD would read -15 as
    // 65521.
    EXPECT_EQ(GET_X_LPARAM(m[0].lParam), 5 - 20);
    EXPECT_EQ(GET_Y_LPARAM(m[0].lParam), 5 - 30);
    ReleaseCapture();
    EXPECT_EQ(Numbers(child, {WM_CAPTURECHANGED}).size(), 1u);
    wintest::MouseMove(top, 6, 6);
    // The log still holds the captured move, so only the last entry tells who got this one.
    EXPECT_EQ(Messages(nullptr, {WM_MOUSEMOVE}).back().hwnd, top);
}

TEST_F(Input, MouseLeaveComesOnceAfterTrackMouseEvent)
{
    wintest::MouseMove(child, 5, 5);
    TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_LEAVE, child, HOVER_DEFAULT};
    ASSERT_TRUE(TrackMouseEvent(&t));
    // Gives the event loop time to deliver a leave message that came too early.
    wintest::RunFor(20);
    EXPECT_TRUE(Messages(child, {WM_MOUSELEAVE}).empty());  // still inside
    wintest::MouseLeave(child);
    // One request yields one message: the first leave used it up, so this one adds nothing.
    wintest::MouseLeave(child);
    EXPECT_EQ(Messages(child, {WM_MOUSELEAVE}).size(), 1u);
    // Asked for while the pointer is elsewhere: comes at once.
    wintest::MouseMove(top, 1, 1);
    ASSERT_TRUE(TrackMouseEvent(&t));
    // The log was not cleared, so the count of 2 includes the leave from the first request.
    EXPECT_TRUE(WaitFor([&] { return Messages(child, {WM_MOUSELEAVE}).size() == 2; }));
}

TEST_F(Input, KeyPressGivesKeyDownThenCharWithKeyState)
{
    // GetKeyState sets the high bit while a key is down, which makes the SHORT negative. The
    // values are taken inside the handler because PressKey has released the key again by the time
    // it returns.
    SHORT shiftInHandler = 0, ctrlInHandler = 0;
    g_handler = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_KEYDOWN) {
            shiftInHandler = GetKeyState(VK_SHIFT);
            ctrlInHandler = GetKeyState(VK_CONTROL);
        }
        return std::nullopt;
    };
    wintest::PressKey(child, 'A');
    auto m = Messages(child, {WM_KEYDOWN, WM_CHAR, WM_KEYUP});
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].msg, WM_KEYDOWN);
    EXPECT_EQ(m[0].wParam, 'A');
    EXPECT_EQ(m[1].msg, WM_CHAR);
    EXPECT_EQ(m[1].wParam, 'a');
    EXPECT_EQ(m[2].msg, WM_KEYUP);
    EXPECT_GE(shiftInHandler, 0);

    // One key with its modifiers, the message its press must give, and the wParam of each WM_CHAR
    // in order; the list is empty for keys that type nothing. With Alt the characters are not
    // compared.
    struct Case {
        int vk;
        bool shift, ctrl, alt;
        UINT down;
        std::vector<WPARAM> chars;
    };
    const Case cases[] = {
        {'A', true, false, false, WM_KEYDOWN, {'A'}},
        {'C', false, true, false, WM_KEYDOWN, {3}},  // Ctrl+C is character 3
        {VK_RETURN, false, false, false, WM_KEYDOWN, {'\r'}},
        {VK_F5, false, false, false, WM_KEYDOWN, {}},
        {VK_LEFT, false, false, false, WM_KEYDOWN, {}},
        {VK_NUMPAD5, false, false, false, WM_KEYDOWN, {'5'}},
        {VK_OEM_PERIOD, false, false, false, WM_KEYDOWN, {'.'}},
        {'X', false, false, true, WM_SYSKEYDOWN, {}},
    };
    for (const Case& c : cases) {
        g_log.clear();
        wintest::KeyDown(child, c.vk, c.shift, c.ctrl, c.alt);
        auto d = Messages(child, {WM_KEYDOWN, WM_SYSKEYDOWN});
        ASSERT_EQ(d.size(), 1u) << c.vk;
        EXPECT_EQ(d[0].msg, c.down) << c.vk;
        EXPECT_EQ(d[0].wParam, WPARAM(c.vk)) << c.vk;
        std::vector<WPARAM> chars;
        for (auto& l : Messages(child, {WM_CHAR})) chars.push_back(l.wParam);
        if (!c.alt) {
            EXPECT_EQ(chars, c.chars) << c.vk;
        }
        // The handler records only on WM_KEYDOWN, so a WM_SYSKEYDOWN row sees the values of the
        // row before it. The Alt+X row passes because the row above holds no modifier; placed
        // after a Shift row it would fail.
        EXPECT_EQ(shiftInHandler < 0, c.shift && c.down == WM_KEYDOWN) << c.vk;
        EXPECT_EQ(ctrlInHandler < 0, c.ctrl && c.down == WM_KEYDOWN) << c.vk;
        wintest::KeyUp(child, c.vk, c.shift, c.ctrl, c.alt);
    }
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);  // released
    // The low bit is the toggle state, apart from the high bit that tells whether the key is held.
    EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 1, 1);  // keypad digits arrive only with Num Lock on
    wintest::SetKeyState(VK_NUMLOCK, false, false);
    EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 1, 0);
    wintest::SetKeyState(VK_NUMLOCK, false, true);
}

TEST_F(Input, TextFromAnInputMethodArrivesAsGbkBytes)
{
    wintest::TypeText(child, "\xD6\xD0\xCE\xC4");  // two Chinese characters
    std::vector<WPARAM> chars;
    for (auto& l : Messages(child, {WM_CHAR})) chars.push_back(l.wParam);
    // Each character is two bytes in GBK, and the window gets one WM_CHAR per byte, lead byte
    // first: two characters, four messages.
    EXPECT_EQ(chars, (std::vector<WPARAM>{0xD6, 0xD0, 0xCE, 0xC4}));
}

TEST_F(Input, FocusMessagesNameTheOtherWindow)
{
    HWND other = MakeChild(top, 0, 0, 10, 10);
    EXPECT_EQ(GetFocus(), top);  // the shown window took it
    SetFocus(child);
    SetFocus(other);
    EXPECT_EQ(GetFocus(), other);
    auto m = Messages(nullptr, {WM_SETFOCUS, WM_KILLFOCUS});
    // Two focus changes give two pairs: top loses and child gains, then child loses and other
    // gains. Each wParam names the window on the other side.
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].hwnd, top);
    EXPECT_EQ(m[0].msg, WM_KILLFOCUS);
    EXPECT_EQ(reinterpret_cast<HWND>(m[0].wParam), child);
    // Shifts the indexes down by one for the checks that follow.
    m.erase(m.begin());
    EXPECT_EQ(m[0].hwnd, child);
    EXPECT_EQ(m[0].msg, WM_SETFOCUS);
    EXPECT_EQ(reinterpret_cast<HWND>(m[0].wParam), top);
    EXPECT_EQ(m[1].hwnd, child);
    EXPECT_EQ(m[1].msg, WM_KILLFOCUS);
    EXPECT_EQ(reinterpret_cast<HWND>(m[1].wParam), other);
    EXPECT_EQ(m[2].hwnd, other);
    EXPECT_EQ(reinterpret_cast<HWND>(m[2].wParam), child);
}

TEST_F(Input, ResizeAndUserCloseReachTheProcedure)
{
    MoveWindow(child, 0, 0, 60, 40, TRUE);
    auto s = Messages(child, {WM_SIZE});
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(LOWORD(s[0].lParam), 60);
    EXPECT_EQ(HIWORD(s[0].lParam), 40);
    MoveWindow(child, 5, 5, 60, 40, TRUE);
    EXPECT_EQ(Messages(child, {WM_SIZE}).size(), 1u);  // same size: no second WM_SIZE
    // Both calls changed the position, (20, 30) to (0, 0) to (5, 5), though only the first changed
    // the size.
    EXPECT_EQ(Messages(child, {WM_MOVE}).size(), 2u);

    bool refuse = true;
    g_handler = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // Answering here keeps WM_CLOSE from the default procedure, which would destroy the
        // window. The flag is captured by reference, so clearing it below lets the next close
        // through.
        if (m == WM_CLOSE && refuse) return 0;
        return std::nullopt;
    };
    wintest::CloseByUser(top);
    EXPECT_EQ(Messages(top, {WM_CLOSE}).size(), 1u);
    EXPECT_TRUE(IsWindow(top));
    refuse = false;
    wintest::CloseByUser(top);
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
}

namespace {
HBRUSH g_blue;
}

TEST_F(Input, PaintingAndDrawingOutsidePaintingShowInThePicture)
{
    g_blue = CreateSolidBrush(RGB(0, 0, 255));
    std::vector<RECT> painted;
    g_handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_PAINT || h != child) return std::nullopt;
        PAINTSTRUCT ps;
        // BeginPaint also validates the update region; without it the window would stay invalid
        // and WM_PAINT would keep coming.
        HDC dc = BeginPaint(h, &ps);
        painted.push_back(ps.rcPaint);
        RECT r;
        GetClientRect(h, &r);
        FillRect(dc, &r, g_blue);  // clipped to the update region
        EndPaint(h, &ps);
        return 0;
    };
    // The first paint comes by itself.
    EXPECT_TRUE(WaitFor([&] { return !painted.empty(); }));
    EXPECT_EQ(painted[0].right, 100);
    EXPECT_EQ(painted[0].bottom, 80);

    // Outside painting: a red bar through GetDC.
    HDC dc = GetDC(child);
    ASSERT_TRUE(dc);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT bar{10, 10, 30, 20};
    EXPECT_TRUE(FillRect(dc, &bar, red));
    EXPECT_EQ(GetPixel(dc, 15, 15), RGB(255, 0, 0));
    ReleaseDC(child, dc);
    DeleteObject(red);

    testing_support::TempTree tree;
    std::string png = tree.Path("child.png");
    // The picture is of the top-level window, so child points are shifted by (20, 30): the bar's
    // pixel (15, 15) is found at (35, 45).
    ASSERT_TRUE(wintest::SaveWindowPng(top, png));
    wintest::Image img;
    ASSERT_TRUE(wintest::LoadPng(png, &img));
    EXPECT_EQ(img.width, 200);
    EXPECT_EQ(img.height, 150);
    EXPECT_EQ(img.Colour(20 + 15, 30 + 15), RGB(255, 0, 0));  // the bar, in the child
    EXPECT_EQ(img.Colour(20 + 50, 30 + 50), RGB(0, 0, 255));  // the child's painting
    EXPECT_EQ(img.Colour(20 + 29, 30 + 19), RGB(255, 0, 0));  // right and bottom exclusive
    EXPECT_EQ(img.Colour(20 + 30, 30 + 20), RGB(0, 0, 255));

    // Invalidation collects rectangles into one paint; UpdateWindow paints at once.
    painted.clear();
    RECT a{0, 0, 10, 10}, b{50, 40, 60, 50};
    InvalidateRect(child, &a, FALSE);
    InvalidateRect(child, &b, FALSE);
    UpdateWindow(child);
    ASSERT_EQ(painted.size(), 1u);
    // rcPaint is the box around both rectangles, (0, 0) to (60, 50), while drawing is clipped to
    // the rectangles themselves. That is why the bar, inside the box, survives.
    EXPECT_EQ(painted[0].left, 0);
    EXPECT_EQ(painted[0].right, 60);
    EXPECT_EQ(painted[0].bottom, 50);
    UpdateWindow(child);
    EXPECT_EQ(painted.size(), 1u);  // nothing left to paint
    wintest::Image grabbed;
    ASSERT_TRUE(wintest::GrabWindow(child, &grabbed));
    EXPECT_EQ(grabbed.Colour(15, 15), RGB(255, 0, 0));  // the bar lay outside both rectangles
    EXPECT_EQ(grabbed.Colour(5, 5), RGB(0, 0, 255));

    // No rectangle and no region means the whole client area, so this paint covers the bar drawn
    // through GetDC.
    RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(painted.size(), 2u);
    ASSERT_TRUE(wintest::GrabWindow(child, &grabbed));
    EXPECT_EQ(grabbed.Colour(15, 15), RGB(0, 0, 255));
    DeleteObject(g_blue);
}

TEST_F(Input, TextOutAndExtentsUseTheSelectedFont)
{
    HDC dc = GetDC(child);
    SIZE small, big;
    // The length counts bytes, not characters: 4 is two characters.
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "\xD6\xD0\xCE\xC4", 4, &small));
    // A negative height asks for the character height, here 24 pixels, rather than the cell
    // height.
    HFONT font = CreateFontA(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, FF_SWISS, "\xCB\xCE\xCC\xE5");
    HGDIOBJ old = SelectObject(dc, font);
    ASSERT_TRUE(old);
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "\xD6\xD0\xCE\xC4", 4, &big));
    EXPECT_GT(small.cx, 0);
    EXPECT_GT(big.cx, small.cx);
    EXPECT_GT(big.cy, small.cy);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 128, 0));
    RECT white{0, 0, 100, 80};
    HBRUSH w = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &white, w);
    ASSERT_TRUE(TextOutA(dc, 0, 0, "\xD6\xD0", 2));
    int green = 0;
    // The extent in big was measured for two characters and one is drawn, so half its width is
    // searched. Any pixel that is not white counts, since smoothed edges need not be pure green.
    for (int y = 0; y < big.cy; ++y)
        for (int x = 0; x < big.cx / 2; ++x)
            if (GetPixel(dc, x, y) != RGB(255, 255, 255)) ++green;
    EXPECT_GT(green, 10);
    // The old font goes back before the DC is released and the new one deleted, as a font must not
    // be deleted while selected.
    EXPECT_EQ(SelectObject(dc, old), font);
    ReleaseDC(child, dc);
    DeleteObject(font);
    DeleteObject(w);
    EXPECT_FALSE(DeleteObject(w));
}

TEST(MessageBox, AnswererSeesGbkTextCaptionAndFlags)
{
    std::vector<MessageBoxCall> calls;
    SetMessageBoxAnswerer([&](const MessageBoxCall& c) {
        calls.push_back(c);
        // The type is only part of the flags, so the mask strips the icon, default-button and
        // topmost bits before comparing.
        return (c.flags & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
    });
    EXPECT_EQ(MessageBoxA(nullptr, "网络窗口初始化失败。  ", "错误", MB_TOPMOST | MB_ICONERROR),
              IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "?", "确认", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDYES);
    // The answerer above writes to the local calls, so it must not stay installed after this test.
    testing_support::FailOnMessageBox();
    ASSERT_EQ(calls.size(), 2u);
    // Literals of the tests are GBK, as the system's texts.
    EXPECT_EQ(calls[0].text, "网络窗口初始化失败。  ") << testing_support::Readable(calls[0].text);
    // Written out as bytes, this proves the encoding; comparing two literals of one source file
    // would succeed in any.
    EXPECT_EQ(testing_support::Hex(calls[0].caption), "B4 ED CE F3");
    EXPECT_EQ(calls[0].flags, MB_TOPMOST | MB_ICONERROR);
    EXPECT_EQ(calls[1].flags & MB_DEFMASK, MB_DEFBUTTON2);
}
