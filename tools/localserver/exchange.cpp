/*
 * Plays the counterpart of a futures trading front end on a generated market, keeping accounts,
 * orders, lots, fills, transfers and statements in memory. Receive decodes bytes into a link's
 * queue, Drain passes the requests in order to Handle, and one that needs a password hash waits on
 * a ticket until Checked resumes it. Orders fill in Insert or later in Step, both through
 * FillOrder, and the resulting pushes collect on the account's links. Settle ends a day by marking
 * positions to the last price and moving the result into the opening balance. The constructor
 * reads the accounts file before it lays the saved state over it.
 */
#include "exchange.h"

#include "mix.h"
#include "platform/base/gbk.h"

#include <sodium.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace {

template <typename T>
void PutLe(std::string& s, T v)
{
    for (size_t k = 0; k < sizeof(T); ++k) s.push_back(char((uint64_t(v) >> (8 * k)) & 0xFF));
}

template <typename T>
T GetLe(const std::string& s, size_t at)
{
    uint64_t v = 0;
    for (size_t k = 0; k < sizeof(T); ++k) v |= uint64_t(uint8_t(s[at + k])) << (8 * k);
    return T(v);
}

std::string Number(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.6f", v);
    std::string s = b;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

// Two decimals for texts and money fields. Amounts smaller than half a cent are replaced by zero
// first, since -0.004 would otherwise be printed as "-0.00".
std::string Money(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.2f", std::fabs(v) < 0.005 ? 0.0 : v);
    return b;
}

// Succeeds when strtod consumes the whole text and the result is finite, so "12abc", "nan" and an
// empty text fail while "1e3" passes. On failure *out is left untouched, and callers rely on that
// by setting a default beforehand.
bool ParseNumber(const std::string& text, double* out)
{
    if (text.empty() || text.size() > 40) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// Builds on ParseNumber, so "5.0" and "1e3" count as whole numbers and "2.5" does not. The bound
// of a thousand million either way keeps the conversion to int in range. Negative numbers pass,
// which is why callers that need a volume test for less than 1 themselves.
bool ParseCount(const std::string& text, int* out)
{
    double v;
    if (!ParseNumber(text, &v) || v != std::floor(v) || v < -1e9 || v > 1e9) return false;
    *out = int(v);
    return true;
}

bool IsHash(const std::string& s) { return s.rfind("$argon2", 0) == 0; }

// The accounts file is written by hand, most likely as UTF-8; what the
// exchange sends is GBK. A text that is not UTF-8 is taken as GBK already.
std::string GbkText(const std::string& text)
{
    // The round trip is the test for UTF-8: the converted text is used when converting it back
    // gives the same bytes, otherwise the input is kept as it stands.
    const std::string gbk = Utf8ToGbk(text);
    return GbkToUtf8(gbk) == text ? gbk : text;
}

// Texts of the state file: one record a line, fields split by tabs.
std::string Escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        // The backslash itself has to be escaped, or a field holding a backslash followed by the
        // letter t would be read back as a tab. Once these four characters are replaced, a raw tab
        // can only be a field separator and a raw newline can only end a record.
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out.push_back(c);
    }
    return out;
}

// Reverses Escape. A lone backslash at the end of the text is kept, and a backslash before a
// letter without a meaning here yields that letter; the doubled backslash is handled by that same
// last branch.
std::string Unescape(const std::string& s)
{
    std::string out;
    for (size_t k = 0; k < s.size(); ++k) {
        if (s[k] != '\\' || k + 1 == s.size()) {
            out.push_back(s[k]);
            continue;
        }
        const char c = s[++k];
        out.push_back(c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c);
    }
    return out;
}

// Returns at least one field, even for an empty line, which lets LoadState look at the first field
// without testing the size. Two tabs in a row give an empty field, so positions stay fixed.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const size_t tab = line.find('\t', from);
        // The split happens on the raw text and the unescaping afterwards, field by field. Done
        // the other way round, a tab inside a statement text would cut the field in two.
        out.push_back(Unescape(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from)));
        if (tab == std::string::npos) return out;
        from = tab + 1;
    }
}

std::string JoinTabs(const std::vector<std::string>& fields)
{
    std::string out;
    for (size_t k = 0; k < fields.size(); ++k) {
        if (k) out.push_back('\t');
        out += Escape(fields[k]);
    }
    return out;
}

// A contract's product name: its name without the delivery month.
std::string ProductName(const std::string& name)
{
    // Strips the digits at the end, so a name such as "Copper2510" gives "Copper". A name made of
    // digits alone is returned whole instead of as an empty text.
    size_t end = name.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1]))) --end;
    return end ? name.substr(0, end) : name;
}

std::string Padded(const std::string& s, size_t width)
{
    // Column texts are GBK: a width counts bytes, as the statement readers do.
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

// Replaces the file at the path in one move: the bytes go to a neighbour with ".new" added, are
// forced to disk and then renamed over the old file. A failure on the way leaves the previous file
// in place and removes the neighbour.
bool WriteWhole(const std::string& path, const std::string& bytes)
{
    const std::string temp = path + ".new";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The call stands before "&& ok" in these lines so that it runs even after an earlier failure.
    // With the operands swapped, a failed write would skip fclose and leak the handle.
    ok = std::fflush(f) == 0 && ok;
    ok = ::fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

// The items of a text between marks (none for an empty text).
std::vector<std::string> SplitOn(const std::string& text, char mark)
{
    // An empty item in the middle is kept and a trailing mark adds none: "a,,b" gives three items,
    // "a;b;" gives two. The lot readers count the items, so a lot with a missing field is
    // recognised by its number of parts.
    std::vector<std::string> out;
    if (text.empty()) return out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, mark);) out.push_back(item);
    return out;
}

// The lots of a position part in the state file: "date,price,volume"
// joined by ";"; a closed lot adds its previous settlement and profit.
std::string LotsText(const std::vector<DemoExchange::Lot>& lots)
{
    // The lots are written in their order in the position, oldest first. TakeLots closes from the
    // front, so a reordering here would change which lot a close takes after a restart.
    std::string out;
    for (const DemoExchange::Lot& lot : lots)
        out += (out.empty() ? "" : ";") + lot.date + "," + Number(lot.price) + "," + std::to_string(lot.volume);
    return out;
}

// An item with the wrong number of parts, an unreadable number or a volume below 1 is skipped and
// the others are kept. LoadState therefore counts the position's lots again from what this
// returns.
std::vector<DemoExchange::Lot> LotsOf(const std::string& text)
{
    std::vector<DemoExchange::Lot> lots;
    for (const std::string& item : SplitOn(text, ';')) {
        const std::vector<std::string> f = SplitOn(item, ',');
        DemoExchange::Lot lot;
        if (f.size() != 3 || !ParseNumber(f[1], &lot.price) || !ParseCount(f[2], &lot.volume) || lot.volume < 1) continue;
        lot.date = f[0];
        lots.push_back(lot);
    }
    return lots;
}

std::string ClosedText(const std::vector<DemoExchange::Closed>& closed)
{
    std::string out;
    for (const DemoExchange::Closed& c : closed)
        out += (out.empty() ? "" : ";") + c.openDate + "," + Number(c.openPrice) + "," + Number(c.prevSettle) + "," +
               std::to_string(c.volume) + "," + Number(c.profit);
    return out;
}

// Reads back the five parts in the order ClosedText writes them: open date, open price, previous
// settlement, volume, profit. An item that does not parse is left out.
std::vector<DemoExchange::Closed> ClosedOf(const std::string& text)
{
    std::vector<DemoExchange::Closed> closed;
    for (const std::string& item : SplitOn(text, ';')) {
        const std::vector<std::string> f = SplitOn(item, ',');
        DemoExchange::Closed c;
        if (f.size() != 5 || !ParseNumber(f[1], &c.openPrice) || !ParseNumber(f[2], &c.prevSettle) ||
            !ParseCount(f[3], &c.volume) || !ParseNumber(f[4], &c.profit))
            continue;
        c.openDate = f[0];
        closed.push_back(c);
    }
    return closed;
}

// Indexed by the frame type, so the order has to follow the numbers of the request types. Handle
// looks up a prepared failure by this name and Control accepts the same names after "fail". Type 0
// has an empty name, which both of them exclude.
const char* const kFrameNames[] = {"",          "login",    "logout",  "contracts", "account",  "positions",
                                   "orders",    "trades",   "insert",  "cancel",    "maxvolume", "settlement",
                                   "confirm",   "password", "banks",   "bankbalance", "transfer", "transfers",
                                   "notice",    "investor", "closetoday", "positiondetail", "history",
                                   "statistics", "moneyhistory"};

const char kWrongLogin[] = "用户名或密码错误";
const char kNotTradingTime[] = "不是交易时间";
const char kOverClosable[] = "超过可平数量";
const char kNoFunds[] = "可用资金不足";
const char kUnknownContract[] = "合约不存在";
const char kBadVolume[] = "报单数量不正确";
const char kBadPrice[] = "报单价格不是最小变动价位的整数倍";
const char kOutsideLimits[] = "报单价格超出涨跌停板";
const char kNoStatement[] = "结算单未生成";
const char kBadDirection[] = "买卖方向不正确";
const char kBadOffset[] = "开平标志不正确";
const char kBadHedge[] = "投机套保标志不正确";
const char kBadPriceType[] = "报单价格条件不正确";

// Whether a flag field holds exactly one of the letters the protocol knows.
bool OneOf(const std::string& value, const char* letters)
{
    // The test for a zero character is needed because strchr also finds the terminator of the
    // letter list; without it a field holding a single zero byte would count as a known letter.
    return value.size() == 1 && value[0] != '\0' && std::strchr(letters, value[0]) != nullptr;
}

// A flag field's letter: the fallback when the field is left out, 0 when it
// holds anything the protocol does not know.
char FlagOr(const TradeFrame& f, const char* key, const char* letters, char fallback)
{
    const std::string value = f.Get(key);
    if (value.empty()) return fallback;
    // A text longer than one letter also gives 0, so "12" is not read as "1". Callers refuse the
    // request on 0 rather than fall back to the default.
    return OneOf(value, letters) ? value[0] : '\0';
}

}  // namespace


// Builds the accounts in layers: the accounts file gives the shipped values, the saved state
// overrides them for the accounts it knows, and the rest get their generated past. The products
// have to be read before that last step, because the past trades need their margins and
// commissions. Throws when libsodium does not start or a login password cannot be hashed.
DemoExchange::DemoExchange(GeneratedMarket& market, const std::string& accountsPath, const std::string& statePath)
    : market(market), statePath(statePath)
{
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    auto sections = ReadIniSections(accountsPath);
    const int64_t today = market.TradingDateOf(0);
    for (const auto& [name, password] : sections["tradeaccounts"]) {
        // A name without a password makes no account, so a login with it is answered like one for
        // an unknown name.
        if (password.empty()) continue;
        Account a;
        a.name = name;
        // A password written plainly is hashed at each start, while one already in argon2 form is
        // taken as it is. Once the account is in the state file, the hash kept there replaces this
        // one.
        a.passwordHash = IsHash(password) ? password : HashPassword(password);
        if (a.passwordHash.empty()) throw std::runtime_error("cannot hash the password of " + name);
        // The account's own section is looked up as "tradeaccount " and the name, both in lower
        // case; the account itself keeps the name as it was read. A missing section is created
        // empty by the subscript, and every value then takes its fallback.
        std::string lower = "tradeaccount " + name;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        const auto& s = sections[lower];
        auto value = [&](const char* key, const std::string& fallback) {
            auto it = s.find(key);
            return it == s.end() || it->second.empty() ? fallback : it->second;
        };
        // Without a password of its own, the fund or bank password starts as a copy of the login
        // hash. It is a copy and not a link: changing the login password later leaves the other
        // two as they were.
        auto hashOf = [&](const char* key) {
            const std::string v = value(key, "");
            return v.empty() ? a.passwordHash : IsHash(v) ? v : HashPassword(v);
        };
        a.investor = GbkText(value("Name", name));
        // The defaults are set here as well as in the fallback texts, because ParseNumber leaves
        // its target alone when the configured text is not a number.
        double funds = 1000000, bank = 500000;
        ParseNumber(value("Funds", "1000000"), &funds);
        ParseNumber(value("BankBalance", "500000"), &bank);
        a.preBalance = funds;
        a.bankBalance = bank;
        a.bankName = GbkText(value("Bank", a.bankName));
        // Written empty, the key binds no account: the bank is listed
        // without one, as for a customer who has not bound a card yet.
        if (auto it = s.find("BankAccount"); it != s.end()) a.bankAccount = it->second;
        a.fundHash = hashOf("FundPassword");
        a.bankHash = hashOf("BankPassword");
        a.tradingDay = today;
        int days = 0;
        if (ParseCount(value("SettledDays", "0"), &days)) pastDays[name] = std::clamp(days, 0, kMostPastDays);
        accounts[name] = std::move(a);
    }
    for (const auto& [product, terms] : sections["tradeproducts"]) {
        Product p;
        if (std::sscanf(terms.c_str(), "%lf,%lf", &p.margin, &p.commission) == 2 && p.margin > 0 && p.margin <= 1 &&
            p.commission >= 0)
            products[product] = p;
    }
    // Made once at the start, so that ChecksFor has a hash to verify when the account name is
    // unknown.
    dummyHash = HashPassword("no such account");
    lastState.assign(market.Exchanges().size(), 0);
    // Starting from the current states makes the first Step announce what changed since the start.
    // Starting from zero would announce each open exchange as newly opened.
    for (size_t e = 0; e < lastState.size(); ++e) lastState[e] = market.StateOf(e);
    watched.assign(market.Instruments().size(), Watch{});
    std::set<std::string> restored;
    if (!statePath.empty()) {
        std::ifstream in(statePath, std::ios::binary);
        if (in) {
            std::stringstream text;
            text << in.rdbuf();
            if (!LoadState(text.str(), &restored)) {
                // Keep the damaged file for a look, start from the shipped values.
                const std::string aside = statePath + ".bad";
                std::rename(statePath.c_str(), aside.c_str());
                stateProblem = "the trading state " + statePath + " is cut short or damaged; kept as " + aside +
                               ", the accounts start from their shipped values";
                for (auto& [name, a] : accounts) {
                    (void)name;
                    a.tradingDay = today;
                }
                restored.clear();
            }
        }
    }
    // An account the state does not know yet starts with its settled past.
    bool made = false;
    for (auto& [name, a] : accounts)
        if (!restored.count(name) && pastDays[name] > 0) {
            SettlePastDays(a, pastDays[name]);
            made = true;
        }
    // Saving at once makes the generated past part of the state, so the next start finds the
    // account there and does not generate it again. Without a state path nothing is written, and
    // the same past is generated on the next start.
    if (made) SaveState();
}

