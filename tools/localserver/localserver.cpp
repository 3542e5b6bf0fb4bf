// The local quote and information server. An event loop over non-blocking
// loopback sockets: each connection's bytes go through the same frame
// assembly as the terminal's clients, every frame received is logged, and
// either the script says what is sent back or, in market mode, a generated
// market answers (market.h).
//
//   localserver [--port N] [--script FILE] [--log FILE] [--exit-on-stdin-eof]
//               [--web-port N] [--web-script FILE]
//   localserver --market --accounts FILE [--seed N] [--clock HH:MM[xN]] [--port N]
//               [--quote-port N] [--push-ms N] [--push-rate N] [--log FILE] [--exit-on-stdin-eof]
//               [--trade-port N] [--trade-state FILE] [--login-ms N]
//   localserver --market --accounts FILE [--seed N] --list-events
//                                 (prints the shares with capital changes)
//   localserver --hash-password   (reads a password on standard input and
//                                  prints the form the accounts file keeps)
//
// Prints "PORT n" on standard output once it listens (port 0: any free one),
// and "QUOTEPORT n" for a second port, "WEBPORT n" for the web side
// (web.h), "TRADEPORT n" for the demonstration exchange (exchange.h), whose
// accounts and their state (--trade-state, else LocalServerTrade.dat beside
// the accounts file) it keeps; standard input then takes the exchange's
// control lines ("price CODE VALUE", "fail CALL TEXT", "drop", "open EX",
// "close EX", "auto EX", "settle", "withhold"), each answered by "CONTROL ok" or "CONTROL error" on
// standard output; "later MS" moves the clock that times logins, and the
// market's clock when --clock runs one, MS milliseconds on (for tests, which
// cannot wait the whole time); "passwords hold" and "passwords go" stop and
// restart the workers that check password hashes (password_checks.h), so a
// test can look at the others being served while checks wait. Every port but the exchange's serves every kind of
// connection. In market mode the accounts come from the file's [Accounts]
// section, one "name=password" a line (the password may be stored as its
// hash); nothing is built in. --clock starts the market at HH:MM (exchange
// time, the last weekday it was that time, never later than now) and runs it
// N times faster; without it the market trades around the clock.
// --push-ms sends each quote connection its records every N milliseconds
// (1 to 60000; once a second without it): the same walk, sampled more or
// less often, for measuring a client under a heavier stream. --push-rate
// sends each quote connection N quote records a second (1 to 1000000) in
// steps of a millisecond (or of --push-ms), taking its subscribed
// instruments in turn and going round again as often as the rate asks; an
// instrument sent twice in one step repeats its values.
//
// In market mode a connection that has not logged in (information, quote or
// exchange login) within --login-ms milliseconds (30 s without it) is closed.
//
// A client is served within its share: one read of at most 1 KiB per turn,
// no reading while more than a few MiB of answers wait for it, and the
// connection closes when it still lets them pile up.
#include "exchange.h"
#include "market.h"
#include "script.h"
#include "web.h"

#include "network/frame_format.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

int64_t NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

struct Outgoing {
    int64_t due;
    ScriptAction::Kind kind;
    std::string bytes;
};

class Server;

// Answers waiting for one client: above the first mark its requests are not
// read until it takes them; above the second it is closed.
constexpr size_t kBacklogPause = size_t(4) << 20;
constexpr size_t kBacklogLimit = size_t(32) << 20;
// A relay request longer than this is no relay request.
constexpr size_t kRelayHeadLimit = 8192;
// The information server's frames that carry passwords, and where: the login
// (the password at 16, 12 bytes) and the password change (the old one at 16,
// the new one at 28, 12 bytes each).
constexpr uint8_t kInfoLogin = 3;
constexpr uint8_t kInfoPassword = 30;

// A received frame as the log keeps it: head and body in hex, every byte of
// a password field but the zeros that pad it written as '*' (the length
// stays to be seen, the password does not).
std::string LoggedFrame(const NetFrameHeader& head, const uint8_t* body, int length)
{
    std::string shown(reinterpret_cast<const char*>(body), size_t(length));
    auto mask = [&](size_t from, size_t to) {
        for (size_t k = from; k < std::min(to, shown.size()); ++k)
            if (shown[k] != '\0') shown[k] = '*';
    };
    if (head.type == kInfoLogin) mask(16, 28);
    if (head.type == kInfoPassword) mask(16, 40);
    return ToHex(&head, sizeof head) + ToHex(shown.data(), shown.size());
}

