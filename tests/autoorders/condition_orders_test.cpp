// Condition orders: the list file and the history file against hand-made
// bytes, what a load keeps and a save writes, the log records, the task a
// fired order becomes, firing by hand with its price checks, the opening
// and time-of-day triggers over an injected clock, and the condition-order
// page of the trade panel with its history and the 条件单 button.
#include "later.h"
#include "../marketdata/market_fixture.h"
#include "../trading/book_fixture.h"
#include "../trading/panel_frame.h"
#include "autoorders/condition_order_dialog.h"
#include "autoorders/condition_orders.h"
#include "autoorders/condition_page.h"
#include "autoorders/script_queue.h"
#include "foundation/mem_heap.h"
#include "foundation/packed_time.h"
#include "platform/windows/msgbox.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "platform/testing.h"
#include "uitoolkit/xplists.h"
#include "uitoolkit/xptabcontrol.h"
#include "vcl/vcl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace book_fixture;
using namespace testing_support;

namespace {

// 2014-03-10 at the given time of day as a packed 32-bit time.
uint32_t Packed(uint32_t h, uint32_t m, uint32_t s)
{
    // The year counts from 2000 in the bits above 26, then come month, day, hour, minute and
    // second, with six bits each for minute and second. 14:05:09 puts 14 * 4096 + 5 * 64 + 9 =
    // 57673 into the low 17 bits. Nothing is range-checked, so an hour of 32 would spill into the
    // day.
    return (14u << 26) | (3u << 22) | (10u << 17) | (h << 12) | (m << 6) | s;
}

// Turns a packed time into a decimal number for failure messages, so 14:05:09 reads 140509 and
// 09:00:00 reads 90000 without its leading zero.
uint32_t Hhmmss(uint32_t packed)
{
    const CTime32 t = CTime32::FromValue(packed);
    return t.Hour() * 10000 + t.Minute() * 100 + t.Second();
}

// A condition order as the tests describe it, turned into file bytes by Bytes(). The defaults make
// a permanent, active order to buy and open 2 lots of cu2501, so a test sets just the fields it is
// about.
struct Rec {
    const char* code = "cu2501";
    // Direction '0' buys and '1' sells. Offset '0' opens a position, while '1' and '3' close one,
    // '3' being shown as 转今.
    char direction = '0', offset = '0', hedge = '1';
    // The source picks the quote that is watched: 0 the last price, 1 the best bid, 2 the best
    // ask. ticks is how many quotes in a row must meet the condition, shown as 连续3笔 for 3.
    uint8_t source = 0, ticks = 1;
    // 0 waits for a price at or above the trigger, 1 for one at or below it, 2 for the exchange's
    // opening, 3 for a time of day. -1 is a parked order, which neither the opening nor the time
    // trigger takes.
    int8_t kind = 0;
    // Types 1 and 3 are priced by tickAdjust, type 2 by orderPrice. Types 5 and 6 use neither and
    // give the task a price of 0.
    uint8_t priceType = 1;
    int32_t volume = 2, tickAdjust = 0, cancel = 0;
    double triggerPrice = 0;
    // Shares its place in the record with triggerPrice, so a record carries one or the other
    // depending on kind.
    uint32_t triggerTime = 0;  // kind 3
    double orderPrice = 0, stop = 0, profit = 0, floatStop = 0;
    // 0 makes the order permanent. Otherwise it is a yyyymmdd day, and a load for another day
    // drops the order.
    int32_t validDate = 0;
    uint8_t reorder = 0, flags = 0;
    // The order of the words is that of SYSTEMTIME, with the weekday before the day: this is 9
    // March 2014, 08:07:06.005. It differs from the fixture's clock, so a test can tell a stored
    // time from a fresh one.
    uint16_t time[8] = {2014, 3, 1, 9, 8, 7, 6, 5};  // year, month, weekday, day, h, m, s, ms
};

// One 128-byte record, written field by field at its offsets.
std::string Bytes(const Rec& r)
{
    using namespace market_fixture;
    // Starting from zeros settles the bytes that no field covers: 39, 52-55, 100-103 and 106-111.
    // The tests compare whole files, so a save has to leave zeros there too.
    std::string b(128, '\0');
    PutText(b, 0, r.code, 32);
    b[32] = r.direction;
    b[33] = r.offset;
    b[34] = r.hedge;
    Put8(b, 35, r.source);
    Put8(b, 36, r.ticks);
    Put8(b, 37, uint8_t(r.kind));
    Put8(b, 38, r.priceType);
    Put32(b, 40, uint32_t(r.volume));
    Put32(b, 44, uint32_t(r.tickAdjust));
    Put32(b, 48, uint32_t(r.cancel));
    // A time fills just the lower half of the eight-byte slot at 56, and bytes 60-63 stay 0.
    if (r.kind == 3) Put32(b, 56, r.triggerTime);
    else PutF64(b, 56, r.triggerPrice);
    PutF64(b, 64, r.orderPrice);
    PutF64(b, 72, r.stop);
    PutF64(b, 80, r.profit);
    PutF64(b, 88, r.floatStop);
    Put32(b, 96, uint32_t(r.validDate));
    Put8(b, 104, r.reorder);
    Put8(b, 105, r.flags);
    for (int i = 0; i < 8; ++i) Put16(b, 112 + 2 * i, r.time[i]);
    return b;
}

// Six bytes, written without a terminator, followed directly by the records. A list of two orders
// is therefore 6 + 2 * 128 = 262 bytes long.
const std::string kList = "VMDL30";
const std::string kHistory = "VMDD13";

// Monday 10 March 2014, 09:30:00.000. Clock() reads this at the moment of the call, so a test
// moves the time by assigning to it.
SYSTEMTIME clockNow{2014, 3, 1, 10, 9, 30, 0, 0};
void Clock(SYSTEMTIME* out) { *out = clockNow; }

// Fixture with one loaded market, two contracts added to the account's own, and hooks that record
// into members. Orders reach the library through a real list file under the test tree, and tasks
// come out in queue.
class ConditionOrdersTest : public Account {
protected:
    void SetUp() override
    {
        Account::SetUp();
        // The clock is a global that several tests move, so it has to be put back before the next
        // test reads it.
        clockNow = SYSTEMTIME{2014, 3, 1, 10, 9, 30, 0, 0};
        SetLocalTimeSource(Clock);
        // One market: the account's contracts at 1-3 (whole prices), cu2501
        // at 4 and a contract in tenths at 5.
        using namespace market_fixture;
        // A record's place here is the index used in Handle(0, n) and Quote(n, ...). The "x"
        // record fills index 0 so that m1501 comes at 1 and cu2501 at 4; inserting a record in
        // between would shift them.
        std::string names = StockRecord(0, "x", "x", 1) + StockRecord(0, "m1501", "豆粕", 1) +
                            StockRecord(0, "cu1503", "沪铜", 1) + StockRecord(0, "IF1503", "沪深", 10) +
                            StockRecord(0, "cu2501", "沪铜", 1) + StockRecord(0, "al2501", "沪铝", 10);
        std::filesystem::create_directories(tree.Path("data/SHFE"));
        WriteBytes(tree.Path("data/SHFE/nametbl.vm"), names);
        MarketSpec shfe{2100, 1, "上期所", "SHFE", 20, 900, 1500};
        shfe.types = {{100, "C", {{900, 1130}, {1330, 1500}}}};
        WriteBytes(tree.Path("cfg/mkinfo.cfg"), MkInfoFile({shfe}));
        ASSERT_TRUE(LoadMarketInfoFile());
        for (uint8_t i = 0; i < MarketCount; ++i) MarketTable[i] = new TMarketData(i, MarketInfoTable[i]);
        ASSERT_TRUE(MarketTable[0]->Load(true, false));
        // Lands at contracts[3], which the tests pass to FireConditionOrder, with al2501 next at
        // contracts[4]. The 10 is the price step: an adjustment of 2 steps becomes 20, and 70015
        // is refused as no multiple of it.
        contracts.push_back(Contract("cu2501", "SHFE", 5, 10, Handle(0, 4)));
        // The exchange is in small letters on purpose. The opening test triggers "SHFE" and
        // expects this contract's order to fire as well.
        contracts.push_back(Contract("al2501", "shfe", 5, 0.5, Handle(0, 5)));
        SetContracts();
        // The order array outlives a test, so it is emptied before the first load.
        ClearConditionOrders();
        queue.Clear();
        // These lambdas capture the fixture, so TearDown must put empty hooks in their place
        // before the fixture is destroyed.
        ConditionHooks().armed = [this] { return armed; };
        ConditionHooks().refillList = [this] { ++refills; };
        // The first callback starts an idle queue and the second serves a queue that already held
        // tasks. Counting them apart lets the opening test see which of the two was chosen.
        AutoOrderQueue() = ScriptQueue{&queue, [this] { ++starts; }, [this] { ++runs; }};
        // Bit 0x08 is the right to use condition orders. With 0x04 or 0 in its place the opening
        // trigger fires nothing and the page shows a warning.
        ServiceFlags[0] = 0x08;
        // Boxes are answered at once and kept as "caption|text", so a test can check the wording
        // and that no further box came up.
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c.caption + "|" + c.text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        // Comes first because a failed ASSERT can leave a test with its refusal still set, and the
        // clean-up below should not run under it.
        SetHeapRefusal(nullptr);
        FailOnMessageBox();
        AutoOrderQueue() = ScriptQueue();
        ConditionHooks() = ConditionOrderHooks();
        ClearConditionOrders();
        queue.Clear();
        DeleteAllMarkets();
        ResetContractMapMarkets();
        Account::TearDown();
    }
    std::string File(const char* name) { return tree.Path(std::string("user/880001/") + name); }
    // Writes the file without telling the library. Tests that expect records to be dropped use
    // this and load for themselves, since Load() insists that every record is kept.
    void WriteList(const std::vector<Rec>& records)
    {
        std::string b = kList;
        for (const Rec& r : records) b += Bytes(r);
        WriteBytes(File("DEALLIST.SET"), b);
    }
    // The orders as the list file holds them, loaded for the library's day.
    void Load(const std::vector<Rec>& records)
    {
        // A load replaces what the array held, so the tests can call this in a loop even when the
        // last round left an order behind.
        WriteList(records);
        LoadConditionOrders(20140310);
        // A failing ASSERT returns from this helper alone. The test that called it runs on, with
        // the failure noted.
        ASSERT_EQ(ConditionOrders().GetCount(), int32_t(records.size()));
    }
    std::vector<std::string> Codes()
    {
        std::vector<std::string> codes;
        for (int32_t i = 0; i < ConditionOrders().GetCount(); ++i) codes.push_back(ConditionOrders().GetItems()[i].Code);
        return codes;
    }
    std::vector<std::string> Tasks()
    {
        std::vector<std::string> tasks;
        for (int32_t i = 0; i < queue.GetCount(); ++i) tasks.push_back(queue.GetItems()[i].Caption);
        return tasks;
    }
    // Prices are the raw integers of the quote. For cu2501, which has no decimals, 70000 means
    // 70000. Bid and ask go to 0 when not given, so a test that uses them must pass them.
    static void Quote(uint16_t index, int32_t last, int32_t bid = 0, int32_t ask = 0)
    {
        STKREAL& q = MarketTable[0]->reals[index];
        q.last = last;
        q.bids[0].price = bid;
        q.asks[0].price = ask;
    }
    std::vector<std::string> RecordsOf(const char* code)
    {
        std::vector<std::string> out;
        for (const std::string& r : Records())
            if (r.rfind(std::string(code) + "|", 0) == 0) out.push_back(r);
        return out;
    }

