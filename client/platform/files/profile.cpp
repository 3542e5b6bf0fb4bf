#include "platform/files/profile.h"

#include "platform/files/fileapi.h"
#include "platform/files/path.h"
#include "platform/base/gbk.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Names are found without regard to the case of single-byte letters; both
// bytes of a double-byte character are kept as they are.
std::string Fold(std::string_view s) { return GbkFoldCase(s); }

// The first ']' that is not the second byte of a double-byte character.
size_t FindClose(std::string_view s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = (unsigned char)s[i];
        if (IsGbkLeadByte(c) && i + 1 < s.size()) {
            ++i;
            continue;
        }
        if (c == ']') return i;
    }
    return std::string_view::npos;
}

struct Line {
    size_t begin = 0;  // first byte of the line
    size_t end = 0;    // end of the text, before the line break
    size_t next = 0;   // first byte of the following line
    enum Kind { Blank, Comment, Section, Entry, Other } kind = Blank;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // entry value, trimmed and unquoted
};

// A header or an entry as the index keeps it: where its line begins (the
// file is at most kMostProfileBytes long) and the hash of its folded name.
// A header also tells where its entries begin in the list of entries.
struct Indexed {
    uint32_t begin = 0;
    uint32_t hash = 0;
};
struct Section {
    uint32_t header = 0;
    uint32_t hash = 0;
    uint32_t first = 0;
};

// The hash of a folded name.
uint32_t NameHash(std::string_view folded) { return uint32_t(std::hash<std::string_view>()(folded)); }

// A file's text and its index. Only headers and entries are indexed, a few
// bytes each, so that the index stays a small multiple of the text however
// the file is made; a line itself is read from the text when it is used.
struct Parsed {
    std::string text;
    std::vector<Section> sections;        // every header, in file order
    std::vector<Indexed> entries;         // every entry under a header, in file order
    std::vector<uint32_t> sectionsByHash; // sections by hash, then by position
    // Each section's entries by hash, then by position, in the place its
    // entries take in entries.
    std::vector<uint32_t> entriesByHash;
    std::string lineBreak = "\r\n";  // the break the file uses

    explicit Parsed(std::string t) : text(std::move(t)) { Build(); }
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;

