// The quote server's records: each frame body of the quote connection is a
// run of small records that update the market tables in place, note each
// changed instrument in the change ring and tell the main window at once.
#pragma once
#include "marketdata/stkptr.h"

#include <cstdint>

// One entry of the change ring: the instrument and what changed.
struct CHANGEENTRY {
    STKPTR stock;
    uint32_t flags;
};
constexpr int kChangeRingSize = 1024;
CHANGEENTRY* ChangeRing();
int ChangeRingIndex();

// Record types.
enum QuoteRecordType : uint8_t {
    kRecDepth1 = 1, kRecDepth5 = 2, kRecDepth10 = 3, kRecDepth3 = 4, kRecExtended1 = 5, kRecExtended5 = 6,
    kRecIndex = 10, kRecInfo = 11, kRecOptionFields = 12, kRecMessages = 30, kRecMarketTime = 31,
    kRecMarketState = 32, kRecNotice = 40,
};
constexpr uint8_t kFrameQuoteRecords = 8;
constexpr uint8_t kFrameQuoteRecords2 = 'd';
constexpr uint8_t kFrameKicked = '4';
constexpr int kKickedNoticeSize = 148;
constexpr uint16_t kNoticeRestart = 12230;

// Change flags.
enum : uint32_t {
    kChgLast = 0x1, kChgLastVolume = 0x2, kChgBid1 = 0x8, kChgAsk1 = 0x10, kChgBidVol1 = 0x20, kChgAskVol1 = 0x40,
    kChgVolume = 0x80, kChgTick = 0x100, kChgBuy = 0x200, kChgSell = 0x400, kChgSettle = 0x800,
    kChgBidDeep = 0x1000, kChgAskDeep = 0x2000, kChgBidVolDeep = 0x4000, kChgAskVolDeep = 0x8000,
    kChgOption = 0x10000,
};

// What the dispatch needs to know of its connection.
struct QuoteRecordContext {
    char traceCode[21] = {};  // Setting.ini [Log] Code
    int16_t testMarket = 7000;
    char testCode[21] = "GOTZ";
    // Asks the information server for waiting messages (null: nobody to ask).
    void (*requestRealtimeMessages)() = nullptr;
};

// Handles one frame body of the given frame type: its length, or -1 after a
// kicked notice for our session (the connection must end).
int DispatchQuoteBody(const QuoteRecordContext& context, const uint8_t* body, int length, uint8_t frameType);

// Whether the command line holds "/latency" (looked up once).
bool LatencyTestOn();
void ResetLatencyTestSwitch();
