// Stand-in for the trading library "BrokerTrader.dll" (BrokerTrader.so here):
// the 38 exports the terminal binds, as a client of the local server's
// demonstration exchange (trade_frames.h). Every call only starts its work
// and returns 0; answers arrive from the library's reader thread as the
// trading event message, posted through the program's exported PostMessageA
// to the window given at Initialize. Each event's data is the library's
// until the program hands it back through TraderDllFree; the library counts
// what is out.
//
// Settings: "BrokerTrader.ini" beside the library:
//   [Exchange] Address, Port       where the exchange listens
//              ReplyWaitMs         the longest a request waits for its answer
//                                  before it is given up (default 10000)
//              ReconnectMs, ConnectWaitMs  after a lost link: a new attempt
//                                  at once, then every ReconnectMs (5000),
//                                  each bounded by ConnectWaitMs (4000)
//   [System]   Kind, ShortName, Name  the trading system's kind (the value of
//              GetShortNameOfTradeSystem), short and full names
//              Servers             the servers' names, separated by commas
//              CloseToday          ProcessCloseToday's answer before a login
//                                  (once logged in the exchange answers)
//   [Journal]  File                a line per call (arguments and result), per
//              event and per funds answer (its available funds and balance);
//              passwords appear as their lengths only
// It needs its kernel "KwKernel.so" loaded beforehand and the broker-side
// library "ZORerazO2Z.so" beside it.
//
// Built several times from this source (see CMakeLists.txt): the version,
// which names slots 6-8 go by, and whether QuerySingleOrder and the optional
// exports exist are compile definitions.
#include "trade_frames.h"
#include "trading/trader_exports.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifndef STANDIN_TRADER_VERSION
#define STANDIN_TRADER_VERSION 27
#endif

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using PostFn = int (*)(void* window, uint32_t message, intptr_t wParam, intptr_t lParam);

constexpr int kRefused = 1;  // a request that could not be sent

// The status letter of an order whose insert went out and whose answer
// never came (the terminal shows it as unknown until a query settles it).
constexpr char kStatusUnknown = 'u';
const char kUnknownRemark[] = "状态未知，请查询";
const char kLinkLost[] = "与交易服务器的连接已断开，请求未完成，请稍后刷新。";
const char kNoAnswer[] = "交易服务器未应答，已放弃本次请求，请稍后刷新。";
const char kNotConnected[] = "未连接交易服务器。";

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- settings beside the library ----

std::string LibraryFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) || !info.dli_fname) return "./";
    std::string path = info.dli_fname;
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// One value of a small INI file ("" when absent); sections and keys ignore case.
std::string IniValue(const std::string& file, const std::string& section, const std::string& key)
{
    std::ifstream in(file);
    std::string line, current;
    auto same = [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; };
    auto trim = [](std::string s) {
        const size_t a = s.find_first_not_of(" \t\r\n");
        const size_t b = s.find_last_not_of(" \t\r\n");
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t end = line.find(']');
            current = end == std::string::npos ? std::string() : trim(line.substr(1, end - 1));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq != std::string::npos && same(current, section) && same(trim(line.substr(0, eq)), key))
            return trim(line.substr(eq + 1));
    }
    return {};
}

struct Settings {
    std::string address = "127.0.0.1";
    int port = 0;
    int replyWaitMs = 10000;
    int reconnectMs = 5000;
    int connectWaitMs = 4000;
    int kind = 0;
    std::string shortName = "DEMO";
    std::string name = "演示交易系统";
    std::string journal;
    std::vector<std::string> servers{"演示交易服务器"};
    int closeToday = 0;
};

