#include "platform/net/winsock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// A blocked call looks at its socket's close flag at least this often, so a
// close from another thread releases it within this time even where the
// kernel does not wake it.
constexpr int kWaitSliceMs = 20;

thread_local int t_lastError = 0;

void SetError(int e) { t_lastError = e; }

int FromErrno(int e)
{
    switch (e) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAENOTSOCK;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEWOULDBLOCK;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    case EPIPE: return WSAESHUTDOWN;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH:
    case EHOSTDOWN: return WSAEHOSTUNREACH;
    default: return WSASYSCALLFAILURE;
    }
}

void SetErrno() { SetError(FromErrno(errno)); }

struct Sock {
    SOCKET handle = INVALID_SOCKET;
    int fd = -1;
    int type = 0;
    std::atomic<bool> closed{false};  // closed by WsCloseSocket
    int users = 0;                    // calls using fd
    std::atomic<bool> nonBlocking{false};  // the caller's mode; the descriptor is always O_NONBLOCK
    bool listening = false;
    bool connecting = false;  // a non-blocking connect is under way
    bool connected = false;
    int lastError = 0;  // last error a receive met, reported with FD_CLOSE
    // Asynchronous selection.
    void* target = nullptr;
    UINT message = 0;
    long mask = 0;
    long armed = 0;
    bool parked = false;         // hung up with unread data; waits for the next receive
    bool closeNotified = false;  // FD_CLOSE (or a failed FD_CONNECT) went out
    uint64_t serial = 0;         // counts selections
    // The watcher's registration of fd: the events last given, and whether
    // they are still enabled (a reported event disables them until given
    // again).
    bool registered = false;
    bool enabled = false;
    short watching = 0;
    uint64_t watchingSerial = 0;
    uint32_t registration = 0;  // counts registrations; an event names its own
    // Calls that re-enabled notices, and their count at the registration: a
    // receive after it may have emptied the socket the event reported.
    uint64_t rearms = 0;
    uint64_t rearmsSeen = 0;
};
using SockPtr = std::shared_ptr<Sock>;

struct Note {
    void* target;
    UINT message;
    SOCKET handle;
    LPARAM lParam;
};

struct Layer {
    std::mutex mutex;
    std::unordered_map<SOCKET, SockPtr> sockets;
    SOCKET lastHandle = 0;
    int started = 0;
    WsNotifyPoster poster = nullptr;
    WsReadinessHost host = nullptr;  // goes with the poster
    bool watcherRunning = false;
    int epollFd = -1;
};

// Never destroyed: sockets may still be closed by static destructors, and the
// watcher thread may be waiting in poll() when the process ends.
Layer& L()
{
    static Layer* layer = new Layer;
    return *layer;
}

// Closes the descriptor, leaving the watcher's set first. Called under the
// layer's lock.
void CloseFdLocked(Sock& s)
{
    if (s.registered) ::epoll_ctl(L().epollFd, EPOLL_CTL_DEL, s.fd, nullptr);
    s.registered = s.enabled = false;
    ::close(s.fd);
    s.fd = -1;
}

// Closes the descriptor once the socket is closed and no call uses it.
// Called under the layer's lock.
void ReleaseLocked(Sock& s)
{
    if (--s.users == 0 && s.closed && s.fd >= 0) CloseFdLocked(s);
}

short Interest(const Sock& s);

// Gives the watcher's set what the socket waits for now. Each registration
// reports once (then waits to be given again), so the thread that re-enables
// a notice registers it itself, without waking the watcher. The event names
// the handle and the registration, so one reported after a close, a new
// selection or a new registration is known as stale. Called under the
// layer's lock.
void WatchLocked(Sock& s)
{
    Layer& l = L();
    if (l.epollFd < 0 || s.fd < 0) return;
    const short ev = s.closed ? 0 : Interest(s);
    if (ev == 0) {
        if (s.registered) ::epoll_ctl(l.epollFd, EPOLL_CTL_DEL, s.fd, nullptr);
        s.registered = s.enabled = false;
        s.watching = 0;
        return;
    }
    if (s.registered && s.enabled && s.watching == ev && s.watchingSerial == s.serial) return;
    epoll_event e{};
    e.events = uint32_t(ev) | EPOLLONESHOT;
    e.data.u64 = uint64_t(uint32_t(s.handle)) << 32 | ++s.registration;
    if (::epoll_ctl(l.epollFd, s.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, s.fd, &e) != 0) return;
    s.registered = s.enabled = true;
    s.watching = ev;
    s.watchingSerial = s.serial;
    s.rearmsSeen = s.rearms;
}

