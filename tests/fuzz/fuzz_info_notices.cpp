// Information-server replies: server texts, takeover notices, rankings, messages and bond records.
#include "info_reply_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return info_reply_fuzz::Run(data, size, {2, 30, '4', 'e', 'x', 'y', '{'});
}
