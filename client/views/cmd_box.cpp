/*
 * Shows a strip of small command glyphs near the top right corner of a view's window and turns
 * clicks into posted messages. The constructor fixes the glyphs and the width, and DrawBitmap
 * renders the strip into a bitmap kept as long as the object. Painting only copies that bitmap, so
 * a new hot glyph or colour shows only after Refresh. CellWidth governs drawing and hit testing
 * alike, which keeps the picture and the clickable cells in step.
 */
#include "cmd_box.h"

#include "foundation/display_settings.h"
#include "multi_view_child.h"
#include "multi_view_main.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {
// Points joined one after another by Polyline; a closed outline repeats its first point at the
// end.
struct Chain {
    std::vector<POINT> points;
};
using Drawing = std::vector<Chain>;

Drawing Segments(std::initializer_list<std::initializer_list<POINT>> chains)
{
    Drawing d;
    for (const auto& c : chains) d.push_back(Chain{std::vector<POINT>(c)});
    return d;
}

// The table is built on first use and indexed by glyph id, so the order of its entries must follow
// the ids. Points are relative to the cell's top left corner. An id outside 0 to 8 gets an empty
// drawing.
const Drawing& GlyphDrawing(int32_t id)
{
    static const Drawing drawings[9] = {
        Segments({{{4, 3}, {11, 10}}, {{5, 3}, {12, 10}}, {{4, 9}, {11, 2}}, {{5, 9}, {12, 2}}}),
        Segments({{{3, 2}, {13, 2}}, {{3, 3}, {13, 3}}, {{3, 4}, {3, 10}, {12, 10}, {12, 3}}}),
        Segments({{{6, 2}, {13, 2}},
                  {{6, 3}, {13, 3}},
                  {{6, 4}, {6, 6}},
                  {{12, 4}, {12, 8}},
                  {{12, 7}, {8, 7}},
                  {{3, 6}, {10, 6}},
                  {{3, 7}, {10, 7}},
                  {{3, 8}, {3, 11}, {9, 11}, {9, 7}}}),
        Segments({{{4, 6}, {14, 6}}, {{4, 7}, {14, 7}}}),
        Segments({{{8, 2}, {8, 12}}, {{9, 2}, {9, 12}}}),
        Segments({{{2, 6}, {6, 2}, {6, 4}, {13, 4}, {13, 8}, {6, 8}, {6, 10}, {2, 6}}}),
        Segments({{{13, 6}, {9, 2}, {9, 4}, {2, 4}, {2, 8}, {9, 8}, {9, 10}, {13, 6}}}),
        Segments({{{1, 8}, {10, 8}},
                  {{10, 1}, {10, 13}},
                  {{12, 3}, {14, 3}},
                  {{12, 5}, {14, 5}},
                  {{12, 7}, {14, 7}},
                  {{12, 9}, {14, 9}}}),
        Segments({{{5, 9}, {5, 2}, {13, 2}, {13, 12}, {10, 12}},
                  {{7, 4}, {11, 4}},
                  {{6, 6}, {12, 6}},
                  {{8, 3}, {8, 7}},
                  {{7, 8}, {10, 8}, {10, 10}, {7, 10}, {7, 8}},
                  {{4, 10}, {4, 12}},
                  {{3, 12}, {4, 12}},
                  {{16, 2}, {16, 9}},
                  {{19, 2}, {19, 11}},
                  {{15, 3}, {21, 3}},
                  {{17, 5}, {19, 5}},
                  {{17, 7}, {19, 7}},
                  {{15, 9}, {21, 9}},
                  {{22, 11}, {22, 2}, {25, 2}, {25, 12}, {23, 12}},
                  {{23, 5}, {25, 5}},
                  {{23, 8}, {25, 8}},
                  {{17, 10}, {18, 10}},
                  {{16, 11}, {17, 11}},
                  {{15, 12}, {16, 12}},
                  {{20, 11}, {21, 11}},
                  {{21, 12}, {22, 12}},
                  {{3, 13}, {27, 13}}}),
    };
    static const Drawing none;
    return id >= 0 && id <= 8 ? drawings[id] : none;
}
}  // namespace

