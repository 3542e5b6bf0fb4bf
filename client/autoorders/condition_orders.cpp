/*
 * Keeps the process-wide array of condition orders, carries it between memory and the account's
 * files, and turns an order that fires into a task on the script queue. Both triggers walk the
 * array through one shared template, which hands each due row to the same firing function that a
 * firing by hand uses. Firing queues the task first, then logs it, appends it to the history,
 * removes the row and saves the list. The contract table has to be filled before the list is
 * loaded, because orders are matched to contracts by code and unmatched ones are dropped. Storing,
 * remapping and clearing touch memory only, so saving is a separate call.
 */
#include "autoorders/condition_orders.h"

#include "autoorders/script_queue.h"

#include "foundation/packed_time.h"
#include "foundation/string_helpers.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "network/service_rights.h"
#include "platform/files/fileapi.h"
#include "platform/system/clock.h"
#include "platform/windows/msgbox.h"
#include "trading/contract_table.h"
#include "trading/trade_book.h"
#include "trading/price_ticks.h"
#include "trading/trade_event_log.h"
#include "trading/trade_settings.h"
#include "views/view_helpers.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Both tags are six raw bytes without a terminating zero, so they are written and compared by
// sizeof, never as strings.
constexpr char kListMagic[6] = {'V', 'M', 'D', 'L', '3', '0'};
constexpr char kHistoryMagic[6] = {'V', 'M', 'D', 'D', '1', '3'};
constexpr size_t kRecordSize = sizeof(ConditionOrder_Save_14);
// A list far beyond any user's: larger files are not read.
constexpr size_t kMostListBytes = 6 + kRecordSize * 1000000;

// A price of zero, or anything up to and including 0.0001, means that no price was entered.
bool PriceIsSet(double price) { return price > 0.0001; }

// Packs the time of day into decimal digits, so 09:05:30 becomes 90530. The numbers sort like the
// times, but their differences are not seconds.
uint32_t Hhmmss(const CTime32& t) { return t.Hour() * 10000 + t.Minute() * 100 + t.Second(); }

// Gives null when the market number is outside the table, the market has no stock list, or the
// index is past its end, so callers must test the result.
const STKINFO* InfoOf(const STKPTR& s)
{
    const TMarketData* m = s.market < MarketCount ? MarketTable[s.market] : nullptr;
    return m && m->stocks && s.index < m->stockCount ? &m->stocks[s.index] : nullptr;
}

// Whether the price a protective check reads is at or below the limit
// (atOrBelow) or at or above it: the own side's best price with the setting
// 1 (bid for a buy, ask for a sell), else the last price; compared in the
// quote's whole units, so a price exactly at the limit counts as reaching it.
// A missing price counts as 0.
bool CheckPriceReaches(const CContractInfo& contract, const ConditionOrder& o, int32_t method, double limit,
                       bool atOrBelow)
{
    const int which = method == 1 ? (o.Direction == '0' ? 1 : 2) : 0;
    const STKPTR s = HandleOf(contract.stock);
    const TMarketData* m = s.market < MarketCount ? MarketTable[s.market] : nullptr;
    // These defaults stay when there is no usable quote. With a limit of 3500, the at-or-below
    // test then passes and the at-or-above test fails.
    int64_t value = 0;
    double unit = 1;
    if (m && m->reals && m->stocks && s.index < m->stockCount && m->stocks[s.index].priceDivisor != 0) {
        const STKREAL& q = m->reals[s.index];
        value = ValidQuoteValue(which == 1 ? q.bids[0].price : which == 2 ? q.asks[0].price : q.last);
        // A divisor of 100 gives a unit of 0.01, so a limit of 12.34 is compared as 1234 whole
        // units.
        unit = 1.0 / double(m->stocks[s.index].priceDivisor);
    }
    return atOrBelow ? value <= TicksAtOrBelow(limit, unit) : value >= TicksAtOrAbove(limit, unit);
}

