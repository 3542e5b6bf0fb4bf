// Class library graphics: fonts, pens and brushes as objects with change
// notification, the canvas over a device context, bitmaps, pictures and
// image lists. The canvas selects its font and colours into the context
// before each call, so code may mix canvas calls with direct calls on Handle.
#pragma once
#include <vector>
#include "vcl/core.h"

#include <initializer_list>
#include <memory>

class TCanvas;

// ---- Fonts, pens, brushes -----------------------------------------------------

class TGraphicsObject : public TObject {
public:
    TNotifyEvent OnChange;

protected:
    void Changed()
    {
        if (OnChange) OnChange(this);
    }
};

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
typedef Set<TFontStyle> TFontStyles;

class TFont : public TGraphicsObject {
public:
    TFont();
    ~TFont() override;
    void Assign(const TFont& other);
    // A font handle for the current attributes, owned by the font.
    HFONT GetHandle() const;

    AnsiString GetName() const { return name_; }
    void SetName(AnsiString n);
    // Pixels: negative = character height (the system's forms use -12).
    int GetHeight() const { return height_; }
    void SetHeight(int h);
    // Points at 96 pixels per inch.
    int GetSize() const;
    void SetSize(int points);
    TColor GetColor() const { return color_; }
    void SetColor(TColor c);
    TFontStyles GetStyle() const { return style_; }
    void SetStyle(TFontStyles s);
    BYTE GetCharset() const { return charset_; }
    void SetCharset(BYTE c);

    StringProperty<TFont, &TFont::GetName, &TFont::SetName> Name{this};
    Property<TFont, int, &TFont::GetHeight, &TFont::SetHeight> Height{this};
    Property<TFont, int, &TFont::GetSize, &TFont::SetSize> Size{this};
    Property<TFont, TColor, &TFont::GetColor, &TFont::SetColor> Color{this};
    Property<TFont, TFontStyles, &TFont::GetStyle, &TFont::SetStyle> Style{this};
    Property<TFont, BYTE, &TFont::GetCharset, &TFont::SetCharset> Charset{this};

private:
    void Touch();
    void FreeRetired() const;
    AnsiString name_;
    int height_ = -12;
    TColor color_ = clWindowText;
    TFontStyles style_;
    BYTE charset_ = BYTE(DEFAULT_CHARSET);
    mutable HFONT handle_ = nullptr;
    mutable std::vector<HFONT> retired_;  // replaced handles not yet deletable
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// Raster operations of the pen (R2_ codes of the device context).
enum TPenMode { pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, pmMergeNotPen,
                pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor };

// The pen's attributes; the canvas makes the device context's pen from them
// (Style as PS_ codes, Mode as SetROP2 mixes, Width 0 draws 1 pixel wide).
class TPen : public TGraphicsObject {
public:
    void Assign(const TPen& other);
    TColor GetColor() const { return color_; }
    void SetColor(TColor c);
    int GetWidth() const { return width_; }
    void SetWidth(int w);
    TPenStyle GetStyle() const { return style_; }
    void SetStyle(TPenStyle s);
    TPenMode GetMode() const { return mode_; }
    void SetMode(TPenMode m);

    Property<TPen, TColor, &TPen::GetColor, &TPen::SetColor> Color{this};
    Property<TPen, int, &TPen::GetWidth, &TPen::SetWidth> Width{this};
    Property<TPen, TPenStyle, &TPen::GetStyle, &TPen::SetStyle> Style{this};
    Property<TPen, TPenMode, &TPen::GetMode, &TPen::SetMode> Mode{this};

private:
    TColor color_ = clBlack;
    int width_ = 1;
    TPenStyle style_ = psSolid;
    TPenMode mode_ = pmCopy;
};

// The hatched styles fill solid in the brush colour: the device context has
// no hatch brushes.
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

class TBrush : public TGraphicsObject {
public:
    ~TBrush() override;
    void Assign(const TBrush& other);
    // A solid brush of the colour, owned by the brush (null for bsClear).
    HBRUSH GetHandle() const;
    TColor GetColor() const { return color_; }
    void SetColor(TColor c);
    TBrushStyle GetStyle() const { return style_; }
    void SetStyle(TBrushStyle s);

