// The HTML viewer ("HtmlView") in place of the browser control: Qt's text
// browser shows local pages (files and in-memory HTML) with their pictures
// and a back and forward history. Links to local pages are followed inside
// the viewer; web and mail addresses (http:, https:, mailto:) open in the
// desktop's browser through ShellExecuteA, as does any outside address the
// viewer is asked to show itself: it then shows a short page with the
// address as a link instead of fetching it.
#pragma once
#include "platform/windows/controls.h"
#include "platform/windows/winmsg.h"

constexpr const char* WC_HTMLVIEW = "HtmlView";
// Registers the class (once; the class library calls it).
void RegisterHtmlViewControl();

// Shows an address (lParam: GBK; a path, a file: URL, http(s): or
// "about:blank"). TRUE when the viewer shows the page itself.
constexpr UINT HVM_NAVIGATE = WM_USER + 0x700;
// Shows HTML text (lParam: UTF-8, zero-terminated) as a page of its own.
constexpr UINT HVM_SETHTML = WM_USER + 0x701;
constexpr UINT HVM_GOBACK = WM_USER + 0x702;     // TRUE when there was a page to go back to
constexpr UINT HVM_GOFORWARD = WM_USER + 0x703;  // TRUE when there was one to go forward to
// The address shown (GBK) into lParam, at most wParam bytes with the zero;
// returns its length.
constexpr UINT HVM_GETLOCATION = WM_USER + 0x704;
// The page's plain text (GBK), as HVM_GETLOCATION.
constexpr UINT HVM_GETPLAINTEXT = WM_USER + 0x705;
