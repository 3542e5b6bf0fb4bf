/*
 * Draws a flat look over the class library's combo box and up-down, and keeps the hover and press
 * state that picks the colours. Both window procedures set state from the mouse message first,
 * then pass most messages on to the base class, which does the control's real work. The combo box
 * lets the base paint and then draws its button and frame on top, while the up-down paints its
 * client area itself. In both, the first mouse move sets tracking and asks for a leave message,
 * and WM_MOUSELEAVE clears the flag so the next move asks again.
 */
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/paint_message.h"
#include "platform/windows/controls.h"

namespace {

// Windows drops the request once WM_MOUSELEAVE is delivered, so it has to be made again after each
// leave.
void RequestLeave(HWND h)
{
    TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_LEAVE, h, HOVER_DEFAULT};
    TrackMouseEvent(&t);
}

void Pixels(HDC dc, int y, std::initializer_list<int> xs, COLORREF c)
{
    for (int x : xs) SetPixel(dc, x, y, c);
}

}  // namespace

// Callers run this after the base CreateParams, so borders set there are cleared too. The static
// edge reserves one pixel of non-client area, which the WM_NCPAINT handlers paint over.
void ApplyStaticEdge(TCreateParams& p)
{
    p.Style &= ~WS_BORDER;
    p.ExStyle &= ~(WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME);
    p.ExStyle |= WS_EX_STATICEDGE;
}

// ---- TXPComboBox ----

TXPComboBox::TXPComboBox(TComponent* owner) : TComboBox(owner) {}

void TXPComboBox::CreateParams(TCreateParams& p)
{
    TComboBox::CreateParams(p);
    ApplyStaticEdge(p);
}

void TXPComboBox::WndProc(TMessage& m)
{
    int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
    switch (m.Msg) {
    // The second of two fast clicks arrives as a double click; renamed, it counts as a press here
    // and in the base class.
    case WM_LBUTTONDBLCLK: m.Msg = WM_LBUTTONDOWN; [[fallthrough]];
    case WM_LBUTTONDOWN: state = Pressed; break;
    // A release can come from outside while the mouse is captured: at width 100, x = -1 or x = 100
    // gives Normal.
    case WM_LBUTTONUP: state = (x >= 0 && x < GetWidth() && y >= 0 && y < GetHeight()) ? Hot : Normal; break;
    case WM_MOUSEMOVE: OnMouseMoveI(m.WParam, x, y); break;
    case WM_MOUSELEAVE:
        OnMouseLeaveI();
        m.Result = 0;
        return;
    case WM_CREATE: OnCreate(); break;
    default: break;
    }
    UINT msg = m.Msg;
    TComboBox::WndProc(m);
    // Handling the message may have destroyed the window, so the handle is checked before any
    // drawing.
    if (!HandleAllocated()) return;
    HWND h = GetHandle();
    if (msg == WM_PAINT) {
        if (HDC dc = GetDC(h)) {
            OnPaint(dc);
            ReleaseDC(h, dc);
        }
    } else if (msg == WM_NCPAINT) {
        if (HDC dc = GetWindowDC(h)) {
            // A window DC has its origin at the window's corner, so only the size of the screen
            // rectangle is used.
            RECT r;
            GetWindowRect(h, &r);
            xp::FrameWith(dc, RECT{0, 0, r.right - r.left, r.bottom - r.top}, xp::kFrame);
            ReleaseDC(h, dc);
        }
    }
}

void TXPComboBox::OnMouseMoveI(WPARAM keys, int, int)
{
    HWND h = GetHandle();
    if (!tracking) {
        tracking = 1;
        RequestLeave(h);
    }
    int s = (keys & MK_LBUTTON) ? Pressed : Hot;
    // Moves that keep the same state cost no repaint.
    if (s == state) return;
    state = s;
    xp::RepaintNow(h);
}

void TXPComboBox::OnMouseLeaveI()
{
    if (!tracking) return;
    tracking = 0;
    state = Normal;
    xp::RepaintNow(GetHandle());
}

void TXPComboBox::OnPaint(HDC dc)
{
    COMBOBOXINFO info{};
    // The query fails unless the structure's size is filled in first.
    info.cbSize = sizeof info;
    if (!SendMessageA(GetHandle(), CB_GETCOMBOBOXINFO, 0, LPARAM(&info))) return;
    PaintButton(dc, info.rcButton, GetHeight(), state, ColorToRGB(GetColor()));
}

void TXPComboBox::PaintButton(HDC dc, RECT button, int h, int state, COLORREF background)
{
    // The top moves up by 2 to cover the standard button's edge. A button of {80, 3, 97, 19}
    // becomes rows 1 to 18, and its glyph is centred on x = 80 + 16 / 2 = 88, y = 1 + 18 / 2 = 10.
    int l = button.left, t = button.top - 2, r = button.right, b = button.bottom;
    xp::FillWith(dc, RECT{l, t, r, b}, state == Pressed ? xp::kFacePressed : state == Hot ? xp::kFaceHot : xp::kFace);
    xp::Line(dc, l, t, l, b, xp::kFrame);
    // The standard inner edge at the top and left takes the background.
    xp::Path(dc, {{l - 1, 0}, {0, 0}, {0, h}}, background);
    xp::Path(dc, {{l - 1, 1}, {1, 1}, {1, h}}, background);
    int x = l + (r - l - 1) / 2, y = t + (b - t) / 2;
    COLORREF g = xp::kGlyph;
    // Six rows form a chevron pointing down, nine pixels at its widest, with its tip at y + 3.
    Pixels(dc, y - 2, {x - 3, x + 3}, g);
    Pixels(dc, y - 1, {x - 4, x - 3, x - 2, x + 2, x + 3, x + 4}, g);
    Pixels(dc, y, {x - 3, x - 2, x - 1, x + 1, x + 2, x + 3}, g);
    Pixels(dc, y + 1, {x - 2, x - 1, x, x + 1, x + 2}, g);
    Pixels(dc, y + 2, {x - 1, x, x + 1}, g);
    Pixels(dc, y + 3, {x}, g);
}

