#include "code_index.h"

#include "market_data.h"

namespace {
inline unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
constexpr uint32_t kCodeLimit = sizeof(STKINFO::code);
}  // namespace

bool CodeEqualNoCase(const char* a, const char* b, uint32_t limit)
{
    if (!a || !b) return false;
    for (uint32_t i = 0; i < limit; ++i) {
        unsigned char ca = Fold(static_cast<unsigned char>(a[i])), cb = Fold(static_cast<unsigned char>(b[i]));
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
    return true;
}

std::string CodeFoldCase(const std::string& text)
{
    std::string out = text.substr(0, text.find('\0'));
    for (char& c : out) c = char(Fold(static_cast<unsigned char>(c)));
    return out;
}

uint32_t CodeIndex::Hash(const char* text, uint32_t limit)
{
    uint32_t h = 2166136261u;  // FNV-1a over the folded bytes
    for (uint32_t i = 0; i < limit && text[i]; ++i) {
        h ^= Fold(static_cast<unsigned char>(text[i]));
        h *= 16777619u;
    }
    return h;
}

void CodeIndex::Clear()
{
    slots.clear();
    mask = 0;
    builtCount = 0;
}

void CodeIndex::Build(const STKINFO* stocks, uint16_t count)
{
    uint32_t size = 16;
    while (size < uint32_t(count) * 2) size <<= 1;
    slots.assign(size, kEmpty);
    mask = size - 1;
    builtCount = count;
    for (uint16_t i = 0; stocks && i < count; ++i) {
        const char* code = stocks[i].code;
        if (!code[0]) continue;  // a record without a code is found by no lookup
        for (uint32_t s = Hash(code, kCodeLimit) & mask;; s = (s + 1) & mask) {
            if (slots[s] == kEmpty) {
                slots[s] = i;
                break;
            }
            if (CodeEqualNoCase(stocks[slots[s]].code, code, kCodeLimit)) break;  // the first one stays
        }
    }
}

int32_t CodeIndex::Find(const STKINFO* stocks, const char* code) const
{
    if (!stocks || !code || !code[0] || slots.empty()) return -1;
    for (uint32_t s = Hash(code, 0xFFFFFFFFu) & mask;; s = (s + 1) & mask) {
        uint16_t i = slots[s];
        if (i == kEmpty) return -1;
        if (CodeEqualNoCase(stocks[i].code, code, kCodeLimit)) return i;
    }
}
