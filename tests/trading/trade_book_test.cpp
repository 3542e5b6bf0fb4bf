// The trading panel's book as the charts and the main window read it: the
// marks of one contract within the rooms given, the price words against a
// live quote, and the UI mode from the user's trading settings.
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

TradePosition Position(const char* account, const char* code, char direction, int32_t volume, int32_t price)
{
    TradePosition p;
    std::strncpy(p.account, account, sizeof p.account - 1);
    std::strncpy(p.code, code, sizeof p.code - 1);
    std::memset(p.head, 'h', sizeof p.head);
    p.direction = direction;
    p.volume = volume;
    p.price = price;
    p.multiplier = 10;
    return p;
}

WorkingOrder Order(const char* account, const char* code, char offset, int32_t volume, int32_t price)
{
    WorkingOrder o;
    std::strncpy(o.account, account, sizeof o.account - 1);
    std::strncpy(o.code, code, sizeof o.code - 1);
    o.offset = offset;
    o.volume = volume;
    o.price = price;
    return o;
}

class Book : public ::testing::Test {
protected:
    void TearDown() override { book.Clear(); }
    TradeBook& book = TradeBook::Instance();
};

}  // namespace

TEST_F(Book, MarksOfOneContractWithinTheRoomsAndNothingBeyond)
{
    book.positions = {Position("A1", "cu2409", '0', 2, 71000), Position("A2", "cu2409", '1', 1, 70000),
                      Position("A1", "al2409", '0', 5, 19000), Position("A1", "CU409", '1', 3, 72000),
                      Position("A1", "cu2409", '0', 0, 1)};
    book.orders = {Order("A1", "cu2409", '1', 1, 71500), Order("A1", "ag2409", '0', 1, 1),
                   Order("A1", "cu2409", '0', 0, 9)};
    struct Case {
        const char* account;
        const char* code;
        const char* converted;
        int positionRoom;
        int orderRoom;
        std::vector<int32_t> positionPrices;
        std::vector<int32_t> orderPrices;
    } cases[] = {
        {"A1", "cu2409", "CU409", 8, 8, {71000, 72000}, {71500}},
        {"A1", "cu2409", "", 8, 8, {71000}, {71500}},
        {"", "cu2409", nullptr, 8, 8, {71000, 70000}, {71500}},  // any account
        {"A1", "cu2409", "CU409", 1, 0, {71000}, {}},            // the rooms bound the copies
        {"A3", "cu2409", "CU409", 8, 8, {}, {}},
        {"A1", "", "", 8, 8, {}, {}},
    };
    for (const Case& c : cases) {
        POSITIONMARK positions[9];
        ORDERMARK orders[9];
        std::memset(positions, 0x5A, sizeof positions);
        std::memset(orders, 0x5A, sizeof orders);
        book.FillChartTradeMarks(c.account, c.code, c.converted, positions, c.positionRoom, orders, c.orderRoom);
        for (size_t i = 0; i < c.positionPrices.size(); ++i) {
            EXPECT_EQ(positions[i].price, c.positionPrices[i]) << c.account << c.code << i;
            EXPECT_GE(positions[i].volume, 1);
            EXPECT_EQ(positions[i].head[47], 'h');
            EXPECT_EQ(positions[i].multiplier, 10);
            EXPECT_EQ(positions[i].reserved[0], 0);
        }
        for (size_t i = 0; i < c.orderPrices.size(); ++i) {
            EXPECT_EQ(orders[i].price, c.orderPrices[i]) << c.account << c.code << i;
            EXPECT_EQ(orders[i].offset, '1');
        }
        // Records not filled are left as they were.
        EXPECT_EQ(static_cast<unsigned char>(reinterpret_cast<char*>(&positions[c.positionPrices.size()])[0]), 0x5A);
        EXPECT_EQ(static_cast<unsigned char>(reinterpret_cast<char*>(&orders[c.orderPrices.size()])[0]), 0x5A);
    }
    // No room at all: nothing written, no crash.
    book.FillChartTradeMarks("A1", "cu2409", nullptr, nullptr, 4, nullptr, 4);
}

TEST_F(Book, PriceWordsAgainstTheQuote)
{
    STKREAL q{};
    q.last = 100;
    q.bids[0].price = 99;
    q.asks[0].price = 101;
    q.high = 120;
    q.low = 80;
    EXPECT_EQ(PriceWordIndex("跌停价"), 0);
    EXPECT_EQ(PriceWordIndex("最新价"), 4);
    EXPECT_EQ(PriceWordIndex("12.5"), -1);
    EXPECT_EQ(PriceWordIndex("对手价 "), -1);
    EXPECT_EQ(PriceWordIndex(nullptr), -1);
    EXPECT_EQ(ResolvePriceWord(2, q, true), 101);   // the other side's best
    EXPECT_EQ(ResolvePriceWord(2, q, false), 99);
    EXPECT_EQ(ResolvePriceWord(3, q, true), 99);    // our side's best
    EXPECT_EQ(ResolvePriceWord(3, q, false), 101);
    EXPECT_EQ(ResolvePriceWord(4, q, true), 100);
    // The live record has no limit prices: not the day's extremes.
    EXPECT_EQ(ResolvePriceWord(0, q, true), 0);
    EXPECT_EQ(ResolvePriceWord(1, q, true), 0);
}
