// Input from the test harness goes the window system's way through Qt: the
// pointer enters and leaves windows, a press holds the pointer for the
// pressed window, and a press outside an open drop-down closes it, each as Qt
// itself decides.
#include "platform/windows/controls.h"
#include "platform/windows/keys.h"
#include "platform/testing.h"
#include "test_support.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

using namespace wintestfx;

namespace {

class InputPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        top = MakeTopLevel(300, 200);
        SetWindowPos(top, nullptr, 10, 10, 300, 200, SWP_NOZORDER);
        ShowWindow(top, SW_SHOW);
        a = MakeChild(top, 20, 30, 100, 80);
        b = MakeChild(top, 150, 30, 100, 80);
        g_log.clear();
    }
    void TearDown() override
    {
        // The pointer leaves, so the next test starts with it nowhere.
        if (IsWindow(top)) wintest::MouseLeave(top);
        Reset();
    }
    HWND top = nullptr;
    HWND a = nullptr;
    HWND b = nullptr;
};

}  // namespace

TEST_F(InputPath, MovesGoToTheWindowUnderThePointerAndTheParentHearsItsLeave)
{
    wintest::MouseMove(top, 5, 5);
    TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_LEAVE, top, HOVER_DEFAULT};
    ASSERT_TRUE(TrackMouseEvent(&t));
    g_log.clear();
    // A point of the parent's client area covered by child a: Qt gives the
    // move to the child, and the parent hears that the pointer left it.
    wintest::MouseMove(top, 30, 40);
    auto moves = Messages(nullptr, {WM_MOUSEMOVE});
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].hwnd, a);
    EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), 10);
    EXPECT_EQ(GET_Y_LPARAM(moves[0].lParam), 10);
    EXPECT_EQ(Numbers(top, {WM_MOUSELEAVE}).size(), 1u);

    // Leaving the window altogether: the child that asked hears it once.
    TRACKMOUSEEVENT ta{sizeof(TRACKMOUSEEVENT), TME_LEAVE, a, HOVER_DEFAULT};
    ASSERT_TRUE(TrackMouseEvent(&ta));
    wintest::MouseLeave(top);
    wintest::MouseLeave(top);
    EXPECT_EQ(Numbers(a, {WM_MOUSELEAVE}).size(), 1u);
}

TEST_F(InputPath, APressHoldsThePointerForThePressedWindowUntilTheRelease)
{
    wintest::MouseDown(a, 10, 10);
    g_log.clear();
    // Out of a and over b with the button down: a still hears every move and
    // the release, in its own coordinates, although it never asked to
    // capture the pointer.
    wintest::MouseMove(b, 10, 10);
    wintest::MouseUp(b, 12, 10);
    auto m = Messages(nullptr, {WM_MOUSEMOVE, WM_LBUTTONUP});
    ASSERT_EQ(m.size(), 3u);  // the move, the release's move to its point, the release
    for (const Logged& l : m) EXPECT_EQ(l.hwnd, a);
    EXPECT_EQ(m[0].msg, UINT(WM_MOUSEMOVE));
    EXPECT_EQ(m[0].wParam & MK_LBUTTON, WPARAM(MK_LBUTTON));
    EXPECT_EQ(GET_X_LPARAM(m[0].lParam), 140);
    EXPECT_EQ(GET_Y_LPARAM(m[0].lParam), 10);
    EXPECT_EQ(m.back().msg, UINT(WM_LBUTTONUP));
    EXPECT_EQ(GET_X_LPARAM(m.back().lParam), 142);
    EXPECT_EQ(GetCapture(), nullptr);  // no capture was asked for
    // After the release the pointer belongs to what lies under it.
    g_log.clear();
    wintest::MouseMove(b, 20, 20);
    EXPECT_EQ(Numbers(nullptr, {WM_MOUSEMOVE}), (std::vector<UINT>{WM_MOUSEMOVE}));
    EXPECT_EQ(Messages(nullptr, {WM_MOUSEMOVE})[0].hwnd, b);

    // The same across top-level windows: the window system holds the
    // pointer for the pressed one.
    HWND other = MakeTopLevel(100, 100);
    SetWindowPos(other, nullptr, 400, 10, 100, 100, SWP_NOZORDER);
    ShowWindow(other, SW_SHOWNOACTIVATE);
    wintest::MouseDown(b, 5, 5);
    g_log.clear();
    wintest::MouseMove(other, 10, 10);
    wintest::MouseUp(other, 10, 10);
    EXPECT_TRUE(Messages(other, {WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE, WM_LBUTTONUP, WM_NCMOUSEMOVE, WM_NCLBUTTONUP})
                    .empty());
    auto up = Messages(nullptr, {WM_LBUTTONUP});
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].hwnd, b);
    g_log.clear();
    wintest::MouseMove(other, 20, 20);
    EXPECT_EQ(Numbers(other, {WM_MOUSEMOVE}).size(), 1u);
}

