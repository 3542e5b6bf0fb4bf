/*
 * Windows made here share one procedure that appends to a global log, then consults a global
 * handler; tests read the log back through filters that return copies. Log, handler and window
 * list outlive a test, so Reset has to run between tests.
 */
#include "window_fixture.h"

#include <algorithm>

namespace wintestfx {

std::vector<Logged> g_log;
std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> g_handler;
namespace {
// Top-level windows only: children go when their parent is destroyed.
std::vector<HWND> g_made;
}

LRESULT LoggingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Logged before the handler runs, so answered messages are recorded too, and an outer message
    // precedes those its handler sends.
    g_log.push_back(Logged{hwnd, msg, wParam, lParam});
    if (g_handler)
        if (auto r = g_handler(hwnd, msg, wParam, lParam)) return *r;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

const char* ClassName()
{
    static bool registered = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = LoggingProc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = "PlatformTestWindow";
        return RegisterClassExA(&wc) != 0;
    }();
    return registered ? "PlatformTestWindow" : "";
}

HWND MakeTopLevel(int w, int h, DWORD style)
{
    HWND hwnd = CreateWindowExA(0, ClassName(), "top", style, 10, 10, w, h, nullptr, nullptr, nullptr, nullptr);
    if (hwnd) g_made.push_back(hwnd);
    return hwnd;
}

HWND MakeChild(HWND parent, int x, int y, int w, int h, DWORD style)
{
    return CreateWindowExA(0, ClassName(), "child", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
}

std::vector<Logged> Messages(HWND hwnd, std::vector<UINT> which)
{
    std::vector<Logged> out;
    for (const Logged& l : g_log)
        if ((!hwnd || l.hwnd == hwnd) && (which.empty() || std::count(which.begin(), which.end(), l.msg)))
            out.push_back(l);
    return out;
}

std::vector<UINT> Numbers(HWND hwnd, std::vector<UINT> which)
{
    std::vector<UINT> out;
    for (const Logged& l : Messages(hwnd, which)) out.push_back(l.msg);
    return out;
}

void Reset()
{
    // Dropped first: destroying windows sends messages, and the handler may hold references to
    // locals of a finished test.
    g_handler = nullptr;
    for (HWND h : g_made) DestroyWindow(h);
    g_made.clear();
    // Cleared last, as the destruction above logs messages too.
    g_log.clear();
}

}  // namespace wintestfx