    // The 32 matters to the test of a full queue: 32 tasks fit, and one more asks the heap for
    // room for 64.
    EArray<OrderScript> queue{32};
    bool armed = true;
    int refills = 0, starts = 0, runs = 0;
    std::vector<std::string> boxes;
};

// Loads one order by price and one by time, then saves them to a fresh file and compares it with
// the bytes built by hand. Between them the two records fill both uses of the trigger slot and
// most optional fields.
TEST_F(ConditionOrdersTest, ListRecordsRoundTripByteForByteAndAreLogged)
{
    Rec price;
    price.kind = 1;
    price.source = 2;
    price.ticks = 3;
    price.triggerPrice = 70010;
    price.priceType = 1;
    price.tickAdjust = 2;
    price.cancel = 30;
    price.reorder = 1;
    price.stop = 69000;
    price.floatStop = 20;
    price.profit = 72000;
    price.validDate = 20140310;
    Rec timed;
    timed.code = "m1501";
    timed.direction = '1';
    timed.offset = '3';
    timed.hedge = '3';
    timed.kind = 3;
    timed.triggerTime = Packed(14, 5, 9);
    timed.priceType = 2;
    timed.orderPrice = 3012.5;
    timed.flags = kConditionPaused;
    Load({price, timed});
    const ConditionOrder& o = ConditionOrders().GetItems()[1];
    EXPECT_EQ(o.Kind, 3);
    EXPECT_EQ(CTime32::FromValue(o.TriggerTime).Hour(), 14u);
    EXPECT_EQ(o.OrderPrice, 3012.5);
    EXPECT_EQ(o.Time.wSecond, 6);
    // The record has no handle in it, so the load must have found it from the code: m1501 at index
    // 1, cu2501 at index 4.
    EXPECT_EQ(o.Stock, HandleOf(Handle(0, 1)));
    EXPECT_EQ(ConditionOrders().GetItems()[0].Stock, HandleOf(Handle(0, 4)));

    // Without this the comparison below could pass on the file that Load() wrote, even if the save
    // did nothing.
    std::filesystem::remove(File("DEALLIST.SET"));
    // Reading the log also empties it, so a bare call drops what the set-up logged. The same step
    // stands before the checked action in the tests below.
    Records();
    SaveConditionOrders();
    // Compared as hex so that a mismatch shows which byte differs.
    EXPECT_EQ(Hex(ReadBytes(File("DEALLIST.SET"))), Hex(kList + Bytes(price) + Bytes(timed)));
    // Last row first; fields a kind or price type does not use are 0.
    EXPECT_EQ(Records(),
              (std::vector<std::string>{
                  "3007|m1501|3|0|0|0.000|140509|2|0|3012.500|1|3|2|0|1|0.000|0.000|0.000|0|0|0|2014|3|9|8|7|6|0|0|0|0|0|0|0|",
                  "3007|cu2501|1|2|3|70010.000|0|1|2|0.000|0|0|2|20140310|0|69000.000|20.000|72000.000|30|1|0|2014|3|9|8|7|6|"
                  "0|0|0|0|0|0|0|",
                  "3007|"}));
}

TEST_F(ConditionOrdersTest, LoadKeepsTodaysAndPermanentOrdersOfKnownContracts)
{
    Rec today, yesterday, permanent, unknown, lower;
    today.validDate = 20140310;
    yesterday.validDate = 20140309;
    yesterday.volume = 9;
    permanent.code = "IF1503";
    unknown.code = "zz9999";
    // The code is kept as it was written: the list and the saved file still say M1501 after the
    // match.
    lower.code = "M1501";  // codes match ignoring letter case
    WriteList({today, yesterday, permanent, unknown, lower});
    LoadConditionOrders(20140310);
    EXPECT_EQ(Codes(), (std::vector<std::string>{"cu2501", "IF1503", "M1501"}));
    SaveConditionOrders();
    EXPECT_EQ(Hex(ReadBytes(File("DEALLIST.SET"))), Hex(kList + Bytes(today) + Bytes(permanent) + Bytes(lower)));
    // Orders that are out of date or of an unknown contract are dropped without a message.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ConditionOrdersTest, AFileOfTheMagicAloneOrMissingLoadsEmptyAndIsNotWritten)
{
    // One byte short of a record. The magic is right, so the load finds an empty list and leaves
    // the file as it is, odd tail included.
    WriteBytes(File("DEALLIST.SET"), kList + std::string(127, 'x'));  // a part record counts for nothing
    Records();
    LoadConditionOrders(20140310);
    EXPECT_EQ(ConditionOrders().GetCount(), 0);
    EXPECT_EQ(ReadBytes(File("DEALLIST.SET")), kList + std::string(127, 'x'));
    EXPECT_TRUE(Records().empty());

    std::filesystem::remove(File("DEALLIST.SET"));
    LoadConditionOrders(20140310);
    EXPECT_FALSE(Exists(File("DEALLIST.SET")));
    EXPECT_TRUE(Records().empty());
}

TEST_F(ConditionOrdersTest, AWrongMagicIsReplacedByAnEmptyList)
{
    // The first head is five bytes, shorter than the magic itself. The second has the right length
    // but another version, followed by a whole record that must not be read.
    for (const std::string& head : {std::string("VMDL2"), std::string("VMDL29") + Bytes(Rec())}) {
        WriteBytes(File("DEALLIST.SET"), head);
        Records();
        LoadConditionOrders(20140310);
        EXPECT_EQ(ConditionOrders().GetCount(), 0);
        EXPECT_EQ(ReadBytes(File("DEALLIST.SET")), kList);
        // A save logs one line for each order and then a bare "3007|". An empty list therefore
        // logs that one line, which shows that the load really saved.
        EXPECT_EQ(Records(), (std::vector<std::string>{"3007|"}));
    }
}

TEST_F(ConditionOrdersTest, WithoutContractsASaveWritesAndLogsNothing)
{
    Load({Rec()});
    const std::string before = ReadBytes(File("DEALLIST.SET"));
    Records();
    // The order is still in memory, so nothing but the missing contracts holds the save back. The
    // file on disk must survive such a save.
    Contracts.Clear();
    SaveConditionOrders();
    EXPECT_EQ(ReadBytes(File("DEALLIST.SET")), before);
    EXPECT_TRUE(Records().empty());
}

TEST_F(ConditionOrdersTest, ShortMemoryKeepsTheOrdersThatFit)
{
    std::vector<Rec> many(20);
    // Volumes 1 to 20 number the records, so the check on row 15 proves that the first sixteen
    // were kept in file order.
    for (size_t i = 0; i < many.size(); ++i) many[i].volume = int32_t(i + 1);
    WriteList(many);
    // The array holds 16: growing it to 20 + 16 is refused.
    SetHeapRefusal([](int32_t n) { return n == 36 * int32_t(sizeof(ConditionOrder)); });
    // Called directly because Load() would demand all twenty orders. The refused size is the 20
    // wanted plus a step of 16, and other requests still succeed.
    LoadConditionOrders(20140310);
    SetHeapRefusal(nullptr);
    ASSERT_EQ(ConditionOrders().GetCount(), 16);
    EXPECT_EQ(ConditionOrders().GetItems()[15].Volume, 16);
    EXPECT_EQ(boxes, (std::vector<std::string>{"错误|内存不足，部分条件单未能读入。  "}));
}

// Fires five orders that differ in kind, price type and protective prices, then checks the caption
// and the fields of each task.
TEST_F(ConditionOrdersTest, FiredTasksCarryTheOrderWithTheInstrumentsDecimals)
{
    Rec above;  // cu2501: whole prices
    above.triggerPrice = 70010;
    above.tickAdjust = 2;
    above.cancel = 0;
    Rec below;  // al2501: tenths, with protective prices
    below.code = "al2501";
    below.kind = 1;
    below.source = 1;
    below.triggerPrice = 18000.5;
    below.stop = 17900;
    below.floatStop = 5;
    below.profit = 18300.5;
    below.priceType = 2;
    below.orderPrice = 18001;
    // A cancel time does not reach the task with price type 2, nor with type 5 further down: both
    // give a Timeout of -1, as does a cancel of 0. The order with type 3 keeps its 15 seconds.
    below.cancel = 20;
    Rec timed;
    timed.kind = 3;
    timed.triggerTime = Packed(9, 5, 0);
    timed.direction = '1';
    timed.offset = '1';
    // The caption still names this stop, while the three automatic stop and profit fields of the
    // task stay 0.
    timed.stop = 1;  // a closing order takes no stops along
    timed.priceType = 3;
    timed.tickAdjust = -1;
    timed.cancel = 15;
    timed.reorder = 1;
    Rec opening, parked;
    opening.kind = 2;
    opening.source = 2;
    opening.priceType = 5;
    opening.cancel = 9;
    parked.kind = -1;
    parked.priceType = 6;
    Load({above, below, timed, opening, parked});
    // Row 0 is right for all five, because a fired order leaves the array and the next moves up.
    // The index adds 1 for the second order alone, which gives contracts[4], al2501.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(FireConditionOrder(0, &contracts[3 + (i == 1)]));
    EXPECT_EQ(Tasks(), (std::vector<std::string>{
                           "条件单: cu2501(最新价) >= 70010",
                           "条件单: al2501(买一价) <= 18000.5, 止损 17900.0 浮动 5.0 止盈 18300.5",
                           "条件单: cu2501(09:05:00), 止损 1 浮动 0 止盈 0",
                           "条件单: cu2501(开盘时)",
                           "条件单: cu2501(预埋)",
                       }));
    // The price depends on the type. Types 1 and 3 carry the adjustment in money, so 2 steps of 10
    // give 20 and -1 step gives -10. Type 2 carries the order price itself.
    struct Want {
        char direction, offset;
        uint8_t priceType, reInput;
        int32_t timeout;
        double price, stop, floatStop, profit;
    } want[] = {
        {'0', '0', 1, 0, -1, 20, 0, 0, 0},
        {'0', '0', 2, 0, -1, 18001, 17900, 5, 18300.5},
        {'1', '1', 3, 1, 15, -10, 0, 0, 0},
        {'0', '0', 5, 0, -1, 0, 0, 0, 0},
        {'0', '0', 6, 0, -1, 0, 0, 0, 0},
    };
    for (int i = 0; i < 5; ++i) {
        const OrderScript& t = queue.GetItems()[i];
        EXPECT_STREQ(t.Code, i == 1 ? "al2501" : "cu2501");
        EXPECT_EQ(t.Direction, want[i].direction) << i;
        EXPECT_EQ(t.Offset, want[i].offset) << i;
        EXPECT_EQ(t.Hedge, '1');
        EXPECT_EQ(t.PriceType, want[i].priceType) << i;
        EXPECT_EQ(t.ReInput, want[i].reInput) << i;
        EXPECT_EQ(t.Volume, 2);
        EXPECT_EQ(t.Kind, 2);
        EXPECT_EQ(t.AfterPrevious, 0);
        EXPECT_EQ(t.SentTick, 0u);
        EXPECT_EQ(t.Timeout, want[i].timeout) << i;
        EXPECT_DOUBLE_EQ(t.Price, want[i].price) << i;
        EXPECT_EQ(t.AutoStopPrice, want[i].stop) << i;
        EXPECT_EQ(t.AutoFloatStop, want[i].floatStop) << i;
        EXPECT_EQ(t.AutoProfitPrice, want[i].profit) << i;
        EXPECT_EQ(t.OrderRef[0], 0);
    }
    EXPECT_EQ(ConditionOrders().GetCount(), 0);
    // The firer never starts the runner itself.
    EXPECT_EQ(starts + runs, 0);
}

// Follows one order fired by a trigger and one fired by hand through the log, the list file and
// the history file.
TEST_F(ConditionOrdersTest, FiringLogsAndMovesTheOrderToTheHistory)
{
    Rec a, b;
    a.triggerPrice = 70010;
    b.code = "m1501";
    b.kind = -1;
    Load({a, b});
    Records();
    ASSERT_TRUE(FireConditionOrder(0, &contracts[3]));
    const std::vector<std::string> records = Records();
    // The firing itself, then the save that follows it: one line for the order that is left and
    // the bare closing line.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], "3010|7|自动|cu2501|0|0|1|70010.000|0|1|0|0.000|0|0|2|0|0|0.000|0.000|0.000|0|0|0|2014|3|9|8|7|6");
    EXPECT_EQ(records[2], "3007|");
    EXPECT_EQ(Hex(ReadBytes(File("DEALLIST.SET"))), Hex(kList + Bytes(b)));

    // By hand: bit 1 set; the time is the firing's (the clock's 10:15:30.250).
    clockNow = SYSTEMTIME{2014, 3, 1, 10, 10, 15, 30, 250};
    // A null contract means firing by hand. The contract is then looked up from the order's own
    // code, and the log says 手动 where the trigger said 自动.
    ASSERT_TRUE(FireConditionOrder(0, nullptr));
    EXPECT_EQ(Records().at(0).rfind("3010|7|手动|m1501|-1|", 0), 0u);
    // The history keeps the order as it was except for the time, which becomes that of the firing,
    // and the by-hand bit. The first was fired at 09:30:00.000 by the fixture's clock.
    Rec firedA = a, firedB = b;
    firedA.time[0] = 2014, firedA.time[1] = 3, firedA.time[2] = 1, firedA.time[3] = 10;
    firedA.time[4] = 9, firedA.time[5] = 30, firedA.time[6] = 0, firedA.time[7] = 0;
    firedB.flags = kConditionFiredByHand;
    const uint16_t at[8] = {2014, 3, 1, 10, 10, 15, 30, 250};
    std::memcpy(firedB.time, at, sizeof at);
    // New records go to the end, so the history runs from the oldest firing to the newest.
    EXPECT_EQ(Hex(ReadBytes(File("Dealed.dat"))), Hex(kHistory + Bytes(firedA) + Bytes(firedB)));
    EXPECT_EQ(ReadBytes(File("DEALLIST.SET")), kList);

    // A history of another layout is started anew.
    WriteBytes(File("Dealed.dat"), "VMDD12" + std::string(128, 'x'));
    Load({a});
    ASSERT_TRUE(FireConditionOrder(0, &contracts[3]));
    // One record after the right magic. Had the old one been kept, the size would be 262 and not
    // 134.
    EXPECT_EQ(ReadBytes(File("Dealed.dat")).size(), 6u + 128u);
    EXPECT_EQ(ReadBytes(File("Dealed.dat")).substr(0, 6), kHistory);
}

// Firing by hand compares the stop and the profit of an opening order with the market first. A
// price that has merely reached the limit is enough to refuse, and a limit of 0 is not checked.
TEST_F(ConditionOrdersTest, ByHandAnOpeningPastItsStopOrProfitIsRefusedAndStays)
{
    // Last 70000, bid 69990 and ask 70020 lie apart, so the outcome shows which of them a check
    // used.
    Quote(4, 70000, 69990, 70020);
    struct Case {
        const char* what;
        char direction, offset;
        double stop, profit;
        // 0 compares with the last price. 1 compares with the bid for a buy and the ask for a
        // sale: a stop at 69995 passes against the last 70000 but is refused against the bid
        // 69990. methodL governs the stop, methodP the profit.
        int32_t methodL, methodP;
        bool fires;
        const char* box;
    } cases[] = {
        {"buy, stop at the price", '0', '0', 70000, 0, 0, 1, false, "最新价已达到或超过止损价，请先修改止损价。  "},
        {"buy, stop below the price", '0', '0', 69999, 0, 0, 1, true, nullptr},
        {"buy, stop below the last, above the bid", '0', '0', 69995, 0, 1, 1, false, "最新价已达到或超过止损价，请先修改止损价。  "},
        {"sell, stop at the price", '1', '0', 70000, 0, 0, 1, false, "最新价已达到或超过止损价，请先修改止损价。  "},
        {"buy, profit at the price", '0', '0', 0, 70000, 0, 0, false, "最新价已达到或超过止盈价，请先修改止盈价。  "},
        {"buy, profit above the last", '0', '0', 0, 70010, 0, 0, true, nullptr},
        {"sell, profit above the last", '1', '0', 0, 70010, 0, 0, false, "最新价已达到或超过止盈价，请先修改止盈价。  "},
        {"sell, profit above the last, below the ask", '1', '0', 0, 70010, 0, 1, true, nullptr},
        {"buy close, stop above", '0', '1', 70100, 0, 0, 1, true, nullptr},
    };
    for (const Case& c : cases) {
        Rec r;
        r.direction = c.direction;
        r.offset = c.offset;
        r.stop = c.stop;
        r.profit = c.profit;
        // Loaded afresh in each round, because a refused order stays and a fired one is gone.
        Load({r});
        queue.Clear();
        boxes.clear();
        Records();
        TradeSettings.StopTriggerMethodL = c.methodL;
        TradeSettings.StopTriggerMethodP = c.methodP;
        EXPECT_EQ(FireConditionOrder(0, nullptr), c.fires) << c.what;
        EXPECT_EQ(ConditionOrders().GetCount(), c.fires ? 0 : 1) << c.what;
        EXPECT_EQ(queue.GetCount(), c.fires ? 1 : 0) << c.what;
        if (c.fires) {
            EXPECT_TRUE(boxes.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(boxes, std::vector<std::string>{std::string("提示|") + c.box}) << c.what;
        const std::string log = c.stop ? "0|2|最新价已超过条件单的止损价" : "0|2|最新价已超过条件单的止盈价";
        // The list must match in full: a refusal logs its reason and no 3007 line, so the list was
        // not saved.
        EXPECT_EQ(Records(), std::vector<std::string>{log}) << c.what;
    }
}

TEST_F(ConditionOrdersTest, ByHandAnUnknownContractDeletesTheOrder)
{
    Load({Rec(), Rec()});
    // The code is changed in memory after the load, since a load would have dropped an unknown
    // contract.
    std::snprintf(ConditionOrders().GetItems()[0].Code, 32, "zz9999");
    Records();
    // True here means that the order is gone, not that a task was made. False is what comes back
    // when an order is refused or cannot be queued and so keeps its row.
    EXPECT_TRUE(FireConditionOrder(0, nullptr));
    EXPECT_EQ(Codes(), (std::vector<std::string>{"cu2501"}));
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示|商品 zz9999 不可交易。  "}));
    EXPECT_EQ(Records().at(0), "0|2|商品zz9999不可交易");
    EXPECT_EQ(queue.GetCount(), 0);
    EXPECT_FALSE(Exists(File("Dealed.dat")));
    EXPECT_EQ(ReadBytes(File("DEALLIST.SET")), kList + Bytes(Rec()));
    // A row outside the array does nothing.
    EXPECT_TRUE(FireConditionOrder(1, nullptr));
    // Both ends are tried, one past the last row and below zero, by hand and with a contract.
    EXPECT_TRUE(FireConditionOrder(-1, &contracts[3]));
    EXPECT_EQ(ConditionOrders().GetCount(), 1);
}

TEST_F(ConditionOrdersTest, AnOrderWhoseTaskCannotBeQueuedStays)
{
    Rec r;
    // Kind 2 lets the opening trigger pick these orders up as well as the direct call.
    r.kind = 2;
    Load({r, r});
    for (int i = 0; i < 32; ++i) ASSERT_GE(queue.Add(OrderScript{}), 0);
    // Refuses exactly the request that the 33rd task makes, so other memory, such as that for the
    // log text, is still to be had.
    SetHeapRefusal([](int32_t n) { return n == 64 * int32_t(sizeof(OrderScript)); });
    Records();
    EXPECT_FALSE(FireConditionOrder(0, &contracts[3]));
    // The trigger walks on past orders that stay.
    TriggerOpenConditionOrders("SHFE");
    SetHeapRefusal(nullptr);
    // Neither the direct call nor the trigger may remove an order before its task is in the queue,
    // or it would be lost without having been sent.
    EXPECT_EQ(ConditionOrders().GetCount(), 2);
    EXPECT_EQ(queue.GetCount(), 32);
    EXPECT_FALSE(Exists(File("Dealed.dat")));
    EXPECT_EQ(Records().at(0), "0|2|内存不足，条件单cu2501未能发出");
}

// An order fires from its time up to 59 seconds later. For 09:00:00 the clock at 09:00:59 still
// fires it and 09:01:00 does not, so an order missed by a minute is not sent late.
TEST_F(ConditionOrdersTest, TheTimeTriggerFiresWithinTheMinuteAfterTheTime)
{
    struct Case {
        uint16_t h, m, s;
        uint32_t at;
        bool fires;
    } cases[] = {
        {8, 59, 59, Packed(9, 0, 0), false},
        {9, 0, 0, Packed(9, 0, 0), true},
        {9, 0, 59, Packed(9, 0, 0), true},
        {9, 1, 0, Packed(9, 0, 0), false},   // missed by a minute: stays
        {9, 1, 30, Packed(9, 0, 0), false},
        {0, 0, 20, Packed(0, 0, 5), true},   // past midnight the window opens at the day's start
        {0, 0, 20, Packed(23, 59, 50), false},
        {0, 0, 20, Packed(0, 0, 20), true},
        {23, 59, 59, Packed(23, 59, 50), true},
    };
    for (const Case& c : cases) {
        Rec r;
        r.kind = 3;
        r.triggerTime = c.at;
        Load({r});
        queue.Clear();
        // The counters must show what this round did, since the fixture sets them to 0 once per
        // test and not per case.
        starts = refills = 0;
        clockNow = SYSTEMTIME{2014, 3, 1, 10, c.h, c.m, c.s, 0};
        TriggerTimeConditionOrders();
        const std::string what = std::to_string(c.h * 10000 + c.m * 100 + c.s) + " for " +
                                 std::to_string(Hhmmss(c.at));
        EXPECT_EQ(ConditionOrders().GetCount(), c.fires ? 0 : 1) << what;
        EXPECT_EQ(queue.GetCount(), c.fires ? 1 : 0) << what;
        // The runner is started and the list refilled once when something fired, and not at all
        // otherwise.
        EXPECT_EQ(starts, c.fires ? 1 : 0) << what;
        EXPECT_EQ(refills, c.fires ? 1 : 0) << what;
    }
}

TEST_F(ConditionOrdersTest, TheOpeningFiresThatExchangesOrdersInArrayOrder)
{
    // Six orders, of which only a and b may fire on SHFE's opening. The others are held back by
    // exchange, kind, pause or being parked.
    Rec a, other, timed, paused, b, parked;
    a.kind = 2;
    a.volume = 1;
    other.kind = 2;
    other.code = "m1501";  // DCE
    timed.kind = 3;
    timed.triggerTime = Packed(9, 30, 0);
    paused.kind = 2;
    paused.flags = kConditionPaused;
    b.kind = 2;
    b.code = "al2501";  // its exchange written in other letters
    b.volume = 3;
    parked.kind = -1;
    const std::vector<Rec> all{a, other, timed, paused, b, parked};

    struct Case {
        const char* what;
        bool armed;
        uint8_t rights;
        // With a task already waiting, the trigger has to call the second queue callback and not
        // start the queue again.
        int queued;  // tasks queued before
        std::vector<std::string> left;
        int starts, runs;
    } cases[] = {
        {"armed", true, 0x08, 0, {"m1501", "cu2501", "cu2501", "cu2501"}, 1, 0},
        {"a run under way", true, 0x08, 1, {"m1501", "cu2501", "cu2501", "cu2501"}, 0, 1},
        {"not armed", false, 0x08, 0, {"cu2501", "m1501", "cu2501", "cu2501", "al2501", "cu2501"}, 0, 0},
        {"no right", true, 0x04, 0, {"cu2501", "m1501", "cu2501", "cu2501", "al2501", "cu2501"}, 0, 0},
    };
    for (const Case& c : cases) {
        Load(all);
        queue.Clear();
        for (int i = 0; i < c.queued; ++i) queue.Add(OrderScript{});
        armed = c.armed;
        ServiceFlags[0] = c.rights;
        starts = runs = 0;
        TriggerOpenConditionOrders("SHFE");
        EXPECT_EQ(Codes(), c.left) << c.what;
        EXPECT_EQ(starts, c.starts) << c.what;
        EXPECT_EQ(runs, c.runs) << c.what;
        // Nothing fired in this case, so the queue must hold just what was put there beforehand.
        if (c.left.size() == all.size()) {
            EXPECT_EQ(queue.GetCount(), c.queued) << c.what;
            continue;
        }
        ASSERT_EQ(queue.GetCount(), c.queued + 2) << c.what;
        // Volumes 1 and 3 prove the order: a comes before b, and both stand behind the tasks that
        // were waiting.
        EXPECT_EQ(queue.GetItems()[c.queued].Volume, 1) << c.what;
        EXPECT_EQ(queue.GetItems()[c.queued + 1].Volume, 3) << c.what;
    }
}

TEST_F(ConditionOrdersTest, TheDialogsOkAppendsOrOverwritesWithTheTime)
{
    Rec r;
    r.kind = 2;
    Load({r});
    ConditionOrder_Save_14 made;
    // Copies a file record straight over the struct, which works because the struct has the
    // record's layout and is at most 128 bytes long.
    std::memcpy(&made, Bytes(Rec()).data(), sizeof made);
    std::snprintf(made.Code, sizeof made.Code, "m1501");
    Records();
    ASSERT_TRUE(StoreConditionOrder(made));
    ASSERT_TRUE(StoreConditionOrder(made, 0));
    // Two orders are held, so row 2 is one past the end. It is refused without a log line.
    EXPECT_FALSE(StoreConditionOrder(made, 2));
    // 0 marks an order that was added and 1 one that was overwritten. There are no 3007 lines, so
    // storing does not save the list by itself.
    EXPECT_EQ(Records(), (std::vector<std::string>{"3010|0|", "3010|1|"}));
    EXPECT_EQ(Codes(), (std::vector<std::string>{"m1501", "m1501"}));
    const ConditionOrder& o = ConditionOrders().GetItems()[1];
    // The handle comes from the code and the time from the clock. The record copied in had no
    // handle and said 08:07 on the 9th.
    EXPECT_EQ(o.Stock, HandleOf(Handle(0, 1)));
    EXPECT_EQ(o.Time.wHour, 9);
    EXPECT_EQ(o.Time.wMinute, 30);
    EXPECT_EQ(o.Time.wDay, 10);

    // A full array that cannot grow adds nothing.
    while (ConditionOrders().GetCount() < ConditionOrders().GetCapacity()) ASSERT_TRUE(StoreConditionOrder(made));
    // From here one more order needs a larger array, and the heap refuses whatever is asked.
    const int32_t full = ConditionOrders().GetCount();
    SetHeapRefusal([](int32_t) { return true; });
    EXPECT_FALSE(StoreConditionOrder(made));
    SetHeapRefusal(nullptr);
    EXPECT_EQ(ConditionOrders().GetCount(), full);
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示|内存不足，无法添加条件单。"}));
}

}  // namespace

// ---- the condition-order page ----

namespace {


// Adds a trade panel and the page that works on it. The page's handlers are called directly, and
// results are read from the list view, the order array and the files.
class ConditionPageTest : public ConditionOrdersTest {
protected:
    void SetUp() override
    {
        ConditionOrdersTest::SetUp();
        frame = std::make_unique<PanelFrame>();
        page = std::make_unique<TConditionOrderPage>(*frame->panel);
        list = frame->panel->XPListViewConditionOrder;
        // Replaces the base fixture's answers, which are OK for all boxes. The low four bits of
        // the flags hold the button set, so a yes/no question gets the test's answer and others
        // still get OK.
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c.caption + "|" + c.text);
            return (c.flags & 0xF) == MB_YESNO ? answer : IDOK;
        });
    }
    void TearDown() override
    {
        // The page was built on the frame's panel, so it has to go while the panel still exists.
        page.reset();
        frame.reset();
        ConditionOrdersTest::TearDown();
    }
    // The live tab filled with the orders of the records.
    void Show(const std::vector<Rec>& records)
    {
        Load(records);
        // Tab 0 holds the live orders and tab 1 the history. The handler is then called by hand to
        // fill the list for that tab.
        frame->panel->XPTabControl4->TabIndex = 0;
        page->XPTabControl4Change();
    }
    // Takes list items, not array rows. The list runs from the newest order down, so with five
    // orders item 0 is row 4. The old selection is cleared first so that it cannot add to the new
    // one.
    void Select(std::initializer_list<int> items)
    {
        for (int i = 0; i < list->Items->Count; ++i) list->Items->Item(i)->Selected = false;
        for (int i : items) list->Items->Item(i)->Selected = true;
    }
    std::vector<int32_t> Volumes()
    {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < ConditionOrders().GetCount(); ++i) v.push_back(ConditionOrders().GetItems()[i].Volume);
        return v;
    }
    std::string Cell(int item, int column)
    {
        TListItem* it = list->Items->Item(item);
        // The first column is the item's caption and the others are its sub-items, so column 3 is
        // sub-item 2.
        return column == 0 ? std::string(it->Caption.c_str()) : std::string(it->SubItems->Get(column - 1).c_str());
    }

