#include "string_helpers.h"

#include "platform/base/gbk.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int32_t AnsiToBuffer(const AnsiString& s, char* buffer, int32_t size)
{
    if (size <= 0 || !buffer) return 0;
    size_t n = std::min(s.size(), size_t(size - 1));
    std::memcpy(buffer, s.data(), n);
    buffer[n] = 0;
    return int32_t(n);
}

char* AnsiToStaticBuffer(const AnsiString& s)
{
    static char buffer[512];
    AnsiToBuffer(s, buffer, sizeof buffer);
    return buffer;
}

namespace {
inline bool IsTrimmed(unsigned char c) { return (c >= 1 && c <= 32) || c == 127; }
}

void TrimLeftInPlace(char* s)
{
    if (!s) return;
    size_t i = 0;
    while (s[i] && IsTrimmed((unsigned char)s[i])) ++i;
    if (i) std::memmove(s, s + i, std::strlen(s + i) + 1);
}

void TrimRightInPlace(char* s)
{
    if (!s) return;
    size_t n = std::strlen(s);
    while (n > 0 && IsTrimmed((unsigned char)s[n - 1])) s[--n] = 0;
}

void TrimInPlace(char* s)
{
    TrimRightInPlace(s);
    TrimLeftInPlace(s);
}

void DoubleAmpersands(AnsiString& s)
{
    AnsiString out;
    out.reserve(s.size() + 8);
    for (char c : s) {
        out += c;
        if (c == '&') out += '&';
    }
    s = std::move(out);
}

std::string HtmlEscaped(std::string_view gbk)
{
    std::string out;
    out.reserve(gbk.size() + 16);
    for (char c : gbk) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

double ScaleToUnitRange(double a, double b, double c)
{
    // Infinite inputs would never reach the range: they return c like any
    // other value outside the accepted one.
    if (!(a >= 0.1 && b >= 0.1 && c >= 0.0001 && b <= 1e15) || !std::isfinite(a) || !std::isfinite(c)) return c;
    double r = b / a;
    for (;;) {
        double q = r / c;
        if (q < 0.5) r *= 10;
        else if (q > 5) r *= 0.1;
        else return r;
    }
}

bool SplitString(const char* text, const char* separators, std::vector<std::string>& out)
{
    std::string piece;
    char q = 0;
    const size_t n = text ? std::strlen(text) : 0;
    const char* seps = separators ? separators : "";
    for (size_t i = 0; i < n;) {
        char c = text[i];
        // A double-byte GBK character is one unit: its second byte may look
        // like a backslash or a separator but is neither. A lead byte followed
        // by a byte that cannot end a character (a text cut inside one) is a
        // byte of its own, so the separator after it still splits.
        if (IsGbkLeadByte((unsigned char)c) && i + 1 < n && IsGbkTrailByte((unsigned char)text[i + 1])) {
            piece.append(text + i, 2);
            i += 2;
            continue;
        }
        if (!q && (c == '"' || c == '\'')) {
            q = c;
            ++i;
        } else if (!q && c == '\\' && i + 1 < n && (text[i + 1] == '\'' || text[i + 1] == '"')) {
            piece += text[i + 1];
            i += 2;
        } else if (q && c == '\\' && i + 1 < n && text[i + 1] == q) {
            piece += q;
            i += 2;
        } else if (q && c == q) {
            q = 0;
            ++i;
        } else if (!q && std::strchr(seps, c) && c != 0) {
            if (!piece.empty()) out.push_back(piece);
            piece.clear();
            ++i;
        } else {
            piece += c;
            ++i;
        }
    }
    if (!piece.empty()) out.push_back(piece);
    return q == 0;
}

bool LeadingLetters(const char* text, std::string& out)
{
    if (!text) {
        out.clear();
        return false;
    }
    return LeadingLetters(std::string_view(text), out);
}

bool LeadingLetters(std::string_view text, std::string& out)
{
    out.clear();
    if (text.empty()) return false;
    out.assign(text.data(), LeadingLetterCount(text));
    return true;
}

int32_t LeadingDecimal(const char* text) { return text ? LeadingDecimal(std::string_view(text)) : 0; }

int32_t LeadingDecimalInGeneral(std::string_view text)
{
    const size_t n = text.size();
    size_t i = 0;
    while (i < n && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    auto digit = [&](size_t k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
    // Leading zeros add nothing; then up to 18 digits sum in 64 bits without
    // a check per digit (strikes and prices are read per option), and a
    // 19th digit means a value far beyond 32 bits.
    while (digit(i) && text[i] == '0') ++i;
    int64_t v = 0;
    const size_t stop = std::min(n, i + 18);
    for (; i < stop && digit(i); ++i) v = v * 10 + (text[i] - '0');
    if (digit(i)) v = int64_t(INT32_MAX) + 1;
    if (negative) v = -v;
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
