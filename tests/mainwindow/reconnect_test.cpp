// The main window's reconnection: a lost connection drops both clients, the
// one-second timer starts a re-login at once and then at every fifth second,
// 12 attempts in all, before the user is asked; each attempt is cut off
// after its limit; a finished re-login re-arms the schedule; a takeover
// turns reconnection off. Re-logins run for real against the local server.
#include "../network/info_peer.h"

#include "foundation/mem_heap.h"
#include "mainwindow/mframe.h"
#include "mainwindow/reconnect.h"
#include "network/server_settings.h"
#include "platform/windows/msgbox.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

using namespace info_peer;

namespace {

std::string InfoServer(const std::string& statesTail = "")
{
    std::string record = U16(2000) + std::string(1, '\2') + U32(20261214) + U32(93000) + U32(0) + U16(0) + U16(0);
    return Every(3, Frame(3, std::string(31, '\0'))) + Every(61, Frame(61, record) + statesTail);
}

class Reconnect : public InfoPeer {
protected:
    void SetUp() override
    {
        InfoPeer::SetUp();
        CurrentRealDataClnt = nullptr;
        frame = new TMFrame(nullptr);
        frame->reconnection = new TReconnection(frame->GetHandle());
        r = frame->reconnection;
        // An attempt is cut off only in the test of that limit: elsewhere a
        // slow machine must not decide the outcome.
        r->attemptLimitMs = 600000;
        NetNotifyWindow = frame->GetHandle();
        SecondCounter = 0;
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c.caption + "|" + c.text);
            return answer;
        });
    }
    void TearDown() override
    {
        delete frame;  // cancels an attempt still running
        TReconnection::DropClients();
        SetMessageBoxAnswerer(nullptr);
        InfoPeer::TearDown();
    }
    void PointAt(int port)
    {
        WritePrivateProfileStringA("Server", "Address", "127.0.0.1", ".\\Server.ini");
        WritePrivateProfileStringA("Server", "Port", std::to_string(port).c_str(), ".\\Server.ini");
        WritePrivateProfileStringA("Server", "Port2", std::to_string(port).c_str(), ".\\Server.ini");
    }
    // Clients that stand for a working connection (never connected).
    static void PutClients()
    {
        CurrentNormalClnt = new TNormalClnt;
        CurrentRealDataClnt = new TRealDataClnt;
    }
    bool Until(const std::function<bool()>& done, int timeoutMs = 30000)
    {
        return wintest::RunUntil([](void* f) { return (*static_cast<const std::function<bool()>*>(f))(); },
                                 const_cast<std::function<bool()>*>(&done), timeoutMs);
    }

    TMFrame* frame = nullptr;
    TReconnection* r = nullptr;
    std::vector<std::string> boxes;
    int answer = IDNO;
};

}  // namespace

TEST_F(Reconnect, AttemptsAtTheNextSecondThenEveryFifthTwelveInAllThenTheQuestion)
{
    PointAt(netpeers::FreePort());  // every attempt fails at once
    r->ReconnectCountdown = 12;
    PutClients();
    SecondCounter = 90;
    for (int i = 0; i < 9; ++i) r->Timer1Timer();
    EXPECT_EQ(r->AttemptsStarted(), 0) << "with both clients the timer leaves the schedule alone";
    EXPECT_EQ(r->ReconnectCountdown, 12);

    // The connection closes: both clients are dropped.
    PostMessageA(frame->GetHandle(), WM_NET_CONNECTION_LOST, 0, 1);
    ProcessMessages();
    EXPECT_EQ(CurrentNormalClnt, nullptr);
    EXPECT_EQ(CurrentRealDataClnt, nullptr);
    ASSERT_EQ(SecondCounter, 99u);
    // A client left over alone is freed before an attempt builds both anew.
    CurrentRealDataClnt = new TRealDataClnt;

    int calledByHand = 0;
    r->connectByHand = [&] { ++calledByHand; };
    std::vector<uint32_t> startedAt;
    std::vector<int32_t> countdowns;
    for (int i = 0; i < 70; ++i) {
        const int before = r->AttemptsStarted();
        r->Timer1Timer();
        if (r->AttemptsStarted() != before) {
            EXPECT_EQ(CurrentRealDataClnt, nullptr);
            startedAt.push_back(SecondCounter);
            countdowns.push_back(r->ReconnectCountdown);
            EXPECT_TRUE(r->AttemptTimerRunning());
        }
        ProcessMessages();
    }
    std::vector<uint32_t> expected;
    std::vector<int32_t> expectedCountdowns;
    for (int k = 0; k < 12; ++k) {
        expected.push_back(100 + 5 * k);
        expectedCountdowns.push_back(11 - k);
    }
    EXPECT_EQ(startedAt, expected);
    EXPECT_EQ(countdowns, expectedCountdowns);
    EXPECT_EQ(r->ReconnectCountdown, -1);
    EXPECT_EQ(r->ReLogin, nullptr) << "the last attempt is cancelled before the question";
    EXPECT_FALSE(r->AttemptTimerRunning());
    EXPECT_EQ(boxes, std::vector<std::string>{"错误|网络故障，与服务器的连接已断开。是否重新连接？  "});
    EXPECT_EQ(calledByHand, 0);

    // Yes runs the connect command.
    answer = IDYES;
    PostMessageA(frame->GetHandle(), WM_NET_CONNECTION_LOST, 1, 0);
    ProcessMessages();
    EXPECT_EQ(calledByHand, 1);
}

