// The bar-series pool: sharing by subscription and its limits, the freeing
// of trend series with their last bar series, which history download
// reloads which series, the requests for more history, and windows that
// subscribe or unsubscribe while they are being told of a change.
#include "series_fixture.h"

using namespace series_fixture;
using namespace testing_support;

namespace {
// The pool is driven through its public calls, and results are read back by slot index with
// GetDataAgent. The tree's own set-up runs first, since SetClock works on sf; a test that needs
// another time sets the clock again itself.
class Pool : public SeriesTree {
protected:
    void SetUp() override
    {
        SeriesTree::SetUp();
        SetClock(sf, D(2024, 9, 4, 16, 0), 1);
    }
    // Two instruments of the same market and type that differ only in the last number, so a series
    // shared between them by mistake would show. The quote of cu is sf->reals[0].
    STKPTR cu{0, 0, 0};
    STKPTR al{0, 0, 1};
};
}  // namespace

TEST_F(Pool, FullWindowListsGiveASecondAgentAndTheLastWindowFreesTheSeries)
{
    std::vector<HWND> w;
    // One window more than a series can list: 64 share the first agent and the 65th has to get an
    // agent of its own.
    for (int k = 0; k < 65; ++k) w.push_back(Window());
    int first = CDataAgent::Subscribe(cu, AGENT_TREND, 0, intptr_t(w[0]), AGENT_BY_WINDOW);
    ASSERT_GE(first, 0);
    for (int k = 1; k < 64; ++k) ASSERT_EQ(CDataAgent::Subscribe(cu, AGENT_TREND, 0, intptr_t(w[k]), AGENT_BY_WINDOW), first);
    int second = CDataAgent::Subscribe(cu, AGENT_TREND, 0, intptr_t(w[64]), AGENT_BY_WINDOW);
    ASSERT_NE(second, first);
    EXPECT_GT(GetDataAgent(second)->serial, GetDataAgent(first)->serial);
    // The second agent keeps its own record buffer even though it shows the same instrument and
    // kind, so freeing the first cannot pull the data from under it.
    EXPECT_NE(GetDataAgent(second)->records, GetDataAgent(first)->records);
    // The next series of another instrument takes neither slot.
    EXPECT_NE(CDataAgent::Subscribe(al, AGENT_TREND, 0, intptr_t(w[0]), AGENT_BY_WINDOW), first);

    // Leaves only w[63], which stood last in the list. It must then be found at windows[0],
    // because removal closes the gaps and the entries in use stay at the front.
    for (int k = 0; k < 63; ++k) CDataAgent::Unsubscribe(first, intptr_t(w[k]), AGENT_BY_WINDOW);
    ASSERT_NE(GetDataAgent(first), nullptr);
    EXPECT_EQ(GetDataAgent(first)->windowCount, 1);
    EXPECT_EQ(GetDataAgent(first)->windows[0], w[63]);
    CDataAgent::Unsubscribe(first, intptr_t(w[63]), AGENT_BY_WINDOW);
    EXPECT_EQ(GetDataAgent(first), nullptr);
    // A freed slot is taken again, with a new serial.
    uint32_t before = GetDataAgent(second)->serial;
    EXPECT_EQ(CDataAgent::Subscribe(cu, AGENT_TICKS, 0, intptr_t(w[0]), AGENT_BY_WINDOW), first);
    EXPECT_GT(GetDataAgent(first)->serial, before);
}

