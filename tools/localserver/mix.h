// Numbers fixed by their inputs: the generated market's only source of
// variety, so that one seed always makes the same market.
#pragma once
#include <cstdint>

inline uint64_t Mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A number in [0, 1).
inline double Unit(uint64_t a, uint64_t b) { return double(Mix(Mix(a) ^ b) >> 11) / double(1ull << 53); }
