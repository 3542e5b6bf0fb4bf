/*
 * Allocates one market's parallel arrays, which share the instrument index, and fills them from
 * local files or through the registered information-server link. The constructor makes the arrays
 * and removes old ticks, Load brings in the name table and, offline, the saved quotes, and the
 * destructor writes quotes and finance records back. A loaded or downloaded name table passes
 * through SanitizeStocks, which also marks the code index stale for the next lookup. The last
 * functions sort type kinds and choose an instrument's reference price.
 */
#include "market_data.h"

#include "file_replace.h"
#include "foundation/configure_mgr.h"
#include "foundation/file_helpers.h"
#include "foundation/mem_heap.h"
#include "info_client_link.h"
#include "platform/files/profile.h"
#include "stkptr.h"

#include <cstring>
#include <utility>

namespace {
template <typename T>
T* AllocArray(uint32_t count)
{
    return static_cast<T*>(MemAlloc(int32_t(count * sizeof(T))));
}

void FreeArray(void* p)
{
    if (p) MemFree(p);
}

// Cuts trailing blanks of a zero-terminated text field.
template <size_t N>
void CutTrailingBlanks(char (&text)[N])
{
    // Ends the text first, so that strlen cannot run past the field.
    text[N - 1] = 0;
    for (size_t n = std::strlen(text); n > 0 && text[n - 1] == ' '; --n) text[n - 1] = 0;
}

bool FileExists(const std::string& path)
{
    // Existence is tested by opening, so a file that cannot be opened for reading counts as
    // missing.
    int32_t f = FileOpen(path.c_str(), "rb");
    if (f <= 0) return false;
    FileClose(f);
    return true;
}
}  // namespace

// An index outside the market room becomes 0. Failed allocation does not throw but leaves
// MARKET_ERROR_NO_MEMORY in errorCode, so the creator has to look there.
TMarketData::TMarketData(uint8_t index, const MKTINFO& description)
    : marketIndex(index < MARKET_ROOM ? index : 0),
      marketKey(int16_t(description.key)),
      capacity(description.capacity),
      info(description)
{
    // The description may come from anywhere: its counts never exceed the
    // records' room and its texts end within their fields.
    if (info.typeCount > MARKET_TYPE_ROOM) info.typeCount = MARKET_TYPE_ROOM;
    for (MKTTYPE& t : info.types)
        if (t.sessionCount > MARKET_SESSION_ROOM) t.sessionCount = MARKET_SESSION_ROOM;
    info.name[sizeof info.name - 1] = 0;
    info.code[sizeof info.code - 1] = 0;
    info.ext[sizeof info.ext - 1] = 0;

    if (info.kind == 1) AddContractMapMarket(marketIndex);
    MakeDirs("..\\data");

    stocks = AllocArray<STKINFO>(capacity);
    if (IsContractMapMarket(marketIndex))
        aliases = static_cast<char(*)[STOCK_ALIAS_SIZE]>(MemAlloc(int32_t(capacity) * STOCK_ALIAS_SIZE));
    reals = AllocArray<STKREAL>(capacity);
    if (IsStockExchange()) finance = AllocArray<STKFINANCE>(capacity);
    bonds = static_cast<uint8_t*>(MemAlloc(int32_t(capacity) * BOND_RECORD_SIZE));
    bondValues = static_cast<uint8_t*>(MemAlloc(int32_t(capacity) * BOND_VALUE_RECORD_SIZE));
    snapshots = AllocArray<TICKSNAPSHOT>(capacity);

    if (stocks && reals && bonds && snapshots) {
        for (uint8_t t = 0; t < info.typeCount; ++t) {
            // Computed from the session times after their counts were limited, replacing whatever
            // the description held; longestDay keeps the largest value.
            info.types[t].minutesPerDay = GetMinutesPerDay(t);
            if (info.types[t].minutesPerDay > longestDay) longestDay = info.types[t].minutesPerDay;
        }
        avgSet = GetPrivateProfileIntA("AVGSET", info.code, 0, "..\\cfg\\mktcfgEx.ini");
        // Ticks of an earlier run are dropped at creation, while the trend folder stays.
        DeleteTickFolders(false);
    } else {
        errorCode = MARKET_ERROR_NO_MEMORY;
    }
}

