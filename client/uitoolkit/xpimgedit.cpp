/*
 * Replaces the painting of a memo with a picture from an image list and text drawn on top, while
 * the memo underneath still handles input. WM_PAINT is diverted to OnPaint, which picks the
 * picture by state: disabled wins over editing, editing over hot, and hot over normal. Mouse and
 * focus messages reach the base class first and then update the hot and editing flags that the
 * next paint reads. The image list is borrowed: it is hooked in SetImages and unhooked when
 * replaced or when the edit is destroyed.
 */
#include "uitoolkit/xpimgedit.h"
#include "uitoolkit/paint_message.h"

#include "platform/windows/controls.h"

#include <string>

namespace {

// The colour messages a parent reflects to an edit (the class library's
// notification range); nothing the edit draws by itself gets a background.
constexpr UINT kCnCtlColorEdit = CN_BASE + 0x0133;
constexpr UINT kCnCtlColorStatic = CN_BASE + 0x0138;
constexpr COLORREF kDisabledText = RGB(0xA1, 0xA1, 0x92);

}  // namespace

// The callback captures this, so the link must not outlive the edit; link_ owns it, and the
// destructor unregisters it from the list first.
TXPImgEdit::TXPImgEdit(TComponent* owner) : TMemo(owner), link_(new TChangeLink)
{
    link_->OnChange = [this](TObject* sender) { ImageListChange(sender); };
}

// The list itself is not deleted. If it was freed earlier, Notification has already set images_ to
// null and there is nothing to unhook.
TXPImgEdit::~TXPImgEdit()
{
    if (images_) {
        images_->UnRegisterChanges(link_.get());
        images_->RemoveFreeNotification(this);
    }
}

void TXPImgEdit::CreateParams(TCreateParams& params) { TMemo::CreateParams(params); }

// Paints before returning, without erasing first. Before the window exists this does nothing, so a
// setter then only stores its value for the first paint.
void TXPImgEdit::RepaintNow()
{
    if (!HandleAllocated()) return;
    InvalidateRect(GetHandle(), nullptr, FALSE);
    UpdateWindow(GetHandle());
}

// Null is accepted and leaves the edit drawing neither picture nor text. The old list is unhooked
// before the pointer changes, as it could not be reached afterwards.
void TXPImgEdit::SetImages(TCustomImageList* images)
{
    if (images == images_) return;
    if (images_) {
        images_->UnRegisterChanges(link_.get());
        images_->RemoveFreeNotification(this);
    }
    images_ = images;
    if (images_) {
        images_->RegisterChanges(link_.get());
        images_->FreeNotification(this);
    }
    Invalidate();
}

void TXPImgEdit::Notification(TComponent* component, TOperation operation)
{
    TMemo::Notification(component, operation);
    // An image list freed first leaves the edit without pictures.
    if (operation == opRemove && component == images_) {
        images_ = nullptr;
        Invalidate();
    }
}

void TXPImgEdit::SetImageNormal(int i) { imageNormal_ = i, RepaintNow(); }
void TXPImgEdit::SetImageHover(int i) { imageHover_ = i, RepaintNow(); }
void TXPImgEdit::SetImageDisable(int i) { imageDisable_ = i, RepaintNow(); }
void TXPImgEdit::SetImageEditting(int i) { imageEditting_ = i, RepaintNow(); }
void TXPImgEdit::SetClientRectLeft(int v) { clientRectLeft_ = v, RepaintNow(); }
void TXPImgEdit::SetClientRectTop(int v) { clientRectTop_ = v, RepaintNow(); }
void TXPImgEdit::SetPasswordChar(char c) { mask_ = c, RepaintNow(); }
void TXPImgEdit::SetHighlightTextColor(TColor c) { highlightText_ = c, RepaintNow(); }
void TXPImgEdit::SetHighlightBKColor(TColor c) { highlightBk_ = c, RepaintNow(); }

// Schedules a repaint of the whole control, frame included, after the text changed. It waits for
// the next WM_PAINT rather than painting at once as the setters do.
void TXPImgEdit::Change()
{
    if (HandleAllocated()) RedrawWindow(GetHandle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

// The parent paints behind the control: nothing to change in this layer,
// whose child windows are never opaque to their parent's painting.
void TXPImgEdit::OnCreate() {}

void TXPImgEdit::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_CREATE: OnCreate(); break;
    case WM_PAINT: {
        PaintWindow(GetHandle(), m, [this](HDC dc) { OnPaint(dc); });
        return;
    }
    default: break;
    }
    // Worked out before the base call, which takes the message by reference and could alter it.
    // CN_COMMAND is the parent's WM_COMMAND sent back to the control, with the notification code
    // in the high word.
    bool changed = m.Msg == CN_COMMAND && HIWORD(uintptr_t(m.WParam)) == EN_CHANGE;
    TMemo::WndProc(m);
    switch (m.Msg) {
    case WM_SETFOCUS: OnFocusChange(true, false); break;
    case WM_KILLFOCUS: OnFocusChange(false, false); break;
    case WM_MOUSEMOVE: OnMouseMove(); break;
    case WM_MOUSELEAVE: OnMouseLeave(); break;
    case kCnCtlColorEdit:
    case kCnCtlColorStatic:
        // Set after the base call so that this brush replaces whatever result the base stored.
        SetBkMode(reinterpret_cast<HDC>(m.WParam), TRANSPARENT);
        m.Result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        break;
    default: break;
    }
    if (changed) Change();
}

