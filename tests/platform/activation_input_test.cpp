// Activation, where the wheel goes, input that code posts to stock controls,
// keys the message filter clears, and the pointer calls, on Qt's offscreen
// platform.
#include "platform/canvas/gdi.h"
#include "platform/system/clock.h"
#include "platform/windows/controls.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "platform/testing.h"
#include "platform/testing_screen.h"
#include "test_support.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

using namespace wintestfx;

namespace {

class Activation : public ::testing::Test {
protected:
    void TearDown() override { Reset(); }
};

TEST_F(Activation, SwitchingTellsBothWindowsNamingTheOther)
{
    HWND a = MakeTopLevel(100, 80);
    HWND b = MakeTopLevel(100, 80);
    g_log.clear();
    ShowWindow(a, SW_SHOW);
    EXPECT_EQ(GetActiveWindow(), a);
    ShowWindow(b, SW_SHOW);
    EXPECT_EQ(GetActiveWindow(), b);
    SetActiveWindow(a);
    std::vector<std::tuple<HWND, WORD, HWND>> seen;
    for (auto& l : Messages(nullptr, {WM_ACTIVATE}))
        seen.emplace_back(l.hwnd, LOWORD(l.wParam), reinterpret_cast<HWND>(l.lParam));
    auto tail = std::vector<std::tuple<HWND, WORD, HWND>>(seen.end() - 4, seen.end());
    EXPECT_EQ(tail, (std::vector<std::tuple<HWND, WORD, HWND>>{
                        {a, WA_INACTIVE, b}, {b, WA_ACTIVE, a}, {b, WA_INACTIVE, a}, {a, WA_ACTIVE, b}}));
    // Activating the active window again says nothing.
    g_log.clear();
    SetActiveWindow(a);
    EXPECT_TRUE(Messages(nullptr, {WM_ACTIVATE}).empty());

    // A click in the inactive window asks it; MA_NOACTIVATE keeps the other active.
    bool refuse = true;
    g_handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (h == b && m == WM_MOUSEACTIVATE && refuse) return MA_NOACTIVATE;
        return std::nullopt;
    };
    g_log.clear();
    wintest::Click(b, 5, 5);
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(Numbers(b, {WM_MOUSEACTIVATE, WM_LBUTTONDOWN}), (std::vector<UINT>{WM_MOUSEACTIVATE, WM_LBUTTONDOWN}));
    auto ma = Messages(b, {WM_MOUSEACTIVATE})[0];
    EXPECT_EQ(reinterpret_cast<HWND>(ma.wParam), b);
    EXPECT_EQ(LOWORD(ma.lParam), HTCLIENT);
    EXPECT_EQ(HIWORD(ma.lParam), WM_LBUTTONDOWN);
    refuse = false;
    g_log.clear();
    wintest::Click(b, 5, 5);
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(LOWORD(Messages(b, {WM_ACTIVATE})[0].wParam), WA_CLICKACTIVE);
    // Hiding the active window leaves none active (it has no owner): the
    // program goes to the background.
    g_log.clear();
    ShowWindow(b, SW_HIDE);
    ShowWindow(a, SW_HIDE);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    auto app = Messages(a, {WM_ACTIVATEAPP});
    ASSERT_FALSE(app.empty());
    EXPECT_EQ(app.back().wParam, WPARAM(FALSE));
}

