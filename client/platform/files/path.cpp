#include "platform/files/path.h"

#include "platform/base/gbk.h"
#include "platform/base/wintypes.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QtCore/QString>

namespace {
bool Exists(const std::string& p)
{
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// The name inside dir that equals name without regard to letter case, or "".
std::string FindNoCase(const std::string& dir, const std::string& name)
{
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    QString want = QString::fromUtf8(name.data(), qsizetype(name.size()));
    std::string found;
    while (dirent* e = ::readdir(d)) {
        if (QString::compare(QString::fromUtf8(e->d_name), want, Qt::CaseInsensitive) == 0) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}
}  // namespace

namespace {
// Calls found(i) for each separator from position from on; stops when it
// returns true.
template <typename Found>
size_t ScanSeparators(std::string_view p, size_t from, Found found)
{
    for (size_t i = from; i < p.size(); ++i) {
        unsigned char c = (unsigned char)p[i];
        if (IsGbkLeadByte(c) && i + 1 < p.size()) {
            ++i;  // a double-byte character: its second byte is no separator
            continue;
        }
        if ((c == '\\' || c == '/') && found(i)) return i;
    }
    return std::string_view::npos;
}
}  // namespace

size_t LastSeparator(std::string_view systemPath)
{
    size_t last = std::string_view::npos;
    ScanSeparators(systemPath, 0, [&](size_t i) {
        last = i;
        return false;
    });
    return last;
}

size_t NextSeparator(std::string_view systemPath, size_t from)
{
    return ScanSeparators(systemPath, from, [](size_t) { return true; });
}

bool EndsWithSeparator(std::string_view systemPath)
{
    return !systemPath.empty() && LastSeparator(systemPath) == systemPath.size() - 1;
}

bool PathTooLong(std::string_view systemPath) { return systemPath.size() >= size_t(MAX_PATH); }

std::string NativePath(std::string_view systemPath)
{
    // Converted first: in UTF-8 no byte of a character equals a separator.
    std::string p = GbkToUtf8(systemPath);
    for (char& c : p)
        if (c == '\\') c = '/';
    if (p.empty() || Exists(p)) return p;

    // Walk the components, matching each against the folder's entries.
    std::string out;
    size_t i = 0;
    if (p[0] == '/') {
        out = "/";
        i = 1;
    }
    bool matching = true;
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string comp = p.substr(i, j - i);
        bool last = (j == p.size());
        if (!comp.empty()) {
            std::string next = out + comp;
            if (matching && comp != "." && comp != ".." && !Exists(next)) {
                std::string real = FindNoCase(out.empty() ? "." : out, comp);
                if (!real.empty())
                    next = out + real;
                else
                    matching = false;  // the rest does not exist in any case
            }
            out = next;
        }
        if (!last && !out.empty() && out.back() != '/') out += '/';
        i = j + 1;
    }
    return out;
}