const DemoExchange::Account* DemoExchange::FindAccount(const std::string& name) const
{
    auto it = accounts.find(name);
    return it == accounts.end() ? nullptr : &it->second;
}


// --- the market as the exchange sees it ---

bool DemoExchange::Tradeable(size_t i) const
{
    const GeneratedInstrument& s = market.Instruments()[i];
    return market.Exchanges()[s.exchange].kind == 1;
}

// Searches by contract code alone. A caller that was given an exchange has to compare it itself,
// as Insert does. The result is -1 both for an unknown code and for an instrument on an exchange
// that takes no orders.
int DemoExchange::FindTradeable(const std::string& code) const
{
    const int i = market.FindByCodes("", code);
    return i >= 0 && Tradeable(size_t(i)) ? i : -1;
}

// A state held by Control wins over the exchange's own clock; state 2 means open in both. Insert
// and Cancel ask here, while the matching in Step uses the states it has just gathered by the same
// rule.
bool DemoExchange::Trading(size_t i) const
{
    const size_t e = market.Instruments()[i].exchange;
    auto forced = forcedState.find(e);
    if (forced != forcedState.end()) return forced->second == 2;
    return market.StateOf(e) == 2;
}

// Gives the limits in the market's whole-number price units, as the quotes have them; PriceOf
// turns them into prices.
void DemoExchange::Limits(size_t i, int32_t* up, int32_t* down)
{
    const GeneratedInstrument& s = market.Instruments()[i];
    const GeneratedMarket::QuoteNow q = market.QuoteOf(i);
    // The market's own daily limits where it has them: an order is refused
    // outside the prices the market can trade at.
    if (q.limitUp > 0) {
        *up = q.limitUp;
        *down = q.limitDown;
        return;
    }
    // Without limits from the market, they lie a tenth of the reference away, cut down to whole
    // ticks. A reference of 34560 with a tick of 10 gives 345 whole ticks, so a step of 3450 and
    // limits of 38010 and 31110. The step is at least one tick, and the lower limit does not fall
    // below one tick.
    const int32_t reference = q.prevClose > 0 ? q.prevClose : s.base;
    const int32_t step = std::max<int32_t>(s.tick, int32_t(double(reference) * 0.1 / s.tick) * s.tick);
    *up = reference + step;
    *down = std::max(s.tick, reference - step);
}

// The letters at the start of the contract code name the product: "rb2510" gives "rb". This is the
// key under which margin and commission are looked up, and SettlePastDays uses it to choose
// contracts of different products.
std::string DemoExchange::ProductCode(size_t i) const
{
    const std::string& code = market.Instruments()[i].code;
    size_t letters = 0;
    while (letters < code.size() && std::isalpha(static_cast<unsigned char>(code[letters]))) ++letters;
    return code.substr(0, letters);
}

// A product that is not configured gets the default terms of Product, so margin and commission can
// be worked out for each tradeable contract.
DemoExchange::Product DemoExchange::ProductOf(size_t i) const
{
    auto it = products.find(ProductCode(i));
    return it == products.end() ? Product{} : it->second;
}

double DemoExchange::Multiple(size_t i) const { return std::max<double>(1, market.Instruments()[i].tradeUnit); }

// Prices are whole numbers scaled by the instrument's divisor: 35005 with a divisor of 10 is
// 3500.5. A divisor of 0 is treated as 1, which avoids a division by zero.
double DemoExchange::PriceOf(size_t i, int32_t value) const
{
    return double(value) / double(std::max<uint32_t>(1, market.Instruments()[i].divisor));
}

// While SettlePastDays replays old days, the closes of the replayed day stand in for the live
// quote. Margin, profit and settlement all read the price here, which lets the same code serve
// both past and current days. At other times pastCloses is empty and the live price is returned.
int32_t DemoExchange::LastPrice(size_t i)
{
    if (!pastCloses.empty()) {
        auto it = pastCloses.find(i);
        if (it != pastCloses.end()) return it->second;
    }
    return market.QuoteOf(i).last;
}

// An empty exchange code asks whether the market has such an exchange at all.
bool DemoExchange::CloseToday(const std::string& exchange) const
{
    // The Shanghai futures exchange closes today's lots apart from older ones.
    for (const GeneratedExchange& e : market.Exchanges())
        if (e.key == 2000 && (exchange.empty() || e.code == exchange)) return true;
    return false;
}

// The direction here is the side of a position, '2' for long and '3' for short, not the '0' for
// buy and '1' for sell of an order. Callers translate: an order that closes by buying looks for
// '3'. The pointer leads into the account's vector, so it must not be kept across a PositionFor
// call that may add a position.
DemoExchange::Position* DemoExchange::FindPosition(Account& a, size_t i, char direction, char hedge)
{
    for (Position& p : a.positions)
        if (p.instrument == i && p.direction == direction && p.hedge == hedge) return &p;
    return nullptr;
}

// Sums price times lots without the contract multiple. Whoever needs money multiplies afterwards,
// as PositionProfit does.
double DemoExchange::Position::TodayOpen() const
{
    double sum = 0;
    for (const Lot& lot : todayLots) sum += lot.price * lot.volume;
    return sum;
}

double DemoExchange::Position::OlderOpen() const
{
    double sum = 0;
    for (const Lot& lot : olderLots) sum += lot.price * lot.volume;
    return sum;
}

// Finds the position or adds an empty one. The reference stays valid until the next position is
// added, since the vector may then move its elements.
DemoExchange::Position& DemoExchange::PositionFor(Account& a, size_t i, char direction, char hedge)
{
    if (Position* p = FindPosition(a, i, direction, hedge)) return *p;
    Position p;
    p.instrument = i;
    p.code = market.Instruments()[i].code;
    p.exchange = market.Exchanges()[market.Instruments()[i].exchange].code;
    p.direction = direction;
    p.hedge = hedge;
    a.positions.push_back(p);
    return a.positions.back();
}

// Margin follows the latest price and not the opening price, so it changes with the market: 2 lots
// at 3500 with a multiple of 10 and a rate of 0.1 hold 7000. Lots of both sides are added up, with
// no offsetting of long against short.
double DemoExchange::Margin(const Account& a)
{
    double sum = 0;
    for (const Position& p : a.positions) {
        const int lots = p.today + p.older;
        if (!lots) continue;
        const double price = PriceOf(p.instrument, LastPrice(p.instrument));
        sum += price * Multiple(p.instrument) * lots * ProductOf(p.instrument).margin;
    }
    return sum;
}

// Still working: at the exchange (partly filled or not), or withheld by
// the broker.
static bool Working(const DemoExchange::Order& o) { return o.status == '1' || o.status == '3' || o.status == 'a'; }

// The money that opening orders still waiting would need, for their unfilled lots. It uses the
// same formula per lot as the check in Insert; after a fill, Margin and the commission take over
// for the filled part. Closing orders freeze lots in the position instead of money.
double DemoExchange::FrozenMargin(const Account& a) const
{
    double sum = 0;
    for (const Order& o : a.orders)
        if (o.offset == '0' && Working(o)) {
            const Product p = ProductOf(o.instrument);
            sum += (o.price * Multiple(o.instrument) * p.margin + p.commission) * (o.volume - o.traded);
        }
    return sum;
}

// Counts just the profit that the opening balance does not hold yet: today's lots from their open
// price, older lots from the last settlement. A long position of 2 older lots settled at 3500 and
// now at 3520, with a multiple of 10, gives 400, whatever the lots were opened at.
double DemoExchange::PositionProfit(const Account& a)
{
    double sum = 0;
    for (const Position& p : a.positions) {
        if (!p.today && !p.older) continue;
        const double last = PriceOf(p.instrument, LastPrice(p.instrument));
        const double cost = p.TodayOpen() + p.OlderHold();
        const double value = last * (p.today + p.older);
        sum += (p.direction == '2' ? value - cost : cost - value) * Multiple(p.instrument);
    }
    return sum;
}

// The opening balance plus the day's movements. Settle folds the same terms into preBalance and
// sets them to zero, so the balance does not jump at the change of day.
double DemoExchange::Balance(const Account& a)
{
    return a.preBalance + a.deposit - a.withdraw + a.closeProfit + PositionProfit(a) - a.commission;
}

double DemoExchange::Available(const Account& a) { return Balance(a) - Margin(a) - FrozenMargin(a); }

// The argument is a keyword and not a format pattern: "time" gives hours, minutes and seconds,
// anything else the date. Both come from the market's clock, so they follow the simulated time.
std::string DemoExchange::Now(const char* format) const
{
    const LocalTime t = market.Now();
    const MarketClock c = MarketClock::FromLocal(t);
    char b[32];
    if (std::strcmp(format, "time") == 0)
        std::snprintf(b, sizeof b, "%02d:%02d:%02d", c.hour, c.minute, c.second);
    else
        std::snprintf(b, sizeof b, "%04d%02d%02d", c.year, c.month, c.day);
    return b;
}

// Eight digits with the year first, so comparing the texts compares the dates. The maps of
// statements, the confirmed date and the ranges in Report depend on this.
std::string DemoExchange::DateText(int64_t midnight) const
{
    const MarketClock c = MarketClock::FromLocal(midnight);
    char b[16];
    std::snprintf(b, sizeof b, "%04d%02d%02d", c.year, c.month, c.day);
    return b;
}

// --- frames ---

std::string DemoExchange::Reply(const TradeFrame& request, TradeFields fields) const
{
    // Type and request number are copied from the request, which lets the client match an answer
    // to its question. Pushes carry request number 0 instead.
    return EncodeTradeFrame({request.type, request.request, std::move(fields)});
}

std::string DemoExchange::Refuse(const TradeFrame& request, const std::string& text) const
{
    return Reply(request, {{"error", text}});
}

// One frame for each record and then a frame with "end". An empty list still sends that last
// frame, so the client can tell no records from an answer yet to come.
std::string DemoExchange::List(const TradeFrame& request, const std::vector<TradeFields>& records) const
{
    std::string out;
    for (const TradeFields& r : records) out += Reply(request, r);
    return out + Reply(request, {{"end", "1"}});
}

// Used for the order query and for the order pushes alike, so a client sees the same fields on
// both ways. The lots left are worked out here and not stored.
TradeFields DemoExchange::OrderFields(const Order& o) const
{
    return {{"ref", o.ref},
            {"sysId", o.sysId},
            {"code", o.code},
            {"exchange", o.exchange},
            {"direction", std::string(1, o.direction)},
            {"offset", std::string(1, o.offset)},
            {"hedge", std::string(1, o.hedge)},
            {"priceType", std::string(1, o.priceType)},
            {"price", Number(o.price)},
            {"volume", std::to_string(o.volume)},
            {"traded", std::to_string(o.traded)},
            {"left", std::to_string(o.volume - o.traded)},
            {"status", std::string(1, o.status)},
            {"request", std::string(1, o.request)},
            {"insertTime", o.insertTime},
            {"cancelTime", o.cancelTime},
            {"text", o.text},
            {"remark", o.remark},
            {"tradeId", o.tradeId}};
}

TradeFields DemoExchange::FillFields(const Fill& t) const
{
    return {{"tradeId", t.tradeId},
            {"ref", t.ref},
            {"sysId", t.sysId},
            {"code", t.code},
            {"exchange", t.exchange},
            {"direction", std::string(1, t.direction)},
            {"offset", std::string(1, t.offset)},
            {"hedge", std::string(1, t.hedge)},
            {"price", Number(t.price)},
            {"volume", std::to_string(t.volume)},
            {"time", t.time},
            {"date", t.date},
            {"closeProfit", Number(t.closeProfit)},
            {"commission", Number(t.commission)}};
}

TradeFields DemoExchange::PositionFields(const Position& p) const
{
    // The whole position, as a trading library answers it: the terminal
    // splits today's part off by the day's trades. Today's lots are held at
    // their open prices, the older ones at the last settlement.
    const int volume = p.today + p.older;
    const int frozen = p.frozenToday + p.frozenOlder;
    // Amounts are sent without the contract multiple, which goes along as a field of its own. The
    // average prices are the amounts divided by the lots, with 0 for an empty position.
    const double open = p.TodayOpen() + p.OlderOpen();
    const double hold = p.TodayOpen() + p.OlderHold();
    return {{"code", p.code},
            {"exchange", p.exchange},
            {"direction", std::string(1, p.direction)},
            {"hedge", std::string(1, p.hedge)},
            {"part", "0"},
            {"today", std::to_string(p.today)},
            {"older", std::to_string(p.older)},
            {"volume", std::to_string(volume)},
            {"frozen", std::to_string(frozen)},
            {"openAmount", Number(open)},
            {"holdAmount", Number(hold)},
            {"openPrice", Number(volume ? open / volume : 0)},
            {"holdPrice", Number(volume ? hold / volume : 0)},
            {"multiple", Number(Multiple(p.instrument))}};
}

// Adds the frame to the waiting output of each link logged in to the account, including the one
// whose request caused it. Nothing is sent here: Drain hands the output over after the answers,
// Push at other times.
void DemoExchange::Announce(const Account& a, const std::string& frame)
{
    for (auto& [id, link] : links) {
        (void)id;
        if (link.account == a.name) link.pushed += frame;
    }
}

