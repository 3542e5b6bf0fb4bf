// The local server's generated market driven by the terminal's own clients:
// the information login, the login downloads and the market set-up fill the
// market tables with the generated exchanges and instruments; the quote
// login and a subscription bring quotes that move; bars and news arrive as
// the asynchronous replies store them.
#include "../marketdata/market_fixture.h"
#include "net_peers.h"

#include "foundation/ewnd.h"
#include "foundation/user_folder.h"
#include "marketdata/bond_info.h"
#include "marketdata/data_io.h"
#include "marketdata/info_client_link.h"
#include "marketdata/market_files.h"
#include "marketdata/options_data_center.h"
#include "network/frame_format.h"
#include "network/info_replies.h"
#include "network/info_requests.h"
#include "network/login_downloads.h"
#include "network/net_messages.h"
#include "network/normal_clnt.h"
#include "network/quote_records.h"
#include "network/realdata_clnt.h"
#include "network/request_ring.h"
#include "network/server_settings.h"
#include "network/service_rights.h"
#include "network/socket_window.h"
#include "network/table_downloads.h"
#include "platform/files/profile.h"
#include "platform/testing.h"
#include "platform/windows/app.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace market_fixture;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

constexpr UINT kDataStored = WM_USER + 1600;

// The local server in market mode, on two free ports.
class MarketServer {
public:
    MarketServer(const std::string& folder, uint32_t seed, std::vector<std::string> more = {})
    {
        const std::string accounts = folder + "/accounts.ini";
        WriteBytes(accounts, "[Accounts]\r\ndemo=secret1\r\nother=pw\r\n");
        std::vector<std::string> args{"--market", "--accounts", accounts, "--seed", std::to_string(seed), "--port",
                                      "0", "--quote-port", "0", "--exit-on-stdin-eof"};
        args.insert(args.end(), more.begin(), more.end());
        started = child.Start(LOCAL_SERVER, args);
        const std::string a = child.ReadLine(testing_support::kFaultOnlyMs), b = child.ReadLine(testing_support::kFaultOnlyMs);
        if (a.rfind("PORT ", 0) == 0) info = std::atoi(a.c_str() + 5);
        if (b.rfind("QUOTEPORT ", 0) == 0) quote = std::atoi(b.c_str() + 10);
        if (std::find(more.begin(), more.end(), "--web-port") != more.end()) {
            const std::string c = child.ReadLine(testing_support::kFaultOnlyMs);
            if (c.rfind("WEBPORT ", 0) == 0) web = std::atoi(c.c_str() + 8);
        }
    }
    bool started = false;
    int info = 0, quote = 0, web = 0;
    pid_t Pid() const { return child.Pid(); }
    // Sends a control line; true when the server took it.
    bool Control(const std::string& line)
    {
        child.WriteLine(line);
        for (;;) {
            const std::string answer = child.ReadLine(60000);
            if (answer.empty() || answer.rfind("CONTROL ", 0) == 0) return answer == "CONTROL ok";
        }
    }

private:
    netpeers::Child child;
};

class Recorder : public EWnd {
public:
    Recorder() { Create(0, 0, 0, 0, 0, 0, nullptr); }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_NET_DATA_EVENT && (wParam >> 16) == 1) {
            const auto* e = reinterpret_cast<const CHANGEENTRY*>(lParam);
            changed.insert(int(e->stock.market) << 16 | int(e->stock.index));
            ++quoteEvents;
        } else if (msg == kDataStored) {
            stored.push_back(uint32_t(wParam));
        } else if (msg == WM_NET_CONNECTION_LOST) {
            ++lost;
        }
        return EWnd::WindowProc(msg, wParam, lParam);
    }
    std::set<int> changed;
    int quoteEvents = 0;
    std::vector<uint32_t> stored;
    int lost = 0;
};

int g_newsSignals = 0;
void CountNewsSignal() { ++g_newsSignals; }
// Filled at the login: the blocking downloads over the logged-in client.
InfoClientLink kLink{};

class GeneratedMarket : public MarketTree {
protected:
    void SetUp() override
    {
        InitApplication(nullptr, nullptr);
        CreateSocketWindow();
        SetUserFolder(tree.Path("user").c_str());
        NetNotifyWindow = window.window;
        ResetRequestRing();
    }
    void TearDown() override
    {
        CurrentNormalClnt = nullptr;
        BlockingDownloadLink(nullptr);
        ResetRequestRing();
        NetNotifyWindow = nullptr;
        ClearLoginRights();
        MarketTree::TearDown();
    }
    void UseServer(const MarketServer& server, const char* user, const char* password)
    {
        WritePrivateProfileStringA("Server", "Address", "127.0.0.1", ".\\Server.ini");
        WritePrivateProfileStringA("Server", "Port", std::to_string(server.info).c_str(), ".\\Server.ini");
        WritePrivateProfileStringA("Server", "Port2", std::to_string(server.quote).c_str(), ".\\Server.ini");
        WritePrivateProfileStringA("Server", "UserName", user, UserServerIni().c_str());
        WriteUserPassword("Server", password);
    }
    // Runs the message loop until the predicate holds. The cap only ends a
    // failing wait: a loaded machine may take long to get there.
    template <class F>
    static bool Wait(F&& done, int timeoutMs = 60000)
    {
        return wintest::RunUntil([](void* f) { return (*static_cast<F*>(f))(); }, &done, timeoutMs);
    }
    // The information login, the login downloads and the market set-up over
    // the terminal's own client; then the client runs asynchronously.
    std::unique_ptr<TDataIO> LogInAndSetUp(TNormalClnt& info)
    {
        if (info.ConnectAndLogin(nullptr) != 0) return nullptr;
        std::string error;
        ClientExchange link(info);
        if (DownloadConfigFiles(link, nullptr, &error) != 0) return nullptr;
        kLink = BlockingDownloadLink(&info);
        SetInfoClientLink(&kLink);
        auto setup = std::make_unique<TDataIO>(nullptr);
        if (DataSetupState != 0 || !info.StartAsync()) return nullptr;
        CurrentNormalClnt = &info;
        return setup;
    }
    int MarketOf(uint16_t key) const
    {
        for (uint8_t i = 0; i < MarketCount; ++i)
            if (MarketTable[i] && MarketTable[i]->info.key == key) return i;
        return -1;
    }
    bool Stored(uint8_t type, int count = 1)
    {
        return Wait([&] { return std::count_if(window.stored.begin(), window.stored.end(),
                                               [&](uint32_t w) { return w >> 16 == type; }) >= count; });
    }
    // A reply of several packets is announced after each; its file is whole
    // once one announcement says 100 percent.
    bool StoredWhole(uint8_t type)
    {
        return Wait([&] { return std::count_if(window.stored.begin(), window.stored.end(), [&](uint32_t w) {
                                     return w >> 16 == type && (w & 0xFFFF) >= 100;
                                 }) >= 1; });
    }
    std::vector<std::string> FilesEndingIn(const std::string& suffix)
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(tree.Root()))
            if (e.is_regular_file() && e.path().string().ends_with(suffix)) out.push_back(e.path().string());
        return out;
    }

    Recorder window;
};

