// Device contexts over QImage: the backing image of a window or a memory
// bitmap. Only fills and text here; each call paints with its own QPainter,
// clipped to the paint region, and tells the window what changed.
#include "gdi.h"
#include "gbk.h"
#include "window_internal.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>

#include <mutex>
#include <unordered_map>

// GDI objects live in a registry so a stale or foreign handle is refused.
struct HBRUSH__ {
    COLORREF colour;
};
struct HFONT__ {
    QFont font;
};
struct HBITMAP__ {
    std::shared_ptr<QImage> image;
};

namespace {

// The tag DeleteObject reads to cast an untyped handle back to the type it must free.
enum class Kind { Brush, Font, Bitmap };
std::mutex g_objectsLock;
// Keyed by address: an entry goes in when an object is created and comes out in DeleteObject
// before the memory is freed. The stock font is never entered.
std::unordered_map<void*, Kind> g_objects;

// Looks the address up without dereferencing it, so a handle already deleted can still be asked
// about.
bool Is(void* p, Kind k)
{
    std::lock_guard<std::mutex> lock(g_objectsLock);
    auto it = g_objects.find(p);
    return it != g_objects.end() && it->second == k;
}

void Register(void* p, Kind k)
{
    std::lock_guard<std::mutex> lock(g_objectsLock);
    g_objects[p] = k;
}

QFont DefaultFont()
{
    QFont f;
    f.setPixelSize(12);
    return f;
}

// The font a context starts with; a stock object that is never deleted.
HFONT SystemFont()
{
    static HFONT font = [] {
        auto* f = new HFONT__{DefaultFont()};
        return f;
    }();
    return font;
}

// A font deleted while still selected is no longer registered, so the context falls back to the
// stock font instead of reading freed memory.
const QFont& FontOf(HDC dc)
{
    return dc->font && Is(dc->font, Kind::Font) ? dc->font->font : SystemFont()->font;
}

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// A negative length means zero-terminated text. Otherwise the length counts GBK bytes, not
// characters: one two-byte character needs length 2.
QString ToQString(LPCSTR text, int length)
{
    if (!text) return QString();
    std::string_view gbk = length < 0 ? std::string_view(text) : std::string_view(text, size_t(length));
    return QString::fromStdString(GbkToUtf8(gbk));
}

// Shows what was drawn on a window's image.
void Touched(HDC dc, const QRect& r)
{
    if (dc->window && dc->window->widget) dc->window->widget->update(r);
}

// Each new QPainter starts unclipped, so this must run before the first drawing call. Without a
// clip the whole image can be painted.
void Prepare(HDC dc, QPainter& p)
{
    if (dc->clip) p.setClipRegion(*dc->clip);
}

}  // namespace

// Destroying the clip's unique_ptr needs the full QRegion type, which is included here.
HDC__::HDC__() = default;
HDC__::~HDC__() = default;

namespace winimpl {

HDC MakeWindowDC(const std::shared_ptr<Window>& window, const QRegion* clip)
{
    HDC dc = new HDC__;
    dc->window = window;
    // Copied, so the caller's region need not outlive the context.
    if (clip) dc->clip = std::make_unique<QRegion>(*clip);
    return dc;
}

void FreeDC(HDC dc) { delete dc; }

// The window's image comes first, then a selected bitmap that is still registered, then the
// context's own image. A null QImage is refused because QPainter cannot paint on it.
QImage* TargetOf(HDC dc)
{
    if (!dc) return nullptr;
    QImage* img = nullptr;
    if (dc->window) img = dc->window->image.get();
    else if (dc->bitmap && Is(dc->bitmap, Kind::Bitmap)) img = dc->bitmap->image.get();
    else img = dc->ownImage.get();
    return img && !img->isNull() ? img : nullptr;
}

}  // namespace winimpl

using winimpl::TargetOf;

HBRUSH CreateSolidBrush(COLORREF colour)
{
    auto* b = new HBRUSH__{colour & 0xFFFFFF};
    Register(b, Kind::Brush);
    return b;
}

HFONT CreateFontA(int height, int, int, int, int weight, DWORD italic, DWORD underline, DWORD strikeOut, DWORD,
                  DWORD, DWORD, DWORD, DWORD, LPCSTR face)
{
    winimpl::EnsureApp();  // fonts need the application
    auto* f = new HFONT__;
    if (face && *face) f->font.setFamily(QString::fromStdString(GbkToUtf8(face)));
    // The sign is dropped, so -16 and 16 both give 16 pixels; 0 gives 12, the size of DefaultFont.
    f->font.setPixelSize(height == 0 ? 12 : (height < 0 ? -height : height));
    if (weight > 0) f->font.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    f->font.setItalic(italic != 0);
    f->font.setUnderline(underline != 0);
    f->font.setStrikeOut(strikeOut != 0);
    Register(f, Kind::Font);
    return f;
}

