// The trade panel's handling of the trading library's events, driven by the
// real stand-in library against the local server's demonstration exchange:
// the login walk from the investor information to the trading page, the
// contract table collected through Contract.dat, the statement steps, the
// connection and re-login events, the banks, and the return of every
// event's data.
#include "dispatch_fixture.h"
#include "foundation/time_recorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace testing_support;
using namespace market_fixture;
using namespace dispatch_fixture;
namespace fs = std::filesystem;

// Two logins run in this test. The first finds no market for its instruments, so the panel closes
// the library and stays at state 0; the second maps the list except its first entry and reaches
// the trading page. The probes set in between look at Contract.dat from inside the event handling,
// because the file is gone again once the login is over.
TEST_F(Dispatch, TheInstrumentListBuildsTheTableThroughContractDatAndTheLoginReachesTheTradingPage)
{
    Begin();
    // Nothing mapped: the login ends and the library is closed.
    const std::vector<CVemoInstrumentField> list = ListWithoutMarkets();
    // With one instrument left unmapped, a list of at least four leaves three or more contracts,
    // so the sort check further down has pairs to compare. It also covers the fixed indexes 0 and
    // 1.
    ASSERT_GT(list.size(), 3u);
    {
        const std::vector<std::string> lines = Lines(Journal());
        // LineOf searches from its third argument onward and answers below zero when nothing
        // matches. Starting at the query's line makes the next check one of order: the library
        // closes after the contract query, not before it.
        const int query = LineOf(lines, "QueryContract()");
        ASSERT_GE(query, 0);
        EXPECT_GE(LineOf(lines, "TradeFinalize()", query), 0);
        EXPECT_FALSE(Exists(AccountPath("Contract.dat")));
        EXPECT_EQ(Panel().TradeState(), 0);
    }

    // Every instrument but the first mapped.
    BuildMarketsOf(list);
    // A record holding nothing but the code is enough to form the product key, which names the
    // entry in both ini sections. Buying gets 0,8,3 and selling 5,0,3, so the two sides differ and
    // a mix-up between them would show.
    CContractInfo keyed{};
    std::memcpy(keyed.code, list[1].code, sizeof keyed.code);
    const std::string key = ContractProductKey(&keyed);
    WriteBytes(AccountPath("Consign.ini"), "[AutoBuyStop]\n" + key + "=0,8,3\n[AutoSellStop]\n" + key + "=5,0,3\n");
    // Contract.dat holds 96 bytes per mapped contract while the list arrives.
    std::string code;
    // Counts the records that should have reached the file so far. Wrong sizes are gathered with
    // the code that caused them and judged after the login, so one mismatch does not stop the
    // events.
    size_t mapped = 0;
    std::vector<std::string> wrongSizes;
    // The code is copied before the panel handles the event, since the data goes back to the
    // library during handling and must not be read afterwards. An event with a status or without
    // data leaves the code empty, which tells the second probe to skip it.
    peekBefore = [&](int c, int status, LPARAM l) {
        code = c == kTradeEventInstrument && status == 0 && l ? reinterpret_cast<const char*>(l) : "";
    };
    // The count rises before the size is compared, so the file must already hold the record just
    // handled: two mapped contracts mean 192 bytes. The first instrument has no market and leaves
    // both count and size as they were.
    peekAfter = [&](int c, int, LPARAM) {
        if (c != kTradeEventInstrument || code.empty()) return;
        if (code != list[0].code) ++mapped;
        const std::string bytes = ReadBytes(AccountPath("Contract.dat"));
        if (bytes.size() != mapped * 96) wrongSizes.push_back(code + ":" + std::to_string(bytes.size()));
    };
    // The state is asserted first because all later checks read the table and pages of a finished
    // login. The panel's own message label is printed on failure, as it carries the reason.
    ASSERT_TRUE(LogInToTradingPage()) << Readable(Text(Panel().Label10->Caption));
    // GoogleTest evaluates the streamed text on failure alone, so front() is not called on an
    // empty list.
    EXPECT_TRUE(wrongSizes.empty()) << wrongSizes.front();
    EXPECT_GT(mapped, 0u);
    EXPECT_FALSE(Exists(AccountPath("Contract.dat")));

    // The table: the mapped instruments, sorted by handle; the unmapped one
    // only in the instrument list.
    ASSERT_EQ(size_t(Contracts.Count()), mapped);
    EXPECT_EQ(FindContractInfo(list[0].code), nullptr);
    EXPECT_EQ(std::string(TradeBook::Instance().instruments.front().code), list[0].code);
    // Strictly smaller, so this rejects duplicate handles as well as a wrong order.
    for (int32_t i = 1; i < Contracts.Count(); ++i)
        EXPECT_LT(Contracts.Items()[i - 1].stock.index, Contracts.Items()[i].stock.index) << i;
    const CContractInfo* first = FindContractInfo(list[1].code);
    ASSERT_NE(first, nullptr);
    // The trail step depends on the stop loss beside it. For buying, 0,8,3 comes out as 0,8,0:
    // with no stop loss the step of 3 is dropped. For selling, 5,0,3 is kept whole.
    EXPECT_EQ(std::vector<int32_t>({first->buyStopLoss, first->buyTakeProfit, first->buyTrailStep}),
              std::vector<int32_t>({0, 8, 0}));
    EXPECT_EQ(std::vector<int32_t>({first->sellStopLoss, first->sellTakeProfit, first->sellTrailStep}),
              std::vector<int32_t>({5, 0, 3}));
    EXPECT_GT(ProductGroups->GetCount(), 0);
    EXPECT_EQ(Panel().XPComboBox8->Items->GetCount(), int(mapped));

    // The walk: the contract list, then today's orders, trades, positions,
    // the banks and the withdrawal limit.
    const std::vector<std::string> lines = Lines(Journal());
    // Read from the inside out: the close that ended the first login, the next initialization
    // after it, then the contract query of that second login. A plain search would stop at the
    // first login's query.
    const int query = LineOf(lines, "QueryContract()", LineOf(lines, "TradeInitialize", LineOf(lines, "TradeFinalize")));
    ASSERT_GE(query, 0);
    int at = query;
    // The search for a step starts at the line of the step before it, so the journal must hold
    // them in this order. The position moves on a hit alone, so one missing step does not also
    // fail those behind it.
    for (const char* step : {"QueryOrder(1)", "QueryTrade(", "QueryInvestorPosition(1)", "QueryBank()",
                             "QueryFutureToBankLimit("}) {
        const int next = LineOf(lines, step, at);
        EXPECT_GT(next, at) << step;
        if (next > at) at = next;
    }
    // The investor's files of the day, the shortcut file of the default set.
    EXPECT_EQ(ReadBytes(AccountPath("OptionShortcut.dat")).size(), 72u);
    EXPECT_TRUE(Panel().TradeLogOpen());
    EXPECT_EQ(Text(Panel().Label28->Caption), kAccount);
    EXPECT_TRUE(Panel().AutoOrdersArmed);
    EXPECT_TRUE(boxes.empty()) << boxes.front();

    // Every event's data went back to the library.
    ASSERT_TRUE(Quiet());
    // The journal has to be quiet before closing, or an event still on its way could be counted as
    // outstanding. Searching from the second login's query keeps the first login's close from
    // matching.
    Panel().OnTradeCloseClick();
    const std::vector<std::string> after = Lines(Journal());
    ASSERT_GE(LineOf(after, "TradeFinalize() = 0 outstanding 0", query), 0) << Journal().substr(Journal().size() - 400);
    EXPECT_EQ(Contracts.Count(), 0);
}

