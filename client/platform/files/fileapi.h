// Files and folders with the Windows behaviour the system relies on, over
// POSIX. Paths are system paths (see path.h); handles are descriptors, -1 is
// "no file". Paths of MAX_PATH characters or more are refused.
#pragma once
#include "platform/base/wintypes.h"

#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

constexpr int INVALID_HANDLE_VALUE = -1;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr int FILE_BEGIN = 0;
constexpr int FILE_CURRENT = 1;
constexpr int FILE_END = 2;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 1;

// How many changes to files, folders or the working folder were made through
// these functions in this process so far. Whoever keeps what it read of a
// file may trust it, without looking again, while the count stands.
uint64_t FileChangesSoFar();

// The wall clock, in nanoseconds since the epoch, that the file caches hold
// files' and folders' times against: whether a time is recent enough to be
// doubted, and how long what was found is trusted without looking again.
long long FileClockNs();
// Whether what was found at since, on that clock, is still within its life
// at now: a clock set back (by the user or the clock check) ends it too.
inline bool WithinFileTrust(long long since, long long now, long long lifeNs)
{
    return now >= since && now - since < lifeNs;
}
// A file or folder time on that clock.
long long FileTimeNs(const struct timespec& t);
// Holds that clock at the given moment (0: the real clock again), so that a
// test decides what is settled and when a trust ends, not the machine's pace.
void HoldFileClockForTests(long long ns);

// Opens a file; every file is shared for reading and writing. A handle is
// never 0, so callers may treat handles above 0 as valid.
int CreateFileA(LPCSTR path, DWORD desiredAccess, DWORD creationDisposition);
// The same for a file other users of the machine must neither read nor
// plant: a file it creates has the owner's rights only, and a link in the
// file's place is refused, never followed.
int CreatePrivateFileA(LPCSTR path, DWORD desiredAccess, DWORD creationDisposition);
// Makes the folder when it is missing and keeps it the owner's only; false
// when what stands there is not a folder of this user (a link, a file or
// another user's folder).
BOOL CreatePrivateDirectoryA(LPCSTR path);
BOOL CloseHandle(int handle);
BOOL ReadFile(int handle, void* buffer, DWORD size, DWORD* done);
BOOL WriteFile(int handle, const void* buffer, DWORD size, DWORD* done);
// New position, or INVALID_SET_FILE_POINTER.
DWORD SetFilePointer(int handle, LONG offset, int origin);
// Ends the file at the current position.
BOOL SetEndOfFile(int handle);
// File length, or INVALID_FILE_SIZE (all bits set) on failure.
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
DWORD GetFileSize(int handle);
// Byte-range locks held by the handle (not the process), as on Windows.
BOOL LockFile(int handle, DWORD offset, DWORD length);
BOOL UnlockFile(int handle, DWORD offset, DWORD length);
BOOL FlushFileBuffers(int handle);

DWORD GetFileAttributesA(LPCSTR path);
BOOL CreateDirectoryA(LPCSTR path);
BOOL RemoveDirectoryA(LPCSTR path);
BOOL DeleteFileA(LPCSTR path);
BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists);
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);

// A file's last-write time in UTC, to the second (milliseconds 0); false for
// a missing file. Setting it changes the last-access time to the same value.
BOOL GetFileLastWriteTime(LPCSTR path, SYSTEMTIME* utc);
BOOL SetFileLastWriteTime(LPCSTR path, const SYSTEMTIME& utc);

// Replacing a whole file as one step. The bytes go to a temporary file beside
// the target that no other writer can take, are synced and renamed over the
// target, so a reader sees the old file or the new one, never a part. The
// target keeps its permission bits; a read-only target is refused (as
// Windows refuses it) and a folder too; a symbolic link is written through
// to the file it names. The first replacement in a folder in a process
// removes what killed writers left there. Writers of one target within
// the process take turns.
class FileReplacer {
public:
    // path is a system path.
    explicit FileReplacer(LPCSTR path);
    ~FileReplacer();  // discards the temporary unless committed
    FileReplacer(const FileReplacer&) = delete;
    FileReplacer& operator=(const FileReplacer&) = delete;

    bool Ok() const { return fd >= 0 && !failed; }
    bool Write(const void* data, size_t size);
    // Syncs and renames; false (and the target as it was) on any failure.
    bool Commit();
    // The absolute native path of the file that is replaced (the end of any
    // link).
    const std::string& Target() const { return target; }
    bool ThroughLink() const { return throughLink; }

private:
    std::string target, temp;
    int fd = -1;
    bool failed = false;
    bool throughLink = false;
    std::unique_lock<std::mutex> turn;  // held from construction to the end
};

BOOL ReplaceFileBytesA(LPCSTR path, const void* data, size_t size);

// Test seam: while set (non-zero), every FileReplacer write fails with that
// error number, as a full disk (ENOSPC) fails it; 0 writes again.
void FailReplacerWritesForTests(int error);

// The whole of a regular file of at most maxSize bytes into out (emptied on
// failure). opened, when given, tells whether the file could be opened: a
// file larger than maxSize is opened and not read.
bool ReadWholeFileA(LPCSTR path, std::string& out, size_t maxSize, bool* opened = nullptr);
// The first headSize bytes of a regular file (all of a shorter one) and the
// file's size, for a caller that checks a header against the size.
bool ReadFileHeadA(LPCSTR path, std::string& out, size_t headSize, uint64_t& fileSize, bool* opened = nullptr);

// Whether a name is a temporary left by FileReplacer for target base name.
bool IsReplaceLeftover(std::string_view name, std::string_view targetBase);

struct FindEntry {
    std::string name;  // GBK
    bool isDirectory = false;  // follows a symbolic link
    bool isLink = false;       // the entry itself is a symbolic link
};
// Entries of a folder matching a pattern "folder\*.ext" (the wildcards '*' and
// '?' in the last component, letter case ignored, "*.*" matching every name).
// "." and ".." are listed as on Windows.
std::vector<FindEntry> FindFiles(LPCSTR pattern);

// The working folder as a system path ('/' separated).
std::string GetCurrentDirectoryA();
BOOL SetCurrentDirectoryA(LPCSTR path);
