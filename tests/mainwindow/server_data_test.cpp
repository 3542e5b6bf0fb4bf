// A bar reply of the information server, from the local server through the
// information client and the main window's hub, reaches the bar series that
// waits for it and no other.
#include "../network/info_peer.h"

#include "mainwindow/mframe.h"
#include "marketdata/data_agent.h"
#include "marketdata/info_client_link.h"
#include "network/history_requests.h"
#include "network/info_replies.h"
#include "network/normal_clnt.h"

#include <gtest/gtest.h>

#include <map>

using namespace info_peer;

namespace {

struct AgentWindow : EWnd {
    AgentWindow() { Create(0, 0, 0, 0, 0, 0, nullptr); }
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_DATA_AGENT) {
            told.push_back(int(l));
            if (w == AGENT_RELOADED) ++reloads[int(l)];
        }
        return EWnd::WindowProc(msg, w, l);
    }
    std::vector<int> told;
    std::map<int, int> reloads;  // reload notices by series
};

class ServerData : public InfoPeer {
protected:
    void SetUp() override
    {
        InfoPeer::SetUp();
        ForgetEmptyBarAnswers();
    }
    void TearDown() override
    {
        SetInfoClientLink(nullptr);
        ForgetEmptyBarAnswers();
        delete frame;
        InfoPeer::TearDown();
    }
    TMFrame* frame = nullptr;
};

// The series reach the information client as the logged-in program's do.
void LinkBars(uint8_t market, uint16_t stock, uint8_t endValue, uint8_t period, int32_t custom, uint8_t older,
              uint32_t requester)
{
    TNormalClnt::RequestBars(market, stock, endValue, period, custom, older, requester);
}
void LinkTrend(const STKPTR& s, uint32_t requester)
{
    TNormalClnt::RequestTrend(uint8_t(s.market), uint16_t(s.index), requester);
}
const InfoClientLink kLink{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, LinkTrend, nullptr, nullptr, LinkBars};

}  // namespace

TEST_F(ServerData, ABarReplyFromTheServerReachesTheHourSeriesOnly)
{
    frame = new TMFrame(nullptr);
    NetNotifyWindow = frame->GetHandle();
    const STKPTR al(0, 0, 1);  // al2501
    AgentWindow charts;
    const int hours = CDataAgent::Subscribe(al, AGENT_MINUTES, 60, intptr_t(charts.window), 0);
    const int days = CDataAgent::Subscribe(al, AGENT_DAYS, 1, intptr_t(charts.window), 0);
    ASSERT_GE(hours, 0);
    ASSERT_GE(days, 0);
    charts.told.clear();

    // Right after the login the server sends one hour bar of al2501 in one
    // packet: stored, then announced with its progress.
    const std::string bars = "\x07" + U16(2000) + Field("al2501", 21) + U32(500) + std::string(46, '\1');
    netpeers::LocalServer server(On(3, Frame(3, std::string(31, '\0')) + Frame(12, bars)), tree.Root());
    TNormalClnt client;
    Connect(server, client);
    ASSERT_TRUE(wintest::RunUntil([](void* w) { return !static_cast<AgentWindow*>(w)->told.empty(); }, &charts, 60000));
    wintest::RunFor(50);
    for (int told : charts.told) EXPECT_EQ(told, hours);
    CDataAgent::Unsubscribe(hours, intptr_t(charts.window), 0);
    CDataAgent::Unsubscribe(days, intptr_t(charts.window), 0);
    CurrentNormalClnt = nullptr;
    client.Close();
}

// A server without any history answers every bar request with no bars: each
// series asks once per trigger (its subscription, a new period, a new
// trading day), never again in answer to the empty answer.
TEST_F(ServerData, AServerWithoutBarsIsAskedOncePerSeriesAndDay)
{
    frame = new TMFrame(nullptr);
    NetNotifyWindow = frame->GetHandle();
    const STKPTR al(0, 0, 1);  // al2501
    const std::string noBars = "\x08" + U16(2000) + Field("al2501", 21) + U32(500);
    const std::string noTrend = U16(2000) + Field("al2501", 21) + std::string(3, '\0');
    const std::string refused = std::string(3, '\0') + std::string(1, '\0');
    netpeers::LocalServer server(Login() + Every(12, Frame(12, noBars)) + Every(10, Frame(10, noTrend)) +
                                     Every(31, Frame(2, refused)),
                                 tree.Root());
    TNormalClnt client;
    Connect(server, client);
    SetInfoClientLink(&kLink);
    MarketTable[0]->marketClock.FromPackTime(MakePackTime(2026, 12, 14, 10, 0));

    AgentWindow charts;
    // Everything the client sent before the probe reached the server first
    // (one connection, requests sent as they are queued): the bar requests
    // counted then are all there will be.
    int probes = 0;
    auto barsAfterProbe = [&] {
        // A past day's trend of zn2501, a new day each time; the server
        // refuses it, which completes it.
        ++probes;
        TNormalClnt::RequestHistoryTrend(0, 2, MakePackTime(2024, 1, uint32_t(probes)), 0);
        EXPECT_TRUE(WaitReceived(server, 31, size_t(probes)));
        return server.Received(12).size();
    };
    // The answer's reload of the series: any request it makes is sent
    // before its notice.
    auto answered = [&](int series, int before) {
        struct Ctx {
            AgentWindow* w;
            int series, before;
        } ctx{&charts, series, before};
        return wintest::RunUntil(
            [](void* c) {
                auto* x = static_cast<Ctx*>(c);
                return x->w->reloads[x->series] > x->before;
            },
            &ctx, 5000);
    };

    const int days = CDataAgent::Subscribe(al, AGENT_DAYS, 1, intptr_t(charts.window), 0);
    ASSERT_GE(days, 0);
    ASSERT_TRUE(answered(days, charts.reloads[days]));
    EXPECT_EQ(barsAfterProbe(), 1u);
    int32_t n = -1;
    GetDataAgent(days)->GetRecords(nullptr, &n);
    EXPECT_EQ(n, 0);  // it shows what it has: nothing

    // Another period: a new series, one request of its own (its answer
    // names the day file, so the day series is reloaded once more).
    int before = charts.reloads[days];
    const int hours = CDataAgent::Subscribe(al, AGENT_MINUTES, 60, intptr_t(charts.window), 0);
    ASSERT_GE(hours, 0);
    ASSERT_TRUE(answered(days, before));
    EXPECT_EQ(barsAfterProbe(), 2u);

    // A reload on the same day asks nothing the server already said it
    // lacks; on the next trading day the same series asks once more.
    GetDataAgent(days)->Reload();
    EXPECT_EQ(barsAfterProbe(), 2u);
    MarketTable[0]->marketClock.NextDay();
    GetDataAgent(days)->Reload();
    before = charts.reloads[days];
    ASSERT_TRUE(WaitReceived(server, 12, 3));
    ASSERT_TRUE(answered(days, before));
    EXPECT_EQ(barsAfterProbe(), 3u);

    CDataAgent::Unsubscribe(hours, intptr_t(charts.window), 0);
    CDataAgent::Unsubscribe(days, intptr_t(charts.window), 0);
    CurrentNormalClnt = nullptr;
    client.Close();
}
