#include "server_connection.h"

#include "server_settings.h"

#include "platform/files/profile.h"
#include "platform/system/clock.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {
constexpr int kHandshakeBuffer = 8202;
constexpr int kReceiveWaitStepMs = 50;
const char kRelayRequest[] = "CONNECT 127.0.0.1:80 HTTP/1.0\r\nUser-Agent: Vemo/1.0\r\n\r\n";
const char kRelayOk[] = "HTTP/1.0 200 ";

bool IsDotted(const char* host) { return WsInetAddr(host) != WS_INADDR_NONE; }
}  // namespace

void ServerConnection::SetError(const char* text)
{
    std::snprintf(errorText, sizeof errorText, "%s", text);
}

bool ServerConnection::SendAll(const void* data, int length)
{
    return Send(data, length, 0) == length;
}

bool ServerConnection::RecvExact(void* buffer, int length)
{
    auto* p = static_cast<char*>(buffer);
    int got = 0;
    while (got < length) {
        if (receiveTimeoutMs >= 0) {
            // The time-out runs on the process's tick clock (which a test can
            // hold and move), looked at between short waits.
            const DWORD start = GetTickCount();
            int ready;
            for (;;) {
                const DWORD elapsed = GetTickCount() - start;
                const int left = elapsed >= DWORD(receiveTimeoutMs) ? 0 : receiveTimeoutMs - int(elapsed);
                ready = WsWaitReadable(GetHandle(), std::min(left, kReceiveWaitStepMs));
                if (ready != 0 || left == 0) break;
            }
            if (ready == 0) {
                timedOut = true;
                SetError("连接服务器超时");
            }
            if (ready <= 0) return false;
        }
        int n = Recv(p + got, length - got, 0);
        if (n <= 0) return false;
        got += n;
    }
    return true;
}

int ServerConnection::RecvHttpHead(char* buffer, int size)
{
    // One byte at a time: what follows the blank line belongs to the tunnel.
    int count = 0;
    while (count < size - 1) {
        int n = Recv(buffer + count, 1, 0);
        if (n <= 0) break;
        ++count;
        buffer[count] = '\0';
        if (count >= 4 && std::memcmp(buffer + count - 4, "\r\n\r\n", 4) == 0) break;
    }
    buffer[count] = '\0';
    return count;
}

int ServerConnection::ConnectServer(const char* host, int port, uint32_t* address)
{
    const std::string user = UserServerIni();
    char target[254] = {};
    int targetPort = port;
    bool relay = false;
    if (GetPrivateProfileIntA("ProxyServer", "DuvodOre", 0, user.c_str()) != 0) {
        GetPrivateProfileStringA("Server", "GC", "", target, sizeof target, ".\\server.ini");
        targetPort = int(GetPrivateProfileIntA("Server", "GCPort", 443, ".\\server.INI"));
        relay = target[0] != '\0' && targetPort != 0;
    }
    if (!relay) {
        std::snprintf(target, sizeof target, "%s", host ? host : "");
        targetPort = port;
    }
    int mode = int(GetPrivateProfileIntA("ProxyServer", "UseProxy", 0, user.c_str()));
    int r;
    if (mode != 0)
        r = ConnectViaProxy(target, targetPort, mode);
    else
        r = Connect(target, targetPort, address) ? 0 : 2;
    if (r != 0 || !relay) return r;
    return Relay();
}

int ServerConnection::Relay()
{
    if (!SendAll(kRelayRequest, int(sizeof kRelayRequest - 1))) {
        Close();
        SetError("发送数据失败，无法通过绿色通道中转。");
        return 2;
    }
    char buffer[kHandshakeBuffer];
    int count = 0;
    for (;;) {
        if (count >= kHandshakeBuffer - 1) {  // the answer must fit
            SetError("接收数据失败，无法通过绿色通道中转。");
            return 2;
        }
        int n = Recv(buffer + count, 1, 0);
        if (n <= 0) {
            SetError("接收数据失败，无法通过绿色通道中转。");
            return 2;
        }
        ++count;
        buffer[count] = '\0';
        if (count >= 13 && std::memcmp(buffer, kRelayOk, 13) != 0) {
            SetError("认证失败，无法通过绿色通道中转。");
            return 4;
        }
        if (count >= 4 && std::memcmp(buffer + count - 4, "\r\n\r\n", 4) == 0) return 0;
    }
}

int ServerConnection::ConnectViaProxy(const char* host, int port, int mode)
{
    ProxySettings p = ReadProxySettings();
    if (!Connect(p.address, p.port, nullptr)) {
        SetError("无法连接代理服务器。");
        return 3;
    }
    int r;
    if (mode == 1)
        r = Socks5(host, port, p);
    else if (mode == 2)
        r = Socks4(host, port);
    else
        r = HttpConnect(host, port, p);
    if (r != 0) Close();
    return r;
}

