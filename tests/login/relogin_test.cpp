// The re-login thread against the local server: a successful attempt puts
// both new clients in place and reports WM_USER+1709; failures and a
// cancellation during the quote login report WM_USER+1701 (0, 0), leave the
// current clients alone and free what was built (the leak check of the
// sanitizer build sees any client left behind).
#include "../network/info_peer.h"
#include "../network/net_peers.h"

#include "login/relogin_thread.h"
#include "platform/system/clock.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace info_peer;

namespace {

std::string StatesAnswer(const std::string& after = "")
{
    std::string record = U16(2000) + std::string(1, '\2') + U32(20261214) + U32(93000) + U32(0) + U16(0) + U16(0);
    return Every(61, Frame(61, record) + after);
}

std::string InfoServer(const std::string& statesTail = "") { return Every(3, Frame(3, std::string(31, '\0'))) + StatesAnswer(statesTail); }

// A loopback listener whose accept queue is full: a further connect to it
// waits (its SYN is dropped) until the connecting socket is closed.
class FullListener {
public:
    FullListener()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(listener, 0) != 0) return;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        // Fill the queue; the connections are never accepted.
        for (int& f : fillers) {
            f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        Sleep(50);
    }
    ~FullListener()
    {
        for (int f : fillers) ::close(f);
        ::close(listener);
    }
    int port = 0;

private:
    int listener = -1;
    int fillers[2] = {-1, -1};
};

class ReLogin : public InfoPeer {
protected:
    void SetUp() override
    {
        InfoPeer::SetUp();
        CurrentRealDataClnt = nullptr;
    }
    void TearDown() override
    {
        // The clients a test put in place are the test's to free.
        if (CurrentNormalClnt) CurrentNormalClnt->Close();
        delete CurrentNormalClnt;
        CurrentNormalClnt = nullptr;
        if (CurrentRealDataClnt) CurrentRealDataClnt->Close();
        delete CurrentRealDataClnt;
        CurrentRealDataClnt = nullptr;
        InfoPeer::TearDown();
    }
    void PointAt(int infoPort, int quotePort)
    {
        WritePrivateProfileStringA("Server", "Address", "127.0.0.1", ".\\Server.ini");
        WritePrivateProfileStringA("Server", "Port", std::to_string(infoPort).c_str(), ".\\Server.ini");
        WritePrivateProfileStringA("Server", "Port2", std::to_string(quotePort).c_str(), ".\\Server.ini");
    }
    static const char* User() { return "trader01\0\0\0\0\0\0\0"; }
};

}  // namespace

TEST_F(ReLogin, SuccessPutsBothClientsInPlaceAndReportsDone)
{
    netpeers::LocalServer server(InfoServer(), tree.Root());
    PointAt(server.Port(), server.Port());
    ReLoginThread thread(mainWindow.window, User());
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(WaitMessages(WM_RELOGIN_DONE, 1));
    thread.Cancel();  // the attempt has ended: only the wait
    EXPECT_TRUE(mainWindow.Of(WM_RELOGIN_FAILED).empty());
    const Message done = mainWindow.Of(WM_RELOGIN_DONE).at(0);
    EXPECT_EQ(done.wParam, 0u);
    EXPECT_EQ(done.lParam, 0);

    ASSERT_NE(CurrentNormalClnt, nullptr);
    ASSERT_NE(CurrentRealDataClnt, nullptr);
    EXPECT_EQ(thread.PendingNormal(), nullptr);
    EXPECT_EQ(thread.PendingRealData(), nullptr);
    // Both clients work asynchronously once in place.
    EXPECT_TRUE(CurrentNormalClnt->IsAsync());
    EXPECT_EQ(server.Received(61).size(), 1u);  // the market states were asked for
    ASSERT_TRUE(WaitReceived(server, 'g', 1));
    uint8_t login[kLoginFrameSize];
    TRealDataClnt::BuildLoginFrame(login, LoginSessionId, User());
    EXPECT_EQ(server.Received('g').at(0), netpeers::Hex(login, sizeof login));
    EXPECT_EQ(MarketTable[0]->status, 2);
    ProcessMessages();
    EXPECT_TRUE(mainWindow.Of(WM_NET_CONNECTION_LOST).empty());
}

