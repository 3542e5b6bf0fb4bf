// Drawing shared by the "XP" controls: their fixed colours, 1-pixel lines
// and pixels, the parent's button brush, the push-button bevel and the
// hover/press tracking of the button family.
#pragma once
#include "vcl/vcl.h"

#include <functional>

namespace xp {

// #RRGGBB as written in the look's colour tables.
constexpr COLORREF Hex(uint32_t rrggbb) { return RGB(int(rrggbb >> 16) & 255, int(rrggbb >> 8) & 255, int(rrggbb) & 255); }

constexpr COLORREF kFrame = Hex(0x7F9DB9);
constexpr COLORREF kFace = Hex(0xB7CFFB);
constexpr COLORREF kFaceHot = Hex(0xDDEFFD);
constexpr COLORREF kFacePressed = Hex(0x8AA5F4);
constexpr COLORREF kGlyph = Hex(0x4D6185);
constexpr COLORREF kDisabledText = Hex(0xA1A192);

// A solid 1-pixel line that leaves out its end point.
void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour);
// A path of such lines through the points.
void Path(HDC dc, std::initializer_list<POINT> points, COLORREF colour);
void FrameWith(HDC dc, const RECT& r, COLORREF colour);
void FillWith(HDC dc, const RECT& r, COLORREF colour);
// Floor division, for centring glyphs in controls lower than the glyph.
inline int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Fills the control's client area with the brush its parent gives for
// WM_CTLCOLORBTN, or with the control's own colour when the parent gives none.
void FillButtonBackground(TControl* control, HDC dc, int width, int height);
// The control's font as a standard control reports it (WM_GETFONT), else
// the handle of its Font.
HFONT ControlFont(TControl* control);
// The caption colour: the font's colour when enabled, else the disabled grey.
COLORREF CaptionColour(TControl* control);

// Invalidates without erasing and paints at once.
void RepaintNow(HWND hwnd);

// The push-button looks. Every look fills nothing itself: the caller has
// filled the background; caption() runs after the lines and gradients and
// before the corner pixels.
enum class Look { Normal, Default, Hot, Pressed, Disabled };
void DrawBevel(HDC dc, int width, int height, Look look, const std::function<void()>& caption);

// Hover and press of the button family. Each call answers whether the
// state changed, and the control then repaints at once.
struct HoverPress {
    int mouseInside = 0;
    int pressed = 0;
    bool MouseMove(HWND hwnd, WPARAM keys, int x, int y, int width, int height);
    bool MouseLeave();
};

}  // namespace xp
