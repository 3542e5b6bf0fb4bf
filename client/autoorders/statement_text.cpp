/*
 * Copies and cuts statement text byte by byte. A single byte can be compared with the blank
 * because no trail byte of a GBK character has that value.
 */
#include "statement_text.h"

#include "platform/base/gbk.h"

#include <cstring>

std::string SpacesToSeparator(char separator, std::string_view source)
{
    std::string out;
    out.reserve(source.size());
    bool inRun = false;
    for (char c : source) {
        if (c == ' ') {
            if (!inRun) out += separator;
            inRun = true;
        } else {
            out += c;
            inRun = false;
        }
    }
    return out;
}

std::string CopyWithoutSpaces(std::string_view source)
{
    std::string out;
    out.reserve(source.size());
    for (char c : source)
        if (c != ' ') out += c;
    return out;
}

std::string CopyTextFrom(std::string_view source, size_t offset, size_t count)
{
    if (offset >= source.size()) return {};
    return std::string(source.substr(offset, count));
}

void CopyField(char* field, size_t size, std::string_view text)
{
    if (!field || size == 0) return;
    // One byte stays reserved for the end mark: a 4-byte field has room for 3, so two double-byte
    // characters are cut to one.
    size_t n = GbkCutLength(text, size - 1);
    if (n) std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size - n);
}
