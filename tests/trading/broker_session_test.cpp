// A trading login through the real stand-in trading library against the local
// server's demonstration exchange: the library's events reach a real window
// on the user-interface thread in the order they were posted, an order fills
// and its records reach the book, every event's data goes
// back to the library before Finalize, and the typed password is written
// nowhere.
#include "../network/net_peers.h"
#include "exchange_peer.h"
#include "network/logger_binding.h"
#include "platform/system/library.h"
#include "platform/testing.h"
#include "platform/windows/window.h"
#include "platform/windows/winmsg.h"
#include "test_support.h"
#include "trading/trade_binding.h"
#include "trading/trade_book.h"
#include "panel_host.h"
#include "trading/trade_library.h"
#include "trading/trade_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// A message number in the range from WM_USER up, left to the window's own class. LogIn gives it to
// the library, and TradeProc passes all other messages on.
constexpr UINT kTradeMessage = WM_USER + 1542;
constexpr int kWaitMs = 60000;
// The server's account file is built from this same constant, so login and file cannot drift
// apart; the last part of the order test searches the written files for it.
const char kPassword[] = "Typed-Pass-42";

// One message as it arrived, with its own copy of the data, because TradeProc frees the library's
// memory before it returns. A test can therefore read an event long after it was handled.
struct Event {
    int code = 0;
    int status = 0;
    intptr_t value = 0;     // lParam when it is no pointer
    std::string bytes;      // a copy of the data
    bool onUiThread = false;
};

// Global because the window procedure has no access to the fixture. The vector grows while
// messages are handled, so an index stays good across a wait, but a reference into it may not.
std::vector<Event> events;
DWORD uiThread = 0;

// Codes whose lParam is a value, never data.
bool CarriesData(int code, int status, LPARAM lParam)
{
    // A null lParam has nothing to copy or free; the end of a list arrives this way.
    if (!lParam) return false;
    // For these codes lParam is a plain number. Treating it as a pointer would read and free an
    // arbitrary address.
    if (code == kTradeEventConnection || code == kTradeEventServerIndex || code == kTradeEventExchange ||
        code == kTradeEventWithdrawLimit)
        return false;
    // The password event has a value only on success; with another status its lParam is an error
    // text that must be freed.
    return !(code == kTradeEventPassword && status == 0);
}

// The byte count to copy, without a text's terminator; p must not be null. The refusal with a
// reference is tested before the general error case, because strlen from the start would stop at
// the end of the reference and lose the reason behind it.
size_t DataSize(int code, int status, const char* p)
{
    // A refusal naming its order: the reference, then the text.
    if (code == kTradeEventInsertFailed && status == kTradeRefusalWithRef) return 13 + std::strlen(p + 13);
    if (status != 0) return std::strlen(p);  // an error text
    // Records are measured with sizeof, since they hold zero bytes at which strlen would stop.
    switch (code) {
    case kTradeEventInstrument: return sizeof(CVemoInstrumentField);
    case kTradeEventPosition:
    case kTradeEventSinglePosition: return sizeof(TradeLibraryPositionRecord);
    case kTradeEventTrade:
    case kTradeEventTradeReturn: return sizeof(TradeLibraryTradeRecord);
    case kTradeEventOrder:
    case kTradeEventOrderReturn: return sizeof(TradeLibraryOrderRecord);
    // A fixed block of 32 bytes comes before the path, so the text is measured from byte 32.
    case kTradeEventInvestor: return 32 + std::strlen(p + 32);
    default: return std::strlen(p);
    }
}

LRESULT TradeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != kTradeMessage) return DefWindowProcA(hwnd, msg, wParam, lParam);
    Event e;
    // The low 16 bits of wParam are the code and the high 16 the status: 0x00010005 gives code 5
    // and status 1.
    e.code = int(wParam & 0xFFFF);
    e.status = int((uint32_t(wParam) >> 16) & 0xFFFF);
    e.onUiThread = GetCurrentThreadId() == uiThread;
    if (CarriesData(e.code, e.status, lParam)) {
        const char* p = reinterpret_cast<const char*>(lParam);
        // The copy must come before TraderDllFree, after which p may no longer be read. Each data
        // pointer goes back exactly once, which is what lets FinalizeWhenQuiet expect "outstanding
        // 0".
        e.bytes.assign(p, DataSize(e.code, e.status, p));
        TraderDll.TraderDllFree(reinterpret_cast<void*>(lParam));
    } else {
        e.value = lParam;
    }
    // Appended on arrival, so the order of the vector is the order of delivery that the tests
    // compare with the journal.
    events.push_back(std::move(e));
    return 0;
}

