// Window frames: the non-client area, its painting, hit testing, cursors and
// the default move and size, on Qt's offscreen platform.
#include "platform/canvas/gdi.h"
#include "platform/testing.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

using namespace wintestfx;

namespace {

// The tests begin with a visible 400 by 300 top-level window and an empty g_log, so messages from
// making that window do not mix with those under test. A test sets g_handler to answer messages
// itself; returning nullopt leaves a message to the usual handling.
class Frames : public ::testing::Test {
protected:
    void SetUp() override
    {
        top = MakeTopLevel(400, 300);
        ShowWindow(top, SW_SHOW);
        g_log.clear();
    }
    void TearDown() override { Reset(); }
    // The given style is added to WS_CHILD | WS_VISIBLE, so the window is created already shown,
    // at a position counted from the client corner of top.
    HWND Child(DWORD exStyle, DWORD style, int x, int y, int w, int h)
    {
        return CreateWindowExA(exStyle, ClassName(), "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, top, nullptr,
                               nullptr, nullptr);
    }
    HWND top = nullptr;
};

// A client rectangle starts at 0, 0, so right and bottom can be read as width and height.
RECT ClientOf(HWND h)
{
    RECT r{};
    GetClientRect(h, &r);
    return r;
}

// This rectangle is in screen coordinates and includes the frame, so sizes need a subtraction.
RECT WindowOf(HWND h)
{
    RECT r{};
    GetWindowRect(h, &r);
    return r;
}

// The pointer at a screen position, as input to the window h (which may
// have moved since the last event).
void MoveTo(HWND h, int sx, int sy, unsigned held = MK_LBUTTON)
{
    POINT p{sx, sy};
    // The input helper wants client coordinates, and these change as the window is dragged. Screen
    // x 150 is client x 50 while the client starts at 100, but 20 once it has moved to 130, so the
    // conversion is made anew for each event.
    ScreenToClient(h, &p);
    wintest::MouseMove(h, p.x, p.y, held);
}
void UpAt(HWND h, int sx, int sy)
{
    POINT p{sx, sy};
    ScreenToClient(h, &p);
    wintest::MouseUp(h, p.x, p.y);
}

// Paints the client green.
std::optional<LRESULT> PaintGreen(HWND h, UINT m, WPARAM, LPARAM)
{
    if (m != WM_PAINT) return std::nullopt;
    PAINTSTRUCT ps;
    // BeginPaint also marks the area as painted; without it the window would stay invalid and
    // WM_PAINT would keep coming.
    HDC dc = BeginPaint(h, &ps);
    RECT r = ClientOf(h);
    HBRUSH b = CreateSolidBrush(RGB(0, 160, 0));
    FillRect(dc, &r, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
}

TEST_F(Frames, ClientEdgeIsASunkenFrameAndAnOwnNcPaintChangesOnlyTheOuterRing)
{
    g_handler = PaintGreen;
    HWND c = Child(WS_EX_CLIENTEDGE, 0, 10, 10, 100, 50);
    ASSERT_TRUE(c);
    // The client is known before WM_CREATE.
    EXPECT_EQ(Numbers(c, {WM_NCCALCSIZE, WM_CREATE}), (std::vector<UINT>{WM_NCCALCSIZE, WM_CREATE}));
    RECT rc = ClientOf(c);
    // The sunken edge takes 2 pixels on each side: 100 - 4 = 96 and 50 - 4 = 46.
    EXPECT_EQ(rc.right, 96);
    EXPECT_EQ(rc.bottom, 46);
    RECT wr = WindowOf(c);
    POINT origin{0, 0};
    ClientToScreen(c, &origin);
    EXPECT_EQ(origin.x - wr.left, 2);
    EXPECT_EQ(origin.y - wr.top, 2);
    EXPECT_EQ(wr.right - wr.left, 100);
    // WM_SIZE reports the client size, not the outer width of 100.
    EXPECT_EQ(LOWORD(Messages(c, {WM_SIZE}).back().lParam), 96);

    wintest::Image before;
    ASSERT_TRUE(wintest::GrabWholeWindow(c, &before));
    ASSERT_EQ(before.width, 100);
    ASSERT_EQ(before.height, 50);
    // The edge is two rings. Dark colours at the top left and light ones at the bottom right make
    // it look sunken; (0, 0) and (99, 49) lie on the outer ring, (1, 1) and (98, 48) on the inner
    // one. The client runs from (2, 2) to (97, 47).
    EXPECT_EQ(before.Colour(0, 0), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(before.Colour(1, 1), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(before.Colour(99, 49), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(before.Colour(98, 48), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(before.Colour(2, 2), RGB(0, 160, 0));
    EXPECT_EQ(before.Colour(97, 47), RGB(0, 160, 0));
    wintest::Image client;
    ASSERT_TRUE(wintest::GrabWindow(c, &client));
    EXPECT_EQ(client.width, 96);
    EXPECT_EQ(client.Colour(0, 0), RGB(0, 160, 0));

    // An own frame: one blue pixel ring on the window's device context.
    g_handler = [](HWND h, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
        if (m == WM_NCPAINT) {
            HDC dc = GetWindowDC(h);
            RECT r = WindowOf(h);
            // A window DC has its origin at the window's outer corner, so the screen rectangle is
            // shifted to start at 0, 0.
            RECT all{0, 0, r.right - r.left, r.bottom - r.top};
            HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
            FrameRect(dc, &all, b);
            DeleteObject(b);
            ReleaseDC(h, dc);
            // Returning 0 keeps the default frame painting out, so the inner ring has to survive
            // from the earlier paint.
            return 0;
        }
        return PaintGreen(h, m, w, l);
    };
    g_log.clear();
    // RDW_UPDATENOW has the painting done before the call returns, so the log and the picture can
    // be read straight away.
    RedrawWindow(c, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(Numbers(c, {WM_NCPAINT, WM_PAINT}), (std::vector<UINT>{WM_NCPAINT, WM_PAINT}));
    wintest::Image after;
    ASSERT_TRUE(wintest::GrabWholeWindow(c, &after));
    int ringBlue = 0, changedInside = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            bool ring = x == 0 || y == 0 || x == 99 || y == 49;
            if (ring) ringBlue += after.Colour(x, y) == RGB(0, 0, 255);
            else changedInside += after.Pixel(x, y) != before.Pixel(x, y);
        }
    // The ring is two rows of 100 pixels and two columns of 48, the corners being counted with the
    // rows: 296 in all.
    EXPECT_EQ(ringBlue, 2 * 100 + 2 * 48);
    EXPECT_EQ(changedInside, 0);
}

TEST_F(Frames, CalcSizeHitTestAndFrameChanges)
{
    // The left edge moved 5 pixels further in, as a skinned window does.
    g_handler = [](HWND h, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
        if (m != WM_NCCALCSIZE) return std::nullopt;
        // The default handling runs first and takes off the 2-pixel edge. Moving left by 5 more
        // puts the client at window x 7, which leaves 100 - 7 - 2 = 91 pixels of width.
        LRESULT r = DefWindowProcA(h, m, w, l);
        // lParam has two forms: a NCCALCSIZE_PARAMS when wParam is nonzero, otherwise a bare RECT.
        // In the first form rgrc[0] comes in as the new window rectangle and goes out as the
        // client.
        RECT* rc = w ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(l)->rgrc[0] : reinterpret_cast<RECT*>(l);
        rc->left += 5;
        return r;
    };
    HWND c = Child(WS_EX_CLIENTEDGE, 0, 10, 10, 100, 50);
    EXPECT_EQ(ClientOf(c).right, 91);
    // Resizing asks again, with the old and new rectangles.
    g_log.clear();
    MoveWindow(c, 10, 10, 120, 50, TRUE);
    // The same 9 pixels come off the new width: 120 - 9 = 111.
    EXPECT_EQ(ClientOf(c).right, 111);
    auto calc = Messages(c, {WM_NCCALCSIZE});
    ASSERT_EQ(calc.size(), 1u);
    EXPECT_EQ(calc[0].wParam, WPARAM(TRUE));
    EXPECT_EQ(Numbers(c, {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED}),
              (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED}));

    // Window x = 4 is frame: client x = 4 - 7. The pointer gets there first
    // (its move asks for the hit test too).
    wintest::MouseMove(c, 4 - 7, 20);
    // The log is cleared after the move, so the hit tests counted below belong to the press and
    // the release, one for each.
    g_log.clear();
    wintest::Click(c, 4 - 7, 20);
    EXPECT_EQ(Numbers(c, {WM_NCHITTEST, WM_NCLBUTTONDOWN, WM_NCLBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}),
              (std::vector<UINT>{WM_NCHITTEST, WM_NCLBUTTONDOWN, WM_NCHITTEST, WM_NCLBUTTONUP}));
    auto down = Messages(c, {WM_NCLBUTTONDOWN})[0];
    EXPECT_EQ(down.wParam, WPARAM(HTBORDER));
    RECT wr = WindowOf(c);
    EXPECT_EQ(GET_X_LPARAM(down.lParam), wr.left + 4);  // screen coordinates
    g_log.clear();
    // Client x 0 is window x 7, the first column past the frame, so the press is an ordinary
    // client one.
    wintest::Click(c, 0, 20);
    EXPECT_EQ(Numbers(c, {WM_NCLBUTTONDOWN, WM_LBUTTONDOWN}), (std::vector<UINT>{WM_LBUTTONDOWN}));
    EXPECT_EQ(GET_X_LPARAM(Messages(c, {WM_LBUTTONDOWN})[0].lParam), 0);

    // A style change applies with SWP_FRAMECHANGED.
    g_handler = nullptr;
    HWND t = Child(0, WS_THICKFRAME, 150, 10, 100, 50);
    // The sizing frame takes 4 pixels on each side: 100 - 8 = 92.
    EXPECT_EQ(ClientOf(t).right, 92);
    SetWindowLongPtrA(t, GWL_STYLE, GetWindowLongPtrA(t, GWL_STYLE) & ~WS_THICKFRAME);
    EXPECT_EQ(ClientOf(t).right, 92);
    g_log.clear();
    // The flags make the call ignore the zeros given for position and size, so the frame is worked
    // out again while the window stays where it is.
    SetWindowPos(t, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    EXPECT_EQ(Numbers(t, {WM_NCCALCSIZE}).size(), 1u);
    EXPECT_EQ(ClientOf(t).right, 100);
    EXPECT_EQ(ClientOf(t).bottom, 50);
    // WS_VISIBLE through the style shows and hides at once.
    SetWindowLongPtrA(t, GWL_STYLE, GetWindowLongPtrA(t, GWL_STYLE) & ~WS_VISIBLE);
    EXPECT_FALSE(IsWindowVisible(t));
    SetWindowLongPtrA(t, GWL_STYLE, GetWindowLongPtrA(t, GWL_STYLE) | WS_VISIBLE);
    EXPECT_TRUE(IsWindowVisible(t));
}

TEST_F(Frames, PointerAsksHitTestThenCursorThenGetsTheMouseMessage)
{
    HWND c = Child(0, 0, 20, 20, 100, 80);
    g_log.clear();
    wintest::MouseMove(c, 10, 10, 0);
    std::vector<std::pair<HWND, UINT>> order;
    // A null window collects the messages of both windows, which is what makes the order between
    // child and parent visible.
    for (auto& l : Messages(nullptr, {WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE})) order.push_back({l.hwnd, l.msg});
    // The child's default WM_SETCURSOR asks the parent first.
    EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{
                         {c, WM_NCHITTEST}, {c, WM_SETCURSOR}, {top, WM_SETCURSOR}, {c, WM_MOUSEMOVE}}));
    for (auto& l : Messages(nullptr, {WM_SETCURSOR})) {
        // The parent's copy of WM_SETCURSOR still names the child in wParam, so a parent can tell
        // which window the pointer is over.
        EXPECT_EQ(l.wParam, WPARAM(c));
        EXPECT_EQ(LOWORD(l.lParam), HTCLIENT);
        EXPECT_EQ(HIWORD(l.lParam), WM_MOUSEMOVE);
    }
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));  // the class cursor

    // A parent answering TRUE decides.
    g_handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (h == top && m == WM_SETCURSOR) {
            SetCursor(LoadCursorA(nullptr, IDC_HAND));
            // TRUE stops the child's default handling, which would otherwise go on to set the
            // class cursor over the hand.
            return TRUE;
        }
        return std::nullopt;
    };
    wintest::MouseMove(c, 11, 10, 0);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_HAND));

    // A sizing code: its cursor, and the move is a non-client one.
    g_handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (h == c && m == WM_NCHITTEST) return HTLEFT;
        return std::nullopt;
    };
    g_log.clear();
    // The point (2, 10) lies in the client of this frameless child. The hit-test answer alone
    // turns the move into a non-client one.
    wintest::MouseMove(c, 2, 10, 0);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_SIZEWE));
    EXPECT_EQ(Numbers(c, {WM_NCMOUSEMOVE, WM_MOUSEMOVE}), (std::vector<UINT>{WM_NCMOUSEMOVE}));
    EXPECT_EQ(Messages(c, {WM_NCMOUSEMOVE})[0].wParam, WPARAM(HTLEFT));
}

