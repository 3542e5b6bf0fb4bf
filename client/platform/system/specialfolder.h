// The shell's special folders. The application-data folder is the user's
// XDG data folder: $XDG_DATA_HOME when it is set to an absolute path, else
// ~/.local/share.
#pragma once
#include "platform/base/winhandles.h"

constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int MAX_SPECIAL_PATH = 260;

// Writes the folder (GBK, no trailing '/') into path, which holds
// MAX_SPECIAL_PATH bytes. A missing folder is made (with its parents) when
// create is set; FALSE when it is missing and not made, when the id is not
// one of the above, or when the path does not fit.
BOOL SHGetSpecialFolderPathA(HWND owner, char* path, int csidl, BOOL create);
