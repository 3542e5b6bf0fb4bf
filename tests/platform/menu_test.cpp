// Menus of the window layer on Qt's offscreen platform: menu handles and
// items, pop-up menu windows of the class "#32768" driven by real input
// while TrackPopupMenu waits, sub-menus, columns, placement, the selection
// message, item rectangles against the picture, subclassing, and the
// context-menu message of the default procedure.
#include "platform/canvas/gdi.h"
#include "platform/windows/app.h"
#include "platform/windows/controls.h"
#include "platform/windows/keys.h"
#include "platform/windows/menu.h"
#include "platform/testing.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace wintestfx;

namespace {

// ---- Watching menu windows through a thread hook, as the skin does ----

struct Sent {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
};
std::vector<HWND> g_menuWindows;  // every "#32768" window created
std::vector<Sent> g_sent;         // messages sent to them
HHOOK g_hook = nullptr;

bool IsMenuWindow(HWND h)
{
    char name[16] = {};
    GetClassNameA(h, name, sizeof name);
    return std::strcmp(name, "#32768") == 0;
}

LRESULT HookProc(int code, WPARAM wParam, LPARAM lParam)
{
    auto* c = reinterpret_cast<CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && c && IsMenuWindow(c->hwnd)) {
        if (c->message == WM_CREATE) g_menuWindows.push_back(c->hwnd);
        g_sent.push_back(Sent{c->hwnd, c->message, c->wParam});
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

// Steps run inside the menu loop (from a timer), with the open menu's
// window; the menu is closed anyway after three seconds so a failing step
// cannot hang the test.
std::function<void(HWND)> g_steps;

std::vector<UINT_PTR> g_safety;

void WhileOpen(std::function<void(HWND)> steps)
{
    g_steps = std::move(steps);
    SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        auto steps = std::move(g_steps);
        g_steps = nullptr;
        if (steps) steps(g_menuWindows.empty() ? nullptr : g_menuWindows.back());
    });
    g_safety.push_back(SetTimer(nullptr, 0, 3000, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        EndMenu();
    }));
}

// Stops the safety timers of a test, so they cannot close a later test's menu.
void StopSafetyTimers()
{
    for (UINT_PTR id : g_safety) KillTimer(nullptr, id);
    g_safety.clear();
}

// The centre of an item of a shown menu, in the client coordinates of the
// window w.
POINT ItemCentre(HWND w, HMENU menu, int index)
{
    RECT r{};
    EXPECT_TRUE(GetMenuItemRect(nullptr, menu, UINT(index), &r));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(w, &p);
    return p;
}

void ClickItem(HMENU menu, int index)
{
    HWND w = g_menuWindows.back();
    POINT p = ItemCentre(w, menu, index);
    wintest::Click(w, p.x, p.y);
}

void HoverItem(HWND w, HMENU menu, int index)
{
    POINT p = ItemCentre(w, menu, index);
    wintest::MouseMove(w, p.x, p.y);
}

class Menus : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = MakeTopLevel(300, 200, WS_POPUP | WS_VISIBLE);
        ASSERT_TRUE(owner);
        g_menuWindows.clear();
        g_sent.clear();
        g_hook = SetWindowsHookExA(WH_CALLWNDPROC, HookProc, nullptr, GetCurrentThreadId());
        ASSERT_TRUE(g_hook);
    }
    void TearDown() override
    {
        StopSafetyTimers();
        UnhookWindowsHookEx(g_hook);
        for (HMENU m : made) DestroyMenu(m);
        Reset();
    }

    // A checked, a grayed and a separator item, a plain item and a
    // sub-menu holding one item, with the command ids 11, 12, 13 and 21.
    HMENU SampleMenu()
    {
        HMENU sub = CreatePopupMenu();
        AppendMenuA(sub, MF_STRING, 21, "子项目");
        HMENU m = CreatePopupMenu();
        AppendMenuA(m, MF_STRING | MF_CHECKED, 11, "&Checked");
        AppendMenuA(m, MF_STRING | MF_GRAYED, 12, "&Grayed");
        AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(m, MF_STRING, 13, "&Plain\tCtrl+P");
        AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "&More");
        made.push_back(m);
        return m;
    }

    HWND owner = nullptr;
    std::vector<HMENU> made;
};

}  // namespace

