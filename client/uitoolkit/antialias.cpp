/*
 * Draws one-pixel lines with soft edges and binds a helper library for smooth text and picture
 * conversion. Both line functions run the same template and differ only in how a pixel is read and
 * written: through a device context, or straight in the memory of a DIB. The text and conversion
 * functions go through one shared table of function pointers, which is filled on first use and
 * stays until it is cleared.
 */
#include "antialias.h"
#include "platform/system/library.h"

#include <cstddef>
#include <utility>

namespace {

// The weights add up to 1000, so the result runs from 0 to 255000; it serves only to compare two
// colours.
int Luma(int r, int g, int b) { return 299 * r + 587 * g + 114 * b; }

// One channel of a blended pixel: moves from the line value c towards the
// background b by the share t / 255, truncated toward zero.
int Channel(int b, int c, int t)
{
    // The result is the smaller value plus t / 255 of the difference, so t counts towards the
    // larger value whichever side that is: 100 and 200 with t = 64 give 125 either way round.
    double share = t * (1.0 / 255);
    return b > c ? int(c + share * (b - c)) : int(b + share * (c - b));
}

// A goes to the pixel at the whole position, B to its neighbour one step further on, which gets
// the complementary share.
enum class Rule { A, B };

// Wu's line over any pixel store: get(x, y) -> COLORREF, set(x, y, COLORREF).
template <class Get, class Set>
void WuLine(int x0, int y0, int x1, int y1, COLORREF colour, Get get, Set set)
{
    // From here on y only grows, and the sign of the slope is carried by dir alone.
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    set(x0, y0, colour);
    int dx = x1 - x0;
    int dir = 1;
    if (dx < 0) {
        dir = -1;
        dx = -dx;
    }
    int dy = y1 - y0;
    int x = x0, y = y0;
    // Horizontal, vertical and exactly diagonal lines hit pixels squarely and need no blending. A
    // single point also ends here, with no turn of the loop. What remains has dx and dy above zero
    // and unequal, as the divisions below require.
    if (dy == 0) {
        while (dx--) set(x += dir, y, colour);
        return;
    }
    if (dx == 0) {
        while (dy--) set(x, ++y, colour);
        return;
    }
    if (dx == dy) {
        while (dy--) set(x += dir, ++y, colour);
        return;
    }
    const int lc = Luma(GetRValue(colour), GetGValue(colour), GetBValue(colour));
    auto blend = [&](int px, int py, int w, Rule rule) {
        COLORREF bg = get(px, py);
        int rb = GetRValue(bg), gb = GetGValue(bg), bb = GetBValue(bg);
        bool lighter = Luma(rb, gb, bb) > lc;
        // A black line over grey 200 with w = 64 gives A t = 64 and value 50, B t = 191 and value
        // 149. Over a darker background t is flipped, so that the nearer pixel still gets more of
        // the line.
        int t = (rule == Rule::A) == lighter ? w : 255 - w;
        set(px, py,
            RGB(Channel(rb, GetRValue(colour), t), Channel(gb, GetGValue(colour), t),
                Channel(bb, GetBValue(colour), t)));
    };
    uint16_t acc = 0;
    if (dy > dx) {
        // The step is the slope as a 16-bit fraction, below 65536 because dx < dy. For dx = 3, dy
        // = 4 it is 49152: the accumulator goes 49152, 32768, 16384, and each wrap-around moves x
        // by one, for true positions 0.75, 1.5 and 2.25.
        auto step = uint16_t((uint32_t(dx) << 16) / uint32_t(dy));
        for (int i = 0; i < dy - 1; ++i) {
            uint16_t before = acc;
            acc = uint16_t(acc + step);
            if (acc <= before) x += dir;
            ++y;
            int w = acc >> 8;
            blend(x, y, w, Rule::A);
            blend(x + dir, y, w, Rule::B);
        }
    } else {
        auto step = uint16_t((uint32_t(dy) << 16) / uint32_t(dx));
        // One step fewer than the distance, since both end points are set at full colour outside
        // the loop.
        for (int i = 0; i < dx - 1; ++i) {
            uint16_t before = acc;
            acc = uint16_t(acc + step);
            if (acc <= before) ++y;
            x += dir;
            int w = acc >> 8;
            blend(x, y, w, Rule::A);
            blend(x, y + 1, w, Rule::B);
        }
    }
    set(x1, y1, colour);
}

typedef BOOL (*TextOutFn)(HDC, int, int, LPCSTR, int);
typedef BOOL (*ConvertFn)(LPCSTR, LPCSTR);

struct Wrapper {
    FARPROC drawLine = nullptr;  // bound, never called: lines are drawn by WuLine
    TextOutFn textOut = nullptr;
    ConvertFn convert = nullptr;
};
Wrapper g_wrapper;

}  // namespace