// Takes the bytes of one link and returns what is to be sent back. The link's record is created by
// its first bytes. When *close is set, the returned text is empty and the queue is not worked.
std::string DemoExchange::Receive(int id, const char* bytes, size_t n, bool* close)
{
    Link& link = links[id];
    // A link that sends more than one frame can hold is broken or hostile.
    if (link.buffer.size() + n > kMaxTradeFrame + 4 + 4096) {
        *close = true;
        return {};
    }
    link.buffer.append(bytes, n);
    std::vector<TradeFrame> frames;
    if (!DecodeTradeFrames(link.buffer, frames)) {
        *close = true;
        return {};
    }
    // Requests join the end of the queue even while an earlier one waits for its password check.
    // Drain does not start on them until that check is finished, which keeps the answers in the
    // order of the questions.
    for (TradeFrame& f : frames) link.requests.push_back(std::move(f));
    return Drain(link, id);
}

// Works the queue from the front until it is empty or a request has to wait for a hash. A waiting
// request stays at the front, because Checked takes it from there. Without a checks object, Handle
// works the hashes out itself and nothing waits.
std::string DemoExchange::Drain(Link& link, int id)
{
    std::string out;
    bool changed = false;
    while (!link.requests.empty() && !link.ticket) {
        const TradeFrame& f = link.requests.front();
        if (checks)
            if (std::optional<PasswordChecks::Job> job = ChecksFor(link, f)) {
                job->link = id;
                link.ticket = checks->Submit(std::move(*job));
                // A ticket of 0 means the job was not taken on: the request is refused as busy and
                // removed, and the requests behind it still get their turn.
                if (link.ticket) break;
                out += Refuse(f, PasswordChecks::kBusyText);
                link.requests.pop_front();
                continue;
            }
        // These are the request types that can change what the state file holds. The flag is set
        // even if the request is then refused, and the file is written once for the whole run of
        // the queue, not once a request. A new type that changes an account has to be added here.
        changed = changed || f.type == kTradeInsert || f.type == kTradeCancel || f.type == kTradeConfirm ||
                  f.type == kTradePassword || f.type == kTradeTransfer;
        out += Handle(link, f, nullptr);
        link.requests.pop_front();
    }
    // Pushes follow the answers, so a client learns the reference of its new order before the
    // first push that names it. They go out as well when the loop stopped at a waiting request.
    out += link.pushed;
    link.pushed.clear();
    if (changed) SaveState();
    return out;
}

// Resumes the request at the front of a link's queue once its hashes are worked out, then goes on
// with the requests behind it.
std::string DemoExchange::Checked(const PasswordChecks::Done& done)
{
    auto it = links.find(done.link);
    // A result can come too late: the link may be gone, or the ticket may not be the one it now
    // waits for. Such a result is dropped without an answer.
    if (it == links.end() || it->second.ticket != done.ticket || it->second.requests.empty()) return {};
    Link& link = it->second;
    link.ticket = 0;
    const TradeFrame& f = link.requests.front();
    // The stored hash may have changed while the check ran (the password
    // changed on another link): checked again against the one now held.
    std::optional<PasswordChecks::Job> job = ChecksFor(link, f);
    std::vector<std::string> against;
    if (job)
        for (const auto& [hash, password] : job->verify) against.push_back(hash);
    // With the hashes changed, the request stays at the front and the ticket is already cleared,
    // so Drain submits it again with the current ones.
    if (!job || against != done.against) return Drain(link, done.link);
    // Read before the queue is popped, since f refers to the front request and is gone after that.
    const bool changed = f.type == kTradePassword || f.type == kTradeTransfer;
    std::string out = Handle(link, f, &done);
    link.requests.pop_front();
    if (changed) SaveState();
    return out + Drain(link, done.link);
}

bool DemoExchange::Waiting(int id) const
{
    auto it = links.find(id);
    return it != links.end() && it->second.ticket != 0;
}

// Says which hashes a request needs, or nothing when it needs none or will be refused without
// them. Drain, Checked and Handle all ask here. The order of the entries is the order of the
// results: for bank requests, the first answers for the fund password and the second for the bank
// password.
std::optional<PasswordChecks::Job> DemoExchange::ChecksFor(const Link& link, const TradeFrame& f) const
{
    PasswordChecks::Job job;
    job.owner = PasswordChecks::kExchange;
    if (f.type == kTradeLogin) {
        // The hash is checked for every attempt, so an unknown account cannot
        // be told from a wrong password by the time the answer takes.
        auto it = accounts.find(f.Get("account"));
        job.verify.emplace_back(it == accounts.end() ? dummyHash : it->second.passwordHash, f.Get("password"));
        return job;
    }
    auto found = accounts.find(link.account);
    if (link.account.empty() || found == accounts.end()) return std::nullopt;
    const Account& a = found->second;
    if (f.type == kTradePassword) {
        const std::string kind = f.Get("kind");
        if (kind != "0" && kind != "1") return std::nullopt;
        job.verify.emplace_back(kind == "1" ? a.fundHash : a.passwordHash, f.Get("old"));
        job.fresh = f.Get("new");
        // A new password that is empty or longer than 47 bytes is not hashed. PasswordChange
        // refuses by the same limit, so the two have to be changed together.
        job.hashFresh = !job.fresh.empty() && job.fresh.size() <= 47;
        return job;
    }
    if (f.type == kTradeBankBalance || f.type == kTradeTransfer) {
        if (f.Get("bank") != a.bank) return std::nullopt;
        job.verify.emplace_back(a.fundHash, f.Get("fundPassword"));
        job.verify.emplace_back(a.bankHash, f.Get("bankPassword"));
        return job;
    }
    return std::nullopt;
}

// Hands over what was announced since the last call and leaves the link's output empty, so a push
// goes out once. An unknown link gives an empty text.
std::string DemoExchange::Push(int id)
{
    auto it = links.find(id);
    if (it == links.end()) return {};
    std::string out;
    out.swap(it->second.pushed);
    return out;
}

// A check still running for the link is not stopped; its result finds no link in Checked and is
// dropped. The account's orders stay in the book.
void DemoExchange::Forget(int id) { links.erase(id); }

bool DemoExchange::LoggedIn(int id) const
{
    auto it = links.find(id);
    return it != links.end() && !it->second.account.empty();
}

// Answers a single request. With results passed in, no hash is worked out; without them, the
// needed ones are computed here while the caller waits. The handlers therefore see the same kind
// of result on both ways.
std::string DemoExchange::Handle(Link& link, const TradeFrame& f, const PasswordChecks::Done* checked)
{
    PasswordChecks::Done here;
    if (!checked)
        if (std::optional<PasswordChecks::Job> job = ChecksFor(link, f)) {
            here = PasswordChecks::Run(std::move(*job));
            checked = &here;
        }
    static const PasswordChecks::Done kNone;
    const PasswordChecks::Done& results = checked ? *checked : kNone;
    if (f.type < std::size(kFrameNames) && f.type > 0) {
        auto fail = failNext.find(kFrameNames[f.type]);
        if (fail != failNext.end()) {
            // A prepared failure serves one request and is then gone. The text is copied first,
            // because erasing the entry destroys it.
            const std::string text = fail->second;
            failNext.erase(fail);
            return Refuse(f, text);
        }
    }
    if (f.type == kTradeLogin) return Login(link, f, results);
    auto found = accounts.find(link.account);
    // Login is answered above this line, so each of the requests below runs with a known account.
    if (link.account.empty() || found == accounts.end()) return Refuse(f, "未登录");
    Account& a = found->second;
    switch (f.type) {
    case kTradeLogout:
        // The connection stays up and can log in again. Without an account name it gets no further
        // pushes meant for accounts or exchange states.
        link.account.clear();
        return Reply(f, {});
    case kTradeContracts: {
        std::vector<TradeFields> records;
        const auto& instruments = market.Instruments();
        for (size_t i = 0; i < instruments.size(); ++i) {
            if (!Tradeable(i)) continue;
            const GeneratedInstrument& s = instruments[i];
            int32_t up, down;
            Limits(i, &up, &down);
            records.push_back({{"code", s.code},
                               {"exchange", market.Exchanges()[s.exchange].code},
                               {"name", s.name},
                               {"multiple", Number(Multiple(i))},
                               {"tick", Number(PriceOf(i, s.tick))},
                               {"tradeable", "1"},
                               {"upper", Number(PriceOf(i, up))},
                               {"lower", Number(PriceOf(i, down))}});
        }
        return List(f, records);
    }
    case kTradeAccount: {
        const double margin = Margin(a), frozen = FrozenMargin(a), profit = PositionProfit(a);
        const double balance = Balance(a);
        return Reply(f, {{"preBalance", Money(a.preBalance)},
                         {"deposit", Money(a.deposit)},
                         {"withdraw", Money(a.withdraw)},
                         {"closeProfit", Money(a.closeProfit)},
                         {"positionProfit", Money(profit)},
                         {"commission", Money(a.commission)},
                         {"margin", Money(margin)},
                         {"frozen", Money(frozen)},
                         {"available", Money(balance - margin - frozen)},
                         {"balance", Money(balance)},
                         {"tradeDate", DateText(a.tradingDay)}});
    }
    case kTradePositions: {
        std::vector<TradeFields> records;
        for (const Position& p : a.positions) {
            if (!p.today && !p.older) continue;
            records.push_back(PositionFields(p));
        }
        return List(f, records);
    }
    case kTradeOrders: {
        std::vector<TradeFields> records;
        for (const Order& o : a.orders) records.push_back(OrderFields(o));
        return List(f, records);
    }
    case kTradeTrades: {
        std::vector<TradeFields> records;
        for (const Fill& t : a.fills) records.push_back(FillFields(t));
        return List(f, records);
    }
    case kTradeInsert:
        return Insert(a, f);
    case kTradeCancel:
        return Cancel(a, f);
    case kTradeMaxVolume: {
        const int i = FindTradeable(f.Get("code"));
        if (i < 0) return Refuse(f, kUnknownContract);
        double price = 0;
        ParseNumber(f.Get("price"), &price);
        const std::string sides = f.Get("direction"), offset = f.Get("offset");
        if (!OneOf(sides, "01")) return Refuse(f, kBadDirection);
        if (!offset.empty() && !OneOf(offset, "01234")) return Refuse(f, kBadOffset);
        const char direction = sides[0], hedge = FlagOr(f, "hedge", "123", '1');
        if (!hedge) return Refuse(f, kBadHedge);
        if (offset.empty() || offset == "0") {
            // Without a usable price, the current ask is taken. ParseNumber leaves the 0 in place
            // for an unreadable text, so that case comes here too.
            if (price <= 0) price = PriceOf(size_t(i), market.QuoteOf(size_t(i)).ask);
            const Product p = ProductOf(size_t(i));
            // The money one lot needs, by the formula Insert checks with. A price of 3500, a
            // multiple of 10, a rate of 0.1 and a commission of 5 give 3505; with 10000 available,
            // that allows 2 lots. A negative available amount counts as 0.
            const double each = price * Multiple(size_t(i)) * p.margin + p.commission;
            const double volume = each > 0 ? std::floor(std::max(0.0, Available(a)) / each) : 0;
            return Reply(f, {{"volume", std::to_string(int64_t(std::min(volume, 1e9)))}});
        }
        // For a close, the answer is the number of lots on the opposite side that no working order
        // holds: buying closes a short position, selling a long one.
        const char side = direction == '0' ? '3' : '2';
        const Position* p = FindPosition(a, size_t(i), side, hedge);
        const int closable = p ? p->today + p->older - p->frozenToday - p->frozenOlder : 0;
        return Reply(f, {{"volume", std::to_string(closable)}});
    }
    case kTradeSettlement: {
        const std::string date = f.Get("date"), kind = f.Get("kind");
        if (!kind.empty() && !OneOf(kind, "12")) return Refuse(f, "结算单类型不正确");
        const bool monthly = kind == "2";
        if (a.statements.empty()) return Refuse(f, kNoStatement);
        // The map is ordered by date, so its last entry is the latest statement. This comes before
        // the monthly branch, so a request without a date gets the latest day whichever kind it
        // names.
        if (date.empty()) return Reply(f, {{"date", a.statements.rbegin()->first}, {"text", a.statements.rbegin()->second}});
        if (monthly) {
            std::string text;
            // Year and month are the first six digits, so a full date and a bare month both select
            // the month. The days are joined in date order.
            for (const auto& [day, statement] : a.statements)
                if (day.compare(0, 6, date, 0, 6) == 0) text += statement + "\r\n";
            if (text.empty()) return Refuse(f, kNoStatement);
            return Reply(f, {{"date", date.substr(0, 6)}, {"text", text}});
        }
        auto it = a.statements.find(date);
        if (it == a.statements.end()) return Refuse(f, kNoStatement);
        // The layout of the asking library's trading system (a day kept
        // without it answers framed).
        const int layout = std::clamp(std::atoi(f.Get("layout").c_str()), 0, 3);
        const auto other = a.layouts.find(date);
        if (layout > 0 && other != a.layouts.end() && other->second.size() >= size_t(layout))
            return Reply(f, {{"date", it->first}, {"text", other->second[size_t(layout - 1)]}});
        return Reply(f, {{"date", it->first}, {"text", it->second}});
    }
    case kTradeConfirm:
        // Confirms up to the latest statement, whatever date the request may name. Without a
        // statement, the current trading day is noted.
        a.confirmed = a.statements.empty() ? DateText(a.tradingDay) : a.statements.rbegin()->first;
        return Reply(f, {{"date", a.confirmed}});
    case kTradePassword:
        return PasswordChange(a, f, results);
    case kTradeBanks:
        return List(f, {{{"bank", a.bank}, {"branch", "0001"}, {"name", a.bankName}, {"account", a.bankAccount}}});
    case kTradeBankBalance: {
        // The bank is compared first, because ChecksFor asks for no hashes when it differs and
        // there would be no results to look at.
        if (f.Get("bank") != a.bank) return Refuse(f, "银行不存在");
        if (results.right.size() < 2 || !results.right[0]) return Refuse(f, "资金密码错误");
        if (!results.right[1]) return Refuse(f, "银行密码错误");
        return Reply(f, {{"balance", Money(a.bankBalance)}});
    }
    case kTradeTransfer:
        return MoveMoney(a, f, results);
    case kTradeTransfers: {
        std::vector<TradeFields> records;
        for (const struct Transfer& t : a.transfers)
            records.push_back({{"date", t.date},
                               {"time", t.time},
                               {"serial", t.serial},
                               {"direction", t.direction},
                               {"bank", t.bank},
                               {"amount", Money(t.amount)}});
        return List(f, records);
    }
    case kTradeNotice:
        return Reply(f, {{"text", "澄岚期货演示交易系统通知：本系统仅供演示，委托按行情模拟撮合，资金与持仓均为模拟。"}});
    case kTradeInvestor: {
        // Compares dates as texts: a latest statement later than the confirmed date still needs
        // confirming. An account that has confirmed nothing holds an empty text, which sorts
        // before any date.
        const std::string latest = a.statements.empty() ? std::string() : a.statements.rbegin()->first;
        std::string text = "客户号：" + a.name + "\r\n客户名称：" + a.investor + "\r\n交易日：" + DateText(a.tradingDay) +
                           "\r\n开户银行：" + a.bankName + "\r\n";
        return Reply(f, {{"text", text},
                         {"confirmNeeded", !latest.empty() && latest > a.confirmed ? "1" : "0"},
                         {"confirmed", !latest.empty() && latest <= a.confirmed ? "1" : "0"}});
    }
    case kTradeCloseToday:
        return Reply(f, {{"value", CloseToday(f.Get("exchange")) ? "1" : "0"}});
    case kTradePositionDetail:
    case kTradeHistory:
    case kTradeStatistics:
    case kTradeMoneyHistory:
        return Report(a, f);
    default:
        return Refuse(f, "未知的请求");
    }
}

