/*
 * Turns a typed text into one ordered hit list: hot keys first, then formulas, pages and
 * instruments. Each matcher appends through AddHit, which enforces the cap, while instruments are
 * first collected and ranked in a separate list that their hits refer to by position. Names match
 * by prefix, and instrument names also by the initials of their Chinese characters, found from
 * code ranges plus an extra table per letter. The extra characters and the page list have to be
 * set before a search to have an effect on it.
 */
#include "quotelists/smart_kb_search.h"

#include "foundation/configure_mgr.h"
#include "foundation/hotkeys.h"
#include "formula/vm_index_manager.h"
#include "marketdata/market_info.h"
#include "platform/base/gbk.h"
#include "platform/system/clock.h"

#include <cstdio>
#include <cstring>

namespace {

// Hot-key entries in the order the wizard offers them.
constexpr uint8_t OfferOrder[HOTKEY_COUNT] = {
    0,  81, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
    20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
    41, 42, 73, 43, 44, 45, 46, 82, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59,
    60, 74, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 76, 77, 78, 79, 80, 75,
};

// First GB2312 level-1 character of each initial A..Z, then one past the
// last level-1 character (D7F9, which is Z's and must not be left out).
constexpr uint16_t InitialBounds[27] = {
    0xB0A1, 0xB0C5, 0xB2C1, 0xB4EE, 0xB6EA, 0xB7A2, 0xB8C1, 0xB9FE, 0xBBF7, 0xBBF7, 0xBFA6, 0xC0AC, 0xC2E8, 0xC4C3,
    0xC5B6, 0xC5BE, 0xC6DA, 0xC8BB, 0xC8F6, 0xCBFA, 0xCDDA, 0xCDDA, 0xCDDA, 0xCEF4, 0xD1B9, 0xD4D1, 0xD7FA,
};

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
inline bool IsLetter(char c) { return IsUpper(c) || IsLower(c); }
inline char Upper(char c) { return IsLower(c) ? char(c - 'a' + 'A') : c; }

int CurrentYear()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now.wYear;
}

}  // namespace

// Scans half-open ranges, so a bound belongs to the letter it starts: 0xB0B2 lies between 0xB0A1
// and 0xB0C5 and gives 0. I, U and V have the same bound as the letter after them, so their ranges
// are empty and they are not returned.
int Gb2312InitialIndex(uint8_t lead, uint8_t trail)
{
    uint16_t code = uint16_t(lead << 8 | trail);
    for (int letter = 0; letter < 26; ++letter)
        if (code >= InitialBounds[letter] && code < InitialBounds[letter + 1]) return letter;
    return -1;
}

SmartKBSearch::SmartKBSearch() : yearSource(CurrentYear)
{
    // Clearing a vector keeps its capacity, so later searches fill both lists up to their caps
    // without allocating again.
    hits.reserve(SMARTKB_MAX_HITS);
    stocks.reserve(SMARTKB_MAX_STOCKS);
}

void SmartKBSearch::ClearPinyinLevel2()
{
    std::memset(level2, 0, sizeof level2);
    std::memset(level2Count, 0, sizeof level2Count);
    level2Loaded = false;
}

// Appends to the letter's entries; call ClearPinyinLevel2 first to replace them. The value is read
// two bytes at a time, so the last byte of an odd-length value is ignored.
void SmartKBSearch::SetPinyinLevel2(int letter, const char* value)
{
    if (letter < 0 || letter >= 26 || !value) return;
    size_t length = std::strlen(value);
    for (size_t i = 0; i + 1 < length; i += 2) {
        uint8_t a = uint8_t(value[i]), b = uint8_t(value[i + 1]);
        // A pair with a byte below 0xA0 is skipped whole, and reading goes on at the next pair
        // without realigning.
        if (a < 0xA0 || b < 0xA0) continue;
        if (level2Count[letter] >= SMARTKB_LEVEL2_PER_LETTER) break;
        level2[letter][level2Count[letter]][0] = a;
        level2[letter][level2Count[letter]][1] = b;
        ++level2Count[letter];
        level2Loaded = true;
    }
}

void SmartKBSearch::LoadPinyinLevel2()
{
    // Without this a second load would add the same characters again and use up the room of each
    // letter.
    ClearPinyinLevel2();
    for (int letter = 0; letter < 26; ++letter) {
        char key[2] = {char('A' + letter), 0};
        AnsiString value = ConfigureMgr::Instance()->GetString(4, "PYLEVEL2", key, "");
        char buffer[512];
        CopyGbkCut(buffer, sizeof buffer, value.c_str());
        SetPinyinLevel2(letter, buffer);
    }
}

