// The quick-deal bar as a strip of the main window: it stays on screen and
// takes orders to the exchange while the trade panel is hidden, and a
// modification made while the order panel is folded away puts the focus on
// the bar's price and the pointer on the bar's button of the order.
#include "frame_fixture.h"
#include "../trading/exchange_peer.h"

#include "marketdata/market_info.h"
#include "network/logger_binding.h"
#include "platform/system/library.h"
#include "trading/contract_table.h"
#include "trading/trade_binding.h"
#include "trading/trade_book.h"
#include "trading/trade_library.h"
#include "trading/trade_panel.h"
#include "trading/trade_settings.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

using namespace frame_fixture;
using testing_support::ReadBytes;
using testing_support::Readable;

namespace {

std::vector<std::string> cancels;

int RecordCancel(CVemoOrderField* order, const char* reason)
{
    cancels.push_back(std::string(order->ref) + "/" + reason);
    return 0;
}

std::string Str(const AnsiString& s) { return std::string(s.c_str()); }

// Whether control lies inside ancestor (or is it).
bool Inside(const TControl* control, const TWinControl* ancestor)
{
    for (const TControl* c = control; c; c = c->Parent)
        if (c == ancestor) return true;
    return false;
}

class QuickDeal : public Frame {
protected:
    void TearDown() override
    {
        Contracts.Clear();
        TradeBook::Instance().orders.Clear();
        Frame::TearDown();
    }
    // Floats the panel with the 浮动 button (the quick-deal setting on): the
    // bar shows by its own rule.
    void Float()
    {
        TradeSettings.QuickDeal = true;
        TradeSettings.FloatUI = false;
        frame->TradePanel->XPButtonCmdFloat->Click();
        wintest::RunFor(5);
    }
    // The demonstration exchange's copper contracts are named by the months
    // from the one the server starts in: the SHFE instruments C000 onwards of
    // the fixture's tables take the codes of the months around today as their
    // trading codes, so that whatever month the server starts in, some map.
    void MapCopperMonths()
    {
        std::string aliases;
        const std::time_t now = std::time(nullptr);
        std::tm today{};
        localtime_r(&now, &today);
        for (int k = -1; k <= 13; ++k) {
            int month = today.tm_mon + 1 + k, year = today.tm_year + 1900;
            while (month > 12) month -= 12, ++year;
            while (month < 1) month += 12, --year;
            char code[21] = {};
            std::snprintf(code, sizeof code, "cu%02d%02d", year % 100, month);
            aliases.append(code, sizeof code);
        }
        for (int i = 15; i < 320; ++i) {
            char code[21] = {};
            std::snprintf(code, sizeof code, "C%03d", i);
            aliases.append(code, sizeof code);
        }
        testing_support::WriteBytes(DataFile("SHFE", "nametble.vm"), aliases);
        testing_support::WriteBytes(tree.Path("cfg/Trading.ini"), "[Option]\nContractMapPriority=2000\n");
    }
    static POINT Cursor()
    {
        POINT p{};
        GetCursorPos(&p);
        return p;
    }
    static POINT Centre(TControl* c)
    {
        const TPoint p = c->ClientToScreen(TPoint(c->Width / 2, c->Height / 2));
        return POINT{p.x, p.y};
    }
};

TEST_F(QuickDeal, AModificationWithThePanelFoldedPutsTheFocusAndThePointerOnTheBar)
{
    Start(1);
    struct Restore {
        TraderDllTable saved = TraderDll;
        ~Restore() { TraderDll = saved; }
    } restore;
    TraderDll.OrderAction = RecordCancel;
    TTradePanel& p = *frame->TradePanel;
    // The contract is tradeable, so the order can be put back.
    CContractInfo copper{};
    std::snprintf(copper.code, sizeof copper.code, "C005");
    std::snprintf(copper.exchange, sizeof copper.exchange, "SHFE");
    copper.tick = 1;
    copper.defVol = 1;
    copper.stock = StockHandleOf(Stock(0, 5));
    ASSERT_TRUE(Contracts.Replace(&copper, 1));
    frame->Panel7->Visible = true;
    p.SetTradeState(tsPageTrade);
    Float();
    ASSERT_TRUE(frame->PanelQuickDeal->Visible);
    // The order panel folded away: the bar is the order entry in use.
    p.XPButton48->Tag = 1;
    p.Panel7Resize(nullptr);

    struct Case {
        int32_t mode;
        char direction, offset;
        TXPButton* button;
    } const cases[] = {
        {omNormal, '0', '0', p.XPButton42},   {omNormal, '1', '0', p.XPButton43},
        {omNormal, '0', '3', p.XPButton44},   {omNormal, '1', '3', p.XPButton45},
        {omNormal, '0', '1', p.XPButton46},   {omNormal, '1', '1', p.XPButton47},
        {omKeyboard, '1', '3', p.XPButton45}, {omKeyboard, '0', '1', p.XPButton46},
    };
    for (const Case& c : cases) {
        TradeSettings.OrderPanelMode = c.mode;
        TradeBook::Instance().orders.Clear();
        frame_fixture::AddWorkingOrder(c.direction, c.offset);
        p.XPPushRadioButton4->Checked = true;
        p.XPPushRadioButton4->OnClick(p.XPPushRadioButton4);
        ASSERT_EQ(p.XPListView1->Items->GetCount(), 1);
        p.XPListView1->Items->Item(0)->Selected = true;
        if (p.XPListView1->CanFocus()) p.XPListView1->SetFocus();
        SetCursorPos(1, 1);
        cancels.clear();
        boxes.clear();
        p.XPButton30->Click();
        EXPECT_EQ(cancels, (std::vector<std::string>{"77/手工撤单"})) << c.button->Name.c_str();
        EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : Readable(boxes[0]));
        EXPECT_EQ(Str(p.XPComboBox8->Text), "C005");
        EXPECT_EQ(GetFocus(), p.XPPriceEdit2->GetHandle()) << c.button->Name.c_str();
        const POINT at = Cursor(), centre = Centre(c.button);
        EXPECT_EQ(at.x, centre.x) << c.button->Name.c_str();
        EXPECT_EQ(at.y, centre.y) << c.button->Name.c_str();
    }