TEST_F(Menus, ItemsKeepTypeStateIdDataAndText)
{
    HMENU sub = CreatePopupMenu();
    HMENU m = CreatePopupMenu();
    made.push_back(m);
    ASSERT_TRUE(IsMenu(m));
    ASSERT_TRUE(AppendMenuA(m, MF_STRING, 1, "one"));
    ASSERT_TRUE(AppendMenuA(m, MF_STRING, 3, "three"));
    ASSERT_TRUE(InsertMenuA(m, 3, MF_BYCOMMAND | MF_STRING | MF_CHECKED, 2, "two"));  // before command 3
    ASSERT_TRUE(InsertMenuA(m, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_DATA | MIIM_STRING;
    info.fType = MFT_MENUBARBREAK | MFT_RADIOCHECK;
    info.fState = MFS_CHECKED | MFS_DEFAULT | MFS_GRAYED;
    info.wID = 9;
    info.hSubMenu = sub;
    int payload = 0;
    info.dwItemData = reinterpret_cast<ULONG_PTR>(&payload);
    char text[] = "菜单项";
    info.dwTypeData = text;
    ASSERT_TRUE(InsertMenuItemA(m, UINT(-1), TRUE, &info));

    ASSERT_EQ(GetMenuItemCount(m), 5);
    EXPECT_EQ(GetMenuState(m, 0, MF_BYPOSITION), MF_SEPARATOR);
    EXPECT_EQ(GetMenuItemID(m, 1), 1u);
    EXPECT_EQ(GetMenuItemID(m, 2), 2u);
    EXPECT_EQ(GetMenuState(m, 2, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(GetMenuItemID(m, 3), 3u);
    EXPECT_EQ(GetSubMenu(m, 4), sub);
    EXPECT_EQ(GetMenuItemID(m, 4), UINT(-1));  // an item with a sub-menu has no command
    EXPECT_EQ(GetMenuState(m, 4, MF_BYPOSITION),
              MF_POPUP | MF_MENUBARBREAK | MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_DEFAULT);

    MENUITEMINFOA back{};
    back.cbSize = sizeof back;
    back.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_DATA | MIIM_STRING;
    char buf[5];
    back.dwTypeData = buf;
    back.cch = sizeof buf;
    ASSERT_TRUE(GetMenuItemInfoA(m, 4, TRUE, &back));
    EXPECT_EQ(back.fType, MFT_MENUBARBREAK | MFT_RADIOCHECK);
    EXPECT_EQ(back.fState, MFS_CHECKED | MFS_DEFAULT | MFS_GRAYED);
    EXPECT_EQ(back.wID, 9u);
    EXPECT_EQ(reinterpret_cast<int*>(back.dwItemData), &payload);  // item data holds a pointer
    EXPECT_EQ(std::string(buf), std::string(text, 4));             // cut to the buffer
    EXPECT_EQ(back.cch, 4u);

    // Previous states come back; unknown items give -1.
    EXPECT_EQ(CheckMenuItem(m, 1, MF_BYCOMMAND | MF_CHECKED), DWORD(MF_UNCHECKED));
    EXPECT_EQ(CheckMenuItem(m, 1, MF_BYCOMMAND | MF_UNCHECKED), DWORD(MF_CHECKED));
    EXPECT_EQ(EnableMenuItem(m, 3, MF_BYCOMMAND | MF_GRAYED), BOOL(MF_ENABLED));
    EXPECT_EQ(GetMenuState(m, 3, MF_BYCOMMAND), MF_GRAYED | MF_DISABLED);
    EXPECT_EQ(CheckMenuItem(m, 77, MF_BYCOMMAND), DWORD(-1));
    EXPECT_EQ(GetMenuState(m, 99, MF_BYPOSITION), UINT(-1));

    // A command is found inside sub-menus too.
    AppendMenuA(sub, MF_STRING, 40, "deep");
    char name[16];
    EXPECT_EQ(GetMenuStringA(m, 40, name, sizeof name, MF_BYCOMMAND), 4);
    EXPECT_STREQ(name, "deep");

    // No menu may contain itself.
    EXPECT_FALSE(AppendMenuA(sub, MF_POPUP, reinterpret_cast<UINT_PTR>(m), "loop"));
    EXPECT_FALSE(AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(m), "self"));
    EXPECT_FALSE(AppendMenuA(m, MF_POPUP, 0x1234, "not a menu"));

    // RemoveMenu keeps a sub-menu alive, DeleteMenu and DestroyMenu free it.
    HMENU keep = CreatePopupMenu();
    AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(keep), "keep");
    ASSERT_TRUE(RemoveMenu(m, 5, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(keep));
    DestroyMenu(keep);
    ASSERT_TRUE(DeleteMenu(m, 0, MF_BYPOSITION));
    EXPECT_EQ(GetMenuItemCount(m), 4);
    ASSERT_TRUE(DestroyMenu(m));
    made.clear();
    EXPECT_FALSE(IsMenu(m));
    EXPECT_FALSE(IsMenu(sub));
    EXPECT_EQ(GetMenuItemCount(m), -1);
    EXPECT_FALSE(DestroyMenu(m));
}

TEST_F(Menus, TrackPopupMenuReturnsTheChoiceOfMouseAndKeys)
{
    struct Case {
        const char* name;
        std::function<void(HWND, HMENU)> steps;
        BOOL expected;
    };
    const std::vector<Case> cases = {
        {"click on an item", [](HWND, HMENU m) { ClickItem(m, 3); }, 13},
        {"click on the checked item", [](HWND, HMENU m) { ClickItem(m, 0); }, 11},
        {"click outside", [this](HWND, HMENU) { wintest::Click(owner, 5, 5); }, 0},
        {"Escape", [this](HWND, HMENU) { wintest::PressKey(owner, VK_ESCAPE); }, 0},
        {"Down, Down, Enter passes over grayed and separator",
         [this](HWND, HMENU) {
             wintest::PressKey(owner, VK_DOWN);
             wintest::PressKey(owner, VK_DOWN);
             wintest::PressKey(owner, VK_RETURN);
         },
         13},
        {"Up wraps to the last enabled item, Right opens it",
         [this](HWND, HMENU) {
             wintest::PressKey(owner, VK_UP);
             wintest::PressKey(owner, VK_RIGHT);
             wintest::PressKey(owner, VK_RETURN);
         },
         21},
        {"a grayed item cannot be chosen",
         [this](HWND, HMENU m) {
             ClickItem(m, 1);
             ClickItem(m, 2);  // the separator
             wintest::PressKey(owner, VK_ESCAPE);
         },
         0},
        {"the marked letter", [this](HWND, HMENU) { wintest::PressKey(owner, 'P'); }, 13},
        {"the marked letter of a grayed item does nothing", [this](HWND, HMENU) {
             wintest::PressKey(owner, 'G');
             wintest::PressKey(owner, 'C');
         },
         11},
        {"a second menu cannot open meanwhile",
         [this](HWND, HMENU m) {
             HMENU other = CreatePopupMenu();
             AppendMenuA(other, MF_STRING, 5, "x");
             EXPECT_FALSE(TrackPopupMenu(other, TPM_RETURNCMD, 0, 0, 0, owner, nullptr));
             DestroyMenu(other);
             ClickItem(m, 0);
         },
         11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HMENU m = SampleMenu();
        WhileOpen([&](HWND) { c.steps(nullptr, m); });
        EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 100, 60, 0, owner, nullptr), c.expected);
        EXPECT_FALSE(IsWindow(g_menuWindows.back()));  // closed again
        EXPECT_TRUE(Messages(owner, {WM_COMMAND}).empty());
    }
}

TEST_F(Menus, WithoutReturnCommandTheOwnerGetsCommand)
{
    HMENU m = SampleMenu();
    WhileOpen([&](HWND) { ClickItem(m, 3); });
    EXPECT_EQ(TrackPopupMenu(m, 0, 100, 60, 0, owner, nullptr), TRUE);
    wintest::RunFor(20);
    auto commands = Messages(owner, {WM_COMMAND});
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].wParam), 13);
    EXPECT_EQ(HIWORD(commands[0].wParam), 0);
    EXPECT_EQ(commands[0].lParam, 0);

    // Dismissed: still a success, and no command.
    g_log.clear();
    WhileOpen([&](HWND) { wintest::PressKey(owner, VK_ESCAPE); });
    EXPECT_EQ(TrackPopupMenu(m, TPM_RIGHTBUTTON, 100, 60, 0, owner, nullptr), TRUE);
    wintest::RunFor(20);
    EXPECT_TRUE(Messages(owner, {WM_COMMAND}).empty());

    // No menu or no owner: nothing shows.
    EXPECT_FALSE(TrackPopupMenu(nullptr, TPM_RETURNCMD, 0, 0, 0, owner, nullptr));
    EXPECT_FALSE(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr));
}