HWND MakeWindow()
{
    // A window class can be registered only once under its name in a process, while each test
    // makes a window. The static runs the registration on the first call and remembers whether it
    // worked.
    static bool registered = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = TradeProc;
        wc.lpszClassName = "TradeSessionTest";
        return RegisterClassExA(&wc) != 0;
    }();
    return registered ? CreateWindowExA(0, "TradeSessionTest", "trade", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                        nullptr)
                      : nullptr;
}

// The index of the first event of the code from index from, or -1.
int Find(int code, size_t from = 0, int status = -1)
{
    // A negative status, the default, matches any status; from lets a caller skip earlier events.
    for (size_t i = from; i < events.size(); ++i)
        if (events[i].code == code && (status < 0 || events[i].status == status)) return int(i);
    return -1;
}

// The index of the end event (no data) of a list of the code, or -1.
int FindEnd(int code)
{
    // The search starts at the first event, so with two queries of the same code it finds the end
    // of the earlier one. An event with a non-zero value is not taken for an end.
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].code == code && events[i].bytes.empty() && events[i].value == 0) return int(i);
    return -1;
}


bool Contains(const std::string& haystack, const std::string& needle)
{
    return haystack.find(needle) != std::string::npos;
}

// Each test gets a server process, a program tree and a window of its own. SetUp builds them in
// order of need: the server first, because the library's settings must hold its port, then the
// libraries, then the window that receives the events.
class Session : public ::testing::Test {
protected:
    void SetUp() override
    {
        events.clear();
        // The test's own thread creates the window, and a window's messages are handled on the
        // thread that created it, so this is the thread TradeProc must see.
        uiThread = GetCurrentThreadId();
        // Cleared tables make the binding start from nothing, and they let TearDown tell from a
        // null Finalize that the library was not bound.
        std::memset(&TraderDll, 0, sizeof TraderDll);
        std::memset(&LoggerDll, 0, sizeof LoggerDll);
        // The exchange keeps its accounts outside the program's tree.
        char folder[] = "/tmp/cl-exchange-XXXXXX";
        // mkdtemp writes the final name over the X's, which is why the path is a writable array
        // and is copied only afterwards.
        ASSERT_NE(mkdtemp(folder), nullptr);
        serverFolder = folder;
        WriteBytes(serverFolder + "/LocalServer.ini", std::string("[Accounts]\r\ndemo=secret1\r\n[TradeAccounts]\r\ntrader=") +
                                                          kPassword + "\r\n[TradeAccount trader]\r\nName=测试客户\r\n"
                                                                      "Funds=100000000\r\n");
        // Both ports are 0, so the system picks free ones and parallel runs do not collide; the
        // trading port is read back from the server's output below.
        ASSERT_TRUE(server.Start(LOCAL_SERVER, {"--market", "--accounts", serverFolder + "/LocalServer.ini", "--seed",
                                                "5", "--port", "0", "--trade-port", "0", "--log",
                                                serverFolder + "/server.log", "--exit-on-stdin-eof"}));
        // Up to four lines are read until the port is known. "TRADEPORT " is 10 characters long,
        // so "TRADEPORT 40123" gives 40123; a missing line leaves 0 and fails the check after the
        // loop.
        for (int k = 0; k < 4 && !tradePort; ++k) {
            const std::string line = server.ReadLine(kWaitMs);
            if (line.rfind("TRADEPORT ", 0) == 0) tradePort = std::atoi(line.c_str() + 10);
        }
        ASSERT_GT(tradePort, 0);

        fs::create_directories(tree.Path("bin"));
        fs::create_directories(tree.Path("user"));
        for (auto [from, to] : {std::pair{STANDIN_TRADER, "BrokerTrader.so"}, {STANDIN_KERNEL, "KwKernel.so"},
                                {STANDIN_BROKER_SIDE, "ZORerazO2Z.so"}, {STANDIN_LOGGER_V1, "vmlogger.so"}})
            fs::copy_file(from, tree.Path("bin/") + to);
        // Written before the library is bound, with the port just learned. The journal it names is
        // the file that Journal() reads and the tests compare with their events.
        WriteBytes(tree.Path("bin/BrokerTrader.ini"), "[Exchange]\nAddress=127.0.0.1\nPort=" + std::to_string(tradePort) +
                                                          "\nReplyWaitMs=60000\n[Journal]\nFile=" + tree.Path("journal.txt") + "\n");
        SetLibraryFolder(tree.Path("bin"));
        ResetTradeLogin();
        ASSERT_TRUE(TradingLibraryBound());
        window = MakeWindow();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early, so the pointer may still be null. After a
        // test that has finalized already, this is a second call.
        if (TraderDll.Finalize) TraderDll.Finalize();
        wintest::RunFor(1);
        // Destroyed only after Finalize, so the library does not lose its target window while it
        // is still running.
        if (window) DestroyWindow(window);
        TradeBook::Instance().Clear();
        SetLibraryFolder("");
        std::memset(&TraderDll, 0, sizeof TraderDll);
        std::memset(&LoggerDll, 0, sizeof LoggerDll);
        server.Stop();
        // With an error code the removal reports a failure instead of throwing. The folder lies
        // outside the tree and is removed here, after the server that writes its log there has
        // stopped.
        std::error_code ec;
        fs::remove_all(serverFolder, ec);
    }
    std::string Journal() { return ReadBytes(tree.Path("journal.txt")); }
    // A control line to the exchange; true on its "CONTROL ok".
    bool Control(const std::string& line)
    {
        if (!server.WriteLine(line)) return false;
        // Other output of the server may come before the answer, so up to eight lines are read;
        // the first that starts with "CONTROL " decides.
        for (int k = 0; k < 8; ++k) {
            const std::string answer = server.ReadLine(kWaitMs);
            if (answer.rfind("CONTROL ", 0) == 0) return answer == "CONTROL ok";
        }
        return false;
    }