TEST_F(Pool, BarSeriesKeepTheirTrendSeriesAliveUntilTheLastGoes)
{
    HWND w = Window(), trendWindow = Window();
    // Subscribing to bars also creates the trend series they are built from. Both bar series find
    // the same parent, which has two dependents but no window of its own, so its life hangs on the
    // dependents alone.
    int five = CDataAgent::Subscribe(cu, AGENT_MINUTES, 5, intptr_t(w), AGENT_BY_WINDOW);
    int day = CDataAgent::Subscribe(cu, AGENT_DAYS, 1, intptr_t(w), AGENT_BY_WINDOW);
    int trend = GetDataAgent(five)->parent;
    ASSERT_GE(trend, 0);
    EXPECT_EQ(GetDataAgent(day)->parent, trend);
    EXPECT_EQ(GetDataAgent(trend)->kind, AGENT_TREND);
    EXPECT_EQ(GetDataAgent(trend)->dependentCount, 2);
    EXPECT_EQ(GetDataAgent(trend)->windowCount, 0);

    CDataAgent::Unsubscribe(five, intptr_t(w), AGENT_BY_WINDOW);
    EXPECT_EQ(GetDataAgent(five), nullptr);
    ASSERT_NE(GetDataAgent(trend), nullptr);
    EXPECT_EQ(GetDataAgent(trend)->dependentCount, 1);
    // The list of dependents is closed up like the window list: with the five-minute series gone,
    // the day series moves to the front.
    EXPECT_EQ(GetDataAgent(trend)->dependents[0], day);
    // A window on the trend keeps it past its last bar series.
    EXPECT_EQ(CDataAgent::Subscribe(cu, AGENT_TREND, 0, intptr_t(trendWindow), AGENT_BY_WINDOW), trend);
    // The day series was the last dependent, but trendWindow still holds the trend. A trend series
    // is freed only when its windows and its dependents have both gone, whichever goes last.
    CDataAgent::Unsubscribe(day, intptr_t(w), AGENT_BY_WINDOW);
    ASSERT_NE(GetDataAgent(trend), nullptr);
    EXPECT_EQ(GetDataAgent(trend)->dependentCount, 0);
    CDataAgent::Unsubscribe(trend, intptr_t(trendWindow), AGENT_BY_WINDOW);
    EXPECT_EQ(GetDataAgent(trend), nullptr);

    // Without a window on it the trend goes with its last bar series.
    int hour = CDataAgent::Subscribe(cu, AGENT_MINUTES, 60, intptr_t(w), AGENT_BY_WINDOW);
    trend = GetDataAgent(hour)->parent;
    CDataAgent::Unsubscribe(hour, intptr_t(w), AGENT_BY_WINDOW);
    EXPECT_EQ(GetDataAgent(hour), nullptr);
    EXPECT_EQ(GetDataAgent(trend), nullptr);
    // Unknown subscribers and modes change nothing.
    int ticks = CDataAgent::Subscribe(cu, AGENT_TICKS, 0, intptr_t(w), AGENT_BY_WINDOW);
    CDataAgent::Unsubscribe(ticks, intptr_t(trendWindow), AGENT_BY_WINDOW);
    // The window is a real subscriber here but the mode 7 is not a known one, so this call must
    // leave the series alone just like the call for a window that never subscribed.
    CDataAgent::Unsubscribe(ticks, intptr_t(w), 7);
    EXPECT_NE(GetDataAgent(ticks), nullptr);
}

TEST_F(Pool, AHistoryFileReloadsOnlyTheSeriesItFeeds)
{
    HWND w = Window();
    const uint32_t minutes[] = {1, 3, 5, 7, 10, 15, 30, 60, 120, 240};
    std::map<int, uint32_t> byIndex;
    // The map leads from slot index back to minutes, so that a notice, which carries only the
    // index, can be shown as a cycle length.
    for (uint32_t m : minutes) byIndex[CDataAgent::Subscribe(cu, AGENT_MINUTES, m, intptr_t(w), AGENT_BY_WINDOW)] = m;
    int day = CDataAgent::Subscribe(cu, AGENT_DAYS, 1, intptr_t(w), AGENT_BY_WINDOW);
    int week = CDataAgent::Subscribe(cu, AGENT_WEEKS, 1, intptr_t(w), AGENT_BY_WINDOW);
    int otherStock = CDataAgent::Subscribe(al, AGENT_MINUTES, 60, intptr_t(w), AGENT_BY_WINDOW);

    // Lists the series reloaded by one history file, in the order the windows were told. A series
    // outside the expected set shows up as "other" or "?" and breaks the string comparison, so the
    // checks also prove what is left alone.
    auto reloaded = [&](uint8_t kind, uint32_t param) {
        notices.clear();
        NotifyAgentsOfHistory(cu, kind, param, AGENT_RELOADED, 0);
        std::string shown;
        for (const Notice& n : notices) {
            if (n.wParam != AGENT_RELOADED) continue;
            if (byIndex.count(int(n.index)))
                shown += std::to_string(byIndex[int(n.index)]) + " ";
            else
                shown += n.index == day ? "day " : n.index == week ? "week " : n.index == otherStock ? "other " : "? ";
        }
        return shown;
    };
    // Each cycle belongs to the longest of the 60, 5 and 1 minute files that divides it: 120 = 2 x
    // 60 goes with the hour file, 30 = 6 x 5 with the five-minute file, and 7 only with the
    // one-minute file. The 60-minute series of al stays out, as the instrument must match too.
    EXPECT_EQ(reloaded(AGENT_MINUTES, 60), "60 120 240 ");
    EXPECT_EQ(reloaded(AGENT_MINUTES, 5), "5 10 15 30 ");
    EXPECT_EQ(reloaded(AGENT_MINUTES, 1), "1 3 7 ");
    EXPECT_EQ(reloaded(AGENT_DAYS, 1), "day week ");

    // A bar reply that only rebuilds: the series is read again without a
    // new request and its windows see a change.
    SetInfoClientLink(&kRecordingLink);
    notices.clear();
    NotifyAgentsOfHistory(cu, AGENT_DAYS, 1, AGENT_REBUILT, 0);
    EXPECT_TRUE(recorded.bars.empty());
    // Two because w holds both the day and the week series, and the day file feeds both.
    EXPECT_EQ(NoticesTo(w, AGENT_CHANGED), 2);
    EXPECT_EQ(NoticesTo(w, AGENT_REBUILT), 0);
}

