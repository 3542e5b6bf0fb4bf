// Device contexts over QImage: objects, selection, saved states, clipping,
// fonts and text. Pixels, lines, shapes and blits are in gdi_draw.cpp.
#include "platform/canvas/gdi_internal.h"
#include "platform/canvas/picture_formats.h"
#include "platform/base/gbk.h"
#include "platform/files/path.h"
#include "platform/testing.h"

#include <QtCore/QFileInfo>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QWidget>
#include <QtGui/private/qfont_p.h>
#include <QtGui/private/qtextengine_p.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The real type behind a registered pointer. Handles travel as HGDIOBJ, a bare void*, so this is
// what tells which cast is right, and which destructor DeleteObject must run.
enum class Kind { Pen, Brush, Font, Bitmap, Region };
std::mutex g_lock;  // guards the two registries below
// An object is entered once it is fully built and leaves in DeleteObject before its memory is
// freed, so an address found here can be read.
std::unordered_map<void*, Kind> g_objects;
// The contexts alive now: the constructor of HDC__ enters each one and its destructor takes it
// out. SelectedAnywhere walks them to see what is still in use.
std::unordered_set<HDC> g_dcs;

// Bumped whenever an object leaves the registry: what a thread has seen
// registered stays so until then.
std::atomic<uint64_t> g_forgotten{0};

// The few objects a thread asked about last. A chart checks the same two or
// three pens and its bitmap tens of thousands of times a picture; the
// registry's lock and lookup for each would cost more than the drawing.
struct KnownObjects {
    struct Entry {
        const void* object = nullptr;
        Kind kind = Kind::Pen;
    };
    // Starts at a value g_forgotten does not begin with, so a thread's first question finds the
    // numbers unequal and starts from an empty list.
    uint64_t forgotten = ~uint64_t(0);
    Entry entries[4];
    // Counts the entries written; taken modulo 4 it picks the slot to overwrite, so the fifth
    // object replaces the first.
    unsigned next = 0;
};
thread_local KnownObjects t_known;

// Tells whether p is a registered object of kind k, without reading through p, so a handle already
// deleted is merely not found. The thread's own entries are tried first and hold only while
// g_forgotten stands still; otherwise the registry is asked under its lock. g_lock must not be
// held by the caller, since a miss takes it.
bool Is(const void* p, Kind k)
{
    if (!p) return false;
    // Read before the lookup: a removal after it makes the entry stale.
    const uint64_t forgotten = g_forgotten.load(std::memory_order_acquire);
    KnownObjects& known = t_known;
    if (known.forgotten == forgotten) {
        for (const KnownObjects::Entry& e : known.entries)
            if (e.object == p) return e.kind == k;
    } else {
        // Something was deleted since these entries were written, and a new object of another kind
        // may have been given the same address. All four are dropped, as they don't tell which one
        // went.
        known = KnownObjects{};
        known.forgotten = forgotten;
    }
    Kind found;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        auto it = g_objects.find(const_cast<void*>(p));
        // A pointer that was not found is not remembered: it may be registered a moment later, and
        // registering doesn't change g_forgotten.
        if (it == g_objects.end()) return false;
        found = it->second;
    }
    known.entries[known.next++ % 4] = {p, found};
    return found == k;
}

template <class T>
T* Register(T* p, Kind k)
{
    // Comes last in the making of an object: from here on other threads can find it. The pointer
    // is handed back so that a creating function can return it in one expression.
    std::lock_guard<std::mutex> lock(g_lock);
    g_objects[p] = k;
    return p;
}

// A COLORREF holds red in its low byte, while the log writes red first: 0x0000FF comes out as
// #FF0000.
std::string Hex(COLORREF c)
{
    char b[16];
    std::snprintf(b, sizeof b, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return b;
}

// ---- Fonts ----

bool FaceIs(const char* face, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (GbkEqualNoCase(face, n)) return true;
    return false;
}

const QString kMingFace = QStringLiteral("AR PL UMing CN");

// Picks the installed family for the face a font asks for. The lists of known names come first, so
// those names are replaced even where a family of that name is installed. Other names are used if
// Qt has them, and the rest fall back to the Hei face. The choice for the Song faces is made at
// the first call and then kept for the process.
QString FamilyFor(const char* face)
{
    static const QString cjk = QStringLiteral("WenQuanYi Micro Hei");
    // Song and FangSong faces: a Ming face whose Latin letters, digits and
    // spaces are all half a Chinese character wide, as the screens are laid
    // out for (a two-character name and a four-digit month fill six cells),
    // so such texts fit their columns and space-padded columns line up.
    // Without it, the monospaced Hei cut: fixed-pitch too, but wider.
    static const QString song = QFontDatabase::hasFamily(kMingFace) ? kMingFace
                                                                     : QStringLiteral("WenQuanYi Micro Hei Mono");
    if (FaceIs(face, {"\xcb\xce\xcc\xe5", "\xd0\xc2\xcb\xce\xcc\xe5", "SimSun", "NSimSun", "\xb7\xc2\xcb\xce",
                      "\xb7\xc2\xcb\xce_GB2312", "FangSong", "FangSong_GB2312"}))
        return song;
    if (FaceIs(face, {"\xba\xda\xcc\xe5", "SimHei", "\xbf\xac\xcc\xe5", "\xbf\xac\xcc\xe5_GB2312", "KaiTi",
                      "KaiTi_GB2312", "\xc1\xa5\xca\xe9", "LiSu", "\xce\xa2\xc8\xed\xd1\xc5\xba\xda",
                      "Microsoft YaHei", "\xd3\xd7\xd4\xb2", "YouYuan"}))
        return cjk;
    if (FaceIs(face, {"Arial", "Tahoma", "Verdana", "MS Sans Serif", "Microsoft Sans Serif", "MS Shell Dlg",
                      "MS Shell Dlg 2", "System", "Segoe UI", "Helvetica"}))
        return QStringLiteral("Liberation Sans");
    if (FaceIs(face, {"Courier New", "Courier", "Fixedsys", "Terminal", "Lucida Console", "Consolas"}))
        return QStringLiteral("Liberation Mono");
    if (FaceIs(face, {"Times New Roman", "Times"})) return QStringLiteral("Liberation Serif");
    // The name is in GBK, while Qt's font database is asked in Unicode. An empty name skips the
    // question and takes the fallback.
    QString asked = QString::fromStdString(GbkToUtf8(face));
    if (!asked.isEmpty() && QFontDatabase::hasFamily(asked)) return asked;
    return cjk;
}

// What a logical font comes to: the face, the character size and the
// metrics. Finding them loads the face at each size tried, so equal fonts
// (every canvas and control asks for the same few) are worked out once; each
// font still gets a QFont of its own, so none shares state with another.
struct FontShape {
    QString family;
    int px = 12;
    bool noAntialias = false;
    int ascent = 0;
    int descent = 0;
};

// The logical font as a key: the face's characters after its end are no part
// of it.
std::string FontKey(const LOGFONTA& lf)
{
    LOGFONTA k = lf;
    // Looks at no more than the bytes before the last one, so a name without a terminator can't
    // lead it past the field. Two fonts that differ only in what was left behind the name's end
    // get the same key, as the memset below clears it.
    const size_t face = ::strnlen(k.lfFaceName, LF_FACESIZE - 1);
    std::memset(k.lfFaceName + face, 0, LF_FACESIZE - face);
    // Width, escapement, orientation and the rest are kept: a future use of
    // them must not meet a shape worked out without them.
    return std::string(reinterpret_cast<const char*>(&k), sizeof k);
}

// Sets every attribute that a logical font decides. WorkOutShape measures with it, and MakeFont
// and QtFontFor build their fonts with it, so the measured font and the drawn one agree. An
// attribute set in only one of these places would make the stored ascent and descent wrong for the
// font drawn.
void ApplyShape(QFont& q, const LOGFONTA& lf, const QString& family, int px, bool noAntialias)
{
    q.setFamilies({family});
    // A weight of 0 means the default, which is normal. The rest is held to 1 to 1000, the range
    // Qt accepts.
    q.setWeight(QFont::Weight(std::clamp(lf.lfWeight > 0 ? int(lf.lfWeight) : FW_NORMAL, 1, 1000)));
    q.setItalic(lf.lfItalic != 0);
    q.setUnderline(lf.lfUnderline != 0);
    q.setStrikeOut(lf.lfStrikeOut != 0);
    // Without kerning a letter's advance doesn't change with its neighbours, which keeps the
    // columns of figures and padded texts in place.
    q.setKerning(false);
    q.setPixelSize(px);
    // Set either way: a strategy left unset is taken from the application's
    // font, which may be a face drawn from its pictures.
    q.setStyleStrategy(noAntialias ? QFont::NoAntialias : QFont::PreferDefault);
}

// Leaves q at the size it tried, so whoever calls it must set the final size afterwards;
// WorkOutShape does so through its second ApplyShape.
int CellOf(QFont& q, int px)
{
    q.setPixelSize(px);
    QFontMetrics fm(q);
    return fm.ascent() + fm.descent();
}

// Turns a logical height into a character size in pixels and measures the face at it. A positive
// height is a cell to fit into, a negative one is the character size itself, and zero takes 12.
// This is the costly part of making a font; ShapeOf keeps its results.
FontShape WorkOutShape(const LOGFONTA& lf)
{
    FontShape s;
    s.family = FamilyFor(lf.lfFaceName);
    QFont q;
    ApplyShape(q, lf, s.family, 12, false);
    const int h = lf.lfHeight;
    if (h > 0) {
        // A cell height: the largest character size whose cell fits; the
        // rest of the cell goes to the internal leading above the letters.
        // The cell grows with the size, so the size is guessed from the
        // cell at the full height and then stepped to the largest that fits.
        int px = std::max(1, h);
        const int full = CellOf(q, px);
        if (full > h && px > 1) {
            // The cell grows about in proportion to the size, so h * h / full lands close. With h
            // 20 and a cell of 24 at size 20, the guess is 400 / 24 = 16. If 16 doesn't fit, the
            // size steps down until one does or 1 is reached; if it fits, it steps up while the
            // next one still fits and is below 20. The product is taken in 64 bits because a large
            // height squared overflows an int.
            px = std::clamp(int(int64_t(h) * h / std::max(1, full)), 1, h - 1);
            if (px > 1 && CellOf(q, px) > h) {
                do --px;
                while (px > 1 && CellOf(q, px) > h);
            } else {
                while (px + 1 < h && CellOf(q, px + 1) <= h) ++px;
            }
        }
        s.px = px;
    } else {
        // A height of -12 asks for 12 pixel characters. The cap of 2000 keeps an absurd request
        // from loading a face at that size.
        s.px = h == 0 ? 12 : std::min(-h, 2000);
    }
    // The Ming face carries drawn pictures of its characters at 11 to 16
    // pixels, the sizes screens use; those are drawn as they are, crisp and
    // in the text's own colour, as the system's Song face is (smoothed
    // outlines at those sizes come out pale and blurred).
    const bool mingPictures = s.px >= 11 && s.px <= 16 && s.family == kMingFace;
    s.noAntialias = lf.lfQuality == NONANTIALIASED_QUALITY || mingPictures;
    // Applied again because q still has the last size tried and was set up with smoothing allowed.
    // The metrics below must come from the font as it will be drawn.
    ApplyShape(q, lf, s.family, s.px, s.noAntialias);
    QFontMetrics fm(q);
    s.ascent = fm.ascent();
    s.descent = fm.descent();
    return s;
}

// The shape for a logical font, worked out once per distinct key. The entries hold only a family
// name and numbers, no QFont, so they need no clearing before the application ends. They are not
// bounded, since programs ask for few different fonts.
FontShape ShapeOf(const LOGFONTA& lf)
{
    static std::mutex lock;
    static std::unordered_map<std::string, FontShape> shapes;
    const std::string key = FontKey(lf);
    {
        std::lock_guard<std::mutex> held(lock);
        auto it = shapes.find(key);
        if (it != shapes.end()) return it->second;
    }
    // Worked out unlocked: two threads asking at once both work it out,
    // with the same result.
    FontShape s = WorkOutShape(lf);
    std::lock_guard<std::mutex> held(lock);
    // If another thread stored the shape in the meantime, emplace keeps that one and it is
    // returned. The result is copied while the lock is held.
    return shapes.emplace(key, std::move(s)).first->second;
}

// Builds a font object but doesn't enter it in the registry: the creating functions do so through
// Register, the stock fonts under their own lock. Until then Is doesn't know it and SelectObject
// refuses it.
HFONT__* MakeFont(const LOGFONTA& lf)
{
    winimpl::EnsureApp();  // fonts need the application
    static std::atomic<uint64_t> serials{0};
    auto* f = new HFONT__;
    // Serials start at 1, so the 0 a new kept painter begins with matches no font. Fonts are told
    // apart by serial and not by address, since a new font may get the address of a deleted one.
    f->serial = ++serials;
    f->logical = lf;
    // The caller may have filled the whole field. The terminator is forced here because FamilyFor
    // and GetTextFaceA read the name as a zero-ended text.
    f->logical.lfFaceName[LF_FACESIZE - 1] = 0;
    const FontShape s = ShapeOf(f->logical);
    ApplyShape(f->font, f->logical, s.family, s.px, s.noAntialias);
    const int h = lf.lfHeight;
    f->ascent = s.ascent;
    f->descent = s.descent;
    // Gives the asked cell height exactly where the face came out smaller: with h 20, ascent 14
    // and descent 4, the ascent becomes 16 and the height 20. The room goes above the letters, so
    // the baseline moves down and the descent stays.
    if (h > 0) f->ascent += std::max(0, h - (f->ascent + f->descent));
    f->height = f->ascent + f->descent;
    // The part of the cell beyond the character size: a height of 20 with 16 pixel characters
    // leaves 4. It is held at 0 for faces whose cell is smaller than their size.
    f->internalLeading = std::max(0, f->height - s.px);
    return f;
}

}  // namespace

