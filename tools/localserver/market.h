// The generated market of the local server: a few exchanges (one with a
// night session), a few hundred instruments, quotes that walk at random,
// history bars and a few news items, all made from one seed, answered in the
// frames the terminal's information and quote clients speak.
//
// Every connection may carry either client: a connection that logs in with
// the information login is an information connection, one that logs in with
// a session id the information login gave out is a quote connection. The
// speed echo is answered before any login.
#pragma once
#include "network/frame_format.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// The accounts the server lets in: "[Accounts]" lines "name=password" of an
// INI-style text file. Throws std::runtime_error when the file cannot be read.
std::map<std::string, std::string> ReadAccounts(const std::string& path);

// Local wall time of the exchanges (UTC+8) as calendar fields.
struct MarketClock {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    static MarketClock Now();
    static MarketClock FromUnix(int64_t seconds);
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
    int32_t base;         // reference price of the walk and the bars
    uint32_t phase;       // seed of the instrument's own shapes
    // The live quote.
    int32_t prevClose = 0, prevSettle = 0, open = 0, high = 0, low = 0, last = 0;
    uint32_t prevInterest = 0, interest = 0;
    double volume = 0, amount = 0;
    float lastVolume = 0;
};

struct NewsItem {
    uint32_t id;
    std::string title, page;
};

class GeneratedMarket {
public:
    GeneratedMarket(uint32_t seed, std::map<std::string, std::string> accounts);

    // The frames (heads and bodies) to send back for one received frame;
    // close is set when the connection must end after them.
    std::string Answer(int connection, const NetFrameHeader& head, const uint8_t* body, int length, bool* close);
    // The connection is gone.
    void Forget(int connection);
    // Moves every quote one step of its walk (called about once a second).
    void Step();
    // What a quote connection gets after a step: its subscribed quotes, and
    // now and then the market times. Empty for other connections.
    std::string Push(int connection);

    const std::vector<GeneratedExchange>& Exchanges() const { return exchanges; }
    const std::vector<GeneratedInstrument>& Instruments() const { return instruments; }
    const std::vector<NewsItem>& News() const { return news; }

    // Bars of one instrument as the bar reply carries them (46 bytes each):
    // period code 1, 4, 7 or 8; start and end PACKTIME (0 open); at most
    // limit bars, the earliest after start when only a start is given,
    // else the latest before the end. Public for the tests of the tool.
    std::string Bars(const GeneratedInstrument& s, uint8_t period, uint32_t start, uint32_t end, uint32_t limit,
                     const MarketClock& now) const;

private:
    struct Connection {
        enum Kind { None, Info, Quote } kind = None;
        std::vector<uint16_t> subscription;  // instrument positions
        int pushes = 0;
    };

    void Generate();
    std::string Frame(uint8_t type, const std::string& body, uint16_t sequence, uint8_t count = 1, uint8_t index = 0) const;
    std::string Packets(uint8_t type, const std::string& head, const std::string& records, size_t recordSize,
                        uint16_t sequence, bool headOnEvery) const;
    std::string Refused(uint16_t sequence, uint8_t code, const std::string& text) const;

    std::string InfoLogin(Connection& c, const uint8_t* body, int length, uint16_t sequence, bool* close);
    std::string QuoteLogin(Connection& c, const uint8_t* body, int length, bool* close);
    std::string Subscribe(Connection& c, const uint8_t* body, int length);
    std::string MarketInfo(const uint8_t* body, int length, uint16_t sequence) const;
    std::string MarketStates(uint16_t sequence) const;
    std::string CodeTable(const uint8_t* body, int length, uint16_t sequence) const;
    std::string ShortNames(const uint8_t* body, int length, uint16_t sequence) const;
    std::string Finance(const uint8_t* body, int length, uint16_t sequence) const;
    std::string BarReply(const uint8_t* body, int length, uint16_t sequence) const;
    std::string Messages(const uint8_t* body, int length, uint16_t sequence) const;

    std::string QuoteRecord(const GeneratedInstrument& s, const MarketClock& now) const;
    std::string InfoRecord(const GeneratedInstrument& s) const;
    std::string StateRecord(const GeneratedExchange& e, const MarketClock& now) const;
    int FindExchange(uint16_t key) const;
    int FindInstrument(int exchange, const char* code) const;
    // The exchange's own time: a night market counts the hours after
    // midnight as 24-47 of the evening the session opened.
    void ExchangeTime(const GeneratedExchange& e, const MarketClock& now, uint32_t* yyyymmdd, uint32_t* hhmmss) const;

    uint32_t seed;
    std::map<std::string, std::string> accounts;
    std::vector<GeneratedExchange> exchanges;
    std::vector<GeneratedInstrument> instruments;
    std::vector<NewsItem> news;
    std::map<int, Connection> connections;
    std::set<uint32_t> sessions;
    uint32_t nextSession;
    uint64_t walk;  // state of the quotes' random walk
};
