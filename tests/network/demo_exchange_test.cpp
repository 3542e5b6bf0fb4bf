// The local server's demonstration exchange, driven over its own port as the
// stand-in trading library drives it: logins, orders that fill at once, rest,
// fill in parts and end by a cancel, refusals with their texts, money between
// bank and account, settlement into statements, and the accounts' state
// across a restart. Prices are moved with the server's control lines.
#include "exchange.h"
#include "net_peers.h"

#include "../support/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

// The longest a test waits for one answer of the server. It bounds only a
// server that never answers: the thread-checked build of the server, on a
// machine whose every core is taken, was seen to need more than a minute for
// the contract list.
constexpr int kWaitMs = 300000;

// The two accounts differ in funds on purpose: 100000 lots of m are within the means of rich,
// where the depth of the book then limits the fill, but are refused to trip for lack of money. The
// 3 in the m line is the commission per lot that the round trip below counts on.
const char kAccounts[] =
    "[Accounts]\r\ndemo=secret1\r\n"
    "[TradeAccounts]\r\nrich=Rich-Pass-7\r\ntrip=Trip-Pass-8\r\n"
    "[TradeAccount rich]\r\nName=富有客户\r\nFunds=10000000000\r\n"
    "[TradeAccount trip]\r\nName=往返客户\r\nFunds=1000000\r\nBankBalance=20000\r\nFundPassword=fund-9\r\n"
    "BankPassword=bank-3\r\n"
    "[TradeProducts]\r\nm=0.1,3\r\ncu=0.08,6\r\n";

// Runs one server process and talks to it in lines over its standard streams. The trading links go
// through the port in trade, so a test can hold several of them against one server.
class Exchange {
public:
    // Both ports are asked for as 0, so the system picks free ones and the server has to report
    // the trading port in a line. When the process does not start or the line does not come, trade
    // stays 0, because a constructor cannot use ASSERT to end the test.
    Exchange(const std::string& folder, std::vector<std::string> more = {}, bool writeAccounts = true)
    {
        const std::string accounts = folder + "/LocalServer.ini";
        // Skipping the write keeps an accounts file that is already in the folder. The trading
        // state lives in another file, so writing the accounts again does not reset it.
        if (writeAccounts) WriteBytes(accounts, kAccounts);
        std::vector<std::string> args{"--market", "--accounts", accounts, "--seed", "5", "--port", "0",
                                      "--trade-port", "0", "--log", folder + "/server.log", "--exit-on-stdin-eof"};
        // Extra arguments come last, after the defaults.
        args.insert(args.end(), more.begin(), more.end());
        if (!child.Start(LOCAL_SERVER, args)) return;
        // At most three lines are read while looking for the port, as each read may wait up to
        // kWaitMs.
        for (int k = 0; k < 3 && !trade; ++k) {
            const std::string line = child.ReadLine(kWaitMs);
            // The 10 skips the prefix "TRADEPORT " with its blank, so "TRADEPORT 40123" gives
            // 40123.
            if (line.rfind("TRADEPORT ", 0) == 0) trade = std::atoi(line.c_str() + 10);
        }
    }
    int trade = 0;
    // Sends a control line and waits for its answer.
    std::string Control(const std::string& line)
    {
        child.WriteLine(line);
        // Other output of the server may stand before the answer and is dropped. An empty line
        // means that nothing came; it is returned as it is, so the caller's comparison with
        // "CONTROL ok" fails instead of the loop running on.
        for (;;) {
            const std::string answer = child.ReadLine(kWaitMs);
            if (answer.empty() || answer.rfind("CONTROL ", 0) == 0) return answer;
        }
    }
    void Stop() { child.Stop(); }

private:
    netpeers::Child child;
};

// One link: requests answered in order, pushes kept as they come.
class Link {
public:
    // A failed connection only leaves connected false; the test has to check it, since a
    // constructor cannot end the test.
    explicit Link(int port)
    {
        connected = netpeers::ConnectLoopback(port, &fd);
    }
    ~Link() { ::close(fd); }
    bool connected = false;
    // Frames that came unasked, in order of arrival. Call and WaitPush both add to it, and only
    // WaitPush takes frames out.
    std::vector<TradeFrame> pushes;

    // MSG_NOSIGNAL turns a write to a closed link into an error that the assertion reports;
    // without it SIGPIPE could end the whole test program. The assertion leaves this method only,
    // so the caller goes on.
    void SendRaw(const std::string& bytes) { ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }

    // The replies of one request: one frame, or a list up to its end frame.
    std::vector<TradeFrame> Call(uint16_t type, TradeFields fields = {})
    {
        // Counted up before use, so the first request has number 1 and 0 stays free to mark
        // pushes.
        const uint32_t id = ++lastId;
        SendRaw(EncodeTradeFrame({type, id, std::move(fields)}));
        std::vector<TradeFrame> replies;
        // Next fails on a timeout, a closed link or a broken frame; the replies gathered so far
        // are then returned, possibly none.
        while (Next()) {
            TradeFrame f = std::move(frames.front());
            frames.erase(frames.begin());
            // A push can arrive between a request and its reply. It is put aside for a later
            // WaitPush, so that it is neither lost nor taken for the answer.
            if (f.request == 0) {
                pushes.push_back(std::move(f));
                continue;
            }
            EXPECT_EQ(f.request, id);
            replies.push_back(f);
            // A list is complete at its end frame or at an error, any other request after one
            // frame. The end frame is kept among the replies, so an empty list has size 1 and a
            // list of two entries size 3.
            if (!f.Get("end").empty() || !f.Get("error").empty() || !IsList(type)) break;
        }
        return replies;
    }
    TradeFrame One(uint16_t type, TradeFields fields = {})
    {
        // Without any reply the result is a default frame, so the caller always has something to
        // query.
        auto r = Call(type, std::move(fields));
        return r.empty() ? TradeFrame{} : r.front();
    }
    // Waits for a push that matches.
    TradeFrame WaitPush(const std::function<bool(const TradeFrame&)>& match)
    {
        // The kept pushes are searched first, oldest first, because the wanted one may have come
        // during an earlier Call. Only then is the socket read, one frame at a time, with a new
        // search after each.
        for (;;) {
            for (size_t k = 0; k < pushes.size(); ++k)
                if (match(pushes[k])) {
                    TradeFrame f = pushes[k];
                    // A matched push is removed, so a second wait for the same order finds its
                    // next fill and not the same one again.
                    pushes.erase(pushes.begin() + long(k));
                    return f;
                }
            // A default frame stands for no match within the wait; callers notice it by its
            // missing fields, as FillsOf does with ref.
            if (!Next()) return {};
            // Call reads up to the last reply of its request, so whatever arrives between calls is
            // filed as a push.
            pushes.push_back(std::move(frames.front()));
            frames.erase(frames.begin());
        }
    }
    // True when the server closed the link.
    bool Closed()
    {
        // A closed link becomes readable and recv then returns 0. A timeout, or bytes still
        // arriving from the server, counts as not closed.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kWaitMs) <= 0) return false;
        char b[64];
        return ::recv(fd, b, sizeof b, 0) == 0;
    }

private:
    // Must name the request types that are answered by several frames. A list type left out would
    // end after its first frame, and the remaining ones would turn up in the next Call under an
    // old request number.
    static bool IsList(uint16_t type)
    {
        return type == kTradeContracts || type == kTradePositions || type == kTradeOrders || type == kTradeTrades ||
               type == kTradeBanks || type == kTradeTransfers;
    }
    // Makes sure that at least one whole frame waits in frames, reading from the socket only when
    // there is none. The wait applies to each poll, so a frame that arrives in pieces may take
    // longer than kWaitMs in total.
    bool Next()
    {
        while (frames.empty()) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, kWaitMs) <= 0) return false;
            char b[65536];
            const ssize_t n = ::recv(fd, b, sizeof b, 0);
            if (n <= 0) return false;
            // A read can end in the middle of a frame or bring several. The decoder moves the
            // whole ones into frames and leaves the unfinished rest in buffer for the next read.
            buffer.append(b, size_t(n));
            if (!DecodeTradeFrames(buffer, frames)) return false;
        }
        return true;
    }
    int fd = -1;
    uint32_t lastId = 0;
    std::string buffer;
    std::vector<TradeFrame> frames;
};

// atof gives 0 for text that is no number, so a zero here can also mean that the field holds no
// figure.
double Num(const TradeFrame& f, const char* key) { return std::atof(f.Get(key).c_str()); }

// The limits and the tick let a test build prices that are valid, or wrong in exactly one way;
// multiple turns a price difference of one lot into money.
struct Contract {
    std::string code, exchange;
    double tick = 0, upper = 0, lower = 0, multiple = 0;
};

// Takes the first contract whose code is the product followed by a digit: for m, "m2701" fits,
// while a longer product name beginning with m does not. The end frame of the list matches
// nothing. An empty code in the result means that none was found.
Contract FirstOf(Link& link, const std::string& exchange, const std::string& product)
{
    for (const TradeFrame& f : link.Call(kTradeContracts))
        if (f.Get("exchange") == exchange && f.Get("code").rfind(product, 0) == 0 &&
            std::isdigit(static_cast<unsigned char>(f.Get("code")[product.size()])))
            return {f.Get("code"), exchange, Num(f, "tick"), Num(f, "upper"), Num(f, "lower"), Num(f, "multiple")};
    return {};
}

// Four fixed decimals, so 3300 is sent as "3300.0000" in orders and control lines alike.
std::string Price(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.4f", v);
    return b;
}

// Direction '0' buys and '1' sells; offset '0' opens and '1' closes. The order of the fields
// matters to callers that change one by its index: priceType is number 7, counted from 0.
TradeFields Order(const Contract& c, double price, int volume, char direction, char offset)
{
    return {{"code", c.code},   {"exchange", c.exchange},        {"price", Price(price)},
            {"volume", std::to_string(volume)}, {"direction", std::string(1, direction)},
            {"offset", std::string(1, offset)}, {"hedge", "1"}, {"priceType", "2"}, {"remark", "手工下单"}};
}

// The reference is captured by value, since callers pass a temporary string that may be gone when
// the matcher runs.
auto TradeOf(const std::string& ref)
{
    return [ref](const TradeFrame& f) { return f.type == kTradeTradePush && f.Get("ref") == ref; };
}
// The trades of one order until all its lots traded: the book may fill them
// in parts, as many as the walk's depth gives at the moment.
struct Fills {
    // Here amount is the sum of price times volume, before the contract's multiple: one lot at
    // 3300 and one at 3301 give 6601.
    double volume = 0, amount = 0, closeProfit = 0;
};
template <typename L>
Fills FillsOf(L& link, const std::string& ref, int lots)
{
    Fills f;
    // Each wait consumes one trade push, so the lots add up without counting a fill twice. After
    // an early end volume is below lots, which the callers check.
    while (f.volume < lots) {
        const TradeFrame t = link.WaitPush(TradeOf(ref));
        if (t.Get("ref") != ref) break;  // none came within the wait
        f.volume += Num(t, "volume");
        f.amount += Num(t, "price") * Num(t, "volume");
        f.closeProfit += Num(t, "closeProfit");
    }
    return f;
}

