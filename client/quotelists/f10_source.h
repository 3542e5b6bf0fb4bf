// Where the F10 information texts come from: the settings of the
// information web service ("..\cfg\F10Info.ini": market numbers and server
// candidates), the day's cache files under the user folder, the web
// service's queries and the UTF-8 to GBK conversion of its XML texts.
#pragma once
#include "marketdata/stkptr.h"

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>

constexpr const char* kF10InfoFile = "..\\cfg\\F10Info.ini";

class F10Option {
public:
    // Reads the market map (adding and replacing entries) and, when the file
    // names candidates of this network line, picks one of them at random as
    // the server address. Always 1.
    int Load(int network);
    void Clear();

    std::map<uint16_t, uint16_t> marketMap;  // market key -> F10 market number
    char serverAddress[20] = {};
    // The pick among candidates; tests seed it.
    std::minstd_rand random{std::random_device{}()};
};
extern F10Option F10Options;

// The login calls it with the chosen server entry's network line.
int SelectF10Server(int network);

// Converts UTF-8 to the local code page (GBK), keeping the last good text.
class ConVertUtf8ToChar {
public:
    ConVertUtf8ToChar();
    ~ConVertUtf8ToChar();
    ConVertUtf8ToChar(const ConVertUtf8ToChar&) = delete;
    ConVertUtf8ToChar& operator=(const ConVertUtf8ToChar&) = delete;
    // False (and the output unchanged) when text is not valid UTF-8 or no
    // memory is left.
    bool Convert(const char* text);
    const char* Output() const { return output ? output : ""; }
    uint32_t OutputLength() const { return outputLength; }

private:
    char* output = nullptr;
    uint32_t outputLength = 0;
    int32_t outputCapacity = 0;
};
extern ConVertUtf8ToChar Utf8Converter;

// Strict UTF-8: no overlong forms, surrogates or values above U+10FFFF.
bool IsValidUtf8(const char* text, size_t length);

// True when the cache file is missing or its last write did not fall on
// today's local date.
bool IsF10CacheStale(const char* path);

// Percent-encodes every byte but letters, digits and "-._~".
std::string PercentEncode(const std::string& value);

// The path and query of a web-service request ("idx": the title list,
// "txt": one text with its document number), keys in the service's order.
std::string F10RequestPath(const char* type, uint16_t f10Market, const char* code, int32_t documentNumber);

// The instrument's cache folder "%sData\<market folder>\base\<name>" (no
// trailing separator) and, through f10Market, its F10 market number. False
// when the instrument or market is unknown, the market has no map entry or
// a folder part is not one safe path component.
bool F10CacheFolder(const STKPTR& stock, std::string* folder, uint16_t* f10Market);

// Fetches http://<server>/<path> into the file (the replaceable seam of the
// web requests; HttpGetFile unless a test puts another in place). 1 on
// success.
using F10Fetcher = std::function<int(const char* host, const char* path, const char* target, int timeoutMs)>;
void SetF10Fetcher(F10Fetcher fetcher);
int F10Fetch(const char* host, const char* path, const char* target, int timeoutMs);

// Streams the XML file: for the title list calls onTitle(id, raw UTF-8 text)
// for each Indexes/Index that has a Title, in document order, stopping when
// it returns false. False when the file cannot be read or is not well formed
// (what was reported before the fault stands).
bool ReadF10Titles(const char* path, const std::function<bool(int32_t id, const std::string& utf8)>& onTitle);
// The raw text of News/Content; *found false without one. False when the
// file cannot be read or parsed.
bool ReadF10Content(const char* path, std::string* utf8, bool* found);
// The same over the bytes of a reply.
bool ParseF10Titles(const std::string& bytes, const std::function<bool(int32_t id, const std::string& utf8)>& onTitle);
bool ParseF10Content(const std::string& bytes, std::string* utf8, bool* found);
