/*
 * Serves scripted and generated pages over loopback HTTP from a single poll loop. StartWebServer
 * binds on the caller's thread and then hands the server to a detached one, where Run reads
 * requests, Answer builds the whole response and Run sends it once its due time has come. A route
 * found in the WebScript wins; GeneratedWebAnswer is asked after that, if enabled. The connection
 * list belongs to the loop's thread alone, which is why it has no lock.
 */
#include "web.h"

#include "script.h"

#include "platform/base/gbk.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <cctype>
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
// Stops the build on a system whose limit is lower, instead of letting bursts of connects overflow
// a short queue.
static_assert(kWebListenQueue >= 128);

// Monotonic time, so setting the wall clock cannot shorten or stretch a route's pause. It is not
// negative, which leaves -1 free as the "still reading" mark in WebConnection::due.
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
        // A backslash at the very end of the text has nothing to escape and is kept as it stands.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'r') out += '\r';
        else if (c == 'n') out += '\n';
        else if (c == 't') out += '\t';
        else if (c == 'x' && i + 2 < text.size()) {
            // Here i is at the 'x', so the two digits are at i + 1 and i + 2. With fewer than two
            // characters left, the branch below yields a plain "x"; that branch also turns a
            // doubled backslash into one.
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
    // Pairs are split at '&' and the whole name before '=' must match: for "/a?type=idx&no=3" the
    // key "no" gives "3", while "n" gives "". The first match wins, and percent escapes in the
    // value are left for the caller to undo.
    std::stringstream in(target.substr(q + 1));
    std::string pair;
    while (std::getline(in, pair, '&')) {
        const size_t eq = pair.find('=');
        if (eq != std::string::npos && pair.compare(0, eq, key) == 0) return pair.substr(eq + 1);
    }
    return std::string();
}

// In C++20 u8 literals are char8_t and do not convert to std::string by themselves; the bytes are
// copied unchanged.
std::string Utf8(const char8_t* text) { return std::string(reinterpret_cast<const char*>(text)); }

// XML escapes for text that came from the request.
std::string XmlText(const std::string& text)
{
    // Control characters and bytes from 0x7F up are dropped, so stray bytes of another encoding
    // cannot break the UTF-8 document. Quotes pass unescaped, which suits element text but not
    // attribute values.
    std::string out;
    for (char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F) out += c;
    }
    return out;
}

// One request and its answer. It starts with due at -1 and collects into in; Answer fills out and
// sets due, after which nothing more is read. An fd of -1 marks a closed connection that Run
// removes at the end of the round.
struct WebConnection {
    int fd;
    int id;
    std::string in;
    std::string out;
    int64_t due = -1;  // when the answer goes out; -1 while reading
};

class WebServer {
public:
    WebServer(WebScript script, bool generated, FILE* log, F10Kinds kinds)
        : script(std::move(script)), generated(generated), log(log), kinds(std::move(kinds))
    {
    }
    // Must succeed before Run, which polls the listener; it also sets boundPort, which Answer
    // passes on as the server's own address.
    int Listen(int port);
    void Run();

private:
    void Answer(WebConnection& c);
    WebScript script;
    bool generated;
    FILE* log;
    F10Kinds kinds;
    int listener = -1;
    int boundPort = 0;
    int nextId = 0;
    std::vector<std::unique_ptr<WebConnection>> connections;
};

int WebServer::Listen(int port)
{
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Lets a restarted server take the same port while connections of the previous run are still
    // in TIME_WAIT.
    int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed socket call ends up here too, because bind on descriptor -1 fails and sets errno.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, kWebListenQueue) != 0)
        throw std::runtime_error("cannot listen on web port " + std::to_string(port) + ": " + std::strerror(errno));
    // For port 0 the kernel has picked a number, so the real one is read back.
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    boundPort = ntohs(a.sin_port);
    return boundPort;
}

