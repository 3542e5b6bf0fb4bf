// The query page over the real stand-in trading library and the local
// server's exchange: the page's own tabs and each one's answer from the
// exchange, the shared interval of user-started requests (on a fixed tick
// counter), each tab's own query, the date checks, the refresh buttons, the
// password change with the exchange's answer and the next login it needs,
// printing the answer into a PDF, and the account-side handlers.
#include "dispatch_fixture.h"

#include "foundation/modal_flags.h"
#include "marketdata/date_time.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "platform/canvas/print.h"
#include "platform/files/profile.h"
#include "platform/system/clock.h"
#include "platform/windows/dialogs.h"
#include "trading/chart_links.h"
#include "uitoolkit/xptabcontrol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace testing_support;
using namespace market_fixture;
using namespace dispatch_fixture;

namespace {

// Shared by the tests below and not reset between them. They only add to it, so the count never
// runs backwards from one test to the next.
DWORD tick = 100000;
DWORD Tick() { return tick; }
int FixedTradeDate(char* buffer)
{
    // Every expected date range in the tests that log in through LogIn follows from this day. The
    // 16 is the size the caller's buffer is taken to have, and a null buffer is accepted.
    if (buffer) std::snprintf(buffer, 16, "20240131");
    return 0;
}

// A test calls LogIn, or Begin and LogInMapped itself, before anything else, because the helpers
// work on the live panel. ChooseTab and Query then act as the user's clicks would, and Query
// reports what reached the trading library by reading the journal.
class AccountQueries : public Dispatch {
protected:
    // Logs in with extra query tabs (a broker's [chaxun] items) after the
    // page's own; the trading day is then 20240131 and the tick counter
    // stands still until a test moves it.
    void LogIn(const std::string& tabs, const std::string& system = "")
    {
        // Written before Begin, so the extra tabs are in place however early the panel reads its
        // settings.
        WriteBytes(tree.Path("cfg/usersetting.ini"), "[chaxun]\n" + tabs);
        Begin(STANDIN_TRADER, system);
        // A failed ASSERT leaves only this function, before the fixed date and the test's counter
        // are installed.
        ASSERT_TRUE(LogInMapped()) << Readable(Text(Panel().Label10->Caption));
        // Replaced in the call table after the login, so the login itself still runs on the
        // library's own trading day and only later calls see 20240131.
        TraderDll.GetTradeDate = FixedTradeDate;
        SetTickSource(Tick);
    }
    void TearDown() override
    {
        // Also covers the test that installs the counter without LogIn. It goes before the base
        // fixture closes, so the standing counter does not outlive the test.
        SetTickSource(nullptr);
        Dispatch::TearDown();
    }
    // Chooses the last tab of that caption: an extra one when there is one.
    void ChooseTab(const std::string& caption)
    {
        TTabControl* tabs = Panel().XPTabControl2;
        // Searching from the end matters when a caption occurs twice. With kCustomOrder the page's
        // own seven tabs hold 出入金 at index 5 and the extra tabs start at 7 with 出入金, so the search
        // stops at 7. Without extra tabs it finds the page's own one.
        for (int i = tabs->Tabs->GetCount() - 1; i >= 0; --i)
            if (Text(tabs->Tabs->Get(i)) == caption) {
                tabs->TabIndex = i;
                // The handler is called directly, so the page is laid out whether or not setting
                // TabIndex raises the event.
                Panel().XPTabControl2Change(nullptr);
                return;
            }
        FAIL() << Readable(caption);
    }
    // Presses 查询 ten seconds after the last request; the calls it made.
    std::vector<std::string> Query(DWORD after = 10000)
    {
        // The default step is exactly the interval, and that is enough: a request at 110000 is
        // followed by an accepted one at 120000. A smaller step, such as 5000, is how a test
        // provokes the refusal. The counter moves on even when the query is then refused.
        tick += after;
        const size_t mark = JournalLength();
        Panel().XPButton27Click(Panel().XPButton27);
        std::vector<std::string> calls;
        // Only lines from after the mark that begin with Query count, so events and other library
        // calls in the journal do not disturb the comparison. An empty result means that the page
        // stopped the request itself.
        for (const std::string& line : JournalFrom(mark))
            if (line.rfind("Query", 0) == 0) calls.push_back(line);
        return calls;
    }
    std::string Status() { return Text(Panel().Label22->Caption); }
    bool StatusRed() { return Panel().Label22->Font->Color == clRed; }
};

// The same seven captions as the page's own tabs, in another order. A page that chose the query by
// tab position would send the wrong one: the first own tab is 资金状况, the first here is 出入金.
const char kCustomOrder[] =
    "Item0=出入金\nItem1=历史成交\nItem2=交易统计\nItem3=资金状况\nItem4=结算单\nItem5=持仓明细\nItem6=修改密码\n";

}  // namespace

