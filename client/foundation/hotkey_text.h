// The text form of a hot key ("CTRL+P", "ALT+F12", "61+ENTER"), as the
// hot-key file and the hot-key dialog hold it.
#pragma once
#include "hotkeys.h"

constexpr int HOTKEY_TEXT_SIZE = 64;

// Fills the key bits and letters of item from text; row, id and name stay.
// The text is upper-cased and filtered in place. Null or empty: no key.
void ParseHotKeyText(HotKeyItem* item, char* text);
// Writes the text of item into out (at least 64 characters).
void FormatHotKeyText(const HotKeyItem* item, char* out);
