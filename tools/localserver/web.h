// The web side of the local server: plain HTTP/1.1 on a loopback port of its
// own, one request a connection, answered and closed. It stands in for the
// information web service (F10 title lists and texts as UTF-8 XML) and the
// web-news site (the server list and GBK news pages).
//
// What it answers comes from a script (one directive a line, '#' starts a
// comment):
//   get TARGET         a request whose target (path and query, as sent)
//                      equals TARGET;
//   prefix TARGET      a request whose target starts with TARGET (the
//                      longest prefix wins; "get" routes come first);
//     status N         the status code (200 unless given);
//     type TEXT        the Content-Type (text/html; charset=GBK unless given);
//     pause MS         the answer goes out MS milliseconds after the request;
//     text TEXT        body bytes, C escapes \r \n \t \\ \xHH, appended;
//     hex HEX          body bytes, appended;
//     file PATH        the bytes of a file, appended;
//   end                closes the route.
// A request no route answers gets the generated pages (with --market) or
// 404. Every request line is logged as "web N <request line>".
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct WebRoute {
    std::string target;
    bool prefix = false;
    int status = 200;
    int pauseMs = 0;
    std::string type = "text/html; charset=GBK";
    std::string body;
};

struct WebScript {
    std::vector<WebRoute> routes;
    // Throws std::runtime_error with the line number on a bad line.
    static WebScript Parse(const std::string& text);
    // The route of a request target, or null.
    const WebRoute* Find(const std::string& target) const;
};

// What kind of instrument a code names, for the F10 sections it gets.
enum class F10Kind : char { Futures = 'F', Index = 'I', Share = 'S', Option = 'O' };
// The market's codes and their kinds, keyed "N:CODE" by the F10 market
// number N of the code's market and, for the first market listing the
// code, "CODE" alone (codes upper-cased); a code in neither is taken for a
// share.
using F10Kinds = std::map<std::string, F10Kind>;
// The F10 market numbers of the generated market's exchanges: the key at
// index n has number n + 1 (scripts/run writes the same map into the
// terminal's F10Info.ini).
constexpr uint16_t kF10MarketKeys[] = {1000, 1001, 2000, 2100, 2200, 2300, 2301, 2310, 21004};

// The generated answers of market mode: the web-news server list, the news
// pages (GBK HTML: the headlines page and one page a headline) and the
// information web service's F10 XML (sections by instrument kind); self is
// the server's own "host:port", which the server list names. False when the
// target is none of them.
bool GeneratedWebAnswer(const std::string& target, const std::string& self, WebRoute* answer,
                        const F10Kinds& kinds = {});
// The headlines the news pages carry, UTF-8, newest first.
const std::vector<std::string>& GeneratedHeadlines();

// Listens on the loopback port (0: any free one) and serves on a thread of
// its own for the rest of the process; returns the bound port. Throws
// std::runtime_error when it cannot listen.
int StartWebServer(int port, WebScript script, bool generated, FILE* log, F10Kinds kinds = {});
