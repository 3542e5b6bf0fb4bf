// EMenuBar: the skinned strip that stands in for the main window's caption
// and menu bar. It shows the top-level items of the main menu and opens
// their sub-menus as pop-up menus, shows a title, holds the minimise,
// maximise/restore and close buttons and two command areas on its right-hand
// picture, moves the (frameless) main window when dragged and maximises or
// restores it on a double click. Its pictures, colours and fonts are the
// current skin's, filled in by the main window. It is a child of a panel of
// the main form, so the main form is its grandparent window.
#pragma once
#include "foundation/earray.h"
#include "foundation/ewnd.h"
#include "vcl/vcl.h"

// The current skin: its folder is ".\skin\<SkinLayout>\<SkinIndex>".
extern int SkinLayout;
extern int SkinIndex;
// ".\skin\%i\%i\skin.ini" of the current skin.
AnsiString CurrentSkinIni();

// The message of the two command areas (wParam 0: the right one, 1: the left one).
constexpr UINT UM_MENUBAR_BUTTON = WM_USER + 1507;

class EMenuBar : public EWnd {
public:
    explicit EMenuBar(TMainMenu* mainMenu);
    ~EMenuBar() override;

    void SetTitle(const char* text);
    void CalculateItemRects();
    void OnSize(int width, int height);
    // The laid-out item (among those that fit) under a client point, or -1.
    int ItemAt(int x, int y);
    // The main menu's position of the top-level item under the point, or -1.
    int MenuItemAt(int x, int y);
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Skin pictures (not owned).
    HBITMAP background = nullptr;    // lefttop.bmp
    HBITMAP rightPicture = nullptr;  // righttop.bmp
    HBITMAP minButton = nullptr;     // minnormal.bmp
    HBITMAP maxButton = nullptr;     // maxnormal.bmp
    HBITMAP restoreButton = nullptr; // restorenormal.bmp
    HBITMAP closeButton = nullptr;   // closenormal.bmp
    COLORREF itemText = 0;
    COLORREF specialText = 0;
    COLORREF hotFill = 0xC6FDD7;
    COLORREF hotFrame = 0;
    COLORREF titleColour = 0xFF;
    char title[64] = {};
    char itemFace[32] = {};
    int itemHeight = 12;
    char titleFace[32] = {};
    int titleHeight = 14;
    int titleStyle = 0;  // bit 0 bold, bit 1 italic

    int tracking = 0;
    int dragX = -1, dragY = -1;
    int hot = -1;
    int itemsFit = 0;
    TMainMenu* menu;
    EArray<RECT> rects{32};

private:
    HWND MainForm() const;
    SIZE BitmapSize(HBITMAP b) const;
    void Paint(HDC dc);
    void ComposeBackground(HDC dc, int W, int H);
    void InvalidateItem(int index);
    void OnMouseMove(WPARAM keys, int x, int y);
    void OnMouseLeave();
    void OnLButtonDown(int x, int y);
    void OnLButtonDblClk(int x, int y);
    // The top-level items the layout shows, in order.
    std::vector<TMenuItem*> LaidOutItems() const;

    HBITMAP cache_ = nullptr;
    int cacheW_ = 0, cacheH_ = 0;      // composed for
    int cacheAllocW_ = 0, cacheAllocH_ = 0;
};

// Fills a pop-up menu with the visible children of item, numbering the
// entries from firstId in post-order (the entries of a sub-menu before the
// entry that opens it); returns the next free id.
UINT BuildPopupMenu(HMENU menu, TMenuItem* item, UINT firstId);
// Raises OnClick of the child numbered chosen in the same order; 0 when it
// was found, else the next id after the item's children.
UINT ClickPopupMenuItem(TMenuItem* item, UINT chosen, UINT firstId);