    // Logs in; true once the investor event arrived without an error.
    bool LogIn(const char* password)
    {
        const std::string consign = tree.Path("user/Consign.ini");
        // A return of 0 only means that the login has started. Whether it succeeded comes later as
        // the investor event, with status 0 or an error text.
        const int r = TraderDll.Initialize(window, kTradeMessage, 0, "trader", password, "", consign.c_str());
        EXPECT_EQ(r, 0);
        if (r != 0) return false;
        EXPECT_TRUE(WaitFor([] { return Find(kTradeEventInvestor) >= 0; }));
        const int at = Find(kTradeEventInvestor);
        // If the wait ran out, Find gave -1; the index is tested first so that nothing is read
        // outside the vector.
        return at >= 0 && events[size_t(at)].status == 0;
    }

    // Finalizes once every posted event was handled: none is then out.
    void FinalizeWhenQuiet()
    {
        // The journal lists each event the library posted. Once that count equals the events
        // received, all data has been copied and freed, and Finalize can report nothing
        // outstanding. Calling it earlier could leave messages in the queue.
        ASSERT_TRUE(WaitFor([this] { return PostedCodes(Journal()).size() == events.size(); }));
        TraderDll.Finalize();
        const std::vector<std::string> lines = Lines(Journal());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "TradeFinalize() = 0 outstanding 0");
    }

    TempTree tree;
    std::string serverFolder;
    netpeers::Child server;
    int tradePort = 0;
    HWND window = nullptr;
};

}  // namespace