    Property<TBrush, TColor, &TBrush::GetColor, &TBrush::SetColor> Color{this};
    Property<TBrush, TBrushStyle, &TBrush::GetStyle, &TBrush::SetStyle> Style{this};

private:
    void Drop();
    TColor color_ = clWhite;
    TBrushStyle style_ = bsSolid;
    mutable HBRUSH handle_ = nullptr;
};

// ---- Graphics and bitmaps -----------------------------------------------------

class TGraphic : public TGraphicsObject {
public:
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual bool Empty() const = 0;
    virtual void LoadFromFile(const AnsiString& fileName) = 0;
    virtual void SaveToFile(const AnsiString& fileName) = 0;
    // Draws the picture with its top-left corner at (x, y).
    virtual void Draw(TCanvas* canvas, int x, int y) = 0;
    // Draws the picture scaled to the rectangle.
    virtual void StretchDraw(TCanvas* canvas, const TRect& dest) = 0;
};

// A 32-bit compatible bitmap selected into its own memory context, which its
// canvas draws on. Drawing copies with BitBlt/StretchBlt; transparent
// drawing (TransparentBlt) leaves out the pixels of TransparentColor (by
// default the bottom-left pixel).
class TBitmap : public TGraphic {
public:
    TBitmap();
    ~TBitmap() override;
    void Assign(const TBitmap& other);

    int GetWidth() const override { return width_; }
    int GetHeight() const override { return height_; }
    bool Empty() const override { return width_ == 0 || height_ == 0; }
    void SetWidth(int w) { SetSize(w, height_); }
    void SetHeight(int h) { SetSize(width_, h); }
    // Keeps what fits of the old picture; new parts are white.
    void SetSize(int w, int h);
    // BMP, PNG and the other formats Qt reads. A file that is missing or not a
    // picture throws std::runtime_error and leaves the bitmap as it was.
    void LoadFromFile(const AnsiString& fileName) override;
    void SaveToFile(const AnsiString& fileName) override;
    void Draw(TCanvas* canvas, int x, int y) override;
    void StretchDraw(TCanvas* canvas, const TRect& dest) override;

    TCanvas* GetCanvas() const { return canvas_.get(); }
    HBITMAP GetHandle() const { return bitmap_; }
    bool GetTransparent() const { return transparent_; }
    void SetTransparent(bool t) { transparent_ = t; }
    TColor GetTransparentColor() const;
    void SetTransparentColor(TColor c) { transparentColor_ = c; }

    Property<TBitmap, int, &TBitmap::GetWidth, &TBitmap::SetWidth> Width{this};
    Property<TBitmap, int, &TBitmap::GetHeight, &TBitmap::SetHeight> Height{this};
    Property<TBitmap, bool, &TBitmap::GetTransparent, &TBitmap::SetTransparent> Transparent{this};
    Property<TBitmap, TColor, &TBitmap::GetTransparentColor, &TBitmap::SetTransparentColor> TransparentColor{this};
    TCanvas* const Canvas;

private:
    // Makes b (w x h, or null for empty) the bitmap of the memory context.
    void Adopt(HBITMAP b, int w, int h);
    std::unique_ptr<TCanvas> canvas_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool transparent_ = false;
    TColor transparentColor_ = clDefault;
};

// A picture: holds a bitmap (the only kind the system loads).
class TPicture : public TGraphicsObject {
public:
    TPicture();
    ~TPicture() override;
    TBitmap* GetBitmap() const { return bitmap_.get(); }
    TGraphic* GetGraphic() const { return bitmap_->Empty() ? nullptr : bitmap_.get(); }
    void LoadFromFile(const AnsiString& fileName);
    void Assign(const TPicture* other);
    int GetWidth() const { return bitmap_->GetWidth(); }
    int GetHeight() const { return bitmap_->GetHeight(); }