TEST_F(Reconnect, AFinishedReloginPutsTheClientsInPlaceAndRearms)
{
    netpeers::LocalServer server(InfoServer(), tree.Root());
    PointAt(server.Port());
    WritePrivateProfileStringA("Server", "UserName", "trader01", UserServerIni().c_str());
    MarketTable[0]->reals[0].last = 4321;
    r->ReconnectCountdown = 12;
    r->Timer1Timer();
    EXPECT_EQ(r->ReconnectCountdown, 11);
    ASSERT_TRUE(Until([&] { return CurrentNormalClnt && CurrentRealDataClnt && r->ReconnectCountdown == 12; }));
    EXPECT_FALSE(r->AttemptTimerRunning()) << "the attempt's limit is stopped";
    const int32_t last = MarketTable[0]->reals[0].last;  // a packed record
    EXPECT_EQ(last, 0) << "the live quotes are cleared";
    EXPECT_TRUE(CurrentNormalClnt->IsAsync());
    ASSERT_TRUE(WaitReceived(server, 'g', 1));
    EXPECT_NE(server.Received('g').at(0).find(netpeers::Hex(std::string("trader01"))), std::string::npos);
    // Connected: the next ticks start nothing.
    const int attempts = r->AttemptsStarted();
    for (int i = 0; i < 10; ++i) r->Timer1Timer();
    EXPECT_EQ(r->AttemptsStarted(), attempts);
}

TEST_F(Reconnect, AConnectionClosedRightAfterTheReloginLeavesNoDeadClientInPlace)
{
    // The server closes the information connection right after the market
    // states: the close is noticed once the clients are in place, so the
    // main window drops them instead of keeping a dead client.
    netpeers::LocalServer server(InfoServer("close\n"), tree.Root());
    PointAt(server.Port());
    r->ReconnectCountdown = 12;
    r->Timer1Timer();
    ASSERT_TRUE(Until([&] { return r->ReconnectCountdown == 12 && !CurrentNormalClnt && !CurrentRealDataClnt; }))
        << "countdown " << r->ReconnectCountdown << ", information client " << CurrentNormalClnt;
    // The quote login is sent without waiting for an answer: the server may
    // read it after the clients were dropped.
    ASSERT_TRUE(WaitReceived(server, 'g', 1));
    EXPECT_EQ(server.Received('g').size(), 1u);
    EXPECT_EQ(r->AttemptsStarted(), 1);
}

TEST_F(Reconnect, AServerStoppedAndRestartedOnItsPortsIsFoundAgain)
{
    auto connected = [&] { return CurrentNormalClnt && CurrentRealDataClnt && r->ReconnectCountdown == 12; };
    auto server = std::make_unique<netpeers::LocalServer>(InfoServer(), tree.Root());
    const int port = server->Port();
    ASSERT_NE(port, 0);
    PointAt(port);
    r->ReconnectCountdown = 12;
    r->Timer1Timer();
    ASSERT_TRUE(Until(connected));

    // The server stops: its connections close, the clients are dropped.
    server.reset();
    ASSERT_TRUE(Until([&] { return !CurrentNormalClnt && !CurrentRealDataClnt; }));
    // An attempt while nothing listens fails on its own, not by its limit.
    r->Timer1Timer();
    ASSERT_EQ(r->AttemptsStarted(), 2);
    ASSERT_TRUE(Until([&] { return r->ReLogin && r->ReLogin->Finished(); }));
    EXPECT_EQ(CurrentNormalClnt, nullptr);
    EXPECT_EQ(CurrentRealDataClnt, nullptr);
    EXPECT_EQ(r->ReconnectCountdown, 11);

    // Back on the same ports: the schedule's next attempt logs in there.
    netpeers::LocalServer again(InfoServer(), tree.Root(), port);
    ASSERT_EQ(again.Port(), port);
    while (r->AttemptsStarted() == 2) r->Timer1Timer();
    ASSERT_TRUE(Until(connected));
    EXPECT_EQ(r->AttemptsStarted(), 3);
    EXPECT_TRUE(WaitReceived(again, 'g', 1)) << "the quote login reaches the restarted server";
}

