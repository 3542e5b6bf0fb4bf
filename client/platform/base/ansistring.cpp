// Number conversions of AnsiString.
#include "platform/base/ansistring.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

// Leaves out untouched on failure. The sign comes before the prefix, so "-$10" gives -16.
bool AnsiString::Parse(int* out) const
{
    AnsiString t = Trim();
    if (t.empty()) return false;
    const char* p = t.c_str();
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    int base = 10;
    if (*p == '$') {
        base = 16;
        ++p;
    } else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (!*p) return false;
    unsigned long long v = 0;
    for (; *p; ++p) {
        int d;
        if (*p >= '0' && *p <= '9') d = *p - '0';
        else if (base == 16 && *p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
        else if (base == 16 && *p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
        else return false;
        v = v * unsigned(base) + unsigned(d);
        // Tested after each digit, so v stays within 32 bits and the next multiplication cannot
        // overflow.
        if (v > 0xFFFFFFFFull) return false;
    }
    long long r;
    if (base == 16) {
        // "$FFFFFFFF" therefore gives -1.
        r = (long long)(int32_t)(uint32_t)v;  // hexadecimal fills all 32 bits
        if (negative) r = -r;
    } else {
        r = negative ? -(long long)v : (long long)v;
    }
    // Catches what passes the digit test: decimal 2147483648 fails here, -2147483648 is accepted.
    if (r < INT_MIN || r > INT_MAX) return false;
    *out = int(r);
    return true;
}

int AnsiString::ToInt() const
{
    int v;
    if (!Parse(&v)) throw std::invalid_argument("'" + *this + "' is not a valid integer value");
    return v;
}

double AnsiString::ToDouble() const
{
    AnsiString t = Trim();
    char* end = nullptr;
    // strtod does not reset errno on success, so an old ERANGE would reject a good number.
    errno = 0;
    double v = std::strtod(t.c_str(), &end);
    if (t.empty() || *end || errno == ERANGE) throw std::invalid_argument("'" + *this + "' is not a valid floating point value");
    return v;
}

AnsiString IntToStr(long long value) { return AnsiString(std::to_string(value)); }

// Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives "0.3", but the text need not
// read back as the same double.
AnsiString FloatToStr(double value) { return AnsiString::Format("%.15g", value); }
