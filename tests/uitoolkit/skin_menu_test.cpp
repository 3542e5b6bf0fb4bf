// Skinned pop-up menus: real menus opened with TrackPopupMenu on the
// offscreen platform, watched through a thread hook and grabbed whole.
#include "foundation/ewnd.h"
#include "platform/testing.h"
#include "platform/windows/keys.h"
#include "uitoolkit/skin_menu_hook.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// Opens real pop-up menus and inspects their windows while TrackPopupMenu is still running its
// modal loop. A thread hook collects menu windows in order of creation, and a short timer then
// runs the test's steps inside the loop, handing them the newest window. The steps measure and
// grab the menu, then choose an item by key press, which ends the loop and lets the call return
// the item's id. Hook and timer callbacks take no user pointer, so this state is global, and the
// fixture resets the list and installs the hook before each test.
std::vector<HWND> g_menuWindows;
HHOOK g_watch = nullptr;

LRESULT Watch(int code, WPARAM wParam, LPARAM lParam)
{
    auto* c = reinterpret_cast<CWPSTRUCT*>(lParam);
    // The hook sees messages sent to other windows of the thread too, so both the message and the
    // window class are checked. For codes other than HC_ACTION the structure is not read.
    if (code == HC_ACTION && c->message == WM_CREATE && IsPopupMenuWindow(c->hwnd)) g_menuWindows.push_back(c->hwnd);
    return CallNextHookEx(g_watch, code, wParam, lParam);
}

// Steps run inside the menu loop; the menu closes after 3 s whatever happens.
std::function<void(HWND)> g_steps;
UINT_PTR g_safety = 0;

// Call this just before TrackPopupMenu: it only arms timers and returns, and they fire once the
// menu loop dispatches messages.
void WhileOpen(std::function<void(HWND)> steps)
{
    g_steps = std::move(steps);
    // Without a window the id argument is ignored and the system picks one, so the callback kills
    // the timer by the id it is given. Timers repeat, so without that it would fire every 20 ms.
    SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        // Taken out of the global before it runs, so the steps cannot be started a second time by
        // messages handled while they execute.
        auto s = std::move(g_steps);
        g_steps = nullptr;
        // The list keeps windows of menus closed earlier in the same test, so the last entry is
        // the one now open.
        if (s) s(g_menuWindows.empty() ? nullptr : g_menuWindows.back());
    });
    g_safety = SetTimer(nullptr, 0, 3000, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        EndMenu();
    });
}

class Host : public EWnd {
public:
    // The menu's owner window, which also receives the simulated key presses.
    Host() { Create(0, WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr); }
};

class SkinMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_menuWindows.clear();
        g_watch = SetWindowsHookExA(WH_CALLWNDPROC, Watch, nullptr, GetCurrentThreadId());
        sub = CreatePopupMenu();
        AppendMenuA(sub, MF_STRING, 21, "子项目");
        menu = CreatePopupMenu();
        AppendMenuA(menu, MF_STRING, 11, "第一项");
        AppendMenuA(menu, MF_STRING, 12, "第二项");
        // With MF_POPUP the id argument carries the sub-menu's handle, and the sub-menu then
        // belongs to this menu.
        AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "更多");
    }
    void TearDown() override
    {
        KillTimer(nullptr, g_safety);
        // Hooks are removed in the reverse order of their installation.
        RemoveSkinMenuHook();
        UnhookWindowsHookEx(g_watch);
        // The colours outlive a test, and the band test at the end expects the default dark one.
        SetSkinMenuColours(kDefaultMenuDark, kDefaultMenuLight);
        // Destroys the attached sub-menu as well, so it needs no call of its own.
        DestroyMenu(menu);
    }
    // Opens the menu, grabs it whole, and chooses its second item.
    UINT OpenAndGrab(RECT* window, wintest::Image* whole)
    {
        // Runs during the TrackPopupMenu call below, so both outputs are filled by the time this
        // method returns.
        WhileOpen([this, window, whole](HWND w) {
            GetWindowRect(w, window);
            wintest::GrabWholeWindow(w, whole);
            // Nothing is highlighted at first: one Down reaches item 11, the next item 12, and
            // Return chooses it.
            wintest::PressKey(host.window, VK_DOWN);
            wintest::PressKey(host.window, VK_DOWN);
            wintest::PressKey(host.window, VK_RETURN);
        });
        // TPM_RETURNCMD makes the call return the chosen id, or 0 if the menu closes without a
        // choice. Getting 12 therefore also shows that the steps ran to their end.
        return UINT(TrackPopupMenu(menu, TPM_RETURNCMD, 100, 60, 0, host.window, nullptr));
    }
    Host host;
    HMENU menu = nullptr, sub = nullptr;
};

