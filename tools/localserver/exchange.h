// The demonstration exchange beside the generated market: trading accounts
// that buy and sell the market's instruments at the prices of its walk.
// Orders that cross the best price fill at once (as far as the depth goes),
// the rest rest until the walk reaches their limit and fill by the volume
// that trades meanwhile; positions keep today's and older parts, funds move
// with margin, commission and profit; each trading day is settled into a
// statement; banks move money in and out.
//
// It speaks the framed protocol of trade_frames.h on its own port (the
// stand-in trading library is its client).
#pragma once
#include "market.h"
#include "password_checks.h"
#include "trade_frames.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class DemoExchange {
public:
    // The trading accounts come from the same accounts file as the quote
    // accounts: [TradeAccounts] "name=password" (a password may be stored as
    // its hash), and per account a section [TradeAccount name] with Name,
    // Funds, Bank, BankAccount, BankBalance, FundPassword, BankPassword
    // (each optional; texts in UTF-8 or GBK) and SettledDays: an account
    // the state file does not hold yet starts with that many trading days
    // before the current one already traded and settled, made from the
    // market's seed and its prices of those days (0, the default: none; at
    // most 30). [TradeProducts] "product=margin rate,commission per
    // lot" overrides the defaults. The account state is kept in statePath
    // (empty: not kept). Throws std::runtime_error on an unreadable file.
    DemoExchange(GeneratedMarket& market, const std::string& accountsPath, const std::string& statePath);

    // Bytes received on a link; returns the bytes to send back. close is set
    // when the link must end (a frame that cannot be read).
    std::string Receive(int link, const char* bytes, size_t n, bool* close);
    // Password hashes checked by these workers instead of on the caller's
    // thread: a request that needs one waits (with the link's later
    // requests) until Checked hands its result back. Without them the
    // checks run where Receive is called.
    void CheckOffLoop(PasswordChecks* workers) { checks = workers; }
    // A finished check of one of this exchange's links: the bytes to send
    // that link (its waiting requests answered as far as they can be).
    std::string Checked(const PasswordChecks::Done& done);
    // Whether the link waits for a password check (it is not read meanwhile).
    bool Waiting(int link) const;
    // What the link gets pushed since the last call.
    std::string Push(int link);
    void Forget(int link);
    // Whether an account has logged in on the link.
    bool LoggedIn(int link) const;
    // Matches the resting orders against the market's new step, reports
    // exchanges opening and closing, and settles a finished trading day.
    void Step();
    // One control line ("price CODE VALUE", "fail CALL TEXT", "drop",
    // "open EXCHANGE", "close EXCHANGE", "auto EXCHANGE", "settle",
    // "push ACCOUNT order|trade KEY=VALUE...", "push ACCOUNT refusal TEXT",
    // "withhold": the next accepted order stays with the broker, never
    // given an exchange number nor matched); returns
    // "" when done, else
    // the error to print. drop is set when every link must be closed.
    std::string Control(const std::string& line, bool* drop);

    // The state file could not be used at start (the account started from
    // its shipped values): the message to print, else "".
    const std::string& StateProblem() const { return stateProblem; }

    struct Order {
        std::string account, ref, sysId, code, exchange, remark, text, insertTime, cancelTime, tradeId;
        size_t instrument = 0;
        double price = 0;
        int volume = 0, traded = 0;
        char direction = '0', offset = '0', hedge = '1', priceType = '2', status = '3', request = '3';
        int heldToday = 0, heldOlder = 0;  // lots of a close order held in the position's parts
    };
    // Lots opened together: on one trading day, at one price.
    struct Lot {
        std::string date;  // yyyymmdd
        double price = 0;
        int volume = 0;
    };
    // What one close took from one lot, and its profit marked to market:
    // against the previous settlement for a lot held overnight, against
    // its open price for one opened that day.
    struct Closed {
        std::string openDate;
        double openPrice = 0, prevSettle = 0, profit = 0;
        int volume = 0;
    };
    struct Fill {
        std::string tradeId, ref, sysId, code, exchange, time, date;
        char direction = '0', offset = '0', hedge = '1';
        double price = 0, closeProfit = 0, commission = 0;
        int volume = 0;
        std::vector<Closed> closed;  // a close: the lots it took, oldest first
    };
    // One side of one contract: today's and older lots kept apart, each
    // part first in, first out. today and older count their lots.
    struct Position {
        std::string code, exchange;
        size_t instrument = 0;
        char direction = '2', hedge = '1';
        int today = 0, older = 0;
        std::vector<Lot> todayLots, olderLots;  // oldest first
        double settle = 0;                     // the last settlement price: older lots are held at it
        int frozenToday = 0, frozenOlder = 0;  // held by working close orders
        double TodayOpen() const;              // sums of price x lots as opened
        double OlderOpen() const;
        double OlderHold() const { return settle * older; }
    };
    struct Transfer {
        std::string date, time, serial, direction, bank;
        double amount = 0;
    };
    struct Account {
        std::string name, investor, passwordHash, fundHash, bankHash;
        double preBalance = 0, deposit = 0, withdraw = 0, closeProfit = 0, commission = 0;
        double bankBalance = 0;
        std::string bank = "1", bankName = "工商银行", bankAccount = "6222020000000001";
        int64_t tradingDay = 0;  // midnight of the account's trading date
        std::string confirmed;   // date of the last confirmed statement
        uint32_t nextRef = 1, nextTrade = 1, nextSerial = 1;
        std::vector<Order> orders;  // today's
        std::vector<Fill> fills;    // today's
        std::vector<Position> positions;
        std::vector<Transfer> transfers;
        std::vector<Fill> pastFills;          // the settled days' trades, oldest first
        std::vector<Transfer> pastTransfers;  // the settled days' money moved, oldest first
        std::map<std::string, std::string> statements;  // date -> statement text (framed)
        std::map<std::string, std::vector<std::string>> layouts;  // date -> dated-row, ledger, floating
    };
    const Account* FindAccount(const std::string& name) const;

