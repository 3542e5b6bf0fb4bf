// The stop entries of the open positions: stop-loss, floating stop and
// take-profit prices with a volume and a validity, in one list shared by
// every position record of a contract, direction and hedge flag (today's and
// yesterday's parts), kept within the position's volume and stored per
// account in one file per contract, direction and hedge flag:
//   <user folder><account>\stoporder\<code><d><h>.sto
// ("vmstop2\0" then 56-byte entries; "vmstop1\0" files of 48-byte entries
// are read too). An older single-entry form, the account's stopordr.ini, is
// converted once on loading and then deleted.
#pragma once
#include "marketdata/stkptr.h"
#include "trading/trade_records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A price counts as set above this.
constexpr double kPriceEpsilon = 0.0001;
inline bool PriceSet(double price) { return price > kPriceEpsilon; }

// One stop entry as the files store it (little-endian).
struct StopOrder {
    uint32_t Reserved;   // 0
    uint32_t SetTime;    // CTime32 value: local time of creation or of the last merge
    int32_t Volume;
    uint32_t Link;       // written 0, never read
    double StopPrice;    // stop-loss trigger
    double FloatStop;    // floating step; only with StopPrice
    double ProfitPrice;  // take-profit trigger
    double FloatBase;    // price the next floating step is measured from
    int32_t ValidDate;   // 0 permanent, else the trading day (yyyymmdd) of a day entry
    int32_t Padding;     // 0
};
static_assert(sizeof(StopOrder) == 56 && offsetof(StopOrder, StopPrice) == 16 &&
              offsetof(StopOrder, ValidDate) == 48);
// A version-1 entry is the first 48 bytes, without the validity.
constexpr size_t kStopOrderV1Size = 48;

// The last price of the stock's live quote in price units; 0 when it has
// none.
double StockLastPrice(const STKPTR& stock);

// An entry with volume and a stop-loss or take-profit price.
bool IsLiveStop(const StopOrder& entry);
// Whether an entry read from a file holds values an entry can have: a
// volume of 1 to kMostStopVolume lots, prices and the floating step finite,
// not negative and below kMostStopPrice, and a validity of 0 or a date
// yyyymmdd. The reader leaves out any other record.
constexpr int32_t kMostStopVolume = 1000000;
constexpr double kMostStopPrice = 1e9;
bool IsSaneStop(const StopOrder& entry);

// The comparison key of a price: thousandths, truncated after adding 0.01.
int64_t StopPriceKey(double price);

// One stop list, reference-counted by the position records sharing it.
// Entries stand in list order: the engine tests them from the head.
struct StopOrderPointer {
    // Count 1; a copy of the source's live entries (empty for null).
    explicit StopOrderPointer(const StopOrderPointer* source = nullptr);
    // Replaces the entries with a copy of the source's live entries.
    void Assign(const StopOrderPointer* source);
    StopOrderPointer* AddRef();
    // Drops a reference; true when none is left (entries freed; the caller
    // deletes the holder).
    bool Release();
    // Merges the volume into the first equal entry of the same kind (day or
    // permanent) that stays within 100 lots, else appends a new entry. A
    // floating step needs a stop price and a floating base (the stock's last
    // price when none is given); without them it is dropped. False only when
    // memory ran out (nothing changed then).
    bool AddStop(const STKPTR& stock, int32_t volume, double stop, double floatStep, double profit,
                 double floatBase, int32_t dayOnly);
    // Removes the entries that are not live, except the one at keep (its
    // index before the call; -1 keeps none).
    void RemoveEmpty(int32_t keep);
    // The entry the market reaches first at the head: stops before
    // profit-only entries; a long position's highest stop and lowest profit
    // first, other directions the other way. Equal entries keep their order.
    void Sort(char direction);
    // Cuts the stop volumes, then the profit-only volumes, to the volume of
    // the positions of that instrument, direction and hedge flag, taking
    // from the head; entries that reach 0 go. True when anything was cut.
    bool FitToPosition(const STKPTR& stock, char direction, char hedge);
    // Sums of the entries' volumes (stop set, profit set, either, all), in
    // 64 bits: entries of any volume a list holds add up without wrapping.
    int64_t GetStopVolume() const;
    int64_t GetProfitVolume() const;
    int64_t GetActiveVolume() const;
    int64_t GetTotalVolume() const;

    std::vector<StopOrder> entries;
    int32_t refCount = 1;
};

// The sort order of two entries for a position direction: < 0 when a comes first.
int CompareStopEntries(const StopOrder& a, const StopOrder& b, char direction);

// Operations on records of the global position array.
void SortPositionStops(InvestorPosition_Lite& position);
int32_t CountPositionStops(const InvestorPosition_Lite& position);
// A long position's highest stop and lowest profit (other directions the
// lowest stop and highest profit), each with the volume at exactly that
// price; all 0 without entries.
void GetPositionStopSummary(const InvestorPosition_Lite& position, double& stopPrice, int32_t& stopVolume,
                            double& profitPrice, int32_t& profitVolume);
bool FitPositionStops(InvestorPosition_Lite& position);
// The position's list; a missing one is made (empty) and shared with every
// record of the same code, direction and hedge flag. Null when memory ran out.
StopOrderPointer* EnsurePositionStops(InvestorPosition_Lite& position);
// Nothing (true) without volume or without a stop or profit price; else the
// list is made and shared when missing and the entry added. False when
// memory ran out.
bool AddPositionStop(InvestorPosition_Lite& position, int32_t volume, double stop, double floatStep, double profit,
                     double floatBase, int32_t dayOnly);
// Replaces the files of the position (of every position for null), each
// whole or not at all; true when any could not be written. With log the
// lists are then listed into the trade event log.
bool SavePositionStops(InvestorPosition_Lite* position, bool log);
// Deletes the files of contracts no longer held, rebuilds every list from
// the files (or once from stopordr.ini), dropping day entries before
// tradeDate, then sorts, fits and saves them and lists them into the log.
// True when memory ran out somewhere.
bool LoadPositionStops(int32_t tradeDate);
// Every entry as one record 3006 of the trade event log (a split position
// once, through its today's part), then one empty record.
void LogStopOrders();

// The file of a position's list, "" when the position's code is no
// tradeable contract's code or could leave the folder, or the account is no
// plain folder name.
std::string PositionStopFile(const InvestorPosition_Lite& position);

// Installs these lists as the book's stop-list port.
void InstallStopLists();