Settings ReadSettings()
{
    const std::string file = LibraryFolder() + "BrokerTrader.ini";
    Settings s;
    if (std::string v = IniValue(file, "Exchange", "Address"); !v.empty()) s.address = v;
    s.port = std::atoi(IniValue(file, "Exchange", "Port").c_str());
    auto positive = [&](const char* key, int* value) {
        if (const int v = std::atoi(IniValue(file, "Exchange", key).c_str()); v > 0) *value = v;
    };
    positive("ReplyWaitMs", &s.replyWaitMs);
    positive("ReconnectMs", &s.reconnectMs);
    positive("ConnectWaitMs", &s.connectWaitMs);
    s.kind = std::atoi(IniValue(file, "System", "Kind").c_str());
    if (std::string v = IniValue(file, "System", "ShortName"); !v.empty()) s.shortName = v;
    if (std::string v = IniValue(file, "System", "Name"); !v.empty()) s.name = v;
    s.journal = IniValue(file, "Journal", "File");
    if (std::string v = IniValue(file, "System", "Servers"); !v.empty()) {
        s.servers.clear();
        for (size_t from = 0;;) {
            const size_t comma = v.find(',', from);
            s.servers.push_back(v.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
    }
    s.closeToday = std::atoi(IniValue(file, "System", "CloseToday").c_str());
    return s;
}

// ---- the journal ----

std::mutex journalLock;

void Journal(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Journal(const char* format, ...)
{
    static const std::string path = ReadSettings().journal;
    if (path.empty()) return;
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(journalLock);
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fprintf(f, "%s\n", line);
        std::fclose(f);
    }
}

// A text argument as the journal shows it.
std::string Shown(const char* text) { return text ? "\"" + std::string(text) + "\"" : std::string("null"); }

// ---- fixed fields ----

template <size_t N>
void SetText(char (&field)[N], const std::string& text)
{
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, N - n);
}

void SetTextBounded(char* field, size_t size, const std::string& text)
{
    if (!field || size == 0) return;
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

char Flag(const std::string& text, char otherwise) { return text.empty() ? otherwise : text[0]; }
double Number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }
int Count(const std::string& text) { return std::atoi(text.c_str()); }

std::string FormatNumber(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.6f", v);
    return b;
}

// Wipes a buffer that held a secret, so the compiler keeps the writes.
void Wipe(void* p, size_t n)
{
    volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
    while (n--) *b++ = 0;
}

// ---- the session ----

// What a request waits for, and what its answer (or its lack of one)
// turns into. Nothing here waits on the caller's thread but a Call.
enum class Waiting {
    Event,      // the answer is posted as the event (one per record for a list)
    Call,       // a synchronous call waits for the reply
    Insert,     // an order: a refusal is event 6 with its reference, no answer an order of unknown state
    Cancel,     // a cancel: a refusal is event 7
    MaxVolume,  // event 15
    Password,   // event 14
    Login,      // the login of a new link
};

struct Pending {
    Waiting kind = Waiting::Event;
    int event = 0;
    bool list = false;
    int64_t due = 0;         // steady milliseconds after which the answer is given up
    TradeFrame reply;        // a Call's answer
    bool answered = false;
    CVemoOrderField order{};  // Insert: the order as sent
    std::string ref;          // Insert, Cancel: the order's reference
    std::string code;         // MaxVolume: the query's contract and flags
    char direction = 0, offset = 0, hedge = 0;
    int passwordKind = 0;     // Password: which one, and the new one (wiped)
    std::string newPassword;
};

class Session {
public:
    std::mutex lock;
    std::condition_variable answered;
    std::map<uint32_t, Pending> pending;
    std::set<void*> outstanding;  // event data not yet handed back
    std::map<int, std::string> exchanges;  // index -> exchange code, from the state pushes
    std::set<std::string> closedExchanges;  // exchanges the pushes last said closed
    void* window = nullptr;
    uint32_t message = 0;
    PostFn post = nullptr;
    int fd = -1;
    bool loggedIn = false;
    uint32_t lastId = 0;
    uint32_t nextRef = 1;  // the next order reference this library gives
    // The exchanges that close today's lots apart, as the login said
    // (known false: ask the exchange).
    bool closeTodayKnown = false;
    std::set<std::string> closeTodayExchanges;
    int replyWaitMs = 10000;
    std::thread reader;
    std::atomic<bool> stopping{false};
    std::string account, name, tradeDate, folder;
    char password[64] = {};
    int server = 0;
    std::vector<CVemoTransferBankField> banks;
};

Session session;

// What an order or a trade record of an event holds, for the journal's line
// (a check reads which order, price and volume it saw); "" for other events
// and for failures (status 1), whose data is a text.
std::string Described(int code, int status, const void* data)
{
    if (!data || status != 0) return "";
    char text[256];
    if (code == kTradeEventOrderReturn || code == kTradeEventOrder) {
        const auto* o = static_cast<const CVemoOrderField*>(data);
        std::snprintf(text, sizeof text, " order %.*s %.*s direction %c offset %c price %g volume %d traded %d status %c",
                      int(strnlen(o->ref, sizeof o->ref)), o->ref, int(strnlen(o->code, sizeof o->code)), o->code,
                      o->direction ? o->direction : '-', o->offset ? o->offset : '-', o->price, o->volume, o->traded,
                      o->status ? o->status : '-');
        return text;
    }
    if (code == kTradeEventTradeReturn || code == kTradeEventTrade) {
        const auto* t = static_cast<const TradeLibraryTradeRecord*>(data);
        std::snprintf(text, sizeof text, " trade %.*s %.*s direction %c offset %c price %g volume %d",
                      int(strnlen(t->ref, sizeof t->ref)), t->ref, int(strnlen(t->code, sizeof t->code)), t->code,
                      t->direction ? t->direction : '-', t->offset ? t->offset : '-', t->price, int(t->volume));
        return text;
    }
    return "";
}

// Posts one event; data (from NewData or nullptr) becomes the program's. A post
// that fails frees the data at once.
void Post(int code, int status, void* data, intptr_t value = 0)
{
    const intptr_t lParam = data ? reinterpret_cast<intptr_t>(data) : value;
    const intptr_t wParam = intptr_t((uint32_t(status) & 0xFFFF) << 16 | (uint32_t(code) & 0xFFFF));
    void* window;
    uint32_t message;
    PostFn post;
    {
        std::lock_guard<std::mutex> guard(session.lock);
        window = session.window;
        message = session.message;
        post = session.post;
        if (data) session.outstanding.insert(data);
    }
    // Described before the post: once posted, the record is the program's.
    const std::string what = Described(code, status, data);
    Journal("event %d status %d data %s%s", code, status, data ? "record" : std::to_string(value).c_str(), what.c_str());
    const int posted = post ? post(window, message, wParam, lParam) : 0;
    if (!posted) Journal("event %d not posted", code);
    if (!posted && data) {
        std::lock_guard<std::mutex> guard(session.lock);
        session.outstanding.erase(data);
        std::free(data);
    }
}

void* NewData(size_t size)
{
    void* p = std::calloc(1, size);
    if (!p) std::abort();
    return p;
}

char* NewText(const std::string& text)
{
    char* p = static_cast<char*>(NewData(text.size() + 1));
    std::memcpy(p, text.data(), text.size());
    return p;
}

void PostFailure(int code, const TradeFrame& reply)
{
    const std::string error = reply.Get("error");
    Post(code, 1, error.empty() ? nullptr : NewText(error));
}

// A text file for an event that hands over a path; "" when it cannot be written.
std::string WriteFile(const std::string& name, const std::string& text)
{
    const std::string path = session.folder + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok ? path : std::string();
}

bool SendOn(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

bool SendFrame(uint16_t type, uint32_t id, TradeFields fields)
{
    const std::string bytes = EncodeTradeFrame({type, id, std::move(fields)});
    std::lock_guard<std::mutex> guard(session.lock);
    return session.fd >= 0 && SendOn(session.fd, bytes);
}

// Sends a request whose answer comes back through the reader thread as
// what `waiting` says; 0, or kRefused when the link is down (nothing sent).
int Send(uint16_t type, TradeFields fields, Pending waiting, uint32_t* sentId = nullptr)
{
    uint32_t id;
    {
        std::lock_guard<std::mutex> guard(session.lock);
        if (!session.loggedIn) return kRefused;
        id = ++session.lastId;
        if (sentId) *sentId = id;
        waiting.due = NowMs() + session.replyWaitMs;
        session.pending[id] = std::move(waiting);
    }
    if (SendFrame(type, id, std::move(fields))) return 0;
    std::lock_guard<std::mutex> guard(session.lock);
    session.pending.erase(id);
    return kRefused;
}

// Sends a request whose answer is posted as the event (one per record for a list).
int Request(uint16_t type, TradeFields fields, int event, bool list)
{
    Pending p;
    p.event = event;
    p.list = list;
    return Send(type, std::move(fields), std::move(p));
}

// Asks for one of the account page's reports: its text comes as the funds
// event's file, with the account's figures beside it.
int RequestReport(uint16_t type, const char* start, const char* end)
{
    TradeFields fields;
    if (start || end) fields = {{"start", start ? start : ""}, {"end", end ? end : ""}};
    return Request(type, std::move(fields), kTradeEventFunds, false);
}

// Sends a request and waits for its answer; false when none came within
// the reply wait or the link ended first.
bool Call(uint16_t type, TradeFields fields, TradeFrame* reply)
{
    uint32_t id;
    {
        std::lock_guard<std::mutex> guard(session.lock);
        if (!session.loggedIn) return false;
        id = ++session.lastId;
        Pending p;
        p.kind = Waiting::Call;
        p.due = NowMs() + session.replyWaitMs;
        session.pending[id] = std::move(p);
    }
    if (!SendFrame(type, id, std::move(fields))) {
        std::lock_guard<std::mutex> guard(session.lock);
        session.pending.erase(id);
        return false;
    }
    std::unique_lock<std::mutex> guard(session.lock);
    // The reader thread ends the wait: the answer, the reply wait run out,
    // the link lost (each takes the request out of pending) or Finalize.
    session.answered.wait(guard, [&] {
        auto it = session.pending.find(id);
        return it == session.pending.end() || it->second.answered || session.stopping;
    });
    auto it = session.pending.find(id);
    const bool ok = it != session.pending.end() && it->second.answered;
    if (ok) *reply = std::move(it->second.reply);
    if (it != session.pending.end()) session.pending.erase(it);
    return ok;
}

// ---- records of the exchange's frames ----

CVemoOrderField* OrderRecord(const TradeFrame& f)
{
    auto* o = static_cast<CVemoOrderField*>(NewData(sizeof(CVemoOrderField)));
    SetText(o->exchange, f.Get("exchange"));
    SetText(o->code, f.Get("code"));
    SetText(o->remark, f.Get("text"));
    SetText(o->ref, f.Get("ref"));
    o->direction = Flag(f.Get("direction"), '0');
    o->offset = Flag(f.Get("offset"), '0');
    o->hedge = Flag(f.Get("hedge"), '1');
    SetText(o->sysId, f.Get("sysId"));
    o->request = Flag(f.Get("request"), '3');
    o->status = Flag(f.Get("status"), '3');
    o->priceType = Flag(f.Get("priceType"), '2');
    o->price = Number(f.Get("price"));
    o->volume = Count(f.Get("volume"));
    o->traded = Count(f.Get("traded"));
    o->left = Count(f.Get("left"));
    SetText(o->insertTime, f.Get("insertTime"));
    SetText(o->cancelTime, f.Get("cancelTime"));
    SetText(o->tradeId, f.Get("tradeId"));
    return o;
}

TradeLibraryTradeRecord* TradeRecord(const TradeFrame& f)
{
    auto* t = static_cast<TradeLibraryTradeRecord*>(NewData(sizeof(TradeLibraryTradeRecord)));
    SetText(t->code, f.Get("code"));
    SetText(t->ref, f.Get("ref"));
    SetText(t->tradeId, f.Get("tradeId"));
    t->direction = Flag(f.Get("direction"), '0');
    SetText(t->sysId, f.Get("sysId"));
    t->offset = Flag(f.Get("offset"), '0');
    t->hedge = Flag(f.Get("hedge"), '1');
    t->price = Number(f.Get("price"));
    t->volume = Count(f.Get("volume"));
    SetText(t->time, f.Get("time"));
    return t;
}

TradeLibraryPositionRecord* PositionRecord(const TradeFrame& f)
{
    auto* p = static_cast<TradeLibraryPositionRecord*>(NewData(sizeof(TradeLibraryPositionRecord)));
    SetText(p->code, f.Get("code"));
    p->direction = Flag(f.Get("direction"), '2');
    p->hedge = Flag(f.Get("hedge"), '1');
    p->kind = 1;  // amounts are the open and holding costs of the whole volume
    p->volume = Count(f.Get("volume"));
    // The exchange sums price x lots; a cost is that times the contract's
    // multiple, which the terminal divides out again for the averages.
    const double multiple = std::max(1.0, Number(f.Get("multiple")));
    p->amountA = Number(f.Get("openAmount")) * multiple;
    p->amountB = Number(f.Get("holdAmount")) * multiple;
    p->price = Number(f.Get("holdPrice"));
    return p;
}

CVemoInstrumentField* InstrumentRecord(const TradeFrame& f)
{
    auto* r = static_cast<CVemoInstrumentField*>(NewData(sizeof(CVemoInstrumentField)));
    SetText(r->code, f.Get("code"));
    SetText(r->exchange, f.Get("exchange"));
    r->multiple = Count(f.Get("multiple"));
    r->tick = Number(f.Get("tick"));
    r->tradeable = Count(f.Get("tradeable"));
    return r;
}

CVemoTransferBankField BankRecord(const TradeFrame& f)
{
    CVemoTransferBankField b{};
    SetText(b.bank, f.Get("bank"));
    SetText(b.branch, f.Get("branch"));
    SetText(b.name, f.Get("name"));
    SetText(b.account, f.Get("account"));
    return b;
}

std::string AccountText(const TradeFrame& f)
{
    static const char* const keys[][2] = {{"preBalance", "上日结存"}, {"deposit", "入金"},       {"withdraw", "出金"},
                                          {"closeProfit", "平仓盈亏"}, {"positionProfit", "持仓盈亏"},
                                          {"commission", "手续费"},    {"margin", "保证金"},      {"frozen", "冻结资金"},
                                          {"available", "可用资金"},   {"balance", "动态权益"}};
    std::string text;
    for (const auto& k : keys) text += std::string(k[1]) + ": " + f.Get(k[0]) + "\r\n";
    return text;
}

// ---- answers and pushes ----

void Answer(const Pending& p, const TradeFrame& f)
{
    const bool failed = !f.Get("error").empty();
    if (p.list) {
        if (failed) return PostFailure(p.event, f);
        if (!f.Get("end").empty()) return Post(p.event, 0, nullptr);
        switch (p.event) {
        case kTradeEventInstrument: return Post(p.event, 0, InstrumentRecord(f));
        case kTradeEventPosition:
        case kTradeEventSinglePosition: return Post(p.event, 0, PositionRecord(f));
        case kTradeEventTrade: return Post(p.event, 0, TradeRecord(f));
        case kTradeEventOrder: return Post(p.event, 0, OrderRecord(f));
        case kTradeEventBank: {
            const CVemoTransferBankField b = BankRecord(f);
            {
                std::lock_guard<std::mutex> guard(session.lock);
                session.banks.push_back(b);
            }
            auto* r = static_cast<CVemoTransferBankField*>(NewData(sizeof b));
            *r = b;
            return Post(p.event, 0, r);
        }
        case kTradeEventTransfers: {
            auto* r = static_cast<CVemoTransferDetailField*>(NewData(sizeof(CVemoTransferDetailField)));
            SetText(r->serial, f.Get("serial"));
            SetText(r->direction, f.Get("direction") == "in" ? "入金" : "出金");
            SetText(r->amount, f.Get("amount"));
            SetText(r->time, f.Get("date") + " " + f.Get("time"));
            return Post(p.event, 0, r);
        }
        default: return;
        }
    }
    if (failed) return PostFailure(p.event, f);
    switch (p.event) {
    case kTradeEventStatement: {
        const std::string path = WriteFile("Settlement.txt", f.Get("text"));
        return path.empty() ? Post(p.event, 1, nullptr) : Post(p.event, 0, NewText(path));
    }
    case kTradeEventFunds: {
        // A report brings its own text; the funds query gets the figures.
        const std::string path = WriteFile("Funds.txt", f.Get("text").empty() ? AccountText(f) : f.Get("text"));
        Journal("funds available %s balance %s", f.Get("available").c_str(), f.Get("balance").c_str());
        if (path.empty()) return Post(p.event, 1, nullptr);
        char* data = static_cast<char*>(NewData(path.size() + 1 + 16));
        std::memcpy(data, path.c_str(), path.size() + 1);
        const double available = Number(f.Get("available")), balance = Number(f.Get("balance"));
        std::memcpy(data + path.size() + 1, &available, 8);
        std::memcpy(data + path.size() + 9, &balance, 8);
        return Post(p.event, 0, data);
    }
    case kTradeEventInvestor: {
        const std::string path = WriteFile("Investor.txt", f.Get("text"));
        char* data = static_cast<char*>(NewData(32 + path.size() + 1));
        data[0] = f.Get("confirmNeeded") == "1" ? '1' : '0';
        data[1] = f.Get("confirmed") == "1" ? '1' : '0';
        std::memcpy(data + 32, path.c_str(), path.size());
        return Post(p.event, 0, data);
    }
    case kTradeEventNotice: {
        // The notice goes where the terminal reads it: its working folder.
        if (FILE* out = std::fopen("BrokerNote.txt", "wb")) {
            const std::string text = f.Get("text");
            std::fwrite(text.data(), 1, text.size(), out);
            std::fclose(out);
        }
        return Post(p.event, 0, NewText("BrokerNote.txt"));
    }
    case kTradeEventBankBalance: {
        char* data = static_cast<char*>(NewData(24));
        const double balance = Number(f.Get("balance"));
        std::memcpy(data + 16, &balance, 8);
        return Post(p.event, 0, data);
    }
    case kTradeEventPassword: return Post(p.event, 0, nullptr, 0);
    default: return Post(p.event, 0, f.Get("text").empty() ? nullptr : NewText(f.Get("text")));
    }
}

void Pushed(const TradeFrame& f)
{
    switch (f.type) {
    case kTradeOrderPush: return Post(kTradeEventOrderReturn, 0, OrderRecord(f));
    case kTradeTradePush: return Post(kTradeEventTradeReturn, 0, TradeRecord(f));
    case kTradeMessagePush: return Post(kTradeEventMessage, 0, NewText(f.Get("text")));
    case kTradeRefusalPush:
        return Post(kTradeEventInsertFailed, 1, f.Get("text").empty() ? nullptr : NewText(f.Get("text")));
    case kTradeStatePush: {
        const int index = Count(f.Get("index"));
        {
            std::lock_guard<std::mutex> guard(session.lock);
            session.exchanges[index] = f.Get("exchange");
            if (f.Get("state") == "2") session.closedExchanges.insert(f.Get("exchange"));
            else session.closedExchanges.erase(f.Get("exchange"));
        }
        return Post(kTradeEventExchange, 0, nullptr, intptr_t((uint32_t(index) << 16) | uint32_t(Count(f.Get("state")))));
    }
    default: return;
    }
}

// The order return of an insert whose answer never came: the order as sent,
// its state unknown until a query of the exchange's lists settles it.
void PostUnknownOrder(const CVemoOrderField& sent)
{
    auto* o = static_cast<CVemoOrderField*>(NewData(sizeof(CVemoOrderField)));
    *o = sent;
    o->status = kStatusUnknown;
    o->request = '0';
    SetText(o->remark, kUnknownRemark);
    Post(kTradeEventOrderReturn, 0, o);
}

// What a request becomes when its answer will not come (why: the link
// ended, or the exchange stayed silent for the reply wait).
void Abandon(const Pending& p, const char* why)
{
    switch (p.kind) {
    case Waiting::Call: return;
    case Waiting::Login: return Post(p.event, 1, NewText(why));
    case Waiting::Insert: return PostUnknownOrder(p.order);
    case Waiting::Cancel: {
        const std::string text = std::string("撤单结果未知，请查询。") + why;
        char* data = static_cast<char*>(NewData(13 + text.size() + 1));
        SetTextBounded(data, 13, p.ref);
        std::memcpy(data + 13, text.data(), text.size());
        return Post(kTradeEventCancelFailed, 1, data);
    }
    case Waiting::MaxVolume: return Post(kTradeEventMaxVolume, 1, NewText(why));
    case Waiting::Password: return Post(kTradeEventPassword, 1, NewText(why));
    case Waiting::Event: return Post(p.event, 1, NewText(why));
    }
}

// Takes out the requests that match and gives each up; wakes a waiting Call.
template <typename Which>
void AbandonWhere(Which which, const char* why)
{
    std::vector<Pending> given;
    {
        std::lock_guard<std::mutex> guard(session.lock);
        for (auto it = session.pending.begin(); it != session.pending.end();) {
            if (which(it->second)) {
                given.push_back(std::move(it->second));
                it = session.pending.erase(it);
            } else {
                ++it;
            }
        }
        session.answered.notify_all();
    }
    for (Pending& p : given) {
        Abandon(p, why);
        Wipe(p.newPassword.data(), p.newPassword.size());
    }
}

void Answered(Pending& p, const TradeFrame& f)
{
    const std::string error = f.Get("error");
    switch (p.kind) {
    case Waiting::Insert:
        // Accepted: the exchange's order returns follow as pushes. Refused:
        // the order's reference with the text, so whoever waits on the
        // order (a chained automatic order) knows which one it was.
        if (!error.empty()) {
            char* data = static_cast<char*>(NewData(13 + error.size() + 1));
            SetTextBounded(data, 13, p.ref);
            std::memcpy(data + 13, error.data(), error.size());
            Post(kTradeEventInsertFailed, kTradeRefusalWithRef, data);
        }
        return;
    case Waiting::Cancel:
        if (!error.empty()) {
            char* data = static_cast<char*>(NewData(13 + error.size() + 1));
            SetTextBounded(data, 13, p.ref);
            std::memcpy(data + 13, error.data(), error.size());
            Post(kTradeEventCancelFailed, 1, data);
        }
        return;
    case Waiting::MaxVolume: {
        if (!error.empty()) return PostFailure(kTradeEventMaxVolume, f);
        char* data = static_cast<char*>(NewData(40));
        SetTextBounded(data, 32, p.code);
        data[32] = p.direction;
        data[33] = p.offset;
        data[34] = p.hedge;
        const int32_t volume = Count(f.Get("volume"));
        std::memcpy(data + 36, &volume, 4);
        return Post(kTradeEventMaxVolume, 0, data);
    }
    case Waiting::Password:
        if (!error.empty()) {
            PostFailure(kTradeEventPassword, f);
        } else {
            if (p.passwordKind == 0) {
                std::lock_guard<std::mutex> guard(session.lock);
                SetTextBounded(session.password, sizeof session.password, p.newPassword);
            }
            Post(kTradeEventPassword, 0, nullptr, p.passwordKind ? 1 : 0);
        }
        Wipe(p.newPassword.data(), p.newPassword.size());
        return;
    default: return Answer(p, f);
    }
}

// What a login's answer tells for the session. Under the session's lock.
void TakeLoginFigures(const TradeFrame& f)
{
    session.nextRef = std::max<uint32_t>(1, uint32_t(std::strtoul(f.Get("nextRef").c_str(), nullptr, 10)));
    session.closeTodayKnown = false;
    session.closeTodayExchanges.clear();
    for (const auto& [key, value] : f.fields)
        if (key == "closeToday") session.closeTodayKnown = true;
    const std::string list = f.Get("closeToday");
    for (size_t from = 0; from < list.size();) {
        const size_t comma = std::min(list.find(',', from), list.size());
        if (comma > from) session.closeTodayExchanges.insert(list.substr(from, comma - from));
        from = comma + 1;
    }
}

void LoggedIn(const TradeFrame& f)
{
    {
        std::lock_guard<std::mutex> guard(session.lock);
        session.loggedIn = true;
        session.name = f.Get("name");
        session.tradeDate = f.Get("tradeDate");
        TakeLoginFigures(f);
    }
    Post(kTradeEventConnection, 0, nullptr, 0);
    Post(kTradeEventServerIndex, session.server, nullptr, 0);
    if (Request(kTradeInvestor, {}, kTradeEventInvestor, false) != 0) Post(kTradeEventInvestor, 1, nullptr);
}

void Dispatch(const TradeFrame& f)
{
    if (f.request == 0) return Pushed(f);
    Pending p;
    {
        std::lock_guard<std::mutex> guard(session.lock);
        auto it = session.pending.find(f.request);
        if (it == session.pending.end()) return;  // given up already, or never asked
        if (it->second.kind == Waiting::Call) {
            it->second.reply = f;
            it->second.answered = true;
            session.answered.notify_all();
            return;
        }
        const bool last = !it->second.list || !f.Get("end").empty() || !f.Get("error").empty();
        if (last) {
            p = std::move(it->second);
            session.pending.erase(it);
        } else {
            p = it->second;
            // A list that goes on is not silent.
            it->second.due = NowMs() + session.replyWaitMs;
        }
    }
    if (f.type == kTradeLogin) {
        if (!f.Get("error").empty()) return PostFailure(kTradeEventInvestor, f);
        return LoggedIn(f);
    }
    Answered(p, f);
}

// Connects within waitMs; -1 when that fails.
int Connect(const Settings& s, int waitMs)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(s.port));
    bool ok = s.port > 0 && ::inet_pton(AF_INET, s.address.c_str(), &a.sin_addr) == 1;
    if (ok && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        ok = errno == EINPROGRESS && ::poll(&p, 1, waitMs) == 1 &&
             ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    if (ok) {
        // Blocking again for the sends, which never wait for Nagle's timer.
        ok = ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads frames until the link ends or Finalize; gives up requests whose
// reply wait ran out. False when the link ended.
bool ReadLink(int fd, std::string& buffer)
{
    char chunk[65536];
    while (!session.stopping) {
        int64_t next = NowMs() + 200;
        {
            std::lock_guard<std::mutex> guard(session.lock);
            for (const auto& [id, p] : session.pending) next = std::min(next, p.due);
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(std::clamp<int64_t>(next - NowMs(), 0, 200)));
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            buffer.append(chunk, size_t(n));
            std::vector<TradeFrame> frames;
            if (!DecodeTradeFrames(buffer, frames)) return false;
            for (const TradeFrame& f : frames) Dispatch(f);
        }
        const int64_t now = NowMs();
        AbandonWhere([now](const Pending& w) { return w.due <= now; }, kNoAnswer);
    }
    return true;
}

// Waits up to ms or until Finalize; true when Finalize came.
bool StopWithin(int ms)
{
    std::unique_lock<std::mutex> guard(session.lock);
    return session.answered.wait_for(guard, std::chrono::milliseconds(ms), [] { return session.stopping.load(); });
}

// One attempt to get the link back: connect and log in again, each within
// the connect wait. The new descriptor, or -1.
int Relink(const Settings& settings, std::string& buffer, bool* refused)
{
    const int64_t until = NowMs() + settings.connectWaitMs;
    const int fd = Connect(settings, settings.connectWaitMs);
    if (fd < 0) return -1;
    std::string account, password;
    {
        std::lock_guard<std::mutex> guard(session.lock);
        account = session.account;
        password.assign(session.password);
    }
    const bool sent =
        SendOn(fd, EncodeTradeFrame({kTradeLogin, 1, {{"account", account}, {"password", password}}}));
    Wipe(password.data(), password.size());
    char chunk[65536];
    buffer.clear();
    while (sent && !session.stopping) {
        const int64_t left = until - NowMs();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(std::min<int64_t>(left, 200))) <= 0) continue;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        buffer.append(chunk, size_t(n));
        std::vector<TradeFrame> frames;
        if (!DecodeTradeFrames(buffer, frames)) break;
        for (size_t k = 0; k < frames.size(); ++k) {
            const TradeFrame& f = frames[k];
            if (f.type != kTradeLogin || f.request != 1) continue;
            if (!f.Get("error").empty()) {
                *refused = true;
                break;
            }
            {
                std::lock_guard<std::mutex> guard(session.lock);
                session.fd = fd;
                session.loggedIn = true;
                TakeLoginFigures(f);
            }
            // What came after the answer is the new link's.
            for (size_t j = k + 1; j < frames.size(); ++j) Dispatch(frames[j]);
            return fd;
        }
        if (*refused) break;
    }
    ::close(fd);
    return -1;
}

