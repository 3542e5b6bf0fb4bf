// Links that windows hand to the user's browser: the web addresses detected
// in a rich-text box and those a window opens itself. Only http:// and
// https:// addresses leave the program; anything else a text, a message file
// or a setting holds (file:, programs, other schemes) is refused.
#pragma once
#include "platform/base/winhandles.h"

class TCustomRichEdit;
struct TMessage;

// True for an address that starts with http:// or https:// (any case).
bool IsOpenableWebAddress(const char* address);
// Hands a web address to the desktop's browser; anything else, or an opener
// that fails, shows "无法启动浏览器。  " (caption "错误"). True when opened.
bool OpenWebAddress(HWND owner, const char* address);
// Handles a link notice (WM_NOTIFY with EN_LINK) of the rich-text box edit:
// a left-button press opens the link, a link above 511 characters shows
// "链接地址太长。  "; other mouse messages on a link are consumed. True when
// the message was such a notice (its result set).
bool HandleRichEditLink(HWND owner, TCustomRichEdit* edit, TMessage& message);
