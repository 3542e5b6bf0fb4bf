/*
 * Turns C-style open modes into platform file handles and passes reads, writes, seeks and locks on
 * to them, with path checks, folder creation and tree deletion beside them. A handle is an integer
 * above 0, and the handle functions turn down 0 and negative values, so a failed FileOpen can be
 * passed on without a check. The file position lives in the handle: FileRead, FileWrite, FileSeek
 * and FileTruncate all work on that one position, so their order matters. Failures come back as
 * -1, 0 or false.
 */
#include "file_helpers.h"

#include "platform/files/fileapi.h"
#include "platform/files/path.h"

#include <cstdio>
#include <cstring>
#include <string>

// Only the first two characters count: "r+" gives read and write, "a+" read, write and append. A
// null mode or an unknown first letter falls back to read alone.
uint32_t ParseFileMode(const char* mode)
{
    uint32_t bits = FILEMODE_READ;
    if (!mode) return bits;
    auto lower = [](char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); };
    char c0 = lower(mode[0]);
    if (c0 == 'r') bits = FILEMODE_READ;
    else if (c0 == 'a') bits = FILEMODE_WRITE | FILEMODE_APPEND;
    else if (c0 == 'w') bits = FILEMODE_WRITE;
    if (c0 && mode[1] == '+') bits |= FILEMODE_READ | FILEMODE_WRITE;
    // A '+' in third place ("rb+") has no effect; 'b' changes nothing anywhere.
    return bits;
}

int32_t FileOpen(const char* path, const char* mode, int32_t)
{
    if (!path || !*path || !mode) return -1;
    uint32_t bits = ParseFileMode(mode);
    bool r = bits & FILEMODE_READ, w = bits & FILEMODE_WRITE;
    int h;
    // Each mode that writes uses OPEN_ALWAYS, so a missing file is created, even for "r+", and an
    // existing one keeps its old content.
    if (w && !r) h = CreateFileA(path, GENERIC_WRITE, OPEN_ALWAYS);
    else if (w && r) h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    else h = CreateFileA(path, GENERIC_READ, OPEN_EXISTING);
    if (h <= 0) return -1;
    // Append is just a starting position at the end, set once here; a later FileSeek moves writes
    // elsewhere.
    if (bits & FILEMODE_APPEND) SetFilePointer(h, 0, FILE_END);
    return h;
}

void FileClose(int32_t handle)
{
    if (handle > 0) CloseHandle(handle);
}

int32_t FileSeek(int32_t handle, int32_t offset, int32_t origin)
{
    if (handle <= 0) return -1;
    DWORD pos = SetFilePointer(handle, offset, origin);
    // A position beyond 0x7FFFFFFF does not fit the signed result and is reported as -1.
    return pos == INVALID_SET_FILE_POINTER || pos > 0x7FFFFFFFu ? -1 : int32_t(pos);
}

int32_t FileTell(int32_t handle) { return FileSeek(handle, 0, FILE_CURRENT); }

// Returns bytes, not items as fread does: size 4 and count 10 give 40 for a full read. A short
// read returns the smaller byte count.
uint32_t FileRead(int32_t handle, void* buffer, uint32_t size, uint32_t count)
{
    // The product is taken in 64 bits so that a large size times count cannot wrap to a small
    // number and pass the limit below.
    uint64_t want = uint64_t(size) * count;
    if (handle <= 0 || !buffer || want > 0x7FFFFFFFu) return 0;
    DWORD done = 0;
    if (!ReadFile(handle, buffer, DWORD(want), &done)) return 0;
    return done;
}

uint32_t FileWrite(int32_t handle, const void* buffer, uint32_t size, uint32_t count)
{
    uint64_t want = uint64_t(size) * count;
    if (handle <= 0 || !buffer || want > 0x7FFFFFFFu) return 0;
    DWORD done = 0;
    if (!WriteFile(handle, buffer, DWORD(want), &done)) return 0;
    return done;
}