    TBitmap* const Bitmap;

private:
    std::unique_ptr<TBitmap> bitmap_;
};

struct TSize : SIZE {
    TSize() : SIZE{0, 0} {}
    TSize(const SIZE& s) : SIZE(s) {}
};

// ---- Canvas ---------------------------------------------------------------------

enum TCopyMode { cmSrcCopy };
// TextRect options.
enum TTextFormatItem { tfLeft, tfCenter, tfRight, tfVerticalCenter, tfSingleLine };

class TCanvas : public TObject {
public:
    TCanvas();
    ~TCanvas() override;

    // The device context drawn on. A canvas of a control gets one when it is
    // first needed (see TControlCanvas).
    virtual HDC GetHandle();
    void SetHandle(HDC dc);
    bool HandleAllocated() const { return dc_ != nullptr; }

    void FillRect(const TRect& r);
    // A one-pixel frame in the brush colour.
    void FrameRect(const TRect& r);
    // Lines and shapes with the pen (outline) and the brush (inside); right
    // and bottom are exclusive and a line leaves out its end point, as the
    // device context draws them.
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Rectangle(int left, int top, int right, int bottom);
    void Rectangle(const TRect& r) { Rectangle(r.left, r.top, r.right, r.bottom); }
    void Ellipse(int left, int top, int right, int bottom);
    void Ellipse(const TRect& r) { Ellipse(r.left, r.top, r.right, r.bottom); }
    void RoundRect(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);
    // points[0] .. points[lastIndex]: the class library passes open arrays
    // by their last index, not their count.
    void Polyline(const TPoint* points, int lastIndex);
    void Polyline(std::initializer_list<TPoint> points) { Polyline(points.begin(), int(points.size()) - 1); }
    void Polygon(const TPoint* points, int lastIndex);
    void Polygon(std::initializer_list<TPoint> points) { Polygon(points.begin(), int(points.size()) - 1); }
    void TextOut(int x, int y, const AnsiString& text);
    // Text at (x, y) with the rectangle filled first (unless the brush is
    // clear); the text is cut at the rectangle's edges.
    void TextRect(const TRect& r, int x, int y, const AnsiString& text);
    TSize TextExtent(const AnsiString& text);
    int TextWidth(const AnsiString& text) { return TextExtent(text).cx; }
    int TextHeight(const AnsiString& text) { return TextExtent(text).cy; }
    void Draw(int x, int y, TGraphic* graphic);
    void StretchDraw(const TRect& dest, TGraphic* graphic);
    // Copies a rectangle of another canvas, scaled to dest.
    void CopyRect(const TRect& dest, TCanvas* source, const TRect& src);
    TColor Pixel(int x, int y);
    void Pixel(int x, int y, TColor c);
    // The pen position: the context's current position (kept by the canvas
    // while it has no context).
    TPoint GetPenPos() const;
    void SetPenPos(TPoint p) { MoveTo(p.x, p.y); }
    void Lock() {}
    void Unlock() {}

    HDC GetHandleProp() const { return const_cast<TCanvas*>(this)->GetHandle(); }

