/*
 * Carries an instrument picked in a market view into the order panel, and turns positions and
 * orders into the fixed byte rows a chart draws. TradeLinkCodesOf supplies the codes that both
 * panel methods send to the linked terminal. SetOrderFromChart sends them itself with side and
 * price, then calls SetOrderContract with tellLink false so that they go out once. The shared
 * state is book.contract in the TradeBook singleton: SetOrderContract compares it with the new
 * instrument to decide whether the boxes are refilled. The contract table has to be filled first,
 * since an empty one ends SetOrderContract early.
 */
#include "trading/chart_links.h"

#include "foundation/startup_env.h"
#include "marketdata/market_info.h"
#include "marketdata/stkptr.h"
#include "marketdata/stock_lookup.h"
#include "trading/contract_table.h"
#include "trading/manual_order.h"
#include "trading/position_keeping.h"
#include "trading/trade_book.h"
#include "trading/trade_link.h"
#include "trading/trade_panel.h"
#include "trading/trade_settings.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "views/view_helpers.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

bool SameContract(const STKPTR& a, const STKPTR& b) { return a.market == b.market && a.index == b.index; }

// price x 1000 + 0.1, truncated; 0 outside the 32-bit range.
int32_t Thousandths(double price)
{
    // The 0.1 lifts a product that binary arithmetic leaves just under a whole number: 1000.9999
    // becomes 1001.0999 and truncates to 1001, not 1000.
    const double t = std::trunc(price * 1000.0 + 0.1);
    // Written as a negated range test so that NaN, which fails both comparisons, also gives 0;
    // converting an unrepresentable value to int32_t would be undefined.
    if (!(t >= double(std::numeric_limits<int32_t>::min()) && t <= double(std::numeric_limits<int32_t>::max())))
        return 0;
    return int32_t(t);
}

void PutText(uint8_t* row, size_t at, const char* text, size_t field)
{
    // Copies no terminator, so the row must have been zeroed beforehand. A source that fills its
    // whole field is read no further than the field's size.
    std::memcpy(row + at, text, strnlen(text, field));
}

bool CodeIs(const char* code, size_t field, const char* wanted)
{
    if (!wanted) return false;
    // The record's field may lack a terminator. At most 63 bytes go into the zeroed buffer, so
    // strcasecmp always finds an end.
    char c[64] = {};
    std::memcpy(c, code, std::min(field, sizeof c - 1));
    return strcasecmp(c, wanted) == 0;
}

}  // namespace

bool TradeLinkCodesOf(const STKPTR& stock, char (&code)[STOCK_ALIAS_SIZE + 1], char (&shortCode)[8])
{
    // Clearing first also terminates the copies below, which bring no zero byte of their own; code
    // is one byte longer than the longest alias copied.
    std::memset(code, 0, sizeof code);
    std::memset(shortCode, 0, sizeof shortCode);
    const TMarketData* market = stock.market < MarketCount ? GetMarket(stock.market) : nullptr;
    const STKINFO* info = market ? GetStockInfo(stock) : nullptr;
    const char* alias = GetStockAlias(stock);
    if (!info || !alias || !market->IsTradableType(info->type)) return false;
    std::memcpy(code, alias, strnlen(alias, STOCK_ALIAS_SIZE));
    if (!code[0]) return false;
    // The length test makes indexes 0 to 5 valid. CF2501 gives C and F, then the three characters
    // from index 3, so CF501; the zeroed rest of the eight bytes ends it.
    if ((market->marketKey == 2200 || market->marketKey == 2201) && std::strlen(code) == 6) {
        shortCode[0] = code[0];
        shortCode[1] = code[1];
        std::memcpy(shortCode + 2, code + 3, 3);
    }
    return true;
}

