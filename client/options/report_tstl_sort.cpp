// The option board's orders: by strike, by keys made on the spot, by
// contract code, or by the information server's sort data; and the step
// that commits a new order and moves the selection.
#include "report_tstl.h"

#include "calc_center.h"

#include "foundation/mem_heap.h"
#include "foundation/packed_time_steps.h"
#include "marketdata/market_data.h"
#include "marketdata/stock_lookup.h"
#include "network/normal_clnt.h"
#include "network/realdata_clnt.h"

#include <algorithm>
#include <cstring>

namespace {

// The key of a row that has nothing to be ordered by: it goes last in
// either direction.
double MissingKey(bool descending) { return descending ? -1e15 : 1e15; }

// The cast gives null when calculator 1 is of another type, so LocalKey tests the pointer before
// each use.
OptionsCalculator* Calculator()
{
    return dynamic_cast<OptionsCalculator*>(CalcCenter::GetInstance()->GetCalculator(1));
}

// A date of the option record as year * 10000 + month * 100 + day.
bool DateKey(bool known, PACKTIME t, double& key)
{
    if (!known || !PackedTimeIsValid(&t)) return false;
    // Month and day take two digits each, so number order is date order: 15 March 2024 gives
    // 20240315, below 20240401.
    key = double(PackTimeYear(t) * 10000 + PackTimeMonth(t) * 100 + PackTimeDay(t));
    return true;
}

// The key of a column ordered here (0, 74, 76-81) for the contract.
bool LocalKey(const OptionsCalculator* calc, int32_t column, const BLKSTKPTR& half, double& key)
{
    const STKPTR option = half.ToStkPtr();
    PACKTIME t = 0;
    int32_t v = 0;
    double d = 0;
    switch (column) {
    case 0: key = half.position; return true;
    case 74:
        // The negated comparison refuses NaN along with zero and negative values, so a contract
        // without intrinsic value ends up last in both directions.
        if (!calc || !calc->CalcIntrinsicValue(option, &d) || !(d > 0)) return false;
        key = d;
        return true;
    case 76: return calc && DateKey(calc->GetExpiryDate(option, &t), t, key);
    case 77: return calc && DateKey(calc->GetExerciseStartDate(option, &t), t, key);
    case 78: return calc && DateKey(calc->GetExerciseEndDate(option, &t), t, key);
    case 79:
        if (!calc || !calc->GetExerciseStyle(option, &v)) return false;
        key = v;
        return true;
    case 80:
        if (!calc || !calc->GetExerciseRatio(option, &v) || v <= 0) return false;
        key = v;
        return true;
    case 81:
        if (!calc) return false;
        v = calc->GetStrike(option);
        if (v <= 0) return false;
        key = v;
        return true;
    default: return false;
    }
}

// Must name the same columns as the cases of LocalKey: one added only here would leave every row
// with the missing key. Column 75 is in neither, so the server orders it.
bool OrderedHere(int32_t column) { return column == 0 || column == 74 || (column >= 76 && column <= 81); }

}  // namespace

bool IsOrderableOptionColumn(int32_t id)
{
    return (id >= 0 && id <= 14) || id == 20 || id == 21 || (id >= 24 && id <= 30) || id == 45 ||
           (id >= 59 && id <= 87);
}

// Writes out only on true. An unknown strike, an empty half and a side other than 0 or 1 all give
// false.
bool TReportTStl::ContractOnSide(int32_t strike, int32_t side, STKPTR& out) const
{
    auto it = rows.find(strike);
    if (it == rows.end()) return false;
    const TStlStk& row = it->second;
    if (side == 0 && row.callPresent) out = row.call.ToStkPtr();
    else if (side == 1 && row.putPresent) out = row.put.ToStkPtr();
    else return false;
    return true;
}