    std::unique_ptr<PanelFrame> frame;
    std::unique_ptr<TConditionOrderPage> page;
    TXPListView* list = nullptr;
    int answer = IDYES;
};

// The volume serves as the order's name: after a deletion or a firing, Volumes() tells which
// orders are left.
Rec WithVolume(int32_t volume, uint8_t flags = 0)
{
    Rec r;
    r.kind = 0;
    r.triggerPrice = 70010;
    r.volume = volume;
    r.flags = flags;
    return r;
}

TEST_F(ConditionPageTest, TheLiveTabListsTheNewestFirstWithItsTexts)
{
    Rec timed = WithVolume(3);
    timed.kind = 3;
    timed.triggerTime = Packed(14, 5, 9);
    timed.direction = '1';
    timed.offset = '3';
    timed.priceType = 1;
    timed.tickAdjust = 2;
    timed.cancel = 30;
    timed.reorder = 1;
    timed.validDate = 20140310;
    Rec price = WithVolume(1, kConditionPaused);
    price.ticks = 3;
    price.source = 2;
    price.priceType = 2;
    price.orderPrice = 70020;
    price.stop = 69000;
    price.profit = 72000;
    price.floatStop = 20;
    Show({price, timed});
    ASSERT_EQ(list->Items->Count, 2);
    // The item keeps the array row it stands for, here 1 for the order that was loaded last.
    EXPECT_EQ(reinterpret_cast<intptr_t>(list->Items->Item(0)->GetData()), 1);
    // A positive adjustment reads as downward here because the order sells. The empty cell is that
    // of the stops, which this order lacks.
    const std::vector<std::string> top = {"正常", "cu2501 时间到达 14:05:09", "对手价 向下调整2个价位", "卖转今 3手", "",
                                          "30秒", "√", "当日"};
    const std::vector<std::string> second = {"暂停", "cu2501 卖一价 连续3笔 >= 70010", "70020", "买订立 1手",
                                             "69000 / 20 / 72000", "", "", "永久"};
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(Cell(0, c), top[size_t(c)]) << c;
        EXPECT_EQ(Cell(1, c), second[size_t(c)]) << c;
    }
    EXPECT_EQ(list->Items->Item(1)->ImageIndex, 1);
}