void FillChartTradeMarks(const STKPTR& stock, const char* code1, const char* code2, POSITIONMARK* positions,
                         int positionRoom, ORDERMARK* orders, int orderRoom)
{
    const TradeBook& book = TradeBook::Instance();
    if (book.loginStage <= 0) {
        GetTradeLinkRows(stock, code1, code2, positions, positionRoom, orders, orderRoom);
        return;
    }
    // The second code is tried only when the first finds no record. A first code whose record
    // belongs to a different instrument ends the call with no row written.
    const CContractInfo* contract = code1 ? FindContractInfo(code1) : nullptr;
    if (!contract && code2 && code2[0]) contract = FindContractInfo(code2);
    if (!contract || !SameContract(HandleOf(contract->stock), stock)) return;
    int n = 0;
    // A null output array or a missing Positions list gives no rows. Here i walks the records
    // while n counts rows written, so the rows stay packed from 0 and stop at positionRoom.
    for (int32_t i = 0; positions && Positions && i < Positions->GetCount() && n < positionRoom; ++i) {
        const InvestorPosition_Lite& p = Positions->GetItems()[i];
        if (!SameContract(HandleOf(p.stock), stock)) continue;
        // The row is filled by byte offset: code at 16, direction at 48, part at 49, then volume,
        // price in thousandths and contract multiple at 52, 56 and 60. A change to POSITIONMARK's
        // layout has to be matched here.
        auto* row = reinterpret_cast<uint8_t*>(&positions[n++]);
        std::memset(row, 0, sizeof(POSITIONMARK));
        PutText(row, 16, p.code, sizeof p.code);
        // The row uses other direction characters than the position: '2' becomes '0', and any
        // other value becomes '1'.
        row[48] = p.direction == '2' ? '0' : '1';
        row[49] = uint8_t(p.part);
        const int32_t price = Thousandths(p.openPrice);
        std::memcpy(row + 52, &p.volume, 4);
        std::memcpy(row + 56, &price, 4);
        std::memcpy(row + 60, &contract->multiple, 4);
    }
    n = 0;
    for (int32_t i = 0; orders && i < book.orders.GetCount() && n < orderRoom; ++i) {
        const CVemoOrderField& o = book.orders.GetData()[i];
        if (!IsOrderWorking(o)) continue;
        // Orders are matched by code text, ignoring letter case, not by handle as the positions
        // are. Either code is enough, but an empty second code matches nothing.
        if (!CodeIs(o.code, sizeof o.code, code1) && !(code2 && code2[0] && CodeIs(o.code, sizeof o.code, code2)))
            continue;
        auto* row = reinterpret_cast<uint8_t*>(&orders[n++]);
        std::memset(row, 0, sizeof(ORDERMARK));
        PutText(row, 4, o.exchange, sizeof o.exchange);
        PutText(row, 16, o.code, sizeof o.code);
        // The extra zero byte ends the text for strtol when the reference fills its field. A
        // reference without leading digits gives 0.
        char ref[sizeof o.ref + 1] = {};
        std::memcpy(ref, o.ref, sizeof o.ref);
        const int32_t reference = int32_t(std::strtol(ref, nullptr, 10));
        const int32_t price = Thousandths(o.price);
        std::memcpy(row + 48, &reference, 4);
        row[52] = uint8_t(o.direction);
        row[53] = uint8_t(o.offset);
        std::memcpy(row + 56, &o.volume, 4);
        std::memcpy(row + 60, &o.traded, 4);
        std::memcpy(row + 64, &price, 4);
    }
}

bool IsMarketTradingNow(int16_t marketKey)
{
    const uint8_t index = FindMarketIndex(marketKey);
    const TMarketData* market = index < MarketCount ? GetMarket(index) : nullptr;
    return market && market->IsTradingNow();
}

bool IsFuturesTradingTime()
{
    for (int16_t key : {2000, 2001, 2100, 2200, 2300})
        if (IsMarketTradingNow(key)) return true;
    return false;
}

// ---- the order panel's side ----

