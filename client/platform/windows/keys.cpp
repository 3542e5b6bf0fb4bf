// Keyboard state and the mapping between Qt's key codes and virtual keys.
#include "platform/windows/keys.h"
#include "platform/testing.h"
#include "platform/windows/window_internal.h"

#include <QtCore/Qt>

#include <atomic>

namespace {

// Bit 0x80: down; bit 0x01: toggled.
std::atomic<uint8_t> g_keys[256];

// Runs during static initialization, so Num Lock reads as up but toggled before any input has
// come.
struct NumLockStartsOn {
    NumLockStartsOn() { g_keys[VK_NUMLOCK] = 1; }
} g_numLockStartsOn;

// The load and the store are two steps, so one thread should do the writing; readers elsewhere
// still get a whole byte.
void Set(int vk, bool down)
{
    if (vk <= 0 || vk > 255) return;
    uint8_t v = g_keys[vk].load();
    bool wasDown = (v & 0x80) != 0;
    // Auto-repeat sends down again without an up, and that must not flip the toggle. From 0x00 a
    // press gives 0x81, its release 0x01, the next press 0x80 and its release 0x00.
    if (down && !wasDown) v ^= 1;  // toggles on every new press
    v = uint8_t(down ? (v | 0x80) : (v & ~0x80));
    g_keys[vk] = v;
}

struct KeyPair {
    int qt;
    int vk;
};

// Several Qt keys share a virtual key, and QtKeyFromVk takes the first match, so the order counts:
// VK_TAB gives Key_Tab and not Key_Backtab, VK_OEM_1 gives the semicolon and not the colon.
const KeyPair kKeys[] = {
    {Qt::Key_Backspace, VK_BACK},   {Qt::Key_Tab, VK_TAB},        {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},    {Qt::Key_Enter, VK_RETURN},   {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},  {Qt::Key_Alt, VK_MENU},       {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_CapsLock, VK_CAPITAL}, {Qt::Key_Escape, VK_ESCAPE},  {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},     {Qt::Key_PageDown, VK_NEXT},  {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},        {Qt::Key_Left, VK_LEFT},      {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},      {Qt::Key_Down, VK_DOWN},      {Qt::Key_Print, VK_SNAPSHOT},
    {Qt::Key_Insert, VK_INSERT},    {Qt::Key_Delete, VK_DELETE},  {Qt::Key_Meta, VK_LWIN},
    {Qt::Key_Menu, VK_APPS},        {Qt::Key_NumLock, VK_NUMLOCK}, {Qt::Key_ScrollLock, VK_SCROLL},
    {Qt::Key_Semicolon, VK_OEM_1},  {Qt::Key_Colon, VK_OEM_1},    {Qt::Key_Equal, VK_OEM_PLUS},
    {Qt::Key_Plus, VK_OEM_PLUS},    {Qt::Key_Comma, VK_OEM_COMMA}, {Qt::Key_Less, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS},  {Qt::Key_Underscore, VK_OEM_MINUS}, {Qt::Key_Period, VK_OEM_PERIOD},
    {Qt::Key_Greater, VK_OEM_PERIOD}, {Qt::Key_Slash, VK_OEM_2},  {Qt::Key_Question, VK_OEM_2},
    {Qt::Key_QuoteLeft, VK_OEM_3},  {Qt::Key_AsciiTilde, VK_OEM_3}, {Qt::Key_BracketLeft, VK_OEM_4},
    {Qt::Key_BraceLeft, VK_OEM_4},  {Qt::Key_Backslash, VK_OEM_5}, {Qt::Key_Bar, VK_OEM_5},
    {Qt::Key_BracketRight, VK_OEM_6}, {Qt::Key_BraceRight, VK_OEM_6}, {Qt::Key_Apostrophe, VK_OEM_7},
    {Qt::Key_QuoteDbl, VK_OEM_7},
    // Shifted digits come as their symbols.
    {Qt::Key_Exclam, '1'}, {Qt::Key_At, '2'}, {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'}, {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'}, {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'}, {Qt::Key_ParenRight, '0'},
};

// Qt uses the same code for these keys on both parts of the keyboard, so this table is searched
// before kKeys when the key is from the keypad: Key_Plus is VK_ADD there and VK_OEM_PLUS
// elsewhere.
const KeyPair kKeypad[] = {
    {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_ADD},     {Qt::Key_Minus, VK_SUBTRACT},
    {Qt::Key_Period, VK_DECIMAL},    {Qt::Key_Comma, VK_DECIMAL}, {Qt::Key_Slash, VK_DIVIDE},
    {Qt::Key_Enter, VK_RETURN},
};

}  // namespace

SHORT GetKeyState(int vk)
{
    if (vk <= 0 || vk > 255) return 0;
    uint8_t v = g_keys[vk].load();
    // 0xFF80 sets bit 15, which makes the result negative while the key is down; a key down and
    // toggled gives 0xFF81, or -127.
    return SHORT(((v & 0x80) ? 0xFF80 : 0) | (v & 1));
}

// Keeps the down bit alone; the toggle is dropped.
SHORT GetAsyncKeyState(int vk) { return SHORT(GetKeyState(vk) & 0x8000 ? 0x8000 : 0); }

namespace winimpl {

void NoteKey(int vk, bool down)
{
    Set(vk, down);
    // The keypad tells the Num Lock state: digits arrive only while it is on.
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) g_keys[VK_NUMLOCK] = uint8_t(g_keys[VK_NUMLOCK] | 1);
}

// May be called with unchanged values on every event, since Set flips a toggle only when a key
// goes from up to down.
void NoteModifiers(bool shift, bool ctrl, bool alt)
{
    Set(VK_SHIFT, shift);
    Set(VK_CONTROL, ctrl);
    Set(VK_MENU, alt);
}

void NoteButtons(bool left, bool right, bool middle)
{
    Set(VK_LBUTTON, left);
    Set(VK_RBUTTON, right);
    Set(VK_MBUTTON, middle);
}

// Besides mapping, this turns Num Lock off when a keypad navigation key comes; NoteKey turns it on
// again for a keypad digit. Keypad Home finds no match in kKeypad, clears the toggle and then gets
// VK_HOME from kKeys.
int VkFromQtKey(int key, bool keypad)
{
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) return VK_NUMPAD0 + (key - Qt::Key_0);
        for (const KeyPair& p : kKeypad)
            if (p.qt == key) return p.vk;
        // Navigation keys of the keypad: Num Lock is off.
        if (key == Qt::Key_Insert || key == Qt::Key_End || key == Qt::Key_Down || key == Qt::Key_PageDown ||
            key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_Up ||
            key == Qt::Key_PageUp)
            g_keys[VK_NUMLOCK] = uint8_t(g_keys[VK_NUMLOCK] & ~1);
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
    for (const KeyPair& p : kKeys)
        if (p.qt == key) return p.vk;
    // No virtual key; Set ignores 0, so the result can go to NoteKey unchecked.
    return 0;
}