    // Where the section ends: where the next header begins, or the text's end.
    size_t EndOf(const Section& s) const
    {
        const size_t i = size_t(&s - sections.data());
        return i + 1 < sections.size() ? sections[i + 1].header : text.size();
    }
    // Its entries in entries: [s.first, s.first + CountOf(s)).
    uint32_t CountOf(const Section& s) const
    {
        const size_t i = size_t(&s - sections.data());
        return (i + 1 < sections.size() ? sections[i + 1].first : uint32_t(entries.size())) - s.first;
    }
    // The line that begins at begin.
    Line LineAt(size_t begin) const
    {
        Line ln;
        ln.begin = begin;
        size_t e = begin;
        const size_t n = text.size();
        while (e < n && text[e] != '\n' && text[e] != '\r') ++e;
        ln.end = e;
        ln.next = e < n && text[e] == '\r' && e + 1 < n && text[e + 1] == '\n' ? e + 2 : e < n ? e + 1 : n;
        Classify(ln);
        return ln;
    }
    const Section* Find(std::string_view name) const
    {
        const std::string folded = Fold(name);
        const uint32_t h = NameHash(folded);
        auto at = std::lower_bound(sectionsByHash.begin(), sectionsByHash.end(), h,
                                   [&](uint32_t i, uint32_t v) { return sections[i].hash < v; });
        for (; at != sectionsByHash.end() && sections[*at].hash == h; ++at)
            // A name found without regard to case equals the folded one.
            if (GbkCompareNoCase(LineAt(sections[*at].header).name, folded) == 0) return &sections[*at];
        return nullptr;
    }
    // The section's first entry of the key, if any.
    std::optional<Line> FindKey(const Section& s, std::string_view key) const
    {
        const std::string folded = Fold(key);
        const uint32_t h = NameHash(folded);
        const auto from = entriesByHash.begin() + s.first, to = from + CountOf(s);
        auto at = std::lower_bound(from, to, h, [&](uint32_t i, uint32_t v) { return entries[i].hash < v; });
        for (; at != to && entries[*at].hash == h; ++at) {
            Line ln = LineAt(entries[*at].begin);
            if (GbkCompareNoCase(ln.name, folded) == 0) return ln;
        }
        return std::nullopt;
    }

private:
    void Build()
    {
        // A line ends at CR LF, at LF or at CR alone.
        bool seenBreak = false;
        size_t i = 0;
        const size_t n = text.size();
        std::string folded;
        while (i < n) {
            const Line ln = LineAt(i);
            if (!seenBreak && ln.end < n) {
                lineBreak = ln.next == ln.end + 2 ? std::string("\r\n") : std::string(1, text[ln.end]);
                seenBreak = true;
            }
            if (ln.kind == Line::Section) {
                GbkFoldCaseInto(ln.name, folded);
                sections.push_back(Section{uint32_t(ln.begin), NameHash(folded), uint32_t(entries.size())});
            } else if (ln.kind == Line::Entry && !sections.empty()) {
                GbkFoldCaseInto(ln.name, folded);
                entries.push_back(Indexed{uint32_t(ln.begin), NameHash(folded)});
            }
            i = ln.next;
        }
        sections.shrink_to_fit();
        entries.shrink_to_fit();
        // Sorted by hash, the first of equal names in the file met first.
        entriesByHash.resize(entries.size());
        for (uint32_t k = 0; k < entries.size(); ++k) entriesByHash[k] = k;
        for (const Section& s : sections) {
            const auto from = entriesByHash.begin() + s.first;
            std::sort(from, from + CountOf(s), [&](uint32_t a, uint32_t b) {
                return entries[a].hash != entries[b].hash ? entries[a].hash < entries[b].hash : a < b;
            });
        }
        sectionsByHash.resize(sections.size());
        for (uint32_t k = 0; k < sections.size(); ++k) sectionsByHash[k] = k;
        std::sort(sectionsByHash.begin(), sectionsByHash.end(), [&](uint32_t a, uint32_t b) {
            return sections[a].hash != sections[b].hash ? sections[a].hash < sections[b].hash : a < b;
        });
    }

    void Classify(Line& ln) const
    {
        std::string_view s = Trim(std::string_view(text).substr(ln.begin, ln.end - ln.begin));
        if (s.empty()) {
            ln.kind = Line::Blank;
        } else if (s[0] == ';') {
            ln.kind = Line::Comment;
        } else if (s[0] == '[') {
            s.remove_prefix(1);
            ln.kind = Line::Section;
            ln.name = Trim(s.substr(0, FindClose(s)));
        } else {
            size_t eq = s.find('=');  // '=' is never the second byte of a character
            if (eq == std::string_view::npos) {
                ln.kind = Line::Other;  // no key: not listed, not found
            } else {
                ln.kind = Line::Entry;
                ln.name = Trim(s.substr(0, eq));
                std::string_view v = Trim(s.substr(eq + 1));
                if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
                    v = v.substr(1, v.size() - 2);
                ln.value = v;
            }
        }
    }
};

// What identifies one version of a file on disk.
struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};
    bool operator==(const Stamp& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

Stamp StampOf(const struct stat& st)
{
    Stamp s;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    s.ctime = st.st_ctim;
    return s;
}

// File times tick coarsely: a change made within the same tick as an earlier
// read leaves size and times as they were. A file changed this recently is
// therefore compared byte for byte on every use until the window has passed
// (then any later change shows in its times).
constexpr long long kRacyNs = 100'000'000;

bool Racy(const Stamp& s, long long readAt)
{
    return FileTimeNs(s.mtime) + kRacyNs >= readAt || FileTimeNs(s.ctime) + kRacyNs >= readAt;
}

enum class Got { Ok, Missing, Error };

// Reads the whole file at the native path; Missing when there is none.
Got ReadNative(const std::string& native, std::string& out, Stamp& stamp)
{
    out.clear();
    int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? Got::Missing : Got::Error;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = e;
        return Got::Error;
    }
    // Refused before a byte is read: a settings file that large is no
    // settings file, and its parse would take many times its size.
    if (st.st_size > off_t(kMostProfileBytes)) {
        ::close(fd);
        errno = EFBIG;
        return Got::Error;
    }
    stamp = StampOf(st);
    out.reserve(size_t(st.st_size));
    char buf[65536];
    Got r = Got::Ok;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) r = Got::Error;  // a read error in the middle is an error too
        if (n <= 0) break;
        // A file that grew past the limit while it was read.
        if (out.size() + size_t(n) > kMostProfileBytes) {
            ::close(fd);
            out.clear();
            errno = EFBIG;
            return Got::Error;
        }
        out.append(buf, size_t(n));
    }
    const int e = errno;
    ::close(fd);
    errno = e;
    return r;
}

