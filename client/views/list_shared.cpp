/*
 * Loads the selected-row settings and subclasses scroll bars to notice the end of a drag.
 * HookListScrollBar records the old window procedure by handle, ReportScrollBarProc passes every
 * message on to it, and UnhookListScrollBar restores it.
 */
#include "list_shared.h"

#include "foundation/configure_mgr.h"
#include "multi_view_child.h"
#include "view_host.h"

int32_t SelectedRowFlags = 1;
int32_t SelectedRowZoom = 0;
float SelectedRowScale = 1.0f;

EMap<void*, WNDPROC> ScrollBarProcs(10);
uint8_t ListScrolling = 0;

void LoadSelectedRowSettings()
{
    ConfigureMgr* settings = ConfigureMgr::Instance();
    SelectedRowFlags = settings->GetInt(3, "UI", "SelectedRowParam", 1);
    SelectedRowZoom = settings->GetInt(3, "UI", "BSZoom2", 0);
    SelectedRowScale = SelectedRowZoom < 1 ? 1.0f : 2.0f;
}

LRESULT ReportScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_LBUTTONDOWN) {
        ListScrolling = 1;
    } else if ((msg == WM_LBUTTONUP || (msg == WM_CAPTURECHANGED && HWND(lParam) != hwnd)) && ListScrolling) {
        // The press is over: one rebuild of the subscription for the rows
        // now in view, however the scrolling ended.
        ListScrolling = 0;
        // The flag is already cleared here, so a capture change following the button release posts
        // no second rebuild.
        ViewHost* host = GetViewHost();
        if (HWND main = host ? host->MainWindowHandle() : nullptr) PostMessageA(main, WM_REBUILD_SUBSCRIPTION, 0, 0);
    }
    WNDPROC previous = nullptr;
    if (!ScrollBarProcs.Lookup(static_cast<void*>(hwnd), previous) || !previous) return 0;
    return CallWindowProcA(previous, hwnd, msg, wParam, lParam);
}

HWND HookListScrollBar(HWND bar)
{
    if (!bar) return nullptr;
    auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ReportScrollBarProc)));
    // Hook a bar only once: a second call would record this hook as its own predecessor and
    // recurse endlessly.
    ScrollBarProcs[static_cast<void*>(bar)] = previous;
    return bar;
}

void UnhookListScrollBar(HWND bar)
{
    if (!bar) return;
    WNDPROC previous = nullptr;
    if (!ScrollBarProcs.Lookup(static_cast<void*>(bar), previous)) return;
    // A bar already destroyed has no procedure to restore, but its entry must still go, since
    // handles can be reused.
    if (previous && IsWindow(bar)) SetWindowLongPtrA(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    ScrollBarProcs.RemoveKey(static_cast<void*>(bar));
}
