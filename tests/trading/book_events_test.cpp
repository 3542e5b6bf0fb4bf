// The book's events through the real stand-in trading library: order and
// fill returns merged into the stored orders, trade offsets as the book keeps
// them, the refresh chain of the login and of the refresh requests with
// their failures, the maximum-volume chain, refusals, the deal sound and the
// book-changed posts. The exchange's control pushes the returns.
#include "dispatch_fixture.h"

#include "platform/files/path.h"
#include "platform/system/sound.h"
#include "trading/trader_exports.h"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <string>
#include <vector>

using namespace testing_support;
using namespace dispatch_fixture;

namespace {

struct CountingSink : SoundSink {
    std::mutex lock;
    int played = 0;
    void PlaySamples(const WaveFormat&, const std::string&) override
    {
        std::lock_guard<std::mutex> guard(lock);
        ++played;
    }
    void PlayTone(DWORD, DWORD) override {}
    int Played()
    {
        std::lock_guard<std::mutex> guard(lock);
        return played;
    }
};

std::string Le(uint32_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
    return s;
}

std::string Wave()
{
    const std::string data(64, '\x10');
    const std::string fmt = Le(1, 2) + Le(1, 2) + Le(8000, 4) + Le(8000, 4) + Le(1, 2) + Le(8, 2);
    const std::string body = "WAVE" + std::string("fmt ") + Le(16, 4) + fmt + "data" + Le(uint32_t(data.size()), 4) + data;
    return "RIFF" + Le(uint32_t(body.size()), 4) + body;
}

class BookEvents : public Dispatch {
protected:
    void LogIn(const std::string& clock = "") { LogInMapped(commodity, financial, clock); }
    // Has the exchange push a record and waits until the panel handled it.
    void Push(const std::string& kind, const std::string& fields)
    {
        const size_t before = handled.size();
        ASSERT_TRUE(exchange.Control("push " + std::string(kAccount) + " " + kind + " " + fields));
        ASSERT_TRUE(WaitFor([&] { return handled.size() > before && AllHandled(PostedCodes(Journal())); }))
            << Readable(Journal().substr(Journal().size() > 600 ? Journal().size() - 600 : 0));
    }
    std::string OrderFields(const std::string& ref, int volume, int traded, const std::string& more = "")
    {
        return "ref=" + ref + " code=" + commodity + " exchange=SHFE direction=0 offset=0 hedge=1 price=100 sysId=S" +
               ref + " insertTime=09:30:00 status=1 request=3 volume=" + std::to_string(volume) +
               " traded=" + std::to_string(traded) + " " + more;
    }
    // The book-changed posts reach the count and go no further once every
    // event was handled.
    bool BookChangedPostsReach(int count)
    {
        return WaitFor([&] { return bookChangedPosts >= count; }) && Quiet() && bookChangedPosts == count;
    }
    int Traded(const char* ref)
    {
        const int32_t i = TradeBook::Instance().FindOrder(ref);
        return i < 0 ? -1 : TradeBook::Instance().orders.GetData()[i].traded;
    }
    // Ends the trading system and logs in again with the exchange refusing
    // one list: the login ends with the text in the status line.
    std::string LoginFailingAt(const std::string& call, const std::string& text)
    {
        Panel().OnTradeCloseClick(nullptr);
        EXPECT_TRUE(exchange.Control("fail " + call + " " + text));
        PressLogin();
        EXPECT_FALSE(Walk());
        return Text(Panel().Label10->Caption);
    }

    std::string commodity, financial;
};

}  // namespace

