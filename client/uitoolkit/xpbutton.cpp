/*
 * Draws a push button, a check box, a round radio button and a push-style radio button in their
 * own look on top of the standard controls. Each WndProc answers painting and erasing itself, lets
 * the class library's procedure handle the rest and then calls TrackAfter, which keeps hover and
 * press in track and repaints. OnPaint picks the look from the enabled state, track and, depending
 * on the control, focus, default or check state. An image list held in TXPImageRef can replace the
 * drawn look of the push button and the check box.
 */
#include "uitoolkit/xpbutton.h"
#include "platform/windows/controls.h"
#include "uitoolkit/antialias.h"

#include <cmath>

namespace {

// Draws the control's caption in a rectangle with its font and caption colour.
void CaptionText(TControl* control, HDC dc, RECT r, UINT format)
{
    AnsiString text = control->GetText();
    // The font is only selected, not deleted here, and the context gets back its old font, mode
    // and colour, because the callers go on drawing with it.
    HGDIOBJ oldFont = SelectObject(dc, xp::ControlFont(control));
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColour = SetTextColor(dc, xp::CaptionColour(control));
    DrawTextA(dc, text.c_str(), text.Length(), &r, format);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

// The parts of a button's message handling common to the family: hover and
// press tracking after the standard procedure.
bool TrackAfter(TWinControl* control, xp::HoverPress& track, const TMessage& m)
{
    // The standard procedure has already run, and a click handler called from it may have
    // destroyed the window.
    HWND h = control->HandleAllocated() ? control->GetHandle() : nullptr;
    if (!h) return false;
    bool changed = false;
    switch (m.Msg) {
    case WM_MOUSEMOVE:
        changed = track.MouseMove(h, m.WParam, GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam), control->GetWidth(),
                                  control->GetHeight());
        break;
    case WM_LBUTTONDOWN:
        // As a standard button does, hold the pointer while pressed, so that
        // moves off the control still reach it.
        SetCapture(h);
        track.pressed = 1;
        changed = true;
        break;
    case WM_LBUTTONUP:
        // The capture is given up only if this control still holds it; another window may have
        // taken it meanwhile.
        if (GetCapture() == h) ReleaseCapture();
        track.pressed = 0;
        changed = true;
        break;
    case BM_SETCHECK:
    case CN_COMMAND:
        // The check changed by code or by a click: the picture shows it.
        InvalidateRect(h, nullptr, FALSE);
        break;
    case WM_MOUSELEAVE: changed = track.MouseLeave(); break;
    default: break;
    }
    // Hover and press changes are painted at once, while a changed check only invalidates and
    // waits for the next WM_PAINT.
    if (changed) xp::RepaintNow(h);
    return changed;
}

// A click on a radio button unchecks its siblings without a message to
// their windows: their pictures follow here.
void InvalidateSiblingRadios(TControl* control, const TMessage& m)
{
    if (m.Msg != CN_COMMAND) return;
    TWinControl* parent = control->GetParent();
    if (!parent) return;
    // Siblings are picked by their base class, so radio buttons of either look are refreshed
    // together. One without a window has no picture to renew.
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (auto* r = dynamic_cast<TRadioButton*>(parent->Controls(i)); r && r != control && r->HandleAllocated())
            InvalidateRect(r->GetHandle(), nullptr, FALSE);
}

void PaintWith(HWND h, TMessage& m, const std::function<void(HDC)>& paint)
{
    PAINTSTRUCT ps;
    // BeginPaint also marks the area as painted; without it Windows would keep sending WM_PAINT.
    if (HDC dc = BeginPaint(h, &ps)) {
        paint(dc);
        EndPaint(h, &ps);
    }
    m.Result = 0;
}

// The painting of the check and radio buttons before their standard
// procedure: their own picture, no erasing, and a new picture when a state
// it shows changes. True when the message is answered.
bool PaintMessages(TWinControl* control, TMessage& m, const std::function<void(HDC)>& paint)
{
    switch (m.Msg) {
    case WM_PAINT: PaintWith(control->GetHandle(), m, paint); return true;
    // The answer 1 says the ground is erased. OnPaint fills the whole control anyway, and erasing
    // first would flicker.
    case WM_ERASEBKGND: m.Result = 1; return true;
    case CM_ENABLEDCHANGED:
    case CM_TABSTOPCHANGED:
    case CM_CHANGED:
    case CN_DRAWITEM:
        if (control->HandleAllocated()) InvalidateRect(control->GetHandle(), nullptr, FALSE);
        // The standard procedure still has to see these messages; the picture follows with the
        // next WM_PAINT, after the state has changed.
        return false;
    default: return false;
    }
}

// Off-screen composition: paint draws the W x H picture on a memory context
// that is then copied in one blit; straight on the paint context when no
// bitmap can be made (paint is told so).
void Composed(HDC target, int w, int h, const std::function<void(HDC, bool)>& paint)
{
    HDC mem = CreateCompatibleDC(target);
    // An empty control gets no bitmap and takes the direct way as well.
    HBITMAP bmp = mem && w > 0 && h > 0 ? CreateCompatibleBitmap(target, w, h) : nullptr;
    if (!bmp) {
        if (mem) DeleteDC(mem);
        paint(target, false);
        return;
    }
    HGDIOBJ old = SelectObject(mem, bmp);
    paint(mem, true);
    BitBlt(target, 0, 0, w, h, mem, 0, 0, SRCCOPY);
    // The bitmap has to leave the context before it is deleted, since GDI does not delete a
    // selected one.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
}

void DrawListImage(TCustomImageList* images, HDC dc, int index)
{
    if (!images) return;
    TCanvas canvas;
    // The canvas only borrows the caller's context, so it is taken away again before the canvas is
    // destroyed.
    canvas.SetHandle(dc);
    images->Draw(&canvas, 0, 0, index, true);
    canvas.SetHandle(nullptr);
}

// The diagonal colours of the check box's inner 11 x 11 pixels, d = 0 ... 20.
constexpr uint32_t kDiagNormal[21] = {0xDCDCD7, 0xDCDCD7, 0xDCDCD7, 0xDEDED9, 0xE0E0DB, 0xE2E2DE, 0xE5E5E2,
                                      0xE8E8E5, 0xECECE9, 0xEFEFEC, 0xF1F1EF, 0xF3F3F1, 0xF5F5F4, 0xF7F7F6,
                                      0xF9F9F8, 0xFBFBFA, 0xFDFDFC, 0xFEFEFE, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
constexpr uint32_t kDiagHot[21] = {0xFFF0CF, 0xFFEDC6, 0xFFE9BA, 0xFEE4AC, 0xFEDF9C, 0xFDD98C, 0xFDD684,
                                   0xFCD37C, 0xFCD074, 0xFBCC6B, 0xFBC863, 0xFAC55A, 0xFAC254, 0xFAC04E,
                                   0xF9BD48, 0xF9BB43, 0xF9B93E, 0xF9B73A, 0xF8B636, 0xF8B433, 0xF8B330};
constexpr uint32_t kDiagPressed[21] = {0xB0B0A7, 0xB0B0A7, 0xB0B0A7, 0xB3B3AA, 0xB7B7AD, 0xBCBBB1, 0xC1C1B6,
                                       0xC7C6BB, 0xCDCCC0, 0xD2D1C5, 0xD7D5C8, 0xDBDACC, 0xDFDDCF, 0xE3E1D3,
                                       0xE6E5D6, 0xEAE8D9, 0xEDEBDB, 0xEFEDDD, 0xF1EFDF, 0xF1EFDF, 0xF1EFDF};
constexpr COLORREF kGlyphRing = xp::Hex(0x1C5180);
constexpr COLORREF kGlyphDisabled = xp::Hex(0xCAC8BB);

// State 1 is hot, 2 is pressed and anything else normal. The check box and the radio button draw
// their disabled look without calling this.
const uint32_t* Diagonal(int state)
{
    return state == 1 ? kDiagHot : state == 2 ? kDiagPressed : kDiagNormal;
}

// The radio disc: the x range of each image row (rows 1 to 11).
bool InDisc(int ix, int iy)
{
    // Each entry is the first x inside the disc; the last is its mirror image, so row 2 covers 3
    // to 9. The 99 leaves rows 0 and 12 empty, which lets the rim test ask for the row above or
    // below.
    static const int from[13] = {99, 5, 3, 2, 2, 1, 1, 1, 2, 2, 3, 5, 99};
    if (iy < 0 || iy > 12) return false;
    return ix >= from[iy] && ix <= 12 - from[iy];
}

COLORREF Mix(COLORREF a, COLORREF b)
{
    return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2, (GetBValue(a) + GetBValue(b)) / 2);
}

}  // namespace

