// The orders, trades and positions lists of the trade panel: their fills
// from the book, the summed trade views, the positions' profits and stop
// columns.
#include "trading/trade_lists.h"

#include "foundation/string_helpers.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "platform/base/gbk.h"
#include "trading/contract_table.h"
#include "trading/price_text.h"
#include "trading/stop_list_port.h"
#include "trading/trade_book.h"
#include "trading/trade_panel.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "uitoolkit/xplists.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

std::string Price3(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    TrimPriceZeros(text);
    return text;
}

std::string Price2(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    TrimPriceZeros(text);
    return text;
}

void SetSub(TListItem* item, int column, const std::string& text)
{
    while (item->SubItems->GetCount() < column) item->SubItems->Add("");
    item->SubItems->Put(column - 1, text.c_str());
}

std::string Cell(TListItem* item, int column)
{
    if (column == 0) return item->GetCaption().c_str();
    return column - 1 < item->SubItems->GetCount() ? item->SubItems->Get(column - 1).c_str() : std::string();
}

// Case-folded key texts of a summed row.
std::string Key(std::initializer_list<std::string> parts)
{
    std::string key;
    for (const std::string& p : parts) {
        key += GbkFoldCase(p);
        key += '\x01';
    }
    return key;
}

}  // namespace

std::vector<std::string> OrderRowTexts(const CVemoOrderField& o)
{
    std::string price;
    if (o.priceType == '1') price = "市价";
    else if (o.priceType == '3') price = "最优价";
    else price = Price3(o.price);
    return {Field(o.insertTime, sizeof o.insertTime),
            Field(o.code, sizeof o.code),
            DirectionText(o.direction),
            OffsetText(o.offset),
            price,
            std::to_string(o.volume),
            std::to_string(o.traded),
            "",
            OrderStatusTextOf(o),
            Field(o.cancelTime, sizeof o.cancelTime),
            Field(o.remark, sizeof o.remark),
            HedgeFlagTag(o.hedge),
            o.status == 'p' ? std::string("-") : Field(o.ref, sizeof o.ref)};
}

std::vector<std::string> TradeRowTexts(const Trade_Lite& t)
{
    return {Field(t.time, sizeof t.time),      Field(t.code, sizeof t.code), DirectionText(t.direction),
            OffsetText(t.offset),              Price3(t.price),              std::to_string(t.volume),
            HedgeFlagTag(t.hedge),             Field(t.ref, sizeof t.ref)};
}

std::string OrderStatusTextOf(const CVemoOrderField& o)
{
    if (o.status == 'p') return "开盘触发";
    return Field(o.remark, sizeof o.remark);
}

void SetRowTexts(TListItem* item, const std::vector<std::string>& texts)
{
    item->SetCaption(texts.empty() ? "" : texts[0].c_str());
    item->SubItems->Clear();
    for (size_t k = 1; k < texts.size(); ++k) item->SubItems->Add(texts[k].c_str());
}

void FillOrderRows(TListView* list, const EArray<CVemoOrderField>& orders, bool workingOnly)
{
    list->Items->BeginUpdate();
    list->Items->Clear();
    for (int32_t i = 0; i < orders.GetCount(); ++i) {
        const CVemoOrderField& o = orders.GetData()[i];
        if (workingOnly && !IsOrderWorking(o)) continue;
        TListItem* item = list->Items->Insert(0);
        item->Data = reinterpret_cast<void*>(intptr_t(i));
        SetRowTexts(item, OrderRowTexts(o));
    }
    list->Items->EndUpdate();
}

void FillTradeRows(TListView* list, const EArray<Trade_Lite>& trades, int view)
{
    list->Items->BeginUpdate();
    list->Items->Clear();
    // The summed views find their row by key; a later row of the same key
    // wins, as a scan from the last row would find it first.
    std::unordered_map<std::string, TListItem*> rows;
    for (int32_t i = 0; i < trades.GetCount(); ++i) {
        const Trade_Lite& t = trades.GetData()[i];
        std::vector<std::string> texts = TradeRowTexts(t);
        std::string key;
        if (view == 1) key = Key({texts[7], texts[1]});
        else if (view == 2) key = Key({texts[1], texts[2], texts[3], texts[6]});
        if (view == 1 || view == 2) {
            auto found = rows.find(key);
            if (found != rows.end()) {
                TListItem* row = found->second;
                const int volume = std::atoi(Cell(row, 5).c_str());
                const double price = std::atof(Cell(row, 4).c_str());
                const int sum = volume + t.volume;
                const double average = sum ? (volume * price + t.volume * t.price) / sum : 0;
                SetSub(row, 4, Price3(average));
                SetSub(row, 5, std::to_string(sum));
                row->SetCaption(texts[0].c_str());
                continue;
            }
        }
        TListItem* item = list->Items->Insert(0);
        item->Data = reinterpret_cast<void*>(intptr_t(i));
        SetRowTexts(item, texts);
        if (view == 1 || view == 2) rows[key] = item;
    }
    list->Items->EndUpdate();
}