// The tests use status '0' for an order filled whole, '1' for one filled in part, '3' for one that
// rests and '5' for a cancelled one.
auto OrderOf(const std::string& ref, char status)
{
    return [ref, status](const TradeFrame& f) {
        return f.type == kTradeOrderPush && f.Get("ref") == ref && f.Get("status") == std::string(1, status);
    };
}

bool Login(Link& link, const std::string& account, const std::string& password)
{
    // A refused login carries its reason in error, so an empty error is taken as success.
    return link.One(kTradeLogin, {{"account", account}, {"password", password}}).Get("error").empty();
}

TEST(DemoExchange, OrdersFillAtOnceRestFillInPartsAndEndByCancel)
{
    testing_support::TempTree tree;
    const std::string folder = tree.Path("bin");
    Exchange server(folder);
    ASSERT_GT(server.trade, 0);
    Link link(server.trade);
    ASSERT_TRUE(link.connected);
    ASSERT_TRUE(Login(link, "rich", "Rich-Pass-7"));
    const Contract m = FirstOf(link, "DCE", "m");
    ASSERT_FALSE(m.code.empty());
    ASSERT_GT(m.upper, m.lower);

    // Above the ask: filled at once, at the ask, never above the limit.
    const TradeFrame crossing = link.One(kTradeInsert, Order(m, m.upper, 1, '0', '0'));
    ASSERT_EQ(crossing.Get("error"), "");
    const TradeFrame fill = link.WaitPush(TradeOf(crossing.Get("ref")));
    EXPECT_EQ(Num(fill, "volume"), 1);
    EXPECT_LE(Num(fill, "price"), m.upper);
    // The margin of a whole tick shows that the fill came from the book, well below the limit the
    // order allowed.
    EXPECT_LT(Num(fill, "price"), m.upper - m.tick);  // the ask, not the order's limit
    link.WaitPush(OrderOf(crossing.Get("ref"), '0'));

    // At the best price: filled at once at the ask, whatever price it names.
    TradeFields best = Order(m, 0, 1, '0', '0');
    // Index 7 is priceType. With "3" the price of 0 in this order is not held against the limits,
    // as it would be for an ordinary limit order.
    best[7].second = "3";
    const TradeFrame atBest = link.One(kTradeInsert, best);
    ASSERT_EQ(atBest.Get("error"), "");
    EXPECT_EQ(link.WaitPush(OrderOf(atBest.Get("ref"), '0')).Get("priceType"), "3");

    // At the lower limit: rests until the price comes down to it.
    const TradeFrame resting = link.One(kTradeInsert, Order(m, m.lower, 2, '0', '0'));
    ASSERT_EQ(resting.Get("error"), "");
    // A buy at the lower limit lies below the ask, so nothing trades and both lots are still left.
    const TradeFrame queued = link.WaitPush(OrderOf(resting.Get("ref"), '3'));
    EXPECT_EQ(queued.Get("left"), "2");
    // The working order must show in the queried list too, not just in its push.
    bool workingListed = false;
    for (const TradeFrame& o : link.Call(kTradeOrders))
        workingListed = workingListed || (o.Get("ref") == resting.Get("ref") && o.Get("status") == "3");
    EXPECT_TRUE(workingListed);
    // Moving the price down to the limit sets off the resting order, which then trades at exactly
    // the price it named.
    EXPECT_EQ(server.Control("price " + m.code + " " + Price(m.lower)), "CONTROL ok");
    const TradeFrame rested = link.WaitPush(TradeOf(resting.Get("ref")));
    EXPECT_DOUBLE_EQ(Num(rested, "price"), m.lower);
    EXPECT_EQ(server.Control("price " + m.code + " 0"), "CONTROL ok");

    // More than the first level holds: a part fills, the rest waits with
    // its volume left, and a cancel ends it.
    const int large = 100000;
    // The order relies on the large funds of rich: with the money of trip the same volume is
    // refused before it reaches the book.
    const TradeFrame big = link.One(kTradeInsert, Order(m, m.upper, large, '0', '0'));
    ASSERT_EQ(big.Get("error"), "");
    const TradeFrame part = link.WaitPush(OrderOf(big.Get("ref"), '1'));
    const int left = std::atoi(part.Get("left").c_str());
    EXPECT_GT(left, 0);
    // Both figures come from the same push, so the sum holds even if more lots trade in the
    // meantime.
    EXPECT_EQ(left + std::atoi(part.Get("traded").c_str()), large);
    ASSERT_EQ(link.One(kTradeCancel, {{"ref", big.Get("ref")}}).Get("error"), "");
    const TradeFrame cancelled = link.WaitPush(OrderOf(big.Get("ref"), '5'));
    EXPECT_FALSE(cancelled.Get("cancelTime").empty());
    // The first cancel has ended the order, so a second one finds nothing left to cancel.
    EXPECT_EQ(link.One(kTradeCancel, {{"ref", big.Get("ref")}}).Get("error"), "委托已成交或已撤销，不能撤单");
}