TEST_F(Reconnect, AnAttemptIsCutOffAfterItsLimit)
{
    netpeers::LocalServer silent("", tree.Root());
    PointAt(silent.Port());
    r->attemptLimitMs = 200;
    r->ReconnectCountdown = 12;
    r->Timer1Timer();
    ASSERT_NE(r->ReLogin, nullptr);
    ASSERT_TRUE(WaitReceived(silent, 3, 1));  // the login waits for an answer
    ASSERT_TRUE(Until([&] { return r->ReLogin == nullptr; }, 30000));
    EXPECT_FALSE(r->AttemptTimerRunning());
    EXPECT_EQ(CurrentNormalClnt, nullptr);
    EXPECT_EQ(r->ReconnectCountdown, 11);
}

TEST_F(Reconnect, ATakeoverDropsTheClientsAndTurnsReconnectionOff)
{
    struct Case {
        const char* notice;  // null: no notice
        const char* shown;
    } cases[] = {
        {"您的账号已在另一处登录。", "提示|您的账号已在另一处登录。"},
        {nullptr, "提示|由于其他同名用户登录，您已被行情服务器断开。  "},
    };
    PointAt(netpeers::FreePort());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        boxes.clear();
        PutClients();
        r->ReconnectCountdown = 12;
        LPARAM notice = 0;
        if (c.notice) {
            auto* block = static_cast<char*>(MemAlloc(148));
            std::strcpy(block + 20, c.notice);
            notice = LPARAM(block);
        }
        PostMessageA(frame->GetHandle(), WM_NET_CONNECTION_LOST, 2, notice);
        ProcessMessages();
        EXPECT_EQ(CurrentNormalClnt, nullptr);
        EXPECT_EQ(CurrentRealDataClnt, nullptr);
        EXPECT_EQ(r->ReconnectCountdown, -1);
        EXPECT_EQ(boxes, std::vector<std::string>{c.shown});
        for (int i = 0; i < 12; ++i) r->Timer1Timer();
        EXPECT_EQ(r->AttemptsStarted(), 0);
    }
}

// A server that falls silent while its connections stay up (a relay that
// stops forwarding both ways): the quote connection, heard from no more for
// three heartbeat intervals, counts as lost; the clients are dropped, the
// light goes off and the schedule reconnects once the server talks again;
// then bar and trend requests go out again. Time is the test's clock.
TEST_F(Reconnect, ASilentServerIsLeftAndReconnectedOnceItTalksAgain)
{
    // The quote heartbeat is answered with a quote frame holding one
    // record of a kind the client passes over.
    netpeers::LocalServer server(InfoServer() + Every(1, Frame(8, std::string("\x3f\x00", 2))), tree.Root());
    netpeers::PausableRelay relay(server.Port());
    PointAt(relay.Port());
    int lightsOff = 0;
    r->lightOff = [&] { ++lightsOff; };
    auto connected = [&] { return CurrentNormalClnt && CurrentRealDataClnt && r->ReconnectCountdown == 12; };
    r->ReconnectCountdown = 12;
    r->Timer1Timer();
    ASSERT_TRUE(Until(connected));
    GrantRights();  // the script's login answer carries none
    // The client is connected once the kernel has completed the handshakes;
    // the relay's thread counts each when it has taken it from its queue.
    ASSERT_TRUE(Until([&] { return relay.Accepted() >= 2; }));
    const int firstConnections = relay.Accepted();
    // Quotes of one instrument are wanted: the server owes frames.
    auto* wanted = new EArray<STKMS>(4);
    wanted->Add(STKMS(0, 1));
    ASSERT_EQ(CurrentRealDataClnt->Subscribe(wanted, 1), 0);

    // A server that answers keeps the connection however long it is.
    for (int i = 0; i < 3; ++i) {
        FakeTick() += 20000;
        ASSERT_EQ(CurrentRealDataClnt->SendHeartbeat(), 1);
        ASSERT_TRUE(Until([&] { return CurrentRealDataClnt->LastReceived() == FakeTick(); }));
        r->Timer1Timer();
        ASSERT_TRUE(connected());
    }

    EXPECT_TRUE(CurrentRealDataClnt->AnswersHeartbeats());

    // Silent: nothing passes either way.
    relay.Pause(true);
    TNormalClnt::RequestTrend(0, 0, 1);  // cu2501: its answer never comes
    ASSERT_EQ(CurrentRealDataClnt->SendHeartbeat(), 1);
    FakeTick() += kSilentServerMs - 1;
    r->Timer1Timer();
    ProcessMessages();
    EXPECT_TRUE(connected());
    EXPECT_EQ(lightsOff, 0);
    FakeTick() += 1;
    r->Timer1Timer();
    ASSERT_TRUE(Until([&] { return !CurrentNormalClnt && !CurrentRealDataClnt; }));
    EXPECT_GE(lightsOff, 1);

    // It talks again: the next tick's attempt logs in anew.
    relay.Pause(false);
    r->Timer1Timer();
    ASSERT_TRUE(Until(connected));
    GrantRights();
    EXPECT_EQ(r->AttemptsStarted(), 2);
    EXPECT_TRUE(Until([&] { return relay.Accepted() > firstConnections; }));
    const std::string al = netpeers::Hex(Field("al2501", 21));
    auto asked = [&](int type) {
        for (const std::string& f : server.Received(type))
            if (f.find(al) != std::string::npos) return true;
        return false;
    };
    EXPECT_GE(TNormalClnt::RequestTrend(0, 1, 2), 1);
    EXPECT_GE(TNormalClnt::RequestBars(0, 1, 0, 8, 0, 0, 3), 1);
    EXPECT_TRUE(Until([&] { return asked(10) && asked(12); }));
}

