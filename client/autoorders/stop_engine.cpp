/*
 * Tests the stops and condition orders of an instrument against each new quote and acts on those
 * whose price condition holds. CheckStopOrders is the way in: it runs the stop passes, refreshes
 * the profit columns, runs the condition pass and last sets the script queue going if it holds
 * tasks. Stops and conditions both decide through HeldOverTicks; a stop that holds goes to
 * Trigger, which queues the task built by MakeStopTask, while a condition order is fired through
 * its port. The position records are changed in place, and their stopOrdered field tallies the
 * lots given to tasks across both stop passes of a quote.
 */
#include "autoorders/stop_engine.h"

#include "autoorders/stop_lists.h"
#include "autoorders/stop_order_dialog.h"
#include "foundation/packed_time.h"
#include "foundation/string_helpers.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "network/service_rights.h"
#include "trading/contract_table.h"
#include "trading/position_index.h"
#include "trading/position_keeping.h"
#include "trading/price_text.h"
#include "trading/price_ticks.h"
#include "trading/trade_book.h"
#include "trading/trade_event_log.h"
#include "trading/trade_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

StopEngine& StopEngine::Instance()
{
    static StopEngine engine;
    return engine;
}

namespace {

// The records are written in place through a pointer taken from the const
// accessor, so that the engine's own writes (scratch volumes, stop lists)
// do not make the instrument index be built again on every quote.
InvestorPosition_Lite* PositionRecords()
{
    return Positions ? const_cast<InvestorPosition_Lite*>(std::as_const(*Positions).GetItems()) : nullptr;
}
int32_t PositionTotal() { return Positions ? Positions->GetCount() : 0; }

bool SameInstrument(const StockHandle& a, const STKPTR& b) { return a.market == b.market && a.index == b.index; }

double QuotePrice(int32_t value, double divisor) { return double(ValidQuoteValue(value)) / divisor; }

// The stops of that position are paused while the stop-order dialog edits
// its instrument, direction and hedge flag.
bool EditedNow(const InvestorPosition_Lite& p)
{
    // The part is not compared, so yesterday's and today's part of a split position pause
    // together.
    const InvestorPosition_Lite* d = OpenStopOrderDialog ? OpenStopOrderDialog->editedPosition : nullptr;
    return d && d->stock.market == p.stock.market && d->stock.index == p.stock.index && d->direction == p.direction &&
           d->hedge == p.hedge;
}

// The hedge tag of a task caption.
const char* HedgeTag(char hedge) { return hedge == '2' ? "  套" : hedge == '3' ? "  保" : "投"; }

const char* PartTag(char part) { return part == 1 ? ",昨仓" : part == 2 ? ",今仓" : ""; }

// The quote value compared (raw, in the quote's units) and its history row
// for a method (0 last price, 1 the side a close trades against: bid 1 for a
// long position, ask 1 for a short).
struct PriceSide {
    int32_t current;
    const int32_t* history;
};
PriceSide SideOf(int32_t method, bool isLong, int32_t last, const STKREAL& quote, const TICKSNAPSHOT& ticks)
{
    // Any method but 1 compares the last price with the history of last prices.
    if (method != 1) return {last, ticks.last};
    const int32_t level = ValidQuoteValue(isLong ? quote.bids[0].price : quote.asks[0].price);
    // An empty book side falls back to the last price for the current value; the history stays
    // that of the bid or ask.
    return {level != 0 ? level : last, isLong ? ticks.bid : ticks.ask};
}

// Moves a floating stop by the whole steps the price went past its base,
// counted in ticks, so that stop and base stay on the tick grid however
// many steps they take (a step under half a tick moves by one tick). True
// when they moved.
bool FloatStop(StopOrder& e, double last, double tick, bool isLong)
{
    const int64_t price = PriceToTicks(last, tick), base = PriceToTicks(e.FloatBase, tick);
    const int64_t step = std::max<int64_t>(1, PriceToTicks(e.FloatStop, tick));
    const int64_t gone = isLong ? price - base : base - price;
    // A price that moves against the position makes this negative, so the stop follows gains and
    // is not moved back.
    if (gone < step) return false;
    // Whole steps only: with tick 0.2, base 100, step 1.0 and last 102.4 the price has gone 12
    // ticks, the step is 5, so base and stop move 10 ticks (2.0). The other 2 ticks count towards
    // the next step.
    const int64_t move = gone / step * step * (isLong ? 1 : -1);
    e.FloatBase = TicksToPrice(base + move, tick);
    e.StopPrice = TicksToPrice(PriceToTicks(e.StopPrice, tick) + move, tick);
    return true;
}

}  // namespace

