/*
 * Works off the queue OrderScripts by sending its tasks to the trading library and settling them
 * by what comes back. RunOrderScripts walks the queue and hands each ready task to Send, which
 * either leaves it there with an order reference or removes it. Order returns, refusals and cancel
 * errors later find the task by that reference, while the timeout check walks the whole queue.
 * Tasks end mainly through Finish, which releases a successor marked AfterPrevious, or Fail, which
 * drops it. XPButton19's Tag counts a run's failures, and once the queue is empty RunOrderScripts
 * closes the run through EndOfRun.
 */
#include "autoorders/order_scripts.h"

#include "autoorders/pending_orders.h"
#include "autoorders/stop_lists.h"
#include "foundation/string_helpers.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "platform/base/gbk.h"
#include "platform/files/profile.h"
#include "platform/system/clock.h"
#include "trading/book_order.h"
#include "trading/contract_table.h"
#include "trading/manual_order.h"
#include "trading/position_keeping.h"
#include "trading/price_text.h"
#include "trading/price_ticks.h"
#include "trading/trade_binding.h"
#include "trading/trade_book.h"
#include "trading/trade_event_log.h"
#include "trading/trade_library.h"
#include "trading/trade_panel.h"
#include "trading/trade_settings.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xplists.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

// Stop orders (kind 1) have settings of their own, the ones ending in S; quick actions and
// condition orders share the plain ones. The result is a number of ticks, which Send multiplies by
// the contract's tick.
int32_t GetScriptPriceOffset(const OrderScript& t)
{
    return t.Kind == 1 ? TradeSettings.PriceOffsetS : TradeSettings.PriceOffset;
}

int32_t GetScriptTimeOut(const OrderScript& t) { return t.Kind == 1 ? TradeSettings.TimeOutS : TradeSettings.TimeOut; }

// A condition order (kind 2) carries its own choice, the other kinds follow the settings. True
// means that the volume left unfilled after a timeout cancel is sent again.
bool GetScriptReInputOrder(const OrderScript& t)
{
    if (t.Kind == 1) return TradeSettings.ReInputOrderS;
    if (t.Kind == 2) return t.ReInput != 0;
    return TradeSettings.ReInputOrder;
}

bool GetScriptActionOnLimit(const OrderScript& t)
{
    return t.Kind == 1 ? TradeSettings.ActionOnLimitS : TradeSettings.ActionOnLimit;
}

// On false, quote and divisor are left untouched, so the caller must not use them. The divisor is
// passed on as stored, even when it is 0; Send checks for that.
bool MarketQuoteOf(const StockHandle& stock, STKREAL& quote, uint32_t& divisor)
{
    const STKPTR handle = HandleOf(stock);
    const STKINFO* info = GetStockInfo(handle);
    TMarketData* market = GetMarket(handle.market);
    if (!info || !market || !market->reals || handle.index >= market->stockCount) return false;
    quote = market->reals[handle.index];
    divisor = info->priceDivisor;
    return true;
}

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // Longer text is cut at 1599 bytes instead of running over the buffer.
    char text[1600];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// A reference may fill its field without a closing zero, so both lengths are bounded by size.
bool SameRef(const char* a, const char* b, size_t size)
{
    return GbkEqualNoCase(std::string_view(a, strnlen(a, size)), std::string_view(b, strnlen(b, size)));
}

// The book's record of an order, found by its reference on each use: the
// orders array grows and is re-sorted, so no pointer into it is kept.
CVemoOrderField* BookOrder(const char* ref)
{
    EArray<CVemoOrderField>& orders = TradeBook::Instance().orders;
    for (int32_t i = 0; i < orders.GetCount(); ++i)
        if (SameRef(orders.GetItems()[i].ref, ref, sizeof orders.GetItems()[i].ref)) return &orders.GetItems()[i];
    return nullptr;
}

bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

// The status the trading library gives an order whose answer never came
// (the link ended, the exchange stayed silent): held or not, nobody knows.
constexpr char kOrderStatusUnknown = 'u';

}  // namespace

OrderScriptRunner::OrderScriptRunner(TTradePanel& panel) : panel(panel) {}

