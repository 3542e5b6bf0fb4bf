// Fonts, pens, brushes, canvas, bitmaps, pictures and image lists. Copies
// between images (bitmap drawing, image lists, cut text) work on the images
// behind the device contexts.
#include "vcl_graphics.h"
#include "gdi_internal.h"
#include "path.h"
#include "window_internal.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <stdexcept>

namespace {

// Wraps the window system's drawing objects in classes that own them and rebuild them on demand. A
// font or brush drops its handle when a property behind it changes and makes a new one when next
// asked; a canvas selects the font and colours into its device context just before drawing text. A
// bitmap keeps a memory context and lends it to its canvas. Copies work on the QImage behind a
// context: Blit and the image lists paint on it inside the drawable region, then report the
// touched area. Teardown deselects bitmaps and canvas fonts from a context before the bitmap or
// context is deleted.
QRgb ToRgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Shows on the window what was drawn on its image.
void Shown(HDC dc, const QRect& r)
{
    if (dc) winimpl::Touched(dc, r);
}

// Copies src (part srcRect, scaled to dest) onto the context's image,
// clipped to its paint region; with a key colour those pixels are left out,
// greyed turns the copy into grey levels.
void Blit(HDC dc, const QRect& dest, const QImage& src, const QRect& srcRect, bool keyed = false, QRgb key = 0,
          bool greyed = false)
{
    QImage* target = winimpl::TargetOf(dc);
    if (!target || src.isNull() || dest.isEmpty()) return;
    // copy() takes the pixels out before the target is painted, so a context can be copied onto
    // itself with overlapping areas. ARGB32 gives the loop below 32-bit pixels with an alpha byte.
    QImage part = src.copy(srcRect).convertToFormat(QImage::Format_ARGB32);
    // Scaling comes before the key test. By default scaled() picks the nearest pixel instead of
    // blending, so key-coloured pixels keep their exact colour and still match.
    if (part.size() != dest.size()) part = part.scaled(dest.size());
    for (int y = 0; y < part.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
        for (int x = 0; x < part.width(); ++x) {
            QRgb p = line[x];
            // Only the low 24 bits count: the alpha byte of a stored pixel need not agree with
            // that of the key.
            if (keyed && (p & 0xFFFFFF) == (key & 0xFFFFFF)) {
                // Alpha 0 makes drawImage leave the target's pixel as it was.
                line[x] = 0;
                continue;
            }
            if (greyed) {
                int g = 128 + qGray(p) / 2;
                p = qRgb(g, g, g);
            }
            // The remaining pixels are made opaque, whatever alpha byte the source held, so they
            // replace the target instead of blending with it.
            line[x] = p | 0xFF000000;
        }
    }
    QPainter p(target);
    p.setClipRegion(winimpl::DrawableRegion(dc));
    p.drawImage(dest.topLeft(), part);
    // The painter has to let go of the image before the window is told to show it.
    p.end();
    Shown(dc, dest);
}

// Returns a QImage that shares its pixels until one side is written to, so it keeps the present
// picture even if the context is drawn on or gets another bitmap later. Null when the context has
// no image.
QImage ImageOf(HDC dc)
{
    QImage* img = winimpl::TargetOf(dc);
    return img ? *img : QImage();
}

}  // namespace

// ---- TFont ----

TFont::TFont() : name_("Tahoma") {}

TFont::~TFont()
{
    if (handle_) DeleteObject(handle_);
}

// Copies the properties but not the handle: each font makes and deletes its own.
void TFont::Assign(const TFont& o)
{
    name_ = o.name_;
    height_ = o.height_;
    color_ = o.color_;
    style_ = o.style_;
    charset_ = o.charset_;
    Touch();
}

// Made on first use and kept until Touch. The font owns the handle: callers must not delete it,
// nor keep it beyond the next change of the font.
HFONT TFont::GetHandle() const
{
    if (!handle_)
        handle_ = CreateFontA(height_, 0, 0, 0, style_.Contains(fsBold) ? FW_BOLD : FW_NORMAL, style_.Contains(fsItalic),
                              style_.Contains(fsUnderline), style_.Contains(fsStrikeOut), charset_, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, name_.c_str());
    return handle_;
}

