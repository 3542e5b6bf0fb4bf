// Menu bars of top-level windows.
#include "platform/windows/menu.h"
#include "platform/windows/menu_internal.h"
#include "platform/windows/window.h"

#include <unordered_map>

namespace {
std::unordered_map<HWND, HMENU> g_bars;
}  // namespace

namespace menuimpl {

int BarItemAt(POINT) { return -1; }
void HoverBar(POINT) {}
bool PressBar(POINT) { return false; }
void StepBar(int) {}
bool BarItemRect(HWND, int, RECT*) { return false; }

}  // namespace menuimpl

BOOL SetMenu(HWND hwnd, HMENU menu)
{
    if (!IsWindow(hwnd) || (menu && !IsMenu(menu))) return FALSE;
    auto it = g_bars.find(hwnd);
    if (it != g_bars.end())
        if (menuimpl::Menu* old = menuimpl::Find(it->second))
            if (old->window == hwnd) old->window = nullptr;
    if (!menu) {
        g_bars.erase(hwnd);
        return TRUE;
    }
    g_bars[hwnd] = menu;
    menuimpl::Find(menu)->window = hwnd;
    return TRUE;
}

HMENU GetMenu(HWND hwnd)
{
    auto it = g_bars.find(hwnd);
    return it == g_bars.end() || !IsMenu(it->second) ? nullptr : it->second;
}

BOOL DrawMenuBar(HWND hwnd) { return IsWindow(hwnd) ? TRUE : FALSE; }
