#include "skin_menu_hook.h"

#include "platform/windows/winmsg.h"

namespace {
HHOOK g_hook = nullptr;

// Pop-up menus are drawn by the skinned menus themselves; the hook so far
// passes every message on unchanged.
LRESULT SkinMenuHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    return CallNextHookEx(g_hook, code, wParam, lParam);
}
}  // namespace

int InstallSkinMenuHook()
{
    if (!g_hook) g_hook = SetWindowsHookExA(WH_CALLWNDPROC, SkinMenuHookProc, nullptr, 0);
    return 1;
}

void RemoveSkinMenuHook()
{
    if (g_hook) UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
}
