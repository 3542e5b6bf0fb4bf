#include "platform/files/profile.h"

#include "platform/files/fileapi.h"
#include "platform/base/gbk.h"
#include "platform/files/path.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Line {
    size_t begin = 0;   // first byte of the line
    size_t end = 0;     // end of the text, before the line break
    size_t next = 0;    // first byte of the following line
    enum Kind { Blank, Comment, Section, Entry, Other } kind = Blank;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // entry value, trimmed and unquoted
};

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::vector<Line> Parse(const std::string& text)
{
    std::vector<Line> lines;
    size_t i = 0;
    while (i < text.size()) {
        Line ln;
        ln.begin = i;
        size_t nl = text.find('\n', i);
        ln.next = nl == std::string::npos ? text.size() : nl + 1;
        ln.end = nl == std::string::npos ? text.size() : nl;
        if (ln.end > ln.begin && text[ln.end - 1] == '\r') --ln.end;
        std::string_view s = Trim(std::string_view(text).substr(ln.begin, ln.end - ln.begin));
        if (s.empty()) {
            ln.kind = Line::Blank;
        } else if (s[0] == ';') {
            ln.kind = Line::Comment;
        } else if (s[0] == '[') {
            size_t close = s.find(']');
            ln.kind = Line::Section;
            ln.name = Trim(s.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        } else {
            size_t eq = s.find('=');
            if (eq == std::string_view::npos) {
                ln.kind = Line::Other;
                ln.name = s;
            } else {
                ln.kind = Line::Entry;
                ln.name = Trim(s.substr(0, eq));
                std::string_view v = Trim(s.substr(eq + 1));
                if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
                    v = v.substr(1, v.size() - 2);
                ln.value = v;
            }
        }
        lines.push_back(ln);
        i = ln.next;
    }
    return lines;
}

bool ReadAll(LPCSTR file, std::string& out)
{
    out.clear();
    int fd = CreateFileA(file, GENERIC_READ, OPEN_EXISTING);
    if (fd < 0) return false;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, size_t(n));
    }
    ::close(fd);
    return true;
}

// Replaces the file by text: written beside it and renamed over it, so that a
// failed write never leaves half a settings file.
bool WriteAll(LPCSTR file, const std::string& text)
{
    static std::atomic<unsigned> serial{0};
    std::string target = NativePath(file);
    std::string tmp = target + ".~ini" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    DWORD put = 0;
    bool ok = WriteFile(fd, text.data(), DWORD(text.size()), &put) && put == text.size();
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

// Index of the first header of the section, or -1; end receives the index of
// the line after the section's last line.
long FindSection(const std::vector<Line>& lines, std::string_view section, size_t* end)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == Line::Section && GbkEqualNoCase(lines[i].name, section)) {
            size_t j = i + 1;
            while (j < lines.size() && lines[j].kind != Line::Section) ++j;
            if (end) *end = j;
            return long(i);
        }
    }
    return -1;
}

long FindKey(const std::vector<Line>& lines, size_t from, size_t to, std::string_view key)
{
    for (size_t i = from; i < to; ++i)
        if ((lines[i].kind == Line::Entry || lines[i].kind == Line::Other) && GbkEqualNoCase(lines[i].name, key))
            return long(i);
    return -1;
}

DWORD CopyValue(std::string_view v, LPSTR buf, DWORD size)
{
    if (!buf || size == 0) return 0;
    size_t n = std::min<size_t>(v.size(), size - 1);
    std::memcpy(buf, v.data(), n);
    buf[n] = 0;
    return DWORD(n);
}

// A list of zero-terminated names ended by a second zero, cut as Windows cuts.
DWORD CopyList(const std::vector<std::string_view>& names, LPSTR buf, DWORD size)
{
    if (!buf || size == 0) return 0;
    std::string all;
    for (auto n : names) {
        all.append(n);
        all.push_back('\0');
    }
    all.push_back('\0');
    if (all.size() <= size) {
        std::memcpy(buf, all.data(), all.size());
        return DWORD(all.size() - 1);
    }
    if (size < 2) {
        buf[0] = 0;
        return 0;
    }
    std::memcpy(buf, all.data(), size - 2);
    buf[size - 2] = 0;
    buf[size - 1] = 0;
    return size - 2;
}

