// What the chart panes hand to the indicator drawing: the surface (a 24-bit
// DIB section selected into a device context, written both through the
// context and pixel by pixel), the window of chart bars with the bar series
// the indicator was evaluated on, and the pane geometry that maps bars to x
// and values to y. The DIB class itself lives in the UI toolkit, above this
// room; the toolkit makes a surface of it (uitoolkit/chart_surface.h) and
// lends its anti-aliased and dotted lines through the two hooks.
#pragma once
#include "marketdata/market_files.h"
#include "platform/canvas/gdi.h"

#include <cstdint>

// The title band at the top of every pane.
constexpr int32_t HeaderBandHeight = 17;

struct ChartSurface {
    HDC dc = nullptr;
    unsigned char* bits = nullptr;  // bottom-up rows of blue, green, red
    int width = 0;
    int height = 0;
    int stride = 0;
    // The toolkit's lines on its DIB object (owner); a missing hook draws a
    // plain one-pixel line (anti-aliased) or nothing (dotted).
    void* owner = nullptr;
    void (*antialiasedLine)(void* owner, int x0, int y0, int x1, int y1, COLORREF colour) = nullptr;
    void (*dottedLine)(void* owner, int x0, int x1, int y, COLORREF colour) = nullptr;

    // Ignored outside the image.
    void SetPixel(int x, int y, COLORREF colour) const
    {
        if (!bits || x < 0 || y < 0 || x >= width || y >= height) return;
        unsigned char* p = bits + 3 * x + (height - 1 - y) * stride;
        p[0] = GetBValue(colour);
        p[1] = GetGValue(colour);
        p[2] = GetRValue(colour);
    }
    COLORREF GetPixel(int x, int y) const
    {
        if (!bits || x < 0 || y < 0 || x >= width || y >= height) return 0;
        const unsigned char* p = bits + 3 * x + (height - 1 - y) * stride;
        return RGB(p[2], p[1], p[0]);
    }
};

// The chart bars a pane shows: chart bar i (first <= i < first + count and
// i < timeCount) has the time times[i]; the indicator's data are matched to
// it by time in bars.
struct IndexPaneWindow {
    int32_t pane[4] = {};  // left, top, right, bottom
    uint32_t first = 0;
    uint32_t count = 0;
    const uint32_t* times = nullptr;
    uint32_t timeCount = 0;
    const BARDATA* bars = nullptr;
    uint32_t barCount = 0;

    // One past the last window bar (never beyond the chart bars).
    uint32_t End() const
    {
        uint64_t e = uint64_t(first) + count;
        return e < timeCount ? uint32_t(e) : timeCount;
    }
};

// Bar to x and value to y in one pane: the body of visible bar k starts at
// left + trunc((body + gap) k + gap) and is trunc(body) wide; a value lies
// trunc((v - min) scale) above the pane bottom, or below the title band when
// the axis is flipped.
struct PaneGeometry {
    int32_t pane[4] = {};
    uint32_t first = 0;
    uint32_t count = 0;
    double body = 1;
    double gap = 0;
    double min = 0;
    double max = 1;
    double scale = 1;
    bool flip = false;

    // In the header: a pane places thousands of bars and values a picture,
    // and a call for each cost more than the arithmetic.
    int32_t X(int64_t k) const { return pane[0] + TruncInt((body + gap) * double(k) + gap + body * 0.5); }  // centre of visible bar k
    int32_t BodyLeft(int64_t k) const { return pane[0] + TruncInt((body + gap) * double(k) + gap); }
    int32_t BodyRight(int64_t k) const { return BodyLeft(k) + TruncInt(body); }
    // Offsets far outside the pane are held a little beyond it, so that a
    // huge or infinite value still lands past the edge it points to.
    int32_t Offset(double v) const
    {
        double o = (v - min) * scale;
        double h = double(pane[3] - pane[1]);
        if (h < 0) h = 0;
        double lo = -h - 2000, hi = 2 * h + 2000;
        if (!(o == o)) o = 0;
        if (o < lo) o = lo;
        if (o > hi) o = hi;
        return int32_t(o);
    }
    int32_t Y(double v) const
    {
        const int32_t o = Offset(v);
        return flip ? pane[1] + HeaderBandHeight + o : pane[3] - o;
    }

    // Truncation toward zero that stays defined for any double: the values
    // are held within the int range first (NaN gives 0).
    static int32_t TruncInt(double v)
    {
        if (!(v == v)) return 0;
        if (v > 2e9) return 2000000000;
        if (v < -2e9) return -2000000000;
        return int32_t(v);
    }
};

// Switches the K-line chart sets from its settings: hollow rising candles
// and boxes, and anti-aliased one-pixel plain lines. Both on until then.
extern uint8_t KLineMode;
extern uint8_t AntiAlias;

class CVmIndexDraw;
// The program-folder path of the picture a DRAWICON, DRAWBMP or DRAWBKBMP
// call shows. Picture names come from formulas, and formulas from imported
// files: a name with a folder part, a drive or ".." is refused (false).
bool FormulaPicturePath(const CVmIndexDraw& draw, char* path, size_t room);
