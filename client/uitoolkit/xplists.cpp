/*
 * Gives the tree view, check list box, rich edit and list view a thin flat frame. Each class
 * adjusts its creation parameters after the base has filled them, then draws the frame once the
 * base has finished WM_NCPAINT, since the standard border painting would otherwise cover it. The
 * list view also raises scroll and double-click events, and offers static painters to window
 * procedures that subclass a list header.
 */
#include "uitoolkit/xplists.h"
#include "platform/windows/listview.h"

// ---- tree view, check list box ----

void TXPTreeView::CreateParams(TCreateParams& p)
{
    TTreeView::CreateParams(p);
    ApplyStaticEdge(p);
}

void TXPTreeView::WndProc(TMessage& m)
{
    TTreeView::WndProc(m);
    if (m.Msg == WM_NCPAINT && HandleAllocated()) DrawStaticEdgeFrame(GetHandle());
}

void TXPCheckListBox::CreateParams(TCreateParams& p)
{
    TCheckListBox::CreateParams(p);
    ApplyStaticEdge(p);
}

void TXPCheckListBox::WndProc(TMessage& m)
{
    TCheckListBox::WndProc(m);
    if (m.Msg == WM_NCPAINT && HandleAllocated()) DrawStaticEdgeFrame(GetHandle());
}

void TXPRichEdit::CreateParams(TCreateParams& p)
{
    TRichEdit::CreateParams(p);
    // The same border test guards the painting in WndProc; the two must agree, or a borderless
    // control would get a frame.
    if (GetBorderStyle() != bsNone) ApplyStaticEdge(p);
}

void TXPRichEdit::WndProc(TMessage& m)
{
    TRichEdit::WndProc(m);
    if (m.Msg == WM_NCPAINT && HandleAllocated() && GetBorderStyle() != bsNone) DrawStaticEdgeFrame(GetHandle());
}

// ---- list view ----

void TXPListView::CreateParams(TCreateParams& p)
{
    TListView::CreateParams(p);
    ApplyStaticEdge(p);
}

void TXPListView::WndProc(TMessage& m)
{
    // Scroll events come before the base call, because a handler that sets handled must keep the
    // message from the list altogether.
    if ((m.Msg == WM_HSCROLL && OnHScroll) || (m.Msg == WM_VSCROLL && OnVScroll)) {
        bool handled = false;
        auto& event = m.Msg == WM_HSCROLL ? OnHScroll : OnVScroll;
        event(LOWORD(uintptr_t(m.WParam)), HIWORD(uintptr_t(m.WParam)), reinterpret_cast<HWND>(m.LParam), &handled);
        if (handled) {
            m.Result = 0;
            return;
        }
    }
    TListView::WndProc(m);
    // The base may have destroyed the window while handling the message.
    if (!HandleAllocated()) return;
    HWND h = GetHandle();
    if (m.Msg == WM_NCPAINT) {
        // Done once, with the flag set before the messages are sent, so a frame repaint they
        // trigger does not repeat the step.
        if (!extendedStylesSet) {
            // Full-row select and column dragging; flat scroll bars were for
            // systems older than this one reports itself to be.
            extendedStylesSet = true;
            DWORD ext = DWORD(SendMessageA(h, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
            // A zero mask in wParam makes the list replace all its extended styles, so the current
            // ones are read first and kept.
            SendMessageA(h, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LPARAM(ext | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP));
        }
        DrawStaticEdgeFrame(h);
    } else if (m.Msg == WM_LBUTTONDBLCLK && OnLButtonDblClk) {
        OnLButtonDblClk(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
        m.Result = 0;
    }
}

void TXPListView::OnHeaderEraseBkgnd(HWND header, HDC dc)
{
    RECT r;
    ::GetClientRect(header, &r);
    xp::FillWith(dc, RECT{0, 0, r.right, r.bottom}, RGB(255, 255, 255));
    xp::Line(dc, 0, r.bottom - 1, r.right, r.bottom - 1, xp::kFrame);
}

// On true the caller should return *result without passing the message on. BeginPaint may itself
// send WM_ERASEBKGND to the header, which then arrives here as a separate call.
bool TXPListView::HandleHeaderPaint(HWND header, UINT msg, WPARAM wParam, LRESULT* result)
{
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(header, &ps);
        OnHeaderPaint(header, dc);
        EndPaint(header, &ps);
        *result = 0;
        return true;
    }
    if (msg == WM_ERASEBKGND) {
        OnHeaderEraseBkgnd(header, reinterpret_cast<HDC>(wParam));
        *result = 1;
        return true;
    }
    return false;
}

void TXPListView::OnHeaderPaint(HWND header, HDC dc)
{
    int n = int(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
    if (n <= 0) return;
    HPEN pen = CreatePen(PS_SOLID, 1, xp::kFrame);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    auto font = reinterpret_cast<HFONT>(SendMessageA(header, WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColour = SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    for (int i = 0; i < n; ++i) {
        char text[260] = {};
        HDITEMA item{};
        item.mask = HDI_TEXT | HDI_FORMAT | HDI_ORDER;
        item.pszText = text;
        // One less than the zeroed buffer, so the text stays terminated.
        item.cchTextMax = 259;
        SendMessageA(header, HDM_GETITEMA, WPARAM(i), LPARAM(&item));
        RECT r{};
        // The rectangle is where the column now stands, so columns the user has dragged are drawn
        // in their new places.
        SendMessageA(header, HDM_GETITEMRECT, WPARAM(i), LPARAM(&r));
        // Leaves 6 pixels on each side: a column from 100 to 180 has its text between 106 and 174.
        RECT t{r.left + 6, r.top, r.right - 6, r.bottom};
        int justify = item.fmt & HDF_JUSTIFYMASK;
        UINT align = justify == HDF_CENTER ? DT_CENTER : justify == HDF_RIGHT ? DT_RIGHT : DT_LEFT;
        DrawTextA(dc, text, -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | align);
        MoveToEx(dc, r.right, r.top - 1, nullptr);
        LineTo(dc, r.right, r.bottom);
    }
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    // oldFont is null when the header reported no font, and then none was selected.
    if (oldFont) SelectObject(dc, oldFont);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}
