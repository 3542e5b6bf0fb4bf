/*
 * Builds a whole synthetic market from one seed and answers the binary requests of information and
 * quote connections about it. Generate lays out exchanges, instruments, option chains, blocks and
 * news once, and nearly everything afterwards names an instrument by its position in that list.
 * Answer sorts incoming frames by type and by how far the connection has logged in: the
 * information login hands out a session id, and the quote login has to present it. Replies are
 * computed on demand from the seed and the clock `now`, which the constructor and Step set, so a
 * bar, a trend and a quote made between two steps agree. Push sends a quote connection what its
 * subscription needs after a Step.
 */
#include "market.h"
#include "mix.h"

#include "platform/base/gbk.h"

#include <sodium.h>
#include <time.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace {

// Frame types of the two clients (requests and their replies).
enum : uint8_t {
    // Values written as characters are plain byte numbers: '3' is 51 and 'F' is 70. What a quote
    // connection is sent after its login travels as kQuoteRecords frames with sequence 0, and the
    // kind of content is told by the record types below.
    kHeartbeat = 1, kRefused = 2, kLogin = 3, kTrend = 10, kRecentTicks = 11, kBars = 12, kFinance = 14,
    kWeights = 18, kTicks = 20, kPassword = 30, kHistoryTrend = 31, kShortNames = 34, kCodeTable = '3',
    kMarketInfo = '<', kMarketStates = '=', kNewestVersion = 'F', kQuoteLogin = 'g', kSubscribe = 'd',
    kQuoteRecords = 8, kRanking = 'e', kBlockMembers = 'o', kBlockTypes = 'q', kBlockIndex = 'r', kMessages = 'x',
    kBondsInfo = 'y', kSpeedEcho = 'z', kBondValues = '{', kConfigBlock = 206,
};
// Quote record types.
enum : uint8_t {
    // A record starts with 16 bits: its type in the low 6 and the body length in the upper 10. So
    // a type must stay below 64 and a body below 1024 bytes. A depth record of 147 bytes starts
    // with 2 + 147 * 64 = 9410.
    kRecDepth5 = 2, kRecIndex = 10, kRecInfo = 11, kRecOptionFields = 12, kRecMessages = 30, kRecDateTime = 31,
    kRecMarketState = 32
};

// These sizes must agree with the offsets written into the records: a code entry ends with two
// bytes at 50, hence 52. Put grows a string that is too short, so a field beyond the size would
// lengthen the record and shift the ones behind it.
constexpr int kCodeEntry = 52;
constexpr int kBarSize = 46;
// An id and a stamp of 4 bytes each, a title field of 98 and a page field of 128: 234.
constexpr int kMessageRecord = 234;
// A 2-byte index and eight floats: 34.
constexpr int kFinanceRecord = 34;
// Time 4, side 1, price 4, running volume 8 and interest 4: 21.
constexpr int kTickRecord = 21;
constexpr int kWeightRecord = 36;
constexpr int64_t kDay = 86400;
constexpr int kHistoryDays = 1500;  // calendar days of history: over four years

// Writes a value at a byte offset through memcpy, so the offset needs no alignment. The type is
// spelled out at the calls because it decides how many bytes go on the wire; leaving it to
// deduction could change the layout. A string that is too short is filled up with zeros first.
template <class T>
void Put(std::string& s, size_t at, T v)
{
    if (s.size() < at + sizeof v) s.resize(at + sizeof v, '\0');
    std::memcpy(&s[at], &v, sizeof v);
}

// The running counterpart of Put for lists without fixed offsets. Here too the explicit type fixes
// the width.
template <class T>
void Append(std::string& s, T v)
{
    s.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Copies at most field - 1 bytes, so a zero stays at the end of the field. It doesn't clear the
// rest and relies on the callers' zero-filled strings. Text that is too long is cut by bytes, and
// `field` must be at least 1, since field - 1 is unsigned.
void PutText(std::string& s, size_t at, const std::string& text, size_t field)
{
    if (s.size() < at + field) s.resize(at + field, '\0');
    std::memcpy(&s[at], text.data(), std::min(text.size(), field - 1));
}

// Reads from any byte position without an alignment demand. It checks no bounds: the reply methods
// compare the request's length before they call it.
template <class T>
T Get(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The text ends at the first zero or after n bytes, whichever comes first, so a field filled to
// its last byte is read whole without a terminator.
std::string Field(const uint8_t* p, size_t n)
{
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), n));
}

// Year from bit 20, month from 16, day from 11, hour from 6, minute from 0. 2026-01-15 09:30 gives
// 2124511838. The larger unit sits higher, so packed values compare in time order, which Bars uses
// for its range test and its sort.
uint32_t PackTime(int y, int mo, int d, int h = 0, int mi = 0)
{
    return uint32_t(y) << 20 | uint32_t(mo & 15) << 16 | uint32_t(d & 31) << 11 | uint32_t(h & 31) << 6 | uint32_t(mi & 63);
}

// Without the time the hour and minute bits are 0, which is how day bars and capital changes carry
// a bare date.
uint32_t PackLocal(LocalTime t, bool withTime = true)
{
    MarketClock c = MarketClock::FromLocal(t);
    return withTime ? PackTime(c.year, c.month, c.day, c.hour, c.minute) : PackTime(c.year, c.month, c.day);
}

// Midnight of a PACKTIME's date; 0 for no date.
int64_t DateOf(uint32_t pack)
{
    // A LocalTime counts wall-clock seconds as if they were UTC, so timegm and gmtime_r convert it
    // without a time zone and each midnight is a multiple of kDay. The hour and minute bits are
    // ignored here.
    if (pack == 0) return 0;
    tm t{};
    t.tm_year = int(pack >> 20) - 1900;
    t.tm_mon = int(pack >> 16 & 15) - 1;
    t.tm_mday = int(pack >> 11 & 31);
    return int64_t(timegm(&t));
}

// The packed time with seconds of a tick: second, minute, hour, day, month.
uint32_t PackSeconds(LocalTime t)
{
    // The fields run the other way round from PackTime, with six bits each for second, minute and
    // hour, and there is no year. June 5, 09:30:15 becomes 15 + 30 * 64 + 9 * 4096 + 5 * 2^18 + 6
    // * 2^23 = 51681167.
    MarketClock c = MarketClock::FromLocal(t);
    return uint32_t(c.second) | uint32_t(c.minute) << 6 | uint32_t(c.hour) << 12 | uint32_t(c.day) << 18 |
           uint32_t(c.month) << 23;
}

// A futures product from which Generate makes one contract per month. `base` and `tick` are whole
// numbers in 1/divisor of the price: "au" with divisor 100 and base 56000 stands at 560.00 and
// moves in steps of 0.02. `months` counts consecutive contract months from the current one.
struct Product {
    const char* code;
    const char* name;
    uint32_t divisor;
    int32_t base;
    int32_t tick;
    // Units of goods in one contract. The average price divides the traded amount by it again.
    uint16_t unit;
    int months;
};

// The order matters: Generate puts the first eight products into the exchange's type 0 and the
// rest into type 1, so a product inserted among them moves another one across.
const Product kShanghai[] = {
    {"cu", "沪铜", 1, 70000, 10, 5, 12},   {"al", "沪铝", 1, 19000, 5, 5, 12},    {"zn", "沪锌", 1, 22000, 5, 5, 12},
    {"pb", "沪铅", 1, 16000, 5, 5, 12},    {"ni", "沪镍", 1, 130000, 10, 1, 12},  {"sn", "沪锡", 1, 210000, 10, 1, 12},
    {"au", "沪金", 100, 56000, 2, 1000, 12}, {"ag", "沪银", 1, 7200, 1, 15, 12},  {"rb", "螺纹钢", 1, 3500, 1, 10, 12},
    {"hc", "热轧卷板", 1, 3700, 1, 10, 12}, {"ru", "橡胶", 1, 14000, 5, 10, 12},  {"fu", "燃料油", 1, 3100, 1, 10, 12},
    {"bu", "沥青", 1, 3600, 2, 10, 12},    {"sp", "纸浆", 1, 5800, 2, 10, 12},
};
// The first six go to type 0, the others to type 1.
const Product kDalian[] = {
    {"a", "豆一", 1, 4200, 1, 10, 12}, {"m", "豆粕", 1, 3300, 1, 10, 12},  {"y", "豆油", 1, 7800, 2, 10, 12},
    {"p", "棕榈油", 1, 8200, 2, 10, 12}, {"c", "玉米", 1, 2300, 1, 10, 12}, {"jd", "鸡蛋", 1, 4100, 1, 10, 12},
    {"l", "塑料", 1, 8000, 5, 5, 12},  {"v", "PVC", 1, 6000, 5, 5, 12},    {"pp", "聚丙烯", 1, 7500, 1, 5, 12},
    {"i", "铁矿石", 2, 1600, 1, 100, 12}, {"j", "焦炭", 2, 4400, 1, 100, 12}, {"jm", "焦煤", 2, 2800, 1, 60, 12},
};
// The first seven go to type 0. These codes keep their upper case, while those of the two tables
// above are lowered.
const Product kZhengzhou[] = {
    {"SR", "白糖", 1, 5900, 1, 10, 12}, {"CF", "棉花", 1, 14500, 5, 5, 12}, {"TA", "PTA", 1, 5600, 2, 5, 12},
    {"MA", "甲醇", 1, 2500, 1, 10, 12}, {"FG", "玻璃", 1, 1600, 1, 20, 12}, {"RM", "菜粕", 1, 2800, 1, 10, 12},
    {"OI", "菜油", 1, 9000, 1, 10, 12}, {"AP", "苹果", 1, 8000, 1, 10, 12}, {"SA", "纯碱", 1, 2100, 1, 20, 12},
};
// The divisor also picks the type here: 1000 puts a product among the bond futures, anything else
// among the index futures.
const Product kFinancial[] = {
    {"IF", "沪深300", 10, 39000, 2, 300, 4}, {"IH", "上证50", 10, 26000, 2, 300, 4},
    {"IC", "中证500", 10, 56000, 2, 200, 4}, {"IM", "中证1000", 10, 61000, 2, 200, 4},
    {"TF", "五年国债", 1000, 101800, 5, 10000, 3}, {"T", "十年国债", 1000, 102500, 5, 10000, 3},
    {"TS", "二年国债", 1000, 100900, 5, 20000, 3},
};
// `base` is in hundredths, as the indexes are added with divisor 100: 320000 is 3200.00.
struct Index {
    const char* code;
    const char* name;
    int32_t base;
};
// The first entry of this table and of the next has a special part: ranking code 17 puts the first
// instrument of keys 1000 and 1001 before its answer. "000300" has to stay in the list, since the
// index options look it up as their underlying.
const Index kShanghaiIndexes[] = {{"000001", "上证指数", 320000}, {"000300", "沪深300", 390000}, {"000016", "上证50", 260000},
                                  {"000905", "中证500", 560000},  {"000010", "上证180", 870000}, {"000852", "中证1000", 610000}};
const Index kShenzhenIndexes[] = {{"399001", "深证成指", 1050000}, {"399006", "创业板指", 210000}, {"399005", "中小板指", 680000}};
// A share's name takes two heads and one tail by a hash modulo 16, so both tables need sixteen
// entries.
const char* const kNameHeads[] = {"华", "恒", "澄", "岚", "瑞", "远", "泰", "鑫", "宏", "嘉", "盛", "安", "信", "达", "丰", "和"};
// Two Chinese characters are four bytes in GBK. The blocks by trade compare the last four bytes of
// a name with a tail, so a tail of another length would find no members.
const char* const kNameTails[] = {"科技", "能源", "医药", "电子", "材料", "银行", "证券", "地产",
                                  "汽车", "食品", "化工", "传媒", "物流", "环保", "机械", "电力"};
// The index block takes the first 300 Shanghai shares, so kShanghaiStocks must not fall below
// that.
constexpr int kShanghaiStocks = 1000, kShenzhenStocks = 900, kBonds = 12;
// The last byte of the reference record is at 116, hence 117. The value record ends with four
// 4-byte factors from 43: 43 + 16 = 59.
constexpr size_t kBondInfoBytes = 117, kBondValueBytes = 59;

}  // namespace

