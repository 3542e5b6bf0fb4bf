// Skinned pop-up menus. A thread hook notices every pop-up menu window
// ("#32768") of the user-interface thread when it is created, shown or
// sized, and subclasses it: the frame is painted in the skin's colours (a
// 1-pixel border, a white margin and a 5-pixel band graded from the menu's
// dark to its light colour on the left), the menu is 5 pixels wider, a
// sub-menu opening to the right sits flush against its parent's client
// edge, and the items (still drawn by the menu's own procedure) are composed
// off-screen and repainted only where the selection changed.
#pragma once
#include "platform/canvas/gdi.h"
#include "platform/windows/menu.h"
#include "platform/windows/window.h"

// One subclassed menu window.
class CSkinMenu {
public:
    LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // Paints the non-client frame on dc (window coordinates).
    void DrawFrame(HDC dc);
    // The items on dc, composed off-screen over white.
    void PrintClient(HDC dc, LPARAM flags);
    // Binds the menu shown in the window (once) and the skin of the pop-up
    // that holds it as a sub-menu.
    void AttachMenu(HMENU menu, CSkinMenu* parent);

    int selected = -2;  // -2 until the first selection message
    HMENU menu = nullptr;
    CSkinMenu* parent = nullptr;
    int animation = 0;
    int firstPaintPending = 1;
    WNDPROC savedProc = nullptr;
    HWND window = nullptr;

private:
    LRESULT Pass(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT SelectItem(WPARAM wParam, LPARAM lParam);
};

// Installs the hook for the calling (user-interface) thread; returns 1.
int InstallSkinMenuHook();
// Removes the hook and forgets the subclassed windows (program end, tests).
void RemoveSkinMenuHook();

// The band's colours: the skin's MenuDark and MenuLight.
void SetSkinMenuColours(COLORREF dark, COLORREF light);
COLORREF SkinMenuDark();
COLORREF SkinMenuLight();
constexpr COLORREF kDefaultMenuDark = 0x88600D;
constexpr COLORREF kDefaultMenuLight = 0xD0C09F;

bool IsPopupMenuWindow(HWND hwnd);
bool SubclassMenuWindow(HWND hwnd);
bool UnsubclassMenuWindow(HWND hwnd);
CSkinMenu* FindParentSkinMenu(HMENU menu);
// The skin of a subclassed window, or null.
CSkinMenu* FindSkinMenu(HWND hwnd);
// The band: graded from dark (top) to light (bottom), solid when the two are
// equal; false for a missing or empty rectangle.
bool FillMenuBand(HDC dc, const RECT* rect);
bool GradientFillRect(HDC dc, const RECT* rect, COLORREF top, COLORREF bottom);