// Each tab is pressed once and its single library call compared as a whole, arguments and result
// included. The statement's monthly kind, the margin-centre button and the password tab follow on
// the same login.
TEST_F(AccountQueries, EachTabSendsItsOwnQueryWhateverTheTabOrder)
{
    LogIn(kCustomOrder);
    struct Case {
        const char* tab;
        const char* call;
        const char* progress;
    };
    // The ranges are the page's defaults for the trading day 20240131: history starts at 20240125,
    // seven days counting both ends, while money history and statistics start at 20240101. The
    // daily statement goes with an empty date and kind 1.
    const Case cases[] = {
        {"出入金", "QueryMoneyHistory(\"20240101\", \"20240131\") = 0", "正在查询出入金..."},
        {"历史成交", "QueryTrade(\"20240125\", \"20240131\", 0) = 0", "正在查询历史成交..."},
        {"交易统计", "QueryTradeStatistics(\"20240101\", \"20240131\") = 0", "正在查询交易统计..."},
        {"资金状况", "QueryTradingAccount(\"20240131\", 0) = 0", "正在查询资金状况..."},
        {"结算单", "QuerySettlementInfo(\"\", 1, 0) = 0", "正在查询结算单..."},
        {"持仓明细", "QueryInvestorPositionDetail() = 0", "正在查询持仓明细..."},
    };
    for (const Case& c : cases) {
        ChooseTab(c.tab);
        // Comparing the whole list also fails on a second or a missing call, not just on a wrong
        // one.
        EXPECT_EQ(Query(), std::vector<std::string>{c.call}) << Readable(c.tab);
        // Read straight after the press, before Quiet lets the exchange's answer be handled.
        EXPECT_EQ(Status(), c.progress) << Readable(c.tab);
        EXPECT_FALSE(StatusRed());
        // The answer must be handled before the next tab is chosen, or it could arrive while that
        // tab's status is being checked.
        ASSERT_TRUE(Quiet());
    }
    // The monthly statement asks kind 2 for the month typed.
    ChooseTab("结算单");
    Panel().XPRadioButton7->Checked = true;
    // The choice is made in two steps, state first and handler second, because the handler is
    // called by hand with the chosen button as its sender.
    Panel().XPRadioButton6Click(Panel().XPRadioButton7);
    EXPECT_EQ(Text(Panel().Label16->Caption), "查询月份:");
    Panel().XPEdit11->Text = "202312";
    EXPECT_EQ(Query(), std::vector<std::string>{"QuerySettlementInfo(\"202312\", 2, 0) = 0"});
    ASSERT_TRUE(Quiet());

    // The margin-centre button shows on the second tab and asks at once.
    EXPECT_FALSE(Panel().XPButtonCFMMC->Visible);
    // Index 1 is the page's own 结算单. The tab ChooseTab picked above has the same caption but sits
    // at index 11, and there the button was hidden, so the position decides and not the caption.
    Panel().XPTabControl2->TabIndex = 1;
    Panel().XPTabControl2Change(nullptr);
    EXPECT_TRUE(Panel().XPButtonCFMMC->Visible);
    int shown = 0;
    // Takes the place of the window the answer would open. It runs when the answer is handled, so
    // the count is checked only after Quiet.
    Panel().Hooks.showMarginCentre = [&](const uint32_t*) { ++shown; };
    const size_t mark = JournalLength();
    // The counter has not moved since the last query, so this request is not held back by the
    // interval.
    Panel().XPButtonCFMMCClick(Panel().XPButtonCFMMC);
    EXPECT_GE(LineOf(JournalFrom(mark), "QueryCFMMC() = 0"), 0);
    ASSERT_TRUE(Quiet());
    EXPECT_EQ(shown, 1);

    // 修改密码 shows the password panel in place of the query controls.
    ChooseTab("修改密码");
    EXPECT_TRUE(Panel().Panel15->Visible);
    EXPECT_FALSE(Panel().Panel17->Visible);
}