// Reads an ini file into section, key and value. Section names are lowered, keys are not. Lines
// before the first section land under an empty name, and of a repeated key the last value stays. A
// file that can't be opened throws.
std::map<std::string, std::map<std::string, std::string>> ReadIniSections(const std::string& path)
{
    // Binary mode keeps the carriage returns of Windows line ends, and the loop below trims them
    // together with trailing spaces.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::map<std::string, std::map<std::string, std::string>> out;
    std::string line, section;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || line[first] == ';' || line[first] == '#') continue;
        line.erase(0, first);
        if (line[0] == '[') {
            // For "[Accounts]" the bracket is at 9 and 8 characters are taken. Without a closing
            // bracket the count becomes huge and substr takes the rest of the line.
            section = line.substr(1, line.find(']') - 1);
            for (char& c : section) c = char(std::tolower(static_cast<unsigned char>(c)));
            continue;
        }
        // The first equals sign splits the line, so a value may contain more of them, as an Argon2
        // string does in its parameters. Spaces around the sign stay part of the key and the
        // value; a line that starts with the sign is skipped.
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        out[section][line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

// A file without an accounts section yields an empty map, so no login succeeds, whereas a file
// that can't be read throws.
std::map<std::string, std::string> ReadAccounts(const std::string& path) { return ReadIniSections(path)["accounts"]; }

// Makes the text to store in the accounts file in place of a plain password. It begins with
// "$argon2", by which CheckPassword tells a hash from plain text, and carries its own random salt,
// so two calls with one password differ. An empty result means failure.
std::string HashPassword(const std::string& password)
{
    // sodium_init returns 1 when the library was started before, so only a negative value is a
    // failure and calling it repeatedly does no harm.
    if (sodium_init() < 0) return {};
    char out[crypto_pwhash_STRBYTES];
    // Interactive limits: the shipped hash is checked once per login.
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return out;
}

// Takes over the accounts and makes the market. The clock has to be set before Generate runs,
// because the contract months, expiries and the start of the history are counted from it.
GeneratedMarket::GeneratedMarket(uint32_t seed, std::map<std::string, std::string> accounts)
    : seed(seed), accounts(std::move(accounts))
{
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    verifyKey.resize(crypto_generichash_KEYBYTES);
    // A fresh key for every server object: the password digests kept in memory mean nothing to
    // another run.
    randombytes_buf(verifyKey.data(), verifyKey.size());
    now = Now();
    const time_t made = ::time(nullptr);
    tm utc{};
    gmtime_r(&made, &utc);
    // The start hour in UTC as decimal digits: March 7, 2026, 14h is 2026030714, which still fits
    // 32 bits. ConfigFile takes the digits apart again for its date, and ConfigReply compares the
    // number with the client's stamp.
    configStamp = uint32_t((utc.tm_year + 1900) * 1000000 + (utc.tm_mon + 1) * 10000 + utc.tm_mday * 100 + utc.tm_hour);
    Generate();
}

// Fills the market in an order the rest depends on: exchanges, instruments exchange by exchange,
// underlyings, per-instrument data, index ranges, and blocks last. The instruments of one exchange
// must be added in one run, because later code reaches them as first + k. Positions are stored in
// options, blocks and subscriptions, so the list must not be reordered afterwards.
void GeneratedMarket::Generate()
{
    using Sessions = std::vector<std::pair<uint16_t, uint16_t>>;
    // Times are hours * 100 + minutes, and hours from 24 on belong to the next calendar day: 2630
    // is 02:30 and 3300 is 09:00. This lets one trading day run from the evening before without
    // going backwards.
    const Sessions night{{2100, 2630}, {3300, 3415}, {3430, 3530}, {3730, 3900}};
    const Sessions commodity{{900, 1015}, {1030, 1130}, {1330, 1500}};
    const Sessions indexFutures{{930, 1130}, {1300, 1500}};
    const Sessions bondFutures{{915, 1130}, {1300, 1515}};
    const Sessions stocks{{930, 1130}, {1300, 1500}};
    // The position in this list is the exchange number that the add calls below use: 4 for
    // options, 7 and 8 for the stock exchanges. The position of a type within its exchange is the
    // instrument's type number. New entries therefore belong at the end, or those numbers change
    // with them.
    exchanges = {
        {2000, 1, "上海期货交易所", "SHFE", 2100, 3900, {{100, "金属", "MET", night}, {100, "能源化工", "ENG", night}}},
        {2100, 1, "大连商品期交所", "DCE", 900, 1500, {{100, "农产品", "AGR", commodity}, {100, "工业品", "IND", commodity}}},
        {2200, 1, "郑州商品期交所", "CZCE", 900, 1500, {{100, "农产品", "AGR", commodity}, {100, "工业品", "IND", commodity}}},
        {2300, 1, "中国金融期交所", "CFFEX", 915, 1515,
         {{100, "股指期货", "IDXF", indexFutures}, {101, "国债期货", "BNDF", bondFutures}}},
        {2301, 1, "中金所期权", "CFFEXO", 930, 1500,
         {{112, "股指期权", "IDXO", indexFutures}, {110, "商品期权", "CMDO", indexFutures}}},
        {2310, 1, "澄岚期现市场", "CLSP", 930, 1500, {{100, "期现", "SPOT", indexFutures}}},
        {21004, 1, "澄岚境外指数", "CLOV", 930, 1500, {{100, "境外指数期货", "OVF", indexFutures}}},
        {1000, 0, "上海证券交易所", "SSE", 930, 1500,
         {{10, "指数", "IDX", stocks}, {20, "A股", "STK", stocks}, {202, "国债", "BOND", stocks}}},
        {1001, 0, "深圳证券交易所", "SZSE", 930, 1500, {{10, "指数", "IDX", stocks}, {20, "A股", "STK", stocks}}},
    };

    // Contract months follow the month the server starts in.
    const MarketClock today = MarketClock::FromLocal(now);
    // The month k months ahead as yymm. In November 2026 k = 3 gives month 14, which becomes
    // February of the next year: "2702".
    auto monthText = [&](int k) {
        int month = today.month + k, year = today.year;
        while (month > 12) month -= 12, ++year;
        char yymm[32];
        std::snprintf(yymm, sizeof yymm, "%02d%02d", year % 100, month);
        return std::string(yymm);
    };
    // Appends an instrument and returns a pointer into the vector. The next add may move the
    // storage, so a caller has to finish with the pointer before that.
    auto add = [&](uint8_t exchange, uint8_t type, const std::string& code, const std::string& name, uint32_t divisor,
                   uint16_t unit, uint16_t volumeUnit, int32_t tick, int32_t base) {
        GeneratedInstrument s{};
        s.exchange = exchange;
        s.type = type;
        s.code = code;
        s.name = name;
        s.divisor = divisor;
        s.tradeUnit = unit;
        s.volumeUnit = volumeUnit;
        s.tick = tick;
        s.base = base;
        instruments.push_back(s);
        return &instruments.back();
    };
    // Expands one product into its monthly contracts. Lowering applies to the code alone; the
    // alias is the same code in upper case, which ShortNames and the option lists send.
    auto contracts = [&](uint8_t exchange, uint8_t type, const Product& p, bool upper) {
        for (int k = 0; k < p.months; ++k) {
            std::string code = std::string(p.code) + monthText(k);
            if (!upper) for (char& c : code) c = char(std::tolower(static_cast<unsigned char>(c)));
            GeneratedInstrument* s = add(exchange, type, code, std::string(p.name) + monthText(k), p.divisor, p.unit, 1,
                                         p.tick, p.base);
            // The two nearest months are the busy ones.
            s->busy = k < 2;
            s->alias = code;
            for (char& c : s->alias) c = char(std::toupper(static_cast<unsigned char>(c)));
        }
    };
    // The running number of the product, not of the contract, decides the type, so n is reset for
    // every exchange.
    int n = 0;
    for (const Product& p : kShanghai) contracts(0, n++ < 8 ? 0 : 1, p, false);
    n = 0;
    for (const Product& p : kDalian) contracts(1, n++ < 6 ? 0 : 1, p, false);
    n = 0;
    for (const Product& p : kZhengzhou) contracts(2, n++ < 7 ? 0 : 1, p, true);
    for (const Product& p : kFinancial) contracts(3, p.divisor == 1000 ? 1 : 0, p, true);
    // Options. Index options on "000300": the next three expiries (the
    // third Friday of the month), fifteen strikes, codes in the index
    // grammar "IOyymm-C-strike".
    auto weekday = [](int64_t date) {
        // 0 is Sunday and 6 is Saturday.
        time_t t = time_t(date);
        tm out{};
        gmtime_r(&t, &out);
        return out.tm_wday;
    };
    auto monthStart = [&](int k) {
        int month = today.month + k, year = today.year;
        while (month > 12) month -= 12, ++year;
        tm first{};
        first.tm_year = year - 1900;
        first.tm_mon = month - 1;
        first.tm_mday = 1;
        return int64_t(timegm(&first));
    };
    auto thirdFriday = [&](int k) {
        const int64_t first = monthStart(k);
        // Days to the first Friday, then two weeks. For a month that begins on a Saturday, (5 - 6
        // + 7) % 7 = 6 leads to the 7th, and 14 more days to the 21st.
        return first + int64_t((5 - weekday(first) + 7) % 7 + 14) * kDay;
    };
    // The n-th weekday of a month.
    auto nthWeekday = [&](int k, int n) {
        // Starting one day early lets the loop count the first of the month itself. Weekends are
        // passed over, holidays aren't known: in a month beginning on a Saturday the twelfth
        // weekday is the 18th.
        int64_t d = monthStart(k) - kDay;
        for (int seen = 0; seen < n;) {
            d += kDay;
            if (weekday(d) != 0 && weekday(d) != 6) ++seen;
        }
        return d;
    };
    const uint8_t kOptionExchange = 4;
    // From 15:00 on the third Friday this month's options have expired, and the chain starts with
    // the next month.
    const int firstIndexMonth = thirdFriday(0) + 15 * 3600 > now ? 0 : 1;
    // Three expiries, fifteen strikes and two sides make 90 options.
    for (int k = firstIndexMonth; k < firstIndexMonth + 3; ++k)
        for (int strike = 3200; strike <= 4600; strike += 100)
            for (char side : {'C', 'P'}) {
                const std::string code = "IO" + monthText(k) + "-" + side + "-" + std::to_string(strike);
                GeneratedInstrument* o = add(kOptionExchange, 0, code,
                                             "沪深300" + std::string(side == 'C' ? "购" : "沽") + monthText(k) + "-" +
                                                 std::to_string(strike),
                                             10, 100, 1, 2, 2);
                o->alias = code;
                // The strike is held in the option's price units, like its prices: 3800 with
                // divisor 10 becomes 38000.
                o->strike = strike * 10;
                o->call = side == 'C';
                o->style = 0;
                o->expiry = thirdFriday(k) + 15 * 3600;
            }
    // Futures options on four products of each commodity exchange, written
    // in that exchange's grammar: side first on 2000 ("C70000cu2602"),
    // dashed on 2100 ("m2602-C-3300"), side inside on 2200 ("SR2602C5900").
    // Five contract months from the month after next (the option expires
    // on the twelfth weekday of the month before its future's), nineteen
    // strikes around the future's reference price. The options on 2000's
    // futures are European, the others American.
    struct OptionProduct {
        uint8_t exchange;
        const char* code;
    };
    // The codes must be spelled as the futures were made above, lower case for exchanges 0 and 1
    // and upper case for 2. A code that matches no contract is skipped without a message.
    const OptionProduct kOptionProducts[] = {{0, "cu"}, {0, "au"}, {0, "ru"}, {0, "al"}, {1, "m"},  {1, "c"},
                                             {1, "i"},  {1, "p"},  {2, "SR"}, {2, "CF"}, {2, "MA"}, {2, "TA"}};
    for (const OptionProduct& p : kOptionProducts)
        for (int k = 2; k <= 6; ++k) {
            const std::string future = std::string(p.code) + monthText(k);
            int32_t position = -1;
            // The futures have to be in the list already for this search to find them.
            for (size_t i = 0; i < instruments.size() && position < 0; ++i)
                if (instruments[i].exchange == p.exchange && instruments[i].code == future) position = int32_t(i);
            if (position < 0) continue;
            // A copy on purpose: the add calls below can move the vector's storage, and a
            // reference to the future would then dangle.
            const GeneratedInstrument u = instruments[size_t(position)];
            const double price = double(u.base) / u.divisor;
            // The strike step is about 2.5% of the price, rounded to 1, 2, 5 or 10 times a power
            // of ten. For copper at 70000 the rough step is 1750, with scale 1000 and m = 1.75, so
            // the step is 2000 and the strikes run from 52000 to 88000. At 3300 the rough 82.5 has
            // m = 8.25 and gives 100.
            const double rough = price * 0.025, scale = std::pow(10.0, std::floor(std::log10(rough)));
            const double m = rough / scale;
            // At least 1, since the next line divides by the step.
            const int32_t step = std::max<int32_t>(1, int32_t((m < 1.5 ? 1 : m < 3.5 ? 2 : m < 7.5 ? 5 : 10) * scale));
            const int32_t middle = int32_t(std::lround(price / step)) * step;
            for (int n = -9; n <= 9; ++n) {
                const int32_t strike = middle + n * step;
                // For a low price the lower strikes could reach zero or less; those are left out.
                if (strike <= 0) continue;
                for (char side : {'C', 'P'}) {
                    const std::string sideText(1, side), strikeText = std::to_string(strike);
                    const std::string code = p.exchange == 0   ? sideText + strikeText + future
                                             : p.exchange == 1 ? future + "-" + sideText + "-" + strikeText
                                                               : future + sideText + strikeText;
                    // An option's tick is a fifth of its future's, but not below 1: 10 gives 2,
                    // and 1 / 5 would be 0 in whole numbers.
                    GeneratedInstrument* o =
                        add(kOptionExchange, 1, code, u.name + (side == 'C' ? "购" : "沽") + strikeText, u.divisor,
                            u.tradeUnit, 1, std::max<int32_t>(1, u.tick / 5), 1);
                    o->alias = code;
                    // The underlying is kept as a position in the list, which is why nothing may
                    // be inserted before it later.
                    o->underlying = position;
                    // In the same units as the future's price: 560 with divisor 100 becomes 56000.
                    o->strike = strike * int32_t(u.divisor);
                    o->call = side == 'C';
                    o->style = p.exchange == 0 ? 0 : 1;
                    o->onFuture = true;
                    o->expiry = nthWeekday(k - 1, 12) + 15 * 3600;
                }
            }
        }
    for (int k = 0; k < 6; ++k) {
        const char* products[] = {"AU", "AG", "CU", "AL", "ZN", "NI"};
        add(5, 0, std::string("0401") + products[k], std::string("期现") + products[k], 100, 1, 1, 1,
            int32_t(20000 + 30000 * Unit(seed, uint64_t(k))));
    }
    for (int k = 0; k < 6; ++k) {
        const char* products[] = {"SPX", "NDX", "DJI", "HSI", "N225", "DAX"};
        // The draws take numbers 10 to 15 so that they don't repeat 0 to 5, which the spot prices
        // above use with the same seed.
        add(6, 0, (k < 3 ? std::string("0401") : std::string("0402")) + products[k], std::string("境外") + products[k], 10,
            10, 1, 5, int32_t(100000 + 200000 * Unit(seed, uint64_t(k) + 10)));
    }
    // The indexes come before the shares, so the exchange's first positions are its indexes; the
    // index block and ranking code 17 count on that.
    for (const Index& x : kShanghaiIndexes) add(7, 0, x.code, x.name, 100, 1, 100, 1, x.base);
    // Name and price come from separate bits of one hash over seed, exchange and number, so a
    // share doesn't depend on how many were made before it. The base lies between 300 and 7999
    // hundredths, that is 3.00 to 79.99.
    auto share = [&](uint8_t exchange, int i, const std::string& code) {
        const uint64_t h = Mix(seed * 7919ull + uint64_t(exchange) * 100003 + uint64_t(i));
        const std::string name = std::string(kNameHeads[h % 16]) + kNameHeads[(h >> 8) % 16] + kNameTails[(h >> 16) % 16];
        add(exchange, 1, code, name, 100, 1, 100, 1, int32_t(300 + (h >> 24) % 7700));
    };
    // Every third code is used, with a jump of 1000 from number 900 on: 899 is 602697 and 900 is
    // 603700.
    for (int i = 0; i < kShanghaiStocks; ++i) share(7, i, std::to_string(600000 + i * 3 + (i >= 900 ? 1000 : 0)));
    // Treasury bonds (prices in thousandths of the face value 100), each
    // with its reference data in the bond replies.
    for (int i = 0; i < kBonds; ++i) {
        char code[16], name[32];
        std::snprintf(code, sizeof code, "0196%02d", i + 1);
        // Six bonds to a year, counted back from last year: in 2026 the first is number 01 of 25,
        // and the eighth (i = 7) number 02 of 24.
        std::snprintf(name, sizeof name, "%02d国债%02d", today.year % 100 - 1 - i / 6, i % 6 + 1);
        add(7, 2, code, name, 1000, 1, 10, 5, int32_t(98000 + 400 * i));
    }
    for (const Index& x : kShenzhenIndexes) add(8, 0, x.code, x.name, 100, 1, 100, 1, x.base);
    for (int i = 0; i < kShenzhenStocks; ++i) {
        char code[16];
        // The first 600 shares are 000001 to 000600, the other 300 are 300001 to 300300.
        std::snprintf(code, sizeof code, "%06d", i < 600 ? 1 + i : 300001 + (i - 600));
        share(8, i, code);
    }

    // The index options' underlying comes after them in the list.
    int32_t indexPosition = -1;
    for (size_t i = 0; i < instruments.size(); ++i)
        if (instruments[i].exchange == 7 && instruments[i].code == "000300") indexPosition = int32_t(i);
    // This has to wait until the indexes are in the list, since the position of "000300" isn't
    // known when the options are made.
    for (GeneratedInstrument& o : instruments)
        if (o.exchange == kOptionExchange && o.type == 0) o.underlying = indexPosition;

    // The last weekdays before the server's day for the capital changes.
    int64_t start = now - ((now % kDay) + kDay) % kDay;
    // Counts calendar days back and then goes on back past a weekend, so a Sunday becomes the
    // Friday before it.
    auto weekdayBack = [&](int days) {
        int64_t d = start - int64_t(days) * kDay;
        for (;;) {
            time_t t = time_t(d);
            tm out{};
            gmtime_r(&t, &out);
            if (out.tm_wday != 0 && out.tm_wday != 6) return d;
            d -= kDay;
        }
    };
    firstDate = start - int64_t(kHistoryDays) * kDay;
    for (size_t i = 0; i < instruments.size(); ++i) {
        GeneratedInstrument& s = instruments[i];
        // The instrument's own random source, made from the seed and its position. Adding an
        // instrument earlier in the list therefore changes the phase, and the data drawn from it,
        // of those behind it.
        s.phase = uint32_t(Mix(seed ^ (uint64_t(i) << 20)));
        const GeneratedExchange& e = exchanges[s.exchange];
        // Stays unset on the two stock exchanges (kind 0). Later code takes a nonzero value as the
        // sign that an instrument has open interest.
        if (e.kind == 1) s.interestBase = uint32_t(20000 + Unit(s.phase, 3) * 200000);
        // Shares move at most 10% a day, futures 7%.
        const uint8_t typeKind = e.types[s.type].kind;
        if (typeKind == 20) s.limitPercent = 10;
        if (e.kind == 1 && typeKind == 100) s.limitPercent = 7;
        if (e.types[s.type].kind == 20) {
            s.shares = float(1e8 * (1 + Unit(s.phase, 9) * 50));
            // One share in five had a bonus issue, a rights issue and then a
            // dividend in the last year.
            if (s.phase % 5 == 0) {
                // The three windows, 150 to 209, 90 to 129 and 40 to 69 days back, don't meet even
                // after the step over a weekend, so the split always comes first and the dividend
                // last. A phase of 1000 gives 190, 90 and 50 days.
                s.splitDate = weekdayBack(150 + int(s.phase % 60));
                s.rightsDate = weekdayBack(90 + int(s.phase % 40));
                // Sixty percent of the reference price: 2000 gives 1200. The dividend below is a
                // twentieth of it, 100. Both are kept at 1 or more for very small prices.
                s.rightsPrice = std::max(1, int32_t(s.base * 6 / 10));
                s.dividendDate = weekdayBack(40 + int(s.phase % 30));
                s.dividend = std::max(1, int32_t(s.base / 20));
            }
        }
    }
    for (size_t e = 0; e < exchanges.size(); ++e) {
        GeneratedExchange& x = exchanges[e];
        // The largest value lets min find the lowest position. First and count describe the
        // exchange only because its instruments lie next to each other.
        x.first = UINT32_MAX;
        for (size_t i = 0; i < instruments.size(); ++i)
            if (instruments[i].exchange == e) {
                x.first = std::min(x.first, uint32_t(i));
                ++x.count;
            }
        x.capacity = uint16_t(x.count + 64);
        // The low bit is forced on, so the stamp is never 0. MarketStates and the head of every
        // code table packet send the same number.
        x.tableStamp = uint32_t(Mix(seed * 31ull + e)) | 1u;
    }
    // One slot per instrument, made once the list has its final length.
    live.resize(instruments.size());

    // Blocks: one per exchange (the names the quote lists' tabs look for),
    // the stocks by trade, and an index's members.
    blockTypes = {{4, "交易所"}, {2, "行业"}, {1, "指数成份"}};
    // Numbers run on through all three block types, because BlockMembers looks a block up by its
    // number alone: 1 to 9 for the exchanges, 10 to 25 for the trades and 26 for the index.
    uint32_t number = 1;
    for (size_t e = 0; e < exchanges.size(); ++e) {
        GeneratedBlock b{4, number++, exchanges[e].name, {}};
        for (uint32_t k = 0; k < exchanges[e].count; ++k) b.members.push_back(exchanges[e].first + k);
        blocks.push_back(b);
    }
    for (int t = 0; t < 16; ++t) {
        GeneratedBlock b{2, number++, kNameTails[t], {}};
        // A share's trade is read from the end of its name, so the name tables decide these blocks
        // and no separate list has to be kept in step.
        for (size_t i = 0; i < instruments.size(); ++i)
            if (exchanges[instruments[i].exchange].types[instruments[i].type].kind == 20 &&
                instruments[i].name.size() >= 4 && instruments[i].name.compare(instruments[i].name.size() - 4, 4, kNameTails[t]) == 0)
                b.members.push_back(uint32_t(i));
        blocks.push_back(b);
    }
    GeneratedBlock top{1, number++, "澄岚300", {}};
    // Skips the indexes at the head of the exchange, so the members are the first 300 shares.
    for (uint32_t k = 0; k < 300; ++k) top.members.push_back(exchanges[7].first + uint32_t(std::size(kShanghaiIndexes)) + k);
    blocks.push_back(top);

    // The first item is the one Messages sends as the system message. Ids should grow with new
    // items, since a client asks for those above the last id it holds.
    news = {
        {1, "澄岚演示行情已启动", "news/1.html"},
        {2, "上海期货交易所夜盘交易时间为21:00至次日02:30", "news/2.html"},
        {3, "本服务器的行情由确定的随机过程生成，仅供演示", "news/3.html"},
        {4, "演示账户在程序目录的 LocalServer.ini 中设置", "news/4.html"},
    };
}

// Puts the header before one body. The header has 16 bits for the size, so a longer body has to be
// split by the caller, as Packets does. Count and index tell which part of an answer this is.
std::string GeneratedMarket::Frame(uint8_t type, const std::string& body, uint16_t sequence, uint8_t count,
                                   uint8_t index) const
{
    NetFrameHeader h = MakeFrameHead(type, uint16_t(body.size()), sequence, count, index);
    std::string out(reinterpret_cast<const char*>(&h), sizeof h);
    return out + body;
}

// Splits an answer into frames without cutting a record. The head is repeated in each packet or
// put in the first one only, as the request type's format wants. A recordSize of 1 treats the
// records as a byte stream that may be cut anywhere.
std::string GeneratedMarket::Packets(uint8_t type, const std::string& head, const std::string& records,
                                     size_t recordSize, uint16_t sequence, bool headOnEvery) const
{
    std::vector<std::string> bodies;
    size_t at = 0;
    // The body runs at least once, so an answer without records still goes out with its head. The
    // packet count is one byte on the wire, hence the stop at 255; records beyond that are not
    // sent.
    do {
        std::string body = bodies.empty() || headOnEvery ? head : std::string();
        // Rounds the free space down to whole records: with 1000 bytes free and records of 46
        // bytes, 21 records or 966 bytes go in.
        const size_t room = (size_t(kMaxBody) - body.size()) / recordSize * recordSize;
        const size_t take = std::min(room, records.size() - at);
        body.append(records, at, take);
        at += take;
        bodies.push_back(body);
    } while (at < records.size() && bodies.size() < 255);
    std::string out;
    // Framing waits until all bodies are made, because each header names their total.
    for (size_t i = 0; i < bodies.size(); ++i) out += Frame(type, bodies[i], sequence, uint8_t(bodies.size()), uint8_t(i));
    return out;
}

// Two zero bytes, the code, then the text with its terminator. Calls with a text for the user use
// code 20; those that merely end a request use code 0 and no text.
std::string GeneratedMarket::Refused(uint16_t sequence, uint8_t code, const std::string& text) const
{
    std::string body(3, '\0');
    body[2] = char(code);
    body += text;
    body.push_back('\0');
    return Frame(kRefused, body, sequence);
}

// Turns the key used on the wire into the position in `exchanges`, or -1.
int GeneratedMarket::FindExchange(uint16_t key) const
{
    for (size_t i = 0; i < exchanges.size(); ++i)
        if (exchanges[i].key == key) return int(i);
    return -1;
}

// Accepts the -1 of FindExchange and passes it on, so the two calls can be nested with one check
// at the end. The code must match exactly, in upper and lower case too.
int GeneratedMarket::FindInstrument(int exchange, const std::string& code) const
{
    if (exchange < 0) return -1;
    const GeneratedExchange& e = exchanges[size_t(exchange)];
    for (uint32_t k = 0; k < e.count; ++k)
        if (instruments[e.first + k].code == code) return int(e.first + k);
    return -1;
}

// Reads 2 bytes of key and up to 21 of code, so the caller must have checked that the request
// reaches that far.
int GeneratedMarket::Named(const uint8_t* key, const uint8_t* code) const
{
    return FindInstrument(FindExchange(Get<uint16_t>(key)), Field(code, 21));
}

// The entry point for a received frame. Echo, the two logins and the heartbeat are handled before
// the login state matters; after that a quote connection may only subscribe, and an unknown
// connection is refused and closed. An empty result means there is nothing to send now, and
// `close` tells the caller to end the connection.
std::string GeneratedMarket::Answer(int id, const NetFrameHeader& head, const uint8_t* body, int length, bool* close)
{
    *close = false;
    // The first frame of a connection creates its state here, with no login step in between.
    Connection& c = connections[id];
    const uint16_t seq = head.sequence;
    switch (head.type) {
    case kSpeedEcho:
        return Frame(kSpeedEcho, std::string(reinterpret_cast<const char*>(body), size_t(length)), seq);
    case kLogin:
        return InfoLogin(id, c, body, length, seq, close);
    case kQuoteLogin:
        return QuoteLogin(c, body, length, close);
    case kHeartbeat: {
        // A quote connection's keep-alive is answered with the markets'
        // states, so a terminal hears its server even while nothing trades
        // (it takes a server silent for long as gone).
        if (c.kind != Connection::Quote) return {};
        std::string records;
        for (size_t e = 0; e < exchanges.size(); ++e) records += StateRecord(e, now);
        return Frame(kQuoteRecords, records, 0);
    }
    default:
        break;
    }
    // Anything but a subscription is dropped without an answer and without closing the connection.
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
    case kTrend: return TrendReply(body, length, seq);
    case kRecentTicks: return TickReply(body, length, seq, true);
    case kTicks: return TickReply(body, length, seq, false);
    case kHistoryTrend: return HistoryTrendReply(body, length, seq);
    case kWeights: return WeightReply(body, length, seq);
    case kRanking: return RankingReply(body, length, seq);
    case kBlockTypes: return BlockTypes(body, length, seq);
    case kBlockIndex: return BlockIndex(body, length, seq);
    case kBlockMembers: return BlockMembers(body, length, seq);
    case kMessages: return Messages(body, length, seq);
    case kConfigBlock: return ConfigReply(body, length, seq);
    case kNewestVersion: return Frame(kNewestVersion, std::string(4, '\0'), seq);
    // A zero head of 28 bytes and the bonds of all exchanges (-1). With 12 bonds of 117 bytes the
    // body is 1432 bytes and goes out as one frame, so many more bonds would need Packets.
    case kBondsInfo: return Frame(kBondsInfo, std::string(28, '\0') + BondRecords(-1, false), seq);
    case kBondValues: {
        // Mode 1 names the market by its key (mode 2 requests arrive with
        // the key in its place too); an unknown key gets the bare head.
        std::string reply(24, '\0');
        if (length >= 3) {
            std::memcpy(&reply[1], body + 1, 2);
            const int e = FindExchange(Get<uint16_t>(body + 1));
            if (e >= 0) reply += BondRecords(e, true);
        }
        return Frame(kBondValues, reply, seq);
    }
    case kPassword: return Refused(seq, 20, "演示服务器不能修改密码。");
    default:
        // A request of no known kind: an error answer without text ends it.
        return Refused(seq, 0, "");
    }
}

