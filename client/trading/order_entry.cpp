// Manual orders from the order panels: the contract, price (a number or a
// price word), volume and confirmation, the library's order call, and what a
// refusal shows or keeps for the opening; the closable-volume hint.
#include "trading/book_order.h"
#include "trading/contract_table.h"
#include "trading/manual_order.h"
#include "trading/price_ticks.h"
#include "trading/trade_binding.h"
#include "trading/trade_book.h"
#include "trading/trade_library.h"
#include "trading/trade_panel.h"
#include "trading/trade_settings.h"

#include "marketdata/market_data.h"
#include "platform/windows/msgbox.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "views/view_helpers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace {

// Splits numbers from price words: std::atof gives 0 for a word such as "对手价", so text whose value
// is not above this is handled as a word, and a computed price not above it as no price.
constexpr double kPriceEpsilon = 0.0001;
const char kExpressWarning[] = "警告: 按下买入或卖出将直接下单";

const char* OffsetName(char offset) { return offset == '1' ? "转让" : offset == '3' ? "转今" : "订立"; }
const char* HedgeName(char hedge) { return hedge == '2' ? "套利" : hedge == '3' ? "保值" : "投机"; }

bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

}  // namespace

// Both outputs are written on success alone, so a caller that goes on after false must start them
// as null and test the result before it reads them. The index is checked against stockCount before
// the two tables are used.
bool InstrumentRecords(const StockHandle& handle, const STKREAL** quote, const STKINFO** info)
{
    const STKPTR stock = HandleOf(handle);
    TMarketData* market = stock.market < MarketCount ? GetMarket(stock.market) : nullptr;
    if (!market || stock.index >= market->stockCount || !market->reals || !market->stocks) return false;
    *quote = &market->reals[stock.index];
    *info = &market->stocks[stock.index];
    return true;
}

// The quick-hand panel has neither a price type box nor an up-down, so priceType and volumeUpDown
// are null there and have to be tested before use.
TTradePanel::OrderControls TTradePanel::ControlsOfMode() const
{
    switch (TradeSettings.OrderPanelMode) {
    case omKeyboard: return {ComboBox1, ComboBox5, XPEdit1, UpDown1, XPEdit2, Panel12};
    case omQuickHand: return {XPComboBoxF1, nullptr, XPEditF19, nullptr, nullptr, PanelF24};
    default: return {ComboBox1001, ComboBox1005, XPEdit1001, UpDown1001, XPEdit1002, Panel1012};
    }
}

bool TTradePanel::PanelShown() const { return Hooks.panelShown && Hooks.panelShown(); }

void TTradePanel::FocusPriceEdit(TWinControl* edit)
{
    if (!edit || !PanelShown() || !edit->HandleAllocated() || !edit->CanFocus()) return;
    edit->SetFocus();
}

