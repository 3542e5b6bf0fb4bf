// The requests that reload the day's book from the trading library: today's
// orders, today's trades and the positions. The login walks through them
// (steps 3, 4 and 5) and the book's events chain them; a failed request in
// the login step that made it ends the login.
#include "trading/position_keeping.h"
#include "trading/trade_binding.h"
#include "trading/trade_book.h"
#include "trading/trade_panel.h"

#include "platform/windows/msgbox.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xplists.h"

#include <cstdio>

bool TTradePanel::EndLoginStep(int32_t step, const char* text)
{
    if (TradeState() != step) return false;
    EndLogin(text);
    return true;
}

void TTradePanel::XPButton4Click(TObject*)
{
    TradeBook& book = TradeBook::Instance();
    // The chain goes on to the trades and the positions (also after a
    // reconnection, which asks without a sender).
    XPButton4->Tag = 1;
    Panel8->Tag = 0;
    XPListView1->Items->Clear();
    book.orders.Clear();
    const bool login = TradeState() <= 10;
    const int r = TraderDll.QueryOrder ? TraderDll.QueryOrder(login ? 1 : 0) : kTraderInitFailed;
    if (r == 0) {
        if (TradeState() == tsQueryOrders) Label10->Caption = "正在查询当日委托...";
        return;
    }
    XPButton4->Tag = 0;
    char why[64];
    std::snprintf(why, sizeof why, "查询当日委托失败 (%i) ", r);
    if (EndLoginStep(tsQueryOrders, why) || TradeState() == tsPageOrders) return;
    MessageBoxA(nullptr, why, "提示", MB_OK | MB_ICONERROR | MB_TOPMOST);
    ClickOrderEntry();
}

void TTradePanel::XPButton20Click(TObject* Sender)
{
    if (Sender) return XPButton4Click(Sender);
    TradeBook& book = TradeBook::Instance();
    Panel14->Tag = 0;
    XPListView2->Items->Clear();
    book.trades.Clear();
    const bool login = TradeState() <= 10;
    const int r = TraderDll.QueryTrade ? TraderDll.QueryTrade(nullptr, nullptr, login ? 1 : 0) : kTraderInitFailed;
    if (r == 0) {
        if (TradeState() == tsQueryTrades) {
            Label10->Caption = "正在查询当日成交...";
        } else {
            Label15->Font->Color = clBlue;
            Label15->Caption = "正在查询当日成交...";
        }
        return;
    }
    XPButton4->Tag = 0;
    char why[64];
    std::snprintf(why, sizeof why, "查询当日成交失败 (%i) ", r);
    if (EndLoginStep(tsQueryTrades, why)) return;
    Label15->Font->Color = clRed;
    Label15->Caption = why;
    Label15->Visible = true;
    Panel14Resize(nullptr);
    if (TradeState() == tsPageTrades) return;
    MessageBoxA(nullptr, why, "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
    ClickOrderEntry();
}

void TTradePanel::OnPositionRefreshClick(TObject* Sender)
{
    if (Sender) return XPButton4Click(Sender);
    Panel16->Tag = 0;
    XPListView3->Items->Clear();
    ReleaseAllPositionStops();
    if (Positions) Positions->Clear();
    const bool login = TradeState() <= 10;
    const int r = TraderDll.QueryInvestorPosition ? TraderDll.QueryInvestorPosition(login ? 1 : 0) : kTraderInitFailed;
    if (r == 0) {
        if (TradeState() == tsQueryPositions) Label10->Caption = "正在查询持仓...";
        return;
    }
    XPButton4->Tag = 0;
    char why[64];
    std::snprintf(why, sizeof why, "查询持仓失败 (%i) ", r);
    if (EndLoginStep(tsQueryPositions, why) || TradeState() == tsPagePositions) return;
    MessageBoxA(nullptr, why, "提示", MB_OK | MB_ICONERROR | MB_TOPMOST);
    ClickOrderEntry();
}