// Uses the request line alone and ignores the headers. It sends nothing: the response waits in
// c.out until Run finds it due.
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
    // Starts as a 404, which stands for methods other than GET and for targets without a route
    // when generated pages are off. The result of GeneratedWebAnswer can be ignored below because
    // it writes its own 404.
    WebRoute answer;
    answer.status = 404;
    answer.body = "<html><body>404</body></html>";
    if (const WebRoute* route = method == "GET" ? script.Find(target) : nullptr) answer = *route;
    else if (method == "GET" && generated) GeneratedWebAnswer(target, "127.0.0.1:" + std::to_string(boundPort), &answer, kinds);
    c.out = "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) +
            "\r\nContent-Type: " + answer.type + "\r\nContent-Length: " + std::to_string(answer.body.size()) +
            "\r\nConnection: close\r\n\r\n" + answer.body;
    // The pause is counted from this moment. With a pause of 0 the answer is already due when Run
    // reads the clock again, so it goes out in the same round.
    c.due = NowMs() + answer.pauseMs;
}

void WebServer::Run()
{
    for (;;) {
        // The listener is entry 0 and connections[i - 1] is entry i. The loop over the results
        // relies on this, so nothing may be removed from connections before it has finished.
        std::vector<pollfd> fds{{listener, POLLIN, 0}};
        // -1 waits until a socket has something to report. Otherwise the nearest due time sets the
        // limit: at 1000, with answers due at 1200 and 1500, poll waits at most 200 ms.
        int timeout = -1;
        const int64_t now = NowMs();
        for (auto& c : connections) {
            // A connection waiting out its pause asks for neither reading nor writing; POLLOUT is
            // added once its answer is due, so an unfinished send resumes when the socket has
            // room.
            short events = c->due < 0 ? POLLIN : 0;
            if (c->due >= 0 && c->due <= now) events |= POLLOUT;
            if (c->due > now) timeout = timeout < 0 ? int(c->due - now) : std::min(timeout, int(c->due - now));
            fds.push_back({c->fd, events, 0});
        }
        ::poll(fds.data(), fds.size(), timeout);
        if (fds[0].revents & POLLIN)
            for (;;) {
                // The listener does not block, so this empties the queue of waiting connects and
                // stops at the first failure. New connections go to the end of the list and are
                // polled from the next round on.
                const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) break;
                connections.push_back(std::make_unique<WebConnection>(WebConnection{fd, nextId++, {}, {}, -1}));
            }
        // Bounded by fds, not connections, since those accepted just above have no poll result
        // yet.
        for (size_t i = 1; i < fds.size(); ++i) {
            WebConnection& c = *connections[i - 1];
            if (c.due < 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buffer[4096];
                const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
                // Zero means the client closed before its request was complete. The size is tested
                // before the new bytes are added, so a request without an end can reach 65536 +
                // 4096 bytes before it is dropped.
                if (n <= 0 || c.in.size() > 65536) {
                    ::close(c.fd);
                    c.fd = -1;
                    continue;
                }
                c.in.append(buffer, size_t(n));
                // The blank line ends the headers and completes the request; a body is not waited
                // for. The search covers all bytes so far because the mark may be split between
                // two reads.
                if (c.in.find("\r\n\r\n") != std::string::npos) Answer(c);
            }
        }
        // Read again because poll may have slept and Answer may have set new due times since the
        // first reading.
        const int64_t later = NowMs();
        for (auto& c : connections) {
            if (c->fd < 0 || c->due < 0 || c->due > later) continue;
            // MSG_NOSIGNAL makes a send to a client that has gone fail with an error; a SIGPIPE
            // would by default end the whole process.
            const ssize_t n = ::send(c->fd, c->out.data(), c->out.size(), MSG_NOSIGNAL);
            if (n > 0) c->out.erase(0, size_t(n));
            // A full socket buffer is not a failure: the rest stays in out for a later round.
            // Other errors close the connection just as a finished answer does.
            if (c->out.empty() || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                ::close(c->fd);
                c->fd = -1;
            }
        }
        // Removal waits until here so that the indices used above stay in step with fds.
        std::erase_if(connections, [](const std::unique_ptr<WebConnection>& c) { return c->fd < 0; });
    }
}

}  // namespace