TEST_F(GeneratedMarket, LoginDownloadsFillTheTablesAndQuotesMove)
{
    // A market day at 10:00 on a clock at its own pace: every market is
    // trading however long the log-in takes, and the test moves the clock on
    // when it wants the quotes to move.
    MarketServer server(tree.Root(), 7, {"--clock", "10:00"});
    ASSERT_TRUE(server.started && server.info > 0 && server.quote > 0);
    UseServer(server, "demo", "secret1");

    // The market set-up's object holds the market tables: it goes last.
    std::unique_ptr<TDataIO> setup;
    TNormalClnt info;
    ASSERT_EQ(info.ConnectAndLogin(nullptr), 0) << testing_support::Readable(info.errorText);
    std::string error;
    ClientExchange link(info);
    ASSERT_EQ(DownloadConfigFiles(link, nullptr, &error), 0) << testing_support::Readable(error);

    // The market set-up over the logged-in client.
    kLink = BlockingDownloadLink(&info);
    SetInfoClientLink(&kLink);
    setup = std::make_unique<TDataIO>(nullptr);
    ASSERT_EQ(DataSetupState, 0);
    ASSERT_GE(MarketCount, 9);
    int instruments = 0, nightMarkets = 0;
    for (uint8_t i = 0; i < MarketCount; ++i) {
        ASSERT_NE(MarketTable[i], nullptr);
        instruments += MarketTable[i]->stockCount;
        nightMarkets += MarketTable[i]->HasNightSession();
        EXPECT_EQ(MarketTable[i]->status, 2) << int(i);
        // A night market's clock keeps the evening's date until the next
        // night open: its hours run from the open at 21 to 44 the next day.
        const int hour = MarketTable[i]->marketClock.hour;
        if (MarketTable[i]->HasNightSession()) {
            EXPECT_GE(hour, 21);
            EXPECT_LT(hour, 45);
        } else {
            EXPECT_LT(hour, 24);
        }
        EXPECT_TRUE(HasMarketRight(i, 0));
    }
    EXPECT_GE(instruments, 2000);
    EXPECT_EQ(nightMarkets, 1);
    // The markets other views ask for by key, the index "000300", shares of
    // type kind 20, codes "0401", and no code twice in one market.
    for (uint16_t key : {2000, 2100, 2200, 2300, 2310, 21004, 1000, 1001}) EXPECT_GE(MarketOf(key), 0) << key;
    for (uint8_t i = 0; i < MarketCount; ++i) {
        std::set<std::string> codes;
        for (uint16_t s = 0; s < MarketTable[i]->stockCount; ++s)
            EXPECT_TRUE(codes.insert(MarketTable[i]->stocks[s].code).second) << MarketTable[i]->stocks[s].code;
    }
    auto hasCode = [&](uint16_t key, const char* code) {
        const TMarketData* m = MarketTable[MarketOf(key)];
        for (uint16_t s = 0; s < m->stockCount; ++s)
            if (std::strncmp(m->stocks[s].code, code, std::strlen(code)) == 0) return true;
        return false;
    };
    EXPECT_TRUE(hasCode(1000, "000300"));
    EXPECT_TRUE(hasCode(2310, "0401"));
    EXPECT_TRUE(hasCode(21004, "0401"));
    TMarketData* shanghai = MarketTable[MarketOf(1000)];
    int shares = 0, bonds = 0;
    for (uint16_t s = 0; s < shanghai->stockCount; ++s) {
        const uint8_t kind = shanghai->info.types[shanghai->stocks[s].type].kind;
        shares += kind == 20;
        if (kind != 202) {
            EXPECT_EQ(GetBondEntry(shanghai, s)->info.code[0], 0) << shanghai->stocks[s].code;
            continue;
        }
        // Each bond's reference data and values arrived with the login
        // downloads and reached its own entry.
        ++bonds;
        const BONDENTRY* bond = GetBondEntry(shanghai, s);
        const BONDVALUE* value = GetBondValue(shanghai, s);
        ASSERT_NE(bond, nullptr);
        ASSERT_NE(value, nullptr);
        EXPECT_STREQ(bond->info.code, shanghai->stocks[s].code);
        // Packed fields: read into values before comparing.
        const float coupon = bond->info.couponRate;
        const uint32_t valueDate = bond->info.valueDate, maturity = bond->info.maturityDate;
        const int32_t daysLeft = bond->daysToMaturity, factor = value->conversionFactor[0];
        EXPECT_EQ(int(bond->info.interestKind), int(BOND_COUPON));
        EXPECT_GT(coupon, 1.0f);
        EXPECT_GT(maturity, valueDate);
        EXPECT_GT(daysLeft, 0);
        EXPECT_STREQ(value->code, shanghai->stocks[s].code);
        EXPECT_GT(factor, 900000);
    }
    EXPECT_GE(shares, 1000);
    EXPECT_GE(bonds, 10);
    // Codes and names as the code table gave them.
    const TMarketData* futures = MarketTable[0];
    ASSERT_GT(futures->stockCount, 0);
    EXPECT_GT(std::strlen(futures->stocks[0].code), 2u);
    EXPECT_GT(std::strlen(futures->stocks[0].name), 2u);
    EXPECT_GT(futures->stocks[0].priceDivisor, 0u);

    ASSERT_TRUE(info.StartAsync());
    CurrentNormalClnt = &info;

    // Quotes: a subscription across the markets.
    TRealDataClnt quote;
    g_newsSignals = 0;
    quote.context.requestRealtimeMessages = CountNewsSignal;
    char user[16] = "demo";
    ASSERT_EQ(quote.ConnectAndLogin(user), 1);
    auto* list = new EArray<STKMS>;
    std::vector<std::pair<uint8_t, uint16_t>> keys;
    for (uint8_t m = 0; m < MarketCount; ++m)
        // Every 31st: fewer than the 256 a subscription holds.
        for (uint16_t s = 0; s < MarketTable[m]->stockCount; s += 31) {
            list->Add(STKMS(m, s));
            keys.push_back({m, s});
        }
    ASSERT_LE(keys.size(), 256u);
    // The options among them are known to the option data centre, which
    // keeps the measures the stream sends for them.
    OptionsDataCenter* center = OptionsDataCenter::GetCenter();
    center->Clear();
    std::vector<STKPTR> options;
    for (auto [m, s] : keys)
        if (MarketTable[m]->IsOptionType(MarketTable[m]->stocks[s].type)) {
            options.push_back(STKPTR(&MarketTable[m]->stocks[s]));
            center->AddRecord(options.back(), GetMarketKey(m), 110);
        }
    ASSERT_GE(options.size(), 3u);
    ASSERT_EQ(quote.Subscribe(list, uint16_t(list->GetCount())), 0);
    // The first answer brings each instrument's reference prices, and each
    // option's volatilities, measures and expiry.
    ASSERT_TRUE(Wait([&] { return window.changed.size() >= keys.size(); }));
    ASSERT_TRUE(Wait([&] { return center->GetOptionsData(options.back())->expirySet == 1; }));
    size_t none = 0;
    for (const STKPTR& option : options) {
        const uint8_t* b = center->GetOptionsData(option)->Bytes();
        double implied, delta, gamma;
        std::memcpy(&implied, b + 96, 8);
        std::memcpy(&delta, b + 104, 8);
        std::memcpy(&gamma, b + 112, 8);
        EXPECT_EQ(b[60], 1);
        // A price no volatility gives (deep in the money, held at what
        // exercising gives) carries no value in every measure.
        if (std::isnan(implied)) {
            EXPECT_TRUE(std::isnan(delta) && std::isnan(gamma)) << option.Packed();
            ++none;
            continue;
        }
        // Volatilities in percent.
        EXPECT_GT(implied, 1.0) << option.Packed();
        EXPECT_LT(implied, 500.0);
        EXPECT_GE(delta, -1.0);
        EXPECT_LE(delta, 1.0);
        EXPECT_NE(delta, 0.0);
        EXPECT_GE(gamma, 0.0);
    }
    EXPECT_LT(none, options.size() / 2);
    center->Clear();
    std::vector<STKREAL> first;
    for (auto [m, s] : keys) {
        const STKREAL& r = MarketTable[m]->reals[s];
        const int32_t prevClose = r.prevClose, last = r.last, high = r.high, low = r.low;
        EXPECT_NE(prevClose, 0) << int(m) << " " << s;
        EXPECT_NE(last, 0);
        EXPECT_GE(high, last);
        EXPECT_LE(low, last);
        first.push_back(r);
    }
    // Pushed about once a second: two market minutes on, most quotes moved.
    const int seen = window.quoteEvents;
    ASSERT_TRUE(server.Control("later 120000"));
    ASSERT_TRUE(Wait([&] { return window.quoteEvents >= seen + 2 * int(keys.size()); }));
    int moved = 0;
    for (size_t k = 0; k < keys.size(); ++k) {
        const STKREAL& r = MarketTable[keys[k].first]->reals[keys[k].second];
        moved += r.volume > first[k].volume || r.last != first[k].last;
    }
    EXPECT_GT(moved, int(keys.size()) / 2);
    // The quote login said that news are waiting.
    EXPECT_EQ(g_newsSignals, 1);

    // Day bars of an instrument of the night market.
    const uint8_t night = MarketTable[0]->HasNightSession() ? 0 : 1;
    ASSERT_GE(TNormalClnt::RequestBars(night, 0, 1, 8, 0, 0, 1), 0);
    ASSERT_TRUE(Wait([&] {
        for (uint32_t w : window.stored)
            if (w >> 16 == kFrameBars) return true;
        return false;
    }));
    const auto dayFiles = FilesEndingIn(".da2");
    ASSERT_EQ(dayFiles.size(), 1u);
    const std::string bars = ReadBytes(dayFiles[0]);
    EXPECT_GE(bars.size(), 100 * sizeof(BARDATA));
    EXPECT_EQ(bars.size() % sizeof(BARDATA), 0u);
    // Each bar holds its own high and low, in time order.
    uint32_t previous = 0;
    for (size_t at = 0; at + sizeof(BARDATA) <= bars.size(); at += sizeof(BARDATA)) {
        BARDATA b;
        std::memcpy(&b, bars.data() + at, sizeof b);
        ASSERT_GT(b.time, previous);
        previous = b.time;
        const int32_t open = b.open, close = b.close, high = b.high, low = b.low;
        const double volume = b.volume;
        EXPECT_LE(low, std::min(open, close));
        EXPECT_GE(high, std::max(open, close));
        EXPECT_GT(volume, 0);
    }

    // Minute bars of the same instrument lie in its sessions: the night
    // session 21:00-02:30 (ending minutes 21:01-02:30) and the day sessions.
    ASSERT_GE(TNormalClnt::RequestBars(night, 0, 1, 1, 0, 0, 2), 0);
    ASSERT_TRUE(Wait([&] { return FilesEndingIn(".m12").size() == 1; }));
    ASSERT_TRUE(Wait([&] { return ReadBytes(FilesEndingIn(".m12")[0]).size() >= 100 * sizeof(BARDATA); }));
    const std::string minutes = ReadBytes(FilesEndingIn(".m12")[0]);
    auto inSession = [](int m) {
        return (m > 21 * 60 && m <= 24 * 60) || m <= 2 * 60 + 30 || (m > 9 * 60 && m <= 10 * 60 + 15) ||
               (m > 10 * 60 + 30 && m <= 11 * 60 + 30) || (m > 13 * 60 + 30 && m <= 15 * 60);
    };
    PACKTIME last = 0;
    for (size_t at = 0; at + sizeof(BARDATA) <= minutes.size(); at += sizeof(BARDATA)) {
        PACKTIME t;
        std::memcpy(&t, minutes.data() + at, sizeof t);
        const int m = int(PackTimeHour(t)) * 60 + int(PackTimeMinute(t));
        ASSERT_TRUE(inSession(m)) << PackTimeHour(t) << ":" << PackTimeMinute(t);
        last = t;
    }
    // They end with the day before, at its close: today's minutes, the night
    // session's among them, are the trend's, which the charts' minute bars
    // follow only behind a history that ends before today.
    EXPECT_EQ(PackTimeHour(last) * 60 + PackTimeMinute(last), 15u * 60);
    EXPECT_LT(last, PackTimeDate(MarketTable[night]->GetTradingDayDate().ToPackTime()));

    // News: the real-time messages, all of them (asked for only while the
    // messages are switched on).
    WritePrivateProfileStringA("Parameter", "EnableWebMsg", "1", "..\\cfg\\Setting.ini");
    ASSERT_GE(TNormalClnt::RequestRealtimeMessages(true), 0);
    ASSERT_TRUE(Wait([&] {
        for (uint32_t w : window.stored)
            if (w == (uint32_t(kFrameMessages) << 16 | 2)) return true;
        return false;
    }));
    const std::string news = ReadBytes(tree.Path("user/RTMSG.TMP"));
    ASSERT_EQ(news.size() % kMessageRecordSize, 0u);
    EXPECT_GE(news.size() / kMessageRecordSize, 3u);
    EXPECT_EQ(LastStoredMessageId(), news.size() / kMessageRecordSize);
    EXPECT_NE(news.find("news/"), std::string::npos);

    quote.Close();
    info.Close();
}

