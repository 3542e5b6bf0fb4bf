/*
 * Keeps the position records in step with fills, orders and the trade library's answers, and
 * mirrors them in the position list. A fill changes, creates or removes a record, recomputes its
 * averages and adjusts its stops. Frozen volume is summed anew from the queueing orders instead of
 * being adjusted step by step. Averages that a partial close leaves as estimates are flagged and
 * corrected later by a single-position answer. A record's part is 0 for undivided volume, 1 for
 * the older volume and 2 for today's, and list row i stands for record i, so a change of order
 * needs a refill.
 */
#include "trading/position_keeping.h"

#include "foundation/string_helpers.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "network/service_rights.h"
#include "platform/files/fileapi.h"
#include "platform/files/profile.h"
#include "platform/windows/listview.h"
#include "trading/book_order.h"
#include "trading/contract_table.h"
#include "trading/price_text.h"
#include "trading/stop_list_port.h"
#include "trading/trade_binding.h"
#include "trading/trade_book.h"
#include "trading/trade_event_log.h"
#include "trading/trade_library.h"
#include "trading/trade_lists.h"
#include "trading/trade_settings.h"
#include "vcl/comctrls.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Scripted stop values at or below this count as not set.
constexpr double kEpsilon = 0.0001;

int32_t PositionCount() { return Positions ? Positions->GetCount() : 0; }
InvestorPosition_Lite* PositionItems() { return Positions ? Positions->GetItems() : nullptr; }

bool SameCode(const char* a, const char* b) { return strncasecmp(a, b, 32) == 0; }

// Only these two states hold volume back; an order in another status freezes nothing.
bool Queueing(const CVemoOrderField& o) { return o.status == '1' || o.status == '3'; }

// An order closes a long position by selling, a short one by buying.
bool Closes(const InvestorPosition_Lite& p, char orderDirection)
{
    return (p.direction == '2' && orderDirection == '1') || (p.direction == '3' && orderDirection == '0');
}

// The offset an order freezes by: forced and close-yesterday close; close
// today only where the exchange keeps today's positions apart (a contract
// not in the table keeps '3').
char EffectiveOffset(const char* code, char offset)
{
    if (offset == '2' || offset == '4') return '1';
    if (offset != '3') return offset;
    const CContractInfo* c = FindContractInfo(code);
    if (!c) return '3';
    return ExchangeHasCloseToday(c->exchange) ? '3' : '1';
}

// A close-today order draws on today's part alone, so it never fits an undivided record. A plain
// close draws on the older part or on an undivided record.
bool PartFits(const InvestorPosition_Lite& p, char effectiveOffset)
{
    return effectiveOffset == '3' ? p.part == 2 : p.part == 0 || p.part == 1;
}

// A contract missing from the table counts as not split, unlike in EffectiveOffset, where it keeps
// '3'.
bool SplitsToday(const CContractInfo* c) { return c && ExchangeHasCloseToday(c->exchange); }

// ---- the position list ----

TListView* List() { return PositionHooks().positionList; }

// Column n of the book keeping is the list's column n + 1 (the code stands
// before it).
void SetCell(int32_t row, int column, const char* text)
{
    TListView* list = List();
    // The list may hold fewer rows than the book until it is refilled; a write to a row it lacks
    // is dropped.
    if (!list || row < 0 || row >= list->Items->GetCount()) return;
    TListItem* item = list->Items->Item(row);
    while (item->SubItems->GetCount() <= column) item->SubItems->Add("");
    item->SubItems->Put(column, text);
}

// Reads the record without a range check, so row must be a valid index into the book.
void SetClosableCell(int32_t row)
{
    const InvestorPosition_Lite& p = PositionItems()[row];
    char text[16];
    std::snprintf(text, sizeof text, "%i", p.volume - p.frozen);
    SetCell(row, 3, text);
}