// Uses find, not the index operator, so that asking about an unknown id doesn't create a
// connection.
bool GeneratedMarket::LoggedIn(int id) const
{
    auto it = connections.find(id);
    return it != connections.end() && it->second.kind != Connection::None;
}

// Drops everything tied to a closed connection. A quote connection that has already logged in
// keeps running, since it holds its own copy of the user. A password check still under way finds
// no connection in Checked and is discarded.
void GeneratedMarket::Forget(int id)
{
    connections.erase(id);
    // Its sessions end with the information connection that opened them.
    std::erase_if(sessions, [id](const auto& s) { return s.second.connection == id; });
}

// True from the moment InfoLogin hands a password to the workers until Checked takes the result
// and clears the ticket.
bool GeneratedMarket::Waiting(int id) const
{
    auto it = connections.find(id);
    return it != connections.end() && it->second.ticket != 0;
}

// Decides a login as far as that is cheap. A plain stored password is compared directly, a hashed
// one against the digest of an earlier success. Only when neither settles it does NeedsHash come
// back, and only then is `hash` written.
GeneratedMarket::Verdict GeneratedMarket::CheckPassword(const std::string& name, const std::string& password,
                                                        std::string* hash) const
{
    auto it = accounts.find(name);
    if (it == accounts.end()) return Verdict::Wrong;
    const std::string& stored = it->second;
    // The lengths are compared first because sodium_memcmp reads the same number of bytes from
    // both. It doesn't stop at the first difference, so its time tells nothing about where they
    // differ.
    if (stored.rfind("$argon2", 0) != 0)
        return stored.size() == password.size() && sodium_memcmp(stored.data(), password.data(), stored.size()) == 0
                   ? Verdict::Right
                   : Verdict::Wrong;
    // A hash takes a while to check: a password found right once is known
    // by its keyed digest for the server's life.
    auto known = verified.find(name);
    // Once a digest is known, a wrong password is turned away by it too, without running the slow
    // hash.
    if (known != verified.end()) {
        const std::string digest = Digest(password);
        return sodium_memcmp(known->second.data(), digest.data(), digest.size()) == 0 ? Verdict::Right : Verdict::Wrong;
    }
    *hash = stored;
    return Verdict::NeedsHash;
}

