// Asynchronous TCP socket objects of both server clients, the process-wide
// table through which each readiness notification finds its object, and the
// queue in which notifications wait for the user-interface thread.
//
// A socket object is driven synchronously (blocking Connect/Send/Recv) by the
// thread that connects and logs in, and once its owner has called
// SelectEvents, its handlers run on the user-interface thread whenever the
// socket window receives kSocketNotifyMessage.
#pragma once
#include "network/thread_wrappers.h"
#include "platform/net/winsock.h"

#include <atomic>
#include <cstdint>

// The message the socket window receives: wParam is the socket, lParam holds
// the event (low word) and its error code (high word).
constexpr UINT kSocketNotifyMessage = 883;
constexpr int kMaxSocketObjects = 64;
constexpr int kMaxSocketEvents = 64;
// The mask both clients select.
constexpr long kClientSocketEvents = FD_READ | FD_WRITE | FD_CLOSE;

class ESock {
public:
    ESock() = default;
    // Closes the socket through Close when one is held.
    virtual ~ESock();
    ESock(const ESock&) = delete;
    ESock& operator=(const ESock&) = delete;

    // On success `other` holds the accepted socket.
    virtual bool Accept(ESock* other, SOCKADDR* address, int* addressLength);
    // Unregisters the object and closes its socket. Safe from another thread
    // while the owner is blocked in Connect or Recv: the blocked call fails.
    virtual void Close();
    // The socket's own results: bytes, 0 when the peer closed, -1 on error.
    virtual int Recv(void* buffer, int size, int flags);
    virtual int Send(const void* data, int length, int flags);
    // Handlers of the selected events; the argument is the notification's
    // error code.
    virtual void OnRead(int error) = 0;
    virtual void OnWrite(int error) = 0;
    virtual void OnOob(int error) = 0;
    virtual void OnAccept(int error) = 0;
    virtual void OnConnect(int error) = 0;
    virtual void OnClose(int error) = 0;

    // Makes the socket and registers the object. Fails without a socket
    // window, with 64 objects registered, or when the socket cannot be made.
    bool Create(int type = WS_SOCK_STREAM, int protocol = 0, int family = WS_AF_INET);
    // Blocking connect to a dotted address or a host name (three look-ups at
    // most, half a second apart; WSAEINVAL when none resolves). The address
    // used is stored in network byte order into `address` when given.
    bool Connect(const char* host, int port, uint32_t* address);
    // Asks for the events of `mask` at the socket window; selecting again
    // re-arms them.
    bool SelectEvents(long mask);
    bool IoControl(long command, uint32_t* argument);
    bool ConnectAddress(const SOCKADDR* address, int length);

    SOCKET GetHandle() const { return handle; }

protected:
    // Read by the connecting thread while another thread may close it.
    std::atomic<SOCKET> handle{INVALID_SOCKET};
};

// The calling thread's last socket error.
int GetSocketError();

// How Connect waits out the half second between two look-ups of a name, in
// steps of 50 ms so that a close from another thread ends it soon (Sleep
// unless a test counts the steps instead).
extern void (*ESockLookupPause)(DWORD milliseconds);

// The socket window's handle, to which notifications are posted (set by the
// socket window's creation). While it is null every ESock::Create fails.
void SetSocketWindowTarget(void* window);
void* GetSocketWindowTarget();
// What the socket window does with kSocketNotifyMessage: queue it and drain.
void OnSocketNotification(UINT message, WPARAM wParam, LPARAM lParam);

// Event delivery, user-interface thread only.
void QueueSocketEvent(UINT message, WPARAM wParam, LPARAM lParam);
// Delivers every waiting notification in arrival order. A drain called while
// one is already running on the stack (a handler's nested message loop)
// returns at once; the running drain delivers what was queued meanwhile.
void DrainSocketEvents();
void DispatchSocketEvent(SOCKET s, LPARAM lParam);
ESock* FindSocketObject(SOCKET s);

// The socket table in registration order.
int SocketTableCount();
ESock* SocketTableEntry(int index);
// Notifications waiting (queued and merged).
int PendingSocketEvents();