TEST(DemoExchange, RefusalsCarryTheirTextsAndChangeNothing)
{
    testing_support::TempTree tree;
    const std::string folder = tree.Path("bin");
    Exchange server(folder);
    Link link(server.trade);
    ASSERT_TRUE(link.connected);
    // Sent before any login on this link, so it is refused for that alone.
    EXPECT_EQ(link.One(kTradeAccount).Get("error"), "未登录");
    // An unknown account and a wrong password get the same answer.
    EXPECT_EQ(link.One(kTradeLogin, {{"account", "nobody"}, {"password", "x"}}).Get("error"), "用户名或密码错误");
    EXPECT_EQ(link.One(kTradeLogin, {{"account", "trip"}, {"password", "wrong"}}).Get("error"), "用户名或密码错误");
    ASSERT_TRUE(Login(link, "trip", "Trip-Pass-8"));
    const Contract m = FirstOf(link, "DCE", "m");
    ASSERT_FALSE(m.code.empty());
    // A copy of a real contract keeps its exchange, limits and tick valid, leaving the code as the
    // only thing wrong.
    Contract unknown = m;
    unknown.code = "zz9999";
    // An order, or a request, with one field changed.
    auto with = [](TradeFields fields, const std::string& key, const std::string& value) {
        // The fields are a copy, so the base order stays usable for the next case. A key that is
        // not among them changes nothing.
        for (auto& [k, v] : fields)
            if (k == key) v = value;
        return fields;
    };
    // Valid in every field, so a case that changes one of them is refused for that field and not
    // for another. The upper limit lies on a tick and inside the price range.
    const TradeFields buy = Order(m, m.upper, 1, '0', '0');
    const TradeFields most{{"code", m.code}, {"price", Price(m.upper)}, {"direction", "0"}, {"offset", "0"}, {"hedge", "1"}};
    // Each case must fail at its own check. The price off the tick, for example, is the lower
    // limit plus half a tick: still inside the limits, so only the tick rule can refuse it.
    struct Case {
        const char* what;
        uint16_t type;
        TradeFields fields;
        const char* text;
    } cases[] = {
        {"no volume", kTradeInsert, Order(m, m.upper, 0, '0', '0'), "报单数量不正确"},
        {"off the tick", kTradeInsert, Order(m, m.lower + m.tick / 2, 1, '0', '0'), "报单价格不是最小变动价位的整数倍"},
        {"above the limit", kTradeInsert, Order(m, m.upper + m.tick, 1, '0', '0'), "报单价格超出涨跌停板"},
        {"unknown contract", kTradeInsert, Order(unknown, m.upper, 1, '0', '0'), "合约不存在"},
        {"close without lots", kTradeInsert, Order(m, m.lower, 1, '1', '1'), "超过可平数量"},
        {"beyond the funds", kTradeInsert, Order(m, m.upper, 100000, '0', '0'), "可用资金不足"},
        // Flags outside the protocol's letters, each refused for what it is.
        {"direction 2", kTradeInsert, with(buy, "direction", "2"), "买卖方向不正确"},
        {"offset 5", kTradeInsert, with(buy, "offset", "5"), "开平标志不正确"},
        {"offset of two letters", kTradeInsert, with(buy, "offset", "01"), "开平标志不正确"},
        {"hedge 9", kTradeInsert, with(buy, "hedge", "9"), "投机套保标志不正确"},
        {"hedge 0", kTradeInsert, with(buy, "hedge", "0"), "投机套保标志不正确"},
        {"hedge NUL", kTradeInsert, with(buy, "hedge", std::string(1, '\0')), "投机套保标志不正确"},
        {"price type 9", kTradeInsert, with(buy, "priceType", "9"), "报单价格条件不正确"},
        {"price type 0", kTradeInsert, with(buy, "priceType", "0"), "报单价格条件不正确"},
        {"most volume, direction 7", kTradeMaxVolume, with(most, "direction", "7"), "买卖方向不正确"},
        {"most volume, offset 9", kTradeMaxVolume, with(most, "offset", "9"), "开平标志不正确"},
        {"most volume, hedge 4", kTradeMaxVolume, with(most, "hedge", "4"), "投机套保标志不正确"},
        {"statement kind 3", kTradeSettlement, {{"date", ""}, {"kind", "3"}}, "结算单类型不正确"},
        {"password kind 2", kTradePassword, {{"kind", "2"}, {"old", "Trip-Pass-8"}, {"new", "Other-Word-1"}},
         "密码类型不正确"},
    };
    // Kept as text and compared at the end, so that any money frozen or charged by a refused
    // request would show.
    const std::string before = link.One(kTradeAccount).Get("available");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(link.One(c.type, c.fields).Get("error"), c.text);
    }
    // The refused password change left the password as it was.
    Link again(server.trade);
    // Tried on a second link, since the first one is already logged in and would not show which
    // password holds.
    EXPECT_TRUE(Login(again, "trip", "Trip-Pass-8"));
    // The order sent while the exchange is closed would be valid otherwise. The exchange is opened
    // again afterwards, or the next refusal would have the closed market as its cause.
    ASSERT_EQ(server.Control("close DCE"), "CONTROL ok");
    EXPECT_EQ(link.One(kTradeInsert, Order(m, m.upper, 1, '0', '0')).Get("error"), "不是交易时间");
    ASSERT_EQ(server.Control("open DCE"), "CONTROL ok");
    // Makes the server refuse an insert with a text of the test's choosing, which has to reach the
    // client unchanged.
    EXPECT_EQ(server.Control("fail insert 交易所拒绝"), "CONTROL ok");
    EXPECT_EQ(link.One(kTradeInsert, Order(m, m.upper, 1, '0', '0')).Get("error"), "交易所拒绝");
    EXPECT_EQ(server.Control("bogus line"), "CONTROL error");
    EXPECT_EQ(link.Call(kTradeOrders).size(), 1u);  // only the end of an empty list
    // Compared with the figure taken before the cases.
    EXPECT_EQ(link.One(kTradeAccount).Get("available"), before);
}

