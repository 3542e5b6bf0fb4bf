// Menu bars of top-level windows: a strip of the top-level items right above
// the client area (in the frame: WM_NCCALCSIZE takes its height from the
// client, WM_NCPAINT draws it, WM_NCHITTEST answers HTMENU over it); a press
// on an item, or Alt with its "&" letter, opens its drop-down.
#include "platform/canvas/gdi.h"
#include "platform/windows/keys.h"
#include "platform/windows/menu.h"
#include "platform/windows/menu_internal.h"
#include "platform/windows/window.h"
#include "platform/windows/window_internal.h"

#include <QtWidgets/QWidget>

#include <algorithm>
#include <unordered_map>

namespace {

constexpr int kItemPadding = 7;  // on each side of an item's text

struct Bar {
    HMENU menu = nullptr;
    int hot = -1;                // the item shown pressed while its drop-down is open
    std::vector<RECT> rects;     // from the bar's top-left corner
};

std::unordered_map<HWND, Bar> g_bars;

// The default procedure's own answer to a message, while the bar adds to it.
HWND g_innerHwnd = nullptr;
UINT g_innerMsg = 0;

int BarHeight()
{
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, menuimpl::MenuFont(false));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    DeleteDC(dc);
    return std::max(19, int(tm.tmHeight) + 6) + 1;  // the item row and a line below
}

Bar* BarOfWindow(HWND hwnd)
{
    auto it = g_bars.find(hwnd);
    if (it == g_bars.end() || !IsMenu(it->second.menu)) return nullptr;
    return &it->second;
}

// The bar in screen coordinates: as wide as the client area, right above it.
RECT BarScreenRect(HWND hwnd)
{
    RECT c{};
    GetClientRect(hwnd, &c);
    POINT tl{0, 0};
    ClientToScreen(hwnd, &tl);
    return RECT{tl.x, tl.y - BarHeight(), tl.x + c.right, tl.y};
}

void Layout(HWND hwnd, Bar* bar)
{
    menuimpl::Menu* m = menuimpl::Find(bar->menu);
    bar->rects.assign(m ? m->items.size() : 0, RECT{0, 0, 0, 0});
    if (!m) return;
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, menuimpl::MenuFont(false));
    int x = 0, h = BarHeight() - 1;
    for (size_t i = 0; i < m->items.size(); ++i) {
        menuimpl::Label l = menuimpl::SplitLabel(m->items[i].text);
        SIZE sz{0, 0};
        if (!l.text.empty()) GetTextExtentPoint32A(dc, l.text.data(), int(l.text.size()), &sz);
        bar->rects[i] = RECT{x, 0, x + sz.cx + 2 * kItemPadding, h};
        x = bar->rects[i].right;
    }
    DeleteDC(dc);
}

int ItemAtScreen(HWND hwnd, POINT screen)
{
    Bar* bar = BarOfWindow(hwnd);
    if (!bar) return -1;
    RECT b = BarScreenRect(hwnd);
    if (screen.x < b.left || screen.x >= b.right || screen.y < b.top || screen.y >= b.bottom) return -1;
    Layout(hwnd, bar);
    for (size_t i = 0; i < bar->rects.size(); ++i) {
        const RECT& r = bar->rects[i];
        if (screen.x - b.left >= r.left && screen.x - b.left < r.right && r.right <= b.right - b.left) return int(i);
    }
    return -1;
}

void Repaint(HWND hwnd) { RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW); }

// Draws the bar on a context of the whole window.
void Paint(HWND hwnd, HDC dc)
{
    Bar* bar = BarOfWindow(hwnd);
    menuimpl::Menu* m = bar ? menuimpl::Find(bar->menu) : nullptr;
    if (!m) return;
    Layout(hwnd, bar);
    RECT w{}, b = BarScreenRect(hwnd);
    GetWindowRect(hwnd, &w);
    int ox = b.left - w.left, oy = b.top - w.top;
    RECT all{ox, oy, ox + (b.right - b.left), oy + (b.bottom - b.top)};
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_MENU));
    FillRect(dc, &all, face);
    DeleteObject(face);
    HPEN line = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ oldPen = SelectObject(dc, line);
    MoveToEx(dc, all.left, all.bottom - 1, nullptr);
    LineTo(dc, all.right, all.bottom - 1);
    SelectObject(dc, oldPen);
    DeleteObject(line);
    HGDIOBJ oldFont = SelectObject(dc, menuimpl::MenuFont(false));
    SetBkMode(dc, TRANSPARENT);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    for (size_t i = 0; i < m->items.size() && i < bar->rects.size(); ++i) {
        RECT r = bar->rects[i];
        if (r.right > all.right - all.left) break;  // what does not fit is not shown
        r = RECT{r.left + ox, r.top + oy, r.right + ox, r.bottom + oy};
        const menuimpl::Item& it = m->items[i];
        bool hot = int(i) == bar->hot;
        if (hot) {
            HBRUSH hb = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
            FillRect(dc, &r, hb);
            DeleteObject(hb);
        }
        SetTextColor(dc, (it.state & MFS_GRAYED) ? GetSysColor(COLOR_GRAYTEXT)
                                                 : GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        menuimpl::Label l = menuimpl::SplitLabel(it.text);
        if (!l.text.empty())
            TextOutA(dc, r.left + kItemPadding, r.top + (r.bottom - r.top - tm.tmHeight) / 2, l.text.data(),
                     int(l.text.size()));
    }
    SelectObject(dc, oldFont);
}