// Returns true when the library accepted the order or when the refused order was kept for the
// opening; the button handlers reset their panel on true and leave the input alone on false. A
// volume of 0 means the number in the volume edit.
bool TTradePanel::SendManualOrder(int buy, char offset, int32_t volume)
{
    const OrderControls c = ControlsOfMode();
    const AnsiString codeText = c.contract->Text;
    if (codeText.IsEmpty()) return false;
    CContractInfo* contract = FindContractInfo(codeText.c_str());
    if (!contract) return false;
    const STKREAL* quote = nullptr;
    const STKINFO* info = nullptr;
    // Without market records quote and info stay null, so later uses are guarded by haveQuote; a
    // price word then ends in the "is 0" refusal, while a typed price can still go out.
    const bool haveQuote = InstrumentRecords(contract->stock, &quote, &info);
    const int decimals = haveQuote ? PriceDecimals(info->priceDivisor) : 2;
    const double tick = contract->tick;

    auto refuse = [&](const std::string& text) {
        MessageBoxA(nullptr, text.c_str(), "下单出错", MB_OK | MB_ICONWARNING | MB_TOPMOST);
        FocusPriceEdit(c.price);
        return false;
    };

    double price = 0;
    // The price words' offsets in ticks (the manual offset and the automatic
    // adjustment), up for a buy and down for a sell.
    int64_t offsetTicks = 0;
    // The item's text decides here, so it has to match the "3.市价" that BuildOrderPanels puts in
    // the boxes. A market order skips the price checks and keeps price at 0.
    const bool market = c.priceType && AnsiString(c.priceType->Text) == "3.市价";
    if (!market) {
        const AnsiString text = c.price ? AnsiString(c.price->Text) : AnsiString("");
        const double typed = std::atof(text.c_str());
        if (typed > kPriceEpsilon) {
            price = typed;
            if (!PriceOnTick(price, tick)) return refuse(TickMessage(tick, decimals));
        } else {
            int word = -1;
            // The words are three double-byte characters: their first 7
            // bytes include the terminating zero.
            for (int i = 0; i < 5 && word < 0; ++i)
                if (std::strncmp(text.c_str(), kPriceWords[i], 7) == 0) word = i;
            if (word < 0) return refuse("请填入正确的下单价格。  ");
            if (haveQuote)
                price = OrderWordPrice(word, *quote, info->priceDivisor, buy != 0, TradeSettings.UseLastClose);
            // The message names the quote value that was empty, by word and side: for 对手价 a buy
            // looks at 卖一价 and a sell at 买一价, for 挂单价 the other way round.
            if (price <= kPriceEpsilon) {
                static const char* const kZero[5][2] = {
                    {"买一价为 0 ，请手工设定下单价格。", "卖一价为 0 ，请手工设定下单价格。"},
                    {"卖一价为 0 ，请手工设定下单价格。", "买一价为 0 ，请手工设定下单价格。"},
                    {"最新价为 0 ，请手工设定下单价格。", "最新价为 0 ，请手工设定下单价格。"},
                    {"涨停价为 0 ，请手工设定下单价格。", "涨停价为 0 ，请手工设定下单价格。"},
                    {"跌停价为 0 ，请手工设定下单价格。", "跌停价为 0 ，请手工设定下单价格。"}};
                return refuse(kZero[word][buy ? 1 : 0]);
            }
            // 涨停价 and 跌停价 (words 3 and 4) get no offset: a buy at the upper limit raised by one
            // tick would lie above the limit.
            if (word <= 2) offsetTicks = int64_t(TradeSettings.ManualOffset) + TradeSettings.AutoAdjustPrice;
        }
    }
    if (TradeSettings.ExpressOrder && TradeSettings.OrderPanelMode != omQuickHand) ShowHint(kExpressWarning, true);

    // The volume edit's number kept inside the up-down's range.
    int32_t typedVolume = std::atoi(AnsiString(c.volume->Text).c_str());
    const int lo = c.volumeUpDown ? int(c.volumeUpDown->Min) : 1;
    const int hi = c.volumeUpDown ? int(c.volumeUpDown->Max) : 32767;
    // Empty text reads as 0 and is raised to the lower bound, and the clamped number is written
    // back so that the panel shows what is sent. A volume passed in by the caller replaces it
    // afterwards without this clamp.
    typedVolume = std::clamp(typedVolume, lo, hi);
    if (c.volumeUpDown) c.volumeUpDown->Position = typedVolume;
    c.volume->Text = AnsiString(std::to_string(typedVolume).c_str());
    const int32_t count = volume != 0 ? volume : typedVolume;

    // Counted on the tick grid, so that the order goes out at a price of the
    // grid and not a binary hair beside it.
    if (offsetTicks != 0 && tick > 0)
        price = TicksToPrice(PriceToTicks(price, tick) + (buy ? offsetTicks : -offsetTicks), tick);
    const char direction = buy ? '0' : '1';
    const char hedge = TradeSettings.OrderHedgeFlag;
    char text[512];
    std::snprintf(text, sizeof text, "%s|%c|%c|%c|%.3f|%i|手动", contract->code, direction, offset, hedge, price,
                  count);
    // Logged before the offset is replaced below and before the confirmation, so the entry holds
    // the order as it was asked for, even if the user then declines.
    WriteTradeLog(3011, text);
    // Has to come before the question and the library call, so that the user confirms the same
    // offset that is sent.
    if (offset == '3' && !ExchangeHasCloseToday(contract->exchange)) {
        offset = '1';
        std::snprintf(text, sizeof text, "0|市场%s无需使用转今，以转让代替", contract->exchange);
        WriteTradeLog(0, text);
    }

    if (!TradeSettings.ExpressOrder) {
        char question[512];
        if (market)
            std::snprintf(question, sizeof question, "%s %s %s %i手 价格: 市价（任意价），%s，确认吗？  ",
                          contract->code, buy ? "买入" : "卖出", OffsetName(offset), count, HedgeName(hedge));
        else
            std::snprintf(question, sizeof question, "%s %s %s %i手 价格: %.3f，%s，确认吗？  ", contract->code,
                          buy ? "买入" : "卖出", OffsetName(offset), count, price, HedgeName(hedge));
        if (MessageBoxA(nullptr, question, "确认", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES) {
            WriteTradeLog(0, "0|用户放弃下单");
            ClickOrderEntry();
            return false;
        }
        ClickOrderEntry();
    }

    if (!TraderDll.OrderInsert) return false;
    // The market branch leaves price at 0, which gives type '1'; a price other than 0 gives '2'.
    const char priceType = price == 0 ? '1' : '2';
    char ref[16] = {};
    // The buffer enters the call holding "手工下单" and is read afterwards as the refusal text, hence
    // the forced terminator behind the call.
    char answer[1024] = "手工下单";
    const int r = TraderDll.OrderInsert(contract->code, contract->exchange, price, count, direction, offset, hedge,
                                        priceType, ref, answer);
    answer[sizeof answer - 1] = 0;
    if (r == 0) {
        WriteTradeLogTexts(3012, "0|", ref);
        return true;
    }

    std::string why = answer;
    // 15 is the length of "Server message:", so the label goes and the text around it stays.
    if (const size_t at = why.find("Server message:"); at != std::string::npos) why.erase(at, 15);
    WriteTradeLogTexts(3012, "1||", why.c_str());
    // Advice for closing orders. The loop stops at the first phrase found, so a refusal that holds
    // two of them gets the advice once.
    if (offset != '0') {
        for (const char* phrase : {"过转让", "超过可转让数量", "超过可转今数量", "大于可转让数量", "超过可平数量"})
            if (Contains(why.c_str(), phrase)) {
                why += "\r\n\r\n\r\n解决方法：\r\n1. 如持仓数量显示不正确，请在持仓列表中点击鼠标右键，选择“刷新”；"
                       "\r\n2. 对于上海期货交易所商品，今仓请使用“转今”，昨仓请使用“转让”；\r\n3. "
                       "登录交易时，电信用户请选择电信站点，联通用户请选择联通站点。";
                break;
            }
    }
    bool saved = false;
    const bool closedMarket = Contains(why.c_str(), "未处于开盘状态") || Contains(why.c_str(), "不是交易时间") ||
                              Contains(why.c_str(), "交易状态是");
    // Autopending1 of 2 switches keeping off, 1 keeps the order without a question, and other
    // values ask. With 1 no message box appears at this point.
    if (TradeSettings.Autopending1 != 2 && closedMarket) {
        why += "\r\n\r\n是否将该委托保存，待开盘后自动发出？";
        const bool keep = TradeSettings.Autopending1 == 1 ||
                          MessageBoxA(nullptr, why.c_str(), "下单出错", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) == IDYES;
        if (keep) saved = KeepForOpening(*contract, direction, offset, hedge, priceType, price, count);
    } else {
        MessageBoxA(nullptr, why.c_str(), "错误", MB_OK | MB_ICONWARNING | MB_TOPMOST);
    }
    if (PanelShown()) ClickTradeFocusControl();
    return saved;
}

// Adds the refused order to the book's order list with status 'p', then sorts, saves and redraws
// the list. The arguments are the final ones of SendManualOrder: offset replaced if needed, price
// already moved by its ticks. False when the list could not take the record.
bool TTradePanel::KeepForOpening(const CContractInfo& contract, char direction, char offset, char hedge,
                                 char priceType, double price, int32_t volume)
{
    // Zeroed first, so that the fields not set below are empty and not left to chance.
    CVemoOrderField o{};
    std::snprintf(o.exchange, sizeof o.exchange, "%s", contract.exchange);
    std::snprintf(o.code, sizeof o.code, "%s", contract.code);
    std::snprintf(o.remark, sizeof o.remark, "开盘后自动申报");
    const uint32_t number = Hooks.nextPendingOrderNumber ? Hooks.nextPendingOrderNumber() : 0;
    std::snprintf(o.ref, sizeof o.ref, "%u", number);
    o.direction = direction;
    o.offset = offset;
    o.hedge = hedge;
    o.request = '0';
    o.status = 'p';
    o.priceType = priceType;
    o.price = price;
    o.volume = volume;
    const time_t now = std::time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // The remainder by 100 bounds each part to two digits, so the text has a known length of eight
    // characters.
    std::snprintf(o.insertTime, sizeof o.insertTime, "%02u:%02u:%02u", unsigned(local.tm_hour) % 100u,
                  unsigned(local.tm_min) % 100u, unsigned(local.tm_sec) % 100u);
    EArray<CVemoOrderField>& orders = TradeBook::Instance().orders;
    // A negative result means the record was not added; returning here keeps the log, the saved
    // orders and the list as they were.
    if (orders.Add(o) < 0) {
        WriteTradeLog(0, "2|内存不足，添加开盘触发单失败");
        MessageBoxA(nullptr, "内存不足，保存委托失败。  ", "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
        return false;
    }
    char text[256];
    std::snprintf(text, sizeof text, "0|手动|%s|%s|%.3f|%c|%c|%c|%i", o.ref, o.code, price, direction, offset, hedge,
                  volume);
    WriteTradeLog(3008, text);
    CVemoOrderField* first = orders.GetItems();
    // Comes before the two hooks, so that saving and redrawing see the list in the order of the
    // reference numbers. Equal references keep their present order.
    std::stable_sort(first, first + orders.GetCount(), [](const CVemoOrderField& a, const CVemoOrderField& b) {
        return CompareOrdersByRef(a.ref, b.ref) < 0;
    });
    if (Hooks.savePendingOrders) Hooks.savePendingOrders();
    if (Hooks.refillOrderList) Hooks.refillOrderList();
    return true;
}

void TTradePanel::ShowHint(const char* text, bool red)
{
    Label1005->Font->Color = red ? TColor(RGB(255, 0, 0)) : TColor(RGB(0, 0, 255));
    Label1005->Caption = text;
    Label1005->Visible = true;
}

// Returns volume minus frozen of the first matching position row, for example 5 - 2 = 3, and -1
// when no row matches. Kind 2 asks for rows of part 2, another kind for the other rows. Without
// matchDirection the first row of either direction is taken.
int32_t TTradePanel::GetClosableVolume(const char* code, char direction, char hedge, int kind, bool matchDirection)
{
    if (!Positions) return -1;
    for (int32_t i = 0; i < Positions->GetCount(); ++i) {
        const InvestorPosition_Lite& p = Positions->GetItems()[i];
        if (strcasecmp(p.code, code) != 0 || p.hedge != hedge) continue;
        if (matchDirection && p.direction != direction) continue;
        const bool today = p.part == 2;
        if ((kind == 2) != today) continue;
        return p.volume - p.frozen;
    }
    return -1;
}

// Adds up what is free to close on both sides for the offset chosen in the normal panel and writes
// it in blue. Offset item 0 opens a position and gets no hint.
void TTradePanel::ShowClosableHint()
{
    if (TradeSettings.OrderPanelMode != omNormal && TradeSettings.OrderPanelMode != omArbitrage) return;
    const int offset = ComboBox1002->ItemIndex;
    if (offset == 0) return;
    char code[33];
    std::snprintf(code, sizeof code, "%s", AnsiString(ComboBox1001->Text).c_str());
    const CContractInfo* c = FindContractInfo(code);
    if (!c) {
        if (TradeSettings.ExpressOrder) ShowHint(kExpressWarning, true);
        return;
    }
    const bool splits = ExchangeHasCloseToday(c->exchange);
    const char hedge = TradeSettings.OrderHedgeFlag;
    int32_t buyable = 0, sellable = 0;
    for (int32_t i = 0; Positions && i < Positions->GetCount(); ++i) {
        const InvestorPosition_Lite& p = Positions->GetItems()[i];
        if (strcasecmp(p.code, c->code) != 0 || p.hedge != hedge) continue;
        // Item 1 (转今) counts part 2 alone where the exchange knows close-today; elsewhere it
        // counts all parts, as the order itself is then sent as 转让. Item 2 leaves part 2 out.
        if (offset == 1 && splits && p.part != 2) continue;
        if (offset == 2 && p.part == 2) continue;
        const int32_t n = p.volume - p.frozen;
        // A buy closes a short position, so direction '3' adds to the buyable sum and '2' to the
        // sellable one.
        if (p.direction == '3') buyable += n;
        else if (p.direction == '2') sellable += n;
    }
    char text[96];
    if (splits && offset == 1)
        std::snprintf(text, sizeof text, "可买转今: %i  可卖转今: %i", buyable, sellable);
    else
        std::snprintf(text, sizeof text, "可买平: %i  可卖平: %i", buyable, sellable);
    ShowHint(text, false);
}