// The socket of a handle for the length of one call.
class Use {
public:
    explicit Use(SOCKET h)
    {
        Layer& l = L();
        std::lock_guard<std::mutex> lock(l.mutex);
        auto it = l.sockets.find(h);
        if (it == l.sockets.end()) {
            SetError(WSAENOTSOCK);
            return;
        }
        sock = it->second;
        ++sock->users;
    }
    ~Use()
    {
        if (!sock) return;
        Layer& l = L();
        std::lock_guard<std::mutex> lock(l.mutex);
        ReleaseLocked(*sock);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    explicit operator bool() const { return sock != nullptr; }
    Sock* operator->() const { return sock.get(); }
    Sock& operator*() const { return *sock; }

private:
    SockPtr sock;
};

// Re-enables events after the call that Windows treats as their re-enabling
// function, in the watcher's set; a receive after the first of a burst finds
// the read event armed already and the set unchanged.
void Rearm(Sock& s, long events)
{
    Layer& l = L();
    std::lock_guard<std::mutex> lock(l.mutex);
    ++s.rearms;
    const bool changed = (s.armed & events) != events || s.parked;
    s.armed |= events;
    s.parked = false;
    if (changed && (s.mask & events)) WatchLocked(s);
}

// Waits until the descriptor is ready for `events`; false (WSAEINTR) when the
// socket was closed meanwhile.
bool WaitReady(Sock& s, short events)
{
    for (;;) {
        if (s.closed) {
            SetError(WSAEINTR);
            return false;
        }
        pollfd p{s.fd, events, 0};
        int r = ::poll(&p, 1, kWaitSliceMs);
        if (s.closed) {
            SetError(WSAEINTR);
            return false;
        }
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) {
            SetErrno();
            return false;
        }
    }
}

int PendingBytes(int fd)
{
    int n = 0;
    if (::ioctl(fd, FIONREAD, &n) != 0) return 0;
    return n;
}

// The pending error of the descriptor as a WSA number (and clears it).
int TakeSoError(int fd)
{
    int e = 0;
    socklen_t len = sizeof e;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &e, &len) != 0) return FromErrno(errno);
    return FromErrno(e);
}

bool ToSockaddr(const SOCKADDR* address, int length, sockaddr_in* out)
{
    if (!address || length < int(sizeof(SOCKADDR_IN))) {
        SetError(WSAEFAULT);
        return false;
    }
    SOCKADDR_IN in;
    std::memcpy(&in, address, sizeof in);
    if (in.sin_family != WS_AF_INET) {
        SetError(WSAEAFNOSUPPORT);
        return false;
    }
    std::memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    out->sin_port = in.sin_port;
    out->sin_addr.s_addr = in.sin_addr.s_addr;
    return true;
}

// Stores a POSIX IPv4 address as SOCKADDR_IN; the length in/out as accept().
void FromSockaddr(const sockaddr_storage& from, SOCKADDR* address, int* length)
{
    if (!address || !length) return;
    SOCKADDR_IN out{};
    if (from.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(from);
        out.sin_family = WS_AF_INET;
        out.sin_port = in.sin_port;
        out.sin_addr.s_addr = in.sin_addr.s_addr;
    }
    int n = *length < int(sizeof out) ? *length : int(sizeof out);
    if (n > 0) std::memcpy(address, &out, size_t(n));
    *length = int(sizeof out);
}

SOCKET RegisterLocked(Layer& l, int fd, int type)
{
    auto s = std::make_shared<Sock>();
    s->fd = fd;
    s->type = type;
    // Handles count up and skip live ones, so a closed handle's number comes
    // back only after about two thousand million sockets.
    do {
        l.lastHandle = l.lastHandle == INT_MAX ? 1 : l.lastHandle + 1;
    } while (l.sockets.count(l.lastHandle));
    s->handle = l.lastHandle;
    l.sockets[s->handle] = s;
    return s->handle;
}

// ---- The watcher thread: readiness of asynchronously selected sockets ----