// Look-up runs (see ProfileBurst). Every run has its own number; a kept
// file checked during the run is not checked again in it.
std::atomic<uint64_t> g_runs{0};
thread_local int t_runDepth = 0;
thread_local uint64_t t_run = 0;
// What the thread's run found for each path it used: the cache key, and the
// parsed file while nothing has been stored in or dropped from the cache
// since (see Cache::Generation).
struct RunPath {
    std::string key;
    std::shared_ptr<const Parsed> parsed;
    uint64_t generation = 0;
    uint64_t run = 0;  // the run that found the parse
};
struct PathHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
using RunPaths = std::unordered_map<std::string, RunPath, PathHash, std::equal_to<>>;
thread_local RunPaths* t_keys = nullptr;
thread_local uint64_t t_keysAt = 0;  // FileChangesSoFar() when the keys were found
thread_local uint64_t t_keysRun = 0; // the run that last checked the working folder

// The run a look-up belongs to: the open one (numbered at its first
// look-up, so that a run that reads nothing costs nothing), or a new one of
// its own.
thread_local long long t_runSince = 0;  // when the run was numbered, on FileClockNs()

// What a run trusts lasts at most this long, however long the run.
constexpr long long kRunLifeNs = 1'000'000'000;

void RenewRun();

uint64_t RunOfLookUp()
{
    if (!t_runDepth) return ++g_runs;
    // On the caches' own clock, which a test can hold.
    if (t_run && !WithinFileTrust(t_runSince, FileClockNs(), kRunLifeNs)) RenewRun();
    if (!t_run) {
        t_run = ++g_runs;
        t_runSince = FileClockNs();
    }
    return t_run;
}

struct Cached {
    Stamp stamp;
    long long readAt = 0;
    bool missing = false;     // there was no file at the last check
    uint64_t checkedIn = 0;   // the run of the last check
    uint64_t changesAt = 0;   // FileChangesSoFar() then
    std::shared_ptr<const Parsed> parsed;
    // A missing file: its folder's watch, the folder's news count when the
    // file was last looked for, and when that was.
    int watch = -1;
    uint64_t watchNews = 0;
    long long lookedAt = 0;
};

// Folders of missing files, watched for names arriving in them. Most
// settings files have no user copy until the user changes something, and
// each run would look for each of them once (a system call each); with the
// folders watched, one read of the queue per run tells whether anything
// arrived in any of them. The queue cannot tell of a folder above being
// replaced, so a missing file is looked for again once a second regardless.
class FolderWatch {
public:
    // The watch of the native path's folder; -1 when it cannot be watched
    // (no such folder, or no watches to be had).
    int Watch(const std::string& native)
    {
        const size_t slash = native.rfind('/');
        if (slash == std::string::npos) return -1;
        const std::string folder = slash == 0 ? "/" : native.substr(0, slash);
        if (auto it = folders.find(folder); it != folders.end()) return it->second;
        if (fd < 0 && !failed) {
            fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            failed = fd < 0;
        }
        if (fd < 0) return -1;
        if (folders.size() >= kRoom) Forget();  // a flood of folders starts afresh
        const int wd = ::inotify_add_watch(fd, folder.c_str(),
                                           IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
        if (wd < 0) return -1;
        folders[folder] = wd;
        news.try_emplace(wd, 0);
        return wd;
    }
    // Reads the queue, once a run: every event counts as news for its
    // folder; a lost event (the queue overflowed) as news for all.
    void Read(uint64_t run)
    {
        if (fd < 0 || run == readIn) return;
        readIn = run;
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if (e->mask & IN_Q_OVERFLOW) ++epoch;
                else if (auto it = news.find(e->wd); it != news.end()) ++it->second;
                // A folder gone or moved: the path may name another one now.
                if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))
                    std::erase_if(folders, [&](const auto& f) { return f.second == e->wd; });
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
    }
    // What arrived in the watch's folder so far, as a count to compare.
    uint64_t News(int wd) const
    {
        auto it = news.find(wd);
        return epoch + (it == news.end() ? 0 : it->second);
    }