// Columns 4 to 7: average open and holding prices, floating profit by each.
void SetPriceCells(int32_t row)
{
    const InvestorPosition_Lite& p = PositionItems()[row];
    char cells[4][48] = {};
    if (p.volume > 0) {
        std::snprintf(cells[0], sizeof cells[0], "%.3f", p.openPrice);
        TrimPriceZeros(cells[0]);
        if (p.holdPrice != 0) {
            std::snprintf(cells[1], sizeof cells[1], "%.3f", p.holdPrice);
            TrimPriceZeros(cells[1]);
        }
        double last = 0;
        const STKPTR s = HandleOf(p.stock);
        const TMarketData* m = s.market < MarketCount ? MarketTable[s.market] : nullptr;
        if (m && m->reals && m->stocks && s.index < m->stockCount && m->stocks[s.index].priceDivisor) {
            const STKREAL& q = m->reals[s.index];
            // Without a valid last price the previous close stands in: last 0, previous close
            // 35000 and divisor 10 give 3500. With neither, both profit cells stay blank.
            const int32_t value = ValidQuoteValue(q.last) != 0 ? ValidQuoteValue(q.last) : ValidQuoteValue(q.prevClose);
            last = double(value) / double(m->stocks[s.index].priceDivisor);
        }
        if (last != 0) {
            const CContractInfo* c = FindContractInfo(p.code);
            // For a contract missing from the table the multiple is 0, so the profit comes out as
            // zero, not blank.
            const double multiple = c ? c->multiple : 0;
            const double sign = p.direction == '2' ? 1 : -1;
            // Two long lots opened at 3500 with the last price 3510 and multiple 10 give (3510 -
            // 3500) * 2 * 10 = 200; the same short position gives -200.
            std::snprintf(cells[2], sizeof cells[2], "%.2f", sign * (last - p.openPrice) * p.volume * multiple);
            TrimPriceZeros(cells[2]);
            if (p.holdPrice != 0) {
                std::snprintf(cells[3], sizeof cells[3], "%.2f", sign * (last - p.holdPrice) * p.volume * multiple);
                TrimPriceZeros(cells[3]);
            }
        }
    }
    // All four are written even when empty, so that values from an earlier state are wiped.
    for (int k = 0; k < 4; ++k) SetCell(row, 4 + k, cells[k]);
}

// ---- the stop-order dialog while records move ----

// What the dialog edits, remembered while its pointer is still good.
struct DialogTarget {
    bool open = false;
    char code[32] = {};
    char direction = 0, hedge = 0;
    StockHandle stock;
};

// Call this before records are added, removed or sorted. The copied fields stay usable afterwards,
// while the dialog's own pointer into the array may not.
DialogTarget DialogNow()
{
    DialogTarget t;
    const InvestorPosition_Lite* p = StopLists().dialogPosition();
    if (!p) return t;
    t.open = true;
    std::memcpy(t.code, p->code, sizeof t.code);
    t.direction = p->direction;
    t.hedge = p->hedge;
    t.stock = p->stock;
    return t;
}

bool Edits(const DialogTarget& t, const InvestorPosition_Lite& p)
{
    return t.open && t.direction == p.direction && t.hedge == p.hedge && SameCode(t.code, p.code);
}

// Points the dialog at the first record of its instrument, direction and
// hedge flag (null when none is left).
void RepointDialog(const DialogTarget& t)
{
    if (!t.open) return;
    InvestorPosition_Lite* found = nullptr;
    for (int32_t i = 0; i < PositionCount() && !found; ++i) {
        InvestorPosition_Lite& p = PositionItems()[i];
        // The code too: records of contracts no market maps share the empty handle.
        if (p.stock.market == t.stock.market && p.stock.index == t.stock.index && p.direction == t.direction &&
            p.hedge == t.hedge && SameCode(p.code, t.code))
            found = &p;
    }
    StopLists().pointDialogAt(found);
}

// The part is not compared, so a fill on either the older or today's part reaches a dialog that
// edits this code, direction and hedge flag.
void TellDialog(const DialogTarget& t, InvestorPosition_Lite& p, const AutoStopEntry* entry)
{
    if (Edits(t, p)) StopLists().syncDialog(&p, entry);
}

// ---- averages ----

struct Averages {
    double open = 0, hold = 0;
};

// Steps shared by a positions answer and a single-position answer: the
// averages of the answer's amounts.
Averages AnswerAverages(const TradeLibraryPositionRecord& r, const CContractInfo* c)
{
    // For a kind other than 1 and 2 the two amounts already are the averages and pass through
    // unchanged.
    Averages a{r.amountA, r.amountB};
    const double m = c ? c->multiple : 0;
    // Guards the divisions below: with no contract, a zero multiple or zero volume, the averages
    // that need dividing become 0.
    const bool known = c && m != 0 && r.volume != 0;
    if (r.kind == 1) {
        // Kind 1 carries total amounts: 70000 for 2 lots at multiple 10 is an average of 3500.
        a.open = known ? r.amountA / r.volume / m : 0;
        a.hold = known ? r.amountB / r.volume / m : 0;
    } else if (r.kind == 2) {
        // Kind 2 gives the open average directly, but the holding side as a profit against price.
        // A long position of 2 lots at price 3510 with profit 200 and multiple 10 was held at 3510
        // - 10 = 3500, a short one at 3520.
        a.hold = !known ? 0 : r.direction == '2' ? r.price - r.amountB / r.volume / m : r.price + r.amountB / r.volume / m;
    }
    return a;
}