TEST_F(InputPath, TheLeftWindowOfAnotherTopLevelWindowHearsItsLeave)
{
    HWND other = MakeTopLevel(100, 100);
    SetWindowPos(other, nullptr, 400, 10, 100, 100, SWP_NOZORDER);
    ShowWindow(other, SW_SHOWNOACTIVATE);
    wintest::MouseMove(b, 5, 5);
    TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_LEAVE, b, HOVER_DEFAULT};
    ASSERT_TRUE(TrackMouseEvent(&t));
    g_log.clear();
    wintest::MouseMove(other, 10, 10);
    EXPECT_EQ(Numbers(b, {WM_MOUSELEAVE}).size(), 1u);
    EXPECT_EQ(Numbers(other, {WM_MOUSEMOVE}).size(), 1u);
}

TEST_F(InputPath, APressOutsideAnOpenDropDownOrEscapeClosesIt)
{
    RegisterStandardControls();
    HWND combo = CreateWindowExA(0, WC_COMBOBOX, "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 20, 120, 120, 200, top,
                                 reinterpret_cast<HMENU>(7), nullptr, nullptr);
    ASSERT_NE(combo, nullptr);
    for (const char* s : {"IF", "IC", "IH"}) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    auto dropped = [&] { return SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; };

    // Pressed on the parent, away from the list: Qt closes the list, and the
    // press does not choose an item.
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    ASSERT_TRUE(dropped());
    wintest::Click(top, 280, 10);
    EXPECT_FALSE(dropped());
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);

    // Escape goes to the open list (it holds the keyboard), not to the
    // window the key names.
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    ASSERT_TRUE(dropped());
    g_log.clear();
    wintest::PressKey(a, VK_ESCAPE);
    EXPECT_FALSE(dropped());
    EXPECT_TRUE(Messages(a, {WM_KEYDOWN}).empty());
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
}

TEST_F(InputPath, AListFilledWhenItIsAboutToOpenOpensWithItsItemsFromTheEditsKeys)
{
    RegisterStandardControls();
    HWND combo = CreateWindowExA(0, WC_COMBOBOX, "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 20, 120, 120, 200, top,
                                 reinterpret_cast<HMENU>(7), nullptr, nullptr);
    ASSERT_NE(combo, nullptr);
    HWND edit = GetWindow(combo, GW_CHILD);
    ASSERT_NE(edit, nullptr);
    // The owner fills the list on demand, as the order panel's contract box does.
    int asked = 0;
    g_handler = [&](HWND w, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (w == top && msg == WM_COMMAND && HIWORD(wParam) == CBN_DROPDOWN && LOWORD(wParam) == 7) {
            ++asked;
            SendMessageA(combo, CB_RESETCONTENT, 0, 0);
            for (const char* s : {"cu", "al", "zn"}) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        }
        return std::nullopt;
    };
    auto dropped = [&] { return SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; };

    // F4 and Alt+Down in the edit, then the program's own opening: each asks
    // the owner first and shows the items it put there; F4 again closes.
    SetFocus(edit);
    wintest::PressKey(edit, VK_F4);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(dropped());
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
    SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
    ASSERT_FALSE(dropped());
    SetFocus(edit);
    wintest::PressKey(edit, VK_DOWN, false, false, true);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(dropped());
    SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(dropped());

    // An owner that leaves the list empty: nothing opens.
    SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
    g_handler = nullptr;
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_FALSE(dropped());
}

