// Answers of the login downloads and the HTTP download: the head of an HTTP
// answer (first byte 0) and joined block member files (first byte 1).
// Nothing may be read past the input; every file handed on lies inside it
// and is as long as its member count says.
#include "network/config_downloads.h"
#include "network/http_get.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
struct Span {
    const uint8_t* begin;
    size_t size;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const size_t n = size - 1;
    if (data[0] == 0) {
        // As the client holds it: the bytes and a zero after them.
        std::vector<char> text(n + 1, '\0');
        if (n) std::memcpy(text.data(), data + 1, n);
        int bodyStart = -1;
        long long length = -1;
        int r = ParseHttpAnswerHead(text.data(), int(n), &bodyStart, &length);
        if (r < -1 || r > 1) std::abort();
        if (r == 1 && (bodyStart < 4 || size_t(bodyStart) > n || length <= 0)) std::abort();
    } else {
        auto* copy = static_cast<uint8_t*>(std::malloc(n ? n : 1));
        if (n) std::memcpy(copy, data + 1, n);
        Span whole{copy, n};
        auto check = [](void* context, uint32_t, const uint8_t* file, size_t fileSize) {
            const Span& s = *static_cast<Span*>(context);
            uint16_t members;
            if (file < s.begin || file + fileSize > s.begin + s.size || fileSize < 7) std::abort();
            std::memcpy(&members, file + 5, 2);
            if (fileSize != 7 + 23 * size_t(members)) std::abort();
            return true;
        };
        SplitMemberFiles(copy, n, check, &whole);
        std::free(copy);
    }
    return 0;
}