uint32_t FileSize(int32_t handle)
{
    if (handle <= 0) return 0;
    DWORD n = GetFileSize(handle);
    // An empty file and a failed query both give 0.
    return n == INVALID_FILE_SIZE ? 0 : n;
}

int32_t FileTruncate(int32_t handle, int32_t length)
{
    // SetEndOfFile cuts at the current position, so the seek must come first. The position stays
    // at the new end afterwards.
    int32_t pos = FileSeek(handle, length, FILE_BEGIN);
    if (pos < 0) return pos;
    return SetEndOfFile(handle) ? pos : -1;
}

bool FileLock(int32_t handle, uint32_t offset, uint32_t length) { return handle > 0 && LockFile(handle, offset, length); }
bool FileUnlock(int32_t handle, uint32_t offset, uint32_t length) { return handle > 0 && UnlockFile(handle, offset, length); }

int32_t FileAccess(const char* path, int32_t mode)
{
    if (!path || !*path) return -1;
    DWORD a = GetFileAttributesA(path);
    if (a == INVALID_FILE_ATTRIBUTES) return -1;
    if (mode & 2) {  // write permission asked for: try it
        int h = CreateFileA(path, GENERIC_WRITE, OPEN_EXISTING);
        // A folder may refuse to be opened for writing, so a failed open counts against files
        // only.
        if (h < 0 && !(a & FILE_ATTRIBUTE_DIRECTORY)) return -1;
        if (h >= 0) CloseHandle(h);
    }
    return 0;
}

bool MakeDirs(const char* path)
{
    if (!path) return false;
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return true;
    size_t len = std::strlen(path);
    if (len >= 1020) return false;
    std::string buf(path);
    if (!EndsWithSeparator(buf)) buf += '\\';
    // Each folder up to a separator; a GBK character may end in the byte of
    // '\\' and is no separator.
    size_t previous = std::string::npos;
    // Walks from the outermost folder inward, as a folder can only be made inside an existing one:
    // "a\b" becomes "a\b\" and yields "a", then "a\b".
    for (size_t i = NextSeparator(buf, 0); i != std::string::npos; previous = i, i = NextSeparator(buf, i + 1)) {
        if (i == 0) continue;
        std::string part = buf.substr(0, i);
        // previous == i - 1 means two separators in a row, with no new folder name between them.
        if (part == "." || part == ".." || previous == i - 1) continue;
        if (GetFileAttributesA(part.c_str()) == INVALID_FILE_ATTRIBUTES) CreateDirectoryA(part.c_str());
    }
    return true;
}

bool IsDirectory(const char* path)
{
    if (!path || !*path) return false;
    DWORD a = GetFileAttributesA(path);
    // INVALID_FILE_ATTRIBUTES has the directory bit set too, so a missing path must be ruled out
    // first.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileExists(const char* path)
{
    if (!path || !*path) return false;
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Empties the folder depth first, because RemoveDirectoryA takes only an empty one. Returns 1 only
// when the folder itself was removed; a child that could not be deleted shows up as that last step
// failing.
int32_t DeleteFolderTree(const char* path)
{
    if (!path) return 0;
    char pattern[260];
    std::snprintf(pattern, sizeof pattern, "%s//*.*", path);
    for (const FindEntry& e : FindFiles(pattern)) {
        // Following these two entries would recurse into the folder itself and its parent.
        if (e.name == "." || e.name == "..") continue;
        std::string child = std::string(path) + "//" + e.name;
        // A symbolic link is removed itself, never followed: following it
        // would delete files outside the tree.
        if (e.isDirectory && !e.isLink) {
            std::printf("目录为:%s/n", child.c_str());
            DeleteFolderTree(child.c_str());
        } else {
            DeleteFileA(child.c_str());
        }
    }
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return 0;
    if (RemoveDirectoryA(path)) return 1;
    std::printf("删除%s目录失败！/n", path);
    return 0;
}