// A keyed hash of fixed length, so two digests can be compared without checking sizes. It stands
// in for the password in memory.
std::string GeneratedMarket::Digest(const std::string& password) const
{
    std::string digest(crypto_generichash_BYTES, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), digest.size(),
                       reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                       reinterpret_cast<const unsigned char*>(verifyKey.data()), verifyKey.size());
    return digest;
}

// Reads a name of 16 bytes and a password of 12, then takes one of two ways. With workers present
// a hash check is handed over and the reply comes later from Checked; without them the check runs
// here and holds up the caller. Every failure closes the connection.
std::string GeneratedMarket::InfoLogin(int id, Connection& c, const uint8_t* body, int length, uint16_t seq, bool* close)
{
    if (length < 28) {
        *close = true;
        return Refused(seq, 20, "登录请求不完整。");
    }
    const std::string name = Field(body, 16), password = Field(body + 16, 12);
    std::string hash;
    Verdict verdict = CheckPassword(name, password, &hash);
    if (verdict == Verdict::NeedsHash && checks) {
        // Checked by the workers; the answer comes with Checked. The digest
        // is kept for a right password, the password itself is not.
        PasswordChecks::Job job;
        job.owner = PasswordChecks::kInformation;
        job.link = id;
        // One pair of hash and password, so the result is the first entry of `right` in Checked.
        job.verify.emplace_back(hash, password);
        // A zero ticket means the job wasn't taken; the client is then told so and disconnected,
        // with nothing left waiting.
        c.ticket = checks->Submit(std::move(job));
        if (!c.ticket) {
            *close = true;
            return Refused(seq, 20, std::string(PasswordChecks::kBusyText) + "。");
        }
        // What Checked needs to finish the login. The sequence is kept so that the late reply
        // still carries the number of its request.
        c.waitingUser = name;
        c.waitingSequence = seq;
        c.waitingDigest = Digest(password);
        return {};
    }
    if (verdict == Verdict::NeedsHash) {
        verdict = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0 ? Verdict::Right
                                                                                                 : Verdict::Wrong;
        // Remembered only after a right password, so a wrong one can't become the known digest.
        if (verdict == Verdict::Right) verified[name] = Digest(password);
    }
    if (verdict != Verdict::Right) {
        *close = true;
        return Refused(seq, 20, "用户名或密码错误。");
    }
    return LoggedInAs(id, c, name, seq);
}

// Finishes a login whose hash the workers have checked. A result counts only if the connection is
// still there and waits for this very ticket; otherwise it belongs to a login that was dropped or
// replaced and is ignored.
std::string GeneratedMarket::Checked(const PasswordChecks::Done& done, bool* close)
{
    *close = false;
    auto it = connections.find(done.link);
    if (it == connections.end() || it->second.ticket != done.ticket) return {};
    Connection& c = it->second;
    // Cleared before the outcome is looked at, so the connection stops waiting in either case.
    c.ticket = 0;
    // Taken out and then cleared, because a moved-from string has no guaranteed content.
    const std::string name = std::move(c.waitingUser);
    const std::string digest = std::move(c.waitingDigest);
    c.waitingUser.clear();
    c.waitingDigest.clear();
    // A result without any entry counts as a wrong password.
    if (done.right.empty() || !done.right[0]) {
        *close = true;
        return Refused(c.waitingSequence, 20, "用户名或密码错误。");
    }
    verified[name] = digest;
    return LoggedInAs(done.link, c, name, c.waitingSequence);
}