int ServerConnection::Socks5(const char* host, int port, const ProxySettings& p)
{
    const uint8_t greeting[3] = {5, 1, uint8_t(p.certUser ? 2 : 0)};
    if (!SendAll(greeting, 3)) {
        SetError("无法连接代理服务器。");
        return 3;
    }
    uint8_t choice[2];
    if (!RecvExact(choice, 2) || choice[0] != 5 || (choice[1] != 0 && choice[1] != 2)) {
        SetError("代理服务器认证失败。");
        return 4;
    }
    if (choice[1] == 2) {
        if (!p.certUser) {
            SetError("代理服务器需要身份验证。");
            return 4;
        }
        uint8_t auth[3 + 31 + 31];
        size_t ul = std::strlen(p.userName), pl = std::strlen(p.password);
        int n = 0;
        auth[n++] = 1;
        auth[n++] = uint8_t(ul);
        std::memcpy(auth + n, p.userName, ul);
        n += int(ul);
        auth[n++] = uint8_t(pl);
        std::memcpy(auth + n, p.password, pl);
        n += int(pl);
        if (!SendAll(auth, n)) {
            SetError("无法连接代理服务器。");
            return 3;
        }
        uint8_t answer[2];
        if (!RecvExact(answer, 2) || answer[0] != 1 || answer[1] != 0) {
            SetError("代理服务器认证失败。");
            return 4;
        }
    }
    uint8_t request[7 + 255];
    int n = 0;
    request[n++] = 5;
    request[n++] = 1;
    request[n++] = 0;
    uint32_t ip = WsInetAddr(host);
    if (ip != WS_INADDR_NONE) {
        request[n++] = 1;
        std::memcpy(request + n, &ip, 4);
        n += 4;
    } else {
        size_t hl = std::min<size_t>(std::strlen(host), 253);
        request[n++] = 3;
        request[n++] = uint8_t(hl);
        std::memcpy(request + n, host, hl);
        n += int(hl);
    }
    request[n++] = uint8_t(port >> 8);
    request[n++] = uint8_t(port);
    if (!SendAll(request, n)) {
        SetError("无法连接代理服务器。");
        return 3;
    }
    // The reply: version, code, reserved, address type, then the bound
    // address by its type and the port. Read exactly, so the frames that
    // follow are not mistaken for it nor it for them.
    uint8_t reply[4 + 1 + 255 + 2];
    bool ok = RecvExact(reply, 4) && reply[1] == 0;
    if (ok) {
        int rest = -1;
        if (reply[3] == 1)
            rest = 4 + 2;
        else if (reply[3] == 4)
            rest = 16 + 2;
        else if (reply[3] == 3 && RecvExact(reply + 4, 1))
            rest = reply[4] + 2;
        ok = rest >= 0 && RecvExact(reply + 5, rest);
    }
    if (!ok) {
        SetError("通过代理连接服务器失败。");
        return 2;
    }
    return 0;
}

int ServerConnection::Socks4(const char* host, int port)
{
    if (!IsDotted(host)) {
        SetError("SOCKS4 代理不支持域名。");
        return 2;
    }
    uint8_t request[9] = {4, 1, uint8_t(port >> 8), uint8_t(port)};
    uint32_t ip = WsInetAddr(host);
    std::memcpy(request + 4, &ip, 4);
    request[8] = 0;
    if (!SendAll(request, 9)) {
        SetError("无法连接代理服务器。");
        return 3;
    }
    uint8_t reply[8];
    if (!RecvExact(reply, 8) || reply[1] != 90) {
        SetError("通过代理连接服务器失败。");
        return 2;
    }
    return 0;
}

int ServerConnection::HttpConnect(const char* host, int port, const ProxySettings& p)
{
    char request[600];
    int n = std::snprintf(request, sizeof request, "CONNECT %s:%u HTTP/1.0\r\n", host, unsigned(port));
    if (p.certUser) {
        char credentials[64 + 2];
        std::snprintf(credentials, sizeof credentials, "%s:%s", p.userName, p.password);
        char encoded[4 * ((sizeof credentials + 2) / 3) + 1];
        Base64Encode(credentials, encoded);
        n += std::snprintf(request + n, sizeof request - size_t(n), "Proxy-Authorization:Basic %s\r\n", encoded);
    }
    n += std::snprintf(request + n, sizeof request - size_t(n), "\r\n");
    if (!SendAll(request, n)) {
        SetError("无法连接代理服务器。");
        return 3;
    }
    char answer[kHandshakeBuffer];
    int count = RecvHttpHead(answer, kHandshakeBuffer);
    if (count < 12) {
        SetError("无法连接代理服务器。");
        return 3;
    }
    for (int i = 0; i < count; ++i) answer[i] = char(std::toupper(uint8_t(answer[i])));
    if (std::strstr(answer, "HTTP/1.0 407") || std::strstr(answer, "HTTP/1.1 407")) {
        SetError(p.certUser ? "代理服务器认证失败。" : "代理服务器需要身份验证。");
        return 4;
    }
    if (std::strstr(answer, "HTTP/1.0 200") || std::strstr(answer, "HTTP/1.1 200")) return 0;
    SetError("通过代理连接服务器失败。");
    return 2;
}

void Base64Encode(const char* text, char* out)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    size_t len = std::strlen(text);
    char* o = out;
    for (size_t i = 0; i < len; i += 3) {
        uint32_t v = uint32_t(s[i]) << 16;
        if (i + 1 < len) v |= uint32_t(s[i + 1]) << 8;
        if (i + 2 < len) v |= s[i + 2];
        *o++ = alphabet[(v >> 18) & 63];
        *o++ = alphabet[(v >> 12) & 63];
        *o++ = i + 1 < len ? alphabet[(v >> 6) & 63] : '=';
        *o++ = i + 2 < len ? alphabet[v & 63] : '=';
    }
    *o = '\0';
}