BOOL DeleteObject(HGDIOBJ object)
{
    Kind k;
    {
        std::lock_guard<std::mutex> lock(g_objectsLock);
        auto it = g_objects.find(object);
        if (it == g_objects.end()) return FALSE;
        k = it->second;
        // Erased under the lock before the delete, so of two calls with the same handle only one
        // frees the object.
        g_objects.erase(it);
    }
    switch (k) {
    case Kind::Brush: delete static_cast<HBRUSH>(object); break;
    case Kind::Font: delete static_cast<HFONT>(object); break;
    case Kind::Bitmap: delete static_cast<HBITMAP>(object); break;
    }
    return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    if (!dc || !object) return nullptr;
    if (object == SystemFont() || Is(object, Kind::Font)) {
        // A null font field stands for the stock font, which is returned as a real handle so that
        // the caller can select it back.
        HFONT old = dc->font ? dc->font : SystemFont();
        dc->font = object == SystemFont() ? nullptr : static_cast<HFONT>(object);
        return old;
    }
    // A window context keeps its window's image and takes no bitmap. The first bitmap selected
    // returns null, since the context's own image has no handle.
    if (Is(object, Kind::Bitmap) && !dc->window) {
        HBITMAP old = dc->bitmap;
        dc->bitmap = static_cast<HBITMAP>(object);
        return old ? static_cast<HGDIOBJ>(old) : nullptr;
    }
    return nullptr;
}

HDC CreateCompatibleDC(HDC)
{
    winimpl::EnsureApp();  // fonts need the application
    HDC dc = new HDC__;
    // One pixel gives drawing a valid target until a bitmap is selected.
    dc->ownImage = std::make_shared<QImage>(1, 1, QImage::Format_RGB32);
    dc->ownImage->fill(Qt::white);
    return dc;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height)
{
    if (width <= 0 || height <= 0) return nullptr;
    auto img = std::make_shared<QImage>(width, height, QImage::Format_RGB32);
    // QImage reports a failed allocation as a null image, not by an exception.
    if (img->isNull()) return nullptr;
    img->fill(Qt::black);
    auto* b = new HBITMAP__{img};
    Register(b, Kind::Bitmap);
    return b;
}

BOOL DeleteDC(HDC dc)
{
    // Window contexts are refused here; they are released through FreeDC.
    if (!dc || dc->window) return FALSE;
    delete dc;
    return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    QImage* img = TargetOf(dc);
    if (!img || !rect || !Is(brush, Kind::Brush)) return 0;
    // RECT excludes its right and bottom edges while a QRect built from two points includes them:
    // left 10 and right 20 cover columns 10 to 19. Equal edges give an empty rectangle, which
    // counts as success.
    QRect r(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1));
    if (r.isEmpty()) return 1;
    {
        // The inner block ends this painter before the window is told to repaint.
        QPainter p(img);
        Prepare(dc, p);
        p.fillRect(r, ToQColor(brush->colour));
    }
    Touched(dc, r);
    return 1;
}

COLORREF SetTextColor(HDC dc, COLORREF colour)
{
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->textColour;
    dc->textColour = colour & 0xFFFFFF;
    return old;
}

COLORREF SetBkColor(HDC dc, COLORREF colour)
{
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->bkColour;
    dc->bkColour = colour & 0xFFFFFF;
    return old;
}

int SetBkMode(HDC dc, int mode)
{
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length)
{
    QImage* img = TargetOf(dc);
    if (!img || !text || length < 0) return FALSE;
    QString s = ToQString(text, length);
    const QFont& font = FontOf(dc);
    QFontMetrics fm(font);
    QRect box(x, y, fm.horizontalAdvance(s), fm.height());
    {
        QPainter p(img);
        Prepare(dc, p);
        if (dc->bkMode == OPAQUE) p.fillRect(box, ToQColor(dc->bkColour));
        p.setFont(font);
        p.setPen(ToQColor(dc->textColour));
        // The caller's y is the top of the text but drawText takes the baseline: y 10 with an
        // ascent of 11 draws at 21.
        p.drawText(QPoint(x, y + fm.ascent()), s);
    }
    Touched(dc, box);
    return TRUE;
}

// Measures with the same font and metrics as TextOutA, so the size matches the box painted there.
// Empty text has width 0 and a full line's height.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE* size)
{
    if (!dc || !text || !size || length < 0) return FALSE;
    QFontMetrics fm(FontOf(dc));
    QString s = ToQString(text, length);
    *size = SIZE{fm.horizontalAdvance(s), fm.height()};
    return TRUE;
}

COLORREF GetPixel(HDC dc, int x, int y)
{
    QImage* img = TargetOf(dc);
    // Points outside the image give CLR_INVALID; the context's clip plays no part in reading.
    if (!img || !img->rect().contains(x, y)) return CLR_INVALID;
    QRgb c = img->pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}
