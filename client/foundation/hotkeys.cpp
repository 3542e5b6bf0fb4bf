/*
 * Keeps the table of hot keys, fills it from built-in defaults overlaid with the user's file,
 * writes it back, and finds the command for a key press. LoadHotKeys must run before the table is
 * used, since it sets the ids that SaveHotKeys and MatchHotKey rely on. Entries lie in id order,
 * entry id - 1 for each id, while matching follows row order through HotKeyOrder. The text form is
 * left to ParseHotKeyText and FormatHotKeyText, so file and table meet only through those two.
 */
#include "hotkeys.h"

#include "save_notice.h"

#include "foundation/hotkey_text.h"
#include "configure_mgr.h"
#include "platform/files/profile.h"
#include "platform/windows/keys.h"
#include "user_folder.h"

#include <cstdio>
#include <cstring>

// Loading fills the first HOTKEY_COUNT entries and leaves the rest zero; an id of 0 marks the end
// of the used part.
HotKeyItem HotKeyTable[HOTKEY_ROOM];

namespace {
// The id is not stored but follows from the position: the first default is h1. Moving an entry
// would therefore tie a user's saved keys to other commands, which is why rows may stand out of
// sequence here.
struct DefaultHotKey {
    uint16_t row;
    const char* text;
    const char* name;
};

// Keys h1 to h83: row, default text, command name.
const DefaultHotKey kDefaults[HOTKEY_COUNT] = {
    {0, "0+ENTER", "闪电图"},        {2, "1+ENTER", "1分钟线"},      {3, "", "3分钟线"},
    {4, "2+ENTER", "5分钟线"},       {5, "3+ENTER", "15分钟线"},     {6, "4+ENTER", "30分钟线"},
    {7, "5+ENTER", "60分钟线"},      {8, "", "120分钟线"},           {9, "", "240分钟线"},
    {10, "6+ENTER", "日线"},         {11, "7+ENTER", "周线"},        {12, "8+ENTER", "月线"},
    {13, "9+ENTER", "季线"},         {14, "M+ENTER", "任意分钟"},    {15, "D+ENTER", "任意天"},
    {16, "1+ENTER", "上证Ａ股"},     {17, "2+ENTER", "上证Ｂ股"},    {18, "5+ENTER", "上证国债"},
    {19, "3+ENTER", "深证Ａ股"},     {20, "4+ENTER", "深证Ｂ股"},    {21, "6+ENTER", "深证国债"},
    {22, "61+ENTER", "上证Ａ股涨幅"}, {23, "62+ENTER", "上证Ｂ股涨幅"}, {24, "65+ENTER", "上证国债涨幅"},
    {25, "63+ENTER", "深证Ａ股涨幅"}, {26, "64+ENTER", "深证Ｂ股涨幅"}, {27, "66+ENTER", "深证国债涨幅"},
    {28, "F1", "成交明细"},          {29, "01+ENTER", "成交明细"},   {30, "F2", "价量分布"},
    {31, "02+ENTER", "价量分布"},    {32, "F3", "上证领先指标"},     {33, "03+ENTER", "上证领先指标"},
    {34, "F4", "深证领先指标"},      {35, "04+ENTER", "深证领先指标"}, {36, "F5", "图形切换"},
    {37, "05+ENTER", "图形切换"},    {38, "F6", "自选品种"},         {39, "06+ENTER", "自选品种"},
    {40, "F7", "窗口缩放"},          {41, "07+ENTER", "窗口缩放"},   {42, "F8", "周期循环"},
    {43, "08+ENTER", "周期循环"},    {45, "F9", "新闻资讯"},         {46, "09+ENTER", "新闻资讯"},
    {47, "F10", "基本面资料"},       {48, "10+ENTER", "基本面资料"}, {50, "F12", "网上交易"},
    {51, "", ""},                    {52, "", ""},                   {53, "", ""},
    {54, "81+ENTER", "沪Ａ综合排名"}, {55, "82+ENTER", "沪Ｂ综合排名"}, {56, "85+ENTER", "沪国债综合排名"},
    {57, "83+ENTER", "深Ａ综合排名"}, {58, "84+ENTER", "深Ｂ综合排名"}, {59, "86+ENTER", "深国债综合排名"},
    {60, "-", "循环报价"},           {61, "CTRL+P", "全屏"},         {62, "CTRL+F4", "关闭窗口"},
    {63, "CTRL+S", "页面循环"},      {65, "", "数据刷新"},           {66, "CTRL+M", "添加板块"},
    {67, "CTRL+C", "关闭板块"},      {68, "CTRL+Z", "加入自选"},     {69, "CTRL+L", "信息窗口"},
    {70, "CTRL+O", "商品叠加"},      {71, "CTRL+A", "套利分析"},     {72, "ALT+F12", "画线工具"},
    {73, "CTRL+V", "前复权"},        {74, "CTRL+B", "后复权"},       {75, "CTRL+F", "指标管理"},
    {76, "CTRL+R", "坐标反转"},      {44, "SHIFT+F8", "反向周期循环"}, {64, "SHIFT+CTRL+S", "反向页面循环"},
    {82, "ALT+F4", "退出"},          {77, "/", "指标上翻"},          {78, "HOME", "指标上翻"},
    {79, "*", "指标下翻"},           {80, "END", "指标下翻"},        {81, "", "预警设置"},
    {1, "", "分时图"},               {49, "F11", "第三方交易"},
};

// The named keys a virtual key can be, with their bits.
uint32_t NamedKeyBit(int vk)
{
    // VK_ESCAPE has a bit although the text form has no name for it, so no entry read from text
    // matches it.
    switch (vk) {
    case VK_BACK: return HK_BACKSPACE;
    case VK_TAB: return HK_TAB;
    case VK_RETURN: return HK_ENTER;
    case VK_ESCAPE: return HK_ESCAPE;
    case VK_SPACE: return HK_SPACE;
    case VK_PRIOR: return HK_PAGEUP;
    case VK_NEXT: return HK_PAGEDOWN;
    case VK_END: return HK_END;
    case VK_HOME: return HK_HOME;
    case VK_LEFT: return HK_LEFT;
    case VK_UP: return HK_UP;
    case VK_RIGHT: return HK_RIGHT;
    case VK_DOWN: return HK_DOWN;
    case VK_INSERT: return HK_INSERT;
    case VK_DELETE: return HK_DELETE;
    default: break;
    }
    // Relies on the function keys having consecutive codes, as their bits do: VK_F5 gives HK_F1 <<
    // 4.
    if (vk >= VK_F1 && vk <= VK_F12) return HK_F1 << (vk - VK_F1);
    return 0;
}

// The character a letter, digit or punctuation key types; 0 for others.
char KeyCharacter(int vk)
{
    // For digits and letters the virtual key code equals the ASCII code of the digit or capital
    // letter.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return char(vk);
    // Keypad and main keys that type the same character give the same result, so "-" or "/"
    // matches either. The characters are those typed without Shift; Shift is compared separately
    // as a modifier, so Shift+8 is not "*", which only the keypad key gives.
    switch (vk) {
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT:
    case VK_OEM_MINUS: return '-';
    case VK_DECIMAL:
    case VK_OEM_PERIOD: return '.';
    case VK_DIVIDE:
    case VK_OEM_2: return '/';
    case VK_OEM_1: return ';';
    case VK_OEM_PLUS: return '=';
    case VK_OEM_COMMA: return ',';
    case VK_OEM_3: return '`';
    case VK_OEM_4: return '[';
    case VK_OEM_5: return '\\';
    case VK_OEM_6: return ']';
    case VK_OEM_7: return '\'';
    default: return 0;
    }
}
}  // namespace