short Interest(const Sock& s)
{
    if (s.closed || s.fd < 0 || s.mask == 0 || s.closeNotified || s.parked) return 0;
    long a = s.armed & s.mask;
    if (s.connecting) return POLLOUT;
    if (s.listening) return (a & FD_ACCEPT) ? POLLIN : 0;
    short ev = 0;
    if (s.type == SOCK_DGRAM) {
        if (a & FD_READ) ev |= POLLIN;
        if (a & FD_WRITE) ev |= POLLOUT;
        return ev;
    }
    if (!s.connected) return 0;  // an unconnected stream reports a hang-up
    // While an FD_READ waits for its receive, the hang-up is still watched:
    // a read notice may have gone out with nothing to read (readable before
    // the peer's close had fully arrived), and its receive may never come.
    // Evaluate parks a hang-up behind unread data, so FD_CLOSE never
    // overtakes it.
    if (a & FD_READ) ev |= POLLIN | POLLRDHUP;
    else if (s.mask & FD_CLOSE) ev |= POLLRDHUP;
    if (a & FD_WRITE) ev |= POLLOUT;
    return ev;
}

void Evaluate(Sock& s, short revents, std::vector<Note>& notes)
{
    auto post = [&](long event, int error) {
        s.armed &= ~event;
        if (s.mask & event) notes.push_back({s.target, s.message, s.handle, WSAMAKESELECTREPLY(event, error)});
    };
    if (revents == 0) return;
    if (s.connecting) {
        if (!(revents & (POLLOUT | POLLERR | POLLHUP))) return;
        int err = TakeSoError(s.fd);
        if (err == 0 && !(revents & POLLOUT)) err = WSAECONNREFUSED;
        s.connecting = false;
        post(FD_CONNECT, err);
        if (err) s.closeNotified = true;  // a failed connect ends the notifications
        else s.connected = true;
        return;
    }
    if (s.listening) {
        if (revents & POLLERR) TakeSoError(s.fd);
        if (revents & POLLIN) post(FD_ACCEPT, 0);
        return;
    }
    if (s.type == SOCK_DGRAM) {
        if (revents & POLLERR) TakeSoError(s.fd);  // an earlier datagram's ICMP error
        if ((revents & POLLIN) && (s.armed & FD_READ)) post(FD_READ, 0);
        if ((revents & POLLOUT) && (s.armed & FD_WRITE)) post(FD_WRITE, 0);
        return;
    }
    bool hup = revents & (POLLRDHUP | POLLHUP | POLLERR);
    if ((revents & POLLOUT) && !(revents & (POLLHUP | POLLERR)) && (s.armed & FD_WRITE)) post(FD_WRITE, 0);
    // Without a hang-up, readable is all a read notice needs: the count of
    // waiting bytes (a call of its own, on every quote that arrives) only
    // decides between a hang-up and the data before it.
    if (!hup) {
        if ((revents & POLLIN) && (s.armed & FD_READ)) post(FD_READ, 0);
        return;
    }
    if (PendingBytes(s.fd) > 0) {
        if (s.armed & s.mask & FD_READ) post(FD_READ, 0);
        else if (!(s.mask & FD_READ)) {
            post(FD_CLOSE, (revents & POLLERR) ? TakeSoError(s.fd) : 0);
            s.closeNotified = true;
        } else s.parked = true;
    } else {
        int err = (revents & POLLERR) ? TakeSoError(s.fd) : 0;
        if (err == 0) err = s.lastError;
        post(FD_CLOSE, err);
        s.closeNotified = true;
    }
}

// Takes what the set reports (waiting up to `timeoutMs`): each event is
// looked at under the lock, and its socket registered again for what it
// waits for after it. Hands back the poster for the notes.
WsNotifyPoster TakeReadiness(int timeoutMs, std::vector<Note>& notes)
{
    Layer& l = L();
    epoll_event events[64];
    int r = ::epoll_wait(l.epollFd, events, 64, timeoutMs);
    std::lock_guard<std::mutex> lock(l.mutex);
    for (int i = 0; i < r; ++i) {
        const uint64_t data = events[i].data.u64;
        auto it = l.sockets.find(SOCKET(data >> 32));
        if (it == l.sockets.end()) continue;
        Sock& s = *it->second;
        if (s.closed || s.fd < 0 || !s.registered || uint32_t(data) != s.registration) continue;
        s.enabled = false;
        // A receive (or another re-enabling call) between the report and now
        // may have taken what it reported: a read notice for an emptied
        // socket would be skipped by its reader and never re-enabled.
        // Registered again, what still holds is reported again.
        if (s.rearms == s.rearmsSeen) Evaluate(s, short(events[i].events), notes);
        WatchLocked(s);
    }
    return l.poster;
}

void PostNotes(WsNotifyPoster poster, const std::vector<Note>& notes)
{
    if (poster)
        for (const Note& n : notes) poster(n.target, n.message, WPARAM(n.handle), n.lParam);
}