TEST(DemoExchange, RoundTripLeavesStartPlusProfitMinusCommissionAndTransfersMoveMoney)
{
    testing_support::TempTree tree;
    const std::string folder = tree.Path("bin");
    Exchange server(folder);
    Link link(server.trade);
    ASSERT_TRUE(Login(link, "trip", "Trip-Pass-8"));
    const Contract m = FirstOf(link, "DCE", "m");
    const TradeFrame open = link.One(kTradeInsert, Order(m, m.upper, 2, '0', '0'));
    ASSERT_EQ(open.Get("error"), "");
    // Waits for both lots, however many trades they come in, before the account is read.
    const Fills bought = FillsOf(link, open.Get("ref"), 2);
    ASSERT_EQ(bought.volume, 2);
    const TradeFrame held = link.One(kTradeAccount);
    EXPECT_GT(Num(held, "margin"), 0);
    // A sell at the lower limit crosses any bid, so it closes the two lots at once.
    const TradeFrame close = link.One(kTradeInsert, Order(m, m.lower, 2, '1', '1'));
    ASSERT_EQ(close.Get("error"), "");
    const Fills sold = FillsOf(link, close.Get("ref"), 2);
    ASSERT_EQ(sold.volume, 2);
    // With a multiple of 10, two lots bought at 3301 and sold at 3300 give (6600 - 6602) * 10 =
    // -20. The result is usually a small loss, as buying takes the ask and selling the bid.
    const double profit = (sold.amount - bought.amount) * m.multiple;
    EXPECT_NEAR(sold.closeProfit, profit, 1e-6);
    const TradeFrame after = link.One(kTradeAccount);
    EXPECT_NEAR(Num(after, "margin"), 0, 1e-9);
    // Two lots opened and two closed are four commissions of 3, so 12 goes off. The server's
    // amounts have two decimals, and the tolerance of 0.006 leaves room for half a cent of
    // rounding.
    EXPECT_NEAR(Num(after, "available"), 1000000 + profit - 4 * 3, 0.006);
    EXPECT_EQ(link.Call(kTradePositions).size(), 1u);  // nothing left

    // Money in and out: the bank and the account move together.
    const TradeFields in{{"bank", "1"}, {"direction", "in"}, {"amount", "1500"}, {"fundPassword", "fund-9"},
                         {"bankPassword", "bank-3"}};
    EXPECT_EQ(link.One(kTradeTransfer, in).Get("error"), "");
    TradeFields out = in;
    // Index 1 is the direction and index 2 the amount; index 3, changed further down, is the fund
    // password.
    out[1].second = "out";
    out[2].second = "400";
    EXPECT_EQ(link.One(kTradeTransfer, out).Get("error"), "");
    TradeFields wrong = in;
    wrong[3].second = "guess";
    EXPECT_EQ(link.One(kTradeTransfer, wrong).Get("error"), "资金密码错误");
    TradeFields tooMuch = in;
    // More than the 18900 that the bank holds by then, with both passwords right, so only the
    // balance can refuse it.
    tooMuch[2].second = "999999";
    EXPECT_EQ(link.One(kTradeTransfer, tooMuch).Get("error"), "银行余额不足");
    const TradeFrame funds = link.One(kTradeAccount);
    // Deposits and withdrawals are summed apart; the available money moves by their difference,
    // 1500 - 400 = 1100. The two refused transfers appear in none of the figures.
    EXPECT_EQ(funds.Get("deposit"), "1500.00");
    EXPECT_EQ(funds.Get("withdraw"), "400.00");
    EXPECT_NEAR(Num(funds, "available"), Num(after, "available") + 1100, 0.006);
    // The bank began with 20000, gave 1500 and got 400 back, which leaves 18900.
    EXPECT_EQ(link.One(kTradeBankBalance, {{"bank", "1"}, {"fundPassword", "fund-9"}, {"bankPassword", "bank-3"}})
                  .Get("balance"),
              "18900.00");
    const auto records = link.Call(kTradeTransfers);
    // Two transfers and the end frame; the refused ones leave no record.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].Get("direction"), "in");
    EXPECT_EQ(records[1].Get("amount"), "400.00");
}

