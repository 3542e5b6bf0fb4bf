// Internals of the drawing layer shared by its source files. Not for use
// outside client/platform.
#pragma once
#include "platform/canvas/gdi.h"
#include "platform/windows/window_internal.h"

#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QRegion>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;

struct HPEN__ {
    int style = PS_SOLID;
    int width = 1;
    COLORREF colour = 0;
    bool stock = false;
};
struct HBRUSH__ {
    UINT style = BS_SOLID;
    COLORREF colour = 0;
    bool stock = false;
};
struct HFONT__ {
    LOGFONTA logical{};
    QFont font;
    int height = 0;   // the cell: ascent + descent
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    bool stock = false;
};
struct HBITMAP__ {
    std::shared_ptr<QImage> image;
    int bitsPixel = 32;               // 1, 24 or 32
    bool bottomUp = false;            // DIB rows stored last row first
    std::vector<unsigned char> bits;  // pixel memory of a DIB section
    int stride = 0;                   // bytes a row of a DIB section
    HDC selectedIn = nullptr;
};
struct HRGN__ {
    QRegion region;
};

namespace winimpl {

// What SaveDC keeps.
struct DcState {
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    HBITMAP bitmap = nullptr;
    COLORREF textColour = 0;
    COLORREF bkColour = 0xFFFFFF;
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int polyFill = ALTERNATE;
    UINT textAlign = TA_LEFT | TA_TOP;
    POINT position{0, 0};
    std::optional<QRegion> clip;  // the caller's clipping; none = the whole image
};

}  // namespace winimpl

// A device context: draws on the backing image of a window or on the bitmap
// selected into a memory context.
struct HDC__ {
    std::shared_ptr<winimpl::Window> window;  // a window context
    bool wholeWindow = false;                 // GetWindowDC: frame and client
    std::shared_ptr<QImage> ownImage;         // a memory context before any bitmap (1 x 1)
    std::unique_ptr<QRegion> paintClip;       // painting: the update region
    winimpl::DcState s;
    std::vector<winimpl::DcState> saved;
    int dotPhase = 0;  // the position in the pattern of a styled pen, kept along a polyline
    std::shared_ptr<std::vector<std::string>> log;  // recording contexts
    HDC__();
    ~HDC__();
};

namespace winimpl {

// The pixels a context draws on, whatever their storage: 32-bit images
// (windows, compatible bitmaps, monochrome bitmaps kept black and white) and
// 24-bit DIB sections, possibly bottom-up. Colours here are 0x00RRGGBB.
struct Surface {
    QImage* image = nullptr;
    bool bottomUp = false;
    bool mono = false;
    int width = 0;
    int height = 0;
    explicit operator bool() const { return image != nullptr; }
    unsigned char* Row(int y) const { return image->scanLine(bottomUp ? height - 1 - y : y); }
    uint32_t Get(int x, int y) const;
    void Set(int x, int y, uint32_t rgb) const;
};

Surface SurfaceOf(HDC dc);
// The area the context may draw on: image, update region and clipping.
QRegion DrawableRegion(HDC dc);
// Tells a window what changed.
void Touched(HDC dc, const QRect& r);
// Appends a line to the recording of the context, if any.
void Record(HDC dc, const std::string& line);
bool Recording(HDC dc);

uint32_t RgbOf(COLORREF c);       // COLORREF -> 0x00RRGGBB
COLORREF ColourOf(uint32_t rgb);  // 0x00RRGGBB -> COLORREF
// The 16 mixes of SetROP2 over pen and destination.
uint32_t Mix(int rop2, uint32_t pen, uint32_t dest);
// The 256 ternary raster operations over pattern, source and destination.
uint32_t Rop3(BYTE code, uint32_t pattern, uint32_t source, uint32_t dest);

// Objects in effect (stock ones when a selection is gone).
HPEN PenOf(HDC dc);
HBRUSH BrushOf(HDC dc);
HFONT FontOf(HDC dc);
bool IsBrush(HGDIOBJ o);
bool IsBitmap(HGDIOBJ o);
bool IsRegion(HGDIOBJ o);

// Runs paint() with a painter on a 32-bit copy of the area, then writes the
// pixels of the area that lie in the drawable region back to the surface.
// The painter's coordinates are the context's.
void PaintWith(HDC dc, const QRect& area, const std::function<void(QPainter&)>& paint);

// Span fill through the mix, clipped to the region.
void FillSpans(const Surface& s, const QRegion& clip, const QRect& r, uint32_t rgb, int rop2);
// A copy of the source area as 0x00RRGGBB pixels (outside the image: black).
QImage ReadArea(HDC dc, const QRect& area);

}  // namespace winimpl
