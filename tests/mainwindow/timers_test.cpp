// The main window's timers with the tick count in the test's hand: the
// keep-alives as the local server sees them, the code-table reloads of
// newly opened markets, the connection light, the views' periodic ticks,
// the settling of a wheel scroll, the news ticker, and the trading panel's
// automatic lock and keyboard-focus return.
#include "frame_fixture.h"

#include "foundation/mem_heap.h"
#include "mainwindow/timers.h"
#include "quotelists/report.h"
#include "uitoolkit/ownerdrawpanel.h"

#include <cstddef>
#include <vector>
#include <string>
#include <algorithm>

using namespace frame_fixture;

namespace {

class Timers : public Frame {
protected:
    void SetUp() override
    {
        Frame::SetUp();
        SecondCounter = 0;
        LastSortTick = LastCycleTick = LastRefreshTick = 0;
        SortPeriod = 30;
        CyclePeriod = 15;
        RefreshPeriod = 30;
        ReloadSoon = false;
        std::fill(std::begin(CodeTableCountdown), std::end(CodeTableCountdown), 0);
    }
    void TearDown() override
    {
        std::fill(std::begin(CodeTableCountdown), std::end(CodeTableCountdown), 0);
        ReloadSoon = false;
        Frame::TearDown();
    }
    // One second passes and the one-second timer fires.
    void Second()
    {
        Tick() += 1000;
        frame->Timer1Timer(frame->Timer1);
    }
    // The connection numbers in the order the server accepted them.
    std::vector<int> Accepted() const
    {
        std::vector<int> ids;
        for (const std::string& l : server->Log())
            if (l.rfind("accept ", 0) == 0) ids.push_back(std::stoi(l.substr(7)));
        return ids;
    }
};

TEST_F(Timers, QuoteHeartbeatAfterTenQuietSecondsBothEveryFiftySeventhNeverTwoInOneTick)
{
    Start();
    ConnectBoth();
    const std::vector<int> ids = Accepted();
    ASSERT_EQ(ids.size(), 2u);
    const int info = ids[0], quote = ids[1];
    // The quote client's last activity is its login; second 57 falls on the
    // tick where ten quiet seconds are also up.
    SecondCounter = 7;
    std::vector<uint32_t> quoteSeconds;
    for (int i = 1; i <= 110; ++i) {
        const DWORD before = CurrentRealDataClnt->LastActivity();
        Second();
        if (CurrentRealDataClnt->LastActivity() != before) quoteSeconds.push_back(SecondCounter);
    }
    const std::vector<uint32_t> expected{17, 27, 37, 47, 57, 67, 77, 87, 97, 107, 114};
    EXPECT_EQ(quoteSeconds, expected);
    ASSERT_TRUE(Until([&] { return ReceivedOn(quote, 1).size() >= expected.size() && ReceivedOn(info, 1).size() >= 2; }));
    wintest::RunFor(50);
    EXPECT_EQ(ReceivedOn(quote, 1).size(), expected.size()) << "one quote heartbeat per tick at most";
    EXPECT_EQ(ReceivedOn(info, 1).size(), 2u) << "the information client's at 57 and 114";
    EXPECT_EQ(CurrentNormalClnt != nullptr && CurrentRealDataClnt != nullptr, true);
}

TEST_F(Timers, APendingMarketGetsItsCodeTableOneToThreeHundredSecondsAfterTheMinute)
{
    Start();
    ConnectBoth();
    const int info = Accepted().at(0);
    const size_t before = ReceivedOn(info, '3').size();
    SecondCounter = 118;
    Second();  // 119: the market opens during this second
    frame->MarketReloadPending[0] = true;
    Second();  // 120: scheduled
    EXPECT_FALSE(frame->MarketReloadPending[0]);
    const int32_t delay = CodeTableCountdown[0];
    ASSERT_GE(delay, 1);
    ASSERT_LE(delay, 300);
    for (int32_t i = 1; i < delay; ++i) Second();
    Flush();
    EXPECT_EQ(ReceivedOn(info, '3').size(), before) << "not before its second";
    Second();
    EXPECT_EQ(CodeTableCountdown[0], 0);
    ASSERT_TRUE(Until([&] { return ReceivedOn(info, '3').size() == before + 1; }));

    // "Soon": the first pending market after 3 s, the next at random.
    frame->MarketReloadPending[0] = frame->MarketReloadPending[2] = true;
    ReloadSoon = true;
    Second();
    EXPECT_FALSE(ReloadSoon);
    EXPECT_EQ(CodeTableCountdown[0], 3);
    EXPECT_GE(CodeTableCountdown[2], 1);
    EXPECT_LE(CodeTableCountdown[2], 300);
}

TEST_F(Timers, TheLightRunsAlongTheTitleWhileConnectedAndTheClockFollowsUtcWithout)
{
    Start();
    Connect();
    frame->AppTitle = "ABC";
    frame->Panel5->Tag = 0;
    std::vector<int> tags;
    for (int i = 0; i < 5; ++i) {
        Second();
        tags.push_back(int(frame->Panel5->Tag));
    }
    EXPECT_EQ(tags, (std::vector<int>{1, 2, 3, 1, 2}));
    EXPECT_EQ(std::string(AnsiString(frame->Panel5->Hint)), "已联机，网络正常");

    // A client missing: the clock shows UTC and the reconnection (off here)
    // leaves the light alone.
    frame->reconnection->ReconnectCountdown = -1;
    TReconnection::DropClients();
    frame->ServerMinute = -5;
    Second();
    std::time_t t = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&t, &utc);
    const int minute = utc.tm_hour * 60 + utc.tm_min;
    EXPECT_TRUE(frame->ServerMinute == minute || frame->ServerMinute == minute - 1 || minute == 0);
    EXPECT_EQ(int(frame->Panel5->Tag), 2);
}