private:
    void Forget()
    {
        for (const auto& f : folders) ::inotify_rm_watch(fd, f.second);
        folders.clear();
        ++epoch;  // whatever was known of them is no longer followed
    }
    static constexpr size_t kRoom = 64;
    int fd = -1;
    bool failed = false;
    uint64_t readIn = 0, epoch = 0;
    std::unordered_map<std::string, int> folders;
    std::unordered_map<int, uint64_t> news;  // kept for every watch ever made
};

// How long a missing file is taken as missing while nothing arrived in its
// folder.
constexpr long long kMissingTrustNs = 1'000'000'000;

// Parsed files by native path, the most recently used first; a few dozen
// settings files at most are in use at once.
class Cache {
public:
    static Cache& Get()
    {
        static Cache* c = new Cache;  // outlives every static user
        return *c;
    }

    // The parsed file; an empty one when the file is missing, null (errno
    // set) when it exists but cannot be read.
    // Counts every entry stored or dropped: a parse handed out stays the
    // file's current one while the count stands.
    uint64_t Generation() const { return generation.load(); }

    std::shared_ptr<const Parsed> Load(const std::string& native, uint64_t run)
    {
        std::lock_guard<std::mutex> g(lock);
        auto it = entries.find(native);
        // Checked in this run, and no file changed through our functions since.
        const uint64_t changes = FileChangesSoFar();
        if (it != entries.end() && it->second->second.checkedIn == run && it->second->second.changesAt == changes)
            return Touch(it->second);
        if (it != entries.end() && StillMissing(it->second->second, run, changes)) {
            it->second->second.checkedIn = run;
            return Touch(it->second);
        }
        struct stat st;
        if (::stat(native.c_str(), &st) != 0) {
            if (errno != ENOENT && errno != ENOTDIR) return nullptr;
            return Missing(native, run, changes);
        }
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return nullptr;
        }
        if (st.st_size > off_t(kMostProfileBytes)) {
            Drop(native);
            errno = EFBIG;
            return nullptr;
        }
        Cached* kept = it != entries.end() && !it->second->second.missing ? &it->second->second : nullptr;
        if (kept && kept->stamp == StampOf(st) && !Racy(kept->stamp, kept->readAt)) {
            kept->checkedIn = run;
            kept->changesAt = changes;
            return Touch(it->second);
        }

        long long readAt = FileClockNs();
        std::string text;
        Stamp stamp;
        switch (ReadNative(native, text, stamp)) {
        case Got::Missing: return Missing(native, run, changes);
        case Got::Error: Drop(native); return nullptr;
        case Got::Ok: break;
        }
        if (kept && kept->parsed->text == text) {  // unchanged: keep the parse
            kept->stamp = stamp;
            kept->readAt = readAt;
            kept->checkedIn = run;
            kept->changesAt = changes;
            return Touch(it->second);
        }
        return Store(native,
                     Cached{stamp, readAt, false, run, changes, std::make_shared<const Parsed>(std::move(text))});
    }

    // After our own write of the file: the new text is what it holds. The
    // writer's run knows it; any other run checks the file once more.
    void Wrote(const std::string& native, std::string text)
    {
        std::lock_guard<std::mutex> g(lock);
        const uint64_t changes = FileChangesSoFar();
        long long readAt = FileClockNs();
        struct stat st;
        if (::stat(native.c_str(), &st) != 0) {
            Drop(native);
            return;
        }
        Store(native, Cached{StampOf(st), readAt, false, t_runDepth ? RunOfLookUp() : 0, changes,
                             std::make_shared<const Parsed>(std::move(text))});
    }

