// Fonts, pens, brushes, canvas, bitmaps, pictures and image lists, all
// drawn through the device context's calls. Qt only reads and writes
// picture files here.
#include "vcl/graphics.h"
#include "platform/files/path.h"
#include "platform/windows/imagelist.h"


#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <unordered_set>

namespace {

// COLORREF (red in the low byte) <-> the 0x00RRGGBB words of a DIB section.
uint32_t WordOf(COLORREF c) { return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c); }
// The grey level of a 0x00RRGGBB word, weighted 11:16:5 as the eye sees it.
uint32_t GreyOf(uint32_t w) { return (((w >> 16) & 0xFF) * 11 + ((w >> 8) & 0xFF) * 16 + (w & 0xFF) * 5) / 32; }
// Swaps the byte order back: the word 0x00FF8000 gives RGB(255, 128, 0), which as a COLORREF is
// 0x000080FF. Blits and the platform's image list need this form of a key.
COLORREF ColourOfWord(uint32_t w) { return RGB((w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF); }

// A 32-bit top-down DIB section whose pixels (0x00RRGGBB words, row after
// row) the caller reads and writes through *bits.
HBITMAP MakeDib(int w, int h, uint32_t** bits)
{
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // The negative height makes the rows run from the top, and 32-bit rows need no padding, so
    // pixel (x, y) is bits[y * w + x].
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* p = nullptr;
    // On failure both the returned handle and *bits are null, so callers test the handle before
    // they touch the pixels.
    HBITMAP b = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    *bits = static_cast<uint32_t*>(p);
    return b;
}

// A memory context with a bitmap selected for its lifetime.
class MemoryDC {
public:
    // A null bitmap, or one that cannot be selected, leaves old_ null; Get then returns null, and
    // that is how callers learn of the failure.
    explicit MemoryDC(HBITMAP b) : dc_(CreateCompatibleDC(nullptr))
    {
        if (dc_ && b) old_ = SelectObject(dc_, b);
    }
    // Puts the context's first bitmap back before deleting the context. The caller still owns its
    // bitmap and can delete it, or select it elsewhere, only after this has run.
    ~MemoryDC()
    {
        if (!dc_) return;
        if (old_) SelectObject(dc_, old_);
        DeleteDC(dc_);
    }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    HDC Get() const { return old_ ? dc_ : nullptr; }

private:
    HDC dc_;
    HGDIOBJ old_ = nullptr;
};

// Pen modes as SetROP2 mixes, in TPenMode's order.
int Rop2Of(TPenMode m)
{
    static constexpr int kMixes[] = {R2_BLACK,       R2_WHITE,      R2_NOP,         R2_NOT,
                                     R2_COPYPEN,     R2_NOTCOPYPEN, R2_MERGEPENNOT, R2_MASKPENNOT,
                                     R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN,    R2_NOTMERGEPEN,
                                     R2_MASKPEN,     R2_NOTMASKPEN, R2_XORPEN,      R2_NOTXORPEN};
    // The cast to unsigned turns a negative mode into a huge number, so one comparison catches
    // both ends of the range and falls back to plain drawing.
    return unsigned(m) < std::size(kMixes) ? kMixes[m] : R2_COPYPEN;
}

// PreparePen puts a TPenStyle into a LOGPEN by a plain cast, so the values must agree with the
// platform's.
static_assert(psSolid == PS_SOLID && psDash == PS_DASH && psDot == PS_DOT && psDashDot == PS_DASHDOT &&
              psDashDotDot == PS_DASHDOTDOT && psClear == PS_NULL && psInsideFrame == PS_INSIDEFRAME);
// Polyline and Polygon hand TPoint arrays straight to the platform, which steps through them by
// the size of a POINT.
static_assert(sizeof(TPoint) == sizeof(POINT));

}  // namespace

// ---- TFont ----

TFont::TFont() : name_("Tahoma") {}

TFont::~TFont()
{
    if (handle_) retired_.push_back(handle_);
    handle_ = nullptr;
    FreeRetired();
}

// Compares before copying, since afterwards nothing would differ. Touch ends in Changed, so
// listeners hear one notice for any difference and none when the fonts are equal.
void TFont::Assign(const TFont& o)
{
    bool sameHandle = name_ == o.name_ && height_ == o.height_ && style_ == o.style_ && charset_ == o.charset_;
    bool sameColour = color_ == o.color_;
    name_ = o.name_;
    height_ = o.height_;
    color_ = o.color_;
    style_ = o.style_;
    charset_ = o.charset_;
    // The colour is no part of the font object: only other attributes make a
    // new handle.
    if (!sameHandle) Touch();
    else if (!sameColour) Changed();
}