// A relay request as the log keeps it: the proxy credentials' value masked.
std::string LoggedRelay(std::string head)
{
    static const char kCredentials[] = "proxy-authorization:";
    std::string lower = head;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (size_t at = lower.find(kCredentials); at != std::string::npos; at = lower.find(kCredentials, at + 1)) {
        const size_t end = head.find("\r\n", at);
        for (size_t k = at + sizeof kCredentials - 1; k < std::min(end, head.size()); ++k)
            if (head[k] != ' ') head[k] = '*';
    }
    return ToHex(head.data(), head.size());
}
// Connects queue while the loop is busy: the system's longest queue.
constexpr int kListenQueue = SOMAXCONN;
static_assert(kListenQueue >= 128);

struct Connection {
    Connection(Server* server, int fd, int id);
    int fd;
    int id;
    FrameAssembler frames;
    std::deque<Outgoing> queue;
    size_t queued = 0;  // bytes in the queue
    std::string ready;  // released bytes not yet accepted by the socket
    size_t Backlog() const { return queued + ready.size(); }
    void Enqueue(int64_t due, ScriptAction::Kind kind, std::string bytes)
    {
        queued += bytes.size();
        queue.push_back({due, kind, std::move(bytes)});
    }
    bool reading = true;
    bool closeWhenFlushed = false;
    bool dead = false;
    bool trade = false;  // a link of the demonstration exchange
    bool loggedIn = false;
    int64_t loginDue = 0;  // on the login clock
    int relayState = 0;  // 0 undecided, 1 inside a relay request, 2 frames
    std::string relayHead;
    // Frames received while the login before them waits for its password
    // check, answered in order once it is done.
    std::deque<std::pair<NetFrameHeader, std::string>> held;
};

class Server {
public:
    // loginMs: the time a connection has to log in (market mode).
    // pushRate: quote records a second to each quote connection (0: one per
    // subscribed instrument and step).
    // checks: the workers the market's and the exchange's password checks
    // go to (none in script mode).
    Server(Script script, FILE* log, GeneratedMarket* market, DemoExchange* exchange, int pushMs, int loginMs,
           int pushRate = 0, PasswordChecks* checks = nullptr)
        : script(std::move(script)), log(log), market(market), exchange(exchange), pushMs(pushMs), loginMs(loginMs),
          pushRate(pushRate), checks(checks)
    {
    }
    // trade: the port of the demonstration exchange's links.
    int Listen(int port, bool trade = false);
    // Standard input carries control lines for the exchange; its end ends the
    // server when exitAtEnd is set.
    void Run(bool watchStdin, bool exitAtEnd);

    void OnFrame(Connection& c, const NetFrameHeader& head, const uint8_t* body, int length);

private:
    void Accept(int listener);
    void ReadFrom(Connection& c);
    void Feed(Connection& c, const char* data, size_t n);
    void Flush(Connection& c);
    void RunBlock(Connection& c, const ScriptBlock& block, uint16_t sequence);
    ScriptBlock TickPage(const uint8_t* request) const;
    void Log(const std::string& line);
    void Close(Connection& c, const char* why);

    void MarketStep();
    void ControlLine(const std::string& line);
    // Answers one frame of the market (after logging it).
    void Answer(Connection& c, const NetFrameHeader& head, const uint8_t* body, int length);
    // Whether a connection waits for a password check (and is not read).
    bool Waiting(const Connection& c) const;
    // Hands the finished password checks to whoever asked.
    void Deliver();
    // The clock login times are kept on: the machine's, moved on by the
    // "later" control line.
    int64_t LoginClock() const { return NowMs() + loginClockAhead; }
    bool LoginTimed(const Connection& c) const { return market && !c.loggedIn && !c.dead; }

    Script script;
    FILE* log;
    GeneratedMarket* market;
    DemoExchange* exchange;
    std::vector<int> listeners;
    std::vector<int> tradeListeners;
    std::string control;  // a control line being read
    int pushMs;
    int loginMs;
    int pushRate;
    PasswordChecks* checks;
    int64_t lastStep = -1;
    double owed = 0;  // quote records of the rate not sent yet
    int64_t loginClockAhead = 0;
    int64_t nextStep = 0;
    int64_t acceptPausedUntil = 0;
    int nextId = 0;
    std::vector<std::unique_ptr<Connection>> connections;
};

