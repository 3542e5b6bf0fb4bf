// A bar reply of the information server, from the local server through the
// information client and the main window's hub, reaches the bar series that
// waits for it and no other.
#include "../network/info_peer.h"

#include "mainwindow/mframe.h"
#include "marketdata/data_agent.h"
#include "network/info_replies.h"
#include "network/normal_clnt.h"

#include <gtest/gtest.h>

using namespace info_peer;

namespace {

struct AgentWindow : EWnd {
    AgentWindow() { Create(0, 0, 0, 0, 0, 0, nullptr); }
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_DATA_AGENT) told.push_back(int(l));
        return EWnd::WindowProc(msg, w, l);
    }
    std::vector<int> told;
};

class ServerData : public InfoPeer {
protected:
    void TearDown() override
    {
        delete frame;
        InfoPeer::TearDown();
    }
    TMFrame* frame = nullptr;
};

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
    ASSERT_TRUE(wintest::RunUntil([](void* w) { return !static_cast<AgentWindow*>(w)->told.empty(); }, &charts, 5000));
    wintest::RunFor(50);
    for (int told : charts.told) EXPECT_EQ(told, hours);
    CDataAgent::Unsubscribe(hours, intptr_t(charts.window), 0);
    CDataAgent::Unsubscribe(days, intptr_t(charts.window), 0);
    CurrentNormalClnt = nullptr;
    client.Close();
}
