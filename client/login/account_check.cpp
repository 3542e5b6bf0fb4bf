/*
 * Decides before the information login whether the account library accepts a user, and carries the
 * library's request over a relay server or proxy when one is set. CheckAccount either lets the
 * library talk to the login server itself, or points it at a loopback listener run by AccountRelay
 * on a second thread. CatchAccountLine takes the one line caught there, ForwardAccountLine sends
 * it on and splits the answer into code and text. The two threads share one AccountRelayData,
 * whose atomics port, done and error tell the waiting side what may be read. BindAccountLibrary
 * has to run first, since without an entry every account passes.
 */
#include "account_check.h"

#include "network/normal_clnt.h"
#include "network/server_settings.h"

#include "platform/files/profile.h"
#include "platform/net/winsock.h"
#include "platform/system/clock.h"
#include "platform/system/library.h"
#include "platform/windows/msgbox.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

int AccountRelayTimeoutMs = 15000;

namespace {

// A negative id means the peer's owner is unknown; it is refused before the comparison, so two
// failed lookups can never count as a match.
bool OwnUserOnly(uintptr_t socket)
{
    const long long uid = WsPeerUserId(SOCKET(socket));
    return uid >= 0 && uid == WsCurrentUserId();
}

// Needs all three settings: the switch in the user's ini plus a host and a port in the program
// folder's ini. With one of them missing, ForwardAccountLine uses the login server instead.
bool RelayServerInEffect()
{
    if (GetPrivateProfileIntA("ProxyServer", "DuvodOre", 0, UserServerIni().c_str()) == 0) return false;
    char gc[64] = {};
    GetPrivateProfileStringA("Server", "GC", "", gc, sizeof gc, ".\\SERVER.INI");
    return gc[0] != 0 && GetPrivateProfileIntA("Server", "GCPort", 0, ".\\SERVER.INI") != 0;
}

bool ProxyInEffect() { return GetPrivateProfileIntA("ProxyServer", "UseProxy", 0, UserServerIni().c_str()) != 0; }

HMODULE accountModule = nullptr;
BIVerifyAccountProc verifyEntry = nullptr;

void ErrorBox(const char* text, const char* caption)
{
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR | MB_TOPMOST);
}

void InfoBox(const char* text, const char* caption)
{
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
}

// Decimal with an optional sign; anything else gives 0.
int ParseCode(const char* text)
{
    // The sign is skipped for the digit check alone; strtol reads from text again and so keeps it.
    // "-3" gives -3, while "12a", "-" and an empty field give 0.
    const char* p = text;
    if (*p == '+' || *p == '-') ++p;
    if (!*p) return 0;
    for (const char* q = p; *q; ++q)
        if (!std::isdigit(static_cast<unsigned char>(*q))) return 0;
    return int(std::strtol(text, nullptr, 10));
}

// Polls every 5 ms and has no time limit of its own, so the relay thread must set one of the two
// values on each path.
void Wait(const std::atomic<int32_t>& until, const std::atomic<int32_t>& error)
{
    while (until.load(std::memory_order_acquire) == 0 && error.load(std::memory_order_acquire) == 0) Sleep(5);
}

}  // namespace

bool (*AccountRelayPeerAllowed)(uintptr_t socket) = OwnUserOnly;

BIVerifyAccountProc BindAccountLibrary()
{
    if (!accountModule) {
        // Taken when already loaded (one more reference), else loaded.
        accountModule = LoadLibraryA(".\\RODivazodIde.dll");
    }
    // Follows the module, not the entry. A library without BIVerifyAccount leaves this true and
    // the entry null, a pair the login window's StartLogin refuses with a message.
    AccountLibraryLoaded = accountModule != nullptr;
    verifyEntry =
        accountModule ? reinterpret_cast<BIVerifyAccountProc>(GetProcAddress(accountModule, "BIVerifyAccount")) : nullptr;
    return verifyEntry;
}

void UnbindAccountLibrary()
{
    if (accountModule) FreeLibrary(accountModule);
    accountModule = nullptr;
    verifyEntry = nullptr;
    AccountLibraryLoaded = false;
}

const char* NextField(const char* text, char* buffer, int size)
{
    // Characters beyond size - 1 are dropped, but the scan still runs to the '|', so the next call
    // starts at the right field. " a b |x" gives "a b" and returns "x"; at the end of the text
    // further calls give empty fields.
    int n = 0;
    const char* p = text;
    for (; *p && *p != '|'; ++p)
        if (n < size - 1) buffer[n++] = *p;
    while (n > 0 && buffer[n - 1] == ' ') --n;
    buffer[n] = 0;
    int lead = 0;
    while (buffer[lead] == ' ') ++lead;
    // Moves n - lead characters plus the closing zero. A field of blanks was already cut to length
    // 0 above, so lead is 0 then.
    if (lead) std::memmove(buffer, buffer + lead, size_t(n - lead + 1));
    return *p == '|' ? p + 1 : p;
}

