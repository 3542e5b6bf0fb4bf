#include "platform/files/fileapi.h"

#include "platform/base/gbk.h"
#include "platform/files/path.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>

#include <QtCore/QString>

namespace {
std::atomic<uint64_t> g_changes{0};
// After a change made through these functions.
void Changed() { g_changes.fetch_add(1); }

bool Refuse(LPCSTR path)
{
    if (!path || !*path || PathTooLong(path)) {
        errno = ENAMETOOLONG;
        return true;
    }
    return false;
}

bool LockRange(int handle, DWORD offset, DWORD length, short type)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = off_t(length);
    return ::fcntl(handle, F_OFD_SETLK, &fl) == 0;
}

// Windows wildcard match of one name, letter case ignored.
bool WildMatch(const QString& pat, int pi, const QString& name, int ni)
{
    while (pi < pat.size()) {
        QChar p = pat[pi];
        if (p == u'*') {
            for (int k = ni; k <= name.size(); ++k)
                if (WildMatch(pat, pi + 1, name, k)) return true;
            return false;
        }
        if (ni >= name.size()) return false;
        if (p != u'?' && p.toCaseFolded() != name[ni].toCaseFolded()) return false;
        ++pi;
        ++ni;
    }
    return ni == name.size();
}
}  // namespace

uint64_t FileChangesSoFar() { return g_changes.load(); }

namespace {
std::atomic<long long> g_heldClock{0};
}

long long FileTimeNs(const struct timespec& t) { return (long long)t.tv_sec * 1'000'000'000 + t.tv_nsec; }

long long FileClockNs()
{
    if (const long long held = g_heldClock.load(std::memory_order_relaxed)) return held;
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return FileTimeNs(t);
}

void HoldFileClockForTests(long long ns) { g_heldClock.store(ns); }

namespace {
int OpenFile(LPCSTR path, DWORD access, DWORD disposition, int extraFlags, mode_t mode, struct stat* opened = nullptr)
{
    if (Refuse(path)) return INVALID_HANDLE_VALUE;
    int flags = O_CLOEXEC | extraFlags;
    bool r = access & GENERIC_READ, w = access & GENERIC_WRITE;
    flags |= (r && w) ? O_RDWR : (w ? O_WRONLY : O_RDONLY);
    switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: break;
    }
    // A file opened as it is written needs no look-up first (the common
    // case); only a name that is not there so is searched in other letter
    // cases. A new file is always made through the search, so that it takes
    // the case of a name that exists.
    // A name found before in another case (and its folders unchanged) is
    // opened as found, without failing as written first.
    int fd = -1;
    if (!(flags & O_CREAT)) {
        const std::string asWritten = NativePathAsWritten(path);
        std::string kept;
        if (KeptNativePath(asWritten, kept)) {
            fd = ::open(kept.c_str(), flags, mode);
            if (fd < 0 && errno != ENOENT && errno != ENOTDIR) return INVALID_HANDLE_VALUE;
        }
        if (fd < 0) fd = ::open(asWritten.c_str(), flags, mode);
        if (fd < 0 && errno != ENOENT && errno != ENOTDIR) return INVALID_HANDLE_VALUE;
    }
    if (fd < 0) fd = ::open(NativePathSearched(path).c_str(), flags, mode);
    if (flags & (O_CREAT | O_TRUNC)) Changed();
    if (fd < 0) return INVALID_HANDLE_VALUE;
    if (fd == 0) {  // keep 0 free: the system treats only handles above 0 as files
        int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 1);
        ::close(fd);
        if (moved < 0) return INVALID_HANDLE_VALUE;
        fd = moved;
    }
    struct stat own;
    struct stat& st = opened ? *opened : own;
    if (::fstat(fd, &st) != 0) st.st_mode = 0;
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return INVALID_HANDLE_VALUE;
    }
    return fd;
}

}  // namespace

int CreateFileA(LPCSTR path, DWORD access, DWORD disposition) { return OpenFile(path, access, disposition, 0, 0666); }

