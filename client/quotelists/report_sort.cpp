// The quote list's order: the sorts it does itself (sequence, code and a few
// columns it can compute), the ranking requests every other column goes to
// the information server with, and the reply that turns into one key per
// row. Sorting works in place in the row buffer and its keys.
#include "quotelist_services.h"
#include "report.h"
#include "report_columns.h"

#include "foundation/file_helpers.h"
#include "foundation/mem_heap.h"
#include "marketdata/bond_info.h"
#include "marketdata/bond_yield.h"
#include "marketdata/date_time.h"
#include "marketdata/market_data.h"
#include "marketdata/options_data_center.h"
#include "marketdata/stock_lookup.h"
#include "network/normal_clnt.h"
#include "network/realdata_clnt.h"
#include "network/service_rights.h"
#include "views/column_values.h"
#include "views/multi_view_main.h"
#include "views/view_host.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// INT32_MIN marks a missing number. Valid turns it into 0, so one zero test covers both a missing
// and a zero price.
constexpr int32_t NO_VALUE = INT32_MIN;
inline int32_t Valid(int32_t raw) { return raw == NO_VALUE ? 0 : raw; }

// Caps the explicit key list SortRows sends; members beyond the first 320 are not in the request.
constexpr int32_t RANKING_LIST_ROOM = 320;
constexpr int32_t RAPID_CHANGE_ROOM = 256;
// Byte offset inside a quote record where RecordKey stores column 21's change as a float.
constexpr size_t FAST_CHANGE = 74;

// Cocktail shaker passes: before(a, b) tells that b belongs before a and
// the two are exchanged; a negative answer stops the sort where it is.
template <class Before, class Swap>
void ShakerSort(int32_t count, Before before, Swap swap)
{
    // With count 0 or 1 last is not above first, so nothing is compared. Ascending keys 3,1,2
    // become 1,2,3 in the forward pass with the last exchange at 1; the backward pass then finds
    // nothing and the range closes.
    int32_t first = 0, last = count - 1;
    while (last - first >= 1) {
        // Starting from first means a pass without exchanges sets last to first, which ends the
        // loop early on sorted rows.
        int32_t exchanged = first;
        for (int32_t i = first; i < last; ++i) {
            const int order = before(i, i + 1);
            if (order < 0) return;
            if (order > 0) {
                swap(i, i + 1);
                exchanged = i;
            }
        }
        // All positions above the last exchange are settled, so the range shrinks straight to it
        // rather than by one.
        last = exchanged;
        exchanged = last;
        for (int32_t i = last; i > first; --i) {
            const int order = before(i - 1, i);
            if (order < 0) return;
            if (order > 0) {
                swap(i - 1, i);
                exchanged = i;
            }
        }
        first = exchanged;
    }
}

const STKINFO* InfoOf(const ReportRow& r) { return GetStockInfo(STKPTR(uint8_t(r.market), r.type, r.index)); }

STKPTR StockOf(const ReportRow& r) { return STKPTR(uint8_t(r.market), r.type, r.index); }

// An entry whose code is empty counts as no bond data, the same as a null entry.
bool HasBondData(const BONDENTRY* b) { return b && b->info.code[0] != 0; }

// yyyymmdd of a packed date (day bits 11-15, month 16-19, year 20-31); 0
// when it is no valid date.
int32_t DateNumber(int32_t packed)
{
    // Unsigned, so the shift for the year brings in no sign bits. Year 2024, month 3, day 15 gives
    // 20240315, a number whose order is the calendar order; the low 11 bits are ignored.
    const uint32_t p = uint32_t(packed);
    const uint32_t day = (p >> 11) & 0x1F, month = (p >> 16) & 0x0F, year = p >> 20;
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1900) return 0;
    return int32_t(year * 10000 + month * 100 + day);
}