// The condition-order fields of the 3007 and 3010 records; flags in the
// fourteenth field (3007) or 0.
std::string Fields(const ConditionOrder_Save_14& o, unsigned flags)
{
    // Values that do not apply to the order's kind or price type are written as 0 instead of being
    // left out, so each field keeps its position in the record.
    const bool priceKind = o.Kind == 0 || o.Kind == 1;
    const bool chased = o.PriceType == 1 || o.PriceType == 3;
    char text[512];
    std::snprintf(text, sizeof text,
                  "%.31s|%i|%i|%i|%.3f|%i|%i|%i|%.3f|%c|%c|%i|%i|%i|%.3f|%.3f|%.3f|%i|%i|%i|%u|%u|%u|%u|%u|%u",
                  o.Code, int(o.Kind), priceKind ? int(o.PriceSource) : 0, priceKind ? int(o.TickCount) : 0,
                  priceKind ? o.TriggerPrice : 0.0, o.Kind == 3 ? int(Hhmmss(CTime32::FromValue(o.TriggerTime))) : 0,
                  int(o.PriceType), o.PriceType == 1 ? int(o.TickAdjust) : 0, o.PriceType == 2 ? o.OrderPrice : 0.0,
                  o.Direction, o.OffsetFlag, int(o.Volume), int(o.ValidDate), int(flags), o.StopPrice, o.FloatStop,
                  o.ProfitPrice, chased ? int(o.CancelSeconds) : 0, chased ? (o.Reorder ? 1 : 0) : 0, 0,
                  unsigned(o.Time.wYear), unsigned(o.Time.wMonth), unsigned(o.Time.wDay), unsigned(o.Time.wHour),
                  unsigned(o.Time.wMinute), unsigned(o.Time.wSecond));
    return text;
}

// The task text, with the instrument's decimals for the prices.
void TaskCaption(const ConditionOrder& o, const CContractInfo& contract, char* out, size_t size)
{
    const STKINFO* info = InfoOf(HandleOf(contract.stock));
    // An instrument that cannot be found is shown with two decimals.
    const int n = info ? int(PriceDecimals(info->priceDivisor)) : 2;
    char format[96];
    const char* code = o.Code;
    char codeText[33] = {};
    std::memcpy(codeText, code, sizeof o.Code);
    int used;
    if (o.Kind == 0 || o.Kind == 1) {
        static const char* const sources[] = {"最新价", "买一价", "卖一价"};
        // The format is built in two passes. The doubled percent signs survive the first one, so
        // with n = 2 the string ends in %.2f and the second pass fills in the values.
        std::snprintf(format, sizeof format, "条件单: %%s(%%s) %%s %%.%if", n);
        used = std::snprintf(out, size, format, codeText, sources[o.PriceSource < 2 ? o.PriceSource : 2],
                             o.Kind == 0 ? ">=" : "<=", o.TriggerPrice);
    } else if (o.Kind == 2) {
        used = std::snprintf(out, size, "条件单: %s(开盘时)", codeText);
    } else if (o.Kind == 3) {
        const CTime32 t = CTime32::FromValue(o.TriggerTime);
        used = std::snprintf(out, size, "条件单: %s(%02u:%02u:%02u)", codeText, t.Hour(), t.Minute(), t.Second());
    } else {
        used = std::snprintf(out, size, "条件单: %s(预埋)", codeText);
    }
    // snprintf returns the length it wanted, not what it stored. Once that reaches the buffer
    // size, the subtraction below would leave no valid room, so a cut caption gets no protective
    // prices. A floating stop alone does not add them either.
    if (used < 0 || size_t(used) >= size || (!PriceIsSet(o.StopPrice) && !PriceIsSet(o.ProfitPrice))) return;
    std::snprintf(format, sizeof format, ", 止损 %%.%if 浮动 %%.%if 止盈 %%.%if", n, n, n);
    std::snprintf(out + used, size - size_t(used), format, o.StopPrice, o.FloatStop, o.ProfitPrice);
}

