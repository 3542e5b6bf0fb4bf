#include "market.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

namespace {

// Frame types of the two clients (requests and their replies).
enum : uint8_t {
    kHeartbeat = 1, kRefused = 2, kLogin = 3, kTrend = 10, kRecentTicks = 11, kBars = 12, kFinance = 14,
    kWeights = 18, kTicks = 20, kPassword = 30, kHistoryTrend = 31, kShortNames = 34, kCodeTable = '3',
    kMarketInfo = '<', kMarketStates = '=', kNewestVersion = 'F', kQuoteLogin = 'g', kSubscribe = 'd',
    kQuoteRecords = 8, kRanking = 'e', kBlockTypes = 'q', kBlockIndex = 'r', kMessages = 'x', kBondsInfo = 'y',
    kSpeedEcho = 'z', kBondValues = '{', kConfigBlock = 206,
};
// Quote record types.
enum : uint8_t { kRecDepth5 = 2, kRecInfo = 11, kRecMessages = 30, kRecMarketState = 32 };

constexpr int kCodeEntry = 52;
constexpr int kBarSize = 46;
constexpr int kMessageRecord = 234;
constexpr int kFinanceRecord = 34;
constexpr int64_t kExchangeZone = 8 * 3600;  // the exchanges keep UTC+8

template <class T>
void Put(std::string& s, size_t at, T v)
{
    if (s.size() < at + sizeof v) s.resize(at + sizeof v, '\0');
    std::memcpy(&s[at], &v, sizeof v);
}

template <class T>
void Append(std::string& s, T v)
{
    s.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void PutText(std::string& s, size_t at, const std::string& text, size_t field)
{
    if (s.size() < at + field) s.resize(at + field, '\0');
    std::memcpy(&s[at], text.data(), std::min(text.size(), field - 1));
}

template <class T>
T Get(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::string Field(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), n)); }

uint64_t Mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A number in [0, 1) fixed by its inputs.
double Unit(uint64_t a, uint64_t b) { return double(Mix(Mix(a) ^ b) >> 11) / double(1ull << 53); }

uint32_t PackTime(int y, int mo, int d, int h = 0, int mi = 0)
{
    return uint32_t(y) << 20 | uint32_t(mo & 15) << 16 | uint32_t(d & 31) << 11 | uint32_t(h & 31) << 6 | uint32_t(mi & 63);
}

// Seconds of a calendar time of the exchanges, counted as if it were UTC.
int64_t LocalSeconds(int y, int mo, int d, int h = 0, int mi = 0)
{
    tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    return int64_t(timegm(&t));
}

uint32_t PackLocal(int64_t seconds)
{
    MarketClock c = MarketClock::FromUnix(seconds);
    return PackTime(c.year, c.month, c.day, c.hour, c.minute);
}

int Weekday(int64_t localSeconds)
{
    time_t t = time_t(localSeconds);
    tm out{};
    gmtime_r(&t, &out);
    return out.tm_wday;
}

struct Product {
    const char* code;
    const char* name;
    uint8_t type;
    uint32_t divisor;
    int32_t base;
    int32_t tick;
    uint16_t unit;
    int months;
};

// Commodities, financial futures: what each product's contracts look like.
const Product kCommodities[] = {
    {"cu", "铜", 0, 1, 70000, 10, 5, 6},       {"al", "铝", 0, 1, 19000, 5, 5, 6},
    {"zn", "锌", 0, 1, 22000, 5, 5, 6},        {"pb", "铅", 0, 1, 16000, 5, 5, 6},
    {"ni", "镍", 0, 1, 130000, 10, 1, 6},      {"sn", "锡", 0, 1, 210000, 10, 1, 6},
    {"au", "黄金", 0, 100, 56000, 2, 1000, 6}, {"ag", "白银", 0, 1, 7200, 1, 15, 6},
    {"a", "豆一", 1, 1, 4200, 1, 10, 6},       {"m", "豆粕", 1, 1, 3300, 1, 10, 6},
    {"y", "豆油", 1, 1, 7800, 2, 10, 6},       {"p", "棕榈油", 1, 1, 8200, 2, 10, 6},
    {"c", "玉米", 1, 1, 2300, 1, 10, 6},       {"sr", "白糖", 1, 1, 5900, 1, 10, 6},
    {"cf", "棉花", 1, 1, 14500, 5, 5, 6},      {"rb", "螺纹钢", 1, 1, 3500, 1, 10, 6},
};
const Product kFinancials[] = {
    {"CA", "澄岚300", 0, 10, 39000, 2, 300, 4}, {"CB", "澄岚500", 0, 10, 56000, 2, 200, 4},
    {"CC", "澄岚50", 0, 10, 26000, 2, 300, 4},  {"CT", "十年国债", 1, 1000, 102500, 5, 10000, 3},
    {"CF", "五年国债", 1, 1000, 101800, 5, 10000, 3},
};
const Product kIndexes[] = {
    {"000001", "澄岚综指", 0, 100, 320000, 1, 1, 0}, {"000300", "澄岚300", 0, 100, 390000, 1, 1, 0},
    {"000905", "澄岚500", 0, 100, 560000, 1, 1, 0},  {"000016", "澄岚50", 0, 100, 260000, 1, 1, 0},
    {"399006", "澄岚创业", 0, 100, 210000, 1, 1, 0},
};
const char* const kNameHeads[] = {"华", "恒", "澄", "岚", "瑞", "远", "泰", "鑫", "宏", "嘉", "盛", "安", "信", "达", "丰", "和"};
const char* const kNameTails[] = {"科技", "能源", "医药", "电子", "材料", "银行", "证券", "地产",
                                  "汽车", "食品", "化工", "传媒", "物流", "环保", "机械", "电力"};
