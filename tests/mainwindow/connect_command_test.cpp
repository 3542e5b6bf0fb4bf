// "连接主站(&C)": with both clients it asks and, on Yes, drops both (the
// server sees both connections close), turns reconnection and the light
// off; chosen again it connects through the login window in mode 1 and
// sends the whole subscription. A finished re-login does the same work.
#include "frame_fixture.h"

#include "uitoolkit/ownerdrawpanel.h"

using namespace frame_fixture;

namespace {

class ConnectCommand : public Frame {};

int loginModes = 0;
int lastLoginMode = -1;

// The login window's part as a successful login leaves it: both clients
// made, the rights of the login in place.
int LoginMakesClients(int mode)
{
    ++loginModes;
    lastLoginMode = mode;
    CurrentNormalClnt = new TNormalClnt;
    CurrentRealDataClnt = new TRealDataClnt;
    ClearLoginRights();
    MarketRights[0] = {kFuturesKey, 0xFFFFFFFF};
    return 1;
}

}  // namespace

TEST_F(ConnectCommand, DisconnectAsksThenDropsBothAndConnectingAgainSendsTheWholeSubscription)
{
    Start();
    ConnectBoth();
    frame->reconnection->ReconnectCountdown = 12;
    frame->Panel5->Tag = 3;
    views[0]->adds = {Stock(0, 4)};

    answer = IDNO;
    frame->C1->Click();
    EXPECT_EQ(boxes, std::vector<std::string>{"确认|断开与服务器的连接？  "});
    EXPECT_EQ(TMFrame::GetConnectionState(), 3) << "No keeps the connection";

    wintest::RunFor(20);
    ASSERT_FALSE(LogHas("closed 0") || LogHas("closed 1"));
    answer = IDYES;
    frame->C1Click(frame->C1);
    EXPECT_EQ(TMFrame::GetConnectionState(), 0);
    EXPECT_EQ(frame->reconnection->ReconnectCountdown, -1);
    EXPECT_EQ(int(frame->Panel5->Tag), 0);
    EXPECT_EQ(std::string(AnsiString(frame->Panel5->Hint)), "未联机");
    EXPECT_TRUE(Until([&] { return LogHas("closed 0") && LogHas("closed 1"); })) << "the server sees both close";
    // The timer leaves a manual disconnect alone.
    for (int i = 0; i < 12; ++i) frame->Timer1Timer(frame->Timer1);
    EXPECT_EQ(frame->reconnection->AttemptsStarted(), 0);

    // Chosen again: the login window in mode 1, the quote login, and the
    // whole subscription.
    loginModes = 0;
    LoginDialogRunner = LoginMakesClients;
    boxes.clear();
    frame->C1Click(frame->C1);
    EXPECT_EQ(loginModes, 1);
    EXPECT_EQ(lastLoginMode, 1);
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(TMFrame::GetConnectionState(), 3);
    EXPECT_EQ(frame->reconnection->ReconnectCountdown, 12);
    ASSERT_TRUE(Until([&] { return server->Received(103).size() == 2; })) << "the quote client logged in again";
    const SubFrame sent = Subscriptions(1).at(0);
    std::vector<std::string> expected = {Key(kFuturesKey, 4)};
    std::vector<std::string> bonds = BondKeys();
    bonds.insert(bonds.end(), expected.begin(), expected.end());
    EXPECT_EQ(sent.keys, bonds);
    EXPECT_EQ(sent.fresh, sent.count) << "a full subscription";
}

TEST_F(ConnectCommand, AFinishedReloginRearmsClearsLiveQuotesAndSubscribesEverything)
{
    Start();
    Connect();
    views[1]->adds = {Stock(0, 8)};
    MarketTable[0]->reals[8].last = 777;
    frame->reconnection->ReconnectCountdown = 3;
    frame->OnReloginDone();
    EXPECT_EQ(frame->reconnection->ReconnectCountdown, 12);
    EXPECT_EQ(int32_t(MarketTable[0]->reals[8].last), 0);
    const SubFrame sent = Subscriptions(1).at(0);
    std::vector<std::string> expected = BondKeys();
    expected.push_back(Key(kFuturesKey, 8));
    EXPECT_EQ(sent.keys, expected);
    EXPECT_EQ(sent.fresh, 5);
}

TEST_F(ConnectCommand, AFailedQuoteLoginWhenConnectingByHandSaysSoAndKeepsTheInformationClient)
{
    Start();
    // No quote server listens.
    WritePrivateProfileStringA("Server", "dsAddr", "127.0.0.1", ".\\Server.ini");
    WritePrivateProfileStringA("Server", "Port2", std::to_string(netpeers::FreePort()).c_str(), ".\\Server.ini");
    LoginDialogRunner = LoginMakesClients;
    frame->C1Click(frame->C1);
    EXPECT_EQ(boxes, std::vector<std::string>{"网络错误|连接服务器失败，无法取得即时数据。  "});
    EXPECT_EQ(TMFrame::GetConnectionState(), 1);
}
