// The book's records and arrays: the order copy rule, records built from the
// library's records (texts bounded by their fields, unknown contracts), the
// arrays' growth and removal, and a refused allocation.
#include "foundation/mem_heap.h"
#include "marketdata/market_info.h"
#include "trading/stop_list_port.h"
#include "trading/trade_book.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A complete order that the cases alter field by field. Its volumes agree with each other: 2
// traded and 3 left of 5.
TradeLibraryOrderRecord Source()
{
    TradeLibraryOrderRecord s;
    // Zeroing first ends each text set below and gives the fields not set here a known value.
    std::memset(&s, 0, sizeof s);
    std::strcpy(s.exchange, "SHFE");
    std::strcpy(s.code, "cu2409");
    // Raw bytes without a terminator, here and in kept48, so they must be copied and compared by
    // length and not as strings.
    std::memcpy(s.kept40, "K40K40K4", 8);
    std::memcpy(s.kept48, "kept-48-kept-48!", 16);
    std::strcpy(s.remark, "全部成交");
    std::strcpy(s.ref, "12");
    s.direction = '1';
    s.offset = '0';
    s.hedge = '1';
    std::strcpy(s.sysId, "SYS12");
    s.request = '3';
    s.status = '1';
    s.priceType = '2';
    s.price = 71230;
    s.volume = 5;
    s.traded = 2;
    // Not 0, so that the 0 found in the stored order can only come from the copy rule.
    s.left = 3;
    s.queuedTick = 77;
    s.kept192 = 192;
    std::strcpy(s.insertTime, "09:01:02");
    std::strcpy(s.tradeId, "T9");
    return s;
}

class Records : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Lifted first, because a case that stops at a failed ASSERT would otherwise leave the
        // refusal on for those that follow.
        SetHeapRefusal(nullptr);
        TradeBook::Instance().Clear();
    }
};

}  // namespace

TEST_F(Records, OrderCopyRuleKeepsWhatAnUpdateLeavesOut)
{
    EArray<CVemoOrderField> orders(128);
    // AddOrder returns the index of the new record, 0 in an empty array; -1 would mean that no
    // room could be had.
    ASSERT_EQ(AddOrder(orders, Source()), 0);
    CVemoOrderField& stored = orders.GetItems()[0];
    EXPECT_EQ(stored.left, 0) << "the book's volume left is always 0";
    EXPECT_EQ(std::memcmp(stored.kept48, "kept-48-kept-48!", 16), 0);
    EXPECT_EQ(stored.queuedTick, 77);
    EXPECT_EQ(stored.kept192, 192);

    struct Case {
        double price;
        char priceType;
        const char* remark;
        double wantPrice;
        char wantType;
        const char* wantRemark;
    } cases[] = {
        {0, '2', "", 71230, '2', "全部成交"},            // price 0 limit: the stored price stays
        {0, '1', "已撤单", 0, '1', "已撤单"},              // price 0 any price: taken
        {71300, '2', "", 71300, '2', "全部成交"},        // a price: taken; empty remark kept
        {-1, '1', "x", 71230, '2', "x"},                  // below 0: kept
    };
    // The price type decides what a price of 0 means. With '2' the stored 71230 stays, with '1'
    // the 0 is taken over. A price of -1 is refused even with '1', although the remark of the same
    // update is taken.
    for (const Case& c : cases) {
        CVemoOrderField t = Source();
        CopyOrderFields(t, Source());  // the record as first stored
        // Starts like an order in the book, so that the 9 in the update below would be seen if it
        // were copied.
        t.left = 0;
        TradeLibraryOrderRecord update = Source();
        update.price = c.price;
        update.priceType = c.priceType;
        // Source has already put a remark there; without clearing it, the tail of the longer old
        // text would stay behind a shorter new one.
        std::memset(update.remark, 0, sizeof update.remark);
        std::strcpy(update.remark, c.remark);
        update.exchange[0] = 0;  // not given: kept
        update.traded = 5;
        update.left = 9;
        CopyOrderFields(t, update);
        EXPECT_EQ(t.price, c.wantPrice) << c.price << c.priceType;
        EXPECT_EQ(t.priceType, c.wantType);
        EXPECT_STREQ(t.remark, c.wantRemark);
        EXPECT_STREQ(t.exchange, "SHFE");
        EXPECT_EQ(t.traded, 5);
        EXPECT_EQ(t.left, 0);
    }
}