// Unlike the test above, this one checks the text each answer leaves in the memo. It first creates
// something to report, a transfer and a bought lot, then steps through the tabs and looks for
// those entries.
TEST_F(AccountQueries, EachItemOfThePageShowsTheExchangesAnswer)
{
    // Two settled days behind the account, and no broker's tabs.
    Begin(STANDIN_TRADER, "", "SettledDays=2\r\nBankBalance=500000\r\n");
    ASSERT_TRUE(LogInMapped()) << Readable(Text(Panel().Label10->Caption));
    // The trading day stays the library's own here, which is why the expected dates come from
    // CurrentTradeDate. Only the counter is replaced, so that Query can step over the interval.
    SetTickSource(Tick);
    TTradePanel& p = Panel();
    std::vector<std::string> tabs;
    for (int i = 0; i < p.XPTabControl2->Tabs->GetCount(); ++i) tabs.push_back(Text(p.XPTabControl2->Tabs->Get(i)));
    EXPECT_EQ(tabs, (std::vector<std::string>{"资金状况", "结算单", "持仓明细", "历史成交", "交易统计", "出入金", "修改密码"}));
    // The navigation's 查询, chosen as a click does, lays out the first of
    // them: the query date is the trading day.
    p.XPTreeView1->Selected = p.XPTreeView1->Items->Item(5);
    EXPECT_EQ(p.TradeState(), tsPageQuery);
    EXPECT_TRUE(p.Panel17->Visible);
    EXPECT_FALSE(p.Panel15->Visible);
    EXPECT_TRUE(p.XPEdit3->Visible);
    EXPECT_EQ(Text(p.XPEdit3->Text), std::to_string(CurrentTradeDate()));

    // Today: 1234.50 in from the bank and one lot bought.
    p.XPEditBank1->Text = kPassword;
    p.XPEditBank2->Text = kPassword;
    p.XPPriceEditBank2->Text = "1234.50";
    p.XPButtonBank1Click(p.XPButtonBank1);
    // The transfer must be answered before the funds and money history are asked, since both are
    // expected to show the 1234.50.
    ASSERT_TRUE(WaitFor([] { return std::count(handled.begin(), handled.end(), kTradeEventToFuture) > 0; }));
    const CContractInfo contract = Contracts.Items()[0];
    const std::string code = contract.code;
    char ref[13] = {}, remark[1024] = "手工下单";
    // Price 0 with volume 1 is one lot at the market, so it is filled without a matching price.
    // The position, history and statistics cases all rest on this fill.
    ASSERT_EQ(TraderDll.OrderInsert(contract.code, contract.exchange, 0, 1, '0', '0', '1', '1', ref, remark), 0);
    // The event is awaited first because it comes later, from the library; Quiet then lets
    // everything posted be handled before the queries start.
    ASSERT_TRUE(WaitFor([this] { return Journal().find("event 22 status 0") != std::string::npos; }));
    ASSERT_TRUE(Quiet());
    // Outside the futures sessions, so the history and statistics may be asked.
    TMarketData* market = FindMarketByKey(2100);
    ASSERT_NE(market, nullptr);
    DATETIME evening;
    evening.Set(2024, 1, 31, 16, 0, 0);
    market->SetMarketTime(evening);
    ASSERT_FALSE(IsFuturesTradingTime());

    const std::string today = std::to_string(CurrentTradeDate());
    struct Case {
        const char* tab;
        std::vector<std::string> lines;  // beginnings of lines the answer holds, each with a part it holds
    };
    const Case cases[] = {
        {"资金状况", {"入金: 1234.50", "可用资金: "}},
        {"结算单", {"客户号：" + std::string(kAccount)}},
        {"持仓明细", {code + " |今仓", code + " |买"}},
        {"历史成交", {today + " |" + code}},
        {"交易统计", {code + " |1 ", "合计|"}},
        {"出入金", {today + " |入金 1234.50", "入金合计：1234.50"}},
    };
    for (const Case& c : cases) {
        ChooseTab(c.tab);
        // Marks the events handled so far. Without it the wait below could be satisfied by the
        // answer to the previous tab.
        const size_t answers = handled.size();
        ASSERT_EQ(Query().size(), 1u) << Readable(c.tab);
        ASSERT_TRUE(WaitFor([&] {
            // Depending on the tab the answer arrives as a funds or a statement event, so either
            // one ends the wait.
            return std::any_of(handled.begin() + long(answers), handled.end(),
                               [](int code) { return code == kTradeEventFunds || code == kTradeEventStatement; });
        }));
        EXPECT_FALSE(StatusRed()) << Readable(c.tab + (": " + Status()));
        const std::string memo = Text(p.XPMemo3->Lines->GetText());
        for (const std::string& want : c.lines) {
            // Splits the pattern at the bar: "合计|" asks for a line beginning with 合计 and holding
            // anything. A pattern without a bar, such as "可用资金: ", has npos here, so substr takes
            // it whole as the beginning and the empty second part matches any line.
            const size_t bar = want.find('|');
            const std::string begins = want.substr(0, bar), holds = bar == std::string::npos ? "" : want.substr(bar + 1);
            bool found = false;
            // Both parts must be met by the same line; a beginning on one line and the content on
            // another do not count.
            for (const std::string& line : Lines(memo))
                found = found || (line.rfind(begins, 0) == 0 && line.find(holds) != std::string::npos);
            EXPECT_TRUE(found) << Readable(c.tab + (": " + want + "\n" + memo));
        }
    }
}