// Groups the recorder's stamps by sequence number and checks the shape of the passes against the
// records counted by the probe and the contracts in the finished table.
TEST_F(Dispatch, TheContractListMarksItsLatencyPointsOnePassPerEvent)
{
    Begin();
    BuildMarketsOf(ListWithoutMarkets());
    TimeRecorder& recorder = TimeRecorder::Instance();
    recorder.Clear();
    recorder.Start();
    size_t written = 0;
    // Counts records that came with data, mapped or not. The event that ends the list has none and
    // is added separately as the one extra pass.
    peekAfter = [&](int c, int status, LPARAM l) {
        if (c == kTradeEventInstrument && status == 0 && l) ++written;
    };
    // The result is kept and the recorder stopped before the assertion, since a failed assertion
    // leaves the test at once and would leave the recorder running.
    const bool loggedIn = LogInToTradingPage();
    recorder.Stop();
    ASSERT_TRUE(loggedIn) << Readable(Text(Panel().Label10->Caption));
    // Passes by sequence: each opens with node 1 and the file ready (2); a
    // contract written adds 3 (an instrument no market knows adds nothing);
    // the end of the list adds 4.
    std::map<uint32_t, std::vector<uint32_t>> passes;
    const auto& stamps = recorder.Stamps();
    ASSERT_TRUE(stamps.count(4));
    // Sequences and nodes are copied out here because stamps refers to the recorder's own storage,
    // which is cleared right after.
    for (const auto& s : stamps.at(4)) passes[s.sequence].push_back(s.node);
    recorder.Clear();
    size_t contracts = 0, ends = 0;
    // Three shapes are allowed: 1,2,3 for a contract written, 1,2,4 for the end, and 1,2 for an
    // instrument without a market. Five records with one unmapped would give six passes: four
    // contracts, one bare and one end.
    for (const auto& [sequence, nodes] : passes) {
        ASSERT_GE(nodes.size(), 2u) << sequence;
        EXPECT_EQ(nodes[0], 1u) << sequence;
        EXPECT_EQ(nodes[1], 2u) << sequence;
        if (nodes.size() == 3 && nodes[2] == 3) ++contracts;
        else if (nodes.size() == 3 && nodes[2] == 4) ++ends;
        else if (nodes.size() != 2) ADD_FAILURE() << "pass " << sequence << " has " << nodes.size() << " nodes";
    }
    EXPECT_EQ(passes.size(), written + 1) << "one pass per record and one for the end";
    EXPECT_EQ(contracts, size_t(Contracts.Count()));
    EXPECT_EQ(ends, 1u);
}