TEST_F(Records, UnterminatedTextsStayInsideTheirFields)
{
    TradeLibraryOrderRecord s = Source();
    // Fills the whole field and leaves no terminator. A copy that looked for one would run on into
    // the fields behind it.
    std::memset(s.ref, '7', sizeof s.ref);
    std::memset(s.remark, 'r', sizeof s.remark);
    std::memset(s.code, 'c', sizeof s.code);
    EArray<CVemoOrderField> orders(4);
    ASSERT_EQ(AddOrder(orders, s), 0);
    const CVemoOrderField& o = orders.GetItems()[0];
    // One less than the field's size: the text is cut and the last byte holds the terminator.
    EXPECT_EQ(strnlen(o.ref, sizeof o.ref), sizeof o.ref - 1);
    EXPECT_EQ(strnlen(o.remark, sizeof o.remark), sizeof o.remark - 1);
    EXPECT_EQ(o.direction, '1') << "the next field is untouched";

    TradeLibraryTradeRecord t;
    // No text in the record ends. The two numbers are set afterwards, because they too were filled
    // with this byte.
    std::memset(&t, 'z', sizeof t);
    t.price = 5.5;
    t.volume = 3;
    const Trade_Lite trade = MakeTrade(t);
    EXPECT_EQ(strnlen(trade.code, sizeof trade.code), sizeof trade.code - 1);
    EXPECT_EQ(strnlen(trade.time, sizeof trade.time), sizeof trade.time - 1);
    EXPECT_EQ(trade.price, 5.5);
    EXPECT_EQ(trade.volume, 3);
}

TEST_F(Records, PositionOfAnUnknownCodeIsKeptWithTheNoneHandle)
{
    ResetContractMapMarkets();
    TradeLibraryPositionRecord r;
    // Also fills the numbers, so the ones the checks rely on are set one by one below.
    std::memset(&r, 'q', sizeof r);  // the code has no terminator
    r.direction = '3';
    r.hedge = '1';
    r.kind = 1;
    r.volume = 4;
    r.amountA = 1000;
    r.amountB = 1200;
    const InvestorPosition_Lite p = MakePosition(r);
    EXPECT_EQ(p.code[31], 0);
    // 255, 255 and 65535 together are the handle of no contract. The position is still made and
    // stored, so callers must expect it.
    EXPECT_EQ(p.stock.market, 255);
    EXPECT_EQ(p.stock.type, 255);
    EXPECT_EQ(p.stock.index, 65535);
    // The amounts are taken as they stand and not divided by the volume of 4: amountA 1000 fills
    // both open prices, and amountB 1200 both hold prices.
    EXPECT_EQ(p.openPrice, 1000);
    EXPECT_EQ(p.openPriceBefore, 1000);
    EXPECT_EQ(p.holdPrice, 1200);
    EXPECT_EQ(p.holdPriceBefore, 1200);
    EXPECT_EQ(p.part, 0);
    EXPECT_EQ(p.frozen, 0);
    // Must be null until a list is attached, since clearing the book releases each stop list that
    // is not null.
    EXPECT_EQ(p.stops, nullptr);
    // Index 0 needs an empty Positions array, which the TearDown of each case leaves behind.
    ASSERT_EQ(AddPosition(p), 0);
    EXPECT_EQ(Positions->GetItems()[0].stock.type, 255);
    EXPECT_EQ(Positions->GetItems()[0].volume, 4);
}