TEST_F(GeneratedMarket, RefusesWrongPasswordsAndForeignSessions)
{
    MarketServer server(tree.Root(), 7);
    ASSERT_TRUE(server.started);
    UseServer(server, "demo", "wrong");
    TNormalClnt refused;
    EXPECT_EQ(refused.ConnectAndLogin(nullptr), 3);
    EXPECT_EQ(std::string(refused.errorText), "用户名或密码错误。");
    refused.Close();

    // A session id the server never gave out opens no quote connection.
    WritePrivateProfileStringA("Server", "dsAddr", "127.0.0.1", ".\\Server.ini");
    LoginSessionId = 0x1234;
    TRealDataClnt quote;
    char user[16] = "demo";
    ASSERT_EQ(quote.ConnectAndLogin(user), 1);
    EXPECT_TRUE(Wait([&] { return quote.GetHandle() == INVALID_SOCKET; }));

    // The right password of another account works, and its session opens
    // the quotes of that account only.
    UseServer(server, "other", "pw");
    TNormalClnt info;
    ASSERT_EQ(info.ConnectAndLogin(nullptr), 0);
    TRealDataClnt foreign;
    ASSERT_EQ(foreign.ConnectAndLogin(user), 1);
    EXPECT_TRUE(Wait([&] { return foreign.GetHandle() == INVALID_SOCKET; }));
    char other[16] = "other";
    TRealDataClnt good;
    ASSERT_EQ(good.ConnectAndLogin(other), 1);
    wintest::RunFor(300);
    EXPECT_NE(good.GetHandle(), INVALID_SOCKET);
    good.Close();

    // Session ids are not counted out: a second login's id is no step away
    // from the first. And a session ends with its information connection.
    const uint32_t first = LoginSessionId;
    TNormalClnt again;
    ASSERT_EQ(again.ConnectAndLogin(nullptr), 0);
    const uint32_t second = LoginSessionId;
    EXPECT_NE(first, second);
    EXPECT_GT(std::max(first, second) - std::min(first, second), 16u);
    again.Close();
    wintest::RunFor(200);
    TRealDataClnt stale;
    ASSERT_EQ(stale.ConnectAndLogin(other), 1);
    EXPECT_TRUE(Wait([&] { return stale.GetHandle() == INVALID_SOCKET; }));
    info.Close();
}

