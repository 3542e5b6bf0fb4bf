/*
 * Fills the process-wide display settings through ConfigureMgr, and writes the period cycle and
 * the detail lists back. LoadLastTheme reads the theme number first, because it names the colour
 * and font sections. The parsers cut the setting text to a fixed length, and the cycle parser also
 * drops repeated periods and adds missing ones. The scratch buffer depends on the bar limit in
 * force when it is allocated.
 */
#include "display_settings.h"

#include "configure_mgr.h"
#include "hotkeys.h"
#include "mem_heap.h"
#include "string_helpers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int32_t LastTheme = 0;
int32_t ThemeColors[THEME_COLOR_COUNT];
ThemeFont ThemeFonts[THEME_FONT_COUNT];
CycleOrderTable CycleOrder;
int32_t MaxDataRecords = MAX_DATA_RECORDS_DEFAULT;

namespace {
const uint8_t kSettingFile = 4;  // "Setting.ini"
const uint8_t kColourFontFile = 2;  // "clrfont.ini"
const uint8_t kDefUiFile = 3;  // "defui.ini"

const char* const kDefaultCycleOrder = "0T,11,13,15,115,130,160,1120,1240,0Y,1D,1W,1M,1S,0X";
const char* const kDefaultFont = "0,12,宋体";
const char* const kDefaultDetailItems = "31,30,29,28,27,17,18,19,20,21,1,2,3,4,5,6,7,8,9,10,37,38,11,12,13,14";

const char* const kPeriodTokens[CYCLE_PERIOD_COUNT] = {"T", "1", "3", "Y", "5", "15", "30", "60",
                                                       "D", "W", "M", "S", "X", "120", "240"};

void* barScratch = nullptr;

// The text cut to at most limit characters, as the fixed buffers of the
// readers keep it.
std::string Cut(const AnsiString& s, size_t limit) { return s.size() > limit ? s.substr(0, limit) : std::string(s); }
}  // namespace

void LoadLastTheme()
{
    LastTheme = ConfigureMgr::Instance()->GetInt(kSettingFile, "Parameter", "LastTheme", 0);
    LoadMaxDataRecords();
    LoadThemeColors(LastTheme);
    LoadThemeFonts(LastTheme);
    LoadCycleOrder();
    LoadHotKeys();
}

void LoadMaxDataRecords()
{
    int32_t v = ConfigureMgr::Instance()->GetInt(kSettingFile, "Parameter", "MaxDataRecords", MAX_DATA_RECORDS_DEFAULT);
    if (v < MAX_DATA_RECORDS_MIN) v = MAX_DATA_RECORDS_MIN;
    if (v > MAX_DATA_RECORDS_MAX) v = MAX_DATA_RECORDS_MAX;
    // The scratch buffer is sized by the limit: a larger limit needs a new one.
    if (barScratch && v > MaxDataRecords) FreeBarScratchBuffer();
    // Stored only after the comparison above, which needs the old limit. A lower limit keeps the
    // existing, larger buffer.
    MaxDataRecords = v;
}

void LoadThemeColors(int32_t theme)
{
    char section[32], key[24];
    std::snprintf(section, sizeof section, "Color%d", theme);
    for (int i = 0; i < THEME_COLOR_COUNT; ++i) {
        // Keys count from 1, the array from 0: COLOR_PRICE_DOWN, index 18, is read from COLOR19.
        std::snprintf(key, sizeof key, "COLOR%02d", i + 1);
        ThemeColors[i] = ConfigureMgr::Instance()->GetInt(kColourFontFile, section, key, 0);
    }
}

void ParseThemeFont(const char* text, ThemeFont& font)
{
    if (!text) return;
    char buf[40];
    ConfigureMgr::CopyToBuffer(buf, sizeof buf, text);  // at most 39 characters
    int style = 0, size = 0;
    char face[15] = {};
    // The number of parts converted decides which fields change: "1,14" gives 2, so style becomes
    // 1, size 14 and the face stays. Empty text gives a negative count and changes nothing.
    int n = std::sscanf(buf, "%d,%d,%14s", &style, &size, face);
    if (n >= 1) font.style = uint8_t(style);
    if (n >= 2) font.size = size;
    if (n >= 3) std::memcpy(font.faceName, face, sizeof font.faceName);
}

void LoadThemeFonts(int32_t theme)
{
    char section[32], key[24];
    std::snprintf(section, sizeof section, "Font%d", theme);
    for (int i = 0; i < THEME_FONT_COUNT; ++i) {
        std::snprintf(key, sizeof key, "FONT%02d", i + 1);
        AnsiString text = ConfigureMgr::Instance()->GetString(kColourFontFile, section, key, kDefaultFont);
        ParseThemeFont(text.c_str(), ThemeFonts[i]);
    }
}

// The pointer is valid until FreeBarScratchBuffer runs, which LoadMaxDataRecords also calls when
// the limit rises. At the highest limit the size is 48000100 bytes, within int32_t.
void* GetBarScratchBuffer()
{
    if (!barScratch) barScratch = MemAlloc(MaxDataRecords * 48 + 100);
    return barScratch;
}

