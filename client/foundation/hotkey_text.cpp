/*
 * Converts hot keys between text and the bits and letters of a HotKeyItem. ParseHotKeyText first
 * filters the text in place, then scans it from left to right for modifiers, named keys and Enter,
 * gathers the remaining characters as letters, and finally reduces the result to a permitted
 * combination. FormatHotKeyText goes the other way and puts modifiers in one fixed order, so a
 * text may come back spelled differently: "shift+ctrl+s" returns as "CTRL+SHIFT+S". The two token
 * tables must agree on names and bits, or a saved key would be read back as another.
 */
#include "hotkey_text.h"

#include "platform/base/gbk.h"

#include <cstring>

namespace {
struct NamedKey {
    const char* token;
    uint32_t bit;
};

// In the order the text is tried: "F10" to "F12" before "F1".
const NamedKey kReadOrder[] = {
    {"TAB", HK_TAB},       {"BACKSPACE", HK_BACKSPACE}, {"INSERT", HK_INSERT}, {"DELETE", HK_DELETE},
    {"HOME", HK_HOME},     {"END", HK_END},             {"PAGEUP", HK_PAGEUP}, {"PAGEDOWN", HK_PAGEDOWN},
    {"UP", HK_UP},         {"LEFT", HK_LEFT},           {"DOWN", HK_DOWN},     {"RIGHT", HK_RIGHT},
    {"SPACE", HK_SPACE},   {"F10", HK_F1 << 9},         {"F11", HK_F1 << 10},  {"F12", HK_F1 << 11},
    {"F1", HK_F1},         {"F2", HK_F1 << 1},          {"F3", HK_F1 << 2},    {"F4", HK_F1 << 3},
    {"F5", HK_F1 << 4},    {"F6", HK_F1 << 5},          {"F7", HK_F1 << 6},    {"F8", HK_F1 << 7},
    {"F9", HK_F1 << 8},
};

// Bits 4 to 28 in bit order, for writing.
const char* const kWriteTokens[] = {"TAB",  "BACKSPACE", "INSERT", "DELETE", "HOME", "END", "PAGEUP",
                                    "PAGEDOWN", "UP", "LEFT",  "DOWN",   "RIGHT",  "SPACE", "F1",
                                    "F2",   "F3",        "F4",     "F5",     "F6",   "F7",  "F8",
                                    "F9",   "F10",       "F11",    "F12"};

// Expects letters already in upper case. Blanks are not kept, so "Page Up" becomes "PAGEUP" and is
// recognised.
bool Kept(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("'*+,-./;=[\\]`", c) != nullptr;
}

bool StartsWith(const char* p, const char* token) { return std::strncmp(p, token, std::strlen(token)) == 0; }
}  // namespace

