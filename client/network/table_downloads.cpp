/*
 * Downloads market tables over a login link, blocking until the reply is in, and puts them into
 * the market's memory, into files or into both. A download sends a request and reads frames until
 * the header marks the last packet, which keeps the link in step for the next request. The code
 * table comes in pages that are gathered aside and installed together, followed by the short names
 * matched to it by code. Finance records go straight into memory by instrument index. Bond records
 * are merged by key in a byte string that replaces the file only after the reply has been read.
 */
#include "table_downloads.h"

#include "normal_clnt.h"
#include "wire_values.h"
#include "foundation/configure_mgr.h"
#include "foundation/file_helpers.h"
#include "marketdata/file_replace.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Sizes in bytes within a frame body; a head stands before the first record.
constexpr int kPageHead = 14;
constexpr int kCodeEntry = 52;
constexpr int kShortNameHead = 6;
constexpr int kShortNameEntry = 42;
constexpr int kFinanceHead = 9;
constexpr int kFinanceRecord = 34;
constexpr int kBondsInfoHead = 28;
constexpr int kBondsInfoRecord = 117;
constexpr int kBondValuesHead = 24;
constexpr int kBondValueRecord = 59;
constexpr int kSettingFile = 4;  // Setting.ini


// Serves both as a decoded reply head and as the state of the next request. The zero defaults ask
// for the table from its first row with no stamp.
struct PageHead {
    uint32_t stamp = 0;
    uint16_t stampPart = 0;
    uint16_t first = 0;
    uint16_t count = 0;
    uint16_t total = 0;
};

// Needs 14 readable bytes at b. Bytes 6 and 7 are passed over.
PageHead ReadPageHead(const uint8_t* b)
{
    PageHead h;
    std::memcpy(&h.stamp, b, 4);
    h.stampPart = wire::U16(b + 4);
    h.first = wire::U16(b + 8);
    h.count = wire::U16(b + 10);
    h.total = wire::U16(b + 12);
    return h;
}

// A missing setting counts as 1, so bonds are on unless the value is zero or negative.
bool EnableBonds() { return ConfigureMgr::Instance()->GetInt(kSettingFile, "Parameter", "EnableBonds", 1) > 0; }

// Reads one reply frame; false when the connection failed.
bool ReadOne(LoginExchange& link, int* length)
{
    // On a failed head, length is left unset, so callers must test the result first. An empty body
    // is a success with length 0.
    if (!link.ReadFrameHead()) return false;
    *length = link.ReadFrameBody();
    return *length >= 0;
}

// The packet index counts from 0: index 2 of 3 packets is the last. A packet count of 0 also ends
// the reply, so the reader does not wait for more.
bool IsLastPacket(const NetFrameHeader& h) { return h.packetIndex + 1 >= h.packetCount; }

// Size must be at least 1. Text that fills the whole buffer loses its last character to the
// terminator, and text of blanks alone becomes empty.
void CutTrailingBlanks(char* text, size_t size)
{
    size_t n = strnlen(text, size);
    if (n == size) {
        text[size - 1] = 0;
        n = size - 1;
    }
    while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
}

// Records keyed by {u16 market key, code[21]} merged into the bytes of a
// file: a record with the same key is overwritten in place, others appended.
void MergeKeyed(std::string& file, const uint8_t* record, size_t size)
{
    auto sameKey = [&](const char* held) {
        // The market key is compared as raw bytes, the code as text, so whatever follows a code's
        // terminator does not make two keys differ.
        return std::memcmp(held, record, 2) == 0 &&
               strncmp(held + 2, reinterpret_cast<const char*>(record) + 2, 21) == 0;
    };
    for (size_t at = 0; at + size <= file.size(); at += size) {
        if (sameKey(file.data() + at)) {
            std::memcpy(&file[at], record, size);
            return;
        }
    }
    file.append(reinterpret_cast<const char*>(record), size);
}

// Reads the bond reply packets of one type into the file's bytes: false
// when the connection failed.
bool MergeBondReply(LoginExchange& link, uint8_t type, int head, int record, std::string& file)
{
    for (;;) {
        int n = 0;
        if (!ReadOne(link, &n)) return false;
        // A frame of another type ends the merge without an error, and the records gathered so far
        // are kept.
        if (link.CurrentHead().type != type) return true;
        if (n > head) {
            const uint8_t* b = link.CurrentBody();
            // Here every packet of the reply carries the head, so records start after it each
            // time. A partial record at the end is ignored.
            for (int at = head; at + record <= n; at += record) MergeKeyed(file, b + at, size_t(record));
        }
        if (IsLastPacket(link.CurrentHead())) return true;
    }
}

}  // namespace