std::string LineBreakOf(const std::string& text)
{
    size_t nl = text.find('\n');
    if (nl != std::string::npos && (nl == 0 || text[nl - 1] != '\r')) return "\n";
    return "\r\n";
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, DWORD size, LPCSTR file)
{
    std::string text;
    bool have = file && ReadAll(file, text);
    std::vector<Line> lines = have ? Parse(text) : std::vector<Line>{};
    if (!section) {
        std::vector<std::string_view> names;
        for (const Line& l : lines)
            if (l.kind == Line::Section) names.push_back(l.name);
        return CopyList(names, buf, size);
    }
    size_t end = 0;
    long s = FindSection(lines, section, &end);
    if (!key) {
        std::vector<std::string_view> names;
        if (s >= 0)
            for (size_t i = size_t(s) + 1; i < end; ++i)
                if (lines[i].kind == Line::Entry || lines[i].kind == Line::Other) names.push_back(lines[i].name);
        return CopyList(names, buf, size);
    }
    if (s >= 0) {
        long k = FindKey(lines, size_t(s) + 1, end, key);
        if (k >= 0) return CopyValue(lines[size_t(k)].value, buf, size);
    }
    return CopyValue(def ? std::string_view(def) : std::string_view(), buf, size);
}

DWORD GetPrivateProfileSectionNamesA(LPSTR buf, DWORD size, LPCSTR file)
{
    return GetPrivateProfileStringA(nullptr, nullptr, nullptr, buf, size, file);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int def, LPCSTR file)
{
    char buf[64];
    DWORD n = GetPrivateProfileStringA(section, key, "", buf, sizeof buf, file);
    if (n == 0) return UINT(def);
    const char* p = buf;
    bool neg = false;
    if (*p == '-' || *p == '+') neg = (*p++ == '-');
    unsigned long long v = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        for (p += 2;; ++p) {
            int d = (*p >= '0' && *p <= '9') ? *p - '0'
                  : (*p >= 'a' && *p <= 'f') ? *p - 'a' + 10
                  : (*p >= 'A' && *p <= 'F') ? *p - 'A' + 10 : -1;
            if (d < 0) break;
            v = ((v << 4) | unsigned(d)) & 0xFFFFFFFFull;
        }
    } else {
        for (; *p >= '0' && *p <= '9'; ++p) v = (v * 10 + unsigned(*p - '0')) & 0xFFFFFFFFull;
    }
    UINT r = UINT(v);
    return neg ? UINT(0u - r) : r;
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file)
{
    if (!section || !file || !*file || PathTooLong(file)) return FALSE;
    std::string text;
    bool existed = ReadAll(file, text);
    std::vector<Line> lines = Parse(text);
    const std::string br = LineBreakOf(text);
    size_t end = 0;
    long s = FindSection(lines, section, &end);

    if (!key) {  // remove the whole section
        if (s < 0) return TRUE;
        size_t from = lines[size_t(s)].begin;
        size_t to = end < lines.size() ? lines[end].begin : text.size();
        text.erase(from, to - from);
        return WriteAll(file, text);
    }
    if (!value) {  // remove the key
        if (s < 0) return TRUE;
        long k = FindKey(lines, size_t(s) + 1, end, key);
        if (k < 0) return TRUE;
        const Line& l = lines[size_t(k)];
        text.erase(l.begin, l.next - l.begin);
        return WriteAll(file, text);
    }

    // A line break inside a value would start new keys or sections in the
    // file; the value ends at the first one.
    std::string_view v(value);
    v = v.substr(0, v.find_first_of("\r\n"));

    if (s < 0) {
        std::string add;
        if (!text.empty() && text.back() != '\n') add += br;
        if (!text.empty()) add += br;
        add += "[" + std::string(section) + "]" + br + std::string(key) + "=" + std::string(v) + br;
        text += add;
        return WriteAll(file, text);
    }
    long k = FindKey(lines, size_t(s) + 1, end, key);
    if (k >= 0) {
        const Line& l = lines[size_t(k)];
        std::string repl = std::string(l.name) + "=" + std::string(v);
        if (std::string_view(text).substr(l.begin, l.end - l.begin) == repl && existed) return TRUE;
        text.replace(l.begin, l.end - l.begin, repl);
        return WriteAll(file, text);
    }
    // New key: after the section's last non-blank line.
    size_t after = size_t(s);
    for (size_t i = size_t(s) + 1; i < end; ++i)
        if (lines[i].kind != Line::Blank) after = i;
    const Line& l = lines[after];
    std::string add = std::string(key) + "=" + std::string(v) + br;
    size_t at = l.next;
    if (l.next == l.end) {  // last line of the file has no line break yet
        add = br + add;
        at = text.size();
    }
    text.insert(at, add);
    return WriteAll(file, text);
}
