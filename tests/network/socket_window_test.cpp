// Sockets in asynchronous mode through the real socket window: notifications
// posted by the socket layer's watcher reach the handlers on this thread
// through the message loop.
#include "network/esock.h"
#include "network/socket_window.h"
#include "platform/windows/app.h"
#include "platform/testing.h"
#include "platform/net/winsock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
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
    SOCKET listener = WsSocket(WS_AF_INET, WS_SOCK_STREAM, 0);
    SOCKADDR_IN a{};
    a.sin_family = WS_AF_INET;
    a.sin_addr.s_addr = WsInetAddr("127.0.0.1");
    ASSERT_EQ(WsBind(listener, reinterpret_cast<SOCKADDR*>(&a), sizeof a), 0);
    ASSERT_EQ(WsListen(listener, 2), 0);
    int len = sizeof a;
    WsGetSockName(listener, reinterpret_cast<SOCKADDR*>(&a), &len);

    Collector client;
    ASSERT_TRUE(client.Create(WS_SOCK_STREAM, 0, WS_AF_INET));
    ASSERT_TRUE(client.Connect("127.0.0.1", WsNtohs(a.sin_port), nullptr));
    SOCKET peer = WsAccept(listener, nullptr, nullptr);
    ASSERT_NE(peer, INVALID_SOCKET);
    ASSERT_TRUE(client.SelectEvents(FD_READ | FD_WRITE | FD_CLOSE));

    WsSend(peer, "hello ", 6, 0);
    WsSend(peer, "world", 5, 0);
    WsCloseSocket(peer);
    ASSERT_TRUE(wintest::RunUntil([](void* c) { return static_cast<Collector*>(c)->closed; }, &client, 60000));
    EXPECT_EQ(client.data, "hello world");  // everything read before the close arrived
    client.Close();
    WsCloseSocket(listener);
}