// One stamp serves every line written until the next call, and Refused takes a pending order's
// insert time from it too. Entry points therefore call this before they write a line or refuse a
// task.
void OrderScriptRunner::TakeTime()
{
    SYSTEMTIME t{};
    GetLocalTime(&t);
    const uint32_t parts[7] = {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
    std::copy(parts, parts + 7, stamp);
}

void OrderScriptRunner::Line(const char* text)
{
    panel.XPRichEdit1->Lines->Add(Format("<%u-%02u-%02u %02u:%02u:%02u.%03u> %s", stamp[0], stamp[1], stamp[2],
                                         stamp[3], stamp[4], stamp[5], stamp[6], text)
                                      .c_str());
}

void OrderScriptRunner::Record(int code, const char* text)
{
    if (CTradeEventLog* log = AccountTradeLog()) log->Log(code, text);
}

void OrderScriptRunner::Records(int code, const char* first, const char* second)
{
    if (CTradeEventLog* log = AccountTradeLog()) log->Logs(code, first, second);
}

// The callers use level 0 for normal progress, 1 for a warning and 2 for a failure.
void OrderScriptRunner::Step(const OrderScript& t, int level, const char* message)
{
    Record(3015, Format("%i|%i|%i|%s", 0, t.Kind, level, message).c_str());
}

// Unsent tasks are skipped first, since their empty reference would match an empty ref. With
// needOrder the order must also be in the trade book. Returns -1 when nothing matches.
int32_t OrderScriptRunner::FindTask(const char* ref, bool needOrder) const
{
    for (int32_t i = 0; i < OrderScripts.GetCount(); ++i) {
        const OrderScript& t = OrderScripts.GetData()[i];
        if (!t.OrderRef[0] || !SameRef(t.OrderRef, ref, 13)) continue;
        if (needOrder && !BookOrder(t.OrderRef)) continue;
        return i;
    }
    return -1;
}

// Removes the task and, if it was waiting for this one, the task directly behind it; the Tag still
// goes up by one only. References to tasks are dead after this call, and index i now names
// whatever came next, so a loop must not advance.
void OrderScriptRunner::Fail(int32_t i)
{
    panel.XPButton19->Tag = panel.XPButton19->Tag + 1;
    OrderScripts.RemoveAt(i, 1);
    if (i >= OrderScripts.GetCount()) return;
    const OrderScript next = OrderScripts.GetItems()[i];
    if (next.AfterPrevious != 1) return;
    Line(Format("由于前一任务未能完成，[%s]已被撤销。", next.Caption).c_str());
    Step(next, 0, next.Caption);
    Step(next, 2, "因前置任务未完成而撤销");
    OrderScripts.RemoveAt(i, 1);
}

// True tells the caller that a waiting successor was released and that RunOrderScripts has to be
// called to send it. With A, B (AfterPrevious 1) and C in the queue, finishing A puts B at index i
// with its mark cleared.
bool OrderScriptRunner::Finish(int32_t i)
{
    OrderScripts.RemoveAt(i, 1);
    if (i >= OrderScripts.GetCount() || OrderScripts.GetItems()[i].AfterPrevious != 1) return false;
    OrderScripts.GetItems()[i].AfterPrevious = 0;
    return true;
}

void OrderScriptRunner::StartOrderScripts()
{
    if (OrderScripts.GetCount() == 0) return;
    panel.XPRichEdit1->Lines->Clear();
    panel.XPButton19->Caption = "中止";
    // Fail raises this counter and EndOfRun reads it, so it must start each run at 0.
    panel.XPButton19->Tag = 0;
    if (!panel.TradeLocked) {
        // The host's Tag keeps the trade state from before the run; it has to be read before
        // SetTradeState replaces it.
        if (TWinControl* host = panel.PanelHost()) host->Tag = panel.TradeState();
        panel.SetTradeState(tsScriptProgress);
        panel.Panel7Resize(nullptr);
    }
    RunOrderScripts();
}

// Tasks already sent carry a reference and are passed over, so a repeated call sends only what has
// become ready. The head of the queue has no predecessor left and goes out even when marked
// AfterPrevious.
void OrderScriptRunner::RunOrderScripts()
{
    TakeTime();
    for (int32_t i = 0; i < OrderScripts.GetCount();) {
        const OrderScript& t = OrderScripts.GetItems()[i];
        if (t.OrderRef[0] || (t.AfterPrevious == 1 && i > 0)) {
            ++i;
            continue;
        }
        // False means the task has left the queue, and the next one now sits at the same index.
        if (Send(i)) ++i;
    }
    // Refused only appends pending orders to the book. Sorting and saving come after the loop,
    // once for all of them.
    if (pendingAdded) {
        pendingAdded = false;
        EArray<CVemoOrderField>& orders = TradeBook::Instance().orders;
        std::stable_sort(orders.GetItems(), orders.GetItems() + orders.GetCount(),
                         [](const CVemoOrderField& a, const CVemoOrderField& b) {
                             return CompareOrdersByRef(a.ref, b.ref) < 0;
                         });
        if (savePendingOrders) savePendingOrders();
        else SavePendingOrders(panel);
        panel.OnOrderRadioClick(nullptr);
    }
    if (OrderScripts.GetCount() == 0) EndOfRun();
}

// Returns true when the task stays at index i, sent and still to be settled. False means it is
// gone: done, failed, or turned into a pending order; after a failure its waiting successor is
// gone too.
bool OrderScriptRunner::Send(int32_t i)
{
    OrderScript& t = OrderScripts.GetItems()[i];
    const CContractInfo* contract = FindContractInfo(t.Code);
    if (!contract) {
        Line(Format("错误: 商品不可交易，[%s]无法完成。", t.Caption).c_str());
        Step(t, 0, t.Caption);
        Step(t, 2, "因商品不可交易而撤销");
        Fail(i);
        return false;
    }
    Line("");
    Line(Format("%s。", t.Caption).c_str());
    Step(t, 0, t.Caption);

    STKREAL q{};
    uint32_t divisor = 0;
    // Without a quote every price becomes 0, and the divisor 1 keeps the division defined. A
    // fixed-price task (rule 2) can still go out, while the other rules fail below for want of a
    // base price.
    if (!quoteOf || !quoteOf(contract->stock, q, divisor) || divisor == 0) {
        q = STKREAL{};
        divisor = 1;
    }
    // Quotes are integers: 35120 with a divisor of 10 is 3512.0, provided ValidQuoteValue lets it
    // pass unchanged.
    auto price = [divisor](int32_t value) { return double(ValidQuoteValue(value)) / double(divisor); };
    // The limit prices lie as raw 32-bit integers in field24, the upper one at byte 0 and the
    // lower one at byte 4; memcpy reads them without any demand on alignment.
    int32_t limitUp = 0, limitDown = 0;
    std::memcpy(&limitUp, q.field24, 4);
    std::memcpy(&limitDown, q.field24 + 4, 4);
    const double bid = price(q.bids[0].price), ask = price(q.asks[0].price), last = price(q.last);
    const double up = price(limitUp), down = price(limitDown);
    const bool buy = t.Direction == '0';

    // An empty opposite side while the own side is quoted is taken as a market at its limit. The
    // task itself is rewritten to a fixed price on the quoted side with Timeout -1, so it ends on
    // acceptance and is not cancelled for lack of a fill. With both sides empty nothing changes
    // here.
    if (GetScriptActionOnLimit(t)) {
        if (!buy && bid == 0 && ask != 0) {
            Line("警告: 没有买盘，可能为跌停状态。使用卖一价下单（可能无法成交）。");
            Step(t, 1, "跌停状态，使用跌停价下单");
            t.PriceType = 2;
            t.Timeout = -1;
            t.Price = ask;
        } else if (buy && ask == 0 && bid != 0) {
            Line("警告: 没有卖盘，可能为涨停状态。使用买一价下单（可能无法成交）。");
            Step(t, 1, "涨停状态，使用涨停价下单");
            t.PriceType = 2;
            t.Timeout = -1;
            t.Price = bid;
        }
    }

    double orderPrice = 0;
    if (t.PriceType == 2) {
        orderPrice = t.Price;
    } else {
        // The quote the rule prices from; 0 is missing.
        double base;
        enum { kBid, kAsk, kOther } side = kOther;
        // Rules 0 and 1 price from the opposite side of the book, rule 3 from the order's own
        // side, 5 and 6 from the upper and lower limit, and the rest from the last price.
        switch (t.PriceType) {
        case 0:
        case 1: side = buy ? kAsk : kBid; break;
        case 3: side = buy ? kBid : kAsk; break;
        default: break;
        }
        if (side == kBid) base = bid;
        else if (side == kAsk) base = ask;
        else base = t.PriceType == 5 ? up : t.PriceType == 6 ? down : last;
        if (base == 0) {
            const std::string head = Format("%i|%i|2|", 0, t.Kind);
            if (side == kBid) {
                Records(3015, head.c_str(), "没有买盘，任务无法完成");
                Line("错误: 没有买盘，任务无法完成。");
            } else if (side == kAsk) {
                Records(3015, head.c_str(), "没有卖盘，任务无法完成");
                Line("错误: 没有卖盘，任务无法完成。");
            } else {
                const char* what = t.PriceType == 5 ? "涨停价" : t.PriceType == 6 ? "跌停价" : "价位";
                Record(3015, Format("%i|%i|2|%s为0，任务无法完成", 0, t.Kind, what).c_str());
                Line(t.PriceType == 5   ? "错误: 涨停价为 0，任务无法完成。"
                     : t.PriceType == 6 ? "错误: 跌停价为 0，任务无法完成。"
                                        : "错误: 最新价为 0，任务无法完成。");
            }
            Fail(i);
            return false;
        }
        // The sign makes a positive offset mean a keener price in both directions; rule 3 turns it
        // round. With bid 3499, ask 3500 and tick 1, rule 0 with an offset of 2 buys at 3502 and
        // sells at 3497, while rule 3 with Price 5 buys at 3494 and sells at 3505.
        const double sign = buy ? 1 : -1;
        switch (t.PriceType) {
        case 1:
        case 4: orderPrice = base + sign * t.Price; break;
        case 3: orderPrice = base - sign * t.Price; break;
        case 5:
        case 6: orderPrice = base; break;
        default: orderPrice = base + sign * GetScriptPriceOffset(t) * contract->tick; break;
        }
        // Offsets in whole ticks put the order on the tick grid: it goes out
        // at the grid's price, not a binary hair beside it.
        orderPrice = OnTickGrid(orderPrice, contract->tick);
    }

    const char* offsetName = t.Offset == '0' ? "订立" : t.Offset == '3' ? "转今" : "转让";
    Line(Format("自动下单: %s %s %s %i手 价格: %.3f，%s。", contract->code, buy ? "买入" : "卖出", offsetName,
                t.Volume, orderPrice, HedgeFlagName(t.Hedge))
             .c_str());
    // The record names the hedge flag the order goes with: the task's own.
    Record(3011, Format("%s|%c|%c|%c|%.3f|%i|自动|%d|%.3f", contract->code, t.Direction, t.Offset, t.Hedge, orderPrice,
                        t.Volume, int(t.PriceType), t.Price)
                     .c_str());
    // The buffer works both ways: the caption goes in, and after a refusal its content is read as
    // the error text. The reference is cleared as well, so that one left empty by the call can be
    // told from one it filled in.
    char text[1024] = {};
    std::snprintf(text, sizeof text, "%s", t.Caption);
    std::memset(t.OrderRef, 0, sizeof t.OrderRef);
    const char priceType = orderPrice == 0 ? '1' : '2';
    const int result = TraderDll.OrderInsert
                           ? TraderDll.OrderInsert(contract->code, contract->exchange, orderPrice, t.Volume,
                                                   t.Direction, t.Offset, t.Hedge, priceType, t.OrderRef, text)
                           : kTraderInitFailed;
    text[sizeof text - 1] = 0;
    t.OrderRef[sizeof t.OrderRef - 1] = 0;
    t.SentTick = GetTickCount();
    // 0 stands for not sent, so a tick count that happens to be 0 is moved to 1.
    if (t.SentTick == 0) t.SentTick = 1;
    // Kept for a refusal that arrives after the call, when OnScriptOrderRefused needs the price
    // the order went out with.
    t.SentPrice = orderPrice;
    TakeTime();

    if (result == 0 && t.OrderRef[0]) {
        // Stop and profit prices of an opening order are stored under its reference in the order
        // stop, floating stop, profit. A stop of 3450 and a profit of 3600 without a floating stop
        // give "3450.000,0.000,3600.000".
        if (t.Offset == '0' && (PriceSet(t.AutoStopPrice) || PriceSet(t.AutoProfitPrice))) {
            const std::string file = ScriptOrderFile();
            if (!file.empty())
                WritePrivateProfileStringA(
                    "Order", t.OrderRef,
                    Format("%.3f,%.3f,%.3f", t.AutoStopPrice, t.AutoFloatStop, t.AutoProfitPrice).c_str(),
                    file.c_str());
        }
        Records(3012, "0|", t.OrderRef);
        // True for tasks that nobody follows to the fill: a fixed price, a negative Timeout, or a
        // Timeout of 0 whose setting is below one second.
        const bool endsOnAcceptance =
            t.PriceType == 2 || t.Timeout < 0 || (t.Timeout == 0 && GetScriptTimeOut(t) < 1);
        if (endsOnAcceptance && i + 1 < OrderScripts.GetCount() && OrderScripts.GetItems()[i + 1].AfterPrevious == 1) {
            // The library answers after the call: the successor goes once the
            // exchange has accepted this order, never on a refusal.
            Line(Format("下单完毕，委托号-%s。", t.OrderRef).c_str());
            t.AwaitingAnswer = 1;
            return true;
        }
        // No successor can be waiting at this point, as that case returned above, so a plain
        // removal without Finish is enough.
        if (t.PriceType == 2) {
            Line(Format("完成: 下单完毕，委托号-%s。", t.OrderRef).c_str());
            OrderScripts.RemoveAt(i, 1);
            return false;
        }
        if (t.Timeout < 0 || (t.Timeout == 0 && GetScriptTimeOut(t) < 1)) {
            Line(Format("完成: 下单完毕（不保证成交），委托号-%s。", t.OrderRef).c_str());
            OrderScripts.RemoveAt(i, 1);
            return false;
        }
        Line(Format("下单完毕，委托号-%s。", t.OrderRef).c_str());
        return true;
    }

    // Refused (an accepted order without a reference could never be
    // followed: it is taken as refused).
    if (result == 0) std::snprintf(text, sizeof text, "%s", "交易系统没有返回委托号");
    Refused(i, *contract, orderPrice, text);
    return false;
}

// Settles a refused order, whether the call itself refused it or the answer came later. The task
// always leaves the queue, either as a pending order or through Fail. The text is cut in place and
// must be writable, and the caller has to see that RunOrderScripts goes on afterwards to sort and
// save a pending order.
void OrderScriptRunner::Refused(int32_t i, const CContractInfo& contract, double orderPrice, char* text)
{
    OrderScript& t = OrderScripts.GetItems()[i];
    const char priceType = orderPrice == 0 ? '1' : '2';
    std::memset(t.OrderRef, 0, sizeof t.OrderRef);
    t.SentTick = 0;
    t.AwaitingAnswer = 0;
    if (char* cut = std::strstr(text, "Server message:")) *cut = 0;
    Records(3012, "1||", text);
    const bool fixed = t.PriceType == 2;
    const bool closedMarket =
        Contains(text, "未处于开盘状态") || Contains(text, "不是交易时间") || Contains(text, "交易状态是");
    // Stop and condition orders refused because the market is closed are kept for the opening
    // instead of failing. A quick action never is: it fails like any other refusal.
    if ((t.Kind == 1 || t.Kind == 2) && TradeLibrary().GetShortNameOfTradeSystem(nullptr) <= 1 && closedMarket) {
        CVemoOrderField o{};
        std::snprintf(o.exchange, sizeof o.exchange, "%s", contract.exchange);
        std::snprintf(o.code, sizeof o.code, "%s", contract.code);
        std::snprintf(o.remark, sizeof o.remark, "%s", "开盘后自动申报");
        const uint32_t number = nextPendingNumber ? nextPendingNumber() : uint32_t(NextPendingOrderNumber());
        std::snprintf(o.ref, sizeof o.ref, "%u", number);
        o.direction = t.Direction;
        o.offset = t.Offset;
        o.hedge = t.Hedge;
        o.request = '0';  // the opening-trigger cancel mark: not asked to cancel
        o.status = 'p';
        o.priceType = priceType;
        o.price = orderPrice;
        o.volume = t.Volume;
        // The remainder keeps each part at two digits, so the text is always eight characters
        // long.
        std::snprintf(o.insertTime, sizeof o.insertTime, "%02u:%02u:%02u", stamp[3] % 100, stamp[4] % 100,
                      stamp[5] % 100);
        if (TradeBook::Instance().orders.Add(o) < 0) {
            Line(Format("错误: 下单出错。内存不足，添加开盘触发单失败。%s", text).c_str());
            Record(0, "2|内存不足，添加开盘触发单失败");
            Fail(i);
            return;
        }
        Line(fixed ? Format("下单出错，已添加为开盘触发单。%s", text).c_str()
                   : Format("下单出错，已添加为开盘触发单 %s。%s", o.ref, text).c_str());
        Record(3008, Format("0|自动|%s|%s|%.3f|%c|%c|%c|%i", o.ref, o.code, orderPrice, o.direction, o.offset, o.hedge,
                            o.volume)
                         .c_str());
        // This does not count as a failure, so the Tag stays as it is.
        OrderScripts.RemoveAt(i, 1);
        pendingAdded = true;
        return;
    }
    Line(fixed ? Format("错误: 下单出错，任务无法完成。%s", text).c_str()
               : Format("错误: 任务无法完成。%s", text).c_str());
    Records(3015, Format("%i|%i|2|", 0, t.Kind).c_str(), text);
    Fail(i);
}

// After failures the progress page stays open with a confirm button, so that the messages can be
// read; the Tag goes back to 0. A run without failures presses the button itself.
void OrderScriptRunner::EndOfRun()
{
    const intptr_t failures = panel.XPButton19->Tag;
    if (failures > 0) {
        Line("");
        Line(Format("所有任务均已结束，其中 %i 个任务失败。", int(failures)).c_str());
        Record(3015, Format("0||1|所有任务均已结束，其中%i个任务失败", int(failures)).c_str());
        panel.XPButton19->Caption = "确定";
        panel.XPButton19->Tag = 0;
        return;
    }
    Record(3015, "0||0|所有任务均已结束");
    panel.XPButton19Click(nullptr);
}

// Ends, cancels or gives up sent tasks whose time has run out. The index advances only when the
// task stays, because Finish and Fail move the next one into its place.
void OrderScriptRunner::CheckOrderScriptTimeouts()
{
    if (OrderScripts.GetCount() == 0) return;
    const uint32_t now = GetTickCount();
    TakeTime();
    bool released = false, ended = false;
    for (int32_t i = 0; i < OrderScripts.GetCount();) {
        OrderScript& t = OrderScripts.GetItems()[i];
        // Every sent task is followed from its sending, whether or not a
        // return ever named its order: one that never comes back is given
        // up like an order without an exchange number.
        // A task waiting for the exchange's answer is settled by that
        // answer (the library always gives one, unknown at worst).
        if (!t.OrderRef[0] || t.CancelSent || t.AwaitingAnswer) {
            ++i;
            continue;
        }
        const int32_t setting = GetScriptTimeOut(t);
        if (t.Timeout < 0 || (t.Timeout == 0 && setting <= 0)) {
            Line(Format("完成: [%s]下单完毕（不保证成交），委托号-%s。", t.Caption, t.OrderRef).c_str());
            Step(t, 0, "下单完毕（不保证成交）");
            (Finish(i) ? released : ended) = true;
            continue;
        }
        // The cap of one day keeps the milliseconds at 86,400,000 at most, which fits 32 bits.
        const int32_t seconds = std::min<int32_t>(t.Timeout > 0 ? t.Timeout : setting, 86400);
        if (!IsTickElapsed(t.SentTick, now, uint32_t(seconds) * 1000u)) {
            ++i;
            continue;
        }
        // A task that cannot be cancelled is given up no sooner than 20 seconds after sending.
        // With a timeout of 5 seconds, checks between 5 and 20 seconds only warn and the next one
        // fails it; with 30 seconds it fails at the first check past 30. The message names the
        // larger of the two numbers.
        const bool givenUp = IsTickElapsed(t.SentTick, now, 20000);
        const int32_t named = std::max<int32_t>(seconds, 20);
        CVemoOrderField* order = BookOrder(t.OrderRef);
        // Without an exchange number no cancel is sent; the task waits for one until it is given
        // up.
        if (!order || !order->sysId[0]) {
            if (!givenUp) {
                Line(Format("异常: %d 秒内未全部成交，但委托号为空，无法撤单。", seconds).c_str());
                Record(3015, Format("%i|%i|1|%i秒内未全部成交，但委托号为空，无法撤单", 0, t.Kind, seconds).c_str());
                ++i;
                continue;
            }
            Line(Format("错误: 由于委托号为空，%i 秒内未能撤单。[%s]无法完成。", named, t.Caption).c_str());
            Record(3015, Format("%i|%i|2|委托号为空，%i秒内未能撤单，任务失败", 0, t.Kind, named).c_str());
            Fail(i);
            ended = true;
            continue;
        }
        if (IsOrderWorking(*order)) {
            Line(Format("%d 秒内未全部成交，撤单。", seconds).c_str());
            Record(3015, Format("%i|%i|0|%d秒内未全部成交，撤单", 0, t.Kind, seconds).c_str());
            Record(3013, Format("%s|自动", t.OrderRef).c_str());
            // The library works on a copy, so whatever it writes there does not reach the book.
            CVemoOrderField copy = *order;
            const int r = TraderDll.OrderAction ? TraderDll.OrderAction(&copy, "自动撤单") : kTraderInitFailed;
            // Takes the task out of further timeout checks and lets OnScriptOrderReturn tell this
            // cancel from one made by the system.
            t.CancelSent = 1;
            if (r != 0) {
                Line(Format("错误: 撤单出错 (%i)，[%s]无法完成。", r, t.Caption).c_str());
                Record(3014, Format("1|%i", r).c_str());
                Record(3015, Format("%i|%i|2|撤单出错，%i", 0, t.Kind, r).c_str());
                Fail(i);
                ended = true;
                continue;
            }
            ++i;
            continue;
        }
        // The order is no longer working, yet no return has settled the task; a late one still has
        // until the 20 seconds are over.
        if (!givenUp) {
            Line(Format("异常: %d 秒内未全部成交，但委托不可撤销。", seconds).c_str());
            Record(3015, Format("%i|%i|1|%i秒内未全部成交，但委托不可撤销", 0, t.Kind, seconds).c_str());
            ++i;
            continue;
        }
        Line(Format("错误: %i 秒内未能撤单。[%s]无法完成。", named, t.Caption).c_str());
        Record(3015, Format("%i|%i|2|%i秒内未能撤单，任务失败", 0, t.Kind, named).c_str());
        Fail(i);
        ended = true;
    }
    // A released successor has to be sent, and an emptied queue has to reach EndOfRun. Failures
    // that leave other tasks behind need no run, because Fail releases nobody.
    if (released || (ended && OrderScripts.GetCount() == 0)) RunOrderScripts();
}

// Moves the task on by the status of its order; orders that belong to no task are ignored. The
// helpers below may remove the task or send others, so t must not be used after calling them.
void OrderScriptRunner::OnScriptOrderReturn(const CVemoOrderField& order)
{
    if (OrderScripts.GetCount() == 0) return;
    const int32_t i = FindTask(order.ref, false);
    if (i < 0) return;
    TakeTime();
    OrderScript& t = OrderScripts.GetItems()[i];
    // One byte longer than the field, so the copy is terminated even when the reference fills it.
    char ref[sizeof order.ref + 1] = {};
    std::memcpy(ref, order.ref, sizeof order.ref);
    auto finished = [&] {
        // Finish stands first because it must run in every case; the count is looked at only when
        // no successor was released.
        if (Finish(i) || OrderScripts.GetCount() == 0) RunOrderScripts();
    };
    auto filled = [&] {
        Line(Format("委托 %s 已全部成交。", ref).c_str());
        Step(t, 0, "全部成交");
        finished();
    };
    auto failed = [&] {
        Fail(i);
        if (OrderScripts.GetCount() == 0) RunOrderScripts();
    };
    switch (order.status) {
    case '0': filled(); return;
    case '5':
        if (t.CancelSent) {
            // Only the unfilled rest remains: 10 lots with 4 traded leave 6. Clearing the
            // reference and the marks makes the task unsent again. A rest of 0 means the fill
            // overtook the cancel, and the task counts as filled.
            t.Volume = std::max(0, t.Volume - order.traded);
            std::memset(t.OrderRef, 0, sizeof t.OrderRef);
            t.SentTick = 0;
            t.CancelSent = 0;
            if (t.Volume == 0) {
                filled();
                return;
            }
            const bool again = GetScriptReInputOrder(t);
            Line(Format("委托 %s 撤单成功%s。", ref, again ? "" : "，任务完成").c_str());
            Step(t, 0, "撤单成功");
            // The rest is priced anew from the current quote. Without re-entry the task ends as
            // completed, not failed, and its successor is released although part of the volume was
            // never filled.
            if (again) RunOrderScripts();
            else finished();
            return;
        } else {
            char status[64] = {};
            GetOrderStatusText(order, status);
            Line(status);
            Step(t, 2, status);
            Line(Format("错误: 委托 %s 被系统撤销，[%s]无法完成。", ref, t.Caption).c_str());
            Step(t, 2, "委托被系统撤销，任务失败");
            failed();
        }
        return;
    case '4':
    case '2':
        Line(Format("错误: 委托 %s 被系统挂起，[%s]无法完成。", ref, t.Caption).c_str());
        Step(t, 2, "委托被系统挂起，任务失败");
        failed();
        return;
    case kOrderStatusUnknown:
        // A followed task stays in the queue on this status, to be settled by a later return or
        // the timeout check.
        if (!t.AwaitingAnswer) return;
        // The exchange may or may not hold it: the successor never goes on a guess.
        Line(Format("错误: 委托 %s 状态未知，请查询，[%s]无法完成。", ref, t.Caption).c_str());
        Step(t, 2, "委托状态未知，任务失败");
        failed();
        return;
    default:
        // For a followed task the remaining statuses are mere progress; only one waiting for
        // acceptance ends here.
        if (!t.AwaitingAnswer) return;
        // The exchange holds the order: the task ends as it would have on the call's result.
        Line(t.PriceType == 2 ? Format("完成: 下单完毕，委托号-%s。", ref).c_str()
                              : Format("完成: 下单完毕（不保证成交），委托号-%s。", ref).c_str());
        finished();
        return;
    }
}

// The data holds the reference in its first 13 bytes, with the error text directly behind. It must
// be at least that long and closed by a zero, even when the reference is shorter.
bool OrderScriptRunner::OnScriptCancelError(const char* data)
{
    if (!data) return false;
    char ref[14] = {};
    std::memcpy(ref, data, strnlen(data, 13));
    return OnScriptCancelError(ref, data + 13);
}

// True means the error belonged to a task of this queue and has been dealt with here. The order
// must also be in the trade book.
bool OrderScriptRunner::OnScriptCancelError(const char* ref, const char* error)
{
    if (!ref || !error) return false;
    const int32_t i = FindTask(ref, true);
    if (i < 0) return false;
    // The order was filled before the cancel arrived. The task is left alone, as the return
    // reporting the fill settles it.
    if (Contains(error, "不允许撤销全部成交状态的委托单") || Contains(error, "委托已全部成交，不可撤单")) return true;
    TakeTime();
    const OrderScript& t = OrderScripts.GetItems()[i];
    Line(Format("错误: 撤单出错，%s，[%s]无法完成。", error, t.Caption).c_str());
    Record(3014, Format("1|%s", error).c_str());
    Record(3015, Format("%i|%i|2|撤单出错，%s", 0, t.Kind, error).c_str());
    Fail(i);
    if (OrderScripts.GetCount() == 0) RunOrderScripts();
    return true;
}

// Handles a refusal that comes after OrderInsert had already given a reference. False leaves the
// refusal to the caller, with the queue unchanged.
bool OrderScriptRunner::OnScriptOrderRefused(const char* ref, const char* error)
{
    if (!ref || !error || !ref[0]) return false;
    const int32_t i = FindTask(ref, false);
    if (i < 0) return false;
    const CContractInfo* contract = FindContractInfo(OrderScripts.GetData()[i].Code);
    if (!contract) return false;
    TakeTime();
    // Refused shortens the text in place, so it gets a copy of the caller's constant string.
    char text[1024];
    std::snprintf(text, sizeof text, "%s", error);
    Refused(i, *contract, OrderScripts.GetData()[i].SentPrice, text);
    // Needed whatever Refused did: it sorts and saves a new pending order, sends a task that has
    // become ready, and ends the run when the queue is empty.
    RunOrderScripts();
    return true;
}