namespace {
// The first want bytes of a regular file (all of a shorter one) into out,
// unless the file is larger than limit; the file's size in size. False when
// it cannot be opened (opened false), is no regular file, is over the limit
// or the bytes cannot all be read; out is empty then.
bool ReadFileStart(LPCSTR path, std::string& out, size_t want, uint64_t limit, uint64_t& size, bool* opened)
{
    out.clear();
    size = 0;
    struct stat st;
    int fd = OpenFile(path, GENERIC_READ, OPEN_EXISTING, 0, 0666, &st);
    if (opened) *opened = fd >= 0;
    if (fd < 0) return false;
    bool ok = S_ISREG(st.st_mode) && uint64_t(st.st_size) <= limit;
    size = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
    if (ok && want > 0 && size > 0) {
        out.resize(size_t(std::min<uint64_t>(want, size)));
        size_t done = 0;
        while (done < out.size()) {
            ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        ok = done == out.size();
    }
    ::close(fd);
    if (!ok) out.clear();
    return ok;
}
}  // namespace

bool ReadWholeFileA(LPCSTR path, std::string& out, size_t maxSize, bool* opened)
{
    uint64_t size = 0;
    return ReadFileStart(path, out, maxSize, maxSize, size, opened);
}

bool ReadFileHeadA(LPCSTR path, std::string& out, size_t headSize, uint64_t& fileSize, bool* opened)
{
    return ReadFileStart(path, out, headSize, UINT64_MAX, fileSize, opened);
}

int CreatePrivateFileA(LPCSTR path, DWORD access, DWORD disposition)
{
    return OpenFile(path, access, disposition, O_NOFOLLOW, 0600);
}

BOOL CreatePrivateDirectoryA(LPCSTR path)
{
    if (Refuse(path)) return FALSE;
    const std::string native = NativePath(path);
    std::string folder = native;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (::mkdir(folder.c_str(), 0700) == 0) Changed();
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return FALSE;
    return (st.st_mode & 0777) == 0700 || ::chmod(folder.c_str(), 0700) == 0;
}

BOOL CloseHandle(int handle) { return handle >= 0 && ::close(handle) == 0; }

BOOL ReadFile(int handle, void* buffer, DWORD size, DWORD* done)
{
    DWORD got = 0;
    char* p = static_cast<char*>(buffer);
    while (got < size) {
        ssize_t n = ::read(handle, p + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (done) *done = got;
            return FALSE;
        }
        if (n == 0) break;
        got += DWORD(n);
    }
    if (done) *done = got;
    return TRUE;
}

BOOL WriteFile(int handle, const void* buffer, DWORD size, DWORD* done)
{
    DWORD put = 0;
    const char* p = static_cast<const char*>(buffer);
    while (put < size) {
        ssize_t n = ::write(handle, p + put, size - put);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (done) *done = put;
            return FALSE;
        }
        put += DWORD(n);
    }
    if (done) *done = put;
    if (put) Changed();
    return TRUE;
}

DWORD SetFilePointer(int handle, LONG offset, int origin)
{
    int whence = origin == FILE_CURRENT ? SEEK_CUR : origin == FILE_END ? SEEK_END : SEEK_SET;
    off_t pos = ::lseek(handle, off_t(offset), whence);
    if (pos < 0 || pos > off_t(UINT32_MAX - 1)) return INVALID_SET_FILE_POINTER;
    return DWORD(pos);
}

BOOL SetEndOfFile(int handle)
{
    off_t pos = ::lseek(handle, 0, SEEK_CUR);
    bool ok = pos >= 0 && ::ftruncate(handle, pos) == 0;
    Changed();
    return ok;
}

DWORD GetFileSize(int handle)
{
    struct stat st;
    if (::fstat(handle, &st) != 0 || st.st_size >= off_t(UINT32_MAX)) return INVALID_FILE_SIZE;
    return DWORD(st.st_size);
}

