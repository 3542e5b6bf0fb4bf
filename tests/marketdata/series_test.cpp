// The shared series over real files in a program tree: ticks and trend
// loaded and cleaned and kept current by quotes, today's minute bars from
// the trend, and bar series of every period built from the bar files and
// today's trend or quote.
#include "series_fixture.h"

#include <limits>

using namespace series_fixture;
using namespace testing_support;
using time_fixture::ShowPack;

namespace {
// Quote() is the live entry of cu01, so a change to it is seen by the market at once, but series
// follow only when the test sends a notification.
class Series : public SeriesTree {
protected:
    STKPTR cu{0, 0, 0};
    STKREAL& Quote() { return sf->reals[0]; }
};

PACKTIME T(int y, int mo, int d, int h = 0, int mi = 0) { return MakePackTime(uint32_t(y), uint32_t(mo), uint32_t(d), uint32_t(h), uint32_t(mi)); }
}  // namespace

// The totals in the file are 10, 8 and 15. The fall to 8 yields a trade of 0 and the highest total
// so far is kept, so the last trade is 15 - 10 = 5 and not 15 - 8 = 7.
TEST_F(Series, TicksTakeThePreviousPriceNeverLoseVolumeAndSplitNeutralVolume)
{
    // The link has to be in place before Subscribe, which sends the request while it loads the
    // series.
    SetInfoClientLink(&kRecordingLink);
    WriteBytes(File("SF", "tick", "cu01.tk1"),
               TickFile(D(2024, 9, 4, 9, 30), {Tick(SecTime(9, 4, 9, 31, 5), 1, 4000, 10),
                                                Tick(SecTime(9, 4, 9, 32), 2, 0, 8),  // no price, falling volume
                                                Tick(SecTime(9, 4, 9, 33), 0, 4010, 15)}));
    Quote().volume = 15;
    int i = CDataAgent::Subscribe(cu, AGENT_TICKS, 0, intptr_t(Window()), AGENT_BY_WINDOW);
    ASSERT_GE(i, 0);
    auto t = Records<TICKREC>(i);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(+t[0].price, 4000);
    EXPECT_EQ(+t[1].price, 4000);
    EXPECT_EQ(+t[2].price, 4010);
    EXPECT_EQ(+t[0].volume, 10);
    EXPECT_EQ(+t[1].volume, 0);
    EXPECT_EQ(+t[2].volume, 5);
    EXPECT_EQ(+t[0].time, SecTime(9, 4, 9, 31, 5));
    const CDataAgent* a = GetDataAgent(i);
    // 10 bought, 0 sold, 5 neutral split in halves.
    EXPECT_FLOAT_EQ(a->buyVolume, 12.5f);
    EXPECT_FLOAT_EQ(a->sellVolume, 2.5f);
    EXPECT_DOUBLE_EQ(a->amountSum, 4000.0 * 10 + 4010.0 * 5);
    EXPECT_DOUBLE_EQ(a->volumeSum, 15);
    // The sum 4000 * 10 + 4010 * 5 is 60050; divided by the volume of 15 it is 4003.33, and the
    // factors 100 and 10 turn that into 40033.33.
    EXPECT_NEAR(double(a->GetAveragePrice(1)), 100.0 * (4000.0 * 10 + 4010.0 * 5) / 15 / 10, 1e-9);
    // Loading also sets the quote's range. The tick without a price does not pull the low down to
    // 0.
    EXPECT_EQ(+Quote().high, 4010);
    EXPECT_EQ(+Quote().low, 4000);
    EXPECT_EQ(recorded.ticks, 1);
    EXPECT_EQ(recorded.requester, a->serial);
}

