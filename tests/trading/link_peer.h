// The other end of the local trade link inside a test: a UDP socket of its
// own on 127.0.0.1 that builds the terminal's datagrams and waits for the
// program's; and the link started on a free port with a window that keeps
// the link's notifications.
#pragma once
#include "foundation/configure_mgr.h"
#include "foundation/mem_heap.h"
#include "platform/net/winsock.h"
#include "platform/testing.h"
#include "platform/windows/window.h"
#include "platform/windows/winmsg.h"
#include "trading/trade_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace link_peer {

using Bytes = std::vector<uint8_t>;
inline constexpr int kWaitMs = 20000;

inline Bytes Tagged(const char* tag, size_t size)
{
    Bytes d(size, 0);
    std::memcpy(d.data(), tag, 4);
    return d;
}
template <class T>
void Put(Bytes& d, size_t at, T v)
{
    std::memcpy(d.data() + at, &v, sizeof v);
}
inline void PutText(Bytes& d, size_t at, const std::string& text) { std::memcpy(d.data() + at, text.data(), text.size()); }
template <class T>
T Get(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline std::string Tag(const Bytes& d) { return d.size() < 4 ? std::string() : std::string(d.begin(), d.begin() + 4); }

inline Bytes Login(uint32_t pid)
{
    Bytes d = Tagged("LOG|", 8);
    Put(d, 4, pid);
    return d;
}
// A position row: side '0'/'1', price x 1000.
inline Bytes Position(uint16_t total, uint16_t index, const std::string& code, char side = '0', int32_t volume = 1,
                      int32_t price = 0, int32_t multiple = 10)
{
    Bytes d = Tagged("POS|", 68);
    Put(d, 4, total);
    Put(d, 6, index);
    PutText(d, 20, code);
    d[52] = uint8_t(side);
    Put(d, 56, volume);
    Put(d, 60, price);
    Put(d, 64, multiple);
    return d;
}
inline Bytes Order(uint16_t total, uint16_t index, const std::string& code, int32_t ref, int32_t price = 0)
{
    Bytes d = Tagged("ODR|", 72);
    Put(d, 4, total);
    Put(d, 6, index);
    PutText(d, 8, "SHFE");
    PutText(d, 20, code);
    Put(d, 52, ref);
    d[56] = '0';
    d[57] = '0';
    Put(d, 60, int32_t(1));
    Put(d, 68, price);
    return d;
}
inline Bytes Subscriptions(const std::vector<std::string>& codes)
{
    Bytes d = Tagged("SSB|", 4 + 44 * codes.size());
    for (size_t k = 0; k < codes.size(); ++k) PutText(d, 4 + 44 * k + 12, codes[k]);
    return d;
}
inline Bytes Pick(const std::string& code)
{
    Bytes d = Tagged("COD|", 66);
    PutText(d, 16, code);
    return d;
}

// A free UDP port of the loopback (free when asked).
inline uint16_t FreeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

inline bool WaitFor(const std::function<bool()>& done)
{
    std::function<bool()> f = done;
    return wintest::RunUntil([](void* c) { return (*static_cast<std::function<bool()>*>(c))(); }, &f, kWaitMs);
}

// Writes the port into the settings and starts the link; true once bound.
inline bool StartLink(HWND notify)
{
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(0x0202, &data) == 0;
    }();
    if (!started) return false;
    ConfigureMgr::Instance()->SetInt(7, "Parameter", "Linkport", FreeUdpPort());
    if (!StartTradeLink(notify)) return false;
    return WaitFor([] { return GetTradeLinkState().bound || !GetTradeLinkState().running; }) &&
           GetTradeLinkState().bound;
}

class Peer {
public:
    Peer()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~Peer() { ::close(fd); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    void Send(const Bytes& d) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(GetTradeLinkState().port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // The next datagram; empty when none came in time.
    Bytes Receive(int ms = kWaitMs) const
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return {};
        Bytes d(65536);
        const ssize_t n = ::recv(fd, d.data(), d.size(), 0);
        d.resize(n > 0 ? size_t(n) : 0);
        return d;
    }
    // The next datagram while the window messages run (the program's
    // answer may need its main window); empty when none came in time.
    Bytes Await() const
    {
        Bytes d;
        WaitFor([&] {
            if (d.empty()) d = Receive(0);
            return !d.empty();
        });
        return d;
    }
    // Sends the repeated login of the linked terminal and returns what came
    // before its answer: every datagram sent before it has been handled.
    std::vector<std::string> Sync(uint32_t pid) const
    {
        Send(Login(pid));
        std::vector<std::string> before;
        for (Bytes d = Receive(); !d.empty(); d = Receive()) {
            if (Tag(d) == "ACP|") return before;
            before.push_back(Tag(d));
        }
        ADD_FAILURE() << "no answer to the login";
        return before;
    }

    int fd = -1;
    uint16_t port = 0;
};

// The link's notifications as the main window receives them.
struct Notice {
    WPARAM what;
    std::string code;  // wParam 1: the trade code at offset 12
};
inline std::vector<Notice> notices;

inline LRESULT NoticeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != kTradeLinkMessage) return DefWindowProcA(hwnd, msg, wParam, lParam);
    Notice n{wParam, {}};
    if (wParam == kTradeLinkShowContract && lParam) {
        const char* bytes = reinterpret_cast<const char*>(lParam);
        n.code.assign(bytes + 12, strnlen(bytes + 12, 32));
        MemFree(reinterpret_cast<void*>(lParam));
    }
    notices.push_back(n);
    return 0;
}

inline HWND MakeNoticeWindow()
{
    static bool registered = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = NoticeProc;
        wc.lpszClassName = "TradeLinkNotices";
        return RegisterClassExA(&wc) != 0;
    }();
    return registered ? CreateWindowExA(0, "TradeLinkNotices", "link", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                        nullptr)
                      : nullptr;
}

inline int Count(WPARAM what)
{
    int n = 0;
    for (const Notice& x : notices) n += x.what == what;
    return n;
}

}  // namespace link_peer
