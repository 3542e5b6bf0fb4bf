// The HTML viewer ("HtmlView") in place of the browser control: Qt's text
// browser shows local pages (files and in-memory HTML) with their pictures
// and a back and forward history. Links to local pages are followed inside
// the viewer. Web pages (http:) are fetched and shown inside the viewer too,
// with their links followed there, once the program has given the viewer a
// way to fetch them (SetHtmlViewFetcher); an address without a scheme that
// names no file is then taken as a web address, as a browser takes it.
// Without a fetcher, and always for https: and mailto:, an outside address
// opens in the desktop's browser through ShellExecuteA; asked to show one
// itself the viewer shows a short page with the address as a link.
#pragma once
#include "platform/windows/controls.h"
#include "platform/windows/winmsg.h"

#include <functional>
#include <string>

constexpr const char* WC_HTMLVIEW = "HtmlView";
// Registers the class (once; the class library calls it).
void RegisterHtmlViewControl();

// Fetches an http: address (UTF-8) into body; false when it cannot. Pages
// are taken as GBK unless they declare charset=utf-8. Called on the
// user-interface thread; an empty function turns fetching off.
using HtmlViewFetcher = std::function<bool(const std::string& url, std::string* body)>;
void SetHtmlViewFetcher(HtmlViewFetcher fetcher);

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