// The reader thread: connects, logs in, then turns frames into events until
// Finalize. A lost link gives up every request still waiting, says so
// (connection state -1) and is tried again at once, then every reconnect
// interval, until it is back (state 1, the terminal then asks its book
// again) or the exchange refuses the login (state -3).
void Run(Settings settings, std::string account)
{
    const int fd = Connect(settings, settings.connectWaitMs);
    if (fd < 0) {
        Post(kTradeEventInvestor, 1, NewText("连接交易服务器失败。"));
        return;
    }
    uint32_t id;
    std::string password;
    {
        std::lock_guard<std::mutex> guard(session.lock);
        session.fd = fd;
        id = ++session.lastId;
        Pending login;
        login.kind = Waiting::Login;
        login.event = kTradeEventInvestor;
        login.due = NowMs() + session.replyWaitMs;
        session.pending[id] = login;
        password.assign(session.password);
    }
    const bool sent = SendFrame(kTradeLogin, id, {{"account", account}, {"password", password}});
    Wipe(password.data(), password.size());
    if (!sent) {
        Post(kTradeEventInvestor, 1, NewText("连接交易服务器失败。"));
        return;
    }
    std::string buffer;
    for (;;) {
        const bool stopped = ReadLink(session.fd, buffer);
        // Finalize clears what still waits; nothing more is posted.
        if (stopped || session.stopping) return;
        bool lost;
        {
            std::lock_guard<std::mutex> guard(session.lock);
            lost = session.loggedIn;
            session.loggedIn = false;
            if (lost) {
                ::close(session.fd);
                session.fd = -1;
            }
        }
        AbandonWhere([](const Pending& w) { return w.kind != Waiting::Login; }, kLinkLost);
        if (!lost) {
            // Ended before the login finished: the login failed.
            bool loggingIn = false;
            {
                std::lock_guard<std::mutex> guard(session.lock);
                for (auto it = session.pending.begin(); it != session.pending.end();)
                    if (it->second.kind == Waiting::Login) {
                        loggingIn = true;
                        it = session.pending.erase(it);
                    } else {
                        ++it;
                    }
            }
            if (loggingIn) Post(kTradeEventInvestor, 1, NewText("连接交易服务器失败。"));
            return;
        }
        Post(kTradeEventConnection, 0, nullptr, -1);
        bool refused = false;
        int relinked = -1;
        for (bool first = true; relinked < 0 && !refused; first = false) {
            if (!first && StopWithin(settings.reconnectMs)) return;
            if (session.stopping) return;
            relinked = Relink(settings, buffer, &refused);
        }
        if (relinked < 0) {
            Post(kTradeEventConnection, 0, nullptr, -3);
            return;
        }
        Post(kTradeEventConnection, 0, nullptr, 1);
    }
}

