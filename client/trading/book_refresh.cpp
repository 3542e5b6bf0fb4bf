// The requests that reload the day's book from the trading library: today's
// orders, today's trades and the positions. The login walks through them
// (steps 3, 4 and 5) and the book's events chain them; a failed request in
// the login step that made it ends the login.
#include "trading/position_keeping.h"
#include "trading/trade_binding.h"
#include "trading/trade_book.h"
#include "trading/trade_panel.h"

#include "foundation/string_helpers.h"
#include "platform/system/clock.h"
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

void TTradePanel::XPButton4Click(TObject* Sender)
{
    // The stop-order dialog's position may go away with the refresh.
    if (Hooks.closeStopOrderDialog) Hooks.closeStopOrderDialog();
    if (Sender) {
        // A user's refresh shares the queries' interval and waits for the
        // one running; the chain's own requests are never refused.
        if (!QueryIntervalElapsed()) {
            char text[640];
            std::snprintf(text, sizeof text,
                          "为减轻对交易服务器的压力，两次查询之间应间隔 %u 秒。\r\n\r\n"
                          "刷新当日委托、当日成交和持仓，查询资金、结算单、持仓明细、历史成交、交易统计和出入金等均受此时间间隔限制。\r\n"
                          "当日委托、当日成交和持仓均为自动刷新，通常您无需手工刷新，更不必频繁刷新。  ",
                          unsigned(QueryInterval / 1000));
            MessageBoxA(nullptr, text, "提示", MB_OK | MB_ICONWARNING | MB_TOPMOST);
            ClickOrderEntry();
            return;
        }
        // A chain whose answers stopped coming (the library gives a request
        // up after its own wait; this is the terminal's bound for one that
        // does not) no longer holds off a new refresh.
        const bool stale = XPButton4->Tag != 0 && IsTickElapsed(RefreshChainTick, GetTickCount(), kRefreshChainWaitMs);
        if (XPButton4->Tag != 0 && !stale) {
            MessageBoxA(nullptr,
                        "前次查询尚未完成，请稍后重试。\r\n\r\n建议：当日委托、当日成交和持仓均为自动刷新，"
                        "通常您无需手工刷新，更不必频繁刷新。  ",
                        "提示", MB_OK | MB_ICONWARNING | MB_TOPMOST);
            return;
        }
        Panel14->Tag = 0;
        Panel16->Tag = 0;
        ReceivingTrades.clear();
        ReceivingPositions.clear();
    }
    // The chain goes on to the trades and the positions (also after a
    // reconnection, which asks without a sender). The book on screen stays
    // until each complete answer replaces it.
    XPButton4->Tag = 1;
    RefreshChainTick = GetTickCount();
    Panel8->Tag = 0;
    ReceivingOrders.clear();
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
    Panel14->Tag = 0;
    ReceivingTrades.clear();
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
    ReceivingPositions.clear();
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