    // Docked, the bar is hidden: the modification leaves focus and pointer
    // where they were.
    TradeSettings.OrderPanelMode = omNormal;
    p.XPButtonCmdFloat->Click();
    ASSERT_FALSE(frame->PanelQuickDeal->Visible);
    p.XPListView1->Items->Item(0)->Selected = true;
    p.XPListView1->SetFocus();
    SetCursorPos(1, 1);
    p.XPButton30->Click();
    EXPECT_NE(GetFocus(), p.XPPriceEdit2->GetHandle());
    EXPECT_EQ(Cursor().x, 1);
    EXPECT_EQ(Cursor().y, 1);
}

TEST_F(QuickDeal, AnOrderFromTheBarWithThePanelHiddenReachesTheExchangeAndShowsThePanel)
{
    const char account[] = "8800001", password[] = "Typed-Pass-42";
    ExchangePeer exchange;
    ASSERT_TRUE(exchange.Start(account, password));
    InstallStandIns(tree, exchange.port);
    SetLibraryFolder(tree.Path("bin"));
    MapCopperMonths();
    ASSERT_TRUE(MarketTable[0]->Load(true, false));
    ResetContractMapMarkets();
    LoadContractMapPriority();
    ASSERT_EQ(GetContractMapMarketCount(), 1u);
    Start(1);
    // However the test ends, the library's session ends with it and its
    // events are handled before the window goes.
    struct EndSession {
        TMFrame*& frame;
        ~EndSession()
        {
            if (frame) {
                frame->TradePanel->FinalizeTrading();
                ProcessMessages();
                wintest::RunFor(50);
                delete frame;
                frame = nullptr;
            }
            wintest::RunFor(5);
            SetLibraryFolder("");
            std::memset(&TraderDll, 0, sizeof TraderDll);
            std::memset(&LoggerDll, 0, sizeof LoggerDll);
        }
    } endSession{frame};
    ASSERT_TRUE(TradingLibraryBound());
    TTradePanel& panel = *frame->TradePanel;
    for (int i = 0; i < 2 && !frame->Panel7->Visible; ++i) frame->N37Click(frame->N37);
    ASSERT_TRUE(frame->Panel7->Visible);
    // The margin centre's query form that the login's key record opens is
    // a modal window of its own, not this test's subject.
    int marginCentreForms = 0;
    panel.Hooks.showMarginCentre = [&](const uint32_t*) { ++marginCentreForms; };
    answer = IDYES;
    panel.XPComboBox1->Text = account;
    panel.XPEdit5->Text = password;
    panel.XPEditSK1->Text = panel.VerifyCode;
    panel.XPButton5Click();
    // Through the login's pages (notice, statement) to the page 交易.
    for (int page = 0; page < 8 && panel.TradeState() < tsPageTrade; ++page) {
        ASSERT_TRUE(WaitFor([&] {
            const int32_t s = panel.TradeState();
            return s >= tsPageTrade || s == 1 || s == 2 || s == 7 || s == 8;
        })) << Readable(Str(panel.Label10->Caption));
        if (panel.TradeState() >= tsPageTrade) break;
        const int32_t at = panel.TradeState();
        panel.XPButton19Click();
        ASSERT_TRUE(WaitFor([&] { return panel.TradeState() != at; }));
    }
    ASSERT_EQ(panel.TradeState(), tsPageTrade) << Readable(Str(panel.Label10->Caption));
    ASSERT_GT(Contracts.Count(), 0);
    const CContractInfo contract = Contracts.Items()[0];
    ASSERT_TRUE(exchange.Control(std::string("open ") + contract.exchange));
    ASSERT_TRUE(exchange.Control(std::string("price ") + contract.code + " 70000"));

    // Floating with the quick-deal setting on, the bar shows: a strip across
    // the main window under its menu and above the views, outside the panel.
    TradeSettings.OrderPanelMode = omNormal;
    Float();
    TPanel* bar = frame->PanelQuickDeal;
    ASSERT_TRUE(bar->Visible);
    EXPECT_EQ(bar->Parent, frame);
    EXPECT_FALSE(Inside(bar, frame->Panel7));
    EXPECT_GE(bar->Top, frame->Panel9->Top + frame->Panel9->Height);
    EXPECT_LE(bar->Top + bar->Height, frame->WorkArea->Top);
    EXPECT_EQ(bar->Width, frame->ClientWidth);

    // 隐藏 hides the panel as the 交易 button does; the bar stays.
    panel.XPButtonCmdMinimize->Click();
    ASSERT_FALSE(frame->Panel7->Visible);
    ASSERT_FALSE(frame->N37->Checked);
    EXPECT_TRUE(IsWindowVisible(bar->GetHandle()));
    EXPECT_TRUE(IsWindowVisible(panel.XPButton42->GetHandle()) && panel.XPButton42->Enabled);

    // 买订立 on the bar: the buy goes to the exchange at the bar's price and
    // volume, then the panel shows again.
    panel.XPComboBox8->Text = contract.code;
    panel.XPEdit12->Text = "2";
    panel.XPPriceEdit2->Text = "69500";
    const size_t before = Lines(ReadBytes(tree.Path("journal.txt"))).size();
    boxes.clear();
    // A user's click on the main window where the bar shows 买订立.
    const POINT centre = Centre(panel.XPButton42);
    const TPoint on = frame->ScreenToClient(TPoint(centre.x, centre.y));
    wintest::Click(frame->GetHandle(), on.x, on.y);
    const std::string sent = std::string("OrderInsert(\"") + contract.code + "\", \"" + contract.exchange +
                             "\", 69500, 2, '0', '0', '1', '2', ref, ";
    std::string line;
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::string> lines = Lines(ReadBytes(tree.Path("journal.txt")));
        for (size_t i = before; i < lines.size(); ++i)
            if (lines[i].rfind(sent, 0) == 0) line = lines[i];
        return !line.empty();
    })) << sent;
    EXPECT_NE(line.find(") = 0 "), std::string::npos) << Readable(line);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].substr(0, boxes[0].find('|')), "确认") << Readable(boxes[0]);
    EXPECT_TRUE(frame->N37->Checked);
    EXPECT_TRUE(frame->Panel7->Visible);
}

}  // namespace