constexpr int kStocks = 200;

}  // namespace

std::map<std::string, std::string> ReadAccounts(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::map<std::string, std::string> out;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || line[first] == ';' || line[first] == '#') continue;
        line.erase(0, first);
        if (line[0] == '[') {
            std::string name = line.substr(1, line.find(']') - 1);
            for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
            inSection = name == "accounts";
            continue;
        }
        auto eq = line.find('=');
        if (!inSection || eq == std::string::npos || eq == 0) continue;
        out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

MarketClock MarketClock::FromUnix(int64_t seconds)
{
    time_t t = time_t(seconds);
    tm out{};
    gmtime_r(&t, &out);
    return MarketClock{out.tm_year + 1900, out.tm_mon + 1, out.tm_mday, out.tm_hour, out.tm_min, out.tm_sec};
}

MarketClock MarketClock::Now() { return FromUnix(int64_t(::time(nullptr)) + kExchangeZone); }

GeneratedMarket::GeneratedMarket(uint32_t seed, std::map<std::string, std::string> accounts)
    : seed(seed), accounts(std::move(accounts)), walk(Mix(seed ^ 0x5EED))
{
    // Session ids open the quote login: they are not to be guessed from the
    // seed, which fixes only the market.
    std::random_device random;
    nextSession = uint32_t(random()) | 1u;
    Generate();
}

void GeneratedMarket::Generate()
{
    using Sessions = std::vector<std::pair<uint16_t, uint16_t>>;
    const Sessions metals{{2100, 2630}, {3300, 3415}, {3430, 3530}, {3730, 3900}};
    const Sessions farm{{2100, 2300}, {3300, 3415}, {3430, 3530}, {3730, 3900}};
    const Sessions indexFutures{{930, 1130}, {1300, 1500}};
    const Sessions bondFutures{{915, 1130}, {1300, 1515}};
    const Sessions stocks{{930, 1130}, {1300, 1500}};
    exchanges = {
        {2000, 1, "澄岚商品交易所", "CLCE", 2100, 3900, {{100, "金属", "MET", metals}, {100, "农产品", "AGR", farm}}},
        {2100, 1, "澄岚金融交易所", "CLFE", 915, 1515, {{100, "股指期货", "IDXF", indexFutures}, {101, "国债期货", "BNDF", bondFutures}}},
        {1000, 0, "澄岚证券交易所", "CLSE", 930, 1500, {{10, "指数", "IDX", stocks}, {1, "A股", "STK", stocks}}},
    };

    // Contract months follow the month the server starts in.
    const MarketClock now = MarketClock::Now();
    auto contracts = [&](uint8_t exchange, const Product& p) {
        for (int k = 0; k < p.months; ++k) {
            int month = now.month + k, year = now.year;
            while (month > 12) month -= 12, ++year;
            char yymm[32];
            std::snprintf(yymm, sizeof yymm, "%02d%02d", year % 100, month);
            GeneratedInstrument s{};
            s.exchange = exchange;
            s.type = p.type;
            s.code = std::string(p.code) + yymm;
            s.name = std::string(p.name) + yymm;
            s.alias = s.code;
            for (char& c : s.alias) c = char(std::toupper(static_cast<unsigned char>(c)));
            s.divisor = p.divisor;
            s.tradeUnit = p.unit;
            s.volumeUnit = 1;
            s.tick = p.tick;
            s.base = p.base;
            instruments.push_back(s);
        }
    };
    for (const Product& p : kCommodities) contracts(0, p);
    for (const Product& p : kFinancials) contracts(1, p);
    for (const Product& p : kIndexes) {
        GeneratedInstrument s{};
        s.exchange = 2;
        s.type = 0;
        s.code = p.code;
        s.name = p.name;
        s.divisor = p.divisor;
        s.tradeUnit = 1;
        s.volumeUnit = 100;
        s.tick = p.tick;
        s.base = p.base;
        instruments.push_back(s);
    }
    for (int i = 0; i < kStocks; ++i) {
        GeneratedInstrument s{};
        s.exchange = 2;
        s.type = 1;
        char code[8];
        std::snprintf(code, sizeof code, "%06d", i < kStocks / 2 ? 600000 + i * 3 : 1 + (i - kStocks / 2) * 7);
        s.code = code;
        const uint64_t h = Mix(seed * 7919ull + uint64_t(i));
        s.name = std::string(kNameHeads[h % 16]) + kNameHeads[(h >> 8) % 16] + kNameTails[(h >> 16) % 16];
        s.divisor = 100;
        s.tradeUnit = 1;
        s.volumeUnit = 100;
        s.tick = 1;
        s.base = int32_t(300 + (h >> 24) % 7700);
        instruments.push_back(s);
    }

    for (size_t i = 0; i < instruments.size(); ++i) {
        GeneratedInstrument& s = instruments[i];
        s.phase = uint32_t(Mix(seed ^ (uint64_t(i) << 20)));
        // Yesterday's close near the reference price, on the price grid.
        const double shift = (Unit(s.phase, 1) - 0.5) * 0.06;
        s.prevClose = std::max<int32_t>(s.tick, int32_t(std::lround(s.base * (1 + shift) / s.tick)) * s.tick);
        s.prevSettle = s.prevClose;
        s.open = s.prevClose + int32_t((Unit(s.phase, 2) - 0.5) * 10) * s.tick;
        s.last = s.high = s.low = s.open;
        const bool futures = exchanges[s.exchange].kind == 1;
        s.prevInterest = futures ? uint32_t(20000 + Unit(s.phase, 3) * 200000) : 0;
        s.interest = s.prevInterest;
        s.volume = double(int(1000 + Unit(s.phase, 4) * 50000)) * s.volumeUnit;
        s.amount = s.volume * s.last / s.divisor * s.tradeUnit;
    }
    for (size_t e = 0; e < exchanges.size(); ++e) {
        int count = 0;
        for (const GeneratedInstrument& s : instruments) count += s.exchange == e;
        exchanges[e].capacity = uint16_t(count + 64);
        exchanges[e].tableStamp = uint32_t(Mix(seed * 31ull + e));
    }
    news = {
        {1, "澄岚演示行情已启动", "news/1.html"},
        {2, "商品交易所夜盘交易时间为21:00至次日02:30", "news/2.html"},
        {3, "本服务器的行情由随机过程生成，仅供演示", "news/3.html"},
        {4, "演示账户在程序目录的 LocalServer.ini 中设置", "news/4.html"},
    };
}

