// Test harness for windows: Qt's offscreen platform, pictures of windows,
// clicks, keys and text sent the window system's way, and child windows found
// by name. Plain C++ for tests; only the platform layer talks to Qt.
#pragma once
#include "platform/base/winhandles.h"

#include <string>
#include <vector>

namespace wintest {

// Selects Qt's offscreen platform unless one is chosen already. Call before
// the first window (the test main does).
void UseOffscreenPlatform();

// A picture: 0xAARRGGBB pixels, row by row.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t Pixel(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // The pixel as a COLORREF (red in the low byte).
    COLORREF Colour(int x, int y) const;
};

// Paints what is pending for the window and its children, then renders the
// window's client area as the screen would show it (children included).
bool GrabWindow(HWND hwnd, Image* out);
// The same for the whole window, frame included (a frame the window system
// draws around a captioned top-level window is not part of it).
bool GrabWholeWindow(HWND hwnd, Image* out);
bool SaveWindowPng(HWND hwnd, const std::string& path);
bool LoadPng(const std::string& path, Image* out);
bool SavePng(const Image& image, const std::string& path);
// The picture a device context draws on (its whole image).
bool GrabDC(HDC dc, Image* out);

enum class Button { Left, Right, Middle };
// Input at client coordinates of the window, handed to Qt the way the window
// system hands it over (Qt's window-system interface), so Qt decides what a
// user's input would get: the widget under the pointer takes it (a covering
// sibling or child included), the pointer enters and leaves windows, a press
// holds the pointer for the pressed window until the release, a press beside
// an open drop-down closes it, two clicks in a row at once make a double
// click, and a move to where the pointer already is says nothing. The named
// window gives the point and the top-level window the pointer is in. Separate
// Click calls never make a double click. buttonsHeld adds buttons held for
// that move only (Qt passes on no drag whose press it did not see).
// Windows without a shown top-level window of the window system get their
// input straight (hidden ones, or a top-level window never shown); so do keys
// for a window that does not hold Qt's keyboard focus of its top-level window
// while no pop-up is open, and TypeText.
void MouseMove(HWND hwnd, int x, int y, unsigned buttonsHeld = 0 /* MK_ flags */);
void MouseDown(HWND hwnd, int x, int y, Button button = Button::Left);
void MouseUp(HWND hwnd, int x, int y, Button button = Button::Left);
void Click(HWND hwnd, int x, int y, Button button = Button::Left);
void DoubleClick(HWND hwnd, int x, int y, Button button = Button::Left);
void Wheel(HWND hwnd, int x, int y, int delta);
void MouseLeave(HWND hwnd);
// A key press and release by virtual-key code, with modifiers held. The text
// of the key (as the keyboard gives it) comes with the press.
void KeyDown(HWND hwnd, int vk, bool shift = false, bool ctrl = false, bool alt = false);
void KeyUp(HWND hwnd, int vk, bool shift = false, bool ctrl = false, bool alt = false);
void PressKey(HWND hwnd, int vk, bool shift = false, bool ctrl = false, bool alt = false);
// One auto-repeat of a held key as the window system sends it: a release
// and a press, both marked auto-repeated.
void RepeatKey(HWND hwnd, int vk, bool shift = false, bool ctrl = false, bool alt = false);
// The same as X may hand it over: a release and a press with one time stamp,
// neither marked (Qt did not see the press behind the release).
void UnmarkedRepeatKey(HWND hwnd, int vk);
// The same pair, its press reaching the program while it is busy for busyMs
// just after the release: the program comes back to its queue late.
void UnmarkedRepeatKeyWhileBusy(HWND hwnd, int vk, int busyMs);
// A release left to the platform's own timing (KeyUp hands it over at once).
void KeyUpInTime(HWND hwnd, int vk);
// Text (GBK) committed by an input method, as for Chinese input.
void TypeText(HWND hwnd, const std::string& gbk);
// Asks the window to close as its frame's close button does.
void CloseByUser(HWND hwnd);
// The message box being shown (MessageBoxA waiting for the user): its
// button texts (GBK, without accelerator marks), left to right; empty when
// none is shown. PressMessageBoxButton presses the one at index.
std::vector<std::string> MessageBoxButtons();
bool PressMessageBoxButton(size_t index);
// Where the message box being shown lies on the screen; false when none is.
bool MessageBoxRect(RECT* out);
// Where its button at index (left to right) lies on the screen; false when
// no box is shown, there is no such button or it is not visible.
bool MessageBoxButtonRect(size_t index, RECT* out);
// The text the box shows (GBK); empty when none is shown.
std::string MessageBoxText();
// True when the window system gives the keyboard to the window's top-level
// window (on X11: the server's input focus is in it).
bool HoldsKeyboard(HWND hwnd);
// The window the toolkit itself has given the keyboard focus (its focus
// widget), which the platform's focus follows; 0 when it names none.
HWND ToolkitFocus();

// The first descendant (depth first) whose name (SetWindowName) or else
// window text equals name; 0 when none.
HWND FindChildWindow(HWND parent, const std::string& name);

// Lets queued messages, timers and painting run for the given time.
void RunFor(int milliseconds);
// Counts, while it lives, the events of the window layer's own kinds (message
// wakes, painting passes) its message pump takes.
class PumpEventCount {
public:
    PumpEventCount();
    ~PumpEventCount();
    PumpEventCount(const PumpEventCount&) = delete;
    PumpEventCount& operator=(const PumpEventCount&) = delete;
    int Events() const;

private:
    struct Filter;
    Filter* filter_;
};
// Runs until done() or the time is up; returns done().
bool RunUntil(bool (*done)(void*), void* context, int timeoutMs);

// Recording canvases: the drawing calls made on a context, one line each
// (name, coordinates, text in GBK, colours as #RRGGBB), for tests that check
// what was drawn without looking at pixels. A recording memory context also
// draws, on a white image of the given size.
HDC CreateRecordingDC(int width, int height);
// Every context of the window made from now on records into one list
// (off: stops and forgets it).
void RecordWindowDrawing(HWND hwnd, bool on);
std::vector<std::string> RecordedDrawing(HDC dc);
std::vector<std::string> RecordedDrawing(HWND hwnd);

// Drags text (GBK, offered as Unicode text the way other programs offer
// it) onto the window at client coordinates and drops it there, through the
// window system's drag events. False when the window refused it on entry.
// effect (when given): what the drag's source is told was done, as a
// DROPEFFECT value.
bool DropText(HWND hwnd, int x, int y, const std::string& gbk, DWORD* effect = nullptr);

// Sets the state GetKeyState reports (for keys a test does not press).
void SetKeyState(int vk, bool down, bool toggled);

// Texts drawn from glyphs shaped once per font and text (on, the default),
// or shaped anew at every drawing (off), to compare the two; the kept
// shapes are forgotten either way.
void ShapeTextsOnce(bool on);

// Whether a control's own text (drawn by the window system's control, not
// through a device context) comes out in the face, size, weight, style and
// smoothing the font draws with on a canvas.
bool ControlDrawsWith(HWND control, HFONT font);

// The bytes of pixels the window's pictures hold: none until something
// draws on the window or reads its pixels.
size_t PictureBytes(HWND hwnd);

// The toolkit's top-level widgets still alive, hidden ones included: a
// destroyed top-level window's widget counts until it is really deleted.
size_t TopLevelWidgetCount();

}  // namespace wintest
