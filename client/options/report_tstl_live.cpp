// The option board following the market: pushed quotes and option data
// mark what they changed and the 100 ms paint cycle repaints it once (a
// row's changed cells, the columns that move with the underlying, the
// header); changed cells are highlighted for 16 ticks of the 100 ms timer;
// the server's sort-data replies reorder the strikes.
#include "report_tstl.h"

#include "calc_center.h"

#include "foundation/configure_mgr.h"
#include "foundation/mem_heap.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/options_data_center.h"
#include "marketdata/stock_lookup.h"
#include "network/info_replies.h"
#include "network/normal_clnt.h"
#include "network/realdata_clnt.h"
#include "platform/files/fileapi.h"
#include "views/list_shared.h"
#include "views/view_host.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr uint16_t kTickRange = 65000;  // changeTick runs 0..64999
constexpr int32_t kFreshTicks = 15;
constexpr double kNoKey = 1e15;
// Far above the largest reply: two reference records and 20 + 4 bytes for
// every contract a request can list.
constexpr size_t kReplyRoom = 4u << 20;

OptionsCalculator* Calculator()
{
    return dynamic_cast<OptionsCalculator*>(CalcCenter::GetInstance()->GetCalculator(1));
}

bool HalfIs(const BLKSTKPTR& half, const STKPTR& stock)
{
    return uint8_t(half.market) == stock.market && half.index == stock.index;
}

// The change bit of a column; 0 for a column that never flashes.
uint32_t ChangeBit(int32_t id)
{
    switch (id) {
    case 6: return 0x01;
    case 24: return 0x02;
    case 25: return 0x08;
    case 26: return 0x10;
    case 28: return 0x20;
    case 29: return 0x40;
    case 7: return 0x80;
    default: return 0;
    }
}

inline int32_t Valid(int32_t raw) { return raw == INT32_MIN ? 0 : raw; }

// The reply's bytes as little-endian fields; reading past the end fails.
class ReplyReader {
public:
    explicit ReplyReader(const std::string& bytes) : bytes_(bytes) {}
    // The next record of size bytes, or null when fewer are left (the
    // rest is then used up).
    const uint8_t* Next(size_t size)
    {
        if (bytes_.size() - at_ < size) {
            at_ = bytes_.size();
            return nullptr;
        }
        const auto* r = reinterpret_cast<const uint8_t*>(bytes_.data() + at_);
        at_ += size;
        return r;
    }

private:
    const std::string& bytes_;
    size_t at_ = 0;
};

