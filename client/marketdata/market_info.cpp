/*
 * Keeps the process-wide table of market descriptions and answers lookups against it by index, key
 * or code. Raw bytes of the description file are copied record by record into the table, with text
 * ended, counts clamped and times turned into minutes. MarketInfoTable and MarketTable share one
 * index, and MarketCount bounds the lookups in both. The descriptions must be loaded before the
 * contract map priority is read, because its keys are resolved through them.
 */
#include "market_info.h"

#include "code_index.h"
#include "foundation/file_helpers.h"
#include "market_data.h"
#include "platform/files/profile.h"

#include <cstdlib>
#include <cstring>
#include <vector>

const char* const MarketInfoFilePath = "..\\cfg\\mkinfo.cfg";

MKTINFO MarketInfoTable[MARKET_ROOM];
uint8_t MarketCount = 0;
TMarketData* MarketTable[MARKET_ROOM];
ContractMapList ContractMapMarkets;

namespace {
// A fixed text field of a record always ends within the field.
template <size_t N>
void Terminate(char (&text)[N])
{
    // The record is copied from raw file bytes and may fill the field completely, so the last byte
    // is given up: a 9-byte code keeps at most 8 characters.
    text[N - 1] = 0;
}
}  // namespace

bool IsServerFileCode(const char* text, size_t size)
{
    if (!text) return false;
    const size_t n = strnlen(text, size);
    // An empty code is refused, and so is one with no zero inside its field, where strnlen returns
    // the full size.
    if (n == 0 || n == size) return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        if (!plain) return false;
        if (c == '.' && i + 1 < n && text[i + 1] == '.') return false;
    }
    return true;
}

// An empty text passes here, unlike in IsServerFileCode, so a market with a blank code or
// extension is still kept by DecodeMarketInfo.
bool IsSafePathCode(const char* text, size_t size)
{
    if (!text) return false;
    size_t n = strnlen(text, size);
    if (n > 0 && text[0] == '.') return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c == '\\' || c == '/' || c == ':') return false;
        if (c == '.' && i + 1 < n && text[i + 1] == '.') return false;
    }
    return true;
}

// 930 gives 9 * 60 + 30 = 570. Hours past 23 are carried on rather than wrapped, so 2630 gives
// 1590, which HasNightSession recognises as 1440 or more.
uint16_t HhmmToMinutes(uint16_t hhmm) { return uint16_t((hhmm / 100) * 60 + hhmm % 100); }

bool LoadMarketInfoFile()
{
    int32_t f = FileOpen(MarketInfoFilePath, "rb");
    if (f <= 0) return false;
    std::vector<uint8_t> file(MKINFO_FILE_SIZE, 0);
    uint32_t got = FileRead(f, file.data(), 1, MKINFO_FILE_SIZE);
    FileClose(f);
    DecodeMarketInfo(file.data(), got);
    // True only says that the file was opened: an empty one decodes as zeros and leaves
    // MarketCount at 0.
    return true;
}

void DecodeMarketInfo(const uint8_t* data, size_t size)
{
    // A short file reads as if its missing bytes were zero.
    std::vector<uint8_t> file(MKINFO_FILE_SIZE, 0);
    if (data) std::memcpy(file.data(), data, size < file.size() ? size : file.size());

    uint32_t count = file[8];
    // The clamp keeps the copies below inside the buffer: slot 127 ends at 10 + 128 * 1743 =
    // 223114, exactly the file size.
    if (count > MARKET_ROOM) count = MARKET_ROOM;
    std::memset(MarketInfoTable, 0, sizeof MarketInfoTable);
    uint32_t kept = 0;
    for (uint32_t slot = 0; slot < count; ++slot) {
        // The target advances only for accepted records. If slot 1 of three is refused, slot 2
        // lands at index 1 and MarketCount becomes 2, so a table index need not equal the file
        // slot.
        MKTINFO& m = MarketInfoTable[kept];
        std::memcpy(&m, file.data() + 10 + slot * sizeof(MKTINFO), sizeof(MKTINFO));
        Terminate(m.name);
        Terminate(m.code);
        Terminate(m.ext);
        // The code names the market's data folder and the extension its
        // files: a description that would lead elsewhere is not taken.
        if (!IsSafePathCode(m.code, sizeof m.code) || !IsSafePathCode(m.ext, sizeof m.ext)) {
            // Wiped because no later slot may come to overwrite it, and entries past MarketCount
            // should stay zero.
            std::memset(&m, 0, sizeof m);
            continue;
        }
        if (m.typeCount > MARKET_TYPE_ROOM) m.typeCount = MARKET_TYPE_ROOM;
        // The conversion must run once per value, as a second pass would turn 570 into 5 * 60 + 70
        // = 370. Each decode starts again from the raw HHMM bytes, so reloading is fine.
        m.open = HhmmToMinutes(m.open);
        m.close = HhmmToMinutes(m.close);
        for (uint32_t t = 0; t < m.typeCount; ++t) {
            MKTTYPE& type = m.types[t];
            Terminate(type.text);
            Terminate(type.code);
            if (type.sessionCount > MARKET_SESSION_ROOM) type.sessionCount = MARKET_SESSION_ROOM;
            for (uint32_t s = 0; s < type.sessionCount; ++s) {
                type.sessionStart[s] = HhmmToMinutes(type.sessionStart[s]);
                type.sessionEnd[s] = HhmmToMinutes(type.sessionEnd[s]);
            }
        }
        ++kept;
    }
    MarketCount = uint8_t(kept);
}