BOOL LockFile(int handle, DWORD offset, DWORD length) { return LockRange(handle, offset, length, F_WRLCK); }
BOOL UnlockFile(int handle, DWORD offset, DWORD length) { return LockRange(handle, offset, length, F_UNLCK); }
BOOL FlushFileBuffers(int handle) { return ::fsync(handle) == 0; }

DWORD GetFileAttributesA(LPCSTR path)
{
    if (Refuse(path)) return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (::stat(NativePath(path).c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
    return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

BOOL GetFileLastWriteTime(LPCSTR path, SYSTEMTIME* utc)
{
    if (Refuse(path) || !utc) return FALSE;
    struct stat st;
    if (::stat(NativePath(path).c_str(), &st) != 0) return FALSE;
    time_t t = st.st_mtim.tv_sec;
    struct tm parts;
    if (!::gmtime_r(&t, &parts)) return FALSE;
    utc->wYear = WORD(parts.tm_year + 1900);
    utc->wMonth = WORD(parts.tm_mon + 1);
    utc->wDayOfWeek = WORD(parts.tm_wday);
    utc->wDay = WORD(parts.tm_mday);
    utc->wHour = WORD(parts.tm_hour);
    utc->wMinute = WORD(parts.tm_min);
    utc->wSecond = WORD(parts.tm_sec);
    utc->wMilliseconds = 0;
    return TRUE;
}

BOOL SetFileLastWriteTime(LPCSTR path, const SYSTEMTIME& utc)
{
    if (Refuse(path)) return FALSE;
    if (utc.wMonth < 1 || utc.wMonth > 12 || utc.wDay < 1 || utc.wDay > 31 || utc.wHour > 23 || utc.wMinute > 59 ||
        utc.wSecond > 59)
        return FALSE;
    struct tm parts {};
    parts.tm_year = int(utc.wYear) - 1900;
    parts.tm_mon = int(utc.wMonth) - 1;
    parts.tm_mday = utc.wDay;
    parts.tm_hour = utc.wHour;
    parts.tm_min = utc.wMinute;
    parts.tm_sec = utc.wSecond;
    time_t t = ::timegm(&parts);
    struct timespec times[2] = {{t, 0}, {t, 0}};
    bool ok = ::utimensat(AT_FDCWD, NativePath(path).c_str(), times, 0) == 0;
    Changed();
    return ok;
}

BOOL CreateDirectoryA(LPCSTR path)
{
    if (Refuse(path)) return FALSE;
    bool ok = ::mkdir(NativePath(path).c_str(), 0777) == 0;
    Changed();
    return ok;
}

BOOL RemoveDirectoryA(LPCSTR path)
{
    if (Refuse(path)) return FALSE;
    bool ok = ::rmdir(NativePath(path).c_str()) == 0;
    Changed();
    return ok;
}

BOOL DeleteFileA(LPCSTR path)
{
    if (Refuse(path)) return FALSE;
    std::string native = NativePath(path);
    struct stat st;
    if (::lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return FALSE;
    bool ok = ::unlink(native.c_str()) == 0;
    Changed();
    return ok;
}

namespace {
// The file a path finally names, following symbolic links (also one that
// names no file yet); the path itself when it is no link.
std::string FollowLinks(std::string p)
{
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        char buf[PATH_MAX];
        ssize_t n = ::readlink(p.c_str(), buf, sizeof buf - 1);
        if (n <= 0) return p;
        std::string link(buf, size_t(n));
        if (link[0] != '/') {
            size_t slash = p.find_last_of('/');
            link = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + link;
        }
        p = link;
    }
    return p;
}

std::string Absolute(std::string p)
{
    if (!p.empty() && p[0] == '/') return p;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return p;
    return std::string(cwd) + "/" + p;
}

std::mutex& TurnFor(const std::string& target)
{
    // Never destroyed: objects that write files while the program ends (a
    // static whose destructor saves its table) still find their turn.
    static std::mutex* guard = new std::mutex;
    static auto* turns = new std::map<std::string, std::mutex>;  // nodes never move
    std::lock_guard<std::mutex> g(*guard);
    return (*turns)[target];
}

// Temporaries are named "<base>.~<pid>-<16 hex digits>.tmp".
std::string TempNameFor(const std::string& target)
{
    static std::atomic<uint64_t> serial{0};
    uint64_t r = 0;
    if (::getrandom(&r, sizeof r, 0) != ssize_t(sizeof r)) r = 0;
    r ^= serial++ * 0x9E3779B97F4A7C15ull;
    char tail[64];
    std::snprintf(tail, sizeof tail, ".~%d-%016llx.tmp", int(::getpid()), (unsigned long long)r);
    return target + tail;
}

// The writer's process id of a temporary name "<base>.~<pid>-<16 hex>.tmp",
// and where its base ends; 0 for any other name.
long LeftoverPid(std::string_view name, size_t* baseEnd)
{
    if (name.size() < 4 + 16 + 1 + 1 + 2 || name.substr(name.size() - 4) != ".tmp") return 0;
    size_t dash = name.size() - 4 - 16 - 1;
    if (name[dash] != '-') return 0;
    for (size_t i = dash + 1; i < dash + 17; ++i)
        if (!std::isxdigit((unsigned char)name[i])) return 0;
    size_t digits = dash;
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    if (digits == dash || dash - digits > 10 || digits < 2 || name.substr(digits - 2, 2) != ".~") return 0;
    if (baseEnd) *baseEnd = digits - 2;
    return std::strtol(std::string(name.substr(digits, dash - digits)).c_str(), nullptr, 10);
}

// Removes temporaries left beside target by writers that no longer run (a
// killed one), and failed ones of this process for target itself (its
// writers of the target take turns, and the caller holds the turn). Each
// folder is looked through once per process: a folder of thousands of files
// written one by one is not listed again for each.
void RemoveLeftovers(const std::string& target)
{
    size_t slash = target.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // Never destroyed, like the writers' turns: files are written while
    // the program ends too.
    static std::mutex* guard = new std::mutex;
    static auto* done = new std::set<std::string>;
    {
        std::lock_guard<std::mutex> g(*guard);
        if (!done->insert(dir).second) return;
    }
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        std::string_view name(e->d_name);
        size_t baseEnd = 0;
        long pid = LeftoverPid(name, &baseEnd);
        if (pid <= 0) continue;
        bool gone = pid == long(::getpid()) ? name.substr(0, baseEnd) == base
                                             : ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
        if (gone) ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}
}  // namespace

bool IsReplaceLeftover(std::string_view name, std::string_view base)
{
    size_t baseEnd = 0;
    return LeftoverPid(name, &baseEnd) > 0 && baseEnd == base.size() && name.substr(0, baseEnd) == base;
}

FileReplacer::FileReplacer(LPCSTR path)
{
    if (Refuse(path)) {
        failed = true;
        return;
    }
    std::string named = Absolute(NativePath(path));
    target = FollowLinks(named);
    throughLink = target != named;
    turn = std::unique_lock<std::mutex>(TurnFor(target));
    mode_t mode = 0666;
    bool keepMode = false;
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
        // Windows refuses to replace a read-only file; so do we, also for a
        // user who may write anything.
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            failed = true;
            return;
        }
        if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
            errno = EACCES;
            failed = true;
            return;
        }
        mode = st.st_mode & 07777;
        keepMode = true;
    }
    RemoveLeftovers(target);
    for (int tries = 0; tries < 16 && fd < 0; ++tries) {
        temp = TempNameFor(target);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        temp.clear();
        failed = true;
        return;
    }
    if (keepMode) {
        if (::geteuid() == 0) (void)::fchown(fd, st.st_uid, st.st_gid);
        (void)::fchmod(fd, mode);  // the creation mode passed through the umask
    }
}