TEST_F(Timers, TheLightTurnsNegativeWhileTheQuoteServerReportsASlowNetworkAndBack)
{
    Start();
    // The first heartbeat is answered with a slow-network frame ('#'), the
    // second with an ordinary one; both hold a record the client passes over.
    const std::string body = "3f00";
    Connect("on 1\nframe 8 " + body + " count=1 index=0 marker=35\nend\non 1\nframe 8 " + body +
            " count=1 index=0\nend\n");
    frame->AppTitle = "ABC";
    auto answered = [&](bool slow) {
        return Until([&] { return CurrentRealDataClnt && CurrentRealDataClnt->NetworkSlow() == slow; });
    };
    ASSERT_EQ(CurrentRealDataClnt->SendHeartbeat(), 1);
    ASSERT_TRUE(answered(true));

    struct Step {
        bool slow;  // the server's notice before the second
        int from;
        int to;
    } steps[] = {
        {true, 0, -1}, {true, -1, -2}, {true, -2, -3}, {true, -3, -1},  // wraps at the title length + 1
        {false, -2, 3}, {false, 3, 1}, {false, 0, 1},                  // back to normal: 1 - Tag
        {true, 2, -3}, {true, 3, -1},                                   // normal to slow: -Tag - 1
    };
    bool slow = true;
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.from) + (s.slow ? " slow" : " normal"));
        if (!s.slow && slow) {
            ASSERT_EQ(CurrentRealDataClnt->SendHeartbeat(), 1);
            ASSERT_TRUE(answered(false));
            slow = false;
            // From here the flag stays normal: the slow steps below are the
            // light's own rule, given the flag directly.
        }
        frame->Panel5->Tag = s.from;
        if (s.slow && !slow)
            frame->AdvanceConnectionLight(true);
        else
            Second();
        EXPECT_EQ(int(frame->Panel5->Tag), s.to);
        EXPECT_EQ(std::string(AnsiString(frame->Panel5->Hint)), s.to < 0 ? "已联机，行情堵塞" : "已联机，网络正常");
    }
}

TEST_F(Timers, ViewTicksSortRefreshCycleAndChartsEverySecond)
{
    Start(2, {VIEW_KIND_QUOTELIST, VIEW_KIND_TREND});
    SortPeriod = 3;
    RefreshPeriod = 5;
    CyclePeriod = 2;
    frame->QuoteCycling = true;
    for (KeyView* v : views) v->notes.clear();
    for (int i = 0; i < 10; ++i) Second();
    KeyView* list = views[0]->attr.viewKind == VIEW_KIND_QUOTELIST ? views[0] : views[1];
    KeyView* chart = list == views[0] ? views[1] : views[0];
    std::vector<std::string> expected;
    for (int s = 1; s <= 10; ++s) {
        if (s % 3 == 0) expected.push_back("8/1");
        if (s % 2 == 0) expected.push_back("8/0");
        if (s % 5 == 0) expected.push_back("8/2");
    }
    EXPECT_EQ(list->notes, expected);
    std::vector<std::string> chartExpected;
    for (int s = 1; s <= 10; ++s) {
        if (s % 3 == 0) chartExpected.push_back("8/1");
        if (s % 2 == 0) chartExpected.push_back("8/0");
        if (s % 5 == 0) chartExpected.push_back("8/2");
        chartExpected.push_back("8/3");
    }
    EXPECT_EQ(chart->notes, chartExpected);

    // Without cycling no a = 0 tick.
    frame->QuoteCycling = false;
    list->notes.clear();
    for (int i = 0; i < 4; ++i) Second();
    EXPECT_EQ(std::count(list->notes.begin(), list->notes.end(), "8/0"), 0);
}