// True when the current value and the first n - 1 history values all meet the limit; n of 1 or
// less tests the current value alone. A zero current value is not refused here, so callers must
// rule it out first.
bool HeldOverTicks(int32_t current, const int32_t history[5], int32_t n, uint32_t divisor, double limit,
                   bool atOrBelow)
{
    if (divisor == 0) return false;
    // In the quote's own units: the quotes are whole counts of them, and the
    // limit's binary rounding cannot put a quote exactly at it on the wrong side.
    const double unit = 1.0 / double(divisor);
    // With divisor 100 and limit 10.055 the bound is 1005 for at or below and 1006 for at or
    // above.
    const int64_t bound = atOrBelow ? TicksAtOrBelow(limit, unit) : TicksAtOrAbove(limit, unit);
    auto holds = [&](int32_t v) { return atOrBelow ? int64_t(v) <= bound : int64_t(v) >= bound; };
    if (!holds(ValidQuoteValue(current))) return false;
    // The history has 5 values, so with the current one at most 6 can be asked for.
    const int32_t count = std::min(n, 6);
    for (int32_t k = 1; k < count; ++k) {
        const int32_t v = ValidQuoteValue(history[k - 1]);
        // Zero means no value: without this test a short history would pass every at-or-below
        // check.
        if (v == 0 || !holds(v)) return false;
    }
    return true;
}

// Builds the closing order for one triggered entry. The loss and profit sides have their own price
// rule, which decides the price type, the timeout and what Price means; rules 1 and 2 leave Price
// at zero.
OrderScript MakeStopTask(const InvestorPosition_Lite& p, const StopOrder& e, bool loss, int32_t volume, double tick)
{
    OrderScript t{};
    std::snprintf(t.Code, sizeof t.Code, "%.31s", p.code);
    const bool isLong = p.direction == '2';
    t.Direction = isLong ? '1' : '0';
    // Part 2, today's, needs its own offset code; part 1 and an unsplit position share the other.
    t.Offset = p.part == 2 ? '3' : '1';
    t.Hedge = p.hedge;
    t.Kind = 1;
    t.Volume = volume;
    const int32_t rule = loss ? TradeSettings.StopLPrice : TradeSettings.StopPPrice;
    // The tick offset depends on the side of the order, not on whether a loss or a profit
    // triggered it.
    const int32_t ticks = t.Direction == '1' ? TradeSettings.PriceOffsetSSell : TradeSettings.PriceOffsetS;
    const double trigger = loss ? e.StopPrice : e.ProfitPrice;
    switch (rule) {
    case 1:
        t.PriceType = 3;
        t.Timeout = -1;
        break;
    case 2:
        t.PriceType = t.Direction == '1' ? 6 : 5;
        t.Timeout = -1;
        break;
    case 3:
        t.PriceType = 2;
        t.Timeout = -1;
        // On the tick grid, never past the trigger price.
        t.Price = tick > 0 ? TicksToPrice(TicksAtOrBelow(trigger, tick), tick) : trigger;
        break;
    default:
        t.PriceType = 1;
        t.Timeout = 0;
        // Price holds a distance here, not a price level as under rule 3: 3 ticks of 0.2 give 0.6.
        t.Price = ticks * tick;
        break;
    }
    // The caption names the side held, so a long position reads 买 although its task sells.
    const char* side = isLong ? "买" : "卖";
    if (loss)
        std::snprintf(t.Caption, sizeof t.Caption, "对 %s(%s,%s%s) 执行止损（止损触发: %.3f，浮动: %.3f，方式: %d,%d）",
                      t.Code, side, HedgeTag(p.hedge), PartTag(p.part), e.StopPrice, e.FloatStop, int(rule),
                      int(ticks));
    else
        std::snprintf(t.Caption, sizeof t.Caption, "对 %s(%s,%s%s) 执行止盈（止盈触发: %.3f，方式: %d,%d）", t.Code,
                      side, HedgeTag(p.hedge), PartTag(p.part), e.ProfitPrice, int(rule), int(ticks));
    return t;
}

