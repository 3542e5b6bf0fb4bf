// Socket objects, their table and event queue, blocking calls abandoned from
// another thread, and frame assembly fed by real loopback reads. The test
// thread plays the user-interface thread: notifications posted by the socket
// layer are queued here and handed to the socket window's handling.
#include "network/esock.h"
#include "network/frame_format.h"
#include "platform/system/clock.h"
#include "platform/net/winsock.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Note {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::mutex g_mutex;
std::condition_variable g_cv;
std::deque<Note> g_notes;
int g_window;  // stands for the socket window

bool QueuingPoster(void* target, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (target != &g_window) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_notes.push_back({message, wParam, lParam});
    g_cv.notify_all();
    return true;
}

// Runs the "message loop" until `done` holds or `ms` have passed. Every wait
// here ends on loopback traffic that only a fault withholds: the cap is one a
// loaded machine never needs.
bool Pump(const std::function<bool()>& done, DWORD ms = testing_support::kFaultOnlyMs)
{
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms) return false;
        Note n{};
        {
            std::unique_lock<std::mutex> lock(g_mutex);
            if (g_notes.empty()) {
                lock.unlock();
                Sleep(2);
                continue;
            }
            n = g_notes.front();
            g_notes.pop_front();
        }
        OnSocketNotification(n.message, n.wParam, n.lParam);
    }
    return true;
}

// Records every handler call as "<event letter><error>".
class Probe : public ESock {
public:
    void OnRead(int e) override { Note('R', e); }
    void OnWrite(int e) override { Note('W', e); }
    void OnOob(int e) override { Note('O', e); }
    void OnAccept(int e) override { Note('A', e); }
    void OnConnect(int e) override { Note('C', e); }
    void OnClose(int e) override { Note('X', e); }
    std::vector<std::string> calls;
    std::function<void(char)> during;  // runs inside a handler

protected:
    void Note(char c, int e)
    {
        calls.push_back(std::string(1, c) + std::to_string(e));
        if (during) during(c);
    }
};

SOCKADDR_IN Loopback(uint16_t port)
{
    SOCKADDR_IN a{};
    a.sin_family = WS_AF_INET;
    a.sin_port = WsHtons(port);
    a.sin_addr.s_addr = WsInetAddr("127.0.0.1");
    return a;
}

// A listening socket of the test on 127.0.0.1.
struct Listener {
    explicit Listener(int backlog = 4)
    {
        WSADATA data;
        WSAStartup(0x0202, &data);
        s = WsSocket(WS_AF_INET, WS_SOCK_STREAM, 0);
        SOCKADDR_IN a = Loopback(0);
        EXPECT_EQ(WsBind(s, reinterpret_cast<SOCKADDR*>(&a), sizeof a), 0);
        EXPECT_EQ(WsListen(s, backlog), 0);
        int n = sizeof a;
        WsGetSockName(s, reinterpret_cast<SOCKADDR*>(&a), &n);
        port = WsNtohs(a.sin_port);
    }
    ~Listener() { WsCloseSocket(s); }
    SOCKET Accept() { return WsAccept(s, nullptr, nullptr); }
    SOCKET s;
    uint16_t port;
};

LPARAM Event(long event, int error = 0) { return WSAMAKESELECTREPLY(event, error); }

class ESockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WsSetNotifyPoster(QueuingPoster);
        SetSocketWindowTarget(&g_window);
    }
    void TearDown() override
    {
        WsSetNotifyPoster(nullptr);
        SetSocketWindowTarget(nullptr);
        std::lock_guard<std::mutex> lock(g_mutex);
        g_notes.clear();
    }
};

}  // namespace

TEST_F(ESockTest, CreateNeedsTheSocketWindow)
{
    SetSocketWindowTarget(nullptr);
    Probe p;
    EXPECT_FALSE(p.Create(WS_SOCK_STREAM, 0, WS_AF_INET));
    EXPECT_EQ(p.GetHandle(), INVALID_SOCKET);
    EXPECT_EQ(SocketTableCount(), 0);
    // With the window it succeeds, starting the socket library itself when
    // nothing in the process has started it yet.
    SetSocketWindowTarget(&g_window);
    EXPECT_TRUE(p.Create(WS_SOCK_STREAM, 0, WS_AF_INET));
    EXPECT_NE(p.GetHandle(), INVALID_SOCKET);
    EXPECT_EQ(FindSocketObject(p.GetHandle()), &p);
}