bool AccountRelayWanted() { return RelayServerInEffect() || ProxyInEffect(); }

int ForwardAccountLine(const char* line, int* code, char message[512])
{
    *code = 0;
    message[0] = 0;
    TNormalClnt client;
    if (!client.Create()) {
        client.Close();
        return 6;
    }
    char address[16] = {};
    int port;
    if (RelayServerInEffect()) {
        GetPrivateProfileStringA("Server", "GC", "", address, sizeof address, ".\\SERVER.INI");
        port = int(GetPrivateProfileIntA("Server", "GCPort", 0, ".\\SERVER.INI"));
    } else {
        GetPrivateProfileStringA("Server", "LoginServer", "", address, sizeof address, ".\\SERVER.INI");
        port = int(GetPrivateProfileIntA("Server", "LoginPort", 0, ".\\SERVER.INI"));
    }
    if (client.ConnectServer(address, port, nullptr) != 0) {
        client.Close();
        return 7;
    }
    // At most 127 bytes go out, which is the longest line AccountRelay can deliver. The caller's
    // buffer holds 128.
    const int length = int(strnlen(line, 127));
    if (WsSend(client.GetHandle(), line, length, 0) != length) {
        client.Close();
        return 8;
    }
    // 511 bytes and the zero at most; a server that keeps silent is not
    // waited for forever.
    char reply[512];
    int n = 0;
    for (;;) {
        // A full buffer without a line end, a silent server, a closed connection and a receive
        // error all end up as r <= 0, and so as step 9.
        int r = n < 511 && WsWaitReadable(client.GetHandle(), AccountRelayTimeoutMs) > 0
                    ? WsRecv(client.GetHandle(), reply + n, 511 - n, 0)
                    : 0;
        if (r <= 0) {
            client.Close();
            return 9;
        }
        n += r;
        if (reply[n - 1] == '\n') break;
    }
    client.Close();
    reply[n] = 0;
    char field[512];
    // The tag is read into field and then overwritten by the code. "T|-2|text\n" gives code -2 and
    // the message "text\n", as NextField trims blanks but not the line end.
    const char* p = NextField(reply, field, sizeof field);
    p = NextField(p, field, sizeof field);
    *code = ParseCode(field);
    NextField(p, message, 512);
    return 0;
}

int CatchAccountLine(const std::function<void(const char* host, int port)>& call, char line[128])
{
    // The thread's lambda holds its own reference, so this function may return early on an error
    // without freeing the record under the detached thread.
    auto record = std::make_shared<AccountRelayData>();
    std::thread([record] { AccountRelay(record.get()); }).detach();
    Wait(record->port, record->error);
    if (int e = record->error.load(std::memory_order_acquire)) return e;
    // Runs the library on this thread while the relay thread accepts its connection. The port is
    // known by now because Wait returned without an error.
    call("127.0.0.1", record->port.load(std::memory_order_acquire));
    // The relay gives up on its own after AccountRelayTimeoutMs.
    while (!record->done.load(std::memory_order_acquire) && record->error.load(std::memory_order_acquire) == 0)
        Sleep(5);
    if (int e = record->error.load(std::memory_order_acquire)) return e;
    // Reading done with acquire pairs with the relay's release store, which makes the bytes of the
    // line visible here.
    std::memcpy(line, record->line, 128);
    line[127] = 0;
    return 0;
}

const char* PasswordRelayErrorText(int code)
{
    // The number shown is not the code: code 3 has a text of its own, so code 4 shows (3), 5 shows
    // (4) and 6 shows (5).
    switch (code) {
    case 1: return "网络初始化失败(1)，无法修改密码。  ";
    case 2: return "网络初始化失败(2)，无法修改密码。  ";
    case 3: return "网络错误，没有可用的端口。无法修改密码。  ";
    case 4: return "网络初始化失败(3)，无法修改密码。  ";
    case 5: return "网络初始化失败(4)，无法修改密码。  ";
    case 6: return "网络初始化失败(5)，无法修改密码。  ";
    default: return "";
    }
}

const char* RelayErrorText(int code)
{
    switch (code) {
    case 1: return "网络初始化失败(1)，无法登录服务器。  ";
    case 2: return "网络初始化失败(2)，无法登录服务器。  ";
    case 3: return "网络错误，没有可用的端口。无法登录服务器。  ";
    case 4: return "网络初始化失败(3)，无法登录服务器。  ";
    case 5: return "网络初始化失败(4)，无法登录服务器。  ";
    case 6: return "网络初始化失败(5)，无法登录服务器。  ";
    default: return "";
    }
}

