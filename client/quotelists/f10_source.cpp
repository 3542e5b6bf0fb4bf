/*
 * Supplies the F10 texts: it loads the service settings, works out an instrument's cache folder
 * and market number, builds and sends the web requests, and reads the XML that comes back.
 * F10Options must be loaded before F10CacheFolder can succeed, because the market number comes
 * from its map. Fetched files are read whole and run through expat with one small state object
 * that the callbacks share. Parsed texts are handed on as UTF-8, and ConVertUtf8ToChar turns them
 * into GBK as a separate step.
 */
#include "f10_source.h"

#include "foundation/user_folder.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "network/http_get.h"
#include "platform/base/gbk.h"
#include "platform/files/fileapi.h"
#include "platform/files/path.h"
#include "platform/files/profile.h"
#include "platform/system/clock.h"

#include <expat.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

F10Option F10Options;
ConVertUtf8ToChar Utf8Converter;

namespace {

// Empty until SetF10Fetcher is called; while it is empty, F10Fetch uses HttpGetFile.
F10Fetcher fetcher;

// Longest instrument folder name: the code field of the instrument record.
constexpr size_t kFolderNameRoom = 20;

}  // namespace

void F10Option::Clear()
{
    marketMap.clear();
    std::memset(serverAddress, 0, sizeof serverAddress);
}

int F10Option::Load(int network)
{
    // The section's keys through a 1024-byte buffer, as the section is read.
    char keys[1024];
    // A null key name asks for the names of the section's keys, each ended by a zero, with one
    // more zero after the last.
    DWORD n = GetPrivateProfileStringA("MktMap", nullptr, "", keys, sizeof keys, kF10InfoFile);
    for (const char* key = keys; key < keys + n && *key; key += std::strlen(key) + 1) {
        char value[32];
        GetPrivateProfileStringA("MktMap", key, "", value, sizeof value, kF10InfoFile);
        const long number = std::strtol(value, nullptr, 10);
        // An entry whose number is missing, not numeric or zero in its low 16 bits is skipped, so
        // the map never gets a zero market number from here.
        if (uint16_t(number) != 0) marketMap[uint16_t(std::strtol(key, nullptr, 10))] = uint16_t(number);
    }
    std::vector<std::string> candidates;
    for (int d = 0;; ++d) {
        char key[32], address[20];
        std::snprintf(key, sizeof key, "Address%d", d);
        GetPrivateProfileStringA("Server", key, "", address, sizeof address, kF10InfoFile);
        // The numbering must have no gaps: if Address0 and Address1 exist but Address2 does not,
        // Address3 is never looked at.
        if (!address[0]) break;
        std::snprintf(key, sizeof key, "Network%d", d);
        if (int(GetPrivateProfileIntA("Server", key, 1, kF10InfoFile)) == network) candidates.push_back(address);
    }
    // Without a candidate for this line the earlier server address stays in force.
    if (!candidates.empty()) {
        const std::string& chosen = candidates[random() % candidates.size()];
        std::memset(serverAddress, 0, sizeof serverAddress);
        std::memcpy(serverAddress, chosen.data(), std::min(chosen.size(), sizeof serverAddress - 1));
    }
    return 1;
}

int SelectF10Server(int network) { return F10Options.Load(network); }

// The lead byte tells how many continuation bytes follow; their bits are gathered into one value,
// which is then checked against the range allowed for that length. For E4 B8 AD the value goes
// 0x4, 0x138, 0x4E2D.
bool IsValidUtf8(const char* text, size_t length)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < length) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        uint32_t value;
        // C0 and C1 are left out because they could only begin overlong forms, which is why
        // two-byte values need no range check below.
        if (c >= 0xC2 && c <= 0xDF) extra = 1, value = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) extra = 2, value = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) extra = 3, value = c & 0x07;
        else return false;
        // i + extra is the index of the sequence's last byte. A three-byte lead at index 1 of a
        // 3-byte text would need index 3, so the cut-off sequence is refused.
        if (i + size_t(extra) >= length) return false;
        for (int k = 1; k <= extra; ++k) {
            if ((s[i + size_t(k)] & 0xC0) != 0x80) return false;
            value = value << 6 | (s[i + size_t(k)] & 0x3F);
        }
        if ((extra == 2 && value < 0x800) || (extra == 3 && (value < 0x10000 || value > 0x10FFFF)) ||
            (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += size_t(extra) + 1;
    }
    return true;
}

