#include "http_get.h"
#include "server_settings.h"

#include "foundation/configure_mgr.h"
#include "foundation/file_helpers.h"

#include "platform/files/fileapi.h"
#include "platform/files/profile.h"
#include "platform/net/winsock.h"
#include "platform/system/clock.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

namespace {

constexpr int kBufferSize = 4096;
const char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

std::atomic<uint16_t> serverPort{80};
std::atomic<uint32_t> tempSerial{0};

bool StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix)
        if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

// The address of a dotted text or a looked-up name: three look-ups, half a
// second apart, before giving up.
bool ResolveHost(const char* name, uint32_t* address)
{
    uint32_t dotted = WsInetAddr(name);
    if (dotted != WS_INADDR_NONE) {
        *address = dotted;
        return true;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) Sleep(500);
        if (WsGetHostByName(name, address)) return true;
    }
    return false;
}

// A blocking connect limited to timeoutMs: a watcher closes the socket when
// the time runs out, which ends the waiting connect with an error.
bool ConnectWithin(SOCKET s, uint32_t address, uint16_t port, int timeoutMs)
{
    SOCKADDR_IN to{};
    to.sin_family = WS_AF_INET;
    to.sin_port = WsHtons(port);
    to.sin_addr.s_addr = address;
    std::atomic<bool> finished{false};
    std::thread watcher([&] {
        DWORD start = GetTickCount();
        while (!finished.load()) {
            if (GetTickCount() - start >= DWORD(timeoutMs)) {
                WsCloseSocket(s);
                return;
            }
            Sleep(10);
        }
    });
    int rc = WsConnect(s, reinterpret_cast<const SOCKADDR*>(&to), sizeof to);
    finished = true;
    watcher.join();
    return rc == 0;
}

// A temporary file of this call alone in the user folder (the program
// folder is not written).
int CreateTempFile(std::string* name)
{
    for (int attempt = 0; attempt < 64; ++attempt) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "http.%u.tmp", tempSerial.fetch_add(1) + 1);
        const std::string path = ConfigureMgr::MakeUserPath(buf).c_str();
        int h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
        if (h >= 0) {
            *name = path;
            return h;
        }
    }
    return -1;
}

// Status line "HTTP/1.x 200 ...".
bool IsStatusOk(const char* head)
{
    if (!StartsWithNoCase(head, "HTTP/")) return false;
    const char* space = std::strchr(head, ' ');
    const char* eol = std::strstr(head, "\r\n");
    if (!space || (eol && space > eol)) return false;
    while (*space == ' ') ++space;
    return std::strncmp(space, "200", 3) == 0 && !std::isdigit(static_cast<unsigned char>(space[3]));
}

// The Content-Length of a header (the text up to its blank line); 0 when
// absent or not a number.
long long ContentLength(const char* head)
{
    for (const char* line = head; line && *line; ) {
        const char* eol = std::strstr(line, "\r\n");
        if (eol == line) break;
        if (StartsWithNoCase(line, "Content-Length:")) {
            const char* p = line + 15;
            while (*p == ' ' || *p == '\t') ++p;
            long long value = 0;
            int digits = 0;
            while (std::isdigit(static_cast<unsigned char>(*p)) && digits < 18) {
                value = value * 10 + (*p++ - '0');
                ++digits;
            }
            return digits ? value : 0;
        }
        line = eol ? eol + 2 : nullptr;
    }
    return 0;
}

// A host text may name its port ("127.0.0.1:8080", as in an address's
// authority), so a server on a port other than 80 can be configured; the
// port is taken only when it is a whole number 1..65535, else the text is
// the name as it stands.
void SplitHostPort(const char* host, std::string* name, uint16_t* port)
{
    *name = host;
    const char* colon = std::strrchr(host, ':');
    if (!colon || colon == host || !colon[1] || std::strlen(colon + 1) > 5) return;
    long value = 0;
    for (const char* p = colon + 1; *p; ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) return;
        value = value * 10 + (*p - '0');
    }
    if (value < 1 || value > 65535) return;
    name->assign(host, size_t(colon - host));
    *port = uint16_t(value);
}

class Transfer {
public:
    ~Transfer()
    {
        if (sock != INVALID_SOCKET) WsCloseSocket(sock);
        if (file >= 0) CloseHandle(file);
        if (!tempName.empty()) DeleteFileA(tempName.c_str());
    }