void TFont::FreeRetired() const
{
    // A handle still selected into a context cannot be deleted yet; it is
    // kept until a later attempt, once the context has taken the new one.
    std::vector<HFONT> keep;
    for (HFONT h : retired_)
        if (!DeleteObject(h)) keep.push_back(h);
    retired_.swap(keep);
}

// Makes the handle at the first request after a change. The font keeps ownership, and the next
// change of name, height, style or charset retires the handle, so callers ask again instead of
// storing it.
HFONT TFont::GetHandle() const
{
    if (!retired_.empty()) FreeRetired();
    if (!handle_)
        handle_ = CreateFontA(height_, 0, 0, 0, style_.Contains(fsBold) ? FW_BOLD : FW_NORMAL, style_.Contains(fsItalic),
                              style_.Contains(fsUnderline), style_.Contains(fsStrikeOut), charset_, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, name_.c_str());
    return handle_;
}

// Retires the handle instead of simply deleting it, as a canvas may still have it selected.
// Changed comes last, so a listener that asks for the handle gets one with the new attributes.
void TFont::Touch()
{
    if (handle_) retired_.push_back(handle_);
    handle_ = nullptr;
    FreeRetired();
    Changed();
}

void TFont::SetName(AnsiString n)
{
    if (n == name_) return;
    name_ = std::move(n);
    Touch();
}

void TFont::SetHeight(int h)
{
    if (h == height_) return;
    height_ = h;
    Touch();
}

int TFont::GetSize() const { return -height_ * 72 / 96; }
// Rounds to the nearest pixel at 96 per inch, 36 being half of 72: 8 points give -(768 + 36) / 72
// = -11. A negative height asks the platform for a character height without the internal leading.
void TFont::SetSize(int points) { SetHeight(-(points * 96 + 36) / 72); }

// Leaves the handle alone: TCanvas::Prepare sets the colour on the context at each text call.
void TFont::SetColor(TColor c)
{
    if (c == color_) return;
    color_ = c;
    Changed();
}

void TFont::SetStyle(TFontStyles s)
{
    if (s == style_) return;
    style_ = s;
    Touch();
}

void TFont::SetCharset(BYTE c)
{
    if (c == charset_) return;
    charset_ = c;
    Touch();
}

// ---- TPen ----

void TPen::Assign(const TPen& o)
{
    // The pen holds attributes only. The platform's pen belongs to the canvas, whose PreparePen
    // compares these values with those it last used, so there is nothing to free here.
    color_ = o.color_;
    width_ = o.width_;
    style_ = o.style_;
    mode_ = o.mode_;
    Changed();
}

void TPen::SetColor(TColor c)
{
    color_ = c;
    Changed();
}

void TPen::SetWidth(int w)
{
    // Width 0 is kept and draws a line one pixel wide; negative widths become 0.
    width_ = std::max(w, 0);
    Changed();
}

void TPen::SetStyle(TPenStyle s)
{
    style_ = s;
    Changed();
}

void TPen::SetMode(TPenMode m)
{
    mode_ = m;
    Changed();
}

// ---- TBrush ----

TBrush::~TBrush() { Drop(); }

// Unlike a font's handle this one can go at once: the canvas passes it to FillRect and FrameRect
// without selecting it, and makes a separate brush for its shapes.
void TBrush::Drop()
{
    if (handle_) {
        DeleteObject(handle_);
        handle_ = nullptr;
    }
}

void TBrush::Assign(const TBrush& o)
{
    color_ = o.color_;
    style_ = o.style_;
    Drop();
    Changed();
}

// Null stands for a clear brush, so callers test for bsClear before filling. Every other style
// gives a solid brush of the colour.
HBRUSH TBrush::GetHandle() const
{
    if (style_ == bsClear) return nullptr;
    if (!handle_) handle_ = CreateSolidBrush(ColorToRGB(color_));
    return handle_;
}

void TBrush::SetColor(TColor c)
{
    if (c == color_) return;
    color_ = c;
    // A new colour makes a clear brush solid again, while setting the colour it already has
    // returns above and leaves it clear. Code that wants a clear brush therefore sets the style
    // after the colour.
    if (style_ == bsClear) style_ = bsSolid;
    Drop();
    Changed();
}

void TBrush::SetStyle(TBrushStyle s)
{
    style_ = s;
    Drop();
    Changed();
}

// ---- TCanvas ----

TCanvas::TCanvas()
    : Font(new TFont), Pen(new TPen), Brush(new TBrush), font_(Font), pen_(Pen), brush_(Brush)
{
}