std::string DemoExchange::Login(Link& link, const TradeFrame& f, const PasswordChecks::Done& checked)
{
    const std::string name = f.Get("account");
    auto it = accounts.find(name);
    const bool right = !checked.right.empty() && checked.right[0];
    if (it == accounts.end() || !right || f.Get("password").empty()) return Refuse(f, kWrongLogin);
    link.account = name;
    const Account& a = it->second;
    std::string closeToday;
    for (const GeneratedExchange& e : market.Exchanges())
        if (CloseToday(e.code)) closeToday += (closeToday.empty() ? "" : ",") + e.code;
    return Reply(f, {{"account", a.name},
                     {"name", a.investor},
                     {"tradeDate", DateText(a.tradingDay)},
                     {"server", "0"},
                     {"system", "澄岚期货演示交易系统"},
                     {"short", "CLDEMO"},
                     // Where the client's own order references may start.
                     {"nextRef", std::to_string(a.nextRef)},
                     // The exchanges that close today's lots apart, so a
                     // client answers that question without asking.
                     {"closeToday", closeToday}});
}

std::string DemoExchange::PasswordChange(Account& a, const TradeFrame& f, const PasswordChecks::Done& checked)
{
    const std::string kind = f.Get("kind");
    if (kind != "0" && kind != "1") return Refuse(f, "密码类型不正确");
    const bool fund = kind == "1";
    // A reference to the hash that will be replaced. It is written after the last refusal, so a
    // failed change leaves the old password in force.
    std::string& hash = fund ? a.fundHash : a.passwordHash;
    if (checked.right.empty() || !checked.right[0]) return Refuse(f, "原密码错误");
    const std::string fresh = f.Get("new");
    if (fresh.empty() || fresh.size() > 47) return Refuse(f, "新密码不符合要求");
    // The new hash was made along with the check of the old password, as ChecksFor asked; it is
    // empty when hashing did not work.
    if (checked.made.empty()) return Refuse(f, "修改密码失败");
    hash = checked.made;
    return Reply(f, {{"kind", fund ? "1" : "0"}});
}

// --- the account page's reports ---

