/*
 * Loads cursor images by name from disk and turns cursor handles back into Qt cursors. A handle
 * holds either a system cursor number or kFirstLoaded plus an index into one process-wide list.
 * LoadProgramCursor appends to that list, while CursorOf and GetIconInfo look entries up in it,
 * all under the same mutex.
 */
#include "platform/windows/cursor_files.h"

#include "platform/system/process.h"
#include "platform/windows/window.h"
#include "platform/windows/window_internal.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {
// Handles of loaded cursors lie above every system cursor number.
constexpr uintptr_t kFirstLoaded = 0x20000;

// Handles are derived from positions in cursors, so the list may only grow; removing or reordering
// entries would make handles already given out show another cursor.
struct Loaded {
    std::mutex mutex;
    std::vector<QCursor> cursors;
    std::map<std::string, HCURSOR> byName;
};

Loaded& Store()
{
    static Loaded store;
    return store;
}

// The name becomes part of a file path, so dots and slashes are refused, as are null, empty and
// names over 64 characters.
bool PlainName(const char* name)
{
    if (!name || !*name || std::strlen(name) > 64) return false;
    for (const char* p = name; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '_') return false;
    return true;
}

// Null hides the cursor, and a number without a case shows the arrow.
Qt::CursorShape ShapeOf(HCURSOR c)
{
    switch (uintptr_t(c)) {
    case 32513: return Qt::IBeamCursor;
    case 32514: return Qt::WaitCursor;
    case 32515: return Qt::CrossCursor;
    case 32516: return Qt::UpArrowCursor;
    case 32642: return Qt::SizeFDiagCursor;
    case 32643: return Qt::SizeBDiagCursor;
    case 32644: return Qt::SizeHorCursor;
    case 32645: return Qt::SizeVerCursor;
    case 32646: return Qt::SizeAllCursor;
    case 32648: return Qt::ForbiddenCursor;
    case 32649: return Qt::PointingHandCursor;
    case 32650: return Qt::BusyCursor;
    case 0: return Qt::BlankCursor;
    default: return Qt::ArrowCursor;
    }
}

// Reads a little-endian value: bytes 02 00 give 2. The caller must make sure that b holds at + 2
// bytes.
uint16_t U16(const QByteArray& b, int at)
{
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
}  // namespace

HCURSOR LoadProgramCursor(const char* name)
{
    if (!PlainName(name) || !winimpl::EnsureApp()) return nullptr;
    Loaded& s = Store();
    // Held across the file read as well, so two callers asking for one name cannot both load it.
    std::lock_guard<std::mutex> lock(s.mutex);
    auto known = s.byName.find(name);
    // Only successes are recorded, so a name whose file was missing is tried again on the next
    // call.
    if (known != s.byName.end()) return known->second;

    std::string program = GetModuleFileNameA();
    const size_t slash = program.find_last_of('/');
    const std::string path = (slash == std::string::npos ? std::string(".") : program.substr(0, slash)) +
                             "/cursors/" + name + ".cur";
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20)) return nullptr;
    const QByteArray bytes = file.readAll();
    // A cursor file: reserved 0, type 2, at least one image; the first
    // image's entry holds its hot spot where an icon holds planes and bits.
    if (bytes.size() < 22 || U16(bytes, 0) != 0 || U16(bytes, 2) != 2 || U16(bytes, 4) == 0) return nullptr;
    const QImage image = QImage::fromData(bytes, "CUR");
    if (image.isNull()) return nullptr;
    // Offsets 10 and 12 are the 6-byte header plus 4 and 6 bytes into the first entry. The hot
    // spot is kept inside the image: 40 in a 32-pixel width becomes 31.
    const int hotX = std::min<int>(U16(bytes, 10), image.width() - 1);
    const int hotY = std::min<int>(U16(bytes, 12), image.height() - 1);
    s.cursors.emplace_back(QPixmap::fromImage(image), hotX, hotY);
    // The first cursor loaded gets 0x20000, the third 0x20002.
    HCURSOR h = reinterpret_cast<HCURSOR>(kFirstLoaded + s.cursors.size() - 1);
    s.byName.emplace(name, h);
    return h;
}

QCursor CursorOf(HCURSOR cursor)
{
    const uintptr_t id = uintptr_t(cursor);
    if (id >= kFirstLoaded) {
        Loaded& s = Store();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (id - kFirstLoaded < s.cursors.size()) return s.cursors[id - kFirstLoaded];
    }
    return QCursor(ShapeOf(cursor));
}

BOOL GetIconInfo(HCURSOR cursor, ICONINFO* info)
{
    const uintptr_t id = uintptr_t(cursor);
    if (!info || id < kFirstLoaded) return FALSE;
    Loaded& s = Store();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (id - kFirstLoaded >= s.cursors.size()) return FALSE;
    // The reference holds only under the lock, since a later load may move the vector's elements.
    const QCursor& c = s.cursors[id - kFirstLoaded];
    info->fIcon = FALSE;
    info->xHotspot = DWORD(c.hotSpot().x());
    info->yHotspot = DWORD(c.hotSpot().y());
    info->width = c.pixmap().width();
    info->height = c.pixmap().height();
    return TRUE;
}