// Follows live ticks through a reload: those the new file already covers must not appear twice,
// and those after it must not be lost. The running volume decides what is covered in this example,
// as the file reaches 18 and the second live trade ends at 22.
TEST_F(Series, LiveTicksBeyondTheFileSurviveAReload)
{
    const std::string tk1 = File("SF", "tick", "cu01.tk1");
    auto t0 = Tick(SecTime(9, 4, 9, 31), 1, 4000, 10), t1 = Tick(SecTime(9, 4, 9, 32), 1, 4010, 15);
    WriteBytes(tk1, TickFile(D(2024, 9, 4, 9, 30), {t0, t1}));
    Quote().last = 4010;
    // The quote's running volume starts at the file's last total, so the live trades continue from
    // it.
    Quote().volume = 15;
    HWND w = Window();
    int i = CDataAgent::Subscribe(cu, AGENT_TICKS, 0, intptr_t(w), AGENT_BY_WINDOW);
    ASSERT_EQ(Records<TICKREC>(i).size(), 2u);

    // Sends a trade as a feed would: the size in lastVolume and the running total raised by the
    // same amount. With 15 at the start, the trades of 3 and 4 bring the total to 18 and 22.
    auto trade = [&](int32_t price, float volume, uint16_t side) {
        Quote().last = price;
        Quote().lastVolume = volume;
        Quote().volume += volume;
        NotifyAgentsOfQuote(cu, Quote(), QUOTE_NEW_TRADE | side);
    };
    trade(4020, 3, QUOTE_AT_ASK);
    trade(4030, 4, QUOTE_AT_BID);
    auto t = Records<TICKREC>(i);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(+t[2].price, 4020);
    EXPECT_EQ(+t[2].side, 1);
    EXPECT_EQ(+t[3].side, 2);
    EXPECT_EQ(+t[3].volume, 4);
    // For a tick series, param counts the live ticks held beyond the file. It falls to 1 after the
    // reload below.
    EXPECT_EQ(GetDataAgent(i)->param, 2u);
    // Both file ticks are on side 1 and count as bought, 10 + 5; the live trade at the ask adds 3.
    // The trade at the bid is the whole sold volume.
    EXPECT_FLOAT_EQ(GetDataAgent(i)->buyVolume, 15 + 3);
    EXPECT_FLOAT_EQ(GetDataAgent(i)->sellVolume, 4);
    EXPECT_EQ(NoticesTo(w, AGENT_CHANGED), 2);
    // A series with live ticks is not the fresh series a new window asks for.
    int fresh = CDataAgent::Subscribe(cu, AGENT_TICKS, 0, intptr_t(Window()), AGENT_BY_WINDOW);
    EXPECT_NE(fresh, i);
    EXPECT_EQ(Records<TICKREC>(fresh).size(), 2u);

    // The download brought the first live trade: only the second stays.
    WriteBytes(tk1, TickFile(D(2024, 9, 4, 9, 30), {t0, t1, Tick(SecTime(9, 4, 9, 33), 1, 4020, 18)}));
    NotifyAgentsOfHistory(cu, AGENT_TICKS, 0, AGENT_RELOADED, 0);
    t = Records<TICKREC>(i);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(+t[2].price, 4020);
    // The trade now comes from the file, where its size is the difference of the totals, 18 - 15.
    EXPECT_EQ(+t[2].volume, 3);
    EXPECT_EQ(+t[3].price, 4030);
    EXPECT_EQ(+t[3].volume, 4);
    EXPECT_EQ(GetDataAgent(i)->param, 1u);
    EXPECT_EQ(NoticesTo(w, AGENT_RELOADED), 1);
}

// The series counts all its ticks while GetRecords hands out the last 50 of them. Of the prices
// 4000 to 4059 the first ten fall outside, so the list begins at 4010 although count is 60.
TEST_F(Series, TickListShowsTheLastFiftyAndMarketHoursGateTheMerge)
{
    std::vector<std::string> ticks;
    for (int k = 0; k < 60; ++k) ticks.push_back(Tick(SecTime(9, 4, 9, 31, k % 60), 0, 4000 + k, 10 + k));
    WriteBytes(File("SF", "tick", "cu01.nt2"), TickFile(D(2024, 9, 4, 9, 30), ticks));
    int i = CDataAgent::Subscribe(cu, AGENT_TICK_LIST, 0, intptr_t(Window()), AGENT_BY_WINDOW);
    auto t = Records<TICKREC>(i);
    ASSERT_EQ(t.size(), 50u);
    EXPECT_EQ(+t.front().price, 4010);
    EXPECT_EQ(+t.back().price, 4059);
    EXPECT_EQ(GetDataAgent(i)->count, 60);

    Quote().last = 4100;
    Quote().lastVolume = 2;
    Quote().volume = 100;
    sf->SetMarketTime(D(2024, 9, 4, 15, 0));  // closed: nothing merges
    // The merge is called directly to see its result. The session's end is exclusive: 15:00 is
    // refused and 14:59 accepted.
    EXPECT_FALSE(GetDataAgent(i)->MergeTickListTick(Quote(), QUOTE_NEW_TRADE));
    sf->SetMarketTime(D(2024, 9, 4, 14, 59));
    EXPECT_TRUE(GetDataAgent(i)->MergeTickListTick(Quote(), QUOTE_NEW_TRADE));
    EXPECT_EQ(GetDataAgent(i)->count, 61);
    // A trade flagged neither at the ask nor at the bid is stored with side 3.
    EXPECT_EQ(+Records<TICKREC>(i).back().side, 3);
}