// Each refusal is checked twice, by the empty list of calls and by the red text or its wording.
// Steps of the counter are chosen so that only the rule under test can be the one that refuses.
TEST_F(AccountQueries, TheIntervalDatesAndTradingSessionsStopQueriesBeforeAnyCall)
{
    LogIn(kCustomOrder);
    ChooseTab("历史成交");
    // Reversed dates: the message and no call.
    Panel().XPEdit3->Text = "20240110";
    Panel().XPEdit11->Text = "20240105";
    EXPECT_TRUE(Query().empty());
    EXPECT_EQ(Status(), "查询失败，起始日期应小于等于结束日期。");
    EXPECT_TRUE(StatusRed());

    // An end after the trading day becomes the trading day before the call.
    Panel().XPEdit3->Text = "20240101";
    Panel().XPEdit11->Text = "20991231";
    EXPECT_EQ(Query(), std::vector<std::string>{"QueryTrade(\"20240101\", \"20240131\", 0) = 0"});
    // The corrected date is also written back into the field, so the user sees the range that was
    // really asked.
    EXPECT_EQ(Text(Panel().XPEdit11->Text), "20240131");
    ASSERT_TRUE(Quiet());

    // Five seconds later: the interval's text, naming 10 seconds, no call.
    EXPECT_TRUE(Query(5000).empty());
    EXPECT_EQ(Status(), "为减轻对服务器的压力，两次查询之间应间隔 10 秒。");
    EXPECT_TRUE(StatusRed());

    // Inside a futures session history and statistics are refused; the
    // money history still goes.
    TMarketData* market = FindMarketByKey(2100);
    ASSERT_NE(market, nullptr);
    DATETIME now;
    now.Set(2024, 1, 31, 10, 0, 0);
    market->SetMarketTime(now);
    ASSERT_TRUE(IsFuturesTradingTime());
    ChooseTab("历史成交");
    // This press comes 15000 ticks after the last accepted request, so the interval is over and
    // the session alone refuses.
    EXPECT_TRUE(Query().empty());
    EXPECT_EQ(Status(), "交易时段内不允许查询历史成交。");
    ChooseTab("交易统计");
    EXPECT_TRUE(Query().empty());
    EXPECT_EQ(Status(), "交易时段内不允许查询交易统计。");
    ChooseTab("出入金");
    EXPECT_EQ(Query(), std::vector<std::string>{"QueryMoneyHistory(\"20240101\", \"20240131\") = 0"});
    now.Set(2024, 1, 31, 16, 0, 0);
    market->SetMarketTime(now);
    EXPECT_FALSE(IsFuturesTradingTime());
}