TEST_F(Menus, HookSeesTheWindowOwnerIsToldAndHoverSelects)
{
    HMENU m = SampleMenu();
    BOOL result = -1;
    RECT itemRect{}, windowRect{};
    wintest::Image picture;
    std::vector<WPARAM> selections;
    WhileOpen([&](HWND w) {
        ASSERT_TRUE(w);
        HoverItem(w, m, 1);
        HoverItem(w, m, 1);  // moving within the item selects nothing new
        for (const Sent& s : g_sent)
            if (s.msg == MN_SELECTITEM) selections.push_back(s.wParam);
        GetMenuItemRect(nullptr, m, 1, &itemRect);
        GetWindowRect(w, &windowRect);
        wintest::GrabWholeWindow(w, &picture);
        wintest::PressKey(owner, VK_ESCAPE);
    });
    result = TrackPopupMenu(m, TPM_RETURNCMD, 100, 60, 0, owner, nullptr);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(g_menuWindows.size(), 1u);
    HWND w = g_menuWindows[0];

    // The hook saw it created, sized and shown, in this order.
    std::vector<UINT> order;
    for (const Sent& s : g_sent)
        if (s.hwnd == w && (s.msg == WM_CREATE || s.msg == MN_SIZEWINDOW || s.msg == WM_WINDOWPOSCHANGING ||
                            s.msg == WM_SHOWWINDOW))
            order.push_back(s.msg);
    EXPECT_EQ(order, (std::vector<UINT>{WM_CREATE, MN_SIZEWINDOW, WM_WINDOWPOSCHANGING, WM_SHOWWINDOW}));
    auto init = Messages(owner, {WM_INITMENUPOPUP});
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(reinterpret_cast<HMENU>(init[0].wParam), m);
    EXPECT_EQ(selections, (std::vector<WPARAM>{1}));

    // The highlighted rows are exactly the item's rectangle.
    ASSERT_GT(picture.width, 0);
    COLORREF hi = GetSysColor(COLOR_HIGHLIGHT);
    int left = picture.width, top = picture.height, right = -1, bottom = -1;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (picture.Colour(x, y) == hi) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
    EXPECT_EQ(left, itemRect.left - windowRect.left);
    EXPECT_EQ(top, itemRect.top - windowRect.top);
    EXPECT_EQ(right, itemRect.right - windowRect.left);
    EXPECT_EQ(bottom, itemRect.bottom - windowRect.top);
    // A grayed item is drawn in the grayed-text colour.
    bool grayText = false;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) grayText = grayText || picture.Colour(x, y) == GetSysColor(COLOR_GRAYTEXT);
    EXPECT_TRUE(grayText);
    // Not shown any more: no rectangle.
    RECT gone;
    EXPECT_FALSE(GetMenuItemRect(nullptr, m, 1, &gone));
}