// Handles one quote of one instrument. The steps share the queue state taken before the passes and
// the scratch flag, so their order matters.
void StopEngine::CheckStopOrders(const STKPTR& stock, const STKREAL& quote, const STKINFO& info)
{
    TMarketData* market = stock.market < MarketCount ? MarketTable[stock.market] : nullptr;
    // The passes index the market arrays and divide by priceDivisor without testing again.
    if (!market || !market->aliases || stock.index >= market->stockCount || info.priceDivisor == 0) return;
    if (hooks.sendTradeLinkQuote) hooks.sendTradeLinkQuote(stock, quote);
    // Taken before the passes add tasks, since the end of the method must tell a queue that was
    // idle from one already in use.
    const bool wasEmpty = !hooks.queueEmpty || hooks.queueEmpty();
    const bool armed = hooks.armed && hooks.armed();
    TICKSNAPSHOT ticks{};
    if (market->snapshots) ticks = market->snapshots[stock.index];
    if (armed && HasServiceRight(kRightStopOrders)) {
        bool scratchReset = false;
        // Today's and unsplit positions come first, yesterday's parts second, so a stop list
        // shared by two parts is served from today's lots before yesterday's. One scratchReset
        // serves both passes, which keeps the tally of the first for the second.
        StopPass(stock, quote, info, false, scratchReset);
        StopPass(stock, quote, info, true, scratchReset);
    }
    // Runs whether or not the engine is armed, as it only shows figures.
    ProfitColumns(stock, quote, info);
    if (armed && HasServiceRight(kRightConditionOrders)) ConditionPass(stock, quote, info, ticks);
    if (armed && hooks.queueEmpty && !hooks.queueEmpty()) {
        // Tasks added to an idle queue need it started; a queue that already had tasks is just run
        // on.
        if (wasEmpty) {
            if (hooks.startScripts) hooks.startScripts();
        } else if (hooks.runScripts) {
            hooks.runScripts();
        }
    }
}