void DrawAntialiasedLine(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour)
{
    WuLine(
        x0, y0, x1, y1, colour, [dc](int x, int y) { return GetPixel(dc, x, y); },
        [dc](int x, int y, COLORREF c) { SetPixel(dc, x, y, c); });
}

void DrawAntialiasedLineOnDib(EDibBitmap* dib, int x0, int y0, int x1, int y1, COLORREF colour)
{
    if (!dib) return;
    // The DIB's pixels straight (bottom-up rows of three bytes, blue first),
    // as its GetPixel and SetPixel take them: a chart's averages are tens of
    // thousands of short segments.
    unsigned char* const bits = dib->Bits();
    const int width = dib->Width(), height = dib->Height(), stride = dib->Stride();
    // Picture row 0 is last in memory: with height 10 and stride 32, pixel (2, 9) starts at byte 6
    // and (2, 8) at byte 38. Null outside the image lets a line run over the edges.
    auto at = [=](int x, int y) -> unsigned char* {
        if (!bits || x < 0 || y < 0 || x >= width || y >= height) return nullptr;
        return bits + 3 * x + ptrdiff_t(height - 1 - y) * stride;
    };
    WuLine(
        x0, y0, x1, y1, colour,
        [at](int x, int y) {
            // The black read outside the image never shows, because the write to the same place is
            // dropped.
            const unsigned char* p = at(x, y);
            return p ? RGB(p[2], p[1], p[0]) : RGB(0, 0, 0);
        },
        [at](int x, int y, COLORREF c) {
            if (unsigned char* p = at(x, y)) p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
        });
}

// One bound function is enough to count as loaded, so a library with only some of the exports is
// not topped up with the platform's functions.
bool IsGdiPlusWrapperLoaded() { return g_wrapper.drawLine || g_wrapper.textOut || g_wrapper.convert; }

void LoadGdiPlusWrapper()
{
    if (IsGdiPlusWrapperLoaded()) return;
    HMODULE module = GetModuleHandleA("gpwrappr.dll");
    if (!module) module = LoadLibraryA("gpwrappr.dll");
    if (module) {
        g_wrapper.drawLine = GetProcAddress(module, "DrawLineAntialiasing");
        g_wrapper.textOut = reinterpret_cast<TextOutFn>(GetProcAddress(module, "TextOutAntialiasing"));
        g_wrapper.convert = reinterpret_cast<ConvertFn>(GetProcAddress(module, "ConvertBitmap"));
    }
    if (!IsGdiPlusWrapperLoaded()) {
        // No helper library: the platform layer does the same work.
        g_wrapper.textOut = &TextOutAntialiasing;
        g_wrapper.convert = &ConvertBitmap;
    }
}

int TextOutAntialiased(HDC dc, int x, int y, LPCSTR text, int length)
{
    LoadGdiPlusWrapper();
    if (g_wrapper.textOut) return g_wrapper.textOut(dc, x, y, text, length);
    return TextOutA(dc, x, y, text, length);
}

bool ConvertBitmapGdiPlus(LPCSTR source, LPCSTR destination)
{
    LoadGdiPlusWrapper();
    return g_wrapper.convert && g_wrapper.convert(source, destination) != 0;
}

// Only the pointers are cleared; a library that was loaded stays in the process, where the next
// binding finds it by its module handle.
void UnbindGdiPlusWrapper() { g_wrapper = Wrapper{}; }