// The average of what is left of n at avg after taking q at a.
double Remainder(int32_t n, double avg, int32_t q, double a)
{
    // Five lots averaging 100, less two at 110, leave three at (500 - 220) / 3 = 93.33. Nothing
    // left gives 0 instead of a division by zero.
    return n - q == 0 ? 0 : (double(n) * avg - double(q) * a) / double(n - q);
}

// ---- fills ----

struct ScriptedStops {
    bool apply = false;
    double stop = 0, floatStep = 0, profit = 0;
};

// Looks up the order's ref in the script file, where the value is stop, float step and profit
// split by commas: "3480,2,3550" gives 3480, 2 and 3550. A missing entry or fewer than two commas
// leaves apply false.
ScriptedStops ReadScriptedStops(const char* ref)
{
    ScriptedStops s;
    const std::string file = ScriptOrderFile();
    if (file.empty() || !ref || !*ref) return s;
    char value[256] = {};
    GetPrivateProfileStringA("Order", ref, "", value, sizeof value, file.c_str());
    const char* first = std::strchr(value, ',');
    const char* second = first ? std::strchr(first + 1, ',') : nullptr;
    if (!second) return s;
    s.stop = std::atof(value);
    s.floatStep = std::atof(first + 1);
    s.profit = std::atof(second + 1);
    // A float step alone is not enough; it needs a stop to move.
    s.apply = s.stop > kEpsilon || s.profit > kEpsilon;
    return s;
}

// The automatic stops of an opening fill on position p; the entry made
// (volume 0 when none).
AutoStopEntry MakeAutoStops(InvestorPosition_Lite& p, const Trade_Lite& t, const CContractInfo& c,
                            const ScriptedStops& scripted)
{
    AutoStopEntry e;
    const bool buy = t.direction == '0';
    const double tick = c.tick, price = t.price;
    const uint32_t stopTicks = uint32_t(buy ? c.buyStopLoss : c.sellStopLoss);
    const uint32_t profitTicks = uint32_t(buy ? c.buyTakeProfit : c.sellTakeProfit);
    const uint32_t floatTicks = uint32_t(buy ? c.buyTrailStep : c.sellTrailStep);
    const bool right = HasServiceRight(kRightStopOrders);
    // Ticks count away from the fill price in the profitable direction: a buy at 3500 with tick 1
    // and 20 profit ticks aims at 3520, a sell at 3480.
    const double profit = profitTicks == 0 ? 0 : buy ? price + profitTicks * tick : price - profitTicks * tick;
    // Stops scripted for this very order win over the contract's tick settings and are applied
    // without asking for the service right; the two branches below need it.
    if (scripted.apply) {
        WriteAccountTradeLog(3009, "0|条件单");
        e.stop = scripted.stop > kEpsilon ? scripted.stop : 0;
        e.floatStep = scripted.stop > kEpsilon && scripted.floatStep > kEpsilon ? scripted.floatStep : 0;
        e.profit = scripted.profit > kEpsilon ? scripted.profit : 0;
        e.floatBase = price;
    } else if (right && stopTicks != 0) {
        WriteAccountTradeLog(3009, "0|自动");
        e.stop = buy ? price - stopTicks * tick : price + stopTicks * tick;
        e.floatStep = floatTicks * tick;
        e.profit = profit;
        e.floatBase = price;
    } else if (right && profitTicks != 0) {
        WriteAccountTradeLog(3009, "0|自动");
        e.profit = profit;
    } else {
        return AutoStopEntry();
    }
    // The entry covers only this fill's volume, not the whole position. A non-zero volume is also
    // how the caller sees that an entry was made.
    e.volume = t.volume;
    e.dayOnly = TradeSettings.StopExpiredDefault;
    // p may still be a local record that is not in the book yet, as with the first opening fill of
    // a position.
    StopLists().add(p, e);
    return e;
}

// Records change places here, so pointers and row numbers taken before the call no longer name the
// same position.
void SortPositions()
{
    if (!Positions) return;
    InvestorPosition_Lite* items = PositionItems();
    std::stable_sort(items, items + PositionCount(), [](const InvestorPosition_Lite& a, const InvestorPosition_Lite& b) {
        return ComparePositions(a, b) < 0;
    });
}

// The target must have been taken by DialogNow before the records moved. The whole list is
// refilled because each row's number is the index of its record.
void AfterRecordsMoved(const DialogTarget& dialog)
{
    RepointDialog(dialog);
    FillPositionList();
    if (PositionHooks().rebuildSubscription) PositionHooks().rebuildSubscription();
}

// Calls of RefreshEstimatedPositions since it last went on to ask.
int32_t RefreshCalls = 0;

}  // namespace

PositionKeepingHooks& PositionHooks()
{
    static PositionKeepingHooks hooks;
    return hooks;
}

