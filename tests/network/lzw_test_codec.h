// Test-side writers of the servers' LZW format: a bit writer for hand-made
// streams and a complete encoder for round trips.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class LzwBitWriter {
public:
    LzwBitWriter() { bytes.assign({'W', 'M', 'C', '1', '5'}); }
    void Put(uint32_t code, int width)
    {
        for (int i = width - 1; i >= 0; --i) {
            if (bits % 8 == 0) bytes.push_back(0);
            if ((code >> i) & 1u) bytes.back() |= uint8_t(0x80u >> (bits % 8));
            ++bits;
        }
    }
    std::vector<uint8_t> bytes;

private:
    int64_t bits = 0;
};

// Encodes with codes from 259, widening (257) whenever a code needs it and
// restarting the dictionary (258) every blockEntries entries.
inline std::vector<uint8_t> LzwEncode(const std::vector<uint8_t>& in, int blockEntries = 4000)
{
    LzwBitWriter w;
    int width = 9;
    auto put = [&](uint32_t code) {
        while (code >= (1u << width)) w.Put(257, width++);
        w.Put(code, width);
    };
    std::map<std::string, uint32_t> dict;
    uint32_t next = 259;
    std::string cur;
    auto codeOf = [&](const std::string& s) { return s.size() == 1 ? uint32_t(uint8_t(s[0])) : dict.at(s); };
    for (uint8_t c : in) {
        std::string ext = cur + char(c);
        if (cur.empty() || dict.count(ext)) {
            cur = ext;
            continue;
        }
        put(codeOf(cur));
        dict[ext] = next++;
        cur = std::string(1, char(c));
        if (int(next - 259) >= blockEntries) {
            put(codeOf(cur));
            put(258);
            dict.clear();
            next = 259;
            width = 9;
            cur.clear();
        }
    }
    if (!cur.empty()) put(codeOf(cur));
    put(256);
    return w.bytes;
}
