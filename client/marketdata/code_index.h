// Case-insensitive lookup of instrument codes within one market. Codes are
// compared as every GBK text is (GbkEqualNoCase): ASCII letters folded,
// double-byte characters exactly. Among equal codes the lowest instrument index wins, so the
// index answers exactly what a walk from the first instrument would.
#pragma once
#include <string>
#include <cstdint>
#include <vector>

struct STKINFO;

// GbkEqualNoCase of two zero-terminated texts of at most limit bytes each.
bool CodeEqualNoCase(const char* a, const char* b, uint32_t limit = 0xFFFFFFFFu);

class CodeIndex {
public:
    // Indexes the codes of the first count records.
    void Build(const STKINFO* stocks, uint16_t count);
    void Clear();
    // The lowest index whose code equals code; -1 when none. Records must be
    // those the index was built from.
    int32_t Find(const STKINFO* stocks, const char* code) const;
    uint16_t BuiltCount() const { return builtCount; }

private:
    static uint32_t Hash(const char* text, uint32_t limit);
    std::vector<uint16_t> slots;  // instrument index, or kEmpty
    uint32_t mask = 0;
    uint16_t builtCount = 0;
    static constexpr uint16_t kEmpty = 0xFFFF;
};