// The value of a computed sort column for one row; the sentinel for none.
double ComputedValue(const ReportRow& row, int32_t column, double sentinel)
{
    const STKPTR stock = StockOf(row);
    TMarketData* m = row.market < MarketCount ? MarketTable[row.market] : nullptr;
    if (!m || row.index >= m->stockCount) return sentinel;
    if ((column >= 46 && column <= 53) || column == 57) {
        // A market without finance data gives 0, not the sentinel, so its rows rank among real
        // values.
        if (!m->finance) return 0;
        float entries[9];
        std::memcpy(entries, &m->finance[row.index], sizeof entries);
        // Columns 46 to 53 read floats 0 to 7 and column 57 reads float 8; column 50, for example,
        // reads float 4.
        return double(entries[column == 57 ? 8 : column - 46]);
    }
    double v = 0;
    int32_t term = 0;
    switch (column) {
    case 63: {
        const BONDENTRY* b = GetBondEntry(m, row.index);
        return HasBondData(b) ? b->accruedInterest : sentinel;
    }
    case 74: return GetColumnValue(stock, 74, &v) && v > 0 ? v : sentinel;
    case 76:
    case 77:
    case 78: {
        // The term arrives as a packed date, so it is turned into yyyymmdd before comparing; an
        // invalid date ranks as no value.
        if (!OptionTermOf(stock, column, &term)) return sentinel;
        const int32_t date = DateNumber(term);
        return date ? double(date) : sentinel;
    }
    case 79: return OptionTermOf(stock, 79, &term) && term >= 0 && term <= 2 ? double(term) : sentinel;
    case 80: return OptionTermOf(stock, 80, &term) && term > 0 ? double(term) : sentinel;
    case 81:
        if (!GetColumnValue(stock, 81, &v) || !(v > 0)) return sentinel;
        // Rounds to whole raw price units, so differences below one unit compare equal: 1.234 with
        // divisor 1000 becomes 1234.
        return double(int64_t(v * double(m->stocks[row.index].priceDivisor) + 0.5));
    default: return sentinel;
    }
}

// Must list the same columns ComputedValue handles. One listed here without a case there would
// give every row the sentinel and never reach the server.
bool IsComputedColumn(int32_t c) { return (c >= 46 && c <= 53) || c == 57 || c == 63 || c == 74 || (c >= 76 && c <= 81); }

// Little-endian fields of a reply record.
int32_t I32(const uint8_t* p)
{
    int32_t v;
    // Copied rather than cast because fields may be unaligned; F64 is read at offset 4, for
    // instance.
    std::memcpy(&v, p, 4);
    return v;
}
double F64(const uint8_t* p)
{
    double v;
    std::memcpy(&v, p, 8);
    return v;
}
uint16_t U16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// The size of one reply record for a sort column; 0 for a column whose
// reply the list cannot read.
size_t RecordSize(int32_t column)
{
    // Each record starts with two 16-bit numbers naming the instrument, and its values follow from
    // offset 4. So 8 bytes hold one int32, 12 hold two int32 or one double, 16 hold three int32
    // and 20 hold two doubles, or for column 87 two int32 and 8 raw bytes. No size may exceed the
    // 20-byte buffer in LoadRankingReply.
    switch (column) {
    case 2: case 3: case 4: case 5: case 6: case 25: case 26: case 27: case 45: case 60: case 59: case 61: return 8;
    case 7: case 24: case 28: case 29: case 8: case 84: case 85: case 86: return 12;
    case 10: case 11: case 14: case 21: case 30: case 62: case 64: case 65: return 12;
    case 66: case 67: case 68: case 69: case 70: case 71: case 72: case 73: return 12;
    case 75: case 82: case 83: return 12;
    case 12: return 16;
    case 13: case 20: case 87: return 20;
    default: return 0;
    }
}

double Change(int32_t price, int32_t reference)
{
    // Percent change, with 0 when either price is missing: 1050 against 1000 gives 5.0.
    return price != 0 && reference != 0 ? double(price - reference) * 100.0 / double(reference) : 0.0;
}