// Every exit stores exactly one of error and done, as its last access to the record. The waiting
// side polls these two, so a new exit must set one as well, after closing its sockets.
int AccountRelay(AccountRelayData* r)
{
    WSADATA wsa;
    if (WSAStartup(0x0202, &wsa) != 0) {
        r->error.store(1, std::memory_order_release);
        return 0;
    }
    SOCKET listener = WsSocket(WS_AF_INET, WS_SOCK_STREAM, WS_IPPROTO_TCP);
    if (listener == INVALID_SOCKET) {
        r->error.store(2, std::memory_order_release);
        return 0;
    }
    int port = kAccountRelayFirstPort;
    // Any failed bind moves on to the next port; leaving the loop with 65536 means that none could
    // be had.
    for (; port <= 65535; ++port) {
        SOCKADDR_IN a{};
        a.sin_family = WS_AF_INET;
        a.sin_port = WsHtons(uint16_t(port));
        a.sin_addr.s_addr = WsInetAddr("127.0.0.1");
        if (WsBind(listener, reinterpret_cast<SOCKADDR*>(&a), sizeof a) == 0) break;
    }
    if (port > 65535) {
        WsCloseSocket(listener);
        r->error.store(3, std::memory_order_release);
        return 0;
    }
    if (WsListen(listener, 5) != 0) {
        WsCloseSocket(listener);
        r->error.store(4, std::memory_order_release);
        return 0;
    }
    // Published only after listen has succeeded, because the waiting thread sends the library to
    // this port as soon as it is non-zero.
    r->port.store(port, std::memory_order_release);
    // Any local process can connect to a loopback port: only a peer of our
    // own user may hand over a line, and nobody is waited for forever.
    SOCKET c = INVALID_SOCKET;
    for (;;) {
        int ready = WsWaitReadable(listener, AccountRelayTimeoutMs);
        // 0 is the time limit and becomes error 6; a negative result falls through to the failed
        // accept below and becomes error 5.
        if (ready == 0) {
            WsCloseSocket(listener);
            r->error.store(6, std::memory_order_release);
            return 0;
        }
        c = ready > 0 ? WsAccept(listener, nullptr, nullptr) : INVALID_SOCKET;
        if (c == INVALID_SOCKET) {
            WsCloseSocket(listener);
            r->error.store(5, std::memory_order_release);
            return 0;
        }
        if (AccountRelayPeerAllowed(uintptr_t(c))) break;
        // A refused peer does not end the relay: the loop waits for the next one, with a fresh
        // time limit.
        WsCloseSocket(c);
    }
    int n = 0;
    for (;;) {
        // Byte 127 stays free for the closing zero. A line that fills 127 bytes without its LF
        // yields got = 0 and ends as error 6.
        int got = n < 127 && WsWaitReadable(c, AccountRelayTimeoutMs) > 0 ? WsRecv(c, r->line + n, 127 - n, 0) : 0;
        if (got <= 0) {
            WsCloseSocket(c);
            WsCloseSocket(listener);
            r->error.store(6, std::memory_order_release);
            return 0;
        }
        n += got;
        if (r->line[n - 1] == '\n') {
            r->line[n] = 0;
            WsCloseSocket(c);
            WsCloseSocket(listener);
            // Must come after the zero is in place, since the other thread copies the line once it
            // sees done.
            r->done.store(1, std::memory_order_release);
            return 0;
        }
    }
}

bool CheckAccount(const char* user, const char* password)
{
    if (!verifyEntry) return true;
    char message[512] = {};
    const bool relayed = AccountRelayWanted();
    if (!relayed) {
        char host[16] = {};
        GetPrivateProfileStringA("Server", "LoginServer", "", host, sizeof host, ".\\SERVER.INI");
        const int port = int(GetPrivateProfileIntA("Server", "LoginPort", 0, ".\\SERVER.INI"));
        const int r = verifyEntry(message, user, password, host, port, 8);
        // The buffer was filled by outside code, so a closing zero is forced before the text goes
        // into a box.
        message[sizeof message - 1] = 0;
        if (r < 0) {
            ErrorBox(message, "登录失败");
            return false;
        }
        if (r > 0) InfoBox(message, "提示");
        return true;
    }
    char line[128] = {};
    // The library's own result is ignored on this path because it only talked to the loopback
    // listener. The verdict is the code ForwardAccountLine reads, which also replaces the message.
    const int e = CatchAccountLine(
        [&](const char* host, int port) { verifyEntry(message, user, password, host, port, 8); }, line);
    if (e) {
        ErrorBox(RelayErrorText(e), "错误");
        return false;
    }
    int code = 0;
    const int failed = ForwardAccountLine(line, &code, message);
    if (failed) {
        static const char* const texts[] = {"网络初始化失败(6)，无法登录服务器。  ", "网络初始化失败(7)，无法登录服务器。  ",
                                            "网络初始化失败(8)，无法登录服务器。  ", "网络初始化失败(9)，无法登录服务器。  "};
        // failed runs from 6 to 9, so 8 picks texts[2], the text showing (8).
        ErrorBox(texts[failed - 6], "错误");
        return false;
    }
    if (code < 0) {
        ErrorBox(message, "登录失败");
        return false;
    }
    if (code > 0) InfoBox(message, "提示");
    return true;
}
