/*
 * Routes a panel's messages to the handlers that are set and leaves the rest to TPanel, while
 * painting and background erasing are answered here in every case.
 */
#include "uitoolkit/ownerdrawpanel.h"
#include "uitoolkit/paint_message.h"

void TOwnerDrawPanel::WndProc(TMessage& m)
{
    int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
    switch (m.Msg) {
    case WM_PAINT: {
        PaintWindow(GetHandle(), m, [this](HDC dc) { OnPaint(dc); });
        return;
    }
    // Claims the erase is done so that no background fill flashes before the paint; an OnDraw
    // handler therefore has to cover the whole rectangle itself.
    case WM_ERASEBKGND: m.Result = 1; return;
    case WM_SETCURSOR:
        if (OnSetCursor) {
            bool handled = false;
            // The low word holds the hit-test code; going through short keeps its sign, so 0xFFFE
            // arrives as -2 and not 65534.
            OnSetCursor(this, int(short(LOWORD(uintptr_t(m.LParam)))), &handled);
            if (handled) {
                m.Result = 1;
                return;
            }
        }
        break;
    case WM_GETMINMAXINFO:
        if (OnGetMinMaxInfo) {
            OnGetMinMaxInfo(this, reinterpret_cast<MINMAXINFO*>(m.LParam));
            m.Result = 0;
            return;
        }
        break;
    case WM_NCHITTEST:
        if (OnNcHittest) {
            // A handler that writes nothing answers HTNOWHERE.
            int result = int(HTNOWHERE);
            OnNcHittest(this, x, y, &result);
            m.Result = result;
            return;
        }
        break;
    case WM_LBUTTONDOWN:
        // Once a handler is set, the panel's inherited button handling no longer runs.
        if (OnLButtonDown) {
            OnLButtonDown(this, x, y);
            m.Result = 0;
            return;
        }
        break;
    case WM_LBUTTONUP:
        if (OnLButtonUp) {
            OnLButtonUp(this, x, y);
            m.Result = 0;
            return;
        }
        break;
    default: break;
    }
    TPanel::WndProc(m);
}

void TOwnerDrawPanel::OnPaint(HDC dc)
{
    RECT r{0, 0, Width, Height};
    if (OnDraw) {
        OnDraw(this, dc, &r);
        return;
    }
    HBRUSH b = CreateSolidBrush(ColorToRGB(Color));
    FillRect(dc, &r, b);
    DeleteObject(b);
}