// A traded day is settled so that the next login has a statement waiting, and the exchange is told
// to fail the statement query. The login must first stop on the investor page and then, once moved
// on, pass over the failed statement to the contract query.
TEST_F(Dispatch, AStatementToConfirmWaitsOnTheInvestorPageAndAFailedStatementQueryGoesOnToTheContracts)
{
    Begin();
    BuildMarketsOf(ListWithoutMarkets());
    // A day with a trade leaves a statement to confirm after the settlement.
    ASSERT_TRUE(LogInToTradingPage()) << Readable(Text(Panel().Label10->Caption));
    const CContractInfo contract = Contracts.Items()[0];
    char ref[13] = {}, remark[1024] = "手工下单";
    ASSERT_EQ(TraderDll.OrderInsert(contract.code, contract.exchange, 0, 1, '0', '0', '1', '1', ref, remark), 0);
    ASSERT_TRUE(WaitFor([this] { return Journal().find("event 22 status 0") != std::string::npos; }));
    ASSERT_TRUE(Quiet());
    // The panel logs out before the exchange settles, so the statement is met by a fresh login.
    // The failure is set up before that login as well, ahead of the query it is meant for.
    Panel().OnTradeCloseClick();
    ASSERT_TRUE(exchange.Control("settle"));
    ASSERT_TRUE(exchange.Control("fail settlement 结算单未生成"));

    // Both marks are taken just before the login. The journal and the list of handled events still
    // hold the first login, whose entries would otherwise satisfy the searches below.
    const size_t before = Lines(Journal()).size();
    const size_t mark = handled.size();
    PressLogin();
    ASSERT_TRUE(WaitFor([mark] { return std::find(handled.begin() + long(mark), handled.end(), kTradeEventInvestor) != handled.end(); }));
    // Digits '1','0': the page waits for the user.
    EXPECT_EQ(Panel().TradeState(), 2);
    EXPECT_EQ(Panel().XPRichEdit1->Tag, 1);
    std::vector<std::string> lines = Lines(Journal());
    // The broker notice is the next query of the walk, so its absence shows that the login really
    // stands still and is not merely slow to change its state.
    EXPECT_LT(LineOf(lines, "QueryBrokerNotice()", int(before)), 0);

    ASSERT_TRUE(Walk(true)) << Readable(Text(Panel().Label10->Caption));
    lines = Lines(Journal());
    const int notice = LineOf(lines, "QueryBrokerNotice()", int(before));
    const int statement = LineOf(lines, "QuerySettlementInfo(\"\", 1, 1)", notice);
    // The library's reader may journal the answer before the call's own line.
    const int failure = LineOf(lines, "event 4 status 1", notice);
    // The answer and the line of the call may stand in either order in the journal, so the search
    // starts behind the later of the two.
    const int contracts = LineOf(lines, "QueryContract()", std::max(failure, statement));
    EXPECT_GT(notice, 0);
    EXPECT_GT(statement, notice);
    EXPECT_GT(failure, notice);
    EXPECT_GT(contracts, failure) << "the failed statement goes on as confirmed";
    EXPECT_LT(LineOf(lines, "SettlementInfoConfirm", int(before)), 0);
    EXPECT_EQ(ReadBytes(AccountPath("OptionShortcut.dat")).size(), 72u) << "a second login adds no shortcuts";
}