// The body runs before the members are destroyed, so font, pen and brush are out of the context by
// the time they go. The context itself is not deleted here.
TCanvas::~TCanvas() { SetHandle(nullptr); }

// Can still return null when CreateHandle supplies no context, so each drawing method checks
// before it draws.
HDC TCanvas::GetHandle()
{
    if (!dc_) CreateHandle();
    return dc_;
}

// Moves the canvas to another context, or to none with null. The pen position is read from the old
// context and set on the new one, so a drawing can go on across the change.
void TCanvas::SetHandle(HDC dc)
{
    if (dc_ == dc) return;
    if (dc_) {
        POINT p;
        if (GetCurrentPositionEx(dc_, &p)) penPos_ = TPoint(p);
        // The context gets back what the canvas replaced, so the canvas's own
        // pen and brush are free to go.
        if (savedFont_) SelectObject(dc_, savedFont_);
        if (savedPen_) SelectObject(dc_, savedPen_);
        if (savedBrush_) SelectObject(dc_, savedBrush_);
    }
    // Cleared so that the next Prepare or PreparePen records what the new context held, not
    // objects of the old one.
    savedFont_ = savedPen_ = savedBrush_ = nullptr;
    // Comes after the selections above, because a pen or brush still selected into a context
    // cannot be deleted.
    if (pen_handle_) DeleteObject(pen_handle_);
    if (brush_handle_) DeleteObject(brush_handle_);
    pen_handle_ = nullptr;
    brush_handle_ = nullptr;
    dc_ = dc;
    if (dc_) MoveToEx(dc_, penPos_.x, penPos_.y, nullptr);
}

TPoint TCanvas::GetPenPos() const
{
    POINT p;
    // While a context is attached its own position counts, since code drawing on Handle may have
    // moved it; penPos_ is the last known one otherwise.
    if (dc_ && GetCurrentPositionEx(dc_, &p)) return TPoint(p);
    return penPos_;
}

bool TCanvas::Prepare(bool forText)
{
    HDC dc = GetHandle();
    if (!dc) return false;
    if (forText) {
        // Selected anew each time: this picks up a handle remade after a font change and releases
        // the retired one from the context, so that FreeRetired can delete it.
        HGDIOBJ old = SelectObject(dc, Font->GetHandle());
        // Only the first font replaced is the context's own; later ones are the canvas's and must
        // not overwrite it. The pen and brush below follow the same rule.
        if (!savedFont_) savedFont_ = old;
        SetTextColor(dc, ColorToRGB(Font->GetColor()));
        SetBkColor(dc, ColorToRGB(Brush->GetColor()));
        SetBkMode(dc, Brush->GetStyle() == bsClear ? TRANSPARENT : OPAQUE);
    }
    return true;
}

// Readies pen, brush, mix mode and background for outlined shapes. The platform's pen and brush
// are kept between calls and remade only when the attributes differ from those stored in pen_made_
// and brush_made_. False means nothing may be drawn.
bool TCanvas::PreparePen()
{
    HDC dc = GetHandle();
    if (!dc) return false;
    LOGPEN lp{UINT(Pen->GetStyle()), POINT{Pen->GetWidth(), 0}, ColorToRGB(Pen->GetColor())};
    if (!pen_handle_ || lp.lopnStyle != pen_made_.lopnStyle || lp.lopnWidth.x != pen_made_.lopnWidth.x ||
        lp.lopnColor != pen_made_.lopnColor) {
        HPEN made = CreatePenIndirect(&lp);
        if (!made) return false;
        // The new pen is selected before the old one is deleted, as the old one is still in the
        // context until then.
        HGDIOBJ old = SelectObject(dc, made);
        if (!savedPen_) savedPen_ = old;
        if (pen_handle_) DeleteObject(pen_handle_);
        pen_handle_ = made;
        pen_made_ = lp;
    } else {
        // Code drawing on Handle may have selected another pen meanwhile.
        SelectObject(dc, pen_handle_);
    }
    bool clear = Brush->GetStyle() == bsClear;
    // A clear brush becomes the platform's null brush, so shapes get their outline and keep what
    // is inside them.
    LOGBRUSH lb{clear ? BS_NULL : BS_SOLID, ColorToRGB(Brush->GetColor()), 0};
    if (!brush_handle_ || lb.lbStyle != brush_made_.lbStyle || lb.lbColor != brush_made_.lbColor) {
        HBRUSH made = CreateBrushIndirect(&lb);
        if (!made) return false;
        HGDIOBJ old = SelectObject(dc, made);
        if (!savedBrush_) savedBrush_ = old;
        if (brush_handle_) DeleteObject(brush_handle_);
        brush_handle_ = made;
        brush_made_ = lb;
    } else {
        SelectObject(dc, brush_handle_);
    }
    // The mix mode belongs to the context, not to the pen object, so it is set even when the pen
    // is reused.
    SetROP2(dc, Rop2Of(Pen->GetMode()));
    // Gaps of styled pens take the brush colour, or stay as they are under a
    // clear brush.
    SetBkColor(dc, lb.lbColor);
    SetBkMode(dc, clear ? TRANSPARENT : OPAQUE);
    return true;
}

