// The hot-key table: which key press runs which main-window command. Loaded
// from and saved to the user's "HotKey.ini"; matched for every key press of
// the main window.
#pragma once
#include <cstdint>

constexpr int HOTKEY_ROOM = 128;
constexpr int HOTKEY_COUNT = 83;  // keys h1 to h83, entries 0 to 82

// Key bits of a hot key.
enum HotKeyBits : uint32_t {
    HK_CTRL = 1u << 0,
    HK_SHIFT = 1u << 1,
    HK_ALT = 1u << 2,
    HK_ENTER = 1u << 3,
    HK_TAB = 1u << 4,
    HK_BACKSPACE = 1u << 5,
    HK_INSERT = 1u << 6,
    HK_DELETE = 1u << 7,
    HK_HOME = 1u << 8,
    HK_END = 1u << 9,
    HK_PAGEUP = 1u << 10,
    HK_PAGEDOWN = 1u << 11,
    HK_UP = 1u << 12,
    HK_LEFT = 1u << 13,
    HK_DOWN = 1u << 14,
    HK_RIGHT = 1u << 15,
    HK_SPACE = 1u << 16,
    HK_F1 = 1u << 17,  // Fk is bit 16 + k
    HK_F12 = 1u << 28,
    HK_ESCAPE = 1u << 29,
};
constexpr uint32_t HK_MODIFIERS = HK_CTRL | HK_SHIFT | HK_ALT;
// Bits 4 to 29: keys with a name.
constexpr uint32_t HK_NAMED_KEYS = 0x3FFFFFF0u;

struct HotKeyItem {
    uint16_t row;  // row in the hot-key list, 0 to 82; also the matching order
    uint16_t id;   // 1 to 83: key hN and the command it runs; 0 = empty entry
    uint32_t bits;
    char letters[16];  // the typed characters, at most 15
    char name[16];     // the command's display name
};

extern HotKeyItem HotKeyTable[HOTKEY_ROOM];

// Entry indexes sorted by row: the order in which keys are matched and
// offered.
extern const uint8_t HotKeyOrder[HOTKEY_COUNT];

// Path of the user's hot-key file: "<user folder>HotKey.ini".
void GetHotKeyFilePath(char* out, int size);
void LoadHotKeys();
// Writes the table to that file as one replacement; false (the old file
// kept, the user told) when it could not be saved.
bool SaveHotKeys();
// The id (1 to 83) of the hot key that a press of the virtual key is, with
// the modifiers held now; 0 when none.
int MatchHotKey(int vk);