// Orders with a definite offset are booked in the first pass. Orders with offset '5' may close
// either part and so take from what that pass left closable, which is why they have to come
// second.
void RecalcFrozenVolumes()
{
    InvestorPosition_Lite* items = PositionItems();
    const int32_t n = PositionCount();
    for (int32_t i = 0; i < n; ++i) items[i].frozen = 0;
    const EArray<CVemoOrderField>& orders = TradeBook::Instance().orders;
    bool spread = false;
    for (int32_t k = 0; k < orders.GetCount(); ++k) {
        const CVemoOrderField& o = orders.GetData()[k];
        if (o.offset == '5') spread = true;
        const char eff = EffectiveOffset(o.code, o.offset);
        // Opening orders drop out here, and '5' orders wait for the second pass.
        if ((eff != '1' && eff != '3') || !Queueing(o)) continue;
        for (int32_t i = 0; i < n; ++i) {
            InvestorPosition_Lite& p = items[i];
            // Only the untraded rest is frozen: an order for 10 lots with 4 traded holds back 6.
            if (SameCode(p.code, o.code) && p.hedge == o.hedge && Closes(p, o.direction) && PartFits(p, eff))
                p.frozen += o.volume - o.traded;
        }
    }
    if (spread)
        for (int32_t k = 0; k < orders.GetCount(); ++k) {
            const CVemoOrderField& o = orders.GetData()[k];
            if (o.offset != '5' || !Queueing(o)) continue;
            int32_t left = o.volume - o.traded;
            // Yesterday's side first, then today's.
            for (int side = 0; side < 2 && left > 0; ++side)
                for (int32_t i = 0; i < n; ++i) {
                    InvestorPosition_Lite& p = items[i];
                    const bool partFits = side == 0 ? p.part == 0 || p.part == 1 : p.part == 2;
                    if (!SameCode(p.code, o.code) || p.hedge != o.hedge || !Closes(p, o.direction) || !partFits)
                        continue;
                    // With 3 lots closable in the older part and 4 in today's, an order for 5
                    // freezes all 3 of the first and 2 of the second. What exceeds both sides is
                    // dropped.
                    const int32_t closable = p.volume - p.frozen;
                    if (left > closable) {
                        p.frozen = p.volume;
                        left -= closable;
                    } else {
                        p.frozen += left;
                        left = 0;
                    }
                    // One record per side takes the volume; the outer loop then moves on to the
                    // other side with what is left.
                    break;
                }
        }
    // While the counts differ, rows and records do not match and a number could land in another
    // position's row, so the cells are left alone.
    if (List() && List()->Items->GetCount() == n)
        for (int32_t i = 0; i < n; ++i) SetClosableCell(i);
}

// Does the work of the full recalculation for just the records this order could close. The order
// serves only as a key: its volume is read from the order book with the others, so the book must
// be up to date before the call.
void RecalcFrozenForOrder(const CVemoOrderField& order)
{
    const char eff = EffectiveOffset(order.code, order.offset);
    // An opening order freezes nothing, so there is nothing to recompute.
    if (eff != '1' && eff != '3' && order.offset != '5') return;
    InvestorPosition_Lite* items = PositionItems();
    const int32_t n = PositionCount();
    auto touched = [&](const InvestorPosition_Lite& p) {
        return SameCode(p.code, order.code) && p.hedge == order.hedge && Closes(p, order.direction);
    };
    // The sums below start from zero; without this the volume of orders already counted would be
    // added again.
    for (int32_t i = 0; i < n; ++i)
        if (touched(items[i])) items[i].frozen = 0;
    const EArray<CVemoOrderField>& orders = TradeBook::Instance().orders;
    auto sameGroup = [&](const CVemoOrderField& o) {
        return Queueing(o) && o.hedge == order.hedge && o.direction == order.direction && SameCode(o.code, order.code);
    };
    // Forced and close-yesterday orders count as closes here too, as in the
    // full recalculation.
    for (int32_t k = 0; k < orders.GetCount(); ++k) {
        const CVemoOrderField& o = orders.GetData()[k];
        const char own = EffectiveOffset(o.code, o.offset);
        if (!sameGroup(o) || (own != '1' && own != '3')) continue;
        for (int32_t i = 0; i < n; ++i)
            if (touched(items[i]) && PartFits(items[i], own)) items[i].frozen += o.volume - o.traded;
    }
    // Orders closing either side are spread as the full recalculation
    // spreads them: left out, the closable volume would be overstated.
    for (int32_t k = 0; k < orders.GetCount(); ++k) {
        const CVemoOrderField& o = orders.GetData()[k];
        if (!sameGroup(o) || o.offset != '5') continue;
        int32_t left = o.volume - o.traded;
        for (int side = 0; side < 2 && left > 0; ++side)
            for (int32_t i = 0; i < n; ++i) {
                InvestorPosition_Lite& p = items[i];
                const bool partFits = side == 0 ? p.part == 0 || p.part == 1 : p.part == 2;
                if (!touched(p) || !partFits) continue;
                const int32_t closable = p.volume - p.frozen;
                if (left > closable) {
                    p.frozen = p.volume;
                    left -= closable;
                } else {
                    p.frozen += left;
                    left = 0;
                }
                break;
            }
    }
    for (int32_t i = 0; i < n; ++i)
        if (touched(items[i])) SetClosableCell(i);
    if (PositionHooks().refreshClosableHint) PositionHooks().refreshClosableHint();
}

