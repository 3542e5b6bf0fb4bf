// A window class for tests: its procedure logs every message and lets the
// running test answer the ones it wants.
#pragma once
#include "platform/windows/window.h"
#include "platform/windows/winmsg.h"

#include <functional>
#include <optional>
#include <vector>

namespace wintestfx {

struct Logged {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

extern std::vector<Logged> g_log;
// Answers a message (a value) or leaves it to the default procedure.
extern std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> g_handler;

LRESULT LoggingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
const char* ClassName();  // registered on first use, with CS_DBLCLKS

HWND MakeTopLevel(int w = 200, int h = 150, DWORD style = WS_POPUP);
HWND MakeChild(HWND parent, int x, int y, int w, int h, DWORD style = WS_CHILD | WS_VISIBLE);

// The logged messages of one window (all windows when hwnd is 0) among the
// given numbers (all when empty).
std::vector<Logged> Messages(HWND hwnd, std::vector<UINT> which = {});
std::vector<UINT> Numbers(HWND hwnd, std::vector<UINT> which = {});

// Resets the log and the handler; destroys the windows made so far.
void Reset();

}  // namespace wintestfx