int32_t I32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
double F64(const uint8_t* p)
{
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The size of a record, its 4-byte key included, by sort column; 0 for a
// column the reply has no layout for.
size_t ReplyRecordSize(int32_t column)
{
    switch (column) {
    case 2: case 3: case 4: case 5: case 6: case 25: case 26: case 27: case 45: case 60:
    case 59: case 61: return 8;
    case 7: case 8: case 24: case 28: case 29: case 84: case 85: case 86: return 12;
    case 10: case 11: case 14: case 21: case 30: case 75: case 82: case 83: return 12;
    case 12: return 16;
    case 13: case 20: case 87: return 20;
    default: return 0;
    }
}

double Change(int32_t a, int32_t b) { return a != 0 && b != 0 ? double(a - b) * 100.0 / double(b) : 0.0; }

// The sort key of one contract's record; fallback when it gives none.
double ReplyKey(int32_t column, const uint8_t* r, const STKPTR& contract, const STKINFO& info, TMarketData& m,
                const double referenceChange[2], double fallback)
{
    const int32_t a = Valid(I32(r + 4));
    const int32_t b = ReplyRecordSize(column) >= 12 ? Valid(I32(r + 8)) : 0;
    const double divisor = double(info.priceDivisor);
    switch (column) {
    case 2: case 3: case 4: case 5: case 6: case 25: case 26: case 27: case 45: case 60:
        return a != 0 && divisor != 0 ? double(a) / divisor : fallback;
    case 7: case 8: case 24: case 28: case 29: return F64(r + 4);
    // A volatility or delta the price does not imply comes as NaN.
    case 84: case 85: case 86: return std::isnan(F64(r + 4)) ? fallback : F64(r + 4);
    case 10: return a != 0 && divisor != 0 ? double(a - b) / divisor : fallback;
    case 11: return a != 0 && b != 0 ? Change(a, b) : fallback;
    case 14: {
        if (a == 0 || b == 0) return fallback;
        double v = Change(a, b);
        if (m.marketKey == 1000) v -= referenceChange[0];
        if (m.marketKey == 1001) v -= referenceChange[1];
        return v;
    }
    case 21: {
        // The percentage also goes to the quote record's rapid-change field.
        const float change = a != 0 && b != 0 ? float(Change(a, b)) : 0.0f;
        if (m.reals && contract.index < m.stockCount) std::memcpy(m.reals[contract.index].field74, &change, 4);
        return a != 0 && b != 0 ? Change(a, b) : fallback;
    }
    case 30: return m.info.kind == 1 || m.info.kind == 4 || m.info.kind == 5 ? double(a) - double(b) : fallback;
    case 12: {
        const int32_t reference = Valid(I32(r + 12));
        return a != 0 && b != 0 && reference != 0 ? double(a - b) * 100.0 / double(reference) : fallback;
    }
    case 13: {
        const double volume = F64(r + 4), average = F64(r + 12);
        if (!(average > 0.01 && average < 100000000.0)) return fallback;
        const MKTTYPE& t = m.info.types[info.type < MARKET_TYPE_ROOM ? info.type : 0];
        return double(t.minutesPerDay) * volume / average / double(t.elapsedMinutes + 1);
    }
    case 20: {
        const double bids = F64(r + 4), asks = F64(r + 12);
        return bids + asks != 0 ? (bids - asks) * 100.0 / (bids + asks) : fallback;
    }
    case 59: case 61: return double(I32(r + 4));
    case 75: case 82: case 83: case 87: {
        // The reply's last price and previous settlement stand in the quote
        // record before the option calculator measures.
        if (m.reals && contract.index < m.stockCount) {
            STKREAL& q = m.reals[contract.index];
            if (a != 0) q.last = a;
            if (b != 0) q.prevSettle = b;
        }
        OptionsCalculator* calc = Calculator();
        if (!calc) return fallback;
        double v = 0;
        if (column == 75) return calc->CalcTimeValue(contract, &v) && v > 0 ? v : fallback;
        if (column == 82) return calc->CalcLeverage(contract, &v) ? v : fallback;
        if (column == 83) return calc->CalcPremiumRate(contract, &v) ? v : fallback;
        const double delta = F64(r + 12);
        OptionsDataCenter::GetCenter()->SetOptionsField(contract, &delta, int32_t(offsetof(OptionsData, delta)),
                                                        int32_t(sizeof delta));
        return calc->CalcRealLeverage(contract, &v) ? v : fallback;
    }
    default: return fallback;
    }
}

}  // namespace

