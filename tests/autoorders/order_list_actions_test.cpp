// The orders and positions lists' buttons on a real trade panel: cancels
// of selected and of all orders with the library's answers, the refused
// cancel's box, modify into the normal and the keyboard panel, and the
// quick close, reverse and lock tasks of positions and of filled opening
// orders.
#include "../trading/book_fixture.h"
#include "../trading/panel_frame.h"

#include "autoorders/order_list_actions.h"
#include "autoorders/pending_orders.h"
#include "autoorders/script_queue.h"
#include "foundation/mem_heap.h"
#include "platform/windows/msgbox.h"
#include "trading/trade_binding.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace book_fixture;
using namespace testing_support;

namespace {

// These two sit outside the fixture because the library table takes a plain function, which has no
// test object to write to. SetUp resets both, so one test's cancels and refusal code do not leak
// into the next.
std::vector<std::string> cancels;
int cancelResult = 0;

// Takes the place of the library's cancel call. Each call is noted as "ref/reason", so a test can
// check which orders were sent and in what order. The tests treat 0 as accepted and any other
// value as the library's refusal code.
int Action(CVemoOrderField* order, const char* reason)
{
    cancels.push_back(std::string(order->ref) + "/" + reason);
    return cancelResult;
}

// Builds an order row for the book. In these tests statuses '1' and '3' can be cancelled, '0' and
// '5' cannot, and 'p' is an opening-trigger order that is marked in the book instead of being
// sent. An empty ref also leaves sysId empty, which gives the order without a number that the
// cancel and modify paths must refuse or ask about.
CVemoOrderField Order(const char* ref, char status, char direction = '0', char offset = '0', int32_t volume = 5,
                      int32_t traded = 0, const char* code = "cu1503")
{
    // Zeroing first leaves every field not set below at zero, and snprintf cuts a long text to the
    // field and still ends it with a null.
    CVemoOrderField o{};
    std::snprintf(o.ref, sizeof o.ref, "%s", ref);
    std::snprintf(o.code, sizeof o.code, "%s", code);
    std::snprintf(o.sysId, sizeof o.sysId, "%s", ref[0] ? "  1234" : "");
    o.status = status;
    o.request = '0';
    o.direction = direction;
    o.offset = offset;
    o.hedge = '1';
    o.volume = volume;
    o.traded = traded;
    return o;
}

// Puts the list actions on a real panel and replaces what surrounds them: the library's cancel is
// recorded by Action, message boxes are answered from answer and kept in boxes, and the script
// queue only fills. A test loads rows with Orders or Positions, selects some, calls a button's
// handler, then compares cancels, Records(), boxes and Tasks().
class ListActions : public Account {
protected:
    void SetUp() override
    {
        Account::SetUp();
        cancels.clear();
        cancelResult = 0;
        // The whole table is copied before one entry is replaced, so TearDown can put it back
        // whatever a test changed.
        saved = TraderDll;
        TraderDll.OrderAction = Action;
        frame = std::make_unique<PanelFrame>();
        SetAccountTradeLog(&log);
        frame->panel->SetTradeState(tsPageOrders);
        actions = std::make_unique<OrderListActions>(*frame->panel);
        // Cancels end by asking for a purge of cancelled opening-trigger orders. Here the request
        // is just counted, so a marked order stays in the book where a test can read its request
        // field.
        actions->purgeCancelledPending = [this] { ++purges; };
        actions->InstallListEntry();
        // The orders block is tall enough for every row the tests click
        // (its list starts below the button row).
        frame->panel->OwnerDrawPanel2->SetBounds(0, 0, 600, 200);
        // Rows have a width to be hit by a double-click.
        for (TXPListView* l : {frame->panel->XPListView1, frame->panel->XPListView2, frame->panel->XPListView3})
        {
            // A column is added just where the panel made none. The handle is asked for its side
            // effect, since hit tests and row rectangles need a list window that exists.
            if (l->Columns->Count == 0) l->Columns->Add()->Width = 150;
            (void)l->GetHandle();
        }
        // The start callback counts and runs nothing, so queued tasks stay in the queue for
        // Tasks() to read.
        AutoOrderQueue() = ScriptQueue{&queue, [this] { ++starts; }, nullptr};
        frame->panel->XPListView1->SetMultiSelect(true);
        frame->panel->XPListView3->SetMultiSelect(true);
        // Every box is kept as "caption|text" in the order shown. The answer is read at the time
        // of the box, so a test may change it between two clicks.
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c.caption + "|" + c.text);
            return answer;
        });
        // Records() hands out the lines written since its last call. Calling it here drops
        // whatever building the panel logged, so a test starts with an empty record.
        Records();
    }
    // Undoes SetUp from the outside in. The global queue entry points at this object's queue and
    // must go before the object does; actions holds a reference to the panel, so it is destroyed
    // before frame; the library table and the trade settings are global and would otherwise carry
    // over into the next test.
    void TearDown() override
    {
        SetHeapRefusal(nullptr);
        FailOnMessageBox();
        AutoOrderQueue() = ScriptQueue();
        actions.reset();
        frame.reset();
        TraderDll = saved;
        TradeSettings = TTradeSettings();
        Account::TearDown();
    }
    // The book's orders, one list row each (the row's data: the index).
    void Orders(const std::vector<CVemoOrderField>& orders)
    {
        // The book and the list are emptied together, so indexes start at 0 again and row n stands
        // for Book(n). The new rows also start unselected.
        TradeBook::Instance().orders.Clear();
        frame->panel->XPListView1->Items->Clear();
        for (const CVemoOrderField& o : orders) {
            const int32_t i = TradeBook::Instance().orders.Add(o);
            ASSERT_GE(i, 0);
            frame->panel->XPListView1->Items->Add()->SetData(reinterpret_cast<void*>(intptr_t(i)));
        }
    }
    // Empties the list's rows but not the account's positions, to which Add appends. A test that
    // calls it twice has to clear the global ::Positions first, or the old positions stay under
    // the new rows. The global needs its :: because this method hides the name.
    void Positions(const std::vector<InvestorPosition_Lite>& positions)
    {
        frame->panel->XPListView3->Items->Clear();
        for (const InvestorPosition_Lite& p : positions) {
            Add(p);
            frame->panel->XPListView3->Items->Add();
        }
    }
    // Adds rows to the selection and leaves the rest as they are; a test that wants another row
    // alone must deselect the old one first.
    static void Select(TListView* list, std::initializer_list<int> rows)
    {
        for (int r : rows) list->Items->Item(r)->Selected = true;
    }
    CVemoOrderField& Book(int i) { return TradeBook::Instance().orders.GetItems()[i]; }
    // The part of a queued script that the tests compare. chained is the script's AfterPrevious: 1
    // ties a task to the one before it, as the opening half of a reverse is tied to its close.
    struct Task {
        std::string caption;
        char direction, offset;
        int32_t volume;
        int chained;
        bool operator==(const Task& o) const
        {
            return caption == o.caption && direction == o.direction && offset == o.offset && volume == o.volume &&
                   chained == o.chained;
        }
    };
    // Copies the queue without emptying it, so a test clears the queue itself between cases. Each
    // script is also checked to have Kind and PriceType 0, whatever the test compares.
    std::vector<Task> Tasks()
    {
        std::vector<Task> out;
        for (int32_t i = 0; i < queue.GetCount(); ++i) {
            const OrderScript& t = queue.GetItems()[i];
            EXPECT_EQ(t.Kind, 0);
            EXPECT_EQ(t.PriceType, 0);
            out.push_back({t.Caption, t.Direction, t.Offset, t.Volume, t.AfterPrevious});
        }
        return out;
    }

    TraderDllTable saved{};
    std::unique_ptr<PanelFrame> frame;
    std::unique_ptr<OrderListActions> actions;
    // The room for 32 scripts matters to the full-queue test below, which fills it and then
    // watches for the growth to 64.
    EArray<OrderScript> queue{32};
    int starts = 0, purges = 0;
    int answer = IDOK;
    std::vector<std::string> boxes;
};

