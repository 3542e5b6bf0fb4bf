/*
 * Finds an instrument's index from its code through an open-addressed hash table that holds
 * indexes, while the codes stay in the caller's records. Build and Find hash the case-folded bytes
 * and probe forward slot by slot, so an equal code is met before the first empty slot.
 */
#include "code_index.h"

#include "market_data.h"
#include "platform/base/gbk.h"

#include <cstring>

namespace {
constexpr uint32_t kCodeLimit = sizeof(STKINFO::code);
}  // namespace

bool CodeEqualNoCase(const char* a, const char* b, uint32_t limit)
{
    if (!a || !b) return false;
    return GbkEqualNoCase(std::string_view(a, strnlen(a, limit)), std::string_view(b, strnlen(b, limit)));
}

uint32_t CodeIndex::Hash(const char* text, uint32_t limit)
{
    uint32_t h = 2166136261u;  // FNV-1a over the folded bytes
    for (unsigned char c : GbkFoldCase(std::string_view(text, strnlen(text, limit)))) {
        h ^= c;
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
    // At least half the slots stay empty, so every probe ends: 100 records get 256 slots. The
    // highest possible index is 65534, which leaves 0xFFFF free to mean empty.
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
    // Before Build and after Clear there are no slots to probe.
    if (!stocks || !code || !code[0] || slots.empty()) return -1;
    for (uint32_t s = Hash(code, 0xFFFFFFFFu) & mask;; s = (s + 1) & mask) {
        uint16_t i = slots[s];
        if (i == kEmpty) return -1;
        if (CodeEqualNoCase(stocks[i].code, code, kCodeLimit)) return i;
    }
}
