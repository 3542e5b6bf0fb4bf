/*
 * Turns the bytes received from a server into checked frames and hands each complete body,
 * decompressed where its flag asks for it, to a dispatcher. The caller fills the receive buffer,
 * reports the count and calls Assemble, which takes a head, waits for its body and lets BodyLoop
 * run through the whole frames that follow. Between calls the buffer starts either with a head or,
 * while headHeld is set, with the body of the head already stored. The compression kind and the
 * trace sink are process-wide and shared by all assemblers.
 */
#include "frame_format.h"

#include "foundation/configure_mgr.h"
#include "platform/system/clock.h"

#include <zlib.h>

#include <atomic>
#include <cstring>
#include <new>

namespace {
std::atomic<int32_t> g_quoteCompressKind{0};
std::atomic<NetTraceSink> g_traceSink{nullptr};
constexpr uint32_t kNoticeInterval = 2700000;  // 45 minutes
}  // namespace

bool IsValidFrameHead(const NetFrameHeader& h, bool acceptSlowNotice)
{
    bool marker = h.marker == '&' || (acceptSlowNotice && h.marker == '#');
    return marker && h.bodyLength <= kMaxBody && h.packetIndex < h.packetCount;
}

int32_t GetQuoteCompressKind() { return g_quoteCompressKind; }
void SetQuoteCompressKind(int32_t kind) { g_quoteCompressKind = kind; }
void SetNetTraceSink(NetTraceSink sink) { g_traceSink = sink; }

void NetTrace(const char* text)
{
    if (NetTraceSink s = g_traceSink.load()) s(text);
}

FrameAssembler::FrameAssembler(Peer peer, Dispatch dispatch)
    : peer(peer), dispatch(std::move(dispatch)), decoder(new (std::nothrow) LCompressLite)
{
}

// The slow flag and lastNoticeTick are left alone, so the notice interval runs on across a
// reconnect.
void FrameAssembler::Reset()
{
    headHeld = 0;
    receiveCount = 0;
}

void FrameAssembler::Consume(int n)
{
    if (n >= receiveCount) {
        receiveCount = 0;
        return;
    }
    // The unread rest and its new place at the front can overlap, hence memmove.
    std::memmove(receive, receive + n, size_t(receiveCount - n));
    receiveCount -= n;
}

bool FrameAssembler::TakeHead(const uint8_t* p, const char* invalidText, const char* where)
{
    std::memcpy(&head, p, kFrameHeadSize);
    bool quote = peer == Peer::QuoteServer;
    if (!IsValidFrameHead(head, quote)) {
        NetTrace(invalidText);
        return false;
    }
    if (quote) OnMarker(where);
    return true;
}

void FrameAssembler::OnMarker(const char* where)
{
    if (head.marker == '&') {
        networkSlow = false;
        return;
    }
    bool inBody = std::strcmp(where, "MakeData") == 0;
    NetTrace(inBody ? "收到网速慢通知 (MakeData)" : "收到网速慢通知 (MakeFrame)");
    networkSlow = true;
    uint32_t now = GetTickCount();
    // In lastNoticeTick zero stands for no notice yet, so a tick of 0 is stored as 1.
    if (now == 0) now = 1;
    // The unsigned difference stays right when the tick wraps: 100 minus 4294967196 gives 200.
    if (lastNoticeTick != 0 && uint32_t(now - lastNoticeTick) < kNoticeInterval) return;
    // Set before the configuration is asked, so a silenced notice uses up the interval too.
    lastNoticeTick = now;
    SYSTEMTIME st;
    GetLocalTime(&st);
    // Built as yyyymmdd digits, so comparing integers compares dates; a stored value of today or
    // later holds the request back.
    int32_t today = st.wYear * 10000 + st.wMonth * 100 + st.wDay;
    if (ConfigureMgr::Instance()->GetInt(4, "Parameter", "Networkblocked", 0) < today) {
        NetTrace(inBody ? "申请网速慢通知 (MakeData)" : "申请网速慢通知 (MakeFrame)");
        if (requestNetworkNotice) requestNetworkNotice();
    }
}