TMVCmdBox::TMVCmdBox(TMultiViewChild* owner, const int32_t* ids, int32_t count)
    : owner(owner), hotIndex(-1), glyphs{}, glyphCount(0), width(0), height(14), tracking(0), bitmap(nullptr),
      backColour(0), glyphColour(0), hotColour(0x3F96FF)
{
    // At most 8 ids are taken, and a negative count gives none. The width is summed here because
    // the bitmap below is sized from it.
    glyphCount = std::clamp(count, 0, 8);
    for (int32_t i = 0; i < glyphCount; ++i) {
        glyphs[i] = ids[i];
        width += CellWidth(ids[i]);
    }
    UpdateColors();
    HDC screen = ::GetDC(nullptr);
    // Made from the screen's context, because a fresh memory context would yield a monochrome
    // bitmap. With no glyphs the width is 0, and max still asks for one column.
    bitmap = CreateCompatibleBitmap(screen, std::max(width - 1, 1), height);
    ::ReleaseDC(nullptr, screen);
    DrawBitmap();
    HWND parent = owner ? owner->GetHandle() : nullptr;
    // Created with no size; MoveTo gives it both place and size, which happens here only when
    // there is a parent.
    Create(0, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent);
    if (parent) {
        RECT r;
        ::GetClientRect(parent, &r);
        // In a client area 400 wide, a strip of width 48 starts at 349 and covers 47 columns, up
        // to 395.
        MoveTo(r.right - width - 3, r.top + 3);
    }
}

TMVCmdBox::~TMVCmdBox()
{
    // GDI does not delete a bitmap that is still selected; DrawBitmap and WM_PAINT both put the
    // old one back before they end.
    if (bitmap) DeleteObject(bitmap);
}

// Sets the colours only; Refresh has to follow for the strip to show them.
void TMVCmdBox::UpdateColors()
{
    backColour = COLORREF(uint32_t(ThemeColors[0]));
    uint32_t r = backColour & 0xFF, g = (backColour >> 8) & 0xFF, b = (backColour >> 16) & 0xFF;
    // The weights add up to 1000, so luma runs from 0 to 255000. Grey 127 gives 127000 and the
    // light blue glyphs, grey 128 gives 128000 and the dark blue ones.
    uint32_t luma = r * 299 + g * 587 + b * 114;
    glyphColour = luma < 127001 ? 0xFFBF7F : 0x875F0B;
}

