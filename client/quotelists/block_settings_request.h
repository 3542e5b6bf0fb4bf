// A quote list's "板块设置" asks the main window, by message, for its block
// settings command: the block editor, then the user-block menu built again.
#pragma once
#include "platform/windows/winmsg.h"

constexpr UINT WM_EDIT_BLOCKS = WM_USER + 1610;