TEST_F(ConditionPageTest, EachLiveOrderShowsItsStatePicture)
{
    // The pictures come from a list with two images, 0 for an active order and 1 for a paused one.
    ASSERT_EQ(list->SmallImages.Get(), page->ImageListCO);
    ASSERT_EQ(int(page->ImageListCO->Count), 2);
    Show({WithVolume(1, kConditionPaused), WithVolume(2), WithVolume(3, kConditionPaused)});
    // The list needs a size and a visible parent before its window can be captured and its pixels
    // counted.
    list->SetBounds(0, 0, 500, 200);
    frame->panel->XPTabControl4->Visible = true;
    ASSERT_EQ(list->Items->Count, 3);
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(list->Handle, &img));
    const COLORREF armed = RGB(0, 160, 0), paused = RGB(240, 140, 0);
    // Newest first: paused, armed, paused.
    const bool isPaused[3] = {true, false, true};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        EXPECT_EQ(int(list->Items->Item(i)->ImageIndex), isPaused[i] ? 1 : 0);
        const TRect r = list->Items->Item(i)->DisplayRect(drBounds);
        int green = 0, orange = 0;
        // The row is clipped to the captured image, and only the leftmost 40 pixels are searched
        // for the picture.
        for (int y = std::max(0, int(r.top)); y < std::min(img.height, int(r.bottom)); ++y)
            for (int x = 0; x < std::min(img.width, 40); ++x) {
                green += img.Colour(x, y) == armed;
                orange += img.Colour(x, y) == paused;
            }
        // More than 40 pixels of the right colour and none of the other, so a stray pixel or the
        // wrong picture cannot pass.
        EXPECT_GT(isPaused[i] ? orange : green, 40);
        EXPECT_EQ(isPaused[i] ? green : orange, 0);
    }
}