TEST_F(GeneratedMarket, SameSeedSameMarketOtherSeedOtherNames)
{
    // The code tables of two servers, read by the client's download.
    // The names of the shares of the first stock exchange (key 1000).
    auto table = [&](uint32_t seed) {
        MarketServer server(tree.Root(), seed);
        UseServer(server, "demo", "secret1");
        TNormalClnt info;
        EXPECT_EQ(info.ConnectAndLogin(nullptr), 0);
        ClientExchange link(info);
        std::filesystem::remove(tree.Path("cfg/mkinfo.cfg"));
        EXPECT_GT(info.DownloadMarketInfo(), 0);
        DeleteAllMarkets();
        EXPECT_TRUE(LoadMarketInfoFile());
        uint8_t market = 0;
        for (uint8_t i = 0; i < MarketCount; ++i) {
            MarketTable[i] = new TMarketData(i, MarketInfoTable[i]);
            if (MarketInfoTable[i].key == 1000) market = i;
        }
        EXPECT_GT(DownloadCodeTable(link, market), 0);
        std::string names;
        for (uint16_t s = 0; s < MarketTable[market]->stockCount; ++s)
            names += std::string(MarketTable[market]->stocks[s].code) + "=" + MarketTable[market]->stocks[s].name + ";";
        info.Close();
        DeleteAllMarkets();
        return names;
    };
    const std::string a = table(11), b = table(11), c = table(12);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

// Files of one instrument in the market data folder.
std::string InstrumentFile(const std::string& root, uint8_t m, uint16_t s, const char* folder, const char* ext)
{
    return root + "/data/" + MarketTable[m]->info.code + "/" + folder + "/" + MarketTable[m]->stocks[s].code + ext;
}

TEST_F(GeneratedMarket, TicksTrendBarsQuotesAndPastDaysReadOnePath)
{
    // The lunch break: nothing trades while the replies are compared.
    MarketServer server(tree.Root(), 3, {"--clock", "12:10"});
    ASSERT_TRUE(server.started);
    UseServer(server, "demo", "secret1");
    TNormalClnt info;
    std::unique_ptr<TDataIO> setup = LogInAndSetUp(info);
    ASSERT_TRUE(setup);
    TRealDataClnt quote;
    char user[16] = "demo";
    ASSERT_EQ(quote.ConnectAndLogin(user), 1);

    std::mt19937 random(5);
    std::vector<std::pair<uint8_t, uint16_t>> picked;
    auto* list = new EArray<STKMS>;
    // One of them trades at night: its past days are asked for by the
    // calendar date their night session opens.
    for (uint8_t m = 0; m < MarketCount && picked.empty(); ++m)
        if (MarketTable[m]->HasNightSession() && MarketTable[m]->stockCount > 0) {
            picked.push_back({m, 0});
            list->Add(STKMS(m, 0));
        }
    ASSERT_EQ(picked.size(), 1u);
    while (picked.size() < 20) {
        const uint8_t m = uint8_t(random() % MarketCount);
        const uint16_t s = uint16_t(random() % MarketTable[m]->stockCount);
        if (std::find(picked.begin(), picked.end(), std::make_pair(m, s)) != picked.end()) continue;
        picked.push_back({m, s});
        list->Add(STKMS(m, s));
    }
    ASSERT_EQ(quote.Subscribe(list, uint16_t(list->GetCount())), 0);
    // One instrument at a time: the request ring is short.
    auto complete = [&](uint8_t m, uint16_t s) {
        const std::string ticks = ReadBytes(InstrumentFile(tree.Root(), m, s, "tick", ".tk1"));
        if (ticks.size() < 28) return false;
        int32_t total;
        std::memcpy(&total, ticks.data() + 24, 4);
        return ticks.size() == 28 + 21 * size_t(total) &&
               ReadBytes(InstrumentFile(tree.Root(), m, s, "trend", ".tr4")).size() >= 49 + 56 &&
               ReadBytes(InstrumentFile(tree.Root(), m, s, "day", ".da2")).size() >= sizeof(BARDATA);
    };
    for (auto [m, s] : picked) {
        ASSERT_GE(TNormalClnt::RequestTicks(m, s, 1), 0);
        ASSERT_GE(TNormalClnt::RequestTrend(m, s, 1), 0);
        ASSERT_GE(TNormalClnt::RequestBars(m, s, 1, 8, 0, 0, 1), 0);
        ASSERT_TRUE(Wait([&] { return complete(m, s); })) << int(m) << " " << s;
    }
    ASSERT_TRUE(Wait([&] { return window.changed.size() >= picked.size(); }));
    wintest::RunFor(200);

    // Twenty instruments' trades fall on every part of the minute: a list of
    // them never stands still for seconds on end.
    std::set<int> seconds;
    for (auto [m, s] : picked) {
        SCOPED_TRACE(std::string(MarketTable[m]->info.code) + " " + MarketTable[m]->stocks[s].code);
        const std::string ticks = ReadBytes(InstrumentFile(tree.Root(), m, s, "tick", ".tk1"));
        for (size_t at = 28; at + sizeof(TICKREC) <= ticks.size(); at += sizeof(TICKREC)) {
            TICKREC t;
            std::memcpy(&t, ticks.data() + at, sizeof t);
            seconds.insert(int(t.time & 63));
        }
        const std::string trend = ReadBytes(InstrumentFile(tree.Root(), m, s, "trend", ".tr4"));
        const std::string days = ReadBytes(InstrumentFile(tree.Root(), m, s, "day", ".da2"));
        ASSERT_GT(ticks.size(), 28u);
        TICKREC lastTick;
        std::memcpy(&lastTick, ticks.data() + ticks.size() - sizeof lastTick, sizeof lastTick);
        // The tick file keeps the day's volume so far: its steps are the ticks'.
        double summed = 0, previous = 0;
        for (size_t at = 28; at + sizeof(TICKREC) <= ticks.size(); at += sizeof(TICKREC)) {
            TICKREC t;
            std::memcpy(&t, ticks.data() + at, sizeof t);
            ASSERT_GT(double(t.volume), previous);
            summed += double(t.volume) - previous;
            previous = t.volume;
        }
        // One trend point per session minute elapsed: every minute of the
        // path trades, so the ticks' minutes count them.
        std::set<uint32_t> tickMinutes;
        for (size_t at = 28; at + sizeof(TICKREC) <= ticks.size(); at += sizeof(TICKREC)) {
            TICKREC t;
            std::memcpy(&t, ticks.data() + at, sizeof t);
            tickMinutes.insert(uint32_t(t.time) >> 6);
        }
        EXPECT_EQ((trend.size() - 49) % sizeof(TRENDDATA), 0u);
        EXPECT_EQ((trend.size() - 49) / sizeof(TRENDDATA), tickMinutes.size());
        TRENDDATA lastPoint;
        std::memcpy(&lastPoint, trend.data() + trend.size() - sizeof lastPoint, sizeof lastPoint);
        // While the exchange trades, the day history ends with the day
        // before: today's bar is the quote's, built by the chart.
        BARDATA before;
        std::memcpy(&before, days.data() + days.size() - sizeof before, sizeof before);
        const PACKTIME tradingDay = PackTimeDate(MarketTable[m]->GetTradingDayDate().ToPackTime());
        EXPECT_LT(PackTimeDate(before.time), tradingDay);
        const STKREAL& q = MarketTable[m]->reals[s];
        EXPECT_EQ(summed, double(lastPoint.volume));
        EXPECT_EQ(double(lastPoint.volume), double(q.volume));
        EXPECT_EQ(int32_t(lastTick.price), int32_t(lastPoint.price));
        EXPECT_EQ(int32_t(lastPoint.price), int32_t(q.last));
        EXPECT_EQ(int32_t(q.prevClose), int32_t(before.close));

        // The trend of the day before is that day's bar. The chart asks
        // for it, and keeps it, by the day's calendar date.
        DATETIME tradeDate;
        tradeDate.FromPackTime(PackTimeDate(before.time));
        const DATETIME date = ToCalendarDate(m, tradeDate);
        window.stored.clear();
        ASSERT_GE(TNormalClnt::RequestHistoryTrend(m, s, date.ToPackTime(), 1), 0);
        ASSERT_TRUE(Stored(kFrameHistoryTrend));
        std::vector<HTRENDPOINT> points(2000);
        int32_t count = 0, base = 0;
        ASSERT_TRUE(ReadHistoryTrendDay(m, s, date, points.data(), int32_t(points.size()), count, base, nullptr));
        // Volumes are the day's running totals: they never fall, and the
        // last is the day's.
        double volume = 0;
        int32_t high = INT32_MIN, low = INT32_MAX, last = 0;
        for (int32_t k = 0; k < count; ++k) {
            if (double(points[size_t(k)].volume) <= 0) continue;  // the padding after the day's last minute
            EXPECT_GE(double(points[size_t(k)].volume), volume) << k;
            volume = points[size_t(k)].volume;
            high = std::max<int32_t>(high, points[size_t(k)].price);
            low = std::min<int32_t>(low, points[size_t(k)].price);
            last = points[size_t(k)].price;
        }
        EXPECT_EQ(volume, double(before.volume));
        EXPECT_EQ(last, int32_t(before.close));
        EXPECT_LE(high, int32_t(before.high));
        EXPECT_GE(low, int32_t(before.low));
    }
    int gap = seconds.empty() ? 60 : *seconds.begin() + 60 - *seconds.rbegin();
    for (auto it = seconds.begin(); it != seconds.end() && std::next(it) != seconds.end(); ++it)
        gap = std::max(gap, *std::next(it) - *it);
    EXPECT_LE(gap, 3) << seconds.size() << " seconds of the minute have trades";
    // The first instrument is a front contract month, where the trading is:
    // its last minute before the break traded in every second, two to four
    // times a second, so a stop waiting for two trades waits seconds.
    {
        const auto [m, s] = picked[0];
        const std::string ticks = ReadBytes(InstrumentFile(tree.Root(), m, s, "tick", ".tk1"));
        std::map<int, int> perSecond;
        TICKREC last;
        std::memcpy(&last, ticks.data() + ticks.size() - sizeof last, sizeof last);
        for (size_t at = 28; at + sizeof(TICKREC) <= ticks.size(); at += sizeof(TICKREC)) {
            TICKREC t;
            std::memcpy(&t, ticks.data() + at, sizeof t);
            if (uint32_t(t.time) >> 6 == uint32_t(last.time) >> 6) ++perSecond[int(t.time & 63)];
        }
        EXPECT_EQ(perSecond.size(), 60u);
        for (const auto& [second, trades] : perSecond) {
            EXPECT_GE(trades, 2) << second;
            EXPECT_LE(trades, 4) << second;
        }
    }
    // Three years of day bars and more, for the first instrument.
    const auto [m0, s0] = picked[0];
    window.stored.clear();
    std::filesystem::remove(InstrumentFile(tree.Root(), m0, s0, "day", ".da2"));
    ASSERT_GE(TNormalClnt::RequestBars(m0, s0, 1, 8, 0, 0, 1), 0);
    ASSERT_TRUE(Stored(kFrameBars));
    EXPECT_GE(ReadBytes(InstrumentFile(tree.Root(), m0, s0, "day", ".da2")).size() / sizeof(BARDATA), 200u);
    EXPECT_NE(info.GetHandle(), INVALID_SOCKET);
    quote.Close();
    info.Close();
}

TEST_F(GeneratedMarket, AfterTheCloseTodaysBarsAreHistory)
{
    // 15:30: the stock exchanges closed at 15:00 and stay closed until 16:00.
    MarketServer server(tree.Root(), 3, {"--clock", "15:30"});
    ASSERT_TRUE(server.started);
    UseServer(server, "demo", "secret1");
    TNormalClnt info;
    std::unique_ptr<TDataIO> setup = LogInAndSetUp(info);
    ASSERT_TRUE(setup);
    const uint8_t m = uint8_t(MarketOf(1000));
    const uint16_t s = 0;
    TRealDataClnt quote;
    char user[16] = "demo";
    ASSERT_EQ(quote.ConnectAndLogin(user), 1);
    auto* list = new EArray<STKMS>;
    list->Add(STKMS(m, s));
    ASSERT_EQ(quote.Subscribe(list, 1), 0);
    ASSERT_TRUE(Wait([&] { return MarketTable[m]->reals[s].last != 0; }));
    EXPECT_EQ(MarketTable[m]->status, 1);

    ASSERT_GE(TNormalClnt::RequestBars(m, s, 1, 8, 0, 0, 1), 0);
    ASSERT_TRUE(Stored(kFrameBars));
    const std::string days = ReadBytes(InstrumentFile(tree.Root(), m, s, "day", ".da2"));
    ASSERT_GE(days.size(), sizeof(BARDATA));
    BARDATA today;
    std::memcpy(&today, days.data() + days.size() - sizeof today, sizeof today);
    const STKREAL& q = MarketTable[m]->reals[s];
    EXPECT_EQ(PackTimeDate(today.time), PackTimeDate(MarketTable[m]->GetTradingDayDate().ToPackTime()));
    EXPECT_EQ(int32_t(today.close), int32_t(q.last));
    EXPECT_EQ(double(today.volume), double(q.volume));

    // The minute bars reach today's close.
    window.stored.clear();
    ASSERT_GE(TNormalClnt::RequestBars(m, s, 1, 1, 0, 0, 2), 0);
    ASSERT_TRUE(Stored(kFrameBars));
    const std::vector<std::string> minuteFiles = FilesEndingIn(".m12");
    ASSERT_EQ(minuteFiles.size(), 1u);
    const std::string minutes = ReadBytes(minuteFiles[0]);
    ASSERT_GE(minutes.size(), sizeof(BARDATA));
    PACKTIME last;
    std::memcpy(&last, minutes.data() + minutes.size() - sizeof(BARDATA), sizeof last);
    EXPECT_EQ(PackTimeDate(last), PackTimeDate(today.time));
    EXPECT_EQ(PackTimeHour(last) * 60 + PackTimeMinute(last), 15u * 60);
    quote.Close();
    info.Close();
}

TEST_F(GeneratedMarket, AClockSetToAnyHourStaysBehindTheMachinesAndFreshWeightsAreKept)
{
    // The terminal dates the files it keeps by the machine's clock and the
    // day they belong to by the market's. A market ahead of the machine (a
    // day at 23:59 while the machine reads 08:00) made a weight file fetched
    // a moment ago look a day old: deleted and fetched again at each answer.
    for (const char* clock : {"00:30", "23:59"}) {
        SCOPED_TRACE(clock);
        MarketServer server(tree.Root(), 3, {"--clock", clock});
        ASSERT_TRUE(server.started);
        UseServer(server, "demo", "secret1");
        TNormalClnt info;
        std::unique_ptr<TDataIO> setup = LogInAndSetUp(info);
        ASSERT_TRUE(setup);
        const uint8_t m = uint8_t(MarketOf(1000));
        const std::time_t exchange = std::time(nullptr) + 8 * 3600;
        std::tm t{};
        gmtime_r(&exchange, &t);
        DATETIME machine;
        machine.Set(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
        const DATETIME& market = MarketTable[m]->marketClock;
        EXPECT_TRUE(market <= machine) << market.year << "-" << market.month << "-" << market.day << " "
                                       << market.hour << ":" << market.minute << " against the machine's "
                                       << machine.year << "-" << machine.month << "-" << machine.day << " "
                                       << machine.hour << ":" << machine.minute;
        int share = -1;
        for (uint16_t s = 0; s < MarketTable[m]->stockCount && share < 0; ++s)
            if (MarketTable[m]->info.types[MarketTable[m]->stocks[s].type].kind == 20) share = s;
        ASSERT_GE(share, 0);
        const std::string weights = InstrumentFile(tree.Root(), m, uint16_t(share), "weight", ".wgt");
        std::filesystem::remove(weights);
        window.stored.clear();
        ASSERT_GE(TNormalClnt::RequestWeights(m, uint16_t(share), 1), 0);
        ASSERT_TRUE(Stored(kFrameWeights));
        EXPECT_LT(TNormalClnt::RequestWeights(m, uint16_t(share), 1), 0) << "the file just fetched is asked for again";
        EXPECT_TRUE(std::filesystem::exists(weights));
        info.Close();
    }
}

TEST_F(GeneratedMarket, OneSeedGivesTheSameFiles)
{
    // Two runs of one seed in the lunch break: a share with capital changes
    // gets the same ticks, trend, day bars and weights. The tick and trend
    // files open with the market clock at which they were begun, to the
    // second; a loaded machine takes seconds more to get there in one run
    // than in the other, so that clock's time of day is set aside (its date
    // is compared with the rest).
    static_assert(offsetof(TICKFILEHEAD, started) == 0 && offsetof(TRENDHEAD, date) == 0);
    auto dated = [](std::string file) {
        if (file.size() >= sizeof(DATETIME)) std::fill_n(file.begin(), offsetof(DATETIME, day), '\0');
        return file;
    };
    std::string code, day;
    auto files = [&]() {
        MarketServer server(tree.Root(), 3, {"--clock", "12:10"});
        EXPECT_TRUE(server.started);
        UseServer(server, "demo", "secret1");
        TNormalClnt info;
        std::unique_ptr<TDataIO> setup = LogInAndSetUp(info);
        std::vector<std::string> out;
        if (!setup) return out;
        const uint8_t m = uint8_t(MarketOf(1000));
        const DATETIME& at = MarketTable[m]->marketClock;
        day = std::to_string(at.year) + "-" + std::to_string(at.month) + "-" + std::to_string(at.day);
        int found = -1;
        for (uint16_t s = 0; s < MarketTable[m]->stockCount && found < 0; ++s) {
            if (MarketTable[m]->info.types[MarketTable[m]->stocks[s].type].kind != 20) continue;
            if (!code.empty() && code != MarketTable[m]->stocks[s].code) continue;
            window.stored.clear();
            std::filesystem::remove(InstrumentFile(tree.Root(), m, s, "weight", ".wgt"));
            EXPECT_GE(TNormalClnt::RequestWeights(m, s, 1), 0);
            EXPECT_TRUE(Stored(kFrameWeights));
            if (ReadBytes(InstrumentFile(tree.Root(), m, s, "weight", ".wgt")).size() == 4 * 36) found = s;
        }
        EXPECT_GE(found, 0);
        if (found < 0) return out;
        const uint16_t s = uint16_t(found);
        code = MarketTable[m]->stocks[s].code;
        window.stored.clear();
        for (const char* f : {"tick/.tk1", "trend/.tr4", "day/.da2"}) {
            const std::string folder(f, std::strchr(f, '/')), ext(std::strchr(f, '/') + 1);
            std::filesystem::remove(InstrumentFile(tree.Root(), m, s, folder.c_str(), ext.c_str()));
        }
        EXPECT_GE(TNormalClnt::RequestTicks(m, s, 1), 0);
        EXPECT_TRUE(StoredWhole(kFrameTicks));
        EXPECT_GE(TNormalClnt::RequestTrend(m, s, 1), 0);
        EXPECT_TRUE(StoredWhole(kFrameTrend));
        EXPECT_GE(TNormalClnt::RequestBars(m, s, 1, 8, 0, 0, 1), 0);
        EXPECT_TRUE(StoredWhole(kFrameBars));
        for (const char* f : {"tick/.tk1", "trend/.tr4", "day/.da2", "weight/.wgt"}) {
            const std::string folder(f, std::strchr(f, '/')), ext(std::strchr(f, '/') + 1);
            out.push_back(ReadBytes(InstrumentFile(tree.Root(), m, s, folder.c_str(), ext.c_str())));
        }
        out[0] = dated(out[0]);
        out[1] = dated(out[1]);
        info.Close();
        return out;
    };
    // The server takes the last weekday that reached 12:10 at the exchange:
    // when that passes between the runs their days differ, and a third run
    // has the second's.
    std::vector<std::string> first = files();
    const std::string firstDay = day;
    std::vector<std::string> second = files();
    if (day != firstDay) {
        first = second;
        second = files();
    }
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 4u);
    for (size_t k = 0; k < first.size(); ++k) {
        EXPECT_GT(first[k].size(), 0u) << k;
        EXPECT_TRUE(first[k] == second[k]) << k;
    }
}

struct StateWatch : EWnd {
    StateWatch() { Create(0, 0, 0, 0, 0, 0, nullptr); }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_NET_DATA_EVENT && wParam == 3) states.push_back({int(lParam >> 8 & 0xFF), int(lParam & 0xFF)});
        if (msg == WM_NET_DATA_EVENT && wParam == 0x10005) {
            const auto* e = reinterpret_cast<const CHANGEENTRY*>(lParam);
            quotes.push_back({int(e->stock.market), states.size()});
        }
        return EWnd::WindowProc(msg, wParam, lParam);
    }
    std::vector<std::pair<int, int>> states;       // market, new state
    std::vector<std::pair<int, size_t>> quotes;    // market, state changes seen before
};

