// The price-volume page's distribution: bars per price in price order with
// their sides, the trade natures from volume and open-interest change, the
// 64-bit day totals and the volume unit of 0.
#include "trend_fixture.h"

#include "foundation/mem_heap.h"
#include "platform/windows/msgbox.h"
#include "trendchart/distribute_price.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace trend_fixture;

namespace {

// Fields without a parameter stay zero through `t{}`. Leaving out openInterest gives 0, which
// against the fixture's previous 1000 is a change of -1000, so tests that check natures must pass
// it.
TICKREC Tick(int32_t price, double volume, uint8_t side, uint32_t openInterest = 0)
{
    TICKREC t{};
    t.side = side;
    t.price = price;
    t.volume = volume;
    t.openInterest = openInterest;
    return t;
}

class Distribution : public TrendTree {
protected:
    void SetUp() override
    {
        TrendTree::SetUp();
        cu = Stock("cu2409", 1);
        Quote(cu).prevSettle = 3500;
        // The first tick has no tick before it, so its change in open interest is taken from this
        // 1000.
        Quote(cu).prevOpenInterest = 1000;
    }
    void Run(CDistributePrice& d, const std::vector<TICKREC>& ticks)
    {
        // ASSERT_TRUE returns from Run only: when SetTicks fails, Compute is skipped but the
        // calling test goes on to its own checks.
        ASSERT_TRUE(d.SetTicks(ticks.data(), int32_t(ticks.size()), Attr(cu)));
        d.Compute(Attr(cu));
    }
    // Collects all twelve natures, so that comparing with a zero-filled array also catches volume
    // booked under a nature the test didn't expect.
    std::array<uint64_t, 12> Natures(const CDistributePrice& d)
    {
        std::array<uint64_t, 12> n{};
        for (int32_t i = 0; i < 12; ++i) n[size_t(i)] = d.GetNatureVolume(i);
        return n;
    }
    STKPTR cu;
};

TEST_F(Distribution, BarsHoldBothSidesHighestPriceFirst)
{
    CDistributePrice d;
    Run(d, {Tick(3500, 2, 1), Tick(3500, 3, 1), Tick(3500, 4, 2), Tick(3501, 1, 2), Tick(3499, 7, 0), Tick(3501, 2, 1)});
    const std::vector<PriceBar>& bars = d.GetBars();
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_EQ(bars[0].price, 3501);
    EXPECT_EQ(bars[1].price, 3500);
    EXPECT_EQ(bars[2].price, 3499);
    EXPECT_EQ(bars[1].buyVolume, 5u);
    EXPECT_EQ(bars[1].sellVolume, 4u);
    EXPECT_EQ(bars[0].buyVolume, 2u);
    EXPECT_EQ(bars[0].sellVolume, 1u);
    // A tick without a side: half on each, truncated.
    EXPECT_EQ(bars[2].buyVolume, 3u);
    EXPECT_EQ(bars[2].sellVolume, 3u);
    // The three bars lie above, at and below 3500, the previous settlement set in SetUp.
    EXPECT_EQ((std::vector<uint8_t>{bars[0].relation, bars[1].relation, bars[2].relation}),
              (std::vector<uint8_t>{1, 2, 3}));
    uint64_t largest = 0;
    // A bar's size is both sides together: 5 + 4 at 3500.
    d.GetMaxBarVolume(&largest);
    EXPECT_EQ(largest, 9u);
    // The total keeps the sideless tick's full 7 (2+3+4+1+7+2), although its bar holds only 3 + 3.
    EXPECT_EQ(d.GetTotalVolume(), 19u);

    // A price between two bars goes between them; a return to an older price
    // finds its bar.
    Run(d, {Tick(3500, 1, 1), Tick(3498, 1, 1), Tick(3499, 1, 1), Tick(3500, 1, 2), Tick(3498, 1, 2)});
    ASSERT_EQ(d.GetBars().size(), 3u);
    EXPECT_EQ((std::vector<int32_t>{d.GetBars()[0].price, d.GetBars()[1].price, d.GetBars()[2].price}),
              (std::vector<int32_t>{3500, 3499, 3498}));
    EXPECT_EQ(d.GetBars()[0].sellVolume, 1u);
    EXPECT_EQ(d.GetBars()[2].sellVolume, 1u);
}

TEST_F(Distribution, NatureFollowsVolumeAndOpenInterestChange)
{
    // The first tick compares with the previous day's open interest (1000).
    struct Case {
        double volume;
        int32_t change;
        uint8_t side;
        // Pairs of nature and volume; natures not listed must be zero. The exchange part is the
        // volume less the size of the change, 10 - 4 = 6, and stops at 0 when the change is
        // larger, as with 3 and -5. Without a side both figures are halved: 5 and 5, 3 and 3.
        std::vector<std::pair<int32_t, uint64_t>> expected;
    };
    const std::vector<Case> cases{
        {10, +10, 1, {{NATURE_BOTH_OPEN, 10}}},
        {10, -10, 2, {{NATURE_BOTH_CLOSE, 10}}},
        {10, 0, 1, {{NATURE_LONG_EXCHANGE, 10}}},
        {7, 0, 0, {{NATURE_LONG_EXCHANGE, 3}, {NATURE_SHORT_EXCHANGE, 3}}},
        {10, +4, 2, {{NATURE_SHORT_OPEN, 10}, {NATURE_EXCHANGE_PART + 1, 6}}},
        {10, +4, 1, {{NATURE_LONG_OPEN, 10}, {NATURE_EXCHANGE_PART + 0, 6}}},
        {3, -5, 1, {{NATURE_SHORT_CLOSE, 3}, {NATURE_EXCHANGE_PART + 2, 0}}},
        {10, -4, 2, {{NATURE_LONG_CLOSE, 10}, {NATURE_EXCHANGE_PART + 3, 6}}},
        {10, +4, 0, {{NATURE_LONG_OPEN, 5}, {NATURE_SHORT_OPEN, 5}, {NATURE_EXCHANGE_PART, 3}, {NATURE_EXCHANGE_PART + 1, 3}}},
    };
    for (const Case& c : cases) {
        CDistributePrice d;
        Run(d, {Tick(3500, c.volume, c.side, uint32_t(1000 + c.change))});
        std::array<uint64_t, 12> expected{};
        for (auto [n, v] : c.expected) expected[size_t(n)] = v;
        EXPECT_EQ(Natures(d), expected) << c.volume << " " << c.change << " side " << int(c.side);
    }
}

TEST_F(Distribution, OpenInterestBecomesChangesFromTickToTick)
{
    CDistributePrice d;
    // Changes +10 (against the day before), +4, 0.
    Run(d, {Tick(3500, 10, 1, 1010), Tick(3500, 10, 2, 1014), Tick(3500, 10, 1, 1014)});
    // The first change equals the volume, so both sides open. The second, 1014 - 1010 = 4, is a
    // short open of 10 with 10 - 4 = 6 in its exchange part. The third is 0 on side 1, a long
    // exchange.
    std::array<uint64_t, 12> expected{};
    expected[NATURE_BOTH_OPEN] = 10;
    expected[NATURE_SHORT_OPEN] = 10;
    expected[NATURE_EXCHANGE_PART + 1] = 6;
    expected[NATURE_LONG_EXCHANGE] = 10;
    EXPECT_EQ(Natures(d), expected);

    // Compute works on a fresh copy each time: the same ticks give the same.
    Run(d, {Tick(3500, 10, 1, 1010), Tick(3500, 10, 2, 1014), Tick(3500, 10, 1, 1014)});
    EXPECT_EQ(Natures(d), expected);
}

TEST_F(Distribution, DayPastTwoToTheThirtyTwoSumsExactly)
{
    CDistributePrice d;
    // The sum 3000000007 is beyond a signed 32-bit integer, and its final 7 would be lost in a
    // float. Open interest stays at the previous day's 1000, so the whole volume falls under one
    // nature.
    Run(d, {Tick(3500, 1e9, 1, 1000), Tick(3500, 1e9, 1, 1000), Tick(3501, 1e9 + 7, 1, 1000)});
    EXPECT_EQ(d.GetTotalVolume(), 3000000007ull);
    EXPECT_EQ(d.GetNatureVolume(NATURE_LONG_EXCHANGE), 3000000007ull);
    EXPECT_EQ(d.GetBars()[1].buyVolume, 2000000000ull);
    uint64_t largest = 0;
    d.GetMaxBarVolume(&largest);
    EXPECT_EQ(largest, 2000000000ull);
}

TEST_F(Distribution, VolumeUnitOfZeroCountsAsOne)
{
    // The unit is changed in the stock's own record, so it has to be set back at the end.
    STKINFO* info = const_cast<STKINFO*>(GetStockInfo(cu));
    ASSERT_NE(info, nullptr);
    info->volumeUnit = 0;
    CDistributePrice d;
    Run(d, {Tick(3500, 10, 2, 1004)});
    EXPECT_EQ(d.GetNatureVolume(NATURE_SHORT_OPEN), 10u);
    EXPECT_EQ(d.GetNatureVolume(NATURE_EXCHANGE_PART + 1), 6u);

    // A unit of 5: a change of 10 is 2 lots, the volume 10 is 2 lots too.
    info->volumeUnit = 5;
    Run(d, {Tick(3500, 10, 2, 1010)});
    // The unit serves to compare change with volume; the volume reported stays 10, not 2 lots.
    EXPECT_EQ(d.GetNatureVolume(NATURE_BOTH_OPEN), 10u);
    info->volumeUnit = 1;
}

TEST_F(Distribution, FailedCopyLeavesThePreviousResult)
{
    CDistributePrice d;
    Run(d, {Tick(3500, 10, 1, 1000)});
    std::vector<std::string> boxes;
    SetMessageBoxAnswerer([&](const MessageBoxCall& c) {
        boxes.push_back(c.caption + "|" + c.text);
        return IDOK;
    });
    // Refuses only the request for 266 ticks, the size SetTicks asks for when given 200; requests
    // of other sizes still succeed.
    SetHeapRefusal([](int32_t n) { return n == 266 * int32_t(sizeof(TICKREC)); });  // 200 x 133 %
    std::vector<TICKREC> many(200, Tick(3600, 5, 2, 1000));
    EXPECT_FALSE(d.SetTicks(many.data(), 200, Attr(cu)));
    // The refusal ends before Compute, which needs memory for its own working copy.
    SetHeapRefusal(nullptr);
    // Replaces the answerer that holds a reference to the local `boxes`, and makes a box shown
    // during Compute fail the test.
    testing_support::FailOnMessageBox();
    d.Compute(Attr(cu));
    EXPECT_EQ(boxes, (std::vector<std::string>{"错误|内存不足，图形无法显示。"}));
    // Compute ran on the ticks of the earlier successful SetTicks: one bar at 3500 with 10,
    // nothing of the 200 ticks at 3600.
    ASSERT_EQ(d.GetBars().size(), 1u);
    EXPECT_EQ(d.GetBars()[0].price, 3500);
    EXPECT_EQ(d.GetTotalVolume(), 10u);
}

}  // namespace
