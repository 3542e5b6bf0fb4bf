/*
 * Keeps the stop and take-profit entries of the positions: adding, merging, sorting, cutting to
 * the held lots, summing, saving and loading. Position records with the same contract, direction
 * and hedge flag share one reference-counted StopOrderPointer, so a change made through one is
 * seen through the others. LoadPositionStops reads the list once for such a group, then sorts,
 * fits and saves it; sorting comes before fitting because the cut starts at the front of the list.
 * InstallStopLists hands these functions out as a table, through which the trading side can call
 * them.
 */
#include "autoorders/stop_lists.h"

#include "autoorders/stop_order_dialog.h"
#include "foundation/packed_time.h"
#include "foundation/save_notice.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "platform/files/fileapi.h"
#include "platform/files/profile.h"
#include "platform/system/clock.h"
#include "trading/contract_table.h"
#include "trading/stop_list_port.h"
#include "trading/trade_book.h"
#include "trading/trade_event_log.h"
#include "trading/trade_library.h"
#include "trading/trade_settings.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>

namespace {

constexpr char kMagicV1[8] = {'v', 'm', 's', 't', 'o', 'p', '1', 0};
constexpr char kMagicV2[8] = {'v', 'm', 's', 't', 'o', 'p', '2', 0};
// A stop file holds a few entries; anything larger is no stop file.
constexpr size_t kMostStopFileBytes = 1 << 20;

uint32_t StampNow()
{
    SYSTEMTIME st{};
    GetLocalTime(&st);
    return CTime32(st).value;
}

bool SameCode(const char* a, const char* b) { return strncasecmp(a, b, 32) == 0; }

// Records of one contract (ignoring case), direction and hedge flag share a list.
bool SameList(const InvestorPosition_Lite& a, const InvestorPosition_Lite& b)
{
    return a.direction == b.direction && a.hedge == b.hedge && SameCode(a.code, b.code);
}

int32_t PositionCount() { return Positions ? Positions->GetCount() : 0; }
InvestorPosition_Lite* PositionItems() { return Positions ? Positions->GetItems() : nullptr; }

// Used for file names and settings keys, where every direction other than '2' and '3' is written
// as '1'.
char FileDirection(char direction) { return direction == '2' || direction == '3' ? direction : '1'; }


// Release returns true for the last reference only, and the object is deleted then. The record's
// pointer is cleared in either case, so the same reference is not given back twice.
void ReleaseHolder(InvestorPosition_Lite& p)
{
    if (p.stops && p.stops->Release()) delete p.stops;
    p.stops = nullptr;
}

bool PutEntries(const StopOrderPointer* holder, std::string& bytes)
{
    bytes.assign(kMagicV2, sizeof kMagicV2);
    // Without a holder the result is just the 8-byte mark, so saving a position that has no stops
    // empties its file instead of leaving old entries in it.
    if (!holder) return true;
    for (const StopOrder& e : holder->entries) {
        if (!IsLiveStop(e)) continue;
        StopOrder out = e;
        // Link and Padding are stored as 0 and ReadStopFile sets them to 0 again, so no value of
        // theirs passes through a file.
        out.Link = 0;
        out.Padding = 0;
        bytes.append(reinterpret_cast<const char*>(&out), sizeof out);
    }
    return true;
}

// Reads a position's file into a new holder; null for a missing file or one
// of unknown form. outOfMemory is set when a holder or entry could not be made.
StopOrderPointer* ReadStopFile(const std::string& path, int32_t tradeDate, bool& outOfMemory)
{
    std::string bytes;
    if (path.empty() || !ReadWholeFileA(path.c_str(), bytes, kMostStopFileBytes)) return nullptr;
    if (bytes.size() < sizeof kMagicV2) return nullptr;
    size_t size;
    // Both marks are 8 bytes long, so the entries begin at the same offset in either version; only
    // the size of an entry differs.
    if (std::memcmp(bytes.data(), kMagicV2, sizeof kMagicV2) == 0) size = sizeof(StopOrder);
    else if (std::memcmp(bytes.data(), kMagicV1, sizeof kMagicV1) == 0) size = kStopOrderV1Size;
    else return nullptr;
    StopOrderPointer* holder = new (std::nothrow) StopOrderPointer();
    if (!holder) {
        outOfMemory = true;
        return nullptr;
    }
    // An incomplete entry at the end is not read: if entries were 100 bytes, a file of 8 + 250
    // bytes would give two.
    for (size_t at = sizeof kMagicV2; at + size <= bytes.size(); at += size) {
        StopOrder e{};
        std::memcpy(&e, bytes.data() + at, size);  // a version-1 entry leaves the validity 0
        e.Link = 0;
        e.Padding = 0;
        // A dated entry is good through its own trade date: equal to tradeDate it is kept, earlier
        // it is dropped. A date of 0 has no end.
        if (size == sizeof(StopOrder) && e.ValidDate != 0 && e.ValidDate < tradeDate) continue;
        // A record no entry could be (a damaged or foreign file) is left
        // out whole; it touches nothing else of the list.
        if (!IsLiveStop(e) || !IsSaneStop(e)) continue;
        try {
            holder->entries.push_back(e);
        } catch (const std::bad_alloc&) {
            // Reading goes on after a failure, so the returned holder may lack entries; the flag
            // is what tells the caller.
            outOfMemory = true;
        }
    }
    return holder;
}

// The single entry the older settings file keeps for a position; null when
// it has none worth keeping.
StopOrderPointer* ReadLegacyEntry(const std::string& file, const InvestorPosition_Lite& p, bool& outOfMemory)
{
    char key[48], value[64] = {};
    std::snprintf(key, sizeof key, "%.31s%c%c", p.code, FileDirection(p.direction), p.hedge);
    GetPrivateProfileStringA("Stop", key, "", value, sizeof value, file.c_str());
    double fields[4] = {};
    const char* at = value;
    // Each of the four numbers must be followed by a comma: "3500,5,3600,3520," is read as stop,
    // floating step, profit and base, while the same text without its last comma gives no entry.
    for (double& f : fields) {
        const char* comma = std::strchr(at, ',');
        if (!comma) return nullptr;
        f = std::atof(at);
        at = comma + 1;
    }
    StopOrder e{};
    e.StopPrice = fields[0];
    e.FloatStop = PriceSet(fields[0]) ? fields[1] : 0;
    e.ProfitPrice = fields[2];
    e.FloatBase = fields[3];
    e.SetTime = StampNow();
    // The older file supplies neither lots nor a date, so the entry covers the record's whole
    // volume and its ValidDate stays 0.
    e.Volume = p.volume;
    if (!IsLiveStop(e) || !IsSaneStop(e)) return nullptr;
    StopOrderPointer* holder = new (std::nothrow) StopOrderPointer();
    if (!holder) {
        outOfMemory = true;
        return nullptr;
    }
    try {
        holder->entries.push_back(e);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    return holder;
}

// Deletes the files of the folder whose contract, direction and hedge flag
// no position has, with a warning in the trade event log.
void DeleteOrphanFiles(const std::string& folder)
{
    for (const FindEntry& f : FindFiles((folder + "*.sto").c_str())) {
        // A name ends in direction, hedge flag and ".sto", six characters together. Names of ten
        // characters or fewer, whose code part has at most four, are left alone, as are folders
        // and links.
        if (f.isDirectory || f.isLink || f.name.size() <= 10) continue;
        if (f.name.find('/') != std::string::npos || f.name.find('\\') != std::string::npos) continue;
        const std::string code = f.name.substr(0, f.name.size() - 6);
        const char direction = f.name[f.name.size() - 6];
        const char hedge = f.name[f.name.size() - 5];
        bool held = false;
        for (int32_t i = 0; i < PositionCount() && !held; ++i) {
            const InvestorPosition_Lite& p = PositionItems()[i];
            // The size is tested before the code because SameCode stops after 32 characters and
            // could match an overlong name by its beginning.
            held = p.direction == direction && p.hedge == hedge && code.size() < sizeof p.code &&
                   SameCode(p.code, code.c_str());
        }
        if (held) continue;
        char text[160];
        std::snprintf(text, sizeof text, "1|由于没有持仓，删除%s%s%s止损设置", code.c_str(),
                      direction == '2' ? "买" : "卖", hedge == '1' ? "投机" : "保值");
        WriteAccountTradeLog(0, text);
        DeleteFileA((folder + f.name).c_str());
    }
}

}  // namespace

// Gives 0 when no price is known, which callers have to test for. The quote is a whole number over
// the stock's divisor: 35125 with divisor 10 is 3512.5.
double StockLastPrice(const STKPTR& stock)
{
    if (stock.market >= MarketCount) return 0;
    const TMarketData* m = MarketTable[stock.market];
    if (!m || !m->reals || !m->stocks || stock.index >= m->stockCount) return 0;
    const int32_t last = m->reals[stock.index].last;
    const uint32_t divisor = m->stocks[stock.index].priceDivisor;
    if (last == 0 || last == INT32_MIN || divisor == 0) return 0;
    return double(last) / double(divisor);
}

bool IsLiveStop(const StopOrder& e) { return e.Volume > 0 && (PriceSet(e.StopPrice) || PriceSet(e.ProfitPrice)); }

bool IsSaneStop(const StopOrder& e)
{
    // isfinite keeps out NaN and infinity, which damaged bytes can form; 0 is allowed because an
    // unset price is stored as 0.
    auto price = [](double v) { return std::isfinite(v) && v >= 0 && v < kMostStopPrice; };
    const bool date = e.ValidDate == 0 || (e.ValidDate >= 19000101 && e.ValidDate <= 99991231);
    return e.Volume >= 1 && e.Volume <= kMostStopVolume && price(e.StopPrice) && price(e.FloatStop) &&
           price(e.ProfitPrice) && price(e.FloatBase) && date;
}

// Prices are compared as whole thousandths instead of as doubles. The 0.01 makes up for binary
// rounding before the fraction is cut off: a product of 1000.9999999 becomes 1001, not 1000.
int64_t StopPriceKey(double price) { return int64_t(price * 1000 + 0.01); }

StopOrderPointer::StopOrderPointer(const StopOrderPointer* source) { Assign(source); }

void StopOrderPointer::Assign(const StopOrderPointer* source)
{
    // Clearing first would destroy the source when a list is assigned to itself, so that case only
    // drops the entries that are not live.
    if (source == this) {
        RemoveEmpty(-1);
        return;
    }
    entries.clear();
    if (!source) return;
    for (const StopOrder& e : source->entries) {
        if (!IsLiveStop(e)) continue;
        try {
            entries.push_back(e);
        } catch (const std::bad_alloc&) {
            // An entry that cannot be copied is left out.
        }
    }
}

StopOrderPointer* StopOrderPointer::AddRef()
{
    ++refCount;
    return this;
}

// True means the last reference is gone and the caller must delete the object. With the count
// already at 0 the answer is false, so no delete follows.
bool StopOrderPointer::Release()
{
    if (refCount <= 0) return false;
    if (--refCount > 0) return false;
    entries.clear();
    return true;
}

// Lots join an existing entry when all three prices agree to the thousandth, both are day entries
// or both permanent, and the sum stays within 100; otherwise a new entry is appended. With 60 lots
// present, adding 40 merges to 100, while adding 41 makes a second entry. False means the new
// entry could not be stored.
bool StopOrderPointer::AddStop(const STKPTR& stock, int32_t volume, double stop, double floatStep, double profit,
                               double floatBase, int32_t dayOnly)
{
    const int64_t stopKey = StopPriceKey(stop), profitKey = StopPriceKey(profit);
    int64_t floatKey = StopPriceKey(floatStep);
    if (stopKey == 0) floatKey = 0, floatStep = 0;
    if (stopKey != 0 || profitKey != 0)
        for (StopOrder& e : entries) {
            if (int64_t(e.Volume) + volume > 100) continue;
            if (StopPriceKey(e.StopPrice) != stopKey || StopPriceKey(e.FloatStop) != floatKey ||
                StopPriceKey(e.ProfitPrice) != profitKey)
                continue;
            const bool bothPermanent = e.ValidDate == 0 && dayOnly == 0;
            const bool bothDay = e.ValidDate != 0 && dayOnly != 0;
            if (!bothPermanent && !bothDay) continue;
            // The merged entry keeps its own FloatBase and ValidDate; the floatBase passed in is
            // not used on this path.
            e.Volume += volume;
            e.SetTime = StampNow();
            return true;
        }
    StopOrder e{};
    e.StopPrice = stop;
    e.FloatStop = floatStep;
    e.ProfitPrice = profit;
    e.FloatBase = floatBase;
    // A floating stop needs a price to measure moves from. Without a given base it starts at the
    // last price; without a last price the step is dropped and the stop stays fixed.
    if (PriceSet(e.FloatStop) && !PriceSet(e.FloatBase)) {
        const double last = StockLastPrice(stock);
        if (last != 0) e.FloatBase = last;
        else e.FloatStop = 0;
    }
    e.SetTime = StampNow();
    e.Volume = volume;
    e.ValidDate = dayOnly == 1 ? CurrentTradeDate() : 0;
    try {
        entries.push_back(e);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// keep is the index of one entry that is spared even if it is not live; -1 spares none. The order
// is kept, but entries behind a removed one get lower indices.
void StopOrderPointer::RemoveEmpty(int32_t keep)
{
    std::vector<StopOrder> kept;
    kept.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        if (IsLiveStop(entries[i]) || int32_t(i) == keep) kept.push_back(entries[i]);
    entries.swap(kept);
}

// Negative puts a first. Entries with a stop come before those with only a profit, and within each
// kind the price the market would reach first leads: for a long, stop 3500 before 3480 and profit
// 3600 before 3620.
int CompareStopEntries(const StopOrder& a, const StopOrder& b, char direction)
{
    const bool aStop = PriceSet(a.StopPrice), bStop = PriceSet(b.StopPrice);
    if (aStop != bStop) return aStop ? -1 : 1;
    const bool isLong = direction == '2';
    const double x = aStop ? a.StopPrice : a.ProfitPrice, y = aStop ? b.StopPrice : b.ProfitPrice;
    if (x == y) return 0;
    // Long: highest stop first, lowest profit first; otherwise the reverse.
    const bool xFirst = aStop ? (isLong ? x > y : x < y) : (isLong ? x < y : x > y);
    return xFirst ? -1 : 1;
}

void StopOrderPointer::Sort(char direction)
{
    // Exchange the first neighbours out of order and start again: the lists
    // are short, and equal entries never move.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 0; i + 1 < entries.size(); ++i)
            if (CompareStopEntries(entries[i], entries[i + 1], direction) > 0) {
                std::swap(entries[i], entries[i + 1]);
                swapped = true;
                break;
            }
    }
}

// Cuts the list until neither its stop lots nor its profit lots exceed the held lots, and returns
// whether anything was cut. Held lots are summed over every record of the same contract, direction
// and hedge flag, because the parts of a split position share the list.
bool StopOrderPointer::FitToPosition(const STKPTR& stock, char direction, char hedge)
{
    if (entries.empty()) return false;
    int64_t held = 0;
    for (int32_t i = 0; i < PositionCount(); ++i) {
        const InvestorPosition_Lite& p = PositionItems()[i];
        if (p.stock.market == stock.market && p.stock.index == stock.index && p.direction == direction &&
            p.hedge == hedge)
            held += p.volume;
    }
    bool cut = false;
    auto take = [&](int64_t excess, bool profitOnly) {
        for (size_t i = 0; i < entries.size() && excess > 0;) {
            StopOrder& e = entries[i];
            const bool counts = profitOnly ? PriceSet(e.ProfitPrice) && !PriceSet(e.StopPrice) : PriceSet(e.StopPrice);
            if (!counts) {
                ++i;
                continue;
            }
            // Lots are taken from the front: with 5 held and stops of 3 and 4 lots, the excess of
            // 2 turns the 3 into 1. After an erase i stays put, since the next entry has moved
            // into its place.
            const int32_t part = int32_t(std::min<int64_t>(e.Volume, excess));
            e.Volume -= part;
            excess -= part;
            cut = cut || part > 0;
            if (e.Volume <= 0) entries.erase(entries.begin() + ptrdiff_t(i));
            else ++i;
        }
    };
    const int64_t stops = GetStopVolume();
    if (stops > held) take(stops - held, false);
    // Measured only now, because cutting an entry that has both prices lowers the profit lots too.
    // The stop lots no longer exceed the held ones here, so cutting entries with only a profit is
    // enough.
    const int64_t profits = GetProfitVolume();
    if (profits > held) take(profits - held, true);
    return cut;
}

int64_t StopOrderPointer::GetStopVolume() const
{
    int64_t n = 0;
    for (const StopOrder& e : entries)
        if (PriceSet(e.StopPrice)) n += e.Volume;
    return n;
}

int64_t StopOrderPointer::GetProfitVolume() const
{
    int64_t n = 0;
    for (const StopOrder& e : entries)
        if (PriceSet(e.ProfitPrice)) n += e.Volume;
    return n;
}

// An entry with both prices counts once, so this is not the sum of the two volumes above: 3 lots
// with both and 2 with only a profit give 3 stop, 5 profit and 5 active lots.
int64_t StopOrderPointer::GetActiveVolume() const
{
    int64_t n = 0;
    for (const StopOrder& e : entries)
        if (PriceSet(e.StopPrice) || PriceSet(e.ProfitPrice)) n += e.Volume;
    return n;
}

int64_t StopOrderPointer::GetTotalVolume() const
{
    int64_t n = 0;
    for (const StopOrder& e : entries) n += e.Volume;
    return n;
}

void SortPositionStops(InvestorPosition_Lite& p)
{
    if (p.stops) p.stops->Sort(p.direction);
}

int32_t CountPositionStops(const InvestorPosition_Lite& p) { return p.stops ? int32_t(p.stops->entries.size()) : 0; }

// Gives, for each kind, the price that would be reached first and the lots at exactly that price;
// a better price restarts the count. For a long with stops 3500 for 2 lots, 3480 for 1 and 3500
// for 1, the result is 3500 with 3 lots. A kind the list lacks gives 0 for both.
void GetPositionStopSummary(const InvestorPosition_Lite& p, double& stopPrice, int32_t& stopVolume,
                            double& profitPrice, int32_t& profitVolume)
{
    stopPrice = profitPrice = 0;
    stopVolume = profitVolume = 0;
    if (!p.stops) return;
    const bool isLong = p.direction == '2';
    bool haveStop = false, haveProfit = false;
    for (const StopOrder& e : p.stops->entries) {
        if (PriceSet(e.StopPrice)) {
            if (!haveStop || (isLong ? e.StopPrice > stopPrice : e.StopPrice < stopPrice)) {
                stopPrice = e.StopPrice;
                stopVolume = 0;
                haveStop = true;
            }
            if (e.StopPrice == stopPrice) stopVolume += e.Volume;
        }
        if (PriceSet(e.ProfitPrice)) {
            if (!haveProfit || (isLong ? e.ProfitPrice < profitPrice : e.ProfitPrice > profitPrice)) {
                profitPrice = e.ProfitPrice;
                profitVolume = 0;
                haveProfit = true;
            }
            if (e.ProfitPrice == profitPrice) profitVolume += e.Volume;
        }
    }
}

bool FitPositionStops(InvestorPosition_Lite& p)
{
    return p.stops && p.stops->FitToPosition(HandleOf(p.stock), p.direction, p.hedge);
}

// Null means memory ran out. A new holder is also given to the other records of the same list that
// have none; a record that already has a holder keeps it. The first reference belongs to p,
// without AddRef.
StopOrderPointer* EnsurePositionStops(InvestorPosition_Lite& p)
{
    if (p.stops) return p.stops;
    p.stops = new (std::nothrow) StopOrderPointer();
    if (!p.stops) return nullptr;
    for (int32_t i = 0; i < PositionCount(); ++i) {
        InvestorPosition_Lite& other = PositionItems()[i];
        if (&other != &p && !other.stops && SameList(other, p)) other.stops = p.stops->AddRef();
    }
    return p.stops;
}

bool AddPositionStop(InvestorPosition_Lite& p, int32_t volume, double stop, double floatStep, double profit,
                     double floatBase, int32_t dayOnly)
{
    // Having nothing to add is no failure, so the answer is true; false is left for lack of
    // memory.
    if (volume <= 0 || (!PriceSet(stop) && !PriceSet(profit))) return true;
    if (!EnsurePositionStops(p)) return false;
    return p.stops->AddStop(HandleOf(p.stock), volume, stop, floatStep, profit, floatBase, dayOnly);
}

// An empty result means the position can have no file, and it is then neither read nor written.
// For code "ab1234", direction '2' and hedge flag '1' the name is ab123421.sto, which
// DeleteOrphanFiles takes apart again from its end.
std::string PositionStopFile(const InvestorPosition_Lite& p)
{
    const std::string folder = CurrentAccountFolder();
    const size_t n = strnlen(p.code, sizeof p.code);
    const std::string code(p.code, n);
    // The code names a file: only a tradeable contract's code, and none
    // that could reach outside the folder.
    if (folder.empty() || code.empty() || !FindContractInfo(code.c_str()) ||
        code.find_first_of("/\\") != std::string::npos || code.find("..") != std::string::npos)
        return std::string();
    return folder + "stoporder\\" + code + FileDirection(p.direction) + p.hedge + ".sto";
}

// Returns true when a save failed, not when it worked. With a null position every record is saved,
// and records that share a list write the same file again.
bool SavePositionStops(InvestorPosition_Lite* position, bool log)
{
    // A file that cannot be saved is told: a save the user asked for (the
    // stop dialog) every time; the engine's own saves, which follow every
    // move of a floating stop, once until that file saves again.
    static std::set<std::string>* const failing = new std::set<std::string>;
    // Read before the SaveAction below is made, so it tells whether the caller is already inside
    // one.
    const bool outerAction = InSaveAction();
    bool failed = false;
    const std::string folder = CurrentAccountFolder();
    if (!folder.empty() && GetFileAttributesA((folder + "stoporder").c_str()) == INVALID_FILE_ATTRIBUTES)
        CreateDirectoryA((folder + "stoporder").c_str());
    SaveAction action;
    auto save = [&](const InvestorPosition_Lite& p) {
        const std::string path = PositionStopFile(p);
        std::string bytes;
        PutEntries(p.stops, bytes);
        if (path.empty()) {
            failed = true;
        } else if (ReplaceFileBytesA(path.c_str(), bytes.data(), bytes.size())) {
            failing->erase(path);
        } else {
            failed = true;
            if (failing->insert(path).second || outerAction) TellSaveFailed(path.c_str());
        }
    };
    if (position) save(*position);
    else
        for (int32_t i = 0; i < PositionCount(); ++i) save(PositionItems()[i]);
    if (log) LogStopOrders();
    return failed;
}

// Returns true when memory ran out, in which case lists may be incomplete.
bool LoadPositionStops(int32_t tradeDate)
{
    bool outOfMemory = false;
    const std::string folder = CurrentAccountFolder();
    if (!folder.empty()) DeleteOrphanFiles(folder + "stoporder\\");
    const std::string legacy = folder.empty() ? std::string() : folder + "stopordr.ini";
    // If the older settings file exists, it is the source for all positions and their .sto files
    // are not read in this load.
    const bool fromLegacy = !legacy.empty() && GetFileAttributesA(legacy.c_str()) != INVALID_FILE_ATTRIBUTES;
    InvestorPosition_Lite* items = PositionItems();
    for (int32_t i = 0; i < PositionCount(); ++i) {
        InvestorPosition_Lite& p = items[i];
        // The old reference is given up first, and the search looks only at lower indices, whose
        // holders are already the new ones. With equal records at 0 and 3, record 3 shares what
        // record 0 has read, even if that is nothing.
        ReleaseHolder(p);
        int32_t earlier = 0;
        while (earlier < i && !SameList(items[earlier], p)) ++earlier;
        if (earlier < i) {
            if (items[earlier].stops) p.stops = items[earlier].stops->AddRef();
            continue;
        }
        p.stops = fromLegacy ? ReadLegacyEntry(legacy, p, outOfMemory)
                             : ReadStopFile(PositionStopFile(p), tradeDate, outOfMemory);
    }
    if (!legacy.empty()) DeleteFileA(legacy.c_str());
    // Saving here brings the files in line with the loaded lists: older forms become version 2,
    // and expired, unusable and cut entries are left out. A shared list passes through once per
    // record, the later passes finding nothing more to change.
    for (int32_t i = 0; i < PositionCount(); ++i) {
        SortPositionStops(items[i]);
        FitPositionStops(items[i]);
        SavePositionStops(&items[i], false);
    }
    LogStopOrders();
    return outOfMemory;
}

void LogStopOrders()
{
    for (int32_t i = 0; i < PositionCount(); ++i) {
        const InvestorPosition_Lite& p = PositionItems()[i];
        if (!p.stops || p.stops->entries.empty()) continue;
        // A split position's two parts share one list: list it once.
        if (p.stops->refCount == 2 && p.part != 2) continue;
        for (const StopOrder& e : p.stops->entries) {
            char text[256];
            std::snprintf(text, sizeof text, "%.31s|%c|%c|%i|%.3f|%.3f|%.3f|%.3f|%i", p.code, p.direction, p.hedge,
                          e.Volume, e.StopPrice, e.FloatStop, e.ProfitPrice, e.FloatBase, e.ValidDate);
            WriteAccountTradeLog(3006, text);
        }
    }
    // Closes the listing, and is written even when no position has stops.
    WriteAccountTradeLog(3006, "");
}

namespace {

AutoStopEntry NoEntry() { return AutoStopEntry(); }

// The functions are matched to the members of StopListPort by position, so their order here must
// follow the struct's.
const StopListPort kStopListPort = {
    [](StopOrderPointer* stops) {
        if (!stops || !stops->Release()) return false;
        delete stops;
        return true;
    },
    [](StopOrderPointer* stops) { return stops ? stops->AddRef() : nullptr; },
    [](const InvestorPosition_Lite& p) { return CountPositionStops(p); },
    [](InvestorPosition_Lite& p) { SortPositionStops(p); },
    [](InvestorPosition_Lite& p) { return FitPositionStops(p); },
    [](InvestorPosition_Lite& p, const AutoStopEntry& e) {
        return AddPositionStop(p, e.volume, e.stop, e.floatStep, e.profit, e.floatBase, e.dayOnly);
    },
    [](InvestorPosition_Lite* p, bool log) { return SavePositionStops(p, log); },
    [](int32_t tradeDate) { return LoadPositionStops(tradeDate); },
    []() -> InvestorPosition_Lite* { return OpenStopOrderDialog ? OpenStopOrderDialog->editedPosition : nullptr; },
    [](InvestorPosition_Lite* p) {
        if (OpenStopOrderDialog) OpenStopOrderDialog->editedPosition = p;
    },
    [](InvestorPosition_Lite* p, const AutoStopEntry* e) {
        if (!OpenStopOrderDialog) return;
        StopOrder entry{};
        const AutoStopEntry given = e ? *e : NoEntry();
        entry.Volume = given.volume;
        entry.StopPrice = given.stop;
        entry.FloatStop = given.floatStep;
        entry.ProfitPrice = given.profit;
        entry.FloatBase = given.floatBase;
        // Carries the day-only flag as given, unlike AddStop, which turns it into a trade date.
        entry.ValidDate = given.dayOnly;
        OpenStopOrderDialog->SyncWithPosition(p, e ? &entry : nullptr);
    },
    [](const InvestorPosition_Lite& p, double& stop, int32_t& stopVolume, double& profit, int32_t& profitVolume) {
        GetPositionStopSummary(p, stop, stopVolume, profit, profitVolume);
    },
};

}  // namespace

// The table has static storage, so its address stays valid for as long as the program runs.
void InstallStopLists() { InstallStopListPort(&kStopListPort); }