namespace winimpl {
// Fields not listed here, such as width and escapement, stay zero, so fonts built through it
// differ in FontKey only by what is passed in.
LOGFONTA LogFont(int height, int weight, bool italic, bool underline, bool strike, DWORD charSet, DWORD quality,
                 DWORD pitch, const char* face)
{
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strike;
    lf.lfCharSet = BYTE(charSet);
    lf.lfQuality = BYTE(quality);
    lf.lfPitchAndFamily = BYTE(pitch);
    // The structure was zeroed and the last byte of the field is left out of the copy, so a name
    // that is too long is cut and still ends with a zero.
    if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}
}  // namespace winimpl

namespace {
using winimpl::LogFont;

// ---- Stock objects ----

struct Stock {
    // The order within pens and brushes is that of the stock numbers: GetStockObject uses the
    // number as the index, so the entries can't be rearranged on their own.
    HPEN__ pens[3];      // white, black, null
    HBRUSH__ brushes[6];  // white, light grey, grey, dark grey, black, null
    HFONT__* gui = nullptr;
    std::atomic<HFONT__*> fixed{nullptr};  // made when first asked for: few windows use it
    HBRUSH__ sysBrushes[25];
    HBITMAP__ bitmap;  // the 1 x 1 monochrome bitmap of a new memory context
};

// Built on first use and never destroyed, so the addresses handed out hold until the process ends.
// Everything is registered in one go once it is complete. Nothing called while it is being built
// may ask for Stocks() again, because the static is still being initialised then; that is why
// GetSysColor must stay a plain table.
Stock& Stocks()
{
    static Stock* s = [] {
        auto* st = new Stock;
        const COLORREF pc[3] = {RGB(255, 255, 255), 0, 0};
        for (int i = 0; i < 3; ++i) st->pens[i] = HPEN__{i == 2 ? PS_NULL : PS_SOLID, 1, pc[i], true};
        const COLORREF bc[6] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64), 0, 0};
        for (int i = 0; i < 6; ++i) st->brushes[i] = HBRUSH__{i == 5 ? BS_NULL : BS_SOLID, bc[i], true};
        st->gui = MakeFont(LogFont(-12, FW_NORMAL, false, false, false, GB2312_CHARSET, 0, 0, "\xcb\xce\xcc\xe5"));
        st->gui->stock = true;
        for (int i = 0; i < 25; ++i) st->sysBrushes[i] = HBRUSH__{BS_SOLID, GetSysColor(i), true};
        st->bitmap.image = std::make_shared<QImage>(1, 1, QImage::Format_RGB32);
        st->bitmap.image->fill(Qt::white);
        // Only what is reported is monochrome. The pixels are 32 bit as for other bitmaps, so
        // drawing needs no second kind of image.
        st->bitmap.bitsPixel = 1;
        std::lock_guard<std::mutex> lock(g_lock);
        for (auto& p : st->pens) g_objects[&p] = Kind::Pen;
        for (auto& b : st->brushes) g_objects[&b] = Kind::Brush;
        for (auto& b : st->sysBrushes) g_objects[&b] = Kind::Brush;
        g_objects[st->gui] = Kind::Font;
        g_objects[&st->bitmap] = Kind::Bitmap;
        return st;
    }();
    return *s;
}

HPEN DefaultPen() { return &Stocks().pens[1]; }
HBRUSH DefaultBrush() { return &Stocks().brushes[0]; }
HFONT DefaultFont() { return Stocks().gui; }

// The fixed pitch stock font, made by the first caller that wants it. It is marked and registered
// like the other stock objects, and then published for IsStock.
HFONT FixedFont()
{
    static HFONT__* made = [] {
        HFONT__* f = MakeFont(LogFont(-12, FW_NORMAL, false, false, false, ANSI_CHARSET, 0, FIXED_PITCH, "Courier New"));
        f->stock = true;
        {
            std::lock_guard<std::mutex> lock(g_lock);
            g_objects[f] = Kind::Font;
        }
        // IsStock reads this pointer instead of calling FixedFont, which would make the font just
        // to compare an address. The release pairs with its acquire, so a thread that sees the
        // pointer also sees the finished font.
        Stocks().fixed.store(f, std::memory_order_release);
        return f;
    }();
    return made;
}

// Recognises stock objects by address: those in arrays by lying within the array, the others by
// being the same pointer. Nothing is read through o, so a stale handle may be asked about.
bool IsStock(HGDIOBJ o)
{
    Stock& s = Stocks();
    auto* b = static_cast<char*>(o);
    auto in = [&](const void* first, size_t bytes) {
        auto* f = static_cast<const char*>(first);
        return b >= f && b < f + bytes;
    };
    // The fixed font's pointer is null until that font is made, so o is checked first; otherwise a
    // null handle would count as stock.
    return in(s.pens, sizeof s.pens) || in(s.brushes, sizeof s.brushes) || in(s.sysBrushes, sizeof s.sysBrushes) ||
           o == s.gui || (o && o == s.fixed.load(std::memory_order_acquire)) || o == &s.bitmap;
}

// Tells whether a context uses the object now or would get it back through RestoreDC; deleting it
// in either case would leave a dangling pointer in the context. The lock keeps contexts from going
// away during the walk, since a destructor takes its context out of g_dcs under the same lock. The
// caller must not hold g_lock.
bool SelectedAnywhere(HGDIOBJ o)
{
    std::lock_guard<std::mutex> lock(g_lock);
    for (HDC dc : g_dcs) {
        auto uses = [o](const winimpl::DcState& st) {
            return st.pen == o || st.brush == o || st.font == o || st.bitmap == o;
        };
        if (uses(dc->s)) return true;
        for (const auto& st : dc->saved)
            if (uses(st)) return true;
    }
    return false;
}

// A negative length means the text runs to its zero; otherwise exactly length bytes are read and a
// zero among them doesn't end it. A null text gives an empty string.
QString ToQString(LPCSTR text, int length)
{
    if (!text) return QString();
    std::string_view gbk = length < 0 ? std::string_view(text) : std::string_view(text, size_t(length));
    return QString::fromStdString(GbkToUtf8(gbk));
}

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// ---- Text ----

int Advance(HFONT f, const QString& s) { return QFontMetrics(f->font).horizontalAdvance(s); }

// A memo shared by threads, bounded (changing prices must not grow it without
// end: full, it starts again) and emptied before the application ends, since
// its entries hold the application's fonts.
template <class Key, class Value, class Hash>
class TextMemo {
public:
    // The clearing function is a plain pointer because qAddPostRoutine takes no argument along, so
    // each memo needs a function of its own that names it.
    TextMemo(size_t bound, void (*forgetAtEnd)()) : bound_(bound), forgetAtEnd_(forgetAtEnd) {}
    // Returns a copy and not a reference: as soon as the lock is released, another thread may fill
    // the memo and empty it.
    std::optional<Value> Find(const Key& key)
    {
        std::lock_guard<std::mutex> held(lock_);
        auto it = kept_.find(key);
        if (it == kept_.end()) return std::nullopt;
        return it->second;
    }
    void Keep(Key key, Value value)
    {
        // Registered with the first entry, and only once, so a memo never used leaves nothing to
        // do at the end. The exchange lets one thread alone see false when several keep their
        // first entry together.
        if (!hooked_.exchange(true)) qAddPostRoutine(forgetAtEnd_);
        std::lock_guard<std::mutex> held(lock_);
        // Full means everything goes, not the oldest entry: with a bound of 2048 the next text
        // empties the memo and becomes its only entry. This needs no record of use, and texts
        // still on screen come back at the next drawing.
        if (kept_.size() >= bound_) kept_.clear();
        kept_.emplace(std::move(key), std::move(value));
    }
    void Clear()
    {
        std::lock_guard<std::mutex> held(lock_);
        kept_.clear();
    }

private:
    const size_t bound_;
    void (*const forgetAtEnd_)();
    std::atomic<bool> hooked_{false};
    std::mutex lock_;
    std::unordered_map<Key, Value, Hash> kept_;
};

// Texts shaped once for the painter's font: a chart writes the same scale
// figures, dates and names every picture, in fonts made anew each time, and
// shaping is most of what a short text costs. The glyphs are drawn item by
// item as the painter's own drawText draws them, so the pixels are the same.
struct ShapedKey {
    // All that the shaped result depends on: the same text in the same font differs between
    // devices of other resolution and between layout directions.
    QFont font;
    int dpi = 0;
    int direction = 0;
    QString text;
    bool operator==(const ShapedKey& o) const
    {
        return dpi == o.dpi && direction == o.direction && text == o.text && font == o.font;
    }
};
struct ShapedKeyHash {
    // The direction is left out of the hash. Keys that differ only in it share a bucket, and
    // operator== tells them apart.
    size_t operator()(const ShapedKey& k) const { return qHash(k.text, qHash(k.font, size_t(k.dpi))); }
};
struct ShapedText {
    // The engine owns the glyphs, and visualOrder lists its items as they follow each other from
    // left to right. The two belong together: the numbers are indexes into this engine's items.
    std::unique_ptr<QTextEngine> engine;
    std::vector<int> visualOrder;
};
// Before the application's end: the shaped texts hold its font engines.
void ForgetShapedTexts();
TextMemo<ShapedKey, std::shared_ptr<const ShapedText>, ShapedKeyHash> g_shaped(2048, &ForgetShapedTexts);
void ForgetShapedTexts() { g_shaped.Clear(); }

