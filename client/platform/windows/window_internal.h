// Internals shared by the window, message, drawing and test parts of the
// platform layer. Not for use outside client/platform.
#pragma once
#include "platform/canvas/gdi.h"
#include "platform/windows/window.h"
#include "platform/windows/winmsg.h"

#include <climits>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class QImage;
class QRegion;
class QFont;
class QObject;
class QKeyEvent;
class QRect;

namespace winimpl {

struct WindowClass {
    std::string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    // Stock controls: the class's windows are this Qt widget instead of a
    // self-painted one (see controls.h).
    QWidget* (*makeWidget)(HWND hwnd, QWidget* parent, DWORD style) = nullptr;
};

struct Window {
    Window();
    ~Window();
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;  // the parent of a child, the owner of a top-level window
    bool messageOnly = false;
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    std::string text;  // GBK
    std::string name;
    QWidget* widget = nullptr;     // null for a message-only window
    std::shared_ptr<QImage> image;  // the backing image of the client area
    // The window's whole picture, frame and client: the client image above
    // is a view into it at the client offset. The same image when the
    // window has no frame. For a captioned top-level window the window
    // system draws the frame, so this is a picture of its own, never shown.
    std::shared_ptr<QImage> whole;
    // A window nothing has drawn on yet keeps no pixels: image and whole
    // are null, it shows white (a stock control shows Qt's picture), and both
    // pictures are made (white) when something first draws on it or reads it
    // or, for a stock control, when Qt first paints it. Windows made hidden,
    // most of them never shown, then cost no memory. The sizes they will have:
    bool blank = false;
    int blankClientW = 0, blankClientH = 0, blankOuterW = 0, blankOuterH = 0;
    // The frame: how far the client lies inside the window on each side
    // (WM_NCCALCSIZE). nativeFrame: the window system draws it around the
    // widget, which is then the client alone; else the widget is the whole
    // window and the client starts at clientOffset inside it.
    RECT nc{0, 0, 0, 0};
    bool nativeFrame = false;
    int clientOffsetX = 0, clientOffsetY = 0;
    bool ncDirty = false;  // the frame needs WM_NCPAINT
    unsigned char pendingLead = 0;
    bool noRedraw = false;  // WM_SETREDRAW FALSE: invalidations wait, nothing is painted  // a posted WM_CHAR's GBK lead byte waiting for its trail
    // A stock control: Qt's widget paints it (unless it is owner-drawn, see
    // controls.cpp) and its input reaches Qt when the chain reaches the
    // default procedure, although it has a backing image for owner drawing.
    bool stock = false;
    std::unique_ptr<QRegion> update;
    bool erase = false;
    int x = 0, y = 0, width = 0, height = 0;  // geometry of a message-only window
    int sentW = -1, sentH = -1, sentX = INT_MIN, sentY = INT_MIN;  // last WM_SIZE / WM_MOVE
    bool trackLeave = false;
    // A top-level window: the window inside it that last had the focus,
    // where the focus returns when the window is activated again.
    HWND lastFocus = nullptr;
    bool destroying = false;
    std::vector<HWND> children;  // creation order
    // Stock controls paint through their procedure chain: Qt's latest look
    // of the widget (frame area included), whether the default procedure
    // painted last time (else the layer draws the edit's caret), and the
    // font given by WM_SETFONT.
    std::shared_ptr<QImage> look;
    bool defaultPainted = true;
    bool inStockPaint = false;
    HFONT font = nullptr;
    // An inner part of another window's widget (the edit of a combo box):
    // its widget belongs to that widget and is not deleted with the window.
    bool inner = false;
    // Set by a test: the drawing calls of every context on this window.
    std::shared_ptr<std::vector<std::string>> drawLog;
};

// Any thread.
std::shared_ptr<Window> Find(HWND hwnd);
// User-interface thread: a self-painted window (one with pictures, made or
// not), and its pictures made when it is still blank.
bool HasPictures(const Window& w);
void MakePictures(Window& w);
bool OnUiThread();
// Starts the application and the message pump on the calling thread when
// none runs; false when the calling thread is not the user-interface thread.
bool EnsureApp();
// True on the thread that started the process, the only one that may start
// the windowing system (it becomes the user-interface thread).
bool OnProcessMainThread();
QObject* Pump();
// The test harness is in use (set by wintest::UseOffscreenPlatform): waits
// that can never end stop the program instead.
void MarkTestHarness();
bool UnderTestHarness();

// User-interface thread only.
// Runs the message filters, then dispatches; false when a filter consumed it.
bool DeliverQueued(MSG* msg);
// The WH_CALLWNDPROC hooks, then the window procedure.
LRESULT SendDirect(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void SchedulePaint();
void RunPaintPass();
void ValidateAll(HWND hwnd);
void KillWindowTimers(HWND hwnd);
void DestroyAllWindows();
HWND WindowOfWidget(QObject* widget);
// Paints what is pending for the window and its descendants.
void PaintTreeNow(HWND hwnd);
// Registers a class of stock controls (see WindowClass::makeWidget).
ATOM RegisterStockClass(const char* name, UINT style, WNDPROC proc, QWidget* (*makeWidget)(HWND, QWidget*, DWORD));
// Stock classes beyond those of controls.h (rich edit, date picker...) that
// RegisterStandardSuperclass may copy: each registers itself here.
struct StockBase {
    const char* name;
    WNDPROC proc;
    QWidget* (*make)(HWND, QWidget*, DWORD);
};
std::vector<StockBase>& MoreStockBases();
// Routes the events of an inner widget of a stock control (the viewport of a
// list) to the control's window.
void BindInnerWidget(HWND hwnd, QWidget* inner);
// Makes an inner part of a stock control's widget (the line edit of a combo
// box) a window of its own: a child of hwnd of the given class, whose
// messages, focus and input are its own. 0 when it cannot.
HWND AdoptInnerWidget(HWND hwnd, QWidget* inner, const char* className, DWORD style, LONG_PTR id);
// Stock painting (controls.cpp): where the caret of a stock edit's widget
// lies, in widget coordinates (empty when it shows none), and how the
// widget lays its contents inside a frame of these margins.
QRect StockCaretRect(QWidget* widget);
void FitStockContents(QWidget* widget, const RECT& margins);
// The standard controls lay their contents inside a frame of the window's;
// other stock widgets keep Qt's frame and get none from the window, unless
// their maker marks them with TakeWindowFrame: a scroll area then lays its
// contents inside the frame by its contents margins, another widget gets
// the margins as its contents margins and lays its parts in contentsRect().
// Such a widget maps client coordinates by ClientOrigin.
bool TakesWindowFrame(QWidget* widget);
void TakeWindowFrame(QWidget* widget);
// Where the client area starts inside the window's widget (the frame's
// left and top); 0,0 for a window without one.
POINT ClientOrigin(HWND hwnd);

// What the screen shows in area (screen coordinates) beneath the top-level
// widget above (hidden or not yet shown; its own windows above it left
// out): on a real display a grab of the screen, offscreen our own windows
// below it in z-order on the desktop colour. False when there is no screen.
bool PictureBeneath(const QRect& area, const QWidget* above, QImage* out);

// Set while a GetMessageA / PeekMessageA waits inside Qt's event processing:
// posted messages are then left for it to take.
struct RawWaitScope {
    explicit RawWaitScope(bool raw);
    ~RawWaitScope();
    bool saved;
};

// A key release held back for its repeat's press goes now (window.cpp).
void ReleaseHeldKeyNow();

// Keyboard state (keys.cpp).
void NoteKey(int vk, bool down);
void NoteModifiers(bool shift, bool ctrl, bool alt);
void NoteButtons(bool left, bool right, bool middle);
int VkFromQtKey(int qtKey, bool keypad);
// Qt key code and keypad flag for a virtual key; the text a US keyboard types.
int QtKeyFromVk(int vk, bool* keypad);
std::string KeyText(int vk, bool shift, bool ctrl);

// Drawing (gdi.cpp).
// wholeWindow: on the whole picture, frame included (GetWindowDC).
HDC MakeWindowDC(const std::shared_ptr<Window>& window, const QRegion* clip, bool wholeWindow = false);
void FreeDC(HDC dc);
QImage* TargetOf(HDC dc);

}  // namespace winimpl