TEST_F(BookEvents, OrderReturnsAndFillReportsKeepTheNewestStateOfEachOrder)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    TradeBook& book = TradeBook::Instance();
    const int posts = bookChangedPosts;
    Push("order", OrderFields("901", 10, 5));
    ASSERT_EQ(Traded("901"), 5);
    // An older full return (3 of 10) leaves the stored 5.
    Push("order", OrderFields("901", 10, 3));
    EXPECT_EQ(Traded("901"), 5);
    // One change posted by each return.
    EXPECT_TRUE(BookChangedPostsReach(posts + 2));

    // Fill reports of 2 lots with 3 left: for 5 traded (untraded 5 = 2 + 3)
    // and for 3 traded (fills were missed) both end at 7; for 7 traded the
    // report is older and changes nothing, but its trade is still kept.
    Push("order", OrderFields("902", 10, 5));
    Push("order", OrderFields("903", 10, 3));
    Push("order", OrderFields("904", 10, 7));
    const int32_t tradesBefore = book.trades.GetCount();
    for (const char* ref : {"902", "903", "904"})
        Push("order", "ref=" + std::string(ref) + " code=" + commodity +
                          " exchange=SHFE direction=0 offset=0 hedge=1 price=101 volume=0 traded=2 left=3 status=1 "
                          "request=3 tradeId=F" + ref + " sysId=S" + ref);
    EXPECT_EQ(Traded("902"), 7);
    EXPECT_EQ(Traded("903"), 7);
    EXPECT_EQ(Traded("904"), 7);
    ASSERT_EQ(book.trades.GetCount(), tradesBefore + 3);
    for (int32_t i = tradesBefore; i < book.trades.GetCount(); ++i) {
        EXPECT_EQ(book.trades.GetData()[i].volume, 2);
        EXPECT_EQ(book.trades.GetData()[i].price, 101);
    }
    EXPECT_EQ(std::string(book.trades.GetData()[tradesBefore].tradeId), "F902");
    // The orders list shows each order once.
    EXPECT_EQ(Panel().XPListView1->Items->GetCount(), book.orders.GetCount());

    // The trades built from the reports never went back to the library: every
    // record it handed out came back once, none unknown.
    ASSERT_TRUE(Quiet());
    const std::string journal = Journal();
    EXPECT_EQ(journal.find("TraderDllFree(unknown)"), std::string::npos);
    const size_t last = journal.rfind("TraderDllFree(record) outstanding ");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(journal.substr(last, journal.find('\n', last) - last), "TraderDllFree(record) outstanding 0");
}

TEST_F(BookEvents, TradeOffsetsAreKeptAsTheExchangeClosesThem)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    TradeBook& book = TradeBook::Instance();
    struct Case {
        std::string code;
        char offset, kept;
    };
    const std::vector<Case> cases = {
        {commodity, '4', '1'}, {commodity, '2', '1'}, {commodity, '3', '3'}, {financial, '3', '1'}, {financial, '0', '0'}};
    for (size_t k = 0; k < cases.size(); ++k) {
        const int posts = bookChangedPosts;
        Push("trade", "tradeId=T" + std::to_string(k) + " ref=95" + std::to_string(k) + " code=" + cases[k].code +
                          " direction=1 offset=" + std::string(1, cases[k].offset) +
                          " hedge=1 price=100 volume=1 time=10:00:0" + std::to_string(k));
        ASSERT_GT(book.trades.GetCount(), 0);
        const Trade_Lite& t = book.trades.GetData()[book.trades.GetCount() - 1];
        EXPECT_EQ(std::string(t.tradeId), "T" + std::to_string(k));
        EXPECT_EQ(t.offset, cases[k].kept) << k;
        EXPECT_TRUE(BookChangedPostsReach(posts + 1)) << k;
    }
}

