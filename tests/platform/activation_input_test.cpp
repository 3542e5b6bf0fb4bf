// Activation, where the wheel goes, input that code posts to stock controls,
// keys the message filter clears, and the pointer calls, on Qt's offscreen
// platform.
#include "platform/canvas/gdi.h"
#include "platform/windows/controls.h"
#include "platform/windows/keys.h"
#include "platform/testing.h"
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
