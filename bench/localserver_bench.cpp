// The demonstration server's quote push: one logged-in quote connection
// subscribed to 256 instruments, the generated market stepped and its
// records framed and written to a connected socket whose far end a thread
// drains. The reference writes the same bytes (one push captured before
// timing) to the same socket in the same sizes, so the ratio is the cost of
// making the records over the cost of sending them.
#include "market.h"
#include "network/frame_format.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Frame types the two logins and the subscription use.
constexpr uint8_t kLogin = 3, kQuoteLogin = 'g', kSubscribe = 'd';
constexpr int kSubscribed = 256;
// A quote record's type and length word: length in the upper ten bits.
constexpr int kRecordLengthShift = 6;

std::string Ask(GeneratedMarket& market, int connection, uint8_t type, const std::string& body)
{
    const NetFrameHeader head = MakeFrameHead(type, uint16_t(body.size()));
    bool close = false;
    return market.Answer(connection, head, reinterpret_cast<const uint8_t*>(body.data()), int(body.size()), &close);
}

// Counts the quote records in a run of frames (the records of a frame are
// laid end to end, each led by its type and length word).
int CountRecords(const std::string& frames)
{
    int n = 0;
    for (size_t at = 0; at + kFrameHeadSize <= frames.size();) {
        NetFrameHeader h;
        std::memcpy(&h, frames.data() + at, sizeof h);
        const size_t body = at + kFrameHeadSize, end = body + h.bodyLength;
        for (size_t r = body; r + 2 <= end;) {
            uint16_t word;
            std::memcpy(&word, frames.data() + r, 2);
            const size_t length = word >> kRecordLengthShift;
            if (length == 0) break;
            r += 2 + length;
            ++n;
        }
        at = end;
    }
    return n;
}

struct PushFixture {
    GeneratedMarket market{7, {{"demo", "demo2026"}}};
    int fds[2] = {-1, -1};
    std::atomic<bool> stop{false};
    std::thread drain;

    PushFixture()
    {
        // Ten in the morning: every exchange of the market trades.
        market.StartClock(600, 60);
        std::string login(28, '\0');
        std::memcpy(&login[0], "demo", 4);
        std::memcpy(&login[16], "demo2026", 8);
        const std::string reply = Ask(market, 1, kLogin, login);
        if (reply.size() < kFrameHeadSize + 13) throw std::runtime_error("login refused");
        std::string quoteLogin(22, '\0');
        std::memcpy(&quoteLogin[2], reply.data() + kFrameHeadSize + 9, 4);
        std::memcpy(&quoteLogin[6], "demo", 4);
        Ask(market, 2, kQuoteLogin, quoteLogin);
        // The first instruments of every exchange in turn, up to 256.
        std::string keys(1028, '\0');
        int k = 0;
        for (uint16_t index = 0; k < kSubscribed; ++index)
            for (const GeneratedExchange& e : market.Exchanges())
                if (index < e.count && k < kSubscribed) {
                    std::memcpy(&keys[size_t(4 * k)], &e.key, 2);
                    std::memcpy(&keys[size_t(4 * k + 2)], &index, 2);
                    ++k;
                }
        const uint16_t count = kSubscribed, fresh = 0;
        std::memcpy(&keys[1024], &count, 2);
        std::memcpy(&keys[1026], &fresh, 2);
        Ask(market, 2, kSubscribe, keys);

        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) throw std::runtime_error("socketpair");
        drain = std::thread([this] {
            char buffer[65536];
            while (::read(fds[1], buffer, sizeof buffer) > 0) {
            }
        });
    }
    ~PushFixture()
    {
        ::shutdown(fds[0], SHUT_RDWR);
        ::close(fds[0]);
        drain.join();
        ::close(fds[1]);
    }
    void Send(const std::string& bytes)
    {
        for (size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::write(fds[0], bytes.data() + at, bytes.size() - at);
            if (n <= 0) throw std::runtime_error("write");
            at += size_t(n);
        }
    }
};

void BM_ServerQuotePush(benchmark::State& state)
{
    PushFixture f;
    int64_t records = 0;
    for (auto _ : state) {
        f.market.Step();
        const std::string frames = f.market.Push(2);
        f.Send(frames);
        records += CountRecords(frames);
    }
    state.counters["records/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ServerQuotePush);

// Reference: the bytes of one push written as they stand.
void BM_ServerQuotePushReferenceWrite(benchmark::State& state)
{
    PushFixture f;
    f.market.Step();
    const std::string frames = f.market.Push(2);
    const int perPush = CountRecords(frames);
    if (perPush < kSubscribed) state.SkipWithError("the push lacks quotes");
    int64_t records = 0;
    for (auto _ : state) {
        f.Send(frames);
        records += perPush;
    }
    state.counters["records/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ServerQuotePushReferenceWrite);

}  // namespace
