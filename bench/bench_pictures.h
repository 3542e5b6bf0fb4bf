// The check a drawing pair makes before timing: the project's picture and
// the reference's must hold about the same drawing, counted as the pixels
// of a region that differ from the background. A reference that drew
// nothing (or off the picture) would be timed against a full picture.
// Included after the system's own headers: Qt's define `slots`, a member
// name there.
#pragma once
#include "foundation/display_settings.h"
#include "uitoolkit/dibbitmap.h"

#include <QtGui/QImage>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>

// A theme of distinct visible colours on a black background (colour 0):
// the program tree of a benchmark holds no theme, and drawings in the
// colours of none would be black on black.
inline void UseVisibleThemeColours()
{
    ThemeColors[0] = 0;
    for (int i = 1; i < THEME_COLOR_COUNT; ++i)
        ThemeColors[i] = int32_t(0x00808080u | (uint32_t(i * 37) & 0x7Fu) << 16 | (uint32_t(i * 91) & 0x7Fu) << 8 |
                                 (uint32_t(i * 53) & 0x7Fu));
}

// Pixels of area that are not the background colour (alpha ignored).
inline int64_t NonBackgroundPixels(const QImage& picture, const QRect& area, QRgb background)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRect r = area.intersected(image.rect());
    int64_t n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) n += (row[x] & 0xFFFFFF) != (background & 0xFFFFFF);
    }
    return n;
}

// The colour most pixels of area have: the background of a chart picture.
inline QRgb MostCommonColour(const QImage& picture, const QRect& area)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRect r = area.intersected(image.rect());
    std::unordered_map<QRgb, int64_t> counts;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) ++counts[row[x] & 0xFFFFFF];
    }
    QRgb best = 0;
    int64_t most = -1;
    for (const auto& [colour, n] : counts)
        if (n > most) {
            most = n;
            best = colour;
        }
    return best;
}

// The picture of a 24-bit bottom-up DIB, top row first.
inline QImage DibPicture(const EDibBitmap& dib)
{
    return QImage(dib.Bits(), dib.Width(), dib.Height(), dib.Stride(), QImage::Format_BGR888).mirrored(false, true);
}

// True when the two counts are within `percent` of the larger and neither
// is empty; else the benchmark is skipped with both counts.
inline bool SamePicture(benchmark::State& state, int64_t project, int64_t reference, double percent = 5.0)
{
    state.counters["drawn_px"] = double(project);
    state.counters["reference_px"] = double(reference);
    const int64_t larger = project > reference ? project : reference;
    if (project > 0 && reference > 0 && double(std::llabs(project - reference)) * 100.0 <= percent * double(larger))
        return true;
    state.SkipWithError(("the pictures differ: " + std::to_string(project) + " drawn pixels against " +
                         std::to_string(reference) + " of the reference")
                            .c_str());
    return false;
}