// Feeds connection states straight into the event handler, with the date under the test's control,
// and compares running totals of warnings and order queries after each one.
TEST_F(Dispatch, ConnectionEventsWarnOnceADayAndRefreshAfterAReconnection)
{
    Begin();
    BuildMarketsOf(ListWithoutMarkets());
    // Below the trading page nothing happens.
    Panel().OnTradeEvent(kTradeEventConnection, -1);
    EXPECT_TRUE(boxes.empty());
    ASSERT_TRUE(LogInToTradingPage()) << Readable(Text(Panel().Label10->Caption));
    ASSERT_TRUE(Quiet());
    uint32_t day = 20240131;
    // The hook holds the variable by reference, so assigning day in the loop moves the panel's
    // calendar without installing a new hook.
    Panel().Hooks.today = [&day] { return day; };
    // Counts QueryOrder(0), the form a refresh uses. The login walk asks with QueryOrder(1), so
    // the total starts at zero although orders were already queried.
    auto queries = [this] {
        const std::string j = Journal();
        size_t n = 0;
        for (size_t at = j.find("QueryOrder(0)"); at != std::string::npos; at = j.find("QueryOrder(0)", at + 1)) ++n;
        return n;
    };
    // Both counts are totals since the login, not changes per step; a step that should do nothing
    // repeats the numbers of the row above.
    struct Step {
        intptr_t state;
        uint32_t day;
        size_t boxes;      // warnings so far
        size_t refreshes;  // order queries so far
    };
    const Step steps[] = {
        {-1, 20240131, 1, 0}, {-1, 20240131, 1, 0},  // once on the day
        {-3, 20240131, 1, 0}, {5, 20240131, 1, 1},    // back after a loss: refreshed
        {2, 20240131, 1, 1},  {5, 20240131, 1, 1},    // no loss before: nothing
        {-1, 20240201, 2, 1},                          // the next day warns again
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.state) + " on " + std::to_string(s.day));
        day = s.day;
        Panel().OnTradeEvent(kTradeEventConnection, s.state);
        EXPECT_EQ(boxes.size(), s.boxes);
        EXPECT_EQ(queries(), s.refreshes);
        EXPECT_EQ(Panel().ConnectionState, int32_t(s.state));
    }
    ASSERT_FALSE(boxes.empty());
    // Searching backwards from position 0 can match at the very start alone, so this compares the
    // beginning of the box, title and text, and leaves the rest open.
    EXPECT_EQ(boxes.front().rfind("警告|与交易服务器的网络连接已断开", 0), 0u) << Readable(boxes.front());
    // A server index past the list changes nothing.
    const int servers = Panel().XPListBox1->Items->GetCount();
    Panel().XPListBox1->ItemIndex = 0;
    // The event code sits in the low 16 bits and the server index above it. Indexes run from 0 to
    // the count less one, so the count itself is the first value out of range.
    Panel().OnTradeEvent(uintptr_t(kTradeEventServerIndex) | uintptr_t(servers) << 16, 0);
    EXPECT_EQ(Panel().XPListBox1->ItemIndex, 0);
}

