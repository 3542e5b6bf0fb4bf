// Bytes from either server: frame heads, bodies in chunks of any size, LZW
// and zlib payloads. Nothing may read or write past a buffer, and the
// assembler must never hold more than its receive buffer.
#include "network/frame_format.h"
#include "network/lcompress_lite.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    static auto decoder = std::make_unique<LCompressLite>();
    static std::vector<uint8_t> out(kDecodeBufferSize);
    int n = -1;
    int r = decoder->Decompress(data + 1, int(size - 1), out.data(), int(out.size()), &n);
    if (r == 0 && (n < 0 || n > int(out.size()))) std::abort();

    SetQuoteCompressKind(data[0] % 3);
    FrameAssembler::Peer peer = (data[0] & 4) ? FrameAssembler::Peer::QuoteServer : FrameAssembler::Peer::InfoServer;
    size_t dispatched = 0;
    FrameAssembler a(peer, [&](const NetFrameHeader& h, const uint8_t* body, int length) {
        if (length < 0 || length > kDecodeBufferSize) std::abort();
        uint8_t sum = 0;
        for (int i = 0; i < length; ++i) sum ^= body[i];  // every byte handed over is readable
        volatile uint8_t sink = sum;
        (void)sink;
        ++dispatched;
        return 0;
    });
    size_t chunk = 1 + data[1] % 64, pos = 2;
    while (pos < size) {
        size_t take = std::min({chunk, size - pos, size_t(a.ReceiveRoom())});
        if (take == 0) std::abort();  // a full buffer would mean a stuck connection
        std::memcpy(a.ReceiveSpace(), data + pos, take);
        a.Received(int(take));
        pos += take;
        if (!a.Assemble()) break;
        if (a.ReceiveCount() > kReceiveBufferSize) std::abort();
    }
    SetQuoteCompressKind(0);
    return 0;
}