TEST_F(GeneratedMarket, TheClockClosesTheMarketAndOpensANewDay)
{
    // 15:14 on a clock at its own pace: the bond futures close at 15:15,
    // every market starts its next trading day at 16:00. The test moves the
    // clock past each once it watches, however slowly it got there.
    MarketServer server(tree.Root(), 3, {"--clock", "15:14"});
    ASSERT_TRUE(server.started);
    UseServer(server, "demo", "secret1");
    TNormalClnt info;
    std::unique_ptr<TDataIO> setup = LogInAndSetUp(info);
    ASSERT_TRUE(setup);
    const int cffex = MarketOf(2300);
    ASSERT_GE(cffex, 0);
    const TMarketData* futures = MarketTable[cffex];
    const int startDay = futures->marketClock.day;
    StateWatch watch;
    NetNotifyWindow = watch.window;
    TRealDataClnt quote;
    char user[16] = "demo";
    ASSERT_EQ(quote.ConnectAndLogin(user), 1);
    auto* list = new EArray<STKMS>;
    for (uint16_t s = 0; s < futures->stockCount; ++s) list->Add(STKMS(uint8_t(cffex), s));
    ASSERT_EQ(quote.Subscribe(list, uint16_t(list->GetCount())), 0);
    // The subscription's first answer brings every quote as it stands.
    auto quotesOf = [&](int market) {
        return std::count_if(watch.quotes.begin(), watch.quotes.end(), [&](const auto& q) { return q.first == market; });
    };
    ASSERT_TRUE(Wait([&] { return quotesOf(cffex) >= futures->stockCount; }));
    const size_t snapshot = watch.quotes.size();
    auto changes = [&](int market) {
        std::vector<int> out;
        for (const auto& [m, state] : watch.states)
            if (m == market) out.push_back(state);
        return out;
    };
    // The close, then the new day (its date, which the client takes as an
    // open market), then the state before the open. Each jump is seen on its
    // own, so the close is not skipped over.
    ASSERT_TRUE(server.Control("later 60000"));
    ASSERT_TRUE(Wait([&] { return !changes(cffex).empty(); }));
    ASSERT_TRUE(server.Control("later 2700000"));
    ASSERT_TRUE(Wait([&] { return changes(cffex).size() >= 3; }));
    wintest::RunFor(500);
    EXPECT_EQ(changes(cffex), (std::vector<int>{1, 2, 0}));
    EXPECT_NE(futures->marketClock.day, startDay);
    EXPECT_EQ(futures->status, 0);
    // No quote of the market after its close but the subscription's answer.
    size_t closedAt = 0;
    for (size_t k = 0; k < watch.states.size(); ++k)
        if (watch.states[k].first == cffex && watch.states[k].second == 1) closedAt = k + 1;
    ASSERT_GT(closedAt, 0u);
    for (size_t k = snapshot; k < watch.quotes.size(); ++k) {
        if (watch.quotes[k].first == cffex) {
            EXPECT_LT(watch.quotes[k].second, closedAt);
        }
    }
    // The stock exchanges closed at 15:00, before the start: only their new day.
    EXPECT_EQ(changes(MarketOf(1000)), (std::vector<int>{2, 0}));
    NetNotifyWindow = window.window;
    quote.Close();
    info.Close();
}