int DownloadCodeTable(LoginExchange& link, uint8_t marketIndex)
{
    TMarketData* m = marketIndex < MarketCount ? MarketTable[marketIndex] : nullptr;
    if (!m || !m->stocks) return -1;
    const uint16_t capacity = m->capacity;
    PageHead request;
    // With DownEach at 0 the stamp saved by the last download goes out with the request, which
    // lets the server answer that nothing changed. Otherwise, or when the file gives fewer than 6
    // bytes, the stamp stays 0.
    if (ConfigureMgr::Instance()->GetInt(kSettingFile, "Parameter", "DownEach", 0) == 0) {
        const std::string stampFile = m->DataFilePath("ntblhead");
        int32_t f = FileOpen(stampFile.c_str(), "rb");
        if (f > 0) {
            uint8_t b[6] = {};
            if (FileRead(f, b, 1, 6) == 6) {
                std::memcpy(&request.stamp, b, 4);
                request.stampPart = wire::U16(b + 4);
            }
            FileClose(f);
        }
    }

    // Rows wait here until paging ends, so a connection lost midway returns -1 with the market's
    // records and files untouched.
    std::vector<STKINFO> loaded;
    uint8_t lastHead[kPageHead] = {};
    bool haveHead = false;
    for (;;) {
        NetRequest page;
        page.kind = kReqCodeTable;
        page.market = marketIndex;
        page.stamp = request.stamp;
        page.stampPart = request.stampPart;
        page.nextIndex = request.first;
        page.capacity = capacity;
        page.total = request.total;
        if (!link.SendRequest(page)) return -1;

        bool pageSeen = false;
        for (;;) {
            int n = 0;
            if (!ReadOne(link, &n)) return -1;
            const NetFrameHeader h = link.CurrentHead();
            const uint8_t* b = link.CurrentBody();
            if (h.type == kFrameRefused) {
                std::string text(reinterpret_cast<const char*>(b), size_t(n));
                link.SetErrorText(text.c_str());
                return 0;
            }
            if (h.type != kFrameCodeTable || n < kPageHead) break;
            const PageHead page = ReadPageHead(b);
            // On the first page a count of 0 means there is nothing to load: the result is 0 and
            // the present table stays.
            if (page.count == 0) return int(loaded.size());
            std::memcpy(lastHead, b, kPageHead);
            haveHead = pageSeen = true;
            // Everything past the capacity is read and dropped, so the
            // replies that follow stay in step.
            const int entries = (n - kPageHead) / kCodeEntry;
            for (int i = 0; i < entries && loaded.size() < capacity; ++i) {
                // Starting from zero leaves no stray values in fields beyond the 52 bytes copied.
                STKINFO s{};
                std::memcpy(&s, b + kPageHead + i * kCodeEntry, kCodeEntry);
                loaded.push_back(s);
            }
            if (IsLastPacket(h)) break;
        }
        if (!pageSeen) break;
        const PageHead last = ReadPageHead(lastHead);
        // The sum is 32 bits wide so that it cannot wrap. With first 500, count 500 and total 1200
        // the next page starts at 1000; one that then brings 200 rows reaches 1200 and ends the
        // loop. A page that does not move past the requested row also ends it, or the same request
        // would repeat forever.
        const uint32_t next = uint32_t(last.first) + last.count;
        if (next >= last.total || next <= request.first) break;
        request.first = uint16_t(next);
        request.total = last.total;
        // Later pages are asked for with the stamp of the reply, no longer the one from the file.
        request.stamp = last.stamp;
        request.stampPart = last.stampPart;
    }
    if (!haveHead) return 0;

    for (size_t i = 0; i < loaded.size(); ++i) {
        STKINFO& s = loaded[i];
        s.market = marketIndex;
        // Index is the row's position in the local table, whatever value the frame held.
        s.index = uint16_t(i);
        CutTrailingBlanks(s.code, sizeof s.code);
        CutTrailingBlanks(s.name, sizeof s.name);
    }
    // The vector never grows past the capacity, which is 16 bits wide, so the count below fits its
    // type too.
    if (!loaded.empty()) std::memcpy(m->stocks, loaded.data(), loaded.size() * sizeof(STKINFO));
    m->stockCount = uint16_t(loaded.size());
    m->NameTableChanged();
    MakeDirs(m->DataFolder().c_str());
    ReplaceFileContents(m->DataFilePath("nametbl"), m->stocks, loaded.size() * sizeof(STKINFO));
    // The head is written after the table. Its first 6 bytes are the stamp that the next download
    // reads back, so a stop between the two writes leaves the older stamp in use.
    ReplaceFileContents(m->DataFilePath("ntblhead"), lastHead, kPageHead);

    if (m->aliases) {
        NetRequest names;
        names.kind = kReqNameTable;
        names.market = marketIndex;
        // From here a lost connection returns -1 although the new code table is already in memory.
        if (!link.SendRequest(names)) return -1;
        for (;;) {
            int n = 0;
            if (!ReadOne(link, &n)) return -1;
            if (link.CurrentHead().type != kFrameNameTable) break;
            const uint8_t* b = link.CurrentBody();
            for (int at = kShortNameHead; at + kShortNameEntry <= n; at += kShortNameEntry) {
                // One byte more than the 21 copied, and zeroed, so both texts are terminated even
                // when the field is full.
                char code[22] = {}, alias[22] = {};
                std::memcpy(code, b + at, 21);
                std::memcpy(alias, b + at + 21, 21);
                for (uint16_t i = 0; i < m->stockCount; ++i) {
                    if (std::strcmp(m->stocks[i].code, code) == 0) {
                        std::memcpy(m->aliases[i], alias, std::min<size_t>(21, STOCK_ALIAS_SIZE));
                        m->aliases[i][STOCK_ALIAS_SIZE - 1] = 0;
                        break;
                    }
                }
            }
            if (IsLastPacket(link.CurrentHead())) break;
        }
        ReplaceFileContents(m->DataFilePath("nametble"), m->aliases, size_t(m->stockCount) * STOCK_ALIAS_SIZE);
    }
    return int(loaded.size());
}

