// Bytes on a link of the demonstration exchange, fed in pieces of any size:
// the decoder takes whole frames or refuses, never reads past what it got,
// and what it takes encodes back to the same bytes.
#include "exchange.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const size_t piece = 1 + data[0] % 64;
    std::string buffer, taken;
    std::vector<TradeFrame> frames;
    size_t consumed = 0;
    for (size_t at = 1; at < size; at += piece) {
        const size_t n = std::min(piece, size - at);
        buffer.append(reinterpret_cast<const char*>(data + at), n);
        const size_t before = buffer.size();
        if (!DecodeTradeFrames(buffer, frames)) return 0;
        consumed += before - buffer.size();
        if (buffer.size() > kMaxTradeFrame + 4 + piece) std::abort();
    }
    for (const TradeFrame& f : frames) taken += EncodeTradeFrame(f);
    // Keys are kept whole up to 255 bytes, so the frames come back as sent.
    if (taken.size() != consumed || taken != std::string(reinterpret_cast<const char*>(data + 1), consumed)) std::abort();
    return 0;
}