// The yield of a bond at a raw price, as column 62 shows it.
double YieldAt(TMarketData* m, const STKINFO& info, const BONDENTRY* bond, int32_t raw)
{
    const double p = double(raw) / double(info.priceDivisor);
    return m->TypeKind(info.type) == 102 ? CalcNotionalBondYield(bond, p) : CalcBondYieldToday(bond, p);
}

// The key of one row from its reply record (key already checked).
double RecordKey(int32_t column, const uint8_t* r, const ReportRow& row, double sentinel, const double indexChange[2],
                 bool down)
{
    const STKPTR stock = StockOf(row);
    // Neither market nor index is tested here; LoadRankingReply has checked both against the
    // tables before calling.
    TMarketData* m = MarketTable[row.market];
    const STKINFO& info = m->stocks[row.index];
    const double divisor = double(info.priceDivisor);
    const double unit = double(info.volumeUnit ? info.volumeUnit : 1);
    // An 8-byte record has no second field; reading it would pick up bytes left in the buffer by
    // an earlier record. For columns carrying doubles, a and b are mere halves of a double and go
    // unused.
    const int32_t a = I32(r + 4), b = RecordSize(column) >= 12 ? I32(r + 8) : 0;
    switch (column) {
    case 2: case 3: case 4: case 5: case 6: case 25: case 26: case 27: case 45: case 60:
        return divisor != 0 && Valid(a) != 0 ? double(Valid(a)) / divisor : sentinel;
    case 59:
    case 61: return double(a);
    case 7: case 24: case 28: case 29: return F64(r + 4) / unit;
    case 8: return F64(r + 4);
    case 84:
    case 85:
    case 86: {
        // A volatility or delta the price does not imply comes as NaN.
        const double v = F64(r + 4);
        return OptionsDataCenter::GetCenter()->IsOption(stock) && !std::isnan(v) ? v : sentinel;
    }
    case 10: return a != 0 && divisor != 0 ? double(a - Valid(b)) / divisor : sentinel;
    case 11: return a != 0 && b != 0 ? double(a - b) * 100.0 / double(b) : sentinel;
    case 14: {
        // Other markets have no index change to compare with and get 0, while a missing price gets
        // the sentinel.
        if (m->marketKey != 1000 && m->marketKey != 1001) return 0;
        if (a == 0 || b == 0) return sentinel;
        // The row's change less that of its market's index: a stock up 3% with the index up 1%
        // gives 2.
        return Change(a, b) - indexChange[m->marketKey == 1000 ? 0 : 1];
    }
    case 21: {
        const double change = Change(a, b);
        const float stored = float(change);
        // Side effect: the change is also written into the live quote. memcpy is needed because
        // offset 74 is not a multiple of 4.
        if (m->reals) std::memcpy(reinterpret_cast<uint8_t*>(&m->reals[row.index]) + FAST_CHANGE, &stored, 4);
        return change;
    }
    // Converted to double before subtracting, so the difference cannot overflow int32.
    case 30: return m->info.kind == 1 || m->info.kind == 4 || m->info.kind == 5 ? double(a) - double(b) : sentinel;
    case 13: {
        const double volume = F64(r + 4), average = F64(r + 12);
        // Written as a negated range so that a NaN average is rejected too.
        if (!(average > 0.01 && average < 1e8)) return sentinel;
        const MKTTYPE& t = m->info.types[info.type < MARKET_TYPE_ROOM ? info.type : 0];
        // Volume per elapsed minute against the average per minute. With 240 minutes a day, volume
        // 5000, average 10000 and 119 minutes elapsed, this gives 1.0; the added minute avoids
        // dividing by zero at the start.
        return double(t.minutesPerDay) * volume / average / double(t.elapsedMinutes + 1);
    }
    case 20: {
        const double bids = F64(r + 4), asks = F64(r + 12);
        // Ranges from -100, asks only, to 100, bids only; bids 300 and asks 100 give 50.
        return bids + asks != 0 ? (bids - asks) * 100.0 / (bids + asks) : sentinel;
    }
    case 12: {
        const int32_t high = a, low = b, reference = I32(r + 12);
        return high != 0 && low != 0 && reference != 0 ? double(high - low) * 100.0 / double(reference) : sentinel;
    }
    case 62:
    case 64:
    case 65: {
        const BONDENTRY* bond = GetBondEntry(m, row.index);
        // Without a last price the reference is used, so column 65 then compares the reference
        // with itself and gives 0.
        const int32_t p = a ? a : b;
        if (!HasBondData(bond) || divisor == 0 || p == 0) return sentinel;
        if (column == 62) return YieldAt(m, info, bond, p) * 100.0;
        if (column == 64) return double(p) / divisor + bond->accruedInterest;
        if (b == 0) return sentinel;
        // Yield difference scaled by 10000, so 0.0312 against 0.0300 gives 12.
        return (YieldAt(m, info, bond, p) - YieldAt(m, info, bond, b)) * 10000.0;
    }
    // Four neighbouring columns map to futures slots 0 to 3; column 68 is slot 2.
    case 66: case 67: case 68: case 69: return TFNetBasis(stock, a, b, column - 66, down);
    case 70: case 71: case 72: case 73: return TFYield(stock, a, b, column - 70, down);
    case 75:
    case 82:
    case 83:
    case 87: {
        if (a == 0 && b == 0) return sentinel;
        // The reply's prices go only into the quote of the option it names.
        if (m->reals) {
            // Stored before GetColumnValue is called, since that call is passed only the
            // instrument and column, not the reply's prices. A zero price leaves the stored one
            // alone.
            if (a != 0) m->reals[row.index].last = a;
            if (b != 0) m->reals[row.index].prevSettle = b;
        }
        if (column == 87) OptionsDataCenter::GetCenter()->SetOptionsField(stock, r + 12, 104, 8);
        double v = 0;
        if (!GetColumnValue(stock, column, &v)) return sentinel;
        return column == 75 && !(v > 0) ? sentinel : v;
    }
    default: return sentinel;
    }
}

}  // namespace