// The common end of both ways to log in: marks the connection, issues its session id and builds
// the reply. The reply is a head of 31 bytes and three lists, each behind its own count: 9
// exchanges of 6 bytes, then 16 and 100 bytes, 213 in all.
std::string GeneratedMarket::LoggedInAs(int id, Connection& c, const std::string& name, uint16_t seq)
{
    c.kind = Connection::Info;
    c.user = name;
    // The wire has 32 bits for the session id: random, never 0, and good
    // only for this user while this connection lasts.
    uint32_t session = 0;
    while (session == 0 || sessions.count(session)) session = randombytes_random();
    // A second login on the same connection ends its earlier session, so one connection holds at
    // most one.
    if (c.session) sessions.erase(c.session);
    c.session = session;
    sessions[session] = {name, id};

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

// The id is at byte 2 and the user at 6, 22 bytes together. A failure closes the connection
// without a reply. On success the client gets the state of every exchange at once, and the user is
// copied so that the connection no longer depends on the session.
std::string GeneratedMarket::QuoteLogin(Connection& c, const uint8_t* body, int length, bool* close)
{
    // Only a live session the information login gave to this user opens
    // the quotes.
    auto it = length >= 22 ? sessions.find(Get<uint32_t>(body + 2)) : sessions.end();
    if (it == sessions.end() || it->second.user != Field(body + 6, 16)) {
        *close = true;
        return {};
    }
    c.kind = Connection::Quote;
    c.user = it->second.user;
    c.states.assign(exchanges.size(), 255);
    c.dates.assign(exchanges.size(), 0);
    std::string records;
    for (size_t e = 0; e < exchanges.size(); ++e) {
        records += StateRecord(e, now);
        // Push compares with the state and date stored here to see what has changed since.
        c.states[e] = State(exchanges[e], now);
        c.dates[e] = TradingDate(exchanges[e], now);
    }
    // News are waiting: the client asks the information server for them.
    if (!news.empty()) {
        // A record of 86 zero bytes whose arrival alone is the message: its head is 30 + 86 * 64 =
        // 5534.
        Append<uint16_t>(records, uint16_t(kRecMessages | 86 << 6));
        records.append(86, '\0');
    }
    return Frame(kQuoteRecords, records, 0);
}

// Replaces the whole subscription. The body is a table of 256 places with 4 bytes each (exchange
// key, index), then the number of entries at 1024 and the number of new ones at 1026, hence 1028.
std::string GeneratedMarket::Subscribe(Connection& c, const uint8_t* body, int length)
{
    if (length < 1028) return {};
    // Capped at 256, the places in the table, so a larger number can't lead the loop into the
    // counts or past the body.
    const uint16_t count = std::min<uint16_t>(Get<uint16_t>(body + 1024), 256);
    const uint16_t fresh = std::min(Get<uint16_t>(body + 1026), count);
    c.subscription.clear();
    std::string records, out;
    for (uint16_t k = 0; k < count; ++k) {
        const int e = FindExchange(Get<uint16_t>(body + 4 * k));
        const uint16_t index = Get<uint16_t>(body + 4 * k + 2);
        // An entry that names nothing is left out; the others still count.
        if (e < 0 || index >= exchanges[size_t(e)].count) continue;
        const uint32_t position = exchanges[size_t(e)].first + index;
        c.subscription.push_back(position);
        // New entries are told by their place in the request, so the client has to put them first.
        // The later ones are subscribed but wait for Push.
        if (k >= fresh) continue;
        // A new key gets the day's reference values and the quote at once.
        std::string pair = InfoRecord(position) + QuoteRecord(position) + OptionRecord(position);
        // The records of one instrument stay together: if they no longer fit, the frame gathered
        // so far is closed and they open the next one.
        if (records.size() + pair.size() > size_t(kMaxBody)) {
            out += Frame(kQuoteRecords, records, 0);
            records.clear();
        }
        records += pair;
    }
    if (!records.empty()) out += Frame(kQuoteRecords, records, 0);
    return out;
}

// The clock moves here and not inside the replies, so everything answered between two steps shows
// the same moment.
void GeneratedMarket::Step() { now = Now(); }

// Collects what one quote connection is due: changed states first, then the values of its
// instruments. Without `quotes` every instrument on a trading exchange gets a quote; with it, that
// many quotes are sent in turn round the subscription. Other connections get nothing.
std::string GeneratedMarket::Push(int id, std::optional<size_t> quotes)
{
    auto it = connections.find(id);
    if (it == connections.end() || it->second.kind != Connection::Quote) return {};
    Connection& c = it->second;
    std::string out, records;
    // Packs records into frames up to kMaxBody and never splits one.
    auto add = [&](const std::string& r) {
        if (records.size() + r.size() > size_t(kMaxBody)) {
            out += Frame(kQuoteRecords, records, 0);
            records.clear();
        }
        records += r;
    };
    // States: on every change, in the order the day runs, and now and then.
    const bool refresh = c.pushes++ % 30 == 0;
    std::vector<bool> newDay(exchanges.size(), false);
    for (size_t e = 0; e < exchanges.size(); ++e) {
        const uint8_t state = State(exchanges[e], now);
        const int64_t date = TradingDate(exchanges[e], now);
        // Kept for the loop over the instruments below, because the stored date is overwritten a
        // few lines on.
        newDay[e] = date != c.dates[e];
        // A new trading day: its date first, then the state it starts in.
        if (newDay[e]) add(DateTimeRecord(e, now));
        if (refresh || state != c.states[e] || newDay[e]) add(StateRecord(e, now));
        c.states[e] = state;
        c.dates[e] = date;
    }
    for (uint32_t position : c.subscription) {
        const size_t e = instruments[position].exchange;
        // A new day's reference values; quotes only while the exchange trades.
        if (newDay[e]) add(InfoRecord(position));
        // State 2 is the trading state. The states were just refreshed above, so an exchange that
        // opened in this push already gets its quotes.
        if (c.states[e] == 2 && !quotes) add(QuoteRecord(position));
        // An option's measures now and then, and with each new day.
        if ((refresh || newDay[e]) && c.states[e] == 2) {
            const std::string fields = OptionRecord(position);
            if (!fields.empty()) add(fields);
        }
    }
    if (quotes) {
        // Round the subscription, passing over instruments whose exchange
        // does not trade; none trading, none sent.
        size_t sent = 0, idle = 0;
        // `turn` survives from push to push, so each round goes on where the last one stopped; the
        // remainder is taken at use, so a subscription of a new length is no problem. Three
        // trading instruments and five quotes give 0, 1, 2, 0, 1. After n idle ones in a row the
        // loop ends.
        const size_t n = c.subscription.size();
        while (sent < *quotes && n && idle < n) {
            const uint32_t position = c.subscription[c.turn++ % n];
            if (c.states[instruments[position].exchange] != 2) {
                ++idle;
                continue;
            }
            idle = 0;
            add(QuoteRecord(position));
            ++sent;
        }
    }
    if (!records.empty()) out += Frame(kQuoteRecords, records, 0);
    return out;
}

// Returns nothing for an instrument without valid option values, so callers may ask for any
// instrument. The body is the key, the code and nine pairs of a 2-byte number and a double: 2 + 21
// + 9 * 10 = 113 bytes.
std::string GeneratedMarket::OptionRecord(size_t i)
{
    const OptionNow o = OptionOf(i);
    if (!o.valid) return {};
    const GeneratedInstrument& s = instruments[i];
    // Volatilities in percent, theta per calendar day, vega and rho per
    // point (a hundredth of the unit); NaN, the reader's no value, where
    // the last price implies no volatility.
    const std::pair<uint16_t, double> fields[] = {
        {6, o.historical * 100}, {3003, double(o.style)}, {3005, double(o.expiry)}, {3008, o.volatility * 100},
        {3009, o.delta},          {3010, o.gamma},          {3011, o.rho / 100},       {3012, o.theta / 365},
        {3013, o.vega / 100}};
    std::string body;
    Append<uint16_t>(body, exchanges[s.exchange].key);
    PutText(body, 2, s.code, 21);
    for (const auto& [field, value] : fields) {
        Append<uint16_t>(body, field);
        Append<double>(body, value);
    }
    std::string r;
    // The length is taken from the finished body, so a further field needs no change here as long
    // as the body stays below 1024 bytes.
    Append<uint16_t>(r, uint16_t(kRecOptionFields | body.size() << 6));
    return r + body;
}

// The current quote in one of two layouts: 71 bytes without depth or interest for an index, 147
// bytes with five price levels for anything else.
std::string GeneratedMarket::QuoteRecord(size_t i)
{
    const GeneratedInstrument& s = instruments[i];
    const Live& l = LiveOf(i);
    const bool index = exchanges[s.exchange].types[s.type].kind == 10;
    uint32_t date, time;
    ExchangeTime(exchanges[s.exchange], now, &date, &time);
    std::string r;
    if (index) {
        constexpr uint16_t kLength = 71;
        Append<uint16_t>(r, uint16_t(kRecIndex | kLength << 6));
        std::string b(kLength, '\0');
        Put<uint16_t>(b, 0, exchanges[s.exchange].key);
        Put<uint32_t>(b, 2, time);
        Put<int32_t>(b, 6, l.day.high);
        Put<int32_t>(b, 10, l.day.low);
        Put<int32_t>(b, 14, l.day.close);
        Put<double>(b, 18, l.day.volume);
        Put<double>(b, 26, l.day.amount);
        PutText(b, 50, s.code, 21);
        return r + b;
    }
    constexpr uint16_t kLength = 147;
    Append<uint16_t>(r, uint16_t(kRecDepth5 | kLength << 6));
    std::string b(kLength, '\0');
    Put<uint16_t>(b, 0, exchanges[s.exchange].key);
    Put<uint32_t>(b, 2, time);
    Put<int32_t>(b, 6, l.day.high);
    Put<int32_t>(b, 10, l.day.low);
    Put<int32_t>(b, 14, l.day.close);
    Put<double>(b, 18, l.day.volume);
    // Before the day's first trade the day has no open interest of its own, so the instrument's
    // base value is shown.
    Put<uint32_t>(b, 26, l.day.trades ? l.day.interest : s.interestBase);
    Put<double>(b, 30, l.day.amount);
    Put<float>(b, 38, l.day.lastVolume);
    PutText(b, 42, s.code, 21);
    // Without a trade there is no price to build the levels around, and they stay zero.
    if (l.day.trades) {
        int32_t bids[5], asks[5];
        uint32_t bidVolumes[5], askVolumes[5];
        Depth(s, l.day.close, bids, bidVolumes, asks, askVolumes);
        for (int k = 0; k < 5; ++k) {
            // A price and a volume take 8 bytes, the bids from 67 and the asks from 107. The third
            // bid (k = 2) is at 83 with its volume at 87; the last ask volume ends at byte 147,
            // the record's length.
            Put<int32_t>(b, 67 + 8 * k, bids[k]);
            Put<uint32_t>(b, 71 + 8 * k, bidVolumes[k]);
            Put<int32_t>(b, 107 + 8 * k, asks[k]);
            Put<uint32_t>(b, 111 + 8 * k, askVolumes[k]);
        }
    }
    return r + b;
}

// The values that hold for a whole day: previous close, previous interest, open, price limits and
// reference volume. They go out when an instrument is newly subscribed and when its trading date
// changes.
std::string GeneratedMarket::InfoRecord(size_t i)
{
    const GeneratedInstrument& s = instruments[i];
    const Live& l = LiveOf(i);
    constexpr uint16_t kLength = 71;
    std::string r;
    Append<uint16_t>(r, uint16_t(kRecInfo | kLength << 6));
    std::string b(kLength, '\0');
    Put<uint16_t>(b, 0, exchanges[s.exchange].key);
    Put<int32_t>(b, 2, l.prevClose);
    Put<int32_t>(b, 6, l.prevClose);  // settled at the close
    // The previous day is worked out only for instruments with open interest; the rest send 0
    // without that effort.
    Put<uint32_t>(b, 10, s.interestBase ? DaySpan(i, PreviousTradingDate(l.date)).interest : 0);
    Put<int32_t>(b, 14, l.day.open);
    const Limits limits = LimitsOf(s, l.date);
    Put<int32_t>(b, 26, limits.up);
    Put<int32_t>(b, 30, limits.down);
    PutText(b, 34, s.code, 21);
    Put<double>(b, 55, ReferenceVolume(i, l.date));
    return r + b;
}

// The mean volume of the last five days that had trades, before the given date. Days without
// trades are passed over, not counted as zero. With three such days of 100, 200 and 300 the result
// is 200, and with none it is 0. The walk stops where the history begins.
double GeneratedMarket::ReferenceVolume(size_t i, int64_t date) const
{
    double total = 0;
    int days = 0;
    for (int64_t d = PreviousTradingDate(date); d >= firstDate && days < 5; d = PreviousTradingDate(d))
        if (const Span day = DaySpan(i, d); day.trades) {
            total += day.volume;
            ++days;
        }
    return days ? total / days : 0;
}

// The key, date and time of an exchange: 10 bytes. Push sends it ahead of the state when a trading
// day begins.
std::string GeneratedMarket::DateTimeRecord(size_t e, LocalTime t) const
{
    constexpr uint16_t kLength = 10;
    std::string r;
    Append<uint16_t>(r, uint16_t(kRecDateTime | kLength << 6));
    uint32_t date, time;
    ExchangeTime(exchanges[e], t, &date, &time);
    Append<uint16_t>(r, exchanges[e].key);
    Append<uint32_t>(r, date);
    Append<uint32_t>(r, time);
    return r;
}

// The key, one byte of state, date and time make 11 bytes, 13 with the record head, so nine
// exchanges take 117 bytes in a heartbeat's answer.
std::string GeneratedMarket::StateRecord(size_t e, LocalTime t) const
{
    constexpr uint16_t kLength = 11;
    std::string r;
    Append<uint16_t>(r, uint16_t(kRecMarketState | kLength << 6));
    uint32_t date, time;
    ExchangeTime(exchanges[e], t, &date, &time);
    Append<uint16_t>(r, exchanges[e].key);
    r.push_back(char(State(exchanges[e], t)));
    Append<uint32_t>(r, date);
    Append<uint32_t>(r, time);
    return r;
}

// The description of all exchanges and their types, as one stream that starts with an 8-byte
// stamp. A client sends the first 8 bytes of its copy, and if they match it gets the stamp alone.
std::string GeneratedMarket::MarketInfo(const uint8_t* body, int length, uint16_t seq) const
{
    std::string stamp = "CL";
    // The number has to change when the exchanges, types or their layout change, because with the
    // same seed a client would otherwise take its old copy as current.
    Append<uint16_t>(stamp, 3);  // layout of the generated market
    Append<uint32_t>(stamp, seed);
    // The client's copy is current: a body too short to start a file.
    if (length >= 8 && std::memcmp(body, stamp.data(), 8) == 0) return Frame(kMarketInfo, stamp, seq);
    std::string stream = stamp;
    // Each exchange is a record of 54 bytes followed directly by one of 54 bytes per type. The
    // type count at 37 tells the reader where the next exchange begins.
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
            // There is room for four sessions: the starts lie at 32 to 39 and the ends at 40 to
            // 47.
            for (size_t k = 0; k < t.sessions.size() && k < 4; ++k) {
                Put<uint16_t>(y, 32 + 2 * k, t.sessions[k].first);
                Put<uint16_t>(y, 40 + 2 * k, t.sessions[k].second);
            }
            stream += y;
        }
    }
    return Packets(kMarketInfo, {}, stream, 1, seq, false);
}

// One entry of 19 bytes per exchange, 171 for nine, in a single frame. The table stamp and the
// instrument count are those the code table reports.
std::string GeneratedMarket::MarketStates(uint16_t seq) const
{
    std::string records;
    for (size_t i = 0; i < exchanges.size(); ++i) {
        const GeneratedExchange& e = exchanges[i];
        uint32_t date, time;
        ExchangeTime(e, now, &date, &time);
        Append<uint16_t>(records, e.key);
        records.push_back(char(State(e, now)));
        Append<uint32_t>(records, date);
        Append<uint32_t>(records, time);
        Append<uint32_t>(records, e.tableStamp);
        Append<uint16_t>(records, 1);
        Append<uint16_t>(records, uint16_t(e.count));
    }
    return Frame(kMarketStates, records, seq);
}