TEST_F(Frames, CaptionAndEdgeCodesMoveAndSizeWithinTheLimits)
{
    // The panel has no frame of its own; the handler makes its top 10 pixels a caption and its
    // right 5 pixels a sizing edge. The edge is tested first, so the top right corner sizes and
    // does not move.
    HWND panel = Child(0, 0, 50, 50, 100, 80);
    g_handler = [&](HWND h, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (h != panel) return std::nullopt;
        if (m == WM_NCHITTEST) {
            // WM_NCHITTEST carries screen coordinates, which must be converted before they are
            // compared with the client size.
            POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
            ScreenToClient(h, &p);
            if (p.x >= ClientOf(h).right - 5) return HTRIGHT;
            if (p.y < 10) return HTCAPTION;
            return HTCLIENT;
        }
        if (m == WM_GETMINMAXINFO) {
            auto* mm = reinterpret_cast<MINMAXINFO*>(l);
            // The structure arrives filled in, so setting the two widths leaves the height limits
            // as they were.
            mm->ptMinTrackSize.x = 60;
            mm->ptMaxTrackSize.x = 150;
            return 0;
        }
        return std::nullopt;
    };
    auto posInParent = [&] {
        RECT r = WindowOf(panel);
        POINT p{r.left, r.top};
        ScreenToClient(top, &p);
        return std::make_pair(int(p.x), int(p.y));
    };
    RECT start = WindowOf(panel);
    // The press at (20, 5) is on the caption. The last move ends 40 right and 25 below the old
    // corner, which is 20 and 20 from the grab point, so the panel goes from (50, 50) to (70, 70).
    wintest::MouseDown(panel, 20, 5);
    MoveTo(panel, start.left + 30, start.top + 15);
    MoveTo(panel, start.left + 40, start.top + 25);
    UpAt(panel, start.left + 40, start.top + 25);
    EXPECT_EQ(posInParent(), std::make_pair(70, 70));
    EXPECT_TRUE(Numbers(panel, {WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());
    EXPECT_EQ(Numbers(panel, {WM_NCLBUTTONDOWN, WM_SYSCOMMAND, WM_ENTERSIZEMOVE, WM_GETMINMAXINFO, WM_EXITSIZEMOVE}),
              (std::vector<UINT>{WM_NCLBUTTONDOWN, WM_SYSCOMMAND, WM_ENTERSIZEMOVE, WM_GETMINMAXINFO, WM_EXITSIZEMOVE}));
    EXPECT_EQ(Messages(panel, {WM_SYSCOMMAND})[0].wParam, WPARAM(SC_MOVE + HTCAPTION));

    // The right edge follows up to the largest and down to the smallest width.
    RECT r = WindowOf(panel);
    // At x 97 the press is inside the sizing strip, which starts at 95. Pulling 30 to the right
    // gives a width of 130; 200 would give 300 and is held at 150, and 200 to the left is held at
    // 60.
    wintest::MouseDown(panel, 97, 40);
    MoveTo(panel, r.left + 97 + 30, r.top + 40);
    EXPECT_EQ(WindowOf(panel).right - WindowOf(panel).left, 130);
    MoveTo(panel, r.left + 97 + 200, r.top + 40);
    EXPECT_EQ(WindowOf(panel).right - WindowOf(panel).left, 150);
    MoveTo(panel, r.left + 97 - 200, r.top + 40);
    UpAt(panel, r.left + 97 - 200, r.top + 40);
    EXPECT_EQ(WindowOf(panel).right - WindowOf(panel).left, 60);
    // The left edge stays put even when the pointer goes far past it.
    EXPECT_EQ(WindowOf(panel).left, r.left);
    // After the release the pointer is the panel's own again.
    g_log.clear();
    // The panel is now 60 wide, so its sizing strip starts at 55, and (20, 30) is plain client
    // below the caption.
    wintest::Click(panel, 20, 30);
    EXPECT_EQ(Numbers(panel, {WM_LBUTTONDOWN, WM_LBUTTONUP}), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

TEST_F(Frames, MoveByCaptionFromAMouseDownMovesAFramelessTopLevelWindow)
{
    HWND w = MakeTopLevel(200, 100, WS_POPUP);
    ShowWindow(w, SW_SHOW);
    g_handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (h == w && m == WM_LBUTTONDOWN) {
            // The capture is given up first so that the press does not keep the mouse tied to the
            // client while the move takes over.
            ReleaseCapture();
            // 0xF012 is SC_MOVE + HTCAPTION, a move by the caption for a window that has none. The
            // call has to return with the drag under way, because the moves that drive it come
            // from the test after MouseDown returns.
            SendMessageA(h, WM_SYSCOMMAND, 0xF012, 0);
            return 0;
        }
        return std::nullopt;
    };
    RECT before = WindowOf(w);
    wintest::MouseDown(w, 10, 10);
    MoveTo(w, before.left + 10 + 30, before.top + 10 + 20);
    UpAt(w, before.left + 10 + 30, before.top + 10 + 20);
    RECT after = WindowOf(w);
    EXPECT_EQ(after.left - before.left, 30);
    EXPECT_EQ(after.top - before.top, 20);
    EXPECT_EQ(after.right - after.left, 200);
}

TEST_F(Frames, CaptionedTopLevelWindowKeepsItsOuterSize)
{
    HWND w = CreateWindowExA(0, ClassName(), "t", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_TRUE(w);
    RECT wr = WindowOf(w), rc = ClientOf(w);
    EXPECT_EQ(wr.right - wr.left, 300);
    EXPECT_EQ(wr.bottom - wr.top, 200);
    // The frame comes off both sides, while the caption comes off the height once.
    EXPECT_EQ(rc.right, 300 - 2 * GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(rc.bottom, 200 - 2 * GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYCAPTION));
    auto size = Messages(w, {WM_SIZE}).back();
    EXPECT_EQ(LOWORD(size.lParam), rc.right);
    EXPECT_EQ(HIWORD(size.lParam), rc.bottom);
    // The frame the styles give, both ways.
    RECT adj = rc;
    // This goes the other way, from client to outer size. The rectangle starts at 0, 0 and its
    // left and top become negative, so the checks compare differences and not positions.
    AdjustWindowRectEx(&adj, WS_OVERLAPPEDWINDOW, FALSE, 0);
    EXPECT_EQ(adj.right - adj.left, 300);
    EXPECT_EQ(adj.bottom - adj.top, 200);
    // Moving keeps the size; the client stays inside.
    MoveWindow(w, 40, 50, 300, 200, TRUE);
    wr = WindowOf(w);
    EXPECT_EQ(wr.left, 40);
    EXPECT_EQ(wr.top, 50);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    // The client's corner lies one frame in from the left, and one frame plus the caption down
    // from the top.
    EXPECT_EQ(origin.x, 40 + GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(origin.y, 50 + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION));
    DestroyWindow(w);
}

}  // namespace