// Draws the circle as twelve straight lines between points worked out from one quarter. For r = 6,
// a is 5 and b is 3, so the corners from the right going up are (6, 0), (5, -3), (3, -5) and (0,
// -6) relative to the centre.
void DrawAntialiasedCircle(HDC dc, int cx, int cy, int r, COLORREF colour)
{
    int a = int(std::floor(0.75 * r + 0.5)), b = int(std::floor(0.433 * r + 0.5));
    const POINT p[12] = {{cx + r, cy}, {cx + a, cy - b}, {cx + b, cy - a}, {cx, cy - r}, {cx - b, cy - a}, {cx - a, cy - b},
                         {cx - r, cy}, {cx - a, cy + b}, {cx - b, cy + a}, {cx, cy + r}, {cx + b, cy + a}, {cx + a, cy + b}};
    for (int i = 0; i < 12; ++i) {
        const POINT& s = p[i];
        // The remainder leads from the last point back to the first and closes the outline.
        const POINT& e = p[(i + 1) % 12];
        DrawAntialiasedLine(dc, s.x, s.y, e.x, e.y, colour);
    }
}

// ---- image list reference ----

TXPImageRef::TXPImageRef() : link_(std::make_unique<TChangeLink>()) {}

TXPImageRef::~TXPImageRef()
{
    // The list holds a pointer to link_, so it has to drop it before link_ is destroyed. After
    // Freed images_ is null and nothing is called.
    if (images_) images_->UnRegisterChanges(link_.get());
}