// Finds how much of today's opening volume is still held, and at what average, by going through
// the day's fills. Closes are taken to use up the earliest openings first. With today false,
// position.volume must already reflect the fills in the trade list, since the volume held before
// today is worked back from it. Both results are 0 when nothing opened today is left.
void GetTodayOpenAverage(const char* code, char direction, char hedge, bool today, const InvestorPosition_Lite& position,
                         int32_t& volume, double& average)
{
    volume = 0;
    average = 0;
    const EArray<Trade_Lite>& trades = TradeBook::Instance().trades;
    const char openSide = direction == '2' ? '0' : '1';
    auto mine = [&](const Trade_Lite& t) { return SameCode(t.code, code) && t.hedge == hedge; };
    auto opening = [&](const Trade_Lite& t) { return mine(t) && t.offset == '0' && t.direction == openSide; };
    auto closing = [&](const Trade_Lite& t, char offset) {
        // Offsets are compared exactly, so forced and close-yesterday fills count only after
        // NormaliseOffset has turned them into '1'.
        return mine(t) && t.direction != openSide && t.offset == offset;
    };
    int32_t first = -1;
    int64_t opened = 0, closedOld = 0, closedToday = 0;
    for (int32_t i = 0; i < trades.GetCount(); ++i) {
        const Trade_Lite& t = trades.GetData()[i];
        if (opening(t)) {
            if (first < 0) first = i;
            opened += t.volume;
        } else if (closing(t, '3')) {
            closedToday += t.volume;
        } else if (closing(t, '1')) {
            closedOld += t.volume;
        }
    }
    if (first < 0) return;
    // What closes took out of today's openings: the today's part's own
    // closes; otherwise what they took beyond the volume held before today
    // (closing takes the older volume first).
    int64_t skip;
    if (today) {
        skip = closedToday;
    } else {
        // With 1 lot held now, 4 opened and 6 closed, 1 + 6 - 4 = 3 lots were held before. The
        // closes took those 3 and then 3 of today's, so 3 are skipped and 1 remains.
        const int64_t before = int64_t(position.volume) + closedOld - opened;
        skip = std::max<int64_t>(closedOld - before, 0);
    }
    int64_t counted = 0;
    double sum = 0;
    for (int32_t i = first; i < trades.GetCount(); ++i) {
        const Trade_Lite& t = trades.GetData()[i];
        if (!opening(t)) continue;
        int64_t v = t.volume;
        if (skip > 0) {
            // With 3 lots at 100, then 2 at 110 and 4 to skip, the first fill goes entirely and
            // the second counts 1 lot, so the result is 1 lot at 110.
            if (v <= skip) {
                skip -= v;
                continue;
            }
            v -= skip;
            skip = 0;
        }
        counted += v;
        sum += double(v) * t.price;
    }
    if (counted > 0) {
        volume = int32_t(counted);
        average = sum / double(counted);
    }
}

// Turns one answer into one record, or into an older and a today's record where the exchange keeps
// them apart. False means that a record could not be stored.
bool AddPositionsFromAnswer(const TradeLibraryPositionRecord& answer)
{
    // An answer without volume is no failure; there is just nothing to store.
    if (answer.volume < 1) return true;
    const CContractInfo* c = FindContractInfo(answer.code);
    InvestorPosition_Lite p = MakePosition(answer);
    p.part = 0;
    p.wantRefresh = 0;
    p.frozen = 0;
    const Averages a = AnswerAverages(answer, c);
    p.openPrice = p.openPriceBefore = a.open;
    p.holdPrice = p.holdPriceBefore = a.hold;
    const int32_t n = answer.volume;
    int32_t q = 0;
    double todayAverage = 0;
    if ((p.direction == '2' || p.direction == '3') && SplitsToday(c)) {
        GetTodayOpenAverage(p.code, p.direction, p.hedge, true, p, q, todayAverage);
        InvestorPosition_Lite today = p;
        today.part = 2;
        today.volume = q;
        // Today's lots have no earlier settlement behind them here, so open and holding average
        // are the same.
        today.openPrice = today.holdPrice = today.openPriceBefore = today.holdPriceBefore = todayAverage;
        InvestorPosition_Lite older = p;
        older.part = 1;
        older.volume = n - q;
        // The answer gives one average for the whole volume; taking today's fills out of it leaves
        // the older part's.
        older.openPrice = older.openPriceBefore = Remainder(n, a.open, q, todayAverage);
        older.holdPrice = older.holdPriceBefore = Remainder(n, a.hold, q, todayAverage);
        bool stored = true;
        if (older.volume >= 1) stored = AddPosition(older) >= 0;
        // Today's part is tried even when storing the older one failed, and either failure is
        // reported.
        if (q >= 1) stored = AddPosition(today) >= 0 && stored;
        return stored;
    }
    GetTodayOpenAverage(p.code, p.direction, p.hedge, false, p, q, todayAverage);
    if (q < n) {
        // The Before prices are the averages of the volume held before today, which a later
        // partial close blends with today's fills. When everything was opened today they keep the
        // answer's averages.
        p.openPriceBefore = Remainder(n, a.open, q, todayAverage);
        p.holdPriceBefore = Remainder(n, a.hold, q, todayAverage);
    }
    return AddPosition(p) >= 0;
}

