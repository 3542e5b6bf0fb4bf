// The demonstration server's quote push: one logged-in quote connection
// subscribed to 256 instruments, the generated market stepped and its
// records framed and written to a connected socket whose far end a thread
// drains. The reference writes the same bytes (one push captured before
// timing) to the same socket in the same sizes, so the ratio is the cost of
// making the records over the cost of sending them.
#include "exchange.h"
#include "market.h"
#include "network/frame_format.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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

// The demonstration exchange's step with 10,000 orders resting on 300
// instruments (bought at their lower limits, so none fills). The reference
// does the same looking: the quote of each of those instruments once, then
// every order's limit against its last price.
constexpr int kRestingOrders = 10000, kOrderInstruments = 300;

struct ExchangeFixture {
    GeneratedMarket market{7, {{"demo", "demo2026"}}};
    std::unique_ptr<DemoExchange> exchange;
    std::vector<std::pair<size_t, double>> orders;  // instrument, limit

    ExchangeFixture()
    {
        market.StartClock(600, 1);
        char path[] = "/tmp/cl_bench_exchange_XXXXXX";
        const int fd = ::mkstemp(path);
        if (fd < 0) throw std::runtime_error("mkstemp");
        const std::string accounts = "[TradeAccounts]\nbench=bench-pass\n[TradeAccount bench]\nFunds=1e15\n";
        if (::write(fd, accounts.data(), accounts.size()) != ssize_t(accounts.size())) throw std::runtime_error("write");
        ::close(fd);
        exchange = std::make_unique<DemoExchange>(market, path, "");
        std::remove(path);
        bool close = false;
        auto ask = [&](uint16_t type, TradeFields fields) {
            const std::string bytes = EncodeTradeFrame({type, 1, std::move(fields)});
            return exchange->Receive(1, bytes.data(), bytes.size(), &close);
        };
        ask(kTradeLogin, {{"account", "bench"}, {"password", "bench-pass"}});
        std::string contracts = ask(kTradeContracts, {});
        std::vector<TradeFrame> frames;
        DecodeTradeFrames(contracts, frames);
        std::vector<TradeFrame> chosen;
        for (const TradeFrame& f : frames)
            if (!f.Get("code").empty() && chosen.size() < size_t(kOrderInstruments)) chosen.push_back(f);
        if (chosen.size() < size_t(kOrderInstruments)) throw std::runtime_error("too few tradeable instruments");
        for (int k = 0; k < kRestingOrders; ++k) {
            const TradeFrame& c = chosen[size_t(k % kOrderInstruments)];
            std::string reply = ask(kTradeInsert, {{"code", c.Get("code")}, {"exchange", c.Get("exchange")},
                                                   {"price", c.Get("lower")}, {"volume", "1"}, {"direction", "0"},
                                                   {"offset", "0"}, {"priceType", "2"}});
            std::vector<TradeFrame> answer;
            DecodeTradeFrames(reply, answer);
            if (answer.empty() || !answer.front().Get("error").empty())
                throw std::runtime_error("order refused: " + (answer.empty() ? "" : answer.front().Get("error")));
            orders.emplace_back(size_t(market.FindByCodes(c.Get("exchange"), c.Get("code"))),
                                std::atof(c.Get("lower").c_str()));
        }
    }
    int Resting() const
    {
        int n = 0;
        for (const DemoExchange::Order& o : exchange->FindAccount("bench")->orders) n += o.status == '3';
        return n;
    }
};

void BM_ExchangeStepRestingOrders(benchmark::State& state)
{
    ExchangeFixture f;
    for (auto _ : state) f.exchange->Step();
    if (f.Resting() != kRestingOrders) state.SkipWithError("orders filled: the two sides differ");
    state.counters["orders/s"] =
        benchmark::Counter(double(state.iterations()) * kRestingOrders, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExchangeStepRestingOrders);

void BM_ExchangeStepReferenceLoop(benchmark::State& state)
{
    ExchangeFixture f;
    int crossing = 0;
    std::vector<double> last(f.market.Instruments().size(), -1);
    for (auto _ : state) {
        std::fill(last.begin(), last.end(), -1);
        crossing = 0;
        for (const auto& [instrument, limit] : f.orders) {
            if (last[instrument] < 0)
                last[instrument] = double(f.market.QuoteOf(instrument).last) / f.market.Instruments()[instrument].divisor;
            crossing += last[instrument] <= limit + 1e-9;
        }
        benchmark::DoNotOptimize(crossing);
    }
    if (crossing != kRestingOrders - f.Resting()) state.SkipWithError("the reference and the exchange disagree");
    state.counters["orders/s"] =
        benchmark::Counter(double(state.iterations()) * kRestingOrders, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExchangeStepReferenceLoop);

}  // namespace
