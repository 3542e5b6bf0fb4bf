// Contracts and prices picked in the market views: the order panel's
// contract with its hedge boxes, volumes and price word; what the linked
// terminal is told (a real link and peer on the loopback); a chart's marks
// from the book or, logged out, from the terminal; and the futures
// markets' trading time at fixed clocks.
#include "../marketdata/market_fixture.h"
#include "link_peer.h"
#include "panel_host.h"

#include "foundation/user_folder.h"
#include "marketdata/market_data.h"
#include "platform/system/clock.h"
#include "trading/chart_links.h"
#include "trading/contract_table.h"
#include "trading/trade_book.h"
#include "trading/trade_settings.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace testing_support;
using namespace market_fixture;
using namespace link_peer;

namespace {

// The three numbers are market, type and record, counted from 0. They follow the order in which
// SetUp writes the name tables: cu1406 is the second record of market 0, IF1405 the second of
// market 1. Reordering those files moves the handles to other contracts.
const STKPTR kCu1405(0, 0, 0), kCu1406(0, 0, 1), kSr1405(1, 0, 0), kIf1405(1, 0, 1);

std::string Text(const AnsiString& s) { return s.c_str(); }

// Every test gets two loaded futures markets, a four-row contract table and a panel. Most of this
// state is global, so whatever SetUp or a test changes has to be put back in TearDown, or the next
// test starts from it.
class ChartLinks : public MarketTree {
protected:
    // The order matters: the data files are written before Load reads them, the markets are loaded
    // before StockHandleOf is asked for handles, and the contract table and default settings are
    // in place before the panel is created.
    void SetUp() override
    {
        saved = UserFolder;
        SetUserFolder((tree.Path("user") + "/").c_str());
        // The position of a record in the file becomes its record number, so cu1405 gets 0 and
        // cu1406 gets 1. The second file carries one 21-byte code for each record, in the same
        // order.
        WriteBytes(DataFile("SHFE", "nametbl.vm"), StockRecord(0, "cu1405", "沪铜1405") + StockRecord(0, "cu1406", "沪铜1406"));
        WriteBytes(DataFile("SHFE", "nametble.vm"), Code21("cu1405") + Code21("cu1406"));
        WriteBytes(DataFile("CZCE", "nametbl.vm"), StockRecord(0, "SR1405", "白糖1405") + StockRecord(0, "IF1405", "沪深"));
        WriteBytes(DataFile("CZCE", "nametble.vm"), Code21("SR1405") + Code21("IF1405"));
        MarketSpec shfe{2100, 1, "上期所", "SHFE", 50, 900, 1500};
        // Session limits are written as clock time, 900 for 9:00 and 1130 for 11:30, while a
        // market's currentMinute counts minutes from midnight. The last test relies on the gap
        // from 1130 to 1330.
        shfe.types = {{100, "C", {{900, 1130}, {1330, 1500}}}};
        MarketSpec czce{2200, 1, "郑商所", "CZCE", 50, 900, 1500};
        czce.types = {{100, "F", {{900, 1130}, {1330, 1500}}}};
        BuildMarkets({shfe, czce});
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(MarketTable[i]->Load(true, false));
        std::vector<CContractInfo> records;
        // The first element spells out std::tuple so that the braced ones after it take the same
        // type. The volume of 50 lies above the limit of 20 used in the keyboard test, and only
        // cu1406 has a default hedge other than 0.
        for (auto [code, stock, volume, hedge] : {std::tuple{"cu1405", kCu1405, 50, 0}, {"cu1406", kCu1406, 3, 1},
                                                  {"SR1405", kSr1405, 2, 0}, {"IF1405", kIf1405, 1, 0}}) {
            // The braces zero the record, so the fields not set below, such as the tick, are 0.
            CContractInfo c{};
            std::snprintf(c.code, sizeof c.code, "%s", code);
            c.stock = StockHandleOf(stock);
            c.defVol = volume;
            c.defHedge = hedge;
            // This value comes back as the multiplier of the position marks.
            c.multiple = 10;
            records.push_back(c);
        }
        ASSERT_TRUE(Contracts.Replace(records.data(), int32_t(records.size())));
        TradeSettings = TTradeSettings();
        host = std::make_unique<PanelHost>();
        // Both boxes start with exactly two entries, so a third one, at index 2, can only have
        // been added by the panel.
        for (TXPComboBox* box : {Panel().ComboBoxHedge, Panel().ComboBoxHedge2}) {
            box->Items->Clear();
            box->Items->Add("投机");
            box->Items->Add("保值");
        }
    }
    // The link is stopped first and the panel destroyed next, while the contracts and markets
    // still exist. The market tree goes last, after the tables filled from it are emptied.
    void TearDown() override
    {
        StopTradeLink();
        host.reset();
        Contracts.Clear();
        // Positions is a pointer that may still be null, for instance when a test has added no
        // position.
        if (Positions) Positions->Clear();
        TradeBook::Instance().Clear();
        TradeBook::Instance().loginStage = 0;
        TradeSettings = TTradeSettings();
        SetLocalTimeSource(nullptr);
        SetUserFolder(saved.c_str());
        MarketTree::TearDown();
    }
    // Pads a code with zero bytes to the fixed 21: cu1405 has 6 characters and gets 15 zeros. The
    // code may not be longer than 21 characters, since the subtraction is unsigned.
    static std::string Code21(const char* code) { return std::string(code) + std::string(21 - std::strlen(code), '\0'); }
    // The reference is valid from the end of SetUp until TearDown resets the host.
    TTradePanel& Panel() { return host->panel; }
    // The linked peer, with the link reporting nowhere.
    void LinkPeer(Peer& peer)
    {
        ASSERT_TRUE(StartLink(nullptr));
        // The login's answer is taken off here, so the next message a test receives is one that
        // its own calls caused.
        peer.Send(Login(500));
        ASSERT_EQ(Tag(peer.Receive()), "ACP|");
    }