// Replaces estimated averages by ones worked out from the library's answer. The answer covers
// older and today's volume together, so the volumes of all matching records are added up before
// the comparison.
void ApplySinglePosition(const TradeLibraryPositionRecord& answer)
{
    InvestorPosition_Lite* items = PositionItems();
    const int32_t n = PositionCount();
    auto same = [&](const InvestorPosition_Lite& p) {
        return SameCode(p.code, answer.code) && p.direction == answer.direction && p.hedge == answer.hedge;
    };
    int64_t held = 0;
    for (int32_t i = 0; i < n; ++i)
        if (same(items[i])) held += items[i].volume;
    if (held != answer.volume) return;  // the book is behind; the flag stays and it is asked again
    const CContractInfo* c = FindContractInfo(answer.code);
    if (!c) return;
    const Averages a = AnswerAverages(answer, c);
    InvestorPosition_Lite whole = MakePosition(answer);
    const int32_t total = answer.volume;
    int32_t q = 0;
    double todayAverage = 0;
    int32_t row = -1;
    if ((answer.direction == '2' || answer.direction == '3') && SplitsToday(c)) {
        GetTodayOpenAverage(answer.code, answer.direction, answer.hedge, true, whole, q, todayAverage);
        // Without older volume there is nothing to correct: today's part gets its average from the
        // fills themselves.
        if (total - q < 1) return;
        for (int32_t i = 0; i < n && row < 0; ++i)
            if (same(items[i]) && items[i].part == 1) row = i;
        if (row < 0) return;
        InvestorPosition_Lite& p = items[row];
        p.openPrice = p.openPriceBefore = Remainder(total, a.open, q, todayAverage);
        p.holdPrice = p.holdPriceBefore = Remainder(total, a.hold, q, todayAverage);
    } else {
        GetTodayOpenAverage(answer.code, answer.direction, answer.hedge, false, whole, q, todayAverage);
        for (int32_t i = 0; i < n && row < 0; ++i)
            if (same(items[i]) && items[i].part == 0) row = i;
        if (row < 0) return;
        InvestorPosition_Lite& p = items[row];
        p.openPrice = a.open;
        p.holdPrice = a.hold;
        // The shown average covers the whole volume, while the Before price has today's openings
        // taken out again, so that later closes can blend the two.
        p.openPriceBefore = q < total ? Remainder(total, a.open, q, todayAverage) : a.open;
        p.holdPriceBefore = q < total ? Remainder(total, a.hold, q, todayAverage) : a.hold;
    }
    // Clearing the flag ends the repeated queries for this record.
    items[row].wantRefresh = 0;
    SetPriceCells(row);
}

// Rewrites the fill itself, by the rule EffectiveOffset uses for orders. ApplyTradeToPositions and
// GetTodayOpenAverage tell closes apart by '1' and '3' alone, so a fill has to pass through here
// before it reaches them.
void NormaliseOffset(Trade_Lite& t)
{
    if (t.offset == '4' || t.offset == '2') {
        t.offset = '1';
    } else if (t.offset == '3') {
        const CContractInfo* c = FindContractInfo(t.code);
        if (c && !ExchangeHasCloseToday(c->exchange)) t.offset = '1';
    }
}

