// Manual orders: the status texts and the working test, the price words
// against a live quote, the tick check and the one-tick steps, and the
// order panel's send with its refusals, confirmation and opening-trigger
// keeping, on a real market table and a trade panel on a form.
#include "../marketdata/market_fixture.h"
#include "panel_host.h"
#include "platform/testing.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "test_support.h"
#include "trading/contract_table.h"
#include "trading/manual_order.h"
#include "trading/trade_binding.h"
#include "trading/trade_book.h"
#include "trading/trade_library.h"
#include "trading/trade_settings.h"

#include "foundation/user_folder.h"
#include "network/logger_binding.h"
#include "platform/system/library.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace testing_support;
using namespace market_fixture;

namespace {

// Builds a zeroed order with just the fields the status text and the working test are checked
// against. A traded count of 0 is the default because it matters for few rows: status '5' reads as
// partly filled with 2 traded and as unfilled with 0.
CVemoOrderField Order(char status, char request, int32_t traded = 0)
{
    CVemoOrderField o{};
    o.status = status;
    o.request = request;
    o.traded = traded;
    return o;
}

// The two daily limits lie as raw 32-bit integers in field24, the upper at offset 0 and the lower
// at offset 4, hence the copies by bytes. They are on the same integer scale as the quote's other
// prices, so with a divisor of 100 an upper limit of 384000 reads as 3840.
void SetLimits(STKREAL& q, int32_t up, int32_t down)
{
    std::memcpy(q.field24, &up, 4);
    std::memcpy(q.field24 + 4, &down, 4);
}

}  // namespace

// Walks the status and request pairs through both functions at once, so a text and its working
// flag can't drift apart unnoticed. The finished rows are '4' with request '4', '0' and '5'. An
// unknown status such as 'x' still counts as working.
TEST(OrderStatus, TextAndWorkingForEveryRowOfTheTable)
{
    struct Case {
        char status, request;
        int32_t traded;
        const char* text;
        bool working;
    } cases[] = {
        {'1', '1', 0, "部分成交，申请撤单", true}, {'1', '2', 0, "部分成交，申请修改", true},
        {'1', '5', 0, "部分成交，拒绝撤单", true}, {'1', '6', 0, "部分成交，拒绝修改", true},
        {'1', '3', 0, "部分成交", true},           {'2', '0', 0, "部分成交 (NQ)", true},
        {'3', '0', 0, "正在申报", true},           {'3', '1', 0, "未成交，申请撤单", true},
        {'3', '2', 0, "未成交，申请修改", true},   {'3', '3', 0, "已申报，未成交", true},
        {'3', '5', 0, "未成交，拒绝撤单", true},   {'3', '6', 0, "未成交，拒绝修改", true},
        {'3', '4', 0, "未成交 (Q)", true},         {'4', '4', 0, "拒绝申报", false},
        {'4', '3', 0, "未成交 (NQ)", true},        {'0', '3', 5, "已成交", false},
        {'5', '3', 2, "部分成交，已撤单", false},  {'5', '3', 0, "未成交，已撤单", false},
        {'a', '0', 0, "正在申报", true},           {'p', '0', 0, "等待申报", true},
        {'x', '0', 0, "未知", true},
    };
    for (const Case& c : cases) {
        char out[64];
        const CVemoOrderField o = Order(c.status, c.request, c.traded);
        EXPECT_STREQ(GetOrderStatusText(o, out), c.text) << c.status << c.request;
        EXPECT_EQ(IsOrderWorking(o), c.working) << c.status << c.request;
    }
    // Spaces go from the middle as well as from both ends, and an empty text stays empty.
    EXPECT_STREQ(RemoveSpaces(" 可 开: 12 "), "可开:12");
    EXPECT_STREQ(RemoveSpaces(""), "");
}

// Covers the price arithmetic without a panel: a word resolves to a price, the price is checked
// against the tick, and a spin step moves it along the tick grid. The words go by index: 0 对手价, 1
// 挂单价, 2 the last price, 3 the upper limit and 4 the lower limit.
TEST(OrderPrices, WordsTickCheckAndSteps)
{
    // Quote prices are integers. With the divisor 100 used below, ask 1 is 350000 / 100 = 3500,
    // bid 1 is 3498, the last price 3499 and the previous close 3490.
    STKREAL q{};
    q.prevClose = 349000;
    q.asks[0].price = 350000;
    q.bids[0].price = 349800;
    q.last = 349900;
    SetLimits(q, 384000, 314000);
    // Buy and sell sides of each word, divisor 100.
    const double expected[5][2] = {{3500, 3498}, {3498, 3500}, {3499, 3499}, {3840, 3840}, {3140, 3140}};
    // The first column is the buy side, the second the sell side. Words 0 and 1 swap ask 1 and bid
    // 1 between the sides, while the last price and the limits are the same for both.
    for (int w = 0; w < 5; ++w) {
        EXPECT_DOUBLE_EQ(OrderWordPrice(w, q, 100, true, false), expected[w][0]) << w;
        EXPECT_DOUBLE_EQ(OrderWordPrice(w, q, 100, false, false), expected[w][1]) << w;
    }
    // An empty side: 0 without, the previous close with UseLastClose only
    // when both sides are empty.
    STKREAL empty = q;
    empty.asks[0].price = 0;
    EXPECT_EQ(OrderWordPrice(0, empty, 100, true, true), 0);
    empty.bids[0].price = 0;
    empty.last = INT32_MIN;  // no value
    // With the limits cleared too, no word has a price of its own left. Each then gives 0, or
    // 349000 / 100 = 3490 once the previous close may stand in for it.
    SetLimits(empty, 0, 0);
    for (int w = 0; w < 5; ++w) {
        EXPECT_EQ(OrderWordPrice(w, empty, 100, true, false), 0) << w;
        EXPECT_DOUBLE_EQ(OrderWordPrice(w, empty, 100, true, true), 3490) << w;
    }

    // 3500.3 / 0.2 is 17501.5 ticks, so it is off the grid; 3500.4 is 17502 ticks. 10.05 / 0.05 is
    // 201 ticks on paper, but neither number is exact in binary, so the check needs a tolerance
    // rather than an exact remainder.
    EXPECT_FALSE(PriceOnTick(3500.3, 0.2));
    EXPECT_TRUE(PriceOnTick(3500.4, 0.2));
    EXPECT_TRUE(PriceOnTick(10.05, 0.05));
    // The second argument is the number of decimals the tick is printed with. The two spaces at
    // the end belong to the message, and the panel test below compares them as well.
    EXPECT_EQ(TickMessage(0.2, 1), "下单价格应为 0.2 的倍数。  ");
    EXPECT_EQ(TickMessage(0.05, 2), "下单价格应为 0.05 的倍数。  ");

    // A step from off the grid ends on the grid. The expected values fit moving by one tick and
    // then rounding down: 10.03 up is 10.08, so 10.05; 10.03 down is 9.98, so 9.95. A step down
    // from a single tick stays put, as it would otherwise reach a price of 0.
    struct Step {
        double from, tick;
        bool up;
        double to;
    } steps[] = {{10.03, 0.05, true, 10.05}, {10.03, 0.05, false, 9.95}, {0.05, 0.05, false, 0.05},
                 {3500.0, 0.2, true, 3500.2}, {3500.0, 0.2, false, 3499.8}};
    for (const Step& s : steps) EXPECT_NEAR(StepPriceByTick(s.from, s.tick, s.up), s.to, 1e-9) << s.from;
    // From a word: the spread words land on ask 1 (up) and bid 1 (down);
    // the last price at 0 starts from the previous close.
    EXPECT_NEAR(StepPriceByTick(StepStartPrice("对手价", q, 100, 0.2, true), 0.2, true), 3500.0, 1e-9);
    // An empty price text starts like a spread word. Stepping down from it lands on bid 1 itself,
    // 3498.0, and not a tick below, so the first press of the spin shows a price that is really
    // quoted.
    EXPECT_NEAR(StepPriceByTick(StepStartPrice("", q, 100, 0.2, false), 0.2, false), 3498.0, 1e-9);
    STKREAL noLast = q;
    noLast.last = 0;
    // A last price of 0 is no starting point, so the previous close serves: 3490 less one tick of
    // 0.2 is 3489.8.
    EXPECT_NEAR(StepPriceByTick(StepStartPrice("最新价", noLast, 100, 0.2, false), 0.2, false), 3489.8, 1e-9);
    EXPECT_EQ(OrderPriceText(3500.0, 1), "3500.0");
}