TEST_F(SkinMenu, FrameBorderAndGradedBandFiveMoreWide)
{
    RECT plain{};
    wintest::Image plainImg;
    // The unskinned size is the baseline, so it must be measured before the hook is installed.
    EXPECT_EQ(OpenAndGrab(&plain, &plainImg), 12u);

    ASSERT_EQ(InstallSkinMenuHook(), 1);
    const COLORREF dark = RGB(10, 40, 200), light = RGB(250, 220, 60);
    SetSkinMenuColours(dark, light);
    RECT skinned{};
    wintest::Image img;
    EXPECT_EQ(OpenAndGrab(&skinned, &img), 12u);  // the skinned menu still chooses
    // The extra 5 pixels are the band's width, x from 3 to 7; the height is left alone.
    EXPECT_EQ(skinned.right - skinned.left, plain.right - plain.left + 5);
    EXPECT_EQ(skinned.bottom - skinned.top, plain.bottom - plain.top);
    ASSERT_EQ(img.width, skinned.right - skinned.left);
    int W = img.width, H = img.height, mid = H / 2;

    // A 1-pixel border in the dark colour all round, white margin inside it.
    for (int x = 0; x < W; ++x) {
        ASSERT_EQ(img.Colour(x, 0), dark) << x;
        ASSERT_EQ(img.Colour(x, H - 1), dark) << x;
    }
    for (int y = 0; y < H; ++y) {
        ASSERT_EQ(img.Colour(0, y), dark) << y;
        ASSERT_EQ(img.Colour(W - 1, y), dark) << y;
    }
    for (int x : {1, 2}) EXPECT_EQ(img.Colour(x, mid), RGB(255, 255, 255));
    EXPECT_EQ(img.Colour(W - 2, mid), RGB(255, 255, 255));
    EXPECT_EQ(img.Colour(5, 1), RGB(255, 255, 255));

    // The band (3, 3) - (8, H - 3): dark at the top, graded to light at the bottom.
    EXPECT_EQ(img.Colour(3, 3), dark);
    EXPECT_EQ(img.Colour(7, 3), dark);
    EXPECT_NE(img.Colour(8, 3), dark);
    // The band's bottom edge is exclusive, so H - 4 is its last row. The tolerance allows for a
    // gradient that stops a step short of the light colour.
    COLORREF bottom = img.Colour(3, H - 4);
    EXPECT_NEAR(GetRValue(bottom), GetRValue(light), 5);
    EXPECT_NEAR(GetGValue(bottom), GetGValue(light), 5);
    EXPECT_NEAR(GetBValue(bottom), GetBValue(light), 5);
    // Below any red value, so the first row passes. Later rows may repeat a value but not fall
    // back.
    int previous = -1;
    for (int y = 3; y < H - 3; ++y) {
        COLORREF c = img.Colour(5, y);
        EXPECT_EQ(img.Colour(3, y), c);
        EXPECT_GE(int(GetRValue(c)), previous) << y;  // red grows from 10 to 250
        previous = GetRValue(c);
    }
    EXPECT_EQ(img.Colour(5, H - 3), RGB(255, 255, 255));
}

TEST_F(SkinMenu, EqualColoursGiveASolidBandAndSubMenusSitOnTheParentsClientEdge)
{
    InstallSkinMenuHook();
    const COLORREF one = RGB(120, 30, 60);
    // With equal ends there is nothing to grade, so each band pixel can be compared exactly.
    SetSkinMenuColours(one, one);
    RECT parentRect{}, subRect{}, parentClient{};
    wintest::Image img;
    WhileOpen([&](HWND top) {
        wintest::GrabWholeWindow(top, &img);
        GetWindowRect(top, &parentRect);
        ASSERT_NE(FindSkinMenu(top), nullptr);
        EXPECT_EQ(FindSkinMenu(top)->menu, menu);  // paired with its window
        EXPECT_EQ(FindSkinMenu(top)->parent, nullptr);
        RECT c;
        GetClientRect(top, &c);
        // The client area's right edge is converted to screen coordinates because GetWindowRect
        // reports the sub-menu in those.
        POINT p{c.right, 0};
        ClientToScreen(top, &p);
        parentClient.right = p.x;
        wintest::PressKey(host.window, VK_UP);  // the last item: the sub-menu
        wintest::PressKey(host.window, VK_RIGHT);
        // Stops before index 1 is read if the sub-menu did not open.
        ASSERT_EQ(g_menuWindows.size(), 2u);
        GetWindowRect(g_menuWindows[1], &subRect);
        CSkinMenu* skin = FindSkinMenu(g_menuWindows[1]);
        ASSERT_NE(skin, nullptr);
        EXPECT_EQ(skin->menu, sub);
        ASSERT_NE(skin->parent, nullptr);
        EXPECT_EQ(skin->parent->window, top);
        // Opening with the Right key highlights the sub-menu's only item, so Return gives 21.
        wintest::PressKey(host.window, VK_RETURN);
    });
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 100, 60, 0, host.window, nullptr), 21);
    for (int y = 3; y < img.height - 3; ++y)
        for (int x = 3; x < 8; ++x) ASSERT_EQ(img.Colour(x, y), one) << x << "," << y;
    EXPECT_EQ(subRect.left, parentClient.right);
    EXPECT_GT(subRect.left, parentRect.left);
    // The windows are given back their own procedure when the menus close.
    for (HWND w : g_menuWindows) EXPECT_EQ(FindSkinMenu(w), nullptr);
}

TEST(SkinMenuBand, NothingForAnEmptyRectangle)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(dc, 10, 10);
    HGDIOBJ old = SelectObject(dc, bmp);
    // Left equals right: no width, although the height is 5.
    RECT empty{3, 3, 3, 8};
    EXPECT_FALSE(FillMenuBand(dc, &empty));
    EXPECT_FALSE(FillMenuBand(dc, nullptr));
    RECT r{0, 0, 5, 10};
    EXPECT_TRUE(FillMenuBand(dc, &r));
    // The top row is the pure dark colour, before any blending toward the light one.
    EXPECT_EQ(GetPixel(dc, 2, 0), kDefaultMenuDark);
    // A bitmap must not be deleted while selected into a device context, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
}

}  // namespace