// Reads line by line, with open pointing at the route being filled. Directives that set or append
// something need an open route, and a route left open at the next "get" or "prefix", or at the end
// of the text, is an error.
WebScript WebScript::Parse(const std::string& text)
{
    WebScript script;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // Points into script.routes. That vector grows only while no route is open, so a reallocation
    // cannot leave this pointer dangling.
    WebRoute* open = nullptr;
    auto fail = [&](const std::string& why) {
        throw std::runtime_error("web script line " + std::to_string(number) + ": " + why);
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        // Only leading blanks go. One space separates the word from the rest, and further ones
        // belong to the value: "text  a" appends " a", and trailing spaces are kept too.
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
            // No line break is added between body directives; a script that wants one writes \r\n
            // itself.
            open->body += Unescape(rest);
        } else if (word == "hex") {
            open->body += FromHex(rest);
        } else if (word == "file") {
            // The file is read while parsing, so later changes to it do not reach the answers. A
            // relative path is taken from the process's working directory.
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

// Exact routes are tried first, in script order. Among prefixes the longest wins, and the earlier
// of two equal ones: "/news/12" takes "/news/1" over "/news". The result points into routes, so it
// is valid only while the script exists and its routes stay unchanged.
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

namespace {

// The news of the demonstration site: a headline and its paragraphs.
struct NewsStory {
    const char8_t* headline;
    const char8_t* time;
    const char8_t* text;
};

// The position decides the address: the first story is /news/1.html, so inserting one renumbers
// those after it. A '\n' in the text starts a new paragraph on the story page.
const NewsStory kStories[] = {
    {u8"沪深300股指期货主力合约震荡走高", u8"15:02",
     u8"沪深300股指期货主力合约今日震荡走高，午后成交放大，收盘上涨百分之零点八。\n持仓量较上一交易日增加，多头主力席位小幅加仓。"},
    {u8"商品期货夜盘多数收涨，螺纹钢领涨", u8"14:55",
     u8"昨夜商品期货夜盘多数收涨，黑色系表现强势，螺纹钢主力合约涨逾百分之二。\n有色金属窄幅整理，贵金属小幅回落。"},
    {u8"交易所调整部分合约交易保证金比例", u8"14:40",
     u8"交易所发布通知，自下一交易日结算时起调整部分合约的交易保证金比例和涨跌停板幅度。\n请投资者做好风险控制，合理安排资金。"},
    {u8"国债期货全线上涨，十年期合约创阶段新高", u8"14:21",
     u8"国债期货今日全线上涨，十年期主力合约创出阶段新高。\n市场资金面保持宽松，短端利率下行。"},
    {u8"原油期货跟随外盘回落，能化板块承压", u8"13:58",
     u8"原油期货跟随外盘回落，能源化工板块整体承压。\n沥青、燃料油跌幅居前，塑料、聚丙烯小幅下跌。"},
    {u8"豆粕期货持仓创年内新高", u8"13:30",
     u8"豆粕期货主力合约持仓量创出年内新高，多空分歧加大。\n进口大豆到港量增加，油厂开机率回升。"},
    {u8"沪金沪银窄幅震荡，避险需求降温", u8"11:25",
     u8"沪金、沪银今日窄幅震荡，避险需求有所降温。\n机构认为短期内贵金属仍以区间整理为主。"},
    {u8"股指期权成交活跃，隐含波动率小幅下行", u8"11:02",
     u8"股指期权今日成交活跃，认购期权成交量明显高于认沽期权。\n平值合约隐含波动率较上一交易日小幅下行。"},
    {u8"上证指数缩量整理，银行板块走强", u8"10:45",
     u8"上证指数早盘缩量整理，银行、保险板块走强，科技股有所回调。\n两市成交额较上一交易日略有减少。"},
    {u8"郑商所白糖期货现货价格双双上涨", u8"10:12",
     u8"白糖期货主力合约与主产区现货价格双双上涨。\n新榨季开榨进度偏慢，库存水平偏低。"},
    {u8"铁矿石港口库存继续下降", u8"09:48",
     u8"最新统计显示，主要港口铁矿石库存连续第三周下降。\n钢厂补库需求对价格形成支撑。"},
    {u8"期货市场本周成交量环比增长", u8"09:15",
     u8"本周全国期货市场成交量环比增长，金融期货成交额占比提高。\n商品期货中有色金属和农产品板块成交最为活跃。"},
};

std::string Gbk(const std::string& utf8) { return Utf8ToGbk(utf8); }

// Takes UTF-8 and converts the finished page in one go; title and body must not be GBK already.
std::string NewsPage(const std::string& title, const std::string& body)
{
    return Gbk(Utf8(u8"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=GBK\"><title>") + title +
               "</title></head><body>" + body + "</body></html>");
}

std::string HeadlinesPage()
{
    std::string body = Utf8(u8"<h3>今日要闻</h3><ul>");
    for (size_t i = 0; i < std::size(kStories); ++i)
        body += "<li>" + Utf8(kStories[i].time) + " <a href=\"/news/" + std::to_string(i + 1) + ".html\">" +
                Utf8(kStories[i].headline) + "</a></li>";
    return NewsPage(Utf8(u8"澄岚新闻"), body + "</ul>");
}

// n counts from 1 and is not checked here; GeneratedWebAnswer tests the range before calling.
std::string StoryPage(size_t n)
{
    const NewsStory& s = kStories[n - 1];
    std::string body = "<h3>" + Utf8(s.headline) + "</h3><p>" + Utf8(s.time) + Utf8(u8" 澄岚资讯</p>");
    std::stringstream lines(Utf8(s.text));
    std::string line;
    while (std::getline(lines, line)) body += "<p>" + line + "</p>";
    return NewsPage(Utf8(s.headline), body + Utf8(u8"<p><a href=\"/\">返回要闻</a></p>"));
}

// The F10 sections of each kind of instrument: document number and title.
struct F10Section {
    // The number listed in the "idx" answer, which a "txt" request sends back as "no".
    int id;
    const char8_t* title;
    const char8_t* text;
};

// The four tables use separate number ranges (from 1, 101, 201 and 301), so a number from one kind
// finds no section in another. A "txt" request therefore has to name an instrument of the same
// kind as its "idx" request did.
const F10Section kShareSections[] = {
    {1, u8"公司概况", u8"公司主营业务、注册地址与上市日期。"},
    {2, u8"最新提示", u8"最新公告、分红与股东大会提示。"},
    {3, u8"财务分析", u8"近三年营业收入、净利润与每股收益。"},
    {4, u8"股东研究", u8"前十大股东与股东户数变化。"},
    {5, u8"分红融资", u8"历年分红送转与增发配股。"},
    {6, u8"行业分析", u8"所属行业与同行业公司比较。"},
};
const F10Section kFuturesSections[] = {
    {101, u8"合约规格", u8"交易单位、报价单位、最小变动价位与合约月份。"},
    {102, u8"交易规则", u8"交易时间、涨跌停板幅度与持仓限额。"},
    {103, u8"保证金", u8"最低交易保证金与临近交割月的调整。"},
    {104, u8"交割规则", u8"最后交易日、交割日期与交割方式。"},
    {105, u8"品种概况", u8"品种的供需格局与主要产区。"},
    {106, u8"最新提示", u8"交易所最新通知与风险提示。"},
};
const F10Section kIndexSections[] = {
    {201, u8"指数简介", u8"指数的发布机构、基日与基点。"},
    {202, u8"编制方法", u8"样本选取、加权方式与定期调整。"},
    {203, u8"成份股", u8"权重最大的十只成份股。"},
    {204, u8"行情回顾", u8"近一月涨跌幅与成交额。"},
    {205, u8"相关期货", u8"以本指数为标的的期货与期权合约。"},
};
const F10Section kOptionSections[] = {
    {301, u8"合约规格", u8"合约标的、合约乘数、行权价格间距与到期月份。"},
    {302, u8"行权规则", u8"行权方式、最后交易日与行权日。"},
    {303, u8"标的资产", u8"标的指数或期货合约及其行情。"},
    {304, u8"保证金", u8"卖方保证金的计算方法。"},
    {305, u8"风险提示", u8"期权交易的主要风险。"},
};

struct F10SectionList {
    const F10Section* first;
    size_t count;
};

// The result points at static tables and needs no freeing. Shares take the default case.
F10SectionList SectionsOf(F10Kind kind)
{
    switch (kind) {
    case F10Kind::Futures: return {kFuturesSections, std::size(kFuturesSections)};
    case F10Kind::Index: return {kIndexSections, std::size(kIndexSections)};
    case F10Kind::Option: return {kOptionSections, std::size(kOptionSections)};
    default: return {kShareSections, std::size(kShareSections)};
    }
}

// Goes from the specific key to the general one: market "1" and code "if2401" try "1:IF2401", then
// "IF2401", then fall back to a share.
F10Kind KindOf(const F10Kinds& kinds, const std::string& market, const std::string& code)
{
    std::string upper = code;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    auto found = kinds.find(market + ":" + upper);
    if (found == kinds.end()) found = kinds.find(upper);
    return found == kinds.end() ? F10Kind::Share : found->second;
}

// The request's code as it came (percent escapes undone).
std::string Unpercent(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits are checked first because stoi throws when it finds no number. "%49F"
        // becomes "IF"; an incomplete or malformed escape stays as it is, and so does '+'.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else out += text[i];
    }
    return out;
}

}  // namespace

const std::vector<std::string>& GeneratedHeadlines()
{
    // Built once, on the first call, and kept for the rest of the process, so the returned
    // reference stays valid. C++ makes this initialisation thread-safe, which matters with the web
    // server on its own thread.
    static const std::vector<std::string> headlines = [] {
        std::vector<std::string> out;
        for (const NewsStory& s : kStories) out.push_back(Utf8(s.headline));
        return out;
    }();
    return headlines;
}

bool GeneratedWebAnswer(const std::string& target, const std::string& self, WebRoute* answer, const F10Kinds& kinds)
{
    answer->status = 200;
    answer->pauseMs = 0;
    // Without a '?' find gives npos, and substr then takes the whole target.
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
        answer->body = HeadlinesPage();
        return true;
    }
    if (path.rfind("/news/", 0) == 0 && path.size() > 11 && path.compare(path.size() - 5, 5, ".html") == 0) {
        // 11 is the length of "/news/" plus ".html": "/news/12.html" has 13 characters, so 2 are
        // taken from position 6, "12".
        const std::string number = path.substr(6, path.size() - 11);
        // Digits alone, three at most, keep stoi from throwing. Leading zeros pass, so "007" is
        // story 7; a number beyond the last story falls through to the 404 at the end.
        if (!number.empty() && number.size() < 4 &&
            std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            const size_t n = size_t(std::stoi(number));
            if (n >= 1 && n <= std::size(kStories)) {
                answer->type = "text/html; charset=GBK";
                answer->body = StoryPage(n);
                return true;
            }
        }
    }
    // The double slash is part of the path and is compared literally, since targets are not
    // normalised.
    if (path == "/MsgClient//MsgWebClient.aspx") {
        const std::string type = QueryValue(target, "type");
        // The lookup needs the code as it was sent, while the XML needs the escaped form, so both
        // are kept.
        const std::string rawCode = Unpercent(QueryValue(target, "code"));
        const std::string code = XmlText(rawCode);
        const F10SectionList sections = SectionsOf(KindOf(kinds, QueryValue(target, "market"), rawCode));
        answer->type = "text/xml; charset=utf-8";
        if (type == "idx") {
            std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Indexes>";
            for (size_t i = 0; i < sections.count; ++i)
                xml += "<Index ID=\"" + std::to_string(sections.first[i].id) + "\"><Title>" +
                       Utf8(sections.first[i].title) + "</Title></Index>";
            answer->body = xml + "</Indexes>";
            return true;
        }
        if (type == "txt") {
            // Compared as text with the section ids, so "01" does not find section 1. An unknown
            // number still gets a 200 answer with the heading and the closing note, but no
            // section.
            const std::string no = XmlText(QueryValue(target, "no"));
            std::string text = code + " " + Utf8(u8"资料第") + no + Utf8(u8"篇\n");
            for (size_t i = 0; i < sections.count; ++i)
                if (std::to_string(sections.first[i].id) == no)
                    text += Utf8(u8"【") + Utf8(sections.first[i].title) + Utf8(u8"】\n") + Utf8(sections.first[i].text) +
                            "\n";
            answer->body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><News><Content>" + text +
                           Utf8(u8"本资料由演示服务器生成，仅供测试。\n详见 http://127.0.0.1/") + "</Content></News>";
            return true;
        }
    }
    answer->status = 404;
    answer->body = "<html><body>404</body></html>";
    return false;
}

// Listening before the thread starts lets a failure reach the caller as an exception and makes the
// port known on return.
int StartWebServer(int port, WebScript script, bool generated, FILE* log, F10Kinds kinds)
{
    auto server = std::make_shared<WebServer>(std::move(script), generated, log, std::move(kinds));
    const int bound = server->Listen(port);
    // The lambda's copy of the shared pointer keeps the server alive after this function returns.
    // Run does not return, so a log passed in must stay open as long as the process serves.
    std::thread([server] { server->Run(); }).detach();
    return bound;
}
