// The framing both servers speak: a 10-byte head and a body of at most 8192
// bytes, possibly compressed, and the assembly of received bytes into frames.
#pragma once
#include "lcompress_lite.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#pragma pack(push, 1)
struct NetFrameHeader {
    uint8_t marker;       // '&', or '#' (network-slow notice) from the quote server
    uint8_t type;         // request or reply kind
    uint8_t packetCount;  // frames of this reply, at least 1
    uint8_t packetIndex;  // 0 .. packetCount - 1
    uint16_t bodyLength;  // at most kMaxBody
    uint16_t sequence;
    uint8_t flags;        // bit 7: body compressed
    uint8_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(NetFrameHeader) == 10);
static_assert(offsetof(NetFrameHeader, bodyLength) == 4 && offsetof(NetFrameHeader, sequence) == 6 &&
              offsetof(NetFrameHeader, flags) == 8);

constexpr int kFrameHeadSize = 10;
constexpr int kMaxBody = 8192;
constexpr int kReceiveBufferSize = kFrameHeadSize + kMaxBody;
constexpr int kDecodeBufferSize = 16384;
constexpr uint8_t kFrameCompressed = 0x80;

bool IsValidFrameHead(const NetFrameHeader& h, bool acceptSlowNotice);

// The head of a frame to send. Clients send packet count 1, index 0, flags 0.
inline NetFrameHeader MakeFrameHead(uint8_t type, uint16_t bodyLength, uint16_t sequence = 0, uint8_t packetCount = 1,
                                    uint8_t packetIndex = 0, uint8_t flags = 0, uint8_t marker = '&')
{
    return NetFrameHeader{marker, type, packetCount, packetIndex, bodyLength, sequence, flags, 0};
}

// How quote bodies were compressed, shared by every quote client for the life
// of the process: 0 not yet known, 1 LZW, 2 zlib.
int32_t GetQuoteCompressKind();
void SetQuoteCompressKind(int32_t kind);

// Where failure and notice texts go; the terminal discards them. Tests may
// set a sink to see them.
using NetTraceSink = void (*)(const char* text);
void SetNetTraceSink(NetTraceSink sink);
void NetTrace(const char* text);

// Receive state of one client and the assembly of its frames. The
// information client accepts only '&' heads and LZW bodies; the quote client
// also '#' heads (network-slow notices) and zlib bodies.
class FrameAssembler {
public:
    enum class Peer { InfoServer, QuoteServer };
    // Hands one complete body over; a negative result fails the connection.
    using Dispatch = std::function<int(const NetFrameHeader& head, const uint8_t* body, int length)>;

    FrameAssembler(Peer peer, Dispatch dispatch);

    // Receiving: bytes go into the free part of the receive buffer.
    uint8_t* ReceiveSpace() { return receive + receiveCount; }
    int ReceiveRoom() const { return kReceiveBufferSize - receiveCount; }
    void Received(int n) { receiveCount += n; }

    // Assembles what the buffer holds; false on a protocol failure (the caller
    // closes the connection).
    bool Assemble();
    // After a close: no head held, nothing received.
    void Reset();

    const NetFrameHeader& CurrentHead() const { return head; }
    bool HeadHeld() const { return headHeld != 0; }
    int ReceiveCount() const { return receiveCount; }

    // Decodes one compressed body into the decode buffer; its length or -1.
    int DecodeBody(const uint8_t* body, int length, const char* failureText1);
    // Where DecodeBody leaves the decoded bytes.
    const uint8_t* DecodedBody() const { return decode; }

    // Quote server only: the network-slow notice.
    bool NetworkSlow() const { return networkSlow; }
    // Asked for at most once in 45 minutes, and not while the user silenced it today.
    std::function<void()> requestNetworkNotice;

private:
    int BodyLoop(const uint8_t* p, int n);
    bool TakeHead(const uint8_t* p, const char* invalidText, const char* where);
    void OnMarker(const char* where);
    void Consume(int n);

    Peer peer;
    Dispatch dispatch;
    NetFrameHeader head{};
    int32_t headHeld = 0;
    uint8_t receive[kReceiveBufferSize];
    int receiveCount = 0;
    uint8_t decode[kDecodeBufferSize];
    std::unique_ptr<LCompressLite> decoder;
    bool networkSlow = false;
    uint32_t lastNoticeTick = 0;
};