// Finds the one record the fill belongs to, then takes one of three ways: an opening adds volume
// and stops, a close takes volume off and may remove the record, and an opening without a record
// creates one. A fill of an unknown contract, or a close that matches no record, changes nothing.
void ApplyTradeToPositions(const Trade_Lite& t)
{
    const CContractInfo* contract = FindContractInfo(t.code);
    if (!contract) return;
    const CContractInfo c = *contract;
    const bool splits = ExchangeHasCloseToday(c.exchange);
    const ScriptedStops scripted = ReadScriptedStops(t.ref);
    // Taken first, because removing, adding or sorting records below can leave the dialog's
    // pointer on the wrong one.
    const DialogTarget dialog = DialogNow();
    const StopListPort& stops = StopLists();

    InvestorPosition_Lite* items = PositionItems();
    int32_t found = -1;
    bool opening = false;
    for (int32_t i = 0; i < PositionCount() && found < 0; ++i) {
        const InvestorPosition_Lite& p = items[i];
        if (!SameCode(p.code, t.code) || p.hedge != t.hedge) continue;
        const bool openPart = p.part == 0 || p.part == 2;
        // The older part never takes an opening, and today's part gives way only to a close-today
        // fill.
        const bool closePart = (t.offset == '1' && (p.part == 0 || p.part == 1)) || (t.offset == '3' && p.part == 2);
        const char openSide = p.direction == '2' ? '0' : p.direction == '3' ? '1' : 0;
        if (!openSide) continue;
        if (t.direction == openSide && t.offset == '0' && openPart) found = i, opening = true;
        else if (t.direction != openSide && closePart) found = i;
    }

    if (found >= 0 && opening) {
        InvestorPosition_Lite& p = items[found];
        // The old volume is read before it is raised, as both averages are weighted by it: 2 lots
        // at 100 plus 1 at 106 give 102.
        const double n = p.volume, v = t.volume;
        p.openPrice = (n * p.openPrice + v * t.price) / (n + v);
        p.holdPrice = (n * p.holdPrice + v * t.price) / (n + v);
        p.volume += t.volume;
        const AutoStopEntry made = MakeAutoStops(p, t, c, scripted);
        if (made.volume > 0) {
            stops.sort(p);
            stops.fit(p);
            stops.save(&p, true);
        }
        TellDialog(dialog, p, &made);
    } else if (found >= 0) {
        InvestorPosition_Lite& p = items[found];
        // Lowered before the averages are worked out, because GetTodayOpenAverage expects the
        // volume after the fill.
        p.volume -= t.volume;
        if (p.volume > 0) {
            if (p.part == 0) {
                int32_t q = 0;
                double a = 0;
                GetTodayOpenAverage(p.code, p.direction, p.hedge, false, p, q, a);
                // Older lots count at their Before price and today's at their own average: 3 lots
                // at 100 and 1 at 108 give 102.
                p.openPrice = (double(p.volume - q) * p.openPriceBefore + double(q) * a) / p.volume;
                p.holdPrice = (double(p.volume - q) * p.holdPriceBefore + double(q) * a) / p.volume;
                // With older lots left the blend is an estimate and the library is asked; if only
                // today's lots remain, the fills give the average.
                if (p.volume > q) p.wantRefresh = 1;
            } else if (p.part == 1) {
                // The fills do not tell which older lots were closed, so the averages stay as they
                // are until the library answers.
                p.wantRefresh = 1;
            } else {
                int32_t q = 0;
                double a = 0;
                GetTodayOpenAverage(p.code, p.direction, p.hedge, true, p, q, a);
                p.openPrice = p.holdPrice = a;
            }
            if (stops.fit(p)) stops.save(&p, true);
            TellDialog(dialog, p, nullptr);
        } else {
            // Counted before the release, after which the list may be gone; the save below needs
            // to know whether there were entries.
            const int32_t entries = stops.count(p);
            if (p.stops) {
                if (stops.release(p.stops)) {
                    p.stops = nullptr;
                } else {
                    // The other part keeps the shared list, cut to what it holds.
                    p.volume = 0;
                    stops.fit(p);
                }
            }
            // The dialog and the save both use p, so they come before RemoveAt, which puts another
            // record or none in its place.
            TellDialog(dialog, p, nullptr);
            stops.save(&p, entries > 0);
            Positions->RemoveAt(found, 1);
            AfterRecordsMoved(dialog);
            // Leaves before the row update at the end, since the row found no longer shows this
            // position.
            return;
        }
    } else if (t.offset == '0') {
        // A zeroed answer with only the code set lets MakePosition fill in what follows from the
        // contract; the fields of the fill are set below.
        TradeLibraryPositionRecord answer{};
        std::memcpy(answer.code, t.code, sizeof answer.code);
        answer.code[sizeof answer.code - 1] = 0;
        InvestorPosition_Lite p = MakePosition(answer);
        p.direction = t.direction == '0' ? '2' : '3';
        p.hedge = t.hedge;
        p.part = splits ? 2 : 0;
        p.volume = t.volume;
        p.openPrice = p.holdPrice = p.openPriceBefore = p.holdPriceBefore = t.price;
        // The other part of the same position may already have stops. The new record shares that
        // list and takes its own reference, which it must give back when it goes.
        for (int32_t i = 0; i < PositionCount(); ++i) {
            const InvestorPosition_Lite& other = items[i];
            if (other.stops && other.stock.market == p.stock.market && other.stock.index == p.stock.index &&
                other.direction == p.direction && other.hedge == p.hedge) {
                p.stops = stops.addRef(other.stops);
                break;
            }
        }
        // Made before the record is stored, so that the copy in the book carries the stop list
        // with it.
        const AutoStopEntry made = MakeAutoStops(p, t, c, scripted);
        const int32_t at = AddPosition(p);
        if (at < 0) {
            if (p.stops) stops.release(p.stops);  // dropped for lack of memory
        } else if (InvestorPosition_Lite& added = PositionItems()[at]; added.stops) {
            stops.sort(added);
            stops.fit(added);
            stops.save(&added, true);
            TellDialog(dialog, added, &made);
        }
        // Sorted only after the stops are saved, because added would then refer to another record.
        SortPositions();
        AfterRecordsMoved(dialog);
        return;
    } else {
        return;
    }
    // Only fills that changed a record in place get here; the order is unchanged, so one row is
    // enough.
    UpdatePositionRow(found);
}