TEST_F(AccountQueries, UserRefreshesShareTheIntervalAndWaitForTheRunningChain)
{
    LogIn(kCustomOrder);
    // The button's Tag is nonzero while its chain of queries runs and returns to 0 at the end. The
    // second condition waits for the events already posted to be handled too.
    auto chainDone = [&] { return WaitFor([&] { return Panel().XPButton4->Tag == 0 && AllHandled(PostedCodes(Journal())); }); };
    tick += 10000;
    size_t mark = JournalLength();
    Panel().XPButton4Click(Panel().XPButton4);
    ASSERT_TRUE(chainDone());
    // Positions are the last list the chain asks for, after orders and trades, so finding this
    // call shows that the chain ran through.
    EXPECT_GE(LineOf(JournalFrom(mark), "QueryInvestorPosition(0) = 0"), 0);
    EXPECT_TRUE(boxes.empty());

    // Again within the interval: the box naming 10 seconds, nothing sent.
    tick += 3000;
    mark = JournalLength();
    Panel().XPButton4Click(Panel().XPButton4);
    // LineOf gives -1 when no line matches, so no order query, the chain's first step, was sent.
    EXPECT_EQ(LineOf(JournalFrom(mark), "QueryOrder("), -1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("提示|为减轻对交易服务器的压力，两次查询之间应间隔 10 秒。", 0), 0u) << Readable(boxes[0]);

    // A refresh while the chain still runs is refused; the chain's own
    // request (no sender) is not, interval or not.
    boxes.clear();
    tick += 10000;
    Panel().XPButton4Click(Panel().XPButton4);
    // Another full interval passes before the second press, so only the unfinished chain can
    // refuse it. No events are handled between the two presses, which keeps the first chain
    // running.
    tick += 10000;
    Panel().XPButton4Click(Panel().XPButton4);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("提示|前次查询尚未完成，请稍后重试。", 0), 0u) << Readable(boxes[0]);
    ASSERT_TRUE(chainDone());
    mark = JournalLength();
    Panel().XPButton4Click(nullptr);
    EXPECT_GE(LineOf(JournalFrom(mark), "QueryOrder(0) = 0"), 0);
    ASSERT_TRUE(chainDone());
    // Still the one box from the refused press: the request without a sender added none.
    EXPECT_EQ(boxes.size(), 1u);
}

