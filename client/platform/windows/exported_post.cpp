// The program exports PostMessageA under that plain name, so that a run-time
// library handed a window (the trading library) posts its events to it from
// its own threads. The export forwards to the one PostMessageA of the system
// (winmsg.h), which is safe from any thread.
#include "platform/windows/winmsg.h"

extern "C" __attribute__((visibility("default"), used)) BOOL ExportedPostMessageA(HWND hwnd, UINT msg, WPARAM wParam,
                                                                                  LPARAM lParam) __asm__("PostMessageA");

BOOL ExportedPostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return PostMessageA(hwnd, msg, wParam, lParam);
}
