// The class library's single-byte string: GBK bytes, any length. A std::string
// with the class-library operations the system's code uses. Positions are
// 1-based byte positions, as in the class library; Pos gives 0 when absent.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

class AnsiString : public std::string {
public:
    using std::string::string;
    AnsiString() = default;
    AnsiString(const std::string& s) : std::string(s) {}
    AnsiString(std::string&& s) : std::string(std::move(s)) {}
    AnsiString(std::string_view s) : std::string(s) {}

    int Length() const { return int(size()); }
    bool IsEmpty() const { return empty(); }
    // count bytes from 1-based index; out-of-range parts are left out.
    AnsiString SubString(int index, int count) const
    {
        if (index < 1) {
            count += index - 1;
            index = 1;
        }
        if (count <= 0 || index > Length()) return AnsiString();
        return AnsiString(substr(size_t(index - 1), size_t(count)));
    }
    int Pos(std::string_view sub) const
    {
        if (sub.empty()) return 0;
        size_t p = find(sub);
        return p == npos ? 0 : int(p) + 1;
    }
    // Blanks and control characters (bytes up to 0x20) at either end go.
    AnsiString Trim() const { return TrimLeft().TrimRight(); }
    AnsiString TrimLeft() const
    {
        size_t i = 0;
        while (i < size() && static_cast<unsigned char>((*this)[i]) <= ' ') ++i;
        return AnsiString(substr(i));
    }
    AnsiString TrimRight() const
    {
        size_t n = size();
        while (n > 0 && static_cast<unsigned char>((*this)[n - 1]) <= ' ') --n;
        return AnsiString(substr(0, n));
    }
    // Only ASCII letters change; the bytes of double-byte characters are
    // left as they are, so a GBK text keeps its characters.
    AnsiString UpperCase() const { return MapAscii(true); }
    AnsiString LowerCase() const { return MapAscii(false); }
    // Decimal (optionally signed) or "0x"/"$" hexadecimal, blanks around
    // allowed; ToInt throws std::invalid_argument on anything else, ToIntDef gives the default.
    int ToInt() const;
    int ToIntDef(int def) const
    {
        int v;
        return Parse(&v) ? v : def;
    }
    double ToDouble() const;
    // Formats like sprintf and keeps the result; returns *this.
    AnsiString& sprintf(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list ap;
        va_start(ap, format);
        VFormat(format, ap);
        va_end(ap);
        return *this;
    }
    int printf(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list ap;
        va_start(ap, format);
        VFormat(format, ap);
        va_end(ap);
        return Length();
    }
    AnsiString& vprintf(const char* format, va_list ap)
    {
        VFormat(format, ap);
        return *this;
    }
    static AnsiString Format(const char* format, ...) __attribute__((format(printf, 1, 2)))
    {
        AnsiString s;
        va_list ap;
        va_start(ap, format);
        s.VFormat(format, ap);
        va_end(ap);
        return s;
    }
    AnsiString& operator+=(std::string_view s)
    {
        append(s);
        return *this;
    }
    AnsiString& operator+=(char c)
    {
        push_back(c);
        return *this;
    }

private:
    bool Parse(int* out) const;
    AnsiString MapAscii(bool upper) const
    {
        AnsiString r(*this);
        for (size_t i = 0; i < r.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(r[i]);
            if (c >= 0x80) {
                ++i;  // a double-byte character: skip its second byte
                continue;
            }
            if (upper && c >= 'a' && c <= 'z') r[i] = char(c - 32);
            if (!upper && c >= 'A' && c <= 'Z') r[i] = char(c + 32);
        }
        return r;
    }
    void VFormat(const char* format, va_list ap)
    {
        va_list copy;
        va_copy(copy, ap);
        int n = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        if (n < 0) {
            clear();
            return;
        }
        std::string out(size_t(n) + 1, '\0');
        std::vsnprintf(out.data(), out.size(), format, ap);
        out.resize(size_t(n));
        assign(std::move(out));
    }
};

inline AnsiString operator+(const AnsiString& a, const AnsiString& b)
{
    AnsiString r(a);
    r.append(b);
    return r;
}
inline AnsiString operator+(const AnsiString& a, const char* b)
{
    AnsiString r(a);
    r.append(b ? b : "");
    return r;
}
inline AnsiString operator+(const char* a, const AnsiString& b)
{
    AnsiString r(a ? a : "");
    r.append(b);
    return r;
}

AnsiString IntToStr(long long value);
AnsiString FloatToStr(double value);
inline AnsiString UpperCase(const AnsiString& s) { return s.UpperCase(); }
inline AnsiString LowerCase(const AnsiString& s) { return s.LowerCase(); }
inline AnsiString Trim(const AnsiString& s) { return s.Trim(); }
inline int StrToInt(const AnsiString& s) { return s.ToInt(); }
inline int StrToIntDef(const AnsiString& s, int def) { return s.ToIntDef(def); }
