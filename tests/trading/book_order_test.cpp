// The sort orders of the book: positions, trades with and without the night
// session first, transfers, contracts by handle and orders by reference.
#include "foundation/startup_env.h"
#include "marketdata/stkptr.h"
#include "trading/book_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Only the time and the trade id are set; the rest is zero, so those two decide the order.
Trade_Lite Trade(const char* time, const char* tradeId)
{
    Trade_Lite t{};
    std::snprintf(t.time, sizeof t.time, "%s", time);
    std::snprintf(t.tradeId, sizeof t.tradeId, "%s", tradeId);
    return t;
}

// The vector is taken by value, so the caller's list keeps its order for the next case. The sort
// is stable: trades that compare equal would stay in input order.
std::vector<std::string> SortedTimes(std::vector<Trade_Lite> trades)
{
    std::stable_sort(trades.begin(), trades.end(),
                     [](const Trade_Lite& a, const Trade_Lite& b) { return CompareTrades(a, b) < 0; });
    std::vector<std::string> out;
    for (const Trade_Lite& t : trades) out.push_back(std::string(t.time) + "/" + t.tradeId);
    return out;
}

struct NightSettings {
    // The initialisers save the two globals before the body overwrites them. In the body the names
    // mean the parameters, in the destructor the saved members.
    NightSettings(bool resort, int32_t begin) : resort(ResortTrade), begin(BeginMinute)
    {
        ResortTrade = resort;
        BeginMinute = begin;
    }
    ~NightSettings()
    {
        ResortTrade = resort;
        BeginMinute = begin;
    }
    bool resort;
    int32_t begin;
};

}  // namespace

TEST(BookOrder, TradesOfOneTradingDayNightSessionFirstWhenResorted)
{
    // Two trades share 21:05:00 and are given with "12" before "9x". The expected 9x, 12 shows ids
    // ordered by their leading number, 9 before 12; as text "12" would come first.
    const std::vector<Trade_Lite> trades = {Trade("09:10:00", "7"), Trade("00:30:05", "3"), Trade("21:05:00", "12"),
                                            Trade("21:05:00", "9x"), Trade("19:59:59", "1")};
    {
        // Minute 1200 is 20:00. 21:05 is minute 1265 and moves to the front; 19:59:59 is minute
        // 1199, just below the limit, and stays last.
        NightSettings night(true, 1200);
        EXPECT_EQ(SortedTimes(trades), (std::vector<std::string>{"21:05:00/9x", "21:05:00/12", "00:30:05/3",
                                                                 "09:10:00/7", "19:59:59/1"}));
    }
    {
        NightSettings night(false, 1200);
        EXPECT_EQ(SortedTimes(trades), (std::vector<std::string>{"00:30:05/3", "09:10:00/7", "19:59:59/1",
                                                                 "21:05:00/9x", "21:05:00/12"}));
    }
    {
        // Night trading from 21:00: a 20:30 trade is the evening's, not the night's.
        NightSettings night(true, 1260);
        // 21:05 is minute 1265, at or past 1260, and goes first; 20:30 is minute 1230 and keeps
        // its place in the day.
        EXPECT_EQ(SortedTimes({Trade("21:05:00", "1"), Trade("20:30:00", "2")}),
                  (std::vector<std::string>{"21:05:00/1", "20:30:00/2"}));
    }
}

TEST(BookOrder, PositionsByCodeIgnoringCaseThenDirectionThenPart)
{
    auto position = [](const char* code, char direction, char part, char hedge) {
        InvestorPosition_Lite p{};
        std::snprintf(p.code, sizeof p.code, "%s", code);
        p.direction = direction;
        p.part = part;
        p.hedge = hedge;
        return p;
    };
    EXPECT_LT(ComparePositions(position("CU1503", '3', 0, '1'), position("m1501", '2', 0, '1')), 0);
    // The codes differ only in case and count as equal, so direction '2' before '3' decides,
    // although part 2 is above part 0.
    EXPECT_LT(ComparePositions(position("m1501", '2', 2, '1'), position("M1501", '3', 0, '1')), 0);
    EXPECT_LT(ComparePositions(position("m1501", '2', 1, '1'), position("m1501", '2', 2, '1')), 0);
    // The hedge differs, '1' against '3', and the result is still 0: it takes no part in the
    // order.
    EXPECT_EQ(ComparePositions(position("m1501", '2', 1, '1'), position("M1501", '2', 1, '3')), 0);

    CVemoTransferDetailField a{}, b{};
    std::snprintf(a.time, sizeof a.time, "09:30:00");
    std::snprintf(b.time, sizeof b.time, "10:00:00");
    EXPECT_LT(CompareTransfers(a, b), 0);
    EXPECT_EQ(CompareTransfers(a, a), 0);
}

TEST(BookOrder, ContractsByHandleAndOrdersByReference)
{
    STKPTR a, b;
    a.market = b.market = 1;
    a.type = b.type = 2;
    a.index = 5;
    b.index = 9;
    EXPECT_LT(CompareContractsByHandle(a, b), 0);
    EXPECT_EQ(CompareContractsByHandle(a, a), 0);
    b.market = 0;
    // The market outranks the index: a has the lower index, 5 against 9, but market 1 against 0.
    EXPECT_EQ(CompareContractsByHandle(a, b), 1);
    // The result is the difference of the leading numbers: 12 - 3 = 9 with the spaces skipped, and
    // 7 - 0 = 7, since "x" has no digits and counts as 0.
    EXPECT_EQ(CompareOrdersByRef("  12", "3"), 9);
    EXPECT_EQ(CompareOrdersByRef("7abc", "x"), 7);
}