    // Held by pointer so that TearDown can destroy the panel at a chosen moment, before the global
    // tables are emptied.
    std::unique_ptr<PanelHost> host;
    std::string saved;
};

}  // namespace

// Goes from IF1405, which has the third entry, to contracts that do not, and looks at both boxes
// each time, as they have to stay alike.
TEST_F(ChartLinks, HedgeBoxesOfferArbitrageOnlyForTheContractsThatTakeIt)
{
    TTradePanel& p = Panel();
    EXPECT_TRUE(p.SetOrderContract(kIf1405, false));
    for (TXPComboBox* box : {p.ComboBoxHedge, p.ComboBoxHedge2}) {
        ASSERT_EQ(box->Items->Count, 3);
        EXPECT_EQ(Text(box->Items->Strings(2)), "套利");
        // Selecting the third entry makes the later switch to cu1405 a real test: the entry
        // disappears while it is the selected one, and the index has to come back into range.
        box->ItemIndex = 2;
    }
    EXPECT_TRUE(p.SetOrderContract(kIf1405, false));  // not added twice
    EXPECT_EQ(p.ComboBoxHedge2->Items->Count, 3);
    EXPECT_TRUE(p.SetOrderContract(kCu1405, false));
    for (TXPComboBox* box : {p.ComboBoxHedge, p.ComboBoxHedge2}) {
        EXPECT_EQ(box->Items->Count, 2);
        // 0 is also the default hedge in cu1405's record.
        EXPECT_EQ(box->ItemIndex, 0);
    }
    // A contract's default hedge is selected in both.
    EXPECT_TRUE(p.SetOrderContract(kCu1406, false));
    EXPECT_EQ(p.ComboBoxHedge->ItemIndex, 1);
    EXPECT_EQ(p.ComboBoxHedge2->ItemIndex, 1);
}