std::string GeneratedMarket::Frame(uint8_t type, const std::string& body, uint16_t sequence, uint8_t count,
                                   uint8_t index) const
{
    NetFrameHeader h = MakeFrameHead(type, uint16_t(body.size()), sequence, count, index);
    std::string out(reinterpret_cast<const char*>(&h), sizeof h);
    return out + body;
}

std::string GeneratedMarket::Packets(uint8_t type, const std::string& head, const std::string& records,
                                     size_t recordSize, uint16_t sequence, bool headOnEvery) const
{
    std::vector<std::string> bodies;
    size_t at = 0;
    do {
        std::string body = bodies.empty() || headOnEvery ? head : std::string();
        const size_t room = (size_t(kMaxBody) - body.size()) / recordSize * recordSize;
        const size_t take = std::min(room, records.size() - at);
        body.append(records, at, take);
        at += take;
        bodies.push_back(body);
    } while (at < records.size() && bodies.size() < 255);
    std::string out;
    for (size_t i = 0; i < bodies.size(); ++i) out += Frame(type, bodies[i], sequence, uint8_t(bodies.size()), uint8_t(i));
    return out;
}

std::string GeneratedMarket::Refused(uint16_t sequence, uint8_t code, const std::string& text) const
{
    std::string body(3, '\0');
    body[2] = char(code);
    body += text;
    body.push_back('\0');
    return Frame(kRefused, body, sequence);
}

int GeneratedMarket::FindExchange(uint16_t key) const
{
    for (size_t i = 0; i < exchanges.size(); ++i)
        if (exchanges[i].key == key) return int(i);
    return -1;
}

int GeneratedMarket::FindInstrument(int exchange, const char* code) const
{
    for (size_t i = 0; i < instruments.size(); ++i)
        if (instruments[i].exchange == exchange && instruments[i].code == code) return int(i);
    return -1;
}

void GeneratedMarket::ExchangeTime(const GeneratedExchange& e, const MarketClock& now, uint32_t* yyyymmdd,
                                   uint32_t* hhmmss) const
{
    MarketClock day = now;
    int hour = now.hour;
    if (e.HasNightSession() && now.hour * 100 + now.minute < e.open) {
        // Until the next night open the clock keeps the evening before.
        day = MarketClock::FromUnix(LocalSeconds(now.year, now.month, now.day) - 86400);
        hour += 24;
    }
    *yyyymmdd = uint32_t(day.year * 10000 + day.month * 100 + day.day);
    *hhmmss = uint32_t(hour * 10000 + now.minute * 100 + now.second);
}