// A mixed selection is handled row by row: "11" with status '3' is sent, "12" with status '0' is
// not, and one box at the end reports the part that failed. The text differs when no selected row
// could be cancelled.
TEST_F(ListActions, CancelSendsTheWorkingOrderAndNamesTheOthers)
{
    Orders({Order("11", '3'), Order("12", '0'), Order("13", 'p')});
    Select(frame->panel->XPListView1, {0, 1});
    actions->OnOrderCancelClick();
    EXPECT_EQ(cancels, (std::vector<std::string>{"11/手工撤单"}));
    EXPECT_EQ(Records(), (std::vector<std::string>{"3013|11|手动"}));
    EXPECT_EQ(boxes, (std::vector<std::string>{"失败|部分委托撤单失败，委托号为空或处于不可撤状态。  "}));
    EXPECT_EQ(purges, 1);

    // Only refused rows; only an opening-trigger order (no library call, no box).
    struct Case {
        std::initializer_list<int> rows;
        std::vector<std::string> boxes;
        char pendingRequest;
    } cases[] = {
        {{1}, {"失败|撤单失败，委托号为空或处于不可撤状态。  "}, '0'},
        {{2}, {}, '1'},
    };
    // Row 2's request goes from '0' to '1' only in the case that selects it. That mark is the
    // whole cancel of an opening-trigger order, so no library call and no box follow, but the
    // purge is still asked for.
    for (const Case& c : cases) {
        Orders({Order("11", '3'), Order("12", '0'), Order("13", 'p')});
        cancels.clear();
        boxes.clear();
        purges = 0;
        Select(frame->panel->XPListView1, c.rows);
        actions->OnOrderCancelClick();
        EXPECT_TRUE(cancels.empty());
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(Book(2).request, c.pendingRequest);
        EXPECT_EQ(purges, 1);
    }

    boxes.clear();
    // The last case left row 2 alone selected, so this leaves a list with rows and no selection.
    frame->panel->XPListView1->Items->Item(2)->Selected = false;
    actions->OnOrderCancelClick();
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示|请先选择需要撤单的委托。  "}));
}