namespace {

// One call of the library's insert function, with the arguments kept as passed, so a test can
// check what leaves the panel and not just what the panel shows.
struct InsertCall {
    std::string code, exchange;
    double price;
    int volume;
    char direction, offset, hedge, priceType;
};
// Kept at file level because the library table takes a plain function pointer, which can't carry a
// fixture with it. SetUp and Send clear it, so after a Send it holds the calls of that send alone.
std::vector<InsertCall> inserts;
std::string refusal;  // the next insert's refusal text ("": accepted)

// Takes the place of the library's insert function in TraderDll. A return of 0 means accepted,
// with the order number written to ref; 1 means refused, with the reason in remark. The call is
// recorded in both cases, so a refused order still appears in inserts.
int RecordInsert(const char* code, const char* exchange, double price, int volume, char direction, char offset,
                 char hedge, char priceType, char* ref, char* remark)
{
    inserts.push_back({code, exchange, price, volume, direction, offset, hedge, priceType});
    if (!refusal.empty()) {
        // The reason carries the prefix "Server message:". SendManualOrder shows the text without
        // it, whereas the quick-hand send shows it whole; the tests further down rely on both. The
        // caller's buffer must hold 1024 bytes.
        std::snprintf(remark, 1024, "Server message:%s", refusal.c_str());
        return 1;
    }
    // The number is the count of recorded calls, so it starts again at 1 whenever a test clears
    // inserts. Twelve digits and the terminator fit the 13 bytes given here.
    std::snprintf(ref, 13, "%d", int(inserts.size()));
    return 0;
}

// Fixture for sending through a real panel: one market with one contract and a live quote, a
// recording insert function, and message boxes that are answered and noted instead of shown.
// Market table, contracts, settings, order book and library table are global, so TearDown has to
// put them back for the next test.
class ManualOrder : public MarketTree {
protected:
    void SetUp() override
    {
        // Both name files must be on disk before the market is built and loaded below, since the
        // table takes its contract from them.
        WriteBytes(DataFile("SHFE", "nametbl.vm"), StockRecord(0, "cu1405", "沪铜1405", 10));
        WriteBytes(DataFile("SHFE", "nametble.vm"), std::string("cu1405") + std::string(15, '\0'));
        MarketSpec shfe{2100, 1, "上期所", "SHFE", 50, 900, 1500};
        shfe.types = {{100, "C", {{900, 1130}, {1330, 1500}}}};
        BuildMarkets({shfe});
        ASSERT_TRUE(MarketTable[0]->Load(true, false));
        STKREAL& q = MarketTable[0]->reals[0];
        // The quote record is emptied first, so a field that isn't set here is known to be zero.
        // Prices are on a scale of 10 in this market, against 100 in the price test above: ask 1
        // of 35000 goes out as 3500.0.
        q = STKREAL{};
        q.prevClose = 34900;
        q.asks[0].price = 35000;
        q.bids[0].price = 34980;
        q.last = 34990;
        SetLimits(q, 38400, 31400);
        CContractInfo c{};
        std::snprintf(c.code, sizeof c.code, "cu1405");
        std::snprintf(c.exchange, sizeof c.exchange, "SHFE");
        c.tick = 0.2;
        c.defVol = 1;
        // Ties the contract to the first record of the loaded market, the one whose quote was just
        // filled. This is how a price word typed for cu1405 finds its ask, bid and limits.
        c.stock = StockHandleOf(STKPTR(0, 0, 0));
        ASSERT_TRUE(Contracts.Replace(&c, 1));
        TradeSettings = TTradeSettings();
        // Clears the whole function table, so that the recording function set next is the one
        // entry the panel can call. A test that needs another library call has to set its entry
        // itself.
        std::memset(&TraderDll, 0, sizeof TraderDll);
        TraderDll.OrderInsert = RecordInsert;
        inserts.clear();
        refusal.clear();
        // Each box is kept as "caption|text" and answered with the value that answer has at that
        // moment. A test can therefore change answer between two sends without installing a new
        // answerer.
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c.caption + "|" + c.text);
            return answer;
        });
        // The panel is created after the tables, settings and library function are in place. The
        // defaults that follow are contract cu1405, volume 2 and item 0 of ComboBox1005, the limit
        // order; item 1 is the market order.
        host = std::make_unique<PanelHost>();
        Panel().ComboBox1001->Text = "cu1405";
        Panel().XPEdit1001->Text = "2";
        Panel().ComboBox1005->ItemIndex = 0;
    }
    void TearDown() override
    {
        // The panel goes first, while the contracts, settings and library table it works with
        // still exist. The message box answerer is replaced next because it holds a pointer to
        // this fixture, which is about to be destroyed.
        host.reset();
        FailOnMessageBox();
        Contracts.Clear();
        std::memset(&TraderDll, 0, sizeof TraderDll);
        TradeBook::Instance().Clear();
        TradeSettings = TTradeSettings();
        MarketTree::TearDown();
    }
    TTradePanel& Panel() { return host->panel; }
    // Types the price and sends, with buy 1 for a buy and 0 for a sell. A volume of 0 leaves the
    // choice to the panel's volume edit; any other value overrides it. Both records are cleared
    // first, so the checks after a call see that call's boxes and inserts and nothing older.
    bool Send(const char* price, int buy, char offset = '0', int32_t volume = 0)
    {
        Panel().XPEdit1002->Text = price;
        boxes.clear();
        inserts.clear();
        return Panel().SendManualOrder(buy, offset, volume);
    }

    std::unique_ptr<PanelHost> host;
    std::vector<std::string> boxes;
    int answer = IDYES;
};

}  // namespace

// Follows one panel through the price rules of a manual order. The steps build on each other: the
// offsets, the emptied quote and the UseLastClose setting stay in force until a later step changes
// them.
TEST_F(ManualOrder, TickCheckPriceWordsOffsetsAndMarketOrders)
{
    TradeSettings.ExpressOrder = true;
    // The tick check comes before the library call: 3500.3 is 17501.5 ticks of 0.2, so the user
    // gets the message and inserts stays empty.
    EXPECT_FALSE(Send("3500.3", 1));
    EXPECT_EQ(boxes, std::vector<std::string>{"下单出错|下单价格应为 0.2 的倍数。  "});
    EXPECT_TRUE(inserts.empty());
    ASSERT_TRUE(Send("3500.4", 1));
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_DOUBLE_EQ(inserts[0].price, 3500.4);
    // The volume comes from the edit that SetUp filled, as Send passed 0. Price type '2' marks a
    // limit order.
    EXPECT_EQ(inserts[0].volume, 2);
    EXPECT_EQ(inserts[0].priceType, '2');
    EXPECT_TRUE(boxes.empty()) << "an express order asks nothing";

    // Words: 对手价 buys at ask 1 and sells at bid 1, 挂单价 the reverse.
    struct Case {
        const char* word;
        int buy;
        double price;
    } cases[] = {{"对手价", 1, 3500.0}, {"对手价", 0, 3498.0}, {"挂单价", 1, 3498.0}, {"挂单价", 0, 3500.0},
                 {"最新价", 1, 3499.0}, {"涨停价", 1, 3840.0}, {"跌停价", 0, 3140.0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Send(c.word, c.buy)) << Readable(c.word);
        ASSERT_EQ(inserts.size(), 1u);
        EXPECT_NEAR(inserts[0].price, c.price, 1e-6) << Readable(c.word);
        EXPECT_EQ(inserts[0].direction, c.buy ? '0' : '1');
    }
    // Offsets: 2 ticks of ManualOffset and one of AutoAdjustPrice on the
    // spread words and the last price, none on the limits.
    TradeSettings.ManualOffset = 2;
    TradeSettings.AutoAdjustPrice = 1;
    ASSERT_TRUE(Send("对手价", 1));
    // Ask 1 is 3500 and the offsets add up to 3 ticks: 3500 + 3 x 0.2 = 3500.6. The upper limit
    // below stays at 3840.0, since a price beyond it could not be traded.
    EXPECT_NEAR(inserts[0].price, 3500.6, 1e-6);
    ASSERT_TRUE(Send("涨停价", 1));
    EXPECT_NEAR(inserts[0].price, 3840.0, 1e-9);

    // An empty side names the price that is missing; with UseLastClose
    // the previous close goes out.
    STKREAL& q = MarketTable[0]->reals[0];
    // Bid 1 is still there, so just the sends that need ask 1 fail: a buy at 对手价 and a sell at
    // 挂单价. Both messages therefore name the same missing price, 卖一价.
    q.asks[0].price = 0;
    // Without the offsets the expected price is the bare previous close, 34900 / 10 = 3490.
    TradeSettings.ManualOffset = 0;
    TradeSettings.AutoAdjustPrice = 0;
    EXPECT_FALSE(Send("对手价", 1));
    EXPECT_EQ(boxes, std::vector<std::string>{"下单出错|卖一价为 0 ，请手工设定下单价格。"});
    EXPECT_FALSE(Send("挂单价", 0));
    EXPECT_EQ(boxes, std::vector<std::string>{"下单出错|卖一价为 0 ，请手工设定下单价格。"});
    q.bids[0].price = 0;
    TradeSettings.UseLastClose = true;
    ASSERT_TRUE(Send("对手价", 1));
    EXPECT_NEAR(inserts[0].price, 3490.0, 1e-9);
    EXPECT_FALSE(Send("市价", 1)) << "a typed 市价 is no word";
    EXPECT_EQ(boxes, std::vector<std::string>{"下单出错|请填入正确的下单价格。  "});

    // The market order: price 0, type '1', confirmed with 市价（任意价）.
    TradeSettings.ExpressOrder = false;
    // Item 1 switches the panel to market orders. The price text no longer counts, so an empty one
    // is accepted here although it would be refused for a limit order.
    Panel().ComboBox1005->ItemIndex = 1;
    ASSERT_TRUE(Send("", 0));
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(inserts[0].price, 0);
    EXPECT_EQ(inserts[0].priceType, '1');
    EXPECT_EQ(boxes, std::vector<std::string>{"确认|cu1405 卖出 订立 2手 价格: 市价（任意价），投机，确认吗？  "});
    // Declined: nothing goes out.
    answer = IDNO;
    EXPECT_FALSE(Send("", 1));
    EXPECT_TRUE(inserts.empty());
    // A close today where the exchange does not split goes as a close.
    answer = IDYES;
    // Offset '3' reaches the library as '1'. The volume 7 given by the caller wins over the 2 in
    // the edit. The answer had to go back to yes because the order is still confirmed while
    // ExpressOrder is off.
    EXPECT_TRUE(Send("", 1, '3', 7));
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(inserts[0].offset, '1');
    EXPECT_EQ(inserts[0].volume, 7);
}