std::string GeneratedMarket::Answer(int id, const NetFrameHeader& head, const uint8_t* body, int length, bool* close)
{
    *close = false;
    Connection& c = connections[id];
    const uint16_t seq = head.sequence;
    switch (head.type) {
    case kSpeedEcho:
        return Frame(kSpeedEcho, std::string(reinterpret_cast<const char*>(body), size_t(length)), seq);
    case kLogin:
        return InfoLogin(c, body, length, seq, close);
    case kQuoteLogin:
        return QuoteLogin(c, body, length, close);
    case kHeartbeat:
        return {};
    default:
        break;
    }
    if (c.kind == Connection::Quote) return head.type == kSubscribe ? Subscribe(c, body, length) : std::string();
    if (c.kind != Connection::Info) {
        *close = true;
        return Refused(seq, 20, "请先登录。");
    }
    switch (head.type) {
    case kMarketInfo: return MarketInfo(body, length, seq);
    case kMarketStates: return MarketStates(seq);
    case kCodeTable: return CodeTable(body, length, seq);
    case kShortNames: return ShortNames(body, length, seq);
    case kFinance: return Finance(body, length, seq);
    case kBars: return BarReply(body, length, seq);
    case kMessages: return Messages(body, length, seq);
    case kConfigBlock: {
        // No configuration file is served: size 0 tells the client its own
        // copy (or none) stands.
        std::string reply(48, '\0');
        if (length >= 32) std::memcpy(&reply[0], body, 32);
        return Frame(kConfigBlock, reply, seq);
    }
    case kNewestVersion: return Frame(kNewestVersion, std::string(4, '\0'), seq);
    // No block lists and no bonds: the shortest answers that say so.
    case kBlockTypes: return Frame(kBlockTypes, std::string(4, '\0'), seq);
    case kBlockIndex: return Frame(kBlockIndex, std::string(4, '\0'), seq);
    case kBondsInfo: return Frame(kBondsInfo, std::string(28, '\0'), seq);
    case kBondValues: {
        std::string reply(24, '\0');
        if (length >= 3) std::memcpy(&reply[1], body + 1, 2);
        return Frame(kBondValues, reply, seq);
    }
    case kPassword: return Refused(seq, 20, "演示服务器不能修改密码。");
    default:
        // Trends, ticks, ex-rights and rankings are not generated: an error
        // answer without text ends the request.
        return Refused(seq, 0, "");
    }
}

void GeneratedMarket::Forget(int id) { connections.erase(id); }

std::string GeneratedMarket::InfoLogin(Connection& c, const uint8_t* body, int length, uint16_t seq, bool* close)
{
    if (length < 28) {
        *close = true;
        return Refused(seq, 20, "登录请求不完整。");
    }
    const std::string name = Field(body, 16), password = Field(body + 16, 12);
    auto it = accounts.find(name);
    if (it == accounts.end() || it->second != password) {
        *close = true;
        return Refused(seq, 20, "用户名或密码错误。");
    }
    c.kind = Connection::Info;
    const uint32_t session = nextSession;
    nextSession += 2;
    sessions.insert(session);

    std::string reply(31, '\0');
    reply[1] = 127, reply[4] = 1;  // the address that answered
    Put<uint32_t>(reply, 9, session);
    Put<uint32_t>(reply, 15, 20991231);
    reply[19] = 0x13;  // market rights, function rights, service flags
    Append<uint32_t>(reply, uint32_t(exchanges.size()));
    for (const GeneratedExchange& e : exchanges) {
        Append<uint16_t>(reply, e.key);
        Append<uint32_t>(reply, 0xFFFFFFFFu);
    }
    Append<uint32_t>(reply, 16);
    reply.append(16, char(0xFF));
    Append<uint32_t>(reply, 100);
    reply.append(100, char(0xFF));
    return Frame(kLogin, reply, seq);
}

std::string GeneratedMarket::QuoteLogin(Connection& c, const uint8_t* body, int length, bool* close)
{
    // Only a session the information login gave out opens the quotes.
    if (length < 6 || !sessions.count(Get<uint32_t>(body + 2))) {
        *close = true;
        return {};
    }
    c.kind = Connection::Quote;
    const MarketClock now = MarketClock::Now();
    std::string records;
    for (const GeneratedExchange& e : exchanges) records += StateRecord(e, now);
    // News are waiting: the client asks the information server for them.
    if (!news.empty()) Append<uint16_t>(records, kRecMessages);
    return Frame(kQuoteRecords, records, 0);
}

std::string GeneratedMarket::Subscribe(Connection& c, const uint8_t* body, int length)
{
    if (length < 1028) return {};
    const uint16_t count = std::min<uint16_t>(Get<uint16_t>(body + 1024), 256);
    const uint16_t fresh = std::min(Get<uint16_t>(body + 1026), count);
    std::vector<int> starts(exchanges.size(), -1), counts(exchanges.size(), 0);
    for (size_t i = 0; i < instruments.size(); ++i) {
        const uint8_t e = instruments[i].exchange;
        if (starts[e] < 0) starts[e] = int(i);
        ++counts[e];
    }
    c.subscription.clear();
    std::string records, out;
    const MarketClock now = MarketClock::Now();
    for (uint16_t k = 0; k < count; ++k) {
        const int e = FindExchange(Get<uint16_t>(body + 4 * k));
        const uint16_t index = Get<uint16_t>(body + 4 * k + 2);
        if (e < 0 || index >= counts[size_t(e)]) continue;
        const uint16_t position = uint16_t(starts[size_t(e)] + index);
        c.subscription.push_back(position);
        if (k >= fresh) continue;
        // A new key gets the day's reference values and the quote at once.
        std::string pair = InfoRecord(instruments[position]) + QuoteRecord(instruments[position], now);
        if (records.size() + pair.size() > size_t(kMaxBody)) {
            out += Frame(kQuoteRecords, records, 0);
            records.clear();
        }
        records += pair;
    }
    if (!records.empty()) out += Frame(kQuoteRecords, records, 0);
    return out;
}

