// A past day of the minute chart over the local server's generated market:
// the terminal's own clients log in, the chart asks for a day its history
// file lacks, the reply is merged into the file, and the chart reloads the
// day when the main window passes the notice on.
#include "../marketdata/market_fixture.h"
#include "../views/page_harness.h"
#include "market_login.h"
#include "net_peers.h"

#include "foundation/display_settings.h"
#include "foundation/ewnd.h"
#include "foundation/user_folder.h"
#include "marketdata/data_io.h"
#include "marketdata/info_client_link.h"
#include "marketdata/market_files.h"
#include "network/info_replies.h"
#include "network/login_downloads.h"
#include "network/net_messages.h"
#include "network/normal_clnt.h"
#include "network/request_ring.h"
#include "network/server_settings.h"
#include "network/socket_window.h"
#include "network/table_downloads.h"
#include "platform/files/profile.h"
#include "trendchart/rend_form.h"
#include "views/view_defaults.h"
#include "views/view_helpers.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

namespace {

class MarketServer {
public:
    explicit MarketServer(const std::string& folder)
    {
        const std::string accounts = folder + "/accounts.ini";
        testing_support::WriteBytes(accounts, "[Accounts]\r\ndemo=secret1\r\n");
        started = child.Start(LOCAL_SERVER, {"--market", "--accounts", accounts, "--seed", "7", "--port", "0",
                                             "--quote-port", "0", "--exit-on-stdin-eof", "--clock", "10:30"});
        const std::string a = child.ReadLine(testing_support::kFaultOnlyMs), b = child.ReadLine(testing_support::kFaultOnlyMs);
        if (a.rfind("PORT ", 0) == 0) info = std::atoi(a.c_str() + 5);
        if (b.rfind("QUOTEPORT ", 0) == 0) quote = std::atoi(b.c_str() + 10);
    }
    bool started = false;
    int info = 0, quote = 0;

private:
    netpeers::Child child;
};

void LinkHistoryTrend(const STKPTR& s, const DATETIME& date, uint32_t requester)
{
    TNormalClnt::RequestHistoryTrend(uint8_t(s.market), uint16_t(s.index), date.ToPackTime(), requester);
}
// Filled at the login: the blocking downloads over the logged-in client.
InfoClientLink kLink{};

// The main window's part: a merged history day goes to the chart as the
// notice that the minutes of that date changed.
class MainWindow : public EWnd {
public:
    TRendForm* chart = nullptr;
    int notices = 0;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_INFO_DATA && (wParam >> 16) == 31 && lParam) {
            struct Note {
                int32_t stock;
                uint32_t day;
            };
            Note note;
            std::memcpy(&note, reinterpret_cast<const void*>(lParam), sizeof note);
            ++notices;
            if (chart) chart->Notify(NOTIFY_RELOAD_MINUTES, STKPTR(note.stock), int32_t(note.day), 0);
            return 0;
        }
        return EWnd::WindowProc(msg, wParam, lParam);
    }
};

class ServerHistory : public market_fixture::MarketTree {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(tree.Path("user"));
        SetUserFolder("..\\user");
        RegisterTrendChartView();
        harness = std::make_unique<page_harness::Page>();
        CreateSocketWindow();
        ResetRequestRing();
        RebuildViewFonts();
        notices.Create(0, WS_POPUP, 0, 0, 10, 10, nullptr);
        savedNotify = NetNotifyWindow;
    }
    void TearDown() override
    {
        NetNotifyWindow = savedNotify;
        notices.Destroy();
        harness.reset();
        info.Close();
        CurrentNormalClnt = nullptr;
        BlockingDownloadLink(nullptr);
        ResetRequestRing();
        setup.reset();
        SetUserFolder(savedUser.c_str());
        MarketTree::TearDown();
    }
    bool LogIn(const MarketServer& server)
    {
        if (!LogInAndSetUpData(info, server.info, server.quote, kLink, setup)) return false;
        // The charts' history requests go through the same link.
        kLink.requestHistoryTrend = LinkHistoryTrend;
        // Then the client runs asynchronously and takes the charts' requests.
        if (!info.StartAsync()) return false;
        CurrentNormalClnt = &info;
        return true;
    }
    std::unique_ptr<page_harness::Page> harness;
    TNormalClnt info;
    std::unique_ptr<TDataIO> setup;
    MainWindow notices;
    HWND savedNotify = nullptr;
    std::string savedUser = UserFolder;
};

}  // namespace

TEST_F(ServerHistory, MissingPastDayIsAskedForAndShownOnceItArrives)
{
    MarketServer server(tree.Root());
    ASSERT_TRUE(server.started && server.info > 0 && server.quote > 0);
    ASSERT_TRUE(LogIn(server));
    NetNotifyWindow = notices.window;
    // A futures contract of a day market of the generated market.
    STKPTR contract;
    for (uint8_t m = 0; m < MarketCount && contract.IsNone(); ++m) {
        const TMarketData* market = MarketTable[m];
        if (!market || market->info.kind != 1 || market->HasNightSession()) continue;
        for (uint16_t s = 0; s < market->stockCount && contract.IsNone(); ++s)
            if (market->TypeKind(market->stocks[s].type) == 100) contract = STKPTR(&market->stocks[s]);
    }
    ASSERT_FALSE(contract.IsNone()) << "a futures contract";
    TMarketData* market = MarketTable[contract.market];
    DATETIME day = market->GetTradeDate();
    do day.PrevDay();
    while (!market->IsTradingDay(day));
    day.ClearTime();

    VIEW_ATTR_15 a;
    InitViewAttr(VIEW_KIND_TREND, &a);
    a.stock = contract;
    auto* view = dynamic_cast<TRendForm*>(
        harness->page->ChangeView(harness->page->root->first->window->pageNode, &a, false, 1, true));
    ASSERT_NE(view, nullptr);
    notices.chart = view;
    ASSERT_NE(view->requestTag, 0u);

    view->ShowDay(day.ToPackTime());
    ASSERT_EQ(view->MultiTrend.GetDayCount(), 1);
    _TickData* shown = view->MultiTrend.GetDay(0);
    ASSERT_TRUE(shown->isHistory);
    EXPECT_EQ(shown->GetMinuteCount(), 0) << "not on disk yet";

    struct Wait {
        MainWindow* w;
    } wait{&notices};
    ASSERT_TRUE(wintest::RunUntil([](void* c) { return static_cast<Wait*>(c)->w->notices > 0; }, &wait, 60000));
    shown = view->MultiTrend.GetDay(0);
    const int32_t n = shown->GetMinuteCount();
    EXPECT_EQ(n, int32_t(market->GetMinutesPerDay(contract.type)) + 1) << "the whole day arrived";
    const TRENDDATA* m = shown->GetMinutes();
    ASSERT_NE(m, nullptr);
    ASSERT_GT(n, 0);
    EXPECT_GT(shown->historyBasePrice, 0);
    for (int32_t i = 0; i < n; ++i) {
        ASSERT_GT(+m[i].price, 0) << i;
        ASSERT_GE(+m[i].volume, 0.0) << i;
        ASSERT_NE(+m[i].average, 0) << i;
    }
    // Read again from the file: the same day without another request.
    const int32_t again = view->LoadHistoryDay(shown, 0);
    EXPECT_EQ(again, n);
}