// Builds the queue's task from an order. The record is zeroed first, so prices that the branches
// below do not set remain 0.
OrderScript MakeTask(const ConditionOrder& o, const CContractInfo& contract)
{
    OrderScript t;
    std::memset(&t, 0, sizeof t);
    std::memcpy(t.Code, o.Code, sizeof t.Code);
    t.Code[sizeof t.Code - 1] = 0;
    TaskCaption(o, contract, t.Caption, sizeof t.Caption);
    t.Direction = o.Direction;
    t.Offset = o.OffsetFlag;
    t.Hedge = o.Hedge;
    t.PriceType = o.PriceType;
    t.ReInput = o.Reorder;
    t.Volume = o.Volume;
    t.AfterPrevious = 0;
    t.Kind = 2;
    t.SentTick = 0;
    // A cancel time of 0 seconds becomes -1 in the task.
    t.Timeout = o.CancelSeconds == 0 ? -1 : o.CancelSeconds;
    // These three price types get -1 whatever cancel time the order holds.
    if (o.PriceType == 2 || o.PriceType == 5 || o.PriceType == 6) t.Timeout = -1;
    // For types 1 and 3 the task's price is a distance, not a level: 3 ticks of 0.2 give 0.6. Type
    // 2 carries the entered price itself.
    if (o.PriceType == 1 || o.PriceType == 3) t.Price = o.TickAdjust * contract.tick;
    else if (o.PriceType == 2) t.Price = o.OrderPrice;
    // Only an opening order passes its stop-loss, take-profit and floating stop on; those of a
    // closing order end here.
    if (o.OffsetFlag == '0') {
        t.AutoStopPrice = o.StopPrice;
        t.AutoProfitPrice = o.ProfitPrice;
        t.AutoFloatStop = o.FloatStop;
    }
    return t;
}

// Appends the fired record to the history; a file that cannot be opened
// or made loses the record silently.
void AppendHistory(const ConditionOrder& o, bool byHand)
{
    const std::string folder = CurrentAccountFolder();
    if (folder.empty()) return;
    const std::string path = folder + "Dealed.dat";
    ConditionOrder_Save_14 record;
    // Only the saved part of the order is copied. The hand flag and the firing time go into this
    // copy, so the caller's order keeps its own flags and time.
    std::memcpy(&record, static_cast<const ConditionOrder_Save_14*>(&o), kRecordSize);
    if (byHand) record.Flags |= kConditionFiredByHand;
    GetLocalTime(&record.Time);
    int f = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    bool continued = false;
    if (f > 0) {
        char magic[6] = {};
        DWORD got = 0;
        // An existing file is continued only when its tag matches, and then the position moves to
        // the end. Otherwise it is closed and created anew below, which discards its contents, so
        // changing the history tag gives up the old history.
        continued = ReadFile(f, magic, sizeof magic, &got) && got == sizeof magic &&
                    std::memcmp(magic, kHistoryMagic, sizeof magic) == 0 &&
                    SetFilePointer(f, 0, FILE_END) != INVALID_SET_FILE_POINTER;
        if (!continued) CloseHandle(f);
    }
    if (!continued) {
        f = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
        if (f <= 0) return;
        DWORD done = 0;
        if (!WriteFile(f, kHistoryMagic, sizeof kHistoryMagic, &done) || done != sizeof kHistoryMagic) {
            CloseHandle(f);
            return;
        }
    }
    DWORD done = 0;
    WriteFile(f, &record, DWORD(kRecordSize), &done);
    CloseHandle(f);
}

void Box(const char* text, const char* caption, UINT icon) { MessageBoxA(nullptr, text, caption, MB_OK | icon | MB_TOPMOST); }

// A missing hook counts as not armed, so no trigger fires until one is installed.
bool Armed() { return ConditionHooks().armed && ConditionHooks().armed(); }

