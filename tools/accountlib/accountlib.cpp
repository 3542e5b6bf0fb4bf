// Stand-in account library: checks an account, and changes its password,
// at an account server with one request line and one reply line "tag|code|text\n".
//
// Request: "BIVerifyAccount|<user>|<password digest>|<kind>\n", where the
// digest is the 64-bit FNV-1a of the password in hex, so the password itself
// never travels. The result is the reply's code; the reply's text is copied
// into the message. No server, or no reply line: -1 with a message.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

uint64_t Digest(const char* text)
{
    uint64_t h = 1469598103934665603ull;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        h ^= *p;
        h *= 1099511628211ull;
    }
    return h;
}

int Fail(char* message, const char* text)
{
    std::snprintf(message, 512, "%s", text);
    return -1;
}

// Sends one request line to the server and reads its reply line; the
// reply's code, its text copied into the message.
int Exchange(char* message, const char* host, int port, const char* line, int n)
{
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return Fail(message, "account check: no socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    if (::inet_pton(AF_INET, host, &a.sin_addr) != 1 || ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return Fail(message, "account check: server unreachable");
    }
    if (::send(s, line, size_t(n), MSG_NOSIGNAL) != n) {
        ::close(s);
        return Fail(message, "account check: request not sent");
    }
    char reply[512];
    int got = 0;
    while (got < 511) {
        ssize_t r = ::recv(s, reply + got, size_t(511 - got), 0);
        if (r <= 0) break;
        got += int(r);
        if (reply[got - 1] == '\n') break;
    }
    ::close(s);
    if (got == 0 || reply[got - 1] != '\n') return Fail(message, "account check: no reply");
    reply[got - 1] = 0;
    const char* code = std::strchr(reply, '|');
    if (!code) return Fail(message, "account check: bad reply");
    ++code;
    const char* text = std::strchr(code, '|');
    std::snprintf(message, 512, "%s", text ? text + 1 : "");
    return std::atoi(code);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int BIVerifyAccount(char* message, const char* user,
                                                                      const char* password, const char* host, int port,
                                                                      int kind)
{
    message[0] = 0;
    char line[128];
    int n = std::snprintf(line, sizeof line, "BIVerifyAccount|%.31s|%016llx|%d\n", user,
                          static_cast<unsigned long long>(Digest(password)), kind);
    return Exchange(message, host, port, line, n);
}

// Request: "BIModifyAccountPW|<user>|<old digest>|<new digest>|<kind>\n".
extern "C" __attribute__((visibility("default"))) int BIModifyAccountPW(char* message, const char* user,
                                                                        const char* oldPassword,
                                                                        const char* newPassword, const char* host,
                                                                        int port, int kind)
{
    message[0] = 0;
    char line[128];
    int n = std::snprintf(line, sizeof line, "BIModifyAccountPW|%.31s|%016llx|%016llx|%d\n", user,
                          static_cast<unsigned long long>(Digest(oldPassword)),
                          static_cast<unsigned long long>(Digest(newPassword)), kind);
    return Exchange(message, host, port, line, n);
}