// Checks the direction of the offsets, which the test above does for a buy alone. A sell at 对手价
// starts from bid 1 and goes down: 3498 - 3 x 0.2 = 3497.4. A sell at 挂单价 starts from ask 1: 3500
// - 0.6 = 3499.4.
TEST_F(ManualOrder, PriceWordOffsetsGoTheOrdersWayOnTheTickGrid)
{
    // Two ticks of manual offset and one of automatic adjustment: a buy
    // pays three ticks more than the word's price, a sell asks three less,
    // and the price that goes out is the grid's (3497.4, not a hair beside).
    // The limits take no offset either way.
    TradeSettings.ExpressOrder = true;
    TradeSettings.ManualOffset = 2;
    TradeSettings.AutoAdjustPrice = 1;
    const struct {
        const char* word;
        int buy;
        double price;
    } cases[] = {{"对手价", 1, 3500.6}, {"对手价", 0, 3497.4}, {"挂单价", 1, 3498.6}, {"挂单价", 0, 3499.4},
                 {"最新价", 1, 3499.6}, {"最新价", 0, 3498.4}, {"涨停价", 0, 3840.0}, {"跌停价", 1, 3140.0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Send(c.word, c.buy)) << Readable(c.word) << " " << c.buy;
        ASSERT_EQ(inserts.size(), 1u);
        // Compares exactly, not within a tolerance: the sent price must be the very double that
        // the literal stands for, so a rounding residue left by adding up ticks would fail here.
        EXPECT_EQ(inserts[0].price, c.price) << Readable(c.word) << " " << c.buy;
        EXPECT_EQ(inserts[0].direction, c.buy ? '0' : '1');
    }
}

// Covers what happens after the library refuses an order: a plain error, an error with advice for
// closing orders, or an offer to keep the order until the market opens. The text of the refusal
// and the Autopending1 setting choose between them.
TEST_F(ManualOrder, RefusalsHintsAndKeepingForTheOpening)
{
    TradeSettings.ExpressOrder = true;
    uint32_t next = 10000001;
    int saves = 0;
    // The panel gets the number of a kept order, and has the list saved, through these two hooks.
    // Counting both shows that the work is done once for each order kept and not for one that is
    // dropped.
    Panel().Hooks.nextPendingOrderNumber = [&] { return next++; };
    Panel().Hooks.savePendingOrders = [&] { ++saves; };
    const std::string hint =
        "\r\n\r\n\r\n解决方法：\r\n1. 如持仓数量显示不正确，请在持仓列表中点击鼠标右键，选择“刷新”；\r\n2. "
        "对于上海期货交易所商品，今仓请使用“转今”，昨仓请使用“转让”；\r\n3. 登录交易时，电信用户请选择电信站点，联通用户请选择联通站点。";
    refusal = "超过可平数量";
    // A sell with offset '1' is a close, so the advice on positions is added to the library's
    // reason. The same refusal for offset '0' is shown by itself.
    EXPECT_FALSE(Send("3500", 0, '1'));
    EXPECT_EQ(boxes, std::vector<std::string>{"错误|超过可平数量" + hint});
    EXPECT_FALSE(Send("3500", 0, '0'));
    EXPECT_EQ(boxes, std::vector<std::string>{"错误|超过可平数量"}) << "an open gets no hint";

    // This reason opens the way to keeping the order. Setting 0 asks the user, 1 keeps the order
    // without a word, and 2 treats the refusal as any other error, even though the answer is set
    // to yes.
    refusal = "不是交易时间";
    const std::string question = "下单出错|不是交易时间\r\n\r\n是否将该委托保存，待开盘后自动发出？";
    TradeBook& book = TradeBook::Instance();
    struct Case {
        int autopending, answer;
        std::vector<std::string> boxes;
        bool kept;
    } cases[] = {{0, IDNO, {question}, false},
                 {0, IDYES, {question}, true},
                 {1, IDNO, {}, true},
                 {2, IDYES, {"错误|不是交易时间"}, false}};
    for (const Case& c : cases) {
        TradeSettings.Autopending1 = c.autopending;
        answer = c.answer;
        // The book isn't cleared between the cases, so each one compares with the count just
        // before it. Two of the four cases keep an order, which gives the total of 2 checked after
        // the loop.
        const int32_t before = book.orders.GetCount();
        // Send returns true for a kept order although the library refused it: the caller learns
        // that the order was taken care of, not that it reached the exchange.
        EXPECT_EQ(Send("3500", 1, '0', 3), c.kept) << c.autopending;
        EXPECT_EQ(boxes, c.boxes) << c.autopending;
        ASSERT_EQ(book.orders.GetCount(), before + (c.kept ? 1 : 0));
    }
    ASSERT_EQ(book.orders.GetCount(), 2);
    EXPECT_EQ(saves, 2);
    const CVemoOrderField& kept = book.orders.GetItems()[0];
    // Status 'p' is the one the status table above shows as 等待申报 and counts as working, so a kept
    // order appears among the open ones. Its price and volume are those of the refused send.
    EXPECT_EQ(kept.status, 'p');
    EXPECT_EQ(kept.request, '0');
    EXPECT_STREQ(kept.remark, "开盘后自动申报");
    EXPECT_STREQ(kept.ref, "10000001");
    EXPECT_STREQ(kept.code, "cu1405");
    EXPECT_EQ(kept.volume, 3) << "the caller's volume";
    EXPECT_DOUBLE_EQ(kept.price, 3500);
    EXPECT_EQ(kept.priceType, '2');
    // The second kept order has the very next number, so the cases that dropped their order drew
    // none from the hook.
    EXPECT_STREQ(book.orders.GetItems()[1].ref, "10000002");
}

