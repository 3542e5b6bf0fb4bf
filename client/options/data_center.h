// The data centres of the option subsystem as a whole: reloading them after
// the market tables were (re)built, with progress to a window.
#pragma once
#include "platform/base/winhandles.h"
#include "marketdata/options_data_center.h"
#include "platform/windows/winmsg.h"

// Posted to the window given to Reload: wParam 0 before the centres are
// made again, 1 while the option data are initialised, 2 when they are done.
constexpr UINT WM_DATA_CENTRE_PROGRESS = WM_USER + 1712;
static_assert(WM_DATA_CENTRE_PROGRESS == WM_OPTION_DATA_PROGRESS);

class DataCenter {
public:
    // Drops what the centres held and loads them for the current market
    // tables; window (may be null) receives the progress.
    static void Reload(HWND window);
};