// The bar's drop-downs, one after the other as the pointer or the arrow keys
// move along the bar, until a choice or a close.
void TrackBar(HWND hwnd, int index, bool fromKeyboard)
{
    Bar* bar = BarOfWindow(hwnd);
    menuimpl::Tracking& t = menuimpl::Track();
    if (!bar || t.active || index < 0) return;
    HMENU menu = bar->menu;
    t = menuimpl::Tracking{};
    t.active = true;
    t.owner = hwnd;
    t.bar = hwnd;
    SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    UINT result = 0;
    while (IsWindow(hwnd) && (bar = BarOfWindow(hwnd)) && index >= 0 && index < GetMenuItemCount(menu)) {
        bar->hot = index;
        Repaint(hwnd);
        t.done = false;
        t.switchTo = -1;
        t.result = 0;
        menuimpl::Item it = menuimpl::Find(menu)->items[size_t(index)];
        if (!it.sub) {
            // A command on the bar itself.
            result = menuimpl::Selectable(it) ? it.id : 0;
            break;
        }
        if (it.state & MFS_GRAYED) break;
        Layout(hwnd, bar);
        RECT b = BarScreenRect(hwnd);
        RECT r = bar->rects[size_t(index)];
        RECT item{b.left + r.left, b.top + r.top, b.left + r.right, b.top + r.bottom};
        HWND popup = menuimpl::OpenPopup(it.sub, nullptr, index, item.left, item.bottom, TPM_LEFTALIGN, &item);
        if (!popup) break;
        if (fromKeyboard) SendMessageA(popup, WM_KEYDOWN, VK_HOME, 0);
        result = menuimpl::RunMenuLoop();
        if (t.switchTo < 0) break;
        index = t.switchTo;
        fromKeyboard = t.switchByKey;
        t.active = true;
    }
    menuimpl::CloseAll();
    t = menuimpl::Tracking{};
    if ((bar = BarOfWindow(hwnd))) {
        bar->hot = -1;
        Repaint(hwnd);
    }
    if (result && IsWindow(hwnd)) PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(int(result), 0), 0);
}

int MnemonicItem(HWND hwnd, WPARAM vk)
{
    Bar* bar = BarOfWindow(hwnd);
    menuimpl::Menu* m = bar ? menuimpl::Find(bar->menu) : nullptr;
    if (!m) return -1;
    for (size_t i = 0; i < m->items.size(); ++i)
        if (menuimpl::Mnemonic(m->items[i].text) == char(vk)) return int(i);
    return -1;
}

}  // namespace

