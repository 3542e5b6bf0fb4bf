// The clipboard calls of the Windows style over the desktop clipboard. Only
// text is known (CF_TEXT: GBK bytes up to a zero byte); it reaches other
// programs as Unicode text. Memory handed to SetClipboardData belongs to the
// clipboard from then on; memory from GetClipboardData stays the
// clipboard's (valid until the clipboard is emptied or read again).
#pragma once
#include "platform/windows/dragdrop.h"

// TRUE when the clipboard was not open; owner may be null.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Clears the clipboard (it must be open).
BOOL EmptyClipboard();
// Puts text on the clipboard (open, format CF_TEXT); returns mem, or null.
HGLOBAL SetClipboardData(UINT format, HGLOBAL mem);
// The clipboard's text (open, format CF_TEXT), or null when it holds none.
HGLOBAL GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
