// Windows: classes, handles, creation and destruction, parent and child,
// showing, placing, styles, window procedures and subclassing, focus, mouse
// capture, cursors, and painting through a kept backing image.
//
// Every window is created, used and destroyed on the user-interface thread.
// A window is one Qt widget (created hidden) except a message-only window
// (parent HWND_MESSAGE), which has a handle and a procedure and nothing else.
// A window of a registered class paints itself: it keeps a backing image of
// its client area; WM_PAINT (BeginPaint) and GetDC outside painting both draw
// into it, and the screen shows it.
//
// Input: Qt's mouse, wheel, key, focus, leave, move, resize and close events
// reach the window procedure as WM_* messages. Outside a mouse capture each
// mouse event first asks WM_NCHITTEST, then sends WM_SETCURSOR (wParam the
// window, lParam the hit code and the mouse message); HTCLIENT gives the
// client mouse message, any other code its WM_NC* message (wParam the code,
// lParam the screen point). The default procedure answers HTCAPTION and the
// sizing codes with SC_MOVE / SC_SIZE: the window system moves or sizes a
// top-level window where it can, otherwise the window follows the pointer
// (within WM_GETMINMAXINFO's limits) until the button is released. Mouse, wheel, key and char
// messages pass the application-wide message filter first (winmsg.h). A key
// press gives WM_KEYDOWN (WM_SYSKEYDOWN with Alt) and, unless the filter
// consumed it or zeroed its key code, one WM_CHAR per GBK byte of its text.
#pragma once
#include "platform/base/winhandles.h"
#include "platform/windows/winmsg.h"

#include <string>

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;
constexpr UINT CS_SAVEBITS = 0x0800;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Extended styles.
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

constexpr int CW_USEDEFAULT = int(0x80000000u);

// Parent of a message-only window.
#define HWND_MESSAGE (reinterpret_cast<HWND>(intptr_t(-3)))
// SetWindowPos insert-after values.
#define HWND_TOP (reinterpret_cast<HWND>(intptr_t(0)))
#define HWND_BOTTOM (reinterpret_cast<HWND>(intptr_t(1)))
#define HWND_TOPMOST (reinterpret_cast<HWND>(intptr_t(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(intptr_t(-2)))

// GetWindowLong indexes.
constexpr int GWL_WNDPROC = -4;
constexpr int GWL_HINSTANCE = -6;
constexpr int GWL_HWNDPARENT = -8;
constexpr int GWL_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWL_USERDATA = -21;
constexpr int GWLP_WNDPROC = GWL_WNDPROC;
constexpr int GWLP_ID = GWL_ID;
constexpr int GWLP_USERDATA = GWL_USERDATA;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// SetWindowPos flags.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
constexpr UINT SWP_NOSENDCHANGING = 0x0400;

// RedrawWindow flags.
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;  // with RDW_INVALIDATE: the frame too (WM_NCPAINT first)

// Mouse-message key flags (wParam).
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// TrackMouseEvent.
constexpr DWORD TME_HOVER = 0x00000001;
constexpr DWORD TME_LEAVE = 0x00000002;
constexpr DWORD TME_CANCEL = 0x80000000;
constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;
struct TRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};

// Standard cursors (LoadCursorA with no module).
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_UPARROW MAKEINTRESOURCEA(32516)
#define IDC_SIZENWSE MAKEINTRESOURCEA(32642)
#define IDC_SIZENESW MAKEINTRESOURCEA(32643)
#define IDC_SIZEWE MAKEINTRESOURCEA(32644)
#define IDC_SIZENS MAKEINTRESOURCEA(32645)
#define IDC_SIZEALL MAKEINTRESOURCEA(32646)
#define IDC_NO MAKEINTRESOURCEA(32648)
#define IDC_HAND MAKEINTRESOURCEA(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEA(32650)

struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

// lParam of WM_NCCREATE and WM_CREATE.
struct CREATESTRUCTA {
    void* lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};

// Classes. The name is compared without regard to ASCII letter case. 0 when
// the name is taken or the record incomplete.
ATOM RegisterClassExA(const WNDCLASSEXA* wc);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE module);