bool SmartKBSearch::AddHit(uint16_t kind, uint16_t value)
{
    // False tells the matchers to stop, as nothing more can be added. Kinds searched earlier
    // therefore take precedence when the list fills up.
    if (hits.size() >= SMARTKB_MAX_HITS) return false;
    hits.push_back({kind, value});
    return true;
}

bool SmartKBSearch::Search(const char* text)
{
    hits.clear();
    // Instrument hits are positions in this list, so the two lists are always emptied together,
    // even for an empty text.
    stocks.clear();
    if (!text || !text[0]) return false;
    MatchHotKeys(text);
    MatchFormulas(text);
    MatchPages(text);
    MatchStocks(text);
    for (size_t i = 0; i < stocks.size(); ++i)
        if (!AddHit(SKB_STOCK, uint16_t(i))) break;
    return !hits.empty();
}

void SmartKBSearch::MatchHotKeys(const char* text)
{
    for (uint8_t entry : OfferOrder) {
        const HotKeyItem& item = HotKeyTable[entry];
        // Only entries bound to HK_ENTER that have letters to type can be offered here.
        if (item.bits != HK_ENTER || !item.letters[0]) continue;
        // The extra zero byte ends the text even when the letters fill their whole field. The name
        // and code copies further down rely on the same trick.
        char letters[sizeof item.letters + 1] = {};
        std::memcpy(letters, item.letters, sizeof item.letters);
        if (GbkStartsWithNoCase(letters, text) && !AddHit(SKB_HOTKEY, entry)) return;
    }
}

void SmartKBSearch::MatchFormulas(const char* text)
{
    int32_t number = 0;
    for (CVmIndexGroup* g = CVmIndexManager::GetInstance()->GetFirstGroup(); g; g = g->next)
        for (CVmIndex* i = g->firstIndex; i; i = NextVmIndex(i), ++number) {
            char name[VMINDEX_NAME_SIZE + 1] = {};
            std::memcpy(name, GetVmIndexName(i), VMINDEX_NAME_SIZE);
            if (GbkStartsWithNoCase(name, text) && !AddHit(SKB_FORMULA, uint16_t(number))) return;
        }
}

void SmartKBSearch::MatchPages(const char* text)
{
    if (!pages) return;
    // The record number has to fit the 16-bit hit value, so later records are not looked at.
    for (size_t i = 0; i < pages->size() && i <= 0xFFFF; ++i) {
        if ((*pages)[i].path.empty()) continue;
        char number[16];
        std::snprintf(number, sizeof number, ".%d", int(i));
        // A prefix is enough: ".1" offers record 1 as well as 10 to 19.
        if (GbkStartsWithNoCase(number, text) && !AddHit(SKB_PAGE, uint16_t(i))) return;
    }
}

// Puts the decade digit of the year after the two letters: with the year 2024, "rb501" becomes
// "rb" + "2" + "501", which is "rb2501".
std::string SmartKBSearch::CompleteYear(const char* t) const
{
    size_t length = std::strlen(t);
    // The tests run from left to right and stop at the first failure, so no character behind the
    // terminating zero is read. One to three digits will do.
    bool shape = ((length <= 5 && IsUpper(t[0])) || IsLower(t[0])) && IsLetter(t[1]) && IsDigit(t[2]) &&
                 (!t[3] || IsDigit(t[3])) && (!t[3] || !t[4] || IsDigit(t[4]));
    if (!shape) return {};
    int year = yearSource ? yearSource() : CurrentYear();
    std::string out(t, 2);
    out += char('0' + (year % 100) / 10);
    out += t + 2;
    return out;
}

