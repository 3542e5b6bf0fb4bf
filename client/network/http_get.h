// A small blocking HTTP/1.0 client for whole files, and the web-news probe
// that keeps the list of web-news servers up to date and picks the host the
// news view reads from.
#pragma once
#include <cstdint>
#include <string>

// Downloads http://host/path into target (a system path, '\' allowed); the
// host may end in ":port" (port 80 otherwise).
// 1 only when the whole body arrived (its length announced by the server)
// and the target was replaced by it; 0 on every failure, the target then
// left as it was. The body goes through a temporary file of its own in the
// user folder ("http.<n>.tmp"), so calls on several threads never share
// one; it is deleted whatever the outcome. Every wait (look-up retries
// aside) is limited to timeoutMs.
int HttpGetFile(const char* host, const char* path, const char* target, int timeoutMs);

// The same into memory: body holds the whole body on 1 and is left as it
// was on 0.
int HttpGetBytes(const char* host, const char* path, std::string* body, int timeoutMs);

// A web page for the HTML viewer: a plain GET of "http://host[:port]/path"
// (UTF-8; the query, if any, is part of the path) that waits at most
// timeoutMs; true with the whole body. Safe on any thread.
bool FetchWebPageWithin(const std::string& url, std::string* body, int timeoutMs);

// The proxy of the user's session: the http_proxy environment value
// ("host:port", an "http://" prefix and a trailing "/" allowed). False when
// none is set or the value has no ':' after its host.
bool GetBrowserProxy(std::string* host, uint16_t* port);

// Thread routine of the web-news probe (started detached at each login):
// tries the servers of the last selected server's network kind from the
// list a server sent last ("webnews.ini" of the user folder), then from the
// delivered "..\CFG\webnews.ini", each starting at a random place, then
// those of the other kind; the first one whose "webnews.html" downloads
// becomes the user folder's list and the user's Setting.ini [News] URL.
// Always 0.
int WebNewsProbe();

// The lower-case host of a list value: a leading "http://" and everything
// from the first '/' dropped.
std::string WebNewsHostOf(const char* value);

// Reads the head of an answer held in text (length bytes, zero after them):
// -1 while the blank line has not arrived, 0 when the status is not 200 or
// no length is given, 1 with the body's start and announced length.
int ParseHttpAnswerHead(const char* text, int length, int* bodyStart, long long* contentLength);

// Test seam: the port servers are reached on without a proxy (0 restores 80).
void SetHttpServerPortForTests(uint16_t port);