// Returns the text shaped for the painter's font, device and direction, from the memo where
// possible. Otherwise the text is cut into items of one script and direction, the whole is shaped
// as a single line, and the items are put in visual order. Equal fonts share a result even when
// each was made anew.
std::shared_ptr<const ShapedText> Shaped(QPainter& p, const QString& s)
{
    ShapedKey key{p.font(), p.device() ? p.device()->logicalDpiY() : 0, int(p.layoutDirection()), s};
    if (auto kept = g_shaped.Find(key)) return *kept;
    auto t = std::make_shared<ShapedText>();
    t->engine = std::make_unique<QTextEngine>(s, key.font);
    QTextEngine& engine = *t->engine;
    engine.option.setTextDirection(p.layoutDirection());
    engine.itemize();
    QScriptLine line;
    line.length = int(s.size());
    engine.shapeLine(line);
    const int n = int(engine.layoutData->items.size());
    // One element more than there are items, so that neither array is empty; visualOrder is cut
    // back to n once it is filled.
    std::vector<quint8> levels(size_t(n) + 1);
    t->visualOrder.resize(size_t(n) + 1);
    for (int i = 0; i < n; ++i) levels[size_t(i)] = engine.layoutData->items[i].analysis.bidiLevel;
    // Turns the logical order into the order on screen. Four items with levels 0, 1, 1, 0 come out
    // as 0, 2, 1, 3: the right-to-left pair changes places.
    QTextEngine::bidiReorder(n, levels.data(), t->visualOrder.data());
    t->visualOrder.resize(size_t(n));
    g_shaped.Keep(std::move(key), t);
    return t;
}

}  // namespace

namespace winimpl {
// A new RGB32 picture in one colour. The pointer returned is not null, but the image in it is when
// a side is zero or there is no memory, so callers test isNull. A negative side is taken as zero.
// For large pictures the pages are asked for in one call first, which is cheaper than a fault for
// each page during the fill.
std::shared_ptr<QImage> NewFilledImage(QSize size, Qt::GlobalColor colour)
{
    auto img = std::make_shared<QImage>(size.expandedTo(QSize(0, 0)), QImage::Format_RGB32);
    if (img->isNull()) return img;
#ifdef MADV_POPULATE_WRITE
    // Windows and screen-sized bitmaps: a few hundred pages each. A kernel
    // without the request answers EINVAL, and the fill faults them in.
    constexpr qsizetype kLarge = qsizetype(256) << 10;
    if (img->sizeInBytes() >= kLarge) {
        const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
        const auto first = uintptr_t(img->bits());
        // Only pages that lie wholly inside the image are asked for: the start is rounded up and
        // the end down. With pages of 4096 bytes, an image starting at 4112 begins at 8192. The
        // partial pages at both ends are shared with other memory and are left to the fill.
        const uintptr_t begin = (first + page - 1) & ~(page - 1);
        const uintptr_t end = (first + uintptr_t(img->sizeInBytes())) & ~(page - 1);
        if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    }
#endif
    img->fill(colour);
    return img;
}

// A white picture for a window on pages mapped for it alone and already present, so the first
// painting meets no page faults. Pictures below 256 KiB, and those the system won't map, come from
// NewFilledImage instead; callers can't tell the difference.
std::shared_ptr<QImage> NewWindowImage(QSize size)
{
    size = size.expandedTo(QSize(0, 0));
    // RGB32 takes 4 bytes a pixel, so the rows follow each other without padding, and the byte
    // count is the whole size of the mapping.
    const qsizetype stride = qsizetype(size.width()) * 4;
    const size_t bytes = size_t(stride) * size_t(size.height());
    if (bytes < (size_t(256) << 10)) return NewFilledImage(size, Qt::white);
    void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (pages == MAP_FAILED) return NewFilledImage(size, Qt::white);
    struct Mapping {
        void* at;
        size_t length;
    };
    // Qt calls this when the last image sharing the pages goes. munmap needs the length as well as
    // the address, so both travel in a Mapping that is freed here.
    auto release = [](void* info) {
        auto* m = static_cast<Mapping*>(info);
        ::munmap(m->at, m->length);
        delete m;
    };
    auto img = std::make_shared<QImage>(static_cast<uchar*>(pages), size.width(), size.height(), stride,
                                        QImage::Format_RGB32, release, new Mapping{pages, bytes});
    img->fill(Qt::white);
    return img;
}

// The same font MakeFont would build, as a plain QFont for code that has no handle. Nothing is
// registered and there is nothing to delete. The padding of a positive cell height is not in it,
// since a QFont can't carry it.
QFont QtFontFor(const LOGFONTA& lf)
{
    LOGFONTA logical = lf;
    logical.lfFaceName[LF_FACESIZE - 1] = 0;
    const FontShape s = ShapeOf(logical);
    QFont q;
    ApplyShape(q, logical, s.family, s.px, s.noAntialias);
    return q;
}

// While this is false, DrawTextLine leaves the work to the painter's own drawText, so the two ways
// can be compared.
std::atomic<bool> g_shapedTextCache{true};
void ClearShapedTexts() { ForgetShapedTexts(); }
}  // namespace winimpl

namespace {

// The text with its baseline's left end at `at`, as QPainter::drawText(at, s).
void DrawTextLine(QPainter& p, const QPointF& at, const QString& s)
{
    // The shaped engines are shared through the memo and used through calls that may change them,
    // so only the application's thread draws with them. Other threads, a missing application,
    // empty texts and a painter without a pen take the painter's own way.
    QCoreApplication* app = QCoreApplication::instance();
    if (!winimpl::g_shapedTextCache.load(std::memory_order_relaxed) || !app || QThread::currentThread() != app->thread() ||
        s.isEmpty() || !p.isActive() || p.pen().style() == Qt::NoPen) {
        p.drawText(at, s);
        return;
    }
    // Held for the whole function: the glyph pointers below lead into this engine, and the memo
    // may drop its entry meanwhile.
    const std::shared_ptr<const ShapedText> t = Shaped(p, s);
    QTextEngine& engine = *t->engine;
    // The items are all checked before the first is drawn. Falling back halfway would draw the
    // beginning of the text twice, which shows on smoothed letters.
    for (int item : t->visualOrder) {
        const QScriptItem& si = engine.layoutData->items.at(item);
        if (si.analysis.flags < QScriptAnalysis::TabOrObject &&
            !QFontPrivate::get(engine.font(si))->engineForScript(si.analysis.script)) {
            p.drawText(at, s);  // no font for a script: as the painter does it
            return;
        }
    }
    // The running position is kept in Qt's fixed-point type, the one the item widths are in, so
    // the sum isn't rounded at each item.
    QFixed x = QFixed::fromReal(at.x());
    for (int item : t->visualOrder) {
        const QScriptItem& si = engine.layoutData->items.at(item);
        // Tabs and embedded objects have no glyphs to draw; they only move the position on.
        if (si.analysis.flags >= QScriptAnalysis::TabOrObject) {
            x += si.width;
            continue;
        }
        QFont f = engine.font(si);
        // As the item's own constructor sets it up (not exported by Qt):
        // the font's engine for the script, direction, metrics, decorations.
        QTextItemInt gf;
        gf.f = &f;
        gf.fontEngine = QFontPrivate::get(f)->engineForScript(si.analysis.script);
        gf.flags = {};
        // An odd bidi level means the item runs from right to left.
        if (si.analysis.bidiLevel % 2) gf.flags |= QTextItem::RightToLeft;
        gf.ascent = si.ascent;
        gf.descent = si.descent;
        if (f.underline()) {
            gf.underlineStyle = QTextCharFormat::SingleUnderline;
            gf.flags |= QTextItem::Underline;
        }
        if (f.overline()) gf.flags |= QTextItem::Overline;
        if (f.strikeOut()) gf.flags |= QTextItem::StrikeOut;
        gf.glyphs = engine.shapedGlyphs(&si);
        gf.chars = engine.layoutData->string.unicode() + si.position;
        gf.num_chars = engine.length(item);
        gf.width = si.width;
        gf.logClusters = engine.logClusters(&si);
        p.drawTextItem(QPointF(x.toReal(), at.y()), gf);
        x += gf.width;
    }
}

// Draws one line of text with its cell's top-left at (x, top).
void DrawLine(HDC dc, QPainter& p, HFONT f, int x, int top, const QString& s, COLORREF colour, bool antialias)
{
    // Setting a font on a painter is costly, so it is skipped when the kept painter has this one
    // already. On false, KeptFontIs has noted the new font as set, so it must be set right here.
    if (!winimpl::KeptFontIs(dc, p, f->serial, antialias)) {
        QFont font = f->font;
        if (antialias) font.setStyleStrategy(QFont::PreferAntialias);
        p.setFont(font);
        p.setRenderHint(QPainter::TextAntialiasing, antialias || font.styleStrategy() != QFont::NoAntialias);
    }
    p.setPen(ToQColor(colour));
    DrawTextLine(p, QPointF(x, top + f->ascent), s);
}

// Where a text of width w starts, by the context's text alignment; with
// TA_UPDATECP the text starts at the current position, which then moves past
// it (both TextOut and ExtTextOut follow this, as on Windows).
void TextCellOrigin(HDC dc, int x, int y, int w, HFONT f, int* left, int* top)
{
    UINT align = dc->s.textAlign;
    if (align & TA_UPDATECP) {
        x = dc->s.position.x;
        y = dc->s.position.y;
    }
    *left = x;
    // On Windows the value of TA_CENTER contains the bit of TA_RIGHT, so the whole value is
    // compared and centring is tested first. For x 100 and a width of 40, centred text starts at
    // 80 and right-aligned text at 60.
    if ((align & TA_CENTER) == TA_CENTER) *left = x - w / 2;
    else if (align & TA_RIGHT) *left = x - w;
    *top = y;
    // TA_BASELINE contains the bit of TA_BOTTOM in the same way, hence the same order. On the
    // baseline, y is where the letters stand, so the cell starts an ascent higher.
    if ((align & TA_BASELINE) == TA_BASELINE) *top = y - f->ascent;
    else if (align & TA_BOTTOM) *top = y - f->height;
    // Left-aligned text leaves the position at its right end and right-aligned text at its left
    // end, so the next text continues from there. Centred text has no such end and leaves it
    // alone.
    if ((align & TA_UPDATECP) && (align & TA_CENTER) != TA_CENTER)
        dc->s.position.x = (align & TA_RIGHT) ? *left : *left + w;
}

// The common body of both TextOut functions; name only appears in the log. The text is measured,
// placed, recorded, given its background and then painted. A length of 0 is a valid call that
// returns TRUE.
BOOL TextOutImpl(HDC dc, int x, int y, LPCSTR text, int length, bool antialias, const char* name)
{
    if (!dc || !text || length < 0) return FALSE;
    HFONT f = winimpl::FontOf(dc);
    // Kept by value, since the font's cache may be emptied while s still refers to the text.
    winimpl::TextCache::Entry t = winimpl::CachedText(f, std::string_view(text, size_t(length)));
    const QString& s = t.text;
    int w = t.advance;
    int left, top;
    // Must come exactly once per call, because with TA_UPDATECP it moves the current position. It
    // comes before the recording, so the log shows where the cell really starts and not the x and
    // y passed in.
    TextCellOrigin(dc, x, y, w, f, &left, &top);
    if (winimpl::Recording(dc))
        winimpl::Record(dc, std::string(name) + " " + std::to_string(left) + "," + std::to_string(top) + " \"" +
                                std::string(text, size_t(length)) + "\" colour=" + Hex(dc->s.textColour) +
                                (dc->s.bkMode == OPAQUE ? " bk=" + Hex(dc->s.bkColour) : std::string()));
    QRect box(left, top, w, f->height);
    COLORREF colour = dc->s.textColour;
    bool opaque = dc->s.bkMode == OPAQUE;
    COLORREF bk = dc->s.bkColour;
    // The background replaces what is there, whatever raster operation the context has set.
    if (opaque) winimpl::FillDrawable(dc, winimpl::SurfaceOf(dc), box, winimpl::RgbOf(bk), R2_COPYPEN);
    // Letters may reach a little over their advance, in italics for one, so the painted area is
    // two pixels wider on each side than the cell.
    winimpl::PaintWith(dc, box.adjusted(-2, 0, 2, 0),
                       [&](QPainter& p) { DrawLine(dc, p, f, left, top, s, colour, antialias); });
    return TRUE;
}

// Removes the mnemonic marks of a text: "&&" is "&", "&x" underlines x.
QString StripPrefix(const QString& s, int* underline)
{
    // "&File && &Edit" becomes "File & Edit" with the underline at 7: a later mark takes the place
    // of an earlier one. A mark at the very end has no letter to go with and stays in the text.
    QString out;
    *underline = -1;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('&') && i + 1 < s.size()) {
            ++i;
            if (s[i] != QLatin1Char('&')) *underline = int(out.size());
        }
        out += s[i];
    }
    return out;
}