Connection::Connection(Server* server, int fd, int id)
    : fd(fd), id(id), frames(FrameAssembler::Peer::InfoServer, [this, server](const NetFrameHeader& h, const uint8_t* b, int n) {
          server->OnFrame(*this, h, b, n);
          return 0;
      })
{
}

void Server::Log(const std::string& line)
{
    if (!log) return;
    std::fprintf(log, "%s\n", line.c_str());
    std::fflush(log);
}

int Server::Listen(int port, bool trade)
{
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (script.receiveBuffer > 0)
        ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &script.receiveBuffer, sizeof script.receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, kListenQueue) != 0)
        throw std::runtime_error("cannot listen on port " + std::to_string(port) + ": " + std::strerror(errno));
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    listeners.push_back(listener);
    if (trade) tradeListeners.push_back(listener);
    return ntohs(a.sin_port);
}

void Server::Accept(int listener)
{
    for (;;) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors or memory: the waiting connection stays
            // queued and would wake poll at once; leave it for a while.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                Log("accept paused: " + std::string(std::strerror(errno)));
                acceptPausedUntil = NowMs() + 100;
            }
            return;
        }
        auto c = std::make_unique<Connection>(this, fd, nextId++);
        c->trade = std::find(tradeListeners.begin(), tradeListeners.end(), listener) != tradeListeners.end();
        c->loginDue = LoginClock() + loginMs;
        Log((c->trade ? "accept trade " : "accept ") + std::to_string(c->id));
        if (script.hasAccept) RunBlock(*c, script.onAccept, 0);
        connections.push_back(std::move(c));
    }
}

void Server::Close(Connection& c, const char* why)
{
    if (c.dead) return;
    Log(std::string(why) + " " + std::to_string(c.id));
    ::close(c.fd);
    c.dead = true;
    if (c.trade && exchange) exchange->Forget(c.id);
    else if (market) market->Forget(c.id);
}

void Server::RunBlock(Connection& c, const ScriptBlock& block, uint16_t sequence)
{
    int64_t t = NowMs();
    for (const ScriptAction& a : block.actions) {
        switch (a.kind) {
        case ScriptAction::Pause:
            t += a.ms;
            break;
        case ScriptAction::NoRead:
            c.reading = false;
            break;
        case ScriptAction::Close:
            c.Enqueue(t, ScriptAction::Close, {});
            break;
        case ScriptAction::Bytes: {
            std::string body = a.bytes;
            uint8_t flags = a.flags;
            if (a.zlib) {
                uLongf n = compressBound(uLong(body.size()));
                std::string packed(n, '\0');
                compress2(reinterpret_cast<Bytef*>(packed.data()), &n, reinterpret_cast<const Bytef*>(body.data()),
                          uLong(body.size()), 6);
                packed.resize(n);
                body = packed;
                flags |= kFrameCompressed;
            }
            std::string bytes;
            if (a.frame) {
                NetFrameHeader h = MakeFrameHead(a.type, uint16_t(body.size()), a.echoSequence ? sequence : a.sequence,
                                                 a.count, a.index, flags, a.marker);
                bytes.assign(reinterpret_cast<const char*>(&h), sizeof h);
            }
            bytes += body;
            c.Enqueue(t, ScriptAction::Bytes, bytes);
            break;
        }
        }
    }
}

void Server::OnFrame(Connection& c, const NetFrameHeader& head, const uint8_t* body, int length)
{
    Log("recv " + std::to_string(c.id) + " " + LoggedFrame(head, body, length));
    if (market && (market->Waiting(c.id) || !c.held.empty())) {
        c.held.emplace_back(head, std::string(reinterpret_cast<const char*>(body), size_t(length)));
        return;
    }
    Answer(c, head, body, length);
}

bool Server::Waiting(const Connection& c) const
{
    if (c.trade) return exchange && exchange->Waiting(c.id);
    return market && market->Waiting(c.id);
}