FileReplacer::~FileReplacer()
{
    if (fd >= 0) ::close(fd);
    if (!temp.empty()) ::unlink(temp.c_str());
}

namespace {
std::atomic<int> failWritesWith{0};
}  // namespace

void FailReplacerWritesForTests(int error) { failWritesWith = error; }

bool FileReplacer::Write(const void* data, size_t size)
{
    if (!Ok()) return false;
    if (const int error = failWritesWith.load(); error != 0 && size > 0) {
        errno = error;
        failed = true;
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed = true;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool FileReplacer::Commit()
{
    if (!Ok()) return false;
    bool ok = ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    fd = -1;
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (ok) Changed();
    if (ok) temp.clear();  // nothing left to discard
    failed = !ok;
    return ok;
}

BOOL ReplaceFileBytesA(LPCSTR path, const void* data, size_t size)
{
    FileReplacer out(path);
    return out.Write(data, size) && out.Commit();
}

BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists)
{
    if (Refuse(from) || Refuse(to)) return FALSE;
    int in = CreateFileA(from, GENERIC_READ, OPEN_EXISTING);
    if (in < 0) return FALSE;
    struct stat st;
    if (failIfExists && ::stat(NativePath(to).c_str(), &st) == 0) {
        ::close(in);
        return FALSE;
    }
    // Into a temporary of its own, renamed over the target: a failed copy
    // never leaves a half-written target, and two copies never mix.
    FileReplacer out(to);
    char buf[65536];
    bool ok = out.Ok();
    while (ok) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = out.Write(buf, size_t(n));
    }
    ::close(in);
    return ok && out.Commit();
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags)
{
    if (Refuse(from) || Refuse(to)) return FALSE;
    std::string src = NativePath(from), dst = NativePath(to);
    struct stat st;
    if (!(flags & MOVEFILE_REPLACE_EXISTING) && ::lstat(dst.c_str(), &st) == 0) return FALSE;
    bool ok = ::rename(src.c_str(), dst.c_str()) == 0;
    Changed();
    return ok;
}