void GeneratedMarket::Step()
{
    auto next = [this]() {
        walk ^= walk << 13;
        walk ^= walk >> 7;
        walk ^= walk << 17;
        return walk;
    };
    for (GeneratedInstrument& s : instruments) {
        const uint64_t r = next();
        if (r % 10 < 6) {
            const int32_t move = int32_t((r >> 8) % 5) - 2;
            const int32_t limit = std::max(s.tick, s.prevClose / 12);
            s.last = std::clamp(s.last + move * s.tick, std::max(s.tick, s.prevClose - limit), s.prevClose + limit);
            s.high = std::max(s.high, s.last);
            s.low = std::min(s.low, s.last);
        }
        if ((r >> 16) % 10 < 7) {
            const double lots = double(1 + (r >> 24) % 20);
            s.lastVolume = float(lots * s.volumeUnit);
            s.volume += lots * s.volumeUnit;
            s.amount += lots * s.volumeUnit * s.last / s.divisor * s.tradeUnit;
            if (s.prevInterest) s.interest = uint32_t(std::max<int64_t>(0, int64_t(s.interest) + int64_t((r >> 32) % 7) - 3));
        }
    }
}

std::string GeneratedMarket::Push(int id)
{
    auto it = connections.find(id);
    if (it == connections.end() || it->second.kind != Connection::Quote) return {};
    Connection& c = it->second;
    const MarketClock now = MarketClock::Now();
    std::string out, records;
    if (c.pushes++ % 30 == 0)
        for (const GeneratedExchange& e : exchanges) records += StateRecord(e, now);
    for (uint16_t position : c.subscription) {
        std::string r = QuoteRecord(instruments[position], now);
        if (records.size() + r.size() > size_t(kMaxBody)) {
            out += Frame(kQuoteRecords, records, 0);
            records.clear();
        }
        records += r;
    }
    if (!records.empty()) out += Frame(kQuoteRecords, records, 0);
    return out;
}

std::string GeneratedMarket::QuoteRecord(const GeneratedInstrument& s, const MarketClock& now) const
{
    constexpr uint16_t kLength = 147;
    std::string r;
    Append<uint16_t>(r, uint16_t(kRecDepth5 | kLength << 6));
    std::string b(kLength, '\0');
    uint32_t date, time;
    ExchangeTime(exchanges[s.exchange], now, &date, &time);
    Put<uint16_t>(b, 0, exchanges[s.exchange].key);
    Put<uint32_t>(b, 2, time);
    Put<int32_t>(b, 6, s.high);
    Put<int32_t>(b, 10, s.low);
    Put<int32_t>(b, 14, s.last);
    Put<double>(b, 18, s.volume);
    Put<uint32_t>(b, 26, s.interest);
    Put<double>(b, 30, s.amount);
    Put<float>(b, 38, s.lastVolume);
    PutText(b, 42, s.code, 21);
    // Five levels either side of the last price.
    const bool index = exchanges[s.exchange].types[s.type].kind == 10;
    for (int k = 0; k < 5 && !index; ++k) {
        const uint32_t depth = uint32_t(1 + Unit(s.phase ^ uint32_t(s.last), uint64_t(k)) * 200);
        Put<int32_t>(b, 67 + 8 * k, s.last - k * s.tick);
        Put<uint32_t>(b, 71 + 8 * k, depth * s.volumeUnit);
        Put<int32_t>(b, 107 + 8 * k, s.last + (k + 1) * s.tick);
        Put<uint32_t>(b, 111 + 8 * k, (depth + uint32_t(k) * 3) * s.volumeUnit);
    }
    return r + b;
}

std::string GeneratedMarket::InfoRecord(const GeneratedInstrument& s) const
{
    constexpr uint16_t kLength = 71;
    std::string r;
    Append<uint16_t>(r, uint16_t(kRecInfo | kLength << 6));
    std::string b(kLength, '\0');
    Put<uint16_t>(b, 0, exchanges[s.exchange].key);
    Put<int32_t>(b, 2, s.prevClose);
    Put<int32_t>(b, 6, s.prevSettle);
    Put<uint32_t>(b, 10, s.prevInterest);
    Put<int32_t>(b, 14, s.open);
    PutText(b, 34, s.code, 21);
    return r + b;
}

std::string GeneratedMarket::StateRecord(const GeneratedExchange& e, const MarketClock& now) const
{
    constexpr uint16_t kLength = 11;
    std::string r;
    Append<uint16_t>(r, uint16_t(kRecMarketState | kLength << 6));
    uint32_t date, time;
    ExchangeTime(e, now, &date, &time);
    Append<uint16_t>(r, e.key);
    r.push_back(2);  // open: the generated market trades around the clock
    Append<uint32_t>(r, date);
    Append<uint32_t>(r, time);
    return r;
}

