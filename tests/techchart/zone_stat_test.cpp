// The interval statistics: figures over a range of bars by market kind, the
// searches from times that fall between bars, the arrows that move either
// end, and the chart's marks while the dialog is open.
#include "later.h"
#include "tech_fixture.h"

#include "marketdata/market_data.h"
#include "platform/base/gbk.h"
#include "platform/testing.h"
#include "techchart/zone_stat.h"
#include "test_support.h"
#include "uitoolkit/xpflat.h"
#include "vcl/extctrls.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tech_fixture;
using testing_support::Readable;

namespace {

// Builds small bar arrays by hand, opens the interval dialog over them and compares its captions,
// edits and bar indexes with figures worked out in advance. The fixture owns the bars, the axis
// and the count that the dialog is given by pointer, and the market kind is set on the shared
// stock table before a dialog is built. Most tests construct the dialog directly, while the last
// one goes through the chart's own command and acts from a callback while that command is still
// running. Text is compared through one conversion on both sides where it holds Chinese
// characters.
std::string Txt(const AnsiString& s) { return Readable(std::string(s.c_str())); }


// Note the argument order: close comes before high and low. Fields without an argument stay zero
// through the value initialisation.
BARDATA MakeBar(PACKTIME t, int32_t open, int32_t close, int32_t high, int32_t low, double volume, float amount = 0,
                uint32_t openInterest = 0, int32_t settlement = 0)
{
    BARDATA b{};
    b.time = t;
    b.open = open;
    b.close = close;
    b.high = high;
    b.low = low;
    b.volume = volume;
    b.amount = amount;
    b.openInterest = openInterest;
    b.settlement = settlement;
    return b;
}

class ZoneStat : public ChartTree {
protected:
    void SetUp() override
    {
        ChartTree::SetUp();
        sf->stocks[0].serverByte = 2;  // two decimals
        chart = Window();
    }
    // The dialog over the bars from start to end (day bars unless minutes).
    std::unique_ptr<TZoneStatDlg> Dialog(PACKTIME start, PACKTIME end, int32_t agentKind = 7)
    {
        // The axis and count are rebuilt from bars on each call, so a test only has to change
        // bars. They are members because the dialog receives their addresses and outlives this
        // helper; locals would be gone by the time an arrow is clicked.
        count = uint32_t(bars.size());
        axis.clear();
        for (const BARDATA& b : bars) axis.push_back(b.time);
        return std::make_unique<TZoneStatDlg>(Application, chart, cu, agentKind, axis.data(), bars.data(), start, end,
                                              &count);
    }
    // By index the edits hold: 0 open, 1 high, 2 low, 3 close, 4 volume, 5 amount or open-interest
    // change, 6 average, 7 change, 8 swing and 9 turnover.
    static std::string Figure(const TZoneStatDlg& d, int edit) { return Txt(d.XPPriceEdits[edit]->Text); }
    std::vector<BARDATA> bars;
    std::vector<PACKTIME> axis;
    uint32_t count = 0;
    HWND chart = nullptr;
};

TEST_F(ZoneStat, FiguresOfOneBarAndOfARangeFollowTheMarketKind)
{
    // Prices are whole hundredths here, so 1000 shows as 10.00. The second amount is chosen so
    // that the two add up to about 56789012.
    bars = {MakeBar(Day(2024, 3, 1), 1000, 1100, 1200, 900, 10, 9999.0f, 500, 1000),
            MakeBar(Day(2024, 3, 4), 1100, 1050, 1300, 1000, 30, 56789012.0f - 9999.0f, 530, 0)};
    struct Case {
        uint8_t kind;
        const char* amountLabel;
        std::vector<std::string> oneBar;  // the ten edits
    };
    sf->info.kind = 0;
    auto d = Dialog(Day(2024, 3, 1), Day(2024, 3, 1));
    EXPECT_EQ(Txt(d->Caption), Readable("铜 区间统计"));
    EXPECT_EQ(Txt(d->Label14->Caption), Readable("共1个"));
    EXPECT_EQ(Figure(*d, 0), "10.00");
    EXPECT_EQ(Figure(*d, 3), "11.00");
    EXPECT_EQ(Figure(*d, 1), "12.00");
    EXPECT_EQ(Figure(*d, 2), "9.00");
    EXPECT_EQ(Figure(*d, 4), "10");
    EXPECT_EQ(Figure(*d, 5), " 9999.00") << "below ten thousand: eight wide";
    EXPECT_EQ(Figure(*d, 6), "11.00");
    EXPECT_EQ(Figure(*d, 7), "+0.00%") << "a stock's base is the close";
    // The swing is high less low over the same base as the change: (1200 - 900) / 1100 = 27.27%.
    EXPECT_EQ(Figure(*d, 8), "27.27%");
    EXPECT_FALSE(d->XPPriceEdits[9]->Visible) << "no finance records";
    EXPECT_EQ(d->startBar, 0);
    EXPECT_EQ(d->endBar, 0);

    // Both bars: sums, extremes and the weighted average.
    d = Dialog(Day(2024, 3, 1), Day(2024, 3, 4));
    EXPECT_EQ(Txt(d->Label14->Caption), Readable("共2个"));
    EXPECT_EQ(Figure(*d, 1), "13.00");
    EXPECT_EQ(Figure(*d, 2), "9.00");
    EXPECT_EQ(Figure(*d, 4), "40");
    EXPECT_EQ(Txt(d->XPPriceEdits[5]->Text), Readable("5678.90万"));
    EXPECT_EQ(Figure(*d, 6), "10.62");  // (11 x 10 + 10.5 x 30) / 40 = 10.625, to even
    // The last close against the first bar's close: (1050 - 1100) / 1100 = -4.55%.
    EXPECT_EQ(Figure(*d, 7), "-4.55%");
    bars[1].amount = 123456789012345.0f;
    d = Dialog(Day(2024, 3, 1), Day(2024, 3, 4));
    // The unit grows with the sum: 万 divides by 1e4, 亿 by 1e8 and 万亿 by 1e12. The first bar's 9999
    // disappears in the rounding.
    EXPECT_EQ(Txt(d->XPPriceEdits[5]->Text), Readable("123.46万亿"));
    bars[1].amount = 2e8f;
    d = Dialog(Day(2024, 3, 1), Day(2024, 3, 4));
    EXPECT_EQ(Txt(d->XPPriceEdits[5]->Text), Readable("2.00亿"));

    // Futures (kind 1): open-interest change, and day bars take the
    // settlement as the base; minute bars take the close.
    sf->info.kind = 1;
    d = Dialog(Day(2024, 3, 1), Day(2024, 3, 4));
    EXPECT_EQ(Txt(d->Label8->Caption), Readable("仓差"));
    // Last open interest less first, 530 - 500, takes the place of the amount.
    EXPECT_EQ(Figure(*d, 5), "30");
    EXPECT_EQ(Figure(*d, 7), "+5.00%") << "against the settlement 10.00";
    EXPECT_EQ(Figure(*d, 8), "40.00%");
    // Agent kind 6 means minute bars. With day bars the same single bar would show +10.00%, 1100
    // against the settlement of 1000.
    d = Dialog(Day(2024, 3, 1), Day(2024, 3, 1), 6);
    EXPECT_EQ(Figure(*d, 7), "+0.00%");
    // A zero settlement falls back to the close.
    bars[0].settlement = 0;
    d = Dialog(Day(2024, 3, 1), Day(2024, 3, 1));
    EXPECT_EQ(Figure(*d, 7), "+0.00%");

    // Kind 2: no volume, amount or average.
    sf->info.kind = 2;
    d = Dialog(Day(2024, 3, 1), Day(2024, 3, 4));
    for (int e : {4, 5, 6}) EXPECT_EQ(Figure(*d, e), "") << e;
    EXPECT_EQ(Figure(*d, 0), "10.00");

    // A zero base and zero volume.
    sf->info.kind = 0;
    // Close and settlement are both 0, so there is no base to divide by, and the two percentages
    // print as zero although the high is 10. Zero volume leaves the average blank.
    bars = {MakeBar(Day(2024, 3, 1), 0, 0, 10, 0, 0)};
    d = Dialog(Day(2024, 3, 1), Day(2024, 3, 1));
    EXPECT_EQ(Figure(*d, 6), "");
    EXPECT_EQ(Figure(*d, 7), "+0.00%");
    EXPECT_EQ(Figure(*d, 8), "0.00%");
}

TEST_F(ZoneStat, TurnoverShowsOnlyWithFinanceRecordsAndShares)
{
    bars = {MakeBar(Day(2024, 3, 1), 1000, 1000, 1000, 1000, 50)};
    // The vector's records start zeroed, so the turnover edit becomes visible before there are any
    // shares to divide by.
    std::vector<STKFINANCE> finance(sf->capacity);
    sf->finance = finance.data();
    auto d = Dialog(Day(2024, 3, 1), Day(2024, 3, 1));
    EXPECT_TRUE(d->XPPriceEdits[9]->Visible);
    EXPECT_EQ(Figure(*d, 9), "") << "no share capital: left as it was";
    finance[0].circulatingShares = 200;
    d = Dialog(Day(2024, 3, 1), Day(2024, 3, 1));
    EXPECT_EQ(Figure(*d, 9), "0.25%");
    // The table points into a local vector, so the dialog goes first and the pointer is cleared
    // before the vector dies; the fixture's teardown runs after that.
    d.reset();
    sf->finance = nullptr;
}

TEST_F(ZoneStat, MinuteTimesInABreakStepToTheBarsBesideItAndBadTimesEndTheSearch)
{
    const PACKTIME before = MakePackTime(2024, 9, 4, 11, 30), after = MakePackTime(2024, 9, 4, 13, 1);
    bars = {MakeBar(MakePackTime(2024, 9, 4, 11, 29), 100, 100, 100, 100, 1), MakeBar(before, 100, 101, 101, 100, 1),
            MakeBar(after, 101, 102, 102, 101, 1), MakeBar(MakePackTime(2024, 9, 4, 13, 2), 102, 103, 103, 102, 1)};
    // The start searches forwards and the end backwards, so the range never reaches outside the
    // times asked for. From 12:00 the start lands on 13:01, bar 2, while the edit keeps showing
    // the requested 12:00.
    auto d = Dialog(MakePackTime(2024, 9, 4, 12, 0), MakePackTime(2024, 9, 4, 13, 2), 6);
    EXPECT_EQ(Txt(d->XPEdit1->Text), "2024-09-04 12:00");
    EXPECT_EQ(d->startBar, 2);
    EXPECT_EQ(d->foundStart, after);
    d = Dialog(MakePackTime(2024, 9, 4, 11, 29), MakePackTime(2024, 9, 4, 12, 30), 6);
    EXPECT_EQ(d->endBar, 1);
    EXPECT_EQ(d->foundEnd, before);
    EXPECT_EQ(Txt(d->Label14->Caption), Readable("共2个"));
    // Across midnight backwards and forwards.
    bars = {MakeBar(MakePackTime(2024, 9, 3, 23, 58), 1, 1, 1, 1, 1), MakeBar(MakePackTime(2024, 9, 4, 0, 2), 1, 1, 1, 1, 1)};
    // Start 23:59 steps forwards over midnight to 00:02, and end 00:03 steps back to the same bar.
    // In the next pair, end 00:01 steps back to 23:58.
    d = Dialog(MakePackTime(2024, 9, 3, 23, 59), MakePackTime(2024, 9, 4, 0, 3), 6);
    EXPECT_EQ(d->startBar, 1);
    EXPECT_EQ(d->endBar, 1);
    d = Dialog(MakePackTime(2024, 9, 3, 23, 57), MakePackTime(2024, 9, 4, 0, 1), 6);
    EXPECT_EQ(d->startBar, 0);
    EXPECT_EQ(d->endBar, 0);
    EXPECT_EQ(d->foundEnd, MakePackTime(2024, 9, 3, 23, 58));
    // Times that cannot step (day 0, minute 63) end their searches.
    d = Dialog(MakePackTime(2024, 9, 0, 10, 0), MakePackTime(2024, 9, 4, 10, 63), 6);
    EXPECT_EQ(d->startBar, -1);
    EXPECT_EQ(d->endBar, -1);
    d = Dialog(MakePackTime(2024, 9, 0), MakePackTime(2024, 13, 4));
    EXPECT_EQ(Txt(d->Label14->Caption), Readable("共0个"));
}

TEST_F(ZoneStat, ArrowsMoveTheEndsWithinTheBarsAndNeverPastEachOther)
{
    for (int k = 0; k < 13; ++k) bars.push_back(MakeBar(Day(2024, 3, 1 + k), 100 + k, 100 + k, 100 + k, 100 + k, 1));
    auto d = Dialog(Day(2024, 3, 11), Day(2024, 3, 12));
    ASSERT_EQ(d->startBar, 10);
    ASSERT_EQ(d->endBar, 11);
    // These call the handlers directly, without the control's own mouse handling.
    auto up = [](TUpDown* u) { u->OnClick(u, btNext); };
    auto down = [](TUpDown* u) { u->OnClick(u, btPrev); };
    // Start 10 and end 11 are neighbours, so either move would make them equal and is refused. The
    // arrows keep the start below the end, although a dialog can open on a single bar.
    up(d->XPUpDown1);
    down(d->XPUpDown2);
    EXPECT_EQ(d->startBar, 10);
    EXPECT_EQ(d->endBar, 11);
    up(d->XPUpDown2);
    up(d->XPUpDown2);
    EXPECT_EQ(d->endBar, 12);
    EXPECT_EQ(Txt(d->XPEdit2->Text), "2024-03-13");
    up(d->XPUpDown2);
    EXPECT_EQ(d->endBar, 12) << "the last bar";
    down(d->XPUpDown1);
    EXPECT_EQ(d->startBar, 9);
    EXPECT_EQ(Txt(d->XPEdit1->Text), "2024-03-10");
    EXPECT_EQ(Txt(d->Label14->Caption), Readable("共4个"));
    // The position returns to 0 after a step, so only the direction of a click matters, not an
    // accumulated value.
    EXPECT_EQ(d->XPUpDown1->Position, 0);
    EXPECT_EQ(d->XPUpDown2->Position, 0);
    // The arrows of the real control.
    d->Show();
    // Near the top of the control, this point hits the up arrow, moving the start from 9 to 10.
    wintest::Click(d->XPUpDown1->Handle, 8, 3);
    EXPECT_EQ(d->startBar, 10);
    EXPECT_EQ(d->XPUpDown1->Position, 0);

    // An empty range: only the end's up arrow moves, to bar 0; the start,
    // after it, gives no figures.
    d = Dialog(Day(2024, 4, 1), Day(2024, 4, 5));
    EXPECT_EQ(Txt(d->Label14->Caption), Readable("共0个"));
    EXPECT_EQ(Figure(*d, 0), "");
    down(d->XPUpDown1);
    up(d->XPUpDown1);
    down(d->XPUpDown2);
    EXPECT_EQ(d->startBar, -1);
    up(d->XPUpDown2);
    EXPECT_EQ(d->endBar, 0);
    EXPECT_EQ(Txt(d->XPEdit2->Text), "2024-03-01");
    EXPECT_EQ(Txt(d->Label14->Caption), Readable("共0个"));
    EXPECT_EQ(Figure(*d, 3), "");
}

TEST_F(ZoneStat, ChartMarksTheRangeByValueWhileTheDialogIsOpenAndNeverTwoDialogs)
{
    DayFile("cu01", Days(Day(2024, 8, 1), 20));
    TTechForm* v = Open(cu, 600, 400, RecordBytes(1, {"K"}, {}));
    ASSERT_NE(v, nullptr);
    PACKTIME marked[2] = {};
    bool second = true;
    std::string caption;
    // Set up before the click below, because NZoneStatClick does not return until the dialog
    // closes. Results go into locals whose initial values would fail the later checks if the
    // callback never found a dialog.
    Later act([&] {
        TZoneStatDlg* d = TZoneStatDlg::Current();
        if (!d) return;
        caption = Txt(d->Caption);
        wintest::RunFor(20);
        // The times are copied out now, since the view's pointers are cleared once the dialog has
        // closed.
        if (v->zoneStart && v->zoneEnd) {
            marked[0] = *v->zoneStart;
            marked[1] = *v->zoneEnd;
        }
        // Called while the first dialog is open, this must return false at once; opening another
        // would keep the click on Button1 from being reached.
        second = RunZoneStatDlg(v, v->timeAxis[0], v->timeAxis[1]);
        wintest::Click(d->Button1->Handle, 5, 5);
    });
    v->NZoneStatClick(nullptr);
    EXPECT_EQ(caption, Readable("铜 区间统计"));
    // The command takes its range from what the chart shows: from the first visible bar to, here,
    // the last of the twenty days.
    EXPECT_EQ(marked[0], v->timeAxis[v->GetFirstVisibleBar()]);
    EXPECT_EQ(marked[1], Day(2024, 8, 20));
    EXPECT_FALSE(second) << "one dialog at a time";
    EXPECT_EQ(v->zoneStart, nullptr) << "cleared after the dialog";
    EXPECT_EQ(TZoneStatDlg::Current(), nullptr);
}

}  // namespace