int32_t TReportTStl::Notify(int32_t code, STKPTR stock, int32_t p1, intptr_t p2)
{
    switch (code) {
    case NOTIFY_DATA: {
        const uint32_t flags = uint32_t(p2);
        int matchRow = -1, matchSide = -1;
        const int top = std::max<int>(DrawGrid1->TopRow, 1);
        const int end = top + DrawGrid1->VisibleRowCount;
        for (int r = top; r <= end && r <= int(rowStrikes.size()); ++r) {
            auto it = rows.find(rowStrikes[size_t(r - 1)]);
            if (it == rows.end()) continue;
            TStlStk& row = it->second;
            BLKSTKPTR* half = nullptr;
            if (row.callPresent && HalfIs(row.call, stock)) {
                half = &row.call;
                matchSide = 0;
            } else if (row.putPresent && HalfIs(row.put, stock)) {
                half = &row.put;
                matchSide = 1;
            }
            if (!half) continue;
            if (flags) {
                half->rowData = flags;
                half->rowState = changeTick;
            }
            matchRow = r;
            break;
        }
        // Before a series is built the underlying names nothing.
        if (!rows.empty() && HalfIs(underlyingRow, stock)) {
            if (flags) {
                underlyingRow.rowData = flags;
                underlyingRow.rowState = changeTick;
            }
            // The underlying's price moves the option measures (and maybe
            // the moneyness) of every row, and the header.
            if (flags & 1) {
                underlyingChanged_ = true;
                ChangesCycle->Request();
                return 1;
            }
            headerChanged_ = true;
        }
        if (flags & 0x10000) {
            PACKTIME expiry = 0;
            OptionsCalculator* calc = Calculator();
            if (calc && calc->GetExpiryDate(stock, &expiry) && expiry != 0 &&
                PackTimeDate(expiry) != PackTimeDate(boardExpiry))
                headerChanged_ = true;
        }
        if (matchRow >= 0) MarkHalfChanged(matchRow, matchSide);
        if (headerChanged_) ChangesCycle->Request();
        return 1;
    }
    case NOTIFY_REFRESH:
        if (p1 != 1) return 1;
        // Sorted once in the next cycle, however many refreshes come first.
        sortPending_ = true;
        ChangesCycle->Request();
        return 1;
    case NOTIFY_BLOCK_CHANGED: {
        TMarketData* market = GetMarket(uint8_t(p1 & 0xFF));
        if (!market || market->info.kind != 1) return 1;
        OptionsCalculator* calc = Calculator();
        if (calc && XPComboBox2->ItemIndex >= 0 && XPComboBox1->ItemIndex >= 0) {
            const std::vector<STKPTR> options =
                calc->GetSeriesOptions(XPComboBox2->Items->Strings(XPComboBox2->ItemIndex).c_str(),
                                       XPComboBox1->Items->Strings(XPComboBox1->ItemIndex).c_str());
            if (options.empty()) {
                attr.stock = STKPTR();
            } else if (std::none_of(options.begin(), options.end(), [&](const STKPTR& o) {
                           return o.market == attr.stock.market && o.index == attr.stock.index;
                       })) {
                attr.stock = options.front();
            }
        }
        InitView();
        return 1;
    }
    case NOTIFY_ZOOM: {
        int32_t level = attr.fontStep;
        if (p1 > 0 && level < 10) ++level;
        if (p1 < 0 && level > 1) --level;
        if (level == attr.fontStep) return 1;
        attr.fontStep = level;
        MakeFonts();
        ArrangeGrids();
        RefreshAll();
        return 1;
    }
    default: return 1;
    }
}

// ---- the change highlight ----

void TReportTStl::Timer1Timer(TObject*)
{
    changeTick = uint16_t(changeTick + 1 >= kTickRange ? 0 : changeTick + 1);
    if (rows.empty()) return;
    const int top = std::max<int>(DrawGrid1->TopRow, 1);
    const int end = top + DrawGrid1->VisibleRowCount;
    for (int r = top; r <= int(rowStrikes.size()) && r < end; ++r) {
        auto it = rows.find(rowStrikes[size_t(r - 1)]);
        if (it == rows.end()) continue;
        TStlStk& row = it->second;
        if (row.callPresent && row.call.rowData != 0 && !IsChangeFresh(row.call)) RedrawRow(r, 0);
        if (row.putPresent && row.put.rowData != 0 && !IsChangeFresh(row.put)) RedrawRow(r, 1);
    }
}

bool TReportTStl::IsChangeFresh(BLKSTKPTR& half)
{
    const int32_t age = half.rowState <= changeTick ? int32_t(changeTick) - half.rowState
                                                    : int32_t(changeTick) + kTickRange - half.rowState;
    if (age <= kFreshTicks) return true;
    half.rowData = 0;
    return false;
}

bool TReportTStl::IsColumnChanged(int32_t id, BLKSTKPTR& half)
{
    const uint32_t bit = ChangeBit(id);
    return bit != 0 && (half.rowData & bit) != 0 && IsChangeFresh(half);
}

// ---- repainting one row ----

void TReportTStl::RowGeometry(int row, int& top, int& height) const
{
    // The side grids and the strike grid share one geometry: the title
    // rows, then the rows from the top row on at their heights (the
    // selected one enlarged).
    const TMsgDrawGrid& g = *DrawGrid1;
    top = 0;
    for (int r = 0; r < g.FixedRows && r < g.RowCount; ++r) top += g.RowHeights[r];
    for (int r = g.TopRow; r < row && r < g.RowCount; ++r) top += g.RowHeights[r];
    height = row < g.RowCount ? int(g.RowHeights[row]) : int(g.DefaultRowHeight);
}

