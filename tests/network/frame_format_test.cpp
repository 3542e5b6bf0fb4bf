// The servers' LZW format and zlib bodies, frame assembly from arbitrary
// chunks, and the throttled network-slow notice.
#include "foundation/configure_mgr.h"
#include "foundation/user_folder.h"
#include "lzw_test_codec.h"
#include "network/frame_format.h"
#include "network/lcompress_lite.h"
#include "platform/system/clock.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace testing_support;

namespace {
std::vector<uint8_t> Frame(uint8_t type, const std::vector<uint8_t>& body, uint8_t flags = 0, char marker = '&',
                           uint8_t count = 1, uint8_t index = 0)
{
    NetFrameHeader h{};
    h.marker = uint8_t(marker);
    h.type = type;
    h.packetCount = count;
    h.packetIndex = index;
    h.bodyLength = uint16_t(body.size());
    h.flags = flags;
    std::vector<uint8_t> out(kFrameHeadSize);
    std::memcpy(out.data(), &h, kFrameHeadSize);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

struct Received {
    uint8_t type;
    std::string body;
};

// An assembler fed in chunks, recording what it dispatched.
struct Feed {
    explicit Feed(FrameAssembler::Peer peer)
        : assembler(new FrameAssembler(peer, [this](const NetFrameHeader& h, const uint8_t* b, int n) {
              got.push_back({h.type, std::string(reinterpret_cast<const char*>(b), size_t(n))});
              return failNext ? -1 : 0;
          }))
    {
    }
    bool Push(const std::vector<uint8_t>& bytes)
    {
        if (!bytes.empty()) std::memcpy(assembler->ReceiveSpace(), bytes.data(), bytes.size());
        assembler->Received(int(bytes.size()));
        return assembler->Assemble();
    }
    std::unique_ptr<FrameAssembler> assembler;
    std::vector<Received> got;
    bool failNext = false;
};

int Decode(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, int capacity)
{
    auto dec = std::make_unique<LCompressLite>();
    out.assign(size_t(capacity), 0);
    int n = -1;
    int r = dec->Decompress(in.data(), int(in.size()), out.data(), capacity, &n);
    out.resize(r == 0 ? size_t(n) : 0);
    return r;
}
}  // namespace

TEST(Lzw, HandMadeStreams)
{
    std::vector<uint8_t> out;
    {
        LzwBitWriter w;  // first code 256: empty
        w.Put(256, 9);
        EXPECT_EQ(Decode(w.bytes, out, 64), 0);
        EXPECT_TRUE(out.empty());
    }
    {
        LzwBitWriter w;  // A B <AB> then a reset and a literal read with width 9
        w.Put('A', 9);
        w.Put('B', 9);
        w.Put(259, 9);
        w.Put(258, 9);
        w.Put('C', 9);
        w.Put(256, 9);
        EXPECT_EQ(Decode(w.bytes, out, 64), 0);
        EXPECT_EQ(std::string(out.begin(), out.end()), "ABABC");
    }
    {
        LzwBitWriter w;  // widening at 257, then a code read with 10 bits; the KwKwK case
        w.Put('x', 9);
        w.Put(257, 9);
        w.Put(259, 10);  // not yet in the dictionary: previous + its first byte
        w.Put(256, 10);
        EXPECT_EQ(Decode(w.bytes, out, 64), 0);
        EXPECT_EQ(std::string(out.begin(), out.end()), "xxx");
    }
    EXPECT_EQ(Decode(Bytes("WMC16abc"), out, 64), LCompressLite::WRONG_MAGIC);
    EXPECT_EQ(Decode(Bytes("WM"), out, 64), LCompressLite::WRONG_MAGIC);
}

TEST(Lzw, CorruptStreams)
{
    std::vector<uint8_t> out;
    LzwBitWriter wide;  // widening past 16 bits
    wide.Put('a', 9);
    for (int w = 9; w <= 16; ++w) wide.Put(257, w);
    EXPECT_EQ(Decode(wide.bytes, out, 64), LCompressLite::CORRUPT);

    LzwBitWriter big;  // a code beyond the dictionary
    big.Put('a', 9);
    for (int w = 9; w < 16; ++w) big.Put(257, w);
    big.Put(40000, 16);  // taken as "previous + first byte", then named as a prefix
    big.Put(300, 16);
    EXPECT_EQ(Decode(big.bytes, out, 64), LCompressLite::CORRUPT);
}

TEST(Lzw, OverLongStreamStopsAtTheBuffer)
{
    // One long run: late codes expand to long strings, so a single code would
    // pass the room left although the per-code check still passes.
    std::vector<uint8_t> payload(5000, 'z');
    std::vector<uint8_t> stream = LzwEncode(payload);
    std::vector<uint8_t> out;
    for (int capacity : {100, 1000, 4999}) EXPECT_EQ(Decode(stream, out, capacity), LCompressLite::OUTPUT_OVERFLOW) << capacity;
    EXPECT_EQ(Decode(stream, out, 5005), 0);
    EXPECT_EQ(out, payload);
}

TEST(Lzw, RandomPayloadsRoundTrip)
{
    std::mt19937 rng(12345);
    for (int round = 0; round < 40; ++round) {
        size_t n = rng() % 16000;
        int alphabet = 1 + int(rng() % 256);
        std::vector<uint8_t> payload(n);
        for (auto& b : payload) b = uint8_t(rng() % unsigned(alphabet));
        std::vector<uint8_t> stream = LzwEncode(payload, 200 + int(rng() % 6000));
        std::vector<uint8_t> out;
        ASSERT_EQ(Decode(stream, out, kDecodeBufferSize), 0) << round;
        ASSERT_EQ(out, payload) << round;
    }
}

TEST(FrameAssembly, ChunkTable)
{
    auto f1 = Frame(7, Bytes("first body"));
    auto f2 = Frame(8, Bytes("second"));
    auto f3 = Frame(9, {});
    std::vector<uint8_t> all = f1;
    all.insert(all.end(), f2.begin(), f2.end());
    all.insert(all.end(), f3.begin(), f3.end());

    // Every way of cutting the stream in two or three reads gives the same frames.
    for (size_t a = 0; a <= all.size(); ++a) {
        for (size_t b = a; b <= all.size(); b += 3) {
            Feed feed(FrameAssembler::Peer::InfoServer);
            ASSERT_TRUE(feed.Push({all.begin(), all.begin() + long(a)}));
            ASSERT_TRUE(feed.Push({all.begin() + long(a), all.begin() + long(b)}));
            ASSERT_TRUE(feed.Push({all.begin() + long(b), all.end()}));
            ASSERT_EQ(feed.got.size(), 3u) << a << "," << b;
            EXPECT_EQ(feed.got[0].body, "first body");
            EXPECT_EQ(feed.got[1].type, 8);
            EXPECT_EQ(feed.got[2].body, "");
            EXPECT_EQ(feed.assembler->ReceiveCount(), 0);
            EXPECT_FALSE(feed.assembler->HeadHeld());
        }
    }
}

TEST(FrameAssembly, InvalidHeadsFail)
{
    struct Case {
        std::vector<uint8_t> bytes;
        FrameAssembler::Peer peer;
        bool ok;
    } cases[] = {
        {Frame(1, Bytes("x"), 0, '!'), FrameAssembler::Peer::InfoServer, false},
        {Frame(1, Bytes("x"), 0, '#'), FrameAssembler::Peer::InfoServer, false},
        {Frame(1, Bytes("x"), 0, '#'), FrameAssembler::Peer::QuoteServer, true},
        {Frame(1, Bytes("x"), 0, '&', 2, 2), FrameAssembler::Peer::QuoteServer, false},
        {Frame(1, Bytes("x"), 0, '&', 0, 0), FrameAssembler::Peer::InfoServer, false},
        {Frame(1, Bytes("x"), 0, '&', 3, 2), FrameAssembler::Peer::InfoServer, true},
    };
    for (const Case& c : cases) {
        Feed feed(c.peer);
        EXPECT_EQ(feed.Push(c.bytes), c.ok);
    }
    // A body length of 8193 is refused, also as the second head of a read.
    Feed feed(FrameAssembler::Peer::InfoServer);
    auto good = Frame(1, Bytes("ok"));
    std::vector<uint8_t> bad = Frame(2, {});
    uint16_t tooLong = 8193;
    std::memcpy(bad.data() + 4, &tooLong, 2);
    good.insert(good.end(), bad.begin(), bad.end());
    EXPECT_FALSE(feed.Push(good));
    EXPECT_EQ(feed.got.size(), 1u);

    Feed failing(FrameAssembler::Peer::InfoServer);  // a failing dispatcher fails the connection
    failing.failNext = true;
    EXPECT_FALSE(failing.Push(Frame(3, Bytes("x"))));
}

TEST(FrameAssembly, CompressedBodiesAndTheSharedKind)
{
    std::string text(3000, 'q');
    text += "tail";
    std::vector<uint8_t> plain = Bytes(text);
    std::vector<uint8_t> lzw = LzwEncode(plain);
    std::vector<uint8_t> zipped(compressBound(uLong(plain.size())));
    uLongf zn = zipped.size();
    ASSERT_EQ(compress2(zipped.data(), &zn, plain.data(), uLong(plain.size()), 6), Z_OK);
    zipped.resize(zn);

    Feed info(FrameAssembler::Peer::InfoServer);
    ASSERT_TRUE(info.Push(Frame(1, lzw, kFrameCompressed)));
    EXPECT_EQ(info.got.at(0).body, text);
    EXPECT_FALSE(info.Push(Frame(1, zipped, kFrameCompressed)));  // information bodies are LZW only

    SetQuoteCompressKind(0);
    {
        Feed quote(FrameAssembler::Peer::QuoteServer);
        ASSERT_TRUE(quote.Push(Frame(1, zipped, kFrameCompressed)));
        EXPECT_EQ(quote.got.at(0).body, text);
        EXPECT_EQ(GetQuoteCompressKind(), 2);
    }
    {
        // A client after a reconnection keeps zlib first and still reads LZW.
        Feed quote(FrameAssembler::Peer::QuoteServer);
        ASSERT_TRUE(quote.Push(Frame(1, zipped, kFrameCompressed)));
        EXPECT_EQ(GetQuoteCompressKind(), 2);
        ASSERT_TRUE(quote.Push(Frame(1, lzw, kFrameCompressed)));
        EXPECT_EQ(quote.got.at(1).body, text);
        EXPECT_EQ(GetQuoteCompressKind(), 1);
        EXPECT_FALSE(quote.Push(Frame(1, Bytes("neither"), kFrameCompressed)));
    }
    SetQuoteCompressKind(0);
}

namespace {
DWORD g_tick = 0;
DWORD Tick() { return g_tick; }
void Today(SYSTEMTIME* st) { *st = SYSTEMTIME{2026, 12, 1, 14, 10, 0, 0, 0}; }
}  // namespace

TEST(FrameAssembly, NetworkSlowNoticeIsThrottledAndSilenced)
{
    TempTree tree;
    std::string savedUser = UserFolder;
    SetUserFolder("..\\user");
    SetTickSource(Tick);
    SetLocalTimeSource(Today);

    Feed feed(FrameAssembler::Peer::QuoteServer);
    int requests = 0;
    feed.assembler->requestNetworkNotice = [&] { ++requests; };
    auto slow = Frame(5, Bytes("n"), 0, '#');
    auto normal = Frame(5, Bytes("n"));

    g_tick = 0;  // a tick of 0 counts as 1
    ASSERT_TRUE(feed.Push(slow));
    EXPECT_TRUE(feed.assembler->NetworkSlow());
    EXPECT_EQ(requests, 1);
    ASSERT_TRUE(feed.Push(normal));
    EXPECT_FALSE(feed.assembler->NetworkSlow());
    g_tick = 2700000;  // 45 minutes less one millisecond after the first
    ASSERT_TRUE(feed.Push(slow));
    EXPECT_EQ(requests, 1);
    g_tick = 2700001;
    ASSERT_TRUE(feed.Push(slow));
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(feed.got.size(), 4u);  // the notice's own body is handled like any other

    // Silenced for today by the user: the flag is still set, nothing is asked.
    WriteBytes(tree.Path("user/Setting.ini"), "[Parameter]\r\nNetworkblocked=20261214\r\n");
    g_tick = 2700001u * 3;
    ASSERT_TRUE(feed.Push(slow));
    EXPECT_TRUE(feed.assembler->NetworkSlow());
    EXPECT_EQ(requests, 2);

    SetLocalTimeSource(nullptr);
    SetTickSource(nullptr);
    SetUserFolder(savedUser.c_str());
}