// Drops characters from the end until the rest fits together with the dots. At least one character
// is tried; if even that is too wide, the dots alone are returned, which may still be wider than
// width.
QString Ellipsis(HFONT f, const QString& s, int width)
{
    if (Advance(f, s) <= width) return s;
    const QString dots = QStringLiteral("...");
    for (qsizetype k = s.size() - 1; k > 0; --k) {
        QString t = s.left(k) + dots;
        if (Advance(f, t) <= width) return t;
    }
    return dots;
}

QString ExpandTabs(const QString& s)
{
    QString out;
    for (QChar c : s) {
        if (c == QLatin1Char('\t')) {
            // A tab gives at least one space and then fills up to a multiple of 8 characters:
            // "ab", a tab and "c" put six spaces after "ab", and a tab at column 8 gives eight.
            // Characters are counted, not their widths.
            do out += QLatin1Char(' ');
            while (out.size() % 8);
        } else {
            out += c;
        }
    }
    return out;
}

struct TextLine {
    QString text;
    // An index into text, or -1 when no letter of the line is underlined.
    int underline = -1;
};

// Splits a text into the lines DrawTextA measures and paints, so that both see the same breaks.
// Each paragraph gets its tabs expanded, then its marks removed, and is then either wrapped to the
// width or kept as one line, shortened where the format asks for it.
std::vector<TextLine> LayOut(HFONT f, const QString& all, UINT format, int width)
{
    std::vector<QString> paragraphs;
    if (format & DT_SINGLELINE) {
        QString one = all;
        // A single line loses its line ends without a space in their place, so the words on both
        // sides close up.
        one.remove(QLatin1Char('\r'));
        one.remove(QLatin1Char('\n'));
        paragraphs.push_back(one);
    } else {
        QString t = all;
        // With the carriage returns gone, both kinds of line end split the text once each. Empty
        // paragraphs are kept and give blank lines.
        t.remove(QLatin1Char('\r'));
        for (const QString& p : t.split(QLatin1Char('\n'))) paragraphs.push_back(p);
    }
    std::vector<TextLine> lines;
    for (QString p : paragraphs) {
        // Done before the marks are removed, so a mark still counts as a column for the tabs after
        // it.
        if (format & DT_EXPANDTABS) p = ExpandTabs(p);
        int underline = -1;
        if (!(format & DT_NOPREFIX)) p = StripPrefix(p, &underline);
        // An empty paragraph takes the other branch, which adds one empty line for it and keeps
        // its height.
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE) && !p.isEmpty()) {
            QTextLayout layout(p, f->font);
            QTextOption opt;
            opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(opt);
            layout.beginLayout();
            for (;;) {
                QTextLine line = layout.createLine();
                if (!line.isValid()) break;
                // A layout needs some width: in a rectangle of none, the wrapping goes on with 1
                // pixel, a character or so a line.
                line.setLineWidth(std::max(1, width));
                QString part = p.mid(line.textStart(), line.textLength());
                // Moves the index from the paragraph to the line that holds the letter: an
                // underline at 7 in a line that starts at 5 becomes 2, and the other lines get -1.
                int u = underline >= line.textStart() && underline < line.textStart() + line.textLength()
                            ? underline - line.textStart()
                            : -1;
                // Spaces at a break belong to no line.
                while (part.endsWith(QLatin1Char(' ')) && part.size() > 1) part.chop(1);
                lines.push_back({part, u});
            }
            layout.endLayout();
        } else {
            if (format & DT_END_ELLIPSIS) {
                QString e = Ellipsis(f, p, width);
                // The last three characters are now the dots. In a shortened text of 8 characters,
                // an underline at 5 or later would fall on them or beyond, so it is dropped.
                if (e != p && underline >= int(e.size()) - 3) underline = -1;
                p = e;
            }
            lines.push_back({p, underline});
        }
    }
    return lines;
}

}  // namespace

// ---- Contexts ----

HDC__::HDC__()
{
    // The defaults are fetched before the lock is taken: the first call builds the stock objects,
    // which takes g_lock itself and would wait for ever.
    s.pen = DefaultPen();
    s.brush = DefaultBrush();
    s.font = DefaultFont();
    std::lock_guard<std::mutex> lock(g_lock);
    g_dcs.insert(this);
}

HDC__::~HDC__()
{
    // The painter ends first, while the bitmap or picture it draws on is certain to be there. The
    // bitmap is then released for other contexts. Is takes g_lock, so this too comes before the
    // lock below.
    winimpl::EndKeptPainter(this);
    if (s.bitmap && Is(s.bitmap, Kind::Bitmap) && s.bitmap->selectedIn == this) s.bitmap->selectedIn = nullptr;
    std::lock_guard<std::mutex> lock(g_lock);
    g_dcs.erase(this);
}