TMarketData::~TMarketData()
{
    // Saving has to come before FreeArrays; WriteRecords skips an array that was never allocated.
    WriteRecords("real", reals, stockCount);
    if (finance) WriteRecords("Finance", finance, stockCount);
    FreeArrays();
}

// Pointers are cleared after freeing, so later null tests hold and a second call does nothing.
void TMarketData::FreeArrays()
{
    FreeArray(aliases);
    FreeArray(stocks);
    FreeArray(reals);
    FreeArray(finance);
    FreeArray(bonds);
    FreeArray(bondValues);
    FreeArray(snapshots);
    aliases = nullptr;
    stocks = nullptr;
    reals = nullptr;
    finance = nullptr;
    bonds = nullptr;
    bondValues = nullptr;
    snapshots = nullptr;
}

std::string TMarketData::DataFolder() const { return std::string("..\\data\\") + info.code; }

std::string TMarketData::DataFilePath(const char* name) const
{
    return DataFolder() + "\\" + name + "." + info.ext;
}

template <typename T>
bool TMarketData::ReadRecords(const char* name, T* records)
{
    if (!records) return false;
    int32_t f = FileOpen(DataFilePath(name).c_str(), "rb");
    if (f <= 0) return false;
    uint32_t size = FileSize(f);
    // A size that is not a whole number of records means another layout, and nothing is read: with
    // 254-byte quotes, 2540 bytes are 10 records and 2541 are refused.
    bool whole = size % sizeof(T) == 0;
    if (whole) {
        uint32_t n = size / sizeof(T);
        // The file may hold more than the current instruments, since ClearRealData writes the full
        // capacity. The count must therefore be known before quotes are read.
        if (n > stockCount) n = stockCount;
        FileRead(f, records, sizeof(T), n);
    }
    FileClose(f);
    return whole;
}

template <typename T>
void TMarketData::WriteRecords(const char* name, const T* records, uint32_t count) const
{
    if (!records) return;
    // Through a temporary file: a crash while saving keeps the last quotes.
    ReplaceFileContents(DataFilePath(name), records, sizeof(T) * count);
}

bool TMarketData::Load(bool withNames, bool downloadEachTime)
{
    if (withNames) {
        // The local table serves when there is no client, or when its file exists and either no
        // download is demanded each time or the table is not stale. Otherwise a failed download
        // ends the load.
        if (!HasInfoClient() || (FileExists(DataFilePath("nametbl")) && (!downloadEachTime || !nameTableStale)))
            LoadNameTable();
        else if (!DownloadNameTable())
            return false;
    }
    nameTableStale = 0;
    if (!HasInfoClient()) {
        // Comes after the name table, because stockCount limits how many quotes are taken.
        ReadRecords("real", reals);
        if (finance) ReadRecords("Finance", finance);
        return true;
    }
    if (ConfigureMgr::Instance()->GetInt(4, "Parameter", "EnableBonds", 1) > 0 && HasBondTypes()) {
        const InfoClientLink* link = GetInfoClientLink();
        // The result is ignored: missing bond values do not fail the load.
        if (link && link->downloadBondValues) link->downloadBondValues(uint16_t(marketKey));
    }
    return true;
}

