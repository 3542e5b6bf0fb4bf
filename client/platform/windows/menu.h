// Menus: menu handles and their items, pop-up menus shown as windows of the
// menu class "#32768", TrackPopupMenu, the menu bar of a window (SetMenu) and
// the context-menu message.
//
// A menu is a list of items (text, separator, column break, check marks,
// grayed, default, a sub-menu, a command id, pointer-sized item data). Menus
// and their windows belong to the user-interface thread.
//
// Pop-up menus are the layer's own windows of the class "#32768", drawn by
// the class's window procedure (also for WM_PRINTCLIENT), so a thread hook
// sees their creation and a subclass can widen them (WM_WINDOWPOSCHANGING,
// WM_NCCALCSIZE) and paint their frame (WM_NCPAINT). A menu window has a
// 3-pixel frame (a 1-pixel border and a 2-pixel margin) around its items. While a menu is open
// (TrackPopupMenu, or a menu bar's drop-down) it takes the mouse and the
// keyboard: the pointer selects (MN_SELECTITEM to the menu window), resting
// on an item with a sub-menu opens it, a click on an item chooses it and a
// click elsewhere closes the menu; the keys Up, Down, Home, End, Right (opens
// a sub-menu), Left (closes one), Enter, Escape, Alt, F10 and the "&" letter
// of an item work as on Windows. Grayed items and separators are passed over
// by the keys. The owner gets WM_INITMENUPOPUP before each menu shows.
//
// The default window procedure sends WM_CONTEXTMENU (wParam = the window,
// lParam = the pointer in screen coordinates) after a right button release,
// and with lParam -1 after Shift+F10 or the menu key; a child window passes
// an unhandled WM_CONTEXTMENU on to its parent.
#pragma once
#include "platform/base/winhandles.h"
#include "platform/windows/winmsg.h"

// Flags of AppendMenuA, InsertMenuA, CheckMenuItem, EnableMenuItem,
// GetMenuState, RemoveMenu and DeleteMenu.
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_DEFAULT = 0x1000;

// Item types and states of MENUITEMINFOA.
constexpr UINT MFT_STRING = 0x0000;
constexpr UINT MFT_MENUBARBREAK = 0x0020;
constexpr UINT MFT_MENUBREAK = 0x0040;
constexpr UINT MFT_RADIOCHECK = 0x0200;
constexpr UINT MFT_SEPARATOR = 0x0800;
constexpr UINT MFS_ENABLED = 0x0000;
constexpr UINT MFS_UNCHECKED = 0x0000;
constexpr UINT MFS_GRAYED = 0x0003;
constexpr UINT MFS_DISABLED = MFS_GRAYED;
constexpr UINT MFS_CHECKED = 0x0008;
constexpr UINT MFS_HILITE = 0x0080;
constexpr UINT MFS_DEFAULT = 0x1000;

// Which members of MENUITEMINFOA are given or wanted.
constexpr UINT MIIM_STATE = 0x0001;
constexpr UINT MIIM_ID = 0x0002;
constexpr UINT MIIM_SUBMENU = 0x0004;
constexpr UINT MIIM_CHECKMARKS = 0x0008;
constexpr UINT MIIM_TYPE = 0x0010;  // fType and the text together
constexpr UINT MIIM_DATA = 0x0020;
constexpr UINT MIIM_STRING = 0x0040;
constexpr UINT MIIM_BITMAP = 0x0080;
constexpr UINT MIIM_FTYPE = 0x0100;

// An item as InsertMenuItemA takes it and GetMenuItemInfoA gives it; the
// text is GBK. Check-mark and item bitmaps are not drawn.
struct MENUITEMINFOA {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    ULONG_PTR dwItemData;
    LPSTR dwTypeData;
    UINT cch;
    HBITMAP hbmpItem;
};

// TrackPopupMenu flags.
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_HORIZONTAL = 0x0000;
constexpr UINT TPM_VERTICAL = 0x0040;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;
constexpr UINT TPM_NOANIMATION = 0x4000;

// Messages of menu windows, by the numbers the system sends them with:
// MN_SIZEWINDOW (wParam non-zero) lays the menu out and returns the window
// size (width low word, height high word); MN_SELECTITEM (wParam = item
// position, -1 none) selects an item.
constexpr UINT MN_SIZEWINDOW = 0x01E2;
constexpr UINT MN_SELECTITEM = 0x01E5;
constexpr UINT WM_INITMENU = 0x0116;
// WM_NCHITTEST result over a menu bar.
constexpr LRESULT HTMENU = 5;

// The window class of pop-up menus.
#define POPUPMENU_CLASS "#32768"

// What WM_PRINT and WM_PRINTCLIENT draw (lParam).
constexpr LPARAM PRF_CHECKVISIBLE = 0x0001;
constexpr LPARAM PRF_NONCLIENT = 0x0002;
constexpr LPARAM PRF_CLIENT = 0x0004;
constexpr LPARAM PRF_ERASEBKGND = 0x0008;
constexpr LPARAM PRF_CHILDREN = 0x0010;

HMENU CreateMenu();       // a menu bar
HMENU CreatePopupMenu();  // a drop-down or context menu
// Destroys the menu and its sub-menus; a menu being shown closes first.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);

// MF_POPUP: idNewItem is the sub-menu's handle. MF_BYPOSITION: position is
// an index (beyond the end appends); MF_BYCOMMAND: the item of that command
// id, searched in sub-menus too. The new item goes before it.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR text);
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR text);
BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOA* info);
// dwTypeData / cch: the text is copied into the buffer (cch its size, set
// to the length copied); with no buffer cch is set to the text's length.
BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOA* info);
BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOA* info);
// RemoveMenu keeps the sub-menu of the item removed; DeleteMenu destroys it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
int GetMenuItemCount(HMENU menu);  // -1 for no menu
// The command id; -1 for an item with a sub-menu or no item.
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
// MF_ flags of the item (with the item count in the high byte for a
// sub-menu), -1 when there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// Return the previous state (MF_CHECKED / MF_GRAYED | MF_DISABLED), -1 when
// there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);
// Screen rectangle of an item of a menu being shown (in a pop-up window or
// the menu bar of hwnd); FALSE when it is not shown.
BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT position, RECT* rect);

// Shows a pop-up menu at (x, y) (screen coordinates, placed by the alignment
// flags and kept on the screen) and waits until it closes. With
// TPM_RETURNCMD returns the command id chosen, 0 when none; otherwise posts
// WM_COMMAND (id in the low word) to the owner for a choice and returns TRUE.
// 0 when the menu or the owner does not exist or a menu is open already.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* ignored);
// Closes the menu being shown (its choice is none).
BOOL EndMenu();

// The menu bar of a top-level window: its top-level items in a row above
// the client area; a click on one opens its drop-down, whose choice reaches
// the window as WM_COMMAND. SetMenu with 0 removes the bar. The menu is the
// caller's: the window does not destroy it.
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
// Lays the bar out again after its items changed.
BOOL DrawMenuBar(HWND hwnd);

// System settings: SPI_GETMENUANIMATION (menus are never animated here) and
// SPI_GETMENUSHOWDELAY (how long the pointer rests on an item before its
// sub-menu opens, in milliseconds).
constexpr UINT SPI_GETMENUSHOWDELAY = 0x006A;
constexpr UINT SPI_GETMENUANIMATION = 0x1002;
BOOL SystemParametersInfoA(UINT action, UINT uiParam, void* pvParam, UINT winIni);