namespace winimpl {

// ---- The kept painter ----

// The memory of an image: a window's client picture lies within its whole
// picture, so painters on the two meet there.
struct Span {
    const uchar* from = nullptr;
    const uchar* to = nullptr;
    // Reads through constBits, since bits would make a shared image copy its data and the
    // addresses would no longer be those compared.
    explicit Span(const QImage* image)
        : from(image->constBits()), to(image->constBits() + image->sizeInBytes()) {}
    // The ends are exclusive: 0 to 100 and 100 to 200 touch but don't meet.
    bool Meets(const Span& o) const { return from < o.to && o.from < to; }
};

// A painter that stays open on a context's picture between calls, since opening one for each short
// line costs more than the line. The members go in reverse order, so painter must stay below
// image: it ends before the image is let go.
struct KeptPainter {
    explicit KeptPainter(std::shared_ptr<QImage> img) : image(std::move(img)), memory(image.get()), painter(image.get()) {}
    std::shared_ptr<QImage> image;  // held: the painter must end before the image goes
    Span memory;
    QPainter painter;
    // What KeptFontIs last noted as set on the painter. Nothing else may set a font on it without
    // this going wrong.
    uint64_t fontSerial = 0;
    bool antialias = false;
};

namespace {

std::mutex g_keptLock;  // guards g_kept
std::vector<HDC> g_kept;  // the contexts with a kept painter
// The length of g_kept, readable without the lock, so EndOthersOn can return at once when no other
// context keeps a painter.
std::atomic<int> g_keptCount{0};

// Ends the painters other contexts keep on the image or on memory it shares.
void EndOthersOn(HDC dc, const QImage* image)
{
    if (g_keptCount.load(std::memory_order_relaxed) <= (dc->kept ? 1 : 0)) return;
    const Span memory(image);
    // Filled under the lock but emptied at the end of the function, when the lock is gone: ending
    // a painter is work that other threads needn't wait for.
    std::vector<std::unique_ptr<KeptPainter>> ended;
    {
        std::lock_guard<std::mutex> lock(g_keptLock);
        for (auto it = g_kept.begin(); it != g_kept.end();) {
            HDC other = *it;
            if (other != dc && other->kept && (other->kept->image.get() == image || other->kept->memory.Meets(memory))) {
                ended.push_back(std::move(other->kept));
                it = g_kept.erase(it);
                g_keptCount.fetch_sub(1, std::memory_order_relaxed);
            } else {
                ++it;
            }
        }
    }
}

// The application's end ends every kept painter while the fonts they hold
// still exist; contexts that outlive it begin anew if ever used again.
std::atomic<bool> g_endHooked{false};

void EndAllKeptPainters()
{
    // Cleared so that a painter kept after this hooks itself up again, for an application made
    // later.
    g_endHooked = false;
    // Declared before the lock and therefore destroyed after it is released, as in EndOthersOn.
    std::vector<std::unique_ptr<KeptPainter>> ended;
    std::lock_guard<std::mutex> lock(g_keptLock);
    for (HDC dc : g_kept) ended.push_back(std::move(dc->kept));
    g_kept.clear();
    g_keptCount = 0;
}

// A screen context's picture, made on the first use of its pixels.
void ComposePending(HDC dc)
{
    if (void (*compose)(HDC) = dc->compose) {
        // Cleared before the call: composing draws on this same context, which comes back here and
        // must find nothing pending.
        dc->compose = nullptr;
        compose(dc);
    }
}

// The image a context draws on: a window's client picture or its whole
// picture (GetWindowDC), the selected bitmap's, or the context's own.
const std::shared_ptr<QImage>& ImageOf(HDC dc)
{
    // The order of choice is the same as in SurfaceOf, and must stay so: KeepPainter compares the
    // image found there with the one it gets here. The result refers to the owner's own pointer,
    // so whoever keeps the image must copy it.
    if (dc->window) {
        // A window's pictures are made when something first draws or reads.
        winimpl::MakePictures(*dc->window);
        return dc->wholeWindow ? dc->window->whole : dc->window->image;
    }
    if (dc->s.bitmap && Is(dc->s.bitmap, Kind::Bitmap)) return dc->s.bitmap->image;
    ComposePending(dc);
    return dc->ownImage;
}

// Window areas changed by contexts outside painting, shown by one update
// request a window once the drawing calls in hand are done.
std::mutex g_dirtyLock;
// One rectangle a window, grown to enclose each change: corners at 0,0 and 90,90 of 10 pixels each
// make one update of 100 by 100.
std::unordered_map<HWND, QRect> g_dirty;

void ShowDirty()
{
    std::unordered_map<HWND, QRect> dirty;
    {
        std::lock_guard<std::mutex> lock(g_dirtyLock);
        // Taken out in one step, so the updates run without the lock and changes made meanwhile
        // start a new round. The windows are looked up by handle, as one may have closed since it
        // was noted.
        dirty.swap(g_dirty);
    }
    for (const auto& [hwnd, r] : dirty)
        if (auto w = Find(hwnd); w && w->widget) w->widget->update(r);
}

}  // namespace

// Takes the context off the list and then ends its painter. It is called before the picture under
// the painter changes, is handed out or goes away; with no painter kept it does nothing.
void EndKeptPainter(HDC dc)
{
    if (!dc || !dc->kept) return;
    {
        std::lock_guard<std::mutex> lock(g_keptLock);
        g_kept.erase(std::remove(g_kept.begin(), g_kept.end(), dc), g_kept.end());
        g_keptCount.fetch_sub(1, std::memory_order_relaxed);
    }
    dc->kept.reset();
}

// Returns the painter for the context's picture, opening one only when none is kept or the picture
// is another. The surface must be this context's own and have an image.
QPainter& KeepPainter(HDC dc, const Surface& s)
{
    if (dc->kept && dc->kept->image.get() == s.image) return dc->kept->painter;
    EndKeptPainter(dc);
    if (!g_endHooked.exchange(true)) qAddPostRoutine(&EndAllKeptPainters);
    std::shared_ptr<QImage> image = ImageOf(dc);
    // Qt allows one painter at a time on an image, so the others end before the new one begins.
    EndOthersOn(dc, image.get());
    dc->kept = std::make_unique<KeptPainter>(std::move(image));
    {
        std::lock_guard<std::mutex> lock(g_keptLock);
        g_kept.push_back(dc);
        g_keptCount.fetch_add(1, std::memory_order_relaxed);
    }
    return dc->kept->painter;
}

// Asks and notes in one: false means the font was not set and is now taken to be, so the caller
// must set it before drawing. For a painter that isn't the context's kept one, the answer is false
// each time and nothing is noted.
bool KeptFontIs(HDC dc, QPainter& p, uint64_t serial, bool antialias)
{
    if (!dc || !dc->kept || &dc->kept->painter != &p) return false;
    if (dc->kept->fontSerial == serial && dc->kept->antialias == antialias) return true;
    dc->kept->fontSerial = serial;
    dc->kept->antialias = antialias;
    return false;
}

namespace {

// The same texts measured in an equal font: a chart makes its fonts anew
// every picture, and each new font's own cache starts empty.
struct SameFontKey {
    QFont font;
    std::string gbk;
    bool operator==(const SameFontKey& o) const { return gbk == o.gbk && font == o.font; }
};
struct SameFontHash {
    size_t operator()(const SameFontKey& k) const
    {
        return std::hash<std::string_view>{}(k.gbk) ^ (qHash(k.font) * 0x9E3779B97F4A7C15ull);
    }
};
// Before the application's end: the keys hold its fonts.
void ForgetSameFontTexts();
TextMemo<SameFontKey, TextCache::Entry, SameFontHash> g_sameFont(4096, &ForgetSameFontTexts);
void ForgetSameFontTexts() { g_sameFont.Clear(); }

// The second step of measuring a text, behind the font's own cache. Only a text new to all equal
// fonts is converted and measured by Qt.
TextCache::Entry SameFontText(const QFont& font, std::string_view gbk)
{
    SameFontKey key{font, std::string(gbk)};
    if (auto kept = g_sameFont.Find(key)) return *kept;
    TextCache::Entry e;
    e.text = QString::fromStdString(GbkToUtf8(gbk));
    e.advance = QFontMetrics(font).horizontalAdvance(e.text);
    g_sameFont.Keep(std::move(key), e);
    return e;
}

}  // namespace

// The Unicode text and its width in pixels for GBK bytes. The font's own cache is asked first,
// then the one shared by equal fonts. The lock is not held while measuring, so two threads may
// both measure a text; emplace then keeps the first result, and both are the same.
TextCache::Entry CachedText(HFONT f, std::string_view gbk)
{
    TextCache& c = f->texts;
    {
        std::lock_guard<std::mutex> lock(c.lock);
        auto it = c.entries.find(gbk);
        if (it != c.entries.end()) return it->second;
    }
    TextCache::Entry e = SameFontText(f->font, gbk);
    std::lock_guard<std::mutex> lock(c.lock);
    // Bounded: a list of changing prices must not grow it without end.
    if (c.entries.size() >= 4096) c.entries.clear();
    c.entries.emplace(std::string(gbk), e);
    return e;
}

// Makes a context that draws on a window's pictures. The clip is copied, so the caller's region
// may go. The log is the one the window has now: switching recording on later doesn't reach
// contexts already made.
HDC MakeWindowDC(const std::shared_ptr<Window>& window, const QRegion* clip, bool wholeWindow)
{
    HDC dc = new HDC__;
    dc->window = window;
    dc->wholeWindow = wholeWindow;
    dc->log = window->drawLog;
    if (clip) dc->paintClip = std::make_unique<QRegion>(*clip);
    return dc;
}

// The way to end window contexts, which DeleteDC refuses.
void FreeDC(HDC dc) { delete dc; }

// Whoever takes the image this way may paint on it or keep it: the kept
// painter ends first.
QImage* TargetOf(HDC dc)
{
    EndKeptPainter(dc);
    return SurfaceOf(dc).image;
}

// Describes the pixels a context draws on, for code that writes them directly. An empty surface
// comes back for no context or no picture, and callers test for that. Painters that other contexts
// keep on the same memory are ended here; the context's own stays open, and TargetOf is for those
// who need it ended as well.
Surface SurfaceOf(HDC dc)
{
    Surface s;
    if (!dc) return s;
    QImage* img = nullptr;
    if (dc->window) {
        winimpl::MakePictures(*dc->window);
        img = (dc->wholeWindow ? dc->window->whole : dc->window->image).get();
    } else if (dc->s.bitmap && Is(dc->s.bitmap, Kind::Bitmap)) {
        HBITMAP b = dc->s.bitmap;
        img = b->image.get();
        // Only selected bitmaps set these three; a window's picture and a context's own keep the
        // defaults.
        s.bottomUp = b->bottomUp;
        s.mono = b->bitsPixel == 1;
        s.dib = !b->bits.empty();
        if (!img) return Surface{};
        HBITMAP__::Shape& shape = b->shape;
        // Asked of the image once per bitmap and then remembered, because drawing comes here for
        // each call. A bitmap's image must therefore not be exchanged for one of another size or
        // format while known is set.
        if (!shape.known) {
            shape.null = img->isNull();
            shape.rgb24 = img->format() == QImage::Format_BGR888;
            shape.width = img->width();
            shape.height = img->height();
            shape.stride = img->bytesPerLine();
            shape.known = true;
        }
        if (shape.null) return Surface{};
        EndOthersOn(dc, img);
        s.image = img;
        s.bits = img->bits();  // each time: it makes the image's data its own
        s.stride = shape.stride;
        s.rgb24 = shape.rgb24;
        s.width = shape.width;
        s.height = shape.height;
        return s;
    } else {
        ComposePending(dc);
        img = dc->ownImage.get();
    }
    if (!img || img->isNull()) return Surface{};
    EndOthersOn(dc, img);
    s.image = img;
    s.bits = img->bits();  // once: it makes the image's data its own
    s.stride = img->bytesPerLine();
    s.rgb24 = img->format() == QImage::Format_BGR888;
    s.width = img->width();
    s.height = img->height();
    return s;
}

// The part of the picture drawing may change: the whole of it, cut to the area being painted and
// to the clip the program selected. DrawableRect gives the same as a plain rectangle where that is
// possible.
QRegion DrawableRegion(HDC dc)
{
    if (!dc) return QRegion();
    QImage* img = ImageOf(dc).get();
    if (!img || img->isNull()) return QRegion();
    QRegion r(0, 0, img->width(), img->height());
    if (dc->paintClip) r &= *dc->paintClip;
    if (dc->s.clip) r &= *dc->s.clip;
    return r;
}

// The quick form for direct pixel work. It returns false when a clip has more than one rectangle,
// and the caller must then go by the region. True with an empty box means there is nothing to
// draw.
bool DrawableRect(HDC dc, const Surface& s, QRect* out)
{
    QRect box(0, 0, s.width, s.height);
    if (!dc->paintClip && !dc->s.clip) {
        *out = box;
        return true;
    }
    for (const QRegion* r : {dc->paintClip.get(), dc->s.clip ? &*dc->s.clip : nullptr}) {
        if (!r) continue;
        // An empty clip has no rectangles at all; it passes this test and empties the box below.
        if (r->rectCount() > 1) return false;
        box &= r->boundingRect();
    }
    *out = box;
    return true;
}

// Notes a changed area of a window's picture, so that the screen follows. Memory contexts have no
// window and return at once.
void Touched(HDC dc, const QRect& r)
{
    if (!dc->window || !dc->window->widget || r.isEmpty()) return;
    const Window& w = *dc->window;
    // Painting contexts draw within the update region only, which EndPaint shows.
    if (dc->paintClip && !dc->wholeWindow) return;
    // In the widget's coordinates; a frame the window system draws is not ours to show.
    QRect shown;
    if (!dc->wholeWindow) shown = r.translated(w.clientOffsetX, w.clientOffsetY);
    else if (!w.nativeFrame) shown = r;
    else return;
    bool first;
    {
        std::lock_guard<std::mutex> lock(g_dirtyLock);
        // Only the change that finds the list empty asks for a ShowDirty. Later ones join the list
        // and are shown by the same call, so a thousand lines cost one update.
        first = g_dirty.empty();
        g_dirty[w.handle] |= shown;
    }
    if (!first) return;
    // Queued, so that it runs from the event loop after the present drawing. Without an
    // application there is no loop, and the list is worked off at once.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &ShowDirty, Qt::QueuedConnection);
    else
        ShowDirty();
}

// Lets callers skip building a log line that nobody collects.
bool Recording(HDC dc) { return dc && dc->log; }

void Record(HDC dc, const std::string& line)
{
    if (dc && dc->log) dc->log->push_back(line);
}

// A selected object that is no longer registered is replaced by the default here, so drawing code
// gets a pointer it can use. The same holds for the brush and the font below.
HPEN PenOf(HDC dc) { return Is(dc->s.pen, Kind::Pen) ? dc->s.pen : DefaultPen(); }
HBRUSH BrushOf(HDC dc) { return Is(dc->s.brush, Kind::Brush) ? dc->s.brush : DefaultBrush(); }
HFONT FontOf(HDC dc) { return Is(dc->s.font, Kind::Font) ? dc->s.font : DefaultFont(); }
bool IsBrush(HGDIOBJ o) { return Is(o, Kind::Brush); }
bool IsBitmap(HGDIOBJ o) { return Is(o, Kind::Bitmap); }
bool IsRegion(HGDIOBJ o) { return Is(o, Kind::Region); }

}  // namespace winimpl

using namespace winimpl;

// ---- Objects ----

HPEN CreatePen(int style, int width, COLORREF colour)
{
    style &= PS_STYLE_MASK;
    if (style > PS_INSIDEFRAME) style = PS_SOLID;
    // A width of 0 asks for the thinnest line, which is one pixel.
    width = std::max(1, width);
    // Styled pens wider than one pixel are solid.
    if (width > 1 && style >= PS_DASH && style <= PS_DASHDOTDOT) style = PS_SOLID;
    return Register(new HPEN__{style, width, colour & 0xFFFFFF, false}, Kind::Pen);
}