// Returns false for the same list, so that callers repaint only on a real change. The old list is
// released before the new one is registered, and the free notification makes the owner's
// Notification run when the list is destroyed, which has to pass the news on to Freed.
bool TXPImageRef::Set(TComponent* owner, TCustomImageList* images)
{
    if (images == images_) return false;
    if (images_) {
        images_->UnRegisterChanges(link_.get());
        images_->RemoveFreeNotification(owner);
    }
    images_ = images;
    if (images_) {
        images_->RegisterChanges(link_.get());
        images_->FreeNotification(owner);
    }
    return true;
}

void TXPImageRef::Freed(TComponent* component)
{
    // The list is going away itself, so nothing is unregistered from it.
    if (component == images_) images_ = nullptr;
}

// ---- TXPButton ----

TXPButton::TXPButton(TComponent* owner) : TButton(owner) {}

void TXPButton::CreateParams(TCreateParams& p)
{
    TButton::CreateParams(p);
    // Runs after the base class has filled in the style: only the button type bits are replaced,
    // the other bits stay.
    p.Style = (p.Style & ~BS_TYPEMASK) | BS_OWNERDRAW;
}

void TXPButton::Notification(TComponent* component, TOperation operation)
{
    // The base class sees the notification first; after that only the removal of this button's own
    // image list matters.
    TButton::Notification(component, operation);
    if (operation != opRemove || component != images_.Get()) return;
    // The images are gone: the picture goes back to the look without them.
    images_.Freed(component);
    if (HandleAllocated()) InvalidateRect(GetHandle(), nullptr, FALSE);
}

void TXPButton::SetImages(TCustomImageList* images)
{
    if (images_.Set(this, images) && HandleAllocated()) InvalidateRect(GetHandle(), nullptr, FALSE);
}

// Stores into whichever index field the caller passes and repaints even if the value is the same.
void TXPButton::SetIndex(int& field, int value)
{
    field = value;
    if (HandleAllocated()) xp::RepaintNow(GetHandle());
}

