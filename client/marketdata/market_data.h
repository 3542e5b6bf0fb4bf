// The in-memory table of one market: its own copy of the description, the
// instrument records of its name table, trading-code aliases, one live quote
// per instrument, finance records of the two stock exchanges, the bond
// arrays, tick snapshots, and the market's clock, trading day and status.
// The quote and name-table records are also the records of the market's
// files under the data folder, so their layouts are fixed to the byte.
#pragma once
#include "code_index.h"
#include "foundation/stkinfo.h"
#include "date_time.h"
#include "market_info.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct STKPTR;
struct TICKREC;
struct TRENDDATA;
struct TRENDHEAD;

#pragma pack(push, 1)

struct STKLEVEL {
    int32_t price;
    uint32_t volume;
};

// The live quote of one instrument; also the record of the quote file.
struct STKREAL {
    int32_t prevClose;
    int32_t prevSettle;
    int32_t prevOpenInterest;
    int32_t open;
    int32_t field16;
    int32_t settlement;  // settlement or day average (markets of kind 1 and 5)
    uint8_t field24[8];
    int16_t counters[3];
    int32_t high;
    int32_t low;
    int32_t last;
    double volume;
    uint32_t openInterest;  // kept when quotes are cleared in markets of kind 1 and 5
    double amount;
    float lastVolume;
    uint8_t field74[4];
    uint8_t time[3];  // second 6 bits, minute 6 bits, hour 6 bits, upper 6 bits kept
    uint8_t field81;
    STKLEVEL bids[10];
    STKLEVEL asks[10];
    int32_t settleShown;  // shown when settlement is 0 (markets of kind 1 and 5)
    uint8_t field246[8];
};

// Finance record of an instrument of the stock exchanges (keys 1000, 1001).
struct STKFINANCE {
    float netAssets;
    float earningsPerShare;
    float forecastEarnings;
    float netProfit;
    float totalShares;
    float circulatingShares;
    float totalAssets;
    float totalLiabilities;
    float indexWeight;  // fraction (percent / 100)
};

// The recent prices of an instrument, newest first; never saved.
struct TICKSNAPSHOT {
    int32_t last[5];
    int32_t bid[5];
    int32_t ask[5];
};
#pragma pack(pop)

static_assert(sizeof(STKLEVEL) == 8);
static_assert(sizeof(STKREAL) == 254);
static_assert(offsetof(STKREAL, prevOpenInterest) == 8);
static_assert(offsetof(STKREAL, settlement) == 20);
static_assert(offsetof(STKREAL, counters) == 32);
static_assert(offsetof(STKREAL, high) == 38);
static_assert(offsetof(STKREAL, low) == 42);
static_assert(offsetof(STKREAL, last) == 46);
static_assert(offsetof(STKREAL, volume) == 50);
static_assert(offsetof(STKREAL, openInterest) == 58);
static_assert(offsetof(STKREAL, amount) == 62);
static_assert(offsetof(STKREAL, lastVolume) == 70);
static_assert(offsetof(STKREAL, time) == 78);
static_assert(offsetof(STKREAL, bids) == 82);
static_assert(offsetof(STKREAL, asks) == 162);
static_assert(offsetof(STKREAL, settleShown) == 242);
static_assert(sizeof(STKFINANCE) == 36);
static_assert(offsetof(STKFINANCE, indexWeight) == 32);
static_assert(sizeof(TICKSNAPSHOT) == 60);

constexpr int STOCK_ALIAS_SIZE = 21;
constexpr int BOND_RECORD_SIZE = 173;
constexpr int BOND_VALUE_RECORD_SIZE = 59;
constexpr int32_t MARKET_ERROR_NO_MEMORY = 3001;

class TMarketData {
public:
    TMarketData(uint8_t marketIndex, const MKTINFO& description);
    ~TMarketData();
    TMarketData(const TMarketData&) = delete;
    TMarketData& operator=(const TMarketData&) = delete;

    bool Load(bool withNames, bool downloadEachTime);
    void LoadNameTable();
    bool DownloadNameTable();
    void ClearRealData(bool withTrend);
    void ClearRealDataAndTrend() { ClearRealData(true); }
    // Deletes the market's tick folder and, when asked, its trend folder.
    void DeleteTickFolders(bool withTrend);

    // Today's tick, latest-tick and trend files of an instrument (by index).
    // A check deletes the file when it was started on another date than the
    // market clock's, or before the open while the market is open or
    // initial. Counts follow the file size (0 for a missing file); a read
    // takes at most count records and sets count to those read.
    void CheckTickFile(uint16_t stockIndex);
    void CheckRecentTickFile(uint16_t stockIndex);
    void CheckTrendFile(uint16_t stockIndex);
    int32_t GetTickFileCount(uint16_t stockIndex);
    int32_t GetRecentTickFileCount(uint16_t stockIndex);
    int32_t GetTrendFileCount(uint16_t stockIndex);
    bool ReadTickFile(TICKREC* buffer, uint16_t stockIndex, int32_t& count);
    bool ReadRecentTickFile(TICKREC* buffer, uint16_t stockIndex, int32_t& count);
    // Points into buffer (null: none) and the header (null: not copied).
    bool ReadTrendFile(TRENDDATA* buffer, uint16_t stockIndex, int32_t& count, TRENDHEAD* header);

