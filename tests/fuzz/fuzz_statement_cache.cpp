// Statement cache files lie in the user's folder: any bytes must expand to
// the statement the header names or be refused, never asking for more
// memory than the cap; a statement must come back byte-equal (an empty one
// is never kept, so its cache reads as missing).
#include "autoorders/statement_cache.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string text;
    if (ExpandStatement(bytes, text)) {
        if (text.size() > kStatementCacheCap) std::abort();
        if (size >= 4 && text.size() != (uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                                         uint32_t(data[3]) << 24))
            std::abort();
    }
    std::string back;
    const bool expanded = ExpandStatement(CompressStatement(bytes), back);
    if (bytes.empty() ? expanded : !expanded || back != bytes) std::abort();
    return 0;
}
