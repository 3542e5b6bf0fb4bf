// Process-wide display settings every view reads: the colours and fonts of
// the current theme, the order of the period cycle, the bar limit of a
// series with its shared scratch buffer, and the per-kind detail lists.
// Filled at start-up and changed by the settings dialogs, all on the
// user-interface thread; no lock.
#pragma once
#include <cstdint>

constexpr int THEME_COLOR_COUNT = 68;
constexpr int THEME_FONT_COUNT = 17;
constexpr int CYCLE_PERIOD_COUNT = 15;
constexpr int DETAIL_ITEM_ROOM = 128;
constexpr int DETAIL_KIND_COUNT = 9;

// The bar limit is kept within these bounds, so that its products with the
// record sizes stay far below 2^31.
constexpr int32_t MAX_DATA_RECORDS_MIN = 100;
constexpr int32_t MAX_DATA_RECORDS_MAX = 1000000;
constexpr int32_t MAX_DATA_RECORDS_DEFAULT = 15000;

// Style bits of a theme font.
enum ThemeFontStyle : uint8_t { FONTSTYLE_BOLD = 1, FONTSTYLE_ITALIC = 2, FONTSTYLE_UNDERLINE = 4, FONTSTYLE_STRIKEOUT = 8 };

// A font of the theme: the views create it with the negative of size as its
// height (so size is the character height), weight 700 when bold else 400.
struct ThemeFont {
    uint8_t style;
    char faceName[15];  // at most 14 characters
    int32_t size;

    int32_t Weight() const { return (style & FONTSTYLE_BOLD) ? 700 : 400; }
    bool Italic() const { return (style & FONTSTYLE_ITALIC) != 0; }
    bool Underline() const { return (style & FONTSTYLE_UNDERLINE) != 0; }
    bool StrikeOut() const { return (style & FONTSTYLE_STRIKEOUT) != 0; }
};

// The period cycle of the period key: 15 period codes in cycle order, each
// with its visible flag. Codes: 0 tick, 1 1-min, 2 3-min, 3 any minutes,
// 4 5-min, 5 15-min, 6 30-min, 7 60-min, 8 day, 9 week, 10 month,
// 11 quarter, 12 any days, 13 120-min, 14 240-min.
struct CycleOrderTable {
    uint8_t code[CYCLE_PERIOD_COUNT];
    bool visible[CYCLE_PERIOD_COUNT];
};

extern int32_t LastTheme;
extern int32_t ThemeColors[THEME_COLOR_COUNT];  // 0x00BBGGRR
extern ThemeFont ThemeFonts[THEME_FONT_COUNT];
extern CycleOrderTable CycleOrder;
extern int32_t MaxDataRecords;

// Index of the colour of a price below, equal to and above its reference.
constexpr int COLOR_PRICE_DOWN = 18;
constexpr int COLOR_PRICE_EQUAL = 19;
constexpr int COLOR_PRICE_UP = 20;

// Reads the theme number, then the bar limit, the theme's colours and fonts,
// the period cycle and the hot keys.
void LoadLastTheme();
void LoadMaxDataRecords();
void LoadThemeColors(int32_t theme);
void LoadThemeFonts(int32_t theme);
// Reads one font text "style,size,face" into font; parts the text does not
// provide stay as they were.
void ParseThemeFont(const char* text, ThemeFont& font);

// The shared buffer for 48-byte bars: MaxDataRecords x 48 + 100 bytes,
// allocated on first use; null when that failed (tried again next time).
void* GetBarScratchBuffer();
void FreeBarScratchBuffer();

int PriceColorIndex(int32_t value, int32_t reference);

// The token of a period code in the setting text ("T", "1", ... "240"),
// null for a code above 14.
const char* CyclePeriodToken(uint8_t code);
// Fills table from a setting text; the table always ends with all 15 codes.
void ParseCycleOrder(const char* text, CycleOrderTable& table);
void LoadCycleOrder();
void SaveCycleOrder();

// Detail lists: up to 128 item ids, zero after the last.
void LoadDetailItems(int kind, uint8_t items[DETAIL_ITEM_ROOM], bool defaultsOnly);
void SaveDetailItems(int kind, const uint8_t* items);