void FreeBarScratchBuffer()
{
    if (barScratch) MemFree(barScratch);
    barScratch = nullptr;
}

int PriceColorIndex(int32_t value, int32_t reference)
{
    int32_t v = ValidQuoteValue(value), r = ValidQuoteValue(reference);
    // A value that ValidQuoteValue turns into 0 gets the equal colour, whatever the reference.
    if (v == 0 || v == r) return COLOR_PRICE_EQUAL;
    return v > r ? COLOR_PRICE_UP : COLOR_PRICE_DOWN;
}

const char* CyclePeriodToken(uint8_t code) { return code < CYCLE_PERIOD_COUNT ? kPeriodTokens[code] : nullptr; }

// Each entry is a flag character and then a token: "1120" is a visible 120, "0T" a hidden T.
void ParseCycleOrder(const char* text, CycleOrderTable& table)
{
    char buf[64];
    ConfigureMgr::CopyToBuffer(buf, sizeof buf, text ? text : "");  // at most 63 characters
    int n = 0;
    const char* p = buf;
    while (*p && n < CYCLE_PERIOD_COUNT) {
        bool visible = *p != '0';
        ++p;
        bool matched = false;
        for (uint8_t code = 0; code < CYCLE_PERIOD_COUNT; ++code) {
            size_t len = std::strlen(kPeriodTokens[code]);
            // A token counts only when a comma or the end follows; otherwise "1" would match the
            // start of "15".
            if (std::strncmp(p, kPeriodTokens[code], len) != 0 || (p[len] != ',' && p[len] != 0)) continue;
            table.code[n] = code;
            table.visible[n] = visible;
            ++n;
            p += len;
            if (*p == ',') ++p;
            matched = true;
            break;
        }
        // A flag with nothing after it ends the text: never step past the end.
        if (!matched && *p) ++p;
        // The newest entry is dropped when its code is already there, so the first one wins:
        // "11,01" keeps period 1 visible. Distinct codes also keep the filling loop below within
        // 15 entries.
        if (n >= 2) {
            for (int i = 0; i < n - 1; ++i) {
                if (table.code[i] == table.code[n - 1]) {
                    --n;
                    break;
                }
            }
        }
    }
    // Missing codes are appended hidden, in code order: "1D" alone gives code 8 first, then 0 to 7
    // and 9 to 14.
    for (uint8_t code = 0; code < CYCLE_PERIOD_COUNT; ++code) {
        bool present = false;
        for (int i = 0; i < n; ++i) present = present || table.code[i] == code;
        if (present) continue;
        table.code[n] = code;
        table.visible[n] = false;
        ++n;
    }
}

void LoadCycleOrder()
{
    AnsiString text = ConfigureMgr::Instance()->GetString(kSettingFile, "Parameter", "CycleOrder", kDefaultCycleOrder);
    // A text naming each period once has 15 flags, 22 token characters and 14 commas, 51 in all,
    // so it fits the cut.
    ParseCycleOrder(Cut(text, 63).c_str(), CycleOrder);
}

void SaveCycleOrder()
{
    std::string text;
    for (int i = 0; i < CYCLE_PERIOD_COUNT; ++i) {
        const char* token = CyclePeriodToken(CycleOrder.code[i]);
        if (!token) continue;
        text += CycleOrder.visible[i] ? '1' : '0';
        text += token;
        text += ',';
    }
    if (!text.empty()) text.pop_back();
    ConfigureMgr::Instance()->SetString(kSettingFile, "Parameter", "CycleOrder", text.c_str());
}

void LoadDetailItems(int kind, uint8_t items[DETAIL_ITEM_ROOM], bool defaultsOnly)
{
    char key[32];
    std::snprintf(key, sizeof key, "DetailItem3%i", kind);
    AnsiString text = ConfigureMgr::Instance()->GetString(kDefUiFile, "UI", key, kDefaultDetailItems, defaultsOnly);
    std::string s = Cut(text, 1023);
    // Zeroed first so that a shorter list ends with 0. A full list of 128 has no closing zero, so
    // SaveDetailItems also checks the index.
    std::memset(items, 0, DETAIL_ITEM_ROOM);
    int n = 0;
    size_t pos = 0;
    while (pos <= s.size() && n < DETAIL_ITEM_ROOM) {
        size_t comma = s.find(',', pos);
        if (comma == std::string::npos) comma = s.size();
        // Empty parts are skipped, as a stored 0 would end the list: "31,,30" gives 31, 30.
        if (comma > pos) items[n++] = uint8_t(std::strtol(s.c_str() + pos, nullptr, 10));
        pos = comma + 1;
    }
}

void SaveDetailItems(int kind, const uint8_t* items)
{
    std::string text;
    for (int i = 0; items && i < DETAIL_ITEM_ROOM && items[i]; ++i) text += std::to_string(unsigned(items[i])) + ",";
    if (!text.empty()) text.pop_back();
    char key[32];
    std::snprintf(key, sizeof key, "DetailItem3%i", kind);
    ConfigureMgr::Instance()->SetString(kDefUiFile, "UI", key, text.c_str());
}