// For changes that are part of the font handle: the old one is deleted, and GetHandle builds the
// next from the new values. Colour is not part of the handle, so SetColor calls Changed alone.
void TFont::Touch()
{
    if (handle_) {
        DeleteObject(handle_);
        handle_ = nullptr;
    }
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
// Points become pixels at 96 per inch, 36 being half the divisor for rounding: 10 points give (960
// + 36) / 72 = 13, stored as -13. In CreateFont a negative height means the height of the
// characters, without the leading above them.
void TFont::SetSize(int points) { SetHeight(-(points * 96 + 36) / 72); }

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

// Negative widths are stored as 0. Like the other pen setters this reports a change even when the
// value stays the same.
void TPen::SetWidth(int w)
{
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

// Must follow a change of colour or style, since GetHandle returns a kept handle without comparing
// it with the properties.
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

// Null for a clear brush, so the fills test for bsClear before they use it. Other styles get a
// solid brush. The brush keeps ownership of the handle.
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
    // A new colour on a clear brush would show nothing, so it turns the brush solid.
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

// Puts the context's former font back, so that the context is not left holding this canvas's font.
TCanvas::~TCanvas() { SetHandle(nullptr); }

// Asks CreateHandle for a context when none is set. The result may still be null, which Prepare
// reports as false.
HDC TCanvas::GetHandle()
{
    if (!dc_) CreateHandle();
    return dc_;
}

// The canvas does not delete the context it leaves; it only undoes its own font selection there.
// Null detaches the canvas.
void TCanvas::SetHandle(HDC dc)
{
    if (dc_ == dc) return;
    if (dc_ && savedFont_) SelectObject(dc_, savedFont_);
    savedFont_ = nullptr;
    dc_ = dc;
}

// Makes the context ready for one drawing call. Text settings are sent anew each time, so changes
// to Font or Brush since the last call take effect without the canvas watching them.
bool TCanvas::Prepare(bool forText)
{
    HDC dc = GetHandle();
    if (!dc) return false;
    if (forText) {
        HGDIOBJ old = SelectObject(dc, Font->GetHandle());
        // Only the first font replaced is the context's own. Later ones are fonts this canvas
        // selected, and saving one would make SetHandle put back the wrong font.
        if (!savedFont_) savedFont_ = old;
        SetTextColor(dc, ColorToRGB(Font->GetColor()));
        SetBkColor(dc, ColorToRGB(Brush->GetColor()));
        // With a clear brush the text leaves its background alone; otherwise the cells behind the
        // letters take the brush colour.
        SetBkMode(dc, Brush->GetStyle() == bsClear ? TRANSPARENT : OPAQUE);
    }
    return true;
}

void TCanvas::FillRect(const TRect& r)
{
    if (!Prepare(false) || Brush->GetStyle() == bsClear) return;
    ::FillRect(dc_, &r, Brush->GetHandle());
}

// Draws the outline with the brush, not the pen, one pixel wide and inside the rectangle.
void TCanvas::FrameRect(const TRect& r)
{
    if (!Prepare(false) || Brush->GetStyle() == bsClear || r.right <= r.left || r.bottom <= r.top) return;
    HBRUSH b = Brush->GetHandle();
    // Right and bottom are exclusive. For 0, 0, 10, 5 the bottom strip is row 4 and the right
    // strip is column 9.
    RECT sides[4] = {{r.left, r.top, r.right, r.top + 1},
                     {r.left, r.bottom - 1, r.right, r.bottom},
                     {r.left, r.top, r.left + 1, r.bottom},
                     {r.right - 1, r.top, r.right, r.bottom}};
    for (const RECT& s : sides) ::FillRect(dc_, &s, b);
}

void TCanvas::TextOut(int x, int y, const AnsiString& text)
{
    if (!Prepare(true)) return;
    TextOutA(dc_, x, y, text.c_str(), text.Length());
    SIZE s{};
    GetTextExtentPoint32A(dc_, text.c_str(), text.Length(), &s);
    // The pen position moves to the right end of the text and stays at its top: text 30 wide drawn
    // at 5, 8 leaves it at 35, 8.
    penPos_ = TPoint(x + s.cx, y);
}

void TCanvas::TextRect(const TRect& r, int x, int y, const AnsiString& text)
{
    if (!Prepare(true) || r.Width() <= 0 || r.Height() <= 0) return;
    // The text is drawn on a copy of the rectangle and copied back, so
    // nothing lands outside it.
    HDC mem = CreateCompatibleDC(dc_);
    HBITMAP bmp = CreateCompatibleBitmap(dc_, r.Width(), r.Height());
    // Either creation may fail alone, so whichever succeeded is released.
    if (!mem || !bmp) {
        if (bmp) DeleteObject(bmp);
        if (mem) DeleteDC(mem);
        return;
    }
    HGDIOBJ oldBmp = SelectObject(mem, bmp);
    QRect qr(r.left, r.top, r.Width(), r.Height());
    QImage* memImage = winimpl::TargetOf(mem);
    QImage* target = winimpl::TargetOf(dc_);
    // Starts from what is already on the target, because with a clear brush the background has to
    // show between the letters after the copy back.
    if (memImage && target) {
        QPainter p(memImage);
        p.drawImage(QPoint(0, 0), *target, qr);
    }
    // The scratch context starts with its own settings, so the font, colours and background mode
    // that Prepare set on dc_ are set again here.
    HGDIOBJ oldFont = SelectObject(mem, Font->GetHandle());
    SetTextColor(mem, ColorToRGB(Font->GetColor()));
    SetBkColor(mem, ColorToRGB(Brush->GetColor()));
    SetBkMode(mem, Brush->GetStyle() == bsClear ? TRANSPARENT : OPAQUE);
    if (Brush->GetStyle() != bsClear) {
        RECT all{0, 0, r.Width(), r.Height()};
        ::FillRect(mem, &all, Brush->GetHandle());
    }
    // The rectangle's corner is 0, 0 in the scratch image: for text at x 25 in a rectangle
    // starting at 20, drawing starts at 5.
    TextOutA(mem, x - r.left, y - r.top, text.c_str(), text.Length());
    if (memImage) Blit(dc_, qr, *memImage, QRect(0, 0, r.Width(), r.Height()));
    // The font and bitmap are deselected first: a bitmap must not be deleted while a context holds
    // it, and the font's handle lives on in Font.
    SelectObject(mem, oldFont);
    SelectObject(mem, oldBmp);
    DeleteObject(bmp);
    DeleteDC(mem);
}

TSize TCanvas::TextExtent(const AnsiString& text)
{
    SIZE s{0, 0};
    if (Prepare(true)) GetTextExtentPoint32A(dc_, text.c_str(), text.Length(), &s);
    return TSize(s);
}

// The graphic does the drawing and gets this canvas back as its target; for a bitmap that leads
// through TBitmap::Draw to Blit.
void TCanvas::Draw(int x, int y, TGraphic* graphic)
{
    if (graphic && Prepare(false)) graphic->Draw(this, x, y);
}

// When the two rectangles differ in size, Blit scales the source part to fit dest.
void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& src)
{
    if (!source || !Prepare(false)) return;
    QImage img = ImageOf(source->GetHandle());
    Blit(dc_, QRect(dest.left, dest.top, dest.Width(), dest.Height()), img,
         QRect(src.left, src.top, src.Width(), src.Height()));
}

// Returns clNone when there is no context or GetPixel finds no pixel at that point.
TColor TCanvas::Pixel(int x, int y)
{
    if (!Prepare(false)) return clNone;
    COLORREF c = GetPixel(dc_, x, y);
    return c == CLR_INVALID ? clNone : TColor(c);
}

void TCanvas::Pixel(int x, int y, TColor c)
{
    if (!Prepare(false)) return;
    // A pixel is set as a fill of one by one, with a brush of its own so that the canvas's Brush
    // stays as it is.
    RECT r{x, y, x + 1, y + 1};
    HBRUSH b = CreateSolidBrush(ColorToRGB(c));
    ::FillRect(dc_, &r, b);
    DeleteObject(b);
}

// ---- TBitmap ----

TBitmap::TBitmap() : Canvas(new TCanvas), canvas_(Canvas)
{
    // This memory context lives as long as the bitmap. The canvas only borrows it, and SetSize
    // changes the bitmap selected in it.
    dc_ = CreateCompatibleDC(nullptr);
    canvas_->SetHandle(dc_);
}

TBitmap::~TBitmap()
{
    // The order matters: the canvas takes its font out, the context gets its first bitmap back,
    // and only then can the bitmap and the context be deleted.
    canvas_->SetHandle(nullptr);
    if (oldBitmap_) SelectObject(dc_, oldBitmap_);
    if (bitmap_) DeleteObject(bitmap_);
    DeleteDC(dc_);
}

// Keeps the old picture at the top left and fills new area with white. If either side is 0 or
// less, or the bitmap cannot be made, the result is empty with both sides 0.
void TBitmap::SetSize(int w, int h)
{
    w = std::max(w, 0);
    h = std::max(h, 0);
    if (w == width_ && h == height_) return;
    HBITMAP nb = (w > 0 && h > 0) ? CreateCompatibleBitmap(dc_, w, h) : nullptr;
    // Taken before the new bitmap is selected, since afterwards the context's image is the new
    // one.
    QImage old = ImageOf(dc_);
    canvas_->SetHandle(nullptr);
    if (nb) {
        HGDIOBJ prev = SelectObject(dc_, nb);
        // Remembers only the bitmap the context was created with; on later resizes prev is our own
        // bitmap, which is deleted below.
        if (!oldBitmap_) oldBitmap_ = prev;
        if (QImage* img = winimpl::TargetOf(dc_)) {
            img->fill(Qt::white);
            if (bitmap_ && !old.isNull()) {
                QPainter p(img);
                p.drawImage(0, 0, old);
            }
        }
    } else if (oldBitmap_) {
        SelectObject(dc_, oldBitmap_);
        oldBitmap_ = nullptr;
    }
    // Safe only here, after the context has been given another bitmap.
    if (bitmap_) DeleteObject(bitmap_);
    bitmap_ = nb;
    width_ = nb ? w : 0;
    height_ = nb ? h : 0;
    canvas_->SetHandle(dc_);
    Changed();
}

void TBitmap::Assign(const TBitmap& o)
{
    if (&o == this) return;
    // Emptying first discards the old picture. Without it an equal size would return early from
    // SetSize, and old pixels would show through transparent parts of the source.
    SetSize(0, 0);
    SetSize(o.width_, o.height_);
    if (QImage* img = winimpl::TargetOf(dc_)) {
        QImage src = ImageOf(o.dc_);
        QPainter p(img);
        p.drawImage(0, 0, src);
    }
    transparent_ = o.transparent_;
    transparentColor_ = o.transparentColor_;
    Changed();
}

void TBitmap::LoadFromFile(const AnsiString& fileName)
{
    QImage loaded;
    // Thrown before anything is changed, so the bitmap keeps its picture when loading fails.
    if (!loaded.load(QString::fromStdString(NativePath(fileName))))
        throw std::runtime_error("Cannot load picture " + fileName);
    SetSize(0, 0);
    SetSize(loaded.width(), loaded.height());
    if (QImage* img = winimpl::TargetOf(dc_)) {
        QPainter p(img);
        p.drawImage(0, 0, loaded);
    }
    Changed();
}

void TBitmap::SaveToFile(const AnsiString& fileName)
{
    QImage img = ImageOf(dc_);
    QString path = QString::fromStdString(NativePath(fileName));
    // The name decides the format, in either case of letters: "a.PNG" is written as PNG. Names
    // with another ending, or with nothing before ".png", are written as BMP.
    const char* format = fileName.LowerCase().size() > 4 && fileName.LowerCase().ends_with(".png") ? "PNG" : "BMP";
    if (img.isNull() || !img.save(path, format)) throw std::runtime_error("Cannot save picture " + fileName);
}

// Unless a colour was set, the bottom left pixel counts as the transparent one. An empty bitmap
// has no such pixel and gives clDefault.
TColor TBitmap::GetTransparentColor() const
{
    if (transparentColor_ != clDefault) return transparentColor_;
    if (Empty()) return clDefault;
    COLORREF c = GetPixel(dc_, 0, height_ - 1);
    return TColor(c);
}

void TBitmap::Draw(TCanvas* canvas, int x, int y)
{
    if (!canvas || Empty()) return;
    QImage src = ImageOf(dc_);
    Blit(canvas->GetHandle(), QRect(x, y, width_, height_), src, QRect(0, 0, width_, height_), transparent_,
         ToRgb(ColorToRGB(GetTransparentColor())));
}

// ---- TPicture ----

TPicture::TPicture() : Bitmap(new TBitmap), bitmap_(Bitmap)
{
    // Changes of the bitmap, from loading or resizing for example, are passed on as changes of the
    // picture, so the methods below need not report them.
    bitmap_->OnChange = [this](TObject*) { Changed(); };
}

TPicture::~TPicture() = default;

void TPicture::LoadFromFile(const AnsiString& fileName) { bitmap_->LoadFromFile(fileName); }

// Null empties the picture.
void TPicture::Assign(const TPicture* other)
{
    if (other) bitmap_->Assign(*other->bitmap_);
    else bitmap_->SetSize(0, 0);
}

// ---- Image lists ----

struct TCustomImageList::Image {
    QImage pixels;  // ARGB32; transparent pixels have alpha 0
};

// Link and list point at each other, so whichever is destroyed first clears the other's pointer;
// the list's destructor does its half.
TChangeLink::~TChangeLink()
{
    if (Sender) Sender->UnRegisterChanges(this);
}

TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner) {}

