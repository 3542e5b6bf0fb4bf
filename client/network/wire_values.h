// Reading a value of a reply or a downloaded file at a byte position: the
// servers and our files are little-endian like the hosts we run on, and the
// position need not be aligned.
#pragma once
#include <cstdint>
#include <cstring>

namespace wire {

template <class T>
T At(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline uint16_t U16(const uint8_t* p) { return At<uint16_t>(p); }
inline uint32_t U32(const uint8_t* p) { return At<uint32_t>(p); }
inline float F32(const uint8_t* p) { return At<float>(p); }
inline double F64(const uint8_t* p) { return At<double>(p); }

}  // namespace wire
