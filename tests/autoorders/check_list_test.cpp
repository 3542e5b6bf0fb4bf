// The pre-trading check list on a real trade panel: what it lists and how,
// deleting one entry by a click in its 操作 cell (and nowhere else), 全部删除
// with the stop files rewritten, the confirmation's records in order and the
// arming; and the log of the per-product automatic-stop settings.
#include "../trading/book_fixture.h"
#include "../trading/panel_frame.h"
#include "autoorders/check_list.h"
#include "autoorders/condition_port.h"
#include "autoorders/stop_entry.h"
#include "autoorders/stop_lists.h"
#include "platform/files/profile.h"
#include "platform/testing.h"
#include "uitoolkit/xplists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace book_fixture;
using namespace testing_support;

namespace {

// Fixture around a real panel whose condition orders and pending-order hooks live in memory:
// conditions feeds the port, and calls collects the saves and sends in the order they happen.
class CheckList : public Account {
protected:
    void SetUp() override
    {
        Account::SetUp();
        InstallStopLists();
        frame = std::make_unique<PanelFrame>();
        panel = frame->panel.get();
        // The panel's log is the account's, as in the program.
        CloseLog();
        ASSERT_TRUE(panel->TradeLog.Open(tree.Path("log.txt").c_str(), nullptr));
        SetAccountTradeLog(&panel->TradeLog);
        list = std::make_unique<TAutoOrderCheckList>(*panel);
        ConditionOrderPort& port = ConditionPort();
        port.count = [this] { return int32_t(conditions.size()); };
        // The row count doubles as the version: adding or removing a row changes it, editing one
        // in place does not.
        port.version = [this] { return uint32_t(conditions.size()); };
        port.row = [this](int32_t r, ConditionView& out) {
            if (r < 0 || r >= int32_t(conditions.size())) return false;
            out = conditions[size_t(r)];
            return true;
        };
        port.remove = [this](int32_t r) { conditions.erase(conditions.begin() + r); };
        port.clear = [this] { conditions.clear(); };
        port.save = [this] { calls.push_back("save conditions"); };
        port.log = [] { WriteAccountTradeLog(3007, ""); };
        list->hooks.savePendingOrders = [this] { calls.push_back("save pending"); };
        list->hooks.logPendingOrders = [] { WriteAccountTradeLog(3005, ""); };
        // A null exchange is noted as "send pending", a given one by its own name.
        list->hooks.sendPendingOrders = [this](const char* exchange) {
            calls.push_back(exchange ? exchange : "send pending");
        };
    }
    void TearDown() override
    {
        // The port's functions capture this fixture, so they are replaced first. The list goes
        // before the frame because it was built on the frame's panel, and the log is detached
        // before it closes so that nothing writes through a closed one.
        UseConditionOrderArray();
        list.reset();
        SetAccountTradeLog(nullptr);
        panel->TradeLog.Close();
        frame.reset();
        OpenLog();
        Account::TearDown();
        InstallStopListPort(nullptr);
    }
    // Detaches and closes the panel's log, reads the file from its start, then opens and attaches
    // it again. The result is cumulative, so a test wanting just the new records must remember the
    // earlier count.
    std::vector<std::string> PanelRecords()
    {
        SetAccountTradeLog(nullptr);
        panel->TradeLog.Close();
        std::vector<std::string> lines;
        const std::string text = ReadBytes(tree.Path("log.txt"));
        size_t at = 0;
        // Each pass takes the text up to the next newline; a tail without one is dropped.
        for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
        // EXPECT rather than ASSERT, since ASSERT returns without a value and this function
        // returns one.
        EXPECT_TRUE(panel->TradeLog.Open(tree.Path("log.txt").c_str(), nullptr));
        SetAccountTradeLog(&panel->TradeLog);
        return lines;
    }
    static ConditionView Condition(int kind, const char* code, uint16_t index, bool paused = false)
    {
        ConditionView c;
        c.kind = kind;
        c.paused = paused;
        c.market = 0;
        c.index = index;
        std::snprintf(c.code, sizeof c.code, "%s", code);
        c.volume = 2;
        return c;
    }
    void AddPending(const char* code, const char* ref)
    {
        CVemoOrderField o{};
        std::snprintf(o.code, sizeof o.code, "%s", code);
        std::snprintf(o.ref, sizeof o.ref, "%s", ref);
        o.status = 'p';
        o.direction = '0';
        o.offset = '0';
        o.price = 3001.5;
        o.volume = 3;
        ASSERT_GE(TradeBook::Instance().orders.Add(o), 0);
    }
    // The rows as "caption|code|volume|condition|operation".
    std::vector<std::string> Rows()
    {
        std::vector<std::string> out;
        TXPListView* l = panel->XPListView5;
        for (int i = 0; i < l->Items->GetCount(); ++i) {
            TListItem* item = l->Items->Item(i);
            std::string row = item->GetCaption().c_str();
            // A separator's cells are empty, so it comes out as four bars.
            for (int k = 0; k < item->SubItems->GetCount(); ++k)
                row += std::string("|") + item->SubItems->Strings(k).c_str();
            out.push_back(row);
        }
        return out;
    }
    // Shows the page and clicks a row in a column (0-4).
    void ClickCell(int row, int column)
    {
        TXPListView* l = panel->XPListView5;
        // The bounds follow sideways scrolling, so left can be negative. Adding the widths of the
        // columns before gives the cell's current left edge, and 5 more pixels land inside it.
        const TRect r = l->Items->Item(row)->DisplayRect(drBounds);
        int x = r.left;
        for (int c = 0; c < column; ++c) x += l->Columns->Items(c)->Width;
        list->XPListView5MouseDown(l, mbLeft, TShiftState(), x + 5, (r.top + r.bottom) / 2);
    }
    // Lays the page out and drains the messages so that the list view has a window; ClickCell asks
    // it for row rectangles.
    void ShowPage()
    {
        panel->SetTradeState(tsCheckList);
        panel->Panel7Resize(nullptr);
        frame->Drain();
        ASSERT_TRUE(panel->XPListView5->HandleAllocated());
    }