void Server::Deliver()
{
    for (const PasswordChecks::Done& done : checks->Take()) {
        auto it = std::find_if(connections.begin(), connections.end(), [&](const std::unique_ptr<Connection>& c) {
            return c->id == done.link && !c->dead && c->trade == (done.owner == PasswordChecks::kExchange);
        });
        if (it == connections.end()) continue;  // closed meanwhile
        Connection& c = **it;
        if (c.trade) {
            std::string reply = exchange->Checked(done);
            c.loggedIn = c.loggedIn || exchange->LoggedIn(c.id);
            if (!reply.empty()) c.Enqueue(NowMs(), ScriptAction::Bytes, std::move(reply));
            continue;
        }
        bool close = false;
        std::string reply = market->Checked(done, &close);
        c.loggedIn = c.loggedIn || market->LoggedIn(c.id);
        if (!reply.empty()) c.Enqueue(NowMs(), ScriptAction::Bytes, std::move(reply));
        if (close) {
            c.Enqueue(NowMs(), ScriptAction::Close, {});
            c.held.clear();
            continue;
        }
        // What came after the login, in order, until one waits again.
        while (!c.held.empty() && !market->Waiting(c.id)) {
            auto [head, body] = std::move(c.held.front());
            c.held.pop_front();
            Answer(c, head, reinterpret_cast<const uint8_t*>(body.data()), int(body.size()));
        }
    }
}

void Server::Answer(Connection& c, const NetFrameHeader& head, const uint8_t* body, int length)
{
    if (market) {
        bool close = false;
        std::string reply = market->Answer(c.id, head, body, length, &close);
        c.loggedIn = c.loggedIn || market->LoggedIn(c.id);
        if (!reply.empty()) c.Enqueue(NowMs(), ScriptAction::Bytes, std::move(reply));
        if (close) c.Enqueue(NowMs(), ScriptAction::Close, {});
        return;
    }
    if (auto block = script.Take(head.type)) {
        RunBlock(c, *block, head.sequence);
    } else if (head.type == 20 && script.tickTotal >= 0 && length >= 27) {
        RunBlock(c, TickPage(body), head.sequence);
    }
}

ScriptBlock Server::TickPage(const uint8_t* request) const
{
    // One page in packets that each fit a frame, every packet with the head.
    constexpr uint32_t kPerPacket = 380;
    uint32_t start;
    std::memcpy(&start, request + 23, 4);
    const uint32_t total = uint32_t(script.tickTotal);
    const uint32_t end = start >= total ? start : std::min(total, start + uint32_t(script.tickPage));
    std::string head(reinterpret_cast<const char*>(request), 23);
    head.append(6, '\0');
    head.append(reinterpret_cast<const char*>(&total), 4);
    const uint32_t packets = std::max<uint32_t>(1, (end - start + kPerPacket - 1) / kPerPacket);
    ScriptBlock b;
    for (uint32_t k = 0; k < packets; ++k) {
        std::string body = head;
        for (uint32_t i = start + k * kPerPacket; i < std::min(end, start + (k + 1) * kPerPacket); ++i) {
            const uint8_t side = 1;
            const int32_t price = int32_t(1000 + i);
            const double volume = double(i + 1);
            const uint32_t interest = 7;
            body.append(reinterpret_cast<const char*>(&i), 4);
            body.append(reinterpret_cast<const char*>(&side), 1);
            body.append(reinterpret_cast<const char*>(&price), 4);
            body.append(reinterpret_cast<const char*>(&volume), 8);
            body.append(reinterpret_cast<const char*>(&interest), 4);
        }
        ScriptAction a;
        a.frame = true;
        a.type = 20;
        a.bytes = body;
        a.count = uint8_t(packets);
        a.index = uint8_t(k);
        a.echoSequence = true;
        b.actions.push_back(a);
    }
    return b;
}

