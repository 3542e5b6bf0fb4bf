// A chart pane for the indicator drawing tests: bars and their chart times,
// an indicator compiled from a formula and evaluated over them, a 24-bit DIB
// to draw on, and the image as text (one character a pixel) for exact
// comparisons.
#pragma once
#include "formula/chart_paint.h"
#include "formula_fixture.h"
#include "foundation/display_settings.h"
#include "uitoolkit/chart_surface.h"

#include <map>
#include <string>
#include <vector>

namespace pane_fixture {

using namespace formula_fixture;

// Theme colours set for a test and put back afterwards.
class ThemeGuard {
public:
    ThemeGuard()
    {
        for (int i = 0; i < THEME_COLOR_COUNT; ++i) saved[i] = ThemeColors[i];
        savedFont = ThemeFonts[5];
        savedK = KLineMode;
        savedA = AntiAlias;
    }
    ~ThemeGuard()
    {
        for (int i = 0; i < THEME_COLOR_COUNT; ++i) ThemeColors[i] = saved[i];
        ThemeFonts[5] = savedFont;
        KLineMode = savedK;
        AntiAlias = savedA;
    }
    ThemeGuard(const ThemeGuard&) = delete;
    ThemeGuard& operator=(const ThemeGuard&) = delete;

private:
    int32_t saved[THEME_COLOR_COUNT];
    ThemeFont savedFont;
    uint8_t savedK, savedA;
};

class Canvas {
public:
    Canvas(int w, int h, COLORREF background = RGB(0, 0, 0))
    {
        dc = CreateCompatibleDC(nullptr);
        dib.Create(dc, w, h);
        old = dib.SelectInto(dc);
        HBRUSH b = CreateSolidBrush(background);
        RECT r{0, 0, w, h};
        FillRect(dc, &r, b);
        DeleteObject(b);
        // As the charts draw: texts over what is there.
        SetBkMode(dc, TRANSPARENT);
    }
    ~Canvas()
    {
        dib.Deselect(old);
        DeleteDC(dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    ChartSurface Surface() { return ChartSurfaceOf(&dib); }
    // Rows of characters: the colour's letter from the key, '.' for the
    // background given, '?' for any other colour.
    std::string Art(const std::map<COLORREF, char>& key, COLORREF background = RGB(0, 0, 0), int x0 = 0, int y0 = 0,
                    int x1 = -1, int y1 = -1) const
    {
        if (x1 < 0) x1 = dib.Width();
        if (y1 < 0) y1 = dib.Height();
        std::string out;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                COLORREF c = dib.GetPixel(x, y);
                auto it = key.find(c);
                out += c == background ? '.' : it != key.end() ? it->second : '?';
            }
            out += '\n';
        }
        return out;
    }
    int Count(COLORREF c) const
    {
        int n = 0;
        for (int y = 0; y < dib.Height(); ++y)
            for (int x = 0; x < dib.Width(); ++x) n += dib.GetPixel(x, y) == c;
        return n;
    }
    std::vector<unsigned char> Bytes() const
    {
        return std::vector<unsigned char>(dib.Bits(), dib.Bits() + dib.ImageSize());
    }

    HDC dc;
    EDibBitmap dib;
    HGDIOBJ old;
};

// An indicator over bars whose chart times are the bar times.
struct Pane {
    Pane(const std::string& formula, const std::vector<BARDATA>& b, uint32_t flags = 0) : bars(b), ind(formula)
    {
        ind.index.flags = flags;
        stock = MakeStock("600000");
        stock.serverByte = 2;
        for (const BARDATA& x : bars) times.push_back(x.time);
        ind.Run(bars, false, &stock);
    }
    IndexPaneWindow Window(int32_t l, int32_t t, int32_t r, int32_t bt, uint32_t first = 0, uint32_t count = 0xFFFF)
    {
        IndexPaneWindow w;
        w.pane[0] = l;
        w.pane[1] = t;
        w.pane[2] = r;
        w.pane[3] = bt;
        w.first = first;
        w.count = count;
        w.times = times.data();
        w.timeCount = uint32_t(times.size());
        w.bars = bars.data();
        w.barCount = uint32_t(bars.size());
        return w;
    }
    CVmIndex& ix() { return ind.index; }

    std::vector<BARDATA> bars;
    std::vector<uint32_t> times;
    STKINFO stock;
    Indicator ind;
};

// Bars whose open, high, low and close are given directly (prices, divisor
// 100), one a day.
inline std::vector<BARDATA> Ohlc(const std::vector<std::vector<double>>& rows)
{
    std::vector<BARDATA> out;
    for (size_t i = 0; i < rows.size(); ++i)
        out.push_back(MakeBar(MakePackTime(2011, 1 + uint32_t(i) / 28, 1 + uint32_t(i) % 28), rows[i][0], rows[i][1],
                              rows[i][2], rows[i][3], rows[i].size() > 4 ? rows[i][4] : 100));
    return out;
}

inline std::vector<BARDATA> Closes(const std::vector<double>& closes)
{
    std::vector<std::vector<double>> rows;
    for (double c : closes) rows.push_back({c, c, c, c});
    return Ohlc(rows);
}

}  // namespace pane_fixture
