// The per-instrument files of a market's data folder: today's ticks
// ("tick\<code>.tk1"), the latest ticks ("tick\<code>.nt2"), today's trend
// ("trend\<code>.tr4"), the history trend of past days ("htrend\<code>.ot4"
// and the downloaded days "htrend\<code><packtime>.ot4") and bars of four
// periods ("min1", "min5", "min60", "day"). Their records are the records of
// the files, so every layout is fixed to the byte.
//
// Readers treat a missing file as no data and refuse a short or damaged one;
// the only changes they make are the ones the files' freshness rules call
// for (a tick or trend file of another day is deleted; a history trend file
// is cut at the first day that cannot be read, or emptied when its head does
// not fit the instrument's type).
#pragma once
#include "date_time.h"
#include "market_data.h"
#include "stkptr.h"

#include <cstddef>
#include <cstdint>
#include <string>

#pragma pack(push, 1)
// The 28-byte head of the tick files.
struct TICKFILEHEAD {
    DATETIME started;  // the market clock when the file was started
    int32_t serverCount;  // tk1: the ticks the server holds for the day; nt2: not used
};

struct TICKREC {
    PACKSECTIME time;
    uint8_t side;  // 1 buy-initiated, 2 sell-initiated, other values neutral
    int32_t price;  // 0 in a file: unchanged from the previous tick
    double volume;  // files: the day's cumulative volume; series: the tick's volume
    uint32_t openInterest;
};

struct TRENDHEAD {
    DATETIME date;
    uint8_t form;  // form of the points as the server sent them
    int32_t prevClose;
    int32_t prevSettle;
    uint32_t prevOpenInterest;
    float sellVolume;
    float buyVolume;
    uint32_t averageBase;  // volume base of the average price in average mode 0
};

// One minute of today's trend.
struct TRENDDATA {
    int32_t price;
    double volume;  // cumulative
    uint32_t openInterest;
    double amount;  // cumulative
    int32_t open;
    int32_t high;
    int32_t low;
    float volumeRest;  // cumulative volume minus volumePart
    float volumePart;
    int16_t counter44;
    int16_t counter46;
    int32_t counter48;
    int32_t average;
};

// One minute of a past day in the history trend files.
struct HTRENDPOINT {
    int32_t price;
    int32_t price2;  // carried with the price
    int32_t average;
    double volume;
    double amount;
    uint32_t openInterest;
    int16_t carried32;
    int16_t carried34;
    uint8_t cleared36[16];  // cleared together with the volumes
};

struct BARDATA {
    PACKTIME time;  // minute bars: end of the last minute; day bars: the date
    int32_t close;
    int32_t open;
    int32_t high;
    int32_t low;
    double volume;
    uint32_t openInterest;
    float amount;
    int32_t settlement;  // settlement or average price
    float serverValue;
    float volumeRest;
};
#pragma pack(pop)

static_assert(sizeof(TICKFILEHEAD) == 28);
static_assert(offsetof(TICKFILEHEAD, serverCount) == 24);
static_assert(sizeof(TICKREC) == 21);
static_assert(offsetof(TICKREC, side) == 4 && offsetof(TICKREC, price) == 5 && offsetof(TICKREC, volume) == 9 &&
              offsetof(TICKREC, openInterest) == 17);
static_assert(sizeof(TRENDHEAD) == 49);
static_assert(offsetof(TRENDHEAD, form) == 24 && offsetof(TRENDHEAD, prevClose) == 25 &&
              offsetof(TRENDHEAD, prevSettle) == 29 && offsetof(TRENDHEAD, prevOpenInterest) == 33 &&
              offsetof(TRENDHEAD, sellVolume) == 37 && offsetof(TRENDHEAD, buyVolume) == 41 &&
              offsetof(TRENDHEAD, averageBase) == 45);
static_assert(sizeof(TRENDDATA) == 56);
static_assert(offsetof(TRENDDATA, volume) == 4 && offsetof(TRENDDATA, openInterest) == 12 &&
              offsetof(TRENDDATA, amount) == 16 && offsetof(TRENDDATA, open) == 24 && offsetof(TRENDDATA, high) == 28 &&
              offsetof(TRENDDATA, low) == 32 && offsetof(TRENDDATA, volumeRest) == 36 &&
              offsetof(TRENDDATA, volumePart) == 40 && offsetof(TRENDDATA, counter44) == 44 &&
              offsetof(TRENDDATA, counter46) == 46 && offsetof(TRENDDATA, counter48) == 48 &&
              offsetof(TRENDDATA, average) == 52);
