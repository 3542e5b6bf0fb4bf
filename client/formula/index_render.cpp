// The drawing functions of the formula language turned into pixels at one
// chart bar, and the two pane backgrounds (a picture, a gradient).
#include "chart_paint.h"
#include "formula_helpers.h"
#include "index_functions.h"
#include "index_paint.h"
#include "platform/base/gbk.h"
#include "platform/files/path.h"
#include "vm_index.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

using namespace index_paint;

namespace {

// Icons are blitted with this colour left out, so their pixels of pure magenta show the chart
// beneath.
constexpr COLORREF kIconKey = RGB(255, 0, 255);

// All four edges belong to the pane here, unlike a GDI rectangle, whose right and bottom lie
// outside.
bool InPane(const int32_t pane[4], int x, int y) { return pane[0] <= x && x <= pane[2] && pane[1] <= y && y <= pane[3]; }

int32_t Trunc(double v) { return FormulaTrunc(v); }

// Stored as the draw's releaseBitmap, so that its destructor can free the handle through a plain
// pointer without knowing what kind of object it is.
void ReleasePicture(void* bitmap) { DeleteObject(static_cast<HBITMAP>(bitmap)); }

// Loads the picture on first use and keeps the handle in the draw object, which owns it from then
// on; callers must not delete it. A failed load is not remembered, so the next call tries the file
// again.
HBITMAP Picture(CVmIndexDraw& d)
{
    if (d.bitmap) return static_cast<HBITMAP>(d.bitmap);
    char path[300];
    if (!FormulaPicturePath(d, path, sizeof path)) return nullptr;
    HBITMAP b = static_cast<HBITMAP>(LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (b) {
        // The handle and its release function are set together, because the destructor frees the
        // bitmap only when both are there.
        d.bitmap = b;
        d.releaseBitmap = ReleasePicture;
    }
    return b;
}

bool PictureSize(HBITMAP b, int* w, int* h)
{
    BITMAP info{};
    if (!GetObjectA(b, sizeof info, &info)) return false;
    *w = info.bmWidth;
    *h = info.bmHeight;
    // A picture with no area counts as a failure, so callers can skip the blit on one test.
    return *w > 0 && *h > 0;
}

// Integer line with both ends, calling put(x, y) for every pixel.
template <typename Put>
void Bresenham(int x0, int y0, int x1, int y1, Put put)
{
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    // dy is kept negative so that one error term serves both axes. From (0,0) to (3,1), dx is 3,
    // dy is -1 and err starts at 2; the pixels are (0,0), (1,0), (2,1) and (3,1).
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        put(x0, y0);
        // Tested after put, so a line whose ends coincide still yields one pixel.
        if (x0 == x1 && y0 == y1) break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// Moves a start point left of the pane onto its left edge along the line to
// v, held between the rows top and bottom. False when the slope is not a
// number (nothing can be drawn).
bool EnterFromLeft(int left, int top, int bottom, int vx, int vy, int* sx, int* sy)
{
    // Callers pass a start left of the pane and an end inside it, so vx is greater than *sx and
    // the division has a non-zero divisor.
    double slope = double(vy - *sy) / double(vx - *sx);
    if (!std::isfinite(slope)) return false;
    // The row where the line crosses the left edge. With left 100, v (110,50) and start (90,30)
    // the slope is 1 and y is 50 - 10 = 40.
    double y = std::trunc(vy - (vx - left) * slope);
    double x = left;
    if (y < top || y > bottom) {
        y = y < top ? top : bottom;
        // The crossing lies above or below the allowed rows, so the start slides along the line to
        // the limiting row. With top 45 in the same example, y becomes 45 and x is 110 - 5 = 105.
        x = std::trunc(vx - (vy - y) / slope);
    }
    // A level line outside the allowed rows divides by a zero slope above, which makes x infinite;
    // it is refused here before the conversion to int.
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    *sx = Trunc(x);
    *sy = Trunc(y);
    return true;
}

}  // namespace

// Builds a path relative to the working directory. False means that the kind has no picture, the
// name is not acceptable or the path does not fit in room bytes; path must not be used then.
bool FormulaPicturePath(const CVmIndexDraw& d, char* path, size_t room)
{
    if (d.kind == DRAW_ICON) {
        int32_t icon;
        // For an icon the text field holds a binary number in its first bytes, not characters.
        // Copying it out avoids reading a char array through an int pointer.
        std::memcpy(&icon, d.text, sizeof icon);
        // Numbers out of range take the nearest icon: 0 gives Icon1 and 20 gives Icon14.
        if (icon < 1) icon = 1;
        if (icon > 14) icon = 14;
        return std::snprintf(path, room, "..\\cfg\\Icon\\Icon%d.bmp", int(icon)) < int(room);
    }
    if (d.kind != DRAW_BMP && d.kind != DRAW_BKBMP) return false;
    size_t n = strnlen(d.text, sizeof d.text);
    // A length equal to the field size means there is no terminating zero; the %s below would then
    // read past the field.
    if (n == 0 || n == sizeof d.text) return false;
    std::string_view name(d.text, n);
    // One plain file name inside the picture folder.
    // GBK-aware: a second byte of a Chinese character may look like '\\'.
    if (NextSeparator(name) != std::string_view::npos || name.find(':') != std::string_view::npos ||
        name.find("..") != std::string_view::npos)
        return false;
    // The ending is added only when absent, in either case of letters: "abc" becomes abc.bmp and
    // "abc.BMP" stays as it is. The length test comes first because substr needs n - 4 not to
    // wrap.
    bool hasExt = n >= 4 && GbkEqualNoCase(name.substr(n - 4), ".bmp");
    int written = std::snprintf(path, room, hasExt ? "..\\cfg\\Bmp\\%s" : "..\\cfg\\Bmp\\%s.bmp", d.text);
    // snprintf returns the length it wanted to write, so a value of room or more means the path
    // was cut.
    return written > 0 && size_t(written) < room;
}

// Draws one bar. d is the bar's number and j its index into the value arrays; prevJ is the index
// of the bar before, negative when there is none. The first switch turns away draws whose arrays
// are not allocated, so the second can index them without testing. DRAW_POLYLINE and DRAW_LINE
// carry a point from call to call in drawState, so their bars must come in order.
void CVmIndexDraw::Render(const ChartSurface* s, const PaneGeometry& g, uint32_t d, uint32_t j, int32_t prevJ)
{
    if (!s || !s->dc) return;
    HDC dc = s->dc;
    // True when the arrays 0 to upTo are all allocated.
    auto has = [&](int upTo) {
        for (int k = 0; k <= upTo; ++k)
            if (!values[k]) return false;
        return true;
    };
    switch (kind) {
    case DRAW_TEXT:
    case DRAW_ICON:
    case DRAW_BMP:
    case DRAW_POLYLINE:
    case DRAW_PARTLINE:
        if (!bits || !values[0]) return;
        break;
    case DRAW_NUMBER:
        if (!bits || !has(2)) return;
        break;
    case DRAW_FILLRGN:
        if (!bits || !has(1)) return;
        break;
    case DRAW_STICKLINE:
    case DRAW_SL:
        if (!bits || !has(3)) return;
        break;
    case DRAW_KLINE:
    case DRAW_BARLINE:
        if (!has(3)) return;
        break;
    case DRAW_LINE:
        // Array 1 is left out of the test because the drawing of this kind does not read it.
        if (!bits || !values[0] || !values[2] || !values[3]) return;
        break;
    case DRAW_VERTLINE:
        if (!bits) return;
        break;
    default:
        return;
    }
    const int32_t* pane = g.pane;
    // Signed 64-bit, because a bar before the first visible one gives a negative column: d 5 with
    // first 8 is -3, where unsigned subtraction would wrap.
    const int64_t k = int64_t(d) - int64_t(g.first);
    // -1 means the formula chose no colour. The mask clears the top byte, which must be zero in a
    // plain RGB COLORREF.
    const COLORREF colour = color == -1 ? Inverse(Theme(1)) : COLORREF(color) & 0xFFFFFF;
    const int x = g.X(k);

    switch (kind) {
    case DRAW_TEXT:
    case DRAW_NUMBER:
    case DRAW_ICON:
    case DRAW_BMP: {
        if (!std::isfinite(values[0][j])) return;
        const int y = g.Y(values[0][j]);
        const bool textKind = kind == DRAW_TEXT || kind == DRAW_NUMBER;
        HFONT made = nullptr;
        HBITMAP picture = nullptr;
        int width = 0, height = 0;
        if (kind == DRAW_NUMBER) {
            // The decimals come from the formula: held to what a price needs,
            // so the text always fits its field.
            double places = values[2][j];
            int decimals = std::isfinite(places) ? Trunc(places) : 0;
            // A missing or infinite count has already become 0; the clamp turns -3 into 0 and 12
            // into 10.
            decimals = std::clamp(decimals, 0, 10);
            double number = values[1][j];
            std::snprintf(text, sizeof text, "%.*f", decimals, number);
        }
        if (textKind) {
            if (fontSize) {
                LOGFONTA lf{};
                // Copies the font now in the device context and changes only its height, so face
                // and weight stay the same.
                GetObjectA(GetCurrentObject(dc, OBJ_FONT), sizeof lf, &lf);
                // A negative height asks for character height instead of cell height. At 96 pixels
                // per inch a size of 12 gives -(96 * 12 / 72) = -16.
                lf.lfHeight = -(GetDeviceCaps(dc, LOGPIXELSY) * fontSize / 72);
                made = CreateFontIndirectA(&lf);
            }
            // The text must be measured in the font it will be drawn in. The old font goes back at
            // once, since a font cannot be deleted while it is selected.
            HGDIOBJ old = made ? SelectObject(dc, made) : nullptr;
            SIZE size{};
            GetTextExtentPoint32A(dc, text, int(strnlen(text, sizeof text)), &size);
            if (made) SelectObject(dc, old);
            width = size.cx;
            height = size.cy;
        } else {
            picture = Picture(*this);
            if (!picture || !PictureSize(picture, &width, &height)) return;
        }
        // The low half of align places the item across, the high half up and down. Text keeps two
        // or three pixels away from the anchor; pictures touch it.
        int h = int(align & 0xFFFF), v = int(align >> 16);
        // With x 100 and a text 41 wide: centred starts at 80, right-aligned at 57, and the
        // default at 103.
        int x0 = h == 1 ? x - (width >> 1) : h == 2 ? x - width - (textKind ? 2 : 0) : x + (textKind ? 3 : 0);
        int y0;
        if (v == 1)
            y0 = y - (height >> 1);
        else if (v == 2)
            y0 = y - height - (textKind ? 2 : 0);
        else if (v == 3) {
            int top17 = pane[1] + HeaderBandHeight;
            // Picks the roomier side of the anchor and centres the item in it. With top17 20, pane
            // bottom 200 and y 50, there are 30 rows above and 150 below, so mid is (50 + 200) / 2
            // = 125.
            int mid = (y - top17 > pane[3] - y) ? (y + top17) >> 1 : (y + pane[3]) >> 1;
            y0 = mid - (height >> 1);
        } else
            y0 = y + (textKind ? 3 : 0);
        int x1 = x0 + width, y1 = y0 + height;
        // The visible part of the item. When nothing is left the blits are skipped, but the font
        // is still freed and the anchor mark of a text still drawn.
        RECT c{std::max(x0, pane[0]), std::max(y0, pane[1]), std::min(x1, pane[2]), std::min(y1, pane[3])};
        if (c.right > c.left && c.bottom > c.top) {
            int cw = c.right - c.left, ch = c.bottom - c.top;
            if (textKind) {
                HDC mem = CreateCompatibleDC(dc);
                HBITMAP bmp = CreateCompatibleBitmap(dc, cw, ch);
                HGDIOBJ oldBmp = SelectObject(mem, bmp);
                // The pane's pixels are copied first and the text written over them, so the
                // background stays between the letters. The bitmap's size does the clipping, and
                // the clip region of dc need not change.
                BitBlt(mem, 0, 0, cw, ch, dc, c.left, c.top, SRCCOPY);
                // A new memory context starts with its own default font, so the chart's font has
                // to be selected even when no size was asked for.
                HGDIOBJ oldFont = SelectObject(mem, made ? made : GetCurrentObject(dc, OBJ_FONT));
                SetTextColor(mem, colour);
                SetBkMode(mem, TRANSPARENT);
                // The offset is negative when the left part is cut off: x0 96 with a pane starting
                // at 100 gives -4, and the first four columns fall outside the bitmap.
                TextOutA(mem, x0 - c.left, y0 - c.top, text, int(strnlen(text, sizeof text)));
                BitBlt(dc, c.left, c.top, cw, ch, mem, 0, 0, SRCCOPY);
                SelectObject(mem, oldFont);
                // The bitmap has to leave the context before it can be deleted.
                SelectObject(mem, oldBmp);
                DeleteObject(bmp);
                DeleteDC(mem);
            } else {
                HDC mem = CreateCompatibleDC(dc);
                // The cached picture is only borrowed; it must be deselected below, as a bitmap
                // can be in one context at a time and the destructor deletes it later.
                HGDIOBJ old = SelectObject(mem, picture);
                // The source offset follows the clipping, so a picture cut at the left or top
                // shows its remaining part and does not shift.
                if (kind == DRAW_ICON)
                    TransparentBlt(dc, c.left, c.top, cw, ch, mem, c.left - x0, c.top - y0, cw, ch, kIconKey);
                else
                    BitBlt(dc, c.left, c.top, cw, ch, mem, c.left - x0, c.top - y0, SRCCOPY);
                SelectObject(mem, old);
                DeleteDC(mem);
            }
        }
        if (made) DeleteObject(made);
        if (kind == DRAW_TEXT) {
            Brush brush(colour);
            // A mark of 3 by 3 pixels centred on the anchor, since FillRect leaves out the right
            // and bottom edges.
            int32_t r[4] = {x - 1, y - 1, x + 2, y + 2};
            FillRectNormalized(dc, r, brush.get());
        }
        return;
    }
    case DRAW_FILLRGN: {
        // The region spans from the bar before to this one, so the first bar has nothing to fill.
        if (prevJ < 0) return;
        int ax = g.X(k - 1), bx = x;
        int ay = g.Y(values[0][prevJ]), by = g.Y(values[0][j]);
        int cy = g.Y(values[1][prevJ]), dy = g.Y(values[1][j]);
        // One bar step is at most 29 columns at the widest zoom; the table
        // holds 128 and ignores anything beyond.
        constexpr int kColumns = 128;
        int lo[kColumns], hi[kColumns];
        // lo and hi start uninitialised; seen tells which of their columns hold a row.
        bool seen[kColumns] = {};
        auto put = [&](int px, int py) {
            int c = px - ax;
            if (c < 0 || c >= kColumns) return;
            if (!seen[c] || py < lo[c]) lo[c] = py;
            if (!seen[c] || py > hi[c]) hi[c] = py;
            // Set only after both tests above, so the first pixel of a column fills lo and hi
            // alike.
            seen[c] = true;
        };
        Bresenham(ax, ay, bx, by, put);
        // Both boundary lines feed the same table, so each column ends up with the highest and
        // lowest row of either line. It does not matter which one is on top, or whether they cross
        // within the step.
        Bresenham(ax, cy, bx, dy, put);
        ScopedPen pen(dc, PS_SOLID, 1, colour);
        for (int c = 0; c <= bx - ax && c < kColumns; ++c)
            if (seen[c]) Line(dc, ax + c, lo[c], ax + c, hi[c] + 1);
        return;
    }
    case DRAW_STICKLINE: {
        double w = values[2][j], e = values[3][j];
        if (!std::isfinite(w) || !std::isfinite(values[0][j]) || !std::isfinite(values[1][j])) return;
        // Widths count in quarters of a bar body, and the stick is centred in it. With body 8, gap
        // 2, column 3 and w 2 the left edge is 30 + 2 + 2 = 34 pixels into the pane and the width
        // is 4.
        int left = pane[0] + Trunc((g.body + g.gap) * double(k) + g.gap + (1 - w * 0.25) * g.body * 0.5);
        int right = left + Trunc(w * 0.25 * g.body);
        int y1 = g.Y(values[0][j]), y2 = g.Y(values[1][j]);
        int top = std::min(y1, y2), bottom = std::max(y1, y2) + 1;
        ScopedPen pen(dc, PS_SOLID, 1, colour);
        // A rectangle without height or width would paint nothing, so flat and one-column sticks
        // are drawn as a line, or as one pixel when they are both.
        if (y1 == y2) {
            if (left == right)
                s->SetPixel(left, top, colour);
            else
                Line(dc, left, top, right, top);
        } else if (left == right) {
            Line(dc, left, top, left, bottom);
        } else {
            Brush brush(colour);
            int32_t r[4] = {left, top, right, bottom};
            if (e != 0)
                FrameRectNormalized(dc, r, brush.get());
            else
                FillRectNormalized(dc, r, brush.get());
        }
        return;
    }
    case DRAW_KLINE:
    case DRAW_BARLINE: {
        // The arrays come in the order high, open, low, close.
        double H = values[0][j], O = values[1][j], L = values[2][j], C = values[3][j];
        if (!std::isfinite(H) || !std::isfinite(O) || !std::isfinite(L) || !std::isfinite(C)) return;
        bool own = color != -1;
        // A colour chosen in the formula replaces all three theme colours, so rising and falling
        // bars then look alike in colour.
        COLORREF up = own ? colour : Theme(3), down = own ? colour : Theme(2), flat = own ? colour : Inverse(Theme(1));
        COLORREF penColour = O < C ? up : O > C ? down : flat;
        ScopedPen pen(dc, PS_SOLID, 1, penColour);
        int bl = g.BodyLeft(k), br = g.BodyRight(k), m = (bl + br) >> 1;
        int yO = g.Y(O), yC = g.Y(C), yH = g.Y(H), yL = g.Y(L);
        int top = std::min(yO, yC), bottom = std::max(yO, yC) + 1;
        // SetPixel takes a colour and does not use the selected pen, so the one-pixel body needs
        // its own choice.
        COLORREF single = own ? colour : O > C ? Theme(2) : Theme(3);
        if (kind == DRAW_KLINE) {
            // Rows are compared, not prices: open and close may differ and still round to the same
            // row, and the body must stay visible then.
            if (yO == yC) {
                if (bl == br)
                    s->SetPixel(bl, top, single);
                else
                    Line(dc, bl, top, br, top);
            } else if (bl == br) {
                Line(dc, bl, top, bl, bottom);
            } else {
                bool falling = O > C;
                Brush brush(falling ? down : up);
                int32_t r[4] = {bl, top, br, bottom};
                if (!falling && KLineMode)
                    FrameRectNormalized(dc, r, brush.get());
                else
                    FillRectNormalized(dc, r, brush.get());
            }
            // The shadows run only from the extremes to the body, so a hollow body stays empty. An
            // extreme on the body's own row needs no line.
            if (yH != top) Line(dc, m, yH, m, top + 1);
            if (yL != bottom - 1) Line(dc, m, bottom - 1, m, yL + 1);
        } else {
            // The opening tick is three fifths of the half width, the closing tick runs to the
            // body's full right. With bl 10 and br 20, m is 15 and t is 3, so they span 12 to 15
            // and 15 to 20.
            int t = (m - bl) * 3 / 5;
            if (yO == yC) {
                if (bl == br)
                    s->SetPixel(bl, top, single);
                else
                    Line(dc, m - t, top, br, top);
            } else if (bl == br) {
                Line(dc, bl, top, bl, bottom);
            } else {
                Line(dc, m - t, yO, m, yO);
                Line(dc, m, yC, br, yC);
            }
            Line(dc, m, yH, m, yL + 1);
        }
        return;
    }
    case DRAW_PARTLINE: {
        if (!std::isfinite(values[0][j])) return;
        int y = g.Y(values[0][j]);
        // These styles put a marker on each bar and need no neighbour; the rest join this bar to
        // the one before.
        if (pointStyle == 3 || pointStyle == 9 || pointStyle == 10) {
            ScopedPen pen(dc, PS_SOLID, 1, colour);
            DotMarker(dc, pointStyle, x, y, thickness);
        } else if (prevJ >= 0 && std::isfinite(values[0][prevJ])) {
            ScopedPen pen(dc, PS_SOLID, thickness, colour);
            Line(dc, g.X(k - 1), g.Y(values[0][prevJ]), x, y);
        }
        return;
    }
    case DRAW_POLYLINE: {
        if (!std::isfinite(values[0][j])) {
            // Forgets the last point, so the line breaks here and does not bridge the gap.
            ResetDrawState();
            return;
        }
        int vx = x, vy = g.Y(values[0][j]);
        // INT32_MAX marks that no point is stored yet. Only the end must lie in the pane; a start
        // off the left edge is moved onto it below.
        if (drawState[0] != INT32_MAX && InPane(pane, vx, vy)) {
            int sx = drawState[0], sy = drawState[1];
            bool ok = sx >= pane[0] || EnterFromLeft(pane[0], pane[1] + HeaderBandHeight, pane[3], vx, vy, &sx, &sy);
            if (ok) {
                ScopedPen pen(dc, PS_SOLID, thickness, colour);
                Line(dc, sx, sy, vx, vy);
            }
        }
        // Stored even when nothing was drawn, so that a point outside the pane can still start the
        // next segment.
        drawState[0] = vx;
        drawState[1] = vy;
        return;
    }
    case DRAW_LINE: {
        // Calls work in pairs: the first stores the start from array 0, the second draws to the
        // end from array 2.
        if (drawState[0] == INT32_MAX) {
            if (!std::isfinite(values[0][j])) return;
            drawState[0] = x;
            drawState[1] = g.Y(values[0][j]);
            return;
        }
        int sx = drawState[0], sy = drawState[1];
        // Cleared before the checks that can return, so a rejected end drops the pair and the next
        // call begins a new line.
        ResetDrawState();
        if (!std::isfinite(values[2][j])) return;
        int ex = x, ey = g.Y(values[2][j]);
        if (!InPane(pane, ex, ey)) return;
        int fx = ex, fy = ey;
        // A non-zero array 3 extends the line to the right edge of the pane. A vertical line has
        // no finite slope and stays as it is.
        if (values[3][j] != 0 && ex != sx) {
            double slope = double(ey - sy) / double(ex - sx);
            // With start (100,50), end (110,60) and right edge 150 the slope is 1 and y is 100. If
            // the pane ends at row 80, y becomes 80 and xf is 110 + 20 = 130.
            double y = std::trunc(ey - slope * (ex - pane[2]));
            double xf = pane[2];
            int top17 = pane[1] + HeaderBandHeight;
            if (y < top17 || y > pane[3]) {
                y = y < top17 ? top17 : pane[3];
                xf = std::trunc(ex - (ey - y) / slope);
            }
            // When either value is not finite, the line keeps its plain end point.
            if (std::isfinite(xf) && std::isfinite(y)) {
                fx = Trunc(xf);
                fy = Trunc(y);
            }
        }
        bool moved = false;
        // Done after the extension, which must take its slope from the true start and not from the
        // rounded point on the edge.
        if (sx < pane[0]) {
            if (!EnterFromLeft(pane[0], pane[1], pane[3], ex, ey, &sx, &sy)) return;
            moved = true;
        }
        // A start moved onto the pane's edge is not the real one, so it gets no mark.
        if (!moved) OpaqueSquare(dc, sx, sy, colour);
        OpaqueSquare(dc, ex, ey, colour);
        ScopedPen pen(dc, PS_SOLID, thickness, colour);
        Line(dc, sx, sy, fx, fy);
        return;
    }
    case DRAW_SL: {
        // Anchor price, price change per bar, length in bars, and direction: 1 draws to the left,
        // 2 both ways, anything else to the right.
        double P = values[0][j], S = values[1][j], len = values[2][j], D = values[3][j];
        if (!std::isfinite(P) || !std::isfinite(S) || !std::isfinite(len) || !std::isfinite(D)) return;
        int ay = g.Y(P);
        if (!InPane(pane, x, ay)) return;
        OpaqueSquare(dc, x, ay, colour);
        ScopedPen pen(dc, PS_SOLID, thickness, colour);
        auto endX = [&](double bars) {
            // The centre of a bar's body, also for fractional bars. With body 6, gap 2, column 3
            // and one bar onward it is 3 + 2 + 8 * 4 = 37 pixels into the pane.
            return pane[0] + Trunc(g.body * 0.5 + g.gap + (g.body + g.gap) * (double(k) + bars));
        };
        if (D != 1) {
            // The line reaches the last column unless a length of at least 1 is shorter. With
            // count 100 and k 90 there are 9 bars; len 5 makes it 5, while len 0 leaves 9.
            double n = double(int64_t(g.count) - 1 - k);
            if (len >= 1 && len < n) n = std::trunc(len);
            double e = P + S * n;
            // Shortens the line to where it meets the limit. From P 10 rising 2 a bar for 9 bars
            // the end is 28; with a maximum of 20, n becomes 5.
            if (e > g.max) n = (g.max - P) / S;
            if (e < g.min) n = (g.min - P) / S;
            if (std::isfinite(n)) Line(dc, x, ay, endX(n), g.Y(P + n * S));
        }
        if (D == 1 || D == 2) {
            double n = double(k);
            if (len >= 1 && len < n) n = std::trunc(len);
            double e = P - S * n;
            // Backwards the price is P - S * n, so the signs turn round: P 10, S -2 and a maximum
            // of 20 give -10 / -2 = 5 bars.
            if (e > g.max) n = (P - g.max) / S;
            if (e < g.min) n = (P - g.min) / S;
            if (std::isfinite(n)) Line(dc, x, ay, endX(-n), g.Y(P - n * S));
        }
        return;
    }
    case DRAW_VERTLINE: {
        if (x < pane[0] || x > pane[2]) return;
        ScopedPen pen(dc, PS_SOLID, thickness, colour);
        // Offset 0 is the pane's bottom, or the row under the title band when the axis is flipped,
        // so the line ends at the edge opposite the maximum.
        Line(dc, x, g.Y(g.max), x, OffsetToChartY(g.flip, pane, 0));
        return;
    }
    default:
        return;
    }
}

// ---- Backgrounds ----------------------------------------------------------------

void CVmIndex::DrawBackground(HDC__* dc, const char instrumentBlock[32], uint8_t seriesKind, uint32_t seriesParam,
                              const STKINFO* stockInfo, const IndexPaneWindow& w, bool flip, bool chain)
{
    if (!WindowHasData(w)) return;
    int32_t divisor = lastStockInfo ? int32_t(lastStockInfo->priceDivisor) : 0;
    // Painted in list order, so a later background covers an earlier one.
    for (CVmIndexDraw* d = draws; d; d = d->next)
        d->RenderBackground(dc, w.pane, this, instrumentBlock, seriesKind, seriesParam, stockInfo, w, divisor);
    if (chain && next) next->DrawBackground(dc, instrumentBlock, seriesKind, seriesParam, stockInfo, w, flip, chain);
}

// Evaluates the condition once, at the last bar the window shows, and paints the whole pane when
// it holds. It uses its own calculation context and not the stored values that Render reads.
void CVmIndexDraw::RenderBackground(HDC__* dc, const int32_t pane[4], CVmIndex* index, const char instrumentBlock[32],
                                    uint8_t seriesKind, uint32_t seriesParam, const STKINFO* stockInfo,
                                    const IndexPaneWindow& w, int32_t priceDivisor)
{
    if ((kind != DRAW_BKBMP && kind != DRAW_GBK) || !dc || !cond || !w.bars || w.barCount == 0 || !w.times ||
        w.timeCount == 0 || w.first >= w.timeCount)
        return;
    uint32_t T = w.times[w.End() - 1];
    // The bars end before the window starts or begin after it ends, so no bar can decide the
    // condition.
    if (w.bars[0].time > T || w.bars[w.barCount - 1].time < w.times[w.first]) return;
    // The search is needed only when bars go on beyond the window's right edge.
    int32_t b = w.bars[w.barCount - 1].time <= T ? int32_t(w.barCount - 1) : FindBarAtOrBefore(w.bars, w.barCount, T);
    if (b < 0) return;

    IndexCalcContext c{};
    c.seriesKind = seriesKind;
    c.seriesParam = seriesParam;
    if (instrumentBlock) std::memcpy(c.instrumentBlock, instrumentBlock, sizeof c.instrumentBlock);
    c.stockInfo = stockInfo;
    c.bars = w.bars;
    c.barCount = w.barCount;
    c.current = uint32_t(b);
    c.priceDivisor = priceDivisor;
    c.index = index;
    c.passSerial = NextPassSerial();
    double on = cond->Evaluate(&c);
    // NaN needs its own test, since it compares unequal to 0 and would count as true.
    if (on == 0 || std::isnan(on)) return;

    // Leaves the pane's first column and its title band unpainted.
    const int left = pane[0] + 1, top = pane[1] + HeaderBandHeight;
    if (kind == DRAW_BKBMP) {
        HBITMAP picture = Picture(*this);
        int width, height;
        if (!picture || !PictureSize(picture, &width, &height)) return;
        int r = std::min(left + width, int(pane[2])), bottom = std::min(top + height, int(pane[3]));
        if (r - left - 1 <= 0 || bottom <= top) return;
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, picture);
        BitBlt(dc, left, top, r - left - 1, bottom - top, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
        return;
    }
    auto value = [&](int k) { return args[k] ? args[k]->Evaluate(&c) : 0.0; };
    // Adding a half before truncation rounds, so a colour computed as 254.9999 becomes 255. An
    // argument that is absent counts as 0.
    COLORREF c1 = COLORREF(Trunc(value(0) + 0.5)) & 0xFFFFFF;
    COLORREF c2 = COLORREF(Trunc(value(1) + 0.5)) & 0xFFFFFF;
    int32_t direction = Trunc(value(2) + 0.5);
    auto mix = [&](double t) {
        // Each channel is mixed separately: from 0 to 200 at t 0.25 it is 50.
        auto ch = [&](int a, int b) { return int(std::trunc(a + (b - a) * t)); };
        return RGB(ch(GetRValue(c1), GetRValue(c2)), ch(GetGValue(c1), GetGValue(c2)), ch(GetBValue(c1), GetBValue(c2)));
    };
    const int right = pane[2], bottom = pane[3];
    // 0 runs the gradient from left to right, 1 from top to bottom; other directions paint
    // nothing. Each step needs a pen of its own because the colour changes.
    if (direction == 0) {
        for (int x = left; x < right - 1; ++x) {
            ScopedPen pen(dc, PS_SOLID, 1, mix(double(x - left) / double(right - left)));
            Line(dc, x, top, x, bottom);
        }
    } else if (direction == 1) {
        for (int y = top; y < bottom; ++y) {
            ScopedPen pen(dc, PS_SOLID, 1, mix(double(y - top) / double(bottom - top)));
            Line(dc, left, y, right - 1, y);
        }
    }
}