TEST_F(Timers, AWheelScrollSettlesAfter350MsWithOneIncrementalRebuild)
{
    Start();
    Connect();
    frame->RebuildSubscription(false);
    ASSERT_EQ(Subscriptions(1).size(), 1u);
    views[0]->adds = {Stock(0, 9)};
    ListScrolling = 1;
    frame->WheelSettleTick = Tick();
    const int32_t rebuilds = frame->SubscriptionRebuilds;
    Tick() += 349;
    frame->Timer2Timer(frame->Timer2);
    EXPECT_EQ(frame->SubscriptionRebuilds, rebuilds);
    EXPECT_EQ(ListScrolling, 1);
    Tick() += 1;
    frame->Timer2Timer(frame->Timer2);
    frame->Timer2Timer(frame->Timer2);
    EXPECT_EQ(frame->SubscriptionRebuilds, rebuilds + 1);
    EXPECT_EQ(frame->WheelSettleTick, 0u);
    EXPECT_EQ(ListScrolling, 0);
    const SubFrame sent = Subscriptions(2).at(1);
    EXPECT_EQ(sent.fresh, 1) << "incremental: only the new key is new";
    EXPECT_EQ(sent.keys.at(0), Key(kFuturesKey, 9));
}

TEST_F(Timers, TheTickerMovesOnToTheNextHeadlineThirtyPixelsFromTheLeft)
{
    Start();
    auto node = [](const char* text, int32_t width) {
        const size_t n = std::strlen(text);
        auto* p = static_cast<TMFrame::NewsNode*>(MemAlloc(int32_t(offsetof(TMFrame::NewsNode, text) + n + 1)));
        p->next = nullptr;
        p->width = width;
        std::memcpy(p->text, text, n + 1);
        return p;
    };
    TMFrame::NewsNode* first = node("first", 40);
    first->next = node("second", 50);
    frame->NewsTicker = first;
    const int32_t width = frame->Panel1->Width;
    frame->TickerOffset = 40 + width - 2;
    frame->Timer2Timer(frame->Timer2);
    EXPECT_EQ(frame->NewsTicker, first);
    EXPECT_EQ(frame->TickerOffset, 40 + width - 1);
    frame->Timer2Timer(frame->Timer2);
    ASSERT_NE(frame->NewsTicker, nullptr);
    EXPECT_STREQ(frame->NewsTicker->text, "second");
    EXPECT_EQ(frame->TickerOffset, width - 30);
    // The last one enters again from the right.
    frame->TickerOffset = 50 + width - 1;
    frame->Timer2Timer(frame->Timer2);
    EXPECT_STREQ(frame->NewsTicker->text, "second");
    EXPECT_EQ(frame->TickerOffset, 0);
}

TEST_F(Timers, TheThirtyMillisecondTimerRestsWithoutHeadlinesOrAWheelToSettle)
{
    Start();
    auto clearTicker = [&] {
        while (TMFrame::NewsNode* n = frame->NewsTicker) {
            frame->NewsTicker = n->next;
            MemFree(n);
        }
    };
    clearTicker();
    frame->WheelSettleTick = 0;
    frame->Timer2->Enabled = true;
    frame->Timer2Timer(frame->Timer2);
    EXPECT_FALSE(frame->Timer2->Enabled);
    // A headline wakes it, and it keeps running while the headline scrolls.
    std::string record(12, '\0');
    record += "铜价上涨";
    record += '\0';
    SendMessageA(frame->GetHandle(), UM_NEWS_HEADLINE, 0, LPARAM(record.data()));
    ASSERT_NE(frame->NewsTicker, nullptr);
    EXPECT_TRUE(frame->Timer2->Enabled);
    frame->Timer2Timer(frame->Timer2);
    EXPECT_TRUE(frame->Timer2->Enabled);
    // A wheel still settling keeps it too; once settled it rests again.
    clearTicker();
    frame->WheelSettleTick = Tick();
    frame->Timer2Timer(frame->Timer2);
    EXPECT_TRUE(frame->Timer2->Enabled);
    Tick() += 350;
    frame->Timer2Timer(frame->Timer2);
    EXPECT_EQ(frame->WheelSettleTick, 0u);
    EXPECT_FALSE(frame->Timer2->Enabled);
    // Closing down, nothing wakes it.
    frame->ClosedDown = true;
    frame->WakeTimer2();
    EXPECT_FALSE(frame->Timer2->Enabled);
    frame->ClosedDown = false;
}