// Loading leaves the series at the 22 points of the file even though the clock says 10:05; the
// padding happens when a quote arrives. The opening point plus 36 minutes, 09:30 to 10:05, then
// make 37 points.
TEST_F(Series, TrendIsPaddedToTheCurrentMinuteWithFlatPoints)
{
    // Points up to 09:50 (point 0 is the opening, point k the k-th minute).
    std::vector<Point> points;
    for (int k = 0; k <= 21; ++k) points.push_back({4000 + k, 10.0 * k, k == 0 ? 3990 : 0, 0, 0, 100.0 * k, 7, 4000});
    WriteBytes(File("SF", "trend", "cu01.tr4"), TrendFile(D(2024, 9, 4, 9, 30), 4000, points, 0, 5, 6));
    HWND w = Window();
    int i = CDataAgent::Subscribe(cu, AGENT_TREND, 0, intptr_t(w), AGENT_BY_WINDOW);
    auto p = Records<TRENDDATA>(i);
    ASSERT_EQ(p.size(), 22u);
    // Minute values that the file left out come from the price.
    EXPECT_EQ(+p[5].open, 4004);
    EXPECT_EQ(+p[5].high, 4005);
    EXPECT_EQ(+p[5].low, 4004);
    EXPECT_FLOAT_EQ(GetDataAgent(i)->buyVolume, 6);

    // 10:05: the minutes 09:51 to 10:04 repeat 09:50, then the new point.
    Quote().last = 4100;
    // The size goes to the bought side total, while the volume of the new point is the running
    // total of 500.
    Quote().lastVolume = 7;
    Quote().volume = 500;
    Quote().amount = 9000;
    NotifyAgentsOfQuote(cu, Quote(), QUOTE_NEW_TRADE | QUOTE_AT_ASK);
    p = Records<TRENDDATA>(i);
    ASSERT_EQ(p.size(), 37u);
    for (int k = 22; k <= 35; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(+p[k].price, 4021);
        EXPECT_EQ(+p[k].open, 4021);
        EXPECT_EQ(+p[k].high, 4021);
        EXPECT_EQ(+p[k].low, 4021);
        // Volumes in a trend are cumulative, so a minute without trades repeats 210 rather than
        // showing 0.
        EXPECT_EQ(+p[k].volume, 210);
        EXPECT_EQ(+p[k].openInterest, 7u);
    }
    EXPECT_EQ(+p[36].price, 4100);
    EXPECT_EQ(+p[36].open, 4100);
    EXPECT_EQ(+p[36].volume, 500);
    EXPECT_EQ(+p[36].amount, 9000);
    EXPECT_FLOAT_EQ(GetDataAgent(i)->buyVolume, 6 + 7);
    EXPECT_EQ(NoticesTo(w, AGENT_CHANGED), 1);

    // A later trade in the same minute moves the point, not the count.
    Quote().last = 4090;
    Quote().volume = 520;
    NotifyAgentsOfQuote(cu, Quote(), QUOTE_NEW_TRADE);
    p = Records<TRENDDATA>(i);
    ASSERT_EQ(p.size(), 37u);
    EXPECT_EQ(+p[36].price, 4090);
    // The high remains from the earlier trade at 4100 while the low follows the price down.
    EXPECT_EQ(+p[36].high, 4100);
    EXPECT_EQ(+p[36].low, 4090);
    EXPECT_EQ(+p[36].volume, 520);
    // The second trade of 7 has no side, so only the sum of both sides is checked: 5 and 6 from
    // the file, then 7 and 7.
    EXPECT_FLOAT_EQ(GetDataAgent(i)->buyVolume + GetDataAgent(i)->sellVolume, 5 + 6 + 7 + 7);
}

// The clock stands still, so the three quotes merge into the same minute. Their mean ignores
// volume: (4100 + 4200) / 2 = 4150, then 12900 / 3 = 4300. The 36 padded points at 4000 do not
// enter it, or the first mean would lie below 4100.
TEST_F(Series, AverageModeZeroIsThePlainMeanOfTheMergedPrices)
{
    Quote().prevClose = Quote().prevSettle = 4000;
    int i = CDataAgent::Subscribe(cu, AGENT_TREND, 0, intptr_t(Window()), AGENT_BY_WINDOW);
    ASSERT_EQ(Records<TRENDDATA>(i).size(), 0u);
    const int32_t prices[] = {4100, 4200, 4600};
    const int32_t means[] = {4100, 4150, 4300};
    for (int k = 0; k < 3; ++k) {
        Quote().last = prices[k];
        Quote().lastVolume = 1;
        Quote().volume = 10 + k;
        NotifyAgentsOfQuote(cu, Quote(), QUOTE_NEW_TRADE);
        auto p = Records<TRENDDATA>(i);
        ASSERT_EQ(p.size(), 37u);
        EXPECT_EQ(+p[36].average, means[k]);
        EXPECT_NEAR(double(GetDataAgent(i)->GetAveragePrice(1)), means[k], 1e-9);
    }
    // An empty series starts from the reference price.
    auto p = Records<TRENDDATA>(i);
    EXPECT_EQ(+p[0].price, 4000);
    EXPECT_EQ(+p[35].price, 4000);
    EXPECT_EQ(+p[35].volume, 0);
}

// The quote's reference is 3900 and the file's 3950, so the first point shows which of them fills
// a gap at the start. Later gaps take the point before them.
TEST_F(Series, TrendFileGapsAreFilledFromThePreviousPoint)
{
    Quote().prevClose = Quote().prevSettle = 3900;
    std::vector<Point> points = {{0, 0}, {4001, 5, 4000, 4002, 3999, 50, 3, 4001}, {0, 0}, {4003, 4}, {4004, 9}};
    points[3].amount = std::numeric_limits<double>::infinity();
    WriteBytes(File("SF", "trend", "cu01.tr4"), TrendFile(D(2024, 9, 4, 9, 30), 3950, points));
    int i = CDataAgent::Subscribe(cu, AGENT_TREND, 0, intptr_t(Window()), AGENT_BY_WINDOW);
    auto p = Records<TRENDDATA>(i);
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(+p[0].price, 3950);  // the file's reference price
    EXPECT_EQ(+p[0].volume, 0);
    EXPECT_EQ(+p[2].price, 4001);
    EXPECT_EQ(+p[2].volume, 5);
    // An empty minute is flat at the previous price, 4001; it does not copy the previous point's
    // open of 4000.
    EXPECT_EQ(+p[2].open, 4001);
    EXPECT_EQ(+p[3].volume, 5);   // a falling cumulative volume is held
    EXPECT_EQ(+p[3].amount, 50);  // a non-finite amount takes the previous one
    EXPECT_EQ(+p[3].open, 4001);  // the previous point's price
    EXPECT_EQ(+p[3].average, 4001);
    EXPECT_EQ(+p[4].open, 0);     // the last minute keeps its own values
}