std::string DemoExchange::Report(Account& a, const TradeFrame& f)
{
    const std::string start = f.Get("start"), end = f.Get("end");
    // The position detail shows the present state and ignores the two dates; the other reports
    // need both. The test for eight digits is what makes the text comparison in the range check a
    // comparison of dates.
    const bool ranged = f.type != kTradePositionDetail;
    auto isDate = [](const std::string& d) {
        return d.size() == 8 && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (ranged && (!isDate(start) || !isDate(end))) return Refuse(f, "日期格式不正确");
    if (ranged && start > end) return Refuse(f, "起始日期应小于等于结束日期");
    auto within = [&](const std::string& date) { return date >= start && date <= end; };
    // Takes the letters of orders and of positions alike: '0' for buy and '2' for long give the
    // same word, so trades and holdings share the function.
    auto side = [](char direction) { return std::string(direction == '0' || direction == '2' ? "买" : "卖"); };
    auto hedgeWord = [](char hedge) { return std::string(hedge == '3' ? "保" : hedge == '2' ? "套" : "投"); };
    std::string text = "客户号：" + a.name + "  交易日：" + DateText(a.tradingDay) + "\r\n";
    if (ranged) text += "查询日期：" + start + " - " + end + "\r\n";
    text += "\r\n";
    int rows = 0;
    switch (f.type) {
    case kTradePositionDetail: {
        text += "持仓明细\r\n合约       交易所  买卖 投保 仓别 手数  开仓均价    持仓均价    最新价      浮动盈亏      保证金\r\n";
        for (const Position& p : a.positions) {
            const double last = PriceOf(p.instrument, LastPrice(p.instrument));
            const double multiple = Multiple(p.instrument);
            // The older lots are held at the last settlement price, today's at their open.
            const struct {
                const char* word;
                int lots;
                double open, hold;
            } parts[] = {{"昨仓", p.older, p.OlderOpen(), p.OlderHold()}, {"今仓", p.today, p.TodayOpen(), p.TodayOpen()}};
            for (const auto& part : parts) {
                if (part.lots <= 0) continue;
                const double value = last * part.lots;
                // A long part gains when its value is above what it is held at, a short part when
                // it is below. The hold amount is already summed over the lots, so just the
                // multiple is still missing.
                const double profit = (p.direction == '2' ? value - part.hold : part.hold - value) * multiple;
                const double held = value * multiple * ProductOf(p.instrument).margin;
                text += Padded(p.code, 11) + Padded(p.exchange, 8) + Padded(side(p.direction), 5) +
                        Padded(hedgeWord(p.hedge), 5) + Padded(part.word, 5) + Padded(std::to_string(part.lots), 6) +
                        Padded(Money(part.open / part.lots), 12) + Padded(Money(part.hold / part.lots), 12) +
                        Padded(Money(last), 12) + Padded(Money(profit), 14) + Money(held) + "\r\n";
                ++rows;
            }
        }
        break;
    }
    case kTradeHistory:
        text += "历史成交\r\n成交日期 成交时间 合约       交易所  买卖 开平 成交价      手数  手续费    平仓盈亏    成交编号\r\n";
        // The settled days come first and the current day after them. KeepHistory adds each day at
        // the end, so the rows follow in date order without sorting.
        for (const std::vector<Fill>* fills : {&a.pastFills, &a.fills})
            for (const Fill& t : *fills) {
                if (!within(t.date)) continue;
                text += t.date + " " + Padded(t.time, 9) + Padded(t.code, 11) + Padded(t.exchange, 8) +
                        Padded(side(t.direction), 5) + Padded(t.offset == '0' ? "开" : "平", 5) +
                        Padded(Money(t.price), 12) + Padded(std::to_string(t.volume), 6) +
                        Padded(Money(t.commission), 10) + Padded(Money(t.closeProfit), 12) + t.tradeId + "\r\n";
                ++rows;
            }
        break;
    case kTradeStatistics: {
        // By contract, in code order: lots bought and sold, turnover, fees
        // and the profit of the closes.
        struct Sums {
            int bought = 0, sold = 0;
            double turnover = 0, commission = 0, closeProfit = 0;
        };
        std::map<std::string, Sums> byCode;
        Sums all;
        for (const std::vector<Fill>* fills : {&a.pastFills, &a.fills})
            for (const Fill& t : *fills) {
                if (!within(t.date)) continue;
                const int i = market.FindByCodes(t.exchange, t.code);
                // A contract the market no longer has is counted with a multiple of 1, so an old
                // trade still appears in the sums.
                const double turnover = t.price * t.volume * (i >= 0 ? Multiple(size_t(i)) : 1);
                // Each trade is added to its contract and to the total in the same pass, which
                // keeps the last row equal to the sum of the rows above it.
                for (Sums* s : {&byCode[t.code], &all}) {
                    (t.direction == '0' ? s->bought : s->sold) += t.volume;
                    s->turnover += turnover;
                    s->commission += t.commission;
                    s->closeProfit += t.closeProfit;
                }
            }
        text += "交易统计\r\n合约       买入手数 卖出手数 成交金额        手续费      平仓盈亏\r\n";
        auto row = [&](const std::string& name, const Sums& s) {
            return Padded(name, 11) + Padded(std::to_string(s.bought), 9) + Padded(std::to_string(s.sold), 9) +
                   Padded(Money(s.turnover), 16) + Padded(Money(s.commission), 12) + Money(s.closeProfit) + "\r\n";
        };
        for (const auto& [code, sums] : byCode) {
            text += row(code, sums);
            ++rows;
        }
        text += row("合计", all);
        break;
    }
    default: {  // kTradeMoneyHistory
        double in = 0, out = 0;
        text += "出入金\r\n日期     时间     流水号  方向 金额\r\n";
        for (const std::vector<Transfer>* transfers : {&a.pastTransfers, &a.transfers})
            for (const struct Transfer& t : *transfers) {
                if (!within(t.date)) continue;
                const bool deposit = t.direction == "in";
                (deposit ? in : out) += t.amount;
                text += t.date + " " + Padded(t.time, 9) + Padded(t.serial, 8) + (deposit ? "入金 " : "出金 ") +
                        Money(t.amount) + "\r\n";
                ++rows;
            }
        text += "入金合计：" + Money(in) + "  出金合计：" + Money(out) + "\r\n";
        break;
    }
    }
    text += "共 " + std::to_string(rows) + " 条\r\n";
    return Reply(f, {{"text", text}, {"available", Money(Available(a))}, {"balance", Money(Balance(a))}});
}

// Moves money between the bank and the trading account. Bank, passwords, amount, direction and
// funds are checked before either balance changes, and each accepted transfer is recorded for the
// day's statement.
std::string DemoExchange::MoveMoney(Account& a, const TradeFrame& f, const PasswordChecks::Done& checked)
{
    if (f.Get("bank") != a.bank) return Refuse(f, "银行不存在");
    if (checked.right.size() < 2 || !checked.right[0]) return Refuse(f, "资金密码错误");
    if (!checked.right[1]) return Refuse(f, "银行密码错误");
    double amount = 0;
    if (!ParseNumber(f.Get("amount"), &amount) || amount <= 0 || amount > 1e12) return Refuse(f, "转账金额不正确");
    // Rounded to cents before the balances are compared, so the amount checked is the amount
    // moved. The small allowance in the comparisons accepts a transfer of the full balance despite
    // rounding in the sums.
    amount = std::round(amount * 100) / 100;
    const bool in = f.Get("direction") == "in";
    if (!in && f.Get("direction") != "out") return Refuse(f, "转账方向不正确");
    if (in && amount > a.bankBalance + 1e-9) return Refuse(f, "银行余额不足");
    // Money can leave up to the available amount, which already takes off margin and the funds
    // frozen by orders, so a withdrawal cannot use what they hold.
    if (!in && amount > Available(a) + 1e-9) return Refuse(f, "可取资金不足");
    if (in) {
        a.bankBalance -= amount;
        a.deposit += amount;
    } else {
        a.bankBalance += amount;
        a.withdraw += amount;
    }
    struct Transfer t;
    t.date = DateText(a.tradingDay);
    t.time = Now("time");
    char serial[16];
    // The serial numbers run on for each account and their counter is kept in the state file, so a
    // restart does not begin again at the first one.
    std::snprintf(serial, sizeof serial, "%06u", a.nextSerial++);
    t.serial = serial;
    t.direction = in ? "in" : "out";
    t.bank = a.bank;
    t.amount = amount;
    a.transfers.push_back(t);
    return Reply(f, {{"serial", t.serial}, {"amount", Money(amount)}});
}

// Checks everything about an order before it changes anything: up to the point where lots are
// frozen, a refusal leaves account, counters and positions as they were. Then the order is
// numbered, recorded and announced, and it fills at once as far as it crosses the book. What is
// left waits for Step.
std::string DemoExchange::Insert(Account& a, const TradeFrame& f)
{
    // A client may number its orders itself (so it knows the reference
    // before the answer); a number in use is refused, never a second order.
    const std::string given = f.Get("ref");
    uint32_t givenNumber = 0;
    if (!given.empty()) {
        // Nine digits at most, so the number fits the counter type and stoul cannot fail. Other
        // texts and plain zero end as 0 and are refused.
        const bool digits = given.size() <= 9 && given.find_first_not_of("0123456789") == std::string::npos;
        givenNumber = digits ? uint32_t(std::stoul(given)) : 0;
        if (givenNumber == 0) return Refuse(f, "报单引用不正确");
        for (const Order& o : a.orders)
            if (o.ref == given) return Refuse(f, "报单引用重复");
    }
    const int found = FindTradeable(f.Get("code"));
    if (found < 0) return Refuse(f, kUnknownContract);
    const size_t i = size_t(found);
    const GeneratedInstrument& s = market.Instruments()[i];
    const std::string exchangeCode = market.Exchanges()[s.exchange].code;
    if (!f.Get("exchange").empty() && f.Get("exchange") != exchangeCode) return Refuse(f, kUnknownContract);
    int volume = 0;
    if (!ParseCount(f.Get("volume"), &volume) || volume < 1) return Refuse(f, kBadVolume);
    const std::string direction = f.Get("direction"), offset = f.Get("offset");
    if (!OneOf(direction, "01")) return Refuse(f, kBadDirection);
    if (!OneOf(offset, "01234")) return Refuse(f, kBadOffset);
    // Left out, the hedge flag is speculation and the price a limit.
    const char hedge = FlagOr(f, "hedge", "123", '1'), priceType = FlagOr(f, "priceType", "123", '2');
    if (!hedge) return Refuse(f, kBadHedge);
    if (!priceType) return Refuse(f, kBadPriceType);
    // Any price and best price both take the best price on the other side.
    const bool atBest = priceType != '2';
    double price = 0;
    if (!atBest) {
        if (!ParseNumber(f.Get("price"), &price) || price <= 0) return Refuse(f, kBadPrice);
        // Counts the price in ticks, which must come out whole. With a divisor of 10 and a tick of
        // 5, 3500.5 is 35005 units or 7001 ticks and passes; 3500.3 gives 7000.6 and is refused.
        // The allowance covers the rounding of decimal fractions.
        const double ticks = price * s.divisor / s.tick;
        if (std::fabs(ticks - std::round(ticks)) > 1e-6) return Refuse(f, kBadPrice);
        int32_t up, down;
        Limits(i, &up, &down);
        const int32_t value = int32_t(std::lround(price * s.divisor));
        if (value > up || value < down) return Refuse(f, kOutsideLimits);
    }
    // Asked after the checks of the fields, so a faulty order is told its own fault even when the
    // exchange is closed.
    if (!Trading(i)) return Refuse(f, kNotTradingTime);
    // One quote serves the price of an order at best, the test for crossing and the volume of the
    // fill, so the three agree with each other.
    const GeneratedMarket::QuoteNow q = market.QuoteOf(i);
    Order o;
    o.account = a.name;
    o.instrument = i;
    o.code = s.code;
    o.exchange = exchangeCode;
    o.volume = volume;
    o.direction = direction[0];
    o.offset = offset[0];
    o.hedge = hedge;
    o.priceType = priceType;
    o.price = atBest ? PriceOf(i, o.direction == '0' ? q.ask : q.bid) : price;
    o.remark = f.Get("remark").substr(0, 63);
    const Product product = ProductOf(i);
    if (o.offset == '0') {
        // Margin and commission for the full volume at the order's price: 2 lots at 3500 with a
        // multiple of 10, a rate of 0.1 and a commission of 5 need 7010. Available already leaves
        // out what earlier orders have frozen.
        const double need = (o.price * Multiple(i) * product.margin + product.commission) * volume;
        if (need > Available(a) + 1e-9) return Refuse(f, kNoFunds);
    } else {
        // A buy closes short lots, a sell long ones. Where today's lots are
        // closed apart, "close today" takes today's and any other close the
        // older ones; elsewhere a close takes older lots first.
        Position* p = FindPosition(a, i, o.direction == '0' ? '3' : '2', o.hedge);
        // Lots held by other closing orders are taken off first, so two orders cannot close the
        // same lot. Without a position both counts are 0.
        const int today = p ? p->today - p->frozenToday : 0, older = p ? p->older - p->frozenOlder : 0;
        if (CloseToday(exchangeCode)) {
            if ((o.offset == '3' ? today : older) < volume) return Refuse(f, kOverClosable);
            (o.offset == '3' ? o.heldToday : o.heldOlder) = volume;
        } else {
            if (today + older < volume) return Refuse(f, kOverClosable);
            // With 3 older and 4 of today's lots free, a close of 5 holds 3 older ones and 2 of
            // today's.
            o.heldOlder = std::min(older, volume);
            o.heldToday = volume - o.heldOlder;
        }
        // The pointer is set here: without a position no lots are free, and a volume of at least 1
        // has been refused above. The order remembers its share so that EndOrder can give it back.
        p->frozenToday += o.heldToday;
        p->frozenOlder += o.heldOlder;
    }
    if (givenNumber) {
        o.ref = given;
        // The account's own numbering jumps past the number a client chose: after 41 the next own
        // reference is at least 42, so it does not meet one already given.
        a.nextRef = std::max(a.nextRef, givenNumber + 1);
    } else {
        o.ref = std::to_string(a.nextRef++);
    }
    o.insertTime = Now("time");
    o.request = '3';
    if (withholdNext) {
        // Accepted by the broker and never passed on: no exchange number,
        // a state the market does not match, until it is cancelled.
        withholdNext = false;
        // Step leaves this status alone, so the order does not fill, but Working includes it: it
        // can be cancelled by its reference, keeps its funds or lots held, and ends with the day.
        o.status = 'a';
        o.text = "已提交";
        a.orders.push_back(o);
        Announce(a, EncodeTradeFrame({kTradeOrderPush, 0, OrderFields(a.orders.back())}));
        return Reply(f, {{"ref", o.ref}, {"sysId", ""}});
    }
    char sys[16];
    std::snprintf(sys, sizeof sys, "%08u", nextSysId++);
    o.sysId = sys;
    o.status = '3';
    o.text = "未成交";
    a.orders.push_back(o);
    // Made before the fill, so the answer carries just the two numbers. What happens to the order
    // reaches the client through the pushes that follow.
    const std::string reply = Reply(f, {{"ref", o.ref}, {"sysId", o.sysId}});
    // A reference to the stored order, since the fill has to change that one and not the local
    // copy. It stays valid because neither FillOrder nor EndOrder adds to the list of orders.
    Order& placed = a.orders.back();
    Announce(a, EncodeTradeFrame({kTradeOrderPush, 0, OrderFields(placed)}));
    // An order that crosses the best price fills at once, as far as the
    // first level of the book goes.
    const bool buy = placed.direction == '0';
    const int32_t best = buy ? q.ask : q.bid;
    const double bestPrice = PriceOf(i, best);
    if (atBest || (buy ? bestPrice <= placed.price + 1e-9 : bestPrice >= placed.price - 1e-9)) {
        // The fill takes the price of the book and not the limit. A buy of 5 limited to 3505
        // against 2 lots offered at 3500 fills 2 at 3500, and the other 3 wait. At least one lot
        // is assumed at the best price.
        const int depth = int(std::max<uint32_t>(1, buy ? q.askVolume : q.bidVolume));
        FillOrder(a, placed, std::min(depth, placed.volume), bestPrice);
    }
    // An order at best does not wait in the book: what the first level could not fill is cancelled
    // at once.
    if (atBest && placed.traded < placed.volume)
        EndOrder(a, placed, '5', priceType == '1' ? "市价剩余已撤单" : "最优价剩余已撤单");
    return reply;
}

std::string DemoExchange::Cancel(Account& a, const TradeFrame& f)
{
    const std::string ref = f.Get("ref"), sysId = f.Get("sysId");
    for (Order& o : a.orders) {
        // Either number is enough to find the order, and an empty one matches nothing. The latter
        // matters for a withheld order, whose exchange number is empty.
        if ((ref.empty() || o.ref != ref) && (sysId.empty() || o.sysId != sysId)) continue;
        if (!Working(o)) return Refuse(f, "委托已成交或已撤销，不能撤单");
        if (!Trading(o.instrument)) return Refuse(f, kNotTradingTime);
        const std::string reply = Reply(f, {{"ref", o.ref}});
        EndOrder(a, o, '5', "已撤单");
        return reply;
    }
    return Refuse(f, "委托不存在");
}

// Ends an order before it is fully filled, leaving what it traded untouched. The money an opening
// order had frozen needs no step of its own: FrozenMargin no longer counts the order once its
// status changes.
void DemoExchange::EndOrder(Account& a, Order& o, char status, const std::string& text)
{
    // Lots a close order still held go back to the position.
    if (Position* p = FindPosition(a, o.instrument, o.direction == '0' ? '3' : '2', o.hedge)) {
        p->frozenToday -= std::min(p->frozenToday, o.heldToday);
        p->frozenOlder -= std::min(p->frozenOlder, o.heldOlder);
    }
    // Cleared so that the lots are given back once, even if the order were ended again. For an
    // opening order both are 0 and the position is not changed.
    o.heldToday = o.heldOlder = 0;
    o.status = status;
    o.text = text;
    if (status == '5') o.cancelTime = Now("time");
    Announce(a, EncodeTradeFrame({kTradeOrderPush, 0, OrderFields(o)}));
}

// Books a fill of part or all of an order: position, commission, closing profit, order status and
// the two pushes. Insert, Step and SettlePastDays all come through here. The caller answers for
// the volume being no more than the order has left.
void DemoExchange::FillOrder(Account& a, Order& o, int volume, double price)
{
    if (volume <= 0) return;
    const size_t i = o.instrument;
    const Product product = ProductOf(i);
    Fill t;
    char id[24];
    std::snprintf(id, sizeof id, "%08u", a.nextTrade++);
    t.tradeId = id;
    t.ref = o.ref;
    t.sysId = o.sysId;
    t.code = o.code;
    t.exchange = o.exchange;
    t.direction = o.direction;
    t.offset = o.offset;
    t.hedge = o.hedge;
    t.price = price;
    t.volume = volume;
    t.time = Now("time");
    t.date = DateText(a.tradingDay);
    t.commission = product.commission * volume;
    if (o.offset == '0') {
        Position& p = PositionFor(a, i, o.direction == '0' ? '2' : '3', o.hedge);
        p.today += volume;
        // Lots opened one after the other at the same price are merged. Their date is the same as
        // well, so nothing the statements show is lost.
        if (!p.todayLots.empty() && p.todayLots.back().price == price) p.todayLots.back().volume += volume;
        else p.todayLots.push_back({t.date, price, volume});
    } else {
        Position& p = PositionFor(a, i, o.direction == '0' ? '3' : '2', o.hedge);
        // The part the order holds: older lots first where it holds them
        // (a close that names neither part, where the exchange does not
        // keep them apart), then today's; first in, first out within each.
        const int fromOlder = std::min({volume, o.heldOlder, p.older});
        const int fromToday = std::min(volume - fromOlder, p.today);
        TakeLots(p, true, fromOlder, t);
        TakeLots(p, false, fromToday, t);
        // The lots are gone from the position, so they must no longer be counted as frozen,
        // neither there nor in the order. The limits keep the counts from going below 0, which
        // matters for the replayed orders of SettlePastDays, as these freeze nothing.
        p.frozenOlder -= std::min(p.frozenOlder, fromOlder);
        o.heldOlder -= fromOlder;
        p.frozenToday -= std::min(p.frozenToday, fromToday);
        o.heldToday -= std::min(o.heldToday, fromToday);
        // The profit of the fill is the sum over the lots it closed, so the statement's close rows
        // add up to the amount in the trade row.
        for (const Closed& c : t.closed) t.closeProfit += c.profit;
        a.closeProfit += t.closeProfit;
    }
    a.commission += t.commission;
    o.traded += volume;
    o.tradeId = t.tradeId;
    o.status = o.traded >= o.volume ? '0' : '1';
    o.text = o.traded >= o.volume ? "全部成交" : "部分成交";
    a.fills.push_back(t);
    Announce(a, EncodeTradeFrame({kTradeOrderPush, 0, OrderFields(o)}));
    Announce(a, EncodeTradeFrame({kTradeTradePush, 0, FillFields(t)}));
}

// Takes lots from the front, oldest first, and notes for each what was closed and with which
// profit. It also lowers the matching lot count of the position, which must stay equal to the sum
// of its lots.
void DemoExchange::TakeLots(Position& p, bool older, int n, Fill& t)
{
    std::vector<Lot>& lots = older ? p.olderLots : p.todayLots;
    const double multiple = Multiple(p.instrument);
    while (n > 0 && !lots.empty()) {
        Lot& lot = lots.front();
        Closed c;
        c.openDate = lot.date;
        c.openPrice = lot.price;
        // A lot held overnight was marked to the last settlement then: its
        // profit up to that price is in the balance already.
        c.prevSettle = older ? p.settle : lot.price;
        c.volume = std::min(n, lot.volume);
        // For an older lot opened at 3400, settled at 3500 and sold at 3520, 2 lots with a
        // multiple of 10 give 400 and not 2400: the first 100 points were credited by earlier
        // settlements.
        c.profit = (p.direction == '2' ? t.price - c.prevSettle : c.prevSettle - t.price) * c.volume * multiple;
        t.closed.push_back(c);
        lot.volume -= c.volume;
        n -= c.volume;
        (older ? p.older : p.today) -= c.volume;
        if (lot.volume == 0) lots.erase(lots.begin());
    }
}

// Moves the exchange on by one beat, in a fixed order: exchange states first, since the matching
// reads them, then the waiting orders, then the change of day, so that the last fills still belong
// to the day being settled.
void DemoExchange::Step()
{
    bool changed = false;
    // Exchanges opening and closing, announced to every link logged in.
    for (size_t e = 0; e < lastState.size(); ++e) {
        if (market.Exchanges()[e].kind != 1) continue;
        auto forced = forcedState.find(e);
        const uint8_t state = forced != forcedState.end() ? uint8_t(forced->second) : market.StateOf(e);
        const bool was = lastState[e] == 2, is = state == 2;
        lastState[e] = state;
        // Just a change between open and not open is announced. Moves between two states that are
        // both closed are stored without a push.
        if (was == is) continue;
        const std::string frame = EncodeTradeFrame(
            {kTradeStatePush, 0, {{"exchange", market.Exchanges()[e].code}, {"index", std::to_string(e)},
                                  {"state", is ? "1" : "2"}}});
        for (auto& [id, link] : links) {
            (void)id;
            if (!link.account.empty()) link.pushed += frame;
        }
    }
    // The resting orders against the walk: a buy fills once the last price
    // comes down to its limit, a sell once it comes up, by the volume traded
    // since the last step (or the first level of the book when the price
    // was moved by hand). Each instrument's quote is read once a step.
    ++stepNumber;
    for (auto& [name, a] : accounts) {
        (void)name;
        for (Order& o : a.orders) {
            if (o.status != '1' && o.status != '3') continue;
            const size_t i = o.instrument;
            // Uses the state noted at the top of this step, which includes one held by Control.
            if (lastState[market.Instruments()[i].exchange] != 2) continue;
            Watch& w = watched[i];
            // The first order on an instrument reads the quote, and later orders in the same step
            // share it, across accounts. The traded volume is shared as well, so what one order
            // takes is taken off for the next.
            if (w.step != stepNumber) {
                const GeneratedMarket::QuoteNow q = market.QuoteOf(i);
                // The volume since the last step, when this instrument was looked at then.
                const double step = w.step + 1 == stepNumber && q.volume >= w.volume ? q.volume - w.volume : 0;
                w = {stepNumber, q.volume, step, q};
            }
            const double last = PriceOf(i, w.quote.last);
            const bool buy = o.direction == '0';
            // Passes over an order whose limit the last price has not reached. The small allowance
            // lets a price equal to the limit count as reached.
            if (buy ? last > o.price + 1e-9 : last < o.price - 1e-9) continue;
            double room = w.room;
            if (room <= 0) room = double(buy ? w.quote.askVolume : w.quote.bidVolume);
            // With 5 lots left and 3 traded since the last step, 3 are filled. At least one lot
            // fills once the price is reached, so an order cannot be stuck on a quote without
            // volume.
            const int volume = int(std::min<double>(o.volume - o.traded, std::max(1.0, room)));
            // A waiting order fills at its own limit, even if the last price went beyond it; the
            // better price is given just to orders that cross on arrival.
            FillOrder(a, o, volume, o.price);
            if (w.room > 0) w.room = std::max(0.0, w.room - volume);
            changed = true;
        }
    }
    // A finished trading day is settled.
    const int64_t today = market.TradingDateOf(0);
    for (auto& [name, a] : accounts) {
        (void)name;
        if (today > a.tradingDay) {
            Settle(a);
            a.tradingDay = today;
            changed = true;
        }
    }
    if (changed) SaveState();
}

// Carries out one line of commands that steer the simulation. An empty answer means it was done,
// any other text says what was wrong. Drop is reported through the flag, so the caller has to act
// on it.
std::string DemoExchange::Control(const std::string& line, bool* drop)
{
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "price") {
        std::string code, value;
        in >> code >> value;
        const int i = market.FindByCodes("", code);
        double price = 0;
        if (i < 0) return "price: no instrument " + code;
        if (!ParseNumber(value, &price) || price < 0) return "price: not a price: " + value;
        // The price is turned into the market's whole-number units with the instrument's divisor,
        // the reverse of PriceOf.
        market.HoldPrice(size_t(i), int32_t(std::lround(price * market.Instruments()[size_t(i)].divisor)));
        return {};
    }
    if (verb == "fail") {
        std::string call, text;
        in >> call;
        std::getline(in, text);
        // Removes the blank after the call's name. With nothing but blanks left, the search finds
        // no position and the whole text is erased, which selects the default message below.
        text.erase(0, text.find_first_not_of(' '));
        bool known = false;
        for (const char* name : kFrameNames) known = known || (call == name && *name);
        if (!known) return "fail: no call " + call;
        // One text is kept for each call: a second command for the same call replaces the first.
        // The next request of that kind uses it up, from whichever link it comes.
        failNext[call] = text.empty() ? "交易系统错误" : text;
        return {};
    }
    if (verb == "withhold") {
        withholdNext = true;
        return {};
    }
    if (verb == "drop") {
        *drop = true;
        return {};
    }
    if (verb == "open" || verb == "close" || verb == "auto") {
        // Held open or closed until "auto" gives the exchange back to its clock.
        std::string code;
        in >> code;
        const auto& exchanges = market.Exchanges();
        for (size_t e = 0; e < exchanges.size(); ++e)
            if (exchanges[e].code == code && exchanges[e].kind == 1) {
                if (verb == "auto") forcedState.erase(e);
                else forcedState[e] = verb == "open" ? 2 : 1;
                return {};
            }
        return verb + ": no trading exchange " + code;
    }
    if (verb == "push") {
        // A record pushed to an account's links as it is given: an order
        // return or a trade return with the fields as key=value words, or
        // the refusal of an accepted order with its text.
        std::string account, kind;
        in >> account >> kind;
        const auto a = accounts.find(account);
        if (a == accounts.end()) return "push: no account " + account;
        const uint16_t type = kind == "order" ? kTradeOrderPush : kind == "trade" ? kTradeTradePush
                              : kind == "refusal"                               ? kTradeRefusalPush
                                                                                : 0;
        if (!type) return "push: no record kind " + kind;
        TradeFields fields;
        if (type == kTradeRefusalPush) {
            // The refusal's text is the rest of the line, blanks and all.
            std::string text;
            std::getline(in, text);
            text.erase(0, text.find_first_not_of(' '));
            fields.emplace_back("text", GbkText(text));
        }
        for (std::string word; type != kTradeRefusalPush && in >> word;) {
            const size_t eq = word.find('=');
            if (eq == std::string::npos) return "push: not key=value: " + word;
            fields.emplace_back(word.substr(0, eq), GbkText(word.substr(eq + 1)));
        }
        // Goes to the account's links and nowhere else: the stored orders and trades are not
        // changed by a pushed record.
        Announce(a->second, EncodeTradeFrame({type, 0, fields}));
        return {};
    }
    if (verb == "settle") {
        for (auto& [name, a] : accounts) {
            (void)name;
            Settle(a);
            // Each account moves on from its own day to the next trading date, which can be ahead
            // of the market's. Step does not settle it again until the market's date has passed
            // that day.
            a.tradingDay = GeneratedMarket::NextTradingDate(a.tradingDay);
        }
        SaveState();
        return {};
    }
    return "unknown control line: " + line;
}

