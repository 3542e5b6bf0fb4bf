/*
 * Turns one request record into the bytes that follow a frame header. BuildRequestBody makes two
 * passes over the kind: the first picks the frame type and length, the second fills the fields
 * into a body already cleared to zero, so a field left out goes as zero. Market indexes are
 * swapped for market keys on the way. Some kinds also draw on local state: stored messages, block
 * and configuration files, the user's ini and the market clock. A refused request yields -1.
 */
#include "info_requests.h"

#include "realdata_clnt.h"
#include "server_settings.h"

#include "foundation/configure_mgr.h"
#include "foundation/file_helpers.h"
#include "foundation/startup_env.h"
#include "marketdata/blocks.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "platform/files/fileapi.h"
#include "platform/files/profile.h"
#include "platform/system/clock.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

std::string RealtimeMessageFile() { return ConfigureMgr::MakeUserPath("RTMSG.TMP").c_str(); }
std::string SystemMessageFile() { return ConfigureMgr::MakeUserPath("SYSMSG.TMP").c_str(); }

namespace {

// Copies through memcpy because many fields lie at odd offsets, such as the key at out + 1 of a
// bar request.
void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// A code into its 21-byte field: at most 20 characters and a zero.
void PutCode(uint8_t* p, const char* code)
{
    // The closing zero is not written here: the field has to be cleared beforehand, as
    // BuildRequestBody does for the whole body.
    size_t n = strnlen(code, 20);
    std::memcpy(p, code, n);
}

// The range test comes before the narrowing cast, since 256 would otherwise turn into index 0. An
// index out of range gives key 0.
uint16_t KeyOf(uint16_t marketIndex) { return marketIndex < MARKET_ROOM ? GetMarketKey(uint8_t(marketIndex)) : 0; }

// PACKTIME6: two zero bytes, then the PACKTIME.
void PutPackTime6(uint8_t* p, uint32_t t) { Put32(p + 2, t); }

// Size and universal last-write hour (yyyymmddhh) of a local file; both 0
// when it is missing.
void LocalFileStamp(const std::string& systemPath, uint32_t& size, uint32_t& date)
{
    // Cleared first, so each early return below reports a missing file, a folder or a failed open
    // as 0 and 0.
    size = 0;
    date = 0;
    const DWORD attributes = GetFileAttributesA(systemPath.c_str());
    SYSTEMTIME utc{};
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !GetFileLastWriteTime(systemPath.c_str(), &utc))
        return;
    const int file = CreateFileA(systemPath.c_str(), GENERIC_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) return;
    size = GetFileSize(file);
    CloseHandle(file);
    // Decimal digits side by side: year 2001, month 2, day 3, hour 4 gives 2001020304.
    date = uint32_t(utc.wYear) * 1000000u + uint32_t(utc.wMonth) * 10000u + uint32_t(utc.wDay) * 100u + uint32_t(utc.wHour);
}

// The first bytes of a local file (zeros beyond what it holds); false when
// it cannot be read at all.
bool ReadHead(const char* path, void* out, uint32_t n)
{
    std::memset(out, 0, n);
    int32_t f = FileOpen(path, "rb");
    if (f < 0) return false;
    // True needs all n bytes; a file shorter than that counts as a failure.
    bool ok = FileRead(f, out, 1, n) == n;
    FileClose(f);
    return ok;
}

struct RankingPair {
    uint8_t kind, code;
};
// Ranking kind first, server code second. Code 0 is a real code (kind 45), which is why
// RankingCode reports "none" as -1 and its caller tests for a negative value.
constexpr RankingPair kRanking[] = {
    {2, 23},  {3, 1},   {4, 2},   {5, 3},   {6, 4},   {7, 5},   {8, 6},   {11, 15}, {12, 13}, {13, 16}, {14, 17},
    {20, 18}, {21, 25}, {24, 7},  {25, 8},  {26, 9},  {27, 21}, {28, 10}, {29, 11}, {30, 26}, {45, 0},  {59, 22},
    {60, 12}, {61, 24}, {84, 30}, {85, 31}, {86, 32}, {87, 37},
};

}  // namespace

