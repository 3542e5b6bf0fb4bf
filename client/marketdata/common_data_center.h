// The base of every data centre: a process-wide store of derived instrument
// data that the registry (options/data_center.h) rebuilds from the market
// tables at every login and frees at shut-down.
#pragma once
#include "platform/base/winhandles.h"
#include "platform/windows/winmsg.h"

// Posted to the window a reload reports to: wParam 0 before the centres are
// made again, 1 when the option data are loaded, 2 the status-bar entries.
constexpr UINT WM_DATA_CENTRE_PROGRESS = WM_USER + 1712;

class CommonDataCenter {
public:
    virtual ~CommonDataCenter() = default;
    // Loads the centre; a window (may be null) gets one progress message
    // posted first.
    virtual void Load(HWND window) = 0;
};