void RefreshEstimatedPositions()
{
    if (TradeBook::Instance().loginStage < 12) return;
    // Two calls out of three return here, which spaces the queries out.
    if (++RefreshCalls < 3) return;
    RefreshCalls = 0;
    if (!TraderDll.QuerySinglePosition) return;
    for (int32_t i = 0; i < PositionCount(); ++i) {
        InvestorPosition_Lite& p = PositionItems()[i];
        // The flag is not cleared by asking. Only an answer that ApplySinglePosition accepts
        // clears it, so a lost or outdated answer is asked for again.
        if (p.wantRefresh) TraderDll.QuerySinglePosition(&p, p.direction, p.hedge, 1);
    }
}

void ShowContractPositions(const STKPTR& stock)
{
    TListView* list = List();
    if (!list) return;
    for (int32_t i = 0; i < PositionCount(); ++i) {
        const InvestorPosition_Lite& p = PositionItems()[i];
        // Every matching row is brought into view in turn, so with two parts the later row is the
        // one surely visible at the end.
        if (p.stock.market == stock.market && p.stock.index == stock.index)
            SendMessageA(list->GetHandle(), LVM_ENSUREVISIBLE, WPARAM(i), 0);
    }
}

// out must have room for the whole sysId field. When no order has the ref it is left untouched, so
// the caller should set it beforehand.
void GetOrderSysIdByRef(const char* ref, char* out)
{
    if (!ref || !out) return;
    const EArray<CVemoOrderField>& orders = TradeBook::Instance().orders;
    for (int32_t k = 0; k < orders.GetCount(); ++k) {
        const CVemoOrderField& o = orders.GetData()[k];
        if (strncasecmp(o.ref, ref, sizeof o.ref) != 0) continue;
        std::memcpy(out, o.sysId, sizeof o.sysId);
        out[sizeof o.sysId - 1] = 0;
        return;
    }
}

std::string ScriptOrderFile()
{
    const std::string folder = CurrentAccountFolder();
    // An empty result means there is no account folder, and ReadScriptedStops then reads nothing.
    // The name is appended as it is, so the folder has to end with its separator.
    return folder.empty() ? folder : folder + "scriptorder.ini";
}

void SetPositionCell(int32_t row, int column, const char* text) { SetCell(row, column, text); }

void FillPositionList()
{
    TListView* list = List();
    if (!list) return;
    list->Items->BeginUpdate();
    list->Items->Clear();
    for (int32_t i = 0; i < PositionCount(); ++i) {
        const InvestorPosition_Lite& p = PositionItems()[i];
        std::vector<std::string> texts = PositionRowTexts(p);
        // The stop columns are filled separately, so the row texts must hold at least 11 entries.
        PositionStopTexts(p, texts[9], texts[10]);
        TListItem* item = list->Items->Add();
        // Each item carries the index of its record, which is valid until records move.
        item->Data = reinterpret_cast<void*>(intptr_t(i));
        SetRowTexts(item, texts);
    }
    list->Items->EndUpdate();
}

// Rewrites volume, closable volume, averages and profits in place. The stop texts are not touched
// here, and an index outside the book is ignored.
void UpdatePositionRow(int32_t index)
{
    if (index < 0 || index >= PositionCount()) return;
    char text[16];
    std::snprintf(text, sizeof text, "%i", PositionItems()[index].volume);
    SetCell(index, 2, text);
    SetClosableCell(index);
    SetPriceCells(index);
}