// Creates a window of a class given by name or atom (MAKEINTATOM). Sends
// WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE, then shows the window when
// WS_VISIBLE is given. A child (WS_CHILD) needs an existing parent; a
// top-level window may name an owner. 0 on failure: unknown class, parent
// given but not a window, off the user-interface thread, WM_NCCREATE
// answering FALSE or WM_CREATE answering -1.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menuOrId, HINSTANCE instance, void* param);
// Sends WM_DESTROY, destroys the children, sends WM_NCDESTROY; the handle is
// then dead and never reused.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);  // any thread
BOOL IsChild(HWND parent, HWND hwnd);
// The parent of a child window, the owner of a pop-up window, else 0.
HWND GetParent(HWND hwnd);
HWND SetParent(HWND hwnd, HWND newParent);
// GW_CHILD: the first child; GW_HWNDNEXT: the next sibling (children are kept
// in creation order), for a top-level window the shown one below it (the one
// active before it); GW_OWNER: the owner of a top-level window.
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;
HWND GetWindow(HWND hwnd, UINT command);

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// GWL_WNDPROC replaces the window procedure (subclassing) and returns the old
// one; GWL_STYLE, GWL_EXSTYLE, GWL_ID, GWL_USERDATA, GWL_HWNDPARENT. Values
// are pointer-sized.
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
inline LONG_PTR GetWindowLongA(HWND hwnd, int index) { return GetWindowLongPtrA(hwnd, index); }
inline LONG_PTR SetWindowLongA(HWND hwnd, int index, LONG_PTR value) { return SetWindowLongPtrA(hwnd, index, value); }

BOOL SetWindowTextA(HWND hwnd, LPCSTR text);             // GBK
int GetWindowTextA(HWND hwnd, LPSTR buffer, int size);   // GBK
int GetWindowTextLengthA(HWND hwnd);
int GetClassNameA(HWND hwnd, LPSTR buffer, int size);
// A name for finding the window in tests and diagnostics (the class library
// gives each control its component name); not shown anywhere.
void SetWindowName(HWND hwnd, const char* name);
std::string GetWindowName(HWND hwnd);

// Returns whether the window was visible before.
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindowVisible(HWND hwnd);  // the window and all its ancestors
BOOL EnableWindow(HWND hwnd, BOOL enable);  // returns whether it was disabled
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL IsIconic(HWND hwnd);
// Positions of child windows are in the parent's client coordinates, of
// top-level windows in screen coordinates; sizes are of the whole window.
// A window is a frame and a client area: WM_NCCALCSIZE decides the client
// (by default from WS_BORDER, WS_DLGFRAME, WS_THICKFRAME, the caption,
// WS_EX_CLIENTEDGE, WS_EX_STATICEDGE, WS_EX_DLGMODALFRAME; a window without
// them has no frame). A self-painted window draws its frame in WM_NCPAINT on
// GetWindowDC (the default draws the classic edges); the window system draws
// the caption and frame of a captioned top-level window. Stock controls have
// no frame of their own here: their widgets draw it.
// SetWindowPos sends WM_WINDOWPOSCHANGING (which may change the request),
// WM_NCCALCSIZE when the size changes or with SWP_FRAMECHANGED (which also
// applies style changes made by SetWindowLong), then WM_WINDOWPOSCHANGED.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL GetWindowRect(HWND hwnd, RECT* rect);  // screen coordinates
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
BOOL BringWindowToTop(HWND hwnd);