void SmartKBSearch::MatchStocks(const char* text)
{
    // Three or four digits complete to the stock exchanges' six-digit codes.
    size_t length = std::strlen(text);
    bool digits = length == 3 || length == 4;
    for (size_t i = 0; digits && i < length; ++i) digits = IsDigit(text[i]);
    if (digits) {
        std::string candidates[2];
        if (length == 3) {
            // "519" is tried as "600519" and then "000519"; four digits such as "0001" as "000001"
            // and then "600001".
            candidates[0] = std::string("600") + text;
            candidates[1] = std::string("000") + text;
        } else {
            candidates[0] = std::string("00") + text;
            candidates[1] = std::string("60") + text;
        }
        for (const std::string& code : candidates) {
            for (int16_t key : {int16_t(1000), int16_t(1001)}) {
                TMarketData* market = FindMarketByKey(key);
                if (!market) continue;
                int32_t found = market->FindStockIndexByCode(code.c_str());
                if (found >= 0 && found < market->stockCount) {
                    stocks.push_back(market->stocks[found]);
                    // Each candidate adds at most one stock, from the first of the two markets
                    // that knows the code.
                    break;
                }
            }
        }
    }

    std::string completed = CompleteYear(text);
    size_t exact = 0;
    // The first pass takes markets of kind 1 and the second all others, so prefix and initials
    // matches of the former are listed before those of the latter.
    for (int pass = 1; pass <= 2; ++pass) {
        for (uint8_t m = 0; m < MarketCount && stocks.size() < SMARTKB_MAX_STOCKS; ++m) {
            TMarketData* market = MarketTable[m];
            if (!market || !market->stocks || (market->info.kind == 1) != (pass == 1)) continue;
            for (uint16_t s = 0; s < market->stockCount && stocks.size() < SMARTKB_MAX_STOCKS; ++s) {
                const STKINFO& stock = market->stocks[s];
                char code[sizeof stock.code + 1] = {}, name[sizeof stock.name + 1] = {}, alias[STOCK_ALIAS_SIZE + 1] = {};
                std::memcpy(code, stock.code, sizeof stock.code);
                std::memcpy(name, stock.name, sizeof stock.name);
                // The alias table is optional for a market; without one the alias tests are
                // skipped.
                if (market->aliases) std::memcpy(alias, market->aliases[s], STOCK_ALIAS_SIZE);
                bool hasAlias = market->aliases != nullptr;
                bool prefix = GbkStartsWithNoCase(code, text) || GbkStartsWithNoCase(name, text) ||
                              (hasAlias && GbkStartsWithNoCase(alias, text)) ||
                              (hasAlias && !completed.empty() && GbkStartsWithNoCase(alias, completed.c_str()));
                if (prefix) {
                    if (GbkEqualNoCase(code, text) || (hasAlias && GbkEqualNoCase(alias, text))) {
                        // Full matches go ahead of prefix matches. The first pass inserts at the
                        // very front; the second inserts behind the full matches found so far, so
                        // with two of them the next lands at position 2. Counting each insertion
                        // keeps that position within the list.
                        stocks.insert(stocks.begin() + (pass == 1 ? 0 : long(exact)), stock);
                        ++exact;
                    } else {
                        stocks.push_back(stock);
                    }
                } else if (MatchPinyin(name, text)) {
                    stocks.push_back(stock);
                }
            }
        }
    }
}

// Compares one typed character with one unit of a name. A dot stands for any unit, and a letter
// matches a Chinese character by code range, by its full-width form or by the extra table.
bool SmartKBSearch::UnitMatches(char c, const uint8_t* unit, int unitLength) const
{
    if (c == '.') return true;
    if (unitLength == 2) {
        if (!IsLetter(c)) return false;
        int letter = Upper(c) - 'A';
        uint16_t code = uint16_t(unit[0] << 8 | unit[1]);
        if (code >= InitialBounds[letter] && code < InitialBounds[letter + 1]) return true;
        // Full-width capitals run on from A3C1, so letter 2 ('C') matches A3C3.
        if (unit[0] == 0xA3 && unit[1] == 0xC1 + letter) return true;
        if (level2Loaded)
            for (int k = 0; k < level2Count[letter]; ++k)
                if (level2[letter][k][0] == unit[0] && level2[letter][k][1] == unit[1]) return true;
        return false;
    }
    return Upper(c) == char(unit[0]);
}

bool SmartKBSearch::MatchPinyin(const char* name, const char* text) const
{
    if (!name || !text || !name[0] || !text[0]) return false;
    bool anyLetter = false;
    for (const char* p = text; *p; ++p) {
        // Pure ASCII text makes one byte equal one unit, which the comparison below depends on.
        if (uint8_t(*p) >= 0x80) return false;
        anyLetter |= IsLetter(*p);
    }
    // Without a letter there are no initials to look for; a text of dots would otherwise match
    // nearly any name.
    if (!anyLetter) return false;

    // Units of the name: two-byte characters, upper-cased letters, digits.
    uint8_t units[64][2];
    int unitLength[64];
    int count = 0;
    for (const char* p = name; *p && count < 64;) {
        uint8_t b = uint8_t(*p);
        if (b >= 0xA0) {
            if (!p[1]) break;
            units[count][0] = b;
            units[count][1] = uint8_t(p[1]);
            unitLength[count++] = 2;
            p += 2;
        } else {
            // Other single bytes, such as spaces or an asterisk, produce no unit, so "*ST" is
            // searched as "ST".
            if (IsLetter(*p) || IsDigit(*p)) {
                units[count][0] = uint8_t(Upper(*p));
                unitLength[count++] = 1;
            }
            ++p;
        }
    }
    int textLength = int(std::strlen(text));
    // The text may start at any unit of the name, not just the first. A text longer than the name
    // never enters the loop.
    for (int k = 0; k + textLength <= count; ++k) {
        int j = 0;
        while (j < textLength && UnitMatches(text[j], units[k + j], unitLength[k + j])) ++j;
        if (j == textLength) return true;
    }
    return false;
}