// The host's call when the set is readable: what is ready now, without
// waiting. Whoever takes an event (a host or the watcher thread) handles it
// the same way, under the lock.
void ReadinessReady()
{
    std::vector<Note> notes;
    PostNotes(TakeReadiness(0, notes), notes);
}

void WatcherLoop()
{
    std::vector<Note> notes;
    for (;;) {
        notes.clear();
        PostNotes(TakeReadiness(-1, notes), notes);
    }
}

// Makes sure someone watches the set: the poster's host, or else the watcher
// thread (started once; it stays, as a host may stop watching with its event
// loop). False (with the error set) when neither can. Called under the
// layer's lock.
bool EnsureWatchingLocked()
{
    Layer& l = L();
    if (l.epollFd < 0) {
        l.epollFd = ::epoll_create1(EPOLL_CLOEXEC);
        if (l.epollFd < 0) {
            SetErrno();
            return false;
        }
    }
    if (l.host && l.host(l.epollFd, ReadinessReady)) return true;
    if (l.watcherRunning) return true;
    try {
        std::thread(WatcherLoop).detach();
    } catch (...) {
        SetError(WSAENOBUFS);
        return false;
    }
    l.watcherRunning = true;
    return true;
}

}  // namespace

int WSAStartup(WORD version, WSADATA* data)
{
    if ((version & 0xFF) < 2) return WSAVERNOTSUPPORTED;
    Layer& l = L();
    std::lock_guard<std::mutex> lock(l.mutex);
    ++l.started;
    if (data) {
        std::memset(data, 0, sizeof *data);
        data->wVersion = 0x0202;
        data->wHighVersion = 0x0202;
        std::strcpy(data->szDescription, "POSIX sockets");
        std::strcpy(data->szSystemStatus, "Running");
    }
    return 0;
}

int WSACleanup()
{
    Layer& l = L();
    std::lock_guard<std::mutex> lock(l.mutex);
    if (l.started == 0) {
        SetError(WSANOTINITIALISED);
        return SOCKET_ERROR;
    }
    --l.started;
    return 0;
}

int WSAGetLastError() { return t_lastError; }
void WSASetLastError(int error) { t_lastError = error; }

uint16_t WsHtons(uint16_t v) { return htons(v); }
uint16_t WsNtohs(uint16_t v) { return ntohs(v); }
uint32_t WsHtonl(uint32_t v) { return htonl(v); }
uint32_t WsNtohl(uint32_t v) { return ntohl(v); }

uint32_t WsInetAddr(const char* text)
{
    if (!text) return WS_INADDR_NONE;
    in_addr a;
    if (::inet_aton(text, &a) == 0) return WS_INADDR_NONE;
    return a.s_addr;
}

const char* WsInetNtoa(IN_ADDR address)
{
    thread_local char text[INET_ADDRSTRLEN];
    in_addr a;
    a.s_addr = address.s_addr;
    if (!::inet_ntop(AF_INET, &a, text, sizeof text)) text[0] = 0;
    return text;
}