std::string GeneratedMarket::MarketInfo(const uint8_t* body, int length, uint16_t seq) const
{
    std::string stamp = "CL";
    Append<uint16_t>(stamp, 1);  // layout of the generated market
    Append<uint32_t>(stamp, seed);
    // The client's copy is current: a body too short to start a file.
    if (length >= 8 && std::memcmp(body, stamp.data(), 8) == 0) return Frame(kMarketInfo, stamp, seq);
    std::string stream = stamp;
    Append<uint16_t>(stream, uint16_t(exchanges.size()));
    for (const GeneratedExchange& e : exchanges) {
        std::string m(54, '\0');
        Put<uint16_t>(m, 0, e.key);
        m[2] = char(e.kind);
        PutText(m, 3, e.name, 21);
        PutText(m, 24, e.code, 9);
        Put<int16_t>(m, 33, 8);
        Put<uint16_t>(m, 35, e.capacity);
        Put<uint16_t>(m, 37, uint16_t(e.types.size()));
        Put<uint16_t>(m, 39, e.open);
        Put<uint16_t>(m, 41, e.close);
        stream += m;
        for (const GeneratedType& t : e.types) {
            std::string y(54, '\0');
            y[0] = char(t.kind);
            PutText(y, 1, t.text, 21);
            PutText(y, 22, t.code, 9);
            y[31] = char(t.sessions.size());
            for (size_t k = 0; k < t.sessions.size() && k < 4; ++k) {
                Put<uint16_t>(y, 32 + 2 * k, t.sessions[k].first);
                Put<uint16_t>(y, 40 + 2 * k, t.sessions[k].second);
            }
            stream += y;
        }
    }
    return Packets(kMarketInfo, {}, stream, 1, seq, false);
}

std::string GeneratedMarket::MarketStates(uint16_t seq) const
{
    const MarketClock now = MarketClock::Now();
    std::string records;
    for (size_t i = 0; i < exchanges.size(); ++i) {
        const GeneratedExchange& e = exchanges[i];
        uint32_t date, time;
        ExchangeTime(e, now, &date, &time);
        Append<uint16_t>(records, e.key);
        records.push_back(2);
        Append<uint32_t>(records, date);
        Append<uint32_t>(records, time);
        Append<uint32_t>(records, e.tableStamp);
        Append<uint16_t>(records, 1);
        Append<uint16_t>(records, uint16_t(std::count_if(instruments.begin(), instruments.end(),
                                                          [&](const GeneratedInstrument& s) { return s.exchange == i; })));
    }
    return Frame(kMarketStates, records, seq);
}

std::string GeneratedMarket::CodeTable(const uint8_t* body, int length, uint16_t seq) const
{
    if (length < 14) return Refused(seq, 0, "");
    const int e = FindExchange(Get<uint16_t>(body + 6));
    if (e < 0) return Refused(seq, 20, "没有这个市场。");
    std::vector<const GeneratedInstrument*> list;
    for (const GeneratedInstrument& s : instruments)
        if (s.exchange == e) list.push_back(&s);
    const uint16_t total = uint16_t(list.size());
    // The whole table from the first instrument asked for, in packets that
    // each carry their own head.
    constexpr uint16_t kPerPacket = (kMaxBody - 14) / kCodeEntry;
    uint16_t first = std::min(Get<uint16_t>(body + 8), total);
    std::vector<std::string> bodies;
    do {
        const uint16_t n = std::min<uint16_t>(kPerPacket, uint16_t(total - first));
        std::string b(14, '\0');
        Put<uint32_t>(b, 0, exchanges[size_t(e)].tableStamp);
        Put<uint16_t>(b, 4, 1);
        Put<uint16_t>(b, 6, exchanges[size_t(e)].key);
        Put<uint16_t>(b, 8, first);
        Put<uint16_t>(b, 10, n);
        Put<uint16_t>(b, 12, total);
        for (uint16_t i = first; i < first + n; ++i) {
            const GeneratedInstrument& s = *list[i];
            std::string entry(kCodeEntry, '\0');
            entry[0] = char(s.type);
            PutText(entry, 2, s.code, 21);
            PutText(entry, 23, s.name, 21);
            Put<uint32_t>(entry, 44, s.divisor);
            Put<uint16_t>(entry, 48, s.tradeUnit);
            Put<uint16_t>(entry, 50, s.volumeUnit);
            b += entry;
        }
        bodies.push_back(b);
        first = uint16_t(first + n);
    } while (first < total);
    std::string out;
    for (size_t i = 0; i < bodies.size(); ++i) out += Frame(kCodeTable, bodies[i], seq, uint8_t(bodies.size()), uint8_t(i));
    return out;
}

