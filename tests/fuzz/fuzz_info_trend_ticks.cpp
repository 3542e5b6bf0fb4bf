// Information-server replies: today's trend, latest ticks, today's ticks and past trend days.
#include "info_reply_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return info_reply_fuzz::Run(data, size, {10, 11, 20, 31});
}