void TCanvas::FillRect(const TRect& r)
{
    // With a clear brush nothing is painted, and GetHandle would return null.
    if (!Prepare(false) || Brush->GetStyle() == bsClear) return;
    ::FillRect(dc_, &r, Brush->GetHandle());
}

void TCanvas::FrameRect(const TRect& r)
{
    if (!Prepare(false) || Brush->GetStyle() == bsClear) return;
    ::FrameRect(dc_, &r, Brush->GetHandle());
}

void TCanvas::MoveTo(int x, int y)
{
    // Stored first, so that without a context the position waits here until SetHandle puts it on
    // the next one.
    penPos_ = TPoint(x, y);
    if (HDC dc = GetHandle()) MoveToEx(dc, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y)
{
    if (PreparePen()) ::LineTo(dc_, x, y);
    penPos_ = TPoint(x, y);
}

void TCanvas::Rectangle(int left, int top, int right, int bottom)
{
    if (PreparePen()) ::Rectangle(dc_, left, top, right, bottom);
}

void TCanvas::Ellipse(int left, int top, int right, int bottom)
{
    if (PreparePen()) ::Ellipse(dc_, left, top, right, bottom);
}

void TCanvas::RoundRect(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight)
{
    if (PreparePen()) ::RoundRect(dc_, left, top, right, bottom, cornerWidth, cornerHeight);
}

// Takes the index of the last point, not the number of points: for three points lastIndex is 2 and
// the platform gets 3. Fewer than two points draw nothing.
void TCanvas::Polyline(const TPoint* points, int lastIndex)
{
    if (points && lastIndex >= 1 && PreparePen()) ::Polyline(dc_, points, lastIndex + 1);
}

void TCanvas::Polygon(const TPoint* points, int lastIndex)
{
    if (points && lastIndex >= 1 && PreparePen()) ::Polygon(dc_, points, lastIndex + 1);
}

void TCanvas::TextOut(int x, int y, const AnsiString& text)
{
    if (!Prepare(true)) return;
    TextOutA(dc_, x, y, text.c_str(), text.Length());
    SIZE s{};
    GetTextExtentPoint32A(dc_, text.c_str(), text.Length(), &s);
    // Leaves the pen at the right end of the text, so a following text can start there: 40 pixels
    // of text at x = 10 leave it at 50.
    MoveTo(x + s.cx, y);
}

void TCanvas::TextRect(const TRect& r, int x, int y, const AnsiString& text)
{
    if (!Prepare(true) || r.Width() <= 0 || r.Height() <= 0) return;
    // With a solid brush the whole rectangle is filled in the brush colour, not only the part
    // behind the letters; with a clear one the background stays. Text outside r is cut off in both
    // cases.
    UINT options = ETO_CLIPPED | (Brush->GetStyle() == bsClear ? 0 : ETO_OPAQUE);
    ExtTextOutA(dc_, x, y, options, &r, text.c_str(), UINT(text.Length()), nullptr);
}

TSize TCanvas::TextExtent(const AnsiString& text)
{
    SIZE s{0, 0};
    // Measuring needs a context with the font selected; without one the size is 0 by 0.
    if (Prepare(true)) GetTextExtentPoint32A(dc_, text.c_str(), text.Length(), &s);
    return TSize(s);
}

void TCanvas::Draw(int x, int y, TGraphic* graphic)
{
    // Prepare only makes sure that there is a context; the graphic does its own drawing and uses
    // neither pen nor font set up here.
    if (graphic && Prepare(false)) graphic->Draw(this, x, y);
}

void TCanvas::StretchDraw(const TRect& dest, TGraphic* graphic)
{
    if (graphic && Prepare(false)) graphic->StretchDraw(this, dest);
}

// Scales when the two rectangles differ in size. Asking the source for its handle may create its
// context.
void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& src)
{
    if (!source || !Prepare(false)) return;
    HDC from = source->GetHandle();
    if (from)
        StretchBlt(dc_, dest.left, dest.top, dest.Width(), dest.Height(), from, src.left, src.top, src.Width(),
                   src.Height(), SRCCOPY);
}