TEST_F(ESockTest, TableHoldsSixtyFourInRegistrationOrder)
{
    std::vector<std::unique_ptr<Probe>> probes;
    for (int i = 0; i < kMaxSocketObjects; ++i) {
        probes.push_back(std::make_unique<Probe>());
        ASSERT_TRUE(probes.back()->Create()) << "socket " << i + 1;
    }
    Probe extra;
    EXPECT_FALSE(extra.Create());
    EXPECT_EQ(extra.GetHandle(), INVALID_SOCKET);

    // Closing one in the middle keeps the others in their order.
    SOCKET closed = probes[20]->GetHandle();
    probes[20]->Close();
    EXPECT_EQ(probes[20]->GetHandle(), INVALID_SOCKET);
    ASSERT_EQ(SocketTableCount(), 63);
    for (int i = 0, j = 0; i < kMaxSocketObjects; ++i) {
        if (i == 20) continue;
        EXPECT_EQ(SocketTableEntry(j++), probes[size_t(i)].get()) << "entry " << j - 1;
    }
    EXPECT_TRUE(extra.Create());
    EXPECT_EQ(SocketTableEntry(63), &extra);

    // Each still receives its own events; the closed one's are dropped.
    for (auto& p : probes) DispatchSocketEvent(p->GetHandle(), Event(FD_WRITE));
    DispatchSocketEvent(closed, Event(FD_CLOSE));
    for (size_t i = 0; i < probes.size(); ++i)
        EXPECT_EQ(probes[i]->calls, i == 20 ? std::vector<std::string>{} : std::vector<std::string>{"W0"});

    // The table order follows deletion too: the destructor closes.
    probes.erase(probes.begin());
    EXPECT_EQ(SocketTableEntry(0), probes[0].get());
    EXPECT_EQ(SocketTableCount(), 63);
}

TEST_F(ESockTest, ReadNoticeWithoutBytesCallsNothingUnlessItCarriesAnError)
{
    Listener peer;
    Probe p;
    ASSERT_TRUE(p.Create());
    ASSERT_TRUE(p.Connect("127.0.0.1", peer.port, nullptr));
    SOCKET server = peer.Accept();
    ASSERT_NE(server, INVALID_SOCKET);

    struct Case {
        const char* what;
        int bytes;
        int error;
        std::vector<std::string> calls;
    } cases[] = {
        {"no bytes, no error", 0, 0, {}},
        {"no bytes, an error", 0, WSAECONNRESET, {"R10054"}},
        {"bytes waiting", 5, 0, {"R0"}},
    };
    for (const Case& c : cases) {
        p.calls.clear();
        if (c.bytes) {
            ASSERT_EQ(WsSend(server, "hello", c.bytes, 0), c.bytes);
            uint32_t waiting = 0;
            for (int i = 0; i < 200 && waiting == 0; ++i) {
                p.IoControl(WS_FIONREAD, &waiting);
                Sleep(5);
            }
        }
        DispatchSocketEvent(p.GetHandle(), Event(FD_READ, c.error));
        EXPECT_EQ(p.calls, c.calls) << c.what;
    }
    // Nothing when both the socket and the notice are 0; unknown events are ignored.
    DispatchSocketEvent(0, 0);
    DispatchSocketEvent(p.GetHandle(), Event(64));
    EXPECT_EQ(p.calls, std::vector<std::string>{"R0"});
    WsCloseSocket(server);
}

TEST_F(ESockTest, NestedDrainLeavesDeliveryToTheOuterDrain)
{
    Probe a;
    ASSERT_TRUE(a.Create());
    int depth = 0, deepest = 0;
    a.during = [&](char c) {
        ++depth;
        deepest = std::max(deepest, depth);
        if (c == 'W') {
            // A nested message loop inside the handler receives two more
            // notifications; they must wait for this handler to return.
            OnSocketNotification(kSocketNotifyMessage, WPARAM(a.GetHandle()), Event(FD_READ, WSAECONNRESET));
            OnSocketNotification(kSocketNotifyMessage, WPARAM(a.GetHandle()), Event(FD_CLOSE));
            EXPECT_EQ(a.calls, std::vector<std::string>{"W0"});
            EXPECT_EQ(PendingSocketEvents(), 2);
        }
        --depth;
    };
    OnSocketNotification(kSocketNotifyMessage, WPARAM(a.GetHandle()), Event(FD_WRITE));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(a.calls, (std::vector<std::string>{"W0", "R10054", "X0"}));
    EXPECT_EQ(PendingSocketEvents(), 0);
    // Other messages at the socket window are not socket notices.
    OnSocketNotification(kSocketNotifyMessage + 1, WPARAM(a.GetHandle()), Event(FD_WRITE));
    EXPECT_EQ(a.calls.size(), 3u);
}