TEST_F(Menus, SubMenusOpenBesideTheirItemAndCloseWithLeft)
{
    HMENU m = SampleMenu();
    HMENU sub = GetSubMenu(m, 4);
    RECT parentRect{}, subRect{}, itemRect{}, subItemRect{};
    size_t windowsWhileOpen = 0;
    WhileOpen([&](HWND top) {
        ClickItem(m, 4);  // a press opens the sub-menu at once
        windowsWhileOpen = g_menuWindows.size();
        ASSERT_EQ(windowsWhileOpen, 2u);
        HWND subWindow = g_menuWindows[1];
        GetWindowRect(top, &parentRect);
        GetWindowRect(subWindow, &subRect);
        GetMenuItemRect(nullptr, m, 4, &itemRect);
        GetMenuItemRect(nullptr, sub, 0, &subItemRect);
        wintest::PressKey(owner, VK_LEFT);
        EXPECT_FALSE(IsWindow(subWindow));
        EXPECT_TRUE(IsWindow(top));
        // Opened again with the keyboard, then chosen with the mouse.
        wintest::PressKey(owner, VK_RIGHT);
        ClickItem(sub, 0);
    });
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 100, 60, 0, owner, nullptr), 21);
    EXPECT_EQ(subItemRect.top, itemRect.top);        // level with the item that opens it
    EXPECT_GE(subRect.left, parentRect.right - 3);   // to the right of its parent
    EXPECT_LE(subRect.left, parentRect.right);
    auto init = Messages(owner, {WM_INITMENUPOPUP});
    ASSERT_EQ(init.size(), 3u);
    EXPECT_EQ(reinterpret_cast<HMENU>(init[1].wParam), sub);
    EXPECT_EQ(LOWORD(init[1].lParam), 4);  // the position of the item in its parent

    // Near the right edge of the screen a sub-menu opens to the left.
    int sw = GetSystemMetrics(SM_CXSCREEN);
    g_menuWindows.clear();
    WhileOpen([&](HWND top) {
        ClickItem(m, 4);
        ASSERT_EQ(g_menuWindows.size(), 2u);
        GetWindowRect(top, &parentRect);
        GetWindowRect(g_menuWindows[1], &subRect);
        wintest::PressKey(owner, VK_ESCAPE);
        wintest::PressKey(owner, VK_ESCAPE);
    });
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD | TPM_RIGHTALIGN, sw, 60, 0, owner, nullptr), 0);
    EXPECT_EQ(parentRect.right, sw);
    EXPECT_LE(subRect.right, parentRect.left + 3);
}