namespace {

std::vector<std::string> queries;  // "code price side"

// Records a query for the openable volume as one line of six fields: code, exchange, price with
// one decimal, direction, offset and hedge, as in "cu1405 SHFE 3500.0 0 0 1". The return of 0 lets
// the panel go on as after an accepted query.
int RecordQuery(const char* code, const char* exchange, double price, char direction, char offset, char hedge)
{
    char text[128];
    std::snprintf(text, sizeof text, "%s %s %.1f %c %c %c", code, exchange, price, direction, offset, hedge);
    queries.push_back(text);
    return 0;
}

// Makes a contract record tied to the market record at index. Without the last argument the
// default closing volume is 0.
CContractInfo MakeContract(const char* code, const char* exchange, uint16_t index, double tick, int32_t defVol = 1,
                           int32_t defCloseVol = 0)
{
    CContractInfo c{};
    std::snprintf(c.code, sizeof c.code, "%s", code);
    std::snprintf(c.exchange, sizeof c.exchange, "%s", exchange);
    c.tick = tick;
    c.defVol = defVol;
    c.defCloseVol = defCloseVol;
    c.stock = StockHandleOf(STKPTR(0, 0, index));
    return c;
}

// Turns the toolkit's string into a std::string, so that the checks compare the contents and print
// them when they differ.
std::string Str(const AnsiString& s) { return s.c_str(); }

std::vector<std::string> Items(TComboBox* box)
{
    std::vector<std::string> out;
    for (int i = 0; i < box->Items->Count; ++i) out.push_back(Str(box->Items->Strings(i)));
    return out;
}

// Adds to the sending fixture what the order panel's own controls need: several contracts, the
// query function and empty lists of groups, short names and positions. Those lists are global and
// are cleared both before and after each test.
class OrderPanels : public ManualOrder {
protected:
    void SetUp() override
    {
        ManualOrder::SetUp();
        // The order counts, since product groups refer to contracts by their place in this table.
        // The codes mix upper and lower case on purpose for the hedge test. cu1405 proposes 3 for
        // opening and 2 for closing; the others have 1 and 0.
        const CContractInfo table[] = {
            MakeContract("cu1405", "SHFE", 0, 0.2, 3, 2), MakeContract("IF1405", "CFFEX", 1, 0.2),
            MakeContract("if1406", "CFFEX", 2, 0.2),       MakeContract("TF1406", "CFFEX", 3, 0.005),
            MakeContract("tf1409", "CFFEX", 4, 0.005),     MakeContract("If1409", "CFFEX", 5, 0.2)};
        // Replaces the single contract that the base fixture entered, so cu1405 now comes from
        // this table with its new default volumes.
        ASSERT_TRUE(Contracts.Replace(table, 6));
        TraderDll.QueryMaxOrderVolume = RecordQuery;
        queries.clear();
        TradeBookStaticInit();
        ProductGroups->Clear();
        ShortNames->Clear();
        Positions->Clear();
        // As the settings read after a login leaves them.
        for (TXPComboBox* b : {Panel().ComboBoxHedge, Panel().ComboBoxHedge2, Panel().ComboBox1002, Panel().ComboBox5,
                               Panel().ComboBox1005})
            b->ItemIndex = 0;
    }
    void TearDown() override
    {
        ProductGroups->Clear();
        ShortNames->Clear();
        Positions->Clear();
        ManualOrder::TearDown();
    }
    // Types a code into the normal (or keyboard) panel and leaves the box.
    void Choose(const char* code, bool keyboard = false)
    {
        // The handlers are called directly, the change before the exit, in the order in which a
        // user's typing and leaving would run them.
        TXPComboBox* box = keyboard ? Panel().ComboBox1 : Panel().ComboBox1001;
        box->Text = code;
        keyboard ? Panel().ComboBox1Change() : Panel().ComboBox1001Change();
        keyboard ? Panel().ComboBox1Exit() : Panel().ComboBox1001Exit();
    }
};

}  // namespace

// The drop-down works in stages kept in the box's Tag: 0 is idle, 1 shows the product groups and 2
// the contracts of the chosen group. The rest covers how a typed code is completed and which hedge
// choices it brings.
TEST_F(OrderPanels, GroupsShortNamesAndTheArbitrageHedge)
{
    // A group holds its first and last place in the contract table, both included. Places 1 and 2
    // make the second group, so choosing it lists IF1405 and if1406.
    ProductGroups->Add(ContractNameList{"cu 沪铜", 0, 0});
    ProductGroups->Add(ContractNameList{"IF 沪深", 1, 2});
    TXPComboBox* box = Panel().ComboBox1001;
    Panel().ComboBox1001DropDown();
    EXPECT_EQ(Items(box), (std::vector<std::string>{"cu 沪铜", "IF 沪深"}));
    EXPECT_EQ(box->Tag, 1);
    box->ItemIndex = 1;
    Panel().ComboBox1001Change();
    EXPECT_EQ(Items(box), (std::vector<std::string>{"IF1405", "if1406"}));
    EXPECT_EQ(box->Tag, 2);
    // A change with nothing chosen at the group stage goes back to idle.
    box->Tag = 1;
    box->ItemIndex = -1;
    Panel().ComboBox1001Change();
    EXPECT_EQ(box->Tag, 0);

    // Short names: the normal panel follows the chain, the keyboard panel
    // stops at the first.
    ShortNames->Add(ShortContractName{"t", "x"});
    // The entries form a chain from t to x to cu1405. The normal panel takes a capital T, so the
    // match ignores case, and goes on until no short name fits. The keyboard panel looks up once
    // and is left with x.
    ShortNames->Add(ShortContractName{"x", "cu1405"});
    box->Text = "T";
    Panel().ComboBox1001Change();
    EXPECT_EQ(Str(box->Text), "cu1405");
    Panel().ComboBox1->Text = "t";
    Panel().ComboBox1Change();
    EXPECT_EQ(Str(Panel().ComboBox1->Text), "x");

    // Three items mean that 套利 is offered besides 投机 and 保值. IF and TF get it in all capitals or
    // all small letters, but the mixed "If1409" does not, so the comparison is not a general one
    // that ignores case.
    struct Case {
        const char* code;
        size_t items;
    } cases[] = {{"IF1405", 3}, {"cu1405", 2}, {"if1406", 3}, {"TF1406", 3}, {"If1409", 2}, {"tf1409", 3}};
    for (const Case& c : cases) {
        // One choice in the normal panel refills both hedge boxes, so both counts are checked
        // after it.
        Choose(c.code);
        EXPECT_EQ(Items(Panel().ComboBoxHedge2).size(), c.items) << c.code;
        EXPECT_EQ(Items(Panel().ComboBoxHedge).size(), c.items) << c.code;
    }
    EXPECT_EQ(Items(Panel().ComboBoxHedge2), (std::vector<std::string>{"投机", "保值", "套利"}));
    // An unknown code leaves no contract and says so in the normal panel.
    Panel().Panel1012->Visible = true;
    box->Text = "zz9999";
    Panel().ComboBox1001Exit(box);
    EXPECT_TRUE(TradeBook::Instance().contract.IsNone());
    EXPECT_EQ(Str(Panel().Label1005->Caption), "指定的商品不存在或不可交易。");
}

// The spin turns whatever stands in the price edit, a number or a word, into a number on the tick
// grid, and writes it back with one decimal.
TEST_F(OrderPanels, TickStepsFromNumbersAndWords)
{
    TradeBook::Instance().contract = STKPTR(0, 0, 0);
    Panel().ComboBox1001->Text = "cu1405";
    TXPEdit* edit = Panel().XPEdit1002;
    // 3500.3 goes up to 3500.4 and down to 3500.0, as one tick less is 3500.1 and the grid point
    // below that is 3500.0. A spread word gives ask 1 going up and bid 1 going down, and 0.2 stays
    // because the next step would be 0.
    struct Case {
        const char* from;
        int direction;
        const char* to;
    } cases[] = {{"对手价", 1, "3500.0"}, {"对手价", -1, "3498.0"}, {"3500.3", 1, "3500.4"},
                 {"3500.3", -1, "3500.0"}, {"0.2", -1, "0.2"},    {"最新价", 1, "3499.2"}};
    for (const Case& c : cases) {
        edit->Text = c.from;
        Panel().XPUpDown1003ChangingEx(nullptr, c.direction);
        EXPECT_EQ(Str(edit->Text), c.to) << Readable(c.from) << " " << c.direction;
    }
    // The last price at 0 steps from the previous close.
    MarketTable[0]->reals[0].last = 0;
    edit->Text = "最新价";
    Panel().XPUpDown1003ChangingEx(nullptr, -1);
    EXPECT_EQ(Str(edit->Text), "3489.8");
    // A market order takes no steps.
    Panel().ComboBox1005->ItemIndex = 1;
    edit->Text = "3500.0";
    Panel().XPUpDown1003ChangingEx(nullptr, 1);
    EXPECT_EQ(Str(edit->Text), "3500.0");
    // The keyboard panel's spin steps its own edit.
    Panel().ComboBox1->Text = "cu1405";
    // The order type box of the normal panel still stands on the market order here, and the
    // keyboard panel steps all the same: that box doesn't hold back the other panel's spin.
    Panel().XPEdit2->Text = "3500.0";
    Panel().XPUpDown3ChangingEx(nullptr, 1);
    EXPECT_EQ(Str(Panel().XPEdit2->Text), "3500.2");
}