bool FrameAssembler::Assemble()
{
    const bool quote = peer == Peer::QuoteServer;
    if (!headHeld) {
        if (receiveCount < kFrameHeadSize) return true;
        if (!TakeHead(receive, quote ? "收到错误的包头 (MakeFrame)" : "收到错误的包头 (AnalyzeInfoHead)", "MakeFrame"))
            return false;
        // With 25 bytes received and a body of 20, only 15 follow the head: the head is consumed,
        // and later calls wait until 20 bytes are there.
        if (receiveCount - kFrameHeadSize < head.bodyLength) {
            Consume(kFrameHeadSize);
            headHeld = 1;
            return true;
        }
        int used = BodyLoop(receive + kFrameHeadSize, receiveCount - kFrameHeadSize);
        if (used < 0) return false;
        Consume(kFrameHeadSize + used);
        return true;
    }
    if (receiveCount < head.bodyLength) return true;
    int used = BodyLoop(receive, receiveCount);
    if (used < 0) return false;
    Consume(used);
    return true;
}

// For quotes the kind that last worked is tried first and the other one after it; a success with
// the other switches the shared kind. The information server's LZW never touches that kind.
int FrameAssembler::DecodeBody(const uint8_t* body, int length, const char* failureText1)
{
    auto lzw = [&](int* out) {
        return decoder && decoder->Decompress(body, length, decode, kDecodeBufferSize, out) == LCompressLite::OK;
    };
    auto zlib = [&](int* out) {
        uLongf n = kDecodeBufferSize;
        // n goes in as the room in decode and comes back as the decoded size; a body that would
        // not fit fails.
        if (uncompress(decode, &n, body, uLong(length)) != Z_OK) return false;
        *out = int(n);
        return true;
    };
    int out = 0;
    if (peer == Peer::InfoServer) {
        if (lzw(&out)) return out;
        NetTrace(failureText1);
        return -1;
    }
    switch (GetQuoteCompressKind()) {
    case 0:
        if (lzw(&out)) return SetQuoteCompressKind(1), out;
        if (zlib(&out)) return SetQuoteCompressKind(2), out;
        NetTrace("解压失败1 (MakeData)");
        return -1;
    case 1:
        if (lzw(&out)) return out;
        if (zlib(&out)) return SetQuoteCompressKind(2), out;
        NetTrace("解压失败2 (MakeData)");
        return -1;
    default:
        if (zlib(&out)) return out;
        if (lzw(&out)) return SetQuoteCompressKind(1), out;
        NetTrace("解压失败3 (MakeData)");
        return -1;
    }
}

int FrameAssembler::BodyLoop(const uint8_t* p, int n)
{
    const bool quote = peer == Peer::QuoteServer;
    int consumed = 0;
    for (;;) {
        const uint8_t* body = p + consumed;
        int length = head.bodyLength;
        if (head.flags & kFrameCompressed) {
            length = DecodeBody(body, head.bodyLength, "解压失败1 (AnalyzeInfoBody)");
            if (length < 0) return -1;
            body = decode;
        }
        // The dispatcher gets its own copy of the head: the loop takes the
        // next one into the member right after.
        NetFrameHeader current = head;
        // The body lies in the receive or decode buffer, both reused afterwards, so a dispatcher
        // must copy what it keeps.
        if (dispatch && dispatch(current, body, length) < 0) return -1;
        consumed += current.bodyLength;
        if (n - consumed < kFrameHeadSize) {
            headHeld = 0;
            return consumed;
        }
        if (!TakeHead(p + consumed, quote ? "收到错误的包头 (MakeData)" : "收到错误的包头 (AnalyzeInfoBody)", "MakeData"))
            return -1;
        consumed += kFrameHeadSize;
        if (n - consumed < head.bodyLength) {
            headHeld = 1;
            return consumed;
        }
    }
}