ConVertUtf8ToChar::ConVertUtf8ToChar()
{
    output = static_cast<char*>(std::malloc(80000));
    // If this allocation fails the capacity stays 0, so the first Convert tries again with a
    // buffer of the size it needs.
    if (output) {
        outputCapacity = 80000;
        output[0] = '\0';
    }
}

ConVertUtf8ToChar::~ConVertUtf8ToChar() { std::free(output); }

// The output buffer is reused, so a pointer from Output() holds its text only until the next
// successful Convert, and may be freed by it.
bool ConVertUtf8ToChar::Convert(const char* text)
{
    if (!text) return false;
    const size_t length = std::strlen(text);
    if (!IsValidUtf8(text, length)) return false;
    const std::string gbk = Utf8ToGbk(std::string_view(text, length));
    const size_t need = gbk.size() + 1;
    // The size counts the terminating zero, and a buffer that would be exactly full is replaced
    // too: 79999 bytes of GBK need 80000, which gives a new buffer of 80100.
    if (need >= size_t(outputCapacity)) {
        char* bigger = static_cast<char*>(std::malloc(need + 100));
        if (!bigger) return false;
        // The old buffer goes only once the new one exists, so a failed allocation keeps the last
        // good text.
        std::free(output);
        output = bigger;
        outputCapacity = int32_t(need + 100);
    }
    std::memcpy(output, gbk.c_str(), need);
    // The stored length includes the terminating zero.
    outputLength = uint32_t(need);
    return true;
}

// Goes by calendar date, not age: a file written at 23:50 is stale at 00:05. The UTC write time is
// turned into local time first, since at UTC+8 a write at 17:00 UTC already belongs to the next
// local day.
bool IsF10CacheStale(const char* path)
{
    SYSTEMTIME utc{};
    if (!GetFileLastWriteTime(path, &utc)) return true;
    std::tm t{};
    t.tm_year = utc.wYear - 1900;
    t.tm_mon = utc.wMonth - 1;
    t.tm_mday = utc.wDay;
    t.tm_hour = utc.wHour;
    t.tm_min = utc.wMinute;
    t.tm_sec = utc.wSecond;
    // timegm takes the fields as UTC; mktime would read them as local time and shift the result by
    // the zone.
    const time_t seconds = timegm(&t);
    std::tm local{};
    localtime_r(&seconds, &local);
    SYSTEMTIME today{};
    GetLocalTime(&today);
    return !(local.tm_year + 1900 == today.wYear && local.tm_mon + 1 == today.wMonth && local.tm_mday == today.wDay);
}

