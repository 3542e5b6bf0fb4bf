// The trading panel's book as the main window reads it: emptied at once,
// the price words against a live quote, and the UI mode from the user's
// trading settings.
#include "foundation/user_folder.h"
#include "marketdata/market_data.h"
#include "test_support.h"
#include "trading/trade_book.h"
#include "trading/trade_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace testing_support;

namespace {

InvestorPosition_Lite Position(const char* code, char direction, int32_t volume, double openPrice)
{
    InvestorPosition_Lite p{};
    std::strncpy(p.code, code, sizeof p.code - 1);
    p.direction = direction;
    p.hedge = '1';
    p.part = 2;
    p.volume = volume;
    p.frozen = 1;
    p.openPrice = openPrice;
    return p;
}

CVemoOrderField Order(const char* code, char offset, int32_t volume, int32_t traded, double price, char status = '3')
{
    CVemoOrderField o{};
    std::strncpy(o.code, code, sizeof o.code - 1);
    std::memcpy(o.exchange, "SHFE", 4);
    o.offset = offset;
    o.direction = '1';
    o.volume = volume;
    o.traded = traded;
    o.price = price;
    o.status = status;
    o.request = status == '4' ? '4' : '3';  // '4' refused
    return o;
}

class Book : public ::testing::Test {
protected:
    void TearDown() override { book.Clear(); }
    TradeBook& book = TradeBook::Instance();
};

}  // namespace

TEST_F(Book, ClearingEmptiesTheBookAndForgetsTheAccount)
{
    book.account = "A1";
    for (const InvestorPosition_Lite& p : {Position("cu2409", '2', 2, 71.0), Position("al2409", '3', 5, 19.0)})
        ASSERT_GE(AddPosition(p), 0);
    CVemoInstrumentField cu{};
    std::strcpy(cu.code, "cu2409");
    book.instruments = {cu};
    for (const CVemoOrderField& o : {Order("cu2409", '1', 3, 1, 71.5), Order("ag2409", '0', 1, 0, 1)})
        ASSERT_GE(AddOrder(book.orders, o), 0);
    book.Clear();
    EXPECT_EQ(Positions->GetCount(), 0);
    EXPECT_EQ(book.orders.GetCount(), 0);
    EXPECT_TRUE(book.instruments.empty());
    EXPECT_TRUE(book.account.empty());
}

TEST_F(Book, PriceWordsAgainstTheQuote)
{
    STKREAL q{};
    q.last = 100;
    q.bids[0].price = 99;
    q.asks[0].price = 101;
    q.high = 120;
    q.low = 80;
    // The words in the panels' list order.
    EXPECT_EQ(PriceWordIndex("对手价"), 0);
    EXPECT_EQ(PriceWordIndex("跌停价"), 4);
    EXPECT_EQ(PriceWordIndex("最新价"), 2);
    EXPECT_EQ(PriceWordIndex("12.5"), -1);
    EXPECT_EQ(PriceWordIndex("对手价 "), -1);
    EXPECT_EQ(PriceWordIndex(nullptr), -1);
    EXPECT_EQ(ResolvePriceWord(0, q, true), 101);  // the other side's best
    EXPECT_EQ(ResolvePriceWord(0, q, false), 99);
    EXPECT_EQ(ResolvePriceWord(1, q, true), 99);  // our side's best
    EXPECT_EQ(ResolvePriceWord(1, q, false), 101);
    EXPECT_EQ(ResolvePriceWord(2, q, true), 100);
    // The limits come from the record's limit fields, not the day's extremes.
    EXPECT_EQ(ResolvePriceWord(3, q, true), 0);
    EXPECT_EQ(ResolvePriceWord(4, q, true), 0);
    const int32_t up = 130, down = 70;
    std::memcpy(q.field24, &up, 4);
    std::memcpy(q.field24 + 4, &down, 4);
    EXPECT_EQ(ResolvePriceWord(3, q, false), 130);
    EXPECT_EQ(ResolvePriceWord(4, q, true), 70);
}