// Trend points hold running totals and bars hold amounts per minute, so bar volumes are
// differences: 21 - 15 = 6, and for the amount 230 - 160 = 70. Point 0 is the auction and shares
// the first bar with point 1, which is why bar k otherwise comes from point k + 1.
TEST_F(Series, MinuteBarsMergeTheAuctionAndRepeatEmptyMinutes)
{
    SetClock(sf, D(2024, 9, 4, 16, 0), 1);  // closed: the whole day
    TRENDDATA p[3] = {};
    p[0].open = 3990, p[0].price = 4000, p[0].high = 4005, p[0].low = 3985, p[0].volume = 10, p[0].amount = 100;
    p[1].price = 4002, p[1].high = 4010, p[1].low = 3999, p[1].volume = 15, p[1].amount = 160, p[1].openInterest = 8;
    p[2].price = 4003, p[2].volume = 21, p[2].amount = 230;
    // The builder is not told the size of the buffer, so the caller has to provide room for
    // BAR_DAY_ROOM bars.
    std::vector<BARDATA> out(BAR_DAY_ROOM);
    ASSERT_EQ(BuildMinuteBarsFromTrend(cu, p, 3, out.data()), 240);
    EXPECT_EQ(+out[0].open, 3990);
    EXPECT_EQ(+out[0].close, 4002);
    EXPECT_EQ(+out[0].high, 4010);
    EXPECT_EQ(+out[0].low, 3985);
    EXPECT_EQ(+out[0].volume, 15);  // cumulative of the auction and the first minute
    EXPECT_EQ(+out[0].openInterest, 8u);
    // The point has no open of its own, so the bar opens at its own price of 4003 and not at the
    // previous close of 4002.
    EXPECT_EQ(+out[1].open, 4003);
    EXPECT_EQ(+out[1].volume, 6);
    EXPECT_EQ(+out[1].amount, 70);
    EXPECT_EQ(+out[2].open, 4003);
    EXPECT_EQ(+out[2].volume, 0);
    EXPECT_EQ(+out[239].close, 4003);
    // A bar carries the time its minute ends. The lunch break therefore shows as a step from 11:30
    // to 13:01.
    EXPECT_EQ(ShowPack(out[0].time), "2024-09-04 09:31");
    EXPECT_EQ(ShowPack(out[119].time), "2024-09-04 11:30");
    EXPECT_EQ(ShowPack(out[120].time), "2024-09-04 13:01");
    EXPECT_EQ(ShowPack(out[239].time), "2024-09-04 15:00");

    // Without an auction the first point is dropped; one point alone stays.
    p[0].open = 0;
    SetClock(sf, D(2024, 9, 4, 10, 5), 2);  // open: up to the current minute
    // The minute in progress counts: 09:30 to 10:05 gives 36 bars, the last one ending at 10:06.
    ASSERT_EQ(BuildMinuteBarsFromTrend(cu, p, 3, out.data()), 36);
    EXPECT_EQ(+out[0].close, 4002);
    EXPECT_EQ(+out[0].open, 4002);
    EXPECT_EQ(+out[1].close, 4003);
    ASSERT_EQ(BuildMinuteBarsFromTrend(cu, p, 1, out.data()), 36);
    // The single point is taken as it is, with its open still 0, and its price is repeated up to
    // the current minute. With no point at all there is nothing to repeat, and the result is 0
    // bars.
    EXPECT_EQ(+out[0].open, 0);
    EXPECT_EQ(+out[0].close, 4000);
    EXPECT_EQ(+out[35].close, 4000);
    EXPECT_EQ(BuildMinuteBarsFromTrend(cu, p, 0, out.data()), 0);
}

// Hours past 24 have to come out as real times on the next date, while the trading day stays that
// of the evening. The clock of 35:30 stands for 11:30 on the 5th.
TEST_F(Series, MinuteBarsCrossMidnightAndFoldNightHours)
{
    SetClock(nf, D(2024, 9, 4, 35, 30), 1);  // after the close of the session opened on the 4th
    TRENDDATA p[2] = {};
    p[0].price = p[1].price = 500;
    std::vector<BARDATA> out(BAR_DAY_ROOM);
    // 21:00 to 24:00: the bar of 23:59 ends at 00:00 of the next day.
    ASSERT_EQ(BuildMinuteBarsFromTrend(STKPTR(1, 0, 1), p, 2, out.data()), 180);
    EXPECT_EQ(ShowPack(out[0].time), "2024-09-04 21:01");
    EXPECT_EQ(ShowPack(out[179].time), "2024-09-05 00:00");
    // 21:00 to 23:00 and 33:00 to 34:00: the morning belongs to the 5th.
    ASSERT_EQ(BuildMinuteBarsFromTrend(STKPTR(1, 0, 0), p, 2, out.data()), 180);
    EXPECT_EQ(ShowPack(out[119].time), "2024-09-04 23:00");
    EXPECT_EQ(ShowPack(out[120].time), "2024-09-05 09:01");
    // Sessions that add up to more than a day are held to the buffer.
    SetClock(ld, D(2024, 9, 4, 12, 0), 1);
    // The sessions ask for 2880 bars; the result stops at BAR_DAY_ROOM instead of writing past the
    // buffer.
    ASSERT_EQ(BuildMinuteBarsFromTrend(STKPTR(2, 0, 0), p, 2, out.data()), BAR_DAY_ROOM);
}