TEST_F(Menus, BreaksStartColumnsAndAlignmentPlacesTheMenu)
{
    HMENU m = CreatePopupMenu();
    made.push_back(m);
    for (int i = 0; i < 6; ++i)
        AppendMenuA(m, MF_STRING | (i == 3 ? MF_MENUBARBREAK : 0) | (i == 5 ? MF_MENUBREAK : 0), UINT_PTR(i + 1), "item");
    RECT r[6], window{};
    WhileOpen([&](HWND w) {
        for (int i = 0; i < 6; ++i) GetMenuItemRect(nullptr, m, UINT(i), &r[i]);
        GetWindowRect(w, &window);
        wintest::PressKey(owner, VK_ESCAPE);
    });
    TrackPopupMenu(m, TPM_RETURNCMD | TPM_RIGHTALIGN | TPM_BOTTOMALIGN, 400, 300, 0, owner, nullptr);
    EXPECT_EQ(r[1].top, r[0].bottom);
    EXPECT_EQ(r[3].top, r[0].top);  // a new column, at the top
    EXPECT_GT(r[3].left, r[0].right);  // after the line of a bar break
    EXPECT_EQ(r[5].top, r[0].top);
    EXPECT_EQ(r[5].left, r[4].right);  // a plain break has no line
    EXPECT_EQ(window.right, 400);
    EXPECT_EQ(window.bottom, 300);

    struct Placement {
        UINT flags;
        int x, y;
        int expectLeft, expectTop;  // from the window's width and height
    };
    int w = window.right - window.left, h = window.bottom - window.top;
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    const Placement places[] = {
        {TPM_LEFTALIGN | TPM_TOPALIGN, 50, 40, 50, 40},
        {TPM_CENTERALIGN | TPM_VCENTERALIGN, 200, 200, 200 - w / 2, 200 - h / 2},
        {TPM_LEFTALIGN, sw - 10, 40, sw - 10 - w, 40},  // no room on the right: left of the point
        {TPM_LEFTALIGN, 50, sh - 5, 50, sh - 5 - h},    // no room below: above the point
        {TPM_RIGHTALIGN, 5, 40, 0, 40},                 // kept on the screen
    };
    for (const Placement& p : places) {
        SCOPED_TRACE(p.flags);
        WhileOpen([&](HWND win) {
            GetWindowRect(win, &window);
            wintest::PressKey(owner, VK_ESCAPE);
        });
        TrackPopupMenu(m, TPM_RETURNCMD | p.flags, p.x, p.y, 0, owner, nullptr);
        EXPECT_EQ(window.left, p.expectLeft);
        EXPECT_EQ(window.top, p.expectTop);
    }
}

