// The messages the network clients post to the main window, and where they go.
#pragma once
#include "platform/windows/winmsg.h"

#include <string>
#include <vector>

constexpr UINT WM_NET_DATA_EVENT = WM_USER + 1002;       // quote data (kind << 16 | sub)
constexpr UINT WM_NET_CONNECTION_LOST = WM_USER + 1503;  // wParam 0: lost (lParam 0 info, 1 quote); 2: kicked
constexpr UINT WM_LOGIN_CONNECTING = WM_USER + 1704;     // to the progress window; wParam 1: cached address
constexpr UINT WM_LOGIN_REDIRECTING = WM_USER + 1705;

// The main window's handle; the main window sets it when it is created.
// Messages for a missing main window are dropped.
extern HWND NetNotifyWindow;
// False when it could not be posted (no main window).
bool PostToMainWindow(UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendToMainWindow(UINT msg, WPARAM wParam, LPARAM lParam);

// The program's command line as the program entry received it (without the
// program name); read for "/d" and "/latency".
void SetNetCommandLine(const std::vector<std::string>& args);
const std::vector<std::string>& NetCommandLine();