// The walk of both triggers: fires each live candidate of the kind whose
// contract passes the test, then starts or drives the runner.
template <class Due>
void FireDue(int8_t kind, Due due)
{
    // Read before the walk, because firing adds tasks. It decides below whether the queue is
    // started or just driven on.
    const bool wasEmpty = ScriptQueueEmpty();
    if (!Armed() || !HasServiceRight(kRightConditionOrders)) return;
    EArray<ConditionOrder>& orders = ConditionOrders();
    bool fired = false;
    // The loop header has no increment: the row advances only when nothing was removed from it.
    for (int32_t row = 0; row < orders.GetCount();) {
        const ConditionOrder& o = orders.GetItems()[row];
        char code[33] = {};
        std::memcpy(code, o.Code, sizeof o.Code);
        // The contract must be non-null when it is passed on, since a null one would make the
        // firing count as done by hand, with its checks and message boxes. An order whose contract
        // is not found stays in the array.
        const CContractInfo* c = o.Kind == kind && !(o.Flags & kConditionPaused) ? FindContractInfo(code) : nullptr;
        // A fired order leaves the array: the same row holds the next one.
        if (c && due(o, *c) && FireConditionOrder(row, c)) {
            fired = true;
            continue;
        }
        ++row;
    }
    if (fired && ConditionHooks().refillList) ConditionHooks().refillList();
    // This runs even when nothing fired, so a trigger also drives a queue that already held tasks.
    if (ScriptQueueEmpty()) return;
    ScriptQueue& queue = AutoOrderQueue();
    if (wasEmpty && queue.start) queue.start();
    else if (!wasEmpty && queue.run) queue.run();
}

}  // namespace

EArray<ConditionOrder>& ConditionOrders()
{
    static EArray<ConditionOrder> orders(16);
    return orders;
}

ConditionOrderHooks& ConditionHooks()
{
    static ConditionOrderHooks hooks;
    return hooks;
}

void LoadConditionOrders(int32_t tradeDate)
{
    EArray<ConditionOrder>& orders = ConditionOrders();
    // Cleared before any check, so each early return leaves an empty list and not the orders of
    // the account loaded before.
    orders.Clear();
    const std::string folder = CurrentAccountFolder();
    if (folder.empty()) return;
    const std::string path = folder + "DEALLIST.SET";
    std::string bytes;
    bool opened = false;
    if (!ReadWholeFileA(path.c_str(), bytes, kMostListBytes, &opened) || !opened) return;
    if (bytes.size() < sizeof kListMagic || std::memcmp(bytes.data(), kListMagic, sizeof kListMagic) != 0) {
        // A file with a foreign tag or too short for one is deleted, and the save writes an empty
        // list in its place if contracts are loaded.
        DeleteFileA(path.c_str());
        SaveConditionOrders();
        return;
    }
    // The division drops an incomplete record at the end of the file.
    const int32_t records = int32_t((bytes.size() - sizeof kListMagic) / kRecordSize);
    if (records == 0) return;
    const int32_t room = orders.SetCount(records);
    if (room < records) Box("内存不足，部分条件单未能读入。  ", "错误", MB_ICONWARNING);
    int32_t kept = 0;
    for (int32_t i = 0; i < records && kept < room; ++i) {
        ConditionOrder o;
        std::memset(static_cast<void*>(&o), 0, sizeof o);
        std::memcpy(static_cast<ConditionOrder_Save_14*>(&o), bytes.data() + sizeof kListMagic + size_t(i) * kRecordSize,
                    kRecordSize);
        // A date of 0 never expires. An order valid for the trade date itself is kept; an earlier
        // one is dropped.
        if (o.ValidDate != 0 && o.ValidDate < tradeDate) continue;
        char code[33] = {};
        std::memcpy(code, o.Code, sizeof o.Code);
        const CContractInfo* c = FindContractInfo(code);
        // An order without a known contract is left out of memory, so the next save removes it
        // from the file too.
        if (!c) continue;
        o.Stock = HandleOf(c->stock);
        // Kept orders are packed towards the front, over the slots of skipped ones; the final
        // SetCount cuts off the rest.
        orders.GetItems()[kept++] = o;
    }
    orders.SetCount(kept);
}

