// Resetting one market's data: when it opens (its live quotes and trend data
// cleared, its series and views reloaded) and when the server re-initialised
// its instrument table (blocks, bonds, options, alerts and the quote strip's
// block carried across the reload by name).
#include "mframe.h"

#include "alerts/alarm.h"
#include "foundation/configure_mgr.h"
#include "marketdata/blocks.h"
#include "marketdata/bond_info.h"
#include "marketdata/data_agent.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "options/calc_center.h"
#include "options/data_center.h"
#include "quotelists/commodity_picker.h"
#include "trading/trade_book.h"
#include "views/draw_view.h"
#include "views/multi_view_child.h"
#include "views/multi_view_main.h"

#include <string>

namespace {

TMarketData* MarketOf(int index) { return index >= 0 && index < MarketCount ? GetMarket(uint8_t(index)) : nullptr; }

bool IsChart(int16_t kind) { return kind == VIEW_KIND_TREND || kind == VIEW_KIND_KLINE; }

}  // namespace

void TMFrame::RefreshMarket(int index)
{
    TMarketData* market = MarketOf(index);
    if (!market) return;
    market->ClearRealDataAndTrend();
    for (uint16_t t = 0; t < market->info.typeCount; ++t) RefreshAgents(uint8_t(index), uint8_t(t));
    if (!PageWindow) return;
    for (int i = PageWindow->subWindows.GetCount() - 1; i >= 0; --i) {
        TMultiViewChild* c = PageWindow->subWindows.GetItems()[i];
        if (!c) continue;
        if (c->attr.viewKind == VIEW_KIND_QUOTELIST) {
            c->Invalidate();
        } else if (IsChart(c->attr.viewKind) && c->attr.stock.market == index) {
            // The chart classes reload their data there.
            if (auto* chart = dynamic_cast<TDrawView*>(c)) chart->RestoreHistoryBlockIds();
            c->Invalidate();
        }
    }
}

void TMFrame::ReloadIndexStoreForMarket(int index)
{
    if (!MarketOf(index)) return;
    for (const STKPTR& s : IndexStore)
        if (!s.IsNone() && s.market == index) {
            LoadIndexStore();
            return;
        }
}

void TMFrame::ReinitMarket(int index)
{
    TMarketData* market = MarketOf(index);
    if (!market) return;
    ConfigureMgr* settings = ConfigureMgr::Instance();
    const bool alerts = Alarm && market->marketKey == 2000;
    // 1-2. What must survive the reload: the strip's block by name, the alerts.
    if (DrawGrid1->Visible) {
        const std::string name =
            QuoteRowBlock ? std::string(QuoteRowBlock->name, strnlen(QuoteRowBlock->name, sizeof QuoteRowBlock->name))
                          : std::string();
        settings->SetString(4, "Parameter", "QuoteBlock", name.c_str());
    }
    if (alerts) Alarm->SaveFile();
    // 3-4. The market's live data, the bonds.
    market->ClearRealDataAndTrend();
    LoadBondsInfo();
    LoadBondValues();
    // 5. The option records are keyed by the handles of the tables just
    // reloaded: a market with options has the option data loaded again.
    auto* options = static_cast<OptionsCalculator*>(CalcCenter::GetInstance()->GetCalculator(1));
    if (options && options->MarketHasOptions(uint16_t(market->marketKey)))
        DataCenter::GetInstance()->GetCenter(1)->Load(nullptr);
    // 6. The charts' history blocks by name: block ids may change in the
    // reload (7).
    if (PageWindow)
        for (int i = PageWindow->subWindows.GetCount() - 1; i >= 0; --i) {
            TMultiViewChild* c = PageWindow->subWindows.GetItems()[i];
            if (c && IsChart(c->attr.viewKind))
                if (auto* chart = dynamic_cast<TDrawView*>(c)) chart->SaveHistoryBlockNames();
        }
    LoadAllBlocks();
    // 8. An open instrument picker shows the new tables, nothing chosen.
    if (OpenStockPicker) OpenStockPicker->FillMarketTree(-1);
    // 9. The bar series of the market.
    for (uint16_t t = 0; t < market->info.typeCount; ++t) RefreshAgents(uint8_t(index), uint8_t(t));
    // 10. The views.
    if (PageWindow)
        for (int i = PageWindow->subWindows.GetCount() - 1; i >= 0; --i) {
            TMultiViewChild* c = PageWindow->subWindows.GetItems()[i];
            if (!c) continue;
            const int16_t kind = c->attr.viewKind;
            if (kind == VIEW_KIND_QUOTELIST) {
                c->Notify(NOTIFY_BLOCK_CHANGED, STKPTR(), int32_t(c->attr.blockId), 0);
                c->Invalidate();
            } else if (IsChart(kind)) {
                if (auto* chart = dynamic_cast<TDrawView*>(c)) chart->RestoreHistoryBlockIds();
                c->Invalidate();
            } else if (kind == VIEW_KIND_OPTIONBOARD) {
                c->Notify(NOTIFY_BLOCK_CHANGED, STKPTR(), index, 0);
            }
        }
    // 11. The strip finds its block again by name.
    if (DrawGrid1->Visible) {
        AnsiString name = settings->GetString(4, "Parameter", "QuoteBlock", "");
        QuoteRowBlock = name.IsEmpty() ? nullptr : FindBlockByName(name.c_str());
        QuoteRowBlockId = QuoteRowBlock ? QuoteRowBlock->blockId : -1;
        LayoutQuoteStrip(true);
        DrawGrid1->Invalidate();
    }
    // 12-13.
    if (alerts) Alarm->LoadFile();
    RebuildSubscription(false);
}

void TMFrame::BuildContractTable(int index)
{
    // The trading panel's sorted contract table comes with the trading
    // library; a contract of the re-initialised market is chosen again.
    TradeBook& book = TradeBook::Instance();
    if (MarketOf(index) && book.contract.market == index && !book.contract.IsValid()) book.contract = STKPTR();
    TradePanel->BuildContractTable(index);
}
