// The connection step both server clients share: directly, through a SOCKS5,
// SOCKS4 or HTTP CONNECT proxy, or through the relay server, as the user's
// Server.ini says. Blocking; runs on the connecting thread.
#pragma once
#include "esock.h"

#include <cstdint>

class ServerConnection : public ESock {
public:
    // 0 connected; 2 connection, relay or proxy refusal; 3 proxy unreachable;
    // 4 proxy or relay authentication refused. The address is filled only on
    // the direct path.
    int ConnectServer(const char* host, int port, uint32_t* address);
    int ConnectViaProxy(const char* host, int port, int mode);

    // The text of the last failure (GBK, zero-terminated).
    char errorText[256] = {};

    // The blocking reads wait at most this long for each piece of an answer
    // (below 0: for ever); one that waits longer fails with "连接服务器超时"
    // and TimedOut() says so. For the downloads right after the login, when
    // a server that stops answering would otherwise hold the login for ever.
    void SetReceiveTimeout(int milliseconds) { receiveTimeoutMs = milliseconds; }
    bool TimedOut() const { return timedOut; }

protected:
    void SetError(const char* text);
    // Blocking helpers: every byte or nothing.
    bool SendAll(const void* data, int length);
    bool RecvExact(void* buffer, int length);
    // Reads an HTTP answer up to and including its blank line, never past it.
    int RecvHttpHead(char* buffer, int size);

private:
    int receiveTimeoutMs = -1;
    bool timedOut = false;
    int Relay();
    int Socks5(const char* host, int port, const struct ProxySettings& p);
    int Socks4(const char* host, int port);
    int HttpConnect(const char* host, int port, const struct ProxySettings& p);
};

// Standard base64 (RFC 4648, '=' padding) of the text, zero-terminated;
// `out` holds at least 4 * ((strlen(text) + 2) / 3) + 1 bytes.
void Base64Encode(const char* text, char* out);