TEST_F(BookEvents, TheRefreshChainWalksTheLoginAndFailuresEndItOrShowABox)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    // The login asked orders, then trades, then positions, then the banks.
    {
        const std::vector<std::string> lines = Lines(Journal());
        int at = LineOf(lines, "QueryContract()");
        for (const char* step : {"QueryOrder(1)", "QueryTrade(null, null, 1)", "QueryInvestorPosition(1)", "QueryBank()"}) {
            const int next = LineOf(lines, step, at);
            EXPECT_GT(next, at) << step;
            if (next > at) at = next;
        }
        EXPECT_EQ(Panel().TradeState(), 12);
    }

    // Outside the login: refresh all goes orders, trades, positions again.
    const size_t journalLines = Lines(Journal()).size();
    const int posts = bookChangedPosts;
    Panel().XPButton4Click();
    ASSERT_TRUE(WaitFor([&] { return Panel().XPButton4->Tag == 0 && AllHandled(PostedCodes(Journal())); }));
    {
        const std::vector<std::string> lines = Lines(Journal());
        int at = int(journalLines) - 1;
        for (const char* step : {"QueryOrder(0)", "QueryTrade(null, null, 0)", "QueryInvestorPosition(0)"}) {
            const int next = LineOf(lines, step, at);
            EXPECT_GT(next, at) << step;
            if (next > at) at = next;
        }
    }
    // The ends of the orders and of the positions posted the book's change.
    EXPECT_TRUE(BookChangedPostsReach(posts + 2));
    EXPECT_TRUE(boxes.empty());

    // A refused list outside the login: a box, none on the list's own page.
    struct Case {
        const char* call;
        int32_t page;
        const char* text;
    };
    for (const Case& c : {Case{"orders", tsPageOrders, "委托查询出错"}, Case{"trades", tsPageTrades, "成交查询出错"},
                          Case{"positions", tsPagePositions, "持仓查询出错"}}) {
        for (const int32_t state : {int32_t(tsPageTrade), c.page}) {
            boxes.clear();
            Panel().SetTradeState(state);
            ASSERT_TRUE(exchange.Control(std::string("fail ") + c.call + " " + c.text));
            Panel().XPButton4Click();
            ASSERT_TRUE(WaitFor([&] { return Panel().XPButton4->Tag == 0 && AllHandled(PostedCodes(Journal())); }));
            if (state == c.page)
                EXPECT_TRUE(boxes.empty()) << c.call;
            else
                EXPECT_EQ(boxes, std::vector<std::string>{std::string("提示|") + c.text}) << c.call;
            EXPECT_EQ(Panel().TradeState(), state);
        }
    }
    Panel().SetTradeState(tsPageTrade);

    // In the login's steps 3 to 5 a refused list ends the login with its text.
    EXPECT_EQ(LoginFailingAt("orders", "委托查询出错"), "委托查询出错");
    EXPECT_EQ(LoginFailingAt("trades", "成交查询出错"), "成交查询出错");
    EXPECT_EQ(LoginFailingAt("positions", "持仓查询出错"), "持仓查询出错");
}

TEST_F(BookEvents, TheOpenableVolumeAnswersChainToTheSellSideAndTheFunds)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    TradeSettings.OrderPanelMode = omNormal;
    TradeSettings.OrderHedgeFlag = '1';
    Panel().ComboBox1001->Text = commodity.c_str();
    if (Panel().ComboBox1002->Items->GetCount() == 0)
        for (const char* item : {"订立", "转今", "转让", "订立2", "订立3"}) Panel().ComboBox1002->Items->Add(item);
    Panel().ComboBox1002->ItemIndex = 0;
    Panel().XPEdit1002->Text = "100";
    Panel().QueryOpenableVolume(nullptr, '0');
    ASSERT_TRUE(WaitFor([&] { return Text(Panel().Label1005->Caption).find("资金:") != std::string::npos; }))
        << Readable(Text(Panel().Label1005->Caption));
    const std::string hint = Text(Panel().Label1005->Caption);
    EXPECT_TRUE(std::regex_match(hint, std::regex("可买开: [0-9]+ 可卖开: [0-9]+ 资金: [0-9]+\\.[0-9]{2}"))) << Readable(hint);
    EXPECT_EQ(Panel().Label1005->Font->Color, clBlue);
    const std::vector<std::string> lines = Lines(Journal());
    const int buy = LineOf(lines, "QueryMaxOrderVolume(\"" + commodity + "\", \"SHFE\", 100, '0', '0', '1') = 0");
    const int sell = LineOf(lines, "QueryMaxOrderVolume(\"" + commodity + "\", \"SHFE\", 100, '1', '0', '1') = 0", buy);
    const int funds = LineOf(lines, "QueryTradingAccount(", sell);
    EXPECT_GE(buy, 0);
    EXPECT_GT(sell, buy);
    EXPECT_GT(funds, sell);
    EXPECT_NE(lines[size_t(std::max(funds, 0))].find(", 1) = 0"), std::string::npos);
}

