// The login page's, the layout's and the query pages' steps that the trading
// events run, in the least form that keeps the login walk going: the pages
// that own them give them their full work.
#include "trading/book_order.h"
#include "trading/contract_table.h"
#include "trading/position_keeping.h"
#include "trading/trade_binding.h"
#include "trading/trade_book.h"
#include "trading/trade_library.h"
#include "trading/trade_lists.h"
#include "trading/trade_panel.h"
#include "trading/trade_settings.h"

#include "marketdata/market_info.h"
#include "marketdata/trade_code_index.h"
#include "platform/windows/msgbox.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>



bool TTradePanel::OrderRowShown(const CVemoOrderField& o) const
{
    return !XPPushRadioButton3->Checked || IsOrderWorking(o);
}

void TTradePanel::ShowOrderRow(int32_t index, bool added)
{
    const EArray<CVemoOrderField>& orders = TradeBook::Instance().orders;
    if (index < 0 || index >= orders.GetCount()) return;
    const CVemoOrderField& o = orders.GetData()[index];
    const bool shown = OrderRowShown(o);
    if (added) {
        if (!shown) return;
        TListItem* item = XPListView1->Items->Insert(0);
        item->Data = reinterpret_cast<void*>(intptr_t(index));
        SetRowTexts(item, OrderRowTexts(o));
        item->MakeVisible(false);
        return;
    }
    for (int row = 0; row < XPListView1->Items->GetCount(); ++row) {
        TListItem* item = XPListView1->Items->Item(row);
        if (reinterpret_cast<intptr_t>(item->GetData()) != index) continue;
        if (shown)
            SetRowTexts(item, OrderRowTexts(o));
        else
            XPListView1->Items->Delete(row);
        return;
    }
}

void TTradePanel::ShowTradeRow(int32_t index)
{
    const EArray<Trade_Lite>& trades = TradeBook::Instance().trades;
    if (index < 0 || index >= trades.GetCount()) return;
    // A summed view may merge it into a row it has: refilled whole.
    if (TradesView() != 0) {
        OnTradeRadioClick(nullptr);
        return;
    }
    TListItem* item = XPListView2->Items->Insert(0);
    item->Data = reinterpret_cast<void*>(intptr_t(index));
    SetRowTexts(item, TradeRowTexts(trades.GetData()[index]));
}



void TTradePanel::BuildContractTable(int market)
{
    // Only a logged-in account's table, and only for a market that maps
    // trading codes.
    const std::string account = Investor();
    if (account.empty() || market < 0 || !IsContractMapMarket(uint32_t(market))) return;
    const std::string settings = AccountSettingsFile(account.c_str());
    std::vector<CContractInfo> records;
    TradeCodeIndex codes;
    for (const CVemoInstrumentField& f : TradeBook::Instance().instruments) {
        CContractInfo c;
        if (MakeContractRecord(f, settings, c, &codes)) records.push_back(c);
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