TColor TCanvas::Pixel(int x, int y)
{
    if (!Prepare(false)) return clNone;
    COLORREF c = GetPixel(dc_, x, y);
    // The platform reports a point outside the context's clipping area as CLR_INVALID, which is
    // passed on as clNone.
    return c == CLR_INVALID ? clNone : TColor(c);
}

void TCanvas::Pixel(int x, int y, TColor c)
{
    if (Prepare(false)) SetPixel(dc_, x, y, ColorToRGB(c));
}

// ---- TBitmap ----

TBitmap::TBitmap() : Canvas(new TCanvas), canvas_(Canvas)
{
    dc_ = CreateCompatibleDC(nullptr);
    canvas_->SetHandle(dc_);
}

TBitmap::~TBitmap()
{
    // The order matters: the canvas takes its objects out while the context exists, the first
    // bitmap goes back so that bitmap_ can be deleted, and the context goes last.
    canvas_->SetHandle(nullptr);
    if (oldBitmap_) SelectObject(dc_, oldBitmap_);
    if (bitmap_) DeleteObject(bitmap_);
    DeleteDC(dc_);
}

// Takes ownership of b and frees the bitmap held before; null leaves the picture empty. The canvas
// is detached during the exchange and attached again at the end. It does not call Changed, so the
// callers do.
void TBitmap::Adopt(HBITMAP b, int w, int h)
{
    canvas_->SetHandle(nullptr);
    if (b) {
        HGDIOBJ prev = SelectObject(dc_, b);
        // Only the bitmap the context was born with is remembered; on later calls prev is bitmap_,
        // which is deleted below.
        if (!oldBitmap_) oldBitmap_ = prev;
    } else if (oldBitmap_) {
        SelectObject(dc_, oldBitmap_);
        oldBitmap_ = nullptr;
    }
    if (bitmap_) DeleteObject(bitmap_);
    bitmap_ = b;
    width_ = b ? w : 0;
    height_ = b ? h : 0;
    canvas_->SetHandle(dc_);
}

// Keeps the old pixels where the old and new areas overlap and shows white elsewhere. Growing from
// 10 by 10 to 20 by 5 keeps the top left 10 by 5.
void TBitmap::SetSize(int w, int h)
{
    w = std::max(w, 0);
    h = std::max(h, 0);
    if (w == width_ && h == height_) return;
    HBITMAP nb = (w > 0 && h > 0) ? CreateCompatibleBitmap(dc_, w, h) : nullptr;
    if (nb) {
        // The block ends before Adopt because a bitmap can be selected into only one context at a
        // time: m must let go of nb first.
        MemoryDC m(nb);
        PatBlt(m.Get(), 0, 0, w, h, WHITENESS);
        if (bitmap_) BitBlt(m.Get(), 0, 0, std::min(w, width_), std::min(h, height_), dc_, 0, 0, SRCCOPY);
    }
    Adopt(nb, w, h);
    // Width and height are given one after the other: the first is kept
    // while the other is still 0, so the picture has both once both are set.
    if (!nb && (w == 0 || h == 0)) {
        // On an empty bitmap SetSize(16, 0) records 16 by 0 without making pixels, and SetSize(16,
        // 8) then makes them. If creation fails with both sizes above 0, the size stays at the 0
        // by 0 that Adopt set.
        width_ = w;
        height_ = h;
    }
    Changed();
}

void TBitmap::Assign(const TBitmap& o)
{
    if (&o == this) return;
    // Dropping the old picture first forces a fresh bitmap even at equal size. Each SetSize that
    // changes something notifies too, so OnChange can run several times and see the empty state.
    SetSize(0, 0);
    SetSize(o.width_, o.height_);
    if (!Empty()) BitBlt(dc_, 0, 0, width_, height_, o.dc_, 0, 0, SRCCOPY);
    transparent_ = o.transparent_;
    transparentColor_ = o.transparentColor_;
    Changed();
}

void TBitmap::LoadFromFile(const AnsiString& fileName)
{
    // See-through parts of the picture show white, as on a new bitmap.
    HBITMAP nb = LoadPictureFile(fileName.c_str());
    BITMAP info{};
    // Both checks come before Adopt, so a failed load throws and leaves the present picture
    // untouched. A bitmap that was loaded but could not be measured is freed here.
    if (!nb || !GetObjectA(nb, sizeof info, &info)) {
        if (nb) DeleteObject(nb);
        throw std::runtime_error("Cannot load picture " + fileName);
    }
    Adopt(nb, info.bmWidth, info.bmHeight);
    Changed();
}