TEST_F(Session, LoginEventsArriveOnTheUiThreadInPostedOrderAndAllAreReturned)
{
    ASSERT_TRUE(LogIn(kPassword));
    const int connected = Find(kTradeEventConnection), index = Find(kTradeEventServerIndex);
    ASSERT_GE(connected, 0);
    ASSERT_GE(index, 0);
    // Order is compared by index in the event list: connection, then server index, then investor.
    EXPECT_LT(connected, index);
    EXPECT_LT(index, Find(kTradeEventInvestor));
    EXPECT_EQ(events[size_t(connected)].value, 0) << "connected";
    // The investor information: two confirmation digits and a file's path.
    const std::string& investor = events[size_t(Find(kTradeEventInvestor))].bytes;
    ASSERT_GT(investor.size(), 32u);
    EXPECT_TRUE(investor[0] == '0' || investor[0] == '1');
    // The text behind the 32-byte block is the path of a file, which must name the account logged
    // in.
    EXPECT_TRUE(Contains(ReadBytes(investor.substr(32)), "trader"));

    char account[16] = {}, name[64] = {};
    TraderDll.GetInvestor(name, account, nullptr);
    EXPECT_STREQ(account, "trader");
    EXPECT_STREQ(name, "测试客户") << Readable(name);
    char date[16] = {};
    TraderDll.GetTradeDate(date);
    EXPECT_EQ(std::strlen(date), 8u);

    ASSERT_EQ(TraderDll.QueryContract(), 0);
    ASSERT_TRUE(WaitFor([] { return FindEnd(kTradeEventInstrument) >= 0; }));
    // Find returns the first event of the code, with or without data. For an empty list that would
    // be the end itself, the two indexes would be equal and the check would fail.
    EXPECT_GT(FindEnd(kTradeEventInstrument), Find(kTradeEventInstrument)) << "records before the end";

    FinalizeWhenQuiet();
    std::vector<int> received;
    for (const Event& e : events) {
        received.push_back(e.code);
        EXPECT_TRUE(e.onUiThread);
    }
    // Comparing the whole list catches a lost, repeated or reordered event, which a comparison of
    // counts would not.
    EXPECT_EQ(received, PostedCodes(Journal()));
    // A request after Finalize starts nothing.
    EXPECT_NE(TraderDll.QueryOrder(0), 0);
}

