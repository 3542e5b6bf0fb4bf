// Small text routines of the statement parsers. "Blank" is the space
// character alone.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The source with every run of blanks turned into one separator character.
std::string SpacesToSeparator(char separator, std::string_view source);
// The source without any blank.
std::string CopyWithoutSpaces(std::string_view source);
// At most count bytes of the source from offset on (nothing when the offset
// lies past its end).
std::string CopyTextFrom(std::string_view source, size_t offset, size_t count);

// Copies text into a fixed field of size bytes, cut on a character boundary
// to size - 1 bytes, the rest zeros.
void CopyField(char* field, size_t size, std::string_view text);
template <size_t N>
inline void CopyField(char (&field)[N], std::string_view text)
{
    CopyField(field, N, text);
}
