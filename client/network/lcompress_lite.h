// The servers' own LZW format ("WMC15" magic, MSB-first codes of 9 bits and
// up; 256 ends, 257 widens, 258 restarts the dictionary). One decoder per
// client; it holds no state between calls.
#pragma once
#include <cstdint>

class LCompressLite {
public:
    enum Result { OK = 0, OUTPUT_OVERFLOW = 201, WRONG_MAGIC = 203, CORRUPT = 206 };
    static constexpr int kStackSize = 35024;
    static constexpr int kDictSize = 35072;
    static constexpr int kMaxWidth = 16;  // codes wider than this cannot name a dictionary entry

    int Decompress(const uint8_t* input, int inputLength, uint8_t* output, int capacity, int* outputLength);

private:
    struct Entry {
        uint32_t prefix;
        uint32_t suffix;
    };
    uint8_t stack[kStackSize];
    Entry dict[kDictSize];
};