// The position in this array is the row and the value is the table entry: entry 81 stands second
// because id 82 has row 1. A changed row in kDefaults needs the same change here.
const uint8_t HotKeyOrder[HOTKEY_COUNT] = {
    0,  81, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
    20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
    41, 42, 73, 43, 44, 45, 46, 82, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59,
    60, 74, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 76, 77, 78, 79, 80, 75,
};

// The name is joined directly to UserFolder, which must therefore end with a separator.
void GetHotKeyFilePath(char* out, int size) { std::snprintf(out, size_t(size), "%sHotKey.ini", UserFolder); }

// Each entry comes from its "hN" key in the file; the default text is used for a key the file does
// not have.
void LoadHotKeys()
{
    // Clears the unused entries as well, which gives SaveHotKeys its end mark.
    std::memset(HotKeyTable, 0, sizeof HotKeyTable);
    char path[300], key[16], text[256];
    GetHotKeyFilePath(path, sizeof path);
    for (int id = 1; id <= HOTKEY_COUNT; ++id) {
        const DefaultHotKey& d = kDefaults[id - 1];
        std::snprintf(key, sizeof key, "h%u", unsigned(id));
        GetPrivateProfileStringA("HotKey", key, d.text, text, sizeof text, path);
        HotKeyItem& item = HotKeyTable[id - 1];
        item.row = d.row;
        item.id = uint16_t(id);
        // The parser rewrites its text, so it works on the local buffer and not on the constant
        // default. It leaves row, id and name untouched.
        ParseHotKeyText(&item, text);
        ConfigureMgr::CopyToBuffer(item.name, sizeof item.name, d.name);
    }
}