bool WsGetHostByName(const char* name, uint32_t* address)
{
    if (!name) {
        SetError(WSAEFAULT);
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int r = ::getaddrinfo(name, nullptr, &hints, &found);
    if (r != 0 || !found) {
        switch (r) {
        case EAI_NONAME: SetError(WSAHOST_NOT_FOUND); break;
        case EAI_AGAIN: SetError(WSATRY_AGAIN); break;
#ifdef EAI_NODATA
        case EAI_NODATA: SetError(WSANO_DATA); break;
#endif
        case EAI_ADDRFAMILY: SetError(WSANO_DATA); break;
        default: SetError(WSANO_RECOVERY); break;
        }
        if (found) ::freeaddrinfo(found);
        return false;
    }
    if (address) *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return true;
}

SOCKET WsSocket(int family, int type, int protocol)
{
    Layer& l = L();
    {
        std::lock_guard<std::mutex> lock(l.mutex);
        if (l.started == 0) {
            SetError(WSANOTINITIALISED);
            return INVALID_SOCKET;
        }
    }
    if (family != WS_AF_INET) {
        SetError(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    int posixType;
    if (type == WS_SOCK_STREAM) posixType = SOCK_STREAM;
    else if (type == WS_SOCK_DGRAM) posixType = SOCK_DGRAM;
    else {
        SetError(WSAESOCKTNOSUPPORT);
        return INVALID_SOCKET;
    }
    if (protocol != 0 && protocol != WS_IPPROTO_TCP && protocol != WS_IPPROTO_UDP) {
        SetError(WSAEPROTONOSUPPORT);
        return INVALID_SOCKET;
    }
    int fd = ::socket(AF_INET, posixType | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        SetErrno();
        return INVALID_SOCKET;
    }
    std::lock_guard<std::mutex> lock(l.mutex);
    return RegisterLocked(l, fd, posixType);
}

int WsCloseSocket(SOCKET h)
{
    Layer& l = L();
    std::lock_guard<std::mutex> lock(l.mutex);
    auto it = l.sockets.find(h);
    if (it == l.sockets.end()) {
        SetError(WSAENOTSOCK);
        return SOCKET_ERROR;
    }
    SockPtr s = it->second;
    l.sockets.erase(it);
    s->closed = true;
    s->mask = 0;
    if (s->users > 0) {
        // Another thread is inside a call on it: end the connection now,
        // which wakes a blocked receive; the last user closes the
        // descriptor, so its number cannot be reused under that user.
        ::shutdown(s->fd, SHUT_RDWR);
        WatchLocked(*s);
    } else {
        CloseFdLocked(*s);
    }
    return 0;
}

int WsBind(SOCKET h, const SOCKADDR* address, int length)
{
    Use s(h);
    if (!s) return SOCKET_ERROR;
    sockaddr_in a;
    if (!ToSockaddr(address, length, &a)) return SOCKET_ERROR;
    if (::bind(s->fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        SetErrno();
        return SOCKET_ERROR;
    }
    return 0;
}

int WsListen(SOCKET h, int backlog)
{
    Use s(h);
    if (!s) return SOCKET_ERROR;
    if (::listen(s->fd, backlog) != 0) {
        SetErrno();
        return SOCKET_ERROR;
    }
    Layer& l = L();
    std::lock_guard<std::mutex> lock(l.mutex);
    s->listening = true;
    WatchLocked(*s);
    return 0;
}

SOCKET WsAccept(SOCKET h, SOCKADDR* address, int* length)
{
    Use s(h);
    if (!s) return INVALID_SOCKET;
    for (;;) {
        if (s->closed) {
            SetError(WSAEINTR);
            return INVALID_SOCKET;
        }
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        int fd = ::accept4(s->fd, reinterpret_cast<sockaddr*>(&from), &fromLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            Rearm(*s, FD_ACCEPT);
            FromSockaddr(from, address, length);
            Layer& l = L();
            std::lock_guard<std::mutex> lock(l.mutex);
            SOCKET n = RegisterLocked(l, fd, SOCK_STREAM);
            Sock& a = *l.sockets[n];
            a.connected = true;
            // The accepted socket takes over the listening socket's selection.
            if (s->mask) {
                a.target = s->target;
                a.message = s->message;
                a.mask = s->mask;
                a.armed = s->mask & ~FD_ACCEPT;
                a.nonBlocking = true;
                WatchLocked(a);
            }
            return n;
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            SetErrno();
            return INVALID_SOCKET;
        }
        if (s->nonBlocking) {
            Rearm(*s, FD_ACCEPT);
            SetError(WSAEWOULDBLOCK);
            return INVALID_SOCKET;
        }
        if (!WaitReady(*s, POLLIN)) return INVALID_SOCKET;
    }
}

int WsConnect(SOCKET h, const SOCKADDR* address, int length)
{
    Use s(h);
    if (!s) return SOCKET_ERROR;
    sockaddr_in a;
    if (!ToSockaddr(address, length, &a)) return SOCKET_ERROR;
    int r = ::connect(s->fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int e = r == 0 ? 0 : errno;
    Layer& l = L();
    if (s->type == SOCK_DGRAM) {
        if (r != 0) {
            SetError(FromErrno(e));
            return SOCKET_ERROR;
        }
        return 0;
    }
    if (r != 0 && e != EINPROGRESS && e != EINTR) {
        SetError(FromErrno(e));
        return SOCKET_ERROR;
    }
    if (s->nonBlocking) {
        // Completion is told by FD_CONNECT, also when the kernel finished at once.
        std::lock_guard<std::mutex> lock(l.mutex);
        s->connecting = true;
        s->armed |= FD_CONNECT | FD_WRITE;
        WatchLocked(*s);
        SetError(WSAEWOULDBLOCK);
        return SOCKET_ERROR;
    }
    if (r != 0) {
        // Blocking: wait in short slices so a close from another thread ends it.
        if (!WaitReady(*s, POLLOUT)) return SOCKET_ERROR;
        int err = TakeSoError(s->fd);
        if (err) {
            SetError(err);
            return SOCKET_ERROR;
        }
    }
    std::lock_guard<std::mutex> lock(l.mutex);
    s->connected = true;
    return 0;
}

int WsRecvFrom(SOCKET h, void* buffer, int size, int flags, SOCKADDR* from, int* fromLength)
{
    Use s(h);
    if (!s) return SOCKET_ERROR;
    if (size < 0 || (!buffer && size > 0)) {
        SetError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    int posixFlags = MSG_DONTWAIT | ((flags & WS_MSG_PEEK) ? MSG_PEEK : 0);
    bool datagram = s->type == SOCK_DGRAM;
    if (datagram) posixFlags |= MSG_TRUNC;
    for (;;) {
        if (s->closed) {
            SetError(WSAEINTR);
            return SOCKET_ERROR;
        }
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        ssize_t n = ::recvfrom(s->fd, buffer, size_t(size), posixFlags, reinterpret_cast<sockaddr*>(&peer),
                               &peerLength);
        if (n >= 0) {
            if (s->closed) {
                SetError(WSAEINTR);
                return SOCKET_ERROR;
            }
            Rearm(*s, FD_READ | FD_OOB);
            FromSockaddr(peer, from, fromLength);
            if (datagram && n > size) {
                SetError(WSAEMSGSIZE);  // the datagram did not fit; its start was kept
                return SOCKET_ERROR;
            }
            return int(n);
        }
        int e = errno;
        if (e == EINTR) continue;
        if (e == EAGAIN || e == EWOULDBLOCK) {
            if (s->nonBlocking) {
                Rearm(*s, FD_READ | FD_OOB);
                SetError(WSAEWOULDBLOCK);
                return SOCKET_ERROR;
            }
            if (!WaitReady(*s, POLLIN)) return SOCKET_ERROR;
            continue;
        }
        int err = FromErrno(e);
        {
            Layer& l = L();
            std::lock_guard<std::mutex> lock(l.mutex);
            s->lastError = err;
        }
        Rearm(*s, FD_READ | FD_OOB);
        SetError(err);
        return SOCKET_ERROR;
    }
}

int WsRecv(SOCKET h, void* buffer, int size, int flags) { return WsRecvFrom(h, buffer, size, flags, nullptr, nullptr); }

int WsSendTo(SOCKET h, const void* data, int length, int flags, const SOCKADDR* to, int toLength)
{
    Use s(h);
    if (!s) return SOCKET_ERROR;
    if (length < 0 || (!data && length > 0)) {
        SetError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    sockaddr_in a;
    const sockaddr* dest = nullptr;
    socklen_t destLength = 0;
    if (to) {
        if (!ToSockaddr(to, toLength, &a)) return SOCKET_ERROR;
        dest = reinterpret_cast<const sockaddr*>(&a);
        destLength = sizeof a;
    }
    const char* p = static_cast<const char*>(data);
    int sent = 0;
    for (;;) {
        if (s->closed) {
            SetError(WSAEINTR);
            return SOCKET_ERROR;
        }
        ssize_t n = ::sendto(s->fd, p + sent, size_t(length - sent), MSG_NOSIGNAL | MSG_DONTWAIT, dest, destLength);
        if (n >= 0) {
            sent += int(n);
            // Blocking streams send everything; others report what went out.
            if (sent >= length || s->nonBlocking || s->type == SOCK_DGRAM) return sent;
            continue;
        }
        int e = errno;
        if (e == EINTR) continue;
        if (e == EAGAIN || e == EWOULDBLOCK) {
            if (s->nonBlocking) {
                Rearm(*s, FD_WRITE);
                SetError(WSAEWOULDBLOCK);
                return SOCKET_ERROR;
            }
            if (!WaitReady(*s, POLLOUT)) return SOCKET_ERROR;
            continue;
        }
        SetError(FromErrno(e));
        return SOCKET_ERROR;
    }
}

int WsSend(SOCKET h, const void* data, int length, int flags) { return WsSendTo(h, data, length, flags, nullptr, 0); }

int WsShutdown(SOCKET h, int how)
{
    Use s(h);
    if (!s) return SOCKET_ERROR;
    int posixHow = how == SD_RECEIVE ? SHUT_RD : how == SD_SEND ? SHUT_WR : how == SD_BOTH ? SHUT_RDWR : -1;
    if (posixHow < 0) {
        SetError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    if (::shutdown(s->fd, posixHow) != 0) {
        SetErrno();
        return SOCKET_ERROR;
    }
    return 0;
}

int WsIoctl(SOCKET h, long command, uint32_t* argument)
{
    Use s(h);
    if (!s) return SOCKET_ERROR;
    if (!argument) {
        SetError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    if (command == WS_FIONREAD) {
        int n = 0;
        if (::ioctl(s->fd, FIONREAD, &n) != 0) {
            SetErrno();
            return SOCKET_ERROR;
        }
        *argument = uint32_t(n);
        return 0;
    }
    if (command == WS_FIONBIO) {
        Layer& l = L();
        std::lock_guard<std::mutex> lock(l.mutex);
        if (*argument == 0 && s->mask != 0) {
            SetError(WSAEINVAL);  // asynchronous sockets stay non-blocking
            return SOCKET_ERROR;
        }
        s->nonBlocking = *argument != 0;
        return 0;
    }
    SetError(WSAEINVAL);
    return SOCKET_ERROR;
}

static int NameOf(SOCKET h, SOCKADDR* address, int* length, bool peer)
{
    Use s(h);
    if (!s) return SOCKET_ERROR;
    if (!address || !length || *length < int(sizeof(SOCKADDR_IN))) {
        SetError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    int r = peer ? ::getpeername(s->fd, reinterpret_cast<sockaddr*>(&a), &n)
                 : ::getsockname(s->fd, reinterpret_cast<sockaddr*>(&a), &n);
    if (r != 0) {
        SetErrno();
        return SOCKET_ERROR;
    }
    FromSockaddr(a, address, length);
    return 0;
}

int WsGetSockName(SOCKET h, SOCKADDR* address, int* length) { return NameOf(h, address, length, false); }
int WsGetPeerName(SOCKET h, SOCKADDR* address, int* length) { return NameOf(h, address, length, true); }

int WsGetSockOpt(SOCKET h, int level, int name, char* value, int* length)
{
    Use s(h);
    if (!s) return SOCKET_ERROR;
    if (level != WS_SOL_SOCKET || name != WS_SO_ERROR) {
        SetError(WSAENOPROTOOPT);
        return SOCKET_ERROR;
    }
    if (!value || !length || *length < int(sizeof(int))) {
        SetError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    int err = TakeSoError(s->fd);
    std::memcpy(value, &err, sizeof err);
    *length = sizeof err;
    return 0;
}

int WsSetSockOpt(SOCKET h, int level, int name, const char* value, int length)
{
    Use s(h);
    if (!s) return SOCKET_ERROR;
    if (level != WS_SOL_SOCKET || (name != WS_SO_SNDBUF && name != WS_SO_RCVBUF)) {
        SetError(WSAENOPROTOOPT);
        return SOCKET_ERROR;
    }
    if (!value || length < int(sizeof(int))) {
        SetError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    int size;
    std::memcpy(&size, value, sizeof size);
    if (::setsockopt(s->fd, SOL_SOCKET, name == WS_SO_SNDBUF ? SO_SNDBUF : SO_RCVBUF, &size, sizeof size) != 0) {
        SetErrno();
        return SOCKET_ERROR;
    }
    return 0;
}

int WsWaitReadable(SOCKET h, int timeoutMs)
{
    Use s(h);
    if (!s) return SOCKET_ERROR;
    timespec start;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (s->closed) {
            SetError(WSAEINTR);
            return SOCKET_ERROR;
        }
        int slice = kWaitSliceMs;
        if (timeoutMs >= 0) {
            timespec now;
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            long long elapsed = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
            long long left = timeoutMs - elapsed;
            if (left <= 0) left = 0;
            if (left < slice) slice = int(left);
        }
        pollfd p{s->fd, POLLIN, 0};
        int r = ::poll(&p, 1, slice);
        if (s->closed) {
            SetError(WSAEINTR);
            return SOCKET_ERROR;
        }
        if (r > 0) {
            if (p.revents & POLLNVAL) {
                SetError(WSAENOTSOCK);
                return SOCKET_ERROR;
            }
            return 1;  // POLLIN, POLLERR or POLLHUP: a receive will not block
        }
        if (r < 0 && errno != EINTR) {
            SetErrno();
            return SOCKET_ERROR;
        }
        if (r == 0 && slice < kWaitSliceMs && timeoutMs >= 0) return 0;
    }
}

void WsSetNotifyPoster(WsNotifyPoster poster, WsReadinessHost host)
{
    Layer& l = L();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.poster = poster;
    l.host = poster ? host : nullptr;
    // Sockets selected before wait on the set: the new poster's way of
    // watching takes them over.
    if (poster && l.epollFd >= 0) EnsureWatchingLocked();
}

int WSAAsyncSelect(SOCKET h, void* target, UINT message, long mask)
{
    Use s(h);
    if (!s) return SOCKET_ERROR;
    Layer& l = L();
    std::lock_guard<std::mutex> lock(l.mutex);
    if (!l.poster) {
        SetError(WSAENETDOWN);
        return SOCKET_ERROR;
    }
    if (mask != 0 && !target) {
        SetError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    if (!EnsureWatchingLocked()) return SOCKET_ERROR;
    s->target = target;
    s->message = message;
    s->mask = mask;
    s->armed = mask;
    s->parked = false;
    s->closeNotified = false;
    ++s->serial;
    if (mask) s->nonBlocking = true;
    WatchLocked(*s);
    return 0;
}

namespace {

// "0100007F:0320" as /proc/net/tcp writes an IPv4 address and port.
std::string ProcTcpAddress(const sockaddr_in& a)
{
    char text[32];
    std::snprintf(text, sizeof text, "%08X:%04X", unsigned(a.sin_addr.s_addr), unsigned(ntohs(a.sin_port)));
    return text;
}

// Runs f(local, remote, owner uid) for each entry of a kernel socket table
// (/proc/net/tcp, /proc/net/udp) until f returns false.
template <class F>
void ForEachTableEntry(const char* table, F&& f)
{
    FILE* file = std::fopen(table, "r");
    if (!file) return;
    char line[512];
    if (std::fgets(line, sizeof line, file)) {
        while (std::fgets(line, sizeof line, file)) {
            char l[64], r[64];
            unsigned state;
            char rest[8][32];
            long long owner;
            if (std::sscanf(line, " %*[^:]: %63s %63s %x %31s %31s %31s %lld", l, r, &state, rest[0], rest[1], rest[2],
                            &owner) == 7 &&
                !f(static_cast<const char*>(l), static_cast<const char*>(r), owner))
                break;
        }
    }
    std::fclose(file);
}

}  // namespace

long long WsPeerUserId(SOCKET h)
{
    Use s(h);
    if (!s) return -1;
    sockaddr_storage self{}, peer{};
    socklen_t selfLength = sizeof self, peerLength = sizeof peer;
    if (::getsockname(s->fd, reinterpret_cast<sockaddr*>(&self), &selfLength) != 0) return -1;
    if (self.ss_family == AF_UNIX) {
        ucred cred{};
        socklen_t n = sizeof cred;
        if (::getsockopt(s->fd, SOL_SOCKET, SO_PEERCRED, &cred, &n) != 0 || cred.pid == 0) return -1;
        return (long long)cred.uid;
    }
    if (self.ss_family != AF_INET || ::getpeername(s->fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
        return -1;
    const auto& me = reinterpret_cast<const sockaddr_in&>(self);
    const auto& them = reinterpret_cast<const sockaddr_in&>(peer);
    // Only a peer on this machine has an entry of its own to look at.
    if ((ntohl(them.sin_addr.s_addr) >> 24) != 127) return -1;
    // The peer's socket is the entry whose local end is our remote end.
    const std::string local = ProcTcpAddress(them), remote = ProcTcpAddress(me);
    long long uid = -1;
    ForEachTableEntry("/proc/net/tcp", [&](const char* l, const char* r, long long owner) {
        if (local != l || remote != r) return true;
        uid = owner;
        return false;
    });
    return uid;
}

long long WsDatagramSenderUserId(const SOCKADDR_IN& from)
{
    if ((ntohl(from.sin_addr.s_addr) >> 24) != 127 || from.sin_port == 0) return -1;
    sockaddr_in exact{};
    exact.sin_addr.s_addr = from.sin_addr.s_addr;
    exact.sin_port = from.sin_port;
    sockaddr_in any = exact;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    const std::string bound = ProcTcpAddress(exact), wildcard = ProcTcpAddress(any);
    // Every socket that could have sent it counts: sockets of two users
    // sharing the port tell no owner.
    long long uid = -1;
    bool mixed = false;
    ForEachTableEntry("/proc/net/udp", [&](const char* l, const char*, long long owner) {
        if (bound != l && wildcard != l) return true;
        if (uid >= 0 && uid != owner) mixed = true;
        uid = owner;
        return true;
    });
    return mixed ? -1 : uid;
}

long long WsCurrentUserId() { return (long long)::geteuid(); }