TEST_F(Pool, MoreHistoryIsAskedOfTheFileThatFeedsTheCycle)
{
    SetInfoClientLink(&kRecordingLink);
    HWND w = Window();
    struct Case {
        uint8_t kind;
        uint32_t param;
        uint8_t file;
        int32_t multiple;
    } cases[] = {{AGENT_MINUTES, 15, 4, 3},  {AGENT_MINUTES, 120, 7, 2}, {AGENT_MINUTES, 7, 1, 7},
                 {AGENT_MINUTES, 60, 7, 1},  {AGENT_DAYS, 1, 8, 1},      {AGENT_DAYS, 5, 8, 5},
                 {AGENT_WEEKS, 1, 9, 1},     {AGENT_MONTHS, 1, 10, 1},   {AGENT_QUARTERS, 1, 11, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.param));
        int i = CDataAgent::Subscribe(cu, c.kind, c.param, intptr_t(w), AGENT_BY_WINDOW);
        // Cleared after subscribing, so that a request made by the subscription itself is not
        // counted with the one from RequestHistory.
        recorded.bars.clear();
        GetDataAgent(i)->RequestHistory();
        ASSERT_EQ(recorded.bars.size(), 1u);
        const BarRequest& r = recorded.bars[0];
        EXPECT_EQ(r.period, c.file);
        // The field carries the number of file bars per series bar, not always minutes: a five-day
        // series sends 5 with the day file.
        EXPECT_EQ(r.minutes, c.multiple);
        EXPECT_EQ(r.older, 1);
        EXPECT_EQ(r.endValue, 0);
        // The reply is matched by serial, not by slot index, because a freed slot is used again
        // for another series while its serial changes.
        EXPECT_EQ(r.requester, GetDataAgent(i)->serial);
    }
    // Not for ticks, and not once the series holds the bar limit.
    recorded.bars.clear();
    GetDataAgent(CDataAgent::Subscribe(cu, AGENT_TICKS, 0, intptr_t(w), AGENT_BY_WINDOW))->RequestHistory();
    int day = CDataAgent::Subscribe(cu, AGENT_DAYS, 1, intptr_t(w), AGENT_BY_WINDOW);
    MaxDataRecords = 100;
    // The count is set by hand to exactly the limit, which is already enough to stop the request.
    // The window already holds this day series from the loop above, so subscribing again must not
    // ask for bars either.
    GetDataAgent(day)->count = 100;
    GetDataAgent(day)->RequestHistory();
    EXPECT_TRUE(recorded.bars.empty());

    uint8_t kind = 0;
    uint32_t param = 0;
    const struct {
        uint8_t cycle;
        int32_t n;
        uint8_t kind;
        uint32_t param;
    } table[] = {{1, 9, 6, 1},  {2, 9, 6, 3},  {3, 7, 6, 7},   {4, 9, 6, 5},    {5, 9, 6, 15},
                 {6, 9, 6, 30}, {7, 9, 6, 60}, {8, 9, 7, 1},   {9, 9, 8, 1},    {10, 9, 9, 1},
                 {11, 9, 10, 1}, {12, 4, 7, 4}, {13, 9, 6, 120}, {14, 9, 6, 240}, {0, 9, 7, 1}, {15, 9, 7, 1}};
    for (const auto& t : table) {
        CycleToAgentKind(t.cycle, t.n, &kind, &param);
        // The cast makes a failure print the cycle as a number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(kind, t.kind) << int(t.cycle);
        EXPECT_EQ(param, t.param) << int(t.cycle);
    }
}