int QtKeyFromVk(int vk, bool* keypad)
{
    *keypad = false;
    if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
    if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
    if (vk >= VK_F1 && vk <= VK_F24) return Qt::Key_F1 + (vk - VK_F1);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        *keypad = true;
        return Qt::Key_0 + (vk - VK_NUMPAD0);
    }
    // VK_RETURN is skipped here so that it comes back as the main Key_Return with keypad false.
    for (const KeyPair& p : kKeypad)
        if (p.vk == vk && vk != VK_RETURN) {
            *keypad = true;
            return p.qt;
        }
    for (const KeyPair& p : kKeys)
        if (p.vk == vk) return p.qt;
    return Qt::Key_unknown;
}

std::string KeyText(int vk, bool shift, bool ctrl)
{
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl with a letter gives the control codes 1 to 26: Ctrl+C is 'C' - 'A' + 1 = 3.
        if (ctrl) return std::string(1, char(vk - 'A' + 1));
        // Shift alone decides the case; the Caps Lock toggle is not read.
        return std::string(1, char(shift ? vk : vk + 32));
    }
    if (ctrl) return "";
    // The string is indexed by the digit, as on a US keyboard: Shift+2 takes index 2, '@'.
    if (vk >= '0' && vk <= '9') return shift ? std::string(1, ")!@#$%^&*("[vk - '0']) : std::string(1, char(vk));
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return std::string(1, char('0' + vk - VK_NUMPAD0));
    switch (vk) {
    case VK_SPACE: return " ";
    case VK_RETURN: return "\r";
    case VK_ESCAPE: return "\x1b";
    case VK_TAB: return "\t";
    case VK_BACK: return "\b";
    case VK_MULTIPLY: return "*";
    case VK_ADD: return "+";
    case VK_SUBTRACT: return "-";
    case VK_DECIMAL: return ".";
    case VK_DIVIDE: return "/";
    case VK_OEM_1: return shift ? ":" : ";";
    case VK_OEM_PLUS: return shift ? "+" : "=";
    case VK_OEM_COMMA: return shift ? "<" : ",";
    case VK_OEM_MINUS: return shift ? "_" : "-";
    case VK_OEM_PERIOD: return shift ? ">" : ".";
    case VK_OEM_2: return shift ? "?" : "/";
    case VK_OEM_3: return shift ? "~" : "`";
    case VK_OEM_4: return shift ? "{" : "[";
    case VK_OEM_5: return shift ? "|" : "\\";
    case VK_OEM_6: return shift ? "}" : "]";
    case VK_OEM_7: return shift ? "\"" : "'";
    default: return "";
    }
}

}  // namespace winimpl

// Writes both bits outright, so a test can set a toggle without playing presses through Set.
void wintest::SetKeyState(int vk, bool down, bool toggled)
{
    if (vk <= 0 || vk > 255) return;
    g_keys[vk] = uint8_t((down ? 0x80 : 0) | (toggled ? 1 : 0));
}