void Server::Feed(Connection& c, const char* data, size_t n)
{
    if (c.trade) {
        // The exchange's own frames; what they carry (passwords among them)
        // is not logged, only that a link sent bytes it could not read.
        bool close = false;
        std::string reply = exchange->Receive(c.id, data, n, &close);
        c.loggedIn = c.loggedIn || exchange->LoggedIn(c.id);
        if (!reply.empty()) c.Enqueue(NowMs(), ScriptAction::Bytes, std::move(reply));
        if (close) Close(c, "badtrade");
        return;
    }
    std::string bytes(data, n);
    if (c.relayState != 2) {
        // A relay request ("CONNECT ..." up to its blank line) may come first.
        c.relayHead += bytes;
        bytes.clear();
        const std::string connect = "CONNECT ";
        size_t k = std::min(c.relayHead.size(), connect.size());
        if (c.relayHead.compare(0, k, connect, 0, k) != 0) {
            bytes.swap(c.relayHead);
            c.relayState = 2;
        } else if (c.relayHead.size() >= connect.size()) {
            auto end = c.relayHead.find("\r\n\r\n");
            if (end == std::string::npos) {
                if (c.relayHead.size() > kRelayHeadLimit) Close(c, "badrelay");
                return;
            }
            Log("relay " + std::to_string(c.id) + " " + LoggedRelay(c.relayHead.substr(0, end + 4)));
            bytes = c.relayHead.substr(end + 4);
            c.relayHead.clear();
            c.relayState = 2;
            c.Enqueue(NowMs(), ScriptAction::Bytes, script.relayAnswer);
        } else {
            return;
        }
    }
    size_t off = 0;
    while (off < bytes.size() && !c.dead) {
        size_t take = std::min(bytes.size() - off, size_t(c.frames.ReceiveRoom()));
        if (take == 0) {
            Close(c, "overflow");
            return;
        }
        std::memcpy(c.frames.ReceiveSpace(), bytes.data() + off, take);
        c.frames.Received(int(take));
        off += take;
        if (!c.frames.Assemble()) {
            Close(c, "badframe");
            return;
        }
    }
}

void Server::ReadFrom(Connection& c)
{
    // One short read a turn, so that a client that keeps sending requests
    // does not keep the others waiting.
    char buffer[1024];
    ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
    if (n > 0) {
        Feed(c, buffer, size_t(n));
        if (!c.dead && c.Backlog() > kBacklogLimit) Close(c, "backlog");
        return;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) Close(c, "closed");
}

void Server::Flush(Connection& c)
{
    const int64_t now = NowMs();
    while (!c.queue.empty() && c.queue.front().due <= now) {
        Outgoing o = std::move(c.queue.front());
        c.queue.pop_front();
        c.queued -= o.bytes.size();
        if (o.kind == ScriptAction::Close) {
            c.closeWhenFlushed = true;
            c.queue.clear();
            c.queued = 0;
            break;
        }
        c.ready += o.bytes;
    }
    while (!c.ready.empty()) {
        ssize_t n = ::send(c.fd, c.ready.data(), c.ready.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            Close(c, "closed");
            return;
        }
        c.ready.erase(0, size_t(n));
    }
    if (c.closeWhenFlushed) Close(c, "hangup");
}

void Server::MarketStep()
{
    market->Step();
    if (exchange) exchange->Step();
    // At a set rate each step sends what the time since the last one earned.
    std::optional<size_t> quotes;
    if (pushRate > 0) {
        const int64_t now = NowMs();
        if (lastStep >= 0) owed += double(pushRate) * double(now - lastStep) / 1000.0;
        lastStep = now;
        quotes = size_t(owed);
        owed -= double(*quotes);
    }
    for (auto& c : connections) {
        if (c->dead) continue;
        std::string push = c->trade ? exchange->Push(c->id) : market->Push(c->id, quotes);
        // A client that reads nothing gets no more than a few seconds' worth.
        if (!push.empty() && c->Backlog() < (size_t(1) << 20)) c->Enqueue(NowMs(), ScriptAction::Bytes, std::move(push));
    }
}

void Server::ControlLine(const std::string& line)
{
    if (line.empty()) return;
    if ((line == "passwords hold" || line == "passwords go") && checks) {
        checks->Hold(line == "passwords hold");
        std::printf("CONTROL ok\n");
        std::fflush(stdout);
        return;
    }
    if (line.rfind("later ", 0) == 0) {
        char* end = nullptr;
        const long long ms = std::strtoll(line.c_str() + 6, &end, 10);
        const bool ok = end != line.c_str() + 6 && *end == '\0' && ms >= 0 && ms <= 86400000;
        if (ok) {
            loginClockAhead += ms;
            if (market) market->ClockLater(ms);
        }
        std::printf("CONTROL %s\n", ok ? "ok" : "error");
        std::fflush(stdout);
        return;
    }
    bool drop = false;
    const std::string error = exchange ? exchange->Control(line, &drop) : "no exchange runs (--trade-port)";
    if (drop)
        for (auto& c : connections)
            if (c->trade) Close(*c, "drop");
    // One answer a line, so that a driver can wait for it.
    if (!error.empty()) std::fprintf(stderr, "localserver: %s\n", error.c_str());
    std::printf("CONTROL %s\n", error.empty() ? "ok" : "error");
    std::fflush(stdout);
}

