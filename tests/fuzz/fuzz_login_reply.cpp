// Login reply bodies of the information server: fixed fields, redirects and
// the counted sections. Nothing may be read past the body, and a refused
// body must leave the record as it was.
#include "network/normal_clnt.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so a read past the body is a read past the buffer.
    auto* body = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(body, data, size);
    LOGININFO info;
    std::memset(&info, 0xA5, sizeof info);
    LOGININFO before = info;
    int r = TNormalClnt::ParseLoginReply(body, int(size), info);
    if (r != 0 && r != 5 && r != -1) std::abort();
    if (r == -1 && std::memcmp(&info, &before, sizeof info) != 0) std::abort();
    std::free(body);
    return 0;
}