TEST_F(Activation, TheFocusReturnsToWhereItWasWhenTheWindowIsActivatedAgain)
{
    HWND a = MakeTopLevel(200, 100);
    HWND b = MakeTopLevel(200, 100);
    HWND a1 = MakeChild(a, 0, 0, 50, 50);
    HWND a2 = MakeChild(a, 60, 0, 50, 50);
    HWND b1 = MakeChild(b, 0, 0, 50, 50);
    ShowWindow(a, SW_SHOW);
    EXPECT_EQ(GetFocus(), a);  // nothing inside had it: the window itself
    SetFocus(a2);
    ShowWindow(b, SW_SHOW);
    EXPECT_EQ(GetFocus(), b);
    SetFocus(b1);
    g_log.clear();
    SetActiveWindow(a);
    EXPECT_EQ(GetFocus(), a2);
    auto set = Messages(a2, {WM_SETFOCUS});
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(reinterpret_cast<HWND>(set[0].wParam), b1);
    SetActiveWindow(b);
    EXPECT_EQ(GetFocus(), b1);

    // SetFocus into the inactive window goes straight there: the window it
    // had before does not get the focus on the way.
    g_log.clear();
    SetFocus(a1);
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), a1);
    EXPECT_TRUE(Messages(a2, {WM_SETFOCUS}).empty());
    EXPECT_TRUE(Messages(a, {WM_SETFOCUS}).empty());

    // A window that can no longer take it: the activated window itself.
    SetActiveWindow(b);
    ShowWindow(a1, SW_HIDE);
    SetActiveWindow(a);
    EXPECT_EQ(GetFocus(), a);
    SetFocus(a2);
    SetActiveWindow(b);
    DestroyWindow(a2);
    SetActiveWindow(a);
    EXPECT_EQ(GetFocus(), a);

    // A procedure that answers WM_ACTIVATE itself takes the focus itself.
    SetFocus(b1);
    g_handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (h == a && m == WM_ACTIVATE) return 0;
        return std::nullopt;
    };
    g_log.clear();
    SetActiveWindow(a);
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_TRUE(Messages(a, {WM_SETFOCUS}).empty());
}

TEST_F(Activation, TheWheelGoesToTheFocusWindowThenItsParents)
{
    HWND top = MakeTopLevel(300, 200);
    ShowWindow(top, SW_SHOW);
    HWND a = MakeChild(top, 0, 0, 100, 100);
    HWND b = MakeChild(top, 150, 0, 100, 100);
    SetFocus(a);
    g_log.clear();
    wintest::Wheel(b, 10, 10, 120);
    std::vector<HWND> got;
    for (auto& l : Messages(nullptr, {WM_MOUSEWHEEL})) got.push_back(l.hwnd);
    EXPECT_EQ(got, (std::vector<HWND>{a, top}));
    // Taken by the focus window: goes no further.
    g_handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (h == a && m == WM_MOUSEWHEEL) return 0;
        return std::nullopt;
    };
    g_log.clear();
    wintest::Wheel(b, 10, 10, -120);
    ASSERT_EQ(Messages(nullptr, {WM_MOUSEWHEEL}).size(), 1u);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(Messages(nullptr, {WM_MOUSEWHEEL})[0].wParam), -120);
}

class StockInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterStandardControls();
        top = MakeTopLevel(300, 200);
        ShowWindow(top, SW_SHOW);
        edit = CreateWindowExA(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE, 10, 10, 150, 22, top, nullptr, nullptr, nullptr);
        ASSERT_TRUE(edit);
        SetFocus(edit);
    }
    void TearDown() override
    {
        for (int id : filters) RemoveMessageFilter(id);
        Reset();
    }
    std::string Text()
    {
        char buf[64];
        GetWindowTextA(edit, buf, sizeof buf);
        return buf;
    }
    HWND top = nullptr;
    HWND edit = nullptr;
    std::vector<int> filters;
};

TEST_F(StockInput, PostedCharactersAndKeysReachTheEdit)
{
    PostMessageA(edit, WM_CHAR, 'A', 1);
    PostMessageA(edit, WM_CHAR, 0xD6, 1);  // GBK lead byte of the character below
    PostMessageA(edit, WM_CHAR, 0xD0, 1);
    wintest::RunFor(20);
    EXPECT_EQ(Text(), "A\xD6\xD0");
    SendMessageA(edit, EM_SETSEL, 0, 0);
    PostMessageA(edit, WM_KEYDOWN, VK_END, 1);
    wintest::RunFor(20);
    LRESULT sel = SendMessageA(edit, EM_GETSEL, 0, 0);
    EXPECT_EQ(LOWORD(sel), 3);
    EXPECT_EQ(HIWORD(sel), 3);
    // Sent messages too.
    SendMessageA(edit, WM_CHAR, 'b', 1);
    EXPECT_EQ(Text(), "A\xD6\xD0" "b");
    SendMessageA(edit, WM_CHAR, 8, 1);  // backspace
    EXPECT_EQ(Text(), "A\xD6\xD0");
}