void Server::Run(bool watchStdin, bool exitAtEnd)
{
    nextStep = NowMs() + pushMs;
    for (;;) {
        std::vector<pollfd> fds;
        const bool accepting = NowMs() >= acceptPausedUntil;
        for (int l : listeners) fds.push_back({l, short(accepting ? POLLIN : 0), 0});
        if (watchStdin) fds.push_back({0, POLLIN, 0});
        if (checks) fds.push_back({checks->Descriptor(), POLLIN, 0});
        const size_t first = fds.size();
        const int64_t now = NowMs();
        int64_t timeout = accepting ? -1 : acceptPausedUntil - now;
        if (market) {
            if (now >= nextStep) {
                MarketStep();
                // Counted from after the step, whose market clock reading is
                // the time its quotes carry: consecutive pushes then lie at
                // least the interval apart on that clock, however long the
                // step took or the process stood still before it.
                nextStep = NowMs() + pushMs;
            }
            timeout = timeout < 0 ? nextStep - now : std::min(timeout, nextStep - now);
        }
        const int64_t loginNow = LoginClock();
        for (auto& c : connections) {
            if (LoginTimed(*c)) {
                const int64_t wait = std::max<int64_t>(0, c->loginDue - loginNow);
                timeout = timeout < 0 ? wait : std::min(timeout, wait);
            }
            short events = 0;
            if (c->reading && c->Backlog() <= kBacklogPause && !Waiting(*c)) events |= POLLIN;
            if (!c->ready.empty()) events |= POLLOUT;
            fds.push_back({c->fd, events, 0});
            if (!c->queue.empty()) {
                int64_t wait = std::max<int64_t>(0, c->queue.front().due - now);
                timeout = timeout < 0 ? wait : std::min(timeout, wait);
            }
        }
        ::poll(fds.data(), fds.size(), int(timeout));
        for (size_t l = 0; l < listeners.size(); ++l)
            if (fds[l].revents & POLLIN) Accept(listeners[l]);
        if (watchStdin && fds[listeners.size()].revents) {
            char b[256];
            const ssize_t n = ::read(0, b, sizeof b);
            if (n <= 0) {
                if (exitAtEnd) return;
                watchStdin = false;
            }
            for (ssize_t k = 0; k < n; ++k) {
                if (b[k] == '\n') {
                    ControlLine(control);
                    control.clear();
                } else if (b[k] != '\r' && control.size() < 4096) {
                    control.push_back(b[k]);
                }
            }
        }
        if (checks && (fds[first - 1].revents & POLLIN)) Deliver();
        for (size_t i = first; i < fds.size(); ++i) {
            Connection& c = *connections[i - first];
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                if (c.reading && (fds[i].events & POLLIN))
                    ReadFrom(c);
                else if (fds[i].revents & (POLLHUP | POLLERR))
                    Close(c, "closed");
            }
        }
        for (auto& c : connections)
            if (!c->dead) Flush(*c);
        const int64_t loginLater = LoginClock();
        for (auto& c : connections)
            if (LoginTimed(*c) && loginLater >= c->loginDue) Close(*c, "nologin");
        std::erase_if(connections, [](const std::unique_ptr<Connection>& c) { return c->dead; });
    }
}