// Several columns share one server ranking. Only the request uses the mapped number; the reply is
// still decoded by the list's own sort column.
int32_t RankingRequestColumn(int32_t column)
{
    if (column == 22) return 7;
    if (column == 23 || column == 54 || column == 55 || column == 56 || column == 58) return 10;
    return column;
}

void SortRowsBySequence(ReportRow* rows, int32_t count, bool down)
{
    ShakerSort(
        count,
        [&](int32_t i, int32_t j) {
            // With down set the smallest position comes first, the opposite of the value sorts
            // below, where down puts the largest first. Equal positions give 0 and are never
            // exchanged.
            return down ? int(rows[i].position > rows[j].position) : int(rows[i].position < rows[j].position);
        },
        [&](int32_t i, int32_t j) { std::swap(rows[i], rows[j]); });
}

void SortRowsByCode(ReportRow* rows, int32_t count, bool down)
{
    ShakerSort(
        count,
        [&](int32_t i, int32_t j) {
            const STKINFO* a = InfoOf(rows[i]);
            const STKINFO* b = InfoOf(rows[j]);
            // An instrument without info cannot be compared, so the sort stops and the rows stay
            // in whatever order they have reached.
            if (!a || !b) return -1;
            int order = int(rows[i].market) - int(rows[j].market);
            if (order == 0) order = int(a->type) - int(b->type);
            if (order == 0) {
                // Bytes are compared unsigned, so those above 127 rank after ASCII. The scan stops
                // at the last byte of the field even without a terminator. For 600000 and 600519
                // it stops at k = 3 with a negative order.
                const auto* p = reinterpret_cast<const unsigned char*>(a->code);
                const auto* q = reinterpret_cast<const unsigned char*>(b->code);
                size_t k = 0;
                while (k + 1 < sizeof a->code && p[k] && p[k] == q[k]) ++k;
                order = int(p[k]) - int(q[k]);
            }
            // The direction follows SortRowsBySequence: down puts the lower market, type and code
            // first.
            return down ? int(order > 0) : int(order < 0);
        },
        [&](int32_t i, int32_t j) { std::swap(rows[i], rows[j]); });
}

