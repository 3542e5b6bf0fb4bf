// Copies of strings into fixed character buffers, in-place trimming and small
// text and number helpers of the base library.
#pragma once
#include "platform/base/ansistring.h"

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// At most size - 1 characters and a zero; the number copied; nothing written
// when size <= 0.
int32_t AnsiToBuffer(const AnsiString& s, char* buffer, int32_t size);
// One shared 512-character buffer, overwritten by each call (one thread only).
char* AnsiToStaticBuffer(const AnsiString& s);

// Remove leading or trailing characters 1-32 and 127; GBK bytes stay.
void TrimLeftInPlace(char* s);
void TrimRightInPlace(char* s);
void TrimInPlace(char* s);

// Every "&" becomes "&&", so menu and tab captions show it literally.
void DoubleAmpersands(AnsiString& s);

// The text as HTML character data or attribute value: & < > " ' become
// entities. GBK's trailing bytes are never below 0x40, so no byte of a
// double-byte character is taken for one of these.
std::string HtmlEscaped(std::string_view gbk);

// Brings b / a within a factor of 0.5 to 5 of c by powers of ten.
double ScaleToUnitRange(double a, double b, double c);

// True when now - start >= interval on the wrapping millisecond counter.
inline bool IsTickElapsed(uint32_t start, uint32_t now, uint32_t interval) { return uint32_t(now - start) >= interval; }
// A quote value, or 0 when it is the no-value marker (INT32_MIN).
inline int32_t ValidQuoteValue(int32_t value) { return value == INT32_MIN ? 0 : value; }
inline int32_t CompareUInt(uint32_t a, uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Appends the pieces of text split at any separator character. Quotes
// ('...' or "...") keep separators inside them and are dropped; a backslash
// before a quote character yields the quote; a double-byte character is one
// unit. Empty pieces are never stored. False when a quote was left open (its
// text is stored).
bool SplitString(const char* text, const char* separators, std::vector<std::string>& out);

// The ASCII letters at the start of text into out (emptied first). False for
// a null or empty text; true otherwise, also when no letter leads.
bool LeadingLetters(const char* text, std::string& out);
// The same of a piece of a longer text (no copy to end it with a zero).
bool LeadingLetters(std::string_view text, std::string& out);
// How many ASCII letters text starts with.
size_t LeadingLetterCount(std::string_view text);

// The decimal integer at the start of text: leading blanks and one sign
// allowed, 0 when no digit follows; values beyond 32 bits are clamped.
int32_t LeadingDecimal(const char* text);
int32_t LeadingDecimal(std::string_view text);