void TReportTStl::PaintSideCells(TMsgDrawGrid* grid, int row, int top, int height, const std::vector<uint8_t>* columns,
                                 bool changedOnly)
{
    if (!grid->HandleAllocated()) return;
    TGridDrawState state;
    if (row == grid->Row) state = TGridDrawState{gdSelected};
    auto wanted = [&](int c) { return !columns || (size_t(c) < columns->size() && (*columns)[size_t(c)]); };
    const bool saved = drawChangedOnly_;
    drawChangedOnly_ = changedOnly;
    int x = 0;
    const int fixed = grid->FixedCols;
    for (int c = 0; c < fixed && c < grid->ColCount; ++c) {
        const int w = grid->ColWidths[c];
        if (wanted(c)) DrawGrid1DrawCell(grid, c, row, TRect(x, top, x + w, top + height), state);
        x += w;
    }
    int c = std::max<int>(grid->LeftCol, fixed);
    const int last = c + grid->VisibleColCount;
    for (; c < last && c < grid->ColCount; ++c) {
        const int w = grid->ColWidths[c];
        if (wanted(c)) DrawGrid1DrawCell(grid, c, row, TRect(x, top, x + w, top + height), state);
        x += w;
    }
    if (c < grid->ColCount && x < ClientWidth && wanted(c))
        DrawGrid1DrawCell(grid, c, row, TRect(x, top, x + grid->ColWidths[c], top + height), state);
    drawChangedOnly_ = saved;
}

void TReportTStl::PaintSideRow(TMsgDrawGrid* grid, int row, int top, int height)
{
    PaintSideCells(grid, row, top, height, nullptr, false);
}

void TReportTStl::RedrawRow(int row, int side)
{
    if (side == 2) {
        PaintBoardHeader();
        return;
    }
    if (side != 0 && side != 1) return;
    if (row < 1 || row >= DrawGrid1->RowCount || row < DrawGrid1->TopRow) return;
    int top = 0, height = 0;
    RowGeometry(row, top, height);
    // The last call cell's fill reaches the grid's edge, so the strip
    // right of the calls follows its row.
    PaintSideRow(side == 0 ? DrawGrid1 : DrawGrid2, row, top, height);
}

// ---- the paint cycle ----

bool TReportTStl::DependsOnUnderlying(int32_t id)
{
    // Intrinsic and time value, leverage, premium, the volatilities,
    // moneyness and real leverage are measured against the underlying.
    switch (id) {
    case 74: case 75: case 82: case 83: case 84: case 85: case 86: case 87: return true;
    default: return false;
    }
}

void TReportTStl::MarkHalfChanged(int row, int side)
{
    if (row < 1 || (side != 0 && side != 1)) return;
    if (changedHalves_.size() <= size_t(row)) changedHalves_.resize(size_t(row) + 1, 0);
    uint8_t& marks = changedHalves_[size_t(row)];
    if (marks == 0) changedRows_.push_back(row);
    marks |= uint8_t(1u << side);
    ChangesCycle->Request();
}