// Walks the positions of the instrument that belong to this pass, moves their floating stops, then
// tests each entry. Paused, empty or stopless positions are passed over.
void StopEngine::StopPass(const STKPTR& stock, const STKREAL& quote, const STKINFO& info, bool yesterday,
                          bool& scratchReset)
{
    // The last price moves the floating stops and stands in for an empty bid or ask, so nothing
    // can be tested without it.
    if (ValidQuoteValue(quote.last) == 0) return;
    const std::vector<int32_t>& indexed = PositionRowsOf(stock.market, stock.index);
    if (indexed.empty()) return;
    // A copy: saving a list or logging may make the index be built again.
    const std::vector<int32_t> rows(indexed);
    const double divisor = info.priceDivisor;
    const int32_t lastValue = ValidQuoteValue(quote.last);
    const double last = QuotePrice(quote.last, divisor);
    TICKSNAPSHOT ticks{};
    TMarketData* market = MarketTable[stock.market];
    if (market->snapshots) ticks = market->snapshots[stock.index];
    for (const int32_t row : rows) {
        // The copied rows can be out of date after a trigger, so count, part and instrument are
        // checked again on the record itself.
        if (row >= PositionTotal()) break;
        InvestorPosition_Lite& p = PositionRecords()[row];
        if ((p.part == 1) != yesterday || !SameInstrument(p.stock, stock)) continue;
        if (!p.stops || p.stops->entries.empty() || p.volume <= 0 || EditedNow(p)) continue;
        const CContractInfo* contract = Contracts.FindByHandle(p.stock);
        if (!contract || (p.direction != '2' && p.direction != '3')) continue;
        const bool isLong = p.direction == '2';
        // The grid the stops move on: the contract's tick, else the quote's unit.
        const double tick = contract->tick > 0 ? contract->tick : 1.0 / divisor;
        bool changed = false;
        for (size_t k = 0; p.stops && k < p.stops->entries.size();) {
            StopOrder& e = p.stops->entries[k];
            if (PriceSet(e.StopPrice) && PriceSet(e.FloatStop)) {
                // A floating stop without a base starts from the present price and has to be saved
                // even if it does not move.
                if (!PriceSet(e.FloatBase)) {
                    e.FloatBase = last;
                    changed = true;
                }
                // Moved before the test below, so that the test sees the stop's new price. The
                // last price drives it even when the trigger compares bid or ask.
                if (FloatStop(e, last, tick, isLong)) changed = true;
            }
            bool loss = false, held = false;
            if (PriceSet(e.StopPrice)) {
                const PriceSide s = SideOf(TradeSettings.StopTriggerMethodL, isLong, lastValue, quote, ticks);
                // A long position loses when the price falls to the stop, a short one when it
                // rises to it; the profit test below is the reverse.
                held = loss = HeldOverTicks(s.current, s.history, TradeSettings.StopTrigger, info.priceDivisor,
                                            e.StopPrice, isLong);
            }
            // The loss side wins: profit is tested only if the stop did not hold, so one entry
            // triggers once per quote.
            if (!held && PriceSet(e.ProfitPrice)) {
                const PriceSide s = SideOf(TradeSettings.StopTriggerMethodP, isLong, lastValue, quote, ticks);
                held = HeldOverTicks(s.current, s.history, TradeSettings.StopTriggerP, info.priceDivisor,
                                     e.ProfitPrice, !isLong);
            }
            bool consumed = false;
            if (held && Trigger(row, k, loss, quote, ticks, *contract, scratchReset, consumed)) changed = true;
            // A consumed entry was erased, so the next one already stands at k.
            if (!consumed) ++k;
        }
        // Saved once per position after all its entries, covering moved bases as well as triggered
        // entries.
        if (changed) {
            if (hooks.updateStopColumns) hooks.updateStopColumns(row);
            SavePositionStops(&PositionRecords()[row], true);
        }
    }
}