// First the refusals made by the page, which must not reach the library, then two changes that do,
// and last two logins that show which password the exchange now holds.
TEST_F(AccountQueries, PasswordChangeRefusesIncompleteInputAndTheExchangeAnswersWithEvent14)
{
    LogIn(kCustomOrder);
    ChooseTab("修改密码");
    TTradePanel& p = Panel();
    struct Case {
        const char* consign;  // ..\cfg\Consign.ini
        int kind;
        const char *current, *next, *again;
        const char* box;
        const char *currentAfter, *nextAfter;
    };
    // The first row is complete input that the setting alone refuses; the others lack one thing
    // each. Fields normally keep what was typed, but when the repeated password differs the new
    // one is emptied: "b" becomes "" while the current "a" stays.
    const Case cases[] = {
        {"[UI]\nChangeP=0\n", 0, "a", "b", "b", "错误|修改密码失败。  ", "a", "b"},
        {"", -1, "a", "b", "b", "错误|请选择要修改的密码的类型。  ", "a", "b"},
        {"", 0, "", "b", "b", "错误|请输入当前密码。  ", "", "b"},
        {"", 1, "a", "", "", "错误|请输入新密码。  ", "a", ""},
        {"", 0, "a", "b", "c", "错误|两次输入的新密码不一致，请重新输入。  ", "a", ""},
    };
    const size_t mark = JournalLength();
    for (const Case& c : cases) {
        // Rewritten before every press, after the login, so the setting is the one in force at the
        // press. The empty file of the later rows lifts the ban of the first.
        WriteBytes(tree.Path("cfg/Consign.ini"), c.consign);
        boxes.clear();
        p.XPComboBox2->ItemIndex = c.kind;
        p.XPEdit8->Text = c.current;
        p.XPEdit9->Text = c.next;
        p.XPEdit10->Text = c.again;
        p.XPButton25Click(p.XPButton25);
        EXPECT_EQ(boxes, std::vector<std::string>{c.box}) << Readable(c.box);
        EXPECT_EQ(Text(p.XPEdit8->Text), c.currentAfter) << Readable(c.box);
        EXPECT_EQ(Text(p.XPEdit9->Text), c.nextAfter) << Readable(c.box);
    }
    // The mark was set before the loop, so this covers all the refused presses together.
    EXPECT_EQ(LineOf(JournalFrom(mark), "ChangePassword("), -1);

    // Sent: every field emptied at once; the exchange's answer comes as
    // event 14: a wrong current password, then a change that holds.
    WriteBytes(tree.Path("cfg/Consign.ini"), "");
    struct Sent {
        const char* current;
        const char* box;
    };
    // Order matters: the wrong password must leave the old one valid, or the second change, which
    // gives kPassword as the current one, would fail.
    for (const Sent& s : {Sent{"wrong-pass", "修改密码失败|原密码错误"},
                          Sent{kPassword, "修改密码成功|修改交易密码成功，下次登录请使用新密码。  "}}) {
        boxes.clear();
        p.XPComboBox2->ItemIndex = 0;
        p.XPEdit8->Text = s.current;
        p.XPEdit9->Text = "New-Pass";
        p.XPEdit10->Text = "New-Pass";
        const size_t at = JournalLength();
        p.XPButton25Click(p.XPButton25);
        for (TXPEdit* e : {p.XPEdit8, p.XPEdit9, p.XPEdit10}) EXPECT_EQ(Text(e->Text), "");
        // The journal holds passwords only as lengths: "wrong-pass" appears as 10 chars and
        // "New-Pass" as 8.
        EXPECT_GE(LineOf(JournalFrom(at), "ChangePassword(0, password(" + std::to_string(std::string(s.current).size()) +
                                                  " chars), password(8 chars)) = 0"),
                  0);
        // The library answers later, from its own thread.
        ASSERT_TRUE(WaitFor([&] { return !boxes.empty(); }));
        ASSERT_TRUE(Quiet());
        EXPECT_EQ(boxes, std::vector<std::string>{s.box}) << Readable(boxes.empty() ? "" : boxes[0]);
    }
    EXPECT_EQ(Journal().find("New-Pass"), std::string::npos);

    // The exchange keeps the new password: the next login with the old one
    // is refused, with the new one it goes through.
    p.OnTradeCloseClick();
    struct Login {
        const char* password;
        bool through;
    };
    // The old password is tried first; once the new one succeeds the panel is logged in and a
    // refusal could no longer be seen.
    for (const Login& l : {Login{kPassword, false}, Login{"New-Pass", true}}) {
        p.XPComboBox1->Text = kAccount;
        p.XPEdit5->Text = l.password;
        // Read afresh for each attempt, so the check code matches whatever the panel currently
        // asks for.
        p.XPEditSK1->Text = p.VerifyCode;
        p.XPButton5Click();
        // Emptied right after the press, so the login has to go through on the password taken at
        // that moment.
        p.XPEdit5->Text = "";
        EXPECT_EQ(Walk(), l.through) << l.password;
        if (!l.through) {
            EXPECT_EQ(Text(p.Label10->Caption), "用户名或密码错误") << Readable(Text(p.Label10->Caption));
        }
    }
    EXPECT_EQ(p.TradeState(), tsPageTrade);
}

