// The local server's generated market against clients that misbehave, and
// against many at once: plain loopback sockets speaking the frames, so that
// each case can do what the terminal's own clients never do.
#include "market.h"
#include "net_peers.h"
#include "password_checks.h"
#include "trade_frames.h"

#include "network/frame_format.h"

#include "test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

using testing_support::TempTree;
using testing_support::WriteBytes;
using testing_support::kFaultOnlyMs;

namespace {

int64_t NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The server in market mode; through a command that runs it when given.
class Server {
public:
    Server(const TempTree& tree, std::vector<std::string> wrapper = {}, std::string accounts = {},
           std::vector<std::string> more = {})
    {
        if (accounts.empty()) {
            accounts = tree.Path("accounts.ini");
            WriteBytes(accounts, "[Accounts]\r\ndemo=secret1\r\n");
        }
        std::vector<std::string> args{"--market", "--accounts", accounts, "--port", "0", "--clock", "12:10", "--exit-on-stdin-eof"};
        args.insert(args.end(), more.begin(), more.end());
        std::string program = LOCAL_SERVER;
        if (!wrapper.empty()) {
            args.insert(args.begin(), program);
            args.insert(args.begin(), wrapper.begin() + 1, wrapper.end());
            program = wrapper[0];
        }
        child.Start(program, args);
        const std::string line = child.ReadLine(kFaultOnlyMs);
        if (line.rfind("PORT ", 0) == 0) port = std::atoi(line.c_str() + 5);
        if (std::find(more.begin(), more.end(), "--trade-port") != more.end())
            for (int k = 0; k < 3 && !trade; ++k) {
                const std::string next = child.ReadLine(kFaultOnlyMs);
                if (next.rfind("TRADEPORT ", 0) == 0) trade = std::atoi(next.c_str() + 10);
            }
    }
    int port = 0;
    int trade = 0;  // the demonstration exchange's port, when asked for
    // Sends a control line and returns its answer.
    std::string Control(const std::string& line)
    {
        child.WriteLine(line);
        for (;;) {
            const std::string answer = child.ReadLine(kFaultOnlyMs);
            if (answer.empty() || answer.rfind("CONTROL ", 0) == 0) return answer;
        }
    }
    // The server's resident memory in KiB, and its processor time in ms.
    long ResidentKb() const
    {
        std::ifstream in("/proc/" + std::to_string(Pid()) + "/status");
        std::string key;
        long value = 0;
        while (in >> key)
            if (key == "VmRSS:" && in >> value) return value;
        return 0;
    }
    long CpuMs() const
    {
        std::ifstream in("/proc/" + std::to_string(Pid()) + "/stat");
        std::string field;
        long ticks = 0;
        for (int i = 1; in >> field && i <= 15; ++i)
            if (i == 14 || i == 15) ticks += std::atol(field.c_str());
        return ticks * 1000 / sysconf(_SC_CLK_TCK);
    }

private:
    pid_t Pid() const
    {
        // Through a wrapper that execs, the pid stays the server's.
        return child.Pid();
    }
    netpeers::Child child;
};

// One connection speaking frames.
class Peer {
public:
    explicit Peer(int port)
    {
        connected = netpeers::ConnectLoopback(port, &fd);
    }
    ~Peer() { ::close(fd); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool SendBytes(const std::string& bytes) { return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }
    bool Send(uint8_t type, const std::string& body, uint16_t sequence = 0)
    {
        NetFrameHeader h = MakeFrameHead(type, uint16_t(body.size()), sequence, 1, 0);
        return SendBytes(std::string(reinterpret_cast<const char*>(&h), sizeof h) + body);
    }
    // The next frame (head and body), within the time; false on none.
    bool Read(NetFrameHeader& head, std::string& body, int timeoutMs = kFaultOnlyMs)
    {
        return Exactly(&head, sizeof head, timeoutMs) && (body.assign(head.bodyLength, '\0'), Exactly(body.data(), body.size(), timeoutMs));
    }
    // All frames of one reply.
    std::vector<std::string> Reply(uint8_t* type = nullptr, int timeoutMs = kFaultOnlyMs)
    {
        std::vector<std::string> out;
        NetFrameHeader head;
        std::string body;
        while (Read(head, body, timeoutMs)) {
            if (type) *type = head.type;
            out.push_back(body);
            if (head.packetIndex + 1 >= head.packetCount) break;
        }
        return out;
    }
    // True when the server closed the connection within the time.
    bool ClosedWithin(int timeoutMs)
    {
        const int64_t end = NowMs() + timeoutMs;
        char b[4096];
        while (NowMs() < end) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            ssize_t n = ::recv(fd, b, sizeof b, 0);
            if (n <= 0) return true;
        }
        return false;
    }
    // The information login; the session id, 0 when refused.
    uint32_t LogIn(const char* user, const char* password)
    {
        std::string body(46, '\0');
        std::memcpy(&body[0], user, std::strlen(user));
        std::memcpy(&body[16], password, std::strlen(password));
        uint8_t type = 0;
        std::vector<std::string> reply = (Send(3, body), Reply(&type));
        if (type != 3 || reply.empty() || reply[0].size() < 13) return 0;
        uint32_t session;
        std::memcpy(&session, reply[0].data() + 9, 4);
        return session;
    }
    void QuoteLogIn(uint32_t session, const char* user)
    {
        std::string body(86, '\0');
        body[0] = 1;
        std::memcpy(&body[2], &session, 4);
        std::memcpy(&body[6], user, std::strlen(user));
        Send('g', body);
    }
    int fd = -1;
    bool connected = false;

private:
    bool Exactly(void* p, size_t n, int timeoutMs)
    {
        auto* out = static_cast<char*>(p);
        const int64_t end = NowMs() + timeoutMs;
        while (n > 0) {
            pollfd q{fd, POLLIN, 0};
            const int64_t left = end - NowMs();
            if (left <= 0 || ::poll(&q, 1, int(left)) <= 0) return false;
            ssize_t got = ::recv(fd, out, n, 0);
            if (got <= 0) return false;
            out += got;
            n -= size_t(got);
        }
        return true;
    }
};

// One link of the demonstration exchange: frames out, frames in as they come.
class TradeLink {
public:
    explicit TradeLink(int port) { connected = netpeers::ConnectLoopback(port, &fd); }
    ~TradeLink() { ::close(fd); }
    TradeLink(const TradeLink&) = delete;
    TradeLink& operator=(const TradeLink&) = delete;
    void Send(uint16_t type, TradeFields fields)
    {
        const std::string bytes = EncodeTradeFrame({type, ++lastId, std::move(fields)});
        EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // The next frame that answers a request (pushes are passed over); an
    // empty frame when none came within the time.
    TradeFrame Next(int timeoutMs = kFaultOnlyMs)
    {
        const int64_t end = NowMs() + timeoutMs;
        for (;;) {
            while (!frames.empty()) {
                TradeFrame f = std::move(frames.front());
                frames.erase(frames.begin());
                if (f.request != 0) return f;
            }
            pollfd p{fd, POLLIN, 0};
            const int64_t left = std::max<int64_t>(0, end - NowMs());
            if (::poll(&p, 1, int(left)) <= 0) return {};
            char b[65536];
            const ssize_t n = ::recv(fd, b, sizeof b, 0);
            if (n <= 0 || (buffer.append(b, size_t(n)), !DecodeTradeFrames(buffer, frames))) return {};
        }
    }
    TradeFrame Ask(uint16_t type, TradeFields fields)
    {
        Send(type, std::move(fields));
        return Next();
    }
    bool connected = false;

private:
    int fd = -1;
    uint32_t lastId = 0;
    std::string buffer;
    std::vector<TradeFrame> frames;
};

// Nothing waits to be read on the socket at this moment.
bool NothingArrived(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
}

std::string Key(uint16_t market, const char* code)
{
    std::string k(23, '\0');
    std::memcpy(&k[0], &market, 2);
    std::memcpy(&k[2], code, std::strlen(code));
    return k;
}

// Milliseconds of a speed echo's round trip.
int64_t Echo(Peer& p)
{
    const int64_t start = NowMs();
    if (!p.Send('z', std::string(32, 'e'))) return 1 << 30;
    uint8_t type = 0;
    p.Reply(&type);
    return type == 'z' ? NowMs() - start : 1 << 30;
}

TEST(MarketServerPeers, HostileClientsAreClosedOrHeldAndTheOthersStayServed)
{
    TempTree tree;
    // Freed memory goes back at once, so that the server's size shows what
    // it holds (a sanitizer build keeps freed blocks a while).
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string saved = options ? options : "";
    setenv("ASAN_OPTIONS", (saved + (saved.empty() ? "" : ":") + "quarantine_size_mb=1").c_str(), 1);
    Server server(tree);
    if (options) setenv("ASAN_OPTIONS", saved.c_str(), 1);
    else unsetenv("ASAN_OPTIONS");
    ASSERT_GT(server.port, 0);
    Peer good(server.port);
    ASSERT_NE(good.LogIn("demo", "secret1"), 0u);
    const long memoryBefore = server.ResidentKb();

    // Random bytes, a frame head announcing a body beyond any frame, an
    // endless relay request: each is closed.
    Peer noise(server.port), huge(server.port), relay(server.port);
    std::mt19937 random(3);
    std::string bytes(65536, '\0');
    for (char& c : bytes) c = char(random());
    bytes[0] = 'x';
    noise.SendBytes(bytes);
    std::string head("&\x0c\x01\x00\xff\xff\x00\x00\x00\x00", 10);
    huge.SendBytes(head + std::string(1000, 'a'));
    relay.SendBytes("CONNECT " + std::string(20000, 'a'));
    EXPECT_TRUE(noise.ClosedWithin(kFaultOnlyMs));
    EXPECT_TRUE(huge.ClosedWithin(kFaultOnlyMs));
    EXPECT_TRUE(relay.ClosedWithin(kFaultOnlyMs));

    // A client that asks for years of bars and reads nothing, and one that
    // sends a byte now and then: neither holds up the good client.
    Peer hoarder(server.port), slow(server.port);
    ASSERT_NE(hoarder.LogIn("demo", "secret1"), 0u);
    std::string request = std::string(1, char(8)) + Key(2000, "cu") + std::string(4, '\0') + std::string(12, '\0');
    request.replace(1, 23, Key(1000, "600000"));
    const uint32_t page = 500;
    std::memcpy(&request[24], &page, 4);
    NetFrameHeader h = MakeFrameHead(12, uint16_t(request.size()), 0, 1, 0);
    std::string frames;
    for (int k = 0; k < 400; ++k) frames += std::string(reinterpret_cast<const char*>(&h), sizeof h) + request;
    // The bars are made once before the clock runs.
    good.Send(12, request);
    ASSERT_FALSE(good.Reply().empty());
    std::string pending;
    for (int round = 0; round < 20; ++round) {
        if (pending.size() < (1u << 20)) pending += frames;
        const ssize_t sent = ::send(hoarder.fd, pending.data(), pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) pending.erase(0, size_t(sent));
        slow.SendBytes("&");
        // Every echo is answered while the hoarder's requests outrun what it
        // reads. How fast depends on the machine's load, so the bound is one
        // only a server that waits on the hoarder misses.
        for (int k = 0; k < 5; ++k) EXPECT_LT(Echo(good), kFaultOnlyMs) << "round " << round;
    }
    // What waits for the hoarder stays bounded.
    EXPECT_LT(server.ResidentKb() - memoryBefore, 128 * 1024);
    EXPECT_NE(good.LogIn("demo", "secret1"), 0u);
}

TEST(MarketServerPeers, RequestsNamingNothingGetTheShortestAnswers)
{
    TempTree tree;
    Server server(tree);
    Peer p(server.port);
    ASSERT_NE(p.LogIn("demo", "secret1"), 0u);
    uint8_t type = 0;
    // An unknown instrument: the error answer without text.
    for (uint8_t kind : {10, 11, 20, 31}) {
        p.Send(kind, Key(1000, "999999") + std::string(10, '\0'));
        std::vector<std::string> reply = p.Reply(&type);
        ASSERT_EQ(reply.size(), 1u);
        EXPECT_EQ(type, 2) << int(kind);
        EXPECT_EQ(reply[0][2], 0);
    }
    // Bars over an empty range (the end before the start): none.
    std::string bars(40, '\0');
    bars[0] = 8;
    bars.replace(1, 23, Key(1000, "600000"));
    const uint32_t page = 200, start = 2030u << 20 | 1 << 16 | 1 << 11, end = 2000u << 20 | 1 << 16 | 1 << 11;
    std::memcpy(&bars[24], &page, 4);
    std::memcpy(&bars[30], &start, 4);
    std::memcpy(&bars[36], &end, 4);
    p.Send(12, bars);
    std::vector<std::string> reply = p.Reply(&type);
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(type, 12);
    EXPECT_EQ(reply[0].size(), 28u);
    // A past day that did not trade: the head alone.
    std::string day = Key(1000, "600000") + std::string(5, '\0');
    const uint32_t sunday = 2026u << 20 | 11 << 16 | 1 << 11;
    std::memcpy(&day[23], &sunday, 4);
    p.Send(31, day);
    reply = p.Reply(&type);
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(type, 31);
    EXPECT_EQ(reply[0].size(), 28u);
}

TEST(MarketServerPeers, QuoteSessionsAreBoundToTheirLoginAndNewsRecordsAreWhole)
{
    TempTree tree;
    Server server(tree);
    Peer info(server.port);
    const uint32_t session = info.LogIn("demo", "secret1");
    ASSERT_NE(session, 0u);
    // Another id, or this id for another user: closed.
    Peer guess(server.port), other(server.port);
    guess.QuoteLogIn(session ^ 1, "demo");
    other.QuoteLogIn(session, "somebody");
    EXPECT_TRUE(guess.ClosedWithin(kFaultOnlyMs));
    EXPECT_TRUE(other.ClosedWithin(kFaultOnlyMs));
    // The right one: market states and the news-waiting record of 86 bytes.
    Peer quote(server.port);
    quote.QuoteLogIn(session, "demo");
    NetFrameHeader head;
    std::string body;
    ASSERT_TRUE(quote.Read(head, body));
    EXPECT_EQ(head.type, 8);
    bool news = false;
    for (size_t at = 0; at + 2 <= body.size();) {
        uint16_t r;
        std::memcpy(&r, body.data() + at, 2);
        if ((r & 63) == 30) news = (r >> 6) == 86;
        at += 2 + (r >> 6);
    }
    EXPECT_TRUE(news);
}

TEST(MarketServerPeers, TwoHundredClientsEachGetTheirQuotes)
{
    TempTree tree;
    Server server(tree);
    ASSERT_GT(server.port, 0);
    std::vector<std::unique_ptr<Peer>> infos, quotes;
    for (int k = 0; k < 200; ++k) {
        infos.push_back(std::make_unique<Peer>(server.port));
        const uint32_t session = infos.back()->LogIn("demo", "secret1");
        ASSERT_NE(session, 0u) << k;
        quotes.push_back(std::make_unique<Peer>(server.port));
        quotes.back()->QuoteLogIn(session, "demo");
    }
    // Each subscribes one share of its own.
    for (int k = 0; k < 200; ++k) {
        std::string body(1030, '\0');
        const uint16_t key = 1000, index = uint16_t(10 + k), count = 1;
        std::memcpy(&body[0], &key, 2);
        std::memcpy(&body[2], &index, 2);
        std::memcpy(&body[1024], &count, 2);
        std::memcpy(&body[1026], &count, 2);
        quotes[size_t(k)]->Send('d', body);
    }
    // Every one receives a quote record with its own code.
    for (int k = 0; k < 200; ++k) {
        const std::string code = std::to_string(600000 + (10 + k - 6) * 3);
        bool seen = false;
        NetFrameHeader head;
        std::string body;
        for (int frames = 0; frames < 20 && !seen && quotes[size_t(k)]->Read(head, body); ++frames)
            seen = head.type == 8 && body.find(code) != std::string::npos;
        EXPECT_TRUE(seen) << k << " " << code;
    }
}

// The server refuses to start (exit status 2) with each of the values of an
// option.
void ExpectRefused(TempTree& tree, const std::string& option, std::initializer_list<const char*> values)
{
    for (const char* bad : values) {
        const std::string command = std::string(LOCAL_SERVER) + " --market --accounts " + tree.Path("none.ini") + " " +
                                    option + " " + bad + " 2>/dev/null";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << option << " " << bad;
    }
}

// A quote connection to a server started with `more`, subscribed to one
// share (the eleventh of the Shanghai market); `use` gets it and the share's
// code, and its result is returned.
template <class Use>
auto WithOneSubscribedShare(TempTree& tree, std::vector<std::string> more, Use use)
{
    Server server(tree, {}, {}, std::move(more));
    Peer info(server.port);
    const uint32_t session = info.LogIn("demo", "secret1");
    Peer quote(server.port);
    quote.QuoteLogIn(session, "demo");
    std::string body(1030, '\0');
    const uint16_t key = 1000, index = 10, count = 1;
    std::memcpy(&body[0], &key, 2);
    std::memcpy(&body[2], &index, 2);
    std::memcpy(&body[1024], &count, 2);
    std::memcpy(&body[1026], &count, 2);
    quote.Send('d', body);
    const std::string code = std::to_string(600000 + (10 - 6) * 3);
    return use(quote, code);
}

// The exchange time, in seconds of its day, that the share's five-level
// quote in a frame carries; -1 when the frame holds none.
int QuoteSecond(const NetFrameHeader& head, const std::string& body, const std::string& code)
{
    if (head.type != 8) return -1;
    for (size_t at = 0; at + 2 <= body.size();) {
        uint16_t r;
        std::memcpy(&r, body.data() + at, 2);
        const size_t length = r >> 6;
        if ((r & 63) == 2 && length >= 63 && at + 2 + length <= body.size() &&
            std::strncmp(body.data() + at + 2 + 42, code.c_str(), 21) == 0) {
            uint32_t hhmmss;
            std::memcpy(&hhmmss, body.data() + at + 4, 4);
            return int(hhmmss / 10000 * 3600 + hhmmss / 100 % 100 * 60 + hhmmss % 100);
        }
        at += 2 + length;
    }
    return -1;
}

// --push-ms sets how often a quote connection gets its records (once a
// second without it); a value out of range is refused.
TEST(MarketServerPeers, ThePushIntervalSetsTheQuoteRate)
{
    TempTree tree;
    // With the market clock a hundred times as fast, the time each quote
    // carries (whole seconds) shows how far apart the server made its pushes:
    // 5 s for 50 ms, 100 s for the default second. A slow or stalled machine
    // only spreads them further.
    // The spacings of `count` consecutive quotes of the subscribed share.
    auto spacings = [&](std::vector<std::string> more, size_t count) {
        more.insert(more.end(), {"--clock", "12:10x100"});
        return WithOneSubscribedShare(tree, std::move(more), [count](Peer& quote, const std::string& code) {
            std::vector<int> out;
            NetFrameHeader head;
            std::string frame;
            // The first is the subscription's answer, at the time of whatever
            // step came last; the pushes follow.
            for (int last = -1, quotes = 0; out.size() < count && quote.Read(head, frame);) {
                const int at = QuoteSecond(head, frame, code);
                if (at < 0 || quotes++ == 0) continue;
                if (last >= 0) out.push_back(at - last);
                last = at;
            }
            return out;
        });
    };
    // Never closer than asked, and closer than the default second at least
    // once in twenty: only pushes at the default rate, or a machine that
    // stood still a second at every one of them, miss that.
    const std::vector<int> fast = spacings({"--push-ms", "50"}, 20);
    ASSERT_EQ(fast.size(), 20u);
    EXPECT_GE(*std::min_element(fast.begin(), fast.end()), 5);
    EXPECT_LT(*std::min_element(fast.begin(), fast.end()), 100);
    const std::vector<int> standard = spacings({}, 2);
    ASSERT_EQ(standard.size(), 2u);
    EXPECT_GE(*std::min_element(standard.begin(), standard.end()), 100);

    ExpectRefused(tree, "--push-ms", {"0", "60001", "fast", "50ms"});
}

// --push-rate sends a set number of quote records a second: more than the
// subscription holds, so one share comes again and again within a frame;
// without it a push holds each subscribed share's quote once. Values out of
// range are refused.
TEST(MarketServerPeers, ThePushRateRepeatsTheSubscriptionAsOftenAsItAsks)
{
    TempTree tree;
    // The most records of the one subscribed share in one quote frame, over
    // the first frames that hold it.
    auto mostInAFrame = [&](std::vector<std::string> more) {
        return WithOneSubscribedShare(tree, std::move(more), [](Peer& quote, const std::string& code) {
            NetFrameHeader head;
            std::string frame;
            size_t most = 0;
            for (int holding = 0; holding < 3 && quote.Read(head, frame);) {
                if (head.type != 8) continue;
                size_t n = 0;
                for (size_t at = frame.find(code); at != std::string::npos; at = frame.find(code, at + 1)) ++n;
                if (n) ++holding;
                most = std::max(most, n);
            }
            return most;
        });
    };
    // A step of at least a millisecond at a million a second earns a
    // thousand records: every frame is full of the one share (some 50 fit).
    EXPECT_GE(mostInAFrame({"--push-rate", "1000000"}), 20u);
    // Without it a push names the share in its quote and, in the first
    // push, in the day's reference values.
    EXPECT_LE(mostInAFrame({"--push-ms", "50"}), 2u);

    ExpectRefused(tree, "--push-rate", {"0", "1000001", "fast", "50/s"});
}

TEST(MarketServerPeers, TheShippedAccountKeepsOnlyAHashOfItsPassword)
{
    TempTree tree;
    const std::string shipped = std::string(CL_SOURCE_DIR) + "/resources/bin/";
    const std::string accounts = testing_support::ReadBytes(shipped + "LocalServer.ini");
    // The password the terminal's delivered settings log in with.
    const std::string settings = testing_support::ReadBytes(shipped + "Server.ini");
    const size_t at = settings.find("\nPassword=");
    ASSERT_NE(at, std::string::npos);
    const std::string password = settings.substr(at + 10, settings.find_first_of("\r\n", at + 10) - at - 10);
    ASSERT_FALSE(password.empty());
    EXPECT_EQ(accounts.find(password), std::string::npos);
    EXPECT_NE(accounts.find("demo=$argon2id$"), std::string::npos);

    Server server(tree, {}, shipped + "LocalServer.ini");
    ASSERT_GT(server.port, 0);
    for (int k = 0; k < 2; ++k) {
        Peer right(server.port), wrong(server.port);
        EXPECT_NE(right.LogIn("demo", password.c_str()), 0u);
        EXPECT_EQ(wrong.LogIn("demo", (password + "x").c_str()), 0u);
    }
}

TEST(MarketServerPeers, RunningOutOfDescriptorsDoesNotSpin)
{
    TempTree tree;
    const std::string log = tree.Path("server.log");
    Server server(tree, {"/usr/bin/prlimit", "--nofile=32:32"}, {}, {"--log", log});
    ASSERT_GT(server.port, 0);
    // Its log says each time an accept finds no descriptor.
    auto refusedAccepts = [&] {
        std::ifstream in(log);
        size_t n = 0;
        for (std::string line; std::getline(in, line);) n += line.rfind("accept paused", 0) == 0;
        return n;
    };
    // More connections than the server may hold (fewer than its listen
    // queue more): the rest wait there, and the server waits instead of
    // spinning on them.
    std::vector<std::unique_ptr<Peer>> peers;
    for (int k = 0; k < 40; ++k) peers.push_back(std::make_unique<Peer>(server.port));
    for (const int64_t end = NowMs() + kFaultOnlyMs; refusedAccepts() == 0 && NowMs() < end;) usleep(10 * 1000);
    ASSERT_GT(refusedAccepts(), 0u);
    // Over two seconds a server that waits tries again at most every 100 ms
    // and spends a sliver of the time on the processor, however loaded the
    // machine; one that spins tries at every turn of its loop and takes all
    // the processor it is given.
    const int64_t start = NowMs();
    const long cpuBefore = server.CpuMs();
    const size_t refusedBefore = refusedAccepts();
    usleep(2000 * 1000);
    const long cpu = server.CpuMs() - cpuBefore;
    const size_t refused = refusedAccepts() - refusedBefore;
    const int64_t elapsed = NowMs() - start;
    EXPECT_LE(refused, size_t(elapsed / 100 + 1));
    EXPECT_LT(cpu, elapsed / 4);
    // Freed descriptors are taken up again.
    peers.erase(peers.begin(), peers.begin() + 30);
    Peer late(server.port);
    EXPECT_NE(late.LogIn("demo", "secret1"), 0u);
}

// Wrong passwords by the dozen, information and exchange logins alike: their
// hashes are checked by the server's workers, which the test holds, so the
// checks stay waiting for as long as it looks. Meanwhile the quotes go on,
// the logged-in information and exchange clients get their answers, and the
// checks beyond the workers' bound are refused at once; let go, every
// waiting login gets its refusal.
TEST(MarketServerPeers, AFloodOfWrongPasswordsWaitsForTheWorkersWhileEveryoneElseIsServed)
{
    TempTree tree;
    // The information accounts keep only their passwords' hashes; "other"
    // never logs in right, so that every wrong password for it costs a check.
    const std::string accounts = tree.Path("accounts.ini");
    WriteBytes(accounts, "[Accounts]\r\ndemo=" + HashPassword("secret1") + "\r\nother=" + HashPassword("Other-Word-2") +
                             "\r\n[TradeAccounts]\r\nrich=Rich-Pass-7\r\n");
    Server server(tree, {}, accounts, {"--trade-port", "0", "--push-ms", "20"});
    ASSERT_GT(server.trade, 0);
    Peer info(server.port), quote(server.port);
    const uint32_t session = info.LogIn("demo", "secret1");
    ASSERT_NE(session, 0u);
    quote.QuoteLogIn(session, "demo");
    std::string subscribe(1030, '\0');
    const uint16_t key = 1000, index = 10, count = 1;
    std::memcpy(&subscribe[0], &key, 2);
    std::memcpy(&subscribe[2], &index, 2);
    std::memcpy(&subscribe[1024], &count, 2);
    std::memcpy(&subscribe[1026], &count, 2);
    quote.Send('d', subscribe);
    TradeLink trader(server.trade);
    ASSERT_EQ(trader.Ask(kTradeLogin, {{"account", "rich"}, {"password", "Rich-Pass-7"}}).Get("error"), "");

    ASSERT_EQ(server.Control("passwords hold"), "CONTROL ok");
    const size_t each = PasswordChecks::kMostWaiting / 2 + 8, busy = 2 * each - PasswordChecks::kMostWaiting;
    std::vector<std::unique_ptr<TradeLink>> tradeFlood;
    std::vector<std::unique_ptr<Peer>> infoFlood;
    for (size_t k = 0; k < each; ++k) {
        tradeFlood.push_back(std::make_unique<TradeLink>(server.trade));
        tradeFlood.back()->Send(kTradeLogin, {{"account", "rich"}, {"password", "guess-" + std::to_string(k)}});
        infoFlood.push_back(std::make_unique<Peer>(server.port));
        std::string body(46, '\0');
        std::memcpy(&body[0], "other", 5);
        std::memcpy(&body[16], "guess", 5);
        infoFlood.back()->Send(3, body);
    }
    // Those beyond the bound are refused at once, the others wait.
    std::vector<bool> answered(2 * each, false);
    size_t refusedAtOnce = 0;
    for (const int64_t end = NowMs() + kFaultOnlyMs; refusedAtOnce < busy && NowMs() < end;) {
        for (size_t k = 0; k < each; ++k) {
            if (!answered[k]) {
                const TradeFrame f = tradeFlood[k]->Next(1);
                if (f.request) {
                    EXPECT_EQ(f.Get("error"), PasswordChecks::kBusyText);
                    answered[k] = true;
                    ++refusedAtOnce;
                }
            }
            if (!answered[each + k] && !NothingArrived(infoFlood[k]->fd)) {
                uint8_t type = 0;
                const std::vector<std::string> reply = infoFlood[k]->Reply(&type);
                EXPECT_EQ(type, 2);
                ASSERT_FALSE(reply.empty());
                EXPECT_EQ(reply[0].substr(3), std::string(PasswordChecks::kBusyText) + "。" + std::string(1, '\0'));
                answered[each + k] = true;
                ++refusedAtOnce;
            }
        }
    }
    ASSERT_EQ(refusedAtOnce, busy);

    // With every worker's check waiting: quotes are pushed, the information
    // client and the trader are answered.
    NetFrameHeader head;
    std::string body;
    for (int pushes = 0; pushes < 3;) {
        ASSERT_TRUE(quote.Read(head, body)) << "no quote push while the checks wait";
        pushes += head.type == 8;
    }
    uint8_t type = 0;
    ASSERT_TRUE(info.Send('=', std::string(4, '\0')));
    EXPECT_FALSE(info.Reply(&type).empty());
    EXPECT_EQ(type, '=');
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(trader.Ask(kTradeAccount, {}).Get("balance").empty());
    EXPECT_EQ(trader.Ask(kTradeInsert, {{"code", "m9999"}, {"volume", "1"}}).Get("error"), "合约不存在");
    // ... and the logins that wait have heard nothing yet.
    size_t waiting = 0;
    for (size_t k = 0; k < each; ++k) {
        if (!answered[k]) waiting += tradeFlood[k]->Next(0).request == 0;
        if (!answered[each + k]) waiting += NothingArrived(infoFlood[k]->fd);
    }
    EXPECT_EQ(waiting, PasswordChecks::kMostWaiting);

    // Let go: every waiting login is refused for its password.
    ASSERT_EQ(server.Control("passwords go"), "CONTROL ok");
    for (size_t k = 0; k < each; ++k) {
        if (!answered[k]) {
            EXPECT_EQ(tradeFlood[k]->Next().Get("error"), "用户名或密码错误") << k;
        }
        if (!answered[each + k]) {
            const std::vector<std::string> reply = infoFlood[k]->Reply(&type);
            EXPECT_EQ(type, 2) << k;
            EXPECT_EQ(reply.empty() ? "" : reply[0].substr(3), std::string("用户名或密码错误。") + '\0') << k;
        }
    }
    // The right passwords still open.
    TradeLink again(server.trade);
    EXPECT_EQ(again.Ask(kTradeLogin, {{"account", "rich"}, {"password", "Rich-Pass-7"}}).Get("error"), "");
    Peer later(server.port);
    EXPECT_NE(later.LogIn("demo", "secret1"), 0u);
}

// The frame log of a run with every kind of login and password: right and
// wrong information logins (a hashed and a plain account), the information
// password change, a relay request with proxy credentials, the exchange's
// login, password change, bank balance and transfer. None of the passwords
// is in it, neither as they are nor in hex, nor any password hash; the
// frames themselves are.
TEST(MarketServerPeers, TheFrameLogHoldsNoPasswordNorHash)
{
    TempTree tree;
    const std::string accounts = tree.Path("accounts.ini"), log = tree.Path("frames.log");
    const std::string hash = HashPassword("secret1");
    WriteBytes(accounts, "[Accounts]\r\ndemo=" + hash + "\r\nplain=Plain-Word4\r\n[TradeAccounts]\r\nrich=Rich-Pass-7\r\n"
                         "[TradeAccount rich]\r\nFundPassword=Fund-Word-9\r\nBankPassword=Bank-Word-3\r\n");
    Server server(tree, {}, accounts, {"--trade-port", "0", "--log", log});
    ASSERT_GT(server.trade, 0);
    {
        Peer right(server.port), wrong(server.port), plain(server.port);
        ASSERT_NE(right.LogIn("demo", "secret1"), 0u);
        EXPECT_EQ(wrong.LogIn("demo", "Wrong-Guess"), 0u);
        EXPECT_NE(plain.LogIn("plain", "Plain-Word4"), 0u);
        std::string change(40, '\0');
        std::memcpy(&change[0], "demo", 4);
        std::memcpy(&change[16], "secret1", 7);
        std::memcpy(&change[28], "Next-Word-6", 11);
        uint8_t type = 0;
        ASSERT_TRUE(right.Send(30, change));
        EXPECT_FALSE(right.Reply(&type).empty());
    }
    std::string credentials(64, '\0');
    sodium_bin2base64(credentials.data(), credentials.size(), reinterpret_cast<const unsigned char*>("user:Relay-Pass-2"),
                      17, sodium_base64_VARIANT_ORIGINAL);
    credentials.resize(std::strlen(credentials.c_str()));
    {
        Peer relayed(server.port);
        ASSERT_TRUE(relayed.SendBytes("CONNECT 127.0.0.1:80 HTTP/1.0\r\nProxy-Authorization: Basic " + credentials +
                                      "\r\n\r\n"));
        // The relay's answer, up to its blank line, before the frames.
        std::string answer;
        for (char c; answer.find("\r\n\r\n") == std::string::npos;) {
            pollfd p{relayed.fd, POLLIN, 0};
            ASSERT_EQ(::poll(&p, 1, kFaultOnlyMs), 1);
            ASSERT_EQ(::recv(relayed.fd, &c, 1, 0), 1);
            answer.push_back(c);
        }
        EXPECT_NE(relayed.LogIn("demo", "secret1"), 0u);
    }
    {
        TradeLink wrong(server.trade), trader(server.trade);
        EXPECT_NE(wrong.Ask(kTradeLogin, {{"account", "rich"}, {"password", "Trade-Guess"}}).Get("error"), "");
        ASSERT_EQ(trader.Ask(kTradeLogin, {{"account", "rich"}, {"password", "Rich-Pass-7"}}).Get("error"), "");
        EXPECT_EQ(trader.Ask(kTradePassword, {{"kind", "0"}, {"old", "Rich-Pass-7"}, {"new", "Fresh-Word-5"}}).Get("error"),
                  "");
        const TradeFields bank{{"bank", "1"}, {"fundPassword", "Fund-Word-9"}, {"bankPassword", "Bank-Word-3"}};
        EXPECT_EQ(trader.Ask(kTradeBankBalance, bank).Get("error"), "");
        TradeFields in = bank;
        in.insert(in.end(), {{"direction", "in"}, {"amount", "100"}});
        EXPECT_EQ(trader.Ask(kTradeTransfer, in).Get("error"), "");
    }
    const std::string text = testing_support::ReadBytes(log);
    // The frames are there: the logins' user names.
    EXPECT_NE(text.find(netpeers::Hex(std::string("demo\0", 5))), std::string::npos);
    EXPECT_NE(text.find("relay "), std::string::npos);
    auto upper = [](std::string s) {
        for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    for (const std::string secret : {"secret1", "Wrong-Guess", "Plain-Word4", "Next-Word-6", "Rich-Pass-7", "Trade-Guess",
                                      "Fresh-Word-5", "Fund-Word-9", "Bank-Word-3", "Relay-Pass-2", credentials.c_str()}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
        EXPECT_EQ(text.find(netpeers::Hex(secret)), std::string::npos) << secret;
        EXPECT_EQ(upper(text).find(upper(netpeers::Hex(secret))), std::string::npos) << secret;
    }
    EXPECT_EQ(text.find("argon2"), std::string::npos);
    EXPECT_EQ(text.find(netpeers::Hex(std::string("argon2"))), std::string::npos);
}

}  // namespace
