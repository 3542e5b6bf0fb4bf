// Requests to the information server: the request record every part of the
// program fills in, and the body each request kind is sent with.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct STKMS;

// Request kinds.
enum NetRequestKind : uint8_t {
    kReqMarketInfo = 3,
    kReqMarketStates = 4,
    kReqCodeTable = 5,
    kReqBars = 8,
    kReqTrend = 9,
    kReqRecentTicks = 10,
    kReqWeights = 12,
    kReqTicks = 13,
    kReqLogin = 15,
    kReqNewestVersion = 18,
    kReqVersionText = 19,
    kReqMessages = 20,
    kReqSortData = 22,
    kReqChangePassword = 25,
    kReqConfigBlock = 26,
    kReqBlockTypes = 27,
    kReqBlockIndex = 28,
    kReqBlockFiles = 29,
    kReqHistoryTrend = 30,
    kReqNameTable = 31,
    kReqFinance = 32,
    kReqSpeedEcho = 33,
    kReqBondsInfo = 34,
    kReqBondValues = 35,
};

// Frame types of requests and replies.
constexpr uint8_t kFrameHeartbeat = 1;
constexpr uint8_t kFrameRefused = 2;  // also the server's error answer to any request
constexpr uint8_t kFrameLogin = 3;
constexpr uint8_t kFrameTrend = 10;
constexpr uint8_t kFrameRecentTicks = 11;
constexpr uint8_t kFrameBars = 12;
constexpr uint8_t kFrameFinance = 14;
constexpr uint8_t kFrameWeights = 18;
constexpr uint8_t kFrameTicks = 20;
constexpr uint8_t kFramePassword = 30;
constexpr uint8_t kFrameHistoryTrend = 31;
constexpr uint8_t kFrameNameTable = 34;
constexpr uint8_t kFrameCodeTable = '3';
constexpr uint8_t kFrameLoginTaken = '4';
constexpr uint8_t kFrameVersionText = '5';
constexpr uint8_t kFrameMarketInfo = '<';
constexpr uint8_t kFrameMarketStates = '=';
constexpr uint8_t kFrameNewestVersion = 'F';
constexpr uint8_t kFrameSortData = 'e';
constexpr uint8_t kFrameBlockFiles = 'o';
constexpr uint8_t kFrameBlockTypes = 'q';
constexpr uint8_t kFrameBlockIndex = 'r';
constexpr uint8_t kFrameMessages = 'x';
constexpr uint8_t kFrameBondsInfo = 'y';
constexpr uint8_t kFrameSpeedEcho = 'z';
constexpr uint8_t kFrameBondValues = '{';
constexpr uint8_t kFrameConfigBlock = 206;

// One request. Which fields a kind uses:
//   3  valueA, valueB: the two halves of the description file's stamp
//   5  market, stamp, stampPart, nextIndex, capacity, total
//   8  market, code, selector (bar file code 1/4/7/8), valueA start and
//      valueB end (PACKTIME, 0 open)
//   9  market, code, nextIndex (last trend point held)
//   10 market, code, valueA (ticks wanted)       12 market, code, valueA
//   13 market, code, valueA (ticks held)
//   20 subType (1 system, 2 real-time, 3 network notice), market (mode: 1 all)
//   22 selector (ranking kind), keys and capacity (the key count) for a
//      list, else capacity the block id; market and sortTag come back with
//      the reply
//   25 code (new password)
//   26 fileName (relative to "..\cfg"), valueA size, stamp date, valueB
//      bytes received (0: size and date of the local file)
//   28 selector (block type)
//   29 fileName holds valueA 7-byte entries {type, u32 file, u16 0}
//   30 market, code, valueA (PACKTIME of the day)
//   31, 32 market
//   34 selector (u8 value), valueA (u32 value)
//   35 subType (mode 1 by key, 2 by index), market (key or index)
struct NetRequest {
    uint8_t kind = 0;
    uint32_t selector = 0;
    int16_t subType = 0;
    uint16_t market = 0;
    char code[24] = {};
    uint32_t valueA = 0;
    uint32_t valueB = 0;
    uint32_t stamp = 0;
    uint16_t stampPart = 0;
    uint16_t nextIndex = 0;
    uint16_t capacity = 0;
    uint16_t total = 0;
    uint32_t sortTag = 0;
    char fileName[80] = {};
    // Ranking list: MemAlloc'd keys with market indexes; owned by whoever
    // holds the request (the ring frees it).
    STKMS* keys = nullptr;
    // The window handle or bar-series serial that asked; 0 for none.
    intptr_t requester = 0;
    uint32_t tick = 0;
};

// Room for any request body (the largest is a ranking list).
constexpr int kMaxRequestBody = 2048 - 10;

// The body of a request: its length (frameType set), or -1 when the kind is
// unknown, a ranking kind or block is refused, or the body does not fit in
// room. Reads the local files some kinds carry stamps of.
int BuildRequestBody(const NetRequest& request, uint8_t* out, int room, uint8_t& frameType);

// The server's code for a ranking kind; -1 when it has none.
int RankingCode(uint32_t rankingKind);

// Replaces in place the market index of each key by its market key.
void ConvertKeysToMarketKeys(STKMS* keys, int count);

// The id of the last stored real-time message, 0 when there is none or the
// file is not a whole number of records.
uint32_t LastStoredMessageId();
constexpr int kMessageRecordSize = 234;
// The stored messages, in the user folder: "RTMSG.TMP" and "SYSMSG.TMP".
std::string RealtimeMessageFile();
std::string SystemMessageFile();
