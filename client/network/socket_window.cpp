#include "socket_window.h"

#include "platform/windows/msgbox.h"
#include "platform/windows/winmsg.h"
#include "platform/net/winsock.h"

namespace {
ESockWnd* g_socketWindow = nullptr;

bool PostToWindow(void* target, UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostMessageA(static_cast<HWND>(target), message, wParam, lParam) != FALSE;
}

// The notices go to this thread's windows, so this thread's loop watches the
// sockets' readiness: one wake a quote packet, not a watcher's and then ours.
bool WatchHere(int fd, void (*ready)()) { return WatchOnUserInterfaceThread(fd, ready) != FALSE; }
}  // namespace

LRESULT ESockWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kSocketNotifyMessage) {
        OnSocketNotification(msg, wParam, lParam);
        return 0;
    }
    return EWnd::WindowProc(msg, wParam, lParam);
}

void CreateSocketWindow()
{
    if (GetSocketWindowTarget()) return;
    if (g_socketWindow && IsWindow(g_socketWindow->window)) {
        // The window exists but was unhooked (the socket layer's target was
        // cleared): hook it up again rather than make a second one.
        WsSetNotifyPoster(PostToWindow, WatchHere);
        SetSocketWindowTarget(g_socketWindow->window);
        return;
    }
    ESockWnd* wnd = new ESockWnd();
    // A message-only window: a handle and a procedure, no widget.
    if (!wnd->Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE)) {
        MessageBoxA(nullptr, "网络窗口初始化失败。  ", "错误", MB_TOPMOST | MB_ICONERROR);
        delete wnd;
        return;
    }
    wnd->deleteOnDestroy = 0;
    g_socketWindow = wnd;
    WsSetNotifyPoster(PostToWindow, WatchHere);
    SetSocketWindowTarget(wnd->window);
}

ESockWnd* GetSocketWindow() { return g_socketWindow; }

void DeleteSocketWindow()
{
    if (!g_socketWindow) return;
    // No notification may be posted to a window that is gone.
    if (GetSocketWindowTarget() == g_socketWindow->window) SetSocketWindowTarget(nullptr);
    if (g_socketWindow->window && IsWindow(g_socketWindow->window)) g_socketWindow->Destroy();
    delete g_socketWindow;
    g_socketWindow = nullptr;
}