TCustomImageList::~TCustomImageList()
{
    for (TChangeLink* l : links_) l->Sender = nullptr;
}

// The stored images have the old size, so a real change of size empties the list. The same holds
// for SetHeight.
void TCustomImageList::SetWidth(int w)
{
    if (w == width_ || w <= 0) return;
    width_ = w;
    Clear();
}

void TCustomImageList::SetHeight(int h)
{
    if (h == height_ || h <= 0) return;
    height_ = h;
    Clear();
}

// Cuts the bitmap to one list image from its top left corner. A larger bitmap is cropped, a
// smaller one leaves the rest transparent, and an empty or null one gives a fully transparent
// image.
TCustomImageList::Image TCustomImageList::MakeImage(TBitmap* image, TBitmap* mask, TColor maskColor,
                                                    bool useColour) const
{
    Image out;
    out.pixels = QImage(width_, height_, QImage::Format_ARGB32);
    out.pixels.fill(0);
    if (!image || image->Empty()) return out;
    QImage src = ImageOf(image->GetCanvas()->GetHandle()).convertToFormat(QImage::Format_ARGB32);
    // With no mask this stays null, and the loop then keeps the pixels opaque.
    QImage m = mask && !mask->Empty() ? ImageOf(mask->GetCanvas()->GetHandle()) : QImage();
    QRgb key = ToRgb(ColorToRGB(maskColor == clDefault ? image->GetTransparentColor() : maskColor));
    for (int y = 0; y < height_ && y < src.height(); ++y) {
        for (int x = 0; x < width_ && x < src.width(); ++x) {
            QRgb p = src.pixel(x, y);
            bool transparent = false;
            // With useColour the key colour alone decides. Otherwise white in the mask means
            // transparent, and pixels beyond the mask's edge stay opaque.
            if (useColour) transparent = (p & 0xFFFFFF) == (key & 0xFFFFFF);
            else if (!m.isNull() && x < m.width() && y < m.height()) transparent = (m.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
            out.pixels.setPixel(x, y, transparent ? 0 : (p | 0xFF000000));
        }
    }
    return out;
}

int TCustomImageList::Add(TBitmap* image, TBitmap* mask)
{
    images_.push_back(std::make_shared<Image>(MakeImage(image, mask, clNone, false)));
    Change();
    return GetCount() - 1;
}

// With clDefault as maskColor the bitmap's own transparent colour is used, by default its bottom
// left pixel.
int TCustomImageList::AddMasked(TBitmap* image, TColor maskColor)
{
    images_.push_back(std::make_shared<Image>(MakeImage(image, nullptr, maskColor, true)));
    Change();
    return GetCount() - 1;
}

void TCustomImageList::Replace(int index, TBitmap* image, TBitmap* mask)
{
    if (index < 0 || index >= GetCount()) throw std::out_of_range("Invalid image list index");
    *images_[size_t(index)] = MakeImage(image, mask, clNone, false);
    Change();
}

void TCustomImageList::ReplaceMasked(int index, TBitmap* image, TColor maskColor)
{
    if (index < 0 || index >= GetCount()) throw std::out_of_range("Invalid image list index");
    *images_[size_t(index)] = MakeImage(image, nullptr, maskColor, true);
    Change();
}

// Ignores an invalid index, whereas Replace and ReplaceMasked throw.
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
    image->SetSize(width_, height_);
    QImage* img = winimpl::TargetOf(image->GetCanvas()->GetHandle());
    if (!img) return;
    // Transparent parts of the list image come out black in the bitmap.
    img->fill(Qt::black);
    QPainter p(img);
    p.drawImage(0, 0, images_[size_t(index)]->pixels);
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled)
{
    if (!canvas || index < 0 || index >= GetCount()) return;
    const QImage& src = images_[size_t(index)]->pixels;
    HDC dc = canvas->GetHandle();
    QImage* target = winimpl::TargetOf(dc);
    if (!target) return;
    // Shares pixels with the stored image until the first setPixel below, which gives draw its own
    // copy; the list's image is never greyed itself.
    QImage draw = src;
    if (!enabled) {
        for (int yy = 0; yy < draw.height(); ++yy)
            for (int xx = 0; xx < draw.width(); ++xx) {
                QRgb p = draw.pixel(xx, yy);
                if (qAlpha(p) == 0) continue;
                // Lifts the grey into the upper half of the range so disabled images look pale:
                // black 0 becomes 128, white 255 becomes 128 + 127 = 255.
                int g = 128 + qGray(p) / 2;
                draw.setPixel(xx, yy, qRgba(g, g, g, 255));
            }
    }
    QPainter p(target);
    p.setClipRegion(winimpl::DrawableRegion(dc));
    p.drawImage(x, y, draw);
    p.end();
    Shown(dc, QRect(x, y, width_, height_));
}

// A link belongs to one list at a time, so it leaves its former list first. Registering it twice
// with the same list adds it once.
void TCustomImageList::RegisterChanges(TChangeLink* link)
{
    if (!link) return;
    if (link->Sender && link->Sender != this) link->Sender->UnRegisterChanges(link);
    link->Sender = this;
    if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* link)
{
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
    if (link && link->Sender == this) link->Sender = nullptr;
}

// Changes held back during an update are reported once, when the count returns to 0. Nested
// updates therefore report only at the outermost end.
void TCustomImageList::EndUpdate()
{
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
    // Goes over a copy, because a link's handler may register or unregister links and so alter
    // links_ during the loop.
    for (TChangeLink* l : std::vector<TChangeLink*>(links_)) l->Change();
    if (OnChange) OnChange(this);
}
