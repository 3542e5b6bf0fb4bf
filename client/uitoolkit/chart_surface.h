// The indicator drawing's view of a DIB bitmap: its context, its bits and
// the toolkit's anti-aliased and dotted lines on it.
#pragma once
#include "antialias.h"
#include "dibbitmap.h"
#include "formula/chart_paint.h"

inline ChartSurface ChartSurfaceOf(EDibBitmap* dib)
{
    ChartSurface s;
    s.dc = dib->DC();
    s.bits = dib->Bits();
    s.width = dib->Width();
    s.height = dib->Height();
    s.stride = dib->Stride();
    s.owner = dib;
    s.antialiasedLine = [](void* owner, int x0, int y0, int x1, int y1, COLORREF colour) {
        DrawAntialiasedLineOnDib(static_cast<EDibBitmap*>(owner), x0, y0, x1, y1, colour);
    };
    s.dottedLine = [](void* owner, int x0, int x1, int y, COLORREF colour) {
        DrawDottedLineOnDib(static_cast<EDibBitmap*>(owner), x0, x1, y, colour);
    };
    return s;
}