std::string GeneratedMarket::CodeTable(const uint8_t* body, int length, uint16_t seq) const
{
    if (length < 14) return Refused(seq, 0, "");
    const int e = FindExchange(Get<uint16_t>(body + 6));
    if (e < 0) return Refused(seq, 20, "没有这个市场。");
    const GeneratedExchange& x = exchanges[size_t(e)];
    const uint16_t total = uint16_t(x.count);
    // The whole table from the first instrument asked for, in packets that
    // each carry their own head.
    constexpr uint16_t kPerPacket = (kMaxBody - 14) / kCodeEntry;
    // Limited to the total, so that total - first can't go below zero. A client that asks from the
    // end gets one packet without entries.
    uint16_t first = std::min(Get<uint16_t>(body + 8), total);
    std::vector<std::string> bodies;
    do {
        const uint16_t n = std::min<uint16_t>(kPerPacket, uint16_t(total - first));
        std::string b(14, '\0');
        Put<uint32_t>(b, 0, x.tableStamp);
        Put<uint16_t>(b, 4, 1);
        Put<uint16_t>(b, 6, x.key);
        // Where this packet starts and how many entries it has, so the client can place each
        // packet on its own.
        Put<uint16_t>(b, 8, first);
        Put<uint16_t>(b, 10, n);
        Put<uint16_t>(b, 12, total);
        for (uint16_t i = first; i < first + n; ++i) {
            const GeneratedInstrument& s = instruments[x.first + i];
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
    } while (first < total && bodies.size() < 255);
    std::string out;
    for (size_t i = 0; i < bodies.size(); ++i) out += Frame(kCodeTable, bodies[i], seq, uint8_t(bodies.size()), uint8_t(i));
    return out;
}

// The upper-case aliases of an exchange's instruments. An unknown key matches no instrument and is
// answered with the head alone, as is an exchange without aliases, such as the two stock
// exchanges.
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

// One record for every instrument of an exchange, shares or not. A request that is too short or
// names an unknown exchange gets the head without records instead of an error.
std::string GeneratedMarket::Finance(const uint8_t* body, int length, uint16_t seq) const
{
    std::string head(9, '\0');
    if (length >= 3) std::memcpy(&head[1], body + 1, 2);
    head[0] = 1;
    const int e = length >= 3 ? FindExchange(Get<uint16_t>(body + 1)) : -1;
    std::string records;
    if (e >= 0) {
        const GeneratedExchange& x = exchanges[size_t(e)];
        for (uint32_t k = 0; k < x.count; ++k) {
            const GeneratedInstrument& s = instruments[x.first + k];
            std::string r(kFinanceRecord, '\0');
            Put<uint16_t>(r, 0, uint16_t(k));
            // Indexes and bonds keep a record with just their index, so the records stay in step
            // with the code table.
            if (s.shares > 0) {
                // Amounts in units of 10,000 (shares, yuan), as the weight
                // records give the capital.
                const float shares = s.shares / 10000;
                Put<float>(r, 2, float(2 + Unit(s.phase, 10) * 8));     // net assets per share
                Put<float>(r, 6, float(Unit(s.phase, 11) * 2 - 0.3));   // earnings per share
                Put<float>(r, 10, float(Unit(s.phase, 12) * 2 - 0.2));  // forecast
                Put<float>(r, 14, float(shares * Unit(s.phase, 13)));   // net profit
                Put<float>(r, 18, shares);                              // total shares
                Put<float>(r, 22, shares * 0.8f);                       // circulating
                Put<float>(r, 26, shares * float(5 + Unit(s.phase, 14) * 20));
                Put<float>(r, 30, shares * float(2 + Unit(s.phase, 15) * 10));
            }
            records += r;
        }
    }
    // Only the first packet carries the head.
    return Packets(kFinance, head, records, kFinanceRecord, seq, false);
}

// The request has the period at 0, the key at 1, the code at 3, the page size at 24 and the time
// range at 30 and 36. Its first 28 bytes go back as the head. At most 500 bars, 23000 bytes, are
// sent.
std::string GeneratedMarket::BarReply(const uint8_t* body, int length, uint16_t seq)
{
    if (length < 40) return Refused(seq, 0, "");
    const int i = Named(body + 1, body + 3);
    if (i < 0) return Refused(seq, 0, "");
    const uint32_t page = Get<uint32_t>(body + 24);
    const std::string head(reinterpret_cast<const char*>(body), 28);
    const std::string bars =
        Bars(size_t(i), body[0], Get<uint32_t>(body + 30), Get<uint32_t>(body + 36), std::min<uint32_t>(page, 500));
    return Packets(kBars, head, bars, kBarSize, seq, true);
}

// Collects up to `limit` bars between two packed times, where 0 leaves an end open. With a start
// alone it takes the oldest bars from there on; otherwise the newest ones up to the end. The
// result is in time order either way.
std::string GeneratedMarket::Bars(size_t i, uint8_t period, uint32_t start, uint32_t end, uint32_t limit)
{
    const GeneratedInstrument& s = instruments[i];
    // The minutes in a bar: period 8 is a whole day (0), 7 and those above 8 are 60, 4 to 6 are 5,
    // and 0 to 3 are 1.
    const int span = period == 8 ? 0 : period >= 7 ? 60 : period >= 4 ? 5 : 1;
    const int64_t today = TradingDate(exchanges[s.exchange], now);
    struct Bar {
        uint32_t time;
        Span sum;
    };
    // The bars of one trading date. Until the exchange closes, today's bars
    // are left out: a client builds them from the quote and the trend it
    // follows, and only behind a history that ends before today (one
    // reaching into today would hold its last bar still). After the close
    // today's bars are history like any other day's.
    const bool todayOpen = State(exchanges[s.exchange], now) != 1;
    auto barsOf = [&](int64_t date) {
        std::vector<Bar> out;
        if (date == today && todayOpen) return out;
        if (span == 0) {
            const Span day = date == today ? LiveOf(i).day : DaySpan(i, date);
            if (day.trades) out.push_back({PackLocal(date, false), day});
            return out;
        }
        std::vector<LocalTime> minutes = Minutes(s, date);
        // Minutes that haven't ended yet are dropped, so no bar is made of a part of one.
        if (date == today) std::erase_if(minutes, [&](LocalTime m) { return m + 60 > now; });
        // Bars are made of a number of trading minutes, not of clock hours, and run across a
        // break. If the minutes end at 10:15 and go on at 10:30, the second hour from 9:00 covers
        // 10:00 to 10:15 and 10:30 to 11:15. The last bar of a day may be shorter.
        for (size_t from = 0; from < minutes.size(); from += size_t(span)) {
            const size_t to = std::min(minutes.size(), from + size_t(span));
            // A bar bears the end of its last minute, not its beginning.
            Bar b{PackLocal(minutes[to - 1] + 60), {}};
            for (size_t k = from; k < to; ++k) b.sum.Add(MinuteSpan(s, minutes[k], minutes[k] + 60));
            out.push_back(b);
        }
        return out;
    };
    auto inRange = [&](uint32_t t) { return (start == 0 || t >= start) && (end == 0 || t <= end); };

    std::vector<Bar> picked;
    // Nothing before the history begins or after today; the dates outside
    // the range asked for are not looked at (a night session's bars lie up
    // to a weekend before their trading date).
    const int64_t lowest = std::max(firstDate, start ? DateOf(start) - kDay : firstDate);
    // Going further than the end is needed because Friday evening's bars belong to Monday's
    // trading date, three days later. inRange drops what is found too much.
    const int64_t highest = std::min(today, end ? DateOf(end) + 4 * kDay : today);
    if (start != 0 && end == 0) {
        for (int64_t date = lowest; date <= highest && picked.size() < limit; date += kDay)
            for (Bar& b : barsOf(date))
                if (inRange(b.time) && picked.size() < limit) picked.push_back(b);
    } else {
        std::vector<std::vector<Bar>> days;
        size_t held = 0;
        // Goes back by whole days until enough bars are held. Days of 240 bars with a limit of 500
        // mean three days, 720 bars, and the oldest 220 are cut off below. Each day stays in its
        // own list so that the days can be turned round afterwards.
        for (int64_t date = highest; date >= lowest && held < limit; date -= kDay) {
            std::vector<Bar> day;
            for (Bar& b : barsOf(date))
                if (inRange(b.time)) day.push_back(b);
            held += day.size();
            days.push_back(std::move(day));
        }
        for (auto d = days.rbegin(); d != days.rend(); ++d)
            for (Bar& b : *d) picked.push_back(b);
        if (picked.size() > limit) picked.erase(picked.begin(), picked.end() - limit);
    }
    std::sort(picked.begin(), picked.end(), [](const Bar& a, const Bar& b) { return a.time < b.time; });
    std::string out;
    for (const Bar& bar : picked) {
        const Span& b = bar.sum;
        std::string w(kBarSize, '\0');
        Put<uint32_t>(w, 2, bar.time);
        Put<int32_t>(w, 6, b.close);
        Put<int32_t>(w, 10, b.open);
        Put<int32_t>(w, 14, b.high);
        Put<int32_t>(w, 18, b.low);
        Put<double>(w, 22, b.volume);
        Put<uint32_t>(w, 30, b.interest);
        Put<float>(w, 34, float(b.amount));
        Put<int32_t>(w, 38, b.close);
        Put<float>(w, 42, float(b.volume));
        out += w;
    }
    return out;
}

// The current day's trend by the minute. The number at 23 is how many points the client has, and
// only later ones are sent, but the loop still runs from the first minute, since volume, amount,
// buys and sells are running totals.
std::string GeneratedMarket::TrendReply(const uint8_t* body, int length, uint16_t seq)
{
    if (length < 26) return Refused(seq, 0, "");
    const int i = Named(body, body + 2);
    if (i < 0) return Refused(seq, 0, "");
    const GeneratedInstrument& s = instruments[size_t(i)];
    const Live& l = LiveOf(size_t(i));
    const std::vector<LocalTime>& minutes = Minutes(s, l.date);
    // The minutes that have begun: with 9:30, 9:31 and 9:32 in the list and the clock at 9:31:20
    // there are two. The client's count is limited to this.
    const size_t count = size_t(std::upper_bound(minutes.begin(), minutes.end(), now) - minutes.begin());
    const size_t from = std::min<size_t>(Get<uint16_t>(body + 23), count);

    std::string head(26, '\0');
    std::memcpy(&head[0], body, 23);
    head[25] = 1;  // points with open interest and the average price
    std::string values;
    Append<int32_t>(values, l.prevClose);
    Append<int32_t>(values, l.prevClose);
    Append<uint32_t>(values, s.interestBase ? DaySpan(size_t(i), PreviousTradingDate(l.date)).interest : 0);
    std::string points;
    Span sum;
    float buys = 0, sells = 0;
    // A minute without a trade repeats the last price, and before the first trade that is the
    // previous close.
    int32_t price = l.prevClose;
    std::vector<Trade> trades;
    for (size_t k = 0; k < count; ++k) {
        TradesOf(s, minutes[k], trades);
        Span minute;
        for (const Trade& t : trades) {
            if (t.at > now) break;
            // A trade can stand for a stretch of several, so only its part up to the clock is
            // counted.
            const Trade part = t.Part(LLONG_MIN, now);
            minute.Add(part);
            (t.side == 1 ? buys : sells) += float(part.volume);
        }
        sum.Add(minute);
        if (minute.trades) price = minute.close;
        // Placed after the sums on purpose: skipped points must still go into the totals.
        if (k < from) continue;
        std::string p(44, '\0');
        Put<int32_t>(p, 0, price);
        Put<uint32_t>(p, 4, sum.interest);
        Put<double>(p, 8, sum.volume);
        Put<double>(p, 16, sum.amount);
        Put<int32_t>(p, 24, minute.trades ? minute.open : price);
        Put<int32_t>(p, 28, minute.trades ? minute.high : price);
        Put<int32_t>(p, 32, minute.trades ? minute.low : price);
        Put<float>(p, 36, buys);
        // Turns money back into a price in 1/divisor units: an amount of 560000 for one contract
        // of 1000 units with divisor 100 gives 56000, that is 560.00. Without volume the last
        // price is used.
        const double average = sum.volume > 0 ? sum.amount / sum.volume * s.divisor / s.tradeUnit : price;
        Put<int32_t>(p, 40, int32_t(std::lround(average)));
        points += p;
    }
    // Sells and buys can be appended only now, after the loop has summed them, and sells come
    // first.
    Append<float>(values, sells);
    Append<float>(values, buys);
    Append<uint32_t>(values, 0);
    // The head values go in the first packet only.
    std::string first = head + values;
    // The first packet also holds the 24 bytes of values, so it has less room than the rest. Both
    // sizes are rounded down to whole points of 44 bytes.
    const size_t firstRoom = (kMaxBody - first.size()) / 44 * 44, room = (kMaxBody - head.size()) / 44 * 44;
    std::vector<std::string> bodies{first + points.substr(0, firstRoom)};
    for (size_t at = firstRoom; at < points.size() && bodies.size() < 255; at += room) bodies.push_back(head + points.substr(at, room));
    std::string out;
    for (size_t k = 0; k < bodies.size(); ++k) out += Frame(kTrend, bodies[k], seq, uint8_t(bodies.size()), uint8_t(k));
    return out;
}

// Answers two requests about today's trades: the latest ones (`recent`), or a page that starts at
// the count the client already holds. The second form has two more bytes for the page size, hence
// 29 instead of 27.
std::string GeneratedMarket::TickReply(const uint8_t* body, int length, uint16_t seq, bool recent)
{
    if (length < (recent ? 27 : 29)) return Refused(seq, 0, "");
    const int i = Named(body, body + 2);
    if (i < 0) return Refused(seq, 0, "");
    const GeneratedInstrument& s = instruments[size_t(i)];
    const Live& l = LiveOf(size_t(i));
    const std::vector<LocalTime>& minutes = Minutes(s, l.date);
    // Today's trades up to the clock, with the day's volume so far: a walk
    // over them that writes the records from `from` to `to` (a busy day has
    // tens of thousands, and a client takes them a page at a time).
    std::vector<Trade> trades;
    // Returns the number of trades up to the clock and writes those with from <= index < to. It
    // has to start at the first trade even for the last page, because each record carries the
    // day's volume so far.
    auto walk = [&](uint32_t from, uint32_t to, std::string& out) {
        double volume = 0;
        uint32_t index = 0;
        for (LocalTime m : minutes) {
            if (m > now) break;
            TradesOf(s, m, trades);
            for (const Trade& t : trades) {
                if (t.at > now) break;
                // A busy stretch: each of its trades up to the clock.
                for (uint32_t k = 0; k < t.Trades() && t.at + k / t.count <= now; ++k, ++index) {
                    volume += t.volume / t.Trades();
                    if (index < from || index >= to) continue;
                    std::string r(kTickRecord, '\0');
                    Put<uint32_t>(r, 0, PackSeconds(t.at + k / t.count));
                    r[4] = char(t.side);
                    Put<int32_t>(r, 5, t.price);
                    Put<double>(r, 9, volume);
                    Put<uint32_t>(r, 17, t.interest);
                    out += r;
                }
            }
        }
        return index;
    };
    std::string all;
    // The empty range writes nothing; this first walk only counts.
    const uint32_t total = walk(0, 0, all);
    if (recent) {
        const uint32_t wanted = std::min<uint32_t>(Get<uint32_t>(body + 23), 2000);
        // The smaller of the two is subtracted, since total - wanted would wrap round when fewer
        // trades exist than were asked for.
        walk(total - std::min(wanted, total), total, all);
        std::string head(27, '\0');
        std::memcpy(&head[0], body, 23);
        return Packets(kRecentTicks, head, all, kTickRecord, seq, true);
    }
    // One page from the count the client holds.
    const uint32_t held = std::min(Get<uint32_t>(body + 23), total);
    const uint16_t asked = Get<uint16_t>(body + 27);
    const uint32_t page = std::min<uint32_t>(asked ? asked : 2000, 2000);
    walk(held, held + std::min(page, total - held), all);
    std::string head(33, '\0');
    std::memcpy(&head[0], body, 23);
    Put<uint32_t>(head, 29, total);
    return Packets(kTicks, head, all, kTickRecord, seq, true);
}

// The trend of a finished day. An unknown instrument is refused, but a day outside the history
// gets the head alone, so the client can tell that there is nothing to draw.
std::string GeneratedMarket::HistoryTrendReply(const uint8_t* body, int length, uint16_t seq) const
{
    if (length < 27) return Refused(seq, 0, "");
    const int i = Named(body, body + 2);
    if (i < 0) return Refused(seq, 0, "");
    const GeneratedInstrument& s = instruments[size_t(i)];
    // The day is named by its calendar date: for an exchange with a night
    // session, the evening its session opens (a Monday's day by the Sunday
    // before it, since the terminal knows no Friday-night rule here), so the
    // trading day is the next one after that date.
    int64_t date = DateOf(Get<uint32_t>(body + 23));
    // Without this step an evening's date would fetch the trading day that ended that afternoon.
    if (date != 0 && exchanges[s.exchange].HasNightSession()) date = NextTradingDate(date);
    std::string head(28, '\0');
    std::memcpy(&head[0], body, 27);
    head[27] = 2;  // points of 28 bytes
    // Only finished days of the history have a trend; any other day gets
    // the head alone.
    const int64_t today = TradingDate(exchanges[s.exchange], now);
    // A missing date is 0 and so falls below firstDate as well.
    if (date < firstDate || date >= today) return Frame(kHistoryTrend, head, seq);
    const std::vector<LocalTime>& minutes = Minutes(s, date);
    if (minutes.empty()) return Frame(kHistoryTrend, head, seq);
    // The previous day's close and interest are the reference the points are drawn against.
    const Span previous = DaySpan(size_t(i), PreviousTradingDate(date));
    std::string values;
    Append<int32_t>(values, previous.close);
    Append<int32_t>(values, previous.close);
    Append<uint32_t>(values, previous.interest);
    Append<float>(values, 0);
    Append<float>(values, 0);
    // Volume and amount are the day's running totals at each minute, as the
    // chart takes them (it turns them into each minute's own).
    std::string points;
    double volume = 0, amount = 0;
    for (LocalTime m : minutes) {
        const Span minute = MinuteSpan(s, m, m + 60);
        volume += minute.volume;
        amount += minute.amount;
        std::string p(28, '\0');
        Put<int32_t>(p, 0, minute.close);
        Put<uint32_t>(p, 4, minute.interest);
        Put<double>(p, 8, volume);
        Put<double>(p, 16, amount);
        points += p;
    }
    std::string first = head + values;
    // As in TrendReply, but with 20 bytes of values in the first packet and points of 28 bytes.
    const size_t firstRoom = (kMaxBody - first.size()) / 28 * 28, room = (kMaxBody - head.size()) / 28 * 28;
    std::vector<std::string> bodies{first + points.substr(0, firstRoom)};
    for (size_t at = firstRoom; at < points.size() && bodies.size() < 255; at += room) bodies.push_back(head + points.substr(at, room));
    std::string out;
    for (size_t k = 0; k < bodies.size(); ++k)
        out += Frame(kHistoryTrend, bodies[k], seq, uint8_t(bodies.size()), uint8_t(k));
    return out;
}

// Serves both bond requests: reference data or, with `values`, the calculated figures. An exchange
// of -1 means all of them. Bonds are known by type kind 202, and each one's figures come from its
// phase, so they are the same in every reply.
std::string GeneratedMarket::BondRecords(int exchange, bool values) const
{
    std::string out;
    const MarketClock today = MarketClock::FromLocal(now);
    for (const GeneratedInstrument& s : instruments) {
        if (exchanges[s.exchange].types[s.type].kind != 202 || (exchange >= 0 && s.exchange != exchange)) continue;
        std::string r(values ? kBondValueBytes : kBondInfoBytes, '\0');
        Put<uint16_t>(r, 0, exchanges[s.exchange].key);
        PutText(r, 2, s.code, 21);
        if (values) {
            // Yield, duration and convexity as the server reckons them, and
            // the conversion factors into the four bond-futures contracts.
            Put<float>(r, 31, float(2 + Unit(s.phase, 40)));
            Put<float>(r, 35, float(1 + Unit(s.phase, 41) * 8));
            Put<float>(r, 39, float(10 + Unit(s.phase, 42) * 60));
            for (int k = 0; k < 4; ++k)
                Put<int32_t>(r, size_t(43 + 4 * k), int32_t(950000 + Unit(s.phase, uint64_t(43 + k)) * 80000));
            out += r;
            continue;
        }
        // Issued one to two years ago on the first of a month, for 3 to 10
        // years; coupon bonds paying once or twice a year.
        const int back = 1 + int(s.phase % 2);
        const int month = 1 + int((s.phase >> 4) % 12);
        const int years = 3 + int((s.phase >> 8) % 8);
        const uint32_t issued = uint32_t((today.year - back) * 10000 + month * 100 + 1);
        Put<uint32_t>(r, 87, issued);
        Put<uint32_t>(r, 91, issued);
        // Adding to the year digits of a decimal date always gives a real day here, because every
        // issue is on the first of a month.
        Put<uint32_t>(r, 95, issued + uint32_t(years) * 10000);
        Put<float>(r, 99, float(years));
        Put<float>(r, 103, 100.0f);
        Put<float>(r, 107, 100.0f);
        Put<float>(r, 111, float(std::round((1.8 + Unit(s.phase, 44) * 2) * 100) / 100));
        Put<uint8_t>(r, 115, 2);
        Put<uint8_t>(r, 116, uint8_t(1 + (s.phase >> 12) % 2));
        out += r;
    }
    return out;
}

// The capital changes of a share in time order; other instruments get the head without records.
std::string GeneratedMarket::WeightReply(const uint8_t* body, int length, uint16_t seq) const
{
    if (length < 27) return Refused(seq, 0, "");
    // Named doesn't fit here, because four bytes lie between the key and the code.
    const int i = FindInstrument(FindExchange(Get<uint16_t>(body)), Field(body + 6, 21));
    if (i < 0) return Refused(seq, 0, "");
    const GeneratedInstrument& s = instruments[size_t(i)];
    std::string head(reinterpret_cast<const char*>(body), 27), records;
    if (s.shares > 0) {
        auto record = [&](int64_t date, uint32_t bonus, uint32_t rights, uint32_t dividend, float shares) {
            std::string r(kWeightRecord, '\0');
            Put<uint32_t>(r, 0, PackLocal(date, false));
            Put<uint32_t>(r, 4, bonus);
            Put<uint32_t>(r, 8, rights);
            Put<uint32_t>(r, 12, rights ? uint32_t(s.rightsPrice) : 0);
            Put<uint32_t>(r, 16, dividend);
            Put<uint32_t>(r, 24, uint32_t(shares / 10000));
            Put<uint32_t>(r, 28, uint32_t(shares * 0.8f / 10000));
            records += r;
        };
        // The listing, then ten more shares per ten, three offered per ten,
        // and the dividend.
        const float afterRights = s.rightsDate ? 1.3f : 1.0f, afterSplit = s.splitDate ? 2.0f : 1.0f;
        record(firstDate, 0, 0, 0, s.shares / afterRights / afterSplit);
        // Ratios are per ten shares in ten-thousandths: 100000 is ten new shares, and 30000 below
        // is three offered.
        if (s.splitDate) record(s.splitDate, 100000, 0, 0, s.shares / afterRights);
        if (s.rightsDate) record(s.rightsDate, 0, 30000, 0, s.shares);
        if (s.dividendDate) record(s.dividendDate, 0, 0, uint32_t(s.dividend), s.shares);
    }
    return Packets(kWeights, head, records, kWeightRecord, seq, true);
}

// Sends one value, or one group of values, for many instruments. With 1 in the field at byte 1
// they are the members of an exchange, of one type or of all (0xFFFF); otherwise the request lists
// them from byte 9.
std::string GeneratedMarket::RankingReply(const uint8_t* body, int length, uint16_t seq)
{
    if (length < 9) return Refused(seq, 0, "");
    const uint8_t code = body[0];
    std::vector<uint32_t> members;
    if (Get<uint32_t>(body + 1) == 1) {
        const int e = FindExchange(Get<uint16_t>(body + 5));
        if (e < 0) return Refused(seq, 0, "");
        const uint16_t type = Get<uint16_t>(body + 7);
        const GeneratedExchange& x = exchanges[size_t(e)];
        for (uint32_t k = 0; k < x.count; ++k)
            if (type == 0xFFFF || instruments[x.first + k].type == type) members.push_back(x.first + k);
    } else {
        const uint16_t n = Get<uint16_t>(body + 5);
        // The list's length comes from the request itself, so it is checked against the body
        // before the entries are read.
        if (length < 9 + 4 * int(n)) return Refused(seq, 0, "");
        for (uint16_t k = 0; k < n; ++k) {
            const int e = FindExchange(Get<uint16_t>(body + 9 + 4 * k));
            const uint16_t index = Get<uint16_t>(body + 11 + 4 * k);
            // A member that names nothing keeps its place with empty values.
            members.push_back(e < 0 || index >= exchanges[size_t(e)].count ? UINT32_MAX : exchanges[size_t(e)].first + index);
        }
    }
    // The record of each member in order: its key, then the values the
    // ranking code asks for, read from the same quote the stream sends.
    size_t size;
    switch (code) {
    case 23: case 1: case 2: case 3: case 4: case 8: case 9: case 21: case 0: case 12: case 22: case 24: size = 8; break;
    case 5: case 7: case 10: case 11: case 6: case 30: case 31: case 32: case 14: case 15: case 17: case 25: case 26: size = 12; break;
    case 13: size = 16; break;
    case 16: case 18: case 37: size = 20; break;
    default: return Refused(seq, 0, "");
    }
    auto record = [&](uint32_t position) {
        std::string r(size, '\0');
        // Zeros in the full size keep the later records aligned with the client's list.
        if (position == UINT32_MAX) return r;
        const GeneratedInstrument& s = instruments[position];
        Put<uint16_t>(r, 0, exchanges[s.exchange].key);
        Put<uint16_t>(r, 2, uint16_t(position - exchanges[s.exchange].first));
        const Live& l = LiveOf(position);
        const Span& d = l.day;
        int32_t bids[5] = {}, asks[5] = {};
        uint32_t bidVolumes[5] = {}, askVolumes[5] = {};
        // An index has no order book, and without a trade there is no price to build one on; the
        // arrays stay zero in both cases.
        if (d.trades && exchanges[s.exchange].types[s.type].kind != 10) Depth(s, d.close, bids, bidVolumes, asks, askVolumes);
        const int32_t average = d.volume > 0 ? int32_t(std::lround(d.amount / d.volume * s.divisor / s.tradeUnit)) : 0;
        const uint32_t prevInterest = s.interestBase ? DaySpan(position, PreviousTradingDate(l.date)).interest : 0;
        switch (code) {
        case 23: case 0: Put<int32_t>(r, 4, l.prevClose); break;
        case 1: Put<int32_t>(r, 4, d.open); break;
        case 2: Put<int32_t>(r, 4, d.high); break;
        case 3: Put<int32_t>(r, 4, d.low); break;
        case 4: Put<int32_t>(r, 4, d.close); break;
        case 8: Put<int32_t>(r, 4, bids[0]); break;
        case 9: Put<int32_t>(r, 4, asks[0]); break;
        case 21: case 12: Put<int32_t>(r, 4, average); break;
        case 22: Put<int32_t>(r, 4, int32_t(d.trades ? d.interest : s.interestBase)); break;
        case 24: Put<int32_t>(r, 4, int32_t(prevInterest)); break;
        case 5: Put<double>(r, 4, d.volume); break;
        case 7: Put<double>(r, 4, d.lastVolume); break;
        case 10: Put<double>(r, 4, bidVolumes[0]); break;
        case 11: Put<double>(r, 4, askVolumes[0]); break;
        case 6: Put<double>(r, 4, d.amount); break;
        case 14: case 15: case 17:
            Put<int32_t>(r, 4, d.close);
            Put<int32_t>(r, 8, l.prevClose);
            break;
        case 37:
            Put<int32_t>(r, 4, d.close);
            Put<int32_t>(r, 8, l.prevClose);
            Put<double>(r, 12, OptionOf(position).delta);
            break;
        // An option's historical and implied volatility (percent) and its
        // delta; 0 for any other instrument, NaN (no value) where the
        // option's price implies no volatility.
        case 30: Put<double>(r, 4, OptionOf(position).historical * 100); break;
        case 31: Put<double>(r, 4, OptionOf(position).volatility * 100); break;
        case 32: Put<double>(r, 4, OptionOf(position).delta); break;
        case 25: {
            // Against the price five minutes before.
            const std::vector<LocalTime>& minutes = Minutes(s, l.date);
            // Finds the last minute that had begun five minutes ago: at 9:37:20 that is 9:32. If
            // the day had no minute by then, the previous close serves instead. Price wants its
            // time in minutes, hence the division by 60.
            const size_t k = size_t(std::upper_bound(minutes.begin(), minutes.end(), now - 300) - minutes.begin());
            Put<int32_t>(r, 4, d.close);
            Put<int32_t>(r, 8, k == 0 ? l.prevClose : Price(s, minutes[k - 1] / 60));
            break;
        }
        case 26:
            Put<int32_t>(r, 4, int32_t(d.trades ? d.interest : s.interestBase));
            Put<int32_t>(r, 8, int32_t(prevInterest));
            break;
        case 13:
            Put<int32_t>(r, 4, d.high);
            Put<int32_t>(r, 8, d.low);
            Put<int32_t>(r, 12, l.prevClose);
            break;
        case 16: {
            // The day's volume against the average per minute of the day before.
            const Span before = DaySpan(position, PreviousTradingDate(l.date));
            // At least 1, because the average below divides by it.
            const size_t perDay = std::max<size_t>(1, Minutes(s, PreviousTradingDate(l.date)).size());
            Put<double>(r, 4, d.volume);
            Put<double>(r, 12, before.volume / double(perDay));
            break;
        }
        case 18: {
            double b = 0, a = 0;
            for (int k = 0; k < 5; ++k) b += bidVolumes[k], a += askVolumes[k];
            Put<double>(r, 4, b);
            Put<double>(r, 12, a);
            break;
        }
        default: break;
        }
        return r;
    };
    std::string records;
    // This code puts two extra records before the members: the first instrument of each stock
    // exchange, its leading index. They are there even for an empty list, and a missing exchange
    // would leave zeros in its place.
    if (code == 17)
        for (uint16_t key : {uint16_t(1000), uint16_t(1001)}) {
            const int e = FindExchange(key);
            records += e < 0 ? std::string(size, '\0') : record(exchanges[size_t(e)].first);
        }
    for (uint32_t m : members) records += record(m);
    return Packets(kRanking, std::string(1, '\0'), records, size, seq, true);
}

// The list of block types behind a 4-byte stamp. A client that sends the same stamp gets four zero
// bytes.
std::string GeneratedMarket::BlockTypes(const uint8_t* body, int length, uint16_t seq) const
{
    const uint32_t stamp = uint32_t(Mix(seed * 131ull)) | 1u;
    // The client's list is current: a reply too short to be a list.
    if (length >= 4 && Get<uint32_t>(body) == stamp) return Frame(kBlockTypes, std::string(4, '\0'), seq);
    std::string file;
    Append<uint32_t>(file, stamp);
    for (const auto& [id, name] : blockTypes) {
        std::string entry(37, '\0');
        entry[0] = char(id);
        PutText(entry, 1, name, 36);
        file += entry;
    }
    return Frame(kBlockTypes, file, seq);
}

std::string GeneratedMarket::BlockIndex(const uint8_t* body, int length, uint16_t seq) const
{
    if (length < 4) return Refused(seq, 0, "");
    const uint8_t type = body[0];
    // The first bytes of an index: the type, then a stamp of three bytes.
    const uint32_t stamp = (uint32_t(Mix(seed * 137ull + type)) & 0xFFFFFF) | 1u;
    if ((Get<uint32_t>(body) >> 8) == stamp) return Frame(kBlockIndex, std::string(4, '\0'), seq);
    std::string file(5, '\0');
    file[0] = char(type);
    Put<uint32_t>(file, 1, stamp);
    file[4] = 0;
    std::string entries;
    // Counted while the entries are gathered and written before them, which is why they wait in
    // their own string.
    uint32_t n = 0;
    for (const GeneratedBlock& b : blocks) {
        if (b.type != type) continue;
        std::string entry(25, '\0');
        Put<uint32_t>(entry, 0, b.number);
        PutText(entry, 4, b.name, 17);
        Put<uint32_t>(entry, 21, uint32_t(Mix(seed ^ b.number)) | 1u);
        entries += entry;
        ++n;
    }
    Append<uint32_t>(file, n);
    return Frame(kBlockIndex, file + entries, seq);
}

// Answers up to ten requests of 7 bytes in one stream. The number at byte 1 alone picks the block.
// Each one becomes 7 bytes of head and 23 per member, 6907 for the index block of 300, and a
// number that matches nothing adds nothing.
std::string GeneratedMarket::BlockMembers(const uint8_t* body, int length, uint16_t seq) const
{
    std::string files;
    for (int at = 0; at + 7 <= length && at < 70; at += 7) {
        const uint32_t number = Get<uint32_t>(body + at + 1);
        for (const GeneratedBlock& b : blocks) {
            if (b.number != number) continue;
            std::string file(7, '\0');
            file[0] = char(b.type);
            Put<uint32_t>(file, 1, b.number);
            Put<uint16_t>(file, 5, uint16_t(b.members.size()));
            for (uint32_t m : b.members) {
                std::string member(23, '\0');
                Put<uint16_t>(member, 0, exchanges[instruments[m].exchange].key);
                PutText(member, 2, instruments[m].code, 21);
                file += member;
            }
            files += file;
        }
    }
    // At least the 7 bytes the client needs in a packet.
    if (files.empty()) files.assign(7, '\0');
    return Packets(kBlockMembers, {}, files, 1, seq, false);
}

std::string GeneratedMarket::Messages(const uint8_t* body, int length, uint16_t seq) const
{
    // A request too short to name a kind counts as kind 0 and gets no items.
    const uint16_t kind = length >= 2 ? Get<uint16_t>(body) : 0;
    const uint16_t mode = length >= 4 ? Get<uint16_t>(body + 2) : 1;
    // The last id counts only in mode 2; in any other mode all items are newer than 0. With kind 2
    // and id 2 the items 3 and 4 are sent.
    const uint32_t after = length >= 8 && mode == 2 ? Get<uint32_t>(body + 4) : 0;
    const uint32_t stamp = PackLocal(now);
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
        Put<uint32_t>(r, 4, stamp);
        PutText(r, 8, item.title, 98);
        PutText(r, 106, item.page, 128);
        records += r;
        ++n;
    }
    Put<uint32_t>(head, 8, n);
    return Packets(kMessages, head, records, kMessageRecord, seq, true);
}

