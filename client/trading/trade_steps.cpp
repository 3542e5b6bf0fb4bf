// The login page's, the layout's and the query pages' steps that the trading
// events run, in the least form that keeps the login walk going: the pages
// that own them give them their full work.
#include "trading/contract_table.h"
#include "trading/trade_binding.h"
#include "trading/trade_book.h"
#include "trading/trade_panel.h"
#include "trading/trade_settings.h"

#include "marketdata/market_info.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xplists.h"

#include <cstdio>

void TTradePanel::XPRadioButton6Click(TObject*) {}

void TTradePanel::XPButton4Click(TObject*)
{
    // Today's orders first; the book's events go on with the trades and the
    // positions.
    XPButton4->Tag = 1;
    const bool login = TradeState() < 12;
    const int r = TraderDll.QueryOrder ? TraderDll.QueryOrder(login ? 1 : 0) : kTraderInitFailed;
    if (r != 0) {
        XPButton4->Tag = 0;
        if (login) {
            char why[64];
            std::snprintf(why, sizeof why, "查询委托失败 (%i) ", r);
            OnTradeCloseClick(nullptr);
            LoadTradeSettings(0);
            Label10->Caption = why;
        }
    }
}

void TTradePanel::OnBookEvent(int code, int status, intptr_t data)
{
    // The book keeps nothing yet; a list's end walks the login on: orders,
    // trades, positions, then the banks.
    const bool end = data == 0 && status == 0;
    if (data && TraderDll.TraderDllFree) TraderDll.TraderDllFree(reinterpret_cast<void*>(data));
    if (!end || TradeState() >= 12) return;
    if (code == kTradeEventOrder && TradeState() == 3) {
        Panel11->Tag = 4;
        if (TraderDll.QueryTrade) TraderDll.QueryTrade("", "", 1);
    } else if (code == kTradeEventTrade && TradeState() == 4) {
        Panel11->Tag = 5;
        if (TraderDll.QueryInvestorPosition) TraderDll.QueryInvestorPosition(1);
    } else if (code == kTradeEventPosition && TradeState() == 5) {
        XPButton4->Tag = 0;
        // The bank list of this login replaces the last one's.
        TradeBook::Instance().banks.Clear();
        XPComboBoxBank->Items->Clear();
        if (!TraderDll.QueryBank || TraderDll.QueryBank() != 0) PostTradeEvent(kTradeEventBank, 4, 0);
    }
}

void TTradePanel::BuildContractTable(int market)
{
    // Only a logged-in account's table, and only for a market that maps
    // trading codes.
    const std::string account = Investor();
    if (account.empty() || market < 0 || !IsContractMapMarket(uint32_t(market))) return;
    const std::string settings = AccountSettingsFile(account.c_str());
    std::vector<CContractInfo> records;
    for (const CVemoInstrumentField& f : TradeBook::Instance().instruments) {
        CContractInfo c;
        if (MakeContractRecord(f, settings, c)) records.push_back(c);
    }
    Contracts.Replace(records.data(), int32_t(records.size()));
    if (Hooks.logAutoStopSettings) Hooks.logAutoStopSettings();
    for (TXPComboBox* box : {ComboBox1, XPComboBox8}) {
        box->Items->Clear();
        for (int32_t i = 0; i < Contracts.Count(); ++i) box->Items->Add(Contracts.Items()[i].code);
    }
    LoadShortContractNames(account.c_str());
    RebuildProductGroups();
    RemapContractHandles();
    if (Hooks.remapConditionOrders) Hooks.remapConditionOrders();
}