// The first refusal ends the walk: "21" gets -3 and "22" is not sent although it could be
// cancelled. The record holds the attempt and then the refusal with its code, and the purge still
// runs once so that orders marked earlier in a walk would be dealt with.
TEST_F(ListActions, ARefusedCancelIsShownAndStopsTheWalk)
{
    Orders({Order("21", '1'), Order("22", '3')});
    cancelResult = -3;
    Select(frame->panel->XPListView1, {0, 1});
    actions->OnOrderCancelClick();
    EXPECT_EQ(cancels, (std::vector<std::string>{"21/手工撤单"}));
    EXPECT_EQ(Records(), (std::vector<std::string>{"3013|21|手动", "3014|1|-3"}));
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示|撤单出错 (-3) "}));
    EXPECT_EQ(purges, 1);

    // Cancel all: the same on the first refusal.
    cancels.clear();
    boxes.clear();
    actions->OnOrderCancelAllClick();
    EXPECT_EQ(cancels, (std::vector<std::string>{"21/手工撤单"}));
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示|撤单出错 (-3) "}));
}

// Cancel all needs no selection. Of the five orders "31" and "34" are sent and "33" is marked;
// "32" is passed over for its status '5' and the third for its empty number. Unlike a cancel of
// selected rows, the skipped ones bring no box.
TEST_F(ListActions, CancelAllSendsEveryWorkingOrderAndMarksOpeningTriggerOrders)
{
    Orders({Order("31", '3'), Order("32", '5'), Order("", '3'), Order("33", 'p'), Order("34", '1')});
    actions->OnOrderCancelAllClick();
    EXPECT_EQ(cancels, (std::vector<std::string>{"31/手工撤单", "34/手工撤单"}));
    EXPECT_EQ(Book(3).request, '1');
    EXPECT_EQ(Records(), (std::vector<std::string>{"3013|31|手动", "3013|34|手动"}));
    EXPECT_EQ(purges, 1);
    EXPECT_TRUE(boxes.empty());

    // Nothing working: nothing visible.
    Orders({Order("41", '0'), Order("42", '5')});
    cancels.clear();
    actions->OnOrderCancelAllClick();
    EXPECT_TRUE(cancels.empty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(Records().empty());
}

// Follows one modify after another on the normal panel. The offset picks the entry of
// ComboBox1002: '3' gives index 1 and '1' gives index 2. The cancel is logged with its own reason,
// 手动改单, which tells it from a plain cancel.
TEST_F(ListActions, ModifyCancelsAWorkingOrderAndPutsItIntoTheNormalPanel)
{
    TTradePanel& p = *frame->panel;
    Orders({Order("51", '0', '1', '3', 5, 5, "IF1503"), Order("52", '3', '0', '1', 5, 2, "m1501")});
    Select(p.XPListView1, {0});
    actions->XPButton30Click();
    // A traded order: no question, no cancel.
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(cancels.empty());
    EXPECT_EQ(p.ComboBox1002->ItemIndex, 1);
    EXPECT_EQ(std::string(p.ComboBox1001->Text.c_str()), "IF1503");
    EXPECT_EQ(std::string(p.ComboBox1005->Text.c_str()), "1.限价");
    EXPECT_EQ(purges, 1);

    // Select only adds, so row 0 is released first; otherwise two orders would be selected for the
    // modify.
    p.XPListView1->Items->Item(0)->Selected = false;
    Select(p.XPListView1, {1});
    // An old price is left in the edit to show that modify empties it and does not carry it into
    // the new order.
    p.XPEdit1002->Text = "3000";
    actions->XPButton30Click();
    EXPECT_EQ(cancels, (std::vector<std::string>{"52/手工撤单"}));
    EXPECT_EQ(Records(), (std::vector<std::string>{"3013|52|手动改单"}));
    EXPECT_EQ(p.ComboBox1002->ItemIndex, 2);
    EXPECT_EQ(std::string(p.ComboBox1001->Text.c_str()), "m1501");
    EXPECT_EQ(std::string(p.XPEdit1002->Text.c_str()), "");

    // Refused, and the user stops.
    cancelResult = 9;
    answer = IDNO;
    // Emptied so that the check below can tell a panel left alone from one filled again with the
    // same m1501.
    p.ComboBox1001->Text = "";
    actions->XPButton30Click();
    EXPECT_EQ(Records(), (std::vector<std::string>{"3013|52|手动改单", "3014|1|9"}));
    EXPECT_EQ(boxes, (std::vector<std::string>{" 确认|需要修改的委托撤单失败。是否继续修改？  "}));
    EXPECT_EQ(std::string(p.ComboBox1001->Text.c_str()), "");

    // Without a number, the question first; No ends it.
    boxes.clear();
    Orders({Order("", '3')});
    Select(p.XPListView1, {0});
    actions->XPButton30Click();
    EXPECT_EQ(boxes, (std::vector<std::string>{" 确认|需要修改的委托编号为空，无法撤单。是否继续修改？  "}));
}

// By the time the panel turns out unable to take the order, the cancel has already gone out, so
// the trader must be told that the old order is going. The extra box depends on the cancel being
// accepted: zz9999 with answer 0 brings it, zz9999 with answer 9 brings just the earlier question.
TEST_F(ListActions, ModifyThatCannotPutTheOrderBackSaysTheOldOneIsCancelled)
{
    TTradePanel& p = *frame->panel;
    const std::string unknown = "改单|原委托已发出撤单，但无法改单：zz9999 不存在或不可交易。请另行下单。  ";
    const std::string quickHand = "改单|原委托已发出撤单，但无法改单：当前的下单面板不能填入委托。请另行下单。  ";
    struct Case {
        int mode;
        const char* code;
        int cancelResult;  // the library's answer to the cancel
        std::vector<std::string> boxes;
    } cases[] = {
        {omNormal, "m1501", 0, {}},
        {omKeyboard, "m1501", 0, {}},
        {omNormal, "zz9999", 0, {unknown}},
        {omKeyboard, "zz9999", 0, {unknown}},
        {omQuickHand, "m1501", 0, {quickHand}},
        // The cancel refused and the trader goes on: the old order stands,
        // which the refusal already said.
        {omNormal, "zz9999", 9, {" 确认|需要修改的委托撤单失败。是否继续修改？  "}},
    };
    // Yes lets the refused-cancel case go on past its question, so the missing second box is a
    // result of the refusal and not of stopping early.
    answer = IDYES;
    for (const Case& c : cases) {
        TradeSettings.OrderPanelMode = c.mode;
        cancelResult = c.cancelResult;
        boxes.clear();
        cancels.clear();
        Orders({Order("71", '3', '0', '0', 5, 0, c.code)});
        Select(p.XPListView1, {0});
        actions->XPButton30Click();
        EXPECT_EQ(cancels, std::vector<std::string>{"71/手工撤单"}) << c.code << " " << c.mode;
        EXPECT_EQ(boxes, c.boxes) << c.code << " " << c.mode;
    }
}

// The volume is what is left to trade: 5 - 2 = 3. When nothing is left the contract's default is
// used, 7 for cu1503, held to the spin's maximum, so 80 for m1501 becomes 50. A contract not in
// the table gives 1. The edit and the spin must agree in each case.
TEST_F(ListActions, ModifyInTheKeyboardPanelTakesTheUntradedRest)
{
    TTradePanel& p = *frame->panel;
    TradeSettings.OrderPanelMode = omKeyboard;
    p.UpDown1->Min = 1;
    p.UpDown1->Max = 50;
    contracts[0].defVol = 80;  // m1501: beyond the spin's maximum
    contracts[1].defVol = 7;
    SetContracts();
    struct Case {
        CVemoOrderField order;
        const char* volume;
    } cases[] = {
        {Order("61", '0', '0', '0', 5, 2, "cu1503"), "3"},
        {Order("62", '0', '0', '0', 5, 5, "cu1503"), "7"},
        {Order("63", '0', '0', '0', 5, 5, "m1501"), "50"},
        {Order("64", '0', '0', '0', 5, 5, "zz9999"), "1"},
    };
    for (const Case& c : cases) {
        Orders({c.order});
        Select(p.XPListView1, {0});
        p.XPEdit2->Text = "1";
        actions->XPButton30Click();
        EXPECT_EQ(std::string(p.XPEdit1->Text.c_str()), c.volume) << c.order.ref;
        EXPECT_EQ(std::to_string(p.UpDown1->Position), c.volume) << c.order.ref;
        EXPECT_EQ(std::string(p.ComboBox1->Text.c_str()), c.order.code);
        EXPECT_EQ(std::string(p.XPEdit2->Text.c_str()), "");
        EXPECT_EQ(std::string(p.ComboBox5->Text.c_str()), "1.限价");
    }
    // boxes is not emptied between the cases, so this reports a box from any of them. Status '0'
    // needs no cancel, which is why even zz9999 brings no message here.
    for (const std::string& b : boxes) ADD_FAILURE() << Readable(b);
}

TEST_F(ListActions, QuickActionsOfPositionsQueueTheirTasks)
{
    // Unchecked, this button means that the 套利 positions are shown, and the positions list then
    // does not fill the panel.
    frame->panel->XPPushRadioButton1->Checked = true;
    using Action = void (OrderListActions::*)();
    // Each task trades against its position: '2' is closed with direction '1' and '3' with '0'. A
    // close takes the volume that is not frozen, 5 - 2 = 3, and with all 5 frozen it queues
    // nothing and shows a box. A lock opens the other side and so ignores the frozen part: 10 with
    // 3 frozen still locks 10.
    struct Case {
        const char* what;
        Action action;
        InvestorPosition_Lite position;
        std::vector<Task> tasks;
        std::vector<std::string> boxes;
    } cases[] = {
        {"close today's 5 with 2 frozen", &OrderListActions::OnPositionCloseClick,
         [] { auto p = Position("cu1503", '2', 5, 2); p.frozen = 2; return p; }(),
         {{"对 cu1503(买,投) 快捷转让", '1', '3', 3, 0}}, {}},
        {"close all frozen", &OrderListActions::OnPositionCloseClick,
         [] { auto p = Position("cu1503", '2', 5, 1); p.frozen = 5; return p; }(), {},
         {"提示|现有的转让委托还未成交，持仓被冻结，不可转让。"}},
        {"reverse a short 4", &OrderListActions::OnPositionReverseClick, Position("m1501", '3', 4, 0, Handle(0, 1), '3'),
         {{"对 m1501(卖,  保) 快捷反手（转让）", '0', '1', 4, 0}, {"对 m1501(卖,  保) 快捷反手（反向订立）", '0', '0', 4, 1}},
         {}},
        {"lock 10 with 3 frozen", &OrderListActions::OnPositionLockClick,
         [] { auto p = Position("IF1503", '2', 10, 0, StockHandle(), '2'); p.frozen = 3; return p; }(),
         {{"对 IF1503(买,  套) 快捷锁仓", '1', '0', 10, 0}}, {}},
    };
    for (const Case& c : cases) {
        ::Positions->Clear();
        Positions({c.position});
        queue.Clear();
        boxes.clear();
        starts = 0;
        Select(frame->panel->XPListView3, {0});
        (actions.get()->*c.action)();
        EXPECT_EQ(Tasks(), c.tasks) << c.what;
        EXPECT_EQ(boxes, c.boxes) << c.what;
        // A reverse queues two tasks but starts the queue once, and a click that queued nothing
        // does not start it.
        EXPECT_EQ(starts, c.tasks.empty() ? 0 : 1) << c.what;
    }

    // Nothing selected in a list with rows.
    boxes.clear();
    frame->panel->XPListView3->Items->Item(0)->Selected = false;
    actions->OnPositionReverseClick();
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示|请先选中需要反手的商品。按住 Ctrl 键可进行多选。  "}));
}

// The orders list offers the same actions for openings that have traded, even if the rest was
// cancelled. The volume is the traded part, 2 of 5, and not the ordered one. Closing uses offset
// '3' for cu1503, and '1' for m1501 and for a contract missing from the table.
TEST_F(ListActions, QuickActionsOfFilledOpeningOrders)
{
    using Action = void (OrderListActions::*)();
    // cu1503 on SHFE keeps today's positions apart; m1501 on DCE does not.
    struct Case {
        const char* what;
        Action action;
        CVemoOrderField order;
        std::vector<Task> tasks;
    } cases[] = {
        {"reverse a cancelled buy that traded 2 of 5", &OrderListActions::XPButton26Click,
         Order("71", '5', '0', '0', 5, 2, "cu1503"),
         {{"对 cu1503(买,投) 快捷反手（转让）", '1', '3', 2, 0}, {"对 cu1503(买,投) 快捷反手（反向订立）", '1', '0', 2, 1}}},
        {"reverse the same on DCE", &OrderListActions::XPButton26Click, Order("72", '5', '0', '0', 5, 2, "m1501"),
         {{"对 m1501(买,投) 快捷反手（转让）", '1', '1', 2, 0}, {"对 m1501(买,投) 快捷反手（反向订立）", '1', '0', 2, 1}}},
        {"close a traded sell of no table contract", &OrderListActions::XPButton40Click,
         Order("73", '0', '1', '0', 3, 3, "zz9999"), {{"对 zz9999(卖,投) 快捷转让", '0', '1', 3, 0}}},
        {"lock a traded buy", &OrderListActions::XPButton41Click, Order("74", '0', '0', '0', 3, 3, "cu1503"),
         {{"对 cu1503(买,投) 快捷锁仓", '1', '0', 3, 0}}},
    };
    for (const Case& c : cases) {
        Orders({c.order});
        queue.Clear();
        starts = 0;
        Select(frame->panel->XPListView1, {0});
        (actions.get()->*c.action)();
        EXPECT_EQ(Tasks(), c.tasks) << c.what;
        EXPECT_EQ(starts, 1) << c.what;
    }
    EXPECT_TRUE(boxes.empty());

    // A working opening, a closing fill, a cancelled order that traded nothing.
    Orders({Order("81", '3'), Order("82", '0', '1', '1', 2, 2), Order("83", '5', '0', '0', 5, 0)});
    // All three rows are selected and each fails for its own reason, so together they give the
    // same message as selecting nothing suitable.
    queue.Clear();
    Select(frame->panel->XPListView1, {0, 1, 2});
    actions->XPButton41Click();
    EXPECT_TRUE(Tasks().empty());
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示|请先选中需要锁仓的“已成交订立委托”。按住 Ctrl 键可进行多选。  "}));
}

}  // namespace