private:
    struct Link {
        std::string buffer, account, pushed;
        std::deque<TradeFrame> requests;  // received, not answered yet
        uint64_t ticket = 0;              // the password check the first waits for
    };
    struct Product {
        double margin = 0.1, commission = 2;
    };

    // Answers the link's requests in order until one waits for a check.
    std::string Drain(Link& link, int id);
    // The password checks a request needs, none when it is answered without.
    std::optional<PasswordChecks::Job> ChecksFor(const Link& link, const TradeFrame& f) const;
    // checked: the results of ChecksFor's job (made here when not given).
    std::string Handle(Link& link, const TradeFrame& f, const PasswordChecks::Done* checked);
    std::string Reply(const TradeFrame& request, TradeFields fields) const;
    std::string Refuse(const TradeFrame& request, const std::string& text) const;
    std::string List(const TradeFrame& request, const std::vector<TradeFields>& records) const;

    std::string Login(Link& link, const TradeFrame& f, const PasswordChecks::Done& checked);
    std::string Insert(Account& a, const TradeFrame& f);
    std::string Cancel(Account& a, const TradeFrame& f);
    std::string MoveMoney(Account& a, const TradeFrame& f, const PasswordChecks::Done& checked);
    std::string PasswordChange(Account& a, const TradeFrame& f, const PasswordChecks::Done& checked);
    // The account page's reports (kTradePositionDetail .. kTradeMoneyHistory).
    std::string Report(Account& a, const TradeFrame& f);

    int FindTradeable(const std::string& code) const;
    bool Tradeable(size_t instrument) const;
    bool Trading(size_t instrument) const;
    void Limits(size_t instrument, int32_t* up, int32_t* down);
    // The product of a contract: the letters its code begins with.
    std::string ProductCode(size_t instrument) const;
    Product ProductOf(size_t instrument) const;
    double Multiple(size_t instrument) const;
    double PriceOf(size_t instrument, int32_t value) const;
    Position& PositionFor(Account& a, size_t instrument, char direction, char hedge);
    Position* FindPosition(Account& a, size_t instrument, char direction, char hedge);
    bool CloseToday(const std::string& exchange) const;
    double Margin(const Account& a);
    double FrozenMargin(const Account& a) const;
    double PositionProfit(const Account& a);
    double Balance(const Account& a);
    double Available(const Account& a);

    // Fills lots of an order at a price, with its trade and both returns.
    void FillOrder(Account& a, Order& o, int volume, double price);
    // Takes up to n lots off the front of a part into the fill's closed
    // lots, at the close price.
    void TakeLots(Position& p, bool older, int n, Fill& t);
    void EndOrder(Account& a, Order& o, char status, const std::string& text);
    void Announce(const Account& a, const std::string& frame);
    TradeFields OrderFields(const Order& o) const;
    TradeFields FillFields(const Fill& t) const;
    TradeFields PositionFields(const Position& p) const;
    std::string Now(const char* format) const;
    std::string DateText(int64_t midnight) const;

    void Settle(Account& a);
    // Moves the day's trades and money moved into the account's history.
    void KeepHistory(Account& a);
    // Trades and settles the trading days before the account's current one,
    // oldest first, at the market's prices of those days: a few opens and
    // closes a day in a few of its contracts, each day one statement.
    void SettlePastDays(Account& a, int days);
    // An instrument's last price: the close of the day being settled while
    // past days are made, else the market's now.
    int32_t LastPrice(size_t instrument);
    // The day's statement in every layout: framed, dated-row, ledger, floating.
    std::vector<std::string> Statements(Account& a, double positionProfit);
    void SaveState();
    // restored gets the names of the accounts the text held.
    bool LoadState(const std::string& text, std::set<std::string>* restored);
    std::string StateText() const;

    GeneratedMarket& market;
    std::string statePath;
    std::string stateProblem;
    std::map<std::string, Account> accounts;
    std::map<std::string, Product> products;
    static constexpr int kMostPastDays = 30;
    std::map<std::string, int> pastDays;     // account -> settled days it starts with
    std::map<size_t, int32_t> pastCloses;    // instrument -> close of the day being made
    std::map<int, Link> links;
    PasswordChecks* checks = nullptr;
    std::string dummyHash;  // checked for unknown accounts, so they take as long as known ones
    std::map<std::string, std::string> failNext;  // call -> refusal text, once
    bool withholdNext = false;                    // the next accepted order gets no exchange number
    std::map<size_t, int8_t> forcedState;          // exchange index -> 2 open, 1 closed
    std::vector<uint8_t> lastState;                // by exchange, as last announced
    // By instrument, for the matching: the step it was last looked at, the
    // day's volume then, the volume left to fill in that step and its quote.
    struct Watch {
        uint64_t step = 0;
        double volume = 0, room = 0;
        GeneratedMarket::QuoteNow quote;
    };
    std::vector<Watch> watched;
    uint64_t stepNumber = 0;
    uint32_t nextSysId = 1;
};