void SortRowsByComputedColumn(ReportRow* rows, int32_t count, bool down, int32_t column)
{
    const double sentinel = SortSentinel(down);
    ShakerSort(
        count,
        [&](int32_t i, int32_t j) {
            // Both values are worked out afresh at each comparison, so no key array has to move
            // with the rows. Two rows without a value share the sentinel and keep their order.
            const double a = ComputedValue(rows[i], column, sentinel), b = ComputedValue(rows[j], column, sentinel);
            return down ? int(b > a) : int(b < a);
        },
        [&](int32_t i, int32_t j) { std::swap(rows[i], rows[j]); });
}

void SortRowsByKeysFinish(ReportRow* rows, double* keys, int32_t count, bool down)
{
    ShakerSort(
        count, [&](int32_t i, int32_t j) { return down ? int(keys[j] > keys[i]) : int(keys[j] < keys[i]); },
        [&](int32_t i, int32_t j) {
            // Row and key must move together, because keys[i] belongs to rows[i] only by position.
            std::swap(rows[i], rows[j]);
            std::swap(keys[i], keys[j]);
        });
}

void SortRowsByKeys(ReportRow* rows, double* keys, int32_t count, bool down)
{
    // Each gap gets a single exchange pass, which brings rows roughly into place but does not
    // finish the sort. Ascending keys 2,3,1 leave gap 1 as 2,1,3, and SortRowsByKeysFinish
    // completes the order.
    for (int32_t gap = count / 2; gap >= 1; gap /= 2)
        for (int32_t s = 0; s < gap; ++s)
            for (int32_t c = s + gap; c < count; c += gap) {
                const bool outOfOrder = down ? keys[c] > keys[c - gap] : keys[c] < keys[c - gap];
                if (!outOfOrder) continue;
                std::swap(rows[c], rows[c - gap]);
                std::swap(keys[c], keys[c - gap]);
            }
    SortRowsByKeysFinish(rows, keys, count, down);
}

double TFNetBasis(const STKPTR& bond, int32_t price, int32_t reference, int32_t slot, bool down)
{
    const double sentinel = SortSentinel(down);
    TMarketData* m = bond.market < MarketCount ? MarketTable[bond.market] : nullptr;
    if (!m || !m->reals || bond.index >= m->stockCount || slot < 0 || slot > 3) return sentinel;
    const STKINFO& info = m->stocks[bond.index];
    const BONDENTRY* entry = GetBondEntry(m, bond.index);
    const BONDVALUE* values = GetBondValue(m, bond.index);
    const int32_t p = price ? price : reference;
    if (!info.priceDivisor || !HasBondData(entry) || !values || p == 0) return sentinel;
    // The reply's price stands in for the bond's last price.
    STKREAL quote = m->reals[bond.index];
    quote.last = p;
    const double v =
        CalcNetBasis(&info, &quote, entry, GetBondFuturesCode(slot), values->conversionFactor[slot]);
    // A result of exactly 0 is taken as no value.
    return v != 0 ? v : sentinel;
}

double TFYield(const STKPTR& bond, int32_t price, int32_t reference, int32_t slot, bool down)
{
    const double sentinel = SortSentinel(down);
    TMarketData* m = bond.market < MarketCount ? MarketTable[bond.market] : nullptr;
    if (!m || !m->reals || bond.index >= m->stockCount || slot < 0 || slot > 3) return sentinel;
    const STKINFO& info = m->stocks[bond.index];
    const BONDENTRY* entry = GetBondEntry(m, bond.index);
    const BONDVALUE* values = GetBondValue(m, bond.index);
    const int32_t p = price ? price : reference;
    // Unlike TFNetBasis, a zero conversion factor is turned away here before the calculation.
    if (!info.priceDivisor || !HasBondData(entry) || !values || p == 0 || values->conversionFactor[slot] == 0)
        return sentinel;
    STKREAL quote = m->reals[bond.index];
    quote.last = p;
    const double v =
        CalcNetBasisAnnualised(&info, &quote, entry, GetBondFuturesCode(slot), values->conversionFactor[slot]);
    return v != 0 ? v : sentinel;
}