// A quote server that never answers heartbeats, as servers may, and pushes
// a frame every 40 s of the test's clock keeps its connection for minutes:
// what it pushes is its sign of life. Once it falls truly silent it counts as
// lost after the longer limit such a server gets, not before. The server is
// a loopback listener of the test's own that reads what the client sends.
TEST_F(Reconnect, AServerThatPushesButNeverAnswersHeartbeatsIsKeptUntilItFallsSilent)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length), 0);
    WritePrivateProfileStringA("Server", "dsAddr", "127.0.0.1", ".\\server.ini");
    WritePrivateProfileStringA("Server", "Port2", std::to_string(ntohs(at.sin_port)).c_str(), ".\\server.ini");
    r->ReconnectCountdown = -1;  // a loss is seen here, never mended
    CurrentNormalClnt = new TNormalClnt;
    auto* quote = new TRealDataClnt;
    const char user[16] = "pushed";
    ASSERT_EQ(quote->ConnectAndLogin(user), 1);
    CurrentRealDataClnt = quote;
    const int server = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(server, 0);
    auto* wanted = new EArray<STKMS>(4);
    wanted->Add(STKMS(0, 1));
    ASSERT_EQ(quote->Subscribe(wanted, 1), 0);

    // The frames the server got, walked by their heads: the heartbeats.
    std::string got;
    auto heartbeats = [&] {
        char chunk[4096];
        for (ssize_t n; (n = ::recv(server, chunk, sizeof chunk, MSG_DONTWAIT)) > 0;) got.append(chunk, size_t(n));
        int count = 0;
        for (size_t at = 0; at + 10 <= got.size();) {
            uint16_t body;
            std::memcpy(&body, got.data() + at + 4, 2);
            if (got[at + 1] == 1) ++count;
            at += 10 + body;
        }
        return count;
    };
    // A quote frame holding one record of a kind the client passes over.
    const std::string push("&\x08\x01\x00\x02\x00\x00\x00\x00\x00\x3f\x00", 12);
    int second = 0, lastPush = 0;
    auto tick = [&] {
        FakeTick() += 1000;
        ++second;
        frame->Timer1Timer(nullptr);
        ProcessMessages();
    };
    for (; second < 300;) {
        tick();
        ASSERT_EQ(CurrentRealDataClnt, quote) << "dropped at second " << second;
        if (second % 40 == 0) {
            ASSERT_EQ(::send(server, push.data(), push.size(), MSG_NOSIGNAL), ssize_t(push.size()));
            ASSERT_TRUE(Until([&] { return quote->LastReceived() == FakeTick(); }));
            lastPush = second;
        }
    }
    // It was asked for signs of life all along and answered none.
    EXPECT_GE(heartbeats(), 20);
    EXPECT_FALSE(quote->AnswersHeartbeats());
    EXPECT_EQ(quote->SilenceLimit(), kSilentPushServerMs);

    // Truly silent from here: kept up to the limit, lost at it.
    const int lostAt = lastPush + int(kSilentPushServerMs / 1000);
    while (second < lostAt - 1) {
        tick();
        ASSERT_EQ(CurrentRealDataClnt, quote) << "dropped at second " << second << ", the limit is at " << lostAt;
    }
    tick();
    EXPECT_TRUE(Until([&] { return !CurrentRealDataClnt && !CurrentNormalClnt; }));
    ::close(server);
    ::close(listener);
}