bool SaveHotKeys()
{
    char path[300], key[16], text[HOTKEY_TEXT_SIZE];
    GetHotKeyFilePath(path, sizeof path);
    // The table is one file replacement: the file holds the old keys or the
    // new ones, never a mix.
    SettingsSave save;
    bool written = true;
    // Stops at the first entry without an id, so a table that was never loaded writes no keys.
    for (int i = 0; i < HOTKEY_ROOM && HotKeyTable[i].id != 0; ++i) {
        std::snprintf(key, sizeof key, "h%u", unsigned(HotKeyTable[i].id));
        FormatHotKeyText(&HotKeyTable[i], text);
        // The write stands before "&& written" so that it still runs for the remaining keys after
        // one has failed.
        written = WritePrivateProfileStringA("HotKey", key, text, path) && written;
    }
    if (!written) TellSaveFailed(path);
    // Done() is called first so that it runs even when a write failed; success needs both.
    return save.Done() && written;
}

// Reduces the press to either a named-key bit or a character, then walks the entries by row and
// returns the first that fits with exactly the held modifiers. When two entries share a key, the
// one with the lower row wins.
int MatchHotKey(int vk)
{
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        // The low bit of GetKeyState is the toggle state, here whether NumLock is on.
        if (GetKeyState(VK_NUMLOCK) & 1) {
            // Maps keypad digits to the main ones: VK_NUMPAD0 is 0x60, and 0x60 - 48 is 0x30, the
            // code of '0'.
            vk -= 48;
        } else {
            // With NumLock off, keypad digits 0 to 9 act as navigation keys; 5 has none and
            // matches nothing.
            static const int kNavigation[10] = {VK_INSERT, VK_END,  VK_DOWN, VK_NEXT, VK_LEFT,
                                                0,         VK_RIGHT, VK_HOME, VK_UP,   VK_PRIOR};
            vk = kNavigation[vk - VK_NUMPAD0];
            if (vk == 0) return 0;
        }
    }
    uint32_t named = NamedKeyBit(vk);
    char ch = named ? 0 : KeyCharacter(vk);
    // Without this return ch would be 0 and would equal letters[0] of every entry that has no
    // letters.
    if (!named && !ch) return 0;

    uint32_t held = 0;
    bool modifiersRead = false;
    for (uint8_t index : HotKeyOrder) {
        const HotKeyItem& item = HotKeyTable[index];
        size_t letters = strnlen(item.letters, sizeof item.letters);
        // The default "1+ENTER" is thus passed over when 1 is pressed; only single letters without
        // Enter and entries without letters are compared.
        if (letters > 1 || (letters == 1 && (item.bits & HK_ENTER))) continue;  // typed codes are not keys
        bool fits = named ? (item.bits & named) != 0 : item.letters[0] == ch;
        if (!fits) continue;
        // The modifiers are read once, at the first entry whose key fits, so presses that fit no
        // entry skip the three queries. A negative GetKeyState means the key is down.
        if (!modifiersRead) {
            if (GetKeyState(VK_CONTROL) < 0) held |= HK_CTRL;
            if (GetKeyState(VK_MENU) < 0) held |= HK_ALT;
            if (GetKeyState(VK_SHIFT) < 0) held |= HK_SHIFT;
            modifiersRead = true;
        }
        // The modifiers must be equal, not merely included. With the defaults, Ctrl+Shift+S passes
        // over "CTRL+S" in row 63 and reaches "SHIFT+CTRL+S" in row 64, which returns id 75.
        if ((item.bits & HK_MODIFIERS) == held) return item.id;
    }
    return 0;
}