std::string GeneratedMarket::ShortNames(const uint8_t* body, int length, uint16_t seq) const
{
    if (length < 2) return Refused(seq, 0, "");
    const uint16_t key = Get<uint16_t>(body);
    const int e = FindExchange(key);
    std::string head(6, '\0'), records;
    Put<uint16_t>(head, 0, key);
    for (const GeneratedInstrument& s : instruments) {
        if (s.exchange != e || s.alias.empty()) continue;
        std::string entry(42, '\0');
        PutText(entry, 0, s.code, 21);
        PutText(entry, 21, s.alias, 21);
        records += entry;
    }
    return Packets(kShortNames, head, records, 42, seq, true);
}

std::string GeneratedMarket::Finance(const uint8_t* body, int length, uint16_t seq) const
{
    std::string head(9, '\0');
    if (length >= 3) std::memcpy(&head[1], body + 1, 2);
    head[0] = 1;
    const int e = length >= 3 ? FindExchange(Get<uint16_t>(body + 1)) : -1;
    std::string records;
    uint16_t index = 0;
    for (const GeneratedInstrument& s : instruments) {
        if (s.exchange != e) continue;
        std::string r(kFinanceRecord, '\0');
        Put<uint16_t>(r, 0, index++);
        if (s.type == 1) {
            const float shares = float(1e8 * (1 + Unit(s.phase, 9) * 50));
            Put<float>(r, 2, float(2 + Unit(s.phase, 10) * 8));       // net assets per share
            Put<float>(r, 6, float(Unit(s.phase, 11) * 2 - 0.3));     // earnings per share
            Put<float>(r, 10, float(Unit(s.phase, 12) * 2 - 0.2));    // forecast
            Put<float>(r, 14, float(shares * Unit(s.phase, 13)));     // net profit
            Put<float>(r, 18, shares);                                // total shares
            Put<float>(r, 22, shares * 0.8f);                         // circulating
            Put<float>(r, 26, shares * float(5 + Unit(s.phase, 14) * 20));
            Put<float>(r, 30, shares * float(2 + Unit(s.phase, 15) * 10));
        }
        records += r;
    }
    // Only the first packet carries the head.
    return Packets(kFinance, head, records, kFinanceRecord, seq, false);
}

std::string GeneratedMarket::BarReply(const uint8_t* body, int length, uint16_t seq) const
{
    if (length < 40) return Refused(seq, 0, "");
    const int e = FindExchange(Get<uint16_t>(body + 1));
    const std::string code = Field(body + 3, 21);
    const int i = e < 0 ? -1 : FindInstrument(e, code.c_str());
    if (i < 0) return Refused(seq, 0, "");
    const uint32_t page = Get<uint32_t>(body + 24);
    const std::string head(reinterpret_cast<const char*>(body), 28);
    const std::string bars = Bars(instruments[size_t(i)], body[0], Get<uint32_t>(body + 30), Get<uint32_t>(body + 36),
                                  std::min<uint32_t>(page, 500), MarketClock::Now());
    return Packets(kBars, head, bars, kBarSize, seq, true);
}