// Three five-minute bars form a group, and a group never reaches into the next day. The first
// takes its open from the first bar, its close and time from the last, the extremes of all three,
// and the sums 1 + 2 + 3 = 6 and 10 + 20 + 30 = 60.
TEST_F(Series, FifteenMinuteSeriesGroupsTheFiveMinuteFileByTradingDay)
{
    SetInfoClientLink(&kRecordingLink);
    SetClock(sf, D(2024, 9, 4, 16, 0), 1);
    WriteBytes(File("SF", "min5", "cu01.mi2"),
               Bar(T(2024, 9, 2, 9, 35), 10, 9, 12, 8, 1, 10) + Bar(T(2024, 9, 2, 9, 40), 11, 10, 15, 9, 2, 20) +
                   Bar(T(2024, 9, 2, 9, 45), 12, 11, 13, 5, 3, 30) + Bar(T(2024, 9, 2, 9, 50), 13, 12, 13, 12, 4) +
                   Bar(T(2024, 9, 3, 9, 35), 14, 13, 14, 13, 5) + Bar(T(2024, 9, 3, 9, 40), 15, 14, 15, 14, 6) +
                   Bar(T(2024, 9, 3, 9, 45), 16, 15, 16, 15, 7));
    int i = CDataAgent::Subscribe(cu, AGENT_MINUTES, 15, intptr_t(Window()), AGENT_BY_WINDOW);
    auto b = Records<BARDATA>(i);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(ShowPack(b[0].time), "2024-09-02 09:45");
    EXPECT_EQ(+b[0].open, 9);
    EXPECT_EQ(+b[0].close, 12);
    EXPECT_EQ(+b[0].high, 15);
    EXPECT_EQ(+b[0].low, 5);
    EXPECT_EQ(+b[0].volume, 6);
    EXPECT_EQ(+b[0].amount, 60);
    // The day's last group closes early.
    EXPECT_EQ(ShowPack(b[1].time), "2024-09-02 09:50");
    EXPECT_EQ(+b[1].volume, 4);
    EXPECT_EQ(ShowPack(b[2].time), "2024-09-03 09:45");
    // The count starts anew on the 3rd: 5 + 6 + 7. Had the single bar left over from the 2nd been
    // carried along, this group would have closed at 09:40.
    EXPECT_EQ(+b[2].volume, 18);
    EXPECT_EQ(GetDataAgent(i)->historyCount, 3);
    // The newer bars of the file are asked for with the series' serial.
    ASSERT_EQ(recorded.bars.size(), 1u);
    const BarRequest& r = recorded.bars[0];
    // The request names the fifteen-minute cycle, although the bars are read from the five-minute
    // file.
    EXPECT_EQ(r.period, CYCLE_MIN15);
    EXPECT_EQ(r.minutes, 1);
    EXPECT_EQ(r.older, 0);
    EXPECT_EQ(r.index, 0);
    EXPECT_EQ(r.requester, GetDataAgent(i)->serial);
}