namespace {

// Kept outside the test because the lambda that counts has no capture and can reach only such a
// variable.
int refusals = 0;

// A reverse is a close followed by an opening tied to it. If the close is lost and the opening
// still goes in, the position would grow instead of turning, so a failed first add must end the
// whole action.
TEST_F(ListActions, AReverseWhoseCloseCannotBeQueuedQueuesNoOpening)
{
    frame->panel->XPPushRadioButton1->Checked = true;
    Positions({Position("m1501", '3', 4, 0, Handle(0, 1))});
    // Exactly fills the queue's first 32 places, so the next add has to ask for more memory.
    for (int i = 0; i < 32; ++i) ASSERT_GE(queue.Add(OrderScript{}), 0);
    // The full queue's first growth is refused, a second would pass.
    refusals = 0;
    // Refuses the first request of exactly 64 scripts' size and lets others pass. The count goes
    // up on each request of that size, refused or not, so a final 1 proves that the opening was
    // not even tried after the close failed.
    SetHeapRefusal([](int32_t n) { return n == 64 * int32_t(sizeof(OrderScript)) && refusals++ == 0; });
    Select(frame->panel->XPListView3, {0});
    actions->OnPositionReverseClick();
    SetHeapRefusal(nullptr);
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(queue.GetCount(), 32);
}

}  // namespace