// Has two parts on the same panel: how often the openable volume may be asked for, then which
// volume is proposed for an order.
TEST_F(OrderPanels, OpenableQueryIntervalAndDefaultCloseVolume)
{
    // The interval is in milliseconds; the message below shows 10000000 as 10000 seconds.
    Panel().QueryInterval = 10000000;  // far longer than the test
    Panel().XPEdit1002->Text = "对手价";
    Panel().ComboBox1001->Text = "cu1405";
    Panel().XPButton1026Click(Panel().XPButton1026);
    Panel().XPButton1026Click(Panel().XPButton1026);
    // Two clicks leave one query, as the second falls within the interval and just sets the label.
    // The word 对手价 was turned into ask 1, 3500.0, before the call, so the library is given a
    // number and never the word.
    EXPECT_EQ(queries, std::vector<std::string>{"cu1405 SHFE 3500.0 0 0 1"});
    EXPECT_EQ(Str(Panel().Label1005->Caption), "两次查询之间应间隔 10000 秒。");
    // Another contract is asked at once; with no price it is refused.
    Panel().ComboBox1001->Text = "IF1405";
    // The interval does not hold for a different contract. The word is still in the edit, but
    // there is no quote for IF1405 to take a price from, so the label asks for one and no query is
    // recorded.
    Panel().XPButton1026Click(Panel().XPButton1026);
    EXPECT_EQ(Str(Panel().Label1005->Caption), "请填入正确的价格。");
    Panel().XPEdit1002->Text = "3600";
    Panel().ComboBox1001->Text = "if1406";
    Panel().XPButton1026Click(Panel().XPButton1026);
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[1], "if1406 CFFEX 3600.0 0 0 1");
    // A query without a sender is never held back.
    Panel().QueryOpenableVolume(nullptr, '1');
    EXPECT_EQ(queries.size(), 3u);

    // Closing volumes in the normal panel: DefCloseVol 2 caps 5 to 2, keeps
    // 1, and is the fallback without a position.
    Panel().ComboBox1001->Text = "cu1405";
    Panel().ComboBox1002->ItemIndex = 2;
    // The proposed closing volume is the smaller of the closable volume and the contract's
    // default: 5 becomes 2 and 1 stays 1. With no position there is nothing to compare with and
    // the default 2 is used.
    struct Case {
        int32_t closable;  // 0: no position
        const char* volume;
    } cases[] = {{5, "2"}, {1, "1"}, {0, "2"}};
    for (const Case& c : cases) {
        Positions->Clear();
        if (c.closable) {
            InvestorPosition_Lite p{};
            std::snprintf(p.code, sizeof p.code, "cu1405");
            p.direction = '2';
            p.hedge = '1';
            // Closable is the volume held less the frozen part. One more than the wanted number
            // with 1 frozen gives it back: for 5, 6 - 1 = 5. A proposal made from the bare volume
            // would show 2 instead of 1 in the second case.
            p.volume = c.closable + 1;
            p.frozen = 1;
            ASSERT_GE(Positions->Add(p), 0);
        }
        Panel().FillDefaultOrderVolume(2);
        EXPECT_EQ(Str(Panel().XPEdit1001->Text), c.volume) << c.closable;
        // The spin beside the edit must hold the same number, or its next step would start from an
        // old value.
        EXPECT_EQ(Panel().UpDown1001->Position, std::atoi(c.volume));
    }
    // An opening offset proposes DefVol.
    Panel().ComboBox1002->ItemIndex = 0;
    Panel().FillDefaultOrderVolume(2);
    EXPECT_EQ(Str(Panel().XPEdit1001->Text), "3");
}

// Sends once with the reset options off and once with all of them on, and compares what the panel
// shows afterwards. The last part goes through the keyboard panel's six order buttons.
TEST_F(OrderPanels, AfterASendTheResetOptions)
{
    TradeSettings.ExpressOrder = true;
    Panel().ComboBox1001->Text = "cu1405";
    Panel().ComboBox1002->ItemIndex = 2;
    Panel().XPEdit1002->Text = "3500";
    Panel().XPEdit1001->Text = "5";
    TradeSettings.ResetToOpen = false;
    TradeSettings.ResetToNow = false;
    TradeSettings.ResetUI = false;
    // The buttons share one handler and the sender decides the side: XPButton1033 sells and
    // XPButton1032 buys.
    Panel().XPButton1032Click(Panel().XPButton1033);
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(inserts[0].direction, '1');
    EXPECT_EQ(inserts[0].offset, '1');
    EXPECT_EQ(Panel().ComboBox1002->ItemIndex, 2) << "stays on 3.转让";
    EXPECT_EQ(Str(Panel().XPEdit1002->Text), "3500");

    TradeSettings.ResetToOpen = true;
    TradeSettings.ResetToNow = true;
    TradeSettings.ResetUI = true;
    // Word 2 is the last price, which is why the price edit shows 最新价 after the reset. The panel
    // is moved to the positions page first, so that its return to the trade page can be seen.
    Panel().NormalPriceWord = 2;
    Panel().SetTradeState(tsPagePositions);
    inserts.clear();
    Panel().XPButton1032Click(Panel().XPButton1032);
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(Panel().ComboBox1002->ItemIndex, 0);
    // The offset is back on opening, so the volume is now the opening default 3 and no longer the
    // closing default 2.
    EXPECT_EQ(Str(Panel().XPEdit1001->Text), "3") << "DefVol";
    EXPECT_EQ(Str(Panel().XPEdit1002->Text), "最新价");
    EXPECT_EQ(Panel().TradeState(), tsPageTrade);

    // The keyboard panel's buttons by their key numbers.
    TradeSettings.OrderPanelMode = omKeyboard;
    Panel().ComboBox1->Text = "cu1405";
    Panel().XPEdit2->Text = "3500";
    Panel().XPEdit1->Text = "1";
    const struct {
        TXPButton* button;
        char direction, offset;
    } keys[] = {{Panel().XPButton32, '0', '0'}, {Panel().XPButton2, '1', '1'}, {Panel().XPButton35, '1', '1'},
                {Panel().XPButton33, '1', '0'}, {Panel().XPButton34, '0', '1'}, {Panel().XPButton37, '0', '1'}};
    for (const auto& k : keys) {
        inserts.clear();
        // The price is typed again for each button, because the reset options are still on and a
        // send may leave something else in the edit.
        Panel().XPEdit2->Text = "3500";
        // All six buttons run the same handler, which takes side and offset from the sender. Two
        // of them end up as a sell to close and two as a buy to close.
        Panel().XPButton32Click(k.button);
        ASSERT_EQ(inserts.size(), 1u) << Str(k.button->Caption);
        EXPECT_EQ(inserts[0].direction, k.direction) << Str(k.button->Caption);
        // Close today goes as a close: the exchange does not split.
        EXPECT_EQ(inserts[0].offset, k.offset) << Str(k.button->Caption);
    }
}

namespace {

// Pixels of a region whose colour passes the test.
int Count(const wintest::Image& img, int x0, int y0, int x1, int y1, const std::function<bool(COLORREF)>& test)
{
    // The region includes x0 and y0 and leaves out x1 and y1. It is cut off at the right and
    // bottom edge of the image but not at the left and top, so the start must not be negative.
    int n = 0;
    for (int y = y0; y < y1 && y < img.height; ++y)
        for (int x = x0; x < x1 && x < img.width; ++x)
            if (test(img.Colour(x, y))) ++n;
    return n;
}

// The three colour tests are loose on purpose, since smoothed text has many shades between its own
// colour and the background.
bool Reddish(COLORREF c) { return GetRValue(c) > 150 && GetGValue(c) < 110 && GetBValue(c) < 110; }
bool Dark(COLORREF c) { return GetRValue(c) < 60 && GetGValue(c) < 60 && GetBValue(c) < 60; }
// Accepts shades within 30 of RGB(172, 168, 153). Red must also be above blue, which keeps out
// neutral greys: RGB(170, 170, 170) is close enough in each part but fails that last condition.
bool DisabledGrey(COLORREF c)
{
    return std::abs(int(GetRValue(c)) - 172) < 30 && std::abs(int(GetGValue(c)) - 168) < 30 &&
           std::abs(int(GetBValue(c)) - 153) < 30 && GetRValue(c) > GetBValue(c);
}

}  // namespace