private:
    using Order = std::list<std::pair<std::string, Cached>>;

    static const std::shared_ptr<const Parsed>& Empty()
    {
        static const std::shared_ptr<const Parsed> none = std::make_shared<const Parsed>(std::string());
        return none;
    }
    // A missing file is kept as missing: the run does not look again, and
    // a write through these functions replaces the entry.
    std::shared_ptr<const Parsed> Missing(const std::string& native, uint64_t run, uint64_t changes)
    {
        auto it = entries.find(native);
        Cached* c = nullptr;
        if (it != entries.end() && it->second->second.missing) {
            c = &it->second->second;
            c->checkedIn = run;
            c->changesAt = changes;
        } else {
            Store(native, Cached{Stamp{}, 0, true, run, changes, Empty()});
            c = &order.front().second;
        }
        // Followed by its folder's watch from now on. Something may have
        // arrived after the look that found it missing and before the news
        // were read (or before a new watch began): then look once more.
        const long long now = FileClockNs();
        const int wd = watch.Watch(native);
        if (wd < 0) {
            c->watch = -1;
            return c->parsed;
        }
        watch.Read(run);
        const uint64_t seen = watch.News(wd);
        struct stat st;
        if ((wd != c->watch || seen != c->watchNews) && ::stat(native.c_str(), &st) == 0) {
            Drop(native);  // it came: the next look-up reads it
            return Empty();
        }
        c->watch = wd;
        c->watchNews = seen;
        c->lookedAt = now;
        return c->parsed;
    }
    // A missing file still missing without looking: nothing arrived in its
    // watched folder, nothing changed through our functions, and it was
    // looked for within the last second.
    bool StillMissing(const Cached& c, uint64_t run, uint64_t changes)
    {
        if (!c.missing || c.watch < 0 || c.changesAt != changes ||
            !WithinFileTrust(c.lookedAt, FileClockNs(), kMissingTrustNs))
            return false;
        watch.Read(run);
        return watch.News(c.watch) == c.watchNews;
    }
    std::shared_ptr<const Parsed> Touch(Order::iterator i)
    {
        if (i != order.begin()) order.splice(order.begin(), order, i);
        return i->second.parsed;
    }
    std::shared_ptr<const Parsed> Store(const std::string& native, Cached c)
    {
        Drop(native);
        generation.fetch_add(1);
        order.emplace_front(native, std::move(c));
        entries[native] = order.begin();
        while (order.size() > kRoom) {
            entries.erase(order.back().first);
            order.pop_back();
        }
        return order.front().second.parsed;
    }
    void Drop(const std::string& native)
    {
        auto it = entries.find(native);
        if (it == entries.end()) return;
        generation.fetch_add(1);
        order.erase(it->second);
        entries.erase(it);
    }

    static constexpr size_t kRoom = 64;
    FolderWatch watch;
    std::atomic<uint64_t> generation{0};
    std::mutex lock;
    Order order;
    std::unordered_map<std::string, Order::iterator> entries;
};

// Writers of the settings files take turns, so that a read, change and
// write of one file is never mixed with another's.
std::mutex& WriteTurn()
{
    static std::mutex* m = new std::mutex;
    return *m;
}

// Files are kept by absolute path: the working folder may change (between
// runs: inside one the paths of its first look-ups hold).
std::string ResolveKey(LPCSTR file)
{
    char buf[4096];
    const bool relative = file[0] != '/' && file[0] != '\\';
    const std::string* runFolder = relative ? ProfileBurst::WorkingFolder() : nullptr;
    const std::string cwd = runFolder ? *runFolder
                            : relative && ::getcwd(buf, sizeof buf) ? std::string(buf)
                                                                    : std::string();
    std::string p = NativePath(file, cwd);
    if (!p.empty() && p[0] == '/') return p;
    return cwd.empty() ? p : cwd + "/" + p;
}