// --- settlement ---

void DemoExchange::Settle(Account& a)
{
    // Working orders end with the day.
    for (Order& o : a.orders)
        if (Working(o)) EndOrder(a, o, '5', "收盘撤单");
    // Worked out once, before the lots are marked to the new price, and used for both the
    // statement and the balance. Reading the price again in between could make the two differ.
    const double profit = PositionProfit(a);
    // A day with neither trades nor money moved has no statement.
    if (!a.fills.empty() || !a.transfers.empty()) {
        std::vector<std::string> texts = Statements(a, profit);
        a.statements[DateText(a.tradingDay)] = texts[0];
        // The first text is the framed one and stays in the statements; the other three keep their
        // order, so Handle can pick them by number.
        a.layouts[DateText(a.tradingDay)].assign(texts.begin() + 1, texts.end());
    }
    // Marked to the settlement price: the day's profit goes into the balance
    // and every lot is held at that price from now on.
    a.preBalance = a.preBalance + a.deposit - a.withdraw + a.closeProfit + profit - a.commission;
    // These sums now sit in the opening balance. Left standing, Balance would count them a second
    // time.
    a.deposit = a.withdraw = a.closeProfit = a.commission = 0;
    for (Position& p : a.positions) {
        // One settlement price serves all older lots of the position, which is right because
        // today's lots join them in the same pass. The lots keep their own open prices, which the
        // statements and the detail report still show.
        p.settle = PriceOf(p.instrument, LastPrice(p.instrument));
        p.older += p.today;
        p.olderLots.insert(p.olderLots.end(), p.todayLots.begin(), p.todayLots.end());
        p.today = 0;
        p.todayLots.clear();
        // The working orders were ended at the start, so no lot can be held by one any more.
        p.frozenToday = p.frozenOlder = 0;
    }
    std::erase_if(a.positions, [](const Position& p) { return p.today + p.older == 0; });
    a.orders.clear();
    KeepHistory(a);
}

// Moves the day's trades and transfers to the end of the history. It has to come after the
// statement is written, since that is made from the day's lists.
void DemoExchange::KeepHistory(Account& a)
{
    a.pastFills.insert(a.pastFills.end(), a.fills.begin(), a.fills.end());
    a.pastTransfers.insert(a.pastTransfers.end(), a.transfers.begin(), a.transfers.end());
    a.fills.clear();
    a.transfers.clear();
}

// Gives a new account a history by replaying trading days through FillOrder and Settle, the paths
// a live day takes, so balances, lots and statements fit together. The account's trading day is
// set back for each replayed day and restored at the end.
void DemoExchange::SettlePastDays(Account& a, int days)
{
    const int64_t current = a.tradingDay;
    std::vector<int64_t> dates;
    // Steps backwards from the current day and puts each date in front, so the oldest day comes
    // first. Settlement needs that order, because each day starts from the balance of the one
    // before.
    for (int64_t d = current; int(dates.size()) < days;) {
        d = GeneratedMarket::PreviousTradingDate(d);
        dates.insert(dates.begin(), d);
    }
    // Every choice follows from the market's seed and the account's name.
    uint64_t state = Mix(market.Seed());
    for (char c : a.name) state = Mix(state ^ uint8_t(c));
    // Each draw mixes the state on, so the same seed, name and market give the same choices on
    // each start. An added or removed draw changes the choices after it. An empty range gives 0
    // without a division.
    auto draw = [&state](size_t n) {
        state = Mix(state);
        return n ? size_t(state % n) : size_t(0);
    };
    // A few futures of different products, among those [TradeProducts]
    // names when it names any.
    std::vector<size_t> candidates;
    for (size_t i = 0; i < market.Instruments().size(); ++i)
        if (Tradeable(i) && market.Instruments()[i].underlying < 0 && (products.empty() || products.count(ProductCode(i))))
            candidates.push_back(i);
    std::vector<size_t> chosen;
    std::set<std::string> taken;
    // The number of tries is bounded because the market may have fewer than three products, and
    // the loop would then never reach its goal.
    for (int k = 0; k < 64 && chosen.size() < 3 && !candidates.empty(); ++k) {
        const size_t i = candidates[draw(candidates.size())];
        if (taken.insert(ProductCode(i)).second) chosen.push_back(i);
    }
    if (chosen.empty()) return;

    for (const int64_t date : dates) {
        a.tradingDay = date;
        pastCloses.clear();
        std::vector<GeneratedMarket::PastDay> paths;
        for (const size_t i : chosen) {
            paths.push_back(market.PastDayOf(i, date));
            // LastPrice reads this while the day is replayed, so margin checks and the settlement
            // use that day's close.
            if (paths.back().day.trades) pastCloses[i] = paths.back().day.close;
        }
        // Two to four trades at the closes of minutes of the day, in order.
        struct Planned {
            LocalTime at;
            int32_t price;
            size_t pick;
        };
        std::vector<Planned> plan;
        // The count is drawn once, before the picks. A pick without minutes still uses up one of
        // the turns, so a day can have fewer trades.
        for (size_t k = 0, count = 2 + draw(3); k < count; ++k) {
            const size_t pick = draw(chosen.size());
            const auto& minutes = paths[pick].minuteCloses;
            if (minutes.empty()) continue;
            const auto& [at, price] = minutes[draw(minutes.size())];
            plan.push_back({at, price, pick});
        }
        // A stable sort keeps trades of the same minute in the order they were drawn, so the
        // history comes out the same on each start.
        std::stable_sort(plan.begin(), plan.end(), [](const Planned& x, const Planned& y) { return x.at < y.at; });
        for (const Planned& step : plan) {
            const size_t i = chosen[step.pick];
            const GeneratedInstrument& s = market.Instruments()[i];
            Order o;
            o.account = a.name;
            o.instrument = i;
            o.code = s.code;
            o.exchange = market.Exchanges()[s.exchange].code;
            o.price = PriceOf(i, step.price);
            Position* held = nullptr;
            for (const char side : {'2', '3'})
                if (Position* p = FindPosition(a, i, side, '1'); p && p->today + p->older > 0) held = p;
            // A contract held is more often closed (in part) than added to.
            if (held && draw(3) != 0) {
                o.direction = held->direction == '2' ? '1' : '0';
                // Where today's lots are closed apart, one order names one part: today's with '3'
                // if there are no older lots, otherwise the older ones with '1'. The volume is
                // drawn from that part, so it cannot be more than is held.
                if (CloseToday(o.exchange) && !held->older) {
                    o.offset = '3';
                    o.heldToday = o.volume = 1 + int(draw(size_t(held->today)));
                } else if (CloseToday(o.exchange)) {
                    o.offset = '1';
                    o.heldOlder = o.volume = 1 + int(draw(size_t(held->older)));
                } else {
                    o.offset = '1';
                    o.volume = 1 + int(draw(size_t(held->today + held->older)));
                    // Elsewhere a close takes older lots first, split the same way as in Insert.
                    o.heldOlder = std::min(held->older, o.volume);
                    o.heldToday = o.volume - o.heldOlder;
                }
            } else {
                o.direction = held ? (held->direction == '2' ? '0' : '1') : draw(2) ? '0' : '1';
                o.offset = '0';
                o.volume = 1 + int(draw(3));
                const Product product = ProductOf(i);
                // A trade the account could not pay for is left out, as Insert would refuse it.
                // The draws it used are spent, so the later choices stay the same.
                if ((o.price * Multiple(i) * product.margin + product.commission) * o.volume > Available(a)) continue;
            }
            o.ref = std::to_string(a.nextRef++);
            char sys[16];
            std::snprintf(sys, sizeof sys, "%08u", nextSysId++);
            o.sysId = sys;
            // The order goes straight to the fill and is not added to the list of orders. Its
            // volume fills whole, at the close of the chosen minute.
            FillOrder(a, o, o.volume, o.price);
            const MarketClock c = MarketClock::FromLocal(step.at);
            char time[16];
            std::snprintf(time, sizeof time, "%02d:%02d:%02d", c.hour, c.minute, c.second);
            // FillOrder stamps the present market time, so the trade is given the time of its
            // minute afterwards, before Settle puts it into the statement.
            a.fills.back().time = time;
        }
        Settle(a);
    }
    pastCloses.clear();
    a.tradingDay = current;
    // Those days' statements were confirmed on the days after them.
    if (!a.statements.empty()) a.confirmed = a.statements.rbegin()->first;
}

