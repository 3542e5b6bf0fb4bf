// Copies of strings into fixed character buffers, in-place trimming and small
// text and number helpers of the base library.
#pragma once
#include "platform/base/ansistring.h"

#include <climits>
#include <cstdint>
#include <cstring>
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

// Whether two texts are equal. Codes of a few bytes are compared on every
// option of a load, so up to 16 bytes are read as at most two overlapping
// words of each text (never a byte outside either), not through a library
// call; longer texts go to the library.
inline bool SameText(std::string_view a, std::string_view b)
{
    const size_t n = a.size();
    if (n != b.size()) return false;
    const char* x = a.data();
    const char* y = b.data();
    if (n >= 8) {
        if (n > 16) return std::memcmp(x, y, n) == 0;
        uint64_t x0, x1, y0, y1;
        std::memcpy(&x0, x, 8), std::memcpy(&x1, x + n - 8, 8);
        std::memcpy(&y0, y, 8), std::memcpy(&y1, y + n - 8, 8);
        return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    }
    if (n >= 4) {
        uint32_t x0, x1, y0, y1;
        std::memcpy(&x0, x, 4), std::memcpy(&x1, x + n - 4, 4);
        std::memcpy(&y0, y, 4), std::memcpy(&y1, y + n - 4, 4);
        return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    }
    // 0 to 3 bytes: the first, the middle and the last cover them all.
    return n == 0 || (x[0] == y[0] && x[n / 2] == y[n / 2] && x[n - 1] == y[n - 1]);
}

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
// How many ASCII letters text starts with. Setting bit 5 folds 'A'-'Z'
// onto 'a'-'z' and no other byte onto them: one compare per byte (every
// option's class is counted this way, so it is inline).
inline size_t LeadingLetterCount(std::string_view text)
{
    size_t n = 0;
    while (n < text.size() && unsigned((text[n] | 0x20) - 'a') < 26u) ++n;
    return n;
}

// The decimal integer at the start of text: leading blanks and one sign
// allowed, 0 when no digit follows; values beyond 32 bits are clamped.
int32_t LeadingDecimal(const char* text);
// Blanks, a sign, zeros and long numbers: LeadingDecimal's general reading.
int32_t LeadingDecimalInGeneral(std::string_view text);
// Most texts read here are a number from their first byte (strikes, prices,
// one per option of a load): up to nine digits are taken at once, inline,
// and cannot pass 32 bits; anything else is read in general.
inline int32_t LeadingDecimal(std::string_view text)
{
    const size_t n = text.size();
    if (n != 0 && unsigned(text[0] - '1') < 9u) {
        const size_t most = n < 9 ? n : 9;
        int32_t v = text[0] - '0';
        size_t k = 1;
        for (; k < most && unsigned(text[k] - '0') < 10u; ++k) v = v * 10 + (text[k] - '0');
        if (k == n || unsigned(text[k] - '0') >= 10u) return v;
    }
    return LeadingDecimalInGeneral(text);
}