TEST_F(GeneratedMarket, RankingsAgreeWithTheQuotesHeld)
{
    MarketServer server(tree.Root(), 9, {"--clock", "12:10"});
    ASSERT_TRUE(server.started);
    UseServer(server, "demo", "secret1");
    TNormalClnt info;
    std::unique_ptr<TDataIO> setup = LogInAndSetUp(info);
    ASSERT_TRUE(setup);
    const uint8_t m = uint8_t(MarketOf(1001));
    TRealDataClnt quote;
    char user[16] = "demo";
    ASSERT_EQ(quote.ConnectAndLogin(user), 1);
    auto* list = new EArray<STKMS>;
    for (uint16_t s = 0; s < 256; ++s) list->Add(STKMS(m, s));
    ASSERT_EQ(quote.Subscribe(list, 256), 0);
    ASSERT_TRUE(Wait([&] { return window.changed.size() >= 256; }));

    struct RankingWatch : EWnd {
        RankingWatch() { Create(0, 0, 0, 0, 0, 0, nullptr); }
        LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
        {
            if (msg == WM_RANKING_READY) files.push_back(int(wParam));
            return EWnd::WindowProc(msg, wParam, lParam);
        }
        std::vector<int> files;
    } view;
    // Ranking kinds 11 (rise), 7 (volume) and 8 (amount) of a list.
    for (uint32_t kind : {11u, 7u, 8u}) {
        auto* keys = static_cast<STKMS*>(MemAlloc(256 * sizeof(STKMS)));
        for (uint16_t s = 0; s < 256; ++s) keys[s] = STKMS(m, s);
        view.files.clear();
        ASSERT_EQ(TNormalClnt::RequestSortData(2, kind, 256, keys, intptr_t(view.window), 1), 1) << kind;
        ASSERT_TRUE(Wait([&] { return !view.files.empty(); })) << kind;
        const std::string path = tree.Path("user/Ranking/" + std::to_string(view.files[0]) + ".tmp");
        const std::string bytes = ReadBytes(path);
        std::filesystem::remove(path);
        ASSERT_EQ(bytes.size(), 256u * 12);
        // The value of each record, and the same value from the quotes held.
        std::vector<std::pair<double, uint16_t>> fromServer, fromQuotes;
        for (uint16_t s = 0; s < 256; ++s) {
            const char* r = bytes.data() + s * 12;
            uint16_t key, index;
            std::memcpy(&key, r, 2);
            std::memcpy(&index, r + 2, 2);
            ASSERT_EQ(key, 1001);
            ASSERT_EQ(index, s);
            const STKREAL& q = MarketTable[m]->reals[s];
            double server = 0, held = 0;
            if (kind == 11) {
                int32_t price, reference;
                std::memcpy(&price, r + 4, 4);
                std::memcpy(&reference, r + 8, 4);
                server = double(price - reference) * 100 / reference;
                held = double(int32_t(q.last) - int32_t(q.prevClose)) * 100 / int32_t(q.prevClose);
            } else {
                std::memcpy(&server, r + 4, 8);
                held = kind == 7 ? double(q.volume) : double(q.amount);
            }
            fromServer.push_back({-server, s});
            fromQuotes.push_back({-held, s});
        }
        std::sort(fromServer.begin(), fromServer.end());
        std::sort(fromQuotes.begin(), fromQuotes.end());
        for (size_t k = 0; k < 10; ++k) EXPECT_EQ(fromServer[k].second, fromQuotes[k].second) << kind << " " << k;
    }
    quote.Close();
    info.Close();
}