TEST_F(Pool, WindowsMaySubscribeAndUnsubscribeWhileTheyAreTold)
{
    SetClock(sf, D(2024, 9, 4, 10, 5), 2);
    HWND a = Window(), b = Window(), c = Window(), d = Window();
    int trend = CDataAgent::Subscribe(cu, AGENT_TREND, 0, intptr_t(a), AGENT_BY_WINDOW);
    for (HWND w : {b, c, d}) ASSERT_EQ(CDataAgent::Subscribe(cu, AGENT_TREND, 0, intptr_t(w), AGENT_BY_WINDOW), trend);
    int bars = CDataAgent::Subscribe(cu, AGENT_MINUTES, 1, intptr_t(a), AGENT_BY_WINDOW);

    // a leaves and takes c with it; b opens many series (the pool grows and
    // moves) and a new window subscribes to this one.
    HWND late = Window();
    std::vector<int> opened;
    // Runs inside the notification, while the pool is still going through the trend's windows.
    // Notices of other series are passed over, and b acts only while opened is empty, so its
    // subscriptions are made once.
    onNotice = [&](HWND w, WPARAM, LPARAM index) {
        if (index != trend) return;
        if (w == a) {
            CDataAgent::Unsubscribe(trend, intptr_t(a), AGENT_BY_WINDOW);
            CDataAgent::Unsubscribe(trend, intptr_t(c), AGENT_BY_WINDOW);
        }
        if (w == b && opened.empty()) {
            for (uint32_t m = 2; m < 100; ++m)
                opened.push_back(CDataAgent::Subscribe(cu, AGENT_MINUTES, m, intptr_t(b), AGENT_BY_WINDOW));
            CDataAgent::Subscribe(cu, AGENT_TREND, 0, intptr_t(late), AGENT_BY_WINDOW);
        }
    };
    STKREAL& q = sf->reals[0];
    q.last = 4000, q.volume = 10, q.lastVolume = 10;
    NotifyAgentsOfQuote(cu, q, QUOTE_NEW_TRADE);
    // The trend, the one-minute bars and b's 98 series for 2 to 99 minutes make 100 in all. Agents
    // are therefore looked up by index after the round, as a pointer taken before it may be stale.
    EXPECT_GT(GetDataAgentCount(), 64);
    EXPECT_EQ(NoticesTo(a, AGENT_CHANGED), 2);  // the trend and the one-minute bars
    // Counts by series as well as by window, since b now also holds 98 bar series whose notices
    // would blur a plain count.
    auto toTrend = [&](HWND w) {
        return std::count_if(notices.begin(), notices.end(), [&](const Notice& n) { return n.window == w && n.index == trend; });
    };
    EXPECT_EQ(toTrend(b), 1);
    // A window removed before its turn is not told, and the removals must not make the round skip
    // d. The late window joined during the round and has to wait for the next quote.
    EXPECT_EQ(NoticesTo(c, AGENT_CHANGED), 0);
    EXPECT_EQ(NoticesTo(d, AGENT_CHANGED), 1);
    EXPECT_EQ(NoticesTo(late, AGENT_CHANGED), 0);
    ASSERT_NE(GetDataAgent(trend), nullptr);
    // Four windows, less a and c, plus the late one.
    EXPECT_EQ(GetDataAgent(trend)->windowCount, 3);  // b, d and the late one
    EXPECT_EQ(GetDataAgent(bars)->count, 36);

    // Every later quote reaches the windows that are subscribed now.
    onNotice = nullptr;
    notices.clear();
    q.volume = 20;
    NotifyAgentsOfQuote(cu, q, QUOTE_NEW_TRADE);
    EXPECT_EQ(NoticesTo(late, AGENT_CHANGED), 1);
    EXPECT_EQ(NoticesTo(c, AGENT_CHANGED), 0);
    for (int i : opened) CDataAgent::Unsubscribe(i, intptr_t(b), AGENT_BY_WINDOW);
    // Only the one-minute series of a still depends on the trend once b's 98 have gone.
    EXPECT_EQ(GetDataAgent(trend)->dependentCount, 1);
}

TEST_F(Pool, ReloadAndRefreshTellWindowsToRedraw)
{
    HWND w = Window(), t = Window();
    int bars = CDataAgent::Subscribe(cu, AGENT_MINUTES, 5, intptr_t(w), AGENT_BY_WINDOW);
    int trend = CDataAgent::Subscribe(cu, AGENT_TREND, 0, intptr_t(t), AGENT_BY_WINDOW);
    ASSERT_EQ(GetDataAgent(bars)->parent, trend);
    int other = CDataAgent::Subscribe(STKPTR(1, 0, 0), AGENT_TICKS, 0, intptr_t(t), AGENT_BY_WINDOW);

    GetDataAgent(bars)->Reload();
    // The trend first (its window and its bar series), then the bar series.
    EXPECT_EQ(NoticesTo(t, AGENT_RELOADED), 1);
    EXPECT_EQ(NoticesTo(w, AGENT_RELOADED), 2);

    notices.clear();
    // The type 255 matches whatever type the instrument has, so only the market number selects
    // here, and the tick series is the single one in market 1.
    RefreshAgents(1, 255);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].index, other);
    notices.clear();
    RefreshAgents(0, 0);
    // Both series match and each is reloaded in turn. The bar series gives t one notice and w two,
    // as above; the trend on its own gives t one more and, through its dependent, w one more: 2
    // and 3.
    EXPECT_EQ(NoticesTo(t, AGENT_RELOADED), 2);  // with the bar series, and on its own
    EXPECT_EQ(NoticesTo(w, AGENT_RELOADED), 3);
    notices.clear();
    RefreshAgents(0, 5);  // no such type
    EXPECT_TRUE(notices.empty());
}