void TBitmap::SaveToFile(const AnsiString& fileName)
{
    uint32_t* bits = nullptr;
    HBITMAP dib = Empty() ? nullptr : MakeDib(width_, height_, &bits);
    bool saved = false;
    if (dib) {
        {
            // The inner block takes the copy out of its context before SavePictureFile reads it.
            // An empty bitmap never gets here and ends in the exception below.
            MemoryDC m(dib);
            BitBlt(m.Get(), 0, 0, width_, height_, dc_, 0, 0, SRCCOPY);
        }
        saved = SavePictureFile(dib, fileName.c_str());
        DeleteObject(dib);
    }
    if (!saved) throw std::runtime_error("Cannot save picture " + fileName);
}

TColor TBitmap::GetTransparentColor() const
{
    if (transparentColor_ != clDefault) return transparentColor_;
    if (Empty()) return clDefault;
    // With clDefault the bottom left pixel decides: in a picture 16 high that is (0, 15).
    COLORREF c = GetPixel(dc_, 0, height_ - 1);
    return TColor(c);
}

void TBitmap::Draw(TCanvas* canvas, int x, int y)
{
    StretchDraw(canvas, TRect(x, y, x + width_, y + height_));
}

void TBitmap::StretchDraw(TCanvas* canvas, const TRect& r)
{
    HDC dest = canvas ? canvas->GetHandle() : nullptr;
    if (!dest || Empty() || r.Width() <= 0 || r.Height() <= 0) return;
    // Transparency is tested first since it needs the colour comparison at any size; the plain
    // copy serves equal sizes and the stretching one the rest.
    if (transparent_)
        TransparentBlt(dest, r.left, r.top, r.Width(), r.Height(), dc_, 0, 0, width_, height_,
                       ColorToRGB(GetTransparentColor()));
    else if (r.Width() == width_ && r.Height() == height_)
        BitBlt(dest, r.left, r.top, width_, height_, dc_, 0, 0, SRCCOPY);
    else
        StretchBlt(dest, r.left, r.top, r.Width(), r.Height(), dc_, 0, 0, width_, height_, SRCCOPY);
}

// ---- TPicture ----

TPicture::TPicture() : Bitmap(new TBitmap), bitmap_(Bitmap)
{
    // Passes on every change of the bitmap, which is why LoadFromFile and Assign need no Changed
    // of their own. Code that sets another OnChange on the bitmap cuts this link.
    bitmap_->OnChange = [this](TObject*) { Changed(); };
}

TPicture::~TPicture() = default;

void TPicture::LoadFromFile(const AnsiString& fileName) { bitmap_->LoadFromFile(fileName); }

void TPicture::Assign(const TPicture* other)
{
    if (other) bitmap_->Assign(*other->bitmap_);
    else bitmap_->SetSize(0, 0);
}

// ---- Image lists ----

// An image of the list: a DIB section of the list's size whose masked pixels
// hold a key colour no other pixel has, drawn with TransparentBlt.
struct TCustomImageList::Image {
    // Owned by the image. The pixels at bits belong to it and vanish with it, and a copied Image
    // would delete it twice, so copying is ruled out.
    HBITMAP bitmap = nullptr;
    uint32_t* bits = nullptr;  // 0x00RRGGBB, row after row
    // Also a 0x00RRGGBB word; ColourOfWord converts it for the platform calls.
    uint32_t key = 0;
    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image()
    {
        if (bitmap) DeleteObject(bitmap);
    }
};

TChangeLink::~TChangeLink()
{
    // Takes the link off the list, which would otherwise go on calling a destroyed object. The
    // list's destructor does the reverse and clears Sender.
    if (Sender) Sender->UnRegisterChanges(this);
}

TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner) {}

TCustomImageList::~TCustomImageList()
{
    for (TChangeLink* l : links_) l->Sender = nullptr;
    if (handle_) ImageList_Destroy(handle_);
}

// The platform's list is made at the first request and filled from images_; from then on Change
// keeps it in step. Null is returned if it cannot be made.
HIMAGELIST TCustomImageList::GetHandle()
{
    if (!handle_) {
        handle_ = ImageList_Create(width_, height_, ILC_COLOR24 | ILC_MASK, GetCount(), 4);
        SyncHandle();
    }
    return handle_;
}

void TCustomImageList::SyncHandle()
{
    if (!handle_) return;
    // A new size empties the platform's list too; then it takes every picture again.
    ImageList_SetIconSize(handle_, width_, height_);
    for (const std::shared_ptr<Image>& im : images_)
        if (ImageList_AddMasked(handle_, im->bitmap, ColourOfWord(im->key)) < 0) {
            // Keeps the indexes: a picture that could not be copied shows nothing.
            uint32_t* bits = nullptr;
            HBITMAP blank = MakeDib(width_, height_, &bits);
            // A new DIB section is all zero, so with black as the mask colour the whole picture is
            // transparent.
            ImageList_AddMasked(handle_, blank, RGB(0, 0, 0));
            if (blank) DeleteObject(blank);
        }
}

