// The screen: monitors and their work areas, more system metrics, and the
// screen's picture (GetDC(NULL), see window.h). Sizes come from the
// window system's screens; the first screen is the primary monitor.
#pragma once
#include "platform/base/winhandles.h"

struct HMONITOR__;
typedef HMONITOR__* HMONITOR;

// GetSystemMetrics indices beyond the frame measures of window.h.
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYVSCROLL = 20;
constexpr int SM_CXHSCROLL = 21;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CXMAXIMIZED = 61;
constexpr int SM_CYMAXIMIZED = 62;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;

constexpr UINT SPI_GETWORKAREA = 0x0030;
// SPI_GETWORKAREA reads the primary monitor's work area (the screen less
// task bars and docks) into *(RECT*)param. The menu settings are in menu.h.
BOOL SystemParametersInfoA(UINT action, UINT uiParam, void* param, UINT winIni);

constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
constexpr DWORD MONITORINFOF_PRIMARY = 1;
struct MONITORINFO {
    DWORD cbSize = sizeof(MONITORINFO);
    RECT rcMonitor{0, 0, 0, 0};
    RECT rcWork{0, 0, 0, 0};
    DWORD dwFlags = 0;
};
// The monitor that holds the point / overlaps the rectangle most / holds
// most of the window; by flags null, the primary or the nearest one when
// none does.
HMONITOR MonitorFromPoint(POINT pt, DWORD flags);
HMONITOR MonitorFromRect(const RECT* rect, DWORD flags);
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info);

namespace winimpl {
// Hooks for window.cpp: metrics of this file (0 for unknown indices) and
// the screen's context, a picture of the visible top-level windows on the
// desktop colour, the size of the virtual screen, origin at its top-left.
int ScreenMetric(int index);
// The screen's answers to SystemParametersInfoA; FALSE when not one of them.
BOOL ScreenParameter(UINT action, void* param);
HDC MakeScreenDC();
}  // namespace winimpl