TEST_F(GeneratedMarket, OptionListsAndOptionSortDataThroughTheClients)
{
    MarketServer server(tree.Root(), 9, {"--clock", "10:30"});
    ASSERT_TRUE(server.started);
    UseServer(server, "demo", "secret1");
    TNormalClnt info;
    ASSERT_EQ(info.ConnectAndLogin(nullptr), 0);
    std::string error;
    ClientExchange link(info);
    ASSERT_EQ(DownloadConfigFiles(link, nullptr, &error), 0) << testing_support::Readable(error);
    // Each market's option list went on to its data folder; fetched again
    // on its own it is the same to the byte.
    std::filesystem::create_directories(tree.Path("again"));
    std::map<std::string, std::string> lists;
    for (const char* market : {"SHFE", "DCE", "CZCE"}) {
        const std::string name = std::string(market) + "_option.xml";
        ASSERT_TRUE(DownloadFile(link, name.c_str(), tree.Path("again").c_str())) << name;
        lists[market] = ReadBytes(tree.Path("data/" + std::string(market) + "/option.xml"));
        EXPECT_EQ(lists[market], ReadBytes(tree.Path("again/" + name))) << market;
        EXPECT_FALSE(std::filesystem::exists(tree.Path("cfg/" + name))) << name;
    }
    kLink = BlockingDownloadLink(&info);
    SetInfoClientLink(&kLink);
    auto setup = std::make_unique<TDataIO>(nullptr);
    ASSERT_EQ(DataSetupState, 0);
    ASSERT_TRUE(info.StartAsync());
    CurrentNormalClnt = &info;
    // Every future of 2000, 2100 and 2200 that carries options has its item.
    const uint8_t options = uint8_t(MarketOf(2301));
    const TMarketData* om = MarketTable[options];
    int futuresOptions = 0;
    for (uint16_t s = 0; s < om->stockCount; ++s) {
        if (om->info.types[om->stocks[s].type].kind != 110) continue;
        ++futuresOptions;
        const std::string code = om->stocks[s].code;
        // The future's alias: the code's letters and four digits, upper case.
        const size_t digits = code.find_first_of("0123456789");
        const bool sideFirst = (code[0] == 'C' || code[0] == 'P') && std::isdigit(static_cast<unsigned char>(code[1]));
        std::string future = sideFirst ? code.substr(code.find_first_not_of("0123456789", 1)) : code.substr(0, digits + 4);
        for (char& c : future) c = char(std::toupper(static_cast<unsigned char>(c)));
        bool listed = false;
        for (const auto& [market, xml] : lists) listed |= xml.find("Code=\"" + future + "\"") != std::string::npos;
        EXPECT_TRUE(listed) << code;
    }
    EXPECT_GE(futuresOptions, 2000);

    struct RankingWatch : EWnd {
        RankingWatch() { Create(0, 0, 0, 0, 0, 0, nullptr); }
        LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
        {
            if (msg == WM_RANKING_READY) files.push_back(int(wParam));
            return EWnd::WindowProc(msg, wParam, lParam);
        }
        std::vector<int> files;
    } view;
    // Column 83 (premium rate: last and previous), sub-kind 10 (the same
    // two), 87 (those and the delta) and 85 (implied volatility) of options
    // asked in an order of the test's own: one record per key, in order.
    std::vector<uint16_t> order;
    for (uint16_t s = 0; s < 60; ++s) order.push_back(uint16_t((s * 37) % om->stockCount));
    struct Column {
        uint32_t id;
        size_t size;
    } columns[] = {{83, 12}, {10, 12}, {87, 20}, {85, 12}};
    for (const Column& c : columns) {
        auto* keys = static_cast<STKMS*>(MemAlloc(order.size() * sizeof(STKMS)));
        for (size_t k = 0; k < order.size(); ++k) keys[k] = STKMS(options, order[k]);
        view.files.clear();
        ASSERT_EQ(TNormalClnt::RequestSortData(2, c.id, int16_t(order.size()), keys, intptr_t(view.window), 1), 1) << c.id;
        ASSERT_TRUE(Wait([&] { return !view.files.empty(); })) << c.id;
        const std::string path = tree.Path("user/Ranking/" + std::to_string(view.files[0]) + ".tmp");
        const std::string bytes = ReadBytes(path);
        std::filesystem::remove(path);
        ASSERT_EQ(bytes.size(), order.size() * c.size) << c.id;
        for (size_t k = 0; k < order.size(); ++k) {
            const char* r = bytes.data() + k * c.size;
            uint16_t key, index;
            std::memcpy(&key, r, 2);
            std::memcpy(&index, r + 2, 2);
            EXPECT_EQ(key, 2301);
            EXPECT_EQ(index, order[k]) << c.id;
            if (c.id == 85) {
                double implied;
                std::memcpy(&implied, r + 4, 8);
                EXPECT_GT(implied, 1.0) << index;  // percent
                EXPECT_LT(implied, 500.0) << index;
                continue;
            }
            int32_t last, previous;
            std::memcpy(&last, r + 4, 4);
            std::memcpy(&previous, r + 8, 4);
            EXPECT_GT(last, 0) << c.id << " " << index;
            EXPECT_GT(previous, 0) << c.id << " " << index;
            if (c.id == 87) {
                double delta;
                std::memcpy(&delta, r + 12, 8);
                EXPECT_GE(delta, -1.0) << index;
                EXPECT_LE(delta, 1.0) << index;
                EXPECT_NE(delta, 0.0) << index;
            }
        }
    }
    info.Close();
}

