// The generated market of the local server: the exchanges the delivered pages
// name (one with a night session) and the stock exchanges, a few thousand
// instruments, and one path of trades per instrument, all made from one seed.
// Every answer reads that one path: today's ticks add up to the trend's
// minutes, the minutes to the day bar, past days' trends to their day bars,
// and the quote stream carries the same trades as they happen.
//
// Every connection may carry either client: a connection that logs in with
// the information login is an information connection, one that logs in with
// a session id the information login gave out (to the same user, while that
// information connection lasts) is a quote connection. The speed echo is
// answered before any login.
#pragma once
#include "network/frame_format.h"
#include "option_pricing.h"
#include "password_checks.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

// The accounts the server lets in: "[Accounts]" lines "name=password" of an
// INI-style text file; a password may be given as libsodium's password hash
// ("$argon2id$..."), which is how the shipped file keeps it. Throws
// std::runtime_error when the file cannot be read.
std::map<std::string, std::string> ReadAccounts(const std::string& path);
// Every section of such a file (names in lower case): section -> key -> value.
std::map<std::string, std::map<std::string, std::string>> ReadIniSections(const std::string& path);
// The stored form of a password for the accounts file; empty on failure.
std::string HashPassword(const std::string& password);

// Seconds of the exchanges' local time (UTC+8), counted as if it were UTC.
using LocalTime = int64_t;
constexpr int64_t kExchangeZone = 8 * 3600;  // the exchanges keep UTC+8

// Local wall time of the exchanges as calendar fields.
struct MarketClock {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    static MarketClock FromLocal(LocalTime seconds);
};

struct GeneratedType {
    uint8_t kind;
    std::string text, code;
    std::vector<std::pair<uint16_t, uint16_t>> sessions;  // HHMM, night hours 24-47
};

struct GeneratedExchange {
    uint16_t key;
    uint8_t kind;
    std::string name, code;
    uint16_t open, close;  // HHMM; a close of 2400 or more: night session
    std::vector<GeneratedType> types;
    uint16_t capacity = 0;
    uint32_t tableStamp = 0;
    uint32_t first = 0, count = 0;  // its instruments in the instrument list
    bool HasNightSession() const { return close >= 2400; }
};

struct GeneratedInstrument {
    uint8_t exchange;  // index into the exchanges
    uint8_t type;
    std::string code, name, alias;
    uint32_t divisor;     // price = value / divisor
    uint16_t tradeUnit;   // contract multiplier
    uint16_t volumeUnit;  // volume units per lot
    int32_t tick;         // smallest price step, in price units
    int32_t base;         // reference price of the path
    // The front contract months of the futures, where the trading is: they
    // trade every second of their sessions, several times a second.
    bool busy = false;
    uint32_t phase;       // seed of the instrument's own shapes
    uint32_t interestBase = 0;  // futures: open interest around which it moves
    // The daily price limit, percent of the reference price either way; 0
    // for none (indexes, bonds, options).
    int32_t limitPercent = 0;
    // Shares with a history of capital changes: a bonus issue (10 more per
    // 10), a rights issue (3 per 10 at rightsPrice) and a cash dividend (per
    // 10 shares, in price units), each from its ex-date on; prices before an
    // ex-date are the unadjusted ones.
    int64_t splitDate = 0, rightsDate = 0, dividendDate = 0;
    int32_t rightsPrice = 0, dividend = 0;
    float shares = 0;  // total share capital, shares (after the last issue)
    // Options: the underlying's position (-1 for every other instrument),
    // the strike in the option's price units times its divisor, the side,
    // the exercise style of field 3003 (0 European, 1 American), whether the
    // underlying is a future (Black's formula on it) or an index (on its
    // forward), and the close of the last trading day.
    int32_t underlying = -1;
    int32_t strike = 0;
    bool call = false;
    uint8_t style = 0;
    bool onFuture = false;
    LocalTime expiry = 0;
};