void TReport::SortRows(bool publish)
{
    const int32_t column = int32_t(attr.sortColumn);
    const bool down = FSortDown != 0;
    // Remembers where the current instrument stood, to tell after the sort whether it moved.
    const int32_t before = FindRow(attr.stock);
    if (column == 0)
        SortRowsBySequence(FRowBuf, FDataRows, down);
    else if (column == 1 || column == 9)
        SortRowsByCode(FRowBuf, FDataRows, down);
    else if (IsComputedColumn(column))
        SortRowsByComputedColumn(FRowBuf, FDataRows, down, column);
    else {
        // Every other column is ranked by the server; the reply reorders.
        if (!CurrentNormalClnt || !FBlock || !FBlock->members || FBlock->memberCount == 0) return;
        const uint32_t sent = uint32_t(RankingRequestColumn(column));
        STKMS* keys = nullptr;
        // This field has two meanings: the block's id when keys is null, or the number of keys
        // when a list is sent, as for kinds 2 to 5.
        uint16_t countOrBlock = FBlock->blockId;
        if (FBlock->kind >= 2 && FBlock->kind <= 5) {
            const int32_t n = std::min<int32_t>(FBlock->memberCount, RANKING_LIST_ROOM);
            // The list is not freed here after it is passed to RequestSortData. If the allocation
            // fails, no request goes out.
            keys = static_cast<STKMS*>(MemAlloc(int32_t(sizeof(STKMS)) * n));
            if (!keys) return;
            for (int32_t i = 0; i < n; ++i) keys[i] = STKMS(FBlock->members[i].market, FBlock->members[i].index);
            countOrBlock = uint16_t(n);
        }
        TNormalClnt::RequestSortData(0, sent, countOrBlock, keys, intptr_t(requestTag), uint16_t(FRequestSeq));
        // The rows are still in their old order, so the steps below are skipped; LoadRankingReply
        // does its own version of them when the reply arrives.
        return;
    }

    // The rows have changed places, so the index is rebuilt before the current row is looked up
    // again.
    RebuildRowIndex();
    if (FSelectFirst) {
        MakeCurrentRow(1);
        DrawGrid1->TopRow = 1;
        FSelectFirst = 0;
    } else if (before < 0 || FindRow(attr.stock) != before) {
        // The scroll position stays while the current row did not move.
        KeepCurrentInView();
    }
    // Grid rows count from 1 and data rows from 0. The current instrument is taken from the grid's
    // row, and left as it is when the list is empty.
    if (FDataRows > 0) attr.stock = RowStock(DrawGrid1->Row - 1);
    if (publish && active)
        if (ViewHost* host = GetViewHost()) host->SetOrderContract(STKPTR(), 1);
    PostRebuildSubscription();
}

