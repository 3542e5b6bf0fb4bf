/*
 * Gives edits, a memo, a list box, a scroll bar and a date field flat frames, input filters and
 * extra drawing or scroll events. Most of the window procedures let the base class handle a
 * message first and then paint over the non-client border, so the flat frame ends up on top.
 * Messages to be filtered or replaced, such as refused characters and owner-drawn items, are
 * caught before the base sees them. The date field hosts a subclassed child edit, whose window and
 * font it creates in CreateWnd and releases in DestroyEdit.
 */
#include "uitoolkit/xpflat.h"
#include "uitoolkit/paint_message.h"
#include "platform/windows/controls.h"

#include <cstring>

namespace {

// Owner-draw item states beyond the platform's first five.
constexpr UINT kOdsDefault = 0x0020;
constexpr UINT kOdsHotLight = 0x0040;
constexpr UINT kOdsInactive = 0x0080;
constexpr UINT kOdsNoAccel = 0x0100;
constexpr UINT kOdsNoFocusRect = 0x0200;
constexpr UINT kOdsComboBoxEdit = 0x1000;

// Moves the window's rectangle to the origin a window DC uses: a window from (100, 50) to (220,
// 71) gives {0, 0, 120, 21}.
RECT WindowBox(HWND h)
{
    RECT r;
    GetWindowRect(h, &r);
    return RECT{0, 0, r.right - r.left, r.bottom - r.top};
}

}  // namespace

void DrawStaticEdgeFrame(HWND h)
{
    HDC dc = h ? GetWindowDC(h) : nullptr;
    if (!dc) return;
    xp::FrameWith(dc, WindowBox(h), xp::kFrame);
    ReleaseDC(h, dc);
}

// The second ring lies one pixel inside the first. Callers pass the control's own colour for it,
// so a two-pixel border looks like a single line.
void DrawTwoRingFrame(HWND h, COLORREF inner)
{
    HDC dc = h ? GetWindowDC(h) : nullptr;
    if (!dc) return;
    RECT r = WindowBox(h);
    xp::FrameWith(dc, r, xp::kFrame);
    xp::FrameWith(dc, RECT{1, 1, r.right - 1, r.bottom - 1}, inner);
    ReleaseDC(h, dc);
}

// ---- edits ----

void TXPEdit::WndProc(TMessage& m)
{
    TEdit::WndProc(m);
    if (m.Msg == WM_NCPAINT && HandleAllocated()) DrawTwoRingFrame(GetHandle(), ColorToRGB(GetColor()));
}

bool TXPPriceEdit::Accepts(unsigned char c)
{
    // Code 8 is backspace, which reaches the control as a character and must get through for
    // deleting to work.
    if ((c >= '0' && c <= '9') || c == 8) return true;
    HWND h = GetHandle();
    if (c == '.') {
        char text[64] = {};
        GetWindowTextA(h, text, sizeof text);
        // Only one decimal point is let in: with "12.5" in the field, another '.' is refused.
        return std::strchr(text, '.') == nullptr;
    }
    // EM_GETSEL packs the selection's start and end into one value, so zero means the caret is at
    // the very beginning with nothing selected.
    if (c == '-') return SendMessageA(h, EM_GETSEL, 0, 0) == 0;
    return false;
}

void TXPPriceEdit::WndProc(TMessage& m)
{
    // Returning before the base call is what keeps a refused character out of the text.
    if (m.Msg == WM_CHAR && HandleAllocated() && !Accepts((unsigned char)(m.WParam))) {
        m.Result = 0;
        return;
    }
    TEdit::WndProc(m);
    if (m.Msg == WM_NCPAINT && HandleAllocated()) DrawTwoRingFrame(GetHandle(), ColorToRGB(GetColor()));
}

void TXPMemo::CreateParams(TCreateParams& p)
{
    TMemo::CreateParams(p);
    ApplyStaticEdge(p);
}

void TXPMemo::WndProc(TMessage& m)
{
    TMemo::WndProc(m);
    if (m.Msg == WM_NCPAINT && HandleAllocated()) DrawStaticEdgeFrame(GetHandle());
}

// ---- list box ----

void TXPListBox::CreateParams(TCreateParams& p)
{
    TListBox::CreateParams(p);
    ApplyStaticEdge(p);
}

void TXPListBox::WndProc(TMessage& m)
{
    // Without a handler, or with the standard style, drawing is left to the base class.
    if ((m.Msg == WM_DRAWITEM || m.Msg == CN_DRAWITEM) && GetStyle() != lbStandard && OnDrawItem2) {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
        if (di && di->CtlType == ODT_LISTBOX && HandleAllocated() && di->hwndItem == GetHandle()) {
            static const struct {
                UINT flag;
                TOwnerDrawStateItem item;
            } map[] = {{ODS_SELECTED, odSelected},  {ODS_GRAYED, odGrayed},         {ODS_DISABLED, odDisabled},
                       {ODS_CHECKED, odChecked},    {ODS_FOCUS, odFocused},         {kOdsDefault, odDefault},
                       {kOdsHotLight, odHotLight},  {kOdsInactive, odInactive},     {kOdsNoAccel, odNoAccel},
                       {kOdsNoFocusRect, odNoFocusRect}, {kOdsComboBoxEdit, odComboBoxEdit}};
            TOwnerDrawState state;
            // Each platform flag set in itemState adds its counterpart to the set: ODS_SELECTED
            // with ODS_FOCUS gives odSelected and odFocused.
            for (auto f : map)
                if (di->itemState & f.flag) state << f.item;
            // Windows reports item -1 when an empty list box has the focus, so the handler must be
            // ready for a negative index.
            OnDrawItem2(this, di->hDC, int(di->itemID), TRect(di->rcItem), state);
        }
        m.Result = 1;
        return;
    }
    TListBox::WndProc(m);
    if (!HandleAllocated()) return;
    switch (m.Msg) {
    case WM_NCPAINT: DrawStaticEdgeFrame(GetHandle()); break;
    case WM_HSCROLL:
        // The low word is the scroll request and the high word the thumb position; the list has
        // already handled the message by now.
        if (OnHScroll) OnHScroll(this, LOWORD(uintptr_t(m.WParam)), HIWORD(uintptr_t(m.WParam)));
        break;
    case WM_VSCROLL:
        if (OnVScroll) OnVScroll(this, LOWORD(uintptr_t(m.WParam)), HIWORD(uintptr_t(m.WParam)));
        break;
    default: break;
    }
}