namespace {
WNDPROC g_savedMenuProc = nullptr;
HHOOK g_subclassHook = nullptr;
constexpr COLORREF kBand = RGB(200, 30, 40);
// As a skin does: 5 pixels more on the left, a band painted there.
LRESULT WideningProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_WINDOWPOSCHANGING: {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        if (!(pos->flags & SWP_NOSIZE)) pos->cx += 5;
        break;
    }
    case WM_NCCALCSIZE: {
        LRESULT r = CallWindowProcA(g_savedMenuProc, hwnd, msg, wParam, lParam);
        reinterpret_cast<RECT*>(lParam)->left += 5;
        return r;
    }
    case WM_NCPAINT: {
        LRESULT r = CallWindowProcA(g_savedMenuProc, hwnd, msg, wParam, lParam);
        RECT w;
        GetWindowRect(hwnd, &w);
        HDC dc = GetWindowDC(hwnd);
        HBRUSH b = CreateSolidBrush(kBand);
        RECT band{3, 3, 8, w.bottom - w.top - 3};
        FillRect(dc, &band, b);
        DeleteObject(b);
        ReleaseDC(hwnd, dc);
        return r;
    }
    default: break;
    }
    return CallWindowProcA(g_savedMenuProc, hwnd, msg, wParam, lParam);
}
LRESULT SubclassingHook(int code, WPARAM wParam, LPARAM lParam)
{
    auto* c = reinterpret_cast<CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && c->message == WM_CREATE && IsMenuWindow(c->hwnd))
        g_savedMenuProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(c->hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&WideningProc)));
    return CallNextHookEx(g_subclassHook, code, wParam, lParam);
}
}  // namespace