// An option as the market prices it at its last trade: what its pushed
// measures are computed from, and the measures (volatilities as fractions,
// theta per year, vega and rho per unit).
struct OptionNow {
    bool valid = false;
    int32_t last = 0;      // the last price, as the quote carries it
    double price = 0;      // the same in price units
    double spot = 0;       // the underlying's price at that minute
    double forward = 0, strike = 0, discount = 1, years = 0;
    bool call = false, onFuture = false;
    bool american = false;  // valued with the American method
    double tick = 0;       // the option's price step, in price units
    // What the last price implies, and the measures at it; all NaN (no
    // value) when no volatility gives the price.
    double volatility = 0;
    double delta = 0, gamma = 0, theta = 0, vega = 0, rho = 0;
    double historical = 0;
    uint32_t expiry = 0;  // yyyymmdd
    uint8_t style = 0;
};

// One trade of the path, or a busy contract's stretch of trades at one
// price: count trades in each second from at to at + seconds - 1, each of
// an equal share of volume and amount.
struct Trade {
    LocalTime at;
    int32_t price;
    double volume, amount;
    uint32_t interest;
    uint8_t side;  // 1 at the ask, 2 at the bid
    uint16_t count = 1;
    uint16_t seconds = 1;
    uint32_t Trades() const { return uint32_t(count) * seconds; }
    // The part of it traded in the seconds after `after` up to `upTo`
    // (seconds 0 when none).
    Trade Part(LocalTime after, LocalTime upTo) const;
};

// Trades summed: a minute, a bar, a day, the day so far.
struct Span {
    int32_t open = 0, high = 0, low = 0, close = 0;
    double volume = 0, amount = 0;
    uint32_t interest = 0;
    float lastVolume = 0;
    uint32_t trades = 0;
    void Add(const Trade& t);
    void Add(const Span& s);
};

// A block of the block files: a named list of instruments under a block type.
struct GeneratedBlock {
    uint8_t type;
    uint32_t number;  // the block file number
    std::string name;
    std::vector<uint32_t> members;  // instrument positions
};

struct NewsItem {
    uint32_t id;
    std::string title, page;
};

class GeneratedMarket {
public:
    GeneratedMarket(uint32_t seed, std::map<std::string, std::string> accounts);

    // The market clock: without a start the market trades around the clock
    // on the wall time; with one, the day starts at that minute (of the
    // latest weekday) and runs speed times faster, through the sessions,
    // breaks, close, settlement at 16:00 and the next day's open.
    void StartClock(int minuteOfDay, double speed);
    // Runs a started clock on as if ms milliseconds had passed (a test's way
    // past a close without waiting for it); nothing without --clock.
    void ClockLater(int64_t ms);
    LocalTime Now() const;
    // Stops the clock at a local time of the exchanges: the market stands at
    // that moment (on its calendar, sessions and breaks) until started again.
    void StopClockAt(LocalTime at);

    // The frames (heads and bodies) to send back for one received frame;
    // close is set when the connection must end after them.
    std::string Answer(int connection, const NetFrameHeader& head, const uint8_t* body, int length, bool* close);
    // The connection is gone.
    void Forget(int connection);
    // Whether the connection has logged in (information or quote login).
    bool LoggedIn(int connection) const;
    // Password hashes checked by these workers instead of in Answer: an
    // information login that needs one is answered by Checked once the
    // check is done, and the connection waits meanwhile. Without them the
    // check runs in Answer.
    void CheckOffLoop(PasswordChecks* workers) { checks = workers; }
    // Whether the connection waits for a password check.
    bool Waiting(int connection) const;
    // A finished check of this server's: the answer of the waiting login;
    // close is set when the connection must end after it.
    std::string Checked(const PasswordChecks::Done& done, bool* close);
    // Moves the market to the clock's time (called about once a second).
    void Step();
    // What a quote connection gets after a step: market states when they
    // change (and now and then), new days' reference values, and its
    // subscribed quotes while their exchange trades. Empty for others.
    // quotes, when given, is how many quote records to send instead of one
    // per subscribed instrument: taken in turn through the subscription,
    // going round again (an instrument sent twice in a step repeats its
    // values), so that a client can be fed a set number of records a second.
    std::string Push(int connection, std::optional<size_t> quotes = std::nullopt);