void TXPButton::WndProc(TMessage& m)
{
    switch (m.Msg) {
    // Turned into a plain press, so that the second of two quick clicks presses the button like
    // the first, for TButton and TrackAfter alike.
    case WM_LBUTTONDBLCLK: m.Msg = WM_LBUTTONDOWN; break;
    case WM_PAINT: PaintWith(GetHandle(), m, [this](HDC dc) { OnPaint(dc); }); return;
    case WM_ERASEBKGND: m.Result = 1; return;
    // A dialog changes the button style when the default button moves; without this the new type
    // bits would end the owner drawing.
    case BM_SETSTYLE: m.WParam = (m.WParam & ~WPARAM(BS_TYPEMASK)) | BS_OWNERDRAW; break;
    case CM_ENABLEDCHANGED:
    // The request to draw an item only invalidates; the picture itself is made in OnPaint.
    case CN_DRAWITEM:
        if (HandleAllocated()) InvalidateRect(GetHandle(), nullptr, FALSE);
        break;
    default: break;
    }
    UINT msg = m.Msg;
    TButton::WndProc(m);
    // The click handler may have destroyed the window during the base procedure, and the calls
    // below need its handle.
    if (!HandleAllocated()) return;
    if (msg == WM_SETFOCUS) OnFocusChange(true);
    else if (msg == WM_KILLFOCUS) OnFocusChange(false);
    else TrackAfter(this, track, m);
}

void TXPButton::OnFocusChange(bool focused)
{
    // OnEnter and OnExit are raised by the class library for this focus
    // change already; only the flag and the picture follow here.
    if (focused == (focusFlag != 0)) return;
    focusFlag = focused ? 1 : 0;
    InvalidateRect(GetHandle(), nullptr, FALSE);
}

void TXPButton::OnPaint(HDC paintDC)
{
    HWND h = GetHandle();
    RECT cr;
    ::GetClientRect(h, &cr);
    int w = cr.right, ht = cr.bottom;
    Composed(paintDC, w, ht, [&](HDC dc, bool offscreen) {
        // The first matching state wins: disabled, pressed, hot, default, normal. A button with
        // images also looks hot while it has the focus, but only when it is composed off screen.
        if (!GetEnabled()) DrawDisabled(dc);
        else if (track.pressed) DrawPressed(dc);
        else if (track.mouseInside || (offscreen && images_.Get() && focusFlag)) DrawHot(dc);
        else if (GetDefault()) DrawDefault(dc);
        else DrawNormal(dc);
        // Asks the window for the real focus state, so each paint brings focusFlag back in line; a
        // pressed button counts as focused.
        LRESULT state = SendMessageA(h, BM_GETSTATE, 0, 0);
        if (track.pressed || (state & BST_FOCUS)) {
            focusFlag = 1;
            if (!images_.Get()) {
                RECT f{3, 3, w - 3, ht - 3};
                // DrawFocusRect inverts pixels, so drawing it twice would remove it; here it lands
                // once on a freshly drawn picture.
                DrawFocusRect(dc, &f);
            }
        } else {
            focusFlag = 0;
        }
    });
}

// With an image list the background, the image and the caption make the whole picture and look is
// not used. Without one image is not used, and DrawBevel gets the caption drawing as a callback.
void TXPButton::DrawLook(HDC dc, xp::Look look, int image)
{
    RECT cr;
    ::GetClientRect(GetHandle(), &cr);
    xp::FillButtonBackground(this, dc, cr.right, cr.bottom);
    if (images_.Get()) {
        DrawImage(dc, image);
        DrawCaption(dc);
        return;
    }
    xp::DrawBevel(dc, cr.right, cr.bottom, look, [&] { DrawCaption(dc); });
}

void TXPButton::DrawImage(HDC dc, int index) { DrawListImage(images_.Get(), dc, index); }