// Writes a configuration file's text into `content`, or returns false for a name the server
// doesn't keep. Names are compared without regard to case. The text depends on the fixed
// instruments and the start stamp, so it is the same at every call and a client can fetch it in
// pieces.
bool GeneratedMarket::ConfigFile(const std::string& name, std::string* content) const
{
    // The markets whose futures carry options, each with its list.
    std::vector<uint8_t> markets;
    for (const GeneratedInstrument& o : instruments)
        if (o.onFuture && o.underlying >= 0) {
            const uint8_t e = instruments[size_t(o.underlying)].exchange;
            if (std::find(markets.begin(), markets.end(), e) == markets.end()) markets.push_back(e);
        }
    auto lower = [](std::string t) {
        for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    std::string out;
    if (lower(name) == "sysdnlst.ini") {
        out = "[SYSCFG]\r\n";
        for (size_t k = 0; k < markets.size(); ++k)
            out += std::to_string(k + 1) + "=" + exchanges[markets[k]].code + "_option.xml\r\n";
        *content = out;
        return true;
    }
    for (uint8_t e : markets) {
        if (lower(name) != lower(exchanges[e].code + "_option.xml")) continue;
        char when[32];
        // Takes the decimal stamp apart: 2026030714 becomes 2026-03-07 14:00:00.
        std::snprintf(when, sizeof when, "%04u-%02u-%02u %02u:00:00", configStamp / 1000000, configStamp / 10000 % 100,
                      configStamp / 100 % 100, configStamp % 100);
        // The file is UTF-8; the exchange names are kept in GBK.
        out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Root>\r\n<Class Market=\"" + GbkToUtf8(exchanges[e].name) +
              "\" DateTime=\"" + when + "\"/>\r\n<List>\r\n";
        // One item per future with options: its exercise style and ratio.
        std::vector<int32_t> listed;
        // A future has many options, so it is entered at the first one and skipped after that. The
        // style of that first option stands for the rest, which Generate gives the same one.
        for (const GeneratedInstrument& o : instruments) {
            if (!o.onFuture || o.underlying < 0 || instruments[size_t(o.underlying)].exchange != e) continue;
            if (std::find(listed.begin(), listed.end(), o.underlying) != listed.end()) continue;
            listed.push_back(o.underlying);
            out += "<Item Code=\"" + instruments[size_t(o.underlying)].alias + "\" T3003=\"" + std::to_string(o.style) +
                   "\" T3006=\"1\"/>\r\n";
        }
        out += "</List>\r\n</Root>\r\n";
        *content = out;
        return true;
    }
    return false;
}

// The request has the name in 32 bytes, then the client's size, its stamp, the offset wanted and
// the most bytes to send. The reply's head has the same places, with the server's own size and
// stamp.
std::string GeneratedMarket::ConfigReply(const uint8_t* body, int length, uint16_t seq) const
{
    // The head echoes the name and carries the full size and the stamp;
    // no data bytes tell the client its own copy stands (the same size and
    // stamp, or a file this server does not keep).
    std::string head(48, '\0');
    if (length < 48) return Frame(kConfigBlock, head, seq);
    std::memcpy(&head[0], body, 32);
    std::string content;
    if (!ConfigFile(Field(body, 32), &content)) return Frame(kConfigBlock, head, seq);
    const uint32_t size = Get<uint32_t>(body + 32), stamp = Get<uint32_t>(body + 36), from = Get<uint32_t>(body + 40);
    // Asking for 0 bytes still yields one, so an answer without data keeps its meaning that there
    // is nothing to fetch.
    const uint32_t most = std::max<uint32_t>(1, Get<uint32_t>(body + 44));
    Put<uint32_t>(head, 32, uint32_t(content.size()));
    Put<uint32_t>(head, 36, configStamp);
    // Tested only at offset 0: a client partway through a download must go on getting data even
    // when size and stamp agree.
    if (from == 0 && size == content.size() && stamp == configStamp) return Frame(kConfigBlock, head, seq);
    if (from >= content.size()) return Frame(kConfigBlock, head, seq);
    const std::string data = content.substr(from, most);
    const size_t room = size_t(kMaxBody) - head.size();
    std::vector<std::string> bodies;
    for (size_t at = 0; at < data.size() && bodies.size() < 255; at += room) {
        // Each packet states its own offset in the file: a second packet starts at from + room.
        Put<uint32_t>(head, 40, uint32_t(from + at));
        bodies.push_back(head + data.substr(at, room));
    }
    std::string out;
    for (size_t k = 0; k < bodies.size(); ++k) out += Frame(kConfigBlock, bodies[k], seq, uint8_t(bodies.size()), uint8_t(k));
    return out;
}
