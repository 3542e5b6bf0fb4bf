// The server speed test against three local servers: answering in 20 ms, in
// 80 ms and not at all.
#include "../network/info_peer.h"
#include "../network/net_peers.h"

#include "login/network_dialog.h"
#include "network/server_settings.h"
#include "network/speed_test.h"
#include "login/speed_test_dialog.h"
#include "platform/system/clock.h"
#include "platform/testing.h"
#include "platform/windows/app.h"

#include <gtest/gtest.h>

using namespace info_peer;

namespace {

// The last field is the milliseconds, held at 250. EchoScript takes its delay from that field
// alone, without borrowing from the seconds, so a delay must lie between 0 and 250.
void FixedUtc(SYSTEMTIME* t) { *t = SYSTEMTIME{2026, 12, 1, 14, 9, 30, 5, 250}; }

// An echo answered as sent `delay` ms before the fixed "now".
std::string EchoScript(int delay)
{
    SYSTEMTIME sent;
    FixedUtc(&sent);
    // A delay of 20 gives 230 and one of 80 gives 170. Against the held 250 the difference is
    // exactly 20 or 80, so the tests can compare times for equality however long loopback really
    // takes. A delay above 250 would wrap in the unsigned 16-bit field.
    sent.wMilliseconds = uint16_t(250 - delay);
    return Every(122, Frame(122, std::string(reinterpret_cast<char*>(&sent), 16) + std::string(16, '\0')));
}

// Runs fn from the message loop every few milliseconds until it returns
// true (the dialogs run modal loops of their own).
class When {
public:
    // The timer callback holds this, so a When must stay where it was built and outlive the modal
    // loop it drives; the tests keep it as a local declared before the modal call.
    explicit When(std::function<bool()> fn) : timer(nullptr), fn(std::move(fn))
    {
        timer.Interval = 10;
        timer.OnTimer = [this](TObject*) {
            // this->fn names the member, because the constructor's parameter of the same name
            // hides it and has been moved from. A false result leaves the timer on, so the
            // callback is tried again and must cope with being called early.
            if (this->fn()) timer.Enabled = false;
        };
    }

private:
    TTimer timer;
    std::function<bool()> fn;
};

void Click(TControl* c) { wintest::Click(c->Handle, 5, 5); }
std::string Text(TListBox* list, int i) { return list->Items->Strings(i).c_str(); }
// Counts bytes, not characters: a Chinese character here takes two, so "  测试失败" is 2 + 8 = 10
// bytes. A shorter string comes back whole, since the subtraction would wrap.
std::string Ends(const std::string& s, size_t n) { return s.size() < n ? s : s.substr(s.size() - n); }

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
        // The time source outlives the fixture, so it is put back here; otherwise later tests in
        // the same process would run with the clock standing still.
        SetUtcTimeSource(nullptr);
        InfoPeer::TearDown();
    }
    // Feeds the recorded results to the test until `until` holds.
    bool Deliver(ServerSpeedTest& test, size_t& seen, const std::function<bool()>& until)
    {
        for (int i = 0; i < 12000 && !until(); ++i) {  // a minute at most: a loaded machine may need it
            ProcessMessages();
            // The results are fetched anew on each pass and seen marks how far they have been
            // delivered. It belongs to the caller, so a second Deliver call goes on from there and
            // no result reaches OnResult twice.
            auto results = mainWindow.Of(kSpeedResultMessage);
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
    // The table stays in use after Start returns: the speeds are read back from it below. It is
    // declared before the test object and so outlives it. The last argument is the preset
    // selection, here none.
    test.Start(mainWindow.window, table, 3, -1);
    for (const ServerEntry& e : table) EXPECT_EQ(e.speed, -1);
    // The name and padding fill 35 bytes, 2 + 33, and the status follows. With the flag true a
    // speed of -1 reads as being tested; with false, as in the grades test, the same -1 reads as
    // failed.
    EXPECT_EQ(SpeedTestItemText("S0", -1, true, 35), "S0" + std::string(33, ' ') + "  正在测试");
    size_t seen = 0;
    // Two of the three servers answer, so waiting for zero here would not succeed; one measurement
    // stays open until Stop ends it.
    ASSERT_TRUE(Deliver(test, seen, [&] { return test.Outstanding() == 1; }));
    // The time limit: the silent server's measurement is ended and reports.
    test.Stop();
    EXPECT_FALSE(test.Running());
    ASSERT_TRUE(Deliver(test, seen, [&] { return test.Outstanding() == 0; }));
    EXPECT_EQ(table[0].speed, 20);
    EXPECT_EQ(table[1].speed, 80);
    EXPECT_EQ(table[2].speed, 2000);
    EXPECT_EQ(test.BestIndex(), 0);
    EXPECT_EQ(test.BestTime(), 20);
    const char* grades[] = {"ms    很快", "ms    一般", "  测试失败"};
    for (int i = 0; i < 3; ++i) {
        const std::string text = SpeedTestItemText(table[i].company, table[i].speed, false, 35);
        // The digits end at byte 35 and "ms" begins there, so times line up whatever their length:
        // "S0", 31 spaces and "20" make 35. A failed row has only spaces after the name, up to the
        // same column.
        EXPECT_EQ(text.size(), 35u + std::strlen(grades[i])) << i;
        EXPECT_EQ(text.substr(35), grades[i]) << i;
    }
    EXPECT_EQ(SpeedTestItemText("S0", 20, false, 35), "S0" + std::string(31, ' ') + "20ms    很快");
}

TEST_F(SpeedTest, GradesAndAnEmptyList)
{
    // The values sit on both sides of each limit: 49 and 50, 99 and 100, 1999 and 2000. A time of
    // 0 gives the bare name without padding.
    struct Case {
        int t;
        const char* tail;
    } cases[] = {{0, ""}, {1, "1ms    很快"}, {49, "49ms    很快"}, {50, "50ms    一般"}, {99, "99ms    一般"},
                 {100, "100ms    较慢"}, {1999, "1999ms    较慢"}, {2000, "  测试失败"}, {-1, "  测试失败"}};
    for (const Case& c : cases) {
        std::string text = SpeedTestItemText("name", c.t, false, 33);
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

namespace {

// The install Server.ini listing the local servers in order.
void ListServers(const std::vector<const netpeers::LocalServer*>& servers)
{
    for (size_t i = 0; i < servers.size(); ++i) {
        const std::string n = std::to_string(i);
        WritePrivateProfileStringA("RIGHT", ("svraddr" + n).c_str(), "127.0.0.1", ".\\Server.ini");
        WritePrivateProfileStringA("RIGHT", ("company" + n).c_str(), ("站" + n).c_str(), ".\\Server.ini");
        WritePrivateProfileStringA("RIGHT", ("svrport" + n).c_str(), std::to_string(servers[i]->Port()).c_str(), ".\\Server.ini");
    }
}

// The speed-test dialog while it is shown modally.
TSrvSpdTestDlg* ShownDialog()
{
    // A form counts only once it is modal and its window visible. Until then the result is null
    // and the scripts simply try again at their next tick, as they start before the dialog exists.
    for (int i = 0; i < Screen->FormCount; ++i)
        if (auto* d = dynamic_cast<TSrvSpdTestDlg*>(Screen->GetForm(i)); d && d->Modal() && IsWindowVisible(d->Handle))
            return d;
    return nullptr;
}

std::string Stored(const char* key)
{
    return ReadServerStateText("RIGHT", key, "");
}

}  // namespace

TEST_F(SpeedTest, DialogRatesTheServersSelectsTheFastestAndKeepsTheTimesOnOk)
{
    netpeers::LocalServer fast(EchoScript(20), tree.Root());
    netpeers::LocalServer average(EchoScript(80), tree.Root());
    netpeers::LocalServer silent("", tree.Root());
    ListServers({&fast, &average, &silent});
    WritePrivateProfileStringA("RIGHT", "Speed1", "35", ".\\Server.ini");
    WritePrivateProfileStringA("SpeedTest", "TestTimeout", "2", ".\\Server.ini");
    // The countdown's one-second ticks are held back and the test gives
    // them once the answering servers have answered, however long that
    // takes on a loaded machine.
    const int heldTicks = AddMessageFilter([](MSG* m) {
        if (m->message != WM_TIMER) return false;
        // The pointer from the window's user data is compared with Timer1 and never followed, so a
        // window that keeps something else there cannot upset the filter. The script's own timer
        // does not match and goes on running.
        const auto* timer = reinterpret_cast<const TTimer*>(GetWindowLongPtrA(m->hwnd, GWL_USERDATA));
        for (int i = 0; i < Screen->FormCount; ++i)
            if (auto* d = dynamic_cast<TSrvSpdTestDlg*>(Screen->GetForm(i)); d && d->Timer1 == timer) return true;
        return false;
    });

    TSrvSpdTestDlg* dialog = nullptr;
    std::vector<std::string> captions, texts, listedBefore;
    bool modalFlag = false, startDisabled = false, okEnabledEarly = false;
    When script([&] {
        auto* d = ShownDialog();
        if (!d) return false;
        dialog = d;
        const std::string caption = d->XPButton1->Caption.c_str();
        if (captions.empty()) {
            modalFlag = ModalDialogOpen;
            startDisabled = !d->XPButton2->Enabled;
            for (int i = 0; i < d->ServerCount(); ++i) listedBefore.push_back(Text(d->ListBox1, i));
        }
        if (captions.empty() || captions.back() != caption) captions.push_back(caption);
        if (caption != "确定" && d->XPButton1->Enabled) okEnabledEarly = true;
        // Only the silent server still to answer: a tick of the countdown.
        if (caption != "确定" && d->Test().Outstanding() == 1) d->Timer1Timer(d->Timer1);
        // The caption was read before the tick above, so a change it makes is seen on the next
        // pass. A pass gives one tick at most, which is how 2, 1 and the bare caption are each
        // recorded.
        if (caption != "确定" || d->Test().Outstanding() > 0) return false;
        for (int i = 0; i < d->ServerCount(); ++i) texts.push_back(Text(d->ListBox1, i));
        Click(d->XPButton1);
        return true;
    });
    int chosen = -1;
    EXPECT_TRUE(ShowServerSpeedTest(nullptr, 2, &chosen));
    // Removed before the first ASSERT, which could leave the test early with the filter still
    // swallowing the ticks of later dialogs.
    RemoveMessageFilter(heldTicks);
    EXPECT_FALSE(ModalDialogOpen);
    EXPECT_TRUE(modalFlag);
    EXPECT_TRUE(startDisabled) << "the start button waits while the test runs";
    EXPECT_FALSE(okEnabledEarly);
    EXPECT_EQ(captions, (std::vector<std::string>{"确定(2)", "确定(1)", "确定"}));
    ASSERT_EQ(listedBefore.size(), 3u);
    // The silent server's line, as the others' until they answer.
    EXPECT_EQ(listedBefore[2], "站2" + std::string(32, ' ') + "  正在测试");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "站0" + std::string(30, ' ') + "20ms    很快");
    EXPECT_EQ(Ends(texts[1], 10), "ms    一般");
    EXPECT_EQ(Ends(texts[2], 10), "  测试失败");
    EXPECT_EQ(chosen, 0) << "the fastest server is selected";
    EXPECT_EQ(Stored("Speed0"), "20");
    EXPECT_EQ(Stored("Speed1"), "80");
    EXPECT_EQ(Stored("Speed2"), "2000");
}

// The demonstration server on loopback answers within the millisecond (here
// exactly: the clock is held): its line still shows a time and a grade, the
// test ends without waiting out the countdown, and the time is kept.
TEST_F(SpeedTest, DialogListsTheDemonstrationServerAnsweringWithinTheMillisecond)
{
    const std::string accounts = tree.Path("accounts.ini");
    testing_support::WriteBytes(accounts, "[Accounts]\r\ndemo=secret1\r\n");
    netpeers::Child demo;
    ASSERT_TRUE(demo.Start(LOCAL_SERVER, {"--market", "--accounts", accounts, "--seed", "5", "--port", "0",
                                          "--quote-port", "0", "--exit-on-stdin-eof"}));
    const std::string line = demo.ReadLine(testing_support::kFaultOnlyMs);
    ASSERT_EQ(line.rfind("PORT ", 0), 0u) << line;
    WritePrivateProfileStringA("RIGHT", "svraddr0", "127.0.0.1", ".\\Server.ini");
    WritePrivateProfileStringA("RIGHT", "company0", "站0", ".\\Server.ini");
    WritePrivateProfileStringA("RIGHT", "svrport0", line.substr(5).c_str(), ".\\Server.ini");
    // The countdown never ends the test here: the result must.
    WritePrivateProfileStringA("SpeedTest", "TestTimeout", "600", ".\\Server.ini");
    std::string text, caption;
    bool okEnabled = false;
    When script([&] {
        auto* d = ShownDialog();
        if (!d || d->Test().Outstanding() > 0 || d->Test().Running()) return false;
        text = Text(d->ListBox1, 0);
        caption = d->XPButton1->Caption.c_str();
        okEnabled = d->XPButton1->Enabled;
        Click(d->XPButton1);
        return true;
    });
    int chosen = -1;
    EXPECT_TRUE(ShowServerSpeedTest(nullptr, -1, &chosen));
    // With the clock held the difference is 0, but 0 would show the bare name, as the grades test
    // has it. The time therefore appears as 1: 3 bytes of name, 31 spaces and one digit make 35.
    EXPECT_EQ(text, "站0" + std::string(31, ' ') + "1ms    很快");
    EXPECT_EQ(caption, "确定");
    EXPECT_TRUE(okEnabled);
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(Stored("Speed0"), "1");
}

TEST_F(SpeedTest, DialogWithNoServersEndsAtOnceAndCancelWritesNothing)
{
    // No list: the OK button is usable at once.
    bool okAtOnce = false, running = true;
    When empty([&] {
        auto* d = ShownDialog();
        if (!d) return false;
        okAtOnce = d->XPButton1->Enabled && std::string(d->XPButton1->Caption.c_str()) == "确定";
        running = d->Test().Running() || d->Timer1->Enabled;
        Click(d->XPButton1);
        return true;
    });
    // 7 is a marker: OK with nothing to select must overwrite it with -1, while the cancelled
    // dialog below must leave it alone.
    int chosen = 7;
    EXPECT_TRUE(ShowServerSpeedTest(nullptr, -1, &chosen));
    EXPECT_TRUE(okAtOnce);
    EXPECT_FALSE(running);
    EXPECT_EQ(chosen, -1);

    // Closed otherwise: cancel, the stored times stay.
    netpeers::LocalServer silent("", tree.Root());
    ListServers({&silent});
    WritePrivateProfileStringA("RIGHT", "Speed0", "35", ".\\Server.ini");
    std::string first;
    When cancel([&] {
        auto* d = ShownDialog();
        if (!d) return false;
        first = d->XPButton1->Caption.c_str();
        d->Close();
        return true;
    });
    chosen = 7;
    EXPECT_FALSE(ShowServerSpeedTest(nullptr, 0, &chosen));
    EXPECT_EQ(first, "确定(16)");
    EXPECT_EQ(chosen, 7);
    EXPECT_EQ(Stored("Speed0"), "35");
}

TEST_F(SpeedTest, NetworkDialogStopButtonAndNoRestartBeforeTheResultsAreIn)
{
    netpeers::LocalServer fast(EchoScript(20), tree.Root());
    netpeers::LocalServer silent("", tree.Root());
    ListServers({&fast, &silent});
    WritePrivateProfileStringA("RIGHT", "Speed1", "120", ".\\Server.ini");
    auto* dlg = NewForm<TQuoteNetworkDlg>(Application);
    // The stored times are shown with the list.
    EXPECT_EQ(Text(dlg->ListBox1, 0), "站0");
    EXPECT_EQ(Text(dlg->ListBox1, 1), "站1" + std::string(20, ' ') + "120ms  较慢");

    // step carries the script from one timer tick to the next: 0 starts the test, 1 stops it once
    // the fast server's 20 is in, 2 closes the dialog when no result is outstanding. It is raised
    // before the clicks, so a step cannot be entered twice.
    int step = 0;
    std::string testing, stopCaption, afterStop, afterRestart;
    bool restarted = true;
    When script([&] {
        if (!dlg->Modal()) return false;
        if (step == 0) {
            ++step;
            Click(dlg->XPButton4);
            stopCaption = dlg->XPButton4->Caption.c_str();
            testing = Text(dlg->ListBox1, 1);
        } else if (step == 1 && dlg->servers[0].speed == 20) {
            ++step;
            Click(dlg->XPButton4);  // "停止"
            afterStop = dlg->XPButton4->Caption.c_str();
            // The stopped measurement has posted its result, not yet taken:
            // "测速" does nothing until it is.
            Click(dlg->XPButton4);
            afterRestart = dlg->XPButton4->Caption.c_str();
            restarted = dlg->Test().Running();
        } else if (step == 2 && dlg->Test().Outstanding() == 0) {
            ++step;
            Click(dlg->XPButton3);
        }
        return step == 3;
    });
    EXPECT_EQ(dlg->ShowModal(), mrCancel);
    EXPECT_EQ(stopCaption, "停止");
    EXPECT_EQ(testing, "站1" + std::string(23, ' ') + "正在测试");
    EXPECT_EQ(afterStop, "测速");
    EXPECT_EQ(afterRestart, "测速");
    EXPECT_FALSE(restarted);
    // In this dialog the digits end at byte 26 rather than 35: 3 + 21 + 2. The status words begin
    // at the same column.
    EXPECT_EQ(Text(dlg->ListBox1, 0), "站0" + std::string(21, ' ') + "20ms  很快");
    EXPECT_EQ(Text(dlg->ListBox1, 1), "站1" + std::string(23, ' ') + "测试失败");
    EXPECT_EQ(dlg->ListBox1->ItemIndex, 0);
    EXPECT_EQ(Stored("Speed1"), "120") << "cancel writes no time";
    delete dlg;
}