TEST_F(ChartLinks, KeyboardPanelTakesTheClampedDefaultVolumeOnceAndForgetsUnknownContracts)
{
    // The mode is set before the first contract is chosen, because it decides which of the panel's
    // edits are filled.
    TradeSettings.OrderPanelMode = omKeyboard;
    TTradePanel& p = Panel();
    // With these limits the default volume of 50 lots for cu1405 is cut to 20, both in the edit
    // and in the up-down's position.
    p.UpDown1->Min = 1;
    p.UpDown1->Max = 20;
    EXPECT_TRUE(p.SetOrderContract(kCu1405, false));
    EXPECT_EQ(Text(p.ComboBox1->Text), "cu1405");
    EXPECT_EQ(Text(p.XPEdit1->Text), "20");
    EXPECT_EQ(p.UpDown1->Position, 20);
    EXPECT_EQ(Text(p.XPEdit2->Text), "对手价");
    EXPECT_EQ(TradeBook::Instance().contract, kCu1405);
    // The current contract again changes neither the volume nor the price.
    p.XPEdit1->Text = "7";
    // The volume and price typed here differ from the defaults, so a second fill by the same
    // contract would show at once.
    p.XPEdit2->Text = "3500";
    EXPECT_TRUE(p.SetOrderContract(kCu1405, false));
    EXPECT_EQ(Text(p.XPEdit1->Text), "7");
    EXPECT_EQ(Text(p.XPEdit2->Text), "3500");
    // A contract outside the table empties the panel; the price word is the
    // setting's.
    TradeSettings.DefaultPrice = 1;
    // Market 0 holds only records 0 and 1, so record 7 has no row in the contract table. The call
    // returns false, yet it still changes the panel and the book: code empty, volume 1, contract
    // none.
    EXPECT_FALSE(p.SetOrderContract(STKPTR(0, 0, 7), false));
    EXPECT_EQ(Text(p.ComboBox1->Text), "");
    EXPECT_EQ(Text(p.XPEdit1->Text), "1");
    EXPECT_EQ(Text(p.XPEdit2->Text), "挂单价");
    EXPECT_TRUE(TradeBook::Instance().contract.IsNone());
    // An empty table takes nothing.
    Contracts.Clear();
    // cu1405 was accepted above, so the refusal comes from the emptied table and not from the
    // handle.
    EXPECT_FALSE(p.SetOrderContract(kCu1405, false));
}

TEST_F(ChartLinks, PicksAndChartPricesTellTheLinkedTerminal)
{
    Peer peer;
    LinkPeer(peer);
    TTradePanel& p = Panel();
    // The short code is the one with a three-digit month: SR1405 loses the first digit of 1405 and
    // becomes SR405. For cu1405 the field stays empty.
    struct Case {
        STKPTR stock;
        const char* code;
        const char* shortCode;
    } cases[] = {{kSr1405, "SR1405", "SR405"}, {kCu1405, "cu1405", ""}};
    for (const Case& c : cases) {
        p.SetOrderContract(c.stock, true);
        // Each message is received before the next pick, so a code can't be compared with the
        // message of another case.
        const Bytes d = peer.Receive();
        ASSERT_EQ(Tag(d), "COD|");
        // The fields are read at fixed byte offsets: code at 16, short code at 48, one byte at 56
        // and the price as a double at 58. Both codes must end in a zero byte, as the strings are
        // built up to it.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data() + 16)), c.code);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data() + 48)), c.shortCode);
        EXPECT_EQ(d[56], 0);
        // A pick without a price sends 0.
        EXPECT_EQ(Get<double>(d.data() + 58), 0.0);
    }
    // Without the flag nothing goes out.
    p.SetOrderContract(kCu1406, false);
    // An empty result is the proof that the false flag kept the pick inside the program.
    EXPECT_TRUE(peer.Sync(500).empty());

    // A chart's price goes to the terminal and into the normal panel.
    EXPECT_TRUE(p.SetOrderFromChart(kCu1405, 71230.5, 0));
    const Bytes d = peer.Receive();
    ASSERT_EQ(Tag(d), "COD|");
    // The message carries the double as it is, while the edit shows it with two decimals,
    // 71230.50.
    EXPECT_EQ(Get<double>(d.data() + 58), 71230.5);
    EXPECT_EQ(Text(p.XPEdit1002->Text), "71230.50");
    EXPECT_EQ(TradeBook::Instance().contract, kCu1405);
    EXPECT_FALSE(p.SetOrderFromChart(STKPTR(0, 0, 7), 1.0, 0));
}

