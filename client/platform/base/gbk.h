// The system's texts are GBK bytes; the operating system and Qt want Unicode.
// These are the only conversions between the two.
#pragma once
#include <string>
#include <string_view>

// The first byte of a double-byte character, and a byte that can end one.
inline bool IsGbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
inline bool IsGbkTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);

// Compares two GBK texts, folding only single-byte ASCII letters: the second
// byte of a double-byte character is never folded, so two different Chinese
// characters never compare equal. Returns <0, 0, >0.
int GbkCompareNoCase(std::string_view a, std::string_view b);
bool GbkEqualNoCase(std::string_view a, std::string_view b);
// The text with its single-byte ASCII letters in lower case and every
// double-byte character kept as it is: a key under which texts that
// GbkEqualNoCase calls equal meet.
std::string GbkFoldCase(std::string_view text);
// The same into out, whose room is reused (for loops over many texts).
void GbkFoldCaseInto(std::string_view text, std::string& out);
// Whether text begins with prefix, letters compared as GbkCompareNoCase
// compares them.
bool GbkStartsWithNoCase(std::string_view text, std::string_view prefix);

// The length of the longest beginning of text, at most limit bytes, that
// ends on a character boundary: a double-byte character is kept whole or
// left out, and a lead byte whose trail byte is missing is left out.
size_t GbkCutLength(std::string_view text, size_t limit);
// Copies src (up to its zero) into a field of size bytes: the beginning that
// GbkCutLength keeps of size - 1 bytes, then zeros to the end of the field.
void CopyGbkCut(char* dst, size_t size, const char* src);