TEST_F(StockInput, AKeyTheFilterClearsIsConsumed)
{
    filters.push_back(AddMessageFilter([](MSG* m) {
        if (m->message == WM_KEYDOWN && m->wParam == '5') m->wParam = 0;
        return false;
    }));
    wintest::PressKey(edit, '5');
    wintest::PressKey(edit, '6');
    EXPECT_EQ(Text(), "6");
    // A filter that takes the key consumes it as well.
    filters.push_back(AddMessageFilter([](MSG* m) { return m->message == WM_KEYDOWN && m->wParam == '7'; }));
    wintest::PressKey(edit, '7');
    wintest::PressKey(edit, '8');
    EXPECT_EQ(Text(), "68");
}

}  // namespace

namespace {

class Pointer : public ::testing::Test {
protected:
    void SetUp() override
    {
        top = MakeTopLevel(300, 200);
        ShowWindow(top, SW_SHOW);
        child = MakeChild(top, 20, 30, 100, 80);
        other = MakeChild(top, 150, 30, 100, 80);
        g_log.clear();
    }
    void TearDown() override
    {
        ClipCursor(nullptr);
        Reset();
    }
    HWND top = nullptr, child = nullptr, other = nullptr;
};

TEST_F(Pointer, HoverComesAfterRestAndLeaveWhenEnteringAChild)
{
    wintest::MouseMove(child, 10, 10);
    wintest::RunFor(50);
    TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_HOVER, child, 400};
    // Half the time at rest, then a move. A machine that stalls past the
    // whole time in between may rightly deliver the hover first: then it
    // must not have come early, and the step is tried again.
    bool movedInTime = false;
    for (int attempt = 0; attempt < 5 && !movedInTime; ++attempt) {
        g_log.clear();
        const DWORD asked = GetTickCount();
        ASSERT_TRUE(TrackMouseEvent(&t));
        wintest::RunFor(200);
        if (Messages(child, {WM_MOUSEHOVER}).empty()) {
            movedInTime = true;
        } else {
            EXPECT_GE(GetTickCount() - asked, 350u) << attempt;
        }
    }
    ASSERT_TRUE(movedInTime);
    wintest::MouseMove(child, 20, 10);  // moving starts the wait again
    DWORD moved = GetTickCount();
    ASSERT_TRUE(wintest::RunUntil([](void*) { return !Messages(nullptr, {WM_MOUSEHOVER}).empty(); }, nullptr, 3000));
    EXPECT_GE(GetTickCount() - moved, 350u);  // not 400 after the request
    auto hover = Messages(child, {WM_MOUSEHOVER});
    ASSERT_EQ(hover.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(hover[0].lParam), 20);
    // Gone to another window before the time: none.
    g_log.clear();
    ASSERT_TRUE(TrackMouseEvent(&t));
    wintest::MouseMove(other, 5, 5);
    wintest::RunFor(600);
    EXPECT_TRUE(Messages(child, {WM_MOUSEHOVER}).empty());

    // The parent's leave when the pointer goes into its child.
    wintest::MouseMove(top, 5, 5);
    TRACKMOUSEEVENT l{sizeof(TRACKMOUSEEVENT), TME_LEAVE, top, HOVER_DEFAULT};
    ASSERT_TRUE(TrackMouseEvent(&l));
    g_log.clear();
    wintest::MouseMove(child, 5, 5);
    EXPECT_EQ(Numbers(top, {WM_MOUSELEAVE}).size(), 1u);
    wintest::MouseMove(child, 6, 5);
    EXPECT_EQ(Numbers(top, {WM_MOUSELEAVE}).size(), 1u);
}

