// The real-time subscription: every instrument some part of the program
// needs live, collected in a fixed order of priority (the trading
// terminal's contracts and positions first, the quote strip last), at most
// 256 keys, and sent as changes when the quote client has a list already:
// the server sends snapshots only for the new keys at the front.
#include "subscription.h"

#include "mframe.h"

#include "alerts/alarm.h"
#include "marketdata/blocks.h"
#include "marketdata/bond_info.h"
#include "marketdata/data_agent.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "network/normal_clnt.h"
#include "network/service_rights.h"
#include "trading/trade_book.h"
#include "trading/trade_link.h"
#include "views/multi_view_child.h"
#include "views/multi_view_main.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kListCapacity = 384;
// The market key of the bond-futures exchange.
constexpr int16_t kBondFuturesMarketKey = 2300;

bool Holds(const EArray<STKMS>& list, const STKMS& key)
{
    for (int32_t i = list.GetCount() - 1; i >= 0; --i)
        if (list.GetData()[i].Equals(key)) return true;
    return false;
}

// The sources that test the user's market rights.
void AddWithRight(EArray<STKMS>* list, const STKPTR& stock)
{
    if (stock.IsNone() || !HasMarketRight(stock.market, stock.type)) return;
    AddInstrumentUnique(list, stock);
}

bool Full(const EArray<STKMS>& list) { return list.GetCount() >= kMaxSubscription; }

}  // namespace

bool AddInstrumentUnique(EArray<STKMS>* list, const STKPTR& stock)
{
    const STKMS key = STKMS::FromSTKPTR(stock);
    if (Holds(*list, key)) return false;
    return list->Add(key) >= 0;
}

bool AddCodeIfFound(EArray<STKMS>* list, uint8_t marketIndex, const char* code)
{
    if (marketIndex >= MarketCount || !code || !*code) return false;
    const STKINFO* hit = FindStockInMarket(code, marketIndex);
    return hit && AddInstrumentUnique(list, STKPTR(hit));
}

void TMFrame::RebuildSubscription(bool incremental)
{
    ++SubscriptionRebuilds;
    LastRebuildIncremental = incremental;
    TRealDataClnt* quote = CurrentRealDataClnt;
    if (!CurrentNormalClnt || !quote || !PageWindow) return;
    auto* list = new EArray<STKMS>(kListCapacity);

    // The linked trading terminal's contracts.
    uint8_t records[kTradeLinkMaxRecords * kTradeLinkRecord];
    int32_t recordCount = 0;
    GetTradeLinkSubscriptions(records, &recordCount);
    for (int32_t i = 0; i < recordCount; ++i) {
        if (Full(*list)) break;
        char code[33] = {};
        std::memcpy(code, records + size_t(i) * kTradeLinkRecord + 12, 32);
        const STKPTR stock = MapCodeToInstrument(code);
        if (!stock.IsNone()) AddWithRight(list, stock);
    }
    // The trading account's positions.
    for (int32_t i = 0; Positions && i < Positions->GetCount(); ++i) {
        if (Full(*list)) break;
        const StockHandle& stock = Positions->GetItems()[i].stock;
        if (stock.market != 255) AddWithRight(list, HandleOf(stock));
    }
    // The default bond-futures contracts, whatever the rights and the room.
    const uint8_t bondMarket = FindMarketIndex(kBondFuturesMarketKey);
    for (int i = 0; i < 4; ++i) AddCodeIfFound(list, bondMarket, GetBondFuturesCode(i));
    // Alerts not yet triggered.
    if (Alarm)
        for (const ALARMREC& a : Alarm->alerts) {
            if (Full(*list)) break;
            if (a.triggered == 0) AddWithRight(list, a.stock);
        }
    // The views add their own, last sub-window first.
    for (int32_t i = PageWindow->subWindows.GetCount() - 1; i >= 0; --i)
        if (TMultiViewChild* child = PageWindow->subWindows.GetItems()[i]) child->CollectSubscription(list);
    // The shared bar series.
    for (int32_t i = 0; i < GetDataAgentCount(); ++i) {
        if (Full(*list)) break;
        if (const CDataAgent* agent = GetDataAgent(i)) AddWithRight(list, agent->stock);
    }
    // The status bar's index entries: appended as they stand.
    for (const STKPTR& s : IndexStore)
        if (!s.IsNone()) list->Add(STKMS::FromSTKPTR(s));
    // The quote strip's cards.
    if (DrawGrid1->Visible && QuoteRowBlock && QuoteRowBlock->members) {
        const int32_t cards = std::min<int32_t>(DrawGrid1->ColCount * DrawGrid1->RowCount, QuoteRowBlock->memberCount);
        for (int32_t i = 0; i < cards; ++i) {
            if (Full(*list)) break;
            AddWithRight(list, QuoteRowBlock->members[i].ToStkPtr());
        }
    }
    if (list->GetCount() > kMaxSubscription) list->SetCount(kMaxSubscription);

    const EArray<STKMS>* current = quote->Subscription();
    if (!incremental || !current) {
        quote->Subscribe(list, uint16_t(list->GetCount()));
        return;
    }
    STKMS fresh[kMaxSubscription], kept[kMaxSubscription];
    int32_t freshCount = 0, keptCount = 0;
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        const STKMS key = list->GetData()[i];
        if (Holds(*current, key))
            kept[keptCount++] = key;
        else
            fresh[freshCount++] = key;
    }
    if (freshCount > 0) {
        std::memcpy(list->GetData(), fresh, size_t(freshCount) * sizeof(STKMS));
        std::memcpy(list->GetData() + freshCount, kept, size_t(keptCount) * sizeof(STKMS));
        quote->Subscribe(list, uint16_t(freshCount));
    } else if (keptCount < current->GetCount()) {
        quote->Subscribe(list, 0);
    } else {
        delete list;
    }
}