void TXPImgEdit::OnMouseMove()
{
    // Only the first move after entering gets past this test. Windows drops a TME_LEAVE request
    // once it has sent WM_MOUSELEAVE, so each new entry has to ask again.
    if (hot) return;
    hot = 1;
    TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_LEAVE, GetHandle(), HOVER_DEFAULT};
    TrackMouseEvent(&t);
    RepaintNow();
}

void TXPImgEdit::OnMouseLeave()
{
    if (!hot) return;
    hot = 0;
    RepaintNow();
}

// Acts only when the state really changes, so DrawCaption can call it on each paint. The flag is
// switched before the event is raised, so a handler that causes a repaint does not raise it twice.
// Leaving also clears the selection.
void TXPImgEdit::OnFocusChange(bool focused, bool raiseEvents)
{
    if (focused && !editing) {
        editing = 1;
        if (raiseEvents && OnEnter) OnEnter(this);
        Invalidate();
    } else if (!focused && editing) {
        editing = 0;
        if (raiseEvents && OnExit) OnExit(this);
        SetSelLength(0);
        Invalidate();
    }
}

void TXPImgEdit::OnPaint(HDC dc)
{
    if (!GetEnabled()) DrawDisabled(dc);
    else if (editing) DrawEditting(dc);
    else if (hot) DrawHot(dc);
    else DrawNormal(dc);
}

void TXPImgEdit::DrawNormal(HDC dc)
{
    // This test also protects DrawImage, which uses images_ unchecked.
    if (!images_) return;
    DrawImage(dc, imageNormal_);
    DrawCaption(dc);
}

void TXPImgEdit::DrawHot(HDC dc)
{
    if (!images_) return;
    DrawImage(dc, imageHover_);
    DrawCaption(dc);
}

void TXPImgEdit::DrawDisabled(HDC dc)
{
    if (!images_) return;
    DrawImage(dc, imageDisable_);
    DrawCaption(dc);
}

void TXPImgEdit::DrawEditting(HDC dc)
{
    if (!images_) return;
    DrawImage(dc, imageEditting_);
    DrawCaption(dc);
}

void TXPImgEdit::DrawImage(HDC dc, int index)
{
    TCanvas canvas;
    canvas.SetHandle(dc);
    images_->Draw(&canvas, 0, 0, index, true);
    // The canvas only borrows the dc, so it is detached before the canvas is destroyed.
    canvas.SetHandle(nullptr);
}

void TXPImgEdit::DrawCaption(HDC dc)
{
    TRect client = GetClientRect();
    // The text area: the client rectangle with its top-left corner moved.
    RECT r{client.left + clientRectLeft_, client.top + clientRectTop_, client.right, client.bottom};
    // Offsets that leave no room skip the text. With a 200 by 24 client area and offsets 30 and 5,
    // the area is (30, 5, 200, 24) and the text starts at x = 32.
    if (r.left < r.right && r.top < r.bottom) {
        HGDIOBJ oldFont = SelectObject(dc, Font->GetHandle());
        int oldMode = SetBkMode(dc, TRANSPARENT);
        COLORREF oldText = SetTextColor(dc, GetEnabled() ? ColorToRGB(Font->GetColor()) : kDisabledText);
        RECT t{r.left + 2, r.top, r.right, r.bottom};
        std::string s = std::string(GetText());
        // Masking keeps the length, so selection positions still fit: "hello" with '*' becomes
        // "*****".
        if (mask_) s.assign(s.size(), mask_);
        DrawTextA(dc, s.c_str(), int(s.size()), &t, DT_WORDBREAK);
        int length = GetSelLength();
        if (length >= 1) {
            // Keeps the selection within the text: with 5 characters, start 3 and length 4, a is 3
            // and length becomes 2.
            int a = std::clamp(GetSelStart(), 0, int(s.size()));
            length = std::min(length, int(s.size()) - a);
            SIZE w{};
            GetTextExtentPoint32A(dc, s.c_str(), a, &w);
            DrawTextA(dc, s.c_str(), a, &t, DT_WORDBREAK);
            // The whole text is already drawn; the selected part goes over it, shifted right by
            // the width of the first a characters. Opaque mode is what fills the highlight colour
            // behind it.
            SetBkMode(dc, OPAQUE);
            SetTextColor(dc, ColorToRGB(highlightText_));
            COLORREF oldBk = SetBkColor(dc, ColorToRGB(highlightBk_));
            t.left += w.cx;
            DrawTextA(dc, s.c_str() + a, length, &t, DT_WORDBREAK);
            SetBkColor(dc, oldBk);
        }
        SetTextColor(dc, oldText);
        SetBkMode(dc, oldMode);
        SelectObject(dc, oldFont);
    }
    // A focus change the window procedure did not see still switches the
    // editing state.
    OnFocusChange(HandleAllocated() && GetFocus() == GetHandle(), true);
}
