// Sockets over POSIX: the library start, and the asynchronous notifications
// with Windows' re-enabling rules, against real loopback connections.
#include "platform/net/winsock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <vector>

namespace {

struct Posted {
    void* target;
    UINT message;
    SOCKET socket;
    long event;
    int error;
};

std::mutex g_mutex;
std::condition_variable g_cv;
std::deque<Posted> g_posted;

bool RecordingPoster(void* target, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_posted.push_back({target, message, SOCKET(wParam), WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam)});
    g_cv.notify_all();
    return true;
}

int g_window;  // stands for the window the notifications go to
constexpr UINT kMsg = 883;

// The next notification, or none within `ms`.
std::optional<Posted> Next(int ms = 3000)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    if (!g_cv.wait_for(lock, std::chrono::milliseconds(ms), [] { return !g_posted.empty(); })) return std::nullopt;
    Posted p = g_posted.front();
    g_posted.pop_front();
    return p;
}

SOCKADDR_IN Loopback(uint16_t port)
{
    SOCKADDR_IN a{};
    a.sin_family = WS_AF_INET;
    a.sin_port = WsHtons(port);
    a.sin_addr.s_addr = WsInetAddr("127.0.0.1");
    return a;
}

class WinsockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WSADATA data;
        ASSERT_EQ(WSAStartup(0x0202, &data), 0);
        WsSetNotifyPoster(RecordingPoster);
        listener = WsSocket(WS_AF_INET, WS_SOCK_STREAM, 0);
        ASSERT_NE(listener, INVALID_SOCKET);
        SOCKADDR_IN a = Loopback(0);
        ASSERT_EQ(WsBind(listener, reinterpret_cast<SOCKADDR*>(&a), sizeof a), 0);
        ASSERT_EQ(WsListen(listener, 4), 0);
        int n = sizeof a;
        ASSERT_EQ(WsGetSockName(listener, reinterpret_cast<SOCKADDR*>(&a), &n), 0);
        port = WsNtohs(a.sin_port);
    }
    void TearDown() override
    {
        for (SOCKET s : {listener, client, server})
            if (s != INVALID_SOCKET) WsCloseSocket(s);
        WsSetNotifyPoster(nullptr);
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_posted.clear();
        }
        WSACleanup();  // each test leaves the library as it found it
    }
    // A client selected for `mask` and connected without blocking; the
    // accepted end is `server` (blocking).
    void ConnectAsync(long mask)
    {
        client = WsSocket(WS_AF_INET, WS_SOCK_STREAM, 0);
        ASSERT_EQ(WSAAsyncSelect(client, &g_window, kMsg, mask), 0);
        SOCKADDR_IN a = Loopback(port);
        ASSERT_EQ(WsConnect(client, reinterpret_cast<SOCKADDR*>(&a), sizeof a), SOCKET_ERROR);
        ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
        server = WsAccept(listener, nullptr, nullptr);
        ASSERT_NE(server, INVALID_SOCKET);
    }
    void Expect(long event, int error = 0)
    {
        auto p = Next();
        ASSERT_TRUE(p) << "no notification, expected event " << event;
        EXPECT_EQ(p->target, &g_window);
        EXPECT_EQ(p->message, kMsg);
        EXPECT_EQ(p->socket, client);
        EXPECT_EQ(p->event, event);
        EXPECT_EQ(p->error, error);
    }
    void ExpectQuiet(int ms = 150)
    {
        auto p = Next(ms);
        EXPECT_FALSE(p) << "unexpected event " << p->event;
    }
    void ServerSends(const std::string& s) { ASSERT_EQ(WsSend(server, s.data(), int(s.size()), 0), int(s.size())); }
    std::string ClientReads(int n)
    {
        std::string s(size_t(n), '\0');
        int r = WsRecv(client, s.data(), n, 0);
        return r < 0 ? std::string("error") : s.substr(0, size_t(r));
    }

    SOCKET listener = INVALID_SOCKET, client = INVALID_SOCKET, server = INVALID_SOCKET;
    uint16_t port = 0;
};

}  // namespace