TEST(DemoExchange, TheDaySettlesAcrossTheCloseIntoAFramedStatement)
{
    testing_support::TempTree tree;
    const std::string folder = tree.Path("bin");
    // Five minutes before the close on a clock running at its own pace: the
    // test moves it past the close and the turn of the day when the order is
    // in, however slowly this machine gets there.
    Exchange server(folder, {"--clock", "14:55"});
    // Opens the exchange by hand so that the order is accepted; the session goes back to the clock
    // once the order is in.
    ASSERT_EQ(server.Control("open SHFE"), "CONTROL ok");
    Link link(server.trade);
    ASSERT_TRUE(Login(link, "rich", "Rich-Pass-7"));
    // Remembered before the clock moves, both to notice the turn and to ask for this day's
    // statement.
    const std::string firstDay = link.One(kTradeAccount).Get("tradeDate");
    const Contract cu = FirstOf(link, "SHFE", "cu");
    ASSERT_FALSE(cu.code.empty());
    const TradeFrame open = link.One(kTradeInsert, Order(cu, cu.upper, 3, '0', '0'));
    ASSERT_EQ(open.Get("error"), "");
    link.WaitPush(TradeOf(open.Get("ref")));
    // Today's lots close only as today's where the exchange keeps them apart.
    EXPECT_EQ(link.One(kTradeInsert, Order(cu, cu.lower, 1, '1', '1')).Get("error"), "超过可平数量");
    // The list also holds its end frame, which has no code and is passed over.
    for (const TradeFrame& p : link.Call(kTradePositions))
        if (!p.Get("code").empty()) {
            EXPECT_EQ(p.Get("today"), "3");
            EXPECT_EQ(p.Get("older"), "0");
        }
    // The exchange closes by its clock, then the day turns: 70 minutes on.
    ASSERT_EQ(server.Control("auto SHFE"), "CONTROL ok");
    // The argument is in milliseconds: 4200000 is 70 minutes, which takes the clock from 14:55 to
    // 16:05, past the close at 15:00.
    ASSERT_EQ(server.Control("later 4200000"), "CONTROL ok");
    const TradeFrame closed = link.WaitPush(
        [](const TradeFrame& f) { return f.type == kTradeStatePush && f.Get("exchange") == "SHFE" && f.Get("state") == "2"; });
    EXPECT_EQ(closed.Get("state"), "2");
    // The market steps once a second; the turn comes with the next step.
    std::string day = firstDay;
    // Asks every tenth of a second and stops at the first new date. After 600 rounds, at least a
    // minute, it gives up and the assertion below reports it.
    for (int k = 0; k < 600 && day == firstDay; ++k) {
        ::usleep(100000);
        day = link.One(kTradeAccount).Get("tradeDate");
    }
    ASSERT_NE(day, firstDay);
    // The statement is asked for by the day that was settled, not by the day the account is in
    // now.
    const TradeFrame statement = link.One(kTradeSettlement, {{"date", firstDay}, {"kind", "1"}});
    ASSERT_EQ(statement.Get("error"), "");
    const std::string text = statement.Get("text");
    EXPECT_NE(text.find("日期：" + firstDay), std::string::npos);
    EXPECT_NE(text.find("客户号：rich"), std::string::npos);
    EXPECT_NE(text.find("|共1条|"), std::string::npos);
    EXPECT_NE(text.find("|" + cu.code), std::string::npos);
    EXPECT_NE(text.find("期末结存"), std::string::npos);
    // A day without trades has none.
    EXPECT_NE(link.One(kTradeSettlement, {{"date", "20200102"}, {"kind", "1"}}).Get("error").find("未生成"),
              std::string::npos);
    // Today's lots are now the older part, and close as such.
    bool older = false;
    // All three lots have to move over: older is 3 and today 0, where before the turn it was the
    // reverse.
    for (const TradeFrame& p : link.Call(kTradePositions))
        older = older || (p.Get("code") == cu.code && p.Get("older") == "3" && p.Get("today") == "0");
    EXPECT_TRUE(older);
}

TEST(DemoExchange, StateSurvivesARestartAndACutFileIsSetAside)
{
    testing_support::TempTree tree;
    const std::string folder = tree.Path("bin");
    // The server keeps this file next to the accounts file, which is why every server in this test
    // gets the same folder.
    const std::string state = folder + "/LocalServerTrade.dat";
    std::string balance, statementDay;
    {
        Exchange server(folder);
        Link link(server.trade);
        ASSERT_TRUE(Login(link, "trip", "Trip-Pass-8"));
        const Contract m = FirstOf(link, "DCE", "m");
        const TradeFrame open = link.One(kTradeInsert, Order(m, m.upper, 1, '0', '0'));
        link.WaitPush(TradeOf(open.Get("ref")));
        statementDay = link.One(kTradeAccount).Get("tradeDate");
        // Settles and turns the day at once, without moving the clock.
        ASSERT_EQ(server.Control("settle"), "CONTROL ok");
        // Read after the settlement, so it is the balance carried into the new day.
        balance = link.One(kTradeAccount).Get("preBalance");
        // The first server has to be gone before the next one opens the same state.
        server.Stop();
    }
    ASSERT_TRUE(std::filesystem::exists(state));
    std::string positions;
    {
        Exchange server(folder);
        Link link(server.trade);
        ASSERT_TRUE(Login(link, "trip", "Trip-Pass-8"));
        EXPECT_EQ(link.One(kTradeAccount).Get("preBalance"), balance);
        const auto held = link.Call(kTradePositions);
        // One position and the end frame.
        ASSERT_EQ(held.size(), 2u);
        EXPECT_EQ(held[0].Get("volume"), "1");
        EXPECT_EQ(link.One(kTradeSettlement, {{"date", statementDay}, {"kind", "1"}}).Get("error"), "");
        server.Stop();
    }
    // Cut short: refused whole, kept aside, the shipped values again.
    const std::string whole = ReadBytes(state);
    // Half of the file still begins like a good one, so the server can refuse it only by noticing
    // that its end is missing.
    WriteBytes(state, whole.substr(0, whole.size() / 2));
    {
        Exchange server(folder);
        Link link(server.trade);
        ASSERT_TRUE(Login(link, "trip", "Trip-Pass-8"));
        // The funds given in the accounts file, and no position: nothing from the readable half
        // was taken over.
        EXPECT_EQ(link.One(kTradeAccount).Get("preBalance"), "1000000.00");
        EXPECT_EQ(link.Call(kTradePositions).size(), 1u);
        EXPECT_TRUE(std::filesystem::exists(state + ".bad"));
    }
}

