/*
 * Converts texts between GBK and UTF-8 through Qt's Unicode strings, and folds, compares and cuts
 * GBK bytes without converting them. Plain ASCII goes round the converters, since its bytes are
 * the same in both encodings. The byte-wise functions share one rule: a lead byte takes the byte
 * after it along, so a trail byte that looks like a letter is neither folded nor cut off from its
 * lead.
 */
#include "platform/base/gbk.h"

#include <QtCore/QString>
#include <QtCore/QStringDecoder>
#include <QtCore/QStringEncoder>

#include <cstring>

namespace {
bool IsAscii(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}


inline unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
}  // namespace

std::string GbkToUtf8(std::string_view gbk)
{
    if (IsAscii(gbk)) return std::string(gbk);
    // Opening a converter costs more than converting most texts: one a
    // thread, which keeps nothing from one text to the next.
    thread_local QStringDecoder dec("GBK", QStringConverter::Flag::Stateless);
    QString u = dec.decode(QByteArrayView(gbk.data(), qsizetype(gbk.size())));
    QByteArray b = u.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

std::string Utf8ToGbk(std::string_view utf8)
{
    if (IsAscii(utf8)) return std::string(utf8);
    QString u = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    thread_local QStringEncoder enc("GBK", QStringConverter::Flag::Stateless);
    QByteArray b = enc.encode(u);
    return std::string(b.constData(), size_t(b.size()));
}

std::string GbkFoldCase(std::string_view text)
{
    std::string out;
    GbkFoldCaseInto(text, out);
    return out;
}

void GbkFoldCaseInto(std::string_view text, std::string& out)
{
    out.assign(text);
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = (unsigned char)out[i];
        // A trail byte may have the value of a capital letter: 0x81 0x41 is one character, and
        // folding its second byte would make another. A lead byte at the very end has no partner;
        // it lies above 'Z', so folding leaves it alone.
        if (IsGbkLeadByte(c) && i + 1 < out.size()) {
            ++i;
            continue;
        }
        out[i] = char(FoldAscii(c));
    }
}

int GbkCompareNoCase(std::string_view a, std::string_view b)
{
    size_t i = 0, n = std::min(a.size(), b.size());
    while (i < n) {
        unsigned char ca = (unsigned char)a[i], cb = (unsigned char)b[i];
        if (IsGbkLeadByte(ca) && i + 1 < a.size()) {
            // Double-byte character: compared exactly, both bytes.
            if (ca != cb) return ca < cb ? -1 : 1;
            // The lead bytes match but b ends here, so a is the longer text and sorts after it.
            if (i + 1 >= b.size()) return 1;
            unsigned char ta = (unsigned char)a[i + 1], tb = (unsigned char)b[i + 1];
            if (ta != tb) return ta < tb ? -1 : 1;
            i += 2;
            continue;
        }
        ca = FoldAscii(ca);
        cb = FoldAscii(cb);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool GbkEqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && GbkCompareNoCase(a, b) == 0;
}

bool GbkStartsWithNoCase(std::string_view text, std::string_view prefix)
{
    // Falls short of the prefix's size when text is shorter, or when the cut would split one of
    // its characters.
    size_t n = GbkCutLength(text, prefix.size());
    return n == prefix.size() && GbkCompareNoCase(text.substr(0, n), prefix) == 0;
}

size_t GbkCutLength(std::string_view text, size_t limit)
{
    size_t n = 0;
    while (n < text.size()) {
        size_t step = IsGbkLeadByte((unsigned char)text[n]) ? 2 : 1;
        if (n + step > text.size() || n + step > limit) break;
        n += step;
    }
    return n;
}

void CopyGbkCut(char* dst, size_t size, const char* src)
{
    if (!dst || size == 0) return;
    std::string_view text = src ? std::string_view(src) : std::string_view();
    // One byte is kept for the zero: with size 4 and two double-byte characters the limit is 3, so
    // one character is copied and two zeros follow.
    size_t n = GbkCutLength(text, size - 1);
    if (n) std::memcpy(dst, text.data(), n);
    std::memset(dst + n, 0, size - n);
}