std::string GeneratedMarket::Bars(const GeneratedInstrument& s, uint8_t period, uint32_t start, uint32_t end,
                                  uint32_t limit, const MarketClock& now) const
{
    const GeneratedExchange& ex = exchanges[s.exchange];
    const GeneratedType& type = ex.types[s.type];
    const int64_t nowSeconds = LocalSeconds(now.year, now.month, now.day, now.hour, now.minute);
    const int span = period == 8 ? 0 : period >= 7 ? 60 : period >= 4 ? 5 : 1;
    const double p1 = Unit(s.phase, 21) * 6.283, p2 = Unit(s.phase, 22) * 6.283, p3 = Unit(s.phase, 23) * 6.283;
    // The price at the end of a minute: slow swings and a little noise.
    auto price = [&](int64_t minute) {
        const double x = double(minute);
        const double v = 0.06 * std::sin(x / 5000 + p1) + 0.025 * std::sin(x / 700 + p2) + 0.008 * std::sin(x / 90 + p3) +
                         0.004 * (Unit(s.phase, uint64_t(minute)) - 0.5);
        return std::max<int32_t>(s.tick, int32_t(std::lround(s.base * (1 + v) / s.tick)) * s.tick);
    };
    // The trading minutes (their ends, in local seconds) of a trading date.
    auto minutesOf = [&](int64_t date) {
        std::vector<int64_t> out;
        int64_t evening = date;
        if (ex.HasNightSession()) {
            do evening -= 86400;
            while (Weekday(evening) == 0 || Weekday(evening) == 6);
        }
        for (const auto& [from, to] : type.sessions) {
            for (int m = from / 100 * 60 + from % 100; m < to / 100 * 60 + to % 100; ++m) {
                // Night hours before 06:00 follow the evening; the day
                // sessions of a night market fall on the trading date.
                const int64_t at = !ex.HasNightSession() ? date + int64_t(m) * 60
                                   : m < 1800            ? evening + int64_t(m) * 60
                                                         : date + int64_t(m - 1440) * 60;
                if (at + 60 <= nowSeconds) out.push_back(at + 60);
            }
        }
        return out;
    };
    struct Bar {
        uint32_t time;
        std::string bytes;
    };
    auto barsOf = [&](int64_t date) {
        std::vector<Bar> out;
        const std::vector<int64_t> minutes = minutesOf(date);
        const size_t step = span == 0 ? std::max<size_t>(1, minutes.size()) : size_t(span);
        for (size_t from = 0; from < minutes.size(); from += step) {
            const size_t to = std::min(minutes.size(), from + step);
            int32_t high = 0, low = INT32_MAX;
            double volume = 0;
            for (size_t k = from; k < to; ++k) {
                const int64_t minute = minutes[k] / 60;
                const int32_t p = price(minute);
                high = std::max(high, p);
                low = std::min(low, p);
                volume += double(int(5 + Unit(s.phase ^ 0xB0, uint64_t(minute)) * 60)) * s.volumeUnit;
            }
            const int32_t open = price(minutes[from] / 60 - 1), close = price(minutes[to - 1] / 60);
            high = std::max({high, open, close});
            low = std::min({low, open, close});
            MarketClock d = MarketClock::FromUnix(date);
            const uint32_t time = span == 0 ? PackTime(d.year, d.month, d.day) : PackLocal(minutes[to - 1]);
            std::string b(kBarSize, '\0');
            Put<uint32_t>(b, 2, time);
            Put<int32_t>(b, 6, close);
            Put<int32_t>(b, 10, open);
            Put<int32_t>(b, 14, high);
            Put<int32_t>(b, 18, low);
            Put<double>(b, 22, volume);
            Put<uint32_t>(b, 30, s.prevInterest);
            Put<float>(b, 34, float(volume * close / s.divisor * s.tradeUnit));
            Put<int32_t>(b, 38, close);
            Put<float>(b, 42, float(volume));
            out.push_back({time, b});
        }
        return out;
    };
    auto inRange = [&](uint32_t t) { return (start == 0 || t >= start) && (end == 0 || t <= end); };

    std::vector<Bar> picked;
    const int64_t today = LocalSeconds(now.year, now.month, now.day);
    constexpr int kDaysBack = 1500;
    if (start != 0 && end == 0) {
        // The earliest bars from the start on.
        int64_t date = LocalSeconds(int(start >> 20), int(start >> 16 & 15), int(start >> 11 & 31)) - 86400;
        date = std::max(date, today - int64_t(kDaysBack) * 86400);
        for (; date <= today + 3 * 86400 && picked.size() < limit; date += 86400) {
            if (Weekday(date) == 0 || Weekday(date) == 6) continue;
            for (Bar& b : barsOf(date))
                if (inRange(b.time) && picked.size() < limit) picked.push_back(std::move(b));
        }
    } else {
        // The latest bars up to the end.
        std::vector<std::vector<Bar>> days;
        size_t held = 0;
        // A night session opens on the evening before its trading date, so
        // the search starts a weekend ahead.
        const int64_t first = start == 0 ? 0 : LocalSeconds(int(start >> 20), int(start >> 16 & 15), int(start >> 11 & 31));
        for (int back = -3; back < kDaysBack && held < limit; ++back) {
            const int64_t date = today - int64_t(back) * 86400;
            if (date + 86400 < first) break;
            if (Weekday(date) == 0 || Weekday(date) == 6) continue;
            std::vector<Bar> day;
            for (Bar& b : barsOf(date))
                if (inRange(b.time)) day.push_back(std::move(b));
            held += day.size();
            days.push_back(std::move(day));
        }
        for (auto d = days.rbegin(); d != days.rend(); ++d)
            for (Bar& b : *d) picked.push_back(std::move(b));
        if (picked.size() > limit) picked.erase(picked.begin(), picked.end() - limit);
    }
    std::sort(picked.begin(), picked.end(), [](const Bar& a, const Bar& b) { return a.time < b.time; });
    std::string out;
    for (const Bar& b : picked) out += b.bytes;
    return out;
}

std::string GeneratedMarket::Messages(const uint8_t* body, int length, uint16_t seq) const
{
    const uint16_t kind = length >= 2 ? Get<uint16_t>(body) : 0;
    const uint16_t mode = length >= 4 ? Get<uint16_t>(body + 2) : 1;
    const uint32_t after = length >= 8 && mode == 2 ? Get<uint32_t>(body + 4) : 0;
    const MarketClock now = MarketClock::Now();
    std::string head(12, '\0'), records;
    Put<uint16_t>(head, 0, kind);
    uint32_t n = 0;
    // System messages: the first item; real-time messages: every item newer
    // than the one the client holds; network notices: none.
    for (const NewsItem& item : news) {
        if (kind == 3 || (kind == 1 && item.id != news.front().id) || (kind == 2 && item.id <= after)) continue;
        if (kind != 1 && kind != 2) continue;
        std::string r(kMessageRecord, '\0');
        Put<uint32_t>(r, 0, item.id);
        Put<uint32_t>(r, 4, PackTime(now.year, now.month, now.day, now.hour, now.minute));
        PutText(r, 8, item.title, 98);
        PutText(r, 106, item.page, 128);
        records += r;
        ++n;
    }
    Put<uint32_t>(head, 8, n);
    return Packets(kMessages, head, records, kMessageRecord, seq, true);
}