    // Every handle copy asks this (STKPTR looks its type up again): inline.
    uint8_t GetStockTypeIndex(uint16_t stockIndex) const
    {
        return stocks ? stocks[stockIndex].type : uint8_t(info.typeCount - 1);
    }
    const MKTTYPE* GetStockType(const STKINFO* stock) const;
    int32_t FindStockIndexByCode(const char* code);
    // Whoever writes the instrument records or the count in place (the
    // code-table download) calls this, so code lookups see the new table.
    void NameTableChanged() { codeIndexStale = true; }
    uint32_t GetAvgSet() const { return avgSet; }

    // Sum over the type's sessions of end - start (16-bit arithmetic).
    uint16_t GetMinutesPerDay(uint8_t type) const;
    bool HasNightSession() const { return info.HasNightSession(); }

    // The market clock, in the market's own local time (night hours 24-47
    // on the date the session opened), and the trading minutes of each type.
    void InitMarketClock();
    void SetMarketTime(const DATETIME& serverTime);
    // Moves the clock on while the market is open; hhmmss 0: by the tick
    // counter since the last server time.
    void TickClock(uint32_t hhmmss);
    bool UpdateTradingDay();
    void UpdateElapsedMinutes();
    uint16_t MinuteToIndex(uint16_t minute, uint8_t type) const;
    uint16_t IndexToMinute(uint16_t index, uint8_t type) const;
    bool IsInMarketHours(uint16_t minute) const { return info.open <= minute && minute < info.close; }
    bool IsOpenNow() const;
    bool IsTypeInSession(uint8_t type) const;
    bool IsTradingNow() const;
    bool IsBeforeFirstSession(uint8_t type) const;
    bool IsTradingDay(const DATETIME& date) const;
    // Trading dates: of the clock, of the stored trading day, of any time.
    DATETIME GetTradeDate() const { return ToTradeDate(marketClock); }
    DATETIME GetTradingDayDate() const { return ToTradeDate(tradingDay); }
    DATETIME ToTradeDate(const DATETIME& d) const;
    int32_t GetFridayNightLimit() const;
    bool IsWeekendNightTime(const DATETIME& d) const;

    bool IsStockExchange() const { return marketKey == 1000 || marketKey == 1001; }
    bool IsIndexType(uint8_t t) const;
    bool IsOptionType(uint8_t t) const;
    bool IsType211(uint8_t t) const;
    bool IsPriceTickType(uint8_t t) const;
    bool IsTradableType(uint8_t t) const;
    bool IsBondType(uint8_t t) const;
    bool HasBondTypes() const;
    bool IsOpenOrInitial() const { return status == 2 || status == 0; }
    bool IsOpen() const { return status == 2; }
    bool IsInitial() const { return status == 0; }
    // Type kind code of a type index; 0 for an index outside the table.
    uint8_t TypeKind(uint8_t t) const { return t < info.typeCount ? info.types[t].kind : 0; }

    // Paths of the market's files: "..\data\<code>\<name>.<ext>" and the
    // market's folder "..\data\<code>".
    std::string DataFilePath(const char* name) const;
    std::string DataFolder() const;

    uint8_t marketIndex;
    int16_t marketKey;
    uint16_t capacity;
    MKTINFO info;
    int32_t errorCode = 0;
    uint16_t stockCount = 0;
    DATETIME marketClock{};
    DATETIME tradingDay{};
    uint16_t currentMinute = 0;
    uint16_t longestDay = 0;
    STKINFO* stocks = nullptr;
    char (*aliases)[STOCK_ALIAS_SIZE] = nullptr;
    STKREAL* reals = nullptr;
    STKFINANCE* finance = nullptr;
    uint8_t* bonds = nullptr;       // capacity x 173 bytes
    uint8_t* bondValues = nullptr;  // capacity x 59 bytes
    TICKSNAPSHOT* snapshots = nullptr;
    uint8_t status = 0;
    int32_t newDay = 0;
    int32_t nameTableStale = 1;
    uint32_t avgSet = 0;
    DATETIME lastServerTime{};
    uint32_t lastServerTick = 0;

private:
    void FreeArrays();
    // Every record ends its texts within their fields, has no trailing
    // blanks, knows its market and position, and has a code that is a safe
    // path part; the count stays within the capacity.
    void SanitizeStocks();
    // The checked path of an instrument's day file; empty when there is none.
    std::string DayFilePath(uint16_t stockIndex, int kind) const;
    void CheckDayFile(uint16_t stockIndex, int kind);
    int32_t DayFileCount(uint16_t stockIndex, int kind);
    bool ReadTicks(TICKREC* buffer, uint16_t stockIndex, int32_t& count, bool recent);
    template <typename T>
    bool ReadRecords(const char* name, T* records);
    template <typename T>
    void WriteRecords(const char* name, const T* records, uint32_t count) const;

    CodeIndex codeIndex;
    bool codeIndexStale = true;
};

// The calendar date of the night session that opens a trading date.
DATETIME ToCalendarDate(uint8_t marketIndex, const DATETIME& tradeDate);

// Reference price of an instrument: previous settlement for a
// settlement-priced instrument, else previous close; the other one when that
// is 0. Null record or handle without a record: 0.
bool IsSettlementPriced(const STKINFO* stock);
int32_t GetBasePrice(const STKINFO* stock);
int32_t GetBasePriceOfStock(const STKPTR& stock);