TEST_F(Dispatch, TheMarginCentreAnswerOpensItsFormOnceADayWithTheWordsAsTheyCame)
{
    Begin();
    std::vector<std::vector<uint32_t>> shown;
    // The thirteen words are copied during the call, so the comparison does not depend on how long
    // the panel keeps its buffer.
    Panel().Hooks.showMarginCentre = [&shown](const uint32_t words[13]) { shown.emplace_back(words, words + 13); };
    // The first login of the day asks (this one ends: no market maps its list).
    BuildMarketsOf(ListWithoutMarkets());
    ASSERT_TRUE(Quiet());
    ASSERT_EQ(shown.size(), 1u) << Journal();
    // Word 0 is 0x01010101 and word 12 is 0x0D0D0D0D. As the words all differ, a lost or shifted
    // one shows at its index.
    for (uint32_t i = 0; i < 13; ++i) EXPECT_EQ(shown[0][i], 0x01010101u * (i + 1)) << i;
    // The same day's second login does not ask again.
    ASSERT_TRUE(LogInToTradingPage()) << Readable(Text(Panel().Label10->Caption));
    ASSERT_TRUE(Quiet());
    EXPECT_EQ(shown.size(), 1u);
    const std::string j = Journal();
    // First and last occurrence coincide when there is a single one. The case of none is covered
    // by the form having been shown.
    EXPECT_EQ(j.find("QueryCFMMC()"), j.rfind("QueryCFMMC()")) << "asked once";
}

