// Virtual-key codes the system's keyboard handling names, with the numbers
// the system's settings and code use, and the query of the current state of
// a key (held, toggled). Our own definitions.
//
// The key-state query is a seam: the window layer installs the real query
// (from the key events it sees); tests install their own. Without one, no
// key is held and no lock key is on.
#pragma once
#include <cstdint>

constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;  // Alt
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;  // Page Up
constexpr int VK_NEXT = 0x22;   // Page Down
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A, as their characters.
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_NUMPAD1 = 0x61;
constexpr int VK_NUMPAD2 = 0x62;
constexpr int VK_NUMPAD3 = 0x63;
constexpr int VK_NUMPAD4 = 0x64;
constexpr int VK_NUMPAD5 = 0x65;
constexpr int VK_NUMPAD6 = 0x66;
constexpr int VK_NUMPAD7 = 0x67;
constexpr int VK_NUMPAD8 = 0x68;
constexpr int VK_NUMPAD9 = 0x69;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;
constexpr int VK_F2 = 0x71;
constexpr int VK_F3 = 0x72;
constexpr int VK_F4 = 0x73;
constexpr int VK_F5 = 0x74;
constexpr int VK_F6 = 0x75;
constexpr int VK_F7 = 0x76;
constexpr int VK_F8 = 0x77;
constexpr int VK_F9 = 0x78;
constexpr int VK_F10 = 0x79;
constexpr int VK_F11 = 0x7A;
constexpr int VK_F12 = 0x7B;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_OEM_1 = 0xBA;       // ;
constexpr int VK_OEM_PLUS = 0xBB;    // =
constexpr int VK_OEM_COMMA = 0xBC;   // ,
constexpr int VK_OEM_MINUS = 0xBD;   // -
constexpr int VK_OEM_PERIOD = 0xBE;  // .
constexpr int VK_OEM_2 = 0xBF;       // /
constexpr int VK_OEM_3 = 0xC0;       // `
constexpr int VK_OEM_4 = 0xDB;       // [
constexpr int VK_OEM_5 = 0xDC;       // backslash
constexpr int VK_OEM_6 = 0xDD;       // ]
constexpr int VK_OEM_7 = 0xDE;       // '

// State bits of a key: held down now, and (for lock keys) switched on.
constexpr uint32_t KEYSTATE_DOWN = 1;
constexpr uint32_t KEYSTATE_TOGGLED = 2;

// Answers the state bits of a virtual key.
using KeyStateQuery = uint32_t (*)(int vk);

namespace vkeys_detail {
inline KeyStateQuery& Query()
{
    static KeyStateQuery query = nullptr;
    return query;
}
}  // namespace vkeys_detail

// Installs the key-state query; null restores "nothing held, nothing on".
inline void SetKeyStateQuery(KeyStateQuery query) { vkeys_detail::Query() = query; }

inline uint32_t QueryKeyState(int vk)
{
    KeyStateQuery q = vkeys_detail::Query();
    return q ? q(vk) : 0;
}
inline bool IsKeyDown(int vk) { return (QueryKeyState(vk) & KEYSTATE_DOWN) != 0; }
inline bool IsKeyToggled(int vk) { return (QueryKeyState(vk) & KEYSTATE_TOGGLED) != 0; }