TEST_F(Series, AggregationGroupsByCycleAndTradingDay)
{
    // Shows each output bar as time/volume. The input volumes differ, so a sum tells which bars
    // were merged. The output needs no more room than the input, and the starting values -1 and 9
    // would show up if the call left count or complete unwritten.
    auto run = [](uint8_t cycle, int32_t n, const std::string& bytes, uint8_t market = 0) {
        std::vector<BARDATA> in(bytes.size() / 48), out(in.size());
        // Relies on BARDATA having the 48-byte layout that Bar writes.
        std::memcpy(static_cast<void*>(in.data()), bytes.data(), bytes.size());
        int32_t count = -1;
        uint8_t complete = 9;
        AggregateBars(cycle, n, in.data(), int32_t(in.size()), out.data(), &count, market, &complete);
        std::string shown;
        for (int32_t k = 0; k < count; ++k)
            shown += ShowPack(out[size_t(k)].time) + "/" + std::to_string(int(out[size_t(k)].volume)) + " ";
        return shown + "complete " + std::to_string(complete);
    };
    std::string minutes;
    for (int k = 1; k <= 7; ++k) minutes += Bar(T(2024, 9, 2, 9, 30 + k), 1, 1, 1, 1, k);
    // Volumes 1 to 7 group as 1 + 2 + 3 = 6, 4 + 5 + 6 = 15, and 7 alone. The short last group
    // still reports complete 1.
    EXPECT_EQ(run(CYCLE_MIN3, 1, minutes), "2024-09-02 09:33/6 2024-09-02 09:36/15 2024-09-02 09:37/7 complete 1");
    EXPECT_EQ(run(CYCLE_MINUTES, 7, minutes), "2024-09-02 09:37/28 complete 1");
    std::string fives = Bar(T(2024, 9, 2, 9, 35), 1, 1, 1, 1, 1) + Bar(T(2024, 9, 2, 9, 40), 1, 1, 1, 1, 2) +
                        Bar(T(2024, 9, 2, 9, 45), 1, 1, 1, 1, 4);
    // Ten minutes are built from five-minute bars, two to a group, whereas the seven minutes above
    // took seven one-minute bars.
    EXPECT_EQ(run(CYCLE_MINUTES, 10, fives), "2024-09-02 09:40/3 2024-09-02 09:45/4 complete 1");
    // Thirty minutes: six five-minute bars a group, the day's last group short.
    std::string halfHours;
    for (int k = 1; k <= 8; ++k) halfHours += Bar(T(2024, 9, 2, 9 + (30 + 5 * k) / 60, (30 + 5 * k) % 60), 1, 1, 1, 1, k);
    EXPECT_EQ(run(CYCLE_MIN30, 1, halfHours), "2024-09-02 10:00/21 2024-09-02 10:10/15 complete 1");
    std::string hours;
    for (int k = 10; k <= 13; ++k) hours += Bar(T(2024, 9, 2, k, 0), 1, 1, 1, 1, k);
    // Hour bars are paired within the day: 10 + 11 = 21 and 12 + 13 = 25.
    EXPECT_EQ(run(CYCLE_MIN120, 1, hours), "2024-09-02 11:00/21 2024-09-02 13:00/25 complete 1");
    // Compares the length of the two texts, not their content; equal lengths mean that both cycles
    // gave the same number of bars.
    EXPECT_EQ(run(CYCLE_MIN60, 1, hours).size(), run(CYCLE_MIN1, 1, hours).size());

    // 29 and 30 August 2024 are a Thursday and a Friday, and 2 September is the Monday after. The
    // week and the month change at the same place, so both cycles give 1 + 2 = 3 and 3 + 4 + 5 + 6
    // = 18.
    std::string days;
    const int d[] = {29, 30, 2, 3, 4, 5};
    for (int k = 0; k < 6; ++k) days += Bar(T(2024, k < 2 ? 8 : 9, d[k]), 1, 1, 1, 1, k + 1);
    EXPECT_EQ(run(CYCLE_WEEK, 1, days), "2024-08-30 00:00/3 2024-09-05 00:00/18 complete 1");
    EXPECT_EQ(run(CYCLE_MONTH, 1, days), "2024-08-30 00:00/3 2024-09-05 00:00/18 complete 1");
    // Six days in groups of four leave a group of two, reported as complete 0. That tells the
    // caller that a further day still belongs to the last bar; with groups of three the next day
    // starts a new one.
    EXPECT_EQ(run(CYCLE_DAYS, 4, days), "2024-09-03 00:00/10 2024-09-05 00:00/11 complete 0");
    EXPECT_EQ(run(CYCLE_DAYS, 3, days), "2024-09-02 00:00/6 2024-09-05 00:00/15 complete 1");

    // A night market: the morning after a night belongs to that night's day.
    std::string night = Bar(T(2024, 9, 2, 21, 5), 1, 1, 1, 1, 1) + Bar(T(2024, 9, 3, 9, 5), 1, 1, 1, 1, 2) +
                        Bar(T(2024, 9, 3, 21, 5), 1, 1, 1, 1, 4) + Bar(T(2024, 9, 4, 9, 5), 1, 1, 1, 1, 8);
    EXPECT_EQ(run(CYCLE_MIN30, 1, night, 1), "2024-09-03 09:05/3 2024-09-04 09:05/12 complete 1");
    // The same bars under a market without night hours are grouped by calendar date, so the
    // morning and the evening of the 3rd fall together: 2 + 4 = 6.
    EXPECT_EQ(run(CYCLE_MIN30, 1, night, 0), "2024-09-02 21:05/1 2024-09-03 21:05/6 2024-09-04 09:05/8 complete 1");
}