void SaveConditionOrders()
{
    // With an empty contract table, loading would have dropped every order, and saving that result
    // would wipe the file.
    if (Contracts.Count() == 0) return;
    const std::string folder = CurrentAccountFolder();
    if (!folder.empty()) {
        // The file is replaced whole: a failure leaves the last complete list.
        // One that cannot even be begun (a read-only folder, a folder in
        // the file's place) is told like any other failure.
        FileReplacer out((folder + "DEALLIST.SET").c_str());
        const char* failure = nullptr;
        if (!out.Write(kListMagic, sizeof kListMagic)) failure = "写文件失败，条件单无法保存。  ";
        const EArray<ConditionOrder>& orders = ConditionOrders();
        for (int32_t i = 0; !failure && i < orders.GetCount(); ++i)
            if (!out.Write(static_cast<const ConditionOrder_Save_14*>(&orders.GetData()[i]), kRecordSize))
                failure = "写文件失败，条件单未能全部保存。  ";
        // Reached with no failure only when the tag and every record were written, so a partial
        // list never replaces the old file.
        if (!failure && !out.Commit()) failure = "写文件失败，条件单无法保存。  ";
        if (failure) Box(failure, "错误", MB_ICONWARNING);
    }
    // The list is logged even when saving failed or there is no account folder.
    LogConditionOrders();
}

void LogConditionOrders()
{
    const EArray<ConditionOrder>& orders = ConditionOrders();
    // Rows go out from last to first, and an empty record closes the list.
    for (int32_t i = orders.GetCount() - 1; i >= 0; --i) {
        const ConditionOrder& o = orders.GetData()[i];
        WriteAccountTradeLog(3007, (Fields(o, o.Flags) + "|0|0|0|0|0|0|0|").c_str());
    }
    WriteAccountTradeLog(3007, "");
}

// A null contract means firing by hand: the contract is looked up here, protective prices are
// checked and refusals are shown. With a contract given, the order is queued without those checks.
// False means the order is still in the array. True means it is gone, or that the row did not
// exist; the trigger walk relies on this to stay on the same row.
bool FireConditionOrder(int32_t row, const CContractInfo* contract)
{
    EArray<ConditionOrder>& orders = ConditionOrders();
    if (row < 0 || row >= orders.GetCount()) return true;
    const bool byHand = contract == nullptr;
    const ConditionOrder o = orders.GetItems()[row];
    char code[33] = {};
    std::memcpy(code, o.Code, sizeof o.Code);
    char text[320];
    if (byHand) {
        contract = FindContractInfo(code);
        if (!contract) {
            std::snprintf(text, sizeof text, "2|商品%s不可交易", code);
            WriteAccountTradeLog(0, text);
            // An order that can no longer be traded is removed and the list saved, hence the true
            // result although nothing was sent.
            orders.RemoveAt(row, 1);
            SaveConditionOrders();
            std::snprintf(text, sizeof text, "商品 %s 不可交易。  ", code);
            Box(text, "提示", MB_ICONERROR);
            return true;
        }
        // A buy's stop-loss is reached from above and its take-profit from below; for a sell both
        // are reversed. With a stop at 3500, a buy is refused at 3490 and a sell at 3510.
        if (o.OffsetFlag == '0') {
            // An opening order whose protective price the market has passed
            // would be closed at once: the user changes it first.
            if (PriceIsSet(o.StopPrice) &&
                CheckPriceReaches(*contract, o, TradeSettings.StopTriggerMethodL, o.StopPrice, o.Direction == '0')) {
                WriteAccountTradeLog(0, "2|最新价已超过条件单的止损价");
                Box("最新价已达到或超过止损价，请先修改止损价。  ", "提示", MB_ICONERROR);
                return false;
            }
            if (PriceIsSet(o.ProfitPrice) &&
                CheckPriceReaches(*contract, o, TradeSettings.StopTriggerMethodP, o.ProfitPrice, o.Direction != '0')) {
                WriteAccountTradeLog(0, "2|最新价已超过条件单的止盈价");
                Box("最新价已达到或超过止盈价，请先修改止盈价。  ", "提示", MB_ICONERROR);
                return false;
            }
        }
    }
    const OrderScript task = MakeTask(o, *contract);
    // Queueing comes first because it can fail: until it succeeds, the log, the history and the
    // array show no firing.
    if (!QueueScript(task)) {
        // Not sent: the order stays to be fired again.
        std::snprintf(text, sizeof text, "2|内存不足，条件单%s未能发出", code);
        WriteAccountTradeLog(0, text);
        return false;
    }
    WriteAccountTradeLog(3010, ("7|" + std::string(byHand ? "手动" : "自动") + "|" + Fields(o, 0)).c_str());
    AppendHistory(o, byHand);
    // The row goes before the save, so a fired order is not loaded and fired again later.
    orders.RemoveAt(row, 1);
    SaveConditionOrders();
    return true;
}