TEST_F(ESockTest, FullQueueMergesPerSocketAndKeepsEveryClose)
{
    Probe a, b, gone;
    ASSERT_TRUE(a.Create());
    ASSERT_TRUE(b.Create());
    ASSERT_TRUE(gone.Create());
    SOCKET goneHandle = gone.GetHandle();
    gone.Close();
    for (int i = 0; i < kMaxSocketEvents; ++i)
        QueueSocketEvent(kSocketNotifyMessage, WPARAM(a.GetHandle()), Event(FD_WRITE));
    // The queue is full now; none of these may be lost.
    QueueSocketEvent(kSocketNotifyMessage, WPARAM(b.GetHandle()), Event(FD_WRITE));
    QueueSocketEvent(kSocketNotifyMessage, WPARAM(b.GetHandle()), Event(FD_WRITE));
    QueueSocketEvent(kSocketNotifyMessage, WPARAM(b.GetHandle()), Event(FD_CLOSE, WSAECONNRESET));
    QueueSocketEvent(kSocketNotifyMessage, WPARAM(a.GetHandle()), Event(FD_CLOSE));
    QueueSocketEvent(kSocketNotifyMessage, WPARAM(goneHandle), Event(FD_CLOSE));  // closed: dropped
    EXPECT_EQ(PendingSocketEvents(), kMaxSocketEvents + 3);
    DrainSocketEvents();
    EXPECT_EQ(a.calls.size(), size_t(kMaxSocketEvents) + 1);
    EXPECT_EQ(a.calls.back(), "X0");
    EXPECT_EQ(b.calls, (std::vector<std::string>{"W0", "X10054"}));
    EXPECT_EQ(PendingSocketEvents(), 0);
}

TEST_F(ESockTest, UnresolvableNameCostsThreeLookupsAndGivesEinval)
{
    // The pauses are counted, not waited out; the closing one closes the
    // socket from another thread.
    static std::vector<DWORD> pauses;
    static size_t closeAt;
    static Probe* closing;
    pauses.clear();
    closeAt = 0;
    ESockLookupPause = [](DWORD ms) {
        pauses.push_back(ms);
        if (pauses.size() == closeAt) std::thread([] { closing->Close(); }).join();
    };
    struct Unhook {
        ~Unhook() { ESockLookupPause = Sleep; }
    } unhook;
    Probe p;
    closing = &p;
    ASSERT_TRUE(p.Create());
    uint32_t address = 12345;
    EXPECT_FALSE(p.Connect("no-such-host.invalid", 80, &address));
    EXPECT_EQ(GetSocketError(), WSAEINVAL);
    EXPECT_EQ(address, 12345u);  // nothing stored
    // Two half-second waits, in 50 ms steps, separate the three look-ups.
    EXPECT_EQ(pauses, std::vector<DWORD>(20, 50));

    // Closing the socket from another thread ends the waits at once.
    pauses.clear();
    closeAt = 3;
    EXPECT_FALSE(p.Connect("no-such-host.invalid", 80, nullptr));
    EXPECT_EQ(GetSocketError(), WSAEINTR);
    EXPECT_EQ(pauses.size(), 3u) << "no step after the close";
}

TEST_F(ESockTest, DottedAddressConnectsAndReportsTheAddress)
{
    Listener peer;
    Probe p;
    ASSERT_TRUE(p.Create());
    uint32_t address = 0;
    ASSERT_TRUE(p.Connect("127.0.0.1", peer.port, &address));
    EXPECT_EQ(address, WsInetAddr("127.0.0.1"));
    SOCKET server = peer.Accept();
    ASSERT_EQ(p.Send("ping", 4, 0), 4);
    char buf[8] = {};
    EXPECT_EQ(WsRecv(server, buf, sizeof buf, 0), 4);
    EXPECT_STREQ(buf, "ping");
    WsCloseSocket(server);
}

// A thread blocked in connect or recv is released when another thread closes
// the socket object.
TEST_F(ESockTest, CloseFromAnotherThreadReleasesBlockedCalls)
{
    struct Case {
        const char* what;
        bool connectBlocks;
    } cases[] = {{"connect", true}, {"recv", false}};
    for (const Case& c : cases) {
        // A listener whose backlog is full: further connections wait unanswered.
        Listener peer(0);
        std::vector<SOCKET> fillers;
        SOCKET server = INVALID_SOCKET;
        Probe p;
        ASSERT_TRUE(p.Create());
        if (c.connectBlocks) {
            for (int i = 0; i < 3; ++i) {
                SOCKET f = WsSocket(WS_AF_INET, WS_SOCK_STREAM, 0);
                uint32_t on = 1;
                WsIoctl(f, WS_FIONBIO, &on);
                SOCKADDR_IN a = Loopback(peer.port);
                WsConnect(f, reinterpret_cast<SOCKADDR*>(&a), sizeof a);
                fillers.push_back(f);
            }
            Sleep(100);
        } else {
            ASSERT_TRUE(p.Connect("127.0.0.1", peer.port, nullptr));
            server = peer.Accept();
        }
        std::atomic<bool> returned{false};
        bool result = true;
        std::thread owner([&] {
            char buf[16];
            result = c.connectBlocks ? p.Connect("127.0.0.1", peer.port, nullptr) : p.Recv(buf, sizeof buf, 0) > 0;
            returned = true;
        });
        Sleep(300);
        EXPECT_FALSE(returned) << c.what << " did not block";
        p.Close();
        // Released by the close: waited for, however slow the machine.
        for (int i = 0; i < 60000 && !returned; ++i) Sleep(1);
        EXPECT_TRUE(returned) << c.what << " still blocked a minute after the close";
        owner.join();
        EXPECT_FALSE(result) << c.what;
        for (SOCKET f : fillers) WsCloseSocket(f);
        if (server != INVALID_SOCKET) WsCloseSocket(server);
    }
}

