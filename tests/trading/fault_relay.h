// A relay on loopback between the trading library and the exchange that
// can misbehave as a network and a broker do: fall silent both ways, hold
// the exchange's frames while still passing the client's on, close every
// link, slip bytes to the client, send the exchange's next frame of a type
// twice, and hand held frames over in reverse order. It accepts new links
// (a reconnection) whatever it is doing with the old ones.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FaultRelay {
public:
    explicit FaultRelay(int targetPort) : target(targetPort)
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::listen(listener, 8) == 0 && ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size) == 0)
            port = ntohs(a.sin_port);
        thread = std::thread([this] { Run(); });
    }
    ~FaultRelay()
    {
        stop = true;
        thread.join();
        for (Pair& p : pairs) Close(p);
        if (listener >= 0) ::close(listener);
    }
    FaultRelay(const FaultRelay&) = delete;
    FaultRelay& operator=(const FaultRelay&) = delete;

    int Port() const { return port; }
    // Nothing is read either way (what arrives waits in the sockets).
    void Silence(bool on) { silent = on; }
    // The exchange's frames are kept; the client's still go through. Off:
    // what was kept goes on, in order or reversed.
    void Hold(bool on, bool reversed = false)
    {
        std::lock_guard<std::mutex> guard(lock);
        holding = on;
        if (!on) releaseReversed = reversed, release = true;
    }
    // Frames of the exchange kept so far.
    size_t Held()
    {
        std::lock_guard<std::mutex> guard(lock);
        return held.size();
    }
    // Closes every link both ways.
    void CloseAll()
    {
        std::lock_guard<std::mutex> guard(lock);
        closeAll = true;
    }
    // Bytes sent to the client on every link, as if from the exchange.
    void Inject(const std::string& bytes)
    {
        std::lock_guard<std::mutex> guard(lock);
        injected += bytes;
    }
    // The exchange's next frame of this type is sent twice.
    void Duplicate(uint16_t type)
    {
        std::lock_guard<std::mutex> guard(lock);
        duplicateType = type;
    }
    int Accepted() const { return accepted; }

private:
    struct Pair {
        int client = -1, server = -1;
        std::string fromServer;  // bytes of a frame not yet whole
    };
    static void Close(Pair& p)
    {
        if (p.client >= 0) ::close(p.client);
        if (p.server >= 0) ::close(p.server);
        p.client = p.server = -1;
    }
    static bool SendAll(int fd, const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return true;
    }
    int Connect()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(target));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        if (fd >= 0) ::close(fd);
        return -1;
    }
    // Whole frames of the exchange go to the client, kept or doubled as asked.
    void FromServer(Pair& p)
    {
        for (;;) {
            if (p.fromServer.size() < 4) return;
            uint32_t length = 0;
            for (int k = 0; k < 4; ++k) length |= uint32_t(uint8_t(p.fromServer[size_t(k)])) << (8 * k);
            if (p.fromServer.size() < 4 + size_t(length)) return;
            const std::string frame = p.fromServer.substr(0, 4 + length);
            p.fromServer.erase(0, 4 + length);
            const uint16_t type = frame.size() >= 6 ? uint16_t(uint8_t(frame[4]) | uint8_t(frame[5]) << 8) : 0;
            std::lock_guard<std::mutex> guard(lock);
            if (holding) {
                held.push_back({p.client, frame});
                continue;
            }
            bool twice = duplicateType != 0 && type == duplicateType;
            if (twice) duplicateType = 0;
            if (!SendAll(p.client, frame) || (twice && !SendAll(p.client, frame))) return Close(p);
        }
    }
    void Run()
    {
        while (!stop) {
            {
                std::lock_guard<std::mutex> guard(lock);
                if (closeAll) {
                    for (Pair& p : pairs) Close(p);
                    held.clear();
                    closeAll = false;
                }
                if (!injected.empty()) {
                    for (Pair& p : pairs)
                        if (p.client >= 0) SendAll(p.client, injected);
                    injected.clear();
                }
                if (release) {
                    if (releaseReversed) std::reverse(held.begin(), held.end());
                    for (const auto& [fd, frame] : held)
                        for (Pair& p : pairs)
                            if (p.client == fd) SendAll(fd, frame);
                    held.clear();
                    release = false;
                }
            }
            pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [](const Pair& p) { return p.client < 0; }),
                        pairs.end());
            std::vector<pollfd> fds{{listener, POLLIN, 0}};
            if (!silent)
                for (const Pair& p : pairs) {
                    fds.push_back({p.client, POLLIN, 0});
                    fds.push_back({p.server, POLLIN, 0});
                }
            if (::poll(fds.data(), fds.size(), 10) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                const int t = c >= 0 ? Connect() : -1;
                if (t >= 0) {
                    pairs.push_back({c, t, {}});
                    ++accepted;
                } else if (c >= 0) {
                    ::close(c);
                }
            }
            for (size_t i = 1; i + 1 < fds.size(); i += 2) {
                Pair& p = pairs[(i - 1) / 2];
                char b[65536];
                if (p.client >= 0 && fds[i].revents) {
                    const ssize_t n = ::recv(p.client, b, sizeof b, 0);
                    if (n <= 0 || !SendAll(p.server, std::string(b, size_t(n)))) Close(p);
                }
                if (p.client >= 0 && fds[i + 1].revents) {
                    const ssize_t n = ::recv(p.server, b, sizeof b, 0);
                    if (n <= 0) {
                        Close(p);
                    } else {
                        p.fromServer.append(b, size_t(n));
                        FromServer(p);
                    }
                }
            }
        }
    }

    int target;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stop{false}, silent{false};
    std::atomic<int> accepted{0};
    std::mutex lock;
    bool holding = false, release = false, releaseReversed = false, closeAll = false;
    uint16_t duplicateType = 0;
    std::string injected;
    std::vector<std::pair<int, std::string>> held;
    std::vector<Pair> pairs;  // the relay thread's own
    std::thread thread;
};
