// The orders, trades and positions lists on a real trade panel: column
// texts, the 全部/可撤 filter and its digits, the summed trade views, the
// positions' profits from a live quote and their stop columns, the rows as
// painted (grabbed from the offscreen window), and the strip's and lists'
// menus.
#include "../marketdata/market_fixture.h"
#include "book_fixture.h"
#include "panel_frame.h"

#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "platform/canvas/gdi.h"
#include "platform/system/clock.h"
#include "platform/windows/msgbox.h"
#include "platform/testing.h"
#include "test_support.h"
#include "trading/price_text.h"
#include "trading/stop_list_port.h"
#include "trading/trade_lists.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xplists.h"
#include "vcl/menus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace book_fixture;
using namespace testing_support;

namespace {

// Drives the lists of a trade panel and checks what they show and run. Tests put rows into the
// TradeBook arrays and then check a radio button, whose change fills the list; the last array
// entry becomes the top row. Position rows are tested without the panel, through the functions
// that turn a position and its quote into texts. Painting is judged from pixels of a grabbed
// window, and menu and button commands are replaced by lambdas that record the order in which they
// ran.
std::string Text(const AnsiString& s) { return s.c_str(); }

// The caption is column 0 and subitem k is column k + 1, so an index into the result is the column
// number on screen.
std::vector<std::string> Row(TListView* list, int r)
{
    TListItem* item = list->Items->Item(r);
    std::vector<std::string> texts{Text(item->GetCaption())};
    for (int k = 0; k < item->SubItems->GetCount(); ++k) texts.push_back(Text(item->SubItems->Get(k)));
    return texts;
}

// The order starts zeroed, so fields not set here are empty. Status '0' makes it fully traded (3
// of 3); with another status none of its 3 lots is traded, which is what the 可撤 filter tests rely
// on.
CVemoOrderField Order(const char* ref, char status, char priceType, double price, char hedge = '1')
{
    CVemoOrderField o{};
    std::snprintf(o.ref, sizeof o.ref, "%s", ref);
    std::snprintf(o.code, sizeof o.code, "m1501");
    std::snprintf(o.insertTime, sizeof o.insertTime, "09:31:00");
    o.direction = '0';
    o.offset = '0';
    o.hedge = hedge;
    o.status = status;
    o.priceType = priceType;
    o.price = price;
    o.volume = 3;
    o.traded = status == '0' ? 3 : 0;
    return o;
}

// The code is stored exactly as given, so a test can mix m1501 and M1501 to check that summing
// ignores case.
Trade_Lite Trade(const char* ref, const char* code, char direction, char offset, char hedge, double price,
                 int volume, const char* time)
{
    Trade_Lite t{};
    std::snprintf(t.ref, sizeof t.ref, "%s", ref);
    std::snprintf(t.code, sizeof t.code, "%s", code);
    std::snprintf(t.time, sizeof t.time, "%s", time);
    t.direction = direction;
    t.offset = offset;
    t.hedge = hedge;
    t.price = price;
    t.volume = volume;
    return t;
}

// Zeros go only after a decimal point: "200.00" keeps its integer zeros and becomes "200". The
// sign goes when nothing but zero is left ("-0.00" gives "0") but stays in "-0.50". Without a
// digit before the point, ".00" ends as a bare ".".
TEST(TradeTexts, PriceZerosAndFlags)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"12.500", "12.5"}, {"12.000", "12"}, {"-0.000", "0"}, {"-0.50", "-0.5"}, {"-0.00", "0"},
                 {"3250.000", "3250"}, {"0.500", "0.5"}, {"200.00", "200"}, {"1.000", "1"}, {".00", "."},
                 {".00", "."}, {"10.10", "10.1"}};
    for (const Case& c : cases) {
        // TrimPriceZeros edits its argument in place, so the literal is first copied into a
        // writable buffer.
        char text[32];
        std::snprintf(text, sizeof text, "%s", c.in);
        TrimPriceZeros(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
    EXPECT_STREQ(HedgeFlagTag('1'), "投");
    // The leading spaces belong to the text. Row comparisons further down expect them too, so
    // changing the padding breaks those tests as well.
    EXPECT_STREQ(HedgeFlagTag('3'), "  保");
    EXPECT_STREQ(HedgeFlagTag('2'), "  套");
    EXPECT_STREQ(HedgeFlagName('2'), "套利");
    EXPECT_STREQ(HedgeFlagName('3'), "保值");
    // An unknown flag is named like speculation instead of giving an empty text.
    EXPECT_STREQ(HedgeFlagName('x'), "投机");
    EXPECT_STREQ(OffsetFlagName('1'), "转让");
    EXPECT_STREQ(OffsetFlagName('3'), "转今");
    EXPECT_STREQ(OffsetFlagName('0'), "订立");
    EXPECT_STREQ(OffsetText('2'), "强转");
    EXPECT_STREQ(OffsetText('4'), "转昨");
    // Direction '3', used by positions, reads as a sell; the padding in front is a full-width
    // space, not two ordinary ones.
    EXPECT_STREQ(DirectionText('3'), "　卖");
}

// Adds a real panel to the account fixture. The account is set up before the frame is built, and
// the teardown runs the other way round.
class TradeLists : public Account {
protected:
    void SetUp() override
    {
        Account::SetUp();
        frame = std::make_unique<PanelFrame>();
        SetAccountTradeLog(&log);
        panel = frame->panel.get();
    }
    void TearDown() override
    {
        // The frame goes first, while the account's data that the panel shows is still there.
        frame.reset();
        Account::TearDown();
    }
    std::unique_ptr<PanelFrame> frame;
    // Borrowed from the frame, so it must not be used once the frame has been reset.
    TTradePanel* panel = nullptr;
};

TEST_F(TradeLists, OrdersShowTheirColumnsAndTheWorkingFilter)
{
    EArray<CVemoOrderField>& orders = TradeBook::Instance().orders;
    // The four orders cover the filter and the price column: status '3' can still be cancelled,
    // '0' is fully traded and 'p' waits for the opening trigger. Price type '2' shows the number,
    // '1' shows 市价 and '3' shows 最优价.
    orders.Add(Order("11", '3', '2', 3250));
    orders.Add(Order("12", '0', '2', 0.5, '3'));  // all traded
    orders.Add(Order("13", '3', '1', 0));
    orders.Add(Order("10000001", 'p', '3', 0));
    panel->SetTradeState(tsPageTrade);
    panel->XPPushRadioButton4->Checked = true;  // 全部: runs the fill
    TListView* list = panel->XPListView1;
    ASSERT_EQ(list->Items->GetCount(), 4);
    // The last order is the first row; item data is the array index.
    EXPECT_EQ(reinterpret_cast<intptr_t>(list->Items->Item(0)->GetData()), 3);
    // With four orders, row r shows array index 3 - r, so row 3 is order 11, the first one added.
    const std::vector<std::string> first = Row(list, 3);
    EXPECT_EQ(first[0], "09:31:00");
    EXPECT_EQ(first[2], "买　");
    EXPECT_EQ(first[3], "订　");
    EXPECT_EQ(first[4], "3250");
    EXPECT_EQ(first[5], "3");
    EXPECT_EQ(first[11], "投");
    EXPECT_EQ(first[12], "11");
    EXPECT_EQ(Row(list, 2)[4], "0.5");
    EXPECT_EQ(Row(list, 2)[11], "  保");
    EXPECT_EQ(Row(list, 1)[4], "市价");
    EXPECT_EQ(Row(list, 0)[4], "最优价");
    // An order waiting for its trigger shows "-" instead of its reference 10000001.
    EXPECT_EQ(Row(list, 0)[12], "-");
    // Tag packs two choices as decimal digits: the tens digit belongs to the trade page, the ones
    // digit to the orders page, and 0 means 全部, 1 means 可撤. Here both are 0.
    EXPECT_EQ(list->Tag, 0);

    // 可撤: the traded order goes, the opening-trigger order stays with "-".
    panel->XPPushRadioButton3->Checked = true;
    ASSERT_EQ(list->Items->GetCount(), 3);
    EXPECT_EQ(Row(list, 0)[12], "-");
    EXPECT_EQ(Row(list, 1)[12], "13");
    EXPECT_EQ(Row(list, 2)[12], "11");
    // The trade page now filters, so its digit is 1 and the Tag is 1 * 10 + 0.
    EXPECT_EQ(list->Tag, 10);
    // The orders page keeps its own digit.
    panel->SetTradeState(tsPageOrders);
    panel->XPPushRadioButton4->Checked = true;
    // Choosing 全部 on the orders page sets only the ones digit to 0; the trade page's 1 in the tens
    // stays, so the value is still 10. Choosing 可撤 next gives 11.
    EXPECT_EQ(list->Tag, 10);
    panel->XPPushRadioButton3->Checked = true;
    EXPECT_EQ(list->Tag, 11);
}

// The five trades differ in just the fields that decide grouping: reference 5 occurs twice, once
// with its code in capitals, and the last trade differs from the other m1501 buys by its hedge
// flag.
TEST_F(TradeLists, TradesSummedByOrderAndByContract)
{
    EArray<Trade_Lite>& trades = TradeBook::Instance().trades;
    trades.Add(Trade("5", "m1501", '0', '0', '1', 3200, 2, "09:31:00"));
    trades.Add(Trade("6", "cu1503", '1', '1', '1', 70000, 1, "09:32:00"));
    trades.Add(Trade("5", "M1501", '0', '0', '1', 3203, 1, "09:33:00"));
    trades.Add(Trade("7", "m1501", '0', '0', '1', 3206, 3, "09:34:00"));
    trades.Add(Trade("8", "m1501", '0', '0', '3', 3210, 1, "09:35:00"));
    TListView* list = panel->XPListView2;
    // Unchecking first makes the next line a real change, which fills the list even if the button
    // was checked already.
    panel->XPRadioButton3->Checked = false;
    panel->XPRadioButton3->Checked = true;
    ASSERT_EQ(list->Items->GetCount(), 5);
    EXPECT_EQ(Row(list, 0), (std::vector<std::string>{"09:35:00", "m1501", "买　", "订　", "3210", "1", "  保", "8"}));

    panel->XPRadioButtonByOrder->Checked = true;
    ASSERT_EQ(list->Items->GetCount(), 4);
    // Order 5's row keeps its place (third from the top) with the sum.
    EXPECT_EQ(Row(list, 3), (std::vector<std::string>{"09:33:00", "m1501", "买　", "订　", "3201", "3", "投", "5"}));

    panel->XPRadioButtonByContract->Checked = true;
    ASSERT_EQ(list->Items->GetCount(), 3);
    // m1501 buy-open speculation: 2@3200 + 1@3203 + 3@3206 = 6 @ 3203.5.
    EXPECT_EQ(Row(list, 2), (std::vector<std::string>{"09:34:00", "m1501", "买　", "订　", "3203.5", "6", "投", "5"}));
    // The trade with hedge flag '3' stays a row of its own although code, direction and offset
    // match, since the flag is part of the grouping.
    EXPECT_EQ(Row(list, 0)[6], "  保");
    EXPECT_EQ(panel->TradesView(), 2);
}

// Positions' profits read the live quote of a real market table.
class PositionRows : public market_fixture::MarketTree {
protected:
    void SetUp() override
    {
        market_fixture::MarketSpec m{2000, 1, "m", "DCE", 10, 900, 1500};
        m.types = {{100, "F", {{900, 1500}}}};
        // The name table has to be on disk before Load below, which reads the instruments.
        testing_support::WriteBytes(DataFile("DCE", "nametbl.vm"),
                                    market_fixture::StockRecord(0, "m1501", "豆粕", 100));
        BuildMarkets({m});
        ASSERT_TRUE(MarketTable[0]->Load(true, false));
        MarketTable[0]->stocks[0].serverByte = 1;  // one decimal
        // The handle ties the contract to instrument 0 of market 0, whose quote the test edits.
        // The 10 is the contract multiplier in the profits.
        const CContractInfo c = Contract("m1501", "DCE", 10, 1, Handle(0, 0));
        ASSERT_TRUE(Contracts.Replace(&c, 1));
    }
    // Positions and contracts carry handles into the market table, so they are cleared before the
    // base class takes the markets down. The port is uninstalled so that later tests do not see
    // the replaced summary.
    void TearDown() override
    {
        if (Positions) Positions->Clear();
        Contracts.Clear();
        InstallStopListPort(nullptr);
        MarketTree::TearDown();
    }
};

TEST_F(PositionRows, ProfitsFromTheQuoteAndStopSummaries)
{
    STKREAL& q = MarketTable[0]->reals[0];
    q = STKREAL{};
    // Quote prices are whole numbers in hundredths: 319000 is 3190.00, while the position's prices
    // are plain doubles.
    q.last = 319000;
    InvestorPosition_Lite p = Position("m1501", '3', 2, 2, Handle(0, 0));
    p.frozen = 1;
    p.openPrice = 3200;
    p.holdPrice = 3195;
    std::vector<std::string> texts = PositionRowTexts(p);
    // A short position of 2 lots with multiplier 10 gains when the price falls. Against the
    // opening price it makes (3200 - 3190) * 2 * 10 = 200, against the holding price (3195 - 3190)
    // * 2 * 10 = 100.
    EXPECT_EQ(texts, (std::vector<std::string>{"m1501", "　卖", "今仓", "2", "1", "3200", "3195", "200", "100", "", "",
                                               "投机"}));
    // Without a last price the previous settlement stands in; without both
    // no profits.
    q.last = 0;
    q.prevSettle = 321000;
    // The settlement of 3210 is above the opening price, so the short loses: (3200 - 3210) * 2 *
    // 10 = -200.
    EXPECT_EQ(PositionRowTexts(p)[7], "-200");
    q.prevSettle = 0;
    texts = PositionRowTexts(p);
    // The position's own prices do not depend on a quote, so they remain while the profit is
    // blank.
    EXPECT_EQ(texts[5], "3200");
    EXPECT_EQ(texts[7], "");
    // A contract not in the table shows volumes only.
    std::snprintf(p.code, sizeof p.code, "zz9999");
    EXPECT_EQ(PositionRowTexts(p)[5], "");

    // Static, because the port is installed by address and must outlive the test body until
    // TearDown uninstalls it. It starts as a copy of the current port, so only the summary is
    // replaced.
    static const StopListPort port = [] {
        StopListPort s = StopLists();
        s.summary = [](const InvestorPosition_Lite&, double& stop, int32_t& stopVolume, double& profit,
                       int32_t& profitVolume) {
            stop = 3210;
            stopVolume = 2;
            profit = 0;
            profitVolume = 0;
        };
        return s;
    }();
    InstallStopListPort(&port);
    std::string stop, profit;
    PositionStopTexts(Position("m1501", '3', 2, 0, Handle(0, 0)), stop, profit);
    // The price has the instrument's one decimal, followed by a slash and the volume. The profit
    // side, with price and volume 0, gives an empty text rather than "0.0/0".
    EXPECT_EQ(stop, "3210.0/2");
    EXPECT_EQ(profit, "");
    PositionStopTexts(Position("m1501", '3', 2), stop, profit);  // no instrument: 2 decimals
    EXPECT_EQ(stop, "3210.00/2");
}

// The colour depends on the kind of list, the column and the cell's text. Profit columns go by
// sign: "-20" is green, while "20" and even an empty text are red.
TEST(TradeListPainting, CellColours)
{
    // A colour that none of the rules produces, so getting it back shows that the cell was left
    // with the list's default.
    const COLORREF normal = RGB(1, 2, 3);
    struct Case {
        bool positions;
        int column;
        const char* text;
        COLORREF colour;
    } cases[] = {
        {false, 2, "买　", RGB(255, 0, 0)}, {false, 2, "　卖", RGB(0, 127, 0)}, {false, 3, "订　", RGB(0, 0, 0)},
        {false, 3, "　转", RGB(210, 0, 210)}, {false, 3, "转今", RGB(0, 0, 255)}, {false, 3, "强转", RGB(255, 0, 0)},
        {false, 3, "", RGB(255, 0, 0)},    {false, 4, "3200", normal},        {true, 1, "买　", RGB(255, 0, 0)},
        {true, 1, "　卖", RGB(0, 127, 0)},  {true, 2, "昨仓", RGB(210, 0, 210)}, {true, 2, "今仓", RGB(0, 0, 255)},
        {true, 2, "-", RGB(0, 0, 0)},      {true, 7, "-20", RGB(0, 127, 0)},   {true, 8, "20", RGB(255, 0, 0)},
        {true, 7, "", RGB(255, 0, 0)},     {true, 3, "2", normal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListCellColour(c.positions, c.column, c.text, normal), c.colour) << c.column << Readable(c.text);
}

}  // namespace

namespace {

// The orders list shown on the form by itself, as painted.
class PaintedList : public TradeLists {
protected:
    // Moves the list from the panel straight onto the form and to the front, so that no parent's
    // layout or overlapping control affects the grabbed picture.
    void Show(TListView* list)
    {
        list->Parent = frame->form;
        list->SetBounds(0, 0, 700, 200);
        list->Visible = true;
        list->BringToFront();
    }
    // Whether any pixel of the cell (column c of row r) is of the colour's
    // hue: text is smoothed, so its strokes blend into the background.
    static bool Like(COLORREF pixel, COLORREF colour)
    {
        const int r = GetRValue(pixel), g = GetGValue(pixel), b = GetBValue(pixel);
        const int R = GetRValue(colour), G = GetGValue(colour), B = GetBValue(colour);
        // Black has no channel that could stand out, so it is tested as darkness in all three;
        // near-white is tested in the same way as brightness.
        if (R == 0 && G == 0 && B == 0) return r < 70 && g < 70 && b < 70;
        if (R > 200 && G > 200 && B > 200) return r > 200 && g > 200 && b > 200;
        // Each channel the colour has stands 60 above each it lacks.
        const int low = std::max({R ? 0 : r, G ? 0 : g, B ? 0 : b});
        // For RGB(0, 127, 0) the reference is the larger of red and blue: a blended pixel (120,
        // 190, 120) passes since 190 >= 120 + 60, and a grey one fails. Only the hue counts, not
        // how strong the colour is.
        return (!R || r >= low + 60) && (!G || g >= low + 60) && (!B || b >= low + 60) && (R || G || B);
    }
    // The cell starts at the row's left edge plus the widths of the columns before c. One matching
    // pixel is enough, because thin smoothed strokes may leave few clear ones.
    bool CellHas(const wintest::Image& image, TListView* list, int r, int c, COLORREF colour)
    {
        const TRect row = list->Items->Item(r)->DisplayRect(drBounds);
        int left = row.left;
        for (int k = 0; k < c; ++k) left += list->Columns->Items(k)->Width;
        const int right = left + list->Columns->Items(c)->Width;
        for (int y = row.top; y < row.bottom; ++y)
            for (int x = left; x < right; ++x)
                if (Like(image.Colour(x, y), colour)) return true;
        return false;
    }
    // Callers compare this one pixel exactly, without the tolerance of Like, so it must lie where
    // nothing but the background is painted.
    COLORREF Background(const wintest::Image& image, TListView* list, int r)
    {
        const TRect row = list->Items->Item(r)->DisplayRect(drBounds);
        // The right end of column 0 holds no text.
        return image.Colour(row.left + list->Columns->Items(0)->Width - 2, row.top + 1);
    }
};

TEST_F(PaintedList, RowsStripesDirectionAndOffsetColoursAndAFocusedSelection)
{
    EArray<CVemoOrderField>& orders = TradeBook::Instance().orders;
    CVemoOrderField buy = Order("1", '3', '2', 3200), sell = Order("2", '3', '2', 3201), today = Order("3", '3', '2', 3202);
    // The copies are changed before the loop below adds them, since the array is filled from the
    // list of values at that moment.
    sell.direction = '1';
    sell.offset = '1';
    today.offset = '3';
    for (const CVemoOrderField& o : {buy, sell, today}) orders.Add(o);
    TListView* list = panel->XPListView1;
    Show(list);
    panel->XPPushRadioButton4->Checked = true;
    ASSERT_EQ(list->Items->GetCount(), 3);
    wintest::Image image;
    ASSERT_TRUE(wintest::GrabWindow(list->GetHandle(), &image));
    // Rows from the top: today (row 0), sell (1), buy (2).
    EXPECT_EQ(Background(image, list, 0), RGB(255, 255, 255));
    // Stripes follow the row's position: odd rows are light grey, even rows white.
    EXPECT_EQ(Background(image, list, 1), RGB(245, 245, 245));
    EXPECT_EQ(Background(image, list, 2), RGB(255, 255, 255));
    EXPECT_TRUE(CellHas(image, list, 2, 2, RGB(255, 0, 0)));    // 买
    EXPECT_TRUE(CellHas(image, list, 1, 2, RGB(0, 127, 0)));    // 卖
    // Guards the colour test itself: if Like accepted every stroke, the positive checks would
    // prove nothing.
    EXPECT_FALSE(CellHas(image, list, 1, 2, RGB(255, 0, 0)));
    EXPECT_TRUE(CellHas(image, list, 1, 3, RGB(210, 0, 210)));  // 　转
    EXPECT_TRUE(CellHas(image, list, 0, 3, RGB(0, 0, 255)));    // 转今
    EXPECT_TRUE(CellHas(image, list, 2, 3, RGB(0, 0, 0)));      // 订

    // A selected row of the focused list: the highlight colours, no
    // direction colour.
    list->SetFocus();
    // Row 2 is the buy order, whose 买 was just found red, so the missing red below is the effect
    // of the selection.
    list->Selected = list->Items->Item(2);
    ASSERT_TRUE(list->Focused());
    // The earlier image is a still picture, so the window has to be grabbed again after the
    // selection.
    ASSERT_TRUE(wintest::GrabWindow(list->GetHandle(), &image));
    EXPECT_EQ(Background(image, list, 2), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_TRUE(CellHas(image, list, 2, 2, GetSysColor(COLOR_HIGHLIGHTTEXT)));
    EXPECT_FALSE(CellHas(image, list, 2, 2, RGB(255, 0, 0)));
    EXPECT_EQ(Background(image, list, 1), RGB(245, 245, 245));
}

// Menu items are reached by index, and separators count: in the orders menu 0 is 刷新, 3 is 全部撤单 and
// 8 is 快捷锁仓.
TEST_F(TradeLists, MenusRunTheirCommandsAndTheStripChecksItsButton)
{
    std::vector<std::string> ran;
    TTradePanel::TListCommands& c = panel->ListCommands;
    c.refreshOrders = [&] { ran.push_back("refreshOrders"); };
    c.cancelAllOrders = [&] { ran.push_back("cancelAll"); };
    c.lockQuick = [&] { ran.push_back("lockQuick"); };
    c.closePosition = [&] { ran.push_back("closePosition"); };
    c.stopSettings = [&] { ran.push_back("stops"); };
    auto captions = [](TPopupMenu* m) {
        std::vector<std::string> out;
        for (int i = 0; i < m->Items->GetCount(); ++i) out.push_back(Text(m->Items->GetItem(i)->Caption));
        return out;
    };
    TPopupMenu* m = panel->ListMenu(1);
    EXPECT_EQ(captions(m), (std::vector<std::string>{"刷新(&R)", "-", "撤单(&Q)", "全部撤单(&A)", "改单(&M)", "-",
                                                     "快捷转让(&C)", "快捷反手(&O)", "快捷锁仓(&L)"}));
    m->Items->GetItem(0)->Click();
    m->Items->GetItem(3)->Click();
    m->Items->GetItem(8)->Click();
    m->Items->GetItem(4)->Click();  // nobody set: nothing

    // The positions menu depends on the strip's choice, so it is asked for again after each change
    // of the radio buttons.
    panel->XPPushRadioButton1->Checked = true;
    m = panel->ListMenu(2);
    EXPECT_EQ(captions(m), (std::vector<std::string>{"刷新(&R)", "-", "快捷转让(&C)", "快捷反手(&O)", "快捷锁仓(&L)", "-",
                                                     "止损止盈(&S)"}));
    m->Items->GetItem(6)->Click();
    panel->XPPushRadioButton2->Checked = true;
    m = panel->ListMenu(2);
    EXPECT_EQ(captions(m), (std::vector<std::string>{"刷新(&R)", "-", "快捷转让(&C)"}));
    m->Items->GetItem(2)->Click();
    // The order is that of the clicks. 改单 was clicked too but left no entry, as its command is not
    // set.
    EXPECT_EQ(ran, (std::vector<std::string>{"refreshOrders", "cancelAll", "lockQuick", "stops", "closePosition"}));

    // The orders strip: its menu marks the choice and checks the other.
    TradeBook::Instance().orders.Add(Order("1", '0', '2', 3200));
    panel->XPPushRadioButton4->Checked = true;
    EXPECT_EQ(panel->XPListView1->Items->GetCount(), 1);
    m = panel->ListMenu(0);
    EXPECT_EQ(captions(m), (std::vector<std::string>{"当日委托(&O)", "可撤单(&C)"}));
    // The check mark follows the radio button that is on, here 全部, so the first item carries it.
    EXPECT_TRUE(m->Items->GetItem(0)->Checked);
    EXPECT_FALSE(m->Items->GetItem(1)->Checked);
    m->Items->GetItem(1)->Click();
    EXPECT_TRUE(panel->XPPushRadioButton3->Checked);
    EXPECT_EQ(panel->XPListView1->Items->GetCount(), 0);  // the traded order is hidden
    // A click in the strip's upper half checks 全部 again.
    panel->OwnerDrawPanel2->SetBounds(0, 0, 400, 100);
    // The strip is 100 high, so 10 falls in its upper half and 90, used below, in its lower half,
    // which chooses 可撤.
    panel->OwnerDrawPanel2Click(10);
    EXPECT_TRUE(panel->XPPushRadioButton4->Checked);
    EXPECT_EQ(panel->XPListView1->Items->GetCount(), 1);
    panel->OwnerDrawPanel2Click(90);
    EXPECT_TRUE(panel->XPPushRadioButton3->Checked);
}

}  // namespace

namespace {

// The clock stands still, so two clicks are no time apart and the second surely falls inside the
// refresh interval.
DWORD FixedTick() { return 700000; }

TEST_F(TradeLists, PositionsButtonRowFollowsTheWidthAndTheChoiceAndRunsItsCommands)
{
    TTradePanel& p = *panel;
    struct Size {
        int width, height;
    };
    // The row keeps its design places; the list fills the rest below it.
    for (Size s : {Size{600, 200}, Size{900, 120}}) {
        // The second size is wider but lower than the first, so the layout must follow both
        // directions and not only work once.
        p.OwnerDrawPanel3->SetBounds(0, 0, s.width, s.height);
        // The strip takes 30 pixels on the left. For a width of 600, W is 570 and the labels stand
        // at 305 and 345; for 900, W is 870 and they stand at 455 and 495.
        const int W = s.width - 30;
        EXPECT_EQ(p.Panel16->GetBoundsRect(), TRect(30, 0, s.width, s.height)) << s.width;
        EXPECT_EQ(p.XPListView3->GetBoundsRect(), TRect(0, 24, W, s.height)) << s.width;
        EXPECT_EQ(p.Label14->Left, W / 2 + 20);
        EXPECT_EQ(p.Label28->Left, W / 2 + 60);
    }
    struct Button {
        TXPButton* button;
        int left;
        const char* caption;
    } row[] = {{p.XPButton60, 0, "全部转让"},   {p.XPButton22, 76, "快捷转让"},  {p.XPButton23, 151, "快捷反手"},
               {p.XPButton24, 227, "快捷锁仓"}, {p.XPButton31, 303, "止损止盈"}, {p.XPButton21, 379, "刷新"}};
    auto shown = [&] {
        std::vector<std::string> out;
        for (const Button& b : row)
            if (b.button->Visible && b.button->Parent == p.Panel16) out.push_back(Text(b.button->Caption));
        return out;
    };
    for (const Button& b : row) EXPECT_EQ(b.button->Left, b.left) << b.caption;
    p.XPPushRadioButton1->Checked = true;
    EXPECT_EQ(shown(), (std::vector<std::string>{"全部转让", "快捷转让", "快捷反手", "快捷锁仓", "止损止盈", "刷新"}));
    // 套利: only the refresh and the close act on its rows.
    p.XPPushRadioButton2->Checked = true;
    EXPECT_EQ(shown(), (std::vector<std::string>{"全部转让", "快捷转让", "刷新"}));
    p.XPPushRadioButton1->Checked = true;
    // Going back to the first choice must bring the three hidden buttons back.
    EXPECT_EQ(shown().size(), 6u);

    // Each button runs the command its menu item runs.
    std::vector<std::string> ran;
    TTradePanel::TListCommands& c = p.ListCommands;
    c.closePosition = [&] { ran.push_back("close"); };
    c.reversePosition = [&] { ran.push_back("reverse"); };
    c.lockPosition = [&] { ran.push_back("lock"); };
    c.stopSettings = [&] { ran.push_back("stops"); };
    for (TXPButton* b : {p.XPButton22, p.XPButton23, p.XPButton24, p.XPButton31}) b->Click();
    EXPECT_EQ(ran, (std::vector<std::string>{"close", "reverse", "lock", "stops"}));

    // 刷新 is the user's refresh of the book: it asks for the orders first
    // (here refused: the book on screen stays) and a second one inside the
    // interval is refused.
    std::vector<std::string> boxes;
    SetMessageBoxAnswerer([&](const MessageBoxCall& m) {
        // Keeps the caption and the text up to its first space; without a space, find gives npos
        // and substr keeps the whole text.
        boxes.push_back(m.caption + "|" + m.text.substr(0, m.text.find(' ')));
        return IDOK;
    });
    SetTickSource(FixedTick);
    // Gives the refresh something to lose: the count must still be 1 after the query was refused.
    Positions->Add(Position("m1501", '2', 3));
    p.XPButton21->Click();
    EXPECT_EQ(Positions->GetCount(), 1);
    p.XPButton21->Click();
    // The clock and the message box handler are restored before the ASSERT below, which would
    // leave the function on failure. The handler refers to the local boxes and must not stay
    // installed after the test.
    SetTickSource(nullptr);
    testing_support::FailOnMessageBox();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "提示|查询当日委托失败");
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the message free.
    EXPECT_EQ(boxes[1].rfind("提示|为减轻对交易服务器的压力", 0), 0u) << boxes[1];
}

}  // namespace

namespace {

TEST_F(TradeLists, OrdersButtonRowFollowsTheWidthAndRunsItsCommands)
{
    TTradePanel& p = *panel;
    struct Size {
        int width, height;
    };
    // The content sits right of the strip; its row keeps its design places
    // and the list fills the rest below it.
    for (Size s : {Size{600, 200}, Size{900, 120}}) {
        p.OwnerDrawPanel2->SetBounds(0, 0, s.width, s.height);
        EXPECT_EQ(p.Panel8->GetBoundsRect(), TRect(30, 0, s.width, s.height)) << s.width;
        // The button row takes the top 26 pixels. The rectangle is relative to Panel8, so at a
        // width of 600 it ends at 570, not 600.
        EXPECT_EQ(p.XPListView1->GetBoundsRect(), TRect(0, 26, s.width - 30, s.height)) << s.width;
        EXPECT_EQ(p.XPListView1->Parent, p.Panel8);
    }
    struct Button {
        TXPButton* button;
        int left;
        const char* caption;
    } row[] = {{p.XPButton1, 0, "撤单"}, {p.XPButton3, 56, "全部撤单"}, {p.XPButton30, 130, "改单"}, {p.XPButton4, 184, "刷新"}};
    for (const Button& b : row) {
        EXPECT_EQ(b.button->Parent, p.Panel8) << b.caption;
        EXPECT_EQ(b.button->Left, b.left) << b.caption;
        EXPECT_EQ(Text(b.button->Caption), b.caption);
        EXPECT_TRUE(b.button->Visible) << b.caption;
    }
    // Neither strip choice hides any of them.
    p.XPPushRadioButton3->Checked = true;
    for (const Button& b : row) EXPECT_TRUE(b.button->Visible) << b.caption;

    // Each button runs the command its menu item runs.
    std::vector<std::string> ran;
    TTradePanel::TListCommands& c = p.ListCommands;
    c.cancelOrder = [&] { ran.push_back("cancel"); };
    c.cancelAllOrders = [&] { ran.push_back("cancelAll"); };
    c.modifyOrder = [&] { ran.push_back("modify"); };
    // The refresh button is left out here, since it asks for a real query and is tested separately
    // below.
    for (TXPButton* b : {p.XPButton1, p.XPButton3, p.XPButton30}) b->Click();
    EXPECT_EQ(ran, (std::vector<std::string>{"cancel", "cancelAll", "modify"}));

    // 刷新 is the user's refresh of the book: it asks for the orders anew
    // (here refused: the orders on screen stay until an answer replaces
    // them); a second one inside the interval is refused.
    std::vector<std::string> boxes;
    SetMessageBoxAnswerer([&](const MessageBoxCall& m) {
        boxes.push_back(m.caption + "|" + m.text.substr(0, m.text.find(' ')));
        return IDOK;
    });
    SetTickSource(FixedTick);
    // Added straight to the book, so the list shows it only after the radio button on the next
    // line runs the fill.
    TradeBook::Instance().orders.Add(Order("1", '3', '2', 3200));
    p.XPPushRadioButton4->Checked = true;
    ASSERT_EQ(p.XPListView1->Items->GetCount(), 1);
    p.XPButton4->Click();
    // The book and the list are checked separately, because clearing either one before an answer
    // came would lose the orders on screen.
    EXPECT_EQ(TradeBook::Instance().orders.GetCount(), 1);
    EXPECT_EQ(p.XPListView1->Items->GetCount(), 1);
    p.XPButton4->Click();
    // Restored before the assertions, so that a failing one cannot leave the fixed clock to later
    // tests.
    SetTickSource(nullptr);
    testing_support::FailOnMessageBox();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "提示|查询当日委托失败");
    EXPECT_EQ(boxes[1].rfind("提示|为减轻对交易服务器的压力", 0), 0u) << boxes[1];
}

}  // namespace