    const std::vector<GeneratedExchange>& Exchanges() const { return exchanges; }
    const std::vector<GeneratedInstrument>& Instruments() const { return instruments; }

    // Bars of one instrument as the bar reply carries them (46 bytes each):
    // period code 1, 4, 7 or 8; start and end PACKTIME (0 open); at most
    // limit bars, the earliest after start when only a start is given,
    // else the latest before the end.
    std::string Bars(size_t instrument, uint8_t period, uint32_t start, uint32_t end, uint32_t limit);

    // What a trader sees of one instrument now: the last price, the best bid
    // and ask, the reference close and the day's volume so far (0 when
    // nothing traded yet today).
    struct QuoteNow {
        int32_t last = 0, bid = 0, ask = 0, prevClose = 0;
        int32_t limitUp = 0, limitDown = 0;  // 0: no limits
        uint32_t bidVolume = 0, askVolume = 0;
        double volume = 0;
    };
    QuoteNow QuoteOf(size_t instrument);
    // An exchange's state (0 before the open, 2 trading, 1 closed) and the
    // midnight of its trading date, at the clock of the last step.
    uint8_t StateOf(size_t exchange) const { return State(exchanges[exchange], now); }
    int64_t TradingDateOf(size_t exchange) const { return TradingDate(exchanges[exchange], now); }
    static int64_t NextTradingDate(int64_t date);
    static int64_t PreviousTradingDate(int64_t date);
    // A past trading day of one instrument as its history bars show it: the
    // last trade of each trading minute (time and price) in order, and the
    // day's bar (its close the day's settlement). Empty on a day without
    // trading.
    struct PastDay {
        std::vector<std::pair<LocalTime, int32_t>> minuteCloses;
        Span day;
    };
    PastDay PastDayOf(size_t instrument, int64_t date) const;
    uint32_t Seed() const { return seed; }
    // Holds an instrument's last price at a value (in price units times its
    // divisor), within the day's limits, until its trading day ends; 0 lets
    // the walk go on.
    void HoldPrice(size_t instrument, int32_t value);
    // The instrument of an exchange code and instrument code, or -1.
    int FindByCodes(const std::string& exchange, const std::string& code) const;
    // An option's values at its last trade (invalid for other instruments).
    OptionNow OptionOf(size_t instrument);
    // The quote stream's record of an option's volatilities and measures
    // (empty for other instruments).
    std::string OptionRecord(size_t instrument);
    // A configuration file the information server hands out: the download
    // list "sysdnlst.ini" and the option lists "<MKT>_option.xml" it names;
    // false for any other name.
    bool ConfigFile(const std::string& name, std::string* content) const;

private:
    struct Connection {
        enum Kind { None, Info, Quote } kind = None;
        std::string user;
        uint32_t session = 0;
        std::vector<uint32_t> subscription;  // instrument positions
        std::vector<uint8_t> states;         // the states last sent, by exchange
        std::vector<int64_t> dates;          // the trading dates last sent
        int pushes = 0;
        size_t turn = 0;  // the next subscribed instrument of a counted push
        // An information login waiting for its password check.
        uint64_t ticket = 0;
        std::string waitingUser, waitingDigest;
        uint16_t waitingSequence = 0;
    };
    // Today's trades of one instrument summed up to the time of the last step.
    struct Live {
        int64_t date = -1;
        size_t minute = 0;   // index of the minute being filled
        LocalTime upTo = 0;  // trades up to this time are in
        int32_t prevClose = 0;
        Span day;
        int32_t fiveAgo = 0;  // last price five minutes before
    };