TEST_F(Dispatch, ARelogInRequestLogsInAgainWithTheLibrarysAccountAndPasswordOnly)
{
    Begin();
    BuildMarketsOf(ListWithoutMarkets());
    ASSERT_TRUE(LogInToTradingPage()) << Readable(Text(Panel().Label10->Caption));
    ASSERT_TRUE(Quiet());
    const size_t before = Lines(Journal()).size();
    // The account box is emptied first, so the account found in it afterwards must have been put
    // there by the relogin and cannot be left over from the first login.
    Panel().XPComboBox1->Text = "";
    Panel().OnTradeEvent(kTradeEventExchange, 0);
    EXPECT_EQ(Text(Panel().XPEdit5->Text), "") << "the password never reaches the edit";
    EXPECT_EQ(Text(Panel().XPComboBox1->Text), kAccount);
    // Failure also ends the wait, so a refused login is reported by the state check below without
    // running into the time limit.
    ASSERT_TRUE(WaitFor([this] { return Panel().TradeState() >= 12 || Failed(); }));
    EXPECT_EQ(Panel().TradeState(), 12);
    EXPECT_FALSE(Panel().AutoRelogin);
    const std::vector<std::string> lines = Lines(Journal());
    // The old session must be closed before the new one is opened, hence the search for the
    // initialization from the close onward. The journal gives the password by its length, which is
    // enough to show that one was passed.
    const int finalize = LineOf(lines, "TradeFinalize()", int(before));
    const int login = LineOf(lines, "TradeInitialize(window", finalize);
    ASSERT_GT(finalize, 0);
    ASSERT_GT(login, finalize);
    EXPECT_NE(lines[size_t(login)].find("\"8800001\", password(13 chars)"), std::string::npos) << lines[size_t(login)];
    // No page of the walk waited: the investor page confirmed itself.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Dispatch, BanksShowMaskedAccountsAndKeepTheirNames)
{
    Begin(STANDIN_TRADER, "Kind=1", "Bank=工商银行\r\nBankAccount=6222020200112233\r\n");
    BuildMarketsOf(ListWithoutMarkets());
    // Taken after the markets are built, because fetching the list already ran a login whose
    // investor event is among those handled.
    const size_t mark = handled.size();
    PressLogin();
    // A trading system of kind 1 waits on the investor page.
    ASSERT_TRUE(WaitFor([mark] { return std::find(handled.begin() + long(mark), handled.end(), kTradeEventInvestor) != handled.end(); }));
    EXPECT_EQ(Panel().TradeState(), 2);
    ASSERT_TRUE(Walk(true)) << Readable(Text(Panel().Label10->Caption));
    ASSERT_EQ(Panel().XPComboBoxBank->Items->GetCount(), 1);
    // The account has 16 digits: twelve become stars and the last four, 2233, stay readable.
    EXPECT_EQ(Text(Panel().XPComboBoxBank->Items->Get(0)), "工商银行 ************2233")
        << Readable(Text(Panel().XPComboBoxBank->Items->Get(0)));
    EXPECT_NE(ReadBytes(AccountPath("Consign.ini")).find("工商银行"), std::string::npos) << "the bank's name is kept";
}

TEST_F(Dispatch, AShortAccountIsShownAsItIs)
{
    Begin(STANDIN_TRADER, "Kind=1", "Bank=工商银行\r\nBankAccount=2233\r\n");
    BuildMarketsOf(ListWithoutMarkets());
    const size_t mark = handled.size();
    PressLogin();
    // A trading system of kind 1 (the kind that masks accounts) waits on the investor page.
    ASSERT_TRUE(WaitFor([mark] { return std::find(handled.begin() + long(mark), handled.end(), kTradeEventInvestor) != handled.end(); }));
    ASSERT_TRUE(Walk(true)) << Readable(Text(Panel().Label10->Caption));
    ASSERT_EQ(Panel().XPComboBoxBank->Items->GetCount(), 1);
    // With just four digits nothing stands before the readable tail, so no star is added.
    EXPECT_EQ(Text(Panel().XPComboBoxBank->Items->Get(0)), "工商银行 2233")
        << Readable(Text(Panel().XPComboBoxBank->Items->Get(0)));
    EXPECT_EQ(Journal().find("QueryBankAccount"), std::string::npos) << "the list carried the account";
}

// The bank arrives without an account, the panel asks for it, and the answer brings none either.
// The bank is then removed, but the login still has to reach the trading page at state 12.
TEST_F(Dispatch, ABankWhoseAccountNeverComesIsDropped)
{
    Begin(STANDIN_TRADER, "", "Bank=工商银行\r\nBankAccount=\r\n");
    BuildMarketsOf(ListWithoutMarkets());
    ASSERT_TRUE(LogInToTradingPage()) << Readable(Text(Panel().Label10->Caption));
    const std::vector<std::string> lines = Lines(Journal());
    const int asked = LineOf(lines, "QueryBankAccount(bank) = 0", 0);
    EXPECT_GT(asked, LineOf(lines, "QueryBank()", 0)) << Journal();
    ASSERT_GT(asked, 0) << Journal();
    // The bank kept its mark 'X' to the end of the answer: gone from the
    // array and the box, and no withdrawal limit is asked of a bank.
    EXPECT_EQ(TradeBook::Instance().banks.GetCount(), 0);
    EXPECT_EQ(Panel().XPComboBoxBank->Items->GetCount(), 0);
    EXPECT_EQ(Panel().XPComboBoxBank->ItemIndex, -1);
    EXPECT_EQ(LineOf(lines, "QueryFutureToBankLimit(", asked), -1) << Journal();
    EXPECT_EQ(Panel().TradeState(), 12);
}

TEST_F(Dispatch, WithoutTheOptionalBankCallsThePostedStepsEndTheLogin)
{
    Begin(STANDIN_TRADER_NO_OPTIONAL);
    BuildMarketsOf(ListWithoutMarkets());
    const size_t mark = handled.size();
    ASSERT_TRUE(LogInToTradingPage()) << Readable(Text(Panel().Label10->Caption));
    // The shorter name matches both the bank list query and the account query, so neither may
    // appear in the journal.
    EXPECT_EQ(Journal().find("QueryBank"), std::string::npos);
    EXPECT_EQ(Panel().XPComboBoxBank->Items->GetCount(), 0);
    // The two steps the panel posted to itself.
    std::vector<int> own;
    for (int code : std::vector<int>(handled.begin() + long(mark), handled.end()))
        if (code == kTradeEventBank || code == kTradeEventWithdrawLimit) own.push_back(code);
    // Comparing whole lists fixes the order of the two steps and also catches one that is posted
    // twice.
    EXPECT_EQ(own, (std::vector<int>{kTradeEventBank, kTradeEventWithdrawLimit}));
}

TEST_F(Dispatch, AMarketReloadRemapsTheContractsAndPositions)
{
    Begin();
    const std::vector<CVemoInstrumentField> list = ListWithoutMarkets();
    BuildMarketsOf(list);
    ASSERT_TRUE(LogInToTradingPage()) << Readable(Text(Panel().Label10->Caption));
    const std::string code = list[1].code;
    // The position carries the handle from before the reload, so the test can see whether the
    // rebuild updates positions along with contracts.
    InvestorPosition_Lite p{};
    std::snprintf(p.code, sizeof p.code, "%s", code.c_str());
    p.volume = 1;
    p.stock = FindContractInfo(code.c_str())->stock;
    ASSERT_GE(AddPosition(p), 0);
    const int32_t count = Contracts.Count();

    // The market's table reloaded with the first two mapped instruments swapped.
    std::vector<CVemoInstrumentField> swapped = list;
    std::swap(swapped[1], swapped[2]);
    std::string names, aliases;
    // Starts at 1, as the first instrument has no market and must stay out of the reloaded table
    // too. The alias records are 21 bytes wide, and copying at most 20 keeps a closing zero.
    for (size_t i = 1; i < swapped.size(); ++i) {
        names += StockRecord(0, swapped[i].code, "品种");
        std::string a(21, '\0');
        std::memcpy(a.data(), swapped[i].code, std::min<size_t>(std::strlen(swapped[i].code), 20));
        aliases += a;
    }
    WriteBytes(DataFile("SHFE", "nametbl.vm"), names);
    WriteBytes(DataFile("SHFE", "nametble.vm"), aliases);
    ASSERT_TRUE(MarketTable[0]->Load(true, false));
    const StockHandle now = StockHandleOf(STKPTR(MapTradeCodeToStock(code.c_str(), 0)));
    // Makes sure the swap really moved the instrument. With an unchanged handle the checks below
    // would pass without any remapping.
    ASSERT_NE(now.index, p.stock.index);

    // A market outside the mapping list changes nothing.
    Panel().BuildContractTable(1);
    EXPECT_EQ(FindContractInfo(code.c_str())->stock.index, p.stock.index);
    Panel().BuildContractTable(0);
    EXPECT_EQ(Contracts.Count(), count);
    EXPECT_EQ(FindContractInfo(code.c_str())->stock.index, now.index);
    EXPECT_EQ(Positions->GetItems()[0].stock.index, now.index);
    for (int32_t i = 1; i < Contracts.Count(); ++i)
        EXPECT_LT(Contracts.Items()[i - 1].stock.index, Contracts.Items()[i].stock.index) << i;

    // Without an investor nothing changes.
    Panel().OnTradeCloseClick();
    // Closing has emptied the table, and a rebuild without a login must not fill it again from the
    // market data.
    Panel().BuildContractTable(0);
    EXPECT_EQ(Contracts.Count(), 0);
}

TEST_F(Dispatch, AfterLoginReadsTheAccountFileEmptiesTheBookAndReleasesEveryStopHolder)
{
    Begin();
    BuildMarketsOf(ListWithoutMarkets());
    ASSERT_TRUE(LogInToTradingPage()) << Readable(Text(Panel().Label10->Caption));
    ASSERT_TRUE(Quiet());
    const std::string file = AccountPath("Consign.ini");
    // Stop holders on the heap: one the read does not release stays a leak
    // the sanitizer reports.
    static std::set<void*> held;
    held.clear();
    static StopListPort port;
    // Starts as a copy of the port in use, so the other calls keep working and release alone is
    // replaced.
    port = StopLists();
    port.release = [](StopOrderPointer* stops) {
        // Erasing answers 1 for a holder still outstanding and 0 for one already released or never
        // handed out, so a second release fails here.
        EXPECT_EQ(held.erase(stops), 1u) << "released once";
        delete[] reinterpret_cast<char*>(stops);
        return true;
    };
    InstallStopListPort(&port);
    struct Case {
        const char* text;
        int kind;
        int32_t mode;
        int timeOut, timeOutS, offset, offsetS, offsetSSell;
        int32_t ratio, ratioWidth;
        int autopending;
        int tag;
        bool working;
        uint32_t colour;
    };
    // "PPercentWidth"'s own default (500000) lies above its clamp.
    const Case cases[] = {
        {"", 0, omNormal, 5, 5, 0, 0, 0, 500000, 465000, 0, 10, true, 0xFFFFFF},
        {"[Script]\nTimeOut=8\nPriceOffset=2\nOrderColor=7\n[UI]\nPPercent=100000\nPPercentWidth=600000\nOrderTag=15\n",
         0, omNormal, 8, 8, 2, 2, 2, 293023, 465000, 0, 15, true, 0xC2C1C3},
        {"[Script]\nTimeOut=8\nTimeOutS=0\nAutopending1=0\nOrderColor=1\n[UI]\nPPercent=900000\nOrderTag=25\n", 2,
         omNormal, 8, 0, 0, 0, 0, 706977, 465000, 2, 25, false, 0xEED6CD},
        {"[UI]\nPPercent=abc\nOrderTag=0\n", 0, omNormal, 5, 5, 0, 0, 0, 293023, 465000, 0, 0, false, 0xFFFFFF},
        {"[UI]\nOrderTag=25\n", 0, omQuickHand, 5, 5, 0, 0, 0, 500000, 465000, 0, 10, true, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteBytes(file, c.text);
        WriteStandInSettings(tree, exchange.port, "Kind=" + std::to_string(c.kind));
        TradeSettings.OrderPanelMode = c.mode;
        // The middle position has no stop holder, so the read must pass over a null pointer
        // between two holders it has to release.
        for (int i = 0; i < 3; ++i) {
            InvestorPosition_Lite p{};
            p.volume = i + 1;
            if (i != 1) {
                char* holder = new char[56];
                held.insert(holder);
                p.stops = reinterpret_cast<StopOrderPointer*>(holder);
            }
            ASSERT_GE(AddPosition(p), 0);
        }
        // One order and one trade are put in so that the empty lists checked after the read show
        // that it cleared them.
        TradeBook::Instance().orders.Add(CVemoOrderField{});
        TradeBook::Instance().trades.Add(Trade_Lite{});
        Panel().LoadTradeSettings(1);
        const TTradeSettings& s = TradeSettings;
        EXPECT_EQ(s.TimeOut, c.timeOut);
        EXPECT_EQ(s.TimeOutS, c.timeOutS);
        EXPECT_EQ(s.PriceOffset, c.offset);
        EXPECT_EQ(s.PriceOffsetS, c.offsetS);
        EXPECT_EQ(s.PriceOffsetSSell, c.offsetSSell);
        EXPECT_EQ(Panel().PositionSplitRatio, c.ratio);
        EXPECT_EQ(Panel().PositionSplitRatioWidth, c.ratioWidth);
        EXPECT_EQ(s.Autopending1, c.autopending);
        EXPECT_EQ(int(Panel().XPListView1->Tag), c.tag);
        EXPECT_EQ(bool(Panel().XPPushRadioButton3->Checked), c.working);
        EXPECT_EQ(bool(Panel().XPPushRadioButton4->Visible), c.mode != omQuickHand);
        EXPECT_EQ(uint32_t(Panel().PanelF24->Color), c.colour);
        EXPECT_EQ(s.KeyboardOrder, false);
        EXPECT_EQ(s.OrderHedgeFlag, '1');
        EXPECT_EQ(Text(Panel().XPEdit1001->Text), "1");
        EXPECT_EQ(Text(Panel().XPEdit1002->Text), "对手价");
        EXPECT_EQ(TradeBook::Instance().orders.GetCount(), 0);
        EXPECT_EQ(TradeBook::Instance().trades.GetCount(), 0);
        EXPECT_EQ(Positions->GetCount(), 0);
        EXPECT_TRUE(held.empty());
    }
    // The installed port leads to this test's own release function, so it is taken out before
    // other tests run.
    InstallStopListPort(nullptr);
    EXPECT_TRUE(boxes.empty());
}