void TReportTStl::PaintChanges()
{
    if (sortPending_) {
        sortPending_ = false;
        repositionMode = 3;
        pendingSortColumn = sortColumn;
        pendingSortSide = sortSide;
        pendingDescending = sortDescending;
        SortRows();
    }
    // Taken out first: a record that arrives while this paints marks its
    // cells for the next cycle.
    std::vector<int32_t> marked;
    marked.swap(changedRows_);
    std::vector<std::pair<int32_t, uint8_t>> halves;
    halves.reserve(marked.size());
    for (int32_t r : marked) {
        halves.emplace_back(r, changedHalves_[size_t(r)]);
        changedHalves_[size_t(r)] = 0;
    }
    const bool underlying = underlyingChanged_;
    const bool header = headerChanged_ || underlying;
    underlyingChanged_ = headerChanged_ = false;
    if (rows.empty() || !DrawGrid1->HandleAllocated()) return;

    drawChangedOnly_ = true;
    const int visibleEnd = DrawGrid1->TopRow + DrawGrid1->VisibleRowCount;
    auto paintHalf = [&](int r, int side, const std::vector<uint8_t>* columns) {
        if (r < 1 || r >= DrawGrid1->RowCount || r < DrawGrid1->TopRow || r > visibleEnd) return;
        int top = 0, height = 0;
        RowGeometry(r, top, height);
        PaintSideCells(SideGrid(side), r, top, height, columns, true);
    };
    for (const auto& [r, sides] : halves)
        for (int side = 0; side < 2; ++side)
            if (sides & (1u << side)) paintHalf(r, side, nullptr);
    if (underlying) {
        std::vector<uint8_t> dependent(size_t(std::max<int>(DrawGrid1->ColCount, 0)), 0);
        for (int c = 0; c < int(dependent.size()) && c < columnCount; ++c)
            dependent[size_t(c)] = DependsOnUnderlying(columnIds[c]);
        const int top = std::max<int>(DrawGrid1->TopRow, 1);
        for (int r = top; r <= visibleEnd && r <= int(rowStrikes.size()); ++r) {
            auto it = rows.find(rowStrikes[size_t(r - 1)]);
            if (it == rows.end()) continue;
            for (int side = 0; side < 2; ++side) {
                const bool present = side == 0 ? it->second.callPresent : it->second.putPresent;
                if (!present) continue;
                // A half whose moneyness turned has every cell's background
                // changed: all its cells are looked at.
                bool turned = r == selectedRow;
                const COLORREF back = HalfBackground(side == 0 ? it->second.call : it->second.put, true, false);
                for (int c = 0; c < int(dependent.size()) && !turned; ++c) {
                    const CellLook* seen = LookSlot(side, r, c);
                    if (seen && seen->valid) {
                        turned = seen->back != back;
                        break;
                    }
                }
                paintHalf(r, side, turned ? nullptr : &dependent);
            }
        }
    }
    drawChangedOnly_ = false;
    if (header) PaintBoardHeader(true);
}

// ---- sort replies and the new order ----

void TReportTStl::ApplySortReply(const char* path)
{
    if (rows.empty() || (pendingSortSide != 0 && pendingSortSide != 1) || !path || !sortKeys) return;
    const int32_t column = pendingSortColumn;
    const size_t size = ReplyRecordSize(column);
    // A column the reply has no layout for leaves the order alone.
    if (size == 0) return;
    std::string bytes;
    if (!ReadWholeFileA(path, bytes, kReplyRoom)) return;
    ReplyReader reader(bytes);
    const double fallback = pendingDescending ? -kNoKey : kNoKey;

    double referenceChange[2] = {0, 0};
    if (column == 14)
        for (double& change : referenceChange)
            if (const uint8_t* r = reader.Next(12)) {
                const int32_t a = I32(r + 4), b = I32(r + 8);
                change = a > 0 && b > 0 ? Change(a, b) : 0.0;
            }

    // The new order is made apart and taken only when every row was read.
    // A series longer than the keys' room keeps its strike order.
    const int32_t n = int32_t(rows.size());
    std::vector<int32_t> order;
    order.reserve(rows.size());
    for (const auto& [strike, row] : rows) {
        const int32_t i = int32_t(order.size());
        order.push_back(strike);
        const bool present = pendingSortSide == 0 ? row.callPresent : row.putPresent;
        const bool keyed = i < OPTION_BOARD_SORT_ROOM;
        if (keyed) sortKeys[i] = fallback;
        if (!present) continue;
        const STKPTR contract = (pendingSortSide == 0 ? row.call : row.put).ToStkPtr();
        const STKINFO* info = GetStockInfo(contract);
        TMarketData* market = GetMarket(contract.market);
        if (!info || !market) return;
        const uint8_t* record = reader.Next(size);
        if (record && keyed) sortKeys[i] = ReplyKey(column, record, contract, *info, *market, referenceChange, fallback);
    }
    SortStrikesByKeys(order, sortKeys, n, pendingDescending != 0);
    rowStrikes.swap(order);
    ApplySortOrder();
}

void TReportTStl::TakeSortReply(uint32_t fileNumber, uint16_t serial)
{
    const std::string folder = RankingFolder();
    if (folder.empty()) return;
    const std::string path = folder + std::to_string(fileNumber & 0xFFFF) + ".tmp";
    // Only the latest request's reply is read; every reply file goes.
    if (serial == uint16_t(requestSerial)) ApplySortReply(path.c_str());
    DeleteFileA(path.c_str());
}