// ---- scroll bar ----

void TVemoScrollBar::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_PAINT:
        // Custom painting replaces the base only while a handler is set, which is why OnPaint can
        // call OnDraw without testing it.
        if (OnDraw) {
            PaintWindow(GetHandle(), m, [this](HDC dc) { OnPaint(dc); });
            return;
        }
        break;
    case WM_ERASEBKGND: m.Result = 1; return;
    case WM_CREATE: OnCreate(); break;
    default: break;
    }
    TScrollBar::WndProc(m);
}

void TVemoScrollBar::OnPaint(HDC dc)
{
    RECT r{0, 0, GetWidth(), GetHeight()};
    OnDraw(this, dc, &r);
}

// ---- date picker ----

TXPDateTimePicker::TXPDateTimePicker(TComponent* owner) : TCustomControl(owner)
{
    SetTabStop(true);
    SetBounds(0, 0, 90, 21);
}

TXPDateTimePicker::~TXPDateTimePicker() { DestroyEdit(); }

// Runs the base first so that its border styles are replaced, then makes the field a tab stop.
void TXPDateTimePicker::CreateParams(TCreateParams& p)
{
    TCustomControl::CreateParams(p);
    ApplyStaticEdge(p);
    p.Style |= WS_TABSTOP;
}

void TXPDateTimePicker::CreateWnd()
{
    TCustomControl::CreateWnd();
    HWND h = GetHandle();
    RegisterStandardControls();  // the first stock window of the program may be this one
    // Leaves a margin of 2 at the left, top and bottom and 10 at the right: a 90 by 21 field gets
    // an edit of 78 by 17.
    edit_ = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 2, 2, GetWidth() - 12, GetHeight() - 4, h,
                            reinterpret_cast<HMENU>(intptr_t(kEditId)), nullptr, nullptr);
    if (!edit_) return;
    // The object pointer goes in before the procedure is swapped, because EditProcNew finds its
    // object through it.
    SetWindowLongPtrA(edit_, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
    editProc_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(edit_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&EditProcNew)));
    TFontStyles style = Font->GetStyle();
    editFont_ = CreateFontA(Font->GetHeight(), 0, 0, 0, style.Contains(fsBold) ? FW_BOLD : FW_NORMAL,
                            style.Contains(fsItalic), style.Contains(fsUnderline), style.Contains(fsStrikeOut),
                            DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS,
                            Font->GetName().c_str());
    // The edit does not take ownership of the font, so it is kept in editFont_ for DestroyEdit to
    // delete.
    SendMessageA(edit_, WM_SETFONT, WPARAM(editFont_), TRUE);
}

// Runs on WM_DESTROY and again from the destructor; clearing both handles makes the second call do
// nothing. The window goes before the font it uses, and its last messages still pass through
// EditProcNew, so the object must be alive here.
void TXPDateTimePicker::DestroyEdit()
{
    if (edit_ && IsWindow(edit_)) DestroyWindow(edit_);
    edit_ = nullptr;
    if (editFont_) DeleteObject(editFont_);
    editFont_ = nullptr;
}

void TXPDateTimePicker::WndProc(TMessage& m)
{
    // Keys that reach the outer window go to the edit instead of the base class.
    if ((m.Msg == WM_KEYDOWN || m.Msg == WM_KEYUP) && edit_) {
        m.Result = SendMessageA(edit_, m.Msg, m.WParam, m.LParam);
        return;
    }
    TCustomControl::WndProc(m);
    switch (m.Msg) {
    case WM_SETFOCUS:
        if (edit_) {
            // Selects the whole text, so typing replaces it, then hands the focus to the edit.
            SendMessageA(edit_, EM_SETSEL, 0, -1);
            ::SetFocus(edit_);
        }
        break;
    case WM_DESTROY: DestroyEdit(); break;
    case WM_NCPAINT:
        if (HandleAllocated()) DrawStaticEdgeFrame(GetHandle());
        break;
    default: break;
    }
}

LRESULT TXPDateTimePicker::EditProcNew(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<TXPDateTimePicker*>(GetWindowLongPtrA(hwnd, GWL_USERDATA));
    WNDPROC previous = self ? self->editProc_ : nullptr;
    // Covers messages that arrive before the original procedure has been stored.
    if (!previous) return DefWindowProcA(hwnd, msg, wParam, lParam);
    if (msg == WM_CHAR) {
        unsigned char c = (unsigned char)(wParam);
        bool digit = (c >= '0' && c <= '9') || c == 8;
        bool separator = c == ',' || c == '-' || c == '.' || c == '/' || c == '\\';
        // Anything other than digits, backspace and the five separators is dropped.
        if (!digit && !separator) return 0;
        if (separator && c != '-') {
            // The typed character is what the edit would insert; a separator
            // other than '-' is put in as '-' in its place.
            CallWindowProcA(previous, hwnd, EM_REPLACESEL, TRUE, LPARAM("-"));
            return 0;
        }
    }
    return CallWindowProcA(previous, hwnd, msg, wParam, lParam);
}