// The run's record of a path, made on its first use in the run; null
// outside a run.
RunPath* InRun(LPCSTR file)
{
    if (!t_runDepth) return nullptr;
    RunOfLookUp();  // a run past its life starts afresh first
    if (!t_keys) {
        thread_local RunPaths paths;  // kept between runs
        t_keys = &paths;
    }
    // A file or folder made, removed or renamed, or another working folder,
    // may resolve a path otherwise. The paths found stay with the thread
    // from run to run while neither happened: finding a path's letter case
    // lists its folders, which costs more than the look-up itself. The
    // working folder is compared once a run, since it can also be changed
    // without our functions.
    if (t_keysRun != t_run) {
        t_keysRun = t_run;
        const std::string* cwd = ProfileBurst::WorkingFolder();
        thread_local std::string keysCwd;
        if (!cwd || keysCwd != *cwd) {
            t_keys->clear();
            keysCwd = cwd ? *cwd : "";
        }
    }
    if (uint64_t changes = FileChangesSoFar(); changes != t_keysAt) {
        t_keys->clear();
        t_keysAt = changes;
    }
    if (t_keys->size() > 512) t_keys->clear();  // bounded: a thread may name many files over a day
    auto it = t_keys->find(std::string_view(file));
    if (it == t_keys->end()) it = t_keys->emplace(file, RunPath{ResolveKey(file), nullptr, 0, 0}).first;
    return &it->second;
}

std::string CacheKey(LPCSTR file)
{
    RunPath* r = InRun(file);
    return r ? r->key : ResolveKey(file);
}

// The files a batch of writes on this thread changed (see ProfileBatch),
// by absolute path: the text each will hold, and the name it was written
// by.
struct PendingFile {
    std::string file;
    std::shared_ptr<const Parsed> parsed;
};
struct Batch {
    int depth = 0;
    std::vector<std::string> order;  // paths in the order first written
    std::unordered_map<std::string, PendingFile> files;
    std::vector<std::string> failed;
};
thread_local Batch t_batch;

std::shared_ptr<const Parsed> Load(LPCSTR file)
{
    if (!file || !*file || PathTooLong(file)) return nullptr;
    if (t_batch.depth > 0 && !t_batch.files.empty()) {
        auto it = t_batch.files.find(ResolveKey(file));
        if (it != t_batch.files.end()) return it->second.parsed;
    }
    Cache& cache = Cache::Get();
    RunPath* r = InRun(file);
    if (!r) return cache.Load(ResolveKey(file), RunOfLookUp());
    // Read before the load: a store after it makes the next use load again.
    const uint64_t generation = cache.Generation();
    const uint64_t run = RunOfLookUp();
    if (r->parsed && r->generation == generation && r->run == run) return r->parsed;
    r->parsed = cache.Load(r->key, run);
    r->generation = generation;
    r->run = run;
    return r->parsed;
}

DWORD CopyValue(std::string_view v, LPSTR buf, DWORD size)
{
    if (!buf || size == 0) return 0;
    v = v.substr(0, v.find('\0'));  // a value holding a zero ends there
    size_t n = std::min<size_t>(v.size(), size - 1);
    if (n) std::memcpy(buf, v.data(), n);
    buf[n] = 0;
    return DWORD(n);
}

// A list of zero-terminated names ended by a second zero. When it does not
// fit, the last name that fits in part is cut and followed by two zeros, and
// the result is size - 2.
DWORD CopyList(const std::vector<std::string_view>& names, LPSTR buf, DWORD size)
{
    if (!buf || size == 0) return 0;
    std::string all;
    for (auto n : names) {
        all.append(n.substr(0, n.find('\0')));
        all.push_back('\0');
    }
    if (all.empty()) {
        buf[0] = 0;
        if (size >= 2) buf[1] = 0;
        return 0;
    }
    all.push_back('\0');
    if (all.size() <= size) {
        std::memcpy(buf, all.data(), all.size());
        return DWORD(all.size() - 1);
    }
    if (size < 2) {
        buf[0] = 0;
        return 0;
    }
    std::memcpy(buf, all.data(), size - 2);
    buf[size - 2] = 0;
    buf[size - 1] = 0;
    return size - 2;
}

bool HasLineBreak(LPCSTR s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

// Replaces the file by text, as one step (see FileReplacer), and keeps the
// parsed form of what was written.
bool WriteAll(LPCSTR file, std::string text)
{
    if (t_batch.depth > 0) {
        // Held until the batch ends, which writes each file once.
        const std::string key = ResolveKey(file);
        auto [it, added] = t_batch.files.try_emplace(key);
        if (added) {
            t_batch.order.push_back(key);
            it->second.file = file;
        }
        it->second.parsed = std::make_shared<const Parsed>(std::move(text));
        return true;
    }
    FileReplacer out(file);
    if (!out.Write(text.data(), text.size()) || !out.Commit()) return false;
    if (out.ThroughLink()) Cache::Get().Wrote(out.Target(), text);
    Cache::Get().Wrote(CacheKey(file), std::move(text));
    return true;
}

}  // namespace