int DownloadFinanceData(LoginExchange& link, uint8_t marketIndex)
{
    TMarketData* m = marketIndex < MarketCount ? MarketTable[marketIndex] : nullptr;
    if (!m) return -1;
    NetRequest request;
    request.kind = kReqFinance;
    request.market = marketIndex;
    if (!link.SendRequest(request)) return -1;
    for (bool first = true;; first = false) {
        int n = 0;
        if (!ReadOne(link, &n)) return -1;
        if (link.CurrentHead().type != kFrameFinance || n < kFinanceHead) return 0;
        const uint8_t* b = link.CurrentBody();
        // Only the first packet has the 9-byte head; later ones begin with a record. A first
        // packet of 77 bytes holds records at 9 and 43.
        for (int at = first ? kFinanceHead : 0; at + kFinanceRecord <= n; at += kFinanceRecord) {
            const uint16_t index = wire::U16(b + at);
            // The index comes from the server and must be checked before it addresses the array.
            // Skipped records are still read, so the reply is consumed to its end.
            if (index >= m->capacity || !m->finance) continue;
            std::memcpy(&m->finance[index], b + at + 2, 32);
        }
        if (IsLastPacket(link.CurrentHead())) return 0;
    }
}

bool DownloadBondsInfo(LoginExchange& link)
{
    if (!EnableBonds()) return true;
    NetRequest request;
    request.kind = kReqBondsInfo;
    if (!link.SendRequest(request)) return false;
    // Starting empty drops bonds the server no longer lists; the merge then only joins records
    // repeated within the reply.
    std::string file;
    if (!MergeBondReply(link, kFrameBondsInfo, kBondsInfoHead, kBondsInfoRecord, file)) return false;
    ReplaceFileContents("..\\cfg\\BondsInfo.dat", file.data(), file.size());
    return true;
}

bool DownloadBondValues(LoginExchange& link, uint16_t marketKey)
{
    if (!EnableBonds()) return true;
    NetRequest request;
    request.kind = kReqBondValues;
    request.subType = 1;  // the market given by its key
    request.market = marketKey;
    if (!link.SendRequest(request)) return false;
    std::string file;
    ReadWholeFile("..\\cfg\\BondValue.dat", file, size_t(64) << 20);
    // Appended records must fall on multiples of 59, or later key searches would miss them: 130
    // bytes are cut to 118.
    file.erase(file.size() - file.size() % kBondValueRecord);  // whole records only
    if (!MergeBondReply(link, kFrameBondValues, kBondValuesHead, kBondValueRecord, file)) return false;
    ReplaceFileContents("..\\cfg\\BondValue.dat", file.data(), file.size());
    return true;
}
