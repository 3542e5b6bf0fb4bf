#include "platform/files/path.h"
#include "platform/files/fileapi.h"
#include "platform/files/profile.h"

#include "platform/base/gbk.h"
#include "platform/base/wintypes.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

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

namespace {
// A folder as it stood when its names were searched: any name added,
// removed or renamed in it changes its times.
struct FolderStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{}, ctime{};
    bool operator==(const FolderStamp& o) const
    {
        return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

bool StampFolder(const std::string& dir, FolderStamp& out)
{
    struct stat st;
    if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0) return false;
    out = FolderStamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
    return true;
}

// Folder times tick coarsely: a folder changed within a tick of the search
// could change again unseen, so such a search is not kept.
bool Settled(const FolderStamp& s, long long searchedAt)
{
    constexpr long long kTickNs = 100'000'000;
    return FileTimeNs(s.mtime) + kTickNs < searchedAt && FileTimeNs(s.ctime) + kTickNs < searchedAt;
}

// A path resolved by searching folders for names in another letter case,
// kept with the folders searched: it holds while none of them changes.
struct Resolved {
    std::string native;
    std::vector<std::pair<std::string, FolderStamp>> searched;
    long long checkedAt = 0;  // when the folders were last found unchanged
    uint64_t changesAt = 0;   // FileChangesSoFar() then
};

// How long folders found unchanged are trusted without looking again, as the
// settings files are: a page or settings file opened in another letter case
// on every message would stat its folders each time otherwise. Any file made,
// removed or renamed through our functions ends the trust at once.
constexpr long long kTrustNs = 1'000'000'000;

class ResolvedPaths {
public:
    bool Find(const std::string& key, std::string& native)
    {
        std::vector<std::pair<std::string, FolderStamp>> searched;
        long long now = 0;
        const uint64_t changes = FileChangesSoFar();
        {
            std::lock_guard<std::mutex> g(lock_);
            auto it = paths_.find(key);
            if (it == paths_.end()) return false;
            now = FileClockNs();
            native = it->second.native;
            if (it->second.changesAt == changes && WithinFileTrust(it->second.checkedAt, now, kTrustNs)) return true;
            searched = it->second.searched;
        }
        for (const auto& [dir, stamp] : searched) {
            FolderStamp current;
            if (!StampFolder(dir, current) || !(current == stamp)) return false;
        }
        std::lock_guard<std::mutex> g(lock_);
        auto it = paths_.find(key);
        if (it != paths_.end() && it->second.native == native) {
            it->second.checkedAt = now;
            it->second.changesAt = changes;
        }
        return true;
    }
    void Keep(const std::string& key, Resolved r)
    {
        std::lock_guard<std::mutex> g(lock_);
        if (paths_.size() >= kRoom) paths_.clear();  // settings and page paths are few; a flood starts afresh
        paths_[key] = std::move(r);
    }

private:
    static constexpr size_t kRoom = 4096;
    std::mutex lock_;
    std::unordered_map<std::string, Resolved> paths_;
};

ResolvedPaths& Kept()
{
    static ResolvedPaths* kept = new ResolvedPaths;  // outlives every static user
    return *kept;
}

// Inside a run of look-ups, the run's (asked once a run); otherwise asked now.
std::string WorkingFolder()
{
    if (const std::string* run = ProfileBurst::WorkingFolder()) return *run;
    char cwd[4096];
    return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
}
}  // namespace

std::string NativePath(std::string_view systemPath) { return NativePath(systemPath, std::string()); }

std::string NativePathAsWritten(std::string_view systemPath)
{
    // Converted first: in UTF-8 no byte of a character equals a separator.
    std::string p = GbkToUtf8(systemPath);
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

namespace {
std::string SearchPath(std::string p, const std::string& workingFolder);
}

std::string NativePath(std::string_view systemPath, const std::string& workingFolder)
{
    std::string p = NativePathAsWritten(systemPath);
    if (p.empty() || Exists(p)) return p;
    return SearchPath(std::move(p), workingFolder);
}

bool KeptNativePath(const std::string& asWritten, std::string& native)
{
    const std::string* cwd = nullptr;
    const std::string& p = asWritten;
    if (p.empty() || (p[0] != '/' && !(cwd = ProfileBurst::WorkingFolder()))) return false;
    thread_local std::string key;  // its room stays from call to call
    key.assign(p[0] == '/' ? std::string_view() : std::string_view(*cwd)).push_back('\0');
    key.append(p);
    return Kept().Find(key, native);
}

std::string NativePathSearched(std::string_view systemPath)
{
    std::string p = NativePathAsWritten(systemPath);
    return p.empty() ? p : SearchPath(std::move(p), std::string());
}

namespace {
std::string SearchPath(std::string p, const std::string& workingFolder)
{

    // A path that needed its folders searched is searched again only when
    // one of those folders has changed (a relative one per working folder).
    std::string key = (p[0] == '/' ? std::string() : workingFolder.empty() ? WorkingFolder() : workingFolder) + '\0' + p;
    std::string native;
    if (Kept().Find(key, native)) return native;

    // Walk the components, matching each against the folder's entries.
    Resolved r;
    bool keep = true;
    const long long searchedAt = FileClockNs();
    const uint64_t changesBefore = FileChangesSoFar();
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
                FolderStamp stamp;
                std::string dir = out.empty() ? "." : out;
                keep = keep && StampFolder(dir, stamp) && Settled(stamp, searchedAt);
                if (keep) r.searched.emplace_back(dir, stamp);
                std::string real = FindNoCase(dir, comp);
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
    if (keep && !r.searched.empty()) {
        r.native = out;
        r.checkedAt = searchedAt;
        r.changesAt = changesBefore;
        Kept().Keep(key, std::move(r));
    }
    return out;
}
}  // namespace
