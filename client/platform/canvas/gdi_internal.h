// Internals of the drawing layer shared by its source files. Not for use
// outside client/platform.
#pragma once
#include "platform/canvas/gdi.h"
#include "platform/windows/window_internal.h"

#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QRegion>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QPainter;

struct HPEN__ {
    int style = PS_SOLID;
    int width = 1;
    COLORREF colour = 0;
    bool stock = false;
    // ExtCreatePen's geometric pens: the pattern in units of the width.
    bool geometric = false;
    DWORD endCap = PS_ENDCAP_ROUND;
};
struct HBRUSH__ {
    UINT style = BS_SOLID;
    COLORREF colour = 0;
    bool stock = false;
};
namespace winimpl {
// Texts already converted from GBK and measured in one font: quote lists
// draw the same few strings over and over.
struct TextCache {
    struct Entry {
        QString text;
        int advance = 0;
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::mutex lock;
    std::unordered_map<std::string, Entry, Hash, std::equal_to<>> entries;
};
}  // namespace winimpl

struct HFONT__ {
    LOGFONTA logical{};
    QFont font;
    int height = 0;   // the cell: ascent + descent
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    bool stock = false;
    uint64_t serial = 0;  // tells fonts apart even when one takes a deleted one's address
    winimpl::TextCache texts;
};
struct HBITMAP__ {
    std::shared_ptr<QImage> image;
    int bitsPixel = 32;               // 1, 24 or 32
    bool bottomUp = false;            // DIB rows stored last row first
    std::vector<unsigned char> bits;  // pixel memory of a DIB section
    int stride = 0;                   // bytes a row of a DIB section
    HDC selectedIn = nullptr;
    // The image's size and layout, taken once: a bitmap's image is made with
    // it and never replaced, and a chart asks for its surface at every stroke.
    struct Shape {
        bool known = false;
        bool null = true;
        bool rgb24 = false;
        int width = 0;
        int height = 0;
        qsizetype stride = 0;
    } shape;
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

// A new 32-bit picture of the size (none below zero), every pixel colour.
// A large one has its memory made ready in one step rather than a fault at
// each page the fill first touches.
std::shared_ptr<QImage> NewFilledImage(QSize size, Qt::GlobalColor colour);
// A window's picture, white: one of a few hundred kilobytes or more gets
// pages of its own, given back to the system when a resize replaces it (a
// heap block would leave a hole that smaller blocks keep from going back).
std::shared_ptr<QImage> NewWindowImage(QSize size);

// A logical font of the description, the rest of it zero.
LOGFONTA LogFont(int height, int weight, bool italic, bool underline, bool strike, DWORD charSet, DWORD quality,
                 DWORD pitch, const char* face);

// The Qt font a font made of this description draws with (face, size and
// smoothing worked out as for any font made here).
QFont QtFontFor(const LOGFONTA& lf);

}  // namespace winimpl

namespace winimpl {
struct KeptPainter;
}

// A device context: draws on the backing image of a window or on the bitmap
// selected into a memory context.
struct HDC__ {
    std::shared_ptr<winimpl::Window> window;  // a window context
    bool wholeWindow = false;                 // GetWindowDC: frame and client
    std::shared_ptr<QImage> ownImage;         // a memory context before any bitmap (1 x 1)
    // The screen's context: its picture is put together when its pixels are
    // first used, so a context taken only to measure text costs no picture.
    void (*compose)(HDC) = nullptr;
    std::unique_ptr<QRegion> paintClip;       // painting: the update region
    winimpl::DcState s;
    std::vector<winimpl::DcState> saved;
    int dotPhase = 0;  // the position in the pattern of a styled pen, kept along a polyline
    std::shared_ptr<std::vector<std::string>> log;  // recording contexts
    // The painter text is drawn with, kept open between calls (see KeepPainter).
    std::unique_ptr<winimpl::KeptPainter> kept;
    // A printer context: its resolution and its print job (print.cpp),
    // which ends with the context.
    int dpi = 96;
    std::shared_ptr<void> printJob;
    HDC__();
    ~HDC__();
};

namespace winimpl {

// The pixels a context draws on, whatever their storage: 32-bit images
// (windows, compatible bitmaps, monochrome bitmaps kept black and white) and
// 24-bit DIB sections, possibly bottom-up. Colours here are 0x00RRGGBB.
// The row pointer and the format are taken once, when the surface is made:
// QImage::scanLine() checks for sharing on every call.
struct Surface {
    QImage* image = nullptr;
    unsigned char* bits = nullptr;
    qsizetype stride = 0;  // bytes a row
    bool bottomUp = false;
    bool mono = false;
    bool rgb24 = false;  // 3 bytes a pixel, blue first
    bool dib = false;    // a DIB section: the caller writes its memory too
    int width = 0;
    int height = 0;
    explicit operator bool() const { return image != nullptr; }
    unsigned char* Row(int y) const { return bits + stride * (bottomUp ? height - 1 - y : y); }
    uint32_t* Row32(int y) const { return reinterpret_cast<uint32_t*>(Row(y)); }
    uint32_t Get(int x, int y) const
    {
        const unsigned char* row = Row(y);
        if (rgb24) {
            const unsigned char* p = row + 3 * x;
            return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        }
        return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
    }
    // What a pixel of the colour becomes here: black or white on a monochrome bitmap.
    uint32_t Stored(uint32_t rgb) const
    {
        if (!mono) return rgb & 0xFFFFFF;
        int luma = 299 * int((rgb >> 16) & 0xFF) + 587 * int((rgb >> 8) & 0xFF) + 114 * int(rgb & 0xFF);
        return luma >= 127500 ? 0xFFFFFF : 0;
    }
    // Writes a colour already passed through Stored().
    void Put(int x, int y, uint32_t rgb) const
    {
        unsigned char* row = Row(y);
        if (rgb24) {
            unsigned char* p = row + 3 * x;
            p[0] = static_cast<unsigned char>(rgb);
            p[1] = static_cast<unsigned char>(rgb >> 8);
            p[2] = static_cast<unsigned char>(rgb >> 16);
            return;
        }
        reinterpret_cast<uint32_t*>(row)[x] = 0xFF000000 | rgb;
    }
    void Set(int x, int y, uint32_t rgb) const { Put(x, y, Stored(rgb)); }
    // Qt may paint on the image itself: 32 bits, top-down, colour, and no
    // memory of the caller's whose fourth bytes must stay as they are.
    bool Paintable() const { return !mono && !rgb24 && !bottomUp && !dib && image->format() == QImage::Format_RGB32; }
};

// A mix of a fixed colour over the destination, bit by bit: (d & keep) ^ flip.
// Any of the 16 mixes (and a raster operation without a source) is of this form.
struct MaskMix {
    uint32_t keep = 0;
    uint32_t flip = 0;
    uint32_t operator()(uint32_t d) const { return ((d & keep) ^ flip) & 0xFFFFFF; }
};
MaskMix MixOf(int rop2, uint32_t pen);
MaskMix PatternMixOf(BYTE code, uint32_t pattern);

// A raster operation with a fixed pattern over source and destination, bit
// by bit: each of the four source/destination cases has its mask of bits set.
struct SourceMix {
    uint32_t m[4] = {};
    uint32_t operator()(uint32_t s, uint32_t d) const
    {
        return ((~s & ~d & m[0]) | (~s & d & m[1]) | (s & ~d & m[2]) | (s & d & m[3])) & 0xFFFFFF;
    }
};
SourceMix SourceMixOf(BYTE code, uint32_t pattern);

// Calls f with each part of r within the clip; a clip of one rectangle
// costs no region arithmetic.
template <class F>
void ForEachClipped(const QRegion& clip, const QRect& r, F&& f)
{
    if (r.isEmpty()) return;
    if (clip.rectCount() <= 1) {
        QRect c = clip.boundingRect() & r;
        if (!c.isEmpty()) f(c);
        return;
    }
    for (const QRect& part : clip) {
        QRect c = part & r;
        if (!c.isEmpty()) f(c);
    }
}

// The surface of the context. Any painter another context keeps open on the
// same image is ended first.
Surface SurfaceOf(HDC dc);
// The area the context may draw on: image, update region and clipping.
QRegion DrawableRegion(HDC dc);
// The same as one rectangle, without region arithmetic, when it is one;
// false when the update region or the clipping has several pieces.
bool DrawableRect(HDC dc, const Surface& s, QRect* out);

// Calls f with each part of r the context may draw on.
template <class F>
void ForEachDrawable(HDC dc, const Surface& s, const QRect& r, F&& f)
{
    QRect box;
    if (DrawableRect(dc, s, &box)) {
        QRect c = box & r;
        if (!c.isEmpty()) f(c);
        return;
    }
    ForEachClipped(DrawableRegion(dc), r, f);
}
// Tells a window what changed. Changes are gathered and the window asked
// once to show them; painting contexts leave it to EndPaint.
void Touched(HDC dc, const QRect& r);
// The painter kept open on the context's image for text, begun when needed.
// Only for a surface that is Paintable(). A painter open on an image blocks
// every other painter and must not outlive it: it holds the image, and every
// other way to the image (another context, TargetOf, a new bitmap, the end of
// the context) ends it first.
QPainter& KeepPainter(HDC dc, const Surface& s);
void EndKeptPainter(HDC dc);
// The font the kept painter was last given (to skip giving it again).
bool KeptFontIs(HDC dc, QPainter& p, uint64_t serial, bool antialias);
// The text converted from GBK and its advance in the font, cached.
TextCache::Entry CachedText(HFONT f, std::string_view gbk);
// Texts are drawn from glyphs shaped once per font and text (true), or
// shaped anew each time (false: the painter's own way, for comparison).
extern std::atomic<bool> g_shapedTextCache;
void ClearShapedTexts();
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
// Span fill through the mix, clipped to what the context may draw on.
void FillDrawable(HDC dc, const Surface& s, const QRect& r, uint32_t rgb, int rop2);
// One rectangle (already clipped) through a mask mix.
void FillBox(const Surface& s, const QRect& c, MaskMix mix);
// A copy of the source area as 0x00RRGGBB pixels (outside the image: black).
QImage ReadArea(HDC dc, const QRect& area);

}  // namespace winimpl