bool TTradePanel::SetOrderContract(const STKPTR& stock, bool tellLink)
{
    // Done before the table is checked, so the linked terminal follows the pick even when this
    // panel has no contracts. Side and price go out as 0.
    if (tellLink) {
        char code[STOCK_ALIAS_SIZE + 1], shortCode[8];
        if (TradeLinkCodesOf(stock, code, shortCode)) SendTradeLinkCode(code, shortCode, 0, 0);
    }
    if (Contracts.Count() == 0) return false;
    const int32_t mode = TradeSettings.OrderPanelMode;
    if (mode == omArbitrage && !XPPushRadioButton1->Checked) {
        XPPushRadioButton1->Checked = true;
        XPPushRadioButton1Click(nullptr);
    }
    const CContractInfo* contract = nullptr;
    int32_t contractIndex = -1;
    // The position is kept along with the record because the quick-hand branch uses it as the item
    // index of XPComboBoxF1, which relies on that box listing the contracts in table order.
    for (int32_t i = 0; i < Contracts.Count(); ++i)
        if (SameContract(HandleOf(Contracts.Items()[i].stock), stock)) {
            contract = &Contracts.Items()[i];
            contractIndex = i;
            break;
        }

    // The arbitrage hedge only for the contracts that take it.
    const bool arbitrage = contract && TakesArbitrage(contract->code);
    // Both boxes hold two standing entries, and the third is the arbitrage one. When it is removed
    // the selection returns to entry 0, as the removed entry may have been the selected one.
    for (TXPComboBox* box : {ComboBoxHedge, ComboBoxHedge2}) {
        if (arbitrage && box->Items->Count < 3) box->Items->Add("套利");
        if (!arbitrage && box->Items->Count > 2) {
            while (box->Items->Count > 2) box->Items->Delete(box->Items->Count - 1);
            box->ItemIndex = 0;
        }
    }
    // Checked after the lists are adjusted: with two entries a stored default of 2 is passed over,
    // with three it is selected.
    if (contract && contract->defHedge >= 0 && contract->defHedge < ComboBoxHedge2->Items->Count) {
        ComboBoxHedge->ItemIndex = contract->defHedge;
        ComboBoxHedge2->ItemIndex = contract->defHedge;
    }
    ComboBoxHedge2Change(nullptr);

    TradeBook& book = TradeBook::Instance();
    // Picking the instrument already shown refreshes only its positions, so a price or volume
    // typed into the panel survives.
    if (!book.contract.IsNone() && SameContract(book.contract, stock)) {
        ShowContractPositions(stock);
        return contract != nullptr;
    }
    XPEdit6->Text = "";
    Label9->Caption = "可 开: ";
    Label1005->Caption = "";
    LabelF65->Caption = "";
    LabelF66->Caption = "";

    if (contract) {
        const std::string code(contract->code, strnlen(contract->code, sizeof contract->code));
        if (mode == omKeyboard) {
            ComboBox1->Text = code.c_str();
            // std::clamp needs an upper bound not below the lower one, hence the inner max. With
            // Min 1 and Max 100 a default volume of 0 becomes 1.
            const int32_t volume =
                std::clamp<int32_t>(contract->defVol, UpDown1->Min, std::max<int32_t>(UpDown1->Min, UpDown1->Max));
            XPEdit1->Text = std::to_string(volume).c_str();
            UpDown1->Position = volume;
            book.contract = stock;
            FillOrderPrice(stock, nullptr);
        } else if (mode == omQuickHand) {
            XPComboBoxF1->ItemIndex = contractIndex;
            XPComboBoxF1->Text = code.c_str();
            XPEditF19->Text = std::to_string(contract->defVol).c_str();
            book.contract = stock;
            FillOrderPrice(stock, nullptr);
        } else {
            ComboBox1001->Text = code.c_str();
            book.contract = stock;
            XPButton1002Click(nullptr);
            if (TradeSettings.ExpressOrder) ShowHint("警告: 按下买入或卖出将直接下单", true);
        }
        FillDefaultOrderVolume(2);
        ShowClosableHint();
        ShowContractPositions(stock);
    } else {
        if (mode == omKeyboard) {
            ComboBox1->Text = "";
            XPEdit1->Text = "1";
            UpDown1->Position = 1;
        } else if (mode == omQuickHand) {
            XPComboBoxF1->ItemIndex = -1;
            XPComboBoxF1->Text = "";
            XPEditF19->Text = "1";
        } else {
            ComboBox1001->Text = "";
            XPEdit1001->Text = "1";
            UpDown1001->Position = 1;
        }
        // Emptying the stored contract makes the next pick fail the same-instrument test above, so
        // the boxes are filled again.
        book.contract = STKPTR();
        FillOrderPrice(STKPTR(), nullptr);
    }
    // The price word and the text shown for it are reset together so that they agree, whether or
    // not a contract was found.
    KeyboardPriceWord = TradeSettings.DefaultPrice;
    XPEdit2->Text = TradeSettings.DefaultPrice != 0 ? "挂单价" : "对手价";
    CopyOrderToQuickDeal(true, true, true);
    return contract != nullptr;
}

bool TTradePanel::SetOrderFromChart(const STKPTR& stock, double price, char side)
{
    char code[STOCK_ALIAS_SIZE + 1], shortCode[8];
    if (TradeLinkCodesOf(stock, code, shortCode)) SendTradeLinkCode(code, shortCode, side, price);
    const int32_t mode = TradeSettings.OrderPanelMode;
    if (mode == omNormal) {
        // Mode 0 always clicks. Mode 1 clicks with no offset selected, or with offsets 0 to 2
        // while both buttons are enabled; offset 3 does not click.
        const int offset = ComboBox1002->ItemIndex;
        if (GrapPriceMode == 0 ||
            (GrapPriceMode == 1 && (offset < 0 || (offset <= 2 && XPButton1032->Enabled && XPButton1033->Enabled))))
            XPButton1002Click(nullptr);
    }
    // Must come before the price is written, because filling in a new contract overwrites the
    // price boxes.
    if (!SetOrderContract(stock, false)) return false;
    const STKINFO* info = GetStockInfo(stock);
    const std::string text = OrderPriceText(price, info ? PriceDecimals(info->priceDivisor) : 2);
    // Only the normal and keyboard modes take the chart's price as text; the other modes get the
    // contract alone.
    if (mode == omNormal) XPEdit1002->Text = text.c_str();
    else if (mode == omKeyboard) XPEdit2->Text = text.c_str();
    CopyOrderToQuickDeal(true, true, true);
    return true;
}