int RankingCode(uint32_t kind)
{
    // These kinds share code 14 and are absent from the table. Kind 70 gives 14, while 74 is in
    // neither place and gives -1.
    if (kind == 10 || kind == 62 || (kind >= 64 && kind <= 73) || kind == 75 || kind == 82 || kind == 83) return 14;
    for (const RankingPair& p : kRanking)
        if (p.kind == kind) return p.code;
    return -1;
}

// Run it once per list: a second pass would take the keys for indexes.
void ConvertKeysToMarketKeys(STKMS* keys, int count)
{
    for (int i = 0; i < count; ++i) keys[i].market = KeyOf(keys[i].market);
}

uint32_t LastStoredMessageId()
{
    // Before the first message of the user folder, the last one an older
    // program stored in the program folder: those are not shown again.
    int32_t f = FileOpen(RealtimeMessageFile().c_str(), "rb");
    if (f < 0) f = FileOpen(".\\RTMSG.TMP", "rb");
    if (f < 0) return 0;
    uint32_t id = 0;
    uint32_t size = FileSize(f);
    // The id is the first four bytes of the last record: a file of 468 bytes holds two records, so
    // the read starts at 234. An empty file, or one of 500 bytes (32 left over), skips the read
    // and leaves 0. The read happens inside the condition; the branch only resets a partly read
    // id.
    if (size >= uint32_t(kMessageRecordSize) && size % kMessageRecordSize == 0 &&
        FileSeek(f, int32_t(size - kMessageRecordSize), 0) >= 0 && FileRead(f, &id, 1, 4) != 4)
        id = 0;
    FileClose(f);
    return id;
}

