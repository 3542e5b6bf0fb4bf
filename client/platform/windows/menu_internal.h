// Internals shared by the menu parts of the platform layer and the two hooks
// the window and message parts call. Not for use outside client/platform.
#pragma once
#include "platform/windows/menu.h"

#include <memory>
#include <string>
#include <vector>

namespace menuimpl {

struct Item {
    UINT type = MFT_STRING;  // MFT_ flags
    UINT state = 0;          // MFS_ flags (MFS_HILITE unused)
    UINT id = 0;
    HMENU sub = nullptr;
    ULONG_PTR data = 0;
    std::string text;  // GBK, with "&" marks and an optional "\t" before the key text
    RECT rect{0, 0, 0, 0};  // where it was laid out, in its window's client coordinates
};

struct Menu {
    HMENU handle = nullptr;
    bool bar = false;  // made by CreateMenu
    std::vector<Item> items;
    HWND window = nullptr;  // the pop-up window showing it, or the window whose bar it is
};

// User-interface thread.
Menu* Find(HMENU menu);

// Whether an item can be chosen (not a separator, not grayed).
inline bool Selectable(const Item& item)
{
    return !(item.type & MFT_SEPARATOR) && !(item.state & MFS_GRAYED);
}

// The text of an item without its "&" marks, the position of the marked
// letter in it (-1 none) and the key text after a tab.
struct Label {
    std::string text;
    int mnemonicAt = -1;
    std::string keys;
};
Label SplitLabel(const std::string& text);
// The upper-case letter marked with "&", or 0.
char Mnemonic(const std::string& text);

// A font for menu texts (bold for default items); never freed.
HFONT MenuFont(bool bold);

// Hooks called by the window and message parts.
// From DefWindowProcA: the context-menu message from a right button release
// and Shift+F10, and its passing on to the parent. True when it answered.
bool DefaultMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
// From the delivery of queued messages, before the message filters: while
// a menu is open it takes mouse and key input. True when it took the message.
bool TakeInput(MSG* msg);

// A pop-up menu window (menu_popup.cpp).
struct Popup {
    HWND hwnd = nullptr;
    HMENU menu = nullptr;
    int selected = -1;
    bool redraw = true;
    HWND child = nullptr;   // the open sub-menu's window
    HWND parent = nullptr;  // the window of the menu this one is a sub-menu of
    int parentItem = -1;
    std::vector<RECT> rects;  // item rectangles from the origin of the items
    int contentW = 0, contentH = 0;
};

// The open menu: one at a time.
struct Tracking {
    bool active = false;
    bool done = false;
    UINT result = 0;
    HWND owner = nullptr;
    UINT flags = 0;
    std::vector<HWND> chain;  // pop-up windows, outermost first
    HWND bar = nullptr;       // the window whose menu bar opened the menu
    int switchTo = -1;        // the bar item whose drop-down comes next
    bool switchByKey = false;
};
Tracking& Track();
// Opens a pop-up window for the menu: WM_INITMENUPOPUP to the owner,
// MN_SIZEWINDOW, then placed at (x, y) by the alignment flags, or beside its
// parent's item (avoid, screen coordinates).
HWND OpenPopup(HMENU menu, HWND parentPopup, int parentItem, int x, int y, UINT flags, const RECT* avoid);
// Takes the mouse and runs until a choice or a close; closes every pop-up
// and returns the command chosen, 0 for none.
UINT RunMenuLoop();
void CloseAll();

// Menu bars (menu_bar.cpp), as the menu loop uses them while a drop-down of
// a bar is open.
int BarItemAt(POINT screen);    // the bar item under the point, -1 none
void HoverBar(POINT screen);    // the pointer moved onto another bar item
bool PressBar(POINT screen);    // a press on the bar: true when handled
void StepBar(int step);         // Left / Right from a drop-down
bool BarItemRect(HWND hwnd, int index, RECT* screen);
// The frame messages of a window with a bar; true when answered.
bool BarMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

}  // namespace menuimpl