    int Run(const char* host, const char* path, const char* target, int timeoutMs);
    // Where the body goes instead of a target file, when set.
    std::string* bytes = nullptr;

private:
    bool WriteBody(const char* data, long long n)
    {
        if (bytes) {
            bytes->append(data, size_t(n));
            return true;
        }
        DWORD done = 0;
        return WriteFile(file, data, DWORD(n), &done) && done == DWORD(n);
    }

    SOCKET sock = INVALID_SOCKET;
    int file = -1;
    std::string tempName;
};

int Transfer::Run(const char* host, const char* path, const char* target, int timeoutMs)
{
    std::string proxyHost;
    uint16_t proxyPort = 0;
    const bool viaProxy = GetBrowserProxy(&proxyHost, &proxyPort);

    std::string name;
    uint16_t port = serverPort.load();
    SplitHostPort(host, &name, &port);

    sock = WsSocket(WS_AF_INET, WS_SOCK_STREAM, WS_IPPROTO_TCP);
    if (sock == INVALID_SOCKET) return 0;
    uint32_t address = 0;
    if (!ResolveHost(viaProxy ? proxyHost.c_str() : name.c_str(), &address)) return 0;
    if (!ConnectWithin(sock, address, viaProxy ? proxyPort : port, timeoutMs)) return 0;

    std::string request;
    if (viaProxy) {
        request = std::string("GET http://") + host + "/" + path + " HTTP/1.0\r\nHost: " + host +
                  "\r\nUser-Agent: " + kUserAgent +
                  "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nProxy-Connection: Keep-Alive\r\n\r\n";
    } else {
        request = std::string("GET /") + path + " HTTP/1.0\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nUser-Agent: " +
                  kUserAgent + "\r\nHost: " + host + "\r\nConnection: Keep-Alive\r\n\r\n";
    }
    if (WsSend(sock, request.data(), int(request.size()), 0) != int(request.size())) return 0;

    if (!bytes) {
        file = CreateTempFile(&tempName);
        if (file < 0) return 0;
    }

    char buffer[kBufferSize];
    int held = 0;
    bool headDone = false;
    long long remaining = 0;
    for (;;) {
        // A head that fills the buffer without ending is no answer.
        if (held >= kBufferSize - 1) return 0;
        if (WsWaitReadable(sock, timeoutMs) != 1) return 0;
        int n = WsRecv(sock, buffer + held, kBufferSize - 1 - held, 0);
        // An error, or the end of the stream before the whole body: nothing
        // is stored.
        if (n <= 0) return 0;
        held += n;
        buffer[held] = '\0';
        int bodyStart = 0;
        if (!headDone) {
            int parsed = ParseHttpAnswerHead(buffer, held, &bodyStart, &remaining);
            if (parsed < 0) continue;
            // Without a length a complete body cannot be told from a cut one.
            if (parsed == 0) return 0;
            headDone = true;
        }
        long long take = std::min<long long>(held - bodyStart, remaining);
        if (take > 0 && !WriteBody(buffer + bodyStart, take)) return 0;
        remaining -= take;
        held = 0;
        if (remaining == 0) break;
    }
    if (bytes) return 1;
    BOOL closed = CloseHandle(file);
    file = -1;
    if (!closed) return 0;
    return CopyFileA(tempName.c_str(), target, FALSE) ? 1 : 0;
}

}  // namespace

int ParseHttpAnswerHead(const char* text, int length, int* bodyStart, long long* contentLength)
{
    const char* end = nullptr;
    for (int i = 0; i + 3 < length && !end; ++i)
        if (std::memcmp(text + i, "\r\n\r\n", 4) == 0) end = text + i;
    if (!end) return -1;
    std::string head(text, size_t(end - text) + 4);
    if (!IsStatusOk(head.c_str())) return 0;
    const long long n = ContentLength(head.c_str());
    if (n <= 0) return 0;
    *bodyStart = int(end + 4 - text);
    *contentLength = n;
    return 1;
}

bool GetBrowserProxy(std::string* host, uint16_t* port)
{
    const char* value = std::getenv("http_proxy");
    if (!value || !*value) return false;
    std::string text(value);
    if (StartsWithNoCase(text.c_str(), "http://")) text.erase(0, 7);
    size_t slash = text.find('/');
    if (slash != std::string::npos) text.resize(slash);
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    long number = std::strtol(text.c_str() + colon + 1, nullptr, 10);
    if (number <= 0 || number > 65535) return false;
    *host = text.substr(0, colon);
    *port = uint16_t(number);
    return true;
}