    std::unique_ptr<PanelFrame> frame;
    TTradePanel* panel = nullptr;
    std::unique_ptr<TAutoOrderCheckList> list;
    std::vector<ConditionView> conditions;
    std::vector<std::string> calls;
};

}  // namespace

TEST_F(CheckList, OnlyActiveEntriesNeedChecking)
{
    EXPECT_FALSE(HasAutoOrders());
    conditions = {Condition(0, "m1501", 1, true), Condition(-1, "m1501", 1)};  // paused, parked
    EXPECT_FALSE(HasAutoOrders());
    conditions.push_back(Condition(3, "m1501", 1));
    EXPECT_TRUE(HasAutoOrders());
    // Leaves the paused and parked orders, so the pending order alone must turn the answer to
    // true.
    conditions.pop_back();
    AddPending("m1501", "p1");
    EXPECT_TRUE(HasAutoOrders());
    TradeBook::Instance().orders.Clear();
    Add(Position("m1501", '2', 5, 0, Handle(0, 1)));
    EXPECT_FALSE(HasAutoOrders());
    ASSERT_TRUE(AddPositionStop(At(0), 1, 3000, 0, 0, 0, 0));
    EXPECT_TRUE(HasAutoOrders());
}

TEST_F(CheckList, ListsEachSourceWithItsSeparators)
{
    AddPending("m1501", "p1");
    // A split position whose parts share one list: listed once.
    Add(Position("cu1503", '2', 3, 1, Handle(0, 2)));
    Add(Position("cu1503", '2', 2, 2, Handle(0, 2)));
    // Volume comes first, then stop, floating step and profit; a 0 price is listed as ---.
    ASSERT_TRUE(AddPositionStop(At(0), 2, 30000, 20, 0, 30010, 0));
    ASSERT_TRUE(AddPositionStop(At(0), 1, 0, 0, 31000, 0, 0));
    ConditionView price = Condition(1, "m1501", 1);
    price.source = 2;
    price.trigger = 3000;
    price.priceType = 2;
    price.orderPrice = 2999;
    price.direction = '1';
    price.offset = '1';
    ConditionView timed = Condition(3, "m1501", 1);
    timed.hour = 14;
    timed.minute = 5;
    timed.second = 9;
    timed.tickAdjust = -2;
    timed.offset = '3';
    // The listing runs from the last order to the first: timed, given last, is shown above price,
    // and the paused one between them is left out. A row number is therefore no index into
    // conditions.
    conditions = {price, Condition(0, "m1501", 1, true), timed};
    list->FillAutoOrderCheckList();
    const std::vector<std::string> rows = Rows();
    const std::vector<std::string> expected = {
        "开盘触发|m1501|3|开盘后, 以价格 3001.500 买订立|-",
        "||||",
        "止损止盈|cu1503|2|止损: 30000.000 浮动止损: 20.000    止盈: ---       |-",
        "止损止盈|cu1503|1|止损: ---       浮动止损: ---       止盈: 31000.000 |-",
        "||||",
        "时间触发|m1501|2|当时间到达 14:05:09 时以 对手价 调整-2价位 买转今|-",
        "价格触发|m1501|2|当 卖一价<=3000.00 时以 2999.00 卖转让|-",
    };
    EXPECT_EQ(rows, expected);

    // Without stop rows no separator stands between the other two groups.
    for (int32_t i = 0; i < 2; ++i) At(i).stops->entries.clear();
    list->FillAutoOrderCheckList();
    EXPECT_EQ(Rows().size(), 3u);
    EXPECT_EQ(Rows()[1].rfind("时间触发", 0), 0u);
}