// Focus: SetFocus sends WM_KILLFOCUS to the old and WM_SETFOCUS to the new
// window (wParam = the other one) and returns the old focus window.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// Activation: one top-level window of the program is the active one.
// A change sends WM_ACTIVATEAPP to every top-level window when the program
// comes to or leaves the foreground, then WM_ACTIVATE (WA_INACTIVE) to the
// old window and WM_ACTIVATE (WA_ACTIVE, WA_CLICKACTIVE) to the new one,
// lParam naming the other. Showing a top-level window (unless with SW_SHOWNA
// / SW_SHOWNOACTIVATE, or WS_EX_NOACTIVATE), SetFocus, SetActiveWindow,
// SetForegroundWindow, BringWindowToTop and a click (WM_MOUSEACTIVATE, see
// below) activate; hiding or destroying the active window activates its
// owner when shown.
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hwnd);  // returns the window active before
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
// WM_ACTIVATE wParam (low word).
constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;
constexpr WORD WA_CLICKACTIVE = 2;
// WM_MOUSEACTIVATE answers: a button press in a window whose top-level
// window is not active asks it first (wParam the top-level window, lParam
// the hit code and the mouse message); the default asks the parent, then
// answers MA_NOACTIVATE for WS_EX_NOACTIVATE windows, else MA_ACTIVATE.
// The ...ANDEAT answers drop the press.
constexpr LRESULT MA_ACTIVATE = 1;
constexpr LRESULT MA_ACTIVATEANDEAT = 2;
constexpr LRESULT MA_NOACTIVATE = 3;
constexpr LRESULT MA_NOACTIVATEANDEAT = 4;
// Mouse capture: mouse messages go to the capturing window, in its client
// coordinates, wherever the pointer is.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
// TME_LEAVE: one WM_MOUSELEAVE when the pointer leaves the window, for
// another window or one of its children (at once when it is not over the
// window now). TME_HOVER: one WM_MOUSEHOVER (lParam the client point) when
// the pointer has rested over the window for dwHoverTime (HOVER_DEFAULT:
// 400 ms); moving more than two pixels starts the wait again.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
BOOL GetCursorPos(POINT* point);  // screen coordinates
// Moves the pointer: on X11 the window system's pointer, which reports the
// move; offscreen, the window of the program under the point hears one
// WM_MOUSEMOVE.
BOOL SetCursorPos(int x, int y);
// Mouse positions reported to the windows stay inside the rectangle (null:
// anywhere).
BOOL ClipCursor(const RECT* rect);
BOOL GetClipCursor(RECT* rect);
// The tick count (GetTickCount) of the last input this program received.
struct LASTINPUTINFO {
    UINT cbSize;
    DWORD dwTime;
};
BOOL GetLastInputInfo(LASTINPUTINFO* info);
// A key pressed or released (KEYEVENTF_KEYUP) for the program's own focus
// window only, taking the same way as a key of the keyboard.
constexpr DWORD KEYEVENTF_KEYUP = 0x0002;
void keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extra);
// With no module: a system cursor by number. With the program's module
// (GetModuleHandleA(nullptr)): the program's own cursor of that name, the
// file "cursors\\<name>.cur" beside the program; null for a name that is
// not plain (letters, digits, '_') or a missing or unreadable file.
HCURSOR LoadCursorA(HINSTANCE module, LPCSTR name);
// What a program cursor is: its hot spot and size; FALSE for system cursors
// and anything else.
struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    int width;   // of the cursor's picture
    int height;
};
BOOL GetIconInfo(HCURSOR cursor, ICONINFO* info);
// Shows the cursor over the window that last received mouse input; returns
// the previous cursor.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();  // the cursor last set
// One cursor over every window of the program, whatever the windows ask for
// (the class library's Screen->Cursor, an hourglass while busy); null gives
// the windows their own cursors back.
void SetProgramCursor(HCURSOR cursor);

// System metrics: the size of the primary screen and the classic frame
// measures the default WM_NCCALCSIZE uses.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXMINTRACK = 34;
constexpr int SM_CYMINTRACK = 35;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CYSMCAPTION = 51;
int GetSystemMetrics(int index);
// The window rectangle that gives the client rectangle *rect for these
// styles (the default frame of WM_NCCALCSIZE).
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);

// Painting. The update region collects invalidated rectangles; WM_PAINT is
// delivered as a queued message once the queue has been handled, or at once
// by UpdateWindow. A null rect means the whole client area.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, void* region, UINT flags);
// A device context on the update region of the backing image; sends
// WM_ERASEBKGND first when the invalidation asked for erasing. Validates the
// update region.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// A device context on the whole backing image, usable outside painting; what
// is drawn shows on the screen. Null for a window without a backing image.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
// A device context on the whole window, frame included, origin at the
// window's top-left corner.
HDC GetWindowDC(HWND hwnd);
