#include "web.h"

#include "script.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// Connects queue while the loop is busy: the system's longest queue.
constexpr int kWebListenQueue = SOMAXCONN;
static_assert(kWebListenQueue >= 128);

int64_t NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'r') out += '\r';
        else if (c == 'n') out += '\n';
        else if (c == 't') out += '\t';
        else if (c == 'x' && i + 2 < text.size()) {
            out += FromHex(text.substr(i + 1, 2));
            i += 2;
        } else out += c;
    }
    return out;
}

const char* Reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// A query value of the target ("" when absent).
std::string QueryValue(const std::string& target, const std::string& key)
{
    const size_t q = target.find('?');
    if (q == std::string::npos) return std::string();
    std::stringstream in(target.substr(q + 1));
    std::string pair;
    while (std::getline(in, pair, '&')) {
        const size_t eq = pair.find('=');
        if (eq != std::string::npos && pair.compare(0, eq, key) == 0) return pair.substr(eq + 1);
    }
    return std::string();
}

std::string Utf8(const char8_t* text) { return std::string(reinterpret_cast<const char*>(text)); }

// XML escapes for text that came from the request.
std::string XmlText(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F) out += c;
    }
    return out;
}

struct WebConnection {
    int fd;
    int id;
    std::string in;
    std::string out;
    int64_t due = -1;  // when the answer goes out; -1 while reading
};

class WebServer {
public:
    WebServer(WebScript script, bool generated, FILE* log) : script(std::move(script)), generated(generated), log(log) {}
    int Listen(int port);
    void Run();

private:
    void Answer(WebConnection& c);
    WebScript script;
    bool generated;
    FILE* log;
    int listener = -1;
    int boundPort = 0;
    int nextId = 0;
    std::vector<std::unique_ptr<WebConnection>> connections;
};

int WebServer::Listen(int port)
{
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, kWebListenQueue) != 0)
        throw std::runtime_error("cannot listen on web port " + std::to_string(port) + ": " + std::strerror(errno));
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    boundPort = ntohs(a.sin_port);
    return boundPort;
}

void WebServer::Answer(WebConnection& c)
{
    const size_t end = c.in.find("\r\n");
    const std::string line = c.in.substr(0, end);
    if (log) {
        std::fprintf(log, "web %d %s\n", c.id, line.c_str());
        std::fflush(log);
    }
    // "GET TARGET HTTP/1.x"
    std::string method, target;
    std::istringstream words(line);
    words >> method >> target;
    WebRoute answer;
    answer.status = 404;
    answer.body = "<html><body>404</body></html>";
    if (const WebRoute* route = method == "GET" ? script.Find(target) : nullptr) answer = *route;
    else if (method == "GET" && generated) GeneratedWebAnswer(target, "127.0.0.1:" + std::to_string(boundPort), &answer);
    c.out = "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) +
            "\r\nContent-Type: " + answer.type + "\r\nContent-Length: " + std::to_string(answer.body.size()) +
            "\r\nConnection: close\r\n\r\n" + answer.body;
    c.due = NowMs() + answer.pauseMs;
}

void WebServer::Run()
{
    for (;;) {
        std::vector<pollfd> fds{{listener, POLLIN, 0}};
        int timeout = -1;
        const int64_t now = NowMs();
        for (auto& c : connections) {
            short events = c->due < 0 ? POLLIN : 0;
            if (c->due >= 0 && c->due <= now) events |= POLLOUT;
            if (c->due > now) timeout = timeout < 0 ? int(c->due - now) : std::min(timeout, int(c->due - now));
            fds.push_back({c->fd, events, 0});
        }
        ::poll(fds.data(), fds.size(), timeout);
        if (fds[0].revents & POLLIN)
            for (;;) {
                const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) break;
                connections.push_back(std::make_unique<WebConnection>(WebConnection{fd, nextId++, {}, {}, -1}));
            }
        for (size_t i = 1; i < fds.size(); ++i) {
            WebConnection& c = *connections[i - 1];
            if (c.due < 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buffer[4096];
                const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
                if (n <= 0 || c.in.size() > 65536) {
                    ::close(c.fd);
                    c.fd = -1;
                    continue;
                }
                c.in.append(buffer, size_t(n));
                if (c.in.find("\r\n\r\n") != std::string::npos) Answer(c);
            }
        }
        const int64_t later = NowMs();
        for (auto& c : connections) {
            if (c->fd < 0 || c->due < 0 || c->due > later) continue;
            const ssize_t n = ::send(c->fd, c->out.data(), c->out.size(), MSG_NOSIGNAL);
            if (n > 0) c->out.erase(0, size_t(n));
            if (c->out.empty() || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                ::close(c->fd);
                c->fd = -1;
            }
        }
        std::erase_if(connections, [](const std::unique_ptr<WebConnection>& c) { return c->fd < 0; });
    }
}

}  // namespace