// ---- TXPUpDown ----

TXPUpDown::TXPUpDown(TComponent* owner) : TUpDown(owner) {}

// With a size of 21, positions 0 to 9 give 1, position 10 gives 0 and 11 onwards give 2; an even
// size has no middle line. Bounds are not checked here, so a release tests them before calling.
int TXPUpDown::HalfAt(int x, int y) const
{
    bool vertical = GetOrientation() == udVertical;
    int c = vertical ? y : x, size = vertical ? GetHeight() : GetWidth();
    if (c < size / 2) return 1;
    if (c >= size - size / 2) return 2;
    return 0;
}

void TXPUpDown::WndProc(TMessage& m)
{
    int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
    switch (m.Msg) {
    case WM_LBUTTONDBLCLK:
        // Fast clicks each count as a press.
        m.Msg = WM_LBUTTONDOWN;
        OnLButtonDownI(x, y);
        break;
    case WM_PAINT: {
        PaintWindow(GetHandle(), m, [this](HDC dc) { OnPaint(dc); });
        return;
    }
    // OnPaint fills the whole client area, so erasing first would only cause flicker.
    case WM_ERASEBKGND: m.Result = 1; return;
    case WM_MOUSEMOVE: OnMouseMoveI(m.WParam, x, y); break;
    case WM_LBUTTONDOWN: OnLButtonDownI(x, y); break;
    case WM_LBUTTONUP: OnLButtonUpI(x, y); break;
    case WM_MOUSELEAVE:
        OnMouseLeaveI();
        m.Result = 0;
        return;
    case WM_CREATE: OnCreate(); break;
    default: break;
    }
    TUpDown::WndProc(m);
}

void TXPUpDown::OnLButtonDownI(int x, int y)
{
    int half = HalfAt(x, y);
    state = half == 1 ? FirstPressed : half == 2 ? SecondPressed : None;
}

void TXPUpDown::OnLButtonUpI(int x, int y)
{
    bool inside = x >= 0 && x < GetWidth() && y >= 0 && y < GetHeight();
    int half = inside ? HalfAt(x, y) : 0;
    state = half == 1 ? FirstHot : half == 2 ? SecondHot : None;
}

void TXPUpDown::OnMouseMoveI(WPARAM keys, int x, int y)
{
    HWND h = GetHandle();
    if (!tracking) {
        tracking = 1;
        RequestLeave(h);
    }
    int half = HalfAt(x, y);
    bool down = (keys & MK_LBUTTON) != 0;
    int s = half == 0 ? None : half == 1 ? (down ? FirstPressed : FirstHot) : (down ? SecondPressed : SecondHot);
    if (s == state) return;
    state = s;
    xp::RepaintNow(h);
}

void TXPUpDown::OnMouseLeaveI()
{
    if (!tracking) return;
    tracking = 0;
    state = None;
    xp::RepaintNow(GetHandle());
}

void TXPUpDown::OnPaint(HDC dc)
{
    int w = GetWidth(), h = GetHeight();
    xp::FillWith(dc, RECT{0, 0, w, h}, xp::kFace);
    // A horizontal up-down gets the plain face only.
    if (GetOrientation() != udVertical) return;
    // The left side stays open; ending at x = -1 carries the bottom edge through column 0.
    xp::Path(dc, {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {-1, h - 1}}, xp::kFrame);
    if (state != None) {
        bool hot = state == FirstHot || state == SecondHot;
        bool first = state == FirstHot || state == FirstPressed;
        HBRUSH brush = CreateSolidBrush(hot ? xp::kFaceHot : xp::kFacePressed);
        HPEN pen = CreatePen(PS_SOLID, 1, hot ? xp::Hex(0x98B1E4) : xp::Hex(0x8592D9));
        HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
        // Rectangle leaves out its right and bottom edges. At h = 21 the halves cover rows 1 to 10
        // and 10 to 19, sharing the middle row and sparing the outer frame.
        int t = first ? 1 : h - (h + 1) / 2, b = first ? (h + 1) / 2 : h - 1;
        Rectangle(dc, 0, t, w - 1, b);
        // GDI objects must be deselected before they can be deleted.
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(pen);
        DeleteObject(brush);
    }
    // The lower arrow mirrors the upper one: at h = 21, y is 5, so the tips fall on rows 4 and 16.
    int x = (w - 1) / 2, y = h >> 2;
    COLORREF g = xp::kGlyph;
    Pixels(dc, y - 1, {x}, g);
    Pixels(dc, y, {x - 1, x, x + 1}, g);
    Pixels(dc, y + 1, {x - 2, x - 1, x, x + 1, x + 2}, g);
    Pixels(dc, y + 2, {x - 3, x - 2, x - 1, x + 1, x + 2, x + 3}, g);
    Pixels(dc, h - y, {x}, g);
    Pixels(dc, h - y - 1, {x - 1, x, x + 1}, g);
    Pixels(dc, h - y - 2, {x - 2, x - 1, x, x + 1, x + 2}, g);
    Pixels(dc, h - y - 3, {x - 3, x - 2, x - 1, x + 1, x + 2, x + 3}, g);
}