std::vector<std::string> DemoExchange::Statements(Account& a, double positionProfit)
{
    // The day's figures, then the statement in each trading system's
    // layout: framed (kind 0: tables with "|" between columns, sums on
    // labelled lines), dated-row (1: blank-separated rows that begin with a
    // date), ledger (2: blank-separated columns under "客户帐单_" headings)
    // and floating (3 and above: the ledger's kind of statement marked
    // "交易结算单（浮动）" with labelled funds).
    const std::string date = DateText(a.tradingDay);
    const std::string investor = a.investor.empty() ? "-" : a.investor;
    double depositIn = 0, depositOut = 0, fees = 0, closeProfit = 0, margin = 0;
    // Money in and out are kept apart because two of the layouts show both; the others show the
    // difference.
    for (const struct Transfer& t : a.transfers) (t.direction == "in" ? depositIn : depositOut) += t.amount;
    const double deposit = depositIn - depositOut;
    std::string trades, closes, positions;
    std::string datedTrades, datedCloses, datedPositions;
    std::string ledgerTrades, ledgerCloses, ledgerPositions;
    std::string floatingTrades, floatingCloses;
    int tradeCount = 0, closeCount = 0, positionCount = 0;
    auto word = [](const std::string& s) { return s.empty() ? std::string("-") : s; };
    for (const Fill& t : a.fills) {
        const GeneratedInstrument& s = market.Instruments()[size_t(market.FindByCodes(t.exchange, t.code))];
        const double multiple = std::max<double>(1, s.tradeUnit);
        const std::string product = word(ProductName(s.name));
        const std::string side = t.direction == '0' ? "买" : "卖";
        const std::string hedge = t.hedge == '3' ? "保" : t.hedge == '2' ? "套" : "投";
        const std::string offset = t.offset == '0' ? "开" : "平";
        const std::string amount = Money(t.price * t.volume * multiple);
        const std::string lots = std::to_string(t.volume);
        trades += "|" + Padded(t.date, 10) + "|" + Padded(t.exchange, 8) + "|" + Padded(product, 10) + "|" +
                  Padded(t.code, 12) + "|" + side + "|" + hedge + "|" + Padded(Money(t.price), 12) + "|" +
                  Padded(lots, 6) + "|" + Padded(amount, 14) + "|" + offset + "|" + Padded(Money(t.commission), 10) +
                  "|" + Padded(Money(t.closeProfit), 12) + "|" + Padded(t.tradeId, 10) + "|\r\n";
        datedTrades += t.date + " " + t.exchange + " " + product + " " + t.code + " " + side + " " + Money(t.price) + " " +
                       lots + " " + offset + " " + amount + " " + Money(t.commission) + " " + hedge + " " +
                       Money(t.closeProfit) + "\r\n";
        ledgerTrades += t.date + "   " + t.exchange + "   " + t.code + "   " + word(t.tradeId) + "   " + side + "   " +
                        Money(t.price) + "   " + lots + "   " + amount + "   " + offset + "   " + Money(t.commission) +
                        "\r\n";
        floatingTrades += t.date + "   " + t.exchange + "   " + t.code + "   " + word(t.tradeId) + "   " + side + "   " +
                          hedge + "   " + Money(t.price) + "   " + lots + "   " + amount + "   " + offset + "   " +
                          Money(t.commission) + "\r\n";
        ++tradeCount;
        fees += t.commission;
        closeProfit += t.closeProfit;
        // One close row for each lot a close took, with the lot's own open
        // date and price; its previous settlement and profit as marked.
        for (const Closed& c : t.closed) {
            const std::string n = std::to_string(c.volume), open = Money(c.openPrice), previous = Money(c.prevSettle);
            const std::string profit = Money(c.profit);
            closes += "|" + Padded(t.date, 10) + "|" + Padded(t.exchange, 8) + "|" + Padded(product, 10) + "|" +
                      Padded(t.code, 12) + "|" + Padded(c.openDate, 10) + "|" + side + "|" + Padded(n, 6) + "|" +
                      Padded(open, 12) + "|" + Padded(previous, 12) + "|" + Padded(Money(t.price), 12) + "|" +
                      Padded(profit, 12) + "|\r\n";
            datedCloses += t.date + " " + t.exchange + " " + product + " " + t.code + " " + word(t.tradeId) + " " + side +
                           " " + Money(t.price) + " " + c.openDate + " " + open + " " + n + " " + previous + " " + profit +
                           "\r\n";
            ledgerCloses += t.date + "   " + t.exchange + "   " + t.code + "   " + word(t.tradeId) + "   " + side + "   " +
                            Money(t.price) + "   " + open + "   " + n + "   " + previous + "   " + profit + "   " + hedge +
                            "   " + c.openDate + "\r\n";
            floatingCloses += t.date + "   " + t.exchange + "   " + t.code + "   " + word(t.tradeId) + "   " + side +
                              "   " + Money(t.price) + "   " + open + "   " + n + "   " + previous + "   " + profit +
                              "\r\n";
            ++closeCount;
        }
    }
    for (const Position& p : a.positions) {
        const int lots = p.today + p.older;
        if (!lots) continue;
        const GeneratedInstrument& s = market.Instruments()[p.instrument];
        const double settle = PriceOf(p.instrument, LastPrice(p.instrument));
        // Held at: today's lots their open prices, older ones the last
        // settlement; the open average is what the lots left were opened at.
        const double average = (p.TodayOpen() + p.OlderHold()) / lots;
        const double openAverage = (p.TodayOpen() + p.OlderOpen()) / lots;
        // A position opened today has no earlier settlement, so its held average is shown in that
        // column.
        const double previous = p.older ? p.settle : average;
        const double multiple = Multiple(p.instrument);
        const double held = settle * multiple * lots * ProductOf(p.instrument).margin;
        // The day's profit starts from the held average, the floating one below from the price the
        // lots were opened at. They differ as soon as there are lots carried over from an earlier
        // settlement.
        const double profit = (p.direction == '2' ? settle - average : average - settle) * lots * multiple;
        const double floating = (p.direction == '2' ? settle - openAverage : openAverage - settle) * lots * multiple;
        margin += held;
        const bool longSide = p.direction == '2';
        const std::string product = word(ProductName(s.name));
        const std::string hedge = p.hedge == '3' ? "保" : p.hedge == '2' ? "套" : "投";
        const std::string buyLots = longSide ? std::to_string(lots) : "0", sellLots = longSide ? "0" : std::to_string(lots);
        const std::string buyPrice = Money(longSide ? openAverage : 0), sellPrice = Money(longSide ? 0 : openAverage);
        positions += "|" + Padded(product, 10) + "|" + Padded(p.code, 12) + "|" + Padded(buyLots, 6) + "|" +
                     Padded(buyPrice, 12) + "|" + Padded(sellLots, 6) + "|" + Padded(sellPrice, 12) + "|" +
                     Padded(Money(previous), 12) + "|" + Padded(Money(settle), 12) + "|" + Padded(Money(profit), 12) +
                     "|" + Padded(Money(held), 12) + "|" + hedge + "|\r\n";
        datedPositions += p.exchange + " " + product + " " + p.code + " " + buyLots + " " + buyPrice + " " + sellLots + " " +
                          sellPrice + " " + Money(average) + " " + Money(settle) + " " + Money(profit) + " " +
                          Money(floating) + " " + Money(held) + " " + hedge + "\r\n";
        ledgerPositions += "P" + std::to_string(positionCount + 1) + "   " + p.code + "   " + buyLots + "   " + buyPrice +
                           "   " + sellLots + "   " + sellPrice + "   " + Money(settle) + "   " + Money(average) + "   " +
                           Money(profit) + "   " + Money(held) + "\r\n";
        ++positionCount;
    }
    const double begin = a.preBalance;
    // The same terms as in Settle, so the closing balance shown here is the opening balance of the
    // next statement.
    const double end = begin + deposit + closeProfit + positionProfit - fees;
    const double available = end - margin;
    // The share of the balance bound as margin: 7000 of 100000 gives 7.00%. With a balance of 0 or
    // less it is shown as 0, which avoids a division by zero.
    const std::string risk = Money(end > 0 ? margin / end * 100 : 0) + "%";
    const std::string rule(120, '-');

    std::string framed;
    framed += "                                        澄岚期货演示交易系统 交易结算单(盯市)\r\n";
    framed += "客户号：" + a.name + "          客户名称：" + a.investor + "\r\n";
    framed += "日期：" + date + "\r\n\r\n";
    framed += "资金状况  币种：人民币\r\n" + rule + "\r\n";
    framed += "期初结存 " + Money(begin) + "   基础保证金 0.00\r\n";
    framed += "出 入 金 " + Money(deposit) + "   期末结存 " + Money(end) + "   可用资金 " + Money(available) + "\r\n";
    framed += "手 续 费 " + Money(fees) + "   保证金占用 " + Money(margin) + "   基础保证金 0.00\r\n";
    framed += "转让盈亏 " + Money(closeProfit) + "   质押金 0.00\r\n";
    framed += "持仓盯市盈亏 " + Money(positionProfit) + "\r\n\r\n";
    framed += "成交记录\r\n" + rule + "\r\n";
    // The column names stand in the order in which the loop above builds the rows. A column added
    // or moved has to be changed in both places, and each layout has its own set of rows.
    framed += "|成交日期|交易所|品种|合约|买/卖|投/保|成交价|手数|成交额|开/平|手续费|平仓盈亏|成交序号|\r\n" + rule + "\r\n";
    framed += trades + "|共" + std::to_string(tradeCount) + "条|\r\n\r\n";
    framed += "转让明细\r\n" + rule + "\r\n";
    framed += "|转让日期|交易所|品种|合约|开仓日期|买/卖|手数|开仓价|昨结算|成交价|转让盈亏|\r\n" + rule + "\r\n";
    framed += closes + "|共" + std::to_string(closeCount) + "条|\r\n\r\n";
    framed += "持仓汇总\r\n" + rule + "\r\n";
    framed += "|品种|合约|买持|买均价|卖持|卖均价|昨结算|今结算|持仓盯市盈亏|保证金占用|投/保|\r\n" + rule + "\r\n";
    framed += positions + "|共" + std::to_string(positionCount) + "条|\r\n";

    std::string dated;
    dated += "                                        澄岚期货演示交易系统 结算单\r\n";
    dated += "客户号:" + a.name + "  客户名称:" + investor + "\r\n";
    dated += "日  期:" + date + "\r\n";
    dated += "上日结存: " + Money(begin) + "  当日结存: " + Money(end) + "  可用资金: " + Money(available) + "\r\n";
    dated += "出入金: " + Money(deposit) + "  客户权益: " + Money(end) + "  风险度: " + risk + "\r\n";
    dated += "手续费: " + Money(fees) + "  保证金占用: " + Money(margin) + "  追加保证金: 0.00\r\n";
    dated += "转让盈亏: " + Money(closeProfit) + "  交割保证金: 0.00  追加保证金: 0.00\r\n\r\n";
    dated += "成交记录\r\n成交日期 交易所 品种 合约 买卖 成交价 手数 开平 成交额 手续费 投保 平仓盈亏\r\n";
    dated += datedTrades + "共 " + std::to_string(tradeCount) + " 条\r\n\r\n";
    dated += "转让明细\r\n转让日期 交易所 品种 合约 成交号 买卖 成交价 开仓日期 开仓价 手数 昨结算 转让盈亏\r\n";
    dated += datedCloses + "共 " + std::to_string(closeCount) + " 条\r\n\r\n";
    dated += "持仓汇总\r\n交易所 品种 合约 买持 买均价 卖持 卖均价 持仓均价 今结算 盯市盈亏 浮动盈亏 保证金 投保\r\n";
    dated += datedPositions + "共 " + std::to_string(positionCount) + " 条\r\n";

    // The head with the account's details is shared by the ledger and the floating layout.
    const std::string account = "资产帐号   客户名称   日期   币种\r\n" + rule + "\r\n" + a.name + "   " + investor +
                                "   " + date + "   人民币\r\n";
    const std::string thick = "━━━━━━━━━━━━━━━━━━━━\r\n";
    std::string ledger;
    ledger += "                                        澄岚期货演示交易系统 客户帐单\r\n" + account + "\r\n";
    ledger += "客户帐单_资金清单\r\n" + rule + "\r\n";
    ledger += "期初结存 出入金(入) 出入金(出) 手续费 质押金 期末结存 可用资金 追加保证金 保证金占用 风险度\r\n" + thick;
    ledger += Money(begin) + "   " + Money(depositIn) + "   " + Money(depositOut) + "   " + Money(fees) + "   0.00   " +
              Money(end) + "   " + Money(available) + "   0.00   " + Money(margin) + "   " + risk + "\r\n\r\n";
    ledger += "客户帐单_成交记录\r\n成交日期 交易所 合约 成交编号 买卖 成交价 手数 成交金额 开平 手续费\r\n" + thick;
    ledger += ledgerTrades + "合计 " + std::to_string(tradeCount) + "\r\n\r\n";
    ledger += "客户帐单_转让盈亏单\r\n转让日期 交易所 合约 转让编号 买卖 成交价 开仓价 手数 昨结算 转让盈亏 投保 开仓日期\r\n" +
              thick;
    ledger += ledgerCloses + "合计 " + Money(closeProfit) + "\r\n\r\n";
    ledger += "客户帐单_持仓盈亏单\r\n成交编号 合约 买持 买均价 卖持 卖均价 结算价 持仓均价 持仓盈亏 保证金\r\n" + thick;
    ledger += ledgerPositions + "合计 " + Money(positionProfit) + "\r\n";

    std::string floating;
    floating += "交易结算单（浮动）\r\n期货客户帐单_交易编码 " + a.name + "\r\n资产帐号 " + a.name + "\r\n" + account;
    floating += "期货客户帐单_资金清单\r\n" + thick;
    floating += "上日帐面资金: " + Money(begin) + "   期末权益: " + Money(end) + "\r\n";
    floating += "期间入金: " + Money(depositIn) + "   期间出金: " + Money(depositOut) + "\r\n";
    floating += "期间手续费: " + Money(fees) + "   持仓保证金: " + Money(margin) + "\r\n";
    floating += "浮动转让盈亏: " + Money(closeProfit) + "   可用资金: " + Money(available) + "\r\n" + rule + "\r\n";
    floating += "期货客户帐单_成交记录单\r\n成交日期 交易所 合约 成交编号 买卖 投保 成交价 手数 成交金额 开平 手续费\r\n" +
                thick + floatingTrades + "0 合计\r\n";
    floating += "期货客户帐单_转让盈亏单\r\n转让日期 交易所 合约 转让编号 买卖 成交价 开仓价 手数 昨结算 转让盈亏\r\n" + thick +
                floatingCloses + "0 合计\r\n";
    // Uses the ledger's position rows as they are, so a change to those rows shows in both
    // layouts.
    floating += "期货客户帐单_持仓盈亏单\r\n成交编号 合约 买持 买均价 卖持 卖均价 结算价 持仓均价 持仓盈亏 保证金\r\n" + thick +
                ledgerPositions + "合计\r\n";
    // The order matters to Settle and to the layout number in a request: framed first, then the
    // texts for 1, 2 and 3.
    return {framed, dated, ledger, floating};
}