void TriggerOpenConditionOrders(const char* exchange)
{
    if (!exchange) return;
    FireDue(2, [exchange](const ConditionOrder&, const CContractInfo& c) {
        char id[sizeof c.exchange + 1] = {};
        // The extra zero byte ends the text even if the exchange name fills its whole field. The
        // comparison ignores case.
        std::memcpy(id, c.exchange, sizeof c.exchange);
        return strcasecmp(id, exchange) == 0;
    });
}

void TriggerTimeConditionOrders()
{
    SYSTEMTIME local;
    GetLocalTime(&local);
    // The window is the last minute, open at the start and closed at the end. At 09:30:20 it runs
    // from 92920 to 93020, so an order for 09:30:00 fires. Calls more than a minute apart would
    // skip orders in the gap.
    const CTime32 now(local);
    CTime32 before = now;
    before.PrevMinute();
    const int64_t to = Hhmmss(now);
    int64_t from = Hhmmss(before);
    // The minute before midnight: the window starts at the day's start.
    if (from > to) from = -1;
    FireDue(3, [from, to](const ConditionOrder& o, const CContractInfo&) {
        // Only the time of day is compared; the date inside the trigger time plays no part.
        const int64_t at = Hhmmss(CTime32::FromValue(o.TriggerTime));
        return from < at && at <= to;
    });
}

// A negative row appends, any other overwrites that row. The order's time is set to now, whatever
// the caller passed. False means that nothing was stored.
bool StoreConditionOrder(const ConditionOrder_Save_14& order, int32_t row)
{
    EArray<ConditionOrder>& orders = ConditionOrders();
    if (row >= orders.GetCount()) return false;
    ConditionOrder o;
    std::memset(static_cast<void*>(&o), 0, sizeof o);
    std::memcpy(static_cast<ConditionOrder_Save_14*>(&o), &order, kRecordSize);
    GetLocalTime(&o.Time);
    char code[33] = {};
    std::memcpy(code, o.Code, sizeof o.Code);
    const CContractInfo* c = FindContractInfo(code);
    // Unlike loading, storing accepts a code without a known contract and gives it the empty
    // handle.
    o.Stock = c ? HandleOf(c->stock) : STKPTR::None();
    if (row >= 0) {
        orders.GetItems()[row] = o;
        WriteAccountTradeLog(3010, "1|");
        return true;
    }
    if (orders.Add(o) < 0) {
        Box("内存不足，无法添加条件单。", "提示", MB_ICONERROR);
        return false;
    }
    WriteAccountTradeLog(3010, "0|");
    return true;
}

// Finds each order's handle again from its code, which stays valid when the contract table
// changes. Orders that no longer match are kept with the empty handle, so a later remap can
// restore them.
void RemapConditionOrders()
{
    EArray<ConditionOrder>& orders = ConditionOrders();
    for (int32_t i = 0; i < orders.GetCount(); ++i) {
        ConditionOrder& o = orders.GetItems()[i];
        char code[33] = {};
        std::memcpy(code, o.Code, sizeof o.Code);
        const CContractInfo* c = FindContractInfo(code);
        o.Stock = c ? HandleOf(c->stock) : STKPTR::None();
    }
}

// Empties memory only; the account's file keeps its orders until the next save.
void ClearConditionOrders() { ConditionOrders().Clear(); }