// Prints the memo to a PDF through an answered print dialog and counts the pages, with the
// resolution fixed so that the counts do not depend on the default setup.
TEST_F(Dispatch, ALineTallerThanAPageIsPrintedOnAPageOfItsOwnAndPrintingEnds)
{
    Begin();
    const std::string pdf = tree.Path("memo.pdf");
    bool flagged = false;
    SetCommonDialogAnswerer([&](const CommonDialogCall&) {
        // Sampled inside the answerer, the only moment the dialog counts as showing; after the
        // click the flag must be down again.
        flagged = ModalDialogShowing;
        CommonDialogAnswer a;
        a.ok = true;
        a.pdfFile = pdf;
        return a;
    });
    PrinterSetup setup = GetPrinterSetup();
    const PrinterSetup saved = setup;
    setup.dpi = 72;
    SetPrinterSetup(setup);
    struct Case {
        std::vector<std::string> lines;
        int pages;
    };
    // Wrapped at 72 dpi, 4000 wide letters need more height than one page has. Between two short
    // lines that makes three pages, as neither neighbour shares the tall line's page; alone it
    // makes one, with no blank page before it.
    const std::string tall(4000, 'W');
    for (const Case& c : {Case{{"资金状况", "可用资金 1000.00"}, 1}, Case{{"first", tall, "last"}, 3},
                          Case{{tall}, 1}}) {
        Panel().XPMemo3->Lines->Clear();
        for (const std::string& line : c.lines) Panel().XPMemo3->Lines->Add(line.c_str());
        flagged = false;
        Panel().XPButton36Click(Panel().XPButton36);
        EXPECT_TRUE(flagged);
        EXPECT_FALSE(ModalDialogShowing);
        EXPECT_EQ(PdfPageCount(ReadBytes(pdf)), c.pages) << c.lines.size();
    }
    // The setup is shared beyond this test, and the answerer holds references to this test's
    // locals, so both are put back before it ends.
    SetPrinterSetup(saved);
    SetCommonDialogAnswerer(nullptr);
}

TEST_F(Dispatch, ClearingTheRememberedAccountsDeletesTheSystemsKeysOnYes)
{
    Begin();
    char shortName[16] = {};
    TraderDll.GetShortNameOfTradeSystem(shortName);
    // The remembered accounts are kept in a section named after the trading system, so the
    // expected section comes from the library's answer and not from a constant.
    const std::string section = shortName;
    const std::string file = tree.Path("user/Consign.ini");
    const std::string before = "[" + section + "]\nAccount=1\nAccountCount=2\nAccount0=880001\nAccount1=880002\n"
                               "SaveAccount=1\n[OTHER]\nAccount0=9\n";
    // The file is rewritten in each pass, so Yes starts from the full set of keys whatever No did.
    for (const int answer : {IDNO, IDYES}) {
        WriteBytes(file, before);
        Panel().XPComboBox1->Items->Add("880001");
        std::vector<std::string> asked;
        SetMessageBoxAnswerer([&](const MessageBoxCall& c) {
            asked.push_back(c.caption + "|" + c.text);
            return answer;
        });
        Panel().Label1Click(Panel().Label1);
        EXPECT_EQ(asked, std::vector<std::string>{"提示|确认清空记录的所有zez账号？"});
        char value[32];
        auto read = [&](const char* s, const char* key) {
            // "-" is the default for a missing key, which tells a deleted key from one that was
            // left with an empty value.
            GetPrivateProfileStringA(s, key, "-", value, sizeof value, file.c_str());
            return std::string(value);
        };
        if (answer == IDNO) {
            EXPECT_EQ(read(section.c_str(), "Account0"), "880001");
            continue;
        }
        for (const char* key : {"Account", "Account0", "Account1"}) EXPECT_EQ(read(section.c_str(), key), "-") << key;
        // The count is set to 0 and not deleted, while SaveAccount and the other system's section
        // stay as they were.
        EXPECT_EQ(read(section.c_str(), "AccountCount"), "0");
        EXPECT_EQ(read(section.c_str(), "SaveAccount"), "1");
        EXPECT_EQ(read("OTHER", "Account0"), "9");
        EXPECT_EQ(Panel().XPComboBox1->Items->GetCount(), 0);
    }
}