// --- the state file ---

std::string DemoExchange::StateText() const
{
    // Writes the state as tab-separated records: a head with the format number and the next
    // exchange number, then for each account its "A" record followed by what belongs to it.
    // LoadState gives each record to the last "A" before it, so that order must be kept.
    std::string out = "CLTRADE\t1\t" + std::to_string(nextSysId) + "\n";
    for (const auto& [name, a] : accounts) {
        // LoadState reads the fields by position, so a new one belongs at the end. Name of the
        // customer and the bank's details are not written; they come from the accounts file at
        // each start.
        out += JoinTabs({"A", a.name, a.passwordHash, a.fundHash, a.bankHash, Number(a.preBalance), Number(a.deposit),
                         Number(a.withdraw), Number(a.closeProfit), Number(a.commission), Number(a.bankBalance),
                         std::to_string(a.tradingDay), a.confirmed, std::to_string(a.nextRef),
                         std::to_string(a.nextTrade), std::to_string(a.nextSerial)}) +
               "\n";
        // The lots at the end are what is read back. The three sums before the settlement price
        // serve as the basis for records without lots.
        for (const Position& p : a.positions)
            out += JoinTabs({"P", p.exchange, p.code, std::string(1, p.direction), std::string(1, p.hedge),
                             std::to_string(p.today), std::to_string(p.older), Number(p.TodayOpen()),
                             Number(p.OlderOpen()), Number(p.OlderHold()), Number(p.settle), LotsText(p.todayLots),
                             LotsText(p.olderLots)}) +
                   "\n";
        for (const Order& o : a.orders)
            out += JoinTabs({"O", o.exchange, o.code, o.ref, o.sysId, std::string(1, o.direction),
                             std::string(1, o.offset), std::string(1, o.hedge), std::string(1, o.priceType),
                             std::string(1, o.status), Number(o.price), std::to_string(o.volume),
                             std::to_string(o.traded), std::to_string(o.heldToday), std::to_string(o.heldOlder),
                             o.insertTime, o.cancelTime, o.text, o.remark, o.tradeId}) +
                   "\n";
        // Today's trades and money moved (F, T), then the settled days' (H, M).
        for (const auto& [tag, fills] : {std::pair{"F", &a.fills}, std::pair{"H", &a.pastFills}})
            for (const Fill& t : *fills)
                out += JoinTabs({tag, t.exchange, t.code, t.tradeId, t.ref, t.sysId, std::string(1, t.direction),
                                 std::string(1, t.offset), std::string(1, t.hedge), Number(t.price),
                                 std::to_string(t.volume), t.time, t.date, Number(t.closeProfit),
                                 Number(t.commission), ClosedText(t.closed)}) +
                       "\n";
        for (const auto& [tag, transfers] : {std::pair{"T", &a.transfers}, std::pair{"M", &a.pastTransfers}})
            for (const struct Transfer& t : *transfers)
                out += JoinTabs({tag, t.date, t.time, t.serial, t.direction, t.bank, Number(t.amount)}) + "\n";
        for (const auto& [date, text] : a.statements) out += JoinTabs({"S", date, text}) + "\n";
        for (const auto& [date, texts] : a.layouts)
            for (size_t k = 0; k < texts.size(); ++k)
                out += JoinTabs({"L", date, std::to_string(k + 1), texts[k]}) + "\n";
    }
    // The checksum covers everything up to here, including the last newline, and the end line
    // carries it in eight hexadecimal digits.
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data()), uInt(out.size()));
    char end[32];
    std::snprintf(end, sizeof end, "END\t%08lx\n", static_cast<unsigned long>(crc));
    return out + end;
}

// Writes the whole state anew. Without a path the state lives in memory alone. A failed write is
// reported on the error output and the exchange goes on; the next change tries again with the full
// state.
void DemoExchange::SaveState()
{
    if (statePath.empty()) return;
    if (!WriteWhole(statePath, StateText())) std::fprintf(stderr, "localserver: cannot write %s\n", statePath.c_str());
}

// Reads a saved state over the accounts built from the accounts file. Everything goes into copies
// first and the accounts are replaced at the very end, so a false result leaves them, the restored
// names and the exchange number counter unchanged.
bool DemoExchange::LoadState(const std::string& text, std::set<std::string>* restored)
{
    // The last line names the checksum of everything before it: a file cut
    // short or changed is refused whole.
    const size_t endAt = text.rfind("END\t");
    // The mark must stand at the start of a line. Tabs inside fields are written escaped, so the
    // text of a statement cannot hold the mark, and the search from the end finds the closing
    // line.
    if (endAt == std::string::npos || (endAt > 0 && text[endAt - 1] != '\n')) return false;
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(text.data()), uInt(endAt));
    char expect[32];
    std::snprintf(expect, sizeof expect, "END\t%08lx\n", static_cast<unsigned long>(crc));
    // Compares everything from the mark to the end of the text, so extra bytes after the closing
    // line are refused too.
    if (text.compare(endAt, std::string::npos, expect) != 0) return false;
    std::map<std::string, Account> loaded;
    Account* current = nullptr;
    uint32_t sysId = nextSysId;
    std::istringstream in(text.substr(0, endAt));
    std::string line;
    bool first = true;
    // An unreadable number becomes 0 and does not stop the loading; the same goes for counts,
    // while flags take a given letter.
    auto number = [](const std::string& s) {
        double v = 0;
        ParseNumber(s, &v);
        return v;
    };
    auto count = [](const std::string& s) {
        int v = 0;
        ParseCount(s, &v);
        return v;
    };
    auto flag = [](const std::string& s, char fallback) { return s.size() == 1 ? s[0] : fallback; };
    while (std::getline(in, line)) {
        const std::vector<std::string> f = SplitTabs(line);
        if (first) {
            if (f.size() < 3 || f[0] != "CLTRADE" || f[1] != "1") return false;
            sysId = uint32_t(std::max(1.0, number(f[2])));
            first = false;
            continue;
        }
        if (f[0] == "A" && f.size() >= 16) {
            auto known = accounts.find(f[1]);
            // Cleared before the lookup, so the records of an account that is no longer configured
            // are passed over and not added to the account before it.
            current = nullptr;
            if (known == accounts.end()) continue;  // no longer in the accounts file
            // Starts from the configured account, so what the state does not hold, such as the
            // customer's name and the bank, follows the accounts file. The saved hashes and
            // balances then replace the configured ones: a password changed in the accounts file
            // has no effect on an account already saved.
            Account a = known->second;
            a.passwordHash = f[2];
            a.fundHash = f[3];
            a.bankHash = f[4];
            a.preBalance = number(f[5]);
            a.deposit = number(f[6]);
            a.withdraw = number(f[7]);
            a.closeProfit = number(f[8]);
            a.commission = number(f[9]);
            a.bankBalance = number(f[10]);
            a.tradingDay = int64_t(number(f[11]));
            a.confirmed = f[12];
            a.nextRef = uint32_t(std::max(1, count(f[13])));
            a.nextTrade = uint32_t(std::max(1, count(f[14])));
            a.nextSerial = uint32_t(std::max(1, count(f[15])));
            // The pointer stays valid while more accounts are added, because a map does not move
            // its entries.
            current = &(loaded[a.name] = a);
            continue;
        }
        if (!current) continue;
        const int instrument = f.size() > 2 ? market.FindByCodes(f[1], f[2]) : -1;
        if (f[0] == "P" && f.size() >= 10) {
            // A holding in a contract the market no longer has is dropped, since it could not be
            // priced. The same is done for orders.
            if (instrument < 0) continue;
            Position p;
            p.instrument = size_t(instrument);
            p.exchange = f[1];
            p.code = f[2];
            p.direction = flag(f[3], '2');
            p.hedge = flag(f[4], '1');
            p.today = count(f[5]);
            p.older = count(f[6]);
            if (f.size() >= 13) {
                p.settle = number(f[10]);
                p.todayLots = LotsOf(f[11]);
                p.olderLots = LotsOf(f[12]);
            } else {
                // Kept before lots were: one lot a part at its average.
                if (p.today) p.todayLots.push_back({DateText(current->tradingDay), number(f[7]) / p.today, p.today});
                if (p.older) {
                    p.settle = number(f[9]) / p.older;
                    p.olderLots.push_back(
                        {DateText(GeneratedMarket::PreviousTradingDate(current->tradingDay)), number(f[8]) / p.older, p.older});
                }
            }
            // The counts follow the lots.
            p.today = p.older = 0;
            // Counted from the lots because LotsOf leaves out damaged ones; a saved count could
            // then be higher than the lots TakeLots finds.
            for (const Lot& lot : p.todayLots) p.today += lot.volume;
            for (const Lot& lot : p.olderLots) p.older += lot.volume;
            current->positions.push_back(p);
        } else if (f[0] == "O" && f.size() >= 20) {
            if (instrument < 0) continue;
            Order o;
            o.account = current->name;
            o.instrument = size_t(instrument);
            o.exchange = f[1];
            o.code = f[2];
            o.ref = f[3];
            o.sysId = f[4];
            o.direction = flag(f[5], '0');
            o.offset = flag(f[6], '0');
            o.hedge = flag(f[7], '1');
            o.priceType = flag(f[8], '2');
            // A status that cannot be read becomes '5', cancelled, so the order does not fill and
            // holds no funds.
            o.status = flag(f[9], '5');
            o.price = number(f[10]);
            o.volume = count(f[11]);
            o.traded = count(f[12]);
            o.heldToday = count(f[13]);
            o.heldOlder = count(f[14]);
            o.insertTime = f[15];
            o.cancelTime = f[16];
            o.text = f[17];
            o.remark = f[18];
            o.tradeId = f[19];
            current->orders.push_back(o);
        } else if ((f[0] == "F" || f[0] == "H") && f.size() >= 15) {
            Fill t;
            t.exchange = f[1];
            t.code = f[2];
            t.tradeId = f[3];
            t.ref = f[4];
            t.sysId = f[5];
            t.direction = flag(f[6], '0');
            t.offset = flag(f[7], '0');
            t.hedge = flag(f[8], '1');
            t.price = number(f[9]);
            t.volume = count(f[10]);
            t.time = f[11];
            t.date = f[12];
            t.closeProfit = number(f[13]);
            t.commission = number(f[14]);
            // The comma tells the two forms apart: a list of closed lots has commas, while a
            // single number does not. An opening trade has an empty field and gets no closed lots.
            if (f.size() > 15 && f[15].find(',') != std::string::npos) {
                t.closed = ClosedOf(f[15]);
            } else if (f.size() > 15 && t.offset != '0') {
                // Kept before closed lots were: the close's basis for all of it.
                Closed c;
                c.openDate = t.date;
                c.openPrice = c.prevSettle = number(f[15]);
                c.volume = t.volume;
                c.profit = t.closeProfit;
                t.closed.push_back(c);
            }
            (f[0] == "F" ? current->fills : current->pastFills).push_back(t);
        } else if ((f[0] == "T" || f[0] == "M") && f.size() >= 7) {
            struct Transfer t;
            t.date = f[1];
            t.time = f[2];
            t.serial = f[3];
            t.direction = f[4];
            t.bank = f[5];
            t.amount = number(f[6]);
            (f[0] == "T" ? current->transfers : current->pastTransfers).push_back(t);
        } else if (f[0] == "S" && f.size() >= 3) {
            current->statements[f[1]] = f[2];
        } else if (f[0] == "L" && f.size() >= 4) {
            const int layout = std::atoi(f[2].c_str());
            auto& texts = current->layouts[f[1]];
            // The number is checked before it is used as an index. The list grows as far as
            // needed, so layouts may come in any order, and one that is missing stays an empty
            // text.
            if (layout >= 1 && layout <= 3) {
                if (texts.size() < size_t(layout)) texts.resize(size_t(layout));
                texts[size_t(layout - 1)] = f[3];
            }
        }
    }
    // Refuses a text that consists of a valid end line and nothing before it.
    if (first) return false;
    // The frozen lots follow from the working close orders.
    for (auto& [name, a] : loaded) {
        (void)name;
        for (const Order& o : a.orders)
            if (Working(o))
                if (Position* p = FindPosition(a, o.instrument, o.direction == '0' ? '3' : '2', o.hedge)) {
                    // The frozen counts are not saved but added up again from what the orders
                    // hold: two working closes holding 2 and 1 older lots freeze 3. Opening orders
                    // hold no lots and add nothing.
                    p->frozenToday += o.heldToday;
                    p->frozenOlder += o.heldOlder;
                }
        // An account the state does not mention keeps its shipped values and stays out of the
        // restored names, by which the constructor knows to generate its past.
        accounts[a.name] = a;
        restored->insert(a.name);
    }
    nextSysId = sysId;
    return true;
}
