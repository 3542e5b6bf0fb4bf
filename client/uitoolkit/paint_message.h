// The toolkit's self-painted controls answer WM_PAINT the same way: open the
// paint, let the control paint the context, close the paint, result 0.
#pragma once
#include "vcl/core.h"

template <class Paint>
void PaintWindow(HWND h, TMessage& m, Paint paint)
{
    PAINTSTRUCT ps;
    if (HDC dc = BeginPaint(h, &ps)) {
        paint(dc);
        EndPaint(h, &ps);
    }
    m.Result = 0;
}