TEST(Winsock, SocketsNeedTheLibraryStarted)
{
    EXPECT_EQ(WsSocket(WS_AF_INET, WS_SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAStartup(0x0101, nullptr), WSAVERNOTSUPPORTED);
    WSADATA data;
    ASSERT_EQ(WSAStartup(0x0202, &data), 0);
    EXPECT_EQ(data.wVersion, 0x0202);
    SOCKET a = WsSocket(WS_AF_INET, WS_SOCK_STREAM, 0);
    ASSERT_NE(a, INVALID_SOCKET);
    EXPECT_EQ(WsCloseSocket(a), 0);
    EXPECT_EQ(WsCloseSocket(a), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    // A closed handle is not handed out again at once, so a notification
    // still queued for it cannot reach a newer socket.
    SOCKET b = WsSocket(WS_AF_INET, WS_SOCK_DGRAM, 0);
    EXPECT_NE(b, a);
    WsCloseSocket(b);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WsInetAddr("10.1.2.3"), WsHtonl(0x0A010203));
    EXPECT_EQ(WsInetAddr("no.such.host"), WS_INADDR_NONE);
}

TEST_F(WinsockTest, ReadIsPostedOnceUntilTheNextReceiveAndCloseWaitsForUnreadData)
{
    ConnectAsync(FD_READ | FD_WRITE | FD_CLOSE | FD_CONNECT);
    Expect(FD_CONNECT);
    Expect(FD_WRITE);  // a fresh connection can be written at once
    ExpectQuiet();

    ServerSends("abc");
    Expect(FD_READ);
    ServerSends("def");
    ExpectQuiet();  // no second FD_READ before a receive
    EXPECT_EQ(ClientReads(2), "ab");
    Expect(FD_READ);  // data remains: posted again after the receive
    EXPECT_EQ(ClientReads(10), "cdef");
    ExpectQuiet();

    // The peer sends its last bytes and ends the stream: FD_CLOSE only after
    // everything has been read.
    ServerSends("xyz");
    Expect(FD_READ);
    ASSERT_EQ(WsShutdown(server, SD_SEND), 0);
    ExpectQuiet();
    EXPECT_EQ(ClientReads(10), "xyz");
    Expect(FD_CLOSE);
    EXPECT_EQ(ClientReads(10), "");
    ExpectQuiet();
}

// Round after round the receive that empties the socket re-enables the read
// notice from the receiving thread while the watcher handles the last one:
// no round may lose its notice, and a receive that leaves data gets the
// next notice at once.
TEST_F(WinsockTest, EveryReceiveReEnablesTheReadNoticeRoundAfterRound)
{
    ConnectAsync(FD_READ | FD_CLOSE | FD_CONNECT);
    Expect(FD_CONNECT);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const std::string piece(size_t(2 + round % 7), char('a' + round % 26));
        ServerSends(piece);
        Expect(FD_READ);
        if (round % 3 == 0) {
            EXPECT_EQ(ClientReads(1), piece.substr(0, 1));
            Expect(FD_READ);  // the rest waits
            EXPECT_EQ(ClientReads(64), piece.substr(1));
        } else {
            EXPECT_EQ(ClientReads(64), piece);
        }
        if (HasFatalFailure()) return;
    }
    ExpectQuiet();
}

// A reader that, as the quote client does, skips a read notice when nothing
// waits (the count of waiting bytes says 0) and otherwise receives, while the
// peer keeps sending: a notice reported for bytes that a receive took before
// the notice went out must not leave the socket without a notice to come.
TEST_F(WinsockTest, AReaderSkippingEmptyNoticesIsNeverLeftWithoutOne)
{
    ConnectAsync(FD_READ | FD_CLOSE | FD_CONNECT);
    Expect(FD_CONNECT);
    const int pieces = 3000;
    std::thread sender([&] {
        for (int i = 0; i < pieces; ++i) WsSend(server, "0123456789", 10, 0);
    });
    size_t received = 0;
    while (received < size_t(pieces) * 10) {
        auto p = Next(10000);
        if (!p) break;
        ASSERT_EQ(p->event, FD_READ);
        uint32_t waiting = 0;
        ASSERT_EQ(WsIoctl(client, WS_FIONREAD, &waiting), 0);
        if (waiting == 0) continue;
        // Byte by byte until it would block: each receive re-enables the
        // notice while the watcher may be reporting the last one.
        char byte;
        for (int n; (n = WsRecv(client, &byte, 1, 0)) > 0;) received += size_t(n);
    }
    sender.join();
    EXPECT_EQ(received, size_t(pieces) * 10);
}

