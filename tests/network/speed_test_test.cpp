// The server speed test against three local servers: answering in 20 ms, in
// 80 ms and not at all.
#include "info_peer.h"
#include "net_peers.h"

#include "network/speed_test.h"
#include "platform/system/clock.h"
#include "platform/windows/app.h"

#include <gtest/gtest.h>

using namespace info_peer;

namespace {

// The third field is the weekday, so this is Monday 14 December 2026, 09:30:05.250. Every call
// gives the same instant, which makes a measured time depend on the echoed stamp and not on how
// quickly the machine runs.
void FixedUtc(SYSTEMTIME* t) { *t = SYSTEMTIME{2026, 12, 1, 14, 9, 30, 5, 250}; }

// An echo answered as sent `delay` ms before the fixed "now".
std::string EchoScript(int delay)
{
    SYSTEMTIME sent;
    FixedUtc(&sent);
    // The age of the echo is what gets measured: 250 - 20 = 230 goes out, and 250 - 230 reads as
    // 20 ms. A delay above 250 would wrap the unsigned field.
    sent.wMilliseconds = uint16_t(250 - delay);
    return Every(122, Frame(122, std::string(reinterpret_cast<char*>(&sent), 16) + std::string(16, '\0')));
}

class SpeedTest : public InfoPeer {
protected:
    void SetUp() override
    {
        InfoPeer::SetUp();
        WritePrivateProfileStringA("SpeedTest", "TestInterval", "10", ".\\Server.ini");
        WritePrivateProfileStringA("SpeedTest", "SpeedTestCount", "2", ".\\Server.ini");
        SetUtcTimeSource(FixedUtc);
    }
    void TearDown() override
    {
        SetUtcTimeSource(nullptr);
        InfoPeer::TearDown();
    }
    // Feeds the recorded results to the test until `until` holds.
    bool Deliver(ServerSpeedTest& test, size_t& seen, const std::function<bool()>& until)
    {
        // A thousand rounds with 5 ms sleeps give about five seconds at the least before a missing
        // result counts as a failure.
        for (int i = 0; i < 1000 && !until(); ++i) {
            ProcessMessages();
            auto results = mainWindow.Of(kSpeedResultMessage);
            // The recorded list keeps earlier results, so the caller's `seen` carries over between
            // calls and no result is fed twice.
            for (; seen < results.size(); ++seen) test.OnResult(int(intptr_t(results[seen].wParam)), int(results[seen].lParam));
            Sleep(5);
        }
        return until();
    }
};

}  // namespace

TEST_F(SpeedTest, FastAverageAndSilentServers)
{
    netpeers::LocalServer fast(EchoScript(20), tree.Root());
    netpeers::LocalServer average(EchoScript(80), tree.Root());
    netpeers::LocalServer silent("", tree.Root());
    ServerEntry table[3];
    const netpeers::LocalServer* servers[] = {&fast, &average, &silent};
    for (int i = 0; i < 3; ++i) {
        std::snprintf(table[i].svraddr, sizeof table[i].svraddr, "127.0.0.1");
        std::snprintf(table[i].company, sizeof table[i].company, "S%d", i);
        table[i].svrport = uint16_t(servers[i]->Port());
    }
    ServerSpeedTest test;
    test.Start(mainWindow.window, table, 3, -1);
    for (const ServerEntry& e : table) EXPECT_EQ(e.speed, -1);
    EXPECT_EQ(SpeedTestItemText("S0", -1, true, 35), "S0" + std::string(33, ' ') + "  正在测试");
    size_t seen = 0;
    // One outstanding means that the fast and the average server have reported, in either order,
    // and the silent one is still open.
    ASSERT_TRUE(Deliver(test, seen, [&] { return test.Outstanding() == 1; }));
    // The time limit: the silent server's measurement is ended and reports.
    test.Stop();
    EXPECT_FALSE(test.Running());
    ASSERT_TRUE(Deliver(test, seen, [&] { return test.Outstanding() == 0; }));
    EXPECT_EQ(table[0].speed, 20);
    EXPECT_EQ(table[1].speed, 80);
    // A server that gave no answer gets 2000, the value that the item text shows as failed.
    EXPECT_EQ(table[2].speed, 2000);
    EXPECT_EQ(test.BestIndex(), 0);
    EXPECT_EQ(test.BestTime(), 20);
    const char* grades[] = {"ms    很快", "ms    一般", "  测试失败"};
    for (int i = 0; i < 3; ++i) {
        const std::string text = SpeedTestItemText(table[i].company, table[i].speed, false, 35);
        EXPECT_EQ(text.size(), 35u + std::strlen(grades[i])) << i;
        EXPECT_EQ(text.substr(35), grades[i]) << i;
    }
    // The number is right-aligned inside the 35 columns: 2 for the name, 31 blanks and 2 digits,
    // with the unit following outside them.
    EXPECT_EQ(SpeedTestItemText("S0", 20, false, 35), "S0" + std::string(31, ' ') + "20ms    很快");
}

TEST_F(SpeedTest, GradesAndAnEmptyList)
{
    // The grades change at 50, 100 and 2000, so the cases sit on both sides of these limits; -1 on
    // an item not being tested reads as failed too.
    struct Case {
        int t;
        const char* tail;
    } cases[] = {{0, ""}, {1, "1ms    很快"}, {49, "49ms    很快"}, {50, "50ms    一般"}, {99, "99ms    一般"},
                 {100, "100ms    较慢"}, {1999, "1999ms    较慢"}, {2000, "  测试失败"}, {-1, "  测试失败"}};
    for (const Case& c : cases) {
        std::string text = SpeedTestItemText("name", c.t, false, 33);
        // An empty tail would match any text, so the result for 0 is compared whole: the name
        // comes back without padding.
        if (c.t == 0) {
            EXPECT_EQ(text, "name");
            continue;
        }
        EXPECT_EQ(text.substr(text.size() - std::strlen(c.tail)), c.tail) << c.t;
    }
    ServerSpeedTest empty;
    empty.Start(mainWindow.window, nullptr, 0, 2);
    EXPECT_EQ(empty.Outstanding(), 0);
    EXPECT_FALSE(empty.Running());
    EXPECT_EQ(empty.BestIndex(), 2) << "the preset selection stays";
}