TEST_F(CheckList, AClickInTheOperationCellDeletesThatEntryAlone)
{
    Add(Position("m1501", '2', 5, 0, Handle(0, 1)));
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(AddPositionStop(At(0), 1, 3000 - 10 * k, 0, 0, 0, 0));
    AddPending("m1501", "p7");
    conditions = {Condition(0, "m1501", 1)};
    list->FillAutoOrderCheckList();
    ShowPage();
    ASSERT_EQ(Rows().size(), 7u);  // pending, separator, 3 stops, separator, condition
    ClickCell(3, 2);  // the 数量 cell: nothing
    ClickCell(1, 4);  // a separator: nothing
    EXPECT_EQ(Rows().size(), 7u);
    EXPECT_EQ(CountPositionStops(At(0)), 3);
    ClickCell(3, 4);  // the second stop entry
    EXPECT_EQ(CountPositionStops(At(0)), 2);
    // Row 3 was the 2990 entry, so 3000 and 2980 remain and the file shrinks to 8 + 2 x 56 = 120
    // bytes.
    EXPECT_EQ(At(0).stops->entries[0].StopPrice, 3000);
    EXPECT_EQ(At(0).stops->entries[1].StopPrice, 2980);
    EXPECT_EQ(ReadBytes(StopFile("m150121.sto")).size(), 8u + 2 * 56u);
    ClickCell(0, 4);  // the opening-trigger order
    EXPECT_EQ(TradeBook::Instance().orders.GetCount(), 0);
    // Row numbers shift with each deletion, so the last row is looked up afresh: 7 rows became 6,
    // then 4 once the pending order took its separator with it, and removing the condition order
    // leaves 2.
    const int last = int(Rows().size()) - 1;
    ClickCell(last, 4);  // the condition order
    EXPECT_TRUE(conditions.empty());
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(calls, (std::vector<std::string>{"save pending", "save conditions"}));
    const std::vector<std::string> log = PanelRecords();
    for (const char* r : {"3009|2|登录前", "3008|2|登录前|p7", "3010|2|登录前"})
        EXPECT_NE(std::find(log.begin(), log.end(), r), log.end()) << r;
    // Scrolled sideways (the 操作 column now in view) it moves with the rows.
    panel->XPListView5->Width = 200;
    panel->XPListView5->Scroll(400, 0);
    // Guards the premise: without a negative left edge the click would not test scrolling. Row 0
    // is now a stop entry, as the pending order is gone.
    ASSERT_LT(panel->XPListView5->Items->Item(0)->DisplayRect(drBounds).left, 0);
    ClickCell(0, 4);
    EXPECT_EQ(CountPositionStops(At(0)), 1);
}