TEST_F(BookEvents, RefusedOrdersAndCancelsAreLoggedAndShown)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    const std::string help =
        "\r\n\r\n\r\n解决方法：\r\n1. 如持仓数量显示不正确，请在持仓列表中点击鼠标右键，选择“刷新”；\r\n2. "
        "对于上海期货交易所商品，今仓请使用“转今”，昨仓请使用“转让”；\r\n3. 登录交易时，电信用户请选择电信站点，"
        "联通用户请选择联通站点。";
    struct Case {
        std::string text;
        bool helped;
    };
    for (const Case& c : {Case{"报单失败:超过可平数量", true}, Case{"报单失败:大于可转让数量", true},
                          Case{"报单失败:价格超出涨跌停", false}}) {
        boxes.clear();
        Push("refusal", c.text);
        EXPECT_EQ(boxes, std::vector<std::string>{"错误|" + c.text + (c.helped ? help : "")}) << Readable(c.text);
        EXPECT_NE(TradeLogText().find("3012|1|||" + c.text + "\n"), std::string::npos) << Readable(c.text);
    }
    // The library's text is cut before the server's own message.
    boxes.clear();
    Push("refusal", "报单失败 Server message: raw");
    EXPECT_EQ(boxes, std::vector<std::string>{"错误|报单失败 "});

    // A cancel the exchange refuses: logged with its text, shown.
    boxes.clear();
    CVemoOrderField unknown{};
    std::strcpy(unknown.ref, "777777");
    ASSERT_EQ(TraderDll.OrderAction(&unknown, ""), 0);
    ASSERT_TRUE(WaitFor([&] { return !boxes.empty(); }));
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_EQ(boxes[0].rfind("错误|", 0), 0u);
    const std::string error = boxes[0].substr(std::string("错误|").size());
    EXPECT_FALSE(error.empty());
    EXPECT_NE(TradeLogText().find("3014|1||" + error + "\n"), std::string::npos) << Readable(TradeLogText());
}

TEST_F(BookEvents, AManualOrderGoesToTheExchangeIsLoggedAndComesBackIntoTheBook)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_TRUE(exchange.Control("open SHFE"));
    TradeSettings.ExpressOrder = true;
    // One lot at the market: the exchange fills it at once.
    Panel().ComboBox1001->Text = commodity.c_str();
    Panel().XPEdit1001->Text = "1";
    Panel().ComboBox1005->ItemIndex = 1;
    size_t from = Lines(Journal()).size();
    size_t logged = TradeLogText().size();
    ASSERT_TRUE(Panel().SendManualOrder(1, '0', 0))
        << Readable(Text(Panel().Label1005->Caption)) << (boxes.empty() ? std::string() : Readable(boxes.back()));
    std::vector<std::string> calls = JournalFrom(from);
    ASSERT_EQ(Count(calls, "OrderInsert(\"" + commodity + "\", \"SHFE\", 0, 1, '0', '0', '1', '1', ref, "), 1)
        << Readable(Journal().substr(Journal().size() - 400));
    std::string ref;
    for (const std::string& l : calls)
        if (l.rfind("OrderInsert(", 0) == 0) ref = l.substr(l.rfind(" = 0 ") + 5);
    ASSERT_FALSE(ref.empty());
    const std::string log = TradeLogText().substr(logged);
    EXPECT_EQ(log.rfind("3011|" + commodity + "|0|0|1|", 0), 0u) << Readable(log);
    EXPECT_NE(log.find("\n3012|0||" + ref + "\n"), std::string::npos) << Readable(log);
    // The exchange's returns put it into the book, filled, with its trade.
    ASSERT_TRUE(WaitFor([&] { return Traded(ref.c_str()) == 1; })) << Readable(Journal().substr(Journal().size() - 400));
    ASSERT_TRUE(Quiet());
    const CVemoOrderField& order = TradeBook::Instance().orders.GetData()[TradeBook::Instance().FindOrder(ref.c_str())];
    EXPECT_EQ(order.direction, '0');
    EXPECT_EQ(order.volume, 1);
    EXPECT_STREQ(order.code, commodity.c_str());
    EXPECT_GE(TradeBook::Instance().trades.GetCount(), 1);
    EXPECT_TRUE(boxes.empty()) << Readable(boxes.empty() ? "" : boxes[0]);

    // Refused by the exchange: the call does not wait for the answer, so the
    // order went; the refusal that follows is shown, logged, and nothing is kept.
    ASSERT_TRUE(exchange.Control("fail insert 资金不足"));
    const int32_t orders = TradeBook::Instance().orders.GetCount();
    from = Lines(Journal()).size();
    logged = TradeLogText().size();
    EXPECT_TRUE(Panel().SendManualOrder(1, '0', 0));
    EXPECT_EQ(Count(JournalFrom(from), "OrderInsert("), 1);
    ASSERT_TRUE(Quiet());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("错误|", 0), 0u) << Readable(boxes[0]);
    EXPECT_NE(boxes[0].find("资金不足"), std::string::npos) << Readable(boxes[0]);
    EXPECT_NE(TradeLogText().find("3012|1||", logged), std::string::npos) << Readable(TradeLogText().substr(logged));
    EXPECT_EQ(TradeBook::Instance().orders.GetCount(), orders);

    // An exchange the pushes said closed: refused at once with the words
    // that let the panel offer to keep the order for the opening.
    ASSERT_TRUE(exchange.Control("close SHFE"));
    ASSERT_TRUE(WaitFor([&] { return TradeLogText().find("3016|2|SHFE\n") != std::string::npos; }));
    boxes.clear();
    EXPECT_FALSE(Panel().SendManualOrder(1, '0', 0));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("下单出错|不是交易时间", 0), 0u) << Readable(boxes[0]);
}