void TMVCmdBox::MoveTo(int x, int y)
{
    if (window) SetWindowPos(window, nullptr, x, y, width - 1, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void TMVCmdBox::Refresh()
{
    DrawBitmap();
    // No background erase is needed, since WM_PAINT covers the whole strip; erasing would only
    // flicker.
    if (window) InvalidateRect(window, nullptr, FALSE);
}

int32_t TMVCmdBox::CellLeft(int32_t index) const
{
    int32_t x = 0;
    for (int32_t i = 0; i < index; ++i) x += CellWidth(glyphs[i]);
    return x;
}

// A cell includes its left edge but not its right: if the first two were 20 and 10 wide, x 19
// gives 0, x 20 gives 1 and x 30, past the last, gives -1. Spacers are found too, but RunGlyph
// does nothing for them.
int32_t TMVCmdBox::GlyphAt(int x) const
{
    int32_t right = 0;
    for (int32_t i = 0; i < glyphCount; ++i) {
        right += CellWidth(glyphs[i]);
        if (right > x) return i;
    }
    return -1;
}

void TMVCmdBox::DrawBitmap()
{
    if (!bitmap) return;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    RECT all{0, 0, width - 1, height};
    HBRUSH back = CreateSolidBrush(backColour);
    FillRect(dc, &all, back);
    DeleteObject(back);
    int32_t x = 0;
    for (int32_t i = 0; i < glyphCount; ++i) {
        int32_t id = glyphs[i];
        COLORREF colour = i == hotIndex ? hotColour : glyphColour;
        if (id != GLYPH_SPACER) {
            HPEN pen = CreatePen(PS_SOLID, 1, colour);
            HGDIOBJ oldPen = SelectObject(dc, pen);
            for (const Chain& c : GlyphDrawing(id)) {
                // The drawings are shared and constant, so a copy is shifted to the cell.
                std::vector<POINT> at(c.points);
                for (POINT& p : at) p.x += x;
                Polyline(dc, at.data(), int(at.size()));
            }
            SelectObject(dc, oldPen);
            DeleteObject(pen);
            // GLYPH_PERIOD is drawn without the 16 by 14 frame that the other glyphs get in their
            // own colour.
            if (id != GLYPH_PERIOD) {
                RECT cell{x, 0, x + 16, 14};
                HBRUSH frame = CreateSolidBrush(colour);
                FrameRect(dc, &cell, frame);
                DeleteObject(frame);
            }
        }
        x += CellWidth(id);
    }
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
}

// The commands are posted, so the mouse message is finished before the page or view acts on them.
// The corner, the glyph's bottom left in screen coordinates, is used by GLYPH_PERIOD alone.
void TMVCmdBox::RunGlyph(int32_t index)
{
    if (!owner) return;
    POINT corner{CellLeft(index), height};
    ::ClientToScreen(window, &corner);
    LPARAM ownerParam = reinterpret_cast<LPARAM>(owner);
    HWND page = owner->container ? owner->container->GetHandle() : nullptr;
    switch (glyphs[index]) {
    case GLYPH_CLOSE: PostMessageA(page, WM_USER + 1514, 0, ownerParam); break;
    case GLYPH_MAXIMISE: PostMessageA(page, WM_USER + 1510, 0, ownerParam); break;
    case GLYPH_RESTORE: PostMessageA(page, WM_USER + 1511, 0, ownerParam); break;
    case GLYPH_SPLIT_HORIZONTAL: PostMessageA(page, WM_USER + 1512, 0, ownerParam); break;
    case GLYPH_SPLIT_VERTICAL: PostMessageA(page, WM_USER + 1513, 0, ownerParam); break;
    case GLYPH_PREVIOUS: PostMessageA(page, WM_USER + 1525, 0, ownerParam); break;
    case GLYPH_NEXT: PostMessageA(page, WM_USER + 1526, 0, ownerParam); break;
    case GLYPH_INFO: PostMessageA(owner->Handle, WM_USER + 1529, 0, 0); break;
    case GLYPH_PERIOD:
        // x goes in the low word and y in the high one. The 16-bit casts keep a negative x from
        // spilling into y: -100 travels as 0xFF9C, so the receiver must read both halves as
        // signed.
        PostMessageA(owner->Handle, WM_USER + 1530, 0,
                     LPARAM(uint32_t(uint16_t(corner.x)) | uint32_t(uint16_t(corner.y)) << 16));
        break;
    default: break;
    }
}

LRESULT TMVCmdBox::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, bitmap);
        BitBlt(dc, 0, 0, width - 1, height, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_MOUSEMOVE: {
        // A leave request is good for one WM_MOUSELEAVE, which clears tracking so that the next
        // move asks again.
        if (!tracking) {
            tracking = 1;
            TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window, HOVER_DEFAULT};
            TrackMouseEvent(&t);
        }
        int32_t at = GlyphAt(int16_t(LOWORD(uintptr_t(lParam))));
        // Redrawn only when the mouse changes cells, not at every move.
        if (at != hotIndex) {
            hotIndex = at;
            Refresh();
        }
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // The owner is activated before the command is posted, so the command arrives after that.
        if (owner) owner->Activate();
        int32_t at = GlyphAt(int16_t(LOWORD(uintptr_t(lParam))));
        if (at >= 0) RunGlyph(at);
        break;
    }
    case WM_MOUSELEAVE:
        tracking = 0;
        hotIndex = -1;
        Refresh();
        break;
    default: break;
    }
    return EWnd::WindowProc(msg, wParam, lParam);
}
