// The trade panel's lists and pages as the main window wires them: a
// position's double-click with single-click price picking leaves the
// pointer on the active chart's price cell, the positions and orders
// blocks' buttons reach their handlers, and the 条件单 item shows the live orders.
#include "frame_fixture.h"

#include "autoorders/condition_orders.h"
#include "autoorders/order_list_actions.h"
#include "foundation/startup_env.h"
#include "trading/trade_binding.h"
#include "trading/trade_book.h"
#include "trading/trade_panel.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xplists.h"
#include "uitoolkit/xptabcontrol.h"
#include "views/draw_view.h"

#include <cstring>

using namespace frame_fixture;

namespace {

std::vector<std::string> cancels;

int RecordCancel(CVemoOrderField* order, const char* reason)
{
    cancels.push_back(std::string(order->ref) + "/" + reason);
    return 0;
}

// A chart of the view framework's own, with its side panel and quote page.
class Chart : public TDrawView {
public:
    Chart(TMultiViewMain* page, VIEW_ATTR_15* a, MVCDATA_16* record, ViewHistory* history, PageNode* node)
        : TDrawView(page, a, a->viewKind, record, history, node)
    {
    }
};

TMultiViewChild* MakeChart(TMultiViewMain* page, VIEW_ATTR_15* a, MVCDATA_16* r, ViewHistory* h, PageNode* n, uint8_t)
{
    return new Chart(page, a, r, h, n);
}

InvestorPosition_Lite Held(const STKPTR& stock, const char* code, char direction)
{
    InvestorPosition_Lite p{};
    std::snprintf(p.code, sizeof p.code, "%s", code);
    p.direction = direction;
    p.hedge = '1';
    p.volume = 2;
    p.stock = StockHandleOf(stock);
    return p;
}

class TradeEntry : public Frame {
protected:
    void TearDown() override
    {
        GrapPriceMode = 0;
        ConditionOrders().Clear();
        std::memset(ServiceFlags, 0, sizeof ServiceFlags);
        Frame::TearDown();
    }
    // The page's one pane becomes a K-line chart of the instrument, current,
    // its quote page shown and drawn.
    TDrawView* ShowChart(const STKPTR& stock)
    {
        RegisterViewMaker(VIEW_KIND_KLINE, MakeChart);
        VIEW_ATTR_15 a;
        a.viewKind = VIEW_KIND_KLINE;
        a.stock = stock;
        page->ChangeView(page->subWindows.GetItems()[0]->pageNode, &a, true, 0, false);
        wintest::RunFor(30);
        auto* chart = dynamic_cast<TDrawView*>(page->current);
        if (!chart) return nullptr;
        chart->Panel1->Visible = true;
        chart->MsgPage->Visible = true;
        chart->DrawMsgPage();
        return chart;
    }
    // Double-clicks the positions list's row as the list reports it.
    void DoubleClick(int row)
    {
        TXPListView* list = frame->TradePanel->XPListView3;
        const TRect r = list->Items->Item(row)->DisplayRect(drBounds);
        list->OnLButtonDblClk(r.left + 10, (r.top + r.bottom) / 2);
    }
    static POINT Cursor()
    {
        POINT p{};
        GetCursorPos(&p);
        return p;
    }
};

TEST_F(TradeEntry, APositionsDoubleClickPutsThePointerOnTheChartsBestPriceItCloses)
{
    Start(1);
    TTradePanel& p = *frame->TradePanel;
    // The positions page shown, as a double-click needs its rows on screen.
    frame->Panel7->Visible = true;
    p.SetTradeState(tsPagePositions);
    p.Panel7Resize(nullptr);
    const STKPTR copper = Stock(0, 5), other = Stock(0, 6);
    TDrawView* chart = ShowChart(copper);
    ASSERT_NE(chart, nullptr);
    const RECT ask = chart->HitRects[4], bid = chart->HitRects[5];
    ASSERT_TRUE(ask.right > ask.left && bid.right > bid.left && ask.top != bid.top);
    Positions->Add(Held(copper, "C005", '2'));
    Positions->Add(Held(copper, "C005", '3'));
    Positions->Add(Held(other, "C006", '2'));
    p.XPPushRadioButton1->Checked = true;
    p.XPPushRadioButton1Click(nullptr);
    ASSERT_EQ(p.XPListView3->Items->GetCount(), 3);
    GrapPriceMode = 1;
    TradeSettings.OrderPanelMode = omNormal;

    // The long position closes by selling at bid 1, the short by buying at
    // ask 1: the pointer rests on that cell, where a click takes its price.
    struct Case {
        int row;
        RECT cell;
    } cases[] = {{0, bid}, {1, ask}};
    for (const Case& c : cases) {
        SetCursorPos(1, 1);
        DoubleClick(c.row);
        const POINT at = Cursor();
        const TPoint inPanel = chart->Panel1->ScreenToClient(TPoint(at.x, at.y));
        EXPECT_EQ(inPanel.x, (c.cell.left + c.cell.right) / 2) << c.row;
        EXPECT_EQ(inPanel.y, (c.cell.top + c.cell.bottom) / 2) << c.row;
    }

    // The pointer stays: another instrument's row, the double-click way of
    // picking prices, and a hidden quote page.
    auto stays = [&](int row) {
        SetCursorPos(1, 1);
        DoubleClick(row);
        const POINT at = Cursor();
        return at.x == 1 && at.y == 1;
    };
    EXPECT_TRUE(stays(2));
    GrapPriceMode = 0;
    EXPECT_TRUE(stays(0));
    GrapPriceMode = 1;
    chart->Panel1->Visible = false;
    EXPECT_TRUE(stays(0));
    chart->Panel1->Visible = true;
    EXPECT_FALSE(stays(0));
}

TEST_F(TradeEntry, ThePositionsButtonsReachTheirHandlers)
{
    Start(1);
    const STKPTR copper = Stock(0, 5);
    Positions->Add(Held(copper, "C005", '2'));
    TTradePanel& p = *frame->TradePanel;
    p.XPPushRadioButton1->Checked = true;
    p.XPPushRadioButton1Click(nullptr);
    ASSERT_EQ(p.XPListView3->Items->GetCount(), 1);
    // Nothing selected: each quick action asks for a row; the stops need
    // their right first.
    std::memset(ServiceFlags, 0, sizeof ServiceFlags);
    for (TXPButton* b : {p.XPButton22, p.XPButton23, p.XPButton24, p.XPButton31}) b->Click();
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示|请先选中需要转让的商品。按住 Ctrl 键可进行多选。  ",
                                               "提示|请先选中需要反手的商品。按住 Ctrl 键可进行多选。  ",
                                               "提示|请先选中需要锁仓的商品。按住 Ctrl 键可进行多选。  ",
                                               "警告|您没有使用止损止盈的权限。  "}));
}