    void Generate();
    std::string Frame(uint8_t type, const std::string& body, uint16_t sequence, uint8_t count = 1, uint8_t index = 0) const;
    std::string Packets(uint8_t type, const std::string& head, const std::string& records, size_t recordSize,
                        uint16_t sequence, bool headOnEvery) const;
    std::string Refused(uint16_t sequence, uint8_t code, const std::string& text) const;

    // Right, wrong, or (hash) only a hash check can tell: the hash it is
    // checked against.
    enum class Verdict { Right, Wrong, NeedsHash };
    Verdict CheckPassword(const std::string& name, const std::string& password, std::string* hash) const;
    // The keyed digest a password found right by its hash is known by from then on.
    std::string Digest(const std::string& password) const;
    // The answer of an information login whose password was found right.
    std::string LoggedInAs(int id, Connection& c, const std::string& name, uint16_t sequence);
    std::string InfoLogin(int id, Connection& c, const uint8_t* body, int length, uint16_t sequence, bool* close);
    std::string QuoteLogin(Connection& c, const uint8_t* body, int length, bool* close);
    std::string Subscribe(Connection& c, const uint8_t* body, int length);
    std::string MarketInfo(const uint8_t* body, int length, uint16_t sequence) const;
    std::string MarketStates(uint16_t sequence) const;
    std::string CodeTable(const uint8_t* body, int length, uint16_t sequence) const;
    std::string ShortNames(const uint8_t* body, int length, uint16_t sequence) const;
    std::string Finance(const uint8_t* body, int length, uint16_t sequence) const;
    std::string BarReply(const uint8_t* body, int length, uint16_t sequence);
    std::string TrendReply(const uint8_t* body, int length, uint16_t sequence);
    std::string TickReply(const uint8_t* body, int length, uint16_t sequence, bool recent);
    std::string HistoryTrendReply(const uint8_t* body, int length, uint16_t sequence) const;
    std::string WeightReply(const uint8_t* body, int length, uint16_t sequence) const;
    // The bonds' reference records (117 bytes) or value records (59 bytes),
    // of one exchange or (-1) of all.
    std::string BondRecords(int exchange, bool values) const;
    std::string RankingReply(const uint8_t* body, int length, uint16_t sequence);
    std::string BlockTypes(const uint8_t* body, int length, uint16_t sequence) const;
    std::string BlockIndex(const uint8_t* body, int length, uint16_t sequence) const;
    std::string BlockMembers(const uint8_t* body, int length, uint16_t sequence) const;
    std::string Messages(const uint8_t* body, int length, uint16_t sequence) const;

    std::string QuoteRecord(size_t instrument);
    std::string InfoRecord(size_t instrument);
    std::string StateRecord(size_t exchange, LocalTime now) const;
    std::string DateTimeRecord(size_t exchange, LocalTime now) const;
    int FindExchange(uint16_t key) const;
    int FindInstrument(int exchange, const std::string& code) const;
    // The instrument a request names by market key and code, or -1.
    int Named(const uint8_t* key, const uint8_t* code) const;

    // The calendar.
    // The exchange's state at a time: 0 before the open of the trading day,
    // 2 from the open to the close, 1 after the close until 16:00.
    uint8_t State(const GeneratedExchange& e, LocalTime t) const;
    // The clock the exchange reports: its trading day's date with the night
    // market's hours after midnight as 24-47.
    void ExchangeTime(const GeneratedExchange& e, LocalTime t, uint32_t* yyyymmdd, uint32_t* hhmmss) const;
    // Midnight of the trading date a time belongs to.
    int64_t TradingDate(const GeneratedExchange& e, LocalTime t) const;
    // The starts of the trading minutes of a trading date, in order.
    const std::vector<LocalTime>& Minutes(const GeneratedInstrument& s, int64_t date) const;