TEST(DemoExchange, AccountReportsHoldTheDaysAskedForAndOutliveARestart)
{
    testing_support::TempTree tree;
    const std::string folder = tree.Path("bin");
    const TradeFields in{{"bank", "1"}, {"direction", "in"}, {"amount", "1500"}, {"fundPassword", "fund-9"},
                         {"bankPassword", "bank-3"}};
    std::string firstDay, secondDay, firstTrade, secondTrade;
    Contract m;
    // Fetches one report for a span of days, both ends included, and returns its text. An error is
    // reported with the request type but does not stop the test.
    auto report = [](Link& link, uint16_t type, const std::string& start, const std::string& end) {
        const TradeFrame f = link.One(type, {{"start", start}, {"end", end}});
        EXPECT_EQ(f.Get("error"), "") << type;
        return f.Get("text");
    };
    auto has = [](const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; };
    // A trade's number ends its row.
    auto id = [](const std::string& tradeId) { return " " + tradeId + "\r\n"; };
    {
        Exchange server(folder);
        Link link(server.trade);
        ASSERT_TRUE(Login(link, "trip", "Trip-Pass-8"));
        m = FirstOf(link, "DCE", "m");
        // Day one: 2 lots bought and 1500 in; day two: 1 lot sold.
        const TradeFrame buy = link.One(kTradeInsert, Order(m, m.upper, 2, '0', '0'));
        ASSERT_EQ(FillsOf(link, buy.Get("ref"), 2).volume, 2);
        ASSERT_EQ(link.One(kTradeTransfer, in).Get("error"), "");
        firstDay = link.One(kTradeAccount).Get("tradeDate");
        // Keeps the last number that is not empty, as the end frame of the list has none and would
        // otherwise wipe it out.
        for (const TradeFrame& t : link.Call(kTradeTrades)) firstTrade = t.Get("tradeId").empty() ? firstTrade : t.Get("tradeId");
        ASSERT_EQ(server.Control("settle"), "CONTROL ok");
        secondDay = link.One(kTradeAccount).Get("tradeDate");
        // The dates are yyyymmdd text, so comparing the strings compares the days.
        ASSERT_GT(secondDay, firstDay);
        const TradeFrame sell = link.One(kTradeInsert, Order(m, m.lower, 1, '1', '1'));
        ASSERT_EQ(FillsOf(link, sell.Get("ref"), 1).volume, 1);
        for (const TradeFrame& t : link.Call(kTradeTrades)) secondTrade = t.Get("tradeId").empty() ? secondTrade : t.Get("tradeId");
        ASSERT_FALSE(firstTrade.empty());
        ASSERT_FALSE(secondTrade.empty());

        // Each report beside the account's figures, as the funds answer has them.
        const TradeFrame funds = link.One(kTradeAccount);
        const TradeFrame detail = link.One(kTradePositionDetail);
        // Both answers are compared as text, so they have to agree to the last decimal.
        EXPECT_EQ(detail.Get("available"), funds.Get("available"));
        EXPECT_EQ(detail.Get("balance"), funds.Get("balance"));
        // The lot left is an older one: one row, held at the settlement price.
        int rows = 0;
        std::istringstream lines(detail.Get("text"));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(m.code + " ", 0) == 0) {
                ++rows;
                EXPECT_TRUE(has(line, "昨仓") && has(line, " 1 ")) << line;
            }
        EXPECT_EQ(rows, 1);
        server.Stop();
    }
    // After a restart the settled day's trades and money are still there.
    Exchange server(folder);
    Link link(server.trade);
    ASSERT_TRUE(Login(link, "trip", "Trip-Pass-8"));
    // Text that must stand in the report and text that must not; the second part shows that the
    // span really cuts off the other day.
    struct Case {
        uint16_t type;
        std::string start, end;
        std::vector<std::string> present, absent;
    };
    // The statistics are matched with their column widths: the code is filled up to 11 characters,
    // so "m2701" is followed by 6 blanks and then the lots bought and the lots sold. Day two alone
    // has 0 bought and 1 sold.
    const std::vector<Case> cases = {
        {kTradeHistory, firstDay, firstDay, {firstDay + " ", id(firstTrade)}, {id(secondTrade)}},
        {kTradeHistory, firstDay, secondDay, {id(firstTrade), id(secondTrade)}, {}},
        {kTradeHistory, secondDay, secondDay, {id(secondTrade)}, {id(firstTrade)}},
        // Two bought on day one, one sold on day two.
        {kTradeStatistics, firstDay, secondDay, {m.code + std::string(11 - m.code.size(), ' ') + "2        1 "}, {}},
        {kTradeStatistics, secondDay, secondDay, {m.code + std::string(11 - m.code.size(), ' ') + "0        1 "}, {}},
        {kTradeMoneyHistory, firstDay, secondDay, {firstDay + " ", "入金 1500.00", "入金合计：1500.00"}, {}},
        {kTradeMoneyHistory, secondDay, secondDay, {"入金合计：0.00", "共 0 条"}, {"1500"}},
    };
    for (const Case& c : cases) {
        const std::string text = report(link, c.type, c.start, c.end);
        for (const std::string& part : c.present) EXPECT_TRUE(has(text, part)) << c.type << " " << c.start << " " << part;
        for (const std::string& part : c.absent) EXPECT_FALSE(has(text, part)) << c.type << " " << c.start << " " << part;
    }
    // Dates that are not yyyymmdd, or the wrong way round, are refused.
    for (const auto& [start, end] : std::vector<std::pair<std::string, std::string>>{
             {"2024011", "20240131"}, {"", "20240131"}, {"20240131", "20240101"}, {"2024013x", "20240131"}})
        EXPECT_NE(link.One(kTradeHistory, {{"start", start}, {"end", end}}).Get("error"), "") << start << "-" << end;
}