std::string PercentEncode(const std::string& value)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        // The limit of 0x80 keeps high bytes encoded even where the locale counts them as letters.
        if (std::isalnum(c) && c < 0x80) {
            out += char(c);
        } else if (c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            // The byte is unsigned, so both halves index the hex digits from 0 to 15; 0xD6 becomes
            // "%D6".
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string F10RequestPath(const char* type, uint16_t f10Market, const char* code, int32_t documentNumber)
{
    char license[64];
    GetPrivateProfileStringA("Server", "License", "", license, sizeof license, kF10InfoFile);
    std::string path = "MsgClient//MsgWebClient.aspx?user=xxx&license=" + PercentEncode(license) +
                       "&type=" + PercentEncode(type) + "&subtype=0&market=" + std::to_string(f10Market) +
                       "&code=" + PercentEncode(code);
    // Requests of other types ignore documentNumber.
    if (std::strcmp(type, "txt") == 0) path += "&no=" + std::to_string(documentNumber);
    return path;
}

// The folder and market number are written only on success; after false the caller's variables are
// as they were.
bool F10CacheFolder(const STKPTR& stock, std::string* folder, uint16_t* f10Market)
{
    const STKINFO* info = GetStockInfo(stock);
    // The market number indexes the table below, so it has to be checked against the count first.
    if (!info || stock.market >= MarketCount) return false;
    const MKTINFO& market = MarketInfoTable[stock.market];
    // The code may fill its whole field without a zero, so its length is bounded by the field
    // size.
    std::string name(info->code, strnlen(info->code, sizeof info->code));
    // In markets of kind 1, instruments whose codes share the first four characters share one
    // folder: "ABCD05" becomes "ABCD".
    if (market.kind == 1 && name.size() > 4) name.resize(4);
    // Copied out first: the market's key sits unaligned in the packed table.
    const auto key = market.key;
    auto found = F10Options.marketMap.find(key);
    if (found == F10Options.marketMap.end()) return false;
    const std::string marketFolder(market.code, strnlen(market.code, sizeof market.code));
    // Outside data names one folder below the market's: no separator, "..",
    // drive or leading dot.
    if (name.empty() || name.size() > kFolderNameRoom || !IsSafePathCode(name.c_str(), name.size() + 1) ||
        marketFolder.empty() || !IsSafePathCode(marketFolder.c_str(), marketFolder.size() + 1))
        return false;
    *folder = std::string(UserFolder) + "Data\\" + marketFolder + "\\base\\" + name;
    *f10Market = found->second;
    return true;
}

// An empty function brings HttpGetFile back.
void SetF10Fetcher(F10Fetcher f) { fetcher = std::move(f); }

int F10Fetch(const char* host, const char* path, const char* target, int timeoutMs)
{
    if (fetcher) return fetcher(host, path, target, timeoutMs);
    return HttpGetFile(host, path, target, timeoutMs);
}

namespace {

bool ReadWhole(const char* path, std::string* bytes)
{
    int file = CreateFileA(path, GENERIC_READ, OPEN_EXISTING);
    if (file < 0) return false;
    const DWORD size = GetFileSize(file);
    bytes->assign(size, '\0');
    DWORD done = 0;
    // An empty file counts as read and is left for the parser to reject; a short read is a
    // failure.
    const bool ok = size == 0 || (ReadFile(file, bytes->data(), size, &done) && done == size);
    CloseHandle(file);
    return ok;
}

// An element path reader: the names of the open elements and the text of
// the element being collected.
struct XmlWalk {
    // The innermost element is last. Start handlers look at it before adding their own name, so
    // there it is the parent.
    std::vector<std::string> open;
    std::string text;
    bool collecting = false;
    // Set once the title callback returns false. The parser still runs to the end, but no further
    // titles are reported.
    bool stop = false;
    // Title list
    int32_t id = 0;
    bool titleTaken = false;
    const std::function<bool(int32_t, const std::string&)>* onTitle = nullptr;
    // Content
    bool contentFound = false;
    std::string content;
};

bool Under(const XmlWalk& w, const char* parent) { return !w.open.empty() && w.open.back() == parent; }

void XMLCALL TitleStart(void* data, const XML_Char* name, const XML_Char** attrs)
{
    auto& w = *static_cast<XmlWalk*>(data);
    if (std::strcmp(name, "Index") == 0 && Under(w, "Indexes")) {
        // Reset for each Index, so one without an ID attribute is reported with id 0 and not with
        // the previous entry's.
        w.id = 0;
        w.titleTaken = false;
        for (int i = 0; attrs[i]; i += 2)
            if (std::strcmp(attrs[i], "ID") == 0) w.id = int32_t(std::strtol(attrs[i + 1], nullptr, 10));
    } else if (std::strcmp(name, "Title") == 0 && Under(w, "Index") && w.open.size() >= 2 &&
               w.open[w.open.size() - 2] == "Indexes" && !w.titleTaken) {
        // Only the first Title of an Index is collected; titleTaken turns later ones away.
        w.collecting = true;
        w.text.clear();
    }
    // Added after the tests above, which need the parent and not this element at the end.
    w.open.push_back(name);
}

void XMLCALL TitleEnd(void* data, const XML_Char* name)
{
    auto& w = *static_cast<XmlWalk*>(data);
    if (!w.open.empty()) w.open.pop_back();
    if (w.collecting && std::strcmp(name, "Title") == 0) {
        w.collecting = false;
        w.titleTaken = true;
        if (!w.stop && !(*w.onTitle)(w.id, w.text)) w.stop = true;
    }
}

void XMLCALL ContentStart(void* data, const XML_Char* name, const XML_Char**)
{
    auto& w = *static_cast<XmlWalk*>(data);
    // The first Content directly under a News element wins; later ones are ignored.
    if (std::strcmp(name, "Content") == 0 && Under(w, "News") && !w.contentFound) {
        w.collecting = true;
        w.text.clear();
    }
    w.open.push_back(name);
}

void XMLCALL ContentEnd(void* data, const XML_Char* name)
{
    auto& w = *static_cast<XmlWalk*>(data);
    if (!w.open.empty()) w.open.pop_back();
    if (w.collecting && std::strcmp(name, "Content") == 0) {
        w.collecting = false;
        w.contentFound = true;
        w.content = w.text;
    }
}

void XMLCALL CollectText(void* data, const XML_Char* s, int len)
{
    auto& w = *static_cast<XmlWalk*>(data);
    // Expat may deliver one text in several pieces, for instance around entities and line breaks,
    // so each piece is appended.
    if (w.collecting) w.text.append(s, size_t(len));
}

// Feeds the whole document in one call, with the final flag set, so a document that breaks off is
// reported as an error.
bool Parse(const std::string& bytes, XmlWalk& walk, XML_StartElementHandler start, XML_EndElementHandler end)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) return false;
    XML_SetUserData(parser, &walk);
    XML_SetElementHandler(parser, start, end);
    XML_SetCharacterDataHandler(parser, CollectText);
    // Replies are small; anything beyond what an int counts is refused.
    const bool ok = bytes.size() < size_t(INT32_MAX) &&
                    XML_Parse(parser, bytes.data(), int(bytes.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

}  // namespace

// Also returns false when the callback stopped the walk, so a caller that stops on purpose must
// not take that for a bad file.
bool ParseF10Titles(const std::string& bytes, const std::function<bool(int32_t, const std::string&)>& onTitle)
{
    XmlWalk walk;
    walk.onTitle = &onTitle;
    const bool parsed = Parse(bytes, walk, TitleStart, TitleEnd);
    return parsed && !walk.stop;
}

// On a parse error both outputs are left alone. A well-formed document without the element gives
// true, with found false and an empty text.
bool ParseF10Content(const std::string& bytes, std::string* utf8, bool* found)
{
    XmlWalk walk;
    if (!Parse(bytes, walk, ContentStart, ContentEnd)) return false;
    *found = walk.contentFound;
    *utf8 = walk.content;
    return true;
}

bool ReadF10Titles(const char* path, const std::function<bool(int32_t, const std::string&)>& onTitle)
{
    std::string bytes;
    return ReadWhole(path, &bytes) && ParseF10Titles(bytes, onTitle);
}

bool ReadF10Content(const char* path, std::string* utf8, bool* found)
{
    std::string bytes;
    return ReadWhole(path, &bytes) && ParseF10Content(bytes, utf8, found);
}