TEST_F(Timers, TheTradingPanelLocksAfterItsIdleMinutesOnlyLoggedInAndUnlocked)
{
    Start();
    TradeBook& book = TradeBook::Instance();
    TradeSettings.AutoLockSystem = 5;
    // Input now (the platform notes the tick of the last input).
    wintest::Click(frame->Panel5->GetHandle(), 2, 2);
    LASTINPUTINFO input{sizeof input, 0};
    GetLastInputInfo(&input);
    ASSERT_EQ(input.dwTime, Tick().load());
    Tick() += 5 * 60000;
    frame->Timer1Timer(frame->Timer1);
    EXPECT_FALSE(book.locked) << "not logged in to trading";
    book.loginStage = 12;
    Tick() -= 1001;
    Second();
    EXPECT_FALSE(book.locked) << "a millisecond short";
    Tick() += 1;
    frame->Timer1Timer(frame->Timer1);
    EXPECT_TRUE(book.locked);
    // Never with 0 minutes.
    book.locked = false;
    TradeSettings.AutoLockSystem = 0;
    Tick() += 3600000;
    Second();
    EXPECT_FALSE(book.locked);
}

TEST_F(Timers, TheFocusReturnsToTheOrderButtonsOnlyAfterAPauseAndNeverFromInsideThePanel)
{
    Start();
    TradeBook& book = TradeBook::Instance();
    book.loginStage = 12;
    TradeSettings.OrderPanelMode = omKeyboard;
    TradeSettings.KeyboardOrder = true;
    TradeSettings.FocusInputOrder = 3;
    frame->Panel7->Visible = true;
    frame->OwnerDrawPanel1->Visible = true;
    wintest::RunFor(20);
    ASSERT_EQ(GetActiveWindow(), frame->GetHandle());
    HWND panel = frame->OwnerDrawPanel1->GetHandle();
    // The user works in a view.
    views[0]->SetFocus();
    wintest::Click(views[0]->GetHandle(), 5, 5);
    ASSERT_NE(GetFocus(), panel);
    POINT before{};
    GetCursorPos(&before);
    Tick() += 2000;
    frame->Timer1Timer(frame->Timer1);
    EXPECT_NE(GetFocus(), panel) << "two seconds are no pause";
    Tick() += 1000;
    frame->Timer1Timer(frame->Timer1);
    EXPECT_EQ(GetFocus(), panel);
    POINT after{};
    GetCursorPos(&after);
    EXPECT_EQ(after.x, before.x) << "the pointer is not moved";
    EXPECT_EQ(after.y, before.y);
    // A keyboard order being entered keeps the focus where it is.
    views[0]->SetFocus();
    book.keyboardOrderTag = 1;
    Tick() += 10000;
    frame->Timer1Timer(frame->Timer1);
    EXPECT_NE(GetFocus(), panel);
    book.keyboardOrderTag = 0;
}

// Top-level windows of a class of the test's own, shown and activated in
// turn over the main window.
HWND ShownWindow(const char* className, const char* caption)
{
    static std::vector<std::string> registered;
    if (std::find(registered.begin(), registered.end(), className) == registered.end()) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = className;
        if (RegisterClassExA(&wc)) registered.push_back(className);
    }
    HWND h = CreateWindowExA(0, className, caption, WS_POPUP | WS_VISIBLE, 20, 20, 120, 80, nullptr, nullptr,
                             nullptr, nullptr);
    SetActiveWindow(h);
    wintest::RunFor(10);
    return h;
}

TEST_F(Timers, ADisabledActiveWindowIsRescuedAPropertySheetEnabledAnyOtherPassesTheActivationOn)
{
    Start();
    SetActiveWindow(frame->GetHandle());
    wintest::RunFor(10);
    ASSERT_EQ(GetActiveWindow(), frame->GetHandle());
    // The case that matches exactly is enabled again and stays active.
    HWND sheet = ShownWindow("#32770", "属性");
    ASSERT_EQ(GetActiveWindow(), sheet);
    EnableWindow(sheet, FALSE);
    Second();
    EXPECT_TRUE(IsWindowEnabled(sheet));
    EXPECT_EQ(GetActiveWindow(), sheet);
    DestroyWindow(sheet);
    // Any other caption or class: the window below (the main window, active
    // before it) takes the activation; the disabled one stays disabled.
    for (const auto& [kind, caption] : std::vector<std::pair<const char*, const char*>>{
             {"#32770", "属性页"}, {"#32771", "属性"}, {"TestDialog", "属性"}}) {
        SCOPED_TRACE(std::string(kind) + " " + caption);
        SetActiveWindow(frame->GetHandle());
        HWND other = ShownWindow(kind, caption);
        ASSERT_EQ(GetActiveWindow(), other);
        EnableWindow(other, FALSE);
        Second();
        EXPECT_FALSE(IsWindowEnabled(other));
        EXPECT_EQ(GetActiveWindow(), frame->GetHandle());
        DestroyWindow(other);
    }
    // An enabled active window is left as it is.
    HWND enabled = ShownWindow("TestDialog", "属性");
    Second();
    EXPECT_EQ(GetActiveWindow(), enabled);
    DestroyWindow(enabled);
}

}  // namespace