// Turns the pending order into a new rowStrikes. The local ways rebuild the list and commit at
// once through ApplySortOrder; the server way only sends the contracts and leaves the list and the
// sort fields alone. With side 2 the column plays no part.
void TReportTStl::SortRows()
{
    const int32_t column = pendingSortColumn, side = pendingSortSide;
    const bool descending = pendingDescending != 0;
    if (!IsOrderableOptionColumn(column) && side != 2) return;
    // Raised for local orders and for an empty board too, since these also have to outdate a
    // request still under way.
    ++requestSerial;
    if (rows.empty()) return;

    const int32_t n = int32_t(rows.size());
    // The keys have room for so many rows; a larger series stays in strike
    // order rather than being keyed past the buffer.
    const bool keyed = sortKeys && n <= OPTION_BOARD_SORT_ROOM;
    auto strikeOrder = [this] {
        rowStrikes.clear();
        for (const auto& entry : rows) rowStrikes.push_back(entry.first);
    };

    if (side == 2) {
        strikeOrder();
        if (keyed) {
            for (int32_t i = 0; i < n; ++i) sortKeys[i] = double(rowStrikes[size_t(i)]);
            SortStrikesByKeys(rowStrikes, sortKeys, n, descending);
        }
        ApplySortOrder();
        return;
    }
    if (side != 0 && side != 1) return;

    if (OrderedHere(column)) {
        strikeOrder();
        if (keyed) {
            const OptionsCalculator* calc = Calculator();
            for (int32_t i = 0; i < n; ++i) {
                // Set first, so that each failure below leaves a usable key. Ascending, intrinsic
                // values 120, none and 35 become 120, 1e15 and 35; descending, the empty row gets
                // -1e15 and again comes last.
                sortKeys[i] = MissingKey(descending);
                const TStlStk& row = rows.at(rowStrikes[size_t(i)]);
                const bool present = side == 0 ? row.callPresent : row.putPresent;
                const BLKSTKPTR& half = side == 0 ? row.call : row.put;
                if (!present || !GetStockInfo(half.ToStkPtr())) continue;
                double key = 0;
                if (LocalKey(calc, column, half, key)) sortKeys[i] = key;
            }
            SortStrikesByKeys(rowStrikes, sortKeys, n, descending);
        }
        ApplySortOrder();
        return;
    }

    if (column == 1 || column == 9) {
        // Rows with no contract on this side would stop SortRowsByCode, so they are kept out of
        // its count and appended afterwards in strike order, whatever the direction.
        std::vector<int32_t> without;
        rowStrikes.clear();
        STKPTR contract;
        for (const auto& entry : rows)
            (ContractOnSide(entry.first, side, contract) ? rowStrikes : without).push_back(entry.first);
        SortRowsByCode(int32_t(rowStrikes.size()), side, descending);
        rowStrikes.insert(rowStrikes.end(), without.begin(), without.end());
        ApplySortOrder();
        return;
    }

    // The server orders every other column; offline, or for a column the
    // board does not show, the order and the arrow stay as they are.
    if (!CurrentNormalClnt || std::find(columnIds, columnIds + columnCount, column) == columnIds + columnCount) return;
    std::vector<STKMS> keys;
    for (const auto& entry : rows) {
        const TStlStk& row = entry.second;
        const bool present = side == 0 ? row.callPresent : row.putPresent;
        const BLKSTKPTR& half = side == 0 ? row.call : row.put;
        if (present) keys.push_back(STKMS(uint16_t(half.market & 0xFF), uint16_t(half.index)));
    }
    // The request carries its count in 16 bits, so more than 65535 contracts cannot be asked for.
    if (keys.empty() || keys.size() > 0xFFFF) return;
    auto* block = static_cast<STKMS*>(MemAlloc(int32_t(keys.size() * sizeof(STKMS))));
    if (!block) return;
    std::copy(keys.begin(), keys.end(), block);
    // The reply comes back with the serial; any later order makes it stale.
    TNormalClnt::RequestSortData(2, uint32_t(column), uint16_t(keys.size()), block, intptr_t(GetHandle()),
                                 uint16_t(requestSerial));
}