TEST_F(ReLogin, TheHandOverHoldsTheClientsLockWhileOnlyOneClientIsInPlace)
{
    // At the hand-over's midpoint another thread (the main window dropping
    // lost clients) must find the clients' lock taken.
    static std::atomic<int> calls;
    static std::atomic<bool> halfway, lockTaken;
    calls = 0;
    halfway = lockTaken = false;
    ReLoginMidHandOver = [] {
        ++calls;
        halfway = CurrentNormalClnt != nullptr && CurrentRealDataClnt == nullptr;
        std::thread other([] {
            MyMutex& lock = CurrentClientsLock();
            lockTaken = !lock.TryEnter();
            if (!lockTaken) lock.Leave();
        });
        other.join();
    };
    struct Unhook {
        ~Unhook() { ReLoginMidHandOver = nullptr; }
    } unhook;
    netpeers::LocalServer server(InfoServer(), tree.Root());
    PointAt(server.Port(), server.Port());
    ReLoginThread thread(mainWindow.window, User());
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(WaitMessages(WM_RELOGIN_DONE, 1));
    thread.Cancel();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(halfway);
    EXPECT_TRUE(lockTaken);
    EXPECT_NE(CurrentRealDataClnt, nullptr);
}

TEST_F(ReLogin, FailuresReportAndLeaveTheCurrentClientsAlone)
{
    struct Case {
        const char* what;
        std::string script;  // empty: nothing listens
    } cases[] = {
        {"no information server", ""},
        {"the login is refused by a closed connection", Every(3, "close\n")},
        {"the market states fail", Every(3, Frame(3, std::string(31, '\0'))) + Every(61, "close\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mainWindow.messages.clear();
        std::unique_ptr<netpeers::LocalServer> server;
        int port = netpeers::FreePort();
        if (!c.script.empty()) {
            server = std::make_unique<netpeers::LocalServer>(c.script, tree.Root());
            port = server->Port();
        }
        PointAt(port, port);
        ReLoginThread thread(mainWindow.window, User());
        ASSERT_TRUE(thread.Start());
        ASSERT_TRUE(WaitMessages(WM_RELOGIN_FAILED, 1));
        thread.Cancel();
        EXPECT_TRUE(mainWindow.Of(WM_RELOGIN_DONE).empty());
        EXPECT_EQ(mainWindow.Of(WM_RELOGIN_FAILED).at(0).lParam, 0);
        EXPECT_EQ(CurrentNormalClnt, nullptr);
        EXPECT_EQ(CurrentRealDataClnt, nullptr);
        EXPECT_EQ(thread.PendingNormal(), nullptr);
        ProcessMessages();
        EXPECT_TRUE(mainWindow.Of(WM_NET_CONNECTION_LOST).empty()) << "the half-built client reported nothing";
    }
}

TEST_F(ReLogin, CancelledDuringTheQuoteLoginReportsFailureAndFreesThePendingClients)
{
    netpeers::LocalServer server(InfoServer(), tree.Root());
    FullListener quote;
    ASSERT_NE(quote.port, 0);
    PointAt(server.Port(), quote.port);
    auto* thread = new ReLoginThread(mainWindow.window, User());
    ASSERT_TRUE(thread->Start());
    for (int i = 0; i < 12000 && !thread->PendingRealData(); ++i) Sleep(5);  // a minute at most
    ASSERT_NE(thread->PendingRealData(), nullptr);
    Sleep(100);
    ASSERT_FALSE(thread->Finished()) << "the quote login should be waiting for its connection";
    ASSERT_NE(thread->PendingNormal(), nullptr);
    thread->Cancel();
    EXPECT_TRUE(thread->Finished());
    ASSERT_TRUE(WaitMessages(WM_RELOGIN_FAILED, 1));
    const Message failed = mainWindow.Of(WM_RELOGIN_FAILED).at(0);
    EXPECT_EQ(failed.wParam, 0u);
    EXPECT_EQ(failed.lParam, 0);
    EXPECT_TRUE(mainWindow.Of(WM_RELOGIN_DONE).empty());
    EXPECT_EQ(CurrentNormalClnt, nullptr);
    EXPECT_EQ(CurrentRealDataClnt, nullptr);
    // The logged-in information client is still pending: the destructor
    // closes and frees it without reporting a lost connection.
    EXPECT_NE(thread->PendingNormal(), nullptr);
    delete thread;
    ProcessMessages();
    EXPECT_TRUE(mainWindow.Of(WM_NET_CONNECTION_LOST).empty());
}

TEST_F(ReLogin, CancelBeforeTheThreadRunsAndDeletingARunningAttempt)
{
    {
        ReLoginThread never(mainWindow.window, User());
        never.Cancel();  // no thread: returns at once
        EXPECT_FALSE(never.HasThread());
    }
    // A silent server: the information login waits for its answer until the
    // attempt is deleted (which cancels it).
    netpeers::LocalServer silent("", tree.Root());
    PointAt(silent.Port(), silent.Port());
    auto* thread = new ReLoginThread(mainWindow.window, User());
    ASSERT_TRUE(thread->Start());
    ASSERT_TRUE(WaitReceived(silent, 3, 1));
    EXPECT_FALSE(thread->Finished());
    delete thread;
    ASSERT_TRUE(WaitMessages(WM_RELOGIN_FAILED, 1));
    EXPECT_EQ(CurrentNormalClnt, nullptr);
}