// First the book is the source, with rows that must and must not appear, then the same call is
// made logged out and the linked terminal's row is expected.
TEST_F(ChartLinks, MarksComeFromTheBookOfTheTablesInstrumentOrLoggedOutFromTheTerminal)
{
    TradeBook& book = TradeBook::Instance();
    // Stage 12 counts as logged in here, and 0 further down as logged out. That choice decides
    // where the marks come from.
    book.loginStage = 12;
    InvestorPosition_Lite pos{};
    std::strcpy(pos.code, "cu1405");
    pos.direction = '3';
    pos.part = 2;
    pos.volume = 2;
    pos.openPrice = 70000.5;
    pos.stock = StockHandleOf(kCu1405);
    ASSERT_EQ(AddPosition(pos), 0);
    // The same structure is added again as cu1406. It differs only in code and handle, so those
    // alone must keep it out of cu1405's marks.
    pos.stock = StockHandleOf(kCu1406);
    std::strcpy(pos.code, "cu1406");
    ASSERT_EQ(AddPosition(pos), 1);
    CVemoOrderField order{};
    std::strcpy(order.exchange, "SHFE");
    // Upper case on purpose: the chart asks for cu1405 and must still find this order. The
    // reference has leading blanks and is expected as the number 12.
    std::strcpy(order.code, "CU1405");
    std::strcpy(order.ref, "  12");
    order.direction = '1';
    order.offset = '0';
    order.status = '3';
    order.request = '3';
    order.volume = 5;
    order.traded = 1;
    order.price = 3500.2;
    book.orders.Add(order);
    order.status = '5';  // cancelled: no mark
    book.orders.Add(order);

    POSITIONMARK positions[4];
    ORDERMARK orders[4];
    // The fill byte shows which rows were written: a row that still begins with 0x77 was not
    // touched.
    std::memset(positions, 0x77, sizeof positions);
    std::memset(orders, 0x77, sizeof orders);
    FillChartTradeMarks(kCu1405, "cu1405", "", positions, 4, orders, 4);
    const auto* row = reinterpret_cast<const uint8_t*>(&positions[0]);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(row + 16)), "cu1405");
    EXPECT_EQ(row[0], 0);
    // The position's direction '3' becomes '1' in the mark, and its part goes into the flag
    // unchanged.
    EXPECT_EQ(positions[0].direction, '1');
    EXPECT_EQ(positions[0].flag, 2);
    EXPECT_EQ(positions[0].volume, 2);
    // Marks hold prices as integers in thousandths: 70000.5 becomes 70000500, and the order's
    // 3500.2 becomes 3500200.
    EXPECT_EQ(positions[0].price, 70000500);
    EXPECT_EQ(positions[0].multiplier, 10);
    EXPECT_EQ(uint8_t(positions[1].head[0]), 0x77);  // one position of this instrument
    EXPECT_EQ(std::string(orders[0].head + 4), "SHFE");
    // The reference number lies at byte 48 of the row and is read from the raw bytes.
    EXPECT_EQ(Get<int32_t>(reinterpret_cast<const uint8_t*>(&orders[0]) + 48), 12);
    EXPECT_EQ(orders[0].direction, '1');
    EXPECT_EQ(orders[0].volume, 5);
    EXPECT_EQ(orders[0].unused, 1);  // the traded volume
    EXPECT_EQ(orders[0].price, 3500200);
    EXPECT_EQ(uint8_t(orders[1].head[0]), 0x77);

    // The code's table record is another instrument: no rows.
    std::memset(positions, 0x77, sizeof positions);
    // The book has positions for both contracts, but here the handle says cu1406 and the code
    // cu1405. Rows are given only when the two agree.
    FillChartTradeMarks(kCu1406, "cu1405", "", positions, 4, orders, 4);
    EXPECT_EQ(uint8_t(positions[0].head[0]), 0x77);

    // Logged out the linked terminal's rows are drawn.
    book.loginStage = 0;
    Peer peer;
    LinkPeer(peer);
    // The terminal sends the price already in thousandths, so 71000000 is expected back unchanged.
    peer.Send(Position(1, 0, "CU1405", '0', 9, 71000000));
    // Comes between sending and drawing so that the link has taken the row before the marks are
    // asked for.
    peer.Sync(500);
    std::memset(positions, 0, sizeof positions);
    FillChartTradeMarks(kCu1405, "cu1405", "", positions, 4, orders, 4);
    EXPECT_EQ(positions[0].volume, 9);
    EXPECT_EQ(positions[0].price, 71000000);
}

