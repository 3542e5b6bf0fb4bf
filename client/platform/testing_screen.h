// The test harness's picture of the screen as the window system shows it.
#pragma once
#include "platform/testing.h"

namespace wintest {

// The screen's pixels in an area: windows stacked as they lie, other
// programs' windows included. False on the offscreen platform, which keeps
// no stacking of its windows (run under a window system, e.g. Xvfb with
// QT_QPA_PLATFORM=xcb).
bool GrabScreen(int x, int y, int width, int height, Image* out);

}  // namespace wintest