TEST_F(Pointer, SetCursorPosClipCursorAndLastInput)
{
    POINT p{30, 40};
    ClientToScreen(child, &p);
    // From elsewhere: a window system reports no move to where the pointer is.
    ASSERT_TRUE(SetCursorPos(p.x + 5, p.y + 5));
    wintest::RunUntil([](void*) { return !Messages(nullptr, {WM_MOUSEMOVE}).empty(); }, nullptr, 2000);
    g_log.clear();
    ASSERT_TRUE(SetCursorPos(p.x, p.y));
    // A window system reports the move a moment later, as Windows queues it.
    wintest::RunUntil([](void*) { return !Messages(nullptr, {WM_MOUSEMOVE}).empty(); }, nullptr, 2000);
    auto moves = Messages(nullptr, {WM_MOUSEMOVE});
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].hwnd, child);
    EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), 30);
    EXPECT_EQ(GET_Y_LPARAM(moves[0].lParam), 40);
    POINT now{};
    GetCursorPos(&now);
    EXPECT_EQ(now.x, p.x);

    RECT clip{};
    GetWindowRect(child, &clip);
    ClipCursor(&clip);
    g_log.clear();
    wintest::MouseMove(child, 250, -40);
    auto m = Messages(child, {WM_MOUSEMOVE});
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(m[0].lParam), 99);
    EXPECT_EQ(GET_Y_LPARAM(m[0].lParam), 0);
    ClipCursor(nullptr);

    DWORD before = GetTickCount();
    wintest::PressKey(child, 'A');
    LASTINPUTINFO li{sizeof li, 0};
    ASSERT_TRUE(GetLastInputInfo(&li));
    EXPECT_GE(li.dwTime, before);
    EXPECT_LE(li.dwTime, GetTickCount());
}

namespace {
WNDPROC g_barProc;
std::vector<UINT> g_barSeen;
LRESULT BarSubclass(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_CAPTURECHANGED) g_barSeen.push_back(msg);
    return CallWindowProcA(g_barProc, h, msg, w, l);
}
}  // namespace

TEST_F(Pointer, AStockControlsPressEndsWithOneCaptureChange)
{
    RegisterStandardControls();
    HWND bar = CreateWindowExA(0, WC_SCROLLBAR, "", WS_CHILD | WS_VISIBLE | SBS_HORZ, 10, 150, 200, 17, top, nullptr,
                               nullptr, nullptr);
    ASSERT_TRUE(bar);
    g_barSeen.clear();
    g_barProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(bar, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(BarSubclass)));
    wintest::MouseDown(bar, 30, 8);
    wintest::MouseMove(bar, 60, 8, MK_LBUTTON);
    wintest::MouseUp(bar, 60, 8);
    wintest::RunFor(20);
    EXPECT_EQ(g_barSeen, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_CAPTURECHANGED}));
}

class Painting : public ::testing::Test {
protected:
    void TearDown() override { Reset(); }
};

// The invalidations held back come as one paint: waited for, then the queue
// is run a little longer for a second one that must not come.
void ExpectOnePaint(HWND w)
{
    EXPECT_TRUE(wintest::RunUntil([](void* h) { return !Messages(*static_cast<HWND*>(h), {WM_PAINT}).empty(); },
                                  &w, testing_support::kFaultOnlyMs));
    wintest::RunFor(30);
    EXPECT_EQ(Messages(w, {WM_PAINT}).size(), 1u);
}

TEST_F(Painting, HiddenWindowsWaitAndRedrawOffHolds)
{
    HWND top = MakeTopLevel(200, 150);
    ShowWindow(top, SW_SHOW);
    HWND hidden = MakeChild(top, 10, 10, 50, 50, WS_CHILD);
    wintest::RunFor(20);
    g_log.clear();
    for (int i = 0; i < 3; ++i) InvalidateRect(hidden, nullptr, TRUE);
    wintest::RunFor(30);
    EXPECT_TRUE(Messages(hidden, {WM_PAINT}).empty());
    ShowWindow(hidden, SW_SHOW);
    ExpectOnePaint(hidden);

    g_log.clear();
    SendMessageA(hidden, WM_SETREDRAW, FALSE, 0);
    InvalidateRect(hidden, nullptr, TRUE);
    wintest::RunFor(30);
    EXPECT_TRUE(Messages(hidden, {WM_PAINT}).empty());
    SendMessageA(hidden, WM_SETREDRAW, TRUE, 0);
    ExpectOnePaint(hidden);
}