TEST(DemoExchange, PasswordsAppearInNoFileTheServerWritesAndBadFramesCloseOnlyTheirLink)
{
    testing_support::TempTree tree;
    const std::string folder = tree.Path("bin");
    Exchange server(folder);
    {
        Link link(server.trade);
        ASSERT_TRUE(Login(link, "trip", "Trip-Pass-8"));
        const Contract m = FirstOf(link, "DCE", "m");
        // A trade is made first, so that the files searched later come from a server that has
        // handled an order.
        link.WaitPush(TradeOf(link.One(kTradeInsert, Order(m, m.upper, 1, '0', '0')).Get("ref")));
        EXPECT_EQ(link.One(kTradePassword, {{"kind", "0"}, {"old", "Trip-Pass-8"}, {"new", "Fresh-Word-5"}}).Get("error"),
                  "");
        Link broken(server.trade);
        // The first four bytes are the length, lowest byte first: 2147483647, far beyond what a
        // frame may have. The string's size is given because it contains a zero byte.
        broken.SendRaw(std::string("\xff\xff\xff\x7f\x01\x00", 6));
        EXPECT_TRUE(broken.Closed());
        // The others go on.
        EXPECT_EQ(link.One(kTradeAccount).Get("error"), "");
    }
    Link again(server.trade);
    // The new password has replaced the old one, so the old one must fail on a fresh link.
    EXPECT_FALSE(Login(again, "trip", "Trip-Pass-8"));
    EXPECT_TRUE(Login(again, "trip", "Fresh-Word-5"));
    // Stopped before the search, so that what the server writes at its end is looked at as well.
    server.Stop();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // The test itself wrote this file with the passwords in it.
        if (entry.path().filename() == "LocalServer.ini") continue;
        const std::string bytes = ReadBytes(entry.path().string());
        // The old and the new password of one account, and one of an account that did not log in
        // here.
        for (const char* secret : {"Trip-Pass-8", "Fresh-Word-5", "Rich-Pass-7"})
            EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " in " << entry.path();
    }
}

TEST(DemoExchange, LinksThatDoNotLogInInTimeAreClosed)
{
    testing_support::TempTree tree;
    Exchange server(tree.Path("bin"));
    ASSERT_GT(server.trade, 0);
    // Connected before the refused link, so it is the older of the two; if it outlives the other,
    // that is due to its login and not to its age.
    Link trader(server.trade);
    ASSERT_TRUE(Login(trader, "rich", "Rich-Pass-7"));
    // Answered, but not logged in; taken in after the trader's link.
    Link refused(server.trade);
    EXPECT_EQ(refused.One(kTradeLogin, {{"account", "rich"}, {"password", "wrong"}}).Get("error"), "用户名或密码错误");
    // Moves the server's clock on by 30 seconds, so the test does not have to sit out the time
    // allowed for a login.
    ASSERT_EQ(server.Control("later 30000"), "CONTROL ok");
    // A refused attempt does not count as a login, although the server answered it.
    EXPECT_TRUE(refused.Closed());
    EXPECT_EQ(trader.One(kTradeAccount).Get("error"), "");
}

TEST(DemoExchange, FrameDecoderTakesWholeFramesAndRefusesBrokenOnes)
{
    const std::string a = EncodeTradeFrame({kTradeInsert, 7, {{"code", "m2701"}, {"price", "3300"}}});
    const std::string b = EncodeTradeFrame({kTradeCancel, 8, {{"ref", "1"}}});
    // One whole frame and the first 5 bytes of the next, as a read from a socket may deliver them.
    std::string buffer = a + b.substr(0, 5);
    std::vector<TradeFrame> frames;
    // An unfinished frame is no error: the decoder returns true, takes the whole frame out of the
    // buffer and leaves the 5 bytes.
    ASSERT_TRUE(DecodeTradeFrames(buffer, frames));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].request, 7u);
    EXPECT_EQ(frames[0].Get("price"), "3300");
    EXPECT_EQ(buffer.size(), 5u);
    buffer += b.substr(5);
    ASSERT_TRUE(DecodeTradeFrames(buffer, frames));
    // Decoded frames are added behind those already there, so the first one is still at the front.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].Get("ref"), "1");
    EXPECT_TRUE(buffer.empty());
    // A field running past its frame, a frame too short to hold its head,
    // a length beyond the limit.
    std::string past = EncodeTradeFrame({kTradeCancel, 9, {{"ref", "12"}}});
    // The field ends with the two characters of "12", and the byte before them belongs to its
    // length. Setting it to 9 makes the value reach past the end of the frame.
    past[past.size() - 3] = 9;
    // The second announces 3 bytes. The third announces 1048577, one more than 1024 * 1024, and
    // has to be refused from its four length bytes alone, without waiting for the rest. Each is
    // looped over by copy, because the decoder works on the buffer it is given.
    for (std::string broken : {past, std::string("\x03\x00\x00\x00\x01\x00\x00", 7),
                               std::string("\x01\x00\x10\x00", 4)}) {
        std::vector<TradeFrame> out;
        EXPECT_FALSE(DecodeTradeFrames(broken, out));
    }
}

}  // namespace