TEST_F(TradeEntry, TheOrdersButtonsReachTheirHandlers)
{
    Start(1);
    // The call table and the book go back as they were however the test ends.
    struct Restore {
        TraderDllTable saved = TraderDll;
        ~Restore()
        {
            TraderDll = saved;
            TradeBook::Instance().orders.Clear();
        }
    } restore;
    TraderDll.OrderAction = RecordCancel;
    cancels.clear();
    frame_fixture::AddWorkingOrder();
    TTradePanel& p = *frame->TradePanel;
    p.XPPushRadioButton4->Checked = true;
    ASSERT_EQ(p.XPListView1->Items->GetCount(), 1);
    // Nothing selected: 撤单 and 改单 ask for a row.
    for (TXPButton* b : {p.XPButton1, p.XPButton30}) b->Click();
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示|请先选择需要撤单的委托。  ", "提示|请先选择需要修改的委托。  "}));
    EXPECT_TRUE(cancels.empty());
    // 改单 of the working order cancels it through the library and puts it
    // into the order entry; 撤单 and 全部撤单 cancel it again.
    p.XPListView1->Items->Item(0)->Selected = true;
    p.XPButton30->Click();
    EXPECT_EQ(cancels, (std::vector<std::string>{"77/手工撤单"}));
    EXPECT_EQ(std::string(p.ComboBox1001->Text.c_str()), "C005");
    p.XPButton1->Click();
    p.XPButton3->Click();
    EXPECT_EQ(cancels, (std::vector<std::string>{"77/手工撤单", "77/手工撤单", "77/手工撤单"}));
    // The fixture's contract table holds no C005: the modification says the
    // old order's cancel went out and nothing could be put back for sending.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2], "改单|原委托已发出撤单，但无法改单：C005 不存在或不可交易。请另行下单。  ");
}

TEST_F(TradeEntry, TheConditionOrderItemShowsTheLiveOrdersOnItsFirstTab)
{
    Start(1);
    TTradePanel& p = *frame->TradePanel;
    ServiceFlags[0] = 0x08;  // the condition orders' right
    ConditionOrder o{};
    std::snprintf(o.Code, sizeof o.Code, "C005");
    o.Volume = 1;
    ASSERT_GE(ConditionOrders().Add(o), 0);
    ASSERT_GE(ConditionOrders().Add(o), 0);
    // The history tab was last shown.
    p.XPTabControl4->TabIndex = 1;
    p.XPTabControl4->OnChange(p.XPTabControl4);
    EXPECT_EQ(p.XPListViewConditionOrder->Items->GetCount(), 0);
    frame->XPTreeView1->Selected = frame->XPTreeView1->Items->Item(4);
    EXPECT_EQ(p.TradeState(), tsPageConditionOrders);
    EXPECT_EQ(p.XPTabControl4->TabIndex, 0);
    EXPECT_EQ(p.XPListViewConditionOrder->Items->GetCount(), 2);
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