TEST_F(Painting, ABrushlessChildShowsWhatLiesBeneathAndXorDrawsOnIt)
{
    HWND top = MakeTopLevel(200, 150);
    g_handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (h != top || m != WM_PAINT) return std::nullopt;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT r{0, 0, 200, 150};
        HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &r, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    };
    ShowWindow(top, SW_SHOW);
    UpdateWindow(top);
    HWND child = MakeChild(top, 20, 20, 60, 40);  // its class has no background brush
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(child, &img));
    EXPECT_EQ(img.Colour(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(img.Colour(59, 39), RGB(255, 0, 0));

    HDC dc = GetDC(child);
    SetROP2(dc, R2_XORPEN);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, 0, 10, nullptr);
    LineTo(dc, 60, 10);
    ASSERT_TRUE(wintest::GrabWindow(child, &img));
    EXPECT_EQ(img.Colour(30, 10), RGB(0, 255, 255));
    MoveToEx(dc, 0, 10, nullptr);
    LineTo(dc, 60, 10);
    SelectObject(dc, old);
    DeleteObject(pen);
    ReleaseDC(child, dc);
    ASSERT_TRUE(wintest::GrabWindow(child, &img));
    EXPECT_EQ(img.Colour(30, 10), RGB(255, 0, 0));
}

TEST_F(Painting, ABrushlessChildThatAnswersEraseItselfStillShowsWhatLiesBeneath)
{
    // The charts' live layers: a child without a brush that says it erased
    // (and paints nothing) shows its parent's pixels, also after it is
    // invalidated again, not a colour of its own.
    HWND top = MakeTopLevel(200, 150);
    HWND child = nullptr;
    int erases = 0;
    g_handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (h == child && m == WM_ERASEBKGND) {
            ++erases;
            return 1;
        }
        if (h == child && m == WM_PAINT) {
            PAINTSTRUCT ps;
            BeginPaint(h, &ps);
            EndPaint(h, &ps);
            return 0;
        }
        if (h != top || m != WM_PAINT) return std::nullopt;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT r{0, 0, 200, 150};
        HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(dc, &r, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    };
    ShowWindow(top, SW_SHOW);
    UpdateWindow(top);
    child = MakeChild(top, 20, 20, 60, 40);
    for (int round = 0; round < 2; ++round) {
        wintest::Image img;
        ASSERT_TRUE(wintest::GrabWindow(child, &img));
        EXPECT_EQ(img.Colour(0, 0), RGB(0, 0, 255)) << "round " << round;
        EXPECT_EQ(img.Colour(59, 39), RGB(0, 0, 255)) << "round " << round;
        InvalidateRect(child, nullptr, TRUE);
        UpdateWindow(child);
    }
    EXPECT_GE(erases, 1);
}