// Checks the painting by counting pixels in regions of a grabbed window instead of comparing
// pictures, so the exact shape of the letters does not matter.
TEST_F(OrderPanels, ButtonsDrawThePriceLineAndTheKeyDigits)
{
    host->form->SetBounds(0, 0, 900, 400);
    host->form->Show();
    Panel().Panel1012->SetBounds(0, 0, 400, 120);
    Panel().Panel1012->Visible = true;
    TXPButton* buy = Panel().XPButton1032;
    buy->SetBounds(0, 0, 80, 70);
    // The button takes the price it paints from its Hint, with a "^" in front of the text.
    buy->Hint = "^3500.0";
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(buy->GetHandle(), &img));
    // The rule lies at 5/14 of the button's height plus 2: 70 x 5 / 14 + 2 = 27. It begins at x =
    // 2, and the pixel at x = 1 has to differ. The price is looked for above it and the caption
    // below it, each with a margin that leaves the rule out.
    const int rule = 70 * 5 / 14 + 2;
    EXPECT_EQ(img.Colour(40, rule), RGB(128, 128, 128));
    EXPECT_EQ(img.Colour(2, rule), RGB(128, 128, 128));
    EXPECT_NE(img.Colour(1, rule), RGB(128, 128, 128));
    EXPECT_GT(Count(img, 0, 0, 80, rule - 2, Reddish), 10) << "the price over the rule";
    EXPECT_GT(Count(img, 0, rule + 4, 80, 70, Reddish), 10) << "the caption under it";
    // An empty hint draws no price.
    buy->Hint = "";
    buy->Invalidate();
    ASSERT_TRUE(wintest::GrabWindow(buy->GetHandle(), &img));
    // Starts 4 pixels in from the edges, so the button's border can't be counted as a leftover of
    // the price.
    EXPECT_EQ(Count(img, 4, 4, 76, rule - 2, Reddish), 0);
    buy->Hint = "^3500.0";
    buy->Enabled = false;
    buy->Invalidate();
    ASSERT_TRUE(wintest::GrabWindow(buy->GetHandle(), &img));
    // A disabled button has no red anywhere, and the price is still there in the grey of disabled
    // text.
    EXPECT_EQ(Count(img, 0, 0, 80, 70, Reddish), 0);
    EXPECT_GT(Count(img, 0, 0, 80, rule - 2, DisabledGrey), 10);

    // The keyboard panel's order buttons carry their key digit at the left.
    TradeSettings.KeyboardOrder = true;
    TXPButton* key = Panel().XPButton33;
    Panel().OwnerDrawPanel1->SetBounds(0, 130, 300, 80);
    key->SetBounds(0, 0, 80, 26);
    ASSERT_TRUE(wintest::GrabWindow(key->GetHandle(), &img));
    // The digit is looked for in columns 3 to 11, at the left edge of the button. Disabling the
    // button turns the same pixels from dark to grey.
    EXPECT_GT(Count(img, 3, 2, 12, 24, Dark), 3) << "the digit 4";
    key->Enabled = false;
    ASSERT_TRUE(wintest::GrabWindow(key->GetHandle(), &img));
    EXPECT_EQ(Count(img, 3, 2, 12, 24, Dark), 0);
    EXPECT_GT(Count(img, 3, 2, 12, 24, DisabledGrey), 3);
    // Outside keyboard mode no digit is drawn.
    TradeSettings.KeyboardOrder = false;
    key->Enabled = true;
    ASSERT_TRUE(wintest::GrabWindow(key->GetHandle(), &img));
    EXPECT_EQ(Count(img, 3, 2, 6, 24, Dark), 0);
}