// The value of a numeric option, a whole number from 1 to most; anything
// else is said on standard error and refused.
bool CountOption(const std::string& option, const char* text, long most, int* value)
{
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n < 1 || n > most) {
        std::fprintf(stderr, "localserver: %s wants 1 to %ld, not %s\n", option.c_str(), most, text);
        return false;
    }
    *value = int(n);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    ::signal(SIGPIPE, SIG_IGN);
    int port = 0, quotePort = -1;
    std::string scriptPath, logPath, accountsPath, webScriptPath;
    int webPort = -1;  // the web side (web.h) only when asked for
    int tradePort = -1;  // the demonstration exchange only when asked for
    std::string tradeStatePath;
    bool watchStdin = false, marketMode = false, listEvents = false;
    uint32_t seed = 1;
    int clockMinute = -1;
    double clockSpeed = 1;
    int pushMs = 1000;
    bool pushMsGiven = false;
    int pushRate = 0;
    int loginMs = 30000;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--port" && i + 1 < argc) port = std::atoi(argv[++i]);
        else if (a == "--quote-port" && i + 1 < argc) quotePort = std::atoi(argv[++i]);
        else if (a == "--script" && i + 1 < argc) scriptPath = argv[++i];
        else if (a == "--log" && i + 1 < argc) logPath = argv[++i];
        else if (a == "--market") marketMode = true;
        else if (a == "--list-events") listEvents = true;
        else if (a == "--seed" && i + 1 < argc) seed = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--accounts" && i + 1 < argc) accountsPath = argv[++i];
        else if (a == "--clock" && i + 1 < argc) {
            // HH:MM, then optionally xN: the market day's start and speed.
            int hour = -1, minute = -1, used = 0;
            const char* text = argv[++i];
            if (std::sscanf(text, "%d:%d%n", &hour, &minute, &used) != 2 || hour < 0 || hour > 23 || minute < 0 ||
                minute > 59) {
                std::fprintf(stderr, "localserver: --clock wants HH:MM[xN], not %s\n", text);
                return 2;
            }
            clockMinute = hour * 60 + minute;
            if (text[used] == 'x') clockSpeed = std::atof(text + used + 1);
            if (clockSpeed <= 0 || clockSpeed > 100000 || (text[used] != 'x' && text[used] != '\0')) {
                std::fprintf(stderr, "localserver: --clock wants HH:MM[xN], not %s\n", text);
                return 2;
            }
        } else if (a == "--hash-password") {
            std::string password;
            std::getline(std::cin, password);
            if (!password.empty() && password.back() == '\r') password.pop_back();
            const std::string hash = HashPassword(password);
            if (hash.empty()) return 1;
            std::printf("%s\n", hash.c_str());
            return 0;
        }
        else if (a == "--push-ms" && i + 1 < argc) {
            if (!CountOption(a, argv[++i], 60000, &pushMs)) return 2;
            pushMsGiven = true;
        }
        else if (a == "--push-rate" && i + 1 < argc) {
            if (!CountOption(a, argv[++i], 1000000, &pushRate)) return 2;
        }
        else if (a == "--login-ms" && i + 1 < argc) {
            if (!CountOption(a, argv[++i], 3600000, &loginMs)) return 2;
        }
        else if (a == "--exit-on-stdin-eof") watchStdin = true;
        else if (a == "--trade-port" && i + 1 < argc) tradePort = std::atoi(argv[++i]);
        else if (a == "--trade-state" && i + 1 < argc) tradeStatePath = argv[++i];
        else if (a == "--web-port" && i + 1 < argc) webPort = std::atoi(argv[++i]);
        else if (a == "--web-script" && i + 1 < argc) webScriptPath = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: localserver [--port N] [--script FILE] [--log FILE] [--exit-on-stdin-eof]\n"
                         "       localserver --market --accounts FILE [--seed N] [--clock HH:MM[xN]] [--port N]\n"
                         "                   [--quote-port N] [--push-ms N] [--push-rate N] [--log FILE]\n"
                         "                   [--exit-on-stdin-eof]\n"
                         "                   [--trade-port N] [--trade-state FILE] [--login-ms N]\n"
                         "       localserver --market --accounts FILE [--seed N] --list-events\n"
                         "       localserver --hash-password\n");
            return 2;
        }
    }
    if (tradePort >= 0 && !marketMode) {
        std::fprintf(stderr, "localserver: --trade-port needs --market\n");
        return 2;
    }
    if (marketMode && (accountsPath.empty() || !scriptPath.empty())) {
        std::fprintf(stderr, "localserver: --market needs --accounts FILE and takes no script\n");
        return 2;
    }
    try {
        // Password hashes are checked off the loop, two at a time (each takes
        // 64 MiB while it runs).
        std::unique_ptr<PasswordChecks> checks;
        if (marketMode && !listEvents) checks = std::make_unique<PasswordChecks>(2);
        std::unique_ptr<GeneratedMarket> market;
        if (marketMode) {
            auto accounts = ReadAccounts(accountsPath);
            if (accounts.empty()) throw std::runtime_error("no account in " + accountsPath);
            market = std::make_unique<GeneratedMarket>(seed, std::move(accounts));
            if (clockMinute >= 0) market->StartClock(clockMinute, clockSpeed);
            market->CheckOffLoop(checks.get());
            if (listEvents) {
                // The shares with capital changes, for a check that wants
                // one: exchange code, instrument code.
                for (const GeneratedInstrument& s : market->Instruments())
                    if (s.splitDate || s.rightsDate || s.dividendDate)
                        std::printf("%s %s\n", market->Exchanges()[s.exchange].code.c_str(), s.code.c_str());
                return 0;
            }
        }
        Script script;
        if (!scriptPath.empty()) {
            std::ifstream in(scriptPath, std::ios::binary);
            if (!in) throw std::runtime_error("cannot read " + scriptPath);
            std::stringstream text;
            text << in.rdbuf();
            script = Script::Parse(text.str());
        }
        // The exchange keeps its accounts' state beside the accounts file.
        std::unique_ptr<DemoExchange> exchange;
        if (tradePort >= 0) {
            if (tradeStatePath.empty()) {
                const size_t slash = accountsPath.find_last_of('/');
                tradeStatePath = (slash == std::string::npos ? std::string() : accountsPath.substr(0, slash + 1)) +
                                 "LocalServerTrade.dat";
            }
            exchange = std::make_unique<DemoExchange>(*market, accountsPath, tradeStatePath);
            exchange->CheckOffLoop(checks.get());
            if (!exchange->StateProblem().empty())
                std::fprintf(stderr, "localserver: %s\n", exchange->StateProblem().c_str());
        }
        FILE* log = logPath.empty() ? nullptr : std::fopen(logPath.c_str(), "a");
        // A set rate is spread over steps of a millisecond unless told otherwise.
        if (pushRate > 0 && !pushMsGiven) pushMs = 1;
        Server server(std::move(script), log, market.get(), exchange.get(), pushMs, loginMs, pushRate, checks.get());
        int bound = server.Listen(port);
        int boundQuote = quotePort >= 0 ? server.Listen(quotePort) : -1;
        int boundTrade = exchange ? server.Listen(tradePort, true) : -1;
        // The web side: its own port, its own script, the generated pages
        // in market mode.
        int boundWeb = -1;
        if (webPort >= 0 || !webScriptPath.empty()) {
            WebScript web;
            if (!webScriptPath.empty()) {
                std::ifstream in(webScriptPath, std::ios::binary);
                if (!in) throw std::runtime_error("cannot read " + webScriptPath);
                std::stringstream text;
                text << in.rdbuf();
                web = WebScript::Parse(text.str());
            }
            // The F10 sections follow what each of the market's codes is.
            F10Kinds kinds;
            if (market)
                for (const GeneratedInstrument& s : market->Instruments()) {
                    const GeneratedExchange& e = market->Exchanges()[s.exchange];
                    const std::string& type = s.type < e.types.size() ? e.types[s.type].code : std::string();
                    const F10Kind kind = type == "IDXO" ? F10Kind::Option
                                         : type == "IDX" ? F10Kind::Index
                                         : e.kind == 1   ? F10Kind::Futures
                                                         : F10Kind::Share;
                    const auto key = std::find(std::begin(kF10MarketKeys), std::end(kF10MarketKeys), e.key);
                    const std::string number =
                        key == std::end(kF10MarketKeys) ? "" : std::to_string(key - std::begin(kF10MarketKeys) + 1);
                    for (std::string code : {s.code, s.alias}) {
                        for (char& c : code) c = char(std::toupper(static_cast<unsigned char>(c)));
                        if (code.empty()) continue;
                        kinds.emplace(code, kind);  // the first market listing it
                        if (!number.empty()) kinds[number + ":" + code] = kind;
                    }
                }
            boundWeb = StartWebServer(std::max(webPort, 0), std::move(web), marketMode, log, std::move(kinds));
        }
        std::printf("PORT %d\n", bound);
        if (boundQuote >= 0) std::printf("QUOTEPORT %d\n", boundQuote);
        if (boundWeb >= 0) std::printf("WEBPORT %d\n", boundWeb);
        if (boundTrade >= 0) std::printf("TRADEPORT %d\n", boundTrade);
        std::fflush(stdout);
        server.Run(watchStdin || exchange, watchStdin);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "localserver: %s\n", e.what());
        return 1;
    }
    return 0;
}