// Today is Wednesday the 4th. The stored bar of Monday the 2nd belongs to the same week and the
// one of 30 August to the week before, so the quote extends the second weekly bar and leaves the
// first alone.
TEST_F(Series, TodaysQuoteMergesIntoTheOpenWeekOrNDayBar)
{
    WriteBytes(File("SF", "trend", "cu01.tr4"), TrendFile(D(2024, 9, 4, 9, 30), 3990, {{3995, 5}, {3996, 6}}));
    const std::string day = File("SF", "day", "cu01.da2");
    WriteBytes(day, Bar(T(2024, 8, 30), 3900, 3880, 3950, 3850, 100, 1000) +
                        Bar(T(2024, 9, 2), 3990, 3900, 4000, 3890, 200, 2000));
    STKREAL& q = Quote();
    q.open = 3995, q.high = 4100, q.low = 3980, q.last = 4050, q.volume = 300, q.amount = 3000, q.openInterest = 77;
    HWND w = Window();
    int week = CDataAgent::Subscribe(cu, AGENT_WEEKS, 1, intptr_t(w), AGENT_BY_WINDOW);
    int days = CDataAgent::Subscribe(cu, AGENT_DAYS, 1, intptr_t(w), AGENT_BY_WINDOW);
    int three = CDataAgent::Subscribe(cu, AGENT_DAYS, 3, intptr_t(w), AGENT_BY_WINDOW);
    // The weekly and the daily series are derived from one shared parent.
    EXPECT_EQ(GetDataAgent(week)->parent, GetDataAgent(days)->parent);

    auto b = Records<BARDATA>(week);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(ShowPack(b[1].time), "2024-09-04 00:00");
    // Open comes from Monday and close from the quote; the high is the larger of 4000 and 4100,
    // the low the smaller of 3890 and 3980, and the volume 200 + 300.
    EXPECT_EQ(+b[1].open, 3900);
    EXPECT_EQ(+b[1].high, 4100);
    EXPECT_EQ(+b[1].low, 3890);
    EXPECT_EQ(+b[1].close, 4050);
    EXPECT_EQ(+b[1].volume, 500);
    EXPECT_EQ(+b[1].amount, 5000);
    EXPECT_EQ(+b[1].openInterest, 77u);
    b = Records<BARDATA>(days);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(ShowPack(b[2].time), "2024-09-04 00:00");
    EXPECT_EQ(+b[2].volume, 300);
    EXPECT_EQ(+b[2].open, 3995);
    // Two days of three so far: today joins them.
    b = Records<BARDATA>(three);
    ASSERT_EQ(b.size(), 1u);
    // 100 + 200 from the file and 300 from the quote, opening with the bar of 30 August.
    EXPECT_EQ(+b[0].volume, 600);
    EXPECT_EQ(+b[0].open, 3880);

    // Every quote rebuilds today's part from the history's own values.
    q.high = 4200, q.volume = 350, q.last = 4150, q.lastVolume = 50;
    NotifyAgentsOfQuote(cu, q, QUOTE_NEW_TRADE);
    // The same quote is sent twice to show that nothing adds up: the week stays at 200 + 350 =
    // 550.
    NotifyAgentsOfQuote(cu, q, QUOTE_NEW_TRADE);
    b = Records<BARDATA>(week);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(+b[1].high, 4200);
    EXPECT_EQ(+b[1].volume, 550);
    // Three series in one window, each told of both quotes.
    EXPECT_GE(NoticesTo(w, AGENT_CHANGED), 6);

    // After a complete group of three days today opens a new bar.
    WriteBytes(day, Bar(T(2024, 8, 29), 3800, 3800, 3800, 3800, 50) + Bar(T(2024, 8, 30), 3900, 3880, 3950, 3850, 100) +
                        Bar(T(2024, 9, 2), 3990, 3900, 4000, 3890, 200));
    // The notice names the one-day series, yet the three-day series derived from the same day bars
    // is rebuilt as well.
    NotifyAgentsOfHistory(cu, AGENT_DAYS, 1, AGENT_RELOADED, 0);
    b = Records<BARDATA>(three);
    ASSERT_EQ(b.size(), 2u);
    // The two equal volumes have different sources: 50 + 100 + 200 from the file, and 350 from
    // today's quote.
    EXPECT_EQ(+b[0].volume, 350);
    EXPECT_EQ(+b[1].volume, 350);
    EXPECT_EQ(ShowPack(b[1].time), "2024-09-04 00:00");
}

// Four records leave two bars. The second repeats the date of the first and the third goes back to
// the 1st, so both are dropped; dates in the result only rise. The quote is empty here, so no bar
// of today follows.
TEST_F(Series, DayBarsLoseTheirTimeAndKeepTheFirstBarOfADate)
{
    SetClock(sf, D(2024, 9, 4, 16, 0), 1);
    WriteBytes(File("SF", "day", "cu01.da2"), Bar(T(2024, 9, 2, 10, 30), 1, 1, 1, 1, 1) +
                                                  Bar(T(2024, 9, 2), 2, 2, 2, 2, 2) + Bar(T(2024, 9, 1), 3, 3, 3, 3, 3) +
                                                  Bar(T(2024, 9, 3, 15, 0), int32_t(0x80000000), 4, 4, 4, 4));
    int i = CDataAgent::Subscribe(cu, AGENT_DAYS, 1, intptr_t(Window()), AGENT_BY_WINDOW);
    auto b = Records<BARDATA>(i);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(ShowPack(b[0].time), "2024-09-02 00:00");
    EXPECT_EQ(+b[0].close, 1);
    EXPECT_EQ(ShowPack(b[1].time), "2024-09-03 00:00");
    EXPECT_EQ(+b[1].close, 0);  // no value
    EXPECT_EQ(GetDataAgent(i)->historyCount, 2);
}

