/*
 * Turns a hotkey entry into the text shown beside a menu command and finds the entry for a command
 * id. The text is built up in the caller's buffer, modifiers first and then one key name or the
 * typed letters.
 */
#include "hotkey_menu_text.h"

#include <algorithm>
#include <cstring>

namespace {

// Names of the key bits from 0x10 (TAB) to 0x20000000 (ESC), lowest first.
const char* const kKeyNames[] = {"TAB",  "BACKSPACE", "INSERT", "DELETE", "HOME", "END", "PAGEUP", "PAGEDOWN",
                                 "UP",   "LEFT",      "DOWN",   "RIGHT",  "SPACE", "F1", "F2",     "F3",
                                 "F4",   "F5",        "F6",     "F7",     "F8",   "F9",  "F10",    "F11",
                                 "F12",  "ESC"};
// Bits 4 to 29 are 26 keys; a missing name would shift the labels or read past the table.
static_assert(sizeof kKeyNames / sizeof kKeyNames[0] == 26);

bool Has(uint32_t bits, uint32_t wanted) { return (bits & wanted) == wanted; }

// Needs out to be terminated already, and cuts the text at HOTKEY_MENU_TEXT_SIZE - 1 characters.
void Append(char* out, const char* text)
{
    size_t used = std::strlen(out);
    size_t room = HOTKEY_MENU_TEXT_SIZE - 1 - used;
    size_t n = std::min(std::strlen(text), room);
    std::memcpy(out + used, text, n);
    out[used + n] = 0;
}

}  // namespace

void HotKeyToText(const HotKeyItem* entry, char* out)
{
    out[0] = 0;
    if (!entry) return;
    const uint32_t b = entry->bits;
    // Modifiers held with Enter name the modifiers alone.
    if (Has(b, HK_CTRL | HK_SHIFT | HK_ALT | HK_ENTER)) return Append(out, "CTRL+ALT+SHIFT");
    // Has ignores extra bits, so larger combinations must be tested before smaller ones; otherwise
    // Ctrl+Shift+Enter would come out as "CTRL".
    if (Has(b, HK_CTRL | HK_ALT | HK_ENTER)) return Append(out, "CTRL+ALT");
    if (Has(b, HK_CTRL | HK_SHIFT | HK_ENTER)) return Append(out, "CTRL+SHIFT");
    if (Has(b, HK_SHIFT | HK_ALT | HK_ENTER)) return Append(out, "ALT+SHIFT");
    if (Has(b, HK_CTRL | HK_ENTER)) return Append(out, "CTRL");

    if (b & HK_CTRL) Append(out, "CTRL+");
    if (Has(b, HK_ALT | HK_ENTER)) return Append(out, "ALT");
    if (b & HK_ALT) Append(out, "ALT+");
    if (Has(b, HK_SHIFT | HK_ENTER)) return Append(out, "SHIFT");
    if (b & HK_SHIFT) Append(out, "SHIFT+");

    // Only the lowest key bit is named. Bit 17 is entry 13, so with Ctrl it gives "CTRL+F1".
    for (int bit = 4; bit <= 29; ++bit)
        if (b & (1u << bit)) return Append(out, kKeyNames[bit - 4]);

    char typed[16];
    std::memcpy(typed, entry->letters, 15);
    // The letters may fill their field without a zero, so the copy is ended here.
    typed[15] = 0;
    Append(out, typed);
    // Enter is named only when nothing else was.
    if ((b & HK_ENTER) && out[0] == 0) Append(out, "ENTER");
}

const HotKeyItem* HotKeyOfCommand(int id)
{
    // The id is matched against every slot, since a slot's position does not give its command.
    if (id < 1 || id > HOTKEY_COUNT) return nullptr;
    for (int i = 0; i < HOTKEY_ROOM; ++i)
        if (HotKeyTable[i].id == id) return &HotKeyTable[i];
    return nullptr;
}
