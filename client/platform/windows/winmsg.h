// Numbered window messages and the message machinery: posting from any
// thread, sending, the message loop, modal loops, the application-wide message
// filter, the thread hook on sent messages, and timers.
//
// Threads: every window lives on the user-interface thread (the thread that
// runs the application, see app.h). PostMessageA works from any thread and
// queues the message to that thread in order. SendMessageA calls the window
// procedure directly on the user-interface thread; from another thread it
// waits until the user-interface thread has handled the message and returns
// its result.
#pragma once
#include "platform/base/winhandles.h"

#include <functional>

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
typedef LRESULT (*HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

// Record handed to a WH_CALLWNDPROC hook (lParam of the hook procedure).
struct CWPSTRUCT {
    LPARAM lParam;
    WPARAM wParam;
    UINT message;
    HWND hwnd;
};

// Messages the system handles or sends.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCCALCSIZE = 0x0083;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONUP = 0x00A2;
constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
constexpr UINT WM_NCRBUTTONUP = 0x00A5;
constexpr UINT WM_NCRBUTTONDBLCLK = 0x00A6;
constexpr UINT WM_NCMBUTTONDOWN = 0x00A7;
constexpr UINT WM_NCMBUTTONUP = 0x00A8;
constexpr UINT WM_NCMBUTTONDBLCLK = 0x00A9;
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_KEYLAST = 0x0109;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT WM_UNDO = 0x0304;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
// WM_GETDLGCODE: the keys a control handles itself.
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_BUTTON = 0x2000;
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSELAST = 0x020A;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
constexpr UINT WM_EXITSIZEMOVE = 0x0232;
constexpr UINT WM_MOUSEHOVER = 0x02A1;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_PRINT = 0x0317;
constexpr UINT WM_PRINTCLIENT = 0x0318;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// WM_SYSCOMMAND codes.
constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_RESTORE = 0xF120;

// WM_SIZE kinds.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_NCHITTEST results.
constexpr LRESULT HTERROR = -2;
constexpr LRESULT HTTRANSPARENT = -1;
constexpr LRESULT HTNOWHERE = 0;
constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTCAPTION = 2;
constexpr LRESULT HTSYSMENU = 3;
constexpr LRESULT HTLEFT = 10;
constexpr LRESULT HTRIGHT = 11;
constexpr LRESULT HTTOP = 12;
constexpr LRESULT HTTOPLEFT = 13;
constexpr LRESULT HTTOPRIGHT = 14;
constexpr LRESULT HTBOTTOM = 15;
constexpr LRESULT HTBOTTOMLEFT = 16;
constexpr LRESULT HTBOTTOMRIGHT = 17;
constexpr LRESULT HTBORDER = 18;

// The low bits of SC_SIZE and SC_MOVE: which edge follows the mouse
// (SC_SIZE + WMSZ_*), and a move by the caption (SC_MOVE + HTCAPTION, 0xF012).
constexpr WPARAM WMSZ_LEFT = 1;
constexpr WPARAM WMSZ_RIGHT = 2;
constexpr WPARAM WMSZ_TOP = 3;
constexpr WPARAM WMSZ_TOPLEFT = 4;
constexpr WPARAM WMSZ_TOPRIGHT = 5;
constexpr WPARAM WMSZ_BOTTOM = 6;
constexpr WPARAM WMSZ_BOTTOMLEFT = 7;
constexpr WPARAM WMSZ_BOTTOMRIGHT = 8;

// lParam of WM_WINDOWPOSCHANGING / WM_WINDOWPOSCHANGED; a handler of
// WM_WINDOWPOSCHANGING may change it.
struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};

// lParam of WM_NCCALCSIZE when wParam is TRUE: rgrc[0] arrives as the new
// window rectangle and leaves as the new client rectangle (both in the
// parent's client coordinates); rgrc[1] and rgrc[2] are the old window and
// client rectangles. When wParam is FALSE, lParam is one RECT, used alike.
struct NCCALCSIZE_PARAMS {
    RECT rgrc[3];
    WINDOWPOS* lppos;
};

// lParam of WM_GETMINMAXINFO: the size limits of a window being sized.
struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

// Wheel steps: one notch of the wheel is 120.
constexpr int WHEEL_DELTA = 120;
inline int GET_WHEEL_DELTA_WPARAM(WPARAM w) { return SHORT(HIWORD(uintptr_t(w))); }
inline int GET_KEYSTATE_WPARAM(WPARAM w) { return LOWORD(uintptr_t(w)); }

// PeekMessageA removal flags.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// Hooks: only the hook on sent messages exists.
constexpr int WH_CALLWNDPROC = 4;
constexpr int HC_ACTION = 0;

constexpr UINT USER_TIMER_MINIMUM = 10;

// Queues the message for the window's thread and returns at once; callable
// from any thread. hwnd 0 queues a message for the user-interface thread
// itself (seen by the message filter and the loop, delivered to no window).
// FALSE when the window does not exist or no user-interface thread runs.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Watches `fd` in the user-interface thread's event loop and calls `ready`
// there whenever it is readable (once per descriptor, however often asked;
// from another thread the watch starts with that thread's next turn). The
// socket layer's readiness host for notices posted with PostMessageA: they
// wake only the thread that delivers them. FALSE when no user-interface
// thread runs.
BOOL WatchOnUserInterfaceThread(int fd, void (*ready)());
// Calls the window procedure (after the WH_CALLWNDPROC hooks) and returns its
// result; from another thread waits for the user-interface thread to do so.
// 0 when the window does not exist.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Waits for the next queued message of the window (any window with hwnd 0)
// in [msgMin, msgMax] (0, 0 = any), handling sent messages, input and painting
// while it waits. FALSE with WM_QUIT after PostQuitMessage. Mouse and key
// messages never queue (they go to their windows as they arrive), so a range
// of only those would wait for ever: it is reported on stderr, and under the
// test harness the program stops there.
// PeekMessageA for such a range finds nothing.
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT msgMin, UINT msgMax);
// As GetMessageA without waiting: TRUE when a message was there.
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT msgMin, UINT msgMax, UINT removeFlags);
// Input becomes WM_CHAR as it arrives (see input notes in window.h), so this
// only reports whether msg is a key message; it queues nothing.
BOOL TranslateMessage(const MSG* msg);
// Calls the window procedure of msg->hwnd (no hook), or the TIMERPROC in
// lParam of a WM_TIMER.
LRESULT DispatchMessageA(const MSG* msg);
// Makes the next GetMessageA of the user-interface thread return FALSE.
void PostQuitMessage(int exitCode);

// The thread hook on sent messages: called before the window procedure with
// a CWPSTRUCT for every message sent to a window of the thread (SendMessageA
// and the messages the layer sends itself: WM_CREATE, WM_SIZE, WM_SETFOCUS,
// WM_DESTROY ...). threadId 0 or the user-interface thread's id.
HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

// The application-wide message filter (the class library's OnMessage): every
// queued message (posted messages, timers, painting and input) is shown to
// the filters, in the order they were added, before it goes to its window. A
// filter may change the message; returning true consumes it. Returns an id
// for RemoveMessageFilter.
int AddMessageFilter(std::function<bool(MSG* msg)> filter);
void RemoveMessageFilter(int id);

// Timers deliver WM_TIMER (wParam = id, lParam = proc) as queued messages,
// at most one waiting per timer. With hwnd 0 a new id is chosen and returned.
// 0 on failure (off the user-interface thread, or hwnd not a window).
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// A small number naming the calling thread, never 0.
DWORD GetCurrentThreadId();