// A bubble sort running in both directions over the first n places; later places stay untouched. A
// contract without an instrument record ends it with false, and the swaps made so far remain.
bool TReportTStl::SortRowsByCode(int32_t n, int32_t side, bool descending)
{
    n = std::min<int32_t>(n, int32_t(rowStrikes.size()));
    if (n < 2) return true;
    struct Entry {
        int64_t weight;
        const STKINFO* info;
    };
    // The weight of the contract at a place; false without an instrument
    // record.
    auto entry = [&](int32_t place, Entry& out) {
        STKPTR contract;
        if (!ContractOnSide(rowStrikes[size_t(place)], side, contract)) return false;
        out.info = GetStockInfo(contract);
        if (!out.info) return false;
        // Market outranks type: for types 0 to 255 the rest reaches at most 65153, below the 65536
        // of one market step. Market 8 with type 3 weighs 524288 + 765 + 128 = 525181.
        out.weight = int64_t(contract.market) * 65536 + int64_t(contract.type) * 255 + 128;
        return true;
    };
    // Whether the neighbours at a and a + 1 stand in the wrong order; -1
    // when one of them has no instrument record.
    auto wrong = [&](int32_t a) {
        Entry first{}, second{};
        if (!entry(a, first) || !entry(a + 1, second)) return -1;
        // The code shifts the weight by at most 1, a step of type by 255, so codes decide only
        // between equal weights. Equal weight and code never count as wrong, which lets the passes
        // end. The length limit covers a code that fills its array without a terminating zero.
        const int order = std::strncmp(second.info->code, first.info->code, sizeof first.info->code);
        const int64_t sum = second.weight + (order < 0 ? -1 : order > 0 ? 1 : 0);
        return (descending ? first.weight > sum : first.weight < sum) ? 1 : 0;
    };
    int32_t low = 0, high = n - 1;
    while (low < high) {
        int32_t last = -1;
        for (int32_t k = low; k < high; ++k) {
            const int w = wrong(k);
            if (w < 0) return false;
            if (w) {
                std::swap(rowStrikes[size_t(k)], rowStrikes[size_t(k + 1)]);
                last = k;
            }
        }
        if (last < 0) break;
        // No swap came after place last, so the places above it are settled. With five rows and
        // the last swap at k = 2, places 3 and 4 are done.
        high = last;
        last = -1;
        for (int32_t k = high - 1; k >= low; --k) {
            const int w = wrong(k);
            if (w < 0) return false;
            if (w) {
                std::swap(rowStrikes[size_t(k)], rowStrikes[size_t(k + 1)]);
                last = k + 1;
            }
        }
        if (last < 0) break;
        low = last;
    }
    return true;
}

// Makes the pending order current, then brings scrolling and selection in line with it. rowStrikes
// must already hold the new order, because the selected row is counted in it.
void TReportTStl::ApplySortOrder()
{
    sortSide = pendingSortSide;
    sortDescending = pendingDescending;
    sortColumn = pendingSortColumn;
    if (OptionBoardColumnTables && std::find(columnIds, columnIds + columnCount, sortColumn) != columnIds + columnCount)
        OptionBoardColumnTables->sortColumn[0] = int32_t(PackState());

    TMsgDrawGrid& left = *DrawGrid1;
    if (repositionMode == 0) {
        // The first scrolled column that lets the last columns fit.
        int32_t c = 0, sum = 0;
        // Widths are added from the last column back. Eight columns of 100 in a width of 300 pass
        // it at k = 4, so c is 5 and columns 5 to 7 fit. The cap matters when the last column
        // alone is too wide.
        for (int32_t k = left.ColCount - 1; k >= 0; --k) {
            sum += left.ColWidths[k];
            if (sum > left.Width) {
                c = std::min(k + 1, left.ColCount - 1);
                break;
            }
        }
        c = std::max(c, int32_t(left.FixedCols));
        leftColumn = std::max(leftColumn, fixedColumns);
        // Only a board scrolled past c moves back: with c = 5, a leftColumn of 7 becomes 5 and 3
        // stays.
        SetLeftColumn(std::min(c, leftColumn));
        SyncHScrollBar();
    }

    if (!rows.empty() && !rowStrikes.empty()) {
        if (repositionMode == 1 || repositionMode == 2) {
            auto it = rows.find(rowStrikes.front());
            const bool call = it != rows.end() && it->second.callPresent;
            const bool put = it != rows.end() && it->second.putPresent;
            // The ordered side is preferred, and the other is taken when the top strike has no
            // contract there. An order by strike counts as the call side.
            TMsgDrawGrid* grid = sortSide == 1 ? (put ? DrawGrid2 : DrawGrid1) : (call ? DrawGrid1 : DrawGrid2);
            SelectRow(1, grid, true);
        } else {
            // Switched off while the selection is put back on its contract and restored below; a
            // return in between would leave it off.
            const int32_t saved = focusFollowsSelection;
            focusFollowsSelection = 0;
            const bool scroll = repositionMode != 3;
            const STKPTR contract = attr.stock;
            bool found = false;
            for (size_t i = 0; i < rowStrikes.size() && !found; ++i) {
                auto it = rows.find(rowStrikes[i]);
                if (it == rows.end()) break;
                const TStlStk& row = it->second;
                const auto same = [&](const BLKSTKPTR& h) {
                    return uint8_t(h.market) == contract.market && h.index == contract.index;
                };
                if (row.callPresent && same(row.call)) {
                    SelectRow(int32_t(i) + 1, DrawGrid1, scroll);
                    found = true;
                } else if (row.putPresent && same(row.put)) {
                    SelectRow(int32_t(i) + 1, DrawGrid2, scroll);
                    found = true;
                }
            }
            if (!found) SelectRow(1, DrawGrid1, scroll);
            focusFollowsSelection = saved;
        }
    }
    PostRebuildSubscription();
    RefreshAll();
}
