// Information-server replies: code-table ranges and short names.
#include "info_reply_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return info_reply_fuzz::Run(data, size, {'3', 34});
}
