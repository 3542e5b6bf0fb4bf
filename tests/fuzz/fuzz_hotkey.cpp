// Hot-key texts come from the user's "HotKey.ini". Any text must read into a
// well-formed key and write back within the text buffer.
#include "foundation/hotkey_text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char text[256];
    size_t n = size < sizeof text - 1 ? size : sizeof text - 1;
    if (n) std::memcpy(text, data, n);
    text[n] = 0;
    HotKeyItem item{};
    ParseHotKeyText(&item, text);
    size_t letters = strnlen(item.letters, sizeof item.letters);
    if (letters > 15 || (item.bits & ~(HK_MODIFIERS | HK_ENTER | HK_NAMED_KEYS)) != 0) std::abort();
    if ((item.bits & HK_NAMED_KEYS) && (letters || (item.bits & HK_ENTER))) std::abort();
    if (!(item.bits & HK_NAMED_KEYS) && letters == 0 && item.bits) std::abort();
    if (letters > 1 && !(item.bits & HK_ENTER)) std::abort();

    char out[HOTKEY_TEXT_SIZE + 1];
    std::memset(out, 0x7F, sizeof out);
    FormatHotKeyText(&item, out);
    if (out[HOTKEY_TEXT_SIZE] != 0x7F || strnlen(out, HOTKEY_TEXT_SIZE) >= HOTKEY_TEXT_SIZE) std::abort();
    HotKeyItem again{};
    ParseHotKeyText(&again, out);
    return 0;
}