namespace {
// A plain function in the call table cannot capture anything, so the name it reports is passed
// through this variable.
std::string shortNameShown;
int ShortNameOf(char* buffer)
{
    if (buffer) std::snprintf(buffer, 16, "%s", shortNameShown.c_str());
    return 0;
}
}  // namespace

TEST(ColumnCaptions, FollowTheTradingSystemsShortName)
{
    // Starts from a copy of the full table with one entry replaced, so the panel's other library
    // calls still have a target.
    TradeLibraryCalls calls = TradeLibrary();
    calls.GetShortNameOfTradeSystem = ShortNameOf;
    InstallTradeLibrary(&calls);
    PanelHost host;
    struct Case {
        const char *name, *volume, *available, *average;
    };
    for (const Case& c : {Case{"ZHENGDA", "购货量", "可用", "订立均价"}, Case{"SSEFC", "购货量", "可用", "订立均价"},
                          Case{"GNNT", "订货量", "可转", "订货均价"}, Case{"", "订货量", "可转", "订货均价"}}) {
        // The name changes under a living panel, so the captions have to be worked out at each
        // call. An empty name gets the same captions as GNNT.
        shortNameShown = c.name;
        EXPECT_EQ(host.panel.VolumeCaption(), c.volume) << c.name;
        EXPECT_EQ(host.panel.AvailableCaption(), c.available) << c.name;
        EXPECT_EQ(host.panel.AveragePriceCaption(), c.average) << c.name;
    }
    InstallTradeLibrary(nullptr);
}

TEST_F(Dispatch, TheDisclaimerAndAccountOpeningFollowTheUserSettings)
{
    Begin();
    std::vector<std::string> shown, opened;
    // Both hooks write to one list, so the final comparison also proves the order and that each
    // click showed one of the two.
    Panel().Hooks.showDisclaimer = [&] { shown.push_back("menu"); };
    Panel().Hooks.showTradeNotice = [&](const char* title) { shown.push_back(title); };
    SetUrlOpener([&](const std::string& address) {
        opened.push_back(address);
        return true;
    });
    WriteBytes(tree.Path("cfg/usersetting.ini"), "[OpenAccountOnNet]\nweb=https://open.example/account\n");
    Panel().Label27Click(Panel().Label27);
    Panel().XPButton28Click(Panel().XPButton28);
    // Replaces the whole file. With a TradeAD entry the same label shows the notice under that
    // title; without it, as in the first click, the plain disclaimer. The settings are therefore
    // read at the click.
    WriteBytes(tree.Path("cfg/usersetting.ini"), "[UserInfo]\nTradeAD=交易须知\n");
    Panel().Label27Click(Panel().Label27);
    // The opener refers to a local list, so it is removed before the test ends.
    SetUrlOpener(nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"menu", "交易须知"}));
    EXPECT_EQ(opened, std::vector<std::string>{"https://open.example/account"});
}