TEST_F(Painting, ABrushlessTopLevelWindowStartsFromOurWindowsBeneathIt)
{
    HWND red = MakeTopLevel(200, 150);
    g_handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (h != red || m != WM_PAINT) return std::nullopt;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT r{0, 0, 200, 150};
        HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &r, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    };
    ShowWindow(red, SW_SHOW);
    UpdateWindow(red);
    SetWindowPos(red, nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    UpdateWindow(red);
    // At (10, 10), 200 x 150: its bottom-right part lies over the red window,
    // the rest over the desktop: offscreen the desktop colour, on a window
    // system whatever its screen shows there (Xvfb's bare root is black).
    wintest::Image img;
    COLORREF desktop = GetSysColor(COLOR_BACKGROUND);
    if (wintest::GrabScreen(15, 15, 1, 1, &img)) desktop = img.Colour(0, 0);
    HWND glass = MakeTopLevel(200, 150);
    ShowWindow(glass, SW_SHOWNA);
    UpdateWindow(glass);
    ASSERT_TRUE(wintest::GrabWindow(glass, &img));
    EXPECT_EQ(img.Colour(5, 5), desktop);
    EXPECT_EQ(img.Colour(95, 95), RGB(255, 0, 0));
    EXPECT_EQ(img.Colour(199, 149), RGB(255, 0, 0));
    EXPECT_EQ(img.Colour(85, 95), desktop);

    // An XOR line drawn twice gives the red back.
    HDC dc = GetDC(glass);
    SetROP2(dc, R2_XORPEN);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dc, pen);
    for (int i = 0; i < 2; ++i) {
        MoveToEx(dc, 0, 120, nullptr);
        LineTo(dc, 200, 120);
        ASSERT_TRUE(wintest::GrabWindow(glass, &img));
        EXPECT_EQ(img.Colour(150, 120), i == 0 ? RGB(0, 255, 255) : RGB(255, 0, 0));
    }
    // Shown again, it starts afresh from what lies beneath and is painted whole.
    MoveToEx(dc, 0, 120, nullptr);
    LineTo(dc, 200, 120);
    SelectObject(dc, old);
    DeleteObject(pen);
    ReleaseDC(glass, dc);
    ShowWindow(glass, SW_HIDE);
    g_log.clear();
    ShowWindow(glass, SW_SHOWNA);
    UpdateWindow(glass);
    ASSERT_TRUE(wintest::GrabWindow(glass, &img));
    EXPECT_EQ(img.Colour(150, 120), RGB(255, 0, 0));
    auto paints = Messages(glass, {WM_PAINT});
    ASSERT_EQ(paints.size(), 1u);
}

TEST(MessageBoxTexts, QtsButtonsSpeakChinese)
{
    SetMessageBoxAnswerer(nullptr);  // the real box, pressed by the timer below
    UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
        static std::vector<std::string> seen;
        if (!wintest::MessageBoxButtons().empty()) {
            seen = wintest::MessageBoxButtons();
            EXPECT_EQ(seen, (std::vector<std::string>{"\xCA\xC7", "\xB7\xF1"}));  // 是, 否
            wintest::PressMessageBoxButton(1);
        }
    });
    EXPECT_EQ(MessageBoxA(nullptr, "?", "t", MB_YESNO), IDNO);
    UINT_PTR timer2 = timer;
    KillTimer(nullptr, timer2);
    timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
        if (!wintest::MessageBoxButtons().empty()) {
            EXPECT_EQ(wintest::MessageBoxButtons(), (std::vector<std::string>{"\xC8\xB7\xB6\xA8", "\xC8\xA1\xCF\xFB"}));
            wintest::PressMessageBoxButton(0);
        }
    });
    EXPECT_EQ(MessageBoxA(nullptr, "?", "t", MB_OKCANCEL), IDOK);
    KillTimer(nullptr, timer);
    testing_support::FailOnMessageBox();
}

namespace {
// A window shown while a message box waits covers the whole screen in red;
// the box must still be seen above it.
struct Covering {
    HWND cover = nullptr;
    int ticksShown = 0;
    int notRed = -1;  // pixels of the screen the cover does not show
} g_covering;

void CoverWhileTheBoxWaits(HWND, UINT, UINT_PTR, DWORD)
{
    Covering& c = g_covering;
    if (wintest::MessageBoxButtons().empty()) return;
    if (!c.cover) {
        const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        c.cover = CreateWindowExA(0, ClassName(), "cover", WS_POPUP, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
        ShowWindow(c.cover, SW_SHOW);
        return;
    }
    if (++c.ticksShown < 10) return;  // the window system has shown both
    wintest::Image screen;
    if (wintest::GrabScreen(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), &screen)) {
        c.notRed = 0;
        for (int y = 0; y < screen.height; ++y)
            for (int x = 0; x < screen.width; ++x) c.notRed += screen.Colour(x, y) != RGB(255, 0, 0);
    }
    wintest::PressMessageBoxButton(0);
}
}  // namespace