namespace {

// Has the void* parameter that RunUntil hands to its condition, so the list itself can be passed
// along as the context.
bool Hidden(void* control) { return !static_cast<TControl*>(control)->Visible; }

// The centre of a control in screen coordinates.
POINT ScreenCentre(TWinControl* c)
{
    // GetWindowRect returns screen coordinates. A caller that clicks has to subtract the window's
    // own left and top, as open does in the next test.
    RECT r{};
    GetWindowRect(c->GetHandle(), &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace

// The word list drops down over the buy button. The test makes sure that each way of leaving the
// price edit closes the list, so that a click meant for the button can't choose a word instead and
// change the price.
TEST_F(OrderPanels, PriceWordListGivesWayAndNeverCatchesTheClickOnBuy)
{
    TradeSettings.ExpressOrder = true;
    host->form->SetBounds(0, 0, 900, 400);
    host->form->Show();
    Panel().Panel1012->SetBounds(0, 0, 400, 200);
    Panel().Panel1012->Visible = true;
    TXPEdit* edit = Panel().XPEdit1002;
    TXPListBox* list = Panel().XPListBox1012;
    TXPButton* buy = Panel().XPButton1032;
    TXPEdit* volume = Panel().XPEdit1001;
    // A point of 买入 that the open list covers: where the misplaced click fell.
    RECT listRect{}, buyRect{};
    GetWindowRect(list->GetHandle(), &listRect);
    GetWindowRect(buy->GetHandle(), &buyRect);
    // Ten pixels in and twelve down from the corner of the button. The check that follows makes
    // sure that the list covers this point; if the layout moved, the test would fail there and not
    // pass without testing anything.
    const POINT hit{buyRect.left + 10, buyRect.top + 12};
    ASSERT_TRUE(hit.x >= listRect.left && hit.x < listRect.right && hit.y >= listRect.top && hit.y < listRect.bottom) << "the list lies over 买入";
    const POINT buyOrigin{buyRect.left, buyRect.top};

    // Opens the list as a user does, by a click in the middle of the edit, and tells whether it is
    // visible. The click takes coordinates inside the window, so the edit's screen position is
    // subtracted.
    const auto open = [&] {
        const POINT c = ScreenCentre(edit);
        RECT er{};
        GetWindowRect(edit->GetHandle(), &er);
        wintest::Click(edit->GetHandle(), c.x - er.left, c.y - er.top);
        return bool(list->Visible);
    };
    struct Case {
        const char* what;
        std::function<void()> leave;
    } cases[] = {
        {"typing a price",
         [&] {
             // Selects the whole text first, so the typed digits replace the word and are not
             // added to it.
             SendMessageA(edit->GetHandle(), EM_SETSEL, 0, -1);
             wintest::TypeText(edit->GetHandle(), "3512");
         }},
        {"Esc", [&] { wintest::PressKey(edit->GetHandle(), VK_ESCAPE); }},
        {"Tab", [&] { wintest::PressKey(edit->GetHandle(), VK_TAB); }},
        {"the focus moving away", [&] { volume->SetFocus(); }},
    };
    // Each round puts the word back and opens the list again, so no case profits from a list that
    // the one before had closed.
    for (const Case& c : cases) {
        edit->Text = "对手价";
        ASSERT_TRUE(open()) << c.what;
        c.leave();
        // Lets the messages run for up to 5 seconds, as the list may close while a later message
        // is handled and not within the call that caused it.
        EXPECT_TRUE(wintest::RunUntil(Hidden, list, 5000)) << c.what;
    }
    // A word chosen from the list still lands in the edit.
    ASSERT_TRUE(open());
    // Item 3 of the list is the upper limit, the same place that word has in OrderWordPrice. The
    // list must be hidden as soon as the handler returns, without waiting for messages.
    list->ItemIndex = 3;
    Panel().XPListBox1012Click(list);
    EXPECT_EQ(Str(edit->Text), "涨停价");
    EXPECT_FALSE(list->Visible);

    // The list opened, a price typed, then the click on 买入 where the list
    // was: one buy at the typed price.
    ASSERT_TRUE(open());
    SendMessageA(edit->GetHandle(), EM_SETSEL, 0, -1);
    wintest::TypeText(edit->GetHandle(), "3512");
    inserts.clear();
    // The click uses the point chosen at the start, now relative to the button. One insert at 3512
    // shows that it reached the button and that the typed price was not replaced by a word from
    // the list.
    wintest::Click(buy->GetHandle(), hit.x - buyOrigin.x, hit.y - buyOrigin.y);
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(inserts[0].direction, '0');
    EXPECT_DOUBLE_EQ(inserts[0].price, 3512.0);
    EXPECT_EQ(Str(edit->Text), "3512");
}

// ---- the quick-hand strip, the quick-deal bar and the command strip ----

namespace {

// Reports a fixed account and leaves the other two texts empty. Each output may be null and is
// then skipped.
int GetInvestor880001(char* name, char* account, char* password)
{
    if (name) name[0] = 0;
    if (account) std::snprintf(account, 16, "880001");
    if (password) password[0] = 0;
    return 0;
}

// Fixture for the quick-hand strip. It adds a user folder for the shortcut file, an account
// reported by the library and a working event log, all inside the test's own tree. OrderPanels
// must be set up first, as the panel and the library table come from it.
class QuickHand : public OrderPanels {
protected:
    void SetUp() override
    {
        OrderPanels::SetUp();
        // The user folder is a global setting, so the old one is kept and restored in TearDown.
        savedUser = UserFolder;
        std::filesystem::create_directories(tree.Path("user/880001"));
        SetUserFolder((tree.Path("user") + "/").c_str());
        TraderDll.GetInvestor = GetInvestor880001;
        LoadOptionShortcuts("880001");
        // The day's event log through the stand-in log library.
        std::filesystem::create_directories(tree.Path("bin"));
        // The log library is copied into the tree under the name vmlogger.so, and the library
        // folder is then pointed there. Both must happen before LoadLoggerDll, which fills the
        // function table cleared just above it.
        std::filesystem::copy_file(STANDIN_LOGGER_V1, tree.Path("bin/vmlogger.so"),
                                   std::filesystem::copy_options::overwrite_existing);
        SetLibraryFolder(tree.Path("bin"));
        std::memset(&LoggerDll, 0, sizeof LoggerDll);
        ASSERT_EQ(LoadLoggerDll(), 1);
        ASSERT_TRUE(Panel().TradeLog.Open(tree.Path("log.txt").c_str(), nullptr));
        TradeSettings.OrderPanelMode = omQuickHand;
        // Comes last because the item names are built from the shortcuts loaded above.
        Panel().LoadQuickHandKeys();
    }
    void TearDown() override
    {
        // The log is closed while its folder and the panel still exist; the base fixture destroys
        // the panel.
        Panel().TradeLog.Close();
        SetLibraryFolder("");
        SetUserFolder(savedUser.c_str());
        OrderPanels::TearDown();
    }
    // The same job as the free Items, for the toolkit's own combo box. Inside this fixture's tests
    // it hides the free one.
    std::vector<std::string> Items(TXPComboBox* box)
    {
        std::vector<std::string> items;
        for (int i = 0; i < box->Items->Count; ++i) items.push_back(box->Items->Get(i).c_str());
        return items;
    }
    // The key table's slots as OptionShortcut.dat holds them: slot, key, number.
    std::vector<std::string> FileSlots()
    {
        // The file is a row of 8-byte records: the slot in byte 0, the key in byte 1 and a 32-bit
        // number from byte 4; bytes 2 and 3 are passed over. A missing key shows as '-'. Slot 5
        // with key 1 and -2 points reads "5:1:-2".
        const std::string bytes = ReadBytes(tree.Path("user/880001/OptionShortcut.dat"));
        std::vector<std::string> slots;
        for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
            int32_t number = 0;
            std::memcpy(&number, bytes.data() + at + 4, 4);
            slots.push_back(std::to_string(int(uint8_t(bytes[at]))) + ":" + std::string(1, bytes[at + 1] ? bytes[at + 1] : '-') +
                            ":" + std::to_string(number));
        }
        return slots;
    }
    std::vector<std::string> LogLines()
    {
        // Each call returns what was logged since the one before: it closes the log, reads the
        // file, deletes it and opens a new one. A bare call therefore serves to throw away earlier
        // lines. Text after the last line break is not returned.
        Panel().TradeLog.Close();
        std::vector<std::string> lines;
        const std::string text = ReadBytes(tree.Path("log.txt"));
        size_t at = 0;
        for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
        std::filesystem::remove(tree.Path("log.txt"));
        EXPECT_TRUE(Panel().TradeLog.Open(tree.Path("log.txt").c_str(), nullptr));
        return lines;
    }
    std::string savedUser;
};

// The strip's names and points come from the user's key table, and changes to the points go back
// to its file at once. The test checks both the controls and the stored records.
TEST_F(QuickHand, TheKeyTableNamesTheItemsAndKeepsThePoints)
{
    TTradePanel& p = Panel();
    EXPECT_EQ(Items(p.XPComboBoxF9), (std::vector<std::string>{"1.买入", "3.卖出"}));
    EXPECT_EQ(Items(p.XPComboBoxF10), (std::vector<std::string>{"1.订立", "2.转今", "3.转让"}));
    EXPECT_EQ(Str(p.LabelF57->Caption) + Str(p.LabelF58->Caption) + Str(p.LabelF60->Caption) + Str(p.LabelF59->Caption),
              "1234");
    // A slot without a key shows the bare word.
    ASSERT_TRUE(SetOptionShortcut("880001", 0, 0, 0));
    // The change in the table reaches the box when the keys are loaded again. Key 0 leaves the
    // word without a number in front, and the first item is the chosen one.
    p.LoadQuickHandKeys();
    EXPECT_EQ(Items(p.XPComboBoxF9), (std::vector<std::string>{"买入", "3.卖出"}));
    EXPECT_EQ(p.XPComboBoxF9->ItemIndex, 0);

    // The points spin goes below 0 into both slots of its row, at once in the file.
    p.XPUpDownF14ChangingEx(p.XPUpDownF14, -1);
    p.XPUpDownF14ChangingEx(p.XPUpDownF14, -1);
    EXPECT_EQ(Str(p.XPEditF20->Text), "-2");
    // The same handler serves all the spins, and the sender picks the row. XPUpDownF14 writes
    // slots 5 and 7, XPUpDownF15 slots 6 and 8, so one row at -2 and the other at 1 shows that
    // they are kept apart.
    p.XPUpDownF14ChangingEx(p.XPUpDownF15, +1);
    const std::vector<std::string> stored = FileSlots();
    for (const char* slot : {"5:1:-2", "7:3:-2", "6:2:1", "8:4:1"})
        EXPECT_NE(std::find(stored.begin(), stored.end(), slot), stored.end()) << slot;
    // A double-click on its label zeroes the row and keeps the keys.
    p.LabelF83DblClick();
    EXPECT_EQ(Str(p.XPEditF20->Text), "0");
    const std::vector<std::string> zeroed = FileSlots();
    for (const char* slot : {"5:1:0", "7:3:0", "6:2:1"})
        EXPECT_NE(std::find(zeroed.begin(), zeroed.end(), slot), zeroed.end()) << slot;
    // The volume stops at 1.
    p.XPEditF19->Text = "2";
    // Three steps down from 2 would reach -1. The volume holds at 1, unlike the points, which may
    // go below 0.
    for (int i = 0; i < 3; ++i) p.XPUpDownF14ChangingEx(p.XPUpDownF13, -1);
    EXPECT_EQ(Str(p.XPEditF19->Text), "1");
}

// The strip sends without asking and has its own rules, which differ from the normal panel's in
// the offset, the refusal text and the logging.
TEST_F(QuickHand, SendingGoesStraightToTheLibraryWithThePanelsFields)
{
    TTradePanel& p = Panel();
    TradeSettings.ResetToOpen = false;
    p.XPComboBoxF1->Text = "CU1405";
    p.XPComboBoxF9->ItemIndex = 1;
    p.XPEditF19->Text = "2";
    p.XPPriceEditF7->Text = "3500.2";
    // Empties the log, so the line count below covers these sends alone.
    LogLines();
    // Item 1, 转今, reaches the library as '3'. The normal panel turned the same offset into '1' for
    // this market, while the strip passes on what the user chose.
    struct Case {
        int offsetItem;
        char offset;
    } cases[] = {{0, '0'}, {1, '3'}, {2, '1'}};
    for (const Case& c : cases) {
        p.XPComboBoxF10->ItemIndex = c.offsetItem;
        inserts.clear();
        p.XPButtonF53Click();
        ASSERT_EQ(inserts.size(), 1u);
        EXPECT_EQ(inserts[0].offset, c.offset);
        EXPECT_EQ(inserts[0].direction, '1');
        EXPECT_EQ(inserts[0].priceType, '2');
        EXPECT_EQ(inserts[0].volume, 2);
        EXPECT_DOUBLE_EQ(inserts[0].price, 3500.2);
    }
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], "3011|cu1405|1|3|1|3500.200|2|手动");
    EXPECT_EQ(lines[3], "3012|0||1");
    EXPECT_TRUE(boxes.empty());

    // Refused before the library: a price of 0, off the tick, a volume of 0.
    struct Refusal {
        // All four cases give the same message, also for a volume of 0, so the text alone doesn't
        // tell which field was wrong.
        const char* price;
        const char* volume;
    } refusals[] = {{"", "2"}, {"0", "2"}, {"3500.3", "2"}, {"3500.2", "0"}};
    for (const Refusal& r : refusals) {
        p.XPPriceEditF7->Text = r.price;
        p.XPEditF19->Text = r.volume;
        inserts.clear();
        boxes.clear();
        p.XPButtonF53Click();
        EXPECT_TRUE(inserts.empty()) << r.price << "/" << r.volume;
        EXPECT_EQ(boxes, (std::vector<std::string>{"下单出错|请填入正确的价格。"})) << r.price;
    }
    // No contract code: nothing, no message.
    boxes.clear();
    p.XPComboBoxF1->Text = "cu";
    p.XPButtonF53Click();
    EXPECT_TRUE(boxes.empty());
    // The log was last emptied after the accepted sends, so this also shows that the orders
    // refused by the strip itself wrote no line.
    EXPECT_TRUE(LogLines().empty());

    // The library's refusal: its text, and the offset still resets.
    TradeSettings.ResetToOpen = true;
    p.XPComboBoxF1->Text = "cu1405";
    p.XPPriceEditF7->Text = "3500.2";
    p.XPEditF19->Text = "1";
    refusal = "资金不足";
    p.XPButtonF53Click();
    EXPECT_EQ(boxes, (std::vector<std::string>{"下单出错|Server message:资金不足"}));
    EXPECT_EQ(p.XPComboBoxF10->ItemIndex, 0);
}

// The strip's price spin follows the same grid rules as the other panels, but takes its tick and
// quote from the order contract in the trade book. With none chosen it leaves the text alone.
TEST_F(QuickHand, ThePriceSpinStepsOnTheTick)
{
    TTradePanel& p = Panel();
    p.XPPriceEditF7->Text = "3500.3";
    // No order contract: nothing moves.
    p.XPUpDownF12ChangingEx(nullptr, +1);
    EXPECT_EQ(Str(p.XPPriceEditF7->Text), "3500.3");
    TradeBook::Instance().contract = STKPTR(0, 0, 0);
    p.XPUpDownF12ChangingEx(nullptr, +1);
    EXPECT_EQ(Str(p.XPPriceEditF7->Text), "3500.4");
    p.XPPriceEditF7->Text = "3500.3";
    p.XPUpDownF12ChangingEx(nullptr, -1);
    EXPECT_EQ(Str(p.XPPriceEditF7->Text), "3500.0");
    p.XPPriceEditF7->Text = "0.2";
    p.XPUpDownF12ChangingEx(nullptr, -1);
    EXPECT_EQ(Str(p.XPPriceEditF7->Text), "0.2");
    // An empty edit starts from the last price (3499.0).
    p.XPPriceEditF7->Text = "";
    p.XPUpDownF12ChangingEx(nullptr, +1);
    EXPECT_EQ(Str(p.XPPriceEditF7->Text), "3499.2");
}

// The quick-deal bar is a second set of controls for the same order. Volume and price are carried
// over in both directions, and a bar button sends with the panel's values.
TEST_F(QuickHand, TheQuickDealBarMirrorsThePanelAndItsButtonsSend)
{
    TTradePanel& p = Panel();
    TradeSettings.OrderPanelMode = omNormal;
    TradeSettings.ExpressOrder = true;
    p.ComboBox1001->Text = "cu1405";
    // Bar to panel, and panel to bar, each without running the other's handler.
    p.Panel22->Visible = true;
    // Panel22 serves as a marker: the panel's own change handler would hide it, so finding it
    // visible after the change shows that the copied value did not set that handler off.
    p.XPEdit12->Text = "7";
    EXPECT_EQ(Str(p.XPEdit1001->Text), "7");
    EXPECT_TRUE(p.Panel22->Visible) << "the panel's own change handler ran";
    p.XPEdit1001->Text = "9";
    EXPECT_EQ(Str(p.XPEdit12->Text), "9");
    p.XPPriceEdit2->Text = "3500.4";
    EXPECT_EQ(Str(p.XPEdit1002->Text), "3500.4");

    // A bar button while the trade panel is hidden sends, then shows it.
    bool shown = false;
    int toggles = 0;
    // The two hooks act as a main window that shows or hides the trade panel. The count catches a
    // second toggle, which would hide a panel already in view.
    p.Hooks.panelShown = [&] { return shown; };
    p.Hooks.togglePanel = [&] {
        ++toggles;
        shown = !shown;
    };
    p.XPComboBox8->Text = "cu1405";
    inserts.clear();
    p.XPButton42Click(p.XPButton47);
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(inserts[0].direction, '1');
    EXPECT_EQ(inserts[0].offset, '1');
    // The 9 was typed into the panel's edit above and carried over to the bar. XPButton47 is a
    // sell to close, XPButton42 a buy to open.
    EXPECT_EQ(inserts[0].volume, 9);
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(shown);
    // Shown already: no toggle.
    p.XPButton42Click(p.XPButton42);
    // inserts was not cleared after the first click, so the second order is at place 1.
    EXPECT_EQ(inserts.size(), 2u);
    EXPECT_EQ(inserts[1].direction, '0');
    EXPECT_EQ(inserts[1].offset, '0');
    EXPECT_EQ(toggles, 1);
}

// Looks at single pixels of the arrow button and at bands of the strip on which the investor's
// name is written downwards.
TEST_F(QuickHand, TheChevronAndTheInvestorsNameArePainted)
{
    TTradePanel& p = Panel();
    host->form->SetBounds(0, 0, 600, 300);
    host->form->Show();
    p.PanelCmdBtn->SetBounds(0, 0, 40, 120);
    p.PanelCmdBtn->Visible = true;
    p.XPButton48->SetBounds(0, 0, 24, 22);
    p.XPButton48->Visible = true;
    const COLORREF light = RGB(192, 192, 192), mid = RGB(128, 128, 128), black = RGB(0, 0, 0),
                   pale = RGB(216, 216, 216);
    // Places are counted from the button's centre, (12, 11) for a size of 24 by 22. Tag 1 turns
    // the arrow around by changing the sign of dx alone: the pale dot at (2, -4) is read at (14,
    // 7) for tag 0 and at (10, 7) for tag 1.
    struct Dot {
        int dx, dy;
        COLORREF colour;
    } const dots[] = {{-2, -1, light}, {-1, 0, black}, {-1, -2, light}, {0, -2, black}, {0, 0, mid},
                      {1, 2, black},   {1, -4, light}, {2, -4, pale},   {2, 2, mid}};
    for (int tag : {0, 1}) {
        p.XPButton48->Tag = tag;
        p.XPButton48->Invalidate();
        wintest::Image img;
        ASSERT_TRUE(wintest::GrabWindow(p.XPButton48->GetHandle(), &img));
        const int c = 12, m = 11, sign = tag ? -1 : 1;
        for (const Dot& d : dots)
            EXPECT_EQ(img.Colour(c + sign * d.dx, m + d.dy), d.colour) << tag << " " << d.dx << "," << d.dy;
    }

    // A four-byte name: first character, an empty row, the second.
    auto inked = [](const wintest::Image& img, int top) {
        // Counts the pixels that are not white in a band of 14 rows, the height of one character.
        int n = 0;
        for (int y = top; y < top + 14; ++y)
            for (int x = 0; x < img.width; ++x) n += img.Colour(x, y) != RGB(255, 255, 255);
        return n;
    };
    p.Label14->Caption = "张三";
    // The strip's own buttons out of the way.
    for (int i = 0; i < p.PanelCmdBtn->ControlCount(); ++i) p.PanelCmdBtn->Controls(i)->Visible = false;
    p.PanelCmdBtn->Invalidate();
    wintest::Image strip;
    ASSERT_TRUE(wintest::GrabWindow(p.PanelCmdBtn->GetHandle(), &strip));
    // The name ends 18 pixels above the bottom, at 120 - 18 = 102, and fills three rows of 14
    // upwards from there. The characters are at 60 to 73 and 88 to 101; the row between them and
    // the one above the first stay white.
    const int bottom = 120 - 18;
    EXPECT_GT(inked(strip, bottom - 42), 0);
    EXPECT_EQ(inked(strip, bottom - 28), 0);
    EXPECT_GT(inked(strip, bottom - 14), 0);
    EXPECT_EQ(inked(strip, bottom - 56), 0);

    // Two bytes of one character and the terminator that strncopy adds.
    char row[3];
    for (auto [position, text] : {std::pair{0, "张"}, std::pair{2, " "}, std::pair{4, "三"}}) {
        // The last argument is a byte position in a name laid out over three characters. A
        // two-character name is spread out, so position 2 gives a blank and position 4 its second
        // character. A name of three characters has its third one at position 4.
        TTradePanel::strncopy(row, "张三", 2, position);
        EXPECT_STREQ(row, text) << position;
    }
    TTradePanel::strncopy(row, "张三丰", 2, 4);
    EXPECT_STREQ(row, "丰");
}

}  // namespace