void ParseHotKeyText(HotKeyItem* item, char* text)
{
    if (!item) return;
    item->bits = 0;
    std::memset(item->letters, 0, sizeof item->letters);
    if (!text) return;

    // Upper-case, then keep only the characters a hot key can hold. A
    // double-byte character goes whole: its second byte may be a letter
    // ("\x81A") and must not turn into one.
    char* w = text;
    // The write position never passes the read position, as each step writes at most one character
    // for those it reads; this makes filtering in place possible.
    for (char* r = text; *r; ++r) {
        if (IsGbkLeadByte((unsigned char)*r)) {
            if (IsGbkTrailByte((unsigned char)r[1])) ++r;
            continue;
        }
        char c = *r;
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        if (Kept(c)) *w++ = c;
    }
    *w = 0;

    static const struct {
        const char* token;
        uint32_t bit;
    } kModifiers[] = {{"CTRL+", HK_CTRL}, {"SHIFT+", HK_SHIFT}, {"ALT+", HK_ALT}};

    uint32_t bits = 0;
    int n = 0;
    const char* p = text;
    while (*p) {
        bool handled = false;
        // A modifier directly before ENTER ends the scan. This must be tried before the plain
        // modifiers, or the letters of ENTER would be gathered and "CTRL+ENTER" would come out as
        // CTRL+E.
        for (const auto& m : kModifiers) {
            size_t len = std::strlen(m.token);
            if (StartsWith(p, m.token) && StartsWith(p + len, "ENTER")) {
                bits |= m.bit | HK_ENTER;
                goto done;
            }
        }
        for (const auto& m : kModifiers) {
            if (StartsWith(p, m.token)) {
                bits |= m.bit;
                p += std::strlen(m.token);
                handled = true;
                break;
            }
        }
        // Starting over after each modifier lets several follow one another in whatever order they
        // are written.
        if (handled) continue;
        if (StartsWith(p, "+ENTER")) {
            // Enter closes what came before it; alone it is no key.
            if ((bits & HK_MODIFIERS) || n > 0) bits |= HK_ENTER;
            goto done;
        }
        // Tried at each position, after the modifiers. The first match ends the scan, and text
        // behind it is ignored.
        for (const NamedKey& k : kReadOrder) {
            if (StartsWith(p, k.token)) {
                bits |= k.bit;
                goto done;
            }
        }
        // Characters past the fifteenth are dropped, which keeps the last byte of letters zero as
        // the terminator.
        if (n < 15) item->letters[n++] = *p;
        ++p;
    }
done:
    // A named key takes the place of letters gathered before it; modifiers stay, so "ALT+F12"
    // keeps HK_ALT beside the F12 bit.
    if (bits & HK_NAMED_KEYS) {
        std::memset(item->letters, 0, sizeof item->letters);
        n = 0;
        bits &= ~HK_ENTER;
    }
    // Letters with a modifier are a direct key press, not a code closed by Enter. This must
    // precede the next test: "CTRL+61+ENTER" loses Enter here and is then cut to CTRL+6.
    if (n > 0 && (bits & HK_MODIFIERS)) bits &= ~HK_ENTER;
    // Several letters are allowed only with Enter: "61+ENTER" keeps both, while "61" alone becomes
    // "6".
    if (n > 1 && !(bits & HK_ENTER)) {
        std::memset(item->letters + 1, 0, sizeof item->letters - 1);
        n = 1;
    }
    // Modifiers with nothing to modify are no hot key: "CTRL+" ends with bits 0.
    if (!(bits & HK_NAMED_KEYS) && n == 0) bits = 0;
    item->bits = bits;
}

void FormatHotKeyText(const HotKeyItem* item, char* out)
{
    if (!out) return;
    out[0] = 0;
    if (!item) return;
    uint32_t b = item->bits;
    if ((b & HK_ENTER) && (b & HK_MODIFIERS)) {
        static const struct {
            uint32_t mods;
            const char* text;
        } kEnterForms[] = {
            {HK_CTRL | HK_ALT | HK_SHIFT, "CTRL+ALT+SHIFT+ENTER"},
            {HK_CTRL | HK_ALT, "CTRL+ALT+ENTER"},
            {HK_CTRL | HK_SHIFT, "CTRL+SHIFT+ENTER"},
            {HK_ALT | HK_SHIFT, "ALT+SHIFT+ENTER"},
            {HK_CTRL, "CTRL+ENTER"},
            {HK_ALT, "ALT+ENTER"},
            {HK_SHIFT, "SHIFT+ENTER"},
        };
        // The test accepts extra modifiers, so the fullest combinations must come first; with
        // HK_CTRL at the top, CTRL+ALT would be written as CTRL alone.
        for (const auto& f : kEnterForms) {
            if ((b & f.mods) == f.mods) {
                std::strcpy(out, f.text);
                return;
            }
        }
    }
    if (b & HK_CTRL) std::strcat(out, "CTRL+");
    if (b & HK_ALT) std::strcat(out, "ALT+");
    if (b & HK_SHIFT) std::strcat(out, "SHIFT+");
    // The lowest named bit wins and letters are then not written. Bit 4 is token 0 and bit 28
    // (F12) token 24; HK_ESCAPE, bit 29, has no token.
    for (int bit = 4; bit <= 28; ++bit) {
        if (b & (1u << bit)) {
            std::strcat(out, kWriteTokens[bit - 4]);
            return;
        }
    }
    size_t len = std::strlen(out);
    // The length is bounded, so letters need no terminator. The longest result, three modifiers
    // and 15 letters, takes 30 characters and fits the 64 of out.
    size_t n = strnlen(item->letters, 15);
    std::memcpy(out + len, item->letters, n);
    out[len + n] = 0;
    if (b & HK_ENTER) std::strcat(out, out[0] ? "+ENTER" : "ENTER");
}
