/*
 * Hands whole-file reads and writes to the platform layer, checking write arguments first.
 */
#include "file_replace.h"

#include "foundation/file_helpers.h"
#include "platform/files/fileapi.h"


bool ReplaceFileContents(const std::string& path, const void* data, size_t size)
{
    // Null data is accepted only with size 0.
    if (path.empty() || size > 0x7FFFFFFFu || (size && !data)) return false;
    return ReplaceFileBytesA(path.c_str(), data, size);
}

bool ReadWholeFile(const std::string& path, std::string& out, size_t maxSize)
{
    return ReadWholeFileA(path.c_str(), out, maxSize);
}
