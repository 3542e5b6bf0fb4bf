#include "statement_cache.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <zlib.h>

namespace {

bool ReadWhole(const char* path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteWhole(const char* path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    return !out.fail();
}

}  // namespace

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
    if (cache.empty()) return true;  // an empty statement
    if (cache.size() < 4) return false;
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= uint32_t(uint8_t(cache[size_t(i)])) << (8 * i);
    if (n == 0) return true;
    if (n > kStatementCacheCap) return false;
    std::string out(n, '\0');
    uLongf length = n;
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(cache.data() + 4),
                   uLong(cache.size() - 4)) != Z_OK ||
        length != n)
        return false;
    text = std::move(out);
    return true;
}

bool CompressStatementFile(const char* source, const char* cachePath)
{
    std::string text;
    if (!ReadWhole(source, text) || text.size() > kStatementCacheCap) return false;
    std::string cache = CompressStatement(text);
    if (!text.empty() && cache.empty()) return false;
    if (WriteWhole(cachePath, cache)) return true;
    std::remove(cachePath);
    return false;
}

bool ExpandStatementFile(const char* cachePath, const char* target)
{
    std::string cache, text;
    const bool read = ReadWhole(cachePath, cache);
    const bool expanded = read && ExpandStatement(cache, text);
    if (read && !expanded) std::remove(cachePath);
    return WriteWhole(target, text) && expanded;
}