    TFont* const Font;
    TPen* const Pen;
    TBrush* const Brush;
    Property<TCanvas, TPoint, &TCanvas::GetPenPos, &TCanvas::SetPenPos> PenPos{this};
    Property<TCanvas, HDC, &TCanvas::GetHandleProp, &TCanvas::SetHandle> Handle{this};

protected:
    virtual void CreateHandle() {}
    HDC dc_ = nullptr;

private:
    // Selects the font and colours (text) or the pen, brush and mix (shapes)
    // into the context; false without one.
    bool Prepare(bool forText);
    bool PreparePen();
    std::unique_ptr<TFont> font_;
    std::unique_ptr<TPen> pen_;
    std::unique_ptr<TBrush> brush_;
    TPoint penPos_;
    HGDIOBJ savedFont_ = nullptr;
    // The context's pen and brush made from Pen and Brush, owned by the
    // canvas (remade when the attributes change), and what they replaced.
    HPEN pen_handle_ = nullptr;
    LOGPEN pen_made_{};
    HBRUSH brush_handle_ = nullptr;
    LOGBRUSH brush_made_{};
    HGDIOBJ savedPen_ = nullptr;
    HGDIOBJ savedBrush_ = nullptr;
};

// ---- Image lists -----------------------------------------------------------------

class TCustomImageList;
struct ImageList__;

// Registered with an image list, hears of every change of its images.
class TChangeLink : public TObject {
public:
    ~TChangeLink() override;
    TCustomImageList* Sender = nullptr;
    TNotifyEvent OnChange;
    void Change()
    {
        if (OnChange) OnChange(reinterpret_cast<TObject*>(Sender));
    }
};

enum TDrawingStyle { dsFocus, dsSelected, dsNormal, dsTransparent };
enum TImageType { itImage, itMask };

// Images of one size; Draw paints one on a canvas, leaving out its masked
// pixels (TransparentBlt with a key colour). Images of another size are cut
// or padded (masked) to the list's size.
class TCustomImageList : public TComponent {
public:
    explicit TCustomImageList(TComponent* owner);
    ~TCustomImageList() override;

    int GetCount() const { return int(images_.size()); }
    int GetWidth() const { return width_; }
    void SetWidth(int w);
    int GetHeight() const { return height_; }
    void SetHeight(int h);
    void SetCountNone(int) {}

    // A mask bitmap marks transparent pixels white; AddMasked uses a colour.
    int Add(TBitmap* image, TBitmap* mask);
    int AddMasked(TBitmap* image, TColor maskColor);
    void Replace(int index, TBitmap* image, TBitmap* mask);
    void ReplaceMasked(int index, TBitmap* image, TColor maskColor);
    void Delete(int index);
    void Clear();
    // Copies image index into the bitmap (its size becomes the list's).
    void GetBitmap(int index, TBitmap* image);
    // Disabled images are drawn greyed.
    void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true);
    void Draw(TCanvas* canvas, int x, int y, int index, TDrawingStyle, TImageType, bool enabled)
    {
        Draw(canvas, x, y, index, enabled);
    }
    void RegisterChanges(TChangeLink* link);
    void UnRegisterChanges(TChangeLink* link);
    // The pictures as the platform's image list (for controls that draw
    // them themselves), made on first use and kept in step with the list.
    ImageList__* GetHandle();
    void BeginUpdate() { ++updating_; }
    void EndUpdate();

    Property<TCustomImageList, int, &TCustomImageList::GetWidth, &TCustomImageList::SetWidth> Width{this};
    Property<TCustomImageList, int, &TCustomImageList::GetCount, &TCustomImageList::SetCountNone> Count{this};
    Property<TCustomImageList, int, &TCustomImageList::GetHeight, &TCustomImageList::SetHeight> Height{this};
    TNotifyEvent OnChange;

private:
    struct Image;
    void Change();
    void SyncHandle();
    std::shared_ptr<Image> MakeImage(TBitmap* image, TBitmap* mask, TColor maskColor, bool useColour) const;
    std::vector<std::shared_ptr<Image>> images_;
    std::vector<TChangeLink*> links_;
    int width_ = 16;
    int height_ = 16;
    int updating_ = 0;
    bool changed_ = false;
    ImageList__* handle_ = nullptr;
};

class TImageList : public TCustomImageList {
public:
    explicit TImageList(TComponent* owner) : TCustomImageList(owner) {}
};