// One-minute history and today's trend form a single series: three bars of yesterday, then the 36
// minutes from 09:31 to 10:06. The trend file ends after ten points, and the minutes after it are
// filled up to the clock.
TEST_F(Series, MinuteSeriesFollowTheLiveTrend)
{
    WriteBytes(File("SF", "min1", "cu01.m12"), Bar(T(2024, 9, 3, 14, 58), 1, 1, 1, 1, 1) +
                                                   Bar(T(2024, 9, 3, 14, 59), 1, 1, 1, 1, 1) +
                                                   Bar(T(2024, 9, 3, 15, 0), 1, 1, 1, 1, 1));
    WriteBytes(File("SF", "min60", "cu01.hr2"), Bar(T(2024, 9, 3, 15, 0), 1, 1, 1, 1, 1));
    std::vector<Point> points;
    for (int k = 0; k < 10; ++k) points.push_back({4000 + k, 10.0 * k});
    WriteBytes(File("SF", "trend", "cu01.tr4"), TrendFile(D(2024, 9, 4, 9, 30), 4000, points));
    HWND w = Window();
    int i = CDataAgent::Subscribe(cu, AGENT_MINUTES, 1, intptr_t(w), AGENT_BY_WINDOW);
    auto b = Records<BARDATA>(i);
    ASSERT_EQ(b.size(), 3u + 36u);
    EXPECT_EQ(GetDataAgent(i)->historyCount, 3);
    EXPECT_EQ(ShowPack(b[3].time), "2024-09-04 09:31");
    EXPECT_EQ(ShowPack(b[38].time), "2024-09-04 10:06");

    STKREAL& q = Quote();
    q.last = 4500, q.volume = 200, q.lastVolume = 3;
    NotifyAgentsOfQuote(cu, q, QUOTE_NEW_TRADE);
    b = Records<BARDATA>(i);
    ASSERT_EQ(b.size(), 39u);
    EXPECT_EQ(+b[38].close, 4500);
    // The quote changes the bar of the current minute, and the window hears of it once although
    // the trend beneath the series changed too.
    EXPECT_EQ(NoticesTo(w, AGENT_CHANGED), 1);

    // Moving the clock one minute makes the next quote open a new bar. Its volume is the rise of
    // the running total, 210 - 200.
    sf->SetMarketTime(D(2024, 9, 4, 10, 6));
    q.last = 4510, q.volume = 210;
    NotifyAgentsOfQuote(cu, q, QUOTE_NEW_TRADE);
    b = Records<BARDATA>(i);
    ASSERT_EQ(b.size(), 40u);
    EXPECT_EQ(+b[39].close, 4510);
    EXPECT_EQ(+b[39].volume, 10);

    // The switches take effect at the next notice, hence the repeated quote. History alone is the
    // three stored bars; halving leaves 20 of 40.
    BarsHistoryOnly = true;
    NotifyAgentsOfQuote(cu, q, QUOTE_NEW_TRADE);
    EXPECT_EQ(GetDataAgent(i)->count, 3);
    BarsHistoryOnly = false;
    BarsCountHalved = true;
    NotifyAgentsOfQuote(cu, q, QUOTE_NEW_TRADE);
    EXPECT_EQ(GetDataAgent(i)->count, 20);
    BarsCountHalved = false;

    // Today's minutes only: five-minute bars lose their history, hours do not.
    Cfg("defui.ini", "[UI]\nTodayMinOnly=1\n");
    int five = CDataAgent::Subscribe(cu, AGENT_MINUTES, 5, intptr_t(w), AGENT_BY_WINDOW);
    int hour = CDataAgent::Subscribe(cu, AGENT_MINUTES, 60, intptr_t(w), AGENT_BY_WINDOW);
    EXPECT_EQ(GetDataAgent(five)->historyCount, 0);
    // Seven full groups and one of the two minutes left over.
    EXPECT_EQ(GetDataAgent(five)->count, 8);  // 37 minutes in groups of 5
    EXPECT_EQ(GetDataAgent(hour)->historyCount, 1);
    // One stored hour bar and one for today's 37 minutes.
    EXPECT_EQ(GetDataAgent(hour)->count, 2);
}

// The sessions last 2880 minutes and the file holds 1600 points, so the limit on the trend buffer
// has to hold both on the first load and on the reload after a download.
TEST_F(Series, TrendsOfOverlongSessionsStayWithinTheDayBuffer)
{
    SetInfoClientLink(&kRecordingLink);
    SetClock(ld, D(2024, 9, 4, 12, 0), 0);  // before the first status: the whole day
    std::vector<Point> points(1600, Point{500, 1});
    WriteBytes(File("LD", "trend", "w1.tr4"), TrendFile(D(2024, 9, 4, 0, 0), 500, points));
    int i = CDataAgent::Subscribe(STKPTR(2, 0, 0), AGENT_TREND, 0, intptr_t(Window()), AGENT_BY_WINDOW);
    EXPECT_EQ(GetDataAgent(i)->count, TREND_DAY_ROOM);
    EXPECT_EQ(recorded.trend, 1);
    // A saved download is read without asking again.
    NotifyAgentsOfHistory(STKPTR(2, 0, 0), AGENT_TREND, 0, AGENT_RELOADED, 0);
    EXPECT_EQ(recorded.trend, 1);
    EXPECT_EQ(GetDataAgent(i)->count, TREND_DAY_ROOM);
}
