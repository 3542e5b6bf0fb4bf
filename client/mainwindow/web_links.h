// Handing addresses to the user's browser.
#pragma once

// True for the addresses a browser or mail program is given: those of the
// kinds http:, https: and mailto: (the scheme in any letter case).
bool IsBrowserAddress(const char* address);
// True for web addresses: those of the kinds http: and https:.
bool IsWebAddress(const char* address);
// Opens the address in the user's default browser through the desktop's
// opener; when it does not start, the box "无法启动浏览器。  ". Anything but
// a browser address is never handed on.
bool OpenInBrowser(const char* address);
