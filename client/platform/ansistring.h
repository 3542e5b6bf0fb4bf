// The class library's single-byte string: GBK bytes, any length. A std::string
// with the few class-library operations the system's code uses.
#pragma once
#include <string>

class AnsiString : public std::string {
public:
    using std::string::string;
    AnsiString() = default;
    AnsiString(const std::string& s) : std::string(s) {}
    AnsiString(std::string&& s) : std::string(std::move(s)) {}
    int Length() const { return int(size()); }
    bool IsEmpty() const { return empty(); }
};
