// The value axis of an indicator pane: dotted grid lines across the pane and
// labels in the axis column, by reference lines, by ticks on one or both
// sides of zero, or as percentages of a reference value.
#include "chart_paint.h"
#include "formula_helpers.h"
#include "foundation/display_settings.h"
#include "vm_index.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Ticks never come closer than this, whatever the range.
constexpr int kMinTickSpacing = 40;
// A tick whose line lies within this distance of the edge it is walked
// towards is dropped with its label.
constexpr int kEdgeClearance = 20;
// Bounds every tick walk: a pane never has room for more.
constexpr int kMaxTicks = 4096;

// Truncation of a pixel distance, held within the int range.
int Pixels(double v) { return v >= 1e9 ? 1000000000 : v <= -1e9 ? -1000000000 : int(v); }

COLORREF Theme(int n) { return COLORREF(ThemeColors[n - 1]) & 0xFFFFFF; }

HFONT CreateThemeFont(const ThemeFont& f)
{
    return CreateFontA(-f.size, 0, 0, 0, f.Weight(), f.Italic(), f.Underline(), f.StrikeOut(), DEFAULT_CHARSET, 0, 0,
                       0, 0, f.faceName);
}

struct Scale {
    const ChartSurface* s;
    const int32_t* pane;
    const int32_t* axis;
    double min, max, scale;
    int h;
    bool flipped, rightAligned;

    int Y(double v) const
    {
        PaneGeometry g;
        for (int k = 0; k < 4; ++k) g.pane[k] = pane[k];
        g.min = min;
        g.max = max;
        g.scale = scale;
        g.flip = flipped;
        return g.Y(v);
    }
    void Line(int y, COLORREF colour) const
    {
        if (s->dottedLine) s->dottedLine(s->owner, pane[0] + 1, pane[2], y, colour);
    }
    void Label(int y, const char* text) const
    {
        int n = int(std::strlen(text));
        SIZE size{};
        GetTextExtentPoint32A(s->dc, text, n, &size);
        int top = y - size.cy / 2;
        if (top + size.cy >= axis[3]) top = axis[3] - size.cy - 1;
        int left = rightAligned ? axis[2] - 4 - size.cx : axis[0] + 4;
        TextOutA(s->dc, left, top, text, n);
    }
    // Towards larger values the edge is the one where the maximum sits; the
    // top edge is the pane's own, title band included.
    bool ClearOfEdge(int y, bool towardsMax) const
    {
        int top = pane[1], bottom = pane[3];
        bool atTop = towardsMax != flipped;
        return atTop ? y - top > kEdgeClearance : bottom - y > kEdgeClearance;
    }
    void Tick(double v, const char* text, bool towardsMax) const
    {
        int y = Y(v);
        if (!ClearOfEdge(y, towardsMax)) return;
        Line(y, Theme(12));
        Label(y, text);
    }
};

// "%.Nf" of v, with 万 or 亿 for round numbers of that size.
void ValueText(char* out, size_t room, double v, int decimals)
{
    if (decimals < 0) decimals = 0;
    if (decimals > 10) decimals = 10;
    int d = DecimalPlaces(v);
    if (d <= -8)
        std::snprintf(out, room, "%.*f亿", decimals, v / 1e8);
    else if (d <= -4)
        std::snprintf(out, room, "%.*f万", decimals, v / 1e4);
    else
        std::snprintf(out, room, "%.*f", decimals, v);
}

}  // namespace