TEST_F(Session, AFilledOrderReachesTheBookAndThePasswordIsWrittenNowhere)
{
    ASSERT_TRUE(LogIn(kPassword));
    TradeBook& book = TradeBook::Instance();
    book.account = "trader";
    ASSERT_EQ(TraderDll.QueryContract(), 0);
    ASSERT_TRUE(WaitFor([] { return FindEnd(kTradeEventInstrument) >= 0; }));
    // The size test leaves out the end of the list, which has no bytes. Only tradeable contracts
    // are kept, so the first one can take an order.
    for (const Event& e : events)
        if (e.code == kTradeEventInstrument && e.bytes.size() == sizeof(CVemoInstrumentField)) {
            CVemoInstrumentField f;
            std::memcpy(&f, e.bytes.data(), sizeof f);
            if (f.tradeable) book.instruments.push_back(f);
        }
    ASSERT_FALSE(book.instruments.empty());
    const CVemoInstrumentField contract = book.instruments.front();
    // The exchange open and its price held, whatever the hour: the order
    // meets a market that trades and a book whose depth does not walk.
    ASSERT_TRUE(Control(std::string("open ") + contract.exchange));
    // A thousand ticks is a valid price for any tick: 0.2 gives 200, and 10 gives 10000.
    ASSERT_TRUE(Control(std::string("price ") + contract.code + " " + std::to_string(contract.tick * 1000)));

    // The library writes the order's reference into ref. The remark goes in as the order's note
    // and is printed as the reason if the call fails.
    char ref[13] = {}, remark[1024] = "手工下单";
    ASSERT_EQ(TraderDll.OrderInsert(contract.code, contract.exchange, 0, 2, '0', '0', '1', '1', ref, remark), 0)
        << Readable(remark);
    ASSERT_NE(ref[0], 0);
    // The order returns until it ends (all traded, the rest cancelled, or
    // refused), and its trade.
    char status = 0;
    // The status is the character '0', not the number 0, so "all traded" ends the wait as a true
    // value. A refusal ends it too, so that the next check can show its text instead of running
    // into the time limit.
    ASSERT_TRUE(WaitFor([&] {
        for (const Event& e : events)
            if (e.code == kTradeEventOrderReturn && std::strchr("05", e.bytes[offsetof(CVemoOrderField, status)]))
                status = e.bytes[offsetof(CVemoOrderField, status)];
        return status || Find(kTradeEventInsertFailed) >= 0;
    }));
    // The message is evaluated only on failure, when Find has an index; on success it would be -1.
    ASSERT_EQ(Find(kTradeEventInsertFailed), -1) << Readable(events[size_t(Find(kTradeEventInsertFailed))].bytes);
    ASSERT_EQ(status, '0') << "the order is all traded";
    // Waited for separately, because the trade is an event of its own and may come after the
    // order's last return.
    ASSERT_TRUE(WaitFor([] { return Find(kTradeEventTradeReturn) >= 0; }));
    // The stored events are replayed into the book in arrival order, so a later return of the
    // order overwrites the state of an earlier one.
    for (const Event& e : events) {
        if (e.code == kTradeEventOrderReturn) {
            TradeLibraryOrderRecord o;
            // Copied into a real record, because the bytes of a string need not be aligned for
            // one.
            std::memcpy(&o, e.bytes.data(), sizeof o);
            CVemoOrderField* kept = nullptr;
            // Orders are matched by reference: the first return adds the order, later ones update
            // it. However many returns came, the book must end with one order.
            for (int32_t i = 0; i < book.orders.GetCount(); ++i)
                if (std::strcmp(book.orders.GetItems()[i].ref, o.ref) == 0) kept = &book.orders.GetItems()[i];
            if (kept) CopyOrderFields(*kept, o);
            else ASSERT_GE(AddOrder(book.orders, o), 0);
        } else if (e.code == kTradeEventTradeReturn) {
            TradeLibraryTradeRecord t;
            std::memcpy(&t, e.bytes.data(), sizeof t);
            ASSERT_GE(book.trades.Add(MakeTrade(t)), 0);
        }
    }
    ASSERT_EQ(book.orders.GetCount(), 1);
    const CVemoOrderField& order = book.orders.GetItems()[0];
    EXPECT_STREQ(order.ref, ref);
    EXPECT_EQ(order.traded, 2);
    EXPECT_STREQ(order.remark, "全部成交") << "the exchange's status message: " << Readable(order.remark);
    EXPECT_GT(order.price, 0);
    EXPECT_FALSE(IsOrderWorking(order)) << "all traded: no working order to mark on a chart";
    int traded = 0;
    // One order can fill in several trades, so the volumes are added up; each trade must carry the
    // order's reference.
    for (int32_t i = 0; i < book.trades.GetCount(); ++i) {
        EXPECT_STREQ(book.trades.GetItems()[i].ref, ref);
        traded += book.trades.GetItems()[i].volume;
    }
    EXPECT_EQ(traded, 2);

    // The position the fill opened, from the position query.
    const size_t before = events.size();
    ASSERT_EQ(TraderDll.QueryInvestorPosition(0), 0);
    // The end must lie at or after the count taken before the query: with before = 12, an end at
    // 15 passes and -1 does not.
    ASSERT_TRUE(WaitFor([&] { return FindEnd(kTradeEventPosition) >= int(before); }));
    for (size_t i = before; i < events.size(); ++i)
        if (events[i].code == kTradeEventPosition && !events[i].bytes.empty()) {
            TradeLibraryPositionRecord r;
            std::memcpy(&r, events[i].bytes.data(), sizeof r);
            // Kind 1: the amounts are what the whole volume cost, the
            // contract's multiple included, so the book's average open price
            // (amount / volume / multiple) is the price traded at.
            ASSERT_EQ(r.kind, 1);
            ASSERT_GT(r.volume, 0);
            // With an amount of 60000, volume 2 and multiple 10 this is 60000 / 2 / 10 = 3000. The
            // first trade's price can stand for the whole fill because the control line held the
            // price.
            EXPECT_DOUBLE_EQ(r.amountA / r.volume / contract.multiple, book.trades.GetItems()[0].price);
            ASSERT_GE(AddPosition(MakePosition(r)), 0);
        }
    ASSERT_EQ(Positions->GetCount(), 1);
    const InvestorPosition_Lite& position = Positions->GetItems()[0];
    EXPECT_STREQ(position.code, contract.code);
    // Positions use other codes than orders: the order sent with '0' and '0' opens a position of
    // direction '2'.
    EXPECT_EQ(position.direction, '2');
    EXPECT_EQ(position.volume, 2);

    FinalizeWhenQuiet();
    // The password: only its length in the journal, nowhere in the tree or
    // in the exchange's log.
    EXPECT_TRUE(Contains(Journal(), "password(" + std::to_string(std::strlen(kPassword)) + " chars)"));
    std::vector<std::string> files;
    // Walked after Finalize, so the files hold what the library wrote while shutting down as well.
    for (const auto& entry : fs::recursive_directory_iterator(tree.Root()))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    // Of the server's folder only the log is searched, since LocalServer.ini must contain the
    // password for the login to work.
    files.push_back(serverFolder + "/server.log");
    for (const std::string& file : files)
        if (Exists(file)) {
            EXPECT_FALSE(Contains(ReadBytes(file), kPassword)) << file;
        }
    // Both buffers start with a text, so an empty result proves that the library wrote to them.
    char kept[64] = "unchanged", account[16] = "unchanged";
    TraderDll.GetInvestor(nullptr, account, kept);
    EXPECT_STREQ(kept, "") << "the library's copy is wiped at Finalize";
    EXPECT_STREQ(account, "") << "no one is logged in";
}

