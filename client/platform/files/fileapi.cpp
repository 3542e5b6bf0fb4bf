#include "platform/files/fileapi.h"

#include "platform/base/gbk.h"
#include "platform/files/path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include <QtCore/QString>

namespace {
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

int CreateFileA(LPCSTR path, DWORD access, DWORD disposition)
{
    if (Refuse(path)) return INVALID_HANDLE_VALUE;
    int flags = O_CLOEXEC;
    bool r = access & GENERIC_READ, w = access & GENERIC_WRITE;
    flags |= (r && w) ? O_RDWR : (w ? O_WRONLY : O_RDONLY);
    switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: break;
    }
    std::string native = NativePath(path);
    int fd = ::open(native.c_str(), flags, 0666);
    if (fd < 0) return INVALID_HANDLE_VALUE;
    if (fd == 0) {  // keep 0 free: the system treats only handles above 0 as files
        int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 1);
        ::close(fd);
        if (moved < 0) return INVALID_HANDLE_VALUE;
        fd = moved;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return INVALID_HANDLE_VALUE;
    }
    return fd;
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
    return pos >= 0 && ::ftruncate(handle, pos) == 0;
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

BOOL CreateDirectoryA(LPCSTR path)
{
    if (Refuse(path)) return FALSE;
    return ::mkdir(NativePath(path).c_str(), 0777) == 0;
}

BOOL RemoveDirectoryA(LPCSTR path)
{
    if (Refuse(path)) return FALSE;
    return ::rmdir(NativePath(path).c_str()) == 0;
}

BOOL DeleteFileA(LPCSTR path)
{
    if (Refuse(path)) return FALSE;
    std::string native = NativePath(path);
    struct stat st;
    if (::lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return FALSE;
    return ::unlink(native.c_str()) == 0;
}

BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists)
{
    if (Refuse(from) || Refuse(to)) return FALSE;
    int in = CreateFileA(from, GENERIC_READ, OPEN_EXISTING);
    if (in < 0) return FALSE;
    // Copy into a temporary beside the target and rename it over, so a failed
    // copy never leaves a half-written target.
    std::string target = NativePath(to);
    struct stat st;
    if (failIfExists && ::stat(target.c_str(), &st) == 0) {
        ::close(in);
        return FALSE;
    }
    std::string tmp = target + ".~cp" + std::to_string(::getpid());
    int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        ::close(in);
        return FALSE;
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        DWORD put = 0;
        if (!WriteFile(out, buf, DWORD(n), &put) || put != DWORD(n)) {
            ok = false;
            break;
        }
    }
    ::close(in);
    ok = (::close(out) == 0) && ok;
    if (ok) ok = ::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags)
{
    if (Refuse(from) || Refuse(to)) return FALSE;
    std::string src = NativePath(from), dst = NativePath(to);
    struct stat st;
    if (!(flags & MOVEFILE_REPLACE_EXISTING) && ::lstat(dst.c_str(), &st) == 0) return FALSE;
    return ::rename(src.c_str(), dst.c_str()) == 0;
}

std::vector<FindEntry> FindFiles(LPCSTR pattern)
{
    std::vector<FindEntry> out;
    if (Refuse(pattern)) return out;
    std::string p = pattern;
    for (char& c : p)
        if (c == '\\') c = '/';
    size_t slash = p.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : p.substr(0, slash);
    std::string mask = slash == std::string::npos ? p : p.substr(slash + 1);
    if (folder.empty()) folder = "/";
    // Trailing separators of the folder ("a//*") mean the folder itself.
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    QString qmask = QString::fromUtf8(GbkToUtf8(mask).c_str());
    bool all = qmask == u"*" || qmask == u"*.*";
    std::string native = NativePath(folder);
    DIR* d = ::opendir(native.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        QString name = QString::fromUtf8(e->d_name);
        if (!all && !WildMatch(qmask, 0, name, 0)) continue;
        FindEntry fe;
        fe.name = Utf8ToGbk(e->d_name);
        struct stat st;
        std::string full = native + "/" + e->d_name;
        if (::lstat(full.c_str(), &st) == 0) fe.isLink = S_ISLNK(st.st_mode);
        if (::stat(full.c_str(), &st) == 0) {
            fe.isDirectory = S_ISDIR(st.st_mode);
            fe.size = uint64_t(st.st_size);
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
    return ::chdir(NativePath(path).c_str()) == 0;
}