std::vector<std::string> PositionRowTexts(const InvestorPosition_Lite& p)
{
    std::vector<std::string> texts = {Field(p.code, sizeof p.code),
                                      DirectionText(p.direction),
                                      p.part == 0 ? "-" : p.part == 2 ? "今仓" : "昨仓",
                                      std::to_string(p.volume),
                                      std::to_string(p.volume - p.frozen),
                                      "", "", "", "", "", "",
                                      HedgeFlagName(p.hedge)};
    const CContractInfo* c = FindContractInfo(p.code);
    if (!c || p.volume < 1 || (p.direction != '2' && p.direction != '3')) return texts;
    texts[5] = Price3(p.openPrice);
    if (p.holdPrice != 0) texts[6] = Price3(p.holdPrice);
    const STKPTR s = HandleOf(c->stock);
    const TMarketData* m = s.market < MarketCount ? MarketTable[s.market] : nullptr;
    if (!m || !m->reals || !m->stocks || s.index >= m->stockCount || !m->stocks[s.index].priceDivisor) return texts;
    const STKREAL& q = m->reals[s.index];
    if (q.last == 0 && q.prevSettle == 0) return texts;
    const double price =
        double(ValidQuoteValue(q.last != 0 ? q.last : q.prevSettle)) / double(m->stocks[s.index].priceDivisor);
    const double sign = p.direction == '2' ? 1 : -1;
    texts[7] = Price2(sign * (price - p.openPrice) * p.volume * c->multiple);
    if (p.holdPrice != 0) texts[8] = Price2(sign * (price - p.holdPrice) * p.volume * c->multiple);
    return texts;
}

void PositionStopTexts(const InvestorPosition_Lite& p, std::string& stop, std::string& profit)
{
    double stopPrice = 0, profitPrice = 0;
    int32_t stopVolume = 0, profitVolume = 0;
    if (StopLists().summary) StopLists().summary(p, stopPrice, stopVolume, profitPrice, profitVolume);
    int decimals = 2;
    if (p.stock.market != 255) {
        const STKPTR s = HandleOf(p.stock);
        const TMarketData* m = s.market < MarketCount ? MarketTable[s.market] : nullptr;
        if (m && m->stocks && s.index < m->stockCount) decimals = m->stocks[s.index].serverByte;
    }
    char format[32];
    std::snprintf(format, sizeof format, "%%.%df/%%i", decimals);
    char text[96];
    stop.clear();
    profit.clear();
    if (stopVolume != 0) {
        std::snprintf(text, sizeof text, format, stopPrice, stopVolume);
        stop = text;
    }
    if (profitVolume != 0) {
        std::snprintf(text, sizeof text, format, profitPrice, profitVolume);
        profit = text;
    }
}

// ---- the panel's handlers ----

int TTradePanel::TradesView() const
{
    if (XPRadioButtonByOrder && XPRadioButtonByOrder->Checked) return 1;
    if (XPRadioButtonByContract && XPRadioButtonByContract->Checked) return 2;
    return 0;
}

void TTradePanel::OnOrderRadioClick(TObject*)
{
    const bool working = XPPushRadioButton3->Checked;
    const intptr_t tag = XPListView1->Tag;
    if (TradeState() == tsPageTrade) XPListView1->Tag = (working ? 10 : 0) + tag % 10;
    else if (TradeState() == tsPageOrders) XPListView1->Tag = (tag / 10) * 10 + (working ? 1 : 0);
    FillOrderRows(XPListView1, TradeBook::Instance().orders, working);
}

void TTradePanel::OnTradeRadioClick(TObject*) { FillTradeRows(XPListView2, TradeBook::Instance().trades, TradesView()); }

void TTradePanel::XPPushRadioButton1Click(TObject*)
{
    XPListView3->Items->BeginUpdate();
    XPListView3->Items->Clear();
    if (XPPushRadioButton1->Checked && Positions) {
        for (int32_t i = 0; i < Positions->GetCount(); ++i) {
            const InvestorPosition_Lite& p = Positions->GetItems()[i];
            std::vector<std::string> texts = PositionRowTexts(p);
            PositionStopTexts(p, texts[9], texts[10]);
            TListItem* item = XPListView3->Items->Add();
            item->Data = reinterpret_cast<void*>(intptr_t(i));
            SetRowTexts(item, texts);
        }
    }
    XPListView3->Items->EndUpdate();
}

void TTradePanel::UpdatePositionStopColumns(const InvestorPosition_Lite& position, bool replace, TListItem* row)
{
    if (!Positions) return;
    std::string stop, profit;
    PositionStopTexts(position, stop, profit);
    const int count = XPListView3->Items->GetCount();
    for (int r = 0; r < count; ++r) {
        TListItem* item = XPListView3->Items->Item(r);
        if (row && item != row) continue;
        if (r >= Positions->GetCount()) continue;
        const InvestorPosition_Lite& p = Positions->GetItems()[r];
        if (p.stock.market != position.stock.market || p.stock.index != position.stock.index ||
            p.direction != position.direction || p.hedge != position.hedge)
            continue;
        if (replace) {
            SetSub(item, 9, stop);
            SetSub(item, 10, profit);
        } else {
            item->SubItems->Add(stop.c_str());
            item->SubItems->Add(profit.c_str());
        }
    }
}

void TTradePanel::BuildListBlocks()
{
    // The strips of push buttons at the left of the orders and positions
    // blocks; the trades block's view radios sit on it.
    XPPushRadioButton4->Parent = OwnerDrawPanel2;
    XPPushRadioButton3->Parent = OwnerDrawPanel2;
    XPPushRadioButton1->Parent = OwnerDrawPanel3;
    XPPushRadioButton2->Parent = OwnerDrawPanel3;
    XPPushRadioButton1->Checked = true;
    for (TXPPushRadioButton* b : {XPPushRadioButton4, XPPushRadioButton3})
        b->OnClick = Bind(&TTradePanel::OnOrderRadioClick);
    for (TXPPushRadioButton* b : {XPPushRadioButton1, XPPushRadioButton2})
        b->OnClick = Bind(&TTradePanel::XPPushRadioButton1Click);
    for (TXPRadioButton* b : {XPRadioButton3, XPRadioButtonByOrder, XPRadioButtonByContract})
        b->OnClick = Bind(&TTradePanel::OnTradeRadioClick);
}