// Turns a held entry into a queued task and settles what remains of it. Returns true when the list
// changed; consumed is set only when the entry was erased, which tells the caller not to advance.
bool StopEngine::Trigger(int32_t row, size_t k, bool loss, const STKREAL& quote, const TICKSNAPSHOT& ticks,
                         const CContractInfo& contract, bool& scratchReset, bool& consumed)
{
    InvestorPosition_Lite* records = PositionRecords();
    InvestorPosition_Lite& p = records[row];
    StopOrderPointer& list = *p.stops;
    const int32_t shared = list.refCount;
    if (!scratchReset) {
        // The first trigger of a quote clears the tally of every position, not just this one, as
        // later rows and the second pass rely on it too.
        for (int32_t i = 0; i < PositionTotal(); ++i) records[i].stopOrdered = 0;
        scratchReset = true;
    }
    // For example, 10 held, 3 frozen and 2 already given to tasks on this quote leave 5.
    const int32_t available = p.volume - p.frozen - p.stopOrdered;
    // The other part of a split position may still close it.
    if (available <= 0 && shared != 1) return false;

    // A copy, because the entry is erased or reduced below while its values are still needed for
    // the log and the task.
    const StopOrder e = list.entries[k];
    if (hooks.logQuoteSnapshot) hooks.logQuoteSnapshot(contract.code, quote, ticks);
    const CTime32 set = CTime32::FromValue(e.SetTime);
    // With two owners the line shows this part's share: an entry of 5 with 3 available is logged
    // as 3.
    const int32_t logged = shared == 2 ? std::min(e.Volume, available) : e.Volume;
    char text[320];
    std::snprintf(text, sizeof text, "%d|自动|%.31s|%c|%c|%i|%i|%.3f|%.3f|%.3f|%u-%02u-%02u %02u:%02u:%02u",
                  loss ? 7 : 8, p.code, p.direction, p.hedge, int(p.part), logged, loss ? e.StopPrice : 0.0,
                  loss ? e.FloatStop : 0.0, loss ? 0.0 : e.ProfitPrice, set.Year(), set.Month(), set.Day(), set.Hour(),
                  set.Minute(), set.Second());
    WriteAccountTradeLog(3009, text);
    if (shared == 1) {
        // Shortfalls are reported only for a list with one owner; with a shared list the rest
        // stays for the other part.
        if (available < 1) {
            WriteAccountTradeLog(0, "1|可用数量为0，未能转让");
        } else if (available < e.Volume) {
            std::snprintf(text, sizeof text,
                          loss ? "1|可用数量（%i）小于止损数量，以可用数量下单" : "1|可用数量（%i）小于止盈数量，以可用数量下单",
                          available);
            WriteAccountTradeLog(0, text);
        }
    }
    if (available > 0) {
        const OrderScript task = MakeStopTask(p, e, loss, std::min(available, e.Volume), contract.tick);
        // An entry whose order cannot be queued keeps protecting the
        // position: it stays and is tested again on the next quote.
        if (!hooks.addTask || !hooks.addTask(task)) {
            WriteAccountTradeLog(0, "2|无法加入下单队列，止损止盈设置保留");
            return false;
        }
        // Counted only once queued, so a further entry of this position triggered by the same
        // quote cannot order the same lots again.
        p.stopOrdered += task.Volume;
    }
    // With one owner the entry goes even if fewer lots, or none, were ordered; a shared entry goes
    // only when this part covered it in full.
    if (shared == 1 || available >= e.Volume) {
        list.entries.erase(list.entries.begin() + ptrdiff_t(k));
        consumed = true;
    } else {
        // Available is positive here: an entry of 5 with 3 ordered keeps 2, which the pass over
        // yesterday's parts can order on the same quote.
        list.entries[k].Volume -= available;
    }
    return true;
}

// Writes the two profit cells of the instrument's positions, one measured from the open price, the
// other from the hold price. Does nothing while the list is missing or not shown.
void StopEngine::ProfitColumns(const STKPTR& stock, const STKREAL& quote, const STKINFO& info)
{
    if (!PositionHooks().positionList || (hooks.positionsShown && !hooks.positionsShown())) return;
    const std::vector<int32_t>& indexed = PositionRowsOf(stock.market, stock.index);
    if (indexed.empty()) return;
    const std::vector<int32_t> rows(indexed);
    const int32_t lastValue = ValidQuoteValue(quote.last), closeValue = ValidQuoteValue(quote.prevClose);
    // Before the first trade the previous close stands in; if that is zero too, both cells are
    // written empty.
    const double q = double(lastValue != 0 ? lastValue : closeValue) / double(info.priceDivisor);
    for (const int32_t row : rows) {
        if (row >= PositionTotal()) break;
        const InvestorPosition_Lite& p = PositionRecords()[row];
        if (!SameInstrument(p.stock, stock) || p.volume <= 0) continue;
        const CContractInfo* contract = Contracts.FindByHandle(p.stock);
        if (!contract) continue;
        char floating[48] = {}, holding[48] = {};
        if (lastValue != 0 || closeValue != 0) {
            const double sign = p.direction == '2' ? 1 : -1;
            const double lots = double(p.volume) * contract->multiple;
            // Long 2 lots with multiple 10, opened at 100 and quoted at 103, give 3 * 20 = 60.00;
            // a short position gives -60.00.
            std::snprintf(floating, sizeof floating, "%.2f", sign * (q - p.openPrice) * lots);
            TrimPriceZeros(floating);
            // A zero hold price means there is none, and its cell stays empty rather than showing
            // a profit measured from zero.
            if (p.holdPrice != 0) {
                std::snprintf(holding, sizeof holding, "%.2f", sign * (q - p.holdPrice) * lots);
                TrimPriceZeros(holding);
            }
        }
        SetPositionCell(row, 6, floating);
        SetPositionCell(row, 7, holding);
    }
}