TEST_F(Activation, AMessageBoxStaysAboveAWindowShownAfterIt)
{
    wintest::Image probe;
    if (!wintest::GrabScreen(0, 0, 1, 1, &probe))
        GTEST_SKIP() << "stacking shows only on a window system (QT_QPA_PLATFORM=xcb, under Xvfb without a display)";
    g_handler = [](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg != WM_PAINT || h != g_covering.cover) return std::nullopt;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        RECT r;
        GetClientRect(h, &r);
        FillRect(dc, &r, red);
        DeleteObject(red);
        EndPaint(h, &ps);
        return 0;
    };
    SetMessageBoxAnswerer(nullptr);
    // A top-most box stays above; a plain box is modal, and the window it
    // blocks must not hide it either.
    for (UINT flags : {UINT(MB_OK | MB_TOPMOST), UINT(MB_OK)}) {
        SCOPED_TRACE(flags);
        g_covering = Covering{};
        UINT_PTR timer = SetTimer(nullptr, 0, 20, CoverWhileTheBoxWaits);
        EXPECT_EQ(MessageBoxA(nullptr, "\xC7\xEB\xCF\xC8", "t", flags), IDOK);
        KillTimer(nullptr, timer);
        ASSERT_NE(g_covering.cover, nullptr);
        EXPECT_GT(g_covering.notRed, 2000) << "the box lies beneath the window shown after it";
        DestroyWindow(g_covering.cover);
    }
    testing_support::FailOnMessageBox();
}

// Pixels of the colour within a rectangle of the screen.
int ColouredPixels(const RECT& r, COLORREF colour)
{
    wintest::Image screen;
    if (!wintest::GrabScreen(r.left, r.top, r.right - r.left, r.bottom - r.top, &screen)) return 0;
    int n = 0;
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x) n += (screen.Colour(x, y) & 0xFFFFFF) == colour;
    return n;
}

struct OwnedAbove {
    HWND owned = nullptr;
    int ticks = 0;
};

// A window owned by a top-most one (a dialog opened from it) lies in front
// of it, also after the stacking keeper has raised the top-most windows.
TEST_F(Activation, AWindowOwnedByATopMostOneStaysInFrontOfIt)
{
    wintest::Image probe;
    if (!wintest::GrabScreen(0, 0, 1, 1, &probe))
        GTEST_SKIP() << "stacking shows only on a window system (QT_QPA_PLATFORM=xcb, under Xvfb without a display)";
    HWND top = CreateWindowExA(WS_EX_TOPMOST, ClassName(), "top", WS_POPUP, 10, 10, 240, 180, nullptr, nullptr,
                               nullptr, nullptr);
    HWND owned = CreateWindowExA(0, ClassName(), "owned", WS_POPUP, 50, 50, 120, 90, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(top && owned);
    SetWindowLongPtrA(owned, GWL_HWNDPARENT, LONG_PTR(top));
    EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
    g_handler = [top](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg != WM_PAINT) return std::nullopt;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        HBRUSH brush = CreateSolidBrush(h == top ? RGB(255, 0, 0) : RGB(0, 255, 0));
        RECT r;
        GetClientRect(h, &r);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        EndPaint(h, &ps);
        return 0;
    };
    ShowWindow(top, SW_SHOW);
    ShowWindow(owned, SW_SHOW);
    // Ten timer ticks after both are shown: the keeper's restacking is done.
    static OwnedAbove state;
    state = OwnedAbove{owned, 0};
    UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) { ++state.ticks; });
    EXPECT_TRUE(wintest::RunUntil([](void*) { return state.ticks >= 10; }, nullptr, 10000));
    KillTimer(nullptr, timer);
    RECT r;
    GetWindowRect(owned, &r);
    EXPECT_GT(ColouredPixels(r, RGB(0, 255, 0)), (r.right - r.left) * (r.bottom - r.top) * 9 / 10)
        << "the top-most owner lies over the window it owns";
    DestroyWindow(owned);
    DestroyWindow(top);
}

bool KeyboardIn(void* hwnd) { return wintest::HoldsKeyboard(static_cast<HWND>(hwnd)); }

