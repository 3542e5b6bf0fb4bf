// The information web service's XML replies come from the network. The
// first byte chooses the reader (title list or text); whatever the rest
// holds, each title reported is checked UTF-8 that converts, and the title
// table of the view never takes more than its room.
#include "quotelists/f10_source.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        std::string text;
        bool found = false;
        if (ParseF10Content(bytes, &text, &found) && !found && !text.empty()) std::abort();
        return 0;
    }
    ConVertUtf8ToChar converter;
    int count = 0;
    ParseF10Titles(bytes, [&](int32_t, const std::string& utf8) {
        if (converter.Convert(utf8.c_str())) {
            if (!IsValidUtf8(utf8.c_str(), utf8.size())) std::abort();
            if (converter.OutputLength() == 0) std::abort();
        }
        return ++count < 16;
    });
    return 0;
}