TEST_F(Menus, SubclassWidensTheFramePaintsABandAndTheItemsStillDraw)
{
    HMENU m = SampleMenu();
    RECT plain{}, plainItem{};
    WhileOpen([&](HWND w) {
        GetWindowRect(w, &plain);
        GetMenuItemRect(nullptr, m, 3, &plainItem);
        wintest::PressKey(owner, VK_ESCAPE);
    });
    TrackPopupMenu(m, TPM_RETURNCMD, 100, 60, 0, owner, nullptr);
    EXPECT_EQ(plainItem.left, plain.left + 3);  // inside the 3-pixel frame

    g_subclassHook = SetWindowsHookExA(WH_CALLWNDPROC, SubclassingHook, nullptr, 0);
    RECT widened{}, item{};
    wintest::Image whole, shown, printed;
    BOOL chosen = 0;
    WhileOpen([&](HWND w) {
        HoverItem(w, m, 3);
        GetWindowRect(w, &widened);
        GetMenuItemRect(nullptr, m, 3, &item);
        wintest::GrabWholeWindow(w, &whole);
        wintest::GrabWindow(w, &shown);
        // The items drawn on a context of our own, as a skin composes them.
        RECT c;
        GetClientRect(w, &c);
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bmp = CreateCompatibleBitmap(dc, c.right, c.bottom);
        HGDIOBJ old = SelectObject(dc, bmp);
        SendMessageA(w, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
        wintest::GrabDC(dc, &printed);
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
        ClickItem(m, 3);  // the subclassed menu still works
    });
    chosen = TrackPopupMenu(m, TPM_RETURNCMD, 100, 60, 0, owner, nullptr);
    UnhookWindowsHookEx(g_subclassHook);
    EXPECT_EQ(chosen, 13);
    EXPECT_EQ(widened.right - widened.left, plain.right - plain.left + 5);
    EXPECT_EQ(item.left, widened.left + 8);
    EXPECT_EQ(item.right - item.left, plainItem.right - plainItem.left);
    ASSERT_EQ(whole.width, widened.right - widened.left);
    int mid = whole.height / 2;
    EXPECT_EQ(whole.Colour(0, mid), GetSysColor(COLOR_BTNSHADOW));  // the border
    for (int x = 3; x < 8; ++x) EXPECT_EQ(whole.Colour(x, mid), kBand) << x;
    // The hovered item is highlighted from the band's right edge on.
    int row = (item.top + item.bottom) / 2 - widened.top;
    EXPECT_EQ(whole.Colour(8, row), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(whole.Colour(item.right - widened.left - 1, row), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_NE(whole.Colour(item.right - widened.left, row), GetSysColor(COLOR_HIGHLIGHT));
    ASSERT_EQ(shown.width, printed.width);
    ASSERT_EQ(shown.height, printed.height);
    EXPECT_EQ(shown.pixels, printed.pixels);
}

TEST_F(Menus, DefaultProcedureSendsContextMenuUpToTheParent)
{
    HWND child = MakeChild(owner, 20, 30, 100, 80);
    ASSERT_TRUE(child);
    wintest::Click(child, 10, 15, wintest::Button::Right);
    auto cm = Messages(nullptr, {WM_CONTEXTMENU});
    ASSERT_EQ(cm.size(), 2u);  // the child, then (unhandled) its parent
    EXPECT_EQ(cm[0].hwnd, child);
    EXPECT_EQ(cm[1].hwnd, owner);
    EXPECT_EQ(reinterpret_cast<HWND>(cm[1].wParam), child);
    POINT pt{10, 15};
    ClientToScreen(child, &pt);
    EXPECT_EQ(GET_X_LPARAM(cm[1].lParam), pt.x);
    EXPECT_EQ(GET_Y_LPARAM(cm[1].lParam), pt.y);

    // Handled by the child: the parent hears nothing. From the keyboard the
    // point is -1, -1.
    g_log.clear();
    g_handler = [&](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (h == child && msg == WM_CONTEXTMENU) return 0;
        return std::nullopt;
    };
    SetFocus(child);
    wintest::PressKey(child, VK_F10, true);
    cm = Messages(nullptr, {WM_CONTEXTMENU});
    ASSERT_EQ(cm.size(), 1u);
    EXPECT_EQ(cm[0].hwnd, child);
    EXPECT_EQ(GET_X_LPARAM(cm[0].lParam), -1);
    EXPECT_EQ(GET_Y_LPARAM(cm[0].lParam), -1);
    // F10 alone is no context key.
    g_log.clear();
    wintest::PressKey(child, VK_F10);
    EXPECT_TRUE(Messages(nullptr, {WM_CONTEXTMENU}).empty());

    // A stock button has no menu of its own: its parent hears the request,
    // once (the button's widget does not pass the click on as well).
    RegisterStandardControls();
    HWND button = CreateWindowExA(0, WC_BUTTON, "OK", WS_CHILD | WS_VISIBLE, 150, 20, 60, 24, owner, nullptr,
                                  nullptr, nullptr);
    ASSERT_TRUE(button);
    g_log.clear();
    wintest::Click(button, 5, 5, wintest::Button::Right);
    cm = Messages(nullptr, {WM_CONTEXTMENU});
    ASSERT_EQ(cm.size(), 1u);
    EXPECT_EQ(cm[0].hwnd, owner);
    EXPECT_EQ(reinterpret_cast<HWND>(cm[0].wParam), button);

    int animation = 1;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETMENUANIMATION, 0, &animation, 0));
    EXPECT_EQ(animation, FALSE);
}

TEST_F(Menus, DestroyingTheMenuOrTheOwnerClosesIt)
{
    HMENU m = SampleMenu();
    WhileOpen([&](HWND) { DestroyMenu(m); });
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 100, 60, 0, owner, nullptr), 0);
    EXPECT_FALSE(IsMenu(m));
    made.clear();

    HMENU m2 = SampleMenu();
    HWND second = MakeTopLevel(100, 100, WS_POPUP | WS_VISIBLE);
    WhileOpen([&](HWND) { DestroyWindow(second); });
    EXPECT_EQ(TrackPopupMenu(m2, TPM_RETURNCMD, 100, 60, 0, second, nullptr), 0);
    EXPECT_TRUE(g_menuWindows.empty() || !IsWindow(g_menuWindows.back()));
}
