// Windows-Sockets-style TCP and UDP sockets over POSIX, with the names and
// numbers the system's code is written against. Our own definitions.
//
// POSIX already owns socket(), connect(), send(), recv(), AF_INET, FIONREAD
// and friends, so the functions here carry a Ws prefix and the constants whose
// names clash a WS_ prefix. Error numbers, event bits and records keep the
// Windows values.
//
// A SOCKET is a handle of this layer, not a descriptor: handles count up and
// are not handed out again soon after a close, so a notification still queued
// for a closed socket can never reach a newer socket that happens to get the
// same descriptor number.
//
// Blocking calls (connect, recv, send, accept on a socket in blocking mode)
// wait in poll() and end with WSAEINTR when another thread closes the socket.
// Such a close shuts the connection down at once; the descriptor itself is
// closed when the last call using it has returned.
#pragma once
#include "platform/base/wintypes.h"

#include <cstdint>

typedef int SOCKET;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

// Address families, socket types, protocols.
constexpr int WS_AF_UNSPEC = 0;
constexpr int WS_AF_INET = 2;
constexpr int WS_SOCK_STREAM = 1;
constexpr int WS_SOCK_DGRAM = 2;
constexpr int WS_IPPROTO_TCP = 6;
constexpr int WS_IPPROTO_UDP = 17;

// Addresses in network byte order.
constexpr uint32_t WS_INADDR_ANY = 0x00000000u;
constexpr uint32_t WS_INADDR_NONE = 0xFFFFFFFFu;

// ioctlsocket commands.
constexpr long WS_FIONREAD = 0x4004667FL;
constexpr long WS_FIONBIO = (long)0x8004667EUL;

// send/recv flags.
constexpr int WS_MSG_PEEK = 0x2;

// WsShutdown directions.
constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;

// Socket options read by the system.
constexpr int WS_SOL_SOCKET = 0xFFFF;
constexpr int WS_SO_ERROR = 0x1007;
constexpr int WS_SO_SNDBUF = 0x1001;
constexpr int WS_SO_RCVBUF = 0x1002;

// Network events of WSAAsyncSelect.
constexpr long FD_READ = 1;
constexpr long FD_WRITE = 2;
constexpr long FD_OOB = 4;
constexpr long FD_ACCEPT = 8;
constexpr long FD_CONNECT = 16;
constexpr long FD_CLOSE = 32;

// Error numbers of WSAGetLastError.
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEPFNOSUPPORT = 10046;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSASYSCALLFAILURE = 10107;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

// The notification's lParam: event in the low word, error in the high word.
constexpr LPARAM WSAMAKESELECTREPLY(long event, int error)
{
    return LPARAM((uint32_t(uint16_t(event))) | (uint32_t(uint16_t(error)) << 16));
}
constexpr long WSAGETSELECTEVENT(LPARAM lParam) { return long(uint32_t(lParam) & 0xFFFFu); }
constexpr int WSAGETSELECTERROR(LPARAM lParam) { return int((uint32_t(lParam) >> 16) & 0xFFFFu); }

#pragma pack(push, 1)
struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
};

struct SOCKADDR {
    uint16_t sa_family;
    char sa_data[14];
};

struct IN_ADDR {
    uint32_t s_addr;  // network byte order
};

struct SOCKADDR_IN {
    int16_t sin_family;
    uint16_t sin_port;  // network byte order
    IN_ADDR sin_addr;
    char sin_zero[8];
};
#pragma pack(pop)
static_assert(sizeof(SOCKADDR) == 16 && sizeof(SOCKADDR_IN) == 16);

// Library start and end. Sockets can be made only while the library is
// started (WsSocket fails with WSANOTINITIALISED otherwise). Version 2.2 is
// 0x0202; versions below 2.0 are refused with WSAVERNOTSUPPORTED.
int WSAStartup(WORD version, WSADATA* data);
int WSACleanup();

// The calling thread's last socket error.
int WSAGetLastError();
void WSASetLastError(int error);

uint16_t WsHtons(uint16_t v);
uint16_t WsNtohs(uint16_t v);
uint32_t WsHtonl(uint32_t v);
uint32_t WsNtohl(uint32_t v);
// A dotted IPv4 address in network byte order, or WS_INADDR_NONE.
uint32_t WsInetAddr(const char* text);
// Dotted text of an address in network byte order (a buffer of the thread).
const char* WsInetNtoa(IN_ADDR address);
// The first IPv4 address of a host name (getaddrinfo), in network byte order.
// False with WSAHOST_NOT_FOUND, WSATRY_AGAIN, WSANO_RECOVERY or WSANO_DATA.
bool WsGetHostByName(const char* name, uint32_t* address);