TEST_F(WinsockTest, WriteIsPostedAgainAfterAWouldBlockOnceWritable)
{
    ConnectAsync(FD_READ | FD_WRITE | FD_CLOSE);
    Expect(FD_WRITE);
    std::vector<char> chunk(65536, 'x');
    long total = 0;
    for (;;) {
        int n = WsSend(client, chunk.data(), int(chunk.size()), 0);
        if (n == SOCKET_ERROR) {
            ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
            break;
        }
        total += n;
        ASSERT_LT(total, 1L << 30);
    }
    ExpectQuiet();
    // The peer takes everything: the client may write again.
    long got = 0;
    while (got < total) {
        int n = WsRecv(server, chunk.data(), int(chunk.size()), 0);
        ASSERT_GT(n, 0);
        got += n;
    }
    Expect(FD_WRITE);
}

TEST_F(WinsockTest, ResetAndRefusedConnectionsAreReportedWithTheirErrors)
{
    // Nobody listens on a port that was just given up.
    SOCKET gone = WsSocket(WS_AF_INET, WS_SOCK_STREAM, 0);
    SOCKADDR_IN a = Loopback(0);
    ASSERT_EQ(WsBind(gone, reinterpret_cast<SOCKADDR*>(&a), sizeof a), 0);
    int n = sizeof a;
    ASSERT_EQ(WsGetSockName(gone, reinterpret_cast<SOCKADDR*>(&a), &n), 0);
    WsCloseSocket(gone);

    client = WsSocket(WS_AF_INET, WS_SOCK_STREAM, 0);
    ASSERT_EQ(WSAAsyncSelect(client, &g_window, kMsg, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE), 0);
    EXPECT_EQ(WsConnect(client, reinterpret_cast<SOCKADDR*>(&a), sizeof a), SOCKET_ERROR);
    Expect(FD_CONNECT, WSAECONNREFUSED);
    ExpectQuiet();  // a failed connect ends there
    WsCloseSocket(client);
    client = INVALID_SOCKET;

    // A blocking connect meets the same refusal directly.
    SOCKET blocking = WsSocket(WS_AF_INET, WS_SOCK_STREAM, 0);
    EXPECT_EQ(WsConnect(blocking, reinterpret_cast<SOCKADDR*>(&a), sizeof a), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    WsCloseSocket(blocking);
}

TEST_F(WinsockTest, ClosedSocketsPostNothingMore)
{
    ConnectAsync(FD_READ | FD_CLOSE);
    ServerSends("abc");
    Expect(FD_READ);
    SOCKET old = client;
    WsCloseSocket(client);
    client = INVALID_SOCKET;
    WsSend(server, "def", 3, 0);  // may meet the reset of the unread close
    WsCloseSocket(server);
    server = INVALID_SOCKET;
    auto p = Next(200);
    EXPECT_FALSE(p && p->socket == old);
    uint32_t n = 0;
    EXPECT_EQ(WsIoctl(old, WS_FIONREAD, &n), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST_F(WinsockTest, AcceptIsPostedForEachWaitingConnection)
{
    client = listener;  // Expect() checks notifications of the listener
    ASSERT_EQ(WSAAsyncSelect(listener, &g_window, kMsg, FD_ACCEPT), 0);
    ExpectQuiet();
    SOCKET c1 = WsSocket(WS_AF_INET, WS_SOCK_STREAM, 0);
    SOCKADDR_IN a = Loopback(port);
    ASSERT_EQ(WsConnect(c1, reinterpret_cast<SOCKADDR*>(&a), sizeof a), 0);
    Expect(FD_ACCEPT);
    SOCKADDR_IN from{};
    int fromLength = sizeof from;
    SOCKET s1 = WsAccept(listener, reinterpret_cast<SOCKADDR*>(&from), &fromLength);
    ASSERT_NE(s1, INVALID_SOCKET);
    EXPECT_EQ(from.sin_addr.s_addr, WsInetAddr("127.0.0.1"));
    // The listener is non-blocking now: no second connection waits.
    EXPECT_EQ(WsAccept(listener, nullptr, nullptr), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    ExpectQuiet();
    client = INVALID_SOCKET;
    for (SOCKET s : {c1, s1}) WsCloseSocket(s);
}

namespace {
// Handles notifications as the socket window's dispatcher does: a read
// notice with nothing to read is dropped (no receive, so none re-enables
// it); otherwise everything waiting is read. Counts the closes of `watched`
// and returns when each has had one or after `ms` without any notification.
int DispatchUntilClosed(const std::vector<SOCKET>& watched, int ms = 3000)
{
    std::vector<bool> closed(watched.size(), false);
    int closes = 0;
    while (closes < int(watched.size())) {
        auto p = Next(ms);
        if (!p) break;
        if (p->event == FD_READ) {
            uint32_t waiting = 0;
            if (WsIoctl(p->socket, WS_FIONREAD, &waiting) != 0 || waiting == 0) continue;
            char buf[4096];
            while (WsRecv(p->socket, buf, sizeof buf, 0) > 0) {
            }
        } else if (p->event == FD_CLOSE) {
            for (size_t i = 0; i < watched.size(); ++i)
                if (watched[i] == p->socket && !closed[i]) {
                    closed[i] = true;
                    ++closes;
                }
        }
    }
    return closes;
}
}  // namespace

TEST_F(WinsockTest, EveryCloseOfThePeerReachesItsHandler)
{
    // Thousands of peers that close at once, in batches.
    constexpr int kBatches = 100, kBatch = 30;
    int lost = 0;
    for (int b = 0; b < kBatches; ++b) {
        std::vector<SOCKET> clients;
        for (int i = 0; i < kBatch; ++i) {
            ConnectAsync(FD_READ | FD_CLOSE);
            clients.push_back(client);
            WsCloseSocket(server);
        }
        lost += kBatch - DispatchUntilClosed(clients);
        for (SOCKET c : clients) WsCloseSocket(c);
        client = server = INVALID_SOCKET;
    }
    EXPECT_EQ(lost, 0) << "of " << kBatches * kBatch << " immediate closes";

    // Peers that send a few bytes and close, while a neighbour receives a
    // steady stream.
    ConnectAsync(FD_READ | FD_CLOSE);
    SOCKET neighbour = client, feeder = server;
    std::atomic<bool> stop{false};
    std::thread feed([&] {
        char chunk[512] = {};
        while (!stop) {
            WsSend(feeder, chunk, sizeof chunk, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    lost = 0;
    for (int b = 0; b < 40; ++b) {
        std::vector<SOCKET> clients, servers;
        for (int i = 0; i < 25; ++i) {
            ConnectAsync(FD_READ | FD_CLOSE);
            clients.push_back(client);
            servers.push_back(server);
        }
        for (SOCKET s : servers) {
            WsSend(s, "abc", 3, 0);
            WsCloseSocket(s);
        }
        lost += int(clients.size()) - DispatchUntilClosed(clients);
        for (SOCKET c : clients) WsCloseSocket(c);
        client = server = INVALID_SOCKET;
    }
    stop = true;
    feed.join();
    WsCloseSocket(neighbour);
    WsCloseSocket(feeder);
    EXPECT_EQ(lost, 0) << "of 1000 closes after a few bytes";
}

TEST_F(WinsockTest, ACloseAfterAReadNoticeWithNothingToReadArrives)
{
    // An urgent byte ahead of the stream makes the socket readable with
    // nothing counted to read: the read notice is dropped unanswered, as the
    // dispatcher drops it, and the peer's close must still come through.
    int peer = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(peer, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(peer, 1), 0);
    socklen_t len = sizeof a;
    ASSERT_EQ(::getsockname(peer, reinterpret_cast<sockaddr*>(&a), &len), 0);
    client = WsSocket(WS_AF_INET, WS_SOCK_STREAM, 0);
    ASSERT_EQ(WSAAsyncSelect(client, &g_window, kMsg, FD_READ | FD_CLOSE), 0);
    SOCKADDR_IN to = Loopback(ntohs(a.sin_port));
    WsConnect(client, reinterpret_cast<SOCKADDR*>(&to), sizeof to);
    int accepted = ::accept(peer, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    ::close(peer);
    ASSERT_EQ(::send(accepted, "!", 1, MSG_OOB), 1);
    ASSERT_EQ(::send(accepted, "z", 1, 0), 1);
    Expect(FD_READ);
    uint32_t waiting = 1;
    ASSERT_EQ(WsIoctl(client, WS_FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0u);
    ::close(accepted);
    Expect(FD_CLOSE);
}

namespace {
// Steps of a write-notice scenario on one loopback connection.
enum class Step {
    ConnectAsync,     // non-blocking connect while selected (read, write, close)
    ConnectBlocking,  // blocking connect, then selected (read, write, close)
    SendFits,         // a small send the socket takes whole
    FillUntilRefused, // sends until one is refused with WSAEWOULDBLOCK
    PeerDrains,       // the peer reads everything sent so far
    Reselect,         // the same selection again
    ExpectWrites,     // exactly `count` write notices, and then quiet
};
struct WriteStep {
    Step step;
    int count = 0;
};
struct WriteCase {
    const char* name;
    std::vector<WriteStep> steps;
};
}  // namespace

TEST_F(WinsockTest, WriteNoticesFollowWindowsRules)
{
    using S = Step;
    const WriteCase cases[] = {
        {"once after a non-blocking connect", {{S::ConnectAsync}, {S::ExpectWrites, 1}}},
        {"once when a connected socket is selected", {{S::ConnectBlocking}, {S::ExpectWrites, 1}}},
        {"not again after a send that fits",
         {{S::ConnectBlocking}, {S::ExpectWrites, 1}, {S::SendFits}, {S::SendFits}, {S::ExpectWrites, 0}}},
        {"again after a refused send once space frees",
         {{S::ConnectBlocking}, {S::ExpectWrites, 1}, {S::FillUntilRefused}, {S::ExpectWrites, 0},
          {S::PeerDrains}, {S::ExpectWrites, 1}, {S::SendFits}, {S::ExpectWrites, 0}}},
        {"selecting again on a writable socket posts one notice, not a stream",
         {{S::ConnectBlocking}, {S::ExpectWrites, 1}, {S::Reselect}, {S::ExpectWrites, 1}, {S::Reselect},
          {S::ExpectWrites, 1}}},
        {"selecting again on a full socket waits for space",
         {{S::ConnectBlocking}, {S::ExpectWrites, 1}, {S::FillUntilRefused}, {S::Reselect}, {S::ExpectWrites, 0},
          {S::PeerDrains}, {S::ExpectWrites, 1}}},
    };
    constexpr long kMask = FD_READ | FD_WRITE | FD_CLOSE;
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        long filled = 0;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const WriteStep& s = c.steps[i];
            switch (s.step) {
            case S::ConnectAsync:
                ConnectAsync(kMask);
                break;
            case S::ConnectBlocking: {
                client = WsSocket(WS_AF_INET, WS_SOCK_STREAM, 0);
                SOCKADDR_IN a = Loopback(port);
                ASSERT_EQ(WsConnect(client, reinterpret_cast<SOCKADDR*>(&a), sizeof a), 0);
                server = WsAccept(listener, nullptr, nullptr);
                ASSERT_NE(server, INVALID_SOCKET);
                ASSERT_EQ(WSAAsyncSelect(client, &g_window, kMsg, kMask), 0);
                break;
            }
            case S::SendFits:
                ASSERT_EQ(WsSend(client, "0123456789", 10, 0), 10);
                filled += 10;
                break;
            case S::FillUntilRefused: {
                std::vector<char> chunk(65536, 'x');
                for (;;) {
                    int n = WsSend(client, chunk.data(), int(chunk.size()), 0);
                    if (n == SOCKET_ERROR) {
                        ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
                        break;
                    }
                    filled += n;
                    ASSERT_LT(filled, 1L << 30);
                }
                break;
            }
            case S::PeerDrains: {
                std::vector<char> buf(65536);
                while (filled > 0) {
                    int n = WsRecv(server, buf.data(), int(buf.size()), 0);
                    ASSERT_GT(n, 0);
                    filled -= n;
                }
                break;
            }
            case S::Reselect:
                ASSERT_EQ(WSAAsyncSelect(client, &g_window, kMsg, kMask), 0);
                break;
            case S::ExpectWrites: {
                int writes = 0;
                // Wait long enough for the expected notices and for a
                // stream to show itself.
                while (auto p = Next(writes < s.count ? 3000 : 200)) {
                    ASSERT_EQ(p->socket, client);
                    if (p->event == FD_WRITE) ++writes;
                    if (writes > s.count + 10) break;
                }
                EXPECT_EQ(writes, s.count);
                break;
            }
            }
        }
        for (SOCKET* h : {&client, &server}) {
            if (*h != INVALID_SOCKET) WsCloseSocket(*h);
            *h = INVALID_SOCKET;
        }
        std::lock_guard<std::mutex> lock(g_mutex);
        g_posted.clear();
    }
}

// The owner of a datagram's sending socket: this process's socket is ours,
// a socket of another user is theirs, and what the table does not hold
// (another machine, a port nobody has) cannot be told.
TEST(Winsock, DatagramSendersAreTheirSocketsOwners)
{
    auto bound = [](uint32_t address, int* fd) {
        *fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(address);
        ::bind(*fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(*fd, reinterpret_cast<sockaddr*>(&a), &n);
        return a.sin_port;
    };
    auto from = [](uint32_t address, uint16_t port) {
        SOCKADDR_IN f{};
        f.sin_family = WS_AF_INET;
        f.sin_port = port;
        f.sin_addr.s_addr = htonl(address);
        return f;
    };
    int own = -1, wildcard = -1;
    const uint16_t ownPort = bound(INADDR_LOOPBACK, &own);
    const uint16_t anyPort = bound(INADDR_ANY, &wildcard);
    EXPECT_EQ(WsDatagramSenderUserId(from(INADDR_LOOPBACK, ownPort)), WsCurrentUserId());
    EXPECT_EQ(WsDatagramSenderUserId(from(INADDR_LOOPBACK, anyPort)), WsCurrentUserId());
    EXPECT_EQ(WsDatagramSenderUserId(from(0x0A000001u, ownPort)), -1);  // not this machine
    ::close(own);
    EXPECT_EQ(WsDatagramSenderUserId(from(INADDR_LOOPBACK, ownPort)), -1);  // gone
    ::close(wildcard);

    if (::geteuid() != 0) GTEST_SKIP() << "another user's socket needs root to make";
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    int hold[2];
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(1);
        int fd = -1;
        const uint16_t port = bound(INADDR_LOOPBACK, &fd);
        if (::write(report[1], &port, sizeof port) != sizeof port) _exit(1);
        ::close(hold[1]);
        char c;
        (void)!::read(hold[0], &c, 1);  // until the parent has looked
        _exit(0);
    }
    uint16_t theirs = 0;
    ASSERT_EQ(::read(report[0], &theirs, sizeof theirs), ssize_t(sizeof theirs));
    EXPECT_EQ(WsDatagramSenderUserId(from(INADDR_LOOPBACK, theirs)), 65534);
    ::close(hold[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : {report[0], report[1], hold[0]}) ::close(fd);
}
