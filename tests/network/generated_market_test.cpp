// The local server's generated market driven by the terminal's own clients:
// the information login, the login downloads and the market set-up fill the
// market tables with the generated exchanges and instruments; the quote
// login and a subscription bring quotes that move; bars and news arrive as
// the asynchronous replies store them.
#include "../marketdata/market_fixture.h"
#include "net_peers.h"

#include "foundation/ewnd.h"
#include "foundation/user_folder.h"
#include "marketdata/data_io.h"
#include "marketdata/info_client_link.h"
#include "marketdata/market_files.h"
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

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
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
    MarketServer(const std::string& folder, uint32_t seed)
    {
        const std::string accounts = folder + "/accounts.ini";
        WriteBytes(accounts, "[Accounts]\r\ndemo=secret1\r\nother=pw\r\n");
        started = child.Start(LOCAL_SERVER, {"--market", "--accounts", accounts, "--seed", std::to_string(seed), "--port",
                                             "0", "--quote-port", "0", "--exit-on-stdin-eof"});
        const std::string a = child.ReadLine(10000), b = child.ReadLine(10000);
        if (a.rfind("PORT ", 0) == 0) info = std::atoi(a.c_str() + 5);
        if (b.rfind("QUOTEPORT ", 0) == 0) quote = std::atoi(b.c_str() + 10);
    }
    bool started = false;
    int info = 0, quote = 0;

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

// What the market set-up asks of the information client, as the main window
// registers it: blocking downloads over the logged-in client.
TNormalClnt* g_client = nullptr;
int32_t LinkCodeTable(uint8_t market)
{
    ClientExchange link(*g_client);
    return DownloadCodeTable(link, market);
}
bool LinkFinance(uint8_t market)
{
    ClientExchange link(*g_client);
    return DownloadFinanceData(link, market) == 0;
}
bool LinkBondValues(uint16_t key)
{
    ClientExchange link(*g_client);
    return DownloadBondValues(link, key);
}
void LinkStates() { g_client->DownloadMarketStates(true); }
int g_newsSignals = 0;
void CountNewsSignal() { ++g_newsSignals; }
const InfoClientLink kLink{LinkCodeTable, LinkFinance, LinkBondValues, nullptr, nullptr, nullptr,
                           nullptr,       nullptr,     LinkStates,     nullptr};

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
        g_client = nullptr;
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
    // Runs the message loop until the predicate holds.
    template <class F>
    static bool Wait(F&& done, int timeoutMs = 8000)
    {
        return wintest::RunUntil([](void* f) { return (*static_cast<F*>(f))(); }, &done, timeoutMs);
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
    MarketServer server(tree.Root(), 7);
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
    g_client = &info;
    SetInfoClientLink(&kLink);
    setup = std::make_unique<TDataIO>(nullptr);
    ASSERT_EQ(DataSetupState, 0);
    ASSERT_GE(MarketCount, 3);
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
    EXPECT_GE(instruments, 300);
    EXPECT_LT(instruments, 1000);
    EXPECT_EQ(nightMarkets, 1);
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
        for (uint16_t s = 0; s < MarketTable[m]->stockCount; s += 17) {
            list->Add(STKMS(m, s));
            keys.push_back({m, s});
        }
    ASSERT_EQ(quote.Subscribe(list, uint16_t(list->GetCount())), 0);
    // The first answer brings each instrument's reference prices.
    ASSERT_TRUE(Wait([&] { return window.changed.size() >= keys.size(); }));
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
    // Pushed about once a second: within a few seconds most quotes moved on.
    const int seen = window.quoteEvents;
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
    for (size_t at = 0; at + sizeof(BARDATA) <= minutes.size(); at += sizeof(BARDATA)) {
        PACKTIME t;
        std::memcpy(&t, minutes.data() + at, sizeof t);
        const int m = int(PackTimeHour(t)) * 60 + int(PackTimeMinute(t));
        ASSERT_TRUE(inSession(m)) << PackTimeHour(t) << ":" << PackTimeMinute(t);
    }

    // News: the real-time messages, all of them (asked for only while the
    // messages are switched on).
    WritePrivateProfileStringA("Parameter", "EnableWebMsg", "1", "..\\cfg\\Setting.ini");
    ASSERT_GE(TNormalClnt::RequestRealtimeMessages(true), 0);
    ASSERT_TRUE(Wait([&] {
        for (uint32_t w : window.stored)
            if (w == (uint32_t(kFrameMessages) << 16 | 2)) return true;
        return false;
    }));
    const std::string news = ReadBytes(tree.Path("bin/RTMSG.TMP"));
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
    // the quotes.
    UseServer(server, "other", "pw");
    TNormalClnt info;
    ASSERT_EQ(info.ConnectAndLogin(nullptr), 0);
    TRealDataClnt good;
    ASSERT_EQ(good.ConnectAndLogin(user), 1);
    wintest::RunFor(300);
    EXPECT_NE(good.GetHandle(), INVALID_SOCKET);
    good.Close();
    info.Close();
}

TEST_F(GeneratedMarket, SameSeedSameMarketOtherSeedOtherNames)
{
    // The code tables of two servers, read by the client's download.
    auto table = [&](uint32_t seed, uint8_t market) {
        MarketServer server(tree.Root(), seed);
        UseServer(server, "demo", "secret1");
        TNormalClnt info;
        EXPECT_EQ(info.ConnectAndLogin(nullptr), 0);
        ClientExchange link(info);
        std::filesystem::remove(tree.Path("cfg/mkinfo.cfg"));
        EXPECT_GT(info.DownloadMarketInfo(), 0);
        DeleteAllMarkets();
        EXPECT_TRUE(LoadMarketInfoFile());
        for (uint8_t i = 0; i < MarketCount; ++i) MarketTable[i] = new TMarketData(i, MarketInfoTable[i]);
        EXPECT_GT(DownloadCodeTable(link, market), 0);
        std::string names;
        for (uint16_t s = 0; s < MarketTable[market]->stockCount; ++s)
            names += std::string(MarketTable[market]->stocks[s].code) + "=" + MarketTable[market]->stocks[s].name + ";";
        info.Close();
        DeleteAllMarkets();
        return names;
    };
    const std::string a = table(11, 2), b = table(11, 2), c = table(12, 2);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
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