void DeleteAllMarkets()
{
    // Walks all 128 slots by reference, whatever MarketCount says, so each pointer is cleared in
    // the table itself; deleting a null slot does nothing.
    for (TMarketData*& m : MarketTable) {
        delete m;
        m = nullptr;
    }
    std::memset(MarketInfoTable, 0, sizeof MarketInfoTable);
    MarketCount = 0;
}

// An index out of range falls back to slot 0 instead of null, so callers cannot use the result to
// test an index. It is still null when slot 0 holds no market.
TMarketData* GetMarket(uint8_t marketIndex) { return MarketTable[marketIndex < MarketCount ? marketIndex : 0]; }

uint16_t GetMarketKey(uint8_t marketIndex) { return marketIndex < MarketCount ? MarketInfoTable[marketIndex].key : 0; }

uint8_t FindMarketIndex(int16_t key)
{
    for (uint8_t i = 0; i < MarketCount; ++i)
        if (int16_t(MarketInfoTable[i].key) == key) return i;
    // 255 can never be a valid index, as MarketCount is at most 128, so callers may simply test
    // the result against MarketCount.
    return 255;
}

TMarketData* FindMarketByKey(int16_t key)
{
    uint8_t i = FindMarketIndex(key);
    return i < MarketCount ? MarketTable[i] : nullptr;
}

TMarketData* FindMarketByCode(const char* code)
{
    // Blank codes can be present in the table, so an empty request is turned away before the
    // search.
    if (!code || !code[0]) return nullptr;
    for (uint8_t i = 0; i < MarketCount; ++i)
        if (CodeEqualNoCase(MarketInfoTable[i].code, code, sizeof MarketInfoTable[i].code)) return MarketTable[i];
    return nullptr;
}

int FindStockTypeByCode(uint8_t marketIndex, const char* code)
{
    if (marketIndex >= MarketCount || !code) return -1;
    const MKTINFO& m = MarketInfoTable[marketIndex];
    for (int t = 0; t < m.typeCount && t < MARKET_TYPE_ROOM; ++t)
        if (CodeEqualNoCase(m.types[t].code, code, sizeof m.types[t].code)) return t;
    return -1;
}

void ResetContractMapMarkets() { ContractMapMarkets.count = 0; }

bool IsContractMapMarket(uint32_t marketIndex)
{
    for (uint32_t i = 0; i < ContractMapMarkets.count; ++i)
        if (ContractMapMarkets.markets[i] == marketIndex) return true;
    return false;
}

void AddContractMapMarket(uint32_t marketIndex)
{
    // Repeats and additions to a full list are dropped silently. The order of first insertion is
    // kept, and GetContractMapMarket returns it by position.
    if (IsContractMapMarket(marketIndex) || ContractMapMarkets.count >= MARKET_ROOM) return;
    ContractMapMarkets.markets[ContractMapMarkets.count++] = marketIndex;
}

uint32_t GetContractMapMarketCount() { return ContractMapMarkets.count; }

uint32_t GetContractMapMarket(uint32_t position)
{
    return position < ContractMapMarkets.count ? ContractMapMarkets.markets[position] : 0;
}

void LoadContractMapPriority()
{
    char text[1024];
    GetPrivateProfileStringA("Option", "ContractMapPriority", "", text, sizeof text, "..\\cfg\\Trading.ini");
    if (!text[0]) return;
    // Cuts the list in place at each comma. "2100,2200,2100" adds the markets of keys 2100 and
    // 2200 in that order; the repeat is ignored, as are keys no market has.
    for (char* p = text; p && *p;) {
        char* comma = std::strchr(p, ',');
        if (comma) *comma = 0;
        long v = std::strtol(p, nullptr, 10);
        if (v >= 0 && v <= 0xFFFF) {
            // Keys are stored unsigned but searched as int16_t. 40000 becomes -25536 here, and
            // FindMarketIndex casts the stored key the same way, so the two still match.
            uint8_t index = FindMarketIndex(int16_t(uint16_t(v)));
            if (index < MarketCount) AddContractMapMarket(index);
        }
        p = comma ? comma + 1 : nullptr;
    }
}