// frameType and out may already have been written when -1 is returned, so use them only with a
// length of 0 or more.
int BuildRequestBody(const NetRequest& r, uint8_t* out, int room, uint8_t& frameType)
{
    // The fixed-size kinds first: their lengths, then their fields.
    int length = 0;
    switch (r.kind) {
    case kReqMarketInfo: frameType = kFrameMarketInfo; length = 8; break;
    case kReqMarketStates: frameType = kFrameMarketStates; length = 0; break;
    case kReqCodeTable: frameType = kFrameCodeTable; length = 14; break;
    case kReqBars: frameType = kFrameBars; length = 40; break;
    case kReqTrend: frameType = kFrameTrend; length = 26; break;
    case kReqRecentTicks: frameType = kFrameRecentTicks; length = 27; break;
    case kReqWeights: frameType = kFrameWeights; length = 27; break;
    case kReqTicks: frameType = kFrameTicks; length = 33; break;
    case kReqNewestVersion: frameType = kFrameNewestVersion; length = 4; break;
    case kReqVersionText: frameType = kFrameVersionText; length = 72; break;
    case kReqMessages: frameType = kFrameMessages; length = 12; break;
    case kReqSortData: frameType = kFrameSortData; length = 9; break;
    case kReqChangePassword: frameType = kFramePassword; length = 40; break;
    case kReqConfigBlock: frameType = kFrameConfigBlock; length = 48; break;
    case kReqBlockTypes: frameType = kFrameBlockTypes; length = 4; break;
    case kReqBlockIndex: frameType = kFrameBlockIndex; length = 4; break;
    case kReqBlockFiles:
        frameType = kFrameBlockFiles;
        // Ten entries take 70 bytes, which keeps the later copy inside the 80 bytes of fileName.
        if (r.valueA > 10) return -1;
        length = int(r.valueA) * 7;
        break;
    case kReqHistoryTrend: frameType = kFrameHistoryTrend; length = 28; break;
    case kReqNameTable: frameType = kFrameNameTable; length = 6; break;
    case kReqFinance: frameType = kFrameFinance; length = 9; break;
    case kReqSpeedEcho: frameType = kFrameSpeedEcho; length = 32; break;
    case kReqBondsInfo: frameType = kFrameBondsInfo; length = 28; break;
    case kReqBondValues: frameType = kFrameBondValues; length = 24; break;
    default: return -1;  // the login body is the client's own
    }
    // A ranking list grows by 4 bytes per key: with kMaxRequestBody as room, 507 keys fit (2037
    // bytes) and 508 do not.
    if (r.kind == kReqSortData && r.keys) length += 4 * int(r.capacity);
    // Must stay ahead of the clearing and of all field writes, which do no bounds checks of their
    // own.
    if (length > room) return -1;
    std::memset(out, 0, size_t(length));
    // Means something only for kinds whose market field is an index; messages use that field as a
    // mode.
    const uint16_t key = KeyOf(r.market);

    switch (r.kind) {
    case kReqMarketInfo:
        Put32(out, r.valueA);
        Put32(out + 4, r.valueB);
        break;
    case kReqCodeTable:
        Put32(out, r.stamp);
        Put16(out + 4, r.stampPart);
        Put16(out + 6, key);
        Put16(out + 8, r.nextIndex);
        Put16(out + 10, r.capacity);
        Put16(out + 12, r.total);
        break;
    case kReqBars:
        out[0] = uint8_t(r.selector);
        Put16(out + 1, key);
        PutCode(out + 3, r.code);
        // A start with an open end sends 500; every other combination sends 200.
        Put32(out + 24, r.valueA != 0 && r.valueB == 0 ? 500 : 200);
        PutPackTime6(out + 28, r.valueA);
        PutPackTime6(out + 34, r.valueB);
        break;
    case kReqTrend:
        Put16(out, key);
        PutCode(out + 2, r.code);
        Put16(out + 23, r.nextIndex);
        break;
    case kReqRecentTicks:
        Put16(out, key);
        PutCode(out + 2, r.code);
        Put32(out + 23, r.valueA);
        break;
    case kReqWeights:
        Put16(out, key);
        // Here the value comes before the code, unlike in the tick requests.
        Put32(out + 2, r.valueA);
        PutCode(out + 6, r.code);
        break;
    case kReqTicks:
        Put16(out, key);
        PutCode(out + 2, r.code);
        Put32(out + 23, r.valueA);
        Put16(out + 27, 2000);
        break;
    case kReqVersionText: {
        const uint32_t v = ProgramVersion;
        // Splits the packed number by decimal digits: 20030004 becomes "2.3.4".
        std::snprintf(reinterpret_cast<char*>(out), 72, "%u.%u.%u", v / 10000000, (v % 10000000) / 10000, v % 10000);
        break;
    }
    case kReqMessages: {
        const uint16_t kind = uint16_t(r.subType);
        Put16(out, kind);
        if (kind == 2) {
            // Mode 1 sends id 0 even when messages are stored, so its body equals that of a user
            // with none: 1 in the second field and no id.
            uint32_t id = r.market == 1 ? 0 : LastStoredMessageId();
            Put16(out + 2, id != 0 ? 2 : 1);
            Put32(out + 4, id);
        }
        break;
    }
    case kReqSortData: {
        int code = RankingCode(r.selector);
        if (code < 0) return -1;
        out[0] = uint8_t(code);
        if (r.keys) {
            Put16(out + 5, r.capacity);
            std::memcpy(out + 9, r.keys, size_t(r.capacity) * 4);
            // Converts the copy in the body; the caller's keys keep their market indexes.
            ConvertKeysToMarketKeys(reinterpret_cast<STKMS*>(out + 9), r.capacity);
        } else {
            // Without keys, capacity carries the block id. The cast restores a negative id: 65535
            // becomes -1.
            const BLOCKINFO* block = FindBlockById(int16_t(r.capacity));
            if (!block || (block->kind != BLOCK_MARKET && block->kind != BLOCK_MARKET_TYPE)) return -1;
            Put32(out + 1, 1);
            Put16(out + 5, KeyOf(block->market));
            // A whole market goes as 0xFFFF in place of a type.
            Put16(out + 7, block->kind == BLOCK_MARKET ? 0xFFFF : block->type);
        }
        break;
    }
    case kReqChangePassword: {
        char user[16] = {};
        GetPrivateProfileStringA("Server", "UserName", "", user, sizeof user, UserServerIni().c_str());
        // Each text stops one byte short of its field (16, 12 and 12 bytes), so a zero always ends
        // it.
        std::memcpy(out, user, strnlen(user, 15));
        const std::string current = ReadUserPassword("Server");
        std::memcpy(out + 16, current.data(), std::min<size_t>(current.size(), 11));
        std::memcpy(out + 28, r.code, strnlen(r.code, 11));
        break;
    }
    case kReqConfigBlock: {
        std::memcpy(out, r.fileName, strnlen(r.fileName, 31));
        uint32_t size = r.valueA, date = r.stamp;
        // The first piece carries the stamp of the local file; later pieces repeat the size and
        // date given in the request. The name is cut to 31 characters here too, so the file looked
        // up is the one named in the body.
        if (r.valueB == 0) LocalFileStamp(std::string("..\\cfg\\") + std::string(r.fileName, strnlen(r.fileName, 31)), size, date);
        Put32(out + 32, size);
        Put32(out + 36, date);
        Put32(out + 40, r.valueB);
        Put32(out + 44, 32768);
        break;
    }
    case kReqBlockTypes:
        // The result is ignored on purpose: without the file, four zero bytes are sent.
        ReadHead(BlockFileToRead("BlockType.idx").c_str(), out, 4);
        break;
    case kReqBlockIndex: {
        const std::string path = BlockFileToRead("Block" + std::to_string(int(r.selector)) + ".idx");
        int32_t f = FileOpen(path.c_str(), "rb");
        if (f < 0) {
            // With no index file yet, the body still names the block type in its first byte;
            // otherwise the file's own first four bytes are sent.
            Put32(out, uint8_t(r.selector));
        } else {
            if (FileRead(f, out, 1, 4) != 4) std::memset(out, 0, 4);
            FileClose(f);
        }
        break;
    }
    case kReqBlockFiles:
        // Copied by length, not as text, because the entries contain zero bytes.
        std::memcpy(out, r.fileName, size_t(length));
        break;
    case kReqHistoryTrend:
        Put16(out, key);
        PutCode(out + 2, r.code);
        Put32(out + 23, r.valueA);
        break;
    case kReqNameTable:
        Put16(out, key);
        break;
    case kReqFinance: {
        out[0] = 1;
        Put16(out + 1, key);
        const TMarketData* m = r.market < MARKET_ROOM ? GetMarket(uint8_t(r.market)) : nullptr;
        // An unknown market sends time 0.
        Put32(out + 3, m ? m->marketClock.ToPackTime() : 0);
        break;
    }
    case kReqSpeedEcho: {
        SYSTEMTIME now{};
        GetSystemTime(&now);
        static_assert(sizeof now == 16);
        // Fills the first 16 of the 32 bytes with the UTC time; the rest stay zero.
        std::memcpy(out, &now, 16);
        break;
    }
    case kReqBondsInfo:
        out[0] = uint8_t(r.selector);
        Put32(out + 1, r.valueA);
        break;
    case kReqBondValues:
        // Both modes go out as mode 1 with a market key: in mode 1 market already is the key, in
        // mode 2 it is an index and is converted. Other modes pass through with key 0.
        out[0] = uint8_t(r.subType == 2 ? 1 : r.subType);
        Put16(out + 1, r.subType == 1 ? r.market : r.subType == 2 ? key : 0);
        break;
    default: break;  // kinds 4 and 18: zeros
    }
    return length;
}