ProfileBatch::ProfileBatch() { ++t_batch.depth; }

ProfileBatch::~ProfileBatch()
{
    if (t_batch.depth == 1) Commit();
    --t_batch.depth;
    if (t_batch.depth == 0) t_batch.failed.clear();
}

std::vector<std::string> ProfileBatch::Commit()
{
    if (t_batch.depth != 1) return {};
    std::vector<std::string> order = std::move(t_batch.order);
    std::unordered_map<std::string, PendingFile> files = std::move(t_batch.files);
    t_batch.order.clear();
    t_batch.files.clear();
    // Written outside the batch, so that each goes to its file at once.
    --t_batch.depth;
    {
        std::lock_guard<std::mutex> turn(WriteTurn());
        for (const std::string& key : order) {
            const PendingFile& f = files[key];
            if (!WriteAll(f.file.c_str(), f.parsed->text)) t_batch.failed.push_back(f.file);
        }
    }
    ++t_batch.depth;
    std::vector<std::string> failed = std::move(t_batch.failed);
    t_batch.failed.clear();
    return failed;
}

ProfileBurst::ProfileBurst()
{
    if (t_runDepth++ == 0) t_run = 0;  // numbered at its first look-up
}

namespace {
void RenewRun()
{
    t_run = 0;
}
}  // namespace

void ProfileBurst::Renew()
{
    if (t_runDepth) RenewRun();
}

uint64_t ProfileBurst::Current() { return t_runDepth ? RunOfLookUp() : 0; }

const std::string* ProfileBurst::WorkingFolder()
{
    if (!t_runDepth) return nullptr;
    thread_local std::string folder;
    thread_local uint64_t folderRun = 0, folderChanges = 0;
    thread_local bool known = false;
    const uint64_t run = RunOfLookUp();
    const uint64_t changes = FileChangesSoFar();
    if (folderRun != run || folderChanges != changes) {
        char buf[4096];
        const char* cwd = ::getcwd(buf, sizeof buf);
        known = cwd != nullptr;
        folder = known ? cwd : "";
        folderRun = run;
        folderChanges = changes;
    }
    return known ? &folder : nullptr;
}

ProfileBurst::~ProfileBurst()
{
    if (--t_runDepth == 0 && t_keys) {
        t_keys = nullptr;  // the paths found stay; the files are checked again by the next run
    }
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, DWORD size, LPCSTR file)
{
    std::shared_ptr<const Parsed> p = Load(file);
    static const Parsed none{std::string()};
    const Parsed& ini = p ? *p : none;  // an unreadable file reads as the defaults
    if (!section) {
        std::vector<std::string_view> names;
        for (const Section& h : ini.sections) names.push_back(ini.LineAt(h.header).name);
        return CopyList(names, buf, size);
    }
    const Section* s = ini.Find(section);
    if (!key) {
        std::vector<std::string_view> names;
        if (s)
            for (uint32_t k = s->first; k < s->first + ini.CountOf(*s); ++k)
                names.push_back(ini.LineAt(ini.entries[k].begin).name);
        return CopyList(names, buf, size);
    }
    if (s)
        if (const std::optional<Line> l = ini.FindKey(*s, key)) return CopyValue(l->value, buf, size);
    // The default loses its trailing blanks.
    std::string_view d = def ? std::string_view(def) : std::string_view();
    while (!d.empty() && (d.back() == ' ' || d.back() == '\t')) d.remove_suffix(1);
    return CopyValue(d, buf, size);
}

