/*
 * Registers socket objects in one process-wide table and brings window notifications to their
 * handlers, with the shared state in a single SocketLayer under one lock. A notification enters a
 * ring of 64 events or, when that is full, a merged record of its socket; DrainSocketEvents
 * empties the ring first, then the merged records. Handlers run while the drain holds the lock, so
 * the lock must let its own thread in again, and a Close from another thread waits for the drain.
 * The window must be set before Create can succeed.
 */
#include "esock.h"

#include "platform/system/clock.h"

namespace {

struct SocketEvent {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Events of one socket that arrived while the queue was full, merged so that
// none is lost: at most one entry per registered socket.
constexpr long kEventBits[] = {FD_CONNECT, FD_ACCEPT, FD_READ, FD_OOB, FD_WRITE, FD_CLOSE};
// Must equal the length of kEventBits. A position in that array is also the slot in errors, and
// sets the order in which one socket's merged events are delivered.
constexpr int kEventKinds = 6;

struct MergedEvents {
    SOCKET handle;
    long events;
    int errors[kEventKinds];
};

// lock guards the other fields. The first count slots of table are in use without gaps, and the
// ring's next free slot is (queueHead + queueCount) % 64.
struct SocketLayer {
    MyMutex lock;
    ESock* table[kMaxSocketObjects] = {};
    int count = 0;
    void* window = nullptr;
    SocketEvent queue[kMaxSocketEvents] = {};
    int queueHead = 0;
    int queueCount = 0;
    MergedEvents merged[kMaxSocketObjects] = {};
    int mergedCount = 0;
    bool draining = false;
};

SocketLayer& Layer()
{
    static SocketLayer layer;
    return layer;
}

int KindOf(long event)
{
    for (int i = 0; i < kEventKinds; ++i)
        if (kEventBits[i] == event) return i;
    return -1;
}

ESock* FindLocked(SocketLayer& l, SOCKET s)
{
    for (int i = 0; i < l.count; ++i)
        if (l.table[i]->GetHandle() == s) return l.table[i];
    return nullptr;
}

// Called with the queue full (or merged events still waiting, which newer
// events must not overtake).
void MergeLocked(SocketLayer& l, SOCKET s, LPARAM lParam)
{
    int kind = KindOf(WSAGETSELECTEVENT(lParam));
    if (kind < 0 || !FindLocked(l, s)) return;  // would be dropped on delivery anyway
    int error = WSAGETSELECTERROR(lParam);
    MergedEvents* m = nullptr;
    for (int i = 0; i < l.mergedCount && !m; ++i)
        if (l.merged[i].handle == s) m = &l.merged[i];
    if (!m) {
        if (l.mergedCount == kMaxSocketObjects) {
            // Entries of sockets closed since cannot be delivered: make room.
            int kept = 0;
            for (int i = 0; i < l.mergedCount; ++i)
                if (FindLocked(l, l.merged[i].handle)) l.merged[kept++] = l.merged[i];
            // Room is certain now: the kept entries belong to registered sockets other than s, and
            // as s is registered too, there are at most 63 of them.
            l.mergedCount = kept;
        }
        m = &l.merged[l.mergedCount++];
        *m = MergedEvents{s, 0, {}};
    }
    // An error outlives later successes of the same kind: a read event with an error followed by
    // one with 0 still reports the error, while a newer error replaces it.
    if (!(m->events & kEventBits[kind]) || error != 0) m->errors[kind] = error;
    m->events |= kEventBits[kind];
}

// Clears the draining mark however the drain ends.
struct DrainMark {
    explicit DrainMark(SocketLayer& l) : layer(l) { layer.draining = true; }
    ~DrainMark() { layer.draining = false; }
    SocketLayer& layer;
};

}  // namespace

// The derived part is already gone here, so ESock::Close runs even if a subclass overrides it; a
// subclass has to do its own clean-up in its own destructor.
ESock::~ESock()
{
    if (handle != INVALID_SOCKET) Close();
}

bool ESock::Create(int type, int protocol, int family)
{
    SocketLayer& l = Layer();
    MyLock lock(&l.lock);
    if (!l.window || l.count >= kMaxSocketObjects) return false;
    SOCKET s = WsSocket(family, type, protocol);
    if (s == INVALID_SOCKET && WSAGetLastError() == WSANOTINITIALISED) {
        WSADATA data;
        WSAStartup(0x0202, &data);
        s = WsSocket(family, type, protocol);
    }
    if (s == INVALID_SOCKET) return false;
    handle = s;
    l.table[l.count++] = this;
    return true;
}

void ESock::Close()
{
    SocketLayer& l = Layer();
    MyLock lock(&l.lock);
    SOCKET s = handle;
    if (s == INVALID_SOCKET) return;
    for (int i = 0; i < l.count; ++i) {
        if (l.table[i] != this) continue;
        // Shifting, rather than moving the last entry into the gap, keeps the registration order
        // that SocketTableEntry exposes.
        for (int j = i + 1; j < l.count; ++j) l.table[j - 1] = l.table[j];
        l.table[--l.count] = nullptr;
        break;
    }
    WsCloseSocket(s);
    handle = INVALID_SOCKET;
}

void (*ESockLookupPause)(DWORD milliseconds) = Sleep;

bool ESock::Connect(const char* host, int port, uint32_t* address)
{
    SOCKADDR_IN a{};
    a.sin_family = WS_AF_INET;
    a.sin_port = WsHtons(uint16_t(port));
    a.sin_addr.s_addr = WsInetAddr(host);
    if (a.sin_addr.s_addr == WS_INADDR_NONE) {
        // Not a dotted address: look the name up, three times at most. Another
        // thread abandons the attempt by closing the socket.
        bool resolved = false;
        uint32_t found = 0;
        for (int attempt = 0; attempt < 3 && handle != INVALID_SOCKET; ++attempt) {
            if (WsGetHostByName(host, &found)) {
                resolved = true;
                break;
            }
            if (attempt < 2)
                for (int i = 0; i < 10 && handle != INVALID_SOCKET; ++i) ESockLookupPause(50);
        }
        // Tested before resolved, so a close from another thread wins even if the name was found;
        // WSAEINTR lets the caller tell this from a failed look-up.
        if (handle == INVALID_SOCKET) {
            WSASetLastError(WSAEINTR);
            return false;
        }
        if (!resolved) {
            WSASetLastError(WSAEINVAL);
            return false;
        }
        a.sin_addr.s_addr = found;
    }
    if (address) *address = a.sin_addr.s_addr;
    return ConnectAddress(reinterpret_cast<const SOCKADDR*>(&a), int(sizeof a));
}

bool ESock::SelectEvents(long mask)
{
    SocketLayer& l = Layer();
    MyLock lock(&l.lock);
    // WSAAsyncSelect also makes the socket non-blocking and replaces the earlier mask, so blocking
    // Connect and Recv calls belong before it.
    return WSAAsyncSelect(handle, l.window, kSocketNotifyMessage, mask) == 0;
}

bool ESock::Accept(ESock* other, SOCKADDR* address, int* addressLength)
{
    SOCKET s = WsAccept(handle, address, addressLength);
    if (s == INVALID_SOCKET) return false;  // the socket error stays the thread's last error
    other->handle = s;
    return true;
}

// Recv, Send and the connect call do not take the layer's lock, so a thread blocked in one does
// not hold up the Close that is to end it.
int ESock::Recv(void* buffer, int size, int flags) { return WsRecv(handle, buffer, size, flags); }

int ESock::Send(const void* data, int length, int flags) { return WsSend(handle, data, length, flags); }

bool ESock::IoControl(long command, uint32_t* argument) { return WsIoctl(handle, command, argument) == 0; }

bool ESock::ConnectAddress(const SOCKADDR* address, int length) { return WsConnect(handle, address, length) == 0; }

int GetSocketError() { return WSAGetLastError(); }

void SetSocketWindowTarget(void* window)
{
    SocketLayer& l = Layer();
    MyLock lock(&l.lock);
    l.window = window;
}

void* GetSocketWindowTarget()
{
    SocketLayer& l = Layer();
    MyLock lock(&l.lock);
    return l.window;
}

void OnSocketNotification(UINT message, WPARAM wParam, LPARAM lParam)
{
    QueueSocketEvent(message, wParam, lParam);
    DrainSocketEvents();
}

void QueueSocketEvent(UINT message, WPARAM wParam, LPARAM lParam)
{
    SocketLayer& l = Layer();
    MyLock lock(&l.lock);
    // Free slots are not used while merged events wait, because the drain takes the ring first.
    // With queueHead 60 and 10 events waiting, the new one goes to slot 70 % 64 = 6.
    if (l.queueCount < kMaxSocketEvents && l.mergedCount == 0) {
        l.queue[(l.queueHead + l.queueCount) % kMaxSocketEvents] = SocketEvent{message, wParam, lParam};
        ++l.queueCount;
        return;
    }
    if (message == kSocketNotifyMessage) MergeLocked(l, SOCKET(wParam), lParam);
}

void DrainSocketEvents()
{
    SocketLayer& l = Layer();
    MyLock lock(&l.lock);
    if (l.draining) return;  // the drain further up the stack delivers
    DrainMark mark(l);
    for (;;) {
        if (l.queueCount > 0) {
            // Copied out and removed before the call, because a handler's nested message loop may
            // queue further events and reuse the slot.
            SocketEvent e = l.queue[l.queueHead];
            l.queueHead = (l.queueHead + 1) % kMaxSocketEvents;
            --l.queueCount;
            if (e.message == kSocketNotifyMessage) DispatchSocketEvent(SOCKET(e.wParam), e.lParam);
            continue;
        }
        if (l.mergedCount > 0) {
            MergedEvents m = l.merged[0];
            for (int i = 1; i < l.mergedCount; ++i) l.merged[i - 1] = l.merged[i];
            --l.mergedCount;
            // In the order a connection lives: the close comes last.
            for (int k = 0; k < kEventKinds; ++k)
                if (m.events & kEventBits[k]) DispatchSocketEvent(m.handle, WSAMAKESELECTREPLY(kEventBits[k], m.errors[k]));
            continue;
        }
        break;
    }
}

void DispatchSocketEvent(SOCKET s, LPARAM lParam)
{
    if (s == 0 && lParam == 0) return;
    // Looked up anew for each event: if OnRead closes the socket, the remaining merged events of
    // that socket end here.
    ESock* sock = FindSocketObject(s);
    if (!sock) return;  // closed since the notification was posted
    int error = WSAGETSELECTERROR(lParam);
    switch (WSAGETSELECTEVENT(lParam)) {
    case FD_READ: {
        uint32_t waiting = 0;
        // A read notification can arrive after an earlier OnRead has taken the bytes, and is then
        // dropped. If the query itself fails, its error is enough to make OnRead run.
        if (!sock->IoControl(WS_FIONREAD, &waiting)) error = GetSocketError();
        if (waiting != 0 || error != 0) sock->OnRead(error);
        break;
    }
    case FD_WRITE: sock->OnWrite(error); break;
    case FD_OOB: sock->OnOob(error); break;
    case FD_ACCEPT: sock->OnAccept(error); break;
    case FD_CONNECT: sock->OnConnect(error); break;
    case FD_CLOSE: sock->OnClose(error); break;
    default: break;
    }
}

ESock* FindSocketObject(SOCKET s)
{
    SocketLayer& l = Layer();
    MyLock lock(&l.lock);
    return FindLocked(l, s);
}

int SocketTableCount()
{
    SocketLayer& l = Layer();
    MyLock lock(&l.lock);
    return l.count;
}

// Closing a socket moves the later entries down one place, so a loop that closes as it goes must
// look at the same index again.
ESock* SocketTableEntry(int index)
{
    SocketLayer& l = Layer();
    MyLock lock(&l.lock);
    return index >= 0 && index < l.count ? l.table[index] : nullptr;
}

// The merged part counts event kinds, not sockets: a record with FD_READ and FD_CLOSE adds 2,
// while repeated reads merged into one bit add 1.
int PendingSocketEvents()
{
    SocketLayer& l = Layer();
    MyLock lock(&l.lock);
    int n = l.queueCount;
    for (int i = 0; i < l.mergedCount; ++i)
        for (int k = 0; k < kEventKinds; ++k)
            if (l.merged[i].events & kEventBits[k]) ++n;
    return n;
}