    // The path.
    int32_t Price(const GeneratedInstrument& s, int64_t minute) const;
    // An option's price at a minute: Black's formula (an American option on
    // a future: Barone-Adesi and Whaley's) at the smile on the underlying's
    // path, on the tick and never below the intrinsic value.
    int32_t OptionPrice(const GeneratedInstrument& s, int64_t minute) const;
    static bool American(const GeneratedInstrument& s);
    struct OptionInputs {
        BlackInputs black;
        double spot = 0, volatility = 0;
    };
    OptionInputs InputsAt(const GeneratedInstrument& s, int64_t minute) const;
    std::string ConfigReply(const uint8_t* body, int length, uint16_t sequence) const;
    // The same priced as on the day pricedOn (ex-rights and ex-dividend
    // from that day's view).
    int32_t Price(const GeneratedInstrument& s, int64_t minute, int64_t pricedOn) const;
    // The daily limits of a trading date: its reference is the close of the
    // trading date before, priced ex-rights and ex-dividend as on the date;
    // both 0 for an instrument without limits.
    struct Limits {
        int32_t up = 0, down = 0;
    };
    Limits LimitsOf(const GeneratedInstrument& s, int64_t date) const;
    void TradesOf(const GeneratedInstrument& s, LocalTime minuteStart, std::vector<Trade>& out) const;
    // The same with the prices at the minute's start and end already known.
    void TradesOf(const GeneratedInstrument& s, LocalTime minuteStart, int32_t from, int32_t to,
                  std::vector<Trade>& out) const;
    Span MinuteSpan(const GeneratedInstrument& s, LocalTime minuteStart, LocalTime upTo) const;
    // A whole past trading day (today: so far).
    Span DaySpan(size_t instrument, int64_t date) const;
    // The mean day volume of the last five trading days before `date` that
    // traded (the day bars a client reads), 0 when none did: what the
    // volume ratio of the quote lists is measured against.
    double ReferenceVolume(size_t instrument, int64_t date) const;
    // The trades of a trading day minute by minute, as its bars add them up.
    void WalkDay(const GeneratedInstrument& s, int64_t date,
                 const std::function<void(const std::vector<Trade>&)>& minute) const;
    // Today so far, brought up to the clock.
    Live& LiveOf(size_t instrument);
    void Depth(const GeneratedInstrument& s, int32_t last, int32_t bids[5], uint32_t bidVolumes[5], int32_t asks[5],
               uint32_t askVolumes[5]) const;

    uint32_t seed;
    std::map<std::string, std::string> accounts;
    std::map<std::string, std::string> verified;  // name -> keyed hash of a password found right
    std::string verifyKey;
    PasswordChecks* checks = nullptr;
    std::vector<GeneratedExchange> exchanges;
    std::vector<GeneratedInstrument> instruments;
    std::vector<NewsItem> news;
    std::vector<std::pair<uint8_t, std::string>> blockTypes;
    std::vector<GeneratedBlock> blocks;
    std::map<int, Connection> connections;
    struct SessionOwner {
        std::string user;
        int connection;
    };
    std::map<uint32_t, SessionOwner> sessions;
    std::vector<Live> live;
    LocalTime now = 0;  // the clock at the last step

    bool clockSet = false;
    LocalTime clockStart = 0;
    int64_t clockStartMs = 0;
    double clockSpeed = 1;
    int64_t firstDate = 0;  // the server's first day: history ends before it

    // The date the configuration files are stamped with (universal time,
    // yyyymmddhh): the hour the market was made.
    uint32_t configStamp = 0;
    std::map<size_t, std::pair<int64_t, int32_t>> held;  // instrument -> (trading date, price)

    mutable std::map<std::tuple<int, int, int64_t, bool>, std::vector<LocalTime>> minuteCache;
    mutable std::unordered_map<uint64_t, Span> dayCache;
    mutable std::unordered_map<uint64_t, Limits> limitCache;
};