TEST_F(ConditionPageTest, DeletingSelectedOrdersRemovesExactlyThose)
{
    Show({WithVolume(1), WithVolume(2), WithVolume(3), WithVolume(4), WithVolume(5)});
    Records();
    // Items 0, 2, 4 show rows 4, 2, 0.
    Select({0, 2, 4});
    answer = IDNO;
    page->Button5Click();
    EXPECT_EQ(Volumes(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    answer = IDYES;
    // The selection is not made again, so answering No must have left it in place.
    page->Button5Click();
    EXPECT_EQ(Volumes(), (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(list->Items->Count, 2);
    EXPECT_EQ(Cell(0, 3), "买订立 4手");
    const std::vector<std::string> records = Records();
    // Searched for and not compared in full, because saving the shortened list adds lines of its
    // own.
    EXPECT_NE(std::find(records.begin(), records.end(), "3010|2|手动"), records.end());
    // The file holds what is left.
    EXPECT_EQ(ReadBytes(File("DEALLIST.SET")).size(), 6u + 2 * 128u);
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示|删除选中的条件单？  ", "提示|删除选中的条件单？  "}));

    // Nothing selected.
    boxes.clear();
    Select({});
    page->Button5Click();
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示|请先选中要删除的条件单，按住 Ctrl 键可进行多选。  "}));
}

TEST_F(ConditionPageTest, TheHistoryShowsTheNewest100AndKeepsThemPast150)
{
    // The two sides of the limit: with 150 records the file is left alone, with 151 it is cut down
    // to the 100 that are shown.
    for (int n : {150, 151}) {
        std::string bytes = kHistory;
        for (int i = 1; i <= n; ++i) {
            Rec r = WithVolume(i, i % 2 ? kConditionFiredByHand : 0);
            r.time[6] = uint16_t(i % 60);
            bytes += Bytes(r);
        }
        WriteBytes(File("Dealed.dat"), bytes);
        frame->panel->XPTabControl4->TabIndex = 1;
        page->XPTabControl4Change();
        ASSERT_EQ(list->Items->Count, 100) << n;
        EXPECT_EQ(Cell(0, 3), "买订立 " + std::to_string(n) + "手") << n;
        // A hundred items starting at n end at n - 99, which is 51 for 150 records and 52 for 151.
        EXPECT_EQ(Cell(99, 3), "买订立 " + std::to_string(n - 99) + "手") << n;
        EXPECT_EQ(Cell(0, 7), n % 2 ? "手动" : "自动");
        EXPECT_EQ(Cell(0, 0), "2014-03-09 08:07:" + std::string(n % 60 < 10 ? "0" : "") + std::to_string(n % 60));
        const std::string after = ReadBytes(File("Dealed.dat"));
        if (n == 150) {
            EXPECT_EQ(after, bytes);
        } else {
            ASSERT_EQ(after.size(), 6u + 12800u);
            // Of 151 records the oldest 51 go. The rest must follow the magic unchanged and in the
            // same order.
            EXPECT_EQ(after, kHistory + bytes.substr(6 + 51 * 128));
        }
        EXPECT_FALSE(std::filesystem::exists(File("Dealed2.dat")));
    }
    // The history tab hides the pause button and gives Button5 another meaning, from deleting the
    // selection to deleting the whole history.
    EXPECT_FALSE(page->XPButtonCOPause->Visible);
    EXPECT_EQ(std::string(page->Button5->Caption.c_str()), "全部删除");
    // 全部删除 removes the file without a question.
    page->Button5Click();
    EXPECT_FALSE(std::filesystem::exists(File("Dealed.dat")));
    EXPECT_EQ(list->Items->Count, 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ConditionPageTest, PausingAMixedSelectionPausesAllAndTheButtonReadsResume)
{
    Show({WithVolume(1, kConditionPaused), WithVolume(2), WithVolume(3, kConditionPaused)});
    Records();
    Select({0, 1, 2});
    // One active order in the selection is enough for the button to offer a pause. It offers 启用
    // once every selected order is paused.
    EXPECT_EQ(std::string(page->XPButtonCOPause->Caption.c_str()), "暂停");
    page->XPButtonCOPauseClick();
    // The two orders that were paused before must stay so: the click sets the bit and does not
    // flip it.
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(ConditionOrders().GetItems()[i].Flags & kConditionPaused, 1) << i;
    EXPECT_EQ(std::string(page->XPButtonCOPause->Caption.c_str()), "启用");
    EXPECT_EQ(Cell(1, 0), "暂停");
    // Pausing is logged as 3010|5 and resuming as 3010|6.
    EXPECT_EQ(Records().front(), "3010|5|");
    // 启用 of one of them.
    Select({1});
    page->XPButtonCOPauseClick();
    EXPECT_EQ(Volumes(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(ConditionOrders().GetItems()[1].Flags & kConditionPaused, 0);
    EXPECT_EQ(std::string(page->XPButtonCOPause->Caption.c_str()), "暂停");
    EXPECT_EQ(Records().front(), "3010|6|");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ConditionPageTest, ModifyPausesTheOrderWhileTheDialogShowsAndRestoresItsFlags)
{
    Show({WithVolume(1), WithVolume(2)});
    Select({0});
    uint8_t whileOpen = 0;
    // The click below does not return until the dialog closes, so the check and the cancel have to
    // be arranged beforehand and run while it is open.
    Later act([&] {
        // List item 0 is array row 1, the newer of the two orders.
        whileOpen = ConditionOrders().GetItems()[1].Flags;
        page->OpenDialog->ModalResult = mrCancel;
    });
    page->Button6Click();
    EXPECT_EQ(whileOpen & kConditionPaused, kConditionPaused);
    // Cancelling must take back the pause that was set for the time of the dialog, or the order
    // would silently stop working.
    EXPECT_EQ(ConditionOrders().GetItems()[1].Flags, 0);
    EXPECT_EQ(page->OpenDialog, nullptr);

    // Without the right.
    ServiceFlags[0] = 0;
    // The missing right is reported before a dialog opens. No cancel is arranged here, so an open
    // dialog would have nothing to close it.
    page->Button6Click();
    EXPECT_EQ(boxes, (std::vector<std::string>{"警告|您没有使用条件单的权限。  "}));
}

TEST_F(ConditionPageTest, FiringByHandKeepsARefusedOrderAndGoesOnWithTheNext)
{
    Quote(4, 70000, 69990, 70020);
    Rec refused = WithVolume(2);
    // The stop equals the last price and lies above the bid, so the order is refused whichever of
    // the two the settings choose.
    refused.stop = 70000;
    Show({WithVolume(1), refused});
    Select({0, 1});
    page->XPButton29Click();
    EXPECT_EQ(Volumes(), (std::vector<int32_t>{2}));
    EXPECT_EQ(queue.GetCount(), 1);
    // One start for the whole click, though two orders were tried.
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(list->Items->Count, 1);
    ASSERT_EQ(boxes.size(), 2u);
    // A box comes up before the refusal, so the refusal is the second.
    EXPECT_EQ(boxes[1], "提示|最新价已达到或超过止损价，请先修改止损价。  ");
}

TEST_F(ConditionPageTest, SelectingALiveOrderLoadsItsContractIntoTheOrderPanel)
{
    Show({WithVolume(1, kConditionPaused), WithVolume(2)});
    // The panel has two layouts with a code box each, and the contract has to go to the one the
    // setting selects.
    for (int32_t mode : {int32_t(omNormal), int32_t(omKeyboard)}) {
        TradeSettings.OrderPanelMode = mode;
        TXPComboBox* box = mode == omNormal ? frame->panel->ComboBox1001 : frame->panel->ComboBox1;
        for (int item : {0, 1}) {
            // Emptied for each item, because both orders have the same code and a text left over
            // from before would pass.
            box->Text = "";
            Select({item});
            EXPECT_EQ(std::string(box->Text.c_str()), "cu2501") << mode << item;
        }
    }
}

TEST_F(ConditionPageTest, TheConditionButtonChecksThePanelAndPresetsTheDialog)
{
    TTradePanel& p = *frame->panel;
    struct Case {
        const char* what;
        const char* code;
        const char* price;
        uint8_t rights;
        const char* box;
    } cases[] = {
        {"no contract", "", "70010", 0x08, "提示|请先选择商品。  "},
        {"a bad price word", "cu2501", "最新价", 0x08, "提示|请填入正确的下单价格。  "},
        {"an unknown contract", "zz9999", "70010", 0x08, "提示|指定的商品不存在或不可交易。  "},
        {"a price off the tick", "cu2501", "70015", 0x08, "提示|下单价格应为 10 的倍数。  "},
        {"no right", "cu2501", "70010", 0, "警告|您没有使用条件单的权限。  "},
    };
    for (const Case& c : cases) {
        ServiceFlags[0] = c.rights;
        p.ComboBox1001->Text = c.code;
        p.XPEdit1002->Text = c.price;
        boxes.clear();
        page->XPButton128Click();
        EXPECT_EQ(boxes, (std::vector<std::string>{c.box})) << c.what;
    }
    ServiceFlags[0] = 0x08;

    // Normal panel: 买入 disabled sells; the offset box gives 转今.
    struct Preset {
        int32_t mode;
        std::vector<TXPButton*> disabled;
        int offsetItem;
        TXPRadioButton* TSetConditionOrderDlg::*side;
        TXPRadioButton* TSetConditionOrderDlg::*offset;
    } presets[] = {
        {omNormal, {p.XPButton1032}, 1, &TSetConditionOrderDlg::XPRadioButton2, &TSetConditionOrderDlg::XPRadioButton4},
        {omNormal, {p.XPButton1033}, 2, &TSetConditionOrderDlg::XPRadioButton1, &TSetConditionOrderDlg::XPRadioButton5},
        // Keyboard panel: only 卖转让 enabled: sell, close.
        {omKeyboard, {p.XPButton32, p.XPButton34, p.XPButton37, p.XPButton33, p.XPButton2}, 0,
         &TSetConditionOrderDlg::XPRadioButton2, &TSetConditionOrderDlg::XPRadioButton5},
    };
    for (const Preset& c : presets) {
        TradeSettings.OrderPanelMode = c.mode;
        // Sets the buttons of both layouts each time, so that what an earlier case disabled does
        // not carry over.
        for (TXPButton* b : {p.XPButton1032, p.XPButton1033, p.XPButton32, p.XPButton2, p.XPButton35, p.XPButton33,
                             p.XPButton34, p.XPButton37})
            b->Enabled = std::find(c.disabled.begin(), c.disabled.end(), b) == c.disabled.end();
        p.ComboBox1002->ItemIndex = c.offsetItem;
        (c.mode == omNormal ? p.ComboBox1001 : p.ComboBox1)->Text = "cu2501";
        (c.mode == omNormal ? p.XPEdit1002 : p.XPEdit2)->Text = "对手价";
        (c.mode == omNormal ? p.XPEdit1001 : p.XPEdit1)->Text = "4";
        bool side = false, offset = false;
        std::string volume;
        Later act([&] {
            // Read into plain variables while the dialog is open, since page->OpenDialog no longer
            // points to it after the click returns.
            side = bool((page->OpenDialog->*c.side)->Checked);
            offset = bool((page->OpenDialog->*c.offset)->Checked);
            volume = page->OpenDialog->XPEdit3->Text.c_str();
            page->OpenDialog->ModalResult = mrCancel;
        });
        boxes.clear();
        page->XPButton128Click();
        EXPECT_TRUE(side) << c.mode;
        EXPECT_TRUE(offset) << c.mode;
        EXPECT_EQ(volume, "4");
        // The price word 对手价 is accepted, unlike 最新价 in the cases above.
        EXPECT_TRUE(boxes.empty());
        // Cancelled: the buttons are as they were.
        EXPECT_EQ(bool(p.XPButton1032->Enabled), std::find(c.disabled.begin(), c.disabled.end(), p.XPButton1032) ==
                                                     c.disabled.end());
    }
}

}  // namespace

// Mended: a list whose file could not even be begun (a read-only folder, a
// folder in its place) was skipped without a word.
TEST_F(ConditionOrdersTest, AListThatCannotBeSavedKeepsTheOldFileAndSaysSo)
{
    Load({Rec()});
    const std::string before = ReadBytes(File("DEALLIST.SET"));
    // Memory and file now differ, so a save that got through in spite of the fault would show as a
    // changed file.
    ConditionOrders().RemoveAt(0, 1);
    for (const char* fault : kSaveFaults) {
        SCOPED_TRACE(fault);
        boxes.clear();
        {
            SaveFault met(fault, File("DEALLIST.SET"));
            // A fault that did not take effect is skipped, as the save would then succeed and the
            // checks below would fail for no reason.
            if (!met.Met()) continue;
            SaveConditionOrders();
        }
        // The fault has ended with the block above, so the old file can be read again for the
        // comparison.
        EXPECT_EQ(boxes, std::vector<std::string>{"错误|写文件失败，条件单无法保存。  "});
        EXPECT_EQ(ReadBytes(File("DEALLIST.SET")), before);
    }
}