// ---- order entry from the lists ----

namespace {

// A point on a list row's first column, in the list's client coordinates.
TPoint RowCentre(TListView* list, int row)
{
    // Ten units from the left edge stays inside the 150 wide first column, and the mean of top and
    // bottom is the row's middle: 20 and 36 give 28.
    const TRect r = list->Items->Item(row)->DisplayRect(drBounds);
    return TPoint(r.left + 10, (r.top + r.bottom) / 2);
}

std::string Str(const AnsiString& s) { return s.c_str(); }

// Selecting a row writes its contract into the box of the current panel mode and leaves the other
// boxes alone. The normal and 套利 modes share ComboBox1001. The same goes for order and trade rows,
// except that these do nothing in the 套利 mode.
TEST_F(ListActions, SelectingARowFillsTheContractBoxOfTheMode)
{
    TTradePanel& p = *frame->panel;
    // Differs from the position's volume of 5, so the "6" expected in the quick-hand strip shows
    // that the contract's default volume is what goes in.
    contracts[1].defVol = 6;
    SetContracts();
    for (const CContractInfo& c : contracts) p.XPComboBoxF1->Items->Add(c.code);
    p.XPPushRadioButton1->Checked = true;
    Positions({Position("m1501", '3', 4, 0, Handle(0, 1)), Position("cu1503", '2', 5, 2, Handle(0, 2))});
    struct Case {
        int32_t mode;
        TXPComboBox* box;
    } cases[] = {{omNormal, p.ComboBox1001}, {omKeyboard, p.ComboBox1}, {omArbitrage, p.ComboBox1001},
                 {omQuickHand, p.XPComboBoxF1}};
    for (const Case& c : cases) {
        TradeSettings.OrderPanelMode = c.mode;
        for (TXPComboBox* b : {p.ComboBox1001, p.ComboBox1, p.XPComboBoxF1}) b->Text = "";
        // The boxes are filled when the selection changes, so the row is released and selected
        // again in each mode.
        p.XPListView3->Items->Item(1)->Selected = false;
        p.XPListView3->Items->Item(1)->Selected = true;
        EXPECT_EQ(Str(c.box->Text), "cu1503") << c.mode;
        for (TXPComboBox* b : {p.ComboBox1001, p.ComboBox1, p.XPComboBoxF1})
            if (b != c.box) {
                EXPECT_EQ(Str(b->Text), "") << c.mode;
            }
    }
    // The quick-hand strip closes the position: sell, close today, its volume.
    EXPECT_EQ(p.XPComboBoxF9->ItemIndex, 1);
    EXPECT_EQ(p.XPComboBoxF10->ItemIndex, 1);
    EXPECT_EQ(Str(p.XPEditF19->Text), "6");
    // Row 1 is still selected as well; the strip follows the row that was selected last. This
    // short m1501 turns the side to index 0 and the offset to index 2.
    p.XPListView3->Items->Item(0)->Selected = true;
    EXPECT_EQ(p.XPComboBoxF9->ItemIndex, 0);
    EXPECT_EQ(p.XPComboBoxF10->ItemIndex, 2);

    // 套利 positions shown: the positions list selects nothing.
    TradeSettings.OrderPanelMode = omNormal;
    p.XPPushRadioButton1->Checked = false;
    p.ComboBox1001->Text = "";
    p.XPListView3->Items->Item(1)->Selected = false;
    p.XPListView3->Items->Item(1)->Selected = true;
    EXPECT_EQ(Str(p.ComboBox1001->Text), "");

    // An orders row and a trades row; in the 套利 mode neither.
    Orders({Order("91", '3', '0', '0', 5, 0, "m1501")});
    p.XPListView2->Items->Clear();
    // A trade row has no index into the book here; its contract is read from the first sub-item.
    p.XPListView2->Items->Add()->SubItems->Add("IF1503");
    TradeSettings.OrderPanelMode = omArbitrage;
    p.XPListView1->Items->Item(0)->Selected = true;
    p.XPListView2->Items->Item(0)->Selected = true;
    EXPECT_EQ(Str(p.ComboBox1001->Text), "");
    TradeSettings.OrderPanelMode = omKeyboard;
    p.XPListView1->Items->Item(0)->Selected = false;
    p.XPListView1->Items->Item(0)->Selected = true;
    EXPECT_EQ(Str(p.ComboBox1->Text), "m1501");
    p.XPListView2->Items->Item(0)->Selected = false;
    p.XPListView2->Items->Item(0)->Selected = true;
    EXPECT_EQ(Str(p.ComboBox1->Text), "IF1503");
    EXPECT_TRUE(boxes.empty());
}

// A double-click closes a position in one of two ways. With FastClosePosition a task is queued at
// once; without it the panel is filled in and the trader sends the order. A fully frozen position
// is refused before that choice, so both settings show the same box.
TEST_F(ListActions, DoubleClickOnAPositionClosesItOrSaysItIsFrozen)
{
    TTradePanel& p = *frame->panel;
    auto frozen = Position("cu1503", '2', 5, 2, Handle(0, 2));
    frozen.frozen = 5;
    Positions({frozen, Position("m1501", '3', 4, 0, Handle(0, 1), '3')});
    const TPoint first = RowCentre(p.XPListView3, 0), second = RowCentre(p.XPListView3, 1);
    for (bool fast : {false, true}) {
        TradeSettings.FastClosePosition = fast;
        boxes.clear();
        p.XPListView3->OnLButtonDblClk(first.x, first.y);
        EXPECT_EQ(boxes, (std::vector<std::string>{"提示|现有的转让委托还未成交，持仓被冻结，不可转让。"})) << fast;
        EXPECT_TRUE(Tasks().empty());
        EXPECT_EQ(starts, 0);
    }
    // The fast close queues the free one.
    boxes.clear();
    // FastClosePosition is still true from the loop's last turn, which is what makes this click
    // queue a task.
    p.XPListView3->OnLButtonDblClk(second.x, second.y);
    EXPECT_EQ(Tasks(), (std::vector<Task>{{"对 m1501(卖,  保) 快捷转让", '0', '1', 4, 0}}));
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(boxes.empty());
    // Outside any row: nothing.
    p.XPListView3->OnLButtonDblClk(second.x, second.y + 400);
    EXPECT_EQ(queue.GetCount(), 1);

    // Without it the keyboard panel is prepared: the closing button alone.
    TradeSettings.FastClosePosition = false;
    TradeSettings.OrderPanelMode = omKeyboard;
    p.XPListView3->OnLButtonDblClk(second.x, second.y);
    // The count stays at the one task queued earlier: preparing the panel sends nothing.
    EXPECT_EQ(queue.GetCount(), 1);
    EXPECT_EQ(Str(p.ComboBox1->Text), "m1501");
    EXPECT_EQ(Str(p.ComboBox5->Text), "1.限价");
    EXPECT_EQ(TradeSettings.OrderHedgeFlag, '3');
    EXPECT_EQ(p.ComboBoxHedge->ItemIndex, 1);
    // Of the six order buttons just the one that closes this position stays enabled, so a wrong
    // side or an opening cannot be pressed by mistake.
    for (TXPButton* b : {p.XPButton32, p.XPButton2, p.XPButton35, p.XPButton33, p.XPButton34, p.XPButton37})
        EXPECT_EQ(bool(b->Enabled), b == p.XPButton37) << Str(b->Caption);
    // The normal panel: the offset and the side of the close.
    TradeSettings.OrderPanelMode = omNormal;
    p.XPListView3->OnLButtonDblClk(second.x, second.y);
    EXPECT_EQ(Str(p.ComboBox1001->Text), "m1501");
    EXPECT_EQ(p.ComboBox1002->ItemIndex, 2);
    // The position is a short one, so its close is a buy: one side's button stays enabled and the
    // other is switched off.
    EXPECT_TRUE(p.XPButton1032->Enabled);
    EXPECT_FALSE(p.XPButton1033->Enabled);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ListActions, DoubleClickOnAnOrder)
{
    TTradePanel& p = *frame->panel;
    // The real purge replaces the fixture's counter, because this test checks that the marked
    // order leaves the book.
    actions->purgeCancelledPending = [&p] { PurgeCancelledPendingOrders(p); };
    TradeSettings.DirectCancelOrder = true;
    Orders({Order("10000001", 'p', '0', '0', 2, 0, "cu1503"), Order("12", '0', '0', '0', 3, 3, "m1501"),
            Order("13", '3', '1', '1', 4, 0, "m1501"), Order("", '3')});
    // The points are taken while all four rows stand. The opening-trigger order is clicked after
    // the other three, since its removal changes the book that the rows' indexes refer to.
    const TPoint pending = RowCentre(p.XPListView1, 0), traded = RowCentre(p.XPListView1, 1),
                 working = RowCentre(p.XPListView1, 2), unnumbered = RowCentre(p.XPListView1, 3);
    Records();

    // No number: refused.
    p.XPListView1->OnLButtonDblClk(unnumbered.x, unnumbered.y);
    EXPECT_EQ(boxes, (std::vector<std::string>{"失败|由于委托号为空，撤单失败。  "}));

    // A traded order without the close-after-fill: the cancel is refused.
    boxes.clear();
    // With this setting off, a double-click on a traded order counts as a cancel and is refused
    // for its status. With it on, the click prepares the close, as the next test shows.
    TradeSettings.ClickOrderToClose = false;
    p.XPListView1->OnLButtonDblClk(traded.x, traded.y);
    EXPECT_EQ(boxes, (std::vector<std::string>{"失败|撤单失败，委托处于不可撤状态。  "}));
    EXPECT_TRUE(cancels.empty());

    // A refused cancel shows on the orders page too.
    boxes.clear();
    cancelResult = 7;
    p.XPListView1->OnLButtonDblClk(working.x, working.y);
    EXPECT_EQ(cancels, (std::vector<std::string>{"13/手工撤单"}));
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示|撤单出错 (7) "}));
    EXPECT_EQ(Records(), (std::vector<std::string>{"3013|13|手动", "3014|1|7"}));

    // The opening-trigger order leaves the book without a library call
    // (the panel's own log records it).
    cancels.clear();
    boxes.clear();
    ASSERT_TRUE(p.TradeLog.Open(tree.Path("panel.txt").c_str(), nullptr));
    p.XPListView1->OnLButtonDblClk(pending.x, pending.y);
    // Closed before reading, so that the file holds everything the panel wrote.
    p.TradeLog.Close();
    EXPECT_TRUE(cancels.empty());
    const std::string panelLog = ReadBytes(tree.Path("panel.txt"));
    // Compares the first line alone. If the file had no line end, find would give npos and substr
    // would take the whole text, so the check still works.
    EXPECT_EQ(panelLog.substr(0, panelLog.find('\n')), "3008|2||10000001|cu1503|0.000|0|0|1|2");
    EXPECT_EQ(TradeBook::Instance().orders.GetCount(), 3);
    for (int32_t i = 0; i < TradeBook::Instance().orders.GetCount(); ++i) EXPECT_NE(Book(i).status, 'p');

    // The question, answered No, cancels nothing.
    TradeSettings.DirectCancelOrder = false;
    // cancelResult is still 7 here, so a cancel sent in spite of the No would show up both in
    // cancels and as a second box.
    answer = IDNO;
    boxes.clear();
    Orders({Order("14", '3')});
    const TPoint asked = RowCentre(p.XPListView1, 0);
    p.XPListView1->OnLButtonDblClk(asked.x, asked.y);
    EXPECT_EQ(boxes, (std::vector<std::string>{"确认|撤销选中的委托吗？  "}));
    EXPECT_TRUE(cancels.empty());
}

// The prepared close has to carry the hedge of the filled order, or it would not match the
// position. For hedge '2' the box gets a third entry, 套利, and selects it. The code is matched to
// the contract whatever its case but is shown as the order wrote it, hence the run with "ih2409".
TEST_F(ListActions, AFilledOpeningPreparesItsCloseWithTheRowsHedge)
{
    TTradePanel& p = *frame->panel;
    contracts.push_back(Contract("IH2409", "CFFEX", 300, 0.2, Handle(0, 4)));
    SetContracts();
    TradeSettings.ClickOrderToClose = true;
    for (const char* code : {"IH2409", "ih2409"}) {
        CVemoOrderField o = Order("31", '0', '0', '0', 2, 2, code);
        // Order sets hedge '1', which would fit the two usual entries and not test the third.
        o.hedge = '2';
        Orders({o});
        p.ComboBox1001->Text = "";
        const TPoint at = RowCentre(p.XPListView1, 0);
        p.XPListView1->OnLButtonDblClk(at.x, at.y);
        EXPECT_EQ(Str(p.ComboBox1001->Text), code);
        ASSERT_EQ(p.ComboBoxHedge2->Items->Count, 3) << code;
        EXPECT_EQ(Str(p.ComboBoxHedge2->Items->Get(2)), "套利");
        EXPECT_EQ(p.ComboBoxHedge2->ItemIndex, 2);
        EXPECT_EQ(TradeSettings.OrderHedgeFlag, '2');
        // CFFEX keeps no today's positions apart here: 转让.
        EXPECT_EQ(p.ComboBox1002->ItemIndex, 2);
    }
    EXPECT_TRUE(cancels.empty());
    // Typed into the combo, IH takes no 套利.
    p.ComboBox1001->Text = "m1501";
    p.ComboBox1001Exit(nullptr);
    p.ComboBox1001->Text = "IH2409";
    p.ComboBox1001Exit(nullptr);
    EXPECT_EQ(p.ComboBoxHedge2->Items->Count, 2);
}

// Close all works on the account's positions without a selection. Each task takes the free volume:
// 5 - 2 = 3, then 4, and 3 - 3 = 0 is left out. The tasks are not tied to each other, so one close
// does not wait for another.
TEST_F(ListActions, CloseAllQueuesOneTaskPerClosablePosition)
{
    auto partly = Position("cu1503", '2', 5, 2, Handle(0, 2));
    partly.frozen = 2;
    auto whole = Position("IF1503", '3', 3, 0, Handle(0, 3));
    whole.frozen = 3;
    Positions({partly, Position("m1501", '3', 4, 0, Handle(0, 1), '3'), whole});
    answer = IDNO;
    actions->XPButton60Click();
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示|对所有持仓执行转让操作，是否确认？  "}));
    EXPECT_TRUE(Tasks().empty());
    answer = IDYES;
    boxes.clear();
    actions->XPButton60Click();
    EXPECT_EQ(Tasks(), (std::vector<Task>{{"对 cu1503(买,投) 执行全部转让", '1', '3', 3, 0},
                                          {"对 m1501(卖,  保) 执行全部转让", '0', '1', 4, 0}}));
    EXPECT_EQ(starts, 1);
    // The one box is the question. A frozen position that is skipped beside others that can be
    // closed is not reported.
    EXPECT_EQ(boxes.size(), 1u);

    // Everything frozen: the message, nothing queued.
    ::Positions->Clear();
    // The answer is still Yes, so the question is passed and the frozen message comes second,
    // after the walk has found nothing to close.
    Positions({whole});
    queue.Clear();
    boxes.clear();
    actions->XPButton60Click();
    EXPECT_TRUE(Tasks().empty());
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示|对所有持仓执行转让操作，是否确认？  ",
                                               "提示|现有的转让委托还未成交，持仓被冻结，不可转让。"}));
}

}  // namespace