void TMarketData::LoadNameTable()
{
    if (!stocks) return;
    int32_t f = FileOpen(DataFilePath("nametbl").c_str(), "rb");
    if (f <= 0) return;
    // The division drops an incomplete record at the end, and the cap below keeps the read inside
    // the array.
    uint32_t n = FileSize(f) / sizeof(STKINFO);
    if (n > capacity) n = capacity;
    // FileRead's result is divided by the record size, so a short read lowers the instrument
    // count.
    uint32_t got = FileRead(f, stocks, sizeof(STKINFO), n) / sizeof(STKINFO);
    FileClose(f);
    stockCount = uint16_t(got);
    SanitizeStocks();
    if (aliases) {
        // The aliases have a file of their own, whose name differs from the name table's in its
        // last letters; without it the table still loads.
        int32_t a = FileOpen(DataFilePath("nametble").c_str(), "rb");
        if (a > 0) {
            FileRead(a, aliases, STOCK_ALIAS_SIZE, stockCount);
            FileClose(a);
            for (uint16_t i = 0; i < stockCount; ++i) aliases[i][STOCK_ALIAS_SIZE - 1] = 0;
        }
    }
}

bool TMarketData::DownloadNameTable()
{
    const InfoClientLink* link = GetInfoClientLink();
    if (!link || !link->downloadCodeTable) return false;
    int32_t loaded = link->downloadCodeTable(marketIndex);
    // Runs before the result is examined, because the download writes records in place and may
    // have changed some even when it failed.
    SanitizeStocks();
    // Below 0 the connection is lost: the client is dropped and the link cleared, so later calls
    // work offline. A result of 0 goes on as success.
    if (loaded < 0) {
        if (link->dropClient) link->dropClient();
        SetInfoClientLink(nullptr);
        return false;
    }
    // A stock exchange also needs its finance data; failure there returns false but keeps the
    // client.
    if (IsStockExchange()) return link->downloadFinanceData && link->downloadFinanceData(marketIndex);
    return true;
}

void TMarketData::SanitizeStocks()
{
    if (!stocks) return;
    if (stockCount > capacity) stockCount = capacity;
    for (uint16_t i = 0; i < stockCount; ++i) {
        STKINFO& s = stocks[i];
        CutTrailingBlanks(s.code);
        CutTrailingBlanks(s.name);
        // A code becomes part of the instrument's file names: a record whose
        // code would lead out of the market's folder keeps its place (the
        // servers count instruments by position) but holds no instrument.
        if (!IsSafePathCode(s.code, sizeof s.code)) {
            std::memset(&s, 0, sizeof s);
            // Type 255 lies outside the type table, so GetStockType gives null and TypeKind gives
            // 0 for this record.
            s.type = 255;
        }
        // Set after the possible wipe, so emptied records know their place too.
        s.market = marketIndex;
        s.index = i;
    }
    NameTableChanged();
}

void TMarketData::ClearRealData(bool withTrend)
{
    bool keepInterest = info.kind == 1 || info.kind == 5;
    for (uint16_t i = 0; reals && i < stockCount; ++i) {
        // Saved before the wipe, since memset clears the whole record; market kinds 1 and 5 put it
        // back.
        uint32_t interest = reals[i].openInterest;
        std::memset(&reals[i], 0, sizeof(STKREAL));
        if (keepInterest) reals[i].openInterest = interest;
        if (snapshots) std::memset(&snapshots[i], 0, sizeof(TICKSNAPSHOT));
    }
    WriteRecords("real", reals, capacity);
    DeleteTickFolders(withTrend);
}

void TMarketData::DeleteTickFolders(bool withTrend)
{
    DeleteFolderTree((DataFolder() + "\\tick").c_str());
    if (withTrend) DeleteFolderTree((DataFolder() + "\\trend").c_str());
}

const MKTTYPE* TMarketData::GetStockType(const STKINFO* stock) const
{
    if (!stock || stock->type >= info.typeCount) return nullptr;
    return &info.types[stock->type];
}

// Gives -1 for a null or empty code. The index is built at the first lookup and again after
// NameTableChanged or when the count differs from the one it was built with.
int32_t TMarketData::FindStockIndexByCode(const char* code)
{
    if (!stocks || !code || !code[0]) return -1;
    if (codeIndexStale || codeIndex.BuiltCount() != stockCount) {
        codeIndex.Build(stocks, stockCount);
        codeIndexStale = false;
    }
    return codeIndex.Find(stocks, code);
}