HPEN CreatePenIndirect(const LOGPEN* pen)
{
    return pen ? CreatePen(int(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor) : nullptr;
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles)
{
    // Only solid colours and the built-in styles are supported; a pattern of the caller's own is
    // refused and not drawn as something else.
    if (!brush || brush->lbStyle != BS_SOLID || styleCount != 0 || styles) return nullptr;
    const bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
    if ((style & PS_TYPE_MASK) != PS_COSMETIC && !geometric) return nullptr;
    // Cosmetic pens are one pixel wide by definition; only geometric ones have a free width.
    if (!geometric && width != 1) return nullptr;
    int kind = int(style & PS_STYLE_MASK);
    if (kind > PS_INSIDEFRAME) kind = PS_SOLID;
    auto* pen = new HPEN__{kind, int(std::clamp<DWORD>(width, 1, 4096)), brush->lbColor & 0xFFFFFF, false};
    pen->geometric = geometric;
    // A cosmetic pen has no choice of ends, so the round one is noted whatever the style says.
    pen->endCap = geometric ? (style & PS_ENDCAP_MASK) : PS_ENDCAP_ROUND;
    return Register(pen, Kind::Pen);
}

HBRUSH CreateSolidBrush(COLORREF colour) { return Register(new HBRUSH__{BS_SOLID, colour & 0xFFFFFF, false}, Kind::Brush); }

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush)
{
    // Solid and empty brushes exist; hatched and patterned ones give null, which the caller can
    // notice.
    if (!brush || (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_NULL)) return nullptr;
    return Register(new HBRUSH__{brush->lbStyle, brush->lbColor & 0xFFFFFF, false}, Kind::Brush);
}

HFONT CreateFontA(int height, int, int, int, int weight, DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                  DWORD, DWORD, DWORD quality, DWORD pitchAndFamily, LPCSTR face)
{
    // The unnamed parameters, width and angles among them, have no effect: their fields stay zero
    // in the logical font.
    LOGFONTA lf = LogFont(height, weight, italic, underline, strikeOut, charSet, quality, pitchAndFamily, face);
    return Register(MakeFont(lf), Kind::Font);
}

HFONT CreateFontIndirectA(const LOGFONTA* font) { return font ? Register(MakeFont(*font), Kind::Font) : nullptr; }

HGDIOBJ GetStockObject(int index)
{
    Stock& s = Stocks();
    // The two ranges index the arrays directly. The fonts below share two objects, and a number
    // outside all this gives null.
    if (index >= WHITE_BRUSH && index <= NULL_BRUSH) return &s.brushes[index];
    if (index >= WHITE_PEN && index <= NULL_PEN) return &s.pens[index - WHITE_PEN];
    if (index == ANSI_FIXED_FONT) return FixedFont();
    if (index == ANSI_VAR_FONT || index == SYSTEM_FONT || index == DEFAULT_GUI_FONT) return s.gui;
    return nullptr;
}

// Deletes an object unless it is in use. Stock objects are left alone and reported as done, as
// programs do delete them. An object still selected in a context, or waiting in one of its saved
// states, is refused and lives on, so the caller must select another first.
BOOL DeleteObject(HGDIOBJ object)
{
    if (!object) return FALSE;
    if (IsStock(object)) return TRUE;
    if (SelectedAnywhere(object)) return FALSE;
    Kind k;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        auto it = g_objects.find(object);
        if (it == g_objects.end()) return FALSE;
        k = it->second;
        // Out of the registry and counted as forgotten before the memory goes: a thread that asks
        // from now on no longer finds it, and entries remembered in other threads turn stale.
        g_objects.erase(it);
        g_forgotten.fetch_add(1, std::memory_order_release);
    }
    // The handle is a void*, so it is cast back to its real type for the right destructor to run.
    switch (k) {
    case Kind::Pen: delete static_cast<HPEN>(object); break;
    case Kind::Brush: delete static_cast<HBRUSH>(object); break;
    case Kind::Font: delete static_cast<HFONT>(object); break;
    case Kind::Bitmap: delete static_cast<HBITMAP>(object); break;
    case Kind::Region: delete static_cast<HRGN>(object); break;
    }
    return TRUE;
}

// Puts an object in the context in place of the one of its kind, and returns the old one for the
// caller to put back. The kind comes from the registry. An unknown object, and a bitmap offered to
// a window's context, give null and change nothing.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    if (!dc || !object) return nullptr;
    if (Is(object, Kind::Font)) {
        // Taken through FontOf, so what is returned can be selected again even if the old one has
        // left the registry.
        HFONT old = FontOf(dc);
        dc->s.font = static_cast<HFONT>(object);
        return old;
    }
    if (Is(object, Kind::Pen)) {
        HPEN old = PenOf(dc);
        dc->s.pen = static_cast<HPEN>(object);
        return old;
    }
    if (Is(object, Kind::Brush)) {
        HBRUSH old = BrushOf(dc);
        dc->s.brush = static_cast<HBRUSH>(object);
        return old;
    }
    if (Is(object, Kind::Bitmap) && !dc->window) {
        auto* b = static_cast<HBITMAP>(object);
        // A bitmap belongs to one context at a time, as on Windows; another one asking for it is
        // refused until the first lets it go.
        if (b->selectedIn && b->selectedIn != dc) return nullptr;
        HBITMAP old = dc->s.bitmap;
        // The kept painter is open on the picture being replaced. Selecting the same bitmap again
        // leaves it open.
        if (old != b) EndKeptPainter(dc);
        if (old && Is(old, Kind::Bitmap) && old != b && old->selectedIn == dc) old->selectedIn = nullptr;
        dc->s.bitmap = b;
        // The stock bitmap may sit in any number of contexts.
        b->selectedIn = b == &Stocks().bitmap ? nullptr : dc;
        // A context's first bitmap hands back the stock one, which the caller
        // selects again to release its own.
        return old ? static_cast<HGDIOBJ>(old) : static_cast<HGDIOBJ>(&Stocks().bitmap);
    }
    // For a region the result is not an object but the kind of clip, turned into a pointer as on
    // Windows. It must not be selected back.
    if (Is(object, Kind::Region)) return reinterpret_cast<HGDIOBJ>(intptr_t(SelectClipRgn(dc, static_cast<HRGN>(object))));
    return nullptr;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type)
{
    if (!dc) return nullptr;
    switch (type) {
    case OBJ_PEN: return PenOf(dc);
    case OBJ_BRUSH: return BrushOf(dc);
    case OBJ_FONT: return FontOf(dc);
    // Null as long as no bitmap was selected, while SelectObject returns the stock bitmap in that
    // case.
    case OBJ_BITMAP: return dc->s.bitmap;
    default: return nullptr;
    }
}

DWORD GetObjectType(HGDIOBJ object)
{
    if (Is(object, Kind::Pen)) return OBJ_PEN;
    if (Is(object, Kind::Brush)) return OBJ_BRUSH;
    if (Is(object, Kind::Font)) return OBJ_FONT;
    if (Is(object, Kind::Bitmap)) return OBJ_BITMAP;
    if (Is(object, Kind::Region)) return OBJ_REGION;
    bool dc;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // Contexts are not in the object registry, so they are looked for last, in their own. The
        // cast only makes the address comparable; nothing is read unless it is found.
        dc = g_dcs.count(static_cast<HDC>(object)) != 0;
    }
    if (dc) return static_cast<HDC>(object)->window ? OBJ_DC : OBJ_MEMDC;
    return 0;
}

int GetObjectA(HGDIOBJ object, int size, void* buffer)
{
    // The rule for every kind: without a buffer the size needed is returned, with one that is too
    // small nothing is copied and 0 is returned.
    auto put = [&](const void* src, int n) {
        if (!buffer) return n;
        if (size < n) return 0;
        std::memcpy(buffer, src, size_t(n));
        return n;
    };
    if (Is(object, Kind::Pen)) {
        auto* p = static_cast<HPEN>(object);
        LOGPEN lp{UINT(p->style), POINT{p->width, 0}, p->colour};
        return put(&lp, sizeof lp);
    }
    if (Is(object, Kind::Brush)) {
        auto* b = static_cast<HBRUSH>(object);
        LOGBRUSH lb{b->style, b->colour, 0};
        return put(&lb, sizeof lb);
    }
    if (Is(object, Kind::Font)) return put(&static_cast<HFONT>(object)->logical, sizeof(LOGFONTA));
    if (Is(object, Kind::Bitmap)) {
        auto* b = static_cast<HBITMAP>(object);
        BITMAP bm{};
        bm.bmWidth = b->image->width();
        bm.bmHeight = b->image->height();
        bm.bmPlanes = 1;
        bm.bmBitsPixel = WORD(b->bitsPixel);
        // A section reports its own row length. For the others it is worked out with rows padded
        // to 16 bits: 10 pixels of 1 bit give 2 bytes, 3 pixels of 32 bits give 12.
        bm.bmWidthBytes = b->stride ? b->stride : ((bm.bmWidth * b->bitsPixel + 15) / 16) * 2;
        bm.bmBits = b->bits.empty() ? nullptr : b->bits.data();
        return put(&bm, sizeof bm);
    }
    return 0;
}

// ---- Contexts and bitmaps ----

HDC CreateCompatibleDC(HDC)
{
    winimpl::EnsureApp();  // fonts need the application
    HDC dc = new HDC__;
    // The picture drawn on until a bitmap is selected: one white pixel, so a program that forgets
    // to select one draws to no effect.
    dc->ownImage = std::make_shared<QImage>(1, 1, QImage::Format_RGB32);
    dc->ownImage->fill(Qt::white);
    return dc;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height)
{
    // The limit keeps coordinates within 16 signed bits and the byte count of a row far from
    // overflowing.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
    auto img = winimpl::NewFilledImage(QSize(width, height), Qt::black);
    if (img->isNull()) return nullptr;
    auto* b = new HBITMAP__;
    b->image = img;
    return Register(b, Kind::Bitmap);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767 || planes != 1) return nullptr;
    if (bitsPerPixel != 1 && bitsPerPixel != 32) return nullptr;
    auto img = winimpl::NewFilledImage(QSize(width, height), Qt::black);
    if (img->isNull()) return nullptr;
    if (bits) {
        auto* src = static_cast<const unsigned char*>(bits);
        if (bitsPerPixel == 1) {
            // Rows of 1 bit pixels are padded to 16 bits, and the highest bit is the leftmost
            // pixel. At a width of 10 a row has 2 bytes, and the pixel at x 9 is the bit 0x40 of
            // the second. A set bit is white.
            int rowBytes = ((width + 15) / 16) * 2;
            for (int y = 0; y < height; ++y) {
                auto* row = reinterpret_cast<QRgb*>(img->scanLine(y));
                for (int x = 0; x < width; ++x)
                    row[x] = (src[y * rowBytes + x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFFFF : 0xFF000000;
            }
        } else {
            for (int y = 0; y < height; ++y) {
                auto* row = reinterpret_cast<QRgb*>(img->scanLine(y));
                std::memcpy(row, src + size_t(y) * size_t(width) * 4, size_t(width) * 4);
                // The fourth byte is unused in the source, while Qt expects it to be 0xFF in
                // RGB32.
                for (int x = 0; x < width; ++x) row[x] |= 0xFF000000;
            }
        }
    }
    auto* b = new HBITMAP__;
    b->image = img;
    b->bitsPixel = int(bitsPerPixel);
    return Register(b, Kind::Bitmap);
}

// Makes a bitmap whose pixels the caller can write directly: the bytes belong to the bitmap, the
// image only looks at them, and the caller gets their address. That address holds until the bitmap
// is deleted.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, void*, DWORD)
{
    // Cleared first, so a caller that doesn't check the result finds null and not an old address.
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    int bpp = h.biBitCount;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biCompression != BI_RGB || (bpp != 24 && bpp != 32)) return nullptr;
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 32767 || h.biHeight > 32767 || h.biHeight < -32767)
        return nullptr;
    int width = h.biWidth;
    int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    auto* b = new HBITMAP__;
    b->bitsPixel = bpp;
    // A positive height means the rows lie in memory from the bottom up, so row 0 of the image is
    // the lowest row of the picture. Drawing code learns this from the surface and turns it round.
    b->bottomUp = h.biHeight > 0;
    // Rows of a section are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which makes 4
    // units or 16 bytes.
    b->stride = ((width * bpp + 31) / 32) * 4;
    b->bits.assign(size_t(b->stride) * size_t(height), 0);
    // Made after the bytes have their final size. Resizing them later would move them and leave
    // the image and the caller with an old address.
    b->image = std::make_shared<QImage>(b->bits.data(), width, height, b->stride,
                                        bpp == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32);
    if (b->image->isNull()) {
        delete b;
        return nullptr;
    }
    if (bits) *bits = b->bits.data();
    return Register(b, Kind::Bitmap);
}

