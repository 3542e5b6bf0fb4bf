// Small drawing pieces the indicator drawing files share (not for other
// rooms): theme colours, lines with GDI's end-point rule, pens and brushes
// that delete themselves, and the point markers of the dot styles.
#pragma once
#include "chart_paint.h"
#include "foundation/display_settings.h"

#include <cstdint>

namespace index_paint {

// COLORnn of the theme (1-based), without the high byte.
inline COLORREF Theme(int n) { return COLORREF(ThemeColors[n - 1]) & 0xFFFFFF; }
inline COLORREF Inverse(COLORREF c) { return (c ^ 0xFFFFFF) & 0xFFFFFF; }

// A pen or brush selected for the life of the object.
class ScopedPen {
public:
    ScopedPen(HDC dc, int style, int width, COLORREF colour) : dc(dc), pen(CreatePen(style, width, colour))
    {
        old = SelectObject(dc, pen);
    }
    ~ScopedPen()
    {
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    ScopedPen(const ScopedPen&) = delete;
    ScopedPen& operator=(const ScopedPen&) = delete;

private:
    HDC dc;
    HPEN pen;
    HGDIOBJ old;
};

class Brush {
public:
    explicit Brush(COLORREF colour) : brush(CreateSolidBrush(colour)) {}
    ~Brush() { DeleteObject(brush); }
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;
    HBRUSH get() const { return brush; }

private:
    HBRUSH brush;
};

// From (x0, y0) up to, not including, (x1, y1) with the selected pen.
inline void Line(HDC dc, int x0, int y0, int x1, int y1)
{
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

// CIRCLEDOT (3), POINTDOT (9, a square of side thickness) and CROSSDOT (10)
// at (x, y) with the selected one-pixel pen.
void DotMarker(HDC dc, int style, int x, int y, int thickness);

// A 3 x 3 square of the colour centred on (x, y), painted as the opaque
// background of an empty text.
void OpaqueSquare(HDC dc, int x, int y, COLORREF colour);

}  // namespace index_paint
