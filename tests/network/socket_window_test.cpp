// Sockets in asynchronous mode through the real socket window: this thread's
// loop watches their readiness, and the notifications reach the handlers
// through the message loop.
#include "network/esock.h"
#include "network/socket_window.h"
#include "platform/windows/app.h"
#include "platform/testing.h"
#include "platform/net/winsock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {
// Records what the handlers receive, so that a test can wait for it. OnRead takes at most 256
// bytes per call and leaves the rest for the next read notification; a result of zero or less adds
// nothing.
class Collector : public ESock {
public:
    void OnRead(int) override
    {
        char buf[256];
        int n = Recv(buf, sizeof buf, 0);
        if (n > 0) data.append(buf, size_t(n));
    }
    void OnWrite(int) override { ++writes; }
    void OnOob(int) override {}
    void OnAccept(int) override {}
    void OnConnect(int) override {}
    void OnClose(int) override { closed = true; }
    std::string data;
    int writes = 0;
    bool closed = false;
};

// A listening socket on a free loopback port; the port in network order.
SOCKET ListenOnLoopback(int backlog, uint16_t* port)
{
    SOCKET listener = WsSocket(WS_AF_INET, WS_SOCK_STREAM, 0);
    SOCKADDR_IN a{};
    a.sin_family = WS_AF_INET;
    a.sin_addr.s_addr = WsInetAddr("127.0.0.1");
    if (WsBind(listener, reinterpret_cast<SOCKADDR*>(&a), sizeof a) != 0 || WsListen(listener, backlog) != 0) {
        WsCloseSocket(listener);
        return INVALID_SOCKET;
    }
    int len = sizeof a;
    WsGetSockName(listener, reinterpret_cast<SOCKADDR*>(&a), &len);
    *port = a.sin_port;
    return listener;
}
}  // namespace

TEST(SocketWindow, DeliversReadAndCloseThroughTheMessageLoop)
{
    InitApplication(nullptr, nullptr);
    CreateSocketWindow();
    ASSERT_NE(GetSocketWindow(), nullptr);
    ESockWnd* first = GetSocketWindow();
    CreateSocketWindow();  // once only
    EXPECT_EQ(GetSocketWindow(), first);

    WSADATA wsa;
    WSAStartup(0x0202, &wsa);
    uint16_t port = 0;
    SOCKET listener = ListenOnLoopback(2, &port);
    ASSERT_NE(listener, INVALID_SOCKET);

    Collector client;
    ASSERT_TRUE(client.Create(WS_SOCK_STREAM, 0, WS_AF_INET));
    // One thread plays both ends: the listener's backlog lets the connection complete before
    // WsAccept is called. The port is kept in network order, so it is turned back for Connect.
    ASSERT_TRUE(client.Connect("127.0.0.1", WsNtohs(port), nullptr));
    SOCKET peer = WsAccept(listener, nullptr, nullptr);
    ASSERT_NE(peer, INVALID_SOCKET);
    ASSERT_TRUE(client.SelectEvents(FD_READ | FD_WRITE | FD_CLOSE));

    // Both sends and the close happen before the message loop runs, so data and close are waiting
    // together when it starts.
    WsSend(peer, "hello ", 6, 0);
    WsSend(peer, "world", 5, 0);
    WsCloseSocket(peer);
    // The wait ends on the close alone. Data delivered after it would be missing from the
    // comparison below.
    ASSERT_TRUE(wintest::RunUntil([](void* c) { return static_cast<Collector*>(c)->closed; }, &client, 60000));
    EXPECT_EQ(client.data, "hello world");  // everything read before the close arrived
    client.Close();
    WsCloseSocket(listener);
}

// Sixty sockets ready at once and a stream of small sends on one of them:
// every byte reaches its socket's handler, in order.
TEST(SocketWindow, ManySocketsReadyAtOnceAndAStreamAllArrive)
{
    InitApplication(nullptr, nullptr);
    CreateSocketWindow();
    WSADATA wsa;
    WSAStartup(0x0202, &wsa);
    uint16_t port = 0;
    SOCKET listener = ListenOnLoopback(128, &port);
    ASSERT_NE(listener, INVALID_SOCKET);

    const int count = 60;  // the socket table holds 64
    // Growing the vector moves only the pointers; each Collector stays at its address while its
    // socket is in use.
    std::vector<std::unique_ptr<Collector>> clients;
    std::vector<SOCKET> peers;
    for (int i = 0; i < count; ++i) {
        clients.push_back(std::make_unique<Collector>());
        ASSERT_TRUE(clients.back()->Create(WS_SOCK_STREAM, 0, WS_AF_INET));
        ASSERT_TRUE(clients.back()->Connect("127.0.0.1", WsNtohs(port), nullptr));
        // Accepting right after each connect pairs peers[i] with clients[i], which the checks by
        // index rely on.
        peers.push_back(WsAccept(listener, nullptr, nullptr));
        ASSERT_NE(peers.back(), INVALID_SOCKET);
        ASSERT_TRUE(clients.back()->SelectEvents(FD_READ | FD_CLOSE));
    }
    // Each socket gets its own number as text, so bytes handed to the wrong handler show up in the
    // comparison.
    for (int i = 0; i < count; ++i) {
        const std::string text = std::to_string(i);
        ASSERT_EQ(WsSend(peers[size_t(i)], text.data(), int(text.size()), 0), int(text.size()));
    }
    std::string stream;
    // The numbers 0 to 1999 with their commas make 8890 bytes, sent as 1270 pieces of 7. At 256
    // bytes a read, the first client needs at least 35 reads. Nothing is read until the loop below
    // runs, so the stream must fit in the socket buffers; a much longer one could block this
    // thread in WsSend.
    for (int i = 0; i < 2000; ++i) stream += std::to_string(i) + ",";
    for (size_t at = 0; at < stream.size(); at += 7) {
        const int n = int(std::min<size_t>(7, stream.size() - at));
        ASSERT_EQ(WsSend(peers[0], stream.data() + at, n, 0), n);
    }
    // The condition takes a single void*, so its lambda cannot capture; this struct carries what
    // it needs.
    struct Ctx {
        std::vector<std::unique_ptr<Collector>>* clients;
        size_t streamSize;
    } ctx{&clients, stream.size()};
    ASSERT_TRUE(wintest::RunUntil(
        [](void* p) {
            auto* c = static_cast<Ctx*>(p);
            // The extra 1 is the "0" sent to the first socket before the stream, 8891 bytes in
            // all. For the others any data is enough to end the wait; the exact text is compared
            // afterwards.
            if ((*c->clients)[0]->data.size() < 1 + c->streamSize) return false;
            for (size_t i = 1; i < c->clients->size(); ++i)
                if ((*c->clients)[i]->data.empty()) return false;
            return true;
        },
        &ctx, 60000));
    EXPECT_EQ(clients[0]->data, "0" + stream);
    for (int i = 1; i < count; ++i) EXPECT_EQ(clients[size_t(i)]->data, std::to_string(i));
    for (auto& c : clients) c->Close();
    for (SOCKET p : peers) WsCloseSocket(p);
    WsCloseSocket(listener);
}