SOCKET WsSocket(int family, int type, int protocol);
int WsCloseSocket(SOCKET s);
int WsBind(SOCKET s, const SOCKADDR* address, int length);
int WsListen(SOCKET s, int backlog);
SOCKET WsAccept(SOCKET s, SOCKADDR* address, int* length);
// Blocking mode: waits until connected (or refused, or the socket is closed
// from another thread). Non-blocking mode: SOCKET_ERROR with WSAEWOULDBLOCK
// while the connection is being made; FD_CONNECT tells the outcome.
int WsConnect(SOCKET s, const SOCKADDR* address, int length);
// Blocking mode sends every byte before returning.
int WsSend(SOCKET s, const void* data, int length, int flags);
int WsRecv(SOCKET s, void* buffer, int size, int flags);
int WsSendTo(SOCKET s, const void* data, int length, int flags, const SOCKADDR* to, int toLength);
int WsRecvFrom(SOCKET s, void* buffer, int size, int flags, SOCKADDR* from, int* fromLength);
int WsShutdown(SOCKET s, int how);
// WS_FIONREAD (bytes waiting) and WS_FIONBIO (nonzero: non-blocking).
int WsIoctl(SOCKET s, long command, uint32_t* argument);
int WsGetSockName(SOCKET s, SOCKADDR* address, int* length);
int WsGetPeerName(SOCKET s, SOCKADDR* address, int* length);
// WS_SOL_SOCKET / WS_SO_ERROR only: the pending error as a WSA number.
int WsGetSockOpt(SOCKET s, int level, int name, char* value, int* length);
// WS_SOL_SOCKET / WS_SO_SNDBUF or WS_SO_RCVBUF only: the buffer size in
// bytes (an int).
int WsSetSockOpt(SOCKET s, int level, int name, const char* value, int length);

// Waits until the socket has something to receive (data, a datagram, the
// end of the stream or a pending error), at most timeoutMs (negative: no
// limit); the select() of a single socket. 1 when readable, 0 when the time
// ran out, SOCKET_ERROR otherwise (WSAEINTR when the socket was closed from
// another thread meanwhile). Receives nothing itself.
int WsWaitReadable(SOCKET s, int timeoutMs);

// Asynchronous notification. WSAAsyncSelect makes the socket non-blocking and
// asks for the events of `mask` to be posted to `target` as message `message`
// with wParam = the socket and lParam = WSAMAKESELECTREPLY(event, error). A
// mask of 0 ends the notifications. Each event is posted once and then again
// only after its re-enabling call, as on Windows: FD_READ after WsRecv,
// FD_WRITE after a send that would have blocked, FD_ACCEPT after WsAccept;
// FD_CONNECT when a non-blocking connect has ended; FD_CLOSE once, when the
// peer ended the stream and everything sent before has been read, or at once
// on an error. Calling it again re-arms every event of the mask.
//
// Notifications are posted through the registered poster (a PostMessage of
// the windows layer); without a poster WSAAsyncSelect fails with WSAENETDOWN.
// Readiness is watched on one descriptor (readable while a selected socket
// has something to report). A poster whose messages a thread's event loop
// delivers names a host that watches that descriptor in the same loop and
// calls `ready` when it is readable: a notice then wakes one thread, the one
// that handles it. The host answers whether it watches now (it may be asked
// again; it watches once). Without a host, or when it cannot watch, a
// watcher thread of this layer waits on the descriptor and posts.
using WsNotifyPoster = bool (*)(void* target, UINT message, WPARAM wParam, LPARAM lParam);
using WsReadinessHost = bool (*)(int fd, void (*ready)());
void WsSetNotifyPoster(WsNotifyPoster poster, WsReadinessHost host = nullptr);
int WSAAsyncSelect(SOCKET s, void* target, UINT message, long mask);

// The user id of the process at the other end of a connected socket: the
// socket's peer credentials for a local socket, and for a loopback TCP
// connection the owner of the peer's socket as the kernel's TCP table lists
// it. -1 when it cannot be told.
long long WsPeerUserId(SOCKET s);
// The user id of the process whose UDP socket sent a datagram from `from`,
// an address on this machine: the owner of the socket bound to that address
// and port (or to any address at that port) as the kernel's UDP table lists
// it. -1 when it cannot be told, or when sockets of several users match.
long long WsDatagramSenderUserId(const SOCKADDR_IN& from);
// The user id of this process.
long long WsCurrentUserId();