void TXPButton::DrawCaption(HDC dc)
{
    RECT cr;
    ::GetClientRect(GetHandle(), &cr);
    // The caption keeps 4 pixels clear on each side, so a button 8 pixels wide or high has no room
    // left and shows none.
    RECT r{4, 4, cr.right - 4, cr.bottom - 4};
    if (r.right <= r.left || r.bottom <= r.top) return;
    // A handler replaces the standard caption altogether and gets the same inner rectangle.
    if (OnDrawCaption) {
        OnDrawCaption(this, dc, &r);
        return;
    }
    CaptionText(this, dc, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

// ---- TXPCheckBox ----

TXPCheckBox::TXPCheckBox(TComponent* owner) : TCheckBox(owner) {}

void TXPCheckBox::Notification(TComponent* component, TOperation operation)
{
    TCheckBox::Notification(component, operation);
    if (operation != opRemove || component != images_.Get()) return;
    // The images are gone: the picture goes back to the look without them.
    images_.Freed(component);
    if (HandleAllocated()) InvalidateRect(GetHandle(), nullptr, FALSE);
}

void TXPCheckBox::SetImages(TCustomImageList* images)
{
    if (images_.Set(this, images) && HandleAllocated()) InvalidateRect(GetHandle(), nullptr, FALSE);
}

void TXPCheckBox::SetImageIndex(int which, int value)
{
    // There are eight indexes, four for the unchecked states and the same four again for the
    // checked ones, as DrawState reads them. Others are ignored, without a repaint.
    if (which < 0 || which > 7) return;
    index_[which] = value;
    if (HandleAllocated()) xp::RepaintNow(GetHandle());
}

void TXPCheckBox::WndProc(TMessage& m)
{
    // Painting and erasing end here. Enabled and similar changes are invalidated and still go on
    // to TCheckBox.
    if (PaintMessages(this, m, [this](HDC dc) { OnPaint(dc); })) return;
    UINT msg = m.Msg;
    TCheckBox::WndProc(m);
    if (!HandleAllocated()) return;
    if (msg == WM_SETFOCUS) OnFocusChange(true);
    else if (msg == WM_KILLFOCUS) OnFocusChange(false);
    else TrackAfter(this, track, m);
}

void TXPCheckBox::OnFocusChange(bool focused)
{
    if (focused == (focusFlag != 0)) return;
    focusFlag = focused ? 1 : 0;
    InvalidateRect(GetHandle(), nullptr, FALSE);
}

void TXPCheckBox::OnPaint(HDC dc)
{
    // The focus gives the hot look even when the mouse is elsewhere.
    State s = !GetEnabled()                            ? Disabled
              : track.pressed                          ? Pressed
              : (track.mouseInside || focusFlag) ? Hot
                                                       : Normal;
    DrawState(dc, s);
    if (images_.Get()) {
        // If the flag was out of date, this invalidates once more and the next paint shows the
        // right image; that paint finds the flag correct and stops. Without images the flag is
        // updated quietly.
        OnFocusChange(Focused());
    } else {
        LRESULT state = SendMessageA(GetHandle(), BM_GETSTATE, 0, 0);
        focusFlag = (track.pressed || (state & BST_FOCUS)) ? 1 : 0;
    }
}

void TXPCheckBox::DrawState(HDC dc, State s)
{
    int w = GetWidth(), h = GetHeight();
    xp::FillButtonBackground(this, dc, w, h);
    bool checked = GetChecked();
    if (images_.Get()) {
        // For example, state 2 uses index_[2] when unchecked and index_[6] when checked.
        DrawListImage(images_.Get(), dc, index_[int(s) + (checked ? 4 : 0)]);
    } else {
        // Centres the box of 13 pixels: a control 21 high gives y0 = 4. DrawCheckMarker and the
        // radio button work it out in the same way and have to stay in step.
        int y0 = xp::FloorDiv(h - 13, 2);
        if (s == Disabled) {
            xp::FrameWith(dc, RECT{1, y0, 14, y0 + 13}, kGlyphDisabled);
        } else {
            const uint32_t* diag = Diagonal(int(s));
            for (int iy = 0; iy < 13; ++iy)
                for (int ix = 0; ix < 13; ++ix) {
                    COLORREF c;
                    // The outermost pixels form the ring. Inside, the sum of the two offsets picks
                    // the colour, from 0 at (1, 1) to 20 at (11, 11). In the hot state the middle
                    // 7 x 7 pixels are plain, which leaves a coloured band two pixels wide.
                    if (ix == 0 || iy == 0 || ix == 12 || iy == 12) c = kGlyphRing;
                    else if (s == Hot && ix >= 3 && ix <= 9 && iy >= 3 && iy <= 9) c = xp::Hex(0xE7E7E3);
                    else c = xp::Hex(diag[(ix - 1) + (iy - 1)]);
                    SetPixel(dc, 1 + ix, y0 + iy, c);
                }
        }
        if (checked) DrawCheckMarker(dc);
    }
    if (w > 17 && h > 0) CaptionText(this, dc, RECT{19, 0, w, h}, DT_WORDBREAK);
}

void TXPCheckBox::DrawCheckMarker(HDC dc)
{
    // Each run is a row below y0 and its first and last x in the control, so {7, 4, 8} sets x 4 to
    // 8 on row y0 + 7.
    static const struct {
        int row, from, to;
    } runs[] = {{3, 10, 10}, {4, 9, 10}, {5, 4, 4}, {5, 8, 10}, {6, 4, 5}, {6, 7, 9}, {7, 4, 8}, {8, 5, 7}, {9, 6, 6}};
    int y0 = xp::FloorDiv(GetHeight() - 13, 2);
    COLORREF c = GetEnabled() ? xp::Hex(0x21A121) : kGlyphDisabled;
    for (auto r : runs)
        for (int x = r.from; x <= r.to; ++x) SetPixel(dc, x, y0 + r.row, c);
}

// ---- TXPRadioButton ----

// ---- the radio buttons of both looks ----

void TXPRadioBase::WndProc(TMessage& m)
{
    if (PaintMessages(this, m, [this](HDC dc) { OnPaint(dc); })) return;
    // The siblings are invalidated only after this call, when the click has been handled and the
    // checks are final.
    TRadioButton::WndProc(m);
    TrackAfter(this, track, m);
    InvalidateSiblingRadios(this, m);
}

TXPRadioButton::TXPRadioButton(TComponent* owner) : TXPRadioBase(owner) {}

void TXPRadioButton::OnPaint(HDC dc)
{
    int w = GetWidth(), h = GetHeight();
    // The numbers match those of Diagonal; 3 is the disabled look, which gets a ring but no disc.
    int state = !GetEnabled() ? 3 : track.pressed ? 2 : track.mouseInside ? 1 : 0;
    xp::FillButtonBackground(this, dc, w, h);
    int y0 = xp::FloorDiv(h - 13, 2);
    // Centre (7, y0 + 6) and radius 6 fill the same 13 x 13 square as the check box, at x 1 to 13.
    DrawAntialiasedCircle(dc, 7, y0 + 6, 6, state == 3 ? kGlyphDisabled : kGlyphRing);
    if (state != 3) {
        // The disc inside the ring: the check box's colours of the state,
        // its rim half blended with the ring; the hot disc is an orange band
        // around a light centre.
        const uint32_t* diag = Diagonal(state);
        for (int iy = 1; iy < 12; ++iy)
            for (int ix = 1; ix < 12; ++ix) {
                if (!InDisc(ix, iy)) continue;
                COLORREF c;
                if (state == 1 && ix >= 3 && ix <= 9 && iy >= 3 && iy <= 9) c = xp::Hex(0xF1EFDF);
                else c = xp::Hex(diag[(ix - 1) + (iy - 1)]);
                // A pixel belongs to the rim when one of its four neighbours is outside the disc,
                // as (1, 6) does because (0, 6) is outside. Blending it with the ring colour
                // softens the edge.
                bool rim = !InDisc(ix - 1, iy) || !InDisc(ix + 1, iy) || !InDisc(ix, iy - 1) || !InDisc(ix, iy + 1);
                SetPixel(dc, 1 + ix, y0 + iy, rim ? Mix(c, kGlyphRing) : c);
            }
    }
    if (GetChecked()) DrawCheckMarker(dc);
    if (w > 17 && h > 0) CaptionText(this, dc, RECT{19, 0, w, h}, DT_SINGLELINE | DT_VCENTER);
    LRESULT bs = SendMessageA(GetHandle(), BM_GETSTATE, 0, 0);
    if (track.pressed || (bs & BST_FOCUS)) {
        AnsiString text = GetText();
        // The text is measured with the caption's own font; the font already in the context would
        // give a frame of another size.
        HGDIOBJ old = SelectObject(dc, xp::ControlFont(this));
        SIZE ext{0, 0};
        GetTextExtentPoint32A(dc, text.c_str(), text.Length(), &ext);
        SelectObject(dc, old);
        // The frame starts 2 pixels before the text and is kept inside the control. For h = 21, w
        // = 100 and a text of 60 x 12 it runs from (17, 4) to (79, 16).
        RECT f{17, std::max(0, (h - int(ext.cy)) / 2), std::min(19 + int(ext.cx), w), std::min((h + int(ext.cy)) / 2, h)};
        DrawFocusRect(dc, &f);
    }
}

void TXPRadioButton::DrawCheckMarker(HDC dc)
{
    static const uint32_t enabled[5][5] = {{0, 0xA9DCA6, 0x4DBF4A, 0xA0D29E, 0},
                                           {0xA9DCA6, 0x55D551, 0x42C33F, 0x2AA827, 0x9ACC98},
                                           {0x4DBF4A, 0x43C33F, 0x38B935, 0x22A220, 0x249624},
                                           {0xA0D29E, 0x29A826, 0x21A121, 0x139210, 0x98C997},
                                           {0, 0x9ACC98, 0x269623, 0x98C897, 0}};
    static const uint32_t disabled[5][5] = {{0, 0xD0CEC1, 0xC2C1B7, 0xD0CEC1, 0},
                                            {0xD0CEC1, 0xC0BFB5, 0xC0BFB5, 0xC0BFB5, 0xD0CEC1},
                                            {0xC2C1B7, 0xC0BFB5, 0xC0BFB5, 0xC0BFB5, 0xC2C1B7},
                                            {0xD0CEC1, 0xC0BFB5, 0xC0BFB5, 0xC0BFB5, 0xD0CEC1},
                                            {0, 0xD0CEC1, 0xC2C1B7, 0xD0CEC1, 0}};
    const auto& dot = GetEnabled() ? enabled : disabled;
    // With a height of 21 the dot covers rows 8 to 12 and columns 5 to 9, so its middle (7, 10) is
    // also the centre of the ring.
    int top = xp::FloorDiv(GetHeight() - 5, 2);
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 5; ++col) {
            // The corners are left out, so the disc below shows through and the dot looks round.
            bool corner = (row == 0 || row == 4) && (col == 0 || col == 4);
            if (!corner) SetPixel(dc, 5 + col, top + row, xp::Hex(dot[row][col]));
        }
}

// ---- TXPPushRadioButton ----

TXPPushRadioButton::TXPPushRadioButton(TComponent* owner) : TXPRadioBase(owner) {}

void TXPPushRadioButton::OnPaint(HDC paintDC)
{
    int w = GetWidth(), h = GetHeight();
    Composed(paintDC, w, h, [&](HDC dc, bool) {
        // A checked button looks pressed even under the mouse, and a disabled one looks disabled
        // whether it is checked or not.
        xp::Look look = !GetEnabled()                          ? xp::Look::Disabled
                        : (track.pressed || GetChecked()) ? xp::Look::Pressed
                        : track.mouseInside                    ? xp::Look::Hot
                                                               : xp::Look::Normal;
        xp::FillButtonBackground(this, dc, w, h);
        xp::DrawBevel(dc, w, h, look, [&] { DrawCaption(dc); });
    });
}

void TXPPushRadioButton::DrawCaption(HDC dc)
{
    // The same margin and handler rule as in TXPButton::DrawCaption: no room means no caption, and
    // a handler replaces the standard text.
    RECT r{4, 4, GetWidth() - 4, GetHeight() - 4};
    if (r.right <= r.left || r.bottom <= r.top) return;
    if (OnDrawCaption) {
        OnDrawCaption(this, dc, &r);
        return;
    }
    CaptionText(this, dc, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}