TEST_F(Session, AnOrderTheExchangeRefusesIsSentAtOnceAndItsRefusalNamesIt)
{
    ASSERT_TRUE(LogIn(kPassword));
    ASSERT_EQ(TraderDll.QueryContract(), 0);
    ASSERT_TRUE(WaitFor([] { return FindEnd(kTradeEventInstrument) >= 0; }));
    CVemoInstrumentField contract{};
    // Takes the first tradeable contract: an empty code means none is held yet, and one that
    // cannot be traded is cleared again so that the search goes on.
    for (const Event& e : events)
        if (e.code == kTradeEventInstrument && e.bytes.size() == sizeof contract && !contract.code[0]) {
            std::memcpy(&contract, e.bytes.data(), sizeof contract);
            if (!contract.tradeable) contract = CVemoInstrumentField{};
        }
    ASSERT_TRUE(contract.code[0]);
    // Opened first, so the refusals come from the missing position and not from a closed market.
    ASSERT_TRUE(Control(std::string("open ") + contract.exchange));
    // Two closes of a position nobody holds: the exchange refuses each. The
    // call never waits for that answer: it returns 0 with the order's
    // reference, and the refusal comes later as event 6 naming the order.
    std::vector<std::string> refs;
    for (int k = 0; k < 2; ++k) {
        char ref[13] = {}, remark[1024] = "手工下单";
        ASSERT_EQ(TraderDll.OrderInsert(contract.code, contract.exchange, 0, 3, '1', '1', '1', '1', ref, remark), 0)
            << Readable(remark);
        ASSERT_NE(ref[0], 0);
        refs.push_back(ref);
    }
    // Two orders with the same content must still get different references, or a refusal could not
    // be matched to its order.
    ASSERT_NE(refs[0], refs[1]);
    ASSERT_TRUE(WaitFor([] {
        int refused = 0;
        for (const Event& e : events) refused += e.code == kTradeEventInsertFailed;
        return refused == 2;
    }));
    std::vector<std::string> named;
    for (const Event& e : events) {
        if (e.code == kTradeEventOrderReturn) ADD_FAILURE() << "a refused order is no order of the exchange";
        if (e.code != kTradeEventInsertFailed) continue;
        EXPECT_EQ(e.status, kTradeRefusalWithRef);
        ASSERT_GT(e.bytes.size(), 13u);
        // The reference fills a field of 13 bytes in front of the text. strnlen ends it at its
        // first zero byte and does not run on into the reason.
        named.push_back(e.bytes.substr(0, strnlen(e.bytes.data(), 13)));
        EXPECT_FALSE(e.bytes.substr(13).empty()) << "the exchange's reason";
    }
    // Equal vectors mean that each refusal names its own order and that they arrive in the order
    // of sending.
    EXPECT_EQ(named, refs);
    FinalizeWhenQuiet();
}

TEST_F(Session, AWrongPasswordEndsTheLoginWithTheExchangesText)
{
    EXPECT_FALSE(LogIn("not-the-password"));
    const Event& e = events[size_t(Find(kTradeEventInvestor))];
    // LogIn also returns false when no investor event came, so the status and the text are checked
    // to show that the exchange answered.
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.bytes, "用户名或密码错误") << Readable(e.bytes);
    // The error text is library memory like any other data and must have been returned after a
    // failed login too.
    FinalizeWhenQuiet();
}