// Finds the condition orders of the instrument through a row index and fires those that hold.
// Firing can change the rows, so the index is rebuilt after each one and the walk goes on by row
// number, not by iterator.
void StopEngine::ConditionPass(const STKPTR& stock, const STKREAL& quote, const STKINFO& info,
                               const TICKSNAPSHOT& ticks)
{
    ConditionOrderPort& port = ConditionPort();
    if (ValidQuoteValue(quote.last) == 0 || !port.count || !port.row || !port.fire) return;
    const uint32_t key = InstrumentKey(stock.market, stock.index);
    const auto keyOf = [&port](int32_t row) {
        ConditionView c;
        // A row that cannot be read gets a filler key instead of the key of a default view.
        return port.row(row, c) ? InstrumentKey(c.market, c.index) : ~0u;
    };
    // Without a version hook this stays 0, and a changed row count is what shows that the index is
    // stale.
    const auto version = [&port] { return port.version ? port.version() : 0u; };
    const auto reindex = [&] {
        conditionCountBuilt = port.count();
        conditionRows.Build(conditionCountBuilt, version(), keyOf);
    };
    if (!conditionRows.Current(version()) || conditionCountBuilt != port.count()) reindex();
    bool fired = false;
    for (int32_t at = 0;;) {
        const std::vector<int32_t>& rows = conditionRows.Of(key);
        // The variable at is the lowest row not yet examined; searching for it again each round
        // works on a rebuilt index too. It needs the rows in ascending order.
        const auto next = std::lower_bound(rows.begin(), rows.end(), at);
        if (next == rows.end()) break;
        const int32_t row = *next;
        at = row + 1;
        ConditionView c;
        if (row >= port.count() || !port.row(row, c)) continue;
        // Checked on the row itself, since the index may lag behind it.
        if ((c.kind != 0 && c.kind != 1) || c.paused || c.market != stock.market || c.index != stock.index) continue;
        const CContractInfo* contract = FindContractInfo(c.code);
        if (!contract) continue;
        int32_t current = ValidQuoteValue(quote.last);
        const int32_t* history = ticks.last;
        if (c.source == 1 || c.source == 2) {
            const int32_t level = ValidQuoteValue(c.source == 1 ? quote.bids[0].price : quote.asks[0].price);
            // As with the stops, an empty bid or ask leaves the last price as the current value.
            if (level != 0) current = level;
            history = c.source == 1 ? ticks.bid : ticks.ask;
        }
        // Kind 1 fires at or below the trigger price, kind 0 at or above it.
        if (!HeldOverTicks(current, history, c.ticks, info.priceDivisor, c.trigger, c.kind == 1)) continue;
        if (hooks.logQuoteSnapshot) hooks.logQuoteSnapshot(contract->code, quote, ticks);
        // A copy, so that firing cannot change the contract data it was handed.
        const CContractInfo copy = *contract;
        const int32_t before = port.count();
        port.fire(row, copy);
        fired = true;
        // The fired order left its row: the same row is examined again,
        // over an index of the rows as they are now.
        if (port.count() < before) at = row;
        reindex();
    }
    // Called once after the walk, however many orders fired.
    if (fired && port.fired) port.fired();
}
