#include "file_replace.h"

#include "foundation/file_helpers.h"
#include "platform/files/fileapi.h"


bool ReplaceFileContents(const std::string& path, const void* data, size_t size)
{
    if (path.empty() || size > 0x7FFFFFFFu || (size && !data)) return false;
    return ReplaceFileBytesA(path.c_str(), data, size);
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