TEST_F(InputPath, AHeldKeyRepeatsAsPressesAndIsReleasedOnce)
{
    SetFocus(a);
    g_log.clear();
    // The window system's auto-repeat: release and press pairs marked as
    // repeated between the real press and the real release.
    wintest::KeyDown(a, VK_NEXT);
    for (int i = 0; i < 4; ++i) wintest::RepeatKey(a, VK_NEXT);
    wintest::KeyUp(a, VK_NEXT);
    const std::vector<Logged> keys = Messages(a, {WM_KEYDOWN, WM_KEYUP});
    ASSERT_EQ(keys.size(), 6u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(keys[i].msg, UINT(WM_KEYDOWN)) << i;
        EXPECT_EQ(keys[i].wParam, WPARAM(VK_NEXT));
        // Bit 30: the key was down before (repeats only).
        EXPECT_EQ((keys[i].lParam >> 30) & 1, i == 0 ? 0 : 1) << i;
    }
    EXPECT_EQ(keys[5].msg, UINT(WM_KEYUP));
    EXPECT_EQ(keys[5].wParam, WPARAM(VK_NEXT));
}

// A loaded machine: the program comes back to its queue only after the
// moment it waits for a press behind a release, and the press is there by
// then. It is still a repeat: no release reaches the window in between.
TEST_F(InputPath, ARepeatsPressQueuedWhileTheProgramWasBusyIsStillARepeat)
{
    SetFocus(a);
    g_log.clear();
    wintest::KeyDown(a, VK_NEXT);
    for (int i = 0; i < 3; ++i) {
        wintest::UnmarkedRepeatKeyWhileBusy(a, VK_NEXT, 60);
        wintest::RunFor(20);
    }
    const std::vector<Logged> keys = Messages(a, {WM_KEYDOWN, WM_KEYUP});
    ASSERT_EQ(keys.size(), 4u);
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].msg, UINT(WM_KEYDOWN)) << i;
        EXPECT_EQ((keys[i].lParam >> 30) & 1, i == 0 ? 0 : 1) << i;
    }
    wintest::KeyUp(a, VK_NEXT);
    EXPECT_EQ(Messages(a, {WM_KEYUP}).size(), 1u);
}

TEST_F(InputPath, AnUnmarkedReleaseAndPressOfOneTimeAreARepeatAndALoneReleaseComesAfterAMoment)
{
    SetFocus(a);
    g_log.clear();
    // X hands a held key's repeats over as release and press pairs of one
    // time; Qt does not always see the press behind the release.
    wintest::KeyDown(a, VK_NEXT);
    for (int i = 0; i < 3; ++i) wintest::UnmarkedRepeatKey(a, VK_NEXT);
    wintest::RunFor(50);
    std::vector<Logged> keys = Messages(a, {WM_KEYDOWN, WM_KEYUP});
    ASSERT_EQ(keys.size(), 4u);
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].msg, UINT(WM_KEYDOWN)) << i;
        EXPECT_EQ((keys[i].lParam >> 30) & 1, i == 0 ? 0 : 1) << i;
    }
    // The real release: no press follows, and it arrives a moment later,
    // before any other input.
    wintest::KeyUpInTime(a, VK_NEXT);
    EXPECT_EQ(Messages(a, {WM_KEYUP}).size(), 0u);
    wintest::Click(a, 5, 5);
    keys = Messages(a, {WM_KEYUP, WM_LBUTTONDOWN});
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].msg, UINT(WM_KEYUP));
    EXPECT_EQ(keys[1].msg, UINT(WM_LBUTTONDOWN));
    g_log.clear();
    wintest::KeyDown(a, VK_NEXT);
    wintest::KeyUpInTime(a, VK_NEXT);
    wintest::RunFor(100);
    EXPECT_EQ(Messages(a, {WM_KEYUP}).size(), 1u);
}
