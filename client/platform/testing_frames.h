// Test harness: what a top-level window asks the window system to draw
// around it.
#pragma once
#include "platform/windows/window.h"

namespace wintest {

struct CaptionButtons {
    bool titled = false;  // a title bar of the window system's
    bool close = false;
    bool minimise = false;
    bool maximise = false;
};
// False for no top-level window.
bool GetCaptionButtons(HWND hwnd, CaptionButtons* out);

}  // namespace wintest
