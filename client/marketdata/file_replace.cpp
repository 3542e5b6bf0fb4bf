#include "file_replace.h"

#include "foundation/file_helpers.h"
#include "platform/files/fileapi.h"

#include <atomic>

bool ReplaceFileContents(const std::string& path, const void* data, size_t size)
{
    static std::atomic<unsigned> serial{0};
    if (path.empty() || size > 0x7FFFFFFFu || (size && !data)) return false;
    std::string temp;
    int h = -1;
    // A name nobody else holds: made exclusively, the next number when taken.
    for (int tries = 0; tries < 100 && h <= 0; ++tries) {
        temp = path + ".~new" + std::to_string(serial++);
        h = CreateFileA(temp.c_str(), GENERIC_WRITE, CREATE_NEW);
    }
    if (h <= 0) return false;
    DWORD put = 0;
    bool ok = size == 0 || (WriteFile(h, data, DWORD(size), &put) && put == size);
    ok = FlushFileBuffers(h) && ok;
    ok = CloseHandle(h) && ok;
    if (ok) ok = MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (!ok) DeleteFileA(temp.c_str());
    return ok;
}

bool ReadWholeFile(const std::string& path, std::string& out, size_t maxSize)
{
    out.clear();
    int32_t f = FileOpen(path.c_str(), "rb");
    if (f <= 0) return false;
    uint32_t size = FileSize(f);
    bool ok = size <= maxSize;
    if (ok && size) {
        out.resize(size);
        ok = FileRead(f, out.data(), 1, size) == size;
    }
    FileClose(f);
    if (!ok) out.clear();
    return ok;
}
