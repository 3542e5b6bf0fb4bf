// The HTML viewer ("HtmlView") in place of the browser control: Qt's text
// browser shows local pages (files and in-memory HTML) with their pictures
// and a back and forward history. Links to local pages are followed inside
// the viewer. Web pages (http:) are fetched and shown inside the viewer too,
// with their links followed there, once the program has given the viewer a
// way to fetch them (SetHtmlViewFetcher); an address without a scheme that
// names no file is then taken as a web address, as a browser takes it. The
// fetch runs on a worker thread: the page reads "opening" until it comes,
// and says plainly that it could not be opened when the fetch fails.
// Without a fetcher, and always for https: and mailto:, the viewer asked to
// show an outside address shows a short page with the address as a link.
// A clicked link that is not followed inside goes to the desktop's browser
// (ShellExecuteA) only when it is an http: or https: address; a web page's
// links never reach a file or any other scheme.
#pragma once
#include "platform/windows/controls.h"
#include "platform/windows/winmsg.h"

#include <functional>
#include <string>

constexpr const char* WC_HTMLVIEW = "HtmlView";
// Registers the class (once; the class library calls it).
void RegisterHtmlViewControl();

// Fetches an http: address (UTF-8) into body; false when it cannot. Pages
// are taken as GBK unless they declare charset=utf-8. Called on a worker
// thread (a copy taken when the fetch starts), so it must not touch windows;
// an empty function turns fetching off.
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
