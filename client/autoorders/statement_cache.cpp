#include "statement_cache.h"

#include "platform/files/fileapi.h"

#include <zlib.h>

std::string CompressStatement(std::string_view text)
{
    if (text.empty() || text.size() > kStatementCacheCap) return {};
    uLongf packed = compressBound(uLong(text.size()));
    std::string out(4 + packed, '\0');
    const uint32_t n = uint32_t(text.size());
    for (int i = 0; i < 4; ++i) out[size_t(i)] = char((n >> (8 * i)) & 0xFF);
    if (compress2(reinterpret_cast<Bytef*>(out.data() + 4), &packed, reinterpret_cast<const Bytef*>(text.data()),
                  uLong(text.size()), 1) != Z_OK)
        return {};
    out.resize(4 + packed);
    return out;
}

bool ExpandStatement(std::string_view cache, std::string& text)
{
    text.clear();
    // An empty or cut file is what a writer killed in the middle left (or
    // an older version of this program kept for an empty statement): it
    // is not trusted as a day without trades.
    if (cache.size() <= 4) return false;
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= uint32_t(uint8_t(cache[size_t(i)])) << (8 * i);
    if (n == 0 || n > kStatementCacheCap) return false;
    std::string out(n, '\0');
    uLongf length = n;
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(cache.data() + 4),
                   uLong(cache.size() - 4)) != Z_OK ||
        length != n)
        return false;
    text = std::move(out);
    return true;
}

StatementCaching CompressStatementFile(const char* source, const char* cachePath)
{
    std::string text;
    bool opened = false;
    if (!ReadWholeFileA(source, text, kStatementCacheCap, &opened)) return StatementCaching::NoSource;
    if (text.empty()) return StatementCaching::NothingToKeep;
    const std::string cache = CompressStatement(text);
    if (cache.empty()) return StatementCaching::NoSource;
    return ReplaceFileBytesA(cachePath, cache.data(), cache.size()) ? StatementCaching::Kept
                                                                    : StatementCaching::NotSaved;
}

bool ExpandStatementFile(const char* cachePath, const char* target)
{
    std::string cache, text;
    bool opened = false;
    // A cache file above what the cap compresses to is no cache file.
    const bool read = ReadWholeFileA(cachePath, cache, size_t(compressBound(kStatementCacheCap)) + 4, &opened);
    const bool expanded = read && ExpandStatement(cache, text);
    if (opened && !expanded) DeleteFileA(cachePath);
    const bool written = ReplaceFileBytesA(target, text.data(), text.size());
    return written && expanded;
}
