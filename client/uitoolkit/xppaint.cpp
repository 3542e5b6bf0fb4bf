/*
 * Draws flat and bevelled control faces with plain GDI calls and tracks the mouse state that goes
 * with them. The small helpers create a pen or brush for each call and delete it again, so callers
 * own nothing. DrawBevel builds a button in layers from (0, 0): outer edge, border, face for the
 * look, caption, and corner pixels last. HoverPress turns mouse messages into hover and pressed
 * flags, and its return value tells whether they changed.
 */
#include "uitoolkit/xppaint.h"

#include <algorithm>

namespace xp {

// LineTo leaves out the end point, so a line from x = 0 to 5 paints pixels 0 to 4. Callers
// therefore pass one past the last pixel they want.
void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour)
{
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// The final point is not painted; to close a shape, repeat the first point at the end. Fewer than
// two points draw nothing.
void Path(HDC dc, std::initializer_list<POINT> points, COLORREF colour)
{
    if (points.size() < 2) return;
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    auto p = points.begin();
    MoveToEx(dc, p->x, p->y, nullptr);
    for (++p; p != points.end(); ++p) LineTo(dc, p->x, p->y);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void FrameWith(HDC dc, const RECT& r, COLORREF colour)
{
    HBRUSH b = CreateSolidBrush(colour);
    FrameRect(dc, &r, b);
    DeleteObject(b);
}

void FillWith(HDC dc, const RECT& r, COLORREF colour)
{
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void FillButtonBackground(TControl* control, HDC dc, int width, int height)
{
    RECT all{0, 0, width, height};
    HWND hwnd = control->HandleAllocated() ? control->GetHandle() : nullptr;
    HWND parent = hwnd ? GetParent(hwnd) : nullptr;
    // The parent supplies the brush, so the control blends with what lies behind it. The brush
    // stays the parent's and is not deleted here; without one, the control's own colour is used.
    HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(SendMessageA(parent, WM_CTLCOLORBTN, WPARAM(dc), LPARAM(hwnd))) : nullptr;
    if (brush) {
        FillRect(dc, &all, brush);
        return;
    }
    FillWith(dc, all, ColorToRGB(control->GetColor()));
}

// WM_GETFONT answers null when the window uses the system font, or there may be no window yet; the
// Font property serves in both cases. The handle is borrowed and must not be deleted.
HFONT ControlFont(TControl* control)
{
    HFONT f = control->HandleAllocated() ? reinterpret_cast<HFONT>(SendMessageA(control->GetHandle(), WM_GETFONT, 0, 0))
                                         : nullptr;
    return f ? f : control->Font->GetHandle();
}

COLORREF CaptionColour(TControl* control)
{
    return control->GetEnabled() ? ColorToRGB(control->Font->GetColor()) : kDisabledText;
}

void RepaintNow(HWND hwnd)
{
    if (!hwnd) return;
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
}

namespace {

// Moves each channel by its own amount, stopping at 0 going down and at 254 going up: 10 - 12
// gives 0, and 250 + 16 gives 254.
COLORREF Shift(COLORREF c, int dr, int dg, int db)
{
    auto ch = [](int v, int d) { return d < 0 ? std::max(v + d, 0) : std::min(v + d, 254); };
    return RGB(ch(GetRValue(c), dr), ch(GetGValue(c), dg), ch(GetBValue(c), db));
}

// One colour of a vertical gradient: each channel from its start down by
// its span times step / steps (truncated).
COLORREF Grad(int r, int g, int b, int dr, int dg, int db, int step, int steps)
{
    // Multiplying before dividing matters in integer arithmetic, as step / steps alone would be 0
    // until the last step. A start of 252 with span 12 at step 5 of 10 gives 246. steps must not
    // be 0, which callers ensure by testing n > 0.
    return RGB(r - dr * step / steps, g - dg * step / steps, b - db * step / steps);
}

struct Corner {
    int x, y;  // negative: counted from the right or bottom edge (W + x, H + y)
    uint32_t rgb;
};

void Corners(HDC dc, int w, int h, std::initializer_list<Corner> corners)
{
    // In a 75-pixel width, x = -3 means column 72.
    for (const Corner& c : corners) SetPixel(dc, c.x < 0 ? w + c.x : c.x, c.y < 0 ? h + c.y : c.y, Hex(c.rgb));
}

// The four sides lie one pixel inside the edge and stop short of the corners, where Corners later
// sets single pixels to round them off.
void BorderLines(HDC dc, int w, int h, COLORREF c)
{
    Line(dc, 3, 1, w - 3, 1, c);
    Line(dc, 3, h - 2, w - 3, h - 2, c);
    Line(dc, 1, 3, 1, h - 3, c);
    Line(dc, w - 2, 3, w - 2, h - 3, c);
}

// The ring and face of the default and hot looks. A height that leaves no
// steps for a gradient (7 or 10 pixels) draws no gradient rather than
// dividing by zero.
void RingAndFace(HDC dc, int w, int h, uint32_t top, uint32_t bottom, int r0, int g0, int b0, int dr, int dg, int db)
{
    Line(dc, 3, 2, w - 3, 2, Hex(top));
    Line(dc, 3, h - 3, w - 3, h - 3, Hex(bottom));
    // Drawn before the ring, whose side pixels then cover both ends of this row.
    Line(dc, 3, h - 5, w - 3, h - 5, Hex(0xECEBE6));
    // For h = 23, n is 16 and the ring covers rows 3 to 19. The first and last rows run the full
    // width; the rows between get two pixels at each side, leaving the middle to the face.
    if (int n = h - 7; n > 0)
        for (int j = 0; j <= n; ++j) {
            COLORREF c = Grad(r0, g0, b0, dr, dg, db, j, n);
            int y = j + 3;
            if (j == 0 || j == n) {
                Line(dc, 2, y, w - 2, y, c);
            } else {
                Line(dc, 2, y, 4, y, c);
                Line(dc, w - 4, y, w - 2, y, c);
            }
        }
    // For h = 23 the face fills rows 4 to 17, inside the ring.
    if (int n = h - 10; n > 0)
        for (int j = 0; j <= n; ++j) Line(dc, 4, j + 4, w - 4, j + 4, Grad(252, 252, 251, 12, 12, 17, j, n));
}

}  // namespace

void DrawBevel(HDC dc, int w, int h, Look look, const std::function<void()>& caption)
{
    // The disabled look has no outer edge or gradient, so it is finished here and never reads the
    // background.
    if (look == Look::Disabled) {
        FillWith(dc, RECT{2, 2, w - 1, h - 1}, Hex(0xF5F4EA));
        BorderLines(dc, w, h, Hex(0xC9C7BA));
        if (caption) caption();
        Corners(dc, w, h,
                {{1, 2, 0xD8D5C7},  {2, 1, 0xD8D5C7},  {-2, 2, 0xD8D5C7},  {-3, 1, 0xD8D5C7},  {-2, -3, 0xD8D5C7},
                 {-3, -2, 0xD8D5C7}, {1, -3, 0xD8D5C7}, {2, -2, 0xD8D5C7},  {2, 2, 0xD8D6CA},   {-3, 2, 0xD8D6CA},
                 {-3, -3, 0xD8D6CA}, {2, -3, 0xD8D6CA}, {3, 2, 0xEAE9DE},   {2, 3, 0xEAE9DE},   {-4, 2, 0xEAE9DE},
                 {-3, 3, 0xEAE9DE},  {-4, -3, 0xEAE9DE}, {-3, -4, 0xEAE9DE}, {3, -3, 0xEAE9DE}, {2, -4, 0xEAE9DE}});
        return;
    }
    // Takes the background from the top left pixel, so the background must be painted before this
    // call. The outer edge is a darker shade at top and left and a lighter one at bottom and
    // right: (236, 233, 216) gives (224, 219, 201) and (250, 249, 245).
    COLORREF bg = GetPixel(dc, 0, 0);
    COLORREF dark = Shift(bg, -12, -14, -15), light = Shift(bg, 14, 16, 29);
    Line(dc, 1, 0, w - 2, 0, dark);
    Line(dc, 0, 1, 0, h - 2, dark);
    Line(dc, 2, h - 1, w - 1, h - 1, light);
    Line(dc, w - 1, 2, w - 1, h - 1, light);
    BorderLines(dc, w, h, Hex(0x003C74));

    switch (look) {
    case Look::Normal:
        Line(dc, 4, h - 3, w - 4, h - 3, Hex(0xD6D0C5));
        Line(dc, 3, h - 4, w - 3, h - 4, Hex(0xE2DFD6));
        Line(dc, 2, h - 5, w - 4, h - 5, Hex(0xECEBE6));
        // For h = 23, n is 15 and rows 2 to 17 fade from white to (240, 240, 234). The first two
        // rows start further right to follow the rounded corner.
        if (int n = h - 8; n > 0) {
            for (int j = 0; j <= n; ++j)
                Line(dc, j == 0 ? 4 : j == 1 ? 3 : 2, j + 2, w - 4, j + 2, Grad(255, 255, 255, 15, 15, 21, j, n));
            // The two columns at the right get their own, slightly darker gradients, which shade
            // that side.
            for (int i = 0; i <= n; ++i) SetPixel(dc, w - 4, i + 3, Grad(254, 254, 253, 21, 23, 29, i, n));
        }
        if (int n = h - 9; n > 0)
            for (int j = 0; j <= n; ++j) SetPixel(dc, w - 3, j + 4, Grad(246, 244, 242, 19, 18, 26, j, n));
        break;
    case Look::Default: RingAndFace(dc, w, h, 0xCEE7FF, 0x6982EE, 188, 212, 246, 51, 39, 18); break;
    case Look::Hot: RingAndFace(dc, w, h, 0xFFF0CF, 0xE59700, 253, 216, 137, 5, 38, 89); break;
    // Shading runs the other way from the normal look, with the darkest rows at the top and the
    // lightest at the bottom, so the face seems pushed in.
    case Look::Pressed:
        Line(dc, 3, h - 3, w - 3, h - 3, Hex(0xF2F1EE));
        Line(dc, 3, h - 4, w - 3, h - 4, Hex(0xEAE9E3));
        Line(dc, 4, 2, w - 4, 2, Hex(0xD1CCC1));
        Line(dc, 3, 3, w - 3, 3, Hex(0xDCD8CF));
        if (int n = h - 9; n > 0)
            for (int j = 0; j <= n; ++j) {
                Line(dc, 3, j + 4, w - 3, j + 4, Grad(229, 228, 221, 5, 4, 6, j, n));
                SetPixel(dc, 2, j + 4, Grad(218, 216, 207, 4, 4, 6, j, n));
                SetPixel(dc, w - 3, j + 4, Grad(230, 230, 225, 4, 4, 7, j, n));
            }
        break;
    case Look::Disabled: break;
    }

    // The caption goes over the face but under the corner pixels, so it cannot spoil the rounding.
    // An empty function means no caption.
    if (caption) caption();

    switch (look) {
    case Look::Normal:
        Corners(dc, w, h,
                {{1, 2, 0x7995A7},   {2, 1, 0x7995A7},   {2, 2, 0x557DA2},   {3, 2, 0xC0CFDD},   {2, 3, 0xBFCEDC},
                 {-2, 2, 0x7A95A8},  {-3, 1, 0x66879F},  {-3, 2, 0x557DA2},  {-4, 2, 0xD5DFE8},  {-3, 3, 0xBFCEDB},
                 {-2, -3, 0x6A8BA2}, {-3, -3, 0x486E90}, {-3, -2, 0x6C8CA3}, {-3, -4, 0xB6BDBD}, {-4, -3, 0xB1B7B6},
                 {1, -3, 0x65869F},  {2, -3, 0x4A7193},  {2, -2, 0x7D98AA},  {2, -4, 0xBFC7CA},  {3, -3, 0xA3AEB4}});
        break;
    case Look::Default:
    case Look::Hot: {
        // The two looks differ here only in the four inner corner pixels, which must match the
        // colour of their ring.
        bool hot = look == Look::Hot;
        Corners(dc, w, h,
                {{1, 2, 0x7995A7},
                 {2, 1, 0x7995A7},
                 {2, 2, hot ? 0x8D9EA1u : 0x274D85u},
                 {-2, 2, 0x7A95A8},
                 {-3, 1, 0x66879F},
                 {-3, 2, hot ? 0x8D9EA1u : 0x274D85u},
                 {-2, -3, 0x6A8BA2},
                 {-3, -3, hot ? 0x83846Fu : 0x274D85u},
                 {-3, -2, 0x6C8CA3},
                 {1, -3, 0x65869F},
                 {2, -3, hot ? 0x848671u : 0x274D85u},
                 {2, -2, 0x7D98AA}});
        break;
    }
    case Look::Pressed:
        Corners(dc, w, h,
                {{1, 2, 0x7995A7},   {2, 1, 0x7995A7},   {2, 2, 0x466D8E},   {3, 2, 0x9DA8AC},   {2, 3, 0xA0ABB1},
                 {-2, 2, 0x7A95A8},  {-3, 1, 0x66879F},  {-3, 2, 0x497092},  {-4, 2, 0xB1B7B7},  {-3, 3, 0xA9B5BD},
                 {-2, -3, 0x6A8BA2}, {-3, -3, 0x4F779B}, {-3, -2, 0x6C8CA3}, {-3, -4, 0xC4CED2}, {-4, -3, 0xCAD3DA},
                 {1, -3, 0x65869F},  {2, -3, 0x4D7598},  {2, -2, 0x7D98AA},  {2, -4, 0xBCC5C7},  {3, -3, 0xB2C1CB}});
        break;
    case Look::Disabled: break;
    }
    // Carries the outer edge around the top left and bottom right corners.
    SetPixel(dc, 1, 1, dark);
    SetPixel(dc, w - 2, h - 2, light);
}

// Returns true when the flags changed and the control needs repainting. x and y must be signed, as
// positions left of or above the control are negative; with width 80, x = 80 is already outside.
bool HoverPress::MouseMove(HWND hwnd, WPARAM keys, int x, int y, int width, int height)
{
    bool inside = x >= 0 && x < width && y >= 0 && y < height;
    bool left = (keys & MK_LBUTTON) != 0;
    // The first move counts as entering, and a button already held counts as a press. The leave
    // request is made here because it lasts for one WM_MOUSELEAVE only.
    if (!mouseInside) {
        mouseInside = 1;
        pressed = left ? 1 : 0;
        TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, HOVER_DEFAULT};
        TrackMouseEvent(&t);
        return true;
    }
    // Dragging out while pressed releases the look but keeps the hover flag; dragging back in with
    // the button held presses it again below.
    if (pressed) {
        if (inside) return false;
        pressed = 0;
        return true;
    }
    if (left && inside) {
        pressed = 1;
        return true;
    }
    return false;
}

// Clears both flags, so the next move counts as a new entry. A repeated leave returns false.
bool HoverPress::MouseLeave()
{
    if (!mouseInside) return false;
    mouseInside = 0;
    pressed = 0;
    return true;
}

}  // namespace xp