TEST_F(GeneratedMarket, BlocksWeightsAndRecentTicksArriveAsTheRepliesStoreThem)
{
    MarketServer server(tree.Root(), 3, {"--clock", "12:10"});
    ASSERT_TRUE(server.started);
    UseServer(server, "demo", "secret1");
    TNormalClnt info;
    std::unique_ptr<TDataIO> setup = LogInAndSetUp(info);
    ASSERT_TRUE(setup);
    // The block files of the login: the exchange blocks the delivered pages
    // name, with their members.
    const std::string types = ReadBytes(tree.Path("user/Block/BlockType.idx"));
    ASSERT_GE(types.size(), 4u + 37);
    const std::string index = ReadBytes(tree.Path("user/Block/Block4.idx"));
    ASSERT_GE(index.size(), 9u);
    for (const char* name : {"上海期货交易所", "大连商品期交所", "郑州商品期交所", "中国金融期交所"}) {
        const size_t at = index.find(name);
        ASSERT_NE(at, std::string::npos) << name;
        uint32_t number;
        std::memcpy(&number, index.data() + at - 4, 4);
        const std::string members = ReadBytes(tree.Path("user/Block/" + std::to_string(number) + ".dat"));
        ASSERT_GE(members.size(), 7u + 23);
        uint16_t count;
        std::memcpy(&count, members.data() + 5, 2);
        EXPECT_EQ(members.size(), 7u + 23u * count);
    }

    // Ex-rights records of a share: the listing, a bonus issue, a rights
    // issue and a dividend in the last year, each dated on a day with a bar.
    const uint8_t m = uint8_t(MarketOf(1000));
    bool found = false;
    for (uint16_t s = 0; s < MarketTable[m]->stockCount && !found; ++s) {
        if (MarketTable[m]->info.types[MarketTable[m]->stocks[s].type].kind != 20) continue;
        window.stored.clear();
        std::filesystem::remove(InstrumentFile(tree.Root(), m, s, "weight", ".wgt"));
        ASSERT_GE(TNormalClnt::RequestWeights(m, s, 1), 0);
        ASSERT_TRUE(Stored(kFrameWeights));
        const std::string weights = ReadBytes(InstrumentFile(tree.Root(), m, s, "weight", ".wgt"));
        ASSERT_EQ(weights.size() % 36, 0u);
        if (weights.size() != 4 * 36) continue;
        found = true;
        uint32_t split[9], rights[9], dividend[9];
        std::memcpy(split, weights.data() + 36, 36);
        std::memcpy(rights, weights.data() + 72, 36);
        std::memcpy(dividend, weights.data() + 108, 36);
        EXPECT_EQ(split[1], 100000u);  // ten more per ten
        EXPECT_EQ(rights[2], 30000u);  // three offered per ten
        EXPECT_GT(rights[3], 0u);
        EXPECT_GT(dividend[4], 0u);
        EXPECT_LT(split[0], rights[0]);
        EXPECT_LT(rights[0], dividend[0]);
        EXPECT_GT(split[6], 0u);
        EXPECT_GT(rights[6], split[6]);
        // The events fall on days of the share's bars, where its price jumps.
        ASSERT_GE(TNormalClnt::RequestBars(m, s, 1, 8, 0, 0, 1), 0);
        ASSERT_TRUE(Stored(kFrameBars));
        const std::string days = ReadBytes(InstrumentFile(tree.Root(), m, s, "day", ".da2"));
        std::vector<uint32_t> dates;
        for (size_t at = 0; at + sizeof(BARDATA) <= days.size(); at += sizeof(BARDATA)) {
            BARDATA b;
            std::memcpy(&b, days.data() + at, sizeof b);
            dates.push_back(uint32_t(b.time) >> 11 << 11);
        }
        ASSERT_GE(dates.size(), 200u);
        for (const uint32_t* event : {split, rights, dividend}) {
            const uint32_t day = event[0] >> 11 << 11;
            EXPECT_TRUE(std::find(dates.begin(), dates.end(), day) != dates.end()) << std::hex << event[0];
            EXPECT_GT(day, dates.front());
            EXPECT_LE(day, dates.back());
        }
    }
    EXPECT_TRUE(found);

    // The latest ticks: fifty of them.
    window.stored.clear();
    ASSERT_GE(TNormalClnt::RequestRecentTicks(m, 10, 50, 1), 0);
    ASSERT_TRUE(Stored(kFrameRecentTicks));
    const std::string recent = ReadBytes(InstrumentFile(tree.Root(), m, 10, "tick", ".nt2"));
    EXPECT_EQ(recent.size(), 28u + 50 * sizeof(TICKREC));
    EXPECT_NE(info.GetHandle(), INVALID_SOCKET);
    info.Close();
}

// A raw loopback connection that sends what it is given and tells whether
// the peer closed it.
class RawLink {
public:
    explicit RawLink(int port, bool wait = true)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int r = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        connected = r == 0;
        pending = r != 0 && errno == EINPROGRESS;
    }
    ~RawLink() { ::close(fd); }
    int fd = -1;
    bool connected = false, pending = false;
    // The speed echo: a frame the server answers before any login.
    bool Echoed()
    {
        const std::string body = "ping";
        const NetFrameHeader h = MakeFrameHead('z', uint16_t(body.size()));
        std::string frame(reinterpret_cast<const char*>(&h), sizeof h);
        frame += body;
        if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != ssize_t(frame.size())) return false;
        std::string got;
        char b[256];
        while (got.size() < frame.size()) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 60000) <= 0) return false;
            const ssize_t n = ::recv(fd, b, sizeof b, 0);
            if (n <= 0) return false;
            got.append(b, size_t(n));
        }
        return got.substr(sizeof h) == body;
    }
    // Waits for the peer to close; false when it keeps the connection.
    bool Closed()
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0) return false;
        char b[64];
        return ::recv(fd, b, sizeof b, 0) == 0;
    }
};

TEST_F(GeneratedMarket, ConnectionsThatDoNotLogInInTimeAreClosed)
{
    MarketServer server(tree.Root(), 3);
    ASSERT_TRUE(server.started);
    UseServer(server, "demo", "secret1");
    TNormalClnt info;
    ASSERT_EQ(info.ConnectAndLogin(nullptr), 0) << testing_support::Readable(info.errorText);
    // Taken in after the login, so its time is up no earlier than the
    // logged-in connection's.
    RawLink idle(server.info);
    ASSERT_TRUE(idle.connected);
    ASSERT_TRUE(idle.Echoed());
    ASSERT_TRUE(server.Control("later 30000"));
    EXPECT_TRUE(idle.Closed());
    // The logged-in connection still answers.
    std::string error;
    ClientExchange link(info);
    EXPECT_EQ(DownloadConfigFiles(link, nullptr, &error), 0) << testing_support::Readable(error);
    info.Close();
}

TEST_F(GeneratedMarket, ConnectsQueueWhileTheServerIsBusy)
{
    MarketServer server(tree.Root(), 3, {"--web-port", "0"});
    ASSERT_TRUE(server.started && server.info > 0 && server.web > 0);
    // A server that accepts nothing for now: every connect must wait in the
    // listen queue, not be dropped.
    ASSERT_EQ(::kill(server.Pid(), SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{server.Pid()};
    for (int port : {server.info, server.web}) {
        std::vector<std::unique_ptr<RawLink>> links;
        for (int i = 0; i < 100; ++i) links.push_back(std::make_unique<RawLink>(port, false));
        for (auto& l : links) {
            ASSERT_TRUE(l->connected || l->pending) << port;
            if (l->connected) continue;
            pollfd p{l->fd, POLLOUT, 0};
            ASSERT_EQ(::poll(&p, 1, 60000), 1) << port;
            int error = -1;
            socklen_t size = sizeof error;
            ::getsockopt(l->fd, SOL_SOCKET, SO_ERROR, &error, &size);
            EXPECT_EQ(error, 0) << port;
        }
    }
}

TEST_F(GeneratedMarket, SpeedEchoIsAnsweredBeforeAnyLogin)
{
    MarketServer server(tree.Root(), 1);
    WritePrivateProfileStringA("SpeedTest", "SpeedTestCount", "2", ".\\Server.ini");
    WritePrivateProfileStringA("SpeedTest", "TestInterval", "10", ".\\Server.ini");
    TNormalClnt probe;
    EXPECT_GE(probe.MeasureSpeed("127.0.0.1", server.info), 0);
}

}  // namespace
