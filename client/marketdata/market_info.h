// Market descriptions ("..\cfg\mkinfo.cfg"), the process-wide description
// table and market table, the list of markets whose instruments carry
// trading-code aliases, and the small lookups between market index, key,
// code and type code.
#pragma once
#include <cstddef>
#include <cstdint>

class TMarketData;

constexpr int MARKET_ROOM = 128;
constexpr int MARKET_TYPE_ROOM = 32;
constexpr int MARKET_SESSION_ROOM = 4;

#pragma pack(push, 1)
// One instrument type (category) of a market, as stored in the file.
struct MKTTYPE {
    uint8_t kind;  // type kind code (10 index, 100-102 futures, 110-112 options, ...)
    char text[21];
    char code[9];  // key of FindStockTypeByCode
    uint8_t sessionCount;
    uint16_t sessionStart[MARKET_SESSION_ROOM];  // HHMM in the file, minute of day once loaded
    uint16_t sessionEnd[MARKET_SESSION_ROOM];    // exclusive
    uint8_t unused;
    uint16_t elapsedMinutes;  // trading minutes up to the market's current minute
    uint16_t minutesPerDay;
};

// One market description.
struct MKTINFO {
    uint16_t key;  // the number by which servers and settings name the market
    uint8_t kind;  // 0-6
    char name[21];
    char code[9];  // folder name under the data folder
    int16_t timeZone;  // whole hours
    uint16_t capacity;  // instruments the market's arrays hold
    uint16_t typeCount;
    uint16_t open;   // HHMM in the file, minute of day once loaded
    uint16_t close;  // 1440 or more: a night session runs past midnight
    MKTTYPE types[MARKET_TYPE_ROOM];
    char ext[4];  // extension of the market's data files

    bool HasNightSession() const { return close >= 1440; }
};
#pragma pack(pop)

static_assert(sizeof(MKTTYPE) == 53);
static_assert(offsetof(MKTTYPE, code) == 22);
static_assert(offsetof(MKTTYPE, sessionCount) == 31);
static_assert(offsetof(MKTTYPE, sessionStart) == 32);
static_assert(offsetof(MKTTYPE, sessionEnd) == 40);
static_assert(offsetof(MKTTYPE, elapsedMinutes) == 49);
static_assert(offsetof(MKTTYPE, minutesPerDay) == 51);
static_assert(sizeof(MKTINFO) == 1743);
static_assert(offsetof(MKTINFO, kind) == 2);
static_assert(offsetof(MKTINFO, name) == 3);
static_assert(offsetof(MKTINFO, code) == 24);
static_assert(offsetof(MKTINFO, timeZone) == 33);
static_assert(offsetof(MKTINFO, capacity) == 35);
static_assert(offsetof(MKTINFO, typeCount) == 37);
static_assert(offsetof(MKTINFO, open) == 39);
static_assert(offsetof(MKTINFO, close) == 41);
static_assert(offsetof(MKTINFO, types) == 43);
static_assert(offsetof(MKTINFO, ext) == 1739);

// The description file: an 8-byte version stamp, a u16 market count and 128
// description slots.
constexpr int MKINFO_FILE_SIZE = 8 + 2 + MARKET_ROOM * int(sizeof(MKTINFO));
static_assert(MKINFO_FILE_SIZE == 223114);
extern const char* const MarketInfoFilePath;  // "..\cfg\mkinfo.cfg"

extern MKTINFO MarketInfoTable[MARKET_ROOM];
extern uint8_t MarketCount;
extern TMarketData* MarketTable[MARKET_ROOM];

struct ContractMapList {
    uint32_t markets[MARKET_ROOM];
    uint32_t count;
};
extern ContractMapList ContractMapMarkets;

// True when text may stand as one component of a file path: no separator,
// no "..", no colon and no leading dot. Market codes, their file extensions
// and instrument codes become parts of the paths of the data folder.
bool IsSafePathCode(const char* text, size_t size);
// The strict test for a code the server hands us before it names a cached
// file that will be deleted or rewritten: non-empty, only letters, digits,
// '.', '_' and '-', never "..", so the file stays in its data folder.
bool IsServerFileCode(const char* text, size_t size);

uint16_t HhmmToMinutes(uint16_t hhmm);

// Reads the description file into MarketInfoTable and MarketCount. Counts
// are clamped to the room of the records; a description whose code or file
// extension is not a safe path part is skipped (the later ones move up).
// False when the file cannot be opened.
bool LoadMarketInfoFile();
// The same from the file's bytes (a short input reads as zero-filled).
void DecodeMarketInfo(const uint8_t* data, size_t size);
// Deletes every market object and clears the market table, the descriptions
// and the count.
void DeleteAllMarkets();

TMarketData* GetMarket(uint8_t marketIndex);
uint16_t GetMarketKey(uint8_t marketIndex);
uint8_t FindMarketIndex(int16_t key);
TMarketData* FindMarketByKey(int16_t key);
TMarketData* FindMarketByCode(const char* code);
int FindStockTypeByCode(uint8_t marketIndex, const char* code);

void ResetContractMapMarkets();
void AddContractMapMarket(uint32_t marketIndex);
uint32_t GetContractMapMarketCount();
uint32_t GetContractMapMarket(uint32_t position);
bool IsContractMapMarket(uint32_t marketIndex);
void LoadContractMapPriority();