void CVmIndex::DrawValueScale(const ChartSurface* surface, const int32_t pane[4], const int32_t axis[4], double min,
                              double max, double reference, int32_t percentMode, bool rightAligned, bool flipped,
                              double priceFactor)
{
    if (!surface || !surface->dc || (percentMode != 0 && percentMode != 1)) return;
    int h = pane[3] - pane[1] - HeaderBandHeight;
    if (h <= 0) return;
    min *= priceFactor;
    max *= priceFactor;
    // A flat or broken range has no scale to speak of; walking its ticks
    // would never end.
    if (!std::isfinite(min) || !std::isfinite(max) || !(max > min)) return;
    if (percentMode == 1 && !(reference > 0 && std::isfinite(reference))) return;
    Scale sc{surface, pane, axis, min, max, h / (max - min), h, flipped, rightAligned};
    if (!std::isfinite(sc.scale)) return;

    HFONT font = CreateThemeFont(ThemeFonts[5]);
    HGDIOBJ oldFont = SelectObject(surface->dc, font);
    COLORREF oldColour = SetTextColor(surface->dc, Theme(13));
    char text[64];

    if (percentMode == 0 && refLineCount > 0) {
        for (uint32_t k = 0; k < refLineCount && k < uint32_t(VMINDEX_MAX_REFLINES); ++k) {
            double v = refLines[k].value * priceFactor;
            if (!std::isfinite(v)) continue;
            int y = sc.Y(v);
            sc.Line(y, Theme(29));
            ValueText(text, sizeof text, v, int(refLines[k].decimals));
            sc.Label(y, text);
        }
    } else if (percentMode == 0 && max <= 0) {
        double step0;
        int decimals;
        ChooseAxisStep(max - min, &step0, &decimals);
        double step = step0;
        for (int n = 0; n < kMaxTicks && Pixels(sc.scale * step) < kMinTickSpacing && Pixels(sc.scale * (step + step0)) < h;
             ++n)
            step += step0;
        double v = std::trunc(min / step) * step;
        for (int n = 0; n < kMaxTicks && v <= max; ++n, v += step) {
            ValueText(text, sizeof text, v, decimals);
            sc.Tick(v, text, true);
        }
    } else if (percentMode == 0 && min >= 0) {
        double step0;
        int decimals;
        ChooseAxisStep(max - min, &step0, &decimals);
        double step = step0;
        for (int n = 0; n < kMaxTicks && Pixels(sc.scale * step) < kMinTickSpacing && Pixels(sc.scale * (step + step0)) < h;
             ++n)
            step += step0;
        double v = std::trunc(max / step) * step;
        for (int n = 0; n < kMaxTicks && v >= min; ++n, v -= step) {
            ValueText(text, sizeof text, v, decimals);
            sc.Tick(v, text, false);
        }
    } else if (percentMode == 0) {
        int y = sc.Y(0);
        sc.Line(y, Theme(29));
        sc.Label(y, "0");
        double sn, sp;
        int nn, np;
        ChooseAxisStep(std::max(0.0001, -min), &sn, &nn);
        ChooseAxisStep(std::max(0.0001, max), &sp, &np);
        double step = sp >= sn ? sp : sn;
        int decimals = sp >= sn ? np : nn;
        if (max / step + (-min) / step >= 10) step *= 2;
        for (int n = 0; n < kMaxTicks && Pixels(sc.scale * step) < kMinTickSpacing; ++n) step *= 2;
        double v = step;
        for (int n = 0; n < kMaxTicks && v <= max; ++n, v += step) {
            ValueText(text, sizeof text, v, decimals);
            sc.Tick(v, text, true);
        }
        v = -step;
        for (int n = 0; n < kMaxTicks && v >= min; ++n, v -= step) {
            ValueText(text, sizeof text, v, decimals);
            sc.Tick(v, text, false);
        }
    } else {
        double r = reference;
        int y = sc.Y(r);
        sc.Line(y, Theme(29));
        sc.Label(y, "0%");
        double u = std::max(0.0001, (max - r) / r), d = std::max(0.0001, (r - min) / r);
        double su, sd;
        int nu, nd;
        ChooseAxisStep(u, &su, &nu);
        ChooseAxisStep(d, &sd, &nd);
        double step = su >= sd ? su : sd;
        int decimals = su >= sd ? nu : nd;
        if ((u + d) / step >= 10) step *= 2;
        for (int n = 0; n < kMaxTicks && Pixels(sc.scale * step * r) < kMinTickSpacing; ++n) step *= 2;
        int shown = decimals - 2 > 0 ? decimals - 2 : 0;
        if (shown > 10) shown = 10;
        double f = step, v = r + step * r;
        for (int n = 0; n < kMaxTicks && v <= max; ++n, f += step, v += step * r) {
            std::snprintf(text, sizeof text, "%.*f%%", shown, f * 100);
            sc.Tick(v, text, true);
        }
        f = -step;
        v = r - step * r;
        for (int n = 0; n < kMaxTicks && v >= min; ++n, f -= step, v -= step * r) {
            std::snprintf(text, sizeof text, "%.*f%%", shown, f * 100);
            sc.Tick(v, text, false);
        }
    }

    SetTextColor(surface->dc, oldColour);
    SelectObject(surface->dc, oldFont);
    DeleteObject(font);
}