DWORD GetPrivateProfileSectionNamesA(LPSTR buf, DWORD size, LPCSTR file)
{
    return GetPrivateProfileStringA(nullptr, nullptr, nullptr, buf, size, file);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int def, LPCSTR file)
{
    char buf[64];
    DWORD n = GetPrivateProfileStringA(section, key, "", buf, sizeof buf, file);
    if (n == 0) return UINT(def);
    const char* p = buf;
    bool neg = false;
    if (*p == '-' || *p == '+') neg = (*p++ == '-');
    unsigned long long v = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        for (p += 2;; ++p) {
            int d = (*p >= '0' && *p <= '9') ? *p - '0'
                  : (*p >= 'a' && *p <= 'f') ? *p - 'a' + 10
                  : (*p >= 'A' && *p <= 'F') ? *p - 'A' + 10 : -1;
            if (d < 0) break;
            v = ((v << 4) | unsigned(d)) & 0xFFFFFFFFull;
        }
    } else {
        for (; *p >= '0' && *p <= '9'; ++p) v = (v * 10 + unsigned(*p - '0')) & 0xFFFFFFFFull;
    }
    UINT r = UINT(v);
    return neg ? UINT(0u - r) : r;
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file)
{
    if (!section || !file || !*file || PathTooLong(file)) return FALSE;
    // A name holding a line break would end up as another line of the file.
    if (HasLineBreak(section) || HasLineBreak(key)) return FALSE;
    std::lock_guard<std::mutex> turn(WriteTurn());
    std::shared_ptr<const Parsed> p = Load(file);
    if (!p) return FALSE;  // it exists but cannot be read: never replaced by a file of one key
    const Parsed& ini = *p;
    const std::string& br = ini.lineBreak;
    const Section* s = ini.Find(section);
    std::string text = ini.text;

    if (!key) {  // remove the whole section
        if (!s) return TRUE;
        text.erase(s->header, ini.EndOf(*s) - s->header);
        return WriteAll(file, std::move(text));
    }
    const std::optional<Line> k = s ? ini.FindKey(*s, key) : std::nullopt;
    if (!value) {  // remove the key
        if (!k) return TRUE;
        text.erase(k->begin, k->next - k->begin);
        return WriteAll(file, std::move(text));
    }

    // A line break inside a value would start new keys or sections in the
    // file; the value ends at the first one.
    std::string_view v(value);
    v = v.substr(0, v.find_first_of("\r\n"));

    if (!s) {
        std::string add;
        if (!text.empty() && text.back() != '\n' && text.back() != '\r') add += br;
        if (!text.empty()) add += br;
        add += "[" + std::string(section) + "]" + br + std::string(key) + "=" + std::string(v) + br;
        text += add;
        return WriteAll(file, std::move(text));
    }
    if (k) {
        std::string repl = std::string(k->name) + "=" + std::string(v);
        if (std::string_view(text).substr(k->begin, k->end - k->begin) == repl) return TRUE;
        text.replace(k->begin, k->end - k->begin, repl);
        return WriteAll(file, std::move(text));
    }
    // New key: after the section's last non-blank line.
    Line l = ini.LineAt(s->header);
    for (size_t at = l.next; at < ini.EndOf(*s);) {
        const Line here = ini.LineAt(at);
        if (here.kind != Line::Blank) l = here;
        at = here.next;
    }
    std::string add = std::string(key) + "=" + std::string(v) + br;
    size_t at = l.next;
    if (l.next == l.end) {  // last line of the file has no line break yet
        add = br + add;
        at = text.size();
    }
    text.insert(at, add);
    return WriteAll(file, std::move(text));
}

BOOL DeletePrivateProfileKeys(LPCSTR file, const std::vector<std::pair<std::string, std::string>>& keys)
{
    if (!file || !*file || PathTooLong(file)) return FALSE;
    std::lock_guard<std::mutex> turn(WriteTurn());
    std::shared_ptr<const Parsed> p = Load(file);
    if (!p) return FALSE;
    const Parsed& ini = *p;
    std::vector<size_t> gone;  // lines to drop, each once
    for (const auto& [section, key] : keys) {
        const Section* s = ini.Find(section);
        const std::optional<Line> k = s ? ini.FindKey(*s, key) : std::nullopt;
        if (k) gone.push_back(k->begin);
    }
    if (gone.empty()) return TRUE;
    std::sort(gone.begin(), gone.end());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    std::string text;
    text.reserve(ini.text.size());
    size_t from = 0;
    for (size_t at : gone) {
        text.append(ini.text, from, at - from);
        from = ini.LineAt(at).next;
    }
    text.append(ini.text, from, std::string::npos);
    return WriteAll(file, std::move(text));
}
