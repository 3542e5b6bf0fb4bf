// The one-anchor marks: six small arrows and a text. They paint with a copy
// pen over the chart (drawing them again leaves them; the chart repaints to
// take them away) and are grabbed as a whole inside their boxes.
#include "foundation/display_settings.h"
#include "line_object.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

struct ArrowShape {
    int dx[7], dy[7];
    int colour;                  // theme colour number
    int left, right, top, bottom;  // drawn only when x+left >= plot left, x+right < plot right, ...
    int hitLeft, hitRight, hitTop, hitBottom;
};

// Kinds 16, 17, 20, 21, 22, 23; the first vertex is the tip.
const ArrowShape* ShapeOf(int kind)
{
    static const ArrowShape up{{0, -4, -2, -2, 2, 2, 4}, {-9, -5, -5, 3, 3, -5, -5}, 3, -4, 4, -9, 3, -4, 3, -9, 2};
    static const ArrowShape down{{0, -4, -2, -2, 2, 2, 4}, {9, 5, 5, -3, -3, 5, 5}, 2, -4, 4, -3, 9, -4, 3, -3, 8};
    static const ArrowShape topLeft{{4, 4, 2, -5, -8, -1, -3}, {4, -3, -1, -8, -5, 2, 4}, 2, -6, 4, -6, 4, -6, 3, -6, 3};
    static const ArrowShape topRight{{-4, -4, -2, 5, 8, 1, 3}, {4, -3, -1, -8, -5, 2, 4}, 2, -4, 6, -6, 4, -4, 5, -6, 3};
    static const ArrowShape bottomLeft{{4, 4, 2, -5, -8, -1, -3}, {-4, 3, 1, 8, 5, -2, -4}, 3, -6, 4, -4, 6, -6, 3, -4, 5};
    static const ArrowShape bottomRight{{-4, -4, -2, 5, 8, 1, 3}, {-4, 3, 1, 8, 5, -2, -4}, 3, -4, 6, -4, 6, -4, 5, -4, 5};
    switch (kind) {
    case LK_UPARROW: return &up;
    case LK_DOWNARROW: return &down;
    case LK_TOPLEFTARROW: return &topLeft;
    case LK_TOPRIGHTARROW: return &topRight;
    case LK_BOTTOMLEFTARROW: return &bottomLeft;
    case LK_BOTTOMRIGHTARROW: return &bottomRight;
    default: return nullptr;
    }
}

HFONT TextFont(const TLine& line, bool styled)
{
    const int32_t style = styled ? line.fontStyle : 0;
    return CreateFontA(line.fontHeight, 0, 0, 0, (style & 1) ? 700 : 400, (style & 2) ? 1 : 0, (style & 4) ? 1 : 0,
                       (style & 8) ? 1 : 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       FF_SWISS, line.fontFace);
}

int TextLength(const TLine& line) { return int(strnlen(line.text, sizeof line.text - 1)); }

// The size of the text in the font on dc; italic leans out by half the
// font's height.
SIZE Measure(const TLine& line, HDC dc, bool styled)
{
    SIZE size{0, 0};
    HFONT font = TextFont(line, styled);
    HGDIOBJ old = SelectObject(dc, font);
    GetTextExtentPoint32A(dc, line.text, TextLength(line), &size);
    SelectObject(dc, old);
    DeleteObject(font);
    if (styled && (line.fontStyle & 2)) size.cx += std::abs(line.fontHeight) / 2;
    return size;
}

}  // namespace

void TLine::DrawMark(HDC dc)
{
    if (!anchors) return;
    if (kind == LK_TEXT) {
        DrawTextMark(dc);
        return;
    }
    const ArrowShape* s = ShapeOf(kind);
    if (!s) return;
    const int x = anchors[0].x, y = anchors[0].y;
    const RECT& r = context.plot;
    // A whole arrow or none: one that would touch a side is left out.
    if (x + s->left < r.left || x + s->right >= r.right || y + s->top < r.top || y + s->bottom >= r.bottom) return;
    const int oldRop = SetROP2(dc, R2_COPYPEN);
    HPEN pen = CreatePen(PS_SOLID, 1, COLORREF(uint32_t(ThemeColors[s->colour - 1])) & 0xFFFFFF);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    MoveToEx(dc, x + s->dx[0], y + s->dy[0], nullptr);
    for (int i = 1; i < 7; ++i) LineTo(dc, x + s->dx[i], y + s->dy[i]);
    LineTo(dc, x + s->dx[0], y + s->dy[0]);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    SetROP2(dc, oldRop);
}

bool TLine::HitMark(POINT p) const
{
    if (!anchors) return false;
    const int x = anchors[0].x, y = anchors[0].y;
    if (kind == LK_TEXT)
        return p.x >= x && p.x <= x + textWidth - 1 && p.y >= y && p.y <= y + textHeight - 1;
    const ArrowShape* s = ShapeOf(kind);
    return s && p.x >= x + s->hitLeft && p.x <= x + s->hitRight && p.y >= y + s->hitTop && p.y <= y + s->hitBottom;
}

void TLine::DrawTextMark(HDC dc)
{
    if (!dc || !anchors || !text[0]) return;
    const COLORREF colour = GetPenColor(false);
    const int x = anchors[0].x, y = anchors[0].y;
    const SIZE size = Measure(*this, dc, true);
    const RECT& plot = context.plot;
    const RECT r{std::max<int>(plot.left, x), std::max<int>(plot.top, y), std::min<int>(x + size.cx, plot.right),
                 std::min<int>(y + size.cy, plot.bottom)};
    if (r.right <= r.left || r.bottom <= r.top) return;
    const int w = r.right - r.left, h = r.bottom - r.top;
    // The text goes onto a copy of the area it covers, so that nothing of it
    // falls outside that area.
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, dc, r.left, r.top, SRCCOPY);
    HFONT font = TextFont(*this, true);
    HGDIOBJ oldFont = SelectObject(memory, font);
    SetTextColor(memory, colour);
    SetBkMode(memory, TRANSPARENT);
    TextOutA(memory, x - r.left, y - r.top, text, TextLength(*this));
    BitBlt(dc, r.left, r.top, w, h, memory, 0, 0, SRCCOPY);
    SelectObject(memory, oldFont);
    DeleteObject(font);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

void TLine::MeasureText()
{
    HDC dc = CreateCompatibleDC(nullptr);
    const SIZE size = Measure(*this, dc, false);
    DeleteDC(dc);
    textWidth = size.cx;
    textHeight = size.cy;
}