HANDLE LoadImageA(HINSTANCE, LPCSTR name, UINT type, int, int, UINT flags)
{
    // Only bitmaps from files are loaded. A name that is really a resource number must be caught
    // before it is read as a text.
    if (!name || IS_INTRESOURCE(name) || type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE)) return nullptr;
    QImageReader reader(QString::fromStdString(NativePath(name)));
    // The pixels are taken as they are stored; a rotation noted in the file is not applied.
    reader.setAutoTransform(false);
    QImage img = reader.read();
    if (img.isNull()) return nullptr;
    auto* b = new HBITMAP__;
    b->image = std::make_shared<QImage>(img.convertToFormat(QImage::Format_RGB32));
    // The picture is held in 32 bits either way; this only keeps what GetObjectA reports for a
    // monochrome file.
    b->bitsPixel = img.depth() == 1 ? 1 : 32;
    return Register(b, Kind::Bitmap);
}

// Reads a picture in whatever format Qt can load and makes an opaque bitmap of it. A file that
// can't be read, or one larger than the other bitmaps may be, gives null.
HBITMAP LoadPictureFile(const char* path)
{
    if (!path) return nullptr;
    QImage loaded;
    if (!loaded.load(QString::fromStdString(NativePath(path))) || loaded.width() > 32767 || loaded.height() > 32767)
        return nullptr;
    QImage rgb;
    if (loaded.hasAlphaChannel()) {
        // RGB32 has no transparency, so see-through parts are laid over white; a plain conversion
        // would show whatever colour is stored under them.
        rgb = QImage(loaded.size(), QImage::Format_RGB32);
        rgb.fill(Qt::white);
        QPainter p(&rgb);
        p.drawImage(0, 0, loaded);
    } else {
        // Opaque (the usual bitmap): converted in one pass, without a white
        // page painted first and a converted copy drawn on it (a third of
        // the login window's start-up went there).
        rgb = std::move(loaded).convertToFormat(QImage::Format_RGB32);
    }
    auto* b = new HBITMAP__;
    b->image = std::make_shared<QImage>(std::move(rgb));
    b->bitsPixel = 32;
    return static_cast<HBITMAP>(Register(b, Kind::Bitmap));
}

BOOL SavePictureFile(HBITMAP bitmap, const char* path)
{
    if (!path || !Is(bitmap, Kind::Bitmap) || !bitmap->image || bitmap->image->isNull()) return FALSE;
    // The painter a context keeps on this bitmap ends first, so the pixels are copied with no
    // drawing open on them.
    if (bitmap->selectedIn) EndKeptPainter(bitmap->selectedIn);
    std::string name(path);
    // The name decides between two formats: .png in any case of letters, with something before it,
    // gives PNG and everything else BMP.
    bool png = name.size() > 4 && QString::fromStdString(name).endsWith(".png", Qt::CaseInsensitive);
    QImage copy = bitmap->image->convertToFormat(QImage::Format_RGB32);
    return copy.save(QString::fromStdString(NativePath(path)), png ? "PNG" : "BMP") ? TRUE : FALSE;
}

BOOL DeleteDC(HDC dc)
{
    if (!dc || dc->window) return FALSE;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (!g_dcs.count(dc)) return FALSE;
    }
    // After the block above has released g_lock, since the destructor takes it again.
    delete dc;
    return TRUE;
}

int SaveDC(HDC dc)
{
    if (!dc) return 0;
    dc->saved.push_back(dc->s);
    // The new depth is the level RestoreDC accepts for this state: the first save returns 1.
    return int(dc->saved.size());
}

BOOL RestoreDC(HDC dc, int level)
{
    if (!dc || dc->saved.empty()) return FALSE;
    int n = int(dc->saved.size());
    // Negative levels count from the latest: with three states saved, -1 means level 3 and -3
    // means level 1.
    if (level < 0) level = n + 1 + level;
    if (level < 1 || level > n) return FALSE;
    // Copied before the list is cut, since the cut removes this state along with all those saved
    // after it.
    DcState st = dc->saved[size_t(level - 1)];
    dc->saved.resize(size_t(level - 1));
    if (dc->s.bitmap != st.bitmap) {
        // The context is about to draw on another picture, so its painter ends and the mark of who
        // holds the bitmap moves with the change.
        EndKeptPainter(dc);
        if (dc->s.bitmap && Is(dc->s.bitmap, Kind::Bitmap) && dc->s.bitmap->selectedIn == dc)
            dc->s.bitmap->selectedIn = nullptr;
        if (st.bitmap && Is(st.bitmap, Kind::Bitmap)) st.bitmap->selectedIn = dc;
    }
    dc->s = std::move(st);
    return TRUE;
}

// ---- State ----

COLORREF SetTextColor(HDC dc, COLORREF colour)
{
    if (!dc) return CLR_INVALID;
    // The high byte is dropped, so a stored colour compares equal however the caller filled it,
    // and can't be mistaken for CLR_INVALID. The old colour is returned for putting back.
    return std::exchange(dc->s.textColour, colour & 0xFFFFFF);
}
COLORREF GetTextColor(HDC dc) { return dc ? dc->s.textColour : CLR_INVALID; }

COLORREF SetBkColor(HDC dc, COLORREF colour)
{
    if (!dc) return CLR_INVALID;
    return std::exchange(dc->s.bkColour, colour & 0xFFFFFF);
}
COLORREF GetBkColor(HDC dc) { return dc ? dc->s.bkColour : CLR_INVALID; }

int SetBkMode(HDC dc, int mode)
{
    // An unknown mode changes nothing and returns 0, which tells a refusal from the old mode
    // otherwise returned.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    return std::exchange(dc->s.bkMode, mode);
}
int GetBkMode(HDC dc) { return dc ? dc->s.bkMode : 0; }

int SetROP2(HDC dc, int mode)
{
    if (!dc || mode < R2_BLACK || mode > R2_WHITE) return 0;
    return std::exchange(dc->s.rop2, mode);
}
int GetROP2(HDC dc) { return dc ? dc->s.rop2 : 0; }

int SetPolyFillMode(HDC dc, int mode)
{
    if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
    return std::exchange(dc->s.polyFill, mode);
}

UINT SetTextAlign(HDC dc, UINT align)
{
    if (!dc) return GDI_ERROR;
    return std::exchange(dc->s.textAlign, align);
}
UINT GetTextAlign(HDC dc) { return dc ? dc->s.textAlign : GDI_ERROR; }

BOOL MoveToEx(HDC dc, int x, int y, POINT* old)
{
    if (!dc) return FALSE;
    if (old) *old = dc->s.position;
    dc->s.position = POINT{x, y};
    dc->dotPhase = 0;
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC dc, POINT* point)
{
    if (!dc || !point) return FALSE;
    *point = dc->s.position;
    return TRUE;
}

DWORD GetSysColor(int index)
{
    // A fixed set of colours that doesn't follow the desktop's theme, so the screens look the same
    // everywhere. An unknown number gives black. The brushes in Stocks are filled from here once.
    switch (index) {
    case COLOR_SCROLLBAR: return RGB(212, 208, 200);
    case COLOR_BACKGROUND: return RGB(58, 110, 165);
    case COLOR_ACTIVECAPTION: return RGB(10, 36, 106);
    case COLOR_INACTIVECAPTION: return RGB(128, 128, 128);
    case COLOR_MENU: return RGB(212, 208, 200);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(0, 0, 0);
    case COLOR_MENUTEXT: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT: return RGB(255, 255, 255);
    case COLOR_HIGHLIGHT: return RGB(10, 36, 106);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(212, 208, 200);
    case COLOR_BTNSHADOW: return RGB(128, 128, 128);
    case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(64, 64, 64);
    case COLOR_3DLIGHT: return RGB(212, 208, 200);
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    default: return 0;
    }
}

// The range is that of the sysBrushes array. A number in it without a colour of its own gets a
// black brush.
HBRUSH GetSysColorBrush(int index) { return index >= 0 && index < 25 ? &Stocks().sysBrushes[index] : nullptr; }

int GetDeviceCaps(HDC dc, int index)
{
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return dc ? dc->dpi : 96;
    case BITSPIXEL: return 32;
    case HORZRES: {
        // The width of the picture the context draws on, not of the screen. For a window this
        // makes its pictures if nothing has drawn yet.
        Surface s = SurfaceOf(dc);
        return s ? s.width : 0;
    }
    case VERTRES: {
        Surface s = SurfaceOf(dc);
        return s ? s.height : 0;
    }
    default: return 0;
    }
}

// ---- Clipping ----