std::vector<FindEntry> FindFiles(LPCSTR pattern)
{
    std::vector<FindEntry> out;
    if (Refuse(pattern)) return out;
    std::string_view p(pattern);
    size_t slash = LastSeparator(p);
    // A pattern right under the root ("/x") lists the root.
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0                ? std::string("/")
                                                           : std::string(p.substr(0, slash));
    std::string mask(slash == std::string::npos ? p : p.substr(slash + 1));
    // The folder goes through the one path conversion, which knows GBK;
    // trailing separators ("a//*") name the folder itself.
    QString qmask = QString::fromUtf8(GbkToUtf8(mask).c_str());
    bool all = qmask == u"*" || qmask == u"*.*";
    // A folder named as it is written opens at once; only one that is not
    // there so is looked for in another letter case.
    DIR* d = ::opendir(NativePathAsWritten(folder).c_str());
    if (!d && (errno == ENOENT || errno == ENOTDIR)) d = ::opendir(NativePathSearched(folder).c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        QString name = QString::fromUtf8(e->d_name);
        if (!all && !WildMatch(qmask, 0, name, 0)) continue;
        FindEntry fe;
        fe.name = Utf8ToGbk(e->d_name);
        // The folder's listing tells plain files and folders; anything else
        // is looked up inside the open folder (no walk of the path per name),
        // a second time only through a link.
        if (e->d_type == DT_REG || e->d_type == DT_DIR) {
            fe.isDirectory = e->d_type == DT_DIR;
        } else {
            struct stat st;
            if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                fe.isLink = S_ISLNK(st.st_mode);
                if (!fe.isLink || ::fstatat(::dirfd(d), e->d_name, &st, 0) == 0) fe.isDirectory = S_ISDIR(st.st_mode);
            }
        }
        out.push_back(std::move(fe));
    }
    ::closedir(d);
    return out;
}

std::string GetCurrentDirectoryA()
{
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return {};
    return Utf8ToGbk(buf);
}

BOOL SetCurrentDirectoryA(LPCSTR path)
{
    if (!path || !*path) return FALSE;
    bool ok = ::chdir(NativePath(path).c_str()) == 0;
    Changed();
    return ok;
}