namespace {
std::vector<uint8_t> Frame(uint8_t type, const std::string& body, char marker = '&', int length = -1)
{
    NetFrameHeader h{};
    h.marker = uint8_t(marker);
    h.type = type;
    h.packetCount = 1;
    h.bodyLength = uint16_t(length < 0 ? int(body.size()) : length);
    std::vector<uint8_t> out(kFrameHeadSize);
    std::memcpy(out.data(), &h, kFrameHeadSize);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A client as the servers' clients are built: its read handler feeds the
// frame assembler from Recv and fails the connection on a bad frame.
class FramedClient : public Probe {
public:
    FramedClient()
        : assembler(FrameAssembler::Peer::InfoServer, [this](const NetFrameHeader& h, const uint8_t* b, int n) {
              frames.push_back(std::to_string(h.type) + ":" + std::string(reinterpret_cast<const char*>(b), size_t(n)));
              return 0;
          })
    {
    }
    void OnRead(int error) override
    {
        Probe::OnRead(error);
        int n = Recv(assembler.ReceiveSpace(), assembler.ReceiveRoom(), 0);
        if (n <= 0) return;
        ++reads;
        assembler.Received(n);
        if (!assembler.Assemble()) Close();
    }
    FrameAssembler assembler;
    std::vector<std::string> frames;
    int reads = 0;
};
}  // namespace

TEST_F(ESockTest, FramesAssembleFromLoopbackReads)
{
    using Bytes = std::vector<uint8_t>;
    auto cat = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    Bytes one = Frame(7, "first body");
    Bytes two = Frame(9, "second");
    struct Case {
        const char* what;
        std::vector<Bytes> sends;  // each waits until the client has read the one before
        std::vector<std::string> frames;
        bool fails;
    } cases[] = {
        {"two frames in one read", {cat(one, two)}, {"7:first body", "9:second"}, false},
        {"head split over reads", {Bytes(one.begin(), one.begin() + 4), Bytes(one.begin() + 4, one.end())},
         {"7:first body"}, false},
        {"body split over reads", {Bytes(one.begin(), one.begin() + 13), Bytes(one.begin() + 13, one.end())},
         {"7:first body"}, false},
        {"bad marker", {cat(Frame(1, "x", '$'), one)}, {}, true},
        {"over-long body", {Frame(1, "", '&', kMaxBody + 1)}, {}, true},
    };
    for (const Case& c : cases) {
        Listener peer;
        FramedClient client;
        ASSERT_TRUE(client.Create());
        ASSERT_TRUE(client.Connect("127.0.0.1", peer.port, nullptr));
        SOCKET server = peer.Accept();
        ASSERT_TRUE(client.SelectEvents(kClientSocketEvents));
        for (const Bytes& b : c.sends) {
            int before = client.reads;
            ASSERT_EQ(WsSend(server, b.data(), int(b.size()), 0), int(b.size()));
            EXPECT_TRUE(Pump([&] { return client.reads > before; })) << c.what;
        }
        if (c.fails) {
            EXPECT_TRUE(Pump([&] { return client.GetHandle() == INVALID_SOCKET; })) << c.what;
            // The peer sees the connection end.
            char buf[64];
            int n;
            while ((n = WsRecv(server, buf, sizeof buf, 0)) > 0) {
            }
            EXPECT_LE(n, 0) << c.what;
        } else {
            EXPECT_TRUE(Pump([&] { return client.frames.size() >= c.frames.size(); })) << c.what;
            EXPECT_EQ(client.GetHandle() != INVALID_SOCKET, true) << c.what;
        }
        EXPECT_EQ(client.frames, c.frames) << c.what;
        EXPECT_EQ(client.reads, int(c.sends.size())) << c.what;

        // The peer closing reaches the client's close handler after the data.
        if (!c.fails) {
            WsCloseSocket(server);
            EXPECT_TRUE(Pump([&] { return !client.calls.empty() && client.calls.back() == "X0"; })) << c.what;
        } else {
            WsCloseSocket(server);
        }
    }
}