namespace {

int KindOf(const QRegion& r)
{
    if (r.isEmpty()) return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The corners may come in either order: 10,10 to 0,0 is the same as 0,0 to 10,10. The right and
// bottom edges are outside, so the size is the plain difference.
QRect RectOf(int l, int t, int r, int b)
{
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    return QRect(l, t, r - l, b - t);
}

// The clip the program has set, or the whole picture when there is none, so that a rectangle can
// be cut from it. The area being painted is not counted in; DrawableRegion adds it when drawing.
QRegion UserClip(HDC dc)
{
    if (dc->s.clip) return *dc->s.clip;
    Surface s = SurfaceOf(dc);
    return s ? QRegion(0, 0, s.width, s.height) : QRegion();
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    auto* r = new HRGN__;
    r->region = QRegion(RectOf(left, top, right, bottom));
    return Register(r, Kind::Region);
}

HRGN CreateRectRgnIndirect(const RECT* rect)
{
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode)
{
    if (!Is(dest, Kind::Region) || !Is(a, Kind::Region)) return ERROR;
    // Copying needs one source only, so b may be null for RGN_COPY.
    if (mode != RGN_COPY && !Is(b, Kind::Region)) return ERROR;
    QRegion r;
    switch (mode) {
    case RGN_AND: r = a->region & b->region; break;
    case RGN_OR: r = a->region | b->region; break;
    case RGN_XOR: r = a->region ^ b->region; break;
    case RGN_DIFF: r = a->region - b->region; break;
    case RGN_COPY: r = a->region; break;
    default: return ERROR;
    }
    // Stored only once the result is complete, so dest may be one of the two sources, and an
    // unknown mode leaves it as it was.
    dest->region = r;
    return KindOf(r);
}

BOOL PtInRegion(HRGN region, int x, int y) { return Is(region, Kind::Region) && region->region.contains(QPoint(x, y)); }

int SelectClipRgn(HDC dc, HRGN region)
{
    if (!dc) return ERROR;
    if (!region) {
        // A null region takes the clip away, which is not the same as an empty region: that one
        // lets nothing through.
        dc->s.clip.reset();
        return SIMPLEREGION;
    }
    if (!Is(region, Kind::Region)) return ERROR;
    // The context takes a copy, so the caller may change or delete the region afterwards.
    dc->s.clip = region->region;
    return KindOf(*dc->s.clip);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom)
{
    if (!dc) return ERROR;
    dc->s.clip = UserClip(dc) - QRegion(RectOf(left, top, right, bottom));
    return KindOf(*dc->s.clip);
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom)
{
    if (!dc) return ERROR;
    dc->s.clip = UserClip(dc) & QRegion(RectOf(left, top, right, bottom));
    return KindOf(*dc->s.clip);
}

int GetClipBox(HDC dc, RECT* rect)
{
    if (!dc || !rect) return ERROR;
    QRegion r = DrawableRegion(dc);
    // QRect counts its right and bottom as the last pixels inside, so the exclusive edges are
    // taken from left and width: 0 with a width of 10 gives 10.
    QRect b = r.boundingRect();
    *rect = RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    return KindOf(r);
}

// ---- Text ----

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) { return TextOutImpl(dc, x, y, text, length, false, "TextOut"); }

BOOL TextOutAntialiasing(HDC dc, int x, int y, LPCSTR text, int length)
{
    return TextOutImpl(dc, x, y, text, length, true, "TextOutAntialiasing");
}

// Draws a text with an optional rectangle, which may serve as background, as clip or as both. The
// last parameter, the spacing of single letters, is not used. Unlike TextOutImpl, it records the x
// and y passed in, before alignment.
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length, const int*)
{
    if (!dc || (length && !text)) return FALSE;
    QRect box;
    if (rect) box = QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    if (Recording(dc))
        Record(dc, "ExtTextOut " + std::to_string(x) + "," + std::to_string(y) +
                       (rect ? " rect=" + std::to_string(rect->left) + "," + std::to_string(rect->top) + "," +
                                   std::to_string(rect->right) + "," + std::to_string(rect->bottom)
                             : std::string()) +
                       ((options & ETO_OPAQUE) ? " opaque=" + Hex(dc->s.bkColour) : std::string()) + " \"" +
                       std::string(text ? text : "", length) + "\"");
    // Filled before the length is looked at, because a call without text is a common way to fill a
    // rectangle. Touched is called here for that case, as no text may follow to do it.
    if (rect && (options & ETO_OPAQUE) && !box.isEmpty()) {
        COLORREF bk = dc->s.bkColour;
        FillDrawable(dc, SurfaceOf(dc), box, RgbOf(bk), R2_COPYPEN);
        Touched(dc, box);
    }
    if (!length) return TRUE;
    HFONT f = FontOf(dc);
    TextCache::Entry t = CachedText(f, std::string_view(text, length));
    const QString& s = t.text;
    int w = t.advance;
    int left, top;
    TextCellOrigin(dc, x, y, w, f, &left, &top);
    QRect cell(left, top, w, f->height);
    // With ETO_OPAQUE the rectangle is the background, so the text's cell doesn't get one of its
    // own.
    bool opaque = dc->s.bkMode == OPAQUE && !(options & ETO_OPAQUE);
    COLORREF colour = dc->s.textColour, bk = dc->s.bkColour;
    bool clipped = rect && (options & ETO_CLIPPED);
    QRect area = cell.adjusted(-2, 0, 2, 0);
    if (clipped) area &= box;
    if (opaque) FillDrawable(dc, SurfaceOf(dc), clipped ? cell & box : cell, RgbOf(bk), R2_COPYPEN);
    PaintWith(dc, area, [&](QPainter& p) {
        // The area alone only bounds what is touched; the clip is what cuts letters at the edge of
        // the rectangle.
        if (clipped) p.setClipRect(box, Qt::IntersectClip);
        DrawLine(dc, p, f, left, top, s, colour, false);
    });
    return TRUE;
}

// Lays a text out in a rectangle and paints it, or with DT_CALCRECT only measures it. The return
// value is a height in pixels. Lines are placed one cell height apart, and each is aligned for
// itself.
int DrawTextA(HDC dc, LPCSTR text, int length, RECT* rect, UINT format)
{
    if (!dc || !text || !rect) return 0;
    if (length < 0) length = int(std::strlen(text));
    HFONT f = FontOf(dc);
    int width = rect->right - rect->left;
    std::vector<TextLine> lines = LayOut(f, ToQString(text, length), format, width);
    int lineHeight = f->height;
    int total = int(lines.size()) * lineHeight;
    int widest = 0;
    for (const auto& l : lines) widest = std::max(widest, Advance(f, l.text));
    // Only right and bottom change, so the caller gets the size at the place it gave. Nothing is
    // painted or recorded.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + total;
        return total;
    }
    if (Recording(dc))
        Record(dc, "DrawText " + std::to_string(rect->left) + "," + std::to_string(rect->top) + "," +
                       std::to_string(rect->right) + "," + std::to_string(rect->bottom) + " format=" +
                       std::to_string(format) + " \"" + std::string(text, size_t(length)) + "\" colour=" +
                       Hex(dc->s.textColour));
    int top = rect->top;
    if (format & DT_SINGLELINE) {
        // Vertical placing applies to single lines only. In a rectangle 30 high, a line of 16
        // starts 7 below the top.
        if (format & DT_VCENTER) top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM) top = rect->bottom - lineHeight;
    }
    QRect box(rect->left, rect->top, width, rect->bottom - rect->top);
    bool clip = !(format & DT_NOCLIP);
    QRect area(rect->left, top, std::max(width, widest), total);
    // Centred or right-aligned text wider than the rectangle starts to the left of it: 80 pixels
    // right-aligned in 50 begin 30 before it. The area is widened on both sides by the widest
    // line, and then cut to the box unless DT_NOCLIP is given.
    area = area.adjusted(-widest - 2, 0, widest + 2, 0);
    if (clip) area &= box;
    COLORREF colour = dc->s.textColour, bk = dc->s.bkColour;
    bool opaque = dc->s.bkMode == OPAQUE;
    PaintWith(dc, area, [&](QPainter& p) {
        if (clip) p.setClipRect(box, Qt::IntersectClip);
        int y = top;
        for (const auto& l : lines) {
            int w = Advance(f, l.text);
            int x = rect->left;
            if (format & DT_CENTER) x = rect->left + (width - w) / 2;
            else if (format & DT_RIGHT) x = rect->right - w;
            if (opaque) p.fillRect(QRect(x, y, w, lineHeight), ToQColor(bk));
            DrawLine(dc, p, f, x, y, l.text, colour, false);
            if (l.underline >= 0) {
                QFontMetrics fm(f->font);
                // The line under the marked letter starts after the width of the text before it,
                // is as wide as the letter, and lies one pixel below the baseline.
                int ux = x + fm.horizontalAdvance(l.text.left(l.underline));
                int uw = fm.horizontalAdvance(l.text.mid(l.underline, 1));
                p.fillRect(QRect(ux, y + f->ascent + 1, uw, 1), ToQColor(colour));
            }
            y += lineHeight;
        }
    });
    // For a line placed in the middle or at the bottom, this is the distance from the rectangle's
    // top to the text's lower edge: 7 + 16 = 23 in the example above.
    if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM))) return top - rect->top + lineHeight;
    return total;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE* size)
{
    if (!dc || !text || !size || length < 0) return FALSE;
    HFONT f = FontOf(dc);
    *size = SIZE{CachedText(f, std::string_view(text, size_t(length))).advance, f->height};
    return TRUE;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* tm)
{
    if (!dc || !tm) return FALSE;
    HFONT f = FontOf(dc);
    QFontMetrics fm(f->font);
    *tm = TEXTMETRICA{};
    // Height, ascent and leading come from the font object and not from Qt, since a positive cell
    // height may have added room that Qt doesn't know of.
    tm->tmHeight = f->height;
    tm->tmAscent = f->ascent;
    tm->tmDescent = f->descent;
    tm->tmInternalLeading = f->internalLeading;
    tm->tmExternalLeading = std::max(0, fm.leading());
    // The letter x stands for the average width.
    tm->tmAveCharWidth = fm.horizontalAdvance(QLatin1Char('x'));
    tm->tmMaxCharWidth = fm.maxWidth();
    tm->tmWeight = f->logical.lfWeight > 0 ? f->logical.lfWeight : FW_NORMAL;
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = '?';
    tm->tmBreakChar = ' ';
    tm->tmItalic = f->logical.lfItalic;
    tm->tmUnderlined = f->logical.lfUnderline;
    tm->tmStruckOut = f->logical.lfStrikeOut;
    // As on Windows, the low bit set means a variable pitch.
    tm->tmPitchAndFamily = BYTE((f->logical.lfPitchAndFamily & 0xF0) | (fm.horizontalAdvance(QLatin1Char('i')) ==
                                                                                fm.horizontalAdvance(QLatin1Char('W'))
                                                                            ? 0
                                                                            : 1));
    tm->tmCharSet = f->logical.lfCharSet;
    return TRUE;
}

int GetTextFaceA(HDC dc, int size, LPSTR face)
{
    if (!dc) return 0;
    // The name the program asked for, not the family that stands in for it, so a program that
    // compares names finds its own.
    const char* name = FontOf(dc)->logical.lfFaceName;
    int n = int(std::strlen(name));
    // Without a buffer the answer counts the terminator; with one, the result below doesn't.
    // "Arial" needs 6, and a buffer of 4 receives "Ari" and returns 3.
    if (!face) return n + 1;
    if (size <= 0) return 0;
    int copy = std::min(n, size - 1);
    std::memcpy(face, name, size_t(copy));
    face[copy] = 0;
    return copy;
}

BOOL ConvertBitmap(LPCSTR source, LPCSTR destination)
{
    if (!source || !destination) return FALSE;
    QImage img(QString::fromStdString(NativePath(source)));
    if (img.isNull()) return FALSE;
    QString dest = QString::fromStdString(NativePath(destination));
    // The target's extension decides the format. The list of formats Qt can write has both
    // spellings of JPEG brought to one before it is asked, and an extension not in it fails before
    // anything is written.
    QByteArray format = QFileInfo(dest).suffix().toLower().toLatin1();
    if (format == "jpeg") format = "jpg";
    if (!QImageWriter::supportedImageFormats().contains(format)) return FALSE;
    return img.save(dest, format.constData()) ? TRUE : FALSE;
}

BOOL CanConvertBitmapTo(LPCSTR extension)
{
    if (!extension) return FALSE;
    QByteArray format = QByteArray(extension).toLower();
    // Accepted with or without the dot. The rest follows ConvertBitmap, so a program can ask here
    // first which formats to offer.
    if (format.startsWith('.')) format.remove(0, 1);
    if (format == "jpeg") format = "jpg";
    return QImageWriter::supportedImageFormats().contains(format) ? TRUE : FALSE;
}

// ---- Test seams ----

namespace wintest {

HDC CreateRecordingDC(int width, int height)
{
    // An ordinary memory context with a larger picture of its own and a log, so DeleteDC ends it.
    // Its sides are at least 1, as an image without pixels would leave nothing to draw on.
    HDC dc = CreateCompatibleDC(nullptr);
    *dc->ownImage = QImage(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
    dc->ownImage->fill(Qt::white);
    dc->log = std::make_shared<std::vector<std::string>>();
    return dc;
}

void RecordWindowDrawing(HWND hwnd, bool on)
{
    auto w = winimpl::Find(hwnd);
    if (!w) return;
    // Switching on starts an empty log, even if one was running. Contexts made earlier share the
    // log they were given and go on writing to that one.
    w->drawLog = on ? std::make_shared<std::vector<std::string>>() : nullptr;
}

std::vector<std::string> RecordedDrawing(HDC dc)
{
    // A copy, so drawing that goes on afterwards doesn't change what the caller holds. A context
    // without a log gives an empty list.
    return dc && dc->log ? *dc->log : std::vector<std::string>{};
}

std::vector<std::string> RecordedDrawing(HWND hwnd)
{
    auto w = winimpl::Find(hwnd);
    return w && w->drawLog ? *w->drawLog : std::vector<std::string>{};
}

}  // namespace wintest