int DoInitialize(const char* as, void* window, unsigned message, int server, const char* account,
                 const char* password, const char* extraCode, const char* consignPath)
{
    auto result = [&](int r) {
        Journal("%s(window, %u, %d, %s, password(%zu chars), extra(%zu chars), %s) = %d", as, message, server,
                Shown(account).c_str(), password ? std::strlen(password) : size_t(0),
                extraCode ? std::strlen(extraCode) : size_t(0), Shown(consignPath).c_str(), r);
        return r;
    };
    const std::string folder = LibraryFolder();
    void* brokerSide = dlopen((folder + "ZORerazO2Z.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    const bool brokerReady = brokerSide && dlsym(brokerSide, "ZoBrokerReady");
    if (brokerSide) dlclose(brokerSide);
    if (!brokerReady) return result(kTraderBrokerSideMissing);
    void* kernel = dlopen((folder + "KwKernel.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!kernel) return result(kTraderInitFailed);
    dlclose(kernel);
    const PostFn post = reinterpret_cast<PostFn>(dlsym(RTLD_DEFAULT, "PostMessageA"));
    if (!post || !window || !account || !password) return result(kTraderInitFailed);
    {
        std::lock_guard<std::mutex> guard(session.lock);
        if (session.reader.joinable()) return result(kTraderInternalError);
        session.window = window;
        session.message = message;
        session.post = post;
        session.server = server;
        session.account = account;
        session.stopping = false;
        SetTextBounded(session.password, sizeof session.password, password);
        std::string path = consignPath ? consignPath : "";
        const size_t slash = path.find_last_of("/\\");
        session.folder = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
        for (char& c : session.folder)
            if (c == '\\') c = '/';
        const Settings settings = ReadSettings();
        session.replyWaitMs = settings.replyWaitMs;
        session.reader = std::thread(Run, settings, std::string(account));
    }
    return result(0);
}

int DoFinalize(const char* as)
{
    std::thread reader;
    {
        std::lock_guard<std::mutex> guard(session.lock);
        session.stopping = true;
        reader = std::move(session.reader);
        session.answered.notify_all();
    }
    if (reader.joinable()) reader.join();
    size_t out;
    {
        std::lock_guard<std::mutex> guard(session.lock);
        if (session.fd >= 0) ::close(session.fd);
        session.fd = -1;
        session.loggedIn = false;
        session.pending.clear();
        session.banks.clear();
        Wipe(session.password, sizeof session.password);
        session.closeTodayKnown = false;
        session.closeTodayExchanges.clear();
        session.closedExchanges.clear();
        session.account.clear();
        session.name.clear();
        session.tradeDate.clear();
        out = session.outstanding.size();
    }
    Journal("%s() = 0 outstanding %zu", as, out);
    return 0;
}

int DoGetServerName(const char* as, int index, char* buffer, int size)
{
    const std::vector<std::string> servers = ReadSettings().servers;
    const std::string name = index >= 0 && size_t(index) < servers.size() ? servers[size_t(index)] : std::string();
    if (buffer && size > 0) SetTextBounded(buffer, size_t(size), name);
    Journal("%s(%d, buffer, %d) = 0 %s", as, index, size, Shown(name.c_str()).c_str());
    return 0;
}

std::string Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char b[16];
    std::strftime(b, sizeof b, "%Y%m%d", &local);
    return b;
}

int Logged(const char* call, int result)
{
    Journal("%s = %d", call, result);
    return result;
}

}  // namespace

static_assert(sizeof(void*) == sizeof(intptr_t));

// ---- the exports ----

#ifndef STANDIN_TRADER_WITHOUT_OPTIONAL
EXPORT int CheckUserSendHttpReq() { return Logged("CheckUserSendHttpReq()", 0); }
#endif

EXPORT int GetTraderDllVersion() { return Logged("GetTraderDllVersion()", STANDIN_TRADER_VERSION); }

EXPORT int GetNameOfTradeSystem(char* buffer)
{
    if (buffer) SetTextBounded(buffer, 256, ReadSettings().name);
    return Logged("GetNameOfTradeSystem(buffer)", 0);
}

EXPORT int GetShortNameOfTradeSystem(char* buffer)
{
    const Settings s = ReadSettings();
    if (buffer) SetTextBounded(buffer, 8, s.shortName);
    return Logged(buffer ? "GetShortNameOfTradeSystem(buffer)" : "GetShortNameOfTradeSystem(null)", s.kind);
}

EXPORT int GetServerCount() { return Logged("GetServerCount()", int(ReadSettings().servers.size())); }

#if !defined(STANDIN_TRADER_SECOND_NAMES) || defined(STANDIN_TRADER_BOTH_NAMES)
EXPORT int GetServerName(int index, char* buffer, int size)
{
    return DoGetServerName("GetServerName", index, buffer, size);
}
EXPORT int TradeInitialize(void* window, unsigned message, int server, const char* account, const char* password,
                           const char* extraCode, const char* consignPath)
{
    return DoInitialize("TradeInitialize", window, message, server, account, password, extraCode, consignPath);
}
EXPORT int TradeFinalize() { return DoFinalize("TradeFinalize"); }
#endif
#if defined(STANDIN_TRADER_SECOND_NAMES) || defined(STANDIN_TRADER_BOTH_NAMES)
EXPORT int GetTradeServerName(int index, char* buffer, int size)
{
    return DoGetServerName("GetTradeServerName", index, buffer, size);
}
EXPORT int Initialize(void* window, unsigned message, int server, const char* account, const char* password,
                      const char* extraCode, const char* consignPath)
{
    return DoInitialize("Initialize", window, message, server, account, password, extraCode, consignPath);
}
EXPORT int Finalize() { return DoFinalize("Finalize"); }
#endif

EXPORT void TraderDllFree(void* data)
{
    bool known;
    size_t left;
    {
        std::lock_guard<std::mutex> guard(session.lock);
        known = data && session.outstanding.erase(data) == 1;
        left = session.outstanding.size();
    }
    if (known) std::free(data);
    Journal("TraderDllFree(%s) outstanding %zu", known ? "record" : "unknown", left);
}

EXPORT int GetTradeDate(char* buffer)
{
    std::string date;
    {
        std::lock_guard<std::mutex> guard(session.lock);
        date = session.tradeDate;
    }
    if (date.empty()) date = Today();
    if (buffer) SetTextBounded(buffer, 16, date);
    return Logged("GetTradeDate(buffer)", 0);
}

EXPORT int GetInvestor(char* name, char* account, char* password)
{
    {
        std::lock_guard<std::mutex> guard(session.lock);
        if (name) SetTextBounded(name, 64, session.name);
        if (account) SetTextBounded(account, 16, session.account);
        if (password) SetTextBounded(password, 64, session.password);
    }
    Journal("GetInvestor(%s, %s, %s) = 0", name ? "name" : "null", account ? "account" : "null",
            password ? "password" : "null");
    return 0;
}

EXPORT int QueryMoneyHistory(const char* start, const char* end)
{
    const int r = RequestReport(kTradeMoneyHistory, start, end);
    Journal("QueryMoneyHistory(%s, %s) = %d", Shown(start).c_str(), Shown(end).c_str(), r);
    return r;
}

EXPORT int QuerySettlementInfo(const char* date, int kind, int login)
{
    // The exchange writes the statement in the layout of this trading system's kind.
    const int r = Request(kTradeSettlement,
                          {{"date", date ? date : ""},
                           {"kind", std::to_string(kind)},
                           {"layout", std::to_string(ReadSettings().kind)}},
                          kTradeEventStatement, false);
    Journal("QuerySettlementInfo(%s, %d, %d) = %d", Shown(date).c_str(), kind, login, r);
    return r;
}

EXPORT int SettlementInfoConfirm()
{
    return Logged("SettlementInfoConfirm()", Request(kTradeConfirm, {}, kTradeEventConfirmed, false));
}

EXPORT int QueryContract() { return Logged("QueryContract()", Request(kTradeContracts, {}, kTradeEventInstrument, true)); }

EXPORT int QueryMaxOrderVolume(const char* code, const char* exchange, double price, char direction, char offset,
                               char hedge)
{
    int r = kRefused;
    if (code) {
        Pending w;
        w.kind = Waiting::MaxVolume;
        w.code = code;
        w.direction = direction;
        w.offset = offset;
        w.hedge = hedge;
        r = Send(kTradeMaxVolume,
                 {{"code", code},
                  {"price", FormatNumber(price)},
                  {"direction", std::string(1, direction)},
                  {"offset", std::string(1, offset)},
                  {"hedge", std::string(1, hedge)}},
                 std::move(w));
    }
    Journal("QueryMaxOrderVolume(%s, %s, %g, '%c', '%c', '%c') = %d", Shown(code).c_str(), Shown(exchange).c_str(),
            price, direction, offset, hedge, r);
    return r;
}

// Sends the order and returns at once with its reference: this library
// numbers its orders from the figure the exchange gave at login, so the
// reference is known before any answer, and the call never waits for the
// exchange. A refusal arrives as event 6 carrying that reference, the
// exchange's order returns as events 21, and an answer that never comes
// (link lost, exchange silent) as an order return of unknown state: the
// order may be held, so it is never reported as not sent.
EXPORT int OrderInsert(const char* code, const char* exchange, double price, int volume, char direction, char offset,
                       char hedge, char priceType, char* ref, char* remark)
{
    int r = kRefused;
    const std::string note = remark ? std::string(remark, strnlen(remark, 1023)) : std::string();
    std::string given;
    bool connected, closed;
    {
        std::lock_guard<std::mutex> guard(session.lock);
        connected = session.loggedIn;
        closed = exchange && session.closedExchanges.count(exchange) != 0;
    }
    if (!code) {
        SetTextBounded(remark, 1024, "合约不存在");
    } else if (!connected) {
        SetTextBounded(remark, 1024, kNotConnected);
    } else if (closed) {
        // Known closed from the exchange's own state pushes: the caller may
        // keep the order for the opening.
        SetTextBounded(remark, 1024, "Server message:不是交易时间");
    } else {
        Pending w;
        w.kind = Waiting::Insert;
        {
            std::lock_guard<std::mutex> guard(session.lock);
            given = std::to_string(session.nextRef++);
        }
        CVemoOrderField& o = w.order;
        SetText(o.exchange, exchange ? exchange : "");
        SetText(o.code, code);
        SetText(o.ref, given);
        o.direction = direction;
        o.offset = offset;
        o.hedge = hedge;
        o.priceType = priceType;
        o.price = price;
        o.volume = volume;
        o.left = volume;
        w.ref = given;
        r = Send(kTradeInsert,
                 {{"code", code},
                  {"exchange", exchange ? exchange : ""},
                  {"price", FormatNumber(price)},
                  {"volume", std::to_string(volume)},
                  {"direction", std::string(1, direction)},
                  {"offset", std::string(1, offset)},
                  {"hedge", std::string(1, hedge)},
                  {"priceType", std::string(1, priceType)},
                  {"remark", note},
                  {"ref", given}},
                 std::move(w));
        if (r != 0) SetTextBounded(remark, 1024, kNotConnected);
        else if (ref) SetTextBounded(ref, 13, given);
    }
    Journal("OrderInsert(%s, %s, %g, %d, '%c', '%c', '%c', '%c', ref, %s) = %d %s", Shown(code).c_str(),
            Shown(exchange).c_str(), price, volume, direction, offset, hedge, priceType, Shown(note.c_str()).c_str(),
            r, r == 0 ? given.c_str() : remark ? remark : "");
    return r;
}

EXPORT int OrderAction(CVemoOrderField* order, const char* reason)
{
    int r = kRefused;
    std::string ref;
    if (order) {
        ref.assign(order->ref, strnlen(order->ref, sizeof order->ref));
        Pending w;
        w.kind = Waiting::Cancel;
        w.ref = ref;
        r = Send(kTradeCancel, {{"ref", ref}}, std::move(w));
    }
    Journal("OrderAction(%s, %s) = %d", Shown(ref.c_str()).c_str(), Shown(reason).c_str(), r);
    return r;
}

EXPORT int QueryTradeStatistics(const char* start, const char* end)
{
    const int r = RequestReport(kTradeStatistics, start, end);
    Journal("QueryTradeStatistics(%s, %s) = %d", Shown(start).c_str(), Shown(end).c_str(), r);
    return r;
}

EXPORT int QueryTradingAccount(const char* date, int fromPanel)
{
    const int r = Request(kTradeAccount, {}, kTradeEventFunds, false);
    Journal("QueryTradingAccount(%s, %d) = %d", Shown(date).c_str(), fromPanel, r);
    return r;
}

EXPORT int QueryInvestorPosition(int login)
{
    const int r = Request(kTradePositions, {}, kTradeEventPosition, true);
    Journal("QueryInvestorPosition(%d) = %d", login, r);
    return r;
}

EXPORT int QuerySinglePosition(InvestorPosition_Lite* position, char direction, char hedge, int flag)
{
    std::string code;
    if (position) code.assign(position->code, strnlen(position->code, sizeof position->code));
    const int r = position ? Request(kTradePositions, {{"code", code}}, kTradeEventSinglePosition, true) : kRefused;
    Journal("QuerySinglePosition(%s, '%c', '%c', %d) = %d", Shown(code.c_str()).c_str(), direction, hedge, flag, r);
    return r;
}

EXPORT int QueryTrade(const char* start, const char* end, int login)
{
    // Without dates today's trades, one event each; with dates the history
    // as a report.
    const int r = !start && !end ? Request(kTradeTrades, {}, kTradeEventTrade, true)
                                 : RequestReport(kTradeHistory, start, end);
    Journal("QueryTrade(%s, %s, %d) = %d", Shown(start).c_str(), Shown(end).c_str(), login, r);
    return r;
}

EXPORT int QueryOrder(int login)
{
    const int r = Request(kTradeOrders, {}, kTradeEventOrder, true);
    Journal("QueryOrder(%d) = %d", login, r);
    return r;
}

#ifndef STANDIN_TRADER_WITHOUT_SINGLE_ORDER
EXPORT int QuerySingleOrder() { return Logged("QuerySingleOrder()", kRefused); }
#endif

EXPORT int ChangePassword(int kind, char* oldPassword, char* newPassword)
{
    const std::string before = oldPassword ? std::string(oldPassword, strnlen(oldPassword, 63)) : std::string();
    std::string after = newPassword ? std::string(newPassword, strnlen(newPassword, 63)) : std::string();
    Pending w;
    w.kind = Waiting::Password;
    w.passwordKind = kind;
    w.newPassword = after;
    const int r = Send(kTradePassword, {{"kind", std::to_string(kind)}, {"old", before}, {"new", after}}, std::move(w));
    Journal("ChangePassword(%d, password(%zu chars), password(%zu chars)) = %d", kind, before.size(), after.size(), r);
    Wipe(after.data(), after.size());
    return r;
}

// Asked on every trade and position the terminal books: answered from the
// login's list without the network when the exchange gave one.
EXPORT int ProcessCloseToday(const char* exchange)
{
    TradeFrame reply;
    bool connected, known;
    int r = 0;
    {
        std::lock_guard<std::mutex> guard(session.lock);
        connected = session.loggedIn;
        known = session.closeTodayKnown;
        const std::string code = exchange ? exchange : "";
        if (known) r = code.empty() ? !session.closeTodayExchanges.empty() : session.closeTodayExchanges.count(code);
    }
    if (!known)
        r = connected ? Call(kTradeCloseToday, {{"exchange", exchange ? exchange : ""}}, &reply) &&
                            reply.Get("value") == "1"
                      : ReadSettings().closeToday;
    Journal("ProcessCloseToday(%s) = %d", Shown(exchange).c_str(), r);
    return r;
}

EXPORT int QueryInvestorPositionDetail()
{
    return Logged("QueryInvestorPositionDetail()", RequestReport(kTradePositionDetail, nullptr, nullptr));
}

EXPORT int QueryBrokerNotice() { return Logged("QueryBrokerNotice()", Request(kTradeNotice, {}, kTradeEventNotice, false)); }

#ifndef STANDIN_TRADER_WITHOUT_OPTIONAL
EXPORT int GetExchangeID(int index, char* buffer)
{
    std::string code;
    {
        std::lock_guard<std::mutex> guard(session.lock);
        auto it = session.exchanges.find(index);
        if (it != session.exchanges.end()) code = it->second;
    }
    if (buffer) SetTextBounded(buffer, 8, code);
    Journal("GetExchangeID(%d, buffer) = 0 %s", index, Shown(code.c_str()).c_str());
    return code.empty() ? kRefused : 0;
}

EXPORT int QueryBank()
{
    {
        std::lock_guard<std::mutex> guard(session.lock);
        session.banks.clear();
    }
    return Logged("QueryBank()", Request(kTradeBanks, {}, kTradeEventBank, true));
}

EXPORT int QueryBankAccount(CVemoTransferBankField* bank)
{
    int r = kRefused;
    if (bank) {
        std::string code(bank->bank, strnlen(bank->bank, sizeof bank->bank));
        CVemoTransferBankField found{};
        bool known = false;
        {
            std::lock_guard<std::mutex> guard(session.lock);
            for (const CVemoTransferBankField& b : session.banks)
                if (code == std::string(b.bank, strnlen(b.bank, sizeof b.bank))) {
                    found = b;
                    known = true;
                }
        }
        // Answered as a list: the account when the exchange has one for the
        // bank, then the end (a bank without account gets the end alone).
        if (known) {
            if (found.account[0]) {
                auto* data = static_cast<CVemoTransferBankField*>(NewData(sizeof found));
                *data = found;
                Post(kTradeEventBankAccount, 0, data);
            }
            Post(kTradeEventBankAccount, 0, nullptr);
            r = 0;
        }
    }
    return Logged("QueryBankAccount(bank)", r);
}

EXPORT int QueryBankBalance(CVemoTransferBankField* bank, const char* account, const char* fundPassword,
                            const char* bankPassword)
{
    const int r = bank ? Request(kTradeBankBalance,
                                 {{"bank", std::string(bank->bank, strnlen(bank->bank, sizeof bank->bank))},
                                  {"fundPassword", fundPassword ? fundPassword : ""},
                                  {"bankPassword", bankPassword ? bankPassword : ""}},
                                 kTradeEventBankBalance, false)
                       : kRefused;
    Journal("QueryBankBalance(bank, %s, password(%zu chars), password(%zu chars)) = %d", Shown(account).c_str(),
            fundPassword ? std::strlen(fundPassword) : size_t(0), bankPassword ? std::strlen(bankPassword) : size_t(0), r);
    return r;
}

EXPORT int QueryBankTransferDetail(CVemoTransferBankField* bank, const char* account)
{
    const int r = bank ? Request(kTradeTransfers, {{"bank", std::string(bank->bank, strnlen(bank->bank, sizeof bank->bank))}},
                                 kTradeEventTransfers, true)
                       : kRefused;
    Journal("QueryBankTransferDetail(bank, %s) = %d", Shown(account).c_str(), r);
    return r;
}

EXPORT int QueryFutureToBankLimit(const char* bankCode, const char* branch)
{
    Post(kTradeEventWithdrawLimit, 0, nullptr, 0);
    Journal("QueryFutureToBankLimit(%s, %s) = 0", Shown(bankCode).c_str(), Shown(branch).c_str());
    return 0;
}

namespace {
int Transfer(const char* as, const char* direction, int event, CVemoTransferBankField* bank, const char* account,
             const char* fundPassword, const char* bankPassword, double amount)
{
    const int r = bank ? Request(kTradeTransfer,
                                 {{"bank", std::string(bank->bank, strnlen(bank->bank, sizeof bank->bank))},
                                  {"direction", direction},
                                  {"amount", FormatNumber(amount)},
                                  {"fundPassword", fundPassword ? fundPassword : ""},
                                  {"bankPassword", bankPassword ? bankPassword : ""}},
                                 event, false)
                       : kRefused;
    Journal("%s(bank, %s, password(%zu chars), password(%zu chars), %.2f) = %d", as, Shown(account).c_str(),
            fundPassword ? std::strlen(fundPassword) : size_t(0), bankPassword ? std::strlen(bankPassword) : size_t(0),
            amount, r);
    return r;
}
}  // namespace

EXPORT int TransferBankToFuture(CVemoTransferBankField* bank, const char* account, const char* fundPassword,
                                const char* bankPassword, double amount)
{
    return Transfer("TransferBankToFuture", "in", kTradeEventToFuture, bank, account, fundPassword, bankPassword, amount);
}

EXPORT int TransferFutureToBank(CVemoTransferBankField* bank, const char* account, const char* fundPassword,
                                const char* bankPassword, double amount)
{
    return Transfer("TransferFutureToBank", "out", kTradeEventToBank, bank, account, fundPassword, bankPassword, amount);
}

EXPORT int QueryCFMMC()
{
    // Thirteen distinct words, so a caller can see they arrive in order.
    auto* words = static_cast<uint32_t*>(NewData(13 * 4));
    for (uint32_t i = 0; i < 13; ++i) words[i] = 0x01010101u * (i + 1);
    Post(kTradeEventMarginCentre, 0, words);
    return Logged("QueryCFMMC()", 0);
}
#endif