WebScript WebScript::Parse(const std::string& text)
{
    WebScript script;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    WebRoute* open = nullptr;
    auto fail = [&](const std::string& why) {
        throw std::runtime_error("web script line " + std::to_string(number) + ": " + why);
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        line.erase(0, start);
        const size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (word == "get" || word == "prefix") {
            if (open) fail("route not ended");
            if (rest.empty()) fail("no target");
            script.routes.push_back(WebRoute{});
            open = &script.routes.back();
            open->target = rest;
            open->prefix = word == "prefix";
        } else if (!open) {
            fail("outside a route: " + word);
        } else if (word == "status") {
            open->status = std::atoi(rest.c_str());
        } else if (word == "type") {
            open->type = rest;
        } else if (word == "pause") {
            open->pauseMs = std::atoi(rest.c_str());
        } else if (word == "text") {
            open->body += Unescape(rest);
        } else if (word == "hex") {
            open->body += FromHex(rest);
        } else if (word == "file") {
            std::ifstream file(rest, std::ios::binary);
            if (!file) fail("cannot read " + rest);
            std::stringstream bytes;
            bytes << file.rdbuf();
            open->body += bytes.str();
        } else if (word == "end") {
            open = nullptr;
        } else {
            fail("unknown directive " + word);
        }
    }
    if (open) fail("route not ended");
    return script;
}

const WebRoute* WebScript::Find(const std::string& target) const
{
    for (const WebRoute& r : routes)
        if (!r.prefix && r.target == target) return &r;
    const WebRoute* best = nullptr;
    for (const WebRoute& r : routes)
        if (r.prefix && target.compare(0, r.target.size(), r.target) == 0 &&
            (!best || r.target.size() > best->target.size()))
            best = &r;
    return best;
}

bool GeneratedWebAnswer(const std::string& target, const std::string& self, WebRoute* answer)
{
    answer->status = 200;
    answer->pauseMs = 0;
    const std::string path = target.substr(0, target.find('?'));
    if (path == "/webnews.html") {
        // The web-news server list: this server, port included, in both
        // network groups.
        answer->type = "text/plain; charset=GBK";
        answer->body = "[Group1]\r\ns1=" + self + "\r\n[Group2]\r\ns1=" + self + "\r\n";
        return true;
    }
    if (path == "/" || path == "/index.html" || (path.rfind("/Index/", 0) == 0 && path.size() > 11 &&
                                                  path.compare(path.size() - 10, 10, "Index.html") == 0)) {
        answer->type = "text/html; charset=GBK";
        answer->body = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=GBK\">"
                       "<title>澄岚新闻</title></head><body><h3>今日要闻</h3><ul>"
                       "<li>沪深300股指期货主力合约震荡走高</li>"
                       "<li>商品期货夜盘多数收涨，螺纹钢领涨</li>"
                       "<li>交易所调整部分合约交易保证金比例</li>"
                       "</ul></body></html>";
        return true;
    }
    if (path == "/MsgClient//MsgWebClient.aspx") {
        const std::string type = QueryValue(target, "type");
        const std::string code = XmlText(QueryValue(target, "code"));
        answer->type = "text/xml; charset=utf-8";
        if (type == "idx") {
            static const char8_t* const titles[] = {u8"公司概况", u8"最新提示", u8"财务分析", u8"股东研究",
                                                    u8"分红融资", u8"行业分析"};
            std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Indexes>";
            for (int i = 0; i < 6; ++i)
                xml += "<Index ID=\"" + std::to_string(i + 1) + "\"><Title>" + Utf8(titles[i]) + "</Title></Index>";
            answer->body = xml + "</Indexes>";
            return true;
        }
        if (type == "txt") {
            const std::string no = XmlText(QueryValue(target, "no"));
            answer->body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><News><Content>" + code + " " +
                           Utf8(u8"资料第") + no + Utf8(u8"篇\n本资料由演示服务器生成，仅供测试。\n详见 http://127.0.0.1/") +
                           "</Content></News>";
            return true;
        }
    }
    answer->status = 404;
    answer->body = "<html><body>404</body></html>";
    return false;
}

int StartWebServer(int port, WebScript script, bool generated, FILE* log)
{
    auto server = std::make_shared<WebServer>(std::move(script), generated, log);
    const int bound = server->Listen(port);
    std::thread([server] { server->Run(); }).detach();
    return bound;
}