TEST_F(BookEvents, AnExchangeOpeningSendsItsKeptOrdersAndFiresItsConditionOrders)
{
    // Between the day's close and the night's open every exchange is
    // closed, so the opening is a change the exchange announces.
    ASSERT_NO_FATAL_FAILURE(LogIn("16:30"));
    std::vector<std::string> sent, fired;
    Panel().Hooks.sendPendingOrders = [&](const char* exchangeId) { sent.push_back(exchangeId); };
    Panel().Hooks.triggerOpenConditionOrders = [&](const char* exchangeId) { fired.push_back(exchangeId); };
    const size_t logged = TradeLogText().size();
    ASSERT_TRUE(exchange.Control("open SHFE"));
    ASSERT_TRUE(WaitFor([&] { return !fired.empty(); })) << Readable(Journal().substr(Journal().size() - 400));
    ASSERT_TRUE(Quiet());
    EXPECT_EQ(sent, std::vector<std::string>{"SHFE"});
    EXPECT_EQ(fired, std::vector<std::string>{"SHFE"});
    EXPECT_NE(TradeLogText().find("3016|1|SHFE\n", logged), std::string::npos) << Readable(TradeLogText().substr(logged));
    // Its close is logged and fires nothing.
    ASSERT_TRUE(exchange.Control("close SHFE"));
    ASSERT_TRUE(WaitFor([&] { return TradeLogText().find("3016|2|SHFE\n", logged) != std::string::npos; }))
        << Readable(TradeLogText().substr(logged));
    ASSERT_TRUE(Quiet());
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(BookEvents, AFillPlaysTheDealSoundOnceWhenItIsOn)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    auto sink = std::make_shared<CountingSink>();
    SetSoundSink(sink);
    WriteBytes(NativePath(tree.Path("bin") + "/成交.wav"), Wave());
    TradeSettings.PlayDealSound = true;
    Push("trade", "tradeId=S1 ref=961 code=" + commodity + " direction=0 offset=0 hedge=1 price=100 volume=1 time=10:00:00");
    EXPECT_TRUE(WaitFor([&] { return sink->Played() >= 1; }));
    TradeSettings.PlayDealSound = false;
    Push("trade", "tradeId=S2 ref=962 code=" + commodity + " direction=0 offset=0 hedge=1 price=100 volume=1 time=10:00:01");
    ASSERT_TRUE(Quiet());
    EXPECT_EQ(TradeBook::Instance().trades.GetCount() >= 2, true);
    SetSoundSink(nullptr);
    EXPECT_EQ(sink->Played(), 1);
}