namespace menuimpl {

int BarItemAt(POINT screen)
{
    HWND bar = Track().bar;
    return bar ? ItemAtScreen(bar, screen) : -1;
}

void HoverBar(POINT screen)
{
    Tracking& t = Track();
    Bar* bar = BarOfWindow(t.bar);
    int index = BarItemAt(screen);
    if (!bar || index < 0 || index == bar->hot) return;
    t.switchTo = index;
    t.switchByKey = false;
    t.done = true;
}

bool PressBar(POINT screen)
{
    Tracking& t = Track();
    Bar* bar = BarOfWindow(t.bar);
    int index = BarItemAt(screen);
    if (!bar || index < 0) return false;
    if (index == bar->hot) {
        t.done = true;  // a press on the open item closes it
        return true;
    }
    t.switchTo = index;
    t.switchByKey = false;
    t.done = true;
    return true;
}

void StepBar(int step)
{
    Tracking& t = Track();
    Bar* bar = BarOfWindow(t.bar);
    int n = bar ? GetMenuItemCount(bar->menu) : 0;
    if (n <= 0) return;
    t.switchTo = ((bar->hot + step) % n + n) % n;
    t.switchByKey = true;
    t.done = true;
}

bool BarItemRect(HWND hwnd, int index, RECT* screen)
{
    Bar* bar = BarOfWindow(hwnd);
    if (!bar) return false;
    Layout(hwnd, bar);
    if (index < 0 || size_t(index) >= bar->rects.size()) return false;
    RECT b = BarScreenRect(hwnd);
    const RECT& r = bar->rects[size_t(index)];
    *screen = RECT{b.left + r.left, b.top + r.top, b.left + r.right, b.top + r.bottom};
    return true;
}

bool BarMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (g_innerHwnd == hwnd && g_innerMsg == msg) return false;
    if (msg == WM_SYSKEYDOWN) {
        // Alt with a letter in any window: the bar of its top-level window.
        if (GetKeyState(VK_MENU) >= 0) return false;
        HWND root = hwnd;
        while ((GetWindowLongPtrA(root, GWL_STYLE) & WS_CHILD) && GetParent(root)) root = GetParent(root);
        int index = MnemonicItem(root, wParam);
        if (index < 0) return false;
        TrackBar(root, index, true);
        *result = 0;
        return true;
    }
    if (!BarOfWindow(hwnd)) return false;
    auto byDefault = [&] {
        HWND savedH = g_innerHwnd;
        UINT savedM = g_innerMsg;
        g_innerHwnd = hwnd;
        g_innerMsg = msg;
        LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
        g_innerHwnd = savedH;
        g_innerMsg = savedM;
        return r;
    };
    switch (msg) {
    case WM_NCCALCSIZE: {
        *result = byDefault();
        // The first rectangle (the whole record's, or the one given) loses
        // the bar's height at its top.
        RECT* r = reinterpret_cast<RECT*>(lParam);
        if (r) r->top = std::min(r->top + BarHeight(), r->bottom);
        return true;
    }
    case WM_NCPAINT: {
        *result = byDefault();
        if (HDC dc = GetWindowDC(hwnd)) {
            Paint(hwnd, dc);
            ReleaseDC(hwnd, dc);
        }
        return true;
    }
    case WM_NCHITTEST: {
        *result = byDefault();
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT b = BarScreenRect(hwnd);
        if (pt.x >= b.left && pt.x < b.right && pt.y >= b.top && pt.y < b.bottom) *result = HTMENU;
        return true;
    }
    case WM_NCLBUTTONDOWN:
        if (wParam != WPARAM(HTMENU)) return false;
        TrackBar(hwnd, ItemAtScreen(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}), false);
        *result = 0;
        return true;
    default: return false;
    }
}

}  // namespace menuimpl

BOOL SetMenu(HWND hwnd, HMENU menu)
{
    if (!IsWindow(hwnd) || (menu && !IsMenu(menu))) return FALSE;
    if (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD) return FALSE;
    auto it = g_bars.find(hwnd);
    if (it != g_bars.end()) {
        if (menuimpl::Menu* old = menuimpl::Find(it->second.menu))
            if (old->window == hwnd) old->window = nullptr;
        g_bars.erase(it);
    }
    if (menu) {
        g_bars[hwnd].menu = menu;
        menuimpl::Find(menu)->window = hwnd;
        // The window system's frame has no room for a bar: a window with a
        // bar draws its frame itself (caption, edges and bar), at the same
        // place and size.
        if (auto w = winimpl::Find(hwnd); w && w->nativeFrame && w->widget) {
            RECT r{};
            GetWindowRect(hwnd, &r);
            bool shown = w->widget->isVisible();
            w->nativeFrame = false;
            w->widget->setWindowFlags(w->widget->windowFlags() | Qt::FramelessWindowHint);
            w.reset();
            SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
            if (shown) ShowWindow(hwnd, SW_SHOWNA);
        }
    }
    // The frame is measured again: the client gains or loses the bar.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    DrawMenuBar(hwnd);
    return TRUE;
}

HMENU GetMenu(HWND hwnd)
{
    Bar* bar = BarOfWindow(hwnd);
    return bar ? bar->menu : nullptr;
}

BOOL DrawMenuBar(HWND hwnd)
{
    if (!IsWindow(hwnd)) return FALSE;
    if (Bar* bar = BarOfWindow(hwnd)) Layout(hwnd, bar);
    RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    return TRUE;
}
