// The byte records of the order, trade and position book and of the bank
// pages, as the trading library hands them over and as the book keeps them.
// The trading library's own build includes this header too, so both sides
// agree on every offset: texts are zero-terminated GBK in fixed fields, flags
// single ASCII characters, doubles 8-byte IEEE, integers 32-bit little-endian.
// Only what the book keeps in memory may differ from a wire layout: the
// position's stop list is a pointer, as wide as the machine's.
#pragma once
#include <cstddef>
#include <cstdint>

struct StopOrderPointer;

#pragma pack(push, 1)

// The instrument handle as records store it (see STKPTR): market 255, type
// 255, index 65535 name no instrument.
struct StockHandle {
    uint8_t market = 255;
    uint8_t type = 255;
    uint16_t index = 65535;
};

// The order record. The library's order record (events 13 and 21) has the
// same offsets for every field; the book never reads past byte 239.
struct CVemoOrderField {
    char exchange[8];
    char code[32];
    char kept40[8];     // the library's own, copied and not interpreted
    char kept48[16];    // the same
    char remark[64];    // remark or status message
    char ref[13];       // order reference: the order's key
    char direction;     // '0' buy, '1' sell
    char offset;        // '0' open, '1' close, '2' forced, '3' close today, '4' close yesterday
    char hedge;         // '2' arbitrage, '3' hedging, else speculation
    char sysId[21];     // exchange order number
    char request;       // '0' insert submitted .. '6' modify refused
    char status;        // '0' all traded .. '5' cancelled, 'p' kept by the program
    char priceType;     // '1' any price, '2' limit, '3' best price
    double price;
    int32_t volume;
    int32_t traded;
    int32_t left;       // the library's: left after the fill it reports; the book's: 0
    int32_t queuedTick; // the book's: tick when first seen queued and untraded
    int32_t kept192;    // the library's own, copied and not interpreted
    char insertTime[9];
    char cancelTime[9];
    char tradeId[21];   // trade id of the last fill
    char pad[5];
};
using TradeLibraryOrderRecord = CVemoOrderField;

// The library's trade record (events 12 and 22); the book reads 117 bytes.
struct TradeLibraryTradeRecord {
    char code[32];
    char ref[13];
    char tradeId[21];
    char direction;
    char sysId[21];
    char offset;
    char hedge;
    char unread90[6];
    double price;
    int32_t volume;
    char time[9];
};

// The book's trade record.
struct Trade_Lite {
    char code[32];
    char direction;
    char offset;
    char hedge;
    char ref[13];
    char sysId[21];
    char tradeId[21];
    char time[9];
    double price;
    int32_t volume;
};

// One position line of the book.
struct InvestorPosition_Lite {
    char code[32];            // byte 31 always 0
    char direction;           // '2' long, '3' short
    char hedge;
    char part;                // 0 whole, 1 yesterday's part, 2 today's part
    char wantRefresh;         // 1 while a refresh through QuerySinglePosition is wanted
    int32_t volume;
    int32_t frozen;           // held by working close orders
    int32_t stopOrdered;      // ordered to close by the stop engine, not yet in the book
    double openPrice;         // average open price
    double holdPrice;         // average holding price
    double openPriceBefore;   // the same of the part held before today's trades
    double holdPriceBefore;
    StopOrderPointer* stops;  // in memory only
    StockHandle stock;
};

// The library's position record (events 11 and 16).
struct TradeLibraryPositionRecord {
    char code[32];
    char direction;  // '2' long, '3' short
    char hedge;
    char kind;       // 1: A and B are open and holding cost totals; 2: B is the profit at price
    char unread35;
    int32_t volume;
    double amountA;
    double amountB;
    double price;
};

// One tradeable instrument as the library reports it (event 8).
struct CVemoInstrumentField {
    char code[32];
    char exchange[8];
    char unread40[32];
    int32_t multiple;  // units per lot
    int32_t unread76;
    double tick;
    int32_t tradeable; // 0: ignored
    int32_t unread92;
};

// One tradeable contract of the contract table (Contract.dat).
struct CContractInfo {
    char code[32];
    char exchange[8];
    int32_t multiple;
    int32_t defVol;
    int32_t defCloseVol;
    int32_t defHedge;
    double tick;
    int32_t buyStopLoss, sellStopLoss;
    int32_t buyTakeProfit, sellTakeProfit;
    int32_t buyTrailStep, sellTrailStep;
    StockHandle stock;
    int32_t reserved;
};

// One bank of the bank-futures transfer page.
struct CVemoTransferBankField {
    char bank[4];
    char branch[5];
    char name[48];
    char account[32];  // a single 'X' while the account answer is awaited
};

// One bank transfer record; all texts.
struct CVemoTransferDetailField {
    char serial[16];
    char direction[8];
    char kind[8];
    char amount[32];
    char payment[8];
    char status[8];
    char applicant[32];
    char time[20];
    char remark[32];
};

// One product group of the contract table: indices into the sorted table, inclusive.
struct ContractNameList {
    char label[32];
    int32_t first;
    int32_t last;
};

// One short name the user types for a contract.
struct ShortContractName {
    char shortName[8];
    char code[32];
};

// One order shortcut of the quick-hand panel (OptionShortcut.dat).
struct OptionShortcut {
    uint8_t slot;
    char key;
    char pad[2];
    int32_t number;
};

#pragma pack(pop)

static_assert(sizeof(StockHandle) == 4);
static_assert(sizeof(CVemoOrderField) == 240);
static_assert(offsetof(CVemoOrderField, ref) == 128 && offsetof(CVemoOrderField, sysId) == 144 &&
              offsetof(CVemoOrderField, request) == 165 && offsetof(CVemoOrderField, price) == 168 &&
              offsetof(CVemoOrderField, left) == 184 && offsetof(CVemoOrderField, kept192) == 192 &&
              offsetof(CVemoOrderField, insertTime) == 196 && offsetof(CVemoOrderField, tradeId) == 214);
static_assert(sizeof(TradeLibraryTradeRecord) == 117);
static_assert(offsetof(TradeLibraryTradeRecord, sysId) == 67 && offsetof(TradeLibraryTradeRecord, price) == 96 &&
              offsetof(TradeLibraryTradeRecord, time) == 108);
static_assert(offsetof(InvestorPosition_Lite, openPrice) == 48 && offsetof(InvestorPosition_Lite, stops) == 80);
static_assert(sizeof(TradeLibraryPositionRecord) == 64);
static_assert(sizeof(CVemoInstrumentField) == 96 && offsetof(CVemoInstrumentField, tick) == 80);
static_assert(sizeof(CContractInfo) == 96 && offsetof(CContractInfo, stock) == 88);
static_assert(sizeof(CVemoTransferBankField) == 89);
static_assert(sizeof(CVemoTransferDetailField) == 164);
static_assert(sizeof(OptionShortcut) == 8);