int HttpGetFile(const char* host, const char* path, const char* target, int timeoutMs)
{
    if (!host || !*host || !path || !target || !*target) return 0;
    Transfer transfer;
    return transfer.Run(host, path, target, timeoutMs);
}

int HttpGetBytes(const char* host, const char* path, std::string* body, int timeoutMs)
{
    if (!host || !*host || !path || !body) return 0;
    std::string got;
    Transfer transfer;
    transfer.bytes = &got;
    if (transfer.Run(host, path, nullptr, timeoutMs) != 1) return 0;
    *body = std::move(got);
    return 1;
}

bool FetchWebPageWithin(const std::string& url, std::string* body, int timeoutMs)
{
    std::string rest = url;
    if (rest.compare(0, 7, "http://") == 0) rest.erase(0, 7);
    const size_t slash = rest.find('/');
    const std::string host = rest.substr(0, slash);
    const std::string path = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    if (host.empty()) return false;
    return HttpGetBytes(host.c_str(), path.c_str(), body, timeoutMs) == 1;
}

void SetHttpServerPortForTests(uint16_t port) { serverPort = port ? port : 80; }

std::string WebNewsHostOf(const char* value)
{
    std::string text(value ? value : "");
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (text.compare(0, 7, "http://") == 0) text.erase(0, 7);
    size_t slash = text.find('/');
    if (slash != std::string::npos) text.resize(slash);
    return text;
}

namespace {

// The delivered list; a list a server sent replaces it in the user folder.
const char kDeliveredList[] = "..\\CFG\\webnews.ini";

std::string UserList() { return ConfigureMgr::MakeUserPath("webnews.ini").c_str(); }

// The address found goes to the user's Setting.ini (where the settings
// store reads it first). Written directly: the probe runs on a thread of
// its own.
void SetNewsUrl(const char* host)
{
    WritePrivateProfileStringA("News", "URL", host, ConfigureMgr::GetUserPath(0).c_str());
}

int CountServers(int kind, const std::string& list)
{
    char section[32];
    std::snprintf(section, sizeof section, "Group%d", kind);
    int n = 0;
    for (;; ++n) {
        char key[32], value[256];
        std::snprintf(key, sizeof key, "s%d", n + 1);
        if (GetPrivateProfileStringA(section, key, "", value, sizeof value, list.c_str()) == 0) break;
    }
    return n;
}

// Tries servers start+1 .. n, then 1 .. start; true when one answered.
bool TryGroup(int kind, int n, int start, const std::string& list)
{
    char section[32];
    std::snprintf(section, sizeof section, "Group%d", kind);
    for (int step = 0; step < n; ++step) {
        int i = (start + step) % n + 1;
        char key[32], value[256];
        std::snprintf(key, sizeof key, "s%d", i);
        GetPrivateProfileStringA(section, key, "", value, sizeof value, list.c_str());
        std::string host = WebNewsHostOf(value);
        if (host.empty()) continue;
        if (HttpGetFile(host.c_str(), "webnews.html", UserList().c_str(), 10000) == 1) {
            SetNewsUrl(host.c_str());
            return true;
        }
    }
    return false;
}

// The rounds over one list file; true when a server answered.
bool TryList(int kind, const std::string& list, std::minstd_rand& random)
{
    int n = CountServers(kind, list);
    if (n == 0) return false;
    if (TryGroup(kind, n, int(random() % uint32_t(n)), list)) return true;
    int other = kind == 1 ? 2 : 1;
    int m = CountServers(other, list);
    return m != 0 && TryGroup(other, m, int(random() % uint32_t(m)), list);
}

}  // namespace

int WebNewsProbe()
{
    SetNewsUrl("");
    int last = ReadServerStateInt("RIGHT", "lastindex", 0);
    char key[32];
    std::snprintf(key, sizeof key, "Network%d", last);
    int kind = int(GetPrivateProfileIntA("RIGHT", key, 1, ServerListIni().c_str()));

    std::minstd_rand random(GetTickCount());
    // The list a server sent last, then the delivered one: a list that names
    // only servers gone since does not end the news.
    const std::string user = UserList();
    if (FileExists(user.c_str()) && TryList(kind, user, random)) return 0;
    TryList(kind, kDeliveredList, random);
    return 0;
}