static_assert(sizeof(HTRENDPOINT) == 52);
static_assert(offsetof(HTRENDPOINT, price2) == 4 && offsetof(HTRENDPOINT, average) == 8 &&
              offsetof(HTRENDPOINT, volume) == 12 && offsetof(HTRENDPOINT, amount) == 20 &&
              offsetof(HTRENDPOINT, openInterest) == 28 && offsetof(HTRENDPOINT, carried32) == 32 &&
              offsetof(HTRENDPOINT, carried34) == 34 && offsetof(HTRENDPOINT, cleared36) == 36);
static_assert(sizeof(BARDATA) == 48);
static_assert(offsetof(BARDATA, close) == 4 && offsetof(BARDATA, open) == 8 && offsetof(BARDATA, high) == 12 &&
              offsetof(BARDATA, low) == 16 && offsetof(BARDATA, volume) == 20 && offsetof(BARDATA, openInterest) == 28 &&
              offsetof(BARDATA, amount) == 32 && offsetof(BARDATA, settlement) == 36 &&
              offsetof(BARDATA, serverValue) == 40 && offsetof(BARDATA, volumeRest) == 44);

// The fixed one-day buffers of the series: one day of one-minute bars and one
// day of trend points. Counts computed from a market's sessions (which the
// server describes) are held to them.
constexpr int32_t BAR_DAY_ROOM = 1444;
constexpr int32_t TREND_DAY_ROOM = 1505;

// Bar file codes of ReadBarFile.
constexpr int32_t BAR_FILE_MIN1 = 1;
constexpr int32_t BAR_FILE_MIN5 = 4;
constexpr int32_t BAR_FILE_MIN60 = 7;
constexpr int32_t BAR_FILE_DAY = 8;

// Paths of an instrument's files; empty when the code is not a safe path
// part (so no path is ever built from it).
std::string TickFilePath(const TMarketData& market, const char* code, bool recent);
std::string TrendFilePath(const TMarketData& market, const char* code);
std::string HistoryTrendFilePath(const TMarketData& market, const char* code);
std::string HistoryTrendDayFilePath(const TMarketData& market, const char* code, PACKTIME day);
std::string BarFilePath(const TMarketData& market, const char* code, int32_t fileCode);

// Points per day of an instrument type in the history trend files: the
// type's minutes per day + 1, held to TREND_DAY_ROOM.
int32_t HistoryTrendPointsPerDay(const TMarketData& market, uint8_t type);

// Today's ticks, the latest ticks and today's trend of an instrument, with a
// download request when the file holds nothing (requester 0: never ask).
// The buffer is grown with MemAlloc when it holds fewer than the file's
// records. False for a handle without an instrument or a failed allocation.
bool LoadTodayTicks(TICKREC** buffer, const STKPTR& stock, int32_t& count, uint32_t requester);
bool LoadRecentTicks(TICKREC** buffer, const STKPTR& stock, int32_t& count, uint32_t requester);
bool LoadTrendFile(TRENDDATA** buffer, const STKPTR& stock, int32_t& count, TRENDHEAD* header, uint32_t requester);

// Finds a day in the instrument's history trend file. points (null: none
// read) holds room for capacity points: the day's first
// min(HistoryTrendPointsPerDay, capacity) points are read and count receives
// that number; basePrice the day's previous settlement (settlement-priced
// instruments) or previous close.
bool ReadHistoryTrendDay(uint8_t marketIndex, uint16_t stockIndex, const DATETIME& date, HTRENDPOINT* points,
                         int32_t capacity, int32_t& count, int32_t& basePrice, TRENDHEAD* header);
// The same on a handle; a day that is not in the file is asked for when a
// requester is given.
bool LoadHistoryTrend(const STKPTR& stock, const DATETIME& date, HTRENDPOINT* points, int32_t capacity,
                      int32_t& count, int32_t& basePrice, TRENDHEAD* header, uint32_t requester);
// Merges the downloaded day file of the date into the history trend file.
bool MergeHistoryTrendDay(const STKPTR& stock, const DATETIME& date);

// Today's date: the tr4 header; another date: that day's history header.
bool GetTrendHeader(uint8_t marketIndex, const char* code, const DATETIME& date, TRENDHEAD* header);
// The day bar of the date and the bar before it (out[0] before, out[1] the bar).
bool FindDayBar(uint8_t marketIndex, const char* code, PACKTIME date, BARDATA out[2]);
// Reads the trailing bars of a bar file; see the bar file codes. A given
// buffer is never grown: the bars read are held to its room less one day.
bool ReadBarFile(uint8_t marketIndex, BARDATA** buffer, const char* code, int32_t& count, int32_t fileCode,
                 int32_t limit);

// Test seam: the reads of the history trend file go through this function
// (null restores FileRead), so a test can make one fail.
using MarketFileReader = uint32_t (*)(int32_t handle, void* buffer, uint32_t size, uint32_t count);
void SetHistoryTrendReader(MarketFileReader reader);
