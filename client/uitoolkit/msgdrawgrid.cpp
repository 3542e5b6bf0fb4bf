/*
 * Offers raw key and button messages to optional handlers ahead of the grid's own processing, and
 * raises the column-width and painted notifications only after the inherited work is done.
 */
#include "uitoolkit/msgdrawgrid.h"

void TMsgDrawGrid::WndProc(TMessage& m)
{
    // Starts true, so a handler has to clear it to let TDrawGrid see the message as well. With no
    // handler set, relayed stays false and the message goes to the base.
    bool handled = true;
    bool relayed = false;
    int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
    auto mouse = [&](const TMsgMouseEvent& e) {
        if (!e) return;
        relayed = true;
        e(this, x, y, &handled);
    };
    auto key = [&](const TMsgKeyEvent& e) {
        if (!e) return;
        relayed = true;
        e(this, m.WParam, &handled);
    };
    switch (m.Msg) {
    case WM_KEYDOWN: key(OnKeyDown2); break;
    case WM_KEYUP: key(OnKeyUp2); break;
    case WM_LBUTTONDOWN: mouse(OnLButtonDown); break;
    case WM_LBUTTONUP: mouse(OnLButtonUp); break;
    case WM_RBUTTONDOWN: mouse(OnRButtonDown); break;
    case WM_RBUTTONUP: mouse(OnRButtonUp); break;
    default: break;
    }
    if (relayed && handled) {
        m.Result = 0;
        return;
    }
    TDrawGrid::WndProc(m);
}

void TMsgDrawGrid::ColWidthsChanged()
{
    TDrawGrid::ColWidthsChanged();
    if (OnColWidthsChanged) OnColWidthsChanged(this);
}

void TMsgDrawGrid::Paint()
{
    TDrawGrid::Paint();
    if (OnPainted) OnPainted(this);
}