TEST_F(Records, ArraysDoubleWhenFullAndARefusedAllocationChangesNothing)
{
    // The book's array keeps the room earlier tests (or logins) made it
    // grow to: it is filled to whatever room it has (128 when fresh).
    TradeBook& book = TradeBook::Instance();
    book.Clear();
    CVemoOrderField o{};
    ASSERT_EQ(book.orders.Add(o), 0);
    // Read after the first Add, once the array surely has its room.
    const int32_t full = book.orders.GetCapacity();
    ASSERT_GE(full, 128);
    for (int32_t i = 1; i < full; ++i) ASSERT_EQ(book.orders.Add(o), i);
    EXPECT_EQ(book.orders.GetCapacity(), full);
    // The index equals the old count, so the records already stored keep theirs. From a fresh
    // array of 128 the room goes to 256 here and to 512 when the loop below has filled that as
    // well.
    EXPECT_EQ(AddOrder(book.orders, Source()), full);
    EXPECT_EQ(book.orders.GetCapacity(), 2 * full) << "the order past a full array";
    for (int32_t i = full + 1; i < 2 * full; ++i) ASSERT_EQ(book.orders.Add(o), i);
    EXPECT_EQ(book.orders.Add(o), 2 * full);
    EXPECT_EQ(book.orders.GetCapacity(), 4 * full);

    // A full array whose growth the heap refuses: -1, contents kept.
    EArray<Trade_Lite> trades(2);
    Trade_Lite t{};
    t.volume = 1;
    trades.Add(t);
    t.volume = 2;
    trades.Add(t);
    // Refuses every request whatever its size, so an Add succeeds only if it needs no memory.
    SetHeapRefusal([](int32_t) { return true; });
    EXPECT_EQ(trades.Add(t), -1);
    EXPECT_EQ(AddOrder(book.orders, Source()), 2 * full + 1) << "room left needs no memory";
    SetHeapRefusal(nullptr);
    EXPECT_EQ(trades.GetCount(), 2);
    EXPECT_EQ(trades.GetCapacity(), 2);
    EXPECT_EQ(trades.GetItems()[1].volume, 2);

    // Removing five from the last index removes only the last record.
    Trade_Lite more{};
    more.volume = 3;
    // The array is full with its two records, so this needs room. It works only because the
    // refusal was lifted above.
    trades.Add(more);
    // The count is limited to what follows the index: of three records only the one at index 2
    // goes.
    trades.RemoveAt(2, 5);
    EXPECT_EQ(trades.GetCount(), 2);
    trades.RemoveAt(0, 1);
    ASSERT_EQ(trades.GetCount(), 1);
    // The record behind the removed one has moved down to index 0.
    EXPECT_EQ(trades.GetItems()[0].volume, 2);
}

TEST_F(Records, ProcessWideArraysStartWithTheirCapacitiesAndClearingReleasesStops)
{
    // As the process starts them, whatever other tests made them grow to.
    TradeBookStaticExit();
    // Exit has to come first, so that these are new arrays and not ones that have already grown.
    TradeBookStaticInit();
    ASSERT_NE(Positions, nullptr);
    EXPECT_EQ(Positions->GetGrowBy(), 16);
    EXPECT_EQ(ProductGroups->GetGrowBy(), 64);
    EXPECT_EQ(ShortNames->GetGrowBy(), 32);
    EXPECT_EQ(OptionShortcuts->GetGrowBy(), 16);
    EXPECT_EQ(TradeBook::Instance().trades.GetGrowBy(), 256);
    EXPECT_EQ(TradeBook::Instance().banks.GetGrowBy(), 4);
    EXPECT_EQ(TradeBook::Instance().transfers.GetGrowBy(), 128);

    // Static, so that the lambda can use it without a capture and still convert to a plain
    // function pointer. The assignment below sets it back when the case is repeated in the same
    // process.
    static int released = 0;
    released = 0;
    // A copy of the current port with only release replaced; the other calls keep working as
    // before.
    StopListPort port = StopLists();
    port.release = [](StopOrderPointer*) { return ++released > 0; };
    // The address of a local, so the port must be uninstalled before this function returns.
    InstallStopListPort(&port);
    InvestorPosition_Lite p{};
    p.volume = 1;
    // Any address that is not null will do, since the replaced release counts and doesn't look at
    // the list.
    p.stops = reinterpret_cast<StopOrderPointer*>(&released);
    AddPosition(p);
    p.stops = nullptr;
    AddPosition(p);
    TradeBook::Instance().Clear();
    InstallStopListPort(nullptr);
    // Two positions were cleared but only one had stops: a null list is not passed to release.
    EXPECT_EQ(released, 1);
    EXPECT_EQ(Positions->GetCount(), 0);
}