TEST_F(ChartLinks, MarksOfBothSidesByEitherCodeWithinTheRoomsAndOnlyWorkingOrders)
{
    TradeBook& book = TradeBook::Instance();
    book.loginStage = 12;
    // A long and a short position of the chart's contract, one of another.
    for (auto [direction, volume, price, stock] : {std::tuple{'2', 2, 70000.0, kCu1405}, {'3', 1, 71000.0, kCu1405},
                                                   {'2', 4, 72000.0, kCu1406}}) {
        InvestorPosition_Lite p{};
        // The code has to match the handle, because the marks are looked up by both.
        std::strcpy(p.code, stock == kCu1405 ? "cu1405" : "cu1406");
        p.direction = direction;
        p.volume = volume;
        p.openPrice = price;
        p.stock = StockHandleOf(stock);
        ASSERT_GE(AddPosition(p), 0);
    }
    // Working, all traded, refused, working with its cancel refused.
    for (auto [status, request, price] :
         {std::tuple{'3', '3', 70100.0}, {'0', '3', 70200.0}, {'4', '4', 70300.0}, {'4', '3', 70400.0}}) {
        CVemoOrderField o{};
        std::strcpy(o.exchange, "SHFE");
        std::strcpy(o.code, "cu1405");
        o.direction = '0';
        o.offset = '0';
        o.status = status;
        o.request = request;
        o.volume = 3;
        o.price = price;
        ASSERT_GE(book.orders.Add(o), 0);
    }
    // Prices are the expected marks in thousandths and in row order; an empty list means that no
    // row may be written.
    struct Case {
        const char* code1;
        const char* code2;
        int positionRoom, orderRoom;
        std::vector<int32_t> positionPrices, orderPrices;
    } cases[] = {
        {"cu1405", "", 4, 4, {70000000, 71000000}, {70100000, 70400000}},
        {"CU405", "cu1405", 4, 4, {70000000, 71000000}, {70100000, 70400000}},  // the converted code finds it
        {"cu1405", nullptr, 1, 0, {70000000}, {}},                                // the rooms bound the rows
        {"ag1405", "", 4, 4, {}, {}},                                             // no such contract
    };
    for (const Case& c : cases) {
        // One row more than the largest room of 4, so there is always a row behind the last
        // permitted one to look at.
        POSITIONMARK positions[5];
        ORDERMARK orders[5];
        std::memset(positions, 0x5A, sizeof positions);
        std::memset(orders, 0x5A, sizeof orders);
        FillChartTradeMarks(kCu1405, c.code1, c.code2, positions, c.positionRoom, orders, c.orderRoom);
        for (size_t i = 0; i < c.positionPrices.size(); ++i) {
            EXPECT_EQ(positions[i].price, c.positionPrices[i]) << c.code1 << " " << i;
            // Directions '2' and '3' of the book appear as '0' and '1' in the marks.
            EXPECT_EQ(positions[i].direction, i == 0 ? '0' : '1') << "long, then short";
            EXPECT_EQ(positions[i].volume, i == 0 ? 2 : 1);
            EXPECT_EQ(positions[i].multiplier, 10);
        }
        for (size_t i = 0; i < c.orderPrices.size(); ++i) {
            EXPECT_EQ(orders[i].price, c.orderPrices[i]) << c.code1 << " " << i;
            EXPECT_EQ(orders[i].volume, 3);
        }
        // Rows past those filled are left as they were.
        EXPECT_EQ(uint8_t(positions[c.positionPrices.size()].head[0]), 0x5A) << c.code1;
        EXPECT_EQ(uint8_t(orders[c.orderPrices.size()].head[0]), 0x5A) << c.code1;
    }
    // No rows to fill: nothing written, no crash.
    FillChartTradeMarks(kCu1405, "cu1405", "", nullptr, 4, nullptr, 4);
}

TEST_F(ChartLinks, FuturesTradeInTheirSessions)
{
    // A Wednesday; the market's minute is the one its clock noted last.
    static const SYSTEMTIME wednesday{2026, 12, 3, 16, 10, 0, 0, 0};
    SetLocalTimeSource([](SYSTEMTIME* out) { *out = wednesday; });
    SetUtcTimeSource([](SYSTEMTIME* out) { *out = wednesday; });
    struct Case {
        uint16_t minute;
        bool trading;
    } cases[] = {{600, true}, {720, false}, {899, true}, {1200, false}};
    // 600 is 10:00, inside the morning session; 720 is 12:00, in the break; 899 is 14:59, the last
    // minute before the close; 1200 is 20:00, after it.
    for (const Case& c : cases) {
        MarketTable[0]->currentMinute = c.minute;
        // Minute 0 is outside this market's sessions, so the answer for all futures depends on
        // market 0 alone.
        MarketTable[1]->currentMinute = 0;
        EXPECT_EQ(IsMarketTradingNow(2100), c.trading) << c.minute;
        EXPECT_EQ(IsFuturesTradingTime(), c.trading) << c.minute;
    }
    EXPECT_FALSE(IsMarketTradingNow(1000));  // no such market here
    // Put back here because TearDown resets only the local time source.
    SetUtcTimeSource(nullptr);
}
