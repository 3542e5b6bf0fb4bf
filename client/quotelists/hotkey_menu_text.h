// A hot key as the text after a menu caption: "CTRL+F9", "06" (typed text,
// the Enter that ends it left out), "ENTER". The hot-key file has a form of
// its own (alerts/hotkey_text.h).
#pragma once
#include "foundation/hotkeys.h"

// Longest result: "CTRL+ALT+SHIFT+" or 15 typed characters, then "ENTER".
constexpr int HOTKEY_MENU_TEXT_SIZE = 48;

// Writes the text of the entry (empty for an entry without keys) into out,
// which holds HOTKEY_MENU_TEXT_SIZE bytes.
void HotKeyToText(const HotKeyItem* entry, char* out);

// The hot-key entry of a command id (1 to 83), or null.
const HotKeyItem* HotKeyOfCommand(int id);