int g_boxTicks = 0;
// Answers the message box once it has been up for a while (long enough for
// the window system to give it the keyboard).
void AnswerTheBoxLater(HWND, UINT, UINT_PTR, DWORD)
{
    if (!wintest::MessageBoxButtons().empty() && ++g_boxTicks == 15) wintest::PressMessageBoxButton(0);
}

// Where no window manager runs (a bare X server) the program itself hands
// the keyboard on, or keys would go nowhere.
TEST_F(Activation, TheKeyboardGoesToTheActiveWindowAlsoWithoutAWindowManager)
{
    wintest::Image probe;
    if (!wintest::GrabScreen(0, 0, 1, 1, &probe))
        GTEST_SKIP() << "the keyboard's way shows only on a window system (QT_QPA_PLATFORM=xcb, under Xvfb)";
    HWND a = MakeTopLevel(200, 150);
    HWND b = MakeTopLevel(120, 90);
    ShowWindow(a, SW_SHOW);
    EXPECT_TRUE(wintest::RunUntil(KeyboardIn, a, 3000)) << "a window shown activated gets the keyboard";
    ShowWindow(b, SW_SHOW);
    EXPECT_TRUE(wintest::RunUntil(KeyboardIn, b, 3000));
    // The window holding it goes away: the window active before takes it.
    DestroyWindow(b);
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_TRUE(wintest::RunUntil(KeyboardIn, a, 3000)) << "the keyboard stays with the destroyed window";
    // So after an answered message box.
    SetMessageBoxAnswerer(nullptr);
    g_boxTicks = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 20, AnswerTheBoxLater);
    EXPECT_EQ(MessageBoxA(a, "\xC7\xEB\xCF\xC8", "t", MB_OK), IDOK);
    KillTimer(nullptr, timer);
    testing_support::FailOnMessageBox();
    EXPECT_TRUE(wintest::RunUntil(KeyboardIn, a, 3000)) << "the keyboard stays with the answered box";
    EXPECT_EQ(GetActiveWindow(), a);
}

// A modal window over a form: when it goes, the form's focus is back on the
// control that had it, not on the form's first control (where Qt's own
// activation of a window without a focus widget would put it).
TEST_F(Activation, AWindowDisabledUnderAModalWindowGetsItsFocusBackWhereItWas)
{
    RegisterStandardControls();
    HWND a = MakeTopLevel(200, 100);
    HWND first = CreateWindowExA(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE, 10, 10, 80, 22, a, nullptr, nullptr, nullptr);
    HWND second = CreateWindowExA(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE, 100, 10, 80, 22, a, nullptr, nullptr, nullptr);
    ASSERT_TRUE(first && second);
    ShowWindow(a, SW_SHOW);
    SetFocus(first);
    SetFocus(second);
    ASSERT_EQ(GetFocus(), second);
    ASSERT_TRUE(wintest::RunUntil(KeyboardIn, a, 5000));
    HWND modal = MakeTopLevel(120, 90);
    EnableWindow(a, FALSE);
    ShowWindow(modal, SW_SHOW);
    ASSERT_TRUE(wintest::RunUntil(KeyboardIn, modal, 5000));
    // As a modal form ends: hidden first, then its owner enabled again.
    ShowWindow(modal, SW_HIDE);
    EnableWindow(a, TRUE);
    DestroyWindow(modal);
    ASSERT_TRUE(wintest::RunUntil(KeyboardIn, a, 5000));
    // The toolkit's own activation of the form has come once it names a
    // focus widget again (disabling the form cleared it).
    ASSERT_TRUE(wintest::RunUntil([](void*) { return wintest::ToolkitFocus() != nullptr; }, nullptr, 5000));
    EXPECT_EQ(wintest::ToolkitFocus(), second);
    EXPECT_EQ(GetFocus(), second);
}

TEST(WaitingForInputAlone, StopsTheTestProgramWithAClearMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MSG m;
    EXPECT_DEATH(GetMessageA(&m, nullptr, WM_KEYFIRST, WM_KEYLAST), "mouse and key messages never queue");
    EXPECT_DEATH(GetMessageA(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE), "never queue");
}

}  // namespace