void TCustomImageList::SetWidth(int w)
{
    if (w == width_ || w <= 0) return;
    width_ = w;
    // Images are made at the list's size, so the old ones no longer fit. The new width is set
    // before this because Clear leads to SyncHandle, which passes it to the platform's list.
    Clear();
}

void TCustomImageList::SetHeight(int h)
{
    if (h == height_ || h <= 0) return;
    height_ = h;
    Clear();
}

// Builds one image in three steps: copy the picture, work out which pixels are masked, then find a
// key colour and write it into those. The masking comes from maskColor with useColour, else from
// the mask bitmap, else the whole picture shows. If no DIB section can be made, the image has a
// null bitmap but still takes its place in the list.
std::shared_ptr<TCustomImageList::Image> TCustomImageList::MakeImage(TBitmap* image, TBitmap* mask,
                                                                    TColor maskColor, bool useColour) const
{
    auto out = std::make_shared<Image>();
    out->bitmap = MakeDib(width_, height_, &out->bits);
    if (!out->bitmap) return out;
    size_t count = size_t(width_) * size_t(height_);
    // Pixels the picture does not cover are masked.
    std::vector<uint8_t> masked(count, 1);
    if (image && !image->Empty()) {
        // A larger picture is cut to the list's size; a smaller one leaves the rest masked.
        int w = std::min(width_, image->GetWidth()), h = std::min(height_, image->GetHeight());
        {
            MemoryDC m(out->bitmap);
            BitBlt(m.Get(), 0, 0, w, h, image->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
        }
        // Stays null when there is no usable mask, which selects the last branch of the loop
        // below.
        uint32_t* maskBits = nullptr;
        HBITMAP maskDib = nullptr;
        if (!useColour && mask && !mask->Empty() && (maskDib = MakeDib(width_, height_, &maskBits))) {
            MemoryDC m(maskDib);
            // Black means shown, so the parts of the picture that a smaller mask does not reach
            // stay visible.
            PatBlt(m.Get(), 0, 0, width_, height_, BLACKNESS);
            BitBlt(m.Get(), 0, 0, std::min(width_, mask->GetWidth()), std::min(height_, mask->GetHeight()),
                   mask->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
        }
        uint32_t colourKey = WordOf(ColorToRGB(maskColor == clDefault ? image->GetTransparentColor() : maskColor));
        for (int y = 0; y < h; ++y) {
            const size_t row = size_t(y) * size_t(width_);
            uint8_t* m = masked.data() + row;
            const uint32_t* px = out->bits + row;
            if (useColour) {
                // The top byte of a word carries no colour, so it is left out of each comparison.
                for (int x = 0; x < w; ++x) m[x] = (px[x] & 0xFFFFFF) == colourKey;
            } else if (maskBits) {
                const uint32_t* mb = maskBits + row;
                for (int x = 0; x < w; ++x) m[x] = (mb[x] & 0xFFFFFF) == 0xFFFFFF;  // white marks transparent
            } else {
                std::fill(m, m + w, uint8_t(0));
            }
        }
        if (maskDib) DeleteObject(maskDib);
        out->key = colourKey;
    }
    // The key must be no colour of a shown pixel. Pictures are runs of few
    // colours: a pixel like the one before adds nothing to the set.
    std::unordered_set<uint32_t> shown;
    // No 24-bit colour has this value, so the first shown pixel is always entered.
    uint32_t last = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i)
        if (!masked[i]) {
            const uint32_t p = out->bits[i] & 0xFFFFFF;
            if (p != last) shown.insert(last = p);
        }
    // With useColour all pixels of that colour are masked, so it can be the key itself. Otherwise
    // the search starts at 0xFF00FF and counts up past the colours in use: if that one is shown,
    // 0xFF0100 is tried next.
    if (!useColour || shown.count(out->key)) {
        out->key = 0xFF00FF;
        while (shown.count(out->key)) out->key = (out->key + 1) & 0xFFFFFF;
    }
    for (size_t i = 0; i < count; ++i)
        if (masked[i]) out->bits[i] = out->key;
    return out;
}

int TCustomImageList::Add(TBitmap* image, TBitmap* mask)
{
    images_.push_back(MakeImage(image, mask, clNone, false));
    Change();
    return GetCount() - 1;
}

int TCustomImageList::AddMasked(TBitmap* image, TColor maskColor)
{
    images_.push_back(MakeImage(image, nullptr, maskColor, true));
    Change();
    return GetCount() - 1;
}

void TCustomImageList::Replace(int index, TBitmap* image, TBitmap* mask)
{
    // Replacing throws on a bad index, whereas Delete, GetBitmap and Draw ignore it.
    if (index < 0 || index >= GetCount()) throw std::out_of_range("Invalid image list index");
    images_[size_t(index)] = MakeImage(image, mask, clNone, false);
    Change();
}

void TCustomImageList::ReplaceMasked(int index, TBitmap* image, TColor maskColor)
{
    if (index < 0 || index >= GetCount()) throw std::out_of_range("Invalid image list index");
    images_[size_t(index)] = MakeImage(image, nullptr, maskColor, true);
    Change();
}

void TCustomImageList::Delete(int index)
{
    if (index < 0 || index >= GetCount()) return;
    images_.erase(images_.begin() + index);
    Change();
}

void TCustomImageList::Clear()
{
    images_.clear();
    Change();
}

void TCustomImageList::GetBitmap(int index, TBitmap* image)
{
    if (!image || index < 0 || index >= GetCount()) return;
    const Image& im = *images_[size_t(index)];
    // SetSize keeps old pixels of the target, so the black fill below is needed to clear them.
    image->SetSize(width_, height_);
    HDC dest = image->GetCanvas()->GetHandle();
    // Masked pixels come out black.
    PatBlt(dest, 0, 0, width_, height_, BLACKNESS);
    MemoryDC m(im.bitmap);
    // An image without a bitmap gives a null context, and the target then stays black.
    if (m.Get()) TransparentBlt(dest, 0, 0, width_, height_, m.Get(), 0, 0, width_, height_, ColourOfWord(im.key));
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled)
{
    if (!canvas || index < 0 || index >= GetCount()) return;
    const Image& im = *images_[size_t(index)];
    HDC dest = canvas->GetHandle();
    if (!dest || !im.bitmap) return;
    HBITMAP source = im.bitmap;
    HBITMAP greyed = nullptr;
    if (!enabled) {
        // Grey levels lightened towards white; no blit does this.
        uint32_t* bits = nullptr;
        greyed = MakeDib(width_, height_, &bits);
        if (!greyed) return;
        size_t count = size_t(width_) * size_t(height_);
        for (size_t i = 0; i < count; ++i) {
            uint32_t p = im.bits[i] & 0xFFFFFF;
            if (p == im.key) {
                // Masked pixels keep the key so that the blit still skips them.
                bits[i] = p;
                continue;
            }
            // Maps grey 0..255 to 128..255: black becomes 128, and white 128 + 127 = 255.
            uint32_t g = uint32_t(128 + GreyOf(p) / 2);
            uint32_t v = (g << 16) | (g << 8) | g;
            // A computed grey may happen to equal the key and would turn transparent; flipping the
            // lowest blue bit avoids that. With key 0x808080, black gives 0x808080 and is stored
            // as 0x808081.
            bits[i] = v == im.key ? v ^ 1 : v;
        }
        source = greyed;
    }
    {
        // The block releases the source from its context before greyed is deleted.
        MemoryDC m(source);
        if (m.Get()) TransparentBlt(dest, x, y, width_, height_, m.Get(), 0, 0, width_, height_, ColourOfWord(im.key));
    }
    if (greyed) DeleteObject(greyed);
}

void TCustomImageList::RegisterChanges(TChangeLink* link)
{
    if (!link) return;
    // A link follows one list at a time, so its former list drops it first. Registering twice with
    // the same list adds it only once.
    if (link->Sender && link->Sender != this) link->Sender->UnRegisterChanges(link);
    link->Sender = this;
    if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* link)
{
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
    // Sender is cleared only if it names this list, so a link that follows another list keeps its
    // connection.
    if (link && link->Sender == this) link->Sender = nullptr;
}

void TCustomImageList::EndUpdate()
{
    // Updates nest: only the outermost end reports, once, and only if something changed meanwhile.
    // A surplus call does not take the count below 0.
    if (updating_ > 0) --updating_;
    if (updating_ == 0 && changed_) Change();
}

void TCustomImageList::Change()
{
    if (updating_ > 0) {
        changed_ = true;
        return;
    }
    changed_ = false;
    // Rebuilds the platform's list before anyone is told, so links and OnChange already find the
    // new pictures there. Every change copies all images again, which makes grouping many changes
    // in one update worthwhile.
    SyncHandle();
    // Walks a copy, since a link's Change may register or unregister links and so alter links_
    // during the loop.
    for (TChangeLink* l : std::vector<TChangeLink*>(links_)) l->Change();
    if (OnChange) OnChange(this);
}