TEST_F(CheckList, DeletingAllEmptiesEverySourceAndConfirmingArms)
{
    Add(Position("m1501", '2', 5, 0, Handle(0, 1)));
    Add(Position("cu1503", '3', 5, 0, Handle(0, 2)));
    ASSERT_TRUE(AddPositionStop(At(0), 1, 3000, 0, 0, 0, 0));
    ASSERT_TRUE(AddPositionStop(At(1), 1, 40000, 0, 0, 0, 0));
    AddPending("m1501", "p1");
    conditions = {Condition(0, "m1501", 1)};
    list->FillAutoOrderCheckList();
    list->XPButton51Click();
    EXPECT_EQ(Rows().size(), 0u);
    EXPECT_FALSE(HasAutoOrders());
    // The files are rewritten with the magic alone, not removed.
    EXPECT_EQ(ReadBytes(StopFile("m150121.sto")), std::string("vmstop2\0", 8));
    EXPECT_EQ(ReadBytes(StopFile("cu150331.sto")), std::string("vmstop2\0", 8));
    EXPECT_EQ(calls, (std::vector<std::string>{"save pending", "save conditions"}));

    // From here on the confirmation alone is judged, hence the cleared calls and the saved record
    // count.
    calls.clear();
    const size_t before = PanelRecords().size();
    TradeSettings.FloatUI = true;
    TradeSettings.QuickDeal = true;
    panel->AutoRelogin = true;
    ASSERT_FALSE(panel->AutoOrdersArmed);
    list->XPButton50Click();
    EXPECT_TRUE(panel->AutoOrdersArmed);
    EXPECT_FALSE(panel->AutoRelogin);
    EXPECT_EQ(panel->TradeState(), int32_t(tsPageTrade));
    EXPECT_TRUE(TradeSettings.FloatUI);
    EXPECT_FALSE(panel->Docked());
    EXPECT_TRUE(panel->PanelQuickDeal->Visible);
    EXPECT_EQ(calls, std::vector<std::string>{"send pending"});
    // Settings, stops, condition orders, opening-trigger orders, then the
    // three confirmations (a listing is its records and an empty one).
    const std::vector<std::string> records = PanelRecords();
    std::vector<std::string> kinds;
    // Reduces each record to its four-digit code, plus |4 when that is the second field, and
    // merges equal neighbours. Thus 3009|4|x gives 3009|4, and several 3004 records in a row count
    // once: the order is tested, not the number.
    for (size_t i = before; i < records.size(); ++i) {
        const std::string& r = records[i];
        std::string kind = r.substr(0, 4);
        // The size test comes first because compare throws when its start lies past the end of the
        // string.
        if (r.size() > 6 && r.compare(4, 3, "|4|") == 0) kind += "|4";
        if (kinds.empty() || kinds.back() != kind) kinds.push_back(kind);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"3004", "3006", "3007", "3005", "3008|4", "3009|4", "3010|4"}));
}

TEST_F(CheckList, AutoStopSettingsAreLoggedOncePerProductInByteOrder)
{
    // Another contract of product m, which must not make m's settings appear twice.
    contracts.push_back(Contract("m1505", "DCE", 10, 1, Handle(0, 4)));
    SetContracts();
    const std::string file = tree.Path("user/880001/Consign.ini");
    WritePrivateProfileStringA("AutoBuyStop", "m", "5,3,2", file.c_str());
    // With a first number of 0 the third is dropped: 0,4,7 is logged as 0|4|0, while 2,0,1 stays
    // whole. For cu that leaves nothing but zeros, and no record.
    WritePrivateProfileStringA("AutoSellStop", "m", "0,4,7", file.c_str());
    WritePrivateProfileStringA("AutoSellStop", "IF", "2,0,1", file.c_str());
    WritePrivateProfileStringA("AutoBuyStop", "cu", "0,0,9", file.c_str());
    LogAutoStopSettings();
    std::vector<std::string> got;
    for (const std::string& r : PanelRecords())
        if (r.rfind("3018|", 0) == 0) got.push_back(r.substr(5));
    // Buy settings come out under side 2, sell settings under 3. Uppercase IF sorts before m by
    // byte value ('I' is 0x49, 'm' is 0x6D), and an empty record closes the list.
    EXPECT_EQ(got, (std::vector<std::string>{"IF|3|2|0|1", "m|2|5|3|2", "m|3|0|4|0", ""}));
}