// Sessions 570-690 and 780-900 give 240; a night session is written with minutes past 1440, so
// 1260-1590 adds 330.
uint16_t TMarketData::GetMinutesPerDay(uint8_t type) const
{
    if (type >= info.typeCount) return 0;
    const MKTTYPE& t = info.types[type];
    uint16_t sum = 0;
    for (uint8_t s = 0; s < t.sessionCount && s < MARKET_SESSION_ROOM; ++s)
        sum = uint16_t(sum + uint16_t(t.sessionEnd[s] - t.sessionStart[s]));
    return sum;
}

// An index outside the table has kind 0, which none of the kind tests from here on accept, so they
// return false.
bool TMarketData::IsIndexType(uint8_t t) const
{
    uint8_t k = TypeKind(t);
    return k == 10 || k == 40 || k == 120;
}

bool TMarketData::IsOptionType(uint8_t t) const
{
    uint8_t k = TypeKind(t);
    return k >= 110 && k <= 112;
}

bool TMarketData::IsType211(uint8_t t) const { return TypeKind(t) == 211; }

bool TMarketData::IsPriceTickType(uint8_t t) const
{
    uint8_t k = TypeKind(t);
    return k == 10 || k == 130 || k == 131 || k == 200 || k == 201;
}

// Depends on the market's kind as well: type kind 102 is tradable in a market of kind 1 but not in
// one of kind 5.
bool TMarketData::IsTradableType(uint8_t t) const
{
    uint8_t k = TypeKind(t);
    return (info.kind == 1 && k >= 100 && k <= 102) || (info.kind == 5 && k == 204);
}

bool TMarketData::IsBondType(uint8_t t) const
{
    uint8_t k = TypeKind(t);
    return k == 102 || k == 202;
}

// Accepts kinds 203 and 205 besides the two that IsBondType knows; Load uses it to decide on
// fetching bond values.
bool TMarketData::HasBondTypes() const
{
    for (uint8_t t = 0; t < info.typeCount; ++t) {
        uint8_t k = info.types[t].kind;
        if (k == 102 || k == 202 || k == 203 || k == 205) return true;
    }
    return false;
}

namespace {
// The market object of a record and the record's quote, when both exist.
const STKREAL* QuoteOf(const STKINFO* stock, const TMarketData** market)
{
    if (!stock || stock->market >= MarketCount) return nullptr;
    const TMarketData* m = MarketTable[stock->market];
    // The index is compared with the current count, so a record beyond the present table gives
    // null instead of an unused quote.
    if (!m || !m->reals || stock->index >= m->stockCount) return nullptr;
    if (market) *market = m;
    return &m->reals[stock->index];
}
}  // namespace

bool IsSettlementPriced(const STKINFO* stock)
{
    if (!stock || stock->market >= MarketCount || !MarketTable[stock->market]) return false;
    const MKTTYPE* type = MarketTable[stock->market]->GetStockType(stock);
    if (!type) return false;
    uint8_t k = type->kind;
    // Kind 130 is left out of the range, and 204 is the only kind above 199 that counts.
    return (k >= 100 && k <= 129) || (k >= 131 && k <= 199) || k == 204;
}

int32_t GetBasePrice(const STKINFO* stock)
{
    const STKREAL* q = QuoteOf(stock, nullptr);
    if (!q) return 0;
    int32_t first = q->prevClose, second = q->prevSettle;
    if (IsSettlementPriced(stock)) std::swap(first, second);
    // With previous close 4100 and settlement 4200, a settlement-priced instrument gives 4200 and
    // others 4100; if the close is 0, both give 4200.
    return first != 0 ? first : second;
}

int32_t GetBasePriceOfStock(const STKPTR& stock)
{
    // Tested first, because market and index then address the tables directly.
    if (!stock.IsValid()) return 0;
    return GetBasePrice(&MarketTable[stock.market]->stocks[stock.index]);
}