void TReport::LoadRankingReply(const char* path)
{
    if (!FBlock || !FBlock->members || FBlock->memberCount == 0 || !path) return;
    const int32_t column = int32_t(attr.sortColumn);
    const size_t size = RecordSize(column);
    // A reply the list has no record layout for (a column asked under
    // another one) leaves the rows as they are.
    if (size == 0) return;
    const int32_t f = FileOpen(path, "rb");
    if (f < 0) return;
    const bool down = FSortDown != 0;
    const double sentinel = SortSentinel(down);
    // Holds the largest size RecordSize returns.
    uint8_t record[20];

    double indexChange[2] = {0, 0};
    // A column 14 reply opens with two index records, for market keys 1000 and 1001 in that order.
    // They must be read first or every member would get the wrong record; a short read leaves that
    // index change at 0.
    if (column == 14)
        for (double& change : indexChange)
            if (FileRead(f, record, 1, uint32_t(size)) == size) change = Change(I32(record + 4), I32(record + 8));

    FDataRows = std::min<int32_t>(FBlock->memberCount, REPORT_ROW_ROOM);
    for (int32_t j = 0; j < FDataRows; ++j) {
        ReportRow& row = FRowBuf[j];
        // Rows are refilled in block order, dropping the previous sort, because record j belongs
        // to member j.
        row = FBlock->members[j];
        row.rowState = 0;
        row.rowData = 0;
        // Set before reading, so a row whose record is short or names another instrument stays in
        // the list without a value.
        FSortKeys[j] = sentinel;
        if (FileRead(f, record, 1, uint32_t(size)) != size) continue;
        // A record is used only for the instrument it names.
        const TMarketData* m = row.market < MarketCount ? MarketTable[row.market] : nullptr;
        if (!m || row.index >= m->stockCount || U16(record) != uint16_t(m->marketKey) || U16(record + 2) != row.index)
            continue;
        FSortKeys[j] = RecordKey(column, record, row, sentinel, indexChange, down);
    }
    FileClose(f);

    SortRowsByKeys(FRowBuf, FSortKeys, FDataRows, down);
    // Hidden rows go only after the records have been matched, since removing them earlier would
    // shift members against records.
    if (FBlock->kind < BLOCK_USER) RemoveHiddenRows();
    RebuildRowIndex();

    TMsgDrawGrid& g = *DrawGrid1;
    // One row more than the data and never fewer than 2: 30 rows give 31, an empty list gives 2.
    g.RowCount = std::max(FDataRows + 1, 2);
    const STKPTR before = attr.stock;
    if (FSelectFirst) {
        MakeCurrentRow(1);
        g.TopRow = 1;
        FSelectFirst = 0;
    } else {
        KeepCurrentInView();
    }
    if (FDataRows > 0) attr.stock = RowStock(g.Row - 1);
    // The host is told only when repositioning changed the current instrument.
    if (active && !(attr.stock == before))
        if (ViewHost* host = GetViewHost()) host->SetOrderContract(STKPTR(), 1);
    g.Invalidate();
    PostRebuildSubscription();
}

void TReport::RequestRapidChange()
{
    // Nothing to ask when column 21 is the sort column, as that ranking reply already writes the
    // changes into the quotes.
    if (!CurrentNormalClnt || !FBlock || FDataRows <= 0 || attr.sortColumn == 21) return;
    const uint32_t columns = std::min<uint32_t>(attr.columnCount, REPORT_TABLE_COLUMNS);
    // Without column 21 among the list's columns the request is pointless.
    if (std::find(attr.columns, attr.columns + columns, uint8_t(21)) == attr.columns + columns) return;
    const int32_t top = DrawGrid1->TopRow;
    // The last grid row, inclusive, held to the data: top 11 with 20 visible rows and 25 data rows
    // asks for rows 11 to 25.
    const int32_t last = std::min(top + VisibleRows(), FDataRows);
    // Gathered on the stack first, so the heap list has exactly n keys and nothing is allocated
    // when no row has market rights.
    STKMS kept[RAPID_CHANGE_ROOM];
    int32_t n = 0;
    for (int32_t r = top; r <= last && n < RAPID_CHANGE_ROOM; ++r) {
        const ReportRow& row = FRowBuf[r - 1];
        if (HasMarketRight(uint8_t(row.market), row.type)) kept[n++] = STKMS(row.market, row.index);
    }
    if (n == 0) return;
    auto* keys = static_cast<STKMS*>(MemAlloc(int32_t(sizeof(STKMS)) * n));
    if (!keys) return;
    std::copy(kept, kept + n, keys);
    // Differs from SortRows' request by a first argument of 1 and a sequence of 0 in place of
    // FRequestSeq.
    TNormalClnt::RequestSortData(1, 21, uint16_t(n), keys, intptr_t(requestTag), 0);
}
